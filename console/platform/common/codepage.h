// Characters between the outside world's UTF-8 and the console's 8-bit
// codes. No I/O.
//
// The 8-bit code page is Windows-1252: 32..126 as ASCII, 128..159 the
// typographic characters of that page, 160..255 as Latin-1.
#pragma once

#include <cstdint>
#include <string>

// A UTF-8 reader fed one byte at a time.
struct Utf8Decoder {
  std::uint32_t codePoint;  // the bits gathered so far
  int pending;              // continuation bytes still to come
  std::uint32_t minimum;    // the smallest code point that needs this many bytes
};

// Feeds one byte: gives the code point it completes, or -1 while a character
// is incomplete or the byte belongs to no valid character (such bytes are
// dropped; an overlong form or a surrogate is no character).
std::int32_t Utf8Feed(Utf8Decoder& decoder, std::uint8_t byte);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, std::uint32_t codePoint);

// The 8-bit code of a Unicode character, or -1 when the page has none.
int CodeFromUnicode(std::uint32_t codePoint);

// Appends the UTF-8 form of a printable 8-bit code (32..255); a code that
// draws nothing (127 and the page's five unused codes) appears as "?".
void AppendGlyph(std::string& out, std::uint8_t code);

// Text as a title may show it: the valid UTF-8 characters of text, without
// control characters, so that no byte of it can start a sequence of its own.
std::string PrintableUtf8(const std::string& text);
