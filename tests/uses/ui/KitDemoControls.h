// Test support: the demo form's section of buttons, edits, glyphs and styled text (see
// KitDemo.h), made with the kit's control styles.
//
//   buttons  push, default, cancel, toggle (selected) and disabled buttons, a radio group
//            of three, a mouse group of two, a glyph button with a drop-down menu and
//            speed buttons with pictures;
//   edits    with a prompt, with text, with a selection, undefined and read-only;
//   glyphs   the kit's pictures at 16 and 32 (through picture animations, so that they
//            follow the scheme);
//   text     a TkvText stretched over its shape in the window text colour.
#pragma once

#include <utility>
#include <vector>

#include "FMX.Menus.h"
#include "FMX.Styles.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KV.StyleResourceAnimation.FMX.h"
#include "KV.Text.TextEditor.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.Glyph.FMX.h"
#include "KVctrl.Text.FMX.h"

namespace lmrtest {

inline constexpr float KitDemoControlsWidth = 360;

// The picture element ALookup in its normal state, as a glyph or button picture.
inline void KitDemoPicture(TkvPictureHelperBS* Target, const String& ALookup) {
  TkvStyleResource R;
  R.SetStyleState(u"normal");
  R.SetStyleLookup(ALookup);
  if (TkvPictureHelper* P = R.PictureHelper()) Target->Assign(P);
}

// Gives buttons the picture element of the active scheme again after each scheme change.
class TKitDemoButtonPictures : public TFmxObject {
 public:
  explicit TKitDemoButtonPictures(TComponent* AOwner) : TFmxObject(AOwner) {
    FId = TMessageManager::DefaultManager().SubscribeToMessage<TkvInterfaceColorChangedMessage>(
        [this](TObject*, TMessageBase*) { Update(); });
  }
  ~TKitDemoButtonPictures() override {
    TMessageManager::DefaultManager().Unsubscribe<TkvInterfaceColorChangedMessage>(FId);
  }
  void Add(TkvCustomButton* B, const String& ALookup) {
    Items.push_back({B, ALookup});
    KitDemoPicture(B->PictureHelper(), ALookup);
  }
  void Update() {
    for (auto& [B, Lookup] : Items) KitDemoPicture(B->PictureHelper(), Lookup);
  }
  std::vector<std::pair<TkvCustomButton*, String>> Items;

 private:
  int32_t FId = 0;
};

// Fills Section (a column of the demo form, 28 units of title at its top) with the
// controls; Owner frees them and the control styles' book.
inline void AddKitDemoControls(TComponent* Owner, TControl* Section) {
  CreateKitControlStyleBook(Owner);
  auto Button = [&](float X, float Y, const String& Text, float W = 75) {
    auto* B = new TkvButton(Owner);
    B->SetParent(Section);
    B->SetBounds(X, Y, W, 24);
    B->SetText(Text);
    return B;
  };
  Button(8, 32, u"Push");
  Button(88, 32, u"OK")->SetDefault(true);
  Button(168, 32, u"Cancel")->SetCancel(true);
  auto* Toggle = Button(248, 32, u"Toggle");
  Toggle->SetStaysSelected(true);
  Toggle->SetIsSelected(true);
  Button(8, 62, u"Disabled")->SetEnabled(false);
  auto* Menu = new TPopupMenu(Owner);
  for (const char16_t* Item : {u"Song", u"Scripture", u"Media"}) {
    auto* M = new TMenuItem(Owner);
    M->SetText(Item);
    M->SetParent(Menu);
  }
  auto* Drop = Button(88, 62, u"Add", 90);
  Drop->SetStyleLookup(u"kv.button.dropdown.style");
  Drop->SetDropDownMenu(Menu);
  auto* Pictures = new TKitDemoButtonPictures(Owner);
  for (int I = 0; I < 2; ++I) {
    auto* S = new TkvSpeedButton(Owner);
    S->SetParent(Section);
    S->SetBounds(188 + 28.f * I, 62, 24, 24);
    S->SetStyleLookup(u"kv.toolbutton.style");
    Pictures->Add(S, I == 0 ? u"kv.searchbutton.img" : u"kv.syncbutton.img");
  }
  const char16_t* Radios[] = {u"One", u"Two", u"Three"};
  for (int I = 0; I < 3; ++I) {
    auto* R = Button(8 + 80.f * I, 92, Radios[I]);
    R->SetStaysSelected(true);
    R->SetGroupName(u"demo.radio");
    if (I == 1) R->SetIsSelected(true);
  }
  auto* Prev = Button(8, 122, u"Previous");
  Prev->SetStyleLookup(u"kv.button.group.left.style");
  Prev->SetMouseGroup(u"demo.transport");
  auto* Next = Button(85, 122, u"Next");
  Next->SetStyleLookup(u"kv.button.group.right.style");
  Next->SetMouseGroup(u"demo.transport");

  auto Edit = [&](float Y, const String& Text) {
    auto* E = new TkvEdit(Owner);
    E->SetParent(Section);
    E->SetBounds(8, Y, 200, 24);
    E->TextSettings()->Font()->SetFamily(u"DejaVu Sans");
    E->TextSettings()->Font()->SetSize(12);
    E->SetTextNoChange(Text);
    return E;
  };
  Edit(160, u"")->SetTextPrompt(u"Search songs");
  Edit(190, u"Amazing grace");
  auto* Selected = Edit(220, u"How sweet the sound");
  Selected->SetHideSelectionOnExit(false);
  Selected->SetSelStart(4);
  Selected->SetSelLength(5);
  auto* Undefined = Edit(250, u"mixed values");
  Undefined->LoadPresentation();
  if (TkvTextEditor* Ed = Undefined->TextEditor()) Ed->SetIsUndefined(true);
  Edit(280, u"Read only")->SetReadOnly(true);

  float X = 8;
  for (const char16_t* Picture : {u"kv.cancelbutton.img", u"kv.searchbutton.img", u"kv.locatorbutton.img"}) {
    for (float Size : {16.f, 32.f}) {
      auto* G = new TkvGlyph(Owner);
      G->SetParent(Section);
      G->SetBounds(X, 320 + (32 - Size) / 2, Size, Size);
      G->PictureHelper()->SetScaleSize(true);
      // The picture of the scheme in force, through a picture animation that a scheme
      // change applies again.
      auto* A = new TkvStyleResourceAnimation(Owner);
      A->SetPropertyName(u"Bitmap");
      A->SetDuration(0);
      A->SetDefaultStyle(true);
      A->StartValue()->SetStyleState(u"normal");
      A->StartValue()->SetStyleLookup(Picture);
      A->SetParent(G);
      X += Size + 8;
    }
  }
  auto* Title = new TkvText(Owner);
  Title->SetParent(Section);
  Title->SetBounds(8, 364, 340, 60);
  Title->SetText(u"Lumorascene");
  Title->TextSettings()->Font()->SetFamily(u"DejaVu Sans");
  Title->TextResource()->SetStyleLookup(u"kv.window.text.clr");
  Title->SetStretch(true);
}

}  // namespace lmrtest
