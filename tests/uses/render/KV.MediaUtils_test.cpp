/*
 * Checks the small helpers for media: times as text, snapping to frames, file kinds by extension,
 * codec groups, FFmpeg packet and frame ownership, and stream durations. Most tests walk a table
 * of inputs and expected answers, with times in microseconds throughout. The duration test writes
 * a small WAV file built byte by byte and opens it with libavformat, so its expected length
 * follows from the sample count and rate alone.
 */
#include "KV.MediaUtils.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>

#include "TestRoot.h"

namespace {

TEST(KVMediaUtils, FormatMediaTime) {
  struct Case {
    int64_t Time;
    String Text;
  };
  // Parts of a second are cut off, not rounded: 59999999 is still 0:59. Hours appear from 3600
  // seconds on, and only then are minutes padded to two digits, so 3661 seconds read 1:01:01. The
  // LL in the last case is needed because 59 * 60000000 does not fit into 32 bits.
  const Case Cases[] = {
      {0, u"0:00"},
      {59999999, u"0:59"},
      {60000000, u"1:00"},
      {3599000000, u"59:59"},
      {3600000000, u"1:00:00"},
      {3661000000, u"1:01:01"},
      {36000000000 + 59 * 60000000LL, u"10:59:00"},
  };
  for (const Case& C : Cases) EXPECT_EQ(FormatMediaTime(C.Time), C.Text) << C.Time;
}

TEST(KVMediaUtils, SnapTimeToFrame) {
  // At 25 frames a second a frame lasts 40000, so 59000 lies 1.475 frames in: down and nearest
  // give frame 1, up gives frame 2 at 80000.
  EXPECT_EQ(SnapTimeToFrame(40000, 25, rmDown), 40000);
  EXPECT_EQ(SnapTimeToFrame(40000, 25, rmUp), 40000);
  EXPECT_EQ(SnapTimeToFrame(59000, 25, rmDown), 40000);
  EXPECT_EQ(SnapTimeToFrame(59000, 25, rmUp), 80000);
  EXPECT_EQ(SnapTimeToFrame(59000, 25, rmNearest), 40000);

  // At 29.97 frames a second a frame lasts 33,366.7 µs; boundaries are rounded to whole µs.
  struct Case {
    int64_t Time;
    int64_t Nearest, Down, Up, Truncate;
  };
  // Frame 1 really begins at 33,366.7, so its rounded time 33367 lies slightly past it; rounding
  // up must still stay on frame 1 and not go on to 66733. The negative row tells down from
  // truncate: -50000 is -1.4985 frames, which goes down to -2 but truncates to -1.
  const Case Cases[] = {
      {0, 0, 0, 0, 0},
      {33367, 33367, 33367, 33367, 33367},  // on a boundary in every mode
      {66733, 66733, 66733, 66733, 66733},
      {50000, 33367, 33367, 66733, 33367},
      {1000000, 1001001, 967634, 1001001, 967634},
      {-50000, -33367, -66733, -33367, -33367},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Time);
    EXPECT_EQ(SnapTimeToFrame(C.Time, 29.97f, rmNearest), C.Nearest);
    EXPECT_EQ(SnapTimeToFrame(C.Time, 29.97f, rmDown), C.Down);
    EXPECT_EQ(SnapTimeToFrame(C.Time, 29.97f, rmUp), C.Up);
    EXPECT_EQ(SnapTimeToFrame(C.Time, 29.97f, rmTruncate), C.Truncate);
  }
}

TEST(KVMediaUtils, FileNamesByExtension) {
  struct Case {
    const char16_t* Name;
    bool Audio, Image, Animatable, Midi;
  };
  // Only the last extension counts, in either case, and a dot in a directory name is none. The
  // groups overlap: MIDI files are audio too, and the animatable GIF and PNG are images too.
  const Case Cases[] = {
      {u"PHOTO.JPG", false, true, false, false},       {u"clip.MIDI", true, false, false, true},
      {u"song.Mid", true, false, false, true},         {u"scan.tiff", false, false, false, false},
      {u"scan.tif", false, true, false, false},        {u"anim.GIF", false, true, true, false},
      {u"logo.png", false, true, true, false},         {u"voice.m2a", true, false, false, false},
      {u"/media/mp3", false, false, false, false},  // no extension
      {u"dir.wav/readme", false, false, false, false}, {u"song.mp3.txt", false, false, false, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Name));
    EXPECT_EQ(IsAudioFileName(C.Name), C.Audio);
    EXPECT_EQ(IsImageFileName(C.Name), C.Image);
    EXPECT_EQ(IsAnimatableImageFileName(C.Name), C.Animatable);
    EXPECT_EQ(IsMidiFileName(C.Name), C.Midi);
  }
}

