/*
 * Plays a DVD by letting a navigation machine (FVM) feed 2048-byte packs to FFmpeg's "mpeg"
 * demuxer through custom read and seek callbacks. Reading has two modes: while FProbing is set the
 * callbacks take blocks of the current chain straight from the VOB, otherwise they step the
 * machine. When the machine reports an event instead of a pack, ReadStreamData records it in
 * FStateChangeFlag, and reading stands still until the caller has looked at it with CheckState and
 * answered with UpdateState. DoReadFrame turns the flag into kStateChangeCode and moves packet
 * times onto the chain's time line. FLock guards the shared state and is taken again by nested
 * calls, so it has to be recursive.
 */
#include "KV.FFmpeg.Decoder.DVD.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "KV.Globals.h"
#include "KV.LogList.h"
#include "System.SysUtils.h"

namespace {

using TState = TkvFFmpegDVDDecoderStateChangeType;

// Packs, the I/O buffer and all block arithmetic use this size; positions given to FFmpeg are
// multiples of it.
constexpr int32_t kSector = 2048;

// Opaque is the decoder given to avio_alloc_context, so the decoder must outlive the context that
// holds this callback.
int ReadPacket(void* Opaque, uint8_t* Buf, int Size) {
  return static_cast<TkvFFmpegDVDDecoder*>(Opaque)->ReadStreamData(Buf, Size);
}

int64_t SeekPacket(void* Opaque, int64_t Offset, int Whence) {
  return static_cast<TkvFFmpegDVDDecoder*>(Opaque)->SeekStreamData(Offset, Whence);
}

// Reads an unsigned little-endian number from the machine's payloads, starting at the highest
// byte: 2C 01 00 00 with Bytes = 4 gives 0x12C = 300. Bytes may be at most 8.
int64_t LE(const uint8_t* P, int32_t Bytes) {
  uint64_t V = 0;
  for (int32_t i = Bytes - 1; i >= 0; --i) V = (V << 8) | P[i];
  return int64_t(V);
}

// A negative time passes unchanged, which keeps AV_NOPTS_VALUE (the smallest int64) recognisable
// as "no time". Other results stop at 0: time 1000 with offset -3000 gives 0, not -2000, which
// would read as a missing time.
int64_t AddOffset(int64_t T, int64_t Offset) {
  if (T < 0) return T;
  const int64_t R = T + Offset;
  return R < 0 ? 0 : R;
}

// Closes a context and, for one on custom input, its input context and buffer.
void CloseContext(AVFormatContext* Ctx) {
  // The flags must equal AVFMT_FLAG_CUSTOM_IO exactly, as CreateFormatContext sets them, for the
  // input context to be freed here.
  if (!Ctx) return;
  // Taken before the close, which frees Ctx. avformat_close_input leaves a custom pb to its owner.
  AVIOContext* Pb = Ctx->flags == AVFMT_FLAG_CUSTOM_IO ? Ctx->pb : nullptr;
  avformat_close_input(&Ctx);
  if (Pb) {
    // Freed through the context and not through the pointer first allocated, since FFmpeg may have
    // replaced the buffer meanwhile.
    av_freep(&Pb->buffer);
    avio_context_free(&Pb);
  }
}

}  // namespace

TkvFFmpegDVDDecoder::TkvFFmpegDVDDecoder() {
  FMediaType = fmtDVD;
  FAllowResync = false;
}

// The disc goes last because the machine was given a bare pointer to it by InsertDVD.
TkvFFmpegDVDDecoder::~TkvFFmpegDVDDecoder() {
  // The context's callbacks read the machine: close the context first.
  TLock L(FLock);
  FreeFormatCtx();
  FVM.reset();
  FDVD.reset();
}

std::unique_ptr<TkvFFmpegDVDDecoder> TkvFFmpegDVDDecoder::Open(const String& FileName) {
  auto Decoder = std::make_unique<TkvFFmpegDVDDecoder>();
  if (!Decoder->OpenFile(FileName)) return nullptr;
  return Decoder;
}

// A failed open is undone completely, so no half-built disc, machine or context stays behind.
bool TkvFFmpegDVDDecoder::OpenFile(const String& FileName) {
  FFileName = FileName;
  const bool Ok = OpenDVD(FileName);
  if (!Ok) CloseDVD();
  return Ok;
}

// Forgets the time ranges and offsets collected from NAV packs; they belong to one disc and would
// shift the packets of the next one wrongly.
void TkvFFmpegDVDDecoder::ResetVOBUInfos() {
  FPendingVOBUInfos.clear();
  FFramePTSOffset = 0;
  FPrevVOBUInfo = TkvFFmpegDVDDecoderVOBUInfo();
  FNextVOBUInfo = TkvFFmpegDVDDecoderVOBUInfo();
}

// The order matters: the disc must be valid before the machine gets it, and the machine must have
// reached a chain with blocks before there is a VOB to probe. Exceptions from the disc or machine
// end as false, and OpenFile then cleans up.
bool TkvFFmpegDVDDecoder::OpenDVD(const String& FileName) {
  TLock L(FLock);
  FOpenedFilename = FileName;
  ResetVOBUInfos();
  FPopupMenuPos = TkvDVD_VM_Position();
  try {
    FDVD = std::make_unique<TkvDVDVideo>(FileName);
    if (!FDVD->Valid()) return false;
    FVM = std::make_unique<TkvDVD_VM>();
    FVM->InsertDVD(FDVD.get());
    RunToFirstChain();
    if (!FVM->CurrentVOB()) return false;
    const std::vector<String> Names = FVM->CurrentVOB()->FileNames();
    if (Names.empty()) return false;
    // Set by ReadStreamData during the probe in OpenInput, so it is cleared before and tested
    // after. A scrambled pack fails the open even if the demuxer accepted what came before it.
    FScrambled = false;
    const bool Ok = OpenInput(Names[0]);
    if (FScrambled) {
      const String Line = Format(
          u"DVDDecoder: %s holds scrambled packs (an encrypted disc without a CSS library); not opened", {FileName});
      std::fprintf(stderr, "%s\n", UTF16ToUTF8(Line).c_str());
      TroubleshootingLog().AddListFromString(Line);
      return false;
    }
    return Ok;
  } catch (const std::exception&) {
    return false;
  }
}

