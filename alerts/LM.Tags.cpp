/*
 * Implements named text tags that call their subscribers on a change, and the collection that
 * finds them by GUID and drives their timer. Subscribing or changing a tag's owner makes the
 * collection ask its tags again whether one needs the timer; a tick then goes to those that do,
 * and the clock tag passes it on only if its text changed. Tags and collection each have their own
 * lock, and InitTags builds the process-wide set that FreeTags destroys.
 */
#include "LM.Tags.h"

#include <algorithm>

#include "FMX.Types.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"

namespace {

// Ties the lock to a scope, so the early returns in the methods below release it too.
class TReadLock {
 public:
  explicit TReadLock(TMultiReadExclusiveWriteSynchronizer& L) : FL(L) { FL.BeginRead(); }
  ~TReadLock() { FL.EndRead(); }
  TReadLock(const TReadLock&) = delete;
  TReadLock& operator=(const TReadLock&) = delete;

 private:
  TMultiReadExclusiveWriteSynchronizer& FL;
};

class TWriteLock {
 public:
  explicit TWriteLock(TMultiReadExclusiveWriteSynchronizer& L) : FL(L) { FL.BeginWrite(); }
  ~TWriteLock() { FL.EndWrite(); }
  TWriteLock(const TWriteLock&) = delete;
  TWriteLock& operator=(const TWriteLock&) = delete;

