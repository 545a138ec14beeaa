#include "console/platform/win32/fit.h"

#include <algorithm>
#include <vector>

#include "console/platform/common/screen.h"

namespace {

// The font's character height at 96 dots per inch, in pixels; it follows the
// monitor's scale. Where the whole screen at that size does not fit the
// work area, the font gets smaller, down to the smallest that still reads.
// A zoom goes down to that smallest, and up to ten times it.
constexpr int kFontHeightAt96Dpi = 16;
constexpr int kSmallestFontHeight = 8;
constexpr int kLargestFontHeight = 80;

}  // namespace

SIZE FrameSize(int width, int height, UINT dpi) {
  using AdjustForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static auto adjustForDpi = reinterpret_cast<AdjustForDpiFunction>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  RECT rect = {0, 0, width, height};
  if (adjustForDpi == nullptr || !adjustForDpi(&rect, kWindowStyle, FALSE, kWindowExStyle, dpi)) {
    AdjustWindowRectEx(&rect, kWindowStyle, FALSE, kWindowExStyle);
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

namespace {

// The face at a character height, and the cell it draws in. False when the
// font cannot be made.
bool MakeFont(const wchar_t* face, int height, HFONT& font, int& cellWidth, int& cellHeight) {
  font = CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     FIXED_PITCH | FF_MODERN, face);
  if (font == nullptr) return false;
  HDC dc = GetDC(nullptr);
  HGDIOBJ before = SelectObject(dc, font);
  TEXTMETRICW metrics = {};
  bool measured = GetTextMetricsW(dc, &metrics) != 0;
  SIZE extent = {};
  // The width of one character as drawn, which a fixed-pitch face keeps for all.
  measured = measured && GetTextExtentPoint32W(dc, L"M", 1, &extent) != 0;
  SelectObject(dc, before);
  ReleaseDC(nullptr, dc);
  if (!measured || extent.cx <= 0 || metrics.tmHeight <= 0) {
    DeleteObject(font);
    font = nullptr;
    return false;
  }
  cellWidth = extent.cx;
  cellHeight = metrics.tmHeight;
  return true;
}

// The cell of face at a character height, measured once for each height
// and kept: a window being resized asks for many. False when no font can
// be made.
bool CellOfHeight(const wchar_t* face, int height, int& cellWidth, int& cellHeight) {
  struct Cell {
    int width;
    int height;
  };
  static const wchar_t* measuredFace = nullptr;
  static std::vector<Cell> cells;
  if (face != measuredFace) {
    cells.clear();
    measuredFace = face;
  }
  if (height < 1) return false;
  if (static_cast<std::size_t>(height) >= cells.size()) cells.resize(height + 1, Cell{0, 0});
  Cell& cell = cells[height];
  if (cell.width == 0) {
    HFONT font = nullptr;
    if (!MakeFont(face, height, font, cell.width, cell.height)) return false;
    DeleteObject(font);
  }
  cellWidth = cell.width;
  cellHeight = cell.height;
  return true;
}

}  // namespace

int SmallestFontHeight(UINT dpi) {
  return MulDiv(kSmallestFontHeight, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

int LargestFontHeight(UINT dpi) {
  return MulDiv(kLargestFontHeight, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

bool FontAtHeight(const wchar_t* face, int height, UINT dpi, FittedFont& font) {
  font = {};
  if (!MakeFont(face, height, font.font, font.cellWidth, font.cellHeight)) return false;
  font.height = height;
  font.outer = FrameSize(kScreenColumns * font.cellWidth, kScreenLines * font.cellHeight, dpi);
  return true;
}

int LargestFittingHeight(const wchar_t* face, int least, int most, int width, int height) {
  int fitting = least;
  for (int next = least + 1; next <= most; ++next) {
    int cellWidth = 0, cellHeight = 0;
    if (!CellOfHeight(face, next, cellWidth, cellHeight)) break;
    if (kScreenColumns * cellWidth > width || kScreenLines * cellHeight > height) break;
    fitting = next;
  }
  return fitting;
}

UINT WindowDpi(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr && window != nullptr) {
    UINT dpi = getDpiForWindow(window);
    if (dpi != 0) return dpi;
  }
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

RECT WorkArea(HWND window, POINT point) {
  HMONITOR monitor = window != nullptr ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)
                                       : MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) return info.rcWork;
  RECT area = {0, 0, 0, 0};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

bool FitFont(const wchar_t* face, UINT dpi, const RECT& workArea, FittedFont& fitted) {
  int height = MulDiv(kFontHeightAt96Dpi, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
  int smallest = std::min(height, MulDiv(kSmallestFontHeight, static_cast<int>(dpi),
                                         USER_DEFAULT_SCREEN_DPI));
  for (;; --height) {
    FittedFont font = {};
    if (!MakeFont(face, height, font.font, font.cellWidth, font.cellHeight)) return false;
    font.height = height;
    font.outer = FrameSize(kScreenColumns * font.cellWidth, kScreenLines * font.cellHeight, dpi);
    bool fits = font.outer.cx <= workArea.right - workArea.left &&
                font.outer.cy <= workArea.bottom - workArea.top;
    if (fits || height <= smallest) {
      fitted = font;
      return true;
    }
    DeleteObject(font.font);
  }
}

void PlaceWindow(HWND window, int x, int y, SIZE size, const RECT& workArea) {
  x = std::max<int>(workArea.left, std::min<int>(x, workArea.right - size.cx));
  y = std::max<int>(workArea.top, std::min<int>(y, workArea.bottom - size.cy));
  SetWindowPos(window, nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}
