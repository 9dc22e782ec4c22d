#include "KV.ControlStyles.FMX.h"

#include "FMX.Controls.h"
#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "FMX.StdCtrls.h"
#include "FMX.Styles.h"
#include "KV.StyleResourceSelector.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.Glyph.FMX.h"
#include "KVctrl.Text.FMX.h"
#include "LmrStreams_uses.h"

const char16_t* const SKitControlStyleResource = u"kvcontrols";

namespace {

// The control styles come in one stream per family of controls (style names unique
// across them), read into one book in this order.
const char16_t* const SKitControlStyleParts[] = {
    u"kvcontrols",
    u"kvcombo",
};

}  // namespace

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
  RegisterKVComboBoxClasses();
}

TStyleBook* CreateKitControlStyleBook(TComponent* AOwner) {
  LmrRegisterStreams_uses();
  RegisterKitControlClasses();
  std::unique_ptr<TFmxObject> Root;
  for (const char16_t* Name : SKitControlStyleParts) {
    std::unique_ptr<TFmxObject> Part = TStyleStreaming::LoadFromResource(Name);
    if (!Part) continue;
    if (!Root) {
      Root = std::move(Part);
      continue;
    }
    while (Part->ChildrenCount() > 0) Part->Children()[0]->SetParent(Root.get());
    // The part owns what it read: hand that over too, or it goes with the part.
    while (Part->ComponentCount() > 0) {
      TComponent* C = Part->Components(0);
      Part->RemoveComponent(C);
      Root->InsertComponent(C);
    }
  }
  auto* Book = new TStyleBook(AOwner);
  Book->SetUseStyleManager(true);
  Book->SetStyle(std::move(Root));
  return Book;
}
