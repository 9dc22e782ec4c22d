// The media player's file side: TkvFFmpegFileHandle owns the decoder of one media file and the
// video, audio and subpicture renderers, gives each its stream, opens their codecs, works out the
// frame timing and the real duration (probing MPEG-1 video and animated images), and keeps the
// clip range (start, end and pause positions, clip mode, repeat) the player plays within.
//
// Rules:
//  - positions are microseconds from the file's first frame; -1 means not set;
//  - the clip positions are clamped to the file's duration only while the codecs are open;
//  - an audio file (also one with a cover picture, whose picture stream the video renderer
//    holds) plays with the audio renderer primary.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "KV.FFmpeg.Decoder.h"
#include "KV.FFmpeg.Renderer.Audio.h"
#include "KV.FFmpeg.Renderer.Subpicture.h"
#include "KV.FFmpeg.Renderer.Video.h"
#include "System.h"

enum class TkvVideoPlayerPlayClipMode : uint8_t { Off, On, ABMode };

class TkvFFmpegFileHandle : public TObject {
 public:
  TkvFFmpegFileHandle();
  ~TkvFFmpegFileHandle() override;

  // A new handle opened on FileName; nullptr when it cannot be opened.
  static std::unique_ptr<TkvFFmpegFileHandle> OpenFile(const String& FileName, bool DisableAudio);
  // Closes what is open, then opens FileName; false (and closed) on failure.
  virtual bool OpenFile(const String& FileName);
  virtual void CloseFile();

  bool InitReaderIfNeeded();
  bool InitReader();
  void DeInitReader();
  int32_t ReadFrame(AVPacket* Packet);
  void WaitForSafeEvent();
  void ResetClip();

  const String& FileName() const { return FFileName; }
  TkvFFmpegDecoder* Decoder() const { return FDecoder.get(); }
  bool AudioFile() const { return FAudioFile; }
  bool ReaderInited() const { return FReaderInited; }
  TkvFFmpegPlayerVideoRenderer* VideoRenderer() const { return FVideoRenderer.get(); }
  TkvFFmpegPlayerAudioRenderer* AudioRenderer() const { return FAudioRenderer.get(); }
  TkvFFmpegPlayerSubpictureRenderer* SubpicRenderer() const { return FSubpicRenderer.get(); }
  bool DisableAudio() const { return FDisableAudio; }
  void SetDisableAudio(bool Value) { FDisableAudio = Value; }

  TkvFFmpegMediaType MediaType() const;
  int32_t VideoStreamCount() const { return FDecoder ? FDecoder->VideoStreamCount() : 0; }
  int32_t AudioStreamCount() const { return FDecoder ? FDecoder->AudioStreamCount() : 0; }
  int32_t VideoStreamType() const;
  int32_t AudioStreamType() const;
  int32_t AudioStreamProfile() const;
  AVStream* ActiveStream() const;
  TkvFFmpegPlayerBaseRenderer* ActiveRenderer() const;
  TAVRational VideoSAR() const { return FVideoRenderer->SampleAspectRatio(); }
  TPointF VideoStretch() const { return FVideoRenderer->Stretch(); }
  bool NativeAlpha() const { return FVideoRenderer->NativeAlpha(); }
  int32_t Rotation() const { return FVideoRenderer->Rotation(); }
  int32_t VideoWidth() const { return FVideoRenderer->Width(); }
  int32_t VideoHeight() const { return FVideoRenderer->Height(); }
  bool PreMultiplied() const { return !FVideoRenderer->StraightAlphaType(); }
  float FramesPerSec() const { return FFrameRateValid ? FFrameRate : 60; }
  int64_t GOPDelay() const { return FGOPDelay; }
  int64_t FrameDelay() const { return FFrameDelay; }
  int64_t FrameDelayM() const { return FFrameDelayM; }
  float FrameRate() const { return FFrameRate; }
  bool FrameRateValid() const { return FFrameRateValid; }

  TkvVideoPlayerPlayClipMode PlayClipMode() const { return FPlayClipMode; }
  void SetPlayClipMode(TkvVideoPlayerPlayClipMode Value);
  TkvVideoPlayerPlayClipMode ActualPlayClipMode() const { return FActualPlayClipMode; }
  void SetActualPlayClipMode(TkvVideoPlayerPlayClipMode Value);
  int64_t StartPos() const;
  void SetStartPos(int64_t Value);
  int64_t EndPos() const;
  void SetEndPos(int64_t Value);
  int64_t PausePos() const { return FPausePos.load(); }
  void SetPausePos(int64_t Value) { FPausePos.store(Value); }
  int64_t StartPosOffset() const;
  int64_t Duration() const;
  int64_t ActualStartPos() const;
  int64_t ActualEndPos() const;
  int64_t FileDuration() const { return FFileDuration.load(); }
  bool Repeating() const { return FRepeating; }
  void SetRepeating(bool Value);
  bool ActualRepeating() const;
  bool CanPreLoad() const { return FActualPlayClipMode == TkvVideoPlayerPlayClipMode::Off; }

  void SelectAudioStream();
  void SelectSubpictureStream();
  void UpdateStreams(bool Audio, bool Subpicture);
  void UpdateTiming();
  int64_t ProbeDuration(AVStream* Stream, int64_t ADuration, bool StopAtFirst);
  int64_t StreamTimeToPosition(int64_t Time, const AVStream* Stream) const;

 protected:
  virtual void DoPlayClipModeChanged() {}
  virtual void DoRepeatingChanged() {}
  virtual bool InitStreams();

 private:
  void UpdateActualPlayClipMode();

  String FFileName;
  std::unique_ptr<TkvFFmpegDecoder> FDecoder;
  bool FAudioFile = false;
  int64_t FGOPDelay = 0;
  int64_t FFrameDelay = 0;
  float FFrameRate = 0;
  int64_t FFrameDelayM = 0;
  bool FFrameRateValid = false;
  bool FReaderInited = false;
  std::unique_ptr<TkvFFmpegPlayerVideoRenderer> FVideoRenderer;
  std::unique_ptr<TkvFFmpegPlayerAudioRenderer> FAudioRenderer;
  std::unique_ptr<TkvFFmpegPlayerSubpictureRenderer> FSubpicRenderer;
  std::atomic<TkvVideoPlayerPlayClipMode> FActualPlayClipMode{TkvVideoPlayerPlayClipMode::Off};
  TkvVideoPlayerPlayClipMode FPlayClipMode = TkvVideoPlayerPlayClipMode::Off;
  std::atomic<int64_t> FStartPos{-1};
  std::atomic<int64_t> FEndPos{-1};
  std::atomic<int64_t> FPausePos{-1};
  bool FDisableAudio = false;
  std::atomic<int64_t> FFileDuration{0};
  bool FRepeating = false;
};
