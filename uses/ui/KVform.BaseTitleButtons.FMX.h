// TForm_BaseTitleButtons: TForm_BaseButtons with a title band on top. Its stream adds
// Layout_Title (a TkvStyledLayout aligned Top, 58 high, padding 14, 10, 14, 8, with
// "kv.window.bk1.style") holding Glyph_Icon (a 36 x 36 TkvGlyph on the left, hidden until
// it has a picture) and, beside it, Label_Title ("kv.label.title.style") above
// Label_SubTitle ("kv.label.subtitle.style"), both TkvLabel aligned Top. The content area
// and the button bar below are those of TForm_BaseButtons.
//
// Main thread only.
#pragma once

#include "KVctrl.Glyph.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVform.BaseButtons.FMX.h"

class TForm_BaseTitleButtons : public TForm_BaseButtons {
 public:
  using TForm_BaseButtons::TForm_BaseButtons;

  TkvStyledLayout* Layout_Title = nullptr;
  TkvGlyph* Glyph_Icon = nullptr;
  TkvLabel* Label_Title = nullptr;
  TkvLabel* Label_SubTitle = nullptr;

 protected:
  void Loaded() override;
};

// Registers TForm_BaseTitleButtons with the class registry and its stream, once.
void RegisterKVformBaseTitleButtonsClasses();
