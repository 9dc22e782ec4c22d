/*
 * Builds 2048-byte DVD packs byte by byte and checks that the pack type finds, decodes, copies and
 * retimes what lies in them. PackHeader gives the first packet's position, PacketHeader writes a
 * start code and length there, and NavPack or StreamPack fills in the body. The tests read the
 * result through the pack's own methods and compare it with the numbers that went in. Later tests
 * spoil single bytes or lengths, and the last one damages copies of five seed packs at random,
 * checking that the answers stay inside the packet and the pack.
 */
#include "KV.DVD.PackTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Packs live in exactly 2048-byte heap blocks, so that a read past the end is caught by
// the address sanitizer.
using PackPtr = std::unique_ptr<TkvRawVOBPack_Raw>;

// Stores V high byte first whatever the host's byte order: 980 becomes 03 D4.
void Put16(uint8_t* B, size_t At, uint16_t V) {
  B[At] = uint8_t(V >> 8);
  B[At + 1] = uint8_t(V);
}

// Shifts by 24, 16, 8 and 0, so the highest byte comes first: 123456 is stored as 00 01 E2 40.
void Put32(uint8_t* B, size_t At, uint32_t V) {
  for (int I = 0; I < 4; ++I) B[At + I] = uint8_t(V >> (24 - 8 * I));
}

// The 14-byte pack header with Stuffing bytes of stuffing after it; gives the first
// packet's position.
size_t PackHeader(uint8_t* D, int Stuffing) {
  D[0] = 0x00, D[1] = 0x00, D[2] = 0x01, D[3] = 0xBA;
  // The low three bits of byte 13 hold the stuffing count, so Stuffing has to be 0 to 7. A count
  // of 8 would fall on a bit that 0xF8 already sets and read back as 0.
  D[13] = uint8_t(0xF8 | Stuffing);
  for (int I = 0; I < Stuffing; ++I) D[14 + I] = 0xFF;
  return 14 + size_t(Stuffing);
}

// Length counts the bytes behind this six-byte header, so the next packet starts at At + 6 +
// Length. Nothing here checks it against the pack's size.
void PacketHeader(uint8_t* D, size_t At, uint8_t StreamID, uint16_t Length) {
  D[At] = 0, D[At + 1] = 0, D[At + 2] = 1, D[At + 3] = StreamID;
  Put16(D, At + 4, Length);
}

// Written into both the PCI and the DSI, so each view can be checked for lying over the right
// bytes.
constexpr uint32_t kLBN = 123456;

