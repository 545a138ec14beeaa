// What the console window and its accessibility plugin agree on. The
// window loads the plugin only when the desktop's accessibility is on; the
// plugin then shows the window to screen readers: an application named
// after the program, a frame named by the console's title, a terminal
// whose text is the screen's rows with the caret at the cursor, and the
// error box as an alert while it is shown. Everything runs on the window's
// own thread: the plugin's messages are handled while the window waits.
#pragma once

struct pollfd;

// The plugin's file name, beside the window's plugin.
inline constexpr char kAccessiblePluginFile[] = "console-atk.so";

// The one symbol the plugin exports, of type AccessibleConsoleEntry.
inline constexpr char kAccessibleConsoleEntry[] = "ConsoleAccessible";

// Texts are UTF-8; offsets count characters.
struct AccessibleConsole {
  // Connects to the accessibility bus, the program's window shown with
  // its title. False when screen readers cannot be reached.
  bool (*start)(const char* program, const char* title);
  void (*setTitle)(const char* title);
  // The window gained or lost the keyboard focus.
  void (*setFocused)(bool focused);
  // The screen's text after output: its rows, each ended by a line end but
  // the last; the caret's offset in it; how often the screen scrolled up
  // since the text last given.
  void (*showScreen)(const char* text, int caret, int scrolls);
  // The error box opened with its message and its button's label, and
  // closed.
  void (*openBox)(const char* message, const char* button);
  void (*closeBox)();
  // A wait of the window watches the plugin's descriptors too: prepareWait
  // puts at most room of them in fds and lowers timeoutMs to the plugin's
  // own next deadline; finishWait takes them back after the wait and
  // handles what came. Gives the count put.
  int (*prepareWait)(pollfd* fds, int room, int* timeoutMs);
  void (*finishWait)(pollfd* fds, int count);
  // Handles what is due without waiting, and sends what is queued.
  void (*dispatch)();
};

using AccessibleConsoleEntry = const AccessibleConsole* (*)();
