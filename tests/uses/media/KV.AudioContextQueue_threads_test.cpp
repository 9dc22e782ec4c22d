// The queued audio context: cutting chunks across blocks without a device (the test main's
// PULSE_SERVER answers nobody, so no play thread drains the queue and the input is driven by
// hand), and playing and racing producers on a private PulseAudio server.
#include "KV.AudioContextQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "KV.AudioContext.DS8.h"
#include "KV.AudioContext.Data.h"
#include "System.Clock.h"
#include "TestPulse.h"
#include "TestWait.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

using namespace lmrtest;

TkvAudioContextFormat MonoS16() { return TkvAudioContextFormat::Create(AV_SAMPLE_FMT_S16, 48000, 1, 0, 1024, 21); }

// A mono S16 block whose samples are First, First + 1, ... (or all Value when Step is 0).
Ref<IkvAudioContextData> Numbered(uint32_t Samples, int16_t First, int16_t Step = 1) {
  Ref<TkvAudioContextData> B(new TkvAudioContextData(MonoS16()));
  EXPECT_TRUE(B->AllocSamples(Samples));
  auto* P = reinterpret_cast<int16_t*>(B->Buffer());
  for (uint32_t I = 0; I < Samples; ++I) P[I] = int16_t(First + int16_t(I) * Step);
  return B;
}

// An output chunk as the play thread makes it: a raw buffer of Samples, filled with junk.
struct TChunk {
  explicit TChunk(uint32_t Samples) : Bytes(Samples * 2, 0x55), Data(new TkvAudioContextData(MonoS16())) {
    Data->SetRawBuffer(Bytes.data(), uint32_t(Bytes.size()), 0);
  }
  int16_t At(size_t I) const { return reinterpret_cast<const int16_t*>(Bytes.data())[I]; }
  std::vector<uint8_t> Bytes;
  Ref<IkvAudioContextData> Data;
};

uint64_t Fill(TkvAudioContextQueue& Q, TChunk& C) {
  uint64_t Stamp = 0;
  Q.Input()->FillBuffer(C.Data, Stamp);
  return Stamp;
}

TEST(AudioContextQueue, ThirteenthBlockDropsTheFirst) {
  Ref<TkvAudioContextQueue> Q(new TkvAudioContextQueue());
  ASSERT_FALSE(Q->Valid());
  for (int16_t B = 1; B <= 13; ++B) Q->QueueAudio(Numbered(100, int16_t(B * 1000), 0));
  EXPECT_EQ(Q->QueuedCount(), 12);
  TChunk C(1300);
  Fill(*Q, C);
  EXPECT_EQ(C.Data->RenderedSamples(), 1200u);
  for (int16_t B = 2; B <= 13; ++B) EXPECT_EQ(C.At(size_t(B - 2) * 100 + 50), B * 1000) << B;
  EXPECT_EQ(C.At(1250), 0) << "the rest is silence";
}

TEST(AudioContextQueue, ChunksAreCutAcrossBlocksWithTheStampOfTheBlockThatStartsThem) {
  Ref<TkvAudioContextQueue> Q(new TkvAudioContextQueue());
  const uint64_t Before = ClockTicks64();
  Q->QueueAudio(Numbered(600, 0));
  Q->QueueAudio(Numbered(600, 1000));
  Q->QueueAudio(Numbered(600, 2000));
  TChunk A(1024), B(1024), C(1024);
  const uint64_t StampA = Fill(*Q, A);
  EXPECT_GE(StampA, Before);
  EXPECT_LE(StampA, ClockTicks64());
  EXPECT_EQ(A.Data->RenderedSamples(), 1024u);
  EXPECT_EQ(A.At(599), 599);
  EXPECT_EQ(A.At(600), 1000);
  EXPECT_EQ(A.At(1023), 1423);
  // The second chunk begins inside the second block: no stamp.
  EXPECT_EQ(Fill(*Q, B), 0u);
  EXPECT_EQ(B.At(0), 1424);
  EXPECT_EQ(B.At(175), 1599);
  EXPECT_EQ(B.At(176), 2000);
  EXPECT_EQ(B.Data->RenderedSamples(), 776u);
  EXPECT_EQ(B.At(776), 0) << "the underrun is padded with silence";
  EXPECT_EQ(Fill(*Q, C), 0u);
  EXPECT_EQ(C.Data->RenderedSamples(), 0u);
}

