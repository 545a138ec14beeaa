// The console window's own icon, drawn without a display: chosen by the
// executable's file name, and pixel for pixel the 64 x 64 render of the
// program's SVG icon kept in packaging/icons.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "console/platform/sdl/icon.h"

namespace {

constexpr int kSize = 64;

// The RGBA pixels of packaging/icons/NAME-64.pam, read independently of the
// code that embeds them.
std::string RenderedPixels(const std::string& name) {
  std::ifstream file(std::string(ICON_DIR) + "/" + name + "-64.pam", std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string end = "ENDHDR\n";
  std::size_t start = data.find(end);
  if (start == std::string::npos) return "";
  return data.substr(start + end.size());
}

std::string SurfacePixels(SDL_Surface* surface) {
  std::string pixels;
  SDL_LockSurface(surface);
  for (int y = 0; y < surface->h; ++y) {
    for (int x = 0; x < surface->w; ++x) {
      const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
      Uint32 pixel = 0;
      std::memcpy(&pixel, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
      Uint8 r, g, b, a;
      SDL_GetRGBA(pixel, surface->format, &r, &g, &b, &a);
      pixels += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), static_cast<char>(a)};
    }
  }
  SDL_UnlockSurface(surface);
  return pixels;
}

struct IconCase {
  std::string path;    // what the window is given as the executable's path
  std::size_t length;  // how much of it counts
  std::string icon;    // the program whose icon it gets
};

TEST(ProgramIcon, FollowsTheExecutablesName) {
  const IconCase cases[] = {
      {"/usr/bin/timesdrill", 19, "timesdrill"},
      {"/home/me/build/quadsolve/quadsolve", 34, "quadsolve"},
      {"timesdrill", 10, "timesdrill"},
      // The length ends the path, not a terminating zero.
      {"/usr/bin/quadsolve.old", 18, "quadsolve"},
  };
  std::map<std::string, std::string> drawn;  // each program's icon as the window got it
  for (const IconCase& c : cases) {
    SCOPED_TRACE(c.path.substr(0, c.length));
    SDL_Surface* surface = MakeProgramIcon(c.path.data(), c.length);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, kSize);
    EXPECT_EQ(surface->h, kSize);
    std::string pixels = SurfacePixels(surface);
    SDL_FreeSurface(surface);

    std::string rendered = RenderedPixels(c.icon);
    ASSERT_EQ(rendered.size(), std::size_t{kSize * kSize * 4});
    EXPECT_TRUE(pixels == rendered) << "the window's icon differs from the render of " << c.icon << ".svg";
    int opaque = 0;
    for (std::size_t i = 3; i < pixels.size(); i += 4) opaque += static_cast<Uint8>(pixels[i]) == 255;
    EXPECT_GT(opaque, kSize * kSize / 2) << "the tile fills most of the icon";
    EXPECT_EQ(pixels[3], 0) << "the rounded corner is transparent";
    drawn[c.icon] = pixels;
  }
  EXPECT_NE(drawn["timesdrill"], drawn["quadsolve"]) << "each program has an icon of its own";
}

TEST(ProgramIcon, NoneForAnotherName) {
  const std::string paths[] = {
      "", "/", "/usr/bin/", "/usr/bin/bash", "/usr/bin/timesdril", "/usr/bin/timesdrill2",
      "/usr/bin/Quadsolve", "/usr/bin/quadsolve/", "/opt/timesdrill/drill",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    SDL_Surface* surface = MakeProgramIcon(path.data(), path.size());
    EXPECT_EQ(surface, nullptr);
    SDL_FreeSurface(surface);
  }
}

}  // namespace
