/*
 * Holds the running alerts of one output and decides which of them the message layer shows.
 * Changes to the list and its choices run in batches that hold the recursive FLock; the outermost
 * EndUpdate collects what changed, releases the lock and then calls the handlers. Painting drives
 * the sequence: GetNextMessage moves on once the current item reports its pass completed, and
 * SelectNext picks the successor. Work meant for the main thread goes through the message handle,
 * with one pending flag for each kind of message so that repeated paints do not fill the queue.
 */
#include "LM.MessageAlerts.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "KV.MsgHandler.h"
#include "LM.Alerts.h"
#include "LM.Presentations.h"
#include "LM.TokenData.h"
#include "System.Thread.h"

namespace {

using TGuard = std::lock_guard<TkvCriticalSection>;

// The list makes every item it holds.
TkvMessageAlertItem* Own(const Ref<IkvMessageAlertItem>& Item) { return static_cast<TkvMessageAlertItem*>(Item.get()); }

// The list's private messages.
constexpr int64_t MsgNotifyChanged = 1;
constexpr int64_t MsgRemoveFinished = 2;

// An update batch of the list for the length of a scope.
class TBatch {
 public:
  explicit TBatch(TkvMessageAlerts& List) : FList(List) { FList.BeginUpdate(); }
  // EndUpdate runs event handlers and may throw. Destructors are noexcept by default, so without
  // noexcept(false) such an exception would end the program.
  ~TBatch() noexcept(false) { FList.EndUpdate(); }
  TBatch(const TBatch&) = delete;
  TBatch& operator=(const TBatch&) = delete;

 private:
  TkvMessageAlerts& FList;
};

}  // namespace

TkvMessageAlerts::TkvMessageAlerts()
    : FLock(MakeRef<TkvCriticalSection>()), FParentCell(std::make_shared<std::atomic<TkvMessageAlerts*>>(this)) {
  FMsgHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& Msg) { DoMsg(Msg); });
}

TkvMessageAlerts::~TkvMessageAlerts() {
  // No message of the handle is delivered once it is removed.
  TkvMsgHandler::RemoveHandle(FMsgHandle);
  // Declared outside the locked block so that the list's references are dropped after the lock is
  // released.
  std::vector<Ref<IkvMessageAlertItem>> Items;
  {
    TGuard L(*FLock);
    // Items kept by a user-interface row never touch the freed list.
    FParentCell->store(nullptr, std::memory_order_release);
    Items.swap(FMessageAlerts);
    FCurrentMessage = FPriorityMessage = FNextMessage = nullptr;
    FPendingChanges.clear();
  }
}

int32_t TkvMessageAlerts::Count() {
  TGuard L(*FLock);
  return int32_t(FMessageAlerts.size());
}

Ref<IkvMessageAlertItem> TkvMessageAlerts::Items(int32_t Index) { return GetMessageAlertItem(Index); }

Ref<IkvMessageAlertItem> TkvMessageAlerts::GetMessageAlertItem(int32_t Index) {
  TGuard L(*FLock);
  if (Index < 0 || Index >= int32_t(FMessageAlerts.size()))
    throw EListError(Format(u"List index out of bounds (%d)", {Index}));
  return FMessageAlerts[size_t(Index)];
}

void TkvMessageAlerts::SetOnChanged(const TNotifyEvent& Value) {
  // Declared before the guard and therefore destroyed after it: whatever the old handler captured
  // is released without the lock.
  TNotifyEvent Old;
  TGuard L(*FLock);
  Old = std::move(FOnChanged);
  FOnChanged = Value;
}

TNotifyEvent TkvMessageAlerts::PresentationOnChanged() {
  TGuard L(*FLock);
  return FPresentationOnChanged;
}

void TkvMessageAlerts::SetPresentationOnChanged(const TNotifyEvent& Value) {
  TNotifyEvent Old;
  TGuard L(*FLock);
  Old = std::move(FPresentationOnChanged);
  FPresentationOnChanged = Value;
}

