/*
 * Presents the numbered VOB files of a title set as one continuous run of sectors. The Create
 * functions build an object in a fixed order: InitVOB, AddFile for each file, then
 * AfterConstruction, which works out where each file starts in the run. A read turns the overall
 * sector into a file and a sector within it, and passes it to that file's segment object. Segments
 * on disk and in a disc image share the same reading code and differ in how the file is opened.
 * Reads past the end raise EReadError, negative arguments EArgumentOutOfRangeException.
 */
#include "KV.DVD.VOB.h"

#include <algorithm>

#include "System.IOUtils.h"
#include "System.RegularExpressions.h"
#include "System.SysUtils.h"

namespace {

[[noreturn]] void RaiseEndOfStream() { throw EReadError(u"Unexpected end of stream"); }

// As the run-time library's lists raise for an index they do not hold.
[[noreturn]] void RaiseArgumentOutOfRange() { throw EArgumentOutOfRangeException(u"Argument out of range"); }

// The name as the disc spells it, or the name as given when there is no such file (so
// that opening it reports the name asked for).
String FoundName(const String& FileName) {
  const String Found = OSDVDFindFile(FileName);
  return Found.empty() ? FileName : Found;
}

bool VOBFileExists(const String& FileName) { return OSDVDFileExists(FileName); }

std::unique_ptr<TOSDVDFile> OpenInImage(const String& VOBFile) {
  String Image, Name;
  // The split only tests that the path leads into an image; the file is then opened by its full
  // path.
  if (!OSDVDSplitImagePath(VOBFile, Image, Name))
    throw EFOpenError(u"Cannot open file \"" + VOBFile + u"\". Not a file of a disc image");
  return OSDVDOpenFile(VOBFile);
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvDVD_VOB_SegmentFileAccess, TkvDVD_VOB_SegmentFile
// ---------------------------------------------------------------------------

void TkvDVD_VOB_SegmentFileAccess::GetRawPacksBuf(int64_t Sector, int64_t Count, void* Dest) {
  // The plain way, sector by sector; TkvDVD_VOB_SegmentFile replaces it with a single read.
  for (int64_t I = 0; I < Count; ++I) GetRawPackBuf(Sector + I, static_cast<uint8_t*>(Dest) + I * kDVDSectorSize);
}

TkvDVD_VOB_SegmentFile::TkvDVD_VOB_SegmentFile(const String& VOBFile)
    : TkvDVD_VOB_SegmentFile(OSDVDOpenFile(VOBFile)) {}

// Takes ownership of File, which must not be null because its path and size are read at once.
TkvDVD_VOB_SegmentFile::TkvDVD_VOB_SegmentFile(std::unique_ptr<TOSDVDFile> File) : FFile(std::move(File)) {
  FFileName = FFile->Path();
  // Rounds down, so a partial sector at the end cannot be read: 5000 bytes make 2 sectors.
  FSectorCount = FFile->Size() / kDVDSectorSize;
}

void TkvDVD_VOB_SegmentFile::GetRawPackBuf(int64_t Sector, void* Dest) {
  if (Sector < 0) RaiseArgumentOutOfRange();
  if (Sector >= FSectorCount) RaiseEndOfStream();
  // One positioned read: no seek of its own, and no shared file position.
  if (!FFile->ReadAt(Sector * kDVDSectorSize, Dest, kDVDSectorSize)) RaiseEndOfStream();
}

void TkvDVD_VOB_SegmentFile::GetRawPacksBuf(int64_t Sector, int64_t Count, void* Dest) {
  if (Sector < 0 || Count < 0) RaiseArgumentOutOfRange();
  // Subtracting keeps Sector + Count from overflowing. With 10 sectors, 3 from sector 8 on are
  // refused, as 3 > 2; a start beyond the end is refused even for a Count of 0.
  if (Count > FSectorCount - Sector) RaiseEndOfStream();
  if (Count > 0 && !FFile->ReadAt(Sector * kDVDSectorSize, Dest, size_t(Count) * kDVDSectorSize)) RaiseEndOfStream();
}

TkvDVD_VOB_SegmentDVDRead::TkvDVD_VOB_SegmentDVDRead(const String& VOBFile)
    : TkvDVD_VOB_SegmentFile(OpenInImage(VOBFile)) {}

// ---------------------------------------------------------------------------
// TkvDVD_VTS_VOB: names
// ---------------------------------------------------------------------------

String TkvDVD_VTS_VOB::GetVobFileName(const String& Folder, int32_t TitleSetNum, int32_t Segment) {
  // Title set 0 has one file name, whatever the segment. Otherwise the set is padded to two
  // digits: set 3, segment 1 gives VTS_03_1.VOB.
  if (TitleSetNum == 0) return IncludeTrailingPathDelimiter(Folder) + u"VIDEO_TS.VOB";
  return Format(u"%sVTS_%.2d_%d.VOB", {IncludeTrailingPathDelimiter(Folder), TitleSetNum, Segment});
}

int32_t TkvDVD_VTS_VOB::GetVTSVOBFileCount(const String& Folder, int32_t TitleSetNum) {
  // Set 0 must be turned away here: its name does not change with the segment, so the loop below
  // would never end once the file exists.
  if (TitleSetNum <= 0) return 0;
  int32_t Count = 0;
  while (VOBFileExists(GetVobFileName(Folder, TitleSetNum, Count + 1))) ++Count;
  return Count;
}

bool TkvDVD_VTS_VOB::GetVTSMVobFileExists(const String& Folder, int32_t TitleSetNum) {
  // Segment 0 is the set's menu file; the title files count from 1.
  return TitleSetNum > 0 && VOBFileExists(GetVobFileName(Folder, TitleSetNum, 0));
}

// ---------------------------------------------------------------------------
// TkvDVD_VTS_VOB: construction
// ---------------------------------------------------------------------------

void TkvDVD_VTS_VOB::InitVOB(bool IsMenu, int32_t TitleSetNum) {
  FIsMenu = IsMenu;
  FTitleSetNum = TitleSetNum;
  FVOBFiles.clear();
}

void TkvDVD_VTS_VOB::AddFile(const String& FileName) {
  String Image, Name;
  // A path into an image is passed on unchanged, while a path on disk is first replaced by the
  // name found there.
  if (OSDVDSplitImagePath(FileName, Image, Name))
    FVOBFiles.push_back(std::make_unique<TkvDVD_VOB_SegmentDVDRead>(FileName));
  else
    FVOBFiles.push_back(std::make_unique<TkvDVD_VOB_SegmentFile>(FoundName(FileName)));
}

// Must run after the last AddFile, because the map is built from the sector counts of the files
// present. Files of 100, 50 and 70 sectors start at 0, 100 and 150, with a total of 220.
void TkvDVD_VTS_VOB::AfterConstruction() {
  FSectorMap.assign(FVOBFiles.size(), 0);
  int64_t Running = 0;
  for (size_t I = 0; I < FVOBFiles.size(); ++I) {
    FSectorMap[I] = Running;
    Running += FVOBFiles[I]->SectorCount();
  }
  FTotalSectorCount = Running;
}

std::unique_ptr<TkvDVD_VTS_VOB> TkvDVD_VTS_VOB::CreateExplicit(const String& FileName, bool IsMenu,
                                                               int32_t TitleSetNum) {
  std::unique_ptr<TkvDVD_VTS_VOB> VOB(new TkvDVD_VTS_VOB());
  VOB->InitVOB(IsMenu, TitleSetNum);
  VOB->AddFile(FileName);
  VOB->AfterConstruction();
  return VOB;
}

std::unique_ptr<TkvDVD_VTS_VOB> TkvDVD_VTS_VOB::CreateForMenu(const String& Folder, int32_t TitleSetNum) {
  return CreateExplicit(GetVobFileName(Folder, TitleSetNum, 0), true, 0);
}

std::unique_ptr<TkvDVD_VTS_VOB> TkvDVD_VTS_VOB::CreateForTitles(const String& Folder, int32_t TitleSetNum) {
  std::unique_ptr<TkvDVD_VTS_VOB> VOB(new TkvDVD_VTS_VOB());
  VOB->InitVOB(false, TitleSetNum);
  for (int32_t K = 1;; ++K) {
    const String Name = OSDVDFindFile(GetVobFileName(Folder, TitleSetNum, K));
    // The first missing number ends the set: with parts 1, 2 and 4, only 1 and 2 are taken. With
    // no part 1 the object has no files, and its sector reads raise.
    if (Name.empty()) break;
    VOB->AddFile(Name);
  }
  VOB->AfterConstruction();
  return VOB;
}

// Judges by the file name alone, ignoring case. VTS_02_0.VOB is opened as the menu of set 2;
// VTS_02_3.VOB brings in the whole set from part 1 with WantMultiPart, else just that file, its
// sectors then counted from 0. A name that fits neither pattern is taken as a title file of set 1.
std::unique_ptr<TkvDVD_VTS_VOB> TkvDVD_VTS_VOB::CreateUnknown(const String& FileName, bool WantMultiPart) {
  const String Name = ExtractFileName(FileName);
  if (SameText(Name.substr(0, 8), u"VIDEO_TS")) return CreateExplicit(FileName, true, 0);
  const TMatch M = TRegEx::Match(Name, u"VTS_(\\d+)_(\\d+)", {roIgnoreCase});
  if (!M.Success()) return CreateExplicit(FileName, false, 1);
  const int32_t TitleSet = StrToInt(M.Groups()[1].Value);
  const int32_t Part = StrToInt(M.Groups()[2].Value);
  if (Part == 0) return CreateExplicit(FileName, true, TitleSet);
  if (WantMultiPart) return CreateForTitles(ExtractFilePath(FileName), TitleSet);
  return CreateExplicit(FileName, false, TitleSet);
}

// ---------------------------------------------------------------------------
// TkvDVD_VTS_VOB: reading
// ---------------------------------------------------------------------------

size_t TkvDVD_VTS_VOB::SegmentIndexOfSector(int64_t Sector) const {
  // Needs at least one file, as size() - 1 would wrap around for none; the callers check that
  // first. Searching from the back finds the last file starting at or before Sector: with starts
  // 0, 100 and 150, sector 120 gives index 1. It also passes over an empty file that shares its
  // start with the next one.
  size_t I = FVOBFiles.size() - 1;
  while (I > 0 && Sector < FSectorMap[I]) --I;
  return I;
}

void TkvDVD_VTS_VOB::GetRawPackBuf(int64_t Sector, void* Dest) {
  if (FVOBFiles.empty() || Sector < 0) RaiseArgumentOutOfRange();
  const size_t I = SegmentIndexOfSector(Sector);
  // A sector past the whole run falls to the last file, whose own range check raises.
  FVOBFiles[I]->GetRawPackBuf(Sector - FSectorMap[I], Dest);
}

void TkvDVD_VTS_VOB::GetRawPacksBuf(int64_t Sector, int64_t Count, void* Dest) {
  if (FVOBFiles.empty() || Sector < 0 || Count < 0) RaiseArgumentOutOfRange();
  auto* Out = static_cast<uint8_t*>(Dest);
  while (Count > 0) {
    const size_t I = SegmentIndexOfSector(Sector);
    const int64_t InFile = Sector - FSectorMap[I];
    // A read is cut at the end of each file but the last: with files of 100 and 50 sectors, 30
    // sectors from 90 on become 10 from the first and 20 from the second. The last file gets all
    // that remains and raises if it is too short, with the earlier parts already written to Dest.
    const int64_t Here = I + 1 < FVOBFiles.size() ? std::min(Count, FVOBFiles[I]->SectorCount() - InFile) : Count;
    if (Here <= 0) RaiseEndOfStream();
    FVOBFiles[I]->GetRawPacksBuf(InFile, Here, Out);
    Sector += Here;
    Count -= Here;
    Out += Here * kDVDSectorSize;
  }
}

TkvRawVOBPack_Raw TkvDVD_VTS_VOB::GetRawPack(int64_t Sector) {
  TkvRawVOBPack_Raw Pack;
  GetRawPackBuf(Sector, Pack.FData);
  return Pack;
}

std::vector<String> TkvDVD_VTS_VOB::GetFileNames() const {
  std::vector<String> Names;
  Names.reserve(FVOBFiles.size());
  for (const auto& F : FVOBFiles) Names.push_back(F->FileName());
  return Names;
}

String TkvDVD_VTS_VOB::GetFileNamesStr() {
  // Built on the first call and kept, so a file added after that would not show up. Folders are
  // left out, unlike in GetFileNames, which returns the names as the segments hold them.
  if (FFileNamesStr.empty()) {
    for (size_t I = 0; I < FVOBFiles.size(); ++I) {
      if (I > 0) FFileNamesStr += u" ";
      FFileNamesStr += ExtractFileName(FVOBFiles[I]->FileName());
    }
  }
  return FFileNamesStr;
}
