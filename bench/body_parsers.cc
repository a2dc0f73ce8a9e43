// The ways to read a page's body, on the same pages: gumbo's HTML5 parse into a tree, with
// no arena; libxml2's HTML push parser with SAX callbacks and no tree; and the engine's
// own readings of the head and the media, from the tree (ReadPageByTree, with its arena)
// and from the pass over the tokens that keeps none (ReadPage). Each page is read
// `ROUNDS` times by each, alternating; prints the bytes per second of each and their
// ratios to gumbo's.
//
//   body_parsers ROUNDS PAGE...     e.g. body_parsers 200 $(find TREE -name '*.html' | head -500)
#include <gumbo.h>
#include <libxml/HTMLparser.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/pages/page_head.h"

namespace {

long counted = 0;  // what the callbacks saw, so that nothing is optimised away

void Start(void*, const xmlChar*, const xmlChar**) { ++counted; }
void Characters(void*, const xmlChar*, int length) { counted += length; }
void Quiet(void*, const char*, ...) {}

void ReadWithGumbo(const std::string& page) {
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
  counted += static_cast<long>(output->root->v.element.children.length);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
}

void ReadWithLibxml2(const std::string& page, htmlSAXHandler& sax) {
  htmlParserCtxtPtr context =
      htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
  htmlCtxtUseOptions(
      context, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_NOIMPLIED);
  htmlParseChunk(context, page.data(), static_cast<int>(page.size()), 1);
  htmlFreeParserCtxt(context);
}

template <typename Read>
double Seconds(const std::vector<std::string>& pages, int rounds, Read read) {
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    for (const std::string& page : pages) read(page);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: body_parsers ROUNDS PAGE...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  std::vector<std::string> pages;
  std::size_t bytes = 0;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    pages.push_back(text.str());
    bytes += pages.back().size();
  }
  htmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.startElement = Start;
  sax.characters = Characters;
  sax.error = Quiet;
  sax.warning = Quiet;
  const auto by_tree = [](const std::string& page) {
    counted += static_cast<long>(crear::ReadPageByTree(page, {.media = true}).images.size());
  };
  const auto by_stream = [](const std::string& page) {
    counted += static_cast<long>(crear::ReadPage(page, {.media = true}).images.size());
  };
  double gumbo = 0, libxml2 = 0, tree = 0, stream = 0;
  for (int half = 0; half < 2; ++half) {  // alternating, so that none has the warmer start
    gumbo += Seconds(pages, rounds / 2, ReadWithGumbo);
    libxml2 +=
        Seconds(pages, rounds / 2, [&](const std::string& page) { ReadWithLibxml2(page, sax); });
    tree += Seconds(pages, rounds / 2, by_tree);
    stream += Seconds(pages, rounds / 2, by_stream);
  }
  const double read = static_cast<double>(bytes) * (rounds / 2 * 2);
  std::printf("%zu pages, %zu bytes, %d rounds\n", pages.size(), bytes, rounds / 2 * 2);
  std::printf("gumbo, tree:                %7.1f MB/s\n", read / gumbo / 1e6);
  std::printf("libxml2, SAX push:          %7.1f MB/s (%.2f times gumbo)\n", read / libxml2 / 1e6,
              gumbo / libxml2);
  std::printf("ReadPageByTree, media:      %7.1f MB/s (%.2f times gumbo)\n", read / tree / 1e6,
              gumbo / tree);
  std::printf("ReadPage, media, no tree:   %7.1f MB/s (%.2f times gumbo)\n", read / stream / 1e6,
              gumbo / stream);
  return counted == -1;
}
