/*
 * Text takes one of three ways here. Without a sink it is appended to sSitemap_; with a sink, an
 * entry that need not wait is handed over at once, and one that must wait goes to a spool on disk,
 * with its details in held_. Restart begins a run, AppendLine and AppendEntry fill it, and
 * CheckSiteLinks then puts the alternates in by the byte offsets noted while entries were added.
 * Frame lines never wait for a sink, so one that belongs after the held entries must come after
 * CheckSiteLinks.
 */
#include "engine/run/sitemap_text.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "engine/urls/item_url.h"
#include "platform/failure.h"

namespace crear {
namespace {

constexpr char kSource[] = "CrearSiteMap";

}  // namespace

void SitemapText::Restart() {
  sSitemap_.clear();
  held_.clear();
  held_lines_.reset();
  handed_over_ = 0;
  pages_ = 0;
  // Built from sWebServer, so the state must already hold this run's base URL.
  site_links_ = SiteLinkChecks(ItemUrl(state_.sWebServer, ""));
}

void SitemapText::AppendLine(std::string_view sLine) {
  if (sink_ != nullptr) {
    sink_->Frame(sLine);
    // The sink gets the line without its line end; the 2 counts the CR LF, so size() adds up alike
    // with and without a sink.
    handed_over_ += sLine.size() + 2;
    return;
  }
  std::string& text = sSitemap_;
  const std::size_t needed = text.size() + sLine.size() + 2;
  // Grow first, so that a failure to grow leaves the text unchanged.
  if (needed > text.capacity()) text.reserve(std::max(needed, 2 * text.capacity()));
  // The room is already reserved, so neither append can fail halfway. With a capacity of 100, a
  // text of 90 and a line of 20, 112 bytes are needed and 200 reserved.
  text.append(sLine).append("\r\n");
}

void SitemapText::AppendEntry(std::string_view entry, EntryFacts& facts, const std::string& path,
                              bool& links_taken) {
  const bool links = WaitForTheSite() && !links_taken;
  if (facts.page) ++pages_;
  if (sink_ != nullptr && !WaitForTheSite()) {
    const std::string web_path =
        state_.Plan().titles ? RelativeWebPath(path, state_.sRootPath) : std::string();
    // An empty url tells HandOver to take the URL from the loc's span in the line.
    HandOver(entry, facts.spans, facts.loc_is_url ? std::string_view() : facts.url, web_path,
             facts.title, facts.lang, facts.content, facts.record);
    handed_over_ += entry.size() + 2;
    tally_.EntryWritten();
    return;
  }
  // Where the entry's alternates will go: before its "</url>".
  std::uint64_t at = sSitemap_.size();
  if (sink_ != nullptr) {
    // Held until the clusters are settled, its line on disk.
    if (!held_lines_) held_lines_.emplace();
    // Read before the append, so it is where this line will start in the spool.
    at = held_lines_->size();
    HeldEntry held;
    held.at = at;
    held.size = entry.size();
    held.spans = facts.spans;
    if (!facts.loc_is_url || state_.Plan().titles || facts.content != ContentChange::kNone) {
      held.extra = std::make_unique<HeldEntry::Extra>();
      if (!facts.loc_is_url) held.extra->url = facts.url;
      if (state_.Plan().titles) {
        held.extra->web_path = RelativeWebPath(path, state_.sRootPath);
        held.extra->title = facts.title;
        held.extra->lang = facts.lang;
      }
      held.extra->content = facts.content;
      held.extra->record = facts.record;
    }
    held_.push_back(std::move(held));
    try {
      held_lines_->Append(entry);
    } catch (...) {
      held_.pop_back();  // never an entry without its line
      throw;
    }
  } else {
    AppendLine(entry);
  }
  // Counted only once the line is stored, so an attempt that throws adds nothing to the tally.
  tally_.EntryWritten();
  if (links && !facts.url.empty()) {
    // The clusters judge what is listed; the chrome needs no such set.
    if (state_.settings().alternates) site_links_.Listed(facts.url);
    // The entry must end in "</url>", 6 bytes without the terminating zero: one of 200 bytes at
    // 1000 gets its alternates at 1194. The links are moved out of `facts`, so they can be given
    // only once.
    site_links_.Page(facts.url, facts.links ? std::move(*facts.links) : PageLinks{},
                     at + entry.size() - (sizeof "</url>" - 1));
    links_taken = true;
  }
}

void SitemapText::CheckSiteLinks() {
  if (!WaitForTheSite()) return;
  // Taken, so that a Retry of the step neither writes nor reports anything twice.
  SiteLinkChecks links = std::exchange(site_links_, SiteLinkChecks());
  for (const LinkProblem& problem : links.CheckClusters()) tally_.LinkProblem(problem);
  if (state_.settings().ImagesWaitForTheSite()) tally_.ChromeImages(links.SettleChrome(pages_));
  // The offsets count from the start of sSitemap_, which has only grown at its end since they were
  // noted.
  if (sink_ == nullptr) return links.InsertAlternates(sSitemap_);
  // The entries held, read back in order, each with the alternates that go into it.
  const std::deque<HeldEntry> held = std::exchange(held_, {});
  // Empty when no entry was held; it is dereferenced only inside the loop, and AppendEntry makes
  // the spool before it holds an entry.
  const std::optional<SpoolFile> lines = std::exchange(held_lines_, std::nullopt);
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::string block;
  std::uint64_t block_at = 0;
  std::string line;
  std::size_t page = 0;
  for (const HeldEntry& entry : held) {
    // A block serves many entries, and an entry that crosses its end starts a new one. After a
    // block of 1,048,576 bytes read at 0, an entry of 200 bytes at 1,048,500 is read again from
    // its own start.
    if (entry.at < block_at || entry.at + entry.size > block_at + block.size()) {
      block.clear();
      block_at = entry.at;
      // An entry longer than a block is read whole. Near the spool's end a block may come back
      // short, which matters only if it does not cover this entry.
      if (!lines->ReadAt(entry.at, std::max(kBlock, entry.size), block) ||
          block.size() < entry.size) {
        throw Failure(EIO, kSource, "The entries held for their alternates cannot be read back");
      }
    }
    line.assign(block, entry.at - block_at, entry.size);
    // From the end, so that each offset still counts from the line's start.
    std::size_t first = page;
    while (page < links.pages() && links.OffsetOf(page) < entry.at + entry.size) ++page;
    // Pages were added in the order of their entries, so `page` only moves forward. For an entry
    // of 200 bytes at 1000, a page at 1194 is its own and its alternates go in at 194; an entry
    // without a page goes out unchanged.
    for (std::size_t i = page; i-- > first;) {
      line.insert(links.OffsetOf(i) - entry.at, links.AlternatesOf(i));
    }
    static const HeldEntry::Extra kNone;
    const HeldEntry::Extra& extra = entry.extra ? *entry.extra : kNone;
    // The spans still fit the longer line, because the alternates went in behind the parts they
    // mark.
    HandOver(line, entry.spans, extra.url, extra.web_path, extra.title, extra.lang, extra.content,
             extra.record);
    // Counted here and not when the entry was held, since only now is its length with the
    // alternates known.
    handed_over_ += line.size() + 2;
  }
}

void SitemapText::HandOver(std::string_view line, const EntryFacts::Spans& spans,
                           std::string_view url, std::string_view web_path,
                           const std::optional<std::string>& title,
                           const std::optional<std::string>& lang, ContentChange content,
                           const ContentRecord& record) {
  const auto part = [line](EntryFacts::Span span) { return line.substr(span.at, span.size); };
  SitemapEntry entry;
  entry.line = line;
  entry.url = url.empty() ? part(spans.loc) : url;
  entry.lastmod = part(spans.lastmod);
  entry.changefreq = part(spans.changefreq);
  entry.priority = part(spans.priority);
  entry.news = part(spans.news);
  entry.web_path = web_path;
  if (title) entry.title = *title;
  if (lang) entry.lang = *lang;
  entry.content = content;
  // A pointer to the caller's record, set only when there is a content change to go with it.
  if (content != ContentChange::kNone) entry.record = &record;
  sink_->Entry(entry);
}

}  // namespace crear
