// The VOB files of one DVD-Video domain joined into one sector space numbered from 0, read
// one 2048-byte pack at a time. Names are formed in upper case and found whatever their
// case on disk.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "KV.DVD.BaseTypes.h"
#include "KV.DVD.PackTypes.h"
#include "OS.DVDFiles.h"
#include "System.Classes.h"
#include "System.h"

// One file of whole packs.
class TkvDVD_VOB_SegmentFileAccess : public TObject {
 public:
  const String& FileName() const { return FFileName; }
  int64_t SectorCount() const { return FSectorCount; }
  // Copies pack Sector of this file (0-based within it) into the 2048 bytes at Dest.
  virtual void GetRawPackBuf(int64_t Sector, void* Dest) = 0;
  // Copies Count packs from Sector on into Count * 2048 bytes at Dest, raising as
  // GetRawPackBuf does for any of them.
  virtual void GetRawPacksBuf(int64_t Sector, int64_t Count, void* Dest);

 protected:
  String FFileName;
  int64_t FSectorCount = 0;
};

// A VOB file of a folder on disk, kept open for reading (others may read it too) while the
// object lives.
class TkvDVD_VOB_SegmentFile : public TkvDVD_VOB_SegmentFileAccess {
 public:
  // A missing file raises EFOpenError. A trailing partial pack is not counted.
  explicit TkvDVD_VOB_SegmentFile(const String& VOBFile);
  // A sector past the last whole pack, or one that cannot be read, raises EReadError
  // "Unexpected end of stream"; a negative one EArgumentOutOfRangeException.
  void GetRawPackBuf(int64_t Sector, void* Dest) override;
  // One positioned read for all of them.
  void GetRawPacksBuf(int64_t Sector, int64_t Count, void* Dest) override;

 protected:
  explicit TkvDVD_VOB_SegmentFile(std::unique_ptr<TOSDVDFile> File);

 private:
  std::unique_ptr<TOSDVDFile> FFile;
};

// A VOB file inside a disc image or an unmounted disc ("<image>/VIDEO_TS/VTS_01_1.VOB"), read
// by libdvdread a sector at a time. The image stays open while the segment lives, even when
// the volume that made it is gone.
class TkvDVD_VOB_SegmentDVDRead : public TkvDVD_VOB_SegmentFile {
 public:
  // Raises EFOpenError when the image has no such file.
  explicit TkvDVD_VOB_SegmentDVDRead(const String& VOBFile);
};

class TkvDVD_VTS_VOB : public TObject {
 public:
  // "<Folder>/VTS_07_2.VOB" for title set 7, segment 2; "<Folder>/VIDEO_TS.VOB" for title
  // set 0, whatever the segment.
  static String GetVobFileName(const String& Folder, int32_t TitleSetNum, int32_t Segment);
  // How many of VTS_nn_1.VOB, VTS_nn_2.VOB, ... exist without a gap; 0 for a title set <= 0.
  static int32_t GetVTSVOBFileCount(const String& Folder, int32_t TitleSetNum);
  // Whether VTS_nn_0.VOB exists; false for a title set <= 0.
  static bool GetVTSMVobFileExists(const String& Folder, int32_t TitleSetNum);

  // Exactly one file.
  static std::unique_ptr<TkvDVD_VTS_VOB> CreateExplicit(const String& FileName, bool IsMenu, int32_t TitleSetNum);
  // The menu VOB of a title set (VIDEO_TS.VOB for 0); the reader's title set is 0.
  static std::unique_ptr<TkvDVD_VTS_VOB> CreateForMenu(const String& Folder, int32_t TitleSetNum);
  // Every title VOB of the title set from VTS_nn_1.VOB on, up to the first gap; none when
  // VTS_nn_1.VOB is missing.
  static std::unique_ptr<TkvDVD_VTS_VOB> CreateForTitles(const String& Folder, int32_t TitleSetNum);
  // Classifies the file by its name: VIDEO_TS* a video manager menu, VTS_nn_0 a title set
  // menu, VTS_nn_k a title part (all parts of the title set with WantMultiPart), any other
  // name a single title file of title set 1.
  static std::unique_ptr<TkvDVD_VTS_VOB> CreateUnknown(const String& FileName, bool WantMultiPart);

  int32_t TitleSetNum() const { return FTitleSetNum; }
  bool IsMenu() const { return FIsMenu; }
  int64_t SectorCount() const { return FTotalSectorCount; }
  int32_t FileCount() const { return GetFileCount(); }
  std::vector<String> FileNames() const { return GetFileNames(); }
  String FileNamesStr() { return GetFileNamesStr(); }

  // Copies joined sector Sector into the 2048 bytes at Dest: one positioned read, nothing
  // cached. A reader without files, or a negative sector, raises
  // EArgumentOutOfRangeException; a sector past the end EReadError "Unexpected end of stream".
  void GetRawPackBuf(int64_t Sector, void* Dest);
  TkvRawVOBPack_Raw GetRawPack(int64_t Sector);
  // Count joined sectors from Sector on into Count * 2048 bytes at Dest, with one read per
  // file they lie in; raises as GetRawPackBuf does for any of them.
  void GetRawPacksBuf(int64_t Sector, int64_t Count, void* Dest);
  int32_t GetFileCount() const { return int32_t(FVOBFiles.size()); }
  // The full names, as found on disk.
  std::vector<String> GetFileNames() const;
  // The names without folder, separated by single blanks.
  String GetFileNamesStr();

  // Set by the caller: the title set and domain the reader was made for.
  int32_t TagVTSNum = 0;
  TkvDVD_Domain TagDomain = dNone;

 private:
  TkvDVD_VTS_VOB() = default;
  void InitVOB(bool IsMenu, int32_t TitleSetNum);
  // Builds the sector map once the files are in place.
  void AfterConstruction();
  void AddFile(const String& FileName);
  size_t SegmentIndexOfSector(int64_t Sector) const;

  std::vector<std::unique_ptr<TkvDVD_VOB_SegmentFileAccess>> FVOBFiles;  // in sector order
  std::vector<int64_t> FSectorMap;                                       // first sector of each file
  int64_t FTotalSectorCount = 0;
  int32_t FTitleSetNum = 0;
  bool FIsMenu = false;
  String FFileNamesStr;
};
