// The bookmark's 329-byte block (laid out byte by byte, stored blocks read back unchanged,
// damaged markers refused), and bookmarks taken and applied by the machine on the authored
// disc.
#include "KV.DVD.VM.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DVDTestPlayer.h"
#include "KV.DVD.h"
#include "TestDVDDisc.h"

namespace {

using Player = lmrtest::TDVDTestPlayer;

// Copies the whole buffer whatever the stream position is, and does not move that position.
std::vector<uint8_t> Bytes(TMemoryStream& S) {
  const uint8_t* P = static_cast<const uint8_t*>(S.Memory());
  return std::vector<uint8_t>(P, P + S.Size());
}

// Reads N bytes, lowest first. Each byte is widened before the shift, so eight-byte values keep
// their upper half, and at() throws if the block is too short.
uint64_t LE(const std::vector<uint8_t>& B, size_t At, size_t N) {
  uint64_t V = 0;
  for (size_t i = 0; i < N; ++i) V |= uint64_t(B.at(At + i)) << (8 * i);
  return V;
}

// A record whose every field holds a different value.
TkvDVD_VM_Bookmark Filled() {
  TkvDVD_VM_Bookmark B;
  B.DiscID = TkvDVD_DiscID::FromString(u"0123456789ABCDEF0123456789ABCDEF");
  // Register 5 gets 0x0511, so the high byte names the register and the low byte stays 0x11; a
  // swapped byte order or a shifted index shows up.
  for (int32_t i = 0; i < 24; ++i) B.SPRM.SetRegister(i, uint16_t(0x0100 * i + 0x11));
  for (int32_t i = 0; i < 16; ++i) {
    B.GPRM.FRegisters[i] = TkvBigEndian16::Create(uint8_t(0xA0 + i), uint8_t(i));
    B.GPRM.FRegisterTimeMode[i] = i % 3 == 0;
    // Eight different bytes, with the index added to the lowest, reveal both the byte order and
    // the register.
    B.GPRM.FRegisterTime[i] = 0x0102030405060708ull + uint64_t(i);
  }
  B.VTSNum = 2;
  B.Domain = dVTS;
  B.Resume.VTSNum = 1;
  B.Resume.BlockNum = 0x1234;
  for (int32_t i = 0; i < 5; ++i) B.Resume.SysRegisters[i] = TkvBigEndian16::Create(0xC0, uint8_t(i));
  B.Resume.PGCNum = 3;
  B.Resume.CellNum = 4;
  B.SubpictureReg = 0x40;
  // Negative on purpose, to check that the sign survives the four-byte field.
  B.AudioReg = -2;
  B.PGCPositionPTS = 900000;
  // Needs more than 32 bits, so a duration cut to four bytes would be noticed.
  B.PGCDurationPTS = 0x123456789All;
  B.PlaybackTime.FBytes[0] = 0x00, B.PlaybackTime.FBytes[1] = 0x12, B.PlaybackTime.FBytes[2] = 0x34;
  B.PlaybackTime.FBytes[3] = 0xC5;
  B.Valid = true;
  return B;
}

TEST(KVDVDVMBookmark, TheStreamLaysOutEveryFieldAtItsOffset) {
  const TkvDVD_VM_Bookmark B = Filled();
  std::unique_ptr<TMemoryStream> S = B.CreateStream();
  EXPECT_EQ(S->Position(), 0);
  const std::vector<uint8_t> D = Bytes(*S);
  ASSERT_EQ(D.size(), 329u);
  // The version 0x0E080001 is stored lowest byte first, unlike the registers further on.
  EXPECT_EQ(std::vector<uint8_t>(D.begin(), D.begin() + 4), (std::vector<uint8_t>{0x01, 0x00, 0x08, 0x0E}));
  // A length byte comes before the 32 characters of the disc ID, which therefore end at 36.
  EXPECT_EQ(D[4], 32);
  EXPECT_EQ(std::string(D.begin() + 5, D.begin() + 37), "0123456789ABCDEF0123456789ABCDEF");
  // Registers high byte first.
  for (size_t i = 0; i < 24; ++i) {
    EXPECT_EQ(D[37 + 2 * i], i) << i;
    EXPECT_EQ(D[38 + 2 * i], 0x11) << i;
  }
  // Three runs follow each other: 16 two-byte registers from 85, 16 one-byte flags from 117 and 16
  // eight-byte times from 133, which end at 133 + 128 = 261.
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(D[85 + 2 * i], 0xA0 + i);
    EXPECT_EQ(D[86 + 2 * i], i);
    EXPECT_EQ(D[117 + i], i % 3 == 0 ? 1 : 0);
    EXPECT_EQ(LE(D, 133 + 8 * i, 8), 0x0102030405060708ull + i);
  }
  EXPECT_EQ(LE(D, 261, 4), 2u);
  EXPECT_EQ(D[265], dVTS);
  EXPECT_EQ(LE(D, 266, 4), 1u);
  EXPECT_EQ(LE(D, 270, 4), 0x1234u);
  EXPECT_EQ(std::vector<uint8_t>(D.begin() + 274, D.begin() + 284),
            (std::vector<uint8_t>{0xC0, 0, 0xC0, 1, 0xC0, 2, 0xC0, 3, 0xC0, 4}));
  EXPECT_EQ(LE(D, 284, 4), 3u);
  EXPECT_EQ(LE(D, 288, 4), 4u);
  EXPECT_EQ(LE(D, 292, 4), 0x40u);
  // -2 as a 32-bit two's complement number.
  EXPECT_EQ(LE(D, 296, 4), 0xFFFFFFFEu);
  EXPECT_EQ(LE(D, 300, 8), 900000u);
  EXPECT_EQ(LE(D, 308, 8), 0x123456789Aull);
  EXPECT_EQ(std::vector<uint8_t>(D.begin() + 316, D.begin() + 320), (std::vector<uint8_t>{0, 0x12, 0x34, 0xC5}));
  EXPECT_EQ(D[320], 1);
  // The closing marker is 0xDEADBEEF twice, lowest byte first, and fills the last eight bytes, 321
  // to 328.
  EXPECT_EQ(std::vector<uint8_t>(D.begin() + 321, D.end()),
            (std::vector<uint8_t>{0xEF, 0xBE, 0xAD, 0xDE, 0xEF, 0xBE, 0xAD, 0xDE}));

