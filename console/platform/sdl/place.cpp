/*
 * Works out the text scale and the window's geometry from what X11 and SDL report, then applies
 * them. FitToDisplay turns a font size into a window size bounded by UsableArea and FrameOf, and
 * KeepOnDisplay moves the window to where KeptInside puts it; SizeForFont runs the two in that
 * order. A frame is four ints: left, right, top, bottom. PixelsPerPoint links drawn pixels to the
 * window's own units.
 */
#include "console/platform/sdl/place.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "console/platform/sdl/x11.h"

namespace {

// The resolutions screens have, in dots per inch.
constexpr double kLowestTrueDpi = 30;
constexpr double kHighestTrueDpi = 1000;

bool IsTrueResolution(double dpi) { return dpi >= kLowestTrueDpi && dpi <= kHighestTrueDpi; }

}  // namespace

SDL_Rect UsableArea(SDL_Window* window) {
  int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
  SDL_Rect area = {0, 0, 0, 0};
  // A window whose display SDL cannot name counts as on display 0. When the usable bounds fail or
  // are empty, the full bounds of display 0 stand in, whichever display was asked about.
  if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &area) != 0 || area.w <= 0 ||
      area.h <= 0) {
    SDL_GetDisplayBounds(0, &area);
  }
  return area;
}

// The resolution the session set for its fonts, else the desktop's scale
// factor, else the display's own resolution in half steps.
double DisplayScale(SDL_Window* window, Display* xDisplay) {
  if (xDisplay != nullptr) {
    double dpi = X11ResourceDpi(xDisplay);
    // Not rounded to half steps, unlike the display's own figure: 120 gives 1.25.
    if (dpi > 0) return dpi / 96;
  }
  // atoi gives 0 for text that is no number, so such a value falls through to the display's
  // resolution.
  if (const char* scale = std::getenv("GDK_SCALE"); scale != nullptr && std::atoi(scale) >= 1) {
    return std::atoi(scale);
  }
  float dpi = 0;
  int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
  if (SDL_GetDisplayDPI(display < 0 ? 0 : display, &dpi, nullptr, nullptr) != 0 ||
      !IsTrueResolution(dpi)) {
    // With no X display the figure becomes 0, which ScaleOfResolution turns into 1.
    dpi = xDisplay != nullptr ? static_cast<float>(X11ScreenDpi(xDisplay)) : 0;
  }
  return ScaleOfResolution(dpi);
}

// A display's own figure is rough: only a clearly higher one counts.
double ScaleOfResolution(double dpi) {
  if (!IsTrueResolution(dpi)) return 1;
  // 120 dpi gives 2.5, rounded to 3, so 1.5; 110 dpi gives about 2.29, rounded to 2, so 1.
  double steps = std::round(dpi / 96 * 2) / 2;
  return steps > 1 ? steps : 1;
}

double PixelsPerPoint(SDL_Window* window) {
  int width = 0, height = 0, pixels = 0;
  SDL_GetWindowSize(window, &width, &height);
  SDL_GetWindowSizeInPixels(window, &pixels, &height);
  return width > 0 && pixels > width ? static_cast<double>(pixels) / width : 1;
}

void PixelSize(SDL_Window* window, int& width, int& height) {
  SDL_GetWindowSizeInPixels(window, &width, &height);
}

void FrameOf(SDL_Window* window, int frame[4]) {
  frame[0] = frame[1] = frame[2] = frame[3] = 0;
  Display* display = nullptr;
  Window xWindow = 0;
  if (X11WindowOf(window, display, xWindow) && X11FrameExtents(display, xWindow, frame)) return;
  // SDL hands the borders over as top, left, bottom, right, hence the order of the indices.
  SDL_GetWindowBordersSize(window, &frame[2], &frame[0], &frame[3], &frame[1]);
}

void FitToDisplay(SDL_Window* window, const WindowLook& look, int fontSize, int& width,
                  int& height) {
  int frame[4];
  FrameOf(window, frame);
  SDL_Rect usable = UsableArea(window);
  const double scale = PixelsPerPoint(window);
  // Rounded up so that no part of the last cell is lost: 721 pixels at scale 2 take 361 units.
  auto points = [scale](int pixels) { return static_cast<int>(std::ceil(pixels / scale)); };
  width = std::min(points(kScreenColumns * look.cellWidths[fontSize]),
                   usable.w - frame[0] - frame[1]);
  height = std::min(points(kScreenLines * look.cellHeights[fontSize]),
                    usable.h - frame[2] - frame[3]);
  // Applied after the limit, so one cell of the look's present font wins even where the frame
  // leaves no room.
  width = std::max(width, points(look.cellWidth));
  height = std::max(height, points(look.cellHeight));
}

void LeaveToWindowManager(SDL_Window* window) {
  Display* display = nullptr;
  Window xWindow = 0;
  if (X11WindowOf(window, display, xWindow)) X11LeaveToWindowManager(display, xWindow);
}

// On X11 the window's place is asked of the display itself: SDL's may be
// the one it asked for, not the one the window manager gave.
void KeepOnDisplay(SDL_Window* window) {
  int frame[4];
  FrameOf(window, frame);
  SDL_Rect usable = UsableArea(window);
  int x = 0, y = 0, width = 0, height = 0;
  Display* display = nullptr;
  Window xWindow = 0;
  bool x11 = X11WindowOf(window, display, xWindow);
  if (x11) {
    X11Position(display, xWindow, x, y);
  } else {
    SDL_GetWindowPosition(window, &x, &y);
  }
  SDL_GetWindowSize(window, &width, &height);
  SDL_Point kept = KeptInside({x, y}, width, height, usable, frame);
  if (kept.x == x && kept.y == y) return;
  if (x11) {
    X11MoveInside(display, xWindow, kept.x, kept.y, frame);
  } else {
    SDL_SetWindowPosition(window, kept.x, kept.y);
  }
}

SDL_Point KeptInside(SDL_Point place, int width, int height, const SDL_Rect& usable,
                     const int frame[4]) {
  // The outer max lets the top left win when the window is too large. With usable x from 0 to 1920
  // and side frames of 4, a 720 wide window at 1500 goes to 1196; one 2000 wide goes to 4.
  return {std::max(usable.x + frame[0], std::min(place.x, usable.x + usable.w - frame[1] - width)),
          std::max(usable.y + frame[2], std::min(place.y, usable.y + usable.h - frame[3] - height))};
}

void SizeForFont(SDL_Window* window, const WindowLook& look, int fontSize, int& width,
                 int& height) {
  FitToDisplay(window, look, fontSize, width, height);
  SDL_SetWindowSize(window, width, height);
  KeepOnDisplay(window);
  // From here width and height are drawn pixels, read back from the window, no longer the units
  // that FitToDisplay gave.
  PixelSize(window, width, height);
}
