// The process's one registry of font faces, on fontconfig (which file holds a family and
// style) and FreeType and HarfBuzz (what the file holds). Text layout, the rich-text
// formatter, glyph outline caches and drawing all take their faces from here, so the same
// name gives the same face everywhere.
//
// Each font file (path and face index) is opened once per process and kept until it ends:
// one FT_Face, one hb_face_t, and one mutex that guards the FT_Face and every FT_Size made
// of it (FreeType faces are not thread-safe; HarfBuzz faces are). A file FreeType refuses
// is logged once ("Font file refused: <path> (FreeType error <n>)") and not tried again;
// a match then moves on to the next file fontconfig proposes.
//
// A family fontconfig cannot find falls back to "DejaVu Sans". When the file matched for a
// bold or italic request has no such style of its own, the match says so, and whoever
// draws outlines emboldens or slants them (TTextMatch::SyntheticBold, SyntheticOblique).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include <hb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "System.h"

// The slant of a synthetic oblique, as FreeType's shear (x grows by this much per y).
inline constexpr double TextObliqueShear = 0.2;

class TTextFontFile {
 public:
  TTextFontFile() = default;
  ~TTextFontFile();
  TTextFontFile(const TTextFontFile&) = delete;
  TTextFontFile& operator=(const TTextFontFile&) = delete;

  const std::string& Path() const noexcept { return FPath; }  // UTF-8
  int32_t Index() const noexcept { return FIndex; }
  // The family name the file gives first.
  const String& Family() const noexcept { return FFamily; }
  bool IsBold() const noexcept { return FBold; }
  bool IsItalic() const noexcept { return FItalic; }
  hb_face_t* HbFace() const noexcept { return FHbFace; }

  // Lock guards Face() and every FT_Size of it: activating a size changes the face.
  std::mutex& Lock() const noexcept { return FLock; }
  FT_Face Face() const noexcept { return FFace; }
  // The face's size object for PixelSize pixels per em (made once, kept), activated.
  // Call with Lock() held; nullptr when FreeType cannot make it.
  FT_Size ActivatePixelSize(int32_t PixelSize) const;

 private:
  friend class TTextFaces;
  std::string FPath;
  int32_t FIndex = 0;
  String FFamily;
  bool FBold = false;
  bool FItalic = false;
  hb_face_t* FHbFace = nullptr;
  mutable std::mutex FLock;
  FT_Face FFace = nullptr;
  // Sizes by pixels per em; guarded by FLock.
  mutable std::map<int32_t, FT_Size> FSizes;
};

using TTextFontFileRef = std::shared_ptr<const TTextFontFile>;

// A file for a (family, bold, italic) request, with the styles the file lacks.
struct TTextMatch {
  TTextFontFileRef File;  // nullptr when no installed font opens
  bool SyntheticBold = false;
  bool SyntheticOblique = false;
};

class TTextFaces {
 public:
  // The file fontconfig matches best for Family in the style, the first of its order that
  // FreeType opens; "DejaVu Sans" when Family is not installed (or empty).
  static TTextMatch Match(const String& Family, bool Bold, bool Italic);
  // The first file of the same order that has Ch, or no file.
  static TTextMatch MatchForChar(const String& Family, bool Bold, bool Italic, char32_t Ch);
  // The file at Path (UTF-8) and face index, opened once; nullptr when FreeType refuses it
  // or it has no outlines.
  static TTextFontFileRef OpenFile(const std::string& Path, int32_t Index);
  // Whether fontconfig matched Family itself (or an alias the configuration gives it,
  // such as a metric-compatible family), not a default.
  static bool HasFamily(const String& Family);

  // The family names of the installed scalable outline fonts (TrueType, CFF, Type 1), each
  // once, without the vertical-writing "@" names, sorted without regard to case.
  static std::vector<String> ValidFamilies();
  // The families that have every character of Text (but default-ignorable ones), in the
  // order fontconfig ranks its fonts for Family and those characters, each once, without
  // Family itself, the family whose face it matches for Family (Liberation Sans for Arial)
  // and families whose files are refused; the families of that face's spacing (proportional
  // or monospace) come before the others. Empty when fontconfig does not have Family or
  // Text has nothing to cover.
  static std::vector<String> FallbackFamilies(const String& Family, const String& Text);
};

// The em size in pixels of a font of Points points on a device of Dpi pixels per inch,
// as a Windows font of that point size gets it.
int32_t TextPixelSize(int32_t Points, int32_t Dpi) noexcept;
