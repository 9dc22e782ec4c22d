// TaeInputManager: mouse presses, moves and releases, the start of an outgoing drag, the drop
// point of a drag over the editor, and the word selection of double clicks and tag clicks.
#include "KV.AdvEditInputManager.h"

#include <cmath>

namespace {

bool IsTagItem(const Ref<IaeFormattedItem>& Item) { return Item && Item->GetImmutableType() == itTagText; }

// A place as the caret would take it: not after a line-break character, and at the end of the
// previous item rather than the start of the next on the same visual line.
void NormalizeDropPoint(TaeSelectionPoint& P) {
  if (!P.Item) return;
  // This step must precede the next one, because the zero it sets is what the next step looks for.
  // On a line holding "abc" and a break, a point after the break becomes the break's start and
  // then the place after the "c".
  if (P.Item->GetIsLineBreak() && P.AfterCharPos == 1) P.AfterCharPos = 0;
  if (P.AfterCharPos == 0) {
    Ref<IaeFormattedItem> Prev = P.Item->GetPrevVisibleItem();
    // At the start of a visual line the point stays where it is; moving it to the previous item
    // would put the drop mark at the end of the line above.
    if (Prev && Prev->GetLineIndex() == P.Item->GetLineIndex()) {
      P.Item = Prev;
      P.AfterCharPos = int32_t(Prev->GetText().size());
    }
  }
}

}  // namespace

bool TaeInputManager::PointOnTag(float X, float Y) const {
  Ref<IaeFormattedItem> Item = FTextFormatter->GetItemPtrAtXY(X, Y);
  // The item found may lie to the right of the point, so the left edge is tested too, widened by
  // the tag's left padding.
  return IsTagItem(Item) && X >= Item->GetLeft() - Item->GetPadding().Left;
}

TCursor TaeInputManager::HoverCursor(float X, float Y) const {
  if (PointOnTag(X, Y)) return crArrow;
  // Without a drag handler a selection cannot be dragged, so the text cursor is shown over it as
  // well.
  if (!OnDragSelection) return crIBeam;
  return IsPointInSelection(X, Y) ? crArrow : crIBeam;
}

TaeSelectionPoint TaeInputManager::ClickPoint(float X, float Y) const {
  TaeSelectionPoint P = FTextFormatter->GetSelectionPointFromXY(X, Y, false);
  SnapPointToTag(P, 2);
  return P;
}

bool TaeInputManager::IsPointInSelection(float X, float Y) const {
  if (!SelectionExists() || X < 0 || Y < 0) return false;
  int32_t First = 0, Last = 0;
  bool Reversed = false;
  if (!FTextFormatter->GetSelectionCharsFromSelectionInfo(FSelectionInfo, First, Last, Reversed)) return false;
  const TaeSelectionPoint P = FTextFormatter->GetSelectionPointFromXY(X, Y, false);
  if (!P.Item) return false;
  const int32_t Pos = FTextFormatter->GetSelectionPosFromSelectionPoint(P).TextPos;
  // First and Last are both inclusive, so positions on either edge count as inside.
  return Pos >= First && Pos <= Last;
}

bool TaeInputManager::MovedPastDragThreshold(float X, float Y) const {
  // Passing the threshold on one axis is enough, and the comparison is strict: with a threshold of
  // 4, a move of exactly 4 is still a click.
  return std::fabs(X - FLastDownClick.X) > float(FDragPixelThreshold.cx) ||
         std::fabs(Y - FLastDownClick.Y) > float(FDragPixelThreshold.cy);
}

void TaeInputManager::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y, TCursor& Cursor) {
  if (!FTextData || !FTextFormatter || !FTextFormatter->Formatted()) return;
  // The flag is read before it is cleared, because the spelling refresh it calls for runs only at
  // the end, once the caret has moved away from the typed word.
  const bool WasTypingWord = FTypingWord && !FReadOnly;
  FTypingWord = false;
  FNavigatingX = -1;
  FLastDownClick = TPointF(X, Y);
  FMouseDoing = mdNothing;
  const bool OnTag = PointOnTag(X, Y);
  if (OnTag) Cursor = crArrow;
  const bool DoubleClick = Shift.Contains(ssDouble);
  if (OnTag || DoubleClick) {
    SelectWordAtSelPoint(FTextFormatter->GetSelectionPointFromXY(X, Y, false));
    // After a double click the state stays mdNothing, so neither a following move nor the release
    // disturbs the word just selected.
    if (!DoubleClick) FMouseDoing = mdClicking;
  } else {
    const bool Inside = IsPointInSelection(X, Y);
    if (OnDragSelection && Inside) {
      // MouseUp moves the caret later if the press turns out to be a plain click.
      Cursor = crArrow;  // the press may become a drag: caret and selection stay
    } else if (!(Button == mbRight && Inside)) {
      Cursor = FReadOnly ? crArrow : crIBeam;
      MoveCaretToPoint(ClickPoint(X, Y), Shift.Contains(ssShift));
    }
    FMouseDoing = mdClicking;
  }
  if (WasTypingWord) DoForceInvalidateSpelling();
}

