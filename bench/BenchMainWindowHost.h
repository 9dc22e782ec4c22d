// What a benchmark of the main window runs in, made in this order and ended in the reverse:
// a private X server, a fresh program root of its own (LUMORASCENE_ROOT), the Qt application
// on the xcb platform, the main thread's mark and the platform host. Ok() is false, with the
// reason on standard error, when the X server or the root could not be made.
#pragma once

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "FMX.Platform.Linux.h"
#include "System.Thread.h"
#include "TestXvfb.h"

namespace lmrbench {

class TMainWindowBenchHost {
 public:
  // Screen: Xvfb's "WxHxD"; Name: a word for the root's folder name.
  TMainWindowBenchHost(int& argc, char** argv, const char* Screen, const char* Name) : FXvfb(Screen) {
    if (FXvfb.Display().empty()) {
      std::fprintf(stderr, "Xvfb did not start\n");
      return;
    }
    FRoot = std::string("/tmp/lmr-") + Name + "-bench-XXXXXX";
    if (!mkdtemp(FRoot.data())) {
      std::perror("mkdtemp");
      return;
    }
    FMade = true;
    setenv("LUMORASCENE_ROOT", FRoot.c_str(), 1);
    setenv("DISPLAY", FXvfb.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    FApp.emplace(argc, argv);
    SetMainThread();
    FHost.emplace();
  }
  ~TMainWindowBenchHost() {
    FHost.reset();
    FApp.reset();
    std::error_code E;
    if (FMade) std::filesystem::remove_all(FRoot, E);
  }
  TMainWindowBenchHost(const TMainWindowBenchHost&) = delete;
  TMainWindowBenchHost& operator=(const TMainWindowBenchHost&) = delete;

  bool Ok() const { return FHost.has_value(); }
  TPlatformLinux& Host() { return *FHost; }

 private:
  lmrtest::TXvfb FXvfb;
  std::string FRoot;
  bool FMade = false;
  std::optional<QApplication> FApp;
  std::optional<TPlatformLinux> FHost;
};

}  // namespace lmrbench
