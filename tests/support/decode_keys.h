// The keys a byte stream decodes to, for the tests and the fuzz harnesses.
#pragma once

#include <string>
#include <vector>

#include "console/platform/common/keys.h"

// Decodes bytes from the start, as a terminal's keys or as a pipe's bytes.
inline std::vector<int> DecodeKeys(const std::string& bytes, bool terminalKeys) {
  KeyDecoder decoder = {};
  decoder.terminalKeys = terminalKeys;
  std::vector<int> keys;
  for (unsigned char b : bytes) {
    int key = DecodeKeyByte(decoder, b);
    if (key >= 0) keys.push_back(key);
  }
  return keys;
}
