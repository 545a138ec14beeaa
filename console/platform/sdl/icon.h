// The program's own icon for its console window, drawn from the same picture
// as the icon of its menu entry.
#pragma once

#include <SDL.h>

#include <cstddef>

// A new 64 x 64 RGBA surface with the icon of the program whose executable
// is at executablePath (length bytes, not terminated): the icon follows the
// file's name, timesdrill or quadsolve. Null for any other name, or when no
// surface can be had. The caller frees the surface.
SDL_Surface* MakeProgramIcon(const char* executablePath, std::size_t length);
