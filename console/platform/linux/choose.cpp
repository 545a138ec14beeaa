// Which console a run gets. A run started from the desktop has no
// controlling terminal and no input of its own: a launcher gives /dev/null,
// nothing, a pipe it has already closed, or the virtual console its session
// was started from. It gets a window of its own, when a display is named and
// can be opened. Every other run keeps the terminal, so that a script that
// pipes input in, or a user at a terminal, never gets a window.
#include "console/platform/linux/choose.h"

#include <cstdlib>
#include <initializer_list>

#include "console/platform/platform.h"
#include "console/platform/terminal/terminal.h"

namespace {

// The virtual consoles of the text screen are the terminal devices of major
// number 4 below minor 64; the minors above are serial lines.
constexpr unsigned kVirtualConsoleMajor = 4;
constexpr unsigned kSerialLinesFrom = 64;

}  // namespace

// Without a display named no graphics library is loaded at all: probing
// for a display that is not there only gets the libraries' complaints on
// standard error (a run from cron, say).
bool DisplayIsNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

ConsoleKind ChooseConsoleKind(const StartFacts& facts) {
  if (!facts.displayNamed || facts.controllingTerminal) return ConsoleKind::terminal;
  switch (facts.input) {
    case StartInput::closed:
    case StartInput::otherDevice: return ConsoleKind::window;
    case StartInput::terminal:
      return facts.deviceMajor == kVirtualConsoleMajor && facts.deviceMinor < kSerialLinesFrom
                 ? ConsoleKind::window
                 : ConsoleKind::terminal;
    case StartInput::pipe: return facts.pipeDrained ? ConsoleKind::window : ConsoleKind::terminal;
    case StartInput::socket:
    case StartInput::file: return ConsoleKind::terminal;
  }
  return ConsoleKind::terminal;
}

#if CONSOLE_WINDOW
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/platform/posix/posix.h"
#include "console/platform/sdl/plugin.h"

namespace {

// A user at a terminal started the run, even when its input is redirected.
bool HasControllingTerminal() {
  int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// What standard input is; for a terminal its device, for a pipe whether
// it is drained: no byte in it and no writer left, so that a read would
// only ever see its end.
void LookAtInput(StartFacts& facts) {
  struct stat status = {};
  if (fstat(STDIN_FILENO, &status) != 0) {
    facts.input = StartInput::closed;
  } else if (isatty(STDIN_FILENO) == 1) {
    facts.input = StartInput::terminal;
    facts.deviceMajor = major(status.st_rdev);
    facts.deviceMinor = minor(status.st_rdev);
  } else if (S_ISFIFO(status.st_mode)) {
    facts.input = StartInput::pipe;
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    int waiting = 0;
    facts.pipeDrained = poll(&input, 1, 0) == 1 && (input.revents & POLLHUP) != 0 &&
                        ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0;
  } else if (S_ISSOCK(status.st_mode)) {
    facts.input = StartInput::socket;
  } else if (S_ISREG(status.st_mode)) {
    facts.input = StartInput::file;
  } else {
    facts.input = StartInput::otherDevice;
  }
}

// The window plugin beside the program (as built), else where it is
// installed relative to the program's folder; null when no display can be
// opened. A plugin that has run stays loaded: graphics libraries are not
// made to be unloaded.
//
// A run that gets the window but cannot load it has nobody at a terminal to
// fall back to: it says on standard error which plugin failed, why, and
// which package holds it, and ends as a console that cannot open does.
const ConsolePlatform* LoadWindowPlatform() {
  char executable[4096];
  std::string path(executable, ExecutablePath(executable, sizeof executable));
  std::string failed = kWindowPluginFile;
  std::string reason = "no path of the program's own";
  if (!path.empty()) {
    std::string folder = path.substr(0, path.rfind('/'));
    bool reasonFromAFile = false;
    for (const char* relative : {"/", "/" WINDOW_PLUGIN_FROM_PROGRAM "/"}) {
      std::string plugin = folder + relative + kWindowPluginFile;
      void* loaded = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
      auto entry = loaded == nullptr
                       ? nullptr
                       : reinterpret_cast<WindowPlatformEntry>(dlsym(loaded, kWindowPlatformEntry));
      if (entry != nullptr) return entry();
      // A plugin that is there and fails says more than one that is not.
      const char* error = dlerror();
      if (reasonFromAFile) continue;
      failed = plugin;
      reason = error != nullptr ? error : "no reason given";
      if (reason.starts_with(plugin + ": ")) reason.erase(0, plugin.size() + 2);
      reasonFromAFile = access(plugin.c_str(), F_OK) == 0;
    }
  }
  std::fprintf(stderr, "The console window's plugin %s cannot be loaded: %s; the package %s has it.\n",
               failed.c_str(), reason.c_str(), kWindowPackage);
  std::exit(255);
}

}  // namespace

const ConsolePlatform& ChooseConsolePlatform() {
  // The cheapest questions first: most runs are decided before /dev/tty.
  StartFacts facts = {};
  facts.displayNamed = DisplayIsNamed();
  if (facts.displayNamed) LookAtInput(facts);
  if (ChooseConsoleKind(facts) == ConsoleKind::window) {
    facts.controllingTerminal = HasControllingTerminal();
  }
  if (ChooseConsoleKind(facts) == ConsoleKind::terminal) return TerminalPlatform();
  const ConsolePlatform* window = LoadWindowPlatform();
  return window != nullptr ? *window : TerminalPlatform();
}

#else

// Built without the window: every run keeps the terminal.
const ConsolePlatform& ChooseConsolePlatform() { return TerminalPlatform(); }

#endif
