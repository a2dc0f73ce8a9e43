// Writes a synthetic site tree for the benchmarks:
// `make_tree DIR ITEMS [SEED] [--links | --small | --clusters]`.
//
// The same seed gives the same tree. About 20 files a folder, folders up to six deep, and a
// mix that looks like a real site: mostly pages and images, some documents and assets,
// small redirection stubs, pages over and under 256 bytes, refused folders (logs, temp,
// imatges) and names that need escaping. Pages of 300 bytes or more start with a head such
// as site builders write: most name their own canonical URL, and a few are noindex, point
// their canonical elsewhere, or redirect with a lower-case refresh tag. With --links, two
// pages in five of those have a body that shows two to eight images (with srcset, and an
// og:image) and come in a cluster of three languages that name each other (the page, its
// "-es" and its "-en"); without it the tree is the same as ever.
//
// --small is the other common shape: folders of 10 to 30 items at most four deep (about
// 50,000 folders at a million items), 45% pages, most of them under 256 bytes (so the
// redirection test reads them), and half the names needing escaping. --clusters is for
// the memory of alternates: three language folders side by side, each of a third of the
// items, every one a page in a cluster of three, with no images.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct Kind {
  const char* extension;
  int weight;
  int min_size;  // bytes; 0 for an empty file
  int max_size;
};

// Pages first: their content matters to the redirection test.
constexpr Kind kKinds[] = {
    {"html", 30, 300, 4000}, {"htm", 5, 300, 2000}, {"jpg", 15, 0, 0}, {"png", 10, 0, 0},
    {"pdf", 8, 0, 0},        {"css", 8, 0, 0},      {"js", 8, 0, 0},   {"txt", 4, 10, 200},
    {"doc", 2, 0, 0},        {"xml", 5, 0, 0},      {"svg", 5, 0, 0},
};

// The small shape's mix: 45% pages.
constexpr Kind kSmallKinds[] = {
    {"html", 40, 60, 1500}, {"htm", 5, 60, 600}, {"jpg", 15, 0, 0}, {"png", 10, 0, 0},
    {"pdf", 5, 0, 0},       {"css", 10, 0, 0},   {"js", 10, 0, 0},  {"txt", 5, 10, 200},
};

constexpr const char* kOddNames[] = {
    "a b", "preus & tarifes", "l'\xC3\xA0rea", "caf\xC3\xA9", "\xE2\x80\x99quote", "100%",
    "q?x", "com,ma"};
const std::string kRefusedFolders[] = {"logs", "temp", "imatges", "cgi-bin"};

const std::string kStub =
    "<HTML>\r\n<META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=index.html\">\r\n</HTML>\r\n";

void Write(const std::string& path, const std::string& content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, content.data(), content.size()) != ssize_t(content.size())) {
    std::perror(path.c_str());
    std::exit(1);
  }
  close(fd);
}

enum class Shape { kMixed, kLinks, kSmall, kClusters };

class TreeMaker {
 public:
  TreeMaker(long items, unsigned seed, Shape shape)
      : left_(items), rng_(seed), links_(shape == Shape::kLinks), shape_(shape) {
    if (shape == Shape::kSmall) kinds_ = {std::begin(kSmallKinds), std::end(kSmallKinds)};
    for (const Kind& k : kinds_) total_weight_ += k.weight;
  }

  void Folder(const std::string& dir, int depth) {
    MakeFolder(dir);
    if (depth == 0 && shape_ == Shape::kClusters) return Languages(dir);
    const int files = std::uniform_int_distribution<int>(10, 30)(rng_);
    for (int i = 0; i < files && left_ > 0; ++i, --left_) File(dir, i);
    const bool small = shape_ == Shape::kSmall;
    if (depth >= (small ? 4 : 6)) return;
    const int subfolders =
        depth == 0 ? (small ? 40 : 12) : std::uniform_int_distribution<int>(1, small ? 3 : 4)(rng_);
    for (int i = 0; i < subfolders && left_ > 0; ++i) {
      std::string name = "section" + std::to_string(counter_++);
      if (Chance(4)) name = kRefusedFolders[counter_ % 4] + std::to_string(counter_);
      if (Chance(small ? 50 : 3)) {
        name = std::string(kOddNames[counter_ % 8]) + " " + std::to_string(counter_);
      }
      --left_;
      Folder(dir + "/" + name, depth + 1);
    }
    // Whatever is left goes to new top-level sections, so the count is exact.
    if (depth == 0) {
      while (left_ > 0) {
        --left_;
        Folder(dir + "/more" + std::to_string(counter_++), 1);
      }
    }
  }

