/*
 * Turns what a run finds into counts and passes the same findings to an observer; with a null
 * observer the counts still go on. An item's outcome comes together in Settled, which sorts it by
 * how its offer ended and hands refusals, link problems and news to the smaller methods here. Two
 * findings make sense only in bulk, folders caught by a word and pages left out as canonical. They
 * gather in word_folders_ and canonical_ until FolderWordWarnings and UrlShapeWarning sum them up,
 * so those two belong after the items they speak of.
 */
#include "engine/run/run_tally.h"

#include <algorithm>

#include "engine/urls/item_url.h"
#include "engine/walk/run_state.h"

namespace crear {

// Takes the path without its final slash and adds it: "/drafts" is reported as "/drafts/", which
// tells a folder from a file.
void RunTally::FolderRefused(const std::string& web_path, Refusal rule) {
  ++stats_.folders_refused;
  Refused(web_path + "/", rule);
}

// Needs a non-empty path, since substr(1) drops its leading slash: "/blogs" is kept as "blogs/".
// The count goes on past kNamed, and only the names stop there.
void RunTally::FolderWordInLongerName(std::string_view word, const std::string& web_path) {
  constexpr std::size_t kNamed = 3;
  auto it = word_folders_.find(word);
  if (it == word_folders_.end()) it = word_folders_.emplace(std::string(word), WordFolders{}).first;
  WordFolders& folders = it->second;
  ++folders.count;
  if (folders.first.size() < kNamed) folders.first.push_back(web_path.substr(1) + "/");
}

void RunTally::UrlShapeWarning() {
  // Indexed by shape number, so the order must match the values of UrlShape and the bits of
  // canonical_shapes.
  static constexpr std::array<const char*, 3> kOptions = {"--urls files", "--urls folders",
                                                          "--urls clean"};
  const auto most = std::max_element(canonical_.own.begin(), canonical_.own.end());
  const std::size_t shape = static_cast<std::size_t>(most - canonical_.own.begin());
  // A strict majority is needed: 5 of 10 pages stay silent, 6 of 11 warn. No pages at all also
  // ends here, before first[shape], then empty, is used.
  if (*most * 2 <= canonical_.pages) return;
  const std::string web_path = RelativeWebPath(canonical_.first[shape], state_.sRootPath);
  const std::string url =
      UrlUnderShape(state_.settings(), state_.sWebServer, web_path, static_cast<UrlShape>(shape));
  Warning(std::to_string(*most) + " of the " + std::to_string(canonical_.pages) +
          " pages left out as canonical name themselves at the URL that " + kOptions[shape] +
          " gives them (" + web_path.substr(1) + " at " + url + "): with " + kOptions[shape] +
          " they are listed");
  // With pages back at 0, a second call stops at the majority test and does not repeat the
  // warning.
  canonical_ = {};
}

void RunTally::FolderWordWarnings() {
  for (const auto& [word, folders] : word_folders_) {
    std::string named;
    for (const std::string& folder : folders.first) named += (named.empty() ? "" : ", ") + folder;
    // The count exceeds the kept names only when some were dropped: 5 folders give three names and
    // then the dots.
    if (folders.count > folders.first.size()) named += ", ...";
    Warning("left out " + std::to_string(folders.count) +
            (folders.count == 1 ? " folder" : " folders") + " whose path holds '" + word + "' (" +
            named + "); set folder_words to keep them");
  }
  word_folders_.clear();
}

// Counts by rule only; a caller that also needs items_refused or folders_refused raises it itself.
void RunTally::Refused(const std::string& web_path, Refusal rule) {
  ++stats_.refused_by[static_cast<std::size_t>(rule)];
  if (observer_ != nullptr) observer_->OnRefused(web_path, rule);
}

void RunTally::LinkToNothing(const std::string& web_path) {
  ++stats_.items_refused;
  Refused(web_path, Refusal::kLinkToNothing);
}

void RunTally::Skipped(const ErrorInfo& failure) {
  ++stats_.skipped;
  if (observer_ != nullptr) observer_->OnSkipped(failure);
}

void RunTally::Explained(const std::string& text) {
  if (observer_ != nullptr) observer_->OnExplained(text);
}

void RunTally::Warning(const std::string& text) {
  if (observer_ != nullptr) observer_->OnWarning(text);
}

// The two checks are independent, so one item can count in both. A URL of exactly kMaxUrlLength is
// not long.
void RunTally::DateAndLength(const std::string& path, const EntryFacts& facts) {
  if (facts.future_date) {
    ++stats_.future_dates;
    if (observer_ != nullptr) observer_->OnFutureDate(path);
  }
  if (facts.url_length > kMaxUrlLength) {
    ++stats_.long_urls;
    if (observer_ != nullptr) observer_->OnLongUrl(path, facts.url_length);
  }
}

// A failed offer still adds to items and reports progress, but its facts are otherwise ignored, as
// they may be incomplete.
void RunTally::Settled(const std::string& path, OfferEnd end, ItemKind kind,
                       const EntryFacts& facts) {
  const bool offered = end != OfferEnd::kFailed;
  const bool is_folder = kind == ItemKind::kFolder;
  // A folder offered like a file and given no entry is walked all the same: it is not
  // left out, and no rule counts it.
  if (offered && facts.refusal != Refusal::kNone && !is_folder) {
    Refused(RelativeWebPath(path, state_.sRootPath), facts.refusal);
  }
  if (offered && facts.page_cut && observer_ != nullptr)
    observer_->OnPageCut(path, *facts.page_cut);
  if (offered && facts.page && facts.refusal == Refusal::kCanonical) {
    ++canonical_.pages;
    for (std::size_t shape = 0; shape < canonical_.own.size(); ++shape) {
      // Each bit is tested on its own, so a page can count for several shapes and the sum of own
      // can pass pages.
      if ((facts.canonical_shapes & (1u << shape)) == 0) continue;
      if (canonical_.own[shape]++ == 0) canonical_.first[shape] = path;
    }
  }
  if (offered && facts.page) {
    ++stats_.pages;
    // Listed pages count too, under kNone, so these counts add up to pages.
    ++stats_.pages_refused_by[static_cast<std::size_t>(facts.refusal)];
  }
  ++stats_.items;
  if (end == OfferEnd::kRefused && !is_folder) ++stats_.items_refused;
  if (end == OfferEnd::kListed && facts.page && observer_ != nullptr &&
      state_.settings().lastmod == LastmodSource::kPage) {
    observer_->OnPageDated(RelativeWebPath(path, state_.sRootPath), facts.dated_by);
  }
  if (end == OfferEnd::kListed && facts.content != ContentChange::kNone) {
    switch (facts.content) {
      case ContentChange::kChanged:
        ++stats_.content_changed;
        break;
      case ContentChange::kUnchanged:
      // A change of digest rules says nothing of the content itself, so it counts as unchanged,
      // while the observer still gets the exact value.
      case ContentChange::kRulesChanged:
        ++stats_.content_unchanged;
        break;
      default:
        ++stats_.content_new;
        break;
    }
    if (observer_ != nullptr) {
      observer_->OnContentDated(RelativeWebPath(path, state_.sRootPath), facts.content);
    }
  }
  if (end == OfferEnd::kListed && state_.Plan().titles && observer_ != nullptr) {
    observer_->OnEntry(facts, RelativeWebPath(path, state_.sRootPath));
  }
  const SiteSettings& settings = state_.settings();
  if (end == OfferEnd::kListed && settings.CarriesLinks()) {
    if (facts.links) {
      // The type needs its namespace here because the method of the same name hides it.
      for (const crear::LinkProblem& problem : facts.links->problems) LinkProblem(problem);
      stats_.decorative_images += facts.links->decorative_images;
      stats_.videos += facts.links->videos;
    }
  }
  if (end == OfferEnd::kListed && settings.news) NewsOf(path, facts);
  // Comes last so that the observer sees totals that already include this item.
  if (observer_ != nullptr) observer_->OnProgress(stats_);
}

void RunTally::LinkProblem(const crear::LinkProblem& problem) {
  using Kind = LinkProblem::Kind;
  // The conditional yields one of the counters itself, not a copy, so the increment lands in
  // stats_.
  ++(problem.kind == Kind::kHreflang ? stats_.hreflang_problems
     : problem.kind == Kind::kImage  ? stats_.image_problems
     : problem.kind == Kind::kVideo  ? stats_.video_problems
                                     : stats_.news_problems);
  if (observer_ != nullptr) observer_->OnLinkProblem(problem);
}

// Expects a listed page. The cases that leave `why` null return early, so the message below always
// has a reason to append.
void RunTally::NewsOf(const std::string& path, const EntryFacts& facts) {
  const char* why = nullptr;
  switch (facts.not_news) {
    case NotNews::kNone:
      if (facts.spans.news.size > 0) ++stats_.news_entries;
      return;
    case NotNews::kNoDate:
    case NotNews::kOld:
      return;  // no news, as most pages are
    case NotNews::kFuture:
      why = "is published past the run's clock";
      break;
    case NotNews::kNoTitle:
      why = "has no title (og:title or <title>)";
      break;
    case NotNews::kNoLanguage:
      why = "has no language (html lang, or news_language)";
      break;
  }
  const std::string web_path = RelativeWebPath(path, state_.sRootPath);
  LinkProblem(
      {LinkProblem::Kind::kNews, "news: " + web_path.substr(web_path.starts_with('/') ? 1 : 0) +
                                     " " + why + "; a plain entry"});
}

void RunTally::HoldBack(const std::string& web_path, ItemKind kind) {
  // Nothing is counted here, so without an observer there is no work to do.
  if (observer_ == nullptr) return;
  std::string path = web_path;
  if (kind == ItemKind::kFolder) {
    if (path.ends_with('/')) path.pop_back();
    // "/docs" holds back everything under "/docs/" and, separately, the exact URL of "/docs",
    // which that prefix does not cover. For the root the path is empty, and the prefix alone
    // covers the site.
    observer_->OnHeldBack(ItemUrl(state_.sWebServer, path + "/"), true);
    if (!path.empty()) observer_->OnHeldBack(ItemUrl(state_.sWebServer, path), false);
    return;
  }
  for (const std::string& url : UrlsAnItemMayHave(state_.settings(), state_.sWebServer, path)) {
    observer_->OnHeldBack(url, false);
  }
}

}  // namespace crear
