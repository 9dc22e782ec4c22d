// The please-wait front: the platform-neutral state of the window that long operations
// show (title, status, progress, cancelling) and the rule that decides when it is worth
// showing. The user-interface module registers the window's create method at start;
// until it does, CreatePleaseWaitDlg gives a dialog that writes its title and status
// changes to the troubleshooting log and never cancels.
#pragma once

#include <cstdint>
#include <functional>

#include "KV.FileUtils.h"
#include "System.h"

class TkvSQLBase;

// A progress handler: (sender, status text, maximum, position); true asks the work to stop.
using TkvPleaseWaitProgressEvent =
    std::function<bool(TObject* Sender, const String& Status, int64_t Max, int64_t Position)>;

class IkvPleaseWaitDlg : public virtual IInterface {
 public:
  virtual bool GetAllowCancel() = 0;
  virtual void SetAllowCancel(bool Value) = 0;
  virtual String GetTitle() = 0;
  virtual void SetTitle(const String& Value) = 0;
  virtual bool GetNoDelay() = 0;
  virtual void SetNoDelay(bool Value) = 0;
  virtual NativeInt GetProgressMarker() = 0;
  virtual void SetProgressMarker(NativeInt Value) = 0;
  virtual int64_t GetProgress() = 0;
  virtual void SetProgress(int64_t Value) = 0;
  virtual int64_t GetProgressMax() = 0;
  virtual void SetProgressMax(int64_t Value) = 0;
  virtual String GetProgressStatus() = 0;
  virtual void SetProgressStatus(const String& Value) = 0;
  // A handler bound to this dialog (valid while the dialog lives).
  virtual TkvPleaseWaitProgressEvent GetOnProgressEvent() = 0;
  virtual bool GetCancelled() = 0;
  virtual void Reset(const String& Title) = 0;
  virtual bool CheckForPopup() = 0;
  // The shape of the SQL layer's row-change event: each call adds 1 to Progress.
  virtual void OnUpdateEvent(TkvSQLBase* Sender, int32_t Operation, const String& DBName, const String& TableName,
                             int64_t RowID) = 0;
};

// Makes a new dialog with its window hidden and Title set.
using TkvPleaseWaitDlgCreateMethod = std::function<Ref<IkvPleaseWaitDlg>(const String& Title)>;

class TkvPleaseWaitDlg : public TInterfacedObject, public IkvPleaseWaitDlg {
 public:
  // Stores the create method, replacing an earlier one (an empty one unregisters).
  static void RegisterDefaultCreateMethod(TkvPleaseWaitDlgCreateMethod CreateMethod);
  // The registered implementation's new dialog; without one, a dialog that logs.
  static Ref<IkvPleaseWaitDlg> CreatePleaseWaitDlg(const String& Title);

  bool GetAllowCancel() override { return FAllowCancel; }
  void SetAllowCancel(bool Value) override;
  String GetTitle() override { return FTitle; }
  void SetTitle(const String& Value) override { FTitle = Value; }
  bool GetNoDelay() override { return FNoDelay; }
  void SetNoDelay(bool Value) override { FNoDelay = Value; }
  NativeInt GetProgressMarker() override { return FProgressMarker; }
  void SetProgressMarker(NativeInt Value) override { FProgressMarker = Value; }
  int64_t GetProgress() override { return FProgress; }
  void SetProgress(int64_t Value) override;
  int64_t GetProgressMax() override { return FProgressMax; }
  void SetProgressMax(int64_t Value) override;
  String GetProgressStatus() override { return FProgressStatus; }
  void SetProgressStatus(const String& Value) override;
  TkvPleaseWaitProgressEvent GetOnProgressEvent() override;
  bool GetCancelled() override { return FCancelled; }
  // Title, progress 0 of 100, the status "Please wait..." and a new wait from now; then
  // ProgressChanged.
  void Reset(const String& Title) override;
  // True with NoDelay, or when the wait has lasted more than 2 s and, reading Progress as
  // a percentage, more than 4 s are still to come.
  bool CheckForPopup() override;
  void OnUpdateEvent(TkvSQLBase* Sender, int32_t Operation, const String& DBName, const String& TableName,
                     int64_t RowID) override;

 protected:
  TkvPleaseWaitDlg();

  // Refreshes the window from the state, shows it when CheckForPopup says so and lets the
  // user interface run; returns whether the user cancelled.
  virtual bool ProgressChanged() = 0;
  // Lets the user close the window, or not.
  virtual void AllowCancelChanged(bool Value) = 0;

  static uint32_t Now();

 private:
  bool DoProgress(TObject* Sender, const String& Status, int64_t Max, int64_t Position);

  uint32_t FStartTime = 0;
  bool FAllowCancel = false;
  String FTitle;
  NativeInt FProgressMarker = 0;
  bool FNoDelay = false;
  int64_t FProgress = 0;
  int64_t FProgressMax = 0;
  String FProgressStatus;
  bool FCancelled = false;
};
