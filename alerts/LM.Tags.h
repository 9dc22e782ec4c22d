// Text tags: named values that text can show and that tell their subscribers when the value
// changes. One process-wide collection (made by InitAlerts, freed by DeInitAlerts) holds the two
// global tags, the time of day "CURRENT_TIME" ("CURRENT TIME", "hh:nn:ss" in the user's format
// settings) and the next schedule item "NEXT_ITEM" ("NEXT ITEM"). A tag is found by its GUID
// text. While a clock tag has subscribers the collection's 500 ms timer (on the main thread)
// refreshes it; without subscribers the timer is off and the caption keeps its last time.
//
// Every tag and the collection guard their fields with a multi-reader, single-writer lock that
// its writer may read again: a name change calls the subscribers under the tag's write lock,
// and a subscriber reads the tag. A subscription is one method of one object (Data and Code);
// subscribing it again stores nothing. Subscribers are called in subscription order with the
// tag, on the thread that changed the value.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "System.Classes.h"
#include "System.ResStrings.h"
#include "System.SyncObjs.h"
#include "System.h"

class TTimer;
class TkvTagCollection;

inline constexpr TResStringRec STagCurrentTime{u"STagCurrentTime", u"CURRENT TIME"};
inline constexpr TResStringRec STagNextItem{u"STagNextItem", u"NEXT ITEM"};

// A change subscription: Event, the method Code of the object Data.
struct TkvTagNotifyEvent {
  TNotifyEvent Event;
  const void* Data = nullptr;
  const void* Code = nullptr;

  bool SameMethod(const TkvTagNotifyEvent& O) const noexcept { return Code && Code == O.Code && Data == O.Data; }
};

class TkvCustomTagItem : public TObject {
 public:
  explicit TkvCustomTagItem(const String& TagGUID);
  // Leaves its collection first.
  ~TkvCustomTagItem() override;

  const String& TagGUID() const { return FTagGUID; }
  virtual String Caption();
  // Tags take no caption from outside.
  virtual void SetCaption(const String&) {}
  // The name, or the tag GUID when the name is empty.
  String Name();
  // A different name is stored and told to the subscribers.
  void SetName(const String& Value);
  TkvTagCollection* Owner();
  // The old collection drops the tag, the new one adds it (each re-checks its timer).
  void SetOwner(TkvTagCollection* Value);
  virtual bool NeedsTimer();
  virtual void DoTimer() {}
  bool IsGlobalTag();
  void SetIsGlobalTag(bool Value);

  void SubscribeToChanges(const TkvTagNotifyEvent& OnChange);
  void UnSubscribeFromchanges(const TkvTagNotifyEvent& OnChange);

 protected:
  // Under the read lock, each subscriber in order with the tag.
  void CallSubscribers();
  int32_t SubscriptionCount();

  TMultiReadExclusiveWriteSynchronizer FLock;

 private:
  friend class TkvTagCollection;
  bool FIsGlobalTag = false;
  TkvTagCollection* FOwner = nullptr;
  std::vector<TkvTagNotifyEvent> FSubscriptions;
  String FTagGUID;
  String FName;
};

// The time of day, refreshed by the collection's timer while it has subscribers.
class TkvTagItem_Clock : public TkvCustomTagItem {
 public:
  explicit TkvTagItem_Clock(const String& TagGUID);

  String Caption() override;
  // True while the clock has a subscriber.
  bool NeedsTimer() override;
  // A new time is told to the subscribers after the lock is released.
  void DoTimer() override;
  // Under the write lock (or in the constructor): the caption becomes the time of day.
  virtual void UpdateCaption();

 protected:
  String FCaption;
};

class TkvTagCollection : public TObject {
 public:
  // With the timer off; the caller adds the global tags (InitAlerts does).
  TkvTagCollection();
  // Frees the timer, then every tag it holds.
  ~TkvTagCollection() override;

  void BeginRead() { FLock.BeginRead(); }
  void EndRead() { FLock.EndRead(); }
  void BeginWrite() { FLock.BeginWrite(); }
  void EndWrite() { FLock.EndWrite(); }

  bool FindTagItemByGUID(const String& TagGUID, TkvCustomTagItem*& TagItem);
  void SubscribeToChanges(const String& TagGUID, const TkvTagNotifyEvent& OnChange);
  void UnSubscribeFromChanges(const String& TagGUID, const TkvTagNotifyEvent& OnChange);
  // The timer runs while some tag needs it.
  void UpdateTimer();
  bool TimerEnabled();

 private:
  friend class TkvCustomTagItem;
  void AddTag(TkvCustomTagItem* Tag);
  void RemoveTag(TkvCustomTagItem* Tag);
  void DoTimer(TObject* Sender);

  TMultiReadExclusiveWriteSynchronizer FLock;
  // By tag GUID, not owning: the collection frees the tags when it is destroyed.
  std::map<String, TkvCustomTagItem*> FTagItems;
  std::unique_ptr<TTimer> FTimer;
};

// The process's collection; nil outside InitAlerts .. DeInitAlerts.
TkvTagCollection* TagCollection();
// A collection with the two global tags (InitAlerts), and its end (DeInitAlerts).
void InitTags();
void FreeTags();
