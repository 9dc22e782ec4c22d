/*
 * Opens an FFmpeg decoder, on a VAAPI or VDPAU device where possible and in software otherwise,
 * and turns packets into frames. The static open methods lead through DoOpen to OpenCodec, which
 * builds the context, tries the hardware, retries without it and allocates the frames.
 * DecodePacket receives into pInFrame and leaves the usable picture at pOutFrame. FhwFormat ties
 * these steps together: -1 means software, and GetHWFormat may set it back to -1 when FFmpeg
 * negotiates the format.
 */
#include "KV.FFmpeg.CodecCtx.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
}

#include <algorithm>
#include <mutex>
#include <string>

#include "KV.FFmpeg.Decoder.h"
#include "KV.FFmpeg.Dependecies.h"
#include "System.SysUtils.h"

namespace {

// The device types tried, in order.
constexpr AVHWDeviceType HWDeviceTypes[] = {AV_HWDEVICE_TYPE_VAAPI, AV_HWDEVICE_TYPE_VDPAU};

struct TSeamHolder {
  std::mutex Lock;  // guards Seam
  TkvFFmpegStreamCodec::THWSeam Seam;
};

TSeamHolder& SeamHolder() {
  static TSeamHolder H;
  return H;
}

// Returns a copy, so the seam's functions run without the lock held and a swap in between does not
// affect a call under way.
TkvFFmpegStreamCodec::THWSeam CurrentSeam() {
  std::lock_guard<std::mutex> L(SeamHolder().Lock);
  return SeamHolder().Seam;
}

// The caller frees the returned dictionary. A Threads of 0 or less means "auto"; 4 gives "4" for a
// video decoder but "1" for a sound decoder.
AVDictionary* CodecOptions(const AVCodec* Decoder, int32_t Threads) {
  AVDictionary* Options = nullptr;
  // A sound decoder with frame threads hands each frame out a frame per thread late, the last ones
  // only at the drain: on a loaded machine they came after their time and the sink ran dry.
  if (Decoder && Decoder->type == AVMEDIA_TYPE_AUDIO) Threads = 1;
  av_dict_set(&Options, "threads", Threads > 0 ? std::to_string(Threads).c_str() : "auto", 0);
  av_dict_set(&Options, "refcounted_frames", "1", 0);
  return Options;
}

}  // namespace

TkvFFmpegCodecVideoParams TkvFFmpegCodecVideoParams::Create(int32_t Width, int32_t Height, int32_t PixelFormat) {
  return {Width, Height, PixelFormat};
}

void TkvFFmpegCodecVideoParams::ApplyTo(AVCodecContext* Context) const {
  Context->width = Width;
  Context->height = Height;
  if (PixelFormat != -1) Context->pix_fmt = static_cast<AVPixelFormat>(PixelFormat);
}

// With a hardware device attached, pix_fmt may name the device's surface format instead of the
// stream's, so it is not compared.
bool TkvFFmpegCodecVideoParams::Matches(const AVCodecContext* Context) const {
  return Context->width == Width && Context->height == Height &&
         (PixelFormat == -1 || Context->hw_device_ctx || Context->pix_fmt == PixelFormat);
}

bool DisableHWAccel() {
  // Looked up once, relative to the working directory; creating or deleting the file later has no
  // effect on the running process.
  static const bool Disabled = FileExists(u"disable_hwaccel");
  return Disabled;
}

// After the swap, Seam holds the previous functions, which the caller can pass back to restore
// them.
TkvFFmpegStreamCodec::THWSeam TkvFFmpegStreamCodec::SetHWSeam(THWSeam Seam) {
  std::lock_guard<std::mutex> L(SeamHolder().Lock);
  std::swap(SeamHolder().Seam, Seam);
  return Seam;
}

TkvFFmpegStreamCodec::~TkvFFmpegStreamCodec() { CloseCodec(); }

std::unique_ptr<TkvFFmpegStreamCodec> TkvFFmpegStreamCodec::OpenStreamCodec(const AVStream* Stream,
                                                                             int32_t Threads) {
  if (!Stream || !Stream->codecpar) return nullptr;
  return DoOpen(Stream->codecpar->codec_id, Stream->codecpar, {}, {}, Threads);
}

