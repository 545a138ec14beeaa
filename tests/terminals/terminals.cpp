#include "tests/terminals/terminals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

int ElapsedMs(Clock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

[[noreturn]] void ExecTool(const std::vector<std::string>& command) {
  std::vector<char*> arguments;
  for (const std::string& argument : command) arguments.push_back(strdup(argument.c_str()));
  arguments.push_back(nullptr);
  execvp(arguments[0], arguments.data());
  _exit(127);
}

// Runs a tool to its end; gives its exit status, and its standard output in
// output. A tool that takes longer than timeoutMs is killed.
int RunTool(const std::vector<std::string>& command, std::string* output = nullptr,
            int timeoutMs = 10000) {
  int out[2];
  if (pipe(out) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    if (output == nullptr) dup2(null, 1);
    dup2(null, 2);
    close(out[0]);
    close(out[1]);
    ExecTool(command);
  }
  close(out[1]);
  auto start = Clock::now();
  std::string text;
  for (;;) {
    pollfd in = {out[0], POLLIN, 0};
    if (ElapsedMs(start) > timeoutMs) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(&in, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The shell every terminal runs: plain bash, its prompt showing the last
// status, no line editing of its own, so that it reads lines as the
// terminal's line discipline gives them.
std::vector<std::string> ShellEnvironment(const ShellTerminal& terminal) {
  std::vector<std::string> entries = {"PS1=[$?]$ ", "HISTFILE=/dev/null", "PROMPT_COMMAND=",
                                      "PATH=" + terminal.folder + ":/usr/bin:/bin"};
  for (const std::string& entry : terminal.setup.environment) entries.push_back(entry);
  return entries;
}

const std::vector<std::string> kShell = {"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"};

std::vector<std::string> ShellCommand(const ShellTerminal& terminal) {
  std::vector<std::string> command = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"};
  for (const std::string& entry : ShellEnvironment(terminal)) command.push_back(entry);
  command.insert(command.end(), kShell.begin(), kShell.end());
  return command;
}

// The virtual X server of the xterm runs, one for the whole test program.
struct Display {
  pid_t server = -1;
  std::string name;
  ~Display() {
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
  }
};
Display display;

// Starts Xvfb on a display number it finds free, and gives that number
// once a client can connect; -1 when it does not come up.
int StartServer(const std::string& server, pid_t& pid) {
  int number[2];
  if (pipe(number) != 0) return -1;
  pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that dies takes its display along
    close(number[0]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    ExecTool({server, "-displayfd", std::to_string(number[1]), "-screen", "0", "1600x1200x24",
              "-nolisten", "tcp"});
  }
  close(number[1]);
  std::string digits;
  pollfd in = {number[0], POLLIN, 0};
  char buffer[16];
  while (digits.find('\n') == std::string::npos && poll(&in, 1, 10000) > 0) {
    ssize_t n = read(number[0], buffer, sizeof buffer);
    if (n <= 0) break;
    digits.append(buffer, static_cast<std::size_t>(n));
  }
  close(number[0]);
  int displayNumber = std::atoi(digits.c_str());
  if (digits.empty() || digits[0] < '0' || digits[0] > '9' ||
      RunTool({"xprop", "-display", ":" + std::to_string(displayNumber), "-root", "-len", "0"}) != 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    return -1;
  }
  return displayNumber;
}

bool StartDisplay(std::string& whyNot) {
  if (display.server > 0) return true;
  std::string server = OnPath("Xvfb");
  if (server.empty() || OnPath("xdotool").empty() || OnPath("xprop").empty()) {
    whyNot = "Xvfb, xdotool or xprop is not installed";
    return false;
  }
  // Beside other servers starting at the same moment a try can miss.
  for (int attempt = 0; attempt < 3; ++attempt) {
    pid_t pid = -1;
    int number = StartServer(server, pid);
    if (number >= 0) {
      display.server = pid;
      display.name = ":" + std::to_string(number);
      return true;
    }
  }
  whyNot = "Xvfb did not start";
  return false;
}

void StopDisplay() {
  if (display.server <= 0) return;
  kill(display.server, SIGTERM);
  waitpid(display.server, nullptr, 0);
  display.server = -1;
}

// The bare pseudo-terminal, read back through the tests' own small
// terminal. That terminal keeps its rows as they were when it is resized,
// as xterm does, and says so as xterm does.

bool OpenPty(ShellTerminal& terminal, std::string&) {
  PtyOptions options;
  options.environment = ShellEnvironment(terminal);
  options.environment.push_back("XTERM_VERSION=tests");
  options.columns = terminal.setup.columns;
  terminal.session = StartOnPty(kShell, options);
  terminal.screen = MakeVtScreen(terminal.setup.columns, 25);
  for (const std::string& entry : terminal.setup.environment) {
    if (entry.starts_with("LC_ALL=") && entry.find("UTF-8") == std::string::npos) {
      terminal.screen.utf8 = false;
    }
  }
  return terminal.session.pid > 0;
}

void ClosePty(ShellTerminal& terminal) { EndSession(terminal.session); }

void TypeAtPty(ShellTerminal& terminal, const std::string& bytes) { Type(terminal.session, bytes); }

// A paste comes as typing, each line end as CR.
std::string AsTyped(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = '\r';
  }
  return text;
}

void PasteAtPty(ShellTerminal& terminal, const std::string& text) {
  Type(terminal.session, AsTyped(text));
}

std::vector<std::string> PtyRows(ShellTerminal& terminal) {
  ReadOutput(terminal.session, 10);
  VtFeed(terminal.screen, terminal.session.output.substr(terminal.shown));
  terminal.shown = terminal.session.output.size();
  return VtRows(terminal.screen);
}

std::string PtyTitle(ShellTerminal& terminal) {
  PtyRows(terminal);
  return terminal.screen.title;
}

bool PtyEnded(ShellTerminal& terminal, int& status) {
  status = -1;
  if (StillRunningAfter(terminal.session, 0)) return false;
  status = terminal.session.status;
  return true;
}

bool SetPtySize(int master, int columns, int rows) {
  winsize size = {static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
  return ioctl(master, TIOCSWINSZ, &size) == 0;
}

bool ResizePty(ShellTerminal& terminal, int columns, int rows) {
  // What was shown at the old size is taken before the program hears of
  // the new one.
  PtyRows(terminal);
  VtResize(terminal.screen, columns, rows);
  return SetPtySize(terminal.session.master, columns, rows);
}

bool PtyCursor(ShellTerminal& terminal, int& row, int& column) {
  PtyRows(terminal);
  row = terminal.screen.row;
  column = terminal.screen.column + (terminal.screen.wrapPending ? 1 : 0);
  return true;
}

// tmux, a server of the terminal's own with one pane.

std::vector<std::string> Tmux(const ShellTerminal& terminal, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"tmux", "-L", terminal.socket, "-f",
                                       terminal.folder + "/tmux.conf"});
  return arguments;
}

std::string TmuxOutput(const ShellTerminal& terminal, const std::vector<std::string>& arguments) {
  std::string output;
  RunTool(Tmux(terminal, arguments), &output);
  return output;
}

bool OpenTmux(ShellTerminal& terminal, std::string& whyNot) {
  static int count = 0;
  terminal.socket = "terminals-" + std::to_string(getpid()) + "-" + std::to_string(++count);
  std::ofstream(terminal.folder + "/tmux.conf") << "set -g remain-on-exit on\nset -g status off\n";
  std::vector<std::string> arguments = {"new-session", "-d", "-s", "main", "-x",
                                        std::to_string(terminal.setup.columns), "-y", "25", "--"};
  for (const std::string& argument : ShellCommand(terminal)) arguments.push_back(argument);
  if (RunTool(Tmux(terminal, arguments)) != 0) {
    whyNot = "tmux did not start";
    return false;
  }
  return true;
}

void CloseTmux(ShellTerminal& terminal) {
  if (!terminal.socket.empty()) RunTool(Tmux(terminal, {"kill-server"}));
}

// ASCII as key codes, anything else as literal UTF-8 text.
void TypeAtTmux(ShellTerminal& terminal, const std::string& bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::vector<std::string> arguments = {"send-keys", "-t", "main"};
    bool ascii = static_cast<unsigned char>(bytes[i]) < 0x80;
    std::size_t end = i;
    while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) < 0x80) == ascii) ++end;
    if (ascii) {
      arguments.push_back("-H");
      for (std::size_t k = i; k < end; ++k) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[k]));
        arguments.push_back(hex);
      }
    } else {
      arguments.push_back("-l");
      arguments.push_back(bytes.substr(i, end - i));
    }
    RunTool(Tmux(terminal, arguments));
    i = end;
  }
}

