// Tests of engine/settings_file.{h,cc}: reading the file and its template, the one table of
// its keys, the command line's values checked by it, and the documents that list the keys
// held to it.
#include "engine/settings/settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/failure.h"

namespace crear {
namespace {

// The settings file's keys, as each of the places that list them holds them.
std::set<std::string> KeysOfTable() {
  // Built from SettingRows, the table that the README, the manual page and the template are each
  // held to below, so a new row fails those tests until all three name its key.
  std::set<std::string> keys;
  for (const SettingRow& row : SettingRows()) keys.insert(std::string(row.key));
  return keys;
}

// A file that can't be opened gives an empty text and no error here; the tests that read the
// documents then fail because they find no keys or no section.
std::string Slurp(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The cells of a Markdown table row, trimmed ("\|" kept in its cell).
std::vector<std::string> Cells(const std::string& line) {
  // Starts past the row's leading bar and stores a cell at each closing one, so text after the
  // last bar is dropped. For example "| a \| b | c |" gives "a | b" and "c".
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (line[i] == '|') {
      // A cell of spaces alone has no first character to start from and becomes "". Otherwise the
      // length runs through the last character that isn't a space: in " ab " that is 2 + 1 - 1 =
      // 2.
      const std::size_t start = cell.find_first_not_of(' ');
      cells.push_back(
          start == cell.npos ? "" : cell.substr(start, cell.find_last_not_of(' ') + 1 - start));
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return cells;
}

// `text` between `mark`s ("`x`", "\"x\""); appended, since g++ -O3 warns wrongly of
// overlapping copies where a literal is added to a string.
std::string Between(std::string_view mark, std::string_view text) {
  std::string out(mark);
  out.append(text).append(mark);
  return out;
}

// Keys are written with underscores and options with hyphens: follow_links becomes --follow-links.
std::string OptionOf(const SettingRow& row) {
  std::string name = "--" + std::string(row.key);
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

TEST(SettingsFileTest, TheReadmeTableHasARowForEveryKeyWithItsOptionAndItsWords) {
  std::istringstream readme(Slurp(CREAR_SITEMAP_README));
  std::map<std::string, std::vector<std::string>> rows;  // key: its cells
  // Rows count only between the heading row and the first line that doesn't begin with a bar,
  // which keeps the README's other tables out. The "|---" rule under the heading is passed over.
  bool in_table = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("| key | option | values |")) {
      in_table = true;
    } else if (in_table && !line.starts_with('|')) {
      break;
    } else if (in_table && !line.starts_with("|---")) {
      std::vector<std::string> cells = Cells(line);
      ASSERT_EQ(cells.size(), 3u) << line;
      // "`protocol`" has 10 characters, so 8 are taken from position 1. A table of tables is
      // listed with its double brackets, and these are cut off in the same way, two at each end,
      // since the row's key has none.
      std::string key = cells[0].substr(1, cells[0].size() - 2);  // without its backticks
      if (key.starts_with("[[")) key = key.substr(2, key.size() - 4);
      rows[key] = cells;
    }
  }
  std::set<std::string> listed;
  for (const auto& [key, cells] : rows) listed.insert(key);
  // Comparing whole sets catches both a key the README lacks and one it lists that the table no
  // longer has.
  EXPECT_EQ(listed, KeysOfTable());
  for (const SettingRow& row : SettingRows()) {
    const auto found = rows.find(std::string(row.key));
    // A missing key has already failed the comparison above; going on lets the other rows be
    // checked in the same run.
    if (found == rows.end()) continue;
    SCOPED_TRACE(row.key);
    // A key with no option of its own must leave this cell empty, not merely omit a mention.
    EXPECT_EQ(found->second[1], row.option ? Between("`", OptionOf(row)) : "");
    // Each word must stand in both quotes and backticks, so that "clean" can't be satisfied by the
    // same word in running prose.
    for (std::string_view word : row.words) {
      EXPECT_NE(found->second[2].find(Between("`", Between("\"", word))), std::string::npos)
          << word;
    }
  }
}

TEST(SettingsFileTest, TheManualPageNamesEveryKeyWithItsValues) {
  const std::string page = Slurp(CREAR_SITEMAP_MANUAL);
  const std::size_t start = page.find(".SH SETTINGS");
  ASSERT_NE(start, std::string::npos);
  // The section ends before the next .SH. If it is the page's last, find gives npos, and the count
  // stays so large that substr simply takes the rest.
  std::istringstream section(page.substr(start, page.find("\n.SH ", start + 1) - start));
  std::map<std::string, std::string> tags;  // key: its tag line, roff escapes undone
  // True when the line before was .TP or .TQ. Only a .B line straight after one of these is a
  // setting's tag; bold text elsewhere in the section is ignored.
  bool tagged = false;
  for (std::string line; std::getline(section, line);) {
    if (tagged && line.starts_with(".B ")) {
      std::string tag = line.substr(3);
      for (const auto& [escape, text] :
           {std::pair{"\\(dq", "\""}, std::pair{"\\-", "-"}, std::pair{"\\fR,\\fP", ","}}) {
        // Ends because no replacement contains the escape it stands in for.
        for (std::size_t at; (at = tag.find(escape)) != tag.npos;)
          tag.replace(at, std::string_view(escape).size(), text);
      }
      // The key ends at the first space or comma, so "follow_links = true | false" gives
      // "follow_links".
      std::string key = tag.substr(0, tag.find_first_of(" ,"));
      if (key.starts_with("[[")) key = key.substr(2, key.size() - 4);
      tags[key] = tag;
    }
    // Set last, so that the test at the top of the loop sees the previous line's state and not
    // this one's.
    tagged = line.starts_with(".TP") || line.starts_with(".TQ");
  }
  std::set<std::string> listed;
  for (const auto& [key, tag] : tags) listed.insert(key);
  EXPECT_EQ(listed, KeysOfTable());
  for (const SettingRow& row : SettingRows()) {
    const auto found = tags.find(std::string(row.key));
    if (found == tags.end()) continue;
    SCOPED_TRACE(found->second);
    if (row.type == SettingType::kFlag) {
      EXPECT_NE(found->second.find("true | false"), std::string::npos);
    }
    for (std::string_view word : row.words) {
      EXPECT_NE(found->second.find(Between("\"", word)), std::string::npos) << word;
    }
  }
}

TEST(SettingsFileTest, AValueFromTheCommandLineIsCheckedByItsKeysRow) {
  // Words are matched with their case, so "Clean" is refused. exclude is a key of the file, yet
  // its value is refused when it comes this way.
  const struct {
    const char* key;
    const char* text;
    bool taken;
  } cases[] = {
      {"protocol", "0.9", true},  {"protocol", "1.0", false}, {"priority", "none", true},
      {"priority", "0,5", false}, {"robots", "true", true},   {"robots", "yes", false},
      {"urls", "clean", true},    {"urls", "Clean", false},   {"exclude", "a/**", false},
      {"colour", "blue", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    if (!c.taken) {
      EXPECT_THROW(ChangeSetting(c.key, c.text), std::invalid_argument);
      continue;
    }
    const SettingChange change = ChangeSetting(c.key, c.text);
    // ChangeSetting checks the value but applies nothing. The row's put does that, and returns an
    // empty text when it has taken the value.
    SiteSettings settings;
    EXPECT_EQ(change.row->put(settings, change.value, "-"), "");
  }
  SiteSettings settings;
  const SettingChange shape = ChangeSetting("urls", "folders");
  shape.row->put(settings, shape.value, "-");
  EXPECT_EQ(settings.urls, UrlShape::kFolders);
  // The flag chooses between values quoted as the file writes them and bare ones as typed on a
  // command line; the settings file's own refusals use the quoted form.
  EXPECT_EQ(SettingValues(*FindSetting("lastmod"), true),
            "\"mtime\", \"git\", \"none\", \"page\" or \"content\"");
  EXPECT_EQ(SettingValues(*FindSetting("lastmod"), false), "mtime, git, none, page or content");
}

TEST(SettingsFileTest, ReadsEveryKey) {
  // Nearly every value differs from the built-in one, so a key that was read but not stored would
  // show.
  const SiteSettings settings = ReadSiteSettings("/site/crear-sitemap.toml", R"(
protocol = "0.9"
priority = "none"
lastmod = "none"
extensions = ["html", "PDF"]
folder_words = ["private"]
excluded_names = ["/secret.html"]
exclude = ["drafts/**", "*.bak.html"]
follow_links = true
alternates = true
images = true
image_hosts = ["cdn.example.com"]
image_entries = false
)");
  EXPECT_EQ(settings.protocol, Protocol::k09);
  EXPECT_EQ(settings.priority, std::nullopt);
  EXPECT_EQ(settings.lastmod, LastmodSource::kNone);
  // The case of an extension is kept as written.
  EXPECT_EQ(settings.lists.extensions, (std::vector<std::string>{"html", "PDF"}));
  EXPECT_EQ(settings.lists.folder_words, std::vector<std::string>{"private"});
  EXPECT_EQ(settings.lists.excluded_names, std::vector<std::string>{"/secret.html"});
  ASSERT_EQ(settings.exclude.size(), 2u);
  EXPECT_TRUE(settings.follow_links);
  EXPECT_TRUE(settings.alternates);
  EXPECT_TRUE(settings.images);
  EXPECT_EQ(settings.image_hosts, std::vector<std::string>{"cdn.example.com"});
  EXPECT_FALSE(settings.image_entries);
  // True even though lastmod is "none": that key is not the only reason to read pages.
  EXPECT_TRUE(settings.ReadsPages());
  EXPECT_EQ(NamespaceOf(settings.protocol), "http://www.sitemaps.org/schemas/sitemap/0.9");
}

TEST(SettingsFileTest, AnEmptyFileKeepsTheBuiltInValues) {
  // A comment alone sets no key, so what is read here is what SiteSettings starts out with.
  const SiteSettings settings = ReadSiteSettings("/s.toml", "# nothing to change\n");
  EXPECT_EQ(settings.protocol, Protocol::k084);
  EXPECT_EQ(settings.priority, "0.5");
  EXPECT_EQ(settings.lastmod, LastmodSource::kMtime);
  EXPECT_EQ(settings.lists.extensions, FilterLists::BuiltIn().extensions);
  EXPECT_TRUE(settings.exclude.empty());
  EXPECT_FALSE(settings.follow_links);
}

TEST(SettingsFileTest, ExtensionsMayBeWrittenWithTheirDot) {
  // The leading dot is dropped on reading, so both spellings give the same list. Index names are
  // whole file names and keep theirs.
  EXPECT_EQ(ReadSiteSettings("/s.toml", "extensions = [\".html\", \"pdf\"]").lists.extensions,
            (std::vector<std::string>{"html", "pdf"}));
  EXPECT_EQ(
      ReadSiteSettings("/s.toml", "index_names = [\"index.htm\", \"index.html\"]").index_names,
      (std::vector<std::string>{"index.htm", "index.html"}));
}

TEST(SettingsFileTest, RefusesABadFileWithItsPathLineAndKey) {
  const struct {
    const char* toml;
    // The start of the text only: path, line and key, then the reason. The line is where the key
    // stands, so the two newlines before colour make it 3.
    const char* description;
  } cases[] = {
      {"\n\ncolour = \"blue\"", "/s.toml:3: colour: is not a setting"},
      {"protocol = \"1.0\"", "/s.toml:1: protocol: must be \"0.84\" or \"0.9\""},
      {"protocol = 0.9", "/s.toml:1: protocol: must be \"0.84\" or \"0.9\""},
      {"priority = 1.5", "/s.toml:1: priority: must be from 0.0 to 1.0"},
      {"priority = \"high\"", "/s.toml:1: priority: must be a number from 0.0 to 1.0, or \"none\""},
      {"lastmod = \"ctime\"",
       "/s.toml:1: lastmod: must be \"mtime\", \"git\", \"none\", \"page\" or \"content\""},
      {"extensions = \"html\"", "/s.toml:1: extensions: must be a list of texts"},
      {"extensions = [\"html\", 3]", "/s.toml:1: extensions: must be a list of texts"},
      {"folder_words = [\"\"]", "/s.toml:1: folder_words: holds an empty text"},
      {"exclude = [\"a[b\"]", "/s.toml:1: exclude: 'a[b' is an unclosed \"[\""},
      {"follow_links = \"yes\"", "/s.toml:1: follow_links: must be true or false"},
      {"robots = 1", "/s.toml:1: robots: must be true or false"},
      {"canonical = \"true\"", "/s.toml:1: canonical: must be true or false"},
      {"index_urls = []", "/s.toml:1: index_urls: must be true or false"},
      {"redirects = \"all\"", "/s.toml:1: redirects: must be \"built-in\" or \"any\""},
      {"redirects = true", "/s.toml:1: redirects: must be \"built-in\" or \"any\""},
      {"extensions = [\".\"]", "/s.toml:1: extensions: holds a bare \".\""},
      {"index_names = [\"a/index.html\"]",
       "/s.toml:1: index_names: 'a/index.html' is not a file name"},
      {"alternates = \"yes\"", "/s.toml:1: alternates: must be true or false"},
      {"image_hosts = [\"https://cdn.example.com/\"]",
       "/s.toml:1: image_hosts: 'https://cdn.example.com/' is not a host name"},
      {"image_entries = 0", "/s.toml:1: image_entries: must be true or false"},
      {"protocol = ", "/s.toml:1: "},  // TOML's own words follow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml);
    try {
      ReadSiteSettings("/s.toml", c.toml);
      ADD_FAILURE() << "not refused";
    } catch (const Failure& f) {
      // The number is the same for a value of the wrong type, an unknown key and text that isn't
      // TOML at all; only the description tells them apart.
      EXPECT_EQ(f.info().Number, EINVAL);
      EXPECT_EQ(f.info().Description.rfind(c.description, 0), 0u) << f.info().Description;
    }
  }
}

TEST(SettingsFileTest, TheTemplateNamesEveryKeyAndReadsBackAsTheBuiltInValues) {
  // The template may write a key as a live line or as a commented-out one, and a table of tables
  // as a commented-out heading.
  const std::string text = DefaultSettingsText();
  for (const SettingRow& row : SettingRows()) {
    const std::string key(row.key);
    // The newline in front of each searched line ties the key to the start of a line. Without it
    // "urls = " would be found inside "index_urls = ".
    const auto has = [&text](const std::string& line) { return text.find(line) != text.npos; };
    EXPECT_TRUE(has("\n" + key + " = ") || has("\n# " + key + " = ") ||
                has("\n# [[" + key + "]]\n"))
        << key;
  }
  // Reading the template must change nothing, so any live line in it has to hold the built-in
  // value; a default changed in the code alone fails here.
  const SiteSettings read = ReadSiteSettings("/t.toml", text), defaults;
  for (const SettingRow& row : SettingRows()) {
    // A row may give no value; then both sides must lack it, and there is nothing further to
    // compare.
    const std::optional<SettingValue> a = row.get(read), b = row.get(defaults);
    ASSERT_EQ(a.has_value(), b.has_value()) << row.key;
    if (!a) continue;
    // Both variants must hold the same type before the visit, since std::get on the other side
    // would throw if they didn't.
    ASSERT_EQ(a->index(), b->index()) << row.key;
    std::visit(
        [&](const auto& value) {
          using Value = std::decay_t<decltype(value)>;
          // Rules are compared by their number alone; the other types by value.
          if constexpr (std::is_same_v<Value, std::vector<EntryRule>>) {
            EXPECT_EQ(value.size(), std::get<Value>(*b).size()) << row.key;
          } else {
            EXPECT_EQ(value, std::get<Value>(*b)) << row.key;
          }
        },
        *a);
  }
}

}  // namespace
}  // namespace crear
