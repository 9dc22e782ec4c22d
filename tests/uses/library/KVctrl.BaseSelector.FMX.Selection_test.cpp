// The list's selection driven by the mouse and the keys on the fake host: clicks, Shift ranges
// and Ctrl toggles (siblings only in trees), the arrows, pages and tree keys, the reports of
// changes and when they are held back, quick locate on the fake clock, Delete and Backspace,
// click-to-edit, the wheel, and a picture of the selection's looks.
#include "KVctrl.BaseSelector.FMX.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "../ui/KitTestStyles.h"
#include "FMX.DragDrop.h"
#include "FMX.Menus.h"
#include "FMX.Platform.Fakes.h"
#include "KV.DataSet.h"
#include "KV.FormGeometry.h"
#include "KV.SelectorNodes.h"
#include "System.Clock.h"
#include "System.SysUtils.h"
#include "TestPixels.h"
#include "TestScene.h"

namespace {

using lmrtest::TTestScene;

const std::vector<String> cTitles = {u"Abide With Me",   u"Amazing Grace", u"Be Thou My Vision", u"Blessed Assurance",
                                     u"Come Thou Fount", u"Crown Him",     u"Dear Lord",         u"Eternal Father",
                                     u"Fairest Lord",    u"Great Is Thy"};

// A tree given as (row id, parent row id) pairs in order; every node expanded.
struct TNodeSpec {
  int64_t RowID;
  int64_t Parent;  // 0: the root
};

// Rows 1..N (titles from cTitles, repeated), or a tree. The look-up selects the first title that
// starts with the typed text; rows in Refused cannot be selected.
class TSongRows : public TkvDataSourceSelector {
 public:
  explicit TSongRows(int32_t Count) : TkvDataSourceSelector(false) {
    for (int32_t I = 1; I <= Count; ++I) Data()->VisibleIDs->Add(I);
  }
  explicit TSongRows(const std::vector<TNodeSpec>& Nodes) : TkvDataSourceSelector(true) {
    std::map<int64_t, TkvSelectorNode*> ByID;
    TkvSelectorRootNode* Root = Data()->RootNode.get();
    for (const TNodeSpec& N : Nodes) {
      TkvSelectorNode* Parent = N.Parent == 0 ? static_cast<TkvSelectorNode*>(Root) : ByID.at(N.Parent);
      TkvSelectorNode* Node = Parent->AddChild(new TkvSelectorNode(N.RowID));
      Node->SetExpanded(true);
      ByID[N.RowID] = Node;
    }
    Root->DimsChanged();
  }

  static String TitleOf(int64_t RowID) { return cTitles[size_t((RowID - 1) % int64_t(cTitles.size()))]; }

  bool LookUpValue(int32_t, String& Text, int32_t& NewSelStart) override {
    LookUps.push_back(Text);
    for (int32_t I = 1; I <= GetRecordCount(); ++I) {
      const String Title = TitleOf(GetRowID(I));
      if (Title.size() >= Text.size() && SameText(Title.substr(0, Text.size()), Text)) {
        Selector()->SetSelectedIndex(I);
        NewSelStart = int32_t(Text.size());
        return true;
      }
    }
    return false;
  }
  bool CanSelect(int32_t Index) override {
    return !Refused.count(GetRowID(Index)) && TkvDataSourceSelector::CanSelect(Index);
  }
  bool FillRowData(int32_t Index, TStrings*, TkvBaseDataSet* DataSet) override {
    auto* D = dynamic_cast<TkvDataSet*>(DataSet);
    if (!D) return false;
    if (D->RecordCount() == 0) D->AddRecord();
    D->AddField(u"title", dtStr)->SetAsString(TitleOf(GetRowID(Index)));
    return true;
  }

  // Refreshes are noted, and with LoadInline run at once, loading rows 1..Rows.
  void RequestRefresh(TkvSelectorRefreshOptions Options, bool) override {
    Requests.push_back(Options);
    if (LoadInline) TkvDataSourceSelector::RequestRefresh(Options, true);
  }
  void LoadDataOnThread(TkvThread*, TkvSelectorRefreshOptions, const String&, int32_t,
                        TkvDataSourceData* NewData) override {
    for (int32_t I = 1; I <= Rows; ++I) NewData->VisibleIDs->Add(I);
  }
  bool LoadInline = false;
  int32_t Rows = 0;

