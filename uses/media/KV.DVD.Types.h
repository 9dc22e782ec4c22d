// DVD-Video information tables: the video, audio and subpicture attributes of menu and
// title streams, the information management tables of the video manager (VMGI_MAT) and of
// a title set (VTSI_MAT), and the variable-length search, chain, attribute, address and
// time tables, read field by field from an information file's stream.
#pragma once

#include <cstdint>
#include <vector>

#include "KV.DVD.BaseTypes.h"
#include "KV.DVD.PGCTypes.h"
#include "System.Classes.h"
#include "System.Types.h"

struct TkvDVD_VideoAttributes {
  enum TCodingMode : uint8_t { cmMPEG1, cmMPEG2 };
  enum TStandard : uint8_t { sNTSC, sPAL };
  enum TAspect : uint8_t { a43, a169 };
  enum TAutoPanScan : uint8_t { apsAllowed, apsDisallowed };
  enum TAutoLetterbox : uint8_t { albAllowed, albDisallowed };
  enum TResolution : uint8_t { r720, r704, r352, r352half };
  enum TLetterboxed : uint8_t { lFullScreen, lLetterboxed };
  enum TMode : uint8_t { mCamera, mFilm };

  uint8_t FAttributes[2]{};

  TCodingMode CodingMode() const { return (FAttributes[0] >> 6) != 0 ? cmMPEG2 : cmMPEG1; }
  TStandard Standard() const { return ((FAttributes[0] >> 4) & 3) == 1 ? sPAL : sNTSC; }
  TAspect Aspect() const { return ((FAttributes[0] >> 2) & 3) == 3 ? a169 : a43; }
  TAutoPanScan AutoPanScan() const { return (FAttributes[0] & 0x02) != 0 ? apsDisallowed : apsAllowed; }
  TAutoLetterbox AutoLetterbox() const { return (FAttributes[0] & 0x01) != 0 ? albDisallowed : albAllowed; }
  TResolution Resolution() const { return TResolution((FAttributes[1] >> 2) & 3); }
  TLetterboxed Letterboxed() const { return (FAttributes[1] & 0x02) != 0 ? lLetterboxed : lFullScreen; }
  TMode Mode() const { return (FAttributes[1] & 0x01) != 0 ? mFilm : mCamera; }
  // Width by resolution, height by standard; the half resolution halves the height too.
  TSize GetStorageResolution() const;
  String ToString() const;
  // "720x480 16:9 PAL": the resolution text does not follow the standard.
  String ToDescString() const;
  bool ReadFromStream(TStream& AStream) { return DVDReadField(AStream, FAttributes); }
};
static_assert(sizeof(TkvDVD_VideoAttributes) == 2);

struct TkvDVD_AudioAttributes {
  enum TEncoding : uint8_t { eAC3, eMPEG1, eMPEG2, eLPCM, eDTS, eUndefined };
  enum TApplicationMode : uint8_t { amUnspecified, amKaraoke, amSurroundSound };
  enum TQuantization : uint8_t { d16bps, d20bps, d24bps, dDRC };
  enum TSampleRate : uint8_t { sr48K, sr96K };
  enum TAudioExtension : uint8_t {
    aUnspecified,
    aNormal,
    aVisuallyImpared,
    aDirectorComments,
    aAlternateDirectorComments
  };

  uint8_t FAttributes[8]{};