void TkvFFmpegDVDDecoder::CloseDVD() {
  TLock L(FLock);
  FreeFormatCtx();
  FVM.reset();
  FDVD.reset();
  FPopupMenuPos = TkvDVD_VM_Position();
  ResetVOBUInfos();
}

// Steps the machine, without delivering packs, until a chain change brings a layout that has
// blocks. Stills and waits are skipped at once because nobody is watching yet. It also returns
// when the machine stops or fails, so callers must check for a current VOB themselves.
void TkvFFmpegDVDDecoder::RunToFirstChain() {
  TLock L(FLock);
  if (!FVM) return;
  // The bound ends the loop on a disc whose commands jump in circles without reaching a playable
  // chain.
  for (int64_t Guard = 0; Guard < 10000000; ++Guard) {
    const uint8_t* Pack = nullptr;
    int32_t Size = 0;
    TkvDVD_VM_Pack_Status Status = psError;
    if (!FVM->NavGetNextPack(Pack, Size, Status, false)) return;
    switch (Status) {
      case psStill: FVM->NavStillSkip(); break;
      case psChangePGC:
        TakeChainChange(Pack);
        if (FProbeLayout.TotalBlockCount > 0) return;
        break;
      case psStop: return;
      case psWait: FVM->NavWaitSkip(); break;
      default: break;
    }
  }
}

// Takes over what belongs to the new chain: its block layout for probing, its length in PTS units,
// its resolution and the audio stream id in byte 8 of the payload (0, meaning none, without a
// payload). The menu flag is off until the next NAV pack sets it again, so button input is refused
// in between.
void TkvFFmpegDVDDecoder::TakeChainChange(const uint8_t* Payload) {
  FCurPGCAVPackCount = 0;
  FInButtonMenu = false;
  FDVDAudioID = Payload ? Payload[8] : 0;
  FProbeLayout = FVM->State().ProgramChainLayout;
  FPGCDuration = FProbeLayout.TotalTime;
  FCurStorageRes = FVM->NavGetCurrentResolution();
}

// Frees the current context first; a caller that still needs it must detach it from FFormatCtx
// beforehand, as UpdateState does.
bool TkvFFmpegDVDDecoder::CreateFormatContext() {
  FreeFormatCtx();
  auto* Buffer = static_cast<uint8_t*>(av_malloc(kSector));
  AVFormatContext* Ctx = avformat_alloc_context();
  AVIOContext* IO = Buffer ? avio_alloc_context(Buffer, kSector, 0, this, &ReadPacket, nullptr, &SeekPacket) : nullptr;
  if (!Ctx || !IO) {
    // Once avio_alloc_context succeeds the buffer belongs to IO and is freed through it; otherwise
    // it is freed alone. The free functions accept null, so whichever allocation failed is
    // covered.
    if (IO) {
      av_freep(&IO->buffer);
      avio_context_free(&IO);
    } else {
      av_free(Buffer);
    }
    avformat_free_context(Ctx);
    return false;
  }
  IO->min_packet_size = kSector;
  // Tells FFmpeg that streams may turn up while packets are read, as in a program stream, which
  // has no header listing them.
  Ctx->ctx_flags = AVFMTCTX_NOHEADER;
  Ctx->pb = IO;
  Ctx->flags = AVFMT_FLAG_CUSTOM_IO;
  // Naming the demuxer spares FFmpeg from guessing the format.
  Ctx->iformat = av_find_input_format("mpeg");
  FFormatCtx = Ctx;
  return true;
}

// Opens the demuxer on the current chain without moving the machine: with FProbing set, reads
// start at block 0 of FProbeLayout and playback later begins where navigation stood. The flag is
// dropped on failure too, or later reads would stay in probe mode.
bool TkvFFmpegDVDDecoder::OpenInput(const String& FileName) {
  TLock L(FLock);
  FProbing = true;
  FFirstPacket = true;
  FProbeBlock = 0;
  bool Ok = CreateFormatContext();
  if (Ok) Ok = TkvFFmpegFileStreamDecoder::OpenInput(FileName);
  FProbing = false;
  return Ok;
}

// Runs after the base scan to correct it. A video stream without a codec is taken as MPEG-2, and
// the chain's own length replaces the estimated durations, since the demuxer sees only a run of
// packs.
void TkvFFmpegDVDDecoder::ScanStreams() {
  TkvFFmpegFileStreamDecoder::ScanStreams();
  for (unsigned I = 0; FFormatCtx && I < FFormatCtx->nb_streams; ++I) {
    AVStream* S = FFormatCtx->streams[I];
    if (S->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && S->codecpar->codec_id == AV_CODEC_ID_NONE)
      S->codecpar->codec_id = AV_CODEC_ID_MPEG2VIDEO;
    const int T = S->codecpar->codec_type;
    if (FPGCDuration > 0 && (T == AVMEDIA_TYPE_VIDEO || T == AVMEDIA_TYPE_AUDIO || T == AVMEDIA_TYPE_SUBTITLE))
      S->duration = FPGCDuration;
  }
  if (FPGCDuration > 0) {
    FDuration = PTSToFrameTime(FPGCDuration);
    FDurationInited = true;
  }
  FFirstFrameOffset = 0;
}

