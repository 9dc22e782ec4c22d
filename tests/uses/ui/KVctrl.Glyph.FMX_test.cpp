/*
 * Checks when a glyph shows itself, when it reports changes and which pixels it paints, for a
 * fixed bitmap, a picture named in an image collection and a picture set by an animation. The
 * fixture registers one collection holding a striped picture, and glyphs refer to it by name.
 * Painting tests draw a single glyph on a white bitmap at a chosen scale and sample pixels. The
 * animation tests place the glyph in a scene instead and read the bitmap the animation has given
 * it.
 */
#include "KVctrl.Glyph.FMX.h"

#include <memory>
#include <string>

#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.Bitmap.h"
#include "KV.Forms.FMX.h"
#include "KV.ImageList.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.SVGImage.h"
#include "KV.StyleResource.FMX.h"
#include "KV.StyleResourceAnimation.FMX.h"
#include "TestPixels.h"
#include "TestScene.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::PixelAt;
using lmrtest::TTestScene;

std::unique_ptr<TkvSVGImage> SvgFromText(const std::string& Utf8) {
  auto S = std::make_unique<TkvSVGImage>();
  TBytesStream Stream(TBytes(Utf8.begin(), Utf8.end()));
  // Puts the stream at its start, so that the whole text is read.
  Stream.SetPosition(0);
  S->LoadFromStream(Stream);
  return S;
}

// 32 x 32 units of one-unit columns, black and white by turns: rendered at 32 pixels the
// columns alternate; rendered smaller and scaled up they blur into grey.
std::unique_ptr<TkvSVGImage> Stripes() {
  // Only the even columns get a black rectangle. The odd ones stay unpainted, and the white comes
  // from the ground the picture is drawn on.
  std::string Svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32">)";
  for (int X = 0; X < 32; X += 2)
    Svg += R"(<rect x=")" + std::to_string(X) + R"(" width="1" height="32" fill="#000000"/>)";
  return SvgFromText(Svg + "</svg>");
}

class KvGlyph : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetInterfaceColorState();
    RegisterKVGlyphClasses();
    Icons = std::make_unique<TkvImageCollection>(nullptr);
    Icons->SetName(u"glyphtest");
    Icons->Items()->Add(Stripes().get())->SetName(u"stripes");
  }
  void TearDown() override { ResetInterfaceColorState(); }

  // The reference is made of two names, the collection's and the picture's, and both must match
  // those given in SetUp.
  void UseStripes(TkvGlyph& G) {
    G.PictureHelper()->SetImageCollectionName(u"glyphtest");
    G.PictureHelper()->SetImageName(u"stripes");
  }

  TFakePlatform Platform;
  std::unique_ptr<TkvImageCollection> Icons;
};

TEST_F(KvGlyph, AutoHideKeepsItHiddenUntilThereIsAPicture) {
  TkvGlyph G(nullptr);
  EXPECT_EQ(G.Width(), 16);
  EXPECT_EQ(G.Height(), 16);
  EXPECT_FALSE(G.Visible());
  // AutoHide overrides the request: with neither a bitmap nor a valid reference the glyph stays
  // hidden.
  G.SetVisible(true);
  EXPECT_FALSE(G.Visible()) << "nothing to show";
  TBitmap B(4, 4);
  B.Clear(0xFFFF0000);
  G.SetBitmap(&B);
  EXPECT_TRUE(G.Visible());
  G.Bitmap()->SetSize(0, 0);
  // The bitmap was emptied in place and not through SetBitmap, so the glyph is told by hand to
  // work out its visibility again.
  G.ImagesChanged();
  EXPECT_FALSE(G.Visible());
  UseStripes(G);
  EXPECT_TRUE(G.Visible()) << "a valid picture reference is something to show";
  G.SetAutoHide(false);
  G.PictureHelper()->SetImageName(u"missing");
  EXPECT_TRUE(G.Visible()) << "without AutoHide the visibility is the user's";
}

TEST_F(KvGlyph, ChangesInsideAnUpdateFireOneOnChangedAtTheEnd) {
  TkvGlyph G(nullptr);
  int Changes = 0;
  G.OnChanged = [&](TObject*) { ++Changes; };
  // The bitmap, the two picture names and ScaleSize are four changes, yet a single event comes out
  // at EndUpdate.
  G.BeginUpdate();
  TBitmap B(4, 4);
  B.Clear(0xFFFF0000);
  G.SetBitmap(&B);
  UseStripes(G);
  G.PictureHelper()->SetScaleSize(true);
  EXPECT_EQ(Changes, 0);
  EXPECT_FALSE(G.Visible()) << "the visibility follows at the end too";
  G.EndUpdate();
  EXPECT_EQ(Changes, 1);
  EXPECT_TRUE(G.Visible());
  // The collection has no picture of this name; the change of the reference alone is enough to
  // fire.
  G.PictureHelper()->SetImageName(u"stripes2");
  EXPECT_EQ(Changes, 2) << "outside an update each change fires";
}

