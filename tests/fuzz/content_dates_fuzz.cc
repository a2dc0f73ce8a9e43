// The dates file on arbitrary bytes: it never fails; a file read whole begins with the first
// line of ours and ends with a line end, and what it holds written again reads back whole.
#include <cstdint>
#include <string>

#include "engine/history/content_dates.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace crear;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ContentDates dates = ContentDates::Parse(text);
  if (dates.problem().empty()) {
    FUZZ_CHECK(IsDatesFileStart(text) && text.ends_with('\n'));
  }
  // The first record of the file, if any, written again as a run writes it.
  const std::size_t first = text.find('\n');
  if (dates.size() > 0 && first != std::string_view::npos) {
    const std::string_view rest = text.substr(first + 1);
    const std::string_view line = rest.substr(0, rest.find('\n'));
    const std::string_view url = line.substr(line.rfind('\t') + 1);
    if (const ContentRecord* record = dates.Find(url)) {
      std::string again = DatesFirstLine(dates.rules());
      AppendDatesLine(again, url, *record);
      const ContentDates reread = ContentDates::Parse(again + DatesLastLine(1));
      FUZZ_CHECK(reread.problem().empty() && reread.size() == 1);
    }
  }
  return 0;
}
