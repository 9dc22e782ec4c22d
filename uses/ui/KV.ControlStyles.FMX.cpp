#include "KV.ControlStyles.FMX.h"

#include "FMX.Controls.h"
#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "FMX.StdCtrls.h"
#include "FMX.Styles.h"
#include "KV.StyleResourceSelector.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Color.Box.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.Glyph.FMX.h"
#include "KVctrl.Header.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.SearchLocator.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "KVctrl.SpinDial.FMX.h"
#include "KVctrl.SplitterPanel.FMX.h"
#include "KVctrl.Text.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LmrStreams_uses.h"

const char16_t* const SKitControlStyleResource = u"kvcontrols";

namespace {

// The control styles come in one stream per family of controls (style names unique
// across them), read into one book in this order.
const char16_t* const SKitControlStyleParts[] = {
    u"kvcontrols", u"kvdialogs", u"kvlocator", u"kvcolors",   u"kvtracks",
    u"kvpanes",    u"kvcombo",   u"kvpicker",  u"kvrichedit", u"kvselector", u"kvalerts",
    // The options window's lists and popups.
    u"kvoptions",
};

}  // namespace

void RegisterKitControlClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxObjectsClasses();
  RegisterFmxLayoutsClasses();
  RegisterKVStyleResourceSelectorClasses();
  RegisterKVLayoutsClasses();
  RegisterKVGlyphClasses();
  RegisterKVTextClasses();
  RegisterKVButtonClasses();
  RegisterFmxStdCtrlsClasses();
  RegisterKVEditClasses();
  RegisterKVLabelCtrlClasses();
  RegisterKVSearchLocatorClasses();
  RegisterKVColorControlClasses();
  RegisterKVTrackBarClasses();
  RegisterKVSpinBoxClasses();
  RegisterKVSpinDialClasses();
  RegisterKVHeaderClasses();
  RegisterKVSplitterPanelClasses();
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
    // The stream's objects belong to its root: the first root takes them over, or freeing
    // this one would take its styles out of the book again.
    while (Part->ComponentCount() > 0) {
      TComponent* C = Part->Components(Part->ComponentCount() - 1);
      Part->RemoveComponent(C);
      Root->InsertComponent(C);
    }
  }
  auto* Book = new TStyleBook(AOwner);
  Book->SetUseStyleManager(true);
  Book->SetStyle(std::move(Root));
  return Book;
}
