// The console on the terminal the program was started from: keys from
// standard input, the screen on standard output, the error box on standard
// error.
//
// Sent to the terminal (only when standard output is one):
//   ESC [ 22 ; 0 t       push the title on the terminal's title stack (once, at open)
//   ESC ] 0 ; text BEL   set the title
//   ESC [ 23 ; 0 t       pop the title stack, giving the user's title back (once, at exit)
//   CR LF                a new line, also after the 80th column
//   BS blank BS          Backspace
//   BEL                  the alert
// Read from a terminal:
//   ESC [ params final   CSI keys (arrows, Home, End, Page, F5.., with modifiers): consumed
//   ESC O final          SS3 keys (F1..F4, arrows in application mode): consumed
//   ESC alone            the Escape key: ignored, once no byte follows within 50 ms
//   DEL (127), BS (8)    Backspace
//   CR, LF               Enter
//   3                    Ctrl+C, the break key
//   UTF-8                one Windows-1252 code per character; other characters are ignored
//
// When standard input is a pipe or a file its bytes are typed as they stand
// (UTF-8 decoded, LF or CR LF ends a line), and its end is the end of input.
// When standard output is not a terminal it receives the plain text of the
// dialogue, each new line as LF.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "console/platform/keys.h"
#include "console/platform/platform.h"
#include "console/platform/posix.h"
#include "console/platform/screen.h"

namespace {

struct TerminalState {
  bool inputIsTerminal;   // standard input is a terminal, in raw mode while we run
  bool outputIsTerminal;  // standard output is a terminal: titles, CR LF and wraps go to it
  bool rawMode;           // the terminal's modes are ours and must be given back
  termios savedModes;     // the modes the user had
  termios rawModes;       // the modes we run with
  bool titlePushed;       // the user's title is on the title stack
  KeyDecoder decoder;     // the bytes of a key not yet complete
  ConsoleScreen screen;   // where the terminal's cursor stands by the screen rules
  bool outputGone;        // a write failed: the console has gone away
  bool inputEnded;        // standard input, a pipe or a file, has come to its end
};

TerminalState terminal;

constexpr char kPushTitle[] = "\x1b[22;0t";
constexpr char kPopTitle[] = "\x1b[23;0t";
constexpr int kEscapePauseMs = 50;

// Writes everything or notes that the output is gone. Async-signal-safe.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd out = {fd, POLLOUT, 0};
        poll(&out, 1, -1);
        continue;
      }
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void WriteOutput(const std::string& text) {
  // A closed pipe, a full disk or a terminal gone: the user's close.
  if (!terminal.outputGone && !WriteAll(STDOUT_FILENO, text.data(), text.size())) {
    terminal.outputGone = true;
  }
}

// Gives the terminal back its modes and title. Safe to run twice and from a
// signal handler.
void RestoreTerminal() {
  if (terminal.rawMode) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.savedModes);
    terminal.rawMode = false;
  }
  if (terminal.titlePushed) {
    WriteAll(STDOUT_FILENO, kPopTitle, sizeof kPopTitle - 1);
    terminal.titlePushed = false;
  }
}

// A crash or a quit: the terminal is given back, then the signal does what
// it would have done.
void FatalSignal(int signalNumber) {
  RestoreTerminal();
  SetSignalHandler(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Suspended from outside: the user's modes while stopped, ours again after.
void StopSignal(int signalNumber) {
  int savedErrno = errno;
  bool raw = terminal.rawMode;
  if (raw) tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.savedModes);
  SetSignalHandler(signalNumber, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signalNumber);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signalNumber);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  SetSignalHandler(signalNumber, StopSignal);
  if (raw) tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.rawModes);
  errno = savedErrno;
}

void ContinueSignal(int) {
  int savedErrno = errno;
  if (terminal.rawMode) tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.rawModes);
  errno = savedErrno;
}

