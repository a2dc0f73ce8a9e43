// A site's own settings, from crear-sitemap.toml in its root folder (or a file named on the
// command line). Without a settings file every value is the built-in one, and the sitemap
// is exactly what it has always been.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/filters.h"
#include "engine/glob.h"
#include "platform/file_system.h"

namespace crear {

inline constexpr char kSettingsFileName[] = "crear-sitemap.toml";

enum class Protocol { k084, k09 };
enum class LastmodSource { kMtime, kGit, kNone };

struct SiteSettings {
  Protocol protocol = Protocol::k084;
  std::optional<std::string> priority = "0.5";  // the element's text; none: no element
  LastmodSource lastmod = LastmodSource::kMtime;
  FilterLists lists = FilterLists::BuiltIn();
  std::vector<Glob> exclude;  // items and folders left out
  bool follow_links = false;

  // Whether `web_path` is left out by an exclude pattern.
  bool Excluded(std::string_view web_path, bool is_folder) const;
};

// The namespace of the urlset (and sitemapindex) element.
std::string_view NamespaceOf(Protocol protocol);

// "0.84" or "0.9"; "mtime", "git" or "none"; a number from 0.0 to 1.0 or "none" (written
// with at most four decimals, one at least: 1 is "1.0"). Each returns none for any other
// text, for the command line's options.
std::optional<Protocol> ParseProtocol(std::string_view text);
std::optional<LastmodSource> ParseLastmod(std::string_view text);
std::optional<std::optional<std::string>> ParsePriority(std::string_view text);
std::optional<std::string> PriorityText(double value);

// Reads the settings in `text`, the content of the file at `path`, over the built-in
// values. Throws Failure (EINVAL) naming the path, the line and the key of the first
// problem: a TOML error, an unknown key, a wrong type or a bad value. Nothing is taken from
// a file with a problem.
SiteSettings ReadSiteSettings(const std::string& path, std::string_view text);

// Where the settings of the site in `directory` lie: its crear-sitemap.toml.
std::string SettingsFileIn(const std::string& directory);

// Reads the settings file at `path` through `fs`. A missing file gives the built-in
// settings, unless it is `required`. Throws the service's Failure, or ReadSiteSettings'.
SiteSettings LoadSiteSettings(FileSystem& fs, const std::string& path, bool required);

}  // namespace crear
