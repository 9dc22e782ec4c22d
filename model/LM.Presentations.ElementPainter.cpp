#include "LM.Presentations.h"

#include <atomic>
#include <cassert>
#include <cmath>

#include "KV.MsgHandler.h"
#include "KV.Utils.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsShared.h"
#include "System.SysUtils.h"

namespace {

// The matched uids handed to painters, process-wide; the first painter gets 1.
std::atomic<int64_t>& MatchedUIDCounter() {
  static std::atomic<int64_t> Counter{0};
  return Counter;
}

// Posted to a resource's prepare-notify handle once its data is prepared (media editors wait).
constexpr int64_t PrepareNotifyMsg = 36890;

// Bits of the play flags.
constexpr uint8_t PlayFlagPreparing = 1;
constexpr uint8_t PlayFlagShown = 2;
constexpr uint8_t PlayFlagOperator = 4;
constexpr uint8_t PlayFlagInteractive = 8;
constexpr uint8_t PlayFlagPreviewSwitched = 16;

// The controller whose lock a controller takes: the top of its master chain.
[[maybe_unused]] TkvShowControllerBase* LockOwner(TkvShowControllerBase* Controller) {
  while (Controller->MasterShowController() != nullptr) Controller = Controller->MasterShowController();
  return Controller;
}

}  // namespace

TkvElementPainter::TkvElementPainter(TkvSlideElement* Parent)
    : FElement(Parent), FMatchedUID(MatchedUIDCounter().fetch_add(1) + 1), FAquireLock(MakeRef<TkvCriticalSection>()) {}

TkvElementPainter::~TkvElementPainter() {
  SetResourceData(nullptr);
  if (FResource != nullptr && FResource->Element() == FElement) {
    FResource->SetElement(nullptr);
    delete FResource;
  }
  FResource = nullptr;
}

// ---------------------------------------------------------------------------
// Links and settings
// ---------------------------------------------------------------------------

TkvSlide* TkvElementPainter::Slide() const { return FElement != nullptr ? FElement->Slide() : nullptr; }

TkvPresentation* TkvElementPainter::Presentation() const {
  return FElement != nullptr ? FElement->Presentation() : nullptr;
}

TkvShowControllerBase* TkvElementPainter::ShowController() const {
  return FElement != nullptr ? FElement->ShowController() : nullptr;
}

TkvPresentationsRendererBase* TkvElementPainter::Renderer() const {
  return FElement != nullptr ? FElement->Renderer() : nullptr;
}

Ref<IkvContext> TkvElementPainter::Context() const { return FElement != nullptr ? FElement->Context() : nullptr; }

String TkvElementPainter::SectionName() const {
  switch (FPainterType) {
    case eptBackground: return u"Background";
    case eptForeground: return u"Foreground";
    case eptShape: return u"Shape";
  }
  return u"Background";
}

TAspectRatio TkvElementPainter::AspectRatio() const {
  const int32_t Value = AsInt(FElement->GetStylePropertyValue(SectionName(), u"AspectRatio"));
  return Value >= arAuto && Value <= arZoom ? static_cast<TAspectRatio>(Value) : arAuto;
}

void TkvElementPainter::SetAspectRatio(TAspectRatio Value) {
  FElement->SetStylePropertyValue(SectionName(), u"AspectRatio", dtByte, Variant(static_cast<int32_t>(Value)));
}

bool TkvElementPainter::Mute() const { return AsBool(FElement->GetStylePropertyValue(SectionName(), u"Mute")); }

void TkvElementPainter::SetMute(bool Value) {
  FElement->SetStylePropertyValue(SectionName(), u"Mute", dtBoolean, Variant(Value));
  FElement->FInternalMute = false;
  VolumeChanged();
}

int32_t TkvElementPainter::Volume() const { return AsInt(FElement->GetStylePropertyValue(SectionName(), u"Volume")); }

void TkvElementPainter::SetVolume(int32_t Value) {
  FElement->SetStylePropertyValue(SectionName(), u"Volume", dtInt, Variant(Value));
  VolumeChanged();
}

