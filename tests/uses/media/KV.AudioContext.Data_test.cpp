/*
 * Checks the audio block and its format record: the size, stride and capacity arithmetic, the
 * kinds of storage a block can sit on (allocated, borrowed, adopted, an AVFrame), and the copy,
 * mix, silence and test tone operations. Most tests walk a table of cases: they build a block,
 * fill it with a known pattern, run one operation and compare the result with a clone or with
 * values worked out in the test. Where caller memory is used, bytes beyond the block's range are
 * preset, so a write past the end shows. The check of the first serial number needs a fresh
 * process and therefore runs the test binary again.
 */
#include "KV.AudioContext.Data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "TestProcess.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

namespace {

using Block = Ref<TkvAudioContextData>;

// Takes channels before rate, the reverse of Create. Layout 0 makes Create choose the default
// layout for the channel count, and the last two numbers are the chunk sizes, which equality
// ignores.
TkvAudioContextFormat Fmt(int32_t Format, uint32_t Channels, uint32_t Rate = 48000) {
  return TkvAudioContextFormat::Create(Format, Rate, Channels, 0, 1024, 22);
}

Block MakeBlock(int32_t Format, uint32_t Channels, uint32_t Samples, uint32_t Rate = 48000) {
  Block B(new TkvAudioContextData(Fmt(Format, Channels, Rate)));
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one. After a failed allocation the caller still gets the block, but
  // without planes.
  EXPECT_TRUE(B->AllocSamples(Samples));
  return B;
}

// Index counts values of T within the plane, not samples: in interleaved stereo the second channel
// of sample 3 is index 3 * 2 + 1 = 7. Nothing is checked, so the block must have storage and T
// must fit its format.
template <typename T>
T& At(const Block& B, uint32_t Plane, size_t Index) {
  return reinterpret_cast<T*>(B->SwrPtr()[Plane])[Index];
}

// Fills every plane (or the one interleaved plane) with a distinct running pattern.
template <typename T>
void FillPattern(const Block& B, T Start) {
  const bool Planar = B->Format().IsPlanarFormat();
  const uint32_t Planes = Planar ? B->Format().Channels : 1;
  // SampleCapacity counts samples per channel. For 100 stereo samples this gives 200 values in the
  // single interleaved plane, or 100 in each of two planar ones.
  const size_t Values = size_t(B->SampleCapacity()) * (Planar ? 1 : B->Format().Channels);
  for (uint32_t P = 0; P < Planes; ++P)
    for (size_t I = 0; I < Values; ++I) At<T>(B, P, I) = T(Start + T(P * 1000 + I));
}

// ---------------------------------------------------------------------------
// The format record
// ---------------------------------------------------------------------------

TEST(AudioContextFormat, SampleFormatTable) {
  // The numbers are FFmpeg's AVSampleFormat values, with 0 to 4 interleaved and 5 to 9 their
  // planar forms; 10 and 11 are the 64-bit integer pair. Anything outside that range has 0 bytes
  // per sample and counts as interleaved, since the two layout queries are opposites for every
  // value.
  struct Case {
    int32_t Format;
    uint32_t Bytes;
    bool Planar, Float;
  } const Cases[] = {
      {-1, 0, false, false}, {0, 1, false, false},  {1, 2, false, false},  {2, 4, false, false},
      {3, 4, false, true},   {4, 8, false, true},   {5, 1, true, false},   {6, 2, true, false},
      {7, 4, true, false},   {8, 4, true, true},    {9, 8, true, true},    {10, 8, false, false},
      {11, 8, true, false},  {12, 0, false, false}, {16, 0, false, false}, {-7, 0, false, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Format);
    const TkvAudioContextFormat F = Fmt(C.Format, 2);
    EXPECT_EQ(F.BytesPerSample(), C.Bytes);
    EXPECT_EQ(F.BitsPerSample(), 8 * C.Bytes);
    EXPECT_EQ(F.IsPlanarFormat(), C.Planar);
    EXPECT_EQ(F.IsInterleavedFormat(), !C.Planar);
    EXPECT_EQ(F.IsFloatFormat(), C.Float);
  }
  EXPECT_EQ(Fmt(1, 2).BufferSampleSize(), 1024u);
}

// The result is FrameSize * ToRate / Rate. The three cases at rate 4 are exact halves: 0.5 gives
// 0, 1.5 gives 2 and 2.5 gives 2, where rounding halves up would give 1, 2 and 3. A format with
// rate 0 answers 0 instead of dividing by it.
TEST(AudioContextFormat, FrameSizeForFrequencyRoundsHalvesToEven) {
  struct Case {
    uint32_t Rate, FrameSize, ToRate, Expected;
  } const Cases[] = {
      {44100, 1024, 48000, 1115},  // 1114.56
      {48000, 1024, 44100, 941},   // 940.8
      {4, 1, 2, 0},                // 0.5
      {4, 3, 2, 2},                // 1.5
      {4, 5, 2, 2},                // 2.5
      {48000, 1024, 48000, 1024},
      {0, 1024, 48000, 0},  // no rate of its own
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Rate << " " << C.FrameSize << " " << C.ToRate);
    EXPECT_EQ(Fmt(1, 2, C.Rate).GetFrameSizeForFrequency(C.FrameSize, C.ToRate), C.Expected);
  }
}

