// Where the console window is kept on the display: inside the usable area,
// its frame included, whatever the frame's borders; and the scale a
// display's own resolution gives.
#include <gtest/gtest.h>

#include "console/platform/sdl/place.h"

namespace {

TEST(KeptInside, TheWindowAndEachBorderOfItsFrameStayInsideTheUsableArea) {
  // A usable area that starts right of a side panel and below a top panel,
  // and a frame whose four borders all differ: left 3, right 7, top 24,
  // bottom 5. The window's inside is 400 x 300.
  const SDL_Rect usable = {64, 32, 1216, 768};
  const int frame[4] = {3, 7, 24, 5};
  struct Case {
    const char* name;
    SDL_Point place;
    SDL_Point kept;
  };
  const Case cases[] = {
      {"inside already", {200, 200}, {200, 200}},
      {"at the usable area's corner, frame and all", {67, 56}, {67, 56}},
      {"past the left edge", {-50, 200}, {67, 200}},
      {"its left border over the edge by a pixel", {66, 200}, {67, 200}},
      {"past the top", {200, 0}, {200, 56}},
      {"past the right edge", {1000, 200}, {1280 - 7 - 400, 200}},
      {"past the bottom", {200, 700}, {200, 800 - 5 - 300}},
      {"past the top left corner", {-500, -500}, {67, 56}},
      {"past the bottom right corner", {5000, 5000}, {873, 495}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SDL_Point kept = KeptInside(c.place, 400, 300, usable, frame);
    EXPECT_EQ(kept.x, c.kept.x);
    EXPECT_EQ(kept.y, c.kept.y);
    EXPECT_GE(kept.x - frame[0], usable.x);
    EXPECT_GE(kept.y - frame[2], usable.y);
    EXPECT_LE(kept.x + 400 + frame[1], usable.x + usable.w);
    EXPECT_LE(kept.y + 300 + frame[3], usable.y + usable.h);
  }
}

TEST(KeptInside, AWindowLargerThanTheAreaKeepsItsFrameTopLeftInSight) {
  // The frame's left border and its title bar, where the close button and
  // the move handle are, stay on the display.
  const SDL_Rect usable = {0, 0, 640, 480};
  const int frame[4] = {4, 9, 30, 2};
  for (SDL_Point place : {SDL_Point{-100, -100}, SDL_Point{0, 0}, SDL_Point{300, 300}}) {
    SCOPED_TRACE(std::to_string(place.x) + ", " + std::to_string(place.y));
    SDL_Point kept = KeptInside(place, 720, 450, usable, frame);
    EXPECT_EQ(kept.x, 4);
    EXPECT_EQ(kept.y, 30);
  }
}

// A display's resolution scales the text in half steps from 96 dpi; one
// that no screen has (an output of no physical size, reported as -1 mm or
// 0 mm, gives none, or tens of thousands) scales nothing, so that the
// compositor's own scale stands.
TEST(ScaleOfResolution, OnlyAResolutionAScreenCanHaveScalesTheText) {
  struct Case {
    double dpi;
    double scale;
  };
  const Case cases[] = {
      {96, 1},   {110, 1},    {120, 1.5}, {144, 1.5}, {192, 2},  {288, 3},
      {72, 1},   {30, 1},     {1000, 10.5},
      {0, 1},    {-96, 1},    {29.9, 1},  {1000.5, 1}, {1200, 1}, {27110, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi");
    EXPECT_EQ(ScaleOfResolution(c.dpi), c.scale);
  }
}

}  // namespace
