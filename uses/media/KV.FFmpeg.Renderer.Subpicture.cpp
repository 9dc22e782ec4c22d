/*
 * Decodes subtitle packets into paletted pictures, scales them into textures of the video's size
 * and lets the playback position decide when the host shows, recolours or drops them. A packet
 * goes from RenderPacket through DecodeSubtitle to ShowSubpicture, which stores the finished
 * texture in FLastRender; UpdateSubpicTiming later hands it to the host and returns how long the
 * thread may sleep. FLastSubPicData keeps the decoded picture so that a highlight or forced-only
 * change can draw it again without a new packet. While FSubpicValid is set, settings travel as
 * messages to the renderer's pass; before that they are stored directly under the lock and picked
 * up by DoInitRenderer.
 */
#include "KV.FFmpeg.Renderer.Subpicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "KV.BitmapTypes.h"
#include "KV.EventObj.h"
#include "System.Thread.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

uint32_t MinMS(uint32_t A, uint32_t B) { return A < B ? A : B; }

uint16_t BE16(const uint8_t* P) { return uint16_t((P[0] << 8) | P[1]); }

// The four nibbles of two command bytes, high nibble of the first for entry 3 down to the
// low nibble of the second for entry 0.
void Nibbles(const uint8_t* P, uint8_t (&Out)[5]) {
  // Bytes 0x12 0x34 give Out[3]=1, Out[2]=2, Out[1]=3 and Out[0]=4. The fifth entry is left as it
  // was.
  Out[3] = P[0] >> 4;
  Out[2] = P[0] & 0x0F;
  Out[1] = P[1] >> 4;
  Out[0] = P[1] & 0x0F;
}

// Zero-padded room around a picture handed to the scaler, whose vector loops read and write
// whole groups of pixels past the ends of rows.
constexpr int32_t kScalerSlack = 64;

// Adds at least kScalerSlack bytes and rounds to a multiple of 64: 720 becomes (720 + 127) / 64 *
// 64 = 832, which leaves 112 spare bytes per row.
int32_t PaddedPitch(int32_t Bytes) { return (Bytes + kScalerSlack + 63) / 64 * 64; }

}  // namespace

// ---------------------------------------------------------------------------
// TkvSubpicData
// ---------------------------------------------------------------------------

TAVPicture TkvSubpicData::GetPict() const {
  // The result owns nothing: its pointers lead into PixelData and PaletteData, so it must not
  // outlive this object or a resize of either vector. Pixels are one byte each and rows are
  // packed, hence the width as line size.
  TAVPicture P;
  if (!Valid) return P;
  P.data[0] = const_cast<uint8_t*>(PixelData.data());
  P.linesize[0] = Area.Width();
  P.data[1] = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(PaletteData.data()));
  return P;
}

// Scales the colours of the first four entries by their alpha, with a shift in place of a division
// by 255, so 255 at full alpha becomes 254. A second call on the same entries would darken them
// again, so it belongs after the palette is written, once.
void TkvSubpicData::PremultiplyPalette() {
  if (PaletteData.size() < 4) return;
  for (size_t i = 0; i < 4; ++i) {
    const uint32_t C = PaletteData[i];
    const uint32_t A = C >> 24;
    const uint32_t R = (((C >> 16) & 0xFF) * A) >> 8, G = (((C >> 8) & 0xFF) * A) >> 8, B = ((C & 0xFF) * A) >> 8;
    PaletteData[i] = (A << 24) | (R << 16) | (G << 8) | B;
  }
}

// Rewrites the first four palette entries from one subframe. A subframe may carry colours, alpha
// or both, and the half it lacks is kept from the present entry. The colours written are not
// multiplied by alpha; callers that need that run PremultiplyPalette afterwards.
bool TkvSubpicData::SetSubFrame(int32_t Index, const TkvDVD_PGC_ColorTableRGB& ColorTable) {
  if (!Valid || Index < 0 || size_t(Index) >= Subframes.size() || PaletteData.size() < 4) return false;
  const TkvSubpicSubframe& S = Subframes[size_t(Index)];
  if (!S.SetColorMap && !S.SetAlpha) return false;
  for (size_t i = 0; i < 4; ++i) {
    // The mask keeps the index within sixteen table entries, and the top byte of the table value
    // is dropped because alpha comes from the subframe or the old entry.
    const uint32_t Color = uint32_t(ColorTable[S.ColorMap[i] & 15]) & 0xFFFFFF;
    uint32_t& E = PaletteData[i];
    if (S.SetColorMap && S.SetAlpha)
      E = (uint32_t(S.Alpha[i]) << 24) | Color;
    else if (S.SetAlpha)
      E = (uint32_t(S.Alpha[i]) << 24) | (E & 0xFFFFFF);
    else
      E = (E & 0xFF000000) | Color;
  }
  return true;
}