bool TkvElementPainter::Interactive() const {
  TkvShowResource* R = Resource();
  if (R == nullptr) return false;
  switch (ShowResourceTypeToMediaType(R->ResourceType())) {
    case mtVideo:
    case mtImage:
    case mtFeed:
    case mtDVD:
    case mtAudio: return AsBool(FElement->GetStylePropertyValue(SectionName(), u"Interactive"));
    default: return false;
  }
}

TkvTriState TkvElementPainter::RepeatingType() const {
  TkvShowResource* R = Resource();
  if (R == nullptr) return tsAutomatic;
  const TkvShowResourceType Type = R->ResourceType();
  if (Type != rtVideo && Type != rtDVD && Type != rtAudio) return tsAutomatic;
  const int32_t Value = AsInt(FElement->GetStylePropertyValue(SectionName(), u"RepeatingType"));
  return Value >= tsAutomatic && Value <= tsFalse ? static_cast<TkvTriState>(Value) : tsAutomatic;
}

namespace {

// An angle in degrees brought into 0..359 (the stored values may be any integer).
int32_t NormalAngle(int64_t Degrees) {
  const int64_t A = Degrees % 360;
  return static_cast<int32_t>(A < 0 ? A + 360 : A);
}

}  // namespace

int32_t TkvElementPainter::Rotation() const {
  const int64_t Stored = AsInt(FElement->GetStylePropertyValue(SectionName(), u"Rotation"));
  return NormalAngle(Stored + FElement->Rotation() + 360);
}

void TkvElementPainter::SetRotation(int32_t Value) {
  const int32_t Relative = NormalAngle(int64_t(Value) - FElement->Rotation() + 360);
  FElement->SetStylePropertyValue(SectionName(), u"Rotation", dtInt, Variant(Relative));
}

int32_t TkvElementPainter::PaintRotation() const { return FPainterType == eptShape ? 0 : Rotation(); }

bool TkvElementPainter::IsPaintFlipped() const {
  return FPainterType != eptShape && IsFlipped() != FElement->IsFlipped();
}

bool TkvElementPainter::IsFlipped() const {
  return AsBool(FElement->GetStylePropertyValue(SectionName(), u"IsFlipped"));
}

void TkvElementPainter::SetIsFlipped(bool Value) {
  FElement->SetStylePropertyValue(SectionName(), u"IsFlipped", dtBoolean, Variant(Value));
}

int32_t TkvElementPainter::Opacity() const { return AsInt(FElement->GetStylePropertyValue(SectionName(), u"Opacity")); }

void TkvElementPainter::SetOpacity(int32_t Value) {
  FElement->SetStylePropertyValue(SectionName(), u"Opacity", dtByte, Variant(Value));
}

// ---------------------------------------------------------------------------
// Resource
// ---------------------------------------------------------------------------

TkvShowResource* TkvElementPainter::Resource() const {
  switch (FPainterType) {
    case eptShape: return FResource;
    case eptBackground:
      if (FElement->IsMasterOverride(mofBackground)) return FResource;
      break;
    case eptForeground: {
      const TkvSlideElementType T = FElement->ElementType();
      if (FElement->IsMasterOverride(mofForeground) || FElement->IsMasterOverride(mofText) || T == etText ||
          T == etShape || T == etComment)
        return FResource;
      break;
    }
  }
  TkvSlideElement* Master = FElement->ResolveMasterElement(2, false);
  if (Master == nullptr || Master == FElement) return FResource;
  TkvElementPainter* Other = FPainterType == eptBackground ? Master->BackgroundPainter() : Master->ForegroundPainter();
  return Other != nullptr ? Other->Resource() : nullptr;
}

void TkvElementPainter::SetResource(TkvShowResource* Value) {
  if (Value == FResource) return;
  if (FResource != nullptr && FResource->Element() == FElement) {
    FResource->SetElement(nullptr);
    delete FResource;
  }
  FResource = nullptr;
  if (Value != nullptr) {
    if (Value->Element() != nullptr) {
      // Owned by another element: this painter keeps a copy of its own.
      if (TkvShowResource::IsTextOrShape(Value)) {
        FResource = TkvPresentationsLoaderOps::CreateResource(Value->ResourceType(), NewGUIDString());
      } else {
        FResource = TkvPresentationsLoaderOps::CreateResource(Value->ResourceType(), Value->UID());
        if (FResource != nullptr) FResource->Assign(Value);
      }
    } else {
      FResource = Value;
    }
    if (FResource != nullptr) {
      FResource->SetElement(FElement);
      if (TkvShowResource::IsTextOrShape(FResource)) CopyResource(Value);
    }
  }
  VolumeChanged();
}

