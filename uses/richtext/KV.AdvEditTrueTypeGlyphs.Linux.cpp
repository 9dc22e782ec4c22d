#include "KV.AdvEditTrueTypeGlyphs.Linux.h"

#include <cmath>

#include "KV.AdvEditAttributes.h"
#include "System.Math.h"
#include "Text.Faces.h"

const TaeGlyphCacheFontName& GlyphCacheFontName(std::u16string_view Name) {
  // Most fetches name the font the thread named last.
  thread_local const TaeGlyphCacheFontName* Last = nullptr;
  if (Last && std::u16string_view(Last->Name) == Name) return *Last;
  static std::mutex Lock;
  // Guarded by Lock; the names are never freed.
  static auto* Names = new std::unordered_map<String, std::unique_ptr<TaeGlyphCacheFontName>>();
  std::lock_guard<std::mutex> G(Lock);
  auto [It, Added] = Names->try_emplace(String(Name));
  if (Added) {
    It->second = std::make_unique<TaeGlyphCacheFontName>();
    It->second->Name = It->first;
    It->second->Hash = HashLittle(Name.data(), Name.size() * sizeof(char16_t), 0);
  }
  Last = It->second.get();
  return *Last;
}

bool TrueTypeGlyphSource(const TaeTrueTypeGlyphID& Key, const TTextFontFile*& File, int32_t& PixelSize,
                         TTextOutlineOptions& Options) {
  // Runs ask for many glyphs of one font in a row: each thread keeps its last match.
  thread_local String LastName;
  thread_local uint8_t LastStyles = 0xFF;
  thread_local TTextMatch Last;
  if (Key.Styles != LastStyles || Key.Name != LastName) {
    Last = TTextFaces::Match(Key.Name, (Key.Styles & 1) != 0, (Key.Styles & 2) != 0);
    LastName = Key.Name;
    LastStyles = Key.Styles;
  }
  if (!Last.File) return false;
  File = Last.File.get();
  PixelSize = TextPixelSize(Key.Size, Key.CanvasDPI);
  Options = {Key.Hinted, Last.SyntheticBold, Last.SyntheticOblique};
  return true;
}

bool FetchTrueTypeGlyphOutline(const TaeTrueTypeGlyphID& Key, TTextOutlineSink& Sink) {
  const TTextFontFile* File;
  int32_t PixelSize;
  TTextOutlineOptions Options;
  return TrueTypeGlyphSource(Key, File, PixelSize, Options) &&
         DecomposeGlyph(*File, PixelSize, Key.GlyphIndex, Options, Sink);
}

int32_t TrueTypeGlyphSize(const TaeTextAttributes& Attributes) {
  int32_t Size = int32_t(Round(double(Attributes.SizeScaled())));
  if (Attributes.IsSuperscript() || Attributes.IsSubscript()) Size = MulDiv(Size, 65, 100);
  return Size;
}
