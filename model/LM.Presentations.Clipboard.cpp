// The presentation's copy, cut and paste of slides and elements through the process-wide
// clipboard access object, and the copy of a slide's selected elements into another slide that
// a paste makes.
#include "LM.Presentations.h"

#include <memory>

#include "KV.UndoIntf.h"
#include "LM.PresentationsClipbrd.h"
#include "LM.PresentationsShared.h"

namespace {

// No new undo actions on the stack (when there is one) for a scope: the copy that is made
// meanwhile must not log into the history. Lifted however the scope is left, so that a copy
// that fails cannot leave undo disabled.
class TUndoBlockScope {
 public:
  explicit TUndoBlockScope(Ref<IkvUndoStack> Stack) : FStack(std::move(Stack)) {
    if (FStack) FStack->BeginBlockNewActions();
  }
  ~TUndoBlockScope() {
    if (!FStack) return;
    try {
      FStack->EndBlockNewActions();
    } catch (...) {
      // Only an unbalanced end raises, and this scope began the block it ends.
    }
  }
  TUndoBlockScope(const TUndoBlockScope&) = delete;
  TUndoBlockScope& operator=(const TUndoBlockScope&) = delete;

 private:
  Ref<IkvUndoStack> FStack;
};

bool HasSelectedElement(TkvSlide* Slide) {
  TkvSlideElementList* L = Slide->ElementList();
  for (int32_t I = 0; I < L->Count(); ++I)
    if (L->Items(I)->Selected()) return true;
  return false;
}

// The uid a theme element bears on every slide: without its ":" number and "#" suffix.
String ThemeBaseUID(const String& UID) {
  String Base;
  int32_t Number;
  if (!SplitElementUID(UID, Base, Number)) Base = UID.substr(0, UID.find(u'#'));
  return Base;
}

// While another element of the slide has the copy's left and top, the copy moves 0.025 right
// and down and the check starts again. A position so large that the step is lost in single
// precision no longer moves the copy: it stays where it is then.
void MoveOffOthers(TkvSlide* Slide, TkvSlideElement* Copy) {
  TkvSlideElementList* L = Slide->ElementList();
  for (int32_t I = 0; I < L->Count(); ++I) {
    TkvSlideElement* E = L->Items(I);
    if (E == Copy) continue;
    const TkvVectorRectF D = Copy->Dims(), O = E->Dims();
    if (O.Left != D.Left || O.Top != D.Top) continue;
    Copy->SetPosition(D.Left + 0.025f, D.Top + 0.025f, D.Width, D.Height);
    const TkvVectorRectF Moved = Copy->Dims();
    if (Moved.Left == D.Left && Moved.Top == D.Top) return;
    I = -1;
  }
}

// The copy of CopySelectedElementsIn inside the target's undo sequence.
void CopySelectedElementsInLogged(TkvSlide* Target, TkvSlide* Source) {
  TkvSlideElementList* List = Target->ElementList();
  for (int32_t I = 0; I < List->Count(); ++I) List->Items(I)->SetSelected(false);
  Target->SaveThemeIfNeeded();
  TkvSlideElementList* From = Source->ElementList();
  for (int32_t I = 0; I < From->Count(); ++I) {
    TkvSlideElement* E = From->Items(I);
    if (!E->Selected()) continue;
    if (E->IsThemeType()) {
      TkvSlideElement* Own = List->FindByUID(ThemeBaseUID(E->UID()));
      if (Own && Own->Hidden()) {
        // A new element in its place takes the source's settings, the uid and the master link
        // that tie it to the master; the hidden one goes into the undo step whole, so that
        // undoing the paste puts it back with its own settings.
        const String UID = Own->UID();
        TkvSlideElement* Shown = List->CreateElement(E->ElementType(), List->IndexOf(Own));
        Shown->Assign(E, TkvPresentationAssignFlags{});
        Shown->SetUID(UID);
        Shown->SetMasterElement(Own->MasterElement());
        Shown->SetHidden(false);
        List->DeleteElement(List->IndexOf(Own));
        continue;
      }
    }
    MoveOffOthers(Target, Target->CopyElement(E));
  }
  Target->FixThemeConnection(false);
}

// The selected elements of Source join Target, as one undo step of the target ("Add
// Elements"). A theme element hidden on the target is shown again with the source's settings;
// any other element, a visible theme element's included, is added as a copy.
void CopySelectedElementsIn(TkvSlide* Target, TkvSlide* Source) {
  TkvUpdateBatch Batch(Target);
  TkvSlideLock Lock(Target);
  Target->BeginUndoLog(false, u"sl-copy-elements-in", u"Add Elements");
  try {
    CopySelectedElementsInLogged(Target, Source);
  } catch (...) {
    Target->EndUndoLog();
    throw;
  }
  Target->EndUndoLog();
}

}  // namespace

bool TkvPresentation::CanCopySelectedSlides() { return PresentationClipboardAccess() && SelectedSlide(); }

bool TkvPresentation::CanCopySelectedElements() {
  if (!PresentationClipboardAccess()) return false;
  TkvSlide* S = SelectedSlide();
  return S && HasSelectedElement(S);
}

bool TkvPresentation::CanCutSelectedElements() { return CanCopySelectedElements(); }

bool TkvPresentation::CanPasteElements() {
  TkvPresentationClipboardAccess* Access = PresentationClipboardAccess();
  return Access && Access->PasteItem() == piSelectedElements && Access->ValidPaste() && SelectedSlide();
}

bool TkvPresentation::CopySelectionToClipboard(TkvPresentationPasteItem PasteItem) {
  TkvPresentationClipboardAccess* Access = PresentationClipboardAccess();
  if (!Access || !SelectedSlide()) return false;
  TkvLockScope L(this);
  TUndoBlockScope Block(UndoStack());
  auto Copy = std::make_unique<TkvPresentation>(nullptr, FPresentationType);
  Copy->Assign(this, true, true);
  Access->TakeAndCopy(Copy, PasteItem);
  // A copy the clipboard did not take is freed here.
  return !Copy;
}

bool TkvPresentation::CopySelectedElementsToClipboard() { return CopySelectionToClipboard(piSelectedElements); }

bool TkvPresentation::CopySelectedSlidesToClipboard() { return CopySelectionToClipboard(piSelectedSlides); }

void TkvPresentation::CutSelectedElementsToClipboard() {
  TkvLockScope L(this);
  if (!CanCutSelectedElements()) return;
  if (!CopySelectionToClipboard(piSelectedElements)) return;
  if (TkvSlide* S = SelectedSlide()) S->DeleteSelectedElements();
}

void TkvPresentation::PasteElements(bool FlattenSource) {
  (void)FlattenSource;
  TkvPresentationClipboardAccess* Access = PresentationClipboardAccess();
  if (!Access || Access->PasteItem() != piSelectedElements || !Access->ValidPaste()) return;
  TkvLockScope L(this);
  TkvSlide* Target = CurrentSlide();
  if (!Target) return;
  BeginUndoLog(false, u"p-paste-elements", u"Paste Element(s)");
  try {
    if (TkvSlide* Source = Access->PresentationRef()->CurrentSlide()) CopySelectedElementsIn(Target, Source);
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}
