// TkvFFmpegFileStreamDecoder: the decoder of a media file: an FFmpeg 5.1 format context over
// the file, its streams counted by kind, the duration worked out from the active streams, seeks
// with the pre-roll taken off (by reading, for Windows Media video) and packets read in file
// order. The context is closed on a pool thread so that a slow close never blocks the caller.
#pragma once

#include "KV.FFmpeg.Decoder.h"

struct AVFormatContext;

class TkvFFmpegFileStreamDecoder : public TkvFFmpegDecoder {
 public:
  TkvFFmpegFileStreamDecoder();
  ~TkvFFmpegFileStreamDecoder() override;

  // A decoder with FileName open, or nullptr.
  static std::unique_ptr<TkvFFmpegDecoder> Open(const String& FileName);

  // Stores the name, then OpenInput.
  virtual bool OpenFile(const String& FileName);
  // Opens the context and reads the stream information; true when there is a video or an
  // audio stream. A failure leaves no context.
  virtual bool OpenInput(const String& FileName);
  // Counts the streams, takes the start time and decides whether the media is audio.
  virtual void ScanStreams();

  int64_t Duration() override;
  int32_t StreamCount() override;
  AVStream* ActiveVideoStream() override;
  AVStream* ActiveAudioStream() override;
  AVStream* ActiveSubTitleStream() override { return nullptr; }

  AVFormatContext* FormatCtx() const { return FFormatCtx; }

 protected:
  bool DoSeekFile(int64_t Pos, bool Force) override;
  int32_t DoReadFrame(AVPacket* Packet) override;
  AVStream* DoGetStream(int32_t Index) override;
  AVStream* DoGetVideoStream(int32_t Index) override;
  AVStream* DoGetAudioStream(int32_t Index) override;
  AVStream* DoGetSubTitleStream(int32_t Index) override;

  // Detaches the context and closes it on a task of the default pool; a context on custom I/O
  // (AVFMT_FLAG_CUSTOM_IO) also loses its I/O context and that context's buffer.
  void FreeFormatCtx();

  AVFormatContext* FFormatCtx = nullptr;
  int64_t FDuration = 0;
  bool FDurationInited = false;
  bool FFirstPacket = true;

 private:
  AVStream* TypedStream(int32_t CodecType, int32_t Index);
  bool SeekAny(int64_t Pos, bool Force);
  bool SeekWMV(AVStream* Stream, int64_t Pos);
};