TEST(AudioContextQueue, OneShortBlockThenSilence) {
  Ref<TkvAudioContextQueue> Q(new TkvAudioContextQueue());
  Ref<IkvAudioContextData> Block = Numbered(100, 7, 0);
  Q->QueueAudio(Block);
  // The queue keeps a copy: the producer may reuse its block at once.
  reinterpret_cast<int16_t*>(Block->Buffer())[0] = -1;
  TChunk C(1024);
  EXPECT_NE(Fill(*Q, C), 0u);
  EXPECT_EQ(C.Data->RenderedSamples(), 100u);
  EXPECT_EQ(C.At(0), 7);
  EXPECT_EQ(C.At(99), 7);
  for (size_t I = 100; I < 1024; ++I) ASSERT_EQ(C.At(I), 0) << I;
}

TEST(AudioContextQueue, BlockOfAnotherFormatIsSkippedNotLoopedOn) {
  Ref<TkvAudioContextQueue> Q(new TkvAudioContextQueue());
  Ref<TkvAudioContextData> Stereo(
      new TkvAudioContextData(TkvAudioContextFormat::Create(AV_SAMPLE_FMT_FLT, 48000, 2, 0, 1024, 21)));
  ASSERT_TRUE(Stereo->AllocSamples(100));
  Q->QueueAudio(Stereo);
  Q->QueueAudio(Numbered(50, 3, 0));
  TChunk C(1024);
  Fill(*Q, C);
  EXPECT_EQ(C.Data->RenderedSamples(), 50u);
  EXPECT_EQ(C.At(0), 3);
}

TEST(AudioContextQueue, WithoutDeviceRacingProducersNeverBlockAndTheNewestStay) {
  Ref<TkvAudioContextQueue> Q(new TkvAudioContextQueue());
  ASSERT_FALSE(Q->Valid());
  Q->Play();
  EXPECT_FALSE(Q->Playing());
  std::atomic<int> Done{0};
  std::vector<std::thread> Producers;
  for (int P = 0; P < 3; ++P)
    Producers.emplace_back([&, P] {
      for (int16_t I = 0; I < 300; ++I) Q->QueueAudio(Numbered(10, int16_t(P * 1000 + I), 0));
      Done.fetch_add(1);
    });
  // A producer that lost the freed place to another must not wait for a dequeue that never comes.
  const bool AllReturned = WaitUntil([&] { return Done.load() == 3; }, std::chrono::seconds(20));
  if (!AllReturned) {
    // Release them so that the test can end.
    Q->SetAbortEvent(Ref<IkvEventObj>(new TkvEventObj(true)));
    Q->FlushAudioQueue();
  }
  for (auto& T : Producers) T.join();
  ASSERT_TRUE(AllReturned);
  EXPECT_EQ(Q->QueuedCount(), 12);
  // The newest blocks stay, each producer's in its order, the very last block queued last.
  TChunk C(120);
  Fill(*Q, C);
  int16_t Last[3] = {-1, -1, -1};
  for (size_t I = 0; I < 120; I += 10) {
    const int16_t V = C.At(I);
    ASSERT_TRUE(V >= 0 && V / 1000 < 3) << V;
    EXPECT_GT(V % 1000, Last[V / 1000]) << "out of order at " << I;
    Last[V / 1000] = int16_t(V % 1000);
  }
  EXPECT_EQ(C.At(110) % 1000, 299);
}

class PulseQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/pulseaudio")) GTEST_SKIP() << "no PulseAudio server program installed";
    ASSERT_TRUE(FServer.Start()) << FServer.Why();
    FQueue = new TkvAudioContextQueue();
    ASSERT_TRUE(FQueue->Valid());
    TkvAudioContextFormat F = TkvAudioContextFormat::Create(AV_SAMPLE_FMT_FLTP, kPulseTestRate, 2, 0, 1024, 21);
    ASSERT_TRUE(FQueue->InitFormat(F));
    FFormat = F;
  }
  // A block of the output's format with a 440 Hz tone going on from Phase.
  Ref<IkvAudioContextData> Tone(uint32_t Samples, double& Phase) {
    Ref<TkvAudioContextData> B(new TkvAudioContextData(FFormat));
    EXPECT_TRUE(B->AllocSamples(Samples));
    B->SetTestTonePhase(Phase);
    B->GenerateTestTone(0, Samples);
    Phase = B->TestTonePhase();
    return B;
  }
  TTestPulseServer FServer;
  Ref<TkvAudioContextQueue> FQueue;
  TkvAudioContextFormat FFormat;
};

