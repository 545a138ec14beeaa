// What the keyboard and the mouse do in the console window.
//
// Taken from the console window's keys, text and mouse:
//   text input (UTF-8)         one Windows-1252 code per character; others are ignored
//   Backspace, Enter           8 and 13; Ctrl+letter gives its control code (Ctrl+H is 8)
//   Ctrl+C, Ctrl+Break         the break keys
//   arrows, Home, End, Page    move the view (with Ctrl: see NavigationKey)
//   Ctrl+plus, minus, 0        a larger font, a smaller one, the display's own size
//   mouse drag, double-click   select cells, or a word; the selection becomes the primary one
//   Ctrl+Shift+C, Ctrl+Insert  copy the selection to the clipboard
//   Ctrl+Shift+V, Shift+Insert paste the clipboard; the middle button pastes the primary selection
#include "console/platform/sdl/input.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/platform/common/codepage.h"
#include "console/platform/common/keys.h"
#include "console/platform/common/select.h"
#include "console/platform/common/view.h"
#include "console/platform/sdl/window.h"

namespace {

// The navigation key a key press is, if it is one.
bool NavigationKey(const SDL_Keysym& key, ViewKey& move) {
  bool ctrl = (key.mod & KMOD_CTRL) != 0;
  switch (key.sym) {
    case SDLK_UP: move = ViewKey::lineUp; return true;
    case SDLK_DOWN: move = ViewKey::lineDown; return true;
    case SDLK_LEFT: move = ctrl ? ViewKey::pageLeft : ViewKey::columnLeft; return true;
    case SDLK_RIGHT: move = ctrl ? ViewKey::pageRight : ViewKey::columnRight; return true;
    case SDLK_PAGEUP: move = ctrl ? ViewKey::pageLeft : ViewKey::pageUp; return true;
    case SDLK_PAGEDOWN: move = ctrl ? ViewKey::pageRight : ViewKey::pageDown; return true;
    case SDLK_HOME: move = ctrl ? ViewKey::top : ViewKey::home; return true;
    case SDLK_END: move = ctrl ? ViewKey::bottom : ViewKey::end; return true;
    default: return false;
  }
}

// Pasted text is typed, as the keyboard types.
void PasteText(char* text, ConsoleEvents& events, std::size_t room) {
  if (text == nullptr) return;
  DeliverPastedText(events, room, text);
  SDL_free(text);
}

// The selected cells' text to the clipboard (and as the primary selection).
void Copy() {
  if (!window.selection.cells.shown) return;
  std::string text = SelectedText(window.selection, *window.screen);
  SDL_SetClipboardText(text.c_str());
  SDL_SetPrimarySelectionText(text.c_str());
}

// The keys that act on the window itself: zoom, copy and paste. True when
// the key was one of them.
bool Shortcut(const SDL_Keysym& key, ConsoleEvents& events, std::size_t room) {
  bool ctrl = (key.mod & KMOD_CTRL) != 0;
  bool shift = (key.mod & KMOD_SHIFT) != 0;
  bool alt = (key.mod & (KMOD_ALT | KMOD_GUI)) != 0;
  if (alt) return false;
  if (ctrl && (key.sym == SDLK_PLUS || key.sym == SDLK_EQUALS || key.sym == SDLK_KP_PLUS)) {
    Zoom(window.look.fontSize + std::max(1, window.look.fontSize / 10));
  } else if (ctrl && (key.sym == SDLK_MINUS || key.sym == SDLK_KP_MINUS)) {
    Zoom(window.look.fontSize - std::max(1, window.look.fontSize / 11));
  } else if (ctrl && (key.sym == SDLK_0 || key.sym == SDLK_KP_0)) {
    Zoom(window.scaledSize);
  } else if ((ctrl && shift && key.sym == SDLK_c) || (ctrl && !shift && key.sym == SDLK_INSERT)) {
    Copy();
  } else if ((ctrl && shift && key.sym == SDLK_v) || (shift && !ctrl && key.sym == SDLK_INSERT)) {
    PasteText(SDL_GetClipboardText(), events, room);
  } else {
    return false;
  }
  return true;
}

// The screen cell under a point of the window.
void CellAt(int x, int y, int& column, int& line) {
  x = static_cast<int>(x * window.pixelsPerPoint);
  y = static_cast<int>(y * window.pixelsPerPoint);
  column = std::clamp(window.view.left + x / window.look.cellWidth, 0, kScreenColumns - 1);
  line = std::clamp(window.view.top + y / window.look.cellHeight, 0, kScreenLines - 1);
}

}  // namespace

void TypeText(const char* text, ConsoleEvents& events, std::size_t room) {
  Utf8Decoder utf8 = {};
  for (const char* p = text; *p != '\0'; ++p) {
    std::int32_t c = Utf8Feed(utf8, static_cast<std::uint8_t>(*p));
    if (c >= 32) DeliverKey(events, room, CodeFromUnicode(static_cast<std::uint32_t>(c)));
  }
}

void PressKey(const SDL_Keysym& key, ConsoleEvents& events, std::size_t room) {
  bool ctrl = (key.mod & KMOD_CTRL) != 0;
  bool alt = (key.mod & (KMOD_ALT | KMOD_GUI)) != 0;
  ViewKey move;
  window.swallowText = false;
  if (Shortcut(key, events, room)) {
    window.swallowText = true;
  } else if (NavigationKey(key, move)) {
    if (ViewScroll(window.view, move)) Redraw();
  } else if (key.scancode == SDL_SCANCODE_PAUSE || key.sym == SDLK_CANCEL) {
    if (ctrl) events.breakKey = true;  // Ctrl+Break; Pause alone does nothing
  } else if (key.sym == SDLK_BACKSPACE) {
    DeliverKey(events, room, 8);
  } else if (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) {
    DeliverKey(events, room, 13);
  } else if (ctrl && !alt && key.sym >= SDLK_a && key.sym <= SDLK_z) {
    DeliverKey(events, room, key.sym - SDLK_a + 1);  // Ctrl+C breaks even with the queue full
  }
}

void Mouse(const SDL_Event& event, ConsoleEvents& events, std::size_t room) {
  int column = 0, line = 0;
  if (event.type == SDL_MOUSEMOTION) {
    CellAt(event.motion.x, event.motion.y, column, line);
    if (SelectTo(window.selection, column, line)) Redraw();
    return;
  }
  CellAt(event.button.x, event.button.y, column, line);
  if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
    if (event.button.clicks >= 2) {
      SelectWord(window.selection, *window.screen, column, line);
      if (window.selection.cells.shown) {
        SDL_SetPrimarySelectionText(SelectedText(window.selection, *window.screen).c_str());
      }
    } else {
      StartSelection(window.selection, column, line);
    }
    Redraw();
  } else if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
    if (EndSelection(window.selection)) {
      SDL_SetPrimarySelectionText(SelectedText(window.selection, *window.screen).c_str());
    }
  } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_MIDDLE) {
    PasteText(SDL_GetPrimarySelectionText(), events, room);
  }
}
