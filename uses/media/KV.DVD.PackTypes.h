// DVD-Video program stream packs: the raw 2048-byte sector, the navigation pack's
// presentation control (PCI) and data search (DSI) information, elementary-stream packets
// and their time stamps. Every record is a struct of byte arrays in disc order (alignment
// 1), so the navigation records can be read in place inside a pack buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "KV.DVD.BaseTypes.h"
#include "KV.DVD.PGCTypes.h"
#include "KV.DVD.VM.Instructions.h"
#include "System.Types.h"

constexpr int32_t kDVDSectorSize = 2048;

// ---------------------------------------------------------------------------
// MPEG-2 packet records
// ---------------------------------------------------------------------------

enum TkvDVDMPEG2_PacketType : uint8_t { ptUnknown, ptPrivate1, ptPadding, ptPrivate2, ptMPEGAudio, ptMPEGVideo };

struct TkvDVDMPEG2_Packet_Header {
  uint8_t StartCode[3]{};
  uint8_t StreamID = 0;
  TkvBigEndian16 PacketLength;  // bytes after this header

  TkvDVDMPEG2_PacketType GetPacketType() const;
};
static_assert(sizeof(TkvDVDMPEG2_Packet_Header) == 6);

struct TkvDVDMPEG2_Packet_HeaderExt {
  uint8_t FByte6 = 0;
  uint8_t FByte7 = 0;  // bit 7: a PTS follows; bits 7..6 = 11: a PTS and a DTS follow
  uint8_t PESHeaderDataLength = 0;
};
static_assert(sizeof(TkvDVDMPEG2_Packet_HeaderExt) == 3);

// A 33-bit PES time stamp in 5 bytes with marker bits; byte 0's high nibble is a prefix.
struct TkvDVDMPEG2_RawTS {
  uint8_t FBytes[5]{};

  int64_t DecodeValue() const;
  // Writes the low 33 bits with every marker bit set; byte 0's prefix is kept.
  void ReplaceValue(int64_t NewValue);
  // "%.2x %.2x %.2x %.2x %.2x" of the bytes.
  String ToString() const;
};
static_assert(sizeof(TkvDVDMPEG2_RawTS) == 5);
using PkvDVDMPEG2_RawTS = TkvDVDMPEG2_RawTS*;

struct TkvDVDMPEG2_AudioSubstreamHeader {
  uint8_t FrameCount = 0;
  TkvBigEndian16 FirstAccessUnit;
};
static_assert(sizeof(TkvDVDMPEG2_AudioSubstreamHeader) == 3);

struct TkvDVDMPEG2_AudioSubstreamHeaderLPCMExt {
  uint8_t Data[3]{};
};
static_assert(sizeof(TkvDVDMPEG2_AudioSubstreamHeaderLPCMExt) == 3);

enum TkvDVDMPEG2_ElementaryStreamPacketType : uint8_t {
  espUnknown,
  espM2V,
  espMP2,
  espAC3,
  espDTS,
  espLPCM,
  espSubpicture
};

struct TkvDVDMPEG2_ElementaryStreamPacket {
  bool HasExtendedHeader = false;
  TkvDVDMPEG2_Packet_Header StreamHeader;
  TkvDVDMPEG2_Packet_HeaderExt ExtHeader;
  std::vector<uint8_t> ExtHeaderData;  // the PES header data
  TkvDVDMPEG2_AudioSubstreamHeader AudioHeader;
  TkvDVDMPEG2_AudioSubstreamHeaderLPCMExt AudioHeaderLPCMExt;
  int32_t SubstreamID = -1;
  std::vector<uint8_t> PacketData;  // the payload
  TkvDVDMPEG2_ElementaryStreamPacketType PacketDataType = espUnknown;
  int32_t ProgramStreamIndex = -1;  // stream number within its kind

  // Back to the empty record, keeping the buffers' room.
  void Clear();
  bool HasPTS() const { return HasExtendedHeader && (ExtHeader.FByte7 & 0x80) != 0; }
  bool HasDTS() const { return HasExtendedHeader && (ExtHeader.FByte7 & 0xC0) == 0xC0; }
  // Zeros when the stamp is not there.
  TkvDVDMPEG2_RawTS GetPTS() const;
  TkvDVDMPEG2_RawTS GetDTS() const;
};

// ---------------------------------------------------------------------------
// Presentation control information
// ---------------------------------------------------------------------------

struct TkvDVD_PCI_GI {
  TkvBigEndian32 NV_PCK_LBN;  // sector of this navigation pack
  TkvBigEndian16 VOBU_CAT;
  uint8_t Reserved1[2]{};
  TkvDVD_UOPS VOBU_UOP_CTL;      // operations prohibited in this VOBU
  TkvBigEndian32 VOBU_S_PTM;     // start presentation time, 90 kHz
  TkvBigEndian32 VOBU_E_PTM;     // end presentation time
  TkvBigEndian32 VOBU_SE_E_PTM;  // end time when the VOBU ends a sequence
  TkvDVD_PlaybackTime C_ELTM;    // cell elapsed time
  uint8_t VOBU_ISRC[32]{};

