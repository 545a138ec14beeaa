// The console window's look: the screen's cells in a fixed-pitch font, black
// on white, and the input cursor as a bar across the bottom of its cell.
#include <fontconfig/fontconfig.h>

#include <string>

#include "console/platform/keys.h"
#include "console/platform/window/draw.h"

namespace {

// Pixels per em: cells of 9 x 18 pixels in DejaVu Sans Mono, a window of
// 720 x 450 for the whole screen.
constexpr int kFontSize = 15;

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
  FcPattern* pattern =
      FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono:spacing=mono"));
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
  TTF_Font* font = TTF_OpenFont(file, kFontSize);
  if (font != nullptr && !TTF_FontFaceIsFixedWidth(font)) {
    TTF_CloseFont(font);
    font = nullptr;
  }
  return font;
}

Uint32 White(const SDL_Surface* surface) { return SDL_MapRGB(surface->format, 255, 255, 255); }
Uint32 Black(const SDL_Surface* surface) { return SDL_MapRGB(surface->format, 0, 0, 0); }

}  // namespace

bool OpenFont(WindowLook& look) {
  if (TTF_Init() != 0) return false;
  std::string found = FixedPitchFontFile();
  look.font = found.empty() ? nullptr : OpenFixedPitch(found.c_str());
  for (const char* file : kKnownFonts) {
    if (look.font == nullptr) look.font = OpenFixedPitch(file);
  }
  if (look.font == nullptr) return false;
  int advance = 0;
  if (TTF_GlyphMetrics32(look.font, 'M', nullptr, nullptr, nullptr, nullptr, &advance) != 0) {
    return false;
  }
  look.cellWidth = advance;
  look.cellHeight = TTF_FontHeight(look.font);
  return look.cellWidth > 0 && look.cellHeight > 0;
}

void CloseFont(WindowLook& look) {
  if (look.font != nullptr) TTF_CloseFont(look.font);
  look.font = nullptr;
  TTF_Quit();
}

bool MakeGlyphs(WindowLook& look, const SDL_Surface& surface) {
  const SDL_Color black = {0, 0, 0, 255};
  const SDL_Color white = {255, 255, 255, 255};
  for (int code = 33; code < kCodeCount; ++code) {
    std::string text;
    AppendGlyph(text, static_cast<std::uint8_t>(code));
    // A character of no width (the soft hyphen) draws as a blank.
    SDL_Surface* drawn = TTF_RenderUTF8_Shaded(look.font, text.c_str(), black, white);
    if (drawn == nullptr) continue;
    look.glyphs[code] = SDL_ConvertSurface(drawn, surface.format, 0);
    SDL_FreeSurface(drawn);
    if (look.glyphs[code] == nullptr) return false;
  }
  return look.glyphs['0'] != nullptr;
}

void FreeGlyphs(WindowLook& look) {
  for (SDL_Surface*& glyph : look.glyphs) {
    if (glyph != nullptr) SDL_FreeSurface(glyph);
    glyph = nullptr;
  }
}

void DrawView(SDL_Window* window, const WindowLook& look, const ConsoleScreen& screen,
              const ConsoleView& view, bool cursorOn) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return;
  SDL_FillRect(surface, nullptr, White(surface));
  // A cell cut by the window's right or bottom edge is drawn as far as it shows.
  for (int y = 0; y * look.cellHeight < surface->h && view.top + y < kScreenLines; ++y) {
    for (int x = 0; x * look.cellWidth < surface->w && view.left + x < kScreenColumns; ++x) {
      SDL_Surface* glyph = look.glyphs[screen.cells[view.top + y][view.left + x]];
      if (glyph == nullptr) continue;  // a blank, or a code that draws nothing
      SDL_Rect cell = {0, 0, look.cellWidth, look.cellHeight};
      SDL_Rect place = {x * look.cellWidth, y * look.cellHeight, 0, 0};
      SDL_BlitSurface(glyph, &cell, surface, &place);
    }
  }
  if (cursorOn) {
    int bar = look.cellHeight / 8 > 2 ? look.cellHeight / 8 : 2;
    SDL_Rect cursor = {(screen.column - view.left) * look.cellWidth,
                       (screen.line - view.top + 1) * look.cellHeight - bar, look.cellWidth, bar};
    SDL_FillRect(surface, &cursor, Black(surface));
  }
  SDL_UpdateWindowSurface(window);
}