// Cuts the button's rectangle out of the picture and gives it the highlight's own colours. A
// button that reaches outside the picture is not clipped: the result is marked invalid, as it is
// for an empty button or too few pixels. Times, flags and video size come over with the copy.
TkvSubpicData TkvSubpicData::GetButton(const TkvDVD_VM_BtnHilightInfo& BtnHilightInfo,
                                       const TkvDVD_PGC_ColorTableRGB& ColorTable) const {
  TkvSubpicData R = *this;
  const TRect& B = BtnHilightInfo.Area;
  const bool Inside = B.Left >= Area.Left && B.Top >= Area.Top && B.Right <= Area.Right && B.Bottom <= Area.Bottom;
  if (!Valid || PixelData.empty() || PaletteData.size() < 4 || !Inside || B.IsEmpty() ||
      PixelData.size() < size_t(Area.Width()) * size_t(Area.Height())) {
    R.Valid = false;
    return R;
  }
  R.Area = B;
  const size_t W = size_t(B.Width()), H = size_t(B.Height()), SrcW = size_t(Area.Width());
  R.PixelData.assign(W * H, 0);
  // Button positions share the picture's coordinate space, so they are made relative to it: a
  // picture at 100,50 and a button at 120,60 give X0 = 20 and Y0 = 10.
  const size_t X0 = size_t(B.Left - Area.Left), Y0 = size_t(B.Top - Area.Top);
  for (size_t y = 0; y < H; ++y) std::memcpy(&R.PixelData[y * W], &PixelData[(Y0 + y) * SrcW + X0], W);
  const TkvDVD_PCI_SL_COLI& C = BtnHilightInfo.Pallet;
  // Multiplying by 0x11 spreads a four-bit contrast over the full alpha byte: 8 becomes 136 and 15
  // becomes 255. The four entries are replaced whole, so it does not matter whether the source
  // palette was premultiplied.
  for (int32_t i = 0; i < 4; ++i)
    R.PaletteData[size_t(i)] =
        (uint32_t(C.Contrast(i) * 0x11) << 24) | (uint32_t(ColorTable[size_t(C.ColorIndex(i) & 15)]) & 0xFFFFFF);
  return R;
}

// ---------------------------------------------------------------------------
// TkvSubpictureTexture
// ---------------------------------------------------------------------------

Ref<IkvSubpictureTexture> TkvSubpictureTexture::CreateSubpictureTexture(const Ref<IkvTexture>& ATexture,
                                                                        int64_t AStartFrameTime, int64_t AEndFrameTime,
                                                                        const TkvSubpicData& ASubpicData,
                                                                        int32_t SubframeIndex) {
  Ref<TkvSubpictureTexture> T(new TkvSubpictureTexture());
  T->FTexture = ATexture;
  T->FStartFrameTime = AStartFrameTime;
  T->FEndFrameTime = AEndFrameTime;
  T->FSubpicData = ASubpicData;
  T->FActiveSubframe = SubframeIndex;
  return Ref<IkvSubpictureTexture>(T.get());
}

Ref<IkvTexture> TkvSubpictureTexture::GetTexture() { return FTexture.Get(); }

bool TkvSubpictureTexture::GetHasSubframes() { return FSubpicData.Valid && !FSubpicData.Subframes.empty(); }

int32_t TkvSubpictureTexture::GetActiveSubframe() { return FActiveSubframe; }

// Frame times are in microseconds and are compared in milliseconds; an end of 0 means no end. With
// a start of 2000000 and an end of 5000000, position 1500000 gives false and 500 ms to wait,
// 3000000 gives true and 2000 ms, and 5000000 gives false and INFINITE, as nothing more will
// change.
bool TkvSubpictureTexture::GetVisibility(int64_t FrameTime, uint32_t& MSToChange) {
  const uint32_t Now = uint32_t(FrameTime / 1000), Start = uint32_t(FStartFrameTime / 1000),
                 End = uint32_t(FEndFrameTime / 1000);
  if (End != 0 && Now >= End) {
    MSToChange = INFINITE;
    return false;
  }
  if (Now < Start) {
    MSToChange = Start - Now;
    return false;
  }
  MSToChange = FEndFrameTime == 0 ? INFINITE : std::max<uint32_t>(End - Now, 1);
  return true;
}

// ---------------------------------------------------------------------------
// TkvFFmpegPlayerSubpictureRenderer
// ---------------------------------------------------------------------------

TkvFFmpegPlayerSubpictureRenderer::TkvFFmpegPlayerSubpictureRenderer() = default;

// Creates the thread on first demand, under its own lock so that two callers cannot make two.
// StartLoop passes true; PauseLoop and GetAbortEvent pass false, so asking about the thread does
// not bring one into being.
TkvThreadLoopProc* TkvFFmpegPlayerSubpictureRenderer::LoopThread(bool Make) {
  std::lock_guard<std::mutex> L(FThreadLock);
  if (!FThread && Make) {
    FThread = TThread::Create<TkvThreadLoopProc>(true);
    FThread->SetName(u"FFmpegPlayer.Subpicture");
    FThread->SetOnLoop([this] { RunPass(); });
  }
  return FThread.get();
}

