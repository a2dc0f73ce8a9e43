/*
 * Keeps a tree of nodes in memory and serves it through the file-system interfaces, with injected
 * faults and a log. A MemoryFileSystem and the folders, items, files and replacements it hands out
 * share one Tree through a shared_ptr, so they see the same nodes, faults and log. Operations that
 * can be made to fail call Tree::Check with their kind and path before they do their work. New
 * bytes reach the tree in two steps: Write holds them in the replacement, and Commit puts them in
 * the node.
 */
#include "tests/support/memory_file_system.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

namespace crear {

namespace memory_internal {

// The kind defaults to a folder, which is what Make relies on for the missing parents of a path.
// Children are held by pointer, so a node keeps its address while others are added beside it;
// listed objects and open files point straight at nodes.
struct Node {
  enum class Kind { kFolder, kFile, kSpecial };
  Kind kind = Kind::kFolder;
  DateTime date;
  std::string content;
  std::map<std::string, std::unique_ptr<Node>> children;  // byte order by name
};

struct Tree {
  using Call = MemoryFileSystem::Call;

  Node root;
  std::map<std::pair<Call, std::string>, std::pair<int, ErrorInfo>> faults;
  std::vector<std::string> log;
  bool concurrent = false;
  std::mutex mutex;  // over the faults and the log, for walks on several threads

  void Log(std::string line) {
    const std::lock_guard lock(mutex);
    log.push_back(std::move(line));
  }

  // Throws the fault set for this call and path, if any is left.
  void Check(Call call, const std::string& path) {
    const std::lock_guard lock(mutex);
    auto it = faults.find({call, path});
    if (it == faults.end()) return;
    // Copied out first, because erasing the entry destroys it. With a count of 2, the first call
    // leaves 1, the second leaves 0 and erases the entry, and the third passes.
    ErrorInfo info = it->second.second;
    if (--it->second.first == 0) faults.erase(it);
    throw Failure(std::move(info));
  }

  // Creates nothing, unlike Make. A path without parts, such as "/", gives the root; a path that
  // leads through a file gives null.
  Node* Find(const std::string& path) {
    Node* node = &root;
    for (const std::string& part : Split(path)) {
      if (node->kind != Node::Kind::kFolder) return nullptr;
      auto it = node->children.find(part);
      if (it == node->children.end()) return nullptr;
      node = it->second.get();
    }
    return node;
  }

  // Walks down from the root and adds what is missing. A node that is already there keeps its
  // content, date and children and changes its kind, so the callers set the rest themselves.
  Node& Make(const std::string& path, Node::Kind kind) {
    Node* node = &root;
    for (const std::string& part : Split(path)) {
      std::unique_ptr<Node>& child = node->children[part];
      if (!child) child = std::make_unique<Node>();
      node = child.get();
    }
    node->kind = kind;
    return *node;
  }

  // Empty parts are dropped, so leading, doubled and trailing slashes do not matter: "/site//a/"
  // gives "site" and "a".
  static std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      if (end > start) parts.push_back(path.substr(start, end - start));
      start = end + 1;
    }
    return parts;
  }
};

}  // namespace memory_internal

namespace {

using Call = MemoryFileSystem::Call;
using memory_internal::Node;
using State = memory_internal::Tree;

constexpr char kSource[] = "MemoryFileSystem";

// What a listed file or folder knows of itself; its two getters obey injected faults.
struct Listed {
  std::shared_ptr<State> state;
  std::string path;
  const Node* node;

  const std::string& Path() const {
    state->Check(Call::kPath, path);
    return path;
  }
  DateTime Date() const {
    state->Check(Call::kDate, path);
    return node->date;
  }
};

class MemoryItem final : public Item {
 public:
  explicit MemoryItem(Listed self) : self_(std::move(self)) {}
  const std::string& Path() const override { return self_.Path(); }
  DateTime DateLastModified() const override { return self_.Date(); }
  // Takes no injected fault, unlike the path and the date.
  std::optional<std::uint64_t> Size() const override { return self_.node->content.size(); }

 private:
  Listed self_;
};

class MemoryFolder final : public Folder {
 public:
  explicit MemoryFolder(Listed self) : self_(std::move(self)) {}
  const std::string& Path() const override { return self_.Path(); }
  DateTime DateLastModified() const override { return self_.Date(); }

