/*
 * Manages the data objects that painters share, and the list in which a controller keeps them. A
 * painter looks for matching data in the list, binds to it and is recorded there; when the last
 * one leaves, the data is freed, or after a running prepare if one is busy. The list's lock guards
 * painter lists and lifetime, each data object's own lock its textures, and a global mutex the
 * link from data to list. Changes gather as flags, are announced to the controller and collected
 * later through the list.
 */
#include "LM.Presentations.h"

#include <algorithm>
#include <mutex>

#include "LM.PresentationsShared.h"

namespace {

using TDataLock = TkvShowResourceDataLock;

// Under the list's lock for the scope.
class TListLock {
 public:
  // The list must outlive the guard, which is why callers keep a Ref to it in a local variable
  // declared earlier.
  explicit TListLock(IkvShowResourceDataList* List) : FList(List) { FList->Lock(); }
  ~TListLock() { FList->UnLock(); }
  TListLock(const TListLock&) = delete;
  TListLock& operator=(const TListLock&) = delete;

 private:
  IkvShowResourceDataList* FList;
};

// Guards every data object's owner link: the paint threads of some kinds read it while the
// thread that drops the last painter detaches the data. Held only to copy or clear the link.
std::mutex& OwnerLock() {
  // One mutex for all data objects, created on first use.
  static std::mutex Lock;
  return Lock;
}

// Returns a counted copy, so the list stays alive for the caller even if the data is detached
// right after.
Ref<IkvShowResourceDataList> OwnerOf(const Ref<IkvShowResourceDataList>& Owner) {
  std::lock_guard<std::mutex> L(OwnerLock());
  return Owner;
}

// The update flag that stands for a pending change announcement.
constexpr uint32_t ResourceChangedFlag = 1;
// Bit of the play flags: a slide was shown or hidden.
constexpr uint8_t PlayFlagShown = 2;

}  // namespace

// Lock also opens an update section, so the end of the guard may announce a change that was held
// back.
TkvShowResourceDataLock::TkvShowResourceDataLock(TkvShowResourceData* Data) : FData(Data) { FData->Lock(); }

TkvShowResourceDataLock::~TkvShowResourceDataLock() { FData->UnLock(); }

// ---------------------------------------------------------------------------
// TkvShowResourceDataList
// ---------------------------------------------------------------------------

TkvShowControllerBase* TkvShowResourceDataList::ShowController() {
  return FShowController.load(std::memory_order_acquire);
}

void TkvShowResourceDataList::ClearShowController() {
  // Waits for a Context() call in progress, which still uses the controller under this lock.
  std::lock_guard<std::mutex> L(FControllerLock);
  FShowController.store(nullptr, std::memory_order_release);
}

TkvPresentationsRendererBase* TkvShowResourceDataList::Renderer() {
  TkvShowControllerBase* Controller = ShowController();
  return Controller != nullptr ? Controller->Renderer() : nullptr;
}

Ref<IkvContext> TkvShowResourceDataList::Context() {
  // The controller clears itself from the list (under that lock) before it goes.
  std::lock_guard<std::mutex> L(FControllerLock);
  TkvShowControllerBase* Controller = FShowController.load(std::memory_order_acquire);
  return Controller != nullptr ? Controller->RendererContext() : Ref<IkvContext>();
}

void TkvShowResourceDataList::DeviceLost() {
  // Held while each data object takes its own lock, so the order is list first, data second.
  std::lock_guard<std::recursive_mutex> L(FListLock);
  for (TkvShowResourceData* Data : FList) Data->DeviceLost();
}

void TkvShowResourceDataList::DeviceChanged() {
  std::lock_guard<std::recursive_mutex> L(FListLock);
  for (TkvShowResourceData* Data : FList) Data->DeviceChanged();
}

// The list keeps plain pointers and does not own the data; each object takes itself out through
// DetachFromOwner.
void TkvShowResourceDataList::Add(TkvShowResourceData* Resource) {
  std::lock_guard<std::recursive_mutex> L(FListLock);
  FList.push_back(Resource);
}

void TkvShowResourceDataList::RemoveResource(TkvShowResourceData* Resource) {
  std::lock_guard<std::recursive_mutex> L(FListLock);
  auto It = std::find(FList.begin(), FList.end(), Resource);
  if (It != FList.end()) FList.erase(It);
}

// Binds by the resource the painter holds itself; the longer form lets the caller name another.
bool IkvShowResourceDataList::SetResourceData(TkvElementPainter* ElementPainter, uint32_t DataHash) {
  return SetResourceData(ElementPainter, DataHash, ElementPainter->Resource());
}

