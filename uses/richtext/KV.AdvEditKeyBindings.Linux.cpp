#include "KV.AdvEditKeyBindings.Linux.h"

#include "System.UITypes.h"

namespace {

using TOperation = void (IaeKeyBindingResponder::*)();

// One key's operations in the four columns; null where the key is not bound.
struct TKeyRow {
  uint16_t Key;
  TOperation Plain, Shift, Ctrl, CtrlShift;
};

using R = IaeKeyBindingResponder;
constexpr uint16_t vkKeyA = 0x41, vkKeyC = 0x43, vkKeyV = 0x56, vkKeyX = 0x58;

constexpr TKeyRow KeyRows[] = {
    {vkBack, &R::BackspaceByDecomposing, nullptr, &R::DeleteWordBackward, nullptr},
    {vkTab, &R::InsertTab, &R::InsertBacktab, nullptr, nullptr},
    {vkReturn, &R::InsertNewline, &R::InsertLineBreak, nullptr, nullptr},
    {vkPrior, &R::PageUp, &R::PageUpAndModifySelection, nullptr, nullptr},
    {vkNext, &R::PageDown, &R::PageDownAndModifySelection, nullptr, nullptr},
    {vkEnd, &R::MoveToEndOfLine, &R::MoveToEndOfLineAndModifySelection, &R::MoveToEndOfDocument,
     &R::MoveToEndOfDocumentAndModifySelection},
    {vkHome, &R::MoveToBeginningOfLine, &R::MoveToBeginningOfLineAndModifySelection, &R::MoveToBeginningOfDocument,
     &R::MoveToBeginningOfDocumentAndModifySelection},
    {vkLeft, &R::MoveBackward, &R::MoveBackwardAndModifySelection, &R::MoveWordBackward,
     &R::MoveWordLeftAndModifySelection},
    {vkUp, &R::MoveUp, &R::MoveUpAndModifySelection, &R::MoveParagraphBackward,
     &R::MoveParagraphBackwardAndModifySelection},
    {vkRight, &R::MoveForward, &R::MoveForwardAndModifySelection, &R::MoveWordForward,
     &R::MoveWordRightAndModifySelection},
    {vkDown, &R::MoveDown, &R::MoveDownAndModifySelection, &R::MoveParagraphForward,
     &R::MoveParagraphForwardAndModifySelection},
    {vkInsert, &R::ToggleOverwriteMode, &R::Paste, nullptr, nullptr},
    {vkDelete, &R::Delete, &R::Cut, &R::DeleteWordForward, nullptr},
    {vkKeyA, nullptr, nullptr, &R::SelectAll, nullptr},
    {vkKeyC, nullptr, nullptr, &R::Copy, nullptr},
    {vkKeyV, nullptr, nullptr, &R::Paste, nullptr},
    {vkKeyX, nullptr, nullptr, &R::Cut, nullptr},
};

}  // namespace

bool KeyBinding(IaeKeyBindingResponder& Responder, uint16_t Key, TShiftState Shift) {
  if (Shift.Contains(ssAlt)) return false;
  const bool HasCtrl = Shift.Contains(ssCtrl), HasShift = Shift.Contains(ssShift);
  for (const TKeyRow& Row : KeyRows) {
    if (Row.Key != Key) continue;
    TOperation Op = HasCtrl && HasShift ? Row.CtrlShift : HasCtrl ? Row.Ctrl : HasShift ? Row.Shift : Row.Plain;
    if (!Op) return false;
    (Responder.*Op)();
    return true;
  }
  return false;
}
