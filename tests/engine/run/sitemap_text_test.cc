// Tests of engine/sitemap_text.{h,cc}, through the engine that runs it.
#include "engine/run/sitemap_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "engine/protocol/xml_escape.h"
#include "tests/support/engine_fixture.h"

namespace crear {
namespace {

using namespace engine_test;

// Rebuilds the text from what a sink is handed, and checks that each entry's values are
// those its line holds.
class TextOfSink final : public EntrySink {
 public:
  void Frame(std::string_view line) override { text.append(line).append("\r\n"); }
  void Entry(const SitemapEntry& entry) override {
    text.append(entry.line).append("\r\n");
    ++entries;
    const std::string line(entry.line);
    const auto element = [&line](const std::string& name) {
      const std::size_t at = line.find("<" + name + ">");
      if (at == std::string::npos) return std::string();
      const std::size_t from = at + name.size() + 2;
      return line.substr(from, line.find("</" + name + ">") - from);
    };
    EXPECT_EQ(XmlUnescape(element("loc")).value_or("?"), entry.url) << line;
    EXPECT_EQ(element("lastmod"), entry.lastmod) << line;
    EXPECT_EQ(element("changefreq"), entry.changefreq) << line;
    EXPECT_EQ(element("priority"), entry.priority) << line;
  }
  std::string text;
  std::size_t entries = 0;
};

using SitemapTextTest = SitemapEngineTest;

// A caller that takes the sitemap as it is made gets the frame's lines and the entries, with
// their values typed, that make exactly the text of a run that holds it: with a walk
// retried, a root that could not be listed, escaped URLs, rules, and alternates (handed
// over once the site has settled them).
TEST_F(SitemapTextTest, ASinkGetsTheFrameAndTypedEntriesOfTheHeldText) {
  for (int i = 0; i < 2'000; ++i) {
    Add("/site/d" + std::to_string(i % 40) + "/page" + std::to_string(i) + ".html");
  }
  Add("/site/a&b'c.html");
  TextOfSink sink;
  SitemapEngine streaming(op_, fs_.Factory(), {.sink = &sink});
  const auto streamed = [&] {
    sink = TextOfSink();
    streaming.CrearSiteMap();
    EXPECT_EQ(streaming.sSitemap(), "");
    EXPECT_EQ(streaming.text_size(), sink.text.size());
    return sink.text;
  };
  EXPECT_EQ(streamed(), Run());
  EXPECT_EQ(sink.entries, 2'001u);

  const std::string alternates = "protocol = \"0.9\"\nalternates = true\n";
  const struct {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"the walk retried",
       [&] {
         fs_.FailNext(Call::kFiles, "/site/d7");
         op_.answers = {Answer::kRetry};
       }},
      {"the root's files not listed",
       [&] {
         fs_.FailNext(Call::kFiles, "/site");
         op_.answers.assign(10, Answer::kIgnore);
       }},
      {"rules",
       [&] {
         fs_.AddFile("/site/crear-sitemap.toml",
                     "protocol = \"0.9\"\n[[rules]]\n"
                     "match = \"d3/**\"\nchangefreq = \"daily\"\n"
                     "priority = \"0.9\"\n");
       }},
      {"alternates",
       [&] {
         fs_.AddFile("/site/crear-sitemap.toml", alternates);
         const std::string head =
             "<html><head><link rel=alternate hreflang=ca href=/ca.html>"
             "<link rel=alternate hreflang=es href=/es.html></head>";
         fs_.AddFile("/site/ca.html", head, kDate);
         fs_.AddFile("/site/es.html", head, kDate);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    const std::string whole = Run();
    c.arrange();
    EXPECT_EQ(streamed(), whole);
  }
  EXPECT_NE(sink.text.find("<xhtml:link"), std::string::npos);
}

}  // namespace
}  // namespace crear
