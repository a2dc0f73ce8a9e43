// The command line's sitemap writer: the entries written where -o says, split into
// children and an index past the protocol's limits, gzip-compressed for a name ending in
// ".gz", as part of the run's one set of outputs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pages/news_entry.h"
#include "engine/protocol/protocol.h"
#include "engine/run/entry_sink.h"
#include "platform/atomic_file.h"
#include "platform/threads.h"

namespace crear {

struct OutputOptions {
  std::string file;   // -o FILE; a link there is followed, as for any file the user names
  bool split = true;  // false: one file whatever its size (--no-split)
  // The site's folder and base URL, for the children's URLs when FILE lies in the site.
  std::string site_folder;
  std::string server;
  // FILE's public URL (--output-url), checked already: for a FILE outside the site.
  std::optional<std::string> output_url;
  std::string_view ns;         // the index's namespace
  bool quiet = false;          // say failures only, not the children removed
  unsigned jobs = 1;           // threads that compress the children, this one included
  Workers* workers = nullptr;  // where those beside this one come from; none: this one alone
  // The protocol's text format, one URL a line (also for a FILE ending in .txt or .txt.gz);
  // children split from it are text too, and FILE their index, which has only an XML form.
  bool text = false;
  // The most a file may hold, past which the text is split: the protocol's limits, frame
  // included (smaller in tests).
  std::uint64_t max_entries = kMaxEntries;
  std::uint64_t max_bytes = kMaxBytes;
  // The most news:news entries a file may hold (news search's limit), past which it is split.
  std::uint64_t max_news = kMaxNewsEntries;
};

// What a SitemapWriter did.
struct OutputResult {
  enum class Ending {
    kWritten,
    kNoPublicUrl,  // split, FILE outside the site and no --output-url: a usage error
    kCannotSplit,  // split, and FILE a device or named pipe, with nothing beside it
    kFailed,
  };
  Ending ending = Ending::kWritten;
  std::size_t files = 1;  // the sitemaps written (children when split)
};

// Takes the sitemap as the run makes it and stages its files in `set`, the run's set of
// outputs, which its owner commits: FILE, or past the protocol's limits children named
// FILE-1.xml, FILE-2.xml, ... beside FILE (a link or anything else that stands at a
// child's name is replaced, never written through) and FILE their index, added to the set
// last. It holds the entries of at most one child (50,000) at a time, and with gzip up to
// four more being compressed on threads of its own. Used from one thread.
class SitemapWriter final : public EntrySink {
 public:
  // `tail`: the lines that the children cut before the text's end get, after their
  // entries (and their size counts); the last child gets the text's own.
  SitemapWriter(OutputOptions options, FileSetWriter& set, std::string tail);
  ~SitemapWriter() override;
  SitemapWriter(const SitemapWriter&) = delete;
  SitemapWriter& operator=(const SitemapWriter&) = delete;

  // Never throw but bad_alloc: a failure to write is kept, the rest is dropped, and
  // Stage says it.
  void Frame(std::string_view line) override;
  void Entry(const SitemapEntry& entry) override;
  // Once the whole sitemap is taken: stages the rest (the last child and the index, or the
  // one file) and reads which children the earlier index names. On failure, `failure`
  // says why; the set must then not be committed.
  OutputResult Stage();
  const std::string& failure() const;
  // Once `set` is committed: removes the children of the earlier index that this set does
  // not have (regular files beside FILE, named as this program names children), each said
  // through `say` unless quiet; nothing else is ever removed. The earlier index's other
  // children that stay are named in one warning.
  void RemoveEarlierChildren(const std::function<void(const std::string&)>& say);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The names (not paths) of the children that the sitemap index at `file` (plain or gzip)
// names and that lie beside it as regular files, named as this program names children;
// none when `file` is no index or cannot be read. With `others`, the files of the rest of
// its children, where ChildFileOf finds them.
std::vector<std::string> ChildrenOfIndex(const std::string& file,
                                         std::vector<std::string>* others = nullptr);

// Where `file` lies below the site's folder `site`: its folder's web path ("/" or
// "/docs/"), or none when it lies elsewhere.
std::optional<std::string> FolderInSite(const std::string& file, const std::string& site);

}  // namespace crear
