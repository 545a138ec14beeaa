/*
 * Makes Xlib calls on the connection and window that X11WindowOf finds inside an SDL window.
 * Titles, dialogue marks and launch ids are written as window properties; questions to the window
 * manager and news for a launcher go as client messages to the root window. X11MoveInside takes
 * the frame widths in the order X11FrameExtents writes them, and a key snapshot from X11HeldKeys
 * is tested and edited locally. Surviving a lost display takes both X11QuietIoErrors, which covers
 * the whole process, and X11WatchForLoss, which covers one connection.
 */
#include "console/platform/sdl/x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The connection's loss is only noted; the window sees it at its next look.
int QuietIoError(Display*) { return 0; }

// Xlib calls this after the I/O error handler returns, in place of its default, which exits the
// process. The bool behind lost must live as long as the connection.
void NoteLoss(Display*, void* lost) { *static_cast<bool*>(lost) = true; }

// The handler that QuietGoneWindowError passes other errors to; null until
// X11QuietErrorsOfGoneWindows stores one.
XErrorHandler otherErrors = nullptr;

// A window or drawing that is no longer there: a window of ours destroyed
// by another client, asked about before its destruction reached us.
int QuietGoneWindowError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  return otherErrors != nullptr ? otherErrors(display, error) : 0;
}

Atom AtomNamed(Display* display, const char* name) { return XInternAtom(display, name, False); }

// Format 32 means an array of longs to Xlib, whatever their width, which is what Atom is; count is
// in atoms, not bytes.
void SetAtoms(Display* display, Window window, const char* property, const Atom* atoms, int count) {
  XChangeProperty(display, window, AtomNamed(display, property), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(atoms), count);
}

}  // namespace

bool X11WindowOf(SDL_Window* window, Display*& display, Window& xWindow) {
  SDL_SysWMinfo info;
  // SDL reads the version before it fills the struct, and the call fails if it is not set.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  xWindow = info.info.x11.window;
  return true;
}

double X11ResourceDpi(Display* display) {
  // The string belongs to Xlib and must not be freed. It was read when the connection opened, so
  // later changes to the resources do not show here.
  const char* resources = XResourceManagerString(display);
  if (resources == nullptr) return 0;
  // One resource a line, "Xft.dpi:" then blanks and the number.
  for (const char* line = resources; *line != '\0';) {
    const char* end = std::strchr(line, '\n');
    if (std::strncmp(line, "Xft.dpi:", 8) == 0) {
      // strtod skips the blanks itself and gives 0 where no number follows. The first matching
      // line decides.
      double dpi = std::strtod(line + 8, nullptr);
      return dpi > 0 ? dpi : 0;
    }
    if (end == nullptr) break;
    line = end + 1;
  }
  return 0;
}

double X11ScreenDpi(Display* display) {
  int screen = DefaultScreen(display);
  int millimetres = DisplayWidthMM(display, screen);
  // 25.4 millimetres make an inch: 1920 pixels over 508 mm give 96. The double factor comes before
  // the division, so nothing is truncated.
  return millimetres > 0 ? DisplayWidth(display, screen) * 25.4 / millimetres : 0;
}

