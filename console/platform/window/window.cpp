// The console as a window of its own on the desktop: the 80 x 25 screen drawn
// in a fixed-pitch font on white, a blinking input cursor while the dialogue
// waits for a key, and the error message box. Built as a plugin that a run
// loads only when it gets the window.
//
// Taken from the window's events:
//   text input (UTF-8)         one Windows-1252 code per character; others are ignored
//   Backspace, Enter           8 and 13; Ctrl+letter gives its control code (Ctrl+H is 8)
//   Ctrl+C, Ctrl+Break         the break keys
//   arrows, Home, End, Page    move the view (with Ctrl: see NavigationKey)
//   close, focus, size, expose the user's close, the input cursor, the view, repainting
// Signals, noted through a self-pipe that every wait watches:
//   SIGINT                     Ctrl+Break sent from outside
//   SIGHUP, SIGTERM            the console closing
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "console/platform/keys.h"
#include "console/platform/platform.h"
#include "console/platform/posix.h"
#include "console/platform/window/draw.h"
#include "console/platform/window/icon.h"
#include "console/platform/window_plugin.h"

namespace {

struct WindowState {
  SDL_Window* window;       // the console window; null before it opens and once closed
  ConsoleScreen* screen;    // the 80 x 25 screen, taken at open, given back at the close
  ConsoleView view;         // the part of the screen the window shows
  WindowLook look;          // the font, its glyphs and the cell size
  bool focused;             // the window has the keyboard focus
  bool inputCursorWanted;   // the dialogue waits for a key: the input cursor belongs there
  bool inputCursorOn;       // the blinking input cursor is drawn at this moment
  Uint32 nextBlink;         // when the input cursor next turns on or off, in SDL ticks
  Display* xDisplay;        // the X display's connection, waited on; null elsewhere
};

WindowState window;

// Draws what the window shows now.
void Redraw() {
  if (window.window == nullptr) return;
  DrawView(window.window, window.look, *window.screen, window.view, window.inputCursorOn);
}

// Half a blink cycle of the input cursor.
constexpr Uint32 kBlinkMs = 530;
// The longest one wait sleeps: for a display whose connection cannot be
// waited on, the time between two looks at its events.
constexpr Uint32 kLongestSleepMs = 250;
constexpr Uint32 kBlindSleepMs = 20;

// The window and its screen are discarded: the user closed the console.
void DiscardWindow() {
  FreeGlyphs(window.look);
  if (window.window != nullptr) SDL_DestroyWindow(window.window);
  window.window = nullptr;
  delete window.screen;
  window.screen = nullptr;
  window.inputCursorWanted = false;
  window.inputCursorOn = false;
  window.xDisplay = nullptr;
}

// The input cursor blinks while the dialogue waits and the window has the
// keyboard focus; otherwise it is off.
void Blink() {
  bool wanted = window.inputCursorWanted && window.focused && window.window != nullptr;
  Uint32 now = SDL_GetTicks();
  if (!wanted) {
    if (window.inputCursorOn) {
      window.inputCursorOn = false;
      Redraw();
    }
    return;
  }
  if (SDL_TICKS_PASSED(now, window.nextBlink)) {
    window.inputCursorOn = !window.inputCursorOn;
    window.nextBlink = now + kBlinkMs;
    Redraw();
  }
}

// The input cursor starts a blink cycle, drawn at once.
void RestartBlink() {
  window.inputCursorOn = false;
  window.nextBlink = SDL_GetTicks();
  Blink();
}

// How long a wait may sleep: until the next blink of the input cursor.
int SleepMs() {
  if (!window.inputCursorOn && !(window.inputCursorWanted && window.focused))
    return kLongestSleepMs;
  Uint32 now = SDL_GetTicks();
  if (SDL_TICKS_PASSED(now, window.nextBlink)) return 0;
  Uint32 left = window.nextBlink - now;
  return static_cast<int>(left < kLongestSleepMs ? left : kLongestSleepMs);
}

// Sleeps until the display has something for us, a signal arrives, or ms
// pass. The X display's socket is waited on directly, beside the
// self-pipe; where there is none to wait on, the display is looked at again
// and again.
void Sleep(int ms) {
  if (window.xDisplay == nullptr) {
    SDL_Delay(static_cast<Uint32>(ms) < kBlindSleepMs ? static_cast<Uint32>(ms) : kBlindSleepMs);
    return;
  }
  // Drawing may have read events into the connection's queue already.
  if (XEventsQueued(window.xDisplay, QueuedAfterFlush) > 0) return;
  pollfd fds[2] = {{SignalPipe(), POLLIN, 0}, {ConnectionNumber(window.xDisplay), POLLIN, 0}};
  poll(fds, 2, ms);
}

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

// A typed character, as long as the dialogue has room for it; a character
// that arrives while its queue is full is dropped.
void AddKey(ConsoleEvents& events, std::size_t room, int code) {
  if (code < 0 || events.keyCount >= room) return;
  events.keys[events.keyCount++] = static_cast<std::uint8_t>(code);
}

// Text the keyboard gave, as UTF-8; a character outside the code page is
// ignored.
void TypeText(const char* text, ConsoleEvents& events, std::size_t room) {
  Utf8Decoder utf8 = {};
  for (const char* p = text; *p != '\0'; ++p) {
    std::int32_t c = Utf8Feed(utf8, static_cast<std::uint8_t>(*p));
    if (c >= 32) AddKey(events, room, CodeFromUnicode(static_cast<std::uint32_t>(c)));
  }
}

// A key that gives no text: the line's Backspace and Enter, the control
// characters, the break keys and the navigation keys.
void PressKey(const SDL_Keysym& key, ConsoleEvents& events, std::size_t room) {
  bool ctrl = (key.mod & KMOD_CTRL) != 0;
  bool alt = (key.mod & (KMOD_ALT | KMOD_GUI)) != 0;
  ViewKey move;
  if (NavigationKey(key, move)) {
    if (ViewScroll(window.view, move)) Redraw();
  } else if (key.scancode == SDL_SCANCODE_PAUSE || key.sym == SDLK_CANCEL) {
    if (ctrl) events.breakKey = true;  // Ctrl+Break; Pause alone does nothing
  } else if (key.sym == SDLK_BACKSPACE) {
    AddKey(events, room, 8);
  } else if (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) {
    AddKey(events, room, 13);
  } else if (ctrl && !alt && key.sym >= SDLK_a && key.sym <= SDLK_z) {
    int code = key.sym - SDLK_a + 1;
    if (code == 3) {
      events.breakKey = true;  // Ctrl+C breaks even when the key queue is full
    } else {
      AddKey(events, room, code);
    }
  }
}

// The window's new size: as many whole cells as fit, the cursor's cell kept
// in sight.
void Resized(int width, int height) {
  ViewResize(window.view, width / window.look.cellWidth, height / window.look.cellHeight);
  ViewShowCell(window.view, window.screen->column, window.screen->line);
  Redraw();
}

// One event of the window. Typed characters go to events while room lasts
// (the hold gives no room: they have no effect there).
void HandleEvent(const SDL_Event& event, ConsoleEvents& events, std::size_t room) {
  if (window.window == nullptr) return;
  switch (event.type) {
    case SDL_QUIT: events.closed = true; break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: events.closed = true; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          window.focused = true;
          RestartBlink();
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          window.focused = false;
          Blink();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: Resized(event.window.data1, event.window.data2); break;
        case SDL_WINDOWEVENT_EXPOSED: Redraw(); break;
        default: break;
      }
      break;
    case SDL_TEXTINPUT: TypeText(event.text.text, events, room); break;
    case SDL_KEYDOWN: PressKey(event.key.keysym, events, room); break;
    default: break;
  }
  if (events.closed) DiscardWindow();
}

