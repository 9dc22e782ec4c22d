#include "LMframe.PropertyEditor.Item.TrackSpin.FMX.h"

#include "KV.Forms.FMX.h"
#include "KV.PropertySet.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "System.SysUtils.h"

namespace {

// A description's number ("." as the separator); false for text that is none.
bool ReadNumber(TkvPropertySet* Set, const String& Name, double& Value) {
  if (!Set->Contains(Name)) return false;
  return TryStrToFloat(Trim(VarToStr(Set->GetPropertyValue(Name, Variant(u"")))), Value, TFormatSettings::Invariant());
}

}  // namespace

TFrame_PropertyEditorTrackSpin::TFrame_PropertyEditorTrackSpin(TComponent* AOwner) : TFrame_PropertyEditorItem(AOwner) {
  Layout_Main->SetHeight(48);
  Label_DisplayName = new TkvLabel(this);
  Label_DisplayName->SetName(u"Label_DisplayName");
  Label_DisplayName->SetParent(Layout_Main);
  Label_DisplayName->SetAlign(TAlignLayout::Top);
  Label_DisplayName->SetText(u"Name");
  Layout_Values = new TLayout(this);
  Layout_Values->SetName(u"Layout_Values");
  Layout_Values->SetParent(Layout_Main);
  Layout_Values->SetAlign(TAlignLayout::Bottom);
  Layout_Values->SetHeight(24);
  SpinEdit_Main = new TkvSpinBox(this);
  SpinEdit_Main->SetName(u"SpinEdit_Main");
  SpinEdit_Main->SetParent(Layout_Values);
  SpinEdit_Main->SetAlign(TAlignLayout::Right);
  SpinEdit_Main->SetWidth(80);
  TrackBar_Main = new TkvTrackBar(this);
  TrackBar_Main->SetName(u"TrackBar_Main");
  TrackBar_Main->SetParent(Layout_Values);
  TrackBar_Main->SetAlign(TAlignLayout::Client);
  TrackBar_Main->Margins()->SetRight(8);

  SpinEdit_Main->OnChange = [this](TObject*) {
    TrackBar_Main->SetValueNoChange(float(SpinEdit_Main->Value()));
    DoChange();
  };
  TrackBar_Main->OnChange = [this](TObject*) {
    SpinEdit_Main->SetValueNoChange(double(TrackBar_Main->Value()));
    SpinEdit_Main->SelectAll();
    DoChange();
  };
  TrackBar_Main->OnEnter = [this](TObject*) { FocusSpinEdit(); };
  TrackBar_Main->OnMouseDown = [this](TObject* Sender, TMouseButton, TShiftState, float, float) {
    FocusSpinEdit();
    DoMouseTrackLock(Sender);
  };
  TrackBar_Main->OnMouseUp = [this](TObject* Sender, TMouseButton, TShiftState, float, float) {
    DoMouseTrackUnLock(Sender);
  };
}

void TFrame_PropertyEditorTrackSpin::FocusSpinEdit() {
  SafeSetFocusControl(SpinEdit_Main);
  SpinEdit_Main->SelectAll();
}

void TFrame_PropertyEditorTrackSpin::LoadFromPropertySet(TkvPropertySet* PropertySet) {
  Label_DisplayName->SetText(FDisplayName);
  if (FFieldType == dtInt) {
    TrackBar_Main->SetFrequency(1);
    SpinEdit_Main->SetValueType(TNumValueType::Integer);
    SpinEdit_Main->SetIncrement(1);
  } else {
    TrackBar_Main->SetFrequency(0);
    SpinEdit_Main->SetValueType(TNumValueType::Float);
    SpinEdit_Main->SetIncrement(0.01);
  }
  double Bound = 0;
  if (ReadNumber(PropertySet, u"minvalue", Bound)) SpinEdit_Main->SetMin(Bound);
  if (ReadNumber(PropertySet, u"maxvalue", Bound)) SpinEdit_Main->SetMax(Bound);
  TrackBar_Main->SetMax(float(SpinEdit_Main->Max()));
  TrackBar_Main->SetMin(float(SpinEdit_Main->Min()));
  // After the bounds, so that a default below the spin box's first minimum stays.
  double Default = 0;
  if (ReadNumber(PropertySet, u"defaultvalue", Default)) DoSetValue(Variant(Default));
}

Variant TFrame_PropertyEditorTrackSpin::DoGetValue() { return Variant(double(SpinEdit_Main->Value())); }

void TFrame_PropertyEditorTrackSpin::DoSetValue(const Variant& AValue) {
  SpinEdit_Main->SetValueNoChange(AValue.AsDouble());
  TrackBar_Main->SetValueNoChange(float(SpinEdit_Main->Value()));
}

void InitPropertyEditorItemTrackSpin() {
  TFrame_PropertyEditorItem::RegisterFieldTypeItem(dtInt, &PropertyEditorItemClass<TFrame_PropertyEditorTrackSpin>,
                                                   false);
  TFrame_PropertyEditorItem::RegisterFieldTypeItem(dtNumeric, &PropertyEditorItemClass<TFrame_PropertyEditorTrackSpin>,
                                                   false);
}