  TEncoding Encoding() const;
  bool MultiChannelExtensionPresent() const { return (FAttributes[0] & 0x10) != 0; }
  bool LanguageSpecified() const { return ((FAttributes[0] >> 2) & 3) == 1; }
  TApplicationMode ApplicationMode() const;
  TQuantization Quantization() const { return TQuantization(FAttributes[1] >> 6); }
  TSampleRate SampleRate() const { return ((FAttributes[1] >> 4) & 3) == 1 ? sr96K : sr48K; }
  int32_t NumberOfChannels() const { return (FAttributes[1] & 0x07) + 1; }
  // The two characters when the language is specified, else "Unknown".
  String LanguageCode() const;
  TAudioExtension AudioExtension() const;
  // The private-stream-1 substream of a track: 0x80 + track for AC-3, 0xA0 + track for
  // LPCM, 0x88 + track for DTS, 0 for every other encoding.
  uint8_t CalcSubstreamID(uint8_t PhysicalAudioTrack) const;
  String ToString() const;
  // The label of the stream: "AC3, 6 ch, en, Director Comments".
  String ToDescString() const;
  bool ReadFromStream(TStream& AStream) { return DVDReadField(AStream, FAttributes); }
};
static_assert(sizeof(TkvDVD_AudioAttributes) == 8);

using TkvDVD_AudioAttributesTable = TkvDVD_AudioAttributes[8];

struct TkvDVD_SubPictureAttributes {
  enum TEncoding : uint8_t { e2bitRLE };
  enum TLanguageExtension : uint8_t {
    leNotSpecified,
    leNormal,
    leLarge,
    leChildren,
    leNormalCaptions,
    leLargeCaptions,
    leChildrenCaptions,
    leForced,
    leDirectorComments,
    leLargeDirectorComments,
    leDirectorCommentsForChildren
  };

  uint8_t FAttributes[6]{};

  // The coding-mode bits are not read: every subpicture stream is 2-bit RLE.
  TEncoding Encoding() const { return e2bitRLE; }
  bool LanguageSpecified() const { return (FAttributes[0] & 3) == 1; }
  String LanguageCode() const;
  TLanguageExtension LanguageExtension() const;
  String ToString() const;
  // The label of the stream: the language in upper case (or "Unknown") and its kind.
  String ToDescString() const;
  bool ReadFromStream(TStream& AStream) { return DVDReadField(AStream, FAttributes); }
};
static_assert(sizeof(TkvDVD_SubPictureAttributes) == 6);

// The streams of a menu VOB.
struct TkvDVD_M_VOBS_Attributes {
  TkvDVD_VideoAttributes VideoAttributes;
  uint8_t Padding0 = 0;
  uint8_t AudioCount = 0;
  TkvDVD_AudioAttributesTable AudioAttributes{};
  uint8_t Padding1[16]{};
  uint8_t Padding2 = 0;
  uint8_t SubPictureCount = 0;
  TkvDVD_SubPictureAttributes SubPictureAttributes;
  uint8_t Reserved[164]{};

  // The audio entries are listed for counts 1..8, the subpicture entry for a count of 1.
  String ToString() const;
  String ToDescString() const;
  bool ReadFromStream(TStream& AStream);
};
static_assert(sizeof(TkvDVD_M_VOBS_Attributes) == 256);

// The streams of a title set's title VOBs.
struct TkvDVD_T_VOBS_Attributes {
  TkvDVD_VideoAttributes VideoAttributes;
  uint8_t Padding0 = 0;
  uint8_t AudioCount = 0;
  TkvDVD_AudioAttributesTable AudioAttributes{};
  uint8_t Padding1[16]{};
  uint8_t Padding2 = 0;
  uint8_t SubPictureCount = 0;
  TkvDVD_SubPictureAttributes SubPictureAttributes[32]{};
  uint8_t Padding3[2]{};
  uint8_t MultiChannelExt[192]{};
  uint8_t Reserved[40]{};

  // The audio entries are listed for counts 1..8, the subpicture entries for counts 1..32.
  String ToString() const;
  String ToDescString() const;
  bool ReadFromStream(TStream& AStream);
};
static_assert(sizeof(TkvDVD_T_VOBS_Attributes) == 512);

