#include "console/platform/win32/system.h"

#include <iterator>

namespace {

HANDLE controlNoted = nullptr;         // set by the handler, reset by TakeControlEvents
volatile LONG breakNoted = 0;          // Ctrl+C or Ctrl+Break came
volatile LONG closeNoted = 0;          // the console closes, the user logs off or the system shuts down
void (*giveBackBeforeEnd)() = nullptr;  // what the platform gives back on the ways out it does not see

// The time the dialogue has to end the run itself after a close: the
// system ends the process on its own some seconds after the close.
constexpr DWORD kCloseGraceMs = 3000;

// The console goes away (its close, the end of the session): noted for the
// waits, so that the dialogue ends the run itself, with 255 during a run and
// with the status it had after the verdict. The process ends as soon as
// this returns, so it gives the dialogue its time first.
[[noreturn]] void EndWithConsole() {
  InterlockedExchange(&closeNoted, 1);
  SetEvent(controlNoted);
  Sleep(kCloseGraceMs);
  if (giveBackBeforeEnd != nullptr) giveBackBeforeEnd();
  ExitProcess(255);
}

// Runs on a thread of the system's own. It only notes the event for the
// waits; the dialogue ends the run from its own thread.
BOOL WINAPI OnControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      InterlockedExchange(&breakNoted, 1);
      SetEvent(controlNoted);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      EndWithConsole();
    default:
      return FALSE;
  }
}

// The hidden window's messages: the session may end; when it does, the
// console goes with it.
LRESULT CALLBACK OnSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wParam) EndWithConsole();
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// A hidden top-level window and its messages, on a thread of their own.
DWORD WINAPI SessionWatcher(void*) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = OnSessionMessage;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"ConsoleSessionWatcher";
  if (RegisterClassW(&windowClass) == 0) return 1;
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
  if (window == nullptr) return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

// A crash gives the console back before the system reports it.
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  if (giveBackBeforeEnd != nullptr) giveBackBeforeEnd();
  return EXCEPTION_CONTINUE_SEARCH;
}

// The keys that were down as the box opened, each until its release.
bool heldFromBefore[256];

// Sees each key message before the box's loop takes it: a press of a key
// held from before the box, and any repeat (the key was down already), is
// dropped, so that only a fresh press answers the box.
LRESULT CALLBACK DropHeldKeys(int code, WPARAM key, LPARAM flags) {
  if (code >= 0 && key < std::size(heldFromBefore)) {
    bool released = (flags & (LPARAM{1} << 31)) != 0;
    bool repeat = (flags & (LPARAM{1} << 30)) != 0;
    if (released) {
      heldFromBefore[key] = false;
    } else if (repeat || heldFromBefore[key]) {
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, key, flags);
}

// Notes the keys down now, as this thread has seen them, and watches the
// thread's key messages until the hook given back is removed; null where
// no hook can be set.
HHOOK IgnoreKeysHeldFromBefore() {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  for (std::size_t key = 0; key < std::size(heldFromBefore); ++key) {
    heldFromBefore[key] = (keys[key] & 0x80) != 0;
  }
  return SetWindowsHookExW(WH_KEYBOARD, DropHeldKeys, nullptr, GetCurrentThreadId());
}

}  // namespace

bool RouteControlEvents() {
  controlNoted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (controlNoted == nullptr) return false;
  SetUnhandledExceptionFilter(OnCrash);
  // A parent that ignored Ctrl+C (start /b) passed that on: the break key
  // is the user's all the same.
  SetConsoleCtrlHandler(nullptr, FALSE);
  return SetConsoleCtrlHandler(OnControl, TRUE) != 0;
}

void WatchSessionEnd() {
  if (controlNoted == nullptr) controlNoted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (controlNoted == nullptr) return;
  HANDLE thread = CreateThread(nullptr, 64 * 1024, SessionWatcher, nullptr, 0, nullptr);
  if (thread != nullptr) CloseHandle(thread);
}

HANDLE ControlEventsNoted() { return controlNoted; }

void TakeControlEvents(ConsoleEvents& events) {
  // Reset first: an event that comes while the flags are read sets it again.
  ResetEvent(controlNoted);
  if (InterlockedExchange(&breakNoted, 0) != 0) events.breakKey = true;
  if (closeNoted != 0) events.closed = true;
}

void SetGiveBack(void (*giveBack)()) { giveBackBeforeEnd = giveBack; }

std::wstring WideFromUtf8(const char* text, std::size_t length) {
  if (length == 0) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), wide.data(), n);
  return wide;
}

std::string Utf8FromWide(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

std::size_t ExecutablePath(char* buffer, std::size_t capacity) {
  // The longest path the system has; a path that fills the buffer was cut.
  static wchar_t wide[32768];
  DWORD n = GetModuleFileNameW(nullptr, wide, sizeof wide / sizeof wide[0]);
  if (n == 0 || n >= sizeof wide / sizeof wide[0]) return 0;
  std::string path = Utf8FromWide(wide, n);
  if (path.empty() || path.size() >= capacity) return 0;
  path.copy(buffer, path.size());
  return path.size();
}

ClockReading LocalTime() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

void SystemErrorBox(const std::wstring& text) {
  HHOOK hook = IgnoreKeysHeldFromBefore();
  MessageBoxW(nullptr, text.c_str(), nullptr, MB_ICONSTOP | MB_OK | MB_SYSTEMMODAL);
  if (hook != nullptr) UnhookWindowsHookEx(hook);
}
