// Going live from the song list: a 12-slide song with a layout of its own, out of a library of
// 10,000 songs, turned into a song presentation (SongToPresentationLow on the open songs
// database), beside the plain work of the same reads in one run (in one transaction of their
// own): the song row joined with its words, the reader on the layout presentation and the song
// text's split into slides. Target
// <= 1.5x. The entry operation, which opens the databases for each call, is shown beside them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchBest.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.RTFSong.h"
#include "LM.SlideElementText.h"
#include "System.SysUtils.h"

namespace {

constexpr int kSongs = 10000;
constexpr int kSlides = 12;
constexpr int64_t kSong = 5000;

std::string Folder() {
  static const std::string Dir = [] {
    const std::string D =
        std::filesystem::temp_directory_path() / ("lmr-song-bench-" + std::to_string(getpid())) / "data";
    std::filesystem::remove_all(D);
    std::filesystem::create_directories(D);
    return D + "/";
  }();
  return Dir;
}

String Words(int Song) {
  String Plain;
  for (int S = 1; S <= kSlides; ++S) {
    if (!Plain.empty()) Plain += u"\r\n\r\n";
    Plain += Format(u"Song %d verse %d first line\r\nthe second line of it\r\nand a third one to sing", {Song, S});
  }
  TaeRTFSong Text;
  Text.SetText(Plain);
  return Text.RTF();
}

// The library: kSongs songs with their words; song kSong with a layout of kSlides slides.
std::unique_ptr<TkvSQLDB> MakeLibrary() {
  const String Data = UTF8ToUTF16(Folder());
  for (int32_t I : {0, 1, 2, 11}) TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), u"");
  std::unique_ptr<TkvSQLDB> DB = TkvPresentationsLoader::OpenSongDB(Data, true, false);
  int64_t Layout = 0;
  {
    TkvPresentationList List(nullptr);
    TkvPresentation* P = List.CreatePresentation(ptSong);
    P->SetUID(u"LAYOUT");
    P->SetAspectRatioStr(u"4:3");
    for (int S = 0; S < kSlides; ++S) {
      auto* Slide = new TkvSlide(P->SlideList());
      P->SlideList()->Add(Slide);
      Slide->SetUID(Format(u"L%d", {S}));
      TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(Slide, u"CONTENT_SONG");
      E->SetElementStyleType(estSong);
      if (auto* T = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource()))
        T->SetPlainText(Format(u"Laid-out verse %d", {S}));
      TkvSlideElement* C = TkvPresentationsLoaderOps::CreateTextElement(Slide, u"COPYRIGHT");
      C->SetElementStyleType(estCopyright);
    }
    Layout = TkvPresentationsLoader::PresentationToDB(nullptr, *DB, P, 0, 0, true, false);
  }
  DB->BeginTransaction();
  for (int I = 1; I <= kSongs; ++I) {
    DB->ExecSQL(
        SQLFormat(u"INSERT INTO song (rowid, song_item_uid, song_uid, title, author, copyright, "
                  u"presentation_id, layout_revision, revision) VALUES (%d, 'SONG-%d', 'G-%d', "
                  u"'Song number %d', 'Author %d', 'Public domain', %d, %d, %d)",
                  {I, I, I, I, I % 300, I == kSong ? Layout : 0, I * 3, I * 3 + 1}));
    DB->ExecSQL(SQLFormat(u"INSERT INTO word (song_id, words) VALUES (%d, %s)", {I, QuotedStr(Words(I))}));
  }
  DB->Commit();
  return DB;
}

void BM_SongToPresentation(benchmark::State& State) {
  std::unique_ptr<TkvSQLDB> DB = MakeLibrary();
  TlmFileMgr* FM = GetFileMgr();
  const String Media = FM->MediaDataPath();
  TkvPresentationList List(nullptr);
  {
    TkvPresentationsLoader Loader;
    std::unique_ptr<TkvPresentation> P(Loader.SongToPresentationLow(FM, &List, *DB, kSong, nullptr, nullptr));
    if (!P || P->SlideCount() != kSlides) State.SkipWithError("the song did not load");
  }
  double Layer = 0, Plain = 0, Entry = 0;
  for (auto _ : State) {
    Layer = BestNs(30, [&] {
      TkvPresentationsLoader Loader;
      std::unique_ptr<TkvPresentation> P(Loader.SongToPresentationLow(FM, &List, *DB, kSong, nullptr, nullptr));
      benchmark::DoNotOptimize(P.get());
    });
    // The plain reads in one transaction too, so that they keep the engine's page cache as well.
    Plain = BestNs(30, [&] {
      DB->BeginTransaction();
      const TkvSongData D = TkvPresentationsLoader::SongDBToSongData(*DB, kSong, true);
      TkvPresentationsLoader Loader;
      std::unique_ptr<TkvPresentation> P(Loader.DBToPresentationLow(FM, &List, DB.get(), String(), nullptr, nullptr,
                                                                    Media, String(), D.PresentationID, false, false));
      TaeRTFSong Text;
      Text.SetPresentationType(ptSong);
      Text.SetRTF(D.Words);
      benchmark::DoNotOptimize(P.get());
      benchmark::DoNotOptimize(Text.SlideCount());
      DB->Rollback();
    });
    Entry = BestNs(10, [&] {
      std::unique_ptr<TkvPresentation> P(
          TkvPresentationsLoader::SongToPresentation(FM, &List, UTF8ToUTF16(Folder()), kSong, nullptr, nullptr));
      benchmark::DoNotOptimize(P.get());
    });
  }
  State.counters["loader_ms"] = Layer / 1e6;
  State.counters["plain_ms"] = Plain / 1e6;
  State.counters["ratio"] = Plain > 0 ? Layer / Plain : 0;
  State.counters["entry_ms"] = Entry / 1e6;
}

}  // namespace

BENCHMARK(BM_SongToPresentation)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The file manager's folders lie in the benchmark's own folder, as the tests' do.
  const std::string Root = std::filesystem::path(Folder()).parent_path().parent_path() / "root";
  setenv("LUMORASCENE_ROOT", Root.c_str(), 1);
  InitPresentationsFile();
  InitPresentationsLoader();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(std::filesystem::path(Folder()).parent_path().parent_path());
  return 0;
}
