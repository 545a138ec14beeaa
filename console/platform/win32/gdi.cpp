// The console as a window of its own on the Windows desktop: the 80 x 25
// screen drawn with GDI in a fixed-pitch font, black on white, the system's
// caret at the cursor's cell while the dialogue waits for a key, and the
// system's message box for a run-time error. Its size and font for the
// monitor it is on are fitted in fit.cpp.
//
// One window procedure hands each message to a small function of its own;
// the messages are taken only where the dialogue lets the console act: while
// it collects events, while the inactive window is held, and while the error
// box is shown (the box's own loop). Between those the window is not
// repainted, as a console that is busy is not.
//
// Taken from the window's messages:
//   WM_CHAR         typed characters, one Windows-1252 code each (layouts,
//                   dead keys and input methods arrive here); Backspace 8,
//                   Enter 13, Ctrl+letter its control code, Ctrl+C the break key
//   WM_KEYDOWN      Ctrl+Break, the other break key
//   WM_CLOSE        the user closing the console
//   WM_SETFOCUS,    the caret, which shows only in the focused window
//   WM_KILLFOCUS
//   WM_DPICHANGED   the font at the new monitor's scale, the window refitted
//   WM_PAINT        the screen as it is now
// The end of the session comes to a hidden window of its own (system.cpp)
// and counts as the user's close.
#include <windows.h>
#include <windowsx.h>

// The table's entries keep the interface's names, not the Win32 macros'.
#undef DrawText

#include <algorithm>
#include <new>
#include <string>

#include "console/platform/common/codepage.h"
#include "console/platform/common/keys.h"
#include "console/platform/common/screen.h"
#include "console/platform/system.h"
#include "console/platform/win32/fit.h"
#include "console/platform/win32/platforms.h"
#include "console/platform/win32/system.h"

