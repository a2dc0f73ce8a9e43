// Covers engine/pages/page_links.cc, the alternates and images of engine/pages/page_head.cc and
// --check's extensions through the program: runs the built crear-sitemap-cli on the fixture
// site of tests/data/links-site (three languages, with one cluster broken, one page without
// its link to itself and one bad language tag; and a picture gallery with srcset, picture,
// og:image, an image on the site's image host, one on another host and a broken one), and
// checks the exact entries, the exact lines on standard error, and that the output passes
// --check and xmllint; and that without the keys the sitemap is today's.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

const std::string kBase = "http://www.example.cat";

std::string Link(const std::string& lang, const std::string& path) {
  return "<xhtml:link rel=\"alternate\" hreflang=\"" + lang + "\" href=\"" +
         (path.starts_with("http") ? path : kBase + path) + "\"/>";
}

std::string Image(const std::string& path) {
  return "<image:image><image:loc>" + (path.starts_with("http") ? path : kBase + path) +
         "</image:loc></image:image>";
}

std::string Entry(const std::string& path, const std::string& links) {
  return "<url><loc>" + kBase + path + "</loc>" + links + "</url>";
}

struct CliRun {
  int status;
  std::string xml, err;
};

CliRun RunCli(const std::string& options, const TempDir& dir) {
  const auto [status, ignored] =
      Shell(std::string(CREAR_SITEMAP_CLI) + " --server " + kBase + " --dir " +
            Quote(CREAR_SITEMAP_LINKS_SITE) + " " + options + " -o " + Quote(dir / "s.xml") +
            " 2>" + Quote(dir / "err.txt"));
  return CliRun{status, Slurp(dir / "s.xml"), Slurp(dir / "err.txt")};
}

