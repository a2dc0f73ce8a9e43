#include "app/sitemap_page.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "app/sets/sitemap_files.h"
#include "engine/pages/page_rules.h"
#include "engine/protocol/xml_escape.h"
#include "platform/failure.h"
#include "platform/real_file_system.h"
#include "platform/text.h"

namespace crear {
namespace {

constexpr char kStyle[] =
    "body{font:1rem/1.5 system-ui,sans-serif;margin:2rem auto;max-width:60rem;padding:0 1rem;"
    "color:#1a1a1a;background:#fff}h1{font-size:1.5rem}ul{list-style:none;padding-left:1.25rem}"
    "body>ul{padding-left:0}li{margin:.15rem 0}.folder>span{font-weight:600}"
    ".count,time{color:#555;font-size:.9em}a{color:#0645ad}"
    "@media print{a{color:#000;text-decoration:none}}"
    "@media (prefers-color-scheme:dark){body{color:#eee;background:#111}.count,time{color:#bbb}"
    "a{color:#8ab4f8}}";

std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscapedHtml(out, text);
  return out;
}

// "3 pages and 2 files", "1 page", "4 files": pages (HTML) and other files apart.
std::string PagesAndFiles(std::size_t pages, std::size_t files) {
  if (files == 0) return Counted(pages, "page", "pages");
  if (pages == 0) return Counted(files, "file", "files");
  return Counted(pages, "page", "pages") + " and " + Counted(files, "file", "files");
}

// An entry's line of its page, and what its link reads: its title, else its name. The
// name in brackets goes into the link too where another of its folder reads the same.
struct EntryText {
  std::string line;
  std::string text;      // what the link reads
  std::size_t link_end;  // where its "</a>" stands in `line`
  std::string named;     // " (NAME)", escaped
};

// `name`: the entry's name in its folder ("a.html", "guide/"); "" for the site's root.
EntryText EntryLine(std::string_view url, std::string_view name,
                    std::optional<std::string_view> title, std::string_view lastmod) {
  EntryText entry;
  if (name.empty()) name = "/";
  entry.text = Escaped(title ? *title : name);
  entry.line = "<li><a href=\"" + Escaped(url) + "\">" + entry.text;
  entry.link_end = entry.line.size();
  entry.line += "</a>";
  if (!lastmod.empty()) {
    entry.line += " <time datetime=\"" + Escaped(lastmod) + "\">" + Escaped(lastmod.substr(0, 10)) +
                  "</time>";
  }
  entry.line += "</li>\n";
  entry.named = " (" + Escaped(name) + ")";
  return entry;
}

// A page up to its list's items, and after them; `lang` the html lang, if any.
std::string PageTop(const std::string& server, const std::string& heading, std::size_t pages,
                    std::size_t files, const std::string& lang) {
  const std::string html = lang.empty() ? "<html>" : "<html lang=\"" + Escaped(lang) + "\">";
  return "<!DOCTYPE html>\n" + html +
         "<head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         Escaped(heading) + "</title><style>" + kStyle +
         "</style></head>\n<body>\n"
         "<h1>" +
         Escaped(heading) + "</h1>\n<p>" + PagesAndFiles(pages, files) + " of <a href=\"" +
         Escaped(server) + "\">" + Escaped(server) + "</a></p>\n<ul>\n";
}
constexpr std::string_view kPageTail = "</ul>\n</body></html>\n";

}  // namespace

bool IsSitemapPage(const std::string& path) {
  // Every page of ours begins the same way up to its style, the lang aside.
  const std::optional<std::string> first = FirstBytesOfFileAt(path, 16384);
  if (!first) return false;
  const std::string& start = *first;
  return start.starts_with("<!DOCTYPE html>\n<html") &&
         start.find("<head><meta charset=\"utf-8\"><meta name=\"viewport\"") != std::string::npos &&
         start.find(std::string("</title><style>") + kStyle) != std::string::npos;
}

