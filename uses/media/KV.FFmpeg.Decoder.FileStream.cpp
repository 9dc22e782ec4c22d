#include "KV.FFmpeg.Decoder.FileStream.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdlib>
#include <string>

#include "KV.MediaUtils.h"
#include "System.Threading.h"

namespace {

constexpr int64_t OneSecond = 1000000;
constexpr int WMVSeekRounds = 10;

// The demuxers whose seek is a search on time stamps alone (MPEG program and transport streams).
bool IsTimeStampSearchFormat(const AVFormatContext* Fmt) {
  if (!Fmt->iformat || !Fmt->iformat->name) return false;
  const std::string Name = Fmt->iformat->name;
  return Name == "mpeg" || Name == "mpegts";
}

// Frees a packet when the scope ends.
struct TPacketHolder {
  AVPacket* P = av_packet_alloc();
  ~TPacketHolder() { av_packet_free(&P); }
};

}  // namespace

TkvFFmpegFileStreamDecoder::TkvFFmpegFileStreamDecoder() { FMediaType = fmtFile; }

TkvFFmpegFileStreamDecoder::~TkvFFmpegFileStreamDecoder() { FreeFormatCtx(); }

std::unique_ptr<TkvFFmpegDecoder> TkvFFmpegFileStreamDecoder::Open(const String& FileName) {
  auto Decoder = std::make_unique<TkvFFmpegFileStreamDecoder>();
  if (!Decoder->OpenFile(FileName)) return nullptr;
  return Decoder;
}

bool TkvFFmpegFileStreamDecoder::OpenFile(const String& FileName) {
  FFileName = FileName;
  return OpenInput(FileName);
}

bool TkvFFmpegFileStreamDecoder::OpenInput(const String& FileName) {
  const std::string Name8 = UTF16ToUTF8(FileName);
  bool Ok = avformat_open_input(&FFormatCtx, Name8.c_str(), nullptr, nullptr) == 0;
  if (Ok) Ok = avformat_find_stream_info(FFormatCtx, nullptr) >= 0;
  if (Ok) {
    ScanStreams();
    Ok = FVideoStreamCount > 0 || FAudioStreamCount > 0;
  }
  if (!Ok) FreeFormatCtx();
  return Ok;
}

