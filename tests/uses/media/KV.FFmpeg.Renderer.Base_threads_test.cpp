#include "KV.FFmpeg.Renderer.Base.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <thread>
#include <vector>

#include "KV.FFmpeg.Decoder.FileStream.h"
#include "KV.FFmpeg.Dependecies.h"
#include "TestMediaFiles.h"
#include "TestRenderer.h"
#include "TestRendererHost.h"

namespace {

// A feeder of packets and marks, the renderer's own thread, and a third thread that changes the
// stream, flushes, stops the renderer and waits for it to be idle, all at once: every packet is
// freed once, nothing deadlocks, and the renderer ends where the last call left it.
TEST(FFmpegRendererThreads, FeederRendererAndControllerRunSideBySide) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  auto D = TkvFFmpegDecoder::Open(UTF8ToUTF16(lmrtest::MediaFixture("h264_aac.mp4")));
  ASSERT_TRUE(D);
  AVStream* Video = D->ActiveVideoStream();
  AVStream* Audio = D->ActiveAudioStream();
  std::vector<AVPacket*> Packets;
  {
    auto Reader = TkvFFmpegDecoder::Open(UTF8ToUTF16(lmrtest::MediaFixture("h264_aac.mp4")));
    AVPacket* P = av_packet_alloc();
    while (Reader->ReadFrame(P) >= 0) {
      if (P->stream_index == Video->index) Packets.push_back(av_packet_clone(P));
      av_packet_unref(P);
    }
    av_packet_free(&P);
  }
  lmrtest::TTestRendererHost Host;
  auto R = std::make_unique<lmrtest::TTestRenderer>();
  R->SetName(u"Video");
  R->SetPlayer(&Host);
  Host.Attach(R.get());
  R->SetStream(Video);
  ASSERT_TRUE(R->InitPlayer());
  R->SetPlaying(true);

  // A limit only: a feeder that cannot get a packet in for 10 s gives up on it.
  std::atomic<bool> Stop{false};
  std::thread Feeder([&] {
    for (int Round = 0; Round < 4 && !Stop; ++Round) {
      for (AVPacket* P : Packets) {
        AVPacket* Copy = av_packet_clone(P);
        TOmniMessage Msg(MSG_PACKET, Copy);
        int Tries = 0;
        while (!R->Enqueue(Msg) && !Stop && ++Tries < 2000) TkvEventObj::WaitForSet(R->DequeueEvent(), 5);
        if (Tries >= 2000 || Stop) av_packet_free(&Copy);  // refused: still the feeder's
      }
      R->Enqueue(TOmniMessage(MSG_DRAIN));
      R->Enqueue(TOmniMessage(MSG_SEEK_TARGET, int64_t(0)));
      R->Enqueue(TOmniMessage(MSG_EOF_PRELOAD));
      R->Enqueue(TOmniMessage(MSG_LOOP_SEEK_TARGET, int64_t(0)));
    }
  });
  std::thread Controller([&] {
    for (int I = 0; I < 12; ++I) {
      switch (I % 4) {
        case 0: R->SetStream(I % 8 == 0 ? Audio : Video); break;
        case 1: R->FlushQueueAndCodec(); break;
        case 2:
          R->SafeStop();
          R->SetStream(Video);  // back at the player level, its thread running again
          break;
        case 3: R->WaitForSafeEvent(); break;
      }
    }
  });
  Controller.join();
  Feeder.join();
  EXPECT_TRUE(R->PlayerInited());
  EXPECT_TRUE(R->Valid());
  EXPECT_EQ(R->StreamIndex(), Video->index);
  R->DeInitBasicInfo();
  EXPECT_EQ(R->Queue()->Count(), 0) << "the queue is flushed when the player level goes";
  R.reset();
  for (AVPacket*& P : Packets) av_packet_free(&P);
}

}  // namespace
