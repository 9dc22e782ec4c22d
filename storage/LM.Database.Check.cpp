/*
 * Runs the check in passes over one pair of converters. A pass that finds nothing to do ends with
 * the use lock held; otherwise it gives that lock up, asks the user while no lock is held, then
 * closes the helper, takes a conversion lock and converts. A finished conversion never counts as
 * success by itself: the next pass must take the use lock again and find nothing left to do. The
 * main window handle and the helper connection are process-wide, guarded by one mutex, and both
 * may be absent.
 */
#include "LM.Database.Check.h"

#include <mutex>

#include "KV.Globals.h"
#include "KV.LogList.h"
#include "KV.MessageDlg.h"
#include "LM.ConvertMain.h"
#include "LM.ConvertProfile.h"
#include "LM.FileMgr.h"
#include "LMform.ConvertDBLocaleDlg.FMX.h"
#include "System.SysUtils.h"
#include "System.UITypes.h"

namespace {

struct TGlobals {
  // Lock guards both fields.
  std::mutex Lock;
  Ref<IkvMsgHandle> MainWindow;
  IlmHelperControl* Helper = nullptr;
};

// Built on first use, so a module may register its handle or helper during start-up whatever the
// order of static initialisation.
TGlobals& Globals() {
  static TGlobals G;
  return G;
}

// The lock covers only the reading of the pointer. The calls run after its release, so a helper
// may call the registration functions itself without a deadlock on this non-recursive mutex.
IlmHelperControl* Helper() {
  std::lock_guard<std::mutex> L(Globals().Lock);
  return Globals().Helper;
}

void CloseHelper() {
  if (IlmHelperControl* H = Helper()) H->CloseHelper();
}

void StartHelper() {
  if (IlmHelperControl* H = Helper()) H->CreateHelper();
}

const String kCRLF = u"\r\n";

// The number beside each caption is the answer AskUser gets back: 1 is mrOk, 2 is mrCancel and 5
// means "Create Empty".
struct TQuestion {
  String Title, Msg;
  TkvMsgDlgButtonArray Left, Right;
};

TQuestion QuestionFor(TlmDatabaseConvertType State, bool OnlyProfile) {
  switch (State) {
    case ctConvertOldData:
      if (OnlyProfile)
        return {u"Import Profile Options",
                u"Would you like to import your Lumorascene Legacy options into this profile?",
                {{u"Create Empty", 5}},
                {{u"Import Data", 1}, {u"Cancel", 2}}};
      return {u"Import Data",
              u"Would you like to import your Lumorascene Legacy data and options into this version of Lumorascene",
              {{u"Create Empty", 5}},
              {{u"Import Data", 1}, {u"Cancel", 2}}};
    // The only button carries 2, so even "OK" reaches AskUser as a cancel and ends the check.
    case ctConvertBlock:
      return {u"Older Version",
              u"It appears the data you are trying to access was created with an older version of Lumorascene and "
              u"cannot be opened with this version.",
              {},
              {{u"OK", 2}}};
    case ctConvertUpgradeReq:
      return {u"Upgrade Required",
              u"It appears the data you are trying to access was created with a newer version of Lumorascene and "
              u"cannot be opened with this version." +
                  kCRLF + kCRLF + u"Please install the newest version of Lumorascene to access this data.",
              {},
              {{u"Upgrade", 1}, {u"Cancel", 2}}};
    case ctConvertFIX:
      return {u"Fix Data",
              u"It appears the data you are trying to access is missing some data files!" + kCRLF + kCRLF +
                  u"Lumorascene can fix this for you but it will likely result in data loss since the files you are "
                  u"missing will have to be replaced." +
                  kCRLF + kCRLF +
                  u"It is possible that you have an automatic backup with these missing files that customer support "
                  u"can help you locate.",
              {},
              {{u"Fix Data", 1}, {u"Cancel", 2}}};
    // A locale change has its own dialog in AskUser, and CheckPass asks nothing for ctNone, so
    // neither comes here.
    default: throw Exception(u"You can't do this here");
  }
}

}  // namespace

