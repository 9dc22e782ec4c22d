/*
 * Checks a tree of selector nodes whose root keeps a flat list of the rows currently visible,
 * together with the counts, depths and look-ups that go with it. Table-driven suites write each
 * tree as nested braces, which the helpers turn into real nodes inside one update bracket before
 * the results are compared with the expected row ids. The remaining tests build their trees by
 * hand to follow single operations. What runs through them is when the visible list is rebuilt:
 * adding or replacing a child, changing the always-expanded option or closing the outermost update
 * does it, while changing the expanded state alone waits for DimsChanged.
 */
#include "KV.SelectorNodes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// A tree written as nested braces: {row id, expanded, options, children}.
struct N {
  // The braces in the tables fill these fields by position, so their order matters. The defaults
  // let {1} stand for a collapsed leaf without options.
  int64_t Id = 0;
  bool Open = false;
  TkvSelectorNodeOptions Opt{};
  // A vector of the type still being defined is allowed here because N is complete before any
  // vector member is used.
  std::vector<N> Kids{};
};

// Attaches each node before descending, so rows keep the order of the braces at every level. The
// tests never delete what they hand to AddChild and keep plain pointers only to reach nodes later.
void AddAll(TkvSelectorNode& Parent, const std::vector<N>& Kids) {
  for (const N& K : Kids) {
    auto* C = Parent.AddChild(new TkvSelectorNode(K.Id));
    // Comes before the options on purpose: once a node is always expanded, SetExpanded(true) finds
    // nothing to change and would leave the flag bit clear.
    C->SetExpanded(K.Open);
    C->SetOptions(K.Opt);
    AddAll(*C, K.Kids);
  }
}

void Build(TkvSelectorRootNode& Root, const std::vector<N>& Kids) {
  // Holds back rebuilding until every state is set. Otherwise a rebuild caused by AddChild would
  // see the new node still collapsed, and the SetExpanded after it would not refresh the list.
  Root.BeginUpdate();
  AddAll(Root, Kids);
  Root.EndUpdate();
}

// Returns row ids instead of pointers, so a failed comparison prints something readable.
std::vector<int64_t> Visible(const TkvSelectorRootNode& Root) {
  std::vector<int64_t> R;
  for (int32_t I = 0; I < Root.VisibleCount(); ++I) R.push_back(Root.GetNodeAtIndex(I)->RowID());
  return R;
}

std::vector<int32_t> ItemDepths(const TkvSelectorRootNode& Root) {
  std::vector<int32_t> R;
  for (int32_t I = 0; I < Root.VisibleCount(); ++I) R.push_back(Root.GetItemDepth(I));
  return R;
}

constexpr TkvSelectorNodeOptions kNone{};
const TkvSelectorNodeOptions kAlways{snoAlwaysExpanded};
const TkvSelectorNodeOptions kTight{snoTight};
const TkvSelectorNodeOptions kHide{snoAlwaysHideButton};
const TkvSelectorNodeOptions kTightShow{snoTight, snoAlwaysShowButton};
const TkvSelectorNodeOptions kNoSel{snoNotSelectable};

struct TreeCase {
  // Becomes the suffix of the generated test name, so it must be unique within the suite and made
  // of letters, digits or underscores.
  std::string Name;
  std::vector<N> Tree;
  std::vector<int64_t> VisibleOrder;
  // In ThreeLevels, six visible rows plus 1121 under 112 and 21 under 2 give 8. Children of a
  // hidden row are left out even if that row is expanded.
  int32_t Count;
  int32_t MaxDepth;
  // A tight row sits one level further left unless it shows a button, through having children or
  // through snoAlwaysShowButton. At the top level a tight leaf thus gets 0 - 1 = -1, while a tight
  // parent stays at 0. snoAlwaysHideButton shifts in the same way, so 21 at level 1 gets 0.
  std::vector<int32_t> Depths;  // GetItemDepth of every visible row
  // A row id, not an index: FirstSelectableIsSecond expects 2, although that row has index 1. It
  // is -1 when no row can be selected.
  int32_t FirstSelection;
};

class SelectorTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(SelectorTree, VisibleOrderCountDepths) {
  const TreeCase& C = GetParam();
  TkvSelectorRootNode Root;
  Build(Root, C.Tree);
  EXPECT_EQ(Visible(Root), C.VisibleOrder);
  EXPECT_EQ(Root.Count(), C.Count);
  EXPECT_EQ(Root.MaxDepth(), C.MaxDepth);
  EXPECT_EQ(ItemDepths(Root), C.Depths);
  EXPECT_EQ(Root.GetFirstSelection(), C.FirstSelection);
  // One step outside either end gives null rather than an exception. For the empty tree,
  // VisibleCount() is 0, so index 0 is already outside.
  EXPECT_EQ(Root.GetNodeAtIndex(-1), nullptr);
  EXPECT_EQ(Root.GetNodeAtIndex(Root.VisibleCount()), nullptr);
  // The answer for an index out of range is also a valid depth, so a caller can't use it to detect
  // a bad index.
  EXPECT_EQ(Root.GetItemDepth(Root.VisibleCount()), 0);
}

// Count is the visible rows plus the hidden children of collapsed visible rows; an expanded
// row counts towards MaxDepth even without children.
INSTANTIATE_TEST_SUITE_P(
    Trees, SelectorTree,
    ::testing::Values(
        TreeCase{"Empty", {}, {}, 0, 0, {}, -1},
        TreeCase{"SecondExpanded",
                 {{1}, {2, true, kNone, {{21}, {22}}}, {3}},
                 {1, 2, 21, 22, 3},
                 5,
                 1,
                 {0, 0, 1, 1, 0},
                 1},
        TreeCase{"SecondCollapsed", {{1}, {2, false, kNone, {{21}, {22}}}, {3}}, {1, 2, 3}, 5, 0, {0, 0, 0}, 1},
        TreeCase{"ThreeLevels",
                 {{1, true, kNone, {{11, true, kNone, {{111}, {112, false, kNone, {{1121}}}}}, {12}}},
                  {2, false, kNone, {{21}}}},
                 {1, 11, 111, 112, 12, 2},
                 8,
                 2,
                 {0, 1, 2, 2, 1, 0},
                 1},
        TreeCase{"HiddenExpandedChildIsNotCounted",
                 {{1, false, kNone, {{11, true, kNone, {{111}}}}}},
                 {1},
                 2,
                 0,
                 {0},
                 1},
        TreeCase{"AlwaysExpandedWithoutFlag", {{1, false, kAlways, {{11}, {12}}}}, {1, 11, 12}, 3, 1, {0, 1, 1}, 1},
        TreeCase{"ExpandedLeaf", {{1, true}}, {1}, 1, 1, {0}, 1},
        TreeCase{
            "ButtonOptionsShiftDepth",
            {{1, false, kTight}, {2, true, kTight, {{21, false, kHide}}}, {3, false, kHide}, {4, false, kTightShow}},
            {1, 2, 21, 3, 4},
            5,
            1,
            {-1, 0, 0, -1, 0},
            1},
        TreeCase{"FirstSelectableIsSecond", {{1, false, kNoSel}, {2}}, {1, 2}, 2, 0, {0, 0}, 2},
        TreeCase{"NothingSelectable", {{1, false, kNoSel}, {2, false, kNoSel}}, {1, 2}, 2, 0, {0, 0}, -1}),
    [](const ::testing::TestParamInfo<TreeCase>& I) { return I.param.Name; });

// Candidates begin with the row itself, then its later siblings in order, then its earlier ones
// from nearest to farthest, then the parent, whose own siblings follow by the same rule. For 22 in
// Grandchild this gives 22, 23, 21, then 2, 3, 1. Rows that can't be selected drop out without
// stopping the climb, and an unknown row gives an empty list.
struct SelectionCase {
  std::string Name;
  std::vector<N> Tree;
  int64_t Gone;
  std::vector<int64_t> Candidates;
};

