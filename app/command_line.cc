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
#include "app/progress_line.h"
#include "app/sitemap_check.h"
#include "app/sitemap_files.h"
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

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

// Whether `file` lies in the site's folder `dir`, also once links are followed; true where
// the folder cannot be resolved (the run says why).
bool LiesInSite(const std::string& file, const std::string& dir) {
  char site[PATH_MAX];
  if (realpath(dir.c_str(), site) == nullptr) return true;
  const std::optional<std::string> beside = InRealFolder(file);
  bool inside = !beside || IsInsideFolder(*beside, site);
  try {
    if (beside) inside = inside && IsInsideFolder(ResolvedPath(file), site);
  } catch (const Failure&) {
    inside = false;
  }
  return inside;
}

// Where the IndexNow key's file goes: its path on the site, and in the site's folder.
std::string KeyPathOnSite(const SiteSettings& settings) {
  return settings.indexnow_key_location.value_or("/" + settings.indexnow_key.value_or("") + ".txt");
}
std::string KeyFile(const CliOptions& options, const SiteSettings& settings) {
  return JoinPath(WithoutTrailingSlashes(options.dir), KeyPathOnSite(settings).substr(1));
}

// Whether the run pushes what changed: IndexNow named, and a sitemap file whose earlier set
// says what did.
bool Pushes(const RunPlan& plan) { return plan.settings.indexnow && plan.outputs.file; }

// What the site's settings file writes lies in the site, not through a link that leaves it:
// a contributor's settings file must not write over the user's files.
std::optional<std::string> SettingsOutputOutside(const CliOptions& options, const RunPlan& plan) {
  if (!options.overrides.outputs.html && plan.settings.html_page && plan.outputs.html &&
      !LiesInSite(*plan.outputs.html, options.dir)) {
    return plan.settings.html_page_where + ": html: '" + *plan.settings.html_page +
           "' lies outside the site's folder " + options.dir;
  }
  if (Pushes(plan) && plan.settings.indexnow_key_location &&
      !LiesInSite(KeyFile(options, plan.settings), options.dir)) {
    return plan.settings.indexnow_key_location_where + ": indexnow_key_location: '" +
           *plan.settings.indexnow_key_location + "' lies outside the site's folder " + options.dir;
  }
  return std::nullopt;
}