// VIDEO_TS.IFO bytes 0..511.
struct TkvDVD_VMGM_MAT {
  uint8_t ID[12]{};
  TkvBigEndian32 VMGLastSector;
  uint8_t Padding0[12]{};
  TkvBigEndian32 VMGILastSector;
  TkvDVD_SPECVER SpecVer;
  uint8_t VMGCat0 = 0;
  uint8_t RegionMask = 0;
  uint8_t VMGCat1[2]{};
  TkvBigEndian16 NumVolumes;
  TkvBigEndian16 CurVolume;
  uint8_t DiscSide = 0;
  uint8_t Padding1[19]{};
  TkvBigEndian16 NumVideoTitleSets;
  uint8_t ProviderID[32]{};
  uint8_t VMGPosCode[8]{};
  uint8_t Padding2[24]{};
  TkvBigEndian32 VMGI_MAT_EndByte;
  // Byte offset of the first-play chain in the file.
  TkvBigEndian32 FP_PGC_StartByte;
  uint8_t Padding3[56]{};
  // Start of VIDEO_TS.VOB on the disc; the other sectors are in the file, 0 = absent.
  TkvBigEndian32 VMGM_VOBS_Sector;
  TkvBigEndian32 VMG_PTT_SRPT_Sector;
  TkvBigEndian32 VMGM_PGCI_UT_Sector;
  TkvBigEndian32 VMG_PTL_MAIT_Sector;
  TkvBigEndian32 VMG_VTS_ATRT_Sector;
  TkvBigEndian32 VMG_TXTDT_MG_Sector;
  TkvBigEndian32 VMGM_C_ADT_Sector;
  TkvBigEndian32 VMGM_VOBU_ADMAP_Sector;
  uint8_t Padding4[32]{};
  TkvDVD_M_VOBS_Attributes VMGM_VOBS_Attributes;

  String ToString() const;
  // Reads the 512 bytes field by field; false when the stream ends first.
  bool ReadFromStream(TStream& AStream);
};
static_assert(sizeof(TkvDVD_VMGM_MAT) == 512);

// VTS_nn_0.IFO bytes 0..1023.
struct TkvDVD_VTSI_MAT {
  uint8_t ID[12]{};
  TkvBigEndian32 VTSLastSector;
  uint8_t Padding0[12]{};
  TkvBigEndian32 VMGILastSector;
  TkvDVD_SPECVER SpecVer;
  TkvBigEndian32 VTSCategory;
  uint8_t Padding1[90]{};
  TkvBigEndian32 VTSI_MAT_EndByte;
  uint8_t Padding2[60]{};
  // Relative to the title set's start; 0 = no menu VOB.
  TkvBigEndian32 VTSM_VOBS_Sector;
  TkvBigEndian32 VTST_VOBS_Sector;
  // Sectors of the tables in the file, 0 = absent.
  TkvBigEndian32 VTS_PTT_SRPT_Sector;
  TkvBigEndian32 VTS_PGCI_UT_Sector;
  TkvBigEndian32 VTSM_PGCI_UT_Sector;
  TkvBigEndian32 VTS_TMAPTI_Sector;
  TkvBigEndian32 VTSM_C_ADT_Sector;
  TkvBigEndian32 VTSM_VOBU_ADMAP_Sector;
  TkvBigEndian32 VTS_C_ADT_Sector;
  TkvBigEndian32 VTS_VOBU_ADMAP_Sector;
  uint8_t Padding3[24]{};
  TkvDVD_M_VOBS_Attributes VTSM_VOBS_Attributes;
  TkvDVD_T_VOBS_Attributes VTST_VOBS_Attributes;

  String ToString() const;
  // Reads the 1024 bytes field by field; false when the stream ends first.
  bool ReadFromStream(TStream& AStream);
};
static_assert(sizeof(TkvDVD_VTSI_MAT) == 1024);

// ---------------------------------------------------------------------------
// Variable-length tables. Each reader starts at the stream's position (the table's first
// byte) and raises Exception "Unexpected end of stream" when the stream ends first, or
// "Invalid header" when the table's sizes contradict its counts or point outside the file;
// a chain read inside a table raises its own messages. The record is left unchanged when
// a reader raises; the stream stands wherever the last read ended.
// ---------------------------------------------------------------------------

