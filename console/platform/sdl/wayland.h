// What the console window asks of a Wayland compositor before SDL opens it.
#pragma once

enum class WaylandSeat {
  noCompositor,  // no compositor answers at the socket the session names
  none,          // the compositor offers no seat: no keyboard, no pointer
  offered,       // the compositor offers at least one seat
};

struct WaylandCompositor {
  WaylandSeat seat;
  // The compositor is one known to put a dialogue over the window it
  // belongs to. A client cannot ask for a window's place on Wayland: the
  // others put a new window where they like (GNOME's in the output's
  // corner), and the error box is then drawn inside its console.
  bool placesDialogs;
};

// Asks the compositor that the session names (WAYLAND_DISPLAY, else the
// default socket) whether it offers a seat, and which kind of compositor it
// is by the globals it offers. SDL takes a seat for granted as it opens the
// display, and fails hard where there is none.
WaylandCompositor AskWaylandCompositor();

// Whether a compositor offering the global of this name is one that places
// dialogues over their parents: KDE's, and sway and the compositors built
// on its library, which float a dialogue over its parent.
bool GlobalOfDialogPlacer(const char* interface);
