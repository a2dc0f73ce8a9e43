// crear-sitemap-cli's options: what the command line says, parsed with CLI11, and what
// it says over the site's settings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/settings/run_plan.h"

namespace crear {

// What --on-error says to do at a failure.
enum class OnError { kAbort, kIgnore, kSkip };

struct CliOptions {
  std::string server;  // --server, as given
  std::string dir;     // --dir, as given
  OnError on_error = OnError::kAbort;
  bool quiet = false;
  bool help = false;
  bool version = false;
  bool explain = false;
  bool server_given = false;       // --server was given (an empty value counts)
  bool dir_given = false;          // --dir was given (an empty value counts)
  std::vector<std::string> check;  // sitemaps to check instead of a run
  bool init = false;               // write a settings file into --dir instead of a run
  bool no_indexnow = false;        // --no-indexnow: keep what changed for a later push
  bool push = false;               // --push: push what the list beside -o FILE keeps, no walk
  // What the options say over the site's settings (and the outputs), for the run's plan.
  PlanOverrides overrides;
};

// The help text.
extern const char kUsage[];

// Parses `args` (without the program name) into `options`; the error text for bad usage,
// or none. The last of a repeated option counts, but for --server and --dir, which name the
// site once.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, CliOptions& options);

}  // namespace crear
