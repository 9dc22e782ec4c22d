/*
 * Reduces the given path to one folder string ending in "/", to which the IFO and VOB names are
 * later appended. OpenVolume loads the video manager and makes one empty slot per title set;
 * GetVTS fills a slot on demand, and TryGetTitleSet does the same for callers that must carry on
 * after a failure. Title questions go from the title search table to a title set and title unit,
 * and from there into that set's chains. CreateVOB makes a new reader on each call and keeps none.
 */
#include "KV.DVD.h"

#include <algorithm>

#include "KV.Globals.h"
#include "KV.LogList.h"
#include "OS.CaselessPath.h"
#include "OS.DVDFiles.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// libdvdread's messages go to the diagnostic log from the first volume on.
void RouteDVDReadLog() {
  // The initializer of a static local runs once, so later volumes do not set the sink again.
  static const bool Routed = [] {
    OSDVDSetLogSink([](const String& Line) { TroubleshootingLog().AddListFromString(Line); });
    return true;
  }();
  (void)Routed;
}

String WithDelimiter(const String& S) { return IncludeTrailingPathDelimiter(S); }

// The VIDEO_TS folder Path names (see the constructor), ending in "/".
String ResolveFolder(String Path) {
  // Done first because the "VIDEO_TS/" test below expects forward slashes.
  // "D:\VIDEO_TS\VTS_01_0.IFO" ends up as "D:/VIDEO_TS/".
  for (char16_t& C : Path)
    if (C == u'\\') C = u'/';
  const String Ext = UpperCase(ExtractFileExt(Path));
  if (Ext == u".IFO" || Ext == u".VOB" || Ext == u".BUP") return ExtractFilePath(Path);
  String Folder = WithDelimiter(Path);
  // A folder that holds VIDEO_TS.IFO is taken as it is, whatever its name. Otherwise "/mnt/dvd"
  // becomes "/mnt/dvd/VIDEO_TS/".
  if (OSDVDFileExists(Folder + u"VIDEO_TS.IFO")) return Folder;
  if (!EndsText(u"VIDEO_TS/", Folder)) {
    Folder += u"VIDEO_TS/";
    // A disc mounted from ISO 9660 may spell it "video_ts".
    if (!OSDVDDirectoryExists(Folder)) {
      // When no other spelling is found the upper-case name stays, and OpenVolume reports it as a
      // missing directory.
      const String Found = OSCaselessPath(ExcludeTrailingPathDelimiter(Folder));
      if (!Found.empty()) Folder = WithDelimiter(Found);
    }
  }
  return Folder;
}

}  // namespace

TkvDVDVideo::TkvDVDVideo(const String& Path) {
  RouteDVDReadLog();
  FVideoTSFolder = ResolveFolder(Path);
  OpenVolume();
}

TkvDVDVideo::~TkvDVDVideo() { CloseVolume(); }

// The manager and the title sets go before the image hold, so the image stays open until they are
// gone. FVideoTSFolder is kept because OpenVolume calls this first and then needs it.
void TkvDVDVideo::CloseVolume() {
  FVMG.reset();
  FVTS.clear();
  FValid = false;
  FError.clear();
  FImageHold.reset();
}

void TkvDVDVideo::OpenVolume() {
  CloseVolume();
  if (!OSDVDDirectoryExists(FVideoTSFolder)) {
    FError = u"Directory does not exist: " + FVideoTSFolder;
    return;
  }
  // Taken before the video manager is read, so the image is already held open during that read.
  FImageHold = OSDVDHoldVolume(FVideoTSFolder);
  try {
    FVMG = std::make_unique<TkvDVDVideoManager>(FVideoTSFolder);
  } catch (const Exception& E) {
    FError = E.Message();
    FValid = false;
    return;
  }
  // Has to precede the resize: GetTitleSetCount answers 0 while FValid is false, which would leave
  // no slots and make GetVTS return nil for every index.
  FValid = true;
  FVTS.resize(size_t(std::max(0, GetTitleSetCount())));
}

int32_t TkvDVDVideo::GetTitleSetCount() const {
  return FValid && FVMG ? FVMG->VMGM_MAT().NumVideoTitleSets.ToInt32() : 0;
}

int32_t TkvDVDVideo::GetDVDTitleCount() const {
  return FValid && FVMG ? int32_t(FVMG->VMG_TT_SRPT().FTitles.size()) : 0;
}

TkvDVD_DiscID TkvDVDVideo::GetDiscID() const {
  if (FVMG) return FVMG->DiscID();
  TkvDVD_DiscID Empty;
  Empty.Value[0] = 32;
  return Empty;
}

TkvDVDTitleSet* TkvDVDVideo::GetVTS(int32_t Index) {
  if (Index < 0 || Index >= GetTitleSetCount() || size_t(Index) >= FVTS.size()) return nullptr;
  auto& Slot = FVTS[size_t(Index)];
  // Index 0 names VTS_01_0.IFO and index 11 VTS_12_0.IFO. The slot is assigned only once the
  // constructor has succeeded, so a failure leaves it empty for the next try.
  if (!Slot) Slot = std::make_unique<TkvDVDTitleSet>(Format(u"%sVTS_%.2d_0.IFO", {FVideoTSFolder, Index + 1}));
  return Slot.get();
}

