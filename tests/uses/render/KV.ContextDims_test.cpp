/*
 * Tests how TkvContextDims turns a window size, an output rectangle, a zoom and a scroll position
 * into mappings between element, value, mouse, screen, paint and world space. Each test starts
 * from MakeDims, sets zoom bounds before the zoom they limit, then compares results with worked
 * numbers or with another conversion route. In those numbers a full HD output filling its window
 * is one world unit wide with its top left at (-0.5, 0.5). World Y points up, so world rectangles
 * carry negative heights. Buffering swaps paint space to an off-window rectangle until
 * EndBuffering gets back the record that StartBuffering returned.
 */
#include "KV.ContextDims.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

std::string Str(const TkvVectorRectF& R) {
  return "(" + std::to_string(R.Left) + ", " + std::to_string(R.Top) + ", w " + std::to_string(R.Width) + ", h " +
         std::to_string(R.Height) + ")";
}
std::string Str(const TPointF& P) { return "(" + std::to_string(P.X) + ", " + std::to_string(P.Y) + ")"; }

TkvVectorRectF VR(float L, float T, float W, float H) { return TkvVectorRectF(TPointF(L, T), W, H); }

// The message operands are evaluated again when the check fails, and the point version reads its
// arguments several times even when it passes, so pass expressions without side effects.
#define EXPECT_VR_NEAR(A, B, Eps) EXPECT_TRUE((A).EqualsTo((B), (Eps))) << Str(A) << " vs " << Str(B)
#define EXPECT_PT_NEAR(A, B, Eps) \
  EXPECT_TRUE(std::fabs((A).X - (B).X) <= (Eps) && std::fabs((A).Y - (B).Y) <= (Eps)) << Str(A) << " vs " << Str(B)

// A window of the given size showing an output of the given size.
Ref<TkvContextDims> MakeDims(float ScreenW, float ScreenH, float OutW, float OutH) {
  Ref<TkvContextDims> D(new TkvContextDims);
  D->SetScreenSizeLow(ScreenW, ScreenH, 1);
  D->SetOutputSize(VR(0, 0, OutW, OutH));
  return D;
}

TEST(KVContextDims, FullHDWindowWithAutomaticZoom) {
  Ref<TkvContextDims> D = MakeDims(1920, 1080, 1920, 1080);
  D->SetZoomAuto(true);
  EXPECT_FLOAT_EQ(D->GetZoom(), 1);
  // Width maps to 1 and height to 1080 / 1920 = 0.5625, negative because moving down the screen
  // lowers world Y.
  EXPECT_PT_NEAR(D->ScreenToWorldDimsLow(1920, 1080), TPointF(1, -0.5625f), 1e-6f);
  // The view runs from 0.5 down to 0.5 - 0.5625 = -0.0625, and the middle of that span is 0.21875.
  EXPECT_PT_NEAR(D->GetCenterPos(), TPointF(0, 0.21875f), 1e-6f);
  EXPECT_PT_NEAR(D->GetScrollPos(), TPointF(-0.5f, 0.5f), 1e-6f);
  EXPECT_PT_NEAR(D->GetCamera(), TPointF(0, 0), 1e-6f);
  EXPECT_NEAR(D->GetAspectRatio(), 1920.0 / 1080, 1e-9);
  EXPECT_VR_NEAR(D->GetDisplayArea(), VR(0, 0, 1920, 1080), 1e-3f);

  // The zoom stays fixed at 1 while its bounds are both 1, and an explicit zoom ends the
  // automatic one.
  D->SetZoom(2);
  EXPECT_FLOAT_EQ(D->GetZoom(), 1);
  EXPECT_FALSE(D->GetZoomAuto());
}

// A zero height would make width / height a division by zero, so the ratio has a fixed fallback of
// 1.
TEST(KVContextDims, ScreenHeightZeroGivesAspectOne) {
  Ref<TkvContextDims> D = MakeDims(1920, 0, 1920, 1080);
  EXPECT_EQ(D->GetAspectRatio(), 1.0);
}

