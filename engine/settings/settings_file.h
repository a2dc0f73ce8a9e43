// A site's settings file (crear-sitemap.toml): its keys as one table, each key's name,
// type, words, default, comment and whether it is an option too; reading the file, and
// writing its template. Reading, the --init template, the command line's options over the
// file and the checks of the documents that list the keys all walk these rows, so a key is
// added as one row (and its use).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/settings/site_settings.h"
#include "platform/file_system.h"

namespace crear {

// What a settings key holds, which says how its value is read, checked and written.
enum class SettingType {
  kFlag,      // true or false; on the command line --key, and --no-key for false
  kWord,      // one of the row's words
  kPriority,  // a number from 0.0 to 1.0 (written with at most four decimals), or "none"
  kTexts,     // a list of texts, none empty
  kFile,      // a file name, not empty
  kText,      // a text, not empty
  kTables,    // [[key]] tables (the rules)
};

// A key's value once read: a flag; the index of one of the row's words; a priority's text,
// or none; texts; a text; rules.
using SettingValue = std::variant<bool, std::size_t, std::optional<std::string>,
                                  std::vector<std::string>, std::string, std::vector<EntryRule>>;

// One key of the settings file. Reading the file, the --init template, the command line's
// options over the file, and the documentation's checks all walk the same rows, so a key is
// added as one row (and its use).
struct SettingRow {
  std::string_view key;  // its TOML name
  SettingType type;
  // kWord: the words it takes, in the order of the values they stand for.
  std::span<const std::string_view> words;
  bool option;               // also an option, --key with "-" for "_" (and --no-key)
  std::string_view comment;  // the template's line about it
  // For a key that has no value until it is given: the template's example value.
  std::string_view example;
  // Puts a value of the row's type into `settings`; what is wrong with it, or empty.
  // `where` is the "path:line" the value came from.
  std::string (*put)(SiteSettings& settings, SettingValue value, const std::string& where);
  // The value in `settings`; none while it is unset.
  std::optional<SettingValue> (*get)(const SiteSettings& settings);
};

// Every key, in the template's order (the tables last, as TOML wants them).
std::span<const SettingRow> SettingRows();

// The row of `key`, or null.
const SettingRow* FindSetting(std::string_view key);

// What the row's values are, for messages: "\"0.84\" or \"0.9\"" (`quoted`) or "0.84 or 0.9".
std::string SettingValues(const SettingRow& row, bool quoted);

// A value for the row from the command line's text ("0.9", "none", "true"), checked as the
// file's would be; none for a text the row refuses.
std::optional<SettingValue> ParseSettingText(const SettingRow& row, std::string_view text);

// A key given a value over the settings file, as the command line's options give them.
struct SettingChange {
  const SettingRow* row = nullptr;
  SettingValue value;
};

// The change that `text` makes to `key`, for callers that name keys in code (tests). Throws
// std::invalid_argument for an unknown key or a bad text.
SettingChange ChangeSetting(std::string_view key, std::string_view text);

// Reads the settings in `text`, the content of the file at `path`, over the built-in
// values. Throws Failure (EINVAL) naming the path, the line and the key of the first
// problem: a TOML error, an unknown key, a wrong type or a bad value. Nothing is taken from
// a file with a problem.
SiteSettings ReadSiteSettings(const std::string& path, std::string_view text);

// A crear-sitemap.toml that names every key with its built-in value and one comment line
// each, for a user to edit: read back, it gives the settings of no file at all.
std::string DefaultSettingsText();

// DefaultSettingsText for the site at `directory`: where RecognisedGenerator knows it, its
// by-products in `exclude`, and a comment that names the generator; and `indexnow_key`,
// where given, as the IndexNow key (inert until indexnow names an endpoint).
std::string SettingsTemplateFor(FileSystem& fs, const std::string& directory,
                                std::optional<std::string> indexnow_key = std::nullopt);

// Where the settings of the site in `directory` lie: its crear-sitemap.toml.
std::string SettingsFileIn(const std::string& directory);

// The most a settings file may hold: far more than every key written out.
inline constexpr std::size_t kMaxSettingsFile = std::size_t{1} << 20;

// Reads the settings file at `path` through `fs`. A missing file gives the built-in
// settings, unless it is `required`. Throws the service's Failure, or ReadSiteSettings',
// or one of its own for a file over kMaxSettingsFile bytes.
SiteSettings LoadSiteSettings(FileSystem& fs, const std::string& path, bool required);

// The settings of the site in `directory`, from its own settings file: as LoadSiteSettings,
// but one that is a link leading outside the folder is refused (Failure, EPERM), unread:
// whoever can write to the site must not have a file of the user's read as its settings
// (and its lines shown in a refusal). A file named on purpose (--config) may lie anywhere.
// Where the site's folder holds no settings file and is a recognised generator's output
// (ProjectSettingsOf), the project folder's is read instead, its path put in
// `project_file`; one that is a link leading out of the project folder is refused the same
// way.
SiteSettings LoadSettingsOfSite(FileSystem& fs, const std::string& directory,
                                std::string* project_file = nullptr);

}  // namespace crear
