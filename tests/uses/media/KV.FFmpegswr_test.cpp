#include "KV.FFmpegswr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "KV.AudioContext.Data.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

using Block = Ref<IkvAudioContextData>;

constexpr int32_t kS16 = AV_SAMPLE_FMT_S16;
constexpr int32_t kS32 = AV_SAMPLE_FMT_S32;
constexpr int32_t kFLT = AV_SAMPLE_FMT_FLT;
constexpr int32_t kFLTP = AV_SAMPLE_FMT_FLTP;
constexpr int32_t kS16P = AV_SAMPLE_FMT_S16P;

TkvAudioContextFormat Fmt(int32_t Format, uint32_t Channels, uint32_t Rate, int64_t Layout = 0) {
  return TkvAudioContextFormat::Create(Format, Rate, Channels, Layout, 1024, 22);
}

// A block of Samples samples per channel; channel Ch carries a sine of Hz + 100 x Ch at amplitude
// 0.5, starting at sample First of the stream.
Block SineBlock(const TkvAudioContextFormat& F, uint32_t Samples, double Hz, uint64_t First = 0) {
  Ref<TkvAudioContextData> B(new TkvAudioContextData(F));
  EXPECT_TRUE(B->AllocSamples(Samples));
  const bool Planar = F.IsPlanarFormat();
  for (uint32_t I = 0; I < Samples; ++I)
    for (uint32_t Ch = 0; Ch < F.Channels; ++Ch) {
      const double V = 0.5 * std::sin(2 * M_PI * (Hz + 100.0 * Ch) * double(First + I) / F.Frequency);
      const size_t Plane = Planar ? Ch : 0;
      const size_t Index = Planar ? I : size_t(I) * F.Channels + Ch;
      switch (F.Format) {
        case kS16:
        case kS16P: reinterpret_cast<int16_t*>(B->SwrPtr()[Plane])[Index] = int16_t(std::lround(V * 32767)); break;
        case kFLT:
        case kFLTP: reinterpret_cast<float*>(B->SwrPtr()[Plane])[Index] = float(V); break;
        default: ADD_FAILURE() << "no sine for format " << F.Format;
      }
    }
  return B;
}

// Sample I of channel Ch as a double in -1..1, for the formats the tests produce.
double ValueAt(const Block& B, uint32_t Ch, uint32_t I) {
  const TkvAudioContextFormat F = B->Format();
  const bool Planar = F.IsPlanarFormat();
  const size_t Plane = Planar ? Ch : 0;
  const size_t Index = Planar ? I : size_t(I) * F.Channels + Ch;
  switch (F.Format) {
    case kS16:
    case kS16P: return reinterpret_cast<const int16_t*>(B->SwrPtr()[Plane])[Index] / 32768.0;
    case kS32: return reinterpret_cast<const int32_t*>(B->SwrPtr()[Plane])[Index] / 2147483648.0;
    case kFLT:
    case kFLTP: return reinterpret_cast<const float*>(B->SwrPtr()[Plane])[Index];
  }
  ADD_FAILURE() << "no reader for format " << F.Format;
  return 0;
}

// Collects one channel of a stream of converted blocks.
struct Stream {
  std::vector<double> Values;
  void Add(const Block& B, uint32_t Ch) {
    ASSERT_TRUE(B);
    for (uint32_t I = 0; I < B->SampleCapacity(); ++I) Values.push_back(ValueAt(B, Ch, I));
  }
};

// The tone's frequency from its rising zero crossings (ignoring the first few, where the
// resampler's filter starts up).
double MeasuredHz(const std::vector<double>& V, uint32_t Rate) {
  std::vector<double> Crossings;
  for (size_t I = 64; I + 1 < V.size(); ++I)
    if (V[I] < 0 && V[I + 1] >= 0) Crossings.push_back(double(I) + V[I] / (V[I] - V[I + 1]));
  if (Crossings.size() < 2) return 0;
  return double(Crossings.size() - 1) * Rate / (Crossings.back() - Crossings.front());
}

// ---------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------

