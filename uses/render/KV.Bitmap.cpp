/*
 * Implements the program's bitmap over the class library's: creation by kind, loading and saving,
 * cached pixel analyses, resampling, rotation, and bridges to GDI and AGG. Loading decodes into a
 * surface, analyses it if wanted and only then hands the pixels over. Unmap is where wanted
 * analyses are refreshed after pixel access, so internal code calls TBitmap::Map and
 * TBitmap::Unmap directly where no analysis should run. The bitmap's recursive lock guards the
 * caches and the mapping state. Each bridge mapping must be closed by its own unmap method before
 * the pixels count as written back.
 */
#include "KV.Bitmap.h"

#include <agg_image_accessors.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "FMX.Codecs.h"
#include "FMX.PixelFormats.h"
#include "KV.Types.h"
#include "System.Math.Vectors.h"
#include "System.SysUtils.h"

namespace {

// The slot is a local static, so it is ready on first use whatever the order of static
// initialisation. Being atomic, it can be set while other threads create bitmaps. Null stands for
// the plain TkvBitmap.
std::atomic<const TkvBitmapClass*>& SafeClassSlot() {
  static std::atomic<const TkvBitmapClass*> Slot{nullptr};
  return Slot;
}
std::atomic<const TkvBitmapClass*>& LocalClassSlot() {
  static std::atomic<const TkvBitmapClass*> Slot{nullptr};
  return Slot;
}

// Kinds other than btSafe and btLocal, and kinds without a registered class, get TkvBitmap itself,
// so the result is never null.
const TkvBitmapClass* ClassOfKind(TkvBitmapType aType) {
  const TkvBitmapClass* C = nullptr;
  if (aType == btSafe)
    C = SafeClassSlot().load();
  else if (aType == btLocal)
    C = LocalClassSlot().load();
  return C ? C : TkvBitmapClass::Of<TkvBitmap>();
}

// Holds a bitmap's lock for a scope.
using TLock = std::lock_guard<std::recursive_mutex>;

}  // namespace

// ---------------------------------------------------------------------------
// Construction and class factories
// ---------------------------------------------------------------------------

TkvBitmap::TkvBitmap() = default;

TkvBitmap::TkvBitmap(int32_t AWidth, int32_t AHeight) { SetSize(AWidth, AHeight); }

TkvBitmap::TkvBitmap(TStream& AStream) {
  // Detection comes first and puts the stream back to where it was, so the decoder still sees the
  // whole picture.
  FLoadDataType = DetectStreamType(AStream);
  TBitmapSurface S;
  if (!TBitmapCodecManager::LoadFromStream(AStream, S, TCanvasManager::MaxBitmapSize()))
    throw EBitmapLoadingFailed(u"Loading bitmap failed.");
  LoadSurface(std::move(S));
}

TkvBitmap::TkvBitmap(const String& AFileName) {
  FLoadDataType = DetectFileType(AFileName);
  TBitmapSurface S;
  if (!TBitmapCodecManager::LoadFromFile(AFileName, S, TCanvasManager::MaxBitmapSize()))
    throw EBitmapLoadingFailed(Format(u"Loading bitmap failed (%s).", {AFileName}));
  LoadSurface(std::move(S));
}

TkvBitmap::~TkvBitmap() {
  // Open mappings are closed; drawers and images still held by callers are theirs.
  UnMapVCLBitmap();
  // The flag tells whether the caller left this mapping open. TBitmap::Unmap is called directly,
  // as analysing the pixels of a dying bitmap would be wasted work.
  if (FMappedAgg) {
    FMappedAgg = false;
    TBitmap::Unmap(FAggBD);
  }
  if (FMappedAggImg) {
    FMappedAggImg = false;
    TBitmap::Unmap(FAggImgBD);
  }
}

void TkvBitmap::SetSafeBitmapClass(const TkvBitmapClass* ClassType) { SafeClassSlot().store(ClassType); }
void TkvBitmap::SetLocalBitmapClass(const TkvBitmapClass* ClassType) { LocalClassSlot().store(ClassType); }
const TkvBitmapClass* TkvBitmap::SafeBitmapClass() { return SafeClassSlot().load(); }
const TkvBitmapClass* TkvBitmap::LocalBitmapClass() { return LocalClassSlot().load(); }

// Records the kind and its class on a new bitmap. CreateSameBitmap and CreateSizedSame later read
// them to make another bitmap of the same sort.
std::unique_ptr<TkvBitmap> TkvBitmap::Made(TkvBitmapType aType, std::unique_ptr<TkvBitmap> B) {
  B->FBitmapType = aType;
  B->FMetaclassType = ClassOfKind(aType);
  return B;
}

