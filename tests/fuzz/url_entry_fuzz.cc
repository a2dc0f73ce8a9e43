// The URL of an entry line, as GetFileLink builds it from a base URL and a relative web path:
// it must be plain ASCII, safe inside XML, and decode (entities, then percent escapes) back
// to the joined URL's bytes.
#include <cstdint>

#include "engine/protocol/xml_escape.h"
#include "engine/urls/site_url.h"
#include "engine/urls/url_reference.h"
#include "engine/walk/run_state.h"
#include "engine/walk/url_entry.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_check.h"

namespace crear::fuzz {
namespace {

// `url` is what the loc must decode to, byte for byte.
void CheckLoc(std::string_view loc, const std::string& url) {
  for (char c : loc) {
    FUZZ_CHECK(c > ' ' && c < 127);
    FUZZ_CHECK(c != '<' && c != '>' && c != '"');
  }
  const std::optional<std::string> unescaped = XmlUnescape(loc);
  FUZZ_CHECK(unescaped.has_value());  // every "&" starts an entity
  FUZZ_CHECK(PercentDecode(*unescaped) == url);
}

// Every page is empty: the redirection test answers false without a failure to unwind.
class EmptyPages : public FileSystem {
  class EmptyFile : public ReadableFile {
    std::uint64_t Length() const override { return 0; }
    std::string ReadUpTo(std::size_t) override { return {}; }
    std::string ReadAll() override { return {}; }
  };

 public:
  std::unique_ptr<Folder> GetFolder(const std::string&) override { return nullptr; }
  std::unique_ptr<ReadableFile> OpenForReading(const std::string&) override {
    return std::make_unique<EmptyFile>();
  }
  std::unique_ptr<FileReplacement> BeginReplacing(const std::string&) override { return nullptr; }
  bool Exists(const std::string&) override { return false; }
};

}  // namespace
}  // namespace crear::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace crear;
  const auto [base, web_path] = fuzz::SplitInTwo(fuzz::AsText(data, size));
  // The base URL's own "%XX" stand for bytes, its host beyond ASCII for its "xn--" form, a
  // port colon with no port for nothing; every byte of the relative path is itself.
  const std::string trimmed(TrimBlanks(base));
  std::string ascii_base = WithAsciiHost(trimmed).value_or(trimmed);
  const std::size_t authority = AuthorityEnd(ascii_base);
  const std::size_t kept =
      WithoutEmptyPort(std::string_view(ascii_base).substr(0, authority)).size();
  ascii_base.erase(kept, authority - kept);
  if (!ascii_base.ends_with('/')) ascii_base += '/';
  const std::string expected =
      PercentDecode(ascii_base) + (web_path.starts_with('/') ? web_path.substr(1) : web_path);
  fuzz::CheckLoc(EscapeURL(ItemUrl(base, web_path)), expected);

  // The whole entry line, for an item below a root folder.
  static fuzz::EmptyPages fs;
  const RunState state{"/root", base, 0, "/root"};
  const std::string file = "/root/" + web_path;
  const std::string entry = GetFileLink(state, fs, {file, DateTime{2024, 2, 29, 23, 59, 59}});
  if (entry.empty()) return 0;
  constexpr std::string_view kHead = "<url><loc>";
  constexpr std::string_view kTail =
      "</loc><lastmod>2024-02-29T23:59:59Z</lastmod><priority>0.5</priority></url>";
  FUZZ_CHECK(entry.size() >= kHead.size() + kTail.size());
  FUZZ_CHECK(entry.compare(0, kHead.size(), kHead) == 0);
  FUZZ_CHECK(entry.compare(entry.size() - kTail.size(), kTail.size(), kTail) == 0);
  const std::string_view loc =
      std::string_view(entry).substr(kHead.size(), entry.size() - kHead.size() - kTail.size());
  fuzz::CheckLoc(loc, PercentDecode(ascii_base) + web_path);
  return 0;
}
