// What the console window asks of a Wayland compositor before SDL opens it.
#pragma once

enum class WaylandSeat {
  noCompositor,  // no compositor answers at the socket the session names
  none,          // the compositor offers no seat: no keyboard, no pointer
  offered,       // the compositor offers at least one seat
};

// Asks the compositor that the session names (WAYLAND_DISPLAY, else the
// default socket) whether it offers a seat. SDL takes a seat for granted as
// it opens the display, and fails hard where there is none.
WaylandSeat WaylandSeatOffered();
