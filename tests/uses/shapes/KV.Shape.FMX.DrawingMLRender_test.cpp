/*
 * Renders preset and custom DrawingML shapes into in-memory bitmaps and judges the result by
 * reading pixels back, by the extents and polygons returned, or by the XML written into a target
 * shape. Bitmaps start fully transparent, so a nonzero pixel means that something was painted
 * there. The preset definitions are shared state, loaded before a preset is created by name. Some
 * tests also lay the presets out in 128 px cells and save the sheets beside the test binary. The
 * last tests compare painted fills with outlines computed from the shapes' own formulas, pixel by
 * pixel.
 */
#include "KV.Shape.FMX.DrawingMLRender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "KV.Bitmap.Agg.FMX.h"
#include "KV.Shape.Color.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Shape.Transformer.h"
#include "ShapeOutlineSupport.h"
#include "ShapeTestSupport.h"
#include "System.SysUtils.h"
#include "System.Variants.h"
#include "TestPixels.h"

namespace {

using lmrtest::PixelAt;

// Pixels are read as 32-bit values with alpha in the top byte, then red at shift 16, green at 8
// and blue at 0.
uint32_t Alpha(uint32_t P) { return P >> 24; }
int Channel(uint32_t P, int Shift) { return int((P >> Shift) & 0xFF); }

// Resolves the running binary through /proc, so output lands beside it whatever the working
// directory is. This needs Linux, and read_symlink throws if the link can't be read.
String BuildFolderFile(const char* Name) {
  return UTF8ToUTF16((std::filesystem::read_symlink("/proc/self/exe").parent_path() / Name).string());
}

// The caller owns the bitmap. Renderers are given its raw pointer, so it has to outlive them.
std::unique_ptr<TkvBitmapAgg> NewBitmap(int32_t W, int32_t H) {
  auto B = std::make_unique<TkvBitmapAgg>(W, H);
  B->Canvas()->BeginScene();
  B->Canvas()->Clear(0);
  B->Canvas()->EndScene();
  return B;
}

// Returns false at the first painted pixel, so a whole scan happens just for an empty bitmap.
bool AllClear(TBitmap& B) {
  for (int32_t Y = 0; Y < B.Height(); ++Y)
    for (int32_t X = 0; X < B.Width(); ++X)
      if (PixelAt(B, X, Y) != 0) return false;
  return true;
}

// W and H are pixels at zoom 1. The presets are loaded first because the shape is looked up by
// name.
Ref<IkvShape> Preset(const char* Name, float W, float H) {
  shapetest::LoadPresets();
  Ref<IkvShape> S = CreatePresetShape(UTF8ToUTF16(Name), false);
  S->SetSize(TSizeF(W, H));
  return S;
}

// A 100 × 100 px custom geometry of the given paths.
Ref<IkvShape> Custom(const String& Paths) {
  // Extents are in EMU, 9525 to the pixel: 952500 / 9525 = 100 px. With a 100 × 100 path space,
  // one path unit is then one pixel.
  return NewDrawingMLShape(u"<spPr><xfrm><ext cx=\"952500\" cy=\"952500\"/></xfrm><custGeom><pathLst>" + Paths +
                           u"</pathLst></custGeom></spPr>");
}

// A closed square path from (L, T) to (R, B) in a 100 × 100 path space.
String Square(const char16_t* Fill, int L, int T, int R, int B) {
  // The corners run top-left, top-right, bottom-right, bottom-left. Square(u"darken", 50, 0, 100,
  // 100) gives (50,0), (100,0), (100,100), (50,100), which is the right half of the shape.
  return Format(
      u"<path w=\"100\" h=\"100\" fill=\"%s\"><moveTo><pt x=\"%d\" y=\"%d\"/></moveTo>"
      u"<lnTo><pt x=\"%d\" y=\"%d\"/></lnTo><lnTo><pt x=\"%d\" y=\"%d\"/></lnTo>"
      u"<lnTo><pt x=\"%d\" y=\"%d\"/></lnTo><close/></path>",
      {String(Fill), L, T, R, T, R, B, L, B});
}

// Turns the outcome into text, so a render that wrongly succeeds fails the caller's comparison
// with a readable "no exception" instead of passing unnoticed.
std::string RenderError(const Ref<IkvShape>& Shape) {
  auto B = NewBitmap(16, 16);
  try {
    NewBitmapShapeRenderer(B.get())->Render(Shape, {srlFill, srlStroke});
  } catch (const Exception& E) {
    return UTF16ToUTF8(E.Message());
  }
  return "no exception";
}

}  // namespace

