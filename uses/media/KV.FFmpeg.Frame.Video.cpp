#include "KV.FFmpeg.Frame.Video.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "KV.BitmapTypes.h"
#include "KV.FFmpeg.CodecCtx.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// Size / Divisor rounded, saturating at the 32-bit limit (a texture that large is refused).
int32_t StretchedSize(int32_t Size, float Divisor) {
  const double V = std::round(double(Size) / double(Divisor));
  if (!(V < double(INT32_MAX))) return INT32_MAX;
  return V < 0 ? 0 : int32_t(V);
}

// One plane as the scaler reads it: Rows rows of RowBytes bytes, Pitch apart, from Offset.
struct TPlaneSpan {
  int64_t Offset;
  int64_t Pitch;
  int64_t Rows;
  int64_t RowBytes;
  int64_t End() const { return Rows > 0 ? Offset + (Rows - 1) * Pitch + RowBytes : Offset; }
};

// Gives the converter the picture's colour matrix and range (a YUV source), where they differ from
// what it has: the scaler assumes BT.601 in limited range (full range for the JPEG formats), so a
// BT.709 or full-range picture would come out with its colours shifted. The rest of the
// converter's details (the RGB side, brightness, contrast, saturation) stay as they are.
void UseColorDetails(SwsContext* Sws, AVPixelFormat Src, int32_t Matrix, int32_t Range) {
  int *InvTable = nullptr, *Table = nullptr;
  int SrcRange = 0, DstRange = 0, Brightness = 0, Contrast = 0, Saturation = 0;
  if (sws_getColorspaceDetails(Sws, &InvTable, &SrcRange, &Table, &DstRange, &Brightness, &Contrast, &Saturation) < 0)
    return;
  const bool JpegFormat = Src == AV_PIX_FMT_YUVJ420P || Src == AV_PIX_FMT_YUVJ422P || Src == AV_PIX_FMT_YUVJ444P ||
                          Src == AV_PIX_FMT_YUVJ440P || Src == AV_PIX_FMT_YUVJ411P;
  const int WantRange = JpegFormat || Range == AVCOL_RANGE_JPEG ? 1 : 0;
  const int* Want = sws_getCoefficients(Matrix == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : Matrix);
  if (WantRange == SrcRange && InvTable && std::memcmp(InvTable, Want, 4 * sizeof(int)) == 0) return;
  sws_setColorspaceDetails(Sws, Want, WantRange, Table, DstRange, Brightness, Contrast, Saturation);
}

// Pixels the scaler's widest vector loop writes at once.
constexpr int32_t kScalerGroup = 32;

}  // namespace

void TkvFFmpegFrameVideo::TScratch::Ensure(size_t Bytes) {
  if (Bytes <= Size) return;
  av_freep(&Data);
  Size = 0;
  Data = static_cast<uint8_t*>(av_malloc(Bytes));
  if (!Data) throw std::bad_alloc();
  Size = Bytes;
}

TkvFFmpegFrameVideo::TScratch::~TScratch() { av_freep(&Data); }

TkvFFmpegFrameVideo::TkvFFmpegFrameVideo() : FFrameEvent(new TkvEventObj(false)) {}

TkvFFmpegFrameVideo::~TkvFFmpegFrameVideo() {
  ClearTextureList();
  sws_freeContext(FSwsCtx);
}

TPointF TkvFFmpegFrameVideo::CalculateStretchDivisor(TAVRational SampleAspectRatio, int32_t Width, int32_t Height) {
  if (SampleAspectRatio.num == 0 || SampleAspectRatio.den == 0) return TPointF{0, 0};
  const float R = float(SampleAspectRatio.num) / float(SampleAspectRatio.den);
  if (int64_t(SampleAspectRatio.num) * Height > int64_t(SampleAspectRatio.den) * Width) return TPointF{R, 0};
  return TPointF{0, R};
}

void TkvFFmpegFrameVideo::CopyAlphaPlane(const uint8_t* Alpha, int32_t AlphaStep, int32_t AlphaRows, uint8_t* Dest,
                                         int32_t DestPitch, int32_t TextureWidth, int32_t TextureHeight) {
  if (!Alpha || !Dest) return;
  const int32_t Cols = std::min(AlphaStep, TextureWidth);
  const int32_t Rows = std::min(AlphaRows, TextureHeight);
  for (int32_t Y = 0; Y < Rows; ++Y) {
    const uint8_t* Src = Alpha + int64_t(Y) * AlphaStep;
    uint8_t* Dst = Dest + int64_t(Y) * DestPitch + 3;
    for (int32_t X = 0; X < Cols; ++X) Dst[int64_t(X) * 4] = Src[X];
  }
}

