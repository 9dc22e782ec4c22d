// The set-up of every test executable (TestMainEntry.cpp holds the usual main). Each test
// process gets a fresh LUMORASCENE_ROOT so no test touches the user's real settings or
// libraries.
#include "TestRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FMX.Canvas.AggPas.h"
#include "OS.Fd.h"
#include "System.Math.h"
#include "System.Threading.h"

namespace lmrtest {

namespace {
std::string GRoot;
std::atomic<int> GCounter{0};
}  // namespace

const std::string& TestRoot() { return GRoot; }

const std::string& TestsSourceDir() {
  static const std::string Dir = LMR_TESTS_SOURCE_DIR;
  return Dir;
}

std::string MakeTempDir(const std::string& Prefix) {
  std::filesystem::path p = std::filesystem::path(GRoot) / "t" / (Prefix + "-" + std::to_string(GCounter.fetch_add(1)));
  std::filesystem::create_directories(p);
  return p.string();
}

void WriteFileBytes(const std::string& Path, const std::string& Bytes) {
  std::ofstream f(Path, std::ios::binary | std::ios::trunc);
  f.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

std::string ReadFileBytes(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace lmrtest

// Read by the leak checker of the address-sanitizer builds. fontconfig keeps the patterns
// it matched for text (pango's font caches, which librsvg's text rendering fills) until the
// process ends, unreachable from any root: not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int lmrtest::RunTestMain(int argc, char** argv, const std::function<int(int& argc, char** argv)>& Run) {
  // As the program's main does: a library loaded at start may have switched denormals off.
  KeepDenormals();
  // As the program's main does: a package save holds all its media sources open at once.
  (void)OSRaiseOpenFileLimit();
  ::testing::InitGoogleMock(&argc, argv);
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  std::string templ = base + "/lmrtest-XXXXXX";
  if (!mkdtemp(templ.data())) {
    perror("mkdtemp");
    return 2;
  }
  lmrtest::GRoot = templ;
  setenv("LUMORASCENE_ROOT", templ.c_str(), 1);
  // Sound goes to no server unless a test starts its own (TestPulse.h): this socket is
  // never listened on, so no test plays through a user's server.
  setenv("PULSE_SERVER", ("unix:" + templ + "/no-pulse-server").c_str(), 1);
  // Before anything asks fontconfig: the pinned test fonts only.
  setenv("FONTCONFIG_FILE", LMR_TEST_FONTCONFIG_FILE, 1);
  // GL draws on Mesa's software rasteriser, so every machine draws the same pixels.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  // Made here, before any thread runs, for a test server's client to point at later
  // (TestPulse.h). Adding a variable while threads run is unsafe: glibc moves the
  // environment's array and frees the old one under a getenv of another thread (localtime
  // reads TZ that way); changing the value of one that exists is not.
  setenv("PULSE_COOKIE", (templ + "/no-pulse-cookie").c_str(), 1);
  // Bitmaps draw with the software canvas, as in the program without its window host.
  RegisterCanvasAggPas();
  int rc = Run ? Run(argc, argv) : RUN_ALL_TESTS();
  // Jobs the tests left on the default pool finish before the test root goes.
  TThreadPool::JoinDefault();
  if (!std::getenv("LMR_KEEP_TEST_ROOT")) {
    std::error_code ec;
    std::filesystem::remove_all(templ, ec);
  }
  return rc;
}
