// Schedule edits, one run each, each beside its baseline in the same run; the summary at the
// end prints the pairs.
//  - Dropping 500 songs of the seeded corpus between two items of a schedule (one
//    transaction, the list refreshed inline and the new rows selected) beside 500 SongToDBLow
//    calls of the same songs in one transaction on a schedule of its own (<= 1.3x).
//  - A slide list showing a presentation of 200 slides whose thumbnails are cached
//    (LoadFromPresentation to the first complete paint of all 200 items) beside drawing the 200
//    cached bitmaps into the same rectangles on the same canvas (<= 3x).
//  - Moving 100 of 300 items (every third) to the top of the schedule (one transaction, the
//    list refreshed inline) beside the bare renumbering statements of that move in one
//    transaction on a copy of the same schedule (<= 2x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "BenchLibraryRoot.h"
#include "FMX.Canvas.AggPas.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Bitmap.h"
#include "KV.Context.DX9.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "KitTestStyles.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.ShowController.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "SongCorpus.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestScene.h"

namespace {

using benchfigures::Record;
using Clock = std::chrono::steady_clock;

constexpr int32_t kSongs = 500;

std::string Folder() {
  static const std::string Dir = benchlibrary::MakeBenchFolder("scheduleedit");
  return Dir;
}

double Ms(Clock::time_point T0, Clock::time_point T1 = Clock::now()) {
  return std::chrono::duration<double, std::milli>(T1 - T0).count();
}

// The default profile with the seeded corpus as its data folder and the other libraries.
String Data() {
  static const String D = [] {
    TlmFileMgr* FM = GetFileMgr();
    TlmFileMgr::RegisterProfileCheckMethod([](TlmFileMgr&, TlmProfile&) { return true; });
    if (!FM->ActiveProfile()) FM->LoadDefaultProfile();
    const String F = songcorpus::CopyCorpus(kSongs, UTF8ToUTF16(Folder() + "/data/"));
    for (int32_t I = 0; I < TlmDatabase::DBCount; ++I)
      if (!FileExists(F + TlmDatabase::DBFileName(I))) TlmDatabase::CreateDB(I, F + TlmDatabase::DBFileName(I), u"");
    FM->SetDataPathOverride(F);
    StartContextDX9();
    TkvShowControllerBase::RegisterDefaultCreateMethod(
        []() -> std::unique_ptr<TkvShowControllerBase> { return std::make_unique<TkvShowController>(); });
    return F;
  }();
  return D;
}

// An item with one slide at Order.
void AddItem(TkvSQLDB& DB, const String& Title, int32_t Order) {
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  P->SetUID(NewGUIDString());
  P->SetRevUID(NewGUIDString());
  P->SetTitle(Title);
  auto* Slide = new TkvSlide(P->SlideList());
  P->SlideList()->Add(Slide);
  Slide->SetUID(NewGUIDString());
  TkvPresentationsLoader::PresentationToDB(GetFileMgr(), DB, P.get(), 0, Order, false, true);
}

void BM_DropSongs(benchmark::State& State) {
  const String D = Data();
  auto Songs = std::make_unique<TkvSongSelector>(nullptr);
  Songs->SetLibraryID(-1000);
  Songs->SetDataPath(D);
  Songs->RefreshDataInline(nullptr);
  Songs->SelectAll();
  std::vector<int64_t> Rows;
  {
    const std::unique_ptr<TkvInt64List> L = Songs->BuildSelectionOrderedList();
    for (int32_t I = 0; I < L->Count(); ++I) Rows.push_back(static_cast<int64_t>(L->Items()[I]));
  }
  double Ours = 0, Base = 0;
  int64_t Written = 0;
  for (auto _ : State) {
    auto S = std::make_unique<TkvScheduleSelector>(nullptr);
    S->SetBounds(0, 0, 400, 800);
    S->CreateNewSchedule();
    AddItem(*S->DataSourceSchedule()->DB(), u"Before", 0);
    AddItem(*S->DataSourceSchedule()->DB(), u"After", 1);
    S->RefreshDataInline(nullptr);
    const int64_t After = S->GetPresentationRowID(2);
    S->SetDropMode(true, false, false);
    Clock::time_point T0 = Clock::now();
    S->AddSongsFromSelector(Songs.get(), After, 0, 2);
    Ours = Ms(T0);
    Written = S->PresentationCount();
    S->SetModified(false);
    S->CloseSchedule();

    // The baseline: the loader's song run alone, into a package database of its own.
    TkvPresentationFile F;
    std::unique_ptr<TkvSQLDB> DB = F.CreateDB(*GetFileMgr());
    T0 = Clock::now();
    {
      TkvPresentationsLoader Loader;
      Loader.InitSongLoading(IncludeTrailingPathDelimiter(D), true, false);
      DB->BeginTransactionImmediate();
      for (size_t I = 0; I < Rows.size(); ++I)
        Loader.SongToDBLow(GetFileMgr(), *DB, Rows[I], static_cast<int32_t>(I) + 1, nullptr, nullptr, true, true);
      DB->Commit();
    }
    Base = Ms(T0);
    DB.reset();
    F.Close();
  }
  State.counters["items"] = double(Written);
  Record(State, "drop 500 songs between two items", Ours, Base, "500 SongToDBLow, one txn");
}

BENCHMARK(BM_DropSongs)->Iterations(1)->Unit(benchmark::kMillisecond);

// 200 slides, each carrying its thumbnail at the builder's height (as a presentation the editor
// or the preview has shown carries them); the list finds them in its copy and renders nothing.
void BM_SlideListCachedPaint(benchmark::State& State) {
  Data();
  // Bitmaps draw with the software canvas, as in the program without its window host.
  RegisterCanvasAggPas();
  constexpr int32_t kSlides = 200;
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  TkvSlideThumbnailBuilder Builder;
  Builder.Init(*GetFileMgr());
  const int32_t H = TkvSlideThumbnailBuilder::GetThumbnailHeight(1.0f), W = H * 4 / 3;
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  P->SetUID(NewGUIDString());
  for (int32_t I = 0; I < kSlides; ++I) {
    auto* Slide = new TkvSlide(P->SlideList());
    P->SlideList()->Add(Slide);
    Slide->SetRowID(I + 1);
    auto Pic = TkvBitmap::CreateBitmap(btGUI, W, H);
    Pic->Clear(0xFF000000 | uint32_t(I * 0x010305));
    Slide->SetThumbnail(std::move(Pic));
    Slide->SetThumbRev(Slide->ThumbDesiredRev());
  }
  constexpr float kW = 2400, kH = 1400;
  double Ours = 0, Base = 0;
  bool Queued = true;
  int32_t Shown = 0;
  for (auto _ : State) {
    lmrtest::TTestScene Scene;
    TBitmap Target{static_cast<int32_t>(kW), static_cast<int32_t>(kH)};
    auto* S = new TkvSlideSelector(nullptr);
    S->SetThumbnailBuilderOwner(&Builder);
    S->SetParent(&Scene);
    S->SetBounds(0, 0, kW, kH);
    S->SetUserZoom(0);
    S->InitSelector();
    Scene.Canvas = Target.Canvas();
    Clock::time_point T0 = Clock::now();
    S->LoadFromPresentation(P.get(), nullptr, true);
    S->UpdateLayoutFull();
    const double LoadMs = Ms(T0);
    Scene.Canvas->BeginScene();
    Scene.UpdateRects = {TRectF(0, 0, kW, kH)};
    Scene.PaintUpdateRects();
    Scene.Canvas->EndScene();
    Ours = Ms(T0);
    State.counters["load ms"] = LoadMs;
    Queued = S->NeedInvalidate();
    auto* L = dynamic_cast<TlmSelectorLayout*>(S->ActiveLayout());
    std::vector<TRectF> Rects;
    for (int32_t I = 1; I <= S->GetCount(); ++I) {
      if (S->GetItemRect(I).Bottom <= kH) ++Shown;
      L->View()->AlignItem(I);
      Rects.push_back(L->ThumbHolder()->Thumbnail()->GetClientRect(I));
    }
    // The baseline: the 200 cached pictures drawn into the thumbnails' rectangles.
    T0 = Clock::now();
    Scene.Canvas->BeginScene();
    Scene.Canvas->Clear(0);
    for (int32_t I = 0; I < kSlides; ++I)
      Scene.Canvas->DrawBitmap(P->Slides(I)->Thumbnail(), TRectF(0, 0, float(W), float(H)), Rects[size_t(I)], 1.0f);
    Scene.Canvas->EndScene();
    Base = Ms(T0);
    Scene.DeleteChildren();
  }
  State.counters["items shown"] = double(Shown);
  State.counters["renders queued"] = Queued ? 1 : 0;
  Record(State, "slide list of 200 cached slides", Ours, Base, "drawing the 200 bitmaps");
  lmrtest::FreeKitStyles(Kit, Controls);
}

BENCHMARK(BM_SlideListCachedPaint)->Iterations(1)->Unit(benchmark::kMillisecond);
// 300 one-slide items at order indexes 0..299 on DB.
void AddItems(TkvSQLDB& DB, int32_t Count) {
  DB.BeginTransactionImmediate();
  for (int32_t I = 0; I < Count; ++I) AddItem(DB, Format(u"Item %d", {I}), I);
  DB.Commit();
}

void BM_MoveToTop(benchmark::State& State) {
  Data();
  constexpr int32_t kItems = 300, kMoved = 100;
  double Ours = 0, Base = 0;
  for (auto _ : State) {
    auto S = std::make_unique<TkvScheduleSelector>(nullptr);
    S->SetBounds(0, 0, 400, 800);
    S->CreateNewSchedule();
    AddItems(*S->DataSourceSchedule()->DB(), kItems);
    S->RefreshDataInline(nullptr);
    TkvInt64List Moved;
    for (int32_t I = 2; I < kItems && Moved.Count() < kMoved; I += 3) Moved.Add(S->GetPresentationRowID(I + 1));
    const int64_t First = S->GetPresentationRowID(1);
    S->SetDropMode(true, false, false);
    Clock::time_point T0 = Clock::now();
    S->MoveSelectedItems(Moved, First, 0, 1);
    Ours = Ms(T0);
    S->SetModified(false);
    S->CloseSchedule();

    // The baseline: the statements that renumber, alone, on a schedule database of its own.
    TkvPresentationFile F;
    std::unique_ptr<TkvSQLDB> DB = F.CreateDB(*GetFileMgr());
    AddItems(*DB, kItems);
    TkvInt64List IDs;
    DB->ExecSQLWithIntArray(u"SELECT rowid FROM presentation WHERE group_level=0 ORDER BY order_index", IDs, false,
                            slaCopy);
    T0 = Clock::now();
    DB->BeginTransactionImmediate();
    DB->ExecSQL(SQLFormat(
        u"UPDATE presentation SET order_index=order_index+%d WHERE group_level=0 AND order_index >= %d", {kMoved, 0}));
    std::vector<int32_t> Old;
    for (int32_t I = 0, K = 2; I < kMoved; ++I, K += 3) {
      const auto ID = static_cast<int64_t>(IDs.Items()[K]);
      Old.push_back(static_cast<int32_t>(
          DB->ExecSQLResultInt(SQLFormat(u"SELECT order_index FROM presentation WHERE RowID=%d", {ID}))));
      DB->ExecSQL(SQLFormat(u"UPDATE presentation SET order_index=%d WHERE RowID=%d", {I, ID}));
    }
    for (int32_t K = 0; K + 1 < kMoved; ++K)
      DB->ExecSQL(
          SQLFormat(u"UPDATE presentation SET order_index=order_index-%d WHERE group_level=0 AND "
                    u"order_index > %d AND order_index < %d",
                    {K + 1, Old[size_t(K)], Old[size_t(K) + 1]}));
    DB->ExecSQL(
        SQLFormat(u"UPDATE presentation SET order_index=order_index-%d WHERE group_level=0 AND order_index > %d",
                  {kMoved, Old.back()}));
    DB->Commit();
    Base = Ms(T0);
    DB.reset();
    F.Close();
  }
  Record(State, "move 100 of 300 items to the top", Ours, Base, "bare renumbering, one txn");
}

BENCHMARK(BM_MoveToTop)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int Result = benchlibrary::RunInOwnRoot(argc, argv, Folder());
  TkvShowControllerBase::RegisterDefaultCreateMethod(nullptr);
  benchfigures::PrintFigures();
  return Result;
}
