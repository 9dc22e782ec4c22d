// The transition selector popup on the Qt host over the shipped transitions: "None" first
// with its rule, then every installed transition in the registry's order with unique row
// names and no preview area; "None" alone without a registry; marking a UID; a click on a
// row reports its UID and closes with 1 ("None": an empty UID) and reports no preview when
// freed; Escape reports nothing selected and an empty preview when freed.
#include "LMframe.PopupTransitionSelector.FMX.h"

#include <QTimer>
#include <memory>
#include <vector>

#include "EditorFramesQtFixture.h"
#include "FMX.Objects.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "LM.PresentationsTransition8.h"
#include "LMframe.PopupTransitionSelector.Item.FMX.h"
#include "System.SysUtils.h"

namespace {

// The UIDs passed to OnSelect and OnPreview, in the order of the calls. An empty string in a list
// is a report with an empty UID; an empty list means that the event never fired.
struct TReport {
  std::vector<String> Selected;
  std::vector<String> Previewed;
};

// The tests build a popup with Make, whose handlers record into Report, and queue their input with
// During before they call Popup, which blocks until the popup closes. They then compare its result
// with Report, and free the popup themselves where the report made on freeing matters.
class TransitionSelectorQt : public lmrtest::EditorFramesQt {
 protected:
  void SetUp() override {
    EditorFramesQt::SetUp();
    Target = new TkvSpeedButton(Form.get());
    Target->SetParent(Form.get());
    Target->SetBounds(10, 10, 120, 24);
  }
  // The popup has no owner, so the returned pointer alone frees it. Its handlers write to the
  // fixture's Report, which outlives it, so a report made while it is being freed can still be
  // read.
  std::unique_ptr<TFrame_PopupTransitionSelector> Make(TkvPresentationsTransition* Transitions) {
    std::unique_ptr<TFrame_PopupTransitionSelector> P(TFrame_PopupTransitionSelector::Create(nullptr, Transitions));
    P->OnSelect = [this](TObject*, const String& UID) { Report.Selected.push_back(UID); };
    P->OnPreview = [this](TObject*, const String& UID) { Report.Previewed.push_back(UID); };
    return P;
  }
  // The registry keeps the position of the enumeration itself, as EnumNextItem takes no argument.
  // The UIDs are therefore collected in full before a popup is built from the same registry.
  std::vector<String> InstalledUIDs() {
    std::vector<String> UIDs;
    TkvPresentationsTransition& T = GlobalPresentationsTransition();
    for (auto Item = T.EnumFirstItem(); Item; Item = T.EnumNextItem()) UIDs.push_back(Item->UID);
    return UIDs;
  }
  // Runs Act once the popup P is up.
  void During(TFrame_PopupTransitionSelector* P, std::function<void()> Act) {
    // P and Act are captured by value because During returns before the timer fires. If the popup
    // form is missing, the assertion leaves only this lambda and Act does not run.
    QTimer::singleShot(80, [this, P, Act] {
      Pump();
      ASSERT_NE(P->Popup_Main->PopupForm(), nullptr);
      Act();
    });
  }