// The record bytes that the readers of one information file may take together: four times
// the file's size, at least 16 MB. A table's pointers may all name one record, so that a
// small file would otherwise ask for gigabytes; past the limit a reader raises "Invalid
// header" (the caller then tries the backup copy). An honest file reads each record once.
class TkvDVD_ReadBudget {
 public:
  explicit TkvDVD_ReadBudget(int64_t StreamSize) : FLimit(LimitFor(StreamSize)) {}
  static int64_t LimitFor(int64_t StreamSize);
  // Counts Bytes as taken; raises "Invalid header" instead when they would pass the limit.
  void Take(int64_t Bytes);
  int64_t Used() const { return FUsed; }
  int64_t Limit() const { return FLimit; }

 private:
  int64_t FLimit;
  int64_t FUsed = 0;
};

struct TkvDVD_TitleType {
  enum TJumpLinkCall : uint8_t { cButton, cPrePost, cCell };
  enum TTitleUOP : uint8_t { uPTTPlayOrSearch, uTimePlayOrSearch };

  uint8_t FValue = 0;

  bool Sequential() const { return (FValue & 0x40) == 0; }
  TSet<TJumpLinkCall> JumpLinkCall() const;
  TSet<TTitleUOP> UOPs() const;
  String ToString() const;
};
static_assert(sizeof(TkvDVD_TitleType) == 1);

struct TkvDVD_VMG_TitleDetails {
  TkvDVD_TitleType TitleType;
  uint8_t NumberOfAngles = 0;
  TkvBigEndian16 NumberOfChapters;
  uint8_t VMGParentalMask = 0;
  uint8_t VTSParentalMask = 0;
  // 1-based title set number and title number within it.
  uint8_t VTSNumberContaining = 0;
  uint8_t NumberInVTS = 0;
  // The disc sector at which the title set starts.
  TkvBigEndian32 StartSectorOfDisc;

  int32_t TitleSetIndex() const { return VTSNumberContaining - 1; }
  int32_t TitleUnitIndex() const { return NumberInVTS - 1; }
  String ToString() const;
  bool ReadFromStream(TStream& AStream);
};
static_assert(sizeof(TkvDVD_VMG_TitleDetails) == 12);

// The video manager's title search table.
struct TkvDVD_VMG_TT_SRPT {
  struct THeader {
    TkvBigEndian16 NumberOfTitles;
    uint8_t Padding0[2]{};
    TkvBigEndian32 LastTableByte;
  };
  static_assert(sizeof(THeader) == 8);

  THeader FHeader;
  std::vector<TkvDVD_VMG_TitleDetails> FTitles;

  void InitFromStream(TStream& AStream);
  void InitFromStream(TStream& AStream, TkvDVD_ReadBudget& Budget);
  // The 1-based number of the first title of title set VTSNum numbered VTSTTNum in it; 0 when none.
  int32_t FindTitleNumber(int32_t VTSNum, int32_t VTSTTNum) const;
  String ToString() const;
};

// A title set's chapter search table: per title unit its chapters in order.
struct TkvDVD_VTS_PTT_SRPT {
  struct TVTS_PTT {
    // 1-based chain and program of that chain.
    TkvBigEndian16 PGCNumber;
    TkvBigEndian16 ProgramNumber;

    int32_t PGCIndex() const { return PGCNumber.ToInt32() - 1; }
    int32_t ProgramIndex() const { return ProgramNumber.ToInt32() - 1; }
  };
  static_assert(sizeof(TVTS_PTT) == 4);
  struct THeader {
    TkvBigEndian16 NumberOfTitleUnits;
    uint8_t Padding[2]{};
    TkvBigEndian32 LastTableByte;
  };
  static_assert(sizeof(THeader) == 8);

  THeader FHeader;
  // Byte offsets of each title unit's chapter list from the table's start.
  std::vector<TkvBigEndian32> FVTS_PTTOffsets;
  std::vector<std::vector<TVTS_PTT>> FVTS_TTU_PTTs;

