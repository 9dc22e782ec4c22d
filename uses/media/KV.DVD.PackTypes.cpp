/*
 * Decodes one 2048-byte DVD pack held in memory and turns its navigation records into text. Work
 * on a pack starts from FirstPacketPos, which skips the 14-byte pack header and its stuffing.
 * Navigation packs go through WalkNavPackets, which finds the PCI and DSI packets for
 * GetNavPacketsPtr to view in place or GetNavPackets to copy. Other packs go through
 * GetElementaryStreamPacket, which peels the headers off the first packet into a reusable record.
 * ApplyPTSOffset instead edits the time stamps inside the pack's own bytes, through pointers from
 * GetMPEG2TimePtrs.
 */
#include "KV.DVD.PackTypes.h"

#include <cstring>
#include <new>

#include "System.SysUtils.h"

namespace {

const char16_t kCRLF[] = u"\r\n";

// Widening to int64_t lets the byte, 16-bit and 32-bit fields below share one conversion, so a
// uint8_t such as BTN_NS prints as a decimal number.
String Str(int64_t V) { return IntToStr(V); }

constexpr int32_t kSystemHeaderSize = 24;
// Each length counts the substream byte plus the record: 1 + 979 for the PCI and 1 + 1017 for the
// DSI. WalkNavPackets tells the two packets apart by these lengths.
constexpr int32_t kPCIPacketLength = 980;
constexpr int32_t kDSIPacketLength = 1018;

// A view of a record stored inside a pack buffer; the records are byte arrays only, so
// any position is suitably aligned.
template <typename T>
const T* ViewAt(const uint8_t* Data, int32_t Pos) {
  // A record that gains a member with a stricter alignment fails to compile here, rather than
  // yielding a misaligned pointer at an odd position.
  static_assert(alignof(T) == 1);
  return std::launder(reinterpret_cast<const T*>(Data + Pos));
}

// Chosen when the buffer is not const, so that GetMPEG2TimePtrs can hand out stamps that write
// straight into the pack.
template <typename T>
T* ViewAt(uint8_t* Data, int32_t Pos) {
  static_assert(alignof(T) == 1);
  return std::launder(reinterpret_cast<T*>(Data + Pos));
}

// The length is big-endian: bytes 03 D4 give 3 * 256 + 212 = 980. The caller must have checked
// that Pos + 6 lies within the buffer.
int32_t PacketLengthAt(const uint8_t* Data, int32_t Pos) { return (int32_t(Data[Pos + 4]) << 8) | Data[Pos + 5]; }

// Walks the private-stream-2 packets after the system header. Gives the positions of the
// PCI and DSI packets (-1 when not found) and whether each one's substream byte is right;
// false when a packet does not lie wholly inside the pack.
bool WalkNavPackets(const uint8_t* Data, int32_t Q, int32_t& PCIPos, bool& PCIValid, int32_t& DSIPos, bool& DSIValid) {
  // Set before any return, so the outputs are defined on failure too. A position may be -1 then,
  // so callers use them only after a true result.
  PCIPos = DSIPos = -1;
  PCIValid = DSIValid = false;
  // Two passes for two packets, accepted in either order. Without stuffing the PCI starts at 14 +
  // 24 = 38 and the DSI at 38 + 986 = 1024, ending exactly at 2048; a single stuffing byte would
  // push the second packet past the end and give false.
  for (int I = 0; I < 2; ++I) {
    if (Q + 6 > kDVDSectorSize) return false;
    // A packet that is not private stream 2, or has another length, leaves Q where it is. The next
    // pass then meets the same bytes, so the result is false.
    if (Data[Q + 3] != 0xBF) continue;
    const int32_t Len = PacketLengthAt(Data, Q);
    if (Len != kPCIPacketLength && Len != kDSIPacketLength) continue;
    if (Q + 6 + Len > kDVDSectorSize) return false;
    if (Len == kPCIPacketLength) {
      PCIPos = Q;
      PCIValid = Data[Q + 6] == 0;
      Q += int32_t(sizeof(TkvDVDMPEG2_Nav_PCI));
    } else {
      DSIPos = Q;
      DSIValid = Data[Q + 6] == 1;
      Q += int32_t(sizeof(TkvDVDMPEG2_Nav_DSI));
    }
  }
  // A valid flag is set only together with its position, so true also means that both positions
  // were found. Two PCI packets in a row fail here because DSIValid stays false.
  return PCIValid && DSIValid;
}

// N is deduced from the destination array, so the copy cannot overrun the field; the caller
// guarantees N readable bytes at Src.
template <size_t N>
void CopyField(uint8_t (&Field)[N], const uint8_t* Src) {
  std::memcpy(Field, Src, N);
}

}  // namespace

