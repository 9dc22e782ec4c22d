// Small helpers of the media player, poster frames, media details and media lists:
// recognising media files by extension, testing FFmpeg codec ids, making and releasing
// FFmpeg packets and frames, aligning times to video frames and showing media times and
// stream durations. Runs on FFmpeg 5.1, linked at build time. Times are 64-bit counts of
// microseconds throughout; FFmpeg's no-value time (AV_NOPTS_VALUE) is NoMediaTime.
#pragma once

#include <cstdint>
#include <vector>

#include "System.Math.h"
#include "System.h"

struct AVPacket;
struct AVFrame;
struct AVStream;

// FFmpeg's AV_NOPTS_VALUE: no time known.
constexpr int64_t NoMediaTime = INT64_MIN;

// Extension lists, each with its dot, compared without regard to case.
const std::vector<String>& AudioFileExts();            // .mp3 .m4a .wav .wma .aac .mid .midi .rmi .ogg .m2a
const std::vector<String>& ImageFileExts();            // .bmp .jpg .jpeg .png .tif .gif .ico
const std::vector<String>& AnimatableImageFileExts();  // .gif .png
const std::vector<String>& MidiFileExts();             // .midi .mid

// FileName's extension equals one of Extensions, ignoring case.
bool FileExtInList(const std::vector<String>& Extensions, const String& FileName);
bool IsAudioFileName(const String& FileName);
bool IsImageFileName(const String& FileName);
bool IsAnimatableImageFileName(const String& FileName);
bool IsMidiFileName(const String& FileName);

// CodecId is an FFmpeg AVCodecID.
bool IsAnimatedImageCodec(int32_t CodecId);  // GIF or APNG
bool IsWMVCodec(int32_t CodecId);            // WMV1, WMV2 or WMV3
bool IsNotH264Codec(int32_t CodecId);

AVPacket* NewAVPacket();
// A new packet referring to the same data (null for a null Packet).
AVPacket* CloneAVPacket(const AVPacket* Packet);
// Drops the packet's data; nothing when Packet is null.
void UnrefAVPacket(AVPacket* Packet);
// Frees the packet and clears the variable; nothing when it is null.
void FreeAVPacket(AVPacket*& Packet);
// Allocates a frame into the variable when it is null.
void EnsureAVFrame(AVFrame*& Frame);
// Frees the frame and clears the variable; nothing when it is null.
void FreeAVFrame(AVFrame*& Frame);

// Time unchanged when it lies on a frame boundary of FrameRate (frames per second), within
// the rounding of the frame length to whole microseconds; otherwise the boundary chosen by
// rounding the frame number in RoundMode.
int64_t SnapTimeToFrame(int64_t Time, float FrameRate, TRoundingMode RoundMode);
// "m:ss" below an hour, "h:mm:ss" from one hour on.
String FormatMediaTime(int64_t Time);
// The stream's duration in microseconds; NoMediaTime for no stream or an unknown duration.
int64_t StreamDurationMicroseconds(const AVStream* Stream);
// StreamDurationMicroseconds with NoMediaTime given as 0.
int64_t StreamDurationOrZero(const AVStream* Stream);