// Answers a read while a change is pending. The last NAV pack is repeated, so the demuxer gets
// well-formed data and no error; DoReadFrame discards the packet made from it. Without such a
// pack, or when Buffer is too small for it, the code itself is returned.
int32_t TkvFFmpegDVDDecoder::StateChangeResult(uint8_t* Buffer, int32_t Size) {
  const uint8_t* Pack = nullptr;
  int32_t PackSize = 0;
  if (FVM && FVM->NavGetLastNavPack(Pack, PackSize) && Pack && PackSize > 0) {
    if (Size < PackSize) return kStateChangeCode;
    std::memcpy(Buffer, Pack, size_t(PackSize));
    return PackSize;
  }
  return kStateChangeCode;
}

// Gives at most one sector per call, even for a larger Size, and refuses less than one, since a
// pack is not split. No exception may leave, because the caller is FFmpeg's C code.
int32_t TkvFFmpegDVDDecoder::ReadStreamData(uint8_t* Buffer, int32_t Size) {
  if (Size < kSector) return AVERROR_BUFFER_TOO_SMALL;
  try {
    TLock L(FLock);
    if (FProbing) {
      // The probe ends with the chain, so the demuxer does not look into blocks of other chains.
      if (!FVM || !FVM->CurrentVOB() || FProbeBlock >= FProbeLayout.TotalBlockCount) return AVERROR_EOF;
      // Blocks count from 0 within the chain, while the VOB is read by sector; the layout
      // translates, as a chain's cells need not lie in one piece.
      const int64_t Sector = FProbeLayout.FindSectorForBlock(FProbeBlock);
      TkvRawVOBPack_Raw Raw;
      try {
        FVM->CurrentVOB()->GetRawPackBuf(Sector, Raw.FData);
      } catch (...) {
        return AVERROR_EOF;
      }
      if (Raw.IsScrambled()) {
        // The demuxer only sees the end of input; the flag lets OpenDVD tell the real cause.
        FScrambled = true;
        return AVERROR_EOF;
      }
      std::memcpy(Buffer, Raw.FData, kSector);
      ++FProbeBlock;
      return kSector;
    }
    // The machine is not stepped again before UpdateState clears the flag, otherwise a second
    // event would overwrite the first.
    if (FStateChangeFlag != TState::None) return StateChangeResult(Buffer, Size);
    if (!FVM) return AVERROR_EXIT;
    // Events that change nothing for the caller go round again; the bound keeps the decode thread
    // from spinning forever under the lock.
    for (int64_t Guard = 0; Guard < 10000000; ++Guard) {
      const uint8_t* Pack = nullptr;
      int32_t PackSize = 0;
      TkvDVD_VM_Pack_Status Status = psError;
      const bool Ok = FVM->NavGetNextPack(Pack, PackSize, Status, FInProgressSeek);
      // A sector that cannot be read comes with false: the demuxer is to retry, not to end.
      if (Status == psReadError) return AVERROR(EAGAIN);
      if (!Ok) return AVERROR_EXIT;
      switch (Status) {
        case psOK:
          ++FCurPGCAVPackCount;
          std::memcpy(Buffer, Pack, kSector);
          return kSector;
        // Stores the unit's time range and offset under its sector number. The demuxer delivers
        // the NAV pack as a packet only later, and DoReadFrame finds the entry again by the sector
        // number inside it.
        case psNav: {
          TkvFFmpegDVDDecoderVOBUInfo Info;
          Info.StartPTS = FVM->CurrentVOBUTimeStart();
          Info.EndPTS = FVM->CurrentVOBUTimeEnd();
          Info.PTSOffset = FVM->CurrentVOBUTimeAdjustment();
          FPendingVOBUInfos[FVM->CurrentVOBULBN()] = Info;
          FInButtonMenu = FVM->NavGetCurInButtonMenu();
          std::memcpy(Buffer, Pack, kSector);
          return kSector;
        }
        case psStill: {
          const int64_t Seconds = LE(Pack, 4);
          // The wake-up is cleared here, where the machine enters the still, and not each time
          // the decode thread asks for the change: that thread asks again while the renderers
          // drain, and a key taken in between would be lost, the still then waiting forever
          // for a menu that has already moved on.
          FWantStillTimeoutEvent->ResetEvent();
          FStateChangeFlag = TState::StillWait;
          // A still of 10 seconds is stored as 10000000 microseconds; 255 and above become 0,
          // which CheckState reports as a wait without end.
          FDuration = Seconds < 255 ? Seconds * 1000000 : 0;
          return StateChangeResult(Buffer, Size);
        }
        case psStreamChangeSubpicture:
          // Byte 0 is the stream id and byte 1 the forced-only switch. A repeat of the current
          // pair is dropped, so the caller does not switch streams for nothing.
          if (Pack[0] == FDVDSubPicID && (Pack[1] != 0) == FDVDSubPicForcedOnly) continue;
          FDVDSubPicID = Pack[0];
          FDVDSubPicForcedOnly = Pack[1] != 0;
          FStateChangeFlag = TState::SubTitleChanged;
          return StateChangeResult(Buffer, Size);
        case psStreamChangeAudio:
          // TakeChainChange may already have stored this id, in which case there is nothing to
          // announce.
          if (Pack[2] == FDVDAudioID) continue;
          FDVDAudioID = Pack[2];
          FStateChangeFlag = TState::AudioChanged;
          return StateChangeResult(Buffer, Size);
        case psChangePGC:
          TakeChainChange(Pack);
          // A chain without blocks has nothing to probe or play, so the machine runs on to one
          // that has. The caller sees a single StateChanged for the whole run.
          if (FProbeLayout.TotalBlockCount <= 0) RunToFirstChain();
          FStateChangeFlag = TState::StateChanged;
          return StateChangeResult(Buffer, Size);
        case psChangeCell:
          FCurFrameStillTime = int32_t(LE(Pack + 12, 4));
          FStateChangeFlag = TState::CellChange;
          return StateChangeResult(Buffer, Size);
        case psChangeHighlight:
          FVM->NavGetCurrentHilightState(FStateChangeBtn);
          FStateChangeFlag = TState::ButtonChanged;
          return StateChangeResult(Buffer, Size);
        case psChangeColorLUT:
          // Sixteen colours of 4 bytes each: entry 2 comes from bytes 8 to 11 and the last one
          // from bytes 60 to 63.
          for (int32_t i = 0; i < 16; ++i) FStateChangeCLUT[size_t(i)] = int32_t(LE(Pack + 4 * i, 4));
          FStateChangeFlag = TState::CLUTChanged;
          return StateChangeResult(Buffer, Size);
        case psChangeUOPS:
          std::memcpy(FStateChangeUOPS.FUOPValue, Pack, 4);
          FStateChangeFlag = TState::UOPSChanged;
          return StateChangeResult(Buffer, Size);
        case psHop: FStateChangeFlag = TState::Hop; return StateChangeResult(Buffer, Size);
        case psWait:
          // Cleared on entering the wait, as for a still, so a wake-up left from earlier does not
          // end it and one that comes later is kept.
          FWantStillTimeoutEvent->ResetEvent();
          FStateChangeFlag = TState::NavWait;
          return StateChangeResult(Buffer, Size);
        case psJump:
          // The payload holds the time reached in bytes 0 to 7 and the duration in bytes 8 to 15,
          // both in PTS units and converted here.
          FDuration = PTSToFrameTime(LE(Pack + 8, 8));
          FJumpedTime = PTSToFrameTime(LE(Pack, 8));
          FStateChangeFlag = TState::Jump;
          return StateChangeResult(Buffer, Size);
        case psStop: return AVERROR_EOF;
        case psError: return AVERROR_EXIT;
        default: continue;  // psChangeVTS, psNOP
      }
    }
    return AVERROR_EXIT;
  } catch (...) {
    return AVERROR_EXIT;
  }
}

