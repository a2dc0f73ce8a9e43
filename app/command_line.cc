#include "app/command_line.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>
#include <optional>
#include <ostream>

#include <CLI/CLI.hpp>

#include "app/progress_line.h"
#include "app/sitemap_check.h"
#include "app/sitemap_output.h"
#include "engine/site_settings.h"
#include "engine/site_url.h"
#include "engine/sitemap_engine.h"
#include "engine/url_entry.h"
#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/text.h"
#include "platform/text_encoding.h"

namespace crear {
namespace {

constexpr char kUsage[] =
    "Usage: crear-sitemap-cli --server URL --dir FOLDER [options]\n"
    "Writes the sitemap of the site in FOLDER, served at URL.\n"
    "\n"
    "  --server URL          the web server's base URL (\"Servidor Web\"): http or https\n"
    "  --dir FOLDER          the site's local folder (\"Directori F\xC3\xADsic\")\n"
    "  -o, --output FILE     write to FILE, replacing it only once the whole sitemap is\n"
    "                        written (default, or FILE '-': standard output)\n"
    "  --on-error abort|ignore|skip\n"
    "                        on a failure, stop (the default); or skip the failed step and\n"
    "                        go on, as Ignore does in the window; or leave out the item or\n"
    "                        folder that failed and go on with the next; each failure is\n"
    "                        reported\n"
    "  --follow-links        walk links to folders inside the site (each folder once)\n"
    "  --config FILE         read the site's settings from FILE (default: the folder's\n"
    "                        crear-sitemap.toml, when there is one)\n"
    "  --protocol 0.84|0.9   the sitemap protocol, as its namespace names it\n"
    "  --priority VALUE|none the priority of every entry (0.0 to 1.0), or none at all\n"
    "  --lastmod mtime|git|none\n"
    "                        each entry's date: the file's time, the last commit that\n"
    "                        changed it, or none\n"
    "  --robots              leave out what the site's robots.txt disallows for every\n"
    "                        crawler (user-agent *) and pages whose robots meta tag says\n"
    "                        noindex or none\n"
    "  --canonical           leave out pages whose canonical link names another URL\n"
    "  --redirects built-in|any\n"
    "                        which pages count as redirections: the small upper-case\n"
    "                        stubs (the default), or any page whose refresh meta tag\n"
    "                        sends the reader to another URL\n"
    "  --index-urls          give an index.html or index.htm page its folder's URL\n"
    "  --explain             say on standard error why each item was left out, and count\n"
    "                        the refusals by rule in the summary\n"
    "  --no-split            keep one file past the protocol's limits (50,000 entries,\n"
    "                        52,428,800 bytes), with a warning; by default such a sitemap\n"
    "                        is split into FILE-1.xml, FILE-2.xml, ... and FILE becomes\n"
    "                        their index. A FILE ending in .gz is written gzip-compressed\n"
    "  --output-url URL      the public URL of FILE, where it lies outside the site folder\n"
    "  --check FILE          check the sitemap or index FILE (plain or gzip) instead of\n"
    "                        writing one: exit 0 when valid, 1 when not, 2 when unreadable\n"
    "  --jobs N              list folders and read pages on N threads ahead of the walk\n"
    "                        (default: one for each core, at most 16); 1 reads each\n"
    "                        when it is needed. The sitemap is the same either way\n"
    "  -q, --quiet           report nothing but errors\n"
    "  -h, --help            show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 stopped by a failure, 2 bad usage or an empty field,\n"
    "3 written with failures ignored or skipped.\n";

constexpr char kPrefix[] = "crear-sitemap-cli: ";

enum class OnError { kAbort, kIgnore, kSkip };

struct Options {
  std::string server;
  std::string dir;
  std::optional<std::string> output;  // none: standard output
  OnError on_error = OnError::kAbort;
  bool quiet = false;
  bool help = false;
  bool version = false;
  // The site's settings, and what the options say over them.
  std::optional<std::string> config;
  std::optional<Protocol> protocol;
  std::optional<std::optional<std::string>> priority;
  std::optional<LastmodSource> lastmod;
  bool follow_links = false;
  bool robots = false;
  bool canonical = false;
  std::optional<RedirectRule> redirects;
  bool index_urls = false;
  bool explain = false;
  unsigned jobs = 0;  // 0: as many as the machine has cores, within reason
  bool no_split = false;
  std::optional<std::string> output_url;  // the public URL of --output's file
  std::optional<std::string> check;       // a sitemap to check instead of a run
};

// A thread count, as --jobs takes it.
std::optional<unsigned> ParseJobs(const std::string& text) {
  if (text.empty() || text.size() > 3 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const unsigned jobs = static_cast<unsigned>(std::stoul(text));
  if (jobs < 1 || jobs > 256) return std::nullopt;
  return jobs;
}

// A validator that turns a text into one of the values of `parse`, or says what it takes.
template <typename Parse>
CLI::Validator Takes(const char* what, Parse parse) {
  return CLI::Validator(
      [what, parse](std::string& value) {
        return parse(value)
                   ? std::string()
                   : std::string("takes ").append(what).append(", not '").append(value).append("'");
      },
      "");
}

// Parses the options with CLI11; returns an error text for bad usage. The help text is our
// own (kUsage), so CLI11 only parses.
std::optional<std::string> Parse(const std::vector<std::string>& args, Options& options) {
  CLI::App app;
  app.set_help_flag();
  // As before CLI11: the last of a repeated option counts.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.allow_windows_style_options(false);
  std::string output, on_error, protocol, priority, lastmod, redirects, jobs;
  app.add_flag("-h,--help", options.help);
  app.add_flag("--version", options.version);
  app.add_flag("-q,--quiet", options.quiet);
  app.add_flag("--follow-links", options.follow_links);
  app.add_flag("--no-split", options.no_split);
  app.add_flag("--robots", options.robots);
  app.add_flag("--canonical", options.canonical);
  app.add_flag("--index-urls", options.index_urls);
  app.add_flag("--explain", options.explain);
  app.add_option("--output-url", options.output_url);
  app.add_option("--check", options.check);
  app.add_option("--server", options.server);
  app.add_option("--dir", options.dir);
  CLI::Option* output_option =
      app.add_option("-o,--output", output)->check(Takes("a file name", [](const std::string& v) {
        return !v.empty();
      }));
  CLI::Option* on_error_option =
      app.add_option("--on-error", on_error)
          ->check(Takes("abort, ignore or skip", [](const std::string& v) {
            return v == "abort" || v == "ignore" || v == "skip";
          }));
  app.add_option("--config", options.config);
  CLI::Option* protocol_option =
      app.add_option("--protocol", protocol)->check(Takes("0.84 or 0.9", [](const std::string& v) {
        return ParseProtocol(v).has_value();
      }));
  CLI::Option* priority_option =
      app.add_option("--priority", priority)
          ->check(Takes("a number from 0.0 to 1.0 or none",
                        [](const std::string& v) { return ParsePriority(v).has_value(); }));
  CLI::Option* lastmod_option = app.add_option("--lastmod", lastmod)
                                    ->check(Takes("mtime, git or none", [](const std::string& v) {
                                      return ParseLastmod(v).has_value();
                                    }));
  CLI::Option* jobs_option = app.add_option("--jobs", jobs)
                                 ->check(Takes("a number from 1 to 256", [](const std::string& v) {
                                   return ParseJobs(v).has_value();
                                 }));
  CLI::Option* redirects_option = app.add_option("--redirects", redirects)
                                      ->check(Takes("built-in or any", [](const std::string& v) {
                                        return ParseRedirects(v).has_value();
                                      }));
  // CLI11 reads "--server=" as "--server" waiting for a value; it is an empty one.
  std::vector<std::string> reversed;
  for (auto arg = args.rbegin(); arg != args.rend(); ++arg) {
    if (arg->starts_with("--") && arg->ends_with('=') && arg->find('=') == arg->size() - 1) {
      reversed.push_back("");
      reversed.push_back(arg->substr(0, arg->size() - 1));
    } else {
      reversed.push_back(*arg);
    }
  }
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    return std::string(error.what());
  }
  if (*output_option) options.output = output == "-" ? std::nullopt : std::optional(output);
  if (*on_error_option) {
    options.on_error = on_error == "ignore" ? OnError::kIgnore
                       : on_error == "skip" ? OnError::kSkip
                                            : OnError::kAbort;
  }
  if (*protocol_option) options.protocol = ParseProtocol(protocol);
  if (*priority_option) options.priority = ParsePriority(priority);
  if (*lastmod_option) options.lastmod = ParseLastmod(lastmod);
  if (*redirects_option) options.redirects = ParseRedirects(redirects);
  if (*jobs_option) options.jobs = *ParseJobs(jobs);
  return std::nullopt;
}

// Standard error: every line starts with the program's name and shows no raw control
// character, whatever a path holds.
class Report final {
 public:
  explicit Report(std::ostream& err) : err_(err) {}
  void Line(std::string_view text) { err_ << kPrefix << EscapeForTerminal(text) << '\n'; }
  std::ostream& stream() { return err_; }

