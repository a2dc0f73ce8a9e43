// Tests of engine/setting_rows.{h,cc}: the one table of settings keys, the command line's
// values checked by it, and the documents that list the keys held to it.
#include "engine/setting_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace crear {
namespace {

// The settings file's keys, as each of the places that list them holds them.
std::set<std::string> KeysOfTable() {
  std::set<std::string> keys;
  for (const SettingRow& row : SettingRows()) keys.insert(std::string(row.key));
  return keys;
}

// A file that cannot be opened gives an empty text, so a wrong path shows up as a failed check in
// the tests and not here.
std::string Slurp(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The cells of a Markdown table row, trimmed ("\|" kept in its cell).
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  // Starts after the leading bar and stores a cell only at its closing bar, so text after the last
  // bar is dropped. "| a | | x \| y |" gives "a", "" and "x | y".
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (line[i] == '|') {
      // A cell of spaces alone has no such position; it becomes an empty text, and substr is not
      // called with npos.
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

// The option is the key with dashes for underscores: index_urls gives --index-urls.
std::string OptionOf(const SettingRow& row) {
  std::string name = "--" + std::string(row.key);
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

TEST(SettingRowsTest, TheReadmeTableHasARowForEveryKeyWithItsOptionAndItsWords) {
  std::istringstream readme(Slurp(CREAR_SITEMAP_README));
  std::map<std::string, std::vector<std::string>> rows;  // key: its cells
  bool in_table = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("| key | option | values |")) {
      in_table = true;
    } else if (in_table && !line.starts_with('|')) {
      // The table ends at the first line without a leading bar; tables further down must not add
      // keys.
      break;
    } else if (in_table && !line.starts_with("|---")) {
      std::vector<std::string> cells = Cells(line);
      ASSERT_EQ(cells.size(), 3u) << line;
      std::string key = cells[0].substr(1, cells[0].size() - 2);  // without its backticks
      // A key for an array of tables is listed as [[rules]]; dropping two characters at each end
      // leaves rules.
      if (key.starts_with("[[")) key = key.substr(2, key.size() - 4);
      rows[key] = cells;
    }
  }
  std::set<std::string> listed;
  for (const auto& [key, cells] : rows) listed.insert(key);
  // Fails both for a key that the README leaves out and for a README row whose key is not in the
  // table.
  EXPECT_EQ(listed, KeysOfTable());
  for (const SettingRow& row : SettingRows()) {
    const auto found = rows.find(std::string(row.key));
    // Already reported by the set comparison; going on would dereference end().
    if (found == rows.end()) continue;
    SCOPED_TRACE(row.key);
    EXPECT_EQ(found->second[1], row.option ? "`" + OptionOf(row) + "`" : "");
    for (std::string_view word : row.words) {
      EXPECT_NE(found->second[2].find("`\"" + std::string(word) + "\"`"), std::string::npos)
          << word;
    }
  }
}

TEST(SettingRowsTest, TheManualPageNamesEveryKeyWithItsValues) {
  const std::string page = Slurp(CREAR_SITEMAP_MANUAL);
  const std::size_t start = page.find(".SH SETTINGS");
  ASSERT_NE(start, std::string::npos);
  // When no heading follows, find gives npos, and npos less start still reaches past the end, so
  // substr takes the rest of the page.
  std::istringstream section(page.substr(start, page.find("\n.SH ", start + 1) - start));
  std::map<std::string, std::string> tags;  // key: its tag line, roff escapes undone
  bool tagged = false;
  for (std::string line; std::getline(section, line);) {
    if (tagged && line.starts_with(".B ")) {
      std::string tag = line.substr(3);
      for (const auto& [escape, text] :
           {std::pair{"\\(dq", "\""}, std::pair{"\\-", "-"}, std::pair{"\\fR,\\fP", ","}}) {
        // Repeats until the escape is gone, and ends because no replacement contains its own
        // escape: \(dqclean\(dq becomes "clean".
        for (std::size_t at; (at = tag.find(escape)) != tag.npos;)
          tag.replace(at, std::string_view(escape).size(), text);
      }
      std::string key = tag.substr(0, tag.find_first_of(" ,"));
      if (key.starts_with("[[")) key = key.substr(2, key.size() - 4);
      tags[key] = tag;
    }
    // Set after the check above, so that in the next round it tells whether the line before was
    // .TP or .TQ, the requests that make the following line a tag.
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
      EXPECT_NE(found->second.find("\"" + std::string(word) + "\""), std::string::npos) << word;
    }
  }
}

// ChangeSetting throws for an unknown key, for a value outside the row's words or range, and for
// exclude, although that is a key of the file.
TEST(SettingRowsTest, AValueFromTheCommandLineIsCheckedByItsKeysRow) {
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
    SiteSettings settings;
    // put returns the problem as a text, which is empty when the value was stored.
    EXPECT_EQ(change.row->put(settings, change.value, "-"), "");
  }
  SiteSettings settings;
  const SettingChange shape = ChangeSetting("urls", "folders");
  shape.row->put(settings, shape.value, "-");
  EXPECT_EQ(settings.urls, UrlShape::kFolders);
  EXPECT_EQ(SettingValues(*FindSetting("lastmod"), true), "\"mtime\", \"git\" or \"none\"");
  EXPECT_EQ(SettingValues(*FindSetting("lastmod"), false), "mtime, git or none");
}

}  // namespace
}  // namespace crear
