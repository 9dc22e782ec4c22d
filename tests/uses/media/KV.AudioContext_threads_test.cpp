// The audio context on a private PulseAudio server, its null sink's monitor recorded.
#include "KV.AudioContext.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "KV.AudioContext.DS8.h"
#include "KV.AudioContext.Data.h"
#include "System.Clock.h"
#include "TestPulse.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

using namespace lmrtest;

constexpr uint32_t kChunk = 1024;

// Runs the test only with a server; a machine without the server program skips (the bootstrap
// installs it, so CI always runs these).
class PulseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/pulseaudio")) GTEST_SKIP() << "no PulseAudio server program installed";
    ASSERT_TRUE(FServer.Start()) << FServer.Why();
  }
  TTestPulseServer FServer;
};

TkvAudioContextFormat StereoFloat() {
  return TkvAudioContextFormat::Create(AV_SAMPLE_FMT_FLT, kPulseTestRate, 2, 0, kChunk, 21);
}

// Fills every chunk with a tone that goes on across chunks, or (Level) with a constant that
// grows by 1/1000 with each chunk, so that a recorded value tells which chunk it came from.
class TTestInput : public TInterfacedObject, public IkvAudioInput {
 public:
  explicit TTestInput(bool Level = false) : FLevel(Level) {}
  void FillBuffer(const Ref<IkvAudioContextData>& AData, uint64_t&) override {
    const uint32_t N = AData->SampleCapacity();
    if (FLevel) {
      const float V = float(FChunks.load() + 1) / 1000.0f;
      float* P = reinterpret_cast<float*>(AData->Buffer());
      for (uint32_t I = 0; I < N * AData->Format().Channels; ++I) P[I] = V;
    } else {
      AData->SetTestTonePhase(FPhase);
      AData->GenerateTestTone(0, N);
      FPhase = AData->TestTonePhase();
    }
    AData->SetRenderedSamples(N);
    FChunks.fetch_add(1);
  }
  void PlayingChanged(bool APlaying) override {
    if (!APlaying) FPauses.fetch_add(1);
  }
  std::atomic<uint32_t> FChunks{0};
  std::atomic<uint32_t> FPauses{0};

 private:
  bool FLevel;
  double FPhase = 0;
};

Ref<TkvAudioContext> PlayingContext(const Ref<IkvAudioInput>& In) {
  Ref<TkvAudioContext> C(new TkvAudioContext());
  EXPECT_TRUE(C->Valid());
  TkvAudioContextFormat F = StereoFloat();
  EXPECT_TRUE(C->InitFormat(F));
  C->SetInput(In);
  C->Play();
  EXPECT_TRUE(C->Playing());
  return C;
}

TEST_F(PulseTest, InitFormatGivesWhatThePlaybackStreamPlays) {
  Ref<TkvAudioContext> C(new TkvAudioContext());
  ASSERT_TRUE(C->Valid());
  const struct {
    int32_t In, Out;
    uint32_t Channels, FrameSize;
    bool Ok;
  } Cases[] = {{AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, 2, 1024, true},
               {AV_SAMPLE_FMT_DBL, AV_SAMPLE_FMT_FLT, 2, 1024, true},
               {AV_SAMPLE_FMT_DBLP, AV_SAMPLE_FMT_FLT, 6, 1024, true},
               {AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S16, 2, 1024, true},
               {AV_SAMPLE_FMT_S64, AV_SAMPLE_FMT_S32, 1, 1024, true},
               {AV_SAMPLE_FMT_U8, AV_SAMPLE_FMT_U8, 2, 512, true},
               // Refused: no channels, no chunk, an unknown format.
               {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16, 0, 1024, false},
               {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16, 2, 0, false},
               {99, 99, 2, 1024, false},
               {AV_SAMPLE_FMT_NONE, AV_SAMPLE_FMT_NONE, 2, 1024, false},
               // More channels than the server maps; a ring past 4 GiB.
               {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16, 33, 1024, false},
               {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLT, 8, 1u << 25, false}};
  for (const auto& Case : Cases) {
    TkvAudioContextFormat F{Case.In, kPulseTestRate, Case.Channels, 0, Case.FrameSize, 21};
    EXPECT_EQ(C->InitFormat(F), Case.Ok) << Case.In << "/" << Case.Channels;
    EXPECT_EQ(F.Format, Case.Out) << Case.In;
    if (Case.Ok) {
      EXPECT_EQ(C->Output()->Format(), F);
    }
  }
}

