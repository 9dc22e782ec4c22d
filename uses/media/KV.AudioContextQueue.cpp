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
    : FAudioQueue(std::make_unique<TOmniMessageQueue>(QueueSize)),
      FDequeueEvent(new TkvEventObj(true)),
      FEnqueueEvent(new TkvEventObj(false)) {
  SetInput(Ref<IkvAudioInput>(new TkvAudiContextQueueInput(this)));
}

TkvAudioContextQueue::~TkvAudioContextQueue() {
  StopPlayThread();
  SetInput(nullptr);
  FDSQueueItem = nullptr;
}

void TkvAudioContextQueue::QueueAudio(const Ref<IkvAudioContextData>& Data) {
  if (!Data) return;
  const uint16_t Section = FSection.load();
  const TOmniMessage Msg(Section, TOmniValue(TkvDSQueueItem::CreateNewItem(Data, ClockTicks64())));
  const Ref<IkvEventObj> Abort = AbortEvent();
  for (;;) {
    if (FAudioQueue->IsFull()) {
      TOmniMessage Oldest;
      FAudioQueue->TryDequeue(Oldest);
    }
    TkvEventObj::ResetEvent(FDequeueEvent);
    if (FAudioQueue->Enqueue(Msg)) {
      TkvEventObj::SetEvent(FEnqueueEvent);
      return;
    }
    // Another producer took the freed place. Without a device nothing drains the queue and
    // nobody sets the dequeue event: drop the oldest again instead of waiting for ever.
    if (!Valid() || !Abort) continue;
    const Ref<IkvEventObj> Events[2] = {FDequeueEvent, Abort};
    if (TkvEventObj::WaitForMultipleObjects(2, Events, false, INFINITE) != WAIT_OBJECT_0) return;
  }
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
  TkvEventObj::SetEvent(FDequeueEvent);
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
        TkvEventObj::SetEvent(FDequeueEvent);
        return;
      }
      TkvEventObj::SetEvent(FDequeueEvent);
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