TEST(DrawingMLRender, EveryPresetRendersIntoAContactSheet) {
  shapetest::LoadPresets();
  const auto Presets = PresetShapeDefinitions();
  const int32_t N = Presets->GetShapeCount();
  // Without this check an empty preset list would skip the loop and the test would pass having
  // drawn nothing.
  ASSERT_GT(N, 100);
  constexpr int32_t Cell = 128, Columns = 16;
  // The row count is rounded up: 33 presets would need (33 + 15) / 16 = 3 rows, the last one
  // holding a single cell.
  auto Sheet = NewBitmap(Cell * Columns, Cell * ((N + Columns - 1) / Columns));
  auto R = NewBitmapShapeRenderer(Sheet.get());
  for (int32_t I = 0; I < N; ++I) {
    const String Name = Presets->GetShapeName(I);
    SCOPED_TRACE(UTF16ToUTF8(Name));
    Ref<IkvShape> S = CreatePresetShape(Name, false);
    Supports<IkvShapeDrawingMLSupport>(S)->GetDrawingML()->Validate();
    S->SetSize(TSizeF(100, 100));
    // The operators group from the left, so I = 18 gives column 2 and row 1, at pixel (256, 128).
    const float X = float(I % Columns * Cell), Y = float(I / Columns * Cell);
    // An offset of 14 centres the 100 px box in the 128 px cell. Starting 6 px down ends the box
    // at 106, clear of the label that begins at 110.
    R->Render(S, TPointF(X + 14, Y + 6), {srlFill, srlStroke}, 1, 1);
    Sheet->Canvas()->BeginScene();
    Sheet->Canvas()->Fill()->SetColor(0xFF000000);
    Sheet->Canvas()->Font()->SetSize(10);
    Sheet->Canvas()->FillText(TRectF(X, Y + 110, X + Cell, Y + Cell), Name, false, 1, {}, TTextAlign::Center);
    Sheet->Canvas()->EndScene();
    // Every preset paints something inside its box.
    bool Inked = false;
    // Samples each second pixel in both directions over the area the shape was placed in, and
    // stops at the first ink. The bounds must follow the 14 and 6 offsets given to Render.
    for (int32_t DY = 6; DY < 106 && !Inked; DY += 2)
      for (int32_t DX = 14; DX < 114 && !Inked; DX += 2)
        Inked = Alpha(PixelAt(*Sheet, int32_t(X) + DX, int32_t(Y) + DY)) != 0;
    // A failed expectation doesn't end the test, so the remaining presets are still drawn and the
    // sheet is still saved for viewing.
    EXPECT_TRUE(Inked);
  }
  Sheet->SaveToFile(BuildFolderFile("shapes-presets.png"));
}

TEST(DrawingMLRender, RectAndDonutPixels) {
  auto B = NewBitmap(128, 128);
  auto R = NewBitmapShapeRenderer(B.get());
  R->Render(Preset("rect", 100, 100), TPointF(10, 10), {srlFill, srlStroke}, 1, 1);
  // The box covers 10 to 110 in both directions, so (60, 60) is its centre, far from the outline,
  // and shows the plain fill colour.
  const uint32_t Centre = PixelAt(*B, 60, 60);
  EXPECT_EQ(Alpha(Centre), 255u);
  EXPECT_NEAR(Channel(Centre, 16), 135, 2);
  EXPECT_NEAR(Channel(Centre, 8), 206, 2);
  EXPECT_NEAR(Channel(Centre, 0), 235, 2);
  EXPECT_EQ(PixelAt(*B, 4, 60), 0u);
  EXPECT_EQ(PixelAt(*B, 120, 60), 0u);
  // Column 10 lies at the box's left edge, where the outline is painted over the fill. Its red
  // must therefore drop below 0x60 (96), well under the fill's 135.
  const uint32_t Edge = PixelAt(*B, 10, 60);
  EXPECT_GT(Alpha(Edge), 0x80u);
  EXPECT_LT(Channel(Edge, 16), 0x60);

  auto D = NewBitmap(128, 128);
  NewBitmapShapeRenderer(D.get())->Render(Preset("donut", 100, 100), TPointF(10, 10), {srlFill, srlStroke}, 1, 1);
  // The centre falls in the donut's hole and stays unpainted, while (60, 15) is 5 px below the top
  // of the box and so within the ring.
  EXPECT_EQ(PixelAt(*D, 60, 60), 0u);
  EXPECT_EQ(Alpha(PixelAt(*D, 60, 15)), 255u);
}

TEST(DrawingMLRender, MasksMakeTheLightestPathWhite) {
  // A path's grey is relative to the lightest path present. A lone "darken" path is the lightest,
  // so it becomes 255; next to a "norm" path it falls to 204, which is 0.8 × 255. Where no path
  // lies the mask stays 0.
  struct Case {
    const char* Name;
    String Paths;
    uint32_t Left, Right;  // grey levels at (25, 50) and (75, 50)
  } Cases[] = {
      {"darken only", Square(u"darken", 0, 0, 50, 100), 255, 0},
      {"norm and darken", Square(u"norm", 0, 0, 50, 100) + Square(u"darken", 50, 0, 100, 100), 255, 204},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    auto B = NewBitmap(100, 100);
    NewBitmapShapeRenderer(B.get())->RenderMask(Custom(K.Paths), TPointF(0, 0), {srlFill}, 1, 1);
    const uint32_t L = PixelAt(*B, 25, 50), R = PixelAt(*B, 75, 50);
    // Left and right are probed on different channels, which is enough because a mask is grey and
    // its channels should agree.
    EXPECT_NEAR(Channel(L, 16), int(K.Left), 2);
    EXPECT_NEAR(Channel(L, 0), int(K.Left), 2);
    EXPECT_NEAR(Channel(R, 8), int(K.Right), 2);
  }
}

