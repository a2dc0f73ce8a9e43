#include "platform/digest.h"

#include <gtest/gtest.h>

namespace crear {
namespace {

TEST(DigestTest, IsTheStartOfSha256AndTheSameInPieces) {
  // FIPS 180-2's example: SHA-256("abc") = ba7816bf 8f01cfea 414140de 5dae2223 ...
  EXPECT_EQ(HexOf(DigestOf("abc")), "ba7816bf8f01cfea414140de5dae2223");
  Digester digester;
  digester.Add("a");
  digester.Add("");
  digester.Add("bc");
  EXPECT_EQ(digester.Finish(), DigestOf("abc"));
  // Finished, it starts again.
  digester.Add("abc");
  EXPECT_EQ(digester.Finish(), DigestOf("abc"));
}

TEST(DigestTest, HexReadsBackOnlyItsOwnForm) {
  const Digest digest = DigestOf("x");
  EXPECT_EQ(DigestOfHex(HexOf(digest)), digest);
  for (const char* bad :
       {"", "ba7816bf8f01cfea414140de5dae222", "BA7816BF8F01CFEA414140DE5DAE2223",
        "ba7816bf8f01cfea414140de5dae2223 ", "zz7816bf8f01cfea414140de5dae2223"}) {
    EXPECT_FALSE(DigestOfHex(bad)) << bad;
  }
}

}  // namespace
}  // namespace crear
