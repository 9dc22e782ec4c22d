// The media list's thumbnails under load: the list's handle builds pictures on its thread
// while the main thread changes the selection (the property menus' one query for the
// selection's types), fills the painted rows (which request and find thumbnails), drops the
// wanted pictures of rows out of view and refreshes the data on the refresh thread. The run
// must end with every picture built at its row's revision.
#include "LMctrl.FileSelector.FMX.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "KV.DataSet.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.Devices.DB.h"
#include "LM.FileMgr.h"
#include "LM.SlideThumbnailBuilder.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestMediaLibrary.h"
#include "TestRoot.h"

namespace {

void Pump() {
  while (CheckSynchronize(0)) {
  }
}

std::unique_ptr<TkvDataSet> ThumbnailRow(TkvFileSelector& S, int32_t Index) {
  TStringList Fields;
  Fields.Add(u"thumbnail");
  Fields.Add(u"title");
  auto R = std::make_unique<TkvDataSet>();
  if (!S.DataSourceFiles()->FillRowData(Index, &Fields, R.get())) R.reset();
  return R;
}

TEST(MediaListThreads, ThumbnailBuildsBesideSelectionChangesPaintsAndRefreshes) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  TlmFileMgr* FM = GetFileMgr();
  const std::string Name = "MediaThreads" + std::to_string(::getpid());
  lmrtest::WriteFileBytes(
      UTF16ToUTF8(FM->ProfilesPath()) + Name + ".lmp",
      "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + lmrtest::MakeTempDir("medialib-threads") + "\r\nOptions=Main\r\n");
  ASSERT_EQ(FM->LoadProfileByName(UTF8ToUTF16(Name)), 0);
  const String Data = IncludeTrailingPathDelimiter(FM->DataPath());
  ForceDirectories(Data);
  InitDevicesDB();
  for (int32_t I : {3, 4, 5, 14}) ASSERT_TRUE(TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), u""));
  const String Images = FM->ResImagePath();
  ForceDirectories(Images);
  constexpr int32_t Count = 6;
  {
    TkvSQLDB DB(Data + u"Media.db", false, String());
    for (int32_t I = 1; I <= Count; ++I) {
      const std::string File = "p" + std::to_string(I) + ".png";
      ASSERT_TRUE(lmrtest::WriteTestPicture(UTF16ToUTF8(Images) + File, 96, 72, 0xFF000000u | uint32_t(I * 5000)));
      DB.ExecSQL(
          SQLFormat(u"INSERT INTO media (rowid, media_uid, media_type, title, path, filename, revision) VALUES "
                    u"(%d, %s, 2, %s, %s, %s, %d)",
                    {I, QuotedStr(u"U" + IntToStr(I)), QuotedStr(u"Picture " + IntToStr(I)), QuotedStr(Images),
                     QuotedStr(UTF8ToUTF16(File)), 100 + I}));
    }
  }
  auto Builder = std::make_unique<TkvSlideThumbnailBuilder>();
  Builder->Init(*FM);
  {
    auto S = std::make_unique<TkvFileSelector>(nullptr);
    S->SetThumbnailBuilder(Builder.get());
    S->Init(String(), Data, String(), {2});
    S->RefreshDataInline(nullptr);
    ASSERT_EQ(S->GetCount(), Count);
    std::mt19937 Random(7);
    int32_t Round = 0;
    while (Round < 100) {
      ++Round;
      const int32_t First = 1 + int32_t(Random() % Count);
      S->SetMultiSelectIndex(First, TShiftState(), false, true);
      S->SetMultiSelectIndex(1 + int32_t(Random() % Count), TShiftState{ssShift}, false, true);
      EXPECT_TRUE(S->SelectedTypes().Contains(ptImage));
      for (int32_t K = 0; K < 6; ++K) ThumbnailRow(*S, 1 + int32_t(Random() % Count));
      S->DataSourceFiles()->DoPrepareEnd();
      if (Round % 25 == 0) S->RefreshData();
      Pump();
    }
    // Every row's picture is built in the end, each at its row's revision.
    bool All = false;
    // The thumbnail thread runs at idle priority: on a loaded machine it gets its turn late.
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    while (!All && std::chrono::steady_clock::now() < Until) {
      Pump();
      All = S->DataSource()->WaitRefreshIdle();
      for (int32_t I = 1; I <= Count && All; ++I) {
        std::unique_ptr<TkvDataSet> R = ThumbnailRow(*S, I);
        All = R && R->FindField(u"$cache_rev_thumbnail")->AsInt64() == 100 + S->DataSource()->GetRowID(I);
      }
      if (!All) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(All);
    S.reset();
  }
  Builder.reset();
  FM->SetActiveProfile(nullptr);
}

}  // namespace
