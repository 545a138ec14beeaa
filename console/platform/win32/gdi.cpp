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
//   WM_KEYDOWN      Ctrl+Break, the other break key; the window's own keys,
//                   which type nothing (see WindowKeyOf): zoom, copy, paste
//                   and the navigation keys that move the view
//   mouse buttons   a drag selects cells, a double click a word; the right
//                   button copies the selection, or pastes where there is none
//   WM_SIZE         the font grows to the largest whose whole screen fits;
//                   a window smaller than the screen shows the part around
//                   the cursor
//   WM_CLOSE        the user closing the console
//   WM_SETFOCUS,    the caret, which shows only in the focused window
//   WM_KILLFOCUS
//   WM_DPICHANGED   the font at the new monitor's scale, the window refitted
//   WM_PAINT        the screen as it is now
//   WM_GETOBJECT    a screen reader asking for the window's objects (accessible.cpp)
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
#include "console/platform/common/select.h"
#include "console/platform/common/view.h"
#include "console/platform/system.h"
#include "console/platform/win32/accessible.h"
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
  int fontHeight;          // its character height, in pixels
  int chosenHeight;        // the height zoomed to, or the monitor's scale's: the least the font has
  int scaledHeight;        // the height the monitor's scale gives, fitted to its work area
  int cellWidth;           // one cell of the screen, in pixels
  int cellHeight;
  UINT dpi;                // the resolution of the window's monitor
  ConsoleView view;        // the part of the screen the window shows
  Selection selection;     // the cells marked with the mouse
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
  state.fontHeight = fitted.height;
  state.cellWidth = fitted.cellWidth;
  state.cellHeight = fitted.cellHeight;
  state.dpi = dpi;
}

// --- The caret -----------------------------------------------------------

// The caret is a bar across the bottom of the cursor's cell.
int CaretHeight() { return std::max(2, state.cellHeight / 6); }

void PlaceCaret() {
  if (!state.caretMade) return;
  SetCaretPos((state.screen->column - state.view.left) * state.cellWidth,
              (state.screen->line - state.view.top + 1) * state.cellHeight - CaretHeight());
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

// The caret made afresh, for a cell of another size.
void RemakeCaret() {
  if (state.caretMade) {
    DestroyCaret();
    state.caretMade = false;
  }
  UpdateCaret();
}

// --- Copy, paste, zoom and the view --------------------------------------

// The keys the window acts on itself rather than typing them.
enum class WindowKey {
  none,
  zoomIn,     // Ctrl+plus: a larger font
  zoomOut,    // Ctrl+minus: a smaller one
  zoomReset,  // Ctrl+0: the monitor's own size
  copy,       // Ctrl+Shift+C, Ctrl+Insert: the selection to the clipboard
  paste,      // Ctrl+V, Ctrl+Shift+V, Shift+Insert: the clipboard typed
  lineUp, lineDown, columnLeft, columnRight, pageUp, pageDown, pageLeft, pageRight,
  home, end, top, bottom,  // the navigation keys: they move the view
};

// What a key pressed with the modifiers held now does to the window. Ctrl+C
// is not among them: it stays the break key. With Alt held (AltGr is
// Ctrl+Alt) a key types what the layout gives it, as AltGr+0 and AltGr+plus
// type braces and tildes on some: only the navigation keys are the window's
// then.
WindowKey WindowKeyOf(UINT key) {
  bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
  bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0 && !alt;
  bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0 && !alt;
  switch (key) {
    case VK_OEM_PLUS:
    case VK_ADD: return ctrl ? WindowKey::zoomIn : WindowKey::none;
    case VK_OEM_MINUS:
    case VK_SUBTRACT: return ctrl ? WindowKey::zoomOut : WindowKey::none;
    case '0':
    case VK_NUMPAD0: return ctrl ? WindowKey::zoomReset : WindowKey::none;
    case 'C': return ctrl && shift ? WindowKey::copy : WindowKey::none;
    case 'V': return ctrl ? WindowKey::paste : WindowKey::none;
    case VK_INSERT:
      return ctrl && !shift ? WindowKey::copy : shift && !ctrl ? WindowKey::paste : WindowKey::none;
    case VK_UP: return WindowKey::lineUp;
    case VK_DOWN: return WindowKey::lineDown;
    case VK_LEFT: return ctrl ? WindowKey::pageLeft : WindowKey::columnLeft;
    case VK_RIGHT: return ctrl ? WindowKey::pageRight : WindowKey::columnRight;
    case VK_PRIOR: return ctrl ? WindowKey::pageLeft : WindowKey::pageUp;
    case VK_NEXT: return ctrl ? WindowKey::pageRight : WindowKey::pageDown;
    case VK_HOME: return ctrl ? WindowKey::top : WindowKey::home;
    case VK_END: return ctrl ? WindowKey::bottom : WindowKey::end;
    default: return WindowKey::none;
  }
}

// The selected cells' text to the clipboard, its lines ending in CR LF as
// the clipboard's text has them.
void Copy() {
  if (!state.selection.cells.shown) return;
  std::string utf8;
  for (char c : SelectedText(state.selection, *state.screen)) {
    if (c == '\n') utf8 += '\r';
    utf8 += c;
  }
  int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (static_cast<std::size_t>(units) + 1) * sizeof(wchar_t));
  if (memory == nullptr) return;
  auto* text = static_cast<wchar_t*>(GlobalLock(memory));
  if (text == nullptr) {
    GlobalFree(memory);
    return;
  }
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text, units);
  text[units] = L'\0';
  GlobalUnlock(memory);
  if (!OpenClipboard(state.window)) {
    GlobalFree(memory);
    return;
  }
  EmptyClipboard();
  if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
  CloseClipboard();
}

