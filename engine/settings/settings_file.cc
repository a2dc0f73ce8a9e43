/*
 * Turns a site's TOML settings file into SiteSettings, and SiteSettings back into a commented
 * template. Both ways run over one table, kRows, whose rows pair a key with a `put` that stores a
 * value and a `get` that returns it. Loading finds the file, parses it, looks up the row of a key,
 * converts the node to the row's type and hands it to `put`, which may mend or refuse it.
 * Command-line texts meet the same rows through ChangeSetting, and PlanWith later calls `put` on
 * the loaded settings. A refusal ends in an exception, so half-filled settings don't reach a
 * caller.
 */
#include "engine/settings/settings_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "engine/settings/generators.h"
#include "engine/urls/language_tag.h"
#include "engine/urls/site_url.h"
#include "engine/urls/url_reference.h"
#include "platform/failure.h"
#include "platform/text.h"

namespace crear {
namespace {

// The words of each kind of key, in the order of the values they stand for.
constexpr std::string_view kProtocolWords[] = {"0.84", "0.9"};
// A word's index is cast straight to the enum value, so a word inserted in the middle shifts the
// meaning of those after it: "git" is 1 and "content" is 4.
constexpr std::string_view kLastmodWords[] = {"mtime", "git", "none", "page", "content"};
// These three hold the same indexes, 0 to 2, as they do in kLastmodWords.
constexpr std::string_view kFallbackWords[] = {"mtime", "git", "none"};
constexpr std::string_view kRedirectWords[] = {"built-in", "any"};
constexpr std::string_view kUrlWords[] = {"files", "folders", "clean"};
// The "format" row compares with index 1, so "text" has to stay second.
constexpr std::string_view kFormatWords[] = {"xml", "text"};

// A row whose value lies in the field at `kPath` (a member, or a member's member), an enum
// field holding the index of its word; `kCheck` (null: none) then says what is wrong with
// the field, or mends it.
template <SettingType kType, auto kCheck, auto... kPath>
constexpr SettingRow Field(std::string_view key, std::span<const std::string_view> words,
                           bool option, std::string_view comment) {
  // The two lambdas capture nothing: the path and the check reach them as template arguments, so
  // each instantiation has its own pair, bound at compile time to its field.
  return {key,
          kType,
          words,
          option,
          comment,
          {},
          [](SiteSettings& s, SettingValue v, const std::string&) {
            // The fold applies the member pointers from left to right: with &SiteSettings::lists
            // and &FilterLists::extensions it is s.lists.extensions, and with one pointer it is
            // just that member.
            auto& field = (s.*....*kPath);
            using Type = std::remove_cvref_t<decltype(field)>;
            if constexpr (std::is_enum_v<Type>) {
              // The cast checks no range. The index was found by searching this row's own words,
              // in ParseSettingText, so it lies within them: "none" for "lastmod" comes as 2 and
              // becomes the enum's value 2.
              field = static_cast<Type>(std::get<std::size_t>(v));
            } else {
              // std::get throws when the variant holds another type, so the field's type must be
              // exactly the alternative that ReadValue and ParseSettingText produce for `kType`:
              // bool for a flag, a vector of strings for texts, an optional string for a priority.
              field = std::get<Type>(std::move(v));
            }
            if constexpr (std::is_null_pointer_v<decltype(kCheck)>) {
              return std::string();
            } else {
              // The check runs on the stored field, not on the incoming value, which is how it can
              // mend it in place. A refused value therefore already sits in the settings; callers
              // throw on a non-empty answer and drop them.
              return kCheck(field);
            }
          },
          [](const SiteSettings& s) -> std::optional<SettingValue> {
            const auto& field = (s.*....*kPath);
            if constexpr (std::is_enum_v<std::remove_cvref_t<decltype(field)>>) {
              // Back to the index of the word, which TomlValue uses to look up row.words.
              return static_cast<std::size_t>(field);
            } else {
              // A value comes back even when the field is itself an empty optional: an unset
              // priority is returned as a value holding nothing, which TomlValue writes as "none",
              // and not as a missing value, which would turn the key into a commented example.
              return field;
            }
          }};
}

template <auto... kPath>
constexpr SettingRow Flag(std::string_view key, bool option, std::string_view comment) {
  // No check is needed: by the time `put` runs, the value is a bool, and either one is acceptable.
  return Field<SettingType::kFlag, nullptr, kPath...>(key, {}, option, comment);
}

template <auto... kPath>
constexpr SettingRow Word(std::string_view key, std::span<const std::string_view> words,
                          bool option, std::string_view comment) {
  // The words do the checking here: a text that isn't among them gets no index, so it is refused
  // before `put` is called.
  return Field<SettingType::kWord, nullptr, kPath...>(key, words, option, comment);
}

template <auto kCheck, auto... kPath>
constexpr SettingRow Texts(std::string_view key, std::string_view comment) {
  // The `false` for `option` goes with ParseSettingText, which gives no value for lists: they can
  // be set in the settings file alone.
  return Field<SettingType::kTexts, kCheck, kPath...>(key, {}, false, comment);
}

// A row of a text (or a file name: `kType`) that is unset until given, in the field
// `kMember`, and the "path:line" it came from in `kWhere` (null: not kept); `kCheck` (null:
// none) says what is wrong with it, or mends it.
template <auto kMember, auto kCheck, auto kWhere = nullptr, SettingType kType = SettingType::kText>
constexpr SettingRow TextRow(std::string_view key, bool option, std::string_view comment,
                             std::string_view example) {
  return {key,
          kType,
          {},
          option,
          comment,
          example,
          [](SiteSettings& s, SettingValue v, const std::string& where) {
            // emplace replaces an earlier value, so an override applied after the file wins. The
            // reference points into the settings, and the check below can rewrite the text through
            // it.
            std::string& text = (s.*kMember).emplace(std::get<std::string>(std::move(v)));
            // Kept for messages raised later, when the TOML node is gone. From the file it reads
            // like "path:12"; for an override PlanWith passes "the command line".
            if constexpr (!std::is_null_pointer_v<decltype(kWhere)>) s.*kWhere = where;
            if constexpr (std::is_null_pointer_v<decltype(kCheck)>) {
              return std::string();
            } else {
              return kCheck(text);
            }
          },
          [](const SiteSettings& s) -> std::optional<SettingValue> {
            // An unset text is reported as missing, unlike the fields of Field. SettingsText then
            // writes the row's example as a comment, so a TextRow needs an example that is valid
            // TOML, quotes included.
            if (!(s.*kMember)) return std::nullopt;
            return *(s.*kMember);
          }};
}

// The first of `texts` that `bad` refuses, quoted, followed by `why`; or empty.
template <typename Bad>
std::string FirstRefused(const std::vector<std::string>& texts, Bad bad, const char* why) {
  // The search stops at the first refusal, so one bad text is reported at a time. An empty list
  // passes.
  for (const std::string& text : texts) {
    if (bad(text)) return "'" + text + "' " + why;
  }
  return {};
}

// ".html" as people write it: the dot is not part of the extension.
std::string WithoutDots(std::vector<std::string>& extensions) {
  for (std::string& extension : extensions) {
    // One leading dot is taken off: ".html" becomes "html" and ".tar.gz" becomes "tar.gz". The
    // texts are edited in the settings themselves, so later code compares extensions without the
    // dot.
    if (extension.starts_with('.')) extension.erase(0, 1);
    // ReadList has already refused empty texts, so an empty one at this point was a lone dot.
    if (extension.empty()) return "holds a bare \".\"";
  }
  return {};
}

// The names are compared as single path components, so one holding a "/" is refused: "index.html"
// passes and "en/index.html" doesn't.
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

// An empty answer means accepted, as with the other checks, so a URL without a problem returns
// that empty string as it is. The endpoint isn't altered.
std::string IndexNowEndpoint(std::string& url) {
  const std::string problem = SiteUrlProblem(url);
  return problem.empty() ? problem : QuotedUnlessSecret(url, problem);
}

// Where a run with no earlier set beside -o finds one: "site", "none", or a sitemap's URL.
std::string EarlierSource(std::string& value) {
  // The two words have to be let through before the URL test, which would otherwise judge them as
  // URLs.
  if (value == "site" || value == "none") return {};
  const std::string problem = SiteUrlProblem(value);
  return problem.empty() ? problem
                         : QuotedUnlessSecret(value, problem) +
                               " (\"site\", \"none\" or the URL of a published sitemap)";
}

std::string IndexNowKey(std::string& key) {
  // A key is tested as written and not mended: a stray space gives a refusal, not a trimmed key.
  return IsIndexNowKey(key) ? std::string()
                            : "must be 8 to 128 characters of a-z, A-Z, 0-9 and \"-\"";
}

// A file's path on the site, from its root: "/" is put before one that lacks it.
std::string SitePath(std::string& path) {
  // The slash is added before the tests, so they see a path from the root: "keys/indexnow.txt" is
  // stored as "/keys/indexnow.txt". A message about a bad path quotes it with the slash added.
  if (!path.starts_with('/')) path.insert(0, 1, '/');
  // A path ending in "/" names a folder, "?" and "#" would start a query or a fragment, and dot
  // segments or "//" would give the same file a second spelling. A lone "/" is refused by the
  // first test.
  const bool bad = path.ends_with('/') || path.find_first_of("?#\\") != std::string::npos ||
                   std::any_of(path.begin(), path.end(), IsSpaceOrControl) || HasDotSegment(path) ||
                   path.find("//") != std::string::npos;
  return bad ? "'" + path + "' is not a file's path on the site (\"keys/indexnow.txt\")"
             : std::string();
}

std::string NewsLanguageCode(std::string& language) {
  const std::optional<std::string> code = NewsLanguage(language);
  if (!code) return "'" + language + "' is not a language code (\"ca\", \"en\", \"zh-tw\")";
  // The form NewsLanguage returns replaces the one typed, so later code meets the code in that
  // form alone.
  language = *code;
  return {};
}

// The protocol, which counts as named once given: unnamed, a run that needs 0.9 takes it.
constexpr SettingRow ProtocolRow() {
  // Written out by hand because giving the key sets two fields, which the Field and Word helpers
  // can't do.
  return {"protocol",
          SettingType::kWord,
          kProtocolWords,
          true,
          "The protocol: \"0.84\" or \"0.9\" (the current one). Unnamed, 0.84 unless the "
          "sitemap asks for what only 0.9 carries (alternates, images, videos, news, changefreq).",
          "\"0.84\"",
          [](SiteSettings& s, SettingValue v, const std::string&) {
            s.protocol = static_cast<Protocol>(std::get<std::size_t>(v));
            // Without this flag a protocol given by name would look like the built-in one, and a
            // run that needs 0.9 could raise it over the user's choice.
            s.protocol_named = true;
            return std::string();
          },
          [](const SiteSettings& s) -> std::optional<SettingValue> {
            // Reported as missing while unnamed, so the template carries the protocol as a
            // comment. Written as a live key, it would count as named once the template was read
            // back, and 0.84 would no longer give way to 0.9.
            if (!s.protocol_named) return std::nullopt;
            return static_cast<std::size_t>(s.protocol);
          }};
}

// The order of the rows is the order of the keys in the written template. Keys must be unique, as
// FindSetting returns the first match. A new setting needs its row here to be known to the file,
// to ChangeSetting and to the template at once. A row without an example needs a `get` that
// returns a value in every case, since the template would otherwise write "# key = " with nothing
// after it.
const SettingRow kRows[] = {
    ProtocolRow(),
    Field<SettingType::kPriority, nullptr, &SiteSettings::priority>(
        "priority", {}, true,
        "Every entry's priority, 0.0 to 1.0, or \"none\" (search engines ignore it)."),
    Word<&SiteSettings::lastmod>(
        "lastmod", kLastmodWords, true,
        "Each entry's date: \"mtime\" (the file's), \"git\" (the newest commit that changed "
        "its content), \"page\" (the one the page's head gives), \"content\" (when what a "
        "reader reads on it last changed, kept in a dates file from run to run) or \"none\"."),
    Word<&SiteSettings::lastmod_fallback>(
        "lastmod_fallback", kFallbackWords, false,
        "With lastmod = \"page\", the date of what its head does not date (with \"content\", "
        "on a first run): \"mtime\", \"git\" or \"none\"."),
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
       // The patterns are gathered apart and stored once all have parsed, so a refused one leaves
       // s.exclude as it was. The new list replaces the old one and doesn't add to it.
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
       // An empty list is still a value, so with no patterns the template shows exclude = [] as a
       // live key.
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
       // The field is a bool, not an enum, so the index is translated by hand: 0 ("xml") gives
       // false and 1 ("text") gives true.
       s.text_format = std::get<std::size_t>(v) == 1;
       return std::string();
     },
     [](const SiteSettings& s) -> std::optional<SettingValue> {
       // The type has to be std::size_t, the alternative that TomlValue takes out for a word; a
       // plain bool would select the flag's alternative.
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
    Flag<&SiteSettings::image_chrome>(
        "image_chrome", false,
        "Leave out images that most pages show (the site's chrome: logos, icons), on a site "
        "of 20 pages or more."),
    Flag<&SiteSettings::videos>(
        "videos", true,
        "List the videos each page plays (<video> with a poster), as video:video (needs "
        "\"0.9\")."),
    Texts<HostNames, &SiteSettings::video_hosts>(
        "video_hosts", "Hosts besides the site's whose videos are listed (\"media.example.com\")."),
    Flag<&SiteSettings::news>(
        "news", true,
        "Give pages published in the last two days (article:published_time) news:news (needs "
        "\"0.9\" and news_publication)."),
    TextRow<&SiteSettings::news_publication, nullptr>(
        "news_publication", false, "The publication's name, as news search knows it.",
        "\"El Diari\""),
    TextRow<&SiteSettings::news_language, NewsLanguageCode>(
        "news_language", false, "The news' language where a page's html lang gives none.",
        "\"ca\""),
    TextRow<&SiteSettings::indexnow, IndexNowEndpoint>(
        "indexnow", true,
        "Push the URLs a run with -o adds, changes and removes to this IndexNow endpoint.",
        "\"https://api.indexnow.org/indexnow\""),
    TextRow<&SiteSettings::indexnow_key, IndexNowKey>(
        "indexnow_key", false,
        "The IndexNow key (8 to 128 of a-z, A-Z, 0-9, \"-\"); the run writes KEY.txt with it.",
        "\"0123456789abcdef\""),
    TextRow<&SiteSettings::indexnow_key_location, SitePath,
            &SiteSettings::indexnow_key_location_where>(
        "indexnow_key_location", false,
        "Where on the site the key's file lies (default: KEY.txt at the site's root).",
        "\"keys/indexnow.txt\""),
    Flag<&SiteSettings::not_found_page>(
        "not_found_page", false,
        "Leave out the 404.html of the root and of each language folder (en/, pt-br/), which "
        "static hosts serve for every missing URL."),
    TextRow<&SiteSettings::html_page, nullptr, &SiteSettings::html_page_where, SettingType::kFile>(
        "html", false,
        "A sitemap page for people, written there (a relative path is from the site's folder).",
        "\"sitemap.html\""),
    TextRow<&SiteSettings::earlier, EarlierSource>(
        "earlier", true,
        "Where no earlier set stands beside -o, read it and its dates from this URL: \"site\" "
        "(where the site serves -o), or \"none\" (with indexnow, the default is \"site\").",
        "\"site\""),
    TextRow<&SiteSettings::dates_file, nullptr, &SiteSettings::dates_file_where,
            SettingType::kFile>(
        "dates_file", false,
        "With lastmod = \"content\", where the dates are kept from run to run (a relative path "
        "is from the site's folder; default: beside -o FILE, as FILE.dates).",
        "\"sitemap.xml.dates\""),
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
       // Reporting no rules as missing leads SettingsText to its commented [[rules]] example.
       // TomlValue has no text for tables, so settings that hold rules can't be written out
       // through it.
       if (s.rules.empty()) return std::nullopt;
       return s.rules;
     }},
};

