// Characters between the outside world's UTF-8 and the console's 8-bit
// codes, and the decoding of the bytes a terminal sends for its keys. No I/O.
//
// The 8-bit code page is Windows-1252: 32..126 as ASCII, 128..159 the
// typographic characters of that page, 160..255 as Latin-1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/platform/platform.h"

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

// Turns the bytes of an input source into the console's key codes.
struct KeyDecoder {
  bool terminalKeys;  // a terminal: escape sequences are keys, DEL is Backspace
  enum class State : std::uint8_t { ground, escape, csi, ss3 } state;  // where in an escape sequence
  Utf8Decoder utf8;   // the character being read
  bool afterCr;       // the last byte was CR, so an LF right after it is part of the same line end
};

// Feeds one byte: gives the key's code (Backspace 8, Enter 13, other codes as
// typed), or -1 when the byte completes no key. Key sequences that give no
// character (arrows, Home, function keys, ...) are consumed whole.
int DecodeKeyByte(KeyDecoder& decoder, std::uint8_t byte);

// No byte followed an Escape in time: it was the Escape key alone.
void DecodeKeyPause(KeyDecoder& decoder);

// Text as a title may show it: the valid UTF-8 characters of text, without
// control characters, so that no byte of it can start a sequence of its own.
std::string PrintableUtf8(const std::string& text);

// One typed key into events, by the rule every platform keeps: Ctrl+C (3)
// is the break key wherever it stands, never queued; a character that
// finds no room is dropped; -1 (no key) adds nothing.
void DeliverKey(ConsoleEvents& events, std::size_t room, int code);