TEST_F(PulseTest, WithoutInputEveryChunkIsWholeSilence) {
  TTestPulseRecorder Rec(FServer.Server());
  ASSERT_TRUE(Rec.Start());
  Ref<TkvAudioContext> C = PlayingContext(nullptr);
  auto* Out = dynamic_cast<TkvAudioContextDS8*>(C->Output().get());
  ASSERT_TRUE(WaitUntil([&] { return Out->WrittenSamples() >= 20 * kChunk; }));
  C->Pause();
  EXPECT_EQ(Out->WrittenSamples() % kChunk, 0u) << "only whole chunks are written";
  ASSERT_TRUE(Rec.WaitFor(kPulseTestRate / 4));
  const auto S = Rec.Samples();
  EXPECT_EQ(FirstSound(S, 0, 0.0f), S.size());
}

TEST_F(PulseTest, OutputWritesAtMostTheLentChunk) {
  Ref<TkvAudioContextDS8> Out(new TkvAudioContextDS8());
  ASSERT_TRUE(Out->Open());
  TkvAudioContextFormat F = StereoFloat();
  ASSERT_TRUE(Out->InitFormat(F));
  const struct {
    uint32_t Rendered, Written;
  } Cases[] = {{kChunk, kChunk}, {100, 100}, {0, 0}, {1000000, kChunk}, {0xFFFFFFFFu, kChunk}};
  uint64_t Total = 0;
  for (const auto& C : Cases) {
    Ref<IkvAudioContextData> B(new TkvAudioContextData(Out->Format()));
    ASSERT_TRUE(Out->BeginWrite(B));
    EXPECT_EQ(B->SampleCapacity(), kChunk);
    B->AddSilence2();
    B->SetRenderedSamples(C.Rendered);
    Out->EndWrite(B, 0);
    Total += C.Written;
    EXPECT_EQ(Out->WrittenSamples(), Total) << C.Rendered;
    EXPECT_EQ(B->Buffer(), nullptr) << "the block lets go of the server's memory";
  }
}

TEST_F(PulseTest, VolumeFiftyIsTwentyDecibelsBelowFull) {
  TTestPulseRecorder Rec(FServer.Server());
  ASSERT_TRUE(Rec.Start());
  Ref<TTestInput> In(new TTestInput());
  Ref<TkvAudioContext> C = PlayingContext(In);
  // Level over 200 ms of what is recorded from 500 ms after now on (what was played before a
  // volume change may still be on its way to the recording), leaving out the server's silence
  // when the play thread was late.
  const auto Measure = [&] {
    const size_t From = Rec.Count() + kPulseTestRate / 2;
    EXPECT_TRUE(Rec.WaitFor(From + kPulseTestRate / 5));
    return SoundLevelDB(Rec.Samples(), From, kPulseTestRate / 5);
  };
  ASSERT_TRUE(WaitUntil([&] { return FirstSound(Rec.Samples(), 0) < Rec.Count(); }));
  const double Full = Measure();
  EXPECT_NEAR(Full, -3.01, 0.5) << "a full-scale sine";
  C->SetVolume(50);
  EXPECT_NEAR(Measure() - Full, -20.0, 1.0);
  C->SetVolume(0);
  EXPECT_LT(Measure(), -100.0);
}

TEST_F(PulseTest, PauseSilencesWithinAChunkAndResumePlaysNoStaleChunk) {
  TTestPulseRecorder Rec(FServer.Server());
  ASSERT_TRUE(Rec.Start());
  Ref<TTestInput> In(new TTestInput(true));
  Ref<TkvAudioContext> C = PlayingContext(In);
  ASSERT_TRUE(WaitUntil([&] { return In->FChunks.load() >= 10 && FirstSound(Rec.Samples(), 0) < Rec.Count(); }));
  C->Pause();
  const auto PausedTime = std::chrono::steady_clock::now();
  const size_t PausedAt = Rec.Count();
  const uint32_t ChunksBeforePause = In->FChunks.load();
  EXPECT_EQ(In->FPauses.load(), 1u);
  // What the recording had not yet taken up at the pause (its thread may have been late) ...
  const double Behind = std::max(0.0, std::chrono::duration<double>(PausedTime - Rec.ArrivalOf(PausedAt - 1)).count());
  // ... then one chunk, and one fragment of the recording that may hold sound from before the
  // pause.
  const size_t Quiet = PausedAt + size_t(Behind * kPulseTestRate) + kChunk + TTestPulseRecorder::kFragment;
  ASSERT_TRUE(Rec.WaitFor(Quiet + kPulseTestRate / 5));
  EXPECT_EQ(FirstSound(Rec.Samples(), Quiet), Rec.Samples().size()) << "sound after the pause";
  EXPECT_EQ(In->FChunks.load(), ChunksBeforePause) << "the play thread stays paused";

  const size_t ResumedAt = Rec.Count();
  C->Play();
  ASSERT_TRUE(WaitUntil([&] { return FirstSound(Rec.Samples(), ResumedAt) < Rec.Count(); }));
  const auto S = Rec.Samples();
  const float First = S[FirstSound(S, ResumedAt)];
  EXPECT_GT(First, (ChunksBeforePause + 0.5f) / 1000.0f) << "a chunk written before the pause was played";
}