// Looks for existing data the painter can share and binds it. False means that nothing was bound;
// web elements and a missing resource end there without a search.
bool TkvShowResourceDataList::SetResourceData(TkvElementPainter* ElementPainter, uint32_t DataHash,
                                              TkvShowResource* Resource) {
  TkvSlideElement* Element = ElementPainter->Element();
  if (Element->ElementType() == etWeb || Resource == nullptr) return false;
  const TkvShowResourceType Type = Resource->ResourceType();
  // DataHash is the resource's painter data hash: the key's high half.
  const uint64_t Key = (uint64_t(DataHash) << 32) | Resource->SecondDataHash();
  std::lock_guard<std::recursive_mutex> L(FListLock);
  // Asked only of a candidate: reading the interactive style is the costly part of a bind.
  int8_t NeedsUID = -1;
  // NeedsUID starts at -1 for not yet asked and then keeps 0 or 1, so the style is read at most
  // once per call.
  auto NeedsMatchedUID = [&] {
    // Only media can be interactive: other kinds skip the style read.
    if (NeedsUID < 0)
      NeedsUID = Element->ElementType() == etFeed ||
                         (ShowResourceTypeToMediaType(Type) != mtNone && ElementPainter->Interactive())
                     ? 1
                     : 0;
    return NeedsUID == 1;
  };
  for (TkvShowResourceData* Data : FList) {
    if (Data->ResourceType() != Type) continue;
    // Running data (answering another hot hash or key than it was made under) is taken over
    // as it is; data at rest shares only by the rules below, matched uid included.
    const uint32_t HotHash = Data->HotDataHash();
    const uint64_t HotKey = Data->HotDataKey();
    // Data counts as running when its hot hash or hot key differs from the one it was made under.
    const bool Running = HotHash != Data->DataHash() || HotKey != Data->DataKey();
    // A running match needs hash and key, but the uid is not compared.
    const bool Hot = Running && DataHash == HotHash && Key == HotKey;
    // The uids are compared first, so the costly question comes up only when they differ.
    // Differing uids rule out sharing for feeds and interactive media alone.
    const bool Equal = DataHash == Data->DataHash() && Key == Data->DataKey() &&
                       (ElementPainter->MatchedUID() == Data->MatchedUID() || !NeedsMatchedUID());
    if (Hot || Equal) {
      // Done under the list's lock, so the data cannot lose its last painter between match and
      // bind. The lock is recursive, so the bind may enter the list again.
      ElementPainter->SetResourceData(Data);
      return true;
    }
  }
  return false;
}

// Returns the first match in the order of adding, or null.
TkvShowResourceData* TkvShowResourceDataList::GetResourceDataFromType(TkvShowResourceType ResourceType) {
  std::lock_guard<std::recursive_mutex> L(FListLock);
  for (TkvShowResourceData* Data : FList)
    if (Data->ResourceType() == ResourceType) return Data;
  return nullptr;
}

// Tells whether the running animations still show the frames of the last call. With frames 10 and
// 20, a counter of 2 and a last sum of 30 the frame can be skipped; once one moves on, 31 is
// stored and the frame is drawn.
bool TkvShowResourceDataList::CanSkipFrameRender(int32_t AnimationCounter, int32_t& LastFrameSum) {
  std::lock_guard<std::recursive_mutex> L(FListLock);
  int32_t Counted = 0;
  uint32_t Sum = 0;  // wraps on overflow
  for (TkvShowResourceData* Data : FList) {
    if (!Data->AnimationStarted()) continue;
    const int32_t Frame = Data->FrameCounter();
    // One started animation without a positive frame count makes the sum useless, so the frame is
    // drawn and LastFrameSum stays as it was.
    if (Frame <= 0) return false;
    ++Counted;
    Sum += static_cast<uint32_t>(Frame);
  }
  // A counter that differs from the number found means that something outside this list is
  // animating too, or that the two are out of step.
  if (Counted == 0 || Counted != AnimationCounter) return false;
  const int32_t NewSum = static_cast<int32_t>(Sum);
  if (NewSum == LastFrameSum) return true;
  LastFrameSum = NewSum;
  return false;
}

TkvShowResourceChangeFlags TkvShowResourceDataList::ResourceChangedDelay(TkvShowResourceChangeFlags Flags) {
  std::lock_guard<std::recursive_mutex> L(FListLock);
  // TakeResFlags empties each object's flags and notifies the controller about that object; the
  // caller gets the union with its own flags.
  for (TkvShowResourceData* Data : FList) Flags += Data->TakeResFlags();
  return Flags;
}

