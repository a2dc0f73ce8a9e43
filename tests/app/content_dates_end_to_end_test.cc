// Covers lastmod = "content", its dates file and earlier = "site" through the program: runs
// the built crear-sitemap-cli on a blog built three times as a generator builds it (every
// file rewritten; a build id in every asset URL and as a query on the images of the main
// content; a "built at" line and a footer listing every post on every page), kept in one
// folder, then built into a fresh folder each time with the published set read from a
// loopback server and pushed to a loopback IndexNow endpoint; and on dates files that are
// cut short, binary, huge or a link. Checks the exact entries, changes, standard-error
// lines and pushes, and that the output passes --check.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/loopback_http.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace crear {
namespace {

const std::string kBase = "http://www.example.cat";
constexpr std::time_t kFirstBuild = 1767225600;  // 2026-01-01T00:00:00Z

struct Build {
  int id = 1;
  bool changed = false;    // the first post's text revised
  bool new_post = false;   // a fourth post
  bool json_date = false;  // the second post's JSON-LD dateModified moved, nothing else
};

// The blog as its generator writes it into `folder`: every file rewritten, each with the
// build's time; what is there of the tool's own (the sitemap, its dates) left as it is.
void WriteBuild(const std::string& folder, const Build& build) {
  const std::string id = std::to_string(build.id);
  std::vector<std::string> posts = {"one", "two", "three"};
  if (build.new_post) posts.push_back("four");
  std::string footer = "<footer><p>Built at " + id + "0:00 by build " + id + "</p><ul>";
  for (const std::string& post : posts) {
    footer += "<li><a href=/posts/" + post + ".html>" + post + "</a></li>";
  }
  footer += "</ul></footer>";
  const auto page = [&](const std::string& title, const std::string& head,
                        const std::string& main) {
    return "<!DOCTYPE html><html lang=en><head><meta charset=utf-8><title>" + title +
           "</title><link rel=stylesheet href=/css/site." + id +
           ".css><meta name=generator content=\"Hugo 0.12" + id + "\">" + head +
           "</head><body><header><nav><a href=/>Home</a> <a href=/about.html>About</a></nav>"
           "<img src=/img/logo.png?v=" +
           id + " alt=Logo></header><main>" + main + "</main>" + footer + "<script src=/js/app." +
           id + ".js></script></body></html>";
  };
  std::map<std::string, std::string> files;
  std::string list = "<h1>Posts</h1><ul>";
  for (const std::string& post : posts)
    list += "<li><a href=/posts/" + post + ".html>" + post + "</a>";
  files["index.html"] = page("Blog", "", list + "</ul>");
  files["about.html"] = page("About", "", "<p>About us.</p>");
  const auto post = [&](const std::string& name, const std::string& head, const std::string& text) {
    files["posts/" + name + ".html"] =
        page(name, head,
             "<h1>" + name + "</h1><p>" + text + "</p><img src=/img/" + name + ".png?v=" + id +
                 " alt=\"" + name + "\">");
    files["img/" + name + ".png"] = "PNG " + name;
  };
  post("one", "<meta property=article:published_time content=2024-03-01T10:00:00Z>",
       build.changed ? "The first post, revised." : "The first post.");
  post("two",
       "<script type=application/ld+json>{\"@type\": \"BlogPosting\", \"headline\": \"two\", "
       "\"dateModified\": \"" +
           std::string(build.json_date ? "2026-12-30T00:00:00Z" : "2024-01-01T00:00:00Z") +
           "\"}</script>",
       "The second post.");
  post("three", "", "The third post.");
  if (build.new_post) {
    post("four", "<meta property=article:published_time content=2026-12-31T08:00:00Z>",
         "The fourth post.");
  }
  files["img/logo.png"] = "PNG logo";
  files["css/site." + id + ".css"] = "body{}";
  files["js/app." + id + ".js"] = "0;";
  // The earlier build's assets are gone, as from a clean build.
  for (const char* sub : {"css", "js"}) std::filesystem::remove_all(folder + "/" + sub);
  const std::time_t time = kFirstBuild + (build.id - 1) * 3600;
  for (const auto& [name, content] : files) {
    const std::string path = folder + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::remove(path);
    std::ofstream(path, std::ios::binary) << content;
    const struct timespec times[2] = {{time, 0}, {time, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

// `url`'s entry as the run writes it.
std::string Entry(const std::string& base, const std::string& path, const std::string& lastmod) {
  return "<url><loc>" + base + path + "</loc><lastmod>" + lastmod +
         "</lastmod><priority>0.5</priority></url>";
}

// The entries of a sitemap by URL path, each lastmod that lies in [from, to] (the run's
// clock) written "{clock}".
std::map<std::string, std::string> LastmodsOf(const std::string& xml, const std::string& base,
                                              std::time_t from, std::time_t to) {
  std::map<std::string, std::string> dates;
  for (const std::string& line : LinesOf(xml)) {
    if (!line.starts_with("<url><loc>")) continue;
    const std::size_t loc = line.find("</loc>");
    const std::size_t date = line.find("<lastmod>");
    const std::string path = line.substr(10 + base.size(), loc - 10 - base.size());
    std::string lastmod = line.substr(date + 9, line.find("</lastmod>") - date - 9);
    struct tm parts {};
    if (lastmod.size() == 20 && strptime(lastmod.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts)) {
      const std::time_t t = timegm(&parts);
      if (t >= from && t <= to) lastmod = "{clock}";
    }
    dates[path] = lastmod;
    EXPECT_EQ(line, Entry(base, path, line.substr(date + 9, line.find("</lastmod>") - date - 9)));
  }
  return dates;
}

std::string Build1Time(int hours = 0) {
  char text[32];
  const std::time_t t = kFirstBuild + hours * 3600;
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
  return text;
}

class ContentDatesEndToEndTest : public testing::Test {
 protected:
  const std::string cli_ = CREAR_SITEMAP_CLI;
  TempDir dir_;

  // Runs the program on `folder` with `more`; its status and standard error.
  std::pair<int, std::string> Run(const std::string& folder, const std::string& more,
                                  const std::string& server = kBase) {
    return Shell(cli_ + " --server " + server + " --dir " + Quote(folder) + " -o " +
                 Quote(folder + "/sitemap.xml") + " --lastmod content " + more + " 2>&1");
  }
  void Checks(const std::string& xml) {
    const auto [status, said] = Shell(cli_ + " --check " + Quote(xml) + " 2>&1");
    EXPECT_EQ(status, 0) << said;
  }
};

TEST_F(ContentDatesEndToEndTest, ABlogRebuiltInOneFolderChangesOnlyWhereItsReadersReadAChange) {
  const std::string site = dir_ / "public";
  const std::string xml = site + "/sitemap.xml";
  const std::string changes = dir_ / "changes.txt";
  // The first build: dated by the pages' heads, else by the files' times.
  WriteBuild(site, {.id = 1});
  auto [status, said] = Run(site, "-q --changes " + Quote(changes));
  ASSERT_EQ(status, 0) << said;
  const std::map<std::string, std::string> first = {
      {"/about.html", Build1Time()},
      {"/index.html", Build1Time()},
      {"/img/logo.png", Build1Time()},
      {"/img/one.png", Build1Time()},
      {"/img/three.png", Build1Time()},
      {"/img/two.png", Build1Time()},
      {"/posts/one.html", "2024-03-01T10:00:00Z"},
      {"/posts/three.html", Build1Time()},
      {"/posts/two.html", "2024-01-01T00:00:00Z"},
  };
  EXPECT_EQ(LastmodsOf(Slurp(xml), kBase, 0, 0), first);
  Checks(xml);

  // Rebuilt with no change: every file rewritten, the same dates, no change.
  WriteBuild(site, {.id = 2});
  std::tie(status, said) = Run(site, "-q --changes " + Quote(changes));
  ASSERT_EQ(status, 0) << said;
  EXPECT_EQ(LastmodsOf(Slurp(xml), kBase, 0, 0), first);
  EXPECT_EQ(Slurp(changes), "");

  // One post revised, one added, and one whose JSON-LD dateModified alone moved.
  WriteBuild(site, {.id = 3, .changed = true, .new_post = true, .json_date = true});
  const std::time_t before = std::time(nullptr);
  std::tie(status, said) = Run(site, "--explain --changes " + Quote(changes));
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(status, 0) << said;
  std::map<std::string, std::string> third = first;
  third["/index.html"] = "{clock}";      // its main content lists the new post
  third["/posts/one.html"] = "{clock}";  // its head's date is not later than the record's
  third["/posts/four.html"] = "2026-12-31T08:00:00Z";
  third["/img/four.png"] = "{clock}";
  EXPECT_EQ(LastmodsOf(Slurp(xml), kBase, before, after), third);
  EXPECT_EQ(Slurp(changes), "~ " + kBase + "/index.html\n+ " + kBase + "/img/four.png\n+ " + kBase +
                                "/posts/four.html\n~ " + kBase + "/posts/one.html\n");
  const std::string p = "crear-sitemap-cli: ";
  EXPECT_EQ(LinesOf(said),
            (std::vector<std::string>{
                p + "content of about.html unchanged: its date kept",
                p + "content of index.html changed: dated anew",
                // The run's own outputs, never listed.
                p + "left out sitemap.xml: extension",
                p + "left out sitemap.xml.dates: extension",
                p + "left out css/site.3.css: extension",
                p + "content of img/four.png seen for the first time",
                p + "content of img/logo.png unchanged: its date kept",
                p + "content of img/one.png unchanged: its date kept",
                p + "content of img/three.png unchanged: its date kept",
                p + "content of img/two.png unchanged: its date kept",
                p + "left out js/app.3.js: extension",
                p + "content of posts/four.html seen for the first time",
                p + "content of posts/one.html changed: dated anew",
                p + "content of posts/three.html unchanged: its date kept",
                p + "content of posts/two.html unchanged: its date kept",
                p + "11 entries written; 4 items and 0 folders refused; left out by rule: 4 "
                    "extension; by content: 2 changed, 7 unchanged, 2 new",
                p + "for robots.txt: Sitemap: " + kBase + "/sitemap.xml",
            }));
  Checks(xml);
  // The dates file is the run's own: never an entry, and whole.
  EXPECT_EQ(Slurp(xml).find("sitemap.xml.dates"), std::string::npos);
  EXPECT_TRUE(Slurp(xml + ".dates").ends_with("\nend\t11\n"));

  // Without a place for the dates, the run is refused.
  const auto [refused, why] = Shell(cli_ + " --server " + kBase + " --dir " + Quote(site) +
                                    " --lastmod content 2>&1 >/dev/null");
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(LinesOf(why),
            (std::vector<std::string>{
                p + "lastmod = \"content\" keeps each page's digest and date for the next run, "
                    "in a dates file: it needs -o FILE (beside which FILE.dates is kept) or "
                    "--dates FILE (try --help)"}));
}

TEST_F(ContentDatesEndToEndTest, AHostileDatesFileIsNamedExitsThreeAndIsWrittenAnew) {
  const std::string site = dir_ / "public";
  const std::string dates = site + "/sitemap.xml.dates";
  WriteBuild(site, {.id = 1});
  ASSERT_EQ(Run(site, "-q").first, 0);
  const std::string good = Slurp(dates);
  const std::string secret = dir_.Write("secret.txt", "the user's own\n");
  const struct {
    const char* what;
    std::function<void()> make;
    std::string why;
  } cases[] = {
      {"cut short",
       [&] { dir_.Write("public/sitemap.xml.dates", good.substr(0, good.size() / 2)); },
       "it is cut short"},
      {"binary",
       [&] { dir_.Write("public/sitemap.xml.dates", std::string("\x89PNG\r\n\x1a\n\0\0", 10)); },
       "it is not a dates file of crear-sitemap's"},
      {"huge",
       [&] {
         dir_.Write("public/sitemap.xml.dates", good);
         std::filesystem::resize_file(dates, (std::uintmax_t{1} << 30) + 1);
       },
       "it holds more than 1073741824 bytes"},
      {"a link",
       [&] {
         std::filesystem::remove(dates);
         std::filesystem::create_symlink(secret, dates);
       },
       "it is a link, which is never followed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dates);
    c.make();
    const auto [status, said] = Run(site, "");
    EXPECT_EQ(status, 3) << said;
    EXPECT_NE(
        said.find("crear-sitemap-cli: warning: the dates kept at " + dates +
                  " could not be read whole: " + c.why + "; what was not read is dated as new\n"),
        std::string::npos)
        << said;
    Checks(site + "/sitemap.xml");
    // Written anew, whole; what a link named is the user's, untouched.
    struct stat st {};
    ASSERT_EQ(lstat(dates.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(Slurp(dates).ends_with("\nend\t9\n"));
    EXPECT_EQ(Slurp(secret), "the user's own\n");
  }
}

TEST_F(ContentDatesEndToEndTest, FreshFoldersReadThePublishedSetAndPushExactlyWhatChanged) {
  setenv("no_proxy", "127.0.0.1", 1);
  // The site and its IndexNow endpoint, on one loopback host.
  LoopbackHttp site({{404}, {202}});
  const std::string base = site.Url("");
  const std::string key = "5f2b7c9d0e1a4b3c";
  const std::string project =
      dir_.Write("crear-sitemap.toml", "earlier = \"site\"\nindexnow = \"" + site.Url("/indexnow") +
                                           "\"\nindexnow_key = \"" + key + "\"\n");
  const auto run = [&](const std::string& folder) {
    return Run(folder, "--config " + Quote(project) + " --changes -", base);
  };
  const auto targets = [&site] {
    std::vector<std::string> seen;
    for (const LoopbackHttp::Request& request : site.requests()) {
      seen.push_back(request.method + " " + request.target);
    }
    return seen;
  };
  const auto pushed = [&site] {
    std::vector<std::string> urls;
    for (const LoopbackHttp::Request& request : site.requests()) {
      if (request.method != "POST") continue;
      const nlohmann::json body = nlohmann::json::parse(request.body);
      for (const auto& url : body.at("urlList")) urls.push_back(url);
    }
    return urls;
  };
  // What a build into `folder` publishes, served as the site serves it.
  const auto publish = [&site](const std::string& folder) {
    site.Restart({{200, "", Slurp(folder + "/sitemap.xml")},
                  {200, "", Slurp(folder + "/sitemap.xml.dates")},
                  {202}});
  };
  const std::string p = "crear-sitemap-cli: ";

  // The first publication: nothing published yet, every URL added and pushed.
  WriteBuild(dir_ / "build1", {.id = 1});
  auto [status, said] = run(dir_ / "build1");
  ASSERT_EQ(status, 0) << said;
  EXPECT_NE(said.find(p + base + "/sitemap.xml is not published yet: a first publication\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(targets(), (std::vector<std::string>{"GET /sitemap.xml", "POST /indexnow"}));
  EXPECT_EQ(pushed().size(), 9u) << said;

  // Rebuilt into a fresh folder with no change: the published dates, nothing pushed.
  publish(dir_ / "build1");
  WriteBuild(dir_ / "build2", {.id = 2});
  std::tie(status, said) = run(dir_ / "build2");
  ASSERT_EQ(status, 0) << said;
  EXPECT_EQ(LastmodsOf(Slurp(dir_ / "build2/sitemap.xml"), base, 0, 0),
            LastmodsOf(Slurp(dir_ / "build1/sitemap.xml"), base, 0, 0));
  EXPECT_EQ(LinesOf(said),
            (std::vector<std::string>{
                p + "no earlier set beside " + (dir_ / "build2/sitemap.xml") +
                    ": reading the published one and its dates from " + base + "/sitemap.xml",
                p + "9 entries written; 2 items and 0 folders refused; by content: 0 changed, 9 "
                    "unchanged, 0 new",
                p + "for robots.txt: Sitemap: " + base + "/sitemap.xml",
                p + "indexnow: nothing changed, nothing pushed",
            }));
  EXPECT_EQ(targets(), (std::vector<std::string>{"GET /sitemap.xml", "GET /sitemap.xml.dates"}));

  // The changes of the third build, and exactly their URLs pushed.
  publish(dir_ / "build2");
  WriteBuild(dir_ / "build3", {.id = 3, .changed = true, .new_post = true, .json_date = true});
  std::tie(status, said) = run(dir_ / "build3");
  ASSERT_EQ(status, 0) << said;
  const std::vector<std::string> changed = {base + "/index.html", base + "/img/four.png",
                                            base + "/posts/four.html", base + "/posts/one.html"};
  EXPECT_NE(said.find("~ " + changed[0] + "\n+ " + changed[1] + "\n+ " + changed[2] + "\n~ " +
                      changed[3] + "\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(targets(), (std::vector<std::string>{"GET /sitemap.xml", "GET /sitemap.xml.dates",
                                                 "POST /indexnow"}));
  EXPECT_EQ(pushed(), changed);
  EXPECT_EQ(LastmodsOf(Slurp(dir_ / "build3/sitemap.xml"), base, 0, 0).at("/posts/two.html"),
            "2024-01-01T00:00:00Z");
  Checks(dir_ / "build3/sitemap.xml");

  // A fetch that fails ends the run before it writes or pushes anything.
  site.Restart({{500}});
  WriteBuild(dir_ / "build4", {.id = 4});
  std::tie(status, said) = run(dir_ / "build4");
  EXPECT_EQ(status, 3);
  EXPECT_NE(said.find(p + "cannot read the published set: " + base +
                      "/sitemap.xml answered 500; nothing was written, nothing pushed\n"),
            std::string::npos)
      << said;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "build4/sitemap.xml"));
  EXPECT_EQ(targets(), std::vector<std::string>{"GET /sitemap.xml"});
  // And so does a redirection off the site's host.
  site.Restart({{301, "Location: https://elsewhere.example/sitemap.xml\r\n"}});
  std::tie(status, said) = run(dir_ / "build4");
  EXPECT_EQ(status, 3);
  EXPECT_NE(said.find(base + "/sitemap.xml redirects to 'https://elsewhere.example/sitemap.xml', "
                             "off the site's host 127.0.0.1"),
            std::string::npos)
      << said;
}

}  // namespace
}  // namespace crear
