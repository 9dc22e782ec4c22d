// TkvFFmpegDecoder: the media player's demultiplexer: opens media, lists its streams, names the
// active video, audio and subtitle streams, reads packets and seeks. Open picks the decoder by
// the file's extension; the DVD and VOB decoders live in higher modules and register how they
// open. Times are microseconds. Runs on FFmpeg 5.1.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "KV.EventObj.h"
#include "System.h"

struct AVPacket;
struct AVStream;

enum TkvFFmpegMediaType : uint8_t { fmtNone, fmtFile, fmtDVD };

class TkvFFmpegDecoder : public TObject {
 public:
  // Opens FileName, or answers nullptr when it cannot.
  using TOpenMethod = std::function<std::unique_ptr<TkvFFmpegDecoder>(const String& FileName)>;

  TkvFFmpegDecoder();

  // By the lower-cased extension: ".ifo" the DVD decoder, ".vob" the VOB decoder, anything else
  // the file-stream decoder. nullptr when the media cannot be opened, when that kind has no
  // open method registered, or while the FFmpeg libraries do not count as loaded (each of the
  // last two logged once). Never raises.
  static std::unique_ptr<TkvFFmpegDecoder> Open(const String& FileName);
  // The open methods of the DVD and VOB decoders; nullptr removes one. Returns the previous.
  static TOpenMethod RegisterDVDOpenMethod(TOpenMethod Method);
  static TOpenMethod RegisterVOBOpenMethod(TOpenMethod Method);

  bool SeekFile(int64_t Pos, bool Force) { return DoSeekFile(Pos, Force); }
  // av_read_frame's answer: 0, or an FFmpeg error code (AVERROR_EOF at the end).
  int32_t ReadFrame(AVPacket* Packet) { return DoReadFrame(Packet); }

  virtual bool IsSafeToSeek() { return true; }
  // NoMediaTime unless a derived decoder knows it.
  virtual int64_t Duration();
  virtual int32_t StreamCount() { return 0; }
  virtual AVStream* ActiveVideoStream() { return nullptr; }
  virtual AVStream* ActiveAudioStream() { return nullptr; }
  virtual AVStream* ActiveSubTitleStream() { return nullptr; }
  virtual bool ActiveSubTitleForcedOnly() { return false; }
  virtual bool PersistVideoProperties() { return false; }
  virtual void SetInProgressSeek(bool Value) { FInProgressSeek = Value; }

  AVStream* GetStream(int32_t Index) { return DoGetStream(Index); }
  AVStream* GetVideoStream(int32_t Index) { return DoGetVideoStream(Index); }
  AVStream* GetAudioStream(int32_t Index) { return DoGetAudioStream(Index); }
  AVStream* GetSubTitleStream(int32_t Index) { return DoGetSubTitleStream(Index); }
  // The active audio stream of an audio file, else the active video stream.
  AVStream* ActiveStream();

  const String& FileName() const { return FFileName; }
  TkvFFmpegMediaType MediaType() const { return FMediaType; }
  bool AudioFile() const { return FAudioFile; }
  int64_t FirstFrameOffset() const { return FFirstFrameOffset; }
  int32_t Error() const { return FError; }
  bool InProgressSeek() const { return FInProgressSeek; }
  int64_t GOPDelay() const { return FGOPDelay; }
  void SetGOPDelay(int64_t Value) { FGOPDelay = Value; }
  const Ref<IkvEventObj>& WantStillTimeoutEvent() const { return FWantStillTimeoutEvent; }
  int32_t VideoStreamCount() const { return FVideoStreamCount; }
  int32_t AudioStreamCount() const { return FAudioStreamCount; }
  int32_t SubTitleStreamCount() const { return FSubTitleStreamCount; }
  bool AllowResync() const { return FAllowResync; }
  void SetAllowResync(bool Value) { FAllowResync = Value; }

 protected:
  virtual bool DoSeekFile(int64_t Pos, bool Force);
  virtual int32_t DoReadFrame(AVPacket* Packet);
  virtual AVStream* DoGetStream(int32_t) { return nullptr; }
  virtual AVStream* DoGetVideoStream(int32_t) { return nullptr; }
  virtual AVStream* DoGetAudioStream(int32_t) { return nullptr; }
  virtual AVStream* DoGetSubTitleStream(int32_t) { return nullptr; }

  String FFileName;
  TkvFFmpegMediaType FMediaType = fmtNone;
  bool FAudioFile = false;
  int64_t FFirstFrameOffset = 0;
  int32_t FError = 0;
  bool FInProgressSeek = false;
  int64_t FGOPDelay = 0;
  Ref<IkvEventObj> FWantStillTimeoutEvent;
  int32_t FVideoStreamCount = 0;
  int32_t FAudioStreamCount = 0;
  int32_t FSubTitleStreamCount = 0;
  bool FAllowResync = true;
};

// Logs Line once per process under Key (the troubleshooting log and stderr); the media modules
// use it for answers that would otherwise repeat at every file.
void FFmpegLogOnce(const char* Key, const String& Line);
