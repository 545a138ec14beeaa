# Sourced by the set-up and the run script: whether this shell runs in a
# desktop session, where a program started from the menu gets a window. A
# Wayland display, or an X display that is not forwarded over ssh (a user
# there works on a terminal, and the window would cross the network).
desktop_session() {
  [ -n "${WAYLAND_DISPLAY:-}" ] && return 0
  [ -n "${DISPLAY:-}" ] && [ -z "${SSH_CONNECTION:-}${SSH_CLIENT:-}${SSH_TTY:-}" ]
}
