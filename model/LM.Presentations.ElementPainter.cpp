/*
 * Ties one part of a slide element (background, foreground or shape) to its resource and to the
 * run-time data made from it, and draws that data. Resource() picks the part's own resource or the
 * master element's, InitResourceData finds or creates the matching data, and SetResourceData joins
 * it and leaves the old one. Prepare does this under the controller's lock, which it gives up
 * while a thread does the slow work. Paint then draws the data's texture, and playback, mouse and
 * key calls are passed on to the data. Settings live in the element's style properties, under the
 * part's section name.
 */
#include "LM.Presentations.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>

#include "KV.Context.DX9.h"
#include "KV.ContextVertex.h"
#include "KV.MsgHandler.h"
#include "KV.Utils.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsShared.h"
#include "LM.SlideElementShape.h"
#include "LM.SlideElementText.h"
#include "LM.SlideElementVideo.h"
#include "System.SysUtils.h"

namespace {

// The matched uids handed to painters, process-wide; the first painter gets 1.
std::atomic<int64_t>& MatchedUIDCounter() {
  // Being local, the counter is initialised on first use, so a painter built during static
  // initialisation gets a valid uid too.
  static std::atomic<int64_t> Counter{0};
  return Counter;
}

// Posted to a resource's prepare-notify handle once its data is prepared (media editors wait).
constexpr int64_t PrepareNotifyMsg = 36890;

// Bits of the play flags.
constexpr uint8_t PlayFlagPreparing = 1;
// The flags combine by or: shown and started by the operator is 2 | 4 = 6. PlayOrPause sets or
// clears the interactive bit itself, whatever the caller passed in it.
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
  // The data is left first, while the element is still linked: this gives back the acquires still
  // counted and takes the painter off the data's list, which would otherwise keep a dangling
  // pointer.
  SetResourceData(nullptr);
  // Only a resource that names this element as its owner is deleted here. The link is cut before
  // the delete, so the resource no longer points at the element while it goes.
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

// The name is the style section that the settings below are read from and written to, so getter
// and setter have to use the same one.
String TkvElementPainter::SectionName() const {
  switch (FPainterType) {
    case eptBackground: return u"Background";
    case eptForeground: return u"Foreground";
    case eptShape: return u"Shape";
  }
  return u"Background";
}

TAspectRatio TkvElementPainter::AspectRatio() const {
  // The stored number may lie outside the enumeration; such a value counts as automatic instead of
  // being cast.
  const int32_t Value = AsInt(FElement->GetStylePropertyValue(SectionName(), u"AspectRatio"));
  return Value >= arAuto && Value <= arZoom ? static_cast<TAspectRatio>(Value) : arAuto;
}

void TkvElementPainter::SetAspectRatio(TAspectRatio Value) {
  FElement->SetStylePropertyValue(SectionName(), u"AspectRatio", dtByte, Variant(static_cast<int32_t>(Value)));
}

bool TkvElementPainter::Mute() const { return AsBool(FElement->GetStylePropertyValue(SectionName(), u"Mute")); }

void TkvElementPainter::SetMute(bool Value) {
  FElement->SetStylePropertyValue(SectionName(), u"Mute", dtBoolean, Variant(Value));
  // An explicit choice replaces the internal mute, which GetVolumeMix would otherwise still obey.
  // The data is told last, when both states are final.
  FElement->FInternalMute = false;
  VolumeChanged();
}

int32_t TkvElementPainter::Volume() const { return AsInt(FElement->GetStylePropertyValue(SectionName(), u"Volume")); }

void TkvElementPainter::SetVolume(int32_t Value) {
  FElement->SetStylePropertyValue(SectionName(), u"Volume", dtInt, Variant(Value));
  VolumeChanged();
}

// The stored setting counts only for media that can be interactive. For other kinds, or with no
// resource, the answer is false even if the style says true.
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

void TkvElementPainter::SetInteractive(bool Value) {
  // Without a resource the value is still stored, and takes effect once a resource of a fitting
  // kind is there; a resource of another kind refuses it.
  if (TkvShowResource* R = Resource()) {
    switch (ShowResourceTypeToMediaType(R->ResourceType())) {
      case mtVideo:
      case mtImage:
      case mtFeed:
      case mtDVD:
      case mtAudio: break;
      default: return;
    }
  }
  FElement->SetStylePropertyValue(SectionName(), u"Interactive", dtBoolean, Variant(Value));
  NotifySlide();
}

void TkvElementPainter::SetRepeatingType(TkvTriState Value) {
  if (TkvShowResource* R = Resource()) {
    const TkvShowResourceType Type = R->ResourceType();
    if (Type != rtVideo && Type != rtDVD && Type != rtAudio) return;
  }
  FElement->SetStylePropertyValue(SectionName(), u"RepeatingType", dtByte, Variant(static_cast<int32_t>(Value)));
  NotifySlide();
}

void TkvElementPainter::NotifySlide() {
  if (TkvSlide* S = Slide()) S->StyleChanged();
}

// Decides who repeats, the data or the slide, and answers true when it is the slide. If the part
// repeats and its data is as long as the controller's duration, say 10000 and 10000, the data
// plays once and the slide repeats. With 4000 against 10000 the data loops by itself and the
// answer is false.
bool TkvElementPainter::UpdateRepeating() {
  const bool Repeats = Repeating();
  if (auto* Video = dynamic_cast<TkvVideoResource*>(Resource())) {
    Video->SetRepeating(Repeats);
    Video->SetInteractive(Interactive());
  }
  // Only a video's data repeats with its slide; the picture, feed and other kinds' data never
  // hold the slide.
  auto* Data = dynamic_cast<TkvVideoResourceData*>(FResourceData);
  if (Data == nullptr) return false;
  TkvShowControllerBase* SC = ShowController();
  // Without a controller the duration counts as 0, so data of any other length repeats by itself.
  const int64_t D = SC != nullptr ? SC->FDuration : 0;
  const bool SameLength = D == Data->Duration();
  Data->SetRepeating(Repeats && !SameLength);
  return Repeats && SameLength;
}

bool TkvElementPainter::IsAnimatedType() const {
  auto* Video = dynamic_cast<TkvVideoResource*>(Resource());
  return Video != nullptr && Video->IsAnimatedType();
}

bool TkvElementPainter::Repeating() const {
  const TkvTriState Type = RepeatingType();
  if (Type != tsAutomatic) return Type == tsTrue;
  // In automatic mode everything repeats except interactive media that is not of an animated type,
  // which plays through once.
  return !(Interactive() && !IsAnimatedType());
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
  // The remainder keeps the sign of the dividend: -90 % 360 is -90, which becomes 270.
  const int64_t A = Degrees % 360;
  return static_cast<int32_t>(A < 0 ? A + 360 : A);
}

}  // namespace

