#include "app/init_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/exit_status.h"
#include "app/indexnow.h"
#include "engine/settings/generators.h"
#include "engine/settings/settings_file.h"
#include "platform/atomic_file.h"
#include "platform/failure.h"
#include "platform/real_file_system.h"
#include "platform/unique_fd.h"

namespace crear {

// --init: a settings file for the site in --dir, never over one that is there.
int WriteSettingsTemplate(const CliOptions& options, const FileSystemFactory& factory,
                          Report& report) {
  if (options.dir.empty()) {
    report.Line("--init needs the site's folder: --dir FOLDER (try --help)");
    return kExitUsage;
  }
  const std::unique_ptr<FileSystem> fs = factory(WalkOptions{});
  RealFileSystem real;
  FileSystem& service = fs ? *fs : real;
  // A generator's output folder is made anew by every build, which would delete the
  // settings (and the IndexNow key in them): they go to its project's folder, which runs on
  // the output read, unless the output already holds some.
  const GeneratorOutput* generator = RecognisedGenerator(service, options.dir);
  std::optional<std::string> project;
  if (generator != nullptr && !service.Exists(SettingsFileIn(options.dir))) {
    project = ProjectFolderOf(service, options.dir, *generator);
  }
  const std::string path = SettingsFileIn(project ? *project : options.dir);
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
  if (!WriteAll(fd.get(), SettingsTemplateFor(service, options.dir, key))) {
    const int error = errno;
    unlink(path.c_str());
    report.Line("cannot write " + path + ": " + std::strerror(error));
    return kExitAborted;
  }
  if (options.quiet) return kExitDone;
  report.Line("wrote " + path + ": every setting with its built-in value");
  if (project) {
    report.Line("it lies in the project's folder of this " + std::string(generator->name) +
                " output, which every build makes anew; runs on " + options.dir +
                " read it while that folder holds no settings file of its own");
  }
  return kExitDone;
}

}  // namespace crear