TEST(DrawingMLRender, ExtentsAndPolygons) {
  auto B = NewBitmap(8, 8);
  // One renderer serves all three blocks below, so each also shows that the calls before it left
  // nothing behind that disturbs the next result.
  auto Renderer = TkvDrawingMLShapeFMXRender::CreateBmp(B.get());
  {
    SCOPED_TRACE("paths with fill none");
    Ref<IkvShape> S = Custom(Square(u"none", 10, 10, 90, 90));
    // Calculate2 writes the fill's extent here. It starts non-empty so that an empty result proves
    // the call reset it and didn't just leave it alone.
    TRectF Fill(1, 1, 2, 2);
    const TRectF All = Renderer->Calculate2(S, TPointF(0, 0), Fill, 1, 1);
    EXPECT_TRUE(Fill.IsEmpty());
    EXPECT_FALSE(All.IsEmpty());
    EXPECT_TRUE(Renderer->RenderFillsToPolygons(S).empty());
  }
  {
    SCOPED_TRACE("rect's fill polygon");
    const TkvPolygons P = Renderer->RenderFillsToPolygons(Preset("rect", 40, 30));
    ASSERT_EQ(P.size(), 1u);
    // The corners are looked for in any order, so the polygon may start at any corner or repeat
    // its first point at the end.
    for (const TPointF& Corner : {TPointF(0, 0), TPointF(40, 0), TPointF(40, 30), TPointF(0, 30)}) {
      bool Found = false;
      for (const TPointF& Q : P[0])
        Found = Found || (std::fabs(Q.X - Corner.X) < 1e-3 && std::fabs(Q.Y - Corner.Y) < 1e-3);
      EXPECT_TRUE(Found) << Corner.X << "," << Corner.Y;
    }
  }
  {
    SCOPED_TRACE("stroke 0.3 at zoom 2");
    Ref<IkvShape> S = Preset("rect", 100, 100);
    Supports<IkvShapeDrawingMLSupport>(S)->GetPaintStyle()->SetStrokeSize(0.3f);
    const TRectF E = Renderer->Calculate(S, TPointF(0, 0), 2, 1);
    // The stroke is 0.3 × 2 = 0.6 px wide and centred on the edge, so 0.3 px lies outside: the
    // extent runs from -0.3 to 200 + 0.3.
    EXPECT_NEAR(E.Left, -0.3f, 1e-4);
    EXPECT_NEAR(E.Right, 200.3f, 1e-3);
    // Drawn 1 px thick, not 0.6: the left edge's coverage across a row adds up to one pixel.
    auto Big = NewBitmap(210, 210);
    NewBitmapShapeRenderer(Big.get())->Render(S, TPointF(5, 5), {srlStroke}, 2, 1);
    // The left edge is at x = 5 and the right one at 205, so columns 0 to 19 of row 100 meet the
    // left edge alone. One full pixel adds up to 255; a 0.6 px line would give about 153.
    int Coverage = 0;
    for (int X = 0; X < 20; ++X) Coverage += int(Alpha(PixelAt(*Big, X, 100)));
    EXPECT_NEAR(Coverage, 255, 8);
  }
  EXPECT_TRUE(AllClear(*B));  // measuring paints nothing
}

TEST(DrawingMLRender, MalformedPathsRaise) {
  // An arcTo starts from the current point, and here no moveTo has set one. The whole message is
  // compared, so its wording is part of what the test fixes.
  EXPECT_EQ(RenderError(Custom(u"<path w=\"100\" h=\"100\"><arcTo wR=\"10\" hR=\"10\" stAng=\"0\" swAng=\"5400000\"/>"
                               u"</path>")),
            "Invalid geometry: ArcTo cannot begin a path.");
}

TEST(DrawingMLRender, FlipMirrorsAboutTheCentreLine) {
  auto Plain = NewBitmap(100, 60);
  auto Flipped = NewBitmap(100, 60);
  Ref<IkvShape> S = Preset("rtTriangle", 80, 40);
  NewBitmapShapeRenderer(Plain.get())->Render(S, TPointF(10, 10), {srlFill, srlStroke}, 1, 1);
  auto T = CreateShapeTransformer(nullptr, nullptr, false, nullptr);
  T->SetSupportHandles({});
  T->SetIsFlipped(true);
  auto R = NewBitmapShapeRenderer(Flipped.get());
  R->SetTransformer(T);
  R->Render(S, TPointF(10, 10), {srlFill, srlStroke}, 1, 1);
  int Worst = 0;
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 100; ++X) {
      // The box runs from 10 to 90 in a 100 px wide bitmap, so its centre line is x = 50. The
      // pixel centre X + 0.5 mirrors to 99 - X + 0.5, so column 10 is paired with column 89.
      const uint32_t A = PixelAt(*Plain, X, Y), M = PixelAt(*Flipped, 99 - X, Y);
      for (int Shift : {0, 8, 16, 24}) Worst = std::max(Worst, std::abs(Channel(A, Shift) - Channel(M, Shift)));
    }
  EXPECT_LE(Worst, 2);
  // Two blank bitmaps would also match perfectly, so this makes sure that something was drawn.
  EXPECT_FALSE(AllClear(*Flipped));
}

