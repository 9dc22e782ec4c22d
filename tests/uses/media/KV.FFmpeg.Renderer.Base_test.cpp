/*
 * Steps a renderer by hand on the test's own thread and checks its flags, counters and queue after
 * each step. A decoder from the fixture supplies the stream, packets and marks go in through
 * Enqueue, and each call of ProcessMessages(false) moves the renderer on. Host stands in as the
 * player, and its position is the clock that frame times are compared with. Apart from the test
 * that calls InitPlayer, the renderers stop at InitRenderer, so no renderer thread empties the
 * queue behind the checks. Renderers use streams that belong to the decoders, so the decoders have
 * to outlive them.
 */
#include "KV.FFmpeg.Renderer.Base.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "KV.FFmpeg.Decoder.FileStream.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.MediaUtils.h"
#include "System.Clock.h"
#include "TestMediaFiles.h"
#include "TestRenderer.h"
#include "TestRendererHost.h"

namespace {

using lmrtest::TTestRenderer;
using lmrtest::TTestRendererHost;

// Shares one host and the opened decoders within a test. Renderers are locals of the test body, so
// they are gone before these members are destroyed.
class FFmpegRenderer : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test calls FFmpeg without its
  // libraries loaded.
  void SetUp() override { ASSERT_TRUE(TkvFFmpegDependecies::Load()); }

  // Returns a borrowed pointer. It stays good when later calls grow the vector, because only the
  // unique_ptrs move and not the decoders they own.
  TkvFFmpegDecoder* Open(const char* Name) {
    Decoders.push_back(TkvFFmpegDecoder::Open(UTF8ToUTF16(lmrtest::MediaFixture(Name))));
    EXPECT_TRUE(Decoders.back()) << Name;
    return Decoders.back().get();
  }

  // A renderer of Stream with the host as its player, at the renderer level (no thread).
  std::unique_ptr<TTestRenderer> Renderer(AVStream* Stream, const char16_t* Name = u"Video") {
    // Name and host are in place before the stream is set and the level is initialised. The name
    // is more than a label: the end of stream test gets a different pre-load result for u"Audio"
    // than for u"Video".
    auto R = std::make_unique<TTestRenderer>();
    R->SetName(Name);
    R->SetPlayer(&Host);
    Host.Attach(R.get());
    R->SetStream(Stream);
    EXPECT_TRUE(R->InitRenderer());
    return R;
  }

  // Every packet of the renderer's stream, in file order.
  static std::vector<AVPacket*> StreamPackets(TkvFFmpegDecoder& D, int Index) {
    // The caller owns the returned packets: each one is either accepted by a renderer's Enqueue or
    // has to be freed with av_packet_free.
    std::vector<AVPacket*> List;
    AVPacket* P = av_packet_alloc();
    while (D.ReadFrame(P) >= 0) {
      // The clone holds its own reference to the data, so P can be unreferenced and reused for the
      // next read.
      if (P->stream_index == Index) List.push_back(av_packet_clone(P));
      av_packet_unref(P);
    }
    av_packet_free(&P);
    return List;
  }

  TTestRendererHost Host;
  std::vector<std::unique_ptr<TkvFFmpegDecoder>> Decoders;
};

