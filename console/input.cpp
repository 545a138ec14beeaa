// Reading one integer per input line, and the console's line input under it.
#include "console/console.h"
#include "console/console_state.h"

namespace {

// What the reader sees when a refill of inputBuffer yields nothing at all:
// the input source has come to its end.
constexpr std::uint8_t kEndOfInput = 26;
constexpr std::size_t kTokenSize = 32;

// The character at the read position, refilling inputBuffer with a new line
// when it is used up.
std::uint8_t LookChar() {
  if (console.readPosition == console.fillCount) {
    console.fillCount = ReadKeyboardLine(console.inputBuffer, kInputBufferSize);
    console.readPosition = 0;
    if (console.fillCount == 0) return kEndOfInput;
  }
  return console.inputBuffer[console.readPosition];
}

void ConsumeChar() { ++console.readPosition; }

int HexDigit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::size_t ReadKeyboardLine(std::uint8_t* buffer, std::size_t capacity) {
  std::size_t length = 0;
  // The keys queued are taken as a run, and their echo is handed over in
  // one piece when the run or the line is done: nothing comes between
  // the keys of a run. Its buffer lives as long as the console's own do.
  static std::uint8_t echo[kKeyQueueSize];
  for (;;) {
    const std::uint8_t* keys = nullptr;
    const std::size_t queued = QueuedKeys(keys);
    if (queued == 0) {
      if (length == 0) return 0;
      break;  // an input source that ends inside a line ends that line
    }
    std::size_t taken = 0;
    std::size_t echoed = 0;
    bool enter = false;
    while (taken < queued) {
      const std::uint8_t key = keys[taken++];
      if (key == 13) {
        enter = true;
        break;
      }
      if (key == 8) {
        if (length > 0) {
          --length;
          echo[echoed++] = 8;
        }
      } else if (key >= 32 && length < capacity - 2) {
        buffer[length++] = key;
        echo[echoed++] = key;
      }
    }
    TakeKeys(taken);
    if (enter) {
      // The echo of Enter, a new line, ends the line's last run.
      echo[echoed++] = 13;
      buffer[length++] = 13;
      buffer[length++] = 10;
      ConsoleEchoKeys(echo, echoed);
      return length;
    }
    ConsoleEchoKeys(echo, echoed);
  }
  buffer[length++] = 13;
  buffer[length++] = 10;
  const std::uint8_t newLine = 13;
  ConsoleEchoKeys(&newLine, 1);
  return length;
}

std::int32_t ReadIntegerLine() {
  if (stop.pendingIoError != 0) return 0;

  // Blanks, control characters and line ends before the number are passed
  // over; a used-up line is refilled, so the read waits for the next line.
  std::uint8_t c = LookChar();
  while (c <= 32 && c != kEndOfInput) {
    ConsumeChar();
    c = LookChar();
  }

  // The token runs to the first blank, control character or line end; only
  // its first 32 characters are kept.
  std::uint8_t token[kTokenSize];
  std::size_t count = 0;
  while (c > 32) {
    if (count < kTokenSize) token[count++] = c;
    ConsumeChar();
    c = LookChar();
  }

  std::int32_t result = 0;
  if (count > 0 && !IntegerFromText(token, count, result)) {
    stop.pendingIoError = 106;
    return 0;
  }

  // The rest of the line, its CR and LF included, is discarded.
  for (;;) {
    c = LookChar();
    if (c == kEndOfInput) return result;
    ConsumeChar();
    if (c == 13) break;
  }
  if (LookChar() == 10) ConsumeChar();
  return result;
}

bool IntegerFromText(const std::uint8_t* token, std::size_t count, std::int32_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < count && (token[i] == '+' || token[i] == '-')) {
    negative = token[i] == '-';
    ++i;
  }
  if (i == count) return false;

  std::uint32_t magnitude = 0;
  if (token[i] == '$') {
    if (++i == count) return false;
    for (; i < count; ++i) {
      int digit = HexDigit(token[i]);
      if (digit < 0 || magnitude > 0x0FFFFFFFu) return false;
      magnitude = magnitude * 16 + static_cast<std::uint32_t>(digit);
    }
  } else {
    for (; i < count; ++i) {
      if (token[i] < '0' || token[i] > '9') return false;
      std::uint32_t digit = token[i] - '0';
      if (magnitude > (2147483647u - digit) / 10) return false;
      magnitude = magnitude * 10 + digit;
    }
  }
  // The negation is taken modulo 2^32; the 32 bits read as two's complement.
  if (negative) magnitude = 0u - magnitude;
  value = static_cast<std::int32_t>(magnitude);
  return true;
}
