// The console on Windows when standard input or output is redirected to a
// pipe, a file or a device such as NUL, as a script runs the program: the
// input's bytes typed as they stand (LF or CR LF ends a line; its end is
// the end of input, and NUL is at its end from the start), the plain text
// of the dialogue on standard output in UTF-8, each new line as CR LF. Where one of the two is still the console, that end stays the
// console's: typing there is line by line, as the console edits and echoes
// it (Ctrl+Z alone on a line ends the input), and the text goes to its
// screen buffer.
//
// A pipe or the console is read on a thread of its own, so that a wait
// sees a break key while no input comes; a file is read where it stands,
// only as far as the dialogue's queue has room.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "console/platform/common/codepage.h"
#include "console/platform/common/keys.h"
#include "console/platform/common/plaintext.h"
#include "console/platform/common/screen.h"
#include "console/platform/platform.h"
#include "console/platform/win32/system.h"
#include "console/platform/win32/console_writer.h"
#include "console/platform/win32/platforms.h"

namespace {

// The input's reader: the dialogue asks for a chunk, the thread reads it
// and says so; only one of them touches the chunk at a time.
struct Reader {
  HANDLE thread;
  HANDLE wanted;      // set by the dialogue: read the next chunk
  HANDLE arrived;     // set by the thread: the chunk is there (or the input ended)
  bool asked;         // a chunk is asked for and has not arrived
  bool fromConsole;   // the input is the console's, read as lines of UTF-16
  char chunk[4096];   // the bytes read
  std::size_t count;  // how many of chunk are filled
  std::size_t taken;  // how many of them the dialogue has taken
  bool ended;         // the thread read the input's end
};

struct PipedRun {
  HANDLE input;
  HANDLE output;
  bool inputIsFile;        // read where it stands, never waited for
  bool outputIsConsole;    // the text goes to the console's screen buffer
  ConsoleWriter writer;    // that screen buffer
  bool outputGone;         // a write failed: the console has gone away
  char pending[4096];      // text for a pipe or a file not yet written
  std::size_t pendingCount;
  KeyDecoder decoder;      // the bytes of a key not yet complete
  ConsoleScreen screen;    // where the dialogue's cursor stands by the screen rules
  bool inputEnded;
  Reader reader;
};

PipedRun run;

bool WriteAll(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr) == 0 || written == 0) {
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// Writes what is pending for a pipe or a file.
void FlushOutput() {
  if (run.outputIsConsole) {
    WriterFlush(run.writer);
    if (run.writer.gone) run.outputGone = true;
    return;
  }
  std::size_t count = run.pendingCount;
  run.pendingCount = 0;
  if (count == 0 || run.outputGone) return;
  // A closed pipe or a full disk: the user's close.
  if (!WriteAll(run.output, run.pending, count)) run.outputGone = true;
}

// Text for a pipe or a file, written when the program is about to wait or
// to end, or when a few pages have gathered.
void WriteOutput(const std::string& text) {
  if (run.outputGone) return;
  if (run.pendingCount + text.size() > sizeof run.pending) FlushOutput();
  if (text.size() <= sizeof run.pending) {
    text.copy(run.pending + run.pendingCount, text.size());
    run.pendingCount += text.size();
  } else if (!run.outputGone && !WriteAll(run.output, text.data(), text.size())) {
    run.outputGone = true;
  }
}

// One chunk of the input into the reader's buffer.
void ReadChunk(Reader& reader) {
  reader.count = 0;
  reader.taken = 0;
  if (reader.fromConsole) {
    wchar_t line[1024];
    DWORD n = 0;
    if (ReadConsoleW(run.input, line, sizeof line / sizeof line[0], &n, nullptr) == 0 ||
        (n > 0 && line[0] == 0x1A)) {
      reader.ended = true;
      return;
    }
    std::string utf8 = Utf8FromWide(line, n);
    reader.count = utf8.copy(reader.chunk, sizeof reader.chunk);
    return;
  }
  DWORD n = 0;
  // A pipe whose writer has gone fails with ERROR_BROKEN_PIPE: its end.
  if (ReadFile(run.input, reader.chunk, sizeof reader.chunk, &n, nullptr) == 0 || n == 0) {
    reader.ended = true;
    return;
  }
  reader.count = n;
}

DWORD WINAPI ReaderThread(void*) {
  for (;;) {
    WaitForSingleObject(run.reader.wanted, INFINITE);
    ReadChunk(run.reader);
    bool ended = run.reader.ended;
    SetEvent(run.reader.arrived);
    if (ended) return 0;
  }
}

bool StartReader() {
  Reader& reader = run.reader;
  reader.fromConsole = IsConsoleHandle(run.input);
  reader.wanted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  reader.arrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (reader.wanted == nullptr || reader.arrived == nullptr) return false;
  reader.thread = CreateThread(nullptr, 64 * 1024, ReaderThread, nullptr, 0, nullptr);
  return reader.thread != nullptr;
}

bool StartUp() {
  run.input = GetStdHandle(STD_INPUT_HANDLE);
  run.output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (run.output == nullptr || run.output == INVALID_HANDLE_VALUE) run.outputGone = true;
  run.outputIsConsole = !run.outputGone && IsConsoleHandle(run.output);
  run.writer = {run.output, {}, false};
  ScreenClear(run.screen);
  if (!RouteControlEvents()) return false;
  if (run.input == nullptr || run.input == INVALID_HANDLE_VALUE) {
    run.inputEnded = true;  // no input at all: nothing is ever typed
    return true;
  }
  run.inputIsFile = GetFileType(run.input) == FILE_TYPE_DISK;
  if (!run.inputIsFile && !StartReader()) return false;
  // Where one end is the console, the end of the session takes it away.
  if (run.reader.fromConsole || run.outputIsConsole) WatchSessionEnd();
  return true;
}

void SetTitle(const char*, std::size_t) {
  // A pipe or a file has no title.
}

bool ShowConsole(const char*, std::size_t) {
  ScreenClear(run.screen);
  return true;
}

void DrawText(const std::uint8_t* text, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    ScreenEffect effect = ScreenPutChar(run.screen, text[i]);
    if (run.outputIsConsole) {
      WriterApply(run.writer, effect, text[i]);
      continue;
    }
    // The plain text of the dialogue: its characters and new lines.
    AppendPlainText(out, effect, text[i], "\r\n");
  }
  if (run.outputIsConsole) {
    FlushOutput();
  } else {
    WriteOutput(out);
  }
}

