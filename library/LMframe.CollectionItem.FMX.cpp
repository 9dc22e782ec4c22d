/*
 * Runs one rule row as a chain: the chosen field decides the list of conditions, and field type
 * and condition together decide which value controls are shown. FFieldChanged travels along that
 * chain and tells a newly picked field, which resets the row to defaults, from a refill that must
 * leave the values alone. Adding and removing rows is passed on to the owning dialog.
 */
#include "LMframe.CollectionItem.FMX.h"

#include <algorithm>
#include <cmath>

#include "KVctrl.Button.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "LMform.BaseCollections.FMX.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {}  // namespace

void TFrame_CollectionItem::Loaded() {
  TFrame::Loaded();
  Panel_Main = FindComponentAs<TkvStyledLayout>(u"Panel_Main");
  ComboBox_Fields = FindComponentAs<TkvComboBox>(u"ComboBox_Fields");
  ComboBox_Conditions = FindComponentAs<TkvComboBox>(u"ComboBox_Conditions");
  ComboBox_Values = FindComponentAs<TkvComboBox>(u"ComboBox_Values");
  Edit1 = FindComponentAs<TkvEdit>(u"Edit1");
  Label_And = FindComponentAs<TkvLabel>(u"Label_And");
  Edit2 = FindComponentAs<TkvEdit>(u"Edit2");
  Button_Delete = FindComponentAs<TkvSpeedButton>(u"Button_Delete");
  Button_Add = FindComponentAs<TkvSpeedButton>(u"Button_Add");
  // A field the operator picks refills the row with its defaults.
  if (ComboBox_Fields)
    ComboBox_Fields->OnChange = [this](TObject* S) {
      // Set before the call, because ComboBox_FieldsChange reads the flag and clears it at its
      // end.
      FFieldChanged = true;
      ComboBox_FieldsChange(S);
    };
  if (ComboBox_Conditions) ComboBox_Conditions->OnChange = [this](TObject* S) { ComboBox_ConditionsChange(S); };
  if (Panel_Main) Panel_Main->OnResized = [this](TObject* S) { Panel_MainResize(S); };
  if (Button_Add) Button_Add->OnClick = [this](TObject* S) { AddRuleClick(S); };
  if (Button_Delete) Button_Delete->OnClick = [this](TObject* S) { RemoveRuleClick(S); };
}

TFrame_CollectionItem* TFrame_CollectionItem::Create(TForm_BaseCollections* Owner, TFrame_CollectionItem* AfterPanel) {
  auto* Row = TFrame::Create<TFrame_CollectionItem>(nullptr);
  Row->FFormBaseCollections = Owner;
  // The first free name "Frame_CollectionItem" followed by a number.
  for (int32_t N = 1;; ++N) {
    const String Name = Format(u"Frame_CollectionItem%d", {N});
    if (!Owner->FindComponent(Name)) {
      Row->SetName(Name);
      break;
    }
  }
  Owner->InsertComponent(Row);
  Row->SetParent(Owner->ScrollBox_Rules);
  Row->SetAlign(TAlignLayout::Top);
  if (AfterPanel) {
    // Rows aligned to the top are stacked by their Y, so one unit below AfterPanel is enough to
    // sort the new row in. With rows at 0 and 30, a row added after the first starts at 1 and
    // lands between them.
    Row->Position()->SetY(AfterPanel->Position()->Y() + 1);
    Row->SetTabOrder(AfterPanel->TabOrder() + 1);
  } else {
    Row->Position()->SetY(0);
    Row->SetTabOrder(0);
  }
  if (TkvCollectionRules* Rules = Owner->CollectionData(); Rules && Row->ComboBox_Fields) {
    TStrings* Items = Row->ComboBox_Fields->Items();
    Items->BeginUpdate();
    for (int32_t I = 0; I < Rules->FieldCount(); ++I) Items->Add(Rules->GetFieldItem(I).DisplayName);
    Items->EndUpdate();
    if (Rules->FieldCount() > 0) Row->ComboBox_Fields->SetItemIndexNoChange(0);
    // The handler is called directly with the flag set, so a new row starts with the first field's
    // conditions and default values.
    Row->FFieldChanged = true;
    Row->ComboBox_FieldsChange(nullptr);
  }
  if (Row->ComboBox_Fields && Row->ComboBox_Fields->CanFocus()) Row->ComboBox_Fields->SetFocus();
  return Row;
}

// Points to the row's own copy of the field item, whose contents change with the next field
// selection.
const TkvCollectionFieldItem* TFrame_CollectionItem::SelectedField() const { return FHasField ? &FField : nullptr; }

void TFrame_CollectionItem::ComboBox_FieldsChange(TObject*) {
  TkvCollectionRules* Rules = FFormBaseCollections ? FFormBaseCollections->CollectionData() : nullptr;
  const int32_t Index = ComboBox_Fields ? ComboBox_Fields->ItemIndex() : -1;
  FHasField = Rules && Index >= 0 && Index < Rules->FieldCount();
  if (FHasField) FField = Rules->GetFieldItem(Index);
  if (ComboBox_Conditions) {
    TStrings* Items = ComboBox_Conditions->Items();
    Items->BeginUpdate();
    Items->Clear();
    if (FHasField)
      for (const String& C : TkvCollectionRules::FieldTypeConditions(FField.FieldType)) Items->Add(C);
    Items->EndUpdate();
    // Without the flag only the list of conditions is refilled. The caller then has to select a
    // condition and run ComboBox_ConditionsChange itself, or the value controls stay as they were
    // for the previous field.
    if (FFieldChanged) {
      ComboBox_Conditions->SetItemIndexNoChange(Items->Count() > 0 ? 0 : -1);
      ComboBox_ConditionsChange(nullptr);
    }
  }
  // Cleared only now, since the nested ComboBox_ConditionsChange needs it to decide about the
  // defaults.
  FFieldChanged = false;
}

