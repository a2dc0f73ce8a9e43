// Byte encodings of text files: UTF-8, and Windows-1252 for files written by older tools.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace crear {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points
// past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Each byte read as its Windows-1252 character, written as UTF-8. The five bytes that
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls.
std::string Windows1252ToUtf8(std::string_view bytes);

// Well-formed UTF-8 text written in Windows-1252, one byte per character; none when a
// character has no byte there. The inverse of Windows1252ToUtf8.
std::optional<std::string> Utf8ToWindows1252(std::string_view text);

// The Windows-1252 byte of the character `cp`; none where the code page has none.
std::optional<char> Windows1252ByteOf(char32_t cp);

// The character of the UTF-8 sequence at `at` in `text`, moving `at` past it; none (and
// `at` unmoved) for a byte that starts no whole sequence.
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& at);

// UTF-16 text that starts with its byte-order mark (FF FE little-endian, FE FF big-endian)
// written as UTF-8, without the mark; none for text without one. A lone surrogate or a
// final odd byte becomes U+FFFD, as HTML's decoder makes it.
std::optional<std::string> Utf16ToUtf8(std::string_view bytes);

// `text` fit for a terminal: control characters (C0, DEL, C1) and bytes that are not UTF-8
// become "\\xHH", so that a name cannot drive the terminal.
std::string EscapeForTerminal(std::string_view text);

}  // namespace crear