std::unique_ptr<TkvBitmap> TkvBitmap::CreateBitmap(TkvBitmapType aType) {
  return Made(aType, ClassOfKind(aType)->Create());
}

std::unique_ptr<TkvBitmap> TkvBitmap::CreateBitmap(TkvBitmapType aType, int32_t aWidth, int32_t aHeight) {
  return Made(aType, ClassOfKind(aType)->CreateSized(aWidth, aHeight));
}

std::unique_ptr<TkvBitmap> TkvBitmap::CreateBitmapFromStream(TkvBitmapType aType, TStream& aStream) {
  return Made(aType, ClassOfKind(aType)->CreateFromStream(aStream));
}

std::unique_ptr<TkvBitmap> TkvBitmap::CreateBitmapFromFile(TkvBitmapType aType, const String& aFileName) {
  return Made(aType, ClassOfKind(aType)->CreateFromFile(aFileName));
}

std::unique_ptr<TkvBitmap> TkvBitmap::CreateSameBitmap(const TkvBitmap& aBitmap) {
  return CreateBitmap(aBitmap.FBitmapType);
}

std::unique_ptr<TkvBitmap> TkvBitmap::CreateSizedSame(int32_t W, int32_t H) const {
  // Only bitmaps made through the factories have a class recorded; one constructed directly gets a
  // plain TkvBitmap here, which derived classes replace in their overrides.
  std::unique_ptr<TkvBitmap> B = FMetaclassType && FMetaclassType->CreateSized ? FMetaclassType->CreateSized(W, H)
                                                                               : std::make_unique<TkvBitmap>(W, H);
  // Passed on, so that bitmaps derived from the new one are again of the same class and kind.
  B->FMetaclassType = FMetaclassType;
  B->FBitmapType = FBitmapType;
  return B;
}

// ---------------------------------------------------------------------------
// Loading and saving
// ---------------------------------------------------------------------------

String TkvBitmap::DetectStreamType(TStream& Stream) {
  // Looks at the first four bytes and restores the position. A stream with fewer than four bytes
  // left has no recognisable type and gives an empty string.
  const int64_t Pos = Stream.Position();
  uint8_t H[4];
  const int64_t N = Stream.Read(H, 4);
  Stream.SetPosition(Pos);
  if (N < 4) return {};
  return TBitmapCodecManager::TypeFromHeader(H, 4);
}

String TkvBitmap::DetectFileType(const String& FileName) {
  String T;
  try {
    TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
    T = DetectStreamType(F);
  } catch (const EStreamError&) {
    // A file that cannot be opened or read has no header to go by: its extension decides.
  }
  // A recognised header wins over the file name, so a picture with the wrong extension still gets
  // the type of its content.
  return T.empty() ? ExtractFileExt(FileName) : T;
}

void TkvBitmap::LoadSurface(TBitmapSurface&& Surface) {
  // Must come before the assignment, which takes the surface's contents away by move. With no
  // analysis wanted, the pixels are not scanned.
  if (FWantIsTransparent || FWantLuminaceCoverage) RunAnalyses(Surface.Data());
  AssignSurface(std::move(Surface));
}

bool TkvBitmap::LoadFromFile(const String& AFileName) {
  TLock L(Monitor());
  // False means that neither the header nor the extension gave a type; a picture that has a type
  // but cannot be decoded raises instead.
  FLoadDataType = DetectFileType(AFileName);
  if (FLoadDataType.empty()) return false;
  TBitmapSurface S;
  if (!TBitmapCodecManager::LoadFromFile(AFileName, S, TCanvasManager::MaxBitmapSize()))
    throw EBitmapLoadingFailed(Format(u"Loading bitmap failed (%s).", {AFileName}));
  LoadSurface(std::move(S));
  return true;
}

bool TkvBitmap::LoadFromStream(TStream& Stream) {
  TLock L(Monitor());
  FLoadDataType = DetectStreamType(Stream);
  if (FLoadDataType.empty()) return false;
  TBitmapSurface S;
  if (!TBitmapCodecManager::LoadFromStream(Stream, S, TCanvasManager::MaxBitmapSize()))
    throw EBitmapLoadingFailed(u"Loading bitmap failed.");
  LoadSurface(std::move(S));
  return true;
}