Ref<IkvMessageAlertItem> TkvMessageAlerts::CurrentMessage() {
  TGuard L(*FLock);
  return FCurrentMessage;
}

Ref<IkvMessageAlertItem> TkvMessageAlerts::PriorityMessage() {
  TGuard L(*FLock);
  return FPriorityMessage;
}

Ref<IkvMessageAlertItem> TkvMessageAlerts::NextMessage() {
  TGuard L(*FLock);
  return FNextMessage;
}

// Changes one of the three choices and only records the items concerned; the outermost EndUpdate
// calls their Changed. Call it inside a batch, which holds the lock and delivers the list. An item
// can be recorded more than once, for example when it becomes current and priority together, and
// is then told each time.
void TkvMessageAlerts::ReplaceQuietly(Ref<IkvMessageAlertItem>& Field, const Ref<IkvMessageAlertItem>& V) {
  if (Field == V) return;
  Ref<IkvMessageAlertItem> Old = Field;
  Field = V;
  if (V) FPendingChanges.push_back(V);
  if (Old) FPendingChanges.push_back(Old);
}

void TkvMessageAlerts::SetCurrentMessage(const Ref<IkvMessageAlertItem>& V) {
  TBatch B(*this);
  if (V == FCurrentMessage) return;
  // Current is assigned before next is cleared because V may be a reference to FNextMessage
  // itself, as in the call from ResetCurrent. In the reverse order V would already be null here.
  ReplaceQuietly(FCurrentMessage, V);
  ReplaceQuietly(FNextMessage, nullptr);
}

void TkvMessageAlerts::SetPriorityMessage(const Ref<IkvMessageAlertItem>& V) {
  TBatch B(*this);
  if (V == FPriorityMessage) return;
  // A scrolling alert on a showing layer is left to finish its pass; SelectNext then finds the
  // priority alert. In the other cases there is no pass to wait for. Passing null clears the
  // priority and leaves the current alert in place.
  if (V && (!FCurrentMessage || !FCurrentMessage->Scrolling() || !Showing())) ReplaceQuietly(FCurrentMessage, V);
  ReplaceQuietly(FPriorityMessage, V);
  ReplaceQuietly(FNextMessage, nullptr);
}

void TkvMessageAlerts::SetNextMessage(const Ref<IkvMessageAlertItem>& V) {
  TBatch B(*this);
  if (V == FNextMessage) return;
  // Null only clears the waiting choice. An alert waits here only while the current one is
  // scrolling on a showing layer; otherwise it takes the place of the current one at once.
  if (!V || (FCurrentMessage && FCurrentMessage->Scrolling() && Showing()))
    ReplaceQuietly(FNextMessage, V);
  else
    ReplaceQuietly(FCurrentMessage, V);
  ReplaceQuietly(FPriorityMessage, nullptr);
}

String TkvMessageAlerts::CurrentMessageRTF() {
  TGuard L(*FLock);
  return FCurrentMessage ? FCurrentMessage->RTF() : String();
}

bool TkvMessageAlerts::AutoRemoveFinishedMessages() {
  TGuard L(*FLock);
  return FAutoRemoveFinishedMessages;
}

void TkvMessageAlerts::SetAutoRemoveFinishedMessages(bool Value) {
  TGuard L(*FLock);
  if (Value == FAutoRemoveFinishedMessages) return;
  FAutoRemoveFinishedMessages = Value;
  if (Value) CheckFinished();
}

bool TkvMessageAlerts::HasMessageToShow() {
  TGuard L(*FLock);
  return bool(FCurrentMessage);
}

bool TkvMessageAlerts::Visible() {
  TGuard L(*FLock);
  return FVisible;
}

void TkvMessageAlerts::SetVisible(bool Value) {
  TNotifyEvent Event;
  {
    TGuard L(*FLock);
    if (Value == FVisible) return;
    FVisible = Value;
    // The handler is copied under the lock and called after it, so the handler does not run inside
    // this guard.
    Event = FPresentationOnChanged;
  }
  if (Event) Event(this);
}

