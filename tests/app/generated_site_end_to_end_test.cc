// Covers lastmod = "page", the site's chrome and decorative images, self links from the
// cluster, the protocol that follows what is asked, the folder words said, the not-found
// page and --init's by-products through the program: runs the built crear-sitemap-cli on a
// site written as a documentation generator writes its output (a Sphinx build, three
// languages, 20 pages with the theme's logo and icons), and checks the exact entries, the
// exact lines on standard error, and that the output passes --check.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

const std::string kBase = "http://www.example.cat";

std::string Page(const std::string& lang, const std::string& head, const std::string& body) {
  return "<!DOCTYPE html><html" + (lang.empty() ? std::string() : " lang=\"" + lang + "\"") +
         "><head><title>t</title>" + head + "</head><body>" + body + "</body></html>";
}

std::string Link(const std::string& lang, const std::string& path) {
  return "<xhtml:link rel=\"alternate\" hreflang=\"" + lang + "\" href=\"" + kBase + path + "\"/>";
}

std::string Image(const std::string& path) {
  return "<image:image><image:loc>" + kBase + path + "</image:loc></image:image>";
}

std::string Entry(const std::string& path, const std::string& lastmod, const std::string& links) {
  return "<url><loc>" + kBase + path + "</loc>" +
         (lastmod.empty() ? "" : "<lastmod>" + lastmod + "</lastmod>") + links + "</url>";
}

// What a documentation generator's build leaves: every file with the build's time.
void WriteBuild(const TempDir& dir) {
  dir.Write("public/.buildinfo", "# Sphinx build info\n");
  dir.Write("public/_sources/guide.rst.txt", "Guide\n=====\n");
  dir.Write("public/searchindex.js", "Search.setIndex({})");
  dir.Write("public/404.html", Page("en", "", "<h1>Not found</h1>"));
  dir.Write("public/blogs/post.html", Page("en", "", "<p>a post</p>"));
  const std::string alternates =
      "<link rel=alternate hreflang=en href=/en/><link rel=alternate hreflang=ca href=/ca/>"
      "<link rel=alternate hreflang=es href=/es/>";
  dir.Write("public/en/index.html", Page("en",
                                         alternates + "<meta property=article:modified_time "
                                                      "content=2024-05-06T07:08:09+02:00>",
                                         ""));
  // No html lang, and no link to itself: its cluster names it for ca.
  dir.Write("public/ca/index.html",
            Page("",
                 "<link rel=alternate hreflang=en href=/en/><link rel=alternate hreflang=es "
                 "href=/es/><script type=application/ld+json>{\"@graph\": [{\"@type\": "
                 "\"WebPage\", \"dateModified\": \"2024-05-08\"}]}</script>",
                 ""));
  dir.Write("public/es/index.html",
            Page("es",
                 alternates + "<script type=application/ld+json>{\"datePublished\": "
                              "\"2021-01-02T03:04:05Z\"}</script>",
                 ""));
  for (const char* image : {"_static/logo.png", "_static/next.gif", "_static/rule.gif"}) {
    dir.Write(std::string("public/") + image, "GIF89a");
  }
  for (int i = 1; i <= 20; ++i) {
    dir.Write("public/docs/fig" + std::to_string(i) + ".png", "png");
    dir.Write("public/docs/fig" + std::to_string(i) + "@2x.png", "png");
    std::string name = "/docs/p";
    name += std::to_string(i);
    dir.Write("public" + name + ".html",
              Page("en",
                   "<meta property=og:updated_time content=2024-01-" +
                       std::string(i < 10 ? "0" : "") + std::to_string(i) + ">",
                   "<img src=/_static/logo.png alt=Logo><img src=/_static/next.gif alt=Next>"
                   "<img src=/_static/rule.gif alt=''><img src=fig" +
                       std::to_string(i) + ".png srcset='fig" + std::to_string(i) +
                       "@2x.png 2x' alt=Figure>"));
  }
}

