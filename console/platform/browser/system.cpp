// What a program in a web page takes from the browser: its address stands
// for the executable's path, and the clock is the browser's local time.
#include <emscripten.h>

#include <cstdint>

#include "console/platform/system.h"

namespace {

// The page's address as the address bar shows it (file:///… for a page
// opened from disk, whose origin is none), without its query and fragment,
// as UTF-8; 0 when it does not fit.
EM_JS(std::size_t, PageAddress, (char* buffer, std::size_t capacity), {
  const url = new URL(location.href);
  url.search = "";
  url.hash = "";
  const address = url.href;
  const length = lengthBytesUTF8(address);
  if (length >= capacity) return 0;
  stringToUTF8(address, buffer, capacity);
  return length;
});

// Hours, minutes, seconds and milliseconds of the local time, into parts.
EM_JS(void, PageLocalTime, (int* parts), {
  const now = new Date();
  HEAP32.set([now.getHours(), now.getMinutes(), now.getSeconds(), now.getMilliseconds()], parts >> 2);
});

// Leaves the running call for good and has the page call PageErrorStop
// from its event loop. The leaving is a throw of "unwind", which the
// runtime takes as a program that goes on without its stack, and which the
// page's resumption of a wait catches (Module.pageWait in console.js).
EM_JS(void, PageStopAfresh, (), {
  setTimeout(() => Module["_PageErrorStop"](), 0);
  throw "unwind";
});

// The error stop waiting to be run.
struct PendingStop {
  std::uint16_t errorNumber;
  std::uint16_t unit;
  std::uint16_t offset;
};
PendingStop pendingStop;

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void PageErrorStop() {
  ErrorStopSequence(pendingStop.errorNumber, pendingStop.unit, pendingStop.offset);
}

void StartErrorStop(std::uint16_t errorNumber, std::uint16_t unit, std::uint16_t offset) {
  pendingStop = {errorNumber, unit, offset};
  PageStopAfresh();
  __builtin_unreachable();
}

std::size_t ExecutablePath(char* buffer, std::size_t capacity) {
  return PageAddress(buffer, capacity);
}

ClockReading LocalTime() {
  int parts[4];
  PageLocalTime(parts);
  return {parts[0], parts[1], parts[2], parts[3] / 10};
}
