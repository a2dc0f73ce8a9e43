#include "platform/text_arena.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace crear {
namespace {

// Texts come back as they were added, across blocks and past a block's size; a set numbers
// each text once, in the order first added, whatever its index grew through.
TEST(TextArenaTest, KeepsTextsWholeAndASetNumbersEachOnce) {
  TextArena arena;
  const std::vector<std::string> texts = {"", "a", std::string(700'000, 'x'),
                                          std::string(700'000, 'y'), std::string(3 << 20, 'z')};
  std::vector<TextArena::Ref> refs;
  for (const std::string& text : texts) refs.push_back(arena.Add(text));
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(arena.Get(refs[i]), texts[i]);

  TextSet set;
  EXPECT_EQ(set.Find("http://x/0"), -1);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 5'000; ++i) {
      bool added = false;
      EXPECT_EQ(set.Intern("http://x/" + std::to_string(i), &added), std::uint32_t(i));
      EXPECT_EQ(added, round == 0);
    }
  }
  EXPECT_EQ(set.size(), 5'000u);
  EXPECT_EQ(set.Find("http://x/4999"), 4'999);
  EXPECT_EQ(set.Find("http://x/5000"), -1);
  EXPECT_EQ(set.Get(17), "http://x/17");
}

}  // namespace
}  // namespace crear
