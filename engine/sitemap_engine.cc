#include "engine/sitemap_engine.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "engine/failure_prompt.h"
#include "engine/file_reads.h"
#include "engine/filters.h"
#include "engine/protocol.h"
#include "engine/robots_txt.h"
#include "engine/site_url.h"
#include "engine/url_entry.h"
#include "engine/url_reference.h"
#include "engine/walk_room.h"
#include "platform/failure.h"
#include "platform/text.h"

namespace crear {
namespace {

// Our file-system service reports dates in UTC already, so no shift is needed.
constexpr int kUtcOffset = 0;

constexpr char kSource[] = "CrearSiteMap";
// What a step says that needs what an ignored step did not produce.
constexpr char kNoService[] = "No file-system service to work on";
constexpr char kNoRoot[] = "No root folder to work on";
constexpr char kNoFiles[] = "No file collection to work on";

// The site's robots.txt at `root`; none there allows everything. One that cannot be read
// fails, since a guess could publish what the site keeps from crawlers.
std::shared_ptr<const RobotsTxt> ReadRobotsTxt(FileSystem& fs, const std::string& root) {
  // Crawlers read no more than this (RFC 9309 asks for at least 500 KiB).
  constexpr std::size_t kRobotsTxtLimit = 500 * 1024;
  const std::unique_ptr<ReadableFile> file = OpenIfPresent(fs, JoinPath(root, "robots.txt"));
  if (!file) return std::make_shared<const RobotsTxt>();
  std::string text = file->ReadUpTo(kRobotsTxtLimit + 1);
  if (text.size() > kRobotsTxtLimit) {
    // A rule cut short would be a shorter, broader one: the line the limit cuts goes whole.
    text.resize(text.find_last_of("\r\n", kRobotsTxtLimit - 1) + 1);
  }
  return std::make_shared<const RobotsTxt>(RobotsTxt::Parse(text));
}

}  // namespace

// The guarded steps of the run; steps 1 and 2 (reading the fields and checking them) run
// unguarded. Retry runs a step again, Ignore goes on with the next one. The operator's
// account of the run numbers its steps without the three of ours that read the settings,
// robots.txt and the history; the steps it describes keep its texts and its Retry and
// Ignore:
//
//   ours     3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25
//   window   3 4 5 - 6 7 8  9 10 11  -  - 12 13 14 15 16 17 18 19 20 21 22
//
// Ignoring one of ours keeps what the others did: the settings step's Ignore runs with
// the built-in settings, robots.txt's with everything disallowed (RFC 9309's rule for a
// robots.txt that cannot be read), the history's with entries that carry no date.
enum class SitemapEngine::Step : int {
  kSetServer = 3,
  kSetLocalDir,
  kSetUtcOffset,
  kLoadSettings,  // ours
  kCreateService,
  kEmptyText,
  kXmlDeclaration,
  kGeneratorComment,
  kUrlsetOpening,
  kGetRootFolder,
  kReadRobotsTxt,  // ours
  kReadHistory,    // ours
  kGetRootFiles,
  kBeginRootFiles,
  kEntryLine,
  kBlankTest,
  kAppendEntry,
  kNextFile,
  kWalkSubFolders,
  kClosingLine,
  kSetEditorText,
  kShowDone,
  kReleaseService,
};

// The working values of one run, released when the run ends, whichever way.
struct SitemapEngine::Run {
  std::string server;
  std::string directory;
  std::unique_ptr<FileSystem> service;
  std::unique_ptr<Folder> root;
  std::unique_ptr<std::vector<std::unique_ptr<Item>>> files;
  std::optional<std::size_t> current;  // set once the enumeration of `files` began
  Offered entry;
};

SitemapEngine::SitemapEngine(Operator& op, FileSystemFactory factory, EngineLinks links)
    : op_(op),
      factory_(std::move(factory)),
      given_plan_(std::move(links.plan)),
      observer_(links.observer),
      sink_(links.sink) {}

RunOutcome SitemapEngine::CrearSiteMap() {
  Run run;
  run.directory = op_.DirectoryText();
  run.server = op_.ServerText();
  if (run.directory.empty() || run.server.empty()) {
    op_.ShowMessage(kEmptyFieldWarning, MessageIcon::kExclamation, MessageButtons::kOk);
    return RunOutcome{RunOutcome::Ending::kEmptyFields, 0};
  }
  stats_ = RunStats{};
  root_listed_ = false;
  state_.now = std::time(nullptr);
  const GuardedOutcome guarded = RunGuardedSteps<Step>(
      op_, Step::kSetServer, Step::kReleaseService, [&](Step step) { return RunStep(run, step); });
  return RunOutcome{guarded.aborted ? RunOutcome::Ending::kAborted : RunOutcome::Ending::kCompleted,
                    guarded.ignored, root_listed_};
}

SitemapEngine::Step SitemapEngine::RunStep(Run& run, Step step) {
  switch (step) {
    case Step::kSetServer:
      // A password or a query in the base would go into every URL.
      if (const std::string problem = SiteUrlPartProblem(run.server); !problem.empty()) {
        throw Failure(EINVAL, kSource, "The web server's URL " + problem);
      }
      state_.sWebServer = run.server;
      break;
    case Step::kSetLocalDir:
      state_.sLocalDir = run.directory;
      break;
    case Step::kSetUtcOffset:
      state_.iUtcOffset = kUtcOffset;
      break;
    case Step::kLoadSettings: {
      // Read before the service is made, which the plan configures whole; with a service
      // of its own, so that the settings file is read the same way whatever the plan.
      plan_ = given_plan_ ? *given_plan_ : DefaultRunPlan({});
      state_.settings = plan_.settings;
      if (!given_plan_) {
        const std::unique_ptr<FileSystem> fs = factory_(WalkOptions{});
        plan_ = MakeRunPlan(Need(fs, kSource, kNoService), state_.sLocalDir, {});
        state_.settings = plan_.settings;
      }
      break;
    }
    case Step::kCreateService:
      run.service = factory_(plan_.Walk());
      Need(run.service, kSource, kNoService);
      break;
    case Step::kEmptyText:
      state_.sSitemap.clear();
      held_.clear();
      held_lines_.reset();
      handed_over_ = 0;
      site_links_ = SiteLinkChecks(ItemUrl(state_.sWebServer, ""));
      break;
    case Step::kXmlDeclaration:
      AppendLine(std::string(kXmlDeclaration));
      break;
    case Step::kGeneratorComment:
      AppendLine(std::string("<!-- generator='") + kGeneratorUrl + "'-->");
      break;
    case Step::kUrlsetOpening: {
      std::string opening = "<urlset xmlns='";
      opening.append(NamespaceOf(state_.settings.protocol)).append("'");
      if (state_.settings.alternates)
        opening.append(" xmlns:xhtml='").append(kXhtmlNamespace) += '\'';
      if (state_.settings.images) opening.append(" xmlns:image='").append(kImageNamespace) += '\'';
      AppendLine(opening + ">");
      break;
    }
    case Step::kGetRootFolder: {
      // The root counts as found only with its Path, which every relative web path needs.
      std::unique_ptr<Folder> root =
          Need(run.service, kSource, kNoService).GetFolder(state_.sLocalDir);
      state_.sRootPath = root->Path();
      run.root = std::move(root);
      break;
    }
    case Step::kReadRobotsTxt:
      state_.robots.reset();
      robots_unread_ = state_.settings.robots;
      if (state_.settings.robots) {
        // Until it is read, everything is disallowed: a guess could publish what the site
        // keeps from crawlers.
        state_.robots =
            std::make_shared<const RobotsTxt>(RobotsTxt::Parse("User-agent: *\nDisallow: /\n"));
        Need(run.root, kSource, kNoRoot);
        state_.robots = ReadRobotsTxt(Need(run.service, kSource, kNoService), state_.sRootPath);
        robots_unread_ = false;
      }
      break;
    case Step::kReadHistory:
      state_.git.reset();
      state_.git_unreadable = false;
      if (state_.settings.lastmod == LastmodSource::kGit) {
        state_.git_unreadable = true;
        Need(run.root, kSource, kNoRoot);
        std::string warning;
        std::optional<SiteHistory> history =
            SiteHistory::Read(state_.sRootPath, plan_.jobs, &warning, plan_.history_cache);
        state_.git_unreadable = false;
        if (history) state_.git = std::make_shared<const SiteHistory>(std::move(*history));
        if (!warning.empty() && observer_ != nullptr) observer_->OnWarning(warning);
      }
      break;
    case Step::kGetRootFiles:
      run.files = std::make_unique<std::vector<std::unique_ptr<Item>>>(
          Need(run.root, kSource, kNoRoot).Files());
      ++stats_.folders;
      root_listed_ = true;
      // Disallowed whole until read: what the run leaves out tells nothing of the site.
      if (robots_unread_) HoldBack("", true);
      break;
    case Step::kBeginRootFiles:
      Need(run.files, kSource, kNoFiles);
      run.current = 0;
      return run.files->empty() ? Step::kWalkSubFolders : Step::kEntryLine;
    case Step::kEntryLine: {
      if (!run.files || !run.current || *run.current >= run.files->size()) {
        throw Failure(kErrNothingToWorkOn, kSource, "No current file");
      }
      const Item& file = *(*run.files)[*run.current];
      run.entry = Offer(Need(run.service, kSource, kNoService), file, nullptr);
      break;
    }
    case Step::kBlankTest:
      return IsBlank(run.entry.line) ? Step::kNextFile : Step::kAppendEntry;
    case Step::kAppendEntry:
      AppendEntry(run.entry.line, run.entry.facts, run.entry.path, run.entry.links_taken);
      break;
    case Step::kNextFile:
      if (!run.files || !run.current) {
        throw Failure(kErrNothingToWorkOn, kSource, "No file enumeration");
      }
      ++*run.current;
      return *run.current < run.files->size() ? Step::kEntryLine : Step::kWalkSubFolders;
    case Step::kWalkSubFolders:
      try {
        ShowSubFolders(Need(run.service, kSource, kNoService), Need(run.root, kSource, kNoRoot));
      } catch (const Failure&) {
        HoldBack("", true);  // the rest of the walk is not known
        throw;
      }
      break;
    case Step::kClosingLine:
      // Here, so that the entries listed get their alternates even where the walk's step
      // was ignored.
      CheckSiteLinks();
      AppendLine(std::string(kUrlsetClosing));
      break;
    case Step::kSetEditorText:
      op_.SetEditorText(state_.sSitemap);
      break;
    case Step::kShowDone:
      op_.ShowMessage(kSitemapDone, MessageIcon::kInformation, MessageButtons::kOk);
      break;
    case Step::kReleaseService:
      run.service.reset();
      break;
  }
  return static_cast<Step>(static_cast<int>(step) + 1);
}

template <typename Work, typename Hold>
bool SitemapEngine::SkipOnFailure(Work&& work, Hold&& hold) {
  try {
    work();
    return true;
  } catch (const Failure& failure) {
    // Skipped or not, what the item would have listed is not known this run.
    hold();
    if (plan_.failure_policy == FailurePolicy::kPrompt) throw;
    ++stats_.skipped;
    if (observer_ != nullptr) observer_->OnSkipped(failure.info());
    return false;
  }
}

void SitemapEngine::HoldBack(const std::string& web_path, bool is_folder) {
  if (observer_ == nullptr) return;
  std::string path = web_path;
  if (is_folder) {
    if (path.ends_with('/')) path.pop_back();
    observer_->OnHeldBack(ItemUrl(state_.sWebServer, path + "/"), true);
    if (!path.empty()) observer_->OnHeldBack(ItemUrl(state_.sWebServer, path), false);
    return;
  }
  for (const std::string& url : UrlsAnItemMayHave(state_.settings, state_.sWebServer, path)) {
    observer_->OnHeldBack(url, false);
  }
}

void SitemapEngine::ShowSubFolders(FileSystem& fs, Folder& objFolder) {
  // The recursion is kept on an explicit stack, one level per folder, so that a tree
  // thousands of levels deep cannot overflow the call stack.
  struct Level {
    std::vector<std::shared_ptr<Folder>> subfolders;
    WalkRoom::Tickets tickets;  // one for each subfolder, where they are read ahead
    std::size_t next = 0;
  };
  // A room for each walk, so that a Retry starts from a clean one.
  WalkRoom room(fs, plan_.jobs, FileReadsOf(state_));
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
      [this] { HoldBack("", true); });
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
          ReportLinksLeftOut(*subfolder);
          OfferItem(fs, *subfolder, nullptr, true);
          for (std::size_t i = 0; i < content.files.size(); ++i) {
            if (!content.built.empty() && content.built[i].done) {
              OfferBuilt(content.built[i], content.lines);
            } else {
              OfferItem(fs, *content.files[i], content.ahead[i] ? &*content.ahead[i] : nullptr);
            }
          }
          ++stats_.folders;
          stack.push_back(
              Level{std::move(content.subfolders), std::move(below)});  // `level` is
                                                                        // not used past here
          room.Free(std::move(content));
        },
        [&] {
          if (!web_path.empty()) HoldBack(web_path, true);
        });
    // Not taken (refused, or failed before): nothing of it or below it is read ahead.
    if (ticket != nullptr) room.Drop(ticket.get());
  }
}

