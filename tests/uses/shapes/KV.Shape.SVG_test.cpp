#include "KV.Shape.SVG.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KV.Bitmap.Agg.FMX.h"
#include "KV.Shape.BitmapFactory.h"
#include "KV.Shape.Container.h"
#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Shape.Transformer.h"
#include "ShapeTestSupport.h"
#include "System.NetEncoding.h"
#include "System.SysUtils.h"
#include "TestPixels.h"
#include "TestRoot.h"

namespace {

using lmrtest::PixelAt;

// The message of the Exception F raises; "no exception" when it raises none.
std::string Raises(const std::function<void()>& F) {
  try {
    F();
  } catch (const Exception& E) {
    return UTF16ToUTF8(E.Message());
  }
  return "no exception";
}

constexpr float kPi = 3.14159265f;

String BuildFolderFile(const char* Name) {
  return UTF8ToUTF16((std::filesystem::read_symlink("/proc/self/exe").parent_path() / Name).string());
}

// The test pictures, each 100 × 50 px: what they paint where, in shape pixels.
struct TTestSVG {
  const char* Name;
  const char* Text;
  TPointF Inside;   // a point the picture paints
  uint32_t Colour;  // premultiplied BGRA there (0: only "not transparent")
  TPointF Outside;  // a point it leaves transparent (x < 0: none)
};

const TTestSVG kSVGs[] = {
    {"rect",
     "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'>"
     "<rect width='100' height='50' fill='#ff0000'/></svg>",
     {50, 25},
     0xFFFF0000,
     {-1, -1}},
    {"gradient",
     "<?xml version='1.0' encoding='UTF-8'?>\n<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'>"
     "<defs><linearGradient id='g'><stop offset='0' stop-color='#0000ff'/><stop offset='1' "
     "stop-color='#00ff00'/></linearGradient></defs><rect x='0' y='0' width='100' height='50' fill='url(#g)'/></svg>",
     {2, 25},
     0,
     {-1, -1}},
    // A square view box in a 2:1 picture, centred: 25 … 75 across.
    {"viewbox",
     "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50' viewBox='0 0 10 10' "
     "preserveAspectRatio='xMidYMid meet'><rect width='10' height='10' fill='#0000ff'/></svg>",
     {50, 25},
     0xFF0000FF,
     {10, 25}},
    // translate(50, 0) scale(2) of a 10 × 10 square: 50 … 70 across, 0 … 20 down.
    {"nested",
     "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'><g transform='translate(50,0)'>"
     "<g transform='scale(2)'><rect width='10' height='10' fill='#00ff00'/></g></g></svg>",
     {60, 10},
     0xFF00FF00,
     {80, 10}},
};

Ref<TkvBVESVGShape> ShapeOf(const std::string& Text) {
  TBytesStream S(TBytes(Text.begin(), Text.end()));
  S.SetPosition(S.Size());  // the constructor reads from the start whatever the position
  return Ref<TkvBVESVGShape>(new TkvBVESVGShape(S));
}

std::string BytesOf(const TkvBVESVGShape& Shape) {
  TMemoryStream* S = Shape.SourceStream();
  if (!S) return "<none>";
  return std::string(static_cast<const char*>(S->Memory()), size_t(S->Size()));
}

// A node "SVGShape" of a fresh document, for SaveToXML and LoadFromXML.
struct TNode {
  TXMLDocument Doc;
  IXMLNodeRef Node;
  TNode() {
    Doc.SetActive(true);
    Node = Doc.AddChild(u"xml")->AddChild(u"SVGShape");
  }
  // A node holding one "svgstreamb64" of that text.
  explicit TNode(const String& Text) : TNode() { Node->AddChild(u"svgstreamb64")->SetText(Text); }
};

std::unique_ptr<TkvBitmapAgg> NewBitmap(int32_t W, int32_t H, TAlphaColor Fill = 0) {
  auto B = std::make_unique<TkvBitmapAgg>(W, H);
  B->Canvas()->BeginScene();
  B->Canvas()->Clear(Fill);
  B->Canvas()->EndScene();
  return B;
}

Ref<TkvShapeTransformer> Transformer(float Degrees, TkvShapeTransformerHandles Handles = {}) {
  Ref<TkvShapeTransformer> T(new TkvShapeTransformer());
  T->SetSupportHandles(Handles);
  T->SetRotation(Degrees * kPi / 180);
  return T;
}

// The bounds of the W × H rectangle through the transformer's shape-to-device matrix.
TRectF DeviceBounds(TkvShapeTransformer& T, float W, float H) {
  TPointF C[4] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
  TRectF R(1e9f, 1e9f, -1e9f, -1e9f);
  for (TPointF& P : C) {
    T.TransformPointToDevice(P);
    R.Left = std::min(R.Left, P.X);
    R.Top = std::min(R.Top, P.Y);
    R.Right = std::max(R.Right, P.X);
    R.Bottom = std::max(R.Bottom, P.Y);
  }
  return R;
}

void ExpectRectNear(const TRectF& A, const TRectF& B, float Tolerance) {
  EXPECT_NEAR(A.Left, B.Left, Tolerance);
  EXPECT_NEAR(A.Top, B.Top, Tolerance);
  EXPECT_NEAR(A.Right, B.Right, Tolerance);
  EXPECT_NEAR(A.Bottom, B.Bottom, Tolerance);
}

bool Near(uint32_t A, uint32_t B, int Tolerance) {
  for (int Shift = 0; Shift < 32; Shift += 8)
    if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > Tolerance) return false;
  return true;
}

