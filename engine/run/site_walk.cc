#include "engine/run/site_walk.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/rules/filters.h"
#include "engine/urls/item_url.h"
#include "engine/urls/url_reference.h"
#include "engine/walk/file_reads.h"
#include "platform/failure.h"
#include "platform/text.h"

namespace crear {

template <typename Work, typename Hold>
bool SiteWalk::SkipOnFailure(Work&& work, Hold&& hold) {
  try {
    work();
    return true;
  } catch (const Failure& failure) {
    // Skipped or not, what the item would have listed is not known this run.
    hold();
    if (plan_.failure_policy == FailurePolicy::kPrompt) throw;
    tally_.Skipped(failure.info());
    return false;
  }
}

namespace {

// The tickets of a big folder's parts, dropped on the way out: those the walk did not take
// (a failure on the way) are freed, and hold no place of the read-ahead.
struct PartTickets {
  WalkRoom& room;
  WalkRoom::Tickets tickets;
  ~PartTickets() {
    for (const std::shared_ptr<WalkRoom::Ticket>& ticket : tickets) room.Drop(ticket.get());
  }
};

}  // namespace

void SiteWalk::OfferFiles(FileSystem& fs, FolderContent& content) {
  for (std::size_t i = 0; i < content.files.size(); ++i) {
    if (!content.built.empty() && content.built[i].done) {
      OfferBuilt(content.built[i], content.lines);
    } else {
      std::optional<FileAhead>* const ahead =
          i < content.ahead.size() ? &content.ahead[i] : nullptr;  // none once built
      OfferItem(fs, *content.files[i], ahead != nullptr && *ahead ? &**ahead : nullptr,
                ItemKind::kFile);
    }
  }
}

void SiteWalk::ShowSubFolders(FileSystem& fs, Folder& objFolder, Workers& workers) {
  // The recursion is kept on an explicit stack, one level per folder, so that a tree
  // thousands of levels deep cannot overflow the call stack.
  struct Level {
    std::vector<std::shared_ptr<Folder>> subfolders;
    WalkRoom::Tickets tickets;  // one for each subfolder, where they are read ahead
    std::size_t next = 0;
  };
  // A room for each walk, so that a Retry starts from a clean one; its threads are the
  // run's, reused.
  WalkRoom room(fs, workers, plan_.jobs, FileReadsOf(state_));
  std::vector<Level> stack;
  fs.StartWalk();
  SkipOnFailure(
      [&] {
        Level top;
        for (std::unique_ptr<Folder>& folder : objFolder.SubFolders()) {
          top.subfolders.push_back(std::move(folder));
        }
        top.tickets = room.Ahead(top.subfolders);
        stack.push_back(std::move(top));
        ReportLinksLeftOut(objFolder);
      },
      [this] { tally_.HoldBack("", ItemKind::kFolder); });
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.subfolders.size()) {
      stack.pop_back();
      continue;
    }
    const std::size_t at = level.next++;
    // Taken out of the list, so that its content is freed once it has been walked.
    const std::shared_ptr<Folder> subfolder = std::move(level.subfolders[at]);
    const std::shared_ptr<WalkRoom::Ticket> ticket =
        level.tickets.empty() ? nullptr : std::move(level.tickets[at]);
    std::string web_path;
    SkipOnFailure(
        [&] {
          // The folder words are looked for below the root only: the site's own location
          // ("/srv/templates-site") says nothing about what to publish.
          web_path = RelativeWebPath(subfolder->Path(), state_.sRootPath);
          if (FolderRefused(*subfolder, web_path)) return;
          // Listed before anything of it is offered, so that a folder that cannot be listed
          // can be left out whole.
          WalkRoom::Tickets below;
          FolderContent content = room.Take(*subfolder, ticket.get(), &below);
          // A big folder's further parts: their tickets come first in `below`.
          const std::size_t part_count = std::min(content.parts.size(), below.size());
          PartTickets parts{room, {below.begin(), below.begin() + std::ptrdiff_t(part_count)}};
          below.erase(below.begin(), below.begin() + std::ptrdiff_t(part_count));
          ReportLinksLeftOut(*subfolder);
          OfferItem(fs, *subfolder, nullptr, ItemKind::kFolder);
          OfferFiles(fs, content);
          const std::vector<std::shared_ptr<Folder>> part_folders = std::move(content.parts);
          std::vector<std::shared_ptr<Folder>> subfolders = std::move(content.subfolders);
          room.Free(std::move(content));
          for (std::size_t i = 0; i < part_folders.size(); ++i) {
            WalkRoom::Tickets none;
            FolderContent part =
                room.Take(*part_folders[i],
                          i < parts.tickets.size() ? parts.tickets[i].get() : nullptr, &none);
            OfferFiles(fs, part);
            room.Free(std::move(part));
          }
          tally_.FolderListed();
          stack.push_back(Level{std::move(subfolders), std::move(below)});  // `level` is
                                                                            // not used past here
        },
        [&] {
          if (!web_path.empty()) tally_.HoldBack(web_path, ItemKind::kFolder);
        });
    // Not taken (refused, or failed before): nothing of it or below it is read ahead.
    if (ticket != nullptr) room.Drop(ticket.get());
  }
}

