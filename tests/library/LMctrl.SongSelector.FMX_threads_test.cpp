// The song list's connections under load: keystroke searches run on the refresh thread while
// the main thread loads the rows it paints, edits songs in place and checks revisions, with
// the list's revision lock between them. The run must end with the snapshot of the last text
// and the revision of the last edit.
#include "LMctrl.SongSelector.FMX.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.PresentationsFile.h"
#include "SongCorpus.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestRoot.h"

namespace {

std::vector<int64_t> VisibleOf(TkvBaseSelector& S) {
  std::vector<int64_t> V;
  const TkvInt64List& L = *S.DataSource()->Data()->VisibleIDs;
  for (int32_t I = 0; I < L.Count(); ++I) V.push_back(static_cast<int64_t>(L.Items()[I]));
  return V;
}

void Pump() {
  while (CheckSynchronize(0)) {
  }
}

// Pumps until Done holds with the refresh thread idle (60 s at most).
void Settle(TkvBaseSelector& S, const std::function<bool()>& Done) {
  for (int I = 0; I < 12000; ++I) {
    Pump();
    if (Done() && S.DataSource()->WaitRefreshIdle()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(SongListThreads, KeystrokeSearchesBesideTheMainThreadsPaintsEditsAndRevisionChecks) {
  InitPresentationsFile();
  const String Folder = songcorpus::CopyCorpus(500, UTF8ToUTF16(lmrtest::MakeTempDir("songlist-threads")) + u"/");
  for (int32_t I : {5, 11, 12}) {
    if (!FileExists(Folder + TlmDatabase::DBFileName(I))) {
      ASSERT_TRUE(TlmDatabase::CreateDB(I, Folder + TlmDatabase::DBFileName(I), u""));
    }
  }
  TlmFileMgr* FM = GetFileMgr();
  const String OldOverride = FM->DataPathOverride();
  FM->SetDataPathOverride(Folder);
  {
    TkvSongSelector S(nullptr);
    S.SetLibraryID(-1000);
    S.SetDataPath(Folder);
    S.RefreshDataInline(nullptr);
    TkvDataSourceSong* Source = S.DataSourceSong();
    const String Texts[] = {u"amazing grace", u"lord of glory", u"\"holy king\"", u"river deep"};
    TStringList Fields;
    for (const char16_t* F : {u"title", u"author", u"copyright"}) Fields.Add(F);
    String Last;
    for (int32_t Round = 0; Round < 120; ++Round) {
      const String& Text = Texts[size_t(Round / 30) % 4];
      Last = Text.substr(0, size_t(Round % 30) % Text.size() + 1);
      S.SetSearchText(Last, 255);
      if (Round % 15 == 0) S.RefreshData();  // a full load: the revision read and its check
      Pump();
      // The rows a paint loads.
      for (int32_t I = 1; I <= std::min(S.GetCount(), 8); ++I) {
        TkvDataSet Row;
        Source->FillRowData(I, &Fields, &Row);
      }
      if (Round % 10 == 5 && S.GetCount() > 0) {
        TkvDataSet Row;
        if (Source->FillRowData(1, &Fields, &Row)) {
          Row.FieldByName(u"author")->SetAsString(u"Edited " + IntToStr(Round));
          EXPECT_TRUE(Source->SaveRowData(&Row, Source->GetRowID(1)));
        }
      }
    }
    // The same text on a list of its own, loaded inline, once the edits are in.
    TkvSongSelector Single(nullptr);
    Single.SetLibraryID(-1000);
    Single.SetDataPath(Folder);
    Single.SetSearchText(Last, 255);
    Single.RefreshDataInline(nullptr);
    const std::vector<int64_t> Expected = VisibleOf(Single);
    EXPECT_FALSE(Expected.empty());
    // The last edit reaches the list through its revision monitor: it loads once more.
    const auto Current = [&] { return Source->LastRevision() == Source->DB()->GetRevision(u"main.song", 0); };
    Settle(S, [&] { return VisibleOf(S) == Expected && Current(); });
    EXPECT_EQ(VisibleOf(S), Expected) << "the last snapshot is that of the last text";
    EXPECT_EQ(S.SearchText(), Last);
    EXPECT_TRUE(Current()) << "the revision of the last load is the table's";
  }
  FM->SetDataPathOverride(OldOverride);
}

}  // namespace
