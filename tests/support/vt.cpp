/*
 * Turns the bytes a program writes to a terminal into a grid of cells, so that text, title and
 * cursor can be looked at as a user would see them. A screen starts blank; each feed then goes
 * through the bytes in order, sending printable ones to the cells and escape sequences to a small
 * parser for cursor moves, erasing and titles. Both paths share the cursor and the flag for a
 * delayed wrap. Rows scrolled off the top are kept, so that a resize can bring them back.
 */
#include "tests/support/vt.h"

#include <algorithm>
#include <iterator>

namespace {

// The column stays as it is. On the last row the top row moves to above and a blank one joins the
// bottom, so cells keeps exactly height rows.
void LineFeed(VtScreen& s) {
  if (s.row + 1 < s.height) {
    ++s.row;
    return;
  }
  s.above.push_back(std::move(s.cells.front()));
  s.cells.erase(s.cells.begin());
  s.cells.emplace_back(static_cast<std::size_t>(s.width), " ");
}

std::string& Cell(VtScreen& s, int row, int column) {
  return s.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void Put(VtScreen& s, char c) {
  // A UTF-8 continuation byte belongs to the character before it.
  if (s.utf8 && (static_cast<unsigned char>(c) & 0xC0) == 0x80) {
    // With a wrap pending the cursor still stands on the character just written; otherwise that
    // character is one column to the left.
    int column = s.wrapPending ? s.column : s.column - 1;
    if (column >= 0) Cell(s, s.row, column) += c;
    return;
  }
  if (s.wrapPending) {
    s.column = 0;
    LineFeed(s);
    s.wrapPending = false;
  }
  Cell(s, s.row, s.column) = std::string(1, c);
  if (s.column + 1 < s.width) {
    ++s.column;
  } else {
    // The wrap waits for the next character: a line that exactly fills the width, then "\r\n",
    // moves down one row, not two.
    s.wrapPending = true;
  }
}

// Empty, zero or non-digit parameters give the default: "12" gives 12, while "0" and "?25" give
// otherwise. With a default of 1 the result is at least 1, so callers can subtract 1 without going
// below zero.
int Parameter(const std::string& params, int otherwise) {
  if (params.empty()) return otherwise;
  int n = 0;
  for (char c : params) {
    if (c < '0' || c > '9') return otherwise;
    n = n * 10 + (c - '0');
  }
  return n == 0 ? otherwise : n;
}

void Csi(VtScreen& s, const std::string& params, char final) {
  s.wrapPending = false;
  switch (final) {
    case 'A':
      s.row = std::max(0, s.row - Parameter(params, 1));
      break;
    case 'G':
      s.column = std::min(s.width - 1, Parameter(params, 1) - 1);
      break;
    case 'H': {  // row;column, each from 1
      std::size_t semicolon = params.find(';');
      std::string row = params.substr(0, semicolon);
      std::string column = semicolon == std::string::npos ? "" : params.substr(semicolon + 1);
      // "5;10" gives row 4 and column 9, counted from 0; positions past the edge stop at the last
      // row or column.
      s.row = std::min(s.height - 1, Parameter(row, 1) - 1);
      s.column = std::min(s.width - 1, Parameter(column, 1) - 1);
      break;
    }
    case 'K':
      for (int c = s.column; c < s.width; ++c) Cell(s, s.row, c).assign(1, ' ');
      break;
    case 'J':  // from the cursor to the end of the screen, or all of it
      if (params == "2") {
        for (int r = 0; r < s.height; ++r) {
          for (int c = 0; c < s.width; ++c) Cell(s, r, c).assign(1, ' ');
        }
      } else if (params.empty() || params == "0") {
        for (int c = s.column; c < s.width; ++c) Cell(s, s.row, c).assign(1, ' ');
        for (int r = s.row + 1; r < s.height; ++r) {
          for (int c = 0; c < s.width; ++c) Cell(s, r, c).assign(1, ' ');
        }
      }
      break;
    case 't':
      if (params == "22;0" || params == "22") s.titleStack.push_back(s.title);
      if ((params == "23;0" || params == "23") && !s.titleStack.empty()) {
        s.title = s.titleStack.back();
        s.titleStack.pop_back();
      }
      break;
    default:
      break;
  }
}

// Takes one sequence that starts at bytes[at] (an ESC); gives its length,
// or 0 when it is not complete yet.
std::size_t Sequence(VtScreen& s, const std::string& bytes, std::size_t at) {
  if (at + 1 >= bytes.size()) return 0;
  char kind = bytes[at + 1];
  if (kind == '[') {
    std::size_t end = at + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
    if (end == bytes.size()) return 0;
    Csi(s, bytes.substr(at + 2, end - at - 2), bytes[end]);
    // The length counts the ESC and the final byte: for ESC [5;10H, end is at + 6 and the length
    // 7.
    return end - at + 1;
  }
  if (kind == ']') {
    std::size_t end = bytes.find('\x07', at);
    if (end == std::string::npos) return 0;
    std::string body = bytes.substr(at + 2, end - at - 2);
    if (body.starts_with("0;")) s.title = body.substr(2);
    return end - at + 1;
  }
  // Any other escape is skipped as two bytes, without effect.
  return 2;
}

}  // namespace

VtScreen MakeVtScreen(int width, int height) {
  VtScreen s;
  s.width = width;
  s.height = height;
  s.cells.assign(static_cast<std::size_t>(height),
                 std::vector<std::string>(static_cast<std::size_t>(width), " "));
  return s;
}

void VtFeed(VtScreen& s, const std::string& fed) {
  std::string bytes;
  // The swap empties pending, so a sequence cut off between two feeds is parsed again from its
  // ESC, once.
  bytes.swap(s.pending);
  bytes += fed;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    switch (c) {
      case '\r':
        s.column = 0;
        s.wrapPending = false;
        break;
      case '\n':
        LineFeed(s);
        s.wrapPending = false;
        break;
      case '\b':
        if (s.column > 0) --s.column;
        s.wrapPending = false;
        break;
      case '\a':
        break;
      case '\x1b': {
        std::size_t length = Sequence(s, bytes, i);
        if (length == 0) {
          s.pending = bytes.substr(i);
          return;
        }
        i += length - 1;
        break;
      }
      default:
        // The cast keeps UTF-8 bytes, negative where char is signed, from being dropped as control
        // characters.
        if (static_cast<unsigned char>(c) >= 32) Put(s, c);
        break;
    }
  }
}

