/*
 * Keeps a tree of row ids and, at its root, a flat list of the nodes on show with a hash index
 * from row id to list position. Changes to children or options climb through RootNode to the root
 * and end in DimsChanged or Changed, which rebuild the list at once or leave that to the outermost
 * EndUpdate. SetExpanded and ExpandCollapse do not tell the root, so whoever uses them has to call
 * DimsChanged afterwards. Until the rebuild, lookups by visible index or row id answer from the
 * old list.
 */
#include "KV.SelectorNodes.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "KV.BucketListData.h"

namespace {

// The home slot of a row id in a table of Size (a power of two) slots.
size_t VisibleSlot(int64_t RowID, size_t Size) {
  // Unsigned arithmetic lets the product wrap. The upper half is used because the low bits of a
  // product depend only on the low bits of the row id, so ids that share their low bits would
  // otherwise pile up in one slot.
  const uint64_t H = static_cast<uint64_t>(RowID) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(H >> 32) & (Size - 1);
}

TkvSelectorNode* AsNode(TObject* O) noexcept { return static_cast<TkvSelectorNode*>(O); }

// Calls Proc for every descendant of Node (not Node itself), parents before children.
void ForEachDescendant(const TkvSelectorNode& Node, const std::function<void(TkvSelectorNode&)>& Proc) {
  for (int32_t I = 0; I < Node.ChildCount(); ++I) {
    TkvSelectorNode* C = Node.Children(I);
    Proc(*C);
    ForEachDescendant(*C, Proc);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvSelectorNode
// ---------------------------------------------------------------------------

TkvSelectorNode::~TkvSelectorNode() = default;

// The child list is made with the first child, so leaves carry none. In a tree that has a root,
// each call outside an update rebuilds the whole visible list; when adding many nodes, wrap the
// calls in BeginUpdate and EndUpdate, or fill a detached subtree first, whose RootNode is nullptr.
TkvSelectorNode* TkvSelectorNode::AddChild(TkvSelectorNode* Child) {
  if (!FChildren) FChildren = std::make_unique<TkvObjectList>(true);
  Child->FParentNode = this;
  FChildren->Add(Child);
  if (TkvSelectorRootNode* Root = RootNode()) Root->DimsChanged();
  return Child;
}

TkvSelectorNode* TkvSelectorNode::Children(int32_t Index) const {
  if (!FChildren) throw EListError(Format(u"List index out of bounds (%d)", {Index}));
  return AsNode(FChildren->Items(Index));
}

void TkvSelectorNode::SetChildren(int32_t Index, TkvSelectorNode* Child) {
  if (Index < 0 || Index >= ChildCount()) {
    delete Child;  // owned from the call on, also when it is refused
    throw EListError(Format(u"List index out of bounds (%d)", {Index}));
  }
  FChildren->SetItems(Index, Child);
  if (Child) Child->FParentNode = this;
  if (TkvSelectorRootNode* Root = RootNode()) Root->DimsChanged();
}

void TkvSelectorNode::SetOptions(TkvSelectorNodeOptions Value) {
  if (Value == FOptions) return;
  // Only snoAlwaysExpanded affects which rows are visible. The other options are read from the
  // node when asked for, so the flat list stays valid when they change.
  const bool VisibilityChanged = Value.Contains(snoAlwaysExpanded) != FOptions.Contains(snoAlwaysExpanded);
  FOptions = Value;
  if (TkvSelectorRootNode* Root = RootNode()) {
    if (VisibilityChanged)
      Root->DimsChanged();
    else
      Root->Changed();
  }
}

void TkvSelectorNode::SetExpanded(bool Value) noexcept {
  // The comparison is with the effective state. Under snoAlwaysExpanded, setting true returns here
  // and leaves bit 0 as it was, while setting false clears the bit though the node still counts as
  // expanded; the bit takes effect again once the option is removed.
  if (Value == Expanded()) return;
  if (Value)
    FFlags |= 1;
  else
    FFlags &= static_cast<uint8_t>(~1u);
}

bool TkvSelectorNode::ExpandCollapse(bool Collapse, bool Recursive) {
  if (FOptions.Contains(snoAlwaysExpanded)) return false;
  bool Result = false;
  // Equality means the node is in the wrong state: collapse wanted and expanded, or expand wanted
  // and collapsed.
  if (Collapse == Expanded()) {
    SetExpanded(!Collapse);
    Result = true;
  }
  // The descent does not depend on whether this node flipped, and a change found early does not
  // end the loop, so later children are still brought to the wanted state.
  if (Recursive)
    for (int32_t I = 0; I < ChildCount(); ++I)
      if (Children(I)->ExpandCollapse(Collapse, true)) Result = true;
  return Result;
}

int32_t TkvSelectorNode::Depth() const noexcept {
  int32_t D = 0;
  // Counts the ancestors that have a parent themselves, which leaves out the topmost one. For root
  // > A > B, A gives 0 and B gives 1.
  for (const TkvSelectorNode* P = FParentNode; P && P->FParentNode; P = P->FParentNode) ++D;
  return D;
}

TkvSelectorRootNode* TkvSelectorNode::RootNode() const noexcept {
  const TkvSelectorNode* N = this;
  while (N->FParentNode) N = N->FParentNode;
  // In a subtree not yet attached to a root, the topmost node is a plain node and the cast gives
  // nullptr; callers then skip the notification.
  return dynamic_cast<TkvSelectorRootNode*>(const_cast<TkvSelectorNode*>(N));
}

int32_t TkvSelectorNode::OwnIndex() const noexcept {
  if (!FParentNode || !FParentNode->FChildren) return -1;
  return FParentNode->FChildren->IndexOf(this);
}

// A node without a parent counts as both first and last child.
bool TkvSelectorNode::IsFirstChild() const noexcept {
  if (!FParentNode || FParentNode->ChildCount() == 0) return true;
  return FParentNode->FChildren->First() == this;
}

bool TkvSelectorNode::IsLastChild() const noexcept {
  if (!FParentNode || FParentNode->ChildCount() == 0) return true;
  return FParentNode->FChildren->Last() == this;
}

// The position of the node itself, not of the first sibling with its row id: row ids may
// repeat among siblings, and a walk over siblings must not stall on a duplicate.
TkvSelectorNode* TkvSelectorNode::PreviousSibling() const noexcept {
  const int32_t I = OwnIndex();
  if (I <= 0) return nullptr;
  return AsNode(FParentNode->FChildren->Items(I - 1));
}

TkvSelectorNode* TkvSelectorNode::NextSibling() const noexcept {
  const int32_t I = OwnIndex();
  if (I < 0 || I + 1 >= FParentNode->ChildCount()) return nullptr;
  return AsNode(FParentNode->FChildren->Items(I + 1));
}

TkvSelectorNode* TkvSelectorNode::FindNode(int64_t RowID) const noexcept {
  for (int32_t I = 0; I < ChildCount(); ++I) {
    // ChildCount is 0 while FChildren is null, so the list is only reached when it exists.
    TkvSelectorNode* C = AsNode(FChildren->Items(I));
    if (C->FRowID == RowID) return C;
    if (TkvSelectorNode* Found = C->FindNode(RowID)) return Found;
  }
  return nullptr;
}

int32_t TkvSelectorNode::IndexOf(int64_t RowID) const noexcept {
  for (int32_t I = 0; I < ChildCount(); ++I)
    if (AsNode(FChildren->Items(I))->FRowID == RowID) return I;
  return -1;
}

// ---------------------------------------------------------------------------
// TkvSelectorRootNode
// ---------------------------------------------------------------------------

TkvSelectorRootNode::TkvSelectorRootNode() { FFlags = 1; }

TkvSelectorRootNode::~TkvSelectorRootNode() = default;

void TkvSelectorRootNode::EndUpdate() {
  --FLockCount;
  // The count is put back to 0 before raising; a negative count would make Changed postpone
  // rebuilds from then on.
  if (FLockCount < 0) {
    FLockCount = 0;
    throw EInvalidOperation(u"LockCount < 0");
  }
  if (FLockCount == 0 && FWantChange) Changed();
}

// FWantDims stays set while an update is open, so a later plain Changed in the same update cannot
// lose the pending rebuild.
void TkvSelectorRootNode::DimsChanged() {
  FWantDims = true;
  Changed();
}

void TkvSelectorRootNode::Changed() {
  // However many changes arrive during an update, they only set flags; the EndUpdate that reaches
  // 0 then does a single rebuild.
  if (FLockCount != 0) {
    FWantChange = true;
    return;
  }
  FWantChange = false;
  if (FWantDims) {
    FWantDims = false;
    RebuildVisibleNodes();
  }
}

void TkvSelectorRootNode::RebuildVisibleNodes() {
  // Swapping with a temporary gives the old storage back, which clear() would not do.
  std::vector<TkvSelectorNode*>().swap(FVisibleNodes);
  FCount = 0;
  FMaxDepth = 0;
  int32_t D = 0;
  Visit(*this, D);
  // At least twice as many slots as nodes: 8 nodes use 16 slots, 9 nodes need 18 and get 32. The
  // free slots that remain are what ends the probing loops here and in IndexOf.
  size_t Size = 16;
  while (Size < FVisibleNodes.size() * 2) Size *= 2;
  FVisibleIndex.assign(Size, {0, -1});
  for (size_t I = 0; I < FVisibleNodes.size(); ++I) {
    const int64_t RowID = FVisibleNodes[I]->RowID();
    for (size_t Slot = VisibleSlot(RowID, Size);; Slot = (Slot + 1) & (Size - 1)) {
      std::pair<int64_t, int32_t>& E = FVisibleIndex[Slot];
      if (E.second < 0) {
        E = {RowID, static_cast<int32_t>(I)};
        break;
      }
      if (E.first == RowID) break;  // the first visible node keeps the row id
    }
  }
}

// The root's own expanded state is not consulted: its children are always visible.
void TkvSelectorRootNode::Visit(const TkvSelectorNode& Node, int32_t& D) {
  // Example: the root holds A, expanded, with children A1 and A2, both collapsed; A1 has 3
  // children. Count is 1 + 2 + 3 = 6, the visible list is A, A1, A2, and MaxDepth is 1. Anything
  // below A1's children is not counted.
  FCount += Node.ChildCount();
  for (int32_t I = 0; I < Node.ChildCount(); ++I) {
    TkvSelectorNode* C = Node.Children(I);
    FVisibleNodes.push_back(C);
    if (C->Expanded()) {
      ++D;
      Visit(*C, D);
      // An expanded node raises the depth even when it has no children.
      FMaxDepth = std::max(FMaxDepth, D);
      --D;
    } else {
      FCount += C->ChildCount();
    }
  }
}

TkvSelectorNode* TkvSelectorRootNode::GetNodeAtIndex(int32_t Index) const noexcept {
  if (Index < 0 || Index >= VisibleCount()) return nullptr;
  return FVisibleNodes[static_cast<size_t>(Index)];
}

int32_t TkvSelectorRootNode::GetItemDepth(int32_t Index) const noexcept {
  const TkvSelectorNode* N = GetNodeAtIndex(Index);
  if (!N) return 0;
  int32_t D = N->Depth();
  const TkvSelectorNodeOptions O = N->Options();
  // Both cases together still take off only one. A node directly under the root has Depth 0, so
  // the result can be -1.
  if (O.Contains(snoAlwaysHideButton) ||
      (O.Contains(snoTight) && N->ChildCount() == 0 && !O.Contains(snoAlwaysShowButton)))
    --D;
  return D;
}

// Hides the inherited IndexOf, which gives a position among direct children. The two are not
// virtual, so a call through a TkvSelectorNode pointer, or through IndexOfNode, gets the child
// position even on a root.
int32_t TkvSelectorRootNode::IndexOf(int64_t RowID) const noexcept {
  const size_t Size = FVisibleIndex.size();
  // The table is empty until the first rebuild, and the slot mask needs a size above 0.
  if (Size == 0) return -1;
  for (size_t Slot = VisibleSlot(RowID, Size);; Slot = (Slot + 1) & (Size - 1)) {
    const std::pair<int64_t, int32_t>& E = FVisibleIndex[Slot];
    if (E.second < 0) return -1;
    if (E.first == RowID) return E.second;
  }
}

// The result is 1-based, while GetNodeAtIndex takes a 0-based index: subtract 1 before passing it
// on.
int32_t TkvSelectorRootNode::GetFirstSelection() const noexcept {
  for (size_t I = 0; I < FVisibleNodes.size(); ++I)
    if (!FVisibleNodes[I]->Options().Contains(snoNotSelectable)) return static_cast<int32_t>(I) + 1;
  return -1;
}

std::unique_ptr<TkvBucketList> TkvSelectorRootNode::CreateVisibleNodesBucketList() const {
  auto L = std::make_unique<TkvBucketList>(VisibleCount(), 1);
  for (const TkvSelectorNode* N : FVisibleNodes) L->Add(N->RowID());
  return L;
}

// Example: the root holds A and B, and B holds x, y, z. For y the list is y, z, x, B, A. The node
// itself comes first, so a caller that is removing it must pass over it. Collapsed rows are found
// too, since the search walks the tree and not the visible list.
std::vector<int64_t> TkvSelectorRootNode::CreateListForSelection(int64_t RowID) const {
  std::vector<int64_t> Result;
  const TkvSelectorNode* N = FindNode(RowID);
  while (N && N->ParentNode()) {
    const TkvSelectorNode* P = N->ParentNode();
    const int32_t Index = N->OwnIndex();
    auto Take = [&Result](const TkvSelectorNode* C) {
      if (!C->Options().Contains(snoNotSelectable)) Result.push_back(C->RowID());
    };
    for (int32_t I = Index; I < P->ChildCount(); ++I) Take(P->Children(I));
    for (int32_t I = Index - 1; I >= 0; --I) Take(P->Children(I));
    N = P;
  }
  return Result;
}

// The roots themselves take no part: their flags never decide what is visible, and a row
// of this tree must not pick up the state of the other tree's root.
void TkvSelectorRootNode::AssignFlags(const TkvSelectorRootNode& Nodes) {
  {
    TkvBucketListData Map(Nodes.Count(), 1);
    ForEachDescendant(Nodes, [&Map](TkvSelectorNode& N) {
      // The flag byte travels as the map's pointer-sized data value, not as an address. A row
      // without an entry ends up with flags 0, so zero flags need no entry.
      if (N.FFlags != 0) Map.AddNoCheck(N.FRowID, reinterpret_cast<void*>(static_cast<uintptr_t>(N.FFlags)));
    });
    ForEachDescendant(*this, [&Map](TkvSelectorNode& N) {
      N.FFlags = static_cast<uint8_t>(reinterpret_cast<uintptr_t>(Map.FindData(N.FRowID)));
    });
  }
  // The flags were written directly, without telling the root, so this one call covers them all.
  DimsChanged();
}

// Node's own expanded state is left alone. With nullptr nothing is expanded, but the visible list
// is still rebuilt.
void TkvSelectorRootNode::ShowNode(TkvSelectorNode* Node) {
  if (Node)
    for (TkvSelectorNode* P = Node->ParentNode(); P && P->ParentNode(); P = P->ParentNode()) P->SetExpanded(true);
  DimsChanged();
}