// A navigation pack as an authoring tool writes it: system header at 14, PCI packet at 38,
// DSI packet at 1024 ending at byte 2048.
PackPtr NavPack(int Stuffing = 0) {
  // Without stuffing the positions follow from the lengths: 14 + 6 + 18 = 38, 38 + 6 + 980 = 1024
  // and 1024 + 6 + 1018 = 2048. With one stuffing byte the last packet claims to end at 2049, but
  // the bytes written here still lie far inside the pack.
  auto Pack = std::make_unique<TkvRawVOBPack_Raw>();
  uint8_t* D = Pack->FData;
  size_t P = PackHeader(D, Stuffing);
  PacketHeader(D, P, 0xBB, 18);
  P += 24;
  PacketHeader(D, P, 0xBF, 980);
  // Substream 0 marks the PCI and substream 1 the DSI. Offsets within either table count from the
  // byte after this one, hence P + 7.
  D[P + 6] = 0;
  uint8_t* PCI = D + P + 7;
  Put32(PCI, 0, kLBN);
  Put16(PCI, 4, 0x00A5);
  PCI[8 + 3] = 0x01;           // VOBU_UOP_CTL: bit 0
  Put32(PCI, 12, 90000);       // VOBU_S_PTM
  Put32(PCI, 16, 135000);      // VOBU_E_PTM
  // In the last byte, 0x45, the top two bits are the frame rate code (1) and the other six the
  // frame number in decimal digits (05).
  Put32(PCI, 24, 0x00000145);  // C_ELTM 00:00:01.05 at 25 fps
  uint8_t* HLI = PCI + 96;
  Put16(HLI, 0, 1);                                                                // HLI_SS
  HLI[14] = 0x12, HLI[15] = 0xAB;                                                  // BTN_MD
  HLI[17] = 2;                                                                     // BTN_NS
  HLI[22 + 0] = 0x21, HLI[22 + 1] = 0x43, HLI[22 + 2] = 0x65, HLI[22 + 3] = 0x87;  // group 1 selection
  // The button table follows the colour table. An entry is 18 bytes long: ten for the area and the
  // neighbours, then an eight-byte command.
  uint8_t* Btn = HLI + 46;
  // Button 0: colour group 1, x 100..299, y 50..149, auto action, neighbours 2 2 1 2, and
  // its command links to chain 3.
  Btn[0] = uint8_t(0x40 | (100 >> 4)), Btn[1] = uint8_t(((100 & 0x0F) << 4) | (299 >> 8)), Btn[2] = uint8_t(299 & 0xFF);
  // Start and end are ten-bit numbers packed into three bytes, with two bits free at the top. The
  // x values give 46 41 2B and the y values 43 20 95. The top bits hold the colour group in the x
  // part and the auto action in the y part.
  Btn[3] = uint8_t(0x40 | (50 >> 4)), Btn[4] = uint8_t(((50 & 0x0F) << 4) | (149 >> 8)), Btn[5] = uint8_t(149 & 0xFF);
  Btn[6] = 0xC2, Btn[7] = 2, Btn[8] = 1, Btn[9] = 2;
  const uint8_t Link[8] = {0x20, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03};
  std::memcpy(Btn + 10, Link, 8);
  P += 986;
  PacketHeader(D, P, 0xBF, 1018);
  D[P + 6] = 1;
  uint8_t* DSI = D + P + 7;
  Put32(DSI, 0, 777);
  Put32(DSI, 4, kLBN);
  Put32(DSI, 8, 0x2A);
  Put16(DSI, 24, 1);
  DSI[27] = 3;
  DSI[32] = 0x80;  // IVLU flag bit 15
  return Pack;
}

TEST(KVDVDNavigationPack, ViewsLieAtTheirBytesAndReadTheFields) {
  PackPtr Pack = NavPack();
  PkvDVD_PCI PCI = nullptr;
  PkvDVD_DSI DSI = nullptr;
  // The pointers are views into the pack, not copies, so they hold only while Pack lives. Each
  // lies seven bytes into its packet: 38 + 7 = 45 and 1024 + 7 = 1031.
  ASSERT_TRUE(Pack->GetNavPacketsPtr(PCI, DSI));
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(PCI), Pack->FData + 45);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(DSI), Pack->FData + 1031);
  EXPECT_EQ(PCI->PCI_GI.NV_PCK_LBN.ToInt64(), kLBN);
  EXPECT_EQ(DSI->DSI_GI.NV_PCK_LBN.ToInt64(), kLBN);
  EXPECT_TRUE(PCI->PCI_GI.VOBU_UOP_CTL.IsProhibited(0));
  // A second is 90000 ticks and a frame at 25 fps is 3600, which makes 108000.
  EXPECT_EQ(PCI->PCI_GI.C_ELTM.AsPTS(), 90000 + 5 * 3600);
  EXPECT_EQ(DSI->DSI_GI.VOBU_EA.ToInt64(), 0x2A);
  EXPECT_EQ(DSI->DSI_GI.VOBU_C_IDN, 3);
  EXPECT_TRUE(DSI->SML_PBI.IVLU.IsSet(15));
  EXPECT_FALSE(DSI->SML_PBI.IVLU.IsSet(14));

  const TkvDVD_PCI_BTN_IT& Buttons = PCI->HLI.BTNI;
  // The stored ends are inclusive while TRect's are exclusive, so 299 and 149 become 300 and 150.
  // The same added 1 turns an all-zero entry into the 1 by 1 rectangle expected for index 36.
  EXPECT_EQ(Buttons.ButtonRect(0), TRect(100, 50, 300, 150));
  EXPECT_EQ(Buttons.ButtonColorNumber(0), 1);
  EXPECT_TRUE(Buttons.ButtonAutoAction(0));
  EXPECT_FALSE(Buttons.ButtonAutoAction(1));
  EXPECT_EQ(Buttons.ButtonAdjacent(0, 0), 2);  // the top bits of byte 6 are not part of it
  EXPECT_EQ(Buttons.ButtonAdjacent(0, 2), 1);
  EXPECT_EQ(Buttons.ButtonCommand(0).Kind(), mVM_CmdLinkPGCN);
  EXPECT_EQ(Buttons.ButtonRect(36), TRect(0, 0, 1, 1));  // past the table: an empty entry

  const TkvDVD_PCI_SL_COLI& Sel = PCI->HLI.BTN_COLIT.Colors[0][mSelected];
  // Each value is one nibble, and the low nibble of a pair's second byte comes first: 21 43 reads
  // as 3 4 1 2, and 65 87 as 7 8 5 6. All eight nibbles differ, so a swap shows.
  EXPECT_EQ(Sel.ToString(), u"Ci 0-3: 3 4 1 2, A 0-3: 7, 8, 5, 6");

  TkvDVDMPEG2_Nav_PCI NavPCI;
  TkvDVDMPEG2_Nav_DSI NavDSI;
  ASSERT_TRUE(Pack->GetNavPackets(NavPCI, NavDSI));
  // The copies take in the packet header and the substream byte, so they are compared from 38 and
  // 1024, not from where the views begin.
  EXPECT_EQ(std::memcmp(&NavPCI, Pack->FData + 38, sizeof(NavPCI)), 0);
  EXPECT_EQ(std::memcmp(&NavDSI, Pack->FData + 1024, sizeof(NavDSI)), 0);
  EXPECT_EQ(NavDSI.SubStreamID, 1);
}