 private:
  TMultiReadExclusiveWriteSynchronizer& FL;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TkvCustomTagItem
// ---------------------------------------------------------------------------------------------

TkvCustomTagItem::TkvCustomTagItem(const String& TagGUID) : FTagGUID(TagGUID) {}

// By now the derived part is gone, but RemoveTag takes the tag out of the map before the timer
// check asks the tags, so NeedsTimer is not called on this one.
TkvCustomTagItem::~TkvCustomTagItem() { SetOwner(nullptr); }

String TkvCustomTagItem::Caption() { return String(); }

String TkvCustomTagItem::Name() {
  TReadLock L(FLock);
  return FName.empty() ? FTagGUID : FName;
}

void TkvCustomTagItem::SetName(const String& Value) {
  TWriteLock L(FLock);
  // Compares the stored name, not the GUID that Name() falls back to, so setting the GUID text as
  // the name of an unnamed tag still counts as a change.
  if (Value == FName) return;
  FName = Value;
  CallSubscribers();
}

TkvTagCollection* TkvCustomTagItem::Owner() {
  TReadLock L(FLock);
  return FOwner;
}

void TkvCustomTagItem::SetOwner(TkvTagCollection* Value) {
  TWriteLock L(FLock);
  if (Value == FOwner) return;
  TkvTagCollection* Old = FOwner;
  // The new owner is stored before either collection is called, and the write lock is held through
  // both calls; the timer check inside AddTag may read this tag again on the same thread.
  FOwner = Value;
  if (Old) Old->RemoveTag(this);
  if (Value) Value->AddTag(this);
}

bool TkvCustomTagItem::NeedsTimer() { return false; }

bool TkvCustomTagItem::IsGlobalTag() {
  TReadLock L(FLock);
  return FIsGlobalTag;
}

void TkvCustomTagItem::SetIsGlobalTag(bool Value) {
  TWriteLock L(FLock);
  FIsGlobalTag = Value;
}

void TkvCustomTagItem::SubscribeToChanges(const TkvTagNotifyEvent& OnChange) {
  TkvTagCollection* Collection;
  {
    TWriteLock L(FLock);
    if (std::any_of(FSubscriptions.begin(), FSubscriptions.end(),
                    [&](const TkvTagNotifyEvent& E) { return E.SameMethod(OnChange); }))
      return;
    FSubscriptions.push_back(OnChange);
    // The owner is copied under the lock and called after its release, since UpdateTimer takes the
    // collection's lock and then reads the tags, this one included.
    Collection = FOwner;
  }
  if (Collection) Collection->UpdateTimer();
}

void TkvCustomTagItem::UnSubscribeFromchanges(const TkvTagNotifyEvent& OnChange) {
  TkvTagCollection* Collection;
  {
    TWriteLock L(FLock);
    auto It = std::find_if(FSubscriptions.begin(), FSubscriptions.end(),
                           [&](const TkvTagNotifyEvent& E) { return E.SameMethod(OnChange); });
    // An unknown subscription ends here, without a timer check.
    if (It == FSubscriptions.end()) return;
    FSubscriptions.erase(It);
    Collection = FOwner;
  }
  if (Collection) Collection->UpdateTimer();
}

int32_t TkvCustomTagItem::SubscriptionCount() {
  TReadLock L(FLock);
  return int32_t(FSubscriptions.size());
}

void TkvCustomTagItem::CallSubscribers() {
  TReadLock L(FLock);
  // A copy: a subscriber may subscribe or unsubscribe while it is called.
  const std::vector<TkvTagNotifyEvent> Events = FSubscriptions;
  // Because the round runs over the copy, a subscription added or removed during it takes effect
  // from the next change; one removed midway is still called this time.
  for (const TkvTagNotifyEvent& E : Events)
    if (E.Event) E.Event(this);
}

// ---------------------------------------------------------------------------------------------
// TkvTagItem_Clock
// ---------------------------------------------------------------------------------------------

TkvTagItem_Clock::TkvTagItem_Clock(const String& TagGUID) : TkvCustomTagItem(TagGUID) { UpdateCaption(); }

String TkvTagItem_Clock::Caption() {
  TReadLock L(FLock);
  return FCaption;
}

bool TkvTagItem_Clock::NeedsTimer() { return SubscriptionCount() > 0; }

// Takes no lock itself, so callers other than the constructor must hold the write lock.
void TkvTagItem_Clock::UpdateCaption() { FCaption = FormatDateTime(u"hh:nn:ss", Now()); }

void TkvTagItem_Clock::DoTimer() {
  bool Changed;
  {
    TWriteLock L(FLock);
    const String Old = FCaption;
    UpdateCaption();
    // The text has whole seconds but ticks come every half second, so about every other tick finds
    // the same text: at 10:00:00.2 and 10:00:00.7 it is 10:00:00 both times, and the second tick
    // calls nobody.
    Changed = FCaption != Old;
  }
  if (Changed) CallSubscribers();
}

// ---------------------------------------------------------------------------------------------
// TkvTagCollection
// ---------------------------------------------------------------------------------------------

TkvTagCollection::TkvTagCollection() : FTimer(std::make_unique<TTimer>(nullptr)) {
  // Stays off until UpdateTimer finds a tag that needs it.
  FTimer->SetEnabled(false);
  FTimer->SetInterval(500);
  FTimer->SetOnTimer([this](TObject* Sender) { DoTimer(Sender); });
}

TkvTagCollection::~TkvTagCollection() {
  FTimer.reset();
  std::map<String, TkvCustomTagItem*> Tags;
  {
    TWriteLock L(FLock);
    // The tags are moved to a local map, so the collection is already empty while they are deleted
    // without its lock.
    Tags.swap(FTagItems);
  }
  for (auto& [GUID, Tag] : Tags) {
    {
      // Cleared first, so that the tag does not try to leave this collection.
      TWriteLock L(Tag->FLock);
      Tag->FOwner = nullptr;
    }
    // The lock just used is a member of the tag, so its guard's scope has to end before this
    // deletion.
    delete Tag;
  }
}

// The lock ends with the call and the pointer carries no ownership; a caller can hold BeginRead
// around the call and its use to keep other threads from removing the tag meanwhile.
bool TkvTagCollection::FindTagItemByGUID(const String& TagGUID, TkvCustomTagItem*& TagItem) {
  TReadLock L(FLock);
  auto It = FTagItems.find(TagGUID);
  TagItem = It == FTagItems.end() ? nullptr : It->second;
  return TagItem != nullptr;
}

void TkvTagCollection::SubscribeToChanges(const String& TagGUID, const TkvTagNotifyEvent& OnChange) {
  TReadLock L(FLock);
  auto It = FTagItems.find(TagGUID);
  if (It != FTagItems.end()) It->second->SubscribeToChanges(OnChange);
}

void TkvTagCollection::UnSubscribeFromChanges(const String& TagGUID, const TkvTagNotifyEvent& OnChange) {
  TReadLock L(FLock);
  auto It = FTagItems.find(TagGUID);
  if (It != FTagItems.end()) It->second->UnSubscribeFromchanges(OnChange);
}

void TkvTagCollection::AddTag(TkvCustomTagItem* Tag) {
  {
    TWriteLock L(FLock);
    FTagItems[Tag->TagGUID()] = Tag;
  }
  UpdateTimer();
}

void TkvTagCollection::RemoveTag(TkvCustomTagItem* Tag) {
  {
    TWriteLock L(FLock);
    auto It = FTagItems.find(Tag->TagGUID());
    // A later tag with the same GUID may have taken the entry in AddTag; the pointer check keeps
    // the earlier tag from removing its successor.
    if (It != FTagItems.end() && It->second == Tag) FTagItems.erase(It);
  }
  UpdateTimer();
}

// Works the answer out afresh from all tags instead of counting, so repeated or extra calls do no
// harm. With an empty collection the timer goes off.
void TkvTagCollection::UpdateTimer() {
  bool Wanted = false;
  {
    TReadLock L(FLock);
    for (auto& Entry : FTagItems)
      if (Entry.second->NeedsTimer()) Wanted = true;
  }
  if (FTimer) FTimer->SetEnabled(Wanted);
}

bool TkvTagCollection::TimerEnabled() { return FTimer && FTimer->Enabled(); }

void TkvTagCollection::DoTimer(TObject*) {
  // The tags are called after the collection's lock: a tag's subscriber may reach the
  // collection again.
  std::vector<TkvCustomTagItem*> Due;
  {
    TReadLock L(FLock);
    for (auto& Entry : FTagItems)
      if (Entry.second->NeedsTimer()) Due.push_back(Entry.second);
  }
  for (TkvCustomTagItem* Tag : Due) Tag->DoTimer();
}

// ---------------------------------------------------------------------------------------------
// The process's collection
// ---------------------------------------------------------------------------------------------

namespace {

std::unique_ptr<TkvTagCollection> GTags;

}  // namespace

TkvTagCollection* TagCollection() { return GTags.get(); }

void InitTags() {
  // A second call keeps the existing collection and its subscriptions.
  if (GTags) return;
  GTags = std::make_unique<TkvTagCollection>();
  auto* Clock = new TkvTagItem_Clock(u"CURRENT_TIME");
  Clock->SetName(LoadResString(STagCurrentTime));
  Clock->SetIsGlobalTag(true);
  // Comes last, once name and global flag are set, so the tag is complete when others can find it;
  // from here the collection's destructor deletes it.
  Clock->SetOwner(GTags.get());
  // A plain base tag: its caption is empty and it never asks for the timer.
  auto* Next = new TkvCustomTagItem(u"NEXT_ITEM");
  Next->SetName(LoadResString(STagNextItem));
  Next->SetIsGlobalTag(true);
  Next->SetOwner(GTags.get());
}

void FreeTags() { GTags.reset(); }