  void InitFromStream(TStream& AStream);
  void InitFromStream(TStream& AStream, TkvDVD_ReadBudget& Budget);
  int32_t TitleUnitCount() const { return FHeader.NumberOfTitleUnits.ToInt32(); }
  // The chapters of title unit Index; none for an index the table does not hold.
  std::vector<TVTS_PTT> TitleUnitPTTs(int32_t Index) const;
  // The 0-based chain and program of a chapter; both -1 for indexes the table does not hold.
  void GetChapterProgramInfo(int32_t TitleIndex, int32_t ChapterIndex, int32_t& PGCIndex, int32_t& ProgramIndex) const;
  // The 1-based title unit and chapter of the first chapter that starts program PGNumber of
  // chain PGCNumber; both 0 and false when there is none.
  bool GetChapterAndTitleUnitNumbers(int32_t PGCNumber, int32_t PGNumber, int32_t& TitleUnitNum,
                                     int32_t& ChapterNum) const;
  String ToString() const;
};

// A search pointer of a title set's title chain table.
struct TkvDVD_PGCI_PGC_Info {
  // Bit 7: entry chain; bits 6..0: title number.
  uint8_t EntryMaskAndTitleNum = 0;
  uint8_t Padding = 0;
  uint8_t ParentalMask[2]{};
  // The chain's offset from the table's start.
  TkvBigEndian32 OffsetToPGC;

  bool IsEntryPGC() const { return (EntryMaskAndTitleNum & 0x80) != 0; }
  int32_t TitleNumber() const { return EntryMaskAndTitleNum & 0x7F; }
  String ToString() const;
  bool ReadFromStream(TStream& AStream);
};
static_assert(sizeof(TkvDVD_PGCI_PGC_Info) == 8);

// A title set's title chains.
struct TkvDVD_VTS_PGCI_UT {
  struct THeader {
    TkvBigEndian16 NumberOfPGCs;
    uint8_t Padding[2]{};
    TkvBigEndian32 LastByte;
  };
  static_assert(sizeof(THeader) == 8);

  THeader FHeader;
  std::vector<TkvDVD_PGCI_PGC_Info> FPGCInfos;
  // Parallel to the infos.
  std::vector<TkvDVD_PGC> FPGCs;

  void InitFromStream(TStream& AStream);
  void InitFromStream(TStream& AStream, TkvDVD_ReadBudget& Budget);
  String ToString() const;
};

struct TkvDVD_MenuExistenceFlag {
  enum TMenu : uint8_t { mTitleOrRoot, mSubPicture, mAudio, mAngle, mChapter };

  uint8_t FValue = 0;

  TSet<TMenu> Menus() const;
  String ToString() const;
};
static_assert(sizeof(TkvDVD_MenuExistenceFlag) == 1);

struct TkvDVD_PGCType {
  enum TMenuType : uint8_t { tNoMenu, tTitleEntry, tTitleMenu, tRoot, tSubPicture, tAudio, tAngle, tChapter };

  uint8_t FByte = 0;

  bool IsEntryPGC() const { return (FByte & 0x80) != 0; }
  // From the whole byte: 0x81..0x87, any other byte tNoMenu.
  TMenuType MenuType() const { return FByte >= 0x81 && FByte <= 0x87 ? TMenuType(FByte - 0x80) : tNoMenu; }
  String ToString() const;
};
static_assert(sizeof(TkvDVD_PGCType) == 1);

// A language unit's entry in a menu chain table.
struct TkvDVD_LU_Entry {
  uint8_t LanguageCode[2]{};
  uint8_t LanguageCodeExt = 0;
  TkvDVD_MenuExistenceFlag MenuExistence;
  // The unit's offset from the table's start.
  TkvBigEndian32 LUStartByte;

  String LanguageCodeString() const { return String{char16_t(LanguageCode[0]), char16_t(LanguageCode[1])}; }
  String ToString() const;
  bool ReadFromStream(TStream& AStream);
};
static_assert(sizeof(TkvDVD_LU_Entry) == 8);