TEST(DrawingMLRender, CalculateWithHandlesMeasuresThemWithoutPainting) {
  auto B = NewBitmap(200, 200);
  auto R = NewBitmapShapeRenderer(B.get());
  auto T = CreateShapeTransformer(nullptr, nullptr, false, NewDrawingMLPathExt);
  R->SetTransformer(T);
  // The 100 × 60 box at (50, 50) spans x 50 to 150 and y 50 to 110. Measuring runs with the
  // transformer attached, so it also fills in the transformer's handles and paths checked below.
  const TRectF E = R->Calculate(Preset("roundRect", 100, 60), TPointF(50, 50), 1, 1);
  EXPECT_TRUE(AllClear(*B));
  // The rotation handle's circle, 20 px above the top edge, is in the extent.
  EXPECT_LE(E.Top, 50 - 20 - 8);
  // The render built the adjust handles and the hit-test paths.
  EXPECT_GT(Supports<IkvShapeInsideAdjustHandles>(T)->InsideAdjustHandles()->GetHandleCount(), 0);
  // Hit tests take bitmap coordinates, not shape coordinates: (100, 80) is the middle of the
  // placed box.
  EXPECT_TRUE(T->IsPointInFill(100, 80));
  EXPECT_FALSE(T->IsPointInFill(51, 51));  // the rounded corner
  // The same renderer and transformer now do paint, which shows that the clear bitmap above came
  // from measuring and not from a setup that can't draw.
  R->Render(Preset("roundRect", 100, 60), TPointF(50, 50), {srlFill, srlStroke, srlHandles}, 1, 1);
  EXPECT_FALSE(AllClear(*B));
  Supports<IkvShapeInsideAdjustHandles>(T)->ClearInsideAdjustHandles();
}

TEST(DrawingMLRender, CopiesIntoDrawingMLShiftedWithoutStretch) {
  Ref<IkvShape> Source = Custom(Square(u"norm", 0, 0, 100, 100));
  Ref<IkvShape> Target = NewEmptyDrawingMLShape();
  // The target is half the source's size, so a stretched copy would come out 50 px wide instead of
  // 100.
  Target->SetSize(TSizeF(50, 50));
  auto R = TkvDrawingMLShapeFMXRender::CreateCanvas(nullptr);
  // No canvas: nothing happens, not even the copy.
  EXPECT_TRUE(R->RenderToDrawingMLShape(Source, Target, false, 100, 200, 1).IsEmpty());

  // The copier needs a real canvas even though it paints nothing on it; four pixels are enough.
  auto B = NewBitmap(4, 4);
  auto Copier = TkvDrawingMLShapeFMXRender::CreateBmp(B.get());
  const TRectF E = Copier->RenderToDrawingMLShape(Source, Target, false, 100, 200, 1);
  // The offsets 100 and 200 are in EMU, like the returned extent, so they shift the 952500 wide
  // source by about a hundredth of a pixel.
  EXPECT_EQ(E, TRectF(100, 200, 100 + 952500, 200 + 952500));
  const IXMLNodeRef PathLst = Supports<IkvShapeDrawingMLSupport>(Target)->GetDrawingML()->GetCustGeomPathLstNode(false);
  ASSERT_TRUE(PathLst);
  // The copied path is taken as the last child of the list, so paths already in the target don't
  // matter.
  const IXMLNodeRef Path = PathLst->ChildNodes()->Nodes(PathLst->ChildNodes()->Count() - 1);
  // The path space is the target's own size, 50 × 9525 = 476250, while the copied points keep the
  // source's scale.
  EXPECT_EQ(Path->Attributes(u"w").AsString(), u"476250");
  EXPECT_EQ(Path->Attributes(u"h").AsString(), u"476250");
  // The first child of the path is its moveTo, and that node's first child is the point. The
  // source starts at (0, 0), so the shifted point equals the offsets.
  const IXMLNodeRef Move = Path->ChildNodes()->Nodes(0)->ChildNodes()->Nodes(0);
  EXPECT_EQ(Move->Attributes(u"x").AsString(), u"100");
  EXPECT_EQ(Move->Attributes(u"y").AsString(), u"200");
  EXPECT_TRUE(AllClear(*B));
}

