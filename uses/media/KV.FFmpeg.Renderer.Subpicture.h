// The media player's subpictures: DVD subtitles and menu graphics (any FFmpeg bitmap
// subtitle) as 8-bit indexed pictures with a palette and a display window, their timed
// colour and contrast changes, the highlighted part of a menu button, the texture that
// hands a rendered subpicture to the player, and TkvFFmpegPlayerSubpictureRenderer, which
// decodes the subtitle stream on its thread "FFmpegPlayer.Subpicture" and shows each
// picture in the player's subpicture slot exactly while its window is open.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "KV.Context.h"
#include "KV.DVD.PGCTypes.h"
#include "KV.DVD.VM.Types.h"
#include "KV.FFmpeg.Frame.Video.h"
#include "KV.FFmpeg.Renderer.Base.h"
#include "KV.SafeIntf.h"
#include "KV.ThreadLoop.h"
#include "System.Types.h"

struct AVPacket;
struct AVSubtitle;

// One colour and contrast change of a subpicture.
struct TkvSubpicSubframe {
  // Milliseconds after the subpicture's start.
  int64_t StartTime = 0;
  // Entries 0..3: the colour-table index of pixel values 0..3.
  uint8_t ColorMap[5]{};
  // Entries 0..3: the alpha of pixel values 0..3.
  uint8_t Alpha[5]{};
  bool SetColorMap = false;
  bool SetAlpha = false;
};

struct TkvSubpicData {
  // Area width x height palette indexes, rows top to bottom without padding.
  std::vector<uint8_t> PixelData;
  // 0xAARRGGBB.
  std::vector<uint32_t> PaletteData;
  bool Forced = false;
  // In coded video pixels.
  TRect Area;
  // Microseconds.
  int64_t PacketTime = 0;
  int64_t StartTime = 0;
  // 0: until replaced.
  int64_t EndTime = 0;
  bool Valid = false;
  // Sorted by StartTime; empty when the unit gave fewer than two.
  std::vector<TkvSubpicSubframe> Subframes;
  TPoint VideoSize;
  TPointF VideoStretch;

  // A PAL8 picture over PixelData (line size the Area width) and PaletteData; all nil when
  // the record is not Valid.
  TAVPicture GetPict() const;
  // Entries 0..3 only: blue, green and red each become (byte x alpha) shr 8.
  void PremultiplyPalette();
  // Puts subframe Index's colours and alphas into palette entries 0..3; false when there is
  // no such subframe, no picture, fewer than 4 entries or the subframe changes nothing.
  bool SetSubFrame(int32_t Index, const TkvDVD_PGC_ColorTableRGB& ColorTable);
  // The button's rectangle cut out in the button's colours; not Valid unless the button
  // lies wholly inside Area and is not empty.
  TkvSubpicData GetButton(const TkvDVD_VM_BtnHilightInfo& BtnHilightInfo,
                          const TkvDVD_PGC_ColorTableRGB& ColorTable) const;
};

// IkvSubpictureTexture (KV.Context): GetVisibility tells whether the picture shows at a
// frame time (microseconds) and the milliseconds until that changes (INFINITE: never).
class TkvSubpictureTexture : public TInterfacedObject, public IkvSubpictureTexture {
 public:
  static Ref<IkvSubpictureTexture> CreateSubpictureTexture(const Ref<IkvTexture>& ATexture, int64_t AStartFrameTime,
                                                           int64_t AEndFrameTime, const TkvSubpicData& ASubpicData,
                                                           int32_t SubframeIndex);

  Ref<IkvTexture> GetTexture() override;
  int64_t GetStartFrameTime() override { return FStartFrameTime; }
  int64_t GetEndFrameTime() override { return FEndFrameTime; }
  bool GetHasSubframes() override;
  int32_t GetActiveSubframe() override;
  bool GetVisibility(int64_t FrameTime, uint32_t& MSToChange) override;

  const TRect& GetArea() const { return FSubpicData.Area; }
  TPointF GetVideoSize() const { return TPointF(float(FSubpicData.VideoSize.X), float(FSubpicData.VideoSize.Y)); }
  TPointF GetVideoStretch() const { return FSubpicData.VideoStretch; }

 private:
  friend class TkvFFmpegPlayerSubpictureRenderer;
  TkvSafeIntf<IkvTexture> FTexture;
  // Written only by the renderer thread (a change of subframe), read by it.
  TkvSubpicData FSubpicData;
  int64_t FStartFrameTime = 0;
  int64_t FEndFrameTime = 0;
  std::atomic<int32_t> FActiveSubframe{0};
};

