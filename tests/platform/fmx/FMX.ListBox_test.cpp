#include "FMX.ListBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FMX.Ani.h"
#include "FMX.Canvas.AggPas.h"
#include "FMX.Graphics.h"
#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "FMX.Platform.h"
#include "FMX.Styles.h"
#include "TestScene.h"

using lmrtest::TTestScene;

namespace {

// A list of 100 × 100 with a padding of 1: 98 high inside, five rows of 19 and a part.
class ListBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFmxListBoxClasses();
    List = new TListBox(nullptr);
    List->SetParent(&Scene);
    List->SetBounds(0, 0, 100, 100);
    List->Items()->BeginUpdate();
    for (int K = 0; K < 20; ++K) List->Items()->Add(u"Row " + IntToStr(K));
    List->Items()->EndUpdate();
    List->OnChange = [this](TObject*) { ++Changes; };
  }
  // Rows are 19 high from y = 1.
  float RowY(int Row) const { return 1 + float(Row) * 19 + 9 - List->ViewportPosition().Y; }
  void ClickRow(int Row, TShiftState Shift = {}) {
    Scene.Controls.MouseDown(mbLeft, Shift, 30, RowY(Row));
    Scene.Controls.MouseUp(mbLeft, Shift, 30, RowY(Row));
  }
  void Key(uint16_t K, TShiftState Shift = {}) {
    char16_t C = K == vkSpace ? u' ' : 0;
    List->KeyDown(K, C, Shift);
  }
  std::vector<int> SelectedRows() const {
    std::vector<int> R;
    for (TListBoxItem* I : List->SelectedItems()) R.push_back(I->Index());
    return R;
  }
  TTestScene Scene;
  TListBox* List = nullptr;
  int Changes = 0;
};

TEST_F(ListBoxes, ItemsAreRowsOneUnderTheOther) {
  EXPECT_EQ(List->Count(), 20);
  EXPECT_EQ(List->Items()->Get(3), u"Row 3");
  EXPECT_FLOAT_EQ(List->ItemByIndex(3)->Position()->Y(), 57);
  EXPECT_FLOAT_EQ(List->ItemByIndex(3)->Width(), 98 - 18) << "beside the vertical bar";
  List->Items()->Insert(1, u"New");
  EXPECT_EQ(List->ListItems(1)->Text(), u"New");
  EXPECT_FLOAT_EQ(List->ItemByIndex(2)->Position()->Y(), 38);
  List->Items()->Delete(0);
  EXPECT_EQ(List->Items()->Get(0), u"New");
  EXPECT_FLOAT_EQ(List->ItemByIndex(0)->Position()->Y(), 0);
  List->SetItemHeight(30);
  EXPECT_FLOAT_EQ(List->ItemByIndex(2)->Position()->Y(), 60);
  EXPECT_FLOAT_EQ(List->ContentBounds().Height(), 600);
  EXPECT_TRUE(List->ItemsStored());
  auto* Own = new TListBoxItem(nullptr);
  Own->SetParent(List);
  EXPECT_EQ(List->Count(), 21);
  EXPECT_FALSE(List->ItemsStored()) << "a row of its own is not a string";
  EXPECT_FLOAT_EQ(List->BorderHeight(), 2);
  List->Clear();
  EXPECT_EQ(List->Count(), 0);
  EXPECT_EQ(List->ItemIndex(), -1);
}

TEST_F(ListBoxes, OneRowIsSelectedByMouseAndKeysAndOutOfRangeSelectsNothing) {
  ClickRow(2);
  EXPECT_EQ(List->ItemIndex(), 2);
  EXPECT_EQ(List->Selected(), List->ItemByIndex(2));
  List->ItemByIndex(3)->SetSelectable(false);
  Key(vkDown);
  EXPECT_EQ(List->ItemIndex(), 4) << "past the row that cannot be selected";
  Key(vkUp);
  EXPECT_EQ(List->ItemIndex(), 2);
  EXPECT_EQ(SelectedRows(), std::vector<int>{2});
  Key(vkEnd);
  EXPECT_EQ(List->ItemIndex(), 19);
  EXPECT_FLOAT_EQ(List->ViewportPosition().Y, 20 * 19 - 98) << "scrolled to show the last row";
  Key(vkPrior);
  EXPECT_EQ(List->ItemIndex(), 14) << "a viewport of five rows";
  Key(vkHome);
  EXPECT_EQ(List->ItemIndex(), 0);
  EXPECT_FLOAT_EQ(List->ViewportPosition().Y, 0);
  EXPECT_EQ(Changes, 6);
  for (int Bad : {20, -5, 1000}) {
    List->SetItemIndex(Bad);
    EXPECT_EQ(List->ItemIndex(), -1) << Bad;
    EXPECT_TRUE(SelectedRows().empty()) << Bad;
  }
}

