// Saving presentations against the engine's own calls, in one run:
// - writing a presentation of 200 slides (PresentationToDB into a package database), beside
//   bare prepared INSERTs with bound values of the same rows, target <= 3x;
// - packing the media of a package (PackMedia of 4 sources of 64 MB, hashed and copied into
//   the work folder), beside OpenSSL's SHA-256 and copy_file_range of the same files in the
//   same process, target <= 1.15x; the second save of the same package, which copies
//   nothing, target <= 5 % of the first.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "KV.SQLite3.h"
#include "KV.Zip.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "System.SysUtils.h"
#include "System.Variants.h"

namespace {

using namespace SQLite3;

constexpr int kSlides = 200;

std::string Folder() {
  static const std::string Dir = [] {
    const std::string D = std::filesystem::temp_directory_path() / ("lmr-save-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(D);
    std::filesystem::create_directories(D);
    return D;
  }();
  return Dir;
}

// --- Writing a presentation ---------------------------------------------------------------------

// kSlides slides, each with three text elements on colour backgrounds (and the slide's own
// "BACKGROUND" and "AUDIO" elements).
std::unique_ptr<TkvPresentation> MakePresentation() {
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  P->SetUID(u"BENCH");
  P->SetTitle(u"Bench");
  for (int S = 0; S < kSlides; ++S) {
    auto* Slide = new TkvSlide(P->SlideList());
    P->SlideList()->Add(Slide);
    Slide->SetUID(Format(u"S%d", {S}));
    Slide->SetTitle(Format(u"Slide %d", {S}));
    for (int E = 0; E < 3; ++E) {
      TkvSlideElement* Element = TkvPresentationsLoaderOps::CreateTextElement(Slide, Format(u"TEXT%d", {E}));
      TkvPresentationsLoaderOps::SetElementColor(Element, TColor((S * 3 + E) * 977 & 0xFFFFFF), true, false);
    }
  }
  return P;
}

std::unique_ptr<TkvSQLDB> FreshDB(const char* Name) {
  return TkvPresentationFile::CreateDBLow(UTF8ToUTF16(Folder() + "/" + Name + "/main.db"), true);
}

template <typename F>
double BestOf(int Rounds, F&& Round) {
  double Best = 1e300;
  for (int R = 0; R < Rounds; ++R) Best = std::min(Best, Round());
  return Best;
}

double Elapsed(std::chrono::steady_clock::time_point T0) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - T0).count();
}

// One value as bound: NULL, an integer, a floating number or a text.
struct TValue {
  enum { Null, Int, Float, Text } Kind = Null;
  int64_t I = 0;
  double D = 0;
  String S;
};

// One table's rows as written: its columns and each row's values.
struct TTableRows {
  std::string Name;
  std::vector<std::string> Columns;
  std::vector<std::vector<TValue>> Rows;
};

// Every row the write left in DB (the version row aside).
std::vector<TTableRows> DumpRows(TkvSQLDB& DB) {
  std::vector<TTableRows> Tables;
  auto Names = DB.ExecSQLResultTable(
      u"SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' AND name<>'info' ORDER BY "
      u"rootpage");
  for (int I = 1; I <= Names->RecordCount(); ++I) {
    Names->SetRecNo(I);
    TTableRows T;
    T.Name = UTF16ToUTF8(Names->GetField(0)->AsString());
    auto Set = DB.ExecSQLResultTable(UTF8ToUTF16("SELECT rowid AS rowid, * FROM \"" + T.Name + "\" ORDER BY rowid"));
    if (Set->RecordCount() == 0) continue;
    // The table's own rowid column, when it declares one, comes once.
    std::vector<int> Use;
    for (int C = 0; C < Set->FieldCount(); ++C) {
      const std::string Col = UTF16ToUTF8(Set->GetField(C)->FieldName());
      bool Seen = false;
      for (const std::string& Have : T.Columns) Seen = Seen || Have == Col;
      if (Seen) continue;
      T.Columns.push_back(Col);
      Use.push_back(C);
    }
    for (int R = 1; R <= Set->RecordCount(); ++R) {
      Set->SetRecNo(R);
      std::vector<TValue> Row;
      for (int C : Use) {
        TkvField* F = Set->GetField(C);
        TValue V;
        const Variant Value = F->IsNull() ? Variant() : F->AsVariant();
        if (VarIsNull(Value) || VarIsEmpty(Value)) {
        } else if (VarIsOrdinal(Value)) {
          V.Kind = TValue::Int;
          V.I = Value.AsInt64();
        } else if (VarIsFloat(Value)) {
          V.Kind = TValue::Float;
          V.D = Value.AsDouble();
        } else {
          V.Kind = TValue::Text;
          V.S = Value.AsString();
        }
        Row.push_back(std::move(V));
      }
      T.Rows.push_back(std::move(Row));
    }
    Tables.push_back(std::move(T));
  }
  return Tables;
}