TEST(KVContextDims, AutomaticZoomBelowTheBorderFallsToZeroThenTheMinimum) {
  struct Case {
    float Border;
    float Expected;
  };
  // 960 x 540 showing 1920 x 1080: the fitting zoom is 0.5.
  for (const Case& C : {Case{0.75f, 0.25f}, Case{0.1f, 0.4f}, Case{0, 0.5f}}) {
    // The border comes off the fitting zoom: 0.5 - 0.1 = 0.4, and 0.5 - 0 = 0.5. With 0.75 nothing
    // is left, so the minimum of 0.25 takes over. The bounds have to be widened first, because
    // default bounds of 1 and 1 would hold every case at 1.
    Ref<TkvContextDims> D = MakeDims(960, 540, 1920, 1080);
    D->SetZoomMin(0.25f);
    D->SetZoomMax(4);
    D->SetZoomBorder(C.Border);
    D->SetZoomAuto(true);
    EXPECT_FLOAT_EQ(D->GetZoom(), C.Expected) << "border " << C.Border;
  }
}

TEST(KVContextDims, PaintRectangleOfTheWholeWindowReachesTheClipCorners) {
  Ref<TkvContextDims> D = MakeDims(1920, 1080, 1920, 1080);
  D->SetZoomAuto(true);
  const TkvVectorRectF W = D->ScreenToWorldPaint(VR(0, 0, 1920, 1080));
  EXPECT_VR_NEAR(W, VR(-0.5f, 0.5f, 1, -0.5625f), 1e-6f);

  const TMatrix3D M = D->GetWorldViewProj();
  struct Corner {
    TPointF World;
    TPointF Clip;
  };
  for (const Corner& C : {Corner{W.pt1(), TPointF(-1, 1)}, Corner{W.GetBottomRight(), TPointF(1, -1)},
                          Corner{TPointF(W.Left, W.GetBottom()), TPointF(-1, -1)}}) {
    // Points are row vectors multiplied from the left, so a transposed matrix would fail here. The
    // corners become clip positions only after the division by W, which is why W is checked to be
    // positive first.
    const TVector3D V = TVector3D(C.World.X, C.World.Y, 0, 1) * M;
    ASSERT_GT(V.W, 0);
    EXPECT_NEAR(V.X / V.W, C.Clip.X, 1e-4);
    EXPECT_NEAR(V.Y / V.W, C.Clip.Y, 1e-4);
    // The world plane at Z = 0 is expected at depth 1 after the division.
    EXPECT_NEAR(V.Z / V.W, 1, 1e-4);
  }
}

TEST(KVContextDims, BufferingRestoresEveryField) {
  Ref<TkvContextDims> D = MakeDims(1600, 900, 1920, 1080);
  // Without wider bounds the zoom of 1.5 would be held at 1, and the snapshot would not show
  // whether a non-default zoom survives.
  D->SetZoomMin(0.1f);
  D->SetZoomMax(4);
  D->SetZoom(1.5f);
  D->SetScrollPos(TPointF(-0.3f, 0.4f));
  D->SetViewPort(VR(1, 2, 3, 4));
  D->SetViewPortPost(VR(5, 6, 7, 8));
  D->SetMinMaxDims(VR(-2, 2, 4, -4));

  // Holds stored fields along with derived results. Paint is a converted rectangle, so it also
  // reveals state that has no getter in this list but still affects the conversion.
  struct Snapshot {
    bool Buffering;
    TkvVectorRectF BufferSize, ViewPort, ViewPortPost, ClipRect;
    float Zoom;
    TPointF Center, Scroll, Camera;
    TMatrix3D Proj, View;
    TkvVectorRectF Paint;
  };
  auto Take = [&] {
    return Snapshot{D->GetBuffering(),    D->GetBufferSize(), D->GetViewPort(),
                    D->GetViewPortPost(), D->GetClipRect(),   D->GetZoom(),
                    D->GetCenterPos(),    D->GetScrollPos(),  D->GetCamera(),
                    D->GetProjMatrix(),   D->GetViewMatrix(), D->ScreenToWorldPaint(VR(10, 20, 300, 200))};
  };
  const Snapshot Before = Take();
  int ProjEvents = 0, ViewEvents = 0;
  D->SetOnProjMatrixChanged([&](TObject*) { ++ProjEvents; });
  D->SetOnViewMatrixChanged([&](TObject*) { ++ViewEvents; });

  // Info carries what EndBuffering needs to put the window's state back, so it must be kept until
  // then.
  const TkvContextBufferingInfo Info = D->StartBuffering(VR(100, 50, 800, 600));
  EXPECT_TRUE(D->GetBuffering());
  EXPECT_VR_NEAR(D->GetBufferSize(), VR(100, 50, 800, 600), 0);
  // Paint space is the buffer at zoom 1: its top-left pixel is the world's top left.
  EXPECT_VR_NEAR(D->ScreenToWorldPaint(VR(100, 50, 800, 600)), VR(-0.5f, 0.5f, 1, -0.75f), 1e-6f);
  EXPECT_FLOAT_EQ(D->GetZoom(), Before.Zoom);  // the window's zoom is left alone
  EXPECT_GE(ProjEvents, 1);

  // Clearing the counters separates the events of EndBuffering from those of StartBuffering. The
  // end must raise one of each, while the start only has to raise at least one projection event.
  ProjEvents = ViewEvents = 0;
  D->EndBuffering(Info);
  EXPECT_EQ(ProjEvents, 1);
  EXPECT_EQ(ViewEvents, 1);
  const Snapshot After = Take();
  EXPECT_EQ(After.Buffering, Before.Buffering);
  EXPECT_VR_NEAR(After.BufferSize, Before.BufferSize, 0);
  EXPECT_VR_NEAR(After.ViewPort, Before.ViewPort, 0);
  EXPECT_VR_NEAR(After.ViewPortPost, Before.ViewPortPost, 0);
  EXPECT_VR_NEAR(After.ClipRect, Before.ClipRect, 0);
  // Compared exactly, so a zoom that was recalculated with rounding instead of put back would
  // fail.
  EXPECT_EQ(After.Zoom, Before.Zoom);
  EXPECT_EQ(After.Center, Before.Center);
  EXPECT_EQ(After.Scroll, Before.Scroll);
  EXPECT_EQ(After.Camera, Before.Camera);
  EXPECT_EQ(After.Proj, Before.Proj);
  EXPECT_EQ(After.View, Before.View);
  EXPECT_VR_NEAR(After.Paint, Before.Paint, 0);
  EXPECT_FALSE(D->SetMinMaxDims(VR(-2, 2, 4, -4)));  // the min-max rectangle came back too
}

