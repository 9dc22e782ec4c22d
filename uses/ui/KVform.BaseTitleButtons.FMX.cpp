/*
 * Binds the title band's controls by name once the inherited Loaded has bound the content and
 * button layouts. Registration likewise runs the parent form's first, then adds the glyph and
 * label classes.
 */
#include "KVform.BaseTitleButtons.FMX.h"

#include "System.Classes.h"

void TForm_BaseTitleButtons::Loaded() {
  TForm_BaseButtons::Loaded();
  Layout_Title = dynamic_cast<TkvStyledLayout*>(FindComponent(u"Layout_Title"));
  Glyph_Icon = dynamic_cast<TkvGlyph*>(FindComponent(u"Glyph_Icon"));
  Label_Title = dynamic_cast<TkvLabel*>(FindComponent(u"Label_Title"));
  Label_SubTitle = dynamic_cast<TkvLabel*>(FindComponent(u"Label_SubTitle"));
}

void RegisterKVformBaseTitleButtonsClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVformBaseButtonsClasses();
  RegisterKVGlyphClasses();
  RegisterKVLabelCtrlClasses();
  RegisterClass<TForm_BaseTitleButtons>(u"TForm_BaseTitleButtons");
}