  TkvSpeedButton* Target = nullptr;
  TReport Report;
};

TEST_F(TransitionSelectorQt, WithoutInstalledTransitionsOnlyNoneIsListed) {
  auto P = Make(nullptr);
  ASSERT_EQ(P->ItemCount(), 1);
  TFrame_PopupTransitionSelectorItem* None = P->Item(0);
  EXPECT_EQ(None->UID(), u"");
  EXPECT_EQ(None->NameText(), u"None");
  EXPECT_TRUE(None->Splitter_Bottom->Visible());
  EXPECT_FLOAT_EQ(None->Height(), 28 + 9) << "the row grows by the rule's outer height";
  EXPECT_FLOAT_EQ(None->Margins()->Top(), 8);
  EXPECT_EQ(None->Parent(), P->ScrollBox_Main->Content());
}

TEST_F(TransitionSelectorQt, ListsTheInstalledTransitionsInTheRegistrysOrder) {
  const std::vector<String> UIDs = InstalledUIDs();
  ASSERT_GE(UIDs.size(), 2u) << "the shipped transitions";
  auto P = Make(&GlobalPresentationsTransition());
  // One row more than the registry has, for "None" in row 0; a transition at index I - 1 is
  // therefore in row I.
  ASSERT_EQ(P->ItemCount(), int32_t(UIDs.size()) + 1);
  EXPECT_EQ(P->Item(0)->UID(), u"");
  std::vector<String> Names;
  for (int32_t I = 1; I < P->ItemCount(); ++I) {
    TFrame_PopupTransitionSelectorItem* Row = P->Item(I);
    EXPECT_EQ(Row->UID(), UIDs[size_t(I - 1)]);
    EXPECT_FALSE(Row->Splitter_Bottom->Visible());
    // The first transition keeps a distance of 8 from the rule under "None"; the rows after it
    // follow without a gap.
    EXPECT_FLOAT_EQ(Row->Margins()->Top(), I == 1 ? 8 : 0);
    EXPECT_FALSE(Row->ShowPreview()) << "rows are built before a preview could be asked for";
    EXPECT_EQ(Row->SpeedButton_Name->Text(), Row->NameText());
    // 23 is the length of the prefix; what follows it differs from row to row.
    EXPECT_EQ(Row->Name().substr(0, 23), u"TransitionSelectorItem_");
    Names.push_back(Row->Name());
  }
  // P is still alive, so the rows of both popups exist at once and their names must not clash.
  auto Q = Make(&GlobalPresentationsTransition());
  EXPECT_NE(Q->Item(1)->Name(), P->Item(1)->Name()) << "row names stay unique across popups";

  // Marking: the row of the UID, the others cleared; an unknown UID marks nothing.
  P->SetSelectedTransition(UIDs[1]);
  for (int32_t I = 0; I < P->ItemCount(); ++I) EXPECT_EQ(P->Item(I)->Selected(), I == 2) << I;
  P->SetSelectedTransition(UIDs[0]);
  for (int32_t I = 0; I < P->ItemCount(); ++I) EXPECT_EQ(P->Item(I)->Selected(), I == 1) << I;
  P->SetSelectedTransition(u"{no-such-transition}");
  // Row 1 keeps its mark from the call before, while SelectedTransition already returns the
  // unknown UID: the mark and the value can differ.
  EXPECT_TRUE(P->Item(1)->Selected());
  EXPECT_EQ(P->SelectedTransition(), u"{no-such-transition}");
}

TEST_F(TransitionSelectorQt, AClickReportsTheRowAndClosesWithOne) {
  const std::vector<String> UIDs = InstalledUIDs();
  ASSERT_FALSE(UIDs.empty());
  ShowForm();
  struct Case {
    int32_t Row;
    String Want;
  };
  for (const Case& C : {Case{1, UIDs[0]}, Case{0, String()}}) {
    Report = {};
    auto P = Make(&GlobalPresentationsTransition());
    // Row 1 is marked in both rounds, so the first clicks a row that is already marked and must
    // still report it, and the second has to move the mark to "None".
    P->SetSelectedTransition(UIDs[0]);
    TFrame_PopupTransitionSelector* Raw = P.get();
    During(Raw, [&] {
      if (C.Row == 1) SavePicture("transition-selector.png", Raw->Popup_Main->PopupForm());
      Click(Raw->Item(C.Row)->SpeedButton_Name, Raw->Popup_Main->PopupForm());
    });
    EXPECT_EQ(P->Popup(Target, TPlacement::Bottom, false), mrOk);
    ASSERT_EQ(Report.Selected.size(), 1u);
    EXPECT_EQ(Report.Selected[0], C.Want);
    EXPECT_TRUE(P->Item(C.Row)->Selected());
    // Freed by hand so that a preview reported on freeing would be in Report before the next
    // check.
    P.reset();
    EXPECT_TRUE(Report.Previewed.empty()) << "closed by a row: no preview on freeing";
  }
}

TEST_F(TransitionSelectorQt, EscapeSelectsNothingAndReportsAnEmptyPreviewWhenFreed) {
  ShowForm();
  auto P = Make(&GlobalPresentationsTransition());
  TFrame_PopupTransitionSelector* Raw = P.get();
  During(Raw, [&] {
    QTest::keyClick(Widget(Raw->Popup_Main->PopupForm()), Qt::Key_Escape);
    Pump();
  });
  EXPECT_NE(P->Popup(Target, TPlacement::Bottom, false), mrOk);
  EXPECT_TRUE(Report.Selected.empty());
  // Still empty after the popup has closed, so the single empty preview found below comes from
  // freeing it and not from the Escape key.
  EXPECT_TRUE(Report.Previewed.empty());
  P.reset();
  ASSERT_EQ(Report.Previewed.size(), 1u);
  EXPECT_EQ(Report.Previewed[0], u"");
}

}  // namespace