TEST_F(PulseQueueTest, ToneQueuedForOneSecondPlaysAt440Hz) {
  EXPECT_EQ(FFormat.Format, AV_SAMPLE_FMT_FLT);
  TTestPulseRecorder Rec(FServer.Server());
  ASSERT_TRUE(Rec.Start());
  FQueue->Play();
  double Phase = 0;
  // A producer paced by the queue, as the player paces itself by its clock, keeping 200 ms
  // queued so that a late round of this thread leaves the output nothing to miss.
  for (uint32_t Queued = 0; Queued < kPulseTestRate; Queued += 960) {
    ASSERT_TRUE(WaitUntil([&] { return FQueue->QueuedCount() < 10; }));
    FQueue->QueueAudio(Tone(960, Phase));
  }
  ASSERT_TRUE(WaitUntil([&] { return FQueue->QueuedCount() == 0; }));
  ASSERT_TRUE(Rec.WaitFor(Rec.Count() + kPulseTestRate / 5));
  const auto S = Rec.Samples();
  const size_t First = FirstSound(S, 0, 0.1f);
  ASSERT_LT(First + kPulseTestRate / 2, S.size());
  EXPECT_NEAR(PeakFrequency(S, First + 2048, kPulseTestRate / 2, 400, 480), 440, 2);
  EXPECT_NEAR(SoundLevelDB(S, First + 2048, kPulseTestRate / 2), -3.01, 0.5);
}

// A play's last block shorter than the server's pre-buffer (a chunk): alone, or after the stream
// had run dry (a writer late at the end). The server waits for a whole chunk before it plays
// again, so the block would stay there unheard; once the queue is empty, asking whether all was
// played starts it, and the answer comes true after it was heard.
TEST_F(PulseQueueTest, ShortLastBlockIsHeardAndThenPlayedOut) {
  auto* Out = dynamic_cast<TkvAudioContextDS8*>(FQueue->Output().get());
  ASSERT_NE(Out, nullptr);
  const auto Level = [&](uint32_t Samples, float V) {
    Ref<TkvAudioContextData> B(new TkvAudioContextData(FFormat));
    EXPECT_TRUE(B->AllocSamples(Samples));
    float* P = reinterpret_cast<float*>(B->Buffer());
    for (uint32_t I = 0; I < Samples * FFormat.Channels; ++I) P[I] = V;
    return Ref<IkvAudioContextData>(B);
  };
  TTestPulseRecorder Rec(FServer.Server());
  ASSERT_TRUE(Rec.Start());
  FQueue->Play();
  for (const bool AfterDry : {false, true}) {
    SCOPED_TRACE(AfterDry ? "after the stream ran dry" : "alone");
    const float Mark = AfterDry ? 0.75f : 0.5f;  // each row's block told from the other's
    const size_t From = Rec.Count();
    if (AfterDry) {
      const uint32_t Dry = Out->Underflows();
      for (int I = 0; I < 4; ++I) FQueue->QueueAudio(Level(1024, 0.25f));
      ASSERT_TRUE(WaitUntil([&] { return Out->Underflows() > Dry; }));
    }
    FQueue->QueueAudio(Level(300, Mark));
    EXPECT_TRUE(WaitUntil([&] { return FQueue->PlayedOut(); }, std::chrono::seconds(2)))
        << "the last block stays in the server";
    // The recording may lag the sink (its thread held up on a loaded machine): the block is
    // all in it once 100 ms more came after the block's last sample found.
    const auto IsMark = [&](float V) { return std::fabs(V - Mark) < 1e-3f; };
    WaitUntil(
        [&] {
          const auto S = Rec.Samples();
          const auto Last = std::find_if(S.rbegin(), S.rend() - long(From), IsMark);
          return Last != S.rend() - long(From) && size_t(Last - S.rbegin()) >= kPulseTestRate / 10;
        },
        std::chrono::seconds(5), std::chrono::milliseconds(10));
    const auto S = Rec.Samples();
    const auto Heard =
        std::count_if(S.begin() + long(From), S.end(), IsMark);
    EXPECT_GE(Heard, 300 - long(kPulseTestRate / 1000)) << "samples of the last block heard";
    EXPECT_LE(Heard, 300);
  }
}

