// Where the console window opens and how large, the font it draws in, and
// the part of the screen a window smaller than it shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/sdl/window_support.h"

#include <X11/Xutil.h>  // after the test headers: its macros would clash with them

namespace {

// The window manager places the console: no position asked for, so that a
// second run opens beside the first rather than on top of it.
TEST_F(FromTheDesktop, TheWindowManagerPlacesTheConsole) {
  Start(kTimesdrill);
  if (HasFatalFailure()) return;
  XSizeHints hints = {};
  long supplied = 0;
  ASSERT_NE(XGetWMNormalHints(desktop.connection, console, &hints, &supplied), 0);
  EXPECT_EQ(hints.flags & (USPosition | PPosition), 0) << "flags " << hints.flags;

  LaunchedProgram second = Launch(desktop, kTimesdrill, Environment());
  Window other = WaitForWindowOf(desktop, second.pid);
  ASSERT_NE(other, 0u) << second.printed;
  Geometry first = GeometryOf(desktop, console), next = GeometryOf(desktop, other);
  Kill(second);
  EXPECT_FALSE(first.x == next.x && first.y == next.y)
      << "both at " << first.x << ", " << first.y;
  // Each inside the screen.
  for (const Geometry& g : {first, next}) {
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.x + g.width, 1280);
    EXPECT_LE(g.y + g.height, 1024);
  }
}

TEST_F(FromTheDesktop, SmallWindowKeepsTheCursorInSightAndNavigationMovesOnlyTheView) {
  if (!StartDrillAt0930()) GTEST_SKIP() << "faketime is not installed";
  if (HasFatalFailure()) return;
  ExpectScreen(kProblem0930);
  const std::string id = std::to_string(console);
  auto resize = [&](int columns, int lines) {
    ASSERT_TRUE(Xdotool(desktop, {"windowsize", "--sync", id, std::to_string(columns * cellWidth),
                                  std::to_string(lines * cellHeight)}));
  };
  // A view of 20 x 3 cells over column c and line l of the screen, as text.
  std::vector<std::string> screen(kLines);
  std::copy(kProblem0930.begin(), kProblem0930.end(), screen.begin());
  auto view = [&](int left, int top) {
    std::vector<std::string> shown;
    for (int line = top; line < top + 3; ++line) {
      std::string text = screen[static_cast<std::size_t>(line)] + std::string(80, ' ');
      shown.push_back(text.substr(static_cast<std::size_t>(left), 20));
    }
    return shown;
  };
  auto expectView = [&](int left, int top, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(Joined(WaitForText(view(left, top), 20)), Joined(view(left, top)));
  };

  // Made smaller while waiting: the cursor's cell (column 0, line 3) stays
  // in sight at the bottom.
  resize(20, 3);
  expectView(0, 1, "made smaller");
  // The answer, blanks, and a word that the reader discards; the view
  // follows the echo to the cursor at column 34.
  const std::string typed = "1152" + std::string(26, ' ') + "rest";
  Type(typed);
  screen[3] = typed;
  expectView(15, 1, "following the echo");

  Key("Home");
  expectView(0, 1, "Home");
  Key("ctrl+Home");
  expectView(0, 0, "Ctrl+Home");
  Key("Down");
  expectView(0, 1, "Down");
  Key("End");
  Key("ctrl+Page_Up");
  Key("ctrl+Left");
  expectView(20, 1, "End, then a page left twice");
  Key("Right");
  Key("Right");
  expectView(22, 1, "Right twice");
  Key("Page_Down");
  expectView(22, 4, "Page Down");
  Key("Up");
  Key("Home");
  expectView(0, 3, "Up and Home");

  // The next character echoed brings the cursor's cell back into sight (at
  // the right edge; the line was in sight already); the navigation did not
  // touch the typed line.
  Type("s");
  screen[3] += "s";
  expectView(16, 3, "back with the echo");
  Key("Return");
  ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(RealPath(kTimesdrill))));
  screen[4] = "You are correct!";
  expectView(0, 3, "the verdict, the cursor on line 5");

  // Grown back to the whole screen, the window shows all of it again.
  resize(80, 25);
  ExpectScreen({screen[0], screen[1], screen[2], screen[3], screen[4]});
}

// A screen smaller than the whole console at its font: the window opens
// inside the screen, frame and all, and shows the part around the cursor.
class SmallScreen : public FromTheDesktop {
 protected:
  DesktopOptions Options() override {
    DesktopOptions options;
    options.width = 640;
    options.height = 480;
    return options;
  }
};