 private:
  static void MakeFolder(const std::string& dir) {
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      std::perror(dir.c_str());
      std::exit(1);
    }
  }

  bool Chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(rng_) < percent; }

  void File(const std::string& dir, int index) {
    int pick = std::uniform_int_distribution<int>(0, total_weight_ - 1)(rng_);
    const Kind* kind = kinds_.data();
    while (pick >= kind->weight) pick -= (kind++)->weight;
    std::string name = "page" + std::to_string(counter_++) + "-" + std::to_string(index);
    if (Chance(shape_ == Shape::kSmall ? 50 : 5)) {
      name = std::string(kOddNames[counter_ % 8]) + std::to_string(counter_);
    }
    const std::string path = dir + "/" + name + "." + kind->extension;
    const bool page = kind->extension[0] == 'h';
    if (page && shape_ == Shape::kSmall && Chance(60)) return Write(path, SmallPage(name, *kind));
    if (page && Chance(3)) return Write(path, kStub);
    if (page && Chance(10)) return Write(path, "<HTML><BODY>short</BODY></HTML>\r\n");
    const int size = kind->max_size == 0
                         ? 0
                         : std::uniform_int_distribution<int>(kind->min_size, kind->max_size)(rng_);
    std::string content = page ? Head(name + "." + kind->extension) : std::string();
    if (page && links_ && left_ > 2 && Chance(40)) return Cluster(dir, name, kind->extension);
    content.resize(std::max<std::size_t>(content.size(), static_cast<std::size_t>(size)), 'x');
    Write(path, content);
  }

  // A page and its two language versions, each naming all three, each with the same body
  // of images.
  void Cluster(const std::string& dir, const std::string& name, const char* extension) {
    const std::string files[] = {name + "." + extension, name + "-es." + extension,
                                 name + "-en." + extension};
    const char* languages[] = {"ca", "es", "en"};
    std::string links;
    for (int i = 0; i < 3; ++i) {
      links += "<link rel=\"alternate\" hreflang=\"" + std::string(languages[i]) + "\" href=\"" +
               files[i] + "\">\n";
    }
    const int images = std::uniform_int_distribution<int>(2, 8)(rng_);
    const std::string first = "img" + std::to_string(counter_);
    std::string body = "<h1>" + name + "</h1>\n";
    for (int i = 0; i < images; ++i) {
      const std::string image = "img" + std::to_string(counter_) + "-" + std::to_string(i);
      body += "<figure><img src=\"" + image + ".jpg\" srcset=\"" + image + ".jpg 1x, " + image +
              "-2x.jpg 2x\" alt=\"\"><figcaption>" + image + "</figcaption></figure>\n";
    }
    for (int i = 0; i < 3; ++i) {
      std::string head = Head(files[i]);
      head.insert(head.find("</head>"),
                  images == 0
                      ? links
                      : links + "<meta property=\"og:image\" content=\"" + first + "-0.jpg\">\n");
      Write(dir + "/" + files[i], head + "</p>\n" + body + "</body>\n</html>\n");
    }
    left_ -= 2;
  }

  // The cluster-only shape: a folder for each of three languages, each holding a third of
  // the items as pages side by side, as a generator writes a blog's posts; each page
  // names its two other versions and itself, by absolute path.
  void Languages(const std::string& dir) {
    const char* languages[] = {"ca", "es", "en"};
    for (const char* language : languages) MakeFolder(dir + "/" + language);
    for (long i = 0; left_ >= 3; ++i, left_ -= 3) {
      std::string name = "post-" + std::to_string(i);
      if (Chance(5)) name = std::string(kOddNames[i % 8]) + std::to_string(i);
      std::string links;
      for (const char* language : languages) {
        links += "<link rel=\"alternate\" hreflang=\"" + std::string(language) + "\" href=\"/" +
                 language + "/" + name + ".html\">\n";
      }
      for (const char* language : languages) {
        std::string head = Head(name + ".html");
        head.insert(head.find("</head>"), links);
        Write(dir + "/" + language + "/" + name + ".html",
              head + "</p>\n<h1>" + name + "</h1>\n</body>\n</html>\n");
      }
    }
  }

  // A page under 256 bytes, as generators write for short notes and tag pages: a title
  // and a line of text, no head of links.
  std::string SmallPage(const std::string& name, const Kind& kind) {
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + name +
                       "</title></head><body><p>";
    const int size = std::uniform_int_distribution<int>(kind.min_size, 250)(rng_);
    if (page.size() + 20 < std::size_t(size)) page.resize(size - 20, 'x');
    return page + "</p></body></html>\n";
  }

  // A page's head: its own canonical URL for most (60%), another page's for some (5%), a
  // robots noindex (3%) or a redirection (2%).
  std::string Head(const std::string& file) {
    std::string head = "<!DOCTYPE html>\n<html lang=\"ca\">\n<head>\n<meta charset=\"utf-8\">\n";
    head += "<title>" + file + "</title>\n";
    head += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    const int pick = std::uniform_int_distribution<int>(0, 99)(rng_);
    if (pick < 60) {
      head += "<link rel=\"canonical\" href=\"" + file + "\">\n";
    } else if (pick < 65) {
      head += "<link rel=\"canonical\" href=\"/index.html\">\n";
    } else if (pick < 68) {
      head += "<meta name=\"robots\" content=\"noindex, follow\">\n";
    } else if (pick < 70) {
      head += "<meta http-equiv=\"refresh\" content=\"0; url=/\">\n";
    }
    head += "<link rel=\"stylesheet\" href=\"/style.css\">\n</head>\n<body>\n<p>";
    return head;
  }

  long left_;
  std::mt19937 rng_;
  bool links_;
  Shape shape_;
  std::vector<Kind> kinds_{std::begin(kKinds), std::end(kKinds)};
  int total_weight_ = 0;
  long counter_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_tree DIR ITEMS [SEED] [--links | --small | --clusters]\n");
    return 2;
  }
  Shape shape = Shape::kMixed;
  if (argc > 4) {
    const std::string flag = argv[4];
    if (flag == "--links") {
      shape = Shape::kLinks;
    } else if (flag == "--small") {
      shape = Shape::kSmall;
    } else if (flag == "--clusters") {
      shape = Shape::kClusters;
    } else {
      std::fprintf(stderr, "make_tree: unknown flag %s\n", flag.c_str());
      return 2;
    }
  }
  TreeMaker maker(std::atol(argv[2]), argc > 3 ? std::atoi(argv[3]) : 1, shape);
  maker.Folder(argv[1], 0);
  return 0;
}
