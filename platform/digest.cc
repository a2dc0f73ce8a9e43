/*
 * Computes SHA-256 through an OpenSSL context that each Digester owns, cuts the result to the size
 * of Digest, and turns digests into hex text and back. Add feeds the running hash; Finish closes
 * it and starts the next.
 */
#include "platform/digest.h"

#include <openssl/evp.h>

#include <new>

namespace crear {

struct Digester::Context {
  EVP_MD_CTX* md = nullptr;
  ~Context() { EVP_MD_CTX_free(md); }
};

Digester::Digester() : context_(std::make_unique<Context>()) {
  context_->md = EVP_MD_CTX_new();
  // On a throw the context_ member is already built, so its destructor frees md, null or not.
  if (context_->md == nullptr || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) {
    throw std::bad_alloc();
  }
}

Digester::~Digester() = default;

void Digester::Add(std::string_view bytes) {
  if (!bytes.empty()) EVP_DigestUpdate(context_->md, bytes.data(), bytes.size());
}

Digest Digester::Finish() {
  unsigned char full[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context_->md, full, &size);
  // A finalized context takes no more bytes until it is initialized again.
  EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr);
  Digest digest{};
  // Keeps the first 16 of the 32 bytes.
  for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = full[i];
  return digest;
}

Digest DigestOf(std::string_view bytes) {
  Digester digester;
  digester.Add(bytes);
  return digester.Finish();
}

std::string HexOf(const Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    // High half first: 0xa7 gives "a7".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

std::optional<Digest> DigestOfHex(std::string_view hex) {
  // With this length checked, 2 * i + 1 reaches 31 at most. Upper-case digits are refused below,
  // so a digest has one spelling.
  if (hex.size() != 32) return std::nullopt;
  const auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  Digest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = value(hex[2 * i]);
    const int low = value(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return digest;
}

}  // namespace crear
