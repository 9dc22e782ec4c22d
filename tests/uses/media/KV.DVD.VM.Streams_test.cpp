// Audio and subpicture selection on the authored disc and on a copy whose first title set
// lists its audio streams the other way round.
#include "KV.DVD.VM.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KV.DVD.h"
#include "System.SysUtils.h"
#include "TestDVDCopy.h"

namespace {

using lmrtest::Get32;

struct Player {
  std::unique_ptr<TkvDVDVideo> DVD;
  TkvDVD_VM VM;
  explicit Player(const std::string& Path) : DVD(std::make_unique<TkvDVDVideo>(UTF8ToUTF16(Path))) {
    VM.InsertDVD(DVD.get());
    EXPECT_TRUE(VM.BeginPlayback());
  }
};

std::vector<std::pair<int32_t, std::string>> Tracks(const TkvDVD_VM& VM, int32_t& Active) {
  std::vector<std::pair<int32_t, std::string>> Out;
  Active = -1;
  for (const TkvDVD_VM_AudioTrack& T : VM.NavGetCurrentAudioInfo()) {
    if (T.IsActive) Active = T.PhysicialIndex;
    Out.emplace_back(T.PhysicialIndex, UTF16ToUTF8(T.Attributes.LanguageCode()));
  }
  return Out;
}

TEST(KVDVDVMStreams, AudioSelectionNamesThePhysicalStreamAndItsSubstream) {
  Player P(lmrtest::AuthoredDVDDisc());
  TkvDVD_VM& VM = P.VM;
  ASSERT_TRUE(VM.NavPlayTitle(1, 1));
  int32_t Active;
  EXPECT_EQ(Tracks(VM, Active), (std::vector<std::pair<int32_t, std::string>>{{0, "en"}, {1, "de"}}));
  EXPECT_EQ(Active, 0);
  EXPECT_EQ(VM.NavGetActiveAudioSubstreamID(), 0x80);  // SPRM 1 = 15 falls back to the first entry
  EXPECT_TRUE(VM.NavSetActiveAudioPhysStream(1, false));
  EXPECT_EQ(VM.SPRM().GetRegister(1), 1);
  EXPECT_EQ(VM.NavGetActiveAudioPhysStream(), 1);
  EXPECT_EQ(VM.NavGetActiveAudioSubstreamID(), 0x81);
  EXPECT_FALSE(VM.NavSetActiveAudioPhysStream(1, false));  // already
  EXPECT_FALSE(VM.NavSetActiveAudioPhysStream(5, false));  // no such entry
  Tracks(VM, Active);
  EXPECT_EQ(Active, 1);

  // Title 2 has one MPEG audio stream: no private-stream substream.
  ASSERT_TRUE(VM.NavPlayTitle(2, 1));
  EXPECT_EQ(VM.NavGetActiveAudioPhysStream(), 0);
  EXPECT_EQ(VM.NavGetActiveAudioSubstreamID(), 0);
}

// The attribute table runs parallel to the chain's audio control table, not to the physical
// stream numbers.
TEST(KVDVDVMStreams, AttributesFollowTheControlEntryNotThePhysicalNumber) {
  const std::string VideoTS = lmrtest::CopyVideoTS("dvdvm-audio");
  for (const char* Ext : {".IFO", ".BUP"}) {
    const std::string File = VideoTS + "VTS_01_0" + Ext;
    std::string B;
    {
      std::ifstream In(File, std::ios::binary);
      B.assign(std::istreambuf_iterator<char>(In), {});
    }
    // The title audio attributes start at 0x204, 8 bytes an entry.
    std::swap_ranges(B.begin() + 0x204, B.begin() + 0x20C, B.begin() + 0x20C);
    const size_t PGCI = size_t(Get32(B, 0xCC)) * 2048;
    const size_t Chain = PGCI + Get32(B, PGCI + 12);
    // The audio control table starts at byte 12 of the chain, 2 bytes an entry.
    std::swap_ranges(B.begin() + long(Chain + 12), B.begin() + long(Chain + 14), B.begin() + long(Chain + 14));
    std::ofstream(File, std::ios::binary | std::ios::trunc) << B;
  }
  Player P(VideoTS);
  TkvDVD_VM& VM = P.VM;
  ASSERT_TRUE(VM.NavPlayTitle(1, 1));
  int32_t Active;
  EXPECT_EQ(Tracks(VM, Active), (std::vector<std::pair<int32_t, std::string>>{{1, "de"}, {0, "en"}}));
  EXPECT_EQ(Active, 1);
  EXPECT_EQ(VM.NavGetActiveAudioSubstreamID(), 0x81);
}

TEST(KVDVDVMStreams, SubpictureRegisterChanges) {
  struct Case {
    const char* Name;
    uint16_t Before;
    int32_t Op;  // 0 channel, 1 forced only, 2 all subpictures
    int32_t Channel;
    bool Changed;
    uint16_t After;
  };
  const Case Cases[] = {
      {"channel 62 selects none", 0x41, 0, 62, true, 62},
      {"channel keeps the display flag", 0x41, 0, 3, true, 0x43},
      {"same channel", 0x43, 0, 3, false, 0x43},
      {"channel number masked", 0x40, 0, 0x45, true, 0x45},
      {"forced only clears the flag", 0x41, 1, 0, true, 0x01},
      {"forced only already", 0x01, 1, 0, false, 0x01},
      {"all subpictures sets it", 0x01, 2, 0, true, 0x41},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Player P(lmrtest::AuthoredDVDDisc());
    TkvDVD_VM& VM = P.VM;
    ASSERT_TRUE(VM.NavPlayTitle(1, 1));
    int32_t Goto;
    TkvDVD_VM_LinkTarget Link;
    // SPRM 2 := Before through SetSTN.
    VM.ExecuteCommand(TkvDVD_VM_Instruction{{0x51, 0, 0, 0, uint8_t(0x80 | C.Before), 0, 0, 0}}, Goto, Link);
    ASSERT_EQ(VM.SPRM().GetRegister(2), C.Before & 127);
    const bool R = C.Op == 0   ? VM.NavSetActiveSubpicturesChannel(C.Channel, false)
                   : C.Op == 1 ? VM.NavSetActiveSubpicturesForcedOnly(true, false)
                               : VM.NavSetActiveSubpicturesForcedOnly(false, false);
    EXPECT_EQ(R, C.Changed);
    EXPECT_EQ(VM.SPRM().GetRegister(2), C.After);
    EXPECT_EQ(VM.NavGetActiveSubpicturesForcedOnly(), (C.After & 0x40) == 0);
  }
  // Stream 1 of title 1 is subpicture substream 0x21; stream 0 is 0x20.
  Player P(lmrtest::AuthoredDVDDisc());
  ASSERT_TRUE(P.VM.NavPlayTitle(1, 1));
  ASSERT_TRUE(P.VM.NavSetActiveSubpicturesChannel(1, false));
  EXPECT_EQ(P.VM.NavGetActiveSubpictureSubstreamID(), 0x21);
  const TkvDVD_VM_SubpicTracksInfo Info = P.VM.NavGetCurrentSubpicInfo();
  ASSERT_EQ(Info.Tracks.size(), 2u);
  EXPECT_TRUE(Info.Tracks[1].IsActive);
  ASSERT_TRUE(P.VM.NavSetActiveSubpicturesChannel(0, false));
  EXPECT_EQ(P.VM.NavGetActiveSubpictureSubstreamID(), 0x20);
  EXPECT_TRUE(P.VM.NavSetActiveAngle(2));
  EXPECT_FALSE(P.VM.NavSetActiveAngle(2));
  EXPECT_EQ(P.VM.SPRM().GetRegister(3), 2);
  int32_t Angle = 0, Angles = 0;
  P.VM.NavGetCurrentAngleInfo(Angle, Angles);
  EXPECT_EQ(Angle, 2);
  EXPECT_EQ(Angles, 1);
}

TEST(KVDVDVMStreams, SubpictureAttributesComeFromTheCurrentDomain) {
  Player P(lmrtest::AuthoredDVDDisc());
  // The title menu: one entry at most, none past it.
  ASSERT_EQ(P.VM.State().Domain, dVMG);
  EXPECT_EQ(P.VM.GetSubpictureAttributes(1), nullptr);
  EXPECT_EQ(P.VM.GetSubpictureAttributes(-1), nullptr);
  ASSERT_TRUE(P.VM.NavPlayTitle(1, 1));
  const TkvDVD_T_VOBS_Attributes& T = P.VM.State().VTS->VTSI_MAT().VTST_VOBS_Attributes;
  ASSERT_EQ(T.SubPictureCount, 2);
  for (int32_t i : {0, 1, 31}) EXPECT_EQ(P.VM.GetSubpictureAttributes(i), &T.SubPictureAttributes[i]) << i;
  EXPECT_EQ(P.VM.GetSubpictureAttributes(32), nullptr);
  int32_t Angle = 0, Angles = 0;
  P.VM.NavGetCurrentAngleInfo(Angle, Angles);
  EXPECT_EQ(Angle, 1);
  EXPECT_EQ(Angles, 1);
  // Set 1's root menu lists its own entry.
  ASSERT_TRUE(P.VM.NavMenuCall(mRoot, false));
  ASSERT_EQ(P.VM.State().Domain, dVTSM);
  EXPECT_EQ(P.VM.GetSubpictureAttributes(0), &P.VM.State().VTS->VTSI_MAT().VTSM_VOBS_Attributes.SubPictureAttributes);
  EXPECT_EQ(P.VM.GetSubpictureAttributes(1), nullptr);
}

// The operations title 1's chain forbids: the title menu call (10) and the audio, subpicture
// and angle changes (20-22).
TEST(KVDVDVMStreams, TheChainsProhibitedOperationsRefuseMenuCallsAndStreamChanges) {
  const std::string VideoTS = lmrtest::CopyVideoTS("dvdvm-uops");
  for (const char* Ext : {".IFO", ".BUP"}) {
    const std::string File = VideoTS + "VTS_01_0" + Ext;
    std::string B;
    {
      std::ifstream In(File, std::ios::binary);
      B.assign(std::istreambuf_iterator<char>(In), {});
    }
    const size_t PGCI = size_t(Get32(B, 0xCC)) * 2048;
    const size_t Chain = PGCI + Get32(B, PGCI + 12);
    ASSERT_EQ(Get32(B, Chain + 8), 0u);
    lmrtest::Put32(B, Chain + 8, 1u << 10 | 1u << 20 | 1u << 21 | 1u << 22);
    std::ofstream(File, std::ios::binary | std::ios::trunc) << B;
  }
  Player P(VideoTS);
  TkvDVD_VM& VM = P.VM;
  ASSERT_TRUE(VM.NavPlayTitle(1, 1));
  // The set is renewed at each NAV pack: deliver up to title 1's first one.
  const uint8_t* Pack = nullptr;
  int32_t Size = 0;
  TkvDVD_VM_Pack_Status Status = psError;
  for (int i = 0; i < 1000 && !(Status == psNav && VM.State().Domain == dVTS); ++i)
    ASSERT_TRUE(VM.NavGetNextPack(Pack, Size, Status, false));
  ASSERT_EQ(Status, psNav);
  ASSERT_TRUE(VM.NavGetProhibitedUOPS().IsProhibited(10));

  EXPECT_FALSE(VM.NavGetAllowedMenuCalls().Contains(mTitle));
  EXPECT_TRUE(VM.NavGetAllowedMenuCalls().Contains(mRoot));
  const uint16_t Audio = VM.SPRM().GetRegister(1), Subpicture = VM.SPRM().GetRegister(2),
                 Angle = VM.SPRM().GetRegister(3);
  EXPECT_FALSE(VM.NavSetActiveAudioPhysStream(1, false));
  EXPECT_FALSE(VM.NavSetActiveSubpicturesChannel(1, false));
  EXPECT_FALSE(VM.NavSetActiveSubpicturesForcedOnly(!VM.NavGetActiveSubpicturesForcedOnly(), false));
  EXPECT_FALSE(VM.NavSetActiveAngle(2));
  EXPECT_EQ(VM.SPRM().GetRegister(1), Audio);
  EXPECT_EQ(VM.SPRM().GetRegister(2), Subpicture);
  EXPECT_EQ(VM.SPRM().GetRegister(3), Angle);
  EXPECT_FALSE(VM.NavMenuCall(mTitle, false));
  EXPECT_EQ(VM.State().Domain, dVTS);
  // Forced, the streams change and the menu is called.
  EXPECT_TRUE(VM.NavSetActiveAudioPhysStream(1, true));
  EXPECT_EQ(VM.SPRM().GetRegister(1), 1);
  EXPECT_TRUE(VM.NavSetActiveSubpicturesChannel(1, true));
  EXPECT_EQ(VM.SPRM().GetRegister(2) & 63, 1);
  EXPECT_TRUE(VM.NavMenuCall(mTitle, true));
  EXPECT_EQ(VM.State().Domain, dVMG);
  EXPECT_EQ(VM.State().Resume.VTSNum, 1);
}

}  // namespace