TkvFFmpegPlayerSubpictureRenderer::~TkvFFmpegPlayerSubpictureRenderer() {
  DeInitBasicInfo();
  // The thread is ended and freed while the pointer still holds it: its pass reads the pointer
  // for the abort event until it is done, and a reset would clear it under that read.
  if (FThread) {
    // The release that follows gives up the pointer without freeing, since the deleter has already
    // freed the object.
    TThreadDeleter()(FThread.get());
    (void)FThread.release();
  }
}

// Null when there is no player or when the player does not implement the host interface, so
// callers have to check it.
TkvFFmpegSubpictureHost* TkvFFmpegPlayerSubpictureRenderer::SubpicHost() const {
  return dynamic_cast<TkvFFmpegSubpictureHost*>(Player());
}

bool TkvFFmpegPlayerSubpictureRenderer::PreMultiplied() const {
  TkvFFmpegSubpictureHost* H = SubpicHost();
  return H && H->PreMultiplied();
}

// With a subtitle stream open the table is queued, and ApplyColorTable runs on the renderer's
// pass, where the decoder can be reopened. Without one it is just remembered, and FColorTableValid
// tells DoInitRenderer that there is a table to apply. The setters below choose between queue and
// direct store in the same way.
void TkvFFmpegPlayerSubpictureRenderer::SetColorTable(const TkvDVD_PGC_ColorTableRGB& ColorTable) {
  if (FSubpicValid) {
    Enqueue(TOmniMessage(MSG_SUBPIC_COLOR_TABLE, TOmniValue::FromRecord(ColorTable)));
    return;
  }
  std::lock_guard<TkvCriticalSection> L(Lock());
  FCurrentColorTable = ColorTable;
  FColorTableValid = true;
}

void TkvFFmpegPlayerSubpictureRenderer::SetHilightState(const TkvDVD_VM_HilightState& HilightState) {
  if (FSubpicValid) {
    Enqueue(TOmniMessage(MSG_SUBPIC_HILIGHT_STATE, TOmniValue::FromRecord(HilightState)));
    return;
  }
  std::lock_guard<TkvCriticalSection> L(Lock());
  FCurrentHilightState = HilightState;
}

void TkvFFmpegPlayerSubpictureRenderer::SetForcedOnly(bool Value) {
  if (FSubpicValid) {
    Enqueue(TOmniMessage(MSG_SUBPIC_FORCED_ONLY, TOmniValue(Value)));
    return;
  }
  std::lock_guard<TkvCriticalSection> L(Lock());
  FCurrentForcedOnly = Value;
}

void TkvFFmpegPlayerSubpictureRenderer::SetHilightActive(bool Value) {
  if (FSubpicValid) {
    Enqueue(TOmniMessage(MSG_SUBPIC_HILIGHT_ACTIVE, TOmniValue(Value)));
    return;
  }
  std::lock_guard<TkvCriticalSection> L(Lock());
  FCurrentHilightActive = Value;
}

void TkvFFmpegPlayerSubpictureRenderer::ClearSubpicture() {
  if (FSubpicValid) {
    Enqueue(TOmniMessage(MSG_SUBPIC_CLEAR));
    return;
  }
  std::lock_guard<TkvCriticalSection> L(Lock());
  ClearSubpictureNow();
}

// There is no state to remember here, so without a valid stream the request is simply dropped.
void TkvFFmpegPlayerSubpictureRenderer::UpdateTiming() {
  if (FSubpicValid) Enqueue(TOmniMessage(MSG_SUBPIC_UPDATE_TIMING));
}

void TkvFFmpegPlayerSubpictureRenderer::DoDeInitBasicInfo() {
  TkvFFmpegPlayerBaseRenderer::DoDeInitBasicInfo();
  FSubpicValid = false;
}

bool TkvFFmpegPlayerSubpictureRenderer::DoInitRenderer() {
  FSubpicValid = CodecCtx() && Stream() && Stream()->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
  // Emptied before the settings are applied: ApplyForcedOnly may call ShowSubpicture(nullptr),
  // which then finds invalid data and returns instead of drawing a picture of the previous stream.
  FLastSubPicData = TkvSubpicData();
  if (FSubpicValid) {
    ApplyForcedOnly(FCurrentForcedOnly);
    if (FColorTableValid) ApplyColorTable(FCurrentColorTable);
  }
  return FSubpicValid;
}

void TkvFFmpegPlayerSubpictureRenderer::DoDeInitRenderer() {
  ClearRender();
  FLastSubPicData = TkvSubpicData();
  FSubpicValid = false;
  FLastRender = nullptr;
  TkvFFmpegPlayerBaseRenderer::DoDeInitRenderer();
}