TEST_F(PulseQueueTest, PauseThenPlayLeavesTheQueueEmpty) {
  TTestPulseRecorder Rec(FServer.Server());
  ASSERT_TRUE(Rec.Start());
  FQueue->Play();
  FQueue->Pause();
  double Phase = 0;
  for (int I = 0; I < 8; ++I) FQueue->QueueAudio(Tone(1024, Phase));
  EXPECT_EQ(FQueue->QueuedCount(), 8) << "paused: nothing drains";
  FQueue->Play();
  FQueue->Pause();
  EXPECT_EQ(FQueue->QueuedCount(), 0);
  FQueue->Play();
  const size_t From = Rec.Count();
  ASSERT_TRUE(Rec.WaitFor(From + kPulseTestRate / 2));
  // Queued before the second pause: never heard after it.
  const auto S = Rec.Samples();
  EXPECT_EQ(FirstSound(S, From + 2048), S.size());
}

TEST_F(PulseQueueTest, BlockedProducersGiveUpOnAbortOrQueueIntoTheFlushedQueue) {
  // Never played: the play thread does not drain, and the abort event is not set, so a
  // producer that loses the freed place to another one waits until a place is freed.
  std::atomic<bool> Stop{false};
  std::atomic<int> Done{0};
  const auto Produce = [&] {
    double Phase = 0;
    while (!Stop.load()) FQueue->QueueAudio(Tone(16, Phase));
    Done.fetch_add(1);
  };
  std::vector<std::thread> Producers;
  for (int P = 0; P < 3; ++P) Producers.emplace_back(Produce);
  // Flushing while paused only frees the places: it releases whoever waits.
  for (int I = 0; I < 50; ++I) {
    ClockSleep(2);
    FQueue->FlushAudioQueue();
    EXPECT_FALSE(FQueue->Playing());
  }
  Stop.store(true);
  // A producer still waiting is released by the abort event.
  const Ref<IkvEventObj> Abort(new TkvEventObj(true));
  FQueue->SetAbortEvent(Abort);
  FQueue->FlushAudioQueue();
  ASSERT_TRUE(WaitUntil([&] { return Done.load() == 3; }));
  for (auto& T : Producers) T.join();
  EXPECT_LE(FQueue->QueuedCount(), 12);
}

// How a round of racing producers is ended once they were told to stop.
enum class TRelease {
  Flush,             // a flush of the queue, never played, abort event not set
  NewSetAbortEvent,  // SetAbortEvent with an event that is set
  AbortEventSet,     // the abort event in place is set by its owner
  Pause,             // the playing queue is paused (the play thread's abort event)
};

class PulseQueueReleaseTest : public PulseQueueTest, public ::testing::WithParamInterface<TRelease> {};

