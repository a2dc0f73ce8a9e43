#include "platform/git_program.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/child_process.h"
#include "platform/unique_fd.h"

extern char** environ;

namespace crear {
namespace {

// A run of pairs a process: long enough that starting git is cheap beside it, short enough
// that the threads finish together however unevenly the history's trees cost.
constexpr std::size_t kLeastRun = 64;
constexpr std::size_t kRunsAThread = 4;
// No path git writes is this long; a longer field is output not understood.
constexpr std::size_t kLongestField = 1 << 16;

// Ours less git's own variables: the repository is named on the command line, and nothing
// of the environment may point git at other objects, replacements or grafts than libgit2
// reads.
std::vector<std::string> EnvironmentWithoutGit() {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, "GIT_", 4) != 0) environment.emplace_back(*variable);
  }
  // An empty list would be read as "this process's own".
  if (environment.empty()) environment.emplace_back("LC_ALL=C");
  return environment;
}

// Reads a raw line's first field (":100644 100644 SRC DST M"): whether the path that
// follows is a file whose content the commit added or changed (a change of mode alone does
// not date a file, nor does a submodule's, which lies outside this history). False for a
// field that is no raw line.
bool ContentChanged(std::string_view field, bool* changed) {
  // ":", two modes, two ids of one length, the status.
  std::string_view parts[5];
  field.remove_prefix(1);
  for (std::string_view& part : parts) {
    const std::size_t space = field.find(' ');
    part = field.substr(0, space);
    field.remove_prefix(space == std::string_view::npos ? field.size() : space + 1);
  }
  const auto [old_mode, new_mode, old_id, new_id, status] = parts;
  if (status.empty() || new_id.size() != old_id.size() || new_id.empty()) return false;
  *changed =
      (status == "A" || status == "M" || status == "T") && old_id != new_id && new_mode != "160000";
  return true;
}

// git for the repository at `git_dir`, as every command here runs it: the objects as they
// are (no replacements, as libgit2 reads them), the index never rewritten, and no
// file-system monitor started.
std::vector<std::string> GitArgv(const std::string& git_dir) {
  return {"git", "--no-replace-objects", "--no-optional-locks",
          "-c",  "core.fsmonitor=false", "--git-dir=" + git_dir};
}

}  // namespace

GitDiffTrees::GitDiffTrees(const std::string& git_dir, const std::vector<Pair>& pairs,
                           Workers& workers, unsigned jobs)
    : pairs_(pairs),
      argv_(GitArgv(git_dir)),
      environment_(EnvironmentWithoutGit()),
      run_(std::max(kLeastRun, pairs.size() / (std::max(jobs, 1u) * kRunsAThread) + 1)),
      changed_(pairs.size()),
      helpers_(workers) {
  // Plumbing: no pager, no external diff, whatever the repository's configuration says.
  argv_.insert(argv_.end(), {"diff-tree", "--stdin", "-r", "-z", "--no-renames"});
  const std::size_t runs = (pairs.size() + run_ - 1) / run_;
  // Begun at once, even a single run, so that git works while the caller does; the calling
  // thread takes what is left at Finish.
  if (jobs > 1)
    helpers_.Start(std::min<std::size_t>(jobs - 1, runs), [this](std::size_t) { Work(); });
}

std::vector<std::vector<std::string>> GitDiffTrees::Finish() {
  Work();
  helpers_.JoinAll();
  if (failed_) return {};
  return std::move(changed_);
}

void GitDiffTrees::Work() {
  for (std::size_t first; !failed_ && (first = next_.fetch_add(run_)) < pairs_.size();) {
    if (!DiffRun(first, std::min(pairs_.size(), first + run_))) failed_ = true;
  }
}

bool GitDiffTrees::DiffRun(std::size_t first, std::size_t end) {
  // The pairs go in through a file in memory, so that neither side waits for the other.
  UniqueFd input(memfd_create("crear-diff-tree", MFD_CLOEXEC));
  if (!input.valid()) return false;
  std::string lines;
  for (std::size_t i = first; i < end; ++i) {
    lines += pairs_[i].commit + ' ' + pairs_[i].parent + '\n';
  }
  if (write(input.get(), lines.data(), lines.size()) != static_cast<ssize_t>(lines.size()) ||
      lseek(input.get(), 0, SEEK_SET) != 0) {
    return false;
  }
  ChildProcess git({argv_, input.get(), environment_, kGitSilenceLimit});
  if (!git.valid()) return false;

  // The output, NUL-separated: a commit's id, then for each file it changed a raw line and
  // the file's path. A commit that changed nothing is not written.
  std::size_t at = first;  // the commit whose files come
  bool in_commit = false;  // its id was read
  bool path_next = false;  // a raw line was read: its path comes
  bool keep_path = false;  // ... and names a file whose content the commit changed
  std::string buffer(1 << 18, '\0');
  std::string field;
  for (;;) {
    const ssize_t got = git.Read(buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) break;
    std::string_view rest(buffer.data(), static_cast<std::size_t>(got));
    for (;;) {
      const std::size_t nul = rest.find('\0');
      if (nul == std::string_view::npos) {
        field.append(rest);
        if (field.size() > kLongestField) return false;
        break;
      }
      field.append(rest.substr(0, nul));
      rest.remove_prefix(nul + 1);
      if (path_next) {
        if (keep_path) changed_[at].push_back(field);
        path_next = false;
      } else if (!field.empty() && field[0] == ':') {
        if (!in_commit || !ContentChanged(field, &keep_path)) return false;
        path_next = true;
      } else {
        // The next commit with changes: later in the run than the one before.
        const std::size_t next = in_commit ? at + 1 : at;
        const auto found = std::find_if(pairs_.begin() + next, pairs_.begin() + end,
                                        [&](const Pair& pair) { return pair.commit == field; });
        if (found == pairs_.begin() + end) return false;
        at = found - pairs_.begin();
        in_commit = true;
      }
      field.clear();
    }
  }
  return field.empty() && !path_next && git.Finish();
}

GitStagedPaths::GitStagedPaths(const std::string& git_dir) {
  std::vector<std::string> argv = GitArgv(git_dir);
  argv.insert(argv.end(), {"diff-index", "--cached", "--raw", "-z", "--no-renames",
                           "--ignore-submodules=all", "HEAD"});
  git_ = std::make_unique<ChildProcess>(
      ChildProcess::Options{argv, -1, EnvironmentWithoutGit(), kGitSilenceLimit});
}

GitStagedPaths::~GitStagedPaths() = default;

std::optional<std::vector<std::string>> GitStagedPaths::Finish() {
  if (!git_->valid()) return std::nullopt;
  std::string text;
  for (;;) {
    const std::size_t had = text.size();
    text.resize(had + (std::size_t{1} << 16));
    const ssize_t got = git_->Read(text.data() + had, text.size() - had);
    if (got < 0) return std::nullopt;
    text.resize(had + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  if (!git_->Finish()) return std::nullopt;
  // A raw line, then its path, NUL-terminated each.
  std::vector<std::string> paths;
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t line_end = rest.find('\0');
    if (line_end == std::string_view::npos || rest[0] != ':') return std::nullopt;
    bool changed = false;
    if (!ContentChanged(rest.substr(0, line_end), &changed)) return std::nullopt;
    rest.remove_prefix(line_end + 1);
    const std::size_t path_end = rest.find('\0');
    if (path_end == std::string_view::npos || path_end == 0) return std::nullopt;
    paths.emplace_back(rest.substr(0, path_end));
    rest.remove_prefix(path_end + 1);
  }
  return paths;
}

}  // namespace crear
