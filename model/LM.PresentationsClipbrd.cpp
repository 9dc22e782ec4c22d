/*
 * Ties one presentation held in memory to a GUID string on the clipboard. TakeAndCopy writes a new
 * string there and stores the same string beside the presentation it takes over. ValidPaste reads
 * the clipboard back and compares the two.
 */
#include "LM.PresentationsClipbrd.h"

#include "KV.Clipboard.h"
#include "KV.Globals.h"
#include "LM.Presentations.h"

namespace {
TkvPresentationClipboardAccess*& Instance() noexcept {
  static TkvPresentationClipboardAccess* P = nullptr;
  return P;
}
}  // namespace

TkvPresentationClipboardAccess* PresentationClipboardAccess() noexcept { return Instance(); }

void SetPresentationClipboardAccess(TkvPresentationClipboardAccess* Value) noexcept { Instance() = Value; }

TkvPresentationClipboardAccess::TkvPresentationClipboardAccess() = default;

TkvPresentationClipboardAccess::~TkvPresentationClipboardAccess() { Drop(); }

void TkvPresentationClipboardAccess::Drop() {
  // FPasteItem keeps its last value, which has no meaning once the copy is gone.
  FPresentationCopyID.clear();
  FPresentation.reset();
}

void TkvPresentationClipboardAccess::TakeAndCopy(std::unique_ptr<TkvPresentation>& Presentation,
                                                 TkvPresentationPasteItem PasteItem) {
  Ref<IkvClipboard> Clipboard = TkvClipboard::Create();
  if (!Clipboard) {
    Drop();
    return;
  }
  TGUID Token;
  CreateGUID(Token);
  const String ID = GUIDToString(Token);
  Clipboard->SetAsString(ClipboardFormatPresentationData(), ID);
  FPasteItem = PasteItem;
  FPresentationCopyID = ID;
  FPresentation = std::move(Presentation);  // frees the copy held before; the caller's is empty now
  // Letting the object go closes the clipboard: the token reaches it then.
  Clipboard = nullptr;
}

bool TkvPresentationClipboardAccess::ValidPaste() {
  // Answers before opening the clipboard when nothing is held. The pointer needs its own test,
  // because TakeAndCopy given a null Presentation still stores a token.
  if (!FPresentation || FPresentationCopyID.empty()) return false;
  Ref<IkvClipboard> Clipboard = TkvClipboard::Create();
  if (!Clipboard) return false;
  const uint16_t Format = ClipboardFormatPresentationData();
  return Clipboard->IsValidType(Format) && Clipboard->GetAsString(Format) == FPresentationCopyID;
}