void TkvFFmpegFrameVideo::DeviceLost() { ClearTextureList(); }

void TkvFFmpegFrameVideo::ClearTextureList() {
  std::vector<Ref<IInterface>> Released;
  {
    std::lock_guard<std::mutex> G(FTextureList.Lock);
    Released.swap(FTextureList.Items);
  }
  // The references go outside the list's lock: a texture's last release may reach its context.
}

void TkvFFmpegFrameVideo::ResetFrameEvent() { FFrameEvent->ResetEvent(); }
void TkvFFmpegFrameVideo::SetFrameEvent() { FFrameEvent->SetEvent(); }
bool TkvFFmpegFrameVideo::WaitForFrameEvent(uint32_t TimeOut) { return FFrameEvent->WaitForSet(TimeOut); }

std::vector<uint8_t> TkvFFmpegFrameVideo::GetExtradata() { return FExtradata; }
void TkvFFmpegFrameVideo::SetExtradata(const std::vector<uint8_t>& Value) { FExtradata = Value; }

void TkvFFmpegFrameVideo::UpdateDecodeData(const AVFrame* pFrame, const AVFrame* pFrameA, TkvFPVRDecodeData& D) {
  if (!pFrame) return;
  for (int I = 0; I < 8; ++I) {
    D.Pict.data[I] = pFrame->data[I];
    D.Pict.linesize[I] = pFrame->linesize[I];
  }
  D.Width = D.DisplayWidth = pFrame->width;
  D.Height = D.DisplayHeight = pFrame->height;
  D.PixelFormat = pFrame->format;
  D.SAR = TAVRational{pFrame->sample_aspect_ratio.num, pFrame->sample_aspect_ratio.den};
  D.AlphaData = nullptr;
  D.AlphaSize = 0;
  D.Stretch = CalculateStretchDivisor(D.SAR, D.Width, D.Height);
  if (D.Stretch.X > 0) D.DisplayWidth = StretchedSize(D.Width, D.Stretch.X);
  if (D.Stretch.Y > 0) D.DisplayHeight = StretchedSize(D.Height, D.Stretch.Y);
  D.pts = pFrame->pts != AV_NOPTS_VALUE ? pFrame->pts : pFrame->best_effort_timestamp;
  D.pkt_duration = pFrame->pkt_duration;
  D.ColorMatrix = pFrame->colorspace;
  D.ColorRange = pFrame->color_range;
  // The alpha stream's luma is read as the fourth plane for the whole picture, so it is used only
  // when it covers it.
  if (pFrameA && pFrameA->data[0] && pFrameA->width >= pFrame->width && pFrameA->height >= pFrame->height) {
    D.Pict.data[3] = pFrameA->data[0];
    D.Pict.linesize[3] = pFrameA->linesize[0];
    D.PixelFormat = AV_PIX_FMT_YUVA420P;
  }
}