// ---------------------------------------------------------------------------
// Packets and time stamps
// ---------------------------------------------------------------------------

TkvDVDMPEG2_PacketType TkvDVDMPEG2_Packet_Header::GetPacketType() const {
  if (StreamID == 0xBD) return ptPrivate1;
  if (StreamID == 0xBE) return ptPadding;
  if (StreamID == 0xBF) return ptPrivate2;
  if (StreamID >= 0xC0 && StreamID <= 0xDF) return ptMPEGAudio;
  if (StreamID >= 0xE0 && StreamID <= 0xEF) return ptMPEGVideo;
  return ptUnknown;
}

int64_t TkvDVDMPEG2_RawTS::DecodeValue() const {
  // The 33 bits are spread 3, 8, 7, 8 and 7 over the bytes, with marker bits between them. For 21
  // 00 05 BF 21, byte 2 gives 2 << 15 = 65536, byte 3 gives 191 << 7 = 24448 and byte 4 gives 16:
  // 90000, one second at 90 kHz.
  return (int64_t((FBytes[0] >> 1) & 0x07) << 30) | (int64_t(FBytes[1]) << 22) | (int64_t(FBytes[2] >> 1) << 15) |
         (int64_t(FBytes[3]) << 7) | int64_t(FBytes[4] >> 1);
}

void TkvDVDMPEG2_RawTS::ReplaceValue(int64_t NewValue) {
  // Values outside 33 bits wrap, negative ones included; the unsigned type keeps the shifts below
  // well defined.
  const uint64_t V = uint64_t(NewValue) & ((uint64_t(1) << 33) - 1);
  FBytes[0] = uint8_t((FBytes[0] & 0xF0) | ((V >> 29) & 0x0E) | 1);
  FBytes[1] = uint8_t(V >> 22);
  FBytes[2] = uint8_t(((V >> 14) & 0xFE) | 1);
  FBytes[3] = uint8_t(V >> 7);
  FBytes[4] = uint8_t(((V << 1) & 0xFE) | 1);
}

String TkvDVDMPEG2_RawTS::ToString() const {
  return Format(u"%.2x %.2x %.2x %.2x %.2x", {FBytes[0], FBytes[1], FBytes[2], FBytes[3], FBytes[4]});
}

TkvDVDMPEG2_RawTS TkvDVDMPEG2_ElementaryStreamPacket::GetPTS() const {
  TkvDVDMPEG2_RawTS TS;
  if (HasPTS() && ExtHeaderData.size() > 4) std::memcpy(TS.FBytes, ExtHeaderData.data(), 5);
  return TS;
}

TkvDVDMPEG2_RawTS TkvDVDMPEG2_ElementaryStreamPacket::GetDTS() const {
  TkvDVDMPEG2_RawTS TS;
  // The DTS comes right after the 5-byte PTS, so at least 10 bytes of header data are needed.
  // HasDTS requires both flag bits, which is why the PTS is known to be in front.
  if (HasDTS() && ExtHeaderData.size() > 9) std::memcpy(TS.FBytes, ExtHeaderData.data() + 5, 5);
  return TS;
}

// ---------------------------------------------------------------------------
// PCI text forms and buttons
// ---------------------------------------------------------------------------

String TkvDVD_PCI_GI::ToString() const {
  String S = u"LBA: " + Str(NV_PCK_LBN.ToInt64());
  // The parentheses build a String first; kCRLF followed directly by a literal would be an
  // addition of two pointers and would not compile.
  S += kCRLF + (u"Flags: " + Format(u"%.8x", {VOBU_CAT.ToInt32()}));
  S += kCRLF + (u"PUOPs: " + VOBU_UOP_CTL.ToString());
  S += kCRLF + (u"VOBU Start Pres Time (90KHz clock): " + Str(VOBU_S_PTM.ToInt64()));
  S += kCRLF + (u"VOBU End Pres Time: " + Str(VOBU_E_PTM.ToInt64()));
  S += kCRLF + (u"End PTM of VOBU if Sequence_End_Code: " + Str(VOBU_SE_E_PTM.ToInt64()));
  S += kCRLF + (u"Cell elapsed time: " + C_ELTM.ToString());
  S += kCRLF + (u"Cell elapsed time (PTS): " + Str(C_ELTM.AsPTS()));
  return S;
}