int32_t TkvElementPainter::Rotation() const {
  const int64_t Stored = AsInt(FElement->GetStylePropertyValue(SectionName(), u"Rotation"));
  // The stored angle is relative to the element, and the result is the angle on the slide: 300
  // stored on an element turned by 90 gives 750, brought down to 30. The sum is 64 bits wide, so
  // extreme stored values cannot overflow it.
  return NormalAngle(Stored + FElement->Rotation() + 360);
}

void TkvElementPainter::SetRotation(int32_t Value) {
  // The reverse of Rotation(): asking for 30 on an element turned by 90 stores 300, which reads
  // back as 30.
  const int32_t Relative = NormalAngle(int64_t(Value) - FElement->Rotation() + 360);
  FElement->SetStylePropertyValue(SectionName(), u"Rotation", dtInt, Variant(Relative));
}

// A shape part gets neither a turn nor a mirroring through the world matrix; Paint draws it
// straight into the rectangle its data answers.
int32_t TkvElementPainter::PaintRotation() const { return FPainterType == eptShape ? 0 : Rotation(); }

bool TkvElementPainter::IsPaintFlipped() const {
  // Two mirrorings cancel out, so the part is mirrored only when exactly one of part and element
  // is flipped.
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
  // A shape part always uses its own resource. A master's shape reaches it as a copy through
  // UpdateChildElements, not by sharing.
  if (FPainterType == eptShape) return FResource;
  // Without a master every rule below picks the own resource; asked for every painter several
  // times in each prepare pass, so the override lookups are skipped then.
  TkvSlideElement* Master = FElement->ResolveMasterElement(2, false);
  if (Master == nullptr || Master == FElement) return FResource;
  switch (FPainterType) {
    case eptShape: return FResource;
    case eptBackground:
      if (FElement->IsMasterOverride(mofBackground)) return FResource;
      break;
    case eptForeground: {
      // Text, shape and comment elements keep a foreground of their own, as their text is copied
      // from the master, not shared. For the others, overriding either the foreground or the text
      // is enough to detach the part.
      const TkvSlideElementType T = FElement->ElementType();
      if (T == etText || T == etShape || T == etComment || FElement->IsMasterOverride(mofForeground) ||
          FElement->IsMasterOverride(mofText))
        return FResource;
      break;
    }
  }
  // The master's painter applies the same rules in turn, so the answer may come from further up
  // the chain, or be null if the master lacks this painter.
  TkvElementPainter* Other = FPainterType == eptBackground ? Master->BackgroundPainter() : Master->ForegroundPainter();
  return Other != nullptr ? Other->Resource() : nullptr;
}

// The painter takes ownership of a resource that has no element, and makes its own copy of one
// that already has. The resource it owned before is deleted, so pointers to it are invalid after
// the call.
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
        // A text or shape copy gets a fresh uid and stays empty for now; CopyResource below fills
        // it by the theme rules. Other kinds keep the source's uid and are assigned at once.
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
      // Runs only after the element is set. If the value was taken over as it is, CopyResource
      // sees the same pointer and does nothing.
      if (TkvShowResource::IsTextOrShape(FResource)) CopyResource(Value);
    }
  }
  VolumeChanged();
}

void TkvElementPainter::CopyResource(TkvShowResource* Value) {
  // SetResource may call back into this method, but only after FResource is set, so the two cannot
  // go round in circles.
  if (FResource == nullptr) {
    SetResource(Value);
    return;
  }
  // A resource taken as it is has nothing to copy from itself.
  if (Value == nullptr || Value == FResource) return;
  TkvPresentation* From = Value->Presentation();
  TkvPresentation* Own = FElement->Presentation();
  // A plain full copy is right for shapes, for a source that is not in a theme, and between
  // themes. Only a theme's resource going into an ordinary presentation needs the rules below.
  if (FResource->ResourceType() == rtShape || From == nullptr || !From->IsThemeType() ||
      (Own != nullptr && Own->IsThemeType())) {
    FResource->Assign(Value);
    return;
  }
  // A theme's resource copied into a presentation that is no theme.
  const TkvMasterOverrideFlag Flag = MasterOverrideFlag(Value);
  // A theme element that still follows its master takes the settings through AssignNoData and
  // skips the full copy.
  if (FElement->IsThemeType() && !FElement->IsMasterOverride(Flag)) {
    FResource->AssignNoData(Value);
    return;
  }
  // An override shields the existing content unless the element is static, in which case the
  // master's content is taken anyway.
  if (!FElement->StaticElement() && FElement->IsMasterOverride(Flag)) return;
  FResource->Assign(Value);
}

