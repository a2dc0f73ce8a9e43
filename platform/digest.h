// A digest of bytes that stays the same from one machine and release to the next: the first
// 128 bits of their SHA-256 (OpenSSL's), enough that two different texts of a site never
// share one. Each Digester is used from one thread; any number may run at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace crear {

using Digest = std::array<std::uint8_t, 16>;

class Digester final {
 public:
  Digester();  // throws std::bad_alloc where OpenSSL cannot start one
  ~Digester();
  Digester(const Digester&) = delete;
  Digester& operator=(const Digester&) = delete;

  void Add(std::string_view bytes);
  // The digest of everything added; the digester starts again empty.
  Digest Finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

Digest DigestOf(std::string_view bytes);

// Its 32 lower-case hex digits, and back: none for any other text.
std::string HexOf(const Digest& digest);
std::optional<Digest> DigestOfHex(std::string_view hex);

}  // namespace crear
