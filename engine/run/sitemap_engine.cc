#include "engine/run/sitemap_engine.h"

#include <cerrno>
#include <optional>
#include <utility>

#include "engine/pages/news_entry.h"
#include "engine/protocol/protocol.h"
#include "engine/rules/robots_txt.h"
#include "engine/run/failure_prompt.h"
#include "engine/urls/site_url.h"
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

// The opening tag of the urlset, with the namespaces of what the settings write.
std::string UrlsetOpening(const SiteSettings& settings) {
  std::string opening = "<urlset xmlns='";
  opening.append(NamespaceOf(settings.protocol)).append("'");
  if (settings.alternates) opening.append(" xmlns:xhtml='").append(kXhtmlNamespace) += '\'';
  if (settings.images) opening.append(" xmlns:image='").append(kImageNamespace) += '\'';
  if (settings.videos) opening.append(" xmlns:video='").append(kVideoNamespace) += '\'';
  if (settings.news) opening.append(" xmlns:news='").append(kNewsNamespace) += '\'';
  return opening + ">";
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
  kReadDates,      // ours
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
  SiteWalk::Offered entry;
  bool root_listed = false;    // the root folder's files were listed
  bool robots_unread = false;  // the robots.txt step has not read what the settings ask
  bool walk_cut = false;       // the sub-folders' walk failed, and was not walked again
};

SitemapEngine::SitemapEngine(Operator& op, FileSystemFactory factory, EngineLinks links)
    : op_(op),
      factory_(std::move(factory)),
      given_plan_(std::move(links.plan)),
      given_workers_(links.workers),
      dates_(std::move(links.dates)),
      tally_(state_, links.observer),
      text_(state_, tally_, links.sink),
      walk_(state_, plan_, tally_, text_) {
  state_.plan = &plan_;
}

