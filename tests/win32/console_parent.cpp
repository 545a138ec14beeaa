// Runs a command line in the console this process was started in, as a
// shell of Windows does: the child shares the console, Ctrl+C is left to
// it, and its exit status is shown and given back once it has ended.
//
//   console_parent [--break-key-at TEXT] COMMAND...
//
// With --break-key-at, once the console's screen shows TEXT, Ctrl+Break is
// put into the console's input as a key record (virtual key VK_CANCEL with
// Ctrl), as a console that takes the key as typed delivers it.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

BOOL WINAPI LeaveToChild(DWORD) { return TRUE; }

// The next word of a command line, in quotes or up to a blank; line moves
// past it and the blanks after it.
std::wstring NextWord(const wchar_t*& line) {
  std::wstring word;
  bool quoted = false;
  while (*line != L'\0' && (quoted || *line != L' ')) {
    if (*line == L'"') {
      quoted = !quoted;
    } else {
      word += *line;
    }
    ++line;
  }
  while (*line == L' ') ++line;
  return word;
}

// The console's screen buffer shows text somewhere.
bool ScreenShows(const std::wstring& text) {
  HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return false;
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  bool found = false;
  if (GetConsoleScreenBufferInfo(screen, &info)) {
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    std::wstring all(cells, L' ');
    DWORD read = 0;
    if (ReadConsoleOutputCharacterW(screen, all.data(), cells, {0, 0}, &read)) {
      found = all.find(text) != std::wstring::npos;
    }
  }
  CloseHandle(screen);
  return found;
}

// Ctrl+Break pressed and let go, as key records of the console's input.
bool TypeBreakKey() {
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return false;
  INPUT_RECORD records[2] = {};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    key.bKeyDown = i == 0;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = VK_CANCEL;
    key.wVirtualScanCode = 0x46;
    key.dwControlKeyState = LEFT_CTRL_PRESSED | ENHANCED_KEY;
  }
  DWORD written = 0;
  bool typed = WriteConsoleInputW(input, records, 2, &written) && written == 2;
  CloseHandle(input);
  return typed;
}

}  // namespace

int wmain() {
  // The command line after this program's own name.
  const wchar_t* line = GetCommandLineW();
  NextWord(line);
  std::wstring breakAt;
  if (std::wcsncmp(line, L"--break-key-at ", 15) == 0) {
    NextWord(line);
    breakAt = NextWord(line);
  }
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
  if (!breakAt.empty()) {
    // Ten seconds for the text to show.
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
      shown = ScreenShows(breakAt);
      if (!shown && WaitForSingleObject(child.hProcess, 100) == WAIT_OBJECT_0) break;
    }
    if (!shown || !TypeBreakKey()) std::printf("[no break key typed]\n");
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  std::printf("[exit status %lu]\n", status);
  std::fflush(stdout);
  return static_cast<int>(status);
}
