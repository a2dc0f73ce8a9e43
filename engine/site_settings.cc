/*
 * Turns the TOML text of a site's settings into a SiteSettings, writes the commented template of
 * built-in values, and answers what the settings mean for one item or for the protocol. Loading
 * goes from LoadSiteSettings to ReadSiteSettings, which finds each key's row, has ReadValue check
 * the value's type and hands the result to the row's `put`. The template walks the same rows the
 * other way, through `get` and TomlValue. Problems in the text end in a Failure that names path
 * and line. Reading does not compare the settings with the protocol: CheckSettingsFitTheProtocol
 * is a separate call, for when the settings are whole.
 */
#include "engine/site_settings.h"

#include <toml++/toml.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <utility>

#include "engine/protocol.h"
#include "engine/setting_rows.h"
#include "platform/failure.h"

namespace crear {
namespace {

constexpr char kSource[] = "SiteSettings";

// Being [[noreturn]], it lets callers use a pointer or an optional right after the check that
// refuses its absence. A message reads like "crear-sitemap.toml:12: priority: must be from 0.0 to
// 1.0".
[[noreturn]] void Refuse(const std::string& path, const toml::source_region& where,
                         std::string_view key, const std::string& problem) {
  throw Failure(
      EINVAL, kSource,
      path + ":" + std::to_string(where.begin.line) + ": " + std::string(key) + ": " + problem);
}

// A list of texts, none empty.
std::vector<std::string> ReadList(const std::string& path, std::string_view key,
                                  const toml::node& node) {
  const toml::array* array = node.as_array();
  if (array == nullptr) Refuse(path, node.source(), key, "must be a list of texts");
  std::vector<std::string> texts;
  for (const toml::node& element : *array) {
    const std::optional<std::string> text = element.value<std::string>();
    if (!element.is_string() || !text)
      Refuse(path, element.source(), key, "must be a list of texts");
    // Refused at the element's own place, so in a list written over several lines the message
    // points at the bad text. An empty list passes and gives no texts.
    if (text->empty()) Refuse(path, element.source(), key, "holds an empty text");
    texts.push_back(*text);
  }
  return texts;
}

// One [[rules]] table: match, and any of priority and changefreq.
EntryRule ReadRule(const std::string& path, const toml::table& table) {
  EntryRule rule;
  // Kept because the TOML nodes are gone by the time CheckSettingsFitTheProtocol may have to name
  // this rule.
  rule.where = path + ":" + std::to_string(table.source().begin.line);
  bool matched = false;
  for (const auto& [key_node, node] : table) {
    const std::string_view key = key_node.str();
    const std::string name = "rules." + std::string(key);
    if (key == "match") {
      const std::optional<std::string> pattern = node.value<std::string>();
      if (!node.is_string() || !pattern) Refuse(path, node.source(), name, "must be a pattern");
      std::string problem;
      std::optional<Glob> glob = Glob::Parse(*pattern, &problem);
      if (!glob) Refuse(path, node.source(), name, "'" + *pattern + "' is " + problem);
      rule.match = std::move(*glob);
      matched = true;
    } else if (key == "priority") {
      if (node.is_string() && node.value<std::string>() == "none") {
        // Sets the outer optional and leaves the inner one empty: the rule says "no element",
        // which differs from a rule without the key, whose outer optional stays unset.
        rule.priority = std::optional<std::string>();
      } else if (node.is_number()) {
        // Whole numbers come this way too: 1 becomes the text "1.0".
        std::optional<std::string> text = PriorityText(*node.value<double>());
        if (!text) Refuse(path, node.source(), name, "must be from 0.0 to 1.0");
        rule.priority = std::move(text);
      } else {
        Refuse(path, node.source(), name, "must be a number from 0.0 to 1.0, or \"none\"");
      }
    } else if (key == "changefreq") {
      const std::optional<std::string> word = node.value<std::string>();
      if (!node.is_string() || !word || (*word != "none" && !IsChangeFrequency(*word))) {
        Refuse(path, node.source(), name,
               "must be always, hourly, daily, weekly, monthly, yearly, never or \"none\"");
      }
      // As with priority, "none" is a value of its own: it takes back a frequency that an earlier
      // rule gave.
      rule.changefreq = *word == "none" ? std::optional<std::string>() : word;
    } else {
      Refuse(path, key_node.source(), name, "is not a setting of a rule");
    }
  }
  // Known only after the loop, since the table's keys may be written in any order.
  if (!matched) Refuse(path, table.source(), "rules", "a rule needs its match pattern");
  return rule;
}

// The value of `node` for `row`; refuses a value of another type or a word not its own.
SettingValue ReadValue(const std::string& path, const SettingRow& row, const toml::node& node) {
  const std::string_view key = row.key;
  switch (row.type) {
    case SettingType::kFlag:
      if (!node.is_boolean()) Refuse(path, node.source(), key, "must be true or false");
      return *node.value<bool>();
    case SettingType::kWord: {
      const std::optional<std::string> word =
          node.is_string() ? node.value<std::string>() : std::nullopt;
      // The file's word goes through the parser that also takes texts for a row, and comes back as
      // its index in the row's words. A value that is no string ends in the same refusal as an
      // unknown word.
      const std::optional<SettingValue> value = word ? ParseSettingText(row, *word) : std::nullopt;
      if (!value) Refuse(path, node.source(), key, "must be " + SettingValues(row, true));
      return *value;
    }
    case SettingType::kPriority:
      if (node.is_string() && node.value<std::string>() == "none") {
        // One level of optional is enough here, unlike in a rule: a key that is missing from the
        // file never reaches this function.
        return std::optional<std::string>();
      } else if (node.is_number()) {
        std::optional<std::string> priority = PriorityText(*node.value<double>());
        if (!priority) Refuse(path, node.source(), key, "must be from 0.0 to 1.0");
        return priority;
      }
      // Refuse does not return, so control cannot fall into the next case.
      Refuse(path, node.source(), key, "must be a number from 0.0 to 1.0, or \"none\"");
    case SettingType::kTexts:
      return ReadList(path, key, node);
    case SettingType::kFile: {
      const std::optional<std::string> file =
          node.is_string() ? node.value<std::string>() : std::nullopt;
      if (!file || file->empty()) Refuse(path, node.source(), key, "must be a file name");
      return *file;
    }
    case SettingType::kTables: {
      const toml::array* tables = node.as_array();
      if (tables == nullptr) Refuse(path, node.source(), key, "must be [[rules]] tables");
      std::vector<EntryRule> rules;
      for (const toml::node& element : *tables) {
        const toml::table* table = element.as_table();
        if (table == nullptr) Refuse(path, element.source(), key, "must be [[rules]] tables");
        // The tables keep their order in the file, on which ValuesFor relies to let later rules
        // win.
        rules.push_back(ReadRule(path, *table));
      }
      return rules;
    }
  }
  // The cases above all return or throw, so only a type without a case gets here. A new type needs
  // one here and in TomlValue.
  Refuse(path, node.source(), key, "has a type no setting has");
}

// `text` as a TOML basic string.
std::string TomlText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Unescaped, a quote would end the TOML text early and a backslash would start an escape: a\b
    // is written "a\\b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// `value` of `row` as TOML.
std::string TomlValue(const SettingRow& row, const SettingValue& value) {
  // The value must hold the alternative that belongs to the row's type; std::get throws
  // std::bad_variant_access otherwise.
  switch (row.type) {
    case SettingType::kFlag:
      return std::get<bool>(value) ? "true" : "false";
    case SettingType::kWord:
      return TomlText(row.words[std::get<std::size_t>(value)]);
    case SettingType::kPriority: {
      const auto& priority = std::get<std::optional<std::string>>(value);
      // A priority's text is already a valid TOML number and goes out bare; "none" needs its
      // quotes to be TOML at all.
      return priority ? *priority : "\"none\"";
    }
    case SettingType::kTexts: {
      std::string out = "[";
      for (const std::string& text : std::get<std::vector<std::string>>(value)) {
        if (out.size() > 1) out += ", ";
        out += TomlText(text);
      }
      return out + "]";
    }
    case SettingType::kFile:
      return TomlText(std::get<std::string>(value));
    case SettingType::kTables:
      break;  // never written: the template shows an example
  }
  return {};
}

// `lines` with "# " before each.
std::string Commented(std::string_view lines) {
  std::string out;
  while (!lines.empty()) {
    // On a last line without a newline, find gives npos and the minimum turns it into the rest of
    // the text. So "a\nb" becomes "# a\n# b\n", and a final newline adds no empty comment line.
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    out.append("# ").append(lines.substr(0, end)).append("\n");
    lines.remove_prefix(std::min(end + 1, lines.size()));
  }
  return out;
}

}  // namespace

SiteSettings ReadSiteSettings(const std::string& path, std::string_view text) {
  toml::table table;
  try {
    table = toml::parse(text, path);
  } catch (const toml::parse_error& error) {
    // Rethrown as a Failure in the same "path:line: " form as Refuse, so callers handle a syntax
    // error and a bad value alike.
    throw Failure(EINVAL, kSource,
                  path + ":" + std::to_string(error.source().begin.line) + ": " +
                      std::string(error.description()));
  }
  // Starts from the built-in values, which hold for each key the file does not name. As it is a
  // local object, a refusal halfway leaves the caller with nothing half read.
  SiteSettings settings;
  for (const auto& [key_node, node] : table) {
    const SettingRow* row = FindSetting(key_node.str());
    if (row == nullptr) Refuse(path, key_node.source(), key_node.str(), "is not a setting");
    const std::string where = path + ":" + std::to_string(node.source().begin.line);
    // The second check: ReadValue has settled the type, and `put` may still object to the value
    // itself. It returns its objection as text, and the line and key are added here.
    const std::string problem = row->put(settings, ReadValue(path, *row, node), where);
    if (!problem.empty()) Refuse(path, node.source(), row->key, problem);
  }
  return settings;
}

std::string DefaultSettingsText() {
  const SiteSettings defaults;
  std::string text =
      "# crear-sitemap.toml: the settings of this site's sitemap. Every key is here with its\n"
      "# built-in value; change what you need and delete the rest.\n\n";
  for (const SettingRow& row : SettingRows()) {
    text += Commented(row.comment);
    // A key with a built-in value is written live. One without is written as a commented example,
    // so that reading the template back leaves it unset.
    if (const std::optional<SettingValue> value = row.get(defaults)) {
      text.append(row.key).append(" = ").append(TomlValue(row, *value)).append("\n\n");
    } else if (row.type == SettingType::kTables) {
      // None by default, so the example stays a comment.
      text += Commented("[[" + std::string(row.key) + "]]\n" + std::string(row.example));
    } else {
      text += Commented(std::string(row.key) + " = " + std::string(row.example)) + "\n";
    }
  }
  return text;
}

bool SiteSettings::Excluded(std::string_view web_path, bool is_folder) const {
  // As in gitignore, the last pattern that matches decides. Nothing below a folder left out
  // is looked at, so a "!" cannot take back a file whose folder was left out.
  for (auto glob = exclude.rbegin(); glob != exclude.rend(); ++glob) {
    // The walk runs from the last pattern to the first, so the first match found decides. If
    // "*.pdf" and then "!guide.pdf" both match an item, the negated one is met first and the item
    // stays.
    if (glob->Matches(web_path, is_folder)) return !glob->negated();
  }
  return false;
}

EntryValues SiteSettings::ValuesFor(std::string_view web_path, bool is_folder) const {
  // Begins with the site's own priority and no change frequency, then lets the rules overwrite
  // each key separately. If one matching rule gives 0.8 and weekly and a later one only priority
  // "none", the entry has no priority element and stays weekly.
  EntryValues values{priority, std::nullopt};
  for (const EntryRule& rule : rules) {
    if (!rule.match.Matches(web_path, is_folder)) continue;
    if (rule.priority) values.priority = *rule.priority;
    if (rule.changefreq) values.changefreq = *rule.changefreq;
  }
  return values;
}

bool IsChangeFrequency(std::string_view text) {
  // The comparison is exact, so "Daily" is refused. "none" is not among the words; ReadRule
  // accepts it before asking here.
  for (const char* word : {"always", "hourly", "daily", "weekly", "monthly", "yearly", "never"}) {
    if (text == word) return true;
  }
  return false;
}

void CheckSettingsFitTheProtocol(const SiteSettings& settings) {
  if (settings.protocol == Protocol::k09) return;
  for (const auto& [wanted, what] : {std::pair{settings.alternates, "alternates (xhtml:link)"},
                                     std::pair{settings.images, "images (image:image)"}}) {
    if (wanted) {
      throw Failure(
          EINVAL, kSource,
          std::string(what) + ": needs protocol \"0.9\"; a 0.84 sitemap cannot carry them");
    }
  }
  for (const EntryRule& rule : settings.rules) {
    // Both levels must be set: a rule with changefreq "none" writes no element and so fits 0.84. A
    // rule with a real frequency is refused whether or not it matches any entry.
    if (rule.changefreq && *rule.changefreq) {
      throw Failure(EINVAL, kSource,
                    rule.where +
                        ": changefreq: needs protocol \"0.9\"; 0.84 has no change "
                        "frequency");
    }
  }
}

std::string_view NamespaceOf(Protocol protocol) {
  return protocol == Protocol::k09 ? kNamespace09 : kNamespace084;
}

// Numbers the protocol and the settings hold are written and read without the locale (a
// Catalan desktop would write "0,5"): std::to_chars and std::from_chars never look at it.
std::optional<std::string> PriorityText(double value) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(value >= 0.0 && value <= 1.0)) return std::nullopt;
  char text[16];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
  if (error != std::errc()) return std::nullopt;
  // Four decimals are always written, then trailing zeros go, except one right after the point:
  // 0.5 goes from "0.5000" to "0.5", 1 from "1.0000" to "1.0", and 0.123456 is rounded to
  // "0.1235".
  std::string written(text, end);
  while (written.back() == '0' && written[written.size() - 2] != '.') written.pop_back();
  return written;
}

std::optional<std::optional<std::string>> ParsePriority(std::string_view text) {
  // An accepted "none" is a set outer optional around an empty one; an unset outer optional means
  // the text was refused.
  if (text == "none") return std::optional<std::string>();
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must take up the whole text: "0.5x" stops early and is refused.
  if (text.empty() || end != text.data() + text.size() || error != std::errc()) {
    return std::nullopt;
  }
  const std::optional<std::string> written = PriorityText(value);
  // Without this test, returning the empty `written` would wrap it in a set outer optional, and
  // 1.5 would pass for "none".
  if (!written) return std::nullopt;
  return written;
}

std::string SettingsFileIn(const std::string& directory) {
  return JoinPath(WithoutTrailingSlashes(directory), kSettingsFileName);
}

SiteSettings LoadSiteSettings(FileSystem& fs, const std::string& path, bool required) {
  // With `required`, a file that cannot be opened is the caller's Failure. Otherwise a null file
  // stands for a missing one and gives the built-in settings.
  const std::unique_ptr<ReadableFile> file =
      required ? fs.OpenForReading(path) : OpenIfPresent(fs, path);
  if (!file) return SiteSettings{};
  return ReadSiteSettings(path, file->ReadAll());
}

}  // namespace crear
