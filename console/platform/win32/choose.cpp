// Which console a run gets on Windows. Standard input or output redirected
// to a pipe or a file: the piped dialogue, so that a script never gets a
// window. Otherwise the window program (no console of its own, as Explorer,
// the Start menu and shortcuts start it) gets its window, and with it the
// keyboard. A console program that is its console's only process had that
// console made for it (a double click on the console program): the console
// is given back and the run gets a window of its own, whatever devices its
// standard handles stand for. A run that shares its console with the shell
// that started it (cmd, PowerShell, a terminal) has its dialogue in that
// console, unless one of the two is a device that is no console (NUL): then
// it is the piped dialogue's, as for a pipe.
#include <windows.h>

#include "console/platform/platform.h"
#include "console/platform/win32/platforms.h"

namespace {

// A pipe or a file stands for the handle.
bool IsRedirected(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD type = GetFileType(handle);
  return type == FILE_TYPE_PIPE || type == FILE_TYPE_DISK;
}

// A device other than a console stands for the handle: NUL is a character
// device as the console is, and is told from it by having no console modes.
bool IsOtherDevice(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) == 0;
}

#if CONSOLE_WINDOW
// The console was made for this process: no other process shares it.
bool AloneOnConsole() {
  DWORD processes[2];
  DWORD count = GetConsoleProcessList(processes, 2);
  return count == 1;
}
#endif

}  // namespace

const ConsolePlatform& ChooseConsolePlatform() {
  if (IsRedirected(STD_INPUT_HANDLE) || IsRedirected(STD_OUTPUT_HANDLE)) {
    return WindowsPipedPlatform();
  }
#if CONSOLE_WINDOW
  if (GetConsoleWindow() == nullptr) return GdiWindowPlatform();
  if (AloneOnConsole()) {
    FreeConsole();
    return GdiWindowPlatform();
  }
#endif
  if (IsOtherDevice(STD_INPUT_HANDLE) || IsOtherDevice(STD_OUTPUT_HANDLE)) {
    return WindowsPipedPlatform();
  }
  return WindowsConsolePlatform();
}
