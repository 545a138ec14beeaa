// The console as a window of its own on the desktop: the 80 x 25 screen drawn
// in a fixed-pitch font on white, a blinking input cursor while the dialogue
// waits for a key, and the error message box. Built as a plugin that a run
// loads only when it gets the window. What the keyboard and the mouse do is
// in input.cpp.
//
// Taken from the window's events here:
//   close, focus, size, expose the user's close, the input cursor, the view and font, repainting
//   keys, text, the mouse      to input.cpp, except while the error box is shown
// Signals, noted through a self-pipe that every wait watches:
//   SIGINT                     Ctrl+Break sent from outside
//   SIGHUP, SIGTERM            the console closing
// Screen readers' requests, where accessibility is on: every wait watches
// the accessibility plugin's connections too (accessibility.cpp).
// A display that goes away, or another client destroying the window, is the
// console closing too; the box destroyed from outside is answered.
#include <SDL.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "console/platform/common/codepage.h"
#include "console/platform/platform.h"
#include "console/platform/posix/posix.h"
#include "console/platform/sdl/accessibility.h"
#include "console/platform/sdl/box.h"
#include "console/platform/sdl/draw.h"
#include "console/platform/sdl/icon.h"
#include "console/platform/sdl/input.h"
#include "console/platform/sdl/place.h"
#include "console/platform/sdl/plugin.h"
#include "console/platform/common/select.h"
#include "console/platform/sdl/window.h"
#include "console/platform/sdl/wayland.h"
#include "console/platform/sdl/x11.h"

WindowState window;

void Redraw() {
  if (window.window == nullptr || window.displayLost) return;
  SDL_Surface* frame = BeginFrame(window.canvas);
  if (frame == nullptr) return;
  DrawScreen(frame, window.look, *window.screen, window.view, window.selection.cells,
             window.inputCursorOn);
  PaintBoxInConsole(frame, window.box, window.look);
  EndFrame(window.canvas);
}

namespace {

// The font size of a display at the usual 96 dots per inch: cells of 9 x 18
// pixels in DejaVu Sans Mono, a window of 720 x 450 for the whole screen.
constexpr int kFontSizeAt96Dpi = 15;

// Half a blink cycle of the input cursor.
constexpr Uint32 kBlinkMs = 530;
// The longest one wait sleeps: for a display whose connection cannot be
// waited on, the time between two looks at its events.
constexpr Uint32 kLongestSleepMs = 250;
constexpr Uint32 kBlindSleepMs = 20;

// The window and its screen are discarded: the user closed the console. A
// display that went away is asked nothing more; what SDL holds of it goes
// with the process.
void DiscardWindow() {
  if (!window.displayLost) {
    CloseErrorBox(window.box);
    CloseCanvas(window.canvas);
    if (window.window != nullptr && window.destroyed) X11BeforeDiscardingDestroyed(window.window);
    if (window.window != nullptr) SDL_DestroyWindow(window.window);
    // The failures of requests on a window destroyed from outside arrive
    // now, while they are still quiet: SDL puts its own handler back as it
    // ends.
    if (window.xDisplay != nullptr) XSync(window.xDisplay, False);
  } else if (window.canvas.frame != nullptr) {
    SDL_FreeSurface(window.canvas.frame);
  }
  window.canvas = {};
  window.box.window = nullptr;
  window.window = nullptr;
  delete window.screen;
  window.screen = nullptr;
  window.inputCursorWanted = false;
  window.inputCursorOn = false;
  window.xDisplay = nullptr;
  window.xWindow = 0;
  window.destroyed = false;
  if (window.icon != nullptr) SDL_FreeSurface(window.icon);
  window.icon = nullptr;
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
  if (window.xDisplay == nullptr || window.displayLost) {
    SDL_Delay(static_cast<Uint32>(ms) < kBlindSleepMs ? static_cast<Uint32>(ms) : kBlindSleepMs);
    return;
  }
  // Drawing may have read events into the connection's queue already.
  if (XEventsQueued(window.xDisplay, QueuedAfterFlush) > 0) return;
  constexpr int kOwn = 2, kRoom = 16;
  pollfd fds[kOwn + kRoom] = {{SignalPipe(), POLLIN, 0}, {ConnectionNumber(window.xDisplay), POLLIN, 0}};
  // Screen readers' requests are answered while the window waits.
  int accessible = AccessiblePrepareWait(fds + kOwn, kRoom, &ms);
  poll(fds, static_cast<nfds_t>(kOwn + accessible), ms);
  AccessibleFinishWait(fds + kOwn, accessible);
}

// The window's new size, in pixels drawn: the font grows to the largest size whose whole
// screen fits (never below the size chosen), then as many whole cells as
// fit are shown, the cursor's cell kept in sight.
void Resized(int width, int height) {
  int size = LargestFittingSize(window.look, window.chosenSize, width, height, kScreenColumns,
                                kScreenLines);
  if (size != window.look.fontSize) SetFontSize(window.look, size);
  ViewResize(window.view, width / window.look.cellWidth, height / window.look.cellHeight);
  ViewShowCell(window.view, window.screen->column, window.screen->line);
  Redraw();
}

}  // namespace

