// The please-wait dialog of the user interface: a small window on top of the main form
// with the operation's status and a progress bar (a running marquee while the maximum is
// 0). It shows only once the operation has taken long (the base's rule) and keeps itself
// responsive by letting the user interface run on each progress change; the user cancels
// through its close box when the operation allows it. InitPleaseWaitFmx registers it as
// the please-wait front's dialog. Main thread only.
#pragma once

#include "FMX.StdCtrls.h"
#include "KV.Forms.FMX.h"
#include "KV.PleaseWaitDlg.h"
#include "KVctrl.ProgressBar.FMX.h"

class TkvForm_PleaseWait : public TkvForm {
 public:
  explicit TkvForm_PleaseWait(TComponent* AOwner);

  TLabel* Label_Main = nullptr;
  TkvProgressBar* ProgressBar = nullptr;
};

class TkvPleaseWaitDlgFmx : public TkvPleaseWaitDlg {
 public:
  // A new dialog (its form owned by the application, hidden) with Title set.
  static Ref<IkvPleaseWaitDlg> CreatePleaseWaitDlg(const String& Title);

  ~TkvPleaseWaitDlgFmx() override;

  TkvForm_PleaseWait* Form() const { return FForm; }

 protected:
  TkvPleaseWaitDlgFmx();
  bool ProgressChanged() override;
  // The Part's SetCanCancel: the close box only while cancelling is allowed.
  void AllowCancelChanged(bool Value) override;

 private:
  TkvForm_PleaseWait* FForm = nullptr;
};

// Registers TkvPleaseWaitDlgFmx::CreatePleaseWaitDlg as the default create method.
void InitPleaseWaitFmx();