void TkvFFmpegPlayerSubpictureRenderer::StartLoop() {
  if (!CodecCtx()) return;
  TkvThreadLoopProc* T = LoopThread(true);
  // The abort request left by PauseLoop is withdrawn before the thread is let go again.
  T->SetAbortThread(false);
  T->UnPauseThread();
}

void TkvFFmpegPlayerSubpictureRenderer::PauseLoop() {
  // Valid, not the codec: the player stops the renderers while the decode thread may still be
  // changing this one's stream.
  if (!Valid()) return;
  TkvThreadLoopProc* T = LoopThread(false);
  if (!T) return;
  T->SetAbortThread(true);
  T->WaitForPause(1000);
}

Ref<IkvEventObj> TkvFFmpegPlayerSubpictureRenderer::GetAbortEvent() {
  TkvThreadLoopProc* T = LoopThread(false);
  return T ? T->AbortEvent() : nullptr;
}

// The renderer thread's pass, which also wakes when a subpicture is due to appear, change
// colours or go.
void TkvFFmpegPlayerSubpictureRenderer::RunPass() {
  if (!Valid() || !Player()) return;
  // The safe event is set while the pass waits and reset while it works. This guard sets it on
  // leaving as well, so a thread waiting for it is not left hanging.
  struct TSetOnExit {
    IkvEventObj& E;
    ~TSetOnExit() { E.SetEvent(); }
  } SafeAgain{*SafeEvent()};
  for (;;) {
    SafeEvent()->SetEvent();
    uint32_t Timeout;
    {
      // The lock is held only for the timing update and is given back before the wait, which may
      // last until the next subpicture change.
      std::lock_guard<TkvCriticalSection> L(Lock());
      Timeout = UpdateSubpicTiming();
    }
    const uint32_t W = WaitForEvent(false, Timeout);
    if (W == 0) break;
    SafeEvent()->ResetEvent();
    // A timeout means that the moment computed above has come, so the picture is switched before
    // messages are looked at.
    if (W == WAIT_TIMEOUT) {
      std::lock_guard<TkvCriticalSection> L(Lock());
      UpdateSubpicTiming();
    }
    ProcessMessages(true);
    if (IsQueueEmpty()) {
      SetReady(false);
      ClearSeekTarget();
      // A message may arrive between the first check and SetReady(false), which would wipe out its
      // signal. Checking again restores the signal, so the message does not sit unnoticed until
      // the next wake.
      if (!IsQueueEmpty()) SetReady(true);
    }
  }
}

// False means that the decoder failed or gave no subtitle; the picture on screen then stays. A
// subtitle without a usable rectangle still counts as success, and ShowSubpicture ignores its
// invalid data.
bool TkvFFmpegPlayerSubpictureRenderer::RenderPacket(AVPacket* Packet, int32_t& Result, bool, bool InSeekTarget, bool) {
  if (InSeekTarget) ClearSeekTarget();
  TkvSubpicData Data;
  const bool Ok = DecodeSubtitle(Packet, Result, Data);
  if (Ok) ShowSubpicture(&Data);
  return Ok;
}

void TkvFFmpegPlayerSubpictureRenderer::ProcessCustomMessage(const TOmniMessage& Msg) {
  switch (Msg.MsgID) {
    case MSG_SUBPIC_COLOR_TABLE: ApplyColorTable(Msg.MsgData.ToRecord<TkvDVD_PGC_ColorTableRGB>()); break;
    case MSG_SUBPIC_HILIGHT_STATE: ApplyHilightState(Msg.MsgData.ToRecord<TkvDVD_VM_HilightState>()); break;
    case MSG_SUBPIC_FORCED_ONLY: ApplyForcedOnly(Msg.MsgData.AsBoolean()); break;
    case MSG_SUBPIC_CLEAR: ClearSubpictureNow(); break;
    case MSG_SUBPIC_UPDATE_TIMING: UpdateSubpicTiming(); break;
    case MSG_SUBPIC_HILIGHT_ACTIVE: ApplyHilightActive(Msg.MsgData.AsBoolean()); break;
    default: break;
  }
}

bool TkvFFmpegPlayerSubpictureRenderer::DecodeSubtitle(AVPacket* Packet, int32_t& Result, TkvSubpicData& Subpic) {
  Subpic = TkvSubpicData();
  if (!CodecCtx()) {
    Result = AVERROR(EINVAL);
    return false;
  }
  AVSubtitle Sub{};
  int32_t Got = 0;
  Result = CodecCtx()->DecodeSubtitlePacket(Packet, &Sub, &Got);
  const bool Ok = Result >= 0 && Got != 0;
  if (Got) {
    // The order matters: conversion copies the pixels out of Sub so that it can be freed, the
    // subframes may then overwrite the palette with plain colours, and premultiplying has to come
    // after both.
    ConvertSubtitle(Subpic, Packet, Sub);
    if (Subpic.Valid) {
      DecodePacketSubframes(Packet, Subpic);
      if (PreMultiplied()) Subpic.PremultiplyPalette();
    }
    avsubtitle_free(&Sub);
  }
  return Ok;
}