  String ToString() const;
};
static_assert(sizeof(TkvDVD_PCI_GI) == 60);

struct TkvDVD_PCI_NSML {
  uint8_t NSML_AGL[36]{};
};
static_assert(sizeof(TkvDVD_PCI_NSML) == 36);

struct TkvDVD_PCI_HLI_GI {
  TkvBigEndian16 HLI_SS;  // nonzero when highlight information is present
  TkvBigEndian32 HLI_S_PTM;
  TkvBigEndian32 HLI_E_PTM;
  TkvBigEndian32 BTN_SL_E_PTM;
  uint8_t BTN_MD[2]{};
  uint8_t BTN_SN = 0;
  uint8_t BTN_NS = 0;  // number of buttons
  uint8_t NSL_BTN_NS = 0;
  uint8_t Reserved1 = 0;
  uint8_t FOSL_BTNN = 0;
  uint8_t FOAC_BTNN = 0;

  String ToString() const;
};
static_assert(sizeof(TkvDVD_PCI_HLI_GI) == 22);

// Which colour of a button's colour group applies.
enum TkvDVD_PCI_BTN_Mode : uint8_t { mSelected, mAction };

// Four colour indexes and four contrasts in nibbles.
struct TkvDVD_PCI_SL_COLI {
  uint8_t FBytes[4]{};

  // One nibble of byte Index (0..3).
  int32_t LowNibble(int32_t Index) const { return FBytes[Index & 3] & 0x0F; }
  int32_t HighNibble(int32_t Index) const { return FBytes[Index & 3] >> 4; }
  // Index 0..3: low and high nibble of byte 1, then of byte 0.
  int32_t ColorIndex(int32_t Index) const;
  // Index 0..3: low and high nibble of byte 3, then of byte 2.
  int32_t Contrast(int32_t Index) const;
  String ToString() const;
};
static_assert(sizeof(TkvDVD_PCI_SL_COLI) == 4);

// Three colour groups, each a selection and an action colour.
struct TkvDVD_PCI_SL_COLIT {
  TkvDVD_PCI_SL_COLI Colors[3][2];
};
static_assert(sizeof(TkvDVD_PCI_SL_COLIT) == 24);

constexpr int32_t kDVDMaxButtons = 36;

// The button entries. An index outside 0..35 reads as an all-zero entry.
struct TkvDVD_PCI_BTN_IT {
  uint8_t BTN_IT[kDVDMaxButtons][18]{};

  int32_t ButtonColorNumber(int32_t Index) const { return Entry(Index)[0] >> 6; }
  bool ButtonAutoAction(int32_t Index) const { return (Entry(Index)[3] >> 6) != 0; }
  // Left = X start, Top = Y start, Right = X end + 1, Bottom = Y end + 1.
  TRect ButtonRect(int32_t Index) const;
  // Direction 0 up, 1 down, 2 left, 3 right; 0 for another direction.
  int32_t ButtonAdjacent(int32_t Index, int32_t Direction) const;
  TkvDVD_VM_Instruction ButtonCommand(int32_t Index) const;
  String ButtonToString(int32_t Index) const;

 private:
  const uint8_t* Entry(int32_t Index) const;
};
static_assert(sizeof(TkvDVD_PCI_BTN_IT) == 648);

struct TkvDVD_PCI_HLI {
  TkvDVD_PCI_HLI_GI HLI_GI;
  TkvDVD_PCI_SL_COLIT BTN_COLIT;
  TkvDVD_PCI_BTN_IT BTNI;

  // One line per button, at most the 36 the table holds.
  String ToString() const;
};
static_assert(sizeof(TkvDVD_PCI_HLI) == 694);

struct TkvDVD_PCI {
  TkvDVD_PCI_GI PCI_GI;
  TkvDVD_PCI_NSML NSML_AGLI;
  TkvDVD_PCI_HLI HLI;
  uint8_t Reserved[189]{};

  String ToString() const;
};
static_assert(sizeof(TkvDVD_PCI) == 979);

// ---------------------------------------------------------------------------
// Data search information
// ---------------------------------------------------------------------------

struct TkvDVD_DSI_GI {
  TkvBigEndian32 NV_PCK_SCR;
  TkvBigEndian32 NV_PCK_LBN;
  TkvBigEndian32 VOBU_EA;  // VOBU end, relative to this pack
  TkvBigEndian32 VOBU_1STREF_EA;
  TkvBigEndian32 VOBU_2NDREF_EA;
  TkvBigEndian32 VOBU_3RDREF_EA;
  TkvBigEndian16 VOBU_VOB_IDN;  // VOB number
  uint8_t Reserved1 = 0;
  uint8_t VOBU_C_IDN = 0;  // cell number in the VOB
  TkvDVD_PlaybackTime C_ELTM;

  String ToString() const;
};
static_assert(sizeof(TkvDVD_DSI_GI) == 32);

struct TkvDVD_DSI_IVLU_FLAGS {
  uint8_t FBytes[2]{};

