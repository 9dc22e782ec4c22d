// The media player's sound as a listener hears it: files played end to end on a private
// PulseAudio server whose null sink's monitor is recorded, and compared sample for sample with
// FFmpeg's own decode of the same file (libavformat, libavcodec and swresample's down-mix to
// stereo, averaged to the recorder's mono). The fixtures are 48 kHz, the sink's rate, so that
// the server does not resample: what the player queued reaches the monitor unchanged.
#include "KV.FFmpeg.Player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../render/ContextDX9TestSupport.h"
#include "KV.AudioContext.DS8.h"
#include "KV.AudioContextQueue.h"
#include "KV.FFmpeg.Dependecies.h"
#include "PulseWarmUp.h"
#include "TestMediaFiles.h"
#include "TestPulse.h"
#include "TestWait.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

using namespace lmrtest;

// A 48 kHz fixture made by the ffmpeg command from its sources: Source is a lavfi graph.
std::string SoundFixture(const std::string& Name, const std::string& Source, std::vector<std::string> Codec) {
  std::vector<std::string> Args = {"-f", "lavfi", "-i", Source};
  Args.insert(Args.end(), Codec.begin(), Codec.end());
  return FixtureOnce(Name, Args);
}

// White noise, Seconds long, the same in both channels.
std::string Noise(const char* Seconds) {
  return std::string("anoisesrc=color=white:amplitude=0.4:sample_rate=48000:seed=7:duration=") + Seconds;
}

// FFmpeg's decode of the file's best audio stream as stereo floats (swresample's default
// down-mix of what has more channels), averaged to mono as the recorder hears it.
std::vector<float> ReferenceDecode(const std::string& Path) {
  std::vector<float> Out;
  AVFormatContext* Fmt = nullptr;
  if (avformat_open_input(&Fmt, Path.c_str(), nullptr, nullptr) < 0) return Out;
  avformat_find_stream_info(Fmt, nullptr);
  const AVCodec* Codec = nullptr;
  const int Index = av_find_best_stream(Fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &Codec, 0);
  AVCodecContext* C = Index >= 0 ? avcodec_alloc_context3(Codec) : nullptr;
  SwrContext* Swr = nullptr;
  if (C) C->pkt_timebase = Fmt->streams[Index]->time_base;
  if (C && avcodec_parameters_to_context(C, Fmt->streams[Index]->codecpar) >= 0 &&
      avcodec_open2(C, Codec, nullptr) >= 0) {
    AVPacket* P = av_packet_alloc();
    AVFrame* F = av_frame_alloc();
    const auto Take = [&] {
      while (avcodec_receive_frame(C, F) >= 0) {
        if (!Swr) {
          AVChannelLayout Stereo = AV_CHANNEL_LAYOUT_STEREO;
          swr_alloc_set_opts2(&Swr, &Stereo, AV_SAMPLE_FMT_FLT, F->sample_rate, &F->ch_layout,
                              AVSampleFormat(F->format), F->sample_rate, 0, nullptr);
          swr_init(Swr);
        }
        std::vector<float> LR(size_t(F->nb_samples) * 2 + 64);
        uint8_t* Dst[1] = {reinterpret_cast<uint8_t*>(LR.data())};
        const int N =
            swr_convert(Swr, Dst, F->nb_samples + 32, const_cast<const uint8_t**>(F->extended_data), F->nb_samples);
        for (int I = 0; I < N; ++I) Out.push_back((LR[2 * size_t(I)] + LR[2 * size_t(I) + 1]) / 2);
        av_frame_unref(F);
      }
    };
    while (av_read_frame(Fmt, P) >= 0) {
      if (P->stream_index == Index && avcodec_send_packet(C, P) >= 0) Take();
      av_packet_unref(P);
    }
    avcodec_send_packet(C, nullptr);
    Take();
    av_frame_free(&F);
    av_packet_free(&P);
  }
  swr_free(&Swr);
  avcodec_free_context(&C);
  avformat_close_input(&Fmt);
  return Out;
}

// How a recording holds a reference: block by block (10 ms), the lag (recording index less
// reference index) at which the block is found, searched near the lag of the block before.
struct TMatch {
  bool Found = false;  // some block of the reference was found in the recording
  size_t Lag = 0;      // the first block's lag
  size_t Blocks = 0;   // blocks of the reference
  size_t Matched = 0;  // blocks found within 2 samples of the first block's lag
  size_t FirstMiss = SIZE_MAX;
  long MaxDrift = 0;  // the largest lag change seen, in samples
  // When nothing was found: the recording's level from its first sound over the reference's
  // length, in dB against the reference's (a gain, or the sound laid over itself, shows here).
  double LevelDB = 0;
  std::string Why() const {
    char B[200];
    std::snprintf(B, sizeof B,
                  "found %d, lag %zu, %zu of %zu blocks matched, first miss at block %zu, drift %ld, level %+.2f dB",
                  int(Found), Lag, Matched, Blocks, FirstMiss, MaxDrift, LevelDB);
    return B;
  }
};

