// TkvFFmpegStreamCodec: one opened FFmpeg 5.1 decoder for one stream and the frames it decodes
// into. Opens with frame threading, tries a hardware device first (VA-API, then VDPAU) and falls
// back to software, and hides the send/receive interface behind a one-call decode that copies
// hardware frames to system memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "System.h"

struct AVBufferRef;
struct AVCodec;
struct AVCodecContext;
struct AVCodecParameters;
struct AVDictionary;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct AVSubtitle;

// The pictures a decoder without stream parameters is opened for.
struct TkvFFmpegCodecVideoParams {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t PixelFormat = -1;  // -1: any

  static TkvFFmpegCodecVideoParams Create(int32_t Width, int32_t Height, int32_t PixelFormat);
  bool IsEmpty() const { return Width == 0 && Height == 0 && PixelFormat == -1; }
  // The context's width and height, and its pixel format unless that is any.
  void ApplyTo(AVCodecContext* Context) const;
  // Same width and height, and the pixel format any, or a hardware device on the context, or the
  // context's own format.
  bool Matches(const AVCodecContext* Context) const;
};

// Whether hardware decoding is off: a file named "disable_hwaccel" in the current directory when
// the module is first used decides it for the process.
bool DisableHWAccel();

class TkvFFmpegStreamCodec : public TObject {
 public:
  // Hardware device creation (av_hwdevice_ctx_create) and the opening of the codec context
  // (avcodec_open2), replaceable by tests; null members keep FFmpeg's own.
  struct THWSeam {
    std::function<int(AVBufferRef** Device, int32_t DeviceType)> CreateDevice;
    std::function<int(AVCodecContext* Context, const AVCodec* Codec, AVDictionary** Options)> OpenCodec;
  };
  // Returns the previous seam.
  static THWSeam SetHWSeam(THWSeam Seam);

  ~TkvFFmpegStreamCodec() override;

  // nullptr when the codec cannot be opened, or while the FFmpeg libraries do not count as loaded.
  // Threads: the decoding threads of a picture decoder, 0 for as many as FFmpeg picks (a sound
  // decoder always has one); a reopen keeps the count.
  static std::unique_ptr<TkvFFmpegStreamCodec> OpenStreamCodec(const AVStream* Stream, int32_t Threads = 0);
  static std::unique_ptr<TkvFFmpegStreamCodec> OpenStreamCodec(int32_t CodecID);
  static std::unique_ptr<TkvFFmpegStreamCodec> OpenStreamCodec2(int32_t CodecID,
                                                                const TkvFFmpegCodecVideoParams& VideoParams,
                                                                const std::vector<uint8_t>& ExtraData);

  // The bytes of Packet consumed (its size), 0 when it was not taken (a frame that was waiting
  // came out instead, or the decoder wanted its output read first: send the same packet again),
  // or an FFmpeg error; AVERROR_EOF once a drain is complete (the
  // decoder is flushed then). *got_frame tells whether pOutFrame holds a new frame.
  int32_t DecodePacket(const AVPacket* Packet, int32_t* got_frame);
  // avcodec_decode_subtitle2; AVERROR_EOF when an empty packet gives nothing.
  int32_t DecodeSubtitlePacket(AVPacket* Packet, AVSubtitle* sub, int32_t* got_sub);

  // Opens the decoder of the stream's parameters again on a new context in software, with the
  // option Key = Value added (none without a Key): for decoders that read an option only when they
  // open, and to start a decoder from scratch. The old context stays, false, when that fails.
  bool ReopenWithOption(const AVCodecParameters* Params, const char* Key, const std::string& Value);
  void AllocFrames();
  void FreeFrames();
  int32_t CodecID() const;
  AVCodecContext* CodecCtx() const { return FCodecCtx; }
  // The pixel format of hardware frames; -1 when decoding in software.
  int32_t hwFormat() const { return FhwFormat; }
  AVBufferRef* hwCtx() const { return FhwCtx; }

 private:
  TkvFFmpegStreamCodec() = default;
  static std::unique_ptr<TkvFFmpegStreamCodec> DoOpen(int32_t CodecID, const AVCodecParameters* Params,
                                                      const TkvFFmpegCodecVideoParams& VideoParams,
                                                      const std::vector<uint8_t>& ExtraData, int32_t Threads = 0);
  bool OpenCodec(int32_t CodecID, const AVCodecParameters* Params, const TkvFFmpegCodecVideoParams& VideoParams,
                 const std::vector<uint8_t>& ExtraData);
  bool PrepareContext(const AVCodec* Decoder, const AVCodecParameters* Params);
  void SetupHWDevice(const AVCodec* Decoder);
  void CloseCodec();
  static int GetHWFormat(AVCodecContext* Context, const int* Formats);

  AVCodecContext* FCodecCtx = nullptr;
  AVBufferRef* FhwCtx = nullptr;
  int32_t FhwFormat = -1;
  int32_t FThreads = 0;  // 0: FFmpeg's choice

 public:
  AVFrame* Frame = nullptr;      // in system memory
  AVFrame* hwFrame = nullptr;    // in video memory, with hardware decoding only
  AVFrame* pInFrame = nullptr;   // what the decoder writes into
  AVFrame* pOutFrame = nullptr;  // the last result
};
