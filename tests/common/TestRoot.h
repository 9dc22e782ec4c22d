// Test support: the per-process LUMORASCENE_ROOT and temporary folders below it.
#pragma once

#include <string>

namespace lmrtest {

// The UTF-8 byte order mark that settings and profile files start with.
inline const std::string kBOM = "\xEF\xBB\xBF";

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
