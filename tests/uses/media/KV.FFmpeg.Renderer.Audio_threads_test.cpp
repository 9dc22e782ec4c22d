// The media player's audio renderer on a private PulseAudio server: the device format it opens,
// what reaches the sink's monitor at speed 1, 2 and volume 0, its renderer thread and the
// "OSAudio" thread running against a test host whose clock is the media clock.
#include "KV.FFmpeg.Renderer.Audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KV.AudioContext.Data.h"
#include "KV.FFmpeg.Decoder.FileStream.h"
#include "KV.FFmpeg.Dependecies.h"
#include "PulseWarmUp.h"
#include "TestMediaFiles.h"
#include "TestPulse.h"
#include "TestRendererHost.h"
#include "TestWait.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

namespace {

using namespace lmrtest;

// Audio-only files of the ffmpeg command's sine source, written into the fixture folder once.
std::string AudioFixture(const std::string& Name, const std::vector<std::string>& Args) {
  const std::string Path = MediaFixtureDir() + "/" + Name;
  if (std::filesystem::exists(Path)) return Path;
  const std::string Tmp = Path + ".tmp" + std::to_string(getpid());
  std::vector<std::string> All = Args;
  All.push_back(Tmp);
  if (!RunFFmpeg(All)) return {};
  std::filesystem::rename(Tmp, Path);
  return Path;
}

// 2 s of 440 Hz, AAC (planar floats) at 44.1 kHz stereo.
std::string StereoAAC() {
  return AudioFixture("tone_aac_44k.m4a", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2",
                                           "-ac", "2", "-c:a", "aac", "-f", "mp4"});
}
// 1 s of 440 Hz in six channels, AAC 48 kHz.
std::string SurroundAAC() {
  return AudioFixture("tone_aac_51.mka", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-ac",
                                          "6", "-c:a", "aac", "-f", "matroska"});
}
// 1 s of 440 Hz, MP2 at 48 kHz mono (the test joins its frames into packets of two).
std::string MonoMP2() {
  return AudioFixture("tone_mp2_48k.mka", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1",
                                           "-c:a", "mp2", "-f", "matroska"});
}

// The same tone as MonoMP2, in two channels.
std::string StereoMP2() {
  return AudioFixture("tone_mp2_48k_stereo.mka",
                      {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "2", "-c:a",
                       "mp2", "-f", "matroska"});
}

struct TPlayer {
  std::unique_ptr<TkvFFmpegDecoder> Decoder;
  TTestRendererHost Host;
  std::unique_ptr<TkvFFmpegPlayerAudioRenderer> R;

