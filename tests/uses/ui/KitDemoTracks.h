// Test support: the demo form's section of value controls (see KitDemo.h), made with the
// kit's control styles.
//
//   track bars  0…100 with a selection from 20 to 70, −100…100 resting at zero (the snap
//               zone), the second look, the media look, and a vertical bar;
//   spin boxes  an integer, a real 0…1 beside a 0…100 bar (siblings), an undefined one and
//               a disabled one;
//   dial        at 45°.
#pragma once

#include "FMX.Types.h"
#include "KV.ControlStyles.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "KVctrl.SpinDial.FMX.h"
#include "KVctrl.TrackBar.FMX.h"

namespace lmrtest {

inline constexpr float KitDemoTracksWidth = 300;

// Fills Section (a column of the demo form, 28 units of title at its top) with the value
// controls; Owner frees them and the control styles' book.
inline void AddKitDemoTracks(TComponent* Owner, TControl* Section) {
  CreateKitControlStyleBook(Owner);
  auto Bar = [&](float Y, float Min, float Max, float Value, const String& Style = String()) {
    auto* T = new TkvTrackBar(Owner);
    T->SetParent(Section);
    T->SetBounds(8, Y, 240, 20);
    if (!Style.empty()) T->SetStyleLookup(Style);
    T->SetMax(Max);
    T->SetMin(Min);
    T->SetValueNoChange(Value);
    return T;
  };
  auto* Selection = Bar(32, 0, 100, 45);
  Selection->SetSelectionStart(20);
  Selection->SetSelectionEnd(70);
  Selection->SetSelectionVisible(true);
  Bar(60, -100, 100, 0);
  Bar(88, 0, 100, 30, u"kv.trackbar.2.style");
  auto* Player = Bar(112, 0, 100, 60, u"kv.player.trackbar.style");
  Player->SetHeight(24);
  Player->SetSelectionStart(10);
  Player->SetSelectionEnd(80);
  Player->SetSelectionVisible(true);
  auto* Vertical = new TkvTrackBar(Owner);
  Vertical->SetParent(Section);
  Vertical->SetOrientation(TOrientation::Vertical);
  Vertical->SetBounds(262, 32, 20, 140);
  Vertical->SetValueNoChange(25);

  auto Spin = [&](float X, float Y) {
    auto* S = new TkvSpinBox(Owner);
    S->SetParent(Section);
    S->SetBounds(X, Y, 110, 22);
    S->TextSettings()->Font()->SetFamily(u"DejaVu Sans");
    S->TextSettings()->Font()->SetSize(12);
    return S;
  };
  Spin(8, 150)->SetValueNoChange(12);
  auto* Fraction = Spin(128, 150);
  Fraction->SetValueType(TNumValueType::Float);
  Fraction->SetMax(1);
  Fraction->SetIncrement(0.01);
  auto* Partner = Bar(180, 0, 100, 0);
  Partner->SetSibling(Fraction);
  Fraction->SetSibling(Partner);
  Partner->SetValue(40);
  auto* Undefined = Spin(8, 210);
  Undefined->SetValueNoChange(5);
  Undefined->SetIsUndefined(true);
  auto* Disabled = Spin(128, 210);
  Disabled->SetValueNoChange(99);
  Disabled->SetEnabled(false);

  auto* Dial = new TkvSpinDial(Owner);
  Dial->SetParent(Section);
  Dial->SetBounds(8, 244, 50, 50);
  Dial->SetValueNoChange(45);
}

}  // namespace lmrtest