namespace {

// The faces tried in turn: fixed-pitch fonts that every Windows has.
constexpr const wchar_t* kFontFaces[] = {L"Consolas", L"Courier New"};

constexpr wchar_t kWindowClass[] = L"ConsoleWindow";

struct WindowState {
  HWND window;             // the console window; null before it opens and once it is closed
  ConsoleScreen* screen;   // the 80 x 25 screen, taken at the open
  const wchar_t* face;     // the font face found at start-up
  HFONT font;              // the face at the window's size
  int cellWidth;           // one cell of the screen, in pixels
  int cellHeight;
  UINT dpi;                // the resolution of the window's monitor
  bool focused;            // the window has the keyboard focus
  bool caretWanted;        // the dialogue waits for a key: the caret belongs at the cursor
  bool caretMade;          // the window owns the system's caret
  bool boxShown;           // the error box is up
  bool closed;             // the user closed the console
  ConsoleEvents* events;   // where typed keys go while events are collected; null otherwise
  std::size_t room;        // how many more keys events takes
};

WindowState state;

// The fitted font becomes the window's, at the resolution it was fitted for.
void TakeFont(const FittedFont& fitted, UINT dpi) {
  if (state.font != nullptr) DeleteObject(state.font);
  state.font = fitted.font;
  state.cellWidth = fitted.cellWidth;
  state.cellHeight = fitted.cellHeight;
  state.dpi = dpi;
}

// --- The caret -----------------------------------------------------------

// The caret is a bar across the bottom of the cursor's cell.
int CaretHeight() { return std::max(2, state.cellHeight / 6); }

void PlaceCaret() {
  if (!state.caretMade) return;
  SetCaretPos(state.screen->column * state.cellWidth,
              (state.screen->line + 1) * state.cellHeight - CaretHeight());
}

// The caret is there while a read waits in the focused window, and gone
// otherwise; the system blinks it.
void UpdateCaret() {
  bool wanted = state.window != nullptr && state.caretWanted && state.focused && !state.boxShown;
  if (wanted && !state.caretMade) {
    state.caretMade = CreateCaret(state.window, nullptr, state.cellWidth, CaretHeight()) != 0;
    PlaceCaret();
    if (state.caretMade) ShowCaret(state.window);
  } else if (!wanted && state.caretMade) {
    DestroyCaret();
    state.caretMade = false;
  }
}

// --- Messages ------------------------------------------------------------

void DeliverTyped(int code) {
  if (state.events != nullptr) DeliverKey(*state.events, state.room, code);
}

void OnPaint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  HGDIOBJ before = SelectObject(dc, state.font);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
  int advances[kScreenColumns];
  std::fill(std::begin(advances), std::end(advances), state.cellWidth);
  for (int line = 0; line < kScreenLines; ++line) {
    RECT row = {0, line * state.cellHeight, kScreenColumns * state.cellWidth,
                (line + 1) * state.cellHeight};
    RECT overlap;
    if (!IntersectRect(&overlap, &row, &paint.rcPaint)) continue;
    // Each cell one UTF-16 unit: every glyph of the code page is in the
    // basic plane, and a code that draws nothing shows as "?".
    std::string utf8;
    for (std::uint8_t code : state.screen->cells[line]) AppendGlyph(utf8, code);
    wchar_t text[kScreenColumns];
    int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text,
                                    kScreenColumns);
    ExtTextOutW(dc, 0, row.top, ETO_OPAQUE | ETO_CLIPPED, &row, text,
                static_cast<UINT>(count), advances);
  }
  // Whatever of the inside lies beyond the screen's cells is blank.
  RECT inside;
  GetClientRect(window, &inside);
  RECT right = {kScreenColumns * state.cellWidth, 0, inside.right, inside.bottom};
  RECT below = {0, kScreenLines * state.cellHeight, inside.right, inside.bottom};
  FillRect(dc, &right, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  FillRect(dc, &below, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SelectObject(dc, before);
  EndPaint(window, &paint);
}

// OnPaint covers every pixel, so the background is never erased first.
BOOL OnEraseBkgnd(HWND, HDC) { return TRUE; }

void OnChar(HWND, wchar_t unit, int) {
  if (unit >= 0xD800 && unit <= 0xDFFF) return;  // outside the basic plane: not in the code page
  bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  if (unit == 8 || unit == 13 || (control && unit >= 1 && unit <= 26)) {
    DeliverTyped(unit);  // Ctrl+C (3) is the break key, which DeliverKey knows
  } else if (unit >= 32 && unit != 127) {
    DeliverTyped(CodeFromUnicode(unit));
  }
}

void OnKeyDown(HWND, UINT key, BOOL, int, UINT) {
  if (key == VK_CANCEL && state.events != nullptr) state.events->breakKey = true;  // Ctrl+Break
}

// The user's close: during the run it ends the run; in the inactive window
// it ends the hold; while the error box is up it answers the box too, and
// the run ends with the error's number.
void OnClose(HWND window) {
  state.closed = true;
  if (state.events != nullptr) state.events->closed = true;
  if (state.boxShown) {
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND other, LPARAM) -> BOOL {
          wchar_t name[16];
          if (other != state.window && GetClassNameW(other, name, 16) > 0 &&
              lstrcmpW(name, L"#32770") == 0) {
            PostMessageW(other, WM_CLOSE, 0, 0);
          }
          return TRUE;
        },
        0);
  }
  DestroyWindow(window);
}

void OnDestroy(HWND) {
  if (state.caretMade) DestroyCaret();
  state.caretMade = false;
  state.window = nullptr;
}

void OnSetFocus(HWND, HWND) {
  state.focused = true;
  UpdateCaret();
}

void OnKillFocus(HWND, HWND) {
  state.focused = false;
  UpdateCaret();
}