constexpr char kSource[] = "SiteSettings";

// Builds messages such as "site.toml:12: rules.priority: must be from 0.0 to 1.0". As it doesn't
// return, the readers below can dereference a value right after the test that refuses its absence.
[[noreturn]] void Refuse(const std::string& path, const toml::source_region& where,
                         std::string_view key, const std::string& problem) {
  throw Failure(
      EINVAL, kSource,
      path + ":" + std::to_string(where.begin.line) + ": " + std::string(key) + ": " + problem);
}

// A priority: a number from 0.0 to 1.0 as its text, or none for "none".
std::optional<std::string> ReadPriority(const std::string& path, std::string_view key,
                                        const toml::node& node) {
  // Nothing, for "none", is a valid answer here and not a failure, since failures throw. Any other
  // text falls through to the number test and is refused, a quoted "0.5" included.
  if (node.is_string() && node.value<std::string>() == "none") return std::nullopt;
  if (!node.is_number()) {
    Refuse(path, node.source(), key, "must be a number from 0.0 to 1.0, or \"none\"");
  }
  // Whole numbers count as numbers too, so priority = 1 is read as 1.0. The range is judged by
  // PriorityText, whose empty answer means the number lies outside it.
  std::optional<std::string> priority = PriorityText(*node.value<double>());
  if (!priority) Refuse(path, node.source(), key, "must be from 0.0 to 1.0");
  return priority;
}