void TkvElementPainter::CopyResource(TkvShowResource* Value) {
  if (FResource == nullptr) {
    SetResource(Value);
    return;
  }
  // A resource taken as it is has nothing to copy from itself.
  if (Value == nullptr || Value == FResource) return;
  TkvPresentation* From = Value->Presentation();
  TkvPresentation* Own = FElement->Presentation();
  if (FResource->ResourceType() == rtShape || From == nullptr || !From->IsThemeType() ||
      (Own != nullptr && Own->IsThemeType())) {
    FResource->Assign(Value);
    return;
  }
  // A theme's resource copied into a presentation that is no theme.
  const TkvMasterOverrideFlag Flag = MasterOverrideFlag(Value);
  if (FElement->IsThemeType() && !FElement->IsMasterOverride(Flag)) {
    FResource->AssignNoData(Value);
    return;
  }
  if (!FElement->StaticElement() && FElement->IsMasterOverride(Flag)) return;
  FResource->Assign(Value);
}

void TkvElementPainter::AssignResource(TkvShowResource* Value, TkvPresentationAssignFlags Flags) {
  const bool FromMaster = Flags.Contains(patFromMaster);
  if (FPainterType == eptShape) {
    if (!FromMaster)
      SetResource(Value);
    else if (!FElement->IsMasterOverride(mofShape) && Value != nullptr)
      CopyResource(Value);
    return;
  }
  if (!TkvShowResource::IsTextOrShape(Value) && !TkvShowResource::IsTextOrShape(FResource)) {
    const TkvMasterOverrideFlag Part = FPainterType == eptBackground ? mofBackground : mofForeground;
    if (!FElement->IsMasterOverride(Part)) {
      // The part follows the master again.
      SetResource(nullptr);
      FElement->FPrepared = false;
    } else if (!FromMaster) {
      SetResource(Value);
    }
    return;
  }
  if (Value != nullptr) CopyResource(Value);
}

TkvMasterOverrideFlag TkvElementPainter::MasterOverrideFlag(TkvShowResource* Value) const {
  if (Value != nullptr && Value->ResourceType() == rtText) return mofText;
  if ((Value != nullptr && Value->ResourceType() == rtShape) || FPainterType == eptShape) return mofShape;
  return FPainterType == eptBackground ? mofBackground : mofForeground;
}

// ---------------------------------------------------------------------------
// Data
// ---------------------------------------------------------------------------

void TkvElementPainter::SetResourceData(TkvShowResourceData* Value) {
  if (Value == FResourceData) return;
  if (TkvShowResourceData* Old = FResourceData) {
    {
      std::lock_guard<TkvCriticalSection> L(*FAquireLock);
      for (int32_t I = 0; I < FAquireCount; ++I) Old->Release();
      FResourceData = nullptr;
    }
    // Outside the acquire lock: the list's lock comes first wherever both are taken.
    Old->RemovePainter(this);
  }
  if (Value != nullptr) {
    Value->AddPainter(this);
    std::lock_guard<TkvCriticalSection> L(*FAquireLock);
    FResourceData = Value;
    for (int32_t I = 0; I < FAquireCount; ++I) Value->Aquire();
  }
}

void TkvElementPainter::InitResourceData() {
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr) return;
  TkvShowResource* R = Resource();
  if (R == nullptr) {
    SetResourceData(nullptr);
    return;
  }
  // Text and shape resources keep their run-time data themselves; their kinds bind it.
  if (TkvShowResource::IsTextOrShape(R)) return;
  const uint32_t Hash = R->PainterDataHash(this);
  if (FResourceData == nullptr || FResourceData->DataHash() != Hash) {
    const Ref<TkvShowResourceDataList>& List = Controller->ResourceDataList();
    if (List == nullptr) return;
    if (!List->SetResourceData(this, Hash, R)) {
      if (TkvShowResourceData* Data = R->CreateResourceData(Hash)) {
        Data->SetDataKey((uint64_t(Hash) << 32) | R->SecondDataHash());
        SetResourceData(Data);
        Data->SetInteractive(Interactive());
        Data->SetMatchedUID(FMatchedUID);
        List->Add(Data);
      }
    }
  }
  if (FResourceData != nullptr && FElement->Selected()) FResourceData->SelectedChanged(true);
}

