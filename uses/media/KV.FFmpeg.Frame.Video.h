// Video pictures into textures: TkvFFmpegFrameVideo turns a decoded FFmpeg frame, or a raw or
// compressed buffer of a capture input, into a BGRA texture of a rendering context, converting
// with libswscale straight into the texture's discarding lock (which the GL back end uploads
// through the calling thread's shared context, leaving a fence).
//
// Rules:
//  - every picture travels as a TkvFPVRDecodeData record: size, FFmpeg pixel format, the display
//    size after the sample-aspect-ratio stretch, planes, time and flip;
//  - a decoded picture's colour matrix and range (BT.709, full range) go with it into the
//    conversion; a picture that names neither is read as BT.601 in limited range, as capture
//    buffers are;
//  - the stretch keeps one axis and divides the other by the sample aspect ratio; the display size
//    is worked out in 64 bits and saturates, so that a wild ratio asks for a texture the context
//    refuses (no texture) instead of wrapping round;
//  - textures come from the context's pool; the builder's list only records the ones it holds,
//    so DeviceLost or ClearTextureList gives them all up;
//  - a capture buffer shorter than every byte its layout reads at the pitch used gives a texture
//    cleared to transparent black; a missing texture gives none and still sets the frame event;
//  - one producer thread at a time (the video renderer or a capture thread); other threads wait
//    with WaitForFrameEvent.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "KV.Context.h"
#include "KV.Devices.Types.h"
#include "KV.EventObj.h"
#include "System.Types.h"
#include "System.h"

struct AVFrame;
struct SwsContext;
class TkvFFmpegStreamCodec;

struct TAVRational {
  int32_t num = 0;
  int32_t den = 0;
};

// A picture's planes as FFmpeg passes them: 8 plane pointers, then 8 line sizes.
struct TAVPicture {
  uint8_t* data[8] = {};
  int32_t linesize[8] = {};
};

struct TkvFPVRDecodeData {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t PixelFormat = -1;  // AVPixelFormat; -1 none
  int32_t DisplayWidth = 0;
  int32_t DisplayHeight = 0;
  TAVRational SAR;
  TPointF Stretch{0, 0};  // stretch divisors; 0 = none on that axis
  TAVPicture Pict;
  int64_t pts = 0;
  int64_t pkt_duration = 0;
  bool DesiredFlip = false;
  bool Flip = false;  // written bottom-up into the texture
  TGUID MediaSubType{};
  TkvColorSpace ColorSpace = vfUnknown;
  uint8_t* AlphaData = nullptr;  // separate 8-bit alpha plane of Height rows
  int32_t AlphaSize = 0;         // bytes between rows of AlphaData
  bool UseCurrentPictData = false;
  // The picture's colour matrix (AVColorSpace; 2 unspecified) and range (AVColorRange; 0
  // unspecified, 2 full), from the decoded frame.
  int32_t ColorMatrix = 2;
  int32_t ColorRange = 0;

  // Back to the values of a fresh record (capture code reuses its records).
  void Initialize() { *this = TkvFPVRDecodeData(); }
};

// {8BDF88C1-DEF1-448D-8FDA-BE5DF016EDE9}
inline constexpr TGUID IID_IkvFFmpegFrameVideo{0x8BDF88C1,
                                               0xDEF1,
                                               0x448D,
                                               {0x8F, 0xDA, 0xBE, 0x5D, 0xF0, 0x16, 0xED, 0xE9}};

class IkvFFmpegFrameVideo : public virtual IInterface {
 public:
  virtual void DeviceLost() = 0;
  virtual void ResetFrameEvent() = 0;
  virtual void SetFrameEvent() = 0;
  // True when the frame event is or becomes set within TimeOut ms.
  virtual bool WaitForFrameEvent(uint32_t TimeOut) = 0;
  virtual void DecodeFeedBuffer(const void* Data, int32_t LineSize, int32_t Size, const Ref<IkvContext>& Context,
                                TkvFPVRDecodeData& DecodeData, Ref<IkvTexture>& Texture) = 0;
  virtual bool DecodeVideo(int32_t CodecId, TkvFPVRDecodeData& DecodeData, const void* Data, int32_t Size) = 0;
  virtual void CreateTexture(const Ref<IkvContext>& Context, TkvFPVRDecodeData& DecodeData,
                             Ref<IkvTexture>& Texture) = 0;
  virtual void ClearTextureList() = 0;
  virtual void UpdateDecodeData(const AVFrame* pFrame, const AVFrame* pFrameA, TkvFPVRDecodeData& DecodeData) = 0;
  virtual std::vector<uint8_t> GetExtradata() = 0;
  virtual void SetExtradata(const std::vector<uint8_t>& Value) = 0;
};

class TkvFFmpegFrameVideo : public TInterfacedObject, public IkvFFmpegFrameVideo {
 public:
  TkvFFmpegFrameVideo();
  ~TkvFFmpegFrameVideo() override;

  // (0, 0) for a ratio with a zero term; else (r, 0) when the ratio is wider than Width / Height,
  // (0, r) otherwise, r being the ratio as a float.
  static TPointF CalculateStretchDivisor(TAVRational SampleAspectRatio, int32_t Width, int32_t Height);
  // Writes the alpha plane into byte 3 of each 4-byte pixel: min(AlphaStep, TextureWidth) bytes a
  // row, for min(AlphaRows, TextureHeight) rows; Dest advances by DestPitch (negative when
  // flipped).
  static void CopyAlphaPlane(const uint8_t* Alpha, int32_t AlphaStep, int32_t AlphaRows, uint8_t* Dest,
                             int32_t DestPitch, int32_t TextureWidth, int32_t TextureHeight);

  void DeviceLost() override;
  void ResetFrameEvent() override;
  void SetFrameEvent() override;
  bool WaitForFrameEvent(uint32_t TimeOut) override;
  void DecodeFeedBuffer(const void* Data, int32_t LineSize, int32_t Size, const Ref<IkvContext>& Context,
                        TkvFPVRDecodeData& DecodeData, Ref<IkvTexture>& Texture) override;
  bool DecodeVideo(int32_t CodecId, TkvFPVRDecodeData& DecodeData, const void* Data, int32_t Size) override;
  void CreateTexture(const Ref<IkvContext>& Context, TkvFPVRDecodeData& DecodeData, Ref<IkvTexture>& Texture) override;
  void ClearTextureList() override;
  void UpdateDecodeData(const AVFrame* pFrame, const AVFrame* pFrameA, TkvFPVRDecodeData& DecodeData) override;
  std::vector<uint8_t> GetExtradata() override;
  void SetExtradata(const std::vector<uint8_t>& Value) override;

  // The capture decoder, none before the first compressed buffer.
  TkvFFmpegStreamCodec* CodecCtx() const { return FCodecCtx.get(); }

 private:
  std::unique_ptr<TkvFFmpegStreamCodec> FCodecCtx;
  SwsContext* FSwsCtx = nullptr;
  TkvContextClientList FTextureList;
  std::vector<uint8_t> FBuffer;  // the last compressed buffer, with FFmpeg's input padding
  Ref<IkvEventObj> FFrameEvent;
  std::vector<uint8_t> FExtradata;
  // The scaler's output for widths its vector loops overrun (aligned for them).
  struct TScratch {
    uint8_t* Data = nullptr;
    size_t Size = 0;
    void Ensure(size_t Bytes);
    ~TScratch();
  } FScratch;
};
