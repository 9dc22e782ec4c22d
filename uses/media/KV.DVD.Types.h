// DVD-Video information tables: the video, audio and subpicture attributes of menu and
// title streams, and the information management tables of the video manager (VMGI_MAT)
// and of a title set (VTSI_MAT), read field by field from an information file's stream.
#pragma once

#include <cstdint>

#include "KV.DVD.BaseTypes.h"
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
