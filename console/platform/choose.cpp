// Which console a run gets. A run started from the desktop has no
// controlling terminal and no input of its own (a launcher gives /dev/null or
// nothing): it gets a window of its own, when a display is named and can be
// opened. Every other run keeps the terminal, so that a script that pipes
// input in, or a user at a terminal, never gets a window.
#include "console/platform/platform.h"

#if CONSOLE_WINDOW
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "console/platform/system/posix.h"
#include "console/platform/window_plugin.h"

namespace {

// A user at a terminal started the run, even when its input is redirected.
bool HasControllingTerminal() {
  int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Standard input is a terminal, a pipe, a socket or a file: someone gave
// the run its input. A closed standard input gives nothing.
bool InputIsGiven() {
  struct stat status = {};
  if (fstat(STDIN_FILENO, &status) != 0) return false;
  return isatty(STDIN_FILENO) == 1 || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ||
         S_ISREG(status.st_mode);
}

// A display is named for the run. Without one no graphics library is
// loaded at all: probing for a display that is not there only gets the
// libraries' complaints on standard error (a run from cron, say).
bool DisplayIsNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// The window plugin beside the program (as built), else where it is
// installed relative to the program's folder; null when neither loads or
// no display can be opened. A plugin that has run stays loaded: graphics
// libraries are not made to be unloaded.
const ConsolePlatform* LoadWindowPlatform() {
  char executable[4096];
  std::string path(executable, ExecutablePath(executable, sizeof executable));
  if (path.empty()) return nullptr;
  std::string folder = path.substr(0, path.rfind('/'));
  for (const char* relative : {"/", "/" WINDOW_PLUGIN_FROM_PROGRAM "/"}) {
    std::string plugin = folder + relative + kWindowPluginFile;
    void* loaded = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (loaded == nullptr) continue;
    auto entry = reinterpret_cast<WindowPlatformEntry>(dlsym(loaded, kWindowPlatformEntry));
    return entry != nullptr ? entry() : nullptr;
  }
  return nullptr;
}

}  // namespace

const ConsolePlatform& ChooseConsolePlatform() {
  // The cheapest questions first: most runs are decided before /dev/tty.
  if (!DisplayIsNamed() || InputIsGiven() || HasControllingTerminal()) return TerminalPlatform();
  const ConsolePlatform* window = LoadWindowPlatform();
  return window != nullptr ? *window : TerminalPlatform();
}

#else

// Built without the window: every run keeps the terminal.
const ConsolePlatform& ChooseConsolePlatform() { return TerminalPlatform(); }

#endif
