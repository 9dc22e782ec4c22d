/*
 * Turns drag events into drop-point moves and, at the end, one edit by the input manager. Hovering
 * and dropping share one acceptance test, which is run anew each time, so an editor that turns
 * read-only in mid-drag refuses the drop. The drop point lives in the input manager, and both
 * leaving and dropping clear it.
 */
#include "KV.AdvEditDragDrop.h"

#include "KV.Clipboard.h"
#include "KV.Globals.h"

TDragOperation TaeDropHandler::Accepts(const Ref<IkvDataObject>& DataObject) const {
  if (!DataObject || FInputManager->ReadOnly() || FInputManager->DisallowUserEdit() ||
      !FInputManager->TextFormatter() || !FInputManager->TextFormatter()->Formatted())
    return TDragOperation::None;
  if (!DataObject->IsValidType({CF_TEXT, CF_UNICODETEXT, ClipboardFormatRTF()})) return TDragOperation::None;
  return DataObject->IsMyData(FInputManager->SourceID()) ? TDragOperation::Move : TDragOperation::Copy;
}

bool TaeDropHandler::DragEnter(const Ref<IkvDataObject>&, const TPointF& pt) {
  FInputManager->UpdateDropPoint(pt);
  return true;
}

bool TaeDropHandler::DragOver(const Ref<IkvDataObject>& DataObject, const TPointF& pt, TDragOperation& Operation) {
  Operation = Accepts(DataObject);
  // A refusal leaves the drop point where it last was.
  if (Operation == TDragOperation::None) return false;
  FInputManager->UpdateDropPoint(pt);
  return true;
}

void TaeDropHandler::DragLeave() { FInputManager->ClearDropPoint(); }

bool TaeDropHandler::DragDrop(const Ref<IkvDataObject>& DataObject, const TPointF& pt) {
  const TDragOperation Operation = Accepts(DataObject);
  // A layout made again since the last drag-over cleared the drop point: the drop's own point
  // places it again.
  if (Operation != TDragOperation::None && !FInputManager->DropPointValid()) FInputManager->UpdateDropPoint(pt);
  // The point is tested again because UpdateDropPoint may not have found a valid place.
  if (Operation == TDragOperation::None || !FInputManager->DropPointValid()) {
    FInputManager->ClearDropPoint();
    return false;
  }
  // Own data is not read back: the selection still in the editor is what moves.
  if (Operation == TDragOperation::Move) {
    FInputManager->MoveSelectionToDropPoint();
  } else if (DataObject->IsValidType(ClipboardFormatRTF())) {
    FInputManager->DropData(DataObject->GetAsString(ClipboardFormatRTF()), true, true);
  } else {
    const uint16_t Format = DataObject->IsValidType(CF_UNICODETEXT) ? CF_UNICODETEXT : CF_TEXT;
    FInputManager->DropData(DataObject->GetAsString(Format), false, true);
  }
  FInputManager->ClearDropPoint();
  return true;
}