class SelectionCandidates : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionCandidates, NearestFirst) {
  const SelectionCase& C = GetParam();
  TkvSelectorRootNode Root;
  Build(Root, C.Tree);
  EXPECT_EQ(Root.CreateListForSelection(C.Gone), C.Candidates);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, SelectionCandidates,
    ::testing::Values(
        SelectionCase{"ThirdOfFour", {{1}, {2}, {3}, {4}}, 3, {3, 4, 2, 1}},
        SelectionCase{"FirstOfFour", {{1}, {2}, {3}, {4}}, 1, {1, 2, 3, 4}},
        SelectionCase{"Grandchild", {{1}, {2, true, kNone, {{21}, {22}, {23}}}, {3}}, 22, {22, 23, 21, 2, 3, 1}},
        // The search covers the whole tree, not only the visible rows.
        SelectionCase{"UnderCollapsedParent", {{1}, {2, false, kNone, {{21}, {22}}}}, 21, {21, 22, 2, 1}},
        SelectionCase{"NotSelectableSkipped",
                      {{1, false, kNoSel}, {2}, {3, true, kNone, {{31, false, kNoSel}, {32}}}},
                      32,
                      {32, 3, 2}},
        SelectionCase{"UnknownRow", {{1}, {2}}, 99, {}},
        // Row ids need not be unique: the first match in depth-first order (the child of 1,
        // not the later sibling) is the one that goes.
        SelectionCase{"DuplicateIdsTakeFirstMatch", {{1, false, kNone, {{5}}}, {5}}, 5, {5, 1, 5}}),
    [](const ::testing::TestParamInfo<SelectionCase>& I) { return I.param.Name; });

// The first argument of ExpandCollapse chooses collapse over expand and the second includes the
// descendants. The result tells whether any node changed, so repeating a call answers false.
TEST(SelectorNode, ExpandCollapseFlipsWhatIsNotYetInState) {
  TkvSelectorRootNode Root;
  auto* A = Root.AddChild(new TkvSelectorNode(1));
  auto* B = A->AddChild(new TkvSelectorNode(2));
  B->AddChild(new TkvSelectorNode(3));
  EXPECT_TRUE(A->ExpandCollapse(false, true));
  EXPECT_TRUE(A->Expanded());
  EXPECT_TRUE(B->Expanded());
  EXPECT_FALSE(A->ExpandCollapse(false, true));
  // Non-recursive leaves the children alone.
  EXPECT_TRUE(A->ExpandCollapse(true, false));
  EXPECT_FALSE(A->Expanded());
  EXPECT_TRUE(B->Expanded());
  // Recursive answers true when only a child changed.
  EXPECT_TRUE(A->ExpandCollapse(true, true));
  EXPECT_FALSE(B->Expanded());
  // ExpandCollapse tells nobody: the visible list changes only with DimsChanged.
  A->ExpandCollapse(false, false);
  // A is expanded by now, yet the list still dates from when it was collapsed.
  EXPECT_EQ(Visible(Root), (std::vector<int64_t>{1}));
  Root.DimsChanged();
  // Row 3 stays out because the recursive collapse above also closed B.
  EXPECT_EQ(Visible(Root), (std::vector<int64_t>{1, 2}));
}

TEST(SelectorNode, AlwaysExpandedIgnoresExpandCollapseAndItsSubtree) {
  TkvSelectorRootNode Root;
  auto* A = Root.AddChild(new TkvSelectorNode(1));
  auto* B = A->AddChild(new TkvSelectorNode(2));
  B->AddChild(new TkvSelectorNode(3));
  A->SetOptions(kAlways);
  EXPECT_TRUE(A->Expanded());
  // Bit 0 holds the stored expanded state. Expanded() reads true here through the option alone, so
  // the two can differ.
  EXPECT_FALSE(A->Flags() & 1);
  EXPECT_FALSE(A->ExpandCollapse(true, true));
  EXPECT_FALSE(A->ExpandCollapse(false, true));
  EXPECT_FALSE(B->Expanded());  // not visited
  // Setting Expanded to what it already reads changes nothing, not even the flag bit.
  A->SetExpanded(true);
  EXPECT_FALSE(A->Flags() & 1);
}