bool SitemapEngine::FolderRefused(Folder& subfolder, const std::string& web_path) {
  // The folder words are looked for below the root only: the site's own location
  // ("/srv/templates-site") says nothing about what to publish.
  Refusal rule = Refusal::kNone;
  if (IsVersionControlFolder(web_path)) {
    rule = Refusal::kVersionControl;
  } else if (!FolderPermission(web_path, state_.settings.lists)) {
    rule = Refusal::kFolderWord;
  } else if (state_.settings.Excluded(web_path, true)) {
    rule = Refusal::kExcludeGlob;
  } else if (state_.robots && state_.robots->DisallowsAllBelow(
                                  UrlPath(ItemUrl(state_.sWebServer, web_path + "/")))) {
    rule = Refusal::kRobotsTxt;
  } else if (!subfolder.ClaimForWalk()) {
    rule = Refusal::kWalkedAlready;
  } else {
    return false;
  }
  ++stats_.folders_refused;
  Refused(web_path + "/", rule);
  return true;
}

void SitemapEngine::CheckSiteLinks() {
  if (!state_.settings.alternates) return;
  // Taken, so that a Retry of the step neither writes nor reports anything twice.
  SiteLinkChecks links = std::exchange(site_links_, SiteLinkChecks());
  for (const LinkProblem& problem : links.CheckClusters()) ReportLinkProblem(problem);
  if (sink_ == nullptr) return links.InsertAlternates(state_.sSitemap);
  // The entries held, read back in order, each with the alternates that go into it.
  const std::deque<HeldEntry> held = std::exchange(held_, {});
  const std::optional<SpoolFile> lines = std::exchange(held_lines_, std::nullopt);
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::string block;
  std::uint64_t block_at = 0;
  std::string line;
  std::size_t page = 0;
  for (const HeldEntry& entry : held) {
    if (entry.at < block_at || entry.at + entry.size > block_at + block.size()) {
      block.clear();
      block_at = entry.at;
      if (!lines->ReadAt(entry.at, std::max(kBlock, entry.size), block) ||
          block.size() < entry.size) {
        throw Failure(EIO, kSource, "The entries held for their alternates cannot be read back");
      }
    }
    line.assign(block, entry.at - block_at, entry.size);
    // From the end, so that each offset still counts from the line's start.
    std::size_t first = page;
    while (page < links.pages() && links.OffsetOf(page) < entry.at + entry.size) ++page;
    for (std::size_t i = page; i-- > first;) {
      line.insert(links.OffsetOf(i) - entry.at, links.AlternatesOf(i));
    }
    static const HeldEntry::Extra kNone;
    const HeldEntry::Extra& extra = entry.extra ? *entry.extra : kNone;
    HandOver(line, entry.spans, extra.url, extra.web_path, extra.title);
    handed_over_ += line.size() + 2;
  }
}

