// The floor for any tool that examines every entry of a tree: each folder read with
// getdents64 and each entry stat'ed relative to its folder (fstatat), on N threads sharing
// a stack of folders, nothing else. Prints the number of entries. With --read-small, it
// also reads what the redirection test must: every page (a name with ".htm") under 256
// bytes, opened and read.
//
//   bare_walk DIR [THREADS] [--read-small]   (default 8)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The record layout the kernel writes for getdents64, so field order and types must stay as they
// are. Records vary in length: d_reclen leads to the next one, and d_name is NUL-terminated.
struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

class Walk {
 public:
  Walk(std::string root, bool read_small) : read_small_(read_small) {
    folders_.push_back(std::move(root));
  }

  void Run(unsigned threads) {
    pending_ = 1;
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back([this] { Work(); });
    for (std::thread& thread : pool) thread.join();
  }
  unsigned long long entries() const { return entries_; }
  unsigned long long pages_read() const { return pages_read_; }

 private:
  void Work() {
    std::vector<char> buffer(1 << 16);
    unsigned long long seen = 0;
    unsigned long long pages = 0;  // read, so that no read is optimised away
    for (;;) {
      std::string folder;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !folders_.empty() || pending_ == 0; });
        if (folders_.empty()) break;
        folder = std::move(folders_.back());
        folders_.pop_back();
      }
      std::vector<std::string> found;
      const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) {
        for (;;) {
          const long n = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
          if (n <= 0) break;
          for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer.data() + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
              continue;
            }
            struct stat st;
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            ++seen;
            if (S_ISDIR(st.st_mode)) found.push_back(folder + "/" + name);
            if (read_small_ && S_ISREG(st.st_mode) && st.st_size < 256 &&
                std::strstr(name, ".htm") != nullptr) {
              const int page = openat(fd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
              if (page >= 0) {
                char bytes[256];
                if (read(page, bytes, sizeof bytes) > 0) ++pages;
                close(page);
              }
            }
          }
        }
        close(fd);
      }
      {
        const std::lock_guard lock(mutex_);
        pending_ += found.size();
        --pending_;
        for (std::string& f : found) folders_.push_back(std::move(f));
      }
      ready_.notify_all();
    }
    entries_ += seen;
    pages_read_ += pages;
  }

  const bool read_small_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::string> folders_;
  std::size_t pending_ = 0;  // folders pushed and not yet read
  std::atomic<unsigned long long> entries_ = 0;
  std::atomic<unsigned long long> pages_read_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bare_walk DIR [THREADS] [--read-small]\n");
    return 2;
  }
  Walk walk(argv[1], argc > 3 && std::strcmp(argv[3], "--read-small") == 0);
  walk.Run(argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 8u);
  std::printf("%llu\n", walk.entries());
  if (walk.pages_read() > 0) std::fprintf(stderr, "%llu pages read\n", walk.pages_read());
  return 0;
}
