// The library lists of the main window as the program's start-up leaves them: the window made
// on a profile whose song library holds rows, nothing chosen by hand. Without its library
// tree a list shows its whole library.
#include <gtest/gtest.h>

#include <memory>

#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LMctrl.SongSelector.FMX.h"
#include "MainWindowFixture.h"
#include "SongCorpus.h"

namespace {

class MainWindowLibraryStart : public lmrtest::MainWindowFixture {};

TEST_F(MainWindowLibraryStart, TheSongListShowsItsWholeLibrary) {
  // The start-up profile, seeded as the other library tests of this program seed it.
  Make();
  TlmFileMgr* FM = GetFileMgr();
  ASSERT_NE(FM->ActiveProfile(), nullptr);
  int64_t Stored = 0;
  {
    std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(FM->DataPath(), ptSong);
    ASSERT_NE(DB, nullptr);
    if (DB->ExecSQLResultInt(u"SELECT count(*) FROM song") == 0) songcorpus::InsertSongRows(*DB, 12);
    Stored = DB->ExecSQLResultInt(u"SELECT count(*) FROM song");
  }
  ASSERT_GT(Stored, 0);
  // The window the program makes on it.
  Free();
  Make();
  ShowAndSettle();
  EXPECT_TRUE(lmrtest::RunUntil([&] { return Form->SongSelector->GetCount() == Stored; }))
      << Form->SongSelector->GetCount() << " of " << Stored << ", library " << Form->SongSelector->LibraryID();
  EXPECT_EQ(Form->SongSelector->LibraryID(), 0);
  WritePicture("library-start.png");
}

}  // namespace
