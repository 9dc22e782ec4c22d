// The splash window shown while the main window builds itself: borderless, on top, centred
// on its display, with the copyright and the version at the top. One at a time; it closes
// when the main window (or the update downloader) says it is loaded, and its close callback
// runs once. Main thread only.
#pragma once

#include "FMX.Layouts.h"
#include "FMX.StdCtrls.h"
#include "KVform.Base.FMX.h"
#include "LM.Init.FMX.h"

class TForm_Splash8 : public TForm_Base {
 public:
  static constexpr int32_t SplashWidth = 590;
  static constexpr int32_t SplashHeight = 325;

  explicit TForm_Splash8(TComponent* AOwner);
  ~TForm_Splash8() override;

  // Creates the splash owned by the application, makes it the current one with the callback
  // and shows it (not modally).
  static void LaunchSplash(TkvSplashCloseCallBack OnCloseCallBack);
  // WantClose of the current splash; nothing without one.
  static void MainFormLoaded();
  // The current splash window; nullptr when none.
  static TForm_Splash8* CurrentSplash();

  // Hides and closes the window.
  void WantClose();

  TLayout* Layout_Version = nullptr;
  TLabel* Label_Copyright = nullptr;
  TLabel* Label_Version = nullptr;

 private:
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);

  TkvSplashCloseCallBack FOnCloseCallBack;
};
