// File dialogs of the user-interface class library: TOpenDialog, TSaveDialog and
// SelectDirectory, shown by the platform's dialog service (IFMXDialogService: QFileDialog
// in the Qt host, a fake in tests).
//
// Execute (virtual) asks the service with Title, InitialDir and the filter, and answers
// whether the user chose: FileName is then the first file chosen and Files all of them
// (more than one only with ofAllowMultiSelect); on a cancel both keep what they held.
// Without a dialog service Execute raises EUnsupportedPlatformService "No dialog service".
//
// Filter is "Name|patterns|Name|patterns…"; a filter that is empty or not made of such
// pairs shows all files ("All files|*"). FilterIndex (1-based) picks the pair offered
// first: the host's dialog starts with its first filter, so that pair goes first (an index
// out of range leaves the order as it is).
//
// Options: with ofPathMustExist an answer naming a folder that does not exist is refused
// (Execute answers false and nothing changes), and with ofFileMustExist one naming a file
// that does not exist; ofAllowMultiSelect lets the open dialog take several files. The
// host's save dialog always asks before overwriting a file (ofOverwritePrompt, on by
// default) and its dialogs are always sizeable (ofEnableSizing): neither can be turned
// off there.
//
// TSaveDialog passes FileName as the suggested name; DefaultExt (without its dot) is added
// to a chosen name that has no extension.
//
// SelectDirectory(Caption, Root, Directory) asks for a folder starting at Directory (or
// Root); true with Directory set to the choice.
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Types.h"
#include "System.Classes.h"

enum TOpenOption : uint8_t {
  ofReadOnly,
  ofOverwritePrompt,
  ofHideReadOnly,
  ofNoChangeDir,
  ofShowHelp,
  ofNoValidate,
  ofAllowMultiSelect,
  ofExtensionDifferent,
  ofPathMustExist,
  ofFileMustExist,
  ofCreatePrompt,
  ofShareAware,
  ofNoReadOnlyReturn,
  ofNoTestFileCreate,
  ofNoNetworkButton,
  ofNoLongNames,
  ofOldStyleDialog,
  ofNoDereferenceLinks,
  ofEnableIncludeNotify,
  ofEnableSizing,
  ofDontAddToRecent,
  ofForceShowHidden
};
using TOpenOptions = TSet<TOpenOption>;

inline constexpr TOpenOptions DefaultOpenOptions{ofHideReadOnly, ofEnableSizing};

class TCommonDialog : public TFmxObject {
 public:
  explicit TCommonDialog(TComponent* AOwner) : TFmxObject(AOwner) {}
  virtual bool Execute() = 0;
  TNotifyEvent OnShow;
  TNotifyEvent OnClose;

 protected:
  virtual void DoShow() {
    if (OnShow) OnShow(this);
  }
  virtual void DoClose() {
    if (OnClose) OnClose(this);
  }
};

class TOpenDialog : public TCommonDialog {
 public:
  explicit TOpenDialog(TComponent* AOwner);
  ~TOpenDialog() override;

  bool Execute() override;

  const String& FileName() const { return FFileName; }
  void SetFileName(const String& Value) { FFileName = Value; }
  TStrings* Files() const { return FFiles.get(); }
  const String& Filter() const { return FFilter; }
  void SetFilter(const String& Value) { FFilter = Value; }
  int32_t FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int32_t Value) { FFilterIndex = Value; }
  const String& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const String& Value) { FInitialDir = Value; }
  const String& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const String& Value);
  const String& Title() const { return FTitle; }
  void SetTitle(const String& Value) { FTitle = Value; }
  const TOpenOptions& Options() const { return FOptions; }
  void SetOptions(const TOpenOptions& Value) { FOptions = Value; }

  // The filter as the service gets it: pairs only, the FilterIndex pair first.
  String ServiceFilter() const;

 protected:
  // Asks the service; true with Chosen filled when the user chose.
  virtual bool DoExecute(std::vector<String>& Chosen);
  // Whether the answer passes the options (see the top of this file).
  virtual bool AcceptFiles(const std::vector<String>& Chosen) const;

 private:
  String FFileName;
  std::unique_ptr<TStrings> FFiles;
  String FFilter;
  int32_t FFilterIndex = 1;
  String FInitialDir;
  String FDefaultExt;
  String FTitle;
  TOpenOptions FOptions = DefaultOpenOptions;
};

class TSaveDialog : public TOpenDialog {
 public:
  explicit TSaveDialog(TComponent* AOwner);

 protected:
  bool DoExecute(std::vector<String>& Chosen) override;
};

bool SelectDirectory(const String& Caption, const String& Root, String& Directory);

// Registers the classes of this module with the class registry and publishes their
// properties, once.
void RegisterFmxDialogsClasses();
