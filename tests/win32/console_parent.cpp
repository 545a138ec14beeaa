// Runs a command line in the console this process was started in, as a
// shell of Windows does: the child shares the console, Ctrl+C is left to
// it, and its exit status is shown and given back once it has ended.
//
//   console_parent [--break-key-at TEXT] [--screen-to FILE] COMMAND...
//
// With --break-key-at, once the console's screen shows TEXT, Ctrl+Break is
// put into the console's input as a key record (virtual key VK_CANCEL with
// Ctrl), as a console that takes the key as typed delivers it.
//
// With --screen-to, FILE holds what the console shows, for a test to read
// back: its first line "[title] " and the console's title as the command
// found it, then the screen's rows (blanks at their ends left off, the rows
// after the last with text left out), rewritten whenever the screen changes.
// Once the command has ended, the shell's part follows as a shell has it:
// "[exit status N]" on the console and in FILE, then "[input mode kept]"
// (or the mode before and after) and one line read from the console as a
// shell reads its next command, echoed by the console; FILE then ends with
// "[read] " and that line.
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

std::string Utf8(const std::wstring& text) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                  nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), bytes, nullptr,
                      nullptr);
  return utf8;
}

// The console's screen as rows of UTF-8 text, each without the blanks at
// its end, the empty rows after the last with text left out.
std::string ScreenRows() {
  HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return "";
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  std::string rows;
  if (GetConsoleScreenBufferInfo(screen, &info)) {
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    std::string pending;  // empty rows, written only when a row with text follows
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
      DWORD read = 0;
      if (!ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), {0, y}, &read)) break;
      std::wstring text(row.data(), read);
      while (!text.empty() && text.back() == L' ') text.pop_back();
      if (text.empty()) {
        pending += "\n";
        continue;
      }
      rows += pending + Utf8(text) + "\n";
      pending.clear();
    }
  }
  CloseHandle(screen);
  return rows;
}

// Writes text as the whole of the file, in one move, so that a reader
// never sees it half written.
void WriteWhole(const std::wstring& path, const std::string& text) {
  std::wstring partial = path + L".partial";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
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
  std::wstring screenTo;
  for (;;) {
    if (std::wcsncmp(line, L"--break-key-at ", 15) == 0) {
      NextWord(line);
      breakAt = NextWord(line);
    } else if (std::wcsncmp(line, L"--screen-to ", 12) == 0) {
      NextWord(line);
      screenTo = NextWord(line);
    } else {
      break;
    }
  }
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD modeBefore = 0;
  GetConsoleMode(input, &modeBefore);
  std::string titleLine;
  if (!screenTo.empty()) {
    wchar_t title[1024] = {};
    DWORD n = GetConsoleTitleW(title, 1024);
    titleLine = "[title] " + Utf8(std::wstring(title, n)) + "\n";
    WriteWhole(screenTo, titleLine);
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
  std::string shown;
  while (WaitForSingleObject(child.hProcess, screenTo.empty() ? INFINITE : 100) != WAIT_OBJECT_0) {
    std::string rows = ScreenRows();
    if (rows != shown) {
      shown = rows;
      WriteWhole(screenTo, titleLine + rows);
    }
  }
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  std::printf("[exit status %lu]\n", status);
  std::fflush(stdout);
  if (!screenTo.empty()) {
    std::string end = titleLine + ScreenRows();
    DWORD modeAfter = 0;
    GetConsoleMode(input, &modeAfter);
    char mode[64];
    if (modeAfter == modeBefore) {
      std::snprintf(mode, sizeof mode, "[input mode kept]\n");
    } else {
      std::snprintf(mode, sizeof mode, "[input mode %#lx, was %#lx]\n", modeAfter, modeBefore);
    }
    end += mode;
    WriteWhole(screenTo, end);
    // The next command, as a shell reads it from the console given back.
    wchar_t typed[256] = {};
    DWORD n = 0;
    ReadConsoleW(input, typed, 255, &n, nullptr);
    std::wstring answer(typed, n);
    while (!answer.empty() && (answer.back() == L'\n' || answer.back() == L'\r')) answer.pop_back();
    WriteWhole(screenTo, titleLine + ScreenRows() + mode + "[read] " + Utf8(answer) + "\n");
  }
  return static_cast<int>(status);
}
