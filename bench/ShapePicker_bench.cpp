// The shape picker's lists filling their thumbnails: a list of every category of a gallery of
// the 187 preset shapes, loaded and drawn in one refresh pass (each thumbnail read from the
// gallery database, parsed and drawn at 36 x 36), in ms per thumbnail, beside RenderShapeFit
// alone drawing the same shapes, parsed beforehand, into the same bitmaps (target: at most
// 1.2 x).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "KV.Bitmap.Agg.FMX.h"
#include "KV.DataSet.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "KV.Shape.BitmapFactory.h"
#include "KV.Shape.Container.h"
#include "KV.Shape.DrawingML.PaintStyle.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.ShapeList.h"
#include "LMctrl.ShapeSelector.FMX.h"
#include "LmrPresetShapes.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

namespace fs = std::filesystem;

std::string Folder() {
  static const std::string Dir = fs::temp_directory_path() / ("lmr-shapepicker-bench-" + std::to_string(getpid()));
  return Dir;
}

// The preset gallery: the published presets in categories of 24, written once.
std::shared_ptr<TkvShapeList> Gallery() {
  static std::shared_ptr<TkvShapeList> G = [] {
    InitBitmapAggFMX();
    InitPresetGeom(UTF8ToUTF16(LMR_PRESET_SHAPES_FILE));
    fs::remove_all(Folder());
    fs::create_directories(Folder());
    Ref<IkvShapeDrawingMLPresetGeoms> P = PresetShapeDefinitions();
    std::string X = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<shapes><shapelist>";
    int32_t N = 0;
    for (int32_t i = 0; i < P->GetShapeCount(); ++i) {
      const std::string Name = UTF16ToUTF8(P->GetShapeName(i));
      if (Name == "defaultRect") continue;
      if (N % 24 == 0) X += (N ? "</category>" : "") + std::string("<category name=\"C") + std::to_string(N) + "\">";
      X += "<item name=\"" + Name + "\" tags=\"" + Name + "\"><spPr><prstGeom prst=\"" + Name +
           "\"><avLst/></prstGeom></spPr></item>";
      ++N;
    }
    X += "</category></shapelist></shapes>\n";
    std::ofstream(Folder() + "/KV.ShapesList.xml", std::ios::binary) << X;
    auto L = std::make_shared<TkvShapeList>(UTF8ToUTF16(Folder() + "/KV.ShapesList.xml"),
                                            UTF8ToUTF16(Folder() + "/*.List.xml"));
    L->Init();
    return L;
  }();
  return G;
}

double MsSince(std::chrono::steady_clock::time_point T0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
}

void BM_FillThumbnails(benchmark::State& State) {
  std::shared_ptr<TkvShapeList> G = Gallery();
  TkvInt64List IDs;
  G->LoadCategoryArray(0, IDs);
  const int32_t Count = IDs.Count();

  // The same shapes parsed once, styled as the list styles them, and bitmaps of the size.
  std::vector<Ref<IkvShape>> Shapes;
  for (int32_t i = 0; i < Count; ++i) {
    const String XML = G->DB()->ExecSQLResultString(
        SQLFormat(u"SELECT xml FROM shape_item WHERE rowid=%d", {static_cast<int64_t>(IDs.Items()[i])}));
    Ref<IkvShape> S = ShapeFromXMLText(TkvShapeSelector::WrapDrawingMLShapeXML(XML));
    Ref<IkvShapePaintStyle> Style = DefaultShapePaintStyle();
    Style->SetStrokeSize(6);
    SetShapePaintStyle(S, Style);
    Shapes.push_back(S);
  }
  std::vector<std::unique_ptr<TkvBitmap>> Bitmaps;
  for (int32_t i = 0; i < Count; ++i) Bitmaps.push_back(TkvBitmap::CreateBitmap(btSafe));

  double Ours = 1e300, Raw = 1e300;
  int32_t Drawn = 0;
  for (auto _ : State) {
    for (int Round = 0; Round < 5; ++Round) {
      TkvShapeSelector List(nullptr);
      const auto T0 = std::chrono::steady_clock::now();
      List.SetShapeList(G);
      List.RefreshDataInline(nullptr);
      Ours = std::min(Ours, MsSince(T0));
      Drawn = List.DataSourceShapes()->ThumbnailsDrawn();
      List.SetShapeList(nullptr);

      const auto T1 = std::chrono::steady_clock::now();
      for (int32_t i = 0; i < Count; ++i) {
        TkvBitmap& B = *Bitmaps[size_t(i)];
        B.SetSize(36, 36);
        B.Clear(TAlphaColor(0));
        TkvShapeBitmapFactory::RenderShapeFit(Shapes[size_t(i)], &B, true);
      }
      Raw = std::min(Raw, MsSince(T1));
    }
  }
  State.counters["thumbnails"] = Drawn;
  benchfigures::Record(State, "fill a thumbnail (187 presets)", Ours / Drawn, Raw / Count,
                       "RenderShapeFit into the bitmap");
}
BENCHMARK(BM_FillThumbnails)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  benchfigures::PrintFigures();
  fs::remove_all(Folder());
  return 0;
}