void TkvElementPainter::Aquire() {
  std::lock_guard<TkvCriticalSection> L(*FAquireLock);
  ++FAquireCount;
  if (FResourceData != nullptr) FResourceData->Aquire();
}

void TkvElementPainter::Release() {
  std::lock_guard<TkvCriticalSection> L(*FAquireLock);
  if (FResourceData != nullptr) FResourceData->Release();
  --FAquireCount;
}

int32_t TkvElementPainter::AquireCount() {
  std::lock_guard<TkvCriticalSection> L(*FAquireLock);
  return FAquireCount;
}

bool TkvElementPainter::Prepared() {
  TkvShowResource* R = Resource();
  const bool P = R != nullptr ? R->Prepared() : true;
  if (FResourceData == nullptr) return P;
  return P && FResourceData->Prepared();
}

bool TkvElementPainter::Prepare(bool InThread) {
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr) return false;
  InitResourceData();
  TkvShowResourceData* Data = FResourceData;
  if (Data == nullptr) return false;
  TkvShowResource* R = Resource();
  if (R != nullptr) R->SetPrepared(true);
  bool Result;
  if (InThread) {
    assert(LockOwner(Controller)->LockDepth() == 1 && "a painter prepares in the thread holding one lock level");
    // The data stays alive while it is prepared unlocked, even if its last painter leaves.
    Data->BeginPrepareBusy();
    Controller->UnLock();
    try {
      Result = Data->Prepare(false, FElement, R);
    } catch (...) {
      Controller->Lock();
      Data->EndPrepareBusy();
      throw;
    }
    Controller->Lock();
    const bool StillBound = FResourceData == Data && FElement->Slide() != nullptr;
    const bool Prepared = StillBound && Data->Prepared();
    Data->EndPrepareBusy();
    if (!StillBound) return false;
    if (!Prepared) return Result;
    R = Resource();
  } else {
    Result = Data->Prepare(false, FElement, R);
    if (!Data->Prepared()) return Result;
  }
  if (R != nullptr)
    if (IkvMsgHandle* Handle = R->PrepareNotifyHandle())
      Handle->PostMessage(PrepareNotifyMsg, static_cast<int64_t>(R->PrepareNotifyFlag()), 0);
  return Result;
}

// ---------------------------------------------------------------------------
// Volume
// ---------------------------------------------------------------------------

int32_t TkvElementPainter::GetVolumeMix(TkvShowResourceData* Data) {
  TkvSlide* S = Slide();
  TkvShowControllerBase* Controller = ShowController();
  if (S == nullptr || Controller == nullptr || Data != FResourceData) return 0;
  if (Controller->Mute() || Mute() || FElement->InternalMute()) return 0;
  const double Mix = double(Volume()) * (double(Controller->Volume()) / 100.0) * double(S->ViewPercent());
  // The default rounding mode rounds halves to even.
  return static_cast<int32_t>(std::nearbyint(Mix));
}

void TkvElementPainter::VolumeChanged() {
  if (FResourceData != nullptr && FResourceData->IsMasterController(ShowController())) FResourceData->VolumeChanged();
}

// ---------------------------------------------------------------------------
// Playback, focus and keyboard
// ---------------------------------------------------------------------------

bool TkvElementPainter::IsMaster() {
  return FResourceData != nullptr && FResourceData->IsMasterController(ShowController());
}

void TkvElementPainter::SelectedChanged(bool Selected) {
  if (FResourceData != nullptr) FResourceData->SelectedChanged(Selected);
}

void TkvElementPainter::FocusChanged(bool Focused) {
  if (FResourceData != nullptr) FResourceData->FocusChanged(Focused);
}

