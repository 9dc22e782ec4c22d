// The list base's selection: which items are marked or focused, and the row ids that the
// drops and commands built on it read from the data source's snapshot (flat or a tree).
#include "KVctrl.BaseSelector.FMX.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "KV.SelectorNodes.h"

namespace {

// A flat list of the given row ids, counting its own destruction.
class TFlatSource : public TkvDataSourceSelector {
 public:
  TFlatSource(std::initializer_list<int64_t> RowIDs, int* Freed = nullptr)
      : TkvDataSourceSelector(false), FFreed(Freed) {
    for (int64_t ID : RowIDs) Data()->VisibleIDs->Add(ID);
  }
  ~TFlatSource() override {
    if (FFreed) ++*FFreed;
  }

 private:
  int* FFreed;
};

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
  S.SetDataSource(new TFlatSource({101, 202, 303, 404, 505, 606, 707, 808, 909}));
  for (int32_t Index : {9, 2, 5, 2}) S.SetSelected(Index, true);
  EXPECT_EQ(S.SelectedCount(), 3) << "marking a marked item again counts nothing";
  EXPECT_EQ(RowIDsOf(S), (std::vector<int64_t>{202, 505, 909}));

  // Index 0 is no item and 17 lies beyond the marks of nine items: neither can be marked.
  S.SetSelected(0, true);
  S.SetSelected(17, true);
  EXPECT_FALSE(S.GetSelected(0));
  EXPECT_FALSE(S.GetSelected(17));
  S.SetSelected(5, false);
  S.SetSelected(5, false);
  EXPECT_EQ(S.SelectedCount(), 2);
  EXPECT_EQ(RowIDsOf(S), (std::vector<int64_t>{202, 909}));

  // With one item at a time the focused item is the selection and the marks are not read.
  S.SetMultiSelect(false);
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
  EXPECT_EQ(First->Selector(), &S);
  S.SetSelected(1, true);
  S.SetSelectedIndexLow(1);
  S.SetDataSource(new TFlatSource({7, 8}, &Freed));
  EXPECT_EQ(Freed, 1);
  EXPECT_EQ(S.SelectedCount(), 0);
  EXPECT_EQ(S.SelectedIndex(), 0);
  EXPECT_EQ(RowIDsOf(S), std::vector<int64_t>{});
  S.SetDataSource(nullptr);
  EXPECT_EQ(Freed, 2);
}

// Row ids of items: the visible nodes of a tree (a collapsed node hides its children), or the
// visible ids of a flat list; 0 for no item and beyond the items.
TEST(BaseSelector, TheRowIDOfAnItemIsItsVisibleNodesOrItsVisibleID) {
  TkvDataSourceSelector Tree(true);
  TkvSelectorRootNode* Root = Tree.Data()->RootNode.get();
  Root->AddChild(new TkvSelectorNode(10));
  TkvSelectorNode* Open = Root->AddChild(new TkvSelectorNode(20));
  Open->AddChild(new TkvSelectorNode(21));
  Open->SetExpanded(true);
  TkvSelectorNode* Closed = Root->AddChild(new TkvSelectorNode(30));
  Closed->AddChild(new TkvSelectorNode(31));
  Root->DimsChanged();
  TFlatSource Flat({5, 6});

  struct TCase {
    const char* Name;
    TkvDataSourceSelector* Source;
    std::vector<int64_t> ByIndex;  // from index 0 to one beyond the last item
  };
  const TCase Cases[] = {
      {"tree", &Tree, {0, 10, 20, 21, 30, 0}},
      {"flat", &Flat, {0, 5, 6, 0}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.Source->GetRecordCount(), int32_t(C.ByIndex.size()) - 2);
    for (size_t I = 0; I < C.ByIndex.size(); ++I) EXPECT_EQ(C.Source->GetRowID(int32_t(I)), C.ByIndex[I]) << I;
    EXPECT_EQ(C.Source->GetRowID(-1), 0);
    EXPECT_EQ(C.Source->GetDB(), nullptr);
  }
}

}  // namespace
