/*
 * Checks how TkvPictureHelper turns a referenced or directly held picture into a cached bitmap of
 * a requested size. Small SVG texts, flat bitmaps and simple shapes go into a helper,
 * GetCachedBitmap is asked for a size, and the result is judged by its dimensions and a few
 * sampled pixels. The active colour is state shared by the whole program and decides which
 * collection a name with <active_color> means, so the fixture resets it before and after a test.
 * Shapes are drawn through registered services, so the tests that use them hold a
 * TShapeServicesScope while they ask for bitmaps.
 */
#include "KV.PictureHelper.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "KV.Bitmap.h"
#include "KV.ImageList.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.SVGImage.h"
#include "TestPixels.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::PixelAt;

// The text must already be UTF-8, as its bytes go into the stream unchanged. The position is set
// to 0 so that loading starts at the first byte.
std::unique_ptr<TkvSVGImage> SvgFromText(const std::string& Utf8) {
  auto S = std::make_unique<TkvSVGImage>();
  TBytesStream Stream(TBytes(Utf8.begin(), Utf8.end()));
  Stream.SetPosition(0);
  S->LoadFromStream(Stream);
  return S;
}

// A 2:1 picture of one colour.
std::unique_ptr<TkvSVGImage> Banner(const char* Fill) {
  return SvgFromText(
      std::string(
          R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" fill=")") +
      Fill + R"("/></svg>)");
}

// 40 x 20 in three bands: red 10, green 20, blue 10.
std::unique_ptr<TkvSVGImage> Bands() {
  return SvgFromText(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="10" height="20" fill="#ff0000"/>)"
      R"(<rect x="10" width="20" height="20" fill="#00ff00"/><rect x="30" width="10" height="20" fill="#0000ff"/></svg>)");
}

// Compares the four 8-bit channels one by one, alpha included. The tolerance is inclusive: at 8, a
// blue of 0x88 still matches 0x80 and 0x89 does not. The int casts keep the difference signed,
// since an unsigned one would wrap when P is the darker.
bool Near(uint32_t P, uint32_t Want, int Tolerance = 8) {
  for (int S = 0; S < 32; S += 8)
    if (std::abs(int((P >> S) & 0xFF) - int((Want >> S) & 0xFF)) > Tolerance) return false;
  return true;
}

// A shape as the shapes subsystem gives one: its own size, rendered as the three bands
// across whatever bitmap it is fitted into.
class TBandShape : public TInterfacedObject, public IkvShape {
 public:
  float Width() override { return 40; }
  float Height() override { return 20; }
  bool IsEmpty() override { return false; }
};

// A shape of any size (the shapes subsystem measures a shape by its own width and height).
class TSizedShape : public TInterfacedObject, public IkvShape {
 public:
  TSizedShape(float W, float H) : FW(W), FH(H) {}
  float Width() override { return FW; }
  float Height() override { return FH; }
  bool IsEmpty() override { return false; }

 private:
  float FW, FH;
};

// Installs the test's shape renderer for the life of the object and puts empty services back
// afterwards, so that no later test draws with it.
struct TShapeServicesScope {
  TShapeServicesScope() {
    TkvShapeServices S;
    // The bands are quarters of the bitmap, not fixed widths, so they scale as the SVG from
    // Bands() does: at a width of 80, red ends at 20 and blue starts at 60.
    S.RenderShapeFit = [](IkvShape&, TkvBitmap& B, bool) {
      int32_t W = B.Width();
      B.ClearRect(TRect(0, 0, W / 4, B.Height()), 0xFFFF0000);
      B.ClearRect(TRect(W / 4, 0, W - W / 4, B.Height()), 0xFF00FF00);
      B.ClearRect(TRect(W - W / 4, 0, W, B.Height()), 0xFF0000FF);
    };
    RegisterShapeServices(S);
  }
  ~TShapeServicesScope() { RegisterShapeServices(TkvShapeServices()); }
};

class KvPictureHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetInterfaceColorState();
    SetActiveColorName(u"light");
  }
  void TearDown() override { ResetInterfaceColorState(); }
};