// Uses just the first rectangle of the subtitle. Valid is set at the very end, so each early
// return leaves a picture that later steps refuse.
void TkvFFmpegPlayerSubpictureRenderer::ConvertSubtitle(TkvSubpicData& Subpic, const AVPacket* Packet,
                                                        const AVSubtitle& Sub) {
  Subpic = TkvSubpicData();
  if (Sub.num_rects == 0 || !Sub.rects || !Sub.rects[0]) return;
  const AVSubtitleRect& R = *Sub.rects[0];
  if (int64_t(R.w) * R.h <= 0 || !R.data[0] || R.linesize[0] < R.w) return;
  // Row by row: the decoder's rows are its line size apart.
  Subpic.PixelData.resize(size_t(R.w) * size_t(R.h));
  for (int32_t y = 0; y < R.h; ++y)
    std::memcpy(&Subpic.PixelData[size_t(y) * size_t(R.w)], R.data[0] + int64_t(y) * R.linesize[0], size_t(R.w));
  if (R.nb_colors <= 0 || !R.data[1]) return;
  // The palette is filled up to 256 entries; those the decoder did not supply stay zero and thus
  // fully transparent.
  Subpic.PaletteData.assign(256, 0);
  std::memcpy(Subpic.PaletteData.data(), R.data[1], size_t(std::min(R.nb_colors, 256)) * 4);
  // Times as media positions: the packet's time through the player when it has one.
  int64_t Pts = Sub.pts == AV_NOPTS_VALUE ? 0 : Sub.pts;
  if (Packet && Packet->pts != AV_NOPTS_VALUE && Player() && Stream())
    Pts = Player()->StreamTimeToPosition(Stream(), Packet->pts);
  Subpic.PacketTime = Pts;
  // Display times are milliseconds relative to Pts, which is in microseconds: a Pts of 10000000
  // with an end of 3000 gives 13000000. An end of zero means unknown and leaves EndTime at its
  // default.
  Subpic.StartTime = Pts + int64_t(Sub.start_display_time) * 1000;
  if (Sub.end_display_time != 0) Subpic.EndTime = Pts + int64_t(Sub.end_display_time) * 1000;
  Subpic.Forced = R.flags != 0;
  Subpic.Area = TRect(R.x, R.y, R.x + R.w, R.y + R.h);
  if (TkvFFmpegSubpictureHost* H = SubpicHost()) {
    Subpic.VideoSize = TPoint(H->VideoWidth(), H->VideoHeight());
    Subpic.VideoStretch = H->VideoStretch();
  }
  Subpic.Valid = true;
}

// Walks the control sequences of a DVD subpicture packet to find colour and alpha changes over its
// lifetime. Bytes 2 and 3 hold the offset of the first sequence; each begins with a two-byte delay
// and the two-byte offset of the next. Offsets must grow, so a looping chain ends the walk.
void TkvFFmpegPlayerSubpictureRenderer::DecodePacketSubframes(const AVPacket* Packet, TkvSubpicData& Subpic) {
  if (!Subpic.Valid || !Packet || !Packet->data || Packet->size <= 9) return;
  const uint8_t* D = Packet->data;
  const int32_t Size = Packet->size;
  int32_t Off = BE16(D + 2);
  if (Off > Size - 4) return;
  std::vector<TkvSubpicSubframe> Found;
  while (Off > 0 && Off < Size - 4) {
    TkvSubpicSubframe S;
    // The delay counts units of 1024 ticks of a 90 kHz clock, turned here into milliseconds: 88
    // gives 88 * 1024 / 90 = 1001.
    S.StartTime = int64_t(BE16(D + Off)) * 1024 / 90;
    const int32_t Next = BE16(D + Off + 2);
    // The last sequence points to itself: its commands run to the end of the unit.
    const int32_t Limit = Next > Off ? std::min(Next, Size) : Size;
    for (int32_t P = Off + 4; P < Limit;) {
      const uint8_t Cmd = D[P];
      if (Cmd == 0xFF) break;
      if (Cmd == 0x03 || Cmd == 0x04) {
        // A command cut off by the end of the packet discards all sequences found so far, and the
        // decoder's own palette stays in use.
        if (Size - (P + 1) < 2) return;
        if (Cmd == 0x03) {
          Nibbles(D + P + 1, S.ColorMap);
          S.SetColorMap = true;
        } else {
          uint8_t C[5]{};
          Nibbles(D + P + 1, C);
          for (int32_t i = 0; i < 4; ++i) S.Alpha[i] = uint8_t(C[i] * 17);
          S.SetAlpha = true;
        }
        // Steps in this chain include the command byte itself. Commands with arguments must be
        // skipped by their full length, or their data would be read as commands.
        P += 3;
      } else if (Cmd == 0x05 || Cmd == 0x85) {
        P += 7;
      } else if (Cmd == 0x06) {
        P += 5;
      } else if (Cmd == 0x86) {
        P += 9;
      } else {
        P += 1;
      }
    }
    if (S.SetColorMap || S.SetAlpha) Found.push_back(S);
    if (Next <= Off) break;
    Off = Next;
  }
  // With a single sequence nothing changes over time, so the decoder's palette is enough and no
  // subframes are kept.
  if (Found.size() <= 1) return;
  // UpdateSubframe takes the last entry that is due and relies on this order. A stable sort lets
  // the later sequence win when two have the same time.
  std::stable_sort(Found.begin(), Found.end(),
                   [](const TkvSubpicSubframe& A, const TkvSubpicSubframe& B) { return A.StartTime < B.StartTime; });
  Subpic.Subframes = std::move(Found);
  Subpic.SetSubFrame(0, FCurrentColorTable);
}

