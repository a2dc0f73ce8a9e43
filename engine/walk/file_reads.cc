#include "engine/walk/file_reads.h"

#include <algorithm>
#include <utility>

#include "engine/pages/page_rules.h"
#include "engine/protocol/protocol.h"
#include "engine/walk/run_state.h"
#include "engine/walk/url_entry.h"

namespace crear {
namespace {

// Whether what the offer of a file found is reported with the file's path.
bool ReportsPath(const RunPlan& plan, const EntryFacts& facts, bool listed) {
  return facts.future_date || facts.url_length > kMaxUrlLength || facts.refusal != Refusal::kNone ||
         facts.page_cut || (listed && plan.titles) ||
         (listed && facts.page && plan.settings.lastmod == LastmodSource::kPage) ||
         (listed && facts.content != ContentChange::kNone) ||
         (listed && facts.not_news != NotNews::kNone);
}

}  // namespace

FileReads FileReadsOf(const RunState& state) {
  const SiteSettings& settings = state.settings();
  const bool pages = state.Plan().ReadsPages();
  const bool built_in = settings.redirects == RedirectRule::kBuiltIn;
  const bool bodies = settings.ReadsBodies();
  const std::size_t page_bytes = bodies ? kPageBodyLimit : kPageHeadLimit;
  FileReads reads;
  reads.bytes = [pages, built_in, page_bytes](const std::string& path, std::uint64_t size) {
    std::size_t bytes = 0;
    if (pages && IsHtmlPage(path)) bytes = page_bytes;
    if (built_in && MayBeRedirectionStub(path, size)) {
      bytes = std::max<std::size_t>(bytes, kRedirectionSizeLimit);
    }
    return bytes;
  };
  reads.keeps_bytes = [built_in](const std::string& path, std::uint64_t size) {
    return built_in && MayBeRedirectionStub(path, size);
  };
  if (pages) {
    reads.page = [page_reads = PageReadsOf(settings)](
                     const std::string& path, std::string_view bytes) -> std::optional<PageHead> {
      if (!IsHtmlPage(path)) return std::nullopt;
      return ReadPage(bytes, page_reads);
    };
  }
  if (settings.CarriesLinks() && !state.sWebServer.empty()) {
    // The pool's threads do what costs most: resolving every link, and looking for every
    // image in the site folder.
    reads.links = [&state](FileSystem& fs, const std::string& path,
                           PageHead& head) -> std::optional<std::pair<PageLinks, std::string>> {
      std::optional<std::string> url =
          ListedUrl(fs, state.settings(), state.sWebServer, state.sRootPath, path);
      if (!url) return std::nullopt;
      PageLinks links =
          EntryLinks(fs, state.settings(), state.sWebServer, state.sRootPath, head, *url);
      // Freed by the thread that made them: the walk needs the links alone.
      head.alternates = {};
      head.images = {};
      head.videos = {};
      return std::pair{std::move(links), std::move(*url)};
    };
  }
  // Every entry is built where its folder is listed; the run's state does not change
  // during the walk.
  reads.entry = [&state](FileSystem& service, const Item& item, FileAhead* ahead, std::string& out,
                         EntryFacts& facts, std::string& path) {
    const bool listed = AppendItemLink(out, state, service, item, false, ahead, &facts);
    // Copied only where it is reported: the item is freed once its entry is built.
    if (ReportsPath(state.Plan(), facts, listed)) path = item.Path();
    return listed;
  };
  return reads;
}

}  // namespace crear