// A list of texts, none empty.
std::vector<std::string> ReadList(const std::string& path, std::string_view key,
                                  const toml::node& node) {
  const toml::array* array = node.as_array();
  // A lone text isn't taken for a list of one: extensions = "html" is refused and has to be
  // ["html"]. An empty list passes and replaces the built-in one.
  if (array == nullptr) Refuse(path, node.source(), key, "must be a list of texts");
  std::vector<std::string> texts;
  for (const toml::node& element : *array) {
    const std::optional<std::string> text = element.value<std::string>();
    // The message points at the element's own line, which in a list spread over several lines
    // differs from the key's.
    if (!element.is_string() || !text)
      Refuse(path, element.source(), key, "must be a list of texts");
    if (text->empty()) Refuse(path, element.source(), key, "holds an empty text");
    texts.push_back(*text);
  }
  return texts;
}

// One [[rules]] table: match, and any of priority and changefreq.
EntryRule ReadRule(const std::string& path, const toml::table& table) {
  EntryRule rule;
  // The line where the table begins, kept with the rule so that a later complaint about it can
  // still say where it stands.
  rule.where = path + ":" + std::to_string(table.source().begin.line);
  bool matched = false;
  for (const auto& [key_node, node] : table) {
    const std::string_view key = key_node.str();
    // The prefix tells a rule's "priority" from the top-level key of the same name in messages.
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
      // Two layers of optional: emplace sets the outer one even when ReadPriority returns nothing.
      // A rule saying "none" thus differs from a rule that doesn't mention priority and leaves it
      // to the others.
      rule.priority.emplace(ReadPriority(path, name, node));
    } else if (key == "changefreq") {
      const std::optional<std::string> word = node.value<std::string>();
      if (!node.is_string() || !word || (*word != "none" && !IsChangeFrequency(*word))) {
        Refuse(path, node.source(), name,
               "must be always, hourly, daily, weekly, monthly, yearly, never or \"none\"");
      }
      rule.changefreq = *word == "none" ? std::optional<std::string>() : word;
    } else {
      // An unknown key is refused, so a misspelt "prioritty" stops the load where it would
      // otherwise go unnoticed.
      Refuse(path, key_node.source(), name, "is not a setting of a rule");
    }
  }
  // Tested after the loop because "match" may stand anywhere among the table's keys. The message
  // uses the line of the table, as there is no key to point at.
  if (!matched) Refuse(path, table.source(), "rules", "a rule needs its match pattern");
  return rule;
}