// Every key reaches us one at a time: no line editing, no echo, no signals
// from keys, no flow control. TCSANOW keeps what was typed ahead.
bool EnterRawMode() {
  if (tcgetattr(STDIN_FILENO, &terminal.savedModes) != 0) return false;
  termios raw = terminal.savedModes;
  raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
  raw.c_oflag &= ~OPOST;
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminal.rawModes = raw;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
  terminal.rawMode = true;
  return true;
}

bool StartUp() {
  terminal = TerminalState{};
  // A closed standard output is a console that is gone from the start.
  if (!OccupyClosedDescriptors(terminal.outputGone) || !RouteSignalsToPipe()) return false;
  terminal.inputIsTerminal = isatty(STDIN_FILENO) == 1;
  terminal.outputIsTerminal = !terminal.outputGone && isatty(STDOUT_FILENO) == 1;
  terminal.decoder.terminalKeys = terminal.inputIsTerminal;
  ScreenClear(terminal.screen);

  for (int s : {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    SetSignalHandler(s, FatalSignal, true);
  }
  SetSignalHandler(SIGTSTP, StopSignal);
  SetSignalHandler(SIGCONT, ContinueSignal);
  return !terminal.inputIsTerminal || EnterRawMode();
}

void SetTitle(const char* title, std::size_t length) {
  if (!terminal.outputIsTerminal) return;
  WriteOutput("\x1b]0;" + PrintableUtf8(std::string(title, length)) + "\x07");
}

bool ShowConsole(const char* title, std::size_t length) {
  ScreenClear(terminal.screen);
  if (terminal.outputIsTerminal && !terminal.outputGone) {
    WriteOutput(kPushTitle);
    terminal.titlePushed = !terminal.outputGone;
    SetTitle(title, length);
  }
  return true;
}

const char* NewLineText() { return terminal.outputIsTerminal ? "\r\n" : "\n"; }

void PutText(const std::uint8_t* text, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    switch (ScreenPutChar(terminal.screen, text[i])) {
      case ScreenEffect::stored:
        AppendGlyph(out, text[i]);
        break;
      case ScreenEffect::storedWrapped:
        AppendGlyph(out, text[i]);
        if (terminal.outputIsTerminal) out += "\r\n";
        break;
      case ScreenEffect::newLine:
        out += NewLineText();
        break;
      case ScreenEffect::backSpace:
        out += terminal.outputIsTerminal ? "\b \b" : "\b";
        break;
      case ScreenEffect::beep:
        if (terminal.outputIsTerminal) out += '\a';
        break;
      case ScreenEffect::ignored:
        break;
    }
  }
  WriteOutput(out);
}

void Beep() {
  if (terminal.outputIsTerminal) WriteOutput("\a");
}

// A decoded key into events. Ctrl+C is the break key wherever it stands; a
// typed character that finds no room is dropped.
void AddKey(ConsoleEvents& events, std::size_t room, int key) {
  if (key == 3) {
    events.breakKey = true;
  } else if (key >= 0 && events.keyCount < room) {
    events.keys[events.keyCount++] = static_cast<std::uint8_t>(key);
  }
}

// The most bytes one poll takes from a terminal, so that a flood of input
// cannot keep a poll from returning.
constexpr std::size_t kMostBytesPerPoll = 1 << 16;