String TkvDVD_PCI_HLI_GI::ToString() const {
  if (HLI_SS.ToInt32() == 0) return u"None";
  return u"HLI_SS: " + Str(HLI_SS.ToInt32()) + u" HLI_S_PTM: " + Str(HLI_S_PTM.ToInt64()) + u" HLI_E_PTM: " +
         Str(HLI_E_PTM.ToInt64()) + u" BTN_SL_E_PTM: " + Str(BTN_SL_E_PTM.ToInt64()) + u" BTN_MD: " +
         Format(u"%.2x%.2x", {BTN_MD[0], BTN_MD[1]}) + u" BTN_SN: " + Str(BTN_SN) + u" BTN_NS: " + Str(BTN_NS) +
         u" NSL_BTN_NS: " + Str(NSL_BTN_NS) + u" FOSL_BTNN: " + Str(FOSL_BTNN) + u" FOAC_BTNN: " + Str(FOAC_BTNN);
}

int32_t TkvDVD_PCI_SL_COLI::ColorIndex(int32_t Index) const {
  // Bytes 0 and 1 holding 32 10 read as colours 0, 1, 2, 3 for Index 0 to 3. Contrast reads bytes
  // 2 and 3 in the same order.
  switch (Index) {
    case 0: return LowNibble(1);
    case 1: return HighNibble(1);
    case 2: return LowNibble(0);
    case 3: return HighNibble(0);
    default: return 0;
  }
}

int32_t TkvDVD_PCI_SL_COLI::Contrast(int32_t Index) const {
  switch (Index) {
    case 0: return LowNibble(3);
    case 1: return HighNibble(3);
    case 2: return LowNibble(2);
    case 3: return HighNibble(2);
    default: return 0;
  }
}

String TkvDVD_PCI_SL_COLI::ToString() const {
  return Format(
      u"Ci 0-3: %d %d %d %d, A 0-3: %d, %d, %d, %d",
      {ColorIndex(0), ColorIndex(1), ColorIndex(2), ColorIndex(3), Contrast(0), Contrast(1), Contrast(2), Contrast(3)});
}

const uint8_t* TkvDVD_PCI_BTN_IT::Entry(int32_t Index) const {
  // Static, so the returned pointer stays valid after the call, and the button methods can read
  // any of the 18 bytes without checking Index themselves.
  static const uint8_t kNone[18]{};
  return Index >= 0 && Index < kDVDMaxButtons ? BTN_IT[Index] : kNone;
}

TRect TkvDVD_PCI_BTN_IT::ButtonRect(int32_t Index) const {
  const uint8_t* E = Entry(Index);
  // Each coordinate has 10 bits, split across bytes. For 46 41 2C, XStart is (6 << 4) | 4 = 100
  // and XEnd is (1 << 8) | 2C = 300, so the rectangle runs from 100 to 301. The top two bits of
  // bytes 0 and 3 are masked off because they hold the colour number and the auto-action flag.
  const int32_t XStart = ((E[0] & 0x3F) << 4) | (E[1] >> 4);
  const int32_t XEnd = ((E[1] & 0x03) << 8) | E[2];
  const int32_t YStart = ((E[3] & 0x3F) << 4) | (E[4] >> 4);
  const int32_t YEnd = ((E[4] & 0x03) << 8) | E[5];
  // The disc's end coordinates are inclusive, TRect's are not. An all-zero entry therefore gives a
  // 1 by 1 rectangle at the origin, not an empty one.
  return TRect(XStart, YStart, XEnd + 1, YEnd + 1);
}

int32_t TkvDVD_PCI_BTN_IT::ButtonAdjacent(int32_t Index, int32_t Direction) const {
  // Bytes 6 to 9 hold the neighbours, one per direction, with the button number in the low six
  // bits.
  return Direction >= 0 && Direction <= 3 ? Entry(Index)[6 + Direction] & 0x3F : 0;
}

TkvDVD_VM_Instruction TkvDVD_PCI_BTN_IT::ButtonCommand(int32_t Index) const {
  TkvDVD_VM_Instruction Cmd;
  // The command fills the rest of the 18-byte entry, after 6 bytes of position and 4 of
  // neighbours.
  std::memcpy(Cmd.FBytes, Entry(Index) + 10, sizeof(Cmd.FBytes));
  return Cmd;
}

