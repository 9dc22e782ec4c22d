/*
 * Edits one collection: FormShow opens the database and turns the stored conditions into rule
 * rows, and Save writes the name, the rule settings and the rows back. The state between the two
 * is the connection, the main data set and FRows. SetCollection and FormCreate have to run before
 * the form shows, since loading needs the ids and the rule set. Derived forms take part through
 * AcceptConditionRow on load and SaveExtraConditions on save.
 */
#include "LMform.BaseCollections.FMX.h"

#include <algorithm>
#include <utility>

#include "FMX.Menus.h"
#include "KV.DataSet.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.CustomCombo.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "LMform.MediaCollection.FMX.h"
#include "LMform.PresentationCollection.FMX.h"
#include "LMform.ScriptureCollection.FMX.h"
#include "LMform.SongCollection.FMX.h"
#include "LMframe.CollectionItem.FMX.h"
#include "LmrStreams_library.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

// Gives an empty string for a missing combo, no selection or an index past the items, so Save
// needs no checks of its own.
String SelectedText(TkvComboBox* C) {
  const int32_t I = C ? C->ItemIndex() : -1;
  return I >= 0 && I < C->Items()->Count() ? C->Items()->Strings(I) : String();
}

}  // namespace

// Covers a form destroyed without having been closed; after a close the pointers are already empty
// and the second call does nothing.
TForm_BaseCollections::~TForm_BaseCollections() { FormClose(); }

void TForm_BaseCollections::Loaded() {
  TForm_BaseTitleButtons::Loaded();
  Layout_Top = FindComponentAs<TkvStyledLayout>(u"Layout_Top");
  Label_Name = FindComponentAs<TkvLabel>(u"Label_Name");
  Edit_Name = FindComponentAs<TkvEdit>(u"Edit_Name");
  Group_Rules = FindComponentAs<TkvStyledLayout>(u"Group_Rules");
  Layout_RulesTop = FindComponentAs<TkvStyledLayout>(u"Layout_RulesTop");
  CheckBox_Rules = FindComponentAs<TkvCheckBox>(u"CheckBox_Rules");
  ComboBox_RuleMatch = FindComponentAs<TkvComboBox>(u"ComboBox_RuleMatch");
  Label_Rules = FindComponentAs<TkvLabel>(u"Label_Rules");
  ScrollBox_Rules = FindComponentAs<TkvScrollBox>(u"ScrollBox_Rules");
  Button_OK = FindComponentAs<TkvButton>(u"Button_OK");
  Button_Cancel = FindComponentAs<TkvButton>(u"Button_Cancel");
  if (ComboBox_RuleMatch) {
    // The item order is the stored format: Save writes the index as match_type, 0 for All and 1
    // for Any. Reordering the items would change the meaning of saved collections.
    ComboBox_RuleMatch->Items()->Add(u"All");
    ComboBox_RuleMatch->Items()->Add(u"Any");
    ComboBox_RuleMatch->SetItemIndexNoChange(0);
  }
  if (CheckBox_Rules) CheckBox_Rules->OnChange = [this](TObject* S) { CheckBox_RulesClick(S); };
  if (Button_OK) Button_OK->OnClick = [this](TObject* S) { Button_OKClick(S); };
  if (Label_SubTitle) Label_SubTitle->SetText(u"Edit collection rules");
  // Brings the enabled state of the rule controls in line with the check box before any collection
  // is loaded.
  CheckBox_RulesClick(nullptr);
}

void TForm_BaseCollections::SetCollection(const String& DataPath, int64_t CollectionID,
                                          TkvLibraryResourceType ResourceType) {
  FDataPath = DataPath;
  FCollectionID = CollectionID;
  FResourceType = ResourceType;
}

void TForm_BaseCollections::FormCreate() {
  Constraints()->SetMinWidth(Width());
  Constraints()->SetMinHeight(Height());
}

