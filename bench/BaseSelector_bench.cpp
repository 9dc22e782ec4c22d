// The lists' hand-over of new data: a flat snapshot of 100,000 row ids with 1,000 of them
// selected, and a tree of 20,000 nodes, each swapped in by DataChanged, which restores the
// selection by row id. Beside each: the same number of ids mapped to a bit vector through an
// std::unordered_set<int64_t>, the least a restore by row id costs. Prints the ratios at the
// end (target: at most 3).
//
// Then the rectangles of 100,000 items of varying heights in item order, as painting takes
// them: through the item walk (TkvSelectorItemWalk), and asked of GetItemRect one by one,
// beside a walk adding the same heights up (target: at most 2 for the item walk).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unordered_set>
#include <vector>

#include "BenchBest.h"
#include "KV.SelectorNodes.h"
#include "KVctrl.BaseSelector.FMX.h"

namespace {

constexpr int32_t kFlat = 100000;
constexpr int32_t kSelected = 1000;
constexpr int32_t kParents = 200;
constexpr int32_t kChildren = 99;  // 200 x (1 + 99) = 20,000 nodes
constexpr int32_t kRounds = 5;

std::unique_ptr<TkvDataSourceData> FlatSnapshot(TkvDataSourceSelector* Parent) {
  auto D = std::make_unique<TkvDataSourceData>(Parent, false);
  for (int32_t I = 1; I <= kFlat; ++I) D->VisibleIDs->Add(I * 7);
  return D;
}

std::unique_ptr<TkvDataSourceData> TreeSnapshot(TkvDataSourceSelector* Parent) {
  auto D = std::make_unique<TkvDataSourceData>(Parent, true);
  int64_t ID = 1;
  D->RootNode->BeginUpdate();
  for (int32_t P = 0; P < kParents; ++P) {
    TkvSelectorNode* Node = D->RootNode->AddChild(new TkvSelectorNode(ID++));
    Node->SetExpanded(true);
    for (int32_t C = 0; C < kChildren; ++C) Node->AddChild(new TkvSelectorNode(ID++));
  }
  D->RootNode->DimsChanged();
  D->RootNode->EndUpdate();
  return D;
}

// Hand-overs of Snapshots, one per round, after the first snapshot was shown with every
// Step-th item selected.
double HandOverNs(bool Tree) {
  TkvBaseSelector S(nullptr);
  auto* DS = new TkvDataSourceSelector(&S, Tree);
  S.SetDataSource(DS);
  auto Make = [&] { return Tree ? TreeSnapshot(DS) : FlatSnapshot(DS); };
  S.DataChanged(Make().release());
  // The first tree takes the flags of the empty one before it: open it as a user would.
  if (Tree) DS->ExpandCollapseAllItems(false);
  const int32_t Count = DS->GetRecordCount();
  S.SetSelected(1, false);
  for (int32_t I = 1; I <= kSelected; ++I) S.SetSelected(I * (Count / kSelected), true);
  // The focus (and its bookmark) on a selected item: a focused item found again is selected.
  S.SetSelectedIndexLow(Count / kSelected);
  std::vector<std::unique_ptr<TkvDataSourceData>> Next;
  for (int32_t R = 0; R < kRounds; ++R) Next.push_back(Make());
  size_t K = 0;
  const double Ns = BestNs(kRounds, [&] { S.DataChanged(Next[K++].release()); });
  if (S.SelectedCount() != kSelected)
    std::fprintf(stderr, "%s: selection lost: %d of %d\n", Tree ? "tree" : "flat", S.SelectedCount(), kSelected);
  return Ns;
}

double ReferenceNs(int32_t Count) {
  std::unordered_set<int64_t> Selected;
  for (int32_t I = 1; I <= kSelected; ++I) Selected.insert(int64_t(I) * (Count / kSelected) * 7);
  std::vector<int64_t> IDs;
  for (int32_t I = 1; I <= Count; ++I) IDs.push_back(int64_t(I) * 7);
  std::vector<uint8_t> Bits;
  int64_t Sink = 0;
  const double Ns = BestNs(kRounds, [&] {
    Bits.assign(size_t(Count / 8 + 1), 0);
    for (int32_t I = 0; I < Count; ++I)
      if (Selected.count(IDs[size_t(I)])) Bits[size_t(I / 8)] |= uint8_t(1u << (I % 8));
    Sink += Bits[0];
  });
  if (Sink < 0) std::puts("");
  return Ns;
}

// A box whose height varies per item: 16 to 22 px.
class TVarBox : public TkvSelectorContainer {
 public:
  explicit TVarBox(TkvSelectorContainer* aParent) : TkvSelectorContainer(aParent, u"var") {
    SetUseVarHeight(true);
    SetAlign(TAlignLayout::Top);
  }
  bool UpdateVarHeight(int32_t Index) override {
    const float H = 16.0f + static_cast<float>(Index % 7);
    if (FVarHeight == H) return false;
    FVarHeight = H;
    return true;
  }
};

double Heights(int32_t Index) { return 16.0 + Index % 7; }

// Rects: one GetItemRect per item, else the item walk.
double ItemRectNs(double& Bottom, bool Rects) {
  TkvBaseSelector S(nullptr);
  S.SetSize(400, 300);
  auto* DS = new TkvDataSourceSelector(&S, false);
  S.SetDataSource(DS);
  S.DataChanged(FlatSnapshot(DS).release());
  auto* L = new TkvSelectorLayout(&S, u"Rows", sltList);
  auto* View = new TkvSelectorView(L, u"Row");
  new TVarBox(View);
  L->ReAlign();
  L->UpdateDims();
  if (static_cast<int32_t>(L->HeightBuffer().size()) != kFlat) std::fprintf(stderr, "heights not measured\n");
  float Sum = 0;
  const double Ns = Rects ? BestNs(kRounds,
                                   [&] {
                                     for (int32_t I = 1; I <= kFlat; ++I) Sum += L->GetItemRect(I).Bottom;
                                   })
                          : BestNs(kRounds, [&] {
                              float S = 0;
                              for (TkvSelectorItemWalk W(L, 1); !W.Done(); W.Next()) S += W.Rect().Bottom;
                              Sum += S;
                            });
  Bottom = L->GetItemRect(kFlat).Bottom;
  if (Sum < 0) std::puts("");
  return Ns;
}

double PrefixSumNs(double& Bottom) {
  std::vector<float> H;
  for (int32_t I = 1; I <= kFlat; ++I) H.push_back(static_cast<float>(Heights(I)));
  float Sum = 0, Top = 0;
  const double Ns = BestNs(kRounds, [&] {
    Top = 0;
    for (int32_t I = 0; I < kFlat; ++I) {
      Top += H[size_t(I)];
      Sum += Top;
    }
  });
  Bottom = Top;
  if (Sum < 0) std::puts("");
  return Ns;
}

}  // namespace

