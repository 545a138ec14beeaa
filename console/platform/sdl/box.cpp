#include "console/platform/sdl/box.h"

#include <algorithm>
#include <cmath>

#include "console/platform/sdl/box_layout.h"
#include "console/platform/sdl/place.h"
#include "console/platform/sdl/x11.h"

namespace {

void Fill(SDL_Surface* frame, SDL_Rect area, Uint8 r, Uint8 g, Uint8 b) {
  SDL_FillRect(frame, &area, SDL_MapRGB(frame->format, r, g, b));
}

// A rectangle's outline, thick pixels wide.
void Outline(SDL_Surface* frame, const SDL_Rect& area, int thick) {
  Fill(frame, {area.x, area.y, area.w, thick}, 0, 0, 0);
  Fill(frame, {area.x, area.y + area.h - thick, area.w, thick}, 0, 0, 0);
  Fill(frame, {area.x, area.y, thick, area.h}, 0, 0, 0);
  Fill(frame, {area.x + area.w - thick, area.y, thick, area.h}, 0, 0, 0);
}

bool Inside(const SDL_Rect& area, int x, int y) {
  SDL_Point point = {x, y};
  return SDL_PointInRect(&point, &area) == SDL_TRUE;
}

Uint32 WindowIdOf(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT: return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    case SDL_TEXTINPUT: return event.text.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    default: return 0;
  }
}

// A window manager places a new window as it likes and puts its frame
// around it: the box goes back over the console's centre, a few times at
// most, once the frame's size is known.
constexpr int kPlacings = 3;

void KeepCentred(ErrorBox& box) {
  int x = 0, y = 0;
  SDL_GetWindowPosition(box.window, &x, &y);
  if (x == box.place.x && y == box.place.y) {
    box.placings = kPlacings;
    return;
  }
  ++box.placings;
  SDL_SetWindowPosition(box.window, box.place.x, box.place.y);
}

// No window of its own: the console draws the box and hands it its events.
bool OpenInConsole(ErrorBox& box, SDL_Window* owner) {
  box.window = owner;
  box.inConsole = true;
  box.pixelsPerPoint = PixelsPerPoint(owner);
  return true;
}

bool OpenWindowOfItsOwn(ErrorBox& box, SDL_Window* owner, SDL_Surface* icon,
                        const WindowLook& look) {
  BoxLayout layout = LayOutBox(look.cellWidth, look.cellHeight, box.message.size());
  box.button = layout.button;
  // Laid out in the pixels drawn; the window's own size is in its units,
  // as many fewer as the console's scale gives.
  box.pixelsPerPoint = owner != nullptr ? PixelsPerPoint(owner) : 1;
  const int width = static_cast<int>(std::ceil(layout.width / box.pixelsPerPoint));
  const int height = static_cast<int>(std::ceil(layout.height / box.pixelsPerPoint));
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  if (owner != nullptr) {
    int ownerX = 0, ownerY = 0, ownerWidth = 0, ownerHeight = 0;
    SDL_GetWindowPosition(owner, &ownerX, &ownerY);
    SDL_GetWindowSize(owner, &ownerWidth, &ownerHeight);
    x = ownerX + (ownerWidth - width) / 2;
    y = ownerY + (ownerHeight - height) / 2;
  }
  box.window = SDL_CreateWindow("Error", x, y, width, height,
                                SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR |
                                    SDL_WINDOW_ALLOW_HIGHDPI);
  if (box.window == nullptr) return false;
  if (!OpenCanvas(box.canvas, box.window)) {
    CloseErrorBox(box);
    return false;
  }
  if (icon != nullptr) SDL_SetWindowIcon(box.window, icon);
  // A fixed size, the smallest the same as the largest: what tiling window
  // managers take, with the parent, as a dialogue to float.
  SDL_SetWindowMinimumSize(box.window, width, height);
  SDL_SetWindowMaximumSize(box.window, width, height);
  if (owner != nullptr) {
    SDL_SetWindowModalFor(box.window, owner);
    Display* display = nullptr;
    Window dialog = 0, ownerWindow = 0;
    if (X11WindowOf(box.window, display, dialog) && X11WindowOf(owner, display, ownerWindow)) {
      X11MakeDialogOf(display, dialog, ownerWindow);
    }
  }
  Display* display = nullptr;
  Window boxWindow = 0;
  if (X11WindowOf(box.window, display, boxWindow)) X11HeldKeys(display, box.heldAtOpen);
  box.place = {x, y};
  if (owner == nullptr) box.placings = kPlacings;
  SDL_ShowWindow(box.window);
  // On Wayland a window has its parent only once shown, and before its
  // first frame, by which the compositor decides how to place it.
  if (owner != nullptr && boxWindow == 0) SDL_SetWindowModalFor(box.window, owner);
  SDL_RaiseWindow(box.window);
  DrawErrorBox(box, look);
  return true;
}

}  // namespace

bool OpenErrorBox(ErrorBox& box, SDL_Window* owner, SDL_Surface* icon, const WindowLook& look,
                  const char* text, std::size_t length, bool inConsole) {
  box = {};
  box.message.assign(text, length);
  return inConsole && owner != nullptr ? OpenInConsole(box, owner)
                                       : OpenWindowOfItsOwn(box, owner, icon, look);
}

