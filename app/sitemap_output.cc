#include "app/sitemap_output.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>

#include "app/sets/sitemap_files.h"
#include "app/sets/sitemap_reader.h"
#include "engine/protocol/xml_escape.h"
#include "engine/urls/percent_encoding.h"
#include "engine/walk/url_entry.h"
#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/file_system.h"
#include "platform/ordered_jobs.h"
#include "platform/spool_file.h"
#include "platform/text.h"
#include "platform/threads.h"

namespace crear {
namespace {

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

// The child `head`, `body`, `tail` gzip-compressed, in pieces: it is never copied whole.
std::string GzipChild(std::string_view head, const std::string& body, const std::string& tail) {
  GzipStream stream;
  std::string out;
  for (const std::string_view piece : {head, std::string_view(body), std::string_view(tail)}) {
    stream.Add(piece, out);
  }
  stream.End(out);
  out.shrink_to_fit();
  return out;
}

// What a child being written piece by piece gathers before it goes to its file.
constexpr std::size_t kWrittenAt = std::size_t{1} << 20;
// Children in memory at once with gzip, being compressed or waiting to be written.
constexpr unsigned kChildrenInFlight = 4;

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

std::vector<std::string> ChildrenOfIndex(const std::string& file,
                                         std::vector<std::string>* others) {
  std::vector<std::string> names;
  const std::string folder = FolderPrefixOf(file);
  struct stat st {};
  const IndexFolder index =
      others != nullptr && stat(file.c_str(), &st) == 0 ? IndexFolderOf(file, st) : IndexFolder{};
  const SitemapEntryVisit child = [&](std::string_view loc, std::string_view) {
    const std::string name = LastSegment(loc);
    if (IsChildName(file, name) && name.find('/') == std::string::npos &&
        IsRegularFile(folder + name)) {
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      return;
    }
    if (others == nullptr || index.inside.empty()) return;
    std::string why;
    const std::string path = ChildFileOf(index, std::string(loc), &why);
    if (!path.empty() && std::find(others->begin(), others->end(), path) == others->end()) {
      others->push_back(path);
    }
  };
  // None to read, or none of ours, is none to remove.
  ReadSitemapFile(
      file, [](std::string_view, std::string_view) {}, &child);
  return names;
}

struct SitemapWriter::State {
  enum class Mode {
    kHolding,  // every entry so far fits one file: held until the text ends or one does not
    kSplit,    // children are written as each is complete
    kOneFile,  // --no-split: written as it comes
    kDropped,  // nothing more is written; `failure` says why, if anything failed
  };

  State(OutputOptions options_in, FileSetWriter& set_in, std::string tail_in)
      : options(std::move(options_in)),
        set(set_in),
        tail(std::move(tail_in)),
        gzip(options.file.ends_with(".gz")),
        as_text(options.text || options.file.ends_with(".txt") ||
                options.file.ends_with(".txt.gz")) {}

  template <typename Work>
  void Guarded(Work&& work);
  void Add(std::string_view line, std::string_view url, std::string_view lastmod, bool news);
  void Cut(std::string_view child_tail);
  // The next child's place in `set`, its file replacing whatever is there.
  std::size_t AddChild();
  void WriteChild(std::initializer_list<std::string_view> pieces);
  void OpenOne();
  void PutOne(std::string_view bytes);
  void FlushOne();
  void WriteOne(std::string_view bytes);
  void Drop(OutputResult::Ending why, std::string message);
  void Write();
  // The entries held so far, in pieces of at most kWrittenAt: `spooled`, then `body`.
  template <typename Take>
  void HeldPieces(Take&& take);
  std::string HeldWhole();