void TkvElementPainter::AssignResource(TkvShowResource* Value, TkvPresentationAssignFlags Flags) {
  const bool FromMaster = Flags.Contains(patFromMaster);
  if (FPainterType == eptShape) {
    // A direct assignment replaces the shape resource, null included. One coming from the master
    // only copies content into it, and only while the element does not override its shape.
    if (!FromMaster)
      SetResource(Value);
    else if (!FElement->IsMasterOverride(mofShape) && Value != nullptr)
      CopyResource(Value);
    return;
  }
  // Media parts share the master's resource through Resource(), so here the override flag decides
  // whether an own resource exists at all. Text is copied instead, at the end of the method.
  if (!TkvShowResource::IsTextOrShape(Value) && !TkvShowResource::IsTextOrShape(FResource)) {
    const TkvMasterOverrideFlag Part = FPainterType == eptBackground ? mofBackground : mofForeground;
    if (!FElement->IsMasterOverride(Part)) {
      // The part follows the master again.
      SetResource(nullptr);
      // From now on Resource() answers the master's resource, so what was prepared from the old
      // one no longer holds.
      FElement->FPrepared = false;
    } else if (!FromMaster) {
      SetResource(Value);
    }
    return;
  }
  if (Value != nullptr) CopyResource(Value);
}

// The resource's kind comes before the painter's part: text in a foreground painter answers
// mofText, not mofForeground. A null value falls back to the part.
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
      // The painter's acquires move along with it: with a count of 2 the old data gets two
      // releases and the new one two acquires. Doing this under the acquire lock, together with
      // the change of pointer, keeps a concurrent Aquire or Release from reaching the wrong data.
      for (int32_t I = 0; I < FAquireCount; ++I) Old->Release();
      FResourceData = nullptr;
    }
    // Outside the acquire lock: the list's lock comes first wherever both are taken.
    Old->RemovePainter(this);
  }
  if (Value != nullptr) {
    // The painter joins the data's list before it takes the acquire lock, which keeps the same
    // lock order as the removal above.
    Value->AddPainter(this);
    std::lock_guard<TkvCriticalSection> L(*FAquireLock);
    FResourceData = Value;
    for (int32_t I = 0; I < FAquireCount; ++I) Value->Aquire();
  }
}

// Makes sure the painter is bound to data that fits its current resource. It may be called again
// and again: data whose hash still matches is kept, otherwise the controller's list is searched,
// and only then is new data created.
void TkvElementPainter::InitResourceData() {
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr) return;
  TkvShowResource* R = Resource();
  if (R == nullptr) {
    SetResourceData(nullptr);
    return;
  }
  // Text and shape resources keep their run-time data themselves; their kinds bind it.
  if (auto* Text = dynamic_cast<TkvTextResource*>(R)) {
    TkvShowResourceData* Data = Text->ResourceData();
    if (Data != nullptr && FResourceData != Data) SetResourceData(Data);
    if (FResourceData != nullptr && FElement->Selected()) FResourceData->SelectedChanged(true);
    return;
  }
  if (auto* Shape = dynamic_cast<TkvShapeResource*>(R)) {
    TkvShowResourceData* Data = Shape->ResourceData();
    if (Data != nullptr && FResourceData != Data) SetResourceData(Data);
    return;
  }
  if (TkvShowResource::IsTextOrShape(R)) return;
  const uint32_t Hash = R->PainterDataHash(this);
  if (FResourceData == nullptr || FResourceData->DataHash() != Hash) {
    const Ref<TkvShowResourceDataList>& List = Controller->ResourceDataList();
    if (List == nullptr) return;
    // The list answers true when it could bind the painter to data it already has, so that
    // painters with an equal resource can share it.
    if (!List->SetResourceData(this, Hash, R)) {
      if (TkvShowResourceData* Data = R->CreateResourceData(Hash)) {
        // The main hash fills the upper half of the key and the second hash the lower: 0x12 and
        // 0x34 give 0x0000001200000034. The widening must come before the shift, since shifting a
        // 32-bit value by 32 is undefined.
        Data->SetDataKey((uint64_t(Hash) << 32) | R->SecondDataHash());
        // The data gets its painter and its settings before it enters the list, so nothing can
        // find it there half set up.
        SetResourceData(Data);
        Data->SetInteractive(Interactive());
        Data->SetMatchedUID(FMatchedUID);
        List->Add(Data);
      }
    }
  }
  // Data bound just now has not heard of a selection made earlier, so it is told here.
  if (FResourceData != nullptr && FElement->Selected()) FResourceData->SelectedChanged(true);
}

void TkvElementPainter::Aquire() {
  std::lock_guard<TkvCriticalSection> L(*FAquireLock);
  // Counted even while no data is bound; SetResourceData passes the count on to the data that
  // comes later.
  ++FAquireCount;
  if (FResourceData != nullptr) FResourceData->Aquire();
}

void TkvElementPainter::Release() {
  std::lock_guard<TkvCriticalSection> L(*FAquireLock);
  // The data is released under the same lock that guards the count, so a change of data sees both
  // before or both after this step.
  if (FResourceData != nullptr) FResourceData->Release();
  --FAquireCount;
}

