// The presentation editor's clipboard of slides and elements. A copy is not put on the system
// clipboard: it stays in this process as a free-standing presentation, and the clipboard only
// gets a fresh random token under "Lumorascene Presentation Data" (a braced upper-case GUID,
// zero-terminated UTF-16). A paste is valid while the clipboard still holds that token, so
// copying anything else, here or in another program, makes the held copy stale without
// anybody watching the clipboard. The clipboard is reached through KV.Clipboard and opened
// and closed within each operation. User-interface thread only.
#pragma once

#include <memory>

#include "LM.PresentationsTypes.h"
#include "System.h"

class TkvPresentation;

class TkvPresentationClipboardAccess : public TObject {
 public:
  // Nothing is held.
  TkvPresentationClipboardAccess();
  // Frees the held copy.
  ~TkvPresentationClipboardAccess() override;

  // When the clipboard opens: a new token replaces everything on it, and Presentation is taken
  // over (the caller's pointer is left empty) in place of the copy held before, which is
  // freed. When it cannot be opened: the held copy is dropped and Presentation stays with the
  // caller.
  void TakeAndCopy(std::unique_ptr<TkvPresentation>& Presentation, TkvPresentationPasteItem PasteItem);
  // A copy is held and the clipboard offers our format with exactly its token; false when the
  // clipboard cannot be opened.
  bool ValidPaste();
  // The held copy, still owned here; null when nothing is held. It stays after ValidPaste has
  // turned false.
  TkvPresentation* PresentationRef() const { return FPresentation.get(); }
  TkvPresentationPasteItem PasteItem() const { return FPasteItem; }

 private:
  void Drop();

  String FPresentationCopyID;
  std::unique_ptr<TkvPresentation> FPresentation;
  TkvPresentationPasteItem FPasteItem = piSelectedElements;
};

// The process-wide instance the presentation commands use: set by whoever creates it (the main
// window), cleared before it goes; null means the commands do nothing. Not owned here.
TkvPresentationClipboardAccess* PresentationClipboardAccess() noexcept;
void SetPresentationClipboardAccess(TkvPresentationClipboardAccess* Value) noexcept;
