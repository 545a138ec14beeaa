// Decoding the bytes of an input source into key codes, and the code page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/platform/common/keys.h"
#include "tests/support/decode_keys.h"

namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

TEST(KeyDecoder, TerminalKeys) {
  const DecodeCase cases[] = {
      {"plain", "12", {'1', '2'}},
      {"DEL and Ctrl+H are Backspace", "1\x7f" "2\b", {'1', 8, '2', 8}},
      {"CR and LF are Enter, CR LF once", "\r\n\n\r", {13, 13, 13}},
      {"Ctrl+C", "\x03", {3}},
      {"arrow", "1\x1b[D2", {'1', '2'}},
      {"Ctrl+Left runs to its final byte", "\x1b[1;5D7", {'7'}},
      {"Delete", "\x1b[3~", {}},
      {"F12 with modifiers", "\x1b[24;2~x", {'x'}},
      {"SS3 F1", "\x1bOP5", {'5'}},
      {"Escape then a key", "\x1b" "5", {'5'}},
      {"two Escapes then a sequence", "\x1b\x1b[A9", {'9'}},
      {"a control byte breaks off a sequence", "\x1b[1\r", {13}},
      {"UTF-8 letter", "\xC3\xA9", {0xE9}},
      {"euro sign", "\xE2\x82\xAC", {0x80}},
      {"no code in the page", "\xE4\xB8\xAD" "1", {'1'}},
      {"overlong slash", "\xC0\xAF\xE0\x80\xAF" "2", {'2'}},
      {"surrogate", "\xED\xA0\x80" "3", {'3'}},
      {"broken off sequence", "\xC3" "4", {'4'}},
      {"stray continuation", "\x80\xBF" "5", {'5'}},
      {"C1 control as UTF-8", "\xC2\x9B" "6", {'6'}},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(DecodeKeys(c.bytes, true), c.keys) << c.name;
  }
}

// A NUL is a key like any other control character, and the characters at
// the code page's edges type their own code or none.
TEST(KeyDecoder, NulAndThePagesEdges) {
  const DecodeCase cases[] = {
      {"NUL", std::string("\0" "1\0", 3), {0, '1', 0}},
      {"U+0080 is no euro sign", "\xC2\x80" "1", {'1'}},
      {"U+009F, the last C1 control", "\xC2\x9F" "2", {'2'}},
      {"U+00A0 and U+00FF", "\xC2\xA0\xC3\xBF", {0xA0, 0xFF}},
      {"U+0100", "\xC4\x80" "3", {'3'}},
      {"Y with diaeresis, the page's last typographic code", "\xC5\xB8", {0x9F}},
      {"U+FFFF, U+10000, U+10FFFF", "\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF" "4", {'4'}},
  };
  for (bool terminalKeys : {true, false}) {
    for (const DecodeCase& c : cases) {
      EXPECT_EQ(DecodeKeys(c.bytes, terminalKeys), c.keys) << c.name << (terminalKeys ? ", terminal" : ", piped");
    }
  }
}

// rxvt's keys with Shift end in "$", with Ctrl in "^"; each is one key
// that types nothing, and the digit after it is typed.
TEST(KeyDecoder, KeysRunToTheirFinalByte) {
  const DecodeCase cases[] = {
      {"rxvt Shift+Home, Shift+End, Shift+Delete", "\x1b[7$" "1\x1b[8$" "2\x1b[3$" "3", {'1', '2', '3'}},
      {"rxvt Ctrl+Home, Ctrl+End, Ctrl+Delete", "\x1b[7^" "1\x1b[8^" "2\x1b[3^" "3", {'1', '2', '3'}},
      {"rxvt Shift+Page Up, Shift+F11", "\x1b[5$" "4\x1b[23$" "5", {'4', '5'}},
      {"rxvt Shift+arrows", "\x1b[a" "6\x1b[d" "7", {'6', '7'}},
      {"rxvt Ctrl+arrows", "\x1bOa" "8\x1bOd" "9", {'8', '9'}},
      {"intermediate bytes before the final", "\x1b[1 q" "1\x1b[?1;2\"p" "2", {'1', '2'}},
      {"Enter after a cut-off rxvt key", "\x1b[7" "\r", {13}},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(DecodeKeys(c.bytes, true), c.keys) << c.name;
  }
}