bool TkvMessageAlerts::Showing() {
  TGuard L(*FLock);
  return FVisible && FCurrentMessage;
}

void TkvMessageAlerts::AddMessageAlert(const String& ID, const TkvAlert& Alert, TkvTokenData* TokenData) {
  TBatch B(*this);
  // Replacing an alert of the same id shares the batch with the append, so listeners get one
  // notice and do not see the list between the two steps.
  RemoveItem(ID);
  Ref<IkvMessageAlertItem> Item = CreateMessageAlertItem(this, ID, Alert, TokenData);
  FMessageAlerts.push_back(Item);
  Item->TokenData()->StartPresentationTime();
  FChanging = true;
}

void TkvMessageAlerts::AddMessageAlert(const String& ID, const String& RTF, int32_t RepeatCount,
                                       TkvTokenData* TokenData) {
  TBatch B(*this);
  RemoveItem(ID);
  FMessageAlerts.push_back(CreateMessageAlertItem(this, ID, RTF, RepeatCount, TokenData));
  FChanging = true;
}

void TkvMessageAlerts::RemoveMessageAlert(const String& ID) {
  TBatch B(*this);
  RemoveItem(ID);
}

// Needs an open batch: it edits the list and the choices without taking the lock itself. An
// unknown id changes nothing and causes no notice.
void TkvMessageAlerts::RemoveItem(const String& ID) {
  const int32_t Index = IndexOfID(ID);
  if (Index < 0) return;
  Ref<IkvMessageAlertItem> Item = FMessageAlerts[size_t(Index)];
  if (FNextMessage == Item) ReplaceQuietly(FNextMessage, nullptr);
  if (FPriorityMessage == Item) ReplaceQuietly(FPriorityMessage, nullptr);
  if (FCurrentMessage == Item) {
    // A scrolling message completes its pass; a static one gives way at the next paint.
    Item->SetMessageFinished(true);
    if (Item->DisplayType() == dtStatic) Item->SetScrollCompleted(true);
  }
  // The current reference keeps the item until the layer moves on.
  FMessageAlerts.erase(FMessageAlerts.begin() + Index);
  FChanging = true;
}

int32_t TkvMessageAlerts::IndexOfID(const String& ID) {
  TGuard L(*FLock);
  for (size_t I = 0; I < FMessageAlerts.size(); ++I)
    if (FMessageAlerts[I]->ID() == ID) return int32_t(I);
  return -1;
}

Ref<IkvMessageAlertItem> TkvMessageAlerts::ItemByID(const String& ID) {
  TGuard L(*FLock);
  const int32_t Index = IndexOfID(ID);
  return Index < 0 ? nullptr : FMessageAlerts[size_t(Index)];
}

// Picks the alert to show next, or null. Priority comes before next, and either is passed over
// once finished. Otherwise the list takes turns: with A, B, C, current B gives C and current C
// wraps round to A. A current alert that is no longer in the list gives the front one.
Ref<IkvMessageAlertItem> TkvMessageAlerts::SelectNext() {
  Ref<IkvMessageAlertItem> C = FPriorityMessage ? FPriorityMessage : FNextMessage;
  if (!C || C->MessageFinished()) {
    C = nullptr;
    if (!FMessageAlerts.empty()) {
      auto It = FCurrentMessage ? std::find(FMessageAlerts.begin(), FMessageAlerts.end(), FCurrentMessage)
                                : FMessageAlerts.end();
      if (It != FMessageAlerts.end()) ++It;
      else It = FMessageAlerts.begin();
      C = It == FMessageAlerts.end() ? FMessageAlerts.front() : *It;
    }
  }
  if (!C) return nullptr;
  // The turn can come back to the current alert, for example when it is the only one. If it is
  // finished, null lets the layer go empty instead of starting another pass.
  if (C == FCurrentMessage && C->MessageFinished()) return nullptr;
  // Clears the mark of an earlier pass; GetNextMessage would otherwise take the chosen alert as
  // completed at the next paint.
  C->SetScrollCompleted(false);
  return C;
}

