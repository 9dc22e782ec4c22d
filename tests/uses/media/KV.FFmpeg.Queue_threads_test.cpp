#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "KV.FFmpeg.Queue.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace {

// Producers push numbered packets into a small queue, waiting on the dequeue event while it is
// full; consumers take them, one of them through a held bracket and Dequeue, waiting on the
// enqueue event while it is empty. Every packet arrives exactly once, each consumer sees every
// producer's packets in their order, the counters end at 0 and no packet leaks.
TEST(FFmpegMessageQueueThreads, ProducersAndConsumersDeliverEveryPacketOnceInOrder) {
  constexpr int kProducers = 4;
  constexpr int kConsumers = 3;
  constexpr int kPerProducer = 3000;
  constexpr uint32_t kWaitMs = 50;  // a bounded wait; a missed wake-up only costs a retry
  TkvFFmpegMessageQueue Q(16);
  std::atomic<int> ProducersLeft{kProducers};

  std::vector<std::thread> Threads;
  for (int P = 0; P < kProducers; ++P)
    Threads.emplace_back([&, P] {
      for (int I = 0; I < kPerProducer; ++I) {
        AVPacket* Packet = av_packet_alloc();
        av_new_packet(Packet, 8 + I % 5);
        Packet->stream_index = P;
        Packet->pts = I;
        Packet->duration = 2;
        const TOmniMessage Msg(MSG_PACKET, TOmniValue(static_cast<void*>(Packet)));
        while (!Q.Enqueue(Msg)) Q.DequeueEvent()->WaitFor(kWaitMs);
      }
      ProducersLeft.fetch_sub(1);
    });

  // Seen[c][p][i]: consumer c received packet i of producer p.
  std::vector<std::vector<std::vector<uint8_t>>> Seen(
      kConsumers, std::vector<std::vector<uint8_t>>(kProducers, std::vector<uint8_t>(kPerProducer, 0)));
  std::vector<int> OutOfOrder(kConsumers, 0);
  for (int C = 0; C < kConsumers; ++C)
    Threads.emplace_back([&, C] {
      std::vector<int64_t> Last(kProducers, -1);
      for (;;) {
        TOmniMessage Msg;
        bool Got;
        if (C == 0) {
          Q.FlushLockEnter();
          Got = Q.Count() > 0;
          if (Got) Msg = Q.Dequeue();
          Q.FlushLockLeave();
        } else {
          Got = Q.TryDequeue(Msg);
        }
        if (!Got) {
          if (ProducersLeft.load() == 0 && Q.Count() == 0) break;
          Q.EnqueueEvent()->WaitFor(kWaitMs);
          continue;
        }
        auto* Packet = static_cast<AVPacket*>(Msg.MsgData.AsPointer());
        const int P = Packet->stream_index;
        if (Packet->pts <= Last[P]) ++OutOfOrder[C];
        Last[P] = Packet->pts;
        ++Seen[C][P][Packet->pts];
        TkvFFmpegMessageQueue::ClearMsgPacket(Msg);
      }
    });
  for (auto& T : Threads) T.join();

  for (int C = 0; C < kConsumers; ++C) EXPECT_EQ(OutOfOrder[C], 0) << "consumer " << C;
  int Wrong = 0;
  for (int P = 0; P < kProducers; ++P)
    for (int I = 0; I < kPerProducer; ++I) {
      int Times = 0;
      for (int C = 0; C < kConsumers; ++C) Times += Seen[C][P][I];
      Wrong += Times != 1;
    }
  EXPECT_EQ(Wrong, 0);
  EXPECT_EQ(Q.Count(), 0);
  EXPECT_EQ(Q.Size(), 0);
  EXPECT_EQ(Q.Duration(), 0);
  EXPECT_TRUE(Q.EmptyEvent()->IsSet());
}

// The decode thread flushes to a marker while the renderer drains: a flush and a take never
// leave a counter off or a packet unfreed (ASan reports a leak).
TEST(FFmpegMessageQueueThreads, FlushWhileDrainingFreesEveryPacket) {
  constexpr int kRounds = 2000;
  TkvFFmpegMessageQueue Q(64);
  std::atomic<bool> Done{false};
  std::thread Renderer([&] {
    while (!Done.load()) {
      TOmniMessage Msg;
      if (Q.TryDequeue(Msg))
        TkvFFmpegMessageQueue::ClearMsgPacket(Msg);
      else
        Q.EnqueueEvent()->WaitFor(20);
    }
  });
  for (int R = 0; R < kRounds; ++R) {
    for (int I = 0; I < 3; ++I) {
      AVPacket* Packet = av_packet_alloc();
      av_new_packet(Packet, 32);
      const TOmniMessage Msg(MSG_PACKET, TOmniValue(static_cast<void*>(Packet)));
      if (!Q.Enqueue(Msg)) {
        TOmniMessage Own = Msg;
        TkvFFmpegMessageQueue::ClearMsgPacket(Own);
      }
    }
    Q.Enqueue(TOmniMessage(MSG_EOF_PRELOAD));
    if (R % 2) Q.FlushQueue(MSG_EOF_PRELOAD);
  }
  Done.store(true);
  Renderer.join();
  // The counters agree with what is left; packets and marks alike come out whole.
  const int32_t Count = Q.Count();
  const int32_t Size = Q.Size();
  int32_t Left = 0;
  int32_t Packets = 0;
  TOmniMessage Msg;
  while (Q.TryDequeue(Msg)) {
    ++Left;
    if (Msg.MsgID == MSG_PACKET) {
      ++Packets;
      EXPECT_EQ(static_cast<AVPacket*>(Msg.MsgData.AsPointer())->size, 32);
    }
    TkvFFmpegMessageQueue::ClearMsgPacket(Msg);
  }
  EXPECT_EQ(Count, Left);
  EXPECT_EQ(Size, 32 * Packets);
  EXPECT_EQ(Q.Count(), 0);
}

}  // namespace
