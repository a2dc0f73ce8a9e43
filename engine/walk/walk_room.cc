#include "engine/walk/walk_room.h"

#include <algorithm>

namespace crear {
namespace {

// Bytes one folder's read-ahead may hold: what is not read here is read when the walk asks.
constexpr std::size_t kAheadBudget = 256 * 1024;

// A run of a big folder's files, read ahead as a folder of its own: it lists the files
// it was given, once, and no subfolder.
class FolderPart final : public Folder {
 public:
  FolderPart(const Folder& whole, std::vector<std::unique_ptr<Item>> files)
      : path_(whole.Path()), files_(std::move(files)) {}
  const std::string& Path() const override { return path_; }
  DateTime DateLastModified() const override { return {}; }
  std::vector<std::unique_ptr<Item>> Files() override { return std::move(files_); }
  std::vector<std::unique_ptr<Folder>> SubFolders() override { return {}; }

 private:
  std::string path_;
  std::vector<std::unique_ptr<Item>> files_;
};

// About what `content` holds, counting what most of it is: the items, the built entries,
// their lines and the links they carry.
std::size_t HeldBytes(const FolderContent& content) {
  constexpr std::size_t kItem = 160;  // an item and its path
  std::size_t bytes = content.files.size() * kItem + content.lines.capacity() +
                      content.built.capacity() * sizeof(FolderContent::Built) +
                      content.ahead.capacity() * sizeof(std::optional<FileAhead>);
  for (const FolderContent::Built& built : content.built) {
    bytes += built.path.capacity();
    if (const PageLinks* links = built.facts.links.get()) {
      bytes += sizeof(PageLinks) + links->images_xml.capacity() + links->videos_xml.capacity() +
               (links->alternates.size() + links->comparable.size() + links->images.size()) * 128;
    }
  }
  for (const std::optional<FileAhead>& ahead : content.ahead) {
    if (ahead) bytes += ahead->first.bytes.capacity() + (ahead->head ? 1024 : 0);
  }
  return bytes;
}

// What is read ahead after `content`, in the walk's order: its parts, then its subfolders.
std::vector<std::shared_ptr<Folder>> Below(const FolderContent& content) {
  std::vector<std::shared_ptr<Folder>> below = content.parts;
  below.insert(below.end(), content.subfolders.begin(), content.subfolders.end());
  return below;
}

}  // namespace

WalkRoom::WalkRoom(FileSystem& fs, Workers& workers, unsigned jobs, FileReads reads)
    : fs_(fs), reads_(std::move(reads)) {
  if (jobs <= 1 || !fs.AllowsConcurrentReads()) return;
  // Listings waiting for the walk, whatever the thread count: with fewer (eight a thread)
  // two threads on two cores ran slower than one, the walk doing most listings itself, and
  // with 128 eight threads stopped at the limit about half the time. Their memory is
  // bounded whatever the tree's breadth.
  constexpr std::size_t kAhead = 512;
  // And whatever their breadth: 512 parts of a folder of clustered pages held 50 MB.
  constexpr std::size_t kAheadBytes = std::size_t{16} << 20;
  pool_ = std::make_unique<Pool>(
      workers, jobs, kAhead,
      [this](const std::shared_ptr<Folder>& folder) {
        Pool::Outcome outcome{Read(*folder), {}};
        outcome.below = Below(outcome.result);
        outcome.bytes = HeldBytes(outcome.result);
        return outcome;
      },
      kAheadBytes);
}

FolderContent WalkRoom::Read(Folder& folder) const {
  FolderContent content;
  content.files = folder.Files();
  for (std::unique_ptr<Folder>& subfolder : folder.SubFolders()) {
    content.subfolders.push_back(std::move(subfolder));
  }
  if (pool_ && content.files.size() > kPartFiles) {
    for (std::size_t at = kPartFiles; at < content.files.size(); at += kPartFiles) {
      const auto begin = content.files.begin() + static_cast<std::ptrdiff_t>(at);
      const auto end = content.files.begin() +
                       static_cast<std::ptrdiff_t>(std::min(at + kPartFiles, content.files.size()));
      content.parts.push_back(std::make_shared<FolderPart>(
          folder, std::vector<std::unique_ptr<Item>>(std::make_move_iterator(begin),
                                                     std::make_move_iterator(end))));
    }
    content.files.resize(kPartFiles);
  }
  if (!pool_) return content;  // the walk reads each file when it needs it
  content.ahead.resize(content.files.size());
  folder.DropListing();
  // The files whose entries are left to the walk: what their rules read was not read here.
  std::vector<bool> unread(content.files.size(), false);
  std::size_t budget = kAheadBudget;
  for (std::size_t i = 0; i < content.files.size(); ++i) {
    const Item& file = *content.files[i];
    const std::optional<std::uint64_t> size = file.Size();
    if (!size) {
      unread[i] = true;
      continue;
    }
    if (!reads_.bytes) continue;
    try {
      const std::string& path = file.Path();
      const std::size_t wanted = reads_.bytes(path, *size);
      if (wanted == 0) continue;
      unread[i] = true;
      // Only bytes held until the walk takes them count: a page's are dropped once parsed.
      const bool keeps = !reads_.keeps_bytes || reads_.keeps_bytes(path, *size);
      if (keeps && std::min<std::uint64_t>(wanted, *size) > budget) continue;
      const std::unique_ptr<ReadableFile> opened = fs_.OpenForReading(path);
      FileAhead ahead;
      FirstBytes& first = ahead.first;
      first.length = opened->Length();
      first.bytes = opened->ReadUpTo(wanted);
      first.whole = first.bytes.size() < wanted || first.bytes.size() == first.length;
      // The parser is what a run with the page rules waits for: it runs here too.
      if (reads_.page) ahead.head = reads_.page(path, first.bytes);
      if (ahead.head && reads_.links) {
        if (auto links = reads_.links(fs_, path, *ahead.head)) {
          ahead.links = std::move(links->first);
          ahead.links_url = std::move(links->second);
        }
      }
      if (ahead.head && !keeps) {
        first.bytes = std::string();
        first.whole = false;
      }
      budget -= std::min(budget, first.bytes.size());
      content.ahead[i] = std::move(ahead);
      unread[i] = false;
    } catch (const std::exception&) {
      // The walk reads it itself, and meets the failure at its own step.
    }
  }
  if (reads_.entry) Build(content, unread);
  return content;
}

void WalkRoom::Build(FolderContent& content, const std::vector<bool>& unread) const {
  content.built.resize(content.files.size());
  for (std::size_t i = 0; i < content.files.size(); ++i) {
    if (unread[i]) continue;
    std::optional<FileAhead>& ahead = content.ahead[i];
    FolderContent::Built& built = content.built[i];
    const std::size_t at = content.lines.size();
    try {
      built.listed = reads_.entry(fs_, *content.files[i], ahead ? &*ahead : nullptr, content.lines,
                                  built.facts, built.path);
      built.done = true;
      built.at = at;
      built.size = content.lines.size() - at;
      // Freed by the thread that made it: thousands of frees on the walk's thread, of
      // memory of other threads' heaps, each took a lock.
      content.files[i].reset();
    } catch (const std::exception&) {
      // Built again by the walk, which reads what it needs itself as a walk without the
      // pool does.
      content.lines.resize(at);
      built.facts = EntryFacts{};
      built.path.clear();
    }
    // Used up either way; freed by the thread that made it.
    ahead.reset();
  }
  // All used up (what the walk builds was not read here): their room, a kilobyte a file,
  // is not held until the walk takes the folder.
  content.ahead = {};
}

WalkRoom::Tickets WalkRoom::Ahead(const std::vector<std::shared_ptr<Folder>>& folders) {
  if (!pool_ || folders.empty()) return {};
  return pool_->Request(folders);
}

FolderContent WalkRoom::Take(Folder& folder, Ticket* ticket, Tickets* below) {
  below->clear();
  if (ticket == nullptr) {
    FolderContent content = Read(folder);
    *below = Ahead(Below(content));
    return content;
  }
  Pool::Taken taken = pool_->Take(*ticket);
  *below = std::move(taken.below);
  taken.result.maker = taken.maker;
  return std::move(taken.result);
}

void WalkRoom::Free(FolderContent content) {
  if (pool_) pool_->Dispose(content.maker, std::move(content));
}

void WalkRoom::Drop(Ticket* ticket) {
  if (ticket != nullptr) pool_->Drop(*ticket);
}

}  // namespace crear
