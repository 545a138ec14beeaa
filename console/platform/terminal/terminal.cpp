// The console on the terminal the program was started from: keys from
// standard input, the screen on standard output, the error box on standard
// error.
//
// Sent to the terminal (only when standard output is one, none of the
// sequences when TERM is unset, empty or "dumb", and the title's only to
// the terminals that keep a title stack, by TERM):
//   ESC [ 22 ; 0 t       push the title on the terminal's title stack (once, at open)
//   ESC ] 0 ; text BEL   set the title
//   ESC [ 23 ; 0 t       pop the title stack, giving the user's title back (at exit, and
//                        while the program is stopped; pushed and set again after)
//   ESC [ A              Backspace at the start of a row the program ended itself:
//   ESC [ n G              up one row, to its last column n,
//   ESC [ K                and blank that cell
// Sent always:
//   CR LF                a new line, also after the 80th column and, where the terminal
//                        is narrower, after its last column (LF alone where the terminal
//                        itself puts a CR before each LF)
//   BS blank BS          Backspace
//   BEL                  the alert
// Read from a terminal:
//   ESC [ params final   CSI keys (arrows, Home, End, Page, F5.., with modifiers; rxvt's
//                        Shift and Ctrl forms end in $ and ^): consumed to the final byte
//   ESC O final          SS3 keys (F1..F4, arrows in application mode): consumed
//   ESC alone            the Escape key: ignored, once no byte follows within 500 ms
//   DEL (127), BS (8)    Backspace
//   CR, LF               Enter
//   3                    Ctrl+C, the break key
//   the suspend key      (Ctrl+Z) stops the program where a shell runs it as a job
//   characters           in the locale's character set, one Windows-1252 code each;
//                        characters outside that page are ignored
//
// When standard input is a pipe or a file its bytes are typed as they stand
// (LF or CR LF ends a line), and its end is the end of input. When standard
// output is not a terminal it receives the plain text of the dialogue, each
// new line as LF.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/platform/common/keys.h"
#include "console/platform/common/plaintext.h"
#include "console/platform/platform.h"
#include "console/platform/posix/posix.h"
#include "console/platform/common/screen.h"
#include "console/platform/terminal/charset.h"
#include "console/platform/terminal/modes.h"
#include "console/platform/terminal/rows.h"
#include "console/platform/terminal/terminal.h"

