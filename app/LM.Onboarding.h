// Getting started: the welcome page ("welcome.html" in the local web folder, refreshed from
// the web resources in the background) in its own window, and the user's choice not to see it
// at start-up, kept per major and minor version in "Onboarding.ini" of the local user
// settings folder (section "Onboarding", key "DontShowOnboarding_" + the version, 1 = do not
// show).
//
// At most one window is open; showing it again brings it forward. The page tells its "show"
// option as a message, a JSON object with a Boolean "show"; other messages are ignored.
// Without the cloud browser no window opens; without the cloud part's file updater the
// refresh fetches nothing and leaves the local copy.
//
// Main thread only; the refresh's download runs on a thread of its own.
#pragma once

#include <functional>
#include <memory>

#include "FMX.Forms.h"
#include "KV.ThreadAction.h"
#include "System.Classes.h"

class TForm_Onboarding;
class IlmCloudFront;

// One refresh of the welcome page: a thread action named "OnboardingFileUpdate" that updates
// the local copy from the web resources; OnDone runs on the main thread when it has ended
// (not after the update was freed first, which aborts the thread action).
class TkvOnboardingFileUpdate {
 public:
  TkvOnboardingFileUpdate(std::function<void()> OnDone, const String& RemoteURL, const String& LocalFile);
  ~TkvOnboardingFileUpdate();
  TkvOnboardingFileUpdate(const TkvOnboardingFileUpdate&) = delete;
  TkvOnboardingFileUpdate& operator=(const TkvOnboardingFileUpdate&) = delete;

 private:
  void Execute();
  std::function<void()> FOnDone;
  // The front the thread downloads through, taken on the main thread.
  IlmCloudFront* FFront;
  const String FRemoteURL;
  const String FLocalFile;
  std::unique_ptr<TkvThreadAction> FThread;
};

class TkvOnboardingFormController {
 public:
  ~TkvOnboardingFormController();
  TkvOnboardingFormController(const TkvOnboardingFormController&) = delete;
  TkvOnboardingFormController& operator=(const TkvOnboardingFormController&) = delete;

  // Reads the settings: from FileName, with the key of ProductBuild's first "n.n".
  static void LoadSettings(const String& FileName, const String& ProductBuild);
  // Reads them from "Onboarding.ini" in the file manager's local user settings folder with
  // the running program's build.
  static void LoadSettings();
  // The settings key: "DontShowOnboarding_" + the first match of [0-9]+\.[0-9]+ in
  // ProductBuild (nothing after the "_" without one).
  static String SettingKey(const String& ProductBuild);

  // Starts the welcome-page refresh (a running one is freed first); OnFileUpdateDone runs
  // when it ends, also when nothing could be fetched.
  static void Init(std::function<void()> OnFileUpdateDone);
  // Stops the welcome-page refresh.
  static void ThreadAbort();
  // Whether a refresh has ended since the program started.
  static bool WelcomePageRefreshed();

  // Opens the window owned by AOwner, or brings the open one forward. With the browser
  // present the window shows when the page reports its size; SkipPrompt goes to the page.
  // False (nothing opened) without the browser.
  static bool ShowOnboarding(TComponent* AOwner, bool SkipPrompt);
  static bool IsOpen();
  // The open controller (nil: none).
  static TkvOnboardingFormController* OpenController();

  static bool GetDontShowOnStartup();
  // Writes the settings file when Value differs from the stored choice.
  static void SetDontShowOnStartup(bool Value);

  // The page's message (its text as sent): a JSON object with a Boolean "show" stores the
  // opposite as the start-up choice; anything else is ignored. True when it was taken.
  static bool HandleWebMessage(const String& Message);

  // The window (nil once destroyed).
  TForm_Onboarding* Form() const { return FForm; }
  // The page's preferred client size: the window takes it (at least 300 x 300, inside its
  // display's work area) and shows, the first time only.
  void PreferredSizeChanged(int32_t Width, int32_t Height);

 private:
  TkvOnboardingFormController(TComponent* AOwner, bool FreeOnFormClose, bool ShowOnDOMParse, bool SkipPrompt);
  void ShowForm();
  void FormClose(TCloseAction& Action);
  void FormDestroyed();

  TForm_Onboarding* FForm = nullptr;
  bool FFreeOnFormClose = false;
  bool FShowOnDOMParse = false;
};
