/*
 * Compares selection points by item identity and character position, and orders a selection's two
 * ends by their offset in the whole text.
 */
#include "KV.AdvEditSelectionTypes.h"

namespace {

bool Same(const Ref<IaeFormattedItem>& A, const Ref<IaeFormattedItem>& B) { return A.get() == B.get(); }

int32_t TextLength(const Ref<IaeFormattedItem>& Item) { return int32_t(Item->GetText().size()); }

}  // namespace

bool TaeSelectionPoint::operator==(const TaeSelectionPoint& Other) const {
  if (!Same(Item, Other.Item)) return false;
  return !Item || AfterCharPos == Other.AfterCharPos;
}

bool TaeSelectionPoint::Equivalent(const TaeSelectionPoint& Other) const {
  return Equivalent(Other.Item, Other.AfterCharPos);
}

bool TaeSelectionPoint::Equivalent(const Ref<IaeFormattedItem>& Item2, int32_t AfterCharPos2) const {
  if (*this == TaeSelectionPoint{Item2, AfterCharPos2}) return true;
  if (!Item || !Item2) return false;
  // With "abc" before this item, position 0 here equals position 3 there. Going through the
  // visible neighbour skips hidden items in between.
  if (AfterCharPos == 0 && Same(Item->GetPrevVisibleItem(), Item2) && AfterCharPos2 == TextLength(Item2)) return true;
  return AfterCharPos2 == 0 && Same(Item->GetNextVisibleItem(), Item2) && AfterCharPos == TextLength(Item);
}

// Needs an item, as do FirstPoint and LastPoint, which call this for both ends.
int32_t TaeSelectionPoint::TextOffset() const { return Item->GetOffsetInText() + AfterCharPos; }

bool TaeSelectionPoint::IsParagraphStart() const {
  return Item && (Item->GetEmptyParagraph() || (Item->GetFirstInParagraph() && AfterCharPos == 0));
}

bool TaeSelectionPoint::IsAtLineBreak() const {
  if (!Item) return false;
  if (Item->GetIsLineBreak()) return true;
  if (AfterCharPos != TextLength(Item)) return false;
  Ref<IaeFormattedItem> Next = Item->GetNextVisibleItem();
  return Next && Next->GetIsLineBreak();
}

const TaeSelectionPoint& TaeSelectionInfo::FirstPoint() const {
  // At equal offsets this gives CaretPos and LastPoint gives SelectAnchor. Both methods must keep
  // the same strict comparison, or a tie would return one end twice.
  return SelectAnchor.TextOffset() < CaretPos.TextOffset() ? SelectAnchor : CaretPos;
}

const TaeSelectionPoint& TaeSelectionInfo::LastPoint() const {
  return SelectAnchor.TextOffset() < CaretPos.TextOffset() ? CaretPos : SelectAnchor;
}
