// The screen's effects as the plain text of the dialogue, for an output that
// is a pipe or a file: the characters in UTF-8, each new line as the line
// end the system's files use. No I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/platform/common/screen.h"

// Appends what one character's effect on the screen leaves in the text: a
// character stored (wrapped or not) its UTF-8 form, a new line lineEnd, a
// Backspace a BS; the alert and an ignored character leave nothing.
void AppendPlainText(std::string& out, ScreenEffect effect, std::uint8_t code, std::string_view lineEnd);