  std::vector<String> LookUps;
  std::set<int64_t> Refused;
  std::vector<TkvSelectorRefreshOptions> Requests;
};

// Records what the list reports and deletes, and which item a cell edit was started for.
class TProbeSelector : public TkvBaseSelector {
 public:
  explicit TProbeSelector(TComponent* AOwner) : TkvBaseSelector(AOwner) {
    SetOnSelChange([this](TObject*) { Reports.push_back(InMouseSelect()); });
  }
  bool DoDeleteSelected() override {
    ++Deletes;
    return false;
  }
  std::vector<bool> Reports;  // one per OnSelChange: whether it came from the mouse
  int32_t Deletes = 0;
};

// A text cell that notes the item it was asked to edit instead of showing an editor.
class TEditProbeCell : public TkvSelectorTextCell {
 public:
  using TkvSelectorTextCell::TkvSelectorTextCell;
  bool DoEditData(int32_t Index) override {
    Edits.push_back(Index);
    return false;
  }
  std::vector<int32_t> Edits;
};

// A list of 300 × 200 in a scene with the kit's style (its scroll bars): rows of 25 px under no
// header, in a list or an outline layout; the fake host's timers and clock.
struct TList {
  explicit TList(TSongRows* Source, TkvSelectorLayoutType Type = sltList) {
    lmrtest::LoadKitStyles(Kit, Controls);
    S = new TProbeSelector(nullptr);
    S->SetParent(&Scene);
    S->SetBounds(0, 0, 300, 200);
    S->SetDataSource(Source);
    this->Source = Source;
    S->BeginUpdate();
    L = new TkvSelectorLayout(S, u"Rows", Type);
    auto* View = new TkvSelectorView(L, u"Row");
    View->SetMinHeight(25);
    new TkvSelectorColumn(L, u"title", u"Title", 40, 280, DefaultHeaderColumnOptions);
    Cell = new TEditProbeCell(View, u"title");
    S->EndUpdate();
    S->InitSelector();
    S->UpdateLayoutFull();
    S->ClearSelection();
    S->Reports.clear();
  }
  ~TList() {
    Scene.DeleteChildren();
    lmrtest::FreeKitStyles(Kit, Controls);
  }

  TPointF PointOf(int32_t Index, float DX = 0) const {
    const TRectF R = S->GetItemRect(Index);
    return TPointF(R.Left + 40 + DX, R.Top + R.Height() / 2);
  }
  static TShiftState WithButton(TShiftState Shift, TMouseButton B) {
    Shift.Include(B == mbRight ? ssRight : ssLeft);
    return Shift;
  }
  void Press(int32_t Index, TShiftState Shift = {}, TMouseButton B = mbLeft) {
    const TPointF P = PointOf(Index);
    Scene.Controls.MouseDown(B, WithButton(Shift, B), P.X, P.Y);
  }
  void Release(int32_t Index, TShiftState Shift = {}, TMouseButton B = mbLeft, float DX = 0) {
    const TPointF P = PointOf(Index, DX);
    Scene.Controls.MouseUp(B, Shift, P.X, P.Y);
  }
  void Click(int32_t Index, TShiftState Shift = {}, TMouseButton B = mbLeft) {
    Press(Index, Shift, B);
    Release(Index, Shift, B);
  }
  void Key(uint16_t K, TShiftState Shift = {}) {
    char16_t None = 0;
    Scene.Controls.KeyDown(K, None, Shift);
  }
  void Type(char16_t C) {
    uint16_t NoKey = 0;
    Scene.Controls.KeyDown(NoKey, C, TShiftState());
  }
  // Scrolls as the scroll bar does.
  void ScrollTo(float Value) {
    S->VScrollBarInfo()->SetValue(Value);
    S->VScrollChanged();
  }
  std::vector<int32_t> Selected() const {
    std::vector<int32_t> Out;
    for (int32_t I = 1; I <= S->GetCount(); ++I)
      if (S->GetSelected(I)) Out.push_back(I);
    return Out;
  }

