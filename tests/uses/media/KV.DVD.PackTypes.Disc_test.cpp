// Every pack of the authored disc's VOB files: the navigation packs against the reference
// reader's navRead_PCI/navRead_DSI and the VOBU maps, the other packs by their streams.
#include <dvdread/nav_read.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "KV.DVD.PackTypes.h"
#include "KV.DVD.Types.h"
#include "KV.DVD.VOB.h"
#include "System.Classes.h"
#include "TestDVDDisc.h"
#include "TestRoot.h"

namespace {

// Copies the eight command bytes into a vector so that EXPECT_EQ compares and prints contents, not
// addresses.
std::vector<uint8_t> Bytes8(const uint8_t* B) { return std::vector<uint8_t>(B, B + 8); }

// Compares the raw bytes without decoding the BCD digits; the last byte also carries the frame
// rate bits.
void ExpectTimeEqual(const TkvDVD_PlaybackTime& Ours, const dvd_time_t& Theirs, const std::string& Label) {
  EXPECT_EQ(Ours.FBytes[0], Theirs.hour) << Label;
  EXPECT_EQ(Ours.FBytes[1], Theirs.minute) << Label;
  EXPECT_EQ(Ours.FBytes[2], Theirs.second) << Label;
  EXPECT_EQ(Ours.FBytes[3], Theirs.frame_u) << Label;
}

// A domain's VOB files and the VOBU map of its information file.
struct TDomain {
  // Name serves only as a label in failure messages. TitleSet 0 stands for the video manager.
  const char* Name;
  int TitleSet;
  bool Menu;
  // (kind, stream index) of the elementary packets it must hold; MPEG streams have no index.
  std::vector<std::pair<TkvDVDMPEG2_ElementaryStreamPacketType, int>> Streams;
  // The button count expected in each navigation pack of the domain; zero for titles.
  int Buttons;
};

const TDomain kDomains[] = {
    {"video manager menu", 0, true, {{espM2V, -1}, {espSubpicture, 0}}, 3},
    {"set 1 menu", 1, true, {{espM2V, -1}, {espSubpicture, 0}}, 3},
    {"set 1 titles", 1, false, {{espM2V, -1}, {espAC3, 0}, {espAC3, 1}, {espSubpicture, 0}, {espSubpicture, 1}}, 0},
    {"set 2 titles", 2, false, {{espM2V, -1}, {espMP2, -1}}, 0},
};

// Reads the domain's information file: the management table at the start gives the sector of the
// VOBU map, and the map is parsed from there. The menu and the titles of one set share a file but
// have separate maps.
TkvDVD_VOBU_ADMAP VOBUMapOf(const TDomain& D) {
  char Name[16];
  if (D.TitleSet == 0)
    std::strcpy(Name, "VIDEO_TS.IFO");
  else
    snprintf(Name, sizeof Name, "VTS_%02d_0.IFO", D.TitleSet);
  const std::string Bytes = lmrtest::ReadFileBytes(lmrtest::AuthoredVideoTS() + Name);
  TBytesStream S(TBytes(Bytes.begin(), Bytes.end()));
  uint32_t Sector = 0;
  if (D.TitleSet == 0) {
    TkvDVD_VMGM_MAT MAT;
    // EXPECT is used because the fatal ASSERT macros need a function that returns void.
    EXPECT_TRUE(MAT.ReadFromStream(S));
    Sector = MAT.VMGM_VOBU_ADMAP_Sector;
  } else {
    TkvDVD_VTSI_MAT MAT;
    EXPECT_TRUE(MAT.ReadFromStream(S));
    Sector = D.Menu ? MAT.VTSM_VOBU_ADMAP_Sector : MAT.VTS_VOBU_ADMAP_Sector;
  }
  TkvDVD_VOBU_ADMAP Map;
  // Sectors count from the start of the information file at 2048 bytes each, so sector 3 begins at
  // byte 6144.
  S.SetPosition(int64_t(Sector) * 2048);
  Map.InitFromStream(S);
  return Map;
}

std::unique_ptr<TkvDVD_VTS_VOB> VOBOf(const TDomain& D) {
  const String Folder = UTF8ToUTF16(lmrtest::AuthoredVideoTS());
  return D.Menu ? TkvDVD_VTS_VOB::CreateForMenu(Folder, D.TitleSet)
                : TkvDVD_VTS_VOB::CreateForTitles(Folder, D.TitleSet);
}

// Decodes one navigation pack with both readers and compares them field by field. A failed ASSERT
// leaves only this helper, and the caller goes on with the next sector.
void ExpectNavPackEqual(const TkvRawVOBPack_Raw& Pack, int64_t Sector, int Buttons, const std::string& Label) {
  PkvDVD_PCI PCI = nullptr;
  PkvDVD_DSI DSI = nullptr;
  ASSERT_TRUE(Pack.GetNavPacketsPtr(PCI, DSI)) << Label;
  // Views into the pack: the PCI 45 bytes in, the DSI 1031.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(PCI) - Pack.FData, 45) << Label;
  // 45 and 1031 are 0x2d and 0x407, the same places handed to the reference reader below.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(DSI) - Pack.FData, 1031) << Label;
  // The reference reader gets its own copy, so nothing it does can alter the pack that PCI and DSI
  // point into.
  uint8_t Copy[kDVDSectorSize];
  std::memcpy(Copy, Pack.FData, sizeof Copy);
  pci_t RefPCI;
  dsi_t RefDSI;
  navRead_PCI(&RefPCI, Copy + 0x2d);
  navRead_DSI(&RefDSI, Copy + 0x407);

  const auto& GI = PCI->PCI_GI;
  // The pack stores its own sector number, which must equal its index within the domain's VOB
  // files.
  EXPECT_EQ(GI.NV_PCK_LBN.ToInt64(), Sector) << Label;
  EXPECT_EQ(GI.NV_PCK_LBN.ToInt64(), RefPCI.pci_gi.nv_pck_lbn) << Label;
  EXPECT_EQ(GI.VOBU_CAT.ToInt32(), RefPCI.pci_gi.vobu_cat) << Label;
  EXPECT_EQ(GI.VOBU_S_PTM.ToInt64(), RefPCI.pci_gi.vobu_s_ptm) << Label;
  EXPECT_EQ(GI.VOBU_E_PTM.ToInt64(), RefPCI.pci_gi.vobu_e_ptm) << Label;
  EXPECT_EQ(GI.VOBU_SE_E_PTM.ToInt64(), RefPCI.pci_gi.vobu_se_e_ptm) << Label;
  EXPECT_LT(GI.VOBU_S_PTM.ToInt64(), GI.VOBU_E_PTM.ToInt64()) << Label;
  ExpectTimeEqual(GI.C_ELTM, RefPCI.pci_gi.e_eltm, Label);

  const auto& HL = PCI->HLI.HLI_GI;
  EXPECT_EQ(HL.HLI_SS.ToInt32(), RefPCI.hli.hl_gi.hli_ss) << Label;
  EXPECT_EQ(HL.HLI_S_PTM.ToInt64(), RefPCI.hli.hl_gi.hli_s_ptm) << Label;
  EXPECT_EQ(HL.HLI_E_PTM.ToInt64(), RefPCI.hli.hl_gi.hli_e_ptm) << Label;
  EXPECT_EQ(HL.BTN_NS, RefPCI.hli.hl_gi.btn_ns) << Label;
  EXPECT_EQ(HL.BTN_NS, Buttons) << Label;
  EXPECT_EQ(HL.FOSL_BTNN, RefPCI.hli.hl_gi.fosl_btnn) << Label;
  for (int B = 0; B < HL.BTN_NS; ++B) {
    const btni_t& R = RefPCI.hli.btnit[B];
    // TRect ends one past the last pixel while the reference stores the last pixel itself, hence
    // the - 1 on Right and Bottom.
    const TRect Rect = PCI->HLI.BTNI.ButtonRect(B);
    const std::string Button = Label + " button " + std::to_string(B + 1);
    EXPECT_EQ(Rect.Left, int(R.x_start)) << Button;
    EXPECT_EQ(Rect.Right - 1, int(R.x_end)) << Button;
    EXPECT_EQ(Rect.Top, int(R.y_start)) << Button;
    EXPECT_EQ(Rect.Bottom - 1, int(R.y_end)) << Button;
    // Direction 0 is up and 1 is down. B counts from 0, but the neighbours are button numbers from
    // 1.
    EXPECT_EQ(PCI->HLI.BTNI.ButtonAdjacent(B, 0), int(R.up)) << Button;
    EXPECT_EQ(PCI->HLI.BTNI.ButtonAdjacent(B, 1), int(R.down)) << Button;
    EXPECT_EQ(PCI->HLI.BTNI.ButtonColorNumber(B), int(R.btn_coln)) << Button;
    EXPECT_EQ(Bytes8(PCI->HLI.BTNI.ButtonCommand(B).FBytes), Bytes8(R.cmd.bytes)) << Button;
  }
  for (int C = 0; C < 3; ++C)
    for (int M = 0; M < 2; ++M) {
      // The bytes are joined most significant first, to match the reference value, which is
      // already a host integer.
      const uint8_t* V = PCI->HLI.BTN_COLIT.Colors[C][M].FBytes;
      EXPECT_EQ((uint32_t(V[0]) << 24) | (V[1] << 16) | (V[2] << 8) | V[3], RefPCI.hli.btn_colit.btn_coli[C][M])
          << Label;
    }

  const auto& DGI = DSI->DSI_GI;
  EXPECT_EQ(DGI.NV_PCK_LBN.ToInt64(), Sector) << Label;
  EXPECT_EQ(DGI.NV_PCK_SCR.ToInt64(), RefDSI.dsi_gi.nv_pck_scr) << Label;
  EXPECT_EQ(DGI.VOBU_EA.ToInt64(), RefDSI.dsi_gi.vobu_ea) << Label;
  EXPECT_EQ(DGI.VOBU_1STREF_EA.ToInt64(), RefDSI.dsi_gi.vobu_1stref_ea) << Label;
  EXPECT_EQ(DGI.VOBU_VOB_IDN.ToInt32(), RefDSI.dsi_gi.vobu_vob_idn) << Label;
  EXPECT_EQ(DGI.VOBU_C_IDN, RefDSI.dsi_gi.vobu_c_idn) << Label;
  ExpectTimeEqual(DGI.C_ELTM, RefDSI.dsi_gi.c_eltm, Label);
  EXPECT_EQ(DSI->VOBU_SRI.NV.ToInt64(), RefDSI.vobu_sri.next_vobu) << Label;
  EXPECT_EQ(DSI->VOBU_SRI.PV.ToInt64(), RefDSI.vobu_sri.prev_vobu) << Label;
  EXPECT_EQ(DSI->SML_PBI.VOB_V_S_PTM.ToInt64(), RefDSI.sml_pbi.vob_v_s_s_ptm) << Label;
  EXPECT_EQ(DSI->SML_PBI.VOB_V_E_PTM.ToInt64(), RefDSI.sml_pbi.vob_v_e_e_ptm) << Label;
}

TEST(KVDVDAuthoredPacks, EveryPackOfEveryDomainDecodes) {
  for (const TDomain& D : kDomains) {
    const TkvDVD_VOBU_ADMAP Map = VOBUMapOf(D);
    // The sectors at which the information file says a VOBU starts; they are compared below with
    // the navigation packs actually found.
    std::vector<int64_t> VOBUs;
    for (const auto& S : Map.FStartSectors) VOBUs.push_back(S.ToInt64());
    ASSERT_FALSE(VOBUs.empty()) << D.Name;
    auto VOB = VOBOf(D);
    std::vector<int64_t> NavSectors;
    std::map<std::pair<TkvDVDMPEG2_ElementaryStreamPacketType, int>, int> Streams;
    int Stamped = 0;
    for (int64_t Sector = 0; Sector < VOB->SectorCount(); ++Sector) {
      TkvRawVOBPack_Raw Pack = VOB->GetRawPack(Sector);
      const std::string Label = std::string(D.Name) + " sector " + std::to_string(Sector);
      PkvDVD_PCI PCI;
      PkvDVD_DSI DSI;
      // A pack is tried as a navigation pack first; if it is not one, it must decode as an
      // elementary stream packet.
      if (Pack.GetNavPacketsPtr(PCI, DSI)) {
        NavSectors.push_back(Sector);
        ExpectNavPackEqual(Pack, Sector, D.Buttons, Label);
        continue;
      }
      TkvDVDMPEG2_ElementaryStreamPacket P;
      ASSERT_TRUE(Pack.GetElementaryStreamPacket(P)) << Label;
      // Counts packets by kind and index, so two AC-3 tracks are kept apart.
      ++Streams[{P.PacketDataType, P.ProgramStreamIndex}];
      // The kind follows from the stream and substream numbers.
      const int Id = P.StreamHeader.StreamID;
      switch (P.PacketDataType) {
        case espM2V: EXPECT_EQ(Id, 0xE0) << Label; break;
        case espMP2: EXPECT_EQ(Id, 0xC0) << Label; break;
        case espAC3: EXPECT_EQ(P.SubstreamID, 0x80 + P.ProgramStreamIndex) << Label; break;
        case espSubpicture: EXPECT_EQ(P.SubstreamID, 0x20 + P.ProgramStreamIndex) << Label; break;
        default: ADD_FAILURE() << Label << " stream " << Id << " substream " << P.SubstreamID;
      }
      // The payload ends the packet: 6 header bytes + its length.
      const size_t Header = P.HasExtendedHeader ? 3 + P.ExtHeaderData.size() : 0;
      // Private streams spend one byte on the substream number and AC-3 three more. With 5 bytes
      // of header data, an AC-3 packet has 3 + 5 + 1 + 3 = 12 bytes before its payload, and
      // header, substream bytes and payload together must fill the packet length.
      const size_t Sub = P.SubstreamID >= 0 ? 1 + (P.PacketDataType == espAC3 ? 3 : 0) : 0;
      EXPECT_EQ(Header + Sub + P.PacketData.size(), size_t(P.StreamHeader.PacketLength.ToInt32())) << Label;
      // The time stamp is reached in two ways, by pointer into the raw pack and through the
      // decoded packet. Both must agree on whether there is one and on its value.
      PkvDVDMPEG2_RawTS PTS, DTS;
      Pack.GetMPEG2TimePtrs(PTS, DTS);
      EXPECT_EQ(PTS != nullptr, P.HasPTS()) << Label;
      if (PTS) {
        ++Stamped;
        EXPECT_EQ(PTS->DecodeValue(), P.GetPTS().DecodeValue()) << Label;
      }
    }
    // Equality in both content and order catches a missed navigation pack as well as a wrongly
    // recognised one.
    EXPECT_EQ(NavSectors, VOBUs) << D.Name << ": the navigation packs are the VOBU starts";
    for (const auto& S : D.Streams) EXPECT_GT(Streams[S], 0) << D.Name << " kind " << int(S.first) << "/" << S.second;
    // The lookups above insert missing streams with a count of 0, so a larger size here means that
    // a stream outside the domain's list turned up.
    EXPECT_EQ(Streams.size(), D.Streams.size()) << D.Name;
    // Without a stamped packet the PTS comparison above would never have run.
    EXPECT_GT(Stamped, 0) << D.Name;
  }
}

// The menus' buttons as authored: the rectangles, each down to the next, and their commands.
TEST(KVDVDAuthoredPacks, MenuButtonsAsAuthored) {
  for (const TDomain& D : kDomains) {
    if (!D.Menu) continue;
    auto VOB = VOBOf(D);
    // The first VOBU's navigation pack is enough here; the test above already checks the button
    // count in each of them.
    const TkvRawVOBPack_Raw Pack = VOB->GetRawPack(VOBUMapOf(D).FStartSectors[0].ToInt64());
    PkvDVD_PCI PCI;
    PkvDVD_DSI DSI;
    ASSERT_TRUE(Pack.GetNavPacketsPtr(PCI, DSI));
    const auto& Buttons = PCI->HLI.BTNI;
    for (int B = 0; B < 3; ++B) {
      const TRect R = Buttons.ButtonRect(B);
      EXPECT_EQ(R.Left, 100) << D.Name;
      EXPECT_EQ(R.Top, 100 + 100 * B) << D.Name;
      // The authored right edge is 300, the last pixel included, so the exclusive edge is 301; the
      // bottom edge follows the same rule.
      EXPECT_EQ(R.Right, 300 + 1) << D.Name;
      EXPECT_EQ(R.Bottom, 160 + 100 * B + 1) << D.Name;
      // Down leads to the next button, numbered from 1: button 1 to 2 and 2 to 3. The last button
      // points to itself.
      EXPECT_EQ(Buttons.ButtonAdjacent(B, 1), B < 2 ? B + 2 : B + 1) << D.Name;
    }
    // The dump lists each button's command: "jump title 1;", "jump title 2;", "jump titleset 1
    // menu;" in the title menu, "resume;", "jump vmgm menu 1;", "jump title 1 chapter 2;" in the
    // root menu.
    const char16_t* const kTitleMenu[] = {u"30 02 00 00 00 01 00 00  JumpTT", u"30 02 00 00 00 02 00 00  JumpTT",
                                          u"30 06 00 01 01 83 00 00  JumpSS_VTSM"};
    const char16_t* const kRootMenu[] = {u"20 01 00 00 00 00 00 10  RSM", u"30 06 00 01 00 C0 00 00  JumpSS_VMGM_PGC",
                                         u"30 05 00 02 00 01 00 00  JumpVTS_PTT"};
    const String Text = PCI->ToString();
    for (int B = 0; B < 3; ++B) {
      const String Command = (D.TitleSet == 0 ? kTitleMenu : kRootMenu)[B];
      EXPECT_EQ(Buttons.ButtonCommand(B).ToString(), Command) << D.Name;
      EXPECT_NE(Text.find(u"AutoAction: False " + Command), String::npos) << D.Name;
    }
  }
}

// Real packs with flipped bytes and chosen lengths (packet lengths up to 2047, header data
// up to 255, stuffing up to 7), each in an exactly 2048-byte heap block: a decoded packet
// lies inside the pack, and nothing outside the block is touched (the sanitizer build
// checks that).
TEST(KVDVDAuthoredPacks, DamagedPacksStayInsideTheirBytes) {
  std::vector<TkvRawVOBPack_Raw> Packs;
  for (const TDomain& D : kDomains) {
    auto VOB = VOBOf(D);
    for (int64_t Sector = 0; Sector < VOB->SectorCount(); ++Sector) Packs.push_back(VOB->GetRawPack(Sector));
  }
  std::mt19937 Rng(2048);
  int Decoded = 0, Refused = 0;
  for (int Round = 0; Round < 20000; ++Round) {
    auto Block = std::make_unique<TkvRawVOBPack_Raw>(Packs[Rng() % Packs.size()]);
    uint8_t* B = Block->FData;
    // The low three bits of byte 13 give the number of stuffing bytes after the 14-byte pack
    // header. With 3 of them the first packet starts at byte 17.
    const int First = 14 + (B[13] & 7);
    switch (Rng() % 4) {
      case 0: B[13] = uint8_t((B[13] & 0xF8) | (Rng() % 8)); break;
      // The largest length, 7 * 256 + 255 = 2047, reaches beyond the 2048-byte pack once the start
      // and the 6 header bytes are added, so oversized packets do occur.
      case 1: B[First + 4] = uint8_t(Rng() % 8), B[First + 5] = uint8_t(Rng()); break;  // length <= 2047
      case 2: B[First + 8] = uint8_t(Rng()); break;                                     // header data <= 255
      default: break;
    }
    const int Flips = int(Rng() % 4);
    // Flips stay within the first 64 bytes, where the pack and packet headers lie.
    for (int F = 0; F < Flips; ++F) B[Rng() % 64] ^= uint8_t(1u << (Rng() % 8));
    PkvDVD_PCI PCI;
    PkvDVD_DSI DSI;
    if (Block->GetNavPacketsPtr(PCI, DSI)) (void)PCI->ToString(), (void)DSI->ToString();
    TkvDVDMPEG2_ElementaryStreamPacket P;
    if (Block->GetElementaryStreamPacket(P)) {
      ++Decoded;
      // Worked out again, because the damage may have changed byte 13 after First was computed.
      const int Start = 14 + (B[13] & 7);
      EXPECT_LE(Start + 6 + P.StreamHeader.PacketLength.ToInt32(), kDVDSectorSize);
      EXPECT_LE(P.ExtHeaderData.size() + P.PacketData.size(), size_t(P.StreamHeader.PacketLength.ToInt32()));
    } else {
      ++Refused;
    }
    // Both pointers start uninitialised, so the call has to set them even for a pack that was
    // refused above; null means there is no stamp.
    PkvDVDMPEG2_RawTS PTS, DTS;
    Block->GetMPEG2TimePtrs(PTS, DTS);
    for (auto* TS : {PTS, DTS})
      if (TS) {
        const auto* At = reinterpret_cast<const uint8_t*>(TS);
        // The whole stamp has to fit in the pack, not just its first byte.
        EXPECT_TRUE(At >= B && At + sizeof(TkvDVDMPEG2_RawTS) <= B + kDVDSectorSize);
      }
    // Shifts by up to one second either way at 90000 ticks per second. It comes last because it
    // may rewrite stamps that the checks above have read.
    Block->ApplyPTSOffset(int64_t(Rng() % 180000) - 90000);
  }
  // Both outcomes must be frequent, so that neither the accepting nor the refusing path goes
  // untested.
  EXPECT_GT(Decoded, 5000);
  EXPECT_GT(Refused, 1000);
}

}  // namespace
