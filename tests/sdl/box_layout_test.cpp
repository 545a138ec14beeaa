// The error box's layout and its stop sign, at every cell size the
// console's font can have: nothing overlaps, the button and its "OK" are
// centred, and the sign is a whole, even octagon with its bar in the middle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "console/platform/sdl/box_layout.h"

namespace {

// The cell sizes the console's font gives, from its smallest to well past
// a high-density display's.
struct Cell {
  int width;
  int height;
};
std::vector<Cell> CellSizes() {
  std::vector<Cell> cells;
  for (int height = 7; height <= 80; ++height) {
    for (int width : {height / 2 - 1, height / 2, height / 2 + 1}) cells.push_back({width, height});
  }
  return cells;
}

bool Overlap(const SDL_Rect& a, const SDL_Rect& b) {
  return SDL_HasIntersection(&a, &b) == SDL_TRUE;
}

TEST(ErrorBoxLayout, NothingOverlapsAndTheButtonAndItsOkAreCentred) {
  // The box's messages are a run-time error's line, about 30 characters;
  // a short one makes the button wider than the text.
  for (std::size_t length : {1u, 4u, 31u, 60u}) {
    for (const Cell& cell : CellSizes()) {
      SCOPED_TRACE("cells of " + std::to_string(cell.width) + " x " + std::to_string(cell.height) +
                   ", a message of " + std::to_string(length));
      const BoxLayout l = LayOutBox(cell.width, cell.height, length);
      const SDL_Rect box = {0, 0, l.width, l.height};
      const SDL_Rect text = {l.textX, l.textY, static_cast<int>(length) * cell.width, cell.height};
      const SDL_Rect ok = {l.okX, l.okY, 2 * cell.width, cell.height};

      // The sign, the message and the button each lie inside the box with
      // a margin, and none covers another.
      for (const SDL_Rect& part : {l.sign, text, l.button}) {
        EXPECT_GT(part.x, 0);
        EXPECT_GT(part.y, 0);
        EXPECT_LT(part.x + part.w, l.width);
        EXPECT_LT(part.y + part.h, l.height);
      }
      EXPECT_GE(l.textX, l.sign.x + l.sign.w + cell.width) << "the message runs into the sign";
      EXPECT_FALSE(Overlap(text, l.sign));
      EXPECT_FALSE(Overlap(l.button, l.sign));
      EXPECT_FALSE(Overlap(l.button, text));
      EXPECT_EQ(l.sign.w, l.sign.h);
      // The message stands beside the sign's middle, to within a pixel.
      EXPECT_LE(std::abs(2 * l.textY + cell.height - (2 * l.sign.y + l.sign.h)), 2);

      // The button in the middle of the box across, "OK" in the middle of
      // the button both ways: the two sides' margins differ by at most the
      // one pixel an odd difference leaves.
      auto centred = [](int outer, int outerSize, int inner, int innerSize) {
        int before = inner - outer, after = outer + outerSize - (inner + innerSize);
        return before >= 0 && after >= 0 && std::abs(before - after) <= 1;
      };
      EXPECT_TRUE(centred(box.x, box.w, l.button.x, l.button.w)) << "the button is off centre";
      EXPECT_TRUE(centred(l.button.x, l.button.w, ok.x, ok.w)) << "OK is off centre across";
      EXPECT_TRUE(centred(l.button.y, l.button.h, ok.y, ok.h)) << "OK is off centre down";
      if (HasFailure()) return;
    }
  }
}

TEST(ErrorBoxLayout, KeepsItsLookAtTheUsualCells) {
  // A run-time error's line of 31 characters, in the usual cells of 9 x 18
  // pixels and in those of a display of twice the density.
  struct Look {
    Cell cell;
    int width, height;
    SDL_Rect sign;
    int textX, textY;
    SDL_Rect button;
    int okX, okY;
  };
  const Look looks[] = {
      {{9, 18}, 369, 117, {18, 18, 36, 36}, 72, 27, {148, 72, 72, 27}, 175, 76},
      {{18, 35}, 736, 227, {36, 35, 70, 70}, 142, 52, {296, 140, 144, 52}, 350, 148},
  };
  auto text = [](const SDL_Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
           std::to_string(r.h);
  };
  for (const Look& look : looks) {
    SCOPED_TRACE("cells of " + std::to_string(look.cell.width) + " x " +
                 std::to_string(look.cell.height));
    const BoxLayout l = LayOutBox(look.cell.width, look.cell.height, 31);
    EXPECT_EQ(l.width, look.width);
    EXPECT_EQ(l.height, look.height);
    EXPECT_EQ(text(l.sign), text(look.sign));
    EXPECT_EQ(l.textX, look.textX);
    EXPECT_EQ(l.textY, look.textY);
    EXPECT_EQ(text(l.button), text(look.button));
    EXPECT_EQ(l.okX, look.okX);
    EXPECT_EQ(l.okY, look.okY);
  }
}

// The stop sign drawn on grey, in a square at (2, 2) with two pixels of
// grey all round.
class StopSign {
 public:
  explicit StopSign(int size) : size_(size) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, size + 4, size + 4, 32, SDL_PIXELFORMAT_RGB888);
    if (surface_ == nullptr) return;
    SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 128, 128, 128));
    DrawStopSign(surface_, {2, 2, size, size});
  }
  ~StopSign() { SDL_FreeSurface(surface_); }
  StopSign(const StopSign&) = delete;
  StopSign& operator=(const StopSign&) = delete;

  bool Drawn() const { return surface_ != nullptr; }

  // 'r' red, 'w' the white bar, '.' grey, '?' anything else; x and y from
  // the square's top left, which may lie outside it.
  char At(int x, int y) const {
    const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + (y + 2) * surface_->pitch;
    Uint32 pixel = reinterpret_cast<const Uint32*>(row)[x + 2];
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(pixel, surface_->format, &r, &g, &b);
    if (r == kStopRed.r && g == kStopRed.g && b == kStopRed.b) return 'r';
    if (r == kStopBar.r && g == kStopBar.g && b == kStopBar.b) return 'w';
    if (r == 128 && g == 128 && b == 128) return '.';
    return '?';
  }

  // The sign's pixels are those that are not grey.
  bool Sign(int x, int y) const { return At(x, y) != '.'; }

  // How far the octagon is cut in on row y: the grey pixels before its first.
  int Inset(int y) const {
    int x = 0;
    while (x < size_ && !Sign(x, y)) ++x;
    return x;
  }

 private:
  int size_;
  SDL_Surface* surface_ = nullptr;
};