// Positions are bytes from the start of the chain and are returned rounded to a sector, so the
// demuxer must use the returned value, not the one it asked for. -1 means the seek failed.
int64_t TkvFFmpegDVDDecoder::SeekStreamData(int64_t Offset, int32_t Whence) {
  try {
    TLock L(FLock);
    if (!FVM || !FVM->CurrentVOB()) return -1;
    const bool Size = Whence == AVSEEK_SIZE || Whence == 0x20000;
    if (FProbing) {
      const int64_t Total = FProbeLayout.TotalBlockCount;
      if (Size) return Total * kSector;
      int64_t P = FProbeBlock * kSector;
      switch (Whence) {
        case SEEK_SET: P = Offset; break;
        case SEEK_CUR: P = FProbeBlock * kSector + Offset; break;
        case SEEK_END: P = Total * kSector - Offset; break;
        default: break;
      }
      // Offset 5000 from the start gives block 5000 / 2048 = 2 and returns 4096. Total itself is
      // allowed and makes the next read report the end.
      FProbeBlock = std::clamp<int64_t>(P / kSector, 0, Total);
      return FProbeBlock * kSector;
    }
    if (Size) {
      int64_t Block = 0, Count = 0;
      return FVM->NavGetBlockPosition(Block, Count, true) ? Count * kSector : -1;
    }
    if (Whence != SEEK_SET && Whence != SEEK_CUR) return -1;
    int64_t NewBlock = 0;
    // Outside the probe a seek moves the machine itself, and with it what is played next.
    if (!FVM->NavSetBlockPosition(Offset / kSector, Whence == SEEK_SET ? soBeginning : soCurrent, true, NewBlock))
      return -1;
    return NewBlock * kSector;
  } catch (...) {
    return -1;
  }
}

// Reads one packet through the base class, whose demuxer calls back into ReadStreamData, and then
// decides whether to deliver it. A pending change wins over both a packet and an error.
int32_t TkvFFmpegDVDDecoder::DoReadFrame(AVPacket* Packet) {
  TLock L(FLock);
  const int32_t Result = TkvFFmpegFileStreamDecoder::DoReadFrame(Packet);
  // A sector read error reaches the demuxer as AVERROR(EAGAIN), which it hides by reading on,
  // but leaves in the input context's error: cleared here, or the next failing read would end
  // playback instead of being retried.
  // The same for the state-change code, which reaches the demuxer when no NAV pack can stand
  // in for it: it halts reading for a state change and is no error of the input.
  auto Own = [](int32_t E) { return E == AVERROR(EAGAIN) || E == kStateChangeCode; };
  if (FFormatCtx && FFormatCtx->pb && Own(FFormatCtx->pb->error)) FFormatCtx->pb->error = 0;
  if (Own(FError)) FError = 0;
  if (FStateChangeFlag != TState::None) {
    // The packet read before the change is not delivered.
    if (Result >= 0) av_packet_unref(Packet);
    return kStateChangeCode;
  }
  if (Result < 0 || !FFormatCtx || Packet->stream_index < 0 || unsigned(Packet->stream_index) >= FFormatCtx->nb_streams)
    return Result;
  const AVStream* S = FFormatCtx->streams[Packet->stream_index];
  if (S->codecpar->codec_type == AVMEDIA_TYPE_DATA) {
    // A NAV packet with first byte 0 carries its sector number in bytes 1 to 4, high byte first:
    // 00 00 01 2C is sector 300, the key under which ReadStreamData stored the unit.
    if (Packet->size == 1998 && Packet->data && Packet->data[0] == 0) {
      const uint32_t Sector = (uint32_t(Packet->data[1]) << 24) | (uint32_t(Packet->data[2]) << 16) |
                              (uint32_t(Packet->data[3]) << 8) | Packet->data[4];
      auto It = FPendingVOBUInfos.find(Sector);
      if (It != FPendingVOBUInfos.end()) {
        // The previous unit is kept because the demuxer can still deliver audio or video from it
        // after the next unit's NAV packet.
        FPrevVOBUInfo = FNextVOBUInfo;
        FNextVOBUInfo = It->second;
        FPendingVOBUInfos.erase(It);
        Packet->pts = AddOffset(Packet->pts, FNextVOBUInfo.PTSOffset);
        Packet->dts = AddOffset(Packet->dts, FNextVOBUInfo.PTSOffset);
      }
    }
  } else {
    const int64_t Pts = Packet->pts;
    // Picks the unit whose range, end excluded, holds the packet's original time. With a range of
    // 90000 to 135000 and offset 45000, time 100000 becomes 145000. If neither unit fits, for
    // example when the packet has no time, the offset used last stays in force.
    if (Pts >= FNextVOBUInfo.StartPTS && Pts < FNextVOBUInfo.EndPTS)
      FFramePTSOffset = FNextVOBUInfo.PTSOffset;
    else if (Pts >= FPrevVOBUInfo.StartPTS && Pts < FPrevVOBUInfo.EndPTS)
      FFramePTSOffset = FPrevVOBUInfo.PTSOffset;
    Packet->pts = AddOffset(Packet->pts, FFramePTSOffset);
    Packet->dts = AddOffset(Packet->dts, FFramePTSOffset);
  }
  FLastFramePTS = Packet->pts;
  return Result;
}

