// One running message alert: a message waiting for, or shown on, an output's message layer.
// Its template values (Part of the alerts database's record), its own token set in display
// mode, and the state flags the layer moves it through: Scrolling (set on every paint while it
// shows), ScrollCompleted (a pass has ended) and the finished flag (the operator removed it).
// MessageFinished is true when the item is done (the finished flag, no passes left for a
// duration item, or the end token expired for a time-token item) and no pass is running.
//
// Locking: the render thread writes Scrolling and runs FinishedScrolling while the main thread
// adjusts the repeat count and the list moves its references, so every field is read and
// written under one lock: the owning list's (recursive) lock, taken when the item is made, or
// the item's own for an item made without a list. OnChange is stored, copied and cleared under
// it and always called after it is released, on the thread that made the change.
//
// A repeat count of -1 (all bits) given to CreateMessageAlertItem means "no duration".
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "KV.CriticalSection.h"
#include "LM.AlertTypes.h"
#include "LM.MessageAlertsBase.h"
#include "System.Classes.h"
#include "System.h"

class TkvAlert;
class TkvMessageAlerts;
class TkvTokenData;

inline constexpr TGUID IID_IkvMessageAlertItem{0x25B65ADF, 0x5C3F, 0x4599, {0x96, 0xC9, 0xF1, 0x40, 0xB2, 0x9D, 0x80, 0x1F}};

class IkvMessageAlertItem : public IkvMessageAlertItemBase {
 public:
  virtual TkvMessageAlerts* Parent() = 0;
  // Whether the list holds this very item as its current, priority or next alert; writing a
  // different value forwards to the list's setter with this item or none.
  virtual bool Current() = 0;
  virtual void SetCurrent(bool Value) = 0;
  virtual bool Priority() = 0;
  virtual void SetPriority(bool Value) = 0;
  virtual bool Next() = 0;
  virtual void SetNext(bool Value) = 0;
  // The template's row id, 0 for a plain text.
  virtual int64_t RowId() = 0;
  virtual void SetRowId(int64_t Value) = 0;
  virtual TkvAlertType AlertType() = 0;
  virtual void SetAlertType(TkvAlertType Value) = 0;
  virtual String Name() = 0;
  virtual void SetName(const String& Value) = 0;
  virtual void SetRTF(const String& Value) = 0;
  virtual void SetDisplayType(TkvAlertDisplayType Value) = 0;
  virtual void SetTextAlignment(int32_t Value) = 0;
  virtual TkvAlertEndType ExpirationType() = 0;
  virtual void SetExpirationType(TkvAlertEndType Value) = 0;
  virtual String EndToken() = 0;
  virtual void SetEndToken(const String& Value) = 0;
  virtual int32_t RepeatCount() = 0;
  // Stored, and OnChange called, only when it differs and the end type is etDuration.
  virtual void SetRepeatCount(int32_t Value) = 0;
  // One locked step: a duration item's count moved by Delta, never below Minimum; the new
  // count (the unchanged one for other end types).
  virtual int32_t AdjustRepeatCount(int32_t Delta, int32_t Minimum) = 0;
  // The id by which the list finds, replaces and removes the item.
  virtual String ID() = 0;
  // The monotonic millisecond tick when the item was made.
  virtual double CreationTime() = 0;
  virtual bool Scrolling() = 0;
  virtual bool ScrollCompleted() = 0;
  virtual void SetScrollCompleted(bool Value) = 0;
  virtual bool MessageFinished() = 0;
  // Sets the finished flag.
  virtual void SetMessageFinished(bool Value) = 0;
  // The message's plain text on one line (cached), else the id.
  virtual String Caption() = 0;
  virtual TNotifyEvent OnChange() = 0;
  virtual void SetOnChange(const TNotifyEvent& Value) = 0;
  // OnChange with the item, when assigned.
  virtual void Changed() = 0;
};

