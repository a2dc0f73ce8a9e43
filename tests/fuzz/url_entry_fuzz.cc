// The URL of an entry line, as GetFileLink builds it from a base URL and a relative web path:
// it must be plain ASCII, safe inside XML, and decode (entities, then percent escapes) back
// to the joined URL's bytes.
#include <cstdint>

#include "engine/url_entry.h"
#include "platform/file_system.h"
#include "tests/fuzz/fuzz_check.h"

namespace crear::fuzz {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Every "%" with two hexadecimal digits becomes its byte, in one pass.
std::string PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Undoes the XML escaping, checking that every "&" starts one of the five entities.
std::string XmlUnescape(std::string_view loc) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}};
  std::string out;
  for (std::size_t i = 0; i < loc.size(); ++i) {
    if (loc[i] != '&') {
      out += loc[i];
      continue;
    }
    bool known = false;
    for (auto [entity, c] : kEntities) {
      if (loc.substr(i, entity.size()) == entity) {
        out += c;
        i += entity.size() - 1;
        known = true;
        break;
      }
    }
    FUZZ_CHECK(known);
  }
  return out;
}

void CheckLoc(std::string_view loc, const std::string& url) {
  for (char c : loc) {
    FUZZ_CHECK(c > ' ' && c < 127);
    FUZZ_CHECK(c != '<' && c != '>' && c != '"');
  }
  FUZZ_CHECK(PercentDecode(XmlUnescape(loc)) == PercentDecode(url));
}

// Every page is empty: the redirection test answers false without a failure to unwind.
class EmptyPages : public FileSystem {
  class EmptyFile : public ReadableFile {
    std::uint64_t Length() const override { return 0; }
    std::string ReadUpTo(std::size_t) override { return {}; }
  };

 public:
  std::unique_ptr<Folder> GetFolder(const std::string&) override { return nullptr; }
  std::unique_ptr<ReadableFile> OpenForReading(const std::string&) override {
    return std::make_unique<EmptyFile>();
  }
};

}  // namespace
}  // namespace crear::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace crear;
  const auto [base, web_path] = fuzz::SplitInTwo(fuzz::AsText(data, size));
  const std::string url = BuildCorrectWebPath(base, web_path);
  fuzz::CheckLoc(EscapeURL(PercentEncode(url)), url);

  // The whole entry line, for an item below a root folder.
  static fuzz::EmptyPages fs;
  const RunState state{"/root", base, 0, ""};
  const std::string file = "/root/" + web_path;
  const std::string entry = GetFileLink(state, fs, file, DateTime{2024, 2, 29, 23, 59, 59});
  if (entry.empty()) return 0;
  constexpr std::string_view kHead = "<url><loc>";
  constexpr std::string_view kTail =
      "</loc><lastmod>2024-02-29T23:59:59Z</lastmod><priority>0.5</priority></url>";
  FUZZ_CHECK(entry.size() >= kHead.size() + kTail.size());
  FUZZ_CHECK(entry.compare(0, kHead.size(), kHead) == 0);
  FUZZ_CHECK(entry.compare(entry.size() - kTail.size(), kTail.size(), kTail) == 0);
  const std::string_view loc =
      std::string_view(entry).substr(kHead.size(), entry.size() - kHead.size() - kTail.size());
  fuzz::CheckLoc(loc, BuildCorrectWebPath(base, RelativeWebPath(file, "/root")));
  return 0;
}
