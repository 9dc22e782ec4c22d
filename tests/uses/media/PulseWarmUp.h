// Test support: a fresh PulseAudio server's sink takes a while to run for its first stream,
// longer than a renderer's queue holds: a tone goes through a queued audio context until the
// monitor hears it steadily.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "KV.AudioContext.Data.h"
#include "KV.AudioContextQueue.h"
#include "TestPulse.h"
#include "TestWait.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace lmrtest {

// Starts Rec and plays a tone until it is heard, and a steady stream for 0.3 s after that.
inline void WarmUpPulseSink(TTestPulseRecorder& Rec) {
  ASSERT_TRUE(Rec.Start());
  Ref<TkvAudioContextQueue> Q(new TkvAudioContextQueue());
  TkvAudioContextFormat F = TkvAudioContextFormat::Create(AV_SAMPLE_FMT_FLT, kPulseTestRate, 2, 0, 1024, 21);
  ASSERT_TRUE(Q->InitFormat(F));
  Q->Play();
  double Phase = 0;
  ASSERT_TRUE(WaitUntil([&] {
    if (Q->QueuedCount() < 4) {
      Ref<TkvAudioContextData> B(new TkvAudioContextData(F));
      EXPECT_TRUE(B->AllocSamples(480));
      B->SetTestTonePhase(Phase);
      B->GenerateTestTone(0, 480);
      Phase = B->TestTonePhase();
      Q->QueueAudio(B);
    }
    const std::vector<float> S = Rec.Samples();
    const size_t First = FirstSound(S, 0, 0.05f);
    return First < S.size() && S.size() - First > kPulseTestRate * 3 / 10;
  }));
  Q->Pause();
}

}  // namespace lmrtest
