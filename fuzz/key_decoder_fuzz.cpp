// Builds a byte stream from characters and key sequences, decodes it as a
// terminal's input, and checks that exactly the characters come out: no
// byte of a key sequence ever reaches the line. Arbitrary bytes are decoded
// as well, for what the decoder may give at all.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/platform/common/keys.h"
#include "tests/support/decode_keys.h"
#include "console/platform/scripted/scripted.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Types the keys into the line input and checks what it echoes: only
// printable characters, Backspace and Enter, each printable one going out as
// UTF-8 of a printable character.
void RequirePrintableEcho(const std::vector<int>& keys) {
  std::string typed;
  for (int key : keys) typed += static_cast<char>(key);
  ScriptReset();
  ConsoleStartUp(ScriptedPlatform());
  ScriptType(typed);
  std::uint8_t line[128];
  try {
    while (ReadKeyboardLine(line, sizeof line) > 0) {
    }
  } catch (const ScriptExit&) {
    // Ctrl+C ended the run.
  }
  std::string shown;
  for (const std::string& handOver : script.handOvers) {
    for (unsigned char c : handOver) {
      Require(c >= 32 || c == 8 || c == 13);
      if (c >= 32) AppendGlyph(shown, c);
    }
  }
  Utf8Decoder utf8 = {};
  for (unsigned char byte : shown) {
    std::int32_t c = Utf8Feed(utf8, byte);
    Require(c == -1 || (c >= 32 && !(c >= 127 && c < 160)));
  }
  Require(utf8.pending == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Anything at all: keys are 8-bit codes; a terminal never gives Escape or
  // DEL, and a pipe never gives LF (it is Enter, 13).
  std::string raw(reinterpret_cast<const char*>(data), size);
  std::vector<int> keys = DecodeKeys(raw, true);
  for (int key : keys) Require(key >= 0 && key <= 255 && key != 27 && key != 127);
  RequirePrintableEcho(keys);
  for (int key : DecodeKeys(raw, false)) Require(key >= 0 && key <= 255 && key != 10);

  // Two bytes per step: a kind and a value.
  std::string bytes;
  std::vector<int> expected;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    std::uint8_t kind = data[i] % 5, value = data[i + 1];
    switch (kind) {
      case 0: {  // a printable character of the code page, typed as UTF-8
        std::uint8_t code = static_cast<std::uint8_t>(32 + value % 224);
        if (code == 127 || code == 0x81 || code == 0x8D || code == 0x8F || code == 0x90 ||
            code == 0x9D) {
          break;
        }
        AppendGlyph(bytes, code);
        expected.push_back(code);
        break;
      }
      case 1: {  // a CSI key: parameters and intermediates, then a final byte
        bytes += "\x1b[";
        for (int p = 0; p < value % 7; ++p) {
          // A $ ends the key, as rxvt's Shift forms end.
          char middle = static_cast<char>(0x20 + (value * 7 + p) % 32);
          bytes += middle == '$' ? '#' : middle;
        }
        bytes += value % 5 == 0 ? '$' : static_cast<char>(0x40 + value % 63);
        break;
      }
      case 2:  // an SS3 key
        bytes += "\x1bO";
        bytes += static_cast<char>(0x40 + value % 63);
        break;
      case 3:  // a character outside the code page
        AppendUtf8(bytes, 0x100 + value * 37u);
        if (CodeFromUnicode(0x100 + value * 37u) >= 0) expected.push_back(CodeFromUnicode(0x100 + value * 37u));
        break;
      case 4:  // Backspace as DEL, or Enter
        bytes += value % 2 ? '\x7f' : '\r';
        expected.push_back(value % 2 ? 8 : 13);
        break;
    }
  }
  Require(DecodeKeys(bytes, true) == expected);
  return 0;
}
