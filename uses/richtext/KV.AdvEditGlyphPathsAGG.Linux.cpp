#include "KV.AdvEditGlyphPathsAGG.Linux.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "KV.AdvEditAttributes.h"

namespace {

// Writes an outline into a path storage (move_to, line_to, curve3, curve4, close_polygon;
// each contour closed with a line back to its start when it ends elsewhere) and the same
// vertices and commands as floats into this thread's scratch list for the entry, noting
// whether every coordinate was one. The list is sized for the outline before the walk
// (Begin), so a vertex is three stores into it; past that size (no outline gets there) the
// entry is read back from the storage instead.
class TAggSink {
 public:
  using TNarrow = TaeAggGlyphVertices::TNarrow;
  explicit TAggSink(agg::path_storage& APath) : FPath(APath) {}
  void Begin(const FT_Outline& O) {
    thread_local std::vector<TNarrow> Scratch;
    const size_t Max = MaxWalkVertices(O);
    if (Scratch.size() < Max) [[unlikely]]
      Scratch.resize(std::max(Max, Scratch.size() * 2));
    FBegin = FOut = Scratch.data();
    FEnd = FBegin + Max;
  }
  void MoveTo(double X, double Y) {
    Add(X, Y, agg::path_cmd_move_to);
    FStartX = X;
    FStartY = Y;
    FLastX = X;
    FLastY = Y;
  }
  void LineTo(double X, double Y) { Last(X, Y), Add(X, Y, agg::path_cmd_line_to); }
  void ConicTo(double CX, double CY, double X, double Y) {
    Last(X, Y), Add(CX, CY, agg::path_cmd_curve3), Add(X, Y, agg::path_cmd_curve3);
  }
  void CubicTo(double C1X, double C1Y, double C2X, double C2Y, double X, double Y) {
    Last(X, Y), Add(C1X, C1Y, agg::path_cmd_curve4), Add(C2X, C2Y, agg::path_cmd_curve4),
        Add(X, Y, agg::path_cmd_curve4);
  }
  void Close() {
    // Single-precision equality, as the points were single-precision values.
    if (float(FLastX) != float(FStartX) || float(FLastY) != float(FStartY))
      Add(FStartX, FStartY, agg::path_cmd_line_to);
    // As close_polygon: an end mark after a vertex only.
    if (agg::is_vertex(FPath.vertices().last_command()))
      Add(0.0, 0.0, unsigned(agg::path_cmd_end_poly) | unsigned(agg::path_flags_close));
  }

  // The entry: from the scratch list when it holds every vertex, null when a coordinate is
  // not a float; else read back from the storage.
  std::unique_ptr<TaeAggGlyphVertices> Entry() const {
    if (FOverflow || !FBegin) [[unlikely]]
      return TaeAggGlyphVertices::CreateNarrow(FPath);
    if (!FExact) [[unlikely]]
      return nullptr;
    return TaeAggGlyphVertices::Create(FBegin, size_t(FOut - FBegin));
  }

 private:
  void Last(double X, double Y) {
    FLastX = X;
    FLastY = Y;
  }
  void Add(double X, double Y, unsigned Cmd) {
    FPath.vertices().add_vertex(X, Y, Cmd);
    const float FX = float(X), FY = float(Y);
    if (FOut != FEnd) [[likely]] {
      *FOut++ = {FX, FY, Cmd};
      FExact &= (double(FX) == X) & (double(FY) == Y);
    } else {
      FOverflow = true;
    }
  }

