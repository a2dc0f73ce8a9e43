// The delimited-field read on arbitrary bytes: it always ends, moves forward with every
// field, and never yields more than it was given.
#include <cstdint>

#include "platform/field_reader.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace crear;
  const std::string_view text = fuzz::AsText(data, size);
  FieldReader reader(text);
  std::size_t fields = 0;
  std::size_t bytes = 0;
  while (!reader.AtEnd()) {
    const std::string field = reader.ReadField();
    FUZZ_CHECK(++fields <= size);  // each field consumes at least one byte
    FUZZ_CHECK(text.find(field) != std::string_view::npos);
    bytes += field.size();
  }
  FUZZ_CHECK(bytes <= size);
  FUZZ_CHECK(ReadAllFields(text).size() == bytes + 2 * fields);
  return 0;
}
