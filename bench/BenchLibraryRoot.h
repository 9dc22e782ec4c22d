// What the benchmarks that work in libraries of their own share: a folder of the benchmark's own
// under the temporary folder, emptied once per run, and the main that points the program's root
// below it, makes the library schemas' registrations (devices left out), runs the benchmarks,
// lets the profile go and removes the folder.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"

namespace benchlibrary {

// "<temporary folder>/lmr-<Name>-bench-<process id>", made empty.
inline std::string MakeBenchFolder(const std::string& Name) {
  namespace fs = std::filesystem;
  const std::string D = fs::temp_directory_path() / ("lmr-" + Name + "-bench-" + std::to_string(getpid()));
  fs::remove_all(D);
  fs::create_directories(D);
  return D;
}

inline int RunInOwnRoot(int argc, char** argv, const std::string& Folder) {
  namespace fs = std::filesystem;
  const std::string Root = Folder + "/root";
  fs::create_directories(Root);
  setenv("LUMORASCENE_ROOT", Root.c_str(), 1);
  InitPresentationsFile();
  InitLocalReadyStateDB();
  InitPresentationsLoader();
  TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  GetFileMgr()->SetActiveProfile(nullptr);
  fs::remove_all(Folder);
  return 0;
}

}  // namespace benchlibrary