// Silence, but for bursts of loud chunks asked for by the test; the event is set when the
// last chunk of a burst was filled.
class TBurstInput : public TInterfacedObject, public IkvAudioInput {
 public:
  void FillBuffer(const Ref<IkvAudioContextData>& AData, uint64_t&) override {
    const uint32_t N = AData->SampleCapacity();
    AData->AddSilence2();
    if (FLoudLeft.load() > 0) {
      float* P = reinterpret_cast<float*>(AData->Buffer());
      for (uint32_t I = 0; I < N * AData->Format().Channels; ++I) P[I] = 0.5f;
      if (FLoudLeft.fetch_sub(1) == 1) FBurstDone->SetEvent();
    }
    AData->SetRenderedSamples(N);
  }
  void PlayingChanged(bool) override {}
  std::atomic<int> FLoudLeft{0};
  const Ref<IkvEventObj> FBurstDone{new TkvEventObj(false)};
};

TEST_F(PulseTest, PauseDropsTheChunksTheServerStillHeld) {
  TTestPulseRecorder Rec(FServer.Server());
  ASSERT_TRUE(Rec.Start());
  Ref<TBurstInput> In(new TBurstInput());
  Ref<TkvAudioContext> C = PlayingContext(In);
  ASSERT_TRUE(Rec.WaitFor(kPulseTestRate / 2));
  // Two loud chunks, then at once a pause and a play: what the server had not played of them
  // when the pause came must never be heard. Without the flush all of it plays after the
  // pause (2048 loud samples); with it, at most what played before. The best of three
  // rounds, so that one slow round on a loaded machine does not count.
  size_t Fewest = SIZE_MAX;
  for (int Round = 0; Round < 3; ++Round) {
    const size_t From = Rec.Count();
    In->FBurstDone->ResetEvent();
    In->FLoudLeft.store(2);
    ASSERT_TRUE(In->FBurstDone->WaitForSet(5000));
    C->Pause();
    C->Play();
    ASSERT_TRUE(Rec.WaitFor(Rec.Count() + kPulseTestRate / 2));
    const auto S = Rec.Samples();
    Fewest =
        std::min<size_t>(Fewest, std::count_if(S.begin() + long(From), S.end(), [](float V) { return V > 0.25f; }));
  }
  EXPECT_LT(Fewest, kChunk) << "chunks written before the pause played after it";
}

TEST_F(PulseTest, PauseReturnsWhileTheServerHangs) {
  Ref<TTestInput> In(new TTestInput());
  Ref<TkvAudioContext> C = PlayingContext(In);
  ASSERT_TRUE(WaitUntil([&] { return In->FChunks.load() >= 5; }));
  FServer.Freeze();
  std::atomic<bool> Paused{false};
  std::thread Pauser([&] {
    C->Pause();
    Paused.store(true);
  });
  const bool InTime = WaitUntil([&] { return Paused.load(); }, std::chrono::seconds(10));
  FServer.Thaw();
  Pauser.join();
  EXPECT_TRUE(InTime) << "the pause waited for the hung server";
  EXPECT_FALSE(C->Playing());
  C->Play();
  const uint32_t Resumed = In->FChunks.load();
  EXPECT_TRUE(WaitUntil([&] { return In->FChunks.load() > Resumed + 5; })) << "plays again once the server runs";
}

TEST_F(PulseTest, PauseEndsAReconnectToAServerThatNeverAnswers) {
  Ref<TTestInput> In(new TTestInput());
  Ref<TkvAudioContext> C = PlayingContext(In);
  ASSERT_TRUE(WaitUntil([&] { return In->FChunks.load() >= 5; }));
  FServer.Kill();
  // A socket in the server's place that takes connections and never says a word.
  const std::string Path = FServer.Server().substr(5);
  const int Listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(Listener, 0);
  sockaddr_un Addr{};
  Addr.sun_family = AF_UNIX;
  std::snprintf(Addr.sun_path, sizeof(Addr.sun_path), "%s", Path.c_str());
  unlink(Path.c_str());
  ASSERT_EQ(bind(Listener, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)), 0);
  ASSERT_EQ(listen(Listener, 16), 0);
  // The play thread finds the server gone and connects to the silent socket.
  pollfd P{Listener, POLLIN, 0};
  ASSERT_EQ(poll(&P, 1, 20000), 1);
  const auto Start = std::chrono::steady_clock::now();
  C->Pause();
  // Below the pause's own wait for the play thread (a second).
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(900))
      << "the pause waited for the connection to the silent socket";
  close(Listener);
}

