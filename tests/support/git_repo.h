// Git repositories for tests, made with git itself.
#pragma once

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

}  // namespace crear
