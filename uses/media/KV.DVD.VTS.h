// A title set of a DVD-Video volume: VTS_nn_0.IFO (or its backup VTS_nn_0.BUP) read whole
// into memory with its tables, the chapter, chain and playback-time questions answered from
// them, and the readers of the set's menu and title VOBs. The files are read through
// OS.DVDFiles, so the folder may be one on disk or inside a disc image.
//
// Chains are numbered from 0 here (the disc stores 1-based numbers), title units and
// chapters too. Indexes, including those the disc itself names, are checked against the
// tables: one the tables do not hold gives the empty record, the zero time, nil or -1.
#pragma once

#include <cstdint>
#include <memory>

#include "KV.DVD.PGCTypes.h"
#include "KV.DVD.Types.h"
#include "KV.DVD.VOB.h"
#include "System.h"

class TkvDVDTitleSet : public TObject {
 public:
  // Reads the file, else the file with its last three characters replaced by "BUP"; raises
  // Exception "Unable to read %s" (with VTS_XX_0_IFO_File) when neither can be read.
  explicit TkvDVDTitleSet(const String& VTS_XX_0_IFO_File);
  ~TkvDVDTitleSet() override;

  const TkvDVD_VTSI_MAT& VTSI_MAT() const { return FVTSI_MAT; }
  const TkvDVD_VTS_PTT_SRPT& VTS_PTT_SRPT() const { return FVTS_PTT_SRPT; }
  const TkvDVD_VTS_PGCI_UT& VTS_PGCI_UT() const { return FVTS_PGCI_UT; }
  const TkvDVD_VxxM_PGCI_UT& VTSM_PGCI_UT() const { return FVTSM_PGCI_UT; }
  const TkvDVD_VTS_TMAPTI& VTS_TMAPTI() const { return FVTS_TMAPTI; }
  const TkvDVD_C_ADT& VTSM_C_ADT() const { return FVTSM_C_ADT; }
  const TkvDVD_VOBU_ADMAP& VTSM_VOBU_ADMAP() const { return FVTSM_VOBU_ADMAP; }
  const TkvDVD_C_ADT& VTS_C_ADT() const { return FVTS_C_ADT; }
  const TkvDVD_VOBU_ADMAP& VTS_VOBU_ADMAP() const { return FVTS_VOBU_ADMAP; }
  // The file that was read (IFO or BUP), as found on disk.
  const String& IFOFileName() const { return FSourceFile; }
  const String& VideoTSFolder() const { return FVideoTSFolder; }
  bool Valid() const { return FValid; }
  int32_t TitleSetNum() const { return FTitleSetNum; }

  int32_t GetPGCCount() const;
  TkvDVD_PGC GetPGC(int32_t Index) const;
  // Chain Index inside the title set, valid while it lives; nil for an index it does not hold.
  PkvDVD_PGC GetPGCPtr(int32_t Index);
  TkvDVD_PGCI_PGC_Info GetPGCInfo(int32_t Index) const;
  int32_t GetTitleCount() const;
  int32_t GetChapterCount(int32_t TitleIndex) const;
  TkvDVD_PGC GetPGCForChapter(int32_t TitleIndex, int32_t ChapterIndex) const;
  // The last chain that is an entry chain of title TitleIndex + 1; -1 when none.
  int32_t GetEntryPGCIndexForTitle(int32_t TitleIndex) const;
  // The playback time of the chain holding the title's first chapter.
  TkvDVD_PlaybackTime GetTitlePlaybackTime(int32_t TitleIndex) const;
  bool GetHasVTSM_PGCI_UT() const { return FVTSI_MAT.VTSM_PGCI_UT_Sector.ToInt64() != 0; }
  bool GetHasMenuVOB() const { return FVTSI_MAT.VTSM_VOBS_Sector.ToInt64() > 0; }
  bool HasVTSM_PGCI_UT() const { return GetHasVTSM_PGCI_UT(); }
  bool HasMenuVOB() const { return GetHasMenuVOB(); }
  // Readers made on first use and kept; the menu reader is nil without a menu VOB sector.
  // Raise EFOpenError when a file is missing.
  TkvDVD_VTS_VOB* GetMenuVOB();
  TkvDVD_VTS_VOB* GetTitlesVOB();
  TkvDVD_VTS_VOB* MenuVOB() { return GetMenuVOB(); }
  TkvDVD_VTS_VOB* TitlesVOB() { return GetTitlesVOB(); }
  // The number of menu language units, and the title chain at Index (as GetPGC).
  int32_t GetMenuPGCCount() const;
  TkvDVD_PGC GetMenuPGC(int32_t Index) const { return GetPGC(Index); }

  String ToDebugString() const;

 private:
  bool ReadIFO(const String& FileName);
  int32_t GetPGCIndexForChapter(int32_t TitleIndex, int32_t ChapterIndex) const;

  String FVideoTSFolder;
  String FSourceFile;
  bool FValid = false;
  int32_t FTitleSetNum = 0;
  TkvDVD_VTSI_MAT FVTSI_MAT;
  TkvDVD_VTS_PTT_SRPT FVTS_PTT_SRPT;
  TkvDVD_VTS_PGCI_UT FVTS_PGCI_UT;
  TkvDVD_VxxM_PGCI_UT FVTSM_PGCI_UT;
  TkvDVD_VTS_TMAPTI FVTS_TMAPTI;
  TkvDVD_C_ADT FVTSM_C_ADT;
  TkvDVD_VOBU_ADMAP FVTSM_VOBU_ADMAP;
  TkvDVD_C_ADT FVTS_C_ADT;
  TkvDVD_VOBU_ADMAP FVTS_VOBU_ADMAP;
  std::unique_ptr<TkvDVD_VTS_VOB> FMenuVOB;
  std::unique_ptr<TkvDVD_VTS_VOB> FTitlesVOB;
};