int32_t TkvShowResourceDataList::Count() {
  std::lock_guard<std::recursive_mutex> L(FListLock);
  return static_cast<int32_t>(FList.size());
}

// ---------------------------------------------------------------------------
// TkvShowResourceData
// ---------------------------------------------------------------------------

TkvShowResourceData::TkvShowResourceData(const Ref<IkvShowResourceDataList>& Owner)
    : FOwner(Owner),
      FResourceLock(new TkvCriticalSection()),
      FAquireLock(new TkvCriticalSection()),
      FResFlagLock(new TkvCriticalSection()) {}

TkvShowResourceData::~TkvShowResourceData() {
  // Does little when the data was already detached before deletion: the animation is stopped, and
  // the empty owner link ends the call.
  DetachFromOwner();
  FTexture = nullptr;
  FPosterFrameTexture = nullptr;
}

TkvShowControllerBase* TkvShowResourceData::ShowController() const {
  // The local reference keeps the list alive during the call.
  const Ref<IkvShowResourceDataList> Owner = OwnerOf(FOwner);
  return Owner != nullptr ? Owner->ShowController() : nullptr;
}

TkvPresentationsRendererBase* TkvShowResourceData::Renderer() const {
  TkvShowControllerBase* Controller = ShowController();
  return Controller != nullptr ? Controller->Renderer() : nullptr;
}

Ref<IkvContext> TkvShowResourceData::Context() const {
  const Ref<IkvShowResourceDataList> Owner = OwnerOf(FOwner);
  return Owner != nullptr ? Owner->Context() : Ref<IkvContext>();
}

void TkvShowResourceData::Lock() {
  FResourceLock->Enter();
  try {
    BeginUpdate();
  } catch (...) {
    // A failed BeginUpdate gives the lock back, since the caller will not call UnLock after an
    // exception.
    FResourceLock->Leave();
    throw;
  }
}

void TkvShowResourceData::UnLock() {
  // Leaves the lock before EndUpdate, so that an announcement held back until then does not run
  // under this level of the lock.
  if (FResourceLock != nullptr) FResourceLock->Leave();
  EndUpdate();
}

bool TkvShowResourceData::TryLock() {
  if (!FResourceLock->TryEnter()) return false;
  try {
    BeginUpdate();
  } catch (...) {
    FResourceLock->Leave();
    throw;
  }
  return true;
}

// Stores the state and, when the data becomes ready, lets the slides of its painters check theirs.
// Detached data ignores the call.
void TkvShowResourceData::SetReady(bool Value) {
  Ref<IkvShowResourceDataList> Owner = OwnerOf(FOwner);
  if (Owner == nullptr) return;
  TkvShowControllerBase* Controller = Owner->ShowController();
  // The controller is locked before the list; code that needs both has to keep this order.
  if (Controller != nullptr) Controller->Lock();
  try {
    TListLock L(Owner.get());
    if (FReady != Value) {
      FReady = Value;
      // Goes over a copy, because CheckReady may lead to painters joining or leaving.
      if (Value)
        for (TkvElementPainter* Painter : std::vector<TkvElementPainter*>(FElementPainterList))
          if (TkvSlide* S = Painter->Slide()) S->CheckReady();
    }
  } catch (...) {
    if (Controller != nullptr) Controller->UnLock();
    throw;
  }
  if (Controller != nullptr) Controller->UnLock();
}

// Adding a painter twice records it once. The result is the number of painters, or 0 for detached
// data, which records nothing.
int32_t TkvShowResourceData::AddPainter(TkvElementPainter* Painter) {
  Ref<IkvShowResourceDataList> Owner = OwnerOf(FOwner);
  if (Owner == nullptr) return 0;
  TListLock L(Owner.get());
  if (std::find(FElementPainterList.begin(), FElementPainterList.end(), Painter) == FElementPainterList.end())
    FElementPainterList.push_back(Painter);
  return static_cast<int32_t>(FElementPainterList.size());
}