int32_t TkvElementPainter::AquireCount() {
  std::lock_guard<TkvCriticalSection> L(*FAquireLock);
  return FAquireCount;
}

bool TkvElementPainter::Prepared() {
  TkvShowResource* R = Resource();
  // A painter without a resource counts as prepared, so an empty part does not hold up its slide.
  // Once data is bound, it has to be prepared as well.
  const bool P = R != nullptr ? R->Prepared() : true;
  if (FResourceData == nullptr) return P;
  return P && FResourceData->Prepared();
}

// Binds the data and prepares it. With InThread the controller's lock is given up meanwhile and
// held again on return, also when an exception leaves the method. The result is the data's own
// answer, or false when there is no controller or data, or the data was replaced meanwhile.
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
    // UnLock gives up a single level, so with a second one held the controller would stay locked
    // for the whole of the slow work.
    assert(LockOwner(Controller)->LockDepth() == 1 && "a painter prepares in the thread holding one lock level");
    // The data stays alive while it is prepared unlocked, even if its last painter leaves;
    // so does the resource it is prepared from (this painter's or its master's), even if it
    // is replaced or its element goes meanwhile.
    Data->BeginPrepareBusy();
    TkvShowResource* Held = R;
    // The raw pointer is kept separately because R is fetched again later, and the hold must end
    // on the very object it began on.
    if (Held != nullptr) Held->BeginPrepareHold();
    Controller->UnLock();
    try {
      Result = Data->Prepare(false, FElement, R);
    } catch (...) {
      // The lock is taken back before the hold and the busy mark end, just as on the normal way
      // out, because the caller expects to hold it when the exception arrives.
      Controller->Lock();
      if (Held != nullptr) Held->EndPrepareHold();
      Data->EndPrepareBusy();
      throw;
    }
    Controller->Lock();
    if (Held != nullptr) Held->EndPrepareHold();
    // The slide's prepare pass keeps the element (and so this painter) alive meanwhile.
    TkvSlide* S = FElement->Slide();
    // While the lock was out, the painter may have been given other data or the element taken off
    // its slide. Comparing the pointer is sound because the busy mark has kept Data alive, so its
    // address cannot have been used again.
    const bool StillBound = FResourceData == Data && S != nullptr;
    // Read before the busy mark ends, since Data may be gone after that.
    const bool Prepared = StillBound && Data->Prepared();
    Data->EndPrepareBusy();
    if (!StillBound) {
      // The data was dropped or replaced: what was prepared is no longer what the slide shows.
      if (S != nullptr) S->FPrepareOvertaken = true;
      // The mark on the slide tells its prepare pass that this result was overtaken.
      return false;
    }
    if (!Prepared) return Result;
    // Asked again because the resource may have been replaced during the unlocked work, and the
    // old one may have been freed when its hold ended.
    R = Resource();
  } else {
    Result = Data->Prepare(false, FElement, R);
    if (!Data->Prepared()) return Result;
  }
  // Reached only when the data reports itself prepared, so a waiting handle gets no message for a
  // failed or overtaken attempt.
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
  // Data the painter no longer shows gets silence, so a late question from it cannot bring its
  // sound back.
  if (S == nullptr || Controller == nullptr || Data != FResourceData) return 0;
  if (Controller->Mute() || Mute() || FElement->InternalMute()) return 0;
  // Part and controller volume are percentages, the slide's share a plain factor: 80 at a
  // controller volume of 50 and a factor of 0.5 gives 20. A result of 12.5 becomes 12, and 13.5
  // becomes 14.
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
  // Data can be shown by several controllers, and only the one it takes as its master may steer
  // it. A true answer also means that data is bound, which is why the playback calls below use it
  // without a test of their own.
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

void TkvElementPainter::StopMediaPreview() {
  if (FResourceData != nullptr) FResourceData->StopMediaPreview();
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
  if (!IsInteractive() || !IsMaster()) return;
  // A video that does not loop has no position past its end.
  if (auto* Video = dynamic_cast<TkvVideoResourceData*>(FResourceData))
    if (!Video->Repeating() && Value > Video->Duration()) return;
  FResourceData->SetProgress(Value);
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
  // Stopping does not ask whether the part is interactive, unlike the seeking and stepping calls
  // around it.
  if (ShowController() != nullptr && IsMaster()) FResourceData->DoStop();
}

// Two sets of rules lead to the data. Interactive media, or a call marked as a preview switch,
// follows the controller's play state; other media follows the slide being prepared or shown. A
// call that fits neither is dropped without notice.
void TkvElementPainter::PlayOrPause(uint8_t Flags, bool DoPlay) {
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr || FResourceData == nullptr || !IsMaster()) return;
  if (IsInteractive() || (Flags & PlayFlagPreviewSwitched) != 0) {
    // Preparing alone, flags of 1, does not start or pause interactive media.
    if ((Flags & (PlayFlagShown | PlayFlagOperator | PlayFlagPreviewSwitched)) == 0) return;
    if (DoPlay) {
      // Only playing depends on the controller's state and on a slide that waits for the user. A
      // pause goes through regardless.
      if (Controller->PlayState() != pbsPlaying) return;
      if (TkvSlide* S = Slide(); S != nullptr && S->WaitingForUserAction()) return;
    }
    // The data learns from this bit which rules applied: flags of 2 arrive as 10.
    Flags |= PlayFlagInteractive;
  } else {
    // Media that is not interactive may already start while its slide is prepared, except in an
    // audio element, which waits until it is shown.
    const bool Preparing = (Flags & PlayFlagPreparing) != 0 && FElement->ElementType() != etAudio;
    if (!Preparing && (Flags & PlayFlagShown) == 0) return;
    // The complement is computed as an int, hence the cast back to eight bits. Flags of 10 become
    // 2.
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
  // Goes to the painter's own resource; one that is borrowed from the master is left alone.
  if (FResource != nullptr) FResource->UpdateClipping();
}