TEST_F(ListBoxes, ExtendedSelectionTakesCtrlAndShiftRanges) {
  List->SetMultiSelectStyle(TMultiSelectStyle::Extended);
  struct TCase {
    int Row;
    TShiftState Shift;
    std::vector<int> Selected;
  };
  const TCase Cases[] = {
      {1, {}, {1}},
      {4, {ssShift}, {1, 2, 3, 4}},
      {2, {ssShift}, {1, 2}},  // the anchor stays at 1
      {3, {ssCtrl}, {1, 2, 3}},
      {1, {ssCtrl}, {2, 3}},
      {0, {ssShift}, {0, 1}},  // the anchor moved to the Ctrl click
      {4, {}, {4}},
  };
  for (const TCase& C : Cases) {
    ClickRow(C.Row, C.Shift);
    EXPECT_EQ(SelectedRows(), C.Selected) << C.Row;
  }
  Key(vkDown, {ssShift});
  Key(vkDown, {ssShift});
  EXPECT_EQ(SelectedRows(), (std::vector<int>{4, 5, 6}));
  Key(vkDown);
  EXPECT_EQ(SelectedRows(), std::vector<int>{7});
}

TEST_F(ListBoxes, DefaultMultiSelectTogglesAndCheckboxesToggleTheirRows) {
  List->SetMultiSelectStyle(TMultiSelectStyle::Default);
  ClickRow(1);
  ClickRow(3);
  EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 3}));
  ClickRow(1);
  EXPECT_EQ(SelectedRows(), std::vector<int>{3});
  Key(vkDown);
  Key(vkSpace);
  EXPECT_EQ(SelectedRows(), (std::vector<int>{2, 3})) << "the current row moved from 1 to 2";

  List->SetMultiSelectStyle(TMultiSelectStyle::None);
  List->SetShowCheckboxes(true);
  int Checks = 0;
  List->OnChangeCheck = [&](TObject*) { ++Checks; };
  Scene.Controls.PaintRects(nullptr, {});
  ASSERT_NE(List->ItemByIndex(0)->CheckPart(), nullptr);
  EXPECT_TRUE(List->ItemByIndex(0)->CheckPart()->Visible());
  Scene.Controls.MouseDown(mbLeft, {}, 8, RowY(0));  // on the check box
  Scene.Controls.MouseUp(mbLeft, {}, 8, RowY(0));
  EXPECT_TRUE(List->ItemByIndex(0)->IsChecked());
  ClickRow(0);  // on the text
  EXPECT_TRUE(List->ItemByIndex(0)->IsChecked());
  Key(vkSpace);
  EXPECT_FALSE(List->ItemByIndex(0)->IsChecked());
  EXPECT_EQ(Checks, 2);
}

// Space reaches the list as the Qt host delivers it (its key, then the typed character as a
// key-down of its own), as one key-down with both, or as the character alone (typed from
// code): each press toggles the current row's check box, or its selection, once.
TEST_F(ListBoxes, EverySpaceTogglesTheCurrentRowOnceHoweverItIsDelivered) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<uint16_t, char16_t>> KeyDowns;
  };
  const TCase Cases[] = {
      {"key, then character", {{vkSpace, 0}, {0, u' '}}},
      {"key with character", {{vkSpace, u' '}}},
      {"character alone", {{0, u' '}}},
  };
  int Checks = 0;
  List->OnChangeCheck = [&](TObject*) { ++Checks; };
  for (const TCase& C : Cases) {
    auto Press = [&] {
      for (auto [K, Ch] : C.KeyDowns) {
        List->KeyDown(K, Ch, {});
        EXPECT_EQ(Ch, 0) << C.Name << ": the character goes no further";
      }
    };
    List->SetMultiSelectStyle(TMultiSelectStyle::None);
    List->SetShowCheckboxes(true);
    List->SetItemIndex(2);
    List->ItemByIndex(2)->SetIsChecked(false);
    Checks = 0;
    Press();
    EXPECT_TRUE(List->ItemByIndex(2)->IsChecked()) << C.Name;
    Press();
    EXPECT_FALSE(List->ItemByIndex(2)->IsChecked()) << C.Name;
    EXPECT_EQ(Checks, 2) << C.Name;

    List->SetShowCheckboxes(false);
    List->SetMultiSelectStyle(TMultiSelectStyle::Default);
    List->ClearSelection();
    Press();
    EXPECT_EQ(SelectedRows(), std::vector<int>{2}) << C.Name;
  }
}