TEST_F(FFmpegRenderer, TheReaderLevelWorksOutTheStreamTimes) {
  struct TCase {
    const char* Name;
    bool ZeroRates;  // r_frame_rate and avg_frame_rate made 0/0
    float Rate;
    bool Valid;
    int64_t FrameDelay, GOPDelay;
  };
  // Delays are in microseconds: 1000000 / 25 = 40000, and a GOP of 12 gives 12 * 40000 = 480000.
  // At the fallback rate 1000000 / 30 is cut to 33333, and the GOP is 12 times that cut value,
  // 399996 and not 400000.
  const TCase Cases[] = {
      {"mpeg2_mp2.ts", false, 25, true, 40000, 480000},  // MPEG-2, 25 fps, a GOP of 12
      {"h264_aac.mp4", false, 25, true, 40000, 0},       // never for H.264
      {"mpeg2_mp2.ts", true, 30, false, 33333, 399996},  // no rate anywhere: 30, not valid
      {"h264_aac.mp4", true, 30, false, 33333, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + (C.ZeroRates ? " without rates" : ""));
    AVStream* S = Open(C.Name)->ActiveVideoStream();
    // This changes the decoder's own AVStream, so it has to come before the renderer is given the
    // stream, and every case opens its file again to start from untouched rates.
    if (C.ZeroRates) S->r_frame_rate = S->avg_frame_rate = AVRational{0, 0};
    auto R = Renderer(S);
    EXPECT_TRUE(R->Valid());
    EXPECT_EQ(R->StreamIndex(), S->index);
    EXPECT_EQ(R->StreamType(), S->codecpar->codec_id);
    EXPECT_FLOAT_EQ(R->FrameRate(), C.Rate);
    EXPECT_EQ(R->FrameRateValid(), C.Valid);
    EXPECT_EQ(R->FrameDelay(), C.FrameDelay);
    EXPECT_EQ(R->GOPDelay(), C.GOPDelay);
    EXPECT_EQ(R->Duration(), StreamDurationOrZero(S));
  }
}

TEST_F(FFmpegRenderer, SetStreamKeepsTheLevelAndNilLeavesTheRendererInvalid) {
  TkvFFmpegDecoder* D = Open("h264_aac.mp4");
  auto R = Renderer(D->ActiveVideoStream());
  ASSERT_TRUE(R->InitPlayer());  // the thread runs
  // Changing the stream at the player level has to bring the renderer back to that same level with
  // a codec context for the new stream, here AAC in place of H.264.
  R->SetStream(D->ActiveAudioStream());
  EXPECT_TRUE(R->PlayerInited());
  EXPECT_TRUE(R->Valid());
  EXPECT_EQ(R->StreamIndex(), D->ActiveAudioStream()->index);
  EXPECT_EQ(R->CodecCtx()->CodecID(), AV_CODEC_ID_AAC);
  // A null stream takes down all levels: the index falls to -1, the type to 0, and InitBasicInfo
  // has nothing to start from.
  R->SetStream(nullptr);
  EXPECT_FALSE(R->Valid());
  EXPECT_FALSE(R->PlayerInited());
  EXPECT_EQ(R->StreamIndex(), -1);
  EXPECT_EQ(R->StreamType(), 0);
  EXPECT_FALSE(R->InitBasicInfo());

  // Without the player level, the renderer level is what comes back.
  auto R2 = Renderer(D->ActiveVideoStream());
  R2->SetStream(D->ActiveAudioStream());
  EXPECT_FALSE(R2->PlayerInited());
  EXPECT_TRUE(R2->Valid());
}

// A packet of Bytes bytes lasting Duration in its stream's time base.
AVPacket* SizedPacket(int Bytes, int64_t Duration) {
  // The payload is allocated but not filled, so these packets serve for counting bytes and
  // durations, not for decoding. The duration is set after av_new_packet, which resets the
  // packet's fields to their defaults.
  AVPacket* P = av_packet_alloc();
  av_new_packet(P, Bytes);
  P->duration = Duration;
  return P;
}