 private:
  std::ostream& err_;
};

// The fields are the options' values. Boxes are written to standard error; the failure
// prompt answers as --on-error says, since there is nobody to ask. The run reports what it
// skips and its long URLs here too.
class CommandLineOperator final : public Operator, public RunObserver {
 public:
  CommandLineOperator(const Options& options, Report& report, ProgressLine* progress)
      : options_(options), report_(report), progress_(progress) {}

  std::string ServerText() override { return options_.server; }
  std::string DirectoryText() override { return options_.dir; }
  // The text placed in the pane is the run state's sitemap text, so it need not be copied:
  // the caller writes that, once the run has placed it.
  void SetEditorText(const std::string&) override {}

  MessageAnswer ShowMessage(const std::string& text, MessageIcon icon,
                            MessageButtons buttons) override {
    if (buttons == MessageButtons::kAbortRetryIgnore) {
      Say(text);
      // Skipping is for the walk's items; a failure outside them stops the run.
      return options_.on_error == OnError::kIgnore ? MessageAnswer::kIgnore : MessageAnswer::kAbort;
    }
    // Only warnings matter here; "Sitemap Fet!" would just clutter a script's log.
    if (icon == MessageIcon::kExclamation) Say(text);
    return MessageAnswer::kOk;
  }
  void ResetMousePointer() override {}

