#include "KV.ControlStyles.FMX.h"

#include "FMX.Controls.h"
#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "FMX.StdCtrls.h"
#include "KV.StyleResourceSelector.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.Glyph.FMX.h"
#include "KVctrl.Text.FMX.h"
#include "LmrStreams_uses.h"

const char16_t* const SKitControlStyleResource = u"kvcontrols";

void RegisterKitControlClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxObjectsClasses();
  RegisterFmxLayoutsClasses();
  RegisterKVStyleResourceSelectorClasses();
  RegisterKVGlyphClasses();
  RegisterKVTextClasses();
  RegisterKVButtonClasses();
  RegisterFmxStdCtrlsClasses();
  RegisterKVEditClasses();
}

TStyleBook* CreateKitControlStyleBook(TComponent* AOwner) {
  LmrRegisterStreams_uses();
  RegisterKitControlClasses();
  auto* Book = new TStyleBook(AOwner);
  Book->SetUseStyleManager(true);
  Book->LoadFromResource(SKitControlStyleResource);
  return Book;
}
