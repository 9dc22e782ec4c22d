// TForm_BaseItemsEditor: the two-column base of the item editors: on the left a list area
// (Layout_List) under a tool bar with "Add" and "Delete", on the right the content area
// (Layout_Items), and a button bar whose "Close" closes the window. Below a title band
// (TForm_BaseTitleButtons).
//
// Main thread only.
#pragma once

#include "FMX.Layouts.h"
#include "KVform.BaseTitleButtons.FMX.h"

class TkvButton;

class TForm_BaseItemsEditor : public TForm_BaseTitleButtons {
 public:
  using TForm_BaseTitleButtons::TForm_BaseTitleButtons;

  TLayout* Layout_List = nullptr;
  TLayout* Layout_ListToolBar = nullptr;
  TkvButton* Button_Add = nullptr;
  TkvButton* Button_Delete = nullptr;
  TLayout* Layout_Items = nullptr;
  TkvButton* Button_Close = nullptr;

 protected:
  void Loaded() override;
};

// Registers TForm_BaseItemsEditor with the class registry and its stream, once.
void RegisterLMformBaseItemsEditorClasses();
