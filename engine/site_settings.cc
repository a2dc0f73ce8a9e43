#include "engine/site_settings.h"

#include <toml++/toml.h>
#include <cerrno>
#include <charconv>

#include "engine/protocol.h"
#include "platform/failure.h"

namespace crear {
namespace {

constexpr char kSource[] = "SiteSettings";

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
    if (text->empty()) Refuse(path, element.source(), key, "holds an empty text");
    texts.push_back(*text);
  }
  return texts;
}

// One [[rules]] table: match, and any of priority and changefreq.
EntryRule ReadRule(const std::string& path, const toml::table& table) {
  EntryRule rule;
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
        rule.priority = std::optional<std::string>();
      } else if (node.is_number()) {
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
      rule.changefreq = *word == "none" ? std::optional<std::string>() : word;
    } else {
      Refuse(path, key_node.source(), name, "is not a setting of a rule");
    }
  }
  if (!matched) Refuse(path, table.source(), "rules", "a rule needs its match pattern");
  return rule;
}

}  // namespace

bool SiteSettings::Excluded(std::string_view web_path, bool is_folder) const {
  // As in gitignore, the last pattern that matches decides. Nothing below a folder left out
  // is looked at, so a "!" cannot take back a file whose folder was left out.
  for (auto glob = exclude.rbegin(); glob != exclude.rend(); ++glob) {
    if (glob->Matches(web_path, is_folder)) return !glob->negated();
  }
  return false;
}

