#include "KV.AdvEditGlyphPathsAGG.Linux.h"

#include <cmath>

#include "KV.AdvEditAttributes.h"

namespace {

class TAggSink : public TTextOutlineSink {
 public:
  explicit TAggSink(agg::path_storage& APath) : FPath(APath) {}
  void MoveTo(double X, double Y) override {
    FPath.move_to(X, Y);
    FStartX = X;
    FStartY = Y;
    FLastX = X;
    FLastY = Y;
  }
  void LineTo(double X, double Y) override { Last(X, Y), FPath.line_to(X, Y); }
  void ConicTo(double CX, double CY, double X, double Y) override { Last(X, Y), FPath.curve3(CX, CY, X, Y); }
  void CubicTo(double C1X, double C1Y, double C2X, double C2Y, double X, double Y) override {
    Last(X, Y), FPath.curve4(C1X, C1Y, C2X, C2Y, X, Y);
  }
  void Close() override {
    // Single-precision equality, as the points were single-precision values.
    if (float(FLastX) != float(FStartX) || float(FLastY) != float(FStartY)) FPath.line_to(FStartX, FStartY);
    FPath.close_polygon(agg::path_flags_none);
  }

 private:
  void Last(double X, double Y) {
    FLastX = X;
    FLastY = Y;
  }
  agg::path_storage& FPath;
  double FStartX = 0, FStartY = 0, FLastX = 0, FLastY = 0;
};

// The outline goes into the caller's copy; the entry takes its vertices.
std::unique_ptr<TaeAggGlyphVertices> Convert(const TaeTrueTypeGlyphID& Key, std::unique_ptr<agg::path_storage>& Copy) {
  Copy = std::make_unique<agg::path_storage>();
  TAggSink Sink(*Copy);
  if (!FetchTrueTypeGlyphOutline(Key, Sink)) Copy->remove_all();
  const agg::path_storage& Path = *Copy;
  auto Entry = std::make_unique<TaeAggGlyphVertices>();
  const unsigned N = Path.total_vertices();
  Entry->Vertices.resize(N);
  for (unsigned I = 0; I < N; ++I) {
    double X, Y;
    const unsigned Cmd = Path.vertex(I, &X, &Y);
    if (double(float(X)) != X || double(float(Y)) != Y) {
      Entry->Vertices.clear();
      Entry->WideVertices.resize(N);
      for (unsigned J = 0; J < N; ++J) {
        auto& V = Entry->WideVertices[J];
        V.Cmd = Path.vertex(J, &V.X, &V.Y);
      }
      break;
    }
    Entry->Vertices[I] = {float(X), float(Y), Cmd};
  }
  return Entry;
}

std::unique_ptr<agg::path_storage> Clone(const TaeAggGlyphVertices& Source) {
  auto Path = std::make_unique<agg::path_storage>();
  auto& Storage = Path->vertices();
  for (const auto& V : Source.Vertices) Storage.add_vertex(V.X, V.Y, V.Cmd);
  for (const auto& V : Source.WideVertices) Storage.add_vertex(V.X, V.Y, V.Cmd);
  return Path;
}

}  // namespace

TaeTrueTypeGlyphPaths<agg::path_storage, TaeAggGlyphVertices>& TaeTrueTypeWinGlyphToAggPath::Cache() {
  // Kept until the process ends: render threads may still fetch while it exits.
  static auto* C = new TaeTrueTypeGlyphPaths<agg::path_storage, TaeAggGlyphVertices>(Convert, Clone);
  return *C;
}

std::unique_ptr<agg::path_storage> TaeTrueTypeWinGlyphToAggPath::CreateGlyphPathDataAGG(
    const TaeTextAttributes& Attributes, const String& OverrideFont, const Ref<IkvDPIHelper>& DPIHelper,
    uint32_t GlyphIndex, bool Hinting) {
  String Font = OverrideFont.empty() ? Attributes.Font() : OverrideFont;
  return Cache().CreateOrCopyGlyphPathFromCache(Font, TrueTypeGlyphSize(Attributes), DPIHelper->GetDPI(),
                                                Attributes.IsBold(), Attributes.IsItalic(), GlyphIndex, Hinting);
}

void TaeTrueTypeWinGlyphToAggPath::Clean() { Cache().Clean(800, 500); }
void TaeTrueTypeWinGlyphToAggPath::Clear() { Cache().Clear(); }
int64_t TaeTrueTypeWinGlyphToAggPath::GetCacheHits() { return Cache().CacheHits(); }
int64_t TaeTrueTypeWinGlyphToAggPath::GetCacheMisses() { return Cache().CacheMisses(); }
int64_t TaeTrueTypeWinGlyphToAggPath::GetCacheCreateCollisions() { return Cache().CacheCreateCollisions(); }
int32_t TaeTrueTypeWinGlyphToAggPath::GetCacheCount() { return Cache().CacheCount(); }
