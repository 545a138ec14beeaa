// The console window's look: the screen's cells in a fixed-pitch font, black
// on white, marked cells white on black, and the input cursor as a bar
// across the bottom of its cell.
#include <fontconfig/fontconfig.h>

#include <string>

#include "console/platform/common/codepage.h"
#include "console/platform/sdl/draw.h"

namespace {

constexpr Uint32 kFrameFormat = SDL_PIXELFORMAT_ARGB8888;

// Where Debian, Fedora and Arch put DejaVu Sans Mono, for a system whose
// fontconfig finds no fixed-pitch font.
constexpr const char* kKnownFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/dejavu-sans-mono-fonts/DejaVuSansMono.ttf",
    "/usr/share/fonts/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/TTF/DejaVuSansMono.ttf",
};

// The file of the system's fixed-pitch font as fontconfig names it,
// DejaVu Sans Mono first; "" when fontconfig offers no fixed-pitch font.
std::string FixedPitchFontFile() {
  std::string file;
  if (!FcInit()) return file;
  FcPattern* pattern = FcNameParse(
      reinterpret_cast<const FcChar8*>((std::string(kFontName) + ":spacing=mono").c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  int spacing = 0;
  FcChar8* path = nullptr;
  if (match != nullptr && FcPatternGetInteger(match, FC_SPACING, 0, &spacing) == FcResultMatch &&
      spacing == FC_MONO && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
    file = reinterpret_cast<const char*>(path);
  }
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  FcFini();  // fontconfig is needed no more once the file is known
  return file;
}

// Opens a font file when it holds a fixed-pitch face.
TTF_Font* OpenFixedPitch(const char* file) {
  TTF_Font* font = TTF_OpenFont(file, 15);
  if (font != nullptr && !TTF_FontFaceIsFixedWidth(font)) {
    TTF_CloseFont(font);
    font = nullptr;
  }
  return font;
}

// The cell of the font at its size now: the advance of a letter across, the
// font's line height down.
bool MeasureCell(TTF_Font* font, int& width, int& height) {
  int advance = 0;
  if (TTF_GlyphMetrics32(font, 'M', nullptr, nullptr, nullptr, nullptr, &advance) != 0) {
    return false;
  }
  width = advance;
  height = TTF_FontHeight(font);
  return width > 0 && height > 0;
}

void DrawGlyph(SDL_Surface* frame, const WindowLook& look, std::uint8_t code, int x, int y) {
  SDL_Surface* glyph = look.glyphs[code];
  if (glyph == nullptr) return;  // a blank, or a code that draws nothing
  SDL_Rect cell = {0, 0, look.cellWidth, look.cellHeight};
  SDL_Rect place = {x, y, 0, 0};
  SDL_BlitSurface(glyph, &cell, frame, &place);
}

}  // namespace

bool OpenFont(WindowLook& look) {
  if (TTF_Init() != 0) return false;
  std::string found = FixedPitchFontFile();
  look.font = found.empty() ? nullptr : OpenFixedPitch(found.c_str());
  for (const char* file : kKnownFonts) {
    if (look.font == nullptr) look.font = OpenFixedPitch(file);
  }
  if (look.font == nullptr) return false;
  for (int size = kSmallestFontSize; size <= kLargestFontSize; ++size) {
    if (TTF_SetFontSize(look.font, size) != 0 ||
        !MeasureCell(look.font, look.cellWidths[size], look.cellHeights[size])) {
      return false;
    }
  }
  look.fontSize = 0;
  return true;
}

bool SetFontSize(WindowLook& look, int size) {
  if (size < kSmallestFontSize) size = kSmallestFontSize;
  if (size > kLargestFontSize) size = kLargestFontSize;
  if (size == look.fontSize) return true;
  if (TTF_SetFontSize(look.font, size) != 0) return false;
  SDL_Surface* made[kCodeCount] = {};
  const SDL_Color black = {0, 0, 0, 255};
  const SDL_Color white = {255, 255, 255, 255};
  bool complete = true;
  for (int code = 33; code < kCodeCount && complete; ++code) {
    std::string text;
    AppendGlyph(text, static_cast<std::uint8_t>(code));
    // A character of no width (the soft hyphen) draws as a blank.
    SDL_Surface* drawn = TTF_RenderUTF8_Shaded(look.font, text.c_str(), black, white);
    if (drawn == nullptr) continue;
    made[code] = SDL_ConvertSurfaceFormat(drawn, kFrameFormat, 0);
    SDL_FreeSurface(drawn);
    complete = made[code] != nullptr;
    // Copied as they are: a glyph covers its cell whole.
    if (complete) SDL_SetSurfaceBlendMode(made[code], SDL_BLENDMODE_NONE);
  }
  if (!complete || made['0'] == nullptr) {
    for (SDL_Surface* glyph : made) SDL_FreeSurface(glyph);
    if (look.fontSize != 0) TTF_SetFontSize(look.font, look.fontSize);
    return false;
  }
  FreeGlyphs(look);
  for (int code = 0; code < kCodeCount; ++code) look.glyphs[code] = made[code];
  look.fontSize = size;
  look.cellWidth = look.cellWidths[size];
  look.cellHeight = look.cellHeights[size];
  return true;
}

int LargestFittingSize(const WindowLook& look, int least, int width, int height, int columns,
                       int lines) {
  int best = least;
  for (int size = least + 1; size <= kLargestFontSize; ++size) {
    if (look.cellWidths[size] * columns > width || look.cellHeights[size] * lines > height) break;
    best = size;
  }
  return best;
}

void FreeGlyphs(WindowLook& look) {
  for (SDL_Surface*& glyph : look.glyphs) {
    if (glyph != nullptr) SDL_FreeSurface(glyph);
    glyph = nullptr;
  }
}

void CloseFont(WindowLook& look) {
  FreeGlyphs(look);
  if (look.font != nullptr) TTF_CloseFont(look.font);
  look.font = nullptr;
  look.fontSize = 0;
  TTF_Quit();
}

bool OpenCanvas(Canvas& canvas, SDL_Window* window) {
  canvas = {};
  canvas.window = window;
  // The software renderer draws straight into the window where the display
  // gives windows a surface (X11); elsewhere the display's own renderer.
  canvas.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (canvas.renderer == nullptr) canvas.renderer = SDL_CreateRenderer(window, -1, 0);
  return canvas.renderer != nullptr;
}

void CloseCanvas(Canvas& canvas) {
  if (canvas.texture != nullptr) SDL_DestroyTexture(canvas.texture);
  if (canvas.frame != nullptr) SDL_FreeSurface(canvas.frame);
  if (canvas.renderer != nullptr) SDL_DestroyRenderer(canvas.renderer);
  canvas = {};
}

SDL_Surface* BeginFrame(Canvas& canvas) {
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(canvas.renderer, &width, &height) != 0 || width <= 0 ||
      height <= 0) {
    return nullptr;
  }
  if (canvas.frame == nullptr || canvas.frame->w != width || canvas.frame->h != height) {
    if (canvas.texture != nullptr) SDL_DestroyTexture(canvas.texture);
    if (canvas.frame != nullptr) SDL_FreeSurface(canvas.frame);
    canvas.frame = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, kFrameFormat);
    canvas.texture = SDL_CreateTexture(canvas.renderer, kFrameFormat, SDL_TEXTUREACCESS_STREAMING,
                                       width, height);
    if (canvas.frame == nullptr || canvas.texture == nullptr) return nullptr;
  }
  SDL_FillRect(canvas.frame, nullptr, SDL_MapRGB(canvas.frame->format, 255, 255, 255));
  return canvas.frame;
}

