/*
 * Turns video packets into textures and shows them in the player's video slot at their time.
 * RenderPacket takes a packet through the decoder (for VP8 and VP9 also a second decoder for
 * alpha), the optional filter graph and PresentFrame, which judges the time, makes the texture and
 * moves the position on. A picture not shown is held as the last frame, for ShowLastFrame or
 * ShowPreLoadedFrame. The loop runs on a thread of its own, made at the first start. Size, format,
 * stretch and rotation sit behind FValueLock, the thread pointer behind FThreadLock.
 */
#include "KV.FFmpeg.Renderer.Video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "KV.HighResTickCount.h"
#include "KV.Types.h"
#include "System.Math.h"
#include "System.SysUtils.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/display.h>
#include <libavutil/eval.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Microseconds; the last resort in PresentFrame when neither the frame nor FrameDelay gives a
// duration.
constexpr int64_t kDefaultFrameDurationUS = 33000;
constexpr int32_t kMaxFilterRebuilds = 4;

}  // namespace

TkvFFmpegPlayerVideoRenderer::TkvFFmpegPlayerVideoRenderer() = default;

TkvFFmpegPlayerVideoRenderer::~TkvFFmpegPlayerVideoRenderer() {
  DeInitBasicInfo();
  // The thread's loop sees no thread (so no abort event, which ends it) while it is ended.
  TThreadPtr<TkvThreadLoopProc> Thread;
  {
    // Only the move happens under the lock. The loop thread takes the same lock in GetAbortEvent,
    // so ending the thread while holding it could deadlock.
    std::lock_guard<std::mutex> L(FThreadLock);
    Thread = std::move(FThread);
  }
  Thread.reset();
  // Frames and kept packets go after the thread, which decodes into them.
  FreeFrames();
}

// With Make false this only looks the thread up and may return null. The pointer is used after the
// lock is released; it stays good because only the destructor takes the thread away.
TkvThreadLoopProc* TkvFFmpegPlayerVideoRenderer::LoopThread(bool Make) {
  std::lock_guard<std::mutex> L(FThreadLock);
  if (!FThread && Make) {
    FThread = TThread::Create<TkvThreadLoopProc>(true);
    FThread->SetName(u"FFmpegPlayer.Video");
    FThread->SetOnLoop([this] { RunMessageLoop(INFINITE); });
  }
  return FThread.get();
}

