// Package files: Open of a package holding 4 x 64 MB of media beside a bare libzip extraction of
// the same archive (target: within 1.1 x), and ResourceToDB of 10,000 colour and image
// resources beside prepared INSERTs of the same rows (target: within 3 x).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KV.SQLDB.h"
#include "KV.SQLite3.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementImage.h"
#include "System.SysUtils.h"

namespace {

namespace fs = std::filesystem;
using namespace SQLite3;

constexpr int kMediaFiles = 4;
constexpr size_t kMediaSize = 64u << 20;
constexpr int kResources = 10000;
// SQLite's "copy the text now" destructor value.
const sqlite3_destructor_type kTransient = reinterpret_cast<sqlite3_destructor_type>(-1);

const std::string& Root() {
  static const std::string R = [] {
    const std::string D = fs::temp_directory_path() / ("lmr-package-bench-" + std::to_string(getpid()));
    fs::create_directories(D);
    return D;
  }();
  return R;
}

// A package as a save writes it: "main.db", the folder "media", then the stored media files.
const std::string& Package() {
  static const std::string P = [] {
    const std::string Work = Root() + "/make";
    InitPresentationsFile();
    TkvPresentationFile F;
    F.CreateDB(UTF8ToUTF16(Work)).reset();
    std::mt19937_64 Gen(7);
    std::vector<uint64_t> Block(kMediaSize / 8);
    const std::string Pkg = Root() + "/big.lmpx";
    int Err = 0;
    zip_t* Za = zip_open(Pkg.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &Err);
    zip_file_add(Za, "main.db", zip_source_file(Za, (Work + "/main.db").c_str(), 0, -1), 0);
    zip_dir_add(Za, "media", 0);
    for (int I = 0; I < kMediaFiles; ++I) {
      for (auto& W : Block) W = Gen();
      const std::string Name = Work + "/media/v" + std::to_string(I) + ".mp4";
      FILE* Out = fopen(Name.c_str(), "wb");
      fwrite(Block.data(), 1, kMediaSize, Out);
      fclose(Out);
      const std::string Entry = "media/v" + std::to_string(I) + ".mp4";
      const zip_int64_t Index = zip_file_add(Za, Entry.c_str(), zip_source_file(Za, Name.c_str(), 0, -1), 0);
      zip_set_file_compression(Za, static_cast<zip_uint64_t>(Index), ZIP_CM_STORE, 0);
    }
    zip_close(Za);
    F.Close();
    fs::remove_all(Work);
    return Pkg;
  }();
  return P;
}

void BM_PackageOpen(benchmark::State& State) {
  const std::string Pkg = Package();
  for (auto _ : State) {
    TkvPresentationFile F;
    F.SetCleanUpOnClose(true);
    if (!F.Open(UTF8ToUTF16(Pkg), UTF8ToUTF16(Root() + "/open"))) State.SkipWithError("open failed");
    State.PauseTiming();
    F.Close();
    State.ResumeTiming();
  }
}

void BM_BareExtraction(benchmark::State& State) {
  const std::string Pkg = Package();
  std::vector<char> Buf(1 << 20);
  for (auto _ : State) {
    const std::string Out = Root() + "/bare/";
    int Err = 0;
    zip_t* Za = zip_open(Pkg.c_str(), ZIP_RDONLY, &Err);
    for (zip_int64_t I = 0; I < zip_get_num_entries(Za, 0); ++I) {
      const std::string Name = zip_get_name(Za, static_cast<zip_uint64_t>(I), 0);
      if (Name.back() == '/') {
        fs::create_directories(Out + Name);
        continue;
      }
      fs::create_directories(fs::path(Out + Name).parent_path());
      zip_file_t* Zf = zip_fopen_index(Za, static_cast<zip_uint64_t>(I), 0);
      const int Fd = open((Out + Name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      zip_int64_t N;
      while ((N = zip_fread(Zf, Buf.data(), Buf.size())) > 0)
        if (write(Fd, Buf.data(), static_cast<size_t>(N)) != N) break;
      close(Fd);
      zip_fclose(Zf);
    }
    zip_discard(Za);
    State.PauseTiming();
    fs::remove_all(Out);
    State.ResumeTiming();
  }
}

void BM_ResourceToDB(benchmark::State& State) {
  InitPresentationsFile();
  InitPresentationsLoader();
  for (auto _ : State) {
    State.PauseTiming();
    auto DB = TkvPresentationFile::CreateDBLow(UTF8ToUTF16(Root() + "/res/main.db"), true);
    std::vector<std::unique_ptr<TkvShowResource>> Resources;
    for (int I = 0; I < kResources; ++I) {
      if (I % 2 == 0) {
        auto C = std::make_unique<TkvColorResource>();
        C->SetUID(u"C" + IntToStr(I));
        C->SetColor(TColor(I));
        Resources.push_back(std::move(C));
      } else {
        auto M = std::make_unique<TkvImageResource>();
        M->SetUID(u"I" + IntToStr(I));
        M->SetFileName(u"/pictures/p" + IntToStr(I) + u".jpg");
        M->SetFileHash(u"hash" + IntToStr(I));
        Resources.push_back(std::move(M));
      }
    }
    State.ResumeTiming();
    DB->BeginTransactionImmediate();
    for (auto& R : Resources) TkvPresentationsLoader::ResourceToDB(nullptr, *DB, R.get(), true);
    DB->Commit();
  }
}

void BM_BareInserts(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    InitPresentationsFile();
    TkvPresentationFile::CreateDBLow(UTF8ToUTF16(Root() + "/raw/main.db"), true).reset();
    sqlite3* DB = nullptr;
    sqlite3_open((Root() + "/raw/main.db").c_str(), &DB);
    State.ResumeTiming();
    sqlite3_stmt *Res = nullptr, *Color = nullptr, *Image = nullptr, *File = nullptr;
    sqlite3_prepare(DB, "INSERT INTO resource (resource_hash, resource_uid, resource_type) VALUES (?, ?, ?)", -1,
                       &Res, nullptr);
    sqlite3_prepare(DB, "INSERT INTO resource_color (resource_id, color) VALUES (?, ?)", -1, &Color, nullptr);
    sqlite3_prepare(DB, "INSERT INTO file (file_hash, filename, shared_filename) VALUES (?, '', ?)", -1, &File,
                       nullptr);
    sqlite3_prepare(DB,
                       "INSERT INTO resource_image (resource_id, file_id, original_filename, filesize, modified_date, "
                       "width, height) VALUES (?, ?, '', 0, 0, 0, 0)",
                       -1, &Image, nullptr);
    sqlite3_exec(DB, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int I = 0; I < kResources; ++I) {
      const std::string UID = (I % 2 == 0 ? "C" : "I") + std::to_string(I);
      sqlite3_bind_int(Res, 1, I * 7919);
      sqlite3_bind_text(Res, 2, UID.c_str(), -1, kTransient);
      sqlite3_bind_int(Res, 3, I % 2 == 0 ? 8 : 2);
      sqlite3_step(Res);
      sqlite3_reset(Res);
      const sqlite3_int64 ID = sqlite3_last_insert_rowid(DB);
      if (I % 2 == 0) {
        sqlite3_bind_int64(Color, 1, ID);
        sqlite3_bind_int(Color, 2, I);
        sqlite3_step(Color);
        sqlite3_reset(Color);
      } else {
        const std::string Hash = "hash" + std::to_string(I), Name = "/pictures/p" + std::to_string(I) + ".jpg";
        sqlite3_bind_text(File, 1, Hash.c_str(), -1, kTransient);
        sqlite3_bind_text(File, 2, Name.c_str(), -1, kTransient);
        sqlite3_step(File);
        sqlite3_reset(File);
        sqlite3_bind_int64(Image, 1, ID);
        sqlite3_bind_int64(Image, 2, sqlite3_last_insert_rowid(DB));
        sqlite3_step(Image);
        sqlite3_reset(Image);
      }
    }
    sqlite3_exec(DB, "COMMIT", nullptr, nullptr, nullptr);
    for (sqlite3_stmt* S : {Res, Color, Image, File}) sqlite3_finalize(S);
    sqlite3_close(DB);
  }
}

BENCHMARK(BM_PackageOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareExtraction)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ResourceToDB)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BareInserts)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  TkvSQLite3Dependecies::CheckForErrors();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(Root());
  return 0;
}