// Ctrl+plus, Ctrl+minus, Ctrl+0: the font at a new size, the window at the
// whole screen's size for it as far as the display has room.
void Zoom(int size) {
  int before = window.look.fontSize;
  if (!SetFontSize(window.look, size)) return;
  window.chosenSize = window.look.fontSize;
  if (window.chosenSize == before) return;
  int width = 0, height = 0;
  SizeForFont(window.window, window.look, window.chosenSize, width, height);
  Resized(width, height);
}

namespace {

// The font size the display's scale gives.
int ScaledSize() {
  double scale = std::max(DisplayScale(window.window, window.xDisplay), window.pixelsPerPoint);
  return std::clamp(static_cast<int>(std::lround(kFontSizeAt96Dpi * scale)), kSmallestFontSize,
                    kLargestFontSize);
}

// The window's size or its scale changed. A new scale (the window moved to
// an output of another) takes the font to the size it gives, and the
// window to the whole screen's size at it.
void Rescaled() {
  double scale = PixelsPerPoint(window.window);
  if (std::abs(scale - window.pixelsPerPoint) > 0.01) {
    window.pixelsPerPoint = scale;
    window.scaledSize = ScaledSize();
    Zoom(window.scaledSize);
  }
  int width = 0, height = 0;
  PixelSize(window.window, width, height);
  Resized(width, height);
}

// One event of the console window. Typed characters go to events while room
// lasts (the hold gives no room: they have no effect there). While the
// error box is shown the console is repainted and resized but takes no
// keys and no mouse; its close, like the box's, answers the box. A box
// drawn inside the console takes the console's keys and mouse buttons.
void HandleConsoleEvent(const SDL_Event& event, ConsoleEvents& events, std::size_t room) {
  bool boxShown = window.box.window != nullptr;
  if (boxShown && window.box.inConsole &&
      (event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN ||
       event.type == SDL_MOUSEBUTTONUP)) {
    HandleBoxEvent(window.box, window.look, event);
    Redraw();
    return;
  }
  switch (event.type) {
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: events.closed = true; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          window.focused = true;
          AccessibleFocus(true);
          if (boxShown) {
            BringBackErrorBox(window.box);  // the box stays above and keeps the keys
          } else {
            RestartBlink();
          }
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          window.focused = false;
          AccessibleFocus(false);
          Blink();
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: Rescaled(); break;
        case SDL_WINDOWEVENT_EXPOSED: Redraw(); break;
        default: break;
      }
      break;
    case SDL_TEXTINPUT:
      if (!boxShown && !window.swallowText) TypeText(event.text.text, events, room);
      window.swallowText = false;
      break;
    case SDL_KEYDOWN:
      if (!boxShown) PressKey(event.key.keysym, events, room);
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (!boxShown) Mouse(event, events, room);
      if (boxShown && event.type == SDL_MOUSEBUTTONDOWN) BringBackErrorBox(window.box);
      break;
    default: break;
  }
}