  // Read back: every field, the markers now set.
  TkvDVD_VM_Bookmark R;
  ASSERT_TRUE(TkvDVD_VM_Bookmark::ReadFromStream(R, S.get()));
  EXPECT_EQ(R._StreamedBookmarkVersion, 0x0E080001u);
  EXPECT_EQ(R._StreamSafe1, 0xDEADBEEFDEADBEEFull);
  EXPECT_EQ(R.DiscID, B.DiscID);
  EXPECT_EQ(std::memcmp(R.SPRM.Registers, B.SPRM.Registers, 48), 0);
  for (int32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(R.GPRM.FRegisters[i].ToInt32(), B.GPRM.FRegisters[i].ToInt32());
    EXPECT_EQ(R.GPRM.FRegisterTimeMode[i], B.GPRM.FRegisterTimeMode[i]);
    EXPECT_EQ(R.GPRM.FRegisterTime[i], B.GPRM.FRegisterTime[i]);
  }
  EXPECT_EQ(R.VTSNum, 2);
  EXPECT_EQ(R.Domain, dVTS);
  EXPECT_EQ(R.Resume.BlockNum, 0x1234);
  EXPECT_EQ(R.Resume.SysRegisters[4].ToInt32(), 0xC004);
  EXPECT_EQ(R.Resume.CellNum, 4);
  EXPECT_EQ(R.AudioReg, -2);
  EXPECT_EQ(R.PGCDurationPTS, 0x123456789All);
  EXPECT_EQ(std::memcmp(R.PlaybackTime.FBytes, B.PlaybackTime.FBytes, 4), 0);
  EXPECT_TRUE(R.Valid);
  EXPECT_EQ(S->Position(), 329);
  // What was read writes the same bytes again.
  EXPECT_EQ(Bytes(*R.CreateStream()), D);
}

