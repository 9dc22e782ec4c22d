// The list control with the kit's style: the parts it finds (header, scroll bars, brushes,
// content, prompt, drop lines), the prompt of an empty list, columns shown or hidden from the
// header, a list sizing itself to its items, and the link to its search and locate box.
#include "KVctrl.BaseSelector.FMX.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "../ui/KitTestStyles.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.StdCtrls.h"
#include "KV.DataSet.h"
#include "KV.HighResTickCount.h"
#include "KVctrl.IncEdit.FMX.h"
#include "TestScene.h"

namespace {

using lmrtest::TTestScene;

// A flat list whose inline loads answer Rows() row ids; it records what the locator asks of it.
class TLocatorSource : public TkvDataSourceSelector {
 public:
  explicit TLocatorSource(int32_t Count) : TkvDataSourceSelector(false), Rows(Count) { Load(Data()); }

  void RequestRefresh(TkvSelectorRefreshOptions Options, bool) override {
    TkvDataSourceSelector::RequestRefresh(Options, true);
  }
  void LoadDataOnThread(TkvThread*, TkvSelectorRefreshOptions, const String&, int32_t,
                        TkvDataSourceData* NewData) override {
    Load(NewData);
  }
  bool LookUpValue(int32_t Cell, String& Text, int32_t& NewSelStart) override {
    LookUps.push_back(Text);
    Text += u"ace";
    NewSelStart = Cell + 1;
    return true;
  }
  void ValidateData(String& Text, String& FormatMap, int32_t&) override {
    Text.insert(0, u"checked ");
    FormatMap = u"A";
  }
  void UpdateLocatorValue() override { ++LocatorUpdates; }
  void NavigateSelection(TkvLookupGroupNavOp NavOp) override { Navigations.push_back(NavOp); }

  int32_t Rows;
  bool Reversed = false;
  std::vector<String> LookUps;
  int32_t LocatorUpdates = 0;
  std::vector<TkvLookupGroupNavOp> Navigations;

 private:
  void Load(TkvDataSourceData* D) const {
    for (int32_t I = 1; I <= Rows; ++I) D->VisibleIDs->Add(Reversed ? Rows + 1 - I : I);
  }
};

// Counts the attachments of its search locator.
class TAttachingSelector : public TkvBaseSelector {
 public:
  using TkvBaseSelector::TkvBaseSelector;
  int32_t Attaches = 0;