// A window of ours destroyed by another client: the console's is its close,
// the box's answers the box.
void Destroyed(const SDL_Event& event, ConsoleEvents& events) {
  Display* display = nullptr;
  Window box = 0;
  if (X11Destroyed(event, window.xWindow)) {
    window.destroyed = true;
    events.closed = true;
  } else if (window.box.window != nullptr && X11WindowOf(window.box.window, display, box) &&
             X11Destroyed(event, box)) {
    window.box.destroyed = true;
    window.box.answered = true;
  }
}

void HandleEvent(const SDL_Event& event, ConsoleEvents& events, std::size_t room) {
  if (window.window == nullptr) return;
  if (event.type == SDL_QUIT) {
    events.closed = true;
  } else if (event.type == SDL_SYSWMEVENT) {
    Destroyed(event, events);
    NoteBoxKey(window.box, event);
  } else if (ForBox(window.box, event)) {
    HandleBoxEvent(window.box, window.look, event);
  } else {
    HandleConsoleEvent(event, events, room);
  }
}

// Signals noted since the last look, and a display gone away, which is
// the console closing.
void TakeWindowSignals(ConsoleEvents& events) {
  TakeSignals(events);
  if (window.displayLost) events.closed = true;
}

bool Found(const ConsoleEvents& events) {
  return events.keyCount > 0 || events.breakKey || events.closed;
}

// Handles the window's pending events; with wait set, sleeps until at least
// one of them is for the dialogue. A close discards the window, except while
// the error box is shown: the process ends with both windows then.
void Pump(ConsoleEvents& events, std::size_t room, bool wait) {
  for (;;) {
    TakeWindowSignals(events);
    SDL_Event event;
    while (window.window != nullptr && !window.displayLost && SDL_PollEvent(&event)) {
      HandleEvent(event, events, room);
    }
    TakeWindowSignals(events);
    AccessibleDispatch();
    if (events.closed && window.box.window == nullptr) DiscardWindow();
    Blink();
    if (!wait || Found(events) || window.window == nullptr || window.box.answered) return;
    Sleep(SleepMs());
  }
}

// A start without the font says so in one line: this is a run from the
// desktop, and the session's log is where its user looks.
bool StartUp() {
  if (!RouteSignalsToPipe()) return false;
  if (!OpenFont(window.look)) {
    std::fprintf(stderr, "No fixed-pitch font for the console window: %s was looked for; the package %s has it.\n",
                 kFontName, kFontPackage);
    return false;
  }
  return true;
}

// A launcher's id and token are for the window that this run shows: a
// program the run starts makes no launch complete and takes no focus.
void ForgetTheLaunch() {
  unsetenv("DESKTOP_STARTUP_ID");
  unsetenv("XDG_ACTIVATION_TOKEN");
}

