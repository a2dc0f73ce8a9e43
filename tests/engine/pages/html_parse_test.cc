#include "engine/pages/html_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace crear {
namespace {

std::string Times(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(HtmlParseTest, ThePageIsParsedUpToTheTagPastItsBounds) {
  const std::string start = "<html><head><title>t</title></head><body>";
  std::string attributes = "<meta";
  for (int i = 0; i < 257; ++i) attributes += " a" + std::to_string(i) + "='v w'";
  const struct {
    std::string html;
    std::string cut_before;  // the text the page is cut at; "" for none
  } cases[] = {
      {start + Times("<div>", 512) + "<span>", "<span>"},
      {start + Times("<div/>", 512) + "<i>", "<i>"},  // "/>" closes nothing in HTML
      {start + Times("<DIV class=x>", 512) + "<I>", "<I>"},
      {start + Times("<div></div>", 600), ""},
      // Elements that close by themselves, or never open.
      {start + Times("<p>x", 600) + Times("<li>", 600) + Times("<img src=a.png>", 600), ""},
      {start + "<svg>" + Times("<path d='x'/>", 600) + "</svg>", ""},
      // Tags in text that the tokenizer reads as text are none.
      {start + "<script>" + Times("<div>", 600) + "</SCRIPT>", ""},
      {start + "<!--" + Times("<div>", 600) + "-->", ""},
      {start + "<textarea>" + Times("<div>", 600) + "</textarea>", ""},
      {start + "<div title='<div><div>'>" + Times("<b>", 510), ""},
      {start + attributes + ">", attributes},
      {start + attributes.substr(0, attributes.rfind(" a")) + ">", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html.substr(start.size(), 60));
    const PageBound bound = BoundForParser(c.html);
    if (c.cut_before.empty()) {
      EXPECT_EQ(bound.why, nullptr);
      EXPECT_EQ(bound.length, c.html.size());
    } else {
      EXPECT_NE(bound.why, nullptr);
      EXPECT_EQ(bound.length, c.html.rfind(c.cut_before));
    }
  }
}

}  // namespace
}  // namespace crear
