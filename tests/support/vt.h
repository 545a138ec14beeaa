// A small terminal for the tests: what a real one shows of the bytes a
// program sends it. Rows of cells with a cursor that, like the common
// terminals, stays on the last column with its wrap pending until the next
// character; CR, LF, BS (which never goes back to the row above), BEL, the
// cursor sequences CUU (ESC [ n A), CHA (ESC [ n G) and CUP (ESC [ r ; c H),
// EL (ESC [ K), ED to the end and of all the screen (ESC [ J, ESC [ 2 J),
// the title (ESC ] 0 ; text BEL) and its stack (ESC [ 22 t, ESC [ 23 t).
// Other sequences are read to their end and change nothing.
#pragma once

#include <string>
#include <vector>

struct VtScreen {
  int width = 80;
  int height = 25;
  bool utf8 = true;               // characters come as UTF-8; else one byte each
  std::vector<std::vector<std::string>> cells;  // height rows of width cells, a character each
  std::vector<std::vector<std::string>> above;  // the rows gone off the top, the last the nearest
  int row = 0;                    // the cursor
  int column = 0;
  bool wrapPending = false;       // a character filled the last column
  std::string title;              // the title shown now
  std::vector<std::string> titleStack;
  std::string pending;            // the start of a sequence cut off at the end of the last feed
};

VtScreen MakeVtScreen(int width, int height);

// Shows bytes on the screen.
void VtFeed(VtScreen& screen, const std::string& bytes);

// The rows without their trailing blanks, the empty ones at the bottom left out.
std::vector<std::string> VtRows(const VtScreen& screen);

// The screen's new size, as a terminal that does not cut its rows again
// takes it: each row kept as it was, cut off or filled with blanks at the
// right; rows at the top go off it where the cursor's row would be below
// the last, and rows gone off the top come back where there is room.
void VtResize(VtScreen& screen, int width, int height);
