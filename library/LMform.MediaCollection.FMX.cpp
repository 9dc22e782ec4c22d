/*
 * Limits a media collection to chosen media types and offers the media fields its rules can test.
 * FMediaTypes holds the limit as one string: AcceptConditionRow takes it from the stored rules,
 * MediaTypeClick rewrites it from the ticks of the menu, and SaveExtraConditions writes it out as
 * a rule row. UpdateChooser has to follow each change of that string, because the combo shows the
 * text it was last given. Loaded makes the combo and the menu, so it has to run before FormCreate
 * joins the two.
 */
#include "LMform.MediaCollection.FMX.h"

#include <memory>

#include "FMX.Menus.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.CustomCombo.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"

namespace {

const TResStringRec STitle{u"SMediaCollectionTitle", u"Title"};
const TResStringRec SAuthor{u"SMediaCollectionAuthor", u"Author"};
const TResStringRec SDescription{u"SMediaCollectionDescription", u"Description"};
const TResStringRec STags{u"SMediaCollectionTags", u"Tags"};
const TResStringRec SFilename{u"SMediaCollectionFilename", u"Filename"};
const TResStringRec SDirectory{u"SMediaCollectionDirectory", u"Directory"};
const TResStringRec SUsage{u"SMediaCollectionUsage", u"Media Usage"};
const TResStringRec SAspect{u"SMediaCollectionAspect", u"Aspect Ratio"};
const TResStringRec SRepeating{u"SMediaCollectionRepeating", u"Repeating"};
const TResStringRec SCaption{u"SMediaCollectionCaption", u"Edit Media Collection"};
const TResStringRec SDialogTitle{u"SMediaCollectionDialogTitle", u"Media Collection"};
const TResStringRec SAllMediaTypes{u"SMediaCollectionAllTypes", u"All Media Types"};

struct TTypeName {
  int32_t Type;
  TResStringRec Caption;
};
const TTypeName kTypes[] = {{1, {u"SMediaCollectionVideos", u"Videos"}},
                            {2, {u"SMediaCollectionImages", u"Images"}},
                            {3, {u"SMediaCollectionFeeds", u"Feeds"}},
                            {4, {u"SMediaCollectionDVD", u"DVD"}},
                            {5, {u"SMediaCollectionAudio", u"Audio"}}};

// Whether the number occurs in a stored list "(1,3)".
bool HasType(const String& List, int32_t Type) {
  String Inner = List;
  if (!Inner.empty() && Inner.front() == u'(') Inner.erase(0, 1);
  if (!Inner.empty() && Inner.back() == u')') Inner.pop_back();
  size_t Start = 0;
  // Whole numbers between commas are compared, so 1 is not found in "(13)". For "(1,3)" the inner
  // text is "1,3": Start 0 gives "1", Start 2 gives "3" and Start 4 ends the walk. An empty list
  // still makes one pass, whose empty piece becomes -1, a number that no entry of kTypes has.
  while (Start <= Inner.size()) {
    size_t End = Inner.find(u',', Start);
    if (End == String::npos) End = Inner.size();
    if (StrToIntDef(Trim(Inner.substr(Start, End - Start)), -1) == Type) return true;
    Start = End + 1;
  }
  return false;
}

}  // namespace

TkvMediaCollectionRules::TkvMediaCollectionRules() {
  AddFieldItem(u"title", LoadResString(STitle), String(), String(), cftText, -1, {});
  AddFieldItem(u"author", LoadResString(SAuthor), String(), String(), cftText, -1, {});
  AddFieldItem(u"description", LoadResString(SDescription), String(), String(), cftSearchText, -1, {});
  AddFieldItem(u"tags", LoadResString(STags), String(), String(), cftSearchText, -1, {});
  AddFieldItem(u"filename", LoadResString(SFilename), String(), String(), cftText, -1, {});
  AddFieldItem(u"folder", LoadResString(SDirectory), String(), String(), cftText, -1, {});
  AddFieldItem(u"usage_type", LoadResString(SUsage), String(), String(), cftList, 0,
               {{u"Automatic", 0}, {u"Background", 1}, {u"Foreground", 2}});
  // The number belongs to the caption, not to its position: Stretch is listed second but is 2, and
  // Maintain is listed third but is 1.
  AddFieldItem(u"aspect_type", LoadResString(SAspect), String(), String(), cftList, 0,
               {{u"Automatic", 0}, {u"Stretch", 2}, {u"Maintain", 1}, {u"Zoom", 3}});
  AddFieldItem(u"repeating_type", LoadResString(SRepeating), String(), String(), cftList, 0,
               {{u"Automatic", 0}, {u"True", 1}, {u"False", 2}});
}

// The menu is made without an owner, so the form deletes it here. The combo lets go of it first
// and is not left pointing at a deleted menu.
TForm_MediaCollection::~TForm_MediaCollection() {
  if (CustomCombo_MediaTypes) CustomCombo_MediaTypes->SetDropdownMenu(nullptr);
  delete PopupMenu_MediaTypes;
  PopupMenu_MediaTypes = nullptr;
}

