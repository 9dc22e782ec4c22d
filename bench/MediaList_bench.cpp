// The media list's hot paths on the seeded 10,000-item media corpus (bench/SongCorpus, five
// media types), one run each, each beside its baseline in the same run; the summary at the
// end prints the pairs.
//  - Select all in a collection of the five types: the selection's types (one query for the
//    union) beside one query per selected row. Target <= 20 ms.
//  - A search (mask 255, prefix "bea") in that collection, from the request to the hand-over,
//    beside the same words run raw with an std::unordered_set intersection. Target <= 1.5x.
//  - A repaint of 60 visible icons whose thumbnails the builder made and the list cached, at
//    scale 1, beside drawing the 60 cached pictures directly. Targets <= 16 ms and <= 3x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "../tests/common/TestSceneRoot.h"
#include "BenchFigures.h"
#include "BenchLibraryRoot.h"
#include "FMX.Canvas.AggPas.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Surfaces.h"
#include "KV.Bitmap.h"
#include "KV.DataSet.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.Int64List.h"
#include "KV.LibraryConsts.h"
#include "KV.SQLDB.h"
#include "KV.SQLite3.h"
#include "KV.SearchUtils.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.FileSelector.FMX.h"
#include "SongCorpus.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

using benchfigures::Record;
using namespace SQLite3;
using Clock = std::chrono::steady_clock;

constexpr int32_t kMedia = 10000;
constexpr int32_t kTiles = 60;

std::string Folder() {
  static const std::string Dir = benchlibrary::MakeBenchFolder("medialist");
  return Dir;
}

double Ms(Clock::time_point T0, Clock::time_point T1 = Clock::now()) {
  return std::chrono::duration<double, std::milli>(T1 - T0).count();
}

void Pump() {
  while (CheckSynchronize(0)) {
  }
}

// The list, counting its hand-overs.
class TBenchList : public TkvFileSelector {
 public:
  using TkvFileSelector::TkvFileSelector;
  int32_t HandOvers = 0;

 protected:
  void NewDataApplied(TkvDataSourceData* Data) override {
    ++HandOvers;
    TkvFileSelector::NewDataApplied(Data);
  }
};

// The corpus in a profile of its own (the thumbnail builder works in the active profile), and
// a collection of all five types.
struct TLibrary {
  String Data;
  int64_t CollectionID = 0;
};

const TLibrary& Library() {
  static const TLibrary L = [] {
    TLibrary R;
    TlmFileMgr* FM = GetFileMgr();
    const std::string Lib = Folder() + "/lib";
    std::filesystem::create_directories(Lib);
    const std::string Profile = UTF16ToUTF8(FM->ProfilesPath()) + "MediaBench.lmp";
    std::FILE* F = std::fopen(Profile.c_str(), "wb");
    const std::string Text = "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + Lib + "\r\nOptions=Main\r\n";
    std::fwrite(Text.data(), 1, Text.size(), F);
    std::fclose(F);
    FM->LoadProfileByName(u"MediaBench");
    R.Data = IncludeTrailingPathDelimiter(FM->DataPath());
    songcorpus::CopyMediaCorpus(kMedia, R.Data);
    for (int32_t I : {5, 11, 14})
      if (!FileExists(R.Data + TlmDatabase::DBFileName(I)))
        TlmDatabase::CreateDB(I, R.Data + TlmDatabase::DBFileName(I), u"");
    TkvSQLDB Coll(R.Data + cCollectionsDBFileName, false, String());
    Coll.ExecSQL(SQLFormat(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (-1002, %d, 'All')",
                           {int32_t(ltCollection)}));
    R.CollectionID = Coll.GetLastInsertRowID();
    Coll.ExecSQL(
        SQLFormat(u"INSERT INTO detail (collection_id, use_rules, match_type) VALUES (%d, 1, 0)", {R.CollectionID}));
    Coll.ExecSQL(
        SQLFormat(u"INSERT INTO condition (detail_id, field, condition, value1, value2) VALUES (%d, "
                  u"'media_types', 0, '(1,2,3,4,5)', '')",
                  {Coll.GetLastInsertRowID()}));
    return R;
  }();
  return L;
}

std::unique_ptr<TBenchList> MakeCollectionList() {
  auto S = std::make_unique<TBenchList>(nullptr);
  S->Init(String(), Library().Data, String(), {1, 2, 3, 4, 5});
  S->SetLibraryID(-1);
  S->SetCollectionID(Library().CollectionID);
  S->RefreshDataInline(nullptr);
  return S;
}

