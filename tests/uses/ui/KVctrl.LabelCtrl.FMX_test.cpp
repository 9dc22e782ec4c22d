/*
 * Checks how an auto-sized label comes by its size: it starts unmeasured, and applying its style
 * or painting the scene fits it to its text. SetUp builds both style books before a test makes a
 * label, and Paint draws the scene into a bitmap, which prepares the controls and so sets off the
 * measuring. Other tests look at what a label writes when it is streamed as text, and at where a
 * titled dialog form puts its title band, content and buttons.
 */
#include "KVctrl.LabelCtrl.FMX.h"

#include <memory>
#include <string>
#include <vector>

#include "FMX.Layouts.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KVform.BaseTitleButtons.FMX.h"
#include "TestScene.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::TTestScene;

class KvLabel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The colour state belongs to no object of the test, so it is reset before the style books are
    // built and each test starts from the same point.
    ResetInterfaceColorState();
    RegisterKVLabelCtrlClasses();
    Kit.reset(CreateKitStyleBook(nullptr));
    Controls.reset(CreateKitControlStyleBook(nullptr));
  }
  // Paints the whole scene (every control is prepared first). Each test writes a picture
  // of its own: ctest runs the tests of this fixture side by side, and two of them
  // writing one file at once fail on the file's sharing lock.
  void Paint() {
    TBitmap Target(200, 100);
    lmrtest::PaintScene(Scene, Target,
                        std::string("kvlabel-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  // Declared last and therefore destroyed first, while both style books still exist.
  TTestScene Scene;
};

TEST_F(KvLabel, StartsAutoSizedWithoutTabStopInTheKitStyle) {
  // A local label dies at the end of the test body, before the fixture's Scene that is its parent.
  TkvLabel L(nullptr);
  EXPECT_TRUE(L.AutoSize());
  EXPECT_FALSE(L.TabStop());
  EXPECT_EQ(L.StyleLookup(), u"kv.label.style");
  L.SetParent(&Scene);
  L.ApplyStyleLookup();
  EXPECT_NE(L.FindStyleResource(u"text"), nullptr);
  // The names are asked of the style manager, not of a book: creating the two books in SetUp is
  // enough to make their styles available everywhere.
  for (const char16_t* Name : {u"kv.edit.style", u"kv.label.style", u"kv.label.semibold.style", u"kv.label.title.style",
                               u"kv.label.subtitle.style", u"kv.timeedit.style", u"kv.dateedit.style"})
    EXPECT_NE(TStyleManager::FindStyleResource(Name), nullptr) << UTF16ToUTF8(Name);
}

TEST_F(KvLabel, AnUnmeasuredLabelOfNoSizeIsPaintedThroughAOnePixelUpdateRect) {
  auto* L = new TkvLabel(nullptr);
  L->Position()->SetPoint(TPointF(20, 30));
  L->SetWordWrap(false);  // a wrapping label keeps its width
  L->SetSize(0, 0);
  L->SetText(u"Amazing grace");
  L->SetParent(&Scene);
  EXPECT_TRUE(L->NeedFitSize());
  // A label of size 0 x 0 would have an empty rectangle, would never be painted and so never be
  // measured. Until it is fitted it reports one pixel at its position instead: (20, 30) gives (20,
  // 30)-(21, 31).
  EXPECT_EQ(L->UpdateRect(), TRectF(20, 30, 21, 31));
  EXPECT_FALSE(L->PreparedForPaint());
  Paint();
  EXPECT_TRUE(L->PreparedForPaint());
  EXPECT_FALSE(L->NeedFitSize());
  EXPECT_GT(L->Width(), 50);
  EXPECT_GT(L->Height(), 10);
  const TRectF R = L->UpdateRect();
  EXPECT_GE(R.Width(), L->Width()) << "measured: the library's own rectangle";

  // A new style measures it again.
  L->SetSize(0, 0);
  // NeedStyleLookup makes the label ask for its style again and ApplyStyleLookup does so at once,
  // so the width returns without another Paint.
  L->NeedStyleLookup();
  L->ApplyStyleLookup();
  EXPECT_GT(L->Width(), 50);
}

TEST_F(KvLabel, WithoutAutoSizeTheLibrarysRectangleStaysAtZeroSize) {
  auto* L = new TkvLabel(nullptr);
  // With AutoSize off no measuring is pending, so there is no one-pixel rectangle, and painting
  // leaves the width at 0.
  L->SetAutoSize(false);
  L->Position()->SetPoint(TPointF(20, 30));
  L->SetSize(0, 0);
  L->SetText(u"Amazing grace");
  L->SetParent(&Scene);
  const TRectF R = L->UpdateRect();
  EXPECT_NE(R, TRectF(20, 30, 21, 31));
  Paint();
  EXPECT_EQ(L->Width(), 0);
}

// A change of the application's style restyles every label: the auto-sized ones fit their texts
// again (whatever size they were given meanwhile), one whose AutoSize is off keeps its size.
TEST_F(KvLabel, SwitchingTheApplicationsStyleFitsEveryAutoSizedLabelAgain) {
  struct TCase {
    const char16_t* Text;
    bool AutoSize;
  };
  const TCase Cases[] = {{u"Amazing grace", true}, {u"Be Thou My Vision", true}, {u"It Is Well", false}};
  std::vector<TkvLabel*> Labels;
  for (const TCase& C : Cases) {
    auto* L = new TkvLabel(nullptr);
    L->SetWordWrap(false);
    L->SetAutoSize(C.AutoSize);
    // All three start at 40 x 17; after the first Paint only the last, which is not auto-sized,
    // must still be 40 wide.
    L->SetSize(40, 17);
    L->SetText(C.Text);
    L->Position()->SetPoint(TPointF(0, 20.0f * float(Labels.size())));
    L->SetParent(&Scene);
    Labels.push_back(L);
  }
  Paint();
  std::vector<float> Fitted;
  for (TkvLabel* L : Labels) Fitted.push_back(L->Width());
  EXPECT_GT(Fitted[1], Fitted[0]);
  EXPECT_EQ(Fitted[2], 40);
  // Zeroing the sizes makes sure that the widths checked below come from a new fitting and are not
  // left over from the first one.
  for (TkvLabel* L : Labels) L->SetSize(0, 0);
  TStyleManager::NotifyStyleChanged();
  Paint();
  for (size_t I = 0; I < Labels.size(); ++I) {
    SCOPED_TRACE(UTF16ToUTF8(Cases[I].Text));
    EXPECT_FALSE(Labels[I]->NeedFitSize() && Cases[I].AutoSize);
    // The texts are unchanged, so a refitted label must reach exactly its first width, while the
    // third keeps the 0 it was just given.
    EXPECT_EQ(Labels[I]->Width(), Cases[I].AutoSize ? Fitted[I] : 0);
    EXPECT_EQ(Labels[I]->Height() > 0, Cases[I].AutoSize);
  }
}

TEST_F(KvLabel, TheKitStyleIsNotStoredAnotherOneIs) {
  TLayout Root(nullptr);
  auto* A = new TkvLabel(&Root);
  A->SetName(u"Label_A");
  A->SetParent(&Root);
  auto* B = new TkvLabel(&Root);
  B->SetName(u"Label_B");
  B->SetParent(&Root);
  B->SetStyleLookup(u"kv.label.semibold.style");
  // The two searches below cannot be confused: "kv.label.semibold.style" does not contain
  // "kv.label.style", so Label_B's stored style cannot hide a wrongly stored default of Label_A.
  const std::string Text = UTF16ToUTF8(ComponentToText(&Root));
  EXPECT_EQ(Text.find("kv.label.style"), std::string::npos) << Text;
  EXPECT_NE(Text.find("kv.label.semibold.style"), std::string::npos) << Text;
  EXPECT_EQ(Text.find("AutoSize"), std::string::npos) << "on is the default: " << Text;
  EXPECT_EQ(Text.find("TabStop"), std::string::npos) << "off is the default: " << Text;
}

TEST_F(KvLabel, TheTitledDialogBaseHasItsTitleBandAboveContentAndButtons) {
  RegisterKVformBaseTitleButtonsClasses();
  // The platform is made before the form and, as a local declared earlier, outlives it.
  TFakePlatform Platform;
  std::unique_ptr<TForm_BaseTitleButtons> Form(TCommonCustomForm::Create<TForm_BaseTitleButtons>(nullptr));
  ASSERT_NE(Form->Layout_Title, nullptr);
  ASSERT_NE(Form->Glyph_Icon, nullptr);
  ASSERT_NE(Form->Label_Title, nullptr);
  ASSERT_NE(Form->Label_SubTitle, nullptr);
  ASSERT_NE(Form->Layout_Content, nullptr);
  ASSERT_NE(Form->Layout_Buttons, nullptr);
  TBitmap Icon(36, 36);
  Form->Glyph_Icon->SetBitmap(&Icon);
  EXPECT_TRUE(Form->Glyph_Icon->Visible());
  Form->Label_Title->SetText(u"Song properties");
  Form->Label_SubTitle->SetText(u"Amazing Grace");
  Form->SetBoundsF(0, 0, 480, 320);
  Form->Show();
  Form->Invalidate();
  Form->PaintUpdateRects();
  const TSizeF Client = Form->ClientSize();
  // The expected edges come from the client size, since the form's bounds may include a border.
  // The title band takes 58 at the top and the buttons 39 at the bottom; a client height of 320
  // would leave the content 58 to 281.
  EXPECT_EQ(Form->Layout_Title->BoundsRect(), TRectF(0, 0, Client.cx, 58));
  EXPECT_EQ(Form->Layout_Content->BoundsRect(), TRectF(0, 58, Client.cx, Client.cy - 39));
  EXPECT_EQ(Form->Layout_Buttons->BoundsRect().Top, Client.cy - 39);
  // The two labels stack beside the icon.
  const TRectF T = Form->Label_Title->AbsoluteRect(), S = Form->Label_SubTitle->AbsoluteRect();
  EXPECT_GE(T.Left, Form->Glyph_Icon->AbsoluteRect().Right);
  EXPECT_GT(T.Height(), 0);
  EXPECT_GE(S.Top, T.Bottom);
  EXPECT_LE(S.Bottom, Form->Layout_Title->AbsoluteRect().Bottom);
}

}  // namespace