Ref<IkvMsgHandle> MainWindowMsgHandle() {
  std::lock_guard<std::mutex> L(Globals().Lock);
  return Globals().MainWindow;
}

void SetMainWindowMsgHandle(Ref<IkvMsgHandle> Handle) {
  std::lock_guard<std::mutex> L(Globals().Lock);
  Globals().MainWindow = std::move(Handle);
}

void SetHelperControl(IlmHelperControl* Control) {
  std::lock_guard<std::mutex> L(Globals().Lock);
  Globals().Helper = Control;
}

void HelperDataChanged(const String& ProfileName, TkvPresentationType RecordType, int64_t RowID) {
  if (IlmHelperControl* H = Helper()) H->DataChanged(ProfileName, RecordType, RowID);
}

// Reports are dropped while no dialog is open, as during a fix, for which RunConverter opens none.
void TlmDatabaseCheck::OnProgress(TlmConvertBase* Sender) {
  if (!Sender || !FFormPleaseWait) return;
  FFormPleaseWait->SetProgressStatus(Sender->ProgressText());
  FFormPleaseWait->SetProgressMax(Sender->ProgressMax());
  FFormPleaseWait->SetProgress(Sender->Progress());
}

void TlmDatabaseCheck::DropPleaseWait() { FFormPleaseWait = nullptr; }

// The library's error goes before that of the settings, so at most one message appears. The
// progress dialog is let go before the message is shown.
void TlmDatabaseCheck::ShowError(TlmConvertBase& Main, TlmConvertBase& Settings) {
  const String Error = !Main.ErrorResult().empty() ? Main.ErrorResult() : Settings.ErrorResult();
  if (Error.empty()) return;
  DropPleaseWait();
  TkvMessageDlg::kvMessageDlg(Error, mtWarning, TMsgDlgButtons{mbOK}, -1, mrOk);
}

// Opens the progress dialog for an import, an upgrade or a locale change; the second converter of
// a pass reuses it under its own title. Exceptions derived from the two types caught below become
// a false result, and an error text the converter has already set is kept. CheckPass can therefore
// still release its lock and restart the helper.
bool TlmDatabaseCheck::RunConverter(TlmConvertBase& Converter, uint8_t AType) {
  const auto Type = static_cast<TlmDatabaseConvertType>(AType);
  if (Type == ctConvertOldData || Type == ctConvertUP || Type == ctConvertLocale) {
    const String Title = Type == ctConvertOldData ? u"Importing Database" : u"Converting Database";
    if (FFormPleaseWait)
      FFormPleaseWait->Reset(Title);
    else
      FFormPleaseWait = TkvPleaseWaitDlg::CreatePleaseWaitDlg(Title);
  }
  try {
    return Converter.Convert(Type);
  } catch (const Exception& E) {
    // A conversion that raises has failed; its locks are released and the text shown.
    if (Converter.ErrorResult().empty()) Converter.SetErrorResult(E.Message());
    return false;
  } catch (const std::exception& E) {
    if (Converter.ErrorResult().empty()) Converter.SetErrorResult(UTF8ToUTF16(E.what()));
    return false;
  }
}

TlmDatabaseConvertType TlmDatabaseCheck::QuestionState(const TlmConvertBase& Main, const TlmConvertBase& Settings,
                                                       TlmDatabaseConvertType M, TlmDatabaseConvertType P,
                                                       bool& OnlyProfile) {
  auto Either = [&](TlmDatabaseConvertType T) { return M == T || P == T; };
  OnlyProfile = false;
  // The most serious need is asked about; an upgrade or a wanted locale asks nothing.
  if (Either(ctConvertLocale)) return Main.InvalidLocale() || Settings.InvalidLocale() ? ctConvertLocale : ctNone;
  // The order decides when the two needs differ: with M = ctConvertFIX and P = ctConvertBlock the
  // answer is ctConvertBlock, so nothing gets fixed.
  if (Either(ctConvertBlock)) return ctConvertBlock;
  if (Either(ctConvertUpgradeReq)) return ctConvertUpgradeReq;
  if (Either(ctConvertFIX)) return ctConvertFIX;
  if (Either(ctConvertOldData)) {
    // One of the two wants the import, so if it is not the library it must be the settings.
    OnlyProfile = M != ctConvertOldData;
    return ctConvertOldData;
  }
  // Left over is work such as ctConvertUP, which CheckPass carries out without a question.
  return ctNone;
}