int32_t TkvFFmpegPlayerVideoRenderer::GetStreamRotation(const AVStream* Stream) {
  if (!Stream) return 0;
  double Angle = 0;
  const AVDictionaryEntry* Rotate = av_dict_get(Stream->metadata, "rotate", nullptr, 0);
  if (Rotate && std::strcmp(Rotate->value, "0") != 0) {
    Angle = av_strtod(Rotate->value, nullptr);
  } else {
#if LIBAVFORMAT_VERSION_MAJOR < 61
    size_t Size = 0;
    const uint8_t* Matrix = av_stream_get_side_data(Stream, AV_PKT_DATA_DISPLAYMATRIX, &Size);
#else
    const AVPacketSideData* SD = av_packet_side_data_get(
        Stream->codecpar->coded_side_data, Stream->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    const uint8_t* Matrix = SD ? SD->data : nullptr;
    const size_t Size = SD ? SD->size : 0;
#endif
    // A display matrix is nine 32-bit values; shorter data is ignored.
    if (Matrix && Size >= 9 * sizeof(int32_t)) {
      const double A = av_display_rotation_get(reinterpret_cast<const int32_t*>(Matrix));
      // FFmpeg reports the angle counterclockwise, hence the sign. A matrix without a usable
      // rotation gives NaN, which leaves the angle at 0.
      if (std::isfinite(A)) Angle = -A;
    }
  }
  // The tag is free text and may parse to infinity or NaN, which cannot be converted to an
  // integer.
  if (!std::isfinite(Angle)) return 0;
  return int32_t(Round(Angle - std::floor(Angle / 360 + 0.0025) * 360));
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

void TkvFFmpegPlayerVideoRenderer::SetVideoValues(int32_t W, int32_t H, int32_t PixelFormat, TAVRational SAR,
                                                  TPointF AStretch) {
  // All values change under one lock, so a reader sees either the old or the new set within a
  // single getter call.
  std::lock_guard<TkvCriticalSection> L(FValueLock);
  FWidth = W;
  FHeight = H;
  FPixelFormat = PixelFormat;
  FSAR = SAR;
  FStretch = AStretch;
  const AVPixFmtDescriptor* Desc = av_pix_fmt_desc_get(AVPixelFormat(PixelFormat));
  // Formats with alpha have an even number of components (grey and alpha 2, RGBA or YUVA 4), those
  // without have 1 or 3. An unknown format such as -1 has no descriptor and counts as having none.
  FNativeAlpha = Desc && Desc->nb_components % 2 == 0;
}

bool TkvFFmpegPlayerVideoRenderer::NativeAlpha() const {
  std::lock_guard<TkvCriticalSection> L(FValueLock);
  return FNativeAlpha;
}
int32_t TkvFFmpegPlayerVideoRenderer::Rotation() const {
  std::lock_guard<TkvCriticalSection> L(FValueLock);
  return FRotation;
}
int32_t TkvFFmpegPlayerVideoRenderer::Width() const {
  std::lock_guard<TkvCriticalSection> L(FValueLock);
  return FWidth;
}
int32_t TkvFFmpegPlayerVideoRenderer::Height() const {
  std::lock_guard<TkvCriticalSection> L(FValueLock);
  return FHeight;
}
// Width and height as one consistent pair; separate calls to Width and Height could straddle a
// change.
TPoint TkvFFmpegPlayerVideoRenderer::Size() const {
  std::lock_guard<TkvCriticalSection> L(FValueLock);
  return TPoint(FWidth, FHeight);
}
TAVRational TkvFFmpegPlayerVideoRenderer::SampleAspectRatio() const {
  std::lock_guard<TkvCriticalSection> L(FValueLock);
  return FSAR;
}
TPointF TkvFFmpegPlayerVideoRenderer::Stretch() const {
  std::lock_guard<TkvCriticalSection> L(FValueLock);
  return FStretch;
}

// Runs for each frame about to become a texture, since the decoded picture may differ from what
// the stream header declared. A changed stretch alone does not count as a change.
void TkvFFmpegPlayerVideoRenderer::UpdateValues(const TkvFPVRDecodeData& D) {
  bool Changed;
  {
    std::lock_guard<TkvCriticalSection> L(FValueLock);
    Changed = D.DisplayWidth != FWidth || D.DisplayHeight != FHeight || D.PixelFormat != FPixelFormat ||
              D.SAR.num != FSAR.num || D.SAR.den != FSAR.den;
  }
  if (!Changed) return;
  {
    // Declared before the lock guard and so destroyed after it: the old textures are released once
    // the list is unlocked, and their cleanup cannot block on it.
    std::vector<Ref<IInterface>> Released;
    std::lock_guard<std::mutex> G(FTextureList.Lock);
    Released.swap(FTextureList.Items);
  }
  SetVideoValues(D.DisplayWidth, D.DisplayHeight, D.PixelFormat, D.SAR, D.Stretch);
}

// ---------------------------------------------------------------------------
// Levels
// ---------------------------------------------------------------------------

bool TkvFFmpegPlayerVideoRenderer::DoInitBasicInfo() {
  if (!TkvFFmpegPlayerBaseRenderer::DoInitBasicInfo()) return false;
  const AVStream* S = Stream();
  const AVCodecParameters* Par = S->codecpar;
  {
    // Must be set before Rotation() is read for the size below, and before DoInitRenderer builds
    // the filter graph from it.
    std::lock_guard<TkvCriticalSection> L(FValueLock);
    FRotation = GetStreamRotation(S);
  }
  FInterlaced = Par->field_order != AV_FIELD_UNKNOWN && Par->field_order != AV_FIELD_PROGRESSIVE;
  FTimeBase = TAVRational{S->time_base.num, S->time_base.den};
  int32_t W = Par->width, H = Par->height;
  const TAVRational SAR{Par->sample_aspect_ratio.num, Par->sample_aspect_ratio.den};
  // Worked out from the stream's own size, before the rotation is applied to W and H.
  const TPointF St = TkvFFmpegFrameVideo::CalculateStretchDivisor(SAR, W, H);
  RotatedSize(W, H, Rotation());
  // A player that persists video properties keeps the previous values when there are any (width
  // not 0); the first decoded frame then corrects them through UpdateValues.
  if (!(Width() != 0 && Player() && Player()->PersistVideoProperties())) SetVideoValues(W, H, Par->format, SAR, St);
  FStraightAlphaType = NativeAlpha();
  return true;
}

void TkvFFmpegPlayerVideoRenderer::DoDeInitBasicInfo() {
  TkvFFmpegPlayerBaseRenderer::DoDeInitBasicInfo();
  {
    std::lock_guard<TkvCriticalSection> L(FValueLock);
    FRotation = 0;
  }
  // Width 0 marks the values as unset, which is what DoInitBasicInfo tests. Without a player they
  // are reset as well.
  if (!(Player() && Player()->PersistVideoProperties())) SetVideoValues(0, 0, -1, TAVRational{1, 1}, TPointF{0, 0});
  FStraightAlphaType = false;
}

void TkvFFmpegPlayerVideoRenderer::DoDeInitReader() {
  TkvFFmpegPlayerBaseRenderer::DoDeInitReader();
  // DecodeVideoPacket opens the alpha decoder again at the next packet that carries alpha data.
  FAlphaCodecCtx.reset();
}

bool TkvFFmpegPlayerVideoRenderer::DoInitRenderer() {
  if (!TkvFFmpegPlayerBaseRenderer::DoInitRenderer()) return false;
  FFilterDisabled = false;
  FFilterPixFmt = -1;
  FFilterRebuildCount = 0;
  // Built for the declared pixel format; FilterFrame rebuilds it if the decoder delivers another.
  // The result is ignored because having no graph is normal for an upright progressive stream.
  if (Stream()) BuildFilterGraph(Stream()->codecpar->format);
  FVideoFrameBuilder = Ref<TkvFFmpegFrameVideo>(new TkvFFmpegFrameVideo);
  // Milliseconds, a starting value for the spacing of frames without time in PresentFrame.
  SetLastFrameDuration(33);
  return true;
}

void TkvFFmpegPlayerVideoRenderer::DoDeInitRenderer() {
  TkvFFmpegPlayerBaseRenderer::DoDeInitRenderer();
  {
    std::lock_guard<TkvCriticalSection> L(Lock());
    FreeFilterGraph();
  }
  FVideoFrameBuilder = nullptr;
}

void TkvFFmpegPlayerVideoRenderer::StartLoop() {
  if (!CodecCtx()) return;
  TkvThreadLoopProc* T = LoopThread(true);
  // Clears the abort left by an earlier PauseLoop before the thread runs on; otherwise the loop
  // could see it and end at once.
  T->SetAbortThread(false);
  T->UnPauseThread();
}

void TkvFFmpegPlayerVideoRenderer::PauseLoop() {
  // Valid, not the codec: the player stops the renderers while the decode thread may still be
  // changing this one's stream.
  if (!Valid()) return;
  TkvThreadLoopProc* T = LoopThread(false);
  if (!T) return;
  // The abort gets the loop out of its waits, so it has to be raised before waiting for the pause.
  // The wait is bounded, and the method returns either way.
  T->SetAbortThread(true);
  T->WaitForPause(1000);
}

Ref<IkvEventObj> TkvFFmpegPlayerVideoRenderer::GetAbortEvent() {
  TkvThreadLoopProc* T = LoopThread(false);
  return T ? T->AbortEvent() : nullptr;
}

void TkvFFmpegPlayerVideoRenderer::AllocFrames() {
  TkvFFmpegPlayerBaseRenderer::AllocFrames();
  // Only empty slots are filled, so a repeated call loses no frame; HoldFrames may also have left
  // a slot empty.
  for (AVFrame** F : {&FpFilterFrame, &FpFilterFrameA, &FpLastFrame, &FpLastFrameA})
    if (!*F) *F = av_frame_alloc();
}

void TkvFFmpegPlayerVideoRenderer::FreeFrames() {
  TkvFFmpegPlayerBaseRenderer::FreeFrames();
  FreeUnsentPackets();
  // av_frame_free also nulls each pointer, so calling this twice does no harm and AllocFrames can
  // start afresh.
  for (AVFrame** F : {&FpFilterFrame, &FpFilterFrameA, &FpLastFrame, &FpLastFrameA}) av_frame_free(F);
  FLastFrameValid = false;
}

void TkvFFmpegPlayerVideoRenderer::FreeUnsentPackets() {
  for (AVPacket*& P : FUnsentPackets) av_packet_free(&P);
  FUnsentPackets.clear();
}

void TkvFFmpegPlayerVideoRenderer::FlushBuffers() {
  TkvFFmpegPlayerBaseRenderer::FlushBuffers();
  FreeUnsentPackets();
  // Tells a RenderPacket that is still running that its packets belong to the time before the
  // flush.
  ++FFlushCount;
  // Both decoders must be flushed together, or old alpha would be paired with new pictures.
  if (FAlphaCodecCtx && FAlphaCodecCtx->CodecCtx()) avcodec_flush_buffers(FAlphaCodecCtx->CodecCtx());
  FFilterDisabled = false;
  FFilterRebuildCount = 0;
}

// ---------------------------------------------------------------------------
// Filter graph
// ---------------------------------------------------------------------------

bool TkvFFmpegPlayerVideoRenderer::BuildFilterGraph(int32_t PixelFormat) {
  FreeFilterGraph();
  const AVStream* S = Stream();
  const int32_t Rot = Rotation();
  // Without rotation or interlacing no graph is made, and DecodePacket hands out the decoder's
  // frames as they are.
  if (!S || (Rot == 0 && !FInterlaced)) return false;
  const AVCodecParameters* Par = S->codecpar;
  bool Ok = [&] {
    FFilterGraph = avfilter_graph_alloc();
    if (!FFilterGraph) return false;
    // The source must be told exactly what the frames look like. An unknown aspect ratio of 0/1 is
    // passed as 1/1.
    const std::string Args =
        UTF16ToUTF8(Format(u"video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                           {Par->width, Par->height, PixelFormat, S->time_base.num, S->time_base.den,
                            std::max(Par->sample_aspect_ratio.num, 1), std::max(Par->sample_aspect_ratio.den, 1)}));
    if (avfilter_graph_create_filter(&FFilterIn, avfilter_get_by_name("buffer"), "in", Args.c_str(), nullptr,
                                     FFilterGraph) < 0)
      return false;
    if (avfilter_graph_create_filter(&FFilterOut, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                     FFilterGraph) < 0)
      return false;
    // The chain is built backwards from the sink: each Insert puts its filter in front of Head.
    // For 180 degrees the picture therefore runs source, vflip, hflip, sink.
    AVFilterContext* Head = FFilterOut;
    const auto Insert = [&](const char* Name, const char* FilterArgs) {
      AVFilterContext* F = nullptr;
      const std::string Instance = std::string("lmrPlayer_") + Name;
      if (avfilter_graph_create_filter(&F, avfilter_get_by_name(Name), Instance.c_str(), FilterArgs, nullptr,
                                       FFilterGraph) < 0)
        return false;
      if (avfilter_link(F, 0, Head, 0) < 0) return false;
      Head = F;
      return true;
    };
    bool Linked = true;
    if (Rot == 90) {
      // Transposing swaps width and height, so the filtered frame no longer has the size in the
      // codec parameters.
      Linked = Insert("transpose", "clock");
    } else if (Rot == 180) {
      Linked = Insert("hflip", nullptr) && Insert("vflip", nullptr);
    } else if (Rot == 270) {
      Linked = Insert("transpose", "cclock");
    } else if (Rot != 0) {
      char Radians[32];
      // The rotate filter takes radians: 45 degrees becomes "0.79". It keeps the frame size by
      // default, so the corners of the turned picture are cut off.
      std::snprintf(Radians, sizeof Radians, "%.2f", Rot * M_PI / 180);
      Linked = Insert("rotate", Radians);
    }
    // The source is joined last, to whichever filter ended up first, or straight to the sink if
    // none was inserted.
    if (!Linked || avfilter_link(FFilterIn, 0, Head, 0) < 0) return false;
    return avfilter_graph_config(FFilterGraph, nullptr) >= 0;
  }();
  if (!Ok) {
    // The steps above stop at the first failure and may leave a half-built graph behind.
    FreeFilterGraph();
    return false;
  }
  FFilterPixFmt = PixelFormat;
  FFilterRebuildCount = 0;
  return true;
}

// Freeing the graph frees its filters too, so the source and sink pointers are only cleared.
// Format -1 matches no frame, because FilterFrame refuses negative formats.
void TkvFFmpegPlayerVideoRenderer::FreeFilterGraph() {
  if (FFilterGraph) avfilter_graph_free(&FFilterGraph);
  FFilterGraph = nullptr;
  FFilterIn = nullptr;
  FFilterOut = nullptr;
  FFilterPixFmt = -1;
}

void TkvFFmpegPlayerVideoRenderer::DisableFilter() {
  FFilterDisabled = true;
  FreeFilterGraph();
}

// Frame refers to the codec's own pOutFrame pointer. On success it is turned to Dest, so
// everything that reads pOutFrame afterwards gets the filtered picture; on failure it is left
// alone.
bool TkvFFmpegPlayerVideoRenderer::FilterFrame(AVFrame*& Frame, AVFrame* Dest, bool AllowRebuild) {
  if (FFilterDisabled || !Frame || Frame->format < 0 || !Dest) return false;
  if (Frame->format != FFilterPixFmt) {
    // Set for the alpha picture, which shares the graph with the colour picture: rebuilding for it
    // would pull the graph away from the colour format. A mismatch turns filtering off for both.
    if (!AllowRebuild) {
      DisableFilter();
      return false;
    }
    ++FFilterRebuildCount;
    const int32_t Count = FFilterRebuildCount;
    if (Count > kMaxFilterRebuilds || !BuildFilterGraph(Frame->format)) {
      DisableFilter();
      return false;
    }
  }
  if (!FFilterIn || !FFilterOut) return false;
  // Dest still holds the previous picture, and the sink would overwrite that reference without
  // releasing it.
  av_frame_unref(Dest);
  // The graph takes a reference of its own, so the decoder's frame stays usable.
  if (av_buffersrc_add_frame_flags(FFilterIn, Frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return false;
  // Also negative when the graph needs more input before it can give a picture; this packet then
  // yields none.
  if (av_buffersink_get_frame_flags(FFilterOut, Dest, 0) < 0) return false;
  Frame = Dest;
  const AVRational TB = av_buffersink_get_time_base(FFilterOut);
  // The picture's times are now in the sink's units, and PresentFrame converts them with
  // FTimeBase.
  if (TB.den > 0) FTimeBase = TAVRational{TB.num, TB.den};
  return true;
}

// Fetches a further picture the graph already has, without feeding it.
bool TkvFFmpegPlayerVideoRenderer::PullFilteredFrame(AVFrame*& Frame, AVFrame* Dest) {
  if (!FFilterIn || !FFilterOut || !Dest) return false;
  av_frame_unref(Dest);
  if (av_buffersink_get_frame_flags(FFilterOut, Dest, 0) < 0) return false;
  Frame = Dest;
  const AVRational TB = av_buffersink_get_time_base(FFilterOut);
  FTimeBase = TAVRational{TB.num, TB.den};
  return true;
}

// ---------------------------------------------------------------------------
// Decoding
// ---------------------------------------------------------------------------

AVFrame* TkvFFmpegPlayerVideoRenderer::AlphaOutFrame() const {
  return FAlphaCodecCtx && FAlphaCodecCtx->pOutFrame && FAlphaCodecCtx->pOutFrame->data[0] ? FAlphaCodecCtx->pOutFrame
                                                                                           : nullptr;
}

int32_t TkvFFmpegPlayerVideoRenderer::DecodeVideoPacket(AVPacket* Packet, int32_t& GotFrame) {
  GotFrame = 0;
  const int32_t Result = CodecCtx()->DecodePacket(Packet, &GotFrame);
  const int32_t Codec = CodecCtx()->CodecID();
  if (Result < 0 || (Codec != AV_CODEC_ID_VP8 && Codec != AV_CODEC_ID_VP9)) return Result;
  // A packet the decoder did not take yet comes again: its alpha goes in with it then.
  if (Result == 0 && Packet && Packet->data && Packet->size > 0) return Result;
  AVPacket* AlphaPacket = av_packet_alloc();
  // Without memory only the alpha is skipped; the colour picture still goes out.
  if (!AlphaPacket) return Result;
  if (Packet && Packet->data) {
    size_t Size = 0;
    const uint8_t* SD = av_packet_get_side_data(Packet, AV_PKT_DATA_MATROSKA_BLOCKADDITIONAL, &Size);
    static const uint8_t kAlphaId[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    // The first 8 bytes identify the block and the rest is the alpha packet: 108 bytes of side
    // data make a packet of 100. With 8 or fewer there is nothing to decode.
    if (SD && Size > 8 && std::memcmp(SD, kAlphaId, 8) == 0) {
      // Opened at the first packet with alpha, so streams without it need no second decoder.
      if (!FAlphaCodecCtx) FAlphaCodecCtx = TkvFFmpegStreamCodec::OpenStreamCodec(Stream(), DecodeThreads());
      if (FAlphaCodecCtx && av_new_packet(AlphaPacket, int(Size - 8)) == 0) {
        std::memcpy(AlphaPacket->data, SD + 8, Size - 8);
        // The same times as the colour packet, so both pictures describe the same moment.
        AlphaPacket->pts = Packet->pts;
        AlphaPacket->dts = Packet->dts;
      }
    }
  }
  if (FAlphaCodecCtx) {
    int32_t GotAlpha = 0;
    // A drain drains the alpha decoder too; a packet without alpha data gives it an empty one.
    FAlphaCodecCtx->DecodePacket(AlphaPacket, &GotAlpha);
  }
  av_packet_free(&AlphaPacket);
  return Result;
}

// A null Packet does not drain the decoder; it asks the filter graph for one more picture. True
// means pOutFrame holds a picture, filtered if a graph is in use.
bool TkvFFmpegPlayerVideoRenderer::DecodePacket(AVPacket* Packet, bool WantFilter, int32_t& aResult) {
  if (!CodecCtx() || !Stream()) return false;
  // Back to the stream's units on every call, since a filtered picture before this one may have
  // changed them.
  FTimeBase = TAVRational{Stream()->time_base.num, Stream()->time_base.den};
  bool Ok = false;
  const bool Graph = !FFilterDisabled && FFilterIn && FFilterOut && FpFilterFrame;
  if (Packet) {
    int32_t Got = 0;
    aResult = DecodeVideoPacket(Packet, Got);
    Ok = aResult >= 0 && Got != 0;
    if (Ok && WantFilter && Graph) Ok = FilterFrame(CodecCtx()->pOutFrame, FpFilterFrame, true);
    // Tests the members again instead of Graph, because filtering the colour picture may just have
    // rebuilt or dropped the graph.
    if (Ok && WantFilter && FFilterIn && FFilterOut && !FFilterDisabled && AlphaOutFrame())
      FilterFrame(FAlphaCodecCtx->pOutFrame, FpFilterFrameA, false);
  } else if (WantFilter && Graph) {
    Ok = PullFilteredFrame(CodecCtx()->pOutFrame, FpFilterFrame);
    if (Ok && AlphaOutFrame()) PullFilteredFrame(FAlphaCodecCtx->pOutFrame, FpFilterFrameA);
  }
  if (Ok) {
    AVFrame* F = CodecCtx()->pOutFrame;
    // A picture without time gets one 1500 ticks after its predecessor: after 90000 comes 91500.
    if (FInterlaced && F->pts == AV_NOPTS_VALUE) F->pts = FLastPTSValue + 1500;
    FLastPTSValue = F->pts;
  }
  return Ok;
}

bool TkvFFmpegPlayerVideoRenderer::DecodePacket(AVPacket* Packet, TkvFPVRDecodeData& DecodeData, bool WantFilter) {
  int32_t Result = 0;
  if (!DecodePacket(Packet, WantFilter, Result)) return false;
  DecodeData = GetCurrentDecodeData();
  return true;
}

TkvFPVRDecodeData TkvFFmpegPlayerVideoRenderer::GetCurrentDecodeData() {
  TkvFPVRDecodeData D;
  if (CodecCtx() && CodecCtx()->pOutFrame) FillDecodeData(D, CodecCtx()->pOutFrame, AlphaOutFrame());
  return D;
}

void TkvFFmpegPlayerVideoRenderer::FillDecodeData(TkvFPVRDecodeData& D, const AVFrame* pFrame, const AVFrame* pFrameA) {
  D = TkvFPVRDecodeData();
  D.DesiredFlip = Player() ? Player()->VideoFlip() : false;
  D.Flip = D.DesiredFlip;
  // Outside the renderer level there is no builder, so a temporary one fills the record.
  if (FVideoFrameBuilder)
    FVideoFrameBuilder->UpdateDecodeData(pFrame, pFrameA, D);
  else
    TkvFFmpegFrameVideo().UpdateDecodeData(pFrame, pFrameA, D);
}

Ref<IkvTexture> TkvFFmpegPlayerVideoRenderer::CreateFrameTexture(const AVFrame* pFrame, const AVFrame* pFrameA) {
  TkvFPVRDecodeData D;
  FillDecodeData(D, pFrame, pFrameA);
  // Before the texture is made, so that textures listed for another size or format are gone by
  // then.
  UpdateValues(D);
  Ref<IkvTexture> Texture;
  if (FVideoFrameBuilder && Player()) FVideoFrameBuilder->CreateTexture(Player()->RenderContext(), D, Texture);
  return Texture;
}

// ---------------------------------------------------------------------------
// Presenting
// ---------------------------------------------------------------------------

void TkvFFmpegPlayerVideoRenderer::HoldFrames(const AVFrame* pFrame, const AVFrame* pFrameA) {
  // Frees the old pair first, so the held frames themselves must not be passed in. The clones are
  // new references, which leaves the decoder free to reuse its frames. If the clone fails, no last
  // frame is valid.
  av_frame_free(&FpLastFrame);
  av_frame_free(&FpLastFrameA);
  FpLastFrame = pFrame ? av_frame_clone(pFrame) : nullptr;
  FpLastFrameA = pFrameA ? av_frame_clone(pFrameA) : nullptr;
  FLastFrameValid = FpLastFrame != nullptr;
}

bool TkvFFmpegPlayerVideoRenderer::RenderPacket(AVPacket* Packet, int32_t& Result, bool Timed, bool InSeekTarget,
                                                bool WantFrame) {
  // A decoder that hands out a picture it had waiting, or is too busy for more input, does not
  // take the packet (AV1's decoder does both often): the packet goes in again after the picture
  // was judged. Once a picture was presented and the renderer is to wait (paused after a step or
  // a seek target), the packets not taken yet are kept, in order, for its next step; everything
  // that comes meanwhile joins them behind.
  const auto HasData = [](const AVPacket* P) { return P && P->data && P->size > 0; };
  // Earlier packets still wait, so the new one queues behind them as a copy; the caller keeps its
  // own packet.
  if (!FUnsentPackets.empty() && HasData(Packet)) {
    AVPacket* Copy = av_packet_clone(Packet);
    if (!Copy) return false;
    FUnsentPackets.push_back(Copy);
    Packet = nullptr;
  }
  bool PreLoad = WantPreLoad();
  bool Presented = false;
  // A flush (the end of the stream, reached by a picture presented here) drops what is kept.
  const uint32_t Flushes = FFlushCount;
  for (bool First = true;; First = false) {
    // A kept packet is this call's own while it is decoded.
    struct TOwned {
      AVPacket* P = nullptr;
      // Frees the packet at the end of each pass, on every way out, unless it was handed back to
      // the queue and P is null.
      ~TOwned() { av_packet_free(&P); }
    } Owned;
    if (!FUnsentPackets.empty()) {
      Owned.P = FUnsentPackets.front();
      FUnsentPackets.pop_front();
    }
    AVPacket* Current = Owned.P ? Owned.P : Packet;
    if (!Current) return true;
    // Presenting a picture clears the seek target and takes time, so later passes read these
    // states anew.
    if (!First) {
      InSeekTarget = this->InSeekTarget();
      WantFrame = TkvEventObj::IsSet(WantFrameEvent());
      PreLoad = WantPreLoad();
      if (Presented && !ValidMessageLoop()) {
        // A kept packet returns to the front, where it came from. The caller's packet is only
        // current when the queue is empty, so adding it at the back keeps the order too.
        if (Owned.P)
          FUnsentPackets.push_front(std::exchange(Owned.P, nullptr));
        else if (HasData(Current))
          if (AVPacket* Copy = av_packet_clone(Current)) FUnsentPackets.push_back(Copy);
        return true;
      }
    }
    int32_t Rc = 0;
    const bool Got = DecodePacket(Current, true, Rc);
    // Not taken: a picture came out of the decoder, the packet did not go in.
    const bool Taken = !(Got && Rc == 0 && HasData(Current));
    if (Got) {
      if (PresentFrame(CodecCtx()->pOutFrame, AlphaOutFrame(), Timed, InSeekTarget, WantFrame, PreLoad)) {
        FLastFrameValid = false;
        Presented = true;
      } else {
        // Not shown: it stays available to ShowLastFrame and ShowPreLoadedFrame.
        HoldFrames(CodecCtx()->pOutFrame, AlphaOutFrame());
        // The graph may have a second picture ready. If that is not shown either, it replaces the
        // first as the held one.
        if (FInterlaced) {
          int32_t More = 0;
          if (DecodePacket(nullptr, true, More) &&
              !PresentFrame(CodecCtx()->pOutFrame, AlphaOutFrame(), Timed, InSeekTarget, WantFrame, PreLoad))
            HoldFrames(CodecCtx()->pOutFrame, AlphaOutFrame());
        }
      }
    }
    if (FFlushCount != Flushes) return true;
    if (!Owned.P) {
      // Only a first pass with the caller's own packet reports the decoder's result; after that
      // the packet has already led to a picture.
      if (!Got && First) {
        Result = Rc;
        return false;
      }
      if (Taken) return true;
    } else if (!Taken) {
      // Goes back to the front, so the next pass tries it again before the later packets. A kept
      // packet that was taken is freed by Owned.
      FUnsentPackets.push_front(std::exchange(Owned.P, nullptr));
    }
  }
}

void TkvFFmpegPlayerVideoRenderer::ShowLastFrame() {
  if (!FLastFrameValid) return;
  // Untimed, so the picture is shown at once whatever its time.
  PresentFrame(FpLastFrame, FpLastFrameA, false, false, false, false);
  FLastFrameValid = false;
}

bool TkvFFmpegPlayerVideoRenderer::ShowPreLoadedFrame() {
  if (!FLastFrameValid || !PreLoadCompleted()) return false;
  // Passed as a seek target, so that once the time check accepts the frame it is shown without
  // waiting.
  PresentFrame(FpLastFrame, FpLastFrameA, true, true, false, false);
  SetPreLoadCompleted(false);
  return true;
}

bool TkvFFmpegPlayerVideoRenderer::PresentFrame(AVFrame* pFrame, AVFrame* pFrameA, bool Timed, bool InSeekTarget,
                                                bool WantFrame, bool PreLoad) {
  TkvFFmpegRendererHost* P = Player();
  if (!pFrame || !P) return false;
  const int64_t T = pFrame->pts != AV_NOPTS_VALUE ? pFrame->pts : pFrame->best_effort_timestamp;
  if (Timed && T == AV_NOPTS_VALUE) {
    // Frames without time are spaced by the tick count.
    const int64_t Gap = std::max<int64_t>(LastFrameDuration() - 5, 0);
    while (int64_t(HighResTickCount64()) - LastRenderTime() < Gap) SpinPause(1);
  }
  // Read before any waiting; the end-of-file test at the bottom uses this state.
  const bool Playing = PlayingEvent()->IsSet();
  const AVRational TB{FTimeBase.num, FTimeBase.den};
  // Microseconds: 90000 in units of 1/90000 becomes 1000000. A frame without time counts as
  // position 0.
  int64_t Pos = T == AV_NOPTS_VALUE ? 0 : av_rescale_q(T, TB, AV_TIME_BASE_Q);
  // The player maps times in the stream's own units, so this applies only if the filter graph left
  // the time base unchanged.
  if (T != AV_NOPTS_VALUE && Stream() && TB.num == Stream()->time_base.num && TB.den == Stream()->time_base.den)
    Pos = P->StreamTimeToPosition(Stream(), T);
  if (Duration() > 0) Pos = std::min(Pos, Duration());
  int64_t Dur = av_rescale_q(pFrame->pkt_duration, TB, AV_TIME_BASE_Q);
  if (Dur == 0) Dur = FrameDelay() != 0 ? FrameDelay() : kDefaultFrameDurationUS;

  bool Present = false;
  Ref<IkvTexture> Texture;
  if (Timed) {
    if (!CheckFrameTime(Pos, Dur, InSeekTarget, WantFrame)) {
      Present = false;
    } else if (PreLoad) {
      // The frame is due but must not show yet. Present stays false, so RenderPacket holds it
      // until ShowPreLoadedFrame.
      SetPreLoadCompleted(true);
    } else {
      // Made before the wait below, so that the time it takes does not delay the picture.
      Texture = CreateFrameTexture(pFrame, pFrameA);
      if (WantAdjustForLoop()) {
        SetWantAdjustForLoop(false);
        // At a loop restart there is no wait: the frame is shown if it is not late, otherwise it
        // is dropped and the seek target given up.
        Present = FrameNotLate(Pos);
        if (!Present) ClearSeekTarget();
      } else if (WantFrame || InSeekTarget) {
        Present = true;
      } else {
        Present = WaitForPresentTime(Pos, 0);
      }
    }
  } else {
    SetWantAdjustForLoop(false);
    Texture = CreateFrameTexture(pFrame, pFrameA);
    Present = true;
  }

  if (Present) {
    // If no texture could be made the previous one stays, yet the frame still counts as shown.
    if (Texture) P->VideoTexture() = Texture;
    // A seek to the very end lands on the last frame, which may end 1 microsecond short: target
    // 10000000, frame 9959999 plus 40000 is 9999999. The position then jumps to the actual end.
    if (InSeekTarget && P->FileDuration() == SeekTarget() && Pos + Dur == SeekTarget() - 1) Pos = P->ActualEndPos();
    // A single step moves the player's position here; a seek does not.
    if (WantFrame && Primary() && !InSeekTarget) P->SetRendererPosition(Pos);
    if (Primary()) TkvEventObj::SetEvent(OnSeekTargetEvent());
    SetLastShownFrameTime(Pos);
    P->FrameUpdated();
    SetLastRenderTime(int64_t(HighResTickCount64()));
    // Last, because the end test above still reads SeekTarget().
    ClearSeekTarget();
  }

  // From here on also for frames that were not shown, so dropped frames move the time forward and
  // can reach the end.
  ExchangeLastFrameTime(Pos);
  SetLastFrameDuration(Dur / 1000);
  Pos += Dur;
  // Judged by the end of the frame: with a duration of 10000000, a frame at 9960000 lasting 40000
  // sets the end of file.
  if (Playing && (Pos >= P->ActualEndPos() || (Duration() > 0 && Pos >= Duration()))) SetEOF(true);
  return Present;
}
