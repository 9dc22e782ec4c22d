/*
 * Exercises a track bar built on a base track: how values read and write around zero, where thumb,
 * highlight and selection lie, when notifications go out, how a press moves the thumb, and how a
 * bar with a painted picture behaves. The tests share a fixture that loads the styles, puts a 210
 * by 20 bar at (10, 10) in a test scene and counts its notifications. Mouse input goes through the
 * scene, so its coordinates are the bar's plus 10, and a glide moves on when a test advances the
 * fake timers. Styled parts are read after a paint pass, which MakeBar runs and a test repeats
 * after changing the style.
 */
#include "KVctrl.TrackBar.FMX.h"

#include <memory>
#include <vector>

#include "FMX.ActnList.h"
#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.Bitmap.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.FloatAnimationValue.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.TrackBar.Bitmap.FMX.h"
#include "KitTestStyles.h"
#include "System.Thread.h"
#include "TestScene.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::TTestScene;

// The bars belong to the scene and T is a plain pointer into it, valid until TearDown deletes the
// scene's children.
class KvTrackBar : public ::testing::Test {
 protected:
  void SetUp() override {
    lmrtest::LoadKitStyles(Kit, Controls);
    T = MakeBar(10, 10, 210, 20);
    // Attached after MakeBar, so whatever the bar raises while it is being built and sized is not
    // counted.
    T->OnChange = [this](TObject*) { ++Changes; };
    T->OnTracking = [this](TObject*) { ++Trackings; };
  }
  void TearDown() override {
    // The bars go first, while the style books they were dressed from still exist.
    Scene.DeleteChildren();
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  // The template parameter lets a test place a derived bar the same way. Inside this method it
  // hides the member T, so a new bar never replaces the fixture's own.
  template <class T = TkvTrackBar>
  T* MakeBar(float X, float Y, float W, float H) {
    auto* B = new T(nullptr);
    B->SetParent(&Scene);
    B->SetBounds(X, Y, W, H);
    Paint();
    return B;
  }
  void Paint() { Scene.Controls.PaintRects(nullptr, {}); }
  // Thumb centre along a horizontal bar, in the bar's coordinates.
  static float ThumbCentre(TkvCustomTrackBar* B) {
    // The thumb's actual bounds, which during a glide differ from ThumbRectForValue, the place
    // where the thumb comes to rest.
    const TRectF R = B->Thumb()->BoundsRect();
    return (R.Left + R.Right) / 2;
  }

  // Declared first, so the platform is built before the scene and the styles and outlives them.
  TFakePlatform Platform;
  TTestScene Scene;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  TkvTrackBar* T = nullptr;
  int Changes = 0;
  int Trackings = 0;
};

TEST_F(KvTrackBar, TheKitStyleGivesTrackThumbSelectionAndHighlight) {
  EXPECT_EQ(T->StyleLookup(), u"kv.trackbar.style");
  EXPECT_NE(TStyleManager::FindStyleResource(u"kv.trackbar.style"), nullptr);
  EXPECT_FALSE(T->IsStyleLookupStored());
  ASSERT_NE(T->Thumb(), nullptr);
  ASSERT_NE(T->TrackPart(), nullptr);
  ASSERT_NE(T->Highlight(), nullptr);
  EXPECT_NE(T->SelectionElement(), nullptr);
  EXPECT_NE(T->ThumbBackground(), nullptr) << "the thumb's \"fillcolor\"";
  EXPECT_FALSE(T->Thumb()->HitTest()) << "every press reaches the bar";
  EXPECT_EQ(T->ThumbOrgSize(), TSizeF(14, 14));
  EXPECT_EQ(T->GetThumbSize(), 14);
  EXPECT_EQ(T->MinThumbSize(), 1);
  for (const char16_t* Variant : {u"kv.trackbar.2.style", u"kv.trackbar.noselection.style", u"kv.trackbar.menu.style",
                                  u"kv.player.trackbar.style"}) {
    // The lookup alone is not enough: the paint that follows applies the new style, and only then
    // is the thumb read.
    T->SetStyleLookup(Variant);
    Paint();
    EXPECT_NE(T->Thumb(), nullptr) << UTF16ToUTF8(Variant);
    EXPECT_TRUE(T->IsStyleLookupStored());
  }
}

TEST_F(KvTrackBar, BelowZeroTheBaseRunsTwoUnitsLongerAndEveryValueInThatStretchReadsZero) {
  T->SetMax(100);
  T->SetMin(-100);
  EXPECT_EQ(T->Min(), -100);
  // The base minimum is the public one less 2: −100 becomes −102. Writes below zero shift by the
  // same 2, so −1 is stored as −3 and reads back as −1, while zero and above are stored unchanged.
  EXPECT_EQ(T->TCustomTrack::Min(), -102);
  struct Case {
    float Write, Base, Read;
  };
  for (const Case& C :
       std::vector<Case>{{-1, -3, -1}, {0, 0, 0}, {-100, -102, -100}, {50, 50, 50}, {-0.5f, -2.5f, -0.5f}}) {
    T->SetValue(C.Write);
    EXPECT_EQ(T->TCustomTrack::Value(), C.Base) << C.Write;
    EXPECT_EQ(T->Value(), C.Read) << C.Write;
  }
  // These go straight into the base track, past the shift, to land inside the stretch from −2 to
  // 0, which no write through the bar's own SetValue in the cases above reaches except at 0.
  for (float Base : {-2.f, -1.f, -0.5f, 0.f}) {
    T->TCustomTrack::SetValue(Base);
    EXPECT_EQ(T->Value(), 0) << Base;
  }
  // At zero the thumb rests in the middle of the stretch, at base −1.
  T->SetValue(0);
  EXPECT_EQ(T->GetThumbRect(), T->ThumbRectForValue(-1));
  EXPECT_EQ(T->Thumb()->BoundsRect(), T->ThumbRectForValue(-1));
  // The two probes lie just outside the stretch, each 1.5 away from −1, so on a linear track their
  // midpoint is the thumb's resting place.
  EXPECT_NEAR(T->ThumbRectForValue(-1).CenterPoint().X,
              (T->ThumbRectForValue(-2.5f).CenterPoint().X + T->ThumbRectForValue(0.5f).CenterPoint().X) / 2, 1e-3)
      << "the middle of the stretch";

  // The base track's key steps pause at zero for two steps.
  T->SetFrequency(1);
  // From base 0 the four presses go to −1, −2, −3 and −4. The first two still read 0, the next two
  // read −1 and −2.
  std::vector<float> Reads;
  for (int I = 0; I < 4; ++I) {
    // Set anew in each round, because KeyDown takes the key by reference and a control may clear
    // one it has handled.
    uint16_t Key = vkLeft;
    char16_t Ch = 0;
    T->KeyDown(Key, Ch, {});
    Reads.push_back(T->Value());
  }
  EXPECT_EQ(Reads, (std::vector<float>{0, 0, -1, -2}));
}

TEST_F(KvTrackBar, WithAMinimumOfZeroTheSnapZoneDoesNothing) {
  T->SetMin(0);
  T->SetMax(10);
  // With nothing below zero the base range is not lengthened, so value 0 sits at base 0 and the
  // thumb reaches both ends of the 210 wide bar.
  EXPECT_EQ(T->TCustomTrack::Min(), 0);
  T->SetValue(0);
  EXPECT_EQ(T->GetThumbRect(), T->ThumbRectForValue(0));
  EXPECT_EQ(T->Thumb()->BoundsRect().Left, 0) << "the thumb starts at the track's start";
  T->SetValue(10);
  EXPECT_EQ(T->Thumb()->BoundsRect().Right, 210);
}

TEST_F(KvTrackBar, SelectionBoundsKeepMinusOneAndClampTheRest) {
  T->SetMin(0);
  T->SetMax(100);
  // −1 is a marker outside the range and survives as it is, while −2 is an ordinary value too low
  // and is raised to Min. A caller must therefore not take −1 for a clamped position.
  T->SetSelectionStart(-1);
  EXPECT_EQ(T->SelectionStart(), -1) << "no in point";
  T->SetSelectionStart(-2);
  EXPECT_EQ(T->SelectionStart(), 0);
  T->SetSelectionStart(20);
  T->SetSelectionEnd(250);
  EXPECT_EQ(T->SelectionEnd(), 100);
  T->SetSelectionEnd(60);

  // Shown: the selection runs from the thumb's start at 20 to its end at 60, the highlight
  // is hidden; hidden: the highlight runs from Min to the value.
  TControl* Sel = T->SelectionElement();
  ASSERT_NE(Sel, nullptr);
  T->SetValue(40);
  EXPECT_FALSE(Sel->Visible());
  EXPECT_TRUE(T->Highlight()->Visible());
  EXPECT_FLOAT_EQ(T->Highlight()->BoundsRect().Right, T->ThumbRectForValue(40).Right);
  T->SetSelectionVisible(true);
  EXPECT_TRUE(Sel->Visible());
  EXPECT_FALSE(T->Highlight()->Visible());
  EXPECT_FLOAT_EQ(Sel->BoundsRect().Left, T->ThumbRectForValue(20).Left);
  EXPECT_FLOAT_EQ(Sel->BoundsRect().Right, T->ThumbRectForValue(60).Right);
  // The end now lies before the start at 20, so there is nothing to show, although
  // SelectionVisible is still set.
  T->SetSelectionEnd(10);
  EXPECT_FALSE(Sel->Visible()) << "an empty selection";
}

TEST_F(KvTrackBar, TheChangeLockHoldsNotificationsBackAndValueNoChangeDropsItsOwn) {
  // No lock is held here: the value and the highlight move, but neither handler is called.
  T->SetValueNoChange(30);
  EXPECT_EQ(T->Value(), 30);
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(Trackings, 0);
  EXPECT_FLOAT_EQ(T->Highlight()->BoundsRect().Right, T->ThumbRectForValue(30).Right) << "the look follows";

  // Locks nest. The write of 40 leaves a change pending, the silent write of 50 neither raises nor
  // clears it, and only the outermost unlock delivers it, once, when the value is already 50.
  T->LockChange();
  T->SetValue(40);  // held back
  T->LockChange();
  T->SetValueNoChange(50);
  T->UnLockChange();
  EXPECT_EQ(Changes, 0) << "an inner lock closing raises nothing";
  T->UnLockChange();
  EXPECT_EQ(Changes, 1) << "the change held back before ValueNoChange";
  EXPECT_EQ(T->Value(), 50);

  // The same lock with only a silent write inside: nothing is pending when it opens, so the count
  // stays at 1.
  T->LockChange();
  T->SetValueNoChange(60);
  T->UnLockChange();
  EXPECT_EQ(Changes, 1);
  // Earlier writes may have been tracked too, so the counter starts afresh for the single write of
  // 70.
  Trackings = 0;
  T->SetValue(70);
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(Trackings, 1) << "a new value is tracked, then changed";
}

// Value and thumb part company here: a press sets the value at once, and the thumb catches up by
// animation. Code that wants the current position must read the value, not the thumb's bounds.
TEST_F(KvTrackBar, APressGlidesTheThumbWhileTheValueIsAlreadySet) {
  T->SetMin(0);
  T->SetMax(100);
  T->SetFrequency(1);
  int Ends = 0;
  T->OnTrackEnd = [&](TObject*) { ++Ends; };
  const float Start = ThumbCentre(T);
  // Setting up the range may have raised changes, so only those from the press on are counted.
  Changes = 0;
  // Local 115 of 210 with a thumb of 14: (115 − 7) / 196 of the range, 55.1 → 55.
  Scene.Controls.MouseDown(mbLeft, {}, 10 + 115, 20);
  EXPECT_EQ(T->Value(), 55);
  EXPECT_EQ(Changes, 1);
  ASSERT_NE(T->ThumbAnimation(), nullptr);
  EXPECT_FLOAT_EQ(ThumbCentre(T), Start) << "the glide starts where the thumb was";
  EXPECT_TRUE(T->IsPressed());

  // A third of the 0.3 s glide, enough to find the thumb strictly between its start and its
  // target.
  Platform.Timers->Advance(100);
  const float Mid = ThumbCentre(T);
  EXPECT_GT(Mid, Start);
  EXPECT_LT(Mid, T->ThumbRectForValue(55).CenterPoint().X);
  EXPECT_LT(T->Highlight()->BoundsRect().Right, T->ThumbRectForValue(55).Right) << "the highlight follows the thumb";

  // Released and pressed again further left during the glide: the new glide starts at the
  // thumb, not at the old target.
  Scene.Controls.MouseUp(mbLeft, {}, 10 + 115, 20);
  EXPECT_EQ(Ends, 1);
  // Letting go does not stop the glide, so the animation is still there to be read. Its current
  // value is what the next glide has to start from, or the thumb would jump.
  const float Current = T->ThumbAnimation()->CurrentValue();
  Scene.Controls.MouseDown(mbLeft, {}, 10 + 7, 20);
  EXPECT_EQ(T->Value(), 0);
  ASSERT_NE(T->ThumbAnimation(), nullptr);
  EXPECT_FLOAT_EQ(T->ThumbAnimation()->StartValue(), Current);
  EXPECT_FLOAT_EQ(ThumbCentre(T), Mid);

  // A drag follows the mouse at once.
  Scene.Controls.MouseMove({}, 10 + 7 + 19.6f * 3, 20);
  EXPECT_EQ(T->Value(), 30);
  EXPECT_EQ(T->ThumbAnimation(), nullptr);
  EXPECT_FLOAT_EQ(ThumbCentre(T), T->ThumbRectForValue(30).CenterPoint().X);
  Scene.Controls.MouseUp(mbLeft, {}, 10 + 7 + 19.6f * 3, 20);
  EXPECT_FALSE(T->IsPressed());
  EXPECT_EQ(Ends, 2);

  // Left alone, a glide ends on its target after 0.3 s.
  Scene.Controls.MouseDown(mbLeft, {}, 10 + 203, 20);
  Scene.Controls.MouseUp(mbLeft, {}, 10 + 203, 20);
  EXPECT_EQ(T->Value(), 100);
  // A little more than the 300 ms a glide takes, so the last step has run and the animation is
  // gone.
  Platform.Timers->Advance(320);
  EXPECT_EQ(T->ThumbAnimation(), nullptr);
  EXPECT_NEAR(T->Thumb()->BoundsRect().Right, 210, 1e-3);
}

TEST_F(KvTrackBar, APressBetweenWholeValuesTakesTheNearerOne) {
  T->SetMin(0);
  T->SetMax(10);
  T->SetFrequency(1);
  struct Case {
    float X, Value;
  };
  // The thumb's centre runs from 7 to 203: 19.6 a step.
  for (const Case& C : std::vector<Case>{{7, 0}, {0, 0}, {7 + 19.6f * 2.4f, 2}, {7 + 19.6f * 2.6f, 3}, {210, 10}})
    EXPECT_EQ(T->ValueAtPoint(TPointF(C.X, 10)), C.Value) << C.X;
}

TEST_F(KvTrackBar, ASiblingFollowsSilentlyInItsOwnRange) {
  auto* S = MakeBar(10, 40, 100, 20);
  S->SetMin(0);
  S->SetMax(1);
  int SiblingChanges = 0;
  S->OnChange = [&](TObject*) { ++SiblingChanges; };
  S->SetSibling(T);  // both ways: a push back would show as a change of T
  // With the two bars linked in a circle, a push has to be silent on the receiving side, otherwise
  // the values would be sent back and forth.
  T->SetSibling(S);
  T->SetMax(100);
  Changes = 0;
  // The position is passed on as a share of the range, not as a number: 50 of 0 to 100 arrives as
  // 0.5 of 0 to 1.
  T->SetValue(50);
  EXPECT_FLOAT_EQ(S->Value(), 0.5f);
  EXPECT_EQ(SiblingChanges, 0);
  EXPECT_EQ(Changes, 1) << "nothing came back";
  // One part in four of the range 0 to 100 is 25.
  EXPECT_EQ(T->GetValueInRange(1, 4), 25);
  EXPECT_EQ(T->GetVariantNoChange().AsDouble(), 50);

  // A range of nothing maps to its start.
  auto* Flat = MakeBar(10, 70, 100, 20);
  Flat->SetMin(5);
  Flat->SetMax(5);
  // Both the bar's range and the one passed in are empty, so there is no share to work out and the
  // result is Min.
  EXPECT_EQ(Flat->GetValueInRange(3, 0), 5);

  // The link is not an owning one: deleting the sibling clears it in T, and the next write must
  // cope with having no partner.
  delete S;
  EXPECT_EQ(T->Sibling(), nullptr);
  T->SetValue(10);  // nothing to push into
  EXPECT_EQ(T->Value(), 10);
}

TEST_F(KvTrackBar, ValuesAreNotStoredWhileAValueRangeActionIsLinked) {
  T->SetMin(-10);
  T->SetValue(5);
  T->SetSelectionStart(2);
  T->SetSelectionEnd(4);
  EXPECT_TRUE(T->MinStored());
  EXPECT_TRUE(T->ValueStored());
  EXPECT_TRUE(T->SelectionStartStored());
  EXPECT_TRUE(T->SelectionEndStored());
  TValueRangeAction Action(nullptr);
  // The four properties held values that would be stored a moment ago, so the link alone turns the
  // answers to false.
  T->SetAction(&Action);
  EXPECT_FALSE(T->MinStored());
  EXPECT_FALSE(T->ValueStored());
  EXPECT_FALSE(T->SelectionStartStored());
  EXPECT_FALSE(T->SelectionEndStored());
  // Unlinked before the last checks, so that false now comes from the values being zero. It also
  // detaches the bar from an action that lives only in this function.
  T->SetAction(nullptr);
  T->SetMin(0);
  T->SetValue(0);
  EXPECT_FALSE(T->MinStored());
  EXPECT_FALSE(T->ValueStored());
}

// A bitmap bar whose picture says which size it was painted at.
class TStripeBar : public TkvBitmapTrackBar {
 public:
  using TkvBitmapTrackBar::TkvBitmapTrackBar;
  // Tells a test whether the picture was made again or kept.
  int Paints = 0;