std::unique_ptr<TkvFFmpegStreamCodec> TkvFFmpegStreamCodec::OpenStreamCodec(int32_t CodecID) {
  return DoOpen(CodecID, nullptr, {}, {});
}

std::unique_ptr<TkvFFmpegStreamCodec> TkvFFmpegStreamCodec::OpenStreamCodec2(
    int32_t CodecID, const TkvFFmpegCodecVideoParams& VideoParams, const std::vector<uint8_t>& ExtraData) {
  return DoOpen(CodecID, nullptr, VideoParams, ExtraData);
}

std::unique_ptr<TkvFFmpegStreamCodec> TkvFFmpegStreamCodec::DoOpen(int32_t CodecID, const AVCodecParameters* Params,
                                                                   const TkvFFmpegCodecVideoParams& VideoParams,
                                                                   const std::vector<uint8_t>& ExtraData,
                                                                   int32_t Threads) {
  if (!TkvFFmpegDependecies::Loaded()) {
    FFmpegLogOnce("codec not loaded", u"FFmpegStreamCodec: the FFmpeg libraries are not loaded");
    return nullptr;
  }
  std::unique_ptr<TkvFFmpegStreamCodec> Codec(new TkvFFmpegStreamCodec);
  // Must be set before OpenCodec, which reads it for the options; ReopenWithOption uses it again
  // later.
  Codec->FThreads = Threads;
  if (!Codec->OpenCodec(CodecID, Params, VideoParams, ExtraData)) return nullptr;
  return Codec;
}

// A new context for Decoder with the stream parameters, for the first open and the software
// retry.
bool TkvFFmpegStreamCodec::PrepareContext(const AVCodec* Decoder, const AVCodecParameters* Params) {
  // Overwrites the pointer without freeing, so an earlier context must be closed first. On failure
  // the new context stays in FCodecCtx for OpenCodec to release through CloseCodec.
  FCodecCtx = avcodec_alloc_context3(Decoder);
  if (!FCodecCtx) return false;
  return !Params || avcodec_parameters_to_context(FCodecCtx, Params) >= 0;
}