void TkvElementPainter::KillFocus() {
  if (FResourceData != nullptr) FResourceData->KillFocus();
}

void TkvElementPainter::HiddenChanged() {
  if (FResourceData != nullptr) FResourceData->HiddenChanged();
}

bool TkvElementPainter::Transparent() { return FResourceData != nullptr && FResourceData->Transparent(); }

bool TkvElementPainter::CanFocus() { return FResourceData != nullptr && FResourceData->CanFocus(); }

bool TkvElementPainter::CanDBLClickFocus() { return FResourceData != nullptr && FResourceData->CanDBLClickFocus(); }

bool TkvElementPainter::WantDBLClick() { return FResourceData != nullptr && FResourceData->WantDBLClick(); }

int64_t TkvElementPainter::Duration() {
  if (FResourceData == nullptr) return 0;
  return IsInteractive() ? FResourceData->Duration() : 0;
}

int64_t TkvElementPainter::Progress() {
  if (FResourceData == nullptr) return 0;
  const int64_t Value = FResourceData->Progress();
  return IsInteractive() ? Value : 0;
}

void TkvElementPainter::SetProgress(int64_t Value) {
  if (IsInteractive() && IsMaster()) FResourceData->SetProgress(Value);
}

void TkvElementPainter::GotoStart() {
  if (IsInteractive() && IsMaster()) FResourceData->GotoStart();
}

void TkvElementPainter::SetAtEndOfSlide() {
  if (IsInteractive() && IsMaster()) FResourceData->SetAtEndOfSlide();
}

void TkvElementPainter::ProgressStart() {
  if (IsInteractive() && IsMaster()) FResourceData->ProgressStart();
}

void TkvElementPainter::ProgressEnd() {
  if (IsInteractive() && IsMaster()) FResourceData->ProgressEnd();
}

void TkvElementPainter::Stop() {
  if (ShowController() != nullptr && IsMaster()) FResourceData->DoStop();
}

void TkvElementPainter::PlayOrPause(uint8_t Flags, bool DoPlay) {
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr || FResourceData == nullptr || !IsMaster()) return;
  if (IsInteractive() || (Flags & PlayFlagPreviewSwitched) != 0) {
    if ((Flags & (PlayFlagShown | PlayFlagOperator | PlayFlagPreviewSwitched)) == 0) return;
    if (DoPlay) {
      if (Controller->PlayState() != pbsPlaying) return;
      if (TkvSlide* S = Slide(); S != nullptr && S->WaitingForUserAction()) return;
    }
    Flags |= PlayFlagInteractive;
  } else {
    const bool Preparing = (Flags & PlayFlagPreparing) != 0 && FElement->ElementType() != etAudio;
    if (!Preparing && (Flags & PlayFlagShown) == 0) return;
    Flags &= static_cast<uint8_t>(~PlayFlagInteractive);
  }
  if (DoPlay)
    FResourceData->DoPlay(Flags);
  else
    FResourceData->DoPause(Flags);
}

void TkvElementPainter::Play(uint8_t Flags) { PlayOrPause(Flags, true); }

void TkvElementPainter::Pause(uint8_t Flags) { PlayOrPause(Flags, false); }

void TkvElementPainter::PlayPrev() {
  if (ShowController() != nullptr && IsMaster() && IsInteractive()) FResourceData->PlayPrev();
}

void TkvElementPainter::PlayNext() {
  if (ShowController() != nullptr && IsMaster() && IsInteractive()) FResourceData->PlayNext();
}

bool TkvElementPainter::SeekStart(bool Rewinding) {
  if (ShowController() != nullptr && IsMaster() && IsInteractive()) return FResourceData->SeekStart(Rewinding);
  return false;
}

void TkvElementPainter::SeekEnd() {
  if (ShowController() != nullptr && IsMaster() && IsInteractive()) FResourceData->SeekEnd();
}

void TkvElementPainter::UpdateClipping() {
  if (FResource != nullptr) FResource->UpdateClipping();
}

bool TkvElementPainter::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (ShowController() == nullptr || FResourceData == nullptr) return false;
  return FResourceData->KeyDown(Key, Shift);
}
