/*
 * Implements one running alert: the message taken from a template or plain RTF, its own token
 * data, and the state of its scroll passes. An item made for a list shares the list's lock and
 * parent link, so both can be used from either side without a second lock. The layer reports a
 * pass through FinishedScrolling, which counts it down, and MessageFinished then tells the list
 * whether the alert may go. Setters that notify call Changed after releasing the lock they took.
 */
#include "LM.MessageAlertsItem.h"

#include <algorithm>
#include <mutex>

#include "KV.AdvEditRTF.h"
#include "LM.Alerts.h"
#include "LM.MessageAlerts.h"
#include "LM.TokenData.h"
#include "System.Clock.h"

namespace {

using TGuard = std::lock_guard<TkvCriticalSection>;

// The engine's plain text on one line: a text of one paragraph keeps its line end, and a
// paragraph may hold breaks of its own; every run of breaks and blanks between words becomes
// one blank.
String OneLine(const String& Text) {
  // A break is only remembered and written as one blank before the next character. "Wet\r\n
  // floor\r" becomes "Wet floor": leading breaks are dropped because R is still empty, trailing
  // ones because no character follows.
  String R;
  bool Break = false;
  for (char16_t C : Text) {
    if (C == u'\r' || C == u'\n' || C == u'\x2029' || C == u'\x2028' || C == u' ') {
      Break = true;
      continue;
    }
    if (Break && !R.empty()) R += u' ';
    Break = false;
    R += C;
  }
  return R;
}

}  // namespace

// Without a parent the item gets a null parent link and a lock of its own, so the same code works
// for an item outside a list.
TkvMessageAlertItem::TkvMessageAlertItem(TkvMessageAlerts* Parent, const String& AID)
    : FParent(Parent ? Parent->ParentCell() : std::make_shared<std::atomic<TkvMessageAlerts*>>(nullptr)),
      FLock(Parent ? Parent->LockObject() : MakeRef<TkvCriticalSection>()),
      FID(AID),
      FInstanceID(TGUID::NewGuid()),
      FCreationTime(double(ClockTicks())),
      FTokenData(std::make_unique<TkvTokenData>()) {
  FTokenData->SetEditMode(temDisplay);
}

// The list's references hold the item, so none of them can name it here.
TkvMessageAlertItem::~TkvMessageAlertItem() = default;

bool TkvMessageAlertItem::Current() {
  TkvMessageAlerts* P = Parent();
  return P && P->CurrentMessage().get() == this;
}

// Acts only on a real change. Passing false to an item that is not current does nothing, so it
// cannot displace another alert; passing false to the current one leaves the list with no current
// alert. SetPriority and SetNext follow the same pattern.
void TkvMessageAlertItem::SetCurrent(bool Value) {
  TkvMessageAlerts* P = Parent();
  if (P && Value != Current()) P->SetCurrentMessage(Value ? Ref<IkvMessageAlertItem>(this) : nullptr);
}

bool TkvMessageAlertItem::Priority() {
  TkvMessageAlerts* P = Parent();
  return P && P->PriorityMessage().get() == this;
}

void TkvMessageAlertItem::SetPriority(bool Value) {
  TkvMessageAlerts* P = Parent();
  if (P && Value != Priority()) P->SetPriorityMessage(Value ? Ref<IkvMessageAlertItem>(this) : nullptr);
}

bool TkvMessageAlertItem::Next() {
  TkvMessageAlerts* P = Parent();
  return P && P->NextMessage().get() == this;
}

void TkvMessageAlertItem::SetNext(bool Value) {
  TkvMessageAlerts* P = Parent();
  if (P && Value != Next()) P->SetNextMessage(Value ? Ref<IkvMessageAlertItem>(this) : nullptr);
}

// Each getter returns a copy made while the lock is held, so a text or handler can be used after
// another thread has replaced it.
#define LMR_LOCKED_FIELD(Type, Name, Field)             \
  Type TkvMessageAlertItem::Name() {                     \
    TGuard L(*FLock);                                    \
    return Field;                                        \
  }