// Paints the glyph alone into a Size x Size device bitmap at Scale.
std::unique_ptr<TBitmap> PaintAt(TkvGlyph& G, int32_t Size, float Scale) {
  auto Target = std::make_unique<TBitmap>(Size, Size);
  // Size counts device pixels and the glyph is measured in units, so 32 pixels at scale 2 are just
  // the 16 units of a default glyph.
  Target->SetBitmapScale(Scale);
  TCanvas* C = Target->Canvas();
  // gtest's ASSERT macros cannot be used in a function that returns a value, so the failure is
  // recorded here and the next line leaves early.
  EXPECT_NE(C, nullptr);
  if (!C || !C->BeginScene()) return Target;
  // Pixels the glyph leaves alone read as 0xFFFFFFFF, which the tests use to tell that nothing was
  // painted there.
  C->Clear(0xFFFFFFFF);
  G.PaintTo(C, TRectF(0, 0, G.Width(), G.Height()));
  C->EndScene();
  return Target;
}

TEST_F(KvGlyph, AtScaleTwoASixteenUnitGlyphDrawsItsPictureAtThirtyTwoPixels) {
  TkvGlyph G(nullptr);
  UseStripes(G);
  G.PictureHelper()->SetScaleSize(true);  // fitted into the glyph's 16 x 16 units
  auto Target = PaintAt(G, 32, 2);
  int Alternations = 0;
  // 32 columns have 31 neighbouring pairs, and nearly all must jump between black and white. A
  // picture rendered at 16 pixels and scaled up would blend two stripes into grey and stay below
  // the 200.
  for (int X = 1; X < 32; ++X) {
    const int A = int(PixelAt(*Target, X - 1, 16) & 0xFF), B = int(PixelAt(*Target, X, 16) & 0xFF);
    if (std::abs(A - B) > 200) ++Alternations;
  }
  EXPECT_GE(Alternations, 30) << "every device column its own stripe: the picture was asked at 32 x 32";
  Target->SaveToFile(u"glyph-scale2.png");
}

TEST_F(KvGlyph, APictureDeclaredHugerThanAnyBitmapPaintsNothingAndRaisesNothing) {
  // Unscaled, the glyph asks for the picture at its declared size, which no bitmap can have.
  const char* const Texts[] = {
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="100000" height="100000"><rect width="100000" height="100000"/></svg>)",
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="-2000000000 -2000000000 4000000000 4000000000">)"
      R"(<rect x="-2000000000" y="-2000000000" width="4000000000" height="4000000000"/></svg>)",
  };
  for (const char* Text : Texts) {
    SCOPED_TRACE(Text);
    TkvGlyph G(nullptr);
    G.PictureHelper()->Image()->SetSVGImage(SvgFromText(Text).get());
    // The reference counts as valid despite the size, so the paint below really has a picture to
    // deal with.
    ASSERT_TRUE(G.PictureHelper()->Valid());
    std::unique_ptr<TBitmap> Target;
    EXPECT_NO_THROW(Target = PaintAt(G, 16, 1));
    ASSERT_NE(Target, nullptr);
    for (int32_t Y = 0; Y < 16; Y += 5)
      for (int32_t X = 0; X < 16; X += 5) EXPECT_EQ(PixelAt(*Target, X, Y), 0xFFFFFFFFu) << X << "," << Y;
    // Compares pointers, not text: Text is a copy of an element of Texts, so the first round is
    // recognised by its address.
    Target->SaveToFile(Text == Texts[0] ? u"glyph-declared-huge.png" : u"glyph-view-box-past-2e31.png");
  }
}

TEST_F(KvGlyph, TheFixedBitmapWinsOverThePictureReference) {
  TkvGlyph G(nullptr);
  UseStripes(G);
  TBitmap B(16, 16);
  B.Clear(0xFFFF0000);
  G.SetBitmap(&B);
  auto Target = PaintAt(G, 16, 1);
  // The samples at 0, 5, 10 and 15 cover even and odd columns, so stripes showing through would be
  // seen.
  for (int X = 0; X < 16; X += 5) EXPECT_EQ(PixelAt(*Target, X, 8), 0xFFFF0000u) << X;
  // Centred at its own size without Stretch; the whole glyph with it.
  TBitmap Small(4, 4);
  Small.Clear(0xFF0000FF);
  G.SetBitmap(&Small);
  Target = PaintAt(G, 16, 1);
  // A 4 x 4 bitmap centred in 16 covers 6 to 9, so (8, 8) is blue and (1, 1) stays white. With
  // Stretch below, (1, 1) turns blue too.
  EXPECT_EQ(PixelAt(*Target, 8, 8), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(*Target, 1, 1), 0xFFFFFFFFu);
  G.SetStretch(true);
  Target = PaintAt(G, 16, 1);
  EXPECT_EQ(PixelAt(*Target, 1, 1), 0xFF0000FFu);
}

