// TForm_SongCollection: the collection dialog of the song library, with its rule set.
#pragma once

#include "LMform.BaseCollections.FMX.h"

// The song fields offered to rules.
class TkvSongCollectionRules : public TkvCollectionRules {
 public:
  TkvSongCollectionRules();
};

class TForm_SongCollection : public TForm_BaseCollections {
 public:
  using TForm_BaseCollections::TForm_BaseCollections;
  void FormCreate() override;
};

// Shows the dialog for the collection modally (owned by AOwner) and frees it; the modal
// result (1 OK).
TModalResult EditSongCollection(TComponent* AOwner, const String& DataPath, int64_t CollectionID,
                                TkvLibraryResourceType ResourceType);