String TkvDVD_PCI_BTN_IT::ButtonToString(int32_t Index) const {
  const TRect R = ButtonRect(Index);
  // Right and Bottom are reduced by 1 to print the end coordinates as the disc stores them.
  return u" ColorNum: " + Str(ButtonColorNumber(Index)) + u" XStart: " + Str(R.Left) + u" XEnd: " + Str(R.Right - 1) +
         u" YStart: " + Str(R.Top) + u" YEnd: " + Str(R.Bottom - 1) + u" AJBTN_POSI_UP: " +
         Str(ButtonAdjacent(Index, 0)) + u" AJBTN_POSI_DN: " + Str(ButtonAdjacent(Index, 1)) + u" AJBTN_POSI_LT: " +
         Str(ButtonAdjacent(Index, 2)) + u" AJBTN_POSI_RT: " + Str(ButtonAdjacent(Index, 3)) + u" AutoAction: " +
         String(ButtonAutoAction(Index) ? u"True" : u"False") + u" " + ButtonCommand(Index).ToString();
}

String TkvDVD_PCI_HLI::ToString() const {
  // Tested here as well as in HLI_GI.ToString, so that no button table is listed after "None".
  if (HLI_GI.HLI_SS.ToInt32() == 0) return u"None";
  String S = HLI_GI.ToString();
  S += kCRLF + String(u"- Buttons -");
  // The count comes from the disc; the table holds 36 entries.
  const int32_t Count = HLI_GI.BTN_NS < kDVDMaxButtons ? HLI_GI.BTN_NS : kDVDMaxButtons;
  for (int32_t I = 0; I < Count; ++I) S += kCRLF + BTNI.ButtonToString(I);
  return S;
}

String TkvDVD_PCI::ToString() const {
  return PCI_GI.ToString() + kCRLF + u"- Button Highlight Information -" + kCRLF + HLI.ToString();
}

// ---------------------------------------------------------------------------
// DSI text form
// ---------------------------------------------------------------------------

String TkvDVD_DSI_GI::ToString() const {
  String S = u"System Clock Ref: " + Str(NV_PCK_SCR.ToInt64());
  S += kCRLF + (u"LBN: " + Str(NV_PCK_LBN.ToInt64()));
  S += kCRLF + (u"VOBU relative end address: " + Str(VOBU_EA.ToInt64()));
  S += kCRLF + (u"1st ref frame end block rel: " + Str(VOBU_1STREF_EA.ToInt64()));
  S += kCRLF + (u"2nd ref frame end block rel: " + Str(VOBU_2NDREF_EA.ToInt64()));
  S += kCRLF + (u"3rd ref frame end block rel: " + Str(VOBU_3RDREF_EA.ToInt64()));
  S += kCRLF + (u"VOB number: " + Str(VOBU_VOB_IDN.ToInt32()));
  S += kCRLF + (u"Cell number in VOB: " + Str(VOBU_C_IDN));
  S += kCRLF + (u"Cell elapsed time: " + C_ELTM.ToString());
  S += kCRLF + (u"Cell elapsed time (PTS): " + Str(C_ELTM.AsPTS()));
  return S;
}

String TkvDVD_DSI::ToString() const { return DSI_GI.ToString(); }

// ---------------------------------------------------------------------------
// TkvRawVOBPack_Raw
// ---------------------------------------------------------------------------

bool TkvRawVOBPack_Raw::GetNavPacketsPtr(PkvDVD_PCI& PCI, PkvDVD_DSI& DSI) const {
  PCI = nullptr;
  DSI = nullptr;
  const int32_t P = FirstPacketPos();
  // The system header's start code is what marks a navigation pack here; GetNavPackets skips this
  // test and goes by the two packets alone.
  if (!(FData[P] == 0 && FData[P + 1] == 0 && FData[P + 2] == 1 && FData[P + 3] == 0xBB)) return false;
  int32_t PCIPos, DSIPos;
  bool PCIValid, DSIValid;
  if (!WalkNavPackets(FData, P + kSystemHeaderSize, PCIPos, PCIValid, DSIPos, DSIValid)) return false;
  // The 7 bytes skipped are the 6-byte packet header and the substream byte. The views follow
  // FData, so loading another sector into the pack changes what they show.
  PCI = ViewAt<TkvDVD_PCI>(FData, PCIPos + 7);
  DSI = ViewAt<TkvDVD_DSI>(FData, DSIPos + 7);
  return true;
}