int32_t TkvShowResourceData::RemovePainter(TkvElementPainter* Painter) {
  Ref<IkvShowResourceDataList> Owner = OwnerOf(FOwner);
  if (Owner == nullptr) return 0;
  // Decided under the list's lock but carried out after it is released, so the deletion does not
  // run inside the lock.
  bool Free = false;
  int32_t Left;
  {
    TListLock L(Owner.get());
    auto It = std::find(FElementPainterList.begin(), FElementPainterList.end(), Painter);
    if (It != FElementPainterList.end()) FElementPainterList.erase(It);
    Left = static_cast<int32_t>(FElementPainterList.size());
    // Data still held by its creator has FAutoDestroy off and survives without painters until
    // ReleaseHold.
    if (Left == 0 && FAutoDestroy) Free = FreeOrDeferLocked();
  }
  if (Free) TkvGarbageCollector::Delete(this);
  // A local copy, because the object may be gone by now.
  return Left;
}

// Called with the list's lock held. True means the data is already out of the list and the caller
// must delete it after unlocking; false means a prepare is running and EndPrepareBusy will see to
// it.
bool TkvShowResourceData::FreeOrDeferLocked() {
  if (FPrepareBusy > 0) {
    FFreeWhenIdle = true;
    return false;
  }
  DetachFromOwner();
  return true;
}

// Returns a copy, so callers can go through it without the lock while painters come and go.
std::vector<TkvElementPainter*> TkvShowResourceData::ElementPainterList() {
  Ref<IkvShowResourceDataList> Owner = OwnerOf(FOwner);
  if (Owner == nullptr) return FElementPainterList;
  TListLock L(Owner.get());
  return FElementPainterList;
}

// Picks one controller among those painting the data. The list's own controller wins if it paints;
// otherwise the lowest index does, so of controllers 2 and 5 it is 2. A controller that does not
// paint the data is not master.
bool TkvShowResourceData::IsMasterController(TkvShowControllerBase* AShowController) {
  Ref<IkvShowResourceDataList> Owner = OwnerOf(FOwner);
  if (Owner == nullptr || AShowController == nullptr) return false;
  TListLock L(Owner.get());
  TkvShowControllerBase* ListController = Owner->ShowController();
  bool Uses = false;
  // While the list's own controller paints the data it alone is master, so a command reaches
  // the data once.
  bool ListControllerPaints = false;
  int32_t Lowest = AShowController->Index();
  for (TkvElementPainter* Painter : FElementPainterList) {
    TkvShowControllerBase* PainterController = Painter->ShowController();
    if (PainterController == nullptr) continue;
    if (AShowController == ListController && PainterController == ListController) return true;
    if (PainterController == ListController) ListControllerPaints = true;
    if (PainterController == AShowController)
      Uses = true;
    else
      Lowest = std::min(Lowest, PainterController->Index());
  }
  return Uses && !ListControllerPaints && AShowController->Index() == Lowest;
}

// Counts a running prepare under the list's lock, where FreeOrDeferLocked reads the count. Each
// begin needs its EndPrepareBusy, or data whose painters left is not freed.
void TkvShowResourceData::BeginPrepareBusy() {
  Ref<IkvShowResourceDataList> Owner = OwnerOf(FOwner);
  if (Owner == nullptr) {
    ++FPrepareBusy;
    return;
  }
  TListLock L(Owner.get());
  ++FPrepareBusy;
}

// Ends the creator's hold: from here on the data goes with its last painter, or at once if it has
// none. Detached data only gets the flag.
void TkvShowResourceData::ReleaseHold() {
  Ref<IkvShowResourceDataList> Owner = OwnerOf(FOwner);
  if (Owner == nullptr) {
    FAutoDestroy = true;
    return;
  }
  bool Free = false;
  {
    TListLock L(Owner.get());
    FAutoDestroy = true;
    if (FElementPainterList.empty()) Free = FreeOrDeferLocked();
  }
  if (Free) TkvGarbageCollector::Delete(this);
}

void TkvShowResourceData::EndPrepareBusy() {
  Ref<IkvShowResourceDataList> Owner = OwnerOf(FOwner);
  if (Owner == nullptr) {
    --FPrepareBusy;
    return;
  }
  bool Free = false;
  {
    TListLock L(Owner.get());
    --FPrepareBusy;
    // Of several overlapping prepares the last one to end carries out the postponed free.
    if (FPrepareBusy == 0 && FFreeWhenIdle) {
      FFreeWhenIdle = false;
      // A painter may have bound the data again while it was prepared.
      if (FElementPainterList.empty() && FAutoDestroy) {
        // Still under the list's lock, so no painter can find the data between the test and its
        // removal.
        DetachFromOwner();
        Free = true;
      }
    }
  }
  if (Free) TkvGarbageCollector::Delete(this);
}

