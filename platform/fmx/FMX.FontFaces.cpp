#include "FMX.FontFaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include <hb-ot.h>
#include <hb.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>

#include "System.SysUtils.h"
#include "Text.Faces.h"
#include "Text.Outlines.h"

namespace {

// HarfBuzz positions are integers: the font's scale is this many units per pixel.
constexpr int32_t kHbUnitsPerPixel = 1024;
// The width of a tab in spaces.
constexpr int32_t kTabSpaces = 4;
// Faces kept for sizes nobody uses any more, before the unused ones are dropped.
constexpr size_t kMaxCachedFaces = 256;

// ---------------------------------------------------------------------------
// Outlines
// ---------------------------------------------------------------------------

// Writes a glyph's outline as TGlyphPath points: quadratic segments become the cubic
// curves of the same shape.
class TGlyphPathSink : public TTextOutlineSink {
 public:
  explicit TGlyphPathSink(TGlyphPath& APath) : FPath(APath) {}
  void MoveTo(double X, double Y) override { Add(gpvMoveTo, X, Y); }
  void LineTo(double X, double Y) override { Add(gpvLineTo, X, Y); }
  void ConicTo(double CX, double CY, double X, double Y) override {
    CubicTo(FX + 2.0 / 3.0 * (CX - FX), FY + 2.0 / 3.0 * (CY - FY), X + 2.0 / 3.0 * (CX - X), Y + 2.0 / 3.0 * (CY - Y),
            X, Y);
  }
  void CubicTo(double C1X, double C1Y, double C2X, double C2Y, double X, double Y) override {
    Add(gpvCurveTo, C1X, C1Y);
    Add(gpvCurveTo, C2X, C2Y);
    Add(gpvCurveTo, X, Y);
  }
  void Close() override { FPath.push_back({gpvClose, FPath.back().Point}); }

 private:
  void Add(TGlyphPathVerb Verb, double X, double Y) {
    FPath.push_back({Verb, TPointF{float(X), float(Y)}});
    FX = X;
    FY = Y;
  }
  TGlyphPath& FPath;
  double FX = 0, FY = 0;
};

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

}  // namespace

// ---------------------------------------------------------------------------
// TFontFace
// ---------------------------------------------------------------------------

struct TFontFace::TImpl {
  TTextFontFileRef File;
  FT_Size FtSize = nullptr;  // of File->Face; used under File->Lock()
  hb_font_t* Font = nullptr;
  float Size = 0;
  bool Oblique = false;
  TFontFaceMetrics Metrics;
  // Outlines by glyph and hinting; guarded by File->Lock(). References stay valid.
  std::unordered_map<uint64_t, TGlyphPath> Paths;
  // Whether the face has each ASCII character: 0 not asked yet, 1 no, 2 yes. Threads
  // sharing the face may both ask; they find the same answer.
  std::atomic<uint8_t> Ascii[128] = {};

  ~TImpl() {
    if (Font) hb_font_destroy(Font);
    if (FtSize) {
      std::lock_guard<std::mutex> G(File->Lock());
      FT_Done_Size(FtSize);
    }
  }
};

namespace {

TFontFaceRef FaceOf(const TTextFontFileRef& File, float Size, bool Oblique) {
  TFaceKey Key{File->Path(), File->Index(), std::llround(double(Size) * 64.0), Oblique};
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
    std::lock_guard<std::mutex> L(File->Lock());
    if (FT_New_Size(File->Face(), &Impl->FtSize) == 0) {
      FT_Activate_Size(Impl->FtSize);
      FT_Set_Char_Size(File->Face(), 0, FT_F26Dot6(std::lround(double(Size) * 64.0)), 72, 72);
    } else {
      Impl->FtSize = nullptr;
    }
  }
  Impl->Font = hb_font_create(File->HbFace());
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

const std::string& TFontFace::FileName() const noexcept { return FImpl->File->Path(); }
int32_t TFontFace::FaceIndex() const noexcept { return FImpl->File->Index(); }
const String& TFontFace::FamilyName() const noexcept { return FImpl->File->Family(); }
float TFontFace::Size() const noexcept { return FImpl->Size; }
const TFontFaceMetrics& TFontFace::Metrics() const noexcept { return FImpl->Metrics; }
bool TFontFace::SyntheticOblique() const noexcept { return FImpl->Oblique; }

bool TFontFace::HasChar(char32_t Ch) const {
  if (Ch < 0x80)
    if (const uint8_t Known = FImpl->Ascii[Ch].load(std::memory_order_relaxed)) return Known == 2;
  hb_codepoint_t G = 0;
  const bool Has = hb_font_get_nominal_glyph(FImpl->Font, Ch, &G) && G != 0;
  if (Ch < 0x80) FImpl->Ascii[Ch].store(Has ? 2 : 1, std::memory_order_relaxed);
  return Has;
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
  Out.reserve(Out.size() + N);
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
  std::lock_guard<std::mutex> G(FImpl->File->Lock());
  uint64_t Key = (uint64_t(GlyphIndex) << 1) | (Hinted ? 1u : 0u);
  auto [It, Added] = FImpl->Paths.try_emplace(Key);
  if (!Added || !FImpl->FtSize) return It->second;
  FT_Activate_Size(FImpl->FtSize);
  TGlyphPathSink Sink(It->second);
  if (!DecomposeGlyphLocked(*FImpl->File, GlyphIndex, {Hinted, false, FImpl->Oblique}, Sink)) It->second.clear();
  return It->second;
}

// ---------------------------------------------------------------------------
// TFontFaces
// ---------------------------------------------------------------------------

TFontFaceRef TFontFaces::Find(const String& Family, TFontStyles Style, float Size) {
  TTextMatch M = TTextFaces::Match(Family, Style.Contains(fsBold), Style.Contains(fsItalic));
  return M.File ? FaceOf(M.File, Size, M.SyntheticOblique) : nullptr;
}

TFontFaceRef TFontFaces::FindForChar(const String& Family, TFontStyles Style, float Size, char32_t Ch) {
  TTextMatch M = TTextFaces::MatchForChar(Family, Style.Contains(fsBold), Style.Contains(fsItalic), Ch);
  return M.File ? FaceOf(M.File, Size, M.SyntheticOblique) : nullptr;
}

TFontFaceRef TFontFaces::OpenFirst(const std::vector<std::pair<std::string, int32_t>>& Candidates, float Size) {
  for (const auto& [Path, Index] : Candidates)
    if (auto File = TTextFaces::OpenFile(Path, Index)) return FaceOf(File, Size, false);
  return nullptr;
}