constexpr size_t kBlock = 480;

// The mean squared difference of Ref[R, R + N) against Rec[At, At + N); huge past Rec's end.
double Difference(const std::vector<float>& Rec, size_t At, const std::vector<float>& Ref, size_t R, size_t N) {
  if (At + N > Rec.size()) return 1e30;
  double Sum = 0;
  for (size_t I = 0; I < N; ++I) {
    const double D = double(Rec[At + I]) - Ref[R + I];
    Sum += D * D;
  }
  return Sum / double(N);
}

double Power(const std::vector<float>& S, size_t From, size_t N) {
  double Sum = 0;
  for (size_t I = From; I < From + N && I < S.size(); ++I) Sum += double(S[I]) * S[I];
  return Sum / double(std::max<size_t>(N, 1));
}

// A stream that starts makes the sink render again what it had rendered ahead of the clock but
// not yet played (a rewind), so the first samples of a play may land a little before the count
// the recording had when the play was asked for (7 samples seen): the search starts that much
// earlier.
constexpr size_t kStreamStartRewind = kPulseTestRate / 50;

// Finds Ref in Rec from sample From on (less the rewind): the first block found anywhere after
// that gives the lag; a block matches when its difference is below a thousandth of its power
// (-30 dB).
TMatch MatchPlay(const std::vector<float>& Rec, size_t From, const std::vector<float>& Ref) {
  TMatch M;
  M.Blocks = Ref.size() / kBlock;
  if (M.Blocks == 0) return M;
  From -= std::min(From, kStreamStartRewind);
  // The server may start a stream a few samples into its first write (the sink's render step
  // that takes it up was under way): the first block counts from its second millisecond.
  const auto Fits = [&](size_t At, size_t Block) {
    const size_t Skip = Block == 0 ? kPulseTestRate / 1000 : 0;
    const double P = Power(Ref, Block * kBlock + Skip, kBlock - Skip);
    return Difference(Rec, At + Skip, Ref, Block * kBlock + Skip, kBlock - Skip) <= std::max(P * 1e-3, 1e-9);
  };
  // The first block of the reference with sound that the recording holds anchors the walk.
  for (size_t Anchor = 0; Anchor < M.Blocks && !M.Found; ++Anchor) {
    const size_t R = Anchor * kBlock;
    if (Power(Ref, R, kBlock) < 1e-6) continue;
    const size_t Skip = Anchor == 0 ? kPulseTestRate / 1000 : 0;
    for (size_t At = From + R; At + kBlock <= Rec.size(); ++At)
      if (std::fabs(Rec[At + Skip] - Ref[R + Skip]) < 2e-3f && Fits(At, Anchor)) {
        M.Found = true;
        M.Lag = At - R;
        break;
      }
  }
  if (!M.Found) {
    size_t First = From;
    while (First < Rec.size() && std::fabs(Rec[First]) < 1e-3f) ++First;
    const double Heard = Power(Rec, First, Ref.size()), Wanted = Power(Ref, 0, Ref.size());
    if (Heard > 0 && Wanted > 0) M.LevelDB = 10 * std::log10(Heard / Wanted);
    return M;
  }
  size_t Lag = M.Lag;
  size_t Misses = 0;  // past 20, a block is looked for only where the last one was
  for (size_t B = 0; B < M.Blocks; ++B) {
    // Near the last lag first, then up to 100 ms either way: where a stretch moved to.
    bool Hit = false;
    const long Reach = Misses < 20 ? 4800 : 2;
    for (long D = 0; D <= Reach && !Hit; ++D)
      for (const long S : {D, -D}) {
        if (long(Lag) + S < 0 || (S < 0 && D == 0)) continue;
        const size_t L = size_t(long(Lag) + S);
        if (L + B * kBlock < From || !Fits(L + B * kBlock, B)) continue;
        Lag = L;
        Hit = true;
        break;
      }
    const long Drift = long(Lag) - long(M.Lag);
    M.MaxDrift = std::max(M.MaxDrift, std::labs(Drift));
    if (Hit && std::labs(Drift) <= 2)
      ++M.Matched;
    else if (M.FirstMiss == SIZE_MAX)
      M.FirstMiss = B;
    if (!Hit) ++Misses;
  }
  return M;
}

// The longest run of exact zeros in S[From, To).
size_t LongestSilence(const std::vector<float>& S, size_t From, size_t To) {
  size_t Best = 0, Run = 0;
  for (size_t I = From; I < std::min(To, S.size()); ++I) {
    Run = S[I] == 0.0f ? Run + 1 : 0;
    Best = std::max(Best, Run);
  }
  return Best;
}

class PlayerSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TkvFFmpegDependecies::Load());
    if (!std::filesystem::exists("/usr/bin/pulseaudio")) GTEST_SKIP() << "no PulseAudio server program installed";
    ASSERT_TRUE(Server.Start()) << Server.Why();
    Rec = std::make_unique<TTestPulseRecorder>(Server.Server());
    ASSERT_NO_FATAL_FAILURE(WarmUpPulseSink(*Rec));
    Context = dx9test::NewContext();
    Player = std::make_unique<TkvFFmpegPlayer>();
    Player->SetContext(Context);
  }
  void TearDown() override { Player.reset(); }

  // Plays the open file from the start to its end and records a further half second.
  std::vector<float> PlayToEnd(size_t& From) {
    From = Rec->Count();
    Player->Play();
    EXPECT_TRUE(WaitUntil([&] { return Player->GraphComplete(); }, std::chrono::seconds(90)));
    EXPECT_TRUE(Rec->WaitFor(Rec->Count() + kPulseTestRate / 2));
    return Rec->Samples();
  }

  // For a failure's message: how often the server ran out of the open file's sound (a dropout
  // there, not a sample the player got wrong); the play's end counts one.
  std::string ServerRanDry() {
    const auto* Q = dynamic_cast<TkvAudioContextQueue*>(Player->AudioRenderer()->AudioContext().get());
    const auto* Out = Q ? dynamic_cast<TkvAudioContextDS8*>(Q->Output().get()) : nullptr;
    return Out ? "; the server ran dry " + std::to_string(Out->Underflows()) + " times" : "";
  }

  TTestPulseServer Server;
  std::unique_ptr<TTestPulseRecorder> Rec;
  Ref<IkvContext> Context;
  std::unique_ptr<TkvFFmpegPlayer> Player;
};

struct TSoundFile {
  const char* Name;
  std::vector<std::string> Codec;
  bool Video = false;  // with a picture stream beside the sound
};

// A second and a half of noise in each kind of file a team plays.
std::string KindFixture(const TSoundFile& K) {
  if (!K.Video) return SoundFixture(K.Name, Noise("1.5"), K.Codec);
  std::vector<std::string> Args = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1.5",
                                   "-f", "lavfi", "-i", Noise("1.5")};
  Args.insert(Args.end(), K.Codec.begin(), K.Codec.end());
  return FixtureOnce(K.Name, Args);
}

const std::vector<TSoundFile>& SoundKinds() {
  static const std::vector<TSoundFile> K = {
      {"noise_s16.wav", {"-ac", "2", "-c:a", "pcm_s16le", "-f", "wav"}},
      {"noise_aac.m4a", {"-ac", "2", "-c:a", "aac", "-b:a", "256k", "-f", "mp4"}},
      {"noise_s16.flac", {"-ac", "2", "-c:a", "flac", "-f", "flac"}},
      {"noise_aac_h264.mp4",
       {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-ac", "2", "-c:a", "aac", "-b:a", "256k",
        "-f", "mp4"},
       true},
  };
  return K;
}

// A cued file is silent until Play; the play then holds FFmpeg's decode from its first sample to
// its last, in one piece at one lag.
TEST_F(PlayerSoundTest, CuedSilentThenEverySampleFromFirstToLast) {
  for (const TSoundFile& K : SoundKinds()) {
    SCOPED_TRACE(K.Name);
    const std::string Path = KindFixture(K);
    ASSERT_FALSE(Path.empty());
    const std::vector<float> Ref = ReferenceDecode(Path);
    ASSERT_GT(Ref.size(), kPulseTestRate);
    ASSERT_TRUE(Player->OpenFile(UTF8ToUTF16(Path)));
    ASSERT_TRUE(Player->AudioRenderer()->AudioValid());
    const size_t Cued = Rec->Count();
    ASSERT_TRUE(Rec->WaitFor(Cued + kPulseTestRate / 2));
    const std::vector<float> Before = Rec->Samples();
    EXPECT_EQ(FirstSound(Before, Cued, 1e-4f), Before.size()) << "heard before Play";
    size_t From = 0;
    const std::vector<float> S = PlayToEnd(From);
    const TMatch M = MatchPlay(S, From, Ref);
    EXPECT_TRUE(M.Found) << M.Why() << ServerRanDry();
    EXPECT_EQ(M.FirstMiss, SIZE_MAX) << M.Why() << ServerRanDry();
    EXPECT_EQ(M.Matched, M.Blocks) << M.Why() << ServerRanDry();
    Player->CloseFile();
  }
}