  agg::path_storage& FPath;
  TNarrow *FBegin = nullptr, *FOut = nullptr, *FEnd = nullptr;
  bool FExact = true, FOverflow = false;
  double FStartX = 0, FStartY = 0, FLastX = 0, FLastY = 0;
};

// An outline with a coordinate a float would change keeps doubles (rare: FreeType's 26.6
// values of any glyph of a sane size are floats).
[[gnu::cold, gnu::noinline]] std::unique_ptr<TaeAggGlyphVertices> WideEntry(const agg::path_storage& Path) {
  std::vector<TaeAggGlyphVertices::TWide> Wide(Path.total_vertices());
  for (unsigned I = 0; I < Path.total_vertices(); ++I) Wide[I].Cmd = Path.vertex(I, &Wide[I].X, &Wide[I].Y);
  return TaeAggGlyphVertices::CreateWide(Wide.data(), Wide.size());
}

[[gnu::cold, gnu::noinline]] std::unique_ptr<TaeAggGlyphVertices> EmptyEntry(agg::path_storage& Path) {
  Path.remove_all();
  return TaeAggGlyphVertices::Create(nullptr, 0);
}

// The outline goes into the caller's copy, and the entry is the copy's vertices as floats.
std::unique_ptr<TaeAggGlyphVertices> Convert(const TaeTrueTypeGlyphID& Key, std::unique_ptr<agg::path_storage>& Copy) {
  Copy = std::make_unique<agg::path_storage>();
  TAggSink Sink(*Copy);
  if (!FetchTrueTypeGlyphOutlineInto(Key, Sink)) [[unlikely]]
    return EmptyEntry(*Copy);
  auto Entry = Sink.Entry();
  return Entry ? std::move(Entry) : WideEntry(*Copy);
}

std::unique_ptr<agg::path_storage> Clone(const TaeAggGlyphVertices& Source) {
  auto Path = std::make_unique<agg::path_storage>();
  auto& Storage = Path->vertices();
  if (Source.Wide()) {
    for (const auto *V = Source.WideVertices(), *E = V + Source.Count(); V != E; ++V)
      Storage.add_vertex(V->X, V->Y, V->Cmd);
  } else {
    for (const auto *V = Source.Narrow(), *E = V + Source.Count(); V != E; ++V) Storage.add_vertex(V->X, V->Y, V->Cmd);
  }
  return Path;
}

}  // namespace

// One block: the entry, then its vertices.
template <typename TV>
std::unique_ptr<TaeAggGlyphVertices> TaeAggGlyphVertices::Make(const TV* Vertices, size_t Count, bool Wide) {
  static_assert(sizeof(TaeAggGlyphVertices) % alignof(TWide) == 0);
  void* Block = ::operator new(sizeof(TaeAggGlyphVertices) + Count * sizeof(TV));
  if (Count) std::memcpy(static_cast<char*>(Block) + sizeof(TaeAggGlyphVertices), Vertices, Count * sizeof(TV));
  return std::unique_ptr<TaeAggGlyphVertices>(new (Block) TaeAggGlyphVertices(Count, Wide));
}

std::unique_ptr<TaeAggGlyphVertices> TaeAggGlyphVertices::Create(const TNarrow* Vertices, size_t Count) {
  return Make(Vertices, Count, false);
}

std::unique_ptr<TaeAggGlyphVertices> TaeAggGlyphVertices::CreateNarrow(const agg::path_storage& Path) {
  const unsigned Count = Path.total_vertices();
  void* Block = ::operator new(sizeof(TaeAggGlyphVertices) + Count * sizeof(TNarrow));
  auto* V = reinterpret_cast<TNarrow*>(static_cast<char*>(Block) + sizeof(TaeAggGlyphVertices));
  bool Exact = true;
  for (unsigned I = 0; I < Count; ++I) {
    double X, Y;
    V[I].Cmd = Path.vertex(I, &X, &Y);
    V[I].X = float(X);
    V[I].Y = float(Y);
    Exact &= (double(V[I].X) == X) & (double(V[I].Y) == Y);
  }
  if (!Exact) [[unlikely]] {
    ::operator delete(Block);
    return nullptr;
  }
  return std::unique_ptr<TaeAggGlyphVertices>(new (Block) TaeAggGlyphVertices(Count, false));
}

std::unique_ptr<TaeAggGlyphVertices> TaeAggGlyphVertices::CreateWide(const TWide* Vertices, size_t Count) {
  return Make(Vertices, Count, true);
}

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