TEST_F(KvPictureHelper, TheActiveColourPicksTheCollection) {
  auto Dark = std::make_unique<TkvImageCollection>(nullptr);
  Dark->SetName(u"buttons_dark");
  Dark->Items()->Add(Banner("#000080").get())->SetName(u"oval");
  auto Light = std::make_unique<TkvImageCollection>(nullptr);
  Light->SetName(u"buttons_light");
  Light->Items()->Add(Banner("#ffff00").get())->SetName(u"oval");

  TkvPictureHelper P;
  int Changes = 0;
  P.SetOnChange([&](TObject*) { ++Changes; });
  P.SetImageCollectionName(u"buttons_<active_color>");
  P.SetImageName(u"oval");
  // One notice for the collection name and one for the image name.
  EXPECT_EQ(Changes, 2);
  SetActiveColorName(u"dark");
  // Nothing on P was touched after the scheme changed, so this call has to find the dark
  // collection by itself and must not hand out a bitmap made for another scheme.
  TkvBitmap* B = P.GetCachedBitmap(40, 20);
  ASSERT_NE(B, nullptr);
  EXPECT_TRUE(Near(PixelAt(*B, 20, 10), 0xFF000080));
  EXPECT_EQ(P.GetCachedBitmap(40, 20), B);  // same size, same scheme: the same bitmap
  SetActiveColorName(u"light");
  B = P.GetCachedBitmap(40, 20);
  ASSERT_NE(B, nullptr);
  EXPECT_TRUE(Near(PixelAt(*B, 20, 10), 0xFFFFFF00));

  // Copying the reference resolves the same picture and tells the copy's owner.
  TkvPictureHelper Copy;
  int CopyChanges = 0;
  Copy.SetOnChange([&](TObject*) { ++CopyChanges; });
  Copy.Assign(&P);
  EXPECT_GE(CopyChanges, 1);
  EXPECT_EQ(Copy.ImageCollectionName(), u"buttons_<active_color>");
  EXPECT_EQ(Copy.GetSVGImage(), P.GetSVGImage());
}

TEST_F(KvPictureHelper, RequestedSizesAreCompletedFromTheAspect) {
  TkvPictureHelper P;
  P.Image()->SetSVGImage(Banner("#ff0000").get());
  EXPECT_EQ(P.Width(), 40);
  EXPECT_EQ(P.Height(), 20);
  struct Case {
    int32_t W, H;
    TkvSvgCutFlag Cut;
    bool Map;
    int32_t WantW, WantH;
  };
  // A zero side is worked out from the 2:1 aspect: height 24 gives width 48, width 30 gives height
  // 15. With both sides given and no cut, the picture is fitted inside, so 100 x 100 yields 100 x
  // 50. A horizontal cut with borders can fill the full 100 x 100, because the middle part takes
  // up the difference.
  const Case Cases[] = {
      {0, 24, scfNone, false, 48, 24},     {0, 0, scfNone, false, 40, 20},      {30, 0, scfNone, false, 30, 15},
      {100, 100, scfNone, false, 100, 50}, {100, 100, scfHorz, true, 100, 100}, {0, 5, scfNone, false, 10, 5},
      {0, 3, scfNone, false, 6, 3},        {5, 0, scfNone, false, 5, 2},  // 2.5 rounds to even
  };
  for (const Case& C : Cases) {
    P.SetSVGCutFlag(C.Cut);
    // P is shared by the whole loop, so the borders are also set back to 0 for the cases without a
    // map.
    P.PictureMap()->SetBorders(C.Map ? 10 : 0, 0, C.Map ? 10 : 0, 0);
    TkvBitmap* B = P.GetCachedBitmap(C.W, C.H);
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(B->Width(), C.WantW) << C.W << " x " << C.H;
    EXPECT_EQ(B->Height(), C.WantH) << C.W << " x " << C.H;
  }
  // Another size frees the old bitmap and makes a new one; the caller's variable counts.
  std::unique_ptr<TkvBitmap> Mine;
  // Mine owns the bitmap and First merely points at it, so First must not be used once another
  // size has been requested.
  TkvBitmap* First = P.GetCachedBitmap(Mine, 40, 20);
  EXPECT_EQ(First, Mine.get());
  EXPECT_NE(P.GetCachedBitmap(Mine, 20, 10), nullptr);
  EXPECT_EQ(Mine->Width(), 20);
}