TEST(DrawingMLRender, APenEditTraceIsDrawnOnceInPlace) {
  // The pen path's open end runs down x = 90; the square after it is in a path space of
  // half the size, whose matrix would throw the trace far to the right and down.
  Ref<IkvShape> S = Custom(
      u"<path w=\"100\" h=\"100\" fill=\"none\" penEdit=\"1\"><moveTo><pt x=\"10\" y=\"10\"/></moveTo>"
      u"<lnTo><pt x=\"90\" y=\"10\"/></lnTo><lnTo><pt x=\"90\" y=\"90\"/></lnTo></path>" +
      Format(u"<path w=\"50\" h=\"50\"><moveTo><pt x=\"0\" y=\"0\"/></moveTo><lnTo><pt x=\"10\" y=\"0\"/></lnTo>"
             u"<lnTo><pt x=\"10\" y=\"10\"/></lnTo><close/></path>",
             {}));
  auto Style = Supports<IkvShapeDrawingMLSupport>(S)->GetPaintStyle();
  Style->SetAlwaysTracePenPathEnd(true);
  // This colour value holds red in its lowest byte, whereas the pixels read back hold it at shift
  // 16, as IsRed expects.
  Style->SetTraceColor(ShapeColorFromColor(0x0000FF, 255));  // red
  // The bitmap is four times the shape's width and height, so that a misplaced trace lands inside
  // it and is counted instead of being cut off.
  auto B = NewBitmap(400, 400);
  NewBitmapShapeRenderer(B.get())->Render(S, TPointF(0, 0), {srlFill, srlStroke}, 1, 1);
  auto IsRed = [&](int X, int Y) {
    // The limits admit partly covered pixels: half of full red is about 0x80, still above 0x60.
    const uint32_t P = PixelAt(*B, X, Y);
    return Channel(P, 16) > 0x60 && Channel(P, 8) < 0x40 && Channel(P, 0) < 0x40;
  };
  int RedOffLine = 0, RedOnLine = 0;
  for (int Y = 0; Y < 400; ++Y)
    for (int X = 0; X < 400; ++X)
      if (IsRed(X, Y)) ++((X >= 89 && X <= 91 && Y >= 9 && Y <= 91) ? RedOnLine : RedOffLine);
  // The open end runs from y = 10 to y = 90, about 80 pixels. Asking for more than 60 leaves room
  // for faint pixels at the ends.
  EXPECT_GT(RedOnLine, 60);
  EXPECT_EQ(RedOffLine, 0);
}

TEST(DrawingMLRender, PointsFarOutsideAreClippedCleanly) {
  // A guide throws a corner 10^9 px to the right.
  Ref<IkvShape> S = NewDrawingMLShape(
      u"<spPr><xfrm><ext cx=\"952500\" cy=\"952500\"/></xfrm><custGeom><gdLst><gd name=\"far\" fmla=\"val "
      u"1000000000\"/></gdLst><pathLst><path w=\"100\" h=\"100\"><moveTo><pt x=\"0\" y=\"0\"/></moveTo>"
      u"<lnTo><pt x=\"far\" y=\"50\"/></lnTo><lnTo><pt x=\"0\" y=\"100\"/></lnTo><close/></path></pathLst>"
      u"</custGeom></spPr>");
  auto B = NewBitmap(100, 100);
  NewBitmapShapeRenderer(B.get())->Render(S, TPointF(0, 0), {srlFill, srlStroke}, 1, 1);
  // The edges drift from y = 0 and y = 100 towards y = 50 over 10^9 px, so within the bitmap they
  // move by less than 0.00001 px. The triangle therefore covers practically all of it.
  EXPECT_EQ(Alpha(PixelAt(*B, 50, 50)), 255u);
  EXPECT_EQ(Alpha(PixelAt(*B, 98, 50)), 255u);
  EXPECT_EQ(Alpha(PixelAt(*B, 50, 2)), 255u);  // under the nearly flat upper edge
}

namespace {

// Every preset drawn by Draw into a labelled 128 × 128 cell (origin at the cell's
// top-left) of a sheet written into the build folder. Returns the sheet.
std::unique_ptr<TkvBitmapAgg> PresetSheet(const char* File,
                                          const std::function<void(const String&, TBitmap&, TPointF)>& Draw) {
  shapetest::LoadPresets();
  const auto Presets = PresetShapeDefinitions();
  const int32_t N = Presets->GetShapeCount();
  constexpr int32_t Cell = 128, Columns = 16;
  auto Sheet = NewBitmap(Cell * Columns, Cell * ((N + Columns - 1) / Columns));
  for (int32_t I = 0; I < N; ++I) {
    const String Name = Presets->GetShapeName(I);
    const float X = float(I % Columns * Cell), Y = float(I / Columns * Cell);
    // Draw runs with no scene open on the sheet's canvas; the label opens its own afterwards.
    // Content has to stay in the cell's upper 112 px to keep clear of the label.
    Draw(Name, *Sheet, TPointF(X, Y));
    TCanvas& C = *Sheet->Canvas();
    C.BeginScene();
    C.Fill()->SetColor(0xFF000000);
    C.Font()->SetSize(10);
    C.FillText(TRectF(X, Y + 112, X + Cell, Y + Cell), Name, false, 1, {}, TTextAlign::Center);
    C.EndScene();
  }
  Sheet->SaveToFile(BuildFolderFile(File));
  return Sheet;
}

// Adds up alpha, so a fully covered pixel counts 255 and a half covered one about 128. Dividing by
// 255 gives the painted area in pixels.
int64_t CoverageOf(TBitmap& B) {
  int64_t Sum = 0;
  for (int32_t Y = 0; Y < B.Height(); ++Y)
    for (int32_t X = 0; X < B.Width(); ++X) Sum += Alpha(PixelAt(B, X, Y));
  return Sum;
}

}  // namespace