// Pos is a time, converted to PTS units for the machine. A seek to the start right after opening
// succeeds without touching the machine, since it already stands there.
bool TkvFFmpegDVDDecoder::DoSeekFile(int64_t Pos, bool) {
  TLock L(FLock);
  if (Pos <= 0 && FFirstPacket) return true;
  if (!FVM) return false;
  int64_t NewPTS = 0;
  const bool Ok = FVM->NavSetPGCPosition(FrameTimeToPTS(Pos), NewPTS, false, true);
  FFirstPacket = false;
  return Ok;
}

bool TkvFFmpegDVDDecoder::IsSafeToSeek() {
  TLock L(FLock);
  return TkvFFmpegFileStreamDecoder::IsSafeToSeek() && FVM && FVM->NavCanSafelySetPGCPosition();
}

// Not always the chain's length: a still puts its own waiting time here and a jump the duration
// from its payload.
int64_t TkvFFmpegDVDDecoder::Duration() {
  TLock L(FLock);
  return FDuration;
}

// Looks up the stream by the id the machine last chose. nullptr means that no audio is chosen or
// that the demuxer has not met the stream yet, so ask again later.
AVStream* TkvFFmpegDVDDecoder::ActiveAudioStream() {
  TLock L(FLock);
  if (FDVDAudioID == 0 || !FFormatCtx) return nullptr;
  for (unsigned I = 0; I < FFormatCtx->nb_streams; ++I) {
    AVStream* S = FFormatCtx->streams[I];
    if (S->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && S->id == FDVDAudioID) return S;
  }
  return nullptr;
}

AVStream* TkvFFmpegDVDDecoder::ActiveSubTitleStream() {
  TLock L(FLock);
  if (FDVDSubPicID <= 0 || !FFormatCtx) return nullptr;
  for (unsigned I = 0; I < FFormatCtx->nb_streams; ++I) {
    AVStream* S = FFormatCtx->streams[I];
    if (S->id == FDVDSubPicID && S->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
      // The stream may have appeared after ScanStreams ran, so it gets the chain's duration here.
      if (FPGCDuration > 0) S->duration = FPGCDuration;
      return S;
    }
  }
  return nullptr;
}

bool TkvFFmpegDVDDecoder::ActiveSubTitleForcedOnly() {
  TLock L(FLock);
  return FDVDSubPicForcedOnly;
}

// When seeking ends, a still the machine landed on is skipped, so playback does not stop there.
void TkvFFmpegDVDDecoder::SetInProgressSeek(bool Value) {
  TLock L(FLock);
  TkvFFmpegFileStreamDecoder::SetInProgressSeek(Value);
  if (!Value && FVM) FVM->NavStillSkip();
}

// ---------------------------------------------------------------------------
// IkvDVDState
// ---------------------------------------------------------------------------

bool TkvFFmpegDVDDecoder::CheckState(TkvFFmpegDecoderStateChangeInfo& Info) {
  // Only describes the pending change and may be called repeatedly; UpdateState is what clears it.
  // Changes without extra data, such as a new audio stream, pass just their State.
  TLock L(FLock);
  Info = TkvFFmpegDecoderStateChangeInfo();
  Info.State = FStateChangeFlag;
  Info.InButtonMenu = FInButtonMenu;
  switch (FStateChangeFlag) {
    case TState::StateChanged:
      Info.WaitSync = true;
      Info.SetProgress = true;
      Info.SetProgressValue = 0;
      break;
    case TState::Hop: Info.HopFlush = true; break;
    case TState::StillWait:
      Info.WaitSync = true;
      // 10000000 microseconds become 10000 ms; 0 becomes 0xFFFFFFFF, a wait that only a wake-up
      // ends.
      Info.StillTimeMS = FDuration != 0 ? uint32_t(FDuration / 1000) : 0xFFFFFFFFu;
      break;
    case TState::NavWait: Info.WaitSync = true; break;
    case TState::Jump:
      Info.WaitSync = true;
      Info.SetProgress = true;
      Info.SetProgressValue = FJumpedTime;
      break;
    case TState::CLUTChanged:
      Info.SetCLUT = true;
      Info.SetCLUTValue = FStateChangeCLUT;
      break;
    case TState::ButtonChanged:
      Info.SetButton = true;
      Info.SetButtonValue = FStateChangeBtn;
      break;
    case TState::UOPSChanged:
      Info.UOPSChanged = true;
      Info.UOPSChangedValue = FStateChangeUOPS;
      break;
    default: break;
  }
  return Info.State != TState::None;
}