LMR_LOCKED_FIELD(int64_t, RowId, FRowId)
LMR_LOCKED_FIELD(TkvAlertType, AlertType, FAlertType)
LMR_LOCKED_FIELD(String, Name, FName)
LMR_LOCKED_FIELD(String, RTF, FRTF)
LMR_LOCKED_FIELD(TkvAlertDisplayType, DisplayType, FDisplayType)
LMR_LOCKED_FIELD(int32_t, TextAlignment, FTextAlignment)
LMR_LOCKED_FIELD(TkvAlertEndType, ExpirationType, FExpirationType)
LMR_LOCKED_FIELD(String, EndToken, FEndToken)
LMR_LOCKED_FIELD(int32_t, RepeatCount, FRepeatCount)
LMR_LOCKED_FIELD(String, ID, FID)
LMR_LOCKED_FIELD(TGUID, InstanceID, FInstanceID)
LMR_LOCKED_FIELD(double, CreationTime, FCreationTime)
LMR_LOCKED_FIELD(bool, Scrolling, FScrolling)
LMR_LOCKED_FIELD(bool, ScrollCompleted, FScrollCompleted)
LMR_LOCKED_FIELD(TNotifyEvent, OnChange, FOnChange)

#undef LMR_LOCKED_FIELD

void TkvMessageAlertItem::SetRowId(int64_t Value) {
  TGuard L(*FLock);
  FRowId = Value;
}

void TkvMessageAlertItem::SetAlertType(TkvAlertType Value) {
  TGuard L(*FLock);
  FAlertType = Value;
}

void TkvMessageAlertItem::SetName(const String& Value) {
  TGuard L(*FLock);
  FName = Value;
}

void TkvMessageAlertItem::SetRTF(const String& Value) {
  TGuard L(*FLock);
  FRTF = Value;
  // Caption is worked out from the RTF on demand and must be built again for the new text.
  FCaptionDone = false;
}

void TkvMessageAlertItem::SetDisplayType(TkvAlertDisplayType Value) {
  TGuard L(*FLock);
  FDisplayType = Value;
}

void TkvMessageAlertItem::SetTextAlignment(int32_t Value) {
  TGuard L(*FLock);
  FTextAlignment = Value;
}

void TkvMessageAlertItem::SetExpirationType(TkvAlertEndType Value) {
  TGuard L(*FLock);
  FExpirationType = Value;
}

void TkvMessageAlertItem::SetEndToken(const String& Value) {
  TGuard L(*FLock);
  FEndToken = Value;
}

void TkvMessageAlertItem::SetRepeatCount(int32_t Value) {
  {
    TGuard L(*FLock);
    // Items that end manually or by token ignore the count, so the expiration type has to be set
    // first.
    if (FExpirationType != etDuration || Value == FRepeatCount) return;
    FRepeatCount = Value;
  }
  Changed();
}

// Reads, changes and stores the count under one lock, so a pass ending on another thread is not
// lost in between. With count 3, Delta -5 and Minimum 0, the sum -2 is raised to 0. Items without
// a duration return their stored count unchanged.
int32_t TkvMessageAlertItem::AdjustRepeatCount(int32_t Delta, int32_t Minimum) {
  int32_t Result;
  {
    TGuard L(*FLock);
    if (FExpirationType != etDuration) return FRepeatCount;
    // Added in 64 bits, as a count near the 32-bit limit would overflow; the clamp brings the
    // result back into range.
    const int64_t Wanted = std::max<int64_t>(int64_t(FRepeatCount) + Delta, Minimum);
    Result = int32_t(std::clamp<int64_t>(Wanted, INT32_MIN, INT32_MAX));
    if (Result == FRepeatCount) return Result;
    FRepeatCount = Result;
  }
  Changed();
  return Result;
}

void TkvMessageAlertItem::SetScrolling(bool Value) {
  TGuard L(*FLock);
  FScrolling = Value;
}

void TkvMessageAlertItem::SetScrollCompleted(bool Value) {
  TGuard L(*FLock);
  FScrollCompleted = Value;
}

// Call with the lock held. Only a count of exactly 0 ends a duration item: a negative one moves
// further from 0 with each pass and keeps running. An etManual item is done only through
// FMessageFinished.
bool TkvMessageAlertItem::IsDone() {
  if (FMessageFinished) return true;
  if (FExpirationType == etDuration) return FRepeatCount == 0;
  return FExpirationType == etTimeToken && EndTokenExpired();
}

