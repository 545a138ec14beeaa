/*
 * Recognises characters in a screenshot by rendering the same font and looking up each cell's
 * exact bytes. Fontconfig supplies the font file, SDL_ttf measures its cell at a range of sizes,
 * and a glyph set for one cell size maps pixel strings to a character and its look. Reading cuts
 * the picture into strings of the same layout, so recognition is a plain map lookup with no
 * tolerance. Detection and text search try the sizes from the smallest up, building glyph sets as
 * they need them. The size table and the glyph sets live in function statics, so later calls reuse
 * them and the returned pointers stay valid.
 */
#include "tests/sdl/glyphs.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cstring>

namespace {

// The window's font, found as the window finds it: the fixed-pitch face
// fontconfig gives for DejaVu Sans Mono.
std::string FontFile() {
  std::string file;
  if (!FcInit()) return file;
  FcPattern* pattern =
      FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono:spacing=mono"));
  // Both substitutions have to come before the match: they apply the configured rules and fill in
  // the defaults that fontconfig matches on.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* path = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
    // The path belongs to the matched pattern, so it is copied before that pattern is destroyed.
    file = reinterpret_cast<const char*>(path);
  }
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  FcFini();
  return file;
}

// TTF_Init runs on the first call only and its outcome is remembered, so after a failed start each
// later call gives null too. The caller closes the font.
TTF_Font* OpenAt(const std::string& file, int size) {
  static bool started = TTF_Init() == 0;
  return started ? TTF_OpenFont(file.c_str(), size) : nullptr;
}

// The pixels of one cell: the glyph's top-left cellWidth x cellHeight,
// black on white, the rest of the cell white.
std::string CellOf(TTF_Font* font, char c, int cellWidth, int cellHeight) {
  // Starting all white means that whatever the glyph does not cover is already background.
  std::string pixels(static_cast<std::size_t>(cellWidth) * cellHeight * 3, '\xff');
  if (c == ' ') return pixels;
  // The code page's letters from 0xC0 on are Latin-1's: two bytes in UTF-8.
  const auto code = static_cast<unsigned char>(c);
  // For example 0xE9 becomes 0xC3 0xA9: 0xC0 | 3 from the top two bits, then 0x80 | 0x29 from the
  // low six.
  const char text[3] = {code < 0x80 ? c : static_cast<char>(0xC0 | code >> 6),
                        code < 0x80 ? '\0' : static_cast<char>(0x80 | (code & 0x3F)), '\0'};
  SDL_Surface* drawn = TTF_RenderUTF8_Shaded(font, text, {0, 0, 0, 255}, {255, 255, 255, 255});
  if (drawn == nullptr) return pixels;
  // Shaded text comes as an 8-bit palette surface; the conversion gives the three bytes per pixel
  // that a cell string holds.
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(drawn);
  if (rgb == nullptr) return pixels;
  for (int y = 0; y < cellHeight && y < rgb->h; ++y) {
    // Rows are stepped by pitch, which may include padding, while the cell string is packed
    // without any.
    const auto* row = static_cast<const char*>(rgb->pixels) + static_cast<std::ptrdiff_t>(y) * rgb->pitch;
    int width = cellWidth < rgb->w ? cellWidth : rgb->w;
    std::memcpy(&pixels[static_cast<std::size_t>(y) * cellWidth * 3], row,
                static_cast<std::size_t>(width) * 3);
  }
  SDL_FreeSurface(rgb);
  return pixels;
}

// The cell with the input cursor: its bottom rows black, as thick as the
// window draws the bar.
std::string WithCursor(std::string pixels, int cellWidth, int cellHeight) {
  // A cell 32 high gets a bar of 4 rows; one 19 high gets 19 / 8 = 2, which is also the least.
  int bar = cellHeight / 8 > 2 ? cellHeight / 8 : 2;
  std::size_t from = static_cast<std::size_t>(cellHeight - bar) * cellWidth * 3;
  std::memset(&pixels[from], 0, pixels.size() - from);
  return pixels;
}

// Grey edge pixels flip as well, 200 becoming 55. The cast to unsigned char keeps the sum right
// where char is signed.
std::string Inverted(std::string pixels) {
  for (char& p : pixels) p = static_cast<char>(255 - static_cast<unsigned char>(p));
  return pixels;
}