void PasteAtTmux(ShellTerminal& terminal, const std::string& text) {
  RunTool(Tmux(terminal, {"set-buffer", "-b", "paste", "--", text}));
  RunTool(Tmux(terminal, {"paste-buffer", "-d", "-b", "paste", "-t", "main"}));
}

std::vector<std::string> TmuxRows(ShellTerminal& terminal) {
  return Lines(TmuxOutput(terminal, {"capture-pane", "-p", "-t", "main"}));
}

std::string TmuxTitle(ShellTerminal& terminal) {
  std::string title = TmuxOutput(terminal, {"display-message", "-p", "-t", "main", "#{pane_title}"});
  return title.substr(0, title.find('\n'));
}

bool TmuxEnded(ShellTerminal& terminal, int& status) {
  status = -1;
  std::string dead =
      TmuxOutput(terminal, {"display-message", "-p", "-t", "main", "#{pane_dead} #{pane_dead_status}"});
  if (!dead.starts_with("1")) return false;
  status = std::atoi(dead.c_str() + 2);
  return true;
}

bool ResizeTmux(ShellTerminal& terminal, int columns, int rows) {
  return RunTool(Tmux(terminal, {"resize-window", "-t", "main", "-x", std::to_string(columns), "-y",
                                 std::to_string(rows)})) == 0;
}

