// IaeKeyBindingResponder: the editing and navigation operations that the editor's key table
// calls, in slot order. The input manager implements them; a host may put its own responder
// in front of the key table. Operations take no arguments and check for themselves whether
// they can act (a caret, a selection, an editable document).
#pragma once

#include "System.h"

inline constexpr TGUID IID_IaeKeyBindingResponder{0x06622942,
                                                  0x9ED9,
                                                  0x4668,
                                                  {0x8A, 0x57, 0xA8, 0xA3, 0x52, 0x69, 0xD2, 0x84}};

class IaeKeyBindingResponder : public virtual IInterface {
 public:
  virtual void Cut() = 0;
  virtual void Copy() = 0;
  virtual void Paste() = 0;
  virtual void SelectAll() = 0;
  virtual void ToggleOverwriteMode() = 0;
  virtual void BackspaceWholeCharacter() = 0;
  virtual void BackspaceByDecomposing() = 0;
  virtual void Delete() = 0;
  virtual void CenterSelectionInVisibleArea() = 0;
  virtual void DeleteToBeginningOfLine() = 0;
  virtual void DeleteToEndOfParagraph() = 0;
  virtual void DeleteWordBackward() = 0;
  virtual void DeleteWordForward() = 0;
  virtual void InsertLineBreak() = 0;
  virtual void InsertNewline() = 0;
  virtual void InsertBacktab() = 0;
  virtual void InsertTab() = 0;
  virtual void MoveDown() = 0;
  virtual void MoveDownAndModifySelection() = 0;
  virtual void MoveLeft() = 0;
  virtual void MoveLeftAndModifySelection() = 0;
  virtual void MoveBackward() = 0;
  virtual void MoveBackwardAndModifySelection() = 0;
  virtual void MoveRight() = 0;
  virtual void MoveRightAndModifySelection() = 0;
  virtual void MoveForward() = 0;
  virtual void MoveForwardAndModifySelection() = 0;
  virtual void MoveUp() = 0;
  virtual void MoveUpAndModifySelection() = 0;
  virtual void MoveToBeginningOfDocument() = 0;
  virtual void MoveToBeginningOfDocumentAndModifySelection() = 0;
  virtual void MoveToEndOfDocument() = 0;
  virtual void MoveToEndOfDocumentAndModifySelection() = 0;
  virtual void MoveToBeginningOfLine() = 0;
  virtual void MoveToBeginningOfLineAndModifySelection() = 0;
  virtual void MoveToBeginningOfParagraph() = 0;
  virtual void MoveToBeginningOfParagraphAndModifySelection() = 0;
  virtual void MoveToEndOfLine() = 0;
  virtual void MoveToEndOfLineAndModifySelection() = 0;
  virtual void MoveToEndOfParagraph() = 0;
  virtual void MoveToEndOfParagraphAndModifySelection() = 0;
  virtual void MoveToLeftEndOfLine() = 0;
  virtual void MoveToLeftEndOfLineAndModifySelection() = 0;
  virtual void MoveToRightEndOfLine() = 0;
  virtual void MoveToRightEndOfLineAndModifySelection() = 0;
  virtual void MoveParagraphBackward() = 0;
  virtual void MoveParagraphBackwardAndModifySelection() = 0;
  virtual void MoveParagraphForward() = 0;
  virtual void MoveParagraphForwardAndModifySelection() = 0;
  virtual void MoveWordBackward() = 0;
  virtual void MoveWordBackwardAndModifySelection() = 0;
  virtual void MoveWordForward() = 0;
  virtual void MoveWordForwardAndModifySelection() = 0;
  virtual void MoveWordLeft() = 0;
  virtual void MoveWordLeftAndModifySelection() = 0;
  virtual void MoveWordRight() = 0;
  virtual void MoveWordRightAndModifySelection() = 0;
  virtual void PageDown() = 0;
  virtual void PageDownAndModifySelection() = 0;
  virtual void PageUp() = 0;
  virtual void PageUpAndModifySelection() = 0;
};