// An index outside the count is not an error: it gives true with TitleSet nil and Error empty.
// Callers therefore test both the result and the pointer.
bool TkvDVDVideo::TryGetTitleSet(int32_t Index, TkvDVDTitleSet*& TitleSet, String& Error) {
  Error.clear();
  try {
    TitleSet = GetVTS(Index);
    return true;
  } catch (const Exception& E) {
    TitleSet = nullptr;
    Error = E.Message();
    return false;
  }
}

std::unique_ptr<TkvDVD_VTS_VOB> TkvDVDVideo::CreateVOB(int32_t VTSNumber, TkvDVD_Domain Domain) {
  if (!FValid) return nullptr;
  std::unique_ptr<TkvDVD_VTS_VOB> VOB;
  switch (Domain) {
    // These open the same file as dVMG but mark the reader as not being a menu.
    case dNone:
    case dFirstPlay: VOB = TkvDVD_VTS_VOB::CreateExplicit(FVideoTSFolder + u"VIDEO_TS.VOB", false, 0); break;
    case dVMG: VOB = TkvDVD_VTS_VOB::CreateExplicit(FVideoTSFolder + u"VIDEO_TS.VOB", true, 0); break;
    case dVTS: VOB = TkvDVD_VTS_VOB::CreateForTitles(FVideoTSFolder, VTSNumber); break;
    case dVTSM: VOB = TkvDVD_VTS_VOB::CreateForMenu(FVideoTSFolder, VTSNumber); break;
    default: return nullptr;
  }
  // The tags keep what the caller asked for, even where the number played no part: VTSNumber 3
  // with dVMG reads VIDEO_TS.VOB and still has TagVTSNum 3.
  VOB->TagVTSNum = VTSNumber;
  VOB->TagDomain = Domain;
  return VOB;
}

TkvDVD_VMG_TitleDetails TkvDVDVideo::GetDVDTitleDetails(int32_t TitleIndex) const {
  if (TitleIndex < 0 || TitleIndex >= GetDVDTitleCount()) return TkvDVD_VMG_TitleDetails();
  return FVMG->VMG_TT_SRPT().FTitles[size_t(TitleIndex)];
}

// A title set that cannot be read gives the zero time, and its error text is dropped.
TkvDVD_PlaybackTime TkvDVDVideo::GetDVDTitlePlaybackTime(int32_t TitleIndex) {
  if (TitleIndex < 0 || TitleIndex >= GetDVDTitleCount()) return TkvDVD_PlaybackTime();
  const TkvDVD_VMG_TitleDetails Details = GetDVDTitleDetails(TitleIndex);
  TkvDVDTitleSet* TS = nullptr;
  String Error;
  if (!TryGetTitleSet(Details.TitleSetIndex(), TS, Error) || !TS) return TkvDVD_PlaybackTime();
  return TS->GetTitlePlaybackTime(Details.TitleUnitIndex());
}

