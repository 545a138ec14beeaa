// What the console window asks of an X display that SDL has no call for:
// the session's resolution, a title every window manager reads right, a
// dialogue that belongs to its window, and a display that goes away.
#pragma once

#include <SDL.h>
#include <X11/Xlib.h>

#include <string>

// The X connection and window of an SDL window; false when the window is
// not on X11.
bool X11WindowOf(SDL_Window* window, Display*& display, Window& xWindow);

// The resolution the session set for its fonts (the Xft.dpi resource); 0
// when it set none.
double X11ResourceDpi(Display* display);

// The screen's resolution as the server reports it, from its size in
// pixels and millimetres; 0 when it reports no size.
double X11ScreenDpi(Display* display);

// WM_NAME in the encodings window managers and taskbars read: Latin-1 where
// the title fits it, compound text where it does not, UTF-8 as a last
// resort. _NET_WM_NAME, which SDL sets, is UTF-8 always.
void X11SetWindowName(Display* display, Window xWindow, const std::string& utf8);

// The frame the window manager puts around a window: its left, right, top
// and bottom widths. A window not yet shown asks the window manager for
// them and waits a moment. False where no window manager tells.
bool X11FrameExtents(Display* display, Window xWindow, int extents[4]);

// Where the window's inside is on the screen.
void X11Position(Display* display, Window xWindow, int& x, int& y);
// Moves the window so that its inside is at x, y: the window manager takes
// a move as one of the frame, whose top left goes to the point asked for.
void X11MoveInside(Display* display, Window xWindow, int x, int y, const int extents[4]);

// A window not yet shown asks for no position: the window manager places
// it as it places any new window.
void X11LeaveToWindowManager(Display* display, Window xWindow);

// Marks a window not yet shown as a dialogue of owner: transient for it,
// modal to it and out of the taskbar, of the dialogue type.
void X11MakeDialogOf(Display* display, Window dialog, Window owner);

// A launcher that shows a busy cursor until the window is up names the
// launch with an id. The window not yet shown carries it (_NET_STARTUP_ID);
// once it shows, the launcher is told that the launch is complete.
void X11SetStartupId(Display* display, Window xWindow, const std::string& id);
void X11StartupComplete(Display* display, Window xWindow, const std::string& id);

// Another client may destroy a window of ours (a window closed by a tool
// rather than by its close button): the requests that still name it then
// fail. From here on such failures print nothing and end nothing; any other
// error goes to the handler that was in place before.
void X11QuietErrorsOfGoneWindows();
// The X event an SDL event carries (SDL_SYSWMEVENT) is xWindow's
// destruction.
bool X11Destroyed(const SDL_Event& event, Window xWindow);

// The keys held down at this moment, one bit a key code.
struct X11Keys {
  char bits[32];
};
void X11HeldKeys(Display* display, X11Keys& keys);
bool X11KeyIn(const X11Keys& keys, unsigned keyCode);
void X11DropKey(X11Keys& keys, unsigned keyCode);
// The X event an SDL event carries is a key's press or release: on which
// window, of which key code.
bool X11KeyEventOf(const SDL_Event& event, Window& xWindow, unsigned& keyCode, bool& pressed);

// Before SDL discards a window another client destroyed: SDL waits for the
// window's unmapping as it hides it, which for a window already gone has
// come and gone; it is handed to SDL once more.
void X11BeforeDiscardingDestroyed(SDL_Window* window);

// Xlib ends the process when its connection breaks, after a message of its
// own. From here on a broken connection prints nothing and sets lost
// instead; the caller then calls nothing more on that display.
void X11QuietIoErrors();
void X11WatchForLoss(Display* display, bool* lost);