TEST(DrawingMLRender, HandleAndMaskSheets) {
  PresetSheet("shapes-presets-handles.png", [](const String& Name, TBitmap& Sheet, TPointF At) {
    Ref<IkvShape> S = CreatePresetShape(Name, false);
    S->SetSize(TSizeF(64, 64));
    auto T = CreateShapeTransformer(nullptr, nullptr, false, NewDrawingMLPathExt);
    // Rotation is in radians, hence the conversion from 20 degrees.
    T->SetRotation(20 * 3.14159265f / 180);
    auto R = NewBitmapShapeRenderer(&Sheet);
    R->SetTransformer(T);
    // The 64 px shape is centred across the cell by 32 px. The 36 px above it leave room for the
    // rotation handle, which sits outside the box.
    R->Render(S, TPointF(At.X + 32, At.Y + 36), {srlFill, srlStroke, srlHandles}, 1, 1);
    // The border and the sizing and rotation handles are always there.
    EXPECT_GE(Supports<IkvShapeOutsideAdjustHandles>(T)->BoundsAdjustHandles()->GetHandleCount(), 8);
  });
  auto Masks = PresetSheet("shapes-presets-masks.png", [](const String& Name, TBitmap& Sheet, TPointF At) {
    Ref<IkvShape> S = CreatePresetShape(Name, false);
    S->SetSize(TSizeF(100, 100));
    NewBitmapShapeRenderer(&Sheet)->RenderMask(S, TPointF(At.X + 14, At.Y + 6), {srlFill}, 1, 1);
  });
  // "rect" has one normal path: its mask is white.
  const int32_t Rect = PresetShapeDefinitions()->IndexOfShapeName(u"rect");
  // Goes from a preset's index to the centre of its box: 14 + 50 = 64 and 6 + 50 = 56 within the
  // cell. Index 20 would be column 4, row 1, so pixel (576, 184).
  const uint32_t P = PixelAt(*Masks, Rect % 16 * 128 + 64, Rect / 16 * 128 + 56);
  EXPECT_EQ(P, 0xFFFFFFFFu);
}

TEST(DrawingMLRender, FlattenedCopiesCoverWhatThePresetsCover) {
  PresetSheet("shapes-presets-flattened.png", [](const String& Name, TBitmap& Sheet, TPointF At) {
    // PresetSheet sets no trace of its own, so the name is added here to tell which preset failed.
    SCOPED_TRACE(UTF16ToUTF8(Name));
    Ref<IkvShape> S = CreatePresetShape(Name, false);
    S->SetSize(TSizeF(100, 100));
    Ref<IkvShape> Flat = NewEmptyDrawingMLShape();
    Flat->SetSize(TSizeF(100, 100));
    // RenderToDrawingMLShape copies nothing without a canvas, so a tiny bitmap supplies one.
    auto Scratch = NewBitmap(4, 4);
    TkvDrawingMLShapeFMXRender::CreateBmp(Scratch.get())->RenderToDrawingMLShape(S, Flat, true, 0, 0, 1);
    auto Original = NewBitmap(110, 110), Copy = NewBitmap(110, 110);
    NewBitmapShapeRenderer(Original.get())->Render(S, TPointF(5, 5), {srlFill}, 1, 1);
    NewBitmapShapeRenderer(Copy.get())->Render(Flat, TPointF(5, 5), {srlFill}, 1, 1);
    const int64_t A = CoverageOf(*Original), B = CoverageOf(*Copy);
    // Allows 1 % of the area plus one full pixel. For 10000 solid pixels A is 2550000 and the
    // limit 25755, about 101 pixels. A preset with no fill has A = 0, and its copy may then cover
    // at most one pixel's worth.
    EXPECT_LE(std::llabs(A - B), A / 100 + 255);
    NewBitmapShapeRenderer(&Sheet)->Render(Flat, TPointF(At.X + 14, At.Y + 6), {srlFill, srlStroke}, 1, 1);
  });
}

TEST(DrawingMLRender, FlipAndRotationSheet) {
  const char* Names[] = {"rtTriangle", "rightArrow", "moon", "lightningBolt", "pie"};
  const float Turns[] = {0, 30, 90, 200};
  auto Sheet = NewBitmap(128 * 8, 128 * 5);
  for (int I = 0; I < 5; ++I)
    for (int J = 0; J < 8; ++J) {
      Ref<IkvShape> S = Preset(Names[I], 80, 60);
      auto T = CreateShapeTransformer(nullptr, nullptr, false, nullptr);
      T->SetSupportHandles({stfBorder});
      // Columns 0 to 3 are unflipped and 4 to 7 flipped, each group going through the four turns:
      // J = 6 is flipped and turned by 90°.
      T->SetIsFlipped(J >= 4);
      T->SetRotation(Turns[J % 4] * 3.14159265f / 180);
      auto R = NewBitmapShapeRenderer(Sheet.get());
      R->SetTransformer(T);
      // Offsets 24 and 34 centre the 80 × 60 box in its cell. Its diagonal is 100 px, so it stays
      // inside the 128 px cell at any angle.
      R->Render(S, TPointF(J * 128.f + 24, I * 128.f + 34), {srlFill, srlStroke, srlHandles}, 1, 1);
    }
  Sheet->SaveToFile(BuildFolderFile("shapes-flip-rotate.png"));
  // For a person to look at; the mirror itself is tested above.
  EXPECT_FALSE(AllClear(*Sheet));
}