// The clipboard's text typed while the dialogue collects keys; at other
// times, as typing then, it has no effect.
void Paste() {
  if (state.events == nullptr || !IsClipboardFormatAvailable(CF_UNICODETEXT)) return;
  if (!OpenClipboard(state.window)) return;
  std::string utf8;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  const auto* text = data != nullptr ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
  if (text != nullptr) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
      utf8.resize(static_cast<std::size_t>(bytes));
      WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr);
    }
    GlobalUnlock(data);
  }
  CloseClipboard();
  DeliverPastedText(*state.events, state.room, utf8.c_str());
}

// The window's inside has a new size: the font grows to the largest whose
// whole screen fits it, never below the height chosen, and as many whole
// cells as fit are shown, the cursor's cell kept in sight.
void Resized(int width, int height) {
  if (state.font == nullptr || width <= 0 || height <= 0) return;
  int fitting = LargestFittingHeight(state.face, state.chosenHeight, LargestFontHeight(state.dpi),
                                     width, height);
  FittedFont font;
  if (fitting != state.fontHeight && FontAtHeight(state.face, fitting, state.dpi, font)) {
    TakeFont(font, state.dpi);
    RemakeCaret();
  }
  ViewResize(state.view, width / state.cellWidth, height / state.cellHeight);
  ViewShowCell(state.view, state.screen->column, state.screen->line);
  PlaceCaret();
  InvalidateRect(state.window, nullptr, FALSE);
}

// Ctrl+plus, Ctrl+minus, Ctrl+0: the font at a new height, the window at the
// whole screen's size for it as far as the work area has room.
void Zoom(int height) {
  height = std::clamp(height, SmallestFontHeight(state.dpi), LargestFontHeight(state.dpi));
  if (height == state.chosenHeight && height == state.fontHeight) return;
  FittedFont font;
  if (!FontAtHeight(state.face, height, state.dpi, font)) return;
  TakeFont(font, state.dpi);
  state.chosenHeight = height;
  RemakeCaret();
  if (IsZoomed(state.window)) ShowWindow(state.window, SW_RESTORE);
  RECT placed;
  GetWindowRect(state.window, &placed);
  RECT workArea = WorkArea(state.window, {placed.left, placed.top});
  SIZE size = {std::min<LONG>(font.outer.cx, workArea.right - workArea.left),
               std::min<LONG>(font.outer.cy, workArea.bottom - workArea.top)};
  PlaceWindow(state.window, placed.left, placed.top, size, workArea);
  RECT inside;
  GetClientRect(state.window, &inside);
  Resized(inside.right, inside.bottom);
}

void MoveView(ViewKey key) {
  if (ViewScroll(state.view, key)) {
    PlaceCaret();
    InvalidateRect(state.window, nullptr, FALSE);
  }
}

// While the error box is up the console takes none of them.
void DoWindowKey(WindowKey key) {
  if (state.boxShown || state.window == nullptr) return;
  int height = state.fontHeight;
  switch (key) {
    case WindowKey::none: break;
    case WindowKey::zoomIn: Zoom(height + std::max(1, height / 10)); break;
    case WindowKey::zoomOut: Zoom(height - std::max(1, height / 11)); break;
    case WindowKey::zoomReset: Zoom(state.scaledHeight); break;
    case WindowKey::copy: Copy(); break;
    case WindowKey::paste: Paste(); break;
    case WindowKey::lineUp: MoveView(ViewKey::lineUp); break;
    case WindowKey::lineDown: MoveView(ViewKey::lineDown); break;
    case WindowKey::columnLeft: MoveView(ViewKey::columnLeft); break;
    case WindowKey::columnRight: MoveView(ViewKey::columnRight); break;
    case WindowKey::pageUp: MoveView(ViewKey::pageUp); break;
    case WindowKey::pageDown: MoveView(ViewKey::pageDown); break;
    case WindowKey::pageLeft: MoveView(ViewKey::pageLeft); break;
    case WindowKey::pageRight: MoveView(ViewKey::pageRight); break;
    case WindowKey::home: MoveView(ViewKey::home); break;
    case WindowKey::end: MoveView(ViewKey::end); break;
    case WindowKey::top: MoveView(ViewKey::top); break;
    case WindowKey::bottom: MoveView(ViewKey::bottom); break;
  }
}

