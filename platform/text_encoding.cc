/*
 * Converts bytes between UTF-8, UTF-16 and Windows-1252, and escapes what a terminal could take as
 * a control. Both Windows-1252 directions share one 32-entry table, so every byte decoded by one
 * comes back the same from the other. UTF-8 is read at two levels: IsValidUtf8 applies the full
 * rules, while NextUtf8 trusts the lead byte and checks only that enough bytes remain. The
 * functions keep no state between calls.
 */
#include "platform/text_encoding.h"

#include <array>
#include <cstdint>

#include "platform/text.h"

namespace crear {
namespace {

// Code points for bytes 0x80 to 0x9F; the rest of the page equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes at most three bytes, so `cp` must be below 0x10000; a byte or an entry of the table above
// always is. 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    std::uint32_t cp;
    // C0 and C1 could only start overlong two-byte forms, so leaving them out here spares that
    // length a test below.
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      cp = b & 0x07;
    } else {
      return false;
    }
    if (bytes.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // E0 80 AF would give 0x2F in three bytes, ED A0 80 the surrogate 0xD800, and F4 90 80 80 the
    // value 0x110000: all are refused.
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : b);
  }
  return out;
}

std::optional<char> Windows1252ByteOf(char32_t cp) {
  // 0x80 to 0x9F go on to the table, where a few stand for themselves: U+0081 gives byte 0x81, but
  // U+0080 gives none. U+2019, at index 18, gives 0x92.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (std::size_t k = 0; k < kHighControls.size(); ++k) {
    if (kHighControls[k] == cp) return static_cast<char>(0x80 + k);
  }
  return std::nullopt;
}

// `at` must lie inside `text`. It moves past the character on success only, so after none the
// caller has to step on itself or stop. Continuation bytes are masked, not checked.
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& at) {
  const auto b = static_cast<unsigned char>(text[at]);
  const std::size_t length = b < 0x80                ? 1
                             : b >= 0xC0 && b < 0xE0 ? 2
                             : b >= 0xE0 && b < 0xF0 ? 3
                             : b >= 0xF0 && b < 0xF8 ? 4
                                                     : 0;
  if (length == 0 || at + length > text.size()) return std::nullopt;
  char32_t cp = length == 1 ? b : length == 2 ? b & 0x1Fu : length == 3 ? b & 0x0Fu : b & 0x07u;
  for (std::size_t k = 1; k < length; ++k) {
    cp = cp << 6 | (static_cast<unsigned char>(text[at + k]) & 0x3Fu);
  }
  at += length;
  return cp;
}

// All or nothing: the first character without a byte, or a failed read, drops what was converted
// so far.
std::optional<std::string> Utf8ToWindows1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::optional<char32_t> cp = NextUtf8(text, i);
    const std::optional<char> byte = cp ? Windows1252ByteOf(*cp) : std::nullopt;
    if (!byte) return std::nullopt;
    out += *byte;
  }
  return out;
}

// The byte-order mark is required, since it alone tells the byte order; a mark with nothing after
// it gives an empty text.
std::optional<std::string> Utf16ToUtf8(std::string_view bytes) {
  const bool little = bytes.starts_with("\xFF\xFE");
  if (!little && !bytes.starts_with("\xFE\xFF")) return std::nullopt;
  const auto unit = [&](std::size_t at) {
    const auto a = static_cast<unsigned char>(bytes[at]);
    const auto b = static_cast<unsigned char>(bytes[at + 1]);
    return little ? static_cast<char32_t>(a | b << 8) : static_cast<char32_t>(a << 8 | b);
  };
  std::string out;
  out.reserve(bytes.size());
  const auto append = [&out](char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  constexpr char32_t kReplacement = 0xFFFD;
  std::size_t at = 2;
  for (; at + 1 < bytes.size(); at += 2) {
    const char32_t c = unit(at);
    if (c >= 0xD800 && c < 0xDC00 && at + 3 < bytes.size()) {
      const char32_t low = unit(at + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step skips the low half,
        // which would otherwise be read again as unpaired.
        append(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        at += 2;
        continue;
      }
    }
    // Only the unpaired half is replaced; the unit after it is still read in its own right.
    append(c >= 0xD800 && c < 0xE000 ? kReplacement : c);
  }
  // An odd last byte is half a unit, and leaves a replacement character rather than vanishing.
  if (at < bytes.size()) append(kReplacement);
  return out;
}

std::string EscapeForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto escape = [&out](unsigned char c) {
    out += "\\x";
    AppendHexByte(out, c, false);
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if ((c < 0x20 || c == 0x7F)) {
        escape(c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // A well-formed sequence passes, except the C1 controls U+0080 to U+009F.
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    // substr stops at the end of the text, so a cut-off sequence comes out short and fails the
    // size test below.
    const std::string_view sequence = text.substr(i, length);
    const bool c1 =
        c == 0xC2 && sequence.size() == 2 && static_cast<unsigned char>(sequence[1]) < 0xA0;
    if (sequence.size() == length && IsValidUtf8(sequence) && !c1) {
      out += sequence;
      i += length;
    } else {
      // One byte is escaped and reading resumes at the next, so E2 82 at the end becomes \xe2\x82
      // and a good character after a bad byte survives.
      escape(c);
      ++i;
    }
  }
  return out;
}

}  // namespace crear