void TkvBitmap::SaveToStream(TStream& Stream) {
  TLock L(Monitor());
  // A bitmap that was loaded is written back in the type it came in; one without a known type uses
  // the class library's own choice of format.
  if (!FLoadDataType.empty())
    SaveToStream(Stream, FLoadDataType);
  else
    TBitmap::SaveToStream(Stream);
}

void TkvBitmap::SaveToStream(TStream& Stream, const String& Extension) {
  TLock L(Monitor());
  TBitmapData D;
  if (!TBitmap::Map(TMapAccess::Read, D)) throw EBitmapSavingFailed(u"Saving bitmap failed.");
  bool Ok;
  try {
    Ok = TBitmapCodecManager::SaveToStream(Stream, D, Extension);
  } catch (...) {
    // The mapping is closed before the exception goes on, so a failed write does not leave the
    // bitmap mapped.
    TBitmap::Unmap(D);
    throw;
  }
  TBitmap::Unmap(D);
  if (!Ok) throw EBitmapSavingFailed(u"Saving bitmap failed.");
}

void TkvBitmap::ReadData(TStream& Stream) {
  uint8_t LenBytes[4];
  Stream.ReadBuffer(LenBytes, 4);
  // The length prefix is little-endian and is put together byte by byte, independent of the
  // machine: 10 27 00 00 (hex) gives 0x2710, 10000 bytes.
  const uint32_t N = uint32_t(LenBytes[0]) | (uint32_t(LenBytes[1]) << 8) | (uint32_t(LenBytes[2]) << 16) |
                     (uint32_t(LenBytes[3]) << 24);
  const int64_t Pos = Stream.Position();
  // On leaving, by return or by exception, moves the stream to the end of the block. A picture
  // that fails to decode thus does not leave the reader in the middle of its data.
  struct TMoveOn {
    TStream& S;
    int64_t To;
    ~TMoveOn() { S.SetPosition(To); }
  } MoveOn{Stream, Pos + int64_t(N)};
  TLock L(Monitor());
  const int64_t Avail = Stream.Size() - Pos;
  // The length comes from the stream itself, so it is checked against what is left before memory
  // is read or copied by it.
  if (int64_t(N) > Avail) throw EBitmapLoadingFailed(u"Loading bitmap failed.");
  TBitmapSurface S;
  bool Ok;
  // A memory stream is decoded in place from its own buffer; other streams are first copied, N
  // bytes only, into a temporary one.
  if (auto* M = dynamic_cast<TCustomMemoryStream*>(&Stream)) {
    Ok = TBitmapCodecManager::LoadFromMemory(static_cast<const uint8_t*>(M->Memory()) + Pos, N, S,
                                             TCanvasManager::MaxBitmapSize());
  } else {
    TMemoryStream Temp;
    Temp.CopyFrom(Stream, int64_t(N), 1 << 20);
    Ok = TBitmapCodecManager::LoadFromMemory(static_cast<const uint8_t*>(Temp.Memory()), size_t(Temp.Size()), S,
                                             TCanvasManager::MaxBitmapSize());
  }
  if (!Ok) throw EBitmapLoadingFailed(u"Loading bitmap failed.");
  LoadSurface(std::move(S));
}

// ---------------------------------------------------------------------------
// Analyses
// ---------------------------------------------------------------------------

bool BitmapDataHasTransparency(const TkvBitmapData& Data) noexcept {
  // Only the two 32-bit formats looked for here have an alpha byte, the fourth of each pixel. The
  // scan stops at the first pixel that is not fully opaque.
  if (Data.FPixelFormat != TPixelFormat::RGBA && Data.FPixelFormat != TPixelFormat::BGRA) return false;
  for (int32_t Y = 0; Y < Data.Height; ++Y) {
    const uint8_t* P = Data.GetScanLine(Y);
    for (int32_t X = 0; X < Data.Width; ++X)
      if (P[X * 4 + 3] != 255) return true;
  }
  return false;
}

bool BitmapHasTransparency(TBitmap& Bitmap) {
  // With no pixels to look at, here or when the mapping below fails, the answer is the cautious
  // one: transparent.
  if (Bitmap.Width() <= 0 || Bitmap.Height() <= 0) return true;
  if (Bitmap.PixelFormat() != TPixelFormat::RGBA && Bitmap.PixelFormat() != TPixelFormat::BGRA) return false;
  TBitmapData D;
  // The qualified calls bypass TkvBitmap's Unmap, which would run the wanted analyses on top of
  // this one.
  if (!Bitmap.TBitmap::Map(TMapAccess::Read, D)) return true;
  const bool R = BitmapDataHasTransparency(TkvBitmapData::Create(D));
  Bitmap.TBitmap::Unmap(D);
  return R;
}