TEST_F(FFmpegRenderer, IsQueueFullWhenBothAreFullOrTheBytesReachTheLimit) {
  TkvFFmpegDecoder* Cover = Open("cover.mp3");
  TkvFFmpegDecoder* Mp4 = Open("h264_aac.mp4");
  AVStream* Video = Mp4->ActiveVideoStream();  // time base 1/12800
  const int64_t Frame = 512;                   // 40 ms
  struct TCase {
    const char* What;
    AVStream* S1;
    int Count1;
    AVStream* S2;
    int Count2;
    int64_t Duration2;  // of each packet of the second
    int Bytes2;
    bool Full;
  };
  // The rows sit on both sides of the limits. 26 packets of 40 ms (1.04 s) are full, 25 of them
  // (exactly 1 s) are not, and 26 of 20 ms (0.52 s) are too short. With durations of 0 the count
  // alone decides. A cover art stream counts as full with an empty queue, which leaves the verdict
  // to the second renderer. The last row reaches 15 * 1024 * 1024 bytes with a single packet while
  // the video queue is empty.
  const TCase Cases[] = {
      {"no streams", nullptr, 0, nullptr, 0, 0, 1, true},
      {"cover art and 26 packets of 1.04 s", Cover->ActiveVideoStream(), 0, Video, 26, Frame, 1, true},
      {"cover art and 25 packets", Cover->ActiveVideoStream(), 0, Video, 25, Frame, 1, false},
      {"cover art and 26 packets of 0.52 s", Cover->ActiveVideoStream(), 0, Video, 26, Frame / 2, 1, false},
      {"cover art and 26 packets without durations", Cover->ActiveVideoStream(), 0, Video, 26, 0, 1, true},
      {"two streams with 10 packets", Video, 10, Mp4->ActiveAudioStream(), 10, Frame, 1, false},
      {"15 MiB queued", Video, 0, Mp4->ActiveAudioStream(), 1, 0, 15728640, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // Renderers set up as a player has them when it reads ahead (a renderer that is not valid
    // is sent nothing and counts as full).
    std::unique_ptr<TTestRenderer> R1 = C.S1 ? Renderer(C.S1) : std::make_unique<TTestRenderer>();
    std::unique_ptr<TTestRenderer> R2 = C.S2 ? Renderer(C.S2, u"Audio") : std::make_unique<TTestRenderer>();
    // No step is run after these calls, so all the packets are still queued when IsQueueFull
    // looks.
    for (int I = 0; I < C.Count1; ++I) ASSERT_TRUE(R1->Enqueue(TOmniMessage(MSG_PACKET, SizedPacket(1, Frame))));
    for (int I = 0; I < C.Count2; ++I)
      ASSERT_TRUE(R2->Enqueue(TOmniMessage(MSG_PACKET, SizedPacket(C.Bytes2, C.Duration2))));
    EXPECT_EQ(TkvFFmpegPlayerBaseRenderer::IsQueueFull(R1.get(), R2.get()), C.Full);
  }
  // A renderer that is not valid (a sound stream without a sound device) is sent nothing, so it
  // never holds reading back: a full video queue beside it is enough.
  TTestRenderer Invalid;
  // It has a stream but neither a player nor an InitRenderer call, which is what leaves it not
  // valid.
  Invalid.SetStream(Mp4->ActiveAudioStream());
  ASSERT_FALSE(Invalid.Valid());
  std::unique_ptr<TTestRenderer> V = Renderer(Video);
  // 26 packets of 40 ms put the video queue just past the limits of the table above, so an answer
  // of false could only come from the invalid renderer.
  for (int I = 0; I < 26; ++I) ASSERT_TRUE(V->Enqueue(TOmniMessage(MSG_PACKET, SizedPacket(1, Frame))));
  EXPECT_TRUE(TkvFFmpegPlayerBaseRenderer::IsQueueFull(V.get(), &Invalid));
}

TEST_F(FFmpegRenderer, ARefusedEnqueueStillSetsReady) {
  TkvFFmpegDecoder* D = Open("h264_aac.mp4");
  auto R = Renderer(D->ActiveVideoStream());
  // The queue takes 250 messages. Filling it before SafeStop makes the second loop a proof of the
  // flush: were the old messages still there, its first Enqueue would be refused.
  for (int I = 0; I < 250; ++I) ASSERT_TRUE(R->Enqueue(TOmniMessage(MSG_EOF)));
  R->SafeStop();  // Ready := false, the queue flushed
  EXPECT_FALSE(R->Ready());
  for (int I = 0; I < 250; ++I) ASSERT_TRUE(R->Enqueue(TOmniMessage(MSG_EOF)));
  // Ready is cleared by hand with the queue full, so the true seen afterwards can only come from
  // the refused call.
  R->SetReady(false);
  EXPECT_FALSE(R->Enqueue(TOmniMessage(MSG_EOF)));
  EXPECT_TRUE(R->Ready());
  EXPECT_EQ(R->Queue()->Count(), 250);
}

// Feeds every packet of the stream and runs the steps until the renderer is idle.
void PlayThrough(TTestRenderer& R, const std::vector<AVPacket*>& Packets) {
  // One step follows each packet, which keeps the queue from filling up. The packets pass to the
  // renderer. A failed ASSERT leaves only this helper, not the calling test.
  for (AVPacket* P : Packets) {
    ASSERT_TRUE(R.Enqueue(TOmniMessage(MSG_PACKET, P)));
    R.ProcessMessages(false);
  }
}

TEST_F(FFmpegRenderer, ADrainAtTheEndOfAStreamWithoutDurationSetsEOF) {
  TkvFFmpegDecoder* D = Open("h264_aac.mkv");  // its streams have no duration
  AVStream* S = D->ActiveVideoStream();
  auto R = Renderer(S);
  ASSERT_EQ(R->Duration(), 0);
  R->SetPlaying(true);
  // The packets come from a second decoder of the same file, so D is not read to its end; the
  // stream index is the same in both.
  auto Packets = StreamPackets(*Open("h264_aac.mkv"), S->index);
  PlayThrough(*R, Packets);
  EXPECT_TRUE(R->NeedDrain());
  EXPECT_FALSE(R->IsEOF());
  // Nothing queued and the end due at once: the next steps drain the decoder.
  for (int I = 0; I < 10 && !R->IsEOF(); ++I) R->ProcessMessages(false);
  EXPECT_TRUE(R->IsEOF());
  // As many frames as packets means that the pictures the decoder still held came out in the
  // drain.
  EXPECT_EQ(R->Frames.load(), static_cast<int>(Packets.size()));
  EXPECT_EQ(R->LastFramesShown.load(), 1);
  EXPECT_EQ(R->DrainState(), dsNone);
  EXPECT_FALSE(R->NeedDrain());
  EXPECT_FALSE(R->PlayingEvent()->IsSet()) << "at the end of stream";
}

// A packet that gave no frame leaves its time pending; once the clock is more than half a second
// past it with nothing queued, the held pictures are forced out untimed.
TEST_F(FFmpegRenderer, APendingPacketFarBehindTheClockForcesAnUntimedDrain) {
  // Microseconds on either side of the 500000 limit: 300000 leaves the packet pending, 700000
  // forces the drain.
  for (const int64_t Behind : {300000, 700000}) {
    SCOPED_TRACE(Behind);
    TkvFFmpegDecoder* D = Open("mpeg2_mp2.ts");  // B-frames: the first picture comes out later
    AVStream* S = D->ActiveVideoStream();
    auto R = Renderer(S);
    R->SetPlaying(true);
    auto Packets = StreamPackets(*Open("mpeg2_mp2.ts"), S->index);
    ASSERT_TRUE(R->Enqueue(TOmniMessage(MSG_PACKET, Packets[0])));
    R->ProcessMessages(false);
    ASSERT_TRUE(R->Pending());
    ASSERT_EQ(R->Frames.load(), 0);
    // The clock is placed relative to the pending packet's own time, so the distance holds
    // whatever timestamps the file starts with.
    Host.SetPosition(R->PendingPacketTime() + Behind);
    const bool Forced = Behind > 500000;
    R->ProcessMessages(false);
    EXPECT_EQ(R->Untimed.load(), Forced ? 1 : 0);
    EXPECT_EQ(R->Frames.load(), Forced ? 1 : 0);
    EXPECT_EQ(R->Pending(), !Forced);
    EXPECT_EQ(R->DrainState(), dsNone) << "the drain ends when the decoder is empty";
    EXPECT_FALSE(R->IsEOF()) << "the end is not due yet";
    // Packet 0 went to the renderer, so freeing starts at 1.
    for (size_t I = 1; I < Packets.size(); ++I) av_packet_free(&Packets[I]);
  }
}

TEST_F(FFmpegRenderer, ADrainWithNothingDecodedIsConsumed) {
  TkvFFmpegDecoder* D = Open("h264_aac.mp4");
  auto R = Renderer(D->ActiveVideoStream());
  R->SetPlaying(true);
  // The mark has to be taken off the queue even though there is nothing to drain. The step reports
  // work done, but no drain is counted and no drain state stays behind.
  ASSERT_TRUE(R->Enqueue(TOmniMessage(MSG_DRAIN)));
  EXPECT_TRUE(R->ProcessMessages(false));
  EXPECT_EQ(R->DrainState(), dsNone);
  EXPECT_EQ(R->Drains.load(), 0);
  EXPECT_EQ(R->Queue()->Count(), 0);
}

TEST_F(FFmpegRenderer, EndOfStreamDropsTheQueueUpToThePreLoadMarker) {
  TkvFFmpegDecoder* D = Open("h264_aac.mp4");
  AVStream* S = D->ActiveVideoStream();
  struct TCase {
    const char16_t* Name;
    bool Marker, CanPreLoad;
    int Left;
    bool PreLoadReady, WantPreLoad;
  };
  // The queue holds the end mark, two packets, the optional marker and one more packet. With the
  // marker, the two packets before it are dropped and the marker is used up, so the last packet is
  // the 1 left. Without it nothing stops the dropping and 0 are left. PreLoadReady follows the
  // marker alone, while WantPreLoad also needs the host's consent and the video renderer.
  const TCase Cases[] = {
      {u"Video", true, true, 1, true, true},
      {u"Video", true, false, 1, true, false},
      {u"Audio", true, true, 1, true, false},  // only the video renderer pre-loads
      {u"Video", false, true, 0, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << UTF16ToUTF8(C.Name) << " marker " << C.Marker << " preload " << C.CanPreLoad);
    Host.PreLoad = C.CanPreLoad;
    auto R = Renderer(S, C.Name);
    R->SetPlaying(true);
    // The host is shared by the cases and its counter keeps growing, so each case compares with
    // its own starting value.
    const int Updates = Host.WantEOFEventUpdates;
    ASSERT_TRUE(R->Enqueue(TOmniMessage(MSG_EOF)));
    ASSERT_TRUE(R->Enqueue(TOmniMessage(MSG_PACKET, SizedPacket(10, 1))));
    ASSERT_TRUE(R->Enqueue(TOmniMessage(MSG_PACKET, SizedPacket(10, 1))));
    if (C.Marker) {
      ASSERT_TRUE(R->Enqueue(TOmniMessage(MSG_EOF_PRELOAD)));
    }
    ASSERT_TRUE(R->Enqueue(TOmniMessage(MSG_PACKET, SizedPacket(10, 1))));
    // A single step handles the end mark together with all the dropping behind it.
    EXPECT_TRUE(R->ProcessMessages(false));
    EXPECT_TRUE(R->IsEOF());
    EXPECT_EQ(R->Queue()->Count(), C.Left);
    EXPECT_EQ(R->PreLoadReady(), C.PreLoadReady);
    EXPECT_EQ(R->WantPreLoad(), C.WantPreLoad);
    EXPECT_EQ(R->WantPreLoadEvent()->IsSet(), C.WantPreLoad);
    EXPECT_GT(Host.WantEOFEventUpdates, Updates);
    EXPECT_EQ(R->Packets.load(), 0) << "no packet was decoded";
  }
}

TEST_F(FFmpegRenderer, ALoopSeekTargetKeepsAWantedPreLoad) {
  TkvFFmpegDecoder* D = Open("h264_aac.mp4");
  Host.PreLoad = true;
  for (const bool PreLoading : {true, false}) {
    SCOPED_TRACE(PreLoading);
    auto R = Renderer(D->ActiveVideoStream());
    R->SetPlaying(true);
    if (PreLoading) {
      // The marker by itself, without an end mark before it, is enough to set WantPreLoad when the
      // host allows pre-loading.
      ASSERT_TRUE(R->Enqueue(TOmniMessage(MSG_EOF_PRELOAD)));
      R->ProcessMessages(false);
      ASSERT_TRUE(R->WantPreLoad());
    }
    ASSERT_TRUE(R->Enqueue(TOmniMessage(MSG_LOOP_SEEK_TARGET, int64_t(5000))));
    R->ProcessMessages(false);
    EXPECT_EQ(R->WantPreLoad(), PreLoading);
    // The target is stored in both cases, but WantSeekTarget is raised only when no pre-load is
    // wanted, so the two requests are not pending together.
    EXPECT_EQ(R->WantSeekTarget(), !PreLoading);
    EXPECT_TRUE(R->InSeekTarget());
    EXPECT_EQ(R->SeekTarget(), 5000);
    EXPECT_TRUE(R->WantAdjustForLoop());
    EXPECT_FALSE(R->Ready());
    EXPECT_EQ(R->IsEOF(), PreLoading) << "a loop target leaves the end of stream";
  }
}

TEST_F(FFmpegRenderer, ASeekTargetThatIsNoIntegerRaisesWithTheLockReleased) {
  TkvFFmpegDecoder* D = Open("h264_aac.mp4");
  auto R = Renderer(D->ActiveVideoStream());
  for (const uint16_t Kind : {MSG_SEEK_TARGET, MSG_LOOP_SEEK_TARGET}) {
    // The queue accepts a value of any type; the conversion to int64 fails only when the step
    // handles the message.
    ASSERT_TRUE(R->Enqueue(TOmniMessage(Kind, String(u"later"))));
    try {
      R->ProcessMessages(false);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), u"TOmniValue cannot be converted to int64");
    }
    bool Free = false;
    // The try is made from another thread because a recursive lock would let its owner in again
    // and hide that it is still held. The join makes Free readable here.
    std::thread([&] {
      Free = R->Lock().TryEnter();
      if (Free) R->Lock().Leave();
    }).join();
    EXPECT_TRUE(Free);
  }
  // An integer target is taken.
  ASSERT_TRUE(R->Enqueue(TOmniMessage(MSG_SEEK_TARGET, int64_t(750000))));
  EXPECT_TRUE(R->ProcessMessages(false));
  EXPECT_TRUE(R->WantSeekTarget());
  EXPECT_EQ(R->SeekTarget(), 750000);
}