bool TkvElementPainter::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (ShowController() == nullptr || FResourceData == nullptr) return false;
  return FResourceData->KeyDown(Key, Shift);
}

// ---------------------------------------------------------------------------
// Mouse, drag, menu and caret
// ---------------------------------------------------------------------------

bool TkvElementPainter::MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  if (FResourceData == nullptr) return false;
  // Point is passed by value, so the conversion stays inside this call and the caller's screen
  // position is not changed. The other mouse and drag calls that take it by value work the same
  // way.
  ScreenToResourceXY(Point);
  return FResourceData->MouseDown(Button, Shift, Point, Cursor);
}

bool TkvElementPainter::MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor) {
  if (FResourceData == nullptr) return false;
  ScreenToResourceXY(Point);
  return FResourceData->MouseMove(Shift, Point, Cursor);
}

bool TkvElementPainter::MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  if (FResourceData == nullptr) return false;
  ScreenToResourceXY(Point);
  return FResourceData->MouseUp(Button, Shift, Point, Cursor);
}

int32_t TkvElementPainter::HitTest(TPointF Point) {
  if (FResourceData == nullptr) return 0;
  ScreenToResourceXY(Point);
  return FResourceData->HitTest(Point);
}

void TkvElementPainter::DragOver(IkvDataObject* DataObject, TPointF Point, uint32_t& Effect) {
  if (FResourceData == nullptr) return;
  ScreenToResourceXY(Point);
  FResourceData->DragOver(DataObject, Point, Effect);
}

bool TkvElementPainter::DragDrop(IkvDataObject* DataObject, TPointF Point) {
  if (FResourceData == nullptr) return false;
  ScreenToResourceXY(Point);
  return FResourceData->DragDrop(DataObject, Point);
}

void TkvElementPainter::DragLeave() {
  if (FResourceData != nullptr) FResourceData->DragLeave();
}

bool TkvElementPainter::ContextPopup(TPointF& Point, TPopupMenu* PopupMenu) {
  if (FResourceData == nullptr) return false;
  ScreenToResourceXY(Point);
  const bool Handled = FResourceData->ContextPopup(Point, PopupMenu);
  // Here Point is the caller's own variable and was converted in place, so it is turned back into
  // screen coordinates once the data has handled the call.
  if (Handled) ResourceXYToScreen(Point);
  return Handled;
}

bool TkvElementPainter::GetCaretDims(bool DragCaret, TkvVectorRectF& CaretDims) {
  TkvShowControllerBase* SC = ShowController();
  if (SC == nullptr || SC->Renderer() == nullptr || FResourceData == nullptr) return false;
  // Text data, which lays itself out below its margins, moves its caret with the text kind.
  return FResourceData->GetCaretDims(DragCaret, CaretDims);
}