void SitemapEngine::ReportLinkProblem(const LinkProblem& problem) {
  ++(problem.kind == LinkProblem::Kind::kHreflang ? stats_.hreflang_problems
                                                  : stats_.image_problems);
  if (observer_ != nullptr) observer_->OnLinkProblem(problem);
}

void SitemapEngine::ReportLinksLeftOut(const Folder& folder) {
  const std::vector<std::string> outside = folder.LinksLeftOut();
  const std::vector<std::string> nowhere = folder.LinksToNothing();
  if (outside.empty() && nowhere.empty()) return;
  std::string web_path = RelativeWebPath(folder.Path(), state_.sRootPath);
  if (web_path.back() != '/') web_path += '/';
  for (const std::string& name : nowhere) {
    ++stats_.items_refused;
    Refused(web_path + name, Refusal::kLinkToNothing);
  }
  for (const std::string& name : outside) Refused(web_path + name + "/", Refusal::kLinkOutside);
}

void SitemapEngine::Refused(const std::string& web_path, Refusal rule) {
  ++stats_.refused_by[static_cast<std::size_t>(rule)];
  if (observer_ != nullptr) observer_->OnRefused(web_path, rule);
}

SitemapEngine::Offered SitemapEngine::Offer(FileSystem& fs, const Item& item, FileAhead* ahead,
                                            bool is_folder) {
  Offered offered;
  const bool ran = SkipOnFailure(
      [&] {
        offered.path = item.Path();
        offered.line = GetFileLink(state_, fs, offered.path, item.DateLastModified(), item.Size(),
                                   &offered.facts, is_folder, ahead);
        ReportDateAndLength(offered.path, offered.facts);
      },
      [&] {
        if (!offered.path.empty()) {
          HoldBack(RelativeWebPath(offered.path, state_.sRootPath), is_folder);
        }
      });
  Settle(offered.path, ran, !IsBlank(offered.line), offered.facts, is_folder);
  return offered;
}

