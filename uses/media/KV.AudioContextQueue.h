// TkvAudioContextQueue: the audio context producers push finished sample blocks into, from
// their own threads. Blocks are copied, stamped with the tick count and kept in a queue of 12;
// the play thread cuts the output's chunks across block boundaries (a chunk holds what there is)
// and waits for the next block when the queue is empty.
// When producers run ahead, the oldest block is dropped for each new one; a producer that finds
// no place even so (another producer took it) waits until a place is freed or the abort event is
// set.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "KV.AudioContext.h"
#include "KV.EventObj.h"
#include "OtlComm.h"

// {5613F912-945E-4345-87C8-51A3A17872BA}
inline constexpr TGUID IID_IkvAudioContextQueue{0x5613F912,
                                                0x945E,
                                                0x4345,
                                                {0x87, 0xC8, 0x51, 0xA3, 0xA1, 0x78, 0x72, 0xBA}};
// {F95203EE-020E-4780-BEB8-7003E227D437}
inline constexpr TGUID IID_IkvDSQueueItem{0xF95203EE, 0x020E, 0x4780, {0xBE, 0xB8, 0x70, 0x03, 0xE2, 0x27, 0xD4, 0x37}};

class IkvAudioContextQueue : public virtual IkvAudioContext {
 public:
  // Queues a copy of Data; the producer keeps its block.
  virtual void QueueAudio(const Ref<IkvAudioContextData>& Data) = 0;
  // Pauses, drops everything queued and the block being played, plays again when it played.
  virtual void FlushAudioQueue() = 0;
  // Every block queued has been played out: none waits, and the output passed all it was given on
  // to the sink.
  virtual bool PlayedOut() = 0;
  // The blocks queued from now on form a section of their own, which DropSinceMark can take back.
  virtual void MarkQueue() = 0;
  // Drops what was queued since the last mark and is still to play (the play thread's block too,
  // from where it is): what the output passed on to the sink plays. Blocks queued after this call
  // play. Not beside another producer's QueueAudio.
  virtual void DropSinceMark() = 0;
};

class IkvDSQueueItem : public virtual IInterface {
 public:
  virtual Ref<IkvAudioContextData> Data() = 0;
  virtual uint8_t* Buffer() = 0;
  virtual uint32_t BufferSize() = 0;
  // The tick count in ms when the block was queued.
  virtual uint64_t TimeStamp() = 0;
};

class TkvDSQueueItem : public TInterfacedObject, public IkvDSQueueItem {
 public:
  TkvDSQueueItem(Ref<IkvAudioContextData> AData, uint64_t ATimeStamp)
      : FData(std::move(AData)), FTimeStamp(ATimeStamp) {}
  // An item over a copy of Data.
  static Ref<IkvDSQueueItem> CreateNewItem(const Ref<IkvAudioContextData>& Data, uint64_t TimeStamp);

  Ref<IkvAudioContextData> Data() override { return FData; }
  uint8_t* Buffer() override { return FData->Buffer(); }
  uint32_t BufferSize() override { return FData->BufferSize(); }
  uint64_t TimeStamp() override { return FTimeStamp; }

 private:
  Ref<IkvAudioContextData> FData;
  uint64_t FTimeStamp;
};

class TkvAudioContextQueue;

// The queue's input: the play thread's chunks are filled from the queue; a pause flushes it.
class TkvAudiContextQueueInput : public TInterfacedObject, public IkvAudioInput {
 public:
  explicit TkvAudiContextQueueInput(TkvAudioContextQueue* AParent) : FParent(AParent) {}
  void FillBuffer(const Ref<IkvAudioContextData>& AData, uint64_t& ATimeStamp) override;
  void PlayingChanged(bool APlaying) override;

 private:
  TkvAudioContextQueue* FParent;  // not counted: the queue owns this input
};

class TkvAudioContextQueue : public TkvAudioContext, public IkvAudioContextQueue {
 public:
  static constexpr int32_t QueueSize = 12;

  TkvAudioContextQueue();
  ~TkvAudioContextQueue() override;

  void QueueAudio(const Ref<IkvAudioContextData>& Data) override;
  void FlushAudioQueue() override;
  bool PlayedOut() override;
  void MarkQueue() override;
  void DropSinceMark() override;
  // Also releases producers waiting with the event this one replaces.
  void SetAbortEvent(const Ref<IkvEventObj>& Value) override;

  // Blocks waiting in the queue (the one being played not counted).
  int32_t QueuedCount() const noexcept { return FAudioQueue->Count(); }

 protected:
  void WaitForInput(uint32_t Ms) override;

 private:
  friend class TkvAudiContextQueueInput;
  // Fills one output chunk from the queue (the play thread's).
  void FillBuffer(const Ref<IkvAudioContextData>& AData, uint64_t& ATimeStamp);
  // A place was freed, or the abort event replaced: wakes the producers waiting for a place.
  void SignalRoom();

  std::unique_ptr<TOmniMessageQueue> FAudioQueue;
  // The play thread's: the item being played and how many of its samples were played.
  Ref<IkvDSQueueItem> FDSQueueItem;
  uint32_t FAudioBufferOffset = 0;
  // The play thread's item still has samples to play (read by PlayedOut).
  std::atomic<bool> FItemLeft{false};
  // The section a queued block belongs to (its message's id), counted from 1 on and round; the
  // play thread skips the blocks of the dropped section (0: none dropped). The section of the
  // play thread's item is the play thread's.
  std::atomic<uint16_t> FSection{1};
  std::atomic<uint16_t> FDroppedSection{0};
  uint16_t FDSQueueItemSection = 0;
  // FRoomLock guards FRoomWaiters: the wake-ups of the producers waiting for a place, each set
  // (and reset only by its own producer) when a place is freed or the abort event replaced.
  std::mutex FRoomLock;
  std::vector<Ref<IkvEventObj>> FRoomWaiters;
  // Set by each block queued; the play thread resets it before it looks at the queue and waits.
  Ref<IkvEventObj> FEnqueueEvent;
};