void BM_SelectAll(benchmark::State& State) {
  std::unique_ptr<TBenchList> S = MakeCollectionList();
  std::printf("collection view: %d items\n", S->GetCount());
  double Ours = 0, PerRow = 0;
  for (auto _ : State) {
    S->SetMultiSelectIndex(0, TShiftState(), false, true);
    Clock::time_point T0 = Clock::now();
    S->SelectAll();
    Ours = Ms(T0);
    // The per-row loop: the presentation type of every selected row, one query each.
    std::unique_ptr<TkvInt64List> IDs = S->BuildSelectionOrderedList();
    T0 = Clock::now();
    TkvPresentationTypes Types;
    for (int32_t I = 0; I < IDs->Count(); ++I)
      Types.Include(static_cast<TkvPresentationType>(
          S->DataSourceFiles()->GetMediaTypeFromId(static_cast<int64_t>(IDs->Items()[I]))));
    PerRow = Ms(T0);
    if (!(Types == S->SelectedTypes())) std::printf("the two unions differ\n");
  }
  Record(State, "select all (selection's types)", Ours, PerRow, "one query per row");
}

// The raw word search: one query per word, the link ids intersected in an unordered_set.
size_t RawSearch(sqlite3* DB, const String& Text, int32_t Mask, const std::vector<int64_t>& All) {
  const TkvSearchData Search(Text, Mask);
  std::vector<int64_t> Ids = All;
  sqlite3_stmt* St = nullptr;
  sqlite3_prepare16_v2(DB,
                       u"SELECT k.link_id FROM word_list w JOIN word_key k ON w.rowid=k.word_list_id WHERE w.word "
                       u"like ? AND k.field_flag & ?",
                       -1, &St, nullptr);
  for (int32_t I = 0; Search.SearchList && I < Search.SearchList->Count() && !Ids.empty(); ++I) {
    const std::string W = UTF16ToUTF8(Search.SearchList->Get(I));
    sqlite3_bind_text(St, 1, W.data(), int(W.size()), SQLITE_STATIC);
    sqlite3_bind_int(St, 2, Mask);
    std::unordered_set<int64_t> Found;
    while (sqlite3_step(St) == SQLITE_ROW) Found.insert(sqlite3_column_int64(St, 0));
    sqlite3_reset(St);
    std::vector<int64_t> Kept;
    for (int64_t Id : Ids)
      if (Found.count(Id)) Kept.push_back(Id);
    Ids.swap(Kept);
  }
  sqlite3_finalize(St);
  return Ids.size();
}