TEST(KeyDecoder, PipedBytesAreTypedAsTheyStand) {
  EXPECT_EQ(DecodeKeys("1\x1b[D\x7f\r\n", false), (std::vector<int>{'1', 27, '[', 'D', 127, 13}));
  EXPECT_EQ(DecodeKeys("a\nb\r\nc", false), (std::vector<int>{'a', 13, 'b', 13, 'c'}));
}

TEST(KeyDecoder, ALoneEscapeEndsAtAPause) {
  KeyDecoder decoder = {};
  decoder.terminalKeys = true;
  EXPECT_EQ(DecodeKeyByte(decoder, 27), -1);
  DecodeKeyPause(decoder);
  EXPECT_EQ(DecodeKeyByte(decoder, '['), '[');
}

// A keyboard that gives whole characters: its Backspace, Enter and Escape
// keep the meaning they have on a terminal.
TEST(TypedCharacter, KeyboardCharactersAreKeys) {
  struct Case {
    std::uint32_t c;
    int key;
  };
  const Case cases[] = {
      {127, 8},     {8, 8},     {10, 13},     {13, 13},     {27, -1},   {3, 3},
      {'a', 'a'},   {0xE9, 0xE9}, {0x20AC, 0x80}, {0x4E2D, -1}, {0x1F600, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyOfTypedCharacter(c.c), c.key) << c.c;
}

// Every code but Ctrl+C takes a place in the events while there is room,
// NUL and 255 included; Ctrl+C breaks even when there is none.
TEST(KeyDelivery, EveryCodeButCtrlCTakesAPlace) {
  for (int code : {0, 1, 8, 13, 27, 127, 128, 255}) {
    ConsoleEvents events{};
    DeliverKey(events, 2, code);
    ASSERT_EQ(events.keyCount, 1u) << code;
    EXPECT_EQ(events.keys[0], code);
    EXPECT_FALSE(events.breakKey);
    DeliverKey(events, 1, code);  // no room left
    EXPECT_EQ(events.keyCount, 1u) << code;
  }
  ConsoleEvents events{};
  DeliverKey(events, 1, -1);
  EXPECT_EQ(events.keyCount, 0u);
  DeliverKey(events, 0, 3);
  EXPECT_TRUE(events.breakKey);
  EXPECT_EQ(events.keyCount, 0u);
}

// Pasted text is typed: line ends of every system are one Enter each,
// characters go by the code page, and nothing in a paste breaks the run.
TEST(PastedText, TypedAsTheKeyboardTypes) {
  const DecodeCase cases[] = {
      {"plain", "12", {'1', '2'}},
      {"CR LF, LF and CR each one Enter", "1\r\n2\n3\r4", {'1', 13, '2', 13, '3', 13, '4'}},
      {"two line ends in a row", "\n\n", {13, 13}},
      {"CR LF split by nothing else", "\r\r\n", {13, 13}},
      {"letters of the page", "\xC3\xA9\xE2\x82\xAC", {0xE9, 0x80}},
      {"no code in the page", "\xE4\xB8\xAD" "5", {'5'}},
      {"not UTF-8", "\xC3" "6\xFF", {'6'}},
      {"control characters, Ctrl+C among them", "7\x03\t\x1b" "8", {'7', '8'}},
  };
  for (const DecodeCase& c : cases) {
    ConsoleEvents events{};
    DeliverPastedText(events, kMaxPolledKeys, c.bytes.c_str());
    EXPECT_EQ(std::vector<int>(events.keys, events.keys + events.keyCount), c.keys) << c.name;
    EXPECT_FALSE(events.breakKey) << c.name;
  }
  // What finds no room is dropped.
  ConsoleEvents events{};
  DeliverPastedText(events, 3, "12345\n");
  EXPECT_EQ(std::vector<int>(events.keys, events.keys + events.keyCount),
            (std::vector<int>{'1', '2', '3'}));
}

TEST(CodePage, GlyphsRoundTrip) {
  for (int code = 32; code < 256; ++code) {
    std::string utf8;
    AppendGlyph(utf8, static_cast<std::uint8_t>(code));
    std::vector<int> back = DecodeKeys(utf8, false);
    ASSERT_EQ(back.size(), 1u) << code;
    bool drawsNothing = code == 127 || code == 0x81 || code == 0x8D || code == 0x8F ||
                        code == 0x90 || code == 0x9D;
    EXPECT_EQ(back[0], drawsNothing ? '?' : code) << code;
  }
}

}  // namespace
