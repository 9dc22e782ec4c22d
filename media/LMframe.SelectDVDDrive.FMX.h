// TFrame_SelectDVDDrive: the drive popup of the DVD clip editor. It holds the drive combo
// (ComboBox_Drive, labelled "Select Drive"), the disc's status line (Label_DiscStatus) and the
// disc's name (Edit_DiscName in Panel_DiscName, labelled "Disc Name"). The frame has no
// behaviour of its own: the editor that owns it binds its controls.
//
// Main thread only.
#pragma once

#include "FMX.Layouts.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVframe.Popup.FMX.h"

class TFrame_SelectDVDDrive : public TFrame_Popup {
 public:
  using TFrame_Popup::TFrame_Popup;

  TLayout* Layout_Drive = nullptr;
  TkvLabel* Label_Drive = nullptr;
  TkvComboBox* ComboBox_Drive = nullptr;
  TkvLabel* Label_DiscStatus = nullptr;
  TLayout* Panel_DiscName = nullptr;
  TkvLabel* Label_DiscName = nullptr;
  TkvEdit* Edit_DiscName = nullptr;

 protected:
  void Loaded() override;
};

// Registers TFrame_SelectDVDDrive with the class registry (and the popup frames it derives
// from), once.
void RegisterLMframeSelectDVDDriveClasses();