std::vector<std::string> PagesOfEarlierSet(const std::string& file) {
  // A first page links one page a top-level folder: no more than a sitemap may hold.
  constexpr std::size_t kMostRead = 8 << 20;
  std::string html;
  try {
    html = RealFileSystem().OpenForReading(file)->ReadUpTo(kMostRead);
  } catch (const Failure&) {
    return {};
  }
  const std::string folder = FolderPrefixOf(file);
  std::vector<std::string> names;
  // The links to its other pages, as ForEachSitemapPage writes them.
  constexpr std::string_view kLink = "<li class=\"folder\"><a href=\"";
  for (std::size_t at = 0; (at = html.find(kLink, at)) != std::string::npos;) {
    at += kLink.size();
    const std::size_t end = html.find('"', at);
    if (end == std::string::npos) break;
    // Escaped as Escaped writes it: the XML entities, and "&#39;" for an apostrophe.
    std::string name;
    for (std::size_t i = at; i < end; ++i) {
      if (html.compare(i, 5, "&#39;") == 0) {
        name += "&apos;";
        i += 4;
      } else {
        name += html[i];
      }
    }
    const std::optional<std::string> unescaped = XmlUnescape(name);
    struct stat st {};
    if (unescaped && IsChildName(file, *unescaped) && unescaped->find('/') == std::string::npos &&
        lstat((folder + *unescaped).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        std::find(names.begin(), names.end(), *unescaped) == names.end()) {
      names.push_back(*unescaped);
    }
    at = end;
  }
  return names;
}

namespace {

// Where an entry's line lies among the lines kept: its bytes, then its " (NAME)".
struct Line {
  std::uint64_t at;
  std::uint32_t size;
  std::uint32_t link_end;
  std::uint32_t named_size;
  std::uint64_t text;  // the hash of what its link reads
};

}  // namespace

// A folder of the tree: its entries and its subfolders, in the order the walk met them.
struct SitemapPageSet::Node {
  std::vector<Line> entries;
  std::vector<std::pair<std::string, std::unique_ptr<Node>>> folders;
  // `folders` by name, as a folder may hold many thousands.
  std::unordered_map<std::string, Node*> by_name;
  std::size_t pages = 0, files = 0;  // entries at or below it, pages (HTML) and the others
  std::size_t count() const { return pages + files; }

  Node& Folder(std::string_view name) {
    Node*& found = by_name[std::string(name)];
    if (found == nullptr) {
      found = folders.emplace_back(std::string(name), std::make_unique<Node>()).second.get();
    }
    return *found;
  }
};

// Hands on the lines kept, read back in runs.
class SitemapPageSet::Reader final {
 public:
  Reader(const SpoolFile& lines, const std::function<void(std::string_view)>& append)
      : lines_(lines), append_(append) {}
  ~Reader() = default;
  void Entry(Line line) {
    if (size_ > 0 && (at_ + size_ != line.at || size_ >= kRun)) Flush();
    if (size_ == 0) at_ = line.at;
    size_ += line.size;
  }
  void Text(std::string_view text) {
    Flush();
    append_(text);
  }
  // An entry whose link must show its name, read back whole.
  void Named(Line line) {
    Flush();
    ReadBack(line.at, line.size + line.named_size);
    std::string composed = buffer_.substr(0, line.size);
    composed.insert(line.link_end, buffer_, line.size, line.named_size);
    append_(composed);
  }
  void Flush() {
    if (size_ == 0) return;
    ReadBack(at_, size_);
    append_(buffer_);
    size_ = 0;
  }

 private:
  // `size` bytes of the lines kept from `at`, into `buffer_`.
  void ReadBack(std::uint64_t at, std::size_t size) {
    buffer_.clear();
    if (!lines_.ReadAt(at, size, buffer_) || buffer_.size() != size) {
      throw Failure(EIO, "SitemapPageSet", "the page's lines kept cannot be read back");
    }
  }

  static constexpr std::size_t kRun = std::size_t{1} << 20;
  const SpoolFile& lines_;
  const std::function<void(std::string_view)>& append_;
  std::uint64_t at_ = 0;
  std::size_t size_ = 0;
  std::string buffer_;
};

SitemapPageSet::SitemapPageSet(std::string file, std::string server)
    : file_(std::move(file)), server_(std::move(server)), root_(std::make_unique<Node>()) {}

SitemapPageSet::~SitemapPageSet() = default;

void SitemapPageSet::Add(std::string_view url, std::string_view web_path,
                         std::optional<std::string_view> title, std::string_view lastmod,
                         std::optional<std::string_view> lang) {
  const bool page = IsHtmlPage(web_path);
  // Where it is filed, and under what name: a folder's index page listed at its folder's
  // URL (folder or clean URLs, index_urls) stands in the folder above, under its folder's
  // name, not as a folder of one page.
  std::string_view placed = web_path;
  std::string name;
  if (const std::size_t slash = web_path.rfind('/');
      page && url.ends_with('/') && slash != std::string_view::npos && slash > 0) {
    placed = web_path.substr(0, slash);
    name = std::string(placed.substr(placed.rfind('/') + 1)) + "/";
  } else {
    name = web_path.substr(web_path.rfind('/') + 1);
  }
  const EntryText entry = EntryLine(url, name, title, lastmod);
  if (page && lang && !TrimBlanks(*lang).empty()) {
    std::string key(TrimBlanks(*lang));
    for (char& c : key) c = AsciiLower(c);
    ++langs_[key];
  }
  const auto counted = [page](Node& node) { ++(page ? node.pages : node.files); };
  Node* node = root_.get();
  counted(*node);
  std::string_view path = placed;
  if (path.starts_with('/')) path.remove_prefix(1);
  for (std::size_t slash; (slash = path.find('/')) != std::string_view::npos;) {
    node = &node->Folder(path.substr(0, slash));
    counted(*node);
    path.remove_prefix(slash + 1);
  }
  const std::uint64_t text = std::hash<std::string>{}(entry.text);
  node->entries.push_back(Line{lines_.size(), static_cast<std::uint32_t>(entry.line.size()),
                               static_cast<std::uint32_t>(entry.link_end),
                               static_cast<std::uint32_t>(entry.named.size()), text});
  lines_.Append(entry.line);
  lines_.Append(entry.named);
}

void SitemapPageSet::Entries(Reader& out, const Node& node) const {
  // How many of its entries each link text reads: those that read alike show names. Counted
  // here, a folder at a time, rather than held for every folder all the run.
  std::unordered_map<std::uint64_t, std::uint32_t> texts;
  texts.reserve(node.entries.size());
  for (const Line& line : node.entries) ++texts[line.text];
  for (const Line& line : node.entries) {
    if (texts.at(line.text) > 1) {
      out.Named(line);
    } else {
      out.Entry(line);
    }
  }
}

void SitemapPageSet::Folder(Reader& out, const std::string& name, const Node& node) const {
  out.Text("<li class=\"folder\"><span>" + Escaped(name) + "/</span> <span class=\"count\">(" +
           PagesAndFiles(node.pages, node.files) + ")</span>\n<ul>\n");
  Entries(out, node);
  for (const auto& [folder, below] : node.folders) Folder(out, folder, *below);
  out.Text("</ul></li>\n");
}

std::string SitemapPageSet::Lang() const {
  // The one most pages declare; of equals, the first by its text.
  const std::pair<const std::string, std::size_t>* most = nullptr;
  for (const auto& declared : langs_) {
    if (most == nullptr || declared.second > most->second ||
        (declared.second == most->second && declared.first < most->first)) {
      most = &declared;
    }
  }
  return most == nullptr ? std::string() : most->first;
}

std::size_t SitemapPageSet::Pages() const {
  return root_->count() <= kEntriesOnOnePage ? 1 : root_->folders.size() + 1;
}

void SitemapPageSet::Write(const std::function<void(const std::string&)>& begin,
                           const std::function<void(std::string_view)>& append) const {
  const Node& root = *root_;
  const std::string heading = "Sitemap of " + server_;
  const std::string lang = Lang();
  Reader out(lines_, append);
  if (root.count() <= kEntriesOnOnePage) {
    begin(file_);
    out.Text(PageTop(server_, heading, root.pages, root.files, lang));
    Entries(out, root);
    for (const auto& [folder, node] : root.folders) Folder(out, folder, *node);
    out.Text(kPageTail);
    return;
  }
  // One page a top-level folder, linked from the first with its count.
  int number = 0;
  for (const auto& [folder, node] : root.folders) {
    begin(ChildName(file_, ++number));
    out.Text(PageTop(server_, heading + ": " + folder + "/", node->pages, node->files, lang));
    Folder(out, folder, *node);
    out.Text(kPageTail);
  }
  begin(file_);
  out.Text(PageTop(server_, heading, root.pages, root.files, lang));
  Entries(out, root);
  number = 0;
  for (const auto& [folder, node] : root.folders) {
    out.Text("<li class=\"folder\"><a href=\"" + Escaped(BaseName(ChildName(file_, ++number))) +
             "\">" + Escaped(folder) + "/</a> <span class=\"count\">(" +
             PagesAndFiles(node->pages, node->files) + ")</span></li>\n");
  }
  out.Text(kPageTail);
}

std::vector<std::pair<std::string, std::string>> SitemapPages(const std::vector<PageEntry>& entries,
                                                              const std::string& file,
                                                              const std::string& server) {
  SitemapPageSet set(file, server);
  for (const PageEntry& entry : entries) {
    set.Add(entry.url, entry.web_path,
            entry.title ? std::optional<std::string_view>(*entry.title) : std::nullopt,
            entry.lastmod,
            entry.lang ? std::optional<std::string_view>(*entry.lang) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::string>> pages;
  set.Write([&pages](const std::string& name) { pages.emplace_back(name, std::string()); },
            [&pages](std::string_view piece) { pages.back().second += piece; });
  // The first page first.
  std::rotate(pages.rbegin(), pages.rbegin() + 1, pages.rend());
  return pages;
}

}  // namespace crear