void SitemapEngine::OfferBuilt(FolderContent::Built& built, std::string_view lines) {
  // As Offer does, with what the pool found.
  ReportDateAndLength(built.path, built.facts);
  Settle(built.path, true, built.listed, built.facts, false);
  bool links_taken = false;
  if (built.listed) {
    AppendEntry(lines.substr(built.at, built.size), built.facts, built.path, links_taken);
  }
}

void SitemapEngine::ReportDateAndLength(const std::string& path, const EntryFacts& facts) {
  if (facts.future_date) {
    ++stats_.future_dates;
    if (observer_ != nullptr) observer_->OnFutureDate(path);
  }
  if (facts.url_length > kMaxUrlLength) {
    ++stats_.long_urls;
    if (observer_ != nullptr) observer_->OnLongUrl(path, facts.url_length);
  }
}

void SitemapEngine::Settle(const std::string& path, bool offered, bool listed,
                           const EntryFacts& facts, bool is_folder) {
  // A folder offered like a file and given no entry is walked all the same: it is not
  // left out, and no rule counts it.
  if (offered && facts.refusal != Refusal::kNone && !is_folder) {
    Refused(RelativeWebPath(path, state_.sRootPath), facts.refusal);
  }
  if (offered && facts.page) {
    ++stats_.pages;
    ++stats_.pages_refused_by[static_cast<std::size_t>(facts.refusal)];
  }
  ++stats_.items;
  if (offered && !listed && !is_folder) ++stats_.items_refused;
  if (offered && listed && state_.settings.titles && observer_ != nullptr) {
    observer_->OnEntry(facts, RelativeWebPath(path, state_.sRootPath));
  }
  if (offered && listed && (state_.settings.alternates || state_.settings.images)) {
    for (const LinkProblem& problem : facts.links.problems) ReportLinkProblem(problem);
  }
  if (observer_ != nullptr) observer_->OnProgress(stats_);
}

