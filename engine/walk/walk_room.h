// Where the walk gets each folder's content: listed, with the first bytes of the files its
// rules read and the heads of its pages parsed, ahead of the walk on a pool of threads when
// the plan has them, or when the walk asks for it otherwise. The types are the engine's at
// both ends; the platform gives the threads (Prefetch) and the listing (Folder).
//
// The walk takes each folder's content when it reaches the folder, in its own order, so it
// meets every result, and every failure, where it would have without the pool. A listing
// that failed on the pool fails when it is taken, with the same ErrorInfo; a file that
// could not be read ahead, or whose entry could not be built there, is read and built by
// the walk itself, at its own step.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/walk/file_ahead.h"
#include "engine/walk/url_entry.h"
#include "platform/file_system.h"
#include "platform/prefetch.h"

namespace crear {

// One folder's content.
struct FolderContent {
  std::vector<std::unique_ptr<Item>> files;
  // One for each of `files`, where read; none at all without the pool, or once their
  // entries are built.
  std::vector<std::optional<FileAhead>> ahead;
  std::vector<std::shared_ptr<Folder>> subfolders;
  // On the pool, for a folder of more than kPartFiles files: the files past the first
  // kPartFiles, in parts of as many, in order, each read ahead as a folder of its own
  // would be (the walk takes them with the tickets that come first in its `below`), so
  // that the read-ahead's memory is bounded by files rather than by listings: a folder of
  // 100,000 pages held whole, with their entries and links, took hundreds of megabytes.
  std::vector<std::shared_ptr<Folder>> parts;
  // With FileReads::entry, on the pool: each file's entry as built where it was listed.
  // The item of one that is done is freed there too (null in `files`).
  struct Built {
    bool done = false;    // false: building it failed or was not begun; the walk builds it
    bool listed = false;  // whether it has a line
    std::size_t at = 0;   // its line in `lines`
    std::size_t size = 0;
    EntryFacts facts;
    std::string path;  // where the walk reports it: the item's path
  };
  std::vector<Built> built;                          // empty, or one for each of `files`
  std::string lines;                                 // the lines of `built`, one after another
  std::size_t maker = static_cast<std::size_t>(-1);  // the pool's thread that read it, if one
};

class WalkRoom final {
  using Pool = Prefetch<FolderContent, std::shared_ptr<Folder>>;

 public:
  // The files of a part of a big folder (FolderContent::parts).
  static constexpr std::size_t kPartFiles = 32;

  using Ticket = Pool::Ticket;
  using Tickets = Pool::Tickets;

  // Reads through `fs` on `jobs` threads (1 or 0: none, the walk reads everything itself;
  // none either where `fs` does not allow concurrent reads).
  WalkRoom(FileSystem& fs, Workers& workers, unsigned jobs, FileReads reads);

  // Asks for the content of `folders` (in the order the walk takes them) ahead; the
  // tickets come in the same order, none without threads.
  Tickets Ahead(const std::vector<std::shared_ptr<Folder>>& folders);
  // The content of `folder`: from its ticket, when it has one (then `below` gets the
  // tickets of its parts, then those of its subfolders), or read now. Fails as
  // Folder::Files and SubFolders do; a part never fails.
  FolderContent Take(Folder& folder, Ticket* ticket, Tickets* below);
  // The walk will not take the content of the folder of `ticket`, nor anything below it.
  void Drop(Ticket* ticket);
  // Frees `content`, which the walk is done with, on the thread that read it.
  void Free(FolderContent content);

 private:
  FolderContent Read(Folder& folder) const;
  // Builds the entries of `content`'s files but those `unread`.
  void Build(FolderContent& content, const std::vector<bool>& unread) const;

  FileSystem& fs_;
  FileReads reads_;
  std::unique_ptr<Pool> pool_;
};

}  // namespace crear
