// The program's start-up before the main window: the single-instance decision with the
// hand-over of a file to the running instance, the library checks, the main window's saved
// rectangle, the plug-in archive and the splash window. The instance mutex
// "LumorasceneAppMutex8" is held from CanStart until DeInit. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "FMX.Platform.h"
#include "System.Types.h"
#include "System.h"

class TCommonCustomForm;
class TForm_Splash8;
enum TCloseAction : uint8_t;

// Called when the splash window closes, with the window and its close action.
using TkvSplashCloseCallBack = std::function<void(TForm_Splash8* Sender, TCloseAction& Action)>;

class TkvLMInit {
 public:
  static constexpr const char16_t* AppMutexName = u"LumorasceneAppMutex8";
  // The running instance's wait under -Restart, polled every RestartPollMs.
  static constexpr uint32_t RestartTimeoutMs = 10000;
  static constexpr uint32_t RestartPollMs = 500;
  // The hand-over of a file: attempts, and the pause after a failed one.
  static constexpr int32_t HandOverTries = 5;
  static constexpr uint32_t HandOverPauseMs = 100;

  ~TkvLMInit();
  TkvLMInit(const TkvLMInit&) = delete;
  TkvLMInit& operator=(const TkvLMInit&) = delete;

  // Creates the start-up object; DeInit frees it with the instance mutex.
  static void Init();
  static void DeInit();
  // True when this process is the running instance (the pending file is then the first
  // parameter that names a file). Otherwise: with -Restart it waits for the running instance
  // to end and becomes the instance when it does; with a database switch it warns that the
  // running instance must be closed first; else it hands its file (or an empty name) to the
  // running instance over its pipe. False ends the process without a window.
  static bool CanStart();
  // Raises when ICU or SQLite were not bound; reads the main window's saved rectangle and
  // state; unpacks the plug-ins; applies the font files (ApplyFontFiles).
  static void PreLoad();
  static void LaunchSplash(TkvSplashCloseCallBack OnCloseCallBack);
  // The saved rectangle and state, minimized shown as normal.
  static void SizeMainForm(TCommonCustomForm* Form);
  static void StartupInstall();
  static void MainFormLoaded();
  // The computer's font files, where the file manager names them: the custom fallbacks
  // over the defaults of the process's fallback table, then the compatibility fonts as the
  // process's list. A missing file changes nothing; one that cannot be read is logged and
  // changes nothing.
  static void ApplyFontFiles();

  // The saved main-window rectangle and state PreLoad read.
  static TRect SavedRect();
  static TWindowState SavedState();

 private:
  TkvLMInit();
};
