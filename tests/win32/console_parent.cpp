// Runs a command line in the console this process was started in, as a
// shell of Windows does: the child shares the console, Ctrl+C is left to
// it, and its exit status is shown and given back once it has ended.
#include <windows.h>

#include <cstdio>

namespace {

BOOL WINAPI LeaveToChild(DWORD) { return TRUE; }

}  // namespace

int wmain() {
  // The command line after this program's own name.
  const wchar_t* line = GetCommandLineW();
  bool quoted = false;
  while (*line != L'\0' && (quoted || *line != L' ')) {
    if (*line == L'"') quoted = !quoted;
    ++line;
  }
  while (*line == L' ') ++line;
  wchar_t command[4096];
  lstrcpynW(command, line, 4096);

  SetConsoleCtrlHandler(LeaveToChild, TRUE);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child = {};
  if (!CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
    std::fprintf(stderr, "cannot start the command\n");
    return 127;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  std::printf("[exit status %lu]\n", status);
  std::fflush(stdout);
  return static_cast<int>(status);
}