// Every conversion path between element, world, screen, paint and value space meets the
// others, on landscape and portrait outputs, zoomed, scrolled and while buffering.
TEST(KVContextDims, RoundTripsBetweenTheSpaces) {
  struct Config {
    const char* Name;
    float ScreenW, ScreenH, OutW, OutH;
    float Zoom;  // 0 = automatic
    TPointF Scroll;
    // A separate flag is needed because (0, 0) is a valid scroll position and differs from the
    // default, which is (-0.5, 0.5) in the full HD case.
    bool Scrolled;
    TkvVectorRectF Buffer;  // empty = not buffering
  };
  const Config Configs[] = {
      {"landscape fit", 1920, 1080, 1920, 1080, 0, {}, false, {}},
      {"portrait in landscape", 1920, 1080, 1080, 1920, 0, {}, false, {}},
      {"zoom 2, scrolled", 1280, 720, 1920, 1080, 2, TPointF(-0.2f, 0.3f), true, {}},
      {"portrait zoom 0.5", 800, 1000, 600, 900, 0.5f, {}, false, {}},
      {"buffer", 1920, 1080, 1920, 1080, 0, {}, false, VR(100, 50, 800, 600)},
      {"buffer zoomed", 1600, 900, 1920, 1080, 1.25f, {}, false, VR(-40, 10, 640, 480)},
  };
  // The last rectangle has a negative width and runs from 0.9 back to 0.7, so the conversions must
  // keep the sign and not reorder the edges.
  const TkvVectorRectF Elements[] = {VR(0, 0, 1, 1), VR(0.25f, 0.1f, 0.5f, 0.3f), VR(0.9f, 0.8f, -0.2f, 0.15f)};
  const TkvContextAspectDims Plain;
  // At full HD and zoom 1 this is 2e-4 * 1920, or about 0.4 pixels. Checks made in screen space
  // use their own tolerance in pixels.
  constexpr float Eps = 2e-4f;
  for (const Config& C : Configs) {
    SCOPED_TRACE(C.Name);
    Ref<TkvContextDims> D = MakeDims(C.ScreenW, C.ScreenH, C.OutW, C.OutH);
    D->SetZoomMin(0.1f);
    D->SetZoomMax(8);
    if (C.Zoom == 0)
      D->SetZoomAuto(true);
    else
      D->SetZoom(C.Zoom);
    if (C.Scrolled) D->SetScrollPos(C.Scroll);
    TkvContextBufferingInfo Info;
    if (!C.Buffer.IsEmpty()) Info = D->StartBuffering(C.Buffer);

    for (const TkvVectorRectF& E : Elements) {
      SCOPED_TRACE(Str(E));
      const TkvVectorRectF W = D->ElementToWorld(E);
      EXPECT_VR_NEAR(D->WorldToElement(W, Plain), E, Eps);
      EXPECT_VR_NEAR(D->ScreenToWorld(D->WorldToScreen(W)), W, Eps);
      // Goes straight from element to screen; the next check reaches the same rectangle through
      // world space, so a mistake in one route shows up as a difference.
      const TkvVectorRectF S = D->ElementToScreen(E);
      EXPECT_VR_NEAR(D->WorldToScreen(W), S, 0.05f);  // pixels
      EXPECT_VR_NEAR(D->ScreenToElement(S), E, Eps);
      EXPECT_VR_NEAR(D->ScreenToElementFull(D->ElementToScreenFull(E)), E, Eps);
      EXPECT_VR_NEAR(D->ScreenToWorldPaintNPA(S), D->ElementToWorldPaint(E), Eps);
      EXPECT_PT_NEAR(D->MouseToElement(D->ElementToMouse(E).pt1()), E.pt1(), Eps);
      // The flag has to be the same in both directions for the point to come back.
      for (bool Zoomed : {false, true}) {
        EXPECT_PT_NEAR(D->ValToElement(D->ElementToVal(E.pt1(), Zoomed), Zoomed), E.pt1(), 1e-5f);
      }
      EXPECT_PT_NEAR(D->ScreenToWorldPos(D->WorldToScreenPos(W.pt1())), W.pt1(), Eps);
      if (C.Buffer.IsEmpty()) {
        EXPECT_PT_NEAR(D->ValToWorld(D->ElementToVal(E.pt1(), false)), W.pt1(), 1e-5f);
      }
    }
    if (!C.Buffer.IsEmpty()) D->EndBuffering(Info);
  }
}