Ref<IkvMessageAlertItemBase> TkvMessageAlerts::GetNextMessage() {
  // One batch around the whole pass: the items it changes are told once the lock is let go.
  // Told with the lock held (by a guard here, around the inner batches), an item's change
  // reaches a row through the dispatcher, and a full dispatcher queue makes this thread wait
  // for the main thread, which waits for the lock to read the list.
  TBatch B(*this);
  // The lock is recursive, so the same thread could enter again from within the pass. The nested
  // call just answers the current alert and does not advance a second time.
  if (FInGetCurrentMessage) return FCurrentMessage;
  FInGetCurrentMessage = true;
  try {
    if (FAutoRemoveFinishedMessages) CheckFinished();
    if (!FCurrentMessage) {
      SetCurrentMessage(SelectNext());
    } else if (FCurrentMessage->ScrollCompleted()) {
      // The pass is closed before choosing. With Scrolling off, an item that is done counts as
      // finished even after its completed mark is cleared, so SelectNext can drop it.
      FCurrentMessage->SetScrolling(false);
      FCurrentMessage->SetScrollCompleted(false);
      SetCurrentMessage(SelectNext());
    }
  } catch (...) {
    // The flag is reset on failure too; left set, later calls would return the same alert for
    // good.
    FInGetCurrentMessage = false;
    throw;
  }
  FInGetCurrentMessage = false;
  // The result is copied while the batch still holds the lock; B ends after that.
  return FCurrentMessage;
}

// Ends the current pass without waiting for completion. A priority alert takes over and stays
// priority; a next alert goes through SetCurrentMessage, which uses up the choice. With neither,
// only a finished current alert is dropped.
void TkvMessageAlerts::ResetCurrent() {
  TBatch B(*this);
  if (FCurrentMessage && FCurrentMessage->Scrolling()) FCurrentMessage->SetScrolling(false);
  if (FPriorityMessage)
    ReplaceQuietly(FCurrentMessage, FPriorityMessage);
  else if (FNextMessage)
    SetCurrentMessage(FNextMessage);
  else if (FCurrentMessage && FCurrentMessage->MessageFinished())
    ReplaceQuietly(FCurrentMessage, nullptr);
}

void TkvMessageAlerts::CheckFinished() {
  TBatch B(*this);
  const bool Any = std::any_of(FMessageAlerts.begin(), FMessageAlerts.end(),
                               [](const Ref<IkvMessageAlertItem>& I) { return Own(I)->MessageFinishedLocked(); });
  if (!Any) return;
  if (IsMainThread()) {
    RemoveFinished();
  } else if (!FRemovePending) {
    // One message until the main thread has handled it: a paint per frame would queue one each.
    FRemovePending = true;
    FMsgHandle->Queue(MsgRemoveFinished, 0, 0);
  }
}

void TkvMessageAlerts::RemoveFinished() {
  TBatch B(*this);
  // Runs from the back so that erasing does not shift the indexes still to be visited.
  // FCurrentMessage is not touched: its reference keeps a removed alert alive until the layer
  // moves on.
  for (size_t I = FMessageAlerts.size(); I-- > 0;) {
    if (!Own(FMessageAlerts[I])->MessageFinishedLocked()) continue;
    FMessageAlerts.erase(FMessageAlerts.begin() + ptrdiff_t(I));
    FChanging = true;
  }
}

// Batches nest on one thread. Another thread waits at Enter until the outermost batch ends, so
// FUpdating counts the levels of a single thread.
void TkvMessageAlerts::BeginUpdate() {
  FLock->Enter();
  ++FUpdating;
}