  // The fault is met before anything is listed, so a failed call gives no partial list. Each call
  // builds new objects from the tree as it stands; special nodes are in neither this list nor that
  // of SubFolders.
  std::vector<std::unique_ptr<Item>> Files() override {
    self_.state->Check(Call::kFiles, self_.path);
    std::vector<std::unique_ptr<Item>> files;
    for (const auto& [name, child] : self_.node->children) {
      if (child->kind == Node::Kind::kFile)
        files.push_back(std::make_unique<MemoryItem>(Child(name, *child)));
    }
    return files;
  }

  std::vector<std::unique_ptr<Folder>> SubFolders() override {
    self_.state->Check(Call::kSubFolders, self_.path);
    std::vector<std::unique_ptr<Folder>> folders;
    for (const auto& [name, child] : self_.node->children) {
      if (child->kind == Node::Kind::kFolder) {
        folders.push_back(std::make_unique<MemoryFolder>(Child(name, *child)));
      }
    }
    return folders;
  }

 private:
  Listed Child(const std::string& name, const Node& node) const {
    // Uses the stored path and not Path(), so that listing a folder does not use up a kPath fault
    // set for it.
    return Listed{self_.state, JoinPath(self_.path, name), &node};
  }

  Listed self_;
};

class MemoryReadableFile final : public ReadableFile {
 public:
  MemoryReadableFile(std::shared_ptr<State> state, std::string path, const Node* node)
      : state_(std::move(state)), path_(std::move(path)), node_(node) {}

  std::uint64_t Length() const override { return node_->content.size(); }
  // Logged before the fault is checked, so a failed read leaves its line too. There is no read
  // position: each call starts again at the first byte.
  std::string ReadUpTo(std::size_t max_bytes) override {
    state_->Log("read " + path_);
    state_->Check(Call::kRead, path_);
    return node_->content.substr(0, max_bytes);
  }
  // Goes through ReadUpTo, so it leaves the same log line and meets the same kRead faults.
  std::string ReadAll() override { return ReadUpTo(node_->content.size()); }

 private:
  std::shared_ptr<State> state_;
  std::string path_;
  const Node* node_;
};

class MemoryReplacement final : public FileReplacement {
 public:
  MemoryReplacement(std::shared_ptr<State> state, std::string path)
      : state_(std::move(state)), path_(std::move(path)) {}

  void Write(std::string_view bytes) override {
    // Dropped before the check, so that after a failed write Written() is false and Commit cannot
    // store the bytes of an earlier one.
    written_.reset();
    state_->Check(Call::kWrite, path_);
    written_ = std::string(bytes);
  }
  bool Written() const override { return written_.has_value(); }
  void Commit() override {
    // A fault here leaves the written bytes in place, so Commit can be called again without
    // another Write.
    state_->Check(Call::kCommit, path_);
    if (!written_) ThrowSystemError(EINVAL, path_, kSource);
    state_->Log("commit " + path_);
    // An existing file keeps its date; only its content is replaced.
    Node& node = state_->Make(path_, Node::Kind::kFile);
    node.content = std::move(*written_);
    written_.reset();
  }