TEST(KVDVDNavigationPack, TextFormsListTheFieldsAndTheButtons) {
  PackPtr Pack = NavPack();
  PkvDVD_PCI PCI;
  PkvDVD_DSI DSI;
  ASSERT_TRUE(Pack->GetNavPacketsPtr(PCI, DSI));
  const String P = PCI->ToString();
  // The fragments include their line ends, so neighbouring fields have to come in this order too.
  // A failure prints the whole text.
  EXPECT_NE(P.find(u"LBA: 123456\r\nFlags: 000000A5\r\n"), String::npos) << UTF16ToUTF8(P);
  EXPECT_NE(P.find(u"VOBU Start Pres Time (90KHz clock): 90000\r\n"), String::npos) << UTF16ToUTF8(P);
  EXPECT_NE(P.find(u"Cell elapsed time: 00:00:01.05 25fps\r\nCell elapsed time (PTS): 108000"), String::npos)
      << UTF16ToUTF8(P);
  EXPECT_NE(P.find(u"- Button Highlight Information -\r\nHLI_SS: 1 "), String::npos) << UTF16ToUTF8(P);
  EXPECT_NE(P.find(u" BTN_MD: 12AB BTN_SN: 0 BTN_NS: 2 "), String::npos) << UTF16ToUTF8(P);
  EXPECT_NE(P.find(u"- Buttons -\r\n ColorNum: 1 XStart: 100 XEnd: 299 YStart: 50 YEnd: 149 AJBTN_POSI_UP: 2 "
                   u"AJBTN_POSI_DN: 2 AJBTN_POSI_LT: 1 AJBTN_POSI_RT: 2 AutoAction: True " +
                   PCI->HLI.BTNI.ButtonCommand(0).ToString()),
            String::npos)
      << UTF16ToUTF8(P);
  const String D = DSI->ToString();
  EXPECT_NE(D.find(u"System Clock Ref: 777\r\nLBN: 123456\r\nVOBU relative end address: 42\r\n"), String::npos)
      << UTF16ToUTF8(D);
  EXPECT_NE(D.find(u"VOB number: 1\r\nCell number in VOB: 3\r\n"), String::npos) << UTF16ToUTF8(D);

  // Without highlight information, and with a button count past the table's 36 entries.
  TkvDVD_PCI_HLI HLI = PCI->HLI;
  // HLI is a copy, so these edits leave the pack alone. BTN_NS is still 2 here: a zero status
  // alone makes the text "None".
  HLI.HLI_GI.HLI_SS = TkvBigEndian16::Create(0, 0);
  EXPECT_EQ(HLI.ToString(), u"None");
  EXPECT_EQ(HLI.HLI_GI.ToString(), u"None");
  HLI.HLI_GI.HLI_SS = TkvBigEndian16::Create(0, 1);
  // The count is a byte from the disc and can say up to 255, so the text has to stop at the
  // table's end by itself.
  HLI.HLI_GI.BTN_NS = 255;
  const String Many = HLI.ToString();
  int Lines = 0;
  for (char16_t C : Many) Lines += C == u'\n';
  EXPECT_EQ(Lines, 1 + 36);
}

