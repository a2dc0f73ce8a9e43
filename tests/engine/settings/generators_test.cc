/*
 * Checks how a generator is recognised from the tag in a page's head, and how that leads on to a
 * project folder and its settings file. One test hands markup straight to GeneratorTag. The other
 * builds a repository in memory, recognises the generators of its output folders and passes them
 * on to ProjectFolderOf, adding settings files as it goes, so its last checks depend on the order
 * of the steps.
 */
#include "engine/settings/generators.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/memory_file_system.h"

namespace crear {
namespace {

TEST(GeneratorsTest, TheGeneratorTagOfAPagesHead) {
  // A nullopt stands for no tag found. A value whose quote never closes is still taken, up to the
  // end of the text.
  const struct {
    const char* html;
    std::optional<std::string> tag;
  } cases[] = {
      {"<html><head><meta name=\"generator\" content=\"Hugo 0.121.1\">", "Hugo 0.121.1"},
      {"<HEAD><META CONTENT='Jekyll v4.3.3' NAME='Generator'/>", "Jekyll v4.3.3"},
      {"<meta name=generator content=Eleventy>", "Eleventy"},
      {"<meta charset=utf-8><meta property=og:title content=x><meta name=\"generator\" "
       "content=\" mkdocs-1.5.3, mkdocs-material-9.5.3 \">",
       "mkdocs-1.5.3, mkdocs-material-9.5.3"},
      {"<!-- <meta name=generator content=Hexo> --><title>x</title>", std::nullopt},
      {"<head></head><body><meta name=generator content=Astro>", std::nullopt},
      {"<meta name=generator>", std::nullopt},
      {"<meta name=\"generator\" content=\"cut", "cut"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(GeneratorTag(c.html), c.tag) << c.html;
}

// Where a generator leaves no marker file its root page names it; its project folder is
// the nearest one above that holds its configuration, else the repository's root.
TEST(GeneratorsTest, AnOutputIsKnownByItsTagAndItsProjectByItsConfiguration) {
  MemoryFileSystem fs;
  // Makes /repo the fallback project folder for outputs with no configuration above them.
  fs.AddFile("/repo/.git/HEAD");
  fs.AddFile("/repo/blog/hugo.toml");
  fs.AddFile("/repo/blog/public/index.html", "<meta name=generator content=\"Hugo 0.121.1\">");
  fs.AddFile("/repo/site/_site/index.html", "<meta name=generator content=\"Jekyll v4.3.3\">");
  // Begins with "Hugo" but is another name, so a bare prefix match would wrongly recognise it.
  fs.AddFile("/repo/other/out/index.html", "<meta name=generator content=\"Hugonaut 1\">");
  // Nothing above this output holds a configuration or a .git, so it has no project folder at all.
  fs.AddFile("/elsewhere/out/index.html", "<meta name=generator content=\"Jekyll v4\">");
  bool by_tag = false;
  const GeneratorOutput* hugo = RecognisedGenerator(fs, "/repo/blog/public", &by_tag);
  ASSERT_NE(hugo, nullptr);
  EXPECT_EQ(hugo->name, "Hugo");
  EXPECT_TRUE(by_tag);
  EXPECT_EQ(ProjectFolderOf(fs, "/repo/blog/public", *hugo), "/repo/blog");
  const GeneratorOutput* jekyll = RecognisedGenerator(fs, "/repo/site/_site");
  ASSERT_NE(jekyll, nullptr);
  EXPECT_EQ(jekyll->name, "Jekyll");
  EXPECT_EQ(ProjectFolderOf(fs, "/repo/site/_site", *jekyll), "/repo");  // no _config.yml
  EXPECT_EQ(ProjectFolderOf(fs, "/elsewhere/out", *jekyll), std::nullopt);
  EXPECT_EQ(RecognisedGenerator(fs, "/repo/other/out"), nullptr);

  // The project's settings are read only where the output holds none of its own.
  EXPECT_EQ(ProjectSettingsOf(fs, "/repo/blog/public"), std::nullopt);
  fs.AddFile("/repo/blog/crear-sitemap.toml");
  const std::optional<ProjectSettings> project = ProjectSettingsOf(fs, "/repo/blog/public");
  ASSERT_TRUE(project);
  EXPECT_EQ(project->file, "/repo/blog/crear-sitemap.toml");
  fs.AddFile("/repo/blog/public/crear-sitemap.toml");
  EXPECT_EQ(ProjectSettingsOf(fs, "/repo/blog/public"), std::nullopt);
}

}  // namespace
}  // namespace crear