void TForm_BaseCollections::DoShow() {
  TForm_BaseTitleButtons::DoShow();
  // Loads on the first show alone: FormShow appends to FRows without clearing it, so a second run
  // would double the rows.
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

void TForm_BaseCollections::DoClose(TCloseAction& CloseAction) {
  TForm_BaseTitleButtons::DoClose(CloseAction);
  FormClose();
}

void TForm_BaseCollections::FormClose() {
  // The data sets go before the connection that produced them.
  FDataSetMain.reset();
  FDataSetConditions.reset();
  FDB.reset();
}

// Switches the controls only. The rows keep their contents, and Save stores them even while the
// rules are off.
void TForm_BaseCollections::CheckBox_RulesClick(TObject*) {
  const bool On = CheckBox_Rules && CheckBox_Rules->IsChecked();
  for (TControl* C : {static_cast<TControl*>(ComboBox_RuleMatch), static_cast<TControl*>(Label_Rules),
                      static_cast<TControl*>(ScrollBox_Rules)})
    if (C) C->SetEnabled(On);
}

// A derived form that refuses a row here has to write it again in SaveExtraConditions, because
// Save deletes all conditions of the detail row first.
bool TForm_BaseCollections::AcceptConditionRow(TkvDataSet&) { return true; }

// Called inside the transaction of Save, so an exception from an override undoes the whole save.
void TForm_BaseCollections::SaveExtraConditions(TkvSQLDB&, int64_t) {}

TFrame_CollectionItem* TForm_BaseCollections::AddRuleRow(TFrame_CollectionItem* After) {
  TFrame_CollectionItem* Row = TFrame_CollectionItem::Create(this, After);
  // The row is appended whatever After is, so FRows holds the order of creation. FormShow relies
  // on the newest row being the last one.
  FRows.push_back(Row);
  return Row;
}

void TForm_BaseCollections::RemoveRuleRow(TFrame_CollectionItem* Row) {
  BeginUpdate();
  // Once the collection is loaded the list holds at least one row; FormShow sets this up and this
  // branch keeps it.
  if (FRows.size() == 1 && FRows.front() == Row) {
    if (Row->Edit1) Row->Edit1->SetText(String());
    if (Row->Edit2) Row->Edit2->SetText(String());
    if (CheckBox_Rules) CheckBox_Rules->SetIsChecked(false);
  } else {
    // Leaves FRows at once, so a save before the queued delete does not touch the row.
    FRows.erase(std::remove(FRows.begin(), FRows.end(), Row), FRows.end());
    // The row's own button is running: the frame goes once the click has returned.
    Row->SetParent(nullptr);
    // Ends the form's ownership. Otherwise a form destroyed before the queued delete runs would
    // free the frame as well, and it would be deleted twice.
    RemoveComponent(Row);
    // ForceQueue defers the call even on the main thread, where Queue would run it immediately.
    TThread::ForceQueue(nullptr, [Row] { delete Row; });
  }
  EndUpdate();
}

void TForm_BaseCollections::FormShow() {
  // Without a rule set nothing is opened, and Save then returns early because FDB is empty.
  if (!FCollectionData) return;
  FDB = std::make_unique<TkvSQLDB>(IncludeTrailingPathDelimiter(FDataPath) + cCollectionsDBFileName, false, String());
  FDB->AddRevisionTableToUpdate(u"collection", static_cast<int32_t>(FResourceType));
  // The LEFT JOIN keeps a collection that has no detail row yet. Its detail columns are null then,
  // which Save takes as the sign to insert one.
  FDataSetMain = FDB->ExecSQLResultTable(
      SQLFormat(u"SELECT collection.rowid, collection.name, detail.use_rules, detail.match_type, detail.rowid "
                u"rowid_detail FROM collection LEFT JOIN detail ON collection_id=%d WHERE collection.rowid=%d LIMIT 1",
                {FCollectionID, FCollectionID}));
  if (!FDataSetMain->First()) return;
  FDataSetConditions =
      FDB->ExecSQLResultTable(SQLFormat(u"SELECT field, condition, value1, value2 FROM condition WHERE detail_id=%d",
                                        {FDataSetMain->FindField(u"rowid_detail")->AsInt64()}));
  if (Edit_Name) Edit_Name->SetText(FDataSetMain->FindField(u"name")->AsString());
  if (CheckBox_Rules) CheckBox_Rules->SetIsChecked(FDataSetMain->FindField(u"use_rules")->AsBoolean());
  CheckBox_RulesClick(nullptr);
  const int32_t Match = FDataSetMain->FindField(u"match_type")->AsInteger();
  // Any positive value selects Any and the rest All: 5 gives index 1, 0 and -1 give index 0.
  if (ComboBox_RuleMatch) ComboBox_RuleMatch->SetItemIndexNoChange(Match > 0 ? 1 : Match < 0 ? 0 : Match);
  BeginUpdate();
  try {
    TFrame_CollectionItem* Previous = nullptr;
    TkvDataSet& Rules = *FDataSetConditions;
    for (bool Ok = Rules.First(); Ok; Ok = Rules.Next()) {
      if (!AcceptConditionRow(Rules)) continue;
      // A field this rule set does not know gets no row. Such a rule is gone after the next save,
      // which replaces the stored conditions with the rows of the form.
      const int32_t Field = FCollectionData->IndexOfField(Rules.FindField(u"field")->AsString());
      if (Field < 0) continue;
      const TkvCollectionFieldItem Item = FCollectionData->GetFieldItem(Field);
      TFrame_CollectionItem* Row = AddRuleRow(Previous);
      Row->ComboBox_Fields->SetItemIndexNoChange(Field);
      // The index was set without a change event, so the handler is run by hand, before the row's
      // condition list is searched below.
      Row->ComboBox_FieldsChange(nullptr);
      const String Condition = TkvCollectionRules::ConditionToString(Rules.FindField(u"condition")->AsInteger());
      // An empty name or a condition the field does not offer gives -1, and the row is dropped
      // again below.
      const int32_t ConditionAt = Condition.empty() ? -1 : Row->ComboBox_Conditions->Items()->IndexOf(Condition);
      bool Keep = ConditionAt >= 0;
      if (Keep) Row->ComboBox_Conditions->SetItemIndexNoChange(ConditionAt);
      if (Keep && Item.FieldType == cftList) {
        TkvCollectionRules::AssignListValues(*Row->ComboBox_Values->Items(), Item.ListValues);
        // For list fields value1 holds a number that stands for the entry, not its position. Text
        // that is no number, such as "abc", is looked up as -1; a negative index drops the row.
        const int32_t At = TkvCollectionRules::ValueTypeToIndex(
            Item.ListValues, int32_t(StrToIntDef(Rules.FindField(u"value1")->AsString(), -1)));
        Keep = At >= 0;
        if (Keep) Row->ComboBox_Values->SetItemIndexNoChange(At);
      } else if (Keep) {
        Row->Edit1->SetText(Rules.FindField(u"value1")->AsString());
        Row->Edit2->SetText(Rules.FindField(u"value2")->AsString());
      }
      if (!Keep) {
        // The row was just appended, so pop_back removes exactly this one. It can be deleted
        // directly, as no click of its own is running, and Previous still names the last row kept.
        FRows.pop_back();
        delete Row;
        continue;
      }
      // Run by hand for the same reason as the field handler, now that condition and values are
      // set.
      Row->ComboBox_ConditionsChange(nullptr);
      Previous = Row;
    }
    // A collection without usable rules still shows one blank row to fill in.
    if (FRows.empty()) AddRuleRow(nullptr);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TForm_BaseCollections::Save() {
  // Does nothing unless FormShow found the collection.
  if (!FDB || !FDataSetMain || FDataSetMain->RecordCount() == 0) return;
  TkvSQLDB& DB = *FDB;
  const int32_t UseRules = CheckBox_Rules && CheckBox_Rules->IsChecked() ? 1 : 0;
  // No selection (-1) is stored as 0, All.
  const int32_t Match = ComboBox_RuleMatch ? std::max(ComboBox_RuleMatch->ItemIndex(), 0) : 0;
  // An immediate transaction takes SQLite's write lock at the start, so no other writer can come
  // between the delete and the new inserts.
  DB.BeginTransactionImmediate();
  try {
    // QuotedStr adds the quotes and doubles inner ones: O'Neil becomes 'O''Neil'.
    DB.ExecSQL(SQLFormat(u"UPDATE collection SET name=%s WHERE rowid=%d",
                         {QuotedStr(Edit_Name ? Edit_Name->Text() : String()), FCollectionID}));
    TkvField* DetailField = FDataSetMain->FindField(u"rowid_detail");
    // 0 stands for "no detail row" and leads to the insert below.
    int64_t DetailID = DetailField && !DetailField->IsNull() ? DetailField->AsInt64() : 0;
    if (DetailID > 0) {
      DB.ExecSQL(
          SQLFormat(u"UPDATE detail SET use_rules=%d, match_type=%d WHERE rowid=%d", {UseRules, Match, DetailID}));
      // The rules are replaced as a whole rather than compared with the stored ones.
      DB.ExecSQL(SQLFormat(u"DELETE FROM condition WHERE detail_id=%d", {DetailID}));
    } else {
      DB.ExecSQL(SQLFormat(u"INSERT INTO detail (collection_id, use_rules, match_type) VALUES (%d, %d, %d)",
                           {FCollectionID, UseRules, Match}));
      // Has to be read before the conditions are inserted, since each insert changes the last row
      // id.
      DetailID = DB.GetLastInsertRowID();
    }
    for (TFrame_CollectionItem* Row : FRows) {
      const TkvCollectionFieldItem* Field = Row->SelectedField();
      if (!Field) continue;
      const int32_t Condition = TkvCollectionRules::StringToCondition(SelectedText(Row->ComboBox_Conditions));
      String Value1, Value2;
      if (Field->FieldType == cftList) {
        const int32_t At = Row->ComboBox_Values->ItemIndex();
        // The inverse of the lookup in FormShow: the number of the chosen entry is stored as text.
        // Without a valid selection Value1 stays empty and the row is skipped.
        if (At >= 0 && At < int32_t(Field->ListValues.size()))
          Value1 = IntToStr(TkvCollectionRules::IndexToValueType(Field->ListValues, At));
      } else {
        Value1 = Row->Edit1->Text();
        // Text left in the second edit from an earlier "between" choice is not stored with another
        // condition.
        if (Condition == ccIsBetween) Value2 = Row->Edit2->Text();
      }
      Value1 = Trim(Value1);
      Value2 = Trim(Value2);
      // A row with only blanks in both values is no rule; one filled value is enough to store it.
      if (Value1.empty() && Value2.empty()) continue;
      DB.ExecSQL(
          SQLFormat(u"INSERT INTO condition (detail_id, field, condition, value1, value2) VALUES (%d, %s, %d, %s, %s)",
                    {DetailID, QuotedStr(Field->FieldName), Condition, QuotedStr(Value1), QuotedStr(Value2)}));
    }
    // Comes after the delete and once DetailID is known, so the extra rows survive and point to
    // the right detail row.
    SaveExtraConditions(DB, DetailID);
    DB.Commit();
  } catch (...) {
    DB.Rollback();
    // Passed on so that Button_OKClick shows the message and returns before setting the modal
    // result.
    throw;
  }
}

void TForm_BaseCollections::Button_OKClick(TObject*) {
  try {
    Save();
  } catch (const Exception& E) {
    TkvMessageDlg::kvMessageDlg(E.Message(), mtError, TMsgDlgButtons{mbOK}, 0, mrOk);
    return;
  } catch (const std::exception& E) {
    TkvMessageDlg::kvMessageDlg(UTF8ToUTF16(E.what()), mtError, TMsgDlgButtons{mbOK}, 0, mrOk);
    return;
  }
  SetModalResult(mrOk);
}

// The form owns the combo, so callers keep the pointer without freeing it.
TkvCustomCombo* TForm_BaseCollections::AddRulesChooser(const String& Name) {
  if (!Layout_RulesTop) return nullptr;
  auto* Combo = new TkvCustomCombo(this);
  Combo->SetName(Name);
  Combo->SetAlign(TAlignLayout::Client);
  Combo->Margins()->SetTop(4);
  Combo->Margins()->SetBottom(4);
  Combo->SetParent(Layout_RulesTop);
  return Combo;
}

// CheckBox_RulesClick does not reach the choosers, so a derived form has to call this again after
// the check box changes.
void TForm_BaseCollections::ShowChooser(TkvCustomCombo* Combo, TkvLabel* Label, const String& Text) {
  const bool On = CheckBox_Rules && CheckBox_Rules->IsChecked();
  if (Combo) {
    Combo->SetTextNoChange(Text);
    Combo->SetEnabled(On);
  }
  if (Label) Label->SetEnabled(On);
}

// The item is made without an owner; its parent, the menu, frees it.
TMenuItem* AddChooserMenuItem(TPopupMenu* Menu, const String& Text, NativeInt Tag, bool Checked, TNotifyEvent OnClick) {
  auto* Item = new TMenuItem(nullptr);
  Item->SetText(Text);
  Item->SetTag(Tag);
  Item->SetIsChecked(Checked);
  if (Text != u"-") Item->OnClick = std::move(OnClick);
  Item->SetParent(Menu);
  return Item;
}

void RegisterLMformBaseCollectionsClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the registrations, so a nested call returns at once. The classes must be known
  // before a dialog is created from its stream, which is why ShowCollectionDialog calls this
  // first.
  Done = true;
  RegisterKVformBaseTitleButtonsClasses();
  RegisterKVButtonClasses();
  RegisterKVCheckBoxClasses();
  RegisterKVComboBoxClasses();
  RegisterKVCustomComboClasses();
  RegisterFmxMenusClasses();
  RegisterKVEditClasses();
  RegisterKVLabelCtrlClasses();
  RegisterKVLayoutsClasses();
  RegisterKVScrollBoxClasses();
  LmrRegisterStreams_library();
  RegisterClass<TForm_BaseCollections>(u"TForm_BaseCollections");
  RegisterClass<TFrame_CollectionItem>(u"TFrame_CollectionItem");
  RegisterClass<TForm_SongCollection>(u"TForm_SongCollection");
  RegisterClass<TForm_PresentationCollection>(u"TForm_PresentationCollection");
  RegisterClass<TForm_MediaCollection>(u"TForm_MediaCollection");
  RegisterClass<TForm_ScriptureCollection>(u"TForm_ScriptureCollection");
}