bool SiteWalk::FolderRefused(Folder& subfolder, const std::string& web_path) {
  // The folder words are looked for below the root only: the site's own location
  // ("/srv/templates-site") says nothing about what to publish.
  Refusal rule = Refusal::kNone;
  // A folder is judged by what it is, not by the name of a link that leads to it.
  const std::optional<std::string> linked = subfolder.LinkedPath();
  if (IsVersionControlFolder(web_path) || (linked && IsInVersionControlFolder(*linked))) {
    rule = Refusal::kVersionControl;
  } else if (const std::string_view word = FolderWordIn(web_path, state_.settings().lists);
             !word.empty()) {
    rule = Refusal::kFolderWord;
    // A built-in word inside a longer name ("blogs") is seldom what the site meant.
    const std::string_view name = std::string_view(web_path).substr(web_path.rfind('/') + 1);
    if (!EqualsIgnoringCase(name, word) &&
        state_.settings().lists.folder_words == FilterLists::BuiltIn().folder_words) {
      tally_.FolderWordInLongerName(word, web_path);
    }
  } else if (state_.settings().Excluded(web_path, true)) {
    rule = Refusal::kExcludeGlob;
  } else if (state_.robots && state_.robots->DisallowsAllBelow(
                                  UrlPath(ItemUrl(state_.sWebServer, web_path + "/")))) {
    rule = Refusal::kRobotsTxt;
  } else if (!subfolder.ClaimForWalk()) {
    rule = Refusal::kWalkedAlready;
  } else {
    return false;
  }
  tally_.FolderRefused(web_path, rule);
  return true;
}

void SiteWalk::ReportLinksLeftOut(const Folder& folder) {
  const std::vector<std::string> outside = folder.LinksLeftOut();
  const std::vector<std::string> nowhere = folder.LinksToNothing();
  if (outside.empty() && nowhere.empty()) return;
  std::string web_path = RelativeWebPath(folder.Path(), state_.sRootPath);
  if (web_path.back() != '/') web_path += '/';
  for (const std::string& name : nowhere) tally_.LinkToNothing(web_path + name);
  for (const std::string& name : outside) {
    tally_.Refused(web_path + name + "/", Refusal::kLinkOutside);
  }
}

SiteWalk::Offered SiteWalk::Offer(FileSystem& fs, const Item& item, FileAhead* ahead,
                                  ItemKind kind) {
  Offered offered;
  const bool ran = SkipOnFailure(
      [&] {
        offered.path = item.Path();
        AppendItemLink(offered.line, state_, fs, item, kind == ItemKind::kFolder, ahead,
                       &offered.facts);
      },
      [&] {
        if (!offered.path.empty()) {
          tally_.HoldBack(RelativeWebPath(offered.path, state_.sRootPath), kind);
        }
      });
  Tally(offered.path, offered.facts,
        !ran                    ? OfferEnd::kFailed
        : IsBlank(offered.line) ? OfferEnd::kRefused
                                : OfferEnd::kListed,
        kind);
  return offered;
}

void SiteWalk::Tally(const std::string& path, const EntryFacts& facts, OfferEnd end,
                     ItemKind kind) {
  if (end != OfferEnd::kFailed) tally_.DateAndLength(path, facts);
  tally_.Settled(path, end, kind, facts);
}

void SiteWalk::OfferBuilt(FolderContent::Built& built, std::string_view lines) {
  Tally(built.path, built.facts, built.listed ? OfferEnd::kListed : OfferEnd::kRefused,
        ItemKind::kFile);
  bool links_taken = false;
  if (built.listed) {
    text_.AppendEntry(lines.substr(built.at, built.size), built.facts, built.path, links_taken);
  }
}

void SiteWalk::OfferItem(FileSystem& fs, const Item& item, FileAhead* ahead, ItemKind kind) {
  Offered offered = Offer(fs, item, ahead, kind);
  if (!IsBlank(offered.line)) {
    text_.AppendEntry(offered.line, offered.facts, offered.path, offered.links_taken);
  }
}

}  // namespace crear