// Signals noted since the last look; a close discards the window.
void TakeWindowSignals(ConsoleEvents& events) {
  TakeSignals(events);
  if (events.closed) DiscardWindow();
}

bool Found(const ConsoleEvents& events) {
  return events.keyCount > 0 || events.breakKey || events.closed;
}

// Handles the window's pending events; with wait set, sleeps until at least
// one of them is for the dialogue.
void Pump(ConsoleEvents& events, std::size_t room, bool wait) {
  for (;;) {
    TakeWindowSignals(events);
    SDL_Event event;
    while (window.window != nullptr && SDL_PollEvent(&event)) HandleEvent(event, events, room);
    Blink();
    if (!wait || Found(events) || window.window == nullptr) return;
    Sleep(SleepMs());
  }
}

bool StartUp() {
  return RouteSignalsToPipe() && OpenFont(window.look);
}

// The window opens at the size of the whole screen and may be made smaller,
// never larger. No window, like no memory, means no screen.
bool ShowConsole(const char* title, std::size_t length) {
  window.screen = new (std::nothrow) ConsoleScreen;
  if (window.screen == nullptr) return false;
  ScreenClear(*window.screen);
  window.view = WholeScreenView();
  int width = kScreenColumns * window.look.cellWidth;
  int height = kScreenLines * window.look.cellHeight;
  window.window = SDL_CreateWindow(PrintableUtf8(std::string(title, length)).c_str(), SDL_WINDOWPOS_UNDEFINED,
                                   SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_RESIZABLE);
  SDL_Surface* surface = window.window != nullptr ? SDL_GetWindowSurface(window.window) : nullptr;
  if (surface == nullptr || !MakeGlyphs(window.look, *surface)) {
    DiscardWindow();
    return false;
  }
  char path[4096];
  if (SDL_Surface* icon = MakeProgramIcon(path, ExecutablePath(path, sizeof path))) {
    SDL_SetWindowIcon(window.window, icon);
    SDL_FreeSurface(icon);
  }
  SDL_SetWindowMaximumSize(window.window, width, height);
  SDL_SetWindowMinimumSize(window.window, window.look.cellWidth, window.look.cellHeight);
  window.focused = (SDL_GetWindowFlags(window.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window.window, &info) && info.subsystem == SDL_SYSWM_X11) {
    window.xDisplay = info.info.x11.display;
  }
  SDL_StartTextInput();
  Redraw();
  return true;
}

