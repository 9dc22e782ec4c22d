// The video manager of a DVD-Video volume: VIDEO_TS.IFO (or its backup VIDEO_TS.BUP) read
// whole into memory with every table, and the disc id, the digest of that file. The files
// are read through OS.DVDFiles, so the folder may be one on disk or inside a disc image.
#pragma once

#include <cstdint>
#include <memory>

#include "KV.DVD.BaseTypes.h"
#include "KV.DVD.PGCTypes.h"
#include "KV.DVD.Types.h"
#include "KV.DVD.VOB.h"
#include "System.h"

class TkvDVDVideoManager : public TObject {
 public:
  using TVxxM_LU = TkvDVD_VxxM_PGCI_UT::TVxxM_LU;

  // Reads VIDEO_TS.IFO of the folder, else VIDEO_TS.BUP. Raises Exception "%s not found"
  // when neither file is there and "Unable to read %s" when neither can be read (both with
  // the path of VIDEO_TS.IFO).
  explicit TkvDVDVideoManager(const String& VideoTSFolder);
  ~TkvDVDVideoManager() override;

  bool Valid() const { return FValid; }
  const TkvDVD_VMGM_MAT& VMGM_MAT() const { return FVMGM_MAT; }
  const TkvDVD_PGC& FirstPlayPGC() const { return FFirstPlayPGC; }
  const TkvDVD_VMG_TT_SRPT& VMG_TT_SRPT() const { return FVMG_TT_SRPT; }
  const TkvDVD_VxxM_PGCI_UT& VMGM_PGCI_UT() const { return FVMGM_PGCI_UT; }
  const TkvDVD_VMG_VTS_ATRT& VMG_VTS_ATRT() const { return FVMG_VTS_ATRT; }
  const TkvDVD_C_ADT& VMGM_C_ADT() const { return FVMGM_C_ADT; }
  const TkvDVD_VOBU_ADMAP& VMGM_VOBU_ADMAP() const { return FVMGM_VOBU_ADMAP; }
  const TkvDVD_DiscID& DiscID() const { return FDiscID; }
  // The file that was read, as found on disk.
  const String& Filename() const { return FFilename; }

  bool GetHasVMGM_PGCI_UT() const { return FVMGM_MAT.VMGM_PGCI_UT_Sector.ToInt64() != 0; }
  bool GetHasVMGM_C_ADT() const { return FVMGM_MAT.VMGM_C_ADT_Sector.ToInt64() != 0; }
  bool GetHasVMGM_VOBU_ADMAP() const { return FVMGM_MAT.VMGM_VOBU_ADMAP_Sector.ToInt64() != 0; }
  bool GetHasMenuVOB() const { return GetHasVMGM_C_ADT() && GetHasVMGM_VOBU_ADMAP(); }
  bool HasVMGM_PGCI_UT() const { return GetHasVMGM_PGCI_UT(); }
  bool HasVMGM_C_ADT() const { return GetHasVMGM_C_ADT(); }
  bool HasVMGM_VOBU_ADMAP() const { return GetHasVMGM_VOBU_ADMAP(); }
  bool HasMenuVOB() const { return GetHasMenuVOB(); }

  // The reader of VIDEO_TS.VOB, made on first use and kept; nil without menus. Raises
  // EFOpenError when the file is missing.
  TkvDVD_VTS_VOB* GetMenuVOB();
  TkvDVD_VTS_VOB* MenuVOB() { return GetMenuVOB(); }

  // The menu language units. Without a menu table these raise Exception "VMG contains no
  // language units"; an index the table does not hold gives the empty unit or 0.
  int32_t GetLUCount() const;
  int32_t LUCount() const { return GetLUCount(); }
  TVxxM_LU GetLU(int32_t Index) const;
  int32_t GetPGCCount(int32_t LUIndex) const;
  TkvDVD_PGC GetPGC(int32_t LUIndex, int32_t PGCIndex) const;

  String ToDebugString() const;

 private:
  bool ReadIFO(const String& FileName);

  TkvDVD_VMGM_MAT FVMGM_MAT;
  TkvDVD_PGC FFirstPlayPGC;
  TkvDVD_VMG_TT_SRPT FVMG_TT_SRPT;
  TkvDVD_VxxM_PGCI_UT FVMGM_PGCI_UT;
  TkvDVD_VMG_VTS_ATRT FVMG_VTS_ATRT;
  TkvDVD_C_ADT FVMGM_C_ADT;
  TkvDVD_VOBU_ADMAP FVMGM_VOBU_ADMAP;
  String FFilename;
  bool FValid = false;
  TkvDVD_DiscID FDiscID;
  std::unique_ptr<TkvDVD_VTS_VOB> FMenuVOB;
};
