/*
 * Holds the table that ties each setting's key to its type, its words, its help text and two
 * functions, one that puts a value into SiteSettings and one that reads it back. Field makes both
 * functions from member pointers, and rows whose value is stored in another form bring their own.
 * ChangeSetting turns a key and a text into a row and a value without touching any settings; the
 * row's put function stores the value later and answers with an empty string or with what is
 * wrong.
 */
#include "engine/setting_rows.h"

#include <stdexcept>
#include <type_traits>
#include <utility>

namespace crear {
namespace {

// The words of each kind of key, in the order of the values they stand for.
constexpr std::string_view kProtocolWords[] = {"0.84", "0.9"};
constexpr std::string_view kLastmodWords[] = {"mtime", "git", "none"};
constexpr std::string_view kRedirectWords[] = {"built-in", "any"};
constexpr std::string_view kUrlWords[] = {"files", "folders", "clean"};
// No enum stands behind these two: the "format" row compares the index with 1 itself, so "text"
// must stay second.
constexpr std::string_view kFormatWords[] = {"xml", "text"};

// A row whose value lies in the field at `kPath` (a member, or a member's member), an enum
// field holding the index of its word; `kCheck` (null: none) then says what is wrong with
// the field, or mends it.
template <SettingType kType, auto kCheck, auto... kPath>
constexpr SettingRow Field(std::string_view key, std::span<const std::string_view> words,
                           bool option, std::string_view comment) {
  return {key,
          kType,
          words,
          option,
          comment,
          {},
          [](SiteSettings& s, SettingValue v, const std::string&) {
            // The fold applies the member pointers from left to right: with &SiteSettings::lists
            // and &FilterLists::extensions it reaches s.lists.extensions. The reference matters,
            // since both the assignment and the check work on the field in place.
            auto& field = (s.*....*kPath);
            using Type = std::remove_cvref_t<decltype(field)>;
            if constexpr (std::is_enum_v<Type>) {
              // The index is cast without a range check, so it must come from the row's own words,
              // as ParseSettingText's does. Reordering an enum without its words would silently
              // change what a word means.
              field = static_cast<Type>(std::get<std::size_t>(v));
            } else {
              // std::get throws when the value holds another type than the field, so whoever makes
              // the value must follow the row's type.
              field = std::get<Type>(std::move(v));
            }
            // The check runs after the value is stored, which lets it mend the field. It also
            // means that a refused value is already in the settings: they are fit for use only if
            // the answer is empty. PlanWith throws on any other answer.
            if constexpr (std::is_null_pointer_v<decltype(kCheck)>) {
              return std::string();
            } else {
              return kCheck(field);
            }
          },
          [](const SiteSettings& s) -> std::optional<SettingValue> {
            const auto& field = (s.*....*kPath);
            if constexpr (std::is_enum_v<std::remove_cvref_t<decltype(field)>>) {
              // An enum goes back as the index of its word, the same form that the put function
              // takes.
              return static_cast<std::size_t>(field);
            } else {
              return field;
            }
          }};
}

// A true-or-false row: no words and no check, as the type of the value already says all.
template <auto... kPath>
constexpr SettingRow Flag(std::string_view key, bool option, std::string_view comment) {
  return Field<SettingType::kFlag, nullptr, kPath...>(key, {}, option, comment);
}

template <auto... kPath>
constexpr SettingRow Word(std::string_view key, std::span<const std::string_view> words,
                          bool option, std::string_view comment) {
  return Field<SettingType::kWord, nullptr, kPath...>(key, words, option, comment);
}

// A list row. It passes false for `option`, in step with ParseSettingText, which reads no list
// from a text.
template <auto kCheck, auto... kPath>
constexpr SettingRow Texts(std::string_view key, std::string_view comment) {
  return Field<SettingType::kTexts, kCheck, kPath...>(key, {}, false, comment);
}

// The first of `texts` that `bad` refuses, quoted, followed by `why`; or empty.
template <typename Bad>
std::string FirstRefused(const std::vector<std::string>& texts, Bad bad, const char* why) {
  // Stops at the first bad text, so one message names one mistake; an empty list is accepted.
  for (const std::string& text : texts) {
    if (bad(text)) return "'" + text + "' " + why;
  }
  return {};
}

// ".html" as people write it: the dot is not part of the extension.
std::string WithoutDots(std::vector<std::string>& extensions) {
  // Changes the list in place: ".html" becomes "html", and "html" stays. Only one leading dot
  // goes, so "..html" becomes ".html". An extension with nothing left is refused.
  for (std::string& extension : extensions) {
    if (extension.starts_with('.')) extension.erase(0, 1);
    if (extension.empty()) return "holds a bare \".\"";
  }
  return {};
}

std::string FileNames(std::vector<std::string>& names) {
  return FirstRefused(
      names, [](const std::string& name) { return name.find('/') != name.npos; },
      "is not a file name");
}

std::string HostNames(std::vector<std::string>& hosts) {
  return FirstRefused(
      hosts, [](const std::string& host) { return host.find_first_of("/:@?# ") != host.npos; },
      "is not a host name (write it as cdn.example.com)");
}

// A key exists by having a row here: FindSetting and SettingRows both read this table. The array
// lives as long as the program, so pointers to its rows may be kept, as a SettingChange does.
const SettingRow kRows[] = {
    Word<&SiteSettings::protocol>("protocol", kProtocolWords, true,
                                  "The protocol: \"0.84\" or \"0.9\" (the current one)."),
    Field<SettingType::kPriority, nullptr, &SiteSettings::priority>(
        "priority", {}, true,
        "Every entry's priority, 0.0 to 1.0, or \"none\" (search engines ignore it)."),
    Word<&SiteSettings::lastmod>(
        "lastmod", kLastmodWords, true,
        "Each entry's date: \"mtime\" (the file's), \"git\" (its last commit) or \"none\"."),
    Texts<WithoutDots, &SiteSettings::lists, &FilterLists::extensions>(
        "extensions", "The extensions of the files listed."),
    Texts<nullptr, &SiteSettings::lists, &FilterLists::folder_words>(
        "folder_words", "Words that keep a folder out, wherever they stand in its path."),
    Texts<nullptr, &SiteSettings::lists, &FilterLists::excluded_names>(
        "excluded_names", "Items left out by their whole path below the site folder."),
    {"exclude",
     SettingType::kTexts,
     {},
     false,
     "Gitignore-style patterns of what to leave out (\"drafts/**\", \"*.bak.html\").",
     {},
     [](SiteSettings& s, SettingValue v, const std::string&) {
       // The globs are gathered aside, so a bad pattern leaves s.exclude as it was. Success
       // replaces the earlier patterns and does not add to them.
       std::vector<Glob> globs;
       for (const std::string& pattern : std::get<std::vector<std::string>>(v)) {
         std::string problem;
         std::optional<Glob> glob = Glob::Parse(pattern, &problem);
         if (!glob) return "'" + pattern + "' is " + problem;
         globs.push_back(std::move(*glob));
       }
       s.exclude = std::move(globs);
       return std::string();
     },
     [](const SiteSettings& s) -> std::optional<SettingValue> {
       // The settings hold parsed globs, so the list of texts is rebuilt from what each glob keeps
       // of its pattern.
       std::vector<std::string> patterns;
       for (const Glob& glob : s.exclude) patterns.push_back(glob.text());
       return patterns;
     }},
    Flag<&SiteSettings::follow_links>("follow_links", true,
                                      "Walk links to folders inside the site."),
    Flag<&SiteSettings::robots>(
        "robots", true, "Leave out what robots.txt and robots meta tags keep from crawlers."),
    Flag<&SiteSettings::canonical>("canonical", true,
                                   "Leave out pages whose canonical link names another URL."),
    Word<&SiteSettings::redirects>(
        "redirects", kRedirectWords, true,
        "Which pages are redirections: \"built-in\" (small stubs) or \"any\" (refresh tags)."),
    Flag<&SiteSettings::index_urls>(
        "index_urls", true,
        "Give a folder's index page its folder's URL (the short form of urls = \"folders\")."),
    Word<&SiteSettings::urls>("urls", kUrlWords, true,
                              "The URLs' shape: \"files\", \"folders\" (an index page as its "
                              "folder), \"clean\" (and /about for about.html)."),
    Flag<&SiteSettings::trailing_slash>(
        "trailing_slash", false, "A folder's URL ends in \"/\" (with \"folders\" and \"clean\")."),
    {"format",
     SettingType::kWord,
     kFormatWords,
     false,
     "What -o writes: \"xml\", or \"text\", one URL a line (as a FILE ending in .txt).",
     {},
     [](SiteSettings& s, SettingValue v, const std::string&) {
       // Index 1 is "text" in kFormatWords, and 0 is "xml".
       s.text_format = std::get<std::size_t>(v) == 1;
       return std::string();
     },
     [](const SiteSettings& s) -> std::optional<SettingValue> {
       // Made a std::size_t so that the value holds a word's index, as for the enum rows, and not
       // a flag.
       return std::size_t{s.text_format ? 1u : 0u};
     }},
    Texts<FileNames, &SiteSettings::index_names>(
        "index_names", "The index pages a server answers a folder with, the one it prefers first."),
    Flag<&SiteSettings::alternates>(
        "alternates", true,
        "Tie each page to its language versions (hreflang links), as xhtml:link (needs "
        "\"0.9\")."),
    Flag<&SiteSettings::images>("images", true,
                                "List the images each page shows, as image:image (needs \"0.9\")."),
    Texts<HostNames, &SiteSettings::image_hosts>(
        "image_hosts", "Hosts besides the site's whose images are listed (\"cdn.example.com\")."),
    Flag<&SiteSettings::image_entries>("image_entries", false,
                                       "Give image files entries of their own, as other files."),
    {"html",
     SettingType::kFile,
     {},
     false,
     "A sitemap page for people, written there (a relative path is from the site's folder).",
     "\"sitemap.html\"",
     [](SiteSettings& s, SettingValue v, const std::string& where) {
       s.html_page = std::get<std::string>(v);
       // Keeps who set the page beside its path; for an override PlanWith passes "the command
       // line".
       s.html_page_where = where;
       return std::string();
     },
     [](const SiteSettings& s) -> std::optional<SettingValue> {
       // With no page set there is no value to show, and the optional must not be read.
       if (!s.html_page) return std::nullopt;
       return *s.html_page;
     }},
    {"rules",
     SettingType::kTables,
     {},
     false,
     "Priority and change frequency by part of the site (changefreq needs \"0.9\"); for\n"
     "each key the last matching rule decides. None by default, for instance:",
     "match = \"blog/**\"\npriority = 0.8\nchangefreq = \"weekly\"",
     [](SiteSettings& s, SettingValue v, const std::string&) {
       s.rules = std::get<std::vector<EntryRule>>(v);
       return std::string();
     },
     [](const SiteSettings& s) -> std::optional<SettingValue> {
       // An empty list counts as no value, unlike the rows made by Texts, which give back their
       // list even when it is empty.
       if (s.rules.empty()) return std::nullopt;
       return s.rules;
     }},
};

}  // namespace

std::span<const SettingRow> SettingRows() { return kRows; }

// Compares the key exactly, case included. Null means that there is no such key, and the caller
// must test for it.
const SettingRow* FindSetting(std::string_view key) {
  for (const SettingRow& row : kRows) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// The text completes a message such as ChangeSetting's "urls takes files, folders or clean". With
// `quoted` the words stand in quotes, as a settings file writes them.
std::string SettingValues(const SettingRow& row, bool quoted) {
  switch (row.type) {
    case SettingType::kFlag:
      return "true or false";
    case SettingType::kPriority:
      return quoted ? "a number from 0.0 to 1.0, or \"none\"" : "a number from 0.0 to 1.0 or none";
    case SettingType::kWord:
      break;
    default:
      return "a file name";
  }
  std::string out;
  for (std::size_t i = 0; i < row.words.size(); ++i) {
    // " or " goes before the last word and ", " before the others: with three words, i = 1 adds ",
    // " and i = 2 adds " or ". Two words get " or " alone.
    if (i > 0) out += i + 1 == row.words.size() ? " or " : ", ";
    const std::string word(row.words[i]);
    out += quoted ? "\"" + word + "\"" : word;
  }
  return out;
}

// An empty result means that the text does not fit the row's type. The row's own check is not run
// here but when the value is put.
std::optional<SettingValue> ParseSettingText(const SettingRow& row, std::string_view text) {
  switch (row.type) {
    case SettingType::kFlag:
      // Only these two spellings count; "TRUE" or "1" gives no value.
      if (text == "true" || text == "false") return text == "true";
      return std::nullopt;
    case SettingType::kWord:
      for (std::size_t i = 0; i < row.words.size(); ++i) {
        // The position is the value: "clean" in kUrlWords gives 2, which Field casts to the enum.
        if (row.words[i] == text) return i;
      }
      return std::nullopt;
    case SettingType::kPriority:
      if (const auto priority = ParsePriority(text)) return *priority;
      return std::nullopt;
    case SettingType::kFile:
      // An empty name is refused here, before the put function could store it as a page to write.
      if (text.empty()) return std::nullopt;
      return std::string(text);
    case SettingType::kTexts:
    case SettingType::kTables:
      break;  // the file's alone
  }
  // Lists and tables end here, so ChangeSetting refuses them whatever the text.
  return std::nullopt;
}

// Throws std::invalid_argument for an unknown key and for a text the row cannot take, with a
// message for each. For "urls" and "clean" it returns that row with the value 2.
SettingChange ChangeSetting(std::string_view key, std::string_view text) {
  const SettingRow* row = FindSetting(key);
  if (row == nullptr) throw std::invalid_argument(std::string(key) + " is not a setting");
  std::optional<SettingValue> value = ParseSettingText(*row, text);
  if (!value)
    throw std::invalid_argument(std::string(key) + " takes " + SettingValues(*row, false));
  // The change points at the row in kRows, so PlanWith can call its put function without looking
  // the key up again.
  return {row, std::move(*value)};
}

}  // namespace crear
