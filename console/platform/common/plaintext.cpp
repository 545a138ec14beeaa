/*
 * Turns the effect a character had on the screen into output text; a wrapped character adds no
 * line end, so long lines stay whole.
 */
#include "console/platform/common/plaintext.h"

#include "console/platform/common/codepage.h"

void AppendPlainText(std::string& out, ScreenEffect effect, std::uint8_t code, std::string_view lineEnd) {
  switch (effect) {
    case ScreenEffect::stored:
    case ScreenEffect::storedWrapped:
      AppendGlyph(out, code);
      break;
    case ScreenEffect::newLine:
      out += lineEnd;
      break;
    case ScreenEffect::backSpace:
      out += '\b';
      break;
    case ScreenEffect::beep:
    case ScreenEffect::ignored:
      break;
  }
}