TEST_F(ListBoxes, ScrollToItemShowsTheWholeRowWithTheLeastScrolling) {
  List->ScrollToItem(List->ItemByIndex(10));
  EXPECT_FLOAT_EQ(List->ViewportPosition().Y, 11 * 19 - 98);
  List->ScrollToItem(List->ItemByIndex(8));
  EXPECT_FLOAT_EQ(List->ViewportPosition().Y, 11 * 19 - 98) << "already in view";
  List->ScrollToItem(List->ItemByIndex(2));
  EXPECT_FLOAT_EQ(List->ViewportPosition().Y, 38);
  ClickRow(4);
  EXPECT_EQ(List->ItemIndex(), 4) << "clicks find rows through the scrolling";
}

TEST_F(ListBoxes, RowsOutOfViewAreNeitherStyledNorPainted) {
  int Styled = 0;
  for (int K = 0; K < List->Count(); ++K) List->ItemByIndex(K)->OnApplyStyleLookup = [&](TObject*) { ++Styled; };
  // A control inside a row is styled with its row, once that is in view.
  auto* Check = new TCheckBox(nullptr);
  Check->SetParent(List->ItemByIndex(12));
  Scene.UpdateRects = {TRectF(0, 0, 100, 100)};
  Scene.PaintUpdateRects();
  EXPECT_EQ(Styled, 6) << "five rows and a part in the viewport";
  EXPECT_EQ(List->ItemByIndex(6)->ResourceLink(), nullptr);
  EXPECT_EQ(Check->ResourceLink(), nullptr);
  List->ScrollBy(0, -19 * 10);
  Scene.UpdateRects = {TRectF(0, 0, 100, 100)};
  Scene.PaintUpdateRects();
  EXPECT_EQ(Styled, 12) << "rows 10 to 15 on the second page";
  EXPECT_NE(Check->ResourceLink(), nullptr);
  EXPECT_EQ(List->ItemByIndex(7)->ResourceLink(), nullptr);
  EXPECT_NE(List->ItemByIndex(12)->ResourceLink(), nullptr);
  EXPECT_EQ(List->ItemByIndex(0)->ResourceLink(), nullptr) << "the first page gave its looks up";
  List->ScrollBy(0, 19 * 10);
  Scene.UpdateRects = {TRectF(0, 0, 100, 100)};
  Scene.PaintUpdateRects();
  EXPECT_EQ(Styled, 18) << "back on the first page, styled anew";
  EXPECT_NE(List->ItemByIndex(0)->ResourceLink(), nullptr);
  EXPECT_EQ(List->ItemByIndex(12)->ResourceLink(), nullptr);
}

// Told when the object it watches is freed.
struct TFreeWatcher : TFmxObject {
  TFreeWatcher() : TFmxObject(nullptr) {}
  void FreeNotification(TObject*) override { Freed = true; }
  bool Freed = false;
};

