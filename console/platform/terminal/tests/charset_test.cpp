// The terminal's character set: which locales count as UTF-8, and the
// conversion of a set that is not, both ways: a character cut between reads
// is completed by the next, and a break key or a line end never waits
// behind the start of a character that will not come.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/platform/terminal/charset.h"

namespace {

TEST(TerminalCharset, TheCAndUtf8LocalesTakeUtf8AsItStands) {
  for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    setenv("LC_ALL", locale, 1);
    TerminalCharset charset;
    OpenTerminalCharset(charset);
    EXPECT_TRUE(TerminalIsUtf8(charset));
    EXPECT_EQ(ToTerminal(charset, "\xE2\x82\xAC"), "\xE2\x82\xAC");
  }
  unsetenv("LC_ALL");
}

// A set iconv converts, opened as the locale would open it.
// A terminal in the character set set, its converters closed at the end.
struct Converting {
  TerminalCharset charset;
  explicit Converting(const char* set) {
    UseUtf8Charset(charset);
    charset.toTerminal = iconv_open(set, "UTF-8");
    charset.fromTerminal = iconv_open("UTF-8", set);
  }
  ~Converting() {
    iconv_close(charset.toTerminal);
    iconv_close(charset.fromTerminal);
  }
};

TEST(TerminalCharset, ACharacterTheSetLacksBecomesOneQuestionMark) {
  Converting terminal("ISO-8859-1");
  TerminalCharset& latin1 = terminal.charset;
  ASSERT_FALSE(TerminalIsUtf8(latin1));
  struct Case {
    std::string utf8, sent;
  };
  const Case cases[] = {
      {"a\xC3\xA9" "b", "a\xE9" "b"},
      {"a\xC4\x80" "b", "a?b"},          // two bytes
      {"a\xE2\x82\xAC" "b", "a?b"},      // three
      {"a\xF0\x9F\x98\x80" "b", "a?b"},  // four
  };
  for (const Case& c : cases) EXPECT_EQ(ToTerminal(latin1, c.utf8), c.sent) << c.utf8;
}

TEST(TerminalCharset, ACharacterCutBetweenReadsIsCompletedAndAStrayByteDropped) {
  Converting terminal("EUC-JP");
  TerminalCharset& eucJp = terminal.charset;
  ASSERT_FALSE(TerminalIsUtf8(eucJp));
  std::string utf8;
  const std::uint8_t first[] = {'a', 0xC6};
  FromTerminal(eucJp, first, sizeof first, utf8);
  EXPECT_EQ(utf8, "a");
  const std::uint8_t second[] = {0xFC, 'b'};
  FromTerminal(eucJp, second, sizeof second, utf8);
  EXPECT_EQ(utf8, "a\xE6\x97\xA5" "b");  // 日
  const std::uint8_t stray[] = {'c', 0xFF, 'd'};
  FromTerminal(eucJp, stray, sizeof stray, utf8);
  EXPECT_EQ(utf8, "a\xE6\x97\xA5" "bcd");
}

struct Gb18030 {
  TerminalCharset charset = {};
  Gb18030() {
    charset.toTerminal = iconv_open("GB18030", "UTF-8");
    charset.fromTerminal = iconv_open("UTF-8", "GB18030");
  }
  ~Gb18030() {
    iconv_close(charset.toTerminal);
    iconv_close(charset.fromTerminal);
  }
  std::string Read(const std::string& bytes) {
    std::string utf8;
    FromTerminal(charset, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), utf8);
    return utf8;
  }
};

TEST(TerminalCharset, ACharacterSplitAcrossReadsIsCompleted) {
  Gb18030 gb;
  ASSERT_NE(gb.charset.fromTerminal, reinterpret_cast<iconv_t>(-1)) << "no GB18030 in iconv";
  // The euro sign is 0x80 in GB18030's two-byte form A2 E3; e-acute is 0xA8 0xA6.
  EXPECT_EQ(gb.Read("1\xa8"), "1");
  EXPECT_EQ(gb.Read("\xa6" "2"), "\xc3\xa9" "2");
  // A four-byte character, one byte a read.
  EXPECT_EQ(gb.Read("\x81"), "");
  EXPECT_EQ(gb.Read("\x30"), "");
  EXPECT_EQ(gb.Read("\x81"), "");
  EXPECT_EQ(gb.Read("\x30"), "\xc2\x80");
}

TEST(TerminalCharset, ControlBytesNeverWaitBehindABrokenPrefix) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {"Ctrl+C after a lead byte", "\x81\x03", "\x03"},
      {"Enter after a lead byte", "7\x81\r", "7\r"},
      {"Enter after two bytes of four", "\x81\x30\r", "\r"},
      {"an arrow key after a lead byte", "\xa8\x1b[D5", "\x1b[D5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gb18030 gb;
    ASSERT_NE(gb.charset.fromTerminal, reinterpret_cast<iconv_t>(-1)) << "no GB18030 in iconv";
    EXPECT_EQ(gb.Read(c.bytes), c.utf8);
    // Nothing of the broken prefix is left over to spoil the next character.
    EXPECT_EQ(gb.Read("\xa8\xa6"), "\xc3\xa9");
  }
}

}  // namespace
