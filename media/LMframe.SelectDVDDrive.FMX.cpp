/*
 * Builds the drive popup's controls in code once the frame has loaded, and registers the frame's
 * class along with those it relies on.
 */
#include "LMframe.SelectDVDDrive.FMX.h"

#include "System.Classes.h"

namespace {

// A control aligned to the top of Parent at Top (its order among the top-aligned ones).
template <typename T>
T* Make(TComponent* Owner, TFmxObject* Parent, const char16_t* Name, float Top, float Height) {
  auto* C = new T(Owner);
  C->SetName(Name);
  C->SetParent(Parent);
  // Top is set before the alignment, so the control already has its place in the order when it
  // joins the top-aligned ones.
  C->Position()->SetY(Top);
  C->SetHeight(Height);
  C->SetAlign(TAlignLayout::Top);
  return C;
}

}  // namespace

void TFrame_SelectDVDDrive::Loaded() {
  TFrame_Popup::Loaded();
  // A combo that already exists means the controls are there, so a repeated call adds no second
  // set.
  if (ComboBox_Drive) return;
  TFmxObject* Main = Layout_Main ? static_cast<TFmxObject*>(Layout_Main) : this;
  Layout_Drive = Make<TLayout>(this, Main, u"Layout_Drive", 0, 44);
  Label_Drive = Make<TkvLabel>(this, Layout_Drive, u"Label_Drive", 0, 18);
  Label_Drive->SetText(u"Select Drive");
  ComboBox_Drive = Make<TkvComboBox>(this, Layout_Drive, u"ComboBox_Drive", 18, 24);
  // The tops run on from the heights: 0 + 44 = 44 here, then 44 + 20 = 64 for the name panel,
  // which ends at 108 of the frame's 150.
  Label_DiscStatus = Make<TkvLabel>(this, Main, u"Label_DiscStatus", 44, 20);
  Panel_DiscName = Make<TLayout>(this, Main, u"Panel_DiscName", 64, 44);
  Label_DiscName = Make<TkvLabel>(this, Panel_DiscName, u"Label_DiscName", 0, 18);
  Label_DiscName->SetText(u"Disc Name");
  Edit_DiscName = Make<TkvEdit>(this, Panel_DiscName, u"Edit_DiscName", 18, 24);
  SetSize(300, 150);
}

void RegisterLMframeSelectDVDDriveClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVframePopupClasses();
  RegisterKVComboBoxClasses();
  RegisterKVEditClasses();
  RegisterKVLabelCtrlClasses();
  RegisterClass<TFrame_SelectDVDDrive>(u"TFrame_SelectDVDDrive");
}
