// LM.Presentations: elements removed the way the user's delete command removes them (theme and
// master-derived elements are hidden and reset instead), obsolete elements cleared away, and a
// static element's children derived from it again.
#include "LM.Presentations.h"

#include <vector>

#include "LM.PresentationsShared.h"
#include "LM.ShowControllerBase.h"

namespace {

// Runs Body inside a logging bracket of Element. Inside a command's sequence it logs into that
// sequence; alone (the element's own Delete, an obsolete element cleared by the loader) it is
// one step of its own, where a section that opens no sequence would have no sequence to log
// into.
template <typename F>
void InLoggingBracket(TkvSlideElement* Element, F&& Body) {
  Element->BeginLoggingUndoAction(false, u"se-remove-element", u"Delete Element");
  try {
    Body();
  } catch (...) {
    Element->EndLoggingUndoAction();
    throw;
  }
  Element->EndLoggingUndoAction();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Element list
// ---------------------------------------------------------------------------------------------

void TkvSlideElementList::RemoveElement(TkvSlideElement* Element, int32_t Index, bool* PushSourceRemoved,
                                        bool RestoreTheme) {
  if (Index == -1) Index = IndexOf(Element);
  if (Index < 0 || Index >= Count()) return;
  TkvSlideElement* E = Items(Index);
  const bool PushSource = GetThemeElementInfo(E->UID()).PushType == tptSource;
  if (E->HasMasterSource(1, true) || E->IsFromTheme()) {
    InLoggingBracket(E, [&] {
      E->ResetElement(false);
      E->SetHidden(true);
      TkvPresentation* P = FSlide ? FSlide->Presentation() : nullptr;
      // The copyright and next-slide lines keep what they show: the slide writes them itself.
      if ((P && P->IsThemeType()) || !E->HasEditable() || E->ElementStyleType() == estCopyright ||
          E->UID() == u"NEXT_SLIDE")
        return;
      const bool Text = E->HasText();
      const bool Shape = E->HasShape();
      if (Text) {
        E->SetMasterOverrides(E->MasterOverrides() - TkvMasterOverrides{mofText});
        E->ClearPainterResource(1);
        E->ForegroundPainter()->SetResource(nullptr);
      }
      if (Shape) {
        E->SetMasterOverrides(E->MasterOverrides() - TkvMasterOverrides{mofShape});
        E->ClearPainterResource(2);
        E->ShapePainter()->SetResource(nullptr);
      }
      TkvSlideElement* Master = E->ResolveMasterElement(1, true);
      if (Master != nullptr && Master != E) E->AssignResources(Master, {patFromMaster});
    });
  } else {
    E->InvalidateNormalizedText(true, true);
    DeleteElement(Index);
  }
  // The restore may replace the slide's elements: E is not used after it.
  if (RestoreTheme && FSlide != nullptr) FSlide->RestoreThemeIfNotModifed();
  if (PushSourceRemoved != nullptr)
    *PushSourceRemoved = *PushSourceRemoved || PushSource;
  else if (PushSource && FSlide != nullptr)
    FSlide->CheckAllMarginLimits();
}

void TkvSlideElementList::DeleteSelectedElements() {
  bool PushSourceRemoved = false;
  BeginLoggingUndoAction(false, u"sel-delete-selected", u"Delete Selected Elements");
  try {
    for (int32_t I = Count() - 1; I >= 0; --I) {
      if (I >= Count()) continue;  // a removal may take more than the one element with it
      TkvSlideElement* E = Items(I);
      if (E->Selected() && !E->StaticElement()) RemoveElement(nullptr, I, &PushSourceRemoved, false);
    }
  } catch (...) {
    EndLoggingUndoAction();
    throw;
  }
  EndLoggingUndoAction();
  if (PushSourceRemoved && FSlide != nullptr) FSlide->CheckAllMarginLimits();
}

void TkvSlideElementList::DeleteObsoleteElements() {
  bool PushSourceRemoved = false;
  for (int32_t I = Count() - 1; I >= 0; --I) {
    if (I >= Count()) continue;
    TkvSlideElement* E = Items(I);
    if (!E->ObsoleteDelete()) continue;
    E->SetObsoleteDelete(false);
    RemoveElement(nullptr, I, &PushSourceRemoved, false);
  }
  if (PushSourceRemoved && FSlide != nullptr) FSlide->CheckAllMarginLimits();
}

// ---------------------------------------------------------------------------------------------
// Slide
// ---------------------------------------------------------------------------------------------

void TkvSlide::DeleteSelectedElements() {
  TkvUpdateBatch U(this);
  SaveThemeIfNeeded();
  FElementList->DeleteSelectedElements();
}

void TkvSlide::DeleteObsoleteElements() {
  TkvUpdateBatch U(this);
  FElementList->DeleteObsoleteElements();
}

// ---------------------------------------------------------------------------------------------
// Element
// ---------------------------------------------------------------------------------------------

void TkvSlideElement::ResetStaticElement() {
  TkvUpdateBatch U(ShowController());
  // A copy: assigning may relink the children.
  const std::vector<TkvSlideElement*> Children = FChildElements;
  for (TkvSlideElement* Child : Children) {
    Child->ResetElement(false);
    Child->Assign(this, {patFromMaster});
  }
}

void TkvSlideElement::Delete() {
  if (FOwner != nullptr) FOwner->RemoveElement(this, -1, nullptr, true);
}