// The thread's user and system time in clock ticks.
long ThreadCpuTicks(const std::string& Comm) {
  for (const auto& E : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream CommFile(E.path() / "comm");
    std::string Name;
    std::getline(CommFile, Name);
    if (Name != Comm) continue;
    std::ifstream Stat(E.path() / "stat");
    std::string Line;
    std::getline(Stat, Line);
    std::istringstream Fields(Line.substr(Line.rfind(')') + 2));
    std::string Skip;
    for (int I = 0; I < 11; ++I) Fields >> Skip;  // state .. cmajflt
    long UTime = 0, STime = 0;
    Fields >> UTime >> STime;
    return UTime + STime;
  }
  return -1;
}

TEST_F(PulseTest, ServerKilledWhilePlayingPlayResumesAfterRestartWithoutSpinning) {
  Ref<TTestInput> In(new TTestInput());
  Ref<TkvAudioContext> C = PlayingContext(In);
  ASSERT_TRUE(WaitUntil([&] { return In->FChunks.load() >= 5; }));
  FServer.Kill();
  // While the server is away the play thread waits a chunk's time between reconnects.
  ClockSleep(50);
  const long Before = ThreadCpuTicks("OSAudio");
  ASSERT_GE(Before, 0);
  // Meanwhile another thread changes the volume: the output connects again under it.
  std::atomic<bool> StopVolume{false};
  std::thread Volume([&] {
    for (int I = 0; !StopVolume.load(); ++I) {
      C->SetVolume(I % 2 ? 60 : 70);
      ClockSleep(3);
    }
  });
  ClockSleep(600);
  StopVolume.store(true);
  Volume.join();
  EXPECT_LT(ThreadCpuTicks("OSAudio") - Before, 25) << "the play thread spins while the server is away";

  ASSERT_TRUE(FServer.Start()) << FServer.Why();
  TTestPulseRecorder Rec(FServer.Server());
  ASSERT_TRUE(Rec.Start());
  // Once the server is back the tone plays again (the reconnect may take a while on a loaded
  // machine), recorded as a 440 Hz tone.
  ASSERT_TRUE(WaitUntil([&] { return FirstSound(Rec.Samples(), 0, 0.1f) < Rec.Count(); }));
  const size_t First = FirstSound(Rec.Samples(), 0, 0.1f);
  ASSERT_TRUE(Rec.WaitFor(First + kPulseTestRate / 2));
  EXPECT_NEAR(PeakFrequency(Rec.Samples(), First + kChunk, kPulseTestRate / 4, 400, 480, 1), 440, 4);
  // The pause ends the wait for the lost server at once too.
  C->Pause();
  EXPECT_FALSE(C->Playing());
}

// Whole chunks of a constant while Feeding is set, empty ones otherwise: the play thread writes
// nothing and the stream runs dry.
class TGatedInput : public TInterfacedObject, public IkvAudioInput {
 public:
  void FillBuffer(const Ref<IkvAudioContextData>& AData, uint64_t&) override {
    if (!Feeding.load()) {
      AData->SetRenderedSamples(0);
      return;
    }
    const uint32_t N = AData->SampleCapacity();
    float* P = reinterpret_cast<float*>(AData->Buffer());
    for (uint32_t I = 0; I < N * AData->Format().Channels; ++I) P[I] = 0.25f;
    AData->SetRenderedSamples(N);
  }
  void PlayingChanged(bool) override {}
  std::atomic<bool> Feeding{false};
};

// The stream's underflows: none while nothing was written (the server waits for its pre-buffer),
// one for each stretch in which the writer stopped after a play, however long it lasts, and none
// again on a stream made afresh.
TEST_F(PulseTest, UnderflowsCountEachStretchTheStreamRanDry) {
  Ref<TGatedInput> In(new TGatedInput());
  Ref<TkvAudioContext> C = PlayingContext(In);
  auto* Out = dynamic_cast<TkvAudioContextDS8*>(C->Output().get());
  ASSERT_NE(Out, nullptr);
  ClockSleep(200);
  EXPECT_EQ(Out->Underflows(), 0u) << "counted before anything played";
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    const uint32_t Before = Out->Underflows();
    const uint64_t Written = Out->WrittenSamples();
    In->Feeding.store(true);
    ASSERT_TRUE(WaitUntil([&] { return Out->WrittenSamples() >= Written + 10 * kChunk; }));
    In->Feeding.store(false);
    ASSERT_TRUE(WaitUntil([&] { return Out->Underflows() > Before; })) << "the dry stream was not counted";
    const uint32_t Dry = Out->Underflows();
    ClockSleep(300);
    EXPECT_EQ(Out->Underflows(), Dry) << "a stream that stays dry counted again";
  }
  TkvAudioContextFormat F = StereoFloat();
  C->Pause();
  ASSERT_TRUE(C->InitFormat(F));
  EXPECT_EQ(Out->Underflows(), 0u) << "a new stream took over the old one's count";
}

}  // namespace