TEST(GeneratedSiteEndToEndTest, ABuildOfADocumentationGeneratorWithItsDatesAndNoNoise) {
  TempDir dir;
  WriteBuild(dir);
  const std::string cli = std::string(CREAR_SITEMAP_CLI);
  const auto [initialised, said] = Shell(cli + " --init --dir " + Quote(dir / "public") + " 2>&1");
  ASSERT_EQ(initialised, 0) << said;
  const std::string xml = dir / "sitemap.xml";
  const auto [run, err] = Shell(cli + " --server " + kBase + " --dir " + Quote(dir / "public") +
                                " --lastmod page --priority none --alternates --images --explain"
                                " -o " +
                                Quote(xml) + " 2>&1");
  EXPECT_EQ(run, 0) << err;

  std::vector<std::string> entries = {
      "<?xml version='1.0' encoding='UTF-8'?>",
      "<!-- generator='https://crear-sitemap.example/'-->",
      "<urlset xmlns='http://www.sitemaps.org/schemas/sitemap/0.9' "
      "xmlns:xhtml='http://www.w3.org/1999/xhtml' "
      "xmlns:image='http://www.google.com/schemas/sitemap-image/1.1'>",
  };
  const std::vector<std::string> written = LinesOf(Slurp(xml));
  ASSERT_GT(written.size(), 3u);
  // Entries whose date is the build's: found in the text, not known beforehand.
  const auto date_of = [&](const std::string& path) {
    for (const std::string& line : written) {
      const std::string loc = "<loc>" + kBase + path + "</loc><lastmod>";
      if (line.rfind("<url>" + loc, 0) == 0) {
        return line.substr(5 + loc.size(), 20);
      }
    }
    return std::string("missing");
  };
  // The theme's images and the figures are files of the site: dated by the fallback, the
  // build's time.
  for (const char* image : {"/_static/logo.png", "/_static/next.gif", "/_static/rule.gif"}) {
    entries.push_back(Entry(image, date_of(image), ""));
  }
  // The cluster: ca/ gets its own link for the language its cluster gives it.
  entries.push_back(Entry("/ca/index.html", "2024-05-08",
                          Link("en", "/en/") + Link("es", "/es/") + Link("ca", "/ca/index.html")));
  // A folder's files by name: fig1.png, fig10.png, ..., p1.html, p10.html, ...
  std::map<std::string, std::string> docs;
  for (int i = 1; i <= 20; ++i) {
    const std::string n = std::to_string(i);
    for (const std::string& fig : {"fig" + n + ".png", "fig" + n + "@2x.png"}) {
      docs[fig] = Entry("/docs/" + fig, date_of("/docs/" + fig), "");
    }
    // One image for the figure, its largest; none of the theme's, shown on every page.
    docs["p" + n + ".html"] =
        Entry("/docs/p" + n + ".html", "2024-01-" + std::string(i < 10 ? "0" : "") + n,
              Image("/docs/fig" + n + "@2x.png"));
  }
  for (const auto& [name, entry] : docs) entries.push_back(entry);
  entries.push_back(Entry("/en/index.html", "2024-05-06T05:08:09Z",
                          Link("en", "/en/") + Link("ca", "/ca/") + Link("es", "/es/")));
  entries.push_back(Entry("/es/index.html", "2021-01-02T03:04:05Z",
                          Link("en", "/en/") + Link("ca", "/ca/") + Link("es", "/es/")));
  entries.push_back("</urlset>");
  // Joined, so that a difference shows whole.
  const auto joined = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  };
  EXPECT_EQ(joined(written), joined(entries));
  std::vector<std::string> said_lines = {
      // --init named no protocol, so a run that asks for alternates takes 0.9.
      "warning: the sitemap uses protocol 0.9, which alternates (xhtml:link) needs; name it "
      "(protocol = \"0.9\", or --protocol 0.9) to say so",
      "left out .buildinfo: extension",
      "left out 404.html: not-found page",
      "left out crear-sitemap.toml: extension",
      "left out searchindex.js: extension",
      "left out _sources/: exclude glob",  // from --init, which knew the Sphinx build
      "left out blogs/: folder word",
      "dated ca/index.html by its JSON-LD dateModified",
  };
  for (const char* page : {"1",  "10", "11", "12", "13", "14", "15", "16", "17", "18",
                           "19", "2",  "20", "3",  "4",  "5",  "6",  "7",  "8",  "9"}) {
    said_lines.push_back(std::string("dated docs/p") + page + ".html by its og:updated_time");
  }
  for (const char* line :
       {"dated en/index.html by its article:modified_time",
        "dated es/index.html by its JSON-LD datePublished",
        "warning: left out 1 folder whose path holds 'logs' (blogs/); set folder_words to keep "
        "them",
        "66 entries written; 4 items and 2 folders refused; left out by rule: 3 extension, 1 "
        "folder word, 1 exclude glob, 1 not-found page; 40 images of the site's chrome left out "
        "(see image_chrome); 20 decorative images left out"}) {
    said_lines.push_back(line);
  }
  for (std::string& line : said_lines) line = "crear-sitemap-cli: " + line;
  EXPECT_EQ(joined(LinesOf(err)), joined(said_lines));

  const auto [checked, verdict] = Shell(cli + " --check " + Quote(xml) + " 2>&1");
  EXPECT_EQ(checked, 0) << verdict;
}

}  // namespace
}  // namespace crear