// Returns the percentage of pixels in the fullest band of 16 neighbouring luminance levels. A
// picture of one colour gives 100; in a 100 by 100 picture whose fullest band holds 2500 pixels
// the result is 25. Without pixels it is 0.
int32_t LuminanceCoverage(const TkvBitmapData& Data) noexcept {
  if (Data.Width <= 0 || Data.Height <= 0 || !Data.Data) return 0;
  uint64_t Hist[256] = {};
  const bool Direct = Data.FPixelFormat == TPixelFormat::BGR || Data.FPixelFormat == TPixelFormat::BGRA;
  if (Direct) {
    // Four histograms, so that neighbouring pixels of one level do not wait on each other's
    // count.
    uint64_t Part[4 * 256] = {};
    const int32_t Step = Data.BytesPerPixel;
    for (int32_t Y = 0; Y < Data.Height; ++Y) {
      const uint8_t* P = Data.GetScanLine(Y);
      int32_t X = 0;
      for (; X + 4 <= Data.Width; X += 4, P += 4 * Step)
        for (int32_t K = 0; K < 4; ++K) {
          const uint8_t* Q = P + K * Step;
          // Weights red 3, green 4 and blue 1, then divides by 8: (200, 100, 50) gives 1050 >> 3 =
          // 131. The weights add up to 8, so white gives exactly 255 and the index stays in range.
          ++Part[size_t(K) * 256 + ((3u * Q[2] + 4u * Q[1] + Q[0]) >> 3)];
        }
      // The up to three pixels left over at the end of a row go into the first histogram.
      for (; X < Data.Width; ++X, P += Step) ++Part[(3u * P[2] + 4u * P[1] + P[0]) >> 3];
    }
    for (int L = 0; L < 256; ++L) Hist[L] = Part[L] + Part[256 + L] + Part[512 + L] + Part[768 + L];
  }
  for (int32_t Y = 0; !Direct && Y < Data.Height; ++Y) {
    const uint8_t* P = Data.GetScanLine(Y);
    for (int32_t X = 0; X < Data.Width; ++X, P += Data.BytesPerPixel) {
      uint32_t R, G, B;
      if (Direct) {
        B = P[0];
        G = P[1];
        R = P[2];
      } else {
        // Formats without blue, green, red in their first three bytes are converted pixel by
        // pixel, which is slower but gives the same weighting.
        const TAlphaColor C = PixelToAlphaColor(P, Data.FPixelFormat);
        R = (C >> 16) & 0xFF;
        G = (C >> 8) & 0xFF;
        B = C & 0xFF;
      }
      ++Hist[(3 * R + 4 * G + B) >> 3];
    }
  }
  uint64_t Best = 0;
  for (int Start = 0; Start < 256; ++Start) {
    uint64_t Sum = 0;
    // Windows that start above level 240 are cut off at 255 rather than wrapping round.
    for (int L = Start; L < std::min(Start + 16, 256); ++L) Sum += Hist[L];
    Best = std::max(Best, Sum);
  }
  // Multiplied as doubles, because the product of two large sides could overflow 32 bits.
  const double Total = double(Data.Width) * double(Data.Height);
  return std::max(0, int32_t(std::lround(100.0 * double(Best) / Total)));
}

void TkvBitmap::RunAnalyses(const TBitmapData& Data) {
  const TkvBitmapData V = TkvBitmapData::Create(Data);
  // Only the wanted results are renewed; an analysis that is not wanted keeps its cached value and
  // its flag.
  if (FWantIsTransparent) {
    FIsTransparent = BitmapDataHasTransparency(V);
    FIsTransparentSet = true;
  }
  if (FWantLuminaceCoverage) {
    FLuminaceCoverage = LuminanceCoverage(V);
    FLuminaceCoverageSet = true;
  }
}

void TkvBitmap::Unmap(TBitmapData& Data) {
  TLock L(Monitor());
  // Has to run while the pixels are still mapped. It happens after each kind of access, reading
  // included, and is skipped when the record has no pixel pointer.
  if (Data.Data) RunAnalyses(Data);
  TBitmap::Unmap(Data);
}

bool TkvBitmap::IsTransparent() {
  TLock L(Monitor());
  if (!FIsTransparentSet) {
    // Worked out on first request and then kept until it is set, invalidated, assigned or analysed
    // anew.
    FIsTransparent = BitmapHasTransparency(*this);
    FIsTransparentSet = true;
  }
  return FIsTransparent;
}

