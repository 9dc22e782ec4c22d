/*
 * Checks the parts of the audio context that give the same answer without a sound server. Volumes,
 * wave headers and FFmpeg sample formats go through static conversions and are compared with
 * tables of expected results, and silence padding is checked on a plain byte buffer. The last two
 * tests build real objects with no server to reach, where opening and format setup must report
 * false while the remaining calls still return normally.
 */
#include "KV.AudioContext.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "KV.AudioContext.DS8.h"
#include "KV.AudioContext.Data.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace {

TEST(AudioContextDS8, AttenuationInHundredthsOfDecibel) {
  // Each step below 100 costs 40 hundredths of a decibel, so 99 gives -40 and 1 gives -3960. Zero
  // leaves that line: it would give -4000, but full attenuation of -10000 is expected.
  const struct {
    int32_t Volume, Attenuation;
  } Cases[] = {{100, 0}, {50, -2000}, {1, -3960}, {0, -10000}, {99, -40}, {25, -3000}};
  for (const auto& C : Cases) EXPECT_EQ(TkvAudioContextDS8::VolumeToAttenuation(C.Volume), C.Attenuation) << C.Volume;
}

TEST(AudioContextDS8, WaveFormatToContextFormat) {
  // Width alone does not pick the format: 32 bits become S32 under tag 1 but FLT under tag 3.
  // FFmpeg has no packed 24-bit sample format, so 24 bits widen to S32.
  const struct {
    uint16_t Tag, Bits;
    int32_t Format;
  } Cases[] = {{1, 8, AV_SAMPLE_FMT_U8},   {1, 16, AV_SAMPLE_FMT_S16}, {1, 24, AV_SAMPLE_FMT_S32},
               {1, 32, AV_SAMPLE_FMT_S32}, {1, 64, AV_SAMPLE_FMT_S64}, {3, 32, AV_SAMPLE_FMT_FLT},
               {3, 64, AV_SAMPLE_FMT_DBL}, {3, 16, AV_SAMPLE_FMT_FLT}, {0xFFFE, 32, AV_SAMPLE_FMT_FLT}};
  for (const auto& C : Cases) {
    WAVEFORMATEX W;
    W.wFormatTag = C.Tag;
    W.wBitsPerSample = C.Bits;
    W.nChannels = 6;
    W.nSamplesPerSec = 44100;
    const TkvAudioContextFormat F = TkvAudioContextDS8::WaveToAudioContextFormat(W);
    EXPECT_EQ(F.Format, C.Format) << C.Tag << "/" << C.Bits;
    EXPECT_EQ(F.Frequency, 44100u);
    EXPECT_EQ(F.Channels, 6u);
    // The wave record holds only a channel count, so the speaker layout has to be derived from the
    // 6 channels.
    EXPECT_EQ(F.ChannelLayout, int64_t(AV_CH_LAYOUT_5POINT1_BACK));
    EXPECT_EQ(F.FrameSize, 1024u);
    EXPECT_EQ(F.FrameSizeInMS, 22u);
  }
}

TEST(AudioContextDS8, ContextFormatToWaveFormatMakesPlanarInterleaved) {
  const struct {
    int32_t In, Out;
    uint16_t Tag, Bits, Align;
  } Cases[] = {{AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S16, 1, 16, 4},  {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, 3, 32, 8},
               {AV_SAMPLE_FMT_DBLP, AV_SAMPLE_FMT_DBL, 3, 64, 16}, {AV_SAMPLE_FMT_U8P, AV_SAMPLE_FMT_U8, 1, 8, 2},
               {AV_SAMPLE_FMT_S64P, AV_SAMPLE_FMT_S64, 1, 64, 16}, {AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S32, 1, 32, 8}};
  for (const auto& C : Cases) {
    // Not const, because the conversion rewrites Format in the caller's record to the interleaved
    // counterpart.
    TkvAudioContextFormat F = TkvAudioContextFormat::Create(C.In, 48000, 2, 0, 1024, 22);
    const WAVEFORMATEX W = TkvAudioContextDS8::AudioContextToWaveFormat(F);
    EXPECT_EQ(F.Format, C.Out) << C.In;
    EXPECT_EQ(W.wFormatTag, C.Tag) << C.In;
    EXPECT_EQ(W.wBitsPerSample, C.Bits);
    // Block align is channels times bytes per sample: 2 x 16 / 8 = 4 for S16, hence 192000 bytes
    // per second at 48000 Hz.
    EXPECT_EQ(W.nBlockAlign, C.Align);
    EXPECT_EQ(W.nAvgBytesPerSec, 48000u * C.Align);
    EXPECT_EQ(W.cbSize, 0);
  }
}

