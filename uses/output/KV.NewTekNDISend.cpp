#include "KV.NewTekNDISend.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "KV.HighResTickCount.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

uint32_t FrameTimeOf(const TkvNewTekSettings& S) {
  return uint32_t(std::lround(double(S.frame_rate_d) * 1000.0 / double(S.frame_rate_n)));
}

}  // namespace

const char* const TkvNewTekNDISend::ProductMetadata =
    "<ndi_product long_name=\"Lumorascene\" short_name=\"Lumorascene Presentation Software\" "
    "manufacturer=\"Korvane Development, Inc.\" version=\"1.000.000\" session=\"default\" model_name=\"S1\" "
    "serial=\"\"/>";

TkvNewTekNDISend::TkvNewTekNDISend(int32_t Format, const String& NDIName)
    : TkvPaintBuffer(FrameTimeOf(NewTekFormatToSettings(Format))),
      FName(NDIName),
      FFormat(TkvNewTekFormat(Format >= 0 && Format < NewTekFormatCount ? Format : 0)),
      FNewTekSettings(NewTekFormatToSettings(Format)),
      FFRameTime(FrameTimeOf(FNewTekSettings)) {
  SetSourceClock(FFRameTime);
  FVideoSampleLength =
      std::llround(double(FNewTekSettings.frame_rate_d) * 480000.0 / double(FNewTekSettings.frame_rate_n));
  FStartTime = HighResTickCountUS();
  if (!NDIRuntimeLoaded()) return;
  const std::string Name8 = UTF16ToUTF8(FName);
  NDIlib_send_create_t Create;
  Create.p_ndi_name = Name8.c_str();
  Create.p_groups = "";
  Create.clock_video = true;
  Create.clock_audio = true;
  FNDISendPtr = NDIlib_send_create(&Create);
  if (!FNDISendPtr) return;
  NDIlib_metadata_frame_t Meta;
  Meta.length = int32_t(std::strlen(ProductMetadata));
  Meta.timecode = NDIlib_send_timecode_synthesize;
  Meta.p_data = const_cast<char*>(ProductMetadata);
  NDIlib_send_add_connection_metadata(FNDISendPtr, &Meta);
  InitVideoFrame();
}

TkvNewTekNDISend::~TkvNewTekNDISend() {
  FlushVideo();
  if (FNDISendPtr && NDIRuntimeLoaded()) NDIlib_send_destroy(FNDISendPtr);
  FNDISendPtr = nullptr;
}

void TkvNewTekNDISend::SetSourceClock(uint32_t Value) {
  if (FSourceClock.exchange(Value) == Value) return;
  FFrameNo.store(0);
  FFrameFactor.store(std::max<uint32_t>(1, Value == 0 ? 1 : FFRameTime / Value));
}

void TkvNewTekNDISend::InitVideoFrame() {
  FNDIVideoFrame.xres = FNewTekSettings.xres;
  FNDIVideoFrame.yres = FNewTekSettings.yres;
  FNDIVideoFrame.FourCC = NDIlib_FourCC_type_BGRA;
  FNDIVideoFrame.frame_rate_N = FNewTekSettings.frame_rate_n;
  FNDIVideoFrame.frame_rate_D = FNewTekSettings.frame_rate_d;
  FNDIVideoFrame.picture_aspect_ratio = float(FNewTekSettings.xres) / float(FNewTekSettings.yres);
  FNDIVideoFrame.frame_format_type = NDIlib_frame_format_type_progressive;
  FNDIVideoFrame.timecode = NDIlib_send_timecode_synthesize;
  FNDIVideoFrame.line_stride_in_bytes = FNewTekSettings.xres * 4;
  FNDIVideoFrame.p_data = nullptr;
  FVideoBufSize = FNewTekSettings.xres * FNewTekSettings.yres * 4;
}

bool TkvNewTekNDISend::PaintNextFrame() {
  // Only the pass itself holds the sender: end the pass so that the sender can go.
  if (RefCount() <= 1) return false;
  return SendVideoFrame();
}

bool TkvNewTekNDISend::SendVideoFrame() {
  if (!FNDISendPtr) return false;
  if (TThread* T = TThread::CurrentThread(); T && T->Priority() != tpTimeCritical) T->SetPriority(tpTimeCritical);
  SendFrame();
  FVideoTimeStamp.fetch_add(FVideoSampleLength);
  std::this_thread::sleep_for(std::chrono::milliseconds(FFRameTime));
  return true;
}

void TkvNewTekNDISend::SendFrame() {
  try {
    uint8_t* Previous = FNDIVideoFrame.p_data;
    bool NewBuffer = false;
    if (const Ref<IkvPaintBufferData> Data = DequeueFrame()) {
      MapFrame(Data, true);
      auto* Buf = static_cast<uint8_t*>(std::malloc(size_t(FVideoBufSize)));
      if (Buf) {
        const int32_t Stride = FNDIVideoFrame.line_stride_in_bytes;
        const auto* Src = static_cast<const uint8_t*>(Data->GetBuffer());
        if (Src && Data->GetWidth() == FNDIVideoFrame.xres && Data->GetHeight() == FNDIVideoFrame.yres &&
            Data->GetFormat() != TPixelFormat::None) {
          const int32_t Pitch = Data->GetPitch();
          if (Pitch == Stride) {
            std::memcpy(Buf, Src, size_t(FVideoBufSize));
          } else {
            for (int32_t y = 0; y < FNDIVideoFrame.yres; ++y)
              std::memcpy(Buf + size_t(y) * size_t(Stride), Src + size_t(y) * size_t(Pitch), size_t(Stride));
          }
        } else {
          std::memset(Buf, 0, size_t(FVideoBufSize));
        }
        FLastVideoTimeStamp = Data->GetTimeStamp();
        FNDIVideoFrame.p_data = Buf;
        NewBuffer = true;
      }
    }
    if (!FNDIVideoFrame.p_data) return;
    NDIlib_send_send_video_async_v2(FNDISendPtr, &FNDIVideoFrame);
    // The runtime reads an asynchronous frame until the next call: the previous buffer goes
    // only now, and only when this call sent another one (a frame sent again is still in use).
    if (NewBuffer) std::free(Previous);
  } catch (...) {
    // A frame that cannot be sent is dropped; the next one is tried.
  }
}

void TkvNewTekNDISend::FlushVideo() {
  if (FNDISendPtr && NDIRuntimeLoaded()) NDIlib_send_send_video_v2(FNDISendPtr, nullptr);
  std::free(FNDIVideoFrame.p_data);
  FNDIVideoFrame.p_data = nullptr;
}
