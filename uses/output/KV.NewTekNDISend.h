// An output published on the network video link: a paint buffer whose consumer thread sends
// the newest frame at the format's frame rate through the runtime bound by KV.NewTekNDI. Runs
// on that runtime (when one is installed in "NDI/"); without it the sender has no instance and
// sends nothing.
//
// Sound: an audio thread records what the computer plays (the default sink's monitor, through
// PulseAudio), converts it to 800-sample float planar blocks at 48 kHz and sends them; the
// runtime returns from each block at its real-time slot, so the blocks are the audio clock.
// Video leaves on the paint buffer's thread: with sound, whenever the audio clock has reached
// the video clock (the thread yields in between); without it, one frame per frame period,
// sleeping a period after each. Both clocks count 1/480000 s. The sending pass ends once the
// sender's last outside reference has gone, so that the pass's own reference lets it go.
#pragma once

#include <atomic>
#include <cstdint>

#include <memory>
#include <vector>

#include "Audio.Pulse.h"
#include "KV.AudioContext.Intf.h"
#include "KV.NewTekFormat.h"
#include "KV.NewTekNDI.h"
#include "KV.PaintBuffer.h"
#include "KV.ThreadLoop.h"

class TkvFFmpegswr;
class TkvNewTekNDISend;

// The sender's audio thread: sends blocks until it is aborted or a block cannot be made.
class TkvNewTekNDIAudioThread : public TkvThreadLoop {
 public:
  TkvNewTekNDIAudioThread(bool CreateSuspended, TkvNewTekNDISend* Parent)
      : TkvThreadLoop(CreateSuspended), FParent(Parent) {}

 protected:
  void DoLoop() override;

 private:
  TkvNewTekNDISend* const FParent;
};

class TkvNewTekNDISend : public TkvPaintBuffer {
 public:
  // The product description added to the sender's connections.
  static const char* const ProductMetadata;

  // Made even when the runtime is missing; it then sends nothing.
  TkvNewTekNDISend(int32_t Format, const String& NDIName);

  static TkvNewTekSettings FormatToSettings(int32_t Format) { return NewTekFormatToSettings(Format); }

  TkvNewTekFormat Format() const noexcept { return FFormat; }
  const String& Name() const noexcept { return FName; }
  const TkvNewTekSettings& Settings() const noexcept { return FNewTekSettings; }
  // Whether the runtime gave an instance.
  bool HasSender() const noexcept { return FNDISendPtr != nullptr; }
  // The renderer's frame interval in ms.
  uint32_t SourceClock() const noexcept { return FSourceClock.load(); }
  void SetSourceClock(uint32_t Value);
  uint32_t FrameFactor() const noexcept { return FFrameFactor.load(); }
  // One frame period and the video clock, in 1/480000 s.
  int64_t VideoSampleLength() const noexcept { return FVideoSampleLength; }
  int64_t VideoTimeStamp() const noexcept { return FVideoTimeStamp.load(); }
  int64_t AudioTimeStamp() const noexcept { return FAudioTimeStamp.load(); }
  // Whether the sound of the computer is recorded and sent.
  bool AudioEnabled() const noexcept { return FAudioEnabled.load(); }
  // The recording's fragment in frames, as the server granted it.
  uint32_t LastSourceFrames() const noexcept { return FLastSourceFrames; }

 protected:
  // Flushes the video (a last send without a frame, then the last buffer freed) and ends the
  // runtime's instance. No sending pass runs by now: each holds a reference to the sender.
  ~TkvNewTekNDISend() override;

  // The sending pass: false without an instance, or once nobody but the pass holds the sender.
  bool PaintNextFrame() override;

 private:
  friend class TkvNewTekNDIAudioThread;

  // Opens the recording and starts the audio thread; false (everything stopped again) when
  // there is no sound server or its format is not one the converter takes.
  bool StartAudio();
  void StopAudio();
  // Fills one block (waiting samples first, then a recorded fragment, else silence) and sends
  // it; false when audio is off or the recording is lost.
  bool SendAudioBlock();
  // One frame period's work on the paint buffer's thread.
  bool SendVideoFrame();
  // Sends the newest frame, or the previous one again when none is waiting.
  void SendFrame();
  // Fills Buf (the format's size) from the frame: a BGRA frame of the format's size as it is,
  // one of another size fitted in (its aspect kept, centred, on black); any other black.
  void CopyFrameInto(const Ref<IkvPaintBufferData>& Data, uint8_t* Buf);
  void InitVideoFrame();
  void FlushVideo();

  const String FName;
  NDIlib_send_instance_t FNDISendPtr = nullptr;
  const TkvNewTekFormat FFormat;
  const TkvNewTekSettings FNewTekSettings;
  const uint32_t FFRameTime;
  std::atomic<uint32_t> FSourceClock{0};
  std::atomic<uint32_t> FFrameNo{0};
  std::atomic<uint32_t> FFrameFactor{1};
  int64_t FStartTime = 0;
  // The paint buffer's thread alone sends and frees frames: FNDIVideoFrame and its buffer are
  // its own (and the destructor's, once no pass runs).
  NDIlib_video_frame_v2_t FNDIVideoFrame;
  int32_t FVideoBufSize = 0;
  uint32_t FLastVideoTimeStamp = 0;
  int64_t FVideoSampleLength = 0;
  std::atomic<int64_t> FVideoTimeStamp{0};

  // Made by StartAudio before the audio thread starts, used by that thread alone and freed
  // by StopAudio after it ended.
  TThreadPtr<TkvNewTekNDIAudioThread> FAudioThread;
  std::atomic<bool> FAudioEnabled{false};
  NDIlib_audio_frame_v2_t FNDIAudioFrame;
  std::vector<float> FAudioBlock;
  Ref<IkvAudioContextData> FNDIAudioData;
  Ref<IkvAudioContextData> FAudioOverFlowData;
  uint32_t FAudioOverFlowAmt = 0;
  uint32_t FAudioBlockAlign = 0;
  int64_t FAudioPosition = 0;
  uint32_t FAudioBytesPerFrame = 0;
  uint32_t FNDIChannelStride = 0;
  uint32_t FLastSourceFrames = 0;
  // The recorded format (an FFmpeg sample format) and its record.
  int32_t FWFXAudioFormat = -1;
  TkvAudioContextFormat FWFX;
  std::unique_ptr<TPulseRecord> FCaptureClient;
  std::vector<uint8_t> FCaptureBuffer;
  std::unique_ptr<TkvFFmpegswr> FAudioSwrCtx;
  int64_t FAudioSampleLength = 0;
  std::atomic<int64_t> FAudioTimeStamp{0};
};
