// The video manager of the authored disc and of damaged copies of it: the tables and disc id
// read from VIDEO_TS.IFO, the fall-back to VIDEO_TS.BUP for each way the IFO can be bad, the
// messages when neither file serves, and the menu queries of a manager without menus.
#include "KV.DVD.VMG.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "System.Hash.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestDVDCopy.h"
#include "TestExceptions.h"

namespace {

using lmrtest::Put16;
using lmrtest::Put32;

// Test paths are built as UTF-8 std::string, while the manager takes and returns UTF-16 String.
String U(const std::string& S) { return UTF8ToUTF16(S); }

// Gives the expected disc id independently of the manager: the MD5 of a file's whole contents as
// upper-case hex, so tests can tell which file's bytes the id came from.
String UpperMD5(const std::string& Bytes) {
  THashMD5 MD5 = THashMD5::Create();
  MD5.Update(Bytes.data(), Bytes.size());
  return UpperCase(HashBytesToHex(MD5.HashAsBytes()));
}

// Title-set attribute table of 65535 pointers that all name one 776-byte entry: 50 MB of
// records from a 263 KB table, past the file's read budget.
std::string SharedAttributeTable() {
  const uint32_t N = 65535;
  // The entry follows the 8-byte header and the 4-byte pointers, at 8 + 4 * 65535 = 262148, so the
  // whole table is 262924 bytes.
  const uint32_t EntryAt = 8 + 4 * N;
  std::string T(EntryAt + 776, '\0');
  Put16(T, 0, uint16_t(N));
  // End fields hold the offset of the last byte, not a size: 262923 here for the table, and 775
  // below for the 776-byte entry.
  Put32(T, 4, uint32_t(T.size() - 1));
  for (uint32_t I = 0; I < N; ++I) Put32(T, 8 + 4 * I, EntryAt);
  Put32(T, EntryAt, 775);
  return T;
}

TEST(KVDVDVideoManager, ReadsTheAuthoredManager) {
  const std::string Folder = lmrtest::AuthoredVideoTS();
  TkvDVDVideoManager VMG(U(Folder));
  EXPECT_TRUE(VMG.Valid());
  EXPECT_EQ(VMG.Filename(), U(Folder + "VIDEO_TS.IFO"));
  EXPECT_EQ(String(VMG.DiscID()), UpperMD5(lmrtest::ReadFileBytes(Folder + "VIDEO_TS.IFO")));
  // A 16-byte MD5 digest makes 32 hex digits, the number expected in the id's first element.
  EXPECT_EQ(VMG.DiscID().Value[0], 32);
  EXPECT_EQ(VMG.VMGM_MAT().NumVideoTitleSets.ToInt32(), 2);
  ASSERT_EQ(VMG.VMG_TT_SRPT().FTitles.size(), 2u);
  EXPECT_EQ(VMG.VMG_TT_SRPT().FTitles[1].VTSNumberContaining, 2);
  // First play "g1 = 7; jump menu 1;": two pre-commands.
  EXPECT_EQ(VMG.FirstPlayPGC().FCommandTable.FPreCommands.size(), 2u);
  ASSERT_EQ(VMG.LUCount(), 1);
  EXPECT_EQ(VMG.GetPGCCount(0), 1);
  EXPECT_EQ(VMG.GetLU(0).PGCs.size(), 1u);
  EXPECT_EQ(VMG.GetPGC(0, 0).FCellPlayback.size(), 1u);
  // Indexes the table does not hold.
  EXPECT_EQ(VMG.GetPGCCount(1), 0);
  EXPECT_TRUE(VMG.GetLU(-1).PGCs.empty());
  EXPECT_TRUE(VMG.GetPGC(0, 1).FCellPlayback.empty());
  ASSERT_TRUE(VMG.HasMenuVOB());
  ASSERT_NE(VMG.MenuVOB(), nullptr);
  // Comparing the pointers of two calls shows that repeated calls hand back the same object.
  EXPECT_EQ(VMG.MenuVOB(), VMG.MenuVOB());
  EXPECT_TRUE(VMG.MenuVOB()->IsMenu());
  EXPECT_EQ(VMG.MenuVOB()->FileNamesStr(), u"VIDEO_TS.VOB");

  const String Dump = VMG.ToDebugString();
  for (const char16_t* Header :
       {u"===== Disc ID: ", u"================= VMGM_MAT: =================",
        u"================= FirstPlay PGC: ==============", u"================= VMG_TT_SRPT: ==============",
        u"================= VMGM_PGCI_UT: =============", u"================= VMG_VTS_ATRT: =============",
        u"\r\n\r\n================= VMGM_C_ADT: =============", u"\r\n\r\n================= VMGM_VOBU_ADMAP: ========"})
    EXPECT_NE(Dump.find(Header), String::npos) << UTF16ToUTF8(Header);
  // Searching backwards from position 0 can match only at the start, so this requires the dump to
  // begin with the id line.
  EXPECT_EQ(Dump.rfind(u"===== Disc ID: " + String(VMG.DiscID()), 0), 0u);
}

TEST(KVDVDVideoManager, ABadIFOFallsBackToTheBackup) {
  struct TCase {
    const char* Name;
    std::function<void(std::string& IFO)> Damage;  // nullptr: the IFO is removed
  };
  const TCase Cases[] = {
      {"511 bytes", [](std::string& B) { B.resize(511); }},
      {"missing", nullptr},
      {"title table's last byte",
       [](std::string& B) {
         // The header holds a sector number, so times 2048 gives the table's byte offset. Only the
         // stated last byte moves, by 12; the title count and entries stay as they were.
         const size_t At = size_t(lmrtest::Get32(B, 0xC4)) * 2048;
         Put32(B, At + 4, lmrtest::Get32(B, At + 4) + 12);
       }},
      {"past the read budget",
       [](std::string& B) {
         // The table is addressed by sector, so the file is first padded to a sector boundary:
         // 5000 bytes would become 6144, and the table would start at sector 3. Appending before
         // padding would leave the pointer off the table's start.
         B.resize((B.size() + 2047) / 2048 * 2048, '\0');
         Put32(B, 0xD0, uint32_t(B.size() / 2048));
         B += SharedAttributeTable();
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The case after "missing" reads the IFO again, so each round needs a copy with the file back
    // in place.
    const std::string Folder = lmrtest::CopyVideoTS();
    const std::string BUP = lmrtest::ReadFileBytes(Folder + "VIDEO_TS.BUP");
    if (C.Damage) {
      std::string IFO = lmrtest::ReadFileBytes(Folder + "VIDEO_TS.IFO");
      C.Damage(IFO);
      lmrtest::WriteFileBytes(Folder + "VIDEO_TS.IFO", IFO);
    } else {
      std::filesystem::remove(Folder + "VIDEO_TS.IFO");
    }
    TkvDVDVideoManager VMG(U(Folder));
    EXPECT_EQ(VMG.Filename(), U(Folder + "VIDEO_TS.BUP"));
    // Each damage changes or removes the IFO, so a match with the backup's hash shows the id
    // follows the file actually loaded.
    EXPECT_EQ(String(VMG.DiscID()), UpperMD5(BUP));
    EXPECT_EQ(VMG.VMG_TT_SRPT().FTitles.size(), 2u);
  }
}

TEST(KVDVDVideoManager, WithoutAReadableFileConstructionRaises) {
  const std::string Folder = lmrtest::CopyVideoTS();
  // The IFO is shorter than the 511 bytes already refused above; the backup is longer than that,
  // so its contents must be what rules it out.
  lmrtest::WriteFileBytes(Folder + "VIDEO_TS.IFO", std::string(100, 'x'));
  lmrtest::WriteFileBytes(Folder + "VIDEO_TS.BUP", std::string(600, 'x'));
  const String IFO = U(Folder + "VIDEO_TS.IFO");
  EXPECT_EQ(lmrtest::MessageOf<Exception>([&] { TkvDVDVideoManager V(U(Folder)); }), u"Unable to read " + IFO);
  // Only the backup, and it bad: the message still names the IFO.
  std::filesystem::remove(Folder + "VIDEO_TS.IFO");
  EXPECT_EQ(lmrtest::MessageOf<Exception>([&] { TkvDVDVideoManager V(U(Folder)); }), u"Unable to read " + IFO);
  std::filesystem::remove(Folder + "VIDEO_TS.BUP");
  // With neither file present the message changes from unreadable to not found, and the path comes
  // first.
  EXPECT_EQ(lmrtest::MessageOf<Exception>([&] { TkvDVDVideoManager V(U(Folder)); }), IFO + u" not found");
}

TEST(KVDVDVideoManager, AManagerWithoutMenuTablesAnswersNoMenus) {
  const std::string Folder = lmrtest::CopyVideoTS();
  std::string IFO = lmrtest::ReadFileBytes(Folder + "VIDEO_TS.IFO");
  // Kept before the patch, to check at the end that the copy began with the same bytes as the
  // authored disc.
  const std::string Original = IFO;
  Put32(IFO, 0xC8, 0);  // no menu chains
  Put32(IFO, 0xD8, 0);  // no menu cell addresses
  lmrtest::WriteFileBytes(Folder + "VIDEO_TS.IFO", IFO);
  TkvDVDVideoManager VMG(U(Folder));
  // A zero sector means the table is absent, not damaged, so the IFO is still accepted. Without
  // this check, the answers below could come from the unpatched backup.
  EXPECT_EQ(VMG.Filename(), U(Folder + "VIDEO_TS.IFO"));
  EXPECT_EQ(VMG.LUCount(), 0);
  // Each query runs in its own lambda, so one raising doesn't keep the others from being tested.
  for (const auto& Call : std::initializer_list<std::function<void()>>{
           [&] { VMG.GetLU(0); }, [&] { VMG.GetPGCCount(0); }, [&] { VMG.GetPGC(0, 0); }})
    EXPECT_EQ(lmrtest::MessageOf<Exception>(Call), u"VMG contains no language units");
  EXPECT_FALSE(VMG.HasMenuVOB());
  EXPECT_EQ(VMG.MenuVOB(), nullptr);
  const String Dump = VMG.ToDebugString();
  EXPECT_NE(Dump.find(u"================= VMGM_PGCI_UT: =============\r\nNone."), String::npos);
  EXPECT_NE(Dump.find(u"\r\n\r\nVideo manager does not have an associated VOB"), String::npos);
  // Any byte changed changes the id.
  TkvDVDVideoManager Unchanged(U(lmrtest::AuthoredVideoTS()));
  EXPECT_NE(String(VMG.DiscID()), String(Unchanged.DiscID()));
  EXPECT_EQ(String(Unchanged.DiscID()), UpperMD5(Original));
}

}  // namespace