// Gives the cell in the layout of the glyph keys, or an empty string when any part lies outside
// the picture. An empty string equals no key, so such a cell reads as unreadable.
std::string CellPixels(const Picture& picture, int x, int y, int cellWidth, int cellHeight) {
  std::string pixels;
  if (x < 0 || y < 0 || x + cellWidth > picture.width || y + cellHeight > picture.height) {
    return pixels;
  }
  pixels.reserve(static_cast<std::size_t>(cellWidth) * cellHeight * 3);
  for (int row = 0; row < cellHeight; ++row) {
    // Picture rows are packed, three bytes a pixel: at width 640, x 8 and row 2 the offset is
    // (1280 + 8) * 3 = 3864.
    const auto* start = &picture.rgb[(static_cast<std::size_t>(y + row) * picture.width + x) * 3];
    pixels.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(cellWidth) * 3);
  }
  return pixels;
}

}  // namespace

// Measures the sizes once, on the first call. The reason is written on every call that finds the
// table empty and left alone otherwise.
const FontSizes& KnownFontSizes(std::string& reason) {
  static FontSizes known = [] {
    FontSizes sizes;
    sizes.file = FontFile();
    if (sizes.file.empty()) return sizes;
    for (int size = 4; size <= 160; ++size) {
      TTF_Font* font = OpenAt(sizes.file, size);
      // The first size that fails to open ends the table; the smaller ones are kept.
      if (font == nullptr) break;
      int advance = 0;
      // In a fixed-pitch font one letter's advance is the width of every cell.
      TTF_GlyphMetrics32(font, 'M', nullptr, nullptr, nullptr, nullptr, &advance);
      // The two lists are filled together, so one index serves both.
      sizes.sizes.push_back(size);
      sizes.cellSizes.emplace_back(advance, TTF_FontHeight(font));
      TTF_CloseFont(font);
    }
    return sizes;
  }();
  if (known.sizes.empty()) reason = "the window's font cannot be opened by the test";
  return known;
}

// The static map owns the sets. A cell that no size has is stored as null, so the search is not
// repeated, whereas a font that fails to open is not stored and is tried again next time. Where
// several sizes share a cell, the smallest is used.
const GlyphSet* GlyphsForCell(int cellWidth, int cellHeight) {
  static std::map<std::pair<int, int>, std::unique_ptr<GlyphSet>> made;
  auto found = made.find({cellWidth, cellHeight});
  if (found != made.end()) return found->second.get();
  std::string reason;
  const FontSizes& known = KnownFontSizes(reason);
  for (std::size_t i = 0; i < known.sizes.size(); ++i) {
    if (known.cellSizes[i] != std::make_pair(cellWidth, cellHeight)) continue;
    auto glyphs = std::make_unique<GlyphSet>();
    glyphs->fontSize = known.sizes[i];
    glyphs->cellWidth = cellWidth;
    glyphs->cellHeight = cellHeight;
    TTF_Font* font = OpenAt(known.file, known.sizes[i]);
    if (font == nullptr) return nullptr;
    std::string codes;
    // The space comes first, so an all-white cell reads as a space.
    for (char c = ' '; c <= '~'; ++c) codes += c;
    for (int code = 0xC0; code <= 0xFF; ++code) codes += static_cast<char>(code);
    for (char c : codes) {
      std::string plain = CellOf(font, c, cellWidth, cellHeight);
      // Where two characters draw alike, the first one read is kept.
      glyphs->cells.emplace(WithCursor(plain, cellWidth, cellHeight),
                            std::make_pair(c, CellLook::cursor));
      glyphs->cells.emplace(Inverted(plain), std::make_pair(c, CellLook::selected));
      glyphs->cells.emplace(plain, std::make_pair(c, CellLook::plain));
    }
    TTF_CloseFont(font);
    return (made[{cellWidth, cellHeight}] = std::move(glyphs)).get();
  }
  made[{cellWidth, cellHeight}] = nullptr;
  return nullptr;
}

