#include "engine/protocol/xml_escape.h"

#include <gtest/gtest.h>

#include <string_view>

namespace crear {
namespace {

TEST(XmlEscapeTest, EscapeURLReplacesTheFiveXmlSpecialCharacters) {
  EXPECT_EQ(EscapeURL("a&b'c\"d>e<f"), "a&amp;b&apos;c&quot;d&gt;e&lt;f");
  EXPECT_EQ(EscapeURL("&amp;"), "&amp;amp;");
  EXPECT_EQ(EscapeURL(""), "");
}

TEST(XmlEscapeTest, XmlUnescapeUndoesEscapeURLAndRefusesOtherEntities) {
  for (std::string_view text : {"a&b'c\"d>e<f", "&amp;", "", "caf\xC3\xA9"}) {
    EXPECT_EQ(XmlUnescape(EscapeURL(text)), std::string(text)) << text;
  }
  for (std::string_view text : {"&", "a&amp", "&nbsp;", "&#38;", "&AMP;"}) {
    EXPECT_EQ(XmlUnescape(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace crear
