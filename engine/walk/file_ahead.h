// What the walk reads of a listed file before it offers it: the types the walk room and
// the entry builder share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/pages/page_head.h"
#include "engine/pages/page_links.h"
#include "platform/file_system.h"

namespace crear {

struct EntryFacts;

// The first bytes of a listed file, read ahead of the walk, and the head of the page they
// begin, when the rules read it.
struct FileAhead {
  FirstBytes first;
  std::optional<PageHead> head;
  // With alternates or images, what the page's entry links to, for a page listed at
  // `links_url`.
  std::optional<PageLinks> links;
  std::string links_url;
};

// What the walk's rules read of the files it lists: safe to call from several threads.
struct FileReads {
  // How many bytes from the start of the file at `path`, listed with `size` bytes; 0 for
  // none.
  std::function<std::size_t(const std::string& path, std::uint64_t size)> bytes;
  // Whether the entry builder reads the bytes of the file at `path`, listed with `size`
  // bytes, themselves; when not, they are dropped once parsed. None: it reads them all.
  std::function<bool(const std::string& path, std::uint64_t size)> keeps_bytes;
  // The page that the bytes of the file at `path` begin, parsed as the rules read it; none
  // for a file that is no page of theirs. None: no file is.
  std::function<std::optional<PageHead>(const std::string& path, std::string_view bytes)> page;
  // What the page at `path` with `head` links to, for its entry, and the URL that assumes;
  // none where the page is listed at no URL. The head's lists of links and images are
  // dropped once used. None: no page links to anything the entry carries.
  std::function<std::optional<std::pair<PageLinks, std::string>>(
      FileSystem& fs, const std::string& path, PageHead& head)>
      links;
  // The entry of the listed file `item`, with what was read of it ahead (null: nothing):
  // its line appended to `out`, what was found in `facts`, and the item's path in `path`
  // where the walk will report it; whether it has a line. Built on the thread that listed
  // the folder, so that the walk only appends it; one that throws is built again by the
  // walk, at its own step. None: the walk builds every entry.
  std::function<bool(FileSystem& fs, const Item& item, FileAhead* ahead, std::string& out,
                     EntryFacts& facts, std::string& path)>
      entry;
};

}  // namespace crear