void EndFrame(Canvas& canvas) {
  if (canvas.frame == nullptr || canvas.texture == nullptr) return;
  SDL_UpdateTexture(canvas.texture, nullptr, canvas.frame->pixels, canvas.frame->pitch);
  SDL_RenderClear(canvas.renderer);
  SDL_RenderCopy(canvas.renderer, canvas.texture, nullptr, nullptr);
  SDL_RenderPresent(canvas.renderer);
}

void DrawScreen(SDL_Surface* frame, const WindowLook& look, const ConsoleScreen& screen,
                const ConsoleView& view, const CellRange& marked, bool cursorOn) {
  // A cell cut by the window's right or bottom edge is drawn as far as it shows.
  for (int y = 0; y * look.cellHeight < frame->h && view.top + y < kScreenLines; ++y) {
    for (int x = 0; x * look.cellWidth < frame->w && view.left + x < kScreenColumns; ++x) {
      int column = view.left + x, line = view.top + y;
      DrawGlyph(frame, look, screen.cells[line][column], x * look.cellWidth, y * look.cellHeight);
      if (InRange(marked, column, line)) {
        Invert(frame, {x * look.cellWidth, y * look.cellHeight, look.cellWidth, look.cellHeight});
      }
    }
  }
  if (cursorOn) {
    int bar = look.cellHeight / 8 > 2 ? look.cellHeight / 8 : 2;
    SDL_Rect cursor = {(screen.column - view.left) * look.cellWidth,
                       (screen.line - view.top + 1) * look.cellHeight - bar, look.cellWidth, bar};
    SDL_FillRect(frame, &cursor, SDL_MapRGB(frame->format, 0, 0, 0));
  }
}

void Invert(SDL_Surface* frame, const SDL_Rect& area) {
  SDL_Rect clipped;
  SDL_Rect whole = {0, 0, frame->w, frame->h};
  if (!SDL_IntersectRect(&area, &whole, &clipped)) return;
  for (int y = clipped.y; y < clipped.y + clipped.h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(frame->pixels) + y * frame->pitch);
    for (int x = clipped.x; x < clipped.x + clipped.w; ++x) row[x] ^= 0x00FFFFFF;
  }
}

void DrawCodes(SDL_Surface* frame, const WindowLook& look, int x, int y, const std::string& codes) {
  for (unsigned char code : codes) {
    DrawGlyph(frame, look, code, x, y);
    x += look.cellWidth;
  }
}
