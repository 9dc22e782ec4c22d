// The cost of the editor's hover query: for each point of a grid over the output, the element
// under the pointer (GetElementAtPoint) and the handle under it (GetSizerAtPoint) on a slide of
// 100 elements, 30 of them turned and 5 selected, against the bare test of a one-unit square
// against each element's turned rectangle (RectIntersectsRotatedRect) for the same points.
// Prints nanoseconds per point and the ratio (target 4). Under Callgrind (valgrind
// --tool=callgrind --collect-atstart=no) each loop is collected on its own and dumped as
// "hover" and "bare". The drag half below times a drag step with and without its snap.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <vector>

#include "BenchBest.h"
#include "KV.PolygonWrap.h"
#include "LM.Presentations.h"
#include "ModelTestSupport.h"

namespace {

constexpr int Elements = 100;
constexpr int Turned = 30;
constexpr int Selected = 5;
constexpr int GridX = 32, GridY = 18;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The drag step: MoveSelectedElements of 5 selected of 100 elements, snapped against unsnapped
// (target 2.5), each step under the controller's lock as the input handling runs it. Under
// Callgrind the two loops are dumped as "drag-snapped" and "drag-unsnapped".
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int DragSteps = 200;

void BenchDragStep() {
  lmrtest::TTestRenderer Renderer;
  lmrtest::TModelController SC(&Renderer);
  SC.FTargetSize = TRect(0, 0, 1920, 1080);
  Renderer.FContext->Resize(1920, 1080, 1);
  Renderer.FContext->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), 1920, 1080));
  SC.SetOutputSize(SC.FTargetSize);
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  TkvSlide* S = lmrtest::AddSlide(P);
  TkvSlideElement* Down = nullptr;
  for (int I = 0; I < Elements; ++I) {
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    E->SetPositionLow(0.09f * float(I % 10), 0.09f * float(I / 10), 0.05f, 0.05f);
    if (I % 20 == 7) {
      E->SetSelected(true);
      if (!Down) Down = E;
    }
  }
  SC.FMouseDown = true;
  SC.FMouseDragging = true;
  SC.FMouseSizer = esMove;
  SC.FMouseDownElement = Down;
  S->BookMarkElements();
  // A path over the slide that now and then comes within reach of the others' edges.
  std::vector<TPointF> Path;
  for (int I = 1; I <= DragSteps; ++I) Path.emplace_back(1.7f * float(I), 0.9f * float(I));
  int64_t Snapped = 0;
  auto Drag = [&](bool WantSnap) {
    for (const TPointF& D : Path) {
      TkvShowControllerLock L(&SC);
      S->MoveSelectedElements(D, WantSnap);
      if (WantSnap) {
        const TkvVectorRectF Now = Down->ScreenDims(), Start = Down->BookMarkDims();
        Snapped += Now.Left - Start.Left != D.X || Now.Top - Start.Top != D.Y;
      }
    }
  };
  Drag(true);
  const int64_t SnappedSteps = Snapped;
  const double WithSnap = BestNs(15, [&] { Drag(true); }) / DragSteps;
  const double WithoutSnap = BestNs(15, [&] { Drag(false); }) / DragSteps;

  CALLGRIND_START_INSTRUMENTATION;
  CALLGRIND_TOGGLE_COLLECT;
  Drag(true);
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("drag-snapped");
  CALLGRIND_TOGGLE_COLLECT;
  Drag(false);
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("drag-unsnapped");
  CALLGRIND_STOP_INSTRUMENTATION;

  std::printf("drag step (%d of %d elements selected), snapped: %.0f ns per step (%lld of %d steps snapped)\n",
              Selected, Elements, WithSnap, (long long)SnappedSteps, DragSteps);
  std::printf("the same step unsnapped: %.0f ns per step\n", WithoutSnap);
  std::printf("ratio: %.2f (target 2.5)\n", WithSnap / WithoutSnap);
  SC.FMouseDown = false;
  SC.FMouseDragging = false;
  SC.FMouseDownElement = nullptr;
}

}  // namespace

int main() {
  lmrtest::TTestRenderer Renderer;
  lmrtest::TModelController SC(&Renderer);
  SC.FTargetSize = TRect(0, 0, 1920, 1080);
  Renderer.FContext->Resize(1920, 1080, 1);
  Renderer.FContext->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), 1920, 1080));
  SC.SetOutputSize(SC.FTargetSize);
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  TkvSlide* S = lmrtest::AddSlide(P);
  std::vector<TkvSlideElement*> List;
  for (int I = 0; I < Elements; ++I) {
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    E->SetPositionLow(0.09f * float(I % 10), 0.09f * float(I / 10), 0.12f, 0.1f);
    if (I % 10 < 3) E->SetRotation(15 + 10 * I);
    if (I % 20 == 7) E->SetSelected(true);
    List.push_back(E);
  }
  int Count = 0;
  for (TkvSlideElement* E : List) Count += E->Rotation() != 0;
  std::vector<TPointF> Points;
  for (int Y = 0; Y < GridY; ++Y)
    for (int X = 0; X < GridX; ++X) Points.emplace_back(1920.0f * (X + 0.5f) / GridX, 1080.0f * (Y + 0.5f) / GridY);

  int64_t Hits = 0;
  auto HoverLoop = [&] {
    for (const TPointF& Pt : Points) {
      TkvSlideElement* Handle = nullptr;
      Hits += S->GetElementAtPoint(Pt, false) != nullptr;
      Hits += S->GetSizerAtPoint(Pt, Handle) != esNone;
    }
  };
  // The turned rectangles as the hover query sees them, taken once.
  std::vector<std::pair<TRectF, float>> Rects;
  for (TkvSlideElement* E : List) Rects.emplace_back(E->ScreenDims().ToRectF(), float(E->Rotation()));
  int64_t BareHits = 0;
  auto BareLoop = [&] {
    for (const TPointF& Pt : Points) {
      const TRectF Square(Pt.X, Pt.Y, Pt.X + 1, Pt.Y + 1);
      for (int I = Elements - 1; I >= 0; --I)
        if (RectIntersectsRotatedRectC(Square, Rects[size_t(I)].first, Rects[size_t(I)].second)) {
          ++BareHits;
          break;
        }
    }
  };

  const double Hover = BestNs(15, HoverLoop) / double(Points.size());
  const double Bare = BestNs(15, BareLoop) / double(Points.size());

  CALLGRIND_START_INSTRUMENTATION;
  CALLGRIND_TOGGLE_COLLECT;
  HoverLoop();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("hover");
  CALLGRIND_TOGGLE_COLLECT;
  BareLoop();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("bare");
  CALLGRIND_STOP_INSTRUMENTATION;

  std::printf("hover query (%d elements, %d turned, %d selected): %.0f ns per point\n", Elements, Count, Selected,
              Hover);
  std::printf("bare turned-rectangle test of the same points: %.0f ns per point\n", Bare);
  std::printf("ratio: %.2f (target 4)\n", Hover / Bare);
  std::printf("hits: %lld, bare hits: %lld\n", (long long)Hits, (long long)BareHits);
  BenchDragStep();
  return 0;
}
