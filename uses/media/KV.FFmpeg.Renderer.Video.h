// TkvFFmpegPlayerVideoRenderer: the media player's renderer of the video stream. Its thread
// "FFmpegPlayer.Video" decodes the stream (and the alpha side stream of VP8/VP9 in Matroska),
// turns rotated and interlaced pictures upright through a libavfilter graph, judges every frame
// against the player's clock and presents it as a texture of the player's rendering context in
// the player's video texture slot.
//
// Rules:
//  - the rotation is the stream's "rotate" tag, else its display matrix, in whole degrees 0..359;
//    the reported size is the rotated picture's;
//  - the graph is rebuilt when the decoded pixel format changes, at most 4 times between a good
//    build (or a flush) and the next; a failure lets frames through unfiltered until the flush;
//  - the filtered alpha picture has a destination frame of its own, so that the main picture
//    stays available beside it;
//  - a frame that is not presented is held and may be shown later (the last frame at the end, the
//    pre-loaded frame of a loop restart).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "KV.CriticalSection.h"
#include "KV.FFmpeg.Frame.Video.h"
#include "KV.FFmpeg.Renderer.Base.h"
#include "KV.ThreadLoop.h"
#include "System.Types.h"

struct AVFilterContext;
struct AVFilterGraph;

class TkvFFmpegPlayerVideoRenderer : public TkvFFmpegPlayerBaseRenderer {
 public:
  TkvFFmpegPlayerVideoRenderer();
  // Leaves every level first: the thread stops before the base goes.
  ~TkvFFmpegPlayerVideoRenderer() override;

  // Whole degrees 0..359 from the "rotate" tag or the display matrix.
  static int32_t GetStreamRotation(const AVStream* Stream);

  // True when a frame is ready in the decoder's current output frame; a null Packet pulls what
  // the graph still holds.
  bool DecodePacket(AVPacket* Packet, bool WantFilter, int32_t& aResult);
  bool DecodePacket(AVPacket* Packet, TkvFPVRDecodeData& DecodeData, bool WantFilter);
  TkvFPVRDecodeData GetCurrentDecodeData();
  void UpdateValues(const TkvFPVRDecodeData& DecodeData);

  bool NativeAlpha() const;
  int32_t Rotation() const;
  int32_t Width() const;
  int32_t Height() const;
  TPoint Size() const;
  TAVRational SampleAspectRatio() const;
  TPointF Stretch() const;
  bool StraightAlphaType() const { return FStraightAlphaType; }
  // Whether a filter graph is built (and in use).
  bool HasFilterGraph() const { return FFilterGraph != nullptr && !FFilterDisabled; }

 protected:
  bool DoInitBasicInfo() override;
  void DoDeInitBasicInfo() override;
  void DoDeInitReader() override;
  bool DoInitRenderer() override;
  void DoDeInitRenderer() override;
  void StartLoop() override;
  void PauseLoop() override;
  void AllocFrames() override;
  void FreeFrames() override;
  Ref<IkvEventObj> GetAbortEvent() override;
  bool RenderPacket(AVPacket* Packet, int32_t& Result, bool Timed, bool InSeekTarget, bool WantFrame) override;
  void InvalidateLastFrame() override { FLastFrameValid = false; }
  void ShowLastFrame() override;
  bool ShowPreLoadedFrame() override;
  void FlushBuffers() override;

 private:
  void SetVideoValues(int32_t W, int32_t H, int32_t PixelFormat, TAVRational SAR, TPointF AStretch);
  bool BuildFilterGraph(int32_t PixelFormat);
  void FreeFilterGraph();
  void DisableFilter();
  int32_t DecodeVideoPacket(AVPacket* Packet, int32_t& GotFrame);
  // Filters Frame into Dest; on success Frame is Dest.
  bool FilterFrame(AVFrame*& Frame, AVFrame* Dest, bool AllowRebuild);
  bool PullFilteredFrame(AVFrame*& Frame, AVFrame* Dest);
  void FillDecodeData(TkvFPVRDecodeData& D, const AVFrame* pFrame, const AVFrame* pFrameA);
  Ref<IkvTexture> CreateFrameTexture(const AVFrame* pFrame, const AVFrame* pFrameA);
  bool PresentFrame(AVFrame* pFrame, AVFrame* pFrameA, bool Timed, bool InSeekTarget, bool WantFrame, bool PreLoad);
  void HoldFrames(const AVFrame* pFrame, const AVFrame* pFrameA);
  void FreeUnsentPackets();
  AVFrame* AlphaOutFrame() const;

  // The renderer's thread, made at the first start of its loop: a reader for information
  // (poster frames) never starts one. Made with Make; nil before. FThreadLock guards FThread.
  TkvThreadLoopProc* LoopThread(bool Make);
  std::mutex FThreadLock;
  TThreadPtr<TkvThreadLoopProc> FThread;
  AVFrame* FpFilterFrame = nullptr;
  AVFrame* FpFilterFrameA = nullptr;  // the filtered alpha picture's own destination
  AVFrame* FpLastFrame = nullptr;
  AVFrame* FpLastFrameA = nullptr;
  // Packets the decoder has not taken yet, oldest first (the renderer's thread, under Lock()).
  std::deque<AVPacket*> FUnsentPackets;
  // Flushes of the codec so far (the renderer's thread, under Lock()).
  uint32_t FFlushCount = 0;
  // Also cleared by the decode thread when it sets a seek target.
  std::atomic<bool> FLastFrameValid{false};
  Ref<TkvFFmpegFrameVideo> FVideoFrameBuilder;
  AVFilterGraph* FFilterGraph = nullptr;
  AVFilterContext* FFilterIn = nullptr;
  AVFilterContext* FFilterOut = nullptr;
  bool FFilterDisabled = false;
  int32_t FFilterPixFmt = -1;
  int32_t FFilterRebuildCount = 0;
  std::unique_ptr<TkvFFmpegStreamCodec> FAlphaCodecCtx;
  // FValueLock guards FNativeAlpha, FRotation (reads from other threads), FWidth, FHeight,
  // FPixelFormat, FSAR and FStretch.
  const Ref<TkvCriticalSection> FValueLockRef{new TkvCriticalSection};
  TkvCriticalSection& FValueLock = *FValueLockRef;
  bool FNativeAlpha = false;
  int32_t FRotation = 0;
  bool FInterlaced = false;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FPixelFormat = -1;
  TAVRational FSAR{1, 1};
  TPointF FStretch{0, 0};
  bool FStraightAlphaType = false;
  TkvContextClientList FTextureList;
  TAVRational FTimeBase{1, 1};
  int64_t FLastPTSValue = 0;
};