void SitemapEngine::OfferItem(FileSystem& fs, const Item& item, FileAhead* ahead, bool is_folder) {
  Offered offered = Offer(fs, item, ahead, is_folder);
  if (!IsBlank(offered.line)) {
    AppendEntry(offered.line, offered.facts, offered.path, offered.links_taken);
  }
}

void SitemapEngine::AppendEntry(std::string_view entry, EntryFacts& facts, const std::string& path,
                                bool& links_taken) {
  const bool links = state_.settings.alternates && !links_taken;
  if (sink_ != nullptr && !state_.settings.alternates) {
    const std::string web_path =
        state_.settings.titles ? RelativeWebPath(path, state_.sRootPath) : std::string();
    HandOver(entry, facts.spans, facts.loc_is_url ? std::string_view() : facts.url, web_path,
             facts.title);
    handed_over_ += entry.size() + 2;
    ++stats_.entries;
    return;
  }
  // Where the entry's alternates will go: before its "</url>".
  std::uint64_t at = state_.sSitemap.size();
  if (sink_ != nullptr) {
    // Held until the clusters are settled, its line on disk.
    if (!held_lines_) held_lines_.emplace();
    at = held_lines_->size();
    HeldEntry held;
    held.at = at;
    held.size = entry.size();
    held.spans = facts.spans;
    if (!facts.loc_is_url || state_.settings.titles) {
      held.extra = std::make_unique<HeldEntry::Extra>();
      if (!facts.loc_is_url) held.extra->url = facts.url;
      if (state_.settings.titles) {
        held.extra->web_path = RelativeWebPath(path, state_.sRootPath);
        held.extra->title = facts.title;
      }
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
  ++stats_.entries;
  if (links && !facts.url.empty()) {
    site_links_.Listed(facts.url);
    site_links_.Page(facts.url, std::move(facts.links), at + entry.size() - (sizeof "</url>" - 1));
    links_taken = true;
  }
}

void SitemapEngine::HandOver(std::string_view line, const EntryFacts::Spans& spans,
                             std::string_view url, std::string_view web_path,
                             const std::optional<std::string>& title) {
  const auto part = [line](EntryFacts::Span span) { return line.substr(span.at, span.size); };
  SitemapEntry entry;
  entry.line = line;
  entry.url = url.empty() ? part(spans.loc) : url;
  entry.lastmod = part(spans.lastmod);
  entry.changefreq = part(spans.changefreq);
  entry.priority = part(spans.priority);
  entry.web_path = web_path;
  if (title) entry.title = *title;
  sink_->Entry(entry);
}

void SitemapEngine::AppendLine(std::string_view sLine) {
  if (sink_ != nullptr) {
    sink_->Frame(sLine);
    handed_over_ += sLine.size() + 2;
    return;
  }
  std::string& text = state_.sSitemap;
  const std::size_t needed = text.size() + sLine.size() + 2;
  // Grow first, so that a failure to grow leaves the text unchanged.
  if (needed > text.capacity()) text.reserve(std::max(needed, 2 * text.capacity()));
  text.append(sLine).append("\r\n");
}

}  // namespace crear
