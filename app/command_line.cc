#include "app/command_line.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <ostream>

#include "app/progress_line.h"
#include "engine/sitemap_engine.h"
#include "platform/atomic_file.h"
#include "platform/failure.h"

namespace crear {
namespace {

constexpr char kUsage[] =
    "Usage: crear-sitemap-cli --server URL --dir FOLDER [options]\n"
    "Writes the sitemap of the site in FOLDER, served at URL.\n"
    "\n"
    "  --server URL          the web server's base URL (\"Servidor Web\")\n"
    "  --dir FOLDER          the site's local folder (\"Directori F\xC3\xADsic\")\n"
    "  -o, --output FILE     write to FILE, replacing it only once the whole sitemap is\n"
    "                        written (default: standard output)\n"
    "  --on-error abort|ignore\n"
    "                        on a failure, stop (the default) or skip the failed step and\n"
    "                        go on, as Ignore does in the window; each failure is reported\n"
    "  -q, --quiet           report nothing but errors\n"
    "  --help                show this help and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 stopped by a failure, 2 bad usage or an empty field.\n";

struct Options {
  std::string server;
  std::string dir;
  std::optional<std::string> output;
  bool ignore_errors = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// Parses `--name VALUE` and `--name=VALUE`; returns an error text for bad usage.
std::optional<std::string> Parse(const std::vector<std::string>& args, Options& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--quiet" || arg == "-q") {
      options.quiet = true;
    } else {
      const std::string name = arg.substr(0, arg.find('='));
      if (name != "--server" && name != "--dir" && name != "--output" && name != "-o" &&
          name != "--on-error") {
        return "unknown option '" + arg + "'";
      }
      std::string value;
      if (name.size() < arg.size()) {
        value = arg.substr(name.size() + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return "option '" + arg + "' needs a value";
      }
      if (name == "--server") options.server = value;
      if (name == "--dir") options.dir = value;
      if (name == "--output" || name == "-o") {
        if (value.empty()) return "option '" + name + "' needs a file name";
        options.output = value;
      }
      if (name == "--on-error") {
        if (value != "abort" && value != "ignore") {
          return "--on-error takes abort or ignore, not '" + value + "'";
        }
        options.ignore_errors = value == "ignore";
      }
    }
  }
  return std::nullopt;
}

// The fields are the options' values. Boxes are written to standard error; the failure
// prompt answers as --on-error says, since there is nobody to ask.
class CommandLineOperator final : public Operator {
 public:
  CommandLineOperator(const Options& options, std::ostream& err) : options_(options), err_(err) {}

  std::string ServerText() override { return options_.server; }
  std::string DirectoryText() override { return options_.dir; }
  // The text placed in the pane is the run state's sitemap text, so it need not be copied:
  // the caller writes that, once the run has placed it.
  void SetEditorText(const std::string&) override {}

  MessageAnswer ShowMessage(const std::string& text, MessageIcon icon,
                            MessageButtons buttons) override {
    if (before_message_) before_message_();
    if (buttons == MessageButtons::kAbortRetryIgnore) {
      err_ << text << '\n';
      return options_.ignore_errors ? MessageAnswer::kIgnore : MessageAnswer::kAbort;
    }
    // Only warnings matter here; "Sitemap Fet!" would just clutter a script's log.
    if (icon == MessageIcon::kExclamation) err_ << text << '\n';
    return MessageAnswer::kOk;
  }
  void ResetMousePointer() override {}

  // Runs before any message is written, to clear the progress line.
  void set_before_message(std::function<void()> f) { before_message_ = std::move(f); }

 private:
  const Options& options_;
  std::ostream& err_;
  std::function<void()> before_message_;
};

// Writes the text where --output says; returns false, having said why, when it cannot.
bool WriteSitemap(const Options& options, const std::string& text, std::ostream& out,
                  std::ostream& err) {
  if (options.output) {
    try {
      ReplaceFile(*options.output, text);
    } catch (const Failure& failure) {
      err << "crear-sitemap-cli: cannot write the sitemap: " << failure.info().Description << '\n';
      return false;
    }
    return true;
  }
  out << text;
  out.flush();
  if (!out) {
    err << "crear-sitemap-cli: cannot write the sitemap to standard output\n";
    return false;
  }
  return true;
}

void ReportLimitsAndSummary(const RunStats& stats, std::size_t bytes, double seconds,
                            std::ostream& err) {
  if (stats.entries > kMaxEntries) {
    err << "crear-sitemap-cli: warning: " << stats.entries << " entries; one sitemap file may hold "
        << kMaxEntries << " at most\n";
  }
  if (bytes > kMaxBytes) {
    err << "crear-sitemap-cli: warning: " << bytes << " bytes; one sitemap file may hold "
        << kMaxBytes << " at most\n";
  }
  char time[32];
  std::snprintf(time, sizeof time, "%.2f", seconds);
  err << "crear-sitemap-cli: " << stats.entries << " entries written; " << stats.items_refused
      << " items and " << stats.folders_refused << " folders refused; " << time << " s\n";
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const FileSystemFactory& factory, bool err_is_terminal) {
  Options options;
  if (std::optional<std::string> error = Parse(args, options)) {
    err << "crear-sitemap-cli: " << *error << "\n" << kUsage;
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

  const auto start = std::chrono::steady_clock::now();
  // A missing option is an empty field: the run itself gives the warning.
  CommandLineOperator op(options, err);
  SitemapEngine engine(op, factory);
  ProgressLine progress(err);
  if (err_is_terminal && !options.quiet) {
    engine.set_progress([&progress](const RunStats& stats) { progress.Update(stats); });
    op.set_before_message([&progress] { progress.Clear(); });
  }
  const RunOutcome outcome = engine.CrearSiteMap();
  progress.Clear();
  if (outcome.ending == RunOutcome::Ending::kEmptyFields) return kExitUsage;
  if (outcome.ending == RunOutcome::Ending::kAborted) return kExitAborted;

  const std::string& text = engine.state().sSitemap;
  if (!WriteSitemap(options, text, out, err)) return kExitAborted;
  if (!options.quiet) {
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    ReportLimitsAndSummary(engine.stats(), text.size(), seconds.count(), err);
  }
  return kExitDone;
}

}  // namespace crear
