// Positioning within a chain of the authored disc by time (through the time map, and NAV
// pack by NAV pack) and by block, against the VOBU times read from the disc's own NAV packs.
#include "KV.DVD.VM.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DVDTestPlayer.h"
#include "KV.DVD.VTS.h"
#include "KV.DVD.h"
#include "System.SysUtils.h"
#include "TestDVDCopy.h"

namespace {

using Player = lmrtest::TDVDTestPlayer;

struct VOBU {
  int64_t Sector, Time;
};

// Every VOBU of the chain's cells with its start on the chain's time line, from the NAV packs.
std::vector<VOBU> ChainVOBUs(TkvDVDVideo& DVD, const TkvDVD_VM& VM) {
  std::vector<VOBU> Out;
  const TkvDVD_PGC& PGC = *VM.State().ProgramChain;
  std::unique_ptr<TkvDVD_VTS_VOB> VOB = DVD.CreateVOB(VM.State().VTSNum, dVTS);
  int64_t CellStart = 0;
  for (const TkvDVD_PGC_CellPlayback& C : PGC.FCellPlayback) {
    for (int64_t S = C.FirstVOBUStartSector.ToInt64(); S <= C.LastVOBUStartSector.ToInt64();) {
      TkvRawVOBPack_Raw Raw = VOB->GetRawPack(S);
      PkvDVD_PCI PCI;
      PkvDVD_DSI DSI;
      if (!Raw.GetNavPacketsPtr(PCI, DSI)) {
        ADD_FAILURE() << "no NAV pack at " << S;
        break;
      }
      Out.push_back({S, CellStart + DSI->DSI_GI.C_ELTM.AsPTS()});
      const uint32_t Next = DSI->VOBU_SRI.NV.ToUInt32() & 0x3FFFFFFF;
      if (Next == 0x3FFFFFFF || Next == 0) break;
      S += Next;
    }
    CellStart += C.PlaybackTime.AsPTS();
  }
  return Out;
}

TEST(KVDVDVMPositioning, TimeSeeksLandOnTheLastVOBUAtOrBeforeTheTime) {
  Player P(lmrtest::AuthoredDVDDisc());
  TkvDVD_VM& VM = P.VM;
  P.Next();
  ASSERT_TRUE(VM.NavPlayTitle(1, 1));
  ASSERT_TRUE(VM.NavCanSafelySetPGCPosition());
  const std::vector<VOBU> VOBUs = ChainVOBUs(*P.DVD, VM);
  ASSERT_GT(VOBUs.size(), 5u);
  const int64_t Unit = int64_t(VM.State().PGCTimeMap->FHeader.TimeUnit) * 90000;
  ASSERT_GT(Unit, 0);
  const int64_t Seeks[] = {0, Unit - 1, 225000, 810000, INT64_MAX};
  for (int64_t Seek : Seeks) {
    SCOPED_TRACE(Seek);
    int64_t Expected = VOBUs[0].Time;
    for (const VOBU& V : VOBUs)
      if (V.Time <= Seek) Expected = V.Time;
    int64_t NewPTS = -2;
    ASSERT_TRUE(VM.NavSetPGCPosition(Seek, NewPTS, true, true));
    EXPECT_EQ(NewPTS, Expected);
    // The chosen VOBU is where delivery restarts.
    const TkvDVD_PGC_CellPlayback& C = VM.State().ProgramChain->FCellPlayback[size_t(VM.State().CellNum) - 1];
    const int64_t Sector = C.FirstVOBUStartSector.ToInt64() + VM.State().CellBlock;
    bool Known = false;
    for (const VOBU& V : VOBUs) Known |= V.Sector == Sector && V.Time == NewPTS;
    EXPECT_TRUE(Known) << Sector;
  }
  // Without the walk, the time map's unit.
  int64_t NewPTS = -2;
  ASSERT_TRUE(VM.NavSetPGCPosition(2 * Unit + 5, NewPTS, true, false));
  EXPECT_EQ(NewPTS, 2 * Unit);
  ASSERT_TRUE(VM.NavSetPGCPosition(Unit - 1, NewPTS, true, false));
  EXPECT_EQ(NewPTS, 0);
  EXPECT_EQ(VM.State().CellNum, 1);
  EXPECT_EQ(VM.State().CellBlock, 0);
}

// Set 1 without its time map: a time seek cannot be trusted and starts at the first VOBU.
TEST(KVDVDVMPositioning, WithoutATimeMapSeeksStartAtTheFirstVOBU) {
  const std::string VideoTS = lmrtest::CopyVideoTS("dvdvm-tmap");
  for (const char* Ext : {".IFO", ".BUP"}) {
    const std::string File = VideoTS + "VTS_01_0" + Ext;
    std::string B;
    {
      std::ifstream In(File, std::ios::binary);
      B.assign(std::istreambuf_iterator<char>(In), {});
    }
    // The time map table's sector in the title set's header.
    ASSERT_NE(lmrtest::Get32(B, 0xD4), 0u);
    lmrtest::Put32(B, 0xD4, 0);
    std::ofstream(File, std::ios::binary | std::ios::trunc) << B;
  }
  Player P(VideoTS);
  TkvDVD_VM& VM = P.VM;
  P.Next();
  ASSERT_TRUE(VM.NavPlayTitle(1, 1));
  EXPECT_FALSE(VM.NavCanSafelySetPGCPosition());
  const std::vector<VOBU> VOBUs = ChainVOBUs(*P.DVD, VM);
  ASSERT_GT(VOBUs.size(), 5u);
  for (int64_t Seek : {int64_t(0), int64_t(225000), int64_t(810000)}) {
    SCOPED_TRACE(Seek);
    int64_t NewPTS = -2;
    ASSERT_TRUE(VM.NavSetPGCPosition(Seek, NewPTS, true, false));
    EXPECT_EQ(NewPTS, 0);
    EXPECT_EQ(VM.State().CellNum, 1);
    EXPECT_EQ(VM.State().CellBlock, 0);
    // The walk starts there too and, as it never leaves its cell, stays in cell 1 on one of
    // its VOBUs at or before the time.
    ASSERT_TRUE(VM.NavSetPGCPosition(Seek, NewPTS, true, true));
    EXPECT_EQ(VM.State().CellNum, 1);
    EXPECT_LE(NewPTS, Seek);
    const TkvDVD_PGC_CellPlayback& C = VM.State().ProgramChain->FCellPlayback[0];
    const int64_t Sector = C.FirstVOBUStartSector.ToInt64() + VM.State().CellBlock;
    bool Known = false;
    for (const VOBU& V : VOBUs) Known |= V.Sector == Sector && V.Time == NewPTS;
    EXPECT_TRUE(Known) << Sector;
  }
}

TEST(KVDVDVMPositioning, BlockPositionFollowsTheDeliveryAndSeeksStayInTheChain) {
  Player P(lmrtest::AuthoredDVDDisc());
  TkvDVD_VM& VM = P.VM;
  P.Next();
  ASSERT_TRUE(VM.NavPlayTitle(1, 1));
  int64_t Block = 0, Count = 0;
  EXPECT_FALSE(VM.NavGetBlockPosition(Block, Count, true));  // the hop is not delivered yet
  EXPECT_EQ(P.Next(), psHop);
  P.ToNav();
  ASSERT_TRUE(VM.NavGetBlockPosition(Block, Count, true));
  EXPECT_EQ(Block, 0);
  EXPECT_EQ(Count, VM.State().ProgramChainLayout.TotalBlockCount);

  int64_t NewBlock = 0;
  EXPECT_FALSE(VM.NavSetBlockPosition(0, soEnd, true, NewBlock));
  EXPECT_FALSE(VM.NavSetBlockPosition(Count, soBeginning, true, NewBlock));
  EXPECT_FALSE(VM.NavSetBlockPosition(-1, soBeginning, true, NewBlock));
  const int32_t Hops = VM.State().HopTracking;
  // Into the chain's middle, counted from its end.
  const int64_t Target = Count - Count / 2;
  ASSERT_TRUE(VM.NavSetBlockPosition(Count / 2, soEnd, true, NewBlock));
  EXPECT_EQ(VM.State().HopTracking, Hops + 8192);
  const std::vector<TkvDVD_VM_Cell_Layout>& Cells = VM.State().ProgramChainLayout.Cells;
  int32_t Expected = 0;
  for (size_t i = 0; i < Cells.size(); ++i)
    if (Cells[i].StartingBlock <= Target) Expected = int32_t(i) + 1;
  const int32_t Last = VM.State().CellNum;
  EXPECT_EQ(Last, Expected);
  EXPECT_EQ(NewBlock, Cells[size_t(Last) - 1].StartingSector);
  EXPECT_FALSE(VM.NavGetBlockPosition(Block, Count, true));
  EXPECT_EQ(P.Next(), psHop);
  P.ToNav();
  ASSERT_TRUE(VM.NavGetBlockPosition(Block, Count, true));
  const TkvDVD_VM_Cell_Layout& L = Cells[size_t(Last) - 1];
  EXPECT_EQ(Block, L.StartingBlock + VM.State().CellBlock);
  // The VOBU that holds the target: at or before it, within a VOBU's length.
  EXPECT_LE(Block, Target);
  EXPECT_GT(Block, Target - 1000);
  // From the current block: forward by 0 stays in place.
  ASSERT_TRUE(VM.NavSetBlockPosition(0, soCurrent, true, NewBlock));
  EXPECT_EQ(VM.State().CellNum, Last);
}

// Title 1 ends its title set, so its chain's last VOBU is the last entry of the set's VOBU address
// map, which gives no end for it: a block seek into that VOBU (its first block, its middle, the
// chain's last block) lands on it, and one into the VOBU before still lands there.
TEST(KVDVDVMPositioning, ABlockSeekIntoTheLastVOBULandsOnIt) {
  Player P(lmrtest::AuthoredDVDDisc());
  TkvDVD_VM& VM = P.VM;
  P.Next();
  ASSERT_TRUE(VM.NavPlayTitle(1, 1));
  EXPECT_EQ(P.Next(), psHop);
  P.ToNav();
  int64_t Block = 0, Count = 0;
  ASSERT_TRUE(VM.NavGetBlockPosition(Block, Count, true));
  const TkvDVD_PGC& PGC = *VM.State().ProgramChain;
  const int32_t Cells = int32_t(PGC.FCellPlayback.size());
  const TkvDVD_PGC_CellPlayback& Last = PGC.FCellPlayback.back();
  const int64_t LastStart = Last.LastVOBUStartSector.ToInt64(), FirstStart = Last.FirstVOBUStartSector.ToInt64();
  const TkvDVD_VOBU_ADMAP& Map = VM.State().VTS->VTS_VOBU_ADMAP();
  ASSERT_GT(Map.Count(), 2);
  ASSERT_EQ(Map.FStartSectors.back().ToInt64(), LastStart);
  const int64_t PrevStart = Map.FStartSectors[size_t(Map.Count()) - 2].ToInt64();
  ASSERT_GE(PrevStart, FirstStart) << "the last cell has one VOBU";
  // The chain-relative block of the last VOBU's start, and of the one before.
  const int64_t LastBlock = Count - (Last.LastVOBUEndSector.ToInt64() - FirstStart + 1) + (LastStart - FirstStart);
  const int64_t PrevBlock = LastBlock - (LastStart - PrevStart);
  const struct {
    int64_t Target, Lands;
  } Seeks[] = {{LastBlock, LastBlock},
               {(LastBlock + Count) / 2, LastBlock},
               {Count - 1, LastBlock},
               {LastBlock - 1, PrevBlock},
               {PrevBlock, PrevBlock}};
  for (const auto& S : Seeks) {
    SCOPED_TRACE(S.Target);
    int64_t NewBlock = 0;
    ASSERT_TRUE(VM.NavSetBlockPosition(Count - S.Target, soEnd, true, NewBlock));
    EXPECT_EQ(VM.State().CellNum, Cells);
    EXPECT_EQ(NewBlock, FirstStart);
    EXPECT_EQ(P.Next(), psHop);
    P.ToNav();
    ASSERT_TRUE(VM.NavGetBlockPosition(Block, Count, true));
    EXPECT_EQ(Block, S.Lands);
  }
}

TEST(KVDVDVMPositioning, ASeekToWhereItIsNeedsNoHop) {
  Player P(lmrtest::AuthoredDVDDisc());
  TkvDVD_VM& VM = P.VM;
  P.Next();
  ASSERT_TRUE(VM.NavPlayTitle(1, 1));
  int64_t NewPTS;
  ASSERT_TRUE(VM.NavSetPGCPosition(0, NewPTS, true, false));
  const int32_t Hops = VM.State().HopTracking;
  ASSERT_TRUE(VM.NavSetPGCPosition(0, NewPTS, true, false));
  EXPECT_EQ(VM.State().HopTracking, Hops);
  int64_t Cur = -1, Duration = 0;
  EXPECT_TRUE(VM.NavGetPGCPosition(Cur, Duration));
  EXPECT_EQ(Duration, VM.State().ProgramChainLayout.TotalTime);
}

}  // namespace
