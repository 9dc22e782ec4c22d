// TkvAdvFontFallback: one fallback font per Unicode block, and the fallback search the
// shaper runs when a run's own font has no glyphs for its text. The search asks the
// per-block table first (GlobalFontFallback), then the base font's linked fonts. Linked
// fonts come from fontconfig: the families that have the text's characters, as it ranks
// them for the base family, without the base and its aliases, those of the base's spacing
// first (a proportional base falls to proportional families before monospace ones). A
// base that is not installed has no linked fonts.
//
// Template text (the custom fallback file "CustomFontFallbacks.dat"): one "block:font"
// line per block; reading takes every line with at least one character before its first
// colon and one after it, both parts trimmed, block names compared without regard to case;
// other lines and unknown blocks are skipped. Files are read with byte-order-mark
// detection, as UTF-8 else Windows-1252, and written as UTF-8 with CR LF, replaced whole.
// A file that cannot be read is logged ("Font fallbacks not read from <file>: <error>")
// and the table kept.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "KV.AdvEditUnicodeBlocks.h"
#include "KV.CriticalSection.h"
#include "System.Classes.h"

struct TaeFontFallbackDefault {
  std::u16string_view BlockName;
  std::u16string_view FontName;  // empty: the block has no default
};

// The built-in fallbacks, one pair per block in block order; 145 name a font. The names
// are Windows families: fontconfig resolves them when used (Arial and Times New Roman to
// their metric-compatible families), others fall to its default font.
extern const std::array<TaeFontFallbackDefault, UnicodeBlockCount> DefaultFontFallbacks;

class TkvAdvFontFallback {
 public:
  // Every block without a fallback.
  TkvAdvFontFallback();
  TkvAdvFontFallback(const TkvAdvFontFallback&) = delete;
  TkvAdvFontFallback& operator=(const TkvAdvFontFallback&) = delete;

  void Clear();
  void Assign(const TkvAdvFontFallback& Source);
  // Script is a block name; unknown names (and indexes outside the table) are ignored.
  void AddOrSetFallback(const String& Script, const String& Fontname);
  void AddOrSetFallback(int32_t UnicodeBlock, const String& Fontname);
  // Empty when the block (or code point, or block name) has none or does not exist.
  String GetFontFallbackForBlock(int32_t UnicodeBlockIndex) const;
  String GetFontFallbackForCodePoint(int32_t CodePoint) const;
  String GetFontFallbackForScript(const String& Script) const;
  // Sets every block to its default (blocks without one become empty).
  void AddOrSetDefaultFallbacks();
  // Applies the template's lines in order; later lines win.
  void AddOrSetFallbacksFromTemplate(const TStrings& Source);
  // The same from a file; a missing file changes nothing.
  void AddOrSetFallbacksFromTemplateFile(const String& FileName);
  // One line per block but the three surrogate blocks (259 lines).
  void SaveToTemplate(TStrings& Dest) const;
  // The same with the font only where it differs from the block's default (ignoring
  // case): a block at its default ends at the colon.
  void SaveNonDefaultsToTemplate(TStrings& Dest) const;
  void SaveNonDefaultsToTemplateFile(const String& FileName) const;
  // Clears Dest and writes the 259 lines with the fonts of IncludeFallbacks, or every line
  // ending at the colon when it is nullptr.
  static void SaveUnicodeBlockFontFallbackTemplate(TStrings& Dest, const TkvAdvFontFallback* IncludeFallbacks);

 private:
  // FCriticalSection guards FFallbacks; every public operation holds it.
  Ref<TkvCriticalSection> FCriticalSection;
  std::array<String, UnicodeBlockCount> FFallbacks;
};

// The process's table, made with the defaults on first use.
TkvAdvFontFallback& GlobalFontFallback();
// Applies the user's custom fallback file over the defaults of GlobalFontFallback; the
// main program calls it at start-up once the file manager names the file. A missing file
// changes nothing.
void ApplyCustomFontFallbacks(const String& FileName);

// The cursor of one fallback search.
struct TFindFontLinkFallback {
  bool FOpen = false;
  std::vector<String> Linked;  // the linked fonts the search proposes, for Text
  bool FontLinkStarted = false;
  int32_t TryNext = -1;  // the next linked font to propose, -1: none
  String Text;
  String BaseFont;
  String FontName;  // the font the search proposes now

  bool Open() const noexcept { return FOpen; }
  void Reset();
};

// Starts a search for Text shaped in BaseFont: true with Search.FontName the font to try,
// false (the search reset) when nothing is left. Only the first code point of Text
// chooses the block.
bool FindFirstFontFallback(const String& BaseFont, const String& Text, TFindFontLinkFallback& Search);
// The next proposal; false (and the search reset) when there is none.
bool FindNextFontFallback(TFindFontLinkFallback& Search);

// The linked fonts of a base family for Text, as the search proposes them after the base's
// own entry; empty when the base is not installed.
std::vector<String> FontLinkedFonts(const String& BaseFont, const String& Text);
