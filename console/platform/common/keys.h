// The decoding of the bytes an input source sends for its keys, and the
// rule by which a typed key reaches the console's events. No I/O.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/platform/common/codepage.h"
#include "console/platform/platform.h"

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

// The key a character typed at a keyboard is, where the keyboard gives
// whole characters (a console's key events) or the decoder has read one
// from a terminal: the Escape key types nothing (-1), DEL (what Backspace
// sends on most terminals, Ctrl+Backspace on others) is Backspace 8, LF
// (Ctrl+Enter) is Enter 13, any other character its code in the page, -1
// where the page has none.
int KeyOfTypedCharacter(std::uint32_t c);

// No byte followed an Escape in time: it was the Escape key alone.
void DecodeKeyPause(KeyDecoder& decoder);

// One typed key into events, by the rule every platform keeps: Ctrl+C (3)
// is the break key wherever it stands, never queued; a character that
// finds no room is dropped; -1 (no key) adds nothing.
void DeliverKey(ConsoleEvents& events, std::size_t room, int code);

// Pasted text, UTF-8, typed into events as the keyboard types: each
// character as its code in the page, each line end (CR LF, LF or CR) as
// Enter; a character outside the page, a C0 control character and a byte that
// is not UTF-8 are dropped, so a paste never breaks off the run. What finds
// no room is dropped, as typed keys are.
void DeliverPastedText(ConsoleEvents& events, std::size_t room, const char* text);