// Paging hands the looks of plain rows leaving the view to the rows coming in, which show
// their own text and state; a selected row's look is not passed on. Looks kept from a
// style resource that is then freed go with it.
TEST_F(ListBoxes, LooksOfRowsLeavingTheViewAreReusedInTheNewRowsState) {
  auto Paint = [&] {
    Scene.UpdateRects = {TRectF(0, 0, 100, 100)};
    Scene.PaintUpdateRects();
  };
  auto TextOf = [](TListBoxItem* I) {
    TText* T = nullptr;
    return I->FindStyleResource<TText>(u"text", T) ? T->Text() : String(u"<none>");
  };
  auto SelectionOpacity = [](TListBoxItem* I) {
    TControl* S = nullptr;
    return I->FindStyleResource<TControl>(u"selection", S) ? S->Opacity() : -1.f;
  };
  List->SetItemIndex(1);
  Paint();
  TFmxObject* Plain = List->ItemByIndex(0)->ResourceLink();
  TFmxObject* Selected = List->ItemByIndex(1)->ResourceLink();
  ASSERT_NE(Plain, nullptr);
  ASSERT_NE(Selected, nullptr);
  TFreeWatcher PlainWatch, SelectedWatch;
  Plain->AddFreeNotify(&PlainWatch);
  Selected->AddFreeNotify(&SelectedWatch);
  EXPECT_FLOAT_EQ(SelectionOpacity(List->ItemByIndex(1)), 1);

  List->ScrollBy(0, -19 * 10);
  Paint();
  std::vector<TFmxObject*> Looks;
  for (int K = 10; K <= 15; ++K) {
    TListBoxItem* I = List->ItemByIndex(K);
    Looks.push_back(I->ResourceLink());
    EXPECT_EQ(TextOf(I), u"Row " + IntToStr(K));
    EXPECT_FLOAT_EQ(SelectionOpacity(I), 0) << K;
  }
  EXPECT_FALSE(PlainWatch.Freed);
  EXPECT_NE(std::find(Looks.begin(), Looks.end(), Plain), Looks.end()) << "a plain row's look was not reused";
  EXPECT_TRUE(SelectedWatch.Freed) << "the selected row's look moved on";

  List->ScrollBy(0, 19 * 10);
  Paint();
  EXPECT_EQ(TextOf(List->ItemByIndex(0)), u"Row 0");
  EXPECT_FLOAT_EQ(SelectionOpacity(List->ItemByIndex(1)), 1) << "the selected row looks selected again";
  EXPECT_FLOAT_EQ(SelectionOpacity(List->ItemByIndex(2)), 0);

  // Rows of a style of our own: their looks are kept when they leave the view, and freed
  // with the resource; the rows then fall back on the default look.
  TFmxObject* Own = TStyleManager::FindStyleResource(u"listboxitemstyle")->Clone(nullptr);
  Own->SetStyleName(u"ownrowstyle");
  for (int K = 0; K < List->Count(); ++K) List->ItemByIndex(K)->SetStyleLookup(u"ownrowstyle");
  Paint();
  List->ScrollBy(0, -19 * 10);
  Paint();
  List->ScrollBy(0, 19 * 10);
  List->ScrollBy(0, -19 * 10);  // the second page's looks are kept, none taken
  delete Own;
  Paint();
  for (int K = 10; K <= 15; ++K) {
    EXPECT_NE(List->ItemByIndex(K)->ResourceLink(), nullptr) << K;
    EXPECT_EQ(TextOf(List->ItemByIndex(K)), u"Row " + IntToStr(K));
  }
}

// A row whose text follows settings of its own leaves them in its look's text part: the
// rows coming into view must still show the style's text, as in a list never paged.
TEST_F(ListBoxes, ARowsOwnTextSettingsDoNotPassToTheRowsTakingItsLook) {
  auto Paint = [&] {
    Scene.UpdateRects = {TRectF(0, 0, 100, 100)};
    Scene.PaintUpdateRects();
  };
  auto TextColor = [](TListBoxItem* I) {
    TText* T = nullptr;
    return I->FindStyleResource<TText>(u"text", T) ? T->TextSettings()->FontColor() : TAlphaColor(0);
  };
  for (int K : {0, 2, 4}) {
    TListBoxItem* Own = List->ItemByIndex(K);
    Own->SetStyledSettings(TStyledSettings{TStyledSetting::Family, TStyledSetting::Size, TStyledSetting::Style});
    Own->SetFontColor(TAlphaColors::Red);
  }
  Paint();
  const TAlphaColor StyleColor = TextColor(List->ItemByIndex(1));
  ASSERT_NE(StyleColor, TAlphaColors::Red);
  ASSERT_EQ(TextColor(List->ItemByIndex(0)), TAlphaColors::Red);
  List->ScrollBy(0, -19 * 10);
  Paint();
  for (int K = 10; K <= 15; ++K) {
    EXPECT_EQ(TextColor(List->ItemByIndex(K)), StyleColor) << K;
    EXPECT_EQ(List->ItemByIndex(K)->ResultingTextSettings()->FontColor(), StyleColor) << K;
  }
  List->ScrollBy(0, 19 * 10);
  Paint();
  EXPECT_EQ(TextColor(List->ItemByIndex(0)), TAlphaColors::Red) << "the row keeps its own";
  EXPECT_EQ(TextColor(List->ItemByIndex(1)), StyleColor);
}