void TkvFFmpegFileStreamDecoder::ScanStreams() {
  FDurationInited = false;
  FDuration = 0;
  FVideoStreamCount = FAudioStreamCount = FSubTitleStreamCount = 0;
  for (int32_t I = 0; I < StreamCount(); ++I) {
    switch (FFormatCtx->streams[I]->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO: ++FVideoStreamCount; break;
      case AVMEDIA_TYPE_AUDIO: ++FAudioStreamCount; break;
      case AVMEDIA_TYPE_SUBTITLE: ++FSubTitleStreamCount; break;
      default: break;
    }
  }
  FFirstFrameOffset = (FFormatCtx && FFormatCtx->start_time != AV_NOPTS_VALUE && FFormatCtx->start_time != 0)
                          ? FFormatCtx->start_time
                          : 0;
  const AVStream* Video = GetVideoStream(0);
  FAudioFile = IsAudioFileName(FFileName) ||
               (FAudioStreamCount > 0 && (!Video || (Video->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0));
}

int64_t TkvFFmpegFileStreamDecoder::Duration() {
  if (FDurationInited) return FDuration;
  const int64_t V = StreamDurationOrZero(ActiveVideoStream());
  const int64_t A = StreamDurationOrZero(ActiveAudioStream());
  int64_t Result;
  if (V != 0 && A != 0 && std::llabs(A - V) / 1000 <= 33)
    Result = StreamDurationOrZero(ActiveStream());
  else
    Result = A > V ? A : V;
  if (Result == 0 && FFormatCtx && FFormatCtx->duration != AV_NOPTS_VALUE) Result = FFormatCtx->duration;
  FDuration = Result;
  FDurationInited = true;
  return Result;
}

int32_t TkvFFmpegFileStreamDecoder::StreamCount() {
  return FFormatCtx ? static_cast<int32_t>(FFormatCtx->nb_streams) : 0;
}

AVStream* TkvFFmpegFileStreamDecoder::DoGetStream(int32_t Index) {
  return (Index >= 0 && Index < StreamCount()) ? FFormatCtx->streams[Index] : nullptr;
}

AVStream* TkvFFmpegFileStreamDecoder::TypedStream(int32_t CodecType, int32_t Index) {
  if (Index < 0) return nullptr;
  for (int32_t I = 0; I < StreamCount(); ++I)
    if (FFormatCtx->streams[I]->codecpar->codec_type == CodecType && Index-- == 0) return FFormatCtx->streams[I];
  return nullptr;
}

AVStream* TkvFFmpegFileStreamDecoder::DoGetVideoStream(int32_t Index) { return TypedStream(AVMEDIA_TYPE_VIDEO, Index); }

AVStream* TkvFFmpegFileStreamDecoder::DoGetAudioStream(int32_t Index) { return TypedStream(AVMEDIA_TYPE_AUDIO, Index); }

AVStream* TkvFFmpegFileStreamDecoder::DoGetSubTitleStream(int32_t Index) {
  return TypedStream(AVMEDIA_TYPE_SUBTITLE, Index);
}

AVStream* TkvFFmpegFileStreamDecoder::ActiveVideoStream() {
  return FVideoStreamCount > 0 ? GetVideoStream(0) : nullptr;
}

AVStream* TkvFFmpegFileStreamDecoder::ActiveAudioStream() {
  return FAudioStreamCount > 0 ? GetAudioStream(0) : nullptr;
}

bool TkvFFmpegFileStreamDecoder::DoSeekFile(int64_t Pos, bool Force) {
  if (!FFormatCtx) return false;
  AVStream* Stream = ActiveStream();
  const bool WMV = Stream && IsWMVCodec(Stream->codecpar->codec_id);
  if (!WMV) Pos -= FGOPDelay;
  if (Pos <= 0 && FFirstPacket) return true;
  // Program and transport streams seek by a search on time stamps that knows nothing of key
  // frames: with pictures a GOP longer than the pre-roll apart, the seek landed after the key
  // frame of the target's GOP and the decoder gave nothing until the next one (a later picture,
  // or none in the last GOP). Their video finds its key frame by reading, as Windows Media does;
  // at the file's start every stream starts anyway.
  const int64_t Start = FFormatCtx->start_time == AV_NOPTS_VALUE ? 0 : FFormatCtx->start_time;
  const bool ByReading = WMV || (Pos > Start && Stream && Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                                 IsTimeStampSearchFormat(FFormatCtx));
  bool Result = ByReading ? SeekWMV(Stream, Pos) : SeekAny(Pos, Force);
  if (!Result && Pos < 0) Result = SeekAny(0, Force);
  FFirstPacket = false;
  return Result;
}

bool TkvFFmpegFileStreamDecoder::SeekAny(int64_t Pos, bool Force) {
  return avformat_seek_file(FFormatCtx, -1, INT64_MIN, Pos, Force ? Pos : INT64_MAX, 0) >= 0;
}

// Index-based seeking is unreliable for Windows Media video, and the time-stamp search of program
// and transport streams ignores key frames: the key frame at or before Pos is
// found by reading, starting one second earlier each round.
bool TkvFFmpegFileStreamDecoder::SeekWMV(AVStream* Stream, int64_t Pos) {
  const AVRational TB = Stream->time_base;
  const int Index = Stream->index;
  const int64_t Target = av_rescale_q(Pos, AV_TIME_BASE_Q, TB);
  TPacketHolder Packet;
  if (!Packet.P) return false;
  int Try = 0;
  int64_t Cur = Pos;
  for (;;) {
    ++Try;
    const int64_t CurTs = av_rescale_q(Cur, AV_TIME_BASE_Q, TB);
    if (av_seek_frame(FFormatCtx, Index, CurTs, AVSEEK_FLAG_BACKWARD) < 0) return false;
    int64_t KeyTs = -1, KeyPos = -1, LastTs = CurTs, LastPos = -1;
    while (av_read_frame(FFormatCtx, Packet.P) >= 0) {
      if (Packet.P->stream_index == Index) {
        const int64_t T = Packet.P->dts != AV_NOPTS_VALUE ? Packet.P->dts : Packet.P->pts;
        if (T > Target) {
          av_packet_unref(Packet.P);
          break;
        }
        if (Packet.P->flags & AV_PKT_FLAG_KEY) {
          KeyTs = LastTs;
          KeyPos = LastPos;
          av_packet_unref(Packet.P);
          break;
        }
        LastTs = T;
        LastPos = Packet.P->pos;
      }
      av_packet_unref(Packet.P);
    }
    if (KeyPos >= 0) {
      av_seek_frame(FFormatCtx, -1, KeyPos, AVSEEK_FLAG_BYTE);
      avformat_flush(FFormatCtx);
      return true;
    }
    if (KeyTs >= 0) {
      const bool Ok = av_seek_frame(FFormatCtx, Index, KeyTs, AVSEEK_FLAG_BACKWARD) >= 0;
      avformat_flush(FFormatCtx);
      return Ok;
    }
    Cur -= OneSecond;
    if (Cur < 0) {
      if (Try >= WMVSeekRounds) {
        av_seek_frame(FFormatCtx, Index, 0, AVSEEK_FLAG_BACKWARD);
        avformat_flush(FFormatCtx);
        return true;
      }
      Cur = 0;
    }
    if (Try >= WMVSeekRounds) return false;
  }
}

int32_t TkvFFmpegFileStreamDecoder::DoReadFrame(AVPacket* Packet) {
  if (!FFormatCtx) return AVERROR_EOF;
  const int Result = av_read_frame(FFormatCtx, Packet);
  FFirstPacket = false;
  FError = FFormatCtx->pb ? FFormatCtx->pb->error : 0;
  return Result;
}

void TkvFFmpegFileStreamDecoder::FreeFormatCtx() {
  AVFormatContext* Ctx = FFormatCtx;
  if (!Ctx) return;
  FFormatCtx = nullptr;
  TTask::Run([Ctx]() mutable {
    // FFmpeg sets more flags by default than the caller does (automatic bitstream filters), so
    // custom I/O is told by its own bit.
    AVIOContext* Pb = (Ctx->flags & AVFMT_FLAG_CUSTOM_IO) ? Ctx->pb : nullptr;
    avformat_close_input(&Ctx);
    if (Pb) {
      av_freep(&Pb->buffer);
      avio_context_free(&Pb);
    }
  });
}