std::vector<std::string> VtRows(const VtScreen& s) {
  std::vector<std::string> rows;
  for (const std::vector<std::string>& cells : s.cells) {
    std::string row;
    for (const std::string& cell : cells) row += cell;
    // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0: an empty string.
    rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

void VtResize(VtScreen& s, int width, int height) {
  // Rows above go first where the cursor's row would fall off the bottom,
  // and come back where there is room again.
  int dropped = std::max(0, s.row + 1 - height);
  s.above.insert(s.above.end(), std::make_move_iterator(s.cells.begin()),
                 std::make_move_iterator(s.cells.begin() + dropped));
  s.cells.erase(s.cells.begin(), s.cells.begin() + dropped);
  s.row -= dropped;
  // From 25 rows to 10 with the cursor on row 24, 15 rows go above and the cursor lands on row 9;
  // back at 25, min(15, 25 - 10) returns all 15.
  int back = std::min(static_cast<int>(s.above.size()), height - static_cast<int>(s.cells.size()));
  back = std::max(0, back);
  s.cells.insert(s.cells.begin(), std::make_move_iterator(s.above.end() - back),
                 std::make_move_iterator(s.above.end()));
  s.above.resize(s.above.size() - static_cast<std::size_t>(back));
  s.row += back;
  // Cuts surplus rows below the cursor, which are not saved, or adds empty ones that the next line
  // fills with blanks.
  s.cells.resize(static_cast<std::size_t>(height));
  for (std::vector<std::string>& cells : s.cells) cells.resize(static_cast<std::size_t>(width), " ");
  s.width = width;
  s.height = height;
  s.column = std::min(s.column + (s.wrapPending ? 1 : 0), width - 1);
  s.wrapPending = false;
}
