/*
 * Builds glyph outlines as TPathData and hands out copies through one cache shared by the whole
 * process. A request passes from CreateGlyphPathDataFMX to that cache, which holds Convert for
 * making an outline from a glyph key and Clone for duplicating one.
 */
#include "KV.AdvEditGlyphPathsFMX.Linux.h"

#include "KV.AdvEditAttributes.h"

namespace {

// Holds the path by reference, so the path must outlive the sink.
class TFMXSink : public TTextOutlineSink {
 public:
  explicit TFMXSink(TPathData& APath) : FPath(APath) {}
  void MoveTo(double X, double Y) override { FPath.MoveTo(P(X, Y)); }
  void LineTo(double X, double Y) override { FPath.LineTo(P(X, Y)); }
  void ConicTo(double CX, double CY, double X, double Y) override { FPath.QuadCurveTo(P(CX, CY), P(X, Y)); }
  void CubicTo(double C1X, double C1Y, double C2X, double C2Y, double X, double Y) override {
    FPath.CurveTo(P(C1X, C1Y), P(C2X, C2Y), P(X, Y));
  }
  void Close() override { FPath.ClosePath(); }

 private:
  // TPointF stores single precision, so the double coordinates are narrowed here.
  static TPointF P(double X, double Y) { return TPointF{float(X), float(Y)}; }
  TPathData& FPath;
};

// Copy stays untouched; the returned path is the only one built here.
std::unique_ptr<TPathData> Convert(const TaeTrueTypeGlyphID& Key, std::unique_ptr<TPathData>& /*Copy*/) {
  auto Path = std::make_unique<TPathData>();
  TFMXSink Sink(*Path);
  // A failed fetch yields an empty path, not null, and Clear drops any segments the sink had
  // already received.
  if (!FetchTrueTypeGlyphOutline(Key, Sink)) Path->Clear();
  return Path;
}

std::unique_ptr<TPathData> Clone(const TPathData& Source) {
  auto Copy = std::make_unique<TPathData>();
  Copy->Assign(const_cast<TPathData*>(&Source));
  return Copy;
}

}  // namespace

// The static is initialised once, even when several threads make the first call together.
TaeTrueTypeGlyphPaths<TPathData>& TaeTrueTypeWinGlyphToFMXPath::Cache() {
  // Kept until the process ends: threads may still fetch while it exits.
  static auto* C = new TaeTrueTypeGlyphPaths<TPathData>(Convert, Clone);
  return *C;
}

// DPIHelper is dereferenced unchecked, so it must not be null.
std::unique_ptr<TPathData> TaeTrueTypeWinGlyphToFMXPath::CreateGlyphPathDataFMX(const TaeTextAttributes& Attributes,
                                                                                const Ref<IkvDPIHelper>& DPIHelper,
                                                                                uint32_t GlyphIndex, bool Hinting) {
  return Cache().CreateOrCopyGlyphPathFromCache(Attributes.Font(), TrueTypeGlyphSize(Attributes), DPIHelper->GetDPI(),
                                                Attributes.IsBold(), Attributes.IsItalic(), GlyphIndex, Hinting);
}

void TaeTrueTypeWinGlyphToFMXPath::Clean() { Cache().Clean(800, 500); }
void TaeTrueTypeWinGlyphToFMXPath::Clear() { Cache().Clear(); }
// Even reading a counter creates the cache if nothing has used it yet.
int64_t TaeTrueTypeWinGlyphToFMXPath::GetCacheHits() { return Cache().CacheHits(); }
int64_t TaeTrueTypeWinGlyphToFMXPath::GetCacheMisses() { return Cache().CacheMisses(); }
int64_t TaeTrueTypeWinGlyphToFMXPath::GetCacheCreateCollisions() { return Cache().CacheCreateCollisions(); }
int32_t TaeTrueTypeWinGlyphToFMXPath::GetCacheCount() { return Cache().CacheCount(); }
