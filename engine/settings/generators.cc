/*
 * Tells which site generator made a folder and where that generator's project keeps its settings.
 * RecognisedGenerator goes through a constant table, first by marker files and then by the tag
 * that GeneratorTag reads from the root page. ProjectFolderOf climbs from the output folder to a
 * configuration file or the repository's root, and ProjectSettingsOf combines the two, accepting a
 * settings file only from that very folder. Nothing is kept between calls, and the generators
 * returned point into the table, so they stay valid for the whole program.
 */
#include "engine/settings/generators.h"

#include <memory>

#include "engine/settings/settings_file.h"
#include "platform/text.h"

namespace crear {
namespace {

// An empty list, over which the searches make no turn: a generator without markers can be told
// only by its tag, and one without tags only by its markers.
constexpr std::span<const std::string_view> kNone;
constexpr std::string_view kSphinxMarkers[] = {".buildinfo", "objects.inv"};
constexpr std::string_view kSphinxExcludes[] = {"_sources/", "searchindex.js", "objects.inv",
                                                ".buildinfo"};
constexpr std::string_view kSphinxConfigs[] = {"conf.py"};
constexpr std::string_view kMkDocsMarkers[] = {"search/search_index.json"};
constexpr std::string_view kMkDocsTags[] = {"mkdocs"};
constexpr std::string_view kMkDocsExcludes[] = {"search/"};
constexpr std::string_view kMkDocsConfigs[] = {"mkdocs.yml", "mkdocs.yaml"};
constexpr std::string_view kGatsbyMarkers[] = {"page-data/app-data.json"};
constexpr std::string_view kGatsbyTags[] = {"Gatsby"};
constexpr std::string_view kGatsbyExcludes[] = {"page-data/"};
constexpr std::string_view kGatsbyConfigs[] = {"gatsby-config.js", "gatsby-config.ts",
                                               "gatsby-config.mjs"};
constexpr std::string_view kNextMarkers[] = {"_next/static"};
constexpr std::string_view kNextTags[] = {"Next.js"};
constexpr std::string_view kNextExcludes[] = {"_next/"};
constexpr std::string_view kNextConfigs[] = {"next.config.js", "next.config.mjs", "next.config.ts"};
constexpr std::string_view kHugoTags[] = {"Hugo"};
// Names as general as "config.toml" do no harm here, because configuration files are looked for
// only once the generator is known.
constexpr std::string_view kHugoConfigs[] = {"hugo.toml",   "hugo.yaml",   "hugo.json",
                                             "config.toml", "config.yaml", "config.json"};
constexpr std::string_view kJekyllTags[] = {"Jekyll"};
constexpr std::string_view kJekyllConfigs[] = {"_config.yml", "_config.yaml", "_config.toml"};
constexpr std::string_view kEleventyTags[] = {"Eleventy"};
constexpr std::string_view kEleventyConfigs[] = {"eleventy.config.js", "eleventy.config.mjs",
                                                 "eleventy.config.cjs", ".eleventy.js"};
constexpr std::string_view kHexoTags[] = {"Hexo"};
// Jekyll's list has this name too; the page's tag tells the two apart, not the file.
constexpr std::string_view kHexoConfigs[] = {"_config.yml"};
constexpr std::string_view kDocusaurusTags[] = {"Docusaurus"};
constexpr std::string_view kDocusaurusConfigs[] = {"docusaurus.config.js", "docusaurus.config.ts"};
constexpr std::string_view kAstroTags[] = {"Astro"};
constexpr std::string_view kAstroConfigs[] = {"astro.config.mjs", "astro.config.js",
                                              "astro.config.ts"};
constexpr std::string_view kVitePressTags[] = {"VitePress"};
constexpr std::string_view kVitePressConfigs[] = {".vitepress/config.js", ".vitepress/config.ts",
                                                  ".vitepress/config.mts"};

// Markers first, for the generators that leave them: a tag is the pages' own word.
constexpr GeneratorOutput kGenerators[] = {
    {"Sphinx", kSphinxMarkers, kNone, kSphinxExcludes, kSphinxConfigs},
    {"MkDocs", kMkDocsMarkers, kMkDocsTags, kMkDocsExcludes, kMkDocsConfigs},
    {"Gatsby", kGatsbyMarkers, kGatsbyTags, kGatsbyExcludes, kGatsbyConfigs},
    {"Next.js (a static export)", kNextMarkers, kNextTags, kNextExcludes, kNextConfigs},
    {"Hugo", kNone, kHugoTags, kNone, kHugoConfigs},
    {"Jekyll", kNone, kJekyllTags, kNone, kJekyllConfigs},
    {"Eleventy", kNone, kEleventyTags, kNone, kEleventyConfigs},
    {"Hexo", kNone, kHexoTags, kNone, kHexoConfigs},
    {"Docusaurus", kNone, kDocusaurusTags, kNone, kDocusaurusConfigs},
    {"Astro", kNone, kAstroTags, kNone, kAstroConfigs},
    {"VitePress", kNone, kVitePressTags, kNone, kVitePressConfigs},
};

// Whether the tag `content` ("Hugo 0.121.1", "mkdocs-1.5.3, mkdocs-material-9") names the
// generator that writes `word`: it starts with it, and no letter follows.
bool TagNames(std::string_view content, std::string_view word) {
  content = TrimBlanks(content);
  // The length is tested first, so that neither substr nor the index runs past the end. For
  // "Hugo", the tag "Hugo 0.121.1" has a space at index 4 and matches, while "Hugolin" has a
  // letter there and does not.
  return content.size() >= word.size() &&
         EqualsIgnoringCase(content.substr(0, word.size()), word) &&
         (content.size() == word.size() || !IsAsciiLetter(content[word.size()]));
}

// The folder above `path` ("/a/b" gives "/a"); none at the root.
std::optional<std::string> FolderAbove(const std::string& path) {
  const std::string trimmed = WithoutTrailingSlashes(path);
  // A bare name such as "public" has no folder to give, and this is also where the climbing loops
  // below end.
  if (trimmed.find('/') == std::string::npos || trimmed.size() <= 1) return std::nullopt;
  return FolderOfPath(trimmed);
}

}  // namespace

std::optional<std::string> GeneratorTag(std::string_view html) {
  // A head ends where the body starts; past it no page writes its generator.
  std::size_t end = std::min(FindIgnoringCase(html, "<body"), html.size());
  // The earlier of the two marks ends the scan; one that is absent does not shorten it.
  end = std::min(end, FindIgnoringCase(html, "</head"));
  html = html.substr(0, end);
  for (std::size_t at = 0; (at = html.find('<', at)) != std::string_view::npos;) {
    // Comments are skipped whole, so that a generator tag inside one does not count.
    if (html.compare(at, 4, "<!--") == 0) {
      const std::size_t close = html.find("-->", at + 4);
      // An unclosed comment takes in the rest of the head, so no tag can follow it.
      if (close == std::string_view::npos) return std::nullopt;
      at = close + 3;
      continue;
    }
    if (at + 5 > html.size() || !EqualsIgnoringCase(html.substr(at, 5), "<meta")) {
      ++at;
      continue;
    }
    // The tag's attributes, as NAME=VALUE, quoted or not, to its ">".
    std::optional<std::string_view> name, content;
    std::size_t i = at + 5;
    // Each turn reads one attribute. For name="generator" content="Hugo 0.121.1" the first gives
    // the key "name" with the value "generator", the second "content" with "Hugo 0.121.1".
    while (i < html.size() && html[i] != '>') {
      while (i < html.size() && (IsAsciiSpace(html[i]) || html[i] == '/')) ++i;
      const std::size_t key_start = i;
      while (i < html.size() && !IsAsciiSpace(html[i]) && html[i] != '=' && html[i] != '>') ++i;
      const std::string_view key = html.substr(key_start, i - key_start);
      std::string_view value;
      if (i < html.size() && html[i] == '=') {
        ++i;
        if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
          const char quote = html[i++];
          // Only the same quote ends the value, so it may hold blanks, ">" or the other quote.
          // Without a closing quote the value runs to the end of the head, and the scan ends
          // there.
          const std::size_t close = std::min(html.find(quote, i), html.size());
          value = html.substr(i, close - i);
          i = std::min(close + 1, html.size());
        } else {
          const std::size_t value_start = i;
          while (i < html.size() && !IsAsciiSpace(html[i]) && html[i] != '>') ++i;
          value = html.substr(value_start, i - value_start);
        }
      }
      if (key.empty() && i < html.size() && html[i] != '>') ++i;  // a stray "="
      // Of an attribute given twice, the last one counts.
      if (EqualsIgnoringCase(key, "name")) name = value;
      if (EqualsIgnoringCase(key, "content")) content = value;
    }
    // Tested only after the whole tag is read, so the two attributes may come in either order. An
    // empty content still counts as a tag: the result is then an empty string, which matches no
    // generator.
    if (name && content && EqualsIgnoringCase(TrimBlanks(*name), "generator")) {
      return std::string(TrimBlanks(*content));
    }
    // Goes on from the tag's end, so that a "<" inside its attribute values is not taken for a new
    // tag.
    at = i;
  }
  return std::nullopt;
}