class TkvMessageAlertItem : public TInterfacedObject, public IkvMessageAlertItem {
 public:
  // A scrolling, manually ended item of Parent (none: a detached item with a lock of its own).
  TkvMessageAlertItem(TkvMessageAlerts* Parent, const String& AID);
  ~TkvMessageAlertItem() override;

  TkvMessageAlerts* Parent() override { return FParent->load(std::memory_order_acquire); }
  bool Current() override;
  void SetCurrent(bool Value) override;
  bool Priority() override;
  void SetPriority(bool Value) override;
  bool Next() override;
  void SetNext(bool Value) override;
  int64_t RowId() override;
  void SetRowId(int64_t Value) override;
  TkvAlertType AlertType() override;
  void SetAlertType(TkvAlertType Value) override;
  String Name() override;
  void SetName(const String& Value) override;
  String RTF() override;
  void SetRTF(const String& Value) override;
  TkvAlertDisplayType DisplayType() override;
  void SetDisplayType(TkvAlertDisplayType Value) override;
  int32_t TextAlignment() override;
  void SetTextAlignment(int32_t Value) override;
  TkvAlertEndType ExpirationType() override;
  void SetExpirationType(TkvAlertEndType Value) override;
  String EndToken() override;
  void SetEndToken(const String& Value) override;
  int32_t RepeatCount() override;
  void SetRepeatCount(int32_t Value) override;
  int32_t AdjustRepeatCount(int32_t Delta, int32_t Minimum) override;
  String ID() override;
  TGUID InstanceID() override;
  double CreationTime() override;
  bool Scrolling() override;
  void SetScrolling(bool Value) override;
  bool ScrollCompleted() override;
  void SetScrollCompleted(bool Value) override;
  bool MessageFinished() override;
  void SetMessageFinished(bool Value) override;
  String Caption() override;
  TkvTokenData* TokenData() override { return FTokenData.get(); }
  TNotifyEvent OnChange() override;
  void SetOnChange(const TNotifyEvent& Value) override;
  void FinishedScrolling() override;
  void Changed() override;

 private:
  friend class TkvMessageAlerts;
  // MessageFinished for the owning list, which holds the lock it shares with its items.
  bool MessageFinishedLocked() {
    return (FMessageFinished || (FExpirationType == etDuration && FRepeatCount == 0) ||
            (FExpirationType == etTimeToken && EndTokenExpired())) &&
           (FScrollCompleted || !FScrolling);
  }
  // Under FLock: the item is done (not asking whether a pass runs).
  bool IsDone();
  bool EndTokenExpired();

  // The list's own cell, which it clears when it is destroyed: every item it made, in the list
  // or not, then names no list.
  std::shared_ptr<std::atomic<TkvMessageAlerts*>> FParent;
  // FLock guards every field below but FTokenData's contents (the set has its own lock).
  Ref<TkvCriticalSection> FLock;
  int64_t FRowId = 0;
  TkvAlertType FAlertType = atLive;
  String FName;
  String FRTF;
  TkvAlertDisplayType FDisplayType = dtScrolling;
  int32_t FTextAlignment = 0;
  TkvAlertEndType FExpirationType = etManual;
  String FEndToken;
  int32_t FRepeatCount = 0;
  String FID;
  TGUID FInstanceID;
  double FCreationTime;
  String FCaption;
  bool FCaptionDone = false;
  bool FScrolling = false;
  bool FScrollCompleted = false;
  bool FMessageFinished = false;
  std::unique_ptr<TkvTokenData> FTokenData;
  TNotifyEvent FOnChange;
};

// A new item of Parent copied from the template Alert; with TokenData its token set becomes a
// copy of it.
Ref<IkvMessageAlertItem> CreateMessageAlertItem(TkvMessageAlerts* Parent, const String& ID, const TkvAlert& Alert,
                                                TkvTokenData* TokenData);
// A new item showing RTF; a RepeatCount other than -1 makes it a duration item of that many
// passes.
Ref<IkvMessageAlertItem> CreateMessageAlertItem(TkvMessageAlerts* Parent, const String& ID, const String& RTF,
                                                int32_t RepeatCount, TkvTokenData* TokenData);