TEST_F(SmallScreen, WindowOpensInsideTheScreenAndFollowsTheCursor) {
  if (!StartDrillAt0930()) GTEST_SKIP() << "faketime is not installed";
  if (HasFatalFailure()) return;
  // The window manager may still place and size the window once it is
  // mapped: its geometry counts once it holds still.
  Geometry inside = GeometryOf(desktop, console);
  for (int waited = 0; waited < 3000; waited += 200) {
    Pause(200);
    Geometry again = GeometryOf(desktop, console);
    if (again.x == inside.x && again.y == inside.y && again.width == inside.width &&
        again.height == inside.height) {
      break;
    }
    inside = again;
  }
  std::vector<long> frame = LongProperty(desktop, console, "_NET_FRAME_EXTENTS");
  ASSERT_EQ(frame.size(), 4u);  // left, right, top, bottom
  EXPECT_GE(inside.x - frame[0], 0);
  EXPECT_GE(inside.y - frame[2], 0);
  EXPECT_LE(inside.x + inside.width + frame[1], 640);
  EXPECT_LE(inside.y + inside.height + frame[3], 480);
  EXPECT_EQ(cellWidth, 9);  // the font keeps its size
  const int columns = inside.width / cellWidth;
  ASSERT_LT(columns, kColumns);
  SaveScreenshot("small-screen.png");

  std::vector<std::string> screen(kLines);
  std::copy(kProblem0930.begin(), kProblem0930.end(), screen.begin());
  auto view = [&](int left) {
    std::vector<std::string> shown;
    for (int line = 0; line < 4; ++line) {
      shown.push_back((screen[static_cast<std::size_t>(line)] + std::string(80, ' '))
                          .substr(static_cast<std::size_t>(left), static_cast<std::size_t>(columns)));
    }
    return shown;
  };
  EXPECT_EQ(Joined(WaitForText(view(0), columns)), Joined(view(0)));
  // An answer that runs past the window's right edge: the view follows it.
  const std::string typed = "1152" + std::string(70, ' ') + "end";
  Type(typed);
  screen[3] = typed;
  const int left = static_cast<int>(typed.size()) + 1 - columns;
  EXPECT_EQ(Joined(WaitForText(view(left), columns)), Joined(view(left)));
  Key("Return");
  ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(RealPath(kTimesdrill))));
}

// The font follows the display's scale, the zoom keys and a window made
// larger; the text reads the same at every size.
TEST_F(FromTheDesktop, ZoomAndALargerWindowChangeTheFont) {
  if (!StartDrillAt0930()) GTEST_SKIP() << "faketime is not installed";
  if (HasFatalFailure()) return;
  ASSERT_EQ(cellWidth, 9);
  ASSERT_EQ(cellHeight, 18);
  const std::string id = std::to_string(console);
  // Waits until the window draws its text at cells of width x height and
  // is as large as the whole screen at them (or, with made set, as made).
  auto expectCells = [&](int width, int height, const char* what, bool wholeScreen = true) {
    SCOPED_TRACE(what);
    const GlyphSet* seen = nullptr;
    for (int waited = 0; waited < 5000; waited += 50) {
      seen = DetectGlyphs(Screenshot(desktop, console), 8);
      Geometry g = GeometryOf(desktop, console);
      bool sized = !wholeScreen || (g.width == 80 * width && g.height == 25 * height);
      if (seen != nullptr && seen->cellWidth == width && seen->cellHeight == height && sized) break;
      Pause(50);
    }
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->cellWidth, width);
    EXPECT_EQ(seen->cellHeight, height);
    glyphs = seen;
    cellWidth = width;
    cellHeight = height;
    ExpectScreen(kProblem0930);
  };
  Key("ctrl+plus");
  expectCells(10, 19, "Ctrl+plus");
  Key("ctrl+minus");
  Key("ctrl+minus");
  expectCells(8, 17, "Ctrl+minus twice");
  Key("ctrl+0");
  expectCells(9, 18, "Ctrl+0");
  // Made larger, the window's font grows to the largest whose whole screen
  // fits: 13 x 26 cells fill 1040 x 650 of it.
  ASSERT_TRUE(Xdotool(desktop, {"windowsize", "--sync", id, "1080", "675"}));
  expectCells(13, 26, "made larger", false);
  // The zoom keys typed nothing.
  Type("1152");
  Key("Return");
  ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(RealPath(kTimesdrill))));
  ExpectScreen(kRightAnswer0930);
}

// A high-density display: its cells about twice as large, and the error box
// drawn at the same size.
TEST_F(FromTheDesktop, HighDensityDisplaysGetLargerCells) {
  struct Density {
    const char* name;
    DesktopOptions options;
  };
  DesktopOptions resources;
  resources.width = 2560;
  resources.height = 1600;
  resources.resources = "Xft.dpi:\t192";
  DesktopOptions scaleFactor = resources;
  scaleFactor.resources = "";
  DesktopOptions screen = scaleFactor;
  screen.dpi = 192;
  const Density cases[] = {
      {"Xft.dpi 192", resources}, {"GDK_SCALE 2", scaleFactor}, {"a 192-dpi screen", screen}};
  StopDesktop(desktop);
  for (const Density& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    ASSERT_TRUE(StartDesktop(desktop, reason, c.options)) << reason;
    std::vector<std::string> scale;
    if (c.options.resources.empty() && c.options.dpi == 0) scale.push_back("GDK_SCALE=2");
    if (!StartDrillAt0930(scale)) GTEST_SKIP() << "faketime is not installed";
    if (HasFatalFailure()) return;
    EXPECT_EQ(cellWidth, 18);
    EXPECT_EQ(cellHeight, 35);
    Geometry g = GeometryOf(desktop, console);
    EXPECT_EQ(g.width, 80 * 18);
    EXPECT_EQ(g.height, 25 * 35);
    ExpectScreen(kProblem0930);
    if (c.options.dpi == 0 && c.options.resources.empty()) SaveScreenshot("high-density.png");
    Type("12x");
    Key("Return");
    Window box = WaitForWindowTitled(desktop, "Error");
    ASSERT_NE(box, 0u);
    int x = 0, y = 0;
    bool found = false;
    for (int waited = 0; !found && waited < 3000; waited += 50) {
      found = FindText(Screenshot(desktop, box), *glyphs, "OK", x, y);
      if (!found) Pause(50);
    }
    EXPECT_TRUE(found) << "the box is not drawn at the console's size";
    Kill(program);
    StopDesktop(desktop);
  }
}

}  // namespace
