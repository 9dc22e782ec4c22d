/*
 * Publishes painted frames, and the computer's sound where the format asks for it, through one
 * sender instance. The constructor obtains the instance and then starts audio; without an instance
 * it stops there, and a sending pass ends at once. After that the audio thread fills and sends
 * blocks in SendAudioBlock while the paint buffer's thread sends frames in SendVideoFrame. The two
 * meet in the atomics FAudioEnabled and FAudioTimeStamp, which decide when a frame is due.
 * Teardown runs in the order audio, video flush, instance, because the earlier steps still send
 * through the instance.
 */
#include "KV.NewTekNDISend.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "KV.AudioContext.Data.h"
#include "KV.BitmapTypes.h"
#include "KV.FFmpegswr.h"
#include "KV.HighResTickCount.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

// At 48 kHz a block of 800 samples lasts 1/60 s, which is 8000 units of the 1/480000 s clocks.
constexpr uint32_t kBlockSamples = 800;
constexpr uint32_t kBlockRate = 48000;
// FFmpeg's sample formats: unsigned 8-bit, signed 16-bit, signed 32-bit, float, and float planar.
constexpr int32_t kSampleU8 = 0, kSampleS16 = 1, kSampleS32 = 2, kSampleFloat = 3, kSampleFloatPlanar = 8;
// The recording's fragment: 20 ms at 48 kHz.
constexpr uint32_t kCaptureFrames = 960;

// A value outside the four cases gives -1, which StartAudio's range test turns down.
int32_t SampleFormatOf(TPulseSampleFormat F) {
  switch (F) {
    case TPulseSampleFormat::U8: return kSampleU8;
    case TPulseSampleFormat::S16: return kSampleS16;
    case TPulseSampleFormat::S32: return kSampleS32;
    case TPulseSampleFormat::Float32: return kSampleFloat;
  }
  return -1;
}

// Rounds to whole milliseconds: 30000/1001 frames a second is 33.37 ms and gives 33, 60/1 gives
// 17. The video clock does not build on this value but takes its finer length from the rate
// itself.
uint32_t FrameTimeOf(const TkvNewTekSettings& S) {
  return uint32_t(std::lround(double(S.frame_rate_d) * 1000.0 / double(S.frame_rate_n)));
}

}  // namespace

const char* const TkvNewTekNDISend::ProductMetadata =
    "<ndi_product long_name=\"Lumorascene\" short_name=\"Lumorascene Presentation Software\" "
    "manufacturer=\"Korvane Development, Inc.\" version=\"1.000.000\" session=\"default\" model_name=\"S1\" "
    "serial=\"\"/>";

// The base class is built before the members, so its argument looks the settings up afresh instead
// of reading FNewTekSettings. FFRameTime may read that member because it is declared after it.
// FFormat falls back to format 0 when Format is out of range.
TkvNewTekNDISend::TkvNewTekNDISend(int32_t Format, const String& NDIName)
    : TkvPaintBuffer(FrameTimeOf(NewTekFormatToSettings(Format))),
      FName(NDIName),
      FFormat(TkvNewTekFormat(Format >= 0 && Format < NewTekFormatCount ? Format : 0)),
      FNewTekSettings(NewTekFormatToSettings(Format)),
      FFRameTime(FrameTimeOf(FNewTekSettings)) {
  SetSourceClock(FFRameTime);
  // 30000/1001 gives 1001 * 480000 / 30000 = 16016 units and 60/1 gives 8000. Both are whole, so
  // adding the length once per frame builds up no rounding drift against the audio clock.
  FVideoSampleLength =
      std::llround(double(FNewTekSettings.frame_rate_d) * 480000.0 / double(FNewTekSettings.frame_rate_n));
  FStartTime = HighResTickCountUS();
  // Create carries a bare pointer into this string, so it must stay alive through NDISendCreate.
  const std::string Name8 = UTF16ToUTF8(FName);
  NDIlib_send_create_t Create;
  Create.p_ndi_name = Name8.c_str();
  Create.p_groups = "";
  Create.clock_video = true;
  Create.clock_audio = true;
  FNDISendPtr = NDISendCreate(&Create);
  if (!FNDISendPtr) return;
  NDIlib_metadata_frame_t Meta;
  Meta.length = int32_t(std::strlen(ProductMetadata));
  Meta.timecode = NDIlib_send_timecode_synthesize;
  Meta.p_data = const_cast<char*>(ProductMetadata);
  NDISendAddConnectionMetadata(FNDISendPtr, &Meta);
  // A failed start leaves FAudioEnabled false, and video is then paced by sleeping.
  if (FNewTekSettings.audio_enabled) StartAudio();
  InitVideoFrame();
}