// The value of `node` for `row`; refuses a value of another type or a word not its own.
SettingValue ReadValue(const std::string& path, const SettingRow& row, const toml::node& node) {
  // The alternative returned for a type must be the one the row's `put` takes out with std::get.
  // ParseSettingText makes the same choice from a plain text, so a new type has to be added to
  // both.
  const std::string_view key = row.key;
  switch (row.type) {
    case SettingType::kFlag:
      if (!node.is_boolean()) Refuse(path, node.source(), key, "must be true or false");
      return *node.value<bool>();
    case SettingType::kWord: {
      const std::optional<std::string> word =
          node.is_string() ? node.value<std::string>() : std::nullopt;
      // The file's words go through the parser that the command line uses, so both accept the same
      // spellings: lastmod = "git" gives index 1 either way. The match is exact, case included.
      const std::optional<SettingValue> value = word ? ParseSettingText(row, *word) : std::nullopt;
      if (!value) Refuse(path, node.source(), key, "must be " + SettingValues(row, true));
      return *value;
    }
    case SettingType::kPriority:
      return ReadPriority(path, key, node);
    case SettingType::kTexts:
      return ReadList(path, key, node);
    case SettingType::kFile:
    case SettingType::kText: {
      const std::optional<std::string> text =
          node.is_string() ? node.value<std::string>() : std::nullopt;
      // An empty text is refused and not read as "unset"; leaving the key out is the way to keep
      // it unset.
      if (!text || text->empty()) {
        Refuse(path, node.source(), key,
               row.type == SettingType::kFile ? "must be a file name" : "must be a text");
      }
      return *text;
    }
    case SettingType::kTables: {
      const toml::array* tables = node.as_array();
      // A single [rules] table is a table and not an array, so it is refused here; the double
      // brackets make the array.
      if (tables == nullptr) Refuse(path, node.source(), key, "must be [[rules]] tables");
      std::vector<EntryRule> rules;
      for (const toml::node& element : *tables) {
        const toml::table* table = element.as_table();
        if (table == nullptr) Refuse(path, element.source(), key, "must be [[rules]] tables");
        // Rules are kept in the order of the file, which matters because the last matching one
        // decides for each key.
        rules.push_back(ReadRule(path, *table));
      }
      return rules;
    }
  }
  Refuse(path, node.source(), key, "has a type no setting has");
}

