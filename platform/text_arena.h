// Texts kept one after another in big blocks, never moved once added: for the hundreds of
// thousands of short texts (URLs) that a big site's run keeps, at a byte each and with no
// allocation of their own, all made on the thread that keeps them. Not thread-safe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace crear {

class TextArena final {
 public:
  // Where a text was put.
  struct Ref {
    std::uint32_t block = 0;
    std::uint32_t at = 0;
    std::uint32_t size = 0;
  };

  // Keeps a copy of `text`. Throws bad_alloc only.
  Ref Add(std::string_view text) {
    if (blocks_.empty() || blocks_.back().size() + text.size() > blocks_.back().capacity()) {
      blocks_.emplace_back().reserve(std::max(kBlock, text.size()));
    }
    std::string& block = blocks_.back();
    const Ref ref{static_cast<std::uint32_t>(blocks_.size() - 1),
                  static_cast<std::uint32_t>(block.size()),
                  static_cast<std::uint32_t>(text.size())};
    block.append(text);
    return ref;
  }
  std::string_view Get(Ref ref) const {
    return std::string_view(blocks_[ref.block]).substr(ref.at, ref.size);
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::vector<std::string> blocks_;  // each filled up to its capacity, never grown
};

// Texts each kept once, numbered from 0 in the order first added: for the URLs a big site
// names again and again. An open-addressing index of 4 bytes a slot on a TextArena. Not
// thread-safe.
class TextSet final {
 public:
  // The number of `text`, which is added if it is new (`added` then says so).
  std::uint32_t Intern(std::string_view text, bool* added = nullptr) {
    if (4 * (refs_.size() + 1) > 3 * slots_.size()) Grow();
    const std::size_t slot = Slot(text);
    if (added != nullptr) *added = slots_[slot] == 0;
    if (slots_[slot] == 0) {
      refs_.push_back(arena_.Add(text));
      slots_[slot] = static_cast<std::uint32_t>(refs_.size());
    }
    return slots_[slot] - 1;
  }
  // The number of `text`, or -1 where it was never added.
  std::int64_t Find(std::string_view text) const {
    if (slots_.empty()) return -1;
    return std::int64_t{slots_[Slot(text)]} - 1;
  }
  std::string_view Get(std::uint32_t number) const { return arena_.Get(refs_[number]); }
  std::size_t size() const { return refs_.size(); }

 private:
  // The slot where `text` is, or where it would go.
  std::size_t Slot(std::string_view text) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(text)&mask;; slot = (slot + 1) & mask) {
      if (slots_[slot] == 0 || Get(slots_[slot] - 1) == text) return slot;
    }
  }
  void Grow() {
    slots_.assign(std::max<std::size_t>(1024, slots_.size() * 2), 0);
    for (std::size_t i = 0; i < refs_.size(); ++i) {
      slots_[Slot(Get(static_cast<std::uint32_t>(i)))] = static_cast<std::uint32_t>(i + 1);
    }
  }

  TextArena arena_;
  std::deque<TextArena::Ref> refs_;   // blocks: never copied whole as they grow
  std::vector<std::uint32_t> slots_;  // 1 + a number; 0: empty; at most 3/4 full
};

}  // namespace crear
