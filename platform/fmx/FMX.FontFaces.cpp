#include "FMX.FontFaces.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include <hb-ot.h>
#include <hb.h>

#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>

#include "System.SysUtils.h"

namespace {

const char* const kFallbackFamily = "DejaVu Sans";
// HarfBuzz positions are integers: the font's scale is this many units per pixel.
constexpr int32_t kHbUnitsPerPixel = 1024;
// The slant of a synthetic oblique, as FreeType's shear (x grows by this much per y).
constexpr double kObliqueShear = 0.2;
// The width of a tab in spaces.
constexpr int32_t kTabSpaces = 4;
// Faces kept for sizes nobody uses any more, before the unused ones are dropped.
constexpr size_t kMaxCachedFaces = 256;

// ---------------------------------------------------------------------------
// Font files
// ---------------------------------------------------------------------------

// FreeType's library: creating and destroying faces is not thread-safe, so both happen
// under LibraryLock.
std::mutex& LibraryLock() {
  static std::mutex M;
  return M;
}

FT_Library Library() {  // call with LibraryLock held
  static FT_Library Lib = [] {
    FT_Library L = nullptr;
    if (FT_Init_FreeType(&L) != 0) L = nullptr;
    return L;
  }();
  return Lib;
}

struct TFontFile {
  std::string Path;
  int32_t Index = 0;
  String Family;
  bool Italic = false;  // the file's own slant
  hb_face_t* HbFace = nullptr;
  // Lock guards Face and every size made of it (activating a size changes the face).
  std::mutex Lock;
  FT_Face Face = nullptr;

  ~TFontFile() {
    if (HbFace) hb_face_destroy(HbFace);
    std::lock_guard<std::mutex> G(LibraryLock());
    if (Face) FT_Done_Face(Face);
  }
};

// The caches below live until the process ends and are never destroyed: layouts kept by
// threads (and the main thread's, destroyed at exit) still hold faces that use them.

// Files opened so far, and the ones FreeType refused (not retried). FilesLock guards both.
std::mutex& FilesLock() {
  static std::mutex M;
  return M;
}
std::map<std::pair<std::string, int32_t>, std::shared_ptr<TFontFile>>& Files() {
  static auto* M = new std::map<std::pair<std::string, int32_t>, std::shared_ptr<TFontFile>>;
  return *M;
}
std::set<std::pair<std::string, int32_t>>& RefusedFiles() {
  static auto* S = new std::set<std::pair<std::string, int32_t>>;
  return *S;
}

std::shared_ptr<TFontFile> OpenFile(const std::string& Path, int32_t Index) {
  std::lock_guard<std::mutex> G(FilesLock());
  auto Key = std::make_pair(Path, Index);
  if (auto It = Files().find(Key); It != Files().end()) return It->second;
  if (RefusedFiles().count(Key)) return nullptr;
  auto F = std::make_shared<TFontFile>();
  F->Path = Path;
  F->Index = Index;
  {
    std::lock_guard<std::mutex> L(LibraryLock());
    FT_Library Lib = Library();
    if (!Lib || FT_New_Face(Lib, Path.c_str(), Index, &F->Face) != 0) F->Face = nullptr;
  }
  // Only scalable faces give outlines; bitmap-only files are refused like broken ones.
  hb_blob_t* Blob = F->Face && FT_IS_SCALABLE(F->Face) ? hb_blob_create_from_file_or_fail(Path.c_str()) : nullptr;
  if (!Blob) {
    RefusedFiles().insert(Key);
    return nullptr;
  }
  F->HbFace = hb_face_create(Blob, static_cast<unsigned>(Index));
  hb_blob_destroy(Blob);
  F->Family = F->Face->family_name ? UTF8ToUTF16(F->Face->family_name) : String();
  F->Italic = (F->Face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  Files()[Key] = F;
  return F;
}

// ---------------------------------------------------------------------------
// Outlines
// ---------------------------------------------------------------------------

struct TDecomposeState {
  TGlyphPath* Path;
  FT_Vector Last;
  bool Open = false;
};

TPointF ToPoint(const FT_Vector* V) { return {float(V->x) / 64.0f, -float(V->y) / 64.0f}; }

int DoMoveTo(const FT_Vector* To, void* User) {
  auto* S = static_cast<TDecomposeState*>(User);
  if (S->Open) S->Path->push_back({gpvClose, S->Path->back().Point});
  S->Path->push_back({gpvMoveTo, ToPoint(To)});
  S->Last = *To;
  S->Open = true;
  return 0;
}

int DoLineTo(const FT_Vector* To, void* User) {
  auto* S = static_cast<TDecomposeState*>(User);
  S->Path->push_back({gpvLineTo, ToPoint(To)});
  S->Last = *To;
  return 0;
}

int DoConicTo(const FT_Vector* Control, const FT_Vector* To, void* User) {
  // A quadratic curve as the cubic with the same shape.
  auto* S = static_cast<TDecomposeState*>(User);
  TPointF P0 = ToPoint(&S->Last), C = ToPoint(Control), P3 = ToPoint(To);
  TPointF C1{P0.X + 2.0f / 3.0f * (C.X - P0.X), P0.Y + 2.0f / 3.0f * (C.Y - P0.Y)};
  TPointF C2{P3.X + 2.0f / 3.0f * (C.X - P3.X), P3.Y + 2.0f / 3.0f * (C.Y - P3.Y)};
  S->Path->push_back({gpvCurveTo, C1});
  S->Path->push_back({gpvCurveTo, C2});
  S->Path->push_back({gpvCurveTo, P3});
  S->Last = *To;
  return 0;
}

int DoCubicTo(const FT_Vector* C1, const FT_Vector* C2, const FT_Vector* To, void* User) {
  auto* S = static_cast<TDecomposeState*>(User);
  S->Path->push_back({gpvCurveTo, ToPoint(C1)});
  S->Path->push_back({gpvCurveTo, ToPoint(C2)});
  S->Path->push_back({gpvCurveTo, ToPoint(To)});
  S->Last = *To;
  return 0;
}

// ---------------------------------------------------------------------------
// Fontconfig matches
// ---------------------------------------------------------------------------

// The families fontconfig substitutes for a family that is not installed; a match found
// only through them is not the family asked for.
bool IsGenericFamily(const char* F) {
  static const char* const Generic[] = {"sans-serif", "serif", "monospace", "sans", "mono", "system-ui",
                                        "cursive", "fantasy", "emoji", "math", "fangsong"};
  for (const char* G : Generic)
    if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(F), reinterpret_cast<const FcChar8*>(G)) == 0) return true;
  return false;
}