bool TkvElementPainter::FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) {
  // The part's own resource is searched first and the bound data only when that finds nothing.
  if (FResource != nullptr && FResource->FindUndoObject(ID, UndoAwareObject)) return true;
  return FResourceData != nullptr && FResourceData->FindUndoObject(ID, UndoAwareObject);
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

TkvVectorRectF TkvElementPainter::MinMaxDims() {
  return FResourceData != nullptr ? FResourceData->GetMinMaxDims(FElement->ScreenDims()) : TkvVectorRectF();
}

TkvVectorRectF TkvElementPainter::MinMaxDimsReal() {
  return FResourceData != nullptr ? FResourceData->GetMinMaxDimsReal(FElement->ScreenDims()) : TkvVectorRectF();
}

TAspectRatio TkvElementPainter::GetTrueAspectRatio() const {
  // An audio element keeps its proportions whatever its resource or setting says.
  if (FElement->ElementType() == etAudio) return arMaintain;
  TkvShowResource* R = Resource();
  const TkvShowResourceType Type = R != nullptr ? R->ResourceType() : rtNone;
  switch (Type) {
    // The picture kinds (images and what derives from them) and feeds.
    case rtImage:
    case rtVideo:
    case rtAudio:
    case rtBuildVideo:
    case rtPowerPoint:
    case rtFeed: {
      const TAspectRatio Stored = AspectRatio();
      // An explicit setting wins. In automatic mode interactive media and feeds outside the
      // background keep their proportions, and the rest is stretched.
      if (Stored != arAuto) return Stored;
      if (Interactive()) return arMaintain;
      if (Type == rtFeed && FPainterType != eptBackground) return arMaintain;
      return arStretch;
    }
    case rtFoldBackTarget: return arMaintain;
    default: return arStretch;
  }
}

namespace {

// Whole pixels of a rectangle, refused when it is not finite or too large to convert.
bool WholePixels(double L, double T, double W, double H, TRect& Out) {
  constexpr double Limit = 1 << 30;
  // Converting a double that is not finite or does not fit into an integer is undefined, so such
  // values are refused before any cast. Callers take false as an empty rectangle.
  for (double V : {L, T, W, H})
    if (!std::isfinite(V) || std::fabs(V) > Limit) return false;
  const auto X = int32_t(std::nearbyint(L)), Y = int32_t(std::nearbyint(T));
  Out = TRect(X, Y, X + int32_t(std::nearbyint(W)), Y + int32_t(std::nearbyint(H)));
  return true;
}

}  // namespace

// The rectangle the content fills, starting from 0,0 and not from the element's place on the
// screen. Text has its own size times the zoom; other data is fitted into its paint rectangle by
// the true aspect ratio. Both point conversions below rest on it, so they have to change together.
TRect TkvElementPainter::ContentRect() {
  TkvShowResourceData* Data = FResourceData;
  if (Data == nullptr) return {};
  TRect R;
  if (Data->ResourceType() == rtText) {
    // Text lays itself out at its own size; its margins' offset comes with the text kind.
    const double Z = FElement->Zoom();
    return WholePixels(0, 0, Data->Width() * Z, Data->Height() * Z, R) ? R : TRect();
  }
  const TkvVectorRectF P = Data->GetPaintRect(FElement);
  if (!WholePixels(0, 0, P.Width, P.Height, R)) return {};
  return FitSizeInRect(R, Data->Width(), Data->Height(), GetTrueAspectRatio(), 4);
}

void TkvElementPainter::ResourceXYToScreen(TPointF& Point) {
  TkvShowControllerBase* SC = ShowController();
  TkvShowResourceData* Data = FResourceData;
  if (SC == nullptr || SC->Renderer() == nullptr || Data == nullptr) return;
  const TRect C = ContentRect();
  const double W = Data->Width(), H = Data->Height();
  // A zero size answers 0 instead of dividing by it.
  Point.X = C.Width() == 0 || W == 0 ? 0 : float(Point.X * double(C.Width()) / W + C.Left);
  Point.Y = C.Height() == 0 || H == 0 ? 0 : float(Point.Y * double(C.Height()) / H + C.Top);
}

void TkvElementPainter::ScreenToResourceXY(TPointF& Point) {
  TkvShowControllerBase* SC = ShowController();
  TkvShowResourceData* Data = FResourceData;
  if (SC == nullptr || SC->Renderer() == nullptr || Data == nullptr) return;
  const TRect C = ContentRect();
  const double W = Data->Width(), H = Data->Height();
  // The reverse of ResourceXYToScreen: with content 960 wide at 0 and data 1920 wide, 480 on the
  // screen is 960 in the resource. A side of zero width or height leaves that coordinate as it is.
  if (C.Width() != 0) Point.X = float((Point.X - C.Left) / double(C.Width()) * W);
  if (C.Height() != 0) Point.Y = float((Point.Y - C.Top) / double(C.Height()) * H);
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

namespace {

// The texture stage's modulation by the blend-factor colour; answers the alpha.
int32_t SetOpacityState(IkvContext* C, int32_t ElementOpacity, int32_t PartOpacity, bool PreMultiplied) {
  // Both opacities are percentages and multiply: 50 and 50 give 63.75, rounded to an alpha of 64.
  // The clamp below catches stored values outside 0 to 100.
  const double A = std::nearbyint(ElementOpacity / 100.0 * PartOpacity / 100.0 * 255);
  const auto Alpha = uint32_t(std::clamp(A, 0.0, 255.0));
  C->SetTextureStageState(tssAlphaOp, 2);
  C->SetTextureStageState(tssAlphaArg1, 16);
  C->SetTextureStageState(tssAlphaArg2, 8);
  if (PreMultiplied) {
    C->SetTextureStageState(tssColorOp, 2);
    C->SetTextureStageState(tssColorArg1, 16);
    C->SetTextureStageState(tssColorArg2, 8);
    // Premultiplied colours already contain their alpha, so fading has to scale them as well: an
    // alpha of 64 gives the factor 0x40404040. Otherwise only alpha is scaled and the factor is
    // 0x40FFFFFF.
    C->SetTFactorColor(TAlphaColor(Alpha << 24 | Alpha << 16 | Alpha << 8 | Alpha));
  } else {
    C->SetTFactorColor(TAlphaColor(Alpha << 24 | 0x00FFFFFF));
  }
  return int32_t(Alpha);
}

// Mirrors (first) and turns the world about Centre.
void TurnWorld(IkvContextDims* D, const TkvVectorRectF& About, bool Flip, int32_t Angle) {
  // Each step multiplies onto the world matrix as it stands, so the order matters: mirroring after
  // the turn would reverse its direction.
  if (Flip) D->SetWorldMatrix(D->GetWorldMatrix() * About.GetAngleYMatrix3D(180));
  if (Angle != 0) D->SetWorldMatrix(D->GetWorldMatrix() * About.GetAngleMatrix3D(Angle));
}

}  // namespace

void TkvElementPainter::MoveForMessageAndScroll(TkvVectorRectF& R, TkvShowResourceData* Data, bool Text,
                                                IkvContextDims* D) {
  if (FElement->UID() == u"MESSAGE_ALERT") {
    // The alert slides in from and out to its edge.
    const int32_t H = int32_t(std::lround(FElement->ScreenDims().Height));
    R.Top += float(FElement->MessageAlertOffset(H));
  }
  if (!Text) return;
  auto* TextData = dynamic_cast<TkvTextResourceData*>(Data);
  TkvTextResource* Resource = TextData ? TextData->TextResource() : nullptr;
  if (Resource == nullptr) return;
  // Only the reference and the line count are read under the resource's lock. The reference keeps
  // the scroll data alive, so the stepping runs after the lock is given up.
  Resource->Lock();
  const Ref<IkvTextScrollingData> Scroll = Resource->SharedData()->FTextureScrollData;
  const int32_t Lines = Resource->SharedData()->FLastVisibleLineCount;
  Resource->UnLock();
  if (Scroll) FElement->StepTextScrolling(R, Scroll.get(), D->GetScreenWidth(), Lines);
}

// Draws the part in three stages: the texture and geometry are read under the data's lock,
// blending and opacity are chosen, and then the checkerboard, text or media is drawn. States and
// world matrix are reset at the start, so nothing is carried over from the part drawn before.
void TkvElementPainter::Paint() {
  TkvShowControllerBase* SC = ShowController();
  if (SC == nullptr || SC->Renderer() == nullptr) return;
  const Ref<IkvContext> C = Context();
  if (!C) return;
  TkvShowResourceData* Data = FResourceData;
  const bool SlideBackground = FPainterType == eptBackground && FElement->UID() == u"BACKGROUND";
  // Without data there is nothing to draw, except for the slide's background, which may still show
  // the checkerboard.
  if (Data == nullptr && !(SC->WantCheckerBoard() && SlideBackground)) return;
  C->ResetWorldMatrix();
  C->ResetStates();
  const Ref<IkvContextDims> D = C->GetDims();
  Ref<IkvTexture> T, Sub;
  TkvVectorRectF R, P;
  bool PM = true;
  bool Text = false;
  // Whether the content's box is turned (with the element or its shape), and whether its
  // data answers for opaque pixels: the conditions of a copy instead of a blended quad.
  bool Turned = false, Opaque = false;
  int32_t DataW = 0, DataH = 0;
  // The element's shape mask K (for the background and foreground parts), its place M and the
  // shape's fill rectangle, read before this data's lock: the shape data has a lock of its own.
  Ref<IkvTexture> K;
  TkvVectorRectF M, Fill;
  if (Data != nullptr && FPainterType != eptShape) {
    K = FElement->ShapeMaskTexture();
    auto* Shape = K ? dynamic_cast<TkvShapeResourceData*>(FElement->ShapePainter()->ResourceData()) : nullptr;
    if (Shape != nullptr) {
      const int32_t ShapeRotation = FElement->ShapePainter()->Rotation();
      M = Shape->GetPaintRect(FElement);
      // Part and shape angle add up: 300 and 90 give 390, taken as 30.
      Fill = Shape->VectorCordsFillRotated(FElement, int32_t((int64_t(Rotation()) + ShapeRotation) % 360));
    } else {
      // Without the shape's data there is no place or fill rectangle for the mask, so the part is
      // painted unmasked.
      K = nullptr;
    }
  }
  if (Data != nullptr) {
    Data->Lock();
    try {
      T = Data->UsePosterFrame() ? Data->PosterFrameTexture() : Data->Texture();
      // The sub picture goes with the running picture, so it is left out while the poster frame
      // stands in.
      if (!Data->UsePosterFrame()) Sub = Data->SubPicTexture();
      R = Data->GetPaintRect(FElement);
      Text = Data->ResourceType() == rtText;
      DataW = Data->Width();
      DataH = Data->Height();
      if (FPainterType == eptShape) {
        if (!FElement->HasVisibleBorder() && !FElement->HasSolidFill() && SC->DisplayMode() == dmEdit &&
            !SC->PreviewMode()) {
          // A shape without border or fill stays visible while it is edited.
          Data->UnLock();
          if (T) {
            // Drawn after the unlock from T and R, which are this method's own copies. This faint
            // picture replaces the normal painting.
            SC->DrawTintedTexture(R, T, 0x4FFFFFFF, true, 0, R, false);
            SC->DrawTintedTexture(R, T, 0x4F000000, true, 0, R, false);
          }
          return;
        }
      } else if (!Text && K) {
        // Masked by the shape: the part fills the shape's fill rectangle.
        R = Fill;
      } else if (!Text) {
        // The part's box turned with it and the shape.
        const int32_t Shape = FElement->ShapePainter() != nullptr ? FElement->ShapePainter()->Rotation() : 0;
        // A part angle of 90 with an unturned shape gives 270, and an angle of 0 gives 360, which
        // the remainder brings to 0, so an unturned part keeps its box.
        const auto Angle = int32_t((std::llabs(360 - int64_t(Rotation())) + Shape) % 360);
        Turned = Angle != 0;
        R = R.GetAngleRect(Angle);
      }
      // The alert and scroll offsets are in screen units, so they have to be applied before the
      // rectangle is converted to world coordinates.
      MoveForMessageAndScroll(R, Data, Text, D.get());
      P = D->ScreenToWorldPaint(R);
      PM = Data->PreMultiplied();
    } catch (...) {
      Data->UnLock();
      throw;
    }
    Data->UnLock();
    if (!T) return;
    // Asked outside the data's lock: a kind may take locks of its own for it.
    Opaque = !Text && !Data->Transparent();
  } else {
    R = FElement->ScreenDims();
  }
  C->SetRenderState(rsBlendOp, rsvBlendOpAdd);
  // Premultiplied colours are added as they are; multiplying them by alpha again would darken
  // translucent edges.
  C->SetRenderState(rsSrcBlend, PM ? rsvBlendOne : rsvBlendSrcAlpha);
  C->SetRenderState(rsDstBlend, rsvBlendInvSrcAlpha);
  int32_t O = FPainterType == eptShape && FElement->HasShape() ? FElement->BorderOpacity() : Opacity();
  bool Checker = false;
  if (SlideBackground) {
    TkvElementPainter* Foreground = FElement->ForegroundPainter();
    // A transparent foreground has to let something show through: the checkerboard if it is
    // wanted, otherwise nothing, which is done by painting this background at opacity 0. If the
    // board's texture is missing, the normal drawing below goes ahead when there is data.
    if (Data == nullptr || (Foreground != nullptr && Foreground->Transparent())) {
      if (SC->WantCheckerBoard()) {
        T = SC->GetCheckerBoardTexture();
        Checker = T != nullptr;
      } else {
        O = 0;
      }
    }
  }
  if (Checker) {
    // Repeats every 16 output pixels whatever the element's size.
    P = D->ScreenToWorldPaint(R);
    // Texture coordinates beyond 1 must wrap around for the tiles to repeat.
    C->SetSamplerState(tsamp_AddressU, tsampv_Wrap);
    C->SetSamplerState(tsamp_AddressV, tsampv_Wrap);
    std::unique_ptr<TkvVertexBuffer> Quad = TkvVertexBuffer::Create3D(P);
    const TkvVectorRectF Area = D->GetDisplayArea();
    // With an output scale of 2 a tile is 32 wide, so a display area 1920 wide gets 60 repeats.
    const double Tile = double(FElement->OutputScale()) * 16;
    Quad->Tile(float(Area.Width / Tile), float(Area.Height / Tile));
    C->RenderTexture(T, Quad.get(), tsampv_Linear);
  } else if (Data != nullptr && Text) {
    // Text turns about the element's box, not about P, which scrolling and the alert's offset have
    // moved. Otherwise the pivot would wander along with the text.
    TurnWorld(D.get(), FElement->WorldPaintDims(), IsPaintFlipped(), PaintRotation());
    SetOpacityState(C.get(), FElement->Opacity(), O, PM);
    C->RenderTexture(T, P, tsampv_Linear);
  } else if (Data != nullptr) {
    const TAspectRatio Aspect = GetTrueAspectRatio();
    const TPointF Z = D->ScreenToWorldPaintDims(TPointF(float(DataW), float(DataH)));
    std::unique_ptr<TkvVertexBuffer> Quad = TkvVertexBuffer::CreateVerticesWithAspect(P, Z, Aspect);
    const int32_t A = SetOpacityState(C.get(), FElement->Opacity(), O, PM);
    TurnWorld(D.get(), P, IsPaintFlipped(), PaintRotation());
    // The same fit as the quad's, but in screen units and from the data's pixel size, for the
    // renderer to know how large the picture comes out.
    const TkvVectorRectF Dst = TkvVectorRectF(TPointF(0, 0), float(DataW), float(DataH)).FitInto(R, Aspect, 4);
    C->SetSamplerState(tsamp_Filter, tsampv_Linear);
    // Opaque texels at full opacity, unturned, unmirrored and unmasked replace what lies under
    // them: where the quad maps them one to one onto the target's pixels, a copy draws the
    // same picture.
    auto* Device = dynamic_cast<TkvContextDX9*>(C.get());
    // Alpha 255 needs both opacities at full, and a sub picture or mask rules the copy out. The
    // blit comes last in the chain, so it is tried only when all else fits; on another kind of
    // context, or when it answers false, the quad is drawn the normal way.
    const bool Copied = Device != nullptr && Opaque && A == 255 && !Sub && !K && !Turned && !IsPaintFlipped() &&
                        PaintRotation() == 0 && (Aspect == arMaintain || Aspect == arStretch) &&
                        Device->BlitTexture(T, Quad.get());
    if (!Copied) C->RenderTexture(T, Quad.get(), Dst, true, false, 0, A);
    // Uses the same quad as the picture, so the sub picture lies exactly over it.
    if (Sub) C->RenderTexture(Sub, Quad.get(), Dst, true, false, 0, A);
    // The mask works on what the target already holds, so it must follow the picture and its sub
    // picture, and is drawn only when the element is painted buffered.
    if (K && FElement->PaintBuffered()) PaintShapeMask(K, M);
  }
}

void TkvElementPainter::PaintShapeMask(const Ref<IkvTexture>& Mask, const TkvVectorRectF& MaskRect) {
  const Ref<IkvContext> C = Context();
  if (!C || !Mask) return;
  const Ref<IkvContextDims> D = C->GetDims();
  // Paint may have left the world turned or mirrored for the part; the mask rectangle already
  // allows for the shape and must not be turned again.
  C->ResetWorldMatrix();
  C->ResetStates();
  TkvVectorRectF Q = FElement->ScreenPaintDims(true, true, true, true);
  // One unit more on each side, so that the rounded or filtered edge pixels of the element are
  // covered by the mask too.
  Q.Inflate(1, 1);
  const TkvVectorRectF QW = D->ScreenToWorldPaint(Q);
  TPointF T1, T2;
  // The texture coordinates are chosen so that the mask's rectangle spans 0 to 1 inside the larger
  // quad. For a quad from 0 to 200 and a mask from 50 to 150 they run from -0.5 to 1.5.
  TkvVertexBuffer::FixTexCoords(QW, D->ScreenToWorldPaint(MaskRect), T1, T2);
  const std::unique_ptr<TkvVertexBuffer> Quad = TkvVertexBuffer::Create3D(QW, T1, T2);
  // Outside the mask's rectangle the border colour (transparent) cuts everything away.
  C->SetSamplerState(tsamp_AddressU, tsampv_Border);
  C->SetSamplerState(tsamp_AddressV, tsampv_Border);
  C->SetSamplerState(tsamp_Filter, tsampv_Linear);
  C->RenderTexture(Mask, Quad.get(), Q, false, false, 1, 255);
}
