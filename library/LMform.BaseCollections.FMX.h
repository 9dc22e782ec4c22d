// TForm_BaseCollections: the dialog that edits one collection of a library in the profile's
// collections database: its name, whether its rules are used, whether all or any must hold,
// and its rules, one row (TFrame_CollectionItem) each. Each library derives a form that
// creates its rule set. OK saves in one immediate transaction; a failed save is rolled back,
// shown as an error, and the dialog stays open.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "KV.Collections.h"
#include "KV.DataSet.h"
#include "KV.LibraryConsts.h"
#include "KV.SQLDB.h"
#include "KVform.BaseTitleButtons.FMX.h"

class TkvButton;
class TkvCheckBox;
class TkvComboBox;
class TkvCustomCombo;
class TkvEdit;
class TkvLabel;
class TkvScrollBox;
class TkvStyledLayout;
class TFrame_CollectionItem;
class TMenuItem;
class TPopupMenu;

class TForm_BaseCollections : public TForm_BaseTitleButtons {
 public:
  using TForm_BaseTitleButtons::TForm_BaseTitleButtons;
  ~TForm_BaseCollections() override;

  TkvStyledLayout* Layout_Top = nullptr;
  TkvLabel* Label_Name = nullptr;
  TkvEdit* Edit_Name = nullptr;
  TkvStyledLayout* Group_Rules = nullptr;
  TkvStyledLayout* Layout_RulesTop = nullptr;
  TkvCheckBox* CheckBox_Rules = nullptr;
  TkvComboBox* ComboBox_RuleMatch = nullptr;
  TkvLabel* Label_Rules = nullptr;
  TkvScrollBox* ScrollBox_Rules = nullptr;
  TkvButton* Button_OK = nullptr;
  TkvButton* Button_Cancel = nullptr;

  // The collection the dialog edits (stored before it shows).
  void SetCollection(const String& DataPath, int64_t CollectionID, TkvLibraryResourceType ResourceType);
  int64_t CollectionID() const noexcept { return FCollectionID; }
  TkvLibraryResourceType ResourceType() const noexcept { return FResourceType; }
  TkvCollectionRules* CollectionData() const noexcept { return FCollectionData.get(); }

  // The form's size becomes its minimum size; derived forms then create their rule set.
  virtual void FormCreate();
  // Loads the collection and its rules (FormShow).
  void FormShow();
  // Frees the data sets and the connection.
  void FormClose();
  void CheckBox_RulesClick(TObject* Sender);
  // Saves; the dialog closes with OK only when the save succeeded.
  void Button_OKClick(TObject* Sender);

  // Whether a loaded rule row (field, condition, value1, value2) becomes a rule row.
  virtual bool AcceptConditionRow(TkvDataSet& Rules);
  // Stores the rows the form keeps outside its rule list; nothing here.
  virtual void SaveExtraConditions(TkvSQLDB& DB, int64_t DetailID);

  // The rule rows in the order they were made.
  const std::vector<TFrame_CollectionItem*>& RuleRows() const noexcept { return FRows; }
  // A new rule row below After (nil: at the top).
  TFrame_CollectionItem* AddRuleRow(TFrame_CollectionItem* After);
  // Removes a row (the frame frees itself later); the only row is emptied instead and the
  // rules switched off.
  void RemoveRuleRow(TFrame_CollectionItem* Row);

 protected:
  void Loaded() override;
  void DoShow() override;
  void DoClose(TCloseAction& CloseAction) override;

  // A chooser combo named Name filling the rules' top row (nil without that row).
  TkvCustomCombo* AddRulesChooser(const String& Name);
  // Shows Text in a chooser (no change event); the chooser and its label are enabled exactly
  // when the rules are on.
  void ShowChooser(TkvCustomCombo* Combo, TkvLabel* Label, const String& Text);

  std::unique_ptr<TkvCollectionRules> FCollectionData;

 private:
  friend class TFrame_CollectionItem;
  // Saves in one immediate transaction; raises (after the rollback) when it fails.
  void Save();

  std::unique_ptr<TkvSQLDB> FDB;
  std::unique_ptr<TkvDataSet> FDataSetMain;
  std::unique_ptr<TkvDataSet> FDataSetConditions;
  int64_t FCollectionID = 0;
  TkvLibraryResourceType FResourceType = lrtNone;
  String FDataPath;
  std::vector<TFrame_CollectionItem*> FRows;
  bool FShown = false;
};

// Registers the collection dialogs, the rule row and their streams, once.
void RegisterLMformBaseCollectionsClasses();

// Appends an item to a chooser's menu; a "-" item is a separator and gets no OnClick.
TMenuItem* AddChooserMenuItem(TPopupMenu* Menu, const String& Text, NativeInt Tag, bool Checked, TNotifyEvent OnClick);

// Shows the collection dialog TForm for one collection, modally, and frees it.
template <class TForm>
TModalResult ShowCollectionDialog(TComponent* AOwner, const String& DataPath, int64_t CollectionID,
                                  TkvLibraryResourceType ResourceType) {
  RegisterLMformBaseCollectionsClasses();
  std::unique_ptr<TForm> F(TCommonCustomForm::Create<TForm>(AOwner));
  F->SetCollection(DataPath, CollectionID, ResourceType);
  F->FormCreate();
  return F->ShowModal();
}
