// The engine's pieces, one item at a time.
#include <benchmark/benchmark.h>

#include "engine/protocol/xml_escape.h"
#include "engine/rules/filters.h"
#include "engine/urls/percent_encoding.h"
#include "engine/walk/run_state.h"
#include "engine/walk/url_entry.h"
#include "platform/real_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/temp_dir.h"

namespace crear {
namespace {

// Times single engine calls through Google Benchmark: building an entry from a path, encoding and
// escaping URLs, the name filters and the redirection test. Inputs are made before each timed
// loop, and DoNotOptimize keeps the results from being optimised away. Only the redirection
// benchmark uses real files.
const std::string kPlainPath = "/srv/site/section12/page1234-5.html";
// The space after \x99 ends the hex escape; with the digits of "99.pdf" right behind it, they
// would be read as part of it.
const std::string kOddPath = "/srv/site/preus & tarifes 7/l'\xC3\xA0rea \xE2\x80\x99 99.pdf";

// An item as a walk offers it: a large page or a document, with the size it was listed with,
// so nothing is opened.
void BM_GetFileLink(benchmark::State& state, const std::string& path) {
  MemoryFileSystem fs;
  const RunState run{"/srv/site", "http://www.example.cat", 0, "/srv/site"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        GetFileLink(run, fs, {.sFile = path, .dData = {2024, 5, 6, 7, 8, 9}, .size = 4000}));
  }
}
BENCHMARK_CAPTURE(BM_GetFileLink, large_page, kPlainPath);
BENCHMARK_CAPTURE(BM_GetFileLink, needs_escaping, kOddPath);
BENCHMARK_CAPTURE(BM_GetFileLink, refused_by_extension, std::string("/srv/site/a/style.css"));

void BM_PercentEncode(benchmark::State& state, const std::string& url) {
  for (auto _ : state) benchmark::DoNotOptimize(PercentEncode(url));
  // Throughput counts input bytes, not the longer encoded output: the plain URL adds 57 an
  // iteration.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(url.size()));
}
BENCHMARK_CAPTURE(BM_PercentEncode, plain, "http://www.example.cat" + kPlainPath);
BENCHMARK_CAPTURE(BM_PercentEncode, needs_escaping, "http://www.example.cat" + kOddPath);

void BM_EscapeURL(benchmark::State& state) {
  // Encoded once outside the loop, so that only EscapeURL is timed.
  const std::string url = PercentEncode("http://www.example.cat" + kOddPath);
  for (auto _ : state) benchmark::DoNotOptimize(EscapeURL(url));
}
BENCHMARK(BM_EscapeURL);

// One iteration runs all three filters, so the time is their sum.
void BM_Filters(benchmark::State& state) {
  const std::string web_path = "/section12/page1234-5.html";
  for (auto _ : state) {
    benchmark::DoNotOptimize(FolderPermission(kPlainPath));
    benchmark::DoNotOptimize(FileExtensionIsBad(web_path));
    benchmark::DoNotOptimize(FileNameIsBad(web_path));
  }
}
BENCHMARK(BM_Filters);

void BM_FileIsRedirection(benchmark::State& state, std::size_t size) {
  TempDir dir;
  std::string page = "<HTML>\r\n<META HTTP-EQUIV=\"Refresh\" CONTENT=\"0\">\r\n</HTML>\r\n";
  // The markup is 58 bytes, so 255 adds 197 spaces; a size under 58 would cut the tag or its end.
  page.resize(size, ' ');
  const std::string path = dir.Write("page.html", page);
  RealFileSystem fs;
  for (auto _ : state) benchmark::DoNotOptimize(FileIsRedirection(fs, path));
}
BENCHMARK_CAPTURE(BM_FileIsRedirection, small_page_255, 255);
BENCHMARK_CAPTURE(BM_FileIsRedirection, large_page_4096, 4096);

}  // namespace
}  // namespace crear

BENCHMARK_MAIN();