// A terminal's keys are typed by a user: every byte that is ready is read,
// and the characters beyond room are dropped. A pipe or a file is read only
// as far as room goes, so none of it is lost.
void ReadKeys(ConsoleEvents& events, std::size_t room) {
  std::size_t taken = 0;
  for (;;) {
    std::uint8_t bytes[1024];
    std::size_t want = sizeof bytes;
    if (!terminal.inputIsTerminal) {
      // Each byte gives at most one key, so the keys fit the room.
      want = room - events.keyCount;
      if (want == 0) return;
      if (want > sizeof bytes) want = sizeof bytes;
    }
    ssize_t n = read(STDIN_FILENO, bytes, want);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      // A terminal that gives nothing any more (0 or EIO) has hung up: the
      // user's close. A pipe or a file has come to its end.
      if (terminal.inputIsTerminal) {
        events.closed = true;
      } else {
        terminal.inputEnded = true;
      }
      return;
    }
    for (ssize_t i = 0; i < n; ++i) AddKey(events, room, DecodeKeyByte(terminal.decoder, bytes[i]));
    taken += static_cast<std::size_t>(n);
    if (!terminal.inputIsTerminal || taken >= kMostBytesPerPoll) return;
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0 || (in.revents & POLLIN) == 0) return;
  }
}

bool Found(const ConsoleEvents& events) {
  return events.keyCount > 0 || events.breakKey || events.closed || events.inputEnded;
}

void Poll(ConsoleEvents& events, std::size_t room, bool wait) {
  if (room > kMaxPolledKeys) room = kMaxPolledKeys;
  for (;;) {
    if (terminal.outputGone) events.closed = true;
    if (terminal.inputEnded) events.inputEnded = true;
    pollfd fds[2] = {{SignalPipe(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    // A terminal is read even with no room left, so that its break key is
    // seen and what finds no room is dropped.
    bool readInput = !terminal.inputEnded && (terminal.inputIsTerminal || events.keyCount < room);
    int timeout = 0;
    if (wait && !Found(events)) {
      timeout = terminal.decoder.state == KeyDecoder::State::escape ? kEscapePauseMs : -1;
    }
    int ready = poll(fds, readInput ? 2 : 1, timeout);
    if (ready < 0 && errno != EINTR) {
      events.closed = true;  // the console cannot be waited on any more
      return;
    }
    if (ready == 0 && timeout > 0) DecodeKeyPause(terminal.decoder);
    if (ready > 0 && fds[0].revents != 0) TakeSignals(events);
    if (ready > 0 && readInput && fds[1].revents != 0) ReadKeys(events, room);
    if (terminal.inputEnded) events.inputEnded = true;
    if (!wait || Found(events)) return;
  }
}

// Waits for any key (not echoed) on a terminal; returns at once when input
// is not a terminal. A hang-up or a termination request ends the wait too.
void WaitForKey() {
  if (!terminal.inputIsTerminal) return;
  for (;;) {
    pollfd fds[2] = {{SignalPipe(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) {
      ConsoleEvents events = {};
      TakeSignals(events);
      if (events.closed) return;
    }
    if (fds[1].revents != 0) {
      std::uint8_t bytes[kMaxPolledKeys];
      ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return;
    }
  }
}

void Hold() { WaitForKey(); }

void ShowCursor(bool) {
  // The terminal shows its own cursor where the typing goes.
}

void ShowErrorBox(const char* text, std::size_t length) {
  bool errorIsTerminal = isatty(STDERR_FILENO) == 1;
  const char* newLine = errorIsTerminal ? "\r\n" : "\n";
  std::string message;
  if (terminal.screen.column != 0) message += newLine;
  message.append(text, length);
  message += newLine;
  WriteAll(STDERR_FILENO, message.data(), message.size());
  WaitForKey();
}

[[noreturn]] void ExitProcess(int status) {
  RestoreTerminal();
  std::exit(status);
}

constexpr ConsolePlatform kTerminal = {
    .startUp = StartUp,
    .showConsole = ShowConsole,
    .drawText = PutText,
    .collectEvents = Poll,
    .setTitle = SetTitle,
    .holdInactive = Hold,
    .beep = Beep,
    .showInputCursor = ShowCursor,
    .showErrorBox = ShowErrorBox,
    .executablePath = ExecutablePath,
    .localTime = LocalTime,
    .exitProcess = ExitProcess,
};

}  // namespace

const ConsolePlatform& TerminalPlatform() { return kTerminal; }