void Beep() {
  if (!run.outputIsConsole) return;
  run.writer.pending += L'\a';
  FlushOutput();
}

void DecodeBytes(ConsoleEvents& events, std::size_t room, const char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    DeliverKey(events, room, DecodeKeyByte(run.decoder, static_cast<std::uint8_t>(bytes[i])));
  }
}

// A file, read where it stands: no more than the room, so none of it is
// taken beyond what the dialogue reads.
void ReadFileKeys(ConsoleEvents& events, std::size_t room) {
  std::size_t want = room - events.keyCount;
  if (want == 0) return;
  char bytes[kMaxPolledKeys];
  DWORD n = 0;
  if (ReadFile(run.input, bytes, static_cast<DWORD>(want), &n, nullptr) == 0 || n == 0) {
    run.inputEnded = true;
    return;
  }
  DecodeBytes(events, room, bytes, n);
}

// What the reader has brought, as far as the room goes; the rest of the
// chunk waits for the next look. The next chunk is asked for only by a look
// that waits: between the waits the reader sits idle, so a run that ends
// leaves no read in flight.
void TakeArrived(ConsoleEvents& events, std::size_t room, bool waits) {
  Reader& reader = run.reader;
  if (waits && !reader.asked && reader.taken == reader.count && !reader.ended) {
    reader.asked = true;
    SetEvent(reader.wanted);
  }
  if (reader.asked) {
    HANDLE handles[2] = {reader.arrived, ControlEventsNoted()};
    if (WaitForMultipleObjects(2, handles, FALSE, waits ? INFINITE : 0) != WAIT_OBJECT_0) return;
    reader.asked = false;
  }
  // Each byte gives at most one key, so the keys fit the room.
  std::size_t want = room - events.keyCount;
  std::size_t n = reader.count - reader.taken;
  if (n > want) n = want;
  DecodeBytes(events, room, reader.chunk + reader.taken, n);
  reader.taken += n;
  if (reader.taken == reader.count && reader.ended) run.inputEnded = true;
}