void TkvShowResourceData::DoGraphComplete(TObject* Sender, int64_t ADuration, bool& DoDefault) {
  (void)Sender;
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr) return;
  // A graph whose duration is not the controller's, or one that ends while nothing plays, leaves
  // DoDefault as the caller set it.
  if (Controller->PlayState() == pbsPlaying && ADuration == Controller->FDuration)
    DoDefault = Controller->GraphComplete();
}

int32_t TkvShowResourceData::AquireCount() {
  std::lock_guard<TkvCriticalSection> L(*FAquireLock);
  return FAquireCount;
}

Ref<IkvTexture> TkvShowResourceData::Texture() {
  TDataLock L(this);
  return FTexture.Get();
}

void TkvShowResourceData::SetTexture(const Ref<IkvTexture>& Value) {
  TDataLock L(this);
  FTexture = Value;
}

Ref<IkvTexture> TkvShowResourceData::PosterFrameTexture() {
  TDataLock L(this);
  return FPosterFrameTexture;
}

void TkvShowResourceData::SetPosterFrameTexture(const Ref<IkvTexture>& Value) {
  TDataLock L(this);
  FPosterFrameTexture = Value;
}

// The base keeps the texture alone and ignores the bitmap.
void TkvShowResourceData::SetPosterFrameAndTexture(TkvBitmap* NewBitmap, const Ref<IkvTexture>& NewTexture) {
  (void)NewBitmap;
  TDataLock L(this);
  FPosterFrameTexture = NewTexture;
}

void TkvShowResourceData::ClearPosterFrame() {
  TDataLock L(this);
  FPosterFrameTexture = nullptr;
}

// Drops what belonged to the lost device and marks the data unprepared. Unlike UnPrepare it leaves
// the animation started.
void TkvShowResourceData::DeviceLost() {
  SetPrepared(false);
  SetTexture(nullptr);
  ClearPosterFrame();
}

bool TkvShowResourceData::Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) {
  (void)Flag;
  (void)Element;
  (void)Resource;
  // Set directly and not through SetReady, so the slides are not asked to check themselves here.
  FReady = true;
  FPrepared = true;
  return false;
}

void TkvShowResourceData::UnPrepare() {
  SetTexture(nullptr);
  ClearPosterFrame();
  FPrepared = false;
  StopAnimation();
}

void TkvShowResourceData::Aquire() {
  std::lock_guard<TkvCriticalSection> L(*FAquireLock);
  ++FAquireCount;
}

void TkvShowResourceData::Release() {
  std::lock_guard<TkvCriticalSection> L(*FAquireLock);
  const int32_t Before = FAquireCount--;
  // Only the step from 1 to 0 unprepares. It happens under the count's lock, so an Aquire on
  // another thread waits until the cleanup is done.
  if (Before == 1) UnPrepare();
}

void TkvShowResourceData::AddResFlags(TkvShowResourceChangeFlags Flags) {
  if (Flags.Empty()) return;
  // The flags have a lock of their own, so a change can be noted without waiting for the resource
  // lock.
  std::lock_guard<TkvCriticalSection> L(*FResFlagLock);
  FResFlags += Flags;
}

void TkvShowResourceData::RemoveResFlags(TkvShowResourceChangeFlags Flags) {
  if (Flags.Empty()) return;
  std::lock_guard<TkvCriticalSection> L(*FResFlagLock);
  FResFlags -= Flags;
}

// Copies and clears the flags in one locked step: a flag added meanwhile is either in this result
// or kept for the next call.
TkvShowResourceChangeFlags TkvShowResourceData::TakeResFlags() {
  TkvShowResourceChangeFlags Taken;
  {
    std::lock_guard<TkvCriticalSection> L(*FResFlagLock);
    Taken = FResFlags;
    FResFlags = {};
  }
  // The controller is notified after the flag lock is released, so its handler may add flags
  // again.
  if (!Taken.Empty())
    if (TkvShowControllerBase* Controller = ShowController()) Controller->NotifyResourceData(this, Taken);
  return Taken;
}

void TkvShowResourceData::ResourceChanged() {
  // Inside an update section the announcement is held back under its flag, and ProcessUpdateFlags
  // calls this method again when the section ends.
  if (!DoUpdateAction(ResourceChangedFlag)) return;
  if (TkvShowControllerBase* Controller = ShowController()) Controller->ResourceDataChanged(this, {});
}

void TkvShowResourceData::ProcessUpdateFlags(uint32_t Flags) {
  if ((Flags & ResourceChangedFlag) != 0) ResourceChanged();
}

