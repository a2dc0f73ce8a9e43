#include "engine/settings/site_settings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <utility>

#include "engine/protocol/protocol.h"
#include "engine/urls/item_url.h"
#include "platform/failure.h"
#include "platform/text.h"

namespace crear {
namespace {

constexpr char kSource[] = "SiteSettings";

}  // namespace

std::string SiteSettings::IndexNowKeyPath() const {
  if (indexnow_key_location) return *indexnow_key_location;
  if (!indexnow_key) return {};
  // Appended, not "/" + key: g++ 12 warns falsely on that at -O3 (-Wrestrict).
  std::string path(1, '/');
  path.append(*indexnow_key).append(".txt");
  return path;
}

bool SiteSettings::IsIndexNowKeyPath(std::string_view web_path) const {
  if (indexnow_key_location) return web_path == *indexnow_key_location;
  if (!indexnow_key) return false;
  // As IndexNowKeyPath makes it, without making it for every item.
  const std::string_view key = *indexnow_key;
  return web_path.size() == key.size() + 5 && web_path.starts_with('/') &&
         web_path.substr(1, key.size()) == key && web_path.ends_with(".txt");
}

bool SiteSettings::Excluded(std::string_view web_path, bool is_folder) const {
  // As in gitignore, the last pattern that matches decides. Nothing below a folder left out
  // is looked at, so a "!" cannot take back a file whose folder was left out.
  for (auto glob = exclude.rbegin(); glob != exclude.rend(); ++glob) {
    if (glob->Matches(web_path, is_folder)) return !glob->negated();
  }
  return false;
}

namespace {

// Whether `glob` matches the item at `web_path` or a folder it lies in: what the same
// pattern in exclude would leave out ("blog/" and "blog" name the folder and all below it).
bool MatchesOrHolds(const Glob& glob, std::string_view web_path, bool is_folder) {
  return glob.Matches(web_path, is_folder) ||
         AnyFolderAbove(web_path,
                        [&glob](std::string_view folder) { return glob.Matches(folder, true); });
}

}  // namespace

EntryValues SiteSettings::ValuesFor(std::string_view web_path, bool is_folder) const {
  EntryValues values{priority, std::nullopt};
  for (const EntryRule& rule : rules) {
    if (!MatchesOrHolds(rule.match, web_path, is_folder)) continue;
    if (rule.priority) values.priority = *rule.priority;
    if (rule.changefreq) values.changefreq = *rule.changefreq;
  }
  return values;
}

bool IsChangeFrequency(std::string_view text) {
  for (const char* word : {"always", "hourly", "daily", "weekly", "monthly", "yearly", "never"}) {
    if (text == word) return true;
  }
  return false;
}

std::string NeedsProtocol09(const SiteSettings& settings) {
  if (settings.alternates) return "alternates (xhtml:link)";
  if (settings.images) return "images (image:image)";
  if (settings.videos) return "videos (video:video)";
  if (settings.news) return "news (news:news)";
  for (const EntryRule& rule : settings.rules) {
    if (rule.changefreq && *rule.changefreq) return rule.where + ": changefreq";
  }
  return {};
}

std::string RaiseProtocolWhereNeeded(SiteSettings& settings) {
  if (settings.protocol_named || settings.protocol == Protocol::k09) return {};
  const std::string needs = NeedsProtocol09(settings);
  if (needs.empty()) return {};
  settings.protocol = Protocol::k09;
  return "the sitemap uses protocol 0.9, which " + needs +
         " needs; name it (protocol = \"0.9\", or --protocol 0.9) to say so";
}

void CheckSettingsFitTheProtocol(const SiteSettings& settings) {
  if (settings.protocol == Protocol::k09) return;
  const std::string needs = NeedsProtocol09(settings);
  if (needs.empty()) return;
  // NeedsProtocol09 names the extensions before the rules' change frequencies.
  const char* why = settings.CarriesLinks() || settings.news ? "a 0.84 sitemap cannot carry them"
                                                             : "0.84 has no change frequency";
  throw Failure(EINVAL, kSource, needs + ": needs protocol \"0.9\"; " + why);
}

bool IsIndexNowKey(std::string_view key) {
  return key.size() >= 8 && key.size() <= 128 && std::all_of(key.begin(), key.end(), [](char c) {
           return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-';
         });
}

void CheckSettingsNeeds(const SiteSettings& settings) {
  if (settings.news && !settings.news_publication) {
    throw Failure(EINVAL, kSource,
                  "news: needs news_publication, the publication's name as news search knows it");
  }
}

std::string_view NamespaceOf(Protocol protocol) {
  return protocol == Protocol::k09 ? kNamespace09 : kNamespace084;
}

// Numbers the protocol and the settings hold are written and read without the locale (a
// Catalan desktop would write "0,5"): std::to_chars and std::from_chars never look at it.
std::optional<std::string> PriorityText(double value) {
  if (!(value >= 0.0 && value <= 1.0)) return std::nullopt;
  char text[16];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
  if (error != std::errc()) return std::nullopt;
  std::string written(text, end);
  while (written.back() == '0' && written[written.size() - 2] != '.') written.pop_back();
  return written;
}

std::optional<std::optional<std::string>> ParsePriority(std::string_view text) {
  if (text == "none") return std::optional<std::string>();
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || end != text.data() + text.size() || error != std::errc()) {
    return std::nullopt;
  }
  const std::optional<std::string> written = PriorityText(value);
  if (!written) return std::nullopt;
  return written;
}

}  // namespace crear