void TkvBitmap::SetIsTransparent(bool Value) {
  TLock L(Monitor());
  FIsTransparent = Value;
  FIsTransparentSet = true;
}

void TkvBitmap::InvalidateIsTransparent() {
  TLock L(Monitor());
  FIsTransparentSet = false;
}

int32_t TkvBitmap::LuminaceCoverage() {
  TLock L(Monitor());
  if (!FLuminaceCoverageSet) {
    // If the pixels cannot be mapped, 0 is cached as the answer and no further attempt is made
    // until the value is invalidated or replaced.
    FLuminaceCoverage = 0;
    TBitmapData D;
    if (TBitmap::Map(TMapAccess::Read, D)) {
      FLuminaceCoverage = LuminanceCoverage(TkvBitmapData::Create(D));
      TBitmap::Unmap(D);
    }
    FLuminaceCoverageSet = true;
  }
  return FLuminaceCoverage;
}

void TkvBitmap::SetLuminaceCoverage(int32_t Value) {
  TLock L(Monitor());
  FLuminaceCoverage = Value;
  FLuminaceCoverageSet = true;
}

void TkvBitmap::InvalidateLuminaceCoverage() {
  TLock L(Monitor());
  FLuminaceCoverageSet = false;
}

// ---------------------------------------------------------------------------
// Assigning and clearing
// ---------------------------------------------------------------------------

void TkvBitmap::Assign(TPersistent* Source) {
  TBitmap::Assign(Source);
  // Another TkvBitmap hands over its cached results, so its pixels need no new scan; a surface has
  // none, so the wanted analyses run on its data.
  if (dynamic_cast<TkvBitmap*>(Source)) {
    AssignBasic(Source);
  } else if (auto* S = dynamic_cast<TBitmapSurface*>(Source)) {
    TLock L(Monitor());
    if (S->Bits()) RunAnalyses(S->Data());
  }
}

void TkvBitmap::AssignTo(TPersistent* Dest) {
  if (auto* D = dynamic_cast<TkvBitmap*>(Dest))
    D->AssignBasic(this);
  else
    TBitmap::AssignTo(Dest);
}

void TkvBitmap::AssignBasic(TObject* Source) {
  auto* S = dynamic_cast<TkvBitmap*>(Source);
  // A source of another class, a null one and the bitmap itself are ignored.
  if (!S || S == this) return;
  // Takes both locks together with the standard library's deadlock avoidance, so neither bitmap
  // has to come first.
  std::scoped_lock L(S->Monitor(), Monitor());
  FLoadDataType = S->FLoadDataType;
  FWantIsTransparent = S->FWantIsTransparent;
  FIsTransparent = S->FIsTransparent;
  FIsTransparentSet = S->FIsTransparentSet;
  FWantLuminaceCoverage = S->FWantLuminaceCoverage;
  FLuminaceCoverage = S->FLuminaceCoverage;
  FLuminaceCoverageSet = S->FLuminaceCoverageSet;
}

void TkvBitmap::Clear(TAlphaColor AColor) {
  TLock L(Monitor());
  TBitmap::Clear(AColor);
  // A uniform colour settles the question without a scan: 0x80FF0000 has alpha 128 and makes the
  // bitmap transparent, 0xFF000000 leaves it opaque.
  FIsTransparent = (AColor >> 24) < 255;
  FIsTransparentSet = true;
}

void TkvBitmap::Clear(int32_t AWidth, int32_t AHeight) {
  TLock L(Monitor());
  SetSize(AWidth, AHeight);
  // Opaque black. The cast selects the colour overload, which also records the bitmap as not
  // transparent.
  Clear(TAlphaColor(0xFF000000));
}

// ---------------------------------------------------------------------------
// Thumbnails, resizing, resampling, rotation
// ---------------------------------------------------------------------------

std::unique_ptr<TkvBitmap> TkvBitmap::CreateThumbnail(int32_t AWidth, int32_t AHeight,
                                                      TkvResampleQuality ResampleQuality) {
  TLock L(Monitor());
  std::unique_ptr<TkvBitmap> R = CreateSizedSame(AWidth, AHeight);
  // Comes before the resampling, because the copied wishes make the new bitmap's Unmap analyse its
  // own, scaled pixels. In the other order the source's results would overwrite them.
  R->AssignBasic(this);
  if (!IsEmpty()) R->ResampleBitmap(*this, ResampleQuality);
  return R;
}