  TFakePlatform Platform;
  TTestClock Clock;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  TTestScene Scene;
  TProbeSelector* S = nullptr;
  TSongRows* Source = nullptr;
  TkvSelectorLayout* L = nullptr;
  TEditProbeCell* Cell = nullptr;
};

const TShiftState cShift{ssShift};
const TShiftState cCtrl{ssCtrl};

// Two parents with two children each, then a leaf: items 1 (1), 2 (11), 3 (12), 4 (2), 5 (21),
// 6 (22), 7 (3).
const std::vector<TNodeSpec> cTree = {{1, 0}, {11, 1}, {12, 1}, {2, 0}, {21, 2}, {22, 2}, {3, 0}};

TEST(SelectorSelection, ClicksRangesTogglesAndKeysSelectAsTheyShould) {
  struct TCase {
    const char* Name;
    bool Tree;
    std::function<void(TList&)> Steps;
    std::vector<int32_t> Selected;
    int32_t Focus;
  };
  const TCase Cases[] = {
      {"a plain click selects one item", false, [](TList& T) { T.Click(4); }, {4}, 4},
      {"ctrl-click on the only selected item leaves it selected",
       false,
       [](TList& T) {
         T.Click(4);
         T.Click(4, cCtrl);
       },
       {4},
       4},
      {"ctrl-click toggles; the focus goes to the nearest selected item before",
       false,
       [](TList& T) {
         T.Click(2);
         T.Click(5, cCtrl);
         T.Click(7, cCtrl);
         T.Click(7, cCtrl);
       },
       {2, 5},
       5},
      {"ctrl-click off the first item moves the focus to the nearest one after it",
       false,
       [](TList& T) {
         T.Click(2);
         T.Click(5, cCtrl);
         T.Click(2, cCtrl);
       },
       {5},
       5},
      {"shift-click from 3 to 8 selects 3..8",
       false,
       [](TList& T) {
         T.Click(3);
         T.Click(8, cShift);
       },
       {3, 4, 5, 6, 7, 8},
       8},
      {"then shift+Down clears the old range and selects 3..9",
       false,
       [](TList& T) {
         T.Click(3);
         T.Click(8, cShift);
         T.Key(vkDown, cShift);
       },
       {3, 4, 5, 6, 7, 8, 9},
       9},
      {"shift+Up from a range moves its end back",
       false,
       [](TList& T) {
         T.Click(5);
         T.Key(vkDown, cShift);
         T.Key(vkDown, cShift);
         T.Key(vkUp, cShift);
       },
       {5, 6},
       6},
      {"a key ignores Ctrl",
       false,
       [](TList& T) {
         T.Click(3);
         T.Click(6, cCtrl);
         T.Key(vkDown, cCtrl);
       },
       {7},
       7},
      {"a right click keeps a multi-selection",
       false,
       [](TList& T) {
         T.Click(2);
         T.Click(4, cShift);
         T.Click(3, {}, mbRight);
       },
       {2, 3, 4},
       4},
      {"a right click outside the selection selects that item",
       false,
       [](TList& T) {
         T.Click(2);
         T.Click(4, cShift);
         T.Click(7, {}, mbRight);
       },
       {7},
       7},
      {"a press on a selected item and its release select it alone",
       false,
       [](TList& T) {
         T.Click(2);
         T.Click(5, cShift);
         T.Press(3);
         EXPECT_EQ(T.Selected(), (std::vector<int32_t>{2, 3, 4, 5})) << "the selection waits for the release";
         T.Release(3);
       },
       {3},
       3},
      {"Home, End, Page Down and Page Up",
       false,
       [](TList& T) {
         T.Click(4);
         T.Key(vkEnd);
         EXPECT_EQ(T.S->SelectedIndex(), 30);
         T.Key(vkHome);
         T.Key(vkNext);  // 200 px of rows less 4: the eighth row of 25 px
         EXPECT_EQ(T.S->SelectedIndex(), 8);
         T.Key(vkNext, cShift);
         EXPECT_EQ(T.Selected(), (std::vector<int32_t>{8, 9, 10, 11, 12, 13, 14, 15}));
         T.Key(vkPrior);
       },
       {8},
       8},
      {"Up and Left on the first item stay put",
       false,
       [](TList& T) {
         T.Click(1);
         T.Key(vkUp);
         T.Key(vkLeft);
       },
       {1},
       1},
      {"in a tree, shift-click under another parent does nothing",
       true,
       [](TList& T) {
         T.Click(2);
         T.Click(5, cShift);
       },
       {2},
       2},
      {"in a tree, ctrl-click under another parent does nothing",
       true,
       [](TList& T) {
         T.Click(2);
         T.Click(6, cCtrl);
       },
       {2},
       2},
      {"in a tree, shift-click on a sibling selects the range",
       true,
       [](TList& T) {
         T.Click(2);
         T.Click(3, cShift);
       },
       {2, 3},
       3},
      {"Left on a child selects its parent",
       true,
       [](TList& T) {
         T.Click(6);
         T.Key(vkLeft);
       },
       {4},
       4},
      {"Left on an expanded parent collapses it and keeps the focus",
       true,
       [](TList& T) {
         T.Click(4);
         T.Key(vkLeft);
         EXPECT_EQ(T.S->GetCount(), 5) << "21 and 22 are hidden";
         EXPECT_FALSE(T.Source->IsExpanded(4));
       },
       {4},
       4},
      {"Right on a collapsed parent expands it without moving the focus; again moves on",
       true,
       [](TList& T) {
         T.Click(4);
         T.Key(vkLeft);
         T.Key(vkRight);
         EXPECT_EQ(T.S->GetCount(), 7);
         EXPECT_EQ(T.S->SelectedIndex(), 4);
         T.Key(vkRight);
       },
       {5},
       5},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TList T(C.Tree ? new TSongRows(cTree) : new TSongRows(30), C.Tree ? sltOutline : sltList);
    T.S->SetFocus();
    C.Steps(T);
    EXPECT_EQ(T.Selected(), C.Selected);
    EXPECT_EQ(T.S->SelectedIndex(), C.Focus);
    EXPECT_EQ(T.S->SelectedCount(), int32_t(C.Selected.size()));
  }
}

// Focus nothing: 0 or less clears every mark and the focus, and no mark outside the items is
// touched (the marks of item 0 would be bit -1 of byte 0).
TEST(SelectorSelection, IndexesBelowOneClearTheSelectionAndTheFocus) {
  for (const int32_t Nothing : {0, -5}) {
    SCOPED_TRACE(Nothing);
    TList T(new TSongRows(9));
    T.Click(2);
    T.Click(9, cCtrl);
    T.S->Reports.clear();
    T.S->SetSelectedIndex(Nothing);
    EXPECT_EQ(T.S->SelectedIndex(), 0);
    EXPECT_EQ(T.S->SelectedCount(), 0);
    EXPECT_EQ(T.Selected(), std::vector<int32_t>{});
    EXPECT_EQ(T.S->Reports.size(), 1u) << "one report of the emptied selection";
    EXPECT_EQ(T.S->SelectedBookMark().RowID, 0);
    // Marking below 1 does nothing either; nothing is reported when nothing changes.
    T.S->SetSelected(Nothing, true);
    EXPECT_FALSE(T.S->GetSelected(Nothing));
    EXPECT_EQ(T.S->SelectedCount(), 0);
    T.S->SetSelectedIndex(Nothing);
    EXPECT_EQ(T.S->Reports.size(), 1u);
    // The next click starts afresh: no anchor survives.
    T.Click(4, cShift);
    EXPECT_EQ(T.Selected(), std::vector<int32_t>{4});
  }
}

TEST(SelectorSelection, ReportsAreHeldBackWhileUpdatingLockedOrPressedAndFiredOnce) {
  TList T(new TSongRows(30));
  std::vector<int32_t> FocusAtReport;
  T.S->SetOnSelChange([&](TObject*) {
    FocusAtReport.push_back(T.S->SelectedIndex());
    T.S->Reports.push_back(T.S->InMouseSelect());
  });

  // While updating: one report at the end.
  T.S->BeginUpdate();
  T.S->SetSelectedIndex(3);
  T.S->SetSelectedIndex(5);
  EXPECT_TRUE(T.S->Reports.empty());
  T.S->EndUpdate();
  EXPECT_EQ(FocusAtReport, std::vector<int32_t>{5});

  // Locked (nested): one report at the last unlock; a reset forgets it.
  T.S->LockSelection();
  T.S->LockSelection();
  T.S->SetSelectedIndex(6);
  T.S->UnLockSelection();
  EXPECT_EQ(FocusAtReport.size(), 1u);
  T.S->UnLockSelection();
  EXPECT_EQ(FocusAtReport, (std::vector<int32_t>{5, 6}));
  T.S->LockSelection();
  T.S->SetSelectedIndex(7);
  T.S->ResetWantSelChange();
  T.S->UnLockSelection();
  EXPECT_EQ(FocusAtReport.size(), 2u);

  // A press holds the report until its release, which says it came from the mouse.
  T.S->Reports.clear();
  T.Press(6);
  EXPECT_EQ(T.S->SelectedIndex(), 6);
  EXPECT_TRUE(T.S->Reports.empty());
  T.Release(6);
  EXPECT_EQ(T.S->Reports, std::vector<bool>{true});
  T.Key(vkDown);
  EXPECT_EQ(T.S->Reports, (std::vector<bool>{true, false}));

  // Select-all and clear: one report each; what the data source refuses stays out.
  T.Source->Refused = {4, 20};
  T.S->Reports.clear();
  T.Key(u'A', cCtrl);
  EXPECT_EQ(T.S->SelectedCount(), 28);
  EXPECT_FALSE(T.S->GetSelected(4));
  EXPECT_EQ(T.S->Reports.size(), 1u);
  T.S->ClearSelection();
  EXPECT_EQ(T.S->SelectedCount(), 0);
  EXPECT_EQ(T.S->SelectedIndex(), 0);
  EXPECT_EQ(T.S->Reports.size(), 2u);
  // A refused item is not selected by a click, only shown.
  T.Click(4);
  EXPECT_EQ(T.S->SelectedIndex(), 0);
  EXPECT_EQ(T.Selected(), std::vector<int32_t>{});
  // One at a time: select-all does nothing.
  T.S->SetMultiSelect(false);
  T.S->SelectAll();
  EXPECT_EQ(T.S->SelectedCount(), 0);
}

// Shift+Down past the last visible row scrolls it in; a mouse selection may be kept from
// scrolling; the wheel moves by its lines (3 per notch of 120, fractions kept).
TEST(SelectorSelection, KeysScrollTheFocusedItemInAndTheWheelScrollsByLines) {
  TList T(new TSongRows(30));
  T.Click(7);
  T.Key(vkDown);
  EXPECT_FLOAT_EQ(T.S->VScrollBarInfo()->Value(), 0.0f) << "row 8 ends at the list's bottom";
  T.Key(vkDown);
  EXPECT_EQ(T.S->SelectedIndex(), 9);
  EXPECT_FLOAT_EQ(T.S->VScrollBarInfo()->Value(), 25.0f) << "row 9's bottom at the list's bottom";
  EXPECT_FLOAT_EQ(T.S->ScrollOffset(), T.S->GetItemRect(T.S->ScrollIndex()).Top) << "the top item follows";
  EXPECT_EQ(T.S->ScrollBookMark().RowID, T.S->ScrollIndex());
  T.Key(vkHome);
  EXPECT_FLOAT_EQ(T.S->VScrollBarInfo()->Value(), 0.0f);

  // A line is the bar's small change; a page (the viewport) at most; never beyond the ends.
  const float Line = T.S->VScrollBarInfo()->SmallChange();
  ASSERT_GT(Line, 0.0f);
  EXPECT_FLOAT_EQ(T.S->VScrollBarInfo()->ViewportSize(), 200.0f);
  struct TWheel {
    int32_t Lines;
    int32_t Delta;
    float From;
    float To;
  } Wheels[] = {{3, -120, 100, 100 + 3 * Line}, {3, 120, 100, 100 - 3 * Line}, {3, -60, 100, 100 + 1.5f * Line},
                {1, -120, 100, 100 + Line},     {3, -1200, 100, 100 + 200},    {3, 1200, 100, 0},
                {3, -7200, 450, 1e6f}};
  const float Limit = T.S->VScrollBarInfo()->Max() - T.S->VScrollBarInfo()->ViewportSize();
  for (const TWheel& W : Wheels) {
    SCOPED_TRACE(W.Delta);
    SetWheelScrollLines(W.Lines);
    T.ScrollTo(W.From);
    bool Handled = false;
    T.S->MouseWheel(TShiftState(), W.Delta, Handled);
    EXPECT_TRUE(Handled);
    EXPECT_FLOAT_EQ(T.S->VScrollBarInfo()->Value(), std::min(W.To, Limit)) << "never beyond max − viewport";
  }
  SetWheelScrollLines(3);

  // With ScrollOnMouseSelect off a click leaves a half-hidden row where it is; a key scrolls.
  T.ScrollTo(10);
  T.S->SetScrollOnMouseSelect(false);
  T.Click(1);
  EXPECT_EQ(T.S->SelectedIndex(), 1);
  EXPECT_FLOAT_EQ(T.S->VScrollBarInfo()->Value(), 10.0f) << "the mouse selection does not scroll";
  T.Key(vkUp);
  EXPECT_FLOAT_EQ(T.S->VScrollBarInfo()->Value(), 0.0f) << "a key still does";
}

// Typing finds an item by the word typed so far; the word ends 1250 ms after the last letter.
TEST(SelectorSelection, QuickLocateFindsByTheWordTypedWithin1250ms) {
  TList T(new TSongRows(10));
  T.S->SetFocus();
  T.Type(u'a');
  EXPECT_EQ(T.S->SelectedIndex(), 1) << "Abide With Me";
  T.Platform.Timers->Advance(1000);
  T.Type(u'm');
  EXPECT_EQ(T.S->SelectedIndex(), 2) << "\"am\": Amazing Grace";
  EXPECT_EQ(T.S->QuickLocateString(), u"am");
  T.Type(u'x');
  EXPECT_EQ(T.S->QuickLocateString(), u"am") << "a letter that finds nothing is not added";
  EXPECT_EQ(T.S->SelectedIndex(), 2);
  T.Platform.Timers->Advance(1249);
  EXPECT_EQ(T.S->QuickLocateString(), u"am");
  T.Platform.Timers->Advance(2);
  EXPECT_EQ(T.S->QuickLocateString(), u"") << "1250 ms after the last letter";
  T.Type(u'b');
  EXPECT_EQ(T.S->SelectedIndex(), 3) << "a new word: Be Thou My Vision";
  // A change of selection by other means ends the word.
  T.Key(vkDown);
  EXPECT_EQ(T.S->QuickLocateString(), u"");
  EXPECT_EQ(T.Source->LookUps, (std::vector<String>{u"a", u"am", u"amx", u"b"}));

  // A search box in locate mode types the word into its locate edit, which looks it up; the
  // list's own time limit does not run.
  auto* Locator = new TkvSearchLocator(nullptr);
  Locator->SetParent(&T.Scene);
  T.S->SetSearchLocator(Locator);
  ASSERT_NE(Locator->Locator(), nullptr);
  Locator->SetMode(slmLocate);
  Locator->SetFormat(u"A");
  T.S->SetFocus();
  T.Source->LookUps.clear();
  T.Type(u'c');
  EXPECT_EQ(T.S->SelectedIndex(), 5) << "Come Thou Fount";
  EXPECT_FALSE(T.S->QuickLocateTimer()->Enabled());
  T.Type(u'r');
  EXPECT_EQ(T.S->SelectedIndex(), 6) << "\"cr\": Crown Him";
  EXPECT_EQ(T.S->QuickLocateString(), u"cr");
  ASSERT_FALSE(T.Source->LookUps.empty());
  EXPECT_EQ(T.Source->LookUps.back(), u"cr");
}

// Delete deletes; Backspace only with BackSpaceDelete and the search box at its start (or no
// box); a read-only list deletes nothing.
TEST(SelectorSelection, DeleteAndBackspaceDeleteOnlyWhenAllowed) {
  struct TCase {
    const char* Name;
    uint16_t Key;
    bool BackSpaceDelete;
    bool ReadOnly;
    int32_t Locator;  // 0 none, 1 at its start, 2 elsewhere
    int32_t Deletes;
  } Cases[] = {
      {"Delete", vkDelete, false, false, 0, 1},
      {"Delete, read-only", vkDelete, false, true, 0, 0},
      {"Backspace without the switch", vkBack, false, false, 0, 0},
      {"Backspace with it, no search box", vkBack, true, false, 0, 1},
      {"Backspace, the search box at its start", vkBack, true, false, 1, 1},
      {"Backspace, the search box elsewhere", vkBack, true, false, 2, 0},
      {"Backspace, read-only", vkBack, true, true, 0, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TList T(new TSongRows(5));
    T.S->SetBackSpaceDelete(C.BackSpaceDelete);
    T.S->SetReadOnly(C.ReadOnly);
    T.Click(2);
    if (C.Locator != 0) {
      auto* Locator = new TkvSearchLocator(nullptr);
      Locator->SetParent(&T.Scene);
      T.S->SetSearchLocator(Locator);
      // A box without its look has no locate edit, so it is not at its start.
      if (C.Locator == 1) {
        Locator->ApplyStyleLookup();
        ASSERT_NE(Locator->Locator(), nullptr);
        Locator->SetFormat(u"A");
        Locator->SetCellValue(1, u"Be");
        Locator->SetCurrentCell(1);
        ASSERT_TRUE(Locator->AtStart());
      }
    }
    T.S->SetFocus();
    T.Key(C.Key);
    EXPECT_EQ(T.S->Deletes, C.Deletes);
  }
}

// A click on an item already selected, in a list focused for more than 480 ms, edits an
// editable cell 480 ms after the release; a double click, a move or a fresh focus does not.
TEST(SelectorSelection, ASecondClickOnASelectedEditableCellEditsIt) {
  TList T(new TSongRows(5));
  T.Cell->SetOptions(TkvSelectorContainerOptions{scoEditable});
  T.S->SetFocus();
  T.Click(2);
  T.Clock.Advance(100);
  T.Click(2);
  T.Platform.Timers->Advance(600);
  EXPECT_EQ(T.Cell->Edits, std::vector<int32_t>{}) << "focused for 100 ms only";
  T.Clock.Advance(500);
  T.Click(2);
  T.Platform.Timers->Advance(479);
  EXPECT_EQ(T.Cell->Edits, std::vector<int32_t>{});
  T.Platform.Timers->Advance(2);
  EXPECT_EQ(T.Cell->Edits, std::vector<int32_t>{2});
  // Moved by more than 6 px before the release: no edit.
  T.Press(2);
  T.Release(2, {}, mbLeft, 7);
  T.Platform.Timers->Advance(600);
  EXPECT_EQ(T.Cell->Edits.size(), 1u);
  // A double click in between stops it.
  T.Click(2);
  const TPointF P = T.PointOf(2);
  T.Scene.Controls.MouseDown(mbLeft, TShiftState{ssLeft, ssDouble}, P.X, P.Y);
  T.Scene.Controls.MouseUp(mbLeft, TShiftState(), P.X, P.Y);
  T.Platform.Timers->Advance(600);
  EXPECT_EQ(T.Cell->Edits.size(), 1u);
  // A cell that is not editable never edits.
  T.Cell->SetOptions(TkvSelectorContainerOptions());
  T.Click(2);
  T.Platform.Timers->Advance(600);
  EXPECT_EQ(T.Cell->Edits.size(), 1u);
}

// Pressing a selected item of a multi-selection and dragging keeps the selection; with
// DragDropNoSelect a drag from an unselected item gives back the selection it had.
TEST(SelectorSelection, ADragKeepsTheSelectionItStartedOn) {
  Ref<TFakeDragDropService> Drags = new TFakeDragDropService();
  TPlatformServices::Current().AddPlatformService<IFMXDragDropService>(Drags);
  {
    TList T(new TSongRows(10));
    T.S->SetCanDrag(true);
    int32_t BeforeDrag = 0;
    T.S->SetOnBeforeDrag([&](TObject*) { ++BeforeDrag; });
    T.Click(2);
    T.Click(5, cShift);
    T.Press(3);
    const TPointF P = T.PointOf(3);
    T.Scene.Controls.MouseMove(TShiftState{ssLeft}, P.X + 4, P.Y + 4);
    EXPECT_EQ(Drags->Drags, 0) << "not beyond 6 px";
    T.Scene.Controls.MouseMove(TShiftState{ssLeft}, P.X + 7, P.Y);
    EXPECT_EQ(Drags->Drags, 1);
    EXPECT_EQ(BeforeDrag, 1);
    EXPECT_FALSE(T.S->Dragging()) << "the drag ended";
    T.Release(3, {}, mbLeft, 7);
    EXPECT_EQ(T.Selected(), (std::vector<int32_t>{2, 3, 4, 5}));

    T.S->SetDragDropNoSelect(true);
    T.S->Reports.clear();
    T.Press(8);
    EXPECT_EQ(T.Selected(), std::vector<int32_t>{8}) << "the press selects at once";
    T.Scene.Controls.MouseMove(TShiftState{ssLeft}, P.X + 20, T.PointOf(8).Y);
    T.Release(8, {}, mbLeft, 20);
    EXPECT_EQ(Drags->Drags, 2);
    EXPECT_EQ(T.Selected(), (std::vector<int32_t>{2, 3, 4, 5})) << "the selection before the press";
    EXPECT_EQ(T.S->SelectedIndex(), 5);
  }
  TPlatformServices::Current().RemovePlatformService<IFMXDragDropService>();
}

// Double clicks: on a parent they toggle it (unless the layout says not to), on its button
// nothing more happens, on a leaf OnDblClick fires.
TEST(SelectorSelection, ADoubleClickTogglesAParentOrReachesOnDblClick) {
  TList T(new TSongRows(cTree), sltOutline);
  int32_t DblClicks = 0;
  T.S->OnDblClick = [&](TObject*) { ++DblClicks; };
  const auto Double = [&](int32_t Index, float X) {
    const TPointF P(X, T.PointOf(Index).Y);
    T.Scene.Controls.MouseDown(mbLeft, TShiftState{ssLeft}, P.X, P.Y);
    T.Scene.Controls.MouseUp(mbLeft, TShiftState(), P.X, P.Y);
    T.Scene.Controls.MouseDown(mbLeft, TShiftState{ssLeft, ssDouble}, P.X, P.Y);
    T.Scene.Controls.MouseUp(mbLeft, TShiftState(), P.X, P.Y);
  };
  Double(4, 60);
  EXPECT_FALSE(T.Source->IsExpanded(4));
  EXPECT_EQ(T.S->GetCount(), 5);
  EXPECT_EQ(DblClicks, 0);
  Double(5, 60);
  EXPECT_EQ(DblClicks, 1) << "a leaf (row 3, now item 5)";
  // On the button: the press toggles, the double click adds nothing.
  Double(4, 8);
  EXPECT_TRUE(T.Source->IsExpanded(4)) << "the first press expanded it, the double click did nothing";
  T.L->SetOptions(TkvSelectorLayoutOptions{sloOutlineNoDblClk});
  Double(4, 60);
  EXPECT_TRUE(T.Source->IsExpanded(4));
  EXPECT_EQ(DblClicks, 2) << "the layout keeps double clicks for the item";
}

// Shift+F10 and the menu key open the context menu at the focused row's top-left corner, with
// the list's entries; other menu keys go on.
class TRecordingMenu : public TPopupMenu {
 public:
  using TPopupMenu::TPopupMenu;
  void Popup(float X, float Y) override { At.push_back(TPointF(X, Y)); }
  std::vector<TPointF> At;
};

TEST(SelectorSelection, TheMenuKeysOpenTheMenuAtTheFocusedRow) {
  TList T(new TSongRows(30));
  auto* Menu = new TRecordingMenu(T.S);
  T.S->SetPopupMenu(Menu);
  T.S->SetPopupMenuOptions(TkvSelectorPopupMenuOptions{spmiRefresh});
  T.S->SetFocus();
  T.Click(4);
  T.Scene.ScreenOffset = TPointF(100, 50);
  T.Key(vkF10, cShift);
  T.Key(vkApps);
  ASSERT_EQ(Menu->At.size(), 2u);
  for (const TPointF& P : Menu->At) EXPECT_EQ(P, TPointF(100, 50 + 75)) << "row 4's top-left corner on the screen";
  int32_t Shown = 0;
  for (int32_t I = 0; I < Menu->ItemsCount(); ++I)
    if (Menu->Items(I)->Visible()) ++Shown;
  EXPECT_EQ(Shown, 1) << "the list's entries (the separator reduced away)";
  // Scrolled in first.
  T.Key(vkEnd);
  T.Key(vkApps);
  EXPECT_EQ(Menu->At.back(), TPointF(100, 50 + 175)) << "row 30 at the bottom";
  // F10 without Shift, the menu key with Alt: no menu.
  T.Key(vkF10);
  T.Key(vkApps, TShiftState{ssAlt});
  EXPECT_EQ(Menu->At.size(), 3u);
  // A handler may take the menu over.
  T.S->OnContextPopup = [](TObject*, const TPointF&, bool& Handled) { Handled = true; };
  T.Key(vkApps);
  EXPECT_EQ(Menu->At.size(), 3u);
}

// The search box hands its keys to the list: the navigation keys move the selection; what the
// list's OnKeyDown clears is consumed; the box's text becomes the list's search.
TEST(SelectorSelection, TheSearchBoxKeysAndTextReachTheList) {
  TList T(new TSongRows(30));
  IkvSelectorSearch* Search = T.S;
  T.Click(5);
  uint16_t Key = vkDown;
  char16_t Ch = 0;
  EXPECT_TRUE(Search->ProcessKeyDown(Key, Ch, TShiftState()));
  EXPECT_EQ(Key, 0);
  EXPECT_EQ(T.S->SelectedIndex(), 6);
  Key = vkReturn;
  EXPECT_FALSE(Search->ProcessKeyDown(Key, Ch, TShiftState())) << "not a navigation key";
  EXPECT_EQ(Key, vkReturn);
  T.S->OnKeyDown = [](TObject*, uint16_t& K, char16_t& C, TShiftState) {
    if (K == vkEscape) K = 0, C = 0;
  };
  T.S->OnKeyUp = T.S->OnKeyDown;
  Key = vkEscape;
  EXPECT_TRUE(Search->ProcessKeyDown(Key, Ch, TShiftState()));
  Key = vkEscape;
  EXPECT_TRUE(Search->ProcessKeyUp(Key, Ch, TShiftState()));
  Key = vkDown;
  EXPECT_FALSE(Search->ProcessKeyUp(Key, Ch, TShiftState()));
  Search->SetSearchText(u"%", 255);
  EXPECT_EQ(T.S->SearchText(), u"");
  EXPECT_EQ(T.S->SearchFlag(), 255);
  Search->SetSearchText(u"grace", 255);
  EXPECT_EQ(T.S->SearchText(), u"grace");
}

// Held-back work of an update comes back at its end: the scroll into view of the item focused
// meanwhile, and the repaint.
TEST(SelectorSelection, TheEndOfAnUpdateScrollsTheFocusedItemInAndRepaints) {
  TList T(new TSongRows(30));
  T.S->BeginUpdate();
  T.S->SetSelectedIndex(20);
  EXPECT_FLOAT_EQ(T.S->VScrollBarInfo()->Value(), 0.0f);
  T.Scene.ClearUpdateRects();
  T.S->EndUpdate();
  EXPECT_FLOAT_EQ(T.S->VScrollBarInfo()->Value(), 300.0f) << "row 20's bottom at the list's bottom";
  EXPECT_FALSE(T.Scene.UpdateRects.empty());
  // A new layout shows the focused item.
  T.ScrollTo(0);
  auto* Other = new TkvSelectorLayout(T.S, u"Other", sltList);
  auto* OtherView = new TkvSelectorView(Other, u"Row");
  OtherView->SetMinHeight(40);
  new TkvSelectorColumn(Other, u"title", u"Title", 40, 280, DefaultHeaderColumnOptions);
  new TkvSelectorTextCell(OtherView, u"title");
  T.S->SetActiveLayout(Other);
  EXPECT_FLOAT_EQ(T.S->GetItemRect(20).Bottom, T.S->ClientRect().Bottom) << "row 20 shown at the bottom";
}

// New data with rows to select shows the focused one and reports once; a plain refresh keeps
// the top item and reports once; deleting shows the focused item first.
TEST(SelectorSelection, NewDataShowsTheRowsItSelectsAndReportsOnce) {
  TList T(new TSongRows(30));
  T.Source->LoadInline = true;
  T.Source->Rows = 30;
  auto* Rows = new TkvBucketList(1, 16);
  Rows->Add(25);
  T.S->RefreshDataInline(Rows);
  EXPECT_EQ(T.Selected(), std::vector<int32_t>{25});
  EXPECT_EQ(T.S->SelectedIndex(), 25);
  EXPECT_FLOAT_EQ(T.S->VScrollBarInfo()->Value(), 25 * 25 - 200.0f) << "row 25's bottom at the list's bottom";
  EXPECT_EQ(T.S->Reports.size(), 1u);
  T.S->RefreshDataInline(nullptr);
  EXPECT_EQ(T.S->SelectedIndex(), 25);
  EXPECT_FLOAT_EQ(T.S->VScrollBarInfo()->Value(), 25 * 25 - 200.0f);
  EXPECT_EQ(T.S->Reports.size(), 2u);
  T.ScrollTo(0);
  T.S->SetFocus();
  T.Key(vkDelete);
  EXPECT_EQ(T.S->Deletes, 1);
  EXPECT_FLOAT_EQ(T.S->VScrollBarInfo()->Value(), 25 * 25 - 200.0f) << "the focused item shown before deleting";
}

// The looks of a selection: two ranges in the focused look, the same unfocused, and a list of
// one item at a time whose focused item is its selection.
TEST(SelectorSelection, APictureOfRangesFocusAndTheInactiveSelection) {
  TBrush Text{TBrushKind::Solid, 0xFF202020};
  TBrush Line{TBrushKind::Solid, 0xFFB0B0B0};
  TBrush Selection{TBrushKind::Solid, 0xFF3D7BD9};
  TBrush SelectionInActive{TBrushKind::Solid, 0xFFD0D0D0};
  TBrush SelectionText{TBrushKind::Solid, 0xFFFFFFFF};
  TBrush SelectionTextInActive{TBrushKind::Solid, 0xFF202020};
  const float W = 300, H = 200;
  TBitmap B(int32_t(W * 3 + 20), int32_t(H));
  TCanvas* C = B.Canvas();
  ASSERT_TRUE(C->BeginScene());
  C->Clear(0xFFFFFFFF);
  struct TPanel {
    bool Focused;
    bool Multi;
  } Panels[] = {{true, true}, {false, true}, {true, false}};
  std::vector<std::vector<int32_t>> Highlighted;
  for (size_t Pi = 0; Pi < 3; ++Pi) {
    TList T(new TSongRows(8));
    T.S->SetTextBrush(&Text);
    T.S->SetLineBrush(&Line);
    T.S->SetSelectionBrush(&Selection);
    T.S->SetSelectionBrushInActive(&SelectionInActive);
    T.S->SetSelectionTextBrush(&SelectionText);
    T.S->SetSelectionTextBrushInActive(&SelectionTextInActive);
    T.L->SetOptions(TkvSelectorLayoutOptions{sloHorzLines});
    T.S->SetMultiSelect(Panels[Pi].Multi);
    T.S->SetFocus();
    T.Click(2);
    T.Click(4, cShift);
    T.Click(7, cCtrl);
    T.Click(8, cCtrl);
    if (!Panels[Pi].Focused) T.S->ResetFocus();
    Highlighted.push_back(T.Selected());
    TCanvasSaveState* State = C->SaveState();
    C->MultiplyMatrix(TMatrix::CreateTranslation(float(Pi) * (W + 10), 0));
    TkvDataSet Row;
    for (TkvSelectorItemWalk Walk(T.S, 1); !Walk.Done(); Walk.Next()) {
      Row.ClearData();
      T.Source->FillRowData(Walk.Index(), nullptr, &Row);
      Walk.View()->SetDataSet(&Row);
      T.L->PaintItem(C, Walk.Index(), Walk.Rect(), Walk.View(), false, false);
      Walk.View()->SetDataSet(nullptr);
    }
    C->RestoreState(State);
  }
  C->EndScene();
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "library";
  std::filesystem::create_directories(Dir);
  B.SaveToFile(UTF8ToUTF16((Dir / "selection.png").string()));

  EXPECT_EQ(Highlighted[0], (std::vector<int32_t>{2, 3, 4, 7, 8}));
  EXPECT_EQ(Highlighted[2], std::vector<int32_t>{8}) << "one at a time: the focused item";
  const auto RowColour = [&](size_t Panel, int32_t Index) {
    return lmrtest::PixelAt(B, int32_t(float(Panel) * (W + 10) + 200), (Index - 1) * 25 + 3);
  };
  for (int32_t I = 1; I <= 8; ++I) {
    SCOPED_TRACE(I);
    const bool Multi = I == 2 || I == 3 || I == 4 || I == 7 || I == 8;
    EXPECT_EQ(RowColour(0, I), Multi ? 0xFF3D7BD9u : 0xFFFFFFFFu);
    EXPECT_EQ(RowColour(1, I), Multi ? 0xFFD0D0D0u : 0xFFFFFFFFu);
    EXPECT_EQ(RowColour(2, I), I == 8 ? 0xFF3D7BD9u : 0xFFFFFFFFu);
  }
}

}  // namespace
