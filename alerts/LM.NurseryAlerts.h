// Nursery alerts: short ids the operator types (a number that calls a parent out of the
// service), shown together on an output's nursery layer, joined by "," and a no-break space
// (U+00A0), on the element "NURSERY_ALERT" of the nursery show controller. With the layer's
// option "Nursery_Attributes"/"Auto_Remove" on, each id goes "Delay" milliseconds after it was
// added; one timer, re-armed to the nearest due time, serves every id. A delay of 4294967295
// means never. Ids compare case-sensitively; adding an id again moves it to the end and
// restarts its time. Time left is measured on the monotonic clock, so a change of the wall
// clock (daylight saving, an adjustment) moves nothing; StartTime stays the local time of the
// addition as the record. Main thread only.
//
// Two global lists, the live output's and the alternate output's, are made by InitAlerts and
// freed by DeInitAlerts (which also frees the running message lists and the tag collection).
#pragma once

#include <cstdint>
#include <memory>

#include "KV.Base.h"
#include "LM.AlertTypes.h"
#include "System.Classes.h"
#include "System.h"

class TkvNurseryAlerts;
class TkvShowController;
class TTimer;

inline constexpr uint32_t NurseryDelayNever = 4294967295u;

class TkvNurseryAlertItem : public TObject {
 public:
  TkvNurseryAlertItem(TkvNurseryAlerts* Parent, const String& AID);

  TkvNurseryAlerts* Parent() const { return FParent; }
  // Milliseconds until the item is due: 4294967295 for a list that never removes, 0 when due.
  uint32_t DurationLeft() const;

  String ID;
  // The local time when the item was made.
  TDateTime StartTime;

 private:
  TkvNurseryAlerts* FParent;
  // The monotonic millisecond tick when the item was made: what its time left is counted from.
  uint64_t FStartTicks;
};

class TkvNurseryAlerts : public TkvObjectList {
 public:
  TkvNurseryAlerts();
  ~TkvNurseryAlerts() override;

  TkvNurseryAlertItem* Items(int32_t Index) const { return static_cast<TkvNurseryAlertItem*>(TkvObjectList::Items(Index)); }
  int32_t Add(TkvNurseryAlertItem* Item) { return TkvObjectList::Add(Item); }

  // An item of the same id goes; the new one is appended with its time starting now.
  void AddNurseryAlert(const String& ID);
  // Nothing (and no text sent) when the id is not listed.
  void RemoveNurseryAlert(const String& ID);
  int32_t IndexOfID(const String& ID) const;
  // Hands the joined ids to the show controller (when set), then calls OnChanged.
  void UpdateNurseryText();

  TkvShowController* ShowController() const { return FShowController; }
  // A controller's first presentation gives Auto_Remove and Delay; the timer is re-armed (items
  // keep their start times, so a shorter delay can make them due at once).
  void SetShowController(TkvShowController* V);
  const TNotifyEvent& OnChanged() const { return FOnChanged; }
  void SetOnChanged(TNotifyEvent Value) { FOnChanged = std::move(Value); }
  uint32_t Delay() const { return FDelay; }
  // Whether the removal timer runs.
  bool HasTimer() const;

 private:
  void ReArmTimer();
  void RemoveDueItems();
  void DoTimer(TObject* Sender);

  std::unique_ptr<TTimer> FTimer;
  TkvShowController* FShowController = nullptr;
  TNotifyEvent FOnChanged;
  uint32_t FDelay = NurseryDelayNever;
};

// The live (atLive) or alternate (atAlt) output's nursery list; nil for any other value or
// outside InitAlerts .. DeInitAlerts.
TkvNurseryAlerts* GetNurseryAlerts(TkvAlertType AlertType);

// The program's start: the two nursery lists and the tag collection.
void InitAlerts();
// The program's end: the running message lists (live first), then the nursery lists and the
// tag collection.
void DeInitAlerts();