// The display's bell, where the display has one.
void Beep() {
  if (window.xDisplay == nullptr) return;
  XBell(window.xDisplay, 0);
  XFlush(window.xDisplay);
}

void PutText(const std::uint8_t* text, std::size_t count) {
  if (window.screen == nullptr) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (ScreenPutChar(*window.screen, text[i]) == ScreenEffect::beep) Beep();
  }
  ViewShowCell(window.view, window.screen->column, window.screen->line);
  Redraw();
}

// Before the dialogue takes a key, the view brings the cursor's cell into sight.
void Poll(ConsoleEvents& events, std::size_t room, bool wait) {
  if (room > kMaxPolledKeys) room = kMaxPolledKeys;
  if (wait && window.screen != nullptr &&
      ViewShowCell(window.view, window.screen->column, window.screen->line)) {
    Redraw();
  }
  Pump(events, room, wait);
}

void SetTitle(const char* title, std::size_t length) {
  if (window.window == nullptr) return;
  SDL_SetWindowTitle(window.window, PrintableUtf8(std::string(title, length)).c_str());
}

// The inactive window: repainted, resized and scrolled until the user closes
// it. Typed characters and the break keys have no effect.
void Hold() {
  window.inputCursorWanted = false;
  while (window.window != nullptr) {
    ConsoleEvents events = {};
    Pump(events, 0, false);
    if (window.window != nullptr) Sleep(kLongestSleepMs);
  }
}

void ShowInputCursor(bool shown) {
  window.inputCursorWanted = shown;
  if (shown) {
    RestartBlink();
  } else {
    Blink();
  }
}

// The desktop's error box: of the error kind (with the stop icon where the
// box draws icons), one OK button, owned by no window, captioned "Error" as
// an error box without a caption of its own is. Where no box can be shown
// the text goes to standard error. The box's own loop looks at no signal of
// ours, so a hang-up or a termination request (the session ending) ends the
// process while the box waits.
void ShowErrorBox(const char* text, std::size_t length) {
  std::string message(text, length);
  for (int s : {SIGHUP, SIGTERM}) SetSignalHandler(s, SIG_DFL);
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", message.c_str(), nullptr) != 0) {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
}

[[noreturn]] void ExitProcess(int status) {
  DiscardWindow();
  CloseFont(window.look);
  SDL_Quit();
  std::exit(status);
}

constexpr ConsolePlatform kWindow = {
    .startUp = StartUp,
    .showConsole = ShowConsole,
    .drawText = PutText,
    .collectEvents = Poll,
    .setTitle = SetTitle,
    .holdInactive = Hold,
    .beep = Beep,
    .showInputCursor = ShowInputCursor,
    .showErrorBox = ShowErrorBox,
    .executablePath = ExecutablePath,
    .localTime = LocalTime,
    .exitProcess = ExitProcess,
};

}  // namespace

// The window platform once the display is open. Only the desktop's own
// display systems are tried, never a console's graphics device; SDL leaves
// the signals to us, and draws into the window without a graphics context.
extern "C" __attribute__((visibility("default"))) const ConsolePlatform* ConsoleWindowPlatform() {
  // The display's connection must not take a closed standard descriptor's
  // number.
  bool outputClosed = false;
  if (!OccupyClosedDescriptors(outputClosed)) return nullptr;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,wayland", SDL_HINT_OVERRIDE);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    SDL_Quit();
    return nullptr;
  }
  return &kWindow;
}

// The entry has the type the program looks it up by.
[[maybe_unused]] static constexpr WindowPlatformEntry kEntryHasItsType = ConsoleWindowPlatform;
