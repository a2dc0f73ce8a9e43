// The delimited-field read: text is taken field by field, not line by line.
//
// Blanks (spaces) before a field are skipped. A field that begins with a double quote runs
// to the next double quote, neither quote belonging to it; whatever follows the closing
// quote up to the delimiter is dropped, and a quote left open runs to the end of the text.
// Any other field ends at a comma or a line end (CR LF, CR or LF). The delimiter is
// consumed with the field, so an empty line yields one empty field.
#pragma once

#include <string>
#include <string_view>

namespace crear {

class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  // The next field. At the end of the text it yields an empty field and stays there.
  std::string ReadField();

 private:
  void SkipDelimiter();

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Every field of `text`, each followed by CR LF: what the readers build from a file.
std::string ReadAllFields(std::string_view text);

}  // namespace crear
