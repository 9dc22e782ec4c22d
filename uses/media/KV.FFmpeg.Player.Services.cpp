// The media player's pictures: the frame on screen, or the picture at a position decoded
// without playing (poster frames and thumbnails).
#include "KV.FFmpeg.Player.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "KV.Bitmap.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "KV.MediaUtils.h"
#include "KV.VideoFrameBitmap.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"

namespace {

struct TPacketDeleter {
  // av_packet_free takes the address of a pointer and nulls it; P is the deleter's own copy, so
  // that address is at hand and nothing outside changes.
  void operator()(AVPacket* P) const noexcept { av_packet_free(&P); }
};

void DecodedToBitmap(const TkvFPVRDecodeData& D, TkvFFmpegPlayerVideoRenderer& Renderer, TkvBitmap* Bitmap,
                     TkvVideoAlphaChannelMode Mode, bool AlphaRasterize) {
  // Only plane addresses and line sizes are passed on, no pixels, so D's picture has to stay valid
  // until the conversion returns.
  TkvVideoPlanes Planes;
  for (int I = 0; I < 8; ++I) {
    Planes.Data[I] = D.Pict.data[I];
    Planes.LineSize[I] = D.Pict.linesize[I];
  }
  ConvertVideoPlanesToBitmap(Planes, D.PixelFormat, Bitmap, D.Width, D.Height, Renderer.NativeAlpha(), Mode,
                             AlphaRasterize, Renderer.StraightAlphaType());
}

// The lines of one renderer's stream, only when it has a codec.
void AddStreamLines(TStringList& L, TkvFFmpegPlayerBaseRenderer& R, bool Video, int32_t W, int32_t H) {
  if (!R.CodecCtx() || !R.Stream()) return;
  const AVCodecParameters* Par = R.Stream()->codecpar;
  L.Add(u"    Index: " + IntToStr(R.Stream()->index));
  L.Add(u"    CodecName: " + TkvFFmpegPlayer::CodecDisplayName(int32_t(Par->codec_id), Par->codec_tag));
  if (Video) L.Add(u"    Dims: " + IntToStr(W) + u" x " + IntToStr(H));
  // A duration of 0 or less is left out rather than printed as a zero time.
  if (R.Duration() > 0) L.Add(u"    Duration: " + FormatMediaTime(R.Duration()));
}

}  // namespace

bool TkvFFmpegPlayer::UsingAlpha() const { return FAlphaChannelMode != acmAuto || VideoRenderer()->NativeAlpha(); }

bool TkvFFmpegPlayer::GetCurrentBitmap(TkvBitmap* Bitmap, bool AlphaRasterize) {
  return VideoFrameToBitmap(Texture(), Bitmap, VideoRenderer()->NativeAlpha(), FAlphaChannelMode, AlphaRasterize);
}

bool TkvFFmpegPlayer::GetBitmapAtPos(TkvBitmap* Bitmap, int64_t Pos, bool AlphaRasterize) {
  // The work below reads and decodes on the caller's thread with the decoder that playback uses,
  // hence the refusal once the player is initialised. Past this check control reaches DeInitPlayer
  // whatever failed on the way.
  if (FPlayerInited || !VideoRenderer()->Valid() || !Bitmap || !Decoder()) return false;
  TkvFFmpegPlayerVideoRenderer& R = *VideoRenderer();
  std::unique_ptr<AVPacket, TPacketDeleter> Packet(av_packet_alloc());
  bool Result = false;
  if (Packet && R.Stream() && R.InitRenderer()) {
    AVStream* S = R.Stream();
    TkvFPVRDecodeData D;
    if (S->disposition & AV_DISPOSITION_ATTACHED_PIC) {
      // Cover art: its one packet, else what the decoder gives for an empty one.
      bool Got = false;
      // This takes a reference to the stream's own packet, so the unref drops only that hold and
      // the cover can be decoded again later.
      if (S->attached_pic.size > 0 && av_packet_ref(Packet.get(), &S->attached_pic) == 0) {
        Got = R.DecodePacket(Packet.get(), D, true);
        av_packet_unref(Packet.get());
      }
      if (!Got) {
        // Packet is blank here, fresh or reset by av_packet_unref, so the stream index has to be
        // filled in.
        Packet->stream_index = S->index;
        Got = R.DecodePacket(Packet.get(), D, true);
      }
      if (Got) DecodedToBitmap(D, R, Bitmap, FAlphaChannelMode, AlphaRasterize);
    } else {
      Decoder()->SeekFile(Pos, false);
      // Pictures the codec still holds from before the seek would otherwise come out as the one
      // for Pos.
      static_cast<TkvFFmpegPlayerBaseRenderer&>(R).FlushBuffers();
      if (AudioRenderer()->Valid()) static_cast<TkvFFmpegPlayerBaseRenderer*>(AudioRenderer())->FlushBuffers();
      for (;;) {
        // A read error ends the loop with Result still false; the end of the stream goes on to one
        // draining round.
        const int32_t Read = Decoder()->ReadFrame(Packet.get());
        const bool AtEnd = Read == AVERROR_EOF;
        if (Read < 0 && !AtEnd) break;
        if (AtEnd) {
          // An empty packet drains the frames the decoder still holds.
          av_packet_unref(Packet.get());
          // av_packet_unref reset the index, so without this the empty packet could fail the
          // stream check below and the drain would be skipped.
          Packet->stream_index = S->index;
        }
        if (Packet->stream_index == S->index) {
          // At the end the decoder is asked twice, first with nullptr, then with the empty packet.
          // A picture gained that way is drawn, but Result stays false.
          const bool Got = R.DecodePacket(AtEnd ? nullptr : Packet.get(), D, true) ||
                           (AtEnd && R.DecodePacket(Packet.get(), D, true));
          if (Got) {
            DecodedToBitmap(D, R, Bitmap, FAlphaChannelMode, AlphaRasterize);
            Result = !AtEnd;
            av_packet_unref(Packet.get());
            break;
          }
        }
        // Packets of other streams, and those that gave no picture yet, are released before the
        // next read reuses Packet.
        av_packet_unref(Packet.get());
        if (AtEnd) break;
      }
    }
  }
  R.DeInitPlayer();
  return Result;
}