// Text and looks stay in step, one character per cell. An unreadable cell gets the plain look, so
// only '\x01' in the text tells it apart.
ReadScreen ReadCells(const Picture& picture, const GlyphSet& glyphs, int x, int y, int columns,
                     int lines) {
  ReadScreen screen;
  for (int line = 0; line < lines; ++line) {
    std::string text, looks;
    for (int column = 0; column < columns; ++column) {
      std::string pixels = CellPixels(picture, x + column * glyphs.cellWidth,
                                      y + line * glyphs.cellHeight, glyphs.cellWidth,
                                      glyphs.cellHeight);
      auto found = glyphs.cells.find(pixels);
      text.push_back(found != glyphs.cells.end() ? found->second.first : '\x01');
      looks.push_back(static_cast<char>(found != glyphs.cells.end() ? found->second.second
                                                                     : CellLook::plain));
    }
    screen.text.push_back(text);
    screen.looks.push_back(looks);
  }
  return screen;
}

const GlyphSet* DetectGlyphs(const Picture& picture, int columns) {
  std::string reason;
  const FontSizes& known = KnownFontSizes(reason);
  for (const auto& [width, height] : known.cellSizes) {
    // At 80 columns a cell 10 wide needs a picture 800 wide; once a size does not fit, the larger
    // ones are not tried.
    if (width * columns > picture.width || height > picture.height) break;
    const GlyphSet* glyphs = GlyphsForCell(width, height);
    if (glyphs == nullptr) continue;
    std::string line = ReadCells(picture, *glyphs, 0, 0, columns, 1).text[0];
    // A blank line would read as spaces at any size, so at least one other character is required.
    if (line.find('\x01') == std::string::npos && line.find_first_not_of(' ') != std::string::npos) {
      return glyphs;
    }
  }
  return nullptr;
}

// Scans row by row for the anchor glyph, then reads the whole text around each hit. Gives the
// first match in that order, and x and y are written only on success.
bool FindText(const Picture& picture, const GlyphSet& glyphs, const std::string& text, int& x,
              int& y) {
  // The first character that is not a blank anchors the search.
  std::size_t anchor = text.find_first_not_of(' ');
  if (anchor == std::string::npos) return false;
  std::string first;
  // The map is keyed by pixels, so finding a character's pixels means walking all of it.
  for (const auto& [pixels, shown] : glyphs.cells) {
    if (shown == std::make_pair(text[anchor], CellLook::plain)) first = pixels;
  }
  const int w = glyphs.cellWidth, h = glyphs.cellHeight;
  for (int top = 0; top + h <= picture.height; ++top) {
    for (int left = 0; left + w <= picture.width; ++left) {
      // Cheap test first: the anchor glyph's top-left pixel row.
      const auto* p = &picture.rgb[(static_cast<std::size_t>(top) * picture.width + left) * 3];
      if (std::memcmp(p, first.data(), static_cast<std::size_t>(w) * 3) != 0) continue;
      if (CellPixels(picture, left, top, w, h) != first) continue;
      // Steps back over the leading blanks: with two of them, cells 8 wide and the anchor at 40,
      // the text starts at 24. A negative start reads as unreadable cells and cannot match.
      int start = left - static_cast<int>(anchor) * w;
      std::string read =
          ReadCells(picture, glyphs, start, top, static_cast<int>(text.size()), 1).text[0];
      if (read == text) {
        x = start;
        y = top;
        return true;
      }
    }
  }
  return false;
}

const GlyphSet* FindTextAtSize(const Picture& picture, const GlyphSet* known, int widest,
                               const std::string& text, int& x, int& y) {
  if (picture.rgb.empty()) return nullptr;
  if (known != nullptr) {
    // A known set is the only size tried, and one with cells that are too wide gives null without
    // a search.
    return known->cellWidth <= widest && FindText(picture, *known, text, x, y) ? known : nullptr;
  }
  std::string reason;
  for (const auto& [width, height] : KnownFontSizes(reason).cellSizes) {
    if (width > widest) break;
    const GlyphSet* candidate = GlyphsForCell(width, height);
    if (candidate != nullptr && FindText(picture, *candidate, text, x, y)) return candidate;
  }
  return nullptr;
}
