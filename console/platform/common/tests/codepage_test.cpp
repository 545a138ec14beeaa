// UTF-8 read and written at the edges of each length, the characters the
// code page has and has not, and the filter that keeps a title printable.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/platform/common/codepage.h"

namespace {

// Every code point the bytes complete, fed one byte at a time.
std::vector<std::int32_t> Decode(const std::string& bytes) {
  Utf8Decoder decoder = {};
  std::vector<std::int32_t> points;
  for (unsigned char b : bytes) {
    std::int32_t c = Utf8Feed(decoder, b);
    if (c >= 0) points.push_back(c);
  }
  return points;
}

std::string Encode(std::uint32_t codePoint) {
  std::string bytes;
  AppendUtf8(bytes, codePoint);
  return bytes;
}

struct Utf8Case {
  std::uint32_t codePoint;
  std::string bytes;
};

// The first and last code point of each length, and those around the
// surrogates, are written as these bytes and read back from them.
TEST(CodePage, Utf8AtTheEdgesOfEachLength) {
  const Utf8Case cases[] = {
      {0x00, std::string(1, '\0')},  {0x7F, "\x7f"},
      {0x80, "\xC2\x80"},            {0x9F, "\xC2\x9F"},
      {0xA0, "\xC2\xA0"},            {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},       {0xD7FF, "\xED\x9F\xBF"},
      {0xE000, "\xEE\x80\x80"},      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << c.codePoint);
    EXPECT_EQ(Encode(c.codePoint), c.bytes);
    EXPECT_EQ(Decode(c.bytes), std::vector<std::int32_t>{static_cast<std::int32_t>(c.codePoint)});
  }
}

// Forms that are no character are dropped whole, and the byte after them
// is read afresh.
TEST(CodePage, Utf8FormsThatAreNoCharacter) {
  const std::pair<const char*, std::string> cases[] = {
      {"U+007F in two bytes", "\xC1\xBF"},
      {"U+07FF in three bytes", "\xE0\x9F\xBF"},
      {"U+FFFF in four bytes", "\xF0\x8F\xBF\xBF"},
      {"a surrogate", "\xED\xBF\xBF"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
      {"a lead byte beyond the range", "\xF5\x80\x80\x80"},
      {"a four-byte form cut short", "\xF0\x90\x80"},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_EQ(Decode(bytes + "z"), std::vector<std::int32_t>{'z'}) << name;
  }
}

// The page's codes 128..159 are its typographic characters: the C1
// controls U+0080..U+009F have no code, U+00A0..U+00FF keep theirs.
TEST(CodePage, CodesAtThePagesEdges) {
  const std::pair<std::uint32_t, int> cases[] = {
      {0x7E, 0x7E},    {0x7F, 0x7F},   {0x80, -1},     {0x9F, -1},    {0xA0, 0xA0},
      {0xFF, 0xFF},    {0x100, -1},    {0x20AC, 0x80}, {0x0178, 0x9F}, {0xFFFF, -1},
      {0x10000, -1},   {0x10FFFF, -1},
  };
  for (const auto& [codePoint, code] : cases) {
    EXPECT_EQ(CodeFromUnicode(codePoint), code) << std::hex << "U+" << codePoint;
  }
}

struct PrintableCase {
  const char* name;
  std::string text;
  std::string printable;
};

// What a title may show: the C0 and C1 controls and DEL go, every other
// character stays as it was written.
TEST(CodePage, PrintableTextKeepsAllButControls) {
  const PrintableCase cases[] = {
      {"C0 controls", "a\x1b]0;x\x07" "b\x1f\x01", "a]0;xb"},
      {"a blank", " ", " "},
      {"DEL", "a\x7f" "b", "ab"},
      {"the first and last C1 control", "a\xC2\x80\xC2\x9F" "b", "ab"},
      {"the first character after them", "\xC2\xA0", "\xC2\xA0"},
      {"the last of 16 bits and the first beyond", "\xEF\xBF\xBF\xF0\x90\x80\x80",
       "\xEF\xBF\xBF\xF0\x90\x80\x80"},
      {"the last character", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"broken and overlong forms", "\xC3" "a\xC0\x9B" "b", "ab"},
  };
  for (const PrintableCase& c : cases) {
    EXPECT_EQ(PrintableUtf8(c.text), c.printable) << c.name;
  }
}

}  // namespace
