// Reading characters back from a window's pixels. The test renders the
// glyphs of the same fixed-pitch font the window uses (found the same way,
// through fontconfig) and matches every cell of a screenshot against them,
// pixel for pixel, so a wrong digit reads as that wrong digit.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/desktop.h"

// How a cell is drawn.
enum class CellLook : char {
  plain = ' ',     // black on white
  cursor = '_',    // with the input cursor's bar across its bottom
  selected = '#',  // white on black, as a selection shows it
};

// The printable ASCII glyphs of the font at one size, and the accented
// letters of the code page (0xC0 to 0xFF), as pixels.
struct GlyphSet {
  int fontSize = 0;
  int cellWidth = 0;
  int cellHeight = 0;
  // A cell's exact pixels (RGB rows) and what they show.
  std::map<std::string, std::pair<char, CellLook>> cells;
};

// The cell size of the font at each pixel size, smallest first; empty with a
// reason when the font or the font library cannot be had.
struct FontSizes {
  std::string file;                    // the font file
  std::vector<int> sizes;              // pixel sizes
  std::vector<std::pair<int, int>> cellSizes;  // their cells, width x height
};
const FontSizes& KnownFontSizes(std::string& reason);

// The glyphs of the font at the size whose cells are cellWidth x
// cellHeight; null when no size has that cell.
const GlyphSet* GlyphsForCell(int cellWidth, int cellHeight);

// A grid of cells read from a picture.
struct ReadScreen {
  std::vector<std::string> text;   // one string per line; '\x01' for a cell that matches no glyph
  std::vector<std::string> looks;  // the CellLook of each cell, as its character
};

// Reads columns x lines cells whose top-left corner is at x, y. Cells cut
// by the picture's edge read as unreadable.
ReadScreen ReadCells(const Picture& picture, const GlyphSet& glyphs, int x, int y, int columns,
                     int lines);

// The glyph set whose cells read line 0 at the picture's top-left corner
// exactly, with some ink: the font size a window draws at. Null when none.
const GlyphSet* DetectGlyphs(const Picture& picture, int columns);

// Finds text drawn plainly in the picture; false when it is not there.
bool FindText(const Picture& picture, const GlyphSet& glyphs, const std::string& text, int& x,
              int& y);

// Finds text drawn plainly in the picture at a size of the font whose
// cells are at most widest pixels wide: the size of known, or any with
// known null; gives the glyph set it was found at, or null.
const GlyphSet* FindTextAtSize(const Picture& picture, const GlyphSet* known, int widest,
                               const std::string& text, int& x, int& y);