struct TkvDVD_LU_Header {
  TkvBigEndian16 NumberOfPGCs;
  uint8_t Padding[2]{};
  TkvBigEndian32 LastByte;

  String ToString() const;
  bool ReadFromStream(TStream& AStream);
};
static_assert(sizeof(TkvDVD_LU_Header) == 8);

struct TkvDVD_LU_Row {
  TkvDVD_PGCType PGCType;
  uint8_t Padding = 0;
  // Byte 2 the video manager's mask, byte 3 the title set's.
  uint8_t ParentalMasks[2]{};
  // The chain's offset from the unit's start.
  TkvBigEndian32 PGCUnitStartByte;

  String ToString() const;
  bool ReadFromStream(TStream& AStream);
};
static_assert(sizeof(TkvDVD_LU_Row) == 8);

// Menu chains by language unit, of the video manager or of a title set.
struct TkvDVD_VxxM_PGCI_UT {
  struct TVxxM_LU {
    // The file position of the unit.
    int64_t StreamPos = 0;
    TkvDVD_LU_Header LUHeader;
    std::vector<TkvDVD_LU_Row> LURows;
    // Parallel to the rows.
    std::vector<TkvDVD_PGC> PGCs;

    String ToString() const;
  };
  struct THeader {
    TkvBigEndian16 NumberOfLanguageUnits;
    uint8_t Padding[2]{};
    TkvBigEndian32 LastTableByte;
  };
  static_assert(sizeof(THeader) == 8);

  THeader FHeader;
  std::vector<TkvDVD_LU_Entry> FLUEntries;
  // Parallel to the entries.
  std::vector<TVxxM_LU> FLUs;

  void InitFromStream(TStream& AStream);
  void InitFromStream(TStream& AStream, TkvDVD_ReadBudget& Budget);
  String ToString() const;
};

// A title set's entry in the video manager's attribute table.
struct TkvDVD_VTS_ATRT {
  struct THeader {
    TkvBigEndian32 LastByte;
    uint8_t VTS_CAT[4]{};
  };
  static_assert(sizeof(THeader) == 8);

  THeader FHeader;
  TkvDVD_M_VOBS_Attributes FVTSM_VOBS_Copy;
  TkvDVD_T_VOBS_Attributes FVTS_VOBS_Copy;
  // Not on the disc: the entry is 776 bytes long (LastByte 775), else both copies are zeros.
  bool FValidCopies = false;

  // Raises "Invalid header" when the entry would end past MaxPos.
  void InitFromStream(TStream& AStream, int64_t MaxPos);
  String ToString() const;
};

struct TkvDVD_VMG_VTS_ATRT {
  struct THeader {
    TkvBigEndian16 NumberOfVideoTitleSets;
    uint8_t Padding[2]{};
    TkvBigEndian32 LastTableByte;
  };
  static_assert(sizeof(THeader) == 8);

  THeader FHeader;
  // The entries' offsets from the table's start.
  std::vector<TkvBigEndian32> FVTS_ATRT_Offset;
  std::vector<TkvDVD_VTS_ATRT> FVTS_ATRT;

  void InitFromStream(TStream& AStream);
  void InitFromStream(TStream& AStream, TkvDVD_ReadBudget& Budget);
  String ToString() const;
};

struct TkvDVD_CellAddress {
  TkvBigEndian16 VOBID;
  uint8_t CELLID = 0;
  uint8_t Reserved = 0;
  TkvBigEndian32 StartSectorInVOB;
  TkvBigEndian32 EndSectorInVOB;

  // "VOB %d, Cell %d, Start %d, End %d".
  String ToString() const;
  bool ReadFromStream(TStream& AStream);
};
static_assert(sizeof(TkvDVD_CellAddress) == 12);

// A cell address table.
struct TkvDVD_C_ADT {
  struct THeader {
    TkvBigEndian16 NumberOfVOBs;
    uint8_t Padding[2]{};
    TkvBigEndian32 LastByteOfTable;
  };
  static_assert(sizeof(THeader) == 8);

