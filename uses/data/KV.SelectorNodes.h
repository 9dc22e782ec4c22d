// The expandable tree of row ids behind the outline views: which rows are visible in which
// order, how deep each is drawn, where the selection goes when a row disappears, and the
// expanded state of rows carried across a rebuild. No drawing, no lock: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "KV.Base.h"
#include "KV.BucketList.h"
#include "System.h"

enum TkvSelectorNodeOption : uint8_t {
  snoAlwaysExpanded,
  snoAlwaysShowButton,
  snoAlwaysHideButton,
  snoTight,
  snoNotSelectable,
};
// Held in one byte: bit n for ordinal n (ToBits / FromBits).
using TkvSelectorNodeOptions = TSet<TkvSelectorNodeOption>;

class TkvSelectorRootNode;

class TkvSelectorNode : public TObject {
 public:
  TkvSelectorNode() = default;
  explicit TkvSelectorNode(int64_t aRowID) : FRowID(aRowID) {}
  // Destroys the children and their subtrees.
  ~TkvSelectorNode() override;

  // Takes ownership of Child, sets its parent and appends it; when this node belongs to a
  // root tree, the root's dimensions change. Returns Child.
  TkvSelectorNode* AddChild(TkvSelectorNode* Child);

  TkvSelectorNode* ParentNode() const noexcept { return FParentNode; }
  int64_t RowID() const noexcept { return FRowID; }
  // Per-row state; bit 0 means expanded.
  uint8_t Flags() const noexcept { return FFlags; }

  int32_t ChildCount() const noexcept { return FChildren ? FChildren->Count() : 0; }
  // Raise EListError "List index out of bounds (%d)" outside 0 .. ChildCount - 1.
  TkvSelectorNode* Children(int32_t Index) const;
  // Replaces (and destroys) the child at Index; the new child gets this node as parent and
  // the root's dimensions change, so the visible list never keeps the destroyed node.
  // Child is owned from the call on: a refused index destroys it.
  void SetChildren(int32_t Index, TkvSelectorNode* Child);

  TkvSelectorNodeOptions Options() const noexcept { return FOptions; }
  // When the value differs: stores it and tells the root (a change of snoAlwaysExpanded
  // changes which rows are visible, so the root then rebuilds its visible list).
  void SetOptions(TkvSelectorNodeOptions Value);

  // snoAlwaysExpanded or bit 0 of the flags.
  bool Expanded() const noexcept { return FOptions.Contains(snoAlwaysExpanded) || (FFlags & 1) != 0; }
  // Sets or clears bit 0 when Value differs from Expanded(); tells nobody.
  void SetExpanded(bool Value) noexcept;

  // Whether anything changed. A node with snoAlwaysExpanded answers false without visiting
  // its subtree; otherwise the node flips when it is not yet in the wanted state, and with
  // Recursive every child does the same in order.
  bool ExpandCollapse(bool Collapse, bool Recursive);

  // 0 for a root and a root's children, one more per level below.
  int32_t Depth() const noexcept;
  // The topmost ancestor (or this node) when it is a TkvSelectorRootNode, else nullptr.
  TkvSelectorRootNode* RootNode() const noexcept;

  bool IsFirstChild() const noexcept;
  bool IsLastChild() const noexcept;
  // The sibling before (after) this node; nullptr for the first (last) child and a node
  // without parent.
  TkvSelectorNode* PreviousSibling() const noexcept;
  TkvSelectorNode* NextSibling() const noexcept;

  // Depth-first search of the descendants (children in order, each before its own subtree);
  // the node itself is not tested. nullptr when none has the row id.
  TkvSelectorNode* FindNode(int64_t RowID) const noexcept;
  // The index of the first child with the row id, -1 when none.
  int32_t IndexOf(int64_t RowID) const noexcept;
  int32_t IndexOfNode(const TkvSelectorNode* aNode) const noexcept { return aNode ? IndexOf(aNode->FRowID) : -1; }

 protected:
  friend class TkvSelectorRootNode;

  // The position of this very node among its parent's children, -1 without parent.
  int32_t OwnIndex() const noexcept;

  TkvSelectorNode* FParentNode = nullptr;
  int64_t FRowID = 0;
  uint8_t FFlags = 0;
  std::unique_ptr<TkvObjectList> FChildren;
  TkvSelectorNodeOptions FOptions;
};

class TkvSelectorRootNode : public TkvSelectorNode {
 public:
  // Expanded (bit 0 set), with an empty visible list.
  TkvSelectorRootNode();
  ~TkvSelectorRootNode() override;

  void BeginUpdate() noexcept { ++FLockCount; }
  // At 0 carries out a change that fell due during the update. Without a BeginUpdate it
  // raises EInvalidOperation "LockCount < 0" and leaves the count at 0, so later changes
  // still rebuild the tree.
  void EndUpdate();
  int32_t LockCount() const noexcept { return FLockCount; }

  // The tree's shape or expanded states changed: the visible list is rebuilt (at once, or
  // by the EndUpdate that closes the update).
  void DimsChanged();
  void Changed();

  // Nodes whose parent is the root or a visible node: the visible nodes plus the hidden
  // children of collapsed visible nodes.
  int32_t Count() const noexcept { return FCount; }
  // The greatest number of expanded nodes on one path below the root among the visible nodes.
  int32_t MaxDepth() const noexcept { return FMaxDepth; }
  int32_t VisibleCount() const noexcept { return static_cast<int32_t>(FVisibleNodes.size()); }

  // The visible node at the 0-based Index, nullptr outside 0 .. VisibleCount - 1.
  TkvSelectorNode* GetNodeAtIndex(int32_t Index) const noexcept;
  // 0 without a node at Index; else its Depth, less one with snoAlwaysHideButton, or with
  // snoTight when it has no children and not snoAlwaysShowButton.
  int32_t GetItemDepth(int32_t Index) const noexcept;
  // The 0-based visible index of the first visible node with the row id, -1 when none; O(1).
  int32_t IndexOf(int64_t RowID) const noexcept;
  // The 1-based position of the first selectable visible node, -1 when there is none.
  int32_t GetFirstSelection() const noexcept;
  // The row ids of the visible nodes; the caller owns the list.
  std::unique_ptr<TkvBucketList> CreateVisibleNodesBucketList() const;
  // The candidates for the selection when the row RowID goes away, nearest first: the
  // node's siblings from the node to the last, then back to the first, then the same for
  // its parent, and so on up to (not including) the root; non-selectable nodes are skipped.
  // Empty when no node has the row id.
  std::vector<int64_t> CreateListForSelection(int64_t RowID) const;
  // Every node of this tree takes the flags of the first node of Nodes with its row id (0
  // when there is none); then the dimensions change.
  void AssignFlags(const TkvSelectorRootNode& Nodes);
  // Expands every ancestor of Node below the root; then the dimensions change.
  void ShowNode(TkvSelectorNode* Node);

 private:
  void RebuildVisibleNodes();
  void Visit(const TkvSelectorNode& Node, int32_t& D);

  int32_t FCount = 0;
  int32_t FMaxDepth = 0;
  std::vector<TkvSelectorNode*> FVisibleNodes;  // not owned, display order
  // Row id -> the first visible index with it, rebuilt with FVisibleNodes: open addressing
  // over a power-of-two table (index -1 marks a free slot), at most half full.
  std::vector<std::pair<int64_t, int32_t>> FVisibleIndex;
  bool FWantChange = false;
  bool FWantDims = false;
  int32_t FLockCount = 0;
};
