#include "app/sitemap_output.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>

#include "app/sitemap_changes.h"
#include "app/sitemap_files.h"
#include "engine/url_entry.h"
#include "engine/xml_escape.h"
#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/real_file_system.h"
#include "platform/text.h"
#include "platform/threads.h"

namespace crear {
namespace {

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Whether `name` is one this program gives a child of `file`: FILE-<n>.xml and the like.
bool IsChildName(const std::string& file, std::string_view name) {
  const std::string pattern = BaseName(ChildName(file, 0));  // "sitemap-0.xml"
  const std::size_t zero = pattern.rfind("-0");
  const std::string_view before = std::string_view(pattern).substr(0, zero + 1);
  const std::string_view after = std::string_view(pattern).substr(zero + 2);
  if (name.size() <= before.size() + after.size() || !name.starts_with(before) ||
      !name.ends_with(after)) {
    return false;
  }
  const std::string_view digits =
      name.substr(before.size(), name.size() - before.size() - after.size());
  return digits.size() <= 9 && digits.front() != '0' &&
         digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// The last path segment of a loc's text, its XML entities and percent escapes decoded.
std::string LastSegment(std::string_view loc) {
  const std::optional<std::string> text = XmlUnescape(loc);
  if (!text) return {};  // none of ours writes another entity
  return PercentDecode(std::string_view(*text).substr(text->rfind('/') + 1));
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The children's public URLs, or none when FILE has none known.
std::optional<std::vector<std::string>> ChildUrls(const OutputOptions& options, std::size_t count) {
  std::string folder_url;
  if (const std::optional<std::string> web_folder =
          FolderInSite(options.file, options.site_folder)) {
    folder_url = ItemUrl(options.server, *web_folder);
  } else if (options.output_url) {
    // Its path percent-encoded as any base's is, escapes kept.
    folder_url = ItemUrl(options.output_url->substr(0, options.output_url->rfind('/') + 1), "");
  } else {
    return std::nullopt;
  }
  std::vector<std::string> urls;
  for (std::size_t i = 0; i < count; ++i) {
    urls.push_back(
        EscapeURL(folder_url +
                  PercentEncode(BaseName(ChildName(options.file, int(i) + 1)), KeepEscapes::kNo)));
  }
  return urls;
}

// The `count` texts that `make` gives, compressed side by side on up to `jobs` threads
// (the children are independent files): each made where it is compressed and dropped
// then, so that only one a thread lies in memory uncompressed.
std::vector<std::string> GzipAll(std::size_t count,
                                 const std::function<std::string(std::size_t)>& make,
                                 unsigned jobs) {
  std::vector<std::string> compressed(count);
  std::vector<std::exception_ptr> failures(count);
  const auto compress = [&](std::size_t i) {
    try {
      compressed[i] = Gzip(make(i));
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  std::atomic<std::size_t> next = 0;
  const auto work = [&](std::size_t) {
    for (std::size_t i; (i = next++) < count;) compress(i);
  };
  {
    ThreadGroup threads;
    threads.Start(std::min<std::size_t>(count, std::max(jobs, 1u)) - 1, work);
    work(0);
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  return compressed;
}

}  // namespace

std::optional<std::string> FolderInSite(const std::string& file, const std::string& site) {
  const std::size_t slash = file.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : file.substr(0, slash);
  char real_folder[PATH_MAX], real_site[PATH_MAX];
  if (realpath(folder.c_str(), real_folder) == nullptr ||
      realpath(site.c_str(), real_site) == nullptr) {
    return std::nullopt;
  }
  std::string inside = real_folder;
  const std::string root = real_site;
  if (!IsInsideFolder(inside, root)) return std::nullopt;
  inside = inside.substr(root == "/" ? 0 : root.size());
  if (inside.empty() || inside.back() != '/') inside += '/';
  return inside;
}

std::vector<std::string> ChildrenOfIndex(const std::string& file) {
  std::string text;
  try {
    // An index holds at most 50,000 locs of 2,048 characters: read no more than a sitemap
    // may hold, whatever stands at FILE.
    text = RealFileSystem().OpenForReading(file)->ReadUpTo(static_cast<std::size_t>(kMaxBytes));
    if (text.starts_with("\x1f\x8b")) text = Gunzip(text, file);
  } catch (const Failure&) {
    return {};  // none to read, or none of ours
  }
  return ChildrenOfIndex(file, text);
}

// Calls `visit` with the text of every loc element of `xml` from `from` on, as written:
// the files this program writes and reads back, whose elements have no attributes.
template <typename Visit>
void ForEachLoc(std::string_view xml, std::size_t from, Visit visit) {
  for (std::size_t at = from; (at = xml.find("<loc>", at)) != std::string_view::npos;) {
    at += 5;
    const std::size_t end = xml.find("</loc>", at);
    if (end == std::string_view::npos) return;
    visit(xml.substr(at, end - at));
    at = end + 6;
  }
}

std::vector<std::string> ChildrenOfIndex(const std::string& file, std::string_view text) {
  const std::size_t root = text.find("<sitemapindex");
  if (root == std::string_view::npos) return {};
  std::vector<std::string> names;
  const std::string folder = FolderOf(file);
  ForEachLoc(text, root, [&](std::string_view loc) {
    const std::string name = LastSegment(loc);
    if (IsChildName(file, name) && name.find('/') == std::string::npos &&
        IsRegularFile(folder + name) &&
        std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  });
  return names;
}

// The protocol's text format of the sitemap `xml` as this program writes it: its URLs, one
// a line, in UTF-8. Read straight from the text, which escapes only the five entities: the
// children of a big site are converted side by side.
std::string AsText(std::string_view xml) {
  std::string text;
  ForEachLoc(xml, 0, [&text](std::string_view loc) {
    if (const std::optional<std::string> url = XmlUnescape(loc)) {
      text += *url;
    } else {
      text += loc;
    }
    text += '\n';
  });
  return text;
}

OutputResult WriteSitemapFiles(const OutputOptions& options, const std::string& text,
                               const std::function<void(const std::string&)>& say) {
  const std::string& file = options.file;
  const bool gzip = file.ends_with(".gz");
  const bool as_text = options.text || file.ends_with(".txt") || file.ends_with(".txt.gz");
  OutputResult result;
  try {
    const std::vector<std::string> old_children = ChildrenOfIndex(file);
    const SitemapParts parts = options.split ? SplitSitemapParts(text) : SitemapParts{};
    std::vector<std::string> new_names;
    std::vector<std::string> written;  // bytes made beforehand, which `set` views
    std::vector<FileToWrite> set;
    if (parts.bodies.size() <= 1) {
      // The text itself where it is written as it is: a big site's is no small copy.
      if (gzip || as_text)
        written.push_back(gzip ? Gzip(as_text ? AsText(text) : text) : AsText(text));
      set.push_back(
          {file, written.empty() ? std::string_view(text) : written.back(), AtPath::kFollowLinks});
    } else {
      const std::size_t count = parts.bodies.size();
      const std::optional<std::vector<std::string>> urls = ChildUrls(options, count);
      if (!urls) {
        say("the sitemap must be split into several files, and " + file +
            " lies outside the site: give its public URL with --output-url");
        return {OutputResult::Ending::kNoPublicUrl, 0};
      }
      const std::string index = SitemapIndex(*urls, parts.bodies, options.ns);
      const auto child = [&parts, as_text](std::size_t i) {
        return as_text ? AsText(parts.File(i)) : parts.File(i);
      };
      if (gzip) written = GzipAll(count, child, options.jobs);
      for (std::size_t i = 0; i < count; ++i) {
        const std::string name = ChildName(file, int(i) + 1);
        new_names.push_back(BaseName(name));
        if (gzip) {
          set.push_back({name, written[i], AtPath::kReplaceWhatIsThere});
        } else {
          // Made when written: the children of a big site are the size of its text.
          // `child` by value: the set is written past this block, `parts` with it.
          set.push_back({name, {}, AtPath::kReplaceWhatIsThere, [child, i] { return child(i); }});
        }
      }
      written.push_back(gzip ? Gzip(index) : index);
      // The index last, so that no reader sees it name a file that is not there yet.
      set.push_back({file, written.back(), AtPath::kFollowLinks});
      result.files = count;
    }
    ReplaceFiles(set);
    // Children of an earlier, larger run are no longer listed anywhere.
    const std::string folder = FolderOf(file);
    for (const std::string& name : old_children) {
      if (std::find(new_names.begin(), new_names.end(), name) != new_names.end()) continue;
      const std::string path = folder + name;
      if (IsRegularFile(path) && unlink(path.c_str()) == 0 && !options.quiet) {
        say("removed " + path + ", which the earlier index named and this one does not");
      }
    }
  } catch (const Failure& failure) {
    say("cannot write the sitemap: " + failure.info().Description);
    return {OutputResult::Ending::kFailed, 0};
  }
  return result;
}

}  // namespace crear