namespace {

using shapetest::TFigure;
using shapetest::TOutline;

constexpr double kPi = std::numbers::pi;
constexpr float kPad = 10;  // the shape's box starts here in its picture

// A shape of its own W × H px box: a preset with its own adjust values, or custom paths.
Ref<IkvShape> Adjusted(const char* Preset, int W, int H, const std::vector<std::pair<const char*, int64_t>>& Adjust) {
  shapetest::LoadPresets();
  std::string Av;
  // Each pair becomes a guide with a constant value that overrides the preset's adjust value of
  // that name. An empty list leaves the preset's defaults in force.
  for (const auto& [Name, Value] : Adjust)
    Av += "<gd name=\"" + std::string(Name) + "\" fmla=\"val " + std::to_string(Value) + "\"/>";
  return NewDrawingMLShape(UTF8ToUTF16("<spPr><xfrm><ext cx=\"" + std::to_string(W * 9525) + "\" cy=\"" +
                                       std::to_string(H * 9525) + "\"/></xfrm><prstGeom prst=\"" + Preset +
                                       "\"><avLst>" + Av + "</avLst></prstGeom></spPr>"));
}

Ref<IkvShape> CustomPaths(int W, int H, const std::string& Paths) {
  return NewDrawingMLShape(UTF8ToUTF16("<spPr><xfrm><ext cx=\"" + std::to_string(W * 9525) + "\" cy=\"" +
                                       std::to_string(H * 9525) + "\"/></xfrm><custGeom><pathLst>" + Paths +
                                       "</pathLst></custGeom></spPr>"));
}

// Shape and Outline are functions, called when the case runs, so a failure while building either
// is reported under the case's name. W and H must equal the shape's own pixel size, without the
// padding.
struct TOutlineCase {
  const char* Name;
  std::function<Ref<IkvShape>()> Shape;
  int W, H;
  // The formulas' outline in the box's pixels (from its top-left corner).
  std::function<TOutline()> Outline;
};

// Renders the fill of each case at (kPad, kPad) and holds it against the formulas' outline:
// IoU at least 0.97, and no pixel the outline covers wholly painted less than 97 % (a crack
// or a missing part).
void ExpectFillsMatchTheirOutlines(const std::vector<TOutlineCase>& Cases) {
  for (const TOutlineCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The padding is added on both sides, so a 200 px shape gets a 220 px picture and paint
    // spilling over the box still shows up as a difference.
    const int32_t W = C.W + 2 * int32_t(kPad), H = C.H + 2 * int32_t(kPad);
    auto B = NewBitmap(W, H);
    NewBitmapShapeRenderer(B.get())->Render(C.Shape(), TPointF(kPad, kPad), {srlFill}, 1, 1);
    TOutline O = C.Outline();
    // The outline is given from the box's own corner, so it is moved by the same padding as the
    // rendered shape before the two are compared.
    for (TFigure& F : O)
      for (auto& P : F) {
        P.X += kPad;
        P.Y += kPad;
      }
    const shapetest::TOutlineMatch M = shapetest::CompareWithOutline(*B, O, C.Name);
    // A sliver's few pixels say little as a ratio: what is painted is a few pixels off at most.
    if (M.Union > 100) {
      EXPECT_GE(M.IoU(), 0.97) << "difference " << M.Difference << " px of " << M.Union;
    }
    // The 3 % share takes over from the flat 8 px once the union passes about 267 px. The 0.033°
    // pie sliver covers about 2.9 px, so for it the flat limit is the one that counts.
    EXPECT_LT(M.Difference, std::max(8.0, 0.03 * M.Union));
    // Inside: the pixel and its four neighbours wholly covered.
    auto Whole = [&](int32_t X, int32_t Y) {
      // Neighbours beyond the picture count as not covered, which also keeps the index within
      // Want.
      return X >= 0 && Y >= 0 && X < W && Y < H && M.Want[size_t(Y) * size_t(W) + size_t(X)] == 1;
    };
    // The increment stands last in the condition, so it runs for each underpainted pixel. Thin
    // therefore holds the full count, while just the first five are reported one by one.
    int32_t Thin = 0;
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X)
        if (Whole(X, Y) && Whole(X - 1, Y) && Whole(X + 1, Y) && Whole(X, Y - 1) && Whole(X, Y + 1) &&
            M.Got[size_t(Y) * size_t(W) + size_t(X)] < 0.97 && Thin++ < 5) {
          ADD_FAILURE() << "pixel (" << X << ", " << Y << ") painted " << M.Got[size_t(Y) * size_t(W) + size_t(X)];
        }
    EXPECT_EQ(Thin, 0);
  }
}

// The circle (or ellipse) of the box as one figure from angle A0 by Swing.
TFigure Ellipse(double CX, double CY, double RX, double RY, double A0 = 0, double Swing = 2 * kPi) {
  // Angles are in radians and the default swing is one full turn. The figure holds the arc's
  // points alone, so callers append more to make a wedge or a ring.
  TFigure F;
  shapetest::AddEllipseArc(F, CX, CY, RX, RY, A0, Swing);
  return F;
}

}  // namespace

