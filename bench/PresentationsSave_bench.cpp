// Saving presentations against the engine's own calls, in one run:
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

#include "KV.SQLDB.h"
#include "KV.Zip.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "System.SysUtils.h"

namespace {

std::string Folder() {
  static const std::string Dir = [] {
    const std::string D = std::filesystem::temp_directory_path() / ("lmr-save-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(D);
    std::filesystem::create_directories(D);
    return D;
  }();
  return Dir;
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