// What the subpicture renderer needs of the player besides TkvFFmpegRendererHost; the
// player derives from both, and the renderer finds this one by dynamic_cast.
class TkvFFmpegSubpictureHost {
 public:
  virtual ~TkvFFmpegSubpictureHost() = default;
  // The video's coded size and stretch divisors (see TkvFFmpegFrameVideo).
  virtual int32_t VideoWidth() = 0;
  virtual int32_t VideoHeight() = 0;
  virtual TPointF VideoStretch() = 0;
  // Whether textures hold premultiplied colours.
  virtual bool PreMultiplied() = 0;
  // The subpicture the player shows now; written only by the renderer thread.
  virtual TkvSafeIntf<IkvSubpictureTexture>& SubpicTexture() = 0;
};

constexpr uint16_t MSG_SUBPIC_COLOR_TABLE = 20;
constexpr uint16_t MSG_SUBPIC_HILIGHT_STATE = 21;
constexpr uint16_t MSG_SUBPIC_FORCED_ONLY = 22;
constexpr uint16_t MSG_SUBPIC_CLEAR = 23;
constexpr uint16_t MSG_SUBPIC_UPDATE_TIMING = 24;
constexpr uint16_t MSG_SUBPIC_HILIGHT_ACTIVE = 25;

class TkvFFmpegPlayerSubpictureRenderer : public TkvFFmpegPlayerBaseRenderer {
 public:
  TkvFFmpegPlayerSubpictureRenderer();
  // Leaves every level first: the thread stops before the base goes.
  ~TkvFFmpegPlayerSubpictureRenderer() override;

  // From any thread: queued for the renderer thread while it renders a subtitle stream,
  // otherwise stored at once.
  void SetColorTable(const TkvDVD_PGC_ColorTableRGB& ColorTable);
  void SetHilightState(const TkvDVD_VM_HilightState& HilightState);
  void SetForcedOnly(bool Value);
  void SetHilightActive(bool Value);
  void ClearSubpicture();
  void UpdateTiming();

  bool SubpicValid() const { return FSubpicValid; }

  // Reads the unit's display control sequences into Subpic's subframes (two or more) and
  // applies the first; Subpic is left as it was for a unit that breaks off inside a colour
  // or contrast command.
  void DecodePacketSubframes(const AVPacket* Packet, TkvSubpicData& Subpic);
  // The first rectangle of Sub as a subpicture (not Valid without pixels or colours).
  void ConvertSubtitle(TkvSubpicData& Subpic, const AVPacket* Packet, const AVSubtitle& Sub);

 protected:
  void DoDeInitBasicInfo() override;
  bool DoInitRenderer() override;
  void DoDeInitRenderer() override;
  void StartLoop() override;
  void PauseLoop() override;
  Ref<IkvEventObj> GetAbortEvent() override;
  bool RenderPacket(AVPacket* Packet, int32_t& Result, bool Timed, bool InSeekTarget, bool WantFrame) override;
  void ProcessCustomMessage(const TOmniMessage& Msg) override;

 private:
  TkvFFmpegSubpictureHost* SubpicHost() const;
  bool PreMultiplied() const;
  void RunPass();
  bool DecodeSubtitle(AVPacket* Packet, int32_t& Result, TkvSubpicData& Subpic);
  Ref<IkvTexture> RenderSubpicture(const TkvSubpicData& Subpic);
  Ref<IkvSubpictureTexture> CreateSubpicTexture(const TkvSubpicData& Subpic, int32_t SubframeIndex);
  void ShowSubpicture(const TkvSubpicData* Subpic);
  uint32_t UpdateSubpicTiming();
  bool UpdateSubframe(IkvSubpictureTexture* Texture, int64_t FrameTime, uint32_t& MSToChange);
  void ApplyColorTable(const TkvDVD_PGC_ColorTableRGB& ColorTable);
  void ApplyForcedOnly(bool Value);
  void ApplyHilightState(const TkvDVD_VM_HilightState& State);
  void ApplyHilightActive(bool Value);
  void ClearSubpictureNow();
  void ClearRender();

  // As the video renderer's: made at the first start of the loop. FThreadLock guards FThread.
  TkvThreadLoopProc* LoopThread(bool Make);
  std::mutex FThreadLock;
  TThreadPtr<TkvThreadLoopProc> FThread;
  std::atomic<bool> FSubpicValid{false};
  // The values below are written by the renderer thread under the base lock, or, while no
  // subtitle stream renders, by the setters under the same lock.
  bool FColorTableValid = false;
  TkvDVD_PGC_ColorTableRGB FCurrentColorTable{};
  TkvDVD_VM_HilightState FCurrentHilightState;
  bool FCurrentHilightActive = false;
  bool FCurrentForcedOnly = false;
  TkvSubpicData FLastSubPicData;
  Ref<IkvSubpictureTexture> FLastRender;
  TkvContextClientList FTextureList;
};
