#include "app/sitemap_page.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "app/sitemap_files.h"
#include "engine/xml_escape.h"
#include "platform/failure.h"
#include "platform/real_file_system.h"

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
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Count(std::size_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

// An entry's line of its page.
std::string EntryLine(std::string_view url, std::string_view web_path,
                      std::optional<std::string_view> title, std::string_view lastmod) {
  std::string_view name = web_path;
  name.remove_prefix(name.rfind('/') + 1);
  std::string html = "<li><a href=\"" + Escaped(url) + "\">" +
                     Escaped(title ? *title : (name.empty() ? std::string_view("/") : name)) +
                     "</a>";
  if (!lastmod.empty()) {
    html += " <time datetime=\"" + Escaped(lastmod) + "\">" + Escaped(lastmod.substr(0, 10)) +
            "</time>";
  }
  html += "</li>\n";
  return html;
}

// A page up to its list's items, and after them.
std::string PageHead(const std::string& server, const std::string& heading, std::size_t count) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         Escaped(heading) + "</title><style>" + kStyle +
         "</style></head>\n<body>\n"
         "<h1>" +
         Escaped(heading) + "</h1>\n<p>" + Count(count) + " of <a href=\"" + Escaped(server) +
         "\">" + Escaped(server) + "</a></p>\n<ul>\n";
}
constexpr std::string_view kPageTail = "</ul>\n</body></html>\n";

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

std::vector<std::string> PagesOfEarlierSet(const std::string& file) {
  // A first page links one page a top-level folder: no more than a sitemap may hold.
  constexpr std::size_t kMostRead = 8 << 20;
  std::string html;
  try {
    html = RealFileSystem().OpenForReading(file)->ReadUpTo(kMostRead);
  } catch (const Failure&) {
    return {};
  }
  const std::string folder = file.substr(0, file.rfind('/') + 1);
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

// Where an entry's line lies among the lines kept.
struct Line {
  std::uint64_t at;
  std::uint32_t size;
};

}  // namespace

// A folder of the tree: its entries and its subfolders, in the order the walk met them.
struct SitemapPageSet::Node {
  std::vector<Line> entries;
  std::vector<std::pair<std::string, std::unique_ptr<Node>>> folders;
  // `folders` by name, as a folder may hold many thousands.
  std::unordered_map<std::string, Node*> by_name;
  std::size_t count = 0;  // entries at or below it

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
  void Flush() {
    if (size_ == 0) return;
    buffer_.clear();
    if (!lines_.ReadAt(at_, size_, buffer_) || buffer_.size() != size_) {
      throw Failure(EIO, "SitemapPageSet", "the page's lines kept cannot be read back");
    }
    append_(buffer_);
    size_ = 0;
  }

 private:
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
                         std::optional<std::string_view> title, std::string_view lastmod) {
  const std::string line = EntryLine(url, web_path, title, lastmod);
  Node* node = root_.get();
  ++node->count;
  std::string_view path = web_path;
  if (path.starts_with('/')) path.remove_prefix(1);
  for (std::size_t slash; (slash = path.find('/')) != std::string_view::npos;) {
    node = &node->Folder(path.substr(0, slash));
    ++node->count;
    path.remove_prefix(slash + 1);
  }
  node->entries.push_back(Line{lines_.size(), static_cast<std::uint32_t>(line.size())});
  lines_.Append(line);
}

void SitemapPageSet::Folder(Reader& out, const std::string& name, const Node& node) const {
  out.Text("<li class=\"folder\"><span>" + Escaped(name) + "/</span> <span class=\"count\">(" +
           Count(node.count) + ")</span>\n<ul>\n");
  for (const Line& line : node.entries) out.Entry(line);
  for (const auto& [folder, below] : node.folders) Folder(out, folder, *below);
  out.Text("</ul></li>\n");
}

void SitemapPageSet::Write(const std::function<void(const std::string&)>& begin,
                           const std::function<void(std::string_view)>& append) const {
  const Node& root = *root_;
  const std::string heading = "Sitemap of " + server_;
  Reader out(lines_, append);
  if (root.count <= kEntriesOnOnePage) {
    begin(file_);
    out.Text(PageHead(server_, heading, root.count));
    for (const Line& line : root.entries) out.Entry(line);
    for (const auto& [folder, node] : root.folders) Folder(out, folder, *node);
    out.Text(kPageTail);
    return;
  }
  // One page a top-level folder, linked from the first with its count.
  int number = 0;
  for (const auto& [folder, node] : root.folders) {
    begin(ChildName(file_, ++number));
    out.Text(PageHead(server_, heading + ": " + folder + "/", node->count));
    Folder(out, folder, *node);
    out.Text(kPageTail);
  }
  begin(file_);
  out.Text(PageHead(server_, heading, root.count));
  for (const Line& line : root.entries) out.Entry(line);
  number = 0;
  for (const auto& [folder, node] : root.folders) {
    out.Text("<li class=\"folder\"><a href=\"" + Escaped(BaseName(ChildName(file_, ++number))) +
             "\">" + Escaped(folder) + "/</a> <span class=\"count\">(" + Count(node->count) +
             ")</span></li>\n");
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
            entry.lastmod);
  }
  std::vector<std::pair<std::string, std::string>> pages;
  set.Write([&pages](const std::string& name) { pages.emplace_back(name, std::string()); },
            [&pages](std::string_view piece) { pages.back().second += piece; });
  // The first page first.
  std::rotate(pages.rbegin(), pages.rbegin() + 1, pages.rend());
  return pages;
}

}  // namespace crear
