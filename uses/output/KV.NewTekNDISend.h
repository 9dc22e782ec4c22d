// An output published on the network video link: a paint buffer whose consumer thread sends
// the newest frame at the format's frame rate through the runtime bound by KV.NewTekNDI. Runs
// on that runtime (when one is installed in "NDI/"); without it the sender has no instance and
// sends nothing.
//
// Video leaves on the paint buffer's thread, one frame per frame period: it sleeps a frame
// period after each frame. The sending pass ends once the sender's last outside reference has
// gone, so that the pass's own reference lets the sender go.
#pragma once

#include <atomic>
#include <cstdint>

#include "KV.NewTekFormat.h"
#include "KV.NewTekNDI.h"
#include "KV.PaintBuffer.h"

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

 protected:
  // Flushes the video (a last send without a frame, then the last buffer freed) and ends the
  // runtime's instance. No sending pass runs by now: each holds a reference to the sender.
  ~TkvNewTekNDISend() override;

  // The sending pass: false without an instance, or once nobody but the pass holds the sender.
  bool PaintNextFrame() override;

 private:
  // One frame period's work on the paint buffer's thread.
  bool SendVideoFrame();
  // Sends the newest frame, or the previous one again when none is waiting.
  void SendFrame();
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
};