void TkvFFmpegFrameVideo::CreateTexture(const Ref<IkvContext>& Context, TkvFPVRDecodeData& D,
                                        Ref<IkvTexture>& Texture) {
  Ref<IkvTexture> T;
  if (Context && D.DisplayWidth > 0 && D.DisplayHeight > 0)
    T = Context->GetTextureFromBuffer(uint32_t(D.DisplayWidth), uint32_t(D.DisplayHeight), {rtTexture, rtLockable},
                                      &FTextureList);
  if (!T) {
    Texture = nullptr;
    SetFrameEvent();
    return;
  }
  const bool HasPicture = D.Pict.linesize[0] != 0 && D.Width > 0 && D.Height > 0;
  bool Converts = false;
  if (HasPicture) {
    // The scaler asserts on formats it does not know, so those never reach it.
    const auto Src = AVPixelFormat(D.PixelFormat);
    const auto Dst = AVPixelFormat(PixelFormatToAVPixelFormat(T->GetPixelFormat()));
    if (sws_isSupportedInput(Src) > 0 && sws_isSupportedOutput(Dst) > 0) {
      // The fast path halves the chroma across a row on its way to packed RGB; a picture that
      // carries full chroma (4:4:4) keeps it, as the scaler keeps it in its other modes.
      const AVPixFmtDescriptor* Desc = av_pix_fmt_desc_get(Src);
      const bool FullChroma =
          Desc && !(Desc->flags & AV_PIX_FMT_FLAG_RGB) && Desc->nb_components >= 3 && Desc->log2_chroma_w == 0;
      FSwsCtx =
          sws_getCachedContext(FSwsCtx, D.Width, D.Height, Src, D.DisplayWidth, D.DisplayHeight, Dst,
                               SWS_FAST_BILINEAR | (FullChroma ? SWS_FULL_CHR_H_INT : 0), nullptr, nullptr, nullptr);
      Converts = FSwsCtx != nullptr;
      if (Converts && Desc && !(Desc->flags & AV_PIX_FMT_FLAG_RGB) && Desc->nb_components >= 3)
        UseColorDetails(FSwsCtx, Src, D.ColorMatrix, D.ColorRange);
    }
  }
  if (Ref<IkvTextureLock> Lock = T->LockRect(nullptr, {tlfDiscard, tlfNoSysLock})) {
    TkvBitmapData BD = TkvBitmapData::Create(*Lock);
    if (!Converts || !BD.Data) {
      // No picture, or one the scaler cannot read: transparent black.
      BD.Clear();
    } else {
      uint8_t* Dest = static_cast<uint8_t*>(BD.Data);
      int32_t Pitch = BD.Pitch;
      if (D.Flip) {
        Dest += int64_t(BD.Height - 1) * Pitch;
        Pitch = -Pitch;
      }
      // The scaler's vector loops write whole groups of pixels, past the end of a row whose width is
      // not a multiple of the group (and so past the lock's memory on its last row): such widths go
      // through a padded buffer of our own.
      const bool Direct = BD.Width % kScalerGroup == 0;
      const int64_t ScratchPitch = (int64_t(BD.Width) * 4 + kScalerGroup * 4 + 63) / 64 * 64;
      if (!Direct) FScratch.Ensure(size_t(ScratchPitch) * size_t(BD.Height));
      uint8_t* DstSlice[4] = {Direct ? Dest : FScratch.Data, nullptr, nullptr, nullptr};
      int DstStride[4] = {Direct ? Pitch : int(ScratchPitch), 0, 0, 0};
      sws_scale(FSwsCtx, const_cast<const uint8_t* const*>(D.Pict.data), D.Pict.linesize, 0, D.Height, DstSlice,
                DstStride);
      if (!Direct)
        for (int32_t Y = 0; Y < BD.Height; ++Y)
          std::memcpy(Dest + int64_t(Y) * Pitch, FScratch.Data + Y * ScratchPitch, size_t(BD.Width) * 4);
      if (D.AlphaData) CopyAlphaPlane(D.AlphaData, D.AlphaSize, D.Height, Dest, Pitch, BD.Width, BD.Height);
    }
  }
  Texture = T;
  SetFrameEvent();
}