TkvNewTekNDISend::~TkvNewTekNDISend() {
  StopAudio();
  FlushVideo();
  // Nothing when the runtime's unload destroyed the instance already.
  NDISendDestroy(FNDISendPtr);
  FNDISendPtr = nullptr;
}

// The exchange stores and compares in one step, so setting the same value again leaves the frame
// counter alone. The factor is a whole division kept at 1 or more: a 33 ms period over a 16 ms
// source gives 2, a 17 ms period over 33 ms gives 0 and becomes 1. Zero is caught before the
// division.
void TkvNewTekNDISend::SetSourceClock(uint32_t Value) {
  if (FSourceClock.exchange(Value) == Value) return;
  FFrameNo.store(0);
  FFrameFactor.store(std::max<uint32_t>(1, Value == 0 ? 1 : FFRameTime / Value));
}

// Fills what stays the same for every frame; later only p_data changes. A null p_data means that
// no frame has been sent yet, which SendFrame checks.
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

void TkvNewTekNDIAudioThread::DoLoop() {
  while (!AbortThread() && FParent->SendAudioBlock()) {
  }
  // The recording was lost: video paces itself again rather than wait for a clock that stopped.
  if (!AbortThread()) FParent->FAudioEnabled.store(false);
}

bool TkvNewTekNDISend::StartAudio() {
  FCaptureClient = std::make_unique<TPulseRecord>();
  TPulseStreamSpec Ask;
  Ask.Format = TPulseSampleFormat::Float32;
  Ask.Rate = kBlockRate;
  Ask.Channels = 2;
  // 960 stereo float frames are 7680 bytes. The server may grant something else, so the sizes of
  // the source side below come from Granted().
  Ask.ChunkBytes = kCaptureFrames * 2 * 4;
  if (!FCaptureClient->Open("Lumorascene", "@DEFAULT_MONITOR@", Ask)) {
    StopAudio();
    return false;
  }
  // The recording's format as granted: PCM of 8, 16 or 32 bits, or float.
  const TPulseStreamSpec Got = FCaptureClient->Granted();
  FWFXAudioFormat = SampleFormatOf(Got.Format);
  // Zero channels would make the frame size used as a divisor in SendAudioBlock zero.
  if (FWFXAudioFormat < kSampleU8 || FWFXAudioFormat > kSampleFloat || Got.Channels == 0 || Got.Rate == 0) {
    StopAudio();
    return false;
  }
  FWFX = TkvAudioContextFormat::Create(FWFXAudioFormat, Got.Rate, Got.Channels, 0, kCaptureFrames, 20);
  const uint32_t SourceAlign = FWFX.BytesPerSample() * Got.Channels;
  // With 8 bytes a frame, a granted chunk of 7680 bytes is 960 frames. A chunk shorter than one
  // frame gives 0 and is refused, as the capture buffer would be empty.
  FLastSourceFrames = SourceAlign != 0 ? Got.ChunkBytes / SourceAlign : 0;
  if (FLastSourceFrames == 0) {
    StopAudio();
    return false;
  }
  FCaptureBuffer.assign(size_t(FLastSourceFrames) * SourceAlign, 0);

  const auto Channels = uint32_t(FNewTekSettings.no_channels);
  FNDIChannelStride = kBlockSamples * uint32_t(sizeof(float));
  FAudioBytesPerFrame = Channels * FNDIChannelStride;
  FAudioBlockAlign = uint32_t(sizeof(float)) * Channels;
  // The layout is planar: 800 samples of one channel, then 800 of the next, 3200 bytes apart. The
  // vector must not be resized while audio runs, because FNDIAudioFrame and FNDIAudioData both
  // hold its address.
  FAudioBlock.assign(size_t(Channels) * kBlockSamples, 0.0f);
  FNDIAudioFrame.sample_rate = int32_t(kBlockRate);
  FNDIAudioFrame.no_channels = int32_t(Channels);
  FNDIAudioFrame.no_samples = int32_t(kBlockSamples);
  FNDIAudioFrame.timecode = NDIlib_send_timecode_synthesize;
  FNDIAudioFrame.channel_stride_in_bytes = int32_t(FNDIChannelStride);
  FNDIAudioFrame.p_data = FAudioBlock.data();
  FAudioSampleLength = int64_t(kBlockSamples) * 480000 / kBlockRate;
  FAudioPosition = 0;

  const TkvAudioContextFormat Block =
      TkvAudioContextFormat::Create(kSampleFloatPlanar, kBlockRate, Channels, 0, 1024, 22);
  FNDIAudioData = Ref<IkvAudioContextData>(new TkvAudioContextData(
      Block, reinterpret_cast<uint8_t*>(FAudioBlock.data()), FAudioBytesPerFrame, FNDIChannelStride, kBlockSamples));
  // Room for a whole converted fragment and the converter's slack.
  FAudioOverFlowData = Ref<IkvAudioContextData>(new TkvAudioContextData(Block));
  if (!FAudioOverFlowData->AllocSamples(FLastSourceFrames * 2 + 64)) {
    StopAudio();
    return false;
  }
  FAudioOverFlowAmt = 0;
  FAudioSwrCtx = std::make_unique<TkvFFmpegswr>(Block);
  // On before the thread starts: a thread that found audio off would end its pass for good.
  FAudioEnabled.store(true);
  // Created suspended, so that the name is set before the loop begins.
  FAudioThread = TThread::Create<TkvNewTekNDIAudioThread>(true, this);
  FAudioThread->SetName(u"NDIAudio");
  FAudioThread->UnPauseThread();
  return true;
}

