// TForm_ScriptureCollection: the collection dialog of the scripture library, with its rule set
// and the chooser of the Bible translations the collection is limited to (stored as a
// "translation" rule row of "abbreviation,name,number" lines; none for all visible Bibles).
#pragma once

#include <vector>

#include "LMform.BaseCollections.FMX.h"

class TkvCustomCombo;
class TPopupMenu;

class TkvScriptureCollectionRules : public TkvCollectionRules {
 public:
  TkvScriptureCollectionRules();
};

class TForm_ScriptureCollection : public TForm_BaseCollections {
 public:
  using TForm_BaseCollections::TForm_BaseCollections;
  ~TForm_ScriptureCollection() override;

  // One translation offered or chosen.
  struct TTranslationEntry {
    String Abbrev;
    String Name;
    int32_t Number = 0;
  };

  TkvLabel* Label_Translations = nullptr;
  TkvCustomCombo* CustomCombo_Translations = nullptr;
  TPopupMenu* PopupMenu_Translations = nullptr;

  void FormCreate() override;
  bool AcceptConditionRow(TkvDataSet& Rules) override;
  void SaveExtraConditions(TkvSQLDB& DB, int64_t DetailID) override;

  // Quoted abbreviation, quoted name and number per offered translation, sorted.
  const std::vector<String>& SortedBibles() const noexcept { return FSortedBibles; }
  // "abbreviation,name,number" per chosen translation.
  const std::vector<String>& Translations() const noexcept { return FTranslations; }
  // Rebuilds the offered translations (installed, visible and valid ones, then the chosen
  // ones not installed) and the menu, each time it opens.
  void PopupMenu_TranslationsPopup(TObject* Sender);
  void TranslationClick(TObject* Sender);
  String ChooserText() const;
  void UpdateChooser();

 protected:
  void Loaded() override;

 private:
  void RebuildSortedBibles();

  std::vector<String> FSortedBibles;
  std::vector<TTranslationEntry> FSortedEntries;  // beside FSortedBibles
  std::vector<String> FTranslations;
};

TModalResult EditScriptureCollection(TComponent* AOwner, const String& DataPath, int64_t CollectionID,
                                     TkvLibraryResourceType ResourceType);