void TkvBitmap::Resize(int32_t AWidth, int32_t AHeight) {
  if (IsEmpty()) {
    // There is nothing to resample, so only the size changes.
    SetSize(AWidth, AHeight);
    return;
  }
  TLock L(Monitor());
  std::unique_ptr<TkvBitmap> T = CreateThumbnail(AWidth, AHeight, rqHigh);
  Assign(T.get());
}

void TkvBitmap::ResizeMaintainScale(int32_t AWidth, int32_t AHeight) {
  TRect R;
  FitSizeCentered(R, AWidth, AHeight, Width(), Height(), false, 1);
  // If the fitted size equals the present one, the pixels are left alone and lose no quality to
  // resampling.
  if (R.Width() != Width() || R.Height() != Height()) Resize(R.Width(), R.Height());
}

void TkvBitmap::ResampleBitmap(TkvBitmap& Src, TkvResampleQuality ResampleQuality) {
  TBitmapData S, D;
  if (!Src.Map(TMapAccess::Read, S)) return;
  if (!Map(TMapAccess::Write, D)) {
    // Only the destination failed, so the source, already mapped, has to be released before
    // leaving.
    Src.Unmap(S);
    return;
  }
  CopyBitmapData(TkvBitmapData::Create(D), TkvBitmapData::Create(S), ResampleQuality);
  Src.Unmap(S);
  Unmap(D);
}

void TkvBitmap::ResampleBitmap(TVCLBitmap& Src, TkvResampleQuality ResampleQuality) {
  TkvBitmapData S;
  // TVCLBitmap reports a failed mapping, such as that of an empty bitmap, by an exception, the
  // class library by a false result; both end here without a change.
  try {
    Src.Map(TMapAccess::Read, S);
  } catch (const Exception&) {
    return;
  }
  TBitmapData D;
  if (!Map(TMapAccess::Write, D)) {
    Src.Unmap(S);
    return;
  }
  TCanvas* C = Canvas();
  const bool Scene = C && C->BeginScene();
  CopyBitmapData(TkvBitmapData::Create(D), S, ResampleQuality);
  // Ended only if BeginScene succeeded, and before either bitmap is unmapped.
  if (Scene) C->EndScene();
  Src.Unmap(S);
  Unmap(D);
}

void TkvBitmap::Rotate(float Angle) {
  if (Angle == 0) return;
  TLock L(Monitor());
  const float W = float(Width()), H = float(Height());
  constexpr float DegToRad = float(3.14159265358979323846 / 180.0);
  // Points are multiplied from the left, so the first factor acts first: the centre moves to the
  // origin and the picture then turns about it.
  TMatrix M = TMatrix::CreateTranslation(-W / 2, -H / 2) * TMatrix::CreateRotation(Angle * DegToRad);
  const TPointF Corners[4] = {TPointF(0, 0) * M, TPointF(W, 0) * M, TPointF(W, H) * M, TPointF(0, H) * M};
  float X0 = Corners[0].X, X1 = X0, Y0 = Corners[0].Y, Y1 = Y0;
  // Finds the box around the turned corners, which becomes the new size. A 200 by 100 picture
  // turned by 90° spans -50 to 50 across and -100 to 100 down, so the result is 100 by 200.
  for (const TPointF& P : Corners) {
    X0 = std::min(X0, P.X);
    X1 = std::max(X1, P.X);
    Y0 = std::min(Y0, P.Y);
    Y1 = std::max(Y1, P.Y);
  }
  const float BW = X1 - X0, BH = Y1 - Y0;
  // Moves the turned picture so that its box starts at (0, 0). The corners were computed before
  // this step, which is why half the box is added to them again when the outline is drawn.
  M = M * TMatrix::CreateTranslation(BW / 2, BH / 2);
  // Single-precision sines leave 90° bounds a hair under the whole number.
  std::unique_ptr<TkvBitmap> T = CreateSizedSame(int32_t(BW + 1e-3f), int32_t(BH + 1e-3f));
  // Pixels the turned picture does not cover stay fully transparent.
  T->TBitmap::Clear(0);
  TBitmapData S, D;
  if (!IsEmpty() && !T->IsEmpty() && TBitmap::Map(TMapAccess::Read, S)) {
    if (T->TBitmap::Map(TMapAccess::Write, D)) {
      using TPixFmt = agg::pixfmt_bgra32_pre;
      agg::rendering_buffer SrcBuf(static_cast<agg::int8u*>(S.Data), unsigned(S.Width()), unsigned(S.Height()),
                                   S.Pitch);
      agg::rendering_buffer DstBuf(static_cast<agg::int8u*>(D.Data), unsigned(D.Width()), unsigned(D.Height()),
                                   D.Pitch);
      TPixFmt SrcPf(SrcBuf), DstPf(DstBuf);
      agg::renderer_base<TPixFmt> Ren(DstPf);
      // AGG takes the six values in the same order and also treats points as rows, so the matrix
      // carries over without transposing.
      const agg::trans_affine Mtx(M.m11, M.m12, M.m21, M.m22, M.m31, M.m32);
      agg::trans_affine Inv = Mtx;
      // The span generator goes through destination pixels and asks where each one comes from, so
      // it needs the way back to the source.
      Inv.invert();
      using TAccessor = agg::image_accessor_clip<TPixFmt>;
      // Reads beyond the source's edges give transparent black, so the bilinear filter can look
      // past the border.
      TAccessor Acc(SrcPf, agg::rgba8(0, 0, 0, 0));
      agg::span_interpolator_linear<> Interp(Inv);
      agg::span_image_filter_rgba_bilinear<TAccessor, agg::span_interpolator_linear<>> Gen(Acc, Interp);
      agg::span_allocator<agg::rgba8> Alloc;
      agg::rasterizer_scanline_aa<> Ras;
      agg::scanline_u8 Sl;
      // The turned outline is filled as a polygon with the picture as its paint, which gives the
      // slanted edges anti-aliasing.
      Ras.move_to_d(Corners[0].X + BW / 2, Corners[0].Y + BH / 2);
      for (int I = 1; I < 4; ++I) Ras.line_to_d(Corners[I].X + BW / 2, Corners[I].Y + BH / 2);
      Ras.close_polygon();
      agg::render_scanlines_aa(Ras, Sl, Ren, Alloc, Gen);
      T->TBitmap::Unmap(D);
    }
    TBitmap::Unmap(S);
  }
  Assign(T.get());
}

