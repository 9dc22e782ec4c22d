/*
 * Supplies the song library's version of the collection dialog: the fields a rule can test and the
 * dialog's texts. The rows, their loading and their saving are left to the base form, which works
 * from the rule set installed in FormCreate.
 */
#include "LMform.SongCollection.FMX.h"

#include <memory>

#include "System.ResStrings.h"

namespace {

const TResStringRec STitle{u"SSongCollectionTitle", u"Title"};
const TResStringRec SAuthor{u"SSongCollectionAuthor", u"Author"};
const TResStringRec SCopyright{u"SSongCollectionCopyright", u"Copyright"};
const TResStringRec SAdministrator{u"SSongCollectionAdministrator", u"Administrator"};
const TResStringRec SWords{u"SSongCollectionWords", u"Words"};
const TResStringRec SAnyField{u"SSongCollectionAnyField", u"Any Field"};
const TResStringRec SCaption{u"SSongCollectionCaption", u"Edit Song Collection"};
const TResStringRec SDialogTitle{u"SSongCollectionDialogTitle", u"Song Collection"};

}  // namespace

TkvSongCollectionRules::TkvSongCollectionRules() {
  // The first argument is the field's key and the second its translated display name. The last two
  // fields are of type cftSearchText instead of cftText, which decides the conditions a row offers
  // for them.
  AddFieldItem(u"title", LoadResString(STitle), String(), String(), cftText, -1, {});
  AddFieldItem(u"author", LoadResString(SAuthor), String(), String(), cftText, -1, {});
  AddFieldItem(u"copyright", LoadResString(SCopyright), String(), String(), cftText, -1, {});
  AddFieldItem(u"administrator", LoadResString(SAdministrator), String(), String(), cftText, -1, {});
  AddFieldItem(u"words", LoadResString(SWords), String(), String(), cftSearchText, -1, {});
  AddFieldItem(u"any field", LoadResString(SAnyField), String(), String(), cftSearchText, -1, {});
}

void TForm_SongCollection::FormCreate() {
  TForm_BaseCollections::FormCreate();
  // This must be in place before rule rows are created: a row made without a rule set gets an
  // empty field list.
  FCollectionData = std::make_unique<TkvSongCollectionRules>();
  SetCaption(LoadResString(SCaption));
  if (Label_Title) Label_Title->SetText(LoadResString(SDialogTitle));
}

TModalResult EditSongCollection(TComponent* AOwner, const String& DataPath, int64_t CollectionID,
                                TkvLibraryResourceType ResourceType) {
  return ShowCollectionDialog<TForm_SongCollection>(AOwner, DataPath, CollectionID, ResourceType);
}