TEST(KVDVDNavigationPack, PacksThatAreNotWholeNavigationPacksGiveNothing) {
  struct Case {
    const char* Name;
    void (*Spoil)(TkvRawVOBPack_Raw&);
    // The two differ when the system header is missing: GetNavPacketsPtr insists on it,
    // GetNavPackets does without.
    bool PtrResult, CopyResult;
  };
  // With packets at 14, 38 and 1024, byte 17 is the system header's stream id, 43 the low byte of
  // the PCI length, 44 and 1030 the substream bytes, and 1027 the DSI's stream id. The length 980
  // is 0x03D4, so 0xD5 makes it 981.
  const Case Cases[] = {
      {"intact", [](TkvRawVOBPack_Raw&) {}, true, true},
      {"no system header", [](TkvRawVOBPack_Raw& P) { P.FData[17] = 0xE0; }, false, true},
      {"PCI substream 1", [](TkvRawVOBPack_Raw& P) { P.FData[44] = 1; }, false, false},
      {"DSI substream 0", [](TkvRawVOBPack_Raw& P) { P.FData[1030] = 0; }, false, false},
      {"DSI not private stream 2", [](TkvRawVOBPack_Raw& P) { P.FData[1027] = 0xBE; }, false, false},
      {"PCI of another length", [](TkvRawVOBPack_Raw& P) { P.FData[43] = 0xD5; }, false, false},
      // The DSI packet would reach past byte 2048.
      {"shifted by stuffing", [](TkvRawVOBPack_Raw& P) { P = *NavPack(1); }, false, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    PackPtr Pack = NavPack();
    C.Spoil(*Pack);
    // Both start out non-null, so finding null afterwards proves that the failing call reset them.
    PkvDVD_PCI PCI = reinterpret_cast<PkvDVD_PCI>(Pack.get());
    PkvDVD_DSI DSI = reinterpret_cast<PkvDVD_DSI>(Pack.get());
    EXPECT_EQ(Pack->GetNavPacketsPtr(PCI, DSI), C.PtrResult);
    if (!C.PtrResult) {
      EXPECT_EQ(PCI, nullptr);
      EXPECT_EQ(DSI, nullptr);
    }
    TkvDVDMPEG2_Nav_PCI NavPCI;
    TkvDVDMPEG2_Nav_DSI NavDSI;
    // The 0x55 filling serves the same end: a zero after a failed call can come only from the call
    // clearing its output.
    std::memset(static_cast<void*>(&NavPCI), 0x55, sizeof(NavPCI));
    std::memset(static_cast<void*>(&NavDSI), 0x55, sizeof(NavDSI));
    EXPECT_EQ(Pack->GetNavPackets(NavPCI, NavDSI), C.CopyResult);
    if (!C.CopyResult) {
      EXPECT_EQ(NavPCI.StreamHeader.StreamID, 0);
      EXPECT_EQ(NavDSI.DSI.Reserved[470], 0);
    }
  }
}

// A pack whose first packet has the stream id, the PES header data and the payload given.
// Sub < 0: no substream byte.
PackPtr StreamPack(uint8_t StreamID, const Bytes& HeaderData, int Sub, const Bytes& Payload, uint8_t Flags = 0x80,
                   int Stuffing = 0) {
  auto Pack = std::make_unique<TkvRawVOBPack_Raw>();
  uint8_t* D = Pack->FData;
  size_t P = PackHeader(D, Stuffing);
  // Counts the two flag bytes and the header size byte, then the parts that follow. With kPTS, a
  // substream byte and nine payload bytes it is 3 + 5 + 1 + 9 = 18. The caller keeps the total
  // inside the pack and HeaderData at 255 bytes or fewer.
  const size_t Len = 3 + HeaderData.size() + (Sub >= 0 ? 1 : 0) + Payload.size();
  PacketHeader(D, P, StreamID, uint16_t(Len));
  D[P + 6] = 0x81;
  // Bit 0x80 announces a PTS and 0x40 a DTS. The flags are not derived from HeaderData, so a
  // caller who passes both stamps must pass 0xC0 as well.
  D[P + 7] = Flags;
  D[P + 8] = uint8_t(HeaderData.size());
  size_t Q = P + 9;
  for (uint8_t B : HeaderData) D[Q++] = B;
  if (Sub >= 0) D[Q++] = uint8_t(Sub);
  for (uint8_t B : Payload) D[Q++] = B;
  return Pack;
}

// Stands for 90000. Without the marker bits the value parts are 2, 191 and 16, and 2 * 32768 + 191
// * 128 + 16 = 90000.
const Bytes kPTS = {0x21, 0x00, 0x05, 0xBF, 0x21};

TEST(KVDVDElementaryStreamPacket, KindsIndexesAndPayloads) {
  // Rising numbers show where the payload was cut. A three-byte audio header takes 1 as the frame
  // count and 02 03 as the access unit pointer; LPCM takes 4, 5 and 6 besides, leaving 7, 8, 9.
  const Bytes Payload = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    uint8_t StreamID;
    int Sub;
    TkvDVDMPEG2_ElementaryStreamPacketType Type;
    int Index;
    size_t PayloadSkip;  // the audio headers before the payload
  };
  // Index is the distance from the first id of the kind, so 0x8A is DTS stream 2, counted from
  // 0x88. Without a substream byte, both Sub and Index are -1.
  const Case Cases[] = {
      {0xE0, -1, espM2V, -1, 0},       {0xC1, -1, espMP2, -1, 0},   {0xBD, 0x81, espAC3, 1, 3},
      {0xBD, 0x8A, espDTS, 2, 3},      {0xBD, 0xA2, espLPCM, 2, 6}, {0xBD, 0x21, espSubpicture, 1, 0},
      {0xBD, 0xFF, espUnknown, -1, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Sub);
    PackPtr Pack = StreamPack(C.StreamID, kPTS, C.Sub, Payload);
    TkvDVDMPEG2_ElementaryStreamPacket Packet;
    ASSERT_TRUE(Pack->GetElementaryStreamPacket(Packet));
    EXPECT_TRUE(Packet.HasExtendedHeader);
    EXPECT_EQ(Packet.PacketDataType, C.Type);
    EXPECT_EQ(Packet.SubstreamID, C.Sub);
    EXPECT_EQ(Packet.ProgramStreamIndex, C.Index);
    EXPECT_EQ(Packet.ExtHeaderData, kPTS);
    EXPECT_EQ(Packet.PacketData, Bytes(Payload.begin() + long(C.PayloadSkip), Payload.end()));
    EXPECT_EQ(Packet.AudioHeader.FrameCount, C.PayloadSkip >= 3 ? 1 : 0);
    EXPECT_EQ(Packet.AudioHeader.FirstAccessUnit.ToInt32(), C.PayloadSkip >= 3 ? 0x0203 : 0);
    EXPECT_EQ(Packet.AudioHeaderLPCMExt.Data[2], C.PayloadSkip == 6 ? 6 : 0);
    EXPECT_TRUE(Packet.HasPTS());
    EXPECT_FALSE(Packet.HasDTS());
    EXPECT_EQ(Packet.GetPTS().DecodeValue(), 90000);
    // A missing stamp decodes to 0, so HasDTS is needed to tell it from a real 0.
    EXPECT_EQ(Packet.GetDTS().DecodeValue(), 0);
  }

  // A navigation pack's first packet (the system header) is of no known kind.
  TkvDVDMPEG2_ElementaryStreamPacket Packet;
  EXPECT_FALSE(NavPack()->GetElementaryStreamPacket(Packet));
  PkvDVD_PCI PCI;
  PkvDVD_DSI DSI;
  EXPECT_FALSE(StreamPack(0xE0, kPTS, -1, Payload)->GetNavPacketsPtr(PCI, DSI));
  EXPECT_EQ(PCI, nullptr);
}