bool TkvMessageAlertItem::EndTokenExpired() {
  TkvTokenDictionary& Tokens = FTokenData->LockData();
  auto It = Tokens.find(FEndToken);
  // An end token missing from the item's token data counts as not expired, so the alert goes on
  // running.
  const bool Expired = It != Tokens.end() && It->second->Expired;
  FTokenData->UnLockData();
  return Expired;
}

bool TkvMessageAlertItem::MessageFinished() {
  TGuard L(*FLock);
  // An alert that is done but in the middle of a pass is not finished yet. One removed while
  // scrolling therefore stays until FinishedScrolling marks the pass completed.
  return IsDone() && (FScrollCompleted || !FScrolling);
}

void TkvMessageAlertItem::SetMessageFinished(bool Value) {
  TGuard L(*FLock);
  FMessageFinished = Value;
}

String TkvMessageAlertItem::Caption() {
  TGuard L(*FLock);
  // A flag marks the cached caption as valid. Text without visible characters falls back to the
  // ID, so a row still has something to show.
  if (!FCaptionDone) {
    FCaption = OneLine(RTFToPlainText(FRTF, true));
    if (FCaption.empty()) FCaption = FID;
    FCaptionDone = true;
  }
  return FCaption;
}

void TkvMessageAlertItem::SetOnChange(const TNotifyEvent& Value) {
  TNotifyEvent Old;
  TGuard L(*FLock);
  // The old event goes after the lock (its captures may hold anything).
  Old = std::move(FOnChange);
  FOnChange = Value;
}

void TkvMessageAlertItem::FinishedScrolling() {
  bool Counted = false;
  {
    TGuard L(*FLock);
    FScrolling = false;
    // This mark makes the list's GetNextMessage move on at its next call.
    FScrollCompleted = true;
    if (FExpirationType == etDuration) {
      // A count of 3 goes to 2, 1 and 0 over three passes; at 0 IsDone answers true and the alert
      // can be removed.
      FRepeatCount -= 1;
      Counted = true;
    }
  }
  if (Counted) Changed();
}

void TkvMessageAlertItem::Changed() {
  // The handler is copied under the lock and called without it, so it may replace OnChange.
  // Callers should not hold the lock here.
  TNotifyEvent Event = OnChange();
  if (Event) Event(this);
}

Ref<IkvMessageAlertItem> CreateMessageAlertItem(TkvMessageAlerts* Parent, const String& ID, const TkvAlert& Alert,
                                                TkvTokenData* TokenData) {
  auto Item = MakeRef<TkvMessageAlertItem>(Parent, ID);
  Item->SetRowId(Alert.RowId());
  Item->SetAlertType(Alert.AlertType());
  Item->SetName(Alert.Name());
  Item->SetRTF(Alert.RTF());
  Item->SetDisplayType(Alert.DisplayType());
  Item->SetTextAlignment(int32_t(Alert.TextAlignment()));
  // Must come before SetRepeatCount, which ignores the value unless the type is already
  // etDuration.
  Item->SetExpirationType(Alert.ExpirationType());
  Item->SetEndToken(Alert.EndToken());
  Item->SetRepeatCount(Alert.RepeatCount());
  // With null the item keeps the token data it was created with.
  if (TokenData) Item->TokenData()->Assign(*TokenData);
  return Item;
}

Ref<IkvMessageAlertItem> CreateMessageAlertItem(TkvMessageAlerts* Parent, const String& ID, const String& RTF,
                                                int32_t RepeatCount, TkvTokenData* TokenData) {
  auto Item = MakeRef<TkvMessageAlertItem>(Parent, ID);
  Item->SetRTF(RTF);
  // A RepeatCount of -1 means none was given: the end type and count of a new item stay as they
  // are.
  if (RepeatCount != -1) {
    // Only a duration item takes a repeat count.
    Item->SetExpirationType(etDuration);
    Item->SetRepeatCount(RepeatCount);
  }
  if (TokenData) Item->TokenData()->Assign(*TokenData);
  return Item;
}