TEST(StopSign, IsAnEvenOctagonFillingItsSquareAtEverySize) {
  for (int size = 12; size <= 160; ++size) {
    SCOPED_TRACE("a sign of " + std::to_string(size) + " pixels");
    StopSign sign(size);
    ASSERT_TRUE(sign.Drawn());
    for (int y = -2; y < size + 2; ++y) {
      for (int x = -2; x < size + 2; ++x) {
        bool inSquare = x >= 0 && y >= 0 && x < size && y < size;
        char at = sign.At(x, y);
        if (!inSquare) {
          EXPECT_EQ(at, '.') << "drawn outside its square at " << x << ", " << y;
        }
        EXPECT_NE(at, '?') << x << ", " << y;
        // The same from the right as from the left, bar and all; the
        // octagon also the same from below as from above, and down a
        // column as along a row.
        EXPECT_EQ(at, sign.At(size - 1 - x, y)) << "not even across at " << x << ", " << y;
        EXPECT_EQ(sign.Sign(x, y), sign.Sign(x, size - 1 - y)) << "not even down at " << x << ", " << y;
        EXPECT_EQ(sign.Sign(x, y), sign.Sign(y, x)) << "not even along the diagonal at " << x << ", " << y;
      }
    }
    // Its straight edges lie on the square's sides; its slanted ones step
    // in by one pixel a row, as a 45-degree edge does; and its corners are
    // cut never further than a regular octagon's, and at most a pixel short.
    const int corner = sign.Inset(0);
    EXPECT_EQ(sign.Inset(size / 2), 0);
    for (int y = 0; y < size / 2; ++y) EXPECT_EQ(sign.Inset(y), std::max(0, corner - y)) << "row " << y;
    const double regular = size / (2 + std::sqrt(2.0));
    EXPECT_LE(corner, regular) << "cut in by " << corner;
    EXPECT_GE(corner, std::floor(regular) - 1) << "cut in by " << corner;
    // The bar: one white band across the middle, between red ends.
    int top = 0;
    while (top < size && sign.At(size / 2, top) != 'w') ++top;
    int bottom = top;
    while (bottom < size && sign.At(size / 2, bottom) == 'w') ++bottom;
    const int barHeight = bottom - top;
    EXPECT_GE(barHeight, 2);
    EXPECT_LE(std::abs(top - (size - bottom)), 1) << "the bar is off the middle";
    for (int y = 0; y < size; ++y) {
      bool inBar = y >= top && y < bottom;
      EXPECT_EQ(sign.At(size / 2, y), inBar ? 'w' : 'r') << "row " << y;
      if (inBar) {
        EXPECT_EQ(sign.At(0, y), 'r') << "the bar reaches the edge on row " << y;
      }
    }
    if (HasFailure()) return;
  }
}

TEST(StopSign, KeepsItsLookAtTheUsualSizes) {
  // The sign at the console's usual cells (18 pixels high at 96 dots per
  // inch, 17 and 19 a zoom step away, 35 on a display of twice that) and
  // at the smallest: how far its corners are cut, and where its bar is.
  struct Look {
    int size;
    int corner;
    int barLeft, barTop, barHeight;
  };
  const Look looks[] = {
      {14, 4, 2, 6, 2},   {34, 9, 6, 14, 5},  {36, 10, 7, 15, 6},
      {38, 11, 7, 16, 6}, {70, 20, 14, 29, 11},
  };
  for (const Look& look : looks) {
    SCOPED_TRACE("a sign of " + std::to_string(look.size) + " pixels");
    StopSign sign(look.size);
    ASSERT_TRUE(sign.Drawn());
    EXPECT_EQ(sign.Inset(0), look.corner);
    const int middle = look.size / 2;
    int left = 0;
    while (left < look.size && sign.At(left, middle) != 'w') ++left;
    int top = 0;
    while (top < look.size && sign.At(middle, top) != 'w') ++top;
    int height = 0;
    while (top + height < look.size && sign.At(middle, top + height) == 'w') ++height;
    EXPECT_EQ(left, look.barLeft);
    EXPECT_EQ(top, look.barTop);
    EXPECT_EQ(height, look.barHeight);
  }
}

}  // namespace
