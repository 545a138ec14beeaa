// The terminal's character set: which locales count as UTF-8, and the
// conversion of a set that is not, both ways.
#include <gtest/gtest.h>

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
TerminalCharset Converting(const char* set) {
  TerminalCharset charset;
  UseUtf8Charset(charset);
  charset.toTerminal = iconv_open(set, "UTF-8");
  charset.fromTerminal = iconv_open("UTF-8", set);
  return charset;
}

TEST(TerminalCharset, ACharacterTheSetLacksBecomesOneQuestionMark) {
  TerminalCharset latin1 = Converting("ISO-8859-1");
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
  TerminalCharset eucJp = Converting("EUC-JP");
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

}  // namespace
