// The walk of the site folder's tree below its root: each admitted subfolder and file
// offered to the entry builder, depth first in the order the service lists them, and each
// entry line handed to the text.
#pragma once

#include <string>

#include "engine/run/run_tally.h"
#include "engine/run/sitemap_text.h"
#include "engine/settings/run_plan.h"
#include "engine/walk/file_ahead.h"
#include "engine/walk/run_state.h"
#include "engine/walk/url_entry.h"
#include "engine/walk/walk_room.h"
#include "platform/file_system.h"

namespace crear {

class SiteWalk {
 public:
  // Reads `state` and `plan` (which must not change during a walk), counts in `tally` and
  // appends to `text`; all must outlive the walk.
  SiteWalk(const RunState& state, const RunPlan& plan, RunTally& tally, SitemapText& text)
      : state_(state), plan_(plan), tally_(tally), text_(text) {}

  // An item offered: its entry line ("" for none) and what its builder found.
  struct Offered {
    std::string line;
    EntryFacts facts;
    std::string path;          // the item's full path, where it was read
    bool links_taken = false;  // its alternates are with the site's clusters already
  };
  // Offers one item to the entry builder, with what was read of it ahead (or null).
  // Under FailurePolicy::kSkipItems a failure leaves the item out; else it passes on.
  Offered Offer(FileSystem& fs, const Item& item, FileAhead* ahead, ItemKind kind);

  // Appends the entry lines of everything admitted below `objFolder`, depth first, its
  // folders read ahead on the plan's jobs, borrowed from `workers`. Fails as the service does, at
  // the item that failed, unless the plan skips failed items.
  void ShowSubFolders(FileSystem& fs, Folder& objFolder, Workers& workers);

 private:
  // Runs `work`; on a failure calls `hold` (what `work` would have listed is not known),
  // then under FailurePolicy::kSkipItems reports the failure instead of passing it on.
  // Returns whether `work` ran to its end.
  template <typename Work, typename Hold>
  bool SkipOnFailure(Work&& work, Hold&& hold);
  // The tally's account of an offered item's entry, wherever it was built: its date and
  // URL length where it was built, then how its offer ended.
  void Tally(const std::string& path, const EntryFacts& facts, OfferEnd end, ItemKind kind);
  // Offers one item and appends its entry line, if any.
  void OfferItem(FileSystem& fs, const Item& item, FileAhead* ahead, ItemKind kind);
  // The same for a file whose entry was built where its folder was listed (its line in
  // `lines`): the same reports, counts and text, in the same order.
  void OfferBuilt(FolderContent::Built& built, std::string_view lines);
  // Each file of `content`, in order: as built ahead, or built now.
  void OfferFiles(FileSystem& fs, FolderContent& content);
  // Whether the subfolder at `web_path` is left out, having said why.
  bool FolderRefused(Folder& subfolder, const std::string& web_path);
  // Reports the links to folders outside the site that `folder`'s listing left out.
  void ReportLinksLeftOut(const Folder& folder);

  const RunState& state_;
  const RunPlan& plan_;
  RunTally& tally_;
  SitemapText& text_;
};

}  // namespace crear