RunOutcome SitemapEngine::CrearSiteMap() {
  Run run;
  run.directory = op_.DirectoryText();
  run.server = op_.ServerText();
  if (run.directory.empty() || run.server.empty()) {
    op_.ShowMessage(kEmptyFieldWarning, MessageIcon::kExclamation, MessageButtons::kOk);
    return RunOutcome{RunOutcome::Ending::kEmptyFields, 0};
  }
  tally_.Restart();
  const GuardedOutcome guarded = RunGuardedSteps<Step>(
      op_, Step::kSetServer, Step::kReleaseService, [&](Step step) { return RunStep(run, step); });
  return RunOutcome{guarded.aborted ? RunOutcome::Ending::kAborted : RunOutcome::Ending::kCompleted,
                    guarded.ignored, run.root_listed, run.walk_cut};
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
    case Step::kLoadSettings:
      LoadSettings();
      break;
    case Step::kCreateService:
      run.service = factory_(plan_.Walk());
      Need(run.service, kSource, kNoService);
      break;
    case Step::kEmptyText:
      text_.Restart();
      break;
    case Step::kXmlDeclaration:
      text_.AppendLine(kXmlDeclaration);
      break;
    case Step::kGeneratorComment:
      text_.AppendLine(std::string("<!-- generator='") + kGeneratorUrl + "'-->");
      break;
    case Step::kUrlsetOpening:
      text_.AppendLine(UrlsetOpening(state_.settings()));
      break;
    case Step::kGetRootFolder:
      GetRootFolder(run);
      break;
    case Step::kReadRobotsTxt:
      ReadRobots(run);
      break;
    case Step::kReadHistory:
      ReadHistory(run);
      break;
    case Step::kReadDates:
      ReadDates();
      break;
    case Step::kGetRootFiles:
      GetRootFiles(run);
      break;
    case Step::kBeginRootFiles:
      Need(run.files, kSource, kNoFiles);
      run.current = 0;
      return run.files->empty() ? Step::kWalkSubFolders : Step::kEntryLine;
    case Step::kEntryLine:
      EntryLine(run);
      break;
    case Step::kBlankTest:
      return IsBlank(run.entry.line) ? Step::kNextFile : Step::kAppendEntry;
    case Step::kAppendEntry:
      text_.AppendEntry(run.entry.line, run.entry.facts, run.entry.path, run.entry.links_taken);
      break;
    case Step::kNextFile:
      if (!run.files || !run.current) {
        throw Failure(kErrNothingToWorkOn, kSource, "No file enumeration");
      }
      ++*run.current;
      return *run.current < run.files->size() ? Step::kEntryLine : Step::kWalkSubFolders;
    case Step::kWalkSubFolders:
      WalkSubFolders(run);
      break;
    case Step::kClosingLine:
      // Here, so that the entries listed get their alternates even where the walk's step
      // was ignored.
      text_.CheckSiteLinks();
      tally_.FolderWordWarnings();
      tally_.UrlShapeWarning();
      text_.AppendLine(kUrlsetClosing);
      break;
    case Step::kSetEditorText:
      op_.SetEditorText(text_.sSitemap());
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

void SitemapEngine::LoadSettings() {
  // Read before the service is made, which the plan configures whole; with a service of
  // its own, so that the settings file is read the same way whatever the plan.
  plan_ = given_plan_ ? *given_plan_ : DefaultRunPlan({});
  if (!given_plan_) {
    const std::unique_ptr<FileSystem> fs = factory_(WalkOptions{});
    plan_ = MakeRunPlan(Need(fs, kSource, kNoService), state_.sLocalDir, {});
  }
  if (!plan_.protocol_note.empty()) tally_.Warning(plan_.protocol_note);
}

void SitemapEngine::GetRootFolder(Run& run) {
  // The root counts as found only with its Path, which every relative web path needs.
  std::unique_ptr<Folder> root = Need(run.service, kSource, kNoService).GetFolder(state_.sLocalDir);
  state_.sRootPath = root->Path();
  run.root = std::move(root);
}

void SitemapEngine::GetRootFiles(Run& run) {
  run.files = std::make_unique<std::vector<std::unique_ptr<Item>>>(
      Need(run.root, kSource, kNoRoot).Files());
  tally_.FolderListed();
  run.root_listed = true;
  // Disallowed whole until read: what the run leaves out tells nothing of the site.
  if (run.robots_unread) tally_.HoldBack("", ItemKind::kFolder);
}

void SitemapEngine::EntryLine(Run& run) {
  if (!run.files || !run.current || *run.current >= run.files->size()) {
    throw Failure(kErrNothingToWorkOn, kSource, "No current file");
  }
  const Item& file = *(*run.files)[*run.current];
  run.entry = walk_.Offer(Need(run.service, kSource, kNoService), file, nullptr, ItemKind::kFile);
}

void SitemapEngine::WalkSubFolders(Run& run) {
  run.walk_cut = false;  // a Retry walks again
  try {
    walk_.ShowSubFolders(Need(run.service, kSource, kNoService), Need(run.root, kSource, kNoRoot),
                         RunWorkers());
  } catch (const Failure&) {
    tally_.HoldBack("", ItemKind::kFolder);  // the rest of the walk is not known
    run.walk_cut = true;
    throw;
  }
}

void SitemapEngine::ReadRobots(Run& run) {
  state_.robots.reset();
  run.robots_unread = state_.settings().robots;
  if (state_.settings().robots) {
    // Until it is read, everything is disallowed: a guess could publish what the site
    // keeps from crawlers.
    state_.robots =
        std::make_shared<const RobotsTxt>(RobotsTxt::Parse("User-agent: *\nDisallow: /\n"));
    Need(run.root, kSource, kNoRoot);
    state_.robots = ReadRobotsTxt(Need(run.service, kSource, kNoService), state_.sRootPath);
    run.robots_unread = false;
  }
}

void SitemapEngine::ReadHistory(Run& run) {
  state_.git.reset();
  state_.git_unreadable = false;
  if (state_.settings().UsesGit()) {
    state_.git_unreadable = true;
    Need(run.root, kSource, kNoRoot);
    std::string warning;
    std::optional<SiteHistory> history = SiteHistory::Read(
        state_.sRootPath, RunWorkers(), plan_.jobs, &warning, plan_.history_cache);
    state_.git_unreadable = false;
    if (history) {
      for (const std::string& path : history->filtered()) {
        tally_.Explained("dated " + path.substr(1) +
                         " by its file's time: only the filter program its git attributes name "
                         "could tell whether it changed, and no program of the repository's is "
                         "run");
      }
      state_.git = std::make_shared<const SiteHistory>(std::move(*history));
    }
    if (!warning.empty()) tally_.Warning(warning);
  }
}

void SitemapEngine::ReadDates() {
  state_.dates = nullptr;
  if (!state_.settings().DigestsPages() || !dates_) return;
  const ContentDates* dates = dates_(plan_);
  if (dates == nullptr || !dates->present()) return;
  if (!dates->problem().empty()) {
    tally_.Warning("the dates kept at " + dates->path() + " could not be read whole: " +
                   dates->problem() + "; what was not read is dated as new");
  }
  state_.dates = dates;
}

Workers& SitemapEngine::RunWorkers() {
  if (given_workers_ != nullptr) return *given_workers_;
  if (!own_workers_) own_workers_ = std::make_unique<Workers>(plan_.Helpers());
  return *own_workers_;
}

}  // namespace crear