TEST(FFmpegswr, StereoS16At44100BecomesFltpAt48000WithCountsAndToneKept) {
  const TkvAudioContextFormat Src = Fmt(kS16, 2, 44100);
  TkvFFmpegswr Swr(Fmt(kFLTP, 2, 48000));
  EXPECT_EQ(Swr.DstFormat().Format, kFLTP);
  EXPECT_EQ(Swr.DstFormat().Frequency, 48000u);

  Stream Left, Right;
  uint64_t In = 0;
  uint64_t Out = 0;
  for (int I = 0; I < 40; ++I) {
    const Block B = Swr.ScaleAudio(SineBlock(Src, 1024, 440, In), 1024);
    ASSERT_TRUE(B);
    In += 1024;
    EXPECT_EQ(B->Format().Format, kFLTP);
    EXPECT_EQ(B->Format().Frequency, 48000u);
    EXPECT_EQ(B->Format().Channels, 2u);
    // The result is exactly its samples: no alignment counted, no room left over.
    EXPECT_EQ(B->BufferSize(), B->SampleCapacity() * 4u * 2u);
    // Never more than the input plus what was held back, rounded up: 1115 for 1024 at the start.
    if (I == 0) {
      EXPECT_LE(B->SampleCapacity(), 1115u);
    } else {
      EXPECT_LE(B->SampleCapacity(), 1116u);
    }
    Out += B->SampleCapacity();
    Left.Add(B, 0);
    Right.Add(B, 1);
  }
  // All that went in has come out, but for what the resampler holds back (its filter's delay,
  // a few dozen samples).
  const double Expected = double(In) * 48000 / 44100;
  EXPECT_LE(double(Out), Expected + 1);
  EXPECT_GE(double(Out), Expected - 64);
  EXPECT_NEAR(MeasuredHz(Left.Values, 48000), 440, 0.5);
  EXPECT_NEAR(MeasuredHz(Right.Values, 48000), 540, 0.5);
}

// Block by block, the converter gives what a bare swresample context fed the same blocks gives
// when it is handed room for the input plus its delay, rounded up: the delay is carried from block
// to block, the counts and the samples agree.
TEST(FFmpegswr, BlocksMatchABareResamplerFedTheSameStream) {
  const TkvAudioContextFormat Src = Fmt(kFLTP, 2, 44100);
  TkvFFmpegswr Swr(Fmt(kS16, 2, 48000));

  SwrContext* Raw = nullptr;
  AVChannelLayout Stereo = AV_CHANNEL_LAYOUT_STEREO;
  ASSERT_EQ(
      swr_alloc_set_opts2(&Raw, &Stereo, AV_SAMPLE_FMT_S16, 48000, &Stereo, AV_SAMPLE_FMT_FLTP, 44100, 0, nullptr), 0);
  ASSERT_GE(swr_init(Raw), 0);
  uint64_t First = 0;
  for (int I = 0; I < 12; ++I) {
    const Block In = SineBlock(Src, 1024, 1000, First);
    First += 1024;
    const int64_t Room = av_rescale_rnd(swr_get_delay(Raw, 44100) + 1024, 48000, 44100, AV_ROUND_UP);
    if (I == 0) {
      EXPECT_EQ(Room, 1115);
    }
    std::vector<int16_t> Expected(size_t(Room) * 2);
    uint8_t* ExpectedPlanes[1] = {reinterpret_cast<uint8_t*>(Expected.data())};
    const int N = swr_convert(Raw, ExpectedPlanes, int(Room), const_cast<const uint8_t**>(In->SwrPtr()), 1024);
    ASSERT_GE(N, 0);

    const Block B = Swr.ScaleAudio(In, 1024);
    ASSERT_TRUE(B);
    ASSERT_EQ(B->SampleCapacity(), uint32_t(N)) << "block " << I;
    EXPECT_EQ(B->BufferSize(), uint32_t(N) * 4u);
    EXPECT_EQ(std::memcmp(B->Buffer(), Expected.data(), size_t(N) * 4), 0) << "block " << I;
  }
  swr_free(&Raw);
}

// The same rate and layout with only the sample format changing is exact: every sample comes
// through in the first call, nothing is held back.
TEST(FFmpegswr, SameRateFormatChangesAreExact) {
  struct Case {
    int32_t From, To;
  } const Cases[] = {{kS16, kS16}, {kS16, kS16P}, {kS16P, kS32}, {kFLT, kFLTP}, {kFLTP, kFLT}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.From << " -> " << C.To);
    const Block In = SineBlock(Fmt(C.From, 2, 48000), 777, 440);
    TkvFFmpegswr Swr(Fmt(C.To, 2, 48000));
    const Block B = Swr.ScaleAudio(In, 777);
    ASSERT_TRUE(B);
    ASSERT_EQ(B->SampleCapacity(), 777u);
    EXPECT_EQ(B->BufferSize(), B->CalculateBufferSize(777, 1));
    for (uint32_t Ch = 0; Ch < 2; ++Ch)
      for (uint32_t I = 0; I < 777; ++I)
        ASSERT_EQ(ValueAt(B, Ch, I), ValueAt(In, Ch, I)) << "channel " << Ch << " sample " << I;
  }
}

