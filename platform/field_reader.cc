/*
 * Steps pos_ through the text, each read passing one field and its delimiter, until ReadAllFields
 * finds the end.
 */
#include "platform/field_reader.h"

namespace crear {
namespace {

bool IsDelimiter(char c) { return c == ',' || c == '\r' || c == '\n'; }

}  // namespace

std::string FieldReader::ReadField() {
  while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  if (pos_ >= text_.size()) return {};

  std::string field;
  if (text_[pos_] == '"') {
    std::size_t close = text_.find('"', pos_ + 1);
    if (close == std::string_view::npos) close = text_.size();
    field = text_.substr(pos_ + 1, close - pos_ - 1);
    // In `"a"x,b` the loop below skips the x and stops at the comma; an open quote has already put
    // pos_ at the end.
    pos_ = close;
    while (pos_ < text_.size() && !IsDelimiter(text_[pos_])) ++pos_;
  } else {
    std::size_t end = pos_;
    while (end < text_.size() && !IsDelimiter(text_[end])) ++end;
    field = text_.substr(pos_, end - pos_);
    pos_ = end;
  }
  SkipDelimiter();
  return field;
}

void FieldReader::SkipDelimiter() {
  if (pos_ >= text_.size()) return;
  char c = text_[pos_++];
  // CR LF is one delimiter; otherwise its LF would add an empty field.
  if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
}

std::string ReadAllFields(std::string_view text) {
  FieldReader reader(text);
  std::string out;
  // A delimiter that ends the text adds no empty field: "a," gives one field.
  while (!reader.AtEnd()) {
    out += reader.ReadField();
    out += "\r\n";
  }
  return out;
}

}  // namespace crear