bool TkvFFmpegStreamCodec::OpenCodec(int32_t CodecID, const AVCodecParameters* Params,
                                     const TkvFFmpegCodecVideoParams& VideoParams,
                                     const std::vector<uint8_t>& ExtraData) {
  FhwFormat = -1;
  const AVCodec* Decoder = avcodec_find_decoder(static_cast<AVCodecID>(CodecID));
  if (!Decoder) return false;
  const THWSeam Seam = CurrentSeam();
  auto Open = [&](AVDictionary** Options) {
    return Seam.OpenCodec ? Seam.OpenCodec(FCodecCtx, Decoder, Options) : avcodec_open2(FCodecCtx, Decoder, Options);
  };
  // Steps after the hardware set-up, repeated for the software retry.
  auto Finish = [&] {
    if (!Params && !VideoParams.IsEmpty()) VideoParams.ApplyTo(FCodecCtx);
    if (!ExtraData.empty() && !FCodecCtx->extradata) {
      const size_t L = ExtraData.size();
      // FFmpeg's readers may run past the end of the data, hence the zeroed padding, which
      // extradata_size does not count. The memory must come from FFmpeg's allocator because the
      // context frees it.
      FCodecCtx->extradata = static_cast<uint8_t*>(av_mallocz(L + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!FCodecCtx->extradata) return false;
      std::copy(ExtraData.begin(), ExtraData.end(), FCodecCtx->extradata);
      FCodecCtx->extradata_size = static_cast<int>(L);
    }
    return true;
  };

  AVDictionary* Options = CodecOptions(Decoder, FThreads);
  bool Ok = PrepareContext(Decoder, Params);
  if (Ok) {
    if (!DisableHWAccel() && CodecID != AV_CODEC_ID_VP8 && CodecID != AV_CODEC_ID_VP9) SetupHWDevice(Decoder);
    Ok = Finish() && Open(&Options) >= 0;
    // Retried only when a device was attached; otherwise the second attempt would repeat the
    // first. CloseCodec drops the device and the context with its get_format hook, and the options
    // are rebuilt because avcodec_open2 removes the entries it has used.
    if (!Ok && FhwCtx) {
      CloseCodec();
      av_dict_free(&Options);
      Options = CodecOptions(Decoder, FThreads);
      Ok = PrepareContext(Decoder, Params) && Finish() && Open(&Options) >= 0;
    }
  }
  av_dict_free(&Options);
  if (!Ok) {
    CloseCodec();
    return false;
  }
  // The format may have been declined during the open; this object's device reference is then of
  // no use. The context keeps its own until it is freed.
  if (FhwFormat == -1 && FhwCtx) av_buffer_unref(&FhwCtx);
  AllocFrames();
  return true;
}

// Takes the first device type that the decoder supports and for which a device can be created.
// When none qualifies, FhwCtx stays null and FhwFormat stays -1, so the open goes on in software.
void TkvFFmpegStreamCodec::SetupHWDevice(const AVCodec* Decoder) {
  const THWSeam Seam = CurrentSeam();
  for (const AVHWDeviceType Type : HWDeviceTypes) {
    const AVCodecHWConfig* Config = nullptr;
    for (int I = 0;; ++I) {
      const AVCodecHWConfig* C = avcodec_get_hw_config(Decoder, I);
      if (!C) break;
      if ((C->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) && C->device_type == Type) {
        Config = C;
        break;
      }
    }
    if (!Config) continue;
    AVBufferRef* Device = nullptr;
    const int Rc = Seam.CreateDevice ? Seam.CreateDevice(&Device, Type)
                                     : av_hwdevice_ctx_create(&Device, Type, nullptr, nullptr, 0);
    if (Rc < 0 || !Device) {
      av_buffer_unref(&Device);
      continue;
    }
    FhwCtx = Device;
    FhwFormat = Config->pix_fmt;
    // get_format is a plain C callback, so the object is reached through opaque and must stay at
    // this address as long as the context lives.
    FCodecCtx->opaque = this;
    FCodecCtx->get_format = [](AVCodecContext* Ctx, const AVPixelFormat* Formats) {
      return static_cast<AVPixelFormat>(GetHWFormat(Ctx, reinterpret_cast<const int*>(Formats)));
    };
    // A second reference: the context releases this one, CloseCodec the one in FhwCtx.
    FCodecCtx->hw_device_ctx = av_buffer_ref(FhwCtx);
    return;
  }
}

// With FhwFormat set to VAAPI, an offered list of VAAPI, YUV420P yields VAAPI. A list with only
// YUV420P sets FhwFormat to -1 and yields YUV420P, after which DecodePacket no longer transfers
// frames.
int TkvFFmpegStreamCodec::GetHWFormat(AVCodecContext* Context, const int* Formats) {
  auto* Self = static_cast<TkvFFmpegStreamCodec*>(Context->opaque);
  for (const int* F = Formats; *F != AV_PIX_FMT_NONE; ++F)
    if (*F == Self->FhwFormat) return *F;
  // The device cannot decode this stream: software from here on.
  Self->FhwFormat = -1;
  return Formats[0];
}

// The new context is opened completely before the old one is closed, so a failure leaves the
// present codec working. No hardware is set up, so a successful reopen always decodes in software.
// Frames still buffered in the old decoder are lost.
bool TkvFFmpegStreamCodec::ReopenWithOption(const AVCodecParameters* Params, const char* Key,
                                            const std::string& Value) {
  if (!Params) return false;
  const AVCodec* Decoder = avcodec_find_decoder(Params->codec_id);
  if (!Decoder) return false;
  AVCodecContext* Context = avcodec_alloc_context3(Decoder);
  if (!Context) return false;
  AVDictionary* Options = CodecOptions(Decoder, FThreads);
  if (Key) av_dict_set(&Options, Key, Value.c_str(), 0);
  bool Ok = avcodec_parameters_to_context(Context, Params) >= 0;
  // The packet time base is not part of AVCodecParameters, so it is carried over, and it has to be
  // read before CloseCodec frees the old context.
  if (Ok && FCodecCtx) Context->pkt_timebase = FCodecCtx->pkt_timebase;
  const THWSeam Seam = CurrentSeam();
  Ok = Ok &&
       (Seam.OpenCodec ? Seam.OpenCodec(Context, Decoder, &Options) : avcodec_open2(Context, Decoder, &Options)) >= 0;
  av_dict_free(&Options);
  if (!Ok) {
    avcodec_free_context(&Context);
    return false;
  }
  CloseCodec();
  FCodecCtx = Context;
  AllocFrames();
  return true;
}

// Works on a half-opened or already closed codec too: the FFmpeg calls accept null and reset the
// pointers.
void TkvFFmpegStreamCodec::CloseCodec() {
  FreeFrames();
  avcodec_free_context(&FCodecCtx);
  av_buffer_unref(&FhwCtx);
  FhwFormat = -1;
}

void TkvFFmpegStreamCodec::AllocFrames() {
  FreeFrames();  // the renderer allocates again on a codec that opened with its frames
  Frame = av_frame_alloc();
  // Depends on the negotiated format, so the frames are allocated after the open. In hardware mode
  // the decoder fills hwFrame and Frame takes the copy; in software Frame serves as both.
  if (FhwFormat != -1) hwFrame = av_frame_alloc();
  pInFrame = hwFrame ? hwFrame : Frame;
  pOutFrame = pInFrame;
}

void TkvFFmpegStreamCodec::FreeFrames() {
  av_frame_free(&Frame);
  av_frame_free(&hwFrame);
  pInFrame = nullptr;
  pOutFrame = nullptr;
}

int32_t TkvFFmpegStreamCodec::CodecID() const { return FCodecCtx ? FCodecCtx->codec_id : 0; }

// Returns a negative error, or the bytes taken: the whole packet or 0. For a 1200-byte packet
// arriving while a frame waits, the result is 0 with got_frame 1, and the same packet must be
// passed again; once accepted, it returns 1200. A null Packet drains the decoder.
int32_t TkvFFmpegStreamCodec::DecodePacket(const AVPacket* Packet, int32_t* got_frame) {
  *got_frame = 0;
  if (!FCodecCtx || !pInFrame) return AVERROR(EINVAL);
  auto Failed = [this](int Rc) {
    // After the end of a drain the decoder refuses input until it is flushed, so this makes it
    // ready for new packets.
    if (Rc == AVERROR_EOF) avcodec_flush_buffers(FCodecCtx);
    return Rc;
  };
  int32_t Result;
  int Rc = avcodec_receive_frame(FCodecCtx, pInFrame);
  if (Rc == 0) {
    *got_frame = 1;  // a frame was waiting: Packet stays to be sent
    Result = 0;
  } else if (Rc != AVERROR(EAGAIN)) {
    return Failed(Rc);
  } else {
    Rc = avcodec_send_packet(FCodecCtx, Packet);
    if (Rc != 0 && Rc != AVERROR(EAGAIN)) return Failed(Rc);
    // A decoder too busy for input has output ready: the packet is not taken (0), to be sent again.
    const bool Taken = Rc == 0;
    Rc = avcodec_receive_frame(FCodecCtx, pInFrame);
    if (Rc != 0 && Rc != AVERROR(EAGAIN)) return Failed(Rc);
    *got_frame = Rc == 0 ? 1 : 0;
    Result = Packet && Taken ? Packet->size : 0;
  }
  pOutFrame = pInFrame;
  // Checked for each frame, since a decoder opened with a device may still deliver software
  // frames; those go out as they are.
  if (*got_frame && FhwFormat != -1 && pInFrame->format == FhwFormat) {
    // Emptied first so that the transfer chooses the format and allocates new buffers. It moves
    // only picture data, so timestamps and other properties are copied separately. A failed
    // transfer drops the frame, yet the packet still counts as taken.
    av_frame_unref(Frame);
    if (av_hwframe_transfer_data(Frame, pInFrame, 0) < 0)
      *got_frame = 0;
    else
      av_frame_copy_props(Frame, pInFrame);
    pOutFrame = Frame;
  }
  return Result;
}

int32_t TkvFFmpegStreamCodec::DecodeSubtitlePacket(AVPacket* Packet, AVSubtitle* sub, int32_t* got_sub) {
  *got_sub = 0;
  if (!FCodecCtx || !Packet) return AVERROR(EINVAL);
  int GotSub = 0;
  const int Rc = avcodec_decode_subtitle2(FCodecCtx, sub, &GotSub, Packet);
  *got_sub = GotSub;
  // An empty packet asks for delayed subtitles; when none comes out, the drain is over and the
  // caller gets end of file instead of 0.
  if (Rc == 0 && GotSub == 0 && !Packet->data && Packet->size == 0) return AVERROR_EOF;
  return Rc;
}
