// The machine's delivery on the authored disc, driven as the decoder drives it: the order of
// events and their payloads, sectors of each VOBU after its NAV pack, stills and waits, the
// end of a title, and the first play after an Exit.
#include "KV.DVD.VM.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "KV.DVD.h"
#include "System.SysUtils.h"
#include "TestDVDCopy.h"

namespace {

struct Delivery {
  TkvDVD_VM_Pack_Status Status = psError;
  int32_t Size = 0;
  std::vector<uint8_t> Payload;
  bool Result = false;

  int64_t Int(size_t At, size_t Bytes) const {
    uint64_t V = 0;
    for (size_t i = 0; i < Bytes; ++i) V |= uint64_t(Payload.at(At + i)) << (8 * i);
    return int64_t(V);
  }
};

struct Player {
  std::unique_ptr<TkvDVDVideo> DVD;
  TkvDVD_VM VM;
  explicit Player(const std::string& Path) : DVD(std::make_unique<TkvDVDVideo>(UTF8ToUTF16(Path))) {
    VM.InsertDVD(DVD.get());
  }

  Delivery Next(bool LockCell = false) {
    Delivery D;
    const uint8_t* Pack = nullptr;
    D.Result = VM.NavGetNextPack(Pack, D.Size, D.Status, LockCell);
    if (Pack) D.Payload.assign(Pack, Pack + D.Size);
    return D;
  }