TEST(LinksEndToEndTest, AlternatesAndImagesOfASiteInThreeLanguagesAndAGallery) {
  const std::vector<std::string> entries = {
      "<?xml version='1.0' encoding='UTF-8'?>",
      "<!-- generator='https://crear-sitemap.example/'-->",
      "<urlset xmlns='http://www.sitemaps.org/schemas/sitemap/0.9' "
      "xmlns:xhtml='http://www.w3.org/1999/xhtml' "
      "xmlns:image='http://www.google.com/schemas/sitemap-image/1.1'>",
      // The French alternate is on another site: left out.
      Entry("/ca/about.html", Link("ca", "/ca/about.html") + Link("es", "/es/about.html") +
                                  Link("en", "/en/about.html")),
      // Its og:image; the same logo in its body has an empty alt, which marks decoration.
      Entry("/ca/", Image("/img/logo.png") + Link("ca", "/ca/") + Link("es", "/es/") +
                        Link("en", "/en/") + Link("x-default", "/ca/")),
      // "english" is no language tag, and the Spanish page does not name this one back.
      Entry("/en/about.html", Link("ca", "/ca/about.html") + Link("en", "/en/about.html")),
      // No link to itself in the page: added, with its html lang.
      Entry("/en/", Link("ca", "/ca/") + Link("es", "/es/") + Link("x-default", "/ca/") +
                        Link("en", "/en/")),
      Entry("/es/about.html", Link("ca", "/ca/about.html") + Link("es", "/es/about.html")),
      Entry("/es/", Link("ca", "/ca/") + Link("es", "/es/") +
                        Link("en", "http://WWW.Example.CAT/en/") + Link("x-default", "/ca/")),
      // og:image first, then one for each img and picture of the body, its largest
      // candidate; each image once, none that the page marks as decoration.
      Entry("/gallery/", Image("/img/cover.jpg") + Image("/gallery/photo1-1600.jpg") +
                             Image("/gallery/photo2@2x.webp") +
                             Image("https://cdn.example.cat/photo3.jpg") +
                             Image("/gallery/broken.jpg") + Image("/gallery/photo1.jpg")),
      "</urlset>",
  };
  const std::vector<std::string> err = {
      "crear-sitemap-cli: hreflang: http://www.example.cat/ca/about.html names "
      "https://www.example.fr/a-propos/ for fr, which is not on the site; left out",
      "crear-sitemap-cli: hreflang: http://www.example.cat/en/about.html names 'english', which "
      "is not a language tag; left out",
      "crear-sitemap-cli: image: http://www.example.cat/gallery/ shows "
      "https://elsewhere.example/photo4.jpg, which is on another host (see image_hosts); left "
      "out",
      "crear-sitemap-cli: image: http://www.example.cat/gallery/ shows "
      "http://www.example.cat/gallery/broken.jpg, which is not in the site folder",
      "crear-sitemap-cli: left out gallery/photo1-1600.jpg: image file",
      "crear-sitemap-cli: left out gallery/photo1.jpg: image file",
      "crear-sitemap-cli: left out gallery/photo2.jpg: image file",
      "crear-sitemap-cli: left out gallery/photo2.webp: extension",
      "crear-sitemap-cli: left out gallery/photo2@2x.webp: extension",
      "crear-sitemap-cli: left out img/cover.jpg: image file",
      "crear-sitemap-cli: left out img/logo.png: image file",
      "crear-sitemap-cli: hreflang: http://www.example.cat/en/about.html names "
      "http://www.example.cat/es/about.html for es, which does not name it back; left out",
      "crear-sitemap-cli: 7 entries written; 7 items and 0 folders refused; left out by rule: 2 "
      "extension, 5 image file; 3 hreflang problems; 2 image problems; 3 decorative images "
      "left out",
  };
  for (const char* jobs : {"--jobs 1", "--jobs 4"}) {
    SCOPED_TRACE(jobs);
    TempDir dir;
    const CliRun run =
        RunCli("--config " + Quote(CREAR_SITEMAP_LINKS_SETTINGS) + " --explain " + jobs, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(LinesOf(run.xml), entries);
    EXPECT_EQ(LinesOf(run.err), err);
    const auto [checked, verdict] =
        Shell(std::string(CREAR_SITEMAP_CLI) + " --check " + Quote(dir / "s.xml") + " 2>&1");
    EXPECT_EQ(checked, 0) << verdict;
    const auto [valid, why] = Shell("xmllint --noout --schema " + Quote(CREAR_SITEMAP_SCHEMA_0_9) +
                                    " " + Quote(dir / "s.xml") + " 2>&1");
    EXPECT_EQ(valid, 0) << why;
  }
}

TEST(LinksEndToEndTest, UnderCleanUrlsLinksToListedFilesTakeTheirListedUrls) {
  TempDir dir;
  const CliRun run =
      RunCli("--config " + Quote(CREAR_SITEMAP_LINKS_SETTINGS) + " --urls clean -q", dir);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = LinesOf(run.xml);
  // The pages name "about.html" and "../es/about.html": files listed as ".../about".
  EXPECT_EQ(lines[3], Entry("/ca/about", Link("ca", "/ca/about") + Link("es", "/es/about") +
                                             Link("en", "/en/about")));
  EXPECT_EQ(lines[5], Entry("/en/about", Link("ca", "/ca/about") + Link("en", "/en/about")));
  const auto [checked, verdict] =
      Shell(std::string(CREAR_SITEMAP_CLI) + " --check " + Quote(dir / "s.xml") + " 2>&1");
  EXPECT_EQ(checked, 0) << verdict;
}

TEST(LinksEndToEndTest, WithoutExplainTheSummaryCountsAndWithoutTheKeysNothingChanges) {
  TempDir dir;
  const CliRun counted = RunCli("--config " + Quote(CREAR_SITEMAP_LINKS_SETTINGS), dir);
  EXPECT_EQ(LinesOf(counted.err),
            std::vector<std::string>{
                "crear-sitemap-cli: 7 entries written; 7 items and 0 folders refused; 3 hreflang "
                "problems (see --explain); 2 image problems (see --explain); 3 decorative images "
                "left out"});
  // The options alone: no image host, so the host's image is left out too.
  const CliRun options = RunCli("--protocol 0.9 --alternates --images --explain -q", dir);
  EXPECT_NE(options.xml.find("xmlns:image="), std::string::npos);
  EXPECT_EQ(options.xml.find("cdn.example.cat"), std::string::npos);
  EXPECT_NE(options.err.find("shows https://cdn.example.cat/photo3.jpg, which is on another host"),
            std::string::npos)
      << options.err;
  // Without them, and with --no-alternates --no-images over the file, today's sitemap.
  const CliRun today = RunCli("--protocol 0.9 --lastmod none --priority none --urls folders", dir);
  const CliRun off = RunCli(
      "--config " + Quote(CREAR_SITEMAP_LINKS_SETTINGS) + " --no-alternates --no-images", dir);
  EXPECT_EQ(today.xml.find("xhtml"), std::string::npos);
  EXPECT_EQ(today.xml.find("image:"), std::string::npos);
  EXPECT_EQ(off.xml.find("xhtml"), std::string::npos);
  // Asking for either with 0.84 is refused.
  for (const char* option : {"--alternates", "--images"}) {
    const CliRun refused = RunCli(std::string("--protocol 0.84 ") + option, dir);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("needs protocol \"0.9\""), std::string::npos) << refused.err;
  }
}

}  // namespace
}  // namespace crear