TEST_F(KvPictureHelper, NineSlicesOfVectorPicturesKeepTheirCorners) {
  TShapeServicesScope Shapes;
  for (bool Shape : {false, true}) {
    TkvPictureHelper P;
    Ref<IkvShape> BandShape(new TBandShape);
    if (Shape)
      P.Image()->SetShape(BandShape.get());
    else
      P.Image()->SetSVGImage(Bands().get());
    P.SetSVGCutFlag(scfHorz);
    P.PictureMap()->SetBorders(10, 0, 10, 0);
    // Rendered at 80 x 40 (the borders become 20), cut into 200 x 40.
    TkvBitmap* B = P.GetCachedBitmap(200, 40);
    ASSERT_NE(B, nullptr);
    ASSERT_EQ(B->Width(), 200);
    ASSERT_EQ(B->Height(), 40);
    // The colour edges lie at 20 and 180, and the samples keep 2 pixels away from them to miss
    // blended pixels. Stretching the whole picture would carry red to 50 and fail at 22; borders
    // left at 10 would fail at 18.
    for (int X : {1, 10, 18}) EXPECT_TRUE(Near(PixelAt(*B, X, 20), 0xFFFF0000)) << Shape << " at " << X;
    for (int X : {22, 100, 178}) EXPECT_TRUE(Near(PixelAt(*B, X, 20), 0xFF00FF00)) << Shape << " at " << X;
    for (int X : {182, 190, 198}) EXPECT_TRUE(Near(PixelAt(*B, X, 20), 0xFF0000FF)) << Shape << " at " << X;
  }
}

