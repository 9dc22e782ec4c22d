// The collapsible areas of the editor frames on the Qt host: HideOrShowArea's animations
// and quick path; the inspector card's heights, its open state read from and stored into
// the window settings, a click that animates to the height the contents have by then, a
// fixed card that ignores the mouse, the contents swapped without being freed, the margin
// kept clear of an enclosing scroll box's vertical bar, and each header's caption drawn in
// that card's own header, fixed or not.
#include "LMframe.InspectorCard.FMX.h"

#include <memory>
#include <utility>
#include <vector>

#include "EditorFramesQtFixture.h"
#include "FMX.Ani.h"
#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "LM.Inspector.Shared.FMX.h"
#include "LM.Options.h"

namespace {

using lmrtest::EditorFramesQt;

using HideOrShowAreaQt = EditorFramesQt;

// Table-driven: two animated and two quick calls run against a fresh set of controls, so no case
// inherits values from the one before. The direction comes from the button's selected state, which
// is set before the call.
TEST_F(HideOrShowAreaQt, OpensAndClosesByTheButtonAnimatedOrAtOnce) {
  struct Case {
    // -1 in the expected columns means that the value written before the call is still there: the
    // quick path sets neither start nor stop values. ContentsHeight is 77, the height given below,
    // wherever the contents must be left alone.
    bool Selected, Quick;
    float OpacityFrom, OpacityTo, SizeFrom, SizeTo, ContentsHeight;
  };
  const Case Cases[] = {
      {true, false, 0, 1, 30, 150, 77},  // opening: fade in, grow; the contents are left alone
      {false, false, 1, 0, 150, 30, 77},
      {true, true, -1, -1, -1, -1, 120},  // quick: the contents take the difference at once
      {false, true, -1, -1, -1, -1, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "selected " << C.Selected << " quick " << C.Quick);
    // Root lives on the stack and owns the button, the contents and both animations, so they go
    // with it at the end of each pass. It is both the parent of the size animation and the control
    // whose Height that animation drives.
    TLayout Root(nullptr);
    Root.SetParent(Form.get());
    auto* Button = new TkvSpeedButton(&Root);
    Button->SetParent(&Root);
    Button->SetStaysSelected(true);
    Button->SetIsSelectedNoCheck(C.Selected);
    auto* Contents = new TLayout(&Root);
    Contents->SetParent(&Root);
    Contents->SetHeight(77);
    auto* Size = new TFloatAnimation(&Root);
    Size->SetParent(&Root);
    Size->SetPropertyName(u"Height");
    auto* Opacity = new TFloatAnimation(&Root);
    // The opacity animation hangs under the contents, not under Root, because an animation acts on
    // its parent: the area fades while Root changes its height.
    Opacity->SetParent(Contents);
    Opacity->SetPropertyName(u"Opacity");
    // Values the call must replace.
    Size->SetStartValue(-1);
    Size->SetStopValue(-1);
    Opacity->SetStartValue(-1);
    Opacity->SetStopValue(-1);
    // In the quick cases the contents get the difference of the two heights, 150 - 30 = 120, when
    // opening and 0 when closing. The collapsed and expanded heights are passed in the same order
    // for both directions.
    TkvInspectorShared::HideOrShowArea(Button, 30, 150, Contents, Size, Opacity, C.Quick);
    // Duration and interpolation are expected on the quick path too, so these checks stand outside
    // the animated branch.
    EXPECT_FLOAT_EQ(Size->Duration(), 0.25f);
    EXPECT_FLOAT_EQ(Opacity->Duration(), 0.25f);
    EXPECT_EQ(Size->Interpolation(), TInterpolationType::Sinusoidal);
    EXPECT_EQ(Size->AnimationType(), TAnimationType::InOut);
    EXPECT_EQ(Opacity->Interpolation(), TInterpolationType::Quintic);
    EXPECT_FLOAT_EQ(Opacity->StartValue(), C.OpacityFrom);
    EXPECT_FLOAT_EQ(Opacity->StopValue(), C.OpacityTo);
    EXPECT_FLOAT_EQ(Size->StartValue(), C.SizeFrom);
    EXPECT_FLOAT_EQ(Size->StopValue(), C.SizeTo);
    EXPECT_FLOAT_EQ(Contents->Height(), C.ContentsHeight);
    EXPECT_EQ(Size->Running(), !C.Quick);
    EXPECT_EQ(Opacity->Running(), !C.Quick);
    // Stopping a running animation puts its property at the stop value, which lets the end state
    // be checked without waiting out the 0.25 duration.
    Size->Stop();
    Opacity->Stop();
    if (!C.Quick) {
      EXPECT_FLOAT_EQ(Root.Height(), C.SizeTo) << "the size animation ends at its stop value";
      EXPECT_FLOAT_EQ(Contents->Opacity(), C.OpacityTo);
    }
    // Root is taken off the form before it goes out of scope, so the form holds no child that is
    // about to be destroyed.
    Root.SetParent(nullptr);
  }
}

// Gives each test a top-aligned card with a body 120 high. InitSettings is left to the tests,
// since the open state and the settings name are what they vary.
class InspectorCardQt : public EditorFramesQt {
 protected:
  void SetUp() override {
    EditorFramesQt::SetUp();
    Card = TFrame_InspectorCard::Create(Form.get());
    Card->SetParent(Form.get());
    Card->SetAlign(TAlignLayout::Top);
    Card->Button_Header->SetText(u"Slide Transition");
    Body = NewBody(120);
    Card->SetContent(Body);
  }
  // The layout is owned by the form but has no parent yet; SetContent or the test places it.
  TLayout* NewBody(float Height) {
    auto* L = new TLayout(Form.get());
    L->SetHeight(Height);
    return L;
  }
  // Runs the card's size animation to its end.
  void FinishAnimation() {
    // A tick of 1 is enough to bring both animations to their stop values, so the tests can check
    // the final height and opacity without waiting in real time.
    Card->Animation_Size->ProcessTick(1);
    Card->Animation_Opacity->ProcessTick(1);
  }