const GeneratorOutput* RecognisedGenerator(FileSystem& fs, const std::string& directory,
                                           bool* by_tag) {
  // Cleared before anything else, so it stays false for a marker's match and for no match at all.
  if (by_tag != nullptr) *by_tag = false;
  const std::string folder = WithoutTrailingSlashes(directory);
  // The markers of every generator are tried before the page is opened, so a marker outweighs
  // whatever the page's tag says.
  for (const GeneratorOutput& generator : kGenerators) {
    for (const std::string_view marker : generator.markers) {
      if (fs.Exists(JoinPath(folder, std::string(marker)))) return &generator;
    }
  }
  std::optional<std::string> tag;
  try {
    // The root page's head: a generator that leaves no marker says its name there.
    if (const std::unique_ptr<ReadableFile> page =
            OpenIfPresent(fs, JoinPath(folder, "index.html"))) {
      // A tag beyond the first 65,536 bytes is not seen. Without an index.html, `tag` stays empty
      // and the answer is null.
      tag = GeneratorTag(page->ReadUpTo(64 * 1024));
    }
  } catch (const std::exception&) {
    return nullptr;  // not there to be read
  }
  if (!tag) return nullptr;
  for (const GeneratorOutput& generator : kGenerators) {
    for (const std::string_view word : generator.tags) {
      if (TagNames(*tag, word)) {
        if (by_tag != nullptr) *by_tag = true;
        return &generator;
      }
    }
  }
  return nullptr;
}

