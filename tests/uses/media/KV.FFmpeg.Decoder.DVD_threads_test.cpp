// The DVD decoder's monitor under load: while a decode thread plays title 1 (reading packets,
// taking and answering state changes), the user-interface thread sends keys, mouse moves,
// stream and angle changes, queries and bookmarks 10,000 times, and a third thread feeds a
// running subpicture renderer its setters. No race (ThreadSanitizer) and no deadlock: each
// thread must finish within the watchdog's time.
#include "KV.FFmpeg.Decoder.DVD.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "KV.FFmpeg.Dependecies.h"
#include "KV.FFmpeg.Renderer.Subpicture.h"
#include "System.SysUtils.h"
#include "TestDVDDisc.h"
#include "TestRendererHost.h"
#include "TestWait.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr auto kWatchdog = std::chrono::seconds(240);

// A thread that does not finish in time is a deadlock: the test ends the process rather than
// wait on it forever.
template <typename T>
void Watch(std::future<T>& F, const char* What) {
  if (F.wait_for(kWatchdog) == std::future_status::ready) return;
  std::fprintf(stderr, "%s hang (deadlock)\n", What);
  std::abort();
}

TEST(DVDDecoderThreads, UserCallsDuringPlaybackNeitherRaceNorDeadlock) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  auto D = TkvFFmpegDVDDecoder::Open(UTF8ToUTF16(lmrtest::AuthoredVideoTS() + "VIDEO_TS.IFO"));
  ASSERT_NE(D, nullptr);
  ASSERT_TRUE(D->DVDSetTitle(1));
  std::atomic<bool> Stop{false};
  std::atomic<int64_t> Packets{0};

  // The decode thread: reads title 1 (and whatever follows) until told to stop.
  auto Decode = std::async(std::launch::async, [&] {
    AVPacket* P = av_packet_alloc();
    while (!Stop) {
      const int32_t R = D->ReadFrame(P);
      if (R == TkvFFmpegDVDDecoder::kStateChangeCode) {
        TkvFFmpegDecoderStateChangeInfo Info;
        if (D->CheckState(Info)) {
          Info.StillTimeMS = 0;
          D->UpdateState(Info, nullptr, [&](bool, bool) { D->ActiveAudioStream(); });
        }
        continue;
      }
      if (R < 0) {
        D->DVDSetTitle(1);  // played out: again
        continue;
      }
      ++Packets;
      av_packet_unref(P);
    }
    av_packet_free(&P);
  });

  // A subpicture renderer on title 1's first subtitle stream, its thread running.
  lmrtest::TTestRendererHost Host;
  TkvFFmpegPlayerSubpictureRenderer R;
  R.SetPlayer(&Host);
  Host.Attach(&R);
  // Title 1's subtitle stream as libavformat finds it in the title set's file.
  AVFormatContext* Fmt = nullptr;
  ASSERT_EQ(avformat_open_input(&Fmt, (lmrtest::AuthoredVideoTS() + "VTS_01_1.VOB").c_str(),
                                av_find_input_format("mpeg"), nullptr),
            0);
  AVStream* Subs = nullptr;
  AVPacket* Pkt = av_packet_alloc();
  while (!Subs && av_read_frame(Fmt, Pkt) >= 0) {
    if (Fmt->streams[Pkt->stream_index]->codecpar->codec_id == AV_CODEC_ID_DVD_SUBTITLE)
      Subs = Fmt->streams[Pkt->stream_index];
    av_packet_unref(Pkt);
  }
  av_packet_free(&Pkt);
  ASSERT_NE(Subs, nullptr);
  R.SetStream(Subs);
  ASSERT_TRUE(R.InitPlayer());
  R.SetPlaying(true);

  // The calls start once the disc plays, so that they run while packets are read (on a busy
  // machine they could otherwise all be over before the first packet).
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return Packets.load() > 0; })) << "the disc plays";
  auto Setters = std::async(std::launch::async, [&] {
    TkvDVD_PGC_ColorTableRGB Table{};
    TkvDVD_VM_HilightState State;
    for (int i = 0; i < 10000; ++i) {
      Table[size_t(i % 16)] = i;
      switch (i % 6) {
        case 0: R.SetColorTable(Table); break;
        case 1: R.SetHilightState(State); break;
        case 2: R.SetForcedOnly(i % 4 == 1); break;
        case 3: R.SetHilightActive(i % 4 == 3); break;
        case 4: R.ClearSubpicture(); break;
        default: R.UpdateTiming(); break;
      }
    }
  });

  auto User = std::async(std::launch::async, [&] {
    for (int i = 0; i < 10000; ++i) {
      uint16_t Key = uint16_t(37 + i % 4);
      TCursor Cursor = 0;
      TkvDVD_VM_Bookmark B;
      int32_t A = 0, C = 0;
      switch (i % 10) {
        case 0: D->KeyDown(Key, {}); break;
        case 1: D->MouseMove({}, TPointF(float(i % 720), float(i % 576)), Cursor); break;
        case 2: D->SetDVDAudioByTrack(i % 2); break;
        case 3: D->SetDVDSubpictureByTrack(i % 2); break;
        case 4: D->DVDSetAngle(1); break;
        case 5: D->GetAudioTrack(A, C); break;
        case 6: D->GetCurrentSubpicInfo(); break;
        case 7: D->GetBookmark(B); break;
        case 8: D->GetCurrentTitleInfo(A, C); break;
        default: D->GetCurrentPos(); break;
      }
    }
  });

  Watch(User, "the user-interface calls");
  Watch(Setters, "the subpicture setters");
  Stop = true;
  Watch(Decode, "the decode thread");
  EXPECT_GT(Packets.load(), 0);
  R.SetPlaying(false);
  R.DeInitBasicInfo();
  Host.Detach(&R);
  avformat_close_input(&Fmt);
}

}  // namespace