namespace {

// The box's inside, its top left at x, y of frame, which is white there:
// the sign, the message and the button, whose place is noted for the mouse.
void DrawInside(SDL_Surface* frame, ErrorBox& box, const WindowLook& look, int x, int y) {
  BoxLayout layout = LayOutBox(look.cellWidth, look.cellHeight, box.message.size());
  layout.sign.x += x;
  layout.sign.y += y;
  layout.button.x += x;
  layout.button.y += y;
  box.button = layout.button;
  DrawStopSign(frame, layout.sign);
  DrawCodes(frame, look, x + layout.textX, y + layout.textY, box.message);
  const int thick = std::max(1, look.cellHeight / 18);
  Outline(frame, layout.button, box.pressed ? 2 * thick : thick);
  // The button has the focus: a second, inner outline.
  SDL_Rect focus = {layout.button.x + 3 * thick, layout.button.y + 3 * thick,
                    layout.button.w - 6 * thick, layout.button.h - 6 * thick};
  Outline(frame, focus, thick);
  DrawCodes(frame, look, x + layout.okX, y + layout.okY, "OK");
}

}  // namespace

void DrawErrorBox(ErrorBox& box, const WindowLook& look) {
  if (box.window == nullptr || box.inConsole) return;
  SDL_Surface* frame = BeginFrame(box.canvas);
  if (frame == nullptr) return;
  DrawInside(frame, box, look, 0, 0);
  EndFrame(box.canvas);
}

// The box in the console looks as a dialogue with the keys does: a frame,
// and a title bar drawn active, white "Error" on black, a line and a half
// high, over the inside the box's own window has.
void PaintBoxInConsole(SDL_Surface* frame, ErrorBox& box, const WindowLook& look) {
  if (!box.inConsole || box.window == nullptr) return;
  box.pixelsPerPoint = PixelsPerPoint(box.window);
  BoxLayout layout = LayOutBox(look.cellWidth, look.cellHeight, box.message.size());
  const int border = std::max(2, look.cellHeight / 9);
  const int titleHeight = look.cellHeight + look.cellHeight / 2;
  const int width = layout.width + 2 * border;
  const int height = border + titleHeight + layout.height + border;
  // Centred on the window; in one too small for it, its top left shows.
  const SDL_Rect area = {std::max(0, (frame->w - width) / 2), std::max(0, (frame->h - height) / 2),
                         width, height};
  Fill(frame, area, 255, 255, 255);
  Outline(frame, area, border);
  SDL_Rect title = {area.x + border, area.y + border, layout.width, titleHeight};
  DrawCodes(frame, look, title.x + look.cellWidth, title.y + (titleHeight - look.cellHeight) / 2,
            "Error");
  Invert(frame, title);
  DrawInside(frame, box, look, title.x, title.y + titleHeight);
}

void BringBackErrorBox(ErrorBox& box) {
  if (box.window == nullptr || box.inConsole) return;
  if ((SDL_GetWindowFlags(box.window) & SDL_WINDOW_MINIMIZED) != 0) SDL_RestoreWindow(box.window);
  SDL_RaiseWindow(box.window);
}

void HandleBoxEvent(ErrorBox& box, const WindowLook& look, const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (box.placings < kPlacings) KeepCentred(box);
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) box.answered = true;
      // Minimised alone, the box would hold the console's keys out of
      // reach: some window managers give a dialogue no entry to restore.
      if (event.window.event == SDL_WINDOWEVENT_MINIMIZED) BringBackErrorBox(box);
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        DrawErrorBox(box, look);
      }
      break;
    case SDL_KEYDOWN:
      if (event.key.repeat != 0 || box.skipKey) {
        box.skipKey = false;
        break;
      }
      switch (event.key.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE:
        case SDLK_ESCAPE: box.answered = true; break;
        default: break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_LEFT &&
          Inside(box.button, static_cast<int>(event.button.x * box.pixelsPerPoint),
                 static_cast<int>(event.button.y * box.pixelsPerPoint))) {
        box.pressed = true;
        DrawErrorBox(box, look);
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT && box.pressed) {
        box.pressed = false;
        // Released off the button, the press is taken back.
        if (Inside(box.button, static_cast<int>(event.button.x * box.pixelsPerPoint),
                   static_cast<int>(event.button.y * box.pixelsPerPoint))) {
          box.answered = true;
        }
        DrawErrorBox(box, look);
      }
      break;
    default: break;
  }
}

void NoteBoxKey(ErrorBox& box, const SDL_Event& event) {
  Window xWindow = 0, boxWindow = 0;
  Display* display = nullptr;
  unsigned keyCode = 0;
  bool pressed = false;
  if (box.window == nullptr || !X11KeyEventOf(event, xWindow, keyCode, pressed) ||
      !X11KeyIn(box.heldAtOpen, keyCode)) {
    return;
  }
  if (!pressed) {
    X11DropKey(box.heldAtOpen, keyCode);
  } else if (X11WindowOf(box.window, display, boxWindow) && xWindow == boxWindow) {
    box.skipKey = true;
  }
}

bool ForBox(const ErrorBox& box, const SDL_Event& event) {
  return box.window != nullptr && !box.inConsole &&
         WindowIdOf(event) == SDL_GetWindowID(box.window);
}

void CloseErrorBox(ErrorBox& box) {
  if (box.inConsole) {
    // The console's window stays: only the box goes from it.
    box.window = nullptr;
    box.inConsole = false;
    return;
  }
  CloseCanvas(box.canvas);
  if (box.window != nullptr && box.destroyed) X11BeforeDiscardingDestroyed(box.window);
  if (box.window != nullptr) SDL_DestroyWindow(box.window);
  box.window = nullptr;
}
