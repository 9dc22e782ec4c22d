/*
 * Loads the tables of one title set in a single pass and answers later questions from memory. The
 * constructor settles the folder, lets ReadIFO try the main file and then the backup, and takes
 * the set number from the file name. Chapter questions go through the chapter table to a chain
 * index, which is checked before it reaches the chain table. The VOB readers are built later from
 * the stored folder and number.
 */
#include "KV.DVD.VTS.h"

#include "OS.DVDFiles.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.RegularExpressions.h"
#include "System.SysUtils.h"

TkvDVDTitleSet::TkvDVDTitleSet(const String& VTS_XX_0_IFO_File) {
  FVideoTSFolder = IncludeTrailingPathDelimiter(ExtractFilePath(VTS_XX_0_IFO_File));
  // "VTS_01_0.IFO" loses "IFO" and becomes "VTS_01_0.BUP"; a name shorter than three characters
  // becomes just "BUP".
  const String BUP =
      VTS_XX_0_IFO_File.substr(0, VTS_XX_0_IFO_File.size() >= 3 ? VTS_XX_0_IFO_File.size() - 3 : 0) + u"BUP";
  // The backup is read only after the main file fails. Throwing here means no object comes into
  // being, so a constructed title set has FValid true.
  if (!ReadIFO(VTS_XX_0_IFO_File) && !ReadIFO(BUP)) throw Exception(Format(u"Unable to read %s", {VTS_XX_0_IFO_File}));
  // "VTS_07_0.IFO" gives 7. A name without this pattern gives 0, and the menu reader would then
  // look for VIDEO_TS.VOB.
  const TMatch M = TRegEx::Match(ExtractFileName(VTS_XX_0_IFO_File), u"vts_(\\d+)_\\d+", {roIgnoreCase});
  FTitleSetNum = M.Success() ? StrToIntDef(M.Groups()[1].Value, 0) : 0;
  FValid = true;
}

TkvDVDTitleSet::~TkvDVDTitleSet() = default;

