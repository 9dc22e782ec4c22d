// Test support: the kit demo's forms section. The demo form is a TkvForm; this column
// shows styled layouts on the window backgrounds bk0 to bk3, check boxes in their four
// looks (unchecked, checked, grayed, checked but disabled, which reads unchecked), a
// scroll list of 20 item frames and a button that opens a popup frame below it.
#pragma once

#include <memory>

#include "FMX.Forms.h"
#include "FMX.Graphics.h"
#include "FMX.StdCtrls.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.ScrollList.FMX.h"
#include "KVframe.Popup.FMX.h"
#include "System.SysUtils.h"

namespace lmrtest {

// A caption in the kit's window text colour (or Color).
inline void KitDemoFormsText(TCanvas* C, const TRectF& R, const String& Text, TAlphaColor Color = 0) {
  C->Font()->SetFamily(u"DejaVu Sans");
  C->Font()->SetSize(9);
  C->Fill()->SetKind(TBrushKind::Solid);
  C->Fill()->SetColor(Color ? Color : TkvStyleResource::GetColor(u"kv.window.text.clr", u""));
  C->FillText(R, Text, false, 1, {}, TTextAlign::Leading, TTextAlign::Center);
}

// An item of the demo's scroll list: its caption on the item background.
class TKitDemoItemFrame : public TFrame, public IkvFrameListItem {
 public:
  TKitDemoItemFrame(TComponent* AOwner, const String& ACaption) : TFrame(AOwner), Caption(ACaption) {
    SetHeight(22);
    Margins()->SetBottom(2);
  }
  bool GetSelected() override { return Selected; }
  void SetSelected(bool Value) override {
    Selected = Value;
    Repaint();
  }
  String Caption;
  bool Selected = false;

 protected:
  void Paint() override {
    TBrush Fill(TBrushKind::Solid,
                TkvStyleResource::GetColor(Selected ? u"kv.highlight.clr" : u"kv.window.bk2.clr", u""));
    Canvas()->FillRect(LocalRect(), 0, 0, AllCorners, 1, &Fill);
    KitDemoFormsText(Canvas(), TRectF(6, 0, Width(), Height()), Caption, Selected ? TAlphaColor(0xFFFFFFFF) : 0);
  }
};

class TKitDemoItemList : public TkvScrollList<TKitDemoItemFrame> {
 public:
  explicit TKitDemoItemList(TComponent* AOwner) : TkvScrollList<TKitDemoItemFrame>(AOwner) { AddItems(); }

 protected:
  void DoAddItems() override {
    for (int32_t I = 1; I <= 20; ++I) AddItem(new TKitDemoItemFrame(nullptr, u"Frame " + IntToStr(I)));
  }
};

// The forms section, filled into Section (a column of the demo form, 8 padding).
struct TKitDemoForms {
  TkvStyledLayout* Backgrounds[4] = {};
  TkvCheckBox* CheckBoxes[4] = {};
  TKitDemoItemList* List = nullptr;
  TButton* OpenPopup = nullptr;
  std::unique_ptr<TFrame_Popup> Popup;

  void Fill(TCommonCustomForm* Form, TControl* Section) {
    RegisterKVframePopupClasses();
    float Y = 32;
    for (int32_t I = 0; I < 4; ++I) {
      auto* L = new TkvStyledLayout(Form);
      L->SetStyleLookup(u"kv.window.bk" + IntToStr(I) + u".style");
      L->SetBounds(8 + float(I) * 66, Y, 60, 36);
      L->SetParent(Section);
      Backgrounds[I] = L;
    }
    Y += 48;
    const char16_t* Captions[4] = {u"Unchecked", u"Checked", u"Grayed", u"Checked, disabled"};
    for (int32_t I = 0; I < 4; ++I) {
      auto* B = new TkvCheckBox(Form);
      B->SetText(Captions[I]);
      B->Position()->SetPoint(TPointF(8, Y));
      B->SetParent(Section);
      if (I == 1 || I == 3) B->SetIsChecked(true);
      if (I == 2) B->SetState(cbGrayed);
      if (I == 3) B->SetEnabled(false);
      CheckBoxes[I] = B;
      Y += 24;
    }
    Y += 8;
    List = new TKitDemoItemList(Form);
    List->SetBounds(8, Y, 260, 200);
    List->SetParent(Section);
    List->SetItemIndex(2);
    Y += 212;
    OpenPopup = new TButton(Form);
    OpenPopup->SetText(u"Open a popup frame");
    OpenPopup->SetBounds(8, Y, 160, 26);
    OpenPopup->SetParent(Section);
    OpenPopup->OnClick = [this, Form](TObject*) { Open(Form); };
  }

  // Opens a popup frame below the button (not modally, so that the test can paint it).
  void Open(TCommonCustomForm* Form) {
    Popup.reset(TFrame::Create<TFrame_Popup>(nullptr));
    TFrame_BasePopup::AdoptFrame(Popup.get(), Form);
    Popup->SetSize(260, 160);
    Popup->Layout_Background->ApplyStyleLookup();
    Popup->Popup_Main->SetPlacementTarget(OpenPopup);
    Popup->Popup_Main->SetPlacement(TPlacement::Bottom);
    Popup->Popup_Main->Popup(false);
  }
};

}  // namespace lmrtest