bool TlmDatabaseCheck::AskUser(TlmProfile& Profile, TlmConvertBase& Main, TlmDatabaseConvertType State,
                               bool OnlyProfile, TlmDatabaseConvertType& M, TlmDatabaseConvertType& P) {
  int32_t Answer;
  if (State == ctConvertLocale) {
    String NewLocale;
    Answer = TForm_ConvertDBLocaleDlg::PromptForLocale(Profile.CurrentProfile(), Main.LocaleName(),
                                                       Main.LocaleDisplayName(), NewLocale);
    if (Answer == mrOk) Main.SetLocaleDesired(NewLocale);
  } else {
    const TQuestion Q = QuestionFor(State, OnlyProfile);
    Answer = TkvMessageDlg::kvMessageDlgEx(Q.Title, Q.Msg, mtWarning, Q.Left, Q.Right, -1, mrCancel);
  }
  // Ending here leaves nothing to undo: the use lock is already released, and the helper is closed
  // only after the answer.
  if (Answer == mrCancel) return false;
  if (State == ctConvertBlock || State == ctConvertUpgradeReq) {
    // Data this program cannot open are never converted; "Upgrade" asks for an update.
    if (Answer == mrOk) {
      // Skipped while no main window is registered; the check ends with false either way.
      if (Ref<IkvMsgHandle> H = MainWindowMsgHandle()) TkvMsgHandler::PostMessage(H, kvMsgCheckForUpdate, 0, 0);
    }
    return false;
  }
  // A fix can lose data, so it takes an explicit mrOk.
  if (State == ctConvertFIX && Answer != mrOk) return false;
  if (State == ctConvertOldData && Answer == 5) {
    // "Create Empty": the missing databases are created instead of imported.
    if (M == ctConvertOldData) M = ctConvertFIX;
    if (P == ctConvertOldData) P = ctConvertFIX;
  }
  return true;
}

bool TlmDatabaseCheck::RunConverters(TlmConvertBase& Main, TlmConvertBase& Settings, TlmDatabaseConvertType State,
                                     TlmDatabaseConvertType M, TlmDatabaseConvertType P) {
  // Only what was asked about is run. With M = ctConvertFIX and P = ctConvertOldData just the
  // library is fixed here; the import gets its own question in the next pass.
  if (State == ctConvertFIX) {
    bool Ok = true;
    if (M == ctConvertFIX) Ok = RunConverter(Main, M);
    if (Ok && P == ctConvertFIX) Ok = RunConverter(Settings, P);
    return Ok;
  }
  // A converter with nothing to do is called too, with ctNone, and must return true for that: with
  // M = ctNone and P = ctConvertOldData, a false from Main would keep the settings from being
  // imported. After "Create Empty" State is still ctConvertOldData, so the changed M and P run
  // here.
  return RunConverter(Main, M) && RunConverter(Settings, P);
}

// The lock goes first, so that an error message waiting for the user does not keep others from the
// data. The helper starts last, when the lock is free again.
void TlmDatabaseCheck::EndConversionPass(TlmProfile& Profile, TlmConvertBase& Main, TlmConvertBase& Settings) {
  Profile.UnLockDB();
  ShowError(Main, Settings);
  DropPleaseWait();
  StartHelper();
}

