// The command line's output writer: the sitemap text written where -o says, split into
// children and an index past the protocol's limits, gzip-compressed for a name ending in
// ".gz", and replacing the files of an earlier run together or not at all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/protocol.h"

namespace crear {

struct OutputOptions {
  std::string file;   // -o FILE; a link there is followed, as for any file the user names
  bool split = true;  // false: one file whatever its size (--no-split)
  // The site's folder and base URL, for the children's URLs when FILE lies in the site.
  std::string site_folder;
  std::string server;
  // FILE's public URL (--output-url), checked already: for a FILE outside the site.
  std::optional<std::string> output_url;
  std::string_view ns;  // the index's namespace
  bool quiet = false;   // say failures only, not the children removed
  unsigned jobs = 1;    // threads that compress the children, this one included
  // The protocol's text format, one URL a line (also for a FILE ending in .txt or .txt.gz);
  // children split from it are text too, and FILE their index, which has only an XML form.
  bool text = false;
  // The most a file may hold, past which the text is split: the protocol's limits, frame
  // included (smaller in tests).
  std::uint64_t max_entries = kMaxEntries;
  std::uint64_t max_bytes = kMaxBytes;
};

// What WriteSitemapFiles did.
struct OutputResult {
  enum class Ending { kWritten, kNoPublicUrl, kFailed };
  Ending ending = Ending::kWritten;
  std::size_t files = 1;  // the sitemaps written (children when split)
};

// Takes the sitemap text as it is made and writes it as WriteSitemapFiles does, so that a
// big site's text need not lie in memory whole: it holds the lines of at most one child
// (50,000 entries) at a time, and with gzip up to four more being compressed on threads of
// their own. Used from one thread.
class SitemapWriter final {
 public:
  // `tail`: the lines that will end the text, which the children cut before its end get
  // (and their size counts); the last child gets the text's own.
  SitemapWriter(OutputOptions options, std::function<void(const std::string&)> say,
                std::string tail);
  ~SitemapWriter();  // without Finish: every file is left as it was, no temporary behind
  SitemapWriter(const SitemapWriter&) = delete;
  SitemapWriter& operator=(const SitemapWriter&) = delete;

  // The text's next bytes. Never throws but bad_alloc: a failure to write is kept, the
  // rest of the text is dropped, and Finish says it.
  void Take(std::string_view text);
  // Once the whole text is taken: puts the set in place, removes the children of an earlier
  // index that this one does not name, and says what went wrong, as WriteSitemapFiles does.
  OutputResult Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Writes `text` as `options` say. The children are named FILE-1.xml, FILE-2.xml, ... beside
// FILE; a link or anything else that stands at a child's name is replaced, never written
// through. Every file is written to a temporary first and renamed into place once all are
// complete (children first, the index last). Afterwards the children that FILE's earlier
// index named, that lie beside it as regular files and that this set does not have are
// removed, each said through `say`; nothing else is ever removed. A failure, said through
// `say`, leaves every file as it was.
OutputResult WriteSitemapFiles(const OutputOptions& options, const std::string& text,
                               const std::function<void(const std::string&)>& say);

// The names (not paths) of the children that the sitemap index at `file` (plain or gzip)
// names and that lie beside it as regular files, named as this program names children;
// none when `file` is no index or cannot be read.
std::vector<std::string> ChildrenOfIndex(const std::string& file);
// The same, from the index's `text` as already read (gunzipped).
std::vector<std::string> ChildrenOfIndex(const std::string& file, std::string_view text);

// Where `file` lies below the site's folder `site`: its folder's web path ("/" or
// "/docs/"), or none when it lies elsewhere.
std::optional<std::string> FolderInSite(const std::string& file, const std::string& site);

}  // namespace crear