void TkvShowResourceData::Changed() {
  // The flag is set before the announcement, so whoever reacts to it already finds the kind of
  // change.
  AddResFlags({cfChanged});
  ResourceChanged();
}

void TkvShowResourceData::DimsChanged() {
  AddResFlags({cfDimsChanged});
  ResourceChanged();
}

void TkvShowResourceData::Invalidate() {
  AddResFlags({cfInvalidate});
  ResourceChanged();
}

void TkvShowResourceData::StartAnimation() {
  // Repeated starts reach the controller once, which keeps its starts and stops in pairs.
  if (FAnimationStarted) return;
  if (TkvShowControllerBase* Controller = ShowController()) Controller->StartAnimation();
  FAnimationStarted = true;
}

void TkvShowResourceData::StopAnimation() {
  if (FAnimationStarted)
    if (TkvShowControllerBase* Controller = ShowController()) Controller->StopAnimation();
  FAnimationStarted = false;
}

void TkvShowResourceData::DoPlay(uint8_t Flags) {
  // Counts the slides showing the data; a play without the shown bit leaves the count alone.
  if ((Flags & PlayFlagShown) != 0) FPlayCount.fetch_add(1);
  Play(Flags);
}

void TkvShowResourceData::DoPause(uint8_t Flags) {
  if ((Flags & PlayFlagShown) != 0) {
    // fetch_sub returns the value before the step, hence the extra 1. With two slides shown,
    // hiding the first goes from 2 to 1 and play continues; hiding the second reaches 0 and
    // pauses. A pause without the shown bit takes effect at once.
    if (FPlayCount.fetch_sub(1) - 1 <= 0) Pause(Flags);
    return;
  }
  Pause(Flags);
}

void TkvShowResourceData::Assign(TkvShowResourceData* Src) {
  if (Src == nullptr) return;
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Src] { return Src->TryLock(); });
  TkvShowControllerBase* Mine = ShowController();
  TkvShowControllerBase* Theirs = Src->ShowController();
  // Prepared state and size are taken over only between two thumbnail controllers; in other cases
  // this data still has to be prepared itself.
  if (Src->Prepared() && Mine != nullptr && Theirs != nullptr && Mine->DisplayMode() == dmThumbs &&
      Theirs->DisplayMode() == dmThumbs) {
    FPrepared = true;
    FWidth = Src->FWidth;
    FHeight = Src->FHeight;
  }
  FPreMultiplied = Src->FPreMultiplied;
  UnLock();
  Src->UnLock();
}

// Takes just the type from the resource; the content is left to Prepare.
void TkvShowResourceData::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Src] { return Src->TryLock(); });
  FResourceType = Src->ResourceType();
  UnLock();
  Src->UnLock();
}

void TkvShowResourceData::DetachFromOwner() {
  // Must come before the link is cleared, because the controller is reached through it.
  StopAnimation();
  Ref<IkvShowResourceDataList> Owner = OwnerOf(FOwner);
  if (Owner == nullptr) return;
  {
    TListLock L(Owner.get());
    // Switched off first, or the last painter leaving in the loop would make RemovePainter free
    // the data a second time.
    FAutoDestroy = false;
    // Each round has to shorten the list: a painter bound here leaves by itself, and one that has
    // moved on to other data is simply dropped.
    while (!FElementPainterList.empty()) {
      TkvElementPainter* Painter = FElementPainterList.back();
      if (Painter->ResourceData() == this)
        Painter->SetResourceData(nullptr);  // leaves the list through RemovePainter
      else
        FElementPainterList.pop_back();
    }
    Owner->RemoveResource(this);
    // Taken inside the list's lock and just for clearing the link. OwnerOf releases this mutex
    // before its callers lock the list, so the two do not block each other.
    std::lock_guard<std::mutex> G(OwnerLock());
    FOwner = nullptr;
  }
}

// Without an element the rectangle is the default one.
TkvVectorRectF TkvShowResourceData::GetPaintRect(TkvSlideElement* Element) {
  return Element != nullptr ? Element->ScreenDims() : TkvVectorRectF();
}

// ---------------------------------------------------------------------------------------------
// Volume
// ---------------------------------------------------------------------------------------------

int32_t TkvShowResourceData::VolumeMix() {
  TkvShowControllerBase* Controller = ShowController();
  // The mix is worked out by the presentation list; without a controller or list it is 0.
  if (Controller == nullptr || Controller->PresentationList() == nullptr) return 0;
  return Controller->PresentationList()->GetVolumeMix(this);
}
