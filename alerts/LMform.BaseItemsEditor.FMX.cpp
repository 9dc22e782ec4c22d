/*
 * Binds the streamed layouts and buttons to their fields by component name and registers the form
 * together with the stream and control classes it needs.
 */
#include "LMform.BaseItemsEditor.FMX.h"

#include "KVctrl.Button.FMX.h"
#include "LmrStreams_alerts.h"

// A component that is missing or of another class leaves its field null, so derived forms must
// check before use.
void TForm_BaseItemsEditor::Loaded() {
  TForm_BaseTitleButtons::Loaded();
  Layout_List = dynamic_cast<TLayout*>(FindComponent(u"Layout_List"));
  Layout_ListToolBar = dynamic_cast<TLayout*>(FindComponent(u"Layout_ListToolBar"));
  Button_Add = dynamic_cast<TkvButton*>(FindComponent(u"Button_Add"));
  Button_Delete = dynamic_cast<TkvButton*>(FindComponent(u"Button_Delete"));
  Layout_Items = dynamic_cast<TLayout*>(FindComponent(u"Layout_Items"));
  Button_Close = dynamic_cast<TkvButton*>(FindComponent(u"Button_Close"));
  if (Button_Close) {
    // Esc triggers the button, and its modal result closes the form without a click handler.
    Button_Close->SetCancel(true);
    Button_Close->SetModalResult(mrClose);
  }
}

void RegisterLMformBaseItemsEditorClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_alerts();
  RegisterKVformBaseTitleButtonsClasses();
  RegisterKVButtonClasses();
  RegisterFmxLayoutsClasses();
  RegisterClass<TForm_BaseItemsEditor>(u"TForm_BaseItemsEditor");
}