void FlipBitmapDataHorizontal(const TkvBitmapData& Data) noexcept {
  const int32_t Bpp = Data.BytesPerPixel;
  if (Data.Width <= 1 || Data.Height <= 0 || Bpp <= 0 || !Data.Data) return;
  // Holds one pixel during a swap, so BytesPerPixel must not exceed 16.
  uint8_t Tmp[16];
  for (int32_t Y = 0; Y < Data.Height; ++Y) {
    uint8_t* L = Data.GetScanLine(Y);
    uint8_t* R = L + int64_t(Data.Width - 1) * Bpp;
    // Works inwards from both ends until the pointers meet. At width 5, pixels 0 and 4 and then 1
    // and 3 change places, and pixel 2 stays.
    for (; L < R; L += Bpp, R -= Bpp) {
      std::memcpy(Tmp, L, size_t(Bpp));
      std::memcpy(L, R, size_t(Bpp));
      std::memcpy(R, Tmp, size_t(Bpp));
    }
  }
}

void TkvBitmap::FlipHorizontal() {
  TLock L(Monitor());
  TBitmapData D;
  if (!Map(TMapAccess::ReadWrite, D)) return;
  FlipBitmapDataHorizontal(TkvBitmapData::Create(D));
  Unmap(D);
}

// ---------------------------------------------------------------------------
// GDI and rasteriser bridges
// ---------------------------------------------------------------------------

void TkvBitmap::LoadFromVCLBitmap(TVCLBitmap& VCLBitmap) {
  // Takes over the other bitmap's size first, so the resampling that follows only converts pixels
  // and does not scale.
  SetSize(VCLBitmap.Width(), VCLBitmap.Height());
  ResampleBitmap(VCLBitmap, rqHigh);
}

void TkvBitmap::SaveToVCLBitmap(TVCLBitmap& VCLBitmap) {
  VCLBitmap.SetFMXPixelFormat(PixelFormat());
  VCLBitmap.SetSize(Width(), Height());
  // The cast selects the overload for class-library bitmaps, which recovers the type with a
  // dynamic_cast.
  VCLBitmap.ResampleBitmap(static_cast<TObject*>(this), rqHigh);
}

