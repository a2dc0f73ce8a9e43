#include "app/command_line.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <ostream>

#include "app/cli_options.h"
#include "app/cli_report.h"
#include "app/indexnow.h"
#include "app/output_set.h"
#include "app/plan_checks.h"
#include "app/progress_line.h"
#include "app/check/sitemap_check.h"
#include "app/sets/sitemap_files.h"
#include "app/sitemap_output.h"
#include "app/sitemap_page.h"
#include "engine/protocol/xml_escape.h"
#include "engine/run/sitemap_engine.h"
#include "engine/settings/settings_file.h"
#include "engine/settings/site_settings.h"
#include "engine/urls/site_url.h"
#include "engine/walk/url_entry.h"
#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/http_client.h"
#include "platform/output_lock.h"
#include "platform/real_file_system.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace crear {
namespace {

// --check: each file's problems on standard error, its verdict on standard output; the
// worst of their exit statuses.
int CheckFiles(const CliOptions& options, std::ostream& out, Report& report) {
  int status = kExitDone;
  for (const std::string& file : options.check) {
    const CheckResult result = CheckSitemap(file, std::time(nullptr));
    for (const std::string& problem : result.problems) report.Line(problem);
    if (!options.quiet) {
      out << EscapeForTerminal(file) << ": "
          << (!result.readable          ? std::string("cannot be read")
              : result.problems.empty() ? std::string("valid")
                                        : Counted(result.problems.size(), "problem", "problems"))
          << '\n';
    }
    if (!result.readable) {
      status = kExitUsage;
    } else if (!result.problems.empty() && status == kExitDone) {
      status = kExitAborted;
    }
  }
  return status;
}

// --init: a settings file for the site in --dir, never over one that is there.
int WriteSettingsTemplate(const CliOptions& options, const FileSystemFactory& factory,
                          Report& report) {
  if (options.dir.empty()) {
    report.Line("--init needs the site's folder: --dir FOLDER (try --help)");
    return kExitUsage;
  }
  const std::string path = SettingsFileIn(options.dir);
  const UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd.valid()) {
    const int error = errno;
    report.Line(error == EEXIST ? path + " is there already; nothing was written"
                                : "cannot write " + path + ": " + std::strerror(error));
    return error == EEXIST ? kExitUsage : kExitAborted;
  }
  // Where it is a generator's output, its by-products are named in the template; and a
  // fresh IndexNow key waits there for an endpoint.
  std::string key;
  try {
    key = NewIndexNowKey();
  } catch (const Failure& failure) {
    unlink(path.c_str());
    report.Line("cannot write " + path + ": " + failure.info().Description);
    return kExitAborted;
  }
  const std::unique_ptr<FileSystem> fs = factory(WalkOptions{});
  RealFileSystem real;
  if (!WriteAll(fd.get(), SettingsTemplateFor(fs ? *fs : real, options.dir, key))) {
    const int error = errno;
    unlink(path.c_str());
    report.Line("cannot write " + path + ": " + std::strerror(error));
    return kExitAborted;
  }
  if (!options.quiet) report.Line("wrote " + path + ": every setting with its built-in value");
  return kExitDone;
}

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
    return MakeRunPlan(*fs, options.dir, options.overrides);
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

// After the set is in place: the push of what the list still to push holds (PushAfterCommit).
// The exit status of the push.
int Push(const CliOptions& options, const RunPlan& plan, const IndexNowFiles& files,
         const OutputSet& outputs, Report& report) {
  IndexNowPush push;
  push.endpoint = std::string(TrimBlanks(*plan.settings.indexnow));
  push.host = files.host;
  push.key = files.key;
  push.key_location =
      ItemUrl(std::string(TrimBlanks(options.server)), KeyPathOnSite(plan.settings));
  const std::unique_ptr<HttpClient> client =
      MakeCurlClient(std::string("crear-sitemap/") + CREAR_SITEMAP_VERSION);
  const PushEnding ending = PushAfterCommit(
      *client, push, {options.no_indexnow, options.quiet}, *outputs.earlier_not_pushed(),
      outputs.to_push(), [&report](const std::string& line) { report.Line(line); });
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
  std::optional<IndexNowFiles> indexnow;
  if (Pushes(plan)) {
    indexnow =
        IndexNowFiles{KeyFile(options, plan.settings), *plan.settings.indexnow_key,
                      std::string(HostOf(ItemUrl(std::string(TrimBlanks(options.server)), "")))};
  }

  // Held from reading the earlier set to the push's last rewrite of the list, so that a
  // second run on the same outputs never mixes its files with this one's.
  OutputLock lock;
  try {
    std::vector<std::string> files;
    for (const NamedOutput& output : NamedOutputs(options, plan)) files.push_back(output.path);
    lock = OutputLock(files, OutputLockWait());
  } catch (const Failure& failure) {
    report.Line("cannot write the outputs: " + failure.info().Description);
    return kExitAborted;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto say = [&report](const std::string& line) { report.Line(line); };
  // Every output is staged as the run makes the entries, and put in place only once all
  // are complete; standard output gets the sitemap only then, as a file would.
  // The run's helper threads, for the walk, the history and the writer alike.
  Workers workers(plan.Helpers());
  std::optional<OutputSet> outputs;
  try {
    outputs.emplace(
        OutputSetOptions{
            plan.outputs.file ? std::optional(OutputOf(options, plan, workers)) : std::nullopt,
            plan.outputs.html, plan.outputs.changes, std::string(TrimBlanks(options.server)),
            options.quiet, indexnow},
        out, say);
  } catch (const Failure& failure) {
    report.Line("cannot write the changes: " + failure.info().Description);
    return kExitAborted;
  }
  ProgressLine progress(err);
  CommandLineOperator op(
      options, report, err_is_terminal && !options.quiet ? &progress : nullptr,
      [&outputs](const std::string& url, bool below) { outputs->HoldBack(url, below); });
  SitemapEngine engine(op, factory,
                       {.plan = plan, .observer = &op, .sink = &*outputs, .workers = &workers});
  const RunOutcome outcome = engine.CrearSiteMap();
  progress.Clear();
  if (outcome.ending == RunOutcome::Ending::kEmptyFields) return kExitUsage;
  if (outcome.ending == RunOutcome::Ending::kAborted) return kExitAborted;
  // A sitemap of a root that could not be listed is empty, not the site's: it replaces
  // nothing.
  if (!outcome.root_listed) {
    report.Line("the folder could not be listed; nothing was written");
    return kExitAborted;
  }
  switch (outputs->Commit()) {
    case OutputSet::Ending::kWritten:
      break;
    case OutputSet::Ending::kUsage:
      return kExitUsage;
    case OutputSet::Ending::kFailed:
      return kExitAborted;
  }
  const std::string& unreadable = outputs->earlier_unreadable();
  if (!unreadable.empty()) {
    report.Line("the earlier sitemap set could not be read whole: " + unreadable +
                "; its changes are listed from what could be read");
  }
  if (outcome.walk_cut) {
    report.Line(
        "the walk ended at the failure above (--on-error ignore): the folders it had not "
        "reached are not listed");
  }
  if (!options.quiet) {
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    Summarise(options, plan, engine, *outputs, seconds.count(), report);
  }
  const bool passed_over =
      outcome.ignored_failures > 0 || engine.stats().skipped > 0 || !unreadable.empty();
  const int pushed = indexnow ? Push(options, plan, *indexnow, *outputs, report) : kExitDone;
  if (pushed == kExitAborted) return kExitAborted;
  return passed_over || pushed == kExitFailuresPassedOver ? kExitFailuresPassedOver : kExitDone;
}

}  // namespace crear