EntryValues SiteSettings::ValuesFor(std::string_view web_path, bool is_folder) const {
  EntryValues values{priority, std::nullopt};
  for (const EntryRule& rule : rules) {
    if (!rule.match.Matches(web_path, is_folder)) continue;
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

std::optional<Protocol> ParseProtocol(std::string_view text) {
  if (text == "0.84") return Protocol::k084;
  if (text == "0.9") return Protocol::k09;
  return std::nullopt;
}

std::optional<LastmodSource> ParseLastmod(std::string_view text) {
  if (text == "mtime") return LastmodSource::kMtime;
  if (text == "git") return LastmodSource::kGit;
  if (text == "none") return LastmodSource::kNone;
  return std::nullopt;
}

std::optional<UrlShape> ParseUrlShape(std::string_view text) {
  if (text == "files") return UrlShape::kFiles;
  if (text == "folders") return UrlShape::kFolders;
  if (text == "clean") return UrlShape::kClean;
  return std::nullopt;
}

std::optional<RedirectRule> ParseRedirects(std::string_view text) {
  if (text == "built-in") return RedirectRule::kBuiltIn;
  if (text == "any") return RedirectRule::kAny;
  return std::nullopt;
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

SiteSettings ReadSiteSettings(const std::string& path, std::string_view text) {
  toml::table table;
  try {
    table = toml::parse(text, path);
  } catch (const toml::parse_error& error) {
    throw Failure(EINVAL, kSource,
                  path + ":" + std::to_string(error.source().begin.line) + ": " +
                      std::string(error.description()));
  }
  SiteSettings settings;
  for (const auto& entry : table) {
    const toml::key& key_node = entry.first;
    const toml::node& node = entry.second;
    const std::string_view key = key_node.str();
    const auto text_value = [&](const char* expected) {
      const std::optional<std::string> value = node.value<std::string>();
      if (!node.is_string() || !value)
        Refuse(path, node.source(), key, std::string("must be ") + expected);
      return *value;
    };
    const auto flag = [&] {
      if (!node.is_boolean()) Refuse(path, node.source(), key, "must be true or false");
      return *node.value<bool>();
    };
    if (key == "protocol") {
      const std::optional<Protocol> protocol = ParseProtocol(text_value("\"0.84\" or \"0.9\""));
      if (!protocol) Refuse(path, node.source(), key, "must be \"0.84\" or \"0.9\"");
      settings.protocol = *protocol;
    } else if (key == "priority") {
      std::optional<std::string> priority;
      if (node.is_string() && node.value<std::string>() == "none") {
        priority = std::nullopt;
      } else if (node.is_number()) {
        priority = PriorityText(*node.value<double>());
        if (!priority) Refuse(path, node.source(), key, "must be from 0.0 to 1.0");
      } else {
        Refuse(path, node.source(), key, "must be a number from 0.0 to 1.0, or \"none\"");
      }
      settings.priority = priority;
    } else if (key == "lastmod") {
      const std::optional<LastmodSource> lastmod =
          ParseLastmod(text_value("\"mtime\", \"git\" or \"none\""));
      if (!lastmod) Refuse(path, node.source(), key, "must be \"mtime\", \"git\" or \"none\"");
      settings.lastmod = *lastmod;
    } else if (key == "extensions") {
      // ".html" as people write it: the dot is not part of the extension.
      settings.lists.extensions = ReadList(path, key, node);
      for (std::string& extension : settings.lists.extensions) {
        if (extension.starts_with('.')) extension.erase(0, 1);
        if (extension.empty()) Refuse(path, node.source(), key, "holds a bare \".\"");
      }
    } else if (key == "folder_words") {
      settings.lists.folder_words = ReadList(path, key, node);
    } else if (key == "excluded_names") {
      settings.lists.excluded_names = ReadList(path, key, node);
    } else if (key == "exclude") {
      for (const std::string& pattern : ReadList(path, key, node)) {
        std::string problem;
        std::optional<Glob> glob = Glob::Parse(pattern, &problem);
        if (!glob) Refuse(path, node.source(), key, "'" + pattern + "' is " + problem);
        settings.exclude.push_back(std::move(*glob));
      }
    } else if (key == "follow_links") {
      settings.follow_links = flag();
    } else if (key == "robots") {
      settings.robots = flag();
    } else if (key == "canonical") {
      settings.canonical = flag();
    } else if (key == "index_urls") {
      settings.index_urls = flag();
    } else if (key == "urls") {
      const std::optional<UrlShape> shape =
          ParseUrlShape(text_value("\"files\", \"folders\" or \"clean\""));
      if (!shape) Refuse(path, node.source(), key, "must be \"files\", \"folders\" or \"clean\"");
      settings.urls = *shape;
    } else if (key == "trailing_slash") {
      settings.trailing_slash = flag();
    } else if (key == "html") {
      const std::string file = text_value("a file name");
      if (file.empty()) Refuse(path, node.source(), key, "must be a file name");
      settings.html_page = file;
      settings.html_page_where = path + ":" + std::to_string(node.source().begin.line);
    } else if (key == "format") {
      const std::string format = text_value("\"xml\" or \"text\"");
      if (format != "xml" && format != "text") {
        Refuse(path, node.source(), key, "must be \"xml\" or \"text\"");
      }
      settings.text_format = format == "text";
    } else if (key == "rules") {
      const toml::array* tables = node.as_array();
      if (tables == nullptr) Refuse(path, node.source(), key, "must be [[rules]] tables");
      for (const toml::node& element : *tables) {
        const toml::table* table = element.as_table();
        if (table == nullptr) Refuse(path, element.source(), key, "must be [[rules]] tables");
        settings.rules.push_back(ReadRule(path, *table));
      }
    } else if (key == "index_names") {
      settings.index_names = ReadList(path, key, node);
      for (const std::string& name : settings.index_names) {
        if (name.find('/') != std::string::npos) {
          Refuse(path, node.source(), key, "'" + name + "' is not a file name");
        }
      }
    } else if (key == "alternates") {
      settings.alternates = flag();
    } else if (key == "images") {
      settings.images = flag();
    } else if (key == "image_entries") {
      settings.image_entries = flag();
    } else if (key == "image_hosts") {
      settings.image_hosts = ReadList(path, key, node);
      for (const std::string& host : settings.image_hosts) {
        if (host.find_first_of("/:@?# ") != std::string::npos) {
          Refuse(path, node.source(), key,
                 "'" + host + "' is not a host name (write it as cdn.example.com)");
        }
      }
    } else if (key == "redirects") {
      const std::optional<RedirectRule> rule =
          ParseRedirects(text_value("\"built-in\" or \"any\""));
      if (!rule) Refuse(path, node.source(), key, "must be \"built-in\" or \"any\"");
      settings.redirects = *rule;
    } else {
      Refuse(path, key_node.source(), key, "is not a setting");
    }
  }
  return settings;
}

namespace {

// `texts` as a TOML array of basic strings.
std::string TomlList(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    for (char c : texts[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

}  // namespace

std::string DefaultSettingsText() {
  const SiteSettings d;
  std::string text =
      "# crear-sitemap.toml: the settings of this site's sitemap. Every key is here with its\n"
      "# built-in value; change what you need and delete the rest.\n\n";
  const auto key = [&text](const char* comment, const char* name, const std::string& value) {
    text.append("# ").append(comment).append("\n").append(name).append(" = ").append(value);
    text += "\n\n";
  };
  const auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
  key("The protocol: \"0.84\" or \"0.9\" (the current one).", "protocol",
      d.protocol == Protocol::k09 ? "\"0.9\"" : "\"0.84\"");
  key("Every entry's priority, 0.0 to 1.0, or \"none\" (search engines ignore it).", "priority",
      d.priority ? *d.priority : "\"none\"");
  key("Each entry's date: \"mtime\" (the file's), \"git\" (its last commit) or \"none\".",
      "lastmod",
      d.lastmod == LastmodSource::kGit    ? "\"git\""
      : d.lastmod == LastmodSource::kNone ? "\"none\""
                                          : "\"mtime\"");
  key("The extensions of the files listed.", "extensions", TomlList(d.lists.extensions));
  key("Words that keep a folder out, wherever they stand in its path.", "folder_words",
      TomlList(d.lists.folder_words));
  key("Items left out by their whole path below the site folder.", "excluded_names",
      TomlList(d.lists.excluded_names));
  key("Gitignore-style patterns of what to leave out (\"drafts/**\", \"*.bak.html\").", "exclude",
      "[]");
  key("Walk links to folders inside the site.", "follow_links", flag(d.follow_links));
  key("Leave out what robots.txt and robots meta tags keep from crawlers.", "robots",
      flag(d.robots));
  key("Leave out pages whose canonical link names another URL.", "canonical", flag(d.canonical));
  key("Which pages are redirections: \"built-in\" (small stubs) or \"any\" (refresh tags).",
      "redirects", d.redirects == RedirectRule::kAny ? "\"any\"" : "\"built-in\"");
  key("Give a folder's index page its folder's URL (the short form of urls = \"folders\").",
      "index_urls", flag(d.index_urls));
  key("The URLs' shape: \"files\", \"folders\" (an index page as its folder), \"clean\" (and "
      "/about for about.html).",
      "urls", "\"files\"");
  key("A folder's URL ends in \"/\" (with \"folders\" and \"clean\").", "trailing_slash",
      flag(d.trailing_slash));
  key("What -o writes: \"xml\", or \"text\", one URL a line (as a FILE ending in .txt).", "format",
      d.text_format ? "\"text\"" : "\"xml\"");
  key("The index pages a server answers a folder with, the one it prefers first.", "index_names",
      TomlList(d.index_names));
  key("Tie each page to its language versions (hreflang links), as xhtml:link (needs \"0.9\").",
      "alternates", flag(d.alternates));
  key("List the images each page shows, as image:image (needs \"0.9\").", "images", flag(d.images));
  key("Hosts besides the site's whose images are listed (\"cdn.example.com\").", "image_hosts",
      TomlList(d.image_hosts));
  key("Give image files entries of their own, as other files.", "image_entries",
      flag(d.image_entries));
  // Tables come last in TOML; none by default, so the example stays a comment.
  text +=
      "# Priority and change frequency by part of the site (changefreq needs \"0.9\"); for\n"
      "# each key the last matching rule decides. None by default, for instance:\n"
      "# [[rules]]\n# match = \"blog/**\"\n# priority = 0.8\n# changefreq = \"weekly\"\n";
  return text;
}

std::string SettingsFileIn(const std::string& directory) {
  return JoinPath(WithoutTrailingSlashes(directory), kSettingsFileName);
}

SiteSettings LoadSiteSettings(FileSystem& fs, const std::string& path, bool required) {
  const std::unique_ptr<ReadableFile> file =
      required ? fs.OpenForReading(path) : OpenIfPresent(fs, path);
  if (!file) return SiteSettings{};
  return ReadSiteSettings(path, file->ReadAll());
}

}  // namespace crear