  // Bit 8..15 of the big-endian flag word (bit Bit - 8 of byte 0); false for another bit.
  bool IsSet(int32_t Bit) const { return Bit >= 8 && Bit <= 15 && (FBytes[0] & (1u << (Bit - 8))) != 0; }
};
static_assert(sizeof(TkvDVD_DSI_IVLU_FLAGS) == 2);

struct TkvDVD_DSI_SML_PBI {
  TkvDVD_DSI_IVLU_FLAGS IVLU;
  TkvBigEndian32 IVLU_EA;
  TkvBigEndian32 NXT_ILVU_SA;
  TkvBigEndian16 NXT_ILVU_SZ;
  TkvBigEndian32 VOB_V_S_PTM;
  TkvBigEndian32 VOB_V_E_PTM;
  uint8_t VOB_A[128]{};
};
static_assert(sizeof(TkvDVD_DSI_SML_PBI) == 148);

struct TkvDVD_DSI_SML_AGL_T {
  uint8_t AGL[54]{};
};
static_assert(sizeof(TkvDVD_DSI_SML_AGL_T) == 54);

struct TkvDVD_DSI_VOBU_SRI {
  TkvBigEndian32 NVWV;
  uint8_t FWDA[76]{};
  TkvBigEndian32 NV;
  TkvBigEndian32 PV;
  uint8_t BWDA[76]{};
  TkvBigEndian32 PVWV;
};
static_assert(sizeof(TkvDVD_DSI_VOBU_SRI) == 168);

struct TkvDVD_DSI_SYNCI {
  uint8_t A_SYNCA[16]{};
  uint8_t SP_SYNCA[128]{};
};
static_assert(sizeof(TkvDVD_DSI_SYNCI) == 144);

struct TkvDVD_DSI {
  TkvDVD_DSI_GI DSI_GI;
  TkvDVD_DSI_SML_PBI SML_PBI;
  TkvDVD_DSI_SML_AGL_T SML_AGL;
  TkvDVD_DSI_VOBU_SRI VOBU_SRI;
  TkvDVD_DSI_SYNCI SYNCI;
  uint8_t Reserved[471]{};

  // The general information's text.
  String ToString() const;
};
static_assert(sizeof(TkvDVD_DSI) == 1017);

// Read-only views into a pack buffer, valid while the buffer lives.
using PkvDVD_PCI = const TkvDVD_PCI*;
using PkvDVD_DSI = const TkvDVD_DSI*;

struct TkvDVDMPEG2_Nav_PCI {
  TkvDVDMPEG2_Packet_Header StreamHeader;
  uint8_t SubStreamID = 0;  // 0 for PCI
  TkvDVD_PCI PCI;
};
static_assert(sizeof(TkvDVDMPEG2_Nav_PCI) == 986);

struct TkvDVDMPEG2_Nav_DSI {
  TkvDVDMPEG2_Packet_Header StreamHeader;
  uint8_t SubStreamID = 0;  // 1 for DSI
  TkvDVD_DSI DSI;
};
static_assert(sizeof(TkvDVDMPEG2_Nav_DSI) == 1024);

// ---------------------------------------------------------------------------
// The raw pack
// ---------------------------------------------------------------------------

using TkvVOBSectorBuffer = uint8_t[kDVDSectorSize];

// One sector: the 14-byte pack header (byte 13's low 3 bits the stuffing length), then the
// packets. Nothing is read outside the 2048 bytes, whatever they hold.
struct TkvRawVOBPack_Raw {
  TkvVOBSectorBuffer FData{};

  // Views of the PCI and DSI when this is a navigation pack; both nil and false otherwise.
  bool GetNavPacketsPtr(PkvDVD_PCI& PCI, PkvDVD_DSI& DSI) const;
  // Copies of the two packets (the system header is assumed); both zeros and false when
  // not both are there.
  bool GetNavPackets(TkvDVDMPEG2_Nav_PCI& MPEG2_PCI, TkvDVDMPEG2_Nav_DSI& MPEG2_DSI) const;
  // The first packet, decoded; false when it is unknown, does not fit the pack, or a header
  // it announces does not fit the packet.
  bool GetElementaryStreamPacket(TkvDVDMPEG2_ElementaryStreamPacket& Packet) const;
  // The first packet's stamps in place; nil when absent.
  void GetMPEG2TimePtrs(PkvDVDMPEG2_RawTS& PTS, PkvDVDMPEG2_RawTS& DTS);
  // Moves the stamps by PTSOffset; a result at or below 0 leaves a stamp unchanged.
  void ApplyPTSOffset(int64_t PTSOffset);
  // A data pack (video, audio or private stream 1, the packet right after a pack header
  // without stuffing) whose PES scrambling bits are set: an encrypted disc's pack read
  // without its key.
  bool IsScrambled() const;

 private:
  int32_t FirstPacketPos() const { return 14 + (FData[13] & 0x07); }
};
static_assert(sizeof(TkvRawVOBPack_Raw) == kDVDSectorSize);
