// Hostile page shapes through the page reader: for each shape and size, the time and the
// peak memory of one read, each in a process of its own so that the peaks do not mix.
//
//   page_shapes [SHAPE...]      (default: every shape)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/pages/page_head.h"

namespace {

std::string Repeat(const std::string& piece, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() < bytes) out += piece;
  return out;
}

const std::string kStart = "<!DOCTYPE html><html><head><title>x</title>";

struct Shape {
  const char* name;
  std::function<std::string(std::size_t)> make;
};

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      {"closed", [](std::size_t n) { return kStart + "</head><body>" + Repeat("<b>x</b>", n); }},
      {"unclosed-b-in-template",
       [](std::size_t n) { return kStart + "<template>" + Repeat("<b>", n); }},
      {"unclosed-b-classes",
       [](std::size_t n) {
         std::string out = kStart + "</head><body>";
         for (int i = 0; out.size() < n; ++i) {
           out.append("<b class=c").append(std::to_string(i)).append(">x");
         }
         return out;
       }},
      {"nested-div", [](std::size_t n) { return kStart + "</head><body>" + Repeat("<div>", n); }},
      {"nested-div-text",
       [](std::size_t n) { return kStart + "</head><body>" + Repeat("<div>x", n); }},
      {"nested-table",
       [](std::size_t n) { return kStart + "</head><body>" + Repeat("<table><tr><td>", n); }},
      {"unclosed-a",
       [](std::size_t n) { return kStart + "</head><body>" + Repeat("<a href=x>y", n); }},
      {"many-attributes",
       [](std::size_t n) {
         std::string out = kStart + "<meta ";
         // Appended piece by piece: g++ 12 warns falsely on "a" + std::string at -O3.
         for (int i = 0; out.size() < n; ++i)
           out.append("a").append(std::to_string(i)).append("=v ");
         return out + ">";
       }},
      {"long-comment", [](std::size_t n) { return kStart + "<!--" + Repeat("-- x ", n) + "-->"; }},
      // Just under the depth bound, then flat: each later token still walks the open ones.
      {"deep-then-flat",
       [](std::size_t n) {
         return kStart + "</head><body>" + Repeat("<div>", 500 * 5) + Repeat("<span>x</span>", n);
       }},
      // Formatting elements, each reopened for every paragraph that follows.
      {"formatting-reopened",
       [](std::size_t n) {
         std::string out = kStart + "</head><body>";
         for (int i = 0; i < 500; ++i)
           out.append("<b class=c").append(std::to_string(i)).append(">");
         return out + Repeat("</p><p>x", n);
       }},
      {"formatting-in-table-cells",
       [](std::size_t n) {
         std::string out = kStart + "</head><body>";
         for (int i = 0; i < 500; ++i)
           out.append("<i class=c").append(std::to_string(i)).append(">");
         return out + "<table>" + Repeat("<tr><td>x</td></tr>", n);
       }},
      {"img-in-nested-div",
       [](std::size_t n) { return kStart + "</head><body>" + Repeat("<div><img src=a.png>", n); }},
  };
  return shapes;
}

// One read in a child process: its seconds and its peak resident memory in MB.
void Measure(const Shape& shape, std::size_t bytes, bool images) {
  const std::string page = shape.make(bytes);
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const auto start = std::chrono::steady_clock::now();
    const crear::PageHead head = crear::ReadPage(page, images);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-24s %8zu KB %-7s %8.3f s", shape.name, page.size() / 1024,
                images ? "images" : "head", seconds);
    std::fflush(stdout);
    _exit(head.title ? 0 : 1);
  }
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  std::printf(" %8.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> wanted(argv + 1, argv + argc);
  std::printf("%-24s %11s %-7s %10s %11s\n", "shape", "page", "read", "time", "peak");
  for (const Shape& shape : Shapes()) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), shape.name) == wanted.end()) {
      continue;
    }
    Measure(shape, crear::kPageHeadLimit, false);
    for (std::size_t kb : {64, 256, 1024}) Measure(shape, kb * 1024, true);
  }
}
