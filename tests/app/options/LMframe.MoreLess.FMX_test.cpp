// The more/less expander on the Qt host: the footer's text follows the state, a state read
// from and stored into the window settings under its name (nothing stored without one),
// contents that grow while closed leave the frame closed and the next opening animates to
// the new height, and contents swapped without being freed.
#include "LMframe.MoreLess.FMX.h"

#include "EditorFramesQtFixture.h"
#include "FMX.Ani.h"
#include "FMX.Layouts.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "LM.Options.h"

namespace {

class MoreLessQt : public lmrtest::EditorFramesQt {
 protected:
  void SetUp() override {
    EditorFramesQt::SetUp();
    Frame = TFrame_MoreLess::Create(Form.get());
    Frame->SetParent(Form.get());
    Frame->SetAlign(TAlignLayout::Top);
    Body = new TLayout(Form.get());
    Body->SetHeight(100);
    Frame->SetContent(Body);
  }
  void Finish() {
    Frame->Animation_Size->ProcessTick(1);
    Frame->Animation_Opacity->ProcessTick(1);
  }
  void ClickFooter() {
    QTest::qWait(300);  // past the kit's guard against a press right after a release
    Click(Frame->Button_Footer);
  }

  TFrame_MoreLess* Frame = nullptr;
  TLayout* Body = nullptr;
};

TEST_F(MoreLessQt, AnUnnamedFrameTakesTheDefaultAndStoresNothing) {
  // The footer (22) with its margins (3 above, 3 below).
  EXPECT_FLOAT_EQ(Frame->CollapsedHeight(), 28);
  Frame->InitSettings(u"", false);
  EXPECT_EQ(Frame->Button_Footer->Text(), u"Show More");
  EXPECT_FLOAT_EQ(Frame->Height(), 28);

  Body->SetHeight(150);
  EXPECT_FLOAT_EQ(Frame->Height(), 28) << "growing contents leave a closed frame closed";
  ShowForm();
  ClickFooter();
  EXPECT_TRUE(Frame->IsExpanded());
  EXPECT_EQ(Frame->Button_Footer->Text(), u"Show Less");
  EXPECT_FLOAT_EQ(Frame->Animation_Size->StartValue(), 28);
  EXPECT_FLOAT_EQ(Frame->Animation_Size->StopValue(), 178) << "to the height the contents have now";
  Finish();
  EXPECT_FLOAT_EQ(Frame->Height(), 178);
  EXPECT_FLOAT_EQ(Frame->Layout_Clip->Opacity(), 1);

  ClickFooter();
  Finish();
  EXPECT_FALSE(Frame->IsExpanded());
  EXPECT_EQ(Frame->Button_Footer->Text(), u"Show More");
  EXPECT_FLOAT_EQ(Frame->Height(), 28);
  EXPECT_TRUE(Frame->SettingsName().empty());
}

TEST_F(MoreLessQt, ANamedFrameReadsAndStoresItsState) {
  const String Name = u"MoreLess_Test_Named";
  GetOptions()->SaveIsExpanded(Name, true);
  Frame->InitSettings(Name, false);
  EXPECT_TRUE(Frame->IsExpanded()) << "the stored state wins over the default";
  EXPECT_EQ(Frame->Button_Footer->Text(), u"Show Less");
  EXPECT_FLOAT_EQ(Frame->Height(), 128);
  ShowForm();
  ClickFooter();
  Finish();
  bool Stored = true;
  GetOptions()->LoadIsExpanded(Name, Stored);
  EXPECT_FALSE(Stored);
  EXPECT_FLOAT_EQ(Frame->Height(), 28);
}

TEST_F(MoreLessQt, NewContentsReplaceTheOldWithoutFreeingThem) {
  Frame->InitSettings(u"", true);
  Frame->SetContent(Body);
  EXPECT_EQ(Body->Parent(), Frame->Layout_Contents);
  auto* Next = new TLayout(Form.get());
  Next->SetHeight(40);
  Frame->SetContent(Next);
  EXPECT_EQ(Body->Parent(), nullptr);
  EXPECT_EQ(Next->Parent(), Frame->Layout_Contents);
  EXPECT_EQ(Next->Align(), TAlignLayout::Top);
  EXPECT_FLOAT_EQ(Frame->Height(), 68);
  delete Body;
}

}  // namespace
