/*
 * Converts between UTF-8 bytes, Unicode code points and the console's 8-bit codes. Incoming bytes
 * go through Utf8Feed, which keeps its place in the caller's decoder and gives a code point only
 * when the last byte arrives; CodeFromUnicode can then look up its code. AppendGlyph goes the
 * other way, through the same table to AppendUtf8. A decoder must start zeroed, as in
 * PrintableUtf8, so that its first byte is read as a start.
 */
#include "console/platform/common/codepage.h"

namespace {

// Windows-1252 codes 128..159; 0 marks the five codes the page leaves unused.
constexpr std::uint16_t kHighCodes[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

std::int32_t StartCharacter(Utf8Decoder& decoder, std::uint8_t byte) {
  if (byte < 0x80) return byte;
  // 0xC0 and 0xC1 could only begin overlong forms: like a stray continuation byte, they leave
  // pending at 0 and are dropped.
  if (byte >= 0xC2 && byte <= 0xDF) {
    decoder = {byte & 0x1Fu, 1, 0x80};
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    decoder = {byte & 0x0Fu, 2, 0x800};
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    decoder = {byte & 0x07u, 3, 0x10000};
  }
  return -1;
}

}  // namespace

std::int32_t Utf8Feed(Utf8Decoder& decoder, std::uint8_t byte) {
  if (decoder.pending == 0) return StartCharacter(decoder, byte);
  if ((byte & 0xC0) != 0x80) {
    // The character broke off: drop it and read this byte afresh.
    decoder.pending = 0;
    return StartCharacter(decoder, byte);
  }
  // For E2 82 AC the bits grow from 0x2 to 0x82 to 0x20AC.
  decoder.codePoint = (decoder.codePoint << 6) | (byte & 0x3Fu);
  if (--decoder.pending > 0) return -1;
  std::uint32_t c = decoder.codePoint;
  // These checks wait for the last byte, when pending is already 0, so a refused character leaves
  // the decoder ready for the next one.
  if (c < decoder.minimum || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return -1;
  return static_cast<std::int32_t>(c);
}

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

int CodeFromUnicode(std::uint32_t c) {
  // The control characters 0x80..0x9F fall through to the table, which holds none of them, and
  // give -1.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHighCodes[i] != 0 && kHighCodes[i] == c) return 0x80 + i;
  }
  return -1;
}

void AppendGlyph(std::string& out, std::uint8_t code) {
  std::uint32_t c = code;
  if (code >= 0x80 && code < 0xA0) c = kHighCodes[code - 0x80];
  if (c == 0 || c == 127) c = '?';
  AppendUtf8(out, c);
}

std::string PrintableUtf8(const std::string& text) {
  std::string printable;
  Utf8Decoder utf8 = {};
  for (unsigned char byte : text) {
    std::int32_t c = Utf8Feed(utf8, byte);
    // The -1 of an unfinished or invalid character fails the first test too.
    if (c >= 32 && !(c >= 127 && c < 160)) AppendUtf8(printable, static_cast<std::uint32_t>(c));
  }
  return printable;
}
