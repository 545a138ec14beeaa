// The dialogue's characters as the plain text a pipe or a file receives.
#include <gtest/gtest.h>

#include <string>

#include "console/platform/common/plaintext.h"

namespace {

// The text that characters leave, put through the screen's rules from a
// blank screen.
std::string PlainText(const std::string& characters, std::string_view lineEnd) {
  ConsoleScreen screen;
  ScreenClear(screen);
  std::string out;
  for (unsigned char c : characters) AppendPlainText(out, ScreenPutChar(screen, c), c, lineEnd);
  return out;
}

TEST(PlainText, CharactersAndLineEnds) {
  struct Case {
    const char* name;
    std::string characters;
    std::string lf;    // with LF as the line end
    std::string crlf;  // with CR LF
  };
  const Case cases[] = {
      {"a line", "a = 1\r", "a = 1\n", "a = 1\r\n"},
      {"empty lines", "\r\r", "\n\n", "\r\n\r\n"},
      {"Backspace as BS", "12\b3", "12\b3", "12\b3"},
      {"Backspace at a line's start leaves nothing", "\r\b1", "\n1", "\r\n1"},
      {"the alert and other controls leave nothing", "a\a\x01\n\tb", "ab", "ab"},
      {"the page's characters in UTF-8", "\x80\xE9\xFF", "\u20AC\u00E9\u00FF", "\u20AC\u00E9\u00FF"},
      {"a code that draws nothing is a question mark", "\x7F\x81", "??", "??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlainText(c.characters, "\n"), c.lf);
    EXPECT_EQ(PlainText(c.characters, "\r\n"), c.crlf);
  }
}

// The screen wraps a full row, the text does not: a line is one line of
// text however long it is, and its line end comes once.
TEST(PlainText, AWrappedRowIsNoLineEnd) {
  std::string line(85, 'x');
  EXPECT_EQ(PlainText(line + "\r", "\r\n"), line + "\r\n");
  std::string row(80, 'y');
  EXPECT_EQ(PlainText(row + "\r", "\n"), row + "\n");
}

}  // namespace