// Returns a GDI copy of this bitmap that stays owned by it and is gone after UnMapVCLBitmap. The
// lock remains held in between, so both calls must come from the same thread.
TVCLBitmap* TkvBitmap::MapVCLBitmap(TMapAccess Access) {
  Monitor().lock();  // held until UnMapVCLBitmap
  try {
    // An earlier mapping still open is finished first, changes written back, which also gives up
    // its hold on the lock.
    if (FMappedVCL) UnMapVCLBitmap();
    FMapVCLBitmap = std::make_unique<TVCLBitmap>();
    if (Access == TMapAccess::Read || Access == TMapAccess::ReadWrite) {
      SaveToVCLBitmap(*FMapVCLBitmap);
    } else {
      // For write access the present pixels are not copied in; the GDI bitmap only gets the same
      // format and size, and the caller must fill it.
      FMapVCLBitmap->SetFMXPixelFormat(PixelFormat());
      FMapVCLBitmap->SetSize(Width(), Height());
    }
  } catch (...) {
    FMapVCLBitmap.reset();
    // A failed mapping must give back the lock taken above, as no unmap call will follow.
    Monitor().unlock();
    throw;
  }
  FMapVCLAccess = Access;
  FMappedVCL = true;
  FMapVCLBitmap->Canvas().Lock();
  return FMapVCLBitmap.get();
}

void TkvBitmap::UnMapVCLBitmap() {
  TLock L(Monitor());
  if (!FMappedVCL) return;
  FMappedVCL = false;
  // Unless mapped for reading, the GDI copy is resampled back into this bitmap, replacing its
  // pixels. The copy must therefore live until this is done.
  if (FMapVCLAccess != TMapAccess::Read) LoadFromVCLBitmap(*FMapVCLBitmap);
  FMapVCLBitmap->Canvas().Unlock();
  FMapVCLBitmap.reset();
  Monitor().unlock();  // the hold taken by MapVCLBitmap
}

// Attaches an AGG drawer directly to the mapped pixels, without a copy. One such mapping can be
// open at a time; null means that one already is, or that mapping failed. The caller owns the
// drawer but has to hand it back to UnMapAgg.
std::unique_ptr<TkvAgg2DBase> TkvBitmap::MapAgg(TMapAccess Access) {
  TLock L(Monitor());
  if (FMappedAgg || !Map(Access, FAggBD)) return nullptr;
  FMappedAgg = true;
  auto A = std::make_unique<TkvAgg2DBase>(PixelFormatToAggFormat(FAggBD.PixelFormat()));
  TkvBitmapData::Create(FAggBD).AttachTo(*A);
  return A;
}

void TkvBitmap::UnMapAgg(std::unique_ptr<TkvAgg2DBase>& Agg) {
  TLock L(Monitor());
  if (!FMappedAgg) return;
  FMappedAgg = false;
  // TkvBitmap's own Unmap, so the wanted analyses see what was drawn. If nothing is mapped, the
  // method returns earlier and leaves the caller's drawer alone.
  Unmap(FAggBD);
  Agg.reset();
}

// Like MapAgg, but describes the pixels as an image. It has its own flag and mapping record, so
// its state is separate from that of a drawer.
std::unique_ptr<TkvAggImage> TkvBitmap::MapAggImg(TMapAccess Access) {
  TLock L(Monitor());
  if (FMappedAggImg || !Map(Access, FAggImgBD)) return nullptr;
  FMappedAggImg = true;
  const TkvBitmapData V = TkvBitmapData::Create(FAggImgBD);
  auto I = std::make_unique<TkvAggImage>();
  // Points into the mapped pixels, so the image must not be used once UnMapAggImg has run.
  I->Buffer = V.LowestRow();
  I->Width = uint32_t(V.Width);
  I->Height = uint32_t(V.Height);
  I->Stride = V.Pitch;
  I->Format = PixelFormatToAggFormat(V.FPixelFormat);
  return I;
}

void TkvBitmap::UnMapAggImg(std::unique_ptr<TkvAggImage>& AggImg) {
  TLock L(Monitor());
  if (!FMappedAggImg) return;
  FMappedAggImg = false;
  Unmap(FAggImgBD);
  AggImg.reset();
}

// Forwards to the bitmap's ReplaceImage; TkvCustomCanvasBitmap uses it to install its own record.
void TkvBitmap::ReplaceBitmapImage(TBitmap& Bitmap, std::shared_ptr<TBitmapImage> Image) {
  Bitmap.ReplaceImage(std::move(Image));
}

void TkvBitmap::SetBitmapImageCanvasClass(TBitmapImage& Image, TCanvasClass CanvasClass) {
  Image.CanvasClass = CanvasClass;
}

TRectF TkvBitmap::MaxBitmapRectF() {
  // The largest side the canvas manager allows, the same limit the loaders pass to the codecs.
  const float S = float(TCanvasManager::MaxBitmapSize());
  return TRectF(0, 0, S, S);
}