// The end is told once the last sound has been heard: an owner that closes the file at the notice
// (a presentation moving on to its next slide) cuts nothing of it.
TEST_F(PlayerSoundTest, ClosedAtTheEndNoticeEverySampleWasHeard) {
  for (const TSoundFile& K : SoundKinds()) {
    SCOPED_TRACE(K.Name);
    const std::string Path = KindFixture(K);
    ASSERT_FALSE(Path.empty());
    const std::vector<float> Ref = ReferenceDecode(Path);
    ASSERT_GT(Ref.size(), kPulseTestRate);
    ASSERT_TRUE(Player->OpenFile(UTF8ToUTF16(Path)));
    const size_t From = Rec->Count();
    Player->Play();
    ASSERT_TRUE(WaitUntil([&] { return Player->GraphComplete(); }, std::chrono::seconds(90)));
    const std::string Dry = ServerRanDry();
    Player->CloseFile();
    ASSERT_TRUE(Rec->WaitFor(Rec->Count() + kPulseTestRate / 4));
    const TMatch M = MatchPlay(Rec->Samples(), From, Ref);
    EXPECT_TRUE(M.Found) << M.Why() << Dry;
    EXPECT_EQ(M.FirstMiss, SIZE_MAX) << M.Why() << Dry;
    EXPECT_EQ(M.Matched, M.Blocks) << M.Why() << Dry;
  }
}