// Follows the title's linked chains and gathers their cells. Valid is set only at the very end, so
// an early return hands back what was filled so far with Valid false. ErrorMessage is set only
// when the title set could not be read; a title without an entry chain leaves it empty.
TkvDVDVideo_TitleRipInfo TkvDVDVideo::GetDVDTitleRipInfo(int32_t TitleIndex) {
  TkvDVDVideo_TitleRipInfo Info;
  Info.DVDTitleIndex = TitleIndex;
  if (TitleIndex < 0 || TitleIndex >= GetDVDTitleCount()) return Info;
  const TkvDVD_VMG_TitleDetails Details = GetDVDTitleDetails(TitleIndex);
  Info.TitleSetIndex = Details.TitleSetIndex();
  TkvDVDTitleSet* TS = nullptr;
  if (!TryGetTitleSet(Info.TitleSetIndex, TS, Info.ErrorMessage) || !TS) return Info;
  Info.TitleUnitIndex = Details.TitleUnitIndex();
  Info.PlaybackTime = GetDVDTitlePlaybackTime(TitleIndex);

  const TkvDVD_T_VOBS_Attributes& Attrs = TS->VTSI_MAT().VTST_VOBS_Attributes;
  // The counts come from the disc, so they are capped at 8 and 32 before copying: a count of 12
  // copies 8 audio entries.
  const size_t AudioCount = std::min<size_t>(Attrs.AudioCount, 8);
  const size_t SubCount = std::min<size_t>(Attrs.SubPictureCount, 32);
  Info.AudioAttributes.assign(Attrs.AudioAttributes, Attrs.AudioAttributes + AudioCount);
  Info.SubpictureAttributes.assign(Attrs.SubPictureAttributes, Attrs.SubPictureAttributes + SubCount);
  Info.AudioInCells.assign(AudioCount, false);
  Info.SubpictureInCells.assign(SubCount, false);
  Info.VideoAttributes = Attrs.VideoAttributes;

  const int32_t PGCCount = TS->GetPGCCount();
  // Links on the disc may form a ring. With chain 0 leading to 1 and 1 back to 0, the walk stops
  // on meeting 0 again, and no chain adds its cells twice.
  std::vector<bool> Visited(size_t(std::max(0, PGCCount)), false);
  int32_t P = TS->GetEntryPGCIndexForTitle(Info.TitleUnitIndex);
  if (P < 0) return Info;
  while (P >= 0 && P < PGCCount && !Visited[size_t(P)]) {
    Visited[size_t(P)] = true;
    const PkvDVD_PGC Chain = TS->GetPGCPtr(P);
    const TkvDVD_PGC_Header& H = Chain->FPGCHeader;
    // A chain without cell playback adds no streams or cells, but its link is still followed.
    if (Chain->HasCellPlayback()) {
      // The flags add up over the chains: a stream counts once any visited chain with cells offers
      // it. Controls beyond the declared stream count are ignored.
      for (size_t I = 0; I < 8; ++I)
        if (H.AudioStreamCtrl[I].Available() && I < Info.AudioInCells.size()) Info.AudioInCells[I] = true;
      for (size_t I = 0; I < 32; ++I)
        if (H.SubpictureCtrl[I].Available() && I < Info.SubpictureInCells.size()) Info.SubpictureInCells[I] = true;
      for (const TkvDVD_PGC_CellPlayback& Cell : Chain->FCellPlayback) {
        TkvDVDVideo_CellRipInfo C;
        // Each cell carries its own chain's stream controls, since chains of one title may differ
        // in them.
        std::copy(std::begin(H.AudioStreamCtrl), std::end(H.AudioStreamCtrl), C.AudioInfo);
        std::copy(std::begin(H.SubpictureCtrl), std::end(H.SubpictureCtrl), C.SubpictureInfo);
        C.Sectors.First = uint32_t(Cell.FirstVOBUStartSector.ToInt64());
        C.Sectors.Last = uint32_t(Cell.LastVOBUEndSector.ToInt64());
        Info.Cells.push_back(C);
      }
    }
    // The disc numbers chains from 1: 3 leads to index 2, while 0 gives -1 and ends the loop.
    P = H.NextPGCNumber.ToInt32() - 1;
  }
  Info.Valid = true;
  return Info;
}

// Takes the first title listed for the VTS. The result is 0 for the video manager and for a VTS
// that no title names.
uint32_t TkvDVDVideo::GetVTSStartSector(int32_t VTSNumber) const {
  if (VTSNumber == 0 || !FValid || !FVMG) return 0;
  for (const TkvDVD_VMG_TitleDetails& T : FVMG->VMG_TT_SRPT().FTitles)
    if (T.VTSNumberContaining == VTSNumber) return uint32_t(T.StartSectorOfDisc.ToInt64());
  return 0;
}

// Adds the offset stored in the title set to the set's own start: 1000 and 500 give 1500. Unlike
// the title queries, this lets the exception of an unreadable title set through.
int64_t TkvDVDVideo::GetVOBStartSector(int32_t VTSNumber, int32_t VOBPartNumber) {
  if (!FValid || !FVMG) return 0;
  const int64_t Base = GetVTSStartSector(VTSNumber);
  if (VTSNumber != 0) {
    TkvDVDTitleSet* TS = GetVTS(VTSNumber - 1);
    if (!TS) return 0;
    const int64_t S =
        VOBPartNumber != 0 ? TS->VTSI_MAT().VTST_VOBS_Sector.ToInt64() : TS->VTSI_MAT().VTSM_VOBS_Sector.ToInt64();
    // An offset of 0 means the set has no such VOBs, so the answer is 0 and not the bare start of
    // the set.
    return S != 0 ? Base + S : 0;
  }
  if (VOBPartNumber < 1) return FVMG->VMGM_MAT().VMGM_VOBS_Sector.ToInt64();
  return 0;
}

// Reads every title set not loaded yet. One that fails gets an error line in its place and the
// dump goes on. The number shown is the 0-based index, so "VTS 0" is VTS_01.
String TkvDVDVideo::ToDebugString() {
  const String CRLF = u"\r\n";
  const String Rule(49, u'=');
  String S = Rule + CRLF + u"================= VideoManager: =================" + CRLF + Rule + CRLF;
  if (FVMG) S += FVMG->ToDebugString();
  S += CRLF + CRLF + Rule + CRLF + u"================= Video Title Sets: =============" + CRLF + Rule;
  for (int32_t I = 0; I < GetTitleSetCount(); ++I) {
    TkvDVDTitleSet* TS = nullptr;
    String Error;
    S += CRLF + u"========= VTS " + IntToStr(I) + CRLF;
    if (TryGetTitleSet(I, TS, Error) && TS)
      S += TS->ToDebugString();
    else
      S += u"ERROR: " + Error;
  }
  return S;
}