TEST(KVContextDims, ScrollLimitsAndClassOperations) {
  Ref<TkvContextDims> D = MakeDims(1920, 1080, 1920, 1080);
  D->SetZoomMin(0.1f);
  D->SetZoomMax(8);
  D->SetZoom(2);
  // The limits cover the whole output even though the zoom is 2, so they equal the full view at
  // zoom 1.
  const TkvVectorRectF Limits = D->CalculateMinMaxDims(false);
  EXPECT_VR_NEAR(Limits, VR(-0.5f, 0.5f, 1, -0.5625f), 1e-6f);
  D->SetScrollPos(TPointF(-3, 3));  // far outside
  // True reports that the rectangle changed, and that change is what pulls the scroll position
  // back to the nearest corner. Passing the same rectangle again returns false and leaves the
  // position alone.
  EXPECT_TRUE(D->SetMinMaxDims(Limits));
  EXPECT_PT_NEAR(D->GetScrollPos(), TPointF(-0.5f, 0.5f), 1e-6f);
  const TPointF Before = D->GetScrollPos();
  EXPECT_FALSE(D->SetMinMaxDims(Limits));
  EXPECT_EQ(D->GetScrollPos(), Before);
  D->SetScrollPos(TPointF(3, -3));
  D->SetMinMaxDims(VR(-0.5f, 0.5f, 1, -0.5625f + 1e-3f));  // a changed rectangle clamps again
  const TPointF V = D->ScreenToWorldDimsLow(1920, 1080);
  // The scroll position is the view's left edge, so adding the view's width gives its right edge.
  // The limit there is -0.5 + 1 = 0.5.
  EXPECT_NEAR(D->GetScrollPos().X + V.X, 0.5f, 1e-6f);  // right edge of the view on the limit

  TkvVectorRectF Out;
  // An empty rectangle does not empty the result: the other rectangle is returned unchanged.
  EXPECT_TRUE(TkvContextDims::IntersectRect(Out, TkvVectorRectF(), VR(1, 2, 3, 4)));
  EXPECT_VR_NEAR(Out, VR(1, 2, 3, 4), 0);
  float X = 5, Y = 1, W = -10, H = 2;
  // A negative width is turned round without moving the area: the left edge becomes 5 - 10 = -5
  // and the width 10. The positive height leaves Y as it was.
  TkvContextDims::AbsCords(X, Y, W, H);
  EXPECT_EQ(X, -5);
  EXPECT_EQ(W, 10);
  EXPECT_EQ(Y, 1);
  EXPECT_EQ(H, 2);
  // Two 45-degree corners on a base of 2 make legs of sqrt 2; 60 and 60 an equilateral one.
  EXPECT_NEAR(TkvContextDims::TriangleASA(45, 2, 45, true), std::sqrt(2.0), 1e-5);
  EXPECT_NEAR(TkvContextDims::TriangleASA(60, 1, 60, false), 1, 1e-5);
}

}  // namespace
