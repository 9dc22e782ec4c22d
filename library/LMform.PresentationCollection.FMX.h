// TForm_PresentationCollection: the collection dialog of the presentation and theme libraries,
// with its rule set.
#pragma once

#include "LMform.BaseCollections.FMX.h"

// The presentation (and theme) fields offered to rules.
class TkvPresentationCollectionRules : public TkvCollectionRules {
 public:
  TkvPresentationCollectionRules();
};

class TForm_PresentationCollection : public TForm_BaseCollections {
 public:
  using TForm_BaseCollections::TForm_BaseCollections;
  void FormCreate() override;
};

// The title "Presentation Collection" for lrtPresentations, else "Theme Collection", and the
// caption "Edit %s" with it; shown modally and freed. The modal result (1 OK).
TModalResult EditPresentationCollection(TComponent* AOwner, const String& DataPath, int64_t CollectionID,
                                        TkvLibraryResourceType ResourceType);
// The dialog EditPresentationCollection shows, made and titled but not shown (the caller frees it).
TForm_PresentationCollection* CreatePresentationCollectionForm(TComponent* AOwner, const String& DataPath,
                                                               int64_t CollectionID,
                                                               TkvLibraryResourceType ResourceType);