TEST(FFmpegswr, ChannelsAreMixedUpAndDown) {
  // Mono up to stereo: the one channel on both sides.
  {
    const Block In = SineBlock(Fmt(kFLT, 1, 48000), 480, 440);
    TkvFFmpegswr Swr(Fmt(kFLTP, 2, 48000));
    const Block B = Swr.ScaleAudio(In, 480);
    ASSERT_TRUE(B);
    ASSERT_EQ(B->Format().Channels, 2u);
    ASSERT_EQ(B->SampleCapacity(), 480u);
    double Peak = 0;
    for (uint32_t I = 0; I < 480; ++I) {
      EXPECT_NEAR(ValueAt(B, 0, I), ValueAt(B, 1, I), 1e-6);
      Peak = std::max(Peak, std::fabs(ValueAt(B, 0, I)));
    }
    EXPECT_GT(Peak, 0.3);
  }
  // Stereo down to mono: a tone on the left only survives; one in opposite phase on both sides
  // cancels.
  {
    TkvFFmpegswr Swr(Fmt(kFLT, 1, 48000));
    Ref<TkvAudioContextData> In(new TkvAudioContextData(Fmt(kFLTP, 2, 48000)));
    ASSERT_TRUE(In->AllocSamples(480));
    for (uint32_t I = 0; I < 480; ++I) {
      const float V = float(0.5 * std::sin(2 * M_PI * 440 * I / 48000.0));
      reinterpret_cast<float*>(In->SwrPtr()[0])[I] = V;
      reinterpret_cast<float*>(In->SwrPtr()[1])[I] = -V;
    }
    const Block Cancelled = Swr.ScaleAudio(In, 480);
    ASSERT_TRUE(Cancelled);
    ASSERT_EQ(Cancelled->Format().Channels, 1u);
    ASSERT_EQ(Cancelled->SampleCapacity(), 480u);
    for (uint32_t I = 0; I < 480; ++I) ASSERT_NEAR(ValueAt(Cancelled, 0, I), 0, 1e-6);
    for (uint32_t I = 0; I < 480; ++I) reinterpret_cast<float*>(In->SwrPtr()[1])[I] = 0;
    const Block Left = Swr.ScaleAudio(In, 480);
    ASSERT_TRUE(Left);
    double Peak = 0;
    for (uint32_t I = 0; I < 480; ++I) Peak = std::max(Peak, std::fabs(ValueAt(Left, 0, I)));
    EXPECT_GT(Peak, 0.2);
  }
}

// ---------------------------------------------------------------------------
// The context across blocks
// ---------------------------------------------------------------------------

// Converting a stream in blocks gives as many samples as converting it in one piece; a change of
// the channel layout alone keeps the context (and its delay), a change of the channel count
// rebuilds it, so the delay starts over and the first block comes out short.
TEST(FFmpegswr, ContextIsKeptForOneFormatAndRebuiltForAnother) {
  const TkvAudioContextFormat Stereo = Fmt(kFLT, 2, 44100);
  const TkvAudioContextFormat Downmix = Fmt(kFLT, 2, 44100, int64_t(AV_CH_LAYOUT_STEREO_DOWNMIX));
  ASSERT_EQ(Downmix.ChannelLayout, int64_t(AV_CH_LAYOUT_STEREO_DOWNMIX));
  const TkvAudioContextFormat Mono = Fmt(kFLT, 1, 44100);

  uint64_t Whole = 0;
  {
    TkvFFmpegswr One(Fmt(kFLT, 2, 48000));
    const Block B = One.ScaleAudio(SineBlock(Stereo, 4096, 440), 4096);
    ASSERT_TRUE(B);
    Whole = B->SampleCapacity();
  }
  TkvFFmpegswr Swr(Fmt(kFLT, 2, 48000));
  uint64_t Pieces = 0;
  uint32_t First = 0;
  for (int I = 0; I < 4; ++I) {
    // The third block only names its two channels differently.
    const Block B = Swr.ScaleAudio(SineBlock(I == 2 ? Downmix : Stereo, 1024, 440, First), 1024);
    ASSERT_TRUE(B);
    First += 1024;
    Pieces += B->SampleCapacity();
    if (I == 0) {
      EXPECT_LT(B->SampleCapacity(), 1114u) << "a fresh context holds its filter's delay back";
    } else {
      EXPECT_GE(B->SampleCapacity(), 1114u) << "block " << I << " lost the delay carried over";
    }
  }
  EXPECT_NEAR(double(Pieces), double(Whole), 1);

  // Another channel count: built again, so the delay is held back once more.
  const Block AfterChange = Swr.ScaleAudio(SineBlock(Mono, 1024, 440), 1024);
  ASSERT_TRUE(AfterChange);
  EXPECT_LT(AfterChange->SampleCapacity(), 1114u);
  EXPECT_EQ(AfterChange->Format().Channels, 2u);
}