// Also serves StartAudio's failure paths, so it must cope with members that were not made yet.
// FNDIAudioData is let go before FAudioBlock is cleared, since it points into that memory.
void TkvNewTekNDISend::StopAudio() {
  FAudioEnabled.store(false);
  if (FAudioThread) {
    FAudioThread->SetAbortThread(true);
    TkvThread::DestroyNoWait(FAudioThread, 4000);
  }
  FCaptureClient.reset();
  FNDIAudioData = nullptr;
  FAudioOverFlowData = nullptr;
  FAudioOverFlowAmt = 0;
  FAudioBlock.clear();
  FNDIAudioFrame.p_data = nullptr;
  FCaptureBuffer.clear();
  FAudioSwrCtx.reset();
}

// Block and fragment sizes differ, so surplus samples wait in FAudioOverFlowData. With fragments
// that convert to 960 samples, the first block takes 800 and leaves 160; the second takes those
// and 640 of the next fragment, leaving 320. Six blocks use up five fragments.
bool TkvNewTekNDISend::SendAudioBlock() {
  if (!FAudioEnabled.load() || !FCaptureClient || !FNDIAudioData) return false;
  uint32_t Pos = 0;
  while (Pos < kBlockSamples) {
    if (FAudioOverFlowAmt > 0) {
      const uint32_t N = std::min(FAudioOverFlowAmt, kBlockSamples - Pos);
      FNDIAudioData->CopyFrom(FAudioOverFlowData, 0, Pos, N);
      Pos += N;
      FAudioOverFlowAmt -= N;
      // Moves the remainder to the front, so that waiting samples start at index 0 for the next
      // block.
      if (FAudioOverFlowAmt > 0) FAudioOverFlowData->CopyFrom(FAudioOverFlowData, N, 0, FAudioOverFlowAmt);
      continue;
    }
    const int64_t Bytes = FCaptureClient->Read(FCaptureBuffer.data(), FCaptureBuffer.size());
    // A block filled in part is dropped here, and DoLoop then turns audio off.
    if (Bytes < 0) return false;
    const uint32_t SourceAlign = FWFX.BytesPerSample() * FWFX.Channels;
    const auto Frames = uint32_t(uint64_t(Bytes) / SourceAlign);
    // The block is still sent, so the audio clock moves on and video does not stall in silence.
    if (Frames == 0) {
      // Nothing recorded yet: the rest of the block is silence.
      FNDIAudioData->AddSilence2(Pos, kBlockSamples - Pos);
      break;
    }
    const Ref<IkvAudioContextData> Packet(
        new TkvAudioContextData(FWFX, FCaptureBuffer.data(), Frames * SourceAlign, 0, Frames));
    const Ref<IkvAudioContextData> Converted = FAudioSwrCtx->ScaleAudio(Packet, Frames);
    if (!Converted) continue;
    const uint32_t Got = Converted->SampleCapacity();
    const uint32_t N = std::min(Got, kBlockSamples - Pos);
    FNDIAudioData->CopyFrom(Converted, 0, Pos, N);
    Pos += N;
    // The waiting samples were used up before this fragment was read, so writing from index 0
    // overwrites nothing still needed.
    if (Got > N) FAudioOverFlowAmt = FAudioOverFlowData->CopyFrom(Converted, N, 0, Got - N);
  }
  FAudioPosition += kBlockSamples;
  // With the audio clock on, the runtime returns when the block is due.
  NDISendAudio(FNDISendPtr, &FNDIAudioFrame);
  // Counted only after the send has returned, so video does not see the block's time before then.
  FAudioTimeStamp.fetch_add(FAudioSampleLength);
  return true;
}