 protected:
  void PaintBitmap(TkvBitmap* B) override {
    ++Paints;
    TBitmapData D;
    // Map and Unmap have to pair up. A failed assertion returns from this method only, before any
    // pixel is touched, and the test goes on.
    ASSERT_TRUE(B->Map(TMapAccess::Write, D));
    for (int32_t Y = 0; Y < D.Height(); ++Y)
      for (int32_t X = 0; X < D.Width(); ++X) D.SetPixel(X, Y, X < D.Width() / 2 ? 0xFFFF0000 : 0xFF0000FF);
    B->Unmap(D);
  }
};

TEST_F(KvTrackBar, ABitmapBarPaintsItsTrackPictureAtTheShapesSizeAndShowsNoHighlight) {
  // A style of its own with the picture shape inside "htrack".
  auto Root = std::make_unique<TLayout>(nullptr);
  // The parts are created without an owner and hang on their parents, so moving Root into the book
  // hands over the whole tree.
  auto* Style = new TLayout(nullptr);
  Style->SetStyleName(u"test.bitmaptrack.style");
  Style->SetParent(Root.get());
  Style->SetSize(100, 20);
  auto* HTrack = new TLayout(nullptr);
  HTrack->SetStyleName(u"htrack");
  HTrack->SetParent(Style);
  HTrack->SetAlign(TAlignLayout::Client);
  auto* Bk = new TRectangle(nullptr);
  Bk->SetStyleName(u"background");
  Bk->SetParent(HTrack);
  Bk->SetAlign(TAlignLayout::Client);
  // Takes 6 off the top and the bottom of a 20 high bar, which leaves the 8 that the picture's
  // height is checked against.
  Bk->Margins()->SetTop(6);
  Bk->Margins()->SetBottom(6);
  auto* Track = new TLayout(nullptr);
  Track->SetStyleName(u"track");
  Track->SetParent(Style);
  auto* Hl = new TLayout(nullptr);
  Hl->SetStyleName(u"highlight");
  Hl->SetParent(Style);
  auto* Th = new TThumb(nullptr);
  Th->SetStyleName(u"thumb");
  Th->SetParent(Style);
  Th->SetSize(10, 20);
  TStyleBook Book(nullptr);
  // Makes the style findable by name, which the bar's lookup needs as the book is not attached to
  // the scene.
  Book.SetUseStyleManager(true);
  Book.SetStyle(std::move(Root));

  // The odd half unit shows that the picture gets a whole number of pixels: 120.5 gives 120.
  auto* B = MakeBar<TStripeBar>(10, 40, 120.5f, 20);
  B->SetStyleLookup(u"test.bitmaptrack.style");
  Paint();
  ASSERT_NE(B->Background(), nullptr);
  EXPECT_EQ(B->Background()->StyleName(), u"background") << "the shape inside \"htrack\"";
  // From here on Bk is the shape the bar itself uses, so the brush checks below look at what is
  // really drawn.
  Bk = dynamic_cast<TRectangle*>(B->Background());
  ASSERT_NE(Bk, nullptr);
  ASSERT_NE(B->Bitmap(), nullptr);
  EXPECT_EQ(B->Bitmap()->Width(), 120);
  EXPECT_EQ(B->Bitmap()->Height(), 8);
  EXPECT_EQ(Bk->Fill()->Kind(), TBrushKind::Bitmap);
  EXPECT_EQ(Bk->Fill()->Bitmap()->Bitmap()->Width(), 120);
  B->SetValue(50);
  // No selection is shown either, so the highlight is hidden by the kind of bar, not by the rule
  // that selection and highlight take turns.
  EXPECT_FALSE(B->Highlight()->Visible());
  const int Before = B->Paints;
  B->SetValue(60);
  EXPECT_EQ(B->Paints, Before) << "a value change keeps the picture";
  // The size is what makes the picture stale; the paint after it gives the bar the chance to build
  // a new one.
  B->SetWidth(80);
  Paint();
  EXPECT_EQ(B->Bitmap()->Width(), 80) << "a new size, a new picture";
  EXPECT_GT(B->Paints, Before);
}

}  // namespace
