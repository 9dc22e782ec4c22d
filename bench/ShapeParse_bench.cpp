// The render parser and the handle solver, the two costs of every editor redraw and drag
// move. Parse: every preset shape parsed (warm value cache) through a callback that does
// nothing, in microseconds per preset, beside a plain libxml2 walk that reads the same
// elements and attributes (target: parse at most 3 × the walk). Drag: one handle move of
// roundRect and of gear9 (the preset with the most guides), beside a 60 Hz frame
// (target: at most 1/16 of 16.7 ms).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "KV.Shape.DrawingML.AdjustHandles.h"
#include "KV.Shape.DrawingML.Parser.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.DrawingML.h"
#include "LmrPresetShapes.h"
#include "System.SysUtils.h"

namespace {

// Receives the parser's output and discards it, so that the parser's own work is what gets timed.
// DoNotOptimize on one coordinate per command makes the compiler treat that value as used.
class TNoOp : public TInterfacedObject, public IkvShapeDrawingMLParserCallback {
 public:
  void Path_ShapeBegin(const TSizeF&) override {}
  void Path_ShapeEnd() override {}
  void Path_PathBegin(const IXMLNodeRef&, const TSizeF&) override {}
  void Path_PathEnd(const IXMLNodeRef&, TkvShapePaintFillStyle, bool, bool) override {}
  void Path_ListNew(const IXMLNodeRef&) override {}
  void Path_Close(const IXMLNodeRef&) override {}
  void Path_MoveTo(const IXMLNodeRef&, float x, float) override { benchmark::DoNotOptimize(x); }
  void Path_LineTo(const IXMLNodeRef&, float x, float) override { benchmark::DoNotOptimize(x); }
  void Path_ArcTo(const IXMLNodeRef&, float W, float, float, float) override { benchmark::DoNotOptimize(W); }
  void Path_CubicCurveTo(const IXMLNodeRef&, float x1, float, float, float, float, float) override {
    benchmark::DoNotOptimize(x1);
  }
  void Path_QuadCurveTo(const IXMLNodeRef&, float x1, float, float, float) override { benchmark::DoNotOptimize(x1); }
};

// Shape EMU to device pixels at 96 per inch.
class TPixelTransform : public TInterfacedObject, public IkvShapeTransformMatrix {
 public:
  // Converts in place, overwriting the caller's variables. At 96 per inch 9525 EMU make one pixel,
  // so (19050, 9525) becomes (2, 1).
  void TransformPointToDevice(float& X, float& Y) override {
    X = EmuToPixels(X);
    Y = EmuToPixels(Y);
  }
  void TransformPointToDevice(TPointF& P) override { TransformPointToDevice(P.X, P.Y); }
  void TransformPointToShape(float& X, float& Y) override {
    X = PixelsToEmu(X);
    Y = PixelsToEmu(Y);
  }
  void TransformPointToShape(TPointF& P) override { TransformPointToShape(P.X, P.Y); }
  // The mapping is a pure scale with no offset, so distances and sizes convert just as points do.
  // If an origin were added to the point methods, these forwards would have to stop using them.
  void TransformDistanceToDevice(float& X, float& Y) override { TransformPointToDevice(X, Y); }
  void TransformDistanceToShape(float& X, float& Y) override { TransformPointToShape(X, Y); }
  void TransformSizeToDevice(float& X, float& Y) override { TransformPointToDevice(X, Y); }
  void TransformSizeToShape(float& X, float& Y) override { TransformPointToShape(X, Y); }
  void TransformPointToShapeUser(float& X, float& Y) override { TransformPointToShape(X, Y); }
  TPointF Transform_GetOrigin() override { return {}; }
};

struct TData {
  std::vector<Ref<IkvShapeDrawingML>> Geometries;
  std::vector<xmlDocPtr> RawDocs;  // each preset's definition, for the plain walk

