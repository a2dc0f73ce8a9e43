#include "app/command_line.h"

#include <optional>
#include <ostream>

#include "engine/failure_prompt.h"
#include "engine/sitemap_engine.h"

namespace crear {
namespace {

constexpr char kUsage[] =
    "Usage: crear-sitemap-cli --server URL --dir FOLDER\n"
    "Writes the sitemap of the site in FOLDER, served at URL, to standard output.\n"
    "\n"
    "  --server URL   the web server's base URL (\"Servidor Web\")\n"
    "  --dir FOLDER   the site's local folder (\"Directori F\xC3\xADsic\")\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 stopped by a failure, 2 bad usage or an empty field.\n";

// The fields are the options' values; boxes are written to standard error, and the failure
// prompt answers Abort, since there is nobody to ask.
class CommandLineOperator : public Operator {
 public:
  CommandLineOperator(std::string server, std::string dir, std::ostream& err)
      : server_(std::move(server)), dir_(std::move(dir)), err_(err) {}

  std::string ServerText() override { return server_; }
  std::string DirectoryText() override { return dir_; }
  std::string EditorText() override { return editor_.value_or(""); }
  void SetEditorText(const std::string& text) override { editor_ = text; }

  MessageAnswer ShowMessage(const std::string& text, MessageIcon icon,
                            MessageButtons buttons) override {
    if (buttons == MessageButtons::kAbortRetryIgnore) {
      err_ << text << '\n';
      aborted_ = true;
      return MessageAnswer::kAbort;
    }
    // Only warnings matter here; "Sitemap Fet!" would just clutter a script's log.
    if (icon == MessageIcon::kExclamation) {
      err_ << text << '\n';
      warned_ = true;
    }
    return MessageAnswer::kOk;
  }
  void ResetMousePointer() override {}

  bool warned() const { return warned_; }
  bool aborted() const { return aborted_; }
  const std::optional<std::string>& editor() const { return editor_; }

 private:
  std::string server_;
  std::string dir_;
  std::ostream& err_;
  std::optional<std::string> editor_;
  bool warned_ = false;
  bool aborted_ = false;
};

struct Options {
  std::string server;
  std::string dir;
  bool help = false;
  bool version = false;
};

// Parses `--name VALUE` and `--name=VALUE`; returns an error text for bad usage.
std::optional<std::string> Parse(const std::vector<std::string>& args, Options& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    if (arg == "--version") {
      options.version = true;
      continue;
    }
    std::string* target = nullptr;
    std::string name = arg.substr(0, arg.find('='));
    if (name == "--server") target = &options.server;
    if (name == "--dir") target = &options.dir;
    if (target == nullptr) return "unknown option '" + arg + "'";
    if (name.size() < arg.size()) {
      *target = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
      *target = args[++i];
    } else {
      return "option '" + arg + "' needs a value";
    }
  }
  return std::nullopt;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const FileSystemFactory& factory) {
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

  // A missing option is an empty field: the run itself gives the warning.
  CommandLineOperator op(options.server, options.dir, err);
  SitemapEngine engine(op, factory);
  engine.CrearSiteMap();
  if (op.warned()) return kExitUsage;
  if (op.aborted() || !op.editor()) return kExitAborted;

  out << *op.editor();
  out.flush();
  if (!out) {
    err << "crear-sitemap-cli: cannot write the sitemap to standard output\n";
    return kExitAborted;
  }
  return kExitDone;
}

}  // namespace crear