bool TkvRawVOBPack_Raw::GetNavPackets(TkvDVDMPEG2_Nav_PCI& MPEG2_PCI, TkvDVDMPEG2_Nav_DSI& MPEG2_DSI) const {
  int32_t PCIPos, DSIPos;
  bool PCIValid, DSIValid;
  const bool Found = WalkNavPackets(FData, FirstPacketPos() + kSystemHeaderSize, PCIPos, PCIValid, DSIPos, DSIValid);
  if (!Found) {
    std::memset(static_cast<void*>(&MPEG2_PCI), 0, sizeof(MPEG2_PCI));
    std::memset(static_cast<void*>(&MPEG2_DSI), 0, sizeof(MPEG2_DSI));
    return false;
  }
  // The copy starts at the packet header, not 7 bytes later, because these records include the
  // header and substream byte.
  std::memcpy(static_cast<void*>(&MPEG2_PCI), FData + PCIPos, sizeof(MPEG2_PCI));
  std::memcpy(static_cast<void*>(&MPEG2_DSI), FData + DSIPos, sizeof(MPEG2_DSI));
  return true;
}

// A reused record must carry nothing over from the previous pack, so a field added to the struct
// needs its reset here too.
void TkvDVDMPEG2_ElementaryStreamPacket::Clear() {
  // Field by field, so that the byte buffers keep their room for the next pack.
  HasExtendedHeader = false;
  StreamHeader = {};
  ExtHeader = {};
  ExtHeaderData.clear();
  AudioHeader = {};
  AudioHeaderLPCMExt = {};
  SubstreamID = -1;
  PacketData.clear();
  PacketDataType = espUnknown;
  ProgramStreamIndex = -1;
}

// Pos and Len move together from here on, so Pos + Len stays at the packet's end. An AC3 packet of
// 2028 bytes with a 5-byte PTS loses 3 + 5 + 1 + 3 bytes of headers and leaves 2016 of payload,
// from 32 to 2048. When the result is false, the record may already hold the headers read so far.
bool TkvRawVOBPack_Raw::GetElementaryStreamPacket(TkvDVDMPEG2_ElementaryStreamPacket& Packet) const {
  Packet.Clear();
  int32_t Pos = FirstPacketPos();
  const uint8_t* D = FData;
  CopyField(Packet.StreamHeader.StartCode, D + Pos);
  Packet.StreamHeader.StreamID = D[Pos + 3];
  CopyField(Packet.StreamHeader.PacketLength.FBytes, D + Pos + 4);
  Pos += 6;
  const TkvDVDMPEG2_PacketType Type = Packet.StreamHeader.GetPacketType();
  if (Type == ptUnknown) return false;
  int32_t Len = Packet.StreamHeader.PacketLength.ToInt32();
  // Pos is at least 20 by now, so a packet can have 2028 bytes at most, fewer with stuffing.
  if (Len > 2034 || Pos + Len > kDVDSectorSize) return false;

  // Every header below is taken from what is left of the packet; one that does not fit it
  // means the pack is corrupt.
  Packet.HasExtendedHeader = Type == ptPrivate1 || Type == ptMPEGAudio || Type == ptMPEGVideo;
  if (Packet.HasExtendedHeader) {
    if (Len < 3) return false;
    Packet.ExtHeader.FByte6 = D[Pos];
    Packet.ExtHeader.FByte7 = D[Pos + 1];
    Packet.ExtHeader.PESHeaderDataLength = D[Pos + 2];
    Pos += 3;
    Len -= 3;
    const int32_t DataLen = Packet.ExtHeader.PESHeaderDataLength;
    if (DataLen > 0) {
      // The announced header data must fit what remains: a packet of 10 bytes has 7 left here, so
      // a DataLen of 8 is refused.
      if (DataLen > Len) return false;
      Packet.ExtHeaderData.assign(D + Pos, D + Pos + DataLen);
      Pos += DataLen;
      Len -= DataLen;
    }
  }

  // The first payload byte of private stream 1 names the substream; its range gives the kind and
  // its distance from the range start the index, so 0x82 is AC3 stream 2.
  if (Type == ptPrivate1 && Len > 0) {
    const int32_t Sub = D[Pos];
    Packet.SubstreamID = Sub;
    Pos += 1;
    Len -= 1;
    // Stays 0 for subpictures and unknown substreams, whose payload starts right after the
    // substream byte.
    int32_t HeaderSize = 0;
    if (Sub >= 0x80 && Sub <= 0x87) {
      Packet.ProgramStreamIndex = Sub - 0x80;
      Packet.PacketDataType = espAC3;
      HeaderSize = 3;
    } else if (Sub >= 0x88 && Sub <= 0x8F) {
      Packet.ProgramStreamIndex = Sub - 0x88;
      Packet.PacketDataType = espDTS;
      HeaderSize = 3;
    } else if (Sub >= 0xA0 && Sub <= 0xA7) {
      Packet.ProgramStreamIndex = Sub - 0xA0;
      Packet.PacketDataType = espLPCM;
      HeaderSize = 6;
    } else if (Sub >= 0x20 && Sub <= 0x7F) {
      Packet.ProgramStreamIndex = Sub - 0x20;
      Packet.PacketDataType = espSubpicture;
    } else {
      // An unknown substream is no failure: its payload is still returned, so callers must look at
      // PacketDataType as well as the result.
      Packet.ProgramStreamIndex = -1;
      Packet.PacketDataType = espUnknown;
    }
    if (HeaderSize > Len) return false;
    if (HeaderSize >= 3) {
      Packet.AudioHeader.FrameCount = D[Pos];
      CopyField(Packet.AudioHeader.FirstAccessUnit.FBytes, D + Pos + 1);
    }
    if (HeaderSize == 6) CopyField(Packet.AudioHeaderLPCMExt.Data, D + Pos + 3);
    Pos += HeaderSize;
    Len -= HeaderSize;
  } else {
    // Padding and private stream 2 packets end up here as espUnknown and still return their bytes.
    Packet.PacketDataType = Type == ptMPEGAudio ? espMP2 : Type == ptMPEGVideo ? espM2V : espUnknown;
    Packet.SubstreamID = -1;
    Packet.ProgramStreamIndex = -1;
  }

  // A packet made up of headers alone has nothing to deliver and counts as a failure.
  if (Len <= 0) return false;
  Packet.PacketData.assign(D + Pos, D + Pos + Len);
  return true;
}

