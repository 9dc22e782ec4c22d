// A DVD-Video volume: a VIDEO_TS folder on disk, the VIDEO_TS folder of a disc image or of an
// unmounted disc ("<image or device>/VIDEO_TS/"). It reads the video manager when opened
// and each title set on first use, answers the disc id, titles, playback times and rip
// information, and makes the sector readers of each domain. One thread at a time uses a
// volume; it holds no locks of its own.
//
// Numbering: a DVD title index is 0-based over the video manager's title search table; a
// title set index is 0-based; a VTS number is 1-based (0 the video manager); a title unit
// index is 0-based within its title set. A volume that is not Valid, and a title index
// outside the table, answer 0, the empty record, the zero time or nil.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "KV.DVD.BaseTypes.h"
#include "KV.DVD.PGCTypes.h"
#include "KV.DVD.Types.h"
#include "KV.DVD.VMG.h"
#include "KV.DVD.VOB.h"
#include "KV.DVD.VTS.h"
#include "System.h"

struct TkvDVDVideo_SectorRange {
  uint32_t First = 0;
  uint32_t Last = 0;
};

struct TkvDVDVideo_CellRipInfo {
  TkvDVD_PGC_AudioControlArray AudioInfo{};
  TkvDVD_PGC_SubpictureControlArray SubpictureInfo{};
  TkvDVDVideo_SectorRange Sectors;
};

struct TkvDVDVideo_TitleRipInfo {
  bool Valid = false;
  String ErrorMessage;
  int32_t DVDTitleIndex = 0;
  int32_t TitleSetIndex = 0;
  int32_t TitleUnitIndex = 0;
  TkvDVD_PlaybackTime PlaybackTime;
  std::vector<TkvDVD_AudioAttributes> AudioAttributes;
  std::vector<bool> AudioInCells;
  std::vector<TkvDVD_SubPictureAttributes> SubpictureAttributes;
  std::vector<bool> SubpictureInCells;
  TkvDVD_VideoAttributes VideoAttributes;
  std::vector<TkvDVDVideo_CellRipInfo> Cells;
};

class TkvDVDVideo : public TObject {
 public:
  // Path: the VIDEO_TS folder, a file in it (.IFO, .VOB, .BUP in any case), the folder that
  // holds it (a mount point, a disc image, a block device), with "/" or "\". Never raises:
  // a volume that cannot be read has Valid false and Error set.
  explicit TkvDVDVideo(const String& Path);
  ~TkvDVDVideo() override;

  bool Valid() const { return FValid; }
  const String& Error() const { return FError; }
  // Ends in "/".
  const String& VideoTSFolder() const { return FVideoTSFolder; }
  TkvDVDVideoManager* VideoManager() const { return FVMG.get(); }

  int32_t GetTitleSetCount() const;
  int32_t GetDVDTitleCount() const;
  int32_t TitleSetCount() const { return GetTitleSetCount(); }
  int32_t DVDTitleCount() const { return GetDVDTitleCount(); }
  // 32 zero characters without a video manager.
  TkvDVD_DiscID GetDiscID() const;
  TkvDVD_DiscID DiscID() const { return GetDiscID(); }

  // Title set Index (0-based), read on first use and kept; nil outside the count. A set that
  // cannot be read raises "Unable to read %s" and is tried again on the next call.
  TkvDVDTitleSet* GetVTS(int32_t Index);
  TkvDVDTitleSet* TitleSet(int32_t Index) { return GetVTS(Index); }
  // GetVTS with its Exception caught: false and Error its message.
  bool TryGetTitleSet(int32_t Index, TkvDVDTitleSet*& TitleSet, String& Error);
  // A new reader of a domain's VOB files; the caller owns it, and it stays usable after the
  // volume is gone. nil for a domain outside the enumeration or a volume that is not Valid;
  // a missing file raises EFOpenError.
  std::unique_ptr<TkvDVD_VTS_VOB> CreateVOB(int32_t VTSNumber, TkvDVD_Domain Domain);

  TkvDVD_VMG_TitleDetails GetDVDTitleDetails(int32_t TitleIndex) const;
  TkvDVD_PlaybackTime GetDVDTitlePlaybackTime(int32_t TitleIndex);
  TkvDVDVideo_TitleRipInfo GetDVDTitleRipInfo(int32_t TitleIndex);
  uint32_t GetVTSStartSector(int32_t VTSNumber) const;
  int64_t GetVOBStartSector(int32_t VTSNumber, int32_t VOBPartNumber);
  TkvDVD_VMG_TitleDetails DVDTitleDetails(int32_t TitleIndex) const { return GetDVDTitleDetails(TitleIndex); }
  TkvDVD_PlaybackTime DVDTitlePlaybackTime(int32_t TitleIndex) { return GetDVDTitlePlaybackTime(TitleIndex); }
  TkvDVDVideo_TitleRipInfo DVDTitleRipInfo(int32_t TitleIndex) { return GetDVDTitleRipInfo(TitleIndex); }
  uint32_t VTSStartSector(int32_t VTSNumber) const { return GetVTSStartSector(VTSNumber); }
  int64_t VOBStartSector(int32_t VTSNumber, int32_t VOBPartNumber) {
    return GetVOBStartSector(VTSNumber, VOBPartNumber);
  }

  String ToDebugString();

 private:
  void OpenVolume();
  void CloseVolume();

  std::unique_ptr<TkvDVDVideoManager> FVMG;
  std::vector<std::unique_ptr<TkvDVDTitleSet>> FVTS;
  String FError;
  bool FValid = false;
  String FVideoTSFolder;
  // Keeps a disc image's libdvdread handle open while the volume lives.
  std::shared_ptr<void> FImageHold;
};