// The same rows through one prepared INSERT per table with bound values, in one transaction.
void InsertRows(sqlite3* DB, const std::vector<TTableRows>& Tables) {
  sqlite3_exec(DB, "PRAGMA foreign_keys=OFF; BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
  for (const TTableRows& T : Tables) {
    String SQL = UTF8ToUTF16("INSERT INTO \"" + T.Name + "\" ("), Marks;
    for (size_t C = 0; C < T.Columns.size(); ++C) {
      SQL += (C ? u", \"" : u"\"") + UTF8ToUTF16(T.Columns[C]) + u"\"";
      Marks += C ? u", ?" : u"?";
    }
    SQL += u") VALUES (" + Marks + u")";
    sqlite3_stmt* St = nullptr;
    if (sqlite3_prepare16_v2(DB, SQL.c_str(), -1, &St, nullptr) != SQLITE_OK) continue;
    for (const std::vector<TValue>& Row : T.Rows) {
      for (size_t C = 0; C < Row.size(); ++C) {
        const TValue& V = Row[C];
        const int I = static_cast<int>(C) + 1;
        switch (V.Kind) {
          case TValue::Null: sqlite3_bind_null(St, I); break;
          case TValue::Int: sqlite3_bind_int64(St, I, V.I); break;
          case TValue::Float: sqlite3_bind_double(St, I, V.D); break;
          case TValue::Text:
            sqlite3_bind_text16(St, I, V.S.data(), static_cast<int>(V.S.size() * 2), SQLITE_STATIC);
            break;
        }
      }
      sqlite3_step(St);
      sqlite3_reset(St);
    }
    sqlite3_finalize(St);
  }
  sqlite3_exec(DB, "COMMIT;", nullptr, nullptr, nullptr);
}

void BM_PresentationToDB(benchmark::State& State) {
  std::unique_ptr<TkvPresentation> P = MakePresentation();
  std::vector<TTableRows> Rows;
  size_t RowCount = 0;
  double Layer = 0, Raw = 0;
  for (auto _ : State) {
    int Round = 0;
    Layer = BestOf(5, [&] {
      std::unique_ptr<TkvSQLDB> DB = FreshDB(("layer" + std::to_string(Round++)).c_str());
      const auto T0 = std::chrono::steady_clock::now();
      TkvPresentationsLoader::PresentationToDB(nullptr, *DB, P.get(), 0, 0, true, true);
      const double Ns = Elapsed(T0);
      if (Rows.empty()) Rows = DumpRows(*DB);
      return Ns;
    });
    Raw = BestOf(5, [&] {
      std::unique_ptr<TkvSQLDB> DB = FreshDB(("raw" + std::to_string(Round++)).c_str());
      const auto T0 = std::chrono::steady_clock::now();
      InsertRows(DB->Handle(), Rows);
      return Elapsed(T0);
    });
  }
  for (const TTableRows& T : Rows) RowCount += T.Rows.size();
  State.counters["rows"] = double(RowCount);
  State.counters["loader_ms"] = Layer / 1e6;
  State.counters["bare_ms"] = Raw / 1e6;
  State.counters["ratio"] = Raw > 0 ? Layer / Raw : 0;
}

// --- Packing media ----------------------------------------------------------------------------

constexpr int kSources = 4;
constexpr size_t kSourceSize = size_t(64) << 20;

// The save's preparation steps, reachable from here.
class TBenchPackageFile : public TkvPresentationFile {
 public:
  using TkvPresentationFile::PackMedia;
};

// kSources files of incompressible bytes, each its own content.
std::vector<std::string> MakeSources() {
  std::vector<std::string> Files;
  std::vector<char> Block(1 << 20);
  for (int S = 0; S < kSources; ++S) {
    const std::string Name = Folder() + "/source" + std::to_string(S) + ".mp4";
    FILE* F = fopen(Name.c_str(), "wb");
    uint32_t X = 7919u * static_cast<uint32_t>(S + 1);
    for (size_t Done = 0; Done < kSourceSize; Done += Block.size()) {
      for (char& C : Block) {
        X = X * 1103515245u + 12345u;
        C = static_cast<char>(X >> 16);
      }
      fwrite(Block.data(), 1, Block.size(), F);
    }
    fclose(F);
    Files.push_back(Name);
  }
  return Files;
}

// The baseline: SHA-256 of each file in 1 MiB reads, then copy_file_range into a new file.
void HashAndCopy(const std::vector<std::string>& Files, const std::string& TargetFolder) {
  std::vector<unsigned char> Buf(1 << 20);
  for (size_t I = 0; I < Files.size(); ++I) {
    const int In = open(Files[I].c_str(), O_RDONLY | O_CLOEXEC);
    EVP_MD_CTX* Ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(Ctx, EVP_sha256(), nullptr);
    for (ssize_t N; (N = read(In, Buf.data(), Buf.size())) > 0;) EVP_DigestUpdate(Ctx, Buf.data(), size_t(N));
    unsigned char Digest[32];
    unsigned int Len = 0;
    EVP_DigestFinal_ex(Ctx, Digest, &Len);
    EVP_MD_CTX_free(Ctx);
    benchmark::DoNotOptimize(Digest);
    lseek(In, 0, SEEK_SET);
    const std::string Target = TargetFolder + "/copy" + std::to_string(I) + ".mp4";
    const int Out = open(Target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (ssize_t N; (N = copy_file_range(In, nullptr, Out, nullptr, kSourceSize, 0)) > 0;) {
    }
    close(Out);
    close(In);
  }
}

// A work folder whose database has one video resource per source.
std::unique_ptr<TkvSQLDB> MakeWorkFolder(TBenchPackageFile& F, const std::string& Name,
                                         const std::vector<std::string>& Files) {
  std::unique_ptr<TkvSQLDB> DB = F.CreateDB(UTF8ToUTF16(Folder() + "/" + Name));
  for (size_t I = 0; I < Files.size(); ++I) {
    DB->ExecSQL(Format(u"INSERT INTO resource (rowid, resource_uid, resource_type) VALUES (%d, 'R%d', 1)",
                       {int32_t(I + 1), int32_t(I + 1)}));
    DB->ExecSQL(Format(u"INSERT INTO resource_video (resource_id, original_filename) VALUES (%d, '%s')",
                       {int32_t(I + 1), UTF8ToUTF16(Files[I])}));
  }
  return DB;
}

double TimePackMedia(TBenchPackageFile& F, TkvSQLDB& DB) {
  Ref<IkvZip> Zip = TkvZip::Create();
  Zip->SetBaseDir(F.Location());
  const auto T0 = std::chrono::steady_clock::now();
  const bool Packed = F.PackMedia(DB, *Zip, nullptr, nullptr);
  const double Ns = Elapsed(T0);
  if (!Packed) std::fprintf(stderr, "PackMedia failed\n");
  return Ns;
}

void BM_PackMedia(benchmark::State& State) {
  const std::vector<std::string> Files = MakeSources();
  double Pack = 0, Bare = 0, Second = 0;
  for (auto _ : State) {
    int Round = 0;
    Pack = BestOf(3, [&] {
      TBenchPackageFile F;
      F.SetCleanUpOnClose(true);
      std::unique_ptr<TkvSQLDB> DB = MakeWorkFolder(F, "pack" + std::to_string(Round++), Files);
      return TimePackMedia(F, *DB);
    });
    Bare = BestOf(3, [&] {
      const std::string Target = Folder() + "/bare" + std::to_string(Round++);
      std::filesystem::create_directories(Target);
      const auto T0 = std::chrono::steady_clock::now();
      HashAndCopy(Files, Target);
      const double Ns = Elapsed(T0);
      std::filesystem::remove_all(Target);
      return Ns;
    });
    // The same package saved again: every content is packed already.
    TBenchPackageFile F;
    F.SetCleanUpOnClose(true);
    std::unique_ptr<TkvSQLDB> DB = MakeWorkFolder(F, "again", Files);
    TimePackMedia(F, *DB);
    Second = BestOf(3, [&] { return TimePackMedia(F, *DB); });
  }
  State.counters["pack_ms"] = Pack / 1e6;
  State.counters["bare_ms"] = Bare / 1e6;
  State.counters["ratio"] = Bare > 0 ? Pack / Bare : 0;
  State.counters["second_ms"] = Second / 1e6;
  State.counters["second_share"] = Pack > 0 ? Second / Pack : 0;
}

}  // namespace

BENCHMARK(BM_PresentationToDB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackMedia)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  InitPresentationsFile();
  InitPresentationsLoader();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
