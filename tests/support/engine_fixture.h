// The engine's test fixture: a site in the in-memory file system, a scripted operator and
// an engine over them, with the text a run gives; shared by the tests of the engine's rooms.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/run/sitemap_engine.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/page_rules.h"
#include "tests/support/scripted_operator.h"

namespace crear::engine_test {

using Call = MemoryFileSystem::Call;
using Answer = MessageAnswer;

inline constexpr char kBase[] = "http://www.example.cat";
inline const std::string kHeader =
    "<?xml version='1.0' encoding='UTF-8'?>\r\n"
    "<!-- generator='https://crear-sitemap.example/'-->\r\n"
    "<urlset xmlns='http://www.google.com/schemas/sitemap/0.84'>\r\n";
inline const std::string kFooter = "</urlset>\r\n";

// The entry line of a root-relative path, dated 2020-01-02 03:04:05, with its line end.
inline std::string Line(const std::string& web_path) {
  return "<url><loc>" + std::string(kBase) + web_path +
         "</loc><lastmod>2020-01-02T03:04:05Z</lastmod><priority>0.5</priority></url>\r\n";
}

class SitemapEngineTest : public ::testing::Test {
 protected:
  SitemapEngineTest() {
    op_.server = kBase;
    op_.directory = "/site";
    fs_.AddFolder("/site");
  }

  void Add(const std::string& path) { fs_.AddFile(path, "", kDate); }
  void AddFolder(const std::string& path) { fs_.AddFolder(path, kDate); }

  // Runs the generation and returns the text it left in the run state.
  std::string Run() {
    engine_.CrearSiteMap();
    return engine_.sSitemap();
  }

  static constexpr DateTime kDate{2020, 1, 2, 3, 4, 5};
  MemoryFileSystem fs_;
  ScriptedOperator op_;
  SitemapEngine engine_{op_, fs_.Factory()};
};

class WalkFailureTest : public SitemapEngineTest {
 protected:
  WalkFailureTest() {
    Add("/site/root.html");
    Add("/site/a/one.html");
    Add("/site/b/two.html");
    Add("/site/c/three.html");
    fs_.FailNext(Call::kFiles, "/site/b");
  }
};

// Records what a run reports beside its boxes.
class RecordingObserver final : public RunObserver {
 public:
  std::vector<std::string> skipped;
  std::vector<std::pair<std::string, std::size_t>> long_urls;
  void OnSkipped(const ErrorInfo& info) override { skipped.push_back(info.Description); }
  void OnLongUrl(const std::string& path, std::size_t length) override {
    long_urls.emplace_back(path, length);
  }
};

}  // namespace crear::engine_test