// The screen cell under a point of the window's inside.
void CellUnder(int x, int y, int& column, int& line) {
  column = std::clamp(state.view.left + (x < 0 ? -1 : x / state.cellWidth), 0, kScreenColumns - 1);
  line = std::clamp(state.view.top + (y < 0 ? -1 : y / state.cellHeight), 0, kScreenLines - 1);
}

// A press starts a selection, a double click marks a word; the pointer is
// followed outside the window until the button goes up.
void OnLeftButtonDown(HWND window, BOOL doubleClick, int x, int y, UINT) {
  if (state.boxShown) return;
  int column = 0, line = 0;
  CellUnder(x, y, column, line);
  if (doubleClick) {
    SelectWord(state.selection, *state.screen, column, line);
  } else {
    StartSelection(state.selection, column, line);
    SetCapture(window);
  }
  InvalidateRect(window, nullptr, FALSE);
}

void OnMouseMove(HWND window, int x, int y, UINT) {
  int column = 0, line = 0;
  CellUnder(x, y, column, line);
  if (SelectTo(state.selection, column, line)) InvalidateRect(window, nullptr, FALSE);
}

void OnLeftButtonUp(HWND, int, int, UINT) {
  EndSelection(state.selection);
  if (GetCapture() == state.window) ReleaseCapture();
}

// The right button, as in the system's console: it copies the selection and
// lets it go, or pastes where nothing is selected.
void OnRightButtonDown(HWND window, BOOL, int, int, UINT) {
  if (state.boxShown) return;
  if (state.selection.cells.shown) {
    Copy();
    ClearSelection(state.selection);
    InvalidateRect(window, nullptr, FALSE);
  } else {
    Paste();
  }
}

void OnSize(HWND, UINT how, int width, int height) {
  if (how != SIZE_MINIMIZED) Resized(width, height);
}

// The window is made no smaller than one cell inside.
void OnGetMinMaxInfo(HWND, MINMAXINFO* limits) {
  if (state.cellWidth <= 0) return;
  SIZE least = FrameSize(state.cellWidth, state.cellHeight, state.dpi);
  limits->ptMinTrackSize.x = std::max<LONG>(limits->ptMinTrackSize.x, least.cx);
  limits->ptMinTrackSize.y = std::max<LONG>(limits->ptMinTrackSize.y, least.cy);
}

// --- Messages ------------------------------------------------------------

void DeliverTyped(int code) {
  if (state.events != nullptr) DeliverKey(*state.events, state.room, code);
}

// The part of the screen the view shows, from its top left cell, with a
// cell cut by the right or bottom edge drawn as far as it shows; the
// selected cells inverted.
void OnPaint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  HGDIOBJ before = SelectObject(dc, state.font);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
  RECT inside;
  GetClientRect(window, &inside);
  const ConsoleView& view = state.view;
  int columns = std::min(kScreenColumns - view.left,
                         static_cast<int>((inside.right + state.cellWidth - 1) / state.cellWidth));
  int lines = std::min(kScreenLines - view.top,
                       static_cast<int>((inside.bottom + state.cellHeight - 1) / state.cellHeight));
  int advances[kScreenColumns];
  std::fill(std::begin(advances), std::end(advances), state.cellWidth);
  for (int row = 0; row < lines; ++row) {
    int line = view.top + row;
    RECT cells = {0, row * state.cellHeight, columns * state.cellWidth,
                  (row + 1) * state.cellHeight};
    RECT overlap;
    if (!IntersectRect(&overlap, &cells, &paint.rcPaint)) continue;
    // Each cell one UTF-16 unit: every glyph of the code page is in the
    // basic plane, and a code that draws nothing shows as "?".
    std::string utf8;
    for (int column = view.left; column < view.left + columns; ++column) {
      AppendGlyph(utf8, state.screen->cells[line][column]);
    }
    wchar_t text[kScreenColumns];
    int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text,
                                    kScreenColumns);
    ExtTextOutW(dc, 0, cells.top, ETO_OPAQUE | ETO_CLIPPED, &cells, text,
                static_cast<UINT>(count), advances);
    for (int column = view.left; column < view.left + columns; ++column) {
      if (!InRange(state.selection.cells, column, line)) continue;
      RECT cell = {(column - view.left) * state.cellWidth, cells.top,
                   (column - view.left + 1) * state.cellWidth, cells.bottom};
      InvertRect(dc, &cell);
    }
  }
  // Whatever of the inside lies beyond the screen's cells is blank.
  RECT right = {columns * state.cellWidth, 0, inside.right, inside.bottom};
  RECT below = {0, lines * state.cellHeight, inside.right, inside.bottom};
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
  DoWindowKey(WindowKeyOf(key));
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