bool TmuxCursor(ShellTerminal& terminal, int& row, int& column) {
  std::string at = TmuxOutput(terminal, {"display-message", "-p", "-t", "main", "#{cursor_y} #{cursor_x}"});
  return std::sscanf(at.c_str(), "%d %d", &row, &column) == 2;
}

// GNU screen attached to a pseudo-terminal of the setup's width, as a user
// runs it in a terminal window; its screen is read back with hardcopy,
// from the rows it keeps above: resized, it cuts its rows again and keeps
// the cursor's row where it was, so that the rows above go there.

std::vector<std::string> Screen(const ShellTerminal& terminal, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"screen", "-S", terminal.socket});
  return arguments;
}

bool OpenScreen(ShellTerminal& terminal, std::string&) {
  static int count = 0;
  terminal.socket = "terminals-" + std::to_string(getpid()) + "-" + std::to_string(++count);
  std::ofstream(terminal.folder + "/screenrc") << "startup_message off\nvbell off\n";
  std::vector<std::string> command = {OnPath("screen"), "-c", terminal.folder + "/screenrc", "-S",
                                      terminal.socket};
  for (const std::string& argument : ShellCommand(terminal)) command.push_back(argument);
  PtyOptions options;
  options.columns = terminal.setup.columns;
  terminal.session = StartOnPty(command, options);
  return terminal.session.pid > 0;
}

void CloseScreen(ShellTerminal& terminal) {
  if (!terminal.socket.empty()) RunTool(Screen(terminal, {"-X", "quit"}));
  EndSession(terminal.session);
}

