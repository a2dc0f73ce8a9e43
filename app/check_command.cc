/*
 * Runs the check on each file named by the options, one CheckSitemap call a file, and turns the
 * results into problem lines, verdict lines and one exit status. Quiet drops the verdicts; the
 * problems still go to the report.
 */
#include "app/check_command.h"

#include <ctime>
#include <ostream>
#include <string>

#include "app/check/sitemap_check.h"
#include "app/exit_status.h"
#include "platform/text.h"
#include "platform/text_encoding.h"

namespace crear {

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
    // An unreadable file outranks an invalid one in either order: the second branch moves the
    // status only from kExitDone.
    if (!result.readable) {
      status = kExitUsage;
    } else if (!result.problems.empty() && status == kExitDone) {
      status = kExitAborted;
    }
  }
  return status;
}

}  // namespace crear
