// Test support: the demo form's section of drop-downs and small controls (see KitDemo.h),
// made with the kit's control styles:
//   combos    a closed list combo, one with a selection, a numbers-only combo edit, a font
//             combo and colour combos (automatic, none, a colour, grayed);
//   memo      a memo with three lines;
//   progress  a normal bar at 40 % and a marquee bar;
//   radios    a group of three, the middle one checked.
// The open list is shown by the Qt test, which saves it as "kit-demo-combo.png".
#pragma once

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "KV.ControlStyles.FMX.h"
#include "KVctrl.ColorCombo.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.ComboBoxEdit.FMX.h"
#include "KVctrl.FontCombo.FMX.h"
#include "KVctrl.Memo.FMX.h"
#include "KVctrl.ProgressBar.FMX.h"
#include "KVctrl.RadioButton.FMX.h"

namespace lmrtest {

inline constexpr float KitDemoComboWidth = 240;

// The list combo of the section, with ten hymn numbers (the one the Qt test opens).
inline TkvComboBox* KitDemoComboList(TCommonCustomForm* Form) {
  return dynamic_cast<TkvComboBox*>(Form->FindComponent(u"KitDemoComboList"));
}

// Fills Section (a column of the demo form, 28 units of title at its top); Form frees the
// controls and the control styles' book.
inline void AddKitDemoCombo(TCommonCustomForm* Form, TLayout* Section) {
  CreateKitControlStyleBook(Form);
  float Y = 32;
  auto Place = [&](TControl* C, float H = 22) {
    C->SetParent(Section);
    C->SetBounds(8, Y, KitDemoComboWidth - 16, H);
    Y += H + 8;
  };
  auto* Closed = new TkvComboBox(Form);
  for (int32_t I = 1; I <= 10; ++I) Closed->Items()->Add(u"Hymn " + IntToStr(I * 7));
  Place(Closed);
  auto* Picked = new TkvComboBox(Form);
  Picked->SetName(u"KitDemoComboList");
  Picked->SetItems(Closed->Items());
  Picked->SetItemIndexNoChange(2);
  Place(Picked);
  auto* Sizes = new TkvComboBoxEdit(Form);
  for (const char16_t* S : {u"10", u"12", u"14", u"18", u"24"}) Sizes->Items()->Add(S);
  Sizes->SetNumbersOnly(true);
  Sizes->SetItemIndexNoChange(1);
  Place(Sizes);
  auto* Font = new TkvFontCombo(Form);
  Font->SetSelectedFontNameNoChange(u"DejaVu Sans");
  Place(Font);
  auto* Auto = new TkvColorCombo(Form);
  Auto->SetIsAuto(true);
  Place(Auto);
  Place(new TkvColorCombo(Form));  // none
  auto* Colour = new TkvColorCombo(Form);
  Colour->SetSelectedColor(0xFF2E7D32);
  Place(Colour);
  auto* Grayed = new TkvColorCombo(Form);
  Grayed->SetSelectedColor(0xFF2E7D32);
  Grayed->SetIsGrayed(true);
  Place(Grayed);
  auto* Memo = new TkvMemo(Form);
  Memo->SetText(u"Amazing grace,\nhow sweet the sound\nthat saved a wretch like me");
  Place(Memo, 60);
  auto* Bar = new TkvProgressBar(Form);
  Bar->SetValue(40);
  Place(Bar, 8);
  auto* Marquee = new TkvProgressBar(Form);
  Marquee->SetStyle(pbstMarquee);
  Place(Marquee, 8);
  for (int32_t I = 0; I < 3; ++I) {
    auto* R = new TkvRadioButton(Form);
    R->SetGroupName(u"KitDemoRadio");
    R->SetText(I == 0 ? u"Verse" : I == 1 ? u"Chorus" : u"Bridge");
    Place(R, 20);
    if (I == 1) R->SetIsChecked(true);
  }
}

}  // namespace lmrtest