void TkvRawVOBPack_Raw::GetMPEG2TimePtrs(PkvDVDMPEG2_RawTS& PTS, PkvDVDMPEG2_RawTS& DTS) {
  PTS = nullptr;
  DTS = nullptr;
  const int32_t P = FirstPacketPos();
  TkvDVDMPEG2_Packet_Header Header;
  Header.StreamID = FData[P + 3];
  const TkvDVDMPEG2_PacketType Type = Header.GetPacketType();
  if (Type != ptPrivate1 && Type != ptMPEGAudio && Type != ptMPEGVideo) return;
  // The stamps sit at fixed places after the 9 bytes of headers, inside the pack whatever
  // the stuffing (at most 7 bytes).
  const uint8_t Flags = FData[P + 7];
  if (Flags & 0x80) PTS = ViewAt<TkvDVDMPEG2_RawTS>(FData, P + 9);
  // Both flag bits are required because the DTS place, 5 bytes after the PTS, assumes a PTS in
  // front of it.
  if ((Flags & 0xC0) == 0xC0) DTS = ViewAt<TkvDVDMPEG2_RawTS>(FData, P + 14);
}

void TkvRawVOBPack_Raw::ApplyPTSOffset(int64_t PTSOffset) {
  PkvDVDMPEG2_RawTS Stamps[2];
  GetMPEG2TimePtrs(Stamps[0], Stamps[1]);
  for (PkvDVDMPEG2_RawTS TS : Stamps) {
    if (!TS) continue;
    const int64_t V = TS->DecodeValue();
    int64_t N = V + PTSOffset;
    // A negative result becomes 0, which the next test then refuses. A stamp of 90000 moved by
    // -45000 is rewritten as 45000; moved by -90000 it stays 90000. The PTS and DTS are judged
    // separately.
    if (N < 0) N = 0;
    if (N != V && N > 0) TS->ReplaceValue(N);
  }
}

bool TkvRawVOBPack_Raw::IsScrambled() const {
  const uint8_t* P = FData;
  // Demanding zero stuffing fixes the packet at byte 14, which puts its stream number at byte 17
  // and its first flag byte at 20.
  if (P[0] != 0 || P[1] != 0 || P[2] != 1 || P[3] != 0xBA || (P[13] & 0x07) != 0) return false;
  if (P[14] != 0 || P[15] != 0 || P[16] != 1) return false;
  const uint8_t Id = P[17];
  // Padding and private stream 2 are left out because they have no extended header, so byte 20
  // would be packet content rather than flags.
  const bool Data = Id == 0xBD || (Id >= 0xC0 && Id <= 0xEF);
  return Data && (P[20] & 0x30) != 0;
}