// Completes the change reported by CheckState and lets reading go on. Info carries the caller's
// answer for stills and waits; the callbacks run with FLock held.
void TkvFFmpegDVDDecoder::UpdateState(const TkvFFmpegDecoderStateChangeInfo& Info,
                                      const std::function<bool()>& StateChangedCallBack,
                                      const std::function<void(bool, bool)>& StreamChangedCallBack) {
  TLock L(FLock);
  switch (FStateChangeFlag) {
    case TState::StateChanged: {
      // The old context is detached, so that OpenInput does not free it, and closed only after the
      // callback. Streams still in use from it stay valid until the receiver has moved to the new
      // ones.
      AVFormatContext* Old = FFormatCtx;
      if (Old) avformat_flush(Old);
      FFormatCtx = nullptr;
      // Cleared before the callback, so that packets read from inside it are not answered with the
      // old change.
      FStateChangeFlag = TState::None;
      const String Name = FVM && FVM->CurrentVOB() && !FVM->CurrentVOB()->FileNames().empty()
                              ? FVM->CurrentVOB()->FileNames()[0]
                              : String(u"emptyvob");
      OpenInput(Name);
      if (StateChangedCallBack) StateChangedCallBack();
      CloseContext(Old);
      break;
    }
    case TState::Hop:
    case TState::Jump:
      // Drops packets the demuxer has buffered from before the break; they would otherwise be
      // played after it.
      if (FFormatCtx) avformat_flush(FFormatCtx);
      break;
    case TState::AudioChanged:
      if (StreamChangedCallBack) StreamChangedCallBack(true, false);
      break;
    case TState::SubTitleChanged:
      if (StreamChangedCallBack) StreamChangedCallBack(false, true);
      break;
    case TState::StillWait:
      // Zero is the caller's sign that the still has been waited out. With any other value the
      // machine stays in the still and the next read reports it again.
      if (Info.StillTimeMS == 0) {
        if (FFormatCtx) avformat_flush(FFormatCtx);
        if (FVM) FVM->NavStillSkip();
      }
      break;
    case TState::NavWait:
      // An aborted wait is not skipped, so the machine remains in it.
      if (!Info.NavWaitAborted) {
        if (FFormatCtx) avformat_flush(FFormatCtx);
        if (FVM) FVM->NavWaitSkip();
      }
      break;
    default: break;
  }
  FStateChangeFlag = TState::None;
}

// ---------------------------------------------------------------------------
// IkvDVDInfo
// ---------------------------------------------------------------------------

bool TkvFFmpegDVDDecoder::GetCurrentUOPS(TkvDVD_UOPS& ProhibitedUOPs) {
  TLock L(FLock);
  ProhibitedUOPs = TkvDVD_UOPS::EmptyUOPS();
  if (!FVM) return false;
  ProhibitedUOPs = FVM->NavGetProhibitedUOPS();
  return true;
}

bool TkvFFmpegDVDDecoder::GetCurrentTitleInfo(int32_t& TitleNum, int32_t& ChapterNum) {
  TLock L(FLock);
  TitleNum = ChapterNum = 0;
  return FVM && FVM->NavGetCurrentTitleInfo(TitleNum, ChapterNum);
}

bool TkvFFmpegDVDDecoder::GetTitleCount(int32_t& TitleCount) {
  TLock L(FLock);
  TitleCount = 0;
  return FVM && FVM->NavGetTitleCount(TitleCount);
}

bool TkvFFmpegDVDDecoder::GetTitleChapterCount(int32_t TitleNum, int32_t& ChapterCount) {
  TLock L(FLock);
  ChapterCount = 0;
  return FVM && FVM->NavGetTitleChapterCount(TitleNum, ChapterCount);
}

// Angles count from 1, which is also the answer without a disc.
int32_t TkvFFmpegDVDDecoder::GetCurrentAngle() {
  TLock L(FLock);
  if (!FVM) return 1;
  int32_t Angle = 1, Count = 0;
  FVM->NavGetCurrentAngleInfo(Angle, Count);
  return Angle;
}

TkvDVD_VM_AudioTracks TkvFFmpegDVDDecoder::GetCurrentAudioInfo() {
  TLock L(FLock);
  return FVM ? FVM->NavGetCurrentAudioInfo() : TkvDVD_VM_AudioTracks();
}

// ActiveTrackIndex is a position in the current track list, not a stream id. It is 0 both for the
// first track and for none, so the result must be checked; TrackCount is filled in either case.
bool TkvFFmpegDVDDecoder::GetAudioTrack(int32_t& ActiveTrackIndex, int32_t& TrackCount) {
  TLock L(FLock);
  ActiveTrackIndex = TrackCount = 0;
  if (!FVM) return false;
  const TkvDVD_VM_AudioTracks Tracks = FVM->NavGetCurrentAudioInfo();
  TrackCount = int32_t(Tracks.size());
  for (size_t i = 0; i < Tracks.size(); ++i)
    if (Tracks[i].IsActive) {
      ActiveTrackIndex = int32_t(i);
      return true;
    }
  return false;
}

TkvDVD_VM_SubpicTracksInfo TkvFFmpegDVDDecoder::GetCurrentSubpicInfo() {
  TLock L(FLock);
  return FVM ? FVM->NavGetCurrentSubpicInfo() : TkvDVD_VM_SubpicTracksInfo();
}

bool TkvFFmpegDVDDecoder::GetSubPicTrack(int32_t& ActiveTrackIndex, int32_t& TrackCount) {
  TLock L(FLock);
  ActiveTrackIndex = TrackCount = 0;
  if (!FVM) return false;
  const TkvDVD_VM_SubpicTracksInfo Info = FVM->NavGetCurrentSubpicInfo();
  TrackCount = int32_t(Info.Tracks.size());
  for (size_t i = 0; i < Info.Tracks.size(); ++i)
    if (Info.Tracks[i].IsActive) {
      ActiveTrackIndex = int32_t(i);
      return true;
    }
  return false;
}