  ~TPlayer() {
    if (R) Host.Detach(R.get());
    R.reset();
  }
  bool Open(const std::string& Path) {
    Decoder = TkvFFmpegDecoder::Open(UTF8ToUTF16(Path));
    if (!Decoder || !Decoder->ActiveAudioStream()) return false;
    R = std::make_unique<TkvFFmpegPlayerAudioRenderer>();
    R->SetName(u"Audio");
    R->SetPlayer(&Host);
    R->SetPrimary(true);
    Host.Attach(R.get());
    R->SetStream(Decoder->ActiveAudioStream());
    return true;
  }
  void Feed(AVPacket* Copy) {
    TOmniMessage Msg(MSG_PACKET, Copy);
    bool In = false;
    for (int Tries = 0; Tries < 4000 && !(In = R->Enqueue(Msg)); ++Tries) TkvEventObj::WaitForSet(R->DequeueEvent(), 5);
    if (!In) av_packet_free(&Copy);
  }
  // Plays the whole file on the host's clock, as the decode thread would feed it;
  // Pairs joins every two packets into one.
  void PlayAll(bool Pairs = false, const std::string& Then = {}) {
    R->SetPlaying(true);
    // The file starts a second after the clock: a new playback stream has time to run (the
    // output plays silence meanwhile), so what the monitor hears is what the renderer queued.
    Host.SetPosition(-1000000);
    AVPacket* P = av_packet_alloc();
    AVPacket* Held = nullptr;
    while (Decoder->ReadFrame(P) >= 0) {
      if (P->stream_index == R->StreamIndex()) {
        if (!Pairs) {
          Feed(av_packet_clone(P));
        } else if (!Held) {
          Held = av_packet_clone(P);
        } else {
          AVPacket* Both = av_packet_alloc();
          EXPECT_EQ(av_new_packet(Both, Held->size + P->size), 0);
          std::memcpy(Both->data, Held->data, size_t(Held->size));
          std::memcpy(Both->data + Held->size, P->data, size_t(P->size));
          Both->pts = Held->pts;
          Both->dts = Held->dts;
          Both->duration = Held->duration + P->duration;
          Both->stream_index = Held->stream_index;
          av_packet_free(&Held);
          Feed(Both);
        }
      }
      av_packet_unref(P);
    }
    if (Held) Feed(Held);
    if (!Then.empty()) {
      // A second file's packets go on where this one ended, as a stream whose channels change.
      auto Next = TkvFFmpegDecoder::Open(UTF8ToUTF16(Then));
      ASSERT_TRUE(Next && Next->ActiveAudioStream());
      const AVStream* Mine = R->Stream();
      const AVStream* Its = Next->ActiveAudioStream();
      const int64_t Shift = av_rescale_q(1000000, AV_TIME_BASE_Q, Mine->time_base);
      while (Next->ReadFrame(P) >= 0) {
        if (P->stream_index == Its->index) {
          AVPacket* Copy = av_packet_clone(P);
          av_packet_rescale_ts(Copy, Its->time_base, Mine->time_base);
          Copy->pts += Shift;
          Copy->dts += Shift;
          Copy->stream_index = Mine->index;
          Feed(Copy);
        }
        av_packet_unref(P);
      }
    }
    av_packet_free(&P);
    R->Enqueue(TOmniMessage(MSG_DRAIN));
    ASSERT_TRUE(WaitUntil([&] { return R->IsEOF() || R->IsQueueEmpty(); }));
  }
};

class AudioRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TkvFFmpegDependecies::Load());
    if (!std::filesystem::exists("/usr/bin/pulseaudio")) GTEST_SKIP() << "no PulseAudio server program installed";
    ASSERT_TRUE(FServer.Start()) << FServer.Why();
    WarmUp();
  }
  void WarmUp() {
    FRec = std::make_unique<TTestPulseRecorder>(FServer.Server());
    ASSERT_NO_FATAL_FAILURE(WarmUpPulseSink(*FRec));
  }
  TTestPulseServer FServer;
  // The monitor's recorder, kept from the warm-up on (a recorder that has heard the sink once).
  std::unique_ptr<TTestPulseRecorder> FRec;
};

// The device keeps the codec's rate and sample format (interleaved) and always gets two channels;
// the chunk is the codec's frame size when that is above 1024.
TEST_F(AudioRendererTest, DeviceFormatIsTheCodecsRateInterleavedStereo) {
  const struct {
    const char* Name;
    std::string Path;
    int32_t Format;
    uint32_t Rate;
    uint32_t FrameSize;
  } Cases[] = {
      {"AAC 44.1 kHz", StereoAAC(), AV_SAMPLE_FMT_FLT, 44100, 1024},
      {"AAC 5.1", SurroundAAC(), AV_SAMPLE_FMT_FLT, 48000, 1024},
      {"MP2 mono", MonoMP2(), AV_SAMPLE_FMT_S16, 48000, 1152},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPlayer P;
    ASSERT_TRUE(P.Open(C.Path));
    ASSERT_TRUE(P.R->InitPlayer());
    EXPECT_TRUE(P.R->AudioValid());
    EXPECT_EQ(P.R->Format().Format, C.Format);
    EXPECT_EQ(P.R->Format().Frequency, C.Rate);
    EXPECT_EQ(P.R->Format().Channels, 2u);
    EXPECT_EQ(P.R->Format().FrameSize, C.FrameSize);
    EXPECT_FALSE(P.R->HasSoundTouch());
  }
}