// Draws the picture into a transparent texture as large as the video, so the host needs no
// position. Null means no context, no video size or no texture; later failures return the texture
// without the picture in it.
Ref<IkvTexture> TkvFFmpegPlayerSubpictureRenderer::RenderSubpicture(const TkvSubpicData& Subpic) {
  Ref<IkvContext> Context = Player() ? Player()->RenderContext() : nullptr;
  if (!Context || Subpic.VideoSize.X <= 0 || Subpic.VideoSize.Y <= 0) return nullptr;
  TRect R = Subpic.Area;
  if (Subpic.VideoStretch.X > 0) {
    // The area is divided by the stretch to get video pixels: with a stretch of 2, edges at 100
    // and 620 become 50 and 310.
    R.Left = int32_t(std::lround(R.Left / Subpic.VideoStretch.X));
    R.Right = int32_t(std::lround(R.Right / Subpic.VideoStretch.X));
  }
  if (Subpic.VideoStretch.Y > 0) {
    R.Top = int32_t(std::lround(R.Top / Subpic.VideoStretch.Y));
    R.Bottom = int32_t(std::lround(R.Bottom / Subpic.VideoStretch.Y));
  }
  R.Left = std::max(R.Left, 0);
  R.Top = std::max(R.Top, 0);
  R.Right = std::min(R.Right, Subpic.VideoSize.X);
  R.Bottom = std::min(R.Bottom, Subpic.VideoSize.Y);
  uint32_t W = uint32_t(Subpic.VideoSize.X), H = uint32_t(Subpic.VideoSize.Y);
  Ref<IkvTexture> T = Context->CreateTexture(W, H, TPixelFormat::None, {rtTexture, rtLockable}, nullptr);
  if (!T) return nullptr;
  Ref<IkvTextureLock> Lock = T->LockRect(nullptr, {tlfDiscard, tlfNoSysLock});
  if (!Lock) return T;
  TkvBitmapData BD = TkvBitmapData::Create(*Lock);
  if (!BD.Data) return T;
  uint8_t* Dest = static_cast<uint8_t*>(BD.Data);
  // The lock discards the old contents, so every row is cleared first; what the picture does not
  // cover stays transparent.
  for (int32_t y = 0; y < BD.Height; ++y) std::memset(Dest + int64_t(y) * BD.Pitch, 0, size_t(std::abs(BD.Pitch)));
  const int32_t SW = Subpic.Area.Width(), SH = Subpic.Area.Height();
  // The whole source is scaled into the clamped rectangle, so a picture reaching past the video's
  // edge is squeezed, not cropped.
  const int32_t DW = std::min(R.Width(), BD.Width - R.Left), DH = std::min(R.Height(), BD.Height - R.Top);
  if (!Subpic.Valid || SW <= 0 || SH <= 0 || DW <= 0 || DH <= 0 || Subpic.PixelData.size() < size_t(SW) * size_t(SH))
    return T;
  const auto DstFmt = AVPixelFormat(PixelFormatToAVPixelFormat(T->GetPixelFormat()));
  const int32_t BPP = PixelFormatBytesPerPixel(T->GetPixelFormat());
  if (sws_isSupportedOutput(DstFmt) <= 0 || BPP <= 0) return T;
  SwsContext* Sws = sws_getContext(SW, SH, AV_PIX_FMT_PAL8, DW, DH, DstFmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!Sws) return T;
  // Padded copies in and out: the scaler reads and writes past the ends of rows.
  const int32_t InPitch = PaddedPitch(SW);
  std::vector<uint8_t> In(size_t(InPitch) * size_t(SH + 2), 0);
  for (int32_t y = 0; y < SH; ++y)
    std::memcpy(&In[size_t(y) * size_t(InPitch)], &Subpic.PixelData[size_t(y) * size_t(SW)], size_t(SW));
  // The scaler reads a full 256-entry palette, while PaletteData may be shorter; the local array
  // supplies zeros for the rest.
  uint32_t Palette[256]{};
  std::memcpy(Palette, Subpic.PaletteData.data(), std::min<size_t>(Subpic.PaletteData.size(), 256) * 4);
  const int32_t OutPitch = PaddedPitch(DW * BPP);
  std::vector<uint8_t> Out(size_t(OutPitch) * size_t(DH + 2), 0);
  const uint8_t* Src[4] = {In.data(), reinterpret_cast<const uint8_t*>(Palette), nullptr, nullptr};
  const int SrcStride[4] = {InPitch, 0, 0, 0};
  uint8_t* Dst[4] = {Out.data(), nullptr, nullptr, nullptr};
  const int DstStride[4] = {OutPitch, 0, 0, 0};
  sws_scale(Sws, Src, SrcStride, 0, SH, Dst, DstStride);
  sws_freeContext(Sws);
  // Copies only the visible bytes of each row, which keeps the padding and anything the scaler
  // wrote there out of the texture.
  for (int32_t y = 0; y < DH; ++y)
    std::memcpy(Dest + int64_t(R.Top + y) * BD.Pitch + int64_t(BPP) * R.Left, &Out[size_t(y) * size_t(OutPitch)],
                size_t(DW) * size_t(BPP));
  return T;
}