TEST(KVDVDElementaryStreamPacket, HeadersThatDoNotFitThePacketGiveFalse) {
  struct Case {
    const char* Name;
    PackPtr Pack;
    uint16_t Length;  // 0: as built
  };
  // Filled by push_back because a Case owns its pack and can only be moved, which an initialiser
  // list would not allow.
  std::vector<Case> Cases;
  Cases.push_back({"length 2035", StreamPack(0xE0, {}, -1, {1}), 2035});
  // This and the next four lengths are one short or one over: 2029 where 2028 fits, 2 where the
  // extension needs 3, 254 of 255 header bytes, 2 of 3 AC3 bytes and 5 of 6 LPCM bytes.
  Cases.push_back({"past the pack", StreamPack(0xE0, {}, -1, {1}), 2048 - 14 - 6 + 1});
  Cases.push_back({"no room for the extension", StreamPack(0xE0, {}, -1, {1}), 2});
  Cases.push_back({"header data past the packet", StreamPack(0xE0, Bytes(255, 0x21), -1, {1}), 3 + 254});
  Cases.push_back({"AC3 header past the packet", StreamPack(0xBD, kPTS, 0x80, {1, 2, 3}), 3 + 5 + 1 + 2});
  Cases.push_back({"LPCM header past the packet", StreamPack(0xBD, kPTS, 0xA0, {1, 2, 3, 4, 5, 6}), 3 + 5 + 1 + 5});
  // The length is right here, but the AC3 header uses up all three bytes and leaves no payload.
  // That header lies inside the packet, so the zero checks below leave this case out.
  Cases.push_back({"no payload", StreamPack(0xBD, kPTS, 0x80, {1, 2, 3}), 0});
  for (Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Length) Put16(C.Pack->FData, 18, C.Length);
    TkvDVDMPEG2_ElementaryStreamPacket Packet;
    EXPECT_FALSE(C.Pack->GetElementaryStreamPacket(Packet));
    // Nothing from past the packet's end was taken in.
    if (C.Length) {
      EXPECT_EQ(Packet.AudioHeader.FirstAccessUnit.ToInt32(), 0);
      EXPECT_EQ(Packet.AudioHeaderLPCMExt.Data[2], 0);
    }
    // For the length of 2 the maximum gives 3, which then demands that no header data was taken at
    // all.
    EXPECT_LE(Packet.ExtHeaderData.size() + 3, std::max<size_t>(3, C.Pack->FData[18] * 256u + C.Pack->FData[19]));
  }

  // The largest packet that fits: its payload ends at byte 2048.
  PackPtr Full = StreamPack(0xE0, {}, -1, Bytes(2048 - 14 - 9, 0x77));
  TkvDVDMPEG2_ElementaryStreamPacket Packet;
  ASSERT_TRUE(Full->GetElementaryStreamPacket(Packet));
  EXPECT_EQ(Packet.PacketData.size(), size_t(2048 - 14 - 9));
  // A padding packet has no extension: its bytes are all payload, and it is of no kind.
  PackPtr Padding = StreamPack(0xBE, {}, -1, {1, 2});
  // StreamPack writes its three extension bytes for this id too, and they count as payload here: 3
  // + 2 = 5.
  ASSERT_TRUE(Padding->GetElementaryStreamPacket(Packet));
  EXPECT_FALSE(Packet.HasExtendedHeader);
  EXPECT_EQ(Packet.PacketDataType, espUnknown);
  EXPECT_EQ(Packet.PacketData.size(), size_t(5));
}

