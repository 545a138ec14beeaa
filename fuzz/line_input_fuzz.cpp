// Types arbitrary bytes as keys and reads integers from them until the input
// ends, checking each answer against a plain model of the line input and of
// the number syntax.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console/platform/scripted/scripted.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// The lines the line input makes of the keys: Backspace edits, control
// codes are ignored, a line keeps 126 characters, Enter ends it, and keys
// left at the end of input make a last line. Stops at Ctrl+C, the break key.
std::vector<std::string> TypedLines(const std::string& keys, bool& broken) {
  std::vector<std::string> lines;
  std::string line;
  broken = false;
  for (unsigned char k : keys) {
    if (k == 3) {
      broken = true;
      return lines;
    }
    if (k == 13) {
      lines.push_back(line);
      line.clear();
    } else if (k == 8) {
      if (!line.empty()) line.pop_back();
    } else if (k >= 32 && line.size() < 126) {
      line.push_back(static_cast<char>(k));
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A number: an optional sign, then decimal digits up to 2147483647, or "$"
// and hexadecimal digits up to FFFFFFFF; the sign negates modulo 2^32.
bool ModelNumber(const std::string& token, std::int32_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  bool hex = i < token.size() && token[i] == '$';
  if (hex) ++i;
  if (i == token.size()) return false;
  unsigned __int128 magnitude = 0;
  for (; i < token.size(); ++i) {
    char c = token[i];
    int digit = c >= '0' && c <= '9' ? c - '0'
              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<unsigned>(digit);
    if (magnitude > 0xFFFFFFFFu) return false;
  }
  if (!hex && magnitude > 2147483647u) return false;
  std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
  value = static_cast<std::int32_t>(negative ? 0u - bits : bits);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string keys(reinterpret_cast<const char*>(data), size);
  bool broken = false;
  std::vector<std::string> lines = TypedLines(keys, broken);

  ScriptReset();
  ConsoleStartUp(ScriptedPlatform());
  ScriptType(keys);

  // Each read takes the first word of the next line that has one.
  std::size_t next = 0;
  try {
    for (int read = 0; read < 1000; ++read) {
      std::string token;
      while (next < lines.size()) {
        const std::string& line = lines[next++];
        std::size_t start = 0;
        while (start < line.size() && static_cast<unsigned char>(line[start]) <= 32) ++start;
        if (start == line.size()) continue;
        std::size_t end = start;
        while (end < line.size() && static_cast<unsigned char>(line[end]) > 32) ++end;
        token = line.substr(start, std::min<std::size_t>(end - start, 32));
        break;
      }
      std::int32_t expected = 0;
      bool valid = token.empty() || ModelNumber(token, expected);
      std::int32_t result = ReadIntegerLine();
      if (!valid) {
        Require(result == 0 && stop.pendingIoError == 106);
        return 0;
      }
      Require(stop.pendingIoError == 0 && result == expected);
      // After an answer the rest of its line is gone: the buffer is used up.
      Require(console.readPosition == console.fillCount);
      if (token.empty()) {
        Require(console.noMoreKeys && next == lines.size());
        return 0;
      }
    }
  } catch (const ScriptExit& exit) {
    Require(broken && exit.status == 255);
    return 0;
  }
  return 0;
}