// A read still in flight at the end (a break key during a wait) is called
// off, so that the process ends with no thread inside the system.
void StopReader() {
  Reader& reader = run.reader;
  if (reader.thread == nullptr || !reader.asked) return;
  constexpr DWORD kReaderStopMs = 200;
  CancelSynchronousIo(reader.thread);
  WaitForSingleObject(reader.arrived, kReaderStopMs);
}

bool Found(const ConsoleEvents& events) {
  return events.keyCount > 0 || events.breakKey || events.closed || events.inputEnded;
}

void CollectEvents(ConsoleEvents& events, std::size_t room, bool wait) {
  if (room > kMaxPolledKeys) room = kMaxPolledKeys;
  for (;;) {
    bool waits = wait && !Found(events);
    // Before a wait, what is pending for a pipe or a file is written.
    if (waits) FlushOutput();
    if (run.outputGone) events.closed = true;
    TakeControlEvents(events);
    if (!run.inputEnded && events.keyCount < room) {
      if (run.inputIsFile) {
        ReadFileKeys(events, room);
      } else {
        TakeArrived(events, room, waits && !Found(events));
        TakeControlEvents(events);
      }
    }
    if (run.inputEnded) events.inputEnded = true;
    if (!wait || Found(events)) return;
  }
}

void HoldInactive() {
  // The text stays where it went; nothing waits.
}

void ShowInputCursor(bool) {}

void ShowErrorBox(const char* text, std::size_t length) {
  // The dialogue's text comes before the report where both go to one file.
  FlushOutput();
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  std::string message(text, length);
  if (IsConsoleHandle(error)) {
    ConsoleWriter reporter = {error, {}, false};
    WriterEndRow(reporter);
    WriterText(reporter, message + "\n");
    WriterFlush(reporter);
  } else if (error != nullptr && error != INVALID_HANDLE_VALUE) {
    if (run.screen.column != 0) message.insert(0, "\r\n");
    message += "\r\n";
    WriteAll(error, message.data(), message.size());
  }
}

bool FinishOutput() {
  bool goneBefore = run.outputGone;
  FlushOutput();
  return run.outputGone && !goneBefore;
}

[[noreturn]] void ExitProcess(int status) {
  // Text still held back where the end did not come through finishOutput
  // (a start-up that failed).
  FlushOutput();
  if (run.outputIsConsole && !run.writer.gone) WriterEndRow(run.writer);
  StopReader();
  ::ExitProcess(static_cast<UINT>(status));
}

constexpr ConsolePlatform kPiped = {
    .startUp = StartUp,
    .showConsole = ShowConsole,
    .drawText = DrawText,
    .collectEvents = CollectEvents,
    .setTitle = SetTitle,
    .holdInactive = HoldInactive,
    .beep = Beep,
    .showInputCursor = ShowInputCursor,
    .showErrorBox = ShowErrorBox,
    .executablePath = ExecutablePath,
    .localTime = LocalTime,
    .finishOutput = FinishOutput,
    .exitProcess = ExitProcess,
    .drawEcho = nullptr,  // an echo is drawn as any other text
    .keysNotTaken = nullptr,  // nothing read can be given back
};

}  // namespace

const ConsolePlatform& WindowsPipedPlatform() { return kPiped; }