// Saving writes the bytes in Base64 lines of 76 joined by CR LF; loading brings back the
// same bytes, shown at the intrinsic size again rather than the size they were saved at.
TEST(KvBVESVGShape, SaveAndLoadKeepTheBytesAndTheIntrinsicSize) {
  for (const TTestSVG& T : kSVGs) {
    SCOPED_TRACE(T.Name);
    auto Shape = ShapeOf(T.Text);
    EXPECT_EQ(BytesOf(*Shape), T.Text);
    EXPECT_EQ(Shape->DesignedDims(), TSizeF(100, 50));
    EXPECT_EQ(Shape->GetSize(), TSizeF(100, 50));
    EXPECT_FALSE(Shape->GetIsEmpty());
    EXPECT_FALSE(Shape->GetDefinesTextRect());
    EXPECT_FALSE(Shape->GetCanRenderLayers());
    Shape->SetSize(TSizeF(300, 30));
    EXPECT_EQ(Shape->GetTextRect(), TRectF(0, 0, 300, 30));

    TNode N;
    Shape->SaveToXML(N.Node);
    const IXMLNodeRef B64 = N.Node->ChildNodes()->FindNode(u"svgstreamb64");
    ASSERT_TRUE(B64);
    const String Text = B64->Text();
    EXPECT_EQ(Text, Base64Encoding().EncodeBytesToString(TBytes(T.Text, T.Text + std::strlen(T.Text))));
    EXPECT_NE(Text.find(u"\r\n"), String::npos);
    EXPECT_EQ(Text.find(u"\r\n"), 76u);

    Ref<TkvBVESVGShape> Loaded(new TkvBVESVGShape());
    Loaded->LoadFromXML(N.Node);
    EXPECT_EQ(BytesOf(*Loaded), T.Text);
    EXPECT_EQ(Loaded->GetSize(), TSizeF(100, 50));
    EXPECT_TRUE(dynamic_cast<TSVGDocument*>(Loaded->GetSVGObject().get()));
  }
  // From a file: the same bytes, the file closed again.
  const std::string Path = lmrtest::MakeTempDir("svg") + "/shape.svg";
  lmrtest::WriteFileBytes(Path, kSVGs[3].Text);
  Ref<TkvBVESVGShape> FromFile(new TkvBVESVGShape(UTF8ToUTF16(Path)));
  EXPECT_EQ(BytesOf(*FromFile), kSVGs[3].Text);
  EXPECT_EQ(FromFile->DesignedDims(), TSizeF(100, 50));
  EXPECT_FALSE(Supports<IkvShapeDrawingMLSupport>(Ref<IkvShape>(FromFile)));
  EXPECT_FALSE(Supports<IkvShapeSVGSupport>(NewBlankDrawingMLShape()));
}