// `text` as a TOML basic string.
std::string TomlText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // A quote or a backslash would end the string or start an escape: a"b is written as "a\"b",
    // and a\b as "a\\b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// `value` of `row` as TOML.
std::string TomlValue(const SettingRow& row, const SettingValue& value) {
  switch (row.type) {
    case SettingType::kFlag:
      return std::get<bool>(value) ? "true" : "false";
    case SettingType::kWord:
      // The reverse of the lookup in ParseSettingText: index 1 of the "lastmod" row is written as
      // "git".
      return TomlText(row.words[std::get<std::size_t>(value)]);
    case SettingType::kPriority: {
      const auto& priority = std::get<std::optional<std::string>>(value);
      // The number is written bare, as TOML wants it, while "none" needs its quotes to be a
      // string. ReadPriority reads both forms back.
      return priority ? *priority : "\"none\"";
    }
    case SettingType::kTexts: {
      std::string out = "[";
      for (const std::string& text : std::get<std::vector<std::string>>(value)) {
        // The opening bracket makes the length 1, so anything longer means that an element came
        // before. An empty list gives "[]".
        if (out.size() > 1) out += ", ";
        out += TomlText(text);
      }
      return out + "]";
    }
    case SettingType::kFile:
    case SettingType::kText:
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
    // find returns npos on a last line without a line break, and the clamp turns that into the
    // rest of the text. For "a\nb", the first pass takes "a" and drops two characters, and the
    // second takes "b" up to the end: "# a\n# b\n".
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    out.append("# ").append(lines.substr(0, end)).append("\n");
    // Clamped again because a last line has no break to skip, and removing more than the view
    // holds is undefined. A text that ends in a break gets no empty comment line after it.
    lines.remove_prefix(std::min(end + 1, lines.size()));
  }
  return out;
}

}  // namespace

