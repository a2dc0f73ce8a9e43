#include "app/sitemap_page.h"

#include <sys/stat.h>

#include <algorithm>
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

// A folder of the tree: its entries and its subfolders, in the order the walk met them.
struct Node {
  std::vector<const PageEntry*> entries;
  std::vector<std::pair<std::string, std::unique_ptr<Node>>> folders;
  // `folders` by name, as a folder may hold many thousands.
  std::unordered_map<std::string, Node*> by_name;
  std::size_t count = 0;  // entries at or below it

  Node& Folder(const std::string& name) {
    Node*& found = by_name[name];
    if (found == nullptr) found = folders.emplace_back(name, std::make_unique<Node>()).second.get();
    return *found;
  }
};

Node Tree(const std::vector<PageEntry>& entries) {
  Node root;
  for (const PageEntry& entry : entries) {
    Node* node = &root;
    ++root.count;
    std::string_view path = entry.web_path;
    if (path.starts_with('/')) path.remove_prefix(1);
    for (std::size_t slash; (slash = path.find('/')) != std::string_view::npos;) {
      node = &node->Folder(std::string(path.substr(0, slash)));
      ++node->count;
      path.remove_prefix(slash + 1);
    }
    node->entries.push_back(&entry);
  }
  return root;
}

std::string Count(std::size_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

void AppendEntry(std::string& html, const PageEntry& entry) {
  std::string_view name = entry.web_path;
  name.remove_prefix(name.rfind('/') + 1);
  html += "<li><a href=\"" + Escaped(entry.url) + "\">" +
          Escaped(entry.title ? *entry.title : std::string(name.empty() ? "/" : name)) + "</a>";
  if (!entry.lastmod.empty()) {
    html += " <time datetime=\"" + Escaped(entry.lastmod) + "\">" +
            Escaped(entry.lastmod.substr(0, 10)) + "</time>";
  }
  html += "</li>\n";
}

void AppendFolder(std::string& html, const std::string& name, const Node& node) {
  html += "<li class=\"folder\"><span>" + Escaped(name) + "/</span> <span class=\"count\">(" +
          Count(node.count) + ")</span>\n<ul>\n";
  for (const PageEntry* entry : node.entries) AppendEntry(html, *entry);
  for (const auto& [folder, below] : node.folders) AppendFolder(html, folder, *below);
  html += "</ul></li>\n";
}

std::string Page(const std::string& server, const std::string& heading, std::size_t count,
                 const std::string& body) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         Escaped(heading) + "</title><style>" + kStyle +
         "</style></head>\n<body>\n"
         "<h1>" +
         Escaped(heading) + "</h1>\n<p>" + Count(count) + " of <a href=\"" + Escaped(server) +
         "\">" + Escaped(server) + "</a></p>\n<ul>\n" + body + "</ul>\n</body></html>\n";
}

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

void ForEachSitemapPage(const std::vector<PageEntry>& entries, const std::string& file,
                        const std::string& server,
                        const std::function<void(const std::string&, std::string)>& visit) {
  const Node root = Tree(entries);
  const std::string heading = "Sitemap of " + server;
  if (entries.size() <= kEntriesOnOnePage) {
    std::string body;
    for (const PageEntry* entry : root.entries) AppendEntry(body, *entry);
    for (const auto& [folder, node] : root.folders) AppendFolder(body, folder, *node);
    visit(file, Page(server, heading, root.count, body));
    return;
  }
  // One page a top-level folder, linked from the first with its count.
  std::string first;
  for (const PageEntry* entry : root.entries) AppendEntry(first, *entry);
  int number = 0;
  for (const auto& [folder, node] : root.folders) {
    const std::string child = ChildName(file, ++number);
    first += "<li class=\"folder\"><a href=\"" + Escaped(BaseName(child)) + "\">" +
             Escaped(folder) + "/</a> <span class=\"count\">(" + Count(node->count) +
             ")</span></li>\n";
    std::string body;
    AppendFolder(body, folder, *node);
    visit(child, Page(server, heading + ": " + folder + "/", node->count, body));
  }
  visit(file, Page(server, heading, root.count, first));
}

std::vector<std::pair<std::string, std::string>> SitemapPages(const std::vector<PageEntry>& entries,
                                                              const std::string& file,
                                                              const std::string& server) {
  std::vector<std::pair<std::string, std::string>> pages;
  ForEachSitemapPage(entries, file, server, [&pages](const std::string& name, std::string html) {
    pages.emplace_back(name, std::move(html));
  });
  // The first page first.
  std::rotate(pages.rbegin(), pages.rbegin() + 1, pages.rend());
  return pages;
}

}  // namespace crear