TEST_P(PulseQueueReleaseTest, ManyProducersRacingForPlacesAreAllReleasedEveryRound) {
  // Twelve producers of tiny blocks keep the queue full, so that each round some of them wait
  // for a place while the others take, free and reset around them. A producer whose wake-up
  // another one's reset swallowed would stay blocked past the release.
  constexpr int kProducers = 12;
  constexpr int kRounds = 40;
  const TRelease Release = GetParam();
  for (int Round = 0; Round < kRounds; ++Round) {
    Ref<IkvEventObj> Abort;
    if (Release == TRelease::Pause) {
      FQueue->Play();
      ASSERT_TRUE(FQueue->Playing());
    } else {
      Abort = Ref<IkvEventObj>(new TkvEventObj(false));
      FQueue->SetAbortEvent(Abort);
    }
    std::atomic<bool> Stop{false};
    std::atomic<int> Calls{0};
    std::atomic<int> Done{0};
    std::vector<std::thread> Producers;
    for (int P = 0; P < kProducers; ++P)
      Producers.emplace_back([&] {
        double Phase = 0;
        while (!Stop.load()) {
          FQueue->QueueAudio(Tone(16, Phase));
          Calls.fetch_add(1);
        }
        Done.fetch_add(1);
      });
    // Flushes in between release whoever waits then; the producers go on.
    for (int I = 0; I < 3; ++I) {
      ClockSleep(1);
      if (Release != TRelease::Pause) FQueue->FlushAudioQueue();
    }
    ASSERT_TRUE(WaitUntil([&] { return Calls.load() > 2 * kProducers; })) << "round " << Round;
    Stop.store(true);
    switch (Release) {
      case TRelease::Flush: FQueue->FlushAudioQueue(); break;
      case TRelease::NewSetAbortEvent: FQueue->SetAbortEvent(Ref<IkvEventObj>(new TkvEventObj(true))); break;
      case TRelease::AbortEventSet: Abort->SetEvent(); break;
      case TRelease::Pause: FQueue->Pause(); break;
    }
    // A flush releases whoever waits at that moment. A producer that read the stop flag just
    // before it was set comes in after the flush and may find the queue full again: with nothing
    // playing it rightly waits for the next flush, so a flush round flushes until all are back.
    const bool AllReturned = WaitUntil(
        [&] {
          if (Release == TRelease::Flush && Done.load() != kProducers) FQueue->FlushAudioQueue();
          return Done.load() == kProducers;
        },
        std::chrono::seconds(10));
    if (!AllReturned) {
      // Release them so that the test can end.
      FQueue->SetAbortEvent(Ref<IkvEventObj>(new TkvEventObj(true)));
      FQueue->FlushAudioQueue();
    }
    for (auto& T : Producers) T.join();
    ASSERT_TRUE(AllReturned) << kProducers - Done.load() << " producers still blocked in round " << Round;
    EXPECT_LE(FQueue->QueuedCount(), 12);
  }
}

INSTANTIATE_TEST_SUITE_P(Releases, PulseQueueReleaseTest,
                         ::testing::Values(TRelease::Flush, TRelease::NewSetAbortEvent, TRelease::AbortEventSet,
                                           TRelease::Pause),
                         [](const ::testing::TestParamInfo<TRelease>& I) {
                           switch (I.param) {
                             case TRelease::Flush: return "Flush";
                             case TRelease::NewSetAbortEvent: return "NewSetAbortEvent";
                             case TRelease::AbortEventSet: return "AbortEventSet";
                             case TRelease::Pause: return "Pause";
                           }
                           return "Other";
                         });

TEST_F(PulseQueueTest, ProducersRaceWhileAnotherThreadPausesPlaysFlushesAndSetsVolume) {
  FQueue->Play();
  std::atomic<bool> Stop{false};
  std::atomic<uint32_t> Queued{0};
  std::vector<std::thread> Threads;
  for (int P = 0; P < 3; ++P)
    Threads.emplace_back([&] {
      double Phase = 0;
      while (!Stop.load()) {
        FQueue->QueueAudio(Tone(256, Phase));
        Queued.fetch_add(1);
        std::this_thread::yield();
      }
    });
  Threads.emplace_back([&] {
    for (int I = 0; I < 40 && !Stop.load(); ++I) {
      switch (I % 4) {
        case 0: FQueue->Pause(); break;
        case 1: FQueue->Play(); break;
        case 2: FQueue->FlushAudioQueue(); break;
        case 3: FQueue->SetVolume(I % 8 == 3 ? 40 : 90); break;
      }
      ClockSleep(5);
    }
  });
  Threads.back().join();
  Threads.pop_back();
  ASSERT_TRUE(FQueue->Playing());
  // The play thread still drains: the producers go on.
  const uint32_t Before = Queued.load();
  EXPECT_TRUE(WaitUntil([&] { return Queued.load() > Before + 50; }));
  Stop.store(true);
  for (auto& T : Threads) T.join();
  FQueue->Pause();
  EXPECT_EQ(FQueue->QueuedCount(), 0);
}

}  // namespace