// Without a server the device refuses stereo and mono: no audio, and the renderer level fails.
TEST(AudioRendererNoServer, RefusedDeviceLeavesAudioInvalid) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  TPlayer P;
  ASSERT_TRUE(P.Open(StereoAAC()));
  EXPECT_FALSE(P.R->InitPlayer());
  EXPECT_FALSE(P.R->AudioValid());
  EXPECT_EQ(P.R->AudioContext(), nullptr);
}

// What the monitor hears of the whole file: the tone at its pitch for about its length at speed
// 1 (also from 5.1, and from packets of two MP2 frames), about half of it at speed 2 with a
// SoundTouch instance (also across a change from one channel to two), nothing at volume 0.
TEST_F(AudioRendererTest, MonitorHearsTheFileAtItsSpeedAndVolume) {
  const struct {
    const char* Name;
    std::string Path;
    double Speed;
    int32_t Volume;
    bool Pairs;
    double Seconds;    // sound expected, 0 for none
    std::string Then;  // a file whose packets follow
  } Cases[] = {
      {"5.1 AAC", SurroundAAC(), 1.0, 100, false, 1.0, {}},
      {"stereo AAC", StereoAAC(), 1.0, 100, false, 2.0, {}},
      {"two MP2 frames a packet", MonoMP2(), 1.0, 100, true, 1.0, {}},
      {"mono then stereo at speed 1.5", MonoMP2(), 1.5, 100, false, 2.0 / 1.5, StereoMP2()},
      {"speed 2", StereoAAC(), 2.0, 100, false, 1.0, {}},
      {"volume 0", StereoAAC(), 1.0, 0, false, 0, {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTestPulseRecorder& Rec = *FRec;
    TPlayer P;
    ASSERT_TRUE(P.Open(C.Path));
    P.Host.Speed = C.Speed;
    P.Host.Volume = C.Volume;
    ASSERT_TRUE(P.R->InitPlayer());
    ASSERT_TRUE(P.R->AudioValid());
    // The warm-up's or the case before's tail plays out first: the sound is measured from a
    // quiet monitor, or its start would be taken from that tail.
    ASSERT_TRUE(WaitUntil([&] {
      const std::vector<float> Q = Rec.Samples();
      return Q.size() >= size_t(kPulseTestRate / 10) && LevelDB(Q, Q.size() - kPulseTestRate / 10, kPulseTestRate / 10) < -60;
    }));
    const size_t From = Rec.Count();
    P.PlayAll(C.Pairs, C.Then);
    EXPECT_EQ(P.R->HasSoundTouch(), C.Speed != 1.0);
    // The queue's tail and the device's chunks play out.
    ASSERT_TRUE(Rec.WaitFor(Rec.Count() + kPulseTestRate / 2));
    const std::vector<float> S = Rec.Samples();
    // Sound is a 10 ms window above -40 dB (the tone is at -21 dB, its 5.1 down-mix at -24).
    size_t Loud = 0;
    for (size_t I = From; I + 480 <= S.size(); I += 480) Loud += LevelDB(S, I, 480) > -40;
    const double Heard = double(Loud) / 100;
    if (C.Seconds == 0) {
      EXPECT_EQ(Loud, 0u);
      continue;
    }
    const size_t First = FirstSound(S, From, 0.05f);
    ASSERT_LT(First + kPulseTestRate / 2, S.size());
    // The pitch, a little into the sound: within a bin of the 4096-sample window, as a late block
    // on a slow (sanitised) run leaves a phase jump in it; a wrong rate or channel layout would be
    // far off (880 Hz at twice the speed without SoundTouch).
    EXPECT_NEAR(PeakFrequency(S, First + kPulseTestRate / 4, 4096, 300, 1000), 440, 12);
    // The end of the stream may lose a few frames to the flush at its end; at speed 2 the first
    // frames play unprocessed while SoundTouch fills its own buffers.
    EXPECT_GT(Heard, C.Seconds * 0.8) << Heard;
    EXPECT_LT(Heard, C.Seconds * (C.Speed == 1.0 ? 1.1 : 1.4)) << Heard;
  }
}

}  // namespace
