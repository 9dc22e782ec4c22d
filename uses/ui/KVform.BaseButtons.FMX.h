// TForm_BaseButtons: a base form with a content area above a button bar. Its stream holds
// Layout_Content (a TkvStyledLayout aligned Client with "kv.window.bk2.style"), where a
// derived form puts its controls, and Layout_Buttons (aligned Bottom, 39 high, padding 14,
// 8, 14, 6, with "kv.buttonbar.style") for its buttons.
//
// Main thread only.
#pragma once

#include "KVctrl.Layouts.FMX.h"
#include "KVform.Base.FMX.h"

class TForm_BaseButtons : public TForm_Base {
 public:
  using TForm_Base::TForm_Base;

  TkvStyledLayout* Layout_Content = nullptr;
  TkvStyledLayout* Layout_Buttons = nullptr;

 protected:
  void Loaded() override;
};

// Registers TForm_BaseButtons with the class registry and its stream, once.
void RegisterKVformBaseButtonsClasses();