  void OnProgress(const RunStats& stats) override {
    if (progress_ != nullptr) progress_->Update(stats);
  }
  void OnSkipped(const ErrorInfo& info) override { Say("skipped: " + info.Description); }
  void OnRefused(const std::string& web_path, Refusal rule) override {
    if (!options_.explain) return;
    // The path relative to the site's folder, as the operator knows it.
    std::string line = "left out ";
    line.append(web_path, web_path.starts_with('/') ? 1 : 0);
    line.append(": ").append(RefusalName(rule));
    Say(line);
  }
  void OnWarning(const std::string& text) override {
    if (!options_.quiet) Say("warning: " + text);
  }
  void OnFutureDate(const std::string& path) override {
    if (!options_.quiet) Say("warning: dated in the future, so written without lastmod: " + path);
  }
  void OnLongUrl(const std::string& path, std::size_t length) override {
    if (!options_.quiet) {
      Say("warning: a URL of " + std::to_string(length) + " characters (the protocol allows " +
          std::to_string(kMaxUrlLength) + "): " + path);
    }
  }

 private:
  void Say(const std::string& text) {
    if (progress_ != nullptr) progress_->Clear();
    report_.Line(text);
  }

  const Options& options_;
  Report& report_;
  ProgressLine* progress_;
};

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes the text where --output says; returns the exit status for a failure, having said
// why, or none.
std::optional<int> WriteSitemap(const Options& options, const SiteSettings& settings,
                                const std::string& text, std::ostream& out, Report& report,
                                std::size_t& files_written) {
  files_written = 1;
  if (!options.output) {
    out << text;
    out.flush();
    if (!out) {
      report.Line("cannot write the sitemap to standard output");
      return kExitAborted;
    }
    return std::nullopt;
  }
  const OutputResult result = WriteSitemapFiles(
      OutputOptions{*options.output, !options.no_split, options.dir, options.server,
                    options.output_url, NamespaceOf(settings.protocol), options.quiet},
      text, [&report](const std::string& line) { report.Line(line); });
  files_written = result.files;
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

void ReportLimitsAndSummary(const RunStats& stats, std::size_t bytes, std::size_t files,
                            double seconds, bool by_rule, Report& report) {
  // Split into children, each file is within the limits.
  if (files == 1 && stats.entries > kMaxEntries) {
    report.Line("warning: " + std::to_string(stats.entries) +
                " entries; one sitemap file may hold " + std::to_string(kMaxEntries) + " at most");
  }
  if (files == 1 && bytes > kMaxBytes) {
    report.Line("warning: " + std::to_string(bytes) + " bytes; one sitemap file may hold " +
                std::to_string(kMaxBytes) + " at most");
  }
  char time[32];
  std::snprintf(time, sizeof time, "%.2f", seconds);
  std::string summary = std::to_string(stats.entries) + " entries written; " +
                        std::to_string(stats.items_refused) + " items and " +
                        std::to_string(stats.folders_refused) + " folders refused; ";
  if (by_rule) {
    std::string counts;
    for (std::size_t rule = 0; rule < kRefusalKinds; ++rule) {
      if (stats.refused_by[rule] == 0) continue;
      if (!counts.empty()) counts += ", ";
      counts += std::to_string(stats.refused_by[rule]);
      counts += ' ';
      counts += RefusalName(static_cast<Refusal>(rule));
    }
    summary += "left out by rule: ";
    summary += counts.empty() ? std::string("none") : counts;
    summary += "; ";
  }
  if (stats.skipped > 0) summary += std::to_string(stats.skipped) + " skipped; ";
  if (stats.future_dates > 0) {
    summary += std::to_string(stats.future_dates) + " dated in the future, without lastmod; ";
  }
  if (files > 1) summary += "split into " + std::to_string(files) + " files and an index; ";
  report.Line(summary + time + " s");
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// "--server 'URL' PROBLEM", leaving the URL out where it may hold a password.
std::string QuotedUnlessSecret(const std::string& option, const std::string& url,
                               const std::string& problem) {
  if (url.find('@') != std::string::npos) return option + " " + problem;
  return option + " '" + url + "' " + problem;
}

// The site's settings: from --config, or from crear-sitemap.toml in the site's folder when
// it has one, with the options over them. None, having said why and set `status`, when they
// cannot be read.
std::optional<SiteSettings> ReadSettings(const Options& options,
                                         const FileSystemFactoryFor& factory_for, Report& report,
                                         int* status) {
  SiteSettings settings;
  if (options.config || !options.dir.empty()) {
    try {
      std::unique_ptr<FileSystem> fs = factory_for(RealFileSystem::Options{})();
      settings =
          LoadSiteSettings(*fs, options.config ? *options.config : SettingsFileIn(options.dir),
                           options.config.has_value());
    } catch (const Failure& failure) {
      // A folder that can be listed but not entered is the folder's fault, not its
      // settings file's: the run could not read a page of it either.
      if (!options.config && failure.info().Number == EACCES &&
          access(options.dir.c_str(), X_OK) != 0) {
        report.Line("the folder cannot be entered: " + std::string(std::strerror(EACCES)) + ": " +
                    options.dir);
        *status = kExitAborted;
        return std::nullopt;
      }
      report.Line("settings refused: " + failure.info().Description);
      *status = kExitUsage;
      return std::nullopt;
    }
  }
  if (options.protocol) settings.protocol = *options.protocol;
  if (options.priority) settings.priority = *options.priority;
  if (options.lastmod) settings.lastmod = *options.lastmod;
  if (options.follow_links) settings.follow_links = true;
  if (options.robots) settings.robots = true;
  if (options.canonical) settings.canonical = true;
  if (options.redirects) settings.redirects = *options.redirects;
  if (options.index_urls) settings.index_urls = true;
  return settings;
}

}  // namespace

std::string EscapeForTerminal(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto escape = [&out](unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (IsControl(c)) {
        escape(c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // A well-formed sequence passes, except the C1 controls U+0080 to U+009F.
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    const std::string_view sequence = text.substr(i, length);
    const bool c1 =
        c == 0xC2 && sequence.size() == 2 && static_cast<unsigned char>(sequence[1]) < 0xA0;
    if (sequence.size() == length && IsValidUtf8(sequence) && !c1) {
      out += sequence;
      i += length;
    } else {
      escape(c);
      ++i;
    }
  }
  return out;
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const FileSystemFactoryFor& factory_for, bool err_is_terminal) {
  Report report(err);
  Options options;
  if (std::optional<std::string> error = Parse(args, options)) {
    report.Line(*error);
    err << kUsage;
    return kExitUsage;
  }
  if (options.help) {
    out << kUsage;
    return kExitDone;
  }
  if (options.version) {
    out << "crear-sitemap-cli " << CREAR_SITEMAP_VERSION << '\n';
    return kExitDone;
  }
  if (options.check) {
    const CheckResult result = CheckSitemap(*options.check, std::time(nullptr));
    for (const std::string& problem : result.problems) out << EscapeForTerminal(problem) << '\n';
    if (!options.quiet) {
      report.Line(result.problems.empty()
                      ? *options.check + ": valid"
                      : *options.check + ": " + std::to_string(result.problems.size()) +
                            " problems");
    }
    if (!result.readable) return kExitUsage;
    return result.problems.empty() ? kExitDone : kExitAborted;
  }
  // An empty field is the run's own warning; anything else must be a URL a crawler can use.
  if (!options.server.empty()) {
    if (const std::string problem = SiteUrlProblem(options.server); !problem.empty()) {
      report.Line(QuotedUnlessSecret("--server", options.server, problem) +
                  " (for instance http://www.example.cat)");
      return kExitUsage;
    }
  }
  if (options.output_url) {
    std::string problem = SiteUrlProblem(*options.output_url);
    // The protocol lets an index list only sitemaps of its own site.
    if (problem.empty() && !options.server.empty() &&
        !SameSite(*options.output_url, TrimBlanks(options.server))) {
      problem = "is not on the site of --server";
    }
    if (!problem.empty()) {
      report.Line(QuotedUnlessSecret("--output-url", *options.output_url, problem) +
                  " (for instance http://www.example.cat/sitemap.xml)");
      return kExitUsage;
    }
  }

  int refused = kExitUsage;
  std::optional<SiteSettings> settings = ReadSettings(options, factory_for, report, &refused);
  if (!settings) return refused;

  const auto start = std::chrono::steady_clock::now();
  ProgressLine progress(err);
  const bool show_progress = err_is_terminal && !options.quiet;
  CommandLineOperator op(options, report, show_progress ? &progress : nullptr);
  SitemapEngine engine(op,
                       factory_for(RealFileSystem::Options{settings->follow_links, options.jobs}));
  engine.set_settings(*settings);
  engine.set_observer(&op);
  engine.set_jobs(options.jobs);
  if (options.on_error == OnError::kSkip) engine.set_failure_policy(FailurePolicy::kSkipItems);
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

  const std::string& text = engine.state().sSitemap;
  std::size_t files = 1;
  if (const std::optional<int> failed =
          WriteSitemap(options, *settings, text, out, report, files)) {
    return *failed;
  }
  if (!options.quiet) {
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    ReportLimitsAndSummary(engine.stats(), text.size(), files, seconds.count(), options.explain,
                           report);
    // The line that tells crawlers where the sitemap is, for a file the site serves.
    if (options.output) {
      if (const std::optional<std::string> folder = FolderInSite(*options.output, options.dir)) {
        report.Line("for robots.txt: Sitemap: " +
                    EscapeURL(ItemUrl(options.server, *folder + BaseName(*options.output))));
      }
    }
  }
  const bool passed_over = outcome.ignored_failures > 0 || engine.stats().skipped > 0;
  return passed_over ? kExitFailuresPassedOver : kExitDone;
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const FileSystemFactory& factory, bool err_is_terminal) {
  return RunCommandLine(
      args, out, err, [&factory](const RealFileSystem::Options&) { return factory; },
      err_is_terminal);
}

}  // namespace crear
