// Importing a received package into the library, in one run: ImportPresentation of a package
// with 100 slides and 20 pictures of 4 MB (each round on a library of its own, so every
// picture is copied), beside bare copies of the same media (copy_file_range) plus the package
// writer alone on the same presentation (the presentation written into a fresh database and
// the package saved with its media). Target <= 1.3x.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchLibraryRoot.h"
#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideElementImage.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSlides = 100, kPictures = 20;
constexpr size_t kPictureSize = 4u << 20;

std::string Folder() {
  static const std::string Dir = benchlibrary::MakeBenchFolder("import");
  return Dir;
}

double Elapsed(std::chrono::steady_clock::time_point T0) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - T0).count();
}

// Bytes that do not compress.
std::string Noise(size_t Size, uint32_t Seed) {
  std::string S(Size, '\0');
  uint32_t X = Seed;
  for (auto& C : S) {
    X = X * 1103515245u + 12345u;
    C = static_cast<char>(X >> 16);
  }
  return S;
}

std::vector<std::string> Pictures() {
  std::vector<std::string> Files;
  for (int I = 0; I < kPictures; ++I) {
    const std::string F = Folder() + "/src/pic" + std::to_string(I) + ".jpg";
    fs::create_directories(fs::path(F).parent_path());
    FILE* Out = std::fopen(F.c_str(), "wb");
    const std::string Bytes = Noise(kPictureSize, 77u + I);
    std::fwrite(Bytes.data(), 1, Bytes.size(), Out);
    std::fclose(Out);
    Files.push_back(F);
  }
  return Files;
}

// 100 slides, the first 20 each showing a picture of its own.
std::unique_ptr<TkvPresentation> MakePresentation(const std::vector<std::string>& Files) {
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  P->SetUID(u"BENCH");
  P->SetTitle(u"Bench");
  for (int S = 0; S < kSlides; ++S) {
    TkvSlide* Slide = P->CreateSlide();
    if (S >= kPictures) continue;
    TkvSlideElement* E = TkvPresentationsLoader::CreateGenericElement(Slide, etImage, rtImage);
    auto* Image = dynamic_cast<TkvImageResource*>(E->ForegroundPainter()->OwnResource());
    const String File = UTF8ToUTF16(Files[static_cast<size_t>(S)]);
    Image->SetUID(Format(u"PIC%d", {S}));
    Image->SetFileName(File);
    Image->SetOrgFileName(Format(u"<images>pic%d.jpg", {S}));
    Image->SetFileSize(static_cast<int64_t>(kPictureSize));
    Image->SetModifiedDate(GetFileOrFolderDate(File));
    Image->SetCopyFile(true);
  }
  return P;
}

// The package writer alone: the presentation into a fresh package database, then saved with
// its media.
void WritePackage(TlmFileMgr& FM, TkvPresentation* P, const std::string& Work, const std::string& Package) {
  TkvPresentationFile F;
  F.SetCleanUpOnClose(true);
  {
    auto DB = F.CreateDB(UTF8ToUTF16(Work));
    TkvPresentationsLoader::PresentationToDB(&FM, *DB, P, 0, 0, true, true);
  }
  F.SaveAs(&FM, UTF8ToUTF16(Package), nullptr);
}

// A profile of its own with the fifteen library databases.
void NewLibrary(TlmFileMgr& FM, int Round) {
  const std::string Name = "Bench" + std::to_string(Round);
  const std::string Lib = Folder() + "/lib" + std::to_string(Round);
  FILE* Out = std::fopen((UTF16ToUTF8(FM.ProfilesPath()) + Name + ".lmp").c_str(), "wb");
  const std::string Text = "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + Lib + "\r\nOptions=Main\r\n";
  std::fwrite(Text.data(), 1, Text.size(), Out);
  std::fclose(Out);
  FM.LoadProfileByName(UTF8ToUTF16(Name));
  const String Data = IncludeTrailingPathDelimiter(FM.DataPath());
  ForceDirectories(Data);
  for (int32_t I = 0; I < TlmDatabase::DBCount; ++I) TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), u"");
  for (const String& F : {FM.ResPresentationPath(), FM.ResImagePath()}) ForceDirectories(F);
}

void BareCopies(const std::vector<std::string>& Files, const std::string& Target) {
  fs::create_directories(Target);
  for (const std::string& F : Files) {
    const int In = open(F.c_str(), O_RDONLY | O_CLOEXEC);
    const int Out =
        open((Target + "/" + fs::path(F).filename().string()).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (ssize_t N; (N = copy_file_range(In, nullptr, Out, nullptr, kPictureSize, 0)) > 0;) {
    }
    fsync(Out);
    close(Out);
    close(In);
  }
}

void BM_ImportPresentation(benchmark::State& State) {
  TlmFileMgr& FM = *GetFileMgr();
  const std::vector<std::string> Files = Pictures();
  auto P = MakePresentation(Files);
  double Import = 1e300, Bare = 1e300;
  int Round = 0, Failed = 0;
  for (auto _ : State) {
    for (int R = 0; R < 3; ++R, ++Round) {
      NewLibrary(FM, Round);
      const std::string Package = UTF16ToUTF8(FM.ResPresentationPath()) + "Bench.lmpx";
      WritePackage(FM, P.get(), Folder() + "/work" + std::to_string(Round), Package);
      auto T0 = std::chrono::steady_clock::now();
      const int32_t Code = TkvPresentationFile::ImportPresentation(FM, UTF8ToUTF16(Package), 0, u"BENCH", 0,
                                                                   FM.TempPath(), ptPresentation);
      const double Ns = Elapsed(T0);
      if (Code != 0) ++Failed;
      Import = std::min(Import, Ns);

      T0 = std::chrono::steady_clock::now();
      BareCopies(Files, Folder() + "/bare" + std::to_string(Round));
      WritePackage(FM, P.get(), Folder() + "/bwork" + std::to_string(Round),
                   Folder() + "/bare" + std::to_string(Round) + ".lmpx");
      Bare = std::min(Bare, Elapsed(T0));
      fs::remove_all(Folder() + "/bare" + std::to_string(Round));
      fs::remove_all(Folder() + "/lib" + std::to_string(Round));
    }
  }
  State.counters["import_ms"] = Import / 1e6;
  State.counters["baseline_ms"] = Bare / 1e6;
  State.counters["ratio"] = Bare > 0 ? Import / Bare : 0;
  State.counters["failed"] = Failed;
}

}  // namespace

BENCHMARK(BM_ImportPresentation)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchlibrary::RunInOwnRoot(argc, argv, Folder()); }
