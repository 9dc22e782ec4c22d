/*
 * Sorts media files by extension and streams by codec id, wraps FFmpeg's packet and frame calls so
 * that releasing a null pointer does nothing, and converts and formats times in microseconds. The
 * file name tests go through FileExtInList with one of four fixed lists, each built on first use.
 * Nothing but those lists is kept between calls, and callers own the packets and frames they
 * obtain here.
 */
#include "KV.MediaUtils.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include "KV.Utils.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

// The ids that stored media details and the players compare with.
static_assert(AV_CODEC_ID_GIF == 97 && AV_CODEC_ID_APNG == 211, "animated image codec ids");
static_assert(AV_CODEC_ID_WMV1 == 17 && AV_CODEC_ID_WMV2 == 18 && AV_CODEC_ID_WMV3 == 71, "WMV codec ids");
static_assert(AV_CODEC_ID_H264 == 27, "H.264 codec id");
// The header writes the value out as INT64_MIN and so needs no FFmpeg include; the build stops
// here should the two differ.
static_assert(NoMediaTime == AV_NOPTS_VALUE, "FFmpeg's no-value time");

const std::vector<String>& AudioFileExts() {
  static const std::vector<String> L{u".mp3", u".m4a",  u".wav", u".wma", u".aac",
                                     u".mid", u".midi", u".rmi", u".ogg", u".m2a"};
  return L;
}

const std::vector<String>& ImageFileExts() {
  static const std::vector<String> L{u".bmp", u".jpg", u".jpeg", u".png", u".tif", u".gif", u".ico"};
  return L;
}

const std::vector<String>& AnimatableImageFileExts() {
  static const std::vector<String> L{u".gif", u".png"};
  return L;
}

const std::vector<String>& MidiFileExts() {
  static const std::vector<String> L{u".midi", u".mid"};
  return L;
}

bool FileExtInList(const std::vector<String>& Extensions, const String& FileName) {
  String Ext = ExtractFileExt(FileName);
  for (const String& E : Extensions)
    if (SameText(Ext, E)) return true;
  return false;
}

bool IsAudioFileName(const String& FileName) { return FileExtInList(AudioFileExts(), FileName); }
bool IsImageFileName(const String& FileName) { return FileExtInList(ImageFileExts(), FileName); }
bool IsAnimatableImageFileName(const String& FileName) { return FileExtInList(AnimatableImageFileExts(), FileName); }
bool IsMidiFileName(const String& FileName) { return FileExtInList(MidiFileExts(), FileName); }

bool IsAnimatedImageCodec(int32_t CodecId) { return CodecId == AV_CODEC_ID_GIF || CodecId == AV_CODEC_ID_APNG; }

bool IsWMVCodec(int32_t CodecId) {
  return CodecId == AV_CODEC_ID_WMV1 || CodecId == AV_CODEC_ID_WMV2 || CodecId == AV_CODEC_ID_WMV3;
}

bool IsNotH264Codec(int32_t CodecId) { return CodecId != AV_CODEC_ID_H264; }

AVPacket* NewAVPacket() { return av_packet_alloc(); }

AVPacket* CloneAVPacket(const AVPacket* Packet) { return Packet ? av_packet_clone(Packet) : nullptr; }

void UnrefAVPacket(AVPacket* Packet) {
  if (Packet) av_packet_unref(Packet);
}

void FreeAVPacket(AVPacket*& Packet) {
  if (Packet) av_packet_free(&Packet);
}

void EnsureAVFrame(AVFrame*& Frame) {
  if (!Frame) Frame = av_frame_alloc();
}

void FreeAVFrame(AVFrame*& Frame) {
  if (Frame) av_frame_free(&Frame);
  Frame = nullptr;
}

int64_t SnapTimeToFrame(int64_t Time, float FrameRate, TRoundingMode RoundMode) {
  double FrameLength = 1000000.0 / FrameRate;
  double Frames = static_cast<double>(Time) / FrameLength;
  // Frame starts are rounded to whole microseconds, so a time on a frame can divide to just under
  // its number. At 30 frames per second frame 1 starts at 33333, which gives 0.99999; without this
  // test rounding down would move it to 0.
  if (Round(static_cast<double>(Round(Frames)) * FrameLength) == Time) return Time;
  return Round(static_cast<double>(RoundWithMode(Frames, RoundMode)) * FrameLength);
}

String FormatMediaTime(int64_t Time) {
  int64_t S = Time / 1000000;
  // 3725 seconds hold 62 whole minutes, which leaves 5 seconds; 62 modulo 60 gives 2 minutes and
  // the remaining 3600 seconds 1 hour, shown as 1:02:05.
  int64_t Seconds = S - (Time / 60000000) * 60;
  int64_t Minutes = ((S - Seconds) / 60) % 60;
  int64_t Hours = (S - Minutes * 60 - Seconds) / 3600;
  if (Hours <= 0) return Format(u"%d:%.2d", {Minutes, Seconds});
  return Format(u"%d:%.2d:%.2d", {Hours, Minutes, Seconds});
}

int64_t StreamDurationMicroseconds(const AVStream* Stream) {
  if (!Stream || Stream->duration == AV_NOPTS_VALUE) return NoMediaTime;
  // Working in double keeps the product from overflowing 64 bits. With a time base of 1/90000, a
  // duration of 450000 gives 5000000.
  return Round(static_cast<double>(Stream->duration) * Stream->time_base.num / Stream->time_base.den * 1000000.0);
}

int64_t StreamDurationOrZero(const AVStream* Stream) {
  int64_t D = StreamDurationMicroseconds(Stream);
  return D == NoMediaTime ? 0 : D;
}
