// The scripture list's refresh thread and the main thread read one connection while files come
// and go in the Bibles folder and the installed table is rescanned under them.
#include "LM.BibleConnections.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "BibleTestSupport.h"
#include "TestWait.h"

namespace {

class BibleThreads : public lmrtest::BibleFolderTest {};

TEST_F(BibleThreads, FilesComeAndGoWhileARefreshThreadAndTheMainThreadReadOneConnection) {
  const lmrtest::TBibleFixtureContent Content = Write(u"a.lmb", lmrtest::ThreeBookBible());
  lmrtest::TBibleFixture Other = lmrtest::ThreeBookBible();
  Other.HeaderID = 2;
  Other.AbbrevName = u"OTH";
  const String OtherMaster = Local + u"other.lmb";
  lmrtest::WriteBibleFile(OtherMaster, Other);
  const std::string OtherBytes = lmrtest::ReadFileBytes(UTF16ToUTF8(OtherMaster));

  TkvBibleTranslations& T = Init();
  // The list's client: told to stop at each rescan, which its thread here does not do (a
  // refresh abandoned mid-rescan reads on).
  std::atomic<int32_t> Disconnects{0};
  T.CreateCallBackHandle([&](TObject*, TkvBibleTranslations*, TkvBibleCallBackReasonType Reason) {
    if (Reason == bcrtDisconnect) ++Disconnects;
  });
  TkvBibleConnections Set;
  ASSERT_TRUE(Set.OpenBibleTranslation(1));
  TkvBibleConnection& C = *Set.Items(1);

  std::atomic<bool> Stop{false};
  std::atomic<int32_t> Reads{0}, Wrong{0};
  std::thread Refresh([&] {
    while (!Stop) {
      for (size_t I = 0; I < Content.IDs.size() && !Stop; I += 3) {
        if (C.GetScriptureText(Content.IDs[I]) != Content.Texts[I]) ++Wrong;
        C.GetVerseCount(ParseBibleIDBookNo(Content.IDs[I]), ParseBibleIDChapterNo(Content.IDs[I]));
        // The table as it is now, and its entries, while rescans replace it.
        TkvBibleTranslations* List = BibleTranslations();
        for (int32_t N = 0; N < List->Count(); ++N)
          if (const TkvBibleTranslationRef E = List->Items(N)) {
            if (E->FileName.empty() || E->AbbrevName.empty()) ++Wrong;
          }
        ++Reads;
      }
    }
  });

  for (int Round = 0; Round < 12; ++Round) {
    lmrtest::WriteFileBytes(UTF16ToUTF8(Plugins + u"b.tmp"), OtherBytes);
    RenameFile(Plugins + u"b.tmp", Plugins + u"b.new");
    T.Refresh();
    EXPECT_EQ(T.Count(), 3);
    for (size_t I = Content.IDs.size(); I-- > 0;) {
      if (C.GetScriptureText(Content.IDs[I]) != Content.Texts[I]) ++Wrong;
      C.GetBookName(ParseBibleID(Content.IDs[I]), true);
    }
    CheckSynchronize(0);  // the folder watch's own rescans
    DeleteFile(Plugins + u"b.lmb");
    T.Refresh();
    EXPECT_EQ(T.Count(), 2);
    CheckSynchronize(0);
  }
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Reads > 20; }));
  Stop = true;
  Refresh.join();
  EXPECT_EQ(Wrong, 0);
  EXPECT_GE(Disconnects, 24);
}

}  // namespace
