/*
 * Registers a front that shows the alert template manager modally.
 */
#include "LM.Alerts.Front.h"

#include <memory>

#include "LMform.AlertMgr.FMX.h"

bool TlmAlertsFront::ShowAlertManager(TComponent* Owner, TkvAlertType AlertType) {
  RegisterLMformAlertMgrClasses();
  // The unique_ptr frees the form on return, although Owner is also given.
  std::unique_ptr<TForm_AlertMgr> Form(TCommonCustomForm::Create<TForm_AlertMgr>(Owner));
  Form->SetAlertType(AlertType);
  Form->ShowModal();
  return true;
}

void RegisterAlertWindowsFront() { RegisterAlertsFront(std::make_unique<TlmAlertsFront>()); }
