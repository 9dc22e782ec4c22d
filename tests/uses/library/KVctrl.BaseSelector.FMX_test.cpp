// The list base's selection: which items are marked or focused, and the row ids that the
// drops and commands built on it read from the data source's snapshot (flat or a tree).
#include "KVctrl.BaseSelector.FMX.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <vector>

#include "FMX.Menus.h"
#include "KV.DataSet.h"
#include "KV.WordWrapUtils.Linux.h"
#include "KV.WordWrapUtils.h"
#include "System.SysUtils.h"

#include "KV.SelectorNodes.h"

namespace {

// A flat list of the given row ids, counting its own destruction.
class TFlatSource : public TkvDataSourceSelector {
 public:
  // The ids go straight into the source's own snapshot, so a test can use the list without any
  // load: the first id is item 1, the second item 2 and so on.
  TFlatSource(std::initializer_list<int64_t> RowIDs, int* Freed = nullptr)
      : TkvDataSourceSelector(false), FFreed(Freed) {
    for (int64_t ID : RowIDs) Data()->VisibleIDs->Add(ID);
  }
  ~TFlatSource() override {
    if (FFreed) ++*FFreed;
  }

 private:
  // Not owned. The destructor writes through it, so the counter must outlive the source; null
  // means nobody is counting.
  int* FFreed;
};

// No list (no data source) and an empty selection both come back as an empty vector. A test that
// has to tell the two apart must ask BuildSelectionOrderedList itself.
std::vector<int64_t> RowIDsOf(const TkvBaseSelector& S) {
  std::unique_ptr<TkvInt64List> L = S.BuildSelectionOrderedList();
  std::vector<int64_t> Out;
  if (!L) return Out;
  for (int32_t I = 0; I < L->Count(); ++I) Out.push_back(static_cast<int64_t>(L->Items()[I]));
  return Out;
}

// Nine items: the ninth lies in the second byte of the marks.
TEST(BaseSelector, SelectedRowsComeInListOrderWhateverOrderTheyWereMarkedIn) {
  TkvBaseSelector S(nullptr);
  // The selector takes over the source it is given, so the bare new needs no matching delete; the
  // next test counts the destructions.
  S.SetDataSource(new TFlatSource({101, 202, 303, 404, 505, 606, 707, 808, 909}));
  // Item 9 is marked first and item 2 twice, so neither the order of the calls nor their number
  // can produce the expected result: three marks, read back as items 2, 5, 9.
  for (int32_t Index : {9, 2, 5, 2}) S.SetSelected(Index, true);
  EXPECT_EQ(S.SelectedCount(), 3) << "marking a marked item again counts nothing";
  EXPECT_EQ(RowIDsOf(S), (std::vector<int64_t>{202, 505, 909}));

  // Index 0 is no item and 17 lies beyond the marks of nine items: neither can be marked.
  S.SetSelected(0, true);
  S.SetSelected(17, true);
  EXPECT_FALSE(S.GetSelected(0));
  EXPECT_FALSE(S.GetSelected(17));
  S.SetSelected(5, false);
  // The second call finds the mark already gone and must not lower the count again: it goes from 3
  // to 2, not to 1.
  S.SetSelected(5, false);
  EXPECT_EQ(S.SelectedCount(), 2);
  EXPECT_EQ(RowIDsOf(S), (std::vector<int64_t>{202, 909}));

  // With one item at a time the focused item is the selection and the marks are not read.
  S.SetMultiSelect(false);
  // Item 2 still carries its mark from the multi-select part, yet it counts as not selected below,
  // because only the focus on item 3 is asked.
  S.SetSelectedIndexLow(3);
  EXPECT_TRUE(S.GetSelected(3));
  EXPECT_FALSE(S.GetSelected(2));
  EXPECT_EQ(RowIDsOf(S), (std::vector<int64_t>{303}));
}

TEST(BaseSelector, ANewDataSourceReplacesTheOldOneAndItsSelection) {
  TkvBaseSelector S(nullptr);
  EXPECT_EQ(S.BuildSelectionOrderedList(), nullptr) << "no list without a data source";
  int Freed = 0;
  auto* First = new TFlatSource({1, 2, 3}, &Freed);
  S.SetDataSource(First);
  // Handing over the source also sets its pointer back to the selector; this one was built without
  // a selector.
  EXPECT_EQ(First->Selector(), &S);
  S.SetSelected(1, true);
  S.SetSelectedIndexLow(1);
  S.SetDataSource(new TFlatSource({7, 8}, &Freed));
  EXPECT_EQ(Freed, 1);
  // Item 1 was marked and focused, and the new source has an item 1 as well (row 7). The selection
  // must still be dropped, since an index means nothing in another list; focus 0 is no item.
  EXPECT_EQ(S.SelectedCount(), 0);
  EXPECT_EQ(S.SelectedIndex(), 0);
  EXPECT_EQ(RowIDsOf(S), std::vector<int64_t>{});
  // Null is allowed and destroys the second source here, while Freed is still alive. Freed is
  // declared after S and so goes first at the end of the test; a source left in S would then count
  // into a dead variable.
  S.SetDataSource(nullptr);
  EXPECT_EQ(Freed, 2);
}

// Row ids of items: the visible nodes of a tree (a collapsed node hides its children), or the
// visible ids of a flat list; 0 for no item and beyond the items.
TEST(BaseSelector, TheRowIDOfAnItemIsItsVisibleNodesOrItsVisibleID) {
  TkvDataSourceSelector Tree(true);
  TkvSelectorRootNode* Root = Tree.Data()->RootNode.get();
  Root->AddChild(new TkvSelectorNode(10));
  // AddChild returns the node it was given, which lets the test keep a typed pointer for adding
  // children below it.
  TkvSelectorNode* Open = Root->AddChild(new TkvSelectorNode(20));
  Open->AddChild(new TkvSelectorNode(21));
  Open->SetExpanded(true);
  TkvSelectorNode* Closed = Root->AddChild(new TkvSelectorNode(30));
  Closed->AddChild(new TkvSelectorNode(31));
  // Called once the nodes and their expanded states are final and before the first item is asked
  // for by index; BuildTree keeps to the same order.
  Root->DimsChanged();
  TFlatSource Flat({5, 6});

  struct TCase {
    const char* Name;
    TkvDataSourceSelector* Source;
    std::vector<int64_t> ByIndex;  // from index 0 to one beyond the last item
  };
  // A node starts collapsed: 30 is never expanded, so its child 31 gets no item, while 21 under
  // the expanded 20 is item 3. The tree thus has the items 10, 20, 21, 30.
  const TCase Cases[] = {
      {"tree", &Tree, {0, 10, 20, 21, 30, 0}},
      {"flat", &Flat, {0, 5, 6, 0}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The vector also holds the entries for index 0 and for one beyond the end, hence minus 2: six
    // entries are four items in the tree, four entries are two in the flat list.
    EXPECT_EQ(C.Source->GetRecordCount(), int32_t(C.ByIndex.size()) - 2);
    for (size_t I = 0; I < C.ByIndex.size(); ++I) EXPECT_EQ(C.Source->GetRowID(int32_t(I)), C.ByIndex[I]) << I;
    EXPECT_EQ(C.Source->GetRowID(-1), 0);
    EXPECT_EQ(C.Source->GetDB(), nullptr);
  }
}

// --- Refresh and hand-over ------------------------------------------------------------------

// A tree described as (row id, parent row id) pairs in order; every node expanded.
struct TNodeSpec {
  int64_t RowID;
  int64_t Parent;  // 0: the root
  // Defaulted so that most specs can leave it out; BuildTree then does not touch the node's
  // options.
  bool NotSelectable = false;
};

// A parent must stand before its children in the list, because the parent is looked up among the
// nodes built so far and at() throws for an unknown id. With a repeated row id, later children go
// below the newest node of that id.
void BuildTree(TkvSelectorRootNode& Root, const std::vector<TNodeSpec>& Nodes) {
  std::map<int64_t, TkvSelectorNode*> ByID;
  for (const TNodeSpec& N : Nodes) {
    TkvSelectorNode* Parent = N.Parent == 0 ? static_cast<TkvSelectorNode*>(&Root) : ByID.at(N.Parent);
    TkvSelectorNode* Node = Parent->AddChild(new TkvSelectorNode(N.RowID));
    if (N.NotSelectable) Node->SetOptions(TkvSelectorNodeOptions{snoNotSelectable});
    Node->SetExpanded(true);
    ByID[N.RowID] = Node;
  }
  // Once for the whole tree, after the last node has been added and expanded.
  Root.DimsChanged();
}

std::unique_ptr<TkvDataSourceData> FlatData(std::initializer_list<int64_t> IDs) {
  // The second argument chooses the shape: false gives a snapshot filled through VisibleIDs, true
  // (see TreeData) one filled through RootNode.
  auto D = std::make_unique<TkvDataSourceData>(nullptr, false);
  for (int64_t ID : IDs) D->VisibleIDs->Add(ID);
  return D;
}

std::unique_ptr<TkvDataSourceData> TreeData(const std::vector<TNodeSpec>& Nodes) {
  auto D = std::make_unique<TkvDataSourceData>(nullptr, true);
  BuildTree(*D->RootNode, Nodes);
  return D;
}

// A list whose loader answers the rows of the collection it is asked for, run inline; it records
// every request and every revision report.
class TTestSource : public TkvDataSourceSelector {
 public:
  TTestSource(TkvBaseSelector* S, bool Tree) : TkvDataSourceSelector(S, Tree) {}

  // Called once for each load with the snapshot being built, whose collection id and sort are
  // already set. Without a function the load leaves the snapshot as it came, with no rows added.
  std::function<void(TkvDataSourceData* NewData)> Fill;
  // One entry for each call of RequestRefresh, with the options just as they were passed, so tests
  // can check both how often and for what a refresh was asked.
  std::vector<TkvSelectorRefreshOptions> Requests;
  std::vector<std::pair<int64_t, int64_t>> Revisions;
  bool Saves = false;

  // The caller's second argument is ignored and true is passed on instead. The load therefore runs
  // inside the call, and a test can look at the result on its next line without waiting for a
  // thread.
  void RequestRefresh(TkvSelectorRefreshOptions Options, bool) override {
    Requests.push_back(Options);
    TkvDataSourceSelector::RequestRefresh(Options, true);
  }
  // Only NewData may be written here. The snapshot on show stays as it is until the list takes the
  // new one over, which an open update can delay.
  void LoadDataOnThread(TkvThread*, TkvSelectorRefreshOptions, const String&, int32_t,
                        TkvDataSourceData* NewData) override {
    if (Fill) Fill(NewData);
  }
  // The report is recorded first and then passed to the base class, whose handling is what asks
  // for the refresh; without that call a revision message would leave Requests empty.
  void RevisionChanged(int64_t Data, int64_t Revision) override {
    Revisions.emplace_back(Data, Revision);
    TkvDataSourceSelector::RevisionChanged(Data, Revision);
  }
  // Stores nothing and just gives the answer the test has chosen. UpdateRowData returns this
  // answer and asks for a refresh only if it is true.
  bool SaveRowData(TkvBaseDataSet*, int64_t) override { return Saves; }
};

// The rows of collection C: C*100 + 1 .. C*100 + N.
std::function<void(TkvDataSourceData*)> CollectionRows(int32_t N) {
  // N is captured by value because the function lives on in Fill after this call has returned.
  // With N = 10 collection 2 gets the rows 201 to 210, so a row id tells which collection it came
  // from.
  return [N](TkvDataSourceData* D) {
    for (int32_t I = 1; I <= N; ++I) D->VisibleIDs->Add(D->CollectionID * 100 + I);
  };
}

// Records the settings store's calls and answers a stored sort for settings id 2.
class TSettingsSelector : public TkvBaseSelector {
 public:
  using TkvBaseSelector::TkvBaseSelector;
  // Loads and saves share one list, so the test can check their order relative to each other and
  // not just their number.
  std::vector<String> Calls;

 protected:
  // The base class goes first and its answer stands for every id but 2; for 2 the stored sort is
  // written over it. Doing it the other way round could lose the stored sort.
  void LoadSortSettings(int64_t SettingsID, String& SortField, TkvSortOrder& SortOrder) override {
    Calls.push_back(u"sort " + IntToStr(SettingsID));
    TkvBaseSelector::LoadSortSettings(SettingsID, SortField, SortOrder);
    if (SettingsID == 2) {
      SortField = u"title";
      SortOrder = soDescending;
    }
  }
  void LoadLayoutSettings(int64_t LayoutSettingsID) override {
    Calls.push_back(u"layouts " + IntToStr(LayoutSettingsID));
  }
  // Records the collection of the data passed in, which when moving on is the collection being
  // left: going from 1 to 2 gives "save 1".
  void SaveSettings(TkvDataSourceData* Data) override { Calls.push_back(u"save " + IntToStr(Data->CollectionID)); }
};

// Indexes come out ascending because the items are asked one by one from 1. Count has to cover the
// whole list, as marks beyond it go unnoticed.
std::vector<int32_t> SelectedIndexes(const TkvBaseSelector& S, int32_t Count) {
  std::vector<int32_t> Out;
  for (int32_t I = 1; I <= Count; ++I)
    if (S.GetSelected(I)) Out.push_back(I);
  return Out;
}

// A row that was deleted: its old followers first (in order), then its old predecessors
// (nearest first); the first one still present gives the index.
TEST(SelectorDataSource, AFlatBookmarkWhoseRowIsGoneLandsOnTheNearestFollowerThenPredecessor) {
  auto Old = FlatData({10, 20, 30, 40});
  struct TCase {
    const char* Name;
    std::vector<int64_t> New;
    TkvSelectorBookMark BookMark;
    bool WithOld;
    int32_t Want;
  };
  TkvSelectorBookMark On30;
  On30.Index = 3;
  On30.RowID = 30;
  TkvSelectorBookMark Invalid;
  Invalid.Index = -1;
  TkvSelectorBookMark OnLast;
  OnLast.Index = 4;
  OnLast.RowID = 40;
  // Traced on the old list 10, 20, 30, 40: in {40, 5} the follower 40 is now item 1. For the lost
  // last row 40 there is no follower, so 30 is tried first and found as item 2; 99 was never in
  // the old list and plays no part. Without old data the neighbours are unknown, so the answer is
  // item 1 although 40 is there.
  const TCase Cases[] = {
      {"30 gone: 40 follows", {10, 20, 40}, On30, true, 3},
      {"30 and 40 gone: 20 precedes", {10, 20}, On30, true, 2},
      {"the follower moved up front", {40, 5}, On30, true, 1},
      {"nothing of the old list", {7, 8}, On30, true, 1},
      {"last row gone: its predecessor", {10, 30, 99}, OnLast, true, 2},
      {"invalid bookmark", {10, 20}, Invalid, true, 1},
      {"no old data", {10, 20, 40}, On30, false, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvDataSourceSelector DS(false);
    auto New = std::make_unique<TkvDataSourceData>(nullptr, false);
    for (int64_t ID : C.New) New->VisibleIDs->Add(ID);
    EXPECT_EQ(DS.IndexFromBookMark(C.BookMark, C.WithOld ? Old.get() : nullptr, New.get()), C.Want);
  }
}

// The old tree:  1 { 11, 12, 13 { 131 } }, 2 { 21 }, 3. A lost node gives way to its following
// siblings, then its earlier ones (nearest first), then its parent and the parent's siblings.
TEST(SelectorDataSource, ATreeBookmarkWhoseNodeIsGoneLandsOnSiblingsThenAncestors) {
  // With every node expanded the items are 1, 11, 12, 13, 131, 2, 21, 3, in this order.
  const std::vector<TNodeSpec> OldSpec = {{1, 0}, {11, 1}, {12, 1}, {13, 1}, {131, 13}, {2, 0}, {21, 2}, {3, 0}};
  auto Old = TreeData(OldSpec);
  struct TCase {
    const char* Name;
    int64_t Lost;
    std::vector<TNodeSpec> New;
    bool SelectableOnly;
    int64_t WantRow;  // 0: want index WantIndex
    int32_t WantIndex;
  };
  // For 131, its siblings (none), its parent 13, the siblings 12 and 11 and then their parent 1
  // are all gone, so 2 is next; it wins over 3 although 3 comes first in the new tree. When only
  // selectable nodes will do and the new tree has none, the answer is -1 and not item 1.
  const TCase Cases[] = {
      {"still there", 12, {{1, 0}, {12, 1}}, false, 12, 0},
      {"following sibling first", 12, {{1, 0}, {11, 1}, {13, 1}, {2, 0}}, false, 13, 0},
      {"then the earlier sibling", 13, {{1, 0}, {11, 1}, {12, 1}, {2, 0}}, false, 12, 0},
      {"then the parent", 12, {{2, 0}, {1, 0}}, false, 1, 0},
      {"then the parent's following sibling", 131, {{3, 0}, {2, 0}}, false, 2, 0},
      {"not selectable is passed over", 12, {{1, 0, true}, {11, 1}, {13, 1, true}}, true, 11, 0},
      {"nothing selectable left", 12, {{1, 0, true}, {13, 1, true}}, true, 0, -1},
      {"nothing left: the first selectable", 12, {{7, 0, true}, {8, 0}}, true, 8, 0},
      {"nothing left: item 1", 12, {{7, 0}, {8, 0}}, false, 0, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvDataSourceSelector DS(true);
    auto New = TreeData(C.New);
    TkvSelectorBookMark BM;
    // Index 3 is right for row 12 only. The cases that lose 13 (item 4) or 131 (item 5) keep it
    // all the same, so the place must be found by the row id.
    BM.Index = 3;
    BM.RowID = C.Lost;
    BM.SelectableOnly = C.SelectableOnly;
    const int32_t Got = DS.IndexFromBookMark(BM, Old.get(), New.get());
    if (C.WantRow != 0) {
      // Stops the case before the lookup below, which would otherwise ask for a node at a negative
      // position.
      ASSERT_GT(Got, 0);
      // Items count from 1 but GetNodeAtIndex counts from 0, hence Got - 1.
      EXPECT_EQ(New->RootNode->GetNodeAtIndex(Got - 1)->RowID(), C.WantRow);
    } else {
      EXPECT_EQ(Got, C.WantIndex);
    }
  }
}

TEST(SelectorDataSource, CollapsingOverASelectedChildSelectsTheNode) {
  TkvBaseSelector S(nullptr);
  auto* DS = new TTestSource(&S, true);
  S.SetDataSource(DS);
  // All nodes are expanded, so the items are 1, 11, 12, 2, 3; the last one cannot be selected.
  DS->Fill = [](TkvDataSourceData* D) { BuildTree(*D->RootNode, {{1, 0}, {11, 1}, {12, 1}, {2, 0}, {3, 0, true}}); };
  // Null means no particular rows are to be selected. The first load then selects and focuses item
  // 1, which is why tests unmark it before setting marks of their own.
  S.RefreshDataInline(nullptr);
  ASSERT_EQ(DS->GetRecordCount(), 5);
  // Item 3 is row 12.
  S.SetSelected(1, false);
  S.SetSelected(3, true);
  S.SetSelectedIndexLow(3);
  EXPECT_TRUE(DS->IsExpanded(1));
  // The last item of a node is its last visible descendant: row 1 reaches down to item 3, row 12.
  EXPECT_EQ(DS->GetLastItemIndex(1), 3);
  EXPECT_EQ(DS->IndexOfParent(3), 1);
  // A node at the top level has no parent item and answers with its own index.
  EXPECT_EQ(DS->IndexOfParent(1), 1);

  // Toggles the node. Collapsing row 1 hides items 2 and 3, so five items become 1, 2, 3, and the
  // marked and focused row 12 is among the hidden ones.
  EXPECT_TRUE(DS->ExpandCollapseItem(1));
  ASSERT_EQ(DS->GetRecordCount(), 3);
  EXPECT_EQ(RowIDsOf(S), std::vector<int64_t>{1}) << "the node stands in for its hidden child";
  EXPECT_FALSE(DS->IsExpanded(1));
  EXPECT_TRUE(DS->HasButton(1));
  EXPECT_FALSE(DS->HasButton(2));

  // The same call expands the node again. The mark stays on row 1 and does not wander back to row
  // 12.
  EXPECT_TRUE(DS->ExpandCollapseItem(1));
  EXPECT_EQ(RowIDsOf(S), std::vector<int64_t>{1}) << "the hidden child was let go";

  // Collapsing everything keeps the selection visible the same way; nothing more to collapse.
  S.SetSelected(1, false);
  EXPECT_TRUE(DS->ExpandCollapseAllItems(true));
  EXPECT_EQ(RowIDsOf(S), std::vector<int64_t>{1});
  // The result tells whether anything changed: the tree is already fully collapsed, so the second
  // call answers false.
  EXPECT_FALSE(DS->ExpandCollapseAllItems(true));
  EXPECT_TRUE(DS->ExpandCollapseAllItems(false));
  EXPECT_EQ(DS->GetRecordCount(), 5);

  // Shift and ctrl selections stay among the focused item's siblings and never take a
  // node that cannot be selected.
  S.SetSelectedIndexLow(2);  // row 11
  // Item 3 (row 12) has the same parent as the focused row 11. Item 4 (row 2) lies at the top
  // level and is refused with ctrl, but allowed without a modifier, where no selection is being
  // extended.
  EXPECT_TRUE(DS->CanMultiSelect(3, TShiftState{ssShift}));
  EXPECT_FALSE(DS->CanMultiSelect(4, TShiftState{ssCtrl}));
  EXPECT_TRUE(DS->CanMultiSelect(4, TShiftState{}));
  S.SetSelectedIndexLow(4);
  EXPECT_FALSE(DS->CanMultiSelect(5, TShiftState{ssShift})) << "row 3 is not selectable";
  EXPECT_FALSE(DS->CanSelect(5));
}

// Moving to another collection stores the old one's selection and top item; coming back
// finds them again by row id.
TEST(SelectorDataSource, GoingToAnotherCollectionAndBackRestoresSelectionFocusAndTopItem) {
  TSettingsSelector S(nullptr);
  auto* DS = new TTestSource(&S, false);
  S.SetDataSource(DS);
  DS->Fill = CollectionRows(10);
  int Changes = 0;
  S.SetOnDataChange([&](TObject*) { ++Changes; });
  S.SetCollectionID(1);
  S.RefreshDataInline(nullptr);
  // Counts one call for each snapshot taken over; the four loads of this test bring it to 4.
  EXPECT_EQ(Changes, 1);
  ASSERT_EQ(DS->GetRecordCount(), 10);
  EXPECT_EQ(S.SelectedIndex(), 1) << "a list with items focuses one";
  S.SetSelected(1, false);
  S.SetSelected(3, true);
  S.SetSelected(5, true);
  S.SetSelectedIndexLow(5);
  S.SetScrollIndex(4);
  // Brings the bookmarks in line with the focus on item 5 and the top item 4 before the list
  // leaves the collection.
  S.UpdateBookMarks();

  S.SetCollectionID(2);
  S.RefreshDataInline(nullptr);
  EXPECT_EQ(DS->GetRowID(1), 201);
  EXPECT_EQ(S.SelectedIndex(), 1);
  // Collection 2 has no stored state yet, so it opens like a first load with item 1 selected, and
  // nothing of the marks 3 and 5 shows through.
  EXPECT_EQ(SelectedIndexes(S, 10), std::vector<int32_t>{1});
  S.SetSelected(1, false);
  S.SetSelected(7, true);
  S.SetSelectedIndexLow(7);
  S.UpdateBookMarks();

  S.SetCollectionID(1);
  S.RefreshDataInline(nullptr);
  EXPECT_EQ(DS->GetRowID(1), 101);
  // The marks are back on rows 103 and 105 only, and the mark set on item 7 of collection 2 has
  // not come along.
  EXPECT_EQ(SelectedIndexes(S, 10), (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(S.SelectedIndex(), 5);
  EXPECT_EQ(S.ScrollIndex(), 4);
  // States are kept by collection id, and IndexOf gives a negative value for an id that has none.
  EXPECT_GE(S.States()->IndexOf(1), 0);
  EXPECT_GE(S.States()->IndexOf(2), 0);

  S.SetCollectionID(2);
  S.RefreshDataInline(nullptr);
  EXPECT_EQ(SelectedIndexes(S, 10), std::vector<int32_t>{7});
  EXPECT_EQ(Changes, 4);
  // Leaving a collection saves its settings; entering one reads its sort (unless it was the
  // last one read) and its layouts; the very first load reads the layouts before the pass.
  EXPECT_EQ(S.Calls,
            (std::vector<String>{u"sort 1", u"layouts 1", u"save 0", u"layouts 1", u"sort 2", u"save 1", u"layouts 2",
                                 u"sort 1", u"save 2", u"layouts 1", u"sort 2", u"save 1", u"layouts 2"}));
}

// Both ids are the collection's unless the save flags share them within the library kind.
TEST(SelectorControl, SettingsIDsOfCollectionsAndLibraryNodes) {
  TkvBaseSelector S(nullptr);
  S.SetLibraryResourceType(lrtSongs);
  const TkvLibrarySelectorRowIDConsts IDs = GetLibraryCollectionIDs(lrtSongs);
  struct TCase {
    TkvSelectorSettingsSaveFlags Flags;
    int32_t LibraryID;
    int64_t WantSettings, WantLayout;
  };
  // 55 is the collection's own id, and -1 stands for no library node. The Col flags act only at -1
  // and the Lib flags only on a library node such as 3, so in the last case sfShareColSettings
  // changes nothing and the settings stay at 55. Settings and layout are decided separately.
  const TCase Cases[] = {
      {{}, -1, 55, 55},
      {{sfShareColSettings}, -1, IDs.RowIDCollections, 55},
      {{sfShareColLayout}, -1, 55, IDs.RowIDCollections},
      {{sfShareLibSettings, sfShareLibLayout}, -1, 55, 55},
      {{sfShareLibSettings}, 3, IDs.RowIDLibrary, 55},
      {{sfShareLibLayout, sfShareColSettings}, 3, 55, IDs.RowIDLibrary},
  };
  for (const TCase& C : Cases) {
    S.SetSettingsSaveFlags(C.Flags);
    int64_t Settings = 0, Layout = 0;
    S.GetSettingsIDs(C.LibraryID, 55, Settings, Layout);
    EXPECT_EQ(Settings, C.WantSettings) << C.LibraryID;
    EXPECT_EQ(Layout, C.WantLayout) << C.LibraryID;
  }
}

// Another collection is loaded in its stored sort.
TEST(SelectorDataSource, AnotherCollectionLoadsInItsStoredSort) {
  TSettingsSelector S(nullptr);
  auto* DS = new TTestSource(&S, false);
  S.SetDataSource(DS);
  std::vector<String> Sorts;
  // The clause is taken from the snapshot while it is being loaded, which proves the stored sort
  // is in place before the rows are read and not just afterwards.
  DS->Fill = [&](TkvDataSourceData* D) {
    Sorts.push_back(TkvDataSourceSelector::OrderByClause(*D));
    D->VisibleIDs->Add(1);
  };
  S.SetCollectionID(1);
  S.RefreshDataInline(nullptr);
  S.SetCollectionID(2);
  S.RefreshDataInline(nullptr);
  // A further load of the same collection must keep the sort; it gives the third entry below.
  S.RefreshDataInline(nullptr);
  EXPECT_EQ(Sorts, (std::vector<String>{u"", u" order by title desc", u" order by title desc"}));
  EXPECT_EQ(DS->SortField(), u"title") << "the list takes the sort of the snapshot it shows";
  EXPECT_EQ(DS->SortOrder(), soDescending);
}

// With one state shared by all views of a library, another collection of it opens with the
// same rows selected where it shows them.
TEST(SelectorDataSource, ASharedLibraryStateFollowsTheListIntoEveryCollection) {
  TkvBaseSelector S(nullptr);
  S.SetLibraryResourceType(lrtSongs);
  S.SetSettingsSaveFlags(TkvSelectorSettingsSaveFlags{sfShareLibSettings});
  auto* DS = new TTestSource(&S, false);
  S.SetDataSource(DS);
  DS->Fill = [](TkvDataSourceData* D) {
    // The rows 6 and 8 are in both collections but at other places: items 2 and 4 in the first,
    // items 3 and 1 in the second.
    for (int64_t ID : D->CollectionID == 1 ? std::vector<int64_t>{5, 6, 7, 8} : std::vector<int64_t>{8, 9, 6})
      D->VisibleIDs->Add(ID);
  };
  S.SetLibraryID(7);
  S.SetCollectionID(1);
  S.RefreshDataInline(nullptr);
  S.SetSelected(1, false);
  S.SetSelected(2, true);
  S.SetSelected(4, true);
  S.SetSelectedIndexLow(4);
  S.UpdateBookMarks();
  S.SetLibraryID(7);
  S.SetCollectionID(2);
  S.RefreshDataInline(nullptr);
  // The marks were set on 6 and 8, and both are found again by row id. They come in the order of
  // the new list, so 8 (item 1) is before 6 (item 3).
  EXPECT_EQ(RowIDsOf(S), (std::vector<int64_t>{8, 6}));
  EXPECT_EQ(DS->GetRowID(S.SelectedIndex()), 8);
  EXPECT_GE(S.States()->IndexOf(GetLibraryCollectionIDs(lrtSongs).RowIDLibrary), 0);
  EXPECT_LT(S.States()->IndexOf(1), 0) << "no state of its own for the collection";
}

TEST(SelectorDataSource, AnInlineRefreshSelectsTheGivenRowsAndANextRowWinsOverThem) {
  TkvBaseSelector S(nullptr);
  auto* DS = new TTestSource(&S, false);
  S.SetDataSource(DS);
  DS->Fill = CollectionRows(6);
  S.SetCollectionID(1);
  S.RefreshDataInline(nullptr);
  auto Two = std::make_unique<TkvBucketList>(2, 16);
  Two->Add(104);
  Two->Add(102);
  // The list goes over to the refresh with release(). It names 104 before 102, but the selection
  // is still read in list order.
  S.RefreshDataInline(Two.release());
  EXPECT_EQ(RowIDsOf(S), (std::vector<int64_t>{102, 104}));
  EXPECT_EQ(S.SelectedIndex(), 2) << "the first selected item takes the focus";

  // Waits for the next refresh and then beats the list passed to it: row 101 is asked for below,
  // yet 106 alone ends up selected.
  S.SetNextRowID(106);
  auto Other = std::make_unique<TkvBucketList>(1, 16);
  Other->Add(101);
  S.RefreshDataInline(Other.release());
  EXPECT_EQ(RowIDsOf(S), std::vector<int64_t>{106});
}

// Requests made while the control updates are held back and served by one request with every
// option; a snapshot that arrives meanwhile waits for the end of the update.
TEST(SelectorDataSource, RequestsDuringAnUpdateBecomeOneRequestWithEveryOption) {
  TkvBaseSelector S(nullptr);
  auto* DS = new TTestSource(&S, false);
  S.SetDataSource(DS);
  int Version = 1;
  // Version is captured by reference, so changing it between loads changes the number of rows: one
  // row at first, three later.
  DS->Fill = [&](TkvDataSourceData* D) {
    for (int32_t I = 1; I <= Version; ++I) D->VisibleIDs->Add(I);
  };
  S.BeginUpdate();
  S.RefreshData();
  S.SetSearchText(u"grace", 3);
  S.RefreshSort();
  S.RefreshData();
  EXPECT_TRUE(DS->Requests.empty());
  S.EndUpdate();
  ASSERT_EQ(DS->Requests.size(), 1u);
  // The options of the held back calls are united in a set: RefreshData gives sroData, the search
  // text sroSearch and RefreshSort sroSort, and the second RefreshData adds nothing.
  EXPECT_EQ(DS->Requests[0], (TkvSelectorRefreshOptions{sroData, sroSearch, sroSort}));
  EXPECT_EQ(S.SearchText(), u"grace");
  EXPECT_EQ(S.SearchFlag(), 3);

  Version = 3;
  S.BeginUpdate();
  S.RefreshDataInline(nullptr);
  EXPECT_EQ(DS->GetRecordCount(), 1) << "the new snapshot waits for the end of the update";
  // The load itself has already run; its result is parked in NewData until EndUpdate puts it in
  // place of the one on show and clears NewData.
  ASSERT_NE(DS->NewData(), nullptr);
  S.EndUpdate();
  EXPECT_EQ(DS->NewData(), nullptr);
  EXPECT_EQ(DS->GetRecordCount(), 3);

  for (const char16_t* All : {u"*", u"%"}) {
    S.SetSearchText(All, 0);
    EXPECT_EQ(S.SearchText(), u"") << "a search for everything is no search";
  }
  // Only a lone star or percent sign is taken as a search for everything; any longer text is kept
  // as typed.
  S.SetSearchText(u"**", 0);
  EXPECT_EQ(S.SearchText(), u"**");
}

TEST(SelectorDataSource, TheListsMessagesRefreshReportRevisionsAndStopTheThread) {
  TkvBaseSelector S(nullptr);
  auto* DS = new TTestSource(&S, false);
  S.SetDataSource(DS);
  TkvMsgHandler::Queue(S.MsgHandle(), KVSELECTOR_MSG_REVISION_CHANGED, 7, 42);
  // Queue only posts the message; it is handled here, on this thread. Checks on its effect must
  // come after this call.
  CheckSynchronize(0);
  ASSERT_EQ(DS->Revisions.size(), 1u);
  EXPECT_EQ(DS->Revisions[0], (std::pair<int64_t, int64_t>(7, 42)));
  EXPECT_EQ(DS->Requests.size(), 1u) << "a changed revision refreshes the data";

  // A row written back asks for a refresh; one that was not written does not.
  TkvDataSet Row;
  EXPECT_FALSE(DS->UpdateRowData(&Row, 5));
  // The queue is run after the refused write as well, so a refresh that had been posted by mistake
  // would show up in the count.
  CheckSynchronize(0);
  EXPECT_EQ(DS->Requests.size(), 1u);
  DS->Saves = true;
  EXPECT_TRUE(DS->UpdateRowData(&Row, 5));
  CheckSynchronize(0);
  EXPECT_EQ(DS->Requests.size(), 2u);
  EXPECT_EQ(DS->Requests[1], TkvSelectorRefreshOptions{sroData});

  TkvMsgHandler::Queue(S.MsgHandle(), KVSELECTOR_MSG_STOP_REFRESH_THREAD, 0, 0);
  CheckSynchronize(0);
  EXPECT_TRUE(DS->WaitRefreshIdle());
}

TEST(SelectorDataSource, OrderByClauses) {
  TkvDataSourceSelector DS(false);
  TkvDataSourceData D(nullptr, false);
  struct TCase {
    const char16_t* Field;
    TkvSortOrder Order;
    const char16_t* Prefix;
    const char16_t* Want;
  };
  // No field means no clause, even with a prefix and an order given. The prefix goes in front of
  // the field as a first sort key, ascending order is not written out, and the leading space lets
  // the clause be added straight to a statement.
  const TCase Cases[] = {
      {u"", soDescending, u"kind", u""},
      {u"title", soAscending, u"", u" order by title"},
      {u"title", soDescending, u"", u" order by title desc"},
      {u"title", soDescending, u"kind", u" order by kind,title desc"},
  };
  for (const TCase& C : Cases) {
    DS.SetSortField(C.Field);
    DS.SetSortOrder(C.Order);
    D.SortField = C.Field;
    D.SortOrder = C.Order;
    // This form reads the sort of the data source and the next one the sort of a snapshot. Both
    // are given the same values and must build the same text.
    EXPECT_EQ(DS.OrderByClause(C.Prefix), C.Want);
    EXPECT_EQ(TkvDataSourceSelector::OrderByClause(D, C.Prefix), C.Want);
  }
}

// Group navigation walks the selected items from the focus, wrapping at either end.
TEST(SelectorDataSource, GroupNavigationMovesTheFocusAmongTheSelectedItems) {
  TkvBaseSelector S(nullptr);
  auto* DS = new TTestSource(&S, false);
  S.SetDataSource(DS);
  DS->Fill = CollectionRows(8);
  S.SetCollectionID(1);
  S.RefreshDataInline(nullptr);
  S.SetSelected(1, false);
  for (int32_t I : {2, 5, 7}) S.SetSelected(I, true);
  S.SetSelectedIndexLow(5);
  // The focus starts on item 5 among the marks 2, 5, 7: next goes to 7, next wraps round to 2,
  // previous wraps back to 7, previous again reaches 5.
  const std::pair<TkvLookupGroupNavOp, int32_t> Steps[] = {{noNext, 7}, {noNext, 2}, {noPrev, 7}, {noPrev, 5}};
  for (const auto& [Op, Want] : Steps) {
    DS->NavigateSelection(Op);
    EXPECT_EQ(S.SelectedIndex(), Want);
  }
  EXPECT_EQ(SelectedIndexes(S, 8), (std::vector<int32_t>{2, 5, 7})) << "navigation changes no mark";
  // Drops every mark but that of the focused item, which the steps above have left at 5.
  DS->NavigateSelection(noClear);
  EXPECT_EQ(SelectedIndexes(S, 8), std::vector<int32_t>{5});
}

// A bookmark keeps the row id and, with a sort, the order it was taken in.
TEST(SelectorDataSource, BookmarksOfItems) {
  TkvBaseSelector S(nullptr);
  auto* DS = new TTestSource(&S, false);
  S.SetDataSource(DS);
  DS->Fill = CollectionRows(3);
  S.SetCollectionID(1);
  S.RefreshDataInline(nullptr);
  const TkvSelectorBookMark None = DS->MakeBookMark(0);
  EXPECT_EQ(None.Index, 0);
  EXPECT_EQ(None.RowID, 0);
  const TkvSelectorBookMark Second = DS->MakeBookMark(2);
  EXPECT_EQ(Second.Index, 2);
  EXPECT_EQ(Second.RowID, 102);
  EXPECT_FALSE(Second.SelectableOnly);
  // With a sort the row comes from the row data, which this list does not give.
  DS->SetSortField(u"title");
  EXPECT_EQ(DS->MakeBookMark(2).Index, 0);
}

// --- Text measuring ---------------------------------------------------------------------------

TEST(MeasureText, WidthsFollowTheFontButNotTheScale) {
  TkvMeasureText M;
  M.SetFontName(u"DejaVu Sans");
  M.SetFontSize(12);
  const float W12 = M.TextWidth(u"Amazing Grace");
  EXPECT_GT(W12, 40.0f);
  EXPECT_EQ(M.TextWidth(u""), 0.0f);
  M.SetFontSize(24);
  // Double the size gives about double the width; the tolerance allows for widths that do not grow
  // exactly in step with the size.
  EXPECT_NEAR(M.TextWidth(u"Amazing Grace"), 2 * W12, 2.0f);
  M.SetFontStyle(TFontStyles{fsBold});
  const float Bold = M.TextWidth(u"Amazing Grace");
  // The size is still 24 here, so the regular width to beat is 2 * W12; the extra 1 keeps the
  // tolerance of the size check from passing for bold.
  EXPECT_GT(Bold, 2 * W12 + 1.0f) << "bold is wider";
  M.SetScale(2.0f);
  EXPECT_EQ(M.TextWidth(u"Amazing Grace"), Bold) << "measured at logical size whatever the scale";
  EXPECT_EQ(M.MeasureWidth(u"Amazing Grace"), Bold);
  EXPECT_EQ(TkvMeasureText::GetScaledFactor(2.0f), 1.0f);
}

// A changed setting re-applies the whole font, also what was changed on the layout behind it.
TEST(MeasureText, AChangedSizeReappliesFamilySizeAndStyle) {
  TkvMeasureText M;
  M.SetFontName(u"DejaVu Serif");
  M.SetFontStyle(TFontStyles{fsItalic});
  M.SetFontSize(14);
  const float Serif = M.TextWidth(u"How sweet the sound");
  // This is the font of the layout that does the measuring. Changing it directly leaves the
  // settings held by M as they were.
  TFont* F = M.TextLayout()->Font();
  F->SetFamily(u"DejaVu Sans Mono");
  F->SetStyle(TFontStyles());
  // The size must really differ from 14, because it is a changed setting that brings the whole
  // font back.
  M.SetFontSize(15);
  // The width is of no interest; measuring once makes sure the settings have reached the layout's
  // font before it is read.
  M.TextWidth(u"x");
  EXPECT_EQ(F->Family(), u"DejaVu Serif");
  EXPECT_EQ(F->Size(), 15.0f);
  EXPECT_EQ(F->Style(), TFontStyles{fsItalic});
  M.SetFontSize(14);
  EXPECT_EQ(M.TextWidth(u"How sweet the sound"), Serif);
}

TEST(MeasureText, ACanvasGivesItsFontAndAScaleOfAtLeastOne) {
  struct TCase {
    float BitmapScale;
    float Want;
  };
  // Scales below 1 are raised to 1, so 0.5 gives 1; 1 and 2 pass through unchanged.
  for (const TCase& C : {TCase{0.5f, 1.0f}, TCase{1.0f, 1.0f}, TCase{2.0f, 2.0f}}) {
    TBitmap B(8, 8);
    B.SetBitmapScale(C.BitmapScale);
    TCanvas* Canvas = B.Canvas();
    Canvas->Font()->SetFamily(u"DejaVu Sans Mono");
    Canvas->Font()->SetSize(20);
    Canvas->Font()->SetStyle(TFontStyles{fsBold});
    // The font and scale are taken from the canvas when M is built, so the canvas has to be set up
    // before this line.
    TkvMeasureText M(Canvas);
    EXPECT_EQ(M.Scale(), C.Want) << C.BitmapScale;
    EXPECT_EQ(M.FontName(), u"DejaVu Sans Mono");
    EXPECT_EQ(M.FontSize(), 20.0f);
    EXPECT_EQ(M.FontStyle(), TFontStyles{fsBold});
  }
}

// Lines joined by CR LF, each within the width; a word wider than the line is cut.
TEST(MeasureText, WordWrapKeepsEveryLineWithinTheWidth) {
  InitWordWrapUtilsLinux();
  TkvMeasureText M;
  M.SetFontName(u"DejaVu Sans");
  M.SetFontSize(12);
  // Wide enough for the first two words with their trailing space, but not for "how" as well,
  // which fixes where the first break falls.
  const float Width = M.TextWidth(u"Amazing Grace ") + 1.0f;
  const String Wrapped = M.WordWrapText(u"Amazing Grace how sweet the sound", Width);
  const std::vector<String> Lines = SplitTextLines(Wrapped);
  ASSERT_GE(Lines.size(), 2u);
  // A starts-with test: the line may or may not keep the space at which it was broken.
  EXPECT_EQ(Lines[0].rfind(u"Amazing Grace", 0), 0u) << UTF16ToUTF8(Wrapped);
  EXPECT_NE(Wrapped.find(u"\r\n"), String::npos);
  for (const String& Line : Lines) EXPECT_LE(M.TextWidth(Line), Width) << UTF16ToUTF8(Line);
  // The word has 30 letters and the width takes just the first ten, so without a single space to
  // break at it must still fall into three parts or more.
  const String Long = M.WordWrapText(u"Hallelujahhallelujahhallelujah", M.TextWidth(u"Hallelujah") + 1.0f);
  const std::vector<String> Parts = SplitTextLines(Long);
  ASSERT_GE(Parts.size(), 3u);
  EXPECT_EQ(Parts[0], u"Hallelujah");
}

// --- Control ----------------------------------------------------------------------------------

// While an install runs, each list keeps only its newest revision message; afterwards every
// list refreshes once.
TEST(SelectorControl, TwentyDeferredRevisionMessagesGiveOneRefreshPerList) {
  TkvBaseSelector A(nullptr);
  TkvBaseSelector B(nullptr);
  auto* DA = new TTestSource(&A, false);
  auto* DB = new TTestSource(&B, false);
  A.SetDataSource(DA);
  B.SetDataSource(DB);
  // One switch for all lists, not a setting of A or B. It has to be turned off again in this test,
  // or later ones would find their messages held back.
  SetSelectorMessagesDeferred(true);
  for (int32_t I = 1; I <= 20; ++I) {
    TkvMsgHandler::Queue(A.MsgHandle(), KVSELECTOR_MSG_REVISION_CHANGED, 3, I);
    // B gets a message on every even step only, ten in all, and the last carries 100 + 20 = 120.
    if (I % 2 == 0) TkvMsgHandler::Queue(B.MsgHandle(), KVSELECTOR_MSG_REVISION_CHANGED, 4, 100 + I);
  }
  // Hands the 30 messages over while they are deferred: they are kept back, and no list reports a
  // revision yet.
  CheckSynchronize(0);
  EXPECT_TRUE(DA->Revisions.empty());
  EXPECT_TRUE(DB->Revisions.empty());
  SetSelectorMessagesDeferred(false);
  // The order matters: deferring is off before the flush, and the queue is run after it, so the
  // released messages are acted on and not kept back again.
  FlushDeferredSelectorMessages();
  CheckSynchronize(0);
  ASSERT_EQ(DA->Revisions.size(), 1u);
  EXPECT_EQ(DA->Revisions[0], (std::pair<int64_t, int64_t>(3, 20))) << "the newest one";
  ASSERT_EQ(DB->Revisions.size(), 1u);
  EXPECT_EQ(DB->Revisions[0], (std::pair<int64_t, int64_t>(4, 120)));
  EXPECT_EQ(DA->Requests.size(), 1u);
  FlushDeferredSelectorMessages();
  CheckSynchronize(0);
  EXPECT_EQ(DA->Revisions.size(), 1u) << "the list is gone with the flush";
}

// Menu must be a popup menu or a menu item; these are the two types it is cast to. Hidden entries
// are left out, so the result can be shorter than the menu's own count.
std::vector<std::pair<NativeInt, String>> MenuOf(const TFmxObject& Menu) {
  std::vector<std::pair<NativeInt, String>> Out;
  const auto* P = dynamic_cast<const TPopupMenu*>(&Menu);
  const auto* M = dynamic_cast<const TMenuItem*>(&Menu);
  const int32_t N = P ? P->ItemsCount() : M->ItemsCount();
  for (int32_t I = 0; I < N; ++I) {
    const TMenuItem* Item = P ? P->Items(I) : M->Items(I);
    if (Item->Visible()) Out.emplace_back(Item->Tag(), Item->Text());
  }
  return Out;
}

TEST(SelectorControl, TheContextMenuEntriesAreAddedOnceAndTheViewMenuIsCopied) {
  TkvBaseSelector S(nullptr);
  auto* DS = new TTestSource(&S, false);
  S.SetDataSource(DS);
  TPopupMenu Menu(nullptr);
  auto* Own = new TMenuItem(nullptr);
  Own->SetText(u"&Open");
  Menu.AddObject(Own);
  TPopupMenu ViewMenu(nullptr);
  int Clicked = 0;
  for (const char16_t* Text : {u"&Icons", u"&Details"}) {
    auto* Item = new TMenuItem(nullptr);
    Item->SetText(Text);
    // The second character is the letter after the ampersand, so "&Icons" gets tag 1 and
    // "&Details" tag 2; the same test makes "&Details" the checked one.
    Item->SetTag(Text[1] == u'I' ? 1 : 2);
    Item->SetRadioItem(true);
    Item->SetIsChecked(Text[1] == u'D');
    Item->OnClick = [&](TObject*) { ++Clicked; };
    ViewMenu.AddObject(Item);
  }
  S.SetViewPopupMenu(&ViewMenu);

  S.AppendPopupMenuItems(&Menu);
  EXPECT_EQ(Menu.ItemsCount(), 1) << "no options, no entries";
  S.SetPopupMenuOptions(TkvSelectorPopupMenuOptions{spmiRefresh, spmiView, spmiSort});
  // The first round adds four entries to the menu's own one. The second must find them there and
  // leave the count at 5, with the view submenu still holding two entries and not four.
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    S.AppendPopupMenuItems(&Menu);
    ASSERT_EQ(Menu.ItemsCount(), 5);
    EXPECT_EQ(MenuOf(Menu), (std::vector<std::pair<NativeInt, String>>{
                                {0, u"&Open"}, {996, u"-"}, {997, u"&View"}, {998, u"&Sort by"}, {999, u"&Refresh"}}));
    TMenuItem* View = Menu.Items(2);
    ASSERT_EQ(View->ItemsCount(), 2);
    EXPECT_EQ(View->Items(0)->Text(), u"&Icons");
    EXPECT_EQ(View->Items(1)->Tag(), 2);
    EXPECT_TRUE(View->Items(1)->RadioItem());
    EXPECT_TRUE(View->Items(1)->IsChecked());
    EXPECT_FALSE(View->Items(0)->IsChecked());
  }
  // The copied entry still runs the handler of the entry it was copied from.
  Menu.Items(2)->Items(0)->OnClick(nullptr);
  EXPECT_EQ(Clicked, 1);
  Menu.Items(4)->OnClick(Menu.Items(4));
  EXPECT_EQ(DS->Requests.size(), 1u) << "\"&Refresh\" refreshes the data";

  // "&Ascending" sorts ascending, the other order entry descending, on the same field.
  DS->SetSortField(u"title");
  TMenuItem Order(nullptr);
  Order.SetText(u"&Descending");
  // The order is read from the text of the sender, so a loose item that belongs to no menu is
  // enough here.
  S.SortOrderClick(&Order);
  EXPECT_EQ(DS->SortOrder(), soDescending);
  Order.SetText(u"&Ascending");
  S.SortOrderClick(&Order);
  EXPECT_EQ(DS->SortOrder(), soAscending);
  EXPECT_EQ(DS->SortField(), u"title");
  // One request came from the refresh entry and one from each of the two clicks on an order;
  // setting the sort field asked for none.
  EXPECT_EQ(DS->Requests.size(), 3u) << "each change of order refreshes the sort";
}

class TInitSelector : public TkvBaseSelector {
 public:
  using TkvBaseSelector::TkvBaseSelector;
  int Inits = 0;

 protected:
  // The new source is in place before the base class does its part. Each run makes a fresh one,
  // and the selector drops the one it had.
  void DoInitSelector() override {
    ++Inits;
    SetDataSource(new TTestSource(this, false));
    TkvBaseSelector::DoInitSelector();
  }
};

TEST(SelectorControl, InitialisingCreatesTheDataSourceOnceAndReinitialisingAgain) {
  TInitSelector S(nullptr);
  TkvMsgHandler::Queue(S.MsgHandle(), KVSELECTOR_MSG_INIT, 0, 0);
  CheckSynchronize(0);
  EXPECT_TRUE(S.Inited());
  ASSERT_NE(S.DataSource(), nullptr);
  // The selector is already initialised by the message, so this call does nothing; only
  // ReInitSelector runs the initialisation a second time.
  S.InitSelector();
  EXPECT_EQ(S.Inits, 1);
  S.ReInitSelector();
  EXPECT_EQ(S.Inits, 2);
  S.DeInitSelector();
  EXPECT_FALSE(S.Inited());
  EXPECT_EQ(S.DataSource(), nullptr);
  // Asking for the number of items must work without a data source too and gives 0.
  EXPECT_EQ(S.GetCount(), 0);
}

TEST(SelectorControl, DeletingNeedsPermissionAndASelectionAndACollectionChangeDisables) {
  TkvBaseSelector S(nullptr);
  auto* DS = new TTestSource(&S, false);
  S.SetDataSource(DS);
  DS->Fill = CollectionRows(3);
  S.SetCollectionID(1);
  S.RefreshDataInline(nullptr);
  EXPECT_EQ(S.GetCount(), 3);
  EXPECT_FALSE(S.CanDelete());
  S.SetAllowsDelete(true);
  // Item 1 has been selected since the load, so the permission was all that was missing; with the
  // mark removed below, deleting is refused again.
  EXPECT_TRUE(S.CanDelete());
  S.SetSelected(1, false);
  EXPECT_FALSE(S.CanDelete());
  EXPECT_FALSE(S.CanDragLow());
  S.SetCanDrag(true);
  // Dragging depends on its switch here and not on a mark: no item is marked at this point.
  EXPECT_TRUE(S.CanDragLow());

  S.BeginCollectionChange();
  S.BeginCollectionChange();
  EXPECT_FALSE(S.Enabled());
  EXPECT_TRUE(S.InCollectionChange());
  // Begins are not counted: one end closes both. The second begin must not take the already
  // disabled state for the one to restore, or the control would stay disabled here.
  S.EndCollectionChange();
  EXPECT_TRUE(S.Enabled()) << "the state before the first begin comes back";
  EXPECT_FALSE(S.InCollectionChange());

  EXPECT_EQ(S.DefaultHeight(), 22.0f);
  EXPECT_EQ(S.CurrentScale(), 1.0f);
}

// A new tree of the same collection keeps what was expanded and selected in the old one.
TEST(SelectorDataSource, ANewTreeKeepsTheExpandedNodesAndTheSelection) {
  TkvBaseSelector S(nullptr);
  auto* DS = new TTestSource(&S, true);
  S.SetDataSource(DS);
  bool Expanded = true;
  DS->Fill = [&](TkvDataSourceData* D) {
    BuildTree(*D->RootNode, {{1, 0}, {11, 1}, {12, 1}, {2, 0}, {21, 2}, {22, 2}});
    if (!Expanded)
      for (int32_t I = 0; I < D->RootNode->ChildCount(); ++I) D->RootNode->Children(I)->SetExpanded(false);
    D->RootNode->DimsChanged();
  };
  S.RefreshDataInline(nullptr);
  ASSERT_EQ(DS->GetRecordCount(), 6);
  DS->ExpandCollapseItem(1);  // 1 collapsed: 1, 2, 21, 22
  S.SetSelected(1, false);
  // After the collapse the items are 1, 2, 21, 22, so items 3 and 4 are the rows 21 and 22; in the
  // full tree they would be items 5 and 6.
  S.SetSelected(3, true);
  S.SetSelected(4, true);
  // The focus (and its bookmark) on a selected item: a focused item found again is selected.
  S.SetSelectedIndexLow(3);
  Expanded = true;
  S.RefreshDataInline(nullptr);
  // The loader delivers every node expanded, which would make six items. Four can only come from
  // carrying the collapsed state of node 1 over from the old tree.
  EXPECT_EQ(DS->GetRecordCount(), 4) << "node 1 stays collapsed";
  EXPECT_EQ(RowIDsOf(S), (std::vector<int64_t>{21, 22}));
}

// A list whose rows have a title "Song <row id>", counting the rows it loads and writes.
class TTitleSource : public TTestSource {
 public:
  using TTestSource::TTestSource;
  // Counted on entry to FillRowData, so a call that ends up giving no row counts as well.
  int32_t Loads = 0;
  std::vector<std::pair<int64_t, String>> Written;

  // Fills one record with the title, and only if that field is asked for and the dataset is of the
  // expected type; otherwise it returns false. The field must be defined before the record is
  // added and the value set.
  bool FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) override {
    ++Loads;
    auto* D = dynamic_cast<TkvDataSet*>(DataSet);
    if (!D || Fields->IndexOf(u"title") < 0) return false;
    D->AddField(u"title", dtStr);
    D->AddRecord();
    D->FindField(u"title")->SetAsString(u"Song " + IntToStr(GetRowID(Index)));
    return true;
  }
  // A dataset without a title is not written and the answer is false, so no refresh follows from
  // it.
  bool SaveRowData(TkvBaseDataSet* DataSet, int64_t RowID) override {
    TkvField* F = DataSet->FindField(u"title");
    if (!F) return false;
    Written.emplace_back(RowID, F->AsString());
    return true;
  }
};

TEST(SelectorControl, RowFieldsAreLoadedOncePerItemAndWrittenBackByRowID) {
  TkvBaseSelector S(nullptr);
  auto* DS = new TTitleSource(&S, false);
  S.SetDataSource(DS);
  DS->Fill = CollectionRows(4);
  S.SetCollectionID(1);
  S.RefreshDataInline(nullptr);
  ASSERT_NE(S.RowField(2, u"title"), nullptr);
  EXPECT_EQ(S.RowField(2, u"title")->AsString(), u"Song 102");
  EXPECT_EQ(DS->Loads, 1) << "the same item comes from the kept row";
  EXPECT_EQ(S.RowField(3, u"title")->AsString(), u"Song 103");
  EXPECT_EQ(DS->Loads, 2);
  // A field the source does not know gives null, and it is looked up in the row already kept for
  // item 3: the count of loads stays at 2.
  EXPECT_EQ(S.RowField(3, u"plays"), nullptr);
  EXPECT_EQ(S.RowField(9, u"title"), nullptr) << "beyond the items";
  EXPECT_EQ(S.RowField(0, u"title"), nullptr);
  EXPECT_EQ(DS->Loads, 2);

  // This changes the kept row in memory only. UpdateRowData then hands that row to the source
  // under the row id of item 3, which is 103.
  S.RowField(3, u"title")->SetAsString(u"Amazing Grace");
  EXPECT_TRUE(S.UpdateRowData(3));
  ASSERT_EQ(DS->Written.size(), 1u);
  EXPECT_EQ(DS->Written[0], (std::pair<int64_t, String>(103, u"Amazing Grace")));
  CheckSynchronize(0);
  const size_t Requests = DS->Requests.size();
  EXPECT_GE(Requests, 2u) << "a row written back refreshes the list";
  // The source only notes what was written and makes its titles from the row id. The old title
  // therefore shows that the row was loaded afresh and the edited one dropped.
  EXPECT_EQ(S.RowField(3, u"title")->AsString(), u"Song 103") << "a new snapshot forgets the kept row";

  S.SetSelected(1, false);
  S.SetSelected(4, true);
  S.SetSelected(2, true);
  std::unique_ptr<TkvInt64List> All = S.BuildAllRowIDList();
  ASSERT_EQ(All->Count(), 4);
  EXPECT_EQ(static_cast<int64_t>(All->Items()[3]), 104);
  std::unique_ptr<TkvInt32List> Indexes = S.BuildSelectionOrderedIndexList();
  ASSERT_EQ(Indexes->Count(), 2);
  // Item 4 was marked before item 2, yet the indexes come in list order.
  EXPECT_EQ(Indexes->Items()[0], 2u);
  EXPECT_EQ(Indexes->Items()[1], 4u);
  S.SetSelected(4, false);
  // A single row is compared directly; with nothing selected the condition is still complete, with
  // an empty list of ids.
  EXPECT_EQ(S.GetSelectedWhereSQL(), u"rowid=102");
  S.SetSelected(2, false);
  EXPECT_EQ(S.GetSelectedWhereSQL(), u"rowid IN ()");
}

TEST(SelectorControl, AnItemsRowDataHoldsTheFieldsOfItsView) {
  TkvBaseSelector S(nullptr);
  auto* DS = new TTitleSource(&S, false);
  S.SetDataSource(DS);
  DS->Fill = CollectionRows(4);
  S.SetCollectionID(1);
  S.RefreshDataInline(nullptr);
  // The result can be used without a null check even when there is nothing to load; it is then a
  // dataset without the field.
  EXPECT_EQ(S.GetRowData(2)->FindField(u"title"), nullptr) << "no layout, no view, no fields";
  // The layout, the view and the cell each attach themselves to the parent passed to the
  // constructor, so the cell below needs no pointer of its own.
  auto* L = new TkvSelectorLayout(&S, u"Rows", sltList);
  auto* View = new TkvSelectorView(L, u"Row");
  new TkvSelectorTextCell(View, u"title");
  std::unique_ptr<TkvDataSet> Row = S.GetRowData(2);
  ASSERT_NE(Row->FindField(u"title"), nullptr) << "the view's text cell asks for its field";
  EXPECT_EQ(Row->FindField(u"title")->AsString(), u"Song 102");
  EXPECT_EQ(DS->Loads, 1);
  std::unique_ptr<TkvDataSet> Again = S.GetRowData(2);
  EXPECT_EQ(DS->Loads, 2) << "each call loads a dataset of its own";
  // The caller owns each dataset, so a change in one does not reach the other. RowField, by
  // contrast, works on one row kept by the selector.
  Row->FindField(u"title")->SetAsString(u"Changed");
  EXPECT_EQ(Again->FindField(u"title")->AsString(), u"Song 102");
  // With four items, 5 is the first index beyond the end. None of the three may reach the source,
  // which the unchanged count of loads confirms.
  for (int32_t Out : {0, 5, -1}) {
    SCOPED_TRACE(Out);
    EXPECT_EQ(S.GetRowData(Out)->FindField(u"title"), nullptr);
  }
  EXPECT_EQ(DS->Loads, 2);
}

// Deletes in its store when told to, taking the rows out of the list's collection.
class TDeletingSelector : public TkvBaseSelector {
 public:
  using TkvBaseSelector::TkvBaseSelector;
  bool Deletes = true;
  // The state of the flag as seen from inside each deletion, the only time it is expected to be
  // set.
  std::vector<bool> Processing;
  std::set<int64_t> Gone;

 protected:
  // True means the store has deleted something and makes DeleteSelected refresh the list. The rows
  // are gathered while the old snapshot is still on show, so the indexes stay valid through the
  // loop.
  bool DoDeleteSelected() override {
    Processing.push_back(ProcessingDeleteSelected());
    if (!Deletes) return false;
    for (int32_t I = 1; I <= GetCount(); ++I)
      if (GetSelected(I)) Gone.insert(DataSource()->GetRowID(I));
    return true;
  }
};

TEST(SelectorControl, DeletingTheSelectionRefreshesTheListOnlyWhenTheStoreDeleted) {
  TDeletingSelector S(nullptr);
  auto* DS = new TTestSource(&S, false);
  S.SetDataSource(DS);
  // Leaves out whatever the selector has noted as gone, so a deleted row disappears only when the
  // list is loaded again.
  DS->Fill = [&](TkvDataSourceData* D) {
    for (int64_t ID = 101; ID <= 104; ++ID)
      if (!S.Gone.count(ID)) D->VisibleIDs->Add(ID);
  };
  S.SetCollectionID(1);
  S.RefreshDataInline(nullptr);
  ASSERT_EQ(S.GetCount(), 4);
  S.SetSelected(1, false);
  S.SetSelected(2, true);
  S.SetSelected(3, true);

  S.Deletes = false;
  const size_t Requests = DS->Requests.size();
  EXPECT_FALSE(S.DeleteSelected());
  EXPECT_EQ(DS->Requests.size(), Requests) << "nothing deleted, nothing refreshed";
  EXPECT_EQ(S.GetCount(), 4);

  S.Deletes = true;
  EXPECT_TRUE(S.DeleteSelected());
  EXPECT_EQ(S.Processing, (std::vector<bool>{true, true}));
  EXPECT_FALSE(S.ProcessingDeleteSelected());
  // Items 2 and 3 were the rows 102 and 103, which leaves 101 and 104.
  EXPECT_EQ(S.GetCount(), 2);
  EXPECT_EQ(S.DataSource()->GetRowID(1), 101);
  EXPECT_EQ(S.DataSource()->GetRowID(2), 104);
}

TEST(SelectorControl, ChangingAutoSizeRedoesTheDimensionsAtOnceOrAfterTheUpdate) {
  TkvBaseSelector S(nullptr);
  S.SetSize(200, 100);
  auto* DS = new TTestSource(&S, false);
  S.SetDataSource(DS);
  S.SetAutoSize(true);  // no layout: stored only
  EXPECT_TRUE(S.AutoSize());
  auto* L = new TkvSelectorLayout(&S, u"Rows", sltList);
  new TkvSelectorView(L, u"Row");
  S.UpdateLayoutFull();
  // The full update has cleared the pending flag; without this starting point the checks below
  // would prove nothing.
  ASSERT_FALSE(L->DimsChanged());
  S.SetAutoSize(false);
  EXPECT_FALSE(L->DimsChanged()) << "redone at once";
  S.BeginUpdate();
  S.SetAutoSize(true);
  // Inside an update the work is only noted, in the layout and in the control, and is done by
  // EndUpdate.
  EXPECT_TRUE(L->DimsChanged());
  EXPECT_TRUE(S.WantCheckDims());
  S.EndUpdate();
  EXPECT_FALSE(L->DimsChanged()) << "redone at the end of the update";
  EXPECT_FALSE(S.WantCheckDims());
}

TEST(SelectorControl, DefaultsOfTheBehaviourSwitches) {
  // No source, layout or load is involved, so these are the values set by construction alone.
  TkvBaseSelector S(nullptr);
  EXPECT_TRUE(S.ScrollOnMouseSelect());
  EXPECT_TRUE(S.AutoExpandOnDragOver());
  EXPECT_FALSE(S.BackSpaceDelete());
  EXPECT_FALSE(S.DragDropNoSelect());
  EXPECT_FALSE(S.AutoSize());
  EXPECT_EQ(S.OutlineWidth(), 16.0f);
  EXPECT_EQ(S.UserID(), 0);
  EXPECT_EQ(S.DataSettingsFile(), u"");
}

}  // namespace