Ref<IkvSubpictureTexture> TkvFFmpegPlayerSubpictureRenderer::CreateSubpicTexture(const TkvSubpicData& Subpic,
                                                                                 int32_t SubframeIndex) {
  TkvSubpicData Button;
  const TkvSubpicData* Data = &Subpic;
  // While a highlight is valid the button alone is drawn in place of the whole picture. GetButton
  // writes plain colours, so they are premultiplied here even if Subpic already was.
  if (FCurrentHilightState.Valid) {
    Button = Subpic.GetButton(FCurrentHilightActive ? FCurrentHilightState.Activated : FCurrentHilightState.Selected,
                              FCurrentColorTable);
    if (PreMultiplied()) Button.PremultiplyPalette();
    Data = &Button;
  }
  if (!Data->Valid || (FCurrentForcedOnly && !Data->Forced)) return nullptr;
  return TkvSubpictureTexture::CreateSubpictureTexture(RenderSubpicture(*Data), std::max<int64_t>(Data->StartTime, 0),
                                                       std::max<int64_t>(Data->EndTime, 0), *Data, SubframeIndex);
}

// Null means the last decoded picture is to be drawn again with the current highlight and
// forced-only settings. The data is copied first, and FLastSubPicData is replaced only when a new
// picture came in.
void TkvFFmpegPlayerSubpictureRenderer::ShowSubpicture(const TkvSubpicData* Subpic) {
  const TkvSubpicData Data = Subpic ? *Subpic : FLastSubPicData;
  if (!Data.Valid) return;
  Ref<IkvSubpictureTexture> T = CreateSubpicTexture(Data, 0);
  TkvFFmpegSubpictureHost* Host = SubpicHost();
  if (T && Host) {
    // A picture still waiting for its window is not replaced while playback runs.
    while (FLastRender && FLastRender != Host->SubpicTexture().Get() && T->GetStartFrameTime() > 0 &&
           T->GetStartFrameTime() > FLastRender->GetStartFrameTime()) {
      // This call may itself hand the waiting picture to the host, which ends the loop. The loop
      // also gives up when nothing is due, when playback is not running or when another event
      // arrives, and the waiting picture is then replaced.
      const uint32_t D = UpdateSubpicTiming();
      if (D == 0 || D == INFINITE || !TkvEventObj::IsSet(PlayingEvent())) break;
      if (WaitForEvent(true, D) != WAIT_TIMEOUT) break;
    }
  }
  FLastRender = T;
  if (Subpic) FLastSubPicData = Data;
  UpdateSubpicTiming();
}

// Brings the host's texture in line with the playback position and returns the milliseconds until
// the next change, or INFINITE. It looks at two pictures: the one the host shows and FLastRender,
// which may still be waiting for its start.
uint32_t TkvFFmpegPlayerSubpictureRenderer::UpdateSubpicTiming() {
  TkvFFmpegSubpictureHost* Host = SubpicHost();
  if (!Host || !Player()) return INFINITE;
  const int64_t Now = Player()->CurrentPosition();
  Ref<IkvSubpictureTexture> Cur = Host->SubpicTexture().Get();
  uint32_t Result = INFINITE;
  bool Gone = false, Due = false, Changed = false;
  if (Cur) {
    uint32_t MS = INFINITE;
    Gone = !Cur->GetVisibility(Now, MS);
    if (!Gone) {
      Result = MS;
      if (Cur->GetHasSubframes()) {
        uint32_t MS2 = INFINITE;
        Changed = UpdateSubframe(Cur.get(), Now, MS2);
        Result = MinMS(Result, MS2);
      }
    }
  }
  if (FLastRender) {
    uint32_t MS3 = INFINITE;
    // A picture already with the host is not due again. One whose end has passed is not visible,
    // so it does not come back although FLastRender still holds it.
    Due = FLastRender->GetVisibility(Now, MS3) && FLastRender != Cur;
    Result = MinMS(Result, MS3);
  }
  // A due picture takes precedence over removal, so one subpicture follows another without an
  // empty moment between them.
  if (Due)
    Host->SubpicTexture().Set(FLastRender);
  else if (Gone)
    Host->SubpicTexture().Set(nullptr);
  if (Gone || Due || Changed) Player()->FrameUpdated();
  return Result;
}

