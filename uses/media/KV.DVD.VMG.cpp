/*
 * Loads the video manager's tables from VIDEO_TS.IFO, or from the backup when that fails, and
 * answers questions about the menus from memory afterwards. The constructor drives ReadIFO, which
 * parses into local records and moves them into the members only once the whole file has been
 * read. The tables then stay unchanged, and whether a menu table or menu VOB counts as present
 * depends on its sector number in FVMGM_MAT. The menu VOB itself is opened later, on the first
 * request.
 */
#include "KV.DVD.VMG.h"

#include "OS.DVDFiles.h"
#include "System.Classes.h"
#include "System.Hash.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

constexpr int64_t kSector = 2048;

[[noreturn]] void RaiseNoLanguageUnits() { throw Exception(u"VMG contains no language units"); }

// The file as found in the folder, or the name as formed when there is none.
String Found(const String& FileName) {
  const String F = OSDVDFindFile(FileName);
  return F.empty() ? FileName : F;
}

}  // namespace

TkvDVDVideoManager::TkvDVDVideoManager(const String& VideoTSFolder) {
  const String Folder = IncludeTrailingPathDelimiter(VideoTSFolder);
  const String IFO = Folder + u"VIDEO_TS.IFO";
  const String BUP = Folder + u"VIDEO_TS.BUP";
  if (!OSDVDFileExists(IFO) && !OSDVDFileExists(BUP)) throw Exception(Format(u"%s not found", {IFO}));
  // ReadIFO reports failure by its result, so a missing or damaged IFO leads on to the BUP, and
  // the exception comes only when both fail.
  if (!ReadIFO(Found(IFO)) && !ReadIFO(Found(BUP))) throw Exception(Format(u"Unable to read %s", {IFO}));
  FValid = true;
}

TkvDVDVideoManager::~TkvDVDVideoManager() = default;