// Turns a missing file, a short file and any std::exception into false, which lets the constructor
// go on to the backup.
bool TkvDVDTitleSet::ReadIFO(const String& FileName) {
  try {
    const String Found = OSDVDFindFile(FileName);
    if (Found.empty()) return false;
    const TBytes Bytes = OSDVDReadFile(Found);
    if (Bytes.size() < 1024) return false;
    TBytesStream Stream(Bytes);
    TkvDVD_ReadBudget Budget(Stream.Size());
    // Read into fresh records, so that a failed attempt leaves nothing of itself behind.
    TkvDVD_VTSI_MAT MAT;
    if (!MAT.ReadFromStream(Stream)) return false;
    TkvDVD_VTS_PTT_SRPT PTT_SRPT;
    TkvDVD_VTS_PGCI_UT PGCI_UT;
    TkvDVD_VTS_TMAPTI TMAPTI;
    TkvDVD_C_ADT C_ADT;
    TkvDVD_VOBU_ADMAP VOBU_ADMAP;
    TkvDVD_VxxM_PGCI_UT M_PGCI_UT;
    TkvDVD_C_ADT M_C_ADT;
    TkvDVD_VOBU_ADMAP M_VOBU_ADMAP;
    // The table positions come from MAT, so it has to be read first. An exception from any of
    // these reads fails the whole attempt.
    DVDReadTableAtSector(Stream, Budget, MAT.VTS_PTT_SRPT_Sector, PTT_SRPT);
    DVDReadTableAtSector(Stream, Budget, MAT.VTS_PGCI_UT_Sector, PGCI_UT);
    DVDReadTableAtSector(Stream, Budget, MAT.VTS_TMAPTI_Sector, TMAPTI);
    DVDReadTableAtSector(Stream, Budget, MAT.VTS_C_ADT_Sector, C_ADT);
    DVDReadTableAtSector(Stream, Budget, MAT.VTS_VOBU_ADMAP_Sector, VOBU_ADMAP);
    DVDReadTableAtSector(Stream, Budget, MAT.VTSM_PGCI_UT_Sector, M_PGCI_UT);
    DVDReadTableAtSector(Stream, Budget, MAT.VTSM_C_ADT_Sector, M_C_ADT);
    DVDReadTableAtSector(Stream, Budget, MAT.VTSM_VOBU_ADMAP_Sector, M_VOBU_ADMAP);
    // The members change only from here on, after every table read has returned.
    FVTSI_MAT = MAT;
    FVTS_PTT_SRPT = std::move(PTT_SRPT);
    FVTS_PGCI_UT = std::move(PGCI_UT);
    FVTS_TMAPTI = std::move(TMAPTI);
    FVTS_C_ADT = std::move(C_ADT);
    FVTS_VOBU_ADMAP = std::move(VOBU_ADMAP);
    FVTSM_PGCI_UT = std::move(M_PGCI_UT);
    FVTSM_C_ADT = std::move(M_C_ADT);
    FVTSM_VOBU_ADMAP = std::move(M_VOBU_ADMAP);
    FSourceFile = Found;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int32_t TkvDVDTitleSet::GetPGCCount() const { return int32_t(FVTS_PGCI_UT.FPGCs.size()); }

TkvDVD_PGC TkvDVDTitleSet::GetPGC(int32_t Index) const {
  if (Index < 0 || Index >= GetPGCCount()) return TkvDVD_PGC();
  return FVTS_PGCI_UT.FPGCs[size_t(Index)];
}

PkvDVD_PGC TkvDVDTitleSet::GetPGCPtr(int32_t Index) {
  if (Index < 0 || Index >= GetPGCCount()) return nullptr;
  return &FVTS_PGCI_UT.FPGCs[size_t(Index)];
}

// Checked against the info list itself, not against GetPGCCount, because the two are separate
// lists.
TkvDVD_PGCI_PGC_Info TkvDVDTitleSet::GetPGCInfo(int32_t Index) const {
  if (Index < 0 || size_t(Index) >= FVTS_PGCI_UT.FPGCInfos.size()) return TkvDVD_PGCI_PGC_Info();
  return FVTS_PGCI_UT.FPGCInfos[size_t(Index)];
}

int32_t TkvDVDTitleSet::GetTitleCount() const { return FVTS_PTT_SRPT.TitleUnitCount(); }

int32_t TkvDVDTitleSet::GetChapterCount(int32_t TitleIndex) const {
  return int32_t(FVTS_PTT_SRPT.TitleUnitPTTs(TitleIndex).size());
}

// The chain index comes from the disc, so it is checked here: with 3 chains, 2 passes and 3 gives
// -1. GetPGC turns that -1 into the empty record.
int32_t TkvDVDTitleSet::GetPGCIndexForChapter(int32_t TitleIndex, int32_t ChapterIndex) const {
  int32_t PGCIndex, ProgramIndex;
  FVTS_PTT_SRPT.GetChapterProgramInfo(TitleIndex, ChapterIndex, PGCIndex, ProgramIndex);
  return PGCIndex >= 0 && PGCIndex < GetPGCCount() ? PGCIndex : -1;
}

TkvDVD_PGC TkvDVDTitleSet::GetPGCForChapter(int32_t TitleIndex, int32_t ChapterIndex) const {
  return GetPGC(GetPGCIndexForChapter(TitleIndex, ChapterIndex));
}

// Searching from the end makes the last match win. Title numbers are 1-based, so TitleIndex 0
// looks for number 1.
int32_t TkvDVDTitleSet::GetEntryPGCIndexForTitle(int32_t TitleIndex) const {
  for (int32_t I = int32_t(FVTS_PGCI_UT.FPGCInfos.size()) - 1; I >= 0; --I) {
    const TkvDVD_PGCI_PGC_Info& Info = FVTS_PGCI_UT.FPGCInfos[size_t(I)];
    if (Info.IsEntryPGC() && Info.TitleNumber() == TitleIndex + 1) return I < GetPGCCount() ? I : -1;
  }
  return -1;
}

TkvDVD_PlaybackTime TkvDVDTitleSet::GetTitlePlaybackTime(int32_t TitleIndex) const {
  return GetPGCForChapter(TitleIndex, 0).FPGCHeader.PlaybackTime;
}

// If creating the reader raises, FMenuVOB stays empty and the next call tries again. The title set
// owns the reader returned.
TkvDVD_VTS_VOB* TkvDVDTitleSet::GetMenuVOB() {
  if (!FMenuVOB && HasMenuVOB()) FMenuVOB = TkvDVD_VTS_VOB::CreateForMenu(FVideoTSFolder, FTitleSetNum);
  return FMenuVOB.get();
}

TkvDVD_VTS_VOB* TkvDVDTitleSet::GetTitlesVOB() {
  if (!FTitlesVOB) FTitlesVOB = TkvDVD_VTS_VOB::CreateForTitles(FVideoTSFolder, FTitleSetNum);
  return FTitlesVOB.get();
}

int32_t TkvDVDTitleSet::GetMenuPGCCount() const { return FVTSM_PGCI_UT.FHeader.NumberOfLanguageUnits.ToInt32(); }

String TkvDVDTitleSet::ToDebugString() const {
  const String CRLF = u"\r\n";
  String S = u"=== " + FSourceFile;
  S += CRLF + u"=== VTSI_MAT:" + CRLF + FVTSI_MAT.ToString();
  S += CRLF + u"=== VTS_PTT_SRPT:" + CRLF + FVTS_PTT_SRPT.ToString();
  S += CRLF + u"=== VTS_PGCI_UT:" + CRLF + FVTS_PGCI_UT.ToString();
  S += CRLF + u"=== VTSM_PGCI_UT:" + CRLF + FVTSM_PGCI_UT.ToString();
  S += CRLF + u"=== VTS_TMAPTI:" + CRLF + FVTS_TMAPTI.ToString();
  S += CRLF + u"=== VTSM_C_ADT:" + CRLF + FVTSM_C_ADT.ToString();
  S += CRLF + u"=== VTSM_VOBU_ADMAP:" + CRLF + FVTSM_VOBU_ADMAP.ToString();
  S += CRLF + u"=== VTS_C_ADT:" + CRLF + FVTS_C_ADT.ToString();
  S += CRLF + u"=== VTS_VOBU_ADMAP:" + CRLF + FVTS_VOBU_ADMAP.ToString();
  return S;
}