  const OutputOptions options;
  FileSetWriter& set;
  const std::string tail;
  const bool gzip;
  const bool as_text;
  Mode mode = Mode::kHolding;
  bool in_entries = false;
  std::string head;  // the frame's lines before the first entry
  std::string body;  // the entries of the child being made (text: their URLs)
  // While holding, the entries before `body`: a child of entries with alternates (up to
  // 50 MB, twice that as a string grows) waits on disk for the text to end or a cut.
  std::optional<SpoolFile> spooled;
  std::uint64_t body_bytes = 0;  // their size as XML, which the limits count
  std::uint64_t in_file = 0;
  std::uint64_t news_in_file = 0;   // its entries with news:news
  std::string newest_in_file;       // the newest lastmod of the child being made
  std::string held;                 // the frame's lines after the last entry so far
  std::vector<std::string> newest;  // each child's newest lastmod
  std::size_t children_written = 0;
  std::size_t one_file = 0;  // FILE's place in `set`, in kOneFile
  std::string one_held;      // its bytes not written yet
  // Once split, without gzip: the child being made, whose entries go to its file as `body`
  // passes kWrittenAt, so that no child is held whole.
  std::optional<std::size_t> open_child;
  std::optional<GzipStream> stream;
  // Children compressed on threads of their own while the text goes on.
  std::unique_ptr<OrderedJobs<std::string>> queue;
  std::vector<std::string> old_children;    // what the earlier index named, read at Stage
  std::vector<std::string> other_children;  // its children of other names (a generator's)
  OutputResult::Ending ending = OutputResult::Ending::kWritten;
  std::string failure;
};

template <typename Work>
void SitemapWriter::State::Guarded(Work&& work) {
  if (mode == Mode::kDropped) return;
  try {
    work();
  } catch (const Failure& failure) {
    Drop(OutputResult::Ending::kFailed, "cannot write the sitemap: " + failure.info().Description);
  }
}

// One entry: its XML `line` (without its line end), its URL and its lastmod, and whether
// it carries news:news.
void SitemapWriter::State::Add(std::string_view line, std::string_view url,
                               std::string_view lastmod, bool news) {
  in_entries = true;
  // Lines of the frame between entries go with them, as the text has them.
  if (!held.empty()) {
    const std::string between = std::exchange(held, std::string());
    if (mode == Mode::kOneFile) {
      if (!as_text) PutOne(between);
    } else if (!as_text) {
      body.append(between);
      body_bytes += between.size();
    }
  }
  if (mode == Mode::kOneFile) {
    if (!as_text) {
      PutOne(line);
      return PutOne("\r\n");
    }
    PutOne(url);
    return PutOne("\n");
  }
  const std::size_t size = line.size() + 2;  // with its CR LF
  if (options.split && in_file > 0 &&
      (in_file == options.max_entries || (news && news_in_file == options.max_news) ||
       head.size() + tail.size() + body_bytes + size > options.max_bytes)) {
    Cut(tail);
    if (mode == Mode::kDropped) return;
  }
  if (mode == Mode::kSplit && !gzip && !open_child) {
    open_child = AddChild();
    if (!as_text) set.Append(*open_child, head);
  }
  if (as_text) {
    body.append(url).append("\n");
  } else {
    body.append(line).append("\r\n");
  }
  if (open_child && body.size() >= kWrittenAt) {
    set.Append(*open_child, body);
    body.clear();
  } else if (mode == Mode::kHolding && body.size() >= kWrittenAt) {
    if (!spooled) spooled.emplace(SpoolFile::DefaultFolder());
    spooled->Append(body);
    body.clear();
  }
  body_bytes += size;
  // W3C date-times of one form compare as texts: the greatest is the newest.
  if (lastmod > newest_in_file) newest_in_file = lastmod;
  ++in_file;
  if (news) ++news_in_file;
}

void SitemapWriter::State::Cut(std::string_view child_tail) {
  if (mode == Mode::kHolding) {
    if (IsDeviceOrPipe(options.file)) {
      return Drop(OutputResult::Ending::kCannotSplit,
                  "the sitemap must be split into several files, and " + options.file +
                      " is a device or named pipe, with no folder to hold them: use --no-split "
                      "or name a file");
    }
    if (!ChildUrls(options, 1)) {
      return Drop(OutputResult::Ending::kNoPublicUrl,
                  "the sitemap must be split into several files, and " + options.file +
                      " lies outside the site: give its public URL with --output-url");
    }
    mode = Mode::kSplit;
  }
  newest.push_back(std::exchange(newest_in_file, std::string()));
  if (open_child) {
    set.Append(*open_child, body);
    if (!as_text) set.Append(*open_child, child_tail);
    set.Finish(*open_child);
    open_child.reset();
  } else if (gzip) {
    // As many threads as children in memory; one job: none, the children are compressed
    // here.
    const unsigned in_flight = std::clamp(options.jobs, 1u, kChildrenInFlight);
    if (!queue) {
      static Workers none(0);  // handed no workers, this thread compresses every child
      queue = std::make_unique<OrderedJobs<std::string>>(
          options.workers != nullptr ? *options.workers : none, options.jobs > 1 ? in_flight : 0);
    }
    while (queue->size() >= in_flight) WriteChild({queue->PopOldest()});
    // The entries move to the queue; the next child's are about as many.
    if (spooled) body = HeldWhole();
    const std::size_t size = body.size();
    // `head` stays as it is until the child is taken back.
    queue->Push([head = as_text ? std::string_view() : std::string_view(head),
                 body = std::exchange(body, std::string()),
                 tail = as_text ? std::string() : std::string(child_tail)] {
      return GzipChild(head, body, tail);
    });
    body.reserve(size);
    while (queue->OldestDone()) WriteChild({queue->PopOldest()});
  } else {
    const std::size_t at = AddChild();
    if (!as_text) set.Append(at, head);
    HeldPieces([&](std::string_view piece) { set.Append(at, piece); });
    if (!as_text) set.Append(at, child_tail);
    set.Finish(at);
  }
  // Held whole only until the first cut, when not compressed.
  if (gzip) {
    body.clear();
  } else {
    body = std::string();
  }
  body_bytes = 0;
  in_file = 0;
  news_in_file = 0;
}

template <typename Take>
void SitemapWriter::State::HeldPieces(Take&& take) {
  if (spooled) {
    std::string piece;
    for (std::uint64_t at = 0; at < spooled->size(); at += kWrittenAt) {
      piece.clear();
      if (!spooled->ReadAt(at, kWrittenAt, piece)) {
        throw Failure(EIO, "SpoolFile", "cannot read back the entries held on disk");
      }
      take(std::string_view(piece));
    }
    spooled.reset();
  }
  take(std::string_view(body));
}

std::string SitemapWriter::State::HeldWhole() {
  std::string whole;
  whole.reserve(static_cast<std::size_t>(spooled ? spooled->size() : 0) + body.size());
  HeldPieces([&](std::string_view piece) { whole.append(piece); });
  return whole;
}

std::size_t SitemapWriter::State::AddChild() {
  return set.Add(ChildName(options.file, int(++children_written)), AtPath::kReplaceWhatIsThere);
}

void SitemapWriter::State::WriteChild(std::initializer_list<std::string_view> pieces) {
  const std::size_t at = AddChild();
  for (const std::string_view piece : pieces) set.Append(at, piece);
  set.Finish(at);
}

// Starts FILE itself, the one file of a text that is not split.
void SitemapWriter::State::OpenOne() {
  one_file = set.Add(options.file, AtPath::kFollowLinks);
  if (gzip) stream.emplace();
}

void SitemapWriter::State::PutOne(std::string_view bytes) {
  // Gathered, so that the entries coming one at a time cost a write a MiB.
  if (one_held.size() + bytes.size() < kWrittenAt) {
    one_held.append(bytes);
    return;
  }
  FlushOne();
  WriteOne(bytes);
}

void SitemapWriter::State::FlushOne() {
  WriteOne(one_held);
  one_held.clear();
}

void SitemapWriter::State::WriteOne(std::string_view bytes) {
  if (!gzip) return set.Append(one_file, bytes);
  std::string out;
  stream->Add(bytes, out);
  set.Append(one_file, out);
}

void SitemapWriter::State::Drop(OutputResult::Ending why, std::string message) {
  mode = Mode::kDropped;
  ending = why;
  failure = std::move(message);
  queue.reset();
  spooled.reset();
  head = body = held = one_held = std::string();
}

// The rest of the set, once the whole text is taken.
void SitemapWriter::State::Write() {
  if (mode == Mode::kHolding) {
    // One file: the text as it is; the text format has only the URLs.
    OpenOne();
    if (!as_text) PutOne(head);
    HeldPieces([&](std::string_view piece) { PutOne(piece); });
    if (!as_text) PutOne(held);
    mode = Mode::kOneFile;
  } else if (mode == Mode::kOneFile && !as_text) {
    PutOne(std::exchange(held, std::string()));
  }
  if (mode == Mode::kOneFile) {
    FlushOne();
    if (gzip) {
      std::string out;
      stream->End(out);
      set.Append(one_file, out);
    }
    return;
  }
  // The last child ends as the text does.
  Cut(held);
  if (mode == Mode::kDropped) return;
  while (queue && queue->size() > 0) WriteChild({queue->PopOldest()});
  const std::optional<std::vector<std::string>> urls = ChildUrls(options, newest.size());
  const std::string index = SitemapIndex(*urls, newest, options.ns);
  const std::size_t at = set.Add(options.file, AtPath::kFollowLinks);
  // The index last, so that no reader sees it name a file that is not there yet.
  set.Append(at, gzip ? Gzip(index) : index);
}

SitemapWriter::SitemapWriter(OutputOptions options, FileSetWriter& set, std::string tail)
    : state_(std::make_unique<State>(std::move(options), set, std::move(tail))) {
  State& s = *state_;
  if (!s.options.split) {
    s.Guarded([&s] {
      s.OpenOne();
      s.mode = State::Mode::kOneFile;
    });
  }
}

SitemapWriter::~SitemapWriter() = default;

void SitemapWriter::Frame(std::string_view line) {
  State& s = *state_;
  s.Guarded([&] {
    std::string text(line);
    text += "\r\n";
    if (s.mode == State::Mode::kOneFile && !s.in_entries) {
      if (!s.as_text) s.PutOne(text);
    } else {
      (s.in_entries ? s.held : s.head).append(text);
    }
  });
}

void SitemapWriter::Entry(const SitemapEntry& entry) {
  State& s = *state_;
  s.Guarded([&] { s.Add(entry.line, entry.url, entry.lastmod, !entry.news.empty()); });
}

OutputResult SitemapWriter::Stage() {
  State& s = *state_;
  s.Guarded([&s] {
    // Read before the new set replaces it.
    s.old_children = ChildrenOfIndex(s.options.file, &s.other_children);
    s.Write();
  });
  if (s.mode == State::Mode::kDropped) return {s.ending, 0};
  const std::size_t children = s.mode == State::Mode::kSplit ? s.newest.size() : 0;
  return {OutputResult::Ending::kWritten, children == 0 ? 1 : children};
}

const std::string& SitemapWriter::failure() const { return state_->failure; }

void SitemapWriter::RemoveEarlierChildren(const std::function<void(const std::string&)>& say) {
  State& s = *state_;
  const std::size_t children = s.mode == State::Mode::kSplit ? s.newest.size() : 0;
  // Children of an earlier, larger run are no longer listed anywhere.
  const std::string folder = FolderPrefixOf(s.options.file);
  for (const std::string& name : s.old_children) {
    bool kept = false;
    for (std::size_t i = 1; i <= children && !kept; ++i) {
      kept = name == BaseName(ChildName(s.options.file, int(i)));
    }
    if (kept) continue;
    const std::string path = folder + name;
    if (IsRegularFile(path) && unlink(path.c_str()) == 0 && !s.options.quiet) {
      say("removed " + path + ", which the earlier index named and this one does not");
    }
  }
  // Another program's children (a generator's index of language sitemaps) are not ours to
  // remove, but a crawler still finds them: said, once.
  std::vector<std::string> staying;
  for (const std::string& path : s.other_children) {
    if (IsRegularFile(path)) staying.push_back(path);
  }
  if (staying.empty() || s.options.quiet) return;
  std::string names;
  for (std::size_t i = 0; i < staying.size() && i < 3; ++i)
    names += (i == 0 ? "" : ", ") + staying[i];
  if (staying.size() > 3) names += ", ...";
  say("warning: the earlier index named " + Counted(staying.size(), "sitemap", "sitemaps") +
      " of another program's, which stay on the site and are still served: " + names +
      "; remove them, or keep the program from writing them");
}

}  // namespace crear
