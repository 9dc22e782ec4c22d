// TkvFFmpegMessageQueue: the bounded message queue between the decode thread, which fills it,
// and one renderer, which drains it. On top of the threading library's queue it keeps the
// number of messages, the bytes and the duration of the queued packets, and events that tell a
// waiting producer that room was made and a consumer that something arrived. Also the message
// kinds that travel through it. Packets are FFmpeg 5.1 AVPackets.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "KV.CriticalSection.h"
#include "KV.EventObj.h"
#include "OtlComm.h"
#include "System.h"

// Message kinds (TOmniMessage::MsgID). Kinds above 19 belong to a particular renderer.
constexpr uint16_t MSG_PACKET = 1;            // an AVPacket* (pointer value), owned by the message
constexpr uint16_t MSG_DRAIN = 2;             // drain the codec
constexpr uint16_t MSG_DRAIN_FORCE = 3;       // drain the codec and present everything
constexpr uint16_t MSG_SEEK_TARGET = 4;       // int64 position in microseconds
constexpr uint16_t MSG_RESET_CODEC = 5;       // flush buffers, free and reallocate frames
constexpr uint16_t MSG_EOF = 6;               // end of stream; discard up to MSG_EOF_PRELOAD
constexpr uint16_t MSG_EOF_PRELOAD = 7;       // end of stream; the start of the media follows
constexpr uint16_t MSG_LOOP_SEEK_TARGET = 8;  // int64 start position of the media behind the end

enum TkvDrainState : uint8_t { dsNone, dsDrain, dsDrainForce };

// dsDrain -> MSG_DRAIN, dsDrainForce -> MSG_DRAIN_FORCE, anything else 0.
uint16_t DrainStateToMsgID(TkvDrainState Value);
// MSG_DRAIN -> dsDrain, MSG_DRAIN_FORCE -> dsDrainForce, anything else dsNone.
TkvDrainState MsgIDToDrainState(uint16_t Value);

class TkvFFmpegMessageQueue : public TOmniMessageQueue {
 public:
  // Room for NumMessages messages (renderers use 250).
  explicit TkvFFmpegMessageQueue(int32_t NumMessages, bool CreateEventObserver = false);
  // Frees the packets still queued.
  ~TkvFFmpegMessageQueue() override;

  // The counters, read under the lock.
  int32_t Count();
  int32_t Size();
  int64_t Duration();

  // False when the queue is full: the message, and a packet it carries, stay the caller's and
  // no counter changes.
  bool Enqueue(const TOmniMessage& Msg);
  // The oldest message; false when the queue is empty. A packet it carries is now the caller's.
  bool TryDequeue(TOmniMessage& Msg);
  // The oldest message; raises when the queue is empty.
  TOmniMessage Dequeue();
  // Drops every message, freeing the packets they carry; the counters become 0.
  void Empty();
  // Removes messages, freeing their packets, until one of kind MsgID was removed (true) or the
  // queue is empty (false). MsgID -1 empties the queue.
  bool FlushQueue(int32_t MsgID);
  // As FlushQueue, but the messages numbered KeepFrom and above that it removes are handed back
  // in Kept, in their order, instead of being dropped.
  bool FlushQueue(int32_t MsgID, uint16_t KeepFrom, std::vector<TOmniMessage>& Kept);
  // Resets the dequeue event and the shared dequeue event before a new wait.
  void ResetEvents();

  // A bracket that may nest and may span several calls on one thread. When the outermost one
  // ends, the events are adjusted once for the change of the message count over the bracket.
  void FlushLockEnter();
  void FlushLockLeave();

  // Frees the packet carried by a MSG_PACKET message and clears its value.
  static void ClearMsgPacket(TOmniMessage& Msg);

  String Name();
  void SetName(const String& Value);
  // Set when a bracket ends with fewer messages than it began; created set.
  Ref<IkvEventObj> DequeueEvent() const { return FDequeueEvent; }
  // Set together with the dequeue event; null unless a renderer puts its player's event here.
  Ref<IkvEventObj> SharedDequeueEvent();
  void SetSharedDequeueEvent(const Ref<IkvEventObj>& Value);
  // Set when a bracket ends with more messages than it began; created reset.
  Ref<IkvEventObj> EnqueueEvent() const { return FEnqueueEvent; }
  // Set while the queue is empty; created set.
  Ref<IkvEventObj> EmptyEvent() const { return FEmptyEvent; }

 private:
  void CountIn(const TOmniMessage& Msg);
  void CountOut(const TOmniMessage& Msg);

  std::atomic<int32_t> FFLushLockCount{0};
  // FLock guards FName, the counters, FSharedDequeueEvent and the bracket.
  String FName;
  int32_t FCount = 0;
  int32_t FSize = 0;
  int64_t FDuration = 0;
  const Ref<IkvEventObj> FDequeueEvent;
  Ref<IkvEventObj> FSharedDequeueEvent;
  const Ref<IkvEventObj> FEnqueueEvent;
  const Ref<IkvEventObj> FEmptyEvent;
  int32_t FStartCount = 0;
  const Ref<TkvCriticalSection> FLock;
};
