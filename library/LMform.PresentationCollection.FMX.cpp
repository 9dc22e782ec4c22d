/*
 * Sets up the collection dialog that presentations and themes share, with one rule set for both.
 * FormCreate gives the form the presentation wording, and CreatePresentationCollectionForm then
 * replaces the title and caption to suit the resource type. EditPresentationCollection shows the
 * form made this way and frees it afterwards.
 */
#include "LMform.PresentationCollection.FMX.h"

#include <memory>

#include "KVctrl.LabelCtrl.FMX.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"

namespace {

const TResStringRec STitle{u"SPresentationCollectionTitle", u"Title"};
const TResStringRec SAuthor{u"SPresentationCollectionAuthor", u"Author"};
const TResStringRec SCopyright{u"SPresentationCollectionCopyright", u"Copyright"};
const TResStringRec SDescription{u"SPresentationCollectionDescription", u"Description"};
const TResStringRec STags{u"SPresentationCollectionTags", u"Tags"};
const TResStringRec SFilename{u"SPresentationCollectionFilename", u"Filename"};
const TResStringRec SDirectory{u"SPresentationCollectionDirectory", u"Directory"};
const TResStringRec SPresentations{u"SPresentationCollectionPresentations", u"Presentation Collection"};
const TResStringRec SThemes{u"SPresentationCollectionThemes", u"Theme Collection"};
const TResStringRec SEdit{u"SPresentationCollectionEdit", u"Edit %s"};

}  // namespace

TkvPresentationCollectionRules::TkvPresentationCollectionRules() {
  // The first argument names the field and the second is the caption shown for it. The two can
  // differ, as with "folder", which is shown as Directory.
  AddFieldItem(u"title", LoadResString(STitle), String(), String(), cftText, -1, {});
  AddFieldItem(u"author", LoadResString(SAuthor), String(), String(), cftText, -1, {});
  AddFieldItem(u"copyright", LoadResString(SCopyright), String(), String(), cftText, -1, {});
  AddFieldItem(u"description", LoadResString(SDescription), String(), String(), cftSearchText, -1, {});
  AddFieldItem(u"tags", LoadResString(STags), String(), String(), cftSearchText, -1, {});
  AddFieldItem(u"filename", LoadResString(SFilename), String(), String(), cftText, -1, {});
  AddFieldItem(u"folder", LoadResString(SDirectory), String(), String(), cftText, -1, {});
}

void TForm_PresentationCollection::FormCreate() {
  TForm_BaseCollections::FormCreate();
  // The base FormCreate runs first, and the rule set is then put into FCollectionData, which the
  // form owns.
  FCollectionData = std::make_unique<TkvPresentationCollectionRules>();
  SetCaption(u"Edit Presentation Collection");
  if (Label_Title) Label_Title->SetText(LoadResString(SPresentations));
}

TForm_PresentationCollection* CreatePresentationCollectionForm(TComponent* AOwner, const String& DataPath,
                                                               int64_t CollectionID,
                                                               TkvLibraryResourceType ResourceType) {
  // The classes have to be registered before Create builds the form.
  RegisterLMformBaseCollectionsClasses();
  auto* F = TCommonCustomForm::Create<TForm_PresentationCollection>(AOwner);
  F->SetCollection(DataPath, CollectionID, ResourceType);
  F->FormCreate();
  // The wording is set after FormCreate, which would otherwise overwrite it with the presentation
  // texts. For lrtPresentations the caption becomes "Edit Presentation Collection"; for other
  // resource types it becomes "Edit Theme Collection".
  const String Title = LoadResString(ResourceType == lrtPresentations ? SPresentations : SThemes);
  if (F->Label_Title) F->Label_Title->SetText(Title);
  F->SetCaption(Format(LoadResString(SEdit), {Title}));
  return F;
}

TModalResult EditPresentationCollection(TComponent* AOwner, const String& DataPath, int64_t CollectionID,
                                        TkvLibraryResourceType ResourceType) {
  std::unique_ptr<TForm_PresentationCollection> F(
      CreatePresentationCollectionForm(AOwner, DataPath, CollectionID, ResourceType));
  // F frees the form once the modal result has been taken, also when ShowModal throws.
  return F->ShowModal();
}
