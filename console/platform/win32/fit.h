// The Windows console window's size and font for its monitor: the monitor's
// resolution and work area, the window's frame, and the largest font, at
// the monitor's scale, whose whole screen fits the work area.
#pragma once

#include <windows.h>

// The window's frame: a title with the close, minimize and maximize boxes,
// and a border to resize it by.
inline constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
inline constexpr DWORD kWindowExStyle = 0;

// The dots per inch of the window's monitor; the system's where the
// per-window figure is not to be had (before Windows 10).
UINT WindowDpi(HWND window);

// The work area (the monitor less the taskbar) of the monitor the window is
// on, or of the one nearest to point where there is no window yet.
RECT WorkArea(HWND window, POINT point);

// A font of the console's face and the cell it draws in.
struct FittedFont {
  HFONT font;      // the face at its fitted height; the caller owns it
  int height;      // its character height, in pixels
  int cellWidth;   // one cell of the screen, in pixels
  int cellHeight;
  SIZE outer;      // the window's outer size for the whole screen in these cells
};

// The font of face for dpi: the monitor's scale of the usual height, smaller
// while the window for the whole screen would not fit the work area, down
// to the smallest that still reads. False when no font can be made.
bool FitFont(const wchar_t* face, UINT dpi, const RECT& workArea, FittedFont& fitted);

// The character heights a zoom may take at dpi: from the smallest that
// still reads to ten times that.
int SmallestFontHeight(UINT dpi);
int LargestFontHeight(UINT dpi);

// The font of face at a character height, for a zoom. False when no font
// can be made.
bool FontAtHeight(const wchar_t* face, int height, UINT dpi, FittedFont& font);

// The largest character height, from least up to most, whose whole screen
// fits an inside of width x height pixels; least when none larger does.
int LargestFittingHeight(const wchar_t* face, int least, int most, int width, int height);

// The window's outer size for an inside of width x height at dpi.
SIZE FrameSize(int width, int height, UINT dpi);

// The window at size with its top left near (x, y), moved as little as
// needed to lie inside the work area.
void PlaceWindow(HWND window, int x, int y, SIZE size, const RECT& workArea);