bool TkvNewTekNDISend::PaintNextFrame() {
  // Only the pass itself holds the sender: end the pass so that the sender can go.
  if (RefCount() <= 1) return false;
  return SendVideoFrame();
}

bool TkvNewTekNDISend::SendVideoFrame() {
  if (!FNDISendPtr) return false;
  if (TThread* T = TThread::CurrentThread(); T && T->Priority() != tpTimeCritical) T->SetPriority(tpTimeCritical);
  // Both clocks start at 0, so the first frame leaves at once. With 16016 units a frame and 8000 a
  // block, the second frame waits for the third block (24000) and the third frame, due at 32032,
  // for the fifth (40000). The lateness does not add up, because the video clock advances by its
  // own length and not to the audio time.
  if (FAudioEnabled.load()) {
    // Paced by the audio clock: a frame once the blocks sent have reached the video clock.
    if (FAudioTimeStamp.load() >= FVideoTimeStamp.load()) {
      SendFrame();
      FVideoTimeStamp.fetch_add(FVideoSampleLength);
    } else {
      std::this_thread::yield();
    }
    return true;
  }
  SendFrame();
  FVideoTimeStamp.fetch_add(FVideoSampleLength);
  std::this_thread::sleep_for(std::chrono::milliseconds(FFRameTime));
  return true;
}