void TkvMessageAlerts::EndUpdate() {
  bool Notifies = false;
  std::vector<Ref<IkvMessageAlertItem>> Changes;
  {
    TGuard L(*FLock);
    if (FUpdating < 1) throw Exception(u"Unbalanced BeginUpdate EndUpdate");
    // Inner batches only count down and leave the collected changes to the outermost one. Two
    // nested batches that both add an alert give one notice.
    if (--FUpdating == 0) {
      Notifies = FChanging;
      FChanging = false;
      Changes.swap(FPendingChanges);
    }
  }
  // Matches the Enter of BeginUpdate; the guard above held one level more. The handlers below need
  // the lock to be free, or they could block against a thread waiting for it.
  FLock->Leave();
  for (const auto& I : Changes) I->Changed();
  if (!Notifies) return;
  if (IsMainThread()) {
    Notify();
    return;
  }
  {
    // One notice until the main thread has handled it: a render pass per frame would queue one
    // each, faster than a slow main thread handles them.
    TGuard L(*FLock);
    if (FNotifyPending) return;
    FNotifyPending = true;
  }
  // Queued after the guard has ended, because a full queue can make this thread wait for the main
  // thread, which may itself need the lock.
  FMsgHandle->Queue(MsgNotifyChanged, 0, 0);
}

void TkvMessageAlerts::Notify() {
  TNotifyEvent Presentation, UI;
  {
    TGuard L(*FLock);
    Presentation = FPresentationOnChanged;
    UI = FOnChanged;
  }
  if (Presentation) Presentation(this);
  if (UI) UI(this);
}

void TkvMessageAlerts::DoMsg(const Ref<IkvMsgHandleMsg>& Msg) {
  if (Msg->Msg() == MsgNotifyChanged) {
    {
      TGuard L(*FLock);
      // Cleared before the handlers run: a change made on another thread meanwhile then queues a
      // new notice instead of being lost.
      FNotifyPending = false;
    }
    Notify();
  } else if (Msg->Msg() == MsgRemoveFinished) {
    {
      TGuard L(*FLock);
      FRemovePending = false;
    }
    RemoveFinished();
  }
}

// ---------------------------------------------------------------------------------------------
// The global lists
// ---------------------------------------------------------------------------------------------

namespace {

std::mutex GListsLock;
std::unique_ptr<TkvMessageAlerts> GLists[3];

}  // namespace

// The lock makes two first callers share one list. The pointer stays owned by GLists and is valid
// until FreeMessageAlerts.
TkvMessageAlerts* GetMessageAlerts(TkvAlertType AlertType) {
  if (AlertType > atAlt) return nullptr;
  std::lock_guard<std::mutex> L(GListsLock);
  std::unique_ptr<TkvMessageAlerts>& List = GLists[AlertType];
  if (!List) List = std::make_unique<TkvMessageAlerts>();
  return List.get();
}

void FreeMessageAlerts() {
  for (auto& List : GLists) {
    // Each list is moved out under the lock and destroyed after it, at the end of the loop pass,
    // so its destructor does not run with GListsLock held. The slot is null afterwards, and a
    // later GetMessageAlerts would make a new list.
    std::unique_ptr<TkvMessageAlerts> Gone;
    {
      std::lock_guard<std::mutex> L(GListsLock);
      Gone = std::move(List);
    }
  }
}

bool MessageAlertsEnabled(TObject* Presentation) {
  // The cast gives null for a null pointer as well as for another class, so both answer false.
  auto* P = dynamic_cast<TkvPresentation*>(Presentation);
  return P && P->MessageAlertOptionEnabled();
}

void SetMessageAlertsEnabled(TObject* Presentation, bool Value, TkvMessageAlerts* MessageAlerts) {
  auto* P = dynamic_cast<TkvPresentation*>(Presentation);
  if (!P) return;
  P->SetMessageAlertOptionEnabled(Value);
  P->SetOrUpdateMessageAlerts(MessageAlerts);
}
