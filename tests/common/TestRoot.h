// Test support: the per-process LUMORASCENE_ROOT and temporary folders below it.
#pragma once

#include <functional>
#include <string>

namespace lmrtest {

// The UTF-8 byte order mark that settings and profile files start with.
inline const std::string kBOM = "\xEF\xBB\xBF";

// The body of a test executable's main: a fresh LUMORASCENE_ROOT, the pinned test fonts and
// the software canvas, then Run (RUN_ALL_TESTS when empty), whose result it returns. A test
// executable that needs more before its tests (the Qt host's) has a main of its own that
// calls this with its Run.
int RunTestMain(int argc, char** argv, const std::function<int(int& argc, char** argv)>& Run = {});

// The fresh root folder this test process runs under (UTF-8 path).
const std::string& TestRoot();

// The source tree's tests/ folder (UTF-8 path), which holds the tests' fixture files.
const std::string& TestsSourceDir();

// A new empty folder below the test root, unique within the process.
std::string MakeTempDir(const std::string& Prefix = "tmp");

// Writes Bytes to Path (UTF-8 path), replacing it.
void WriteFileBytes(const std::string& Path, const std::string& Bytes);

// The whole content of Path; empty when it cannot be read.
std::string ReadFileBytes(const std::string& Path);

}  // namespace lmrtest