std::optional<std::string> ProjectFolderOf(FileSystem& fs, const std::string& directory,
                                           const GeneratorOutput& generator) {
  // From the folder's real path where the service knows it: "public" has a folder above.
  const std::string start = fs.RealPath(directory).value_or(directory);
  // Starts with the folder above, so the output folder itself is never examined. For
  // /srv/blog/public with hugo.toml in /srv/blog, the first turn gives /srv/blog; with no
  // configuration file but a .git in /srv, the second turn gives /srv.
  for (std::optional<std::string> above = FolderAbove(start); above; above = FolderAbove(*above)) {
    for (const std::string_view config : generator.configs) {
      if (fs.Exists(JoinPath(*above, std::string(config)))) return above;
    }
    // Not past the repository's root: what lies above it is no part of the project.
    if (fs.Exists(JoinPath(*above, ".git"))) return above;
  }
  return std::nullopt;
}

std::optional<ProjectSettings> ProjectSettingsOf(FileSystem& fs, const std::string& directory) {
  // The site's own settings file comes first: with one there, no project is looked for.
  if (fs.Exists(SettingsFileIn(directory))) return std::nullopt;
  // The cheap look first, so that a site of no generator's reads none of its pages for it:
  // a settings file in a folder above, within the repository.
  std::optional<std::string> holder;
  // The same start as in ProjectFolderOf, so that the folders compared below are spelled alike.
  const std::string start = fs.RealPath(directory).value_or(directory);
  // Stops at the nearest folder with a settings file; one further up is not considered.
  for (std::optional<std::string> above = FolderAbove(start); above && !holder;
       above = FolderAbove(*above)) {
    // Looked for before the .git test ends the climb, so a settings file in the repository's root
    // itself is still found.
    if (fs.Exists(SettingsFileIn(*above))) holder = above;
    if (fs.Exists(JoinPath(*above, ".git"))) break;
  }
  if (!holder) return std::nullopt;
  // The first step that may read a page, reached only when there is a settings file to use.
  const GeneratorOutput* generator = RecognisedGenerator(fs, directory);
  // The settings file must lie in the generator's project folder itself. With hugo.toml in
  // /srv/blog but the settings in /srv/blog/docs, a site at /srv/blog/docs/public gets none; nor
  // does one whose project folder is not found, as an empty result never equals `holder`.
  if (generator == nullptr || ProjectFolderOf(fs, directory, *generator) != holder) {
    return std::nullopt;
  }
  return ProjectSettings{SettingsFileIn(*holder), generator};
}

}  // namespace crear
