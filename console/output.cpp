// The write operations: texts and integers in fields, line ends, and the
// hand-over of what they collect to the console.
#include <string_view>

#include "console/console.h"
#include "console/console_state.h"

namespace {

// Hands what outputBuffer holds to the console, then lets the console's
// events (a break key, a close) take effect.
void HandOver() {
  if (console.outputCount == 0) return;
  ConsolePutText(console.outputBuffer, console.outputCount);
  console.outputCount = 0;
  ConsolePoll();
}

void PutChar(std::uint8_t code) {
  console.outputBuffer[console.outputCount++] = code;
  if (console.outputCount == kOutputBufferSize) HandOver();
}

// The field rule: blanks first when the width exceeds the text's length.
// The difference is taken in 32 bits, so no width can wrap into a count.
void WriteField(std::string_view text, std::int16_t width) {
  for (std::int32_t blanks = std::int32_t{width} - static_cast<std::int32_t>(text.size());
       blanks > 0; --blanks) {
    PutChar(' ');
  }
  for (char c : text) PutChar(static_cast<std::uint8_t>(c));
  HandOver();
}

}  // namespace

void WriteText(std::string_view text, std::int16_t width) {
  if (stop.pendingIoError != 0) return;
  WriteField(text, width);
}

// A minus sign for a negative value, then the digits of its magnitude.
void WriteInteger(std::int32_t value, std::int16_t width) {
  if (stop.pendingIoError != 0) return;
  char digits[12];
  std::size_t start = sizeof digits;
  std::int64_t magnitude = value < 0 ? -std::int64_t{value} : std::int64_t{value};
  do {
    digits[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[--start] = '-';
  WriteField(std::string_view(digits + start, sizeof digits - start), width);
}

void WriteLineEnd() {
  if (stop.pendingIoError != 0) return;
  PutChar(13);
  PutChar(10);
  HandOver();
}
