#include "KV.AudioContextQueue.h"

#include "System.Clock.h"

Ref<IkvDSQueueItem> TkvDSQueueItem::CreateNewItem(const Ref<IkvAudioContextData>& Data, uint64_t TimeStamp) {
  return Ref<IkvDSQueueItem>(new TkvDSQueueItem(Data->Clone(), TimeStamp));
}

void TkvAudiContextQueueInput::FillBuffer(const Ref<IkvAudioContextData>& AData, uint64_t& ATimeStamp) {
  FParent->FillBuffer(AData, ATimeStamp);
}

void TkvAudiContextQueueInput::PlayingChanged(bool APlaying) {
  if (!APlaying) FParent->FlushAudioQueue();
}

TkvAudioContextQueue::TkvAudioContextQueue()
    : FAudioQueue(std::make_unique<TOmniMessageQueue>(QueueSize)), FEnqueueEvent(new TkvEventObj(false)) {
  SetInput(Ref<IkvAudioInput>(new TkvAudiContextQueueInput(this)));
}

TkvAudioContextQueue::~TkvAudioContextQueue() {
  StopPlayThread();
  SetInput(nullptr);
  FDSQueueItem = nullptr;
}

void TkvAudioContextQueue::QueueAudio(const Ref<IkvAudioContextData>& Data) {
  if (!Data) return;
  TOmniMessage Msg(FSection.load());
  Msg.MsgData = TkvDSQueueItem::CreateNewItem(Data, ClockTicks64());
  Ref<IkvEventObj> Woken;  // this call's own wake-up, made when it first has to wait
  for (;;) {
    if (FAudioQueue->IsFull()) {
      TOmniMessage Oldest;
      if (FAudioQueue->TryDequeue(Oldest)) SignalRoom();
    }
    if (FAudioQueue->Enqueue(Msg)) break;
    // Another producer took the freed place, or a block is still on its way out.
    const Ref<IkvEventObj> Abort = AbortEvent();
    // Without a device nothing drains the queue and nobody frees a place: drop the oldest again
    // instead of waiting for ever.
    if (!Valid() || !Abort) continue;
    if (!Woken) Woken = Ref<IkvEventObj>(new TkvEventObj(false));
    {
      // Room or abort, looked at under FRoomLock, which whoever frees a place or replaces the
      // abort event takes to wake the waiters: what happened before this look is seen here, what
      // happens after it sets Woken, which no one else resets.
      std::lock_guard<std::mutex> Lock(FRoomLock);
      if (!FAudioQueue->IsFull() || AbortEvent() != Abort) continue;
      Woken->ResetEvent();
      FRoomWaiters.push_back(Woken);
    }
    const Ref<IkvEventObj> Events[2] = {Woken, Abort};
    const uint32_t Result = TkvEventObj::WaitForMultipleObjects(2, Events, false, INFINITE);
    {
      std::lock_guard<std::mutex> Lock(FRoomLock);
      std::erase(FRoomWaiters, Woken);
    }
    if (Result != WAIT_OBJECT_0) return;
  }
  TkvEventObj::SetEvent(FEnqueueEvent);
}

void TkvAudioContextQueue::SignalRoom() {
  std::lock_guard<std::mutex> Lock(FRoomLock);
  for (const Ref<IkvEventObj>& W : FRoomWaiters) W->SetEvent();
}

void TkvAudioContextQueue::SetAbortEvent(const Ref<IkvEventObj>& Value) {
  TkvAudioContext::SetAbortEvent(Value);
  // A producer waiting with the event this one replaces goes round and reads this one.
  SignalRoom();
}

void TkvAudioContextQueue::WaitForInput(uint32_t Ms) {
  TkvEventObj::ResetEvent(FEnqueueEvent);
  if (FAudioQueue->Count() != 0) return;
  const Ref<IkvEventObj> Abort = AbortEvent();
  if (!Abort) {
    FEnqueueEvent->WaitFor(Ms);
    return;
  }
  const Ref<IkvEventObj> Events[2] = {FEnqueueEvent, Abort};
  TkvEventObj::WaitForMultipleObjects(2, Events, false, Ms);
}

void TkvAudioContextQueue::FlushAudioQueue() {
  std::lock_guard<std::recursive_mutex> Lock(FStateLock);
  const bool WasPlaying = Playing();
  Pause();
  FAudioQueue->Empty();
  FDSQueueItem = nullptr;
  FAudioBufferOffset = 0;
  FItemLeft = false;
  SignalRoom();
  if (WasPlaying) Play();
}

void TkvAudioContextQueue::MarkQueue() {
  // A section dropped before the last mark has long been played past: its number may come round.
  FDroppedSection = 0;
  const uint16_t Next = uint16_t(FSection.load() + 1);
  FSection = Next == 0 ? 1 : Next;
}

void TkvAudioContextQueue::DropSinceMark() {
  FDroppedSection = FSection.load();
  const uint16_t Next = uint16_t(FSection.load() + 1);
  FSection = Next == 0 ? 1 : Next;
  TkvEventObj::SetEvent(FEnqueueEvent);
}

bool TkvAudioContextQueue::PlayedOut() {
  return TkvAudioContext::PlayedOut([this] { return FAudioQueue->Count() == 0 && !FItemLeft.load(); });
}

void TkvAudioContextQueue::FillBuffer(const Ref<IkvAudioContextData>& AData, uint64_t& ATimeStamp) {
  AData->AddSilence2();
  AData->SetRenderedSamples(0);
  uint32_t Need = AData->SampleCapacity();
  if (Need == 0) return;
  uint32_t Written = 0;
  for (;;) {
    if (FDSQueueItem && FDSQueueItemSection == FDroppedSection.load())
      FAudioBufferOffset = FDSQueueItem->Data()->SampleCapacity();
    if (!FDSQueueItem || FDSQueueItem->Data()->SampleCapacity() == FAudioBufferOffset) {
      FDSQueueItem = nullptr;
      FAudioBufferOffset = 0;
      FItemLeft = false;
      TOmniMessage Msg;
      if (!FAudioQueue->TryDequeue(Msg)) {
        SignalRoom();
        return;
      }
      SignalRoom();
      if (!Msg.MsgData.IsInterface()) throw Exception(u"TOmniValue cannot be converted to interface");
      FDSQueueItem = Msg.MsgData.AsInterface<IkvDSQueueItem>();
      FDSQueueItemSection = Msg.MsgID;
      if (!FDSQueueItem || Msg.MsgID == FDroppedSection.load()) continue;
      FItemLeft = true;
      if (Written == 0) ATimeStamp = FDSQueueItem->TimeStamp();
    }
    const uint32_t N = AData->CopyFrom(FDSQueueItem->Data(), FAudioBufferOffset, Written, Need);
    AData->SetRenderedSamples(AData->RenderedSamples() + N);
    FAudioBufferOffset += N;
    if (N == Need) {
      FItemLeft = FAudioBufferOffset < FDSQueueItem->Data()->SampleCapacity();
      return;
    }
    // A block of another format copies nothing: it counts as played out.
    if (N == 0) FAudioBufferOffset = FDSQueueItem->Data()->SampleCapacity();
    Need -= N;
    Written += N;
  }
}