void PasteAtScreen(ShellTerminal& terminal, const std::string& text) {
  RunTool(Screen(terminal, {"-X", "stuff", AsTyped(text)}));
}

std::vector<std::string> ScreenHardcopy(ShellTerminal& terminal) {
  std::string file = terminal.folder + "/hardcopy";
  std::string text;
  // The command is asked again while the session is not there yet.
  auto start = Clock::now();
  while (ElapsedMs(start) < 5000) {
    std::remove(file.c_str());
    RunTool(Screen(terminal, {"-X", "hardcopy", "-h", file}));
    auto asked = Clock::now();
    while (ElapsedMs(asked) < 200) {
      ReadOutput(terminal.session, 5);  // the client must not block on its terminal
      std::ifstream in(file, std::ios::binary);
      std::stringstream all;
      all << in.rdbuf();
      text = all.str();
      if (std::count(text.begin(), text.end(), '\n') >= 24) return Lines(text);
    }
  }
  return Lines(text);
}

// screen keeps a program's title as its window's status line, and does
// not tell it.
std::string ScreenTitle(ShellTerminal&) { return ""; }

// screen ends with its last window, and says nothing of how it ended.
bool ScreenEnded(ShellTerminal& terminal, int& status) {
  status = -1;
  return !StillRunningAfter(terminal.session, 0);
}

// The terminal screen runs in is resized; screen takes its window to the
// new size.
bool ResizeScreen(ShellTerminal& terminal, int columns, int rows) {
  return SetPtySize(terminal.session.master, columns, rows);
}

bool ScreenCursor(ShellTerminal& terminal, int& row, int& column) {
  std::string info;
  RunTool(Screen(terminal, {"-Q", "info"}), &info);
  return std::sscanf(info.c_str(), "(%d,%d)", &column, &row) == 2;
}

// xterm on the tests' own display; F9 prints its screen to a file, F8
// pastes the cut buffer.

std::vector<std::string> Xdotool(const ShellTerminal& terminal, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"env", "LC_ALL=C.UTF-8", "DISPLAY=" + terminal.display, "xdotool"});
  return arguments;
}

// Starts the xterm and finds its window; false when it does not show one.
bool StartXterm(ShellTerminal& terminal, std::string& whyNot) {
  terminal.display = display.name;
  std::vector<std::string> command = {
      "xterm", "-display", terminal.display, "-geometry",
      std::to_string(terminal.setup.columns) + "x25", "-T", "terminal-test",
      "-xrm", "XTerm*printerCommand: cat > " + terminal.folder + "/screen", "-xrm",
      "XTerm*printAttributes: 0", "-xrm", "XTerm*printerAutoClose: true", "-xrm",
      "XTerm.vt100.translations: #override <Key>F9: print()\\n<Key>F8: insert-selection(CUT_BUFFER0)",
      "-e"};
  for (const std::string& argument : ShellCommand(terminal)) command.push_back(argument);
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // and its terminals
    int null = open("/dev/null", O_RDWR);
    int log = open((terminal.folder + "/xterm.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    setsid();
    for (const std::string& entry : terminal.setup.environment) putenv(strdup(entry.c_str()));
    ExecTool(command);
  }
  terminal.xterm = pid;
  std::string found;
  auto start = Clock::now();
  while (found.empty() && ElapsedMs(start) < 10000 && waitpid(pid, nullptr, WNOHANG) == 0) {
    RunTool(Xdotool(terminal, {"search", "--onlyvisible", "--pid", std::to_string(pid)}), &found);
    if (found.empty()) usleep(50000);
  }
  if (found.empty()) {
    std::ifstream log(terminal.folder + "/xterm.log");
    std::stringstream said;
    said << log.rdbuf();
    whyNot = "xterm did not show a window: " + said.str();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    terminal.xterm = -1;
    return false;
  }
  terminal.window = found.substr(0, found.find('\n'));
  // Without a window manager the keyboard follows the pointer.
  RunTool(Xdotool(terminal, {"mousemove", "--window", terminal.window, "40", "40"}));
  return true;
}

bool OpenXterm(ShellTerminal& terminal, std::string& whyNot) {
  // A display that went away under a busy machine is started afresh once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!StartDisplay(whyNot)) return false;
    if (StartXterm(terminal, whyNot)) return true;
    StopDisplay();
  }
  return false;
}