// Repeating, the file's end joins its start: each of four times round is FFmpeg's decode sample
// for sample at one lag, and each starts where the one before ended, nothing repeated or lost and
// no silence over 5 ms in between. PCM, and AAC, whose decoder starts again from scratch at the
// start (its priming left out as at the file's first start).
// A round shorter than half a second goes back to the start from the clock's end (the start is
// not queued behind the end ahead of time): it joins as seamlessly.
TEST_F(PlayerSoundTest, RepeatJoinsEndToStartSampleForSample) {
  struct TRound {
    TSoundFile K;
    const char* Seconds;
    size_t Samples;
  };
  for (const TRound& Kind :
       std::vector<TRound>{{{"noise1_s16.wav", {"-ac", "2", "-c:a", "pcm_s16le", "-f", "wav"}}, "1", kPulseTestRate},
                           {{"noise1_aac.m4a", {"-ac", "2", "-c:a", "aac", "-b:a", "256k", "-f", "mp4"}},
                            "1",
                            kPulseTestRate},
                           {{"noise04_s16.wav", {"-ac", "2", "-c:a", "pcm_s16le", "-f", "wav"}},
                            "0.4",
                            kPulseTestRate * 2 / 5}}) {
    const TSoundFile& K = Kind.K;
    SCOPED_TRACE(K.Name);
    const std::string Path = SoundFixture(K.Name, Noise(Kind.Seconds), K.Codec);
    ASSERT_FALSE(Path.empty());
    // A round is the file's length: AAC's decode goes on with the encoder's padding of its last
    // frame, which the file's length leaves out.
    std::vector<float> Once = ReferenceDecode(Path);
    ASSERT_GE(Once.size(), Kind.Samples);
    Once.resize(Kind.Samples);
    ASSERT_TRUE(Player->OpenFile(UTF8ToUTF16(Path)));
    Player->SetRepeating(true);
    const size_t From = Rec->Count();
    Player->Play();
    // Into the fourth time round, the repeat is turned off: that round ends the play.
    ASSERT_TRUE(Rec->WaitFor(From + Once.size() * 3 + Once.size() / 2));
    Player->SetRepeating(false);
    ASSERT_TRUE(WaitUntil([&] { return Player->GraphComplete(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(Rec->WaitFor(Rec->Count() + kPulseTestRate / 4));
    const std::vector<float> S = Rec->Samples();
    size_t Next = From;  // where the round looked for starts
    for (int Round = 0; Round < 4; ++Round) {
      SCOPED_TRACE(Round);
      const TMatch M = MatchPlay(S, Next, Once);
      ASSERT_TRUE(M.Found) << M.Why();
      EXPECT_EQ(M.FirstMiss, SIZE_MAX) << M.Why();
      EXPECT_EQ(M.Matched, M.Blocks) << M.Why();
      if (Round != 0) {
        // The join: the start follows the end, at most 5 ms later.
        EXPECT_GE(M.Lag, Next) << "the start came before the end had played";
        EXPECT_LE(M.Lag, Next + kPulseTestRate / 200) << "samples of silence at the join";
      }
      Next = M.Lag + Once.size();
    }
    Player->CloseFile();
  }
}

// Where Ref[R, R + N) lies in Rec at or after From and before To (a match as MatchPlay's, below a
// thousandth of the stretch's power); SIZE_MAX when it does not.
size_t FindStretch(const std::vector<float>& Rec, size_t From, size_t To, const std::vector<float>& Ref, size_t R,
                   size_t N) {
  const double Limit = std::max(Power(Ref, R, N) * 1e-3, 1e-9);
  for (size_t At = From; At < To && At + N <= Rec.size(); ++At)
    if (std::fabs(Rec[At] - Ref[R]) < 2e-3f && Difference(Rec, At, Ref, R, N) <= Limit) return At;
  return SIZE_MAX;
}

// For a failure's message: where in Rec[From, To) each 10 ms block of Ref[R, R + N) was heard,
// relative to the first ("-" for one not found).
std::string BlocksHeard(const std::vector<float>& Rec, size_t From, size_t To, const std::vector<float>& Ref, size_t R,
                        size_t N) {
  std::string Out = "; blocks heard at";
  size_t First = SIZE_MAX;
  for (size_t B = R; B + kBlock <= R + N; B += kBlock) {
    const size_t At = FindStretch(Rec, From, To, Ref, B, kBlock);
    if (First == SIZE_MAX) First = At;
    Out += At == SIZE_MAX || First == SIZE_MAX ? " -" : " " + std::to_string(long(At) - long(First));
  }
  return Out;
}

// The kinds whose sound was cut at its start or its end, each with the codec's own priming and
// padding at the edges: MP3, Vorbis and Opus, and AC-3 in MPEG-TS beside an MPEG-2 picture.
const std::vector<TSoundFile>& EdgeKinds() {
  static const std::vector<TSoundFile> K = {
      {"noise_mp3.mp3", {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "256k", "-f", "mp3"}},
      {"noise_vorbis.ogg", {"-ac", "2", "-c:a", "libvorbis", "-q:a", "8", "-f", "ogg"}},
      {"noise_opus.opus", {"-ac", "2", "-c:a", "libopus", "-b:a", "256k", "-f", "ogg"}},
      {"noise_ac3_mpeg2.ts",
       {"-c:v", "mpeg2video", "-q:v", "4", "-ac", "2", "-c:a", "ac3", "-b:a", "448k", "-f", "mpegts"},
       true},
  };
  return K;
}

// A cued file of each kind is silent until Play; the play's first sound is the decode's first
// stretch, its last sound the decode's last, and between them lies the decode's length (within a
// block of 1024): nothing is cut at either edge and nothing sounds before or after. (The middle's
// sample-for-sample match is the steady play's test; here only the edges count.)
TEST_F(PlayerSoundTest, EveryKindCuedSilentAndHeardFromItsFirstSoundToItsLast) {
  // A block at each edge: a dropout in the middle of the play (a loaded machine's, which the
  // steady play's test judges) moves the lag a little and does not count here.
  constexpr size_t kEdge = kBlock;
  for (const TSoundFile& K : EdgeKinds()) {
    SCOPED_TRACE(K.Name);
    const std::string Path = KindFixture(K);
    ASSERT_FALSE(Path.empty());
    const std::vector<float> Ref = ReferenceDecode(Path);
    ASSERT_GT(Ref.size(), kPulseTestRate);
    // The decode's first and last stretches with sound (a codec's edges may be faint).
    const size_t RefFirst = FirstSound(Ref, 0, 1e-3f);
    size_t RefLast = Ref.size();
    while (RefLast > RefFirst && std::fabs(Ref[RefLast - 1]) < 1e-3f) --RefLast;
    ASSERT_GT(RefLast, RefFirst + 2 * kEdge);
    ASSERT_TRUE(Player->OpenFile(UTF8ToUTF16(Path)));
    ASSERT_TRUE(Player->AudioRenderer()->AudioValid());
    const size_t Cued = Rec->Count();
    ASSERT_TRUE(Rec->WaitFor(Cued + kPulseTestRate / 2));
    const std::vector<float> Before = Rec->Samples();
    EXPECT_EQ(FirstSound(Before, Cued, 1e-4f), Before.size()) << "heard before Play";
    size_t From = 0;
    const std::vector<float> S = PlayToEnd(From);
    From -= std::min(From, kStreamStartRewind);
    const size_t Heard = FirstSound(S, From, 1e-3f);
    ASSERT_LT(Heard, S.size()) << "nothing heard";
    // The first sound heard is the decode's first: found where the sound begins (a millisecond
    // in, where the server may start a stream).
    const size_t Skip = kPulseTestRate / 1000;
    const size_t Start = FindStretch(S, From, Heard + kPulseTestRate / 2, Ref, RefFirst + Skip, kEdge);
    ASSERT_NE(Start, SIZE_MAX) << "the decode's first " << kEdge << " samples were not heard" << ServerRanDry()
                               << BlocksHeard(S, From, Heard + kPulseTestRate / 2, Ref, RefFirst + Skip, 10 * kBlock);
    // The server may leave out up to that millisecond of a stream's start, never more; and
    // nothing sounds before the decode's first sample.
    EXPECT_GE(Heard + Skip, Start - 2) << "sound before the decode's first, " << Start - Skip - Heard << " samples";
    EXPECT_LE(Heard, Start) << "the play began " << Heard + Skip - Start << " samples into the decode";
    // The last sound heard is the decode's last, the decode's length after the first (the lag may
    // move a little in a loaded machine's play, never by a block).
    const size_t Expected = Start - Skip + (RefLast - kEdge - RefFirst);
    const size_t End = FindStretch(S, Expected - std::min<size_t>(Expected, 1024), Expected + 1024, Ref,
                                   RefLast - kEdge, kEdge);
    ASSERT_NE(End, SIZE_MAX) << "the decode's last " << kEdge << " samples were not heard near sample "
                             << Expected - Start << " of the play" << ServerRanDry()
                             << BlocksHeard(S, Expected - std::min<size_t>(Expected, kPulseTestRate / 4),
                                            Expected + kPulseTestRate / 4, Ref, RefLast - 10 * kBlock, 10 * kBlock);
    size_t Last = End;
    for (size_t I = End; I < S.size(); ++I)
      if (std::fabs(S[I]) > 1e-3f) Last = I + 1;
    EXPECT_LE(Last, End + kEdge + 2) << "sound after the decode's end";
    Player->CloseFile();
  }
}

// The repeat turned off in the last moments of a round, when the start's first blocks are already
// queued behind the end: that round is the last, whole, and none of the start is heard after it
// but for what the sound server had been handed already (its target length and the play thread's
// chunk, 3 chunks of 1024, less what of the round was still to come).
TEST_F(PlayerSoundTest, RepeatTurnedOffJustBeforeTheEndPlaysNoneOfTheStart) {
  for (const TSoundFile& K :
       std::vector<TSoundFile>{{"noise1_s16.wav", {"-ac", "2", "-c:a", "pcm_s16le", "-f", "wav"}},
                               {"noise1_aac.m4a", {"-ac", "2", "-c:a", "aac", "-b:a", "256k", "-f", "mp4"}}}) {
    SCOPED_TRACE(K.Name);
    const std::string Path = SoundFixture(K.Name, Noise("1"), K.Codec);
    ASSERT_FALSE(Path.empty());
    std::vector<float> Once = ReferenceDecode(Path);
    ASSERT_GE(Once.size(), kPulseTestRate);
    Once.resize(kPulseTestRate);
    ASSERT_TRUE(Player->OpenFile(UTF8ToUTF16(Path)));
    Player->SetRepeating(true);
    const size_t From = Rec->Count();
    Player->Play();
    // Halfway through the second round, then 90 ms before its end (within the 120 ms by which
    // blocks are queued ahead of the clock).
    ASSERT_TRUE(Rec->WaitFor(From + Once.size() + Once.size() / 2));
    const int64_t End = Player->ActualEndPos();
    ASSERT_TRUE(WaitUntil([&] { return Player->CurrentPosition() >= End - 90000; }, std::chrono::seconds(5),
                          std::chrono::milliseconds(0)));
    Player->SetRepeating(false);
    const int64_t Left = std::max<int64_t>(0, End - Player->CurrentPosition());
    ASSERT_TRUE(WaitUntil([&] { return Player->GraphComplete(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(Rec->WaitFor(Rec->Count() + kPulseTestRate / 4));
    const std::vector<float> S = Rec->Samples();
    const TMatch First = MatchPlay(S, From, Once);
    ASSERT_TRUE(First.Found) << First.Why();
    const TMatch Last = MatchPlay(S, First.Lag + Once.size(), Once);
    ASSERT_TRUE(Last.Found) << Last.Why();
    EXPECT_EQ(Last.Matched, Last.Blocks) << Last.Why();
    const size_t RoundEnd = Last.Lag + Once.size();
    size_t Heard = 0;
    for (size_t I = RoundEnd; I < S.size(); ++I)
      if (std::fabs(S[I]) > 1e-3f) Heard = I + 1 - RoundEnd;
    const int64_t Handed = std::max<int64_t>(0, 3 * 1024 - Left * int64_t(kPulseTestRate) / 1000000);
    EXPECT_LE(Heard, size_t(Handed) + kPulseTestRate / 200)
        << "samples of the start after the end; turned off " << Left / 1000 << " ms before it";
    Player->CloseFile();
  }
}

// Each transport call that pauses the sound renderer's thread (Stop, CloseFile, a stream of the
// same file opened again) finds it waiting where a pause reaches it: none waits out the 1000 ms a
// pause waits at most, in any state the sound can be in (cued with its first block held, playing,
// paused, queuing the start behind the end of a repeat, played out to its end).
TEST_F(PlayerSoundTest, TransportCallsWaitOutNoPause) {
  const auto Timed = [](const std::function<void()>& Call) {
    const auto Start = std::chrono::steady_clock::now();
    Call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Start).count();
  };
  struct TState {
    const char* Name;
    std::function<void(TkvFFmpegPlayer&)> Reach;
  };
  const std::vector<TState> States = {
      {"cued", [](TkvFFmpegPlayer&) {}},
      {"playing",
       [](TkvFFmpegPlayer& P) {
         P.Play();
         EXPECT_TRUE(WaitUntil([&] { return P.CurrentPosition() > 300000; }));
       }},
      {"paused",
       [](TkvFFmpegPlayer& P) {
         P.Play();
         EXPECT_TRUE(WaitUntil([&] { return P.CurrentPosition() > 300000; }));
         P.Pause();
       }},
      {"queuing the start behind the end",
       [](TkvFFmpegPlayer& P) {
         P.SetRepeating(true);
         P.Play();
         const int64_t End = P.ActualEndPos();
         EXPECT_TRUE(WaitUntil([&] { return P.CurrentPosition() >= End - 60000; }, std::chrono::seconds(5),
                               std::chrono::milliseconds(0)));
       }},
      {"at its end",
       [](TkvFFmpegPlayer& P) {
         P.Play();
         EXPECT_TRUE(WaitUntil([&] { return P.GraphComplete(); }, std::chrono::seconds(30)));
       }},
  };
  // A sound file, and sound beside a picture (the picture's renderer pauses as well).
  for (const TSoundFile& K :
       std::vector<TSoundFile>{{"noise1_s16.wav", {"-ac", "2", "-c:a", "pcm_s16le", "-f", "wav"}}, SoundKinds()[3]}) {
    SCOPED_TRACE(K.Name);
    const std::string Path = K.Video ? KindFixture(K) : SoundFixture(K.Name, Noise("1"), K.Codec);
    ASSERT_FALSE(Path.empty());
    for (const TState& State : States) {
      SCOPED_TRACE(State.Name);
      for (const char* Call : {"Stop", "CloseFile"}) {
        SCOPED_TRACE(Call);
        ASSERT_TRUE(Player->OpenFile(UTF8ToUTF16(Path)));
        State.Reach(*Player);
        const int64_t Took = Timed([&] {
          if (std::string(Call) == "Stop") Player->Stop();
          Player->CloseFile();
        });
        EXPECT_LT(Took, 900) << "a pause waited out its time-out";
        Player->SetRepeating(false);
      }
    }
  }
}

// At half speed the sound is stretched from its first block on (no stretch of silence while
// SoundTouch fills up) and keeps its pitch.
TEST_F(PlayerSoundTest, HalfSpeedWithoutGapsAtItsPitch) {
  const std::string Path = SoundFixture("tone1k_s16.wav", "sine=frequency=1000:sample_rate=48000:duration=1",
                                        {"-ac", "2", "-c:a", "pcm_s16le", "-f", "wav"});
  ASSERT_FALSE(Path.empty());
  ASSERT_TRUE(Player->OpenFile(UTF8ToUTF16(Path)));
  Player->SetPlaybackSpeed(0.5);
  size_t From = 0;
  const std::vector<float> S = PlayToEnd(From);
  const size_t First = FirstSound(S, From, 1e-3f);
  ASSERT_LT(First, S.size());
  size_t Last = S.size();
  while (Last > First && std::fabs(S[Last - 1]) < 1e-3f) --Last;
  EXPECT_LE(LongestSilence(S, First, Last), kPulseTestRate / 200) << "samples of silence";
  EXPECT_NEAR(double(Last - First) / kPulseTestRate, 2.0, 0.1) << "seconds heard";
  for (const size_t At : {First, First + kPulseTestRate / 4, First + kPulseTestRate})
    EXPECT_NEAR(PeakFrequency(S, At, 8192, 900, 1100, 1), 1000, 10) << "at " << At - First;
}

// A long play is one piece: thirty seconds of noise match FFmpeg's decode block for block at one
// lag (within 2 samples), without a sample of silence, doubled or lost on the way.
TEST_F(PlayerSoundTest, ThirtySecondsOfNoisePlayInOnePieceAtOneLag) {
  const std::string Path = SoundFixture("noise_30s.wav", Noise("30"), {"-ac", "2", "-c:a", "pcm_s16le", "-f", "wav"});
  ASSERT_FALSE(Path.empty());
  const std::vector<float> Ref = ReferenceDecode(Path);
  ASSERT_GT(Ref.size(), kPulseTestRate * 29);
  ASSERT_TRUE(Player->OpenFile(UTF8ToUTF16(Path)));
  size_t From = 0;
  const std::vector<float> S = PlayToEnd(From);
  const TMatch M = MatchPlay(S, From, Ref);
  ASSERT_TRUE(M.Found) << M.Why() << ServerRanDry();
  EXPECT_EQ(M.FirstMiss, SIZE_MAX) << M.Why() << ServerRanDry();
  EXPECT_EQ(M.Matched, M.Blocks) << M.Why() << ServerRanDry();
  EXPECT_LE(M.MaxDrift, 2) << M.Why() << ServerRanDry();
  // The noise has short runs of zero samples of its own; the play's first millisecond is the
  // stream's start (as in MatchPlay).
  EXPECT_LE(LongestSilence(S, M.Lag + kPulseTestRate / 1000, M.Lag + Ref.size()), LongestSilence(Ref, 0, Ref.size()))
      << "samples of silence in the play";
}

// 5.1 plays at the level of FFmpeg's own down-mix to stereo, in 16-bit samples as in floats.
TEST_F(PlayerSoundTest, FiveOneAtTheLevelOfTheDownMix) {
  for (const TSoundFile& K : std::vector<TSoundFile>{{"noise_51_s16.wav", {"-c:a", "pcm_s16le", "-f", "wav"}},
                                                     {"noise_51_flt.wav", {"-c:a", "pcm_f32le", "-f", "wav"}}}) {
    SCOPED_TRACE(K.Name);
    std::vector<std::string> Codec = {"-af", "pan=5.1|FL=c0|FR=0.5*c0|FC=0.7*c0|LFE=0.1*c0|BL=0.3*c0|BR=0.6*c0"};
    Codec.insert(Codec.end(), K.Codec.begin(), K.Codec.end());
    const std::string Path = SoundFixture(K.Name, Noise("1.5"), Codec);
    ASSERT_FALSE(Path.empty());
    const std::vector<float> Ref = ReferenceDecode(Path);
    ASSERT_GT(Ref.size(), kPulseTestRate);
    ASSERT_TRUE(Player->OpenFile(UTF8ToUTF16(Path)));
    size_t From = 0;
    const std::vector<float> S = PlayToEnd(From);
    const size_t First = FirstSound(S, From, 1e-3f);
    ASSERT_LT(First + kPulseTestRate, S.size());
    EXPECT_NEAR(SoundLevelDB(S, First, kPulseTestRate), LevelDB(Ref, 0, kPulseTestRate), 0.5);
    Player->CloseFile();
  }
}

}  // namespace

namespace {

// A file cut short (a copy broken off at 40 %) still says in its header that it lasts three
// seconds: it plays all the sound FFmpeg decodes from it, 1.15 s, and ends where that sound ends,
// not at the header's length after 1.8 s of silence. Played at once after the cue, and after a
// wait in which the cue read the whole file (and the start again behind its end).
TEST_F(PlayerSoundTest, ACutFilePlaysAllItsDecodedSoundAndEndsWithIt) {
  const std::string Whole = SoundFixture("noise_3s.flac", Noise("3"), {"-ac", "2", "-c:a", "flac", "-f", "flac"});
  ASSERT_FALSE(Whole.empty());
  const std::string Cut = MediaFixtureDir() + "/noise_3s_cut40.flac";
  {
    std::vector<char> Bytes(std::filesystem::file_size(Whole));
    std::FILE* In = std::fopen(Whole.c_str(), "rb");
    ASSERT_NE(In, nullptr);
    ASSERT_EQ(std::fread(Bytes.data(), 1, Bytes.size(), In), Bytes.size());
    std::fclose(In);
    std::FILE* Out = std::fopen(Cut.c_str(), "wb");
    ASSERT_NE(Out, nullptr);
    ASSERT_EQ(std::fwrite(Bytes.data(), 1, Bytes.size() * 2 / 5, Out), Bytes.size() * 2 / 5);
    std::fclose(Out);
  }
  const std::vector<float> Ref = ReferenceDecode(Cut);
  ASSERT_GT(Ref.size(), kPulseTestRate);
  ASSERT_LT(Ref.size(), kPulseTestRate * 2);
  for (const int WaitMs : {0, 500}) {
    SCOPED_TRACE(WaitMs);
    const size_t Opened = Rec->Count();
    ASSERT_TRUE(Player->OpenFile(UTF8ToUTF16(Cut)));
    EXPECT_GT(Player->Duration(), 2'900'000);  // the header's length
    if (WaitMs) {
      ASSERT_TRUE(Rec->WaitFor(Rec->Count() + kPulseTestRate * size_t(WaitMs) / 1000));
    }
    const size_t From = Rec->Count();
    Player->Play();
    ASSERT_TRUE(WaitUntil([&] { return Player->GraphComplete(); }, std::chrono::seconds(90)));
    const size_t AtEnd = Rec->Count();
    ASSERT_TRUE(Rec->WaitFor(AtEnd + kPulseTestRate / 4));
    const std::vector<float> S = Rec->Samples();
    // Looked for from before the file was opened, so that sound the cue let out before the play
    // is told as such.
    const TMatch M = MatchPlay(S, Opened, Ref);
    EXPECT_TRUE(M.Found) << M.Why() << ServerRanDry();
    EXPECT_GE(M.Lag + kStreamStartRewind, From) << "the sound began before Play, at sample " << M.Lag << " of " << From;
    EXPECT_EQ(M.FirstMiss, SIZE_MAX) << M.Why() << ServerRanDry();
    EXPECT_EQ(M.Matched, M.Blocks) << M.Why() << ServerRanDry();
    const size_t First = FirstSound(S, From, 1e-3f);
    ASSERT_LT(First, S.size());
    size_t Last = First;
    for (size_t I = First; I < S.size(); ++I)
      if (std::fabs(S[I]) > 1e-3f) Last = I;
    const double Decoded = double(Ref.size()) / kPulseTestRate;
    EXPECT_LE(Last, First + Ref.size() + kPulseTestRate / 100) << "more sound than the file holds";
    // The end comes with the sound's end, far sooner than the header's missing 1.8 s after it.
    EXPECT_LT(double(AtEnd - First) / kPulseTestRate, Decoded + 0.9);
    Player->CloseFile();
  }
}

}  // namespace
