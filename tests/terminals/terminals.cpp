#include "tests/terminals/terminals.h"

#include <fcntl.h>
#include <poll.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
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
#include <map>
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
// terminal's line discipline gives them; or the shell the setup names, with
// its own prompt settings.
std::vector<std::string> ShellEnvironment(const ShellTerminal& terminal) {
  std::vector<std::string> entries = {"HISTFILE=/dev/null", "PATH=" + terminal.folder + ":/usr/bin:/bin"};
  if (terminal.setup.shell.empty()) {
    entries.insert(entries.end(), {"PS1=[$?]$ ", "PROMPT_COMMAND="});
  } else {
    // "{folder}" in an entry stands for the terminal's own folder.
    for (std::string entry : terminal.setup.shellEnvironment) {
      for (std::size_t at; (at = entry.find("{folder}")) != std::string::npos;) {
        entry.replace(at, 8, terminal.folder);
      }
      entries.push_back(entry);
    }
  }
  for (const std::string& entry : terminal.setup.environment) entries.push_back(entry);
  return entries;
}

const std::vector<std::string> kShell = {"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"};

const std::vector<std::string>& ShellOf(const ShellTerminal& terminal) {
  return terminal.setup.shell.empty() ? kShell : terminal.setup.shell;
}

std::vector<std::string> ShellCommand(const ShellTerminal& terminal) {
  std::vector<std::string> command = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"};
  for (const std::string& entry : ShellEnvironment(terminal)) command.push_back(entry);
  const std::vector<std::string>& shell = ShellOf(terminal);
  command.insert(command.end(), shell.begin(), shell.end());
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
  terminal.session = StartOnPty(ShellOf(terminal), options);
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

// The other X terminals, each alone on the tests' own display: started as
// a user starts them with a command, given the keyboard's focus, typed at
// with xdotool as xterm is, pasted at from a selection held by xclip, and
// read back each by what it offers: urxvt and st print their screen, kitty
// tells it over its remote control socket, and alacritty copies it from
// its vi mode.

std::string ReadWhole(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Starts an X client with the terminal's environment and finds its
// window; false when it does not show one in time.
bool StartXClient(ShellTerminal& terminal, const std::string& name, const std::vector<std::string>& command,
                  std::string& whyNot) {
  terminal.display = display.name;
  std::string log = terminal.folder + "/" + name + ".log";
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int null = open("/dev/null", O_RDWR);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 0);
    dup2(out, 1);
    dup2(out, 2);
    setsid();
    setenv("DISPLAY", terminal.display.c_str(), 1);
    // The terminals drawn with OpenGL draw on the processor.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // What they keep (caches, settings) goes to the terminal's folder.
    setenv("HOME", terminal.folder.c_str(), 1);
    for (const char* kept : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
      unsetenv(kept);
    }
    for (const std::string& entry : terminal.setup.environment) putenv(strdup(entry.c_str()));
    ExecTool(command);
  }
  terminal.xterm = pid;
  std::string found;
  auto start = Clock::now();
  while (found.empty() && ElapsedMs(start) < 20000 && waitpid(pid, nullptr, WNOHANG) == 0) {
    RunTool(Xdotool(terminal, {"search", "--onlyvisible", "--pid", std::to_string(pid)}), &found);
    if (found.empty()) usleep(50000);
  }
  if (found.empty()) {
    whyNot = name + " did not show a window: " + ReadWhole(log);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    terminal.xterm = -1;
    return false;
  }
  terminal.window = found.substr(0, found.find('\n'));
  RunTool(Xdotool(terminal, {"mousemove", "--window", terminal.window, "40", "40"}));
  // Without a window manager the focus is given by hand; some take keys
  // only once they have it.
  RunTool(Xdotool(terminal, {"windowfocus", "--sync", terminal.window}));
  return true;
}

// A terminal that does not come up on a busy machine (one drawn with
// OpenGL may fail to make its context) is tried again on a fresh display.
bool OpenXClient(ShellTerminal& terminal, const std::string& name, const std::vector<std::string>& command,
                 std::string& whyNot) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!StartDisplay(whyNot)) return false;
    if (StartXClient(terminal, name, command, whyNot)) return true;
    StopDisplay();
  }
  return false;
}

void StopSelection(ShellTerminal& terminal) {
  if (terminal.selection <= 0) return;
  kill(terminal.selection, SIGTERM);
  waitpid(terminal.selection, nullptr, 0);
  terminal.selection = -1;
}

void CloseXClient(ShellTerminal& terminal) {
  StopSelection(terminal);
  CloseXterm(terminal);
}

std::vector<std::string> Xclip(const ShellTerminal& terminal, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"env", "DISPLAY=" + terminal.display, "xclip", "-selection"});
  return arguments;
}