void CloseXterm(ShellTerminal& terminal) {
  if (terminal.xterm > 0) {
    kill(terminal.xterm, SIGKILL);
    waitpid(terminal.xterm, nullptr, 0);
    terminal.xterm = -1;
  }
}

// Printable runs are typed; other bytes are the keys that send them.
void TypeAtXterm(ShellTerminal& terminal, const std::string& bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 32 && c != 127) {
      std::size_t end = i;
      while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 32 && bytes[end] != 127) {
        ++end;
      }
      // A character the keyboard map lacks gets a key of its own for the
      // moment; xterm needs time to see the new map.
      std::string text = bytes.substr(i, end - i);
      bool ascii = std::all_of(text.begin(), text.end(),
                               [](char k) { return static_cast<unsigned char>(k) < 0x80; });
      RunTool(Xdotool(terminal, {"type", "--delay", ascii ? "2" : "50", "--", text}));
      i = end;
      continue;
    }
    std::string key = c == '\r'            ? "Return"
                      : c == 8 || c == 127 ? "BackSpace"
                      : c == 27            ? "Escape"
                                           : std::string("ctrl+") + static_cast<char>('a' + c - 1);
    RunTool(Xdotool(terminal, {"key", key}));
    ++i;
  }
}

void PasteAtXterm(ShellTerminal& terminal, const std::string& text) {
  RunTool({"env", "DISPLAY=" + terminal.display, "xprop", "-root", "-format", "CUT_BUFFER0", "8s",
           "-set", "CUT_BUFFER0", text});
  RunTool(Xdotool(terminal, {"key", "F8"}));
}

// The xterm's screen, printed to a file by its print action.
std::vector<std::string> XtermRows(ShellTerminal& terminal) {
  std::string file = terminal.folder + "/screen";
  std::remove(file.c_str());
  RunTool(Xdotool(terminal, {"key", "F9"}));
  auto start = Clock::now();
  std::string text;
  while (ElapsedMs(start) < 5000) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
    if (std::count(text.begin(), text.end(), '\n') >= 25) break;
    usleep(20000);
  }
  return Lines(text);
}

std::string XtermTitle(ShellTerminal& terminal) {
  std::string line;
  RunTool({"env", "DISPLAY=" + terminal.display, "xprop", "-id", terminal.window, "WM_NAME"}, &line);
  std::size_t first = line.find('"'), last = line.rfind('"');
  return first == std::string::npos || last == first ? "" : line.substr(first + 1, last - first - 1);
}

// The window resized in character cells, as its size hints count them.
bool ResizeXterm(ShellTerminal& terminal, int columns, int rows) {
  return RunTool(Xdotool(terminal, {"windowsize", "--usehints", terminal.window, std::to_string(columns),
                                    std::to_string(rows)})) == 0;
}

// xterm goes with its shell, and says nothing of how it ended.
bool XtermEnded(ShellTerminal& terminal, int& status) {
  status = -1;
  if (terminal.xterm < 0) return true;
  int waitStatus = 0;
  if (waitpid(terminal.xterm, &waitStatus, WNOHANG) != terminal.xterm) return false;
  terminal.xterm = -1;
  return true;
}

// Bytes typed at the bare pseudo-terminal go as they are; tmux and xterm
// take keys and text; screen's own terminal is a pseudo-terminal too. xterm
// sends each key as it is typed, which no program outruns: it does not
// tell its cursor.
const TerminalDriver kPty = {"pseudo-terminal", "Pty", {40, 80}, {},
                             {.tellTitle = true, .tellShellStatus = true, .runInLatin1 = true,
                              .showEveryByte = true, .typeBytesAsSent = true},
                             OpenPty, ClosePty, TypeAtPty, PasteAtPty, PtyRows, PtyTitle, PtyEnded,
                             ResizePty, PtyCursor};