TEST(SelectorNode, ChangingAlwaysExpandedRebuildsTheVisibleRows) {
  TkvSelectorRootNode Root;
  auto* A = Root.AddChild(new TkvSelectorNode(1));
  A->AddChild(new TkvSelectorNode(2));
  EXPECT_EQ(Visible(Root), (std::vector<int64_t>{1}));
  // Needs no DimsChanged, unlike a change of the expanded state.
  A->SetOptions(kAlways);
  EXPECT_EQ(Visible(Root), (std::vector<int64_t>{1, 2}));
  // With the option gone, the stored flag decides again, and it was never set.
  A->SetOptions(kNone);
  EXPECT_EQ(Visible(Root), (std::vector<int64_t>{1}));
}

TEST(SelectorNode, RelationsDepthAndSearch) {
  TkvSelectorRootNode Root;
  auto* A = Root.AddChild(new TkvSelectorNode(1));
  auto* B = Root.AddChild(new TkvSelectorNode(2));
  auto* B1 = B->AddChild(new TkvSelectorNode(7));
  auto* B2 = B->AddChild(new TkvSelectorNode(8));
  auto* B21 = B2->AddChild(new TkvSelectorNode(7));

  // Depth fits the number of ancestors less one, never below zero: B21 has B2, B and the root
  // above it, giving 2, and both the root and its direct children give 0.
  EXPECT_EQ(Root.Depth(), 0);
  EXPECT_EQ(A->Depth(), 0);
  EXPECT_EQ(B1->Depth(), 1);
  EXPECT_EQ(B21->Depth(), 2);
  EXPECT_EQ(B21->RootNode(), &Root);
  EXPECT_EQ(Root.RootNode(), &Root);
  EXPECT_EQ(B21->ParentNode(), B2);

  EXPECT_TRUE(A->IsFirstChild());
  EXPECT_FALSE(A->IsLastChild());
  EXPECT_TRUE(B->IsLastChild());
  EXPECT_TRUE(Root.IsFirstChild());
  EXPECT_TRUE(Root.IsLastChild());
  EXPECT_TRUE(B21->IsFirstChild() && B21->IsLastChild());

  EXPECT_EQ(A->PreviousSibling(), nullptr);
  EXPECT_EQ(A->NextSibling(), B);
  EXPECT_EQ(B->PreviousSibling(), A);
  EXPECT_EQ(B->NextSibling(), nullptr);
  EXPECT_EQ(Root.NextSibling(), nullptr);

  EXPECT_EQ(Root.FindNode(7), B1);  // first in depth-first order
  EXPECT_EQ(B2->FindNode(7), B21);
  EXPECT_EQ(B21->FindNode(7), nullptr);  // the node itself is not tested
  EXPECT_EQ(Root.FindNode(42), nullptr);
  // On an ordinary node this searches the direct children by row id, so row 1, which lives
  // elsewhere in the tree, gives -1.
  EXPECT_EQ(B->IndexOf(8), 1);
  EXPECT_EQ(B->IndexOf(1), -1);
  EXPECT_EQ(B->IndexOfNode(B2), 1);

  EXPECT_EQ(Root.IndexOf(2), 1);   // visible index
  EXPECT_EQ(Root.IndexOf(7), -1);  // B is collapsed

  // A tree without a root node has no root and tells nobody.
  TkvSelectorNode Loose(5);
  auto* L1 = Loose.AddChild(new TkvSelectorNode(6));
  EXPECT_EQ(L1->RootNode(), nullptr);
  EXPECT_EQ(L1->Depth(), 0);
  // Loose has one child, so index 1 is the first invalid one. Unlike GetNodeAtIndex, Children
  // raises on a bad index.
  EXPECT_THROW(Loose.Children(1), EListError);
  EXPECT_THROW(L1->Children(0), EListError);
}

TEST(SelectorNode, SiblingsWithTheSameRowIdStillStep) {
  TkvSelectorRootNode Root;
  auto* A = Root.AddChild(new TkvSelectorNode(5));
  auto* B = Root.AddChild(new TkvSelectorNode(5));
  auto* C = Root.AddChild(new TkvSelectorNode(9));
  EXPECT_EQ(A->NextSibling(), B);
  // Stepping must go by the node itself. A search for row id 5 would stop at A, and its successor
  // would be B again.
  EXPECT_EQ(B->NextSibling(), C);
  EXPECT_EQ(C->PreviousSibling(), B);
  EXPECT_EQ(B->PreviousSibling(), A);
}