bool TkvDVDVideoManager::ReadIFO(const String& FileName) {
  try {
    const TBytes Bytes = OSDVDReadFile(FileName);
    if (Bytes.size() < 512) return false;
    TBytesStream Stream(Bytes);
    TkvDVD_ReadBudget Budget(Stream.Size());

    // Read into fresh records, so that a failed attempt leaves nothing of itself behind.
    TkvDVD_VMGM_MAT MAT;
    if (!MAT.ReadFromStream(Stream)) return false;
    TkvDVD_PGC FirstPlay;
    // This start is a byte offset, used as it is, while the tables below are given by sector
    // number: sector 3 starts at byte 3 * 2048 = 6144.
    Stream.Seek(MAT.FP_PGC_StartByte.ToInt64(), soBeginning);
    FirstPlay.InitFromStream(Stream);
    TkvDVD_VMG_TT_SRPT TT_SRPT;
    Stream.Seek(MAT.VMG_PTT_SRPT_Sector.ToInt64() * kSector, soBeginning);
    TT_SRPT.InitFromStream(Stream, Budget);
    TkvDVD_VxxM_PGCI_UT PGCI_UT;
    DVDReadTableAtSector(Stream, Budget, MAT.VMGM_PGCI_UT_Sector, PGCI_UT);
    TkvDVD_VMG_VTS_ATRT VTS_ATRT;
    Stream.Seek(MAT.VMG_VTS_ATRT_Sector.ToInt64() * kSector, soBeginning);
    VTS_ATRT.InitFromStream(Stream, Budget);
    TkvDVD_C_ADT C_ADT;
    DVDReadTableAtSector(Stream, Budget, MAT.VMGM_C_ADT_Sector, C_ADT);
    TkvDVD_VOBU_ADMAP VOBU_ADMAP;
    DVDReadTableAtSector(Stream, Budget, MAT.VMGM_VOBU_ADMAP_Sector, VOBU_ADMAP);

    THashMD5 MD5 = THashMD5::Create();
    // The digest covers every byte of the file that was read, so a backup gives the same id only
    // if it is identical to the IFO.
    MD5.Update(Bytes.data(), Bytes.size());
    FDiscID = TkvDVD_DiscID::FromString(UpperCase(HashBytesToHex(MD5.HashAsBytes())));
    // Parsing is over here; a failure further up has left the members as they were, ready for the
    // attempt on the other file.
    FVMGM_MAT = MAT;
    FFirstPlayPGC = std::move(FirstPlay);
    FVMG_TT_SRPT = std::move(TT_SRPT);
    FVMGM_PGCI_UT = std::move(PGCI_UT);
    FVMG_VTS_ATRT = std::move(VTS_ATRT);
    FVMGM_C_ADT = std::move(C_ADT);
    FVMGM_VOBU_ADMAP = std::move(VOBU_ADMAP);
    FFilename = FileName;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TkvDVD_VTS_VOB* TkvDVDVideoManager::GetMenuVOB() {
  // If opening raises, FMenuVOB stays empty and the next call tries again. The manager keeps
  // ownership of the reader it returns.
  if (!FMenuVOB && HasMenuVOB())
    FMenuVOB = TkvDVD_VTS_VOB::CreateExplicit(ExtractFilePath(FFilename) + u"VIDEO_TS.VOB", true, 0);
  return FMenuVOB.get();
}

int32_t TkvDVDVideoManager::GetLUCount() const {
  // Gives 0 without a menu table instead of raising, so it can be asked before GetLU, GetPGCCount
  // and GetPGC, which do raise then.
  return HasVMGM_PGCI_UT() ? FVMGM_PGCI_UT.FHeader.NumberOfLanguageUnits.ToInt32() : 0;
}

TkvDVDVideoManager::TVxxM_LU TkvDVDVideoManager::GetLU(int32_t Index) const {
  if (!HasVMGM_PGCI_UT()) RaiseNoLanguageUnits();
  if (Index < 0 || size_t(Index) >= FVMGM_PGCI_UT.FLUs.size()) return TVxxM_LU();
  return FVMGM_PGCI_UT.FLUs[size_t(Index)];
}

int32_t TkvDVDVideoManager::GetPGCCount(int32_t LUIndex) const {
  if (!HasVMGM_PGCI_UT()) RaiseNoLanguageUnits();
  if (LUIndex < 0 || size_t(LUIndex) >= FVMGM_PGCI_UT.FLUs.size()) return 0;
  // This is the count stated in the unit's header, whereas GetPGC checks its index against the
  // chains actually held.
  return FVMGM_PGCI_UT.FLUs[size_t(LUIndex)].LUHeader.NumberOfPGCs.ToInt32();
}

TkvDVD_PGC TkvDVDVideoManager::GetPGC(int32_t LUIndex, int32_t PGCIndex) const {
  if (!HasVMGM_PGCI_UT()) RaiseNoLanguageUnits();
  if (LUIndex < 0 || size_t(LUIndex) >= FVMGM_PGCI_UT.FLUs.size()) return TkvDVD_PGC();
  const auto& PGCs = FVMGM_PGCI_UT.FLUs[size_t(LUIndex)].PGCs;
  if (PGCIndex < 0 || size_t(PGCIndex) >= PGCs.size()) return TkvDVD_PGC();
  return PGCs[size_t(PGCIndex)];
}

String TkvDVDVideoManager::ToDebugString() const {
  const String CRLF = u"\r\n";
  String S = u"===== Disc ID: " + String(FDiscID);
  S += CRLF + u"================= VMGM_MAT: =================" + CRLF + FVMGM_MAT.ToString();
  S += CRLF + u"================= FirstPlay PGC: ==============" + CRLF + FFirstPlayPGC.ToString();
  S += CRLF + u"================= VMG_TT_SRPT: ==============" + CRLF + FVMG_TT_SRPT.ToString();
  S += CRLF + u"================= VMGM_PGCI_UT: =============" + CRLF +
       (HasVMGM_PGCI_UT() ? FVMGM_PGCI_UT.ToString() : String(u"None."));
  S += CRLF + u"================= VMG_VTS_ATRT: =============" + CRLF + FVMG_VTS_ATRT.ToString();
  // Both menu sector tables must be present for either to be listed; the VOB file itself is not
  // opened for this.
  if (HasMenuVOB()) {
    S += CRLF + CRLF + u"================= VMGM_C_ADT: =============" + CRLF + FVMGM_C_ADT.ToString();
    S += CRLF + CRLF + u"================= VMGM_VOBU_ADMAP: ========" + CRLF + FVMGM_VOBU_ADMAP.ToString();
  } else {
    S += CRLF + CRLF + u"Video manager does not have an associated VOB";
  }
  return S;
}