const TerminalDriver kTmux = {"tmux", "Tmux", {40, 60, 80, 200}, {"tmux"},
                              // Its panes are UTF-8 only.
                              {.tellTitle = true, .tellShellStatus = true, .runInLatin1 = false,
                               .showEveryByte = false, .typeBytesAsSent = false},
                              OpenTmux, CloseTmux, TypeAtTmux, PasteAtTmux, TmuxRows, TmuxTitle,
                              TmuxEnded, ResizeTmux, TmuxCursor};
const TerminalDriver kScreen = {"screen", "Screen", {40, 80}, {"screen"},
                                // It translates for a window of its own encoding.
                                {.tellTitle = false, .tellShellStatus = false, .runInLatin1 = false,
                                 .showEveryByte = false, .typeBytesAsSent = false},
                                OpenScreen, CloseScreen, TypeAtPty, PasteAtScreen, ScreenHardcopy,
                                ScreenTitle, ScreenEnded, ResizeScreen, ScreenCursor};
const TerminalDriver kXterm = {"xterm", "Xterm", {60, 80}, {"xterm", "Xvfb", "xdotool", "xprop"},
                               {.tellTitle = true, .tellShellStatus = false, .runInLatin1 = true,
                                .showEveryByte = false, .typeBytesAsSent = false},
                               OpenXterm, CloseXterm, TypeAtXterm, PasteAtXterm, XtermRows,
                               XtermTitle, XtermEnded, ResizeXterm, nullptr};

}  // namespace

const std::vector<const TerminalDriver*>& TerminalDrivers() {
  static const std::vector<const TerminalDriver*> drivers = {&kPty, &kTmux, &kScreen, &kXterm};
  return drivers;
}

const char* MissingProgram(const TerminalDriver& driver) {
  for (const char* program : driver.programs) {
    if (OnPath(program).empty()) return program;
  }
  return nullptr;
}

std::string SetupName(const TerminalSetup& setup) {
  return std::string(setup.driver->name) + ", " + std::to_string(setup.columns) + " columns";
}

bool OpenShellTerminal(ShellTerminal& terminal, const TerminalSetup& setup, std::string& whyNot) {
  terminal.setup = setup;
  if (access(kShell[0].c_str(), X_OK) != 0) {
    whyNot = "bash is not installed";
    return false;
  }
  if (const char* missing = MissingProgram(*setup.driver)) {
    whyNot = std::string(missing) + " is not installed";
    return false;
  }
  char folder[] = "/tmp/terminal-test-XXXXXX";
  if (mkdtemp(folder) == nullptr) return false;
  terminal.folder = folder;
  if (!setup.driver->open(terminal, whyNot)) return false;
  if (!WaitForPrompts(terminal, 1, 10000)) {
    whyNot = "the shell's prompt did not come in " + SetupName(setup);
    return false;
  }
  return true;
}

void CloseShellTerminal(ShellTerminal& terminal) {
  if (terminal.setup.driver != nullptr && !terminal.folder.empty()) terminal.setup.driver->close(terminal);
  if (!terminal.folder.empty()) RunTool({"rm", "-rf", terminal.folder});
}

void StopXtermDisplay() { StopDisplay(); }

void TypeKeys(ShellTerminal& terminal, const std::string& bytes) { terminal.setup.driver->type(terminal, bytes); }

