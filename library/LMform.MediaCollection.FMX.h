// TForm_MediaCollection: the collection dialog of the media library, with its rule set and the
// chooser of the media types the collection is limited to (stored as a "media_types" rule row:
// empty for all types, else "(" the type numbers separated by "," ")").
#pragma once

#include "LMform.BaseCollections.FMX.h"

class TkvCustomCombo;
class TPopupMenu;

// The media fields offered to rules, with the usage, aspect and repeating lists.
class TkvMediaCollectionRules : public TkvCollectionRules {
 public:
  TkvMediaCollectionRules();
};

class TForm_MediaCollection : public TForm_BaseCollections {
 public:
  using TForm_BaseCollections::TForm_BaseCollections;
  ~TForm_MediaCollection() override;

  TkvLabel* Label_MediaTypes = nullptr;
  TkvCustomCombo* CustomCombo_MediaTypes = nullptr;
  TPopupMenu* PopupMenu_MediaTypes = nullptr;

  void FormCreate() override;
  bool AcceptConditionRow(TkvDataSet& Rules) override;
  void SaveExtraConditions(TkvSQLDB& DB, int64_t DetailID) override;

  const String& MediaTypes() const noexcept { return FMediaTypes; }
  // Rebuilds the menu from the chosen types (each time it opens).
  void PopupMenu_MediaTypesPopup(TObject* Sender);
  void MediaTypeClick(TObject* Sender);
  // "All Media Types", or the captions of the chosen types.
  String ChooserText() const;
  void UpdateChooser();

 protected:
  void Loaded() override;

 private:
  String FMediaTypes;
};

TModalResult EditMediaCollection(TComponent* AOwner, const String& DataPath, int64_t CollectionID,
                                 TkvLibraryResourceType ResourceType);