  TData() {
    InitPresetGeom(UTF8ToUTF16(LMR_PRESET_SHAPES_FILE));
    Ref<IkvShapeDrawingMLPresetGeoms> P = PresetShapeDefinitions();
    Ref<IkvShapeDrawingMLParser> Parser = NewShapeDrawingMLParser(Ref<IkvShapeDrawingMLParserCallback>(new TNoOp()));
    for (int32_t I = 0; I < P->GetShapeCount(); ++I) {
      Geometries.push_back(NewShapeDrawingML(u"<spPr><prstGeom prst=\"" + P->GetShapeName(I) + u"\"/></spPr>"));
      Parser->ParseDrawingML(Geometries.back());  // fills the value cache
      const std::string Xml = UTF16ToUTF8(P->GetShapeXML(I));
      // The tree is built once, outside the timing, so the baseline measures walking and not XML
      // parsing. XML_PARSE_NONET keeps libxml2 from fetching anything over the network.
      RawDocs.push_back(xmlReadMemory(Xml.data(), int(Xml.size()), nullptr, nullptr, XML_PARSE_NONET));
    }
  }
};

TData& Data() {
  static TData D;
  return D;
}

// Microseconds per preset for the parse and the walk, per move for the drags. The reporter writes
// it and main reads it after the run.
std::map<std::string, double>& MicrosPerItem() {
  static std::map<std::string, double> M;
  return M;
}

void BM_ParseAllPresetsWarm(benchmark::State& State) {
  // One parser serves the whole run, so creating it isn't timed.
  Ref<IkvShapeDrawingMLParser> Parser = NewShapeDrawingMLParser(Ref<IkvShapeDrawingMLParserCallback>(new TNoOp()));
  for (auto _ : State)
    for (const Ref<IkvShapeDrawingML>& G : Data().Geometries) Parser->ParseDrawingML(G);
  State.SetItemsProcessed(int64_t(Data().Geometries.size()) * State.iterations());
}

// The walk the parser does, on libxml2 alone: every element's name compared, the path's
// and the commands' attributes read and their numbers converted.
double RawWalk(xmlNodePtr N) {
  double Sum = 0;
  for (xmlNodePtr C = N->children; C; C = C->next) {
    // Text and comment nodes carry no attributes to read.
    if (C->type != XML_ELEMENT_NODE) continue;
    const char* Name = reinterpret_cast<const char*>(C->name);
    const std::string S(Name);
    // Skipping an element here drops its whole subtree, because the recursion below is never
    // reached.
    if (S == "xfrm" || S == "cxnLst" || S == "ahLst" || S == "ahPolar" || S == "avLst" || S == "gdLst" ||
        S == "prstTxWarp")
      continue;
    // Each of the ten names is asked for on every remaining element, though most elements have few
    // of them. xmlGetProp returns null for an absent one and otherwise a fresh copy, which must be
    // released with xmlFree.
    for (const char* A : {"w", "h", "fill", "stroke", "x", "y", "wR", "hR", "stAng", "swAng"}) {
      xmlChar* V = xmlGetProp(C, reinterpret_cast<const xmlChar*>(A));
      if (V) {
        // A value that isn't a number, such as a guide name, usually converts to 0: the conversion
        // is still attempted but adds nothing.
        Sum += std::strtod(reinterpret_cast<const char*>(V), nullptr);
        xmlFree(V);
      }
    }
    Sum += RawWalk(C);
  }
  return Sum;
}

void BM_RawLibxml2Walk(benchmark::State& State) {
  for (auto _ : State)
    for (xmlDocPtr D : Data().RawDocs) benchmark::DoNotOptimize(RawWalk(xmlDocGetRootElement(D)));
  State.SetItemsProcessed(int64_t(Data().RawDocs.size()) * State.iterations());
}

// Builds the geometry and its first handle once, then times only the moves. The preset must have
// at least one adjust handle, and the handle's state carries over from one move to the next.
void Drag(benchmark::State& State, const char16_t* Preset) {
  // The first literal is wrapped in String because two plain character pointers can't be added.
  Ref<IkvShapeDrawingML> G = NewShapeDrawingML(String(u"<spPr><prstGeom prst=\"") + Preset + u"\"/></spPr>");
  Ref<IkvShapeAdjustmentHandle> H = NewDrawingMLAdjustHandle(
      G, G->GetAdjustHandleNodes().at(0), Ref<IkvShapeTransformMatrix>(new TPixelTransform()), {}, 1);
  int32_t Step = 0;
  for (auto _ : State) {
    // The pointer runs along the diagonal from (20, 20) to (79, 79) and jumps back after 60 steps,
    // so consecutive moves get different positions.
    H->TransformerMoveXY(float(20 + Step % 60), float(20 + Step % 60));
    ++Step;
  }
  State.SetItemsProcessed(State.iterations());
}

// The name must contain "Drag": the reporter uses that to tell a single move from a pass over all
// presets.
void BM_DragRoundRect(benchmark::State& State) { Drag(State, u"roundRect"); }
void BM_DragGear9(benchmark::State& State) { Drag(State, u"gear9"); }

BENCHMARK(BM_ParseAllPresetsWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawLibxml2Walk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragRoundRect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragGear9)->Unit(benchmark::kMicrosecond);

class TSummary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& R : Runs)
      if (R.run_type == Run::RT_Iteration && R.iterations > 0) {
        // One iteration of a drag is one move, while one iteration of the other cases covers all
        // presets. With 200 presets and 4 ms per iteration the result is 20 us per preset.
        double Items =
            R.run_name.function_name.find("Drag") != std::string::npos ? 1 : double(Data().Geometries.size());
        MicrosPerItem()[R.run_name.function_name] = R.real_accumulated_time * 1e6 / double(R.iterations) / Items;
      }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Builds the static data now, so that loading and the first parse don't fall into a timed loop.
  Data();
  TSummary Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  auto& M = MicrosPerItem();
  // Both figures are needed for the ratio, and a filter may have left one out.
  if (M.count("BM_ParseAllPresetsWarm") && M.count("BM_RawLibxml2Walk"))
    std::printf("parse %.2f us/preset, libxml2 walk %.2f us/preset: %.2f x (target at most 3)\n",
                M["BM_ParseAllPresetsWarm"], M["BM_RawLibxml2Walk"],
                M["BM_ParseAllPresetsWarm"] / M["BM_RawLibxml2Walk"]);
  // 16667 us is one frame at 60 Hz, so the limit of 0.0625 is about 1042 us per move. Each drag is
  // printed on its own if it ran.
  for (const char* D : {"BM_DragRoundRect", "BM_DragGear9"})
    if (M.count(D))
      std::printf("%s %.1f us per move: %.4f of a 60 Hz frame (target at most 0.0625)\n", D, M[D], M[D] / 16667.0);
  // Frees the trees only after the last benchmark has walked them; RawDocs holds dangling pointers
  // from here on.
  for (xmlDocPtr D : Data().RawDocs) xmlFreeDoc(D);
  return 0;
}