// Each new frame gets a buffer of its own, as the runtime may still be reading the previous one.
// If the allocation fails, p_data is unchanged and the previous frame is sent again.
void TkvNewTekNDISend::SendFrame() {
  try {
    uint8_t* Previous = FNDIVideoFrame.p_data;
    bool NewBuffer = false;
    if (const Ref<IkvPaintBufferData> Data = DequeueFrame()) {
      MapFrame(Data, true);
      auto* Buf = static_cast<uint8_t*>(std::malloc(size_t(FVideoBufSize)));
      if (Buf) {
        CopyFrameInto(Data, Buf);
        FLastVideoTimeStamp = Data->GetTimeStamp();
        FNDIVideoFrame.p_data = Buf;
        NewBuffer = true;
      }
    }
    if (!FNDIVideoFrame.p_data) return;
    NDISendVideoAsync(FNDISendPtr, &FNDIVideoFrame);
    // The runtime reads an asynchronous frame until the next call: the previous buffer goes
    // only now, and only when this call sent another one (a frame sent again is still in use).
    if (NewBuffer) std::free(Previous);
  } catch (...) {
    // A frame that cannot be sent is dropped; the next one is tried.
  }
}

void TkvNewTekNDISend::CopyFrameInto(const Ref<IkvPaintBufferData>& Data, uint8_t* Buf) {
  const int32_t Stride = FNDIVideoFrame.line_stride_in_bytes;
  const int32_t XRes = FNDIVideoFrame.xres, YRes = FNDIVideoFrame.yres;
  const auto* Src = static_cast<const uint8_t*>(Data->GetBuffer());
  const int32_t W = Data->GetWidth(), H = Data->GetHeight(), Pitch = Data->GetPitch();
  // Only BGRA rows are sent: any other format (or a pitch shorter than a BGRA row) is black.
  if (!Src || W <= 0 || H <= 0 || Data->GetFormat() != TPixelFormat::BGRA || Pitch < W * 4) {
    std::memset(Buf, 0, size_t(FVideoBufSize));
    return;
  }
  if (W == XRes && H == YRes) {
    // Equal pitches allow one copy; otherwise the source rows carry padding that must be skipped.
    // The pitch test above guarantees that each source row holds a full Stride of bytes.
    if (Pitch == Stride) {
      std::memcpy(Buf, Src, size_t(FVideoBufSize));
    } else {
      for (int32_t y = 0; y < YRes; ++y)
        std::memcpy(Buf + size_t(y) * size_t(Stride), Src + size_t(y) * size_t(Pitch), size_t(Stride));
    }
    return;
  }
  // Another size: fitted into the format's, its aspect kept and centred on black.
  std::memset(Buf, 0, size_t(FVideoBufSize));
  // A 1024x768 frame in 1920x1080 takes the smaller of 1.875 and 1.40625, giving 1440x1080 with
  // Left 240 and Top 0. The clamps keep very flat frames drawable: 10000x1 would round to a height
  // of 0 and gets 1.
  const double Scale = std::min(double(XRes) / W, double(YRes) / H);
  const int32_t FitW = std::clamp(int32_t(std::lround(W * Scale)), 1, XRes);
  const int32_t FitH = std::clamp(int32_t(std::lround(H * Scale)), 1, YRes);
  const int32_t Left = (XRes - FitW) / 2, Top = (YRes - FitH) / 2;
  const TkvBitmapData From =
      TkvBitmapData::Create(const_cast<uint8_t*>(Src), Pitch, W, H, TPixelFormat::BGRA);
  // Starts at the fitted picture's top left pixel but keeps the full row stride, so the bars
  // around it stay black.
  const TkvBitmapData Into = TkvBitmapData::Create(Buf + size_t(Top) * size_t(Stride) + size_t(Left) * 4, Stride,
                                                   FitW, FitH, TPixelFormat::BGRA);
  // A failed scaling may leave part of a picture, so the whole buffer is blacked again.
  if (!ScaleBitmapData(Into, From, rqMedium)) std::memset(Buf, 0, size_t(FVideoBufSize));
}

// The send must come before the free, since the runtime may still be reading the last asynchronous
// frame. Freeing null when no frame was sent does nothing, and clearing p_data prevents a second
// free.
void TkvNewTekNDISend::FlushVideo() {
  NDISendVideo(FNDISendPtr, nullptr);
  std::free(FNDIVideoFrame.p_data);
  FNDIVideoFrame.p_data = nullptr;
}
