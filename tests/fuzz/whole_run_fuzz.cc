// The whole generation run over a random tree held in memory: random names, contents, sizes
// and dates, random faults on any call of the file-system service and of the editor pane,
// and random answers at the failure prompt. Whatever happens:
//   - no failure escapes the prompt (an escaping exception ends the fuzzer);
//   - after Abort the editor pane is untouched;
//   - a run that raised no prompt gives exactly the text of a run with no faults (unless a
//     page could not be read, which the redirection test takes for no redirection), and
//     that text is well-formed XML;
//   - a completed run with nothing ignored is well-formed XML;
//   - every entry names an item of the tree that the filters admit, below folders that the
//     folder test admits, and only a Retry or an Ignore can make an entry appear twice.
#include <fuzzer/FuzzedDataProvider.h>
#include <libxml/parser.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/protocol/xml_escape.h"
#include "engine/rules/filters.h"
#include "engine/run/sitemap_engine.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/scripted_operator.h"

namespace crear::fuzz {
namespace {

using Call = MemoryFileSystem::Call;

constexpr char kServer[] = "http://fuzz.example";
constexpr char kRoot[] = "/site";
constexpr char kUntouched[] = "untouched pane";

// Names worth meeting: listed and refused extensions, folder words, excluded names.
const char* const kNames[] = {"index.html", "a.htm",         "p.pdf",       "x.css",
                              "robots.txt", "404.asp",       "logs",        "temp",
                              "blogs",      "docs",          "y_key_a.txt", "old.html",
                              "imatges",    "e\xC3\xA9.txt", "b c&d.txt",   "q'\"<>.htm"};
const char* const kPages[] = {"", "<HTML><META HTTP-EQUIV=\"Refresh\" CONTENT=0>", "<p>hi</p>"};

std::string Name(FuzzedDataProvider& data) {
  if (data.ConsumeBool()) return kNames[data.ConsumeIntegralInRange<std::size_t>(0, 15)];
  std::string name = data.ConsumeRandomLengthString(12);
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  return name.empty() ? "n" : name;
}

DateTime Date(FuzzedDataProvider& data) {
  return DateTime{data.ConsumeIntegralInRange(1971, 2100), data.ConsumeIntegralInRange(1, 12),
                  data.ConsumeIntegralInRange(1, 28),      data.ConsumeIntegralInRange(0, 23),
                  data.ConsumeIntegralInRange(0, 59),      data.ConsumeIntegralInRange(0, 59)};
}

bool WellFormed(const std::string& text) {
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "sitemap.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return false;
  xmlFreeDoc(doc);
  return true;
}

// The web paths of the entries in `text`, decoded as a crawler reads them, in order.
std::vector<std::string> EntryPaths(const std::string& text) {
  std::vector<std::string> paths;
  const std::string prefix = std::string("<url><loc>") + kServer;
  for (std::size_t at = 0; (at = text.find("<url><loc>", at)) != std::string::npos;) {
    FUZZ_CHECK(text.compare(at, prefix.size(), prefix) == 0);
    const std::size_t end = text.find("</loc>", at);
    FUZZ_CHECK(end != std::string::npos);
    const std::optional<std::string> loc =
        XmlUnescape(std::string_view(text).substr(at + prefix.size(), end - at - prefix.size()));
    FUZZ_CHECK(loc.has_value());
    paths.push_back(PercentDecode(*loc));
    at = end;
  }
  return paths;
}

// Whether the item at `web_path` below the root may be listed: it was added, every folder
// above it is admitted, and the item itself passes the text tests.
bool Admitted(const std::map<std::string, bool>& items, const std::string& web_path) {
  if (!items.contains(kRoot + web_path)) return false;
  for (std::size_t slash = web_path.find('/', 1); slash != std::string::npos;
       slash = web_path.find('/', slash + 1)) {
    if (!FolderPermission(kRoot + web_path.substr(0, slash))) return false;
  }
  return !FileExtensionIsBad(web_path) && !FileNameIsBad(web_path);
}

std::string Run(const MemoryFileSystem& fs, ScriptedOperator& op, RunOutcome* outcome) {
  op.server = kServer;
  op.directory = kRoot;
  op.editor = kUntouched;
  SitemapEngine engine(op, fs.Factory());
  const RunOutcome result = engine.CrearSiteMap();
  if (outcome != nullptr) *outcome = result;
  return engine.sSitemap();
}

}  // namespace
}  // namespace crear::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace crear;
  using namespace crear::fuzz;
  FuzzedDataProvider data(bytes, size);

  // The tree, built twice: once to fail, once to give the fault-free reference.
  MemoryFileSystem fs, reference;
  fs.AddFolder(kRoot);
  reference.AddFolder(kRoot);
  std::vector<std::string> folders = {kRoot};
  std::map<std::string, bool> items;  // path -> is a folder
  const int count = data.ConsumeIntegralInRange(0, 24);
  for (int i = 0; i < count; ++i) {
    const std::string parent =
        folders[data.ConsumeIntegralInRange<std::size_t>(0, folders.size() - 1)];
    const std::string path = parent + "/" + Name(data);
    if (items.contains(path)) continue;
    const DateTime date = Date(data);
    switch (data.ConsumeIntegralInRange(0, 3)) {
      case 0:
        fs.AddFolder(path, date);
        reference.AddFolder(path, date);
        folders.push_back(path);
        items[path] = true;
        break;
      case 1:
        fs.AddSpecial(path);
        reference.AddSpecial(path);
        break;
      default: {
        const std::string content = data.ConsumeBool() ? kPages[data.ConsumeIntegralInRange(0, 2)]
                                                       : data.ConsumeRandomLengthString(300);
        fs.AddFile(path, content, date);
        reference.AddFile(path, content, date);
        items[path] = false;
      }
    }
  }

  // Faults on any call, and answers to the prompts they raise.
  std::vector<std::string> paths = {kRoot};
  for (const auto& [path, is_folder] : items) paths.push_back(path);
  const int faults = data.ConsumeIntegralInRange(0, 6);
  bool page_faults = false;  // the redirection test answers them itself, with no prompt
  for (int i = 0; i < faults; ++i) {
    const auto call = static_cast<Call>(data.ConsumeIntegralInRange(0, 7));
    page_faults |= call == Call::kOpen || call == Call::kRead;
    const std::string& path = paths[data.ConsumeIntegralInRange<std::size_t>(0, paths.size() - 1)];
    fs.FailNext(call, path, data.ConsumeIntegralInRange(1, 3));
  }
  ScriptedOperator op;
  op.failing_editor_sets = data.ConsumeIntegralInRange(0, 2);
  const int answers = data.ConsumeIntegralInRange(0, 40);
  for (int i = 0; i < answers; ++i) {
    op.answers.push_back(static_cast<MessageAnswer>(data.ConsumeIntegralInRange(1, 3)));
  }

  RunOutcome outcome;
  const std::string text = Run(fs, op, &outcome);
  ScriptedOperator calm;
  const std::string expected = Run(reference, calm, nullptr);
  FUZZ_CHECK(calm.prompts() == 0);
  FUZZ_CHECK(WellFormed(expected));

  if (outcome.ending == RunOutcome::Ending::kAborted) {
    FUZZ_CHECK(op.editor == kUntouched);
  }
  if (op.prompts() == 0 && !page_faults) FUZZ_CHECK(text == expected);
  const bool clean =
      outcome.ending == RunOutcome::Ending::kCompleted && outcome.ignored_failures == 0;
  if (clean) FUZZ_CHECK(WellFormed(text));

  std::set<std::string> seen;
  bool doubled = false;
  for (const std::string& web_path : EntryPaths(text)) {
    FUZZ_CHECK(Admitted(items, web_path));
    doubled |= !seen.insert(web_path).second;
  }
  if (doubled) FUZZ_CHECK(op.prompts() > 0);
  return 0;
}