// Only sample format, rate and channel count decide equality. A test that compares two formats
// therefore says nothing about the layout, which has to be compared separately.
TEST(AudioContextFormat, EqualityIgnoresLayoutAndChunkSizes) {
  const TkvAudioContextFormat A = TkvAudioContextFormat::Create(1, 48000, 2, 0x3, 1024, 22);
  EXPECT_TRUE(A == TkvAudioContextFormat::Create(1, 48000, 2, 0x600, 512, 10));
  EXPECT_FALSE(A != TkvAudioContextFormat::Create(1, 48000, 2, 0x600, 512, 10));
  EXPECT_TRUE(A != TkvAudioContextFormat::Create(1, 48000, 1, 0x3, 1024, 22));
  EXPECT_TRUE(A != TkvAudioContextFormat::Create(3, 48000, 2, 0x3, 1024, 22));
  EXPECT_TRUE(A != TkvAudioContextFormat::Create(1, 44100, 2, 0x3, 1024, 22));
}

TEST(AudioContextFormat, ChannelLayoutDefaultsAndMismatches) {
  EXPECT_EQ(TkvAudioContextFormat::Create(1, 48000, 2, 0, 0, 0).ChannelLayout, int64_t(AV_CH_LAYOUT_STEREO));
  EXPECT_EQ(TkvAudioContextFormat::Create(1, 48000, 1, 0, 0, 0).ChannelLayout, int64_t(AV_CH_LAYOUT_MONO));
  // Create keeps a given mask; the block replaces one whose channel count disagrees.
  const TkvAudioContextFormat Mono2 = TkvAudioContextFormat::Create(1, 48000, 2, AV_CH_LAYOUT_MONO, 0, 0);
  EXPECT_EQ(Mono2.ChannelLayout, int64_t(AV_CH_LAYOUT_MONO));
  Block B(new TkvAudioContextData(Mono2));
  EXPECT_EQ(B->Format().ChannelLayout, int64_t(AV_CH_LAYOUT_STEREO));
  // A matching non-default mask stays.
  Block Side(new TkvAudioContextData(TkvAudioContextFormat::Create(1, 48000, 2, 0x600, 0, 0)));
  EXPECT_EQ(Side->Format().ChannelLayout, 0x600);
  // Two channels of 2 bytes make 4 bytes per sample frame, and 4 * 48000 gives the 192000 bytes
  // per second below.
  EXPECT_EQ(B->FrameSize(), 4u);
  EXPECT_EQ(B->BytesPerSec(), 192000u);
}

// ---------------------------------------------------------------------------
// Serial numbers
// ---------------------------------------------------------------------------

TEST(AudioContextDataId, FirstBlockOfAProcessIsOneAndClonesGetNewIds) {
  // The variable is set only in the re-executed process, which takes this branch and returns.
  // Without the early return the child would start a child of its own.
  if (std::getenv("LMR_AUDIO_FIRST_BLOCK_CHILD")) {
    // The re-executed child: nothing made a block before this one.
    Block First(new TkvAudioContextData(Fmt(1, 2)));
    EXPECT_EQ(First->BufferID(), 1);
    return;
  }
  const int Rc = lmrtest::RunChild([] {
    ::setenv("LMR_AUDIO_FIRST_BLOCK_CHILD", "1", 1);
    // The filter keeps the other tests out of the child; any block they made first would take
    // serial number 1. The strings are arrays because execv wants pointers to non-const
    // characters.
    char Filter[] = "--gtest_filter=AudioContextDataId.*";
    char Exe[] = "/proc/self/exe";
    char* Argv[] = {Exe, Filter, nullptr};
    ::execv(Exe, Argv);
    // Reached only if execv fails; a non-zero result then fails the check below.
    return 99;
  });
  EXPECT_EQ(Rc, 0);

  // Serial numbers follow the order of creation. A clone is a new block with a later number than
  // its source, even when the source has no storage.
  Block A = MakeBlock(1, 2, 16);
  Block Empty(new TkvAudioContextData(Fmt(1, 2)));
  Ref<IkvAudioContextData> C1 = A->Clone();
  Ref<IkvAudioContextData> C2 = Empty->Clone();
  EXPECT_GT(Empty->BufferID(), A->BufferID());
  EXPECT_GT(C1->BufferID(), Empty->BufferID());
  EXPECT_GT(C2->BufferID(), C1->BufferID());
}

// ---------------------------------------------------------------------------
// Storage states
// ---------------------------------------------------------------------------

