// Git repositories for tests, made with git itself.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace crear {

// A fast-import commit on main at `time` (seconds since 1970, UTC) with no files yet;
// append "M 100644 inline PATH\ndata N\nCONTENT\n" lines for its files.
inline std::string FastImportCommit(long time) {
  return "commit refs/heads/main\ncommitter t <t@example.org> " + std::to_string(time) +
         " +0000\ndata 1\nc\n";
}

// A fast-import line that gives the file at `path` the content `content`.
inline std::string FastImportFile(const std::string& path, const std::string& content) {
  return "M 100644 inline " + path + "\ndata " + std::to_string(content.size()) + "\n" + content +
         "\n";
}

// Makes the repository `repo` (below `dir`) from a fast-import `script` and checks out main;
// whether git did it all.
inline bool ImportHistory(const TempDir& dir, const std::string& repo, const std::string& script) {
  dir.Write("import.txt", script);
  return Shell("git init -q " + Quote(repo) + " && git -C " + Quote(repo) +
               " fast-import --quiet < " + Quote(dir / "import.txt") + " && git -C " + Quote(repo) +
               " checkout -q -f main")
             .first == 0;
}

// PATH, for as long as this lives, holding one `git`: a shell script of `body`, in which
// $REAL_GIT is the git found before and $LOG a file to write to; none with no body. For
// tests of what the history reader does with the git program it finds (one that does
// what it is asked, fails, or writes nonsense, or none at all). Not thread-safe: PATH is
// the process's.
class GitOnPath {
 public:
  explicit GitOnPath(const std::optional<std::string>& body) {
    const char* path = std::getenv("PATH");
    old_path_ = path != nullptr ? path : "";
    if (body) {
      const std::string real = Shell("command -v git").second;
      const std::string script =
          dir_.Write("bin/git", "#!/bin/sh\nREAL_GIT=" + Quote(real.substr(0, real.find('\n'))) +
                                    "\nLOG=" + Quote(dir_ / "log") + "\n" + *body + "\n");
      chmod(script.c_str(), 0755);
    } else {
      dir_.Write("bin/nothing");
    }
    setenv("PATH", (dir_ / "bin").c_str(), 1);
  }
  ~GitOnPath() { setenv("PATH", old_path_.c_str(), 1); }
  GitOnPath(const GitOnPath&) = delete;
  GitOnPath& operator=(const GitOnPath&) = delete;

  // What the script wrote to $LOG.
  std::string log() const {
    std::ifstream in(dir_ / "log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  TempDir dir_;
  std::string old_path_;
};

}  // namespace crear