int main() {
  const double Flat = HandOverNs(false);
  const double FlatRef = ReferenceNs(kFlat);
  const double Tree = HandOverNs(true);
  const double TreeRef = ReferenceNs(kParents * (1 + kChildren));
  std::printf("hand-over, flat 100,000 ids, 1,000 selected: %.2f ms (bit vector from a set: %.2f ms) ratio %.2f\n",
              Flat / 1e6, FlatRef / 1e6, Flat / FlatRef);
  std::printf("hand-over, tree of 20,000 nodes: %.2f ms (bit vector from a set: %.2f ms) ratio %.2f\n", Tree / 1e6,
              TreeRef / 1e6, Tree / TreeRef);
  double RectBottom = 0, ItemWalkBottom = 0, WalkBottom = 0;
  const double ItemWalk = ItemRectNs(ItemWalkBottom, false);
  const double Rects = ItemRectNs(RectBottom, true);
  const double Walk = PrefixSumNs(WalkBottom);
  if (RectBottom != WalkBottom || ItemWalkBottom != WalkBottom)
    std::fprintf(stderr, "bottoms differ: %.1f %.1f %.1f\n", RectBottom, ItemWalkBottom, WalkBottom);
  std::printf(
      "item rectangles, 100,000 varying heights in order, item walk: %.2f ms (prefix-sum walk: %.2f ms) ratio %.2f\n",
      ItemWalk / 1e6, Walk / 1e6, ItemWalk / Walk);
  std::printf("item rectangles, the same by GetItemRect per item: %.2f ms ratio %.2f\n", Rects / 1e6, Rects / Walk);
  return 0;
}
