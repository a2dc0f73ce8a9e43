#include "app/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>

#include "app/check_command.h"
#include "app/cli_options.h"
#include "app/cli_report.h"
#include "app/indexnow.h"
#include "app/init_command.h"
#include "app/output_set.h"
#include "app/plan_checks.h"
#include "app/progress_line.h"
#include "app/sets/earlier_set.h"
#include "app/sitemap_output.h"
#include "engine/protocol/xml_escape.h"
#include "engine/run/sitemap_engine.h"
#include "engine/settings/site_settings.h"
#include "engine/urls/item_url.h"
#include "engine/urls/site_url.h"
#include "platform/failure.h"
#include "platform/http_client.h"
#include "platform/output_lock.h"
#include "platform/text.h"

namespace crear {
namespace {

// The usage error for what the run needs and was not given, or none.
std::optional<std::string> MissingOrWrong(const CliOptions& options) {
  if (!options.server_given) return "--server is required";
  if (!options.dir_given) return "--dir is required";
  if (options.overrides.outputs.changes && !options.overrides.outputs.file) {
    return "--changes needs -o FILE, whose earlier sitemap it compares with";
  }
  struct stat st {};
  if (!options.dir.empty() && stat(options.dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    return "--dir '" + options.dir + "' is a file, not a folder";
  }
  return std::nullopt;
}

// Whether --server and --output-url are URLs a crawler can use, having said why not. An
// empty --server is the run's own warning.
bool UrlsFit(const CliOptions& options, Report& report) {
  if (!options.server.empty()) {
    if (const std::string problem = SiteUrlProblem(options.server); !problem.empty()) {
      report.Line("--server " + QuotedUnlessSecret(options.server, problem) +
                  " (for instance http://www.example.cat)");
      return false;
    }
  }
  if (const std::optional<std::string>& url = options.overrides.outputs.public_url) {
    std::string problem = SiteUrlProblem(*url);
    // The protocol lets an index list only sitemaps of its own site.
    if (problem.empty() && !options.server.empty() && !SameSite(*url, TrimBlanks(options.server))) {
      problem = "is not on the site of --server";
    }
    if (!problem.empty()) {
      report.Line("--output-url " + QuotedUnlessSecret(*url, problem) +
                  " (for instance http://www.example.cat/sitemap.xml)");
      return false;
    }
  }
  return true;
}

// The run's plan from the settings file and the options; the exit status, having said
// why, when the settings cannot be had.
std::optional<RunPlan> Plan(const CliOptions& options, const FileSystemFactory& factory,
                            Report& report, int* status) {
  try {
    const std::unique_ptr<FileSystem> fs = factory(WalkOptions{});
    RunPlan plan = MakeRunPlan(*fs, options.dir, options.overrides);
    if (!plan.project_settings.empty() && !options.quiet) {
      report.Line("read the settings of " + plan.project_settings +
                  ": the site's folder holds none, and is a generator's output");
    }
    return plan;
  } catch (const Failure& failure) {
    // A folder that can be listed but not entered is the folder's fault, not its
    // settings file's: the run could not read a page of it either.
    if (!options.overrides.config && failure.info().Number == EACCES &&
        access(options.dir.c_str(), X_OK) != 0) {
      report.Line("the folder cannot be entered: " + std::string(std::strerror(EACCES)) + ": " +
                  options.dir);
      *status = kExitAborted;
    } else {
      report.Line("settings refused: " + failure.info().Description);
      *status = kExitUsage;
    }
    return std::nullopt;
  }
}

OutputOptions OutputOf(const CliOptions& options, const RunPlan& plan, Workers& workers) {
  return OutputOptions{*plan.outputs.file,
                       plan.outputs.split,
                       options.dir,
                       options.server,
                       plan.outputs.public_url,
                       NamespaceOf(plan.settings.protocol),
                       options.quiet,
                       plan.jobs,
                       &workers,
                       plan.settings.text_format};
}

// The HTTP client of the push and of the published set's fetch, named as this tool.
std::unique_ptr<HttpClient> ToolClient() {
  return MakeCurlClient(std::string("crear-sitemap/") + CREAR_SITEMAP_VERSION);
}

// What a push needs of the plan: the key's file, the key and the site's host.
IndexNowFiles IndexNowFilesOf(const CliOptions& options, const RunPlan& plan) {
  return IndexNowFiles{KeyFile(options, plan.settings), *plan.settings.indexnow_key,
                       std::string(HostOf(ItemUrl(std::string(TrimBlanks(options.server)), "")))};
}

// The lock on every file the plan writes (NamedOutputs), so that a second run or push on
// the same outputs never mixes its files with this one's; none, having said why after
// `cannot`, where it cannot be had.
std::optional<OutputLock> LockOutputs(const CliOptions& options, const RunPlan& plan,
                                      const std::string& cannot, Report& report) {
  try {
    std::vector<std::string> files;
    for (const NamedOutput& output : NamedOutputs(options, plan)) files.push_back(output.path);
    return OutputLock(files, OutputLockWait());
  } catch (const Failure& failure) {
    report.Line(cannot + ": " + failure.info().Description);
    return std::nullopt;
  }
}

// After the set is in place, or with --push alone: the push of what the list still to push
// holds (PushAfterCommit), `now` being the run's own URLs. The exit status of the push.
int Push(const CliOptions& options, const RunPlan& plan, const IndexNowFiles& files,
         const NotPushedList& earlier, const std::deque<std::string>& now, Report& report) {
  IndexNowPush push;
  push.endpoint = std::string(TrimBlanks(*plan.settings.indexnow));
  push.host = files.host;
  push.key = files.key;
  push.key_location =
      ItemUrl(std::string(TrimBlanks(options.server)), KeyPathOnSite(plan.settings));
  const std::unique_ptr<HttpClient> client = ToolClient();
  const PushEnding ending =
      PushAfterCommit(*client, push, {options.no_indexnow, options.quiet}, earlier, now,
                      [&report](const std::string& line) { report.Line(line); });
  switch (ending) {
    case PushEnding::kDone:
      return kExitDone;
    case PushEnding::kListUnused:
      return kExitFailuresPassedOver;
    case PushEnding::kFailed:
      break;
  }
  return kExitAborted;
}

// --push: what the list beside -o FILE keeps, pushed without a walk, as a run's push does:
// for a deploy that runs with --no-indexnow, publishes, then pushes.
int PushKept(const CliOptions& options, const RunPlan& plan, Report& report) {
  if (!plan.outputs.file || options.no_indexnow) {
    report.Line(!plan.outputs.file
                    ? "--push needs -o FILE, beside which the list still to push lies (try --help)"
                    : "--push and --no-indexnow say opposite things (try --help)");
    return kExitUsage;
  }
  if (!Pushes(plan)) {
    report.Line("settings refused: --push needs indexnow, the endpoint to push to");
    return kExitUsage;
  }
  // Held as a run holds it: a run on the same outputs never mixes its list with this push.
  const std::optional<OutputLock> lock = LockOutputs(options, plan, "cannot push", report);
  if (!lock) return kExitAborted;
  const IndexNowFiles files = IndexNowFilesOf(options, plan);
  const NotPushedList earlier(NotPushedListOf(*plan.outputs.file), files.host);
  if (!earlier.problem().empty()) {
    report.Line("indexnow: " + earlier.problem() + "; it is left as it is, and nothing is pushed");
    return kExitFailuresPassedOver;
  }
  if (earlier.urls() == 0) {
    if (!options.quiet)
      report.Line("indexnow: no URL kept in " + earlier.path() + "; nothing pushed");
    return kExitDone;
  }
  return Push(options, plan, files, earlier, {}, report);
}

// The summary, and the line that tells crawlers where a sitemap the site serves is.
void Summarise(const CliOptions& options, const RunPlan& plan, const SitemapEngine& engine,
               const OutputSet& outputs, double seconds, Report& report) {
  ReportLimitsAndSummary(engine.stats(), engine.text_size(), outputs.sitemaps(),
                         outputs.held_back(), seconds, options.explain, report);
  if (!plan.outputs.file) return;
  if (const std::optional<std::string> folder = FolderInSite(*plan.outputs.file, options.dir)) {
    report.Line("for robots.txt: Sitemap: " +
                EscapeURL(ItemUrl(options.server, *folder + BaseName(*plan.outputs.file))));
  }
}

// Where a run with no earlier set beside -o reads the published one: the URL of `earlier`
// ("site": where the site serves -o); none where it reads none. With indexnow, "site"
// unless the settings say otherwise. A usage error where the URL cannot be had.
std::optional<std::string> EarlierUrl(const CliOptions& options, const RunPlan& plan,
                                      std::string* error) {
  if (!plan.outputs.file) return std::nullopt;
  const std::string source =
      plan.settings.earlier.value_or(plan.settings.indexnow ? "site" : "none");
  if (source == "none") return std::nullopt;
  const std::string server(TrimBlanks(options.server));
  if (source != "site") {
    if (!SameSite(source, server))
      *error = "earlier: '" + source + "' is not on the site of --server";
    return source;
  }
  if (const std::optional<std::string>& url = plan.outputs.public_url) return *url;
  const std::optional<std::string> folder = FolderInSite(*plan.outputs.file, options.dir);
  if (!folder) {
    *error =
        "earlier = \"site\": -o lies outside the site's folder, so where the site serves "
        "it is not known: give --output-url";
    return std::nullopt;
  }
  return ItemUrl(server, *folder + BaseName(*plan.outputs.file));
}

// One run of the site, from the lock on its outputs to the push of what changed: the
// outputs staged as the engine makes the entries, then put in place together.
class SiteRun final {
 public:
  SiteRun(const CliOptions& options, const RunPlan& plan, std::ostream& out, std::ostream& err,
          const FileSystemFactory& factory, bool err_is_terminal, Report& report)
      : options_(options),
        plan_(plan),
        out_(out),
        err_(err),
        factory_(factory),
        err_is_terminal_(err_is_terminal),
        report_(report),
        workers_(plan.Helpers()) {
    if (Pushes(plan)) indexnow_ = IndexNowFilesOf(options, plan);
  }

  // Locks the outputs, reads the earlier set, walks the site and stages the new set; the
  // exit status where the run ends here.
  std::optional<int> Walk() {
    // Held from reading the earlier set to the push's last rewrite of the list.
    lock_ = LockOutputs(options_, plan_, "cannot write the outputs", report_);
    if (!lock_) return kExitAborted;
    start_ = std::chrono::steady_clock::now();
    if (const std::optional<int> status = FetchEarlier()) return *status;
    // Every output is staged as the run makes the entries, and put in place only once all
    // are complete; standard output gets the sitemap only then, as a file would.
    try {
      outputs_.emplace(
          OutputSetOptions{plan_.outputs.file ? std::optional(OutputOf(options_, plan_, workers_))
                                              : std::nullopt,
                           plan_.outputs.html, plan_.outputs.changes, Server(), options_.quiet,
                           indexnow_,
                           plan_.settings.DigestsPages() ? plan_.outputs.dates : std::nullopt,
                           earlier_set_, earlier_dates_},
          out_, [this](const std::string& line) { report_.Line(line); });
    } catch (const Failure& failure) {
      report_.Line("cannot write the changes: " + failure.info().Description);
      return kExitAborted;
    }
    progress_.emplace(err_);
    op_.emplace(options_, report_, err_is_terminal_ && !options_.quiet ? &*progress_ : nullptr,
                [this](const std::string& url, bool below) { outputs_->HoldBack(url, below); });
    engine_.emplace(
        *op_, factory_,
        EngineLinks{.plan = plan_,
                    .observer = &*op_,
                    .sink = &*outputs_,
                    .workers = &workers_,
                    .dates = [this](const RunPlan&) { return outputs_->earlier_dates(); }});
    outcome_ = engine_->CrearSiteMap();
    progress_->Clear();
    if (outcome_.ending == RunOutcome::Ending::kEmptyFields) return kExitUsage;
    if (outcome_.ending == RunOutcome::Ending::kAborted) return kExitAborted;
    // A sitemap of a root that could not be listed is empty, not the site's: it replaces
    // nothing.
    if (!outcome_.root_listed) {
      report_.Line("the folder could not be listed; nothing was written");
      return kExitAborted;
    }
    return std::nullopt;
  }

  // Puts the set in place and says what it could not do and what it did; the exit status
  // where the run ends here.
  std::optional<int> Commit() {
    switch (outputs_->Commit()) {
      case OutputSet::Ending::kWritten:
        break;
      case OutputSet::Ending::kUsage:
        return kExitUsage;
      case OutputSet::Ending::kFailed:
        return kExitAborted;
    }
    const std::string& unreadable = outputs_->earlier_unreadable();
    if (!unreadable.empty()) {
      report_.Line("the earlier sitemap set could not be read whole: " + unreadable +
                   "; its changes are listed from what could be read");
    }
    if (outcome_.walk_cut) {
      report_.Line(
          "the walk ended at the failure above (--on-error ignore): the folders it had not "
          "reached are not listed");
    }
    if (!options_.quiet) {
      const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start_;
      Summarise(options_, plan_, *engine_, *outputs_, seconds.count(), report_);
    }
    // Dates that could not be read whole vouch only for what was read: the run says so by
    // its status, as it said why when it began.
    const ContentDates* dates = outputs_->earlier_dates();
    passed_over_ = outcome_.ignored_failures > 0 || engine_->stats().skipped > 0 ||
                   !unreadable.empty() || (dates != nullptr && !dates->problem().empty());
    return std::nullopt;
  }

  // Pushes what changed, where the run pushes; the exit status of the whole run.
  int Push() {
    const int pushed =
        indexnow_ ? crear::Push(options_, plan_, *indexnow_, *outputs_->earlier_not_pushed(),
                                outputs_->to_push(), report_)
                  : kExitDone;
    if (pushed == kExitAborted) return kExitAborted;
    return passed_over_ || pushed == kExitFailuresPassedOver ? kExitFailuresPassedOver : kExitDone;
  }

 private:
  std::string Server() const { return std::string(TrimBlanks(options_.server)); }

  // Where no earlier set stands beside -o and the settings read the published one: that
  // set, fetched; the exit status where the run ends here, having written nothing.
  std::optional<int> FetchEarlier() {
    std::string error;
    const std::optional<std::string> url = EarlierUrl(options_, plan_, &error);
    if (!error.empty()) {
      report_.Line(error + " (try --help)");
      return kExitUsage;
    }
    struct stat st {};
    if (!url || lstat(plan_.outputs.file->c_str(), &st) == 0) return std::nullopt;
    const bool dates = plan_.settings.DigestsPages() && plan_.outputs.dates &&
                       lstat(plan_.outputs.dates->c_str(), &st) != 0;
    if (!options_.quiet) {
      report_.Line("no earlier set beside " + *plan_.outputs.file + ": reading the published one" +
                   (dates ? " and its dates" : "") + " from " + *url);
    }
    try {
      fetched_.emplace();
    } catch (const Failure& failure) {
      report_.Line(failure.info().Description + "; nothing was written, nothing pushed");
      return kExitFailuresPassedOver;
    }
    const std::unique_ptr<HttpClient> client = ToolClient();
    const FetchedSet set = FetchEarlierSet(
        *client, *url, dates ? std::optional(*url + ".dates") : std::nullopt, *fetched_);
    switch (set.ending) {
      case FetchedSet::Ending::kFetched:
        earlier_set_ = set.file;
        if (set.dates) earlier_dates_ = set.dates;
        return std::nullopt;
      case FetchedSet::Ending::kNotPublished:
        if (!options_.quiet) report_.Line(*url + " is not published yet: a first publication");
        return std::nullopt;
      case FetchedSet::Ending::kFailed:
        break;
    }
    // Stopped here, a deploy publishes nothing, and the next run compares with the same set.
    report_.Line("cannot read the published set: " + set.failure +
                 "; nothing was written, nothing pushed");
    return kExitFailuresPassedOver;
  }

  const CliOptions& options_;
  const RunPlan& plan_;
  std::ostream& out_;
  std::ostream& err_;
  const FileSystemFactory& factory_;
  const bool err_is_terminal_;
  Report& report_;
  std::optional<IndexNowFiles> indexnow_;
  std::optional<OutputLock> lock_;
  // The published set and its dates, where they were fetched.
  std::optional<FetchFolder> fetched_;
  std::optional<std::string> earlier_set_;
  std::optional<std::string> earlier_dates_;
  // The run's helper threads, for the walk, the history and the writer alike.
  Workers workers_;
  std::chrono::steady_clock::time_point start_;
  std::optional<OutputSet> outputs_;
  std::optional<ProgressLine> progress_;
  std::optional<CommandLineOperator> op_;  // the engine's, and its observer
  std::optional<SitemapEngine> engine_;
  RunOutcome outcome_;
  bool passed_over_ = false;
};

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const FileSystemFactory& factory, bool err_is_terminal) {
  Report report(err);
  CliOptions options;
  if (std::optional<std::string> error = ParseOptions(args, options)) {
    report.Line(*error + " (try --help)");
    return kExitUsage;
  }
  if (options.help) return out << kUsage, kExitDone;
  if (options.version)
    return out << "crear-sitemap-cli " << CREAR_SITEMAP_VERSION << '\n', kExitDone;
  if (!options.check.empty()) return CheckFiles(options, out, report);
  if (options.init) return WriteSettingsTemplate(options, factory, report);
  if (const std::optional<std::string> error = MissingOrWrong(options)) {
    report.Line(*error + " (try --help)");
    return kExitUsage;
  }
  if (!UrlsFit(options, report)) return kExitUsage;
  int refused = kExitUsage;
  std::optional<RunPlan> made = Plan(options, factory, report, &refused);
  if (!made) return refused;
  if (const std::optional<std::string> refusal = FinishPlan(options, *made)) {
    report.Line(*refusal);
    return kExitUsage;
  }
  // Handed down as it is from here on.
  const RunPlan& plan = *made;
  if (options.push) return PushKept(options, plan, report);
  SiteRun run(options, plan, out, err, factory, err_is_terminal, report);
  if (const std::optional<int> status = run.Walk()) return *status;
  if (const std::optional<int> status = run.Commit()) return *status;
  return run.Push();
}

}  // namespace crear