void TkvFFmpegPlayer::DeviceLost() {
  // The position is read before anything is paused or stopped; DeviceChanged seeks back to it.
  FDeviceLostPos = Position();
  static_cast<TkvFFmpegPlayerBaseRenderer*>(AudioRenderer())->PauseLoop();
  static_cast<TkvFFmpegPlayerBaseRenderer*>(VideoRenderer())->PauseLoop();
  StopDecodeThread();
  static_cast<TkvFFmpegPlayerBaseRenderer*>(SubpicRenderer())->PauseLoop();
  FTexture = nullptr;
}

void TkvFFmpegPlayer::DeviceChanged() {
  std::lock_guard<TkvCriticalSection> L(*FPlayLock);
  if (!FPlayerInited || FTruePlayState.load() == TkvVideoPlayerState::Stopped) return;
  for (TkvFFmpegPlayerBaseRenderer* R : Renderers())
    if (R->PlayerInited()) R->StartLoop();
  // The decode thread that DeviceLost stopped reads again; the seek below is its first work.
  FDecodeThreadRunning = true;
  // The abort request is withdrawn before the thread is let go; in the other order it could wake,
  // still see the request and leave its loop.
  FDecodeThread->SetAbortThread(false);
  FDecodeThread->UnPauseThread();
  SetPosition(FDeviceLostPos);
}

int32_t TkvFFmpegPlayer::ShownChapterBehindTheMachine() {
  IkvDVDInfo* Info = DVDInfo();
  int32_t Title = 0, Shown = 0, MachineTitle = 0, Machine = 0;
  if (!Info || !GetShownDVDTitleInfo(Title, Shown) || !Info->GetCurrentTitleInfo(MachineTitle, Machine)) return 0;
  // Shown 4 with the machine at 5 of the same title gives 4. Equal chapters, different titles or
  // an unknown place (-1) give 0, and the callers then use the machine's own step.
  return Title > 0 && Title == MachineTitle && Shown > 0 && Shown < Machine ? Shown : 0;
}

void TkvFFmpegPlayer::PlayNext() {
  IkvDVDPlayer* DVD = DVDPlayer();
  // With chapter 4 on screen and the machine in 5, the target is 4 + 1 = 5, where the machine's
  // own step would go on to 6.
  if (!DVD || !FPlayerInited || State() != TkvVideoPlayerState::Playing) return;
  // The skip counts from the chapter on screen: reading is ahead of it, seconds into the next
  // chapter at times, from where the machine's own step would land a chapter too far.
  if (const int32_t Shown = ShownChapterBehindTheMachine())
    DVD->DVDSetChapter(Shown + 1);
  else
    DVD->DVDNextChapter();
}

void TkvFFmpegPlayer::PlayPrev() {
  IkvDVDPlayer* DVD = DVDPlayer();
  if (!DVD || !FPlayerInited || State() != TkvVideoPlayerState::Playing) return;
  // Shown 3 with the machine in 4 goes to 2. Shown 1 is held at 1, so the first chapter starts
  // again instead of chapter 0 being asked for.
  if (const int32_t Shown = ShownChapterBehindTheMachine())
    DVD->DVDSetChapter(std::max(Shown - 1, 1));
  else
    DVD->DVDPrevChapter();
}

// The clock's microseconds become 90 kHz ticks, multiplied before dividing so that the integer
// division loses less: 2,000,000 gives 180,000.
std::unique_ptr<TMemoryStream> TkvFFmpegPlayer::GetDVDBookMarkStream() {
  IkvDVDPlayer* DVD = DVDPlayer();
  TkvDVD_VM_Bookmark Bookmark;
  if (!DVD || !DVD->GetBookmark(Bookmark)) return nullptr;
  // The machine knows the chain but not the clock: the position is the one on screen.
  Bookmark.PGCPositionPTS = CurrentPosition() * 90000 / 1000000;
  return Bookmark.CreateStream();
}