TEST_F(KvPictureHelper, PicturesOfSizesNoBitmapCanHaveAreRefusedNotRaised) {
  TShapeServicesScope Shapes;
  const std::string Svg = R"(<svg xmlns="http://www.w3.org/2000/svg" )";
  struct TCase {
    const char* What;
    std::string Text;  // the SVG, or a shape of ShapeW x ShapeH when empty
    float ShapeW, ShapeH;
    int32_t Width, Height;  // the picture's size
    TkvSvgCutFlag Cut;      // with a 10-pixel border left and right when not scfNone
    int32_t AskW, AskH;
    int32_t GotW, GotH;  // -1: refused (nullptr)
  };
  // What counts is the size to be rendered, not the picture's own: the 100000 square is refused at
  // 20000 x 20000 but accepted at 64 x 64. In the cut case, a height of 40000 scales the 100000 x
  // 10 picture by 4000, which makes it 400,000,000 wide before cutting. Sizes beyond the integer
  // range are reported as INT32_MAX.
  const TCase Cases[] = {
      {"view box past 2^31, natural size", Svg + R"(viewBox="-2000000000 0 4000000000 10"/>)", 0, 0, INT32_MAX, 10,
       scfNone, 0, 0, -1, -1},
      {"view box past 2^31, by height", Svg + R"(viewBox="-2000000000 0 4000000000 10"/>)", 0, 0, INT32_MAX, 10,
       scfNone, 0, 100, -1, -1},
      {"declared 100000 square, natural size", Svg + R"(width="100000" height="100000"/>)", 0, 0, 100000, 100000,
       scfNone, 0, 0, -1, -1},
      {"declared 100000 square, by height", Svg + R"(width="100000" height="100000"/>)", 0, 0, 100000, 100000, scfNone,
       0, 20000, -1, -1},
      {"declared 100000 square, small", Svg + R"(width="100000" height="100000"/>)", 0, 0, 100000, 100000, scfNone, 64,
       0, 64, 64},
      {"cut, rendered far too wide", Svg + R"(width="100000" height="10"/>)", 0, 0, 100000, 10, scfHorz, 200, 40000, -1,
       -1},
      {"shape past the integer range", "", 1e12f, 10, INT32_MAX, 10, scfNone, 0, 0, -1, -1},
      {"shape past the integer range, by height", "", 1e12f, 10, INT32_MAX, 10, scfNone, 0, 50, -1, -1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TkvPictureHelper P;
    Ref<IkvShape> Shape(new TSizedShape(C.ShapeW, C.ShapeH));
    if (C.Text.empty())
      P.Image()->SetShape(Shape.get());
    else
      P.Image()->SetSVGImage(SvgFromText(C.Text).get());
    P.SetSVGCutFlag(C.Cut);
    if (C.Cut != scfNone) P.PictureMap()->SetBorders(10, 0, 10, 0);
    EXPECT_EQ(P.Width(), C.Width);
    EXPECT_EQ(P.Height(), C.Height);
    // The cache starts with a bitmap in it, so that a refusal has something to free and cannot
    // pass by leaving an old picture behind.
    std::unique_ptr<TkvBitmap> Cache = std::make_unique<TkvBitmap>(4, 4);
    TkvBitmap* B = nullptr;
    EXPECT_NO_THROW(B = P.GetCachedBitmap(Cache, C.AskW, C.AskH));
    if (C.GotW < 0) {
      EXPECT_EQ(B, nullptr);
      EXPECT_EQ(Cache, nullptr) << "the old bitmap is freed";
    } else {
      ASSERT_NE(B, nullptr);
      EXPECT_EQ(B->Width(), C.GotW);
      EXPECT_EQ(B->Height(), C.GotH);
    }
  }
}

TEST_F(KvPictureHelper, BitmapPicturesAreResampledOrCutUnscaled) {
  TkvPictureHelper P;
  TkvBitmap Src(20, 10);
  Src.Clear(0xFF00FF00);
  Src.ClearRect(TRect(0, 0, 4, 10), 0xFFFF0000);
  P.Image()->SetBitmap(&Src);
  TkvBitmap* B = P.GetCachedBitmap(40, 20);
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(B->Width(), 40);
  EXPECT_TRUE(Near(PixelAt(*B, 3, 10), 0xFFFF0000));  // the red band doubled to 8
  EXPECT_TRUE(Near(PixelAt(*B, 10, 10), 0xFF00FF00));
  // A border switches from resampling to cutting: the left 4 columns keep their width and the
  // other 16 are spread over 36. Column 6 was red in the doubled picture and is now green.
  P.PictureMap()->SetBorders(4, 0, 0, 0);
  B = P.GetCachedBitmap(40, 20);
  ASSERT_NE(B, nullptr);
  EXPECT_TRUE(Near(PixelAt(*B, 2, 10), 0xFFFF0000));
  EXPECT_TRUE(Near(PixelAt(*B, 6, 10), 0xFF00FF00));  // the border stays 4 wide
}

TEST_F(KvPictureHelper, AnUnresolvableReferenceIsNoPicture) {
  TkvPictureHelper P;
  P.SetImageCollectionName(u"nowhere_<active_color>");
  P.SetImageName(u"none");
  EXPECT_FALSE(P.Valid());
  EXPECT_EQ(P.Width(), 0);
  EXPECT_EQ(P.Height(), 0);
  std::unique_ptr<TkvBitmap> Cache = std::make_unique<TkvBitmap>(4, 4);
  EXPECT_EQ(P.GetCachedBitmap(Cache, 10, 10), nullptr);
  EXPECT_EQ(Cache, nullptr);
}

TEST_F(KvPictureHelper, PlacementInAContainer) {
  // Scaled, 40 x 20 grows by 2.5 to 100 x 50 and is centred, leaving 25 above and below. Unscaled,
  // it keeps its size and sits at the top left.
  EXPECT_EQ(TkvPictureHelperBS::GetBitmapRect(TRectF(0, 0, 100, 100), true, 40, 20), TRectF(0, 25, 100, 75));
  EXPECT_EQ(TkvPictureHelperBS::GetBitmapRect(TRectF(0, 0, 100, 100), false, 40, 20), TRectF(0, 0, 40, 20));
  TkvPictureHelperBS P;
  P.Image()->SetSVGImage(Banner("#ff0000").get());
  P.SetScaleSize(true);
  P.Borders()->SetRect(TRectF(10, 10, 10, 10));
  // The borders leave an area of 80 x 80, where the picture doubles to 80 x 40. Its top is 10 +
  // (80 - 40) / 2 = 30.
  EXPECT_EQ(P.GetBitmapRect(TRectF(0, 0, 100, 100)), TRectF(10, 30, 90, 70));
}

}  // namespace