void X11SetWindowName(Display* display, Window xWindow, const std::string& utf8) {
  char* list[] = {const_cast<char*>(utf8.c_str())};
  XTextProperty name = {};
  // Success only when every character found an encoding of the standard.
  int unconverted = Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &name);
  if (unconverted == Success) XSetWMName(display, xWindow, &name);
  // A positive result counts the characters without an encoding, and the property was allocated
  // all the same; a negative one is a failure with nothing to free.
  if (unconverted >= Success && name.value != nullptr) XFree(name.value);
  if (unconverted != Success) {
    XChangeProperty(display, xWindow, XA_WM_NAME, AtomNamed(display, "UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
  }
  XFlush(display);
}

bool X11FrameExtents(Display* display, Window xWindow, int extents[4]) {
  const Atom property = AtomNamed(display, "_NET_FRAME_EXTENTS");
  // Reads at once, then about every 5 ms for some 200 ms, since the answer arrives as a change of
  // the property.
  for (int waited = 0; waited <= 200; waited += 5) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, xWindow, property, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
      // A property of another type or length can still hand back a buffer, so it is freed below
      // whether or not it was complete.
      bool complete = format == 32 && count == 4;
      if (complete) {
        // Xlib returns format 32 items as longs, 8 bytes each on most 64-bit systems, so reading
        // them as int would mix up the values.
        const long* values = reinterpret_cast<const long*>(data);
        for (int i = 0; i < 4; ++i) extents[i] = static_cast<int>(values[i]);
      }
      XFree(data);
      if (complete) return true;
    }
    if (waited == 0) {
      // The window manager sets them on the window when asked.
      XEvent request = {};
      request.xclient.type = ClientMessage;
      request.xclient.window = xWindow;
      request.xclient.message_type = AtomNamed(display, "_NET_REQUEST_FRAME_EXTENTS");
      request.xclient.format = 32;
      XSendEvent(display, DefaultRootWindow(display), False,
                 SubstructureRedirectMask | SubstructureNotifyMask, &request);
      XSync(display, False);
      // A window manager that follows the standard keeps this property on the root window. Without
      // it no answer would come, and the full wait would be wasted.
      Atom check = AtomNamed(display, "_NET_SUPPORTING_WM_CHECK");
      unsigned char* manager = nullptr;
      if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                             &type, &format, &count, &after, &manager) != Success ||
          manager == nullptr) {
        return false;  // no window manager to ask
      }
      XFree(manager);
    }
    SDL_Delay(5);
  }
  return false;
}

void X11Position(Display* display, Window xWindow, int& x, int& y) {
  Window child = 0;
  x = y = 0;
  XTranslateCoordinates(display, xWindow, DefaultRootWindow(display), 0, 0, &x, &y, &child);
}

void X11MoveInside(Display* display, Window xWindow, int x, int y, const int extents[4]) {
  // With a left width of 4 and a top of 30, an inside wanted at 100, 100 puts the frame at 96, 70.
  XMoveWindow(display, xWindow, x - extents[0], y - extents[2]);
  XFlush(display);
}

void X11LeaveToWindowManager(Display* display, Window xWindow) {
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  long supplied = 0;
  if (XGetWMNormalHints(display, xWindow, hints, &supplied) != 0) {
    // Clears just the two position flags, so size limits and other hints already on the window
    // stay as they were.
    hints->flags &= ~(USPosition | PPosition);
    XSetWMNormalHints(display, xWindow, hints);
  }
  XFree(hints);
}

void X11MakeDialogOf(Display* display, Window dialog, Window owner) {
  XSetTransientForHint(display, dialog, owner);
  // Both states: the box is modal, and no entry of its own in a taskbar.
  const Atom states[] = {AtomNamed(display, "_NET_WM_STATE_MODAL"),
                         AtomNamed(display, "_NET_WM_STATE_SKIP_TASKBAR")};
  // Both states go in one call because each write replaces the whole property. Writing it directly
  // counts before the window is mapped; afterwards a state change has to be asked for by a message
  // to the root window.
  SetAtoms(display, dialog, "_NET_WM_STATE", states, 2);
  const Atom type = AtomNamed(display, "_NET_WM_WINDOW_TYPE_DIALOG");
  SetAtoms(display, dialog, "_NET_WM_WINDOW_TYPE", &type, 1);
  XFlush(display);
}