// What a push needs and lacks, or none.
std::optional<std::string> PushLacks(const CliOptions& options, const RunPlan& plan) {
  if (!Pushes(plan)) return std::nullopt;
  if (!plan.settings.indexnow_key) {
    return "indexnow: needs indexnow_key, the key that its file on the site holds (--init "
           "writes a settings file with a fresh one)";
  }
  if (IsBlank(options.server)) return "indexnow: needs --server, the site whose URLs it pushes";
  return std::nullopt;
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

// The files the run writes, each by what names it; the sitemap and the page with children
// (or pages) beside them.
struct NamedOutput {
  std::string option;
  std::string path;
  bool with_children;
};
std::vector<NamedOutput> NamedOutputs(const CliOptions& options, const RunPlan& plan) {
  std::vector<NamedOutput> named;
  if (plan.outputs.file) named.push_back({"-o", *plan.outputs.file, plan.outputs.split});
  if (plan.outputs.html) {
    named.push_back({options.overrides.outputs.html || !plan.settings.html_page
                         ? "--html"
                         : plan.settings.html_page_where + ": html",
                     *plan.outputs.html, true});
  }
  if (plan.outputs.changes && *plan.outputs.changes != "-") {
    named.push_back({"--changes", *plan.outputs.changes, false});
  }
  if (Pushes(plan)) {
    named.push_back({plan.settings.indexnow_key_location
                         ? plan.settings.indexnow_key_location_where + ": indexnow_key_location"
                         : "the IndexNow key's file",
                     KeyFile(options, plan.settings), false});
    named.push_back({"the list still to push", NotPushedListOf(*plan.outputs.file), false});
  }
  return named;
}

// Where a path that the settings file names would write over a file of the site's that is
// not of this run's making (a key's file holding its key and a page of ours are): the
// refusal naming both. A contributor's settings file must not replace the site's pages,
// nor the settings file itself.
std::optional<std::string> SettingsOutputOverSiteFile(const CliOptions& options,
                                                      const RunPlan& plan) {
  const auto over = [](const std::string& setting, const std::string& path) {
    return setting + " would write over " + path + ", a file of the site's";
  };
  const auto stands = [](const std::string& path, struct stat* st) {
    return lstat(path.c_str(), st) == 0;
  };
  struct stat st {};
  if (plan.outputs.html && !options.overrides.outputs.html && plan.settings.html_page &&
      stands(*plan.outputs.html, &st) && !IsSitemapPage(*plan.outputs.html)) {
    return over(plan.settings.html_page_where + ": html: '" + *plan.settings.html_page + "'",
                *plan.outputs.html);
  }
  if (Pushes(plan)) {
    const std::string key_file = KeyFile(options, plan.settings);
    if (stands(key_file, &st)) {
      bool holds_key = false;
      if (S_ISREG(st.st_mode) && st.st_size <= 1024) {
        const UniqueFd fd(open(key_file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        char bytes[1025];
        const ssize_t n = fd.valid() ? pread(fd.get(), bytes, sizeof bytes, 0) : -1;
        holds_key =
            n >= 0 && TrimAsciiSpace(std::string_view(bytes, static_cast<std::size_t>(n))) ==
                          *plan.settings.indexnow_key;
      }
      if (!holds_key) {
        return over(plan.settings.indexnow_key_location
                        ? plan.settings.indexnow_key_location_where + ": indexnow_key_location: '" +
                              *plan.settings.indexnow_key_location + "'"
                        : "indexnow_key: the key's file",
                    key_file);
      }
    }
  }
  return std::nullopt;
}

// Two outputs that would be written to one file (after links are followed), or one at the
// name of another's child: the usage error naming both.
std::optional<std::string> OutputsClash(const CliOptions& options, const RunPlan& plan) {
  const std::vector<NamedOutput> named = NamedOutputs(options, plan);
  const auto resolved = [](const std::string& path) {
    try {
      return ResolvedPath(path);
    } catch (const Failure&) {
      return path;  // its write says what is wrong
    }
  };
  const auto quoted = [](const NamedOutput& output) {
    return output.option + " '" + output.path + "'";
  };
  for (std::size_t i = 0; i < named.size(); ++i) {
    for (std::size_t j = 0; j < named.size(); ++j) {
      if (i == j) continue;
      const NamedOutput& a = named[i];
      const NamedOutput& b = named[j];
      if (i < j && resolved(a.path) == resolved(b.path)) {
        return quoted(a) + " and " + quoted(b) + " name the same file";
      }
      if (!a.with_children) continue;
      // A's children stand beside A, in its folder, whatever links lie there.
      const std::optional<std::string> a_folder = InRealFolder(a.path);
      if (!a_folder) continue;
      const std::string folder = FolderOfPath(*a_folder);
      for (const std::optional<std::string>& b_path :
           {std::optional(resolved(b.path)), InRealFolder(b.path)}) {
        if (b_path && FolderOfPath(*b_path) == folder && IsChildName(a.path, BaseName(*b_path))) {
          return quoted(b) + " has the name of one of the files beside " + quoted(a) +
                 " that go with it";
        }
      }
    }
  }
  return std::nullopt;
}

// The outputs that lie in the site's folder, which the walk must not list.
std::vector<OwnOutput> OwnOutputsIn(const CliOptions& options, const RunPlan& plan) {
  std::vector<OwnOutput> own;
  const std::string& site = options.dir;
  for (const NamedOutput& output : NamedOutputs(options, plan)) {
    if (const std::optional<std::string> folder = FolderInSite(output.path, site)) {
      own.push_back({*folder + BaseName(output.path), output.with_children});
    }
  }
  return own;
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
  std::optional<RunPlan> plan = Plan(options, factory, report, &refused);
  if (!plan) return refused;
  if (const std::optional<std::string> error = SettingsOutputOutside(options, *plan)) {
    report.Line("settings refused: " + *error);
    return kExitUsage;
  }
  if (const std::optional<std::string> error = PushLacks(options, *plan)) {
    report.Line("settings refused: " + *error);
    return kExitUsage;
  }
  if (const std::optional<std::string> error = SettingsOutputOverSiteFile(options, *plan)) {
    report.Line("settings refused: " + *error);
    return kExitUsage;
  }
  if (const std::optional<std::string> error = OutputsClash(options, *plan)) {
    report.Line(*error + " (try --help)");
    return kExitUsage;
  }
  // Neither the key's file nor the list of URLs still to push is a page of the site's.
  plan->own_outputs = OwnOutputsIn(options, *plan);
  std::optional<IndexNowFiles> indexnow;
  if (Pushes(*plan)) {
    indexnow =
        IndexNowFiles{KeyFile(options, plan->settings), *plan->settings.indexnow_key,
                      std::string(HostOf(ItemUrl(std::string(TrimBlanks(options.server)), "")))};
  }

  // Held from reading the earlier set to the push's last rewrite of the list, so that a
  // second run on the same outputs never mixes its files with this one's.
  OutputLock lock;
  try {
    std::vector<std::string> files;
    for (const NamedOutput& output : NamedOutputs(options, *plan)) files.push_back(output.path);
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
  Workers workers(plan->Helpers());
  std::optional<OutputSet> outputs;
  try {
    outputs.emplace(
        OutputSetOptions{
            plan->outputs.file ? std::optional(OutputOf(options, *plan, workers)) : std::nullopt,
            plan->outputs.html, plan->outputs.changes, std::string(TrimBlanks(options.server)),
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
                       {.plan = *plan, .observer = &op, .sink = &*outputs, .workers = &workers});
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
    Summarise(options, *plan, engine, *outputs, seconds.count(), report);
  }
  const bool passed_over =
      outcome.ignored_failures > 0 || engine.stats().skipped > 0 || !unreadable.empty();
  const int pushed = indexnow ? Push(options, *plan, *indexnow, *outputs, report) : kExitDone;
  if (pushed == kExitAborted) return kExitAborted;
  return passed_over || pushed == kExitFailuresPassedOver ? kExitFailuresPassedOver : kExitDone;
}

}  // namespace crear