void TaeInputManager::MouseMove(TShiftState, float X, float Y, TCursor& Cursor) {
  if (!FTextData || !FTextFormatter || !FTextFormatter->Formatted()) return;
  Cursor = HoverCursor(X, Y);
  TaeSelectionPoint Current = FTextFormatter->GetSelectionPointFromXY(X, Y, true);
  if (FMouseDoing == mdClicking) {
    // Until the threshold is passed the press remains a click, so small tremors of the pointer
    // neither select nor drag.
    if (!MovedPastDragThreshold(X, Y)) return;
    if (OnDragSelection && IsPointInSelection(X, Y)) {
      // The state changes before the handler is called, so moves that arrive during the drag match
      // neither branch and the handler runs once for a press.
      FMouseDoing = mdDragging;
      OnDragSelection(this);
      return;
    }
    FMouseDoing = mdSelecting;
    // The anchor is worked out again from the press position, because MouseDown leaves the caret
    // where it was when the press fell inside a draggable selection.
    TaeSelectionPoint Anchor = FTextFormatter->GetSelectionPointFromXY(FLastDownClick.X, FLastDownClick.Y, false);
    SnapPointToTag(Anchor, 2);
    SnapPointToTag(Current, 2);
    FSelectionInfo.CaretPos = Anchor;
    FSelectionInfo.Deselect();
    MoveCaretToPoint(Current, true);
  } else if (FMouseDoing == mdSelecting) {
    SnapPointToTag(Current, 2);
    MoveCaretToPoint(Current, true);
  }
}

void TaeInputManager::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y, TCursor& Cursor) {
  if (!FTextData || !FTextFormatter || !FTextFormatter->Formatted()) return;
  if (FTypingWord && !FReadOnly) DoForceInvalidateSpelling();
  FTypingWord = false;
  // Only a press that became neither a drag nor a selection is settled here. A left click inside a
  // selection, left alone by MouseDown while a drag was possible, now moves the caret.
  if (FMouseDoing == mdClicking) {
    if (PointOnTag(X, Y))
      SelectWordAtSelPoint(FTextFormatter->GetSelectionPointFromXY(X, Y, false));
    else if (!(Button == mbRight && IsPointInSelection(X, Y)))
      MoveCaretToPoint(ClickPoint(X, Y), Shift.Contains(ssShift));
  }
  FMouseDoing = mdNothing;
  Cursor = HoverCursor(X, Y);
}

void TaeInputManager::SelectWordAtSelPoint(const TaeSelectionPoint& SelectionPoint) {
  FNavigatingX = -1;
  if (!FTextFormatter) return;
  TaeSelectionPoint Start = SelectionPoint, End = SelectionPoint;
  // A tag is taken whole instead of being expanded to a word: Start and End begin as the same
  // point, and only the two different snaps below set them apart.
  if (!IsTagItem(SelectionPoint.Item)) FTextFormatter->SelectionPointExpandToWord(SelectionPoint, Start, End);
  // Leaving here, before the undo sequence opens, keeps the old selection and records nothing.
  if (!Start.Item || !End.Item) return;
  SnapPointToTag(Start, 0);
  SnapPointToTag(End, 1);
  BeginUndoSeq(true, u"im-caret-wsel", u"Selection");
  try {
    LogCaret(true);
    FSelectionInfo.SelectAnchor = Start;
    FSelectionInfo.CaretPos = End;
    LogCaret(false);
    DoSelChange();
    DoCaretMove(false);
  } catch (...) {
    EndUndoSeq();
    throw;
  }
  EndUndoSeq();
}

void TaeInputManager::DoDrag() {
  if (!FDragBeginner) return;
  String RTFText, Unicode, PlainText;
  // The texts are built with ForDragDrop set, unlike those of Copy, and the same flag reaches an
  // OnGetSelectedTexts handler.
  GetSelectedTexts(RTFText, Unicode, PlainText, true);
  FDragBeginner->BeginAdvEditTextDrag(PlainText, RTFText, FSourceID);
}

void TaeInputManager::UpdateDropPoint(const TPointF& DropPoint) {
  if (!FTextFormatter || !FTextFormatter->Formatted()) return;
  TaeSelectionPoint P = FTextFormatter->GetSelectionPointFromXY(DropPoint.X, DropPoint.Y, false);
  SnapPointToTag(P, 2);
  NormalizeDropPoint(P);
  // Many pointer positions map to the same place in the text, so the notification is sent only
  // when that place changes.
  if (P == FDragDroppingSelectionPoint) return;
  FDragDroppingSelectionPoint = P;
  DoDropPointMove();
}

bool TaeInputManager::DropPointValid() const {
  // DropData and MoveSelectionToDropPoint rely on this test before they use the stored point,
  // whose item belongs to the layout.
  return FTextFormatter && FTextFormatter->Formatted() && FDragDroppingSelectionPoint.Item;
}

TPointF TaeInputManager::DropPointScreenPos() const { return GetScreenPoint(FDragDroppingSelectionPoint); }

float TaeInputManager::DropPointScreenHeight() const {
  return FDragDroppingSelectionPoint.Item ? FDragDroppingSelectionPoint.Item->GetHeight() : 0.0f;
}
