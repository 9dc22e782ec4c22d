// Test support: the demo form's section of the rich edit control (see KitDemo.h), made with
// the kit's control styles ("kv.richedit.style"):
//   editor     two verses with a word selected, so the text, selection and caret colours of
//              the scheme show;
//   read-only  one line in a read-only control.
#pragma once

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "KV.ControlStyles.FMX.h"
#include "KVctrl.RichEdit.FMX.h"

namespace lmrtest {

inline constexpr float KitDemoRichEditWidth = 280;

// Fills Section (a column of the demo form, 28 units of title at its top); Form frees the
// controls and the control styles' book.
inline void AddKitDemoRichEdit(TCommonCustomForm* Form, TLayout* Section) {
  RegisterRichEditClasses();
  CreateKitControlStyleBook(Form);
  float Y = 32;
  auto Place = [&](TkvRichEdit* E, float H, const String& Text) {
    E->SetParent(Section);
    E->SetBounds(8, Y, KitDemoRichEditWidth - 16, H);
    E->SetDefaultFont(u"DejaVu Sans", 13);
    E->SetText(Text);
    Y += H + 8;
  };
  auto* Editor = new TkvRichEdit(Form);
  Place(Editor, 120,
        u"Amazing grace, how sweet the sound\rThat saved a wretch like me\rI once was lost, but now am found");
  Editor->InputManager()->SetSelection(9, 5);  // "grace"
  auto* ReadOnly = new TkvRichEdit(Form);
  Place(ReadOnly, 40, u"Read only: Was blind, but now I see");
  ReadOnly->SetReadOnly(true);
}

}  // namespace lmrtest