// A look reused from a row that left the view joins its new row as a freshly cloned look
// does: rows holding a control of their own show the tab orders a list that was never
// paged shows there.
TEST_F(ListBoxes, AReusedLookTakesTheTabOrdersOfAFreshLook) {
  auto GiveOwnControls = [](TListBox* L) {
    for (int K = 0; K < L->Count(); ++K) (new TLayout(nullptr))->SetParent(L->ItemByIndex(K));
  };
  auto Orders = [](TListBox* L, int Row) {
    std::vector<int32_t> R;
    for (TFmxObject* O : L->ItemByIndex(Row)->Children())
      if (TControl* C = O->AsControlObject()) R.push_back(C->TabOrder());
    return R;
  };
  auto Paint = [](TTestScene& S) {
    S.UpdateRects = {TRectF(0, 0, 100, 100)};
    S.PaintUpdateRects();
  };
  GiveOwnControls(List);
  Paint(Scene);
  for (float Step : {-19.f * 10, 19.f * 10, -19.f * 12, -19.f * 3}) {
    List->ScrollBy(0, Step);
    Paint(Scene);
    TTestScene FreshScene;
    auto* Fresh = new TListBox(nullptr);
    Fresh->SetParent(&FreshScene);
    Fresh->SetBounds(0, 0, 100, 100);
    for (int K = 0; K < 20; ++K) Fresh->Items()->Add(u"Row " + IntToStr(K));
    GiveOwnControls(Fresh);
    Fresh->SetViewportPosition(List->ViewportPosition());
    Paint(FreshScene);
    for (int K = 0; K < List->Count(); ++K) {
      if (!List->ItemByIndex(K)->ResourceLink()) continue;
      ASSERT_NE(Fresh->ItemByIndex(K)->ResourceLink(), nullptr) << K;
      EXPECT_EQ(Orders(List, K), Orders(Fresh, K)) << "row " << K << " at " << List->ViewportPosition().Y;
    }
  }
}

// The looks that rows leaving the view give up wait for the next rows within the list's
// root, but out of reach: a walk down the tree finds the looks of the rows in view only, a
// part that held the focus has lost it, and a list moved to another scene leaves the
// spare looks of the old one behind, so that its rows draw in the new scene.
TEST_F(ListBoxes, SpareLooksAreOutOfReachAndStayInTheirScene) {
  auto Paint = [](TTestScene& S) {
    S.UpdateRects = {TRectF(0, 0, 100, 100)};
    S.PaintUpdateRects();
  };
  auto RowLooks = [](TFmxObject* Top) {
    int N = 0;
    std::vector<TFmxObject*> Stack{Top};
    while (!Stack.empty()) {
      TFmxObject* O = Stack.back();
      Stack.pop_back();
      N += SameText(O->StyleName(), u"listboxitemstyle");
      Stack.insert(Stack.end(), O->Children().begin(), O->Children().end());
    }
    return N;
  };
  auto StyledRows = [this] {
    int N = 0;
    for (int K = 0; K < List->Count(); ++K) N += List->ItemByIndex(K)->ResourceLink() != nullptr;
    return N;
  };
  Paint(Scene);
  TControl* Part = nullptr;
  ASSERT_TRUE(List->ItemByIndex(2)->FindStyleResource<TControl>(u"text", Part));
  Part->SetCanFocus(true);
  Part->SetFocus();
  ASSERT_TRUE(Part->IsFocused());

  List->ScrollBy(0, -19 * 10);
  EXPECT_EQ(Scene.GetFocused(), nullptr) << "the focused part left the view with its row";
  EXPECT_FALSE(Part->IsFocused());
  Paint(Scene);
  EXPECT_EQ(RowLooks(&Scene), StyledRows()) << "a spare look was reached from the scene";
  List->ScrollBy(0, -19 * 2);  // rows leave the view and nothing is painted yet
  EXPECT_EQ(RowLooks(&Scene), StyledRows());

  TTestScene Other;
  List->SetParent(&Other);
  for (float Step : {19.f * 2, 19.f * 10, -19.f * 10}) {
    List->ScrollBy(0, Step);
    Paint(Other);
    for (int K = 0; K < List->Count(); ++K) {
      TListBoxItem* I = List->ItemByIndex(K);
      if (!I->ResourceLink()) continue;
      TControl* Text = nullptr;
      ASSERT_TRUE(I->FindStyleResource<TControl>(u"text", Text)) << K;
      EXPECT_EQ(Text->Scene(), static_cast<IScene*>(&Other)) << "row " << K << " at " << Step;
      EXPECT_EQ(Text->Root(), static_cast<IRoot*>(&Other)) << "row " << K << " at " << Step;
    }
  }
}

