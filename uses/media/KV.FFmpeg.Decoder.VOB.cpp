#include "KV.FFmpeg.Decoder.VOB.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstdio>

#include "KV.Globals.h"
#include "KV.LogList.h"
#include "System.SysUtils.h"

namespace {

constexpr int32_t kSector = 2048;
// FFmpeg's input buffer: whole sectors, so that one read of the files serves several.
constexpr int32_t kIOBufferSectors = 16;
// How far into the set the open looks for data packs, and how many it checks.
constexpr int64_t kScrambleProbeSectors = 512;
constexpr int32_t kScrambleProbePacks = 16;

int ReadPacket(void* Opaque, uint8_t* Buf, int Size) {
  return static_cast<TkvFFmpegVOBDecoder*>(Opaque)->ReadStreamData(Buf, Size);
}

int64_t SeekPacket(void* Opaque, int64_t Offset, int Whence) {
  return static_cast<TkvFFmpegVOBDecoder*>(Opaque)->SeekStreamData(Offset, Whence);
}

}  // namespace

TkvFFmpegVOBDecoder::~TkvFFmpegVOBDecoder() {
  // The context's callbacks read FVOB: close the context first.
  FreeFormatCtx();
  FVOB.reset();
}

std::unique_ptr<TkvFFmpegVOBDecoder> TkvFFmpegVOBDecoder::Open(const String& FileName) {
  auto Decoder = std::make_unique<TkvFFmpegVOBDecoder>();
  if (!Decoder->OpenFile(FileName)) return nullptr;
  return Decoder;
}

bool TkvFFmpegVOBDecoder::OpenFile(const String& FileName) {
  FreeFormatCtx();
  FVOB.reset();
  FCurrentSector = 0;
  return TkvFFmpegFileStreamDecoder::OpenFile(FileName);
}

bool TkvFFmpegVOBDecoder::LooksScrambled() {
  int32_t DataPacks = 0;
  for (int64_t S = 0; S < FVOB->SectorCount() && S < kScrambleProbeSectors && DataPacks < kScrambleProbePacks; ++S) {
    const TkvRawVOBPack_Raw Pack = FVOB->GetRawPack(S);
    if (Pack.IsScrambled()) return true;
    const uint8_t Id = Pack.FData[17];
    if (Id == 0xBD || (Id >= 0xC0 && Id <= 0xEF)) ++DataPacks;
  }
  return false;
}

bool TkvFFmpegVOBDecoder::OpenInput(const String& FileName) {
  FreeFormatCtx();
  FVOB.reset();
  FCurrentSector = 0;
  try {
    FVOB = TkvDVD_VTS_VOB::CreateUnknown(FileName, true);
    if (LooksScrambled()) {
      const String Line = Format(
          u"VOBDecoder: %s holds scrambled packs (an encrypted disc without a CSS library); not opened", {FileName});
      std::fprintf(stderr, "%s\n", UTF16ToUTF8(Line).c_str());
      TroubleshootingLog().AddListFromString(Line);
      FVOB.reset();
      return false;
    }
  } catch (const std::exception&) {
    FVOB.reset();
    return false;
  }

  auto* Buffer = static_cast<uint8_t*>(av_malloc(kSector * kIOBufferSectors));
  AVFormatContext* Ctx = avformat_alloc_context();
  AVIOContext* IO =
      Buffer ? avio_alloc_context(Buffer, kSector * kIOBufferSectors, 0, this, &ReadPacket, nullptr, &SeekPacket)
             : nullptr;
  if (!Ctx || !IO) {
    if (IO) {
      av_freep(&IO->buffer);
      avio_context_free(&IO);
    } else {
      av_free(Buffer);
    }
    avformat_free_context(Ctx);
    FVOB.reset();
    return false;
  }
  IO->min_packet_size = kSector;
  Ctx->ctx_flags = AVFMTCTX_NOHEADER;
  Ctx->pb = IO;
  Ctx->flags = AVFMT_FLAG_CUSTOM_IO;
  Ctx->iformat = av_find_input_format("mpeg");
  FFormatCtx = Ctx;
  // The base frees the I/O context with any context it closes. (The "mpeg" demuxer's header
  // step cannot fail, so avformat_open_input, which would free the context but leave the I/O
  // context behind, fails only when memory runs out.)
  return TkvFFmpegFileStreamDecoder::OpenInput(FileName);
}

void TkvFFmpegVOBDecoder::ScanStreams() {
  TkvFFmpegFileStreamDecoder::ScanStreams();
  for (unsigned I = 0; FFormatCtx && I < FFormatCtx->nb_streams; ++I) {
    AVCodecParameters* Par = FFormatCtx->streams[I]->codecpar;
    if (Par->codec_type == AVMEDIA_TYPE_VIDEO && Par->codec_id == AV_CODEC_ID_NONE)
      Par->codec_id = AV_CODEC_ID_MPEG2VIDEO;
  }
}

int32_t TkvFFmpegVOBDecoder::ReadStreamData(uint8_t* Buffer, int32_t Size) {
  // No exception may cross FFmpeg: every failure ends the stream.
  try {
    if (Size < kSector) return AVERROR_BUFFER_TOO_SMALL;
    if (!FVOB || FCurrentSector >= FVOB->SectorCount()) return AVERROR_EOF;
    const int64_t Count = std::min<int64_t>(Size / kSector, FVOB->SectorCount() - FCurrentSector);
    try {
      FVOB->GetRawPacksBuf(FCurrentSector, Count, Buffer);
      FCurrentSector += Count;
      return int32_t(Count) * kSector;
    } catch (...) {
      // Deliver the sectors before the one that cannot be read; the stream ends there.
      int64_t Read = 0;
      try {
        while (Read < Count) {
          FVOB->GetRawPackBuf(FCurrentSector, Buffer + Read * kSector);
          ++FCurrentSector;
          ++Read;
        }
      } catch (...) {
      }
      return Read > 0 ? int32_t(Read) * kSector : AVERROR_EOF;
    }
  } catch (...) {
    return AVERROR_EOF;
  }
}

int64_t TkvFFmpegVOBDecoder::SeekStreamData(int64_t Offset, int32_t Whence) {
  const int64_t Total = FVOB ? FVOB->SectorCount() : 0;
  if (Whence == AVSEEK_SIZE || Whence == 0x20000) return Total * kSector;
  int64_t P = FCurrentSector * kSector;
  switch (Whence & ~AVSEEK_FORCE) {
    case SEEK_SET: P = Offset; break;
    case SEEK_CUR: P = FCurrentSector * kSector + Offset; break;
    case SEEK_END: P = Total * kSector - Offset; break;
    default: break;
  }
  int64_t Sector = P / kSector;
  if (Sector < 0) Sector = 0;
  if (Sector > Total) Sector = Total;
  FCurrentSector = Sector;
  return FCurrentSector * kSector;
}
