// An element taking over another element's content: copies, merges and the painters'
// resources.
#include "LM.Presentations.h"

#include "LM.ShowControllerBase.h"

namespace {

bool InEditMode(const TkvSlideElement* E) {
  TkvShowControllerBase* SC = E->ShowController();
  return SC != nullptr && SC->DisplayMode() == dmEdit;
}

}  // namespace

void TkvSlideElement::Assign(TkvSlideElement* Src, TkvPresentationAssignFlags Flags) {
  SetUID(Src->Fuid);
  const bool FromMasterCopy = Flags.Contains(patFromMaster);
  const bool Flatten = Flags.Contains(patFlatten);
  if (!FromMasterCopy) {
    FElementType = Src->FElementType;
    FElementStyleType = Src->FElementStyleType;
    TkvWatchedRevision::Note();
    FFromMaster = Flatten ? false : Src->FFromMaster;
    if (Flatten) {
      AssignFlattenedStyleProperties(Src);
      SetMasterOverrides(Src->ResolvedMasterOverrides());
    } else {
      FStyleProperties->Assign(Src->FStyleProperties.get());
      SetMasterOverrides(Src->MasterOverrides());
    }
    if (Flags.Contains(patSelectionCopy) || InEditMode(this)) FSelected = Src->FSelected;
    SetInternalMute(Src->FInternalMute);
    if (FBackgroundPainter && Src->FBackgroundPainter)
      FBackgroundPainter->SetMatchedUID(Src->FBackgroundPainter->MatchedUID());
    if (FForegroundPainter && Src->FForegroundPainter)
      FForegroundPainter->SetMatchedUID(Src->FForegroundPainter->MatchedUID());
  }
  if (!FromMasterCopy || !IsMasterOverride(mofDims) || Flatten) {
    if (FX != Src->FX || FY != Src->FY || FWidth != Src->FWidth || FHeight != Src->FHeight) {
      FX = Src->FX;
      FY = Src->FY;
      FWidth = Src->FWidth;
      FHeight = Src->FHeight;
      InvalidatePrepared();
    }
  }
  FTextStyleRevisions.clear();
  AssignResources(Src, Flags);
}

void TkvSlideElement::AssignResources(TkvSlideElement* Src, TkvPresentationAssignFlags Flags) {
  const std::pair<TkvElementPainter*, TkvElementPainter*> Pairs[] = {
      {FBackgroundPainter.get(), Src->FBackgroundPainter.get()},
      {FForegroundPainter.get(), Src->FForegroundPainter.get()},
      {FShapePainter.get(), Src->FShapePainter.get()}};
  for (const auto& [Own, Theirs] : Pairs)
    if (Own) Own->AssignResource(Theirs ? Theirs->Resource() : nullptr, Flags);
}

void TkvSlideElement::Merge(TkvSlideElement* Src) {
  FElementType = Src->FElementType;
  FFromMaster = Src->FFromMaster;
  SetUID(Src->Fuid);
  FElementStyleType = Src->FElementStyleType;
  TkvWatchedRevision::Note();
  const TkvMasterOverrides Own = MasterOverrides();
  FStyleProperties->Merge(Src->FStyleProperties.get(), false);
  if (InEditMode(this)) FSelected = Src->FSelected;
  if (!IsMasterOverride(mofDims)) {
    FX = Src->FX;
    FY = Src->FY;
    FWidth = Src->FWidth;
    FHeight = Src->FHeight;
  }
  SetMasterOverrides(Own + Src->MasterOverrides());
  SetInternalMute(Src->FInternalMute);
  InvalidatePrepared();
  FTextStyleRevisions.clear();
  const std::pair<const char16_t*, std::pair<TkvElementPainter*, TkvElementPainter*>> Parts[] = {
      {u"Background", {FBackgroundPainter.get(), Src->FBackgroundPainter.get()}},
      {u"Foreground", {FForegroundPainter.get(), Src->FForegroundPainter.get()}},
      {u"Shape", {FShapePainter.get(), Src->FShapePainter.get()}}};
  for (const auto& [Section, Painters] : Parts) {
    TkvPropertySet* Sec = FStyleProperties->Field(Section, true, dtPropSet)->GetPropSet();
    if (Sec->Contains(u"@mofChanged")) continue;
    if (Painters.first) Painters.first->AssignResource(Painters.second ? Painters.second->Resource() : nullptr, {});
  }
}