void BM_Search(benchmark::State& State) {
  std::unique_ptr<TBenchList> S = MakeCollectionList();
  std::vector<int64_t> All;
  {
    const TkvInt64List& V = *S->DataSource()->Data()->VisibleIDs;
    for (int32_t I = 0; I < V.Count(); ++I) All.push_back(static_cast<int64_t>(V.Items()[I]));
  }
  sqlite3* Raw = nullptr;
  sqlite3_open(UTF16ToUTF8(Library().Data + u"MediaKeys.db").c_str(), &Raw);
  double Ours = 0, Base = 0;
  size_t Found = 0;
  for (auto _ : State) {
    S->SetSearchText(String(), 255);
    while (!S->DataSource()->WaitRefreshIdle()) Pump();
    Pump();
    const int32_t Before = S->HandOvers;
    Clock::time_point T0 = Clock::now();
    S->SetSearchText(u"bea", 255);
    while (S->HandOvers == Before && Ms(T0) < 20000) {
      Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Ours = Ms(T0);
    T0 = Clock::now();
    Found = RawSearch(Raw, u"bea", 255, All);
    Base = Ms(T0);
  }
  sqlite3_close(Raw);
  std::printf("search \"bea\": list %d, raw %zu items\n", S->GetCount(), Found);
  Record(State, "search \"bea\" (mask 255)", Ours, Base, "raw SQL + unordered_set");
}

class TScene : public lmrtest::TTestScene {};

void BM_RepaintTiles(benchmark::State& State) {
  const TLibrary& Lib = Library();  // the profile first: the image folder is its
  (void)Lib;
  TlmFileMgr* FM = GetFileMgr();
  const String Images = FM->ResImagePath();
  ForceDirectories(Images);
  // The first images of the image library get pictures of their own.
  std::vector<int64_t> Rows;
  {
    std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(Library().Data, ptVideo);
    TkvInt64List L;
    DB->ExecSQLWithIntArray(SQLFormat(u"SELECT rowid FROM media WHERE media_type=2 order by title LIMIT %d", {kTiles}),
                            L, false, slaCopy);
    for (int32_t I = 0; I < L.Count(); ++I) {
      const int64_t ID = static_cast<int64_t>(L.Items()[I]);
      const String Name = Format(u"bench%d.png", {ID});
      TBitmapSurface Pixels(320, 240);
      Pixels.Clear(0xFF000000u | uint32_t(ID * 2654435761u & 0xFFFFFF));
      TBitmapCodecManager::SaveToFile(Images + Name, Pixels.Data());
      DB->ExecSQL(
          SQLFormat(u"UPDATE media SET path=%s, filename=%s WHERE rowid=%d", {QuotedStr(Images), QuotedStr(Name), ID}));
      Rows.push_back(ID);
    }
  }
  auto Builder = std::make_unique<TkvSlideThumbnailBuilder>();
  Builder->Init(*FM);
  double Ours = 0, Direct = 0;
  int32_t Shown = 0;
  {
    TScene Scene;
    auto* S = new TBenchList(nullptr);
    S->SetParent(&Scene);
    S->SetThumbnailBuilder(Builder.get());
    S->Init(String(), Library().Data, String(), {2});
    S->RefreshDataInline(nullptr);
    S->SetUserZoom(26);
    // Ten columns and six rows of icons.
    const TRectF Item = S->GetItemRect(1);
    const float W = Item.Width() * 10 + 4, H = Item.Height() * 6 + 2;
    S->SetBounds(0, 0, W, H);
    S->UpdateLayoutFull();
    for (int32_t I = 1; I <= S->GetCount(); ++I)
      if (S->GetItemRect(I).Top < H && S->GetItemRect(I).Left < W) ++Shown;
    TBitmap Target{int32_t(W), int32_t(H)};
    auto Paint = [&] {
      TCanvas* C = Target.Canvas();
      if (!C->BeginScene()) return;
      C->Clear(0xFFFFFFFF);
      S->PaintContentPass(C);
      C->EndScene();
    };
    // Until the builder made every picture and the list cached them.
    TStringList Fields;
    Fields.Add(u"thumbnail");
    const Clock::time_point Wait = Clock::now();
    for (bool All = false; !All && Ms(Wait) < 60000;) {
      Paint();
      Pump();
      All = true;
      for (int32_t I = 1; I <= kTiles && All; ++I) {
        TkvDataSet R;
        S->DataSource()->FillRowData(I, &Fields, &R);
        All = R.FindField(u"$cache_rev_thumbnail") && R.FindField(u"$cache_rev_thumbnail")->AsInt64() != 0;
      }
      if (!All) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Paint();
    // The pictures as the cells draw them: the thumbnails at the icons' size.
    std::vector<std::unique_ptr<TkvBitmap>> Pictures;
    std::vector<TRectF> Rects;
    for (int32_t I = 1; I <= kTiles; ++I) {
      TkvDataSet R;
      S->DataSource()->FillRowData(I, &Fields, &R);
      TkvBitmap* B = R.FindField(u"thumbnail")->GetBitmap();
      const TRectF Rect = S->GetItemRect(I);
      const int32_t PW = int32_t(S->ImageWidth()), PH = int32_t(S->ImageHeight());
      Pictures.push_back(B->CreateThumbnail(PW, PH, rqHigh));
      Rects.push_back(TRectF(Rect.Left + 8, Rect.Top + 8, Rect.Left + 8 + float(PW), Rect.Top + 8 + float(PH)));
    }
    for (auto _ : State) {
      Clock::time_point T0 = Clock::now();
      Paint();
      Ours = Ms(T0);
      T0 = Clock::now();
      TCanvas* C = Target.Canvas();
      if (C->BeginScene()) {
        C->Clear(0xFFFFFFFF);
        for (size_t I = 0; I < Pictures.size(); ++I)
          C->DrawBitmap(Pictures[I].get(), TRectF(0, 0, float(Pictures[I]->Width()), float(Pictures[I]->Height())),
                        Rects[I], 1);
        C->EndScene();
      }
      Direct = Ms(T0);
    }
    Scene.DeleteChildren();
  }
  Builder.reset();
  std::printf("repaint: %d icons in view\n", Shown);
  Record(State, "repaint 60 icons (cached thumbnails)", Ours, Direct, "the 60 pictures drawn directly");
  Record(State, "repaint 60 icons (frame)", Ours, 16, "one frame");
}

BENCHMARK(BM_SelectAll)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintTiles)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RegisterCanvasAggPas();
  TFakePlatform Platform;
  TkvFFmpegDependecies::Load();
  const int Result = benchlibrary::RunInOwnRoot(argc, argv, Folder());
  benchfigures::PrintFigures();
  return Result;
}