// The span refers to a table that lives as long as the program, so rows and pointers to them can
// be kept.
std::span<const SettingRow> SettingRows() { return kRows; }

// Keys are compared exactly, case included. An unknown key gives null, which ReadSiteSettings
// turns into a Failure and ChangeSetting into std::invalid_argument.
const SettingRow* FindSetting(std::string_view key) {
  for (const SettingRow& row : kRows) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// `quoted` chooses between the file's spelling, where words stand in quotes, and the command
// line's, where they don't.
std::string SettingValues(const SettingRow& row, bool quoted) {
  switch (row.type) {
    case SettingType::kFlag:
      return "true or false";
    case SettingType::kPriority:
      return quoted ? "a number from 0.0 to 1.0, or \"none\"" : "a number from 0.0 to 1.0 or none";
    case SettingType::kWord:
      break;
    case SettingType::kText:
      return "a text";
    default:
      return "a file name";
  }
  std::string out;
  for (std::size_t i = 0; i < row.words.size(); ++i) {
    // The last word is joined with "or" and the ones between with commas: three words read
    // "mtime", "git" or "none", two read "built-in" or "any".
    if (i > 0) out += i + 1 == row.words.size() ? " or " : ", ";
    const std::string word(row.words[i]);
    out += quoted ? "\"" + word + "\"" : word;
  }
  return out;
}

std::optional<SettingValue> ParseSettingText(const SettingRow& row, std::string_view text) {
  switch (row.type) {
    case SettingType::kFlag:
      // The two spellings are the whole set: "yes", "1" and "True" give no value.
      if (text == "true" || text == "false") return text == "true";
      return std::nullopt;
    case SettingType::kWord:
      for (std::size_t i = 0; i < row.words.size(); ++i) {
        if (row.words[i] == text) return i;
      }
      return std::nullopt;
    case SettingType::kPriority:
      // What is handed on has to be the optional text that ReadPriority also gives, as that is the
      // type the priority row's `put` takes out.
      if (const auto priority = ParsePriority(text)) return *priority;
      return std::nullopt;
    case SettingType::kFile:
    case SettingType::kText:
      // Empty is refused as it is in ReadValue, so an override can't unset a text that the file
      // gave.
      if (text.empty()) return std::nullopt;
      return std::string(text);
    case SettingType::kTexts:
    case SettingType::kTables:
      break;  // the file's alone
  }
  return std::nullopt;
}

// Judges the key and the shape of the text, and leaves the row's own check to `put`, when PlanWith
// applies the change. So "earlier" with the text "foo" passes here as a non-empty text and is
// refused there.
SettingChange ChangeSetting(std::string_view key, std::string_view text) {
  const SettingRow* row = FindSetting(key);
  if (row == nullptr) throw std::invalid_argument(std::string(key) + " is not a setting");
  std::optional<SettingValue> value = ParseSettingText(*row, text);
  if (!value)
    throw std::invalid_argument(std::string(key) + " takes " + SettingValues(*row, false));
  // The change keeps a pointer to the row, which stays valid because the table is static.
  return {row, std::move(*value)};
}

SiteSettings ReadSiteSettings(const std::string& path, std::string_view text) {
  toml::table table;
  try {
    // The path is passed along for the parser's own record of where things stand. A key given
    // twice is already an error at this step, as TOML forbids it, so the loop below sees each key
    // once.
    table = toml::parse(text, path);
  } catch (const toml::parse_error& error) {
    throw Failure(EINVAL, kSource,
                  path + ":" + std::to_string(error.source().begin.line) + ": " +
                      std::string(error.description()));
  }
  // Starts from the built-in values, so a key absent from the file keeps its default.
  SiteSettings settings;
  // toml++ keeps a table's keys sorted, so this isn't the order of the file. Of two bad keys, the
  // one first in that order is reported, and a row's `put` can't count on another key having been
  // read before it.
  for (const auto& [key_node, node] : table) {
    const SettingRow* row = FindSetting(key_node.str());
    if (row == nullptr) Refuse(path, key_node.source(), key_node.str(), "is not a setting");
    const std::string where = path + ":" + std::to_string(node.source().begin.line);
    // ReadValue refuses a wrong type by throwing, while `put` answers with a text, as it knows
    // neither the path nor the line for a message. An empty text means that the value was taken.
    const std::string problem = row->put(settings, ReadValue(path, *row, node), where);
    if (!problem.empty()) Refuse(path, node.source(), row->key, problem);
  }
  return settings;
}

namespace {

// Every key with the value of `values`, after the header and `note`.
// A comment said before one key of the template, beside its row's own.
struct KeyNote {
  // Must match a row's key exactly; a note for a key that no row has is left out without a word.
  std::string_view key;
  std::string text;
};

// Goes through the rows in table order and writes a key in one of three ways: live with its value
// where `get` returns one, as a commented table for rules, or as its commented example. Read back
// unchanged, the text sets just the live keys, so the commented ones stay unset.
std::string SettingsText(const SiteSettings& values, std::string_view note,
                         const std::vector<KeyNote>& key_notes = {}) {
  std::string text =
      "# crear-sitemap.toml: the settings of this site's sitemap. Every key is here with its\n"
      "# built-in value; change what you need and delete the rest.\n\n";
  if (!note.empty()) text.append(Commented(note)).append("\n");
  for (const SettingRow& row : SettingRows()) {
    text += Commented(row.comment);
    for (const KeyNote& key_note : key_notes) {
      if (key_note.key == row.key) text += Commented(key_note.text);
    }
    // Whether a key is live hangs on `get` alone: a flag that is false is still written, while a
    // text that is unset is not.
    if (const std::optional<SettingValue> value = row.get(values)) {
      text.append(row.key).append(" = ").append(TomlValue(row, *value)).append("\n\n");
    } else if (row.type == SettingType::kTables) {
      // None by default, so the example stays a comment.
      text += Commented("[[" + std::string(row.key) + "]]\n" + std::string(row.example));
    } else {
      // The example goes in as it stands, so it carries its own quotes: "earlier" becomes #
      // earlier = "site", ready to be used once the "# " is removed.
      text += Commented(std::string(row.key) + " = " + std::string(row.example)) + "\n";
    }
  }
  return text;
}

}  // namespace

std::string DefaultSettingsText() { return SettingsText(SiteSettings{}, {}); }

std::string SettingsTemplateFor(FileSystem& fs, const std::string& directory,
                                std::optional<std::string> indexnow_key) {
  SiteSettings values;
  // With a key given, the template carries it as a live setting; without one, the row's example is
  // shown as a comment.
  values.indexnow_key = std::move(indexnow_key);
  bool by_tag = false;
  const GeneratorOutput* generator = RecognisedGenerator(fs, directory, &by_tag);
  // An unrecognised folder gets the plain template, with no note and the built-in lastmod, since
  // nothing tells that its file times are worthless as dates.
  if (generator == nullptr) return SettingsText(values, {});
  // Every build rewrites every file: a file's time would date every page anew.
  values.lastmod = LastmodSource::kContent;
  // The first note explains a value that was changed above. The second belongs to a key that stays
  // a commented example, and tells when to turn it on.
  const std::vector<KeyNote> notes = {
      {"lastmod",
       "\"content\" here: " + std::string(generator->name) +
           " rewrites every file on every build, so a file's time would date every page anew "
           "and every deploy would announce the whole site; a page's date now moves only when "
           "what a reader reads on it changes (the dates are kept in FILE.dates beside -o)."},
      {"earlier",
       "Where each build starts from an empty folder (a CI machine), earlier = \"site\" reads "
       "the published sitemap and its dates from the site instead."}};
  // The markers are read only when the tag wasn't the sign, so a generator recognised by its files
  // needs at least one marker: front() on an empty list is undefined.
  const std::string told =
      by_tag ? "by its root page's generator tag"
             : "by its " + std::string(generator->markers.front()) + " or the like";
  // Without by-products to leave out, the note ends after how the generator was recognised, and
  // `exclude` keeps its built-in value.
  if (generator->excludes.empty()) {
    return SettingsText(
        values, "This folder is the output of " + std::string(generator->name) + " (" + told + ").",
        notes);
  }
  // The same patterns are used twice: parsed into values.exclude, which becomes the live key, and
  // joined with ", " for the sentence at the top of the template.
  std::string patterns;
  for (const std::string_view pattern : generator->excludes) {
    std::string problem;
    if (std::optional<Glob> glob = Glob::Parse(std::string(pattern), &problem)) {
      values.exclude.push_back(std::move(*glob));
    }
    patterns += (patterns.empty() ? "" : ", ") + std::string(pattern);
  }
  return SettingsText(values,
                      "This folder is the output of " + std::string(generator->name) + " (" + told +
                          "): exclude leaves out its by-products, " + patterns + ".",
                      notes);
}

std::string SettingsFileIn(const std::string& directory) {
  return JoinPath(WithoutTrailingSlashes(directory), kSettingsFileName);
}

SiteSettings LoadSiteSettings(FileSystem& fs, const std::string& path, bool required) {
  // A file the user named must exist, so opening it reports its absence. The site's usual file may
  // be missing, which gives a null here and then the built-in settings.
  const std::unique_ptr<ReadableFile> file =
      required ? fs.OpenForReading(path) : OpenIfPresent(fs, path);
  if (!file) return SiteSettings{};
  // One byte more than the limit is asked for, to tell a file of exactly kMaxSettingsFile bytes,
  // which passes, from a longer one, without reading the rest of a huge file.
  std::string text = file->ReadUpTo(kMaxSettingsFile + 1);
  if (text.size() > kMaxSettingsFile) {
    throw Failure(EFBIG, "Settings",
                  path + " holds more than " + std::to_string(kMaxSettingsFile >> 20) +
                      " MiB, more than any settings file");
  }
  return ReadSiteSettings(path, std::move(text));
}

namespace {

// The settings file at `path` in `folder` (`whose`: "the site's", "the project's"), read as
// LoadSiteSettings reads it, but refused unread where it is a link that leads out of the
// folder.
SiteSettings LoadSettingsIn(FileSystem& fs, const std::string& path, const std::string& folder,
                            const char* whose) {
  // Both paths are resolved before comparing, since the folder may itself be reached through a
  // link; comparing a resolved file with an unresolved folder would refuse files that do lie
  // inside.
  const std::optional<std::string> real = fs.RealPath(path);
  const std::optional<std::string> inside = fs.RealPath(folder);
  // Compared only when both resolve. A path that doesn't, such as a settings file that isn't
  // there, goes on to LoadSiteSettings, where an absent file means the built-in settings.
  if (real && inside && !IsInsideFolder(*real, *inside)) {
    throw Failure(EPERM, "Settings",
                  path + " is a link that leads outside " + whose +
                      " folder; it is not read (name it with --config to read it)");
  }
  return LoadSiteSettings(fs, path, false);
}

}  // namespace

// `project_file` is written only when the project's file was used, and after it loaded, so the
// caller starts with an empty string, as MakeRunPlan does, and reads empty as "the site's own". It
// may be null.
SiteSettings LoadSettingsOfSite(FileSystem& fs, const std::string& directory,
                                std::string* project_file) {
  // A generated site's own folder is made anew by every build: its settings live in the
  // project's folder, read where the site's holds none.
  if (const std::optional<ProjectSettings> project = ProjectSettingsOf(fs, directory)) {
    // The boundary for links is the folder that holds the project's file, not the site's folder,
    // which the file lies outside of.
    SiteSettings settings =
        LoadSettingsIn(fs, project->file, FolderOfPath(project->file), "the project's");
    if (project_file != nullptr) *project_file = project->file;
    return settings;
  }
  // The ordinary case: a file in the site's folder, or the built-in settings when there is none.
  return LoadSettingsIn(fs, SettingsFileIn(directory), directory, "the site's");
}

}  // namespace crear