TEST(KVMediaUtils, CodecIds) {
  EXPECT_TRUE(IsAnimatedImageCodec(AV_CODEC_ID_GIF));
  EXPECT_TRUE(IsAnimatedImageCodec(AV_CODEC_ID_APNG));
  // PNG the codec is a still image and APNG the animated one, although by file name every .png
  // counts as animatable.
  EXPECT_FALSE(IsAnimatedImageCodec(AV_CODEC_ID_PNG));
  for (int32_t Id : {AV_CODEC_ID_WMV1, AV_CODEC_ID_WMV2, AV_CODEC_ID_WMV3}) EXPECT_TRUE(IsWMVCodec(Id));
  EXPECT_FALSE(IsWMVCodec(AV_CODEC_ID_VC1));
  EXPECT_FALSE(IsNotH264Codec(AV_CODEC_ID_H264));
  EXPECT_TRUE(IsNotH264Codec(AV_CODEC_ID_HEVC));
}

TEST(KVMediaUtils, PacketAndFrameHelpersClearTheirVariables) {
  AVPacket* P = NewAVPacket();
  ASSERT_NE(P, nullptr);
  ASSERT_EQ(av_new_packet(P, 16), 0);
  P->data[0] = 42;
  AVPacket* C = CloneAVPacket(P);
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->data, P->data);  // the same data, referred to twice
  // Unref drops the packet's hold on its data but keeps the packet itself, so P may still be read
  // on the next line and must still be freed.
  UnrefAVPacket(P);
  EXPECT_EQ(P->data, nullptr);
  EXPECT_EQ(C->data[0], 42);  // the clone keeps the data alive
  UnrefAVPacket(nullptr);
  EXPECT_EQ(CloneAVPacket(nullptr), nullptr);
  // The helper takes the pointer by reference and sets it to null, which is what makes the second
  // call on P below harmless.
  FreeAVPacket(P);
  FreeAVPacket(C);
  EXPECT_EQ(P, nullptr);
  EXPECT_EQ(C, nullptr);
  FreeAVPacket(P);  // a cleared variable is left alone

  AVFrame* F = nullptr;
  EnsureAVFrame(F);
  ASSERT_NE(F, nullptr);
  AVFrame* Same = F;
  // A frame is allocated only for a null variable; a second call keeps the existing one, so the
  // helper can be called before each use without leaking.
  EnsureAVFrame(F);
  EXPECT_EQ(F, Same);
  FreeAVFrame(F);
  EXPECT_EQ(F, nullptr);
  FreeAVFrame(F);
}

// Appends the lowest byte first: 8000, which is 0x1F40, in four bytes gives 40 1F 00 00. Bytes
// must not exceed 4, since V has 32 bits and a longer shift is undefined.
void PutLE(std::string& S, uint32_t V, int Bytes) {
  for (int I = 0; I < Bytes; ++I) S.push_back(static_cast<char>((V >> (8 * I)) & 0xFF));
}

// A PCM WAV file: 16-bit mono at SampleRate for Samples samples of a ramp.
std::string WavFile(uint32_t SampleRate, uint32_t Samples) {
  std::string S = "RIFF";
  // The size counts what follows this field: 4 for "WAVE", 24 for the format chunk and 8 for the
  // data chunk's header make 36, plus two bytes a sample.
  PutLE(S, 36 + Samples * 2, 4);
  S += "WAVEfmt ";
  PutLE(S, 16, 4);
  PutLE(S, 1, 2);  // PCM
  PutLE(S, 1, 2);  // mono
  PutLE(S, SampleRate, 4);
  // Bytes per second, then bytes per sample frame and bits per sample; for 16-bit mono these are
  // rate * 2, 2 and 16 and have to agree with each other.
  PutLE(S, SampleRate * 2, 4);
  PutLE(S, 2, 2);
  PutLE(S, 16, 2);
  S += "data";
  PutLE(S, Samples * 2, 4);
  for (uint32_t I = 0; I < Samples; ++I) PutLE(S, (I * 37) & 0xFFFF, 2);
  return S;
}

TEST(KVMediaUtils, StreamDurations) {
  std::string File = lmrtest::MakeTempDir("media") + "/tone.wav";
  lmrtest::WriteFileBytes(File, WavFile(8000, 12000));
  AVFormatContext* Ctx = nullptr;
  ASSERT_EQ(avformat_open_input(&Ctx, File.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(Ctx, nullptr), 0);
  ASSERT_EQ(Ctx->nb_streams, 1u);
  // 12000 samples at 8000 a second last 1.5 seconds.
  EXPECT_EQ(StreamDurationMicroseconds(Ctx->streams[0]), 1500000);
  EXPECT_EQ(StreamDurationOrZero(Ctx->streams[0]), 1500000);
  avformat_close_input(&Ctx);

  EXPECT_EQ(StreamDurationMicroseconds(nullptr), NoMediaTime);
  EXPECT_EQ(StreamDurationOrZero(nullptr), 0);
  AVFormatContext* Empty = avformat_alloc_context();
  ASSERT_NE(Empty, nullptr);
  AVStream* Unknown = avformat_new_stream(Empty, nullptr);
  ASSERT_NE(Unknown, nullptr);
  // Makes sure the premise holds, a fresh stream without a known duration, before the helpers are
  // asked about it. One answers NoMediaTime, the other turns that into 0.
  ASSERT_EQ(Unknown->duration, AV_NOPTS_VALUE);
  EXPECT_EQ(StreamDurationMicroseconds(Unknown), NoMediaTime);
  EXPECT_EQ(StreamDurationOrZero(Unknown), 0);
  avformat_free_context(Empty);
}

}  // namespace