// Makes text the selection (primary or clipboard), held by an xclip of the
// terminal's own until the next paste or the end; false when it is not
// held in time.
bool HoldSelection(ShellTerminal& terminal, const std::string& selection, const std::string& text) {
  StopSelection(terminal);
  int in[2];
  if (pipe(in) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(in[0], 0);
    dup2(null, 1);
    dup2(null, 2);
    close(in[0]);
    close(in[1]);
    ExecTool(Xclip(terminal, {selection, "-quiet", "-i"}));
  }
  close(in[0]);
  if (write(in[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    close(in[1]);
    return false;
  }
  close(in[1]);
  terminal.selection = pid;
  auto start = Clock::now();
  std::string held;
  while (ElapsedMs(start) < 5000) {
    RunTool(Xclip(terminal, {selection, "-o"}), &held, 2000);
    if (held == text) return true;
    usleep(20000);
  }
  return false;
}

void PasteWith(ShellTerminal& terminal, const std::string& selection, const std::string& key,
               const std::string& text) {
  if (HoldSelection(terminal, selection, text)) RunTool(Xdotool(terminal, {"key", key}));
}

void PressAtX(ShellTerminal& terminal, const std::string& key) { RunTool(Xdotool(terminal, {"key", key})); }

// The window resized in character cells, as its size hints count them;
// the rows read back count the new height.
bool ResizeByHints(ShellTerminal& terminal, int columns, int rows) {
  if (!ResizeXterm(terminal, columns, rows)) return false;
  terminal.height = rows;
  return true;
}

// urxvt prints its screen through a pipe on Print, pastes the primary
// selection on Shift+Insert.

bool OpenUrxvt(ShellTerminal& terminal, std::string& whyNot) {
  std::vector<std::string> command = {
      "urxvt", "-geometry", std::to_string(terminal.setup.columns) + "x25", "+sb", "-T", "terminal-test",
      "-xrm", "URxvt.print-pipe: cat > " + terminal.folder + "/screen", "-xrm", "URxvt.perl-ext-common:",
      "-e"};
  for (const std::string& argument : ShellCommand(terminal)) command.push_back(argument);
  return OpenXClient(terminal, "urxvt", command, whyNot);
}

std::vector<std::string> PrintedRows(ShellTerminal& terminal, const std::string& key) {
  std::string file = terminal.folder + "/screen";
  std::remove(file.c_str());
  RunTool(Xdotool(terminal, {"key", key}));
  auto start = Clock::now();
  std::string text;
  while (ElapsedMs(start) < 5000) {
    text = ReadWhole(file);
    if (std::count(text.begin(), text.end(), '\n') >= terminal.height) break;
    usleep(20000);
  }
  return Lines(text);
}

std::vector<std::string> UrxvtRows(ShellTerminal& terminal) { return PrintedRows(terminal, "Print"); }

void PasteAtUrxvt(ShellTerminal& terminal, const std::string& text) {
  PasteWith(terminal, "primary", "shift+Insert", text);
}

// st writes everything it shows to its print file until Ctrl+Print turns
// that off, and prints its screen there on Shift+Print: each print is the
// file's new part.

bool OpenSt(ShellTerminal& terminal, std::string& whyNot) {
  std::string file = terminal.folder + "/printed";
  std::vector<std::string> command = {"st", "-o", file, "-g", std::to_string(terminal.setup.columns) + "x25",
                                      "-t", "terminal-test", "-e"};
  for (const std::string& argument : ShellCommand(terminal)) command.push_back(argument);
  if (!OpenXClient(terminal, "st", command, whyNot)) return false;
  RunTool(Xdotool(terminal, {"key", "ctrl+Print"}));
  // Once the file stops growing for a while, it holds nothing but prints.
  std::size_t size = ReadWhole(file).size();
  auto quiet = Clock::now();
  while (ElapsedMs(quiet) < 300) {
    usleep(20000);
    std::size_t now = ReadWhole(file).size();
    if (now != size) {
      size = now;
      quiet = Clock::now();
    }
  }
  terminal.printed = size;
  return true;
}

std::vector<std::string> StRows(ShellTerminal& terminal) {
  std::string file = terminal.folder + "/printed";
  RunTool(Xdotool(terminal, {"key", "shift+Print"}));
  auto start = Clock::now();
  std::string text;
  while (ElapsedMs(start) < 5000) {
    std::string all = ReadWhole(file);
    text = all.size() > terminal.printed ? all.substr(terminal.printed) : "";
    if (std::count(text.begin(), text.end(), '\n') >= terminal.height) {
      terminal.printed += text.size();
      break;
    }
    usleep(20000);
  }
  return Lines(text);
}

void PasteAtSt(ShellTerminal& terminal, const std::string& text) {
  PasteWith(terminal, "primary", "shift+Insert", text);
}

// kitty, with its remote control on a socket of the terminal's own, asked
// in its own protocol: a JSON command between ESC P @kitty-cmd and ESC \.

bool OpenKitty(ShellTerminal& terminal, std::string& whyNot) {
  std::string columns = std::to_string(terminal.setup.columns);
  std::vector<std::string> command = {
      "kitty", "--config", "NONE", "--listen-on", "unix:" + terminal.folder + "/kitty", "-o",
      "allow_remote_control=yes", "-o", "shell_integration=disabled", "-o", "resize_in_steps=yes", "-o",
      "remember_window_size=no", "-o", "initial_window_width=" + columns + "c", "-o",
      "initial_window_height=25c", "-o", "confirm_os_window_close=0", "-o", "update_check_interval=0", "-o",
      "enable_audio_bell=no", "-o", "linux_display_server=x11", "-o", "window_padding_width=0"};
  for (const std::string& argument : ShellCommand(terminal)) command.push_back(argument);
  return OpenXClient(terminal, "kitty", command, whyNot);
}

// A JSON string's text, from just after its opening quote.
std::string JsonString(const std::string& json, std::size_t at) {
  std::string text;
  while (at < json.size() && json[at] != '"') {
    char c = json[at++];
    if (c != '\\' || at >= json.size()) {
      text += c;
      continue;
    }
    char e = json[at++];
    switch (e) {
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'r': text += '\r'; break;
      case 'b': text += '\b'; break;
      case 'f': text += '\f'; break;
      case 'u': {
        unsigned code = static_cast<unsigned>(std::stoul(json.substr(at, 4), nullptr, 16));
        at += 4;
        if (code >= 0xD800 && code < 0xDC00 && json.compare(at, 2, "\\u") == 0) {
          unsigned low = static_cast<unsigned>(std::stoul(json.substr(at + 2, 4), nullptr, 16));
          at += 6;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (code < 0x80) {
          text += static_cast<char>(code);
        } else if (code < 0x800) {
          text += static_cast<char>(0xC0 | (code >> 6));
          text += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
          text += static_cast<char>(0xE0 | (code >> 12));
          text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          text += static_cast<char>(0xF0 | (code >> 18));
          text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
          text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          text += static_cast<char>(0x80 | (code & 0x3F));
        }
        break;
      }
      default: text += e;
    }
  }
  return text;
}

// Sends one remote control command and gives kitty's answer; "" when it
// does not answer.
std::string AskKitty(const ShellTerminal& terminal, const std::string& cmd, const std::string& payload) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::string path = terminal.folder + "/kitty";
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    std::string request = "\x1bP@kitty-cmd{\"cmd\":\"" + cmd + "\",\"version\":[0,26,5],\"payload\":" +
                          payload + "}\x1b\\";
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      auto start = Clock::now();
      while (answer.find("\x1b\\") == std::string::npos && ElapsedMs(start) < 5000) {
        pollfd in = {fd, POLLIN, 0};
        if (poll(&in, 1, 100) <= 0) continue;
        char buffer[65536];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  close(fd);
  return answer;
}

std::vector<std::string> KittyRows(ShellTerminal& terminal) {
  std::string answer = AskKitty(terminal, "get-text", "{\"extent\":\"screen\"}");
  std::size_t data = answer.find("\"data\":");
  if (data == std::string::npos) return {};
  std::size_t quote = answer.find('"', data + 7);
  return quote == std::string::npos ? std::vector<std::string>{} : Lines(JsonString(answer, quote + 1));
}

void PasteAtKitty(ShellTerminal& terminal, const std::string& text) {
  PasteWith(terminal, "clipboard", "ctrl+shift+v", text);
}

// alacritty, in a configuration of the terminal's own: F9 toggles its vi
// mode, where the screen is selected from its top row to its bottom row and
// copied to the clipboard.

bool OpenAlacritty(ShellTerminal& terminal, std::string& whyNot) {
  std::string config = terminal.folder + "/alacritty.yml";
  std::ofstream(config) << "window:\n  dimensions: {columns: " << terminal.setup.columns
                        << ", lines: 25}\n  title: terminal-test\n  dynamic_title: true\n"
                        << "key_bindings:\n  - { key: F9, action: ToggleViMode }\n";
  std::vector<std::string> command = {"alacritty", "--config-file", config, "-e"};
  for (const std::string& argument : ShellCommand(terminal)) command.push_back(argument);
  return OpenXClient(terminal, "alacritty", command, whyNot);
}

std::vector<std::string> AlacrittyRows(ShellTerminal& terminal) {
  static int count = 0;
  std::string marker = "not copied yet " + std::to_string(++count);
  if (!HoldSelection(terminal, "clipboard", marker)) return {};
  RunTool(Xdotool(terminal, {"key", "F9", "shift+h", "shift+v", "shift+l", "y", "F9"}));
  auto start = Clock::now();
  std::string text = marker;
  while (ElapsedMs(start) < 5000) {
    RunTool(Xclip(terminal, {"clipboard", "-o"}), &text, 2000);
    if (text != marker) break;
    usleep(20000);
  }
  StopSelection(terminal);
  return text == marker ? std::vector<std::string>{} : Lines(text);
}

void PasteAtAlacritty(ShellTerminal& terminal, const std::string& text) {
  PasteWith(terminal, "clipboard", "ctrl+shift+v", text);
}

// alacritty gives no size hints: the window is sized in pixels, by the
// size of a cell its first size shows.
bool ResizeAlacritty(ShellTerminal& terminal, int columns, int rows) {
  std::string geometry;
  RunTool(Xdotool(terminal, {"getwindowgeometry", "--shell", terminal.window}), &geometry);
  static std::map<std::string, std::pair<int, int>> cells;
  if (!cells.contains(terminal.folder)) {
    int width = 0, height = 0;
    std::smatch m;
    if (std::regex_search(geometry, m, std::regex("WIDTH=(\\d+)"))) width = std::stoi(m[1]);
    if (std::regex_search(geometry, m, std::regex("HEIGHT=(\\d+)"))) height = std::stoi(m[1]);
    if (width == 0 || height == 0) return false;
    cells[terminal.folder] = {width / terminal.setup.columns, height / 25};
  }
  auto [cellWidth, cellHeight] = cells[terminal.folder];
  if (RunTool(Xdotool(terminal, {"windowsize", terminal.window, std::to_string(columns * cellWidth),
                                 std::to_string(rows * cellHeight)})) != 0) {
    return false;
  }
  terminal.height = rows;
  return true;
}

// Emacs, a server of the terminal's own asked through emacsclient: its
// term (char mode, so that keys go straight to the terminal), shell and
// eshell buffers, each at 80 columns and 25 rows. In shell and eshell what
// is typed is text of the buffer until Enter sends the line; Backspace
// deletes in the buffer; C-c C-c and C-c C-z send the interrupt and the
// stop.

enum class EmacsBuffer { term, shell, eshell };

EmacsBuffer BufferKind(const ShellTerminal& terminal) {
  std::string name = terminal.setup.driver->testName;
  return name == "EmacsTerm" ? EmacsBuffer::term : name == "EmacsShell" ? EmacsBuffer::shell : EmacsBuffer::eshell;
}

const char* BufferName(const ShellTerminal& terminal) {
  switch (BufferKind(terminal)) {
    case EmacsBuffer::term: return "*terminal*";
    case EmacsBuffer::shell: return "*shell*";
    case EmacsBuffer::eshell: return "*eshell*";
  }
  return "";
}

// A Lisp string of bytes: every byte that is not printable ASCII, and the
// quote and the backslash, as three octal digits.
std::string LispString(const std::string& bytes) {
  std::string text = "\"";
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      text += octal;
    }
  }
  return text + "\"";
}

std::string AskEmacs(const ShellTerminal& terminal, const std::string& form) {
  std::string answer;
  RunTool({"emacsclient", "-s", terminal.folder + "/emacs", "--eval", form}, &answer);
  return answer;
}

bool OpenEmacs(ShellTerminal& terminal, std::string& whyNot) {
  std::string socketPath = terminal.folder + "/emacs";
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int null = open("/dev/null", O_RDWR);
    int log = open((terminal.folder + "/emacs.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    setsid();
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // eshell's history and the like go to the terminal's folder.
    setenv("HOME", terminal.folder.c_str(), 1);
    for (const std::string& entry : ShellEnvironment(terminal)) putenv(strdup(entry.c_str()));
    ExecTool({"emacs", "-Q", "--fg-daemon=" + socketPath});
  }
  terminal.server = pid;
  auto start = Clock::now();
  struct stat status = {};
  while (stat(socketPath.c_str(), &status) != 0 && ElapsedMs(start) < 10000) usleep(20000);
  if (AskEmacs(terminal, "t").find('t') == std::string::npos) {
    whyNot = "Emacs' server did not start: " + ReadWhole(terminal.folder + "/emacs.log");
    return false;
  }
  std::string switches;
  for (std::size_t i = 1; i < kShell.size(); ++i) switches += " " + LispString(kShell[i]);
  // Processes keep the size they are given, not that of a window.
  std::string setup = "(setq window-adjust-process-window-size-function (lambda (_p _w) nil)) ";
  switch (BufferKind(terminal)) {
    case EmacsBuffer::term:
      setup += "(require 'term) (with-current-buffer (make-term \"terminal\" " + LispString(kShell[0]) +
               " nil" + switches + ") (term-char-mode) (term-reset-size 25 80)"
               " (set-process-window-size (get-buffer-process (current-buffer)) 25 80))";
      break;
    case EmacsBuffer::shell:
      setup += "(setq explicit-shell-file-name " + LispString(kShell[0]) + " explicit-bash-args (list" + switches +
               ")) (shell \"*shell*\") (set-process-window-size (get-buffer-process \"*shell*\") 25 80)";
      break;
    case EmacsBuffer::eshell:
      // eshell runs no shell: its own prompt reads as bash's does here.
      setup += "(require 'eshell) (setq eshell-banner-message \"\" eshell-prompt-function (lambda ()"
               " (format \"[%d]$ \" eshell-last-command-status)) eshell-prompt-regexp \"^\\\\[[0-9]+\\\\]\\\\$ \")"
               " (setq exec-path (parse-colon-path (getenv \"PATH\"))) (eshell)";
      break;
  }
  AskEmacs(terminal, "(progn " + setup + " t)");
  if (AskEmacs(terminal, std::string("(if (get-buffer \"") + BufferName(terminal) + "\") 'there 'none)")
          .find("there") == std::string::npos) {
    whyNot = std::string("Emacs made no ") + BufferName(terminal) + " buffer";
    return false;
  }
  return true;
}

void CloseEmacs(ShellTerminal& terminal) {
  if (terminal.server <= 0) return;
  AskEmacs(terminal, "(let ((kill-emacs-query-functions nil)) (dolist (p (process-list)) (delete-process p)) (kill-emacs))");
  auto start = Clock::now();
  while (waitpid(terminal.server, nullptr, WNOHANG) == 0) {
    if (ElapsedMs(start) > 5000) {
      kill(terminal.server, SIGKILL);
      waitpid(terminal.server, nullptr, 0);
      break;
    }
    usleep(20000);
  }
  terminal.server = -1;
}

void TypeAtEmacs(ShellTerminal& terminal, const std::string& bytes) {
  std::string forms;
  if (BufferKind(terminal) == EmacsBuffer::term) {
    forms = "(term-send-raw-string " + LispString(bytes) + ")";
  } else {
    bool shell = BufferKind(terminal) == EmacsBuffer::shell;
    std::string text;
    auto flush = [&] {
      if (!text.empty()) forms += "(goto-char (point-max)) (insert " + LispString(text) + ")";
      text.clear();
    };
    for (char c : bytes) {
      if (c == '\r') {
        flush();
        forms += shell ? "(goto-char (point-max)) (comint-send-input)" : "(goto-char (point-max)) (eshell-send-input)";
      } else if (c == 8 || c == 127) {
        flush();
        forms += "(goto-char (point-max)) (delete-char -1)";
      } else if (c == 3) {
        flush();
        forms += shell ? "(comint-interrupt-subjob)" : "(eshell-interrupt-process)";
      } else if (c == 26) {
        flush();
        if (shell) forms += "(comint-stop-subjob)";
      } else {
        text += c;
      }
    }
    flush();
  }
  AskEmacs(terminal, std::string("(with-current-buffer \"") + BufferName(terminal) + "\" " + forms + " t)");
}

// A paste in an editor's buffer is text of the buffer, sent with the Enter
// that ends it; in term it comes as typing.
void PasteAtEmacs(ShellTerminal& terminal, const std::string& text) {
  if (BufferKind(terminal) == EmacsBuffer::term) {
    TypeAtEmacs(terminal, AsTyped(text));
    return;
  }
  std::string body = text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
  std::string send = BufferKind(terminal) == EmacsBuffer::shell ? "(comint-send-input)" : "(eshell-send-input)";
  AskEmacs(terminal, std::string("(with-current-buffer \"") + BufferName(terminal) +
                         "\" (goto-char (point-max)) (insert " + LispString(body) + ") " + send + " t)");
}

// The buffer from where the last clear left it (term: from the top of its
// screen), as UTF-8, written to a file by Emacs.
std::vector<std::string> EmacsRows(ShellTerminal& terminal) {
  std::string file = terminal.folder + "/buffer";
  std::string from = BufferKind(terminal) == EmacsBuffer::term
                         ? std::string("term-home-marker")
                         : "(min (point-max) " + std::to_string(terminal.printed + 1) + ")";
  // A name of its own: shell's libraries make "text" a special variable.
  AskEmacs(terminal, std::string("(let ((rows-read (with-current-buffer \"") + BufferName(terminal) +
                         "\" (buffer-substring-no-properties " + from +
                         " (point-max)))) (coding-system-for-write 'utf-8-unix)) (with-temp-file " +
                         LispString(file) + " (insert rows-read)) t)");
  return Lines(ReadWhole(file));
}

std::string EmacsTitle(ShellTerminal&) { return ""; }

bool EmacsEnded(ShellTerminal& terminal, int& status) {
  std::string answer = AskEmacs(terminal, std::string("(let ((p (get-buffer-process \"") + BufferName(terminal) +
                                              "\"))) (if (and p (process-live-p p)) -1 (if p (process-exit-status p) -2)))");
  status = -1;
  int value = std::atoi(answer.c_str());
  if (value == -1) return false;
  if (value >= 0) status = value;
  return true;
}

// term is resized as its window would resize it.
bool ResizeEmacsTerm(ShellTerminal& terminal, int columns, int rows) {
  std::string size = std::to_string(rows) + " " + std::to_string(columns);
  AskEmacs(terminal, "(with-current-buffer \"*terminal*\" (term-reset-size " + size +
                         ") (set-process-window-size (get-buffer-process (current-buffer)) " + size + ") t)");
  terminal.height = rows;
  return true;
}

// term is cleared by the shell's clear; a shell buffer is read from the
// prompt on (the prompt is a field of its own, which the row's start would
// stop at; an interrupt leaves blanks before it, where the keys' names
// would stand).
void ClearEmacs(ShellTerminal& terminal) {
  if (BufferKind(terminal) == EmacsBuffer::term) {
    TypeAtEmacs(terminal, "clear\r");
    return;
  }
  std::string at = AskEmacs(terminal, std::string("(with-current-buffer \"") + BufferName(terminal) +
                                          "\" (save-excursion (goto-char (point-max))"
                                          " (let ((inhibit-field-text-motion t)) (beginning-of-line))"
                                          " (skip-chars-forward \" \") (1- (point))))");
  terminal.printed = static_cast<std::size_t>(std::max(0, std::atoi(at.c_str())));
}

// ssh, on a pseudo-terminal read back as the bare one is, to a server of
// the terminal's own on 127.0.0.1 at a free port: its own host key, the
// terminal's key as the only one authorized, no other configuration.

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

bool Listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

std::string Quoted(const std::string& word) {
  std::string text = "'";
  for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// The server's sessions are its children; they go with the client's
// connection, the server after them.
void StopSshServer(ShellTerminal& terminal) {
  if (terminal.server <= 0) return;
  auto children = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream file(entry.path() / "stat");
      std::string stat;
      if (!std::getline(file, stat)) continue;
      std::size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(stat.substr(close + 1));
      char state = 0;
      long parent = 0;
      if (rest >> state >> parent && parent == terminal.server) ++count;
    }
    return count;
  };
  auto start = Clock::now();
  while (children() > 0 && ElapsedMs(start) < 5000) usleep(20000);
  kill(-terminal.server, SIGTERM);
  waitpid(terminal.server, nullptr, 0);
  terminal.server = -1;
}

bool OpenSsh(ShellTerminal& terminal, std::string& whyNot) {
  std::string sshd = access("/usr/sbin/sshd", X_OK) == 0 ? "/usr/sbin/sshd" : OnPath("sshd");
  if (sshd.empty()) {
    whyNot = "sshd is not installed";
    return false;
  }
  const std::string& folder = terminal.folder;
  for (const char* key : {"/host_key", "/key"}) {
    if (RunTool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", folder + key}) != 0) {
      whyNot = "ssh-keygen made no key";
      return false;
    }
  }
  std::filesystem::copy_file(folder + "/key.pub", folder + "/authorized_keys");
  // The server as root checks its separation folder, which a system without
  // a running server may lack.
  if (getuid() == 0) mkdir("/run/sshd", 0755);
  for (int attempt = 0; attempt < 3; ++attempt) {
    int port = FreePort();
    std::ofstream(folder + "/sshd_config")
        << "Port " << port << "\nListenAddress 127.0.0.1\nHostKey " << folder << "/host_key\n"
        << "AuthorizedKeysFile " << folder << "/authorized_keys\nPidFile none\nStrictModes no\n"
        << "UsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
        << "PermitRootLogin prohibit-password\nPrintMotd no\nPrintLastLog no\n";
    pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      int null = open("/dev/null", O_RDWR);
      int log = open((folder + "/sshd.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(null, 0);
      dup2(log, 1);
      dup2(log, 2);
      setsid();
      ExecTool({sshd, "-D", "-e", "-f", folder + "/sshd_config"});
    }
    terminal.server = pid;
    auto start = Clock::now();
    while (!Listening(port) && waitpid(pid, nullptr, WNOHANG) == 0 && ElapsedMs(start) < 5000) usleep(20000);
    if (!Listening(port)) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      terminal.server = -1;
      continue;
    }
    std::string hostKey = ReadWhole(folder + "/host_key.pub");
    std::ofstream(folder + "/known_hosts") << "[127.0.0.1]:" << port << " " << hostKey;
    std::string remote = "exec";
    for (const std::string& argument : ShellCommand(terminal)) remote += " " + Quoted(argument);
    std::vector<std::string> command = {OnPath("ssh"), "-tt", "-F", "/dev/null", "-i", folder + "/key",
                                        "-o", "IdentitiesOnly=yes", "-o", "UserKnownHostsFile=" + folder + "/known_hosts",
                                        "-o", "StrictHostKeyChecking=yes", "-o", "BatchMode=yes", "-o",
                                        "LogLevel=ERROR", "-p", std::to_string(port), "127.0.0.1", remote};
    PtyOptions options;
    options.columns = terminal.setup.columns;
    terminal.session = StartOnPty(command, options);
    terminal.screen = MakeVtScreen(terminal.setup.columns, 25);
    return terminal.session.pid > 0;
  }
  whyNot = "sshd did not listen: " + ReadWhole(folder + "/sshd.log");
  return false;
}

void CloseSsh(ShellTerminal& terminal) {
  EndSession(terminal.session);
  StopSshServer(terminal);
}

// Bytes typed at the bare pseudo-terminal go as they are; tmux and xterm
// take keys and text; screen's own terminal is a pseudo-terminal too. xterm
// sends each key as it is typed, which no program outruns: it does not
// tell its cursor.
const TerminalDriver kPty = {"pseudo-terminal", "Pty", {40, 80}, {},
                             {.tellTitle = true, .tellShellStatus = true, .runInLatin1 = true,
                              .showEveryByte = true, .typeBytesAsSent = true,
                              .keepsTyping = false, .jobControl = true},
                             OpenPty, ClosePty, TypeAtPty, PasteAtPty, PtyRows, PtyTitle, PtyEnded,
                             ResizePty, PtyCursor};
const TerminalDriver kTmux = {"tmux", "Tmux", {40, 60, 80, 200}, {"tmux"},
                              // Its panes are UTF-8 only.
                              {.tellTitle = true, .tellShellStatus = true, .runInLatin1 = false,
                               .showEveryByte = false, .typeBytesAsSent = false,
                               .keepsTyping = false, .jobControl = true},
                              OpenTmux, CloseTmux, TypeAtTmux, PasteAtTmux, TmuxRows, TmuxTitle,
                              TmuxEnded, ResizeTmux, TmuxCursor};
const TerminalDriver kScreen = {"screen", "Screen", {40, 80}, {"screen"},
                                // It translates for a window of its own encoding.
                                {.tellTitle = false, .tellShellStatus = false, .runInLatin1 = false,
                                 .showEveryByte = false, .typeBytesAsSent = false,
                                 .keepsTyping = false, .jobControl = true},
                                OpenScreen, CloseScreen, TypeAtPty, PasteAtScreen, ScreenHardcopy,
                                ScreenTitle, ScreenEnded, ResizeScreen, ScreenCursor};
const TerminalDriver kXterm = {"xterm", "Xterm", {60, 80}, {"xterm", "Xvfb", "xdotool", "xprop"},
                               {.tellTitle = true, .tellShellStatus = false, .runInLatin1 = true,
                                .showEveryByte = false, .typeBytesAsSent = false,
                                .keepsTyping = false, .jobControl = true},
                               OpenXterm, CloseXterm, TypeAtXterm, PasteAtXterm, XtermRows,
                               XtermTitle, XtermEnded, ResizeXterm, nullptr, PressAtX, nullptr};

// The X terminals tell their title by their window's name and go with
// their shell; none tells its cursor. urxvt and st set TERM to names with
// no title stack, so their title never changes.
constexpr TerminalCan kXCan = {.tellTitle = true, .tellShellStatus = false, .runInLatin1 = false,
                               .showEveryByte = false, .typeBytesAsSent = false, .keepsTyping = false,
                               .jobControl = true};
const TerminalDriver kUrxvt = {"urxvt", "Urxvt", {80}, {"urxvt", "Xvfb", "xdotool", "xprop", "xclip"},
                               kXCan, OpenUrxvt, CloseXClient, TypeAtXterm, PasteAtUrxvt, UrxvtRows,
                               XtermTitle, XtermEnded, ResizeByHints, nullptr, PressAtX, nullptr};
const TerminalDriver kSt = {"st", "St", {80}, {"st", "Xvfb", "xdotool", "xprop", "xclip"},
                            kXCan, OpenSt, CloseXClient, TypeAtXterm, PasteAtSt, StRows,
                            XtermTitle, XtermEnded, ResizeByHints, nullptr, PressAtX, nullptr};
const TerminalDriver kKitty = {"kitty", "Kitty", {80}, {"kitty", "Xvfb", "xdotool", "xprop", "xclip"},
                               kXCan, OpenKitty, CloseXClient, TypeAtXterm, PasteAtKitty, KittyRows,
                               XtermTitle, XtermEnded, ResizeByHints, nullptr, PressAtX, nullptr};
const TerminalDriver kAlacritty = {"alacritty", "Alacritty", {80},
                                   {"alacritty", "Xvfb", "xdotool", "xprop", "xclip"},
                                   kXCan, OpenAlacritty, CloseXClient, TypeAtXterm, PasteAtAlacritty,
                                   AlacrittyRows, XtermTitle, XtermEnded, ResizeAlacritty, nullptr, PressAtX,
                                   nullptr};
// Emacs' buffers tell no title; term is a terminal, shell and eshell keep
// what is typed as text and send it a line at a time, and eshell has no
// job control.
const TerminalDriver kEmacsTerm = {"Emacs' term", "EmacsTerm", {80}, {"emacs", "emacsclient"},
                                   {.tellTitle = false, .tellShellStatus = true, .runInLatin1 = false,
                                    .showEveryByte = false, .typeBytesAsSent = true, .keepsTyping = false,
                                    .jobControl = true},
                                   OpenEmacs, CloseEmacs, TypeAtEmacs, PasteAtEmacs, EmacsRows, EmacsTitle,
                                   EmacsEnded, ResizeEmacsTerm, nullptr, nullptr, ClearEmacs};
const TerminalDriver kEmacsShell = {"Emacs' shell", "EmacsShell", {80}, {"emacs", "emacsclient"},
                                    {.tellTitle = false, .tellShellStatus = true, .runInLatin1 = false,
                                     .showEveryByte = false, .typeBytesAsSent = true, .keepsTyping = true,
                                     .jobControl = true},
                                    OpenEmacs, CloseEmacs, TypeAtEmacs, PasteAtEmacs, EmacsRows, EmacsTitle,
                                    EmacsEnded, nullptr, nullptr, nullptr, ClearEmacs};
const TerminalDriver kEmacsEshell = {"Emacs' eshell", "EmacsEshell", {80}, {"emacs", "emacsclient"},
                                     {.tellTitle = false, .tellShellStatus = false, .runInLatin1 = false,
                                      .showEveryByte = false, .typeBytesAsSent = true, .keepsTyping = true,
                                      .jobControl = false},
                                     OpenEmacs, CloseEmacs, TypeAtEmacs, PasteAtEmacs, EmacsRows, EmacsTitle,
                                     EmacsEnded, nullptr, nullptr, nullptr, ClearEmacs};
// ssh's terminal is the bare pseudo-terminal, TERM=xterm passed on.
const TerminalDriver kSsh = {"ssh", "Ssh", {80}, {"ssh", "ssh-keygen"},
                             {.tellTitle = true, .tellShellStatus = true, .runInLatin1 = false,
                              .showEveryByte = true, .typeBytesAsSent = true, .keepsTyping = false,
                              .jobControl = true},
                             OpenSsh, CloseSsh, TypeAtPty, PasteAtPty, PtyRows, PtyTitle, PtyEnded,
                             ResizePty, PtyCursor};

}  // namespace

