#include "KV.FFmpeg.Queue.h"

#include <cassert>
#include <mutex>

#include "KV.MediaUtils.h"

extern "C" {
#include <libavcodec/packet.h>
}

uint16_t DrainStateToMsgID(TkvDrainState Value) {
  switch (Value) {
    case dsDrain: return MSG_DRAIN;
    case dsDrainForce: return MSG_DRAIN_FORCE;
    default: return 0;
  }
}

TkvDrainState MsgIDToDrainState(uint16_t Value) {
  switch (Value) {
    case MSG_DRAIN: return dsDrain;
    case MSG_DRAIN_FORCE: return dsDrainForce;
    default: return dsNone;
  }
}

namespace {

// The packet a MSG_PACKET message carries, else null.
AVPacket* MsgPacket(const TOmniMessage& Msg) {
  if (Msg.MsgID != MSG_PACKET) return nullptr;
  return static_cast<AVPacket*>(Msg.MsgData.AsPointer());
}

// Runs FlushLockEnter / FlushLockLeave around a scope.
class TFlushLockGuard {
 public:
  explicit TFlushLockGuard(TkvFFmpegMessageQueue& Queue) : FQueue(Queue) { FQueue.FlushLockEnter(); }
  ~TFlushLockGuard() { FQueue.FlushLockLeave(); }
  TFlushLockGuard(const TFlushLockGuard&) = delete;
  TFlushLockGuard& operator=(const TFlushLockGuard&) = delete;

 private:
  TkvFFmpegMessageQueue& FQueue;
};

}  // namespace

TkvFFmpegMessageQueue::TkvFFmpegMessageQueue(int32_t NumMessages, bool CreateEventObserver)
    : TOmniMessageQueue(NumMessages, CreateEventObserver),
      FDequeueEvent(new TkvEventObj(true)),
      FEnqueueEvent(new TkvEventObj(false)),
      FEmptyEvent(new TkvEventObj(true)),
      FLock(new TkvCriticalSection()) {}

TkvFFmpegMessageQueue::~TkvFFmpegMessageQueue() { FlushQueue(-1); }

int32_t TkvFFmpegMessageQueue::Count() {
  std::lock_guard Lock(*FLock);
  return FCount;
}

int32_t TkvFFmpegMessageQueue::Size() {
  std::lock_guard Lock(*FLock);
  return FSize;
}

int64_t TkvFFmpegMessageQueue::Duration() {
  std::lock_guard Lock(*FLock);
  return FDuration;
}

void TkvFFmpegMessageQueue::CountIn(const TOmniMessage& Msg) {
  ++FCount;
  if (const AVPacket* Packet = MsgPacket(Msg)) {
    FSize += Packet->size;
    FDuration += Packet->duration;
  }
}

void TkvFFmpegMessageQueue::CountOut(const TOmniMessage& Msg) {
  --FCount;
  if (const AVPacket* Packet = MsgPacket(Msg)) {
    FSize -= Packet->size;
    FDuration -= Packet->duration;
  }
}

bool TkvFFmpegMessageQueue::Enqueue(const TOmniMessage& Msg) {
  TFlushLockGuard Guard(*this);
  if (!TOmniMessageQueue::Enqueue(Msg)) return false;
  CountIn(Msg);
  return true;
}

bool TkvFFmpegMessageQueue::TryDequeue(TOmniMessage& Msg) {
  TFlushLockGuard Guard(*this);
  if (!TOmniMessageQueue::TryDequeue(Msg)) return false;
  CountOut(Msg);
  return true;
}

TOmniMessage TkvFFmpegMessageQueue::Dequeue() {
  TOmniMessage Msg;
  if (!TryDequeue(Msg)) throw Exception(u"TOmniMessageQueue.Dequeue: Message queue is empty");
  return Msg;
}

void TkvFFmpegMessageQueue::Empty() {
  // Dropping the messages alone would leak the packets they carry.
  TFlushLockGuard Guard(*this);
  TOmniMessage Msg;
  while (TOmniMessageQueue::TryDequeue(Msg)) ClearMsgPacket(Msg);
  FCount = 0;
  FSize = 0;
  FDuration = 0;
}

bool TkvFFmpegMessageQueue::FlushQueue(int32_t MsgID) {
  TFlushLockGuard Guard(*this);
  TOmniMessage Msg;
  while (TryDequeue(Msg)) {
    ClearMsgPacket(Msg);
    if (Msg.MsgID == MsgID) return true;
  }
  return false;
}

bool TkvFFmpegMessageQueue::FlushQueue(int32_t MsgID, uint16_t KeepFrom, std::vector<TOmniMessage>& Kept) {
  TFlushLockGuard Guard(*this);
  TOmniMessage Msg;
  while (TryDequeue(Msg)) {
    if (Msg.MsgID == MsgID) {
      ClearMsgPacket(Msg);
      return true;
    }
    if (Msg.MsgID >= KeepFrom)
      Kept.push_back(Msg);
    else
      ClearMsgPacket(Msg);
  }
  return false;
}

void TkvFFmpegMessageQueue::ResetEvents() {
  TkvEventObj::ResetEvent(FDequeueEvent);
  TkvEventObj::ResetEvent(SharedDequeueEvent());
}

void TkvFFmpegMessageQueue::FlushLockEnter() {
  FLock->Enter();
  if (FFLushLockCount.fetch_add(1) == 0) FStartCount = FCount;
}

void TkvFFmpegMessageQueue::FlushLockLeave() {
  const int32_t Before = FFLushLockCount.fetch_sub(1);
  assert(Before > 0 && "FlushLockLeave without FlushLockEnter");
  if (Before == 1) {
    if (FCount < FStartCount) {
      TkvEventObj::SetEvent(FDequeueEvent);
      TkvEventObj::SetEvent(FSharedDequeueEvent);
      TkvEventObj::ResetEvent(FEnqueueEvent);
    } else if (FCount > FStartCount) {
      TkvEventObj::SetEvent(FEnqueueEvent);
      TkvEventObj::ResetEvent(FDequeueEvent);
      TkvEventObj::ResetEvent(FSharedDequeueEvent);
    }
    if (FCount == 0)
      TkvEventObj::SetEvent(FEmptyEvent);
    else
      TkvEventObj::ResetEvent(FEmptyEvent);
  }
  FLock->Leave();
}

void TkvFFmpegMessageQueue::ClearMsgPacket(TOmniMessage& Msg) {
  AVPacket* Packet = MsgPacket(Msg);
  if (!Packet) return;
  FreeAVPacket(Packet);
  Msg.MsgData = TOmniValue();
}

String TkvFFmpegMessageQueue::Name() {
  std::lock_guard Lock(*FLock);
  return FName;
}

void TkvFFmpegMessageQueue::SetName(const String& Value) {
  std::lock_guard Lock(*FLock);
  FName = Value;
}

Ref<IkvEventObj> TkvFFmpegMessageQueue::SharedDequeueEvent() {
  std::lock_guard Lock(*FLock);
  return FSharedDequeueEvent;
}

void TkvFFmpegMessageQueue::SetSharedDequeueEvent(const Ref<IkvEventObj>& Value) {
  std::lock_guard Lock(*FLock);
  FSharedDequeueEvent = Value;
}
