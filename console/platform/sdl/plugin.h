// What the program and the window plugin agree on. The window, with its
// graphics and font libraries, lives in a shared object of its own that a
// run loads only when it gets the window, so a terminal run never pays for
// it.
#pragma once

struct ConsolePlatform;

// The plugin's file name: beside the program, or at the installed path
// relative to the program's folder.
inline constexpr char kWindowPluginFile[] = "console-window.so";

// The Debian package that installs the plugin beside the programs' own.
inline constexpr char kWindowPackage[] = "console-arithmetic-window";

// The one symbol the plugin exports, of type WindowPlatformEntry.
inline constexpr char kWindowPlatformEntry[] = "ConsoleWindowPlatform";

// Connects to the desktop's display: the window platform when a display can
// be opened, null when none can (the run then gets the terminal).
using WindowPlatformEntry = const ConsolePlatform* (*)();