// ---------------------------------------------------------------------------
// Failures and bounds
// ---------------------------------------------------------------------------

TEST(FFmpegswr, FailuresGiveNoBlock) {
  TkvFFmpegswr Swr(Fmt(kFLTP, 2, 48000));
  EXPECT_FALSE(Swr.ScaleAudio(nullptr, 100));
  // No samples and nothing held back: nothing to put out.
  EXPECT_FALSE(Swr.ScaleAudio(SineBlock(Fmt(kS16, 2, 48000), 64, 440), 0));

  // A source swresample refuses (no rate): no block, for that format again too...
  const Block NoRate(new TkvAudioContextData(Fmt(kS16, 2, 0)));
  EXPECT_FALSE(Swr.ScaleAudio(NoRate, 100));
  EXPECT_FALSE(Swr.ScaleAudio(NoRate, 100));
  // ...as for a sample format it does not know...
  const Block Unknown(new TkvAudioContextData(Fmt(42, 2, 48000)));
  EXPECT_FALSE(Swr.ScaleAudio(Unknown, 100));
  EXPECT_FALSE(Swr.ScaleAudio(Unknown, 100));
  // ...until the format changes to one it takes.
  const Block B = Swr.ScaleAudio(SineBlock(Fmt(kS16, 2, 48000), 64, 440), 64);
  ASSERT_TRUE(B);
  EXPECT_EQ(B->SampleCapacity(), 64u);
}

// Room is rounded up: one sample at 48 kHz still has room for one at 44.1 kHz, so a block comes
// back even when the resampler holds that sample back; an empty block is 0 bytes.
TEST(FFmpegswr, OneSampleStillGetsABlock) {
  TkvFFmpegswr Swr(Fmt(kS16, 2, 44100));
  const Block B = Swr.ScaleAudio(SineBlock(Fmt(kS16, 2, 48000), 1, 440), 1);
  ASSERT_TRUE(B);
  EXPECT_LE(B->SampleCapacity(), 1u);
  EXPECT_EQ(B->BufferSize(), B->SampleCapacity() * 4u);
}

// A count past the source block converts only what the block holds; a destination record whose
// mask names more channels than its count gets blocks of its count, written only there.
TEST(FFmpegswr, NothingIsReadOrWrittenPastABlock) {
  {
    TkvFFmpegswr Swr(Fmt(kS16, 2, 48000));
    const Block In = SineBlock(Fmt(kFLTP, 2, 48000), 256, 440);
    const Block B = Swr.ScaleAudio(In, 100000);
    ASSERT_TRUE(B);
    EXPECT_EQ(B->SampleCapacity(), 256u);
    EXPECT_EQ(B->BufferSize(), 256u * 4u);
  }
  {
    TkvAudioContextFormat Dst = Fmt(kFLTP, 2, 48000);
    Dst.ChannelLayout = int64_t(AV_CH_LAYOUT_5POINT1);
    TkvFFmpegswr Swr(Dst);
    const Block In = SineBlock(Fmt(kFLTP, 2, 48000), 300, 440);
    const Block B = Swr.ScaleAudio(In, 300);
    ASSERT_TRUE(B);
    EXPECT_EQ(B->Format().Channels, 2u);
    EXPECT_EQ(B->Format().ChannelLayout, int64_t(AV_CH_LAYOUT_STEREO));
    ASSERT_EQ(B->SampleCapacity(), 300u);
    for (uint32_t Ch = 0; Ch < 2; ++Ch)
      for (uint32_t I = 0; I < 300; ++I) ASSERT_EQ(ValueAt(B, Ch, I), ValueAt(In, Ch, I));
  }
}

}  // namespace