namespace {

struct TerminalState {
  bool inputIsTerminal;   // standard input is a terminal, in our input modes while we run
  bool outputIsTerminal;  // standard output is a terminal: titles, line ends and wraps go to it
  bool dumb;              // the terminal takes no escape sequence at all
  bool keepsTitles;       // the terminal shows titles and gives the user's back
  bool sessionLeader;     // the program leads its session
  bool terminalGoesAway;  // and the terminal is that session's: it goes with the program, so the ends wait for a key
  bool jobControl;        // a shell runs the program as a job, which the suspend key stops
  int suspendKey;         // the user's suspend character, -1 when there is none
  bool terminalEchoes;    // the terminal's echo was off at the start: what shows the terminal
                          // (an editor's shell buffer) shows the typing itself
  std::uint8_t unechoed[kMaxPolledKeys];  // keys delivered whose echo is still to come, oldest first
  std::size_t unechoedCount;              // how many of unechoed are filled
  bool titlePushed;       // the user's title is on the title stack
  volatile sig_atomic_t titleAway;  // popped for a stop: the user's title shows until the continue
  char titleSequence[1024];         // the sequence that set the title last, to set it again
  std::size_t titleSequenceSize;    // its length; 0 where it did not fit
  KeyDecoder decoder;     // the bytes of a key not yet complete
  ConsoleScreen screen;   // where the console's cursor stands by the screen rules
  TerminalRows rows;      // where the terminal's cursor stands on its own rows
  TerminalCharset charset;  // the terminal's character set
  bool outputGone;        // a write failed: the console has gone away
  char pending[4096];     // text for a pipe or a file not yet written
  std::size_t pendingCount;  // how many of pending are filled
  bool inputEnded;        // standard input, a pipe or a file, has come to its end
  // A pipe or a file is read a block at a time; its keys are handed to the
  // dialogue from the block, a line at a time.
  std::uint8_t block[1 << 16];
  std::size_t blockStart;  // the first byte of block not handed out yet
  std::size_t blockEnd;    // how many of block are filled
  long long bytesRead;     // all that was read of the pipe or the file
  // Where the last keys delivered from the block end in the input (counted
  // as bytesRead counts), in stretches of keys that each end one byte after
  // the one before: most keys are a byte of their own.
  struct KeyStretch {
    std::size_t firstKey;  // the number of its first key, counted from 1
    long long firstEnd;    // where that key ends
    std::size_t count;     // how many keys it holds
  } stretches[2 * kMaxPolledKeys];  // a ring: enough for the last keys that can be queued
  std::size_t stretchCount;   // how many stretches were begun in all
  std::size_t keysDelivered;  // how many keys the block has given in all
  std::size_t keysNotTaken;   // how many of the last of them the dialogue left at the end
};

TerminalState terminal;

constexpr char kPushTitle[] = "\x1b[22;0t";
constexpr char kPopTitle[] = "\x1b[23;0t";
constexpr int kEscapePauseMs = 500;  // as long as line editors wait, for slow links

// How long the end waits for a terminal that takes nothing: the title's
// pop and the last line end are not worth a hang.
constexpr int kEndWaitMs = 500;

// Writes everything, waiting for room as long as it takes or, with waitMs
// set, that long in all. An interrupt, a hang-up or a termination ends the
// wait at once, however the descriptor blocks: false, as for a write that
// failed. Async-signal-safe.
bool WriteAll(int fd, const char* data, std::size_t size, int waitMs = -1) {
  const long long deadline = waitMs >= 0 ? MonotonicMs() + waitMs : -1;
  while (size > 0) {
    if (!WaitToWrite(fd, deadline)) return false;
    // No more than a pipe takes at once once it has room, so that the write
    // does not block; one that does anyway ends with EINTR on a signal.
    std::size_t chunk = size < 4096 ? size : 4096;
    ssize_t n = write(fd, data, chunk);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes what is pending for a pipe or a file.
void FlushOutput() {
  std::size_t count = terminal.pendingCount;
  terminal.pendingCount = 0;
  if (count == 0 || terminal.outputGone) return;
  // A closed pipe or a full disk: the user's close.
  if (!WriteAll(STDOUT_FILENO, terminal.pending, count)) terminal.outputGone = true;
}

// Text for a pipe or a file, held back with what is pending.
void PendOutput(const char* text, std::size_t size) {
  if (terminal.pendingCount + size > sizeof terminal.pending) FlushOutput();
  if (size <= sizeof terminal.pending) {
    std::memcpy(terminal.pending + terminal.pendingCount, text, size);
    terminal.pendingCount += size;
  } else if (!terminal.outputGone && !WriteAll(STDOUT_FILENO, text, size)) {
    terminal.outputGone = true;
  }
}

// Text for standard output, in UTF-8. A terminal gets it at once, in its
// own character set. A pipe or a file gets it when the program is about to
// wait or to end, or when a few pages have gathered: no one sees it sooner,
// and a reader is not woken for every word.
void WriteOutput(const std::string& text) {
  if (terminal.outputGone) return;
  if (!terminal.outputIsTerminal) {
    PendOutput(text.data(), text.size());
    return;
  }
  std::string converted = ToTerminal(terminal.charset, text);
  if (!WriteAll(STDOUT_FILENO, converted.data(), converted.size())) terminal.outputGone = true;
}

// The line end for a descriptor: LF where the terminal puts a CR before each
// LF by itself, CR LF on a terminal that does not, LF for a pipe or a file.
const char* LineEndFor(int fd) {
  termios modes = {};
  if (isatty(fd) != 1 || tcgetattr(fd, &modes) != 0) return "\n";
  return (modes.c_oflag & OPOST) != 0 && (modes.c_oflag & ONLCR) != 0 ? "\n" : "\r\n";
}

// The terminal's columns, 0 when it does not say.
int TerminalWidth() {
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool SameTerminal(int a, int b) {
  struct stat first = {}, second = {};
  return isatty(a) == 1 && isatty(b) == 1 && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
         first.st_rdev == second.st_rdev;
}

// The terminal is left with its cursor at the start of a row, so that what
// comes after the program (a shell's prompt) starts on a line of its own.
// Async-signal-safe.
void EndOpenRow() {
  if (!terminal.outputIsTerminal || terminal.outputGone || terminal.rows.column == 0) return;
  const char* lineEnd = terminal.rows.lineEnd;
  if (!WriteAll(STDOUT_FILENO, lineEnd, std::strlen(lineEnd), kEndWaitMs)) terminal.outputGone = true;
  RowsLineEnded(terminal.rows);
}

// Gives the terminal back its modes and title, with the cursor on a row of
// its own and nothing left of what was typed and not read, so that no part
// of a paste reaches the shell. Safe to run twice and from a signal handler.
// No signal is taken meanwhile, so no continue or stop puts our modes back
// between the user's modes and the flag that says they are back.
void RestoreTerminal() {
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  EndOpenRow();
  GiveBackInputModes();
  if (terminal.titlePushed && !terminal.outputGone) {
    terminal.titlePushed = false;
    if (terminal.titleAway == 0) WriteAll(STDOUT_FILENO, kPopTitle, sizeof kPopTitle - 1, kEndWaitMs);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Stopped by a shell's job control: the user's title while the shell has
// the terminal. Where no job control runs the system discards the stop,
// and the title stays. Async-signal-safe.
void TitleAwayForAStop() {
  if (!terminal.jobControl || !terminal.titlePushed || terminal.outputGone) return;
  if (!WriteAll(STDOUT_FILENO, kPopTitle, sizeof kPopTitle - 1, kEndWaitMs)) terminal.outputGone = true;
  terminal.titleAway = 1;
}

// Continued after such a stop: the user's title pushed again, and the
// program's set again. Async-signal-safe.
void TitleBackAfterAStop() {
  if (terminal.titleAway == 0) return;
  terminal.titleAway = 0;
  if (!terminal.titlePushed || terminal.outputGone) return;
  if (!WriteAll(STDOUT_FILENO, kPushTitle, sizeof kPushTitle - 1, kEndWaitMs) ||
      !WriteAll(STDOUT_FILENO, terminal.titleSequence, terminal.titleSequenceSize, kEndWaitMs)) {
    terminal.outputGone = true;
  }
}

// Keeps a stop from coming in the middle of a title's sequence, or between
// the sequence and the note of it, while the scope lasts.
class StopsHeld {
 public:
  StopsHeld() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop, &before_);
  }
  ~StopsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  StopsHeld(const StopsHeld&) = delete;
  StopsHeld& operator=(const StopsHeld&) = delete;

 private:
  sigset_t before_;
};

// TERM names no terminal, or one that takes no escape sequence.
bool TermIsDumb() {
  const char* term = std::getenv("TERM");
  return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
}

// Whether TERM names a terminal that shows a title and keeps a stack of
// them, so that the user's title comes back at the end: xterm and the
// terminals that take its name (xterm-256color, xterm-kitty), tmux under
// its own names or as "screen" where TMUX tells it runs there, alacritty
// and foot. Others, without a title stack (rxvt, st, GNU screen) or that
// take the title's sequence for text (an editor's terminal, eterm-color),
// get no title at all.
bool TermKeepsTitles() {
  const char* term = std::getenv("TERM");
  if (term == nullptr) return false;
  const std::string_view name = term;
  auto family = [&](std::string_view base) {
    return name == base || (name.starts_with(base) && name.size() > base.size() && name[base.size()] == '-');
  };
  if (family("xterm") || family("tmux") || family("alacritty") || family("foot")) return true;
  const char* tmux = std::getenv("TMUX");
  return family("screen") && tmux != nullptr && *tmux != '\0';
}

// Whether what the program shows stays in an editor's buffer after it has
// ended, so that no end need wait for a key. Emacs tells the processes it
// starts in INSIDE_EMACS: its version, then a comma and what runs them,
// "eshell", "comint" (M-x shell and the modes built on it) or "compile", each
// a buffer of plain text that keeps every line; a remote command adds a
// field of its own after those ("28.2,eshell,tramp:2.5.3"). Its terminal
// emulators ("term:0.96" for term and ansi-term; "vterm" for the vterm
// module) are terminals like any other: their buffer may go with the
// process, so the ends still wait there.
bool OutputStaysInABuffer() {
  const char* inside = std::getenv("INSIDE_EMACS");
  if (inside == nullptr) return false;
  std::string_view fields = inside;
  std::size_t comma = fields.find(',');
  while (comma != std::string_view::npos) {
    fields.remove_prefix(comma + 1);
    comma = fields.find(',');
    const std::string_view field = fields.substr(0, comma);
    if (field == "eshell" || field == "comint" || field == "compile") return true;
  }
  return false;
}

bool StartUp() {
  // The state is zero from the start: StartUp runs once a process.
  terminal.suspendKey = -1;
  // A closed standard output is a console that is gone from the start.
  if (!OccupyClosedDescriptors(terminal.outputGone) || !RouteSignalsToPipe(true)) return false;
  terminal.inputIsTerminal = isatty(STDIN_FILENO) == 1;
  terminal.outputIsTerminal = !terminal.outputGone && isatty(STDOUT_FILENO) == 1;
  // Started in the background, the program finds the terminal as a shell's
  // line editor holds it: its modes, whether it echoes and the suspend key
  // are the user's only once the program is brought to the foreground.
  if (terminal.inputIsTerminal && !WaitForTheForeground()) return false;
  terminal.dumb = TermIsDumb();
  terminal.keepsTitles = TermKeepsTitles();
  terminal.sessionLeader = getsid(0) == getpid();
  // A session leader's terminal vanishes with it only where it is the
  // session's controlling terminal (not so under setsid with the caller's
  // terminal for standard input), and not where an editor's buffer keeps
  // the output.
  terminal.terminalGoesAway = terminal.sessionLeader && terminal.inputIsTerminal &&
                              tcgetsid(STDIN_FILENO) == getpid() && !OutputStaysInABuffer();
  // A shell with job control gives each job a process group of its own.
  terminal.jobControl = !terminal.sessionLeader && getpgrp() != getsid(0);
  terminal.decoder.terminalKeys = terminal.inputIsTerminal;
  // Pipes and files carry UTF-8; only a terminal has the locale's set, and
  // only then is the locale read.
  const bool onTerminal = terminal.inputIsTerminal || terminal.outputIsTerminal;
  if (onTerminal) {
    OpenTerminalCharset(terminal.charset);
  } else {
    UseUtf8Charset(terminal.charset);
  }
  ScreenClear(terminal.screen);
  RowsStart(terminal.rows, terminal.outputIsTerminal ? TerminalWidth() : 0,
            terminal.outputIsTerminal && !terminal.dumb, LineEndFor(STDOUT_FILENO));

  // The terminal's modes, title and rows are ours to give back and follow
  // only where a terminal is at either end; pipes and files need none of it.
  // With the suspend signal ignored the suspend key stops nothing.
  if (onTerminal && !CatchTerminalSignals(RestoreTerminal, TitleAwayForAStop, TitleBackAfterAStop)) {
    terminal.jobControl = false;
  }
  if (!terminal.inputIsTerminal) return true;
  if (!TakeInputModes()) return false;
  terminal.terminalEchoes = UserEchoWasOff();
  terminal.suspendKey = UserSuspendKey();
  return true;
}

// The terminal takes titles: it is one, and one of those.
bool TakesTitles() { return terminal.outputIsTerminal && !terminal.dumb && terminal.keepsTitles; }

void SetTitle(const char* title, std::size_t length) {
  if (!TakesTitles()) return;
  std::string text = TextFromTerminal(terminal.charset, std::string(title, length));
  // A title is not worth a hang: the inactive one comes at the end.
  std::string sequence = ToTerminal(terminal.charset, "\x1b]0;" + PrintableUtf8(text) + "\x07");
  StopsHeld held;
  // Kept for the continue after a stop; one too long for its room is not
  // set again.
  terminal.titleSequenceSize = 0;
  if (sequence.size() <= sizeof terminal.titleSequence) {
    sequence.copy(terminal.titleSequence, sequence.size());
    terminal.titleSequenceSize = sequence.size();
  }
  if (!terminal.outputGone && !WriteAll(STDOUT_FILENO, sequence.data(), sequence.size(), kEndWaitMs)) {
    terminal.outputGone = true;
  }
}

bool ShowConsole(const char* title, std::size_t length) {
  ScreenClear(terminal.screen);
  if (TakesTitles() && !terminal.outputGone) {
    StopsHeld held;
    WriteOutput(kPushTitle);
    terminal.titlePushed = !terminal.outputGone;
    SetTitle(title, length);
  }
  return true;
}

// A new width, if the terminal was resized since the last look: the
// cursor line drawn again where its rows now end elsewhere.
void TakeResize() {
  if (!TakeResized()) return;
  if (!terminal.outputIsTerminal) return;
  // xterm keeps its rows as they were; the others cut them again.
  const char* xterm = std::getenv("XTERM_VERSION");
  bool rewraps = xterm == nullptr || *xterm == '\0';
  std::string out;
  RowsRedrawAfterResize(terminal.rows, terminal.screen, TerminalWidth(), rewraps, out);
  WriteOutput(out);
}

// Where the terminal shows the typing itself: whether the line input's echo
// of code is that of a key delivered, which the terminal has shown already.
// The line input echoes the keys it takes in the order they came; a key it
// takes without an echo (a Backspace at the start of the line, a character
// the full line refuses, a control character) is passed over.
bool IsEcho(std::uint8_t code) {
  for (std::size_t i = 0; i < terminal.unechoedCount; ++i) {
    if (terminal.unechoed[i] != code) continue;
    terminal.unechoedCount -= i + 1;
    std::memmove(terminal.unechoed, terminal.unechoed + i + 1, terminal.unechoedCount);
    return true;
  }
  return false;
}

// A pipe or a file needs only the cursor's line of the screen (to show it
// again after a stop), never the lines above it: rather than scroll the
// whole screen at each new line on the last one, the cursor's line moves up
// one and the line below is blanked for the new line to come.
void KeepOffTheLastLine(ConsoleScreen& screen) {
  if (screen.line < kScreenLines - 1) return;
  std::memcpy(screen.cells[kScreenLines - 2], screen.cells[kScreenLines - 1], sizeof screen.cells[0]);
  std::memset(screen.cells[kScreenLines - 1], ' ', sizeof screen.cells[0]);
  --screen.line;
}

// The plain text of the dialogue, its characters and new lines, for a pipe
// or a file. Kept from one call to the next, so that its room is had once.
std::string plainText;

// Kept out of line, so that the echo of an empty line (in DrawEcho) costs
// no more than its new line.
[[gnu::noinline]] void PutPlainText(const std::uint8_t* text, std::size_t count) {
  plainText.clear();
  for (std::size_t i = 0; i < count; ++i) {
    // The cursor's line is blank from the cursor on, so a new line at the
    // start of the last line leaves that line as it was.
    ConsoleScreen& screen = terminal.screen;
    if (text[i] == 13 && screen.line == kScreenLines - 1 && screen.column == 0) {
      plainText += '\n';
      continue;
    }
    KeepOffTheLastLine(screen);
    AppendPlainText(plainText, ScreenPutChar(terminal.screen, text[i]), text[i], "\n");
  }
  WriteOutput(plainText);
}

// Characters by the screen rules: on a terminal its rows follow them, and
// unless shown is set they are sent; a pipe or a file gets their plain text.
void PutChars(const std::uint8_t* text, std::size_t count, bool shown) {
  if (!terminal.outputIsTerminal) {
    PutPlainText(text, count);
    return;
  }
  TakeResize();
  std::string out;
  std::string discarded;
  for (std::size_t i = 0; i < count; ++i) {
    ScreenEffect effect = ScreenPutChar(terminal.screen, text[i]);
    RowsApply(terminal.rows, effect, text[i], shown ? discarded : out);
  }
  WriteOutput(out);
}

// The program's own text is always written whole.
void DrawText(const std::uint8_t* text, std::size_t count) { PutChars(text, count, false); }

// The echo of a key the terminal has shown itself is not sent again.
void DrawEcho(const std::uint8_t* codes, std::size_t count) {
  if (!terminal.outputIsTerminal) {
    // The echo of an empty line, on and on: a new line on a blank last line.
    const ConsoleScreen& cursor = terminal.screen;
    if (count == 1 && codes[0] == 13 && cursor.line == kScreenLines - 1 && cursor.column == 0) {
      if (!terminal.outputGone) PendOutput("\n", 1);
      return;
    }
    PutPlainText(codes, count);
    return;
  }
  if (terminal.unechoedCount == 0) {
    PutChars(codes, count, false);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    bool shown = terminal.unechoedCount > 0 && IsEcho(codes[i]);
    PutChars(codes + i, 1, shown);
  }
}

// Back from a suspension, the line being typed is shown again on a fresh
// row, so the user sees where the typing goes.
void TakeRedraw() {
  if (!TakeContinued()) return;
  TakeResize();
  if (terminal.screen.column == 0) return;
  EndOpenRow();
  std::string out;
  RowsRedrawLine(terminal.rows, terminal.screen, out);
  WriteOutput(out);
}

void Beep() {
  if (terminal.outputIsTerminal) WriteOutput("\a");
}

// Stops the program and whatever else runs in its job, as the terminal does
// for its suspend key, with the cursor on a row of its own for the shell;
// the stop's own handler does the rest.
void SuspendJob() {
  EndOpenRow();
  kill(0, SIGTSTP);
}

// A decoded key into events. Ctrl+C is the break key wherever it stands; a
// typed character that finds no room is dropped. Where a shell runs the
// program as a job, the suspend key suspends it.
void AddKey(ConsoleEvents& events, std::size_t room, int key) {
  if (key >= 0 && key == terminal.suspendKey && terminal.jobControl) {
    SuspendJob();
    return;
  }
  std::size_t before = events.keyCount;
  DeliverKey(events, room, key);
  if (terminal.terminalEchoes && events.keyCount > before) {
    if (terminal.unechoedCount == kMaxPolledKeys) {
      std::memmove(terminal.unechoed, terminal.unechoed + 1, kMaxPolledKeys - 1);
      --terminal.unechoedCount;
    }
    terminal.unechoed[terminal.unechoedCount++] = static_cast<std::uint8_t>(key);
  }
}


// The most bytes one poll takes from a terminal, so that a flood of input
// cannot keep a poll from returning.
constexpr std::size_t kMostBytesPerPoll = 1 << 16;

void DecodeBytes(ConsoleEvents& events, std::size_t room, const std::uint8_t* bytes, std::size_t n) {
  if (terminal.inputIsTerminal && !TerminalIsUtf8(terminal.charset)) {
    std::string utf8;
    FromTerminal(terminal.charset, bytes, n, utf8);
    for (unsigned char byte : utf8) AddKey(events, room, DecodeKeyByte(terminal.decoder, byte));
    return;
  }
  for (std::size_t i = 0; i < n; ++i) AddKey(events, room, DecodeKeyByte(terminal.decoder, bytes[i]));
}

// A terminal's keys are typed by a user: every byte that is ready is read,
// and the characters beyond room are dropped.
void ReadTerminalKeys(ConsoleEvents& events, std::size_t room) {
  std::size_t taken = 0;
  for (;;) {
    std::uint8_t bytes[1024];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      // A terminal that gives nothing any more (0 or EIO) has hung up: the
      // user's close.
      events.closed = true;
      return;
    }
    DecodeBytes(events, room, bytes, static_cast<std::size_t>(n));
    taken += static_cast<std::size_t>(n);
    if (taken >= kMostBytesPerPoll) return;
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0 || (in.revents & POLLIN) == 0) return;
  }
}

// Whether bytes of a pipe or a file are read and not handed out yet.
bool BlockHolds() { return terminal.blockStart < terminal.blockEnd; }

// The next block of a pipe or a file, once the last one is all handed out.
void ReadBlock() {
  ssize_t n = read(STDIN_FILENO, terminal.block, sizeof terminal.block);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    terminal.inputEnded = true;  // the end of the pipe or the file
    return;
  }
  terminal.blockStart = 0;
  terminal.blockEnd = static_cast<std::size_t>(n);
  terminal.bytesRead += n;
}

// Where the next byte of the block stands in the input.
long long InputPosition() {
  return terminal.bytesRead - static_cast<long long>(terminal.blockEnd - terminal.blockStart);
}

constexpr std::size_t kStretchesKept = sizeof terminal.stretches / sizeof terminal.stretches[0];

TerminalState::KeyStretch& LastStretch() { return terminal.stretches[(terminal.stretchCount - 1) % kStretchesKept]; }

// count keys delivered, each a byte of its own (the last of them, or a key
// of more bytes alone, ending at end).
void NoteKeys(std::size_t count, long long end) {
  if (count == 0) return;
  const long long firstEnd = end - static_cast<long long>(count) + 1;
  if (terminal.stretchCount > 0) {
    TerminalState::KeyStretch& last = LastStretch();
    if (last.firstEnd + static_cast<long long>(last.count) == firstEnd) {
      last.count += count;
      terminal.keysDelivered += count;
      return;
    }
  }
  terminal.stretches[terminal.stretchCount++ % kStretchesKept] = {terminal.keysDelivered + 1, firstEnd, count};
  terminal.keysDelivered += count;
}

// The last key delivered ends where the input stands now: the LF of its
// CR LF is part of it.
void LastKeyEndsHere() {
  if (terminal.stretchCount == 0) return;
  TerminalState::KeyStretch& last = LastStretch();
  if (last.count == 1) {
    last.firstEnd = InputPosition();
    return;
  }
  --last.count;
  terminal.stretches[terminal.stretchCount++ % kStretchesKept] = {terminal.keysDelivered, InputPosition(), 1};
}

// Where key number key ends in the input: 0, the start, for key 0; -1 when
// it is no longer known.
long long EndOfKey(std::size_t key) {
  if (key == 0) return 0;
  const std::size_t kept = terminal.stretchCount < kStretchesKept ? terminal.stretchCount : kStretchesKept;
  for (std::size_t back = 1; back <= kept; ++back) {
    const TerminalState::KeyStretch& stretch = terminal.stretches[(terminal.stretchCount - back) % kStretchesKept];
    if (stretch.firstKey <= key) return stretch.firstEnd + static_cast<long long>(key - stretch.firstKey);
  }
  return -1;
}

// Keys of a pipe or a file are handed out as far as room goes and no
// further than the end of a line (with the LF of a CR LF). No more bytes
// are decoded than there is room for keys, as each gives one key at most.
// True when the keys end with a line's end.
bool HandOutLine(ConsoleEvents& events, std::size_t room) {
  while (events.keyCount < room && BlockHolds()) {
    // Printable ASCII, the bulk of most input, is its own key: a run of it
    // goes to the keys as it stands.
    if (terminal.decoder.state == KeyDecoder::State::ground && terminal.decoder.utf8.pending == 0) {
      const std::uint8_t* from = terminal.block + terminal.blockStart;
      std::size_t most = room - events.keyCount;
      if (most > terminal.blockEnd - terminal.blockStart) most = terminal.blockEnd - terminal.blockStart;
      std::size_t run = 0;
      while (run < most && from[run] >= 32 && from[run] < 127) {
        events.keys[events.keyCount + run] = from[run];
        ++run;
      }
      if (run > 0) {
        terminal.blockStart += run;
        NoteKeys(run, InputPosition());
        events.keyCount += run;
        terminal.decoder.afterCr = false;
        continue;
      }
      // An LF not after a CR, the usual line end, is Enter.
      if (from[0] == '\n' && !terminal.decoder.afterCr) {
        events.keys[events.keyCount++] = 13;
        ++terminal.blockStart;
        NoteKeys(1, InputPosition());
        return true;
      }
    }
    const std::uint8_t byte = terminal.block[terminal.blockStart++];
    const bool lineEndGoesOn = byte == '\n' && terminal.decoder.afterCr;
    const int key = DecodeKeyByte(terminal.decoder, byte);
    const std::size_t before = events.keyCount;
    AddKey(events, room, key);
    NoteKeys(events.keyCount - before, InputPosition());
    // The LF of a CR LF whose CR ended the last block belongs to its line.
    if (lineEndGoesOn && key < 0) LastKeyEndsHere();
    if (key != 13) continue;
    if (terminal.decoder.afterCr && BlockHolds() && terminal.block[terminal.blockStart] == '\n') {
      DecodeKeyByte(terminal.decoder, terminal.block[terminal.blockStart++]);
      LastKeyEndsHere();
    }
    return true;
  }
  return false;
}

// After the first line, the whole lines of the block that hold printable
// ASCII only and end with LF or CR LF, as many as find room for all their
// keys. A line with anything else in it waits for a look of its own, so
// that a break key among its characters is found when its line is asked
// for, as it is a line at a time.
void HandOutPlainLines(ConsoleEvents& events, std::size_t room) {
  if (terminal.decoder.state != KeyDecoder::State::ground || terminal.decoder.utf8.pending != 0 ||
      terminal.decoder.afterCr) {
    return;
  }
  const std::uint8_t* from = terminal.block + terminal.blockStart;
  const std::size_t left = terminal.blockEnd - terminal.blockStart;
  const long long start = InputPosition();
  std::size_t keys = events.keyCount;
  std::size_t at = 0;
  std::size_t linesKeys = keys;  // the keys up to the end of the last whole line
  std::size_t linesEnd = 0;      // and its bytes
  std::size_t noted = keys;      // the keys whose ends are noted
  while (keys < room && at < left) {
    const std::uint8_t byte = from[at];
    if (byte >= 32 && byte < 127) {
      events.keys[keys++] = byte;
      ++at;
      continue;
    }
    if (byte == '\n') {
      ++at;
    } else if (byte == '\r' && at + 1 < left && from[at + 1] == '\n') {
      // Enter of two bytes: the keys before it end a byte apart.
      NoteKeys(keys - noted, start + static_cast<long long>(at));
      at += 2;
      NoteKeys(1, start + static_cast<long long>(at));
      noted = keys + 1;
    } else {
      break;
    }
    events.keys[keys++] = 13;
    linesKeys = keys;
    linesEnd = at;
  }
  // What is noted is whole lines; the rest of them end a byte apart.
  NoteKeys(linesKeys - noted, start + static_cast<long long>(linesEnd));
  terminal.blockStart += linesEnd;
  events.keyCount = linesKeys;
}

// The keys of a pipe or a file for a poll that waits: the next line, or
// what room there is of it, and after it as many whole lines of plain
// characters as find room, so that the dialogue need not look for each.
// A line with the break key ends the run: the lines after it stay unread.
void HandOutKeys(ConsoleEvents& events, std::size_t room) {
  if (HandOutLine(events, room) && !events.breakKey) HandOutPlainLines(events, room);
}

void KeysNotTaken(std::size_t count) { terminal.keysNotTaken = count; }

// At the end, a file is left at the first byte the dialogue did not take,
// so that whatever runs next on it reads on from there; a pipe cannot take
// its bytes back, and they are dropped as keys typed ahead are.
void GiveBackUnreadInput() {
  struct stat input = {};
  if (terminal.inputIsTerminal || fstat(STDIN_FILENO, &input) != 0 || !S_ISREG(input.st_mode)) return;
  if (terminal.keysNotTaken > 0 && terminal.keysNotTaken <= terminal.keysDelivered) {
    // Keys delivered and left in the dialogue's queue: the file goes back to
    // the end of the last key taken.
    const long long taken = EndOfKey(terminal.keysDelivered - terminal.keysNotTaken);
    if (taken >= 0) lseek(STDIN_FILENO, -static_cast<off_t>(terminal.bytesRead - taken), SEEK_CUR);
    terminal.blockStart = terminal.blockEnd = 0;
    return;
  }
  off_t unread = static_cast<off_t>(terminal.blockEnd - terminal.blockStart);
  if (unread > 0 && lseek(STDIN_FILENO, -unread, SEEK_CUR) < 0) return;
  terminal.blockStart = terminal.blockEnd = 0;
  // A CR handed out last at the end of a block: its LF is part of the line.
  if (!terminal.decoder.afterCr) return;
  std::uint8_t next = 0;
  if (read(STDIN_FILENO, &next, 1) == 1 && next != '\n') lseek(STDIN_FILENO, -1, SEEK_CUR);
}

bool Found(const ConsoleEvents& events) {
  return events.keyCount > 0 || events.breakKey || events.closed || events.inputEnded;
}

// What has come to pass outside a read: a line to show again, an output
// that has gone away, an input that has ended.
void TakeStreamChanges(ConsoleEvents& events) {
  TakeResize();
  TakeRedraw();
  if (terminal.outputGone) events.closed = true;
  if (terminal.inputEnded) events.inputEnded = true;
}

void CollectEvents(ConsoleEvents& events, std::size_t room, bool wait) {
  if (room > kMaxPolledKeys) room = kMaxPolledKeys;
  // Keys still in the block: no look at the system unless a signal came.
  if (!terminal.inputIsTerminal && wait && BlockHolds()) {
    TakeStreamChanges(events);
    if (!Found(events)) HandOutKeys(events, room);
    if (Found(events) && !SignalsNoted()) return;
  }
  bool lookedWithoutWait = false;
  for (;;) {
    TakeStreamChanges(events);
    // A pipe or a file gives keys only to a look that waits for them: the
    // dialogue asks for each line it reads. A block with bytes still to
    // hand out asks the system nothing.
    bool piped = !terminal.inputIsTerminal;
    if (piped && wait && !Found(events)) HandOutKeys(events, room);
    pollfd fds[2] = {{SignalPipe(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    // A terminal is read even with no room left, so that its break key is
    // seen and what finds no room is dropped. A pipe or a file is read once
    // its block is all handed out.
    bool readInput = !terminal.inputEnded && (piped ? wait && !Found(events) : true);
    int timeout = 0;
    if (wait && !Found(events)) {
      timeout = terminal.decoder.state == KeyDecoder::State::escape ? kEscapePauseMs : -1;
    }
    // A pipe or a file is first read without a wait, so that what is held
    // back for a pipe is written only when the input has nothing ready.
    if (piped && readInput && !lookedWithoutWait) {
      timeout = 0;
      lookedWithoutWait = true;
    }
    // A look that need not wait, with no input to read and no signal come,
    // has nothing to find: it asks the system nothing. Before a wait, what
    // is pending for a pipe or a file is written.
    if (timeout == 0 && !readInput && !SignalsNoted()) return;
    if (timeout != 0) {
      FlushOutput();
      if (terminal.outputGone) {
        events.closed = true;
        return;
      }
    }
    int ready = poll(fds, readInput ? 2 : 1, timeout);
    if (ready < 0 && errno != EINTR) {
      events.closed = true;  // the console cannot be waited on any more
      return;
    }
    if (ready == 0 && timeout > 0) DecodeKeyPause(terminal.decoder);
    if (ready > 0 && fds[0].revents != 0) TakeSignals(events);
    if (ready > 0 && readInput && fds[1].revents != 0) {
      if (piped) {
        ReadBlock();
      } else {
        ReadTerminalKeys(events, room);
      }
    }
    TakeStreamChanges(events);
    if (!wait || Found(events)) return;
  }
}

// Waits for any key (not echoed) on a terminal that goes away with the
// program; elsewhere the output stays on the terminal by itself, and the
// wait returns at once. A hang-up or a termination request ends it too.
void WaitForKey() {
  if (!terminal.terminalGoesAway) return;
  FlushOutput();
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

// The inactive console leaves the cursor where the end leaves it after a
// verdict, at the start of a row, while it waits.
void HoldInactive() {
  EndOpenRow();
  WaitForKey();
}

void ShowInputCursor(bool) {
  // The terminal shows its own cursor where the typing goes.
}

// Standard output goes elsewhere (a pipe to tee or cat that shows it on the
// terminal), while the user types at the terminal that is standard error.
bool ErrorsOnTheTypingTerminal() {
  return !terminal.outputIsTerminal && terminal.inputIsTerminal &&
         SameTerminal(STDIN_FILENO, STDERR_FILENO);
}

// Before a line of our own on that terminal: what is pending for the pipe
// is written, and its reader gets a moment to take it, so that the echo it
// shows comes first. Then the cursor goes to the start of a fresh row as
// shells put it before their prompt: a row's worth of blanks, which wraps
// only where the cursor is not at the start of a row already, and a CR.
// A dumb terminal gets a line end where the dialogue's line is open.
void StartRowOnTheTypingTerminal() {
  FlushOutput();
  constexpr long long kPipeReadMs = 200;
  const long long deadline = MonotonicMs() + kPipeReadMs;
  int unread = 0;
  while (ioctl(STDOUT_FILENO, FIONREAD, &unread) == 0 && unread > 0 && MonotonicMs() < deadline) {
    poll(nullptr, 0, 5);
  }
  winsize size = {};
  if (terminal.dumb || ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    if (terminal.screen.column != 0) {
      const char* lineEnd = LineEndFor(STDERR_FILENO);
      WriteAll(STDERR_FILENO, lineEnd, std::strlen(lineEnd), kEndWaitMs);
    }
    return;
  }
  std::string fresh(size.ws_col, ' ');
  fresh += '\r';
  WriteAll(STDERR_FILENO, fresh.data(), fresh.size(), kEndWaitMs);
}

void ShowErrorBox(const char* text, std::size_t length) {
  const char* lineEnd = LineEndFor(STDERR_FILENO);
  std::string message;
  if (ErrorsOnTheTypingTerminal()) {
    StartRowOnTheTypingTerminal();
  } else {
    // On the terminal that shows the dialogue the report starts on a row of
    // its own.
    bool onTheTerminal = terminal.outputIsTerminal && SameTerminal(STDOUT_FILENO, STDERR_FILENO);
    bool rowOpen = onTheTerminal ? terminal.rows.column != 0 : terminal.screen.column != 0;
    FlushOutput();  // the dialogue's text comes before the report where both go to one file
    if (rowOpen) message += lineEnd;
    if (onTheTerminal) RowsLineEnded(terminal.rows);
  }
  message.append(text, length);
  message += lineEnd;
  WriteAll(STDERR_FILENO, message.data(), message.size());
  // It waits for a key only on the terminal that goes away with the program.
  if (SameTerminal(STDIN_FILENO, STDERR_FILENO)) WaitForKey();
}

// The rest of a paste that is still arriving when the program ends: a
// terminal sends a long paste in many writes, and none of it may reach the
// shell. What arrives is thrown away until the input has been quiet for a
// moment, for a few seconds at most; a termination or a hang-up ends the
// wait at once.
void DiscardArrivingInput() {
  if (!InputModesTaken()) return;
  constexpr long long kQuietMs = 100;
  constexpr long long kMostMs = 5000;
  const long long start = MonotonicMs();
  long long lastInput = start;
  for (;;) {
    tcflush(STDIN_FILENO, TCIFLUSH);
    long long now = MonotonicMs();
    long long quietAt = lastInput + kQuietMs;
    long long until = quietAt < start + kMostMs ? quietAt : start + kMostMs;
    if (now >= until) return;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {SignalPipe(), POLLIN, 0}};
    int ready = poll(fds, 2, static_cast<int>(until - now));
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    if (fds[1].revents != 0) {
      ConsoleEvents events = {};
      TakeSignals(events);
      if (events.closed) return;
    }
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;  // the terminal has gone
    if ((fds[0].revents & POLLIN) != 0) lastInput = MonotonicMs();
  }
}

bool FinishOutput() {
  bool goneBefore = terminal.outputGone;
  FlushOutput();
  return terminal.outputGone && !goneBefore;
}

[[noreturn]] void ExitProcess(int status) {
  // Text still held back where the end did not come through finishOutput
  // (a start-up that failed).
  FlushOutput();
  // The shell's prompt comes on a row of its own on the terminal the user
  // typed at, after all that was echoed; the transcript stays as it was.
  if (ErrorsOnTheTypingTerminal()) StartRowOnTheTypingTerminal();
  DiscardArrivingInput();
  GiveBackUnreadInput();
  RestoreTerminal();
  std::exit(status);
}

constexpr ConsolePlatform kTerminal = {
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
    .drawEcho = DrawEcho,
    .keysNotTaken = KeysNotTaken,
};

}  // namespace

const ConsolePlatform& TerminalPlatform() { return kTerminal; }