// Arcs sweep exactly their swing, of any size and sign: a pie sliver of 0.033° is a sliver
// (not the whole ellipse), a pie of equal angles is the whole ellipse, blockArc with both
// angles 0 is a ring (its inner full turn runs backwards), and an arc of 450° winds a turn
// and a quarter (the quarter it passes twice is a hole by the even-odd rule).
TEST(DrawingMLRender, ArcsSweepExactlyTheirSwing) {
  // DrawingML angles are in 60000ths of a degree: 1980 is 0.033°, or about 0.000576 radians.
  const double Sliver = 1980.0 / 60000 * kPi / 180;
  ExpectFillsMatchTheirOutlines({
      {"pie-sliver",
       [] {
         return Adjusted("pie", 200, 200, {{"adj1", 0}, {"adj2", 1980}});
       },
       200, 200,
       [&] {
         TFigure F = Ellipse(100, 100, 100, 100, 0, Sliver);
         // The centre turns the arc into a wedge; the figure closes from here back to the arc's
         // start.
         F.push_back({100, 100});
         return TOutline{F};
       }},
      {"pie-equal-angles",
       [] {
         return Adjusted("pie", 240, 160, {{"adj1", 5400000}, {"adj2", 5400000}});
       },
       240, 160, [] { return TOutline{Ellipse(120, 80, 120, 80)}; }},
      {"blockarc-0-0",
       [] {
         // adj3 is the ring's thickness in 100000ths of the shorter side: 25000 of 200 px is 50
         // px, which leaves the inner radius of 50 used in the outline.
         return Adjusted("blockArc", 200, 200, {{"adj1", 0}, {"adj2", 0}, {"adj3", 25000}});
       },
       200, 200,
       [] {
         TFigure F = Ellipse(100, 100, 100, 100);
         // The inner circle continues the same figure in the opposite direction. The link between
         // the circles runs along angle 0 out and back, so it encloses no area.
         shapetest::AddEllipseArc(F, 100, 100, 50, 50, 0, -2 * kPi);
         return TOutline{F};
       }},
      {"arc-450",
       [] {
         // 27000000 / 60000 = 450°, the outline's 2.5π. The start point (200, 100) is the circle's
         // angle 0, so the centre falls at (100, 100).
         return CustomPaths(200, 200,
                            "<path w=\"200\" h=\"200\"><moveTo><pt x=\"200\" y=\"100\"/></moveTo>"
                            "<arcTo wR=\"100\" hR=\"100\" stAng=\"0\" swAng=\"27000000\"/><close/></path>");
       },
       200, 200, [] { return TOutline{Ellipse(100, 100, 100, 100, 0, 2.5 * kPi)}; }},
  });
}

// Figures of one path that share an edge, turning opposite ways, fill it without a crack:
// flowChartMultidocument's three pages meet along their edges (at two sizes, so that the
// shared edges fall at different places within their pixels).
TEST(DrawingMLRender, FiguresSharingAnEdgeFillWithoutACrack) {
  std::vector<TOutlineCase> Cases;
  for (const auto& [W, H] : {std::pair{400, 300}, std::pair{333, 250}}) {
    // The preset's formulas use a 21600 × 21600 grid. At 400 × 300 the shared edge y = 3675 falls
    // at 51.04 px and at 333 × 250 at 42.53 px, so it cuts its pixel row at different heights.
    const double SX = W / 21600.0, SY = H / 21600.0;
    // The outline is built after this loop has ended, so P and the scales are captured by value;
    // references would be dangling by then.
    auto P = [=](double X, double Y) { return shapetest::TFigurePoint{X * SX, Y * SY}; };
    Cases.push_back({W == 400 ? "multidocument-400" : "multidocument-333",
                     [W = W, H = H] { return Adjusted("flowChartMultidocument", W, H, {}); }, W, H,
                     [=] {
                       // The front page, with a wavy lower edge. AddCubic continues from the
                       // figure's last point and takes two control points and the end point.
                       TFigure A{P(0, 20782)};
                       shapetest::AddCubic(A, P(9298, 23542), P(9298, 18022), P(18595, 18022));
                       A.push_back(P(18595, 3675));
                       A.push_back(P(0, 3675));
                       // The middle page shows just the part not hidden by the front one. They
                       // share y = 3675 from x = 1532 to 18595, and x = 18595 from y = 3675 down
                       // to 16352.
                       TFigure B{P(1532, 3675), P(1532, 1815), P(20000, 1815), P(20000, 16252)};
                       shapetest::AddCubic(B, P(19298, 16252), P(18595, 16352), P(18595, 16352));
                       B.push_back(P(18595, 3675));
                       // The back page meets the middle one the same way, along y = 1815 from x =
                       // 2972 to 20000 and along x = 20000 from y = 1815 down to 14467.
                       TFigure C{P(2972, 1815), P(2972, 0), P(21600, 0), P(21600, 14392)};
                       shapetest::AddCubic(C, P(20800, 14392), P(20000, 14467), P(20000, 14467));
                       C.push_back(P(20000, 1815));
                       return TOutline{A, B, C};
                     }});
  }
  ExpectFillsMatchTheirOutlines(Cases);
}