// The window went to a monitor of another scale: the font follows it, and
// the window keeps the place the system suggests, inside that monitor's
// work area.
void OnDpiChanged(HWND window, UINT dpi, const RECT& suggested) {
  POINT corner = {suggested.left, suggested.top};
  RECT workArea = WorkArea(nullptr, corner);
  FittedFont fitted;
  if (!FitFont(state.face, dpi, workArea, fitted)) return;
  TakeFont(fitted, dpi);
  bool hadCaret = state.caretMade;
  if (hadCaret) {
    DestroyCaret();
    state.caretMade = false;
  }
  PlaceWindow(window, suggested.left, suggested.top, fitted.outer, workArea);
  if (hadCaret) UpdateCaret();
  InvalidateRect(window, nullptr, FALSE);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    HANDLE_MSG(window, WM_PAINT, OnPaint);
    HANDLE_MSG(window, WM_ERASEBKGND, OnEraseBkgnd);
    HANDLE_MSG(window, WM_CHAR, OnChar);
    HANDLE_MSG(window, WM_KEYDOWN, OnKeyDown);
    HANDLE_MSG(window, WM_CLOSE, OnClose);
    HANDLE_MSG(window, WM_DESTROY, OnDestroy);
    HANDLE_MSG(window, WM_SETFOCUS, OnSetFocus);
    HANDLE_MSG(window, WM_KILLFOCUS, OnKillFocus);
    case WM_DPICHANGED:
      OnDpiChanged(window, LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Takes the window's messages; with wait set, sleeps until one of them is
// for the dialogue (a key, a break key, the close) or the window is gone.
void Pump(ConsoleEvents* events, std::size_t room, bool wait) {
  state.events = events;
  state.room = room;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    ConsoleEvents noted = {};
    TakeControlEvents(noted);
    if (noted.closed) {
      state.closed = true;
      if (events != nullptr) events->closed = true;
    }
    bool found = events != nullptr && (events->keyCount > 0 || events->breakKey || events->closed);
    if (!wait || found || state.window == nullptr || state.closed) break;
    HANDLE sessionEnd = ControlEventsNoted();
    MsgWaitForMultipleObjects(1, &sessionEnd, FALSE, INFINITE, QS_ALLINPUT);
  }
  state.events = nullptr;
  state.room = 0;
}

// The icon the program carries as its first icon resource, else the system's.
HICON ProgramIcon(int size) {
  wchar_t* first = nullptr;
  EnumResourceNamesW(
      nullptr, RT_GROUP_ICON,
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) -> BOOL {
        *reinterpret_cast<LPWSTR*>(found) = name;
        return FALSE;
      },
      reinterpret_cast<LONG_PTR>(&first));
  HANDLE icon = first != nullptr ? LoadImageW(GetModuleHandleW(nullptr), first, IMAGE_ICON, size,
                                              size, LR_DEFAULTCOLOR)
                                 : nullptr;
  return icon != nullptr ? static_cast<HICON>(icon) : LoadIconW(nullptr, IDI_APPLICATION);
}

std::wstring WideText(const char* text, std::size_t length) {
  std::string printable = PrintableUtf8(std::string(text, length));
  std::wstring wide(printable.size(), L'\0');
  int count = MultiByteToWideChar(CP_UTF8, 0, printable.data(), static_cast<int>(printable.size()),
                                  wide.data(), static_cast<int>(wide.size()));
  wide.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  return wide;
}