void OnDestroy(HWND window) {
  AccessibleWindowClosed(window);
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
  state.scaledHeight = fitted.height;
  state.chosenHeight = fitted.height;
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
    HANDLE_MSG(window, WM_SIZE, OnSize);
    HANDLE_MSG(window, WM_GETMINMAXINFO, OnGetMinMaxInfo);
    HANDLE_MSG(window, WM_LBUTTONDOWN, OnLeftButtonDown);
    HANDLE_MSG(window, WM_LBUTTONDBLCLK, OnLeftButtonDown);
    HANDLE_MSG(window, WM_MOUSEMOVE, OnMouseMove);
    HANDLE_MSG(window, WM_LBUTTONUP, OnLeftButtonUp);
    HANDLE_MSG(window, WM_RBUTTONDOWN, OnRightButtonDown);
    case WM_CAPTURECHANGED:
      EndSelection(state.selection);
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(window, LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_GETOBJECT: return AnswerGetObject(window, state.screen, wParam, lParam);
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
      // The window's own keys type nothing.
      bool windowKey = message.message == WM_KEYDOWN && message.hwnd == state.window &&
                       WindowKeyOf(static_cast<UINT>(message.wParam)) != WindowKey::none;
      if (!windowKey) TranslateMessage(&message);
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
  windowClass.style = CS_DBLCLKS;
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
  std::wstring wideTitle = WideText(title, length);
  AccessibleTitleChanged(wideTitle);
  state.window = CreateWindowExW(kWindowExStyle, kWindowClass, wideTitle.c_str(),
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
  state.scaledHeight = fitted.height;
  state.chosenHeight = fitted.height;
  state.view = WholeScreenView();
  PlaceWindow(state.window, placed.left, placed.top, fitted.outer, workArea);
  ShowWindow(state.window, SW_SHOWDEFAULT);
  SetForegroundWindow(state.window);
  state.focused = GetFocus() == state.window;
  UpdateWindow(state.window);
  return true;
}

// The screen takes the characters at once; the window shows them when the
// dialogue next lets it take its messages. A screen reader hears of them
// at once.
void DrawScreenText(const std::uint8_t* text, std::size_t count, bool echo) {
  if (state.screen == nullptr) return;
  for (std::size_t i = 0; i < count; ++i) {
    int line = state.screen->line;
    ScreenEffect effect = ScreenPutChar(*state.screen, text[i]);
    // The screen scrolled: the selected cells hold other text now.
    bool scrolled = (effect == ScreenEffect::newLine || effect == ScreenEffect::storedWrapped) &&
                    line == kScreenLines - 1;
    if (scrolled) ClearSelection(state.selection);
  }
  ViewShowCell(state.view, state.screen->column, state.screen->line);
  if (state.window == nullptr) return;
  InvalidateRect(state.window, nullptr, FALSE);
  PlaceCaret();
  AccessibleScreenChanged(*state.screen, text, count, echo);
}

void DrawText(const std::uint8_t* text, std::size_t count) { DrawScreenText(text, count, false); }

// The echo is drawn as any text; a screen reader is not given it to say,
// as it says the keys typed itself.
void DrawEcho(const std::uint8_t* codes, std::size_t count) { DrawScreenText(codes, count, true); }

void CollectEvents(ConsoleEvents& events, std::size_t room, bool wait) {
  events.closed = events.closed || state.closed;
  if (state.window == nullptr || events.closed) {
    events.closed = true;
    return;
  }
  // Before the dialogue takes a key, the view brings the cursor's cell into sight.
  if (wait && ViewShowCell(state.view, state.screen->column, state.screen->line)) {
    InvalidateRect(state.window, nullptr, FALSE);
    PlaceCaret();
  }
  Pump(&events, std::min(room, kMaxPolledKeys), wait);
}

void SetTitle(const char* title, std::size_t length) {
  if (state.window == nullptr) return;
  std::wstring wideTitle = WideText(title, length);
  SetWindowTextW(state.window, wideTitle.c_str());
  AccessibleTitleChanged(wideTitle);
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
// window repainted. A key held down since before it opened answers it
// neither by its repeats nor by its release.
void ShowErrorBox(const char* text, std::size_t length) {
  state.boxShown = true;
  UpdateCaret();
  SystemErrorBox(WideText(text, length));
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
    .drawEcho = DrawEcho,
    .keysNotTaken = nullptr,  // nothing read can be given back
};

}  // namespace

const ConsolePlatform& GdiWindowPlatform() { return kWindow; }