// Finds the subframe for the position from scratch, so jumps in either direction work. For a
// texture starting at 10000 ms with subframes at 0, 500 and 2000, position 10700 selects index 1
// and leaves 1300 ms to the next change. The texture object is altered in place, and the caller
// announces the new frame.
bool TkvFFmpegPlayerSubpictureRenderer::UpdateSubframe(IkvSubpictureTexture* Texture, int64_t FrameTime,
                                                       uint32_t& MSToChange) {
  MSToChange = INFINITE;
  auto* T = dynamic_cast<TkvSubpictureTexture*>(Texture);
  if (!T) return false;
  TkvSubpicData& D = T->FSubpicData;
  const int32_t n = int32_t(D.Subframes.size()) - 1;
  if (n <= 0) return false;
  const int64_t Start = T->FStartFrameTime / 1000, Now = FrameTime / 1000;
  int32_t i = 0;
  for (int32_t k = 0; k <= n; ++k)
    if (Start + D.Subframes[size_t(k)].StartTime <= Now) i = k;
  if (i < n) MSToChange = uint32_t(std::max<int64_t>(Start + D.Subframes[size_t(i) + 1].StartTime - Now, 0));
  if (i == T->FActiveSubframe || !D.SetSubFrame(i, FCurrentColorTable)) return false;
  if (PreMultiplied()) D.PremultiplyPalette();
  T->FTexture = RenderSubpicture(D);
  T->FActiveSubframe = i;
  return true;
}

void TkvFFmpegPlayerSubpictureRenderer::ApplyColorTable(const TkvDVD_PGC_ColorTableRGB& ColorTable) {
  FColorTableValid = true;
  FCurrentColorTable = ColorTable;
  // The DVD subtitle decoder takes its palette only when it opens.
  if (CodecCtx() && Stream() && CodecCtx()->CodecID() == AV_CODEC_ID_DVD_SUBTITLE) {
    std::string Palette;
    for (int32_t C : ColorTable) {
      char Hex[8];
      // Masking to 24 bits guarantees six digits, which fit the buffer with their terminator.
      // Entries 0xFF8000 and 0x10 become "ff8000,000010".
      std::snprintf(Hex, sizeof(Hex), "%06x", unsigned(C) & 0xFFFFFFu);
      if (!Palette.empty()) Palette += ',';
      Palette += Hex;
    }
    CodecCtx()->ReopenWithOption(Stream()->codecpar, "palette", Palette);
  }
}

void TkvFFmpegPlayerSubpictureRenderer::ApplyForcedOnly(bool Value) {
  FCurrentForcedOnly = Value;
  // Only DVD subtitles are redrawn at once; with other codecs the setting takes effect from the
  // next picture.
  if (CodecCtx() && CodecCtx()->CodecID() == AV_CODEC_ID_DVD_SUBTITLE) ShowSubpicture(nullptr);
}

void TkvFFmpegPlayerSubpictureRenderer::ApplyHilightState(const TkvDVD_VM_HilightState& State) {
  FCurrentHilightState = State;
  ShowSubpicture(nullptr);
}

void TkvFFmpegPlayerSubpictureRenderer::ApplyHilightActive(bool Value) {
  FCurrentHilightActive = Value;
  ShowSubpicture(nullptr);
}

void TkvFFmpegPlayerSubpictureRenderer::ClearSubpictureNow() {
  ClearRender();
  // The decoded data goes too, otherwise a later highlight message would draw the cleared picture
  // again. The colour table and the forced-only setting survive.
  FLastSubPicData = TkvSubpicData();
  FCurrentHilightState = TkvDVD_VM_HilightState();
  FCurrentHilightActive = false;
}

void TkvFFmpegPlayerSubpictureRenderer::ClearRender() {
  // Has to be cleared along with the host's texture: UpdateSubpicTiming would otherwise see a
  // visible picture that the host lacks and put it back.
  FLastRender = nullptr;
  if (TkvFFmpegSubpictureHost* H = SubpicHost())
    if (H->SubpicTexture().Get()) H->SubpicTexture().Set(nullptr);
}