TEST(AudioContextData, PlanarRawBufferRefusals) {
  std::vector<uint8_t> Mem(4096, 0x55);
  struct Case {
    const char* Name;
    uint32_t Channels;
    uint32_t Stride;
    const char16_t* Message;
  } const Cases[] = {
      {"zero stride", 2, 0, u"Planar buffer requires non-zero ChannelStride"},
      {"nine channels", 9, 256, u"Planar buffer supports at most 8 channels"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Block B(new TkvAudioContextData(Fmt(AV_SAMPLE_FMT_S16P, C.Channels)));
    // SetChannelStride only stores the value and does not raise; the refusal comes from SetBuffer,
    // when the planes are laid out.
    B->SetChannelStride(C.Stride);
    try {
      B->SetBuffer(Mem.data());
      ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
    // The refused block hands out no planes, so nothing writes through them.
    EXPECT_EQ(B->SwrPtr(), nullptr);
    EXPECT_EQ(B->Buffer(), nullptr);
    // Even with a capacity set by hand, silence and tone must write nothing while there are no
    // planes. The first byte of Mem keeps its 0x55 to show it.
    B->SetSampleCapacity(128);
    EXPECT_EQ(B->AddSilence2(), 0u);
    B->GenerateTestTone(0, 128);
    EXPECT_EQ(Mem[0], 0x55);
  }
  // The raw setters raise through the write; nine interleaved channels are fine.
  Block Nine(new TkvAudioContextData(Fmt(AV_SAMPLE_FMT_S16P, 9)));
  EXPECT_THROW(Nine->SetRawBuffer(Mem.data(), 4096, 256), Exception);
  Block NineInterleaved(new TkvAudioContextData(Fmt(AV_SAMPLE_FMT_S16, 9)));
  // Nine channels of 2 bytes make 18 bytes per sample, so 1800 bytes hold 100. The limit of eight
  // applies to planes, and interleaved data needs just one.
  NineInterleaved->SetRawBuffer(Mem.data(), 18 * 100, 0);
  EXPECT_EQ(NineInterleaved->SampleCapacity(), 100u);
  EXPECT_EQ(NineInterleaved->AddSilence2(), 100u);
  EXPECT_EQ(Mem[18 * 100 - 1], 0);
  EXPECT_EQ(Mem[18 * 100], 0x55);
  // Over caller memory with no samples the planar stride is 0.
  EXPECT_THROW(TkvAudioContextData(Fmt(AV_SAMPLE_FMT_FLTP, 2), Mem.data(), 0, 0, 0), Exception);
}

TEST(AudioContextData, TakeRawBufferStrideAndCapacity) {
  // Without a given stride, a planar block divides its memory evenly among the channels, using
  // Alloc when it is set: 8192 / 2 = 4096 bytes per plane, or 2048 samples of 2 bytes. An
  // interleaved block takes the whole size as stride and drops a part sample, so 4095 / 4 gives
  // 1023. With stride 3072 in 4096 bytes the second plane has only 1024 bytes left, so the
  // capacity is 1024 / 4 = 256; with stride 4096 it has none.
  struct Case {
    int32_t Format;
    uint32_t Channels, Alloc, Size, Stride;
    uint32_t ExpStride, ExpCapacity;
  } const Cases[] = {
      {AV_SAMPLE_FMT_S16P, 2, 0, 4096, 0, 2048, 1024},
      {AV_SAMPLE_FMT_S16P, 2, 8192, 4096, 0, 4096, 2048},
      {AV_SAMPLE_FMT_S16, 2, 0, 4096, 0, 4096, 1024},
      {AV_SAMPLE_FMT_FLT, 6, 0, 4800, 0, 4800, 200},
      {AV_SAMPLE_FMT_FLTP, 2, 0, 4096, 1024, 1024, 256},
      {AV_SAMPLE_FMT_S16, 2, 0, 4095, 0, 4095, 1023},
      // A stride too large for the buffer: only what every plane holds inside it counts.
      {AV_SAMPLE_FMT_FLTP, 2, 0, 4096, 3072, 3072, 256},
      {AV_SAMPLE_FMT_FLTP, 2, 0, 4096, 4096, 4096, 0},
      {AV_SAMPLE_FMT_S16P, 4, 0, 4096, 2048, 2048, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Format << "/" << C.Channels << " " << C.Alloc << " " << C.Size);
    // A guard band after the buffer shows a write past it.
    const uint32_t End = std::max(C.Alloc, C.Size);
    // From FFmpeg's allocator, because an adopted buffer is later released by the block and the
    // allocation has to match that release.
    auto* Mem = static_cast<uint8_t*>(av_malloc(End + 64));
    std::memset(Mem, 0x55, End + 64);
    Block B(new TkvAudioContextData(Fmt(C.Format, C.Channels)));
    if (C.Alloc)
      B->TakeRawBuffer(Mem, C.Alloc, C.Size, C.Stride);  // adopted: the block frees it
    else
      B->SetRawBuffer(Mem, C.Size, C.Stride);
    EXPECT_EQ(B->ChannelStride(), C.ExpStride);
    EXPECT_EQ(B->SampleCapacity(), C.ExpCapacity);
    EXPECT_EQ(B->BufferSize(), C.Size);
    ASSERT_NE(B->SwrPtr(), nullptr);
    EXPECT_EQ(B->Buffer(), Mem);
    if (B->Format().IsPlanarFormat()) {
      EXPECT_EQ(B->SwrPtr()[1], Mem + C.ExpStride);
    }
    // Silence over the full capacity writes as far as the block believes it may, which is what
    // makes the guard band check below meaningful. That check has to come before the block is
    // dropped, since an adopted buffer goes with it.
    EXPECT_EQ(B->AddSilence2(), C.ExpCapacity);
    for (uint32_t I = End; I < End + 64; ++I) ASSERT_EQ(Mem[I], 0x55) << "written past the buffer at " << I;
    B = nullptr;
    // Only borrowed memory is still the test's to free; freeing an adopted buffer here would free
    // it twice.
    if (!C.Alloc) av_free(Mem);
  }
}

TEST(AudioContextData, CallerMemoryAndFrameBlocks) {
  std::vector<uint8_t> Mem(1024);
  // Interleaved S16 stereo over 100 samples: unaligned size and line.
  Block I(new TkvAudioContextData(Fmt(AV_SAMPLE_FMT_S16, 2), Mem.data(), 0, 0, 100));
  // 100 samples * 2 channels * 2 bytes = 400, with no padding added. The planar float block below
  // needs 2 * 100 * 4 = 800 bytes, so its second plane starts at byte 400.
  EXPECT_EQ(I->BufferSize(), 400u);
  EXPECT_EQ(I->ChannelStride(), 400u);
  EXPECT_EQ(I->SampleCapacity(), 100u);
  EXPECT_EQ(I->Buffer(), Mem.data());
  // Planar: the planes follow each other without gaps.
  Block P(new TkvAudioContextData(Fmt(AV_SAMPLE_FMT_FLTP, 2), Mem.data(), 0, 0, 100));
  EXPECT_EQ(P->BufferSize(), 800u);
  EXPECT_EQ(P->ChannelStride(), 400u);
  EXPECT_EQ(P->SwrPtr()[1], Mem.data() + 400);
  P = nullptr;  // borrowed: not freed by the block (ASan would catch a free of vector memory)

  AVFrame* Frame = av_frame_alloc();
  Frame->format = AV_SAMPLE_FMT_FLTP;
  Frame->sample_rate = 44100;
  Frame->nb_samples = 256;
  // Format, sample count and channel layout must all be set before av_frame_get_buffer, which
  // works out the plane sizes from them.
  av_channel_layout_default(&Frame->ch_layout, 2);
  ASSERT_EQ(av_frame_get_buffer(Frame, 0), 0);
  {
    Block F(new TkvAudioContextData(Frame));
    EXPECT_EQ(F->Format(), Fmt(AV_SAMPLE_FMT_FLTP, 2, 44100));
    EXPECT_EQ(F->Format().ChannelLayout, int64_t(AV_CH_LAYOUT_STEREO));
    EXPECT_EQ(F->SampleCapacity(), 256u);
    // The block uses the frame's own plane table rather than a copy of the samples, so the frame
    // has to outlive it. The inner scope ends the block before the frame is changed below.
    EXPECT_EQ(F->SwrPtr(), Frame->extended_data);
    EXPECT_EQ(int(F->ChannelStride()), Frame->linesize[0]);
    F->GenerateTestTone(0, 256);
    // Read through the frame, not the block: sample 1 of the second channel is one phase step past
    // 0, which shows that the tone landed in the frame's memory.
    EXPECT_FLOAT_EQ(reinterpret_cast<float*>(Frame->extended_data[1])[1], std::sin(2764.601535159018 / 44100));
  }
  // A layout that is not a mask counts as the default one for its count.
  av_channel_layout_uninit(&Frame->ch_layout);
  // This order carries a channel count but no mask, so the block has to derive a layout from the
  // count of 2.
  Frame->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
  Frame->ch_layout.nb_channels = 2;
  Block U(new TkvAudioContextData(Frame));
  EXPECT_EQ(U->Format().ChannelLayout, int64_t(AV_CH_LAYOUT_STEREO));
  U = nullptr;
  av_frame_free(&Frame);
}

TEST(AudioContextData, AllocFreeAndClone) {
  Block B = MakeBlock(AV_SAMPLE_FMT_S16P, 2, 1024);
  int Line = 0;
  // The last argument 0 asks FFmpeg for its default alignment, which may pad the planes. Size and
  // stride are therefore compared with FFmpeg's own answer instead of with 2048 bytes per channel.
  EXPECT_EQ(int(B->BufferSize()), av_samples_get_buffer_size(&Line, 2, 1024, AV_SAMPLE_FMT_S16P, 0));
  EXPECT_EQ(int(B->ChannelStride()), Line);
  EXPECT_EQ(B->SampleCapacity(), 1024u);
  FillPattern<int16_t>(B, 7);
  // Values other than the defaults, so that the checks on the clone can tell a reset from a copy:
  // the samples are carried over, while the render position and the tone phase start again at 0.
  B->SetRenderedSamples(33);
  B->SetTestTonePhase(1.5);

  Ref<IkvAudioContextData> C = B->Clone();
  EXPECT_EQ(C->Format(), B->Format());
  EXPECT_NE(C->SwrPtr(), B->SwrPtr());
  EXPECT_EQ(C->SampleCapacity(), 1024u);
  EXPECT_EQ(C->BufferSize(), B->BufferSize());
  EXPECT_EQ(C->RenderedSamples(), 0u);
  EXPECT_EQ(C->TestTonePhase(), 0.0);
  // 1024 samples of 2 bytes per plane. Comparing plane by plane leaves possible alignment padding
  // out of it.
  for (uint32_t P = 0; P < 2; ++P) EXPECT_EQ(std::memcmp(C->SwrPtr()[P], B->SwrPtr()[P], 2048), 0);

  // A raw block clones into adopted memory of its own.
  std::vector<uint8_t> Mem(400);
  for (size_t I = 0; I < Mem.size(); ++I) Mem[I] = uint8_t(I);
  Block R(new TkvAudioContextData(Fmt(AV_SAMPLE_FMT_S16, 2)));
  R->SetRawBuffer(Mem.data(), 400, 0);
  Ref<IkvAudioContextData> RC = R->Clone();
  ASSERT_NE(RC->Buffer(), nullptr);
  EXPECT_NE(RC->Buffer(), Mem.data());
  EXPECT_EQ(std::memcmp(RC->Buffer(), Mem.data(), 400), 0);
  EXPECT_EQ(RC->SampleCapacity(), 100u);

  Ref<IkvAudioContextData> EC = Ref<TkvAudioContextData>(new TkvAudioContextData(Fmt(1, 2)))->Clone();
  EXPECT_EQ(EC->SwrPtr(), nullptr);
  EXPECT_EQ(EC->BufferSize(), 0u);
  EXPECT_EQ(EC->SampleCapacity(), 0u);

  B->FreeMemory();
  EXPECT_EQ(B->SwrPtr(), nullptr);
  EXPECT_EQ(B->BufferSize(), 0u);

  // Nothing allocated: the block stays empty.
  struct Bad {
    int32_t Format;
    uint32_t Channels, Samples;
  } const Refused[] = {{-1, 2, 100}, {AV_SAMPLE_FMT_S16, 0, 100}, {AV_SAMPLE_FMT_S16, 2, 0}, {40, 2, 100}};
  for (const Bad& X : Refused) {
    SCOPED_TRACE(testing::Message() << X.Format << "/" << X.Channels << "/" << X.Samples);
    Block E(new TkvAudioContextData(Fmt(X.Format, X.Channels)));
    EXPECT_FALSE(E->AllocSamples(X.Samples));
    EXPECT_EQ(E->SwrPtr(), nullptr);
    EXPECT_EQ(E->BufferSize(), 0u);
    EXPECT_EQ(E->AddSilence2(), 0u);
    // FFmpeg reports an error as a negative number, which would turn into a huge size if it were
    // passed on as unsigned.
    EXPECT_EQ(E->CalculateBufferSize(X.Samples, 1), 0u) << "FFmpeg's error is no size";
    // No expectation follows: the call only has to survive a block that has no memory.
    E->Clear();
  }
}

TEST(AudioContextData, ClearAndSilenceRanges) {
  Block U8 = MakeBlock(AV_SAMPLE_FMT_U8, 2, 64);
  FillPattern<uint8_t>(U8, 1);
  U8->SetRenderedSamples(64);
  U8->Clear();
  // Silence for unsigned 8-bit samples is the midpoint 0x80, not 0. The 128 values are 64 samples
  // of two interleaved channels.
  for (size_t I = 0; I < 128; ++I) ASSERT_EQ(At<uint8_t>(U8, 0, I), 0x80) << I;
  EXPECT_EQ(U8->RenderedSamples(), 0u);

  std::vector<uint8_t> Mem(400, 0x11);
  Block Raw(new TkvAudioContextData(Fmt(AV_SAMPLE_FMT_S16, 2)));
  // The block is told of 300 of the 400 bytes, so Clear must stop after byte 299.
  Raw->SetRawBuffer(Mem.data(), 300, 0);
  Raw->Clear();
  EXPECT_EQ(Mem[299], 0);
  EXPECT_EQ(Mem[300], 0x11);

  // The length is cut to what remains after the offset: from 1014, only 1024 - 1014 = 10 of the
  // 100 samples fit. An offset at or past the capacity silences nothing.
  struct Case {
    uint32_t Offset, Length, Expected;
  } const Cases[] = {
      {1014, 100, 10}, {1024, 1, 0}, {5000, 1, 0}, {0, 0, 0}, {0, 1024, 1024}, {0, 5000, 1024}, {1023, 1, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Offset << "+" << C.Length);
    Block B = MakeBlock(AV_SAMPLE_FMT_S16P, 2, 1024);
    // The pattern runs from 1 to 1024 in the first plane and from 1001 to 2024 in the second. It
    // never holds a 0, so a zero found afterwards can only be silence that was written.
    FillPattern<int16_t>(B, 1);
    EXPECT_EQ(B->AddSilence2(C.Offset, C.Length), C.Expected);
    for (uint32_t P = 0; P < 2; ++P)
      for (uint32_t I = 0; I < 1024; ++I) {
        const bool Silenced = I >= C.Offset && I < C.Offset + C.Expected;
        ASSERT_EQ(At<int16_t>(B, P, I) == 0, Silenced) << P << ":" << I;
      }
  }
  Block Empty(new TkvAudioContextData(Fmt(1, 2)));
  EXPECT_EQ(Empty->AddSilence2(), 0u);
  EXPECT_EQ(MakeBlock(AV_SAMPLE_FMT_FLT, 2, 300)->AddSilence2(), 300u);
}

// ---------------------------------------------------------------------------
// Copying, mixing, the test tone
// ---------------------------------------------------------------------------

TEST(AudioContextData, CopyInsideOneBlockEqualsCopyFromUntouchedCopy) {
  // The count is cut to what both ends have left of the 100 samples. From 30 to 5 that is the
  // smaller of 70 and 95, so 70; from 5 to 60 it is the smaller of 95 and 40, so 40. Offset 100 on
  // either side leaves nothing.
  struct Case {
    int32_t Format;
    uint32_t SrcOffset, DstOffset, Count, Expected;
  } const Cases[] = {
      {AV_SAMPLE_FMT_S16, 0, 10, 50, 50},   {AV_SAMPLE_FMT_S16, 10, 0, 50, 50},   {AV_SAMPLE_FMT_S32P, 0, 10, 50, 50},
      {AV_SAMPLE_FMT_S32P, 30, 5, 500, 70}, {AV_SAMPLE_FMT_FLTP, 5, 60, 500, 40}, {AV_SAMPLE_FMT_S16, 100, 0, 5, 0},
      {AV_SAMPLE_FMT_S16, 0, 100, 5, 0},    {AV_SAMPLE_FMT_S16, 0, 0, 0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Format << " " << C.SrcOffset << "->" << C.DstOffset << " x" << C.Count);
    Block B = MakeBlock(C.Format, 2, 100);
    if (C.Format == AV_SAMPLE_FMT_S16)
      FillPattern<int16_t>(B, 1);
    else
      FillPattern<int32_t>(B, 1);  // the float block is compared as bytes
    Ref<IkvAudioContextData> Untouched = B->Clone();
    // The reference copy reads from a separate clone, where source and target cannot overlap. The
    // copy inside B must give the same bytes whether it moves samples forward or back, so it may
    // not overwrite samples it has yet to read.
    Ref<IkvAudioContextData> Expected = B->Clone();
    EXPECT_EQ(Expected->CopyFrom(Untouched, C.SrcOffset, C.DstOffset, C.Count), C.Expected);
    EXPECT_EQ(B->CopyFrom(Ref<IkvAudioContextData>(B), C.SrcOffset, C.DstOffset, C.Count), C.Expected);
    const uint32_t Planes = B->Format().IsPlanarFormat() ? 2 : 1;
    // 400 bytes is a full plane in every case: 100 * 2 channels * 2 bytes interleaved, or 100 * 4
    // bytes in each 32-bit plane.
    for (uint32_t P = 0; P < Planes; ++P) EXPECT_EQ(std::memcmp(B->SwrPtr()[P], Expected->SwrPtr()[P], 400), 0);
  }
  Block B = MakeBlock(AV_SAMPLE_FMT_S16, 2, 100);
  Block Empty(new TkvAudioContextData(Fmt(AV_SAMPLE_FMT_S16, 2)));
  // A null source, an empty source and an empty target each copy 0 samples.
  EXPECT_EQ(B->CopyFrom(nullptr, 0, 0, 10), 0u);
  EXPECT_EQ(B->CopyFrom(Ref<IkvAudioContextData>(Empty), 0, 0, 10), 0u);
  EXPECT_EQ(Empty->CopyFrom(Ref<IkvAudioContextData>(B), 0, 0, 10), 0u);
}

// A source of another sample format or channel count moves nothing: a smaller source would
// be read past its end.
TEST(AudioContextData, SourcesOfAnotherLayoutAreNeitherCopiedNorMixed) {
  struct Case {
    const char* Name;
    int32_t Format;
    uint32_t Channels;
  } const Cases[] = {
      {"mono into stereo", AV_SAMPLE_FMT_S16, 1},
      {"planar mono into planar stereo", AV_SAMPLE_FMT_S16P, 1},
      {"interleaved into planar", AV_SAMPLE_FMT_S16, 2},
      {"32-bit into 16-bit", AV_SAMPLE_FMT_S32P, 2},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Block D = MakeBlock(AV_SAMPLE_FMT_S16P, 2, 64);
    FillPattern<int16_t>(D, 1);
    Ref<IkvAudioContextData> Before = D->Clone();
    Block S = MakeBlock(C.Format, C.Channels, 64);
    EXPECT_EQ(D->CopyFrom(Ref<IkvAudioContextData>(S), 0, 0, 64), 0u);
    // MixFrom returns nothing, so a refusal shows only in the unchanged bytes compared below.
    D->MixFrom(Ref<IkvAudioContextData>(S), 0, 0, 64, 1.0f);
    for (uint32_t P = 0; P < 2; ++P) EXPECT_EQ(std::memcmp(D->SwrPtr()[P], Before->SwrPtr()[P], 128), 0);
  }
}

TEST(AudioContextData, MixIntegerScalesAndSaturates) {
  // The volume becomes a whole number of 256ths, and the product is shifted right by 8. At 0.5 the
  // gain is 128: 101 * 128 = 12928 shifts to 50, while -12928 shifts down to -51. A volume of
  // 0.005859375 is 1.5 / 256, which rounds to the even gain 2, so a source of 256 adds 2. The sum
  // is then held to the range of the format: 30000 + 10000 gives 32767.
  struct Case {
    int32_t Format;
    int64_t Dst, Src;
    float Volume;
    int64_t Expected;
  } const Cases[] = {
      {AV_SAMPLE_FMT_S16, 30000, 10000, 1.0f, 32767},
      {AV_SAMPLE_FMT_S16, -30000, -10000, 1.0f, -32768},
      {AV_SAMPLE_FMT_S16P, 0, 101, 0.5f, 50},
      {AV_SAMPLE_FMT_S16P, 0, -101, 0.5f, -51},  // the shift is arithmetic
      {AV_SAMPLE_FMT_S16, 100, 1000, 0.0f, 100},
      {AV_SAMPLE_FMT_S32, 1000, -300, 1.0f, 700},
      {AV_SAMPLE_FMT_S32P, -2147483000, -1000, 1.0f, -2147483648LL},
      {AV_SAMPLE_FMT_S32, 2147483000, 1000, 1.0f, 2147483647},
      {AV_SAMPLE_FMT_S32, 0, 1 << 20, 0.25f, 1 << 18},
      {AV_SAMPLE_FMT_S16, 0, 256, 0.0019f, 0},       // gain rounds to 0 (0.4864)
      {AV_SAMPLE_FMT_S16, 0, 256, 0.0020f, 1},       // gain rounds to 1 (0.512)
      {AV_SAMPLE_FMT_S16, 0, 256, 0.001953125f, 0},  // gain 0.5: halves go to even
      {AV_SAMPLE_FMT_S16, 0, 256, 0.005859375f, 2},  // gain 1.5
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Format << " " << C.Dst << "+" << C.Src << "*" << C.Volume);
    Block D = MakeBlock(C.Format, 2, 8);
    Block S = MakeBlock(C.Format, 2, 8);
    const bool Is16 = C.Format == AV_SAMPLE_FMT_S16 || C.Format == AV_SAMPLE_FMT_S16P;
    const uint32_t Planes = D->Format().IsPlanarFormat() ? 2 : 1;
    // 8 samples of 2 channels are 16 values in all: 16 in the one interleaved plane or 8 in each
    // planar one.
    const uint32_t PerPlane = 16 / Planes;
    for (uint32_t P = 0; P < Planes; ++P)
      for (uint32_t I = 0; I < PerPlane; ++I) {
        if (Is16) {
          At<int16_t>(D, P, I) = int16_t(C.Dst);
          At<int16_t>(S, P, I) = int16_t(C.Src);
        } else {
          At<int32_t>(D, P, I) = int32_t(C.Dst);
          At<int32_t>(S, P, I) = int32_t(C.Src);
        }
      }
    // Samples 2..5 of the destination take samples 0..3 of the source.
    D->MixFrom(Ref<IkvAudioContextData>(S), 0, 2, 4, C.Volume);
    for (uint32_t P = 0; P < Planes; ++P)
      for (uint32_t I = 0; I < PerPlane; ++I) {
        // Two neighbouring interleaved values belong to one sample, so the index is halved; in a
        // plane the index is already the sample.
        const uint32_t Sample = Planes == 2 ? I : I / 2;
        // Samples 0, 1, 6 and 7 must keep the old value, which catches a mix that ignores the
        // target offset or runs past the count.
        const int64_t Want = Sample >= 2 && Sample < 6 ? C.Expected : C.Dst;
        const int64_t Got = Is16 ? At<int16_t>(D, P, I) : At<int32_t>(D, P, I);
        ASSERT_EQ(Got, Want) << P << ":" << I;
      }
  }
}

TEST(AudioContextData, MixFloatClampsAndOtherFormatsStay) {
  // The scaled source is added and the sum is held within -1 to 1: 0.9 + 0.5 * 0.5 = 1.15 becomes
  // 1.0, while 0.1 + 0.25 = 0.35 passes unchanged.
  struct Case {
    float Dst, Src, Volume, Expected;
  } const Cases[] = {
      {0.9f, 0.5f, 0.5f, 1.0f},
      {-0.9f, -0.5f, 0.5f, -1.0f},
      {0.1f, 0.5f, 0.5f, 0.35f},
      {0.25f, -0.5f, 1.0f, -0.25f},
  };
  for (int32_t Format : {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP})
    for (const Case& C : Cases) {
      SCOPED_TRACE(testing::Message() << Format << " " << C.Dst << "+" << C.Src << "*" << C.Volume);
      Block D = MakeBlock(Format, 2, 4);
      Block S = MakeBlock(Format, 2, 4);
      const uint32_t Planes = Format == AV_SAMPLE_FMT_FLTP ? 2 : 1;
      for (uint32_t P = 0; P < Planes; ++P)
        for (uint32_t I = 0; I < 8 / Planes; ++I) {
          At<float>(D, P, I) = C.Dst;
          At<float>(S, P, I) = C.Src;
        }
      // The count of 100 is far above the 4 samples of either block and has to be cut to them.
      D->MixFrom(Ref<IkvAudioContextData>(S), 0, 0, 100, C.Volume);
      for (uint32_t P = 0; P < Planes; ++P)
        for (uint32_t I = 0; I < 8 / Planes; ++I) EXPECT_FLOAT_EQ(At<float>(D, P, I), C.Expected);
    }
  // Formats for which mixing does nothing, although source and target match: the target must stay
  // as it was.
  for (int32_t Format : {AV_SAMPLE_FMT_U8, AV_SAMPLE_FMT_DBL, AV_SAMPLE_FMT_DBLP, AV_SAMPLE_FMT_S64}) {
    SCOPED_TRACE(Format);
    Block D = MakeBlock(Format, 2, 16);
    Block S = MakeBlock(Format, 2, 16);
    FillPattern<uint8_t>(D, 3);
    FillPattern<uint8_t>(S, 9);
    Ref<IkvAudioContextData> Before = D->Clone();
    D->MixFrom(Ref<IkvAudioContextData>(S), 0, 0, 16, 1.0f);
    // The byte pattern sets one byte per value, which for planar doubles is just 16 bytes per
    // plane. Comparing 16 bytes stays within the patterned part for all four formats.
    EXPECT_EQ(std::memcmp(D->Buffer(), Before->Buffer(), 16), 0);
  }
}

TEST(AudioContextData, TestToneStepsFromTheStoredPhase) {
  // The phase advance per sample at 44100 samples a second. A full turn of 2 pi takes 6.28319 /
  // 0.06269, or about 100.2 samples.
  const double Step = 2764.601535159018 / 44100;
  EXPECT_NEAR(Step, 0.06269, 1e-5);
  // One call over 300 samples equals three calls of 100 on the same block.
  Block One = MakeBlock(AV_SAMPLE_FMT_FLT, 1, 300, 44100);
  Block Three = MakeBlock(AV_SAMPLE_FMT_FLT, 1, 300, 44100);
  One->SetTestTonePhase(0.3);
  Three->SetTestTonePhase(0.3);
  One->GenerateTestTone(0, 300);
  for (uint32_t Off : {0u, 100u, 200u}) Three->GenerateTestTone(Off, 100);
  // The first sample uses the stored phase itself, and the step is added after it. Stepping first
  // would shift the whole tone by one sample.
  EXPECT_FLOAT_EQ(At<float>(One, 0, 0), float(std::sin(0.3)));
  EXPECT_FLOAT_EQ(At<float>(One, 0, 1), float(std::sin(0.3 + Step)));
  EXPECT_EQ(std::memcmp(One->Buffer(), Three->Buffer(), 300 * 4), 0);
  // The phase wrapped three times (about every 100.2 samples) and stays below 2 pi.
  EXPECT_NEAR(One->TestTonePhase(), 0.3 + 300 * Step - 3 * 6.283185307179586, 1e-9);
  // Compared exactly, not within a tolerance: cutting a run into several calls must not change
  // even the rounding of the phase.
  EXPECT_EQ(One->TestTonePhase(), Three->TestTonePhase());

  // Integer formats write the rounded full-scale value to every channel.
  struct Case {
    int32_t Format;
  } const Cases[] = {{AV_SAMPLE_FMT_S16}, {AV_SAMPLE_FMT_S16P}, {AV_SAMPLE_FMT_S32}, {AV_SAMPLE_FMT_S32P}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Format);
    Block B = MakeBlock(C.Format, 2, 50, 44100);
    B->SetTestTonePhase(1.0);
    // The run starts at sample 10 and the block holds 50, so 40 of the 1000 samples asked for are
    // written.
    B->GenerateTestTone(10, 1000);  // cut at the capacity
    const bool Planar = B->Format().IsPlanarFormat();
    const bool Is16 = C.Format == AV_SAMPLE_FMT_S16 || C.Format == AV_SAMPLE_FMT_S16P;
    for (uint32_t Ch = 0; Ch < 2; ++Ch)
      for (uint32_t I = 0; I < 50; ++I) {
        // Both channels are expected to hold the same value; only its place differs. Channel 1 of
        // sample 10 is value 21 when interleaved and value 10 of plane 1 when planar.
        const size_t Index = Planar ? I : size_t(I) * 2 + Ch;
        const uint32_t Plane = Planar ? Ch : 0;
        const int64_t Got = Is16 ? At<int16_t>(B, Plane, Index) : At<int32_t>(B, Plane, Index);
        // The samples before the offset are expected to be 0, so this also relies on a newly
        // allocated block being silent.
        int64_t Want = 0;
        if (I >= 10) {
          // Narrowed to float before scaling, so that the expected value has single precision too.
          const double V = double(float(std::sin(1.0 + (I - 10) * Step)));
          Want = Is16 ? std::llrint(V * 32767.0) : std::llrint(V * 2147483647.0);
        }
        // A float just below 1 has steps of 2^-24, which is 128 at 32-bit full scale, so 300
        // allows for about two such steps. At 16 bits only the final rounding can differ, by 1.
        ASSERT_NEAR(double(Got), double(Want), Is16 ? 1 : 300) << Ch << ":" << I;
      }
    // The phase moves by the 40 samples written, not the 1000 requested. It ends near 3.51, below
    // 2 pi, so no turn has to be taken off.
    EXPECT_NEAR(B->TestTonePhase(), 1.0 + 40 * Step, 1e-9);
    const double Phase = B->TestTonePhase();
    // With no room after the offset the phase must stay as well, or the next call would start with
    // a jump in the tone.
    B->GenerateTestTone(50, 10);  // at the capacity: nothing
    EXPECT_EQ(B->TestTonePhase(), Phase);
  }
}

}  // namespace