TEST(KVDVDTimeStamps, DecodeReplaceAndOffset) {
  EXPECT_EQ((TkvDVDMPEG2_RawTS{{0x21, 0x00, 0x01, 0x00, 0x01}}).DecodeValue(), 0);
  EXPECT_EQ((TkvDVDMPEG2_RawTS{{0x21, 0x00, 0x05, 0xBF, 0x21}}).DecodeValue(), 90000);
  TkvDVDMPEG2_RawTS TS{{0x31, 0x00, 0x01, 0x00, 0x01}};
  // The top four bits of the first byte are a prefix, not part of the value, so the 3 has to
  // survive while the rest changes.
  TS.ReplaceValue(90000);
  EXPECT_EQ(TS.ToString(), u"31 00 05 BF 21");
  TS.ReplaceValue((int64_t(1) << 33) - 1);  // every value bit and marker set, prefix kept
  EXPECT_EQ(TS.ToString(), u"3F FF FF FF FF");
  EXPECT_EQ(TS.DecodeValue(), (int64_t(1) << 33) - 1);

  // A packet with both stamps: PTS 90000 at p + 9, DTS 0x31 00 05 BF 21 - 3000 at p + 14.
  TkvDVDMPEG2_RawTS DTS{{0x11, 0, 1, 0, 1}};
  DTS.ReplaceValue(87000);
  Bytes Data = kPTS;
  Data.insert(Data.end(), DTS.FBytes, DTS.FBytes + 5);
  // The least and the most stuffing the three-bit count can express.
  for (int Stuffing : {0, 7}) {
    SCOPED_TRACE(Stuffing);
    PackPtr Pack = StreamPack(0xE0, Data, -1, {1, 2}, 0xC0, Stuffing);
    const size_t P = 14 + size_t(Stuffing);
    PkvDVDMPEG2_RawTS PTSPtr, DTSPtr;
    Pack->GetMPEG2TimePtrs(PTSPtr, DTSPtr);
    ASSERT_EQ(reinterpret_cast<uint8_t*>(PTSPtr), Pack->FData + P + 9);
    ASSERT_EQ(reinterpret_cast<uint8_t*>(DTSPtr), Pack->FData + P + 14);
    TkvDVDMPEG2_ElementaryStreamPacket Packet;
    ASSERT_TRUE(Pack->GetElementaryStreamPacket(Packet));
    EXPECT_TRUE(Packet.HasDTS());
    EXPECT_EQ(Packet.GetDTS().DecodeValue(), 87000);

    // Each stamp is judged by itself and changes only if its new value is above zero. The PTS goes
    // from 90000 to 3000.
    Pack->ApplyPTSOffset(-87000);  // the DTS would become 0: it is kept
    EXPECT_EQ(PTSPtr->DecodeValue(), 3000);
    EXPECT_EQ(DTSPtr->DecodeValue(), 87000);
    Pack->ApplyPTSOffset(-5000);  // both would become negative: both kept
    EXPECT_EQ(PTSPtr->DecodeValue(), 3000);
    // 87000 - 5000 is above zero, so the DTS moves, while the PTS would fall from 3000 to -2000
    // and stays.
    EXPECT_EQ(DTSPtr->DecodeValue(), 82000);
    Pack->ApplyPTSOffset(1000);
    EXPECT_EQ(PTSPtr->DecodeValue(), 4000);
    EXPECT_EQ(DTSPtr->DecodeValue(), 83000);
    EXPECT_EQ(PTSPtr->FBytes[0] >> 4, 0x2);
    EXPECT_EQ(DTSPtr->FBytes[0] >> 4, 0x1);
    // The payload starts after nine header bytes and two five-byte stamps, at P + 19.
    EXPECT_EQ(Pack->FData[P + 19], 1);  // the payload is untouched
  }

  // Only a PTS; and a padding packet has none.
  PackPtr Pack = StreamPack(0xBD, kPTS, 0x80, {1, 2, 3, 4});
  PkvDVDMPEG2_RawTS PTSPtr, DTSPtr;
  Pack->GetMPEG2TimePtrs(PTSPtr, DTSPtr);
  EXPECT_NE(PTSPtr, nullptr);
  EXPECT_EQ(DTSPtr, nullptr);
  // The flags announce both stamps and the bytes look like one, so only the stream id tells that
  // there are none.
  PackPtr Padding = StreamPack(0xBE, kPTS, -1, {1}, 0xC0);
  Padding->GetMPEG2TimePtrs(PTSPtr, DTSPtr);
  EXPECT_EQ(PTSPtr, nullptr);
  EXPECT_EQ(DTSPtr, nullptr);
  const TkvRawVOBPack_Raw Before = *Padding;
  Padding->ApplyPTSOffset(1000);
  EXPECT_EQ(std::memcmp(Before.FData, Padding->FData, kDVDSectorSize), 0);
}

