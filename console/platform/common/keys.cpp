#include "console/platform/common/keys.h"

namespace {

// An Escape, then "[" (CSI) and parameter and intermediate bytes
// (0x20..0x3F) up to a final byte 0x40..0x7E, or "O" (SS3) and one final
// byte. rxvt ends its Shift and Ctrl forms of the editing and function keys
// with "$" and "^": "$" is a final byte there too. True when the byte
// belongs to the sequence; a byte that cannot is left to be read as a key
// of its own.
bool ContinueSequence(KeyDecoder& decoder, std::uint8_t byte) {
  using State = KeyDecoder::State;
  switch (decoder.state) {
    case State::escape:
      if (byte == '[') decoder.state = State::csi;
      else if (byte == 'O') decoder.state = State::ss3;
      else if (byte != 27) decoder.state = State::ground;
      return decoder.state != State::ground;
    case State::csi:
    case State::ss3:
    {
      bool rxvtFinal = byte == '$' && decoder.state == State::csi;
      if (byte >= 0x20 && byte <= 0x3F && !rxvtFinal) return true;
      decoder.state = State::ground;
      return rxvtFinal || (byte >= 0x40 && byte <= 0x7E);
    }
    case State::ground:
      break;
  }
  return false;
}

}  // namespace

int DecodeKeyByte(KeyDecoder& decoder, std::uint8_t byte) {
  bool afterCr = decoder.afterCr;
  decoder.afterCr = byte == 13;
  if (decoder.state != KeyDecoder::State::ground && ContinueSequence(decoder, byte)) return -1;

  std::int32_t c = Utf8Feed(decoder.utf8, byte);
  if (c < 0) return -1;
  if (c == 10) return afterCr ? -1 : 13;  // LF ends a line, CR LF counts once
  if (!decoder.terminalKeys) return CodeFromUnicode(static_cast<std::uint32_t>(c));
  if (c == 27) {
    decoder.state = KeyDecoder::State::escape;
    return -1;
  }
  return KeyOfTypedCharacter(static_cast<std::uint32_t>(c));
}

int KeyOfTypedCharacter(std::uint32_t c) {
  if (c == 27) return -1;
  if (c == 127) return 8;
  if (c == 10) return 13;
  return CodeFromUnicode(c);
}

void DecodeKeyPause(KeyDecoder& decoder) {
  if (decoder.state == KeyDecoder::State::escape) decoder.state = KeyDecoder::State::ground;
}

void DeliverKey(ConsoleEvents& events, std::size_t room, int code) {
  if (code == 3) {
    events.breakKey = true;
  } else if (code >= 0 && events.keyCount < room) {
    events.keys[events.keyCount++] = static_cast<std::uint8_t>(code);
  }
}

void DeliverPastedText(ConsoleEvents& events, std::size_t room, const char* text) {
  Utf8Decoder utf8 = {};
  bool afterCr = false;
  for (const char* p = text; *p != '\0'; ++p) {
    std::int32_t c = Utf8Feed(utf8, static_cast<std::uint8_t>(*p));
    if (c < 0) continue;
    if (c == '\n' && afterCr) {
      afterCr = false;
      continue;
    }
    afterCr = c == '\r';
    if (c == '\r' || c == '\n') {
      DeliverKey(events, room, 13);
    } else if (c >= 32) {
      DeliverKey(events, room, CodeFromUnicode(static_cast<std::uint32_t>(c)));
    }
  }
}