TEST_F(FFmpegRenderer, CheckFrameTimeAgainstTheClock) {
  TTestClock Clock(1000);
  TkvFFmpegDecoder* D = Open("h264_aac.mp4");
  auto R = Renderer(D->ActiveVideoStream());
  R->SetPrimary(true);
  Host.EndPos = 60000000;
  struct TCase {
    const char* What;
    int64_t Frame;
    bool Resync;
    bool Result;
    bool ResyncSet;
  };
  const int64_t Clk = 10000000;
  // The clock stands at 10 s and the end at 60 s. A frame 3.5 s ahead is refused with a resync
  // request if the host allows one, and otherwise accepted to be waited for; 16 s ahead is refused
  // even then. Near the clock, 20 ms ahead passes and 20 ms behind does not.
  const TCase Cases[] = {
      {"3.5 s ahead, resync allowed", Clk + 3500000, true, false, true},
      {"3.5 s ahead, no resync: waited for", Clk + 3500000, false, true, false},
      {"3.5 s behind, no resync", Clk - 3500000, false, false, false},
      {"16 s ahead, no resync", Clk + 16000000, false, false, false},
      {"on time", Clk + 20000, true, true, false},
      {"late", Clk - 20000, true, false, false},
      {"after the end", 70000000, true, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Host.SetPosition(Clk);
    Host.Resync = C.Resync;
    // The event is cleared for each case, or a request from an earlier row would be seen again.
    Host.WantResync->ResetEvent();
    // CheckFrameTime can change the time it is given, so it gets a copy: the frame at 70 s comes
    // back as the end position, 60 s.
    int64_t T = C.Frame;
    EXPECT_EQ(R->CheckFrameTime(T, 40000, false, false), C.Result);
    EXPECT_EQ(Host.WantResync->IsSet(), C.ResyncSet);
    if (C.Frame > Host.EndPos) {
      EXPECT_EQ(T, Host.EndPos.load());
    }
  }
  // A wanted frame is shown whatever the clock; one before the seek target is skipped.
  int64_t T = Clk - 5000000;
  EXPECT_TRUE(R->CheckFrameTime(T, 40000, false, true));
  R->Enqueue(TOmniMessage(MSG_SEEK_TARGET, int64_t(2000000)));
  R->ProcessMessages(false);
  T = 1000000;
  EXPECT_FALSE(R->CheckFrameTime(T, 40000, true, false));
  // 1980000 is 20 ms short of the target, less than the 40000 passed with it, so this frame is
  // accepted where the one a full second early was skipped.
  T = 1980000;
  EXPECT_TRUE(R->CheckFrameTime(T, 40000, true, false));
}

// On Linux a thread id given to PRIO_PROCESS reads the nice value of that one thread, so a boost
// of the calling thread shows up here.
int OwnNice() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

TEST_F(FFmpegRenderer, WaitForPresentTimeOnAClockGainingAMillisecondPerReading) {
  TkvFFmpegDecoder* D = Open("h264_aac.mp4");
  auto R = Renderer(D->ActiveVideoStream());
  R->SetPlaying(true);
  R->Enqueue(TOmniMessage(MSG_EOF_PRELOAD));  // Ready
  // The mark was queued only for its effect on Ready, so it is thrown away before a step can act
  // on it.
  R->Queue()->FlushQueue(-1);
  ASSERT_TRUE(R->PlayingEvent()->IsSet());
  std::atomic<uint64_t> Ms{100000};
  std::vector<uint32_t> Sleeps;
  // Each reading moves the clock on by 1 ms, and a sleep is only recorded and returns at once. The
  // waits therefore end after a number of readings, not after real time, and the recorded lengths
  // show whether the wait slept or spun.
  TClockOverride Clock([&] { return Ms.fetch_add(1) + 1; }, [&](uint32_t P) { Sleeps.push_back(P); });
  struct TCase {
    const char* What;
    int64_t AheadMs;
    bool Abort;
    bool Result;
    bool Slept;
  };
  const TCase Cases[] = {
      {"70 s ahead: not at all", 70000, false, false, false},
      {"100 ms ahead: short sleeps", 100, false, true, true},
      {"3 ms ahead: a spin", 3, false, true, false},
      {"aborted", 100, true, false, false},
      {"due", 0, false, true, false},
  };
  // Taken before the first wait, so a priority raised during a wait and not put back shows in the
  // case that caused it.
  const int Nice = OwnNice();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Sleeps.clear();
    if (C.Abort) TkvEventObj::SetEvent(R->AbortEvent());
    // The target is worked out right before the wait because the clock moves with every reading; a
    // value taken earlier would no longer be AheadMs ahead.
    const int64_t Frame = Host.CurrentPosition() + C.AheadMs * 1000;
    EXPECT_EQ(R->WaitForPresentTime(Frame, 0), C.Result);
    EXPECT_EQ(!Sleeps.empty(), C.Slept);
    for (uint32_t S : Sleeps) EXPECT_LE(S, 4u);
    EXPECT_EQ(OwnNice(), Nice) << "the boost is gone";
    // Cleared after every case, or the abort would also end the "due" case that follows it.
    TkvEventObj::ResetEvent(R->AbortEvent());
  }
}

}  // namespace
