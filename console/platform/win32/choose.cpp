// Which console a run gets on Windows. Standard input or output redirected
// to a pipe, a file or a device that is not a console (NUL): the piped
// dialogue, so that a script never gets a window. Otherwise a run that is its console's only process had that
// console made for it (Explorer, a shortcut, a double click): the console
// is given back and the run gets a window of its own. Every other run (cmd,
// PowerShell, a terminal) has its dialogue in the console it shares with
// the shell that started it.
#include <windows.h>

#include "console/platform/platform.h"
#include "console/platform/win32/platforms.h"

namespace {

// A pipe, a file or a device other than a console stands for the handle:
// NUL is a character device as the console is, and is told from it by
// having no console modes.
bool IsRedirected(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD type = GetFileType(handle);
  DWORD mode = 0;
  return type == FILE_TYPE_PIPE || type == FILE_TYPE_DISK ||
         (type == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) == 0);
}

#if CONSOLE_WINDOW
// The console was made for this process: no other process shares it. A
// process with no console at all counts as alone.
bool AloneOnConsole() {
  DWORD processes[2];
  DWORD count = GetConsoleProcessList(processes, 2);
  return count <= 1;
}
#endif

}  // namespace

const ConsolePlatform& ChooseConsolePlatform() {
  if (IsRedirected(STD_INPUT_HANDLE) || IsRedirected(STD_OUTPUT_HANDLE)) {
    return WindowsPipedPlatform();
  }
#if CONSOLE_WINDOW
  if (AloneOnConsole()) {
    FreeConsole();
    return GdiWindowPlatform();
  }
#endif
  return WindowsConsolePlatform();
}