TEST(AudioContextDS8, WaveFormatBytesAreLittleEndianFieldByField) {
  WAVEFORMATEX W;
  W.wFormatTag = 3;
  W.nChannels = 2;
  W.nSamplesPerSec = 0x0001BB80;  // 113536
  W.nAvgBytesPerSec = 0x12345678;
  W.nBlockAlign = 8;
  W.wBitsPerSample = 32;
  W.cbSize = 0xABCD;
  std::array<uint8_t, WAVEFORMATEX::Size> Bytes{};
  W.WriteTo(Bytes.data());
  // Eighteen bytes without padding; the array comparison compiles only while WAVEFORMATEX::Size is
  // 18.
  const std::array<uint8_t, 18> Expected = {3,    0,    2,    0, 0x80, 0xBB, 1, 0,    0x78,
                                            0x56, 0x34, 0x12, 8, 0,    32,   0, 0xCD, 0xAB};
  EXPECT_EQ(Bytes, Expected);
  const WAVEFORMATEX R = WAVEFORMATEX::ReadFrom(Bytes.data());
  EXPECT_EQ(R.nSamplesPerSec, W.nSamplesPerSec);
  EXPECT_EQ(R.nAvgBytesPerSec, W.nAvgBytesPerSec);
  EXPECT_EQ(R.cbSize, W.cbSize);
  EXPECT_EQ(R.wBitsPerSample, 32);
}

TEST(AudioContext, AddRawSilence) {
  // Silence runs from Pos up to Bytes, and the new position is returned. From 1 of 4, bytes 1 to 3
  // are zeroed and 4 comes back; a Pos of 10 is already past the end, so it returns unchanged.
  const struct {
    uint32_t Pos, Bytes, Result;
    std::array<uint8_t, 4> After;
  } Cases[] = {{10, 4, 10, {9, 9, 9, 9}}, {1, 4, 4, {9, 0, 0, 0}}, {0, 4, 4, {0, 0, 0, 0}}, {4, 4, 4, {9, 9, 9, 9}}};
  for (const auto& C : Cases) {
    std::array<uint8_t, 8> Buf;
    Buf.fill(9);
    EXPECT_EQ(TkvAudioContext::AddRawSilence(C.Pos, Buf.data(), C.Bytes), C.Result) << C.Pos;
    EXPECT_EQ(0, std::memcmp(Buf.data(), C.After.data(), 4)) << C.Pos;
    EXPECT_EQ(Buf[4], 9) << "nothing past AudioBytes";
  }
}

TEST(AudioContext, FormatClassFunctions) {
  for (int32_t F = AV_SAMPLE_FMT_U8; F < AV_SAMPLE_FMT_NB; ++F) {
    // FFmpeg appended S64 to the enum after the planar formats, so the range check alone would
    // count it as planar.
    const bool Planar = F >= AV_SAMPLE_FMT_U8P && F != AV_SAMPLE_FMT_S64;
    EXPECT_EQ(TkvAudioContext::IsPlanarFormat(F), Planar) << F;
    EXPECT_EQ(TkvAudioContext::IsInterleavedFormat(F), !Planar) << F;
    const bool Float =
        F == AV_SAMPLE_FMT_FLT || F == AV_SAMPLE_FMT_DBL || F == AV_SAMPLE_FMT_FLTP || F == AV_SAMPLE_FMT_DBLP;
    EXPECT_EQ(TkvAudioContext::IsFloatFormat(F), Float) << F;
  }
}

// The test main points PULSE_SERVER at a socket nobody listens on.
TEST(AudioContext, WithoutServerHasNoDeviceAndIgnoresPlay) {
  Ref<TkvAudioContext> C(new TkvAudioContext());
  EXPECT_FALSE(C->Valid());
  EXPECT_TRUE(C->AbortEvent());
  TkvAudioContextFormat F = TkvAudioContextFormat::Create(AV_SAMPLE_FMT_FLTP, 48000, 2, 0, 1024, 22);
  EXPECT_FALSE(C->InitFormat(F));
  C->Play();
  EXPECT_FALSE(C->Playing());
  // The volume is remembered even though no device can apply it.
  C->SetVolume(30);
  EXPECT_EQ(C->Volume(), 30);
  C->Pause();
  EXPECT_FALSE(C->Playing());
}

TEST(AudioContextDS8, WithoutServerOpenFailsAndWritesNothing) {
  Ref<TkvAudioContextDS8> O(new TkvAudioContextDS8());
  EXPECT_FALSE(O->Open());
  TkvAudioContextFormat F = TkvAudioContextFormat::Create(AV_SAMPLE_FMT_DBL, 48000, 2, 0, 1024, 22);
  EXPECT_FALSE(O->InitFormat(F));
  EXPECT_EQ(F.Format, AV_SAMPLE_FMT_FLT) << "the caller's record is converted even so";
  // F is already FLT here, rewritten by the failed InitFormat, so the block is built from the
  // converted record.
  Ref<IkvAudioContextData> B(new TkvAudioContextData(F));
  EXPECT_FALSE(O->BeginWrite(B));
  O->SetVolume(50);
  O->EndWrite(B, 0);
}

}  // namespace
