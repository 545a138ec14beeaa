#include "console/platform/sdl/icon.h"

#include <cstring>
#include <string_view>

namespace {

struct ProgramIcon {
  const char* name;             // the executable's file name
  const unsigned char* pixels;  // kIconSize rows of kIconSize RGBA pixels, the top row first
};

// kIconSize and kProgramIcons, written at build time from the icons' renders.
#include "icon_pixels.inc"

}  // namespace

SDL_Surface* MakeProgramIcon(const char* executablePath, std::size_t length) {
  std::string_view path(executablePath, length);
  std::string_view name = path.substr(path.rfind('/') + 1);  // the whole path when it has no '/'
  for (const ProgramIcon& icon : kProgramIcons) {
    if (name != icon.name) continue;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kIconSize, kIconSize, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return nullptr;
    constexpr std::size_t kRowBytes = kIconSize * 4;
    for (int y = 0; y < kIconSize; ++y) {
      std::memcpy(static_cast<unsigned char*>(surface->pixels) + y * surface->pitch, icon.pixels + y * kRowBytes,
                  kRowBytes);
    }
    return surface;
  }
  return nullptr;
}
