// Places in a layout: a selection point (an item and the number of its characters before
// the point), a selection (anchor and caret), and the text-position form of a point that
// survives formatting again.
#pragma once

#include <cstdint>

#include "KV.AdvEditFormattedItemIntf.h"

struct TaeSelectionPoint {
  Ref<IaeFormattedItem> Item;  // may be none
  int32_t AfterCharPos = 0;    // 0 … the item's text length

  // The same item and, with an item, the same position; points without item are equal.
  bool operator==(const TaeSelectionPoint& Other) const;
  bool operator!=(const TaeSelectionPoint& Other) const { return !(*this == Other); }
  // The same text place: equal, or the end of one item and the start of the next visible.
  bool Equivalent(const TaeSelectionPoint& Other) const;
  bool Equivalent(const Ref<IaeFormattedItem>& Item2, int32_t AfterCharPos2) const;
  int32_t TextOffset() const;
  bool IsParagraphStart() const;
  bool IsAtLineBreak() const;
};

struct TaeSelectionInfo {
  TaeSelectionPoint SelectAnchor;
  TaeSelectionPoint CaretPos;

  bool operator==(const TaeSelectionInfo& Other) const {
    return SelectAnchor == Other.SelectAnchor && CaretPos == Other.CaretPos;
  }
  bool operator!=(const TaeSelectionInfo& Other) const { return !(*this == Other); }
  void Deselect() { SelectAnchor = CaretPos; }
  bool Selecting() const { return !SelectAnchor.Equivalent(CaretPos); }
  const TaeSelectionPoint& FirstPoint() const;
  const TaeSelectionPoint& LastPoint() const;
};

struct TaeSelectionPos {
  int32_t TextPos = -1;    // the character at the position; -1: no position
  bool AfterChar = false;  // just after that character rather than before it

  int32_t TextDataCharIndex() const noexcept { return TextPos < 0 ? 0 : TextPos + (AfterChar ? 1 : 0); }
};
