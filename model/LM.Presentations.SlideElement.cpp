#include "LM.Presentations.h"

#include "KV.Utils.h"

namespace {

constexpr const char16_t* MasterOverrideNames[] = {u"mofDims",       u"mofBackground", u"mofForeground",
                                                   u"mofLayerOrder", u"mofText",       u"mofShape"};

}  // namespace

TkvSlideElement::TkvSlideElement(TkvSlideElementList* aOwner)
    : FOwner(aOwner),
      FNoMessageAlert(TGUID::NewGuid()),
      FLastMessageAlert(FNoMessageAlert),
      FUndoLog(this, UndoLogState(), CreateSlideElementUndoAction, u"se-undo-action", true) {
  FStyleProperties = std::make_unique<TkvPropertySet>();
  SetUID(NewGUIDString());
}

TkvSlideElement::~TkvSlideElement() {
  FDestroying = true;
  PrepareForDestroy();
  FStyleProperties.reset();
}

void TkvSlideElement::PrepareForDestroy() {
  if (TkvSlide* S = Slide()) S->RemoveElement(this);
  FOwner = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Links and identity
// ---------------------------------------------------------------------------------------------

TkvSlide* TkvSlideElement::Slide() const { return FOwner ? FOwner->FSlide : nullptr; }

TkvPresentation* TkvSlideElement::Presentation() const {
  TkvSlide* S = Slide();
  return S ? S->Presentation() : nullptr;
}

TkvShowControllerBase* TkvSlideElement::ShowController() const {
  TkvPresentation* P = Presentation();
  return P ? P->ShowController() : nullptr;
}

TkvPresentationsRendererBase* TkvSlideElement::Renderer() const {
  TkvPresentation* P = Presentation();
  return P ? P->Renderer() : nullptr;
}

Ref<IkvContext> TkvSlideElement::Context() const {
  TkvPresentation* P = Presentation();
  return P ? P->Context() : nullptr;
}

Ref<IkvDPIHelper> TkvSlideElement::DPIHelper() const {
  TkvPresentation* P = Presentation();
  return P ? P->DPIHelper() : nullptr;
}

void TkvSlideElement::SetUID(const String& Value) {
  if (Value == Fuid) return;
  const String Old = Fuid;
  Fuid = Value;
  FThemeTypeIndex = IndexOfThemeElement(Value);
  FLayoutFlag = ThemeElementBit(Value);
  if (!FOwner) return;
  // The element already bears the new uid: only other elements of the old one go.
  if (Old == u"BACKGROUND")
    FOwner->SetBackground(nullptr, false);
  else if (Old == u"AUDIO")
    FOwner->SetBackground(nullptr, true);
  if (Value == u"BACKGROUND")
    FOwner->SetBackground(this, false);
  else if (Value == u"AUDIO")
    FOwner->SetBackground(this, true);
}

TkvSlideElementStyleType TkvSlideElement::ElementStyleType() const {
  if (FThemeTypeIndex >= 0 && FThemeTypeIndex < ThemeElementCount) {
    TkvSlideElementStyleType T = ThemeElements()[static_cast<size_t>(FThemeTypeIndex)].ElementStyleType;
    if (T != estNone) return T;
  }
  if (FElementStyleType != estNone) return FElementStyleType;
  return FElementType == etText || FElementType == etShape || FElementType == etComment ? estText : estNone;
}

void TkvSlideElement::SetPositionLow(float AX, float AY, float AWidth, float AHeight) {
  FX = AX;
  FY = AY;
  FWidth = AWidth;
  FHeight = AHeight;
}

bool TkvSlideElement::IsMasterOverride(TkvMasterOverrideFlag Flag) const {
  const auto Ordinal = static_cast<size_t>(Flag);
  if (Ordinal >= std::size(MasterOverrideNames)) return false;
  return FStyleProperties->Contains(u"Overrides", MasterOverrideNames[Ordinal]);
}

// ---------------------------------------------------------------------------------------------
// Preparation state and change notification
// ---------------------------------------------------------------------------------------------

void TkvSlideElement::SetPreparedTree(bool Value) { FPrepared = Value; }

void TkvSlideElement::UnPrepared() {
  if (!DoUpdateAction(eufUnPrepared)) return;
  TkvShowControllerUpdate U(ShowController());
  FPrepared = false;
  if (TkvSlide* S = Slide()) S->ThumbnailChanged();
}

void TkvSlideElement::ClearChangedFlag() {
  TkvSlide* S = Slide();
  if (S) S->Lock();
  FStyleProperties->RemoveRecursive(u"@changed");
  FStyleProperties->RemoveRecursive(u"@mofChanged");
  if (S) S->UnLock();
}

void TkvSlideElement::ProcessUpdateFlags(uint32_t Flags) {
  if (Flags & eufInvalidatePrepared) InvalidatePrepared();
  if (Flags & eufChanged) Changed();
  if (Flags & eufUnPrepared) UnPrepared();
  if (Flags & eufInvalidate1) Invalidate1();
}

void TkvSlideElement::Changed() {
  TkvBeginEndObject::Lock();
  const bool Act = DoUpdateAction(eufChanged);
  // A change covers an un-prepare.
  if (Act) RemoveUpdateFlag(eufUnPrepared);
  TkvBeginEndObject::UnLock();
  if (!Act) return;
  if (FOwnedByUndoAction) {
    FPrepared = false;
    return;
  }
  TkvShowControllerUpdate U(ShowController());
  FPrepared = false;
  if (TkvSlide* S = Slide()) S->Changed();
}

void TkvSlideElement::InvalidatePrepared() {
  TkvBeginEndObject::Lock();
  const bool Act = DoUpdateAction(eufInvalidatePrepared);
  if (Act) RemoveUpdateFlag(eufChanged);
  TkvBeginEndObject::UnLock();
  if (!Act) return;
  FPrepared = false;
  if (TkvSlide* S = Slide()) S->ElementListChanged(false);
}

void TkvSlideElement::Invalidate1() {
  if (!DoUpdateAction(eufInvalidate1)) return;
  if (TkvSlide* S = Slide()) S->Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Undo
// ---------------------------------------------------------------------------------------------

bool TkvSlideElement::BeginLoggingUndoAction(bool Extend, const String& Name, const String& Caption) {
  return FUndoLog.Begin(FDestroying, Extend, Name, Caption);
}

void TkvSlideElement::EndLoggingUndoAction() { FUndoLog.End(); }

Ref<IkvUndoActionPropSet> TkvSlideElement::NewUndoAction(const String& Name, const String& Caption) {
  return FUndoLog.NewAction(FDestroying, Name, Caption);
}

Ref<IkvUndoActionPropSet> TkvSlideElement::CheckUndoAction(const Ref<IkvUndoAction>& Action) {
  if (Action && Action->UndoObjectID() == UndoObjectID() && IsSlideElementUndoAction(Action))
    return Ref<IkvUndoActionPropSet>(dynamic_cast<IkvUndoActionPropSet*>(Action.get()));
  throw Exception(u"Incorrect undo object");
}