// A shape whose SVG object is no SVG document.
class TForeignSVGShape : public TInterfacedObject, public IkvShapeSVGSupport, public IkvShape {
 public:
  Ref<IInterface> GetSVGObject() override { return Ref<IInterface>(new TInterfacedObject()); }
  TSizeF GetSize() override { return TSizeF(10, 10); }
  void SetSize(const TSizeF&) override {}
  float GetWidth() override { return 10; }
  void SetWidth(float) override {}
  float GetHeight() override { return 10; }
  void SetHeight(float) override {}
  bool GetDefinesTextRect() override { return false; }
  TRectF GetTextRect() override { return {}; }
  bool GetIsEmpty() override { return false; }
  bool GetCanRenderLayers() override { return false; }
  TSizeF DesignedDims() override { return TSizeF(10, 10); }
};

// A bitmap without a canvas class: it has pixels but no canvas to paint handles on.
class TNoCanvasBitmap : public TBitmap {
 public:
  TNoCanvasBitmap() : TBitmap(20, 20) {}

 protected:
  TCanvasClass DefaultCanvasClass() const override { return nullptr; }
};

// Every message of the SVG shape and its renderer, each from the case that raises it;
// a failed load leaves the shape uninitialised.
TEST(KvBVESVGShape, NineMessages) {
  const auto Rect = ShapeOf(kSVGs[0].Text);
  auto Renderer = TkvSVGShapeBVERender::CreateMem(20, 20);
  TStringList NotABitmap;
  TNoCanvasBitmap NoCanvas;
  ASSERT_EQ(NoCanvas.Canvas(), nullptr);
  struct TCase {
    const char* Message;
    std::function<void()> Run;
  } const Cases[] = {
      {"shape not initialized", [] { Ref<TkvBVESVGShape>(new TkvBVESVGShape())->GetSVGObject(); }},
      {"shape has not been initialized",
       [] {
         TNode N;
         Ref<TkvBVESVGShape>(new TkvBVESVGShape())->SaveToXML(N.Node);
       }},
      {"invalid svg shape xml",
       [] {
         TNode N;
         N.Node->AddChild(u"svgstream")->SetText(u"PHN2Zy8+");
         Ref<TkvBVESVGShape>(new TkvBVESVGShape())->LoadFromXML(N.Node);
       }},
      {"invalid svg shape xml",
       [] {
         TNode N;
         Ref<TkvBVESVGShape>(new TkvBVESVGShape())->LoadFromXML(N.Node);
       }},
      {"invalid svg shape data",
       [] {
         TNode N(u"");
         Ref<TkvBVESVGShape>(new TkvBVESVGShape())->LoadFromXML(N.Node);
       }},
      {"invalid svg shape data",
       [] {
         TNode N(u"\r\n====");
         Ref<TkvBVESVGShape>(new TkvBVESVGShape())->LoadFromXML(N.Node);
       }},
      {"invalid svg shape data",
       [] {
         TNode N(Base64Encoding().EncodeBytesToString(TBytes{'h', 'e', 'l', 'l', 'o'}));
         Ref<TkvBVESVGShape>(new TkvBVESVGShape())->LoadFromXML(N.Node);
       }},
      {"Unsupported Bitmap type.", [&] { TkvSVGShapeBVERender::CreateBitmap(&NotABitmap); }},
      {"Unsupported Bitmap type.", [&] { TRenderFactory::NewShapeBitmapRenderer(Ref<IkvShape>(Rect), nullptr); }},
      {"Shape does not support IkvShapeSVGObject", [&] { Renderer->Render(NewBlankDrawingMLShape(), {srlFill}); }},
      {"Unsupported SVG object",
       [&] {
         Renderer->Calculate(Ref<IkvShape>(new TForeignSVGShape()), {0, 0}, 1, 1);
       }},
      {"shape not initialized", [&] { Renderer->Render(Ref<IkvShape>(new TkvBVESVGShape()), {srlFill}); }},
      {"FMX target required to paint handles.",
       [&] {
         auto R = TkvSVGShapeBVERender::CreateBitmap(&NoCanvas);
         R->SetTransformer(Transformer(0, {stfBorder}));
         R->Render(Ref<IkvShape>(Rect), {srlHandles});
       }},
      {"DrawingML not supported in TargetShape",
       [&] { Renderer->RenderToDrawingMLShape(Ref<IkvShape>(Rect), Ref<IkvShape>(Rect), false, 0, 0, 1); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Message);
    EXPECT_EQ(Raises(C.Run), C.Message);
  }

  // Bytes that are no SVG leave a loaded shape uninitialised, its old document gone.
  auto Shape = ShapeOf(kSVGs[0].Text);
  TNode Bad(Base64Encoding().EncodeBytesToString(TBytes{'<', 'x', '/', '>'}));
  EXPECT_EQ(Raises([&] { Shape->LoadFromXML(Bad.Node); }), "invalid svg shape data");
  EXPECT_EQ(Shape->SourceStream(), nullptr);
  EXPECT_TRUE(Shape->GetIsEmpty());
  EXPECT_EQ(Raises([&] { Shape->GetSVGObject(); }), "shape not initialized");
  // Without a transformer a canvas-less bitmap still takes the picture.
  auto R = TkvSVGShapeBVERender::CreateBitmap(&NoCanvas);
  R->Render(Ref<IkvShape>(ShapeOf(kSVGs[0].Text)), {srlFill, srlHandles});
  EXPECT_EQ(PixelAt(NoCanvas, 5, 5), 0xFFFF0000u);
}

// Bounds: the shape rectangle through zoom and origin, the rotated rectangle's bounds
// with a rotation, with the frame when the transformer shows it; Calculate2's fill-only
// bounds are the same.
TEST(KvSVGShapeBVERender, MeasuresTheTransformedShapeRectangle) {
  const auto Shape = ShapeOf(kSVGs[0].Text);
  auto R = TkvSVGShapeBVERender::CreateMem(1, 1);
  ExpectRectNear(R->Calculate(Ref<IkvShape>(Shape), {10, 10}, 2, 1), TRectF(10, 10, 210, 110), 1e-4f);
  for (const float Degrees : {0.f, 30.f, 90.f, 135.f}) {
    SCOPED_TRACE(Degrees);
    auto T = Transformer(Degrees);
    R->SetTransformer(T);
    TRectF Fill;
    const TRectF B = R->Calculate2(Ref<IkvShape>(Shape), {10, 10}, Fill, 2, 1);
    EXPECT_EQ(B, Fill);
    ExpectRectNear(B, DeviceBounds(*T, 100, 50), 1e-3f);
    if (Degrees == 30 || Degrees == 135) {
      EXPECT_GT(B.Width(), 200);
      EXPECT_GT(B.Height(), 100);
    }
    // The frame lies around the shape: with it the bounds contain those without.
    R->SetTransformer(Transformer(Degrees, {stfBorder, stfRotation}));
    const TRectF WithFrame = R->Calculate(Ref<IkvShape>(Shape), {10, 10}, 2, 1);
    EXPECT_LE(WithFrame.Left, B.Left);
    EXPECT_GE(WithFrame.Right, B.Right);
    EXPECT_LT(WithFrame.Top, B.Top);  // the rotation handle stands above
  }
  // RenderToDrawingMLShape measures the same at zoom 1 and leaves the target as it was.
  R->SetTransformer(nullptr);
  const Ref<IkvShape> Target = NewBlankDrawingMLShape();
  const String Before = ShapeToXMLText(Target);
  ExpectRectNear(R->RenderToDrawingMLShape(Ref<IkvShape>(Shape), Target, true, 5, 7, 1), TRectF(5, 7, 105, 57), 1e-4f);
  EXPECT_EQ(ShapeToXMLText(Target), Before);
}

// Pixels land where the zoom, the origin and the rotation put the shape's points; the
// shape's size stretches the picture; a mask paints nothing.
TEST(KvSVGShapeBVERender, PaintsWhereTheMatrixPutsThePicture) {
  for (const TTestSVG& S : kSVGs) {
    for (const float Degrees : {0.f, 90.f, 30.f}) {
      SCOPED_TRACE(testing::Message() << S.Name << " at " << Degrees);
      const auto Shape = ShapeOf(S.Text);
      auto B = NewBitmap(300, 260);
      auto R = TkvSVGShapeBVERender::CreateBitmap(B.get());
      auto T = Transformer(Degrees);
      R->SetTransformer(T);
      R->Render(Ref<IkvShape>(Shape), {60, 90}, {srlFill}, 2, 1);
      TPointF In = S.Inside;
      T->TransformPointToDevice(In);
      const uint32_t P = PixelAt(*B, int32_t(In.X), int32_t(In.Y));
      if (S.Colour)
        EXPECT_TRUE(Near(P, S.Colour, 2)) << std::hex << P;
      else
        EXPECT_EQ(P >> 24, 0xFFu);
      if (S.Outside.X >= 0) {
        TPointF Out = S.Outside;
        T->TransformPointToDevice(Out);
        EXPECT_EQ(PixelAt(*B, int32_t(Out.X), int32_t(Out.Y)), 0u);
      }
      // Nothing outside the device bounds of the shape.
      const TRectF Bounds = DeviceBounds(*T, 100, 50);
      for (int32_t Y = 0; Y < B->Height(); Y += 3)
        for (int32_t X = 0; X < B->Width(); X += 3)
          if (X < Bounds.Left - 1 || X > Bounds.Right + 1 || Y < Bounds.Top - 1 || Y > Bounds.Bottom + 1) {
            ASSERT_EQ(PixelAt(*B, X, Y), 0u) << X << "," << Y;
          }
    }
  }
  // The gradient runs from blue at the left to green at the right.
  {
    auto B = NewBitmap(100, 50);
    TkvSVGShapeBVERender::CreateBitmap(B.get())->Render(Ref<IkvShape>(ShapeOf(kSVGs[1].Text)), {srlFill});
    const uint32_t L = PixelAt(*B, 1, 25), Rt = PixelAt(*B, 98, 25);
    EXPECT_GT(L & 0xFF, 0xF0u);
    EXPECT_LT(L >> 8 & 0xFF, 0x10u);
    EXPECT_GT(Rt >> 8 & 0xFF, 0xF0u);
    EXPECT_LT(Rt & 0xFF, 0x10u);
  }
  // A 200 × 20 size stretches a picture without a view box: 200 across, 20 down; one with
  // a view box keeps its aspect (a 20 × 20 square centred).
  {
    const auto Shape = ShapeOf(kSVGs[0].Text);
    Shape->SetSize(TSizeF(200, 20));
    auto B = NewBitmap(220, 40);
    TkvSVGShapeBVERender::CreateBitmap(B.get())->Render(Ref<IkvShape>(Shape), {srlFill});
    EXPECT_EQ(PixelAt(*B, 199, 19), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(*B, 201, 10), 0u);
    EXPECT_EQ(PixelAt(*B, 100, 21), 0u);
    const auto Square = ShapeOf(kSVGs[2].Text);
    Square->SetSize(TSizeF(200, 20));
    auto C = NewBitmap(220, 40);
    TkvSVGShapeBVERender::CreateBitmap(C.get())->Render(Ref<IkvShape>(Square), {srlFill});
    EXPECT_EQ(PixelAt(*C, 91, 1), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(*C, 108, 18), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(*C, 88, 10), 0u);
    EXPECT_EQ(PixelAt(*C, 112, 10), 0u);
  }
  // RenderMask leaves every pixel as it was, frame and handles included.
  {
    auto B = NewBitmap(120, 80, 0xFF336699);
    auto R = TkvSVGShapeBVERender::CreateBitmap(B.get());
    R->SetTransformer(Transformer(20, {stfBorder, stfRotation}));
    R->RenderMask(Ref<IkvShape>(ShapeOf(kSVGs[0].Text)), {5, 5}, {srlFill, srlStroke, srlHandles}, 1, 1);
    for (int32_t Y = 0; Y < B->Height(); ++Y)
      for (int32_t X = 0; X < B->Width(); ++X) ASSERT_EQ(PixelAt(*B, X, Y), 0xFF336699u) << X << "," << Y;
  }
}

// The factory's SVG branch: SVG shapes get the SVG renderer for bitmaps and for
// measuring, so the bitmap factory sizes and fills a bitmap for them.
TEST(KvSVGShapeBVERender, BitmapFactoryRendersSVGShapes) {
  const auto Shape = ShapeOf(kSVGs[0].Text);
  EXPECT_TRUE(dynamic_cast<TkvSVGShapeBVERender*>(TRenderFactory::NewShapeMemRenderer(Ref<IkvShape>(Shape)).get()));
  auto B = NewBitmap(1, 1);
  EXPECT_TRUE(
      dynamic_cast<TkvSVGShapeBVERender*>(TRenderFactory::NewShapeBitmapRenderer(Ref<IkvShape>(Shape), B.get()).get()));
  const TPoint At = TkvShapeBitmapFactory::RenderShapeAndSizeBitmap(Ref<IkvShape>(Shape), {10, 10}, B.get(), false,
                                                                    {srlFill}, nullptr, 1, 1);
  EXPECT_EQ(At, TPoint(9, 9));
  EXPECT_EQ(B->Width(), 102);
  EXPECT_EQ(B->Height(), 52);
  EXPECT_EQ(PixelAt(*B, 50, 25), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(*B, 0, 0), 0u);
  String Error;
  EXPECT_TRUE(TkvShapeBitmapFactory::ValidateShape(Ref<IkvShape>(Shape), Error)) << UTF16ToUTF8(Error);
  EXPECT_FALSE(TkvShapeBitmapFactory::ValidateShape(Ref<IkvShape>(new TkvBVESVGShape()), Error));
  EXPECT_EQ(Error, u"shape not initialized");
  EXPECT_EQ(Raises([] { TRenderFactory::NewShapeMemRenderer(Ref<IkvShape>(new TForeignSVGShape())); }), "no exception");
}

// A document that names files (an image, a use, an external entity, an XInclude) renders
// without opening any of them: nothing outside the bytes is loaded.
TEST(KvBVESVGShape, ReferencesToFilesAreNeverOpened) {
  const std::string Dir = lmrtest::MakeTempDir("svgref");
  const std::string Png = Dir + "/pixel.png", Other = Dir + "/other.svg";
  {
    auto P = NewBitmap(4, 4, 0xFF00FF00);
    P->SaveToFile(UTF8ToUTF16(Png));
    lmrtest::WriteFileBytes(Other,
                            "<svg xmlns='http://www.w3.org/2000/svg'><rect id='r' width='50' height='50'/></svg>");
  }
  const int Fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(Fd, 0);
  for (const std::string& F : {Png, Other}) ASSERT_GE(inotify_add_watch(Fd, F.c_str(), IN_OPEN | IN_ACCESS), 0);
  auto Events = [&] {
    char Buf[4096];
    int N = 0;
    ssize_t Got;
    while ((Got = read(Fd, Buf, sizeof Buf)) > 0) N += int(Got);
    return N;
  };
  const std::string Svg =
      "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
      "xmlns:xi='http://www.w3.org/2001/XInclude' width='100' height='50'>";
  const std::string References = Svg + "<image x='0' y='0' width='50' height='50' xlink:href='file://" + Png +
                                 "'/><image x='50' y='0' width='50' height='50' href='pixel.png'/><use href='file://" +
                                 Other +
                                 "#r'/><use href='other.svg#r'/><xi:include href='other.svg' parse='xml'/></svg>";
  const std::string Entity = "<?xml version='1.0'?>\n<!DOCTYPE svg [<!ENTITY ext SYSTEM 'file://" + Other + "'>]>\n" +
                             Svg + "<text>&ext;</text></svg>";
  // The references are no error: the document loads and paints nothing of them.
  {
    const auto Shape = ShapeOf(References);
    auto B = NewBitmap(100, 50);
    TkvSVGShapeBVERender::CreateBitmap(B.get())->Render(Ref<IkvShape>(Shape), {srlFill});
    for (int32_t Y = 0; Y < 50; ++Y)
      for (int32_t X = 0; X < 100; ++X) ASSERT_EQ(PixelAt(*B, X, Y), 0u) << X << "," << Y;
  }
  // The external entity is left out or the document refused; either way nothing is read.
  try {
    const auto Shape = ShapeOf(Entity);
    auto B = NewBitmap(100, 50);
    TkvSVGShapeBVERender::CreateBitmap(B.get())->Render(Ref<IkvShape>(Shape), {srlFill});
  } catch (const ESVGError&) {
  }
  EXPECT_EQ(Events(), 0);
  // The watch is live: opening the file ourselves is seen.
  lmrtest::ReadFileBytes(Png);
  EXPECT_GT(Events(), 0);
  close(Fd);
}

// Truncated and mutated bytes of every test picture: loading gives a shape or "invalid
// svg shape data", and a shape that loads measures and renders.
TEST(KvBVESVGShape, TruncatedAndMutatedBytesFailCleanly) {
  std::mt19937 Random(20140601);
  auto B = NewBitmap(64, 64);
  auto R = TkvSVGShapeBVERender::CreateBitmap(B.get());
  auto Try = [&](const std::string& Bytes) {
    TNode N(Base64Encoding().EncodeBytesToString(TBytes(Bytes.begin(), Bytes.end())));
    Ref<TkvBVESVGShape> Shape(new TkvBVESVGShape());
    try {
      Shape->LoadFromXML(N.Node);
    } catch (const Exception& E) {
      ASSERT_EQ(E.Message(), u"invalid svg shape data") << Bytes;
      ASSERT_EQ(Shape->SourceStream(), nullptr);
      return;
    }
    ASSERT_EQ(BytesOf(*Shape), Bytes);
    R->Render(Ref<IkvShape>(Shape), {0, 0}, {srlFill}, 0.5f, 1);
    R->Calculate(Ref<IkvShape>(Shape), {0, 0}, 1, 1);
    Shape->GetIsEmpty();
  };
  for (const TTestSVG& S : kSVGs) {
    SCOPED_TRACE(S.Name);
    const std::string Text = S.Text;
    for (size_t Len = 0; Len <= Text.size(); ++Len) Try(Text.substr(0, Len));
    for (int I = 0; I < 200; ++I) {
      std::string M = Text;
      const int Changes = 1 + int(Random() % 4);
      for (int J = 0; J < Changes; ++J) {
        const size_t At = Random() % M.size();
        switch (Random() % 3) {
          case 0: M[At] = char(Random() % 256); break;
          case 1: M.erase(At, 1 + Random() % 8); break;
          default: M.insert(At, M.substr(Random() % M.size(), 1 + Random() % 16)); break;
        }
        if (M.empty()) M = "<";
      }
      Try(M);
    }
  }
}

// The picture sheet: every test picture at zoom 1 and 2, turned, with frame and handles.
TEST(KvSVGShapeBVERender, PictureSheet) {
  auto Sheet = NewBitmap(4 * 260, 3 * 200, 0xFFFFFFFF);
  auto R = TkvSVGShapeBVERender::CreateBitmap(Sheet.get());
  int Column = 0;
  for (const TTestSVG& S : kSVGs) {
    const auto Shape = ShapeOf(S.Text);
    const float X = float(Column++ * 260);
    R->SetTransformer(nullptr);
    R->Render(Ref<IkvShape>(Shape), {X + 20, 20}, {srlFill}, 1, 1);
    R->Render(Ref<IkvShape>(Shape), {X + 20, 90}, {srlFill}, 2, 1);
    R->SetTransformer(Transformer(25, {stfBorder, stfRotation}));
    R->Render(Ref<IkvShape>(Shape), {X + 40, 430}, {srlFill, srlHandles}, 1.5f, 1);
  }
  Sheet->SaveToFile(BuildFolderFile("shapes-svg.png"));
  // The first picture at zoom 1 is where it was put.
  EXPECT_EQ(PixelAt(*Sheet, 70, 45), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(*Sheet, 10, 10), 0xFFFFFFFFu);
}

}  // namespace
