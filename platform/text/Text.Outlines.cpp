/*
 * Feeds FreeType's outline callbacks into a sink, after loading the glyph and applying the
 * synthetic styles. The functions ending in Locked rely on the caller to hold the file's lock and
 * to have activated a size; DecomposeGlyph does both itself.
 */
#include "Text.Outlines.h"

#include FT_OUTLINE_H

namespace {

// FreeType reports no contour end, so Open remembers that a Close is still owed: the next move
// pays it, or DecomposeGlyphLocked after the last contour.
struct TState {
  TTextOutlineSink* Sink;
  bool Open = false;
};

constexpr double K = 1.0 / 64.0;

int DoMoveTo(const FT_Vector* To, void* User) {
  auto* S = static_cast<TState*>(User);
  if (S->Open) S->Sink->Close();
  S->Sink->MoveTo(To->x * K, -To->y * K);
  S->Open = true;
  return 0;
}

int DoLineTo(const FT_Vector* To, void* User) {
  static_cast<TState*>(User)->Sink->LineTo(To->x * K, -To->y * K);
  return 0;
}

int DoConicTo(const FT_Vector* C, const FT_Vector* To, void* User) {
  static_cast<TState*>(User)->Sink->ConicTo(C->x * K, -C->y * K, To->x * K, -To->y * K);
  return 0;
}

int DoCubicTo(const FT_Vector* C1, const FT_Vector* C2, const FT_Vector* To, void* User) {
  static_cast<TState*>(User)->Sink->CubicTo(C1->x * K, -C1->y * K, C2->x * K, -C2->y * K, To->x * K, -To->y * K);
  return 0;
}

}  // namespace

void ApplySyntheticStylesLocked(FT_Face Face, const TTextOutlineOptions& Options) {
  FT_Outline& O = Face->glyph->outline;
  if (O.n_points == 0) return;
  if (Options.SyntheticBold) {
    // As much as a bold the file lacks is usually drawn wider: 1/24 of the em each way.
    FT_Pos Strength = FT_MulFix(Face->units_per_EM, Face->size->metrics.y_scale) / 24;
    // At 48 pixels per em the em is 3072 units of 1/64 pixel, so Strength is 128, or 2 pixels.
    FT_Outline_EmboldenXY(&O, Strength, Strength);
  }
  if (Options.SyntheticOblique) {
    // x becomes x + 0.2 * y: a point 10 pixels above the baseline moves 2 right, one on the
    // baseline stays.
    FT_Matrix Shear{0x10000, FT_Fixed(TextObliqueShear * 0x10000), 0, 0x10000};
    FT_Outline_Transform(&O, &Shear);
  }
}

// The result points into the face's glyph slot, so it holds only until the next load on that face.
const FT_Outline* LoadGlyphOutlineLocked(const TTextFontFile& File, uint32_t GlyphIndex,
                                         const TTextOutlineOptions& Options) {
  FT_Face Face = File.Face();
  FT_Int32 Flags = FT_LOAD_NO_BITMAP | (Options.Hinted ? FT_LOAD_TARGET_NORMAL : FT_LOAD_NO_HINTING);
  if (FT_Load_Glyph(Face, GlyphIndex, Flags) != 0 || Face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
  ApplySyntheticStylesLocked(Face, Options);
  return &Face->glyph->outline;
}

bool DecomposeGlyphLocked(const TTextFontFile& File, uint32_t GlyphIndex, const TTextOutlineOptions& Options,
                          TTextOutlineSink& Sink) {
  const FT_Outline* Loaded = LoadGlyphOutlineLocked(File, GlyphIndex, Options);
  if (!Loaded) return false;
  // A shallow copy: the points and tags remain the slot's.
  FT_Outline O = *Loaded;
  if (O.n_points == 0) return true;
  static const FT_Outline_Funcs Funcs{DoMoveTo, DoLineTo, DoConicTo, DoCubicTo, 0, 0};
  TState S{&Sink, false};
  if (FT_Outline_Decompose(&O, &Funcs, &S) != 0) return false;
  if (S.Open) Sink.Close();
  return true;
}

// The sink runs under the lock, which is not recursive, so it must not call back here for the same
// file.
bool DecomposeGlyph(const TTextFontFile& File, int32_t PixelSize, uint32_t GlyphIndex,
                    const TTextOutlineOptions& Options, TTextOutlineSink& Sink) {
  std::lock_guard<std::mutex> G(File.Lock());
  if (!File.ActivatePixelSize(PixelSize)) return false;
  return DecomposeGlyphLocked(File, GlyphIndex, Options, Sink);
}