  // Neither pointer owns its object: both are created with the form as owner.
  TFrame_InspectorCard* Card = nullptr;
  TLayout* Body = nullptr;
};

TEST_F(InspectorCardQt, HeightsFollowTheStateAndTheContents) {
  // The designed header (30) and bottom rule (1).
  EXPECT_FLOAT_EQ(Card->CollapsedHeight(), 31);
  // Header and rule plus the body: 31 + 120 = 151. This height is available before InitSettings
  // has chosen a state.
  EXPECT_FLOAT_EQ(Card->ExpandedHeight(), 151);
  Card->InitSettings(u"", true);
  EXPECT_TRUE(Card->Button_Header->IsSelected());
  EXPECT_FLOAT_EQ(Card->Height(), 151);
  // No call on the card is needed: resizing the body alone moves the open card to 31 + 140 = 171.
  Body->SetHeight(140);
  EXPECT_FLOAT_EQ(Card->Height(), 171) << "an open card follows its contents";
  EXPECT_FLOAT_EQ(Card->Layout_Clip->Height(), 140) << "the clip area holds the contents exactly";

  Card->InitSettings(u"", false);
  EXPECT_FLOAT_EQ(Card->Height(), 31);
  // Closed, the card only takes note of the new contents: ExpandedHeight becomes 31 + 200 = 231
  // while Height stays 31.
  Body->SetHeight(200);
  EXPECT_FLOAT_EQ(Card->Height(), 31) << "a closed card keeps the header's height";
  EXPECT_FLOAT_EQ(Card->ExpandedHeight(), 231);
}

TEST_F(InspectorCardQt, AClickAnimatesToTheNewHeightAndStoresTheStateUnderItsName) {
  const String Name = u"Card_Test_Click";
  // The stored state is the opposite of the default passed next, so the result shows which of the
  // two was used.
  GetOptions()->SaveIsExpanded(Name, false);
  Card->InitSettings(Name, true);
  EXPECT_FALSE(Card->Button_Header->IsSelected()) << "the stored state wins over the default";
  EXPECT_FLOAT_EQ(Card->Height(), 31);
  // Resized while the card is closed, so an expanded height remembered from InitSettings would
  // give 151 instead of 31 + 160 = 191.
  Body->SetHeight(160);
  ShowForm();

  Click(Card->Button_Header);
  EXPECT_TRUE(Card->Button_Header->IsSelected());
  // The click may have run events long enough for the animation to finish, so either a running
  // animation or the final height is accepted.
  EXPECT_TRUE(Card->Animation_Size->Running() || Card->Height() == 191);
  EXPECT_FLOAT_EQ(Card->Animation_Size->StopValue(), 191) << "to the height the contents have now";
  FinishAnimation();
  EXPECT_FLOAT_EQ(Card->Height(), 191);
  EXPECT_FLOAT_EQ(Card->Layout_Clip->Opacity(), 1);
  // Starts as the opposite of the expected state; if nothing were stored under the name, the check
  // would fail. The same holds for the true set before the second load.
  bool Stored = false;
  GetOptions()->LoadIsExpanded(Name, Stored);
  EXPECT_TRUE(Stored);

  QTest::qWait(300);  // past the kit's guard against a second press right after a release
  Click(Card->Button_Header);
  FinishAnimation();
  EXPECT_FLOAT_EQ(Card->Height(), 31);
  EXPECT_FLOAT_EQ(Card->Layout_Clip->Opacity(), 0);
  Stored = true;
  GetOptions()->LoadIsExpanded(Name, Stored);
  EXPECT_FALSE(Stored);

  // A second card of the same name starts closed without animating.
  auto* Other = TFrame_InspectorCard::Create(Form.get());
  Other->SetContent(NewBody(50));
  // The default asks for an open card, which would be 31 + 50 = 81 high; the state stored by the
  // second click above keeps it at 31.
  Other->InitSettings(Name, true);
  EXPECT_FALSE(Other->Button_Header->IsSelected());
  EXPECT_FALSE(Other->Animation_Size->Running());
  EXPECT_FLOAT_EQ(Other->Height(), 31);
}

TEST_F(InspectorCardQt, ACardWithoutANameStoresNothing) {
  const String Name = u"Card_Test_Unnamed";
  Card->InitSettings(u"", false);
  ShowForm();
  Click(Card->Button_Header);
  FinishAnimation();
  // The click still opens the card without a settings name: 31 + 120 = 151.
  EXPECT_FLOAT_EQ(Card->Height(), 151);
  bool Stored = false;
  GetOptions()->LoadIsExpanded(Name, Stored);
  EXPECT_FALSE(Stored);
  EXPECT_TRUE(Card->SettingsName().empty());
}

TEST_F(InspectorCardQt, AFixedCardStaysOpenAndIgnoresTheMouse) {
  // Closed first, so that SetCanCollapse(false) has to open the card itself.
  Card->InitSettings(u"Card_Test_Fixed", false);
  Card->SetCanCollapse(false);
  EXPECT_TRUE(Card->Button_Header->IsSelected());
  EXPECT_EQ(Card->Button_Header->StyleLookup(), u"kv.button.expand.noicon.style");
  EXPECT_FALSE(Card->Button_Header->HitTest());
  EXPECT_EQ(Card->Layout_Contents->Align(), TAlignLayout::Top);
  EXPECT_FLOAT_EQ(Card->Height(), Card->ExpandedHeight());
  ShowForm();
  // With HitTest off the press does not reach the button, so neither the selection nor the height
  // may change.
  Click(Card->Button_Header);
  EXPECT_TRUE(Card->Button_Header->IsSelected());
  EXPECT_FALSE(Card->Animation_Size->Running());
  EXPECT_FLOAT_EQ(Card->Height(), 151);
  // A fixed card keeps following its contents: 31 + 90 = 121.
  Body->SetHeight(90);
  EXPECT_FLOAT_EQ(Card->Height(), 121);

  // Turning collapsing back on must undo each of the three changes: the look, the hit test and the
  // alignment of the contents.
  Card->SetCanCollapse(true);
  EXPECT_EQ(Card->Button_Header->StyleLookup(), u"kv.button.expand.style");
  EXPECT_TRUE(Card->Button_Header->HitTest());
  EXPECT_EQ(Card->Layout_Contents->Align(), TAlignLayout::Bottom);
}

// A page of cards as the option pages make them (fixed cards put around content layouts)
// below a collapsible one: each header shows its caption inside that card's header, not
// somewhere else on the page, and not missing from a fixed card's look.
TEST_F(InspectorCardQt, EachHeaderCaptionSitsInItsOwnCardsHeader) {
  Card->InitSettings(u"", true);
  // A light page behind the cards, to look at.
  auto* Back = new TRectangle(Form.get());
  Back->SetParent(Form.get());
  Back->SetAlign(TAlignLayout::Contents);
  // First among the form's children, so the rectangle is painted behind the cards.
  Back->SetIndex(0);
  Back->Stroke()->SetKind(TBrushKind::None);
  auto* Page = new TLayout(Form.get());
  Page->SetParent(Form.get());
  Page->SetAlign(TAlignLayout::Client);
  std::vector<std::pair<TFrame_InspectorCard*, String>> Cards{{Card, u"Slide Transition"}};
  for (const char16_t* Header : {u"General", u"Remote Control"}) {
    TLayout* Content = NewBody(40);
    // Each content layout already has its place on the page before CreateAround puts a card around
    // it.
    Content->SetParent(Page);
    Content->SetAlign(TAlignLayout::Top);
    // The first letter of the header makes the component name, Frame_G and Frame_R. Names must
    // differ within one owner, so another header added here needs its own first letter.
    Cards.emplace_back(TFrame_InspectorCard::CreateAround(Form.get(), Content, String(u"Frame_") + Header[0], Header,
                                                          TAlignLayout::Top),
                       Header);
  }
  ShowForm();
  SavePicture("inspector-cards.png");
  for (const auto& [C, Header] : Cards) {
    SCOPED_TRACE(UTF16ToUTF8(Header));
    // Looked up after ShowForm, since the caption is part of the button's applied style and not a
    // member of the card.
    auto* Caption = dynamic_cast<TText*>(C->Button_Header->FindStyleResource(u"text"));
    ASSERT_NE(Caption, nullptr) << "the header's look has a caption";
    EXPECT_EQ(Caption->Text(), Header);
    EXPECT_TRUE(Caption->ParentedVisible());
    // Absolute rectangles put the header and the caption in the same coordinates, though they have
    // different parents.
    const TRectF Own = C->Layout_Header->AbsoluteRect();
    const TRectF Text = Caption->AbsoluteRect();
    // Keeps a caption of no size from passing the containment check that follows.
    EXPECT_GT(Text.Width(), 20) << "the caption is laid out";
    EXPECT_TRUE(Own.Contains(Text)) << "caption " << Text.Left << "," << Text.Top << " " << Text.Width() << "x"
                                    << Text.Height() << " outside the header " << Own.Left << "," << Own.Top << " "
                                    << Own.Width() << "x" << Own.Height();
  }
}

TEST_F(InspectorCardQt, NewContentsReplaceTheOldWithoutFreeingThem) {
  Card->InitSettings(u"", true);
  TLayout* Next = NewBody(60);
  // Setting the contents the card already has must not take them out.
  Card->SetContent(Body);
  EXPECT_EQ(Body->Parent(), Card->Layout_Contents);
  Card->SetContent(Next);
  EXPECT_EQ(Body->Parent(), nullptr) << "taken out, still alive";
  EXPECT_EQ(Next->Parent(), Card->Layout_Contents);
  EXPECT_EQ(Next->Align(), TAlignLayout::Top);
  EXPECT_FLOAT_EQ(Card->Height(), 91);
  // The card has let go of the body, so it can be deleted here; Body must not be used after this.
  delete Body;
}

// The right margin is the bar's width less 6, but not below 0: 18 gives 12, 10 gives 4, while 6
// and 5 both give 0. The header and the bottom splitter take the same amount as a negative margin,
// which cancels it for them.
TEST_F(InspectorCardQt, KeepsClearOfTheScrollBarsWidthLessSix) {
  auto* Box = new TkvScrollBox(Form.get());
  Box->SetParent(Form.get());
  Box->SetAlign(TAlignLayout::Client);
  Card->SetParent(Box);
  Card->InitSettings(u"", true);
  ShowForm();
  ASSERT_EQ(Card->ScrollBox(), Box);
  ASSERT_NE(Box->VScrollBar(), nullptr);
  struct Case {
    float BarWidth, Margin;
  };
  for (const Case& C : {Case{18, 12}, Case{5, 0}, Case{6, 0}, Case{10, 4}}) {
    SCOPED_TRACE(C.BarWidth);
    Box->VScrollBar()->SetWidth(C.BarWidth);
    Card->Repaint();
    Pump();
    // Called directly, so the margins are up to date here whether or not the pumped events painted
    // the card.
    Card->PrepareForPaint();
    EXPECT_FLOAT_EQ(Card->Layout_Main->Margins()->Right(), C.Margin);
    EXPECT_FLOAT_EQ(Card->Layout_Header->Margins()->Right(), -C.Margin) << "the header reaches the card's edge";
    EXPECT_FLOAT_EQ(Card->Splitter_Bottom->Margins()->Right(), -C.Margin);
  }
  // The scroll box is tied to the card's place in the tree: moving the card out must clear it.
  Card->SetParent(Form.get());
  EXPECT_EQ(Card->ScrollBox(), nullptr);
}

}  // namespace