struct TCandidate {
  std::string Path;
  int32_t Index = 0;
  FcCharSet* Chars = nullptr;  // owned
  bool Italic = false;
};

// Fontconfig's order of the installed faces for one family and style.
struct TMatchList {
  std::vector<TCandidate> Candidates;
  bool WantItalic = false;
  std::unordered_map<char32_t, int32_t> CharFace;  // Ch -> index in Candidates, -1: none
  ~TMatchList() {
    for (auto& C : Candidates)
      if (C.Chars) FcCharSetDestroy(C.Chars);
  }
};

FcPattern* NewPattern(const std::string& Family, TFontStyles Style) {
  FcPattern* P = FcPatternCreate();
  if (!Family.empty()) FcPatternAddString(P, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str()));
  FcPatternAddInteger(P, FC_WEIGHT, Style.Contains(fsBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(P, FC_SLANT, Style.Contains(fsItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(P, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, P, FcMatchPattern);
  FcDefaultSubstitute(P);
  return P;
}

// Whether the best match is the family asked for (or one the configuration names for it,
// such as a metric-compatible alias), not a generic default.
bool MatchesRequest(FcPattern* Pattern, FcPattern* Font) {
  FcChar8* Asked = nullptr;
  if (FcPatternGetString(Pattern, FC_FAMILY, 0, &Asked) != FcResultMatch) return false;
  bool AskedGeneric = IsGenericFamily(reinterpret_cast<const char*>(Asked));
  for (int I = 0;; ++I) {
    FcChar8* Sub = nullptr;
    if (FcPatternGetString(Pattern, FC_FAMILY, I, &Sub) != FcResultMatch) return false;
    if (!AskedGeneric && I > 0 && IsGenericFamily(reinterpret_cast<const char*>(Sub))) return false;
    for (int J = 0;; ++J) {
      FcChar8* Has = nullptr;
      if (FcPatternGetString(Font, FC_FAMILY, J, &Has) != FcResultMatch) break;
      if (FcStrCmpIgnoreCase(Sub, Has) == 0) return true;
    }
  }
}

FcFontSet* SortFor(const std::string& Family, TFontStyles Style, bool& Matched) {
  FcPattern* P = NewPattern(Family, Style);
  FcResult R;
  FcFontSet* Set = FcFontSort(nullptr, P, FcFalse, nullptr, &R);
  Matched = Set && Set->nfont > 0 && MatchesRequest(P, Set->fonts[0]);
  FcPatternDestroy(P);
  return Set;
}

std::once_flag GFcInit;

// Match lists by family (lower case) and style. FcLock guards them and every fontconfig call.
std::mutex& FcLock() {
  static std::mutex M;
  return M;
}
std::map<std::pair<String, uint8_t>, std::unique_ptr<TMatchList>>& MatchLists() {
  static auto* M = new std::map<std::pair<String, uint8_t>, std::unique_ptr<TMatchList>>;
  return *M;
}

TMatchList& MatchListFor(const String& Family, TFontStyles Style) {  // call with FcLock held
  std::call_once(GFcInit, [] { FcInit(); });
  TFontStyles Key = Style * TFontStyles{fsBold, fsItalic};
  auto& Slot = MatchLists()[{LowerCase(Family), Key.ToBits()}];
  if (Slot) return *Slot;
  Slot = std::make_unique<TMatchList>();
  Slot->WantItalic = Style.Contains(fsItalic);
  bool Matched = false;
  FcFontSet* Set = Family.empty() ? nullptr : SortFor(UTF16ToUTF8(Family), Style, Matched);
  if (!Matched) {
    if (Set) FcFontSetDestroy(Set);
    Set = SortFor(kFallbackFamily, Style, Matched);
  }
  for (int I = 0; Set && I < Set->nfont; ++I) {
    FcPattern* F = Set->fonts[I];
    FcChar8* File = nullptr;
    if (FcPatternGetString(F, FC_FILE, 0, &File) != FcResultMatch) continue;
    TCandidate C;
    C.Path = reinterpret_cast<const char*>(File);
    int Index = 0, Slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(F, FC_INDEX, 0, &Index);
    FcPatternGetInteger(F, FC_SLANT, 0, &Slant);
    C.Index = Index;
    C.Italic = Slant != FC_SLANT_ROMAN;
    FcCharSet* Chars = nullptr;
    if (FcPatternGetCharSet(F, FC_CHARSET, 0, &Chars) == FcResultMatch) C.Chars = FcCharSetCopy(Chars);
    Slot->Candidates.push_back(std::move(C));
  }
  if (Set) FcFontSetDestroy(Set);
  return *Slot;
}

// ---------------------------------------------------------------------------
// Faces by size
// ---------------------------------------------------------------------------

// Faces by file, index, size (1/64 pixel) and synthetic oblique. FacesLock guards it.
std::mutex& FacesLock() {
  static std::mutex M;
  return M;
}
using TFaceKey = std::tuple<std::string, int32_t, int64_t, bool>;
std::map<TFaceKey, TFontFaceRef>& Faces() {
  static auto* M = new std::map<TFaceKey, TFontFaceRef>;
  return *M;
}

TFontFaceRef FaceOf(const std::shared_ptr<TFontFile>& File, float Size, bool Oblique);

// The first candidate FreeType opens, starting at From; its index in Index.
TFontFaceRef OpenCandidate(const TMatchList& L, size_t From, float Size, int32_t* Index) {
  for (size_t I = From; I < L.Candidates.size(); ++I) {
    const TCandidate& C = L.Candidates[I];
    if (auto File = OpenFile(C.Path, C.Index)) {
      if (Index) *Index = int32_t(I);
      return FaceOf(File, Size, L.WantItalic && !File->Italic);
    }
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// TFontFace
// ---------------------------------------------------------------------------

struct TFontFace::TImpl {
  std::shared_ptr<TFontFile> File;
  FT_Size FtSize = nullptr;  // of File->Face; used under File->Lock
  hb_font_t* Font = nullptr;
  float Size = 0;
  bool Oblique = false;
  TFontFaceMetrics Metrics;
  // Outlines by glyph and hinting; guarded by File->Lock. References stay valid.
  std::unordered_map<uint64_t, TGlyphPath> Paths;

  ~TImpl() {
    if (Font) hb_font_destroy(Font);
    if (FtSize) {
      std::lock_guard<std::mutex> G(File->Lock);
      FT_Done_Size(FtSize);
    }
  }
};

namespace {

TFontFaceRef FaceOf(const std::shared_ptr<TFontFile>& File, float Size, bool Oblique) {
  TFaceKey Key{File->Path, File->Index, std::llround(double(Size) * 64.0), Oblique};
  std::lock_guard<std::mutex> G(FacesLock());
  auto& M = Faces();
  if (auto It = M.find(Key); It != M.end()) return It->second;
  if (M.size() >= kMaxCachedFaces) {
    for (auto It = M.begin(); It != M.end();) It = It->second.use_count() == 1 ? M.erase(It) : std::next(It);
  }
  auto Impl = std::make_unique<TFontFace::TImpl>();
  Impl->File = File;
  Impl->Size = Size;
  Impl->Oblique = Oblique;
  {
    std::lock_guard<std::mutex> L(File->Lock);
    if (FT_New_Size(File->Face, &Impl->FtSize) == 0) {
      FT_Activate_Size(Impl->FtSize);
      FT_Set_Char_Size(File->Face, 0, FT_F26Dot6(std::lround(double(Size) * 64.0)), 72, 72);
    } else {
      Impl->FtSize = nullptr;
    }
  }
  Impl->Font = hb_font_create(File->HbFace);
  int Scale = int(std::lround(double(Size) * kHbUnitsPerPixel));
  hb_font_set_scale(Impl->Font, Scale, Scale);
  hb_font_make_immutable(Impl->Font);
  auto Get = [&](hb_ot_metrics_tag_t Tag) {
    hb_position_t V = 0;
    hb_ot_metrics_get_position_with_fallback(Impl->Font, Tag, &V);
    return float(V) / kHbUnitsPerPixel;
  };
  TFontFaceMetrics& Mt = Impl->Metrics;
  Mt.Ascent = Get(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER);
  Mt.Descent = -Get(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER);
  Mt.LineGap = Get(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP);
  Mt.UnderlinePosition = -Get(HB_OT_METRICS_TAG_UNDERLINE_OFFSET);
  Mt.UnderlineThickness = Get(HB_OT_METRICS_TAG_UNDERLINE_SIZE);
  Mt.StrikeoutPosition = Get(HB_OT_METRICS_TAG_STRIKEOUT_OFFSET);
  Mt.StrikeoutThickness = Get(HB_OT_METRICS_TAG_STRIKEOUT_SIZE);
  auto Face = std::make_shared<TFontFace>(std::move(Impl));
  M[Key] = Face;
  return Face;
}

// One shaping buffer per thread.
struct TThreadBuffer {
  hb_buffer_t* Buf = hb_buffer_create();
  ~TThreadBuffer() { hb_buffer_destroy(Buf); }
};

}  // namespace

TFontFace::TFontFace(std::unique_ptr<TImpl> AImpl) : FImpl(std::move(AImpl)) {}
TFontFace::~TFontFace() = default;

const std::string& TFontFace::FileName() const noexcept { return FImpl->File->Path; }
int32_t TFontFace::FaceIndex() const noexcept { return FImpl->File->Index; }
const String& TFontFace::FamilyName() const noexcept { return FImpl->File->Family; }
float TFontFace::Size() const noexcept { return FImpl->Size; }
const TFontFaceMetrics& TFontFace::Metrics() const noexcept { return FImpl->Metrics; }
bool TFontFace::SyntheticOblique() const noexcept { return FImpl->Oblique; }

bool TFontFace::HasChar(char32_t Ch) const {
  hb_codepoint_t G = 0;
  return hb_font_get_nominal_glyph(FImpl->Font, Ch, &G) && G != 0;
}

void TFontFace::Shape(std::u16string_view Text, int32_t Start, int32_t Length, bool RightToLeft,
                      std::string_view Script, std::vector<TShapedGlyph>& Out) const {
  if (Length <= 0) return;
  thread_local TThreadBuffer TB;
  hb_buffer_t* B = TB.Buf;
  hb_buffer_reset(B);
  hb_buffer_add_utf16(B, reinterpret_cast<const uint16_t*>(Text.data()), int(Text.size()), unsigned(Start), Length);
  hb_buffer_set_direction(B, RightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  if (!Script.empty()) hb_buffer_set_script(B, hb_script_from_string(Script.data(), int(Script.size())));
  hb_buffer_guess_segment_properties(B);
  hb_shape(FImpl->Font, B, nullptr, 0);
  unsigned N = 0;
  const hb_glyph_info_t* Info = hb_buffer_get_glyph_infos(B, &N);
  const hb_glyph_position_t* Pos = hb_buffer_get_glyph_positions(B, &N);
  constexpr float K = 1.0f / kHbUnitsPerPixel;
  hb_codepoint_t Space = 0;
  hb_font_get_nominal_glyph(FImpl->Font, ' ', &Space);
  for (unsigned I = 0; I < N; ++I) {
    TShapedGlyph G{Info[I].codepoint, int32_t(Info[I].cluster), Pos[I].x_advance * K, Pos[I].x_offset * K,
                   -Pos[I].y_offset * K};
    // Fonts have no glyph for a tab: it is blank, as wide as kTabSpaces spaces.
    if (Text[size_t(G.Cluster)] == u'\t') {
      G.GlyphIndex = Space;
      G.XAdvance = kTabSpaces * hb_font_get_glyph_h_advance(FImpl->Font, Space) * K;
    }
    Out.push_back(G);
  }
}

const TGlyphPath& TFontFace::GlyphPath(uint32_t GlyphIndex, bool Hinted) const {
  std::lock_guard<std::mutex> G(FImpl->File->Lock);
  uint64_t Key = (uint64_t(GlyphIndex) << 1) | (Hinted ? 1u : 0u);
  auto [It, Added] = FImpl->Paths.try_emplace(Key);
  if (!Added || !FImpl->FtSize) return It->second;
  FT_Face Face = FImpl->File->Face;
  FT_Activate_Size(FImpl->FtSize);
  FT_Int32 Flags = FT_LOAD_NO_BITMAP | (Hinted ? FT_LOAD_DEFAULT : FT_LOAD_NO_HINTING);
  if (FT_Load_Glyph(Face, GlyphIndex, Flags) != 0 || Face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return It->second;
  FT_Outline& O = Face->glyph->outline;
  if (FImpl->Oblique) {
    FT_Matrix Shear{0x10000, FT_Fixed(kObliqueShear * 0x10000), 0, 0x10000};
    FT_Outline_Transform(&O, &Shear);
  }
  static const FT_Outline_Funcs Funcs{DoMoveTo, DoLineTo, DoConicTo, DoCubicTo, 0, 0};
  TDecomposeState S{&It->second, {0, 0}, false};
  if (FT_Outline_Decompose(&O, &Funcs, &S) != 0) {
    It->second.clear();
    return It->second;
  }
  if (S.Open) It->second.push_back({gpvClose, It->second.back().Point});
  return It->second;
}

// ---------------------------------------------------------------------------
// TFontFaces
// ---------------------------------------------------------------------------

TFontFaceRef TFontFaces::Find(const String& Family, TFontStyles Style, float Size) {
  std::lock_guard<std::mutex> G(FcLock());
  return OpenCandidate(MatchListFor(Family, Style), 0, Size, nullptr);
}

TFontFaceRef TFontFaces::FindForChar(const String& Family, TFontStyles Style, float Size, char32_t Ch) {
  std::lock_guard<std::mutex> G(FcLock());
  TMatchList& L = MatchListFor(Family, Style);
  if (auto It = L.CharFace.find(Ch); It != L.CharFace.end()) {
    if (It->second < 0) return nullptr;
    return OpenCandidate(L, size_t(It->second), Size, nullptr);
  }
  for (size_t I = 0; I < L.Candidates.size(); ++I) {
    const TCandidate& C = L.Candidates[I];
    if (!C.Chars || !FcCharSetHasChar(C.Chars, Ch)) continue;
    auto File = OpenFile(C.Path, C.Index);
    if (!File) continue;
    L.CharFace[Ch] = int32_t(I);
    return FaceOf(File, Size, L.WantItalic && !File->Italic);
  }
  L.CharFace[Ch] = -1;
  return nullptr;
}

TFontFaceRef TFontFaces::OpenFirst(const std::vector<std::pair<std::string, int32_t>>& Candidates, float Size) {
  for (const auto& [Path, Index] : Candidates)
    if (auto File = OpenFile(Path, Index)) return FaceOf(File, Size, false);
  return nullptr;
}
