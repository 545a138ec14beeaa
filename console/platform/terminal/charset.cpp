#include "console/platform/terminal/charset.h"

#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstring>

namespace {

const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

bool NamesUtf8OrAscii(const char* codeset) {
  return codeset == nullptr || *codeset == '\0' || std::strcmp(codeset, "UTF-8") == 0 ||
         std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0;
}

// The length of the UTF-8 character that starts with lead, at least 1.
std::size_t Utf8Length(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Converts in to out through descriptor; an unconvertible character is
// skipped (skip gives its length) and replaced by replacement, if any.
void Convert(iconv_t descriptor, const char* in, std::size_t size, std::string& out,
             std::size_t (*skip)(const char*, std::size_t), const char* replacement,
             std::size_t* incompleteTail) {
  while (size > 0) {
    char buffer[256];
    char* to = buffer;
    std::size_t room = sizeof buffer;
    char* from = const_cast<char*>(in);
    std::size_t left = size;
    std::size_t result = iconv(descriptor, &from, &left, &to, &room);
    int error = errno;
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    in = from;
    size = left;
    if (result != static_cast<std::size_t>(-1) || size == 0) continue;
    if (error == E2BIG) continue;
    if (error == EINVAL && incompleteTail != nullptr) {
      *incompleteTail = size;  // kept for the next call
      return;
    }
    std::size_t skipped = skip(in, size);
    in += skipped;
    size -= skipped;
    if (replacement != nullptr) out += replacement;
  }
  if (incompleteTail != nullptr) *incompleteTail = 0;
}

std::size_t SkipUtf8Character(const char* in, std::size_t size) {
  std::size_t length = Utf8Length(static_cast<unsigned char>(*in));
  return length < size ? length : size;
}

std::size_t SkipByte(const char*, std::size_t) { return 1; }

}  // namespace

void UseUtf8Charset(TerminalCharset& charset) {
  charset = TerminalCharset{};
  charset.toTerminal = charset.fromTerminal = kNoConversion;
}

void OpenTerminalCharset(TerminalCharset& charset) {
  UseUtf8Charset(charset);
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (NamesUtf8OrAscii(codeset)) return;
  charset.toTerminal = iconv_open(codeset, "UTF-8");
  charset.fromTerminal = iconv_open("UTF-8", codeset);
  if (charset.toTerminal == kNoConversion || charset.fromTerminal == kNoConversion) {
    if (charset.toTerminal != kNoConversion) iconv_close(charset.toTerminal);
    if (charset.fromTerminal != kNoConversion) iconv_close(charset.fromTerminal);
    charset.toTerminal = charset.fromTerminal = kNoConversion;
  }
}

bool TerminalIsUtf8(const TerminalCharset& charset) { return charset.toTerminal == kNoConversion; }

std::string ToTerminal(TerminalCharset& charset, const std::string& utf8) {
  if (TerminalIsUtf8(charset)) return utf8;
  std::string out;
  Convert(charset.toTerminal, utf8.data(), utf8.size(), out, SkipUtf8Character, "?", nullptr);
  return out;
}

namespace {

// The bytes of a stretch with no control byte, through the converter, with
// what a previous stretch left unfinished.
void ConvertStretch(TerminalCharset& charset, const char* bytes, std::size_t count, std::string& utf8) {
  std::string in(charset.pending, charset.pendingCount);
  in.append(bytes, count);
  std::size_t tail = 0;
  Convert(charset.fromTerminal, in.data(), in.size(), utf8, SkipByte, nullptr, &tail);
  if (tail > sizeof charset.pending) tail = 0;  // no character is that long: drop it
  std::memcpy(charset.pending, in.data() + in.size() - tail, tail);
  charset.pendingCount = tail;
}

// A control byte (C0 or DEL) is part of no character in the sets a
// terminal uses, but a converter may take a prefix before one as a
// character still to be finished and keep it waiting. A break key or a line
// end must never wait behind such a prefix: it is dropped.
bool IsControlByte(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

void FromTerminal(TerminalCharset& charset, const std::uint8_t* bytes, std::size_t count,
                  std::string& utf8) {
  if (TerminalIsUtf8(charset)) {
    utf8.append(reinterpret_cast<const char*>(bytes), count);
    return;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!IsControlByte(bytes[i])) continue;
    ConvertStretch(charset, reinterpret_cast<const char*>(bytes + start), i - start, utf8);
    charset.pendingCount = 0;
    iconv(charset.fromTerminal, nullptr, nullptr, nullptr, nullptr);
    utf8 += static_cast<char>(bytes[i]);
    start = i + 1;
  }
  if (start < count) ConvertStretch(charset, reinterpret_cast<const char*>(bytes + start), count - start, utf8);
}

std::string TextFromTerminal(TerminalCharset& charset, const std::string& text) {
  if (TerminalIsUtf8(charset)) return text;
  std::string utf8;
  iconv(charset.fromTerminal, nullptr, nullptr, nullptr, nullptr);
  Convert(charset.fromTerminal, text.data(), text.size(), utf8, SkipByte, nullptr, nullptr);
  return utf8;
}
