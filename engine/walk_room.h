// Where the walk gets each folder's content: listed, with the first bytes of the files its
// rules read and the heads of its pages parsed, ahead of the walk on a pool of threads when
// the plan has them, or when the walk asks for it otherwise. The types are the engine's at
// both ends; the platform gives the threads (Prefetch) and the listing (Folder).
//
// The walk takes each folder's content when it reaches the folder, in its own order, so it
// meets every result, and every failure, where it would have without the pool. A listing
// that failed on the pool fails when it is taken, with the same ErrorInfo; a file that
// could not be read ahead is read by the walk itself, at its own step.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/file_ahead.h"
#include "platform/file_system.h"
#include "platform/prefetch.h"

namespace crear {

// One folder's content.
struct FolderContent {
  std::vector<std::unique_ptr<Item>> files;
  std::vector<std::optional<FileAhead>> ahead;  // one for each of `files`, where read
  std::vector<std::shared_ptr<Folder>> subfolders;
};

class WalkRoom final {
  using Pool = Prefetch<FolderContent, std::shared_ptr<Folder>>;

 public:
  using Ticket = Pool::Ticket;
  using Tickets = Pool::Tickets;

  // Reads through `fs` on `jobs` threads (1 or 0: none, the walk reads everything itself;
  // none either where `fs` does not allow concurrent reads).
  WalkRoom(FileSystem& fs, unsigned jobs, FileReads reads);

  // Asks for the content of `folders` (in the order the walk takes them) ahead; the
  // tickets come in the same order, none without threads.
  Tickets Ahead(const std::vector<std::shared_ptr<Folder>>& folders);
  // The content of `folder`: from its ticket, when it has one (then `below` gets the
  // tickets of its subfolders), or read now. Fails as Folder::Files and SubFolders do.
  FolderContent Take(Folder& folder, Ticket* ticket, Tickets* below);
  // The walk will not take the content of the folder of `ticket`, nor anything below it.
  void Drop(Ticket* ticket);

 private:
  FolderContent Read(Folder& folder) const;

  FileSystem& fs_;
  FileReads reads_;
  std::unique_ptr<Pool> pool_;
};

}  // namespace crear
