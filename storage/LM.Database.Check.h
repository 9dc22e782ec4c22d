// The database check that a profile passes before it becomes the active one: under the
// profile's use lock both converters (library and settings) decide what the data
// needs; when something must be done the user is asked, the helper program is closed,
// the exclusive (or options) lock is taken and the conversion runs, and the check is
// repeated on the converted data. It gives up after a few passes instead of looping
// when a conversion never reaches a state that needs nothing.
#pragma once
#include <cstdint>
#include <functional>
#include "KV.MsgHandler.h"
#include "KV.PleaseWaitDlg.h"
#include "System.h"

#include "LM.ConvertBase.h"

class TlmFileMgr;
class TlmProfile;
enum TkvPresentationType : uint8_t;

// The main window's handle; the check posts message 36902 to it to ask for a program
// update. Set by the main window when it is created, cleared when it closes.
Ref<IkvMsgHandle> MainWindowMsgHandle();
void SetMainWindowMsgHandle(Ref<IkvMsgHandle> Handle);
inline constexpr int64_t kvMsgCheckForUpdate = 36902;

// The helper program's connection as the check and the library file builder use it: the
// main window's module registers it; without one nothing is closed, started or told.
class IlmHelperControl {
 public:
  virtual ~IlmHelperControl() = default;
  virtual void CloseHelper() = 0;
  virtual bool CreateHelper() = 0;
  // Library rows of RecordType of profile ProfileName changed (RowID 0: any of them); the
  // helper looks for work on them. Called from any thread.
  virtual void DataChanged(const String& ProfileName, TkvPresentationType RecordType, int64_t RowID) = 0;
};
// Registers the connection (null: none). The caller keeps it alive until it is replaced.
void SetHelperControl(IlmHelperControl* Control);
// DataChanged of the registered connection; nothing without one.
void HelperDataChanged(const String& ProfileName, TkvPresentationType RecordType, int64_t RowID);

class TlmDatabaseCheck {
 public:
  // Passes of the check loop before it gives up.
  static constexpr int32_t MaxPasses = 4;

  TlmDatabaseCheck() = default;
  // True when the profile's data can be used (its use lock is then held); false leaves
  // no lock held.
  bool CheckDatabase(TlmFileMgr& FileMgr, TlmProfile& Profile);

 private:
  // How one pass of the check ended.
  enum class TPass : uint8_t { Passed, Failed, Again };
  // One pass: decide under the use lock, ask, take the conversion lock and convert.
  TPass CheckPass(TlmFileMgr& FileMgr, TlmProfile& Profile, TlmConvertBase& Main, TlmConvertBase& Settings);
  // The question the pass asks for the two decisions (ctNone: none); OnlyProfile when
  // only the settings have older data to import.
  static TlmDatabaseConvertType QuestionState(const TlmConvertBase& Main, const TlmConvertBase& Settings,
                                              TlmDatabaseConvertType M, TlmDatabaseConvertType P, bool& OnlyProfile);
  // Asks; false when the answer ends the check. "Create Empty" turns an import into a fix.
  bool AskUser(TlmProfile& Profile, TlmConvertBase& Main, TlmDatabaseConvertType State, bool OnlyProfile,
               TlmDatabaseConvertType& M, TlmDatabaseConvertType& P);
  bool RunConverters(TlmConvertBase& Main, TlmConvertBase& Settings, TlmDatabaseConvertType State,
                     TlmDatabaseConvertType M, TlmDatabaseConvertType P);
  // Releases the conversion lock, shows an error and starts the helper again.
  void EndConversionPass(TlmProfile& Profile, TlmConvertBase& Main, TlmConvertBase& Settings);
  bool RunConverter(TlmConvertBase& Converter, uint8_t Type);
  void DropPleaseWait();
  void ShowError(TlmConvertBase& Main, TlmConvertBase& Settings);
  void OnProgress(TlmConvertBase* Sender);

  TlmFileMgr* FlmFileMgr = nullptr;
  TlmProfile* FProfile = nullptr;
  Ref<IkvPleaseWaitDlg> FFormPleaseWait;
};

// Creates a check, runs it and frees it.
bool CheckProfileDatabases(TlmFileMgr& FileMgr, TlmProfile& Profile);

// The module's start-up step: makes CheckProfileDatabases the check that the file
// manager runs when a profile is activated. Called once at start (and by the tests).
void InitDatabaseCheck() noexcept;