void TypeInPieces(ShellTerminal& terminal, const std::string& text) {
  constexpr std::size_t kPiece = 32;
  auto cursor = terminal.setup.driver->cursor;
  for (std::size_t at = 0; at < text.size(); at += kPiece) {
    int row = 0, column = 0;
    bool known = cursor != nullptr && cursor(terminal, row, column);
    TypeKeys(terminal, text.substr(at, kPiece));
    if (!known) continue;
    auto start = Clock::now();
    int nowRow = row, nowColumn = column;
    while (ElapsedMs(start) < 5000 && cursor(terminal, nowRow, nowColumn) && nowRow == row &&
           nowColumn == column) {
      usleep(5000);
    }
  }
}

void PasteText(ShellTerminal& terminal, const std::string& text) { terminal.setup.driver->paste(terminal, text); }

std::vector<std::string> ScreenRows(ShellTerminal& terminal) { return terminal.setup.driver->rows(terminal); }

std::string TitleOf(ShellTerminal& terminal) { return terminal.setup.driver->title(terminal); }

bool ShellEnded(ShellTerminal& terminal, int& status) { return terminal.setup.driver->ended(terminal, status); }

bool ResizeTerminal(ShellTerminal& terminal, int columns, int rows) {
  auto resize = terminal.setup.driver->resize;
  return resize != nullptr && resize(terminal, columns, rows);
}

pid_t ProgramIn(const ShellTerminal& terminal, const std::string& program) {
  std::string executable = RealPath(program);
  std::string path = "PATH=" + terminal.folder + ":";
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path() / "exe", error).string() != executable) continue;
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    for (std::string variable; std::getline(in, variable, '\0');) {
      if (variable.starts_with(path)) return static_cast<pid_t>(std::stol(name));
    }
  }
  return -1;
}

bool WaitForScreen(ShellTerminal& terminal, const std::string& text, int timeoutMs, int count) {
  auto start = Clock::now();
  do {
    int found = 0;
    for (const std::string& row : ScreenRows(terminal)) {
      if (row.find(text) != std::string::npos) ++found;
    }
    if (found >= count) return true;
    usleep(20000);
  } while (ElapsedMs(start) < timeoutMs);
  return false;
}

bool WaitForPrompts(ShellTerminal& terminal, int count, int timeoutMs) {
  static const std::regex prompt(R"(^\[\d+\]\$)");
  auto start = Clock::now();
  do {
    int prompts = 0;
    for (const std::string& row : ScreenRows(terminal)) {
      if (std::regex_search(row, prompt)) ++prompts;
    }
    if (prompts >= count) return true;
    usleep(20000);
  } while (ElapsedMs(start) < timeoutMs);
  return false;
}

bool WaitForTitle(ShellTerminal& terminal, const std::string& title, int timeoutMs) {
  auto start = Clock::now();
  do {
    if (TitleOf(terminal) == title) return true;
    usleep(20000);
  } while (ElapsedMs(start) < timeoutMs);
  return false;
}

bool WaitForShellEnd(ShellTerminal& terminal, int& status, int timeoutMs) {
  auto start = Clock::now();
  do {
    if (ShellEnded(terminal, status)) return true;
    usleep(20000);
  } while (ElapsedMs(start) < timeoutMs);
  return false;
}

std::string Latin1Locales() {
  static std::string folder = [] {
    std::string final = "/tmp/terminal-test-locales-" + std::to_string(getuid());
    std::string locale = "/en_US.ISO-8859-1";
    struct stat status = {};
    if (stat((final + locale).c_str(), &status) == 0) return final;
    if (OnPath("localedef").empty()) return std::string();
    char made[] = "/tmp/terminal-test-locales-XXXXXX";
    if (mkdtemp(made) == nullptr) return std::string();
    RunTool({"localedef", "-i", "en_US", "-f", "ISO-8859-1", std::string(made) + locale}, nullptr,
            60000);
    if (stat((std::string(made) + locale).c_str(), &status) != 0) {
      RunTool({"rm", "-rf", made});
      return std::string();
    }
    // Another test program may have made it meanwhile; either copy will do.
    if (rename(made, final.c_str()) != 0) RunTool({"rm", "-rf", made});
    return final;
  }();
  return folder;
}