bool TkvFFmpegFrameVideo::DecodeVideo(int32_t CodecId, TkvFPVRDecodeData& D, const void* Data, int32_t Size) {
  if (!Data || Size <= 0) return false;
  const TkvFFmpegCodecVideoParams Params = TkvFFmpegCodecVideoParams::Create(D.Width, D.Height, D.PixelFormat);
  if (!FCodecCtx || FCodecCtx->CodecID() != CodecId ||
      (D.Width != 0 && D.Height != 0 && !Params.Matches(FCodecCtx->CodecCtx()))) {
    FCodecCtx.reset();
    FCodecCtx = TkvFFmpegStreamCodec::OpenStreamCodec2(CodecId, Params, FExtradata);
    if (!FCodecCtx) return false;
  }
  FBuffer.assign(size_t(Size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  std::memcpy(FBuffer.data(), Data, size_t(Size));
  AVPacket* Packet = av_packet_alloc();
  if (!Packet) return false;
  Packet->data = FBuffer.data();
  Packet->size = Size;
  Packet->pts = D.pts;
  int32_t GotFrame = 0;
  const int32_t Ret = FCodecCtx->DecodePacket(Packet, &GotFrame);
  av_packet_free(&Packet);
  if (Ret < 0 || GotFrame == 0 || !FCodecCtx->pOutFrame) return false;
  UpdateDecodeData(FCodecCtx->pOutFrame, nullptr, D);
  return true;
}

void TkvFFmpegFrameVideo::DecodeFeedBuffer(const void* Data, int32_t LineSize, int32_t Size,
                                           const Ref<IkvContext>& Context, TkvFPVRDecodeData& D,
                                           Ref<IkvTexture>& Texture) {
  if (D.UseCurrentPictData) {
    CreateTexture(Context, D, Texture);
    return;
  }
  D.Pict = TAVPicture();
  if (Size == 0 || !Data) {
    CreateTexture(Context, D, Texture);
    return;
  }
  if (D.ColorSpace == vfRGBX || D.ColorSpace == vfARGB || D.ColorSpace == vfRGB24) D.Flip = !D.DesiredFlip;

  const int64_t W = D.Width, H = D.Height;
  auto* Base = static_cast<uint8_t*>(const_cast<void*>(Data));
  TPlaneSpan Spans[3] = {};
  int Planes = 0;
  auto Pitch = [&](int64_t MinRow) { return std::max<int64_t>(LineSize, MinRow); };
  switch (D.ColorSpace) {
    case vfI420:
    case vfYV12: {
      const int64_t P = Pitch(W), CP = P / 2, CW = (W + 1) / 2, CH = (H + 1) / 2;
      Spans[0] = {0, P, H, W};
      Spans[1] = {P * H, CP, CH, CW};
      Spans[2] = {P * H + CP * CH, CP, CH, CW};
      Planes = 3;
      break;
    }
    case vfNV12: {
      const int64_t P = Pitch(W);
      Spans[0] = {0, P, H, W};
      Spans[1] = {P * H, P, (H + 1) / 2, 2 * ((W + 1) / 2)};
      Planes = 2;
      break;
    }
    case vfHDYC:
    case vfUYVY:
    case vfYUY2:
    case vfYVYU:
      // A 4:2:2 pair is four bytes: an odd width reads a whole last pair.
      Spans[0] = {0, Pitch(2 * W), H, 4 * ((W + 1) / 2)};
      Planes = 1;
      break;
    case vfBGRX:
    case vfRGBX:
    case vfARGB:
      Spans[0] = {0, Pitch(4 * W), H, 4 * W};
      Planes = 1;
      break;
    case vfRGB24:
      Spans[0] = {0, Pitch(3 * W), H, 3 * W};
      Planes = 1;
      break;
    case vfY800:
      Spans[0] = {0, Pitch(W), H, W};
      Planes = 1;
      break;
    case vfMJPG:
    case vfH265:
    case vfH264:
    case vfV210: {
      const int32_t Codec = D.ColorSpace == vfMJPG   ? AV_CODEC_ID_MJPEG
                            : D.ColorSpace == vfH265 ? AV_CODEC_ID_HEVC
                            : D.ColorSpace == vfH264 ? AV_CODEC_ID_H264
                                                     : AV_CODEC_ID_V210;
      if (!DecodeVideo(Codec, D, Data, Size)) return;
      CreateTexture(Context, D, Texture);
      return;
    }
    case vfUnknown:
    case vfR210: break;
  }
  bool Fits = Planes > 0 && W > 0 && H > 0 && Spans[0].Pitch <= INT32_MAX;
  for (int I = 0; I < Planes && Fits; ++I) Fits = Spans[I].End() <= Size;
  if (Fits && Spans[Planes - 1].RowBytes % (kScalerGroup * 2) != 0) {
    // The scaler's vector loops read whole groups of pixels, past the end of the last row when its
    // length is not a multiple of the group: such buffers are read from a padded copy.
    const int64_t End = Spans[Planes - 1].End();
    FBuffer.assign(size_t(End) + kScalerGroup * 4 + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(FBuffer.data(), Base, size_t(End));
    Base = FBuffer.data();
  }
  if (Fits) {
    // In vfYV12 the V plane comes first.
    const int Order[3] = {0, D.ColorSpace == vfYV12 ? 2 : 1, D.ColorSpace == vfYV12 ? 1 : 2};
    for (int I = 0; I < Planes; ++I) {
      D.Pict.data[Order[I]] = Base + Spans[I].Offset;
      D.Pict.linesize[Order[I]] = int32_t(Spans[I].Pitch);
    }
  }
  CreateTexture(Context, D, Texture);
}