// A look handed from a row leaving the view to one coming in shows the new row's state
// as a fresh look does, whatever moved it in its last row: a selection fade still running
// or run to its end, or an animation that a trigger walk from the list started there.
TEST(ListBoxLooks, AReusedLookIsNotShownAsItsLastRowLeftIt) {
  RegisterFmxListBoxClasses();
  Ref<TFakeTimerService> Clock(new TFakeTimerService);
  TPlatformServices::Current().AddPlatformService<IFMXTimerService>(Ref<IFMXTimerService>(Clock.get()));
  struct TCase {
    const char* Name;
    float Fade;         // the selection's animation, seconds
    int64_t Later;      // milliseconds from deselecting row 1 to paging
    bool WalkFromList;  // the list's own trigger walk starts an animation in the looks
  };
  const TCase Cases[] = {
      {"a fade still running", 0.2f, 50, false},
      {"a fade run to its end", 0.2f, 1000, false},
      {"a walk from the list", 0, 0, true},
  };
  for (const TCase& C : Cases) {
    auto Styles = std::make_unique<TStyleContainer>(nullptr);
    TFmxObject* Own = TStyleManager::FindStyleResource(u"listboxitemstyle")->Clone(nullptr);
    Own->SetStyleName(u"ownfadingrowstyle");
    Own->SetParent(Styles.get());
    auto* Selection = dynamic_cast<TControl*>(Own->FindStyleResource(u"selection"));
    ASSERT_NE(Selection, nullptr);
    for (TFmxObject* O : Selection->Children())
      if (auto* A = dynamic_cast<TFloatAnimation*>(O)) A->SetDuration(C.Fade);
    auto* Other = new TFloatAnimation(nullptr);
    Other->SetPropertyName(u"Opacity");
    Other->SetStartValue(0.5f);
    Other->SetStopValue(0.5f);
    Other->SetDuration(0);
    Other->SetTrigger(u"IsMouseOver=false");
    Other->SetParent(Selection);
    TStyleManager::AddMergedStyle(Styles.get());
    auto MakeList = [](TTestScene& S) {
      auto* L = new TListBox(nullptr);
      L->SetParent(&S);
      L->SetBounds(0, 0, 100, 100);
      for (int K = 0; K < 20; ++K) L->Items()->Add(u"Row " + IntToStr(K));
      for (int K = 0; K < 20; ++K) L->ItemByIndex(K)->SetStyleLookup(u"ownfadingrowstyle");
      return L;
    };
    auto Paint = [](TTestScene& S) {
      S.UpdateRects = {TRectF(0, 0, 100, 100)};
      S.PaintUpdateRects();
    };
    auto SelectionOpacity = [](TListBoxItem* I) {
      TControl* Part = nullptr;
      return I->FindStyleResource<TControl>(u"selection", Part) ? Part->Opacity() : -1.f;
    };
    auto OwnLook = [](TListBoxItem* I) {
      TControl* Part = nullptr;
      return I->FindStyleResource<TControl>(u"selection", Part) && Part->ChildrenCount() == 2;
    };
    TTestScene Scene;
    TListBox* List = MakeList(Scene);
    Paint(Scene);
    List->SetItemIndex(1);
    List->SetItemIndex(-1);
    Clock->Advance(C.Later);
    if (C.WalkFromList) List->StartTriggerAnimation(List, u"IsMouseOver");
    List->ScrollBy(0, -19 * 10);
    Paint(Scene);
    TTestScene FreshScene;
    TListBox* Fresh = MakeList(FreshScene);
    Fresh->SetViewportPosition(List->ViewportPosition());
    Paint(FreshScene);
    for (int K = 10; K <= 15; ++K) {
      ASSERT_TRUE(OwnLook(List->ItemByIndex(K))) << C.Name << ", row " << K;
      EXPECT_FLOAT_EQ(SelectionOpacity(List->ItemByIndex(K)), SelectionOpacity(Fresh->ItemByIndex(K)))
          << C.Name << ", row " << K;
    }
    delete List;
    delete Fresh;
    TStyleManager::RemoveMergedStyle(Styles.get());
  }
  TPlatformServices::Current().RemovePlatformService<IFMXTimerService>();
}