// The value stored at the last chain change, not a fresh question to the machine.
TSize TkvFFmpegDVDDecoder::GetCurrentStorageResolution() {
  TLock L(FLock);
  return FCurStorageRes;
}

TkvDVD_VM_Position TkvFFmpegDVDDecoder::GetCurrentPos() {
  TLock L(FLock);
  return FVM ? FVM->GetVMPos() : TkvDVD_VM_Position();
}

// ---------------------------------------------------------------------------
// IkvDVDControl
// ---------------------------------------------------------------------------

bool TkvFFmpegDVDDecoder::ControlAllowed() const { return FVM && !FProbing && FInButtonMenu; }

// Ends the decode thread's wait in a still or NavWait. Callers act on the machine first and hold
// FLock, so the woken thread finds the new state once they let go.
void TkvFFmpegDVDDecoder::WakeDecodeThread() { FWantStillTimeoutEvent->SetEvent(); }

// The wake-up comes even when no button lies in that direction and the result is false; only
// refused input leaves the thread asleep.
bool TkvFFmpegDVDDecoder::SelectRelativeButton(TDVDRelativeButton buttonDir) {
  TLock L(FLock);
  if (!ControlAllowed()) return false;
  bool R = false;
  switch (buttonDir) {
    case DVD_Relative_Upper: R = FVM->NavButton_SelectUpper(); break;
    case DVD_Relative_Lower: R = FVM->NavButton_SelectLower(); break;
    case DVD_Relative_Left: R = FVM->NavButton_SelectLeft(); break;
    case DVD_Relative_Right: R = FVM->NavButton_SelectRight(); break;
    default: return false;
  }
  WakeDecodeThread();
  return R;
}

bool TkvFFmpegDVDDecoder::ActivateButton() {
  TLock L(FLock);
  if (!ControlAllowed()) return false;
  const bool R = FVM->NavButton_Activate();
  WakeDecodeThread();
  return R;
}

// Presses the button under the point, whereas SelectAtPosition only moves the highlight there.
bool TkvFFmpegDVDDecoder::ActivateAtPosition(TPoint point) {
  TLock L(FLock);
  if (!ControlAllowed()) return false;
  const bool R = FVM->NavButton_ActivateByPoint(point);
  WakeDecodeThread();
  return R;
}

bool TkvFFmpegDVDDecoder::SelectAtPosition(TPoint point) {
  TLock L(FLock);
  if (!ControlAllowed()) return false;
  const bool R = FVM->NavButton_SelectByPoint(point);
  WakeDecodeThread();
  return R;
}

// ---------------------------------------------------------------------------
// IkvDVDPlayer
// ---------------------------------------------------------------------------

void TkvFFmpegDVDDecoder::PopupMenuPos_Reset() {
  TLock L(FLock);
  FPopupMenuPos = FVM ? FVM->GetVMPos() : TkvDVD_VM_Position();
}

// True while the machine runs and is still in the remembered chain. Progress inside the chain does
// not matter, since only domain, chain tag and VTSNum are compared.
bool TkvFFmpegDVDDecoder::PopupMenuPos_Valid() {
  TLock L(FLock);
  if (!FVM || !FVM->State().Started || FVM->State().Stopped) return false;
  const TkvDVD_VM_Position P = FVM->GetVMPos();
  return P.Domain == FPopupMenuPos.Domain && P.ProgramChainTag == FPopupMenuPos.ProgramChainTag &&
         P.VTSNum == FPopupMenuPos.VTSNum;
}

String TkvFFmpegDVDDecoder::GetDiscID() {
  TLock L(FLock);
  return FDVD ? String(FDVD->DiscID()) : String();
}

bool TkvFFmpegDVDDecoder::CanGetBookmark() {
  TLock L(FLock);
  return FVM && FVM->CanGetBookmark();
}

bool TkvFFmpegDVDDecoder::GetBookmark(TkvDVD_VM_Bookmark& Bookmark) {
  TLock L(FLock);
  if (!FVM) {
    Bookmark = TkvDVD_VM_Bookmark();
    return false;
  }
  return FVM->GetBookmark(Bookmark);
}

// Wakes the decode thread only on success; after a refusal the current still goes on.
bool TkvFFmpegDVDDecoder::SetBookmark(const TkvDVD_VM_Bookmark& Bookmark) {
  TLock L(FLock);
  if (!FVM || !FVM->SetBookmark(Bookmark)) return false;
  WakeDecodeThread();
  return true;
}

void TkvFFmpegDVDDecoder::ResetPlayer() {
  TLock L(FLock);
  if (FVM) FVM->ResetVM();
  WakeDecodeThread();
}

bool TkvFFmpegDVDDecoder::DVDShowMenu(TkvDVD_VM_MenuID MenuID) {
  TLock L(FLock);
  return FVM && FVM->NavMenuCall(MenuID, false);
}

bool TkvFFmpegDVDDecoder::DVDSetChapter(int32_t Chapter) {
  TLock L(FLock);
  const bool R = FVM && FVM->NavPlayChapter(Chapter);
  WakeDecodeThread();
  return R;
}

bool TkvFFmpegDVDDecoder::DVDSetTitle(int32_t TitleNum) {
  TLock L(FLock);
  const bool R = FVM && FVM->NavPlayTitle(TitleNum, 1);
  WakeDecodeThread();
  return R;
}

bool TkvFFmpegDVDDecoder::DVDSetAngle(int32_t AngleNum) {
  TLock L(FLock);
  const bool R = FVM && FVM->NavSetActiveAngle(AngleNum);
  WakeDecodeThread();
  return R;
}