  THeader FHeader;
  int32_t FCellCount = 0;
  std::vector<TkvDVD_CellAddress> FCells;

  void InitFromStream(TStream& AStream);
  void InitFromStream(TStream& AStream, TkvDVD_ReadBudget& Budget);
  // Entry Index; the empty address for an index the table does not hold.
  TkvDVD_CellAddress GetCell(int32_t Index) const;
  String ToString() const;
};

// A VOBU address map: the start sector of every VOBU, ascending.
struct TkvDVD_VOBU_ADMAP {
  TkvBigEndian32 FLastByte;
  std::vector<TkvBigEndian32> FStartSectors;

  void InitFromStream(TStream& AStream);
  void InitFromStream(TStream& AStream, TkvDVD_ReadBudget& Budget);
  int32_t Count() const { return int32_t(FStartSectors.size()); }
  // The start of the VOBU holding Sector (the next VOBU's start when Next); false and -1
  // below the first entry and from the last entry on (the last VOBU is never reported).
  bool FindVOBUStart(int64_t Sector, bool Next, int64_t& VobuSector) const;
  String ToString() const;
};

// A title chain's time map: one entry per TimeUnit seconds.
struct TkvDVD_VTS_TMAP {
  struct TOffset {
    uint8_t FData[4]{};

    bool NextIsDifferentCell() const { return (FData[0] & 0x80) != 0; }
    int64_t SectorOffset() const {
      return (int64_t(FData[0] & 0x7F) << 24) | (int64_t(FData[1]) << 16) | (int64_t(FData[2]) << 8) | FData[3];
    }
    String ToString() const;
  };
  static_assert(sizeof(TOffset) == 4);
  struct THeader {
    uint8_t TimeUnit = 0;
    uint8_t Padding = 0;
    TkvBigEndian16 NumberOfEntries;
  };
  static_assert(sizeof(THeader) == 4);

  THeader FHeader;
  std::vector<TOffset> FOffsets;

  void InitFromStream(TStream& AStream);
  void InitFromStream(TStream& AStream, TkvDVD_ReadBudget& Budget);
  int32_t NumberOfEntries() const { return FHeader.NumberOfEntries.ToInt32(); }
  // Entry Index; the empty entry for an index the map does not hold.
  TOffset GetOffset(int32_t Index) const;
  String ToString() const;
};

// A reference to a time map of a table, valid while the table lives and is not read again.
using PkvDVD_VTS_TMAP = const TkvDVD_VTS_TMAP*;

// A title set's time map table: one map per title chain, in chain order.
struct TkvDVD_VTS_TMAPTI {
  struct THeader {
    TkvBigEndian16 NumberOfTimeMaps;
    uint8_t Padding[2]{};
    TkvBigEndian32 LastByteOfTable;
  };
  static_assert(sizeof(THeader) == 8);

  THeader FHeader;
  std::vector<TkvDVD_VTS_TMAP> FVTS_TMAPs;

  void InitFromStream(TStream& AStream);
  void InitFromStream(TStream& AStream, TkvDVD_ReadBudget& Budget);
  int32_t NumberOfTimeMaps() const { return FHeader.NumberOfTimeMaps.ToInt32(); }
  // A copy of map Index; an empty map for an index the table does not hold.
  TkvDVD_VTS_TMAP GetTMAP(int32_t Index) const;
  // Map Index; nil for an index the table does not hold.
  PkvDVD_VTS_TMAP GetTMAPPtr(int32_t Index) const;
  String ToString() const;
};

// Reads Table from the information file at a table sector its header names, sharing the file's
// budget, or leaves it empty when the sector is 0 (the file has no such table).
template <class TTable>
void DVDReadTableAtSector(TStream& Stream, TkvDVD_ReadBudget& Budget, const TkvBigEndian32& Sector, TTable& Table) {
  Table = TTable();
  if (Sector.ToInt64() == 0) return;
  Stream.Seek(Sector.ToInt64() * 2048, soBeginning);
  Table.InitFromStream(Stream, Budget);
}