void TFrame_CollectionItem::ComboBox_ConditionsChange(TObject*) {
  if (!FHasField) return;
  BeginUpdate();
  const int32_t At = ComboBox_Conditions ? ComboBox_Conditions->ItemIndex() : -1;
  // The condition is recognised by its text, so the list must hold the same string that
  // ConditionToString gives.
  const bool Between = At >= 0 && At < ComboBox_Conditions->Items()->Count() &&
                       ComboBox_Conditions->Items()->Strings(At) == TkvCollectionRules::ConditionToString(ccIsBetween);
  switch (FField.FieldType) {
    case cftList:
      ComboBox_Values->SetVisible(true);
      ComboBox_Values->SetTabOrder(2);
      Edit1->SetVisible(false);
      Edit2->SetVisible(false);
      Label_And->SetVisible(false);
      // Defaults are filled in only for a new field; a change of condition alone keeps what the
      // operator entered.
      if (FFieldChanged) {
        TkvCollectionRules::AssignListValues(*ComboBox_Values->Items(), FField.ListValues);
        ComboBox_Values->SetItemIndexNoChange(FField.DefaultListIdx);
      }
      Button_Delete->SetTabOrder(3);
      Button_Add->SetTabOrder(4);
      break;
    case cftText:
    case cftSearchText:
      ComboBox_Values->SetVisible(false);
      Edit2->SetVisible(false);
      Label_And->SetVisible(false);
      Edit1->SetVisible(true);
      Edit1->SetAlign(TAlignLayout::Client);
      Edit1->SetTabOrder(2);
      if (FFieldChanged) Edit1->SetText(FField.DefaultValue1);
      Button_Delete->SetTabOrder(3);
      Button_Add->SetTabOrder(4);
      break;
    case cftNumber:
      ComboBox_Values->SetVisible(false);
      Edit1->SetVisible(true);
      Edit1->SetTabOrder(2);
      Edit2->SetVisible(Between);
      Label_And->SetVisible(Between);
      // Panel_MainResize leaves the edits without alignment, so it is set again here; Client lets
      // a single edit fill the free space once "between" is left.
      Edit1->SetAlign(Between ? TAlignLayout::Left : TAlignLayout::Client);
      if (FFieldChanged) {
        Edit1->SetText(FField.DefaultValue1);
        if (Between) Edit2->SetText(FField.DefaultValue2);
      }
      if (Between) {
        Edit2->SetTabOrder(3);
        Button_Delete->SetTabOrder(4);
        Button_Add->SetTabOrder(5);
      } else {
        Button_Delete->SetTabOrder(3);
        Button_Add->SetTabOrder(4);
      }
      break;
    default:
      Button_Delete->SetTabOrder(0);
      Button_Add->SetTabOrder(1);
      break;
  }
  EndUpdate();
  // The panel is laid out first because Panel_MainResize computes from the positions of the
  // condition box and the delete button.
  if (Panel_Main) Panel_Main->Realign();
  Panel_MainResize(nullptr);
}

void TFrame_CollectionItem::Panel_MainResize(TObject*) {
  if (!Edit1 || !Edit2 || !Edit1->Visible() || !Edit2->Visible()) return;
  const float Start =
      ComboBox_Conditions->Position()->X() + ComboBox_Conditions->Width() + ComboBox_Conditions->Margins()->Right();
  // Splits the space between condition box and delete button evenly between the two edits; the 8
  // covers the gaps. With Start 200, the button at 460 and a label 32 wide, W is 110: Edit1 spans
  // 201 to 311, the label 315 to 347 and Edit2 349 to 459. In a row too narrow for this, W turns
  // negative and the widths are held at 0.
  const float W = std::round((Button_Delete->Position()->X() - Start - Label_And->Width() - 8) / 2);
  // Alignment is taken off first, or the panel's layout would override the bounds set below.
  Edit1->SetAlign(TAlignLayout::None);
  Edit2->SetAlign(TAlignLayout::None);
  Label_And->SetAlign(TAlignLayout::None);
  Edit1->SetBounds(Start + 1, Edit1->Position()->Y(), std::max(W, 0.0f), Edit1->Height());
  Label_And->SetBounds(Edit1->Position()->X() + Edit1->Width() + 4, (Height() - Label_And->Height()) / 2,
                       Label_And->Width(), Label_And->Height());
  Edit2->SetBounds(Button_Delete->Position()->X() - 1 - std::max(W, 0.0f), Edit1->Position()->Y(), std::max(W, 0.0f),
                   Edit1->Height());
}

void TFrame_CollectionItem::AddRuleClick(TObject*) {
  if (FFormBaseCollections) FFormBaseCollections->AddRuleRow(this);
}

void TFrame_CollectionItem::RemoveRuleClick(TObject*) {
  // Keep this call last: the row must not be used once the dialog has removed it.
  if (FFormBaseCollections) FFormBaseCollections->RemoveRuleRow(this);
}