// The window opens as large as the whole screen at the display's scale,
// where the window manager places it, moved inside the display's usable
// area only where it would not fit there, and no larger than it. No window,
// like no memory, means no screen.
bool ShowConsole(const char* title, std::size_t length) {
  if (!window.noWindow.empty()) return false;
  window.screen = new (std::nothrow) ConsoleScreen;
  if (window.screen == nullptr) return false;
  ScreenClear(*window.screen);
  window.view = WholeScreenView();
  std::string printable = PrintableUtf8(std::string(title, length));
  window.window = SDL_CreateWindow(printable.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                   SDL_WINDOWPOS_UNDEFINED, 720, 450,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN |
                                       SDL_WINDOW_ALLOW_HIGHDPI);
  if (window.window != nullptr && X11WindowOf(window.window, window.xDisplay, window.xWindow)) {
    X11WatchForLoss(window.xDisplay, &window.displayLost);
    X11SetWindowName(window.xDisplay, window.xWindow, printable);
    // The X events themselves, for a window destroyed from outside.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }
  window.pixelsPerPoint = window.window != nullptr ? PixelsPerPoint(window.window) : 1;
  window.scaledSize = ScaledSize();
  window.chosenSize = window.scaledSize;
  if (window.window == nullptr || !OpenCanvas(window.canvas, window.window) ||
      !SetFontSize(window.look, window.scaledSize)) {
    DiscardWindow();
    return false;
  }
  char path[4096];
  window.icon = MakeProgramIcon(path, ExecutablePath(path, sizeof path));
  if (window.icon != nullptr) SDL_SetWindowIcon(window.window, window.icon);
  int width = 0, height = 0;
  FitToDisplay(window.window, window.look, window.chosenSize, width, height);
  SDL_SetWindowSize(window.window, width, height);
  SDL_SetWindowMinimumSize(window.window,
                           static_cast<int>(std::ceil(window.look.cellWidth / window.pixelsPerPoint)),
                           static_cast<int>(std::ceil(window.look.cellHeight / window.pixelsPerPoint)));
  LeaveToWindowManager(window.window);
  const char* startupId = std::getenv("DESKTOP_STARTUP_ID");
  std::string launch = startupId != nullptr ? startupId : "";
  if (window.xDisplay != nullptr && !launch.empty())
    X11SetStartupId(window.xDisplay, window.xWindow, launch);
  // On Wayland SDL itself activates the window as it shows it, with the
  // launcher's token from the environment.
  SDL_ShowWindow(window.window);
  KeepOnDisplay(window.window);
  window.focused = (SDL_GetWindowFlags(window.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  AccessibleConsoleOpened(title, length);
  AccessibleFocus(window.focused);
  SDL_StartTextInput();
  PixelSize(window.window, width, height);
  Resized(width, height);
  if (window.xDisplay != nullptr && !launch.empty() && !window.displayLost)
    X11StartupComplete(window.xDisplay, window.xWindow, launch);
  ForgetTheLaunch();
  return !window.displayLost;
}

// The display's bell, where the display has one.
void Beep() {
  if (window.xDisplay == nullptr || window.displayLost) return;
  XBell(window.xDisplay, 0);
  XFlush(window.xDisplay);
}

void DrawText(const std::uint8_t* text, std::size_t count) {
  if (window.screen == nullptr) return;
  int scrolls = 0;
  for (std::size_t i = 0; i < count; ++i) {
    int line = window.screen->line;
    ScreenEffect effect = ScreenPutChar(*window.screen, text[i]);
    // The screen scrolled: the selected cells hold other text now.
    bool scrolled = (effect == ScreenEffect::newLine || effect == ScreenEffect::storedWrapped) &&
                    line == kScreenLines - 1;
    if (scrolled) {
      ClearSelection(window.selection);
      ++scrolls;
    }
  }
  ViewShowCell(window.view, window.screen->column, window.screen->line);
  Redraw();
  AccessibleScreen(*window.screen, scrolls);
}

// Before the dialogue takes a key, the view brings the cursor's cell into sight.
void CollectEvents(ConsoleEvents& events, std::size_t room, bool wait) {
  if (room > kMaxPolledKeys) room = kMaxPolledKeys;
  if (wait && window.screen != nullptr &&
      ViewShowCell(window.view, window.screen->column, window.screen->line)) {
    Redraw();
  }
  Pump(events, room, wait);
}

void SetTitle(const char* title, std::size_t length) {
  if (window.window == nullptr || window.displayLost) return;
  std::string printable = PrintableUtf8(std::string(title, length));
  SDL_SetWindowTitle(window.window, printable.c_str());
  AccessibleTitle(title, length);
  Display* display = nullptr;
  Window xWindow = 0;
  if (X11WindowOf(window.window, display, xWindow)) X11SetWindowName(display, xWindow, printable);
}

// The inactive window: repainted, resized, scrolled, zoomed and copied from
// until the user closes it. Typed characters and the break keys have no
// effect.
void HoldInactive() {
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

// The error box, a dialogue of the console, waits for OK while the console
// keeps repainting. A hang-up, a termination request, a lost display or the
// console's close end the wait at once: the stop that showed the box then
// ends the process with the error's number, and both windows go with it.
// Where no box can be shown the text goes to standard error, with the
// reason where the display could give no window at all.
void ShowErrorBox(const char* text, std::size_t length) {
  if (!window.noWindow.empty()) {
    std::fprintf(stderr, "%.*s %s\n", static_cast<int>(length), text, window.noWindow.c_str());
    return;
  }
  if (window.displayLost || !OpenErrorBox(window.box, window.window, window.icon, window.look,
                                          text, length, window.boxInConsole)) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(length), text);
    return;
  }
  window.inputCursorWanted = false;
  Blink();
  if (window.box.inConsole) Redraw();
  // However the box is drawn, screen readers hear it as the alert "Error".
  AccessibleBoxOpened(text, length, "OK");
  for (;;) {
    ConsoleEvents events = {};
    Pump(events, 0, true);
    if (window.box.answered || events.closed || window.window == nullptr) break;
  }
  AccessibleBoxClosed();
}

// The screen is drawn as the text comes: nothing is held back to be lost.
bool FinishOutput() { return false; }

[[noreturn]] void ExitProcess(int status) {
  DiscardWindow();
  CloseFont(window.look);
  if (!window.displayLost) SDL_Quit();
  std::exit(status);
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

// Opens the display through SDL's driver of that name. Only the desktop's
// own display systems are tried, never a console's graphics device; SDL
// leaves the signals to us, and draws into the window without a graphics
// context where the display allows it. A failed start clears the hints with
// the rest: each start sets them afresh.
bool OpenDisplay(const char* driver) {
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Closing the console while the box is shown is the console's close, not
  // the end of the program's event loop.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
  SDL_Quit();
  return false;
}

// Where the session names no bus of its own (no address set, no user bus
// at XDG_RUNTIME_DIR/bus), the libraries under the window (SDL's screen
// saver and input method calls, the accessibility bridge) would start one
// through dbus-launch, whose daemon outlives the run. They get an address
// of a kind that never connects instead: no bus is used, none is started.
// A session that has a bus keeps it.
void UseNoBusWhereTheSessionHasNone() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    struct stat bus = {};
    std::string path = std::string(runtime) + "/bus";
    if (stat(path.c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode)) return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace

// The window platform once the display is open: X11 where its display
// opens, else Wayland. A compositor that offers no seat is a display that
// gives no window (SDL cannot open it): the run starts, and ends as soon as
// it needs its screen, saying why. On a compositor that cannot be relied on
// to put a dialogue over its parent, the error box is drawn in the console.
extern "C" __attribute__((visibility("default"))) const ConsolePlatform* ConsoleWindowPlatform() {
  // The display's connection must not take a closed standard descriptor's
  // number.
  bool outputClosed = false;
  if (!OccupyClosedDescriptors(outputClosed)) return nullptr;
  UseNoBusWhereTheSessionHasNone();
  X11QuietIoErrors();
  if (!OpenDisplay("x11")) {
    WaylandCompositor compositor = AskWaylandCompositor();
    window.boxInConsole = !compositor.placesDialogs;
    switch (compositor.seat) {
      case WaylandSeat::noCompositor:
        return nullptr;
      case WaylandSeat::none: {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        window.noWindow = std::string("No console window: the Wayland display ") +
                          (name != nullptr && *name != '\0' ? name : "wayland-0") +
                          " offers no seat (no keyboard, no pointer).";
        return &kWindow;
      }
      case WaylandSeat::offered:
        break;
    }
    if (!OpenDisplay("wayland")) return nullptr;
  }
  X11QuietErrorsOfGoneWindows();  // after SDL's own handler, which it chains to
  return &kWindow;
}

// The entry has the type the program looks it up by.
[[maybe_unused]] static constexpr WindowPlatformEntry kEntryHasItsType = ConsoleWindowPlatform;
