// The library tree's load of 1,000 collections in 100 folders three levels deep (10 top
// folders with 3 folders each, each of those with 2; 10 collections per folder), from the
// request to the hand-over, beside the same per-folder queries run directly on a connection.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "BenchBest.h"
#include "BenchFigures.h"
#include "BenchLibraryRoot.h"
#include "FMX.Platform.Fakes.h"
#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "KV.SelectorNodes.h"
#include "KVctrl.LibrarySelector.FMX.h"
#include "LM.Database.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

std::string GFolder;

// Ends in a slash because the database's file name is appended to it directly.
String DataDir() { return UTF8ToUTF16(GFolder) + u"/data/"; }

// The collections database with the folders and collections; the folder ids.
std::vector<int64_t> MakeCollections() {
  ForceDirectories(DataDir());
  const String File = DataDir() + cCollectionsDBFileName;
  TlmDatabase::CreateDB(5, File, String());
  TkvSQLDB DB(File, false, String());
  std::vector<int64_t> Folders;
  int32_t Number = 0;
  // One transaction holds all 2,100 inserts (100 folders, 1,000 collections and 1,000 detail
  // rows), which saves a commit for each of them.
  DB.BeginTransaction();
  // A std::function and not a plain lambda, because the body calls itself through the captured
  // name.
  std::function<void(int64_t, int32_t)> Add = [&](int64_t Parent, int32_t Level) {
    DB.ExecSQL(SQLFormat(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (%d, 0, %s)",
                         {Parent, QuotedStr(Format(u"Folder %d", {++Number}))}));
    // Read right after the folder's insert, since the inserts below change the last row id. The
    // children need this id as their parent_id.
    const int64_t ID = DB.GetLastInsertRowID();
    Folders.push_back(ID);
    for (int32_t C = 0; C < 10; ++C) {
      DB.ExecSQL(SQLFormat(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (%d, 1, %s)",
                           {ID, QuotedStr(Format(u"Collection %d", {C + 1}))}));
      DB.ExecSQL(SQLFormat(u"INSERT INTO detail (collection_id) VALUES (%d)", {DB.GetLastInsertRowID()}));
    }
    // Level 3 adds no folders, which ends the recursion. The 10 calls below thus make 10 + 30 + 60
    // = 100 folders.
    if (Level == 1)
      for (int32_t I = 0; I < 3; ++I) Add(ID, 2);
    else if (Level == 2)
      for (int32_t I = 0; I < 2; ++I) Add(ID, 3);
  };
  for (int32_t I = 0; I < 10; ++I) Add(-1001, 1);
  DB.Commit();
  return Folders;
}

void BM_LoadTree(benchmark::State& State) {
  TFakePlatform Platform;
  const std::vector<int64_t> Folders = MakeCollections();
  auto Tree = std::make_unique<TkvLibrarySelector>(nullptr);
  Tree->SetResourceType(lrtSongs);
  Tree->AddLibraryItem(u"All Songs", u"song", 0);
  Tree->SetUserID(3);
  Tree->SetDataPath(DataDir());
  // An untimed first load, so the timed ones below are reloads of a tree that is already filled.
  Tree->RefreshDataInline(nullptr);
  TkvSQLDB DB(DataDir() + cCollectionsDBFileName, true, String());
  double Ours = 0, Raw = 0;
  int32_t Nodes = 0;
  for (auto _ : State) {
    // BestNs gives nanoseconds, and dividing by 1e6 turns them into milliseconds: 12,000,000
    // becomes 12. Both sides are measured with the same count of 5.
    Ours = BestNs(5, [&] { Tree->RefreshDataInline(nullptr); }) / 1e6;
    Raw = BestNs(
              5,
              [&] {
                // The groups' and every folder's query, each result read into a data set.
                std::vector<int64_t> Parents{-1001};
                // The top parent -1001 and the 100 folders make 101 queries; with the one for the
                // user's own group below, a pass runs 102.
                Parents.insert(Parents.end(), Folders.begin(), Folders.end());
                for (int64_t P : Parents) {
                  std::unique_ptr<TkvDataSet> T = DB.ExecSQLResultTable(
                      SQLFormat(u"SELECT rowid, collection_type, name FROM collection WHERE user_id is null AND "
                                u"parent_id=%d ORDER BY user_id, parent_id, name",
                                {P}));
                  benchmark::DoNotOptimize(T->RecordCount());
                }
                // The user id has to match the one given to SetUserID above, or the two sides
                // would ask for different rows.
                std::unique_ptr<TkvDataSet> T = DB.ExecSQLResultTable(
                    u"SELECT rowid, collection_type, name FROM collection WHERE parent_id=-1002 AND user_id=3 ORDER BY "
                    u"user_id, parent_id, name");
                benchmark::DoNotOptimize(T->RecordCount());
              }) /
          1e6;
    // Counts a node together with everything below it. A second-level folder has 10 collections
    // and 2 folders of 10 collections each, so it gives 1 + 10 + 2 * 11 = 33.
    std::function<int32_t(const TkvSelectorNode*)> Count = [&](const TkvSelectorNode* N) {
      int32_t C = 1;
      for (int32_t I = 0; I < N->ChildCount(); ++I) C += Count(N->Children(I));
      return C;
    };
    // The 1 taken off is the root node itself.
    Nodes = Count(Tree->DataSource()->Data()->RootNode.get()) - 1;
  }
  State.counters["nodes"] = Nodes;
  benchfigures::Record(State, "tree of 1,000 collections to hand-over", Ours, Raw, "per-folder queries alone");
  Tree.reset();
}
BENCHMARK(BM_LoadTree)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before the benchmark runs, because DataDir builds its path from it.
  GFolder = benchlibrary::MakeBenchFolder("librarytree");
  const int Result = benchlibrary::RunInOwnRoot(argc, argv, GFolder);
  benchfigures::PrintFigures();
  return Result;
}
