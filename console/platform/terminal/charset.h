// The terminal's character set, which is the locale's. The console's code
// page is decoded to and encoded from UTF-8; a terminal in UTF-8 takes that
// as it stands, and so does one in ASCII (the C and POSIX locales), since
// the terminals of today are UTF-8 whatever the locale says. Any other set
// is converted with iconv, both ways.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct TerminalCharset {
  iconv_t toTerminal;    // UTF-8 to the terminal's set; (iconv_t)-1 when it is UTF-8
  iconv_t fromTerminal;  // the terminal's set to UTF-8
  char pending[8];       // the start of a character whose other bytes are still to come
  std::size_t pendingCount;  // how many of pending are filled
};

// Takes the character set from the locale. The set is UTF-8 when the
// locale's is, when it is ASCII, or when iconv cannot convert it.
void OpenTerminalCharset(TerminalCharset& charset);

// UTF-8 both ways, with no conversion, whatever the locale.
void UseUtf8Charset(TerminalCharset& charset);

// True when text goes to and comes from the terminal as UTF-8.
bool TerminalIsUtf8(const TerminalCharset& charset);

// UTF-8 text in the terminal's set; a character the set lacks becomes "?".
std::string ToTerminal(TerminalCharset& charset, const std::string& utf8);

// Bytes the terminal sent, appended to utf8 as UTF-8. A character cut at the
// end of bytes is completed by the next call; a byte of no character is
// dropped, and so is an unfinished character before a control byte.
void FromTerminal(TerminalCharset& charset, const std::uint8_t* bytes, std::size_t count,
                  std::string& utf8);

// Text in the terminal's set (a file name, say) as UTF-8, on its own.
std::string TextFromTerminal(TerminalCharset& charset, const std::string& text);