  // Delivers until a status outside the playing ones (sectors, NAV packs, highlight and
  // operation changes); returns it and counts the sectors on the way.
  Delivery PlayOn(int32_t& Sectors, int32_t Limit = 100000) {
    Sectors = 0;
    for (int32_t i = 0; i < Limit; ++i) {
      Delivery D = Next();
      if (!D.Result) return D;
      if (D.Status == psOK || D.Status == psNav) {
        EXPECT_EQ(D.Size, 2048);
        ++Sectors;
        continue;
      }
      if (D.Status == psChangeHighlight || D.Status == psChangeUOPS || D.Status == psJump) continue;
      return D;
    }
    ADD_FAILURE() << "no end";
    return Delivery{};
  }
};

TEST(KVDVDVMDelivery, FirstPlayReportsItsChangesBeforeAnySector) {
  for (const std::string& Path : {lmrtest::AuthoredDVDDisc(), lmrtest::AuthoredDVDImage()}) {
    SCOPED_TRACE(Path);
    Player P(Path);
    const Delivery VTS = P.Next();
    ASSERT_TRUE(VTS.Result);
    ASSERT_EQ(VTS.Status, psChangeVTS);
    ASSERT_EQ(VTS.Size, 16);
    EXPECT_EQ(VTS.Int(0, 4), 0);
    EXPECT_EQ(VTS.Int(4, 1), dNone);
    EXPECT_EQ(VTS.Int(8, 4), 0);
    EXPECT_EQ(VTS.Int(12, 1), dVMG);
    EXPECT_EQ(P.VM.GPRM().GetRegisterAsUInt16(0), 1);
    EXPECT_EQ(P.VM.GPRM().GetRegisterAsUInt16(1), 7);
    ASSERT_NE(P.VM.CurrentVOB(), nullptr);

    const TkvDVD_VM_Pack_Status Order[] = {
        psChangePGC,       psChangeCell, psChangeColorLUT, psStreamChangeSubpicture, psStreamChangeAudio,
        psChangeHighlight, psNav};
    const size_t Sizes[] = {16, 16, 64, 2, 16, 4, 2048};
    for (size_t i = 0; i < std::size(Order); ++i) {
      const Delivery D = P.Next();
      SCOPED_TRACE(i);
      ASSERT_TRUE(D.Result);
      ASSERT_EQ(D.Status, Order[i]);
      EXPECT_EQ(size_t(D.Size), Sizes[i]);
      if (D.Status == psChangePGC) {
        EXPECT_EQ(uint64_t(D.Int(0, 8)), P.VM.GetVMPos().ProgramChainTag);
      }
      if (D.Status == psChangeCell) {
        EXPECT_EQ(D.Int(0, 4), 1);  // cell
        EXPECT_EQ(D.Int(4, 4), 1);  // program
        EXPECT_EQ(D.Int(8, 4), 1);  // SPRM 4
        EXPECT_EQ(D.Int(12, 4), 255);
      }
      if (D.Status == psChangeHighlight) {
        EXPECT_EQ(D.Int(0, 4), 1);
      }
      if (D.Status == psNav) {
        // A NAV pack: pack header, then the PCI packet of private stream 2.
        EXPECT_EQ(D.Payload[0], 0x00);
        EXPECT_EQ(D.Payload[3], 0xBA);
        EXPECT_NE(P.VM.State().ProgramChain, nullptr);
        const uint8_t* Last = nullptr;
        int32_t Size = 0;
        EXPECT_TRUE(P.VM.NavGetLastNavPack(Last, Size));
        EXPECT_EQ(std::vector<uint8_t>(Last, Last + Size), D.Payload);
        // The PCI (byte 45 on) names the pack's own sector, big-endian.
        EXPECT_EQ(P.VM.CurrentVOBULBN(), uint32_t(D.Payload[45]) << 24 | uint32_t(D.Payload[46]) << 16 |
                                             uint32_t(D.Payload[47]) << 8 | D.Payload[48]);
      }
    }
    // The NAV pack brought the menu's buttons; then, as the links of first play moved the
    // machine, the VOBU's place on the chain's time line comes before its sectors.
    EXPECT_EQ(P.Next().Status, psChangeHighlight);
    const Delivery Jump = P.Next();
    ASSERT_EQ(Jump.Status, psJump);
    EXPECT_EQ(Jump.Int(0, 8), P.VM.CurrentVOBUTimeStart() + P.VM.CurrentVOBUTimeAdjustment());
    EXPECT_EQ(Jump.Int(8, 8), P.VM.State().ProgramChainLayout.TotalTime);
    // The menu's cell plays to its end, waits, then holds its endless still.
    int32_t Sectors = 0;
    const Delivery End = P.PlayOn(Sectors);
    EXPECT_GT(Sectors, 10) << int(End.Status) << " " << End.Result;
    EXPECT_EQ(End.Status, psNOP);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(P.Next().Status, psWait) << i;
    P.VM.NavWaitSkip();
    for (int i = 0; i < 3; ++i) {
      const Delivery Still = P.Next();
      ASSERT_EQ(Still.Status, psStill) << i;
      EXPECT_EQ(Still.Int(0, 4), 255);
    }
    // A menu has no chapters: the chapter step ends the still instead.
    EXPECT_TRUE(P.VM.NavChapterNext());
    EXPECT_NE(P.Next().Status, psStill);
  }
}

// Assign drops the sector reader: the next call opens the title set again and says so.
TEST(KVDVDVMDelivery, AfterAssignTheNextCallReportsTheTitleSetAgain) {
  Player P(lmrtest::AuthoredDVDDisc());
  ASSERT_EQ(P.Next().Status, psChangeVTS);
  ASSERT_TRUE(P.VM.NavPlayTitle(2, 1));
  Delivery D;
  for (int i = 0; i < 1000 && !(D.Status == psNav && P.VM.State().Domain == dVTS); ++i) D = P.Next();
  ASSERT_EQ(D.Status, psNav);
  for (int i = 0; i < 100 && D.Status != psOK; ++i) D = P.Next();
  ASSERT_EQ(D.Status, psOK);
  std::unique_ptr<TkvDVD_VM> Copy = P.VM.Clone();
  P.VM.Assign(*Copy);
  EXPECT_EQ(P.VM.CurrentVOB(), nullptr);
  const Delivery VTS = P.Next();
  ASSERT_TRUE(VTS.Result);
  ASSERT_EQ(VTS.Status, psChangeVTS);
  EXPECT_EQ(VTS.Int(8, 4), 2);
  EXPECT_EQ(VTS.Int(12, 1), dVTS);
  EXPECT_NE(P.VM.CurrentVOB(), nullptr);
  // A clone has no reader of its own either.
  const Delivery CopyNext = [&] {
    Delivery C;
    const uint8_t* Pack = nullptr;
    C.Result = Copy->NavGetNextPack(Pack, C.Size, C.Status, false);
    return C;
  }();
  EXPECT_TRUE(CopyNext.Result);
  EXPECT_EQ(CopyNext.Status, psChangeVTS);
}

// Title 1's second VOBU with its NAV pack overwritten: the first VOBU plays, then the
// delivery fails with psError instead of handing on what the pack claims.
TEST(KVDVDVMDelivery, AnUnreadableNavPackEndsTheDeliveryWithAnError) {
  const std::string VideoTS = lmrtest::CopyVideoTS("dvdvm-nav");
  Player Clean(VideoTS);
  ASSERT_EQ(Clean.Next().Status, psChangeVTS);
  ASSERT_TRUE(Clean.VM.NavPlayTitle(1, 1));
  const TkvDVD_PGC_CellPlayback& Cell = Clean.VM.State().ProgramChain->FCellPlayback[0];
  const int64_t First = Cell.FirstVOBUStartSector.ToInt64();
  std::unique_ptr<TkvDVD_VTS_VOB> VOB = Clean.DVD->CreateVOB(1, dVTS);
  PkvDVD_PCI PCI;
  PkvDVD_DSI DSI;
  TkvRawVOBPack_Raw Raw = VOB->GetRawPack(First);
  ASSERT_TRUE(Raw.GetNavPacketsPtr(PCI, DSI));
  const int64_t Second = First + (DSI->VOBU_SRI.NV.ToUInt32() & 0x3FFFFFFF);
  ASSERT_GT(Second, First);
  {
    std::fstream F(VideoTS + "VTS_01_1.VOB", std::ios::binary | std::ios::in | std::ios::out);
    F.seekp(Second * 2048);
    const std::string Junk(2048, char(0xA5));
    F.write(Junk.data(), 2048);
    ASSERT_TRUE(F.good());
  }
  Player P(VideoTS);
  ASSERT_EQ(P.Next().Status, psChangeVTS);
  ASSERT_TRUE(P.VM.NavPlayTitle(1, 1));
  int32_t Sectors = 0;
  Delivery D;
  for (int i = 0; i < 1000; ++i) {
    D = P.Next();
    if (!D.Result) break;
    if (D.Status == psOK || D.Status == psNav) ++Sectors;
  }
  EXPECT_FALSE(D.Result);
  EXPECT_EQ(D.Status, psError);
  EXPECT_EQ(Sectors, Second - First);
}

TEST(KVDVDVMDelivery, ChapterStepsInAMenuSkipNoCellWithButtons) {
  Player P(lmrtest::AuthoredDVDDisc());
  Delivery D;
  int32_t Navs = 0;
  // The second VOBU, whose NAV pack does not start the file.
  for (int i = 0; i < 1000 && Navs < 2; ++i) {
    D = P.Next();
    Navs += D.Status == psNav;
  }
  ASSERT_EQ(D.Status, psNav);
  EXPECT_GT(P.VM.CurrentVOBULBN(), 0u);
  EXPECT_EQ(P.VM.CurrentVOBULBN(), uint32_t(D.Payload[45]) << 24 | uint32_t(D.Payload[46]) << 16 |
                                       uint32_t(D.Payload[47]) << 8 | D.Payload[48]);
  ASSERT_TRUE(P.VM.NavGetCurInButtonMenu());
  const TkvDVD_VM_Position Before = P.VM.GetVMPos();
  EXPECT_FALSE(P.VM.NavChapterNext());
  EXPECT_EQ(P.VM.GetVMPos().HopTracking, Before.HopTracking);
  EXPECT_EQ(P.VM.State().CellNum, Before.CellNum);
  // Backwards there is no chain before the menu's: nothing moves either.
  P.VM.NavChapterPrev();
  EXPECT_EQ(P.VM.State().Domain, dVMG);
  EXPECT_EQ(P.VM.State().CellNum, Before.CellNum);
}

TEST(KVDVDVMDelivery, AStillCellHoldsUntilSkippedThenThePostCommandCallsTheMenu) {
  Player P(lmrtest::AuthoredDVDDisc());
  ASSERT_EQ(P.Next().Status, psChangeVTS);
  ASSERT_TRUE(P.VM.NavPlayTitle(1, 3));
  EXPECT_EQ(P.Next().Status, psHop);
  const Delivery VTS = P.Next();
  ASSERT_EQ(VTS.Status, psChangeVTS);
  EXPECT_EQ(VTS.Int(8, 4), 1);
  EXPECT_EQ(VTS.Int(12, 1), dVTS);
  // Cell 3 plays, then the still cell 4 (5 s).
  std::vector<int64_t> Cells;
  int32_t Sectors = 0;
  for (int Guard = 0; Guard < 20; ++Guard) {
    const Delivery D = P.PlayOn(Sectors);
    ASSERT_TRUE(D.Result) << int(D.Status);
    if (D.Status == psChangeCell) Cells.push_back(D.Int(0, 4));
    if (D.Status == psWait) break;
  }
  EXPECT_EQ(Cells, (std::vector<int64_t>{3, 4}));
  P.VM.NavWaitSkip();
  for (int i = 0; i < 3; ++i) {
    const Delivery Still = P.Next();
    ASSERT_EQ(Still.Status, psStill) << i;
    EXPECT_EQ(Still.Int(0, 4), 5);
  }
  P.VM.NavStillSkip();
  EXPECT_EQ(P.Next().Status, psNOP);
  const Delivery Menu = P.Next();
  ASSERT_EQ(Menu.Status, psChangeVTS);
  EXPECT_EQ(Menu.Int(0, 4), 1);
  EXPECT_EQ(Menu.Int(4, 1), dVTS);
  EXPECT_EQ(Menu.Int(12, 1), dVMG);
  EXPECT_EQ(P.VM.State().Resume.VTSNum, 1);
}

TEST(KVDVDVMDelivery, ExitStopsOnceThenFirstPlayRunsAgain) {
  Player P(lmrtest::AuthoredDVDDisc());
  ASSERT_EQ(P.Next().Status, psChangeVTS);
  ASSERT_TRUE(P.VM.NavPlayTitle(2, 2));
  int32_t Sectors = 0;
  Delivery D;
  for (int Guard = 0; Guard < 30; ++Guard) {
    D = P.PlayOn(Sectors);
    ASSERT_TRUE(D.Result);
    if (D.Status == psStop) break;
  }
  ASSERT_EQ(D.Status, psStop);
  EXPECT_EQ(D.Size, 0);
  const Delivery Again = P.Next();
  ASSERT_EQ(Again.Status, psChangeVTS);
  EXPECT_EQ(Again.Int(4, 1), dNone);
  EXPECT_EQ(Again.Int(12, 1), dVMG);
  EXPECT_EQ(P.VM.GPRM().GetRegisterAsUInt16(1), 7);
}

TEST(KVDVDVMDelivery, ALockedCellStopsAtItsEndWithoutLeavingIt) {
  Player P(lmrtest::AuthoredDVDDisc());
  ASSERT_EQ(P.Next().Status, psChangeVTS);
  ASSERT_TRUE(P.VM.NavPlayTitle(2, 1));
  Delivery D;
  for (int i = 0; i < 100000; ++i) {
    D = P.Next(true);
    ASSERT_TRUE(D.Result);
    if (D.Status == psStop) break;
  }
  EXPECT_EQ(D.Status, psStop);
  EXPECT_EQ(P.VM.State().CellNum, 1);
  EXPECT_FALSE(P.VM.State().Stopped);
  // Unlocked, the cell ends and the next begins.
  EXPECT_EQ(P.Next().Status, psNOP);
  EXPECT_EQ(P.VM.State().CellNum, 2);
}

}  // namespace
