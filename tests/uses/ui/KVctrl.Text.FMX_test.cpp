/*
 * Checks a text shape by painting it into a transparent bitmap and measuring the ink, so results
 * are judged by extent and colour and not by comparing exact pictures. A small style book supplies
 * one colour for each scheme, blue for light and red for dark, which makes the scheme in use
 * readable from the pixels.
 */
#include "KVctrl.Text.FMX.h"

#include <memory>

#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "TestPixels.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::PixelAt;

// The extent of the pixels that are not transparent, and the reddest and bluest ink seen.
struct TInk {
  // The starting values are an inverted rectangle that the first inked pixel replaces. Without ink
  // it stays inverted, so Count has to be looked at first.
  int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
  int Count = 0;
  int MaxRed = 0, MaxBlue = 0;
};

TInk InkOf(TBitmap& B) {
  TInk I;
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X) {
      const uint32_t P = PixelAt(B, X, Y);
      if ((P >> 24) < 128) continue;
      ++I.Count;
      I.Left = std::min(I.Left, X);
      I.Top = std::min(I.Top, Y);
      I.Right = std::max(I.Right, X);
      I.Bottom = std::max(I.Bottom, Y);
      // Measures how far red exceeds blue, not red itself, so black, grey and white ink count as 0
      // on both scales. 0xFFFF0000 gives 255 for red and leaves blue at 0.
      I.MaxRed = std::max(I.MaxRed, int((P >> 16) & 0xFF) - int(P & 0xFF));
      I.MaxBlue = std::max(I.MaxBlue, int(P & 0xFF) - int((P >> 16) & 0xFF));
    }
  return I;
}

class KvText : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetInterfaceColorState();
    RegisterKVTextClasses();
    Kit.reset(CreateKitStyleBook(nullptr));
    Book = std::make_unique<TStyleBook>(nullptr);
    Book->SetUseStyleManager(true);
    Book->LoadFromText(
        u"object TStyleContainer\n"
        u"  object TLayout\n"
        u"    StyleName = 't.text.clr'\n"
        u"    object TBrushObject\n      StyleName = 'light'\n      Brush.Color = xFF0000FF\n    end\n"
        u"    object TBrushObject\n      StyleName = 'dark'\n      Brush.Color = xFFFF0000\n    end\n"
        u"  end\n"
        u"end\n");
  }
  void TearDown() override {
    // The active scheme outlives a single test, so it is put back to light before the books go.
    Scheme.SetActiveColor(icLight);
    Book.reset();
    Kit.reset();
    ResetInterfaceColorState();
  }

  std::unique_ptr<TBitmap> Paint(TkvText& T) {
    // Rounded up with one spare pixel, so even a width of 0.005 gives a bitmap 2 wide that can be
    // painted and inspected.
    auto Target = std::make_unique<TBitmap>(int32_t(std::ceil(T.Width())) + 1, int32_t(std::ceil(T.Height())) + 1);
    TCanvas* C = Target->Canvas();
    EXPECT_NE(C, nullptr);
    if (C && C->BeginScene()) {
      C->Clear(0);
      T.PaintTo(C, TRectF(0, 0, T.Width(), T.Height()));
      C->EndScene();
    }
    return Target;
  }

  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Book;
  TkvInterfaceColorSelector Scheme{nullptr};
};

TEST_F(KvText, TheColourComesFromTheResourceAndFollowsTheScheme) {
  TkvText T(nullptr);
  T.SetBounds(0, 0, 80, 30);
  T.SetText(u"Amen");
  T.TextSettings()->Font()->SetFamily(u"DejaVu Sans");
  T.TextSettings()->Font()->SetSize(18);
  // Red as the shape's own colour differs from the blue of the light element, so the second block
  // cannot pass on the fallback.
  T.SetColor(0xFFFF0000);
  {
    SCOPED_TRACE("a missing element: the shape's own colour");
    T.TextResource()->SetStyleLookup(u"t.no.such.clr");
    TInk I = InkOf(*Paint(T));
    EXPECT_GT(I.Count, 20);
    EXPECT_GT(I.MaxRed, 200);
    EXPECT_LT(I.MaxBlue, 10);
  }
  {
    SCOPED_TRACE("the element in the light scheme");
    T.TextResource()->SetStyleLookup(u"t.text.clr");
    TInk I = InkOf(*Paint(T));
    EXPECT_GT(I.MaxBlue, 200);
    EXPECT_LT(I.MaxRed, 10);
  }
  {
    SCOPED_TRACE("and in the dark one");
    // Neither the lookup nor the text is touched here; the scheme change alone has to turn the
    // next painting from blue to red.
    Scheme.SetActiveColor(icDark);
    TInk I = InkOf(*Paint(T));
    EXPECT_GT(I.MaxRed, 200);
    EXPECT_LT(I.MaxBlue, 10);
  }
}

TEST_F(KvText, StretchFillsTheShapeAndPaintsNothingForAnEmptyTextOrAHairWidth) {
  TkvText T(nullptr);
  T.SetBounds(0, 0, 200, 60);
  T.SetText(u"HH");
  T.TextSettings()->Font()->SetFamily(u"DejaVu Sans");
  T.TextSettings()->Font()->SetSize(12);
  T.SetColor(0xFF000000);
  const TInk Plain = InkOf(*Paint(T));
  ASSERT_GT(Plain.Count, 10);
  EXPECT_LT(Plain.Right - Plain.Left, 60) << "laid out at its own size";
  T.SetStretch(true);
  auto Stretched = Paint(T);
  Stretched->SaveToFile(u"kvtext-stretch.png");
  const TInk S = InkOf(*Stretched);
  EXPECT_LE(S.Left, 20);
  EXPECT_GE(S.Right, 180) << "stretched across the width";
  EXPECT_GE(S.Bottom - S.Top, 35) << "and the height";
  T.SetText(u"");
  EXPECT_EQ(InkOf(*Paint(T)).Count, 0);
  T.SetText(u"HH");
  T.SetWidth(0.005f);
  EXPECT_EQ(InkOf(*Paint(T)).Count, 0);
}

}  // namespace
