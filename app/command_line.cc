#include "app/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <ostream>

#include "app/cli_options.h"
#include "app/cli_report.h"
#include "app/progress_line.h"
#include "app/sitemap_changes.h"
#include "app/sitemap_check.h"
#include "app/sitemap_output.h"
#include "engine/site_settings.h"
#include "engine/site_url.h"
#include "engine/sitemap_engine.h"
#include "engine/url_entry.h"
#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/spool_file.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace crear {
namespace {

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "--server 'URL' PROBLEM", leaving the URL out where it may hold a password.
std::string QuotedUnlessSecret(const std::string& option, const std::string& url,
                               const std::string& problem) {
  if (url.find('@') != std::string::npos) return option + " " + problem;
  return option + " '" + url + "' " + problem;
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
int WriteSettingsTemplate(const CliOptions& options, Report& report) {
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
  if (!WriteAll(fd.get(), DefaultSettingsText())) {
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
      report.Line(QuotedUnlessSecret("--server", options.server, problem) +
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
      report.Line(QuotedUnlessSecret("--output-url", *url, problem) +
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

OutputOptions OutputOf(const CliOptions& options, const RunPlan& plan) {
  return OutputOptions{*plan.outputs.file,
                       plan.outputs.split,
                       options.dir,
                       options.server,
                       plan.outputs.public_url,
                       NamespaceOf(plan.settings.protocol),
                       options.quiet,
                       plan.jobs,
                       plan.settings.text_format};
}

// Writes the text, or its rest after what `writer` took during the run, where the plan
// says; the exit status for a failure, having said why.
std::optional<int> Write(const CliOptions& options, const RunPlan& plan,
                         std::optional<SitemapWriter>& writer, std::optional<SpoolFile>& spool,
                         const std::string& text, std::ostream& out, Report& report,
                         std::size_t& files) {
  files = 1;
  if (!plan.outputs.file) {
    if (spool) {
      spool->Append(text);
      if (spool->CopyTo(out)) return std::nullopt;
    } else {
      out << text;
      out.flush();
    }
    if (out) return std::nullopt;
    report.Line("cannot write the sitemap to standard output");
    return kExitAborted;
  }
  const auto say = [&report](const std::string& line) { report.Line(line); };
  OutputResult result;
  if (writer) {
    writer->Take(text);
    result = writer->Finish();
  } else {
    result = WriteSitemapFiles(OutputOf(options, plan), text, say);
  }
  files = result.files;
  switch (result.ending) {
    case OutputResult::Ending::kWritten:
      return std::nullopt;
    case OutputResult::Ending::kNoPublicUrl:
      return kExitUsage;
    case OutputResult::Ending::kFailed:
      break;
  }
  return kExitAborted;
}

// The summary, and the line that tells crawlers where a sitemap the site serves is.
void Summarise(const CliOptions& options, const RunPlan& plan, const SitemapEngine& engine,
               std::size_t files, double seconds, Report& report) {
  ReportLimitsAndSummary(engine.stats(), engine.text_size(), files, seconds, options.explain,
                         report);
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
  if (options.init) return WriteSettingsTemplate(options, report);
  if (const std::optional<std::string> error = MissingOrWrong(options)) {
    report.Line(*error + " (try --help)");
    return kExitUsage;
  }
  if (!UrlsFit(options, report)) return kExitUsage;
  int refused = kExitUsage;
  const std::optional<RunPlan> plan = Plan(options, factory, report, &refused);
  if (!plan) return refused;

  const auto start = std::chrono::steady_clock::now();
  ProgressLine progress(err);
  CommandLineOperator op(options, report, err_is_terminal && !options.quiet ? &progress : nullptr);
  SitemapEngine engine(op, factory);
  engine.set_plan(*plan);
  engine.set_observer(&op);
  // The text goes out as it is made, so that a big site's need not lie in memory whole;
  // but alternates are written into it at its end, and --changes reads it whole.
  // Standard output gets it only once the run is complete, as a file would.
  std::optional<SitemapWriter> writer;
  std::optional<SpoolFile> spool;
  if (!plan->settings.alternates && !plan->outputs.changes) {
    if (plan->outputs.file) {
      writer.emplace(
          OutputOf(options, *plan), [&report](const std::string& line) { report.Line(line); },
          std::string(kUrlsetClosing) + "\r\n");
    } else {
      spool.emplace();
    }
    engine.set_text_sink([&writer, &spool](std::string_view lines) {
      if (writer) {
        writer->Take(lines);
      } else {
        spool->Append(lines);
      }
    });
  }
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
  // Read before the new set replaces it.
  const SitemapUrls before =
      plan->outputs.changes ? UrlsOfSitemapSet(*plan->outputs.file) : SitemapUrls();
  std::size_t files = 1;
  if (const std::optional<int> failed =
          Write(options, *plan, writer, spool, engine.state().sSitemap, out, report, files)) {
    return *failed;
  }
  if (const std::optional<std::string>& html = plan->outputs.html) {
    try {
      const auto pages = SitemapPages(op.entries(), *html, std::string(TrimBlanks(options.server)));
      std::vector<FileToWrite> set;
      // The pages after the first have names of ours: whatever stands there is replaced.
      for (const auto& [file, text] : pages) {
        set.push_back(
            {file, text, set.empty() ? AtPath::kFollowLinks : AtPath::kReplaceWhatIsThere});
      }
      // The first page last, so that it never links a page that is not there yet.
      std::rotate(set.begin(), set.begin() + 1, set.end());
      ReplaceFiles(set);
    } catch (const Failure& failure) {
      report.Line("cannot write the sitemap page: " + failure.info().Description);
      return kExitAborted;
    }
  }
  if (const std::optional<std::string>& changes = plan->outputs.changes) {
    const std::string list = ChangesBetween(before, UrlsOfSitemapText(engine.state().sSitemap));
    try {
      if (*changes == "-") {
        out << list << std::flush;
      } else {
        ReplaceFile(*changes, list);
      }
    } catch (const Failure& failure) {
      report.Line("cannot write the changes: " + failure.info().Description);
      return kExitAborted;
    }
  }
  if (!options.quiet) {
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    Summarise(options, *plan, engine, files, seconds.count(), report);
  }
  const bool passed_over = outcome.ignored_failures > 0 || engine.stats().skipped > 0;
  return passed_over ? kExitFailuresPassedOver : kExitDone;
}

}  // namespace crear
