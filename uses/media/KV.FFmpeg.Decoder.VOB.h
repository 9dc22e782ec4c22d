// TkvFFmpegVOBDecoder: plays a DVD-Video title set's VOB files as one MPEG program stream,
// without navigation. The factory opens it for a ".vob" name of any case; the sectors of
// every title VOB of that file's title set reach FFmpeg 5.1 through custom input callbacks,
// one 2048-byte pack per read. Packs that are still scrambled (an encrypted disc without a
// CSS library) refuse the open with one line in the diagnostic log.
#pragma once

#include <cstdint>
#include <memory>

#include "KV.DVD.VOB.h"
#include "KV.FFmpeg.Decoder.FileStream.h"

class TkvFFmpegVOBDecoder : public TkvFFmpegFileStreamDecoder {
 public:
  TkvFFmpegVOBDecoder() = default;
  ~TkvFFmpegVOBDecoder() override;

  // A decoder with FileName's title set open, or nullptr.
  static std::unique_ptr<TkvFFmpegVOBDecoder> Open(const String& FileName);

  bool OpenFile(const String& FileName) override;
  bool OpenInput(const String& FileName) override;
  // Video streams FFmpeg could not name are MPEG-2 video.
  void ScanStreams() override;

  // The custom input's read: as many whole sectors as Buffer holds, from the next one on to
  // the end of the set, and their bytes; the sectors before one that cannot be read, or
  // AVERROR_EOF at the end or at that sector; AVERROR_BUFFER_TOO_SMALL for a buffer under
  // 2048 bytes (nothing written).
  virtual int32_t ReadStreamData(uint8_t* Buffer, int32_t Size);
  // The custom input's seek in bytes, to the start of the sector holding the position,
  // clamped to 0 .. the total; AVSEEK_SIZE (and 0x20000) answer the total size.
  virtual int64_t SeekStreamData(int64_t Offset, int32_t Whence);

  int64_t CurrentSector() const { return FCurrentSector; }
  TkvDVD_VTS_VOB* VOB() const { return FVOB.get(); }

 private:
  // Whether the first data packs are scrambled.
  bool LooksScrambled();

  int64_t FCurrentSector = 0;
  std::unique_ptr<TkvDVD_VTS_VOB> FVOB;
};