// Takes the physical stream number. The new stream reaches the decoder later, as an AudioChanged
// event out of ReadStreamData.
void TkvFFmpegDVDDecoder::SetDVDAudioByPhysIndex(int32_t PhysicalIndex) {
  TLock L(FLock);
  if (FVM) FVM->NavSetActiveAudioPhysStream(PhysicalIndex, false);
  WakeDecodeThread();
}

// Translates a position in the track list into the physical number; positions outside the list are
// ignored.
void TkvFFmpegDVDDecoder::SetDVDAudioByTrack(int32_t TrackIndex) {
  TLock L(FLock);
  if (!FVM) return;
  const TkvDVD_VM_AudioTracks Tracks = FVM->NavGetCurrentAudioInfo();
  if (TrackIndex >= 0 && size_t(TrackIndex) < Tracks.size())
    SetDVDAudioByPhysIndex(Tracks[size_t(TrackIndex)].PhysicialIndex);
}

// Forced-only is switched off first, so that a channel chosen by hand shows all its subtitles.
void TkvFFmpegDVDDecoder::SetDVDSubpictureByChannelIndex(int32_t ChannelIndex) {
  TLock L(FLock);
  if (FVM) {
    FVM->NavSetActiveSubpicturesForcedOnly(false, false);
    FVM->NavSetActiveSubpicturesChannel(ChannelIndex, false);
  }
  WakeDecodeThread();
}

void TkvFFmpegDVDDecoder::SetDVDSubpictureByTrack(int32_t TrackIndex) {
  TLock L(FLock);
  if (!FVM) return;
  const TkvDVD_VM_SubpicTracksInfo Info = FVM->NavGetCurrentSubpicInfo();
  if (TrackIndex >= 0 && size_t(TrackIndex) < Info.Tracks.size())
    SetDVDSubpictureByChannelIndex(Info.Tracks[size_t(TrackIndex)].Channel);
}

void TkvFFmpegDVDDecoder::SetDVDSubpictureForcedOnly(bool Value) {
  TLock L(FLock);
  if (FVM) FVM->NavSetActiveSubpicturesForcedOnly(Value, false);
  WakeDecodeThread();
}

// Seeks to the largest possible time, beyond the end of any chain, to bring the machine to the
// chain's end.
void TkvFFmpegDVDDecoder::ForceEndPGC() {
  TLock L(FLock);
  if (FVM) {
    int64_t NewPTS = 0;
    FVM->NavSetPGCPosition(INT64_MAX, NewPTS, false, true);
  }
  WakeDecodeThread();
}

bool TkvFFmpegDVDDecoder::DVDNextChapter() {
  TLock L(FLock);
  const bool R = FVM && FVM->NavChapterNext();
  WakeDecodeThread();
  return R;
}

bool TkvFFmpegDVDDecoder::DVDPrevChapter() {
  TLock L(FLock);
  const bool R = FVM && FVM->NavChapterPrev();
  WakeDecodeThread();
  return R;
}

// Enter (13) presses the button and the arrows (37 to 40) move the highlight. A known key counts
// as handled in a menu even if no button responds, and Key = 0 stops others from acting on it;
// unknown keys pass on untouched.
bool TkvFFmpegDVDDecoder::KeyDown(uint16_t& Key, TShiftState) {
  TLock L(FLock);
  if (!ControlAllowed()) return false;
  bool Handled = true;
  switch (Key) {
    case 13: ActivateButton(); break;
    case 37: SelectRelativeButton(DVD_Relative_Left); break;
    case 38: SelectRelativeButton(DVD_Relative_Upper); break;
    case 39: SelectRelativeButton(DVD_Relative_Right); break;
    case 40: SelectRelativeButton(DVD_Relative_Lower); break;
    default: Handled = false; break;
  }
  if (!Handled) return false;
  WakeDecodeThread();
  Key = 0;
  return true;
}

// Only highlights the button; MouseUp presses it. Coordinates are rounded to the nearest whole
// pixel.
bool TkvFFmpegDVDDecoder::MouseDown(TMouseButton, TShiftState, TPointF pt, TCursor&) {
  TLock L(FLock);
  if (!ControlAllowed()) return false;
  const int32_t Before = FVM->NavButton_CurrentSelection();
  FVM->NavButton_SelectByPoint(TPoint(int32_t(std::lround(pt.X)), int32_t(std::lround(pt.Y))));
  const int32_t After = FVM->NavButton_CurrentSelection();
  // Losing the selection, say from button 2 to 0, also wakes the thread, but returns false because
  // no button was hit.
  if (After > 0 || After != Before) WakeDecodeThread();
  return After > 0;
}

// Returns true only when the highlight moved to another button, though the thread is woken by any
// movement in a menu.
bool TkvFFmpegDVDDecoder::MouseMove(TShiftState, TPointF pt, TCursor&) {
  TLock L(FLock);
  if (!ControlAllowed()) return false;
  const int32_t Before = FVM->NavButton_CurrentSelection();
  FVM->NavButton_SelectByPoint(TPoint(int32_t(std::lround(pt.X)), int32_t(std::lround(pt.Y))));
  WakeDecodeThread();
  return FVM->NavButton_CurrentSelection() != Before;
}

// Only the left button presses, and a release beside the buttons leaves the decode thread waiting.
bool TkvFFmpegDVDDecoder::MouseUp(TMouseButton Button, TShiftState, TPointF pt, TCursor&) {
  TLock L(FLock);
  if (Button != mbLeft || !ControlAllowed()) return false;
  const bool R = FVM->NavButton_ActivateByPoint(TPoint(int32_t(std::lround(pt.X)), int32_t(std::lround(pt.Y))));
  if (R) WakeDecodeThread();
  return R;
}