TEST(KVDVDVMBookmark, AStoredBlockReadsFromTheStreamPositionAndWritesBackUnchanged) {
  // A block as another writer stored it, after 3 bytes of something else: arbitrary bytes
  // between the markers, Booleans stored as 1.
  std::vector<uint8_t> Block(329);
  // The pattern breaks the usual contents as well: the disc ID length becomes 4 * 7 + 3 = 31
  // instead of 32, and the domain byte at 265 becomes 66. Both must come back as stored, so
  // reading may not correct or reject them.
  for (size_t i = 0; i < Block.size(); ++i) Block[i] = uint8_t(i * 7 + 3);
  const uint8_t Head[4] = {0x01, 0x00, 0x08, 0x0E};
  std::memcpy(Block.data(), Head, 4);
  // The flags need real 0 or 1 values. The pattern would put 54 at byte 117, which a bool could
  // not give back.
  for (size_t i = 0; i < 16; ++i) Block[117 + i] = i & 1;
  Block[320] = 1;
  for (size_t i = 0; i < 2; ++i) {
    const uint8_t Tail[4] = {0xEF, 0xBE, 0xAD, 0xDE};
    std::memcpy(Block.data() + 321 + 4 * i, Tail, 4);
  }
  TMemoryStream S;
  S.WriteBuffer("abc", 3);
  S.WriteBuffer(Block.data(), int64_t(Block.size()));
  // Writing left the position at 332, the end; the read has to start at the block, after the three
  // leading bytes.
  S.SetPosition(3);
  TkvDVD_VM_Bookmark R;
  ASSERT_TRUE(TkvDVD_VM_Bookmark::ReadFromStream(R, &S));
  EXPECT_EQ(R.VTSNum, int32_t(LE(Block, 261, 4)));
  EXPECT_EQ(R.PGCPositionPTS, int64_t(LE(Block, 300, 8)));
  // The pattern gives 6 and 13 here, so the register reads as 0x060D.
  EXPECT_EQ(R.SPRM.Registers[0].ToInt32(), (Block[37] << 8) | Block[38]);
  EXPECT_EQ(Bytes(*R.CreateStream()), Block);
}

TEST(KVDVDVMBookmark, ADamagedOrShortBlockReadsAsAZeroRecord) {
  const std::vector<uint8_t> Good = Bytes(*Filled().CreateStream());
  // Compares through the stream, which covers each stored field at once. CreateStream writes the
  // markers even for a record that has none set, so _StreamSafe1 has to be checked directly.
  auto ExpectZero = [](const TkvDVD_VM_Bookmark& R) {
    const std::vector<uint8_t> Zero = Bytes(*TkvDVD_VM_Bookmark().CreateStream());
    EXPECT_EQ(Bytes(*R.CreateStream()), Zero);
    EXPECT_FALSE(R.Valid);
    EXPECT_EQ(R._StreamSafe1, 0u);
  };
  // Every marker byte changed in turn.
  std::vector<size_t> Markers = {0, 1, 2, 3};
  for (size_t i = 321; i < 329; ++i) Markers.push_back(i);
  for (size_t At : Markers) {
    SCOPED_TRACE(At);
    std::vector<uint8_t> D = Good;
    // Flips a single bit, so each of the 12 marker bytes must be compared in full.
    D[At] ^= 0x10;
    TBytesStream S(D);
    // Starts from a filled record, so a refused read that left old values in place would fail the
    // zero check.
    TkvDVD_VM_Bookmark R = Filled();
    EXPECT_FALSE(TkvDVD_VM_Bookmark::ReadFromStream(R, &S));
    ExpectZero(R);
  }
  // Drops just the last marker byte, leaving 328 bytes.
  TBytesStream Short(std::vector<uint8_t>(Good.begin(), Good.end() - 1));
  TkvDVD_VM_Bookmark R = Filled();
  EXPECT_FALSE(TkvDVD_VM_Bookmark::ReadFromStream(R, &Short));
  ExpectZero(R);
  // The previous check left R zero, so it is filled again before the null stream is tried.
  R = Filled();
  EXPECT_FALSE(TkvDVD_VM_Bookmark::ReadFromStream(R, nullptr));
  ExpectZero(R);
}