 private:
  std::shared_ptr<State> state_;
  std::string path_;
  std::optional<std::string> written_;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() : state_(std::make_shared<State>()) {}

void MemoryFileSystem::AddFolder(const std::string& path, DateTime date) {
  state_->Make(path, Node::Kind::kFolder).date = date;
}

void MemoryFileSystem::AddFile(const std::string& path, std::string content, DateTime date) {
  Node& node = state_->Make(path, Node::Kind::kFile);
  node.content = std::move(content);
  node.date = date;
}

void MemoryFileSystem::AddSpecial(const std::string& path) {
  state_->Make(path, Node::Kind::kSpecial);
}

// Takes everything below the path with it. The root and missing paths are left alone without an
// error. Objects listed or opened from a removed node must not be used afterwards, as they point
// into it.
void MemoryFileSystem::Remove(const std::string& path) {
  std::vector<std::string> parts = State::Split(path);
  if (parts.empty()) return;
  std::string name = parts.back();
  parts.pop_back();
  Node* parent = &state_->root;
  for (const std::string& part : parts) {
    auto it = parent->children.find(part);
    if (it == parent->children.end()) return;
    parent = it->second.get();
  }
  parent->children.erase(name);
}

void MemoryFileSystem::FailNext(Call call, const std::string& path, int times, ErrorInfo info) {
  if (times <= 0) return;
  // The default replaces the whole record, so a number given without a source or description is
  // lost.
  if (info.Source.empty() && info.Description.empty()) {
    info = ErrorInfo{EIO, kSource, "injected failure: " + path};
  }
  // A new fault replaces one still pending for the same call and path. kCreate is stored under the
  // empty path, the key that Factory checks.
  state_->faults[{call, call == Call::kCreate ? std::string() : path}] = {times, std::move(info)};
}

FileSystemFactory MemoryFileSystem::Factory() const {
  // The lambda holds a copy of this object, and with it a share of the tree, so the factory may
  // outlive the object it came from. The walk options have no effect.
  return [self = *this](const WalkOptions&) mutable -> std::unique_ptr<FileSystem> {
    self.state_->Check(Call::kCreate, "");
    return std::make_unique<MemoryFileSystem>(self);
  };
}

const std::vector<std::string>& MemoryFileSystem::log() const { return state_->log; }

void MemoryFileSystem::AllowConcurrentReads(bool allow) { state_->concurrent = allow; }

bool MemoryFileSystem::AllowsConcurrentReads() const { return state_->concurrent; }

std::unique_ptr<Folder> MemoryFileSystem::GetFolder(const std::string& path) {
  const std::string folder_path = WithoutTrailingSlashes(path);
  // Faults are looked up under the trimmed path, so FailNext must name the folder without a
  // trailing slash.
  state_->Check(Call::kGetFolder, folder_path);
  const Node* node = folder_path.empty() ? nullptr : state_->Find(folder_path);
  if (node == nullptr) ThrowSystemError(ENOENT, folder_path.empty() ? path : folder_path, kSource);
  if (node->kind != Node::Kind::kFolder) ThrowSystemError(ENOTDIR, folder_path, kSource);
  return std::make_unique<MemoryFolder>(Listed{state_, folder_path, node});
}

std::unique_ptr<FileReplacement> MemoryFileSystem::BeginReplacing(const std::string& path) {
  state_->Check(Call::kReplace, path);
  const std::vector<std::string> parts = State::Split(path);
  const std::size_t slash = path.rfind('/');
  // The parent of "/site/a.html" is "/site"; that of "/a.html", with its slash at 0, is the root.
  // It must exist already, because Commit would otherwise create the missing folders through Make.
  const Node* folder = slash == std::string::npos || slash == 0
                           ? &state_->root
                           : state_->Find(path.substr(0, slash));
  if (parts.empty() || folder == nullptr || folder->kind != Node::Kind::kFolder) {
    ThrowSystemError(ENOENT, path, kSource);
  }
  const Node* existing = state_->Find(path);
  if (existing != nullptr && existing->kind == Node::Kind::kFolder) {
    ThrowSystemError(EISDIR, path, kSource);
  }
  return std::make_unique<MemoryReplacement>(state_, path);
}

// Reads the node directly, so a test can look at a result without adding to the log or using up a
// fault.
std::optional<std::string> MemoryFileSystem::Content(const std::string& path) const {
  const Node* node = state_->Find(path);
  if (node == nullptr || node->kind != Node::Kind::kFile) return std::nullopt;
  return node->content;
}

bool MemoryFileSystem::Exists(const std::string& path) { return state_->Find(path) != nullptr; }

std::unique_ptr<ReadableFile> MemoryFileSystem::OpenForReading(const std::string& path) {
  // Logged before the fault and the lookup, so refused opens show in the log as well.
  state_->Log("open " + path);
  state_->Check(Call::kOpen, path);
  const Node* node = state_->Find(path);
  if (node == nullptr) ThrowSystemError(ENOENT, path, kSource);
  if (node->kind == Node::Kind::kFolder) ThrowSystemError(EISDIR, path, kSource);
  if (node->kind == Node::Kind::kSpecial) ThrowSystemError(EINVAL, path, kSource);
  return std::make_unique<MemoryReadableFile>(state_, path, node);
}

}  // namespace crear