// A list of 120 rows with selected and checked rows, drawn on the software canvas.
struct TDrawnList {
  TDrawnList() : Bitmap(160, 130) {
    RegisterCanvasAggPas();
    Scene.Canvas = Bitmap.Canvas();
    List = new TListBox(nullptr);
    List->SetParent(&Scene);
    List->SetBounds(0, 0, 160, 130);
    List->SetMultiSelectStyle(TMultiSelectStyle::Extended);
    List->SetShowCheckboxes(true);
    List->Items()->BeginUpdate();
    for (int K = 0; K < 120; ++K) List->Items()->Add(u"Hymn " + IntToStr(K) + u": Amazing grace");
    List->Items()->EndUpdate();
    for (int K : {3, 25, 26, 61}) List->ItemByIndex(K)->SetIsSelected(true);
    for (int K : {7, 25, 40, 88}) List->ItemByIndex(K)->SetIsChecked(true);
  }
  void Paint() {
    Scene.UpdateRects = {TRectF(0, 0, 160, 130)};
    if (Scene.Canvas->BeginScene()) {
      Scene.PaintUpdateRects();
      Scene.Canvas->EndScene();
    }
  }
  // The pixels that differ from Other's.
  int32_t Differences(TBitmap& Other) {
    TBitmapData A, B;
    EXPECT_TRUE(Bitmap.TBitmap::Map(TMapAccess::Read, A));
    EXPECT_TRUE(Other.TBitmap::Map(TMapAccess::Read, B));
    int32_t N = 0;
    for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
      for (int32_t X = 0; X < Bitmap.Width(); ++X) N += std::memcmp(A.GetPixelAddr(X, Y), B.GetPixelAddr(X, Y), 4) != 0;
    Bitmap.TBitmap::Unmap(A);
    Other.TBitmap::Unmap(B);
    return N;
  }
  TTestScene Scene;
  TBitmap Bitmap;
  TListBox* List = nullptr;
};

// Paging restyles the rows coming into view with looks the rows leaving it gave up: each
// page must show exactly what a list that was never paged shows at that position, down and
// up, over selected and checked rows, by pages of a viewport and by odd steps.
TEST(ListBoxPaging, APagedListShowsWhatAFreshListScrolledThereShows) {
  RegisterFmxListBoxClasses();
  TDrawnList Paged;
  Paged.Paint();
  const float Page = Paged.List->ViewportRect().Height();
  for (float Step : {-Page, -Page, -Page, -Page * 2.5f, -Page, Page, Page * 3, -33.f, Page, -Page * 100, Page * 100}) {
    Paged.List->ScrollBy(0, Step);
    Paged.Paint();
    TDrawnList Fresh;
    Fresh.List->SetViewportPosition(Paged.List->ViewportPosition());
    Fresh.Paint();
    ASSERT_EQ(Fresh.List->ViewportPosition(), Paged.List->ViewportPosition());
    EXPECT_EQ(Paged.Differences(Fresh.Bitmap), 0) << "at " << Paged.List->ViewportPosition().Y;
  }
}

}  // namespace