// Corrupt packs: flipped bytes over real-looking packs, and chosen lengths at the edges.
// Every answer must stay inside the pack's bytes.
TEST(KVDVDPackFuzz, CorruptPacksAreReadWithinTheirBytes) {
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 Rng(20261228);
  auto Uniform = [&](int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(Rng); };
  std::vector<PackPtr> Seeds;
  Seeds.push_back(NavPack());
  Seeds.push_back(StreamPack(0xE0, kPTS, -1, Bytes(1800, 0x11), 0xC0));
  Seeds.push_back(StreamPack(0xBD, kPTS, 0x80, Bytes(400, 0x22)));
  Seeds.push_back(StreamPack(0xBD, kPTS, 0xA1, Bytes(100, 0x33)));
  Seeds.push_back(StreamPack(0xBD, {}, 0x20, Bytes(1000, 0x44), 0));
  int Accepted = 0;
  for (int Round = 0; Round < 20000; ++Round) {
    // Starts from a fresh copy of a seed, so damage does not pile up over the rounds.
    auto Pack = std::make_unique<TkvRawVOBPack_Raw>(*Seeds[size_t(Round) % Seeds.size()]);
    uint8_t* D = Pack->FData;
    // Only the count changes, the packet stays where it was built. For any count but 0 the reader
    // therefore looks for it at a wrong place.
    D[13] = uint8_t((D[13] & 0xF8) | Uniform(0, 7));
    const int P = 14 + (D[13] & 7);
    switch (Uniform(0, 3)) {
      case 0: Put16(D, size_t(P) + 4, uint16_t(Uniform(0, 2047))); break;
      case 1: D[P + 8] = uint8_t(Uniform(0, 255)); break;
      // The index cannot leave the pack: at most 21 + 9 + 255 = 285.
      case 2: D[P + 9 + D[P + 8]] = uint8_t(Uniform(0, 255)); break;  // the substream byte
      default: break;
    }
    for (int Flips = Uniform(0, 6); Flips > 0; --Flips) D[Uniform(0, 2047)] ^= uint8_t(1 << Uniform(0, 7));
    const int First = 14 + (D[13] & 7);  // a flip may have changed the stuffing

    TkvDVDMPEG2_ElementaryStreamPacket Packet;
    const bool Decoded = Pack->GetElementaryStreamPacket(Packet);
    // Whatever the answer, no header was taken from past the packet's end.
    if (!Packet.ExtHeaderData.empty()) {
      ASSERT_LE(3 + Packet.ExtHeaderData.size(), size_t(Packet.StreamHeader.PacketLength.ToInt32()));
    }
    if (Decoded) {
      ++Accepted;
      // Adds up the decoded parts. Their sum must reach the end stated by the packet length
      // exactly, so no byte is lost or counted twice.
      const size_t Used = size_t(First) + 6 + (Packet.HasExtendedHeader ? 3 : 0) + Packet.ExtHeaderData.size() +
                          (Packet.SubstreamID >= 0 ? 1 : 0) +
                          (Packet.PacketDataType == espLPCM                                     ? 6
                           : Packet.PacketDataType == espAC3 || Packet.PacketDataType == espDTS ? 3
                                                                                                : 0) +
                          Packet.PacketData.size();
      ASSERT_EQ(Used, size_t(First) + 6 + Packet.StreamHeader.PacketLength.ToInt32());
      ASSERT_LE(Used, size_t(kDVDSectorSize));
      ASSERT_EQ(std::memcmp(Packet.PacketData.data(), D + Used - Packet.PacketData.size(), Packet.PacketData.size()),
                0);
      (void)Packet.GetPTS();
      (void)Packet.GetDTS();
    }
    PkvDVD_PCI PCI;
    PkvDVD_DSI DSI;
    if (Pack->GetNavPacketsPtr(PCI, DSI)) {
      const auto* PCIEnd = reinterpret_cast<const uint8_t*>(PCI) + sizeof(TkvDVD_PCI);
      const auto* DSIEnd = reinterpret_cast<const uint8_t*>(DSI) + sizeof(TkvDVD_DSI);
      ASSERT_LE(PCIEnd, D + kDVDSectorSize);
      ASSERT_LE(DSIEnd, D + kDVDSectorSize);
      // Formatting runs over the damaged counts and fields, and a read beyond the heap block is
      // then reported.
      ASSERT_FALSE(PCI->ToString().empty());
      ASSERT_FALSE(DSI->ToString().empty());
    }
    TkvDVDMPEG2_Nav_PCI NavPCI;
    TkvDVDMPEG2_Nav_DSI NavDSI;
    (void)Pack->GetNavPackets(NavPCI, NavDSI);
    // Comes last because it writes into the pack, which the comparisons above need unchanged.
    Pack->ApplyPTSOffset(Uniform(-200000, 200000));
  }
  // The loop reached the decoding, not only the early exits.
  EXPECT_GT(Accepted, 1000);
}

}  // namespace