TlmDatabaseCheck::TPass TlmDatabaseCheck::CheckPass(TlmFileMgr& FileMgr, TlmProfile& Profile, TlmConvertBase& Main,
                                                    TlmConvertBase& Settings) {
  if (!Profile.LockDBMsg(FileMgr, pltUseLock)) return TPass::Failed;
  // The converters outlive the pass, so they are reset before they decide anew.
  Main.Reset();
  Settings.Reset();
  TlmDatabaseConvertType M = Main.ConvertType();
  TlmDatabaseConvertType P = Settings.ConvertType();
  if (M == ctNone && P == ctNone) return TPass::Passed;  // the use lock stays held
  // Whatever happens next, the use lock goes: a silent check that fails leaves no
  // registered client behind, so a caller that keeps the profile to try again later does
  // not stand in the way of the exclusive lock another program's conversion needs.
  Profile.UnLockDB();
  // Silent mode can't ask, so it converts nothing, not even an upgrade that needs no question.
  if (FileMgr.SilentMode()) return TPass::Failed;

  bool OnlyProfile = false;
  const TlmDatabaseConvertType State = QuestionState(Main, Settings, M, P, OnlyProfile);
  if (State != ctNone && !AskUser(Profile, Main, State, OnlyProfile, M, P)) return TPass::Failed;

  // From here on, every return has to start the helper again.
  CloseHelper();
  // Work on the library needs the exclusive lock; when only the settings need some, as with M =
  // ctNone and P = ctConvertOldData, the options lock is enough.
  if (!Profile.LockDBMsg(FileMgr, Main.ConvertType() != ctNone ? pltExclusive : pltOptions)) {
    DropPleaseWait();
    StartHelper();
    return TPass::Failed;
  }
  // No lock was held while the user was being asked, so someone else may have converted the data
  // meanwhile. The decisions in M and P are then out of date and a new pass makes them again.
  if (Main.VersionChanged() || Settings.VersionChanged()) {
    TkvMessageDlg::kvMessageDlg(
        u"It appears that another user may have already converted or fixed your data. Lumorascene will now try "
        u"reopen your data.",
        mtInformation, TMsgDlgButtons{mbOK}, -1, mrOk);
    EndConversionPass(Profile, Main, Settings);
    return TPass::Again;
  }
  const bool Ok = RunConverters(Main, Settings, State, M, P);
  EndConversionPass(Profile, Main, Settings);
  return Ok ? TPass::Again : TPass::Failed;
}

bool TlmDatabaseCheck::CheckDatabase(TlmFileMgr& FileMgr, TlmProfile& Profile) {
  FlmFileMgr = &FileMgr;
  FProfile = &Profile;
  TlmConvertMain Main(&FileMgr, &Profile);
  TlmConvertProfile Settings(&FileMgr, &Profile);
  // The callbacks capture this object; the converters are local to the call and so cannot outlive
  // it.
  Main.SetOnProgress([this](TlmConvertBase* S) { OnProgress(S); });
  Settings.SetOnProgress([this](TlmConvertBase* S) { OnProgress(S); });

  // Each pass decides, asks and converts; the converted data are checked by the next.
  for (int32_t Pass = 1; Pass <= MaxPasses; ++Pass) {
    switch (CheckPass(FileMgr, Profile, Main, Settings)) {
      case TPass::Passed: return true;
      case TPass::Failed: return false;
      case TPass::Again: break;
    }
  }
  // Reached after four passes that each ended in Again. The last conversion is not checked any
  // more, and no lock is held, since Again is returned only after EndConversionPass has released
  // it.
  TroubleshootingLog().AddListFromString(u"CheckDatabase: the data still needs converting after " +
                                         IntToStr(MaxPasses) + u" passes; giving up.");
  return false;
}

// The check object ends with the call, but the use lock was taken through Profile and stays with
// it after a true result.
bool CheckProfileDatabases(TlmFileMgr& FileMgr, TlmProfile& Profile) {
  TlmDatabaseCheck Check;
  return Check.CheckDatabase(FileMgr, Profile);
}

void InitDatabaseCheck() noexcept { TlmFileMgr::RegisterProfileCheckMethod(&CheckProfileDatabases); }