 protected:
  void AttachSearchLocator() override {
    ++Attaches;
    TkvBaseSelector::AttachSearchLocator();
  }
};

// A list with the kit's style in a scene: a list layout with three columns over rows of 20 px.
class SelectorStyle : public ::testing::Test {
 protected:
  void SetUp() override {
    lmrtest::LoadKitStyles(Kit, Controls);
    S = new TAttachingSelector(nullptr);
    S->SetParent(&Scene);
    S->SetBounds(0, 0, 300, 200);
    Source = new TLocatorSource(30);
    S->SetDataSource(Source);
    S->BeginUpdate();
    L = new TkvSelectorLayout(S, u"Details", sltList);
    L->SetOptions(TkvSelectorLayoutOptions{sloShowColumns});
    auto* View = new TkvSelectorView(L, u"Row");
    View->SetMinHeight(20);
    new TkvSelectorColumn(L, u"title", u"Title", 40, 120, DefaultHeaderColumnOptions);
    new TkvSelectorColumn(L, u"author", u"Author", 40, 80, DefaultHeaderColumnOptions);
    new TkvSelectorColumn(L, u"year", u"Year", 40, 60, DefaultHeaderColumnOptions);
    for (const char16_t* N : {u"title", u"author", u"year"}) new TkvSelectorTextCell(View, N);
    S->EndUpdate();
    S->InitSelector();
    S->UpdateLayoutFull();
  }
  void TearDown() override {
    Scene.DeleteChildren();
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  bool PromptShown() const { return S->Prompt() && S->Prompt()->Visible(); }

  TTestScene Scene;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  TAttachingSelector* S = nullptr;
  TLocatorSource* Source = nullptr;
  TkvSelectorLayout* L = nullptr;
};

TEST_F(SelectorStyle, TheStyleGivesTheListItsHeaderScrollBarsBrushesAndParts) {
  EXPECT_EQ(S->StyleLookup(), u"");
  ASSERT_NE(S->ResourceLink(), nullptr) << "kv.baseselector.style was applied";
  TkvHeader* H = S->Header();
  ASSERT_NE(H, nullptr);
  EXPECT_EQ(H->Align(), TAlignLayout::None);
  EXPECT_TRUE(H->Visible()) << "the list layout shows its columns";
  ASSERT_EQ(H->Count(), 3);
  EXPECT_EQ(H->GetHeaderColumn(1)->Text(), u"Author");
  EXPECT_EQ(L->HeaderSize(), H->Height());
  EXPECT_TRUE(bool(H->OnColumnVisibility) && bool(H->OnColumnOptions) && bool(H->OnColumnSort));

  // Thirty rows of 20 px overflow 200 px: the vertical bar stands right of the rows, below
  // the header; the horizontal bar is not needed.
  TScrollBar* V = S->VScrollBarInfo()->ScrollBar();
  TScrollBar* Hz = S->HScrollBarInfo()->ScrollBar();
  ASSERT_NE(V, nullptr);
  ASSERT_NE(Hz, nullptr);
  EXPECT_EQ(V->Orientation(), TOrientation::Vertical);
  EXPECT_TRUE(V->Visible());
  EXPECT_FALSE(Hz->Visible());
  EXPECT_EQ(V->BoundsRect(), TRectF(300 - V->Width(), H->Height(), 300, 200));
  EXPECT_EQ(S->ClientRect(), TRectF(0, H->Height(), 300 - V->Width(), 200));

  for (TBrush* B : {S->LineBrush(), S->TextBrush(), S->SelectionBrush(), S->SelectionBrushInActive(),
                    S->SelectionTextBrush(), S->SelectionTextBrushInActive()})
    ASSERT_NE(B, nullptr);
  EXPECT_NE(S->SelectionBrush()->Color(), S->SelectionBrushInActive()->Color());
  EXPECT_NE(S->SelectionTextBrush()->Color(), S->TextBrush()->Color());

  // The content part covers the control less the bars; the drop lines wait hidden.
  ASSERT_NE(S->Content(), nullptr);
  EXPECT_EQ(S->Content()->Align(), TAlignLayout::None);
  EXPECT_EQ(S->Content()->BoundsRect(), S->ContentRect());
  for (TControl* Line : {S->HDragLine(), S->VDragLine()}) {
    ASSERT_NE(Line, nullptr);
    EXPECT_FALSE(Line->Visible());
    EXPECT_EQ(Line->Align(), TAlignLayout::None);
  }
  ASSERT_NE(S->Prompt(), nullptr);
  EXPECT_EQ(S->Prompt()->Align(), TAlignLayout::None);

  // Styled again: the new look's header is filled again. Freed: every part is forgotten.
  S->NeedStyleLookup();
  S->ApplyStyleLookup();
  ASSERT_NE(S->Header(), nullptr);
  EXPECT_EQ(S->Header()->Count(), 3);
  delete S->ResourceLink();
  EXPECT_EQ(S->Header(), nullptr);
  EXPECT_EQ(S->VScrollBarInfo()->ScrollBar(), nullptr);
  EXPECT_EQ(S->LineBrush(), nullptr);
  EXPECT_EQ(S->Content(), nullptr);
  EXPECT_EQ(S->Prompt(), nullptr);
  EXPECT_EQ(S->HDragLine(), nullptr);
  EXPECT_EQ(S->ClientRect(), TRectF(0, 0, 300, 200)) << "no header, no bar takes room";
}

TEST_F(SelectorStyle, ThePromptShowsOnlyWhileTheListIsEmpty) {
  struct TStep {
    const char* Name;
    String Prompt;
    int32_t Rows;
    bool Shown;
  };
  const TStep Steps[] = {
      {"items and no prompt", u"", 30, false},          {"items hide the prompt", u"No songs found", 30, false},
      {"the list empties", u"No songs found", 0, true}, {"an empty prompt is not shown", u"", 0, false},
      {"the prompt again", u"Nothing here", 0, true},   {"items come back", u"Nothing here", 2, false},
  };
  for (const TStep& St : Steps) {
    SCOPED_TRACE(St.Name);
    S->SetTextPrompt(St.Prompt);
    if (Source->Rows != St.Rows) {
      Source->Rows = St.Rows;
      S->RefreshDataInline(nullptr);
    }
    ASSERT_EQ(S->GetCount(), St.Rows);
    EXPECT_EQ(PromptShown(), St.Shown);
    EXPECT_EQ(dynamic_cast<ICaption*>(S->Prompt())->GetText(), St.Prompt);
  }
  // Centred across the control.
  TControl* P = S->Prompt();
  EXPECT_FLOAT_EQ(P->Position()->X() + P->Width() / 2, S->Width() / 2);
}

TEST_F(SelectorStyle, AColumnHiddenFromTheHeaderMenuLeavesTheRowsAndComesBack) {
  TkvHeader* H = S->Header();
  ASSERT_NE(H, nullptr);
  TkvSelectorContainer* Author = L->GetView(0)->FindContainer(u"author");
  ASSERT_NE(Author, nullptr);
  ASSERT_TRUE(Author->IsShowing());
  TComponent Item(nullptr);
  Item.SetTag(1);
  H->OnColumnShowHideMenuItemClick(&Item);
  EXPECT_TRUE(L->GetColumn(1)->Hidden()) << "the layout column took the header column's options";
  EXPECT_FALSE(Author->IsShowing()) << "its cells no longer show";
  EXPECT_EQ(H->Position()->X(), -S->HScrollBarInfo()->Value());
  H->OnColumnShowHideMenuItemClick(&Item);
  EXPECT_FALSE(L->GetColumn(1)->Hidden());
  EXPECT_TRUE(Author->IsShowing());
}

// A list that sizes itself to its content takes the height down to its last item, a 4 px
// gap and one pixel more.
TEST_F(SelectorStyle, AListSizingItselfTakesTheHeightOfItsItems) {
  S->SetAutoSize(true);
  EXPECT_FLOAT_EQ(S->Height(), S->GetItemRect(30).Bottom + 4 + 1);
  EXPECT_GT(S->Height(), 200);
  EXPECT_FALSE(S->VScrollBarInfo()->Visible()) << "everything shows";
  Source->Rows = 3;
  S->RefreshDataInline(nullptr);
  S->UpdateLayoutFull();
  EXPECT_FLOAT_EQ(S->Height(), S->GetItemRect(3).Bottom + 4 + 1) << "and shrinks with the list";
  EXPECT_LT(S->Height(), 200);
}

// The header marks the column of the data source's sort, and the locator is attached again
// for a new sort field (its look-up may follow the sort).
TEST_F(SelectorStyle, ANewSortMarksItsColumnAndAttachesTheLocatorAgain) {
  auto* Locator = new TkvSearchLocator(nullptr);
  Locator->SetParent(&Scene);
  S->SetSearchLocator(Locator);
  ASSERT_EQ(S->Attaches, 1);
  TkvHeaderColumn* Author = S->Header()->GetHeaderColumn(1);
  TkvIncEdit* Edit = Locator->Locator();
  Source->SetSortField(u"author");
  EXPECT_EQ(S->Attaches, 2);
  EXPECT_EQ(Locator->Locator(), Edit) << "the box keeps its look (and the text typed in it)";
  EXPECT_TRUE(Author->IsSortingAsc());
  Source->SetSortOrder(soDescending);
  EXPECT_TRUE(Author->IsSortingDes());
  EXPECT_EQ(S->Attaches, 2) << "the order alone keeps the locator";
  Source->SetSortField(u"author");
  EXPECT_EQ(S->Attaches, 2) << "the same field changes nothing";
  Source->SetSort(u"year", soAscending);
  EXPECT_EQ(S->Attaches, 3);
  EXPECT_EQ(Source->SortField(), u"year");
}

// New data in another order: the top item is found again by its row id and the vertical bar
// moves with it.
TEST_F(SelectorStyle, AfterNewDataTheBarFollowsTheTopItemToItsNewPlace) {
  S->RefreshDataInline(nullptr);  // the list's own collection from here on
  S->SetScrollIndex(10);
  S->UpdateBookMarks();
  L->InvalidateDims();
  L->UpdateDims();
  const float Before = S->VScrollBarInfo()->Value();
  Source->Reversed = true;
  S->RefreshDataInline(nullptr);
  EXPECT_EQ(S->ScrollIndex(), 21) << "row 10 of 30 is item 21 now";
  EXPECT_GT(S->VScrollBarInfo()->Value(), Before);
  EXPECT_FLOAT_EQ(S->VScrollBarInfo()->Value(), L->GetItemRect(21).Top - S->ScrollOffset());
}

// A list that reports a selection change shows the focused value in its locator, ends a
// quick-locate word and fires OnSelChange.
class TReportingSelector : public TkvBaseSelector {
 public:
  using TkvBaseSelector::FirePreSelChange;
  using TkvBaseSelector::FireSelChange;
  using TkvBaseSelector::TkvBaseSelector;
};

TEST(SelectorReports, AReportShowsTheFocusedValueEndsTheWordAndFiresOnSelChange) {
  TFakePlatform Platform;
  TReportingSelector S(nullptr);
  auto* Source = new TLocatorSource(3);
  S.SetDataSource(Source);
  int32_t Changes = 0;
  S.SetOnSelChange([&](TObject* Sender) {
    EXPECT_EQ(Sender, &S);
    EXPECT_FALSE(S.InMouseSelect());
    ++Changes;
  });
  S.QuickLocateTimer()->SetEnabled(true);
  S.FirePreSelChange();
  EXPECT_EQ(Source->LocatorUpdates, 1);
  EXPECT_FALSE(S.QuickLocateTimer()->Enabled()) << "the typed word ended";
  S.FireSelChange();
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Source->LocatorUpdates, 1) << "no report was held back";
}

// The search box's look-up, check and group navigation reach the data source; focusing the
// list lights the box up. Either side going unlinks the other.
TEST_F(SelectorStyle, ALinkedLocatorWorksThroughTheListUntilEitherGoes) {
  auto* Locator = new TkvSearchLocator(nullptr);
  Locator->SetParent(&Scene);
  Locator->SetBounds(0, 210, 240, 23);
  S->SetSearchLocator(Locator);
  ASSERT_NE(Locator->Locator(), nullptr) << "its style was applied";
  EXPECT_EQ(Locator->Selector(), S);

  String Text = u"Gr";
  int32_t SelStart = 0;
  ASSERT_TRUE(bool(Locator->Locator()->OnLookupValue()));
  EXPECT_TRUE(Locator->Locator()->OnLookupValue()(0, Text, SelStart));
  EXPECT_EQ(Text, u"Grace");
  EXPECT_EQ(SelStart, 1);
  String Format;
  Locator->Locator()->OnValidateData()(Text, Format, SelStart);
  EXPECT_EQ(Text, u"checked Grace");
  EXPECT_EQ(Format, u"A");
  Locator->OnGroupNavigate(Locator, noNext);
  Locator->OnGroupNavigate(Locator, noClear);
  EXPECT_EQ(Source->Navigations, (std::vector<TkvLookupGroupNavOp>{noNext, noClear}));

  const uint32_t Before = HighResTickCount();
  S->SetFocus();
  ASSERT_TRUE(S->IsFocused());
  EXPECT_GE(S->FocusTickCount(), Before);
  EXPECT_LE(S->FocusTickCount(), HighResTickCount());
  EXPECT_TRUE(Locator->AlwaysShowHighlight());
  S->ResetFocus();
  EXPECT_FALSE(Locator->AlwaysShowHighlight());

  // Another box takes its place: the first forgets the list.
  auto* Other = new TkvSearchLocator(nullptr);
  Other->SetParent(&Scene);
  S->SetSearchLocator(Other);
  EXPECT_EQ(Locator->Selector(), nullptr);
  EXPECT_FALSE(bool(Locator->OnGroupNavigate));
  EXPECT_FALSE(bool(Locator->Locator()->OnLookupValue()));
  EXPECT_EQ(Other->Selector(), S);
  // The box freed: the list forgets it.
  delete Other;
  EXPECT_EQ(S->SearchLocator(), nullptr);
  // The list freed: the box keeps no way back to it.
  S->SetSearchLocator(Locator);
  delete S;
  S = nullptr;
  EXPECT_EQ(Locator->Selector(), nullptr);
  EXPECT_FALSE(bool(Locator->OnGroupNavigate));
  EXPECT_FALSE(bool(Locator->Locator()->OnLookupValue()));
}

}  // namespace

namespace {

// A notice of a freed component reaches the list's layouts and their boxes: a button cell
// whose button was freed elsewhere forgets it (and does not free it a second time).
TEST(SelectorNotices, AButtonCellForgetsAButtonFreedElsewhere) {
  TkvBaseSelector S(nullptr);
  auto* L = new TkvSelectorLayout(&S, u"Tiles", sltIcon);
  auto* View = new TkvSelectorView(L, u"Tile");
  auto* Cell = new TkvSelectorImageButton(View, u"play");
  ASSERT_NE(Cell->Button(), nullptr);
  delete Cell->Button();
  EXPECT_EQ(Cell->Button(), nullptr);
}

}  // namespace
