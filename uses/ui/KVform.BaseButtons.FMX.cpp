/*
 * Binds the two layout pointers to the components loaded from the form's stream. A component that
 * is missing or of another type leaves its pointer null.
 */
#include "KVform.BaseButtons.FMX.h"

#include "System.Classes.h"

void TForm_BaseButtons::Loaded() {
  TForm_Base::Loaded();
  Layout_Content = dynamic_cast<TkvStyledLayout*>(FindComponent(u"Layout_Content"));
  Layout_Buttons = dynamic_cast<TkvStyledLayout*>(FindComponent(u"Layout_Buttons"));
}

void RegisterKVformBaseButtonsClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVformBaseClasses();
  RegisterKVLayoutsClasses();
  RegisterClass<TForm_BaseButtons>(u"TForm_BaseButtons");
}
