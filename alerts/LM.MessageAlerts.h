// The running message alerts of one output: the list the message layer asks, on every paint on
// the render thread, which alert to show (GetNextMessage), and the operator's current, priority
// and next choice. One global list per output kind (live, fold-back, alternate), made on first
// use by GetMessageAlerts; a window may also make a private one.
//
// Rules: a priority alert that is not finished is shown again after every pass; a next alert is
// shown after the current pass; otherwise the alerts take turns in list order. Finished alerts
// (no passes left, token expired, removed by the operator) are removed by the list itself on the
// main thread. FLock (recursive) guards everything; every operation takes it.
//
// Batches: BeginUpdate takes the lock, EndUpdate releases it; a batch that added or removed an
// alert notifies, after the release, PresentationOnChanged and then OnChanged with the list: at
// once on the main thread, through the list's own message handle (message 1) from any other.
// Message 2 removes the finished alerts on the main thread. The items' OnChange for a change of
// the current, priority or next reference (the new item, then the old) runs on the changing
// thread once the batch has ended and the lock is released. EndUpdate without BeginUpdate
// raises "Unbalanced BeginUpdate EndUpdate".
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "KV.CriticalSection.h"
#include "LM.AlertTypes.h"
#include "LM.MessageAlertsBase.h"
#include "LM.MessageAlertsItem.h"
#include "System.Classes.h"
#include "System.h"

class IkvMsgHandle;
class IkvMsgHandleMsg;
class TkvAlert;
class TkvTokenData;

class TkvMessageAlerts : public TObject, public TkvMessageAlertsBase {
 public:
  TkvMessageAlerts();
  ~TkvMessageAlerts() override;

  int32_t Count();
  Ref<IkvMessageAlertItem> Items(int32_t Index);
  void SetOnChanged(const TNotifyEvent& Value);
  TNotifyEvent PresentationOnChanged();
  void SetPresentationOnChanged(const TNotifyEvent& Value);
  Ref<IkvMessageAlertItem> CurrentMessage();
  // Nothing when V is current already; else V becomes current and the next choice is cleared.
  void SetCurrentMessage(const Ref<IkvMessageAlertItem>& V);
  Ref<IkvMessageAlertItem> PriorityMessage();
  // V becomes current at once unless another alert is scrolling on a showing layer; the next
  // choice is cleared.
  void SetPriorityMessage(const Ref<IkvMessageAlertItem>& V);
  Ref<IkvMessageAlertItem> NextMessage();
  // V waits for the pass of a scrolling alert on a showing layer, else becomes current at once;
  // the priority is cleared.
  void SetNextMessage(const Ref<IkvMessageAlertItem>& V);
  // The current alert's RTF, else empty.
  String CurrentMessageRTF();
  bool AutoRemoveFinishedMessages();
  void SetAutoRemoveFinishedMessages(bool Value);
  bool HasMessageToShow();
  bool Visible();
  // A change calls PresentationOnChanged (not OnChanged).
  void SetVisible(bool Value);
  bool Showing() override;

  // In one batch: an alert of the same id is removed, the new one appended.
  void AddMessageAlert(const String& ID, const TkvAlert& Alert, TkvTokenData* TokenData);
  void AddMessageAlert(const String& ID, const String& RTF, int32_t RepeatCount, TkvTokenData* TokenData);
  // The current alert is marked finished (a static one also completed) and stays current until
  // the layer moves on; the next and priority choices naming it are cleared.
  void RemoveMessageAlert(const String& ID);
  int32_t IndexOfID(const String& ID);
  Ref<IkvMessageAlertItem> ItemByID(const String& ID);
  Ref<IkvMessageAlertItem> GetMessageAlertItem(int32_t Index);

  Ref<IkvMessageAlertItemBase> GetNextMessage() override;
  void ResetCurrent() override;

  void BeginUpdate();
  void EndUpdate();

  // The lock the list's items share.
  Ref<TkvCriticalSection> LockObject() const { return FLock; }
  // The parent link the list's items share; null once the list is destroyed.
  std::shared_ptr<std::atomic<TkvMessageAlerts*>> ParentCell() const { return FParentCell; }

 private:
  // Under FLock.
  Ref<IkvMessageAlertItem> SelectNext();
  void CheckFinished();
  void RemoveFinished();
  void RemoveItem(const String& ID);
  void ReplaceQuietly(Ref<IkvMessageAlertItem>& Field, const Ref<IkvMessageAlertItem>& V);
  void Notify();
  void DoMsg(const Ref<IkvMsgHandleMsg>& Msg);

  std::vector<Ref<IkvMessageAlertItem>> FMessageAlerts;
  // FLock guards every field below and the fields of the list's items.
  Ref<TkvCriticalSection> FLock;
  int32_t FUpdating = 0;
  bool FChanging = false;
  TNotifyEvent FOnChanged;
  TNotifyEvent FPresentationOnChanged;
  bool FAutoRemoveFinishedMessages = true;
  bool FVisible = true;
  Ref<IkvMsgHandle> FMsgHandle;
  Ref<IkvMessageAlertItem> FCurrentMessage;
  Ref<IkvMessageAlertItem> FPriorityMessage;
  Ref<IkvMessageAlertItem> FNextMessage;
  bool FInGetCurrentMessage = false;
  // Items whose OnChange is due when the outermost batch ends, in order.
  std::vector<Ref<IkvMessageAlertItem>> FPendingChanges;
  // Message 2 is queued and not yet handled.
  bool FRemovePending = false;
  // A change notice is on its way to the main thread: further changes until it is handled queue
  // no other (the notice reads the list as it is then).
  bool FNotifyPending = false;
  std::shared_ptr<std::atomic<TkvMessageAlerts*>> FParentCell;
};

// The global list of the alert type (made on first use); nil for any other value.
TkvMessageAlerts* GetMessageAlerts(TkvAlertType AlertType);
// Frees the global lists, live first (the program's end).
void FreeMessageAlerts();

// The presentation's option "Message_Attributes"/"EnableMessageUse"; false for anything but a
// presentation.
bool MessageAlertsEnabled(TObject* Presentation);
// Writes the option, then hands MessageAlerts to the presentation's slides.
void SetMessageAlertsEnabled(TObject* Presentation, bool Value, TkvMessageAlerts* MessageAlerts);