void X11SetStartupId(Display* display, Window xWindow, const std::string& id) {
  XChangeProperty(display, xWindow, AtomNamed(display, "_NET_STARTUP_ID"),
                  AtomNamed(display, "UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(id.data()), static_cast<int>(id.size()));
}

// The launcher listens on the root window for one message in pieces of 20
// bytes: the first piece of type _NET_STARTUP_INFO_BEGIN, the rest of type
// _NET_STARTUP_INFO, the text ended by a zero byte. In the value a blank, a
// quote or a backslash is escaped with a backslash.
void X11StartupComplete(Display* display, Window xWindow, const std::string& id) {
  std::string message = "remove: ID=\"";
  for (char c : id) {
    if (c == ' ' || c == '"' || c == '\\') message += '\\';
    message += c;
  }
  message += '"';
  // The zero byte becomes part of message.size(), so the loop sends it too. A plain id of 10
  // characters makes 12 + 10 + 1 + 1 = 24 bytes: one piece of 20 and one of 4.
  message.push_back('\0');
  const Atom begin = AtomNamed(display, "_NET_STARTUP_INFO_BEGIN");
  const Atom more = AtomNamed(display, "_NET_STARTUP_INFO");
  constexpr std::size_t kPiece = 20;
  for (std::size_t at = 0; at < message.size(); at += kPiece) {
    // Zeroed for each piece, so the unused end of a short last one holds no leftover bytes.
    XEvent piece = {};
    piece.xclient.type = ClientMessage;
    piece.xclient.display = display;
    piece.xclient.window = xWindow;
    piece.xclient.message_type = at == 0 ? begin : more;
    piece.xclient.format = 8;
    std::size_t length = std::min(kPiece, message.size() - at);
    std::memcpy(piece.xclient.data.b, message.data() + at, length);
    XSendEvent(display, DefaultRootWindow(display), False, PropertyChangeMask, &piece);
  }
  XFlush(display);
}

void X11QuietErrorsOfGoneWindows() {
  XErrorHandler before = XSetErrorHandler(QuietGoneWindowError);
  // A second call gets QuietGoneWindowError itself back; storing that would make it call itself
  // without end.
  if (before != QuietGoneWindowError) otherErrors = before;
}

bool X11Destroyed(const SDL_Event& event, Window xWindow) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return false;
  }
  const XEvent& x = event.syswm.msg->msg.x11.event;
  // The event also reaches a client that watches the parent, so the window destroyed is compared,
  // not the one the event was reported on.
  return x.type == DestroyNotify && x.xdestroywindow.window == xWindow;
}

void X11HeldKeys(Display* display, X11Keys& keys) { XQueryKeymap(display, keys.bits); }

bool X11KeyIn(const X11Keys& keys, unsigned keyCode) {
  // Key code 38 is bit 6 of byte 4. The 32 bytes hold codes 0 to 255; the check keeps larger ones
  // from reading past them.
  return keyCode < 256 && (keys.bits[keyCode / 8] & (1 << (keyCode % 8))) != 0;
}

void X11DropKey(X11Keys& keys, unsigned keyCode) {
  // Changes the caller's snapshot alone; the next X11HeldKeys shows the key again if it is still
  // down.
  if (keyCode < 256) keys.bits[keyCode / 8] &= static_cast<char>(~(1 << (keyCode % 8)));
}

bool X11KeyEventOf(const SDL_Event& event, Window& xWindow, unsigned& keyCode, bool& pressed) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return false;
  }
  const XEvent& x = event.syswm.msg->msg.x11.event;
  // The xkey member is valid for these two types alone, so the type is checked first; the outputs
  // stay untouched on false.
  if (x.type != KeyPress && x.type != KeyRelease) return false;
  xWindow = x.xkey.window;
  keyCode = x.xkey.keycode;
  pressed = x.type == KeyPress;
  return true;
}

void X11BeforeDiscardingDestroyed(SDL_Window* window) {
  Display* display = nullptr;
  Window xWindow = 0;
  if (!X11WindowOf(window, display, xWindow)) return;
  XEvent unmap = {};
  unmap.xunmap.type = UnmapNotify;
  unmap.xunmap.display = display;
  unmap.xunmap.event = xWindow;
  unmap.xunmap.window = xWindow;
  // Puts a copy at the head of the connection's local queue without asking the server, so it works
  // although the window is gone.
  XPutBackEvent(display, &unmap);
}

void X11QuietIoErrors() { XSetIOErrorHandler(QuietIoError); }

void X11WatchForLoss(Display* display, bool* lost) {
  XSetIOErrorExitHandler(display, NoteLoss, lost);
}
