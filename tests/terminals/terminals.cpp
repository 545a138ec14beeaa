#include "tests/terminals/terminals.h"

#include <fcntl.h>
#include <poll.h>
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
      // F9 prints the screen to a file, F8 pastes the cut buffer.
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
  if (OnPath("xterm").empty()) {
    whyNot = "xterm is not installed";
    return false;
  }
  // A display that went away under a busy machine is started afresh once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!StartDisplay(whyNot)) return false;
    if (StartXterm(terminal, whyNot)) return true;
    StopDisplay();
  }
  return false;
}

bool OpenTmux(ShellTerminal& terminal, std::string& whyNot) {
  if (OnPath("tmux").empty()) {
    whyNot = "tmux is not installed";
    return false;
  }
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

std::vector<std::string> Screen(const ShellTerminal& terminal, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"screen", "-S", terminal.socket});
  return arguments;
}

// GNU screen attached to a pseudo-terminal of the setup's width, as a user
// runs it in a terminal window; its screen is read back with hardcopy.
bool OpenScreen(ShellTerminal& terminal, std::string& whyNot) {
  if (OnPath("screen").empty()) {
    whyNot = "screen is not installed";
    return false;
  }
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

std::vector<std::string> ScreenHardcopy(ShellTerminal& terminal) {
  std::string file = terminal.folder + "/hardcopy";
  std::string text;
  // The command is asked again while the session is not there yet.
  auto start = Clock::now();
  while (ElapsedMs(start) < 5000) {
    std::remove(file.c_str());
    RunTool(Screen(terminal, {"-X", "hardcopy", file}));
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

bool OpenPty(ShellTerminal& terminal) {
  PtyOptions options;
  options.environment = ShellEnvironment(terminal);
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

}  // namespace

std::string SetupName(const TerminalSetup& setup) {
  const char* kind = setup.kind == TerminalKind::pty      ? "pseudo-terminal"
                     : setup.kind == TerminalKind::tmux   ? "tmux"
                     : setup.kind == TerminalKind::screen ? "screen"
                                                          : "xterm";
  return std::string(kind) + ", " + std::to_string(setup.columns) + " columns";
}

bool OpenShellTerminal(ShellTerminal& terminal, const TerminalSetup& setup, std::string& whyNot) {
  terminal.setup = setup;
  if (access(kShell[0].c_str(), X_OK) != 0) {
    whyNot = "bash is not installed";
    return false;
  }
  char folder[] = "/tmp/terminal-test-XXXXXX";
  if (mkdtemp(folder) == nullptr) return false;
  terminal.folder = folder;
  bool open = setup.kind == TerminalKind::pty      ? OpenPty(terminal)
              : setup.kind == TerminalKind::tmux   ? OpenTmux(terminal, whyNot)
              : setup.kind == TerminalKind::screen ? OpenScreen(terminal, whyNot)
                                                   : OpenXterm(terminal, whyNot);
  if (!open) return false;
  if (!WaitForPrompts(terminal, 1, 10000)) {
    whyNot = "the shell's prompt did not come in " + SetupName(setup);
    return false;
  }
  return true;
}

void CloseShellTerminal(ShellTerminal& terminal) {
  switch (terminal.setup.kind) {
    case TerminalKind::pty:
      EndSession(terminal.session);
      break;
    case TerminalKind::tmux:
      if (!terminal.socket.empty()) RunTool(Tmux(terminal, {"kill-server"}));
      break;
    case TerminalKind::screen:
      if (!terminal.socket.empty()) RunTool(Screen(terminal, {"-X", "quit"}));
      EndSession(terminal.session);
      break;
    case TerminalKind::xterm:
      if (terminal.xterm > 0) {
        kill(terminal.xterm, SIGKILL);
        waitpid(terminal.xterm, nullptr, 0);
        terminal.xterm = -1;
      }
      break;
  }
  if (!terminal.folder.empty()) RunTool({"rm", "-rf", terminal.folder});
}

void StopXtermDisplay() { StopDisplay(); }

void TypeKeys(ShellTerminal& terminal, const std::string& bytes) {
  switch (terminal.setup.kind) {
    case TerminalKind::pty:
    case TerminalKind::screen:
      Type(terminal.session, bytes);
      break;
    case TerminalKind::tmux: {
      // ASCII as key codes, anything else as literal UTF-8 text.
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
      break;
    }
    case TerminalKind::xterm: {
      // Printable runs are typed; other bytes are the keys that send them.
      std::size_t i = 0;
      while (i < bytes.size()) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 32 && c != 127) {
          std::size_t end = i;
          while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 32 &&
                 bytes[end] != 127) {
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
        std::string key = c == '\r'             ? "Return"
                          : c == 8 || c == 127  ? "BackSpace"
                          : c == 27             ? "Escape"
                                                : std::string("ctrl+") + static_cast<char>('a' + c - 1);
        RunTool(Xdotool(terminal, {"key", key}));
        ++i;
      }
      break;
    }
  }
}

namespace {

// Where the terminal's cursor is; false where the terminal does not say.
bool CursorOf(ShellTerminal& terminal, int& row, int& column) {
  switch (terminal.setup.kind) {
    case TerminalKind::pty:
      ScreenRows(terminal);
      row = terminal.screen.row;
      column = terminal.screen.column + (terminal.screen.wrapPending ? 1 : 0);
      return true;
    case TerminalKind::tmux: {
      std::string at = TmuxOutput(terminal, {"display-message", "-p", "-t", "main", "#{cursor_y} #{cursor_x}"});
      return std::sscanf(at.c_str(), "%d %d", &row, &column) == 2;
    }
    case TerminalKind::screen: {
      std::string info;
      RunTool(Screen(terminal, {"-Q", "info"}), &info);
      return std::sscanf(info.c_str(), "(%d,%d)", &column, &row) == 2;
    }
    case TerminalKind::xterm:
      break;
  }
  return false;
}

}  // namespace

void TypeInPieces(ShellTerminal& terminal, const std::string& text) {
  constexpr std::size_t kPiece = 32;
  for (std::size_t at = 0; at < text.size(); at += kPiece) {
    int row = 0, column = 0;
    bool known = CursorOf(terminal, row, column);
    TypeKeys(terminal, text.substr(at, kPiece));
    // xterm sends each key as it is typed, which no program outruns.
    if (!known) continue;
    auto start = Clock::now();
    int nowRow = row, nowColumn = column;
    while (ElapsedMs(start) < 5000 && CursorOf(terminal, nowRow, nowColumn) && nowRow == row &&
           nowColumn == column) {
      usleep(5000);
    }
  }
}

void PasteText(ShellTerminal& terminal, const std::string& text) {
  switch (terminal.setup.kind) {
    case TerminalKind::pty: {
      std::string typed = text;
      for (char& c : typed) {
        if (c == '\n') c = '\r';
      }
      Type(terminal.session, typed);
      break;
    }
    case TerminalKind::screen: {
      std::string typed = text;
      for (char& c : typed) {
        if (c == '\n') c = '\r';
      }
      RunTool(Screen(terminal, {"-X", "stuff", typed}));
      break;
    }
    case TerminalKind::tmux:
      RunTool(Tmux(terminal, {"set-buffer", "-b", "paste", "--", text}));
      RunTool(Tmux(terminal, {"paste-buffer", "-d", "-b", "paste", "-t", "main"}));
      break;
    case TerminalKind::xterm:
      RunTool({"env", "DISPLAY=" + terminal.display, "xprop", "-root", "-format", "CUT_BUFFER0",
               "8s", "-set", "CUT_BUFFER0", text});
      RunTool(Xdotool(terminal, {"key", "F8"}));
      break;
  }
}

std::vector<std::string> ScreenRows(ShellTerminal& terminal) {
  switch (terminal.setup.kind) {
    case TerminalKind::pty:
      ReadOutput(terminal.session, 10);
      VtFeed(terminal.screen, terminal.session.output.substr(terminal.shown));
      terminal.shown = terminal.session.output.size();
      return VtRows(terminal.screen);
    case TerminalKind::tmux:
      return Lines(TmuxOutput(terminal, {"capture-pane", "-p", "-t", "main"}));
    case TerminalKind::screen:
      return ScreenHardcopy(terminal);
    case TerminalKind::xterm:
      return XtermRows(terminal);
  }
  return {};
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

std::string TitleOf(ShellTerminal& terminal) {
  switch (terminal.setup.kind) {
    case TerminalKind::screen:
      return "";
    case TerminalKind::pty:
      ScreenRows(terminal);
      return terminal.screen.title;
    case TerminalKind::tmux: {
      std::string title = TmuxOutput(terminal, {"display-message", "-p", "-t", "main", "#{pane_title}"});
      return title.substr(0, title.find('\n'));
    }
    case TerminalKind::xterm: {
      std::string line;
      RunTool({"env", "DISPLAY=" + terminal.display, "xprop", "-id", terminal.window, "WM_NAME"}, &line);
      std::size_t first = line.find('"'), last = line.rfind('"');
      return first == std::string::npos || last == first ? "" : line.substr(first + 1, last - first - 1);
    }
  }
  return "";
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

bool ShellEnded(ShellTerminal& terminal, int& status) {
  status = -1;
  switch (terminal.setup.kind) {
    case TerminalKind::screen:
      // screen ends with its last window, and says nothing of how it ended.
      return !StillRunningAfter(terminal.session, 0);
    case TerminalKind::pty:
      if (StillRunningAfter(terminal.session, 0)) return false;
      status = terminal.session.status;
      return true;
    case TerminalKind::tmux: {
      std::string dead =
          TmuxOutput(terminal, {"display-message", "-p", "-t", "main", "#{pane_dead} #{pane_dead_status}"});
      if (!dead.starts_with("1")) return false;
      status = std::atoi(dead.c_str() + 2);
      return true;
    }
    case TerminalKind::xterm: {
      if (terminal.xterm < 0) return true;
      int waitStatus = 0;
      if (waitpid(terminal.xterm, &waitStatus, WNOHANG) != terminal.xterm) return false;
      terminal.xterm = -1;
      return true;
    }
  }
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

bool ResizeTerminal(ShellTerminal& terminal, int columns, int rows) {
  if (terminal.setup.kind != TerminalKind::tmux) return false;
  return RunTool(Tmux(terminal, {"resize-window", "-t", "main", "-x", std::to_string(columns), "-y",
                                 std::to_string(rows)})) == 0;
}
