/*
 * Decides whether this process becomes the running instance and prepares what the main window
 * needs. One static TInitState carries the results between the calls: CanStart leaves the instance
 * mutex there, PreLoad the saved rectangle and state, and SizeMainForm applies them to the form.
 * Init comes first, because DeInit releases the mutex through the destructor of the object that
 * Init makes.
 */
#include "LM.Init.FMX.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "FMX.Forms.h"
#include "KV.AdvEditFontFallback.Linux.h"
#include "KV.AdvEditSuperfonts.h"
#include "KV.Globals.h"
#include "KV.ICU.h"
#include "KV.MessageDlg.h"
#include "KV.Mutex.h"
#include "KV.SQLite3.h"
#include "LM.BibleTranslations.h"
#include "LM.FileMgr.h"
#include "LM.HelperConnection.h"
#include "LM.Options.h"
#include "LM.StartupInstall.FMX.h"
#include "LMform.Splash8.FMX.h"
#include "OS.Pipe.h"
#include "System.Clock.h"

namespace {

// The module's values: the start-up object, the instance mutex it holds, the timer period
// (Linux timers need no period: kept so that Init and DeInit stay paired) and the main
// window's saved rectangle and state.
struct TInitState {
  std::unique_ptr<TkvLMInit> Object;
  Ref<TkvMutex> Mutex;
  uint32_t TimerPeriod = 0;
  TRect SavedRect;
  TWindowState SavedState = wsNormal;
};

TInitState& State() {
  static TInitState S;
  return S;
}

// Creates the instance mutex; true when no other process had it open.
bool CreateAppMutex(bool& Created) {
  // Two answers come back: a false result with Created true means another process holds the mutex,
  // while Created false means no mutex could be made, and CanStart then gives up without a
  // hand-over.
  State().Mutex = TkvMutex::Create(TkvLMInit::AppMutexName);
  Created = State().Mutex != nullptr;
  return Created && !State().Mutex->AlreadyExisted();
}

bool BecomeInstance() {
  // Stored before any window exists; the main program picks it up later as the pending file.
  SetPendingOpenFile(FirstFileParam());
  return true;
}

// Sends the first file parameter (or an empty name) to the running instance.
void HandOver() {
  if (!OSPipeServerPresent(cMainPipeName)) return;
  for (int32_t Try = 0; Try < TkvLMInit::HandOverTries; ++Try) {
    TOSPipeRecord Request;
    Request.SetInteger(u"RequestType", 3);
    // Sent even when empty, since the receiving ExecuteRequest refuses a type 3 request that lacks
    // this key.
    Request.SetString(u"CommandLineFile", FirstFileParam());
    TOSPipeRecord Answer;
    if (OSPipeSend(cMainPipeName, Request, Answer, cHelperConnectTimeoutMs, cHelperAnswerTimeoutMs)) return;
    ClockSleep(TkvLMInit::HandOverPauseMs);
  }
}

}  // namespace

TkvLMInit::TkvLMInit() { State().TimerPeriod = 1; }

TkvLMInit::~TkvLMInit() {
  State().Mutex = nullptr;
  State().TimerPeriod = 0;
}

void TkvLMInit::Init() {
  // The constructor is private, so std::make_unique could not call it. A second Init keeps the
  // existing object.
  if (!State().Object) State().Object.reset(new TkvLMInit());
}

void TkvLMInit::DeInit() {
  TkvBibleTranslations::FreeBibleTranslations();
  State().Object.reset();
}

bool TkvLMInit::CanStart() {
  bool Created = false;
  if (CreateAppMutex(Created)) return BecomeInstance();
  if (!Created) return false;

  if (FindCmdLineSwitch(u"Restart")) {
    const uint32_t Start = ClockTicks();
    for (;;) {
      // With 10000 ms and a 500 ms pause this allows about 20 attempts before the start is given
      // up.
      if (ClockTicks() - Start >= RestartTimeoutMs) return false;
      ClockSleep(RestartPollMs);
      // Lets go of this process's own handle first. CreateAppMutex calls Create before its
      // assignment drops the old reference, so the mutex would otherwise still be open here and
      // seem to belong to a running instance.
      State().Mutex = nullptr;
      if (CreateAppMutex(Created)) return BecomeInstance();
      if (!Created) return false;
    }
  }

  // Reached when another instance runs and -Restart is absent. The first switch found in this
  // order gives the one warning, and no file is handed over.
  for (const char16_t* Switch : {u"ConvertDatabase", u"RebuildDatabase", u"RebuildSongKeys"}) {
    if (!FindCmdLineSwitch(Switch)) continue;
    TkvMessageDlg::kvMessageDlg(u"Please close Lumorascene before running '" + String(Switch) + u"'", mtWarning,
                                TMsgDlgButtons{mbOK}, 0, mrOk);
    return false;
  }

  HandOver();
  return false;
}

void TkvLMInit::PreLoad() {
  // Both checks come first because they raise: a missing library stops PreLoad before the steps
  // below run.
  TkvICUDependecies::CheckForErrors();
  TkvSQLite3Dependecies::CheckForErrors();
  GetOptions()->LoadWindowRect(u"Main_Window", nullptr, State().SavedRect, State().SavedState, false);
  StartupInstall();
  TlmFileMgr* FM = GetFileMgr();
  TkvBibleTranslations::InitBibleTranslations(FM->BiblePluginsPath(), FM->LocalUserDataPath(), FM->BibleSettingsFile());
  ApplyFontFiles();
}

void TkvLMInit::LaunchSplash(TkvSplashCloseCallBack OnCloseCallBack) {
  TForm_Splash8::LaunchSplash(std::move(OnCloseCallBack));
}

void TkvLMInit::SizeMainForm(TCommonCustomForm* Form) {
  const TRect& R = State().SavedRect;
  Form->SetBounds(R.Left, R.Top, R.Width(), R.Height());
  // A window last closed while minimized would otherwise start out of sight; the other states are
  // kept.
  Form->SetWindowState(State().SavedState == wsMinimized ? wsNormal : State().SavedState);
}

void TkvLMInit::StartupInstall() { TkvLMStartupInstall::CheckInstall(); }

void TkvLMInit::MainFormLoaded() { TForm_Splash8::MainFormLoaded(); }

void TkvLMInit::ApplyFontFiles() {
  TlmFileMgr* FM = GetFileMgr();
  ApplyCustomFontFallbacks(FM->CustomFontFallbacksPath());
  // A compatibility font file that fails to load must not stop the start, so the error goes to
  // stderr and PreLoad completes.
  try {
    GlobalSuperfontList().LoadFromFile(FM->SuperfontsPath());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "Compatibility fonts not read from %s: %s\n", UTF16ToUTF8(FM->SuperfontsPath()).c_str(),
                 E.what());
  }
}

TRect TkvLMInit::SavedRect() { return State().SavedRect; }

TWindowState TkvLMInit::SavedState() { return State().SavedState; }