bool TkvFFmpegPlayer::SetDVDBookMarkStream(TStream* Stream, bool SetClipProps) {
  if (!Stream) return false;
  if (FPlayerInited) {
    // The event is cleared before the record changes and set again, under the lock, only once a
    // valid record is in place, so it does not announce a half-written or invalid one.
    FWantDVDBookmarkEvent->ResetEvent();
    {
      std::lock_guard<TkvCriticalSection> L(*FDVDBookmarkLock);
      FDVDSetClipPropsLow.reset();
      FWantSetClipPropsLow = SetClipProps;
      if (SetClipProps) {
        // The decode thread gets a copy, so later changes to DVDClipProps do not reach a request
        // already handed over.
        FDVDSetClipPropsLow = std::make_unique<TkvDVDClipProps>();
        FDVDSetClipPropsLow->Assign(*DVDClipProps());
      }
      TkvDVD_VM_Bookmark::ReadFromStream(FWantDVDBookMarkLow, Stream);
      if (FWantDVDBookMarkLow.Valid) FWantDVDBookmarkEvent->SetEvent();
      // The bookmark is the request now: a kept one, or a position, would undo it.
      FWantDVDBookMark.reset();
    }
    FWantPosition = -1;
    return false;
  }
  std::lock_guard<TkvCriticalSection> L(*FDVDBookmarkLock);
  // Stream may be the kept stream itself. Replacing it would free what the caller passed, so in
  // that case only the flag below changes.
  if (Stream != FWantDVDBookMark.get()) {
    auto Copy = std::make_unique<TMemoryStream>();
    Copy->LoadFromStream(*Stream);
    FWantDVDBookMark = std::move(Copy);
  }
  FWantSetClipProps = SetClipProps;
  return false;
}

String TkvFFmpegPlayer::CodecDisplayName(int32_t CodecId, uint32_t CodecTag) {
  if (const AVCodec* C = avcodec_find_decoder(AVCodecID(CodecId))) {
    const String Name = UTF8ToUTF16(C->name ? C->name : "");
    const String Long = Trim(UTF8ToUTF16(C->long_name ? C->long_name : ""));
    // For H.264 this reads "h264" followed by the long name in brackets.
    return Long.empty() ? Name : Format(u"%s (%s)", {Name, Long});
  }
  if (CodecId == AV_CODEC_ID_MPEG2TS) return u"mpeg2ts";
  String Chars;
  // The tag 0x31637661 yields the bytes 61, 76, 63, 31 and so "avc1 / 0x31637661".
  for (int I = 0; I < 4; ++I) {
    const uint32_t B = (CodecTag >> (8 * I)) & 0xFF;
    // One unprintable byte discards the characters gathered so far: a tag of 1 becomes "0x0001".
    if (B < 32 || B > 126) return Format(u"0x%04x", {int64_t(CodecTag)});
    Chars += char16_t(B);
  }
  return Format(u"%s / 0x%04X", {Chars, int64_t(CodecTag)});
}

std::unique_ptr<TStringList> TkvFFmpegPlayer::StreamInfoLines(const String& Title) {
  auto L = std::make_unique<TStringList>();
  L->Add(Title + u" - " + DateTimeToStr(Now()));
  L->Add(FileName() + (AudioFile() ? u" (Audio)" : u""));
  L->Add(u"Rotation: " + IntToStr(Rotation()));
  L->Add(u"Dims: " + IntToStr(VideoWidth()) + u" x " + IntToStr(VideoHeight()));
  L->Add(u"Duration: " + FormatMediaTime(FileDuration()));
  L->Add(u"Video Streams: " + IntToStr(VideoStreamCount()));
  L->Add(u"Audio Streams: " + IntToStr(AudioStreamCount()));
  L->Add(u"Subpicture Streams: " + IntToStr(Decoder() ? Decoder()->SubTitleStreamCount() : 0));
  // A valid renderer gets its heading even when AddStreamLines adds nothing for want of a codec
  // context or stream.
  if (VideoRenderer()->Valid()) {
    L->Add(u"Video Stream Info");
    AddStreamLines(*L, *VideoRenderer(), true, VideoWidth(), VideoHeight());
  }
  if (AudioRenderer()->Valid()) {
    L->Add(u"Audio Stream Info");
    AddStreamLines(*L, *AudioRenderer(), false, 0, 0);
    L->Add(AudioRenderer()->AudioValid() ? u"DirectSound Audio" : u"No Audio Device");
  }
  if (SubpicRenderer()->Valid()) {
    L->Add(u"Subpicture stream info");
    AddStreamLines(*L, *SubpicRenderer(), false, 0, 0);
  }
  return L;
}
