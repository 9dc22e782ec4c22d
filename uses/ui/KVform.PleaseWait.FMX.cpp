/*
 * Builds the progress window in code and drives it from the base's progress notifications.
 * ProgressChanged copies title, progress and status into the form, shows it once CheckForPopup
 * agrees, and returns whether the user has cancelled. The cancel travels through the form's
 * ModalResult, which the close handler sets.
 */
#include "KVform.PleaseWait.FMX.h"

#include "FMX.Forms.h"

TkvForm_PleaseWait::TkvForm_PleaseWait(TComponent* AOwner) : TkvForm(AOwner) {
  SetName(u"kvForm_PleaseWait");
  SetCaption(u"Please Wait...");
  SetBorderStyle(TFmxFormBorderStyle::Single);
  SetBorderIcons(TBorderIcons{});
  SetFormStyle(TFmxFormStyle::StayOnTop);
  SetPosition(TFormPosition::MainFormCenter);
  SetClientWidth(402);
  SetClientHeight(81);

  Label_Main = new TLabel(this);
  Label_Main->SetName(u"Label_Main");
  Label_Main->SetParent(this);
  Label_Main->SetAlign(TAlignLayout::Top);
  Label_Main->Margins()->SetRect(TRectF(12, 12, 12, 0));
  Label_Main->SetText(u"Please Wait...");

  ProgressBar = new TkvProgressBar(this);
  ProgressBar->SetName(u"ProgressBar");
  ProgressBar->SetParent(this);
  ProgressBar->SetAlign(TAlignLayout::Bottom);
  ProgressBar->Margins()->SetRect(TRectF(12, 0, 12, 16));
  ProgressBar->SetStyle(pbstMarquee);

  // The close box cancels the operation; the window stays until the operation ends.
  OnClose = [this](TObject* /*Sender*/, TCloseAction& Action) {
    // The result serves as a flag here, since the form is opened with Show and no modal loop reads
    // it.
    SetModalResult(mrCancel);
    Action = caNone;
  };
}

TkvPleaseWaitDlgFmx::TkvPleaseWaitDlgFmx() { FForm = TCommonCustomForm::Create<TkvForm_PleaseWait>(Application()); }

// The dialog deletes its form itself instead of leaving it to the owning application, so the
// window goes when the dialog does.
TkvPleaseWaitDlgFmx::~TkvPleaseWaitDlgFmx() { delete FForm; }

Ref<IkvPleaseWaitDlg> TkvPleaseWaitDlgFmx::CreatePleaseWaitDlg(const String& Title) {
  Ref<TkvPleaseWaitDlgFmx> Dlg(new TkvPleaseWaitDlgFmx());
  Dlg->SetTitle(Title);
  return Dlg;
}

bool TkvPleaseWaitDlgFmx::ProgressChanged() {
  TkvForm_PleaseWait* F = FForm;
  F->SetCaption(GetTitle());
  // A maximum of 0 means the length is unknown, and the test also keeps the division below from
  // dividing by zero. Progress 30 of 120 gives 25 on the bar.
  if (GetProgressMax() != 0) {
    F->ProgressBar->SetStyle(pbstNormal);
    F->ProgressBar->SetValue(float(double(GetProgress()) / double(GetProgressMax()) * 100.0));
  } else {
    F->ProgressBar->SetStyle(pbstMarquee);
    F->ProgressBar->SetValue(100);
  }
  const String Status = GetProgressStatus();
  // An empty status keeps the last text, and an unchanged one costs no repaint.
  if (!Status.empty() && Status != F->Label_Main->Text()) {
    F->Label_Main->SetText(Status);
    PaintFormNow(F->Label_Main);
  }
  // A click on the close box reaches OnClose while messages are processed, so ModalResult has to
  // be read after this step.
  if (F->Visible())
    Application()->ProcessMessages();
  else if (CheckForPopup())
    F->Show();
  return F->ModalResult() == mrCancel;
}

void TkvPleaseWaitDlgFmx::AllowCancelChanged(bool Value) {
  FForm->SetBorderIcons(Value ? TBorderIcons{biSystemMenu} : TBorderIcons{});
}

void InitPleaseWaitFmx() { TkvPleaseWaitDlg::RegisterDefaultCreateMethod(&TkvPleaseWaitDlgFmx::CreatePleaseWaitDlg); }