// True when the system has a font of that face.
bool HasFace(const wchar_t* face) {
  LOGFONTW wanted = {};
  wanted.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(
      dc, &wanted,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
        *reinterpret_cast<bool*>(found) = true;
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

// --- The table's entries -------------------------------------------------

// The window's class and the font's face. Where neither face is installed
// the last is asked for all the same: the font mapper gives the nearest
// fixed-pitch face.
bool StartUp() {
  state = WindowState{};
  state.face = kFontFaces[std::size(kFontFaces) - 1];
  for (const wchar_t* face : kFontFaces) {
    if (HasFace(face)) {
      state.face = face;
      break;
    }
  }
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = ProgramIcon(GetSystemMetrics(SM_CXICON));
  windowClass.hIconSm = ProgramIcon(GetSystemMetrics(SM_CXSMICON));
  windowClass.lpszClassName = kWindowClass;
  if (RegisterClassExW(&windowClass) == 0) return false;
  WatchSessionEnd();
  return ControlEventsNoted() != nullptr;
}

// The window opens hidden where the system places new windows, learns its
// monitor's scale, takes the size of the whole screen at that scale inside
// the work area, and then shows as the program was asked to start.
bool ShowConsole(const char* title, std::size_t length) {
  state.screen = new (std::nothrow) ConsoleScreen;
  if (state.screen == nullptr) return false;
  ScreenClear(*state.screen);
  state.window = CreateWindowExW(kWindowExStyle, kWindowClass, WideText(title, length).c_str(),
                                 kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr),
                                 nullptr);
  if (state.window == nullptr) return false;
  RECT placed;
  GetWindowRect(state.window, &placed);
  RECT workArea = WorkArea(state.window, {placed.left, placed.top});
  UINT dpi = WindowDpi(state.window);
  FittedFont fitted;
  if (!FitFont(state.face, dpi, workArea, fitted)) {
    DestroyWindow(state.window);
    state.window = nullptr;
    return false;
  }
  TakeFont(fitted, dpi);
  PlaceWindow(state.window, placed.left, placed.top, fitted.outer, workArea);
  ShowWindow(state.window, SW_SHOWDEFAULT);
  SetForegroundWindow(state.window);
  state.focused = GetFocus() == state.window;
  UpdateWindow(state.window);
  return true;
}

// The screen takes the characters at once; the window shows them when the
// dialogue next lets it take its messages.
void DrawText(const std::uint8_t* text, std::size_t count) {
  if (state.screen == nullptr) return;
  for (std::size_t i = 0; i < count; ++i) ScreenPutChar(*state.screen, text[i]);
  if (state.window == nullptr) return;
  InvalidateRect(state.window, nullptr, FALSE);
  PlaceCaret();
}

void CollectEvents(ConsoleEvents& events, std::size_t room, bool wait) {
  events.closed = events.closed || state.closed;
  if (state.window == nullptr || events.closed) {
    events.closed = true;
    return;
  }
  Pump(&events, std::min(room, kMaxPolledKeys), wait);
}

void SetTitle(const char* title, std::size_t length) {
  if (state.window != nullptr) SetWindowTextW(state.window, WideText(title, length).c_str());
}

// The inactive window is repainted and moved until the user closes it or
// the session ends; typed keys and the break keys have no effect.
void HoldInactive() {
  state.caretWanted = false;
  UpdateCaret();
  while (state.window != nullptr && !state.closed) Pump(nullptr, 0, true);
}

// The alert, as the system sounds it.
void Beep() { MessageBeep(MB_OK); }

void ShowInputCursor(bool shown) {
  state.caretWanted = shown;
  UpdateCaret();
}

// The system's own box: no owner, the system's caption ("Error"), the stop
// icon, one OK button, above every window. Its loop keeps the console
// window repainted.
void ShowErrorBox(const char* text, std::size_t length) {
  state.boxShown = true;
  UpdateCaret();
  MessageBoxW(nullptr, WideText(text, length).c_str(), nullptr, MB_ICONSTOP | MB_OK | MB_SYSTEMMODAL);
  state.boxShown = false;
}

// The screen is drawn as the text comes: nothing is held back to be lost.
bool FinishOutput() { return false; }

[[noreturn]] void ExitProcess(int status) {
  if (state.window != nullptr) DestroyWindow(state.window);
  ::ExitProcess(static_cast<UINT>(status));
}

constexpr ConsolePlatform kWindow = {
    .startUp = StartUp,
    .showConsole = ShowConsole,
    .drawText = DrawText,
    .collectEvents = CollectEvents,
    .setTitle = SetTitle,
    .holdInactive = HoldInactive,
    .beep = Beep,
    .showInputCursor = ShowInputCursor,
    .showErrorBox = ShowErrorBox,
    .executablePath = ExecutablePath,
    .localTime = LocalTime,
    .finishOutput = FinishOutput,
    .exitProcess = ExitProcess,
    .drawEcho = nullptr,  // an echo is drawn as any other text
    .keysNotTaken = nullptr,  // nothing read can be given back
};

}  // namespace

const ConsolePlatform& GdiWindowPlatform() { return kWindow; }
