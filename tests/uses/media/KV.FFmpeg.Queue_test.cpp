#include "KV.FFmpeg.Queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
}

namespace {

// A packet with Size bytes of payload; Pts tells packets apart.
AVPacket* MakePacket(int Size, int64_t Duration, int64_t Pts) {
  AVPacket* P = av_packet_alloc();
  EXPECT_EQ(av_new_packet(P, Size), 0);
  P->duration = Duration;
  P->pts = Pts;
  return P;
}

TOmniMessage PacketMsg(int Size, int64_t Duration, int64_t Pts) {
  return TOmniMessage(MSG_PACKET, TOmniValue(static_cast<void*>(MakePacket(Size, Duration, Pts))));
}

AVPacket* PacketOf(const TOmniMessage& Msg) { return static_cast<AVPacket*>(Msg.MsgData.AsPointer()); }

struct TCounters {
  int32_t Count;
  int32_t Size;
  int64_t Duration;
};

void ExpectCounters(TkvFFmpegMessageQueue& Q, TCounters Want) {
  EXPECT_EQ(Q.Count(), Want.Count);
  EXPECT_EQ(Q.Size(), Want.Size);
  EXPECT_EQ(Q.Duration(), Want.Duration);
}

TEST(FFmpegMessageQueue, DrainStatesMapToMessageKindsAndBack) {
  EXPECT_EQ(MSG_PACKET, 1);
  EXPECT_EQ(MSG_LOOP_SEEK_TARGET, 8);
  EXPECT_EQ(DrainStateToMsgID(dsNone), 0);
  EXPECT_EQ(DrainStateToMsgID(dsDrain), 2);
  EXPECT_EQ(DrainStateToMsgID(dsDrainForce), 3);
  const struct {
    uint16_t MsgID;
    TkvDrainState Want;
  } Cases[] = {{0, dsNone}, {MSG_PACKET, dsNone}, {2, dsDrain}, {3, dsDrainForce}, {4, dsNone}, {20, dsNone}};
  for (const auto& C : Cases) EXPECT_EQ(MsgIDToDrainState(C.MsgID), C.Want) << C.MsgID;
}

// Packets count with their bytes and duration, other messages only in the message count;
// messages come out in the order they went in, and the counters return to 0.
TEST(FFmpegMessageQueue, CountersFollowPacketsInOrder) {
  TkvFFmpegMessageQueue Q(250);
  ASSERT_TRUE(Q.Enqueue(PacketMsg(100, 40, 1)));
  ASSERT_TRUE(Q.Enqueue(TOmniMessage(MSG_SEEK_TARGET, TOmniValue(int64_t{5'000'000}))));
  ASSERT_TRUE(Q.Enqueue(PacketMsg(30, 20, 2)));
  ASSERT_TRUE(Q.Enqueue(TOmniMessage(MSG_DRAIN)));
  ExpectCounters(Q, {4, 130, 60});

  TOmniMessage M;
  ASSERT_TRUE(Q.TryDequeue(M));
  ASSERT_EQ(M.MsgID, MSG_PACKET);
  EXPECT_EQ(PacketOf(M)->pts, 1);
  TkvFFmpegMessageQueue::ClearMsgPacket(M);
  EXPECT_TRUE(M.MsgData.IsEmpty());
  ExpectCounters(Q, {3, 30, 20});

  M = Q.Dequeue();
  ASSERT_EQ(M.MsgID, MSG_SEEK_TARGET);
  EXPECT_EQ(M.MsgData.AsInt64(), 5'000'000);
  TkvFFmpegMessageQueue::ClearMsgPacket(M);  // not a packet: kept
  EXPECT_EQ(M.MsgData.AsInt64(), 5'000'000);
  ExpectCounters(Q, {2, 30, 20});

  M = Q.Dequeue();
  ASSERT_EQ(M.MsgID, MSG_PACKET);
  EXPECT_EQ(PacketOf(M)->pts, 2);
  TkvFFmpegMessageQueue::ClearMsgPacket(M);
  EXPECT_EQ(Q.Dequeue().MsgID, MSG_DRAIN);
  ExpectCounters(Q, {0, 0, 0});

  EXPECT_FALSE(Q.TryDequeue(M));
  EXPECT_THROW(Q.Dequeue(), Exception);
  ExpectCounters(Q, {0, 0, 0});
}

// A refused message leaves the counters and events alone, and its packet stays the caller's.
TEST(FFmpegMessageQueue, FullQueueRefusesAndChangesNothing) {
  TkvFFmpegMessageQueue Q(2);
  ASSERT_TRUE(Q.Enqueue(PacketMsg(10, 1, 1)));
  ASSERT_TRUE(Q.Enqueue(PacketMsg(20, 2, 2)));
  Q.ResetEvents();
  TOmniMessage Extra = PacketMsg(1000, 500, 3);
  EXPECT_FALSE(Q.Enqueue(Extra));
  EXPECT_FALSE(Q.Enqueue(TOmniMessage(MSG_EOF)));
  ExpectCounters(Q, {2, 30, 3});
  EXPECT_TRUE(Q.EnqueueEvent()->IsSet());
  EXPECT_FALSE(Q.DequeueEvent()->IsSet());
  EXPECT_FALSE(Q.EmptyEvent()->IsSet());
  EXPECT_EQ(PacketOf(Extra)->size, 1000);  // still alive and ours
  TkvFFmpegMessageQueue::ClearMsgPacket(Extra);
}

// The events change once, when the outermost bracket ends, for the net change of the count.
TEST(FFmpegMessageQueue, BracketAdjustsEventsOnceAtItsEnd) {
  TkvFFmpegMessageQueue Q(250);
  Ref<IkvEventObj> Shared(new TkvEventObj(true));
  Q.SetSharedDequeueEvent(Shared);
  EXPECT_TRUE(Q.DequeueEvent()->IsSet());
  EXPECT_FALSE(Q.EnqueueEvent()->IsSet());
  EXPECT_TRUE(Q.EmptyEvent()->IsSet());

  Q.FlushLockEnter();
  for (int I = 0; I < 3; ++I) ASSERT_TRUE(Q.Enqueue(PacketMsg(10, 1, I)));
  Q.FlushLockEnter();  // nested: its end changes nothing
  TOmniMessage M;
  ASSERT_TRUE(Q.TryDequeue(M));
  TkvFFmpegMessageQueue::ClearMsgPacket(M);
  Q.FlushLockLeave();
  EXPECT_TRUE(Q.DequeueEvent()->IsSet());
  EXPECT_TRUE(Shared->IsSet());
  EXPECT_FALSE(Q.EnqueueEvent()->IsSet());
  EXPECT_TRUE(Q.EmptyEvent()->IsSet());
  Q.FlushLockLeave();
  EXPECT_TRUE(Q.EnqueueEvent()->IsSet());
  EXPECT_FALSE(Q.DequeueEvent()->IsSet());
  EXPECT_FALSE(Shared->IsSet());
  EXPECT_FALSE(Q.EmptyEvent()->IsSet());
  ExpectCounters(Q, {2, 20, 2});

  // A bracket that takes one and adds one leaves the events as they are.
  Q.FlushLockEnter();
  ASSERT_TRUE(Q.TryDequeue(M));
  TkvFFmpegMessageQueue::ClearMsgPacket(M);
  ASSERT_TRUE(Q.Enqueue(TOmniMessage(MSG_DRAIN)));
  Q.FlushLockLeave();
  EXPECT_TRUE(Q.EnqueueEvent()->IsSet());
  EXPECT_FALSE(Q.DequeueEvent()->IsSet());

  // Taking the rest sets the dequeue events and the empty event.
  ASSERT_TRUE(Q.FlushQueue(MSG_DRAIN));
  EXPECT_TRUE(Q.DequeueEvent()->IsSet());
  EXPECT_TRUE(Shared->IsSet());
  EXPECT_FALSE(Q.EnqueueEvent()->IsSet());
  EXPECT_TRUE(Q.EmptyEvent()->IsSet());

  Q.ResetEvents();
  EXPECT_FALSE(Q.DequeueEvent()->IsSet());
  EXPECT_FALSE(Shared->IsSet());
}

// FlushQueue removes up to and including the first message of the kind, freeing packets
// (ASan reports any it leaks).
TEST(FFmpegMessageQueue, FlushQueueStopsAfterTheKind) {
  // Messages as (kind, pts); packets are 10 bytes and 1 tick long.
  using TList = std::vector<std::pair<uint16_t, int64_t>>;
  const struct {
    const char* Name;
    TList Queued;
    int32_t MsgID;
    bool Want;
    TList Left;
  } Cases[] = {
      {"to the marker",
       {{MSG_PACKET, 1}, {MSG_PACKET, 2}, {MSG_EOF_PRELOAD, 0}, {MSG_PACKET, 3}, {MSG_PACKET, 4}},
       MSG_EOF_PRELOAD,
       true,
       {{MSG_PACKET, 3}, {MSG_PACKET, 4}}},
      {"first of two markers",
       {{MSG_EOF_PRELOAD, 0}, {MSG_PACKET, 1}, {MSG_EOF_PRELOAD, 0}},
       MSG_EOF_PRELOAD,
       true,
       {{MSG_PACKET, 1}, {MSG_EOF_PRELOAD, 0}}},
      {"no marker", {{MSG_PACKET, 1}, {MSG_EOF, 0}, {MSG_PACKET, 2}}, MSG_EOF_PRELOAD, false, {}},
      {"a packet kind", {{MSG_DRAIN, 0}, {MSG_PACKET, 1}, {MSG_PACKET, 2}}, MSG_PACKET, true, {{MSG_PACKET, 2}}},
      {"everything", {{MSG_PACKET, 1}, {MSG_EOF_PRELOAD, 0}, {MSG_PACKET, 2}}, -1, false, {}},
      {"empty queue", {}, MSG_EOF_PRELOAD, false, {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvFFmpegMessageQueue Q(250);
    for (auto [Kind, Pts] : C.Queued)
      ASSERT_TRUE(Q.Enqueue(Kind == MSG_PACKET ? PacketMsg(10, 1, Pts) : TOmniMessage(Kind)));
    EXPECT_EQ(Q.FlushQueue(C.MsgID), C.Want);
    int32_t Packets = 0;
    for (auto [Kind, Pts] : C.Left) Packets += Kind == MSG_PACKET;
    ExpectCounters(Q, {static_cast<int32_t>(C.Left.size()), 10 * Packets, Packets});
    for (auto [Kind, Pts] : C.Left) {
      TOmniMessage M;
      ASSERT_TRUE(Q.TryDequeue(M));
      EXPECT_EQ(M.MsgID, Kind);
      if (Kind == MSG_PACKET) {
        EXPECT_EQ(PacketOf(M)->pts, Pts);
      }
      TkvFFmpegMessageQueue::ClearMsgPacket(M);
    }
    EXPECT_EQ(Q.Count(), 0);
  }
}

// The keeping flush hands back the messages from KeepFrom up that it passes, in their order,
// frees the packets it drops, and leaves what follows the marker queued.
TEST(FFmpegMessageQueue, KeepingFlushHandsBackLaterKindsInOrder) {
  // Messages as (kind, value): a packet's pts, else the message's own value.
  using TList = std::vector<std::pair<uint16_t, int64_t>>;
  const struct {
    const char* Name;
    TList Queued;
    int32_t MsgID;
    bool Want;
    TList Kept, Left;
  } Cases[] = {
      {"before the marker",
       {{MSG_PACKET, 1}, {25, 10}, {MSG_PACKET, 2}, {21, 11}, {MSG_EOF_PRELOAD, 0}, {25, 12}, {MSG_PACKET, 3}},
       MSG_EOF_PRELOAD,
       true,
       {{25, 10}, {21, 11}},
       {{25, 12}, {MSG_PACKET, 3}}},
      {"no marker", {{20, 1}, {MSG_PACKET, 1}, {MSG_EOF, 0}, {22, 2}}, MSG_EOF_PRELOAD, false, {{20, 1}, {22, 2}}, {}},
      {"below the bound", {{MSG_DRAIN, 0}, {MSG_SEEK_TARGET, 5}, {MSG_PACKET, 1}}, -1, false, {}, {}},
  };
  auto Make = [](uint16_t Kind, int64_t V) {
    return Kind == MSG_PACKET ? PacketMsg(10, 1, V) : TOmniMessage(Kind, TOmniValue(V));
  };
  auto ValueOf = [](const TOmniMessage& M) { return M.MsgID == MSG_PACKET ? PacketOf(M)->pts : M.MsgData.AsInt64(); };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvFFmpegMessageQueue Q(250);
    for (auto [Kind, V] : C.Queued) ASSERT_TRUE(Q.Enqueue(Make(Kind, V)));
    std::vector<TOmniMessage> Kept;
    EXPECT_EQ(Q.FlushQueue(C.MsgID, 20, Kept), C.Want);
    ASSERT_EQ(Kept.size(), C.Kept.size());
    for (size_t I = 0; I < Kept.size(); ++I) {
      EXPECT_EQ(Kept[I].MsgID, C.Kept[I].first);
      EXPECT_EQ(ValueOf(Kept[I]), C.Kept[I].second);
    }
    int32_t Packets = 0;
    for (auto [Kind, V] : C.Left) Packets += Kind == MSG_PACKET;
    ExpectCounters(Q, {static_cast<int32_t>(C.Left.size()), 10 * Packets, Packets});
    for (auto [Kind, V] : C.Left) {
      TOmniMessage M;
      ASSERT_TRUE(Q.TryDequeue(M));
      EXPECT_EQ(M.MsgID, Kind);
      EXPECT_EQ(ValueOf(M), V);
      TkvFFmpegMessageQueue::ClearMsgPacket(M);
    }
  }
}

// Empty and destruction free the packets still queued (ASan reports a leak otherwise).
TEST(FFmpegMessageQueue, EmptyAndDestructionFreePackets) {
  {
    auto Q = std::make_unique<TkvFFmpegMessageQueue>(250);
    for (int I = 0; I < 5; ++I) ASSERT_TRUE(Q->Enqueue(PacketMsg(64, 10, I)));
    ASSERT_TRUE(Q->Enqueue(TOmniMessage(MSG_EOF)));
    Q->Empty();
    ExpectCounters(*Q, {0, 0, 0});
    EXPECT_TRUE(Q->EmptyEvent()->IsSet());
    EXPECT_TRUE(Q->DequeueEvent()->IsSet());
    TOmniMessage M;
    EXPECT_FALSE(Q->TryDequeue(M));
    // Still usable afterwards, and destroyed holding packets.
    for (int I = 0; I < 3; ++I) ASSERT_TRUE(Q->Enqueue(PacketMsg(4096, 10, I)));
    ExpectCounters(*Q, {3, 3 * 4096, 30});
  }
}

}  // namespace