TEST(SelectorNode, ReplacingAChildRebuildsTheVisibleRows) {
  TkvSelectorRootNode Root;
  Root.AddChild(new TkvSelectorNode(1));
  Root.AddChild(new TkvSelectorNode(2));
  auto* New = new TkvSelectorNode(3);
  New->AddChild(new TkvSelectorNode(31));
  // The branch is prepared while detached, so SetChildren must bring in its expanded state and its
  // child in a single rebuild.
  New->SetExpanded(true);
  Root.SetChildren(0, New);
  EXPECT_EQ(New->ParentNode(), &Root);
  EXPECT_EQ(Visible(Root), (std::vector<int64_t>{3, 31, 2}));
  EXPECT_EQ(New->Depth(), 0);
  // Replacing leaves the child count at two, so index 2 is past the end; SetChildren does not
  // append.
  EXPECT_THROW(Root.SetChildren(2, new TkvSelectorNode(4)), EListError);
}

TEST(SelectorRootNode, UpdatesDeferTheRebuildToTheOutermostEnd) {
  TkvSelectorRootNode Root;
  Root.BeginUpdate();
  Root.BeginUpdate();
  Root.AddChild(new TkvSelectorNode(1));
  Root.AddChild(new TkvSelectorNode(2));
  EXPECT_EQ(Root.VisibleCount(), 0);
  Root.EndUpdate();
  // The inner EndUpdate only lowers the lock count from 2 to 1, so the list stays empty.
  EXPECT_EQ(Root.VisibleCount(), 0);
  Root.EndUpdate();
  EXPECT_EQ(Visible(Root), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(Root.Count(), 2);
  // Changed alone rebuilds nothing.
  Root.Children(0)->AddChild(new TkvSelectorNode(11));
  // The list was last rebuilt when 11 was added under a still collapsed parent, so this state
  // stays unseen until DimsChanged.
  Root.Children(0)->SetExpanded(true);
  Root.Changed();
  EXPECT_EQ(Root.VisibleCount(), 2);
  Root.DimsChanged();
  EXPECT_EQ(Visible(Root), (std::vector<int64_t>{1, 11, 2}));
}

TEST(SelectorRootNode, UnbalancedEndUpdateRaisesAndRecovers) {
  TkvSelectorRootNode Root;
  try {
    Root.EndUpdate();
    // Reached only if nothing was raised. FAIL also returns from the test, so the recovery checks
    // below are skipped in that case.
    FAIL() << "EndUpdate without BeginUpdate must raise";
  } catch (const EInvalidOperation& E) {
    EXPECT_EQ(E.Message(), u"LockCount < 0");
  }
  // The failed call must put the count back to zero, or later updates would start out of balance.
  EXPECT_EQ(Root.LockCount(), 0);
  // The tree keeps working: a change rebuilds at once.
  Root.AddChild(new TkvSelectorNode(1));
  EXPECT_EQ(Root.VisibleCount(), 1);
}

TEST(SelectorRootNode, AssignFlagsCopiesStateByRowId) {
  TkvSelectorRootNode From;
  Build(From, {{7, true, kNone, {{70}}}, {8, false, kNone, {{9, true, kNone, {{90}}}}}, {10}});
  // Row 10 has no children in From, which shows that the state is copied even where expanding
  // reveals nothing.
  From.FindNode(10)->SetExpanded(true);
  TkvSelectorRootNode To;
  Build(To,
        {{7, false, kNone, {{71}}}, {3, true, kNone, {{7, false, kNone, {{72}}}, {9}}}, {10, false, kNone, {{100}}}});
  To.AssignFlags(From);
  // Every node with row 7 or 9 or 10 is expanded (9 was expanded though hidden in From),
  // the expanded 3, unknown in From, is collapsed.
  EXPECT_TRUE(To.Children(0)->Expanded());
  EXPECT_FALSE(To.FindNode(3)->Expanded());
  // Reached through its parent because FindNode(7) would stop at the top-level 7. Both nodes take
  // their state from the single 7 in From.
  EXPECT_TRUE(To.FindNode(3)->Children(0)->Expanded());
  EXPECT_TRUE(To.FindNode(9)->Expanded());
  EXPECT_TRUE(To.FindNode(10)->Expanded());
  // AssignFlags rebuilds the list itself. The 7 and 9 below row 3 are expanded but hidden, since 3
  // was collapsed.
  EXPECT_EQ(Visible(To), (std::vector<int64_t>{7, 71, 3, 10, 100}));
  // The root keeps its own state.
  EXPECT_TRUE(To.Expanded());
}

TEST(SelectorRootNode, ShowNodeExpandsTheAncestors) {
  TkvSelectorRootNode Root;
  Build(Root, {{1, false, kNone, {{11, false, kNone, {{111}}}}}, {2}});
  Root.ShowNode(Root.FindNode(111));
  EXPECT_EQ(Visible(Root), (std::vector<int64_t>{1, 11, 111, 2}));
  // Only the nodes above the target are opened, not the target itself.
  EXPECT_FALSE(Root.FindNode(111)->Expanded());
}

TEST(SelectorRootNode, VisibleNodesBucketList) {
  TkvSelectorRootNode Root;
  Build(Root, {{1, true, kNone, {{11}}}, {2, false, kNone, {{21}}}});
  auto L = Root.CreateVisibleNodesBucketList();
  EXPECT_EQ(L->Count(), 3);
  EXPECT_TRUE(L->Exists(1));
  EXPECT_TRUE(L->Exists(11));
  EXPECT_TRUE(L->Exists(2));
  // Row 21 exists in the tree but its parent is collapsed, so it must be missing from the list.
  EXPECT_FALSE(L->Exists(21));
}


// The row-id look-up of the visible nodes against a walk of them, over seeded random trees
// with repeated row ids, collapsed branches and rebuilds.
TEST(SelectorNode, IndexOfFindsTheFirstVisibleNodeOfARowIdAsAWalkDoes) {
  // The fixed seed makes every run build the same trees, so a failing round can be repeated.
  std::mt19937 Rng(1234);
  for (int32_t Round = 0; Round < 20; ++Round) {
    SCOPED_TRACE(Round);
    TkvSelectorRootNode Root;
    Root.BeginUpdate();
    // The root is among the possible parents, and every new node joins them, so the trees vary in
    // both width and depth.
    std::vector<TkvSelectorNode*> Nodes{&Root};
    const int32_t Count = 1 + static_cast<int32_t>(Rng() % 3000);
    for (int32_t I = 0; I < Count; ++I) {
      TkvSelectorNode* Parent = Nodes[Rng() % Nodes.size()];
      // Draws from Count / 2 + 1 ids, so repeats are common: 100 nodes share 51 ids from -5 to 45.
      // The cast to a signed type comes before the subtraction, which would otherwise wrap around
      // for small values.
      TkvSelectorNode* N = Parent->AddChild(new TkvSelectorNode(static_cast<int64_t>(Rng() % (Count / 2 + 1)) - 5));
      // About one node in four stays collapsed and hides whatever lies below it.
      N->SetExpanded(Rng() % 4 != 0);
      Nodes.push_back(N);
    }
    Root.EndUpdate();
    // Rebuilds a second time with nothing changed, so the look-up must also be right when it
    // replaces an earlier one.
    Root.DimsChanged();
    // Starts below the smallest possible id and ends above the largest, so absent ids are checked
    // as well as hidden ones.
    for (int64_t ID = -6; ID <= Count / 2 + 1; ++ID) {
      int32_t Want = -1;
      // Stops at the first match, which sets the expected answer for repeated ids.
      for (int32_t I = 0; I < Root.VisibleCount() && Want < 0; ++I)
        if (Root.GetNodeAtIndex(I)->RowID() == ID) Want = I;
      ASSERT_EQ(Root.IndexOf(ID), Want) << ID;
    }
  }
  TkvSelectorRootNode Empty;
  // The look-up must also work on a root that never had a child or an update.
  EXPECT_EQ(Empty.IndexOf(0), -1);
}

}  // namespace
