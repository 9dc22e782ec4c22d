// TaeInputManager: the clipboard commands.
#include "KV.AdvEditInputManager.h"

#include "KV.AdvEditClipboard.h"
#include "KV.AdvEditRTF.h"

bool TaeInputManager::CanCopy() const { return CaretValid() && SelectionExists(); }

// Cutting needs all that copying needs plus the right to change the text, so a read-only editor
// can still copy.
bool TaeInputManager::CanCut() const { return CanCopy() && !FReadOnly && !FDisallowUserEdit; }

bool TaeInputManager::CanPaste() const {
  return !FReadOnly && !FDisallowUserEdit && CaretValid() && TaeAdvEditClipboard::ValidTextEditorClipboardData();
}

void TaeInputManager::GetSelectedTexts(String& RTFText, String& Unicode, String& PlainText, bool ForDragDrop) {
  // An assigned handler replaces the built-in export entirely, and it is called even when nothing
  // is selected.
  if (OnGetSelectedTexts) {
    OnGetSelectedTexts(this, RTFText, Unicode, PlainText, ForDragDrop);
    return;
  }
  // The selection's characters, first to last inclusive.
  int32_t First = 0, Last = 0;
  bool Reversed = false;
  const bool Any =
      SelectionExists() && FTextFormatter->GetSelectionCharsFromSelectionInfo(FSelectionInfo, First, Last, Reversed);
  TaeRTFWriter Writer;
  if (Any) Writer.AddSelection(*FTextData, First, Last, ForDragDrop);
  // With nothing selected the writer was given no content, so RTFText is whatever an unfilled
  // writer yields, while PlainText and Unicode are empty.
  RTFText = Writer.RTF();
  PlainText = Any ? FTextData->TextSpanPlain(First, Last, ForDragDrop) : String();
  Unicode = PlainText;
}

void TaeInputManager::Copy() {
  if (!CanCopy()) return;
  String RTFText, Unicode, PlainText;
  GetSelectedTexts(RTFText, Unicode, PlainText, false);
  TaeAdvEditClipboard::SetClipboardText(PlainText, RTFText, Unicode);
}

void TaeInputManager::Cut() {
  if (!CanCut()) return;
  BeginUndoSeq(false, u"im-clipboard-seq-begin", u"Cut");
  // Copy comes first because Delete removes the selection it reads. Both exits close the sequence,
  // so an exception cannot leave it open.
  try {
    Copy();
    Delete(false, false);
  } catch (...) {
    EndUndoSeq();
    throw;
  }
  EndUndoSeq();
}

void TaeInputManager::DumpRTFSourceToClipboard() {
  if (!FTextData) return;
  const String Source = FTextData->RTF();
  // The markup goes out as ordinary text with the RTF argument empty, so a paste shows the source
  // itself.
  TaeAdvEditClipboard::SetClipboardText(Source, String(), Source);
}