// A scaled glyph with a picture animation from the cancel button's normal picture to its
// hot one, applied at once.
TkvStyleResourceAnimation* AddCancelPictureAnimation(TkvGlyph* G) {
  G->PictureHelper()->SetScaleSize(true);
  auto* A = new TkvStyleResourceAnimation(nullptr);
  // The glyph is the animation's parent, so freeing the glyph frees the animation unless a test
  // deletes it first.
  A->SetParent(G);
  A->SetPropertyName(u"Bitmap");
  // With no duration Start goes straight to the stop value, so a test can read the hot picture on
  // the next line without waiting.
  A->SetDuration(0);
  A->SetDefaultStyle(true);
  A->StartValue()->SetStyleState(u"normal");
  A->StartValue()->SetStyleLookup(u"kv.cancelbutton.img");
  A->StopValue()->SetStyleState(u"hot");
  A->StopValue()->SetStyleLookup(u"kv.cancelbutton.img");
  return A;
}

TEST_F(KvGlyph, APictureAnimationRendersItsStateAtTheGlyphsSize) {
  RegisterKVStyleResourceAnimationClasses();
  std::unique_ptr<TStyleBook> Kit(CreateKitStyleBook(nullptr));
  // Declared after the style book, so the scene is destroyed first.
  TTestScene Scene;
  auto* G = new TkvGlyph(nullptr);
  TkvStyleResourceAnimation* A = AddCancelPictureAnimation(G);
  EXPECT_FALSE(G->Visible());
  G->SetParent(&Scene);  // the default state applies
  ASSERT_EQ(G->Bitmap()->Width(), 16);
  EXPECT_TRUE(G->Visible()) << "the animation gave it something to show";
  const uint32_t Normal = PixelAt(*G->Bitmap(), 3, 8);
  A->Start();  // to the hot picture at once
  const uint32_t Hot = PixelAt(*G->Bitmap(), 3, 8);
  EXPECT_NE(Hot, Normal);
  EXPECT_GT((Hot >> 16) & 0xFF, 0xC0u) << "the hot picture is red";
  // Start is not called again: the size change alone has to render the current state anew. The
  // point (6, 16) below is the former (3, 8) at double size.
  G->SetSize(32, 32);
  ASSERT_EQ(G->Bitmap()->Width(), 32) << "re-rendered at the new size";
  EXPECT_EQ(G->Bitmap()->Height(), 32);
  EXPECT_GT((PixelAt(*G->Bitmap(), 6, 16) >> 16) & 0xFF, 0xC0u) << "still the hot state";
  Scene.DeleteChildren();
}

}  // namespace

// A scene whose scale the test sets, as a form moved to a screen of another scale.
class TScaledScene : public TTestScene {
 public:
  float GetSceneScale() const override { return Scale; }
  // Setting this tells nobody; a test has to send the scale message as well.
  float Scale = 1;
};

TEST_F(KvGlyph, APictureAnimationRendersItsStateAgainAtANewScaleUntilItIsFreed) {
  RegisterKVStyleResourceAnimationClasses();
  std::unique_ptr<TStyleBook> Kit(CreateKitStyleBook(nullptr));
  TScaledScene Scene;
  auto* G = new TkvGlyph(nullptr);
  TkvStyleResourceAnimation* A = AddCancelPictureAnimation(G);
  G->SetParent(&Scene);
  A->Start();  // the hot picture, at scale 1
  ASSERT_EQ(G->Bitmap()->Width(), 16);
  auto SendScale = [&Scene](float S) {
    // The scene's scale is set before the message goes out, so a listener finds the new value
    // whether it asks the scene or reads the message.
    Scene.Scale = S;
    TkvScaleChangedMessage M(nullptr, S);
    TMessageManager::DefaultManager().SendMessage(nullptr, M);
  };
  SendScale(2);
  EXPECT_EQ(G->Bitmap()->Width(), 32) << "picked again for the device size at scale 2";
  EXPECT_EQ(G->Bitmap()->Height(), 32);
  EXPECT_GT((PixelAt(*G->Bitmap(), 6, 16) >> 16) & 0xFF, 0xC0u) << "still the hot state";
  SendScale(1.5f);
  // 16 units at scale 1.5 are 24 device pixels.
  EXPECT_EQ(G->Bitmap()->Width(), 24);
  // A freed animation no longer listens (the sanitizer builds see a late call).
  delete A;
  SendScale(1);
  // A listener still at work would have rendered 16 pixels for scale 1, so the old 24 shows that
  // the message reached no animation.
  EXPECT_EQ(G->Bitmap()->Width(), 24) << "nothing re-applied it";
  Scene.DeleteChildren();
}
