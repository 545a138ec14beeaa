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

#include <cstdio>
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
  if (!DisplayIsNamed() || InputIsGiven() || HasControllingTerminal()) return TerminalPlatform();
  const ConsolePlatform* window = LoadWindowPlatform();
  return window != nullptr ? *window : TerminalPlatform();
}

#else

// Built without the window: every run keeps the terminal.
const ConsolePlatform& ChooseConsolePlatform() { return TerminalPlatform(); }

#endif