// Title 1 from its first chapter, positioned by time, delivered to the NAV pack there.
void PlayTitle1At(Player& P, int64_t PTS) {
  P.Next();
  // A failed ASSERT leaves this helper but not the test that called it, which carries on with the
  // failure recorded.
  ASSERT_TRUE(P.VM.NavPlayTitle(1, 1));
  int64_t NewPTS = 0;
  ASSERT_TRUE(P.VM.NavSetPGCPosition(PTS, NewPTS, false, true));
  P.ToNav();
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The -1 comes back
// if the call leaves Cur untouched.
int64_t ChainPosition(const TkvDVD_VM& VM) {
  int64_t Cur = -1, Duration = 0;
  EXPECT_TRUE(VM.NavGetPGCPosition(Cur, Duration));
  return Cur;
}

TEST(KVDVDVMBookmark, ATitleGivesAValidBookmarkThatAnotherMachinePlaysOnFrom) {
  Player P(lmrtest::AuthoredDVDDisc());
  PlayTitle1At(P, 900000);
  TkvDVD_VM_Bookmark B;
  ASSERT_TRUE(P.VM.GetBookmark(B));
  EXPECT_TRUE(B.Valid);
  EXPECT_EQ(B.DiscID, P.DVD->DiscID());
  EXPECT_EQ(B.VTSNum, 1);
  EXPECT_EQ(B.Domain, dVTS);
  // The position may fall before the requested time but not after it, and by less than 45000
  // ticks, half a second at 90000 per second.
  EXPECT_LE(B.PGCPositionPTS, 900000);
  EXPECT_GT(B.PGCPositionPTS, 900000 - 45000);
  // The chain lasts about 12 seconds; 3003 ticks is one frame at 29.97 frames per second.
  EXPECT_NEAR(double(B.PGCDurationPTS), 12 * 90000.0, 3003);
  EXPECT_EQ(B.PlaybackTime.AsPTS(), P.VM.State().ProgramChain->FPGCHeader.PlaybackTime.AsPTS());
  EXPECT_EQ(B.SPRM.GetRegister(4), 1);

  // Through its stream, into a machine on the ISO of the same disc that sits in the menu.
  std::unique_ptr<TMemoryStream> S = B.CreateStream();
  TkvDVD_VM_Bookmark Read;
  ASSERT_TRUE(TkvDVD_VM_Bookmark::ReadFromStream(Read, S.get()));
  // Its registers come back with it.
  Read.GPRM.SetRegisterAsUInt16(9, 0xBEEF);
  // Changed after the stream was read, so finding these values in the second machine shows that
  // they came from the bookmark and not from playback.
  Read.SPRM.SetRegister(16, 0x1234);
  Player Q(lmrtest::AuthoredDVDImage());
  Q.ToNav();
  ASSERT_EQ(Q.VM.State().Domain, dVMG);
  ASSERT_TRUE(Q.VM.SetBookmark(Read));
  // The hop, the title set, the chain and the cell, then the bookmarked VOBU.
  std::vector<int> Events;
  // Takes at most 20 steps and stops at the first NAV pack; statuses outside the five listed are
  // passed over without being recorded.
  for (int i = 0; i < 20 && (Events.empty() || Events.back() != psNav); ++i) {
    const TkvDVD_VM_Pack_Status St = Q.Next();
    if (St == psHop || St == psChangeVTS || St == psChangePGC || St == psChangeCell || St == psNav)
      Events.push_back(St);
  }
  EXPECT_EQ(Events, (std::vector<int>{psHop, psChangeVTS, psChangePGC, psChangeCell, psNav}));
  EXPECT_EQ(ChainPosition(Q.VM), B.PGCPositionPTS);
  EXPECT_EQ(Q.VM.State().VTSNum, 1);
  EXPECT_EQ(Q.VM.GPRM().GetRegisterAsUInt16(9), 0xBEEF);
  EXPECT_EQ(Q.VM.SPRM().GetRegister(16), 0x1234);
  TkvDVD_VM_Bookmark Again;
  // A bookmark taken straight after the restore must give the same position, so repeated saving
  // does not drift.
  ASSERT_TRUE(Q.VM.GetBookmark(Again));
  EXPECT_EQ(Again.PGCPositionPTS, B.PGCPositionPTS);
}

TEST(KVDVDVMBookmark, MenusAndStillsGiveAFilledButInvalidBookmark) {
  Player Menu(lmrtest::AuthoredDVDDisc());
  Menu.ToNav();
  // Steps past the NAV pack until a psOK pack arrives, or gives up after 50 steps.
  for (int i = 0; i < 50 && Menu.Next() != psOK; ++i) {
  }
  TkvDVD_VM_Bookmark B;
  // False means the position cannot be resumed, yet the record is still filled, as the checks
  // below show.
  EXPECT_FALSE(Menu.VM.GetBookmark(B));
  EXPECT_FALSE(B.Valid);
  EXPECT_EQ(B.DiscID, Menu.DVD->DiscID());
  EXPECT_EQ(B.Domain, dVMG);
  // The registers of the delivered position: first play's and the menu's commands ran.
  EXPECT_EQ(B.GPRM.GetRegisterAsUInt16(1), 7);
  EXPECT_EQ(B.GPRM.GetRegisterAsUInt16(0), 1);

  Player Still(lmrtest::AuthoredDVDDisc());
  Still.Next();
  ASSERT_TRUE(Still.VM.NavPlayTitle(1, 3));
  bool Reached = false;
  for (int i = 0; i < 20000 && !Reached; ++i) {
    const TkvDVD_VM_Pack_Status St = Still.Next();
    // Waits are skipped so that the loop can go on to the still; the 20000 limit keeps a missing
    // still from hanging the test.
    if (St == psWait) Still.VM.NavWaitSkip();
    Reached = St == psStill;
  }
  ASSERT_TRUE(Reached);
  // B still holds the menu's values here, so the dVTS domain below shows that it was filled again.
  EXPECT_FALSE(Still.VM.GetBookmark(B));
  EXPECT_FALSE(B.Valid);
  EXPECT_EQ(B.Domain, dVTS);
  EXPECT_EQ(B.VTSNum, 1);
  // Beyond 540000 ticks, six seconds into the chain.
  EXPECT_GT(B.PGCPositionPTS, 6 * 90000);
}

TEST(KVDVDVMBookmark, ABookmarkOfAnotherDiscOrOutsideATitleIsRefusedWithoutTouchingTheMachine) {
  Player Source(lmrtest::AuthoredDVDDisc());
  PlayTitle1At(Source, 180000);
  TkvDVD_VM_Bookmark Good;
  ASSERT_TRUE(Source.VM.GetBookmark(Good));

  // Each change is made to a fresh copy of Good, so a refusal has one cause. The lambdas capture
  // nothing, which lets them convert to plain function pointers.
  struct Case {
    const char* Name;
    void (*Change)(TkvDVD_VM_Bookmark&);
  } Cases[] = {
      {"other disc", [](TkvDVD_VM_Bookmark& B) { B.DiscID.Value[7] ^= 1; }},
      {"no disc id", [](TkvDVD_VM_Bookmark& B) { B.DiscID = TkvDVD_DiscID(); }},
      {"menu", [](TkvDVD_VM_Bookmark& B) { B.Domain = dVMG; }},
      {"not valid", [](TkvDVD_VM_Bookmark& B) { B.Valid = false; }},
      {"zero record", [](TkvDVD_VM_Bookmark& B) { B = TkvDVD_VM_Bookmark(); }},
  };
  Player P(lmrtest::AuthoredDVDDisc());
  P.ToNav();
  // A copy taken before the loop, so a refused bookmark that changed the domain, chain, jump
  // tracking or registers is caught in the case that did it.
  const TkvDVD_VM_State Before = P.VM.State();
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvDVD_VM_Bookmark B = Good;
    C.Change(B);
    EXPECT_FALSE(P.VM.SetBookmark(B));
    EXPECT_EQ(P.VM.State().Domain, Before.Domain);
    EXPECT_EQ(P.VM.State().ProgramChain, Before.ProgramChain);
    EXPECT_EQ(P.VM.State().JumpTracking, Before.JumpTracking);
    // 48 bytes are the 24 two-byte system registers.
    EXPECT_EQ(std::memcmp(P.VM.SPRM().Registers, Before.SPRM.Registers, 48), 0);
  }
  // The machine plays on in its menu.
  P.ToNav();
  EXPECT_EQ(P.VM.State().Domain, dVMG);
  // This machine was given no disc, so it must refuse even the unchanged bookmark.
  TkvDVD_VM None;
  EXPECT_FALSE(None.SetBookmark(Good));
}

}  // namespace