void TForm_MediaCollection::Loaded() {
  TForm_BaseCollections::Loaded();
  Label_MediaTypes = dynamic_cast<TkvLabel*>(FindComponent(u"Label_MediaTypes"));
  if (Layout_RulesTop && !CustomCombo_MediaTypes) CustomCombo_MediaTypes = AddRulesChooser(u"CustomCombo_MediaTypes");
  PopupMenu_MediaTypes = new TPopupMenu(nullptr);
  PopupMenu_MediaTypes->OnPopup = [this](TObject* S) { PopupMenu_MediaTypesPopup(S); };
  // Rules on or off also switch the chooser.
  if (CheckBox_Rules)
    CheckBox_Rules->OnChange = [this](TObject* S) {
      // This handler takes the single OnChange slot, so it calls CheckBox_RulesClick itself before
      // it switches the label and the chooser.
      CheckBox_RulesClick(S);
      const bool On = CheckBox_Rules->IsChecked();
      if (Label_MediaTypes) Label_MediaTypes->SetEnabled(On);
      if (CustomCombo_MediaTypes) CustomCombo_MediaTypes->SetEnabled(On);
    };
}

void TForm_MediaCollection::FormCreate() {
  TForm_BaseCollections::FormCreate();
  FCollectionData = std::make_unique<TkvMediaCollectionRules>();
  SetCaption(LoadResString(SCaption));
  if (Label_Title) Label_Title->SetText(LoadResString(SDialogTitle));
  if (CustomCombo_MediaTypes) CustomCombo_MediaTypes->SetDropdownMenu(PopupMenu_MediaTypes);
  UpdateChooser();
}

// Returns false for the "media_types" row, which goes into the chooser, and true for other rows,
// which are left to the caller. If several such rows exist, the last one read wins.
bool TForm_MediaCollection::AcceptConditionRow(TkvDataSet& Rules) {
  if (!SameText(Rules.FindField(u"field")->AsString(), u"media_types")) return true;
  FMediaTypes = Rules.FindField(u"value1")->AsString();
  UpdateChooser();
  return false;
}

// The row is written even when FMediaTypes is empty; reading it back then gives all types again.
void TForm_MediaCollection::SaveExtraConditions(TkvSQLDB& DB, int64_t DetailID) {
  DB.ExecSQL(SQLFormat(u"INSERT INTO condition (detail_id, field, value1) VALUES (%d, %s, %s)",
                       {DetailID, QuotedStr(u"media_types"), QuotedStr(FMediaTypes)}));
}

// The captions come in the order of kTypes, whatever the order of the stored list: "(3,1)" gives
// "Videos, Feeds". A list with no known number, such as "(9)", reads as all types.
String TForm_MediaCollection::ChooserText() const {
  String Text;
  for (const TTypeName& T : kTypes)
    if (HasType(FMediaTypes, T.Type)) Text += (Text.empty() ? u"" : u", ") + LoadResString(T.Caption);
  return Text.empty() ? LoadResString(SAllMediaTypes) : Text;
}

void TForm_MediaCollection::UpdateChooser() { ShowChooser(CustomCombo_MediaTypes, Label_MediaTypes, ChooserText()); }

void TForm_MediaCollection::PopupMenu_MediaTypesPopup(TObject*) {
  TPopupMenu* M = PopupMenu_MediaTypes;
  M->DeleteChildren();
  auto Add = [&](const String& Text, NativeInt Tag, bool Checked) {
    AddChooserMenuItem(M, Text, Tag, Checked, [this](TObject* S) { MediaTypeClick(S); });
  };
  // This entry has to stay first, because MediaTypeClick recognises it by its position, Items(0),
  // and not by its tag.
  Add(LoadResString(SAllMediaTypes), 255, FMediaTypes.empty());
  Add(u"-", -1, false);
  for (const TTypeName& T : kTypes) Add(LoadResString(T.Caption), T.Type, HasType(FMediaTypes, T.Type));
}

void TForm_MediaCollection::MediaTypeClick(TObject* Sender) {
  auto* Clicked = dynamic_cast<TMenuItem*>(Sender);
  TPopupMenu* M = PopupMenu_MediaTypes;
  if (!Clicked || !M || M->ItemsCount() == 0) return;
  FMediaTypes.clear();
  Clicked->SetIsChecked(!Clicked->IsChecked());
  TMenuItem* First = M->Items(0);
  // Picking a single type ends the "all" choice; otherwise the walk below would stop at the first
  // item and drop the pick.
  if (Clicked != First) First->SetIsChecked(false);
  for (int32_t I = 0; I < M->ItemsCount(); ++I) {
    TMenuItem* Item = M->Items(I);
    if (Item->IsSeparator() || !Item->IsChecked()) continue;
    if (Item == First) {
      FMediaTypes.clear();
      break;
    }
    // The walk follows the menu, so the numbers come out ascending. With Videos ticked, a click on
    // Feeds builds "(1", then "(1,3", and the closing bracket follows the loop. Unticking the last
    // type leaves the string empty, which means all types.
    FMediaTypes += (FMediaTypes.empty() ? u"(" : u",") + IntToStr(int64_t(Item->Tag()));
  }
  if (!FMediaTypes.empty()) FMediaTypes += u")";
  UpdateChooser();
}

TModalResult EditMediaCollection(TComponent* AOwner, const String& DataPath, int64_t CollectionID,
                                 TkvLibraryResourceType ResourceType) {
  return ShowCollectionDialog<TForm_MediaCollection>(AOwner, DataPath, CollectionID, ResourceType);
}