const std::vector<const TerminalDriver*>& TerminalDrivers() {
  static const std::vector<const TerminalDriver*> drivers = {&kPty, &kTmux, &kScreen, &kXterm};
  return drivers;
}

const std::vector<const TerminalDriver*>& RealTerminalDrivers() {
  static const std::vector<const TerminalDriver*> drivers = {&kUrxvt,      &kSt,          &kKitty, &kAlacritty,
                                                             &kEmacsTerm, &kEmacsShell, &kEmacsEshell, &kSsh};
  return drivers;
}

const TerminalDriver& TmuxDriver() { return kTmux; }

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
  const std::string shell = setup.shell.empty() ? kShell[0] : setup.shell[0];
  if (access(shell.c_str(), X_OK) != 0) {
    whyNot = shell + " is not installed";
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

void PressKeys(ShellTerminal& terminal, const std::vector<std::string>& keys) {
  // What an xterm sends for each, where the keys go as bytes.
  static const std::map<std::string, std::string> sent = {
      {"Left", "\x1b[D"},  {"Right", "\x1b[C"},   {"Up", "\x1b[A"},    {"Down", "\x1b[B"},
      {"Home", "\x1b[H"},  {"End", "\x1b[F"},     {"Prior", "\x1b[5~"}, {"Next", "\x1b[6~"},
      {"F1", "\x1bOP"},    {"F2", "\x1bOQ"},      {"F5", "\x1b[15~"},   {"F12", "\x1b[24~"},
      {"Tab", "\t"},       {"Escape", "\x1b"}};
  for (const std::string& key : keys) {
    if (terminal.setup.driver->press != nullptr) {
      terminal.setup.driver->press(terminal, key);
    } else if (auto bytes = sent.find(key); bytes != sent.end()) {
      TypeKeys(terminal, bytes->second);
    }
  }
}

bool ClearTerminal(ShellTerminal& terminal) {
  if (terminal.setup.driver->clear != nullptr) {
    terminal.setup.driver->clear(terminal);
  } else {
    TypeKeys(terminal, "clear\r");
  }
  static const std::regex prompt(R"(^\[\d+\]\$)");
  auto start = Clock::now();
  do {
    std::vector<std::string> rows = ScreenRows(terminal);
    if (rows.size() == 1 && std::regex_search(rows[0], prompt)) return true;
    usleep(20000);
  } while (ElapsedMs(start) < 8000);
  return false;
}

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

std::vector<std::string> Unwrapped(const std::vector<std::string>& rows, int width) {
  std::vector<std::string> lines;
  bool joining = false;
  for (const std::string& row : rows) {
    if (joining) {
      lines.back() += row;
    } else {
      lines.push_back(row);
    }
    joining = static_cast<int>(row.size()) == width;
  }
  return lines;
}

std::size_t RowWith(const std::vector<std::string>& rows, const std::string& text, std::size_t from) {
  for (std::size_t i = from; i < rows.size(); ++i) {
    if (rows[i].find(text) != std::string::npos) return i;
  }
  return rows.size();
}
