/*
 * Lets the operator limit a scripture collection to certain Bible translations, beside the text
 * rule that the rows offer. The choice lives in FTranslations as plain text lines:
 * AcceptConditionRow fills it from the stored rule row, TranslationClick rebuilds it from the menu
 * ticks, and SaveExtraConditions writes it back. Whenever the menu opens, the offered translations
 * are rebuilt and sorted, and each menu item carries its index in FSortedEntries as its tag.
 * Loaded has to run before FormCreate, which attaches the menu created there.
 */
#include "LMform.ScriptureCollection.FMX.h"

#include <algorithm>
#include <memory>
#include <numeric>

#include "FMX.Menus.h"
#include "KV.Utils.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.CustomCombo.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "LM.BibleTranslations.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"

namespace {

const TResStringRec SScriptureText{u"SScriptureCollectionText", u"Scripture Text"};
const TResStringRec SCaption{u"SScriptureCollectionCaption", u"Edit Scripture Collection"};
const TResStringRec SDialogTitle{u"SScriptureCollectionDialogTitle", u"Scripture Collection"};
const TResStringRec SAllVisible{u"SScriptureCollectionAllVisible", u"All Visible Bibles"};
const TResStringRec SAll{u"SScriptureCollectionAll", u"All"};

// "abbreviation,name,number" split at its last two commas (a name may hold commas).
bool ParseChosen(const String& Line, TForm_ScriptureCollection::TTranslationEntry& E) {
  // The first comma ends the abbreviation and the last one starts the number; whatever lies
  // between is the name. "AB,Alpha, Beta,4" gives "AB", "Alpha, Beta" and 4. A line with fewer
  // than two commas is refused.
  const size_t Last = Line.rfind(u',');
  if (Last == String::npos || Last == 0) return false;
  const size_t First = Line.find(u',');
  if (First == Last) return false;
  E.Abbrev = Line.substr(0, First);
  E.Name = Line.substr(First + 1, Last - First - 1);
  // A number that cannot be read becomes -1 and the line still counts; an empty abbreviation makes
  // the result false.
  E.Number = int32_t(StrToIntDef(Line.substr(Last + 1), -1));
  return !E.Abbrev.empty();
}

}  // namespace

TkvScriptureCollectionRules::TkvScriptureCollectionRules() {
  // The translation is no field here, so rule rows do not offer it; AcceptConditionRow and
  // SaveExtraConditions handle it apart from them.
  AddFieldItem(u"ScriptureText", LoadResString(SScriptureText), String(), String(), cftSearchText, -1, {});
}

TForm_ScriptureCollection::~TForm_ScriptureCollection() {
  // The menu has no owner and is deleted here, so the combo must let go of it first or it would
  // keep a dangling pointer.
  if (CustomCombo_Translations) CustomCombo_Translations->SetDropdownMenu(nullptr);
  delete PopupMenu_Translations;
  PopupMenu_Translations = nullptr;
}

void TForm_ScriptureCollection::Loaded() {
  TForm_BaseCollections::Loaded();
  Label_Translations = dynamic_cast<TkvLabel*>(FindComponent(u"Label_Translations"));
  if (Layout_RulesTop && !CustomCombo_Translations)
    CustomCombo_Translations = AddRulesChooser(u"CustomCombo_Translations");
  PopupMenu_Translations = new TPopupMenu(nullptr);
  PopupMenu_Translations->OnPopup = [this](TObject* S) { PopupMenu_TranslationsPopup(S); };
  if (CheckBox_Rules)
    CheckBox_Rules->OnChange = [this](TObject* S) {
      CheckBox_RulesClick(S);
      UpdateChooser();
    };
}

void TForm_ScriptureCollection::FormCreate() {
  TForm_BaseCollections::FormCreate();
  FCollectionData = std::make_unique<TkvScriptureCollectionRules>();
  SetCaption(LoadResString(SCaption));
  if (Label_Title) Label_Title->SetText(LoadResString(SDialogTitle));
  RebuildSortedBibles();
  if (CustomCombo_Translations) CustomCombo_Translations->SetDropdownMenu(PopupMenu_Translations);
  UpdateChooser();
}

// Answers false for the translation row, which is consumed here and goes to the chooser, and true
// for every other row. A translation row replaces the earlier choice instead of adding to it.
bool TForm_ScriptureCollection::AcceptConditionRow(TkvDataSet& Rules) {
  if (!SameText(Rules.FindField(u"field")->AsString(), u"translation")) return true;
  FTranslations.clear();
  const String Value = Rules.FindField(u"value1")->AsString();
  size_t Start = 0;
  // Lines may end in LF or CRLF, and empty ones are dropped. At the last line End is the size of
  // the text, so Start moves one past it and the loop ends.
  while (Start <= Value.size()) {
    size_t End = Value.find(u'\n', Start);
    if (End == String::npos) End = Value.size();
    String Line = Value.substr(Start, End - Start);
    if (!Line.empty() && Line.back() == u'\r') Line.pop_back();
    if (!Line.empty()) FTranslations.push_back(Line);
    Start = End + 1;
  }
  UpdateChooser();
  return false;
}

void TForm_ScriptureCollection::SaveExtraConditions(TkvSQLDB& DB, int64_t DetailID) {
  // No row is written for an empty choice; its absence stands for all visible Bibles when the
  // collection is loaded again.
  if (FTranslations.empty()) return;
  String Joined;
  for (const String& L : FTranslations) Joined += (Joined.empty() ? u"" : u"\n") + L;
  DB.ExecSQL(SQLFormat(u"INSERT INTO condition (detail_id, field, value1) VALUES (%d, %s, %s)",
                       {DetailID, QuotedStr(u"translation"), QuotedStr(Joined)}));
}

void TForm_ScriptureCollection::RebuildSortedBibles() {
  std::vector<TTranslationEntry> Entries;
  if (TkvBibleTranslations* Bibles = BibleTranslations())
    for (int32_t I = 0; I < Bibles->Count(); ++I) {
      TkvBibleTranslationRef T = Bibles->Items(I);
      if (T && T->Visible() && T->Valid) Entries.push_back({T->AbbrevName, T->Name, I});
    }
  for (const String& Line : FTranslations) {
    TTranslationEntry E;
    if (!ParseChosen(Line, E)) continue;
    // A chosen line counts as offered only if both number and abbreviation match, the latter
    // regardless of case. Otherwise it is added from its own text, so a chosen Bible that is gone
    // or hidden can still be seen and unticked.
    const bool Offered = std::any_of(Entries.begin(), Entries.end(), [&](const TTranslationEntry& X) {
      return X.Number == E.Number && SameText(X.Abbrev, E.Abbrev);
    });
    if (!Offered) Entries.push_back(E);
  }
  auto LineOf = [](const TTranslationEntry& E) {
    return QuoteArgument(E.Abbrev) + u"," + QuoteArgument(E.Name) + u"," + IntToStr(int64_t(E.Number));
  };
  std::vector<size_t> Order(Entries.size());
  std::iota(Order.begin(), Order.end(), size_t(0));
  std::stable_sort(Order.begin(), Order.end(),
                   [&](size_t A, size_t B) { return CompareText(LineOf(Entries[A]), LineOf(Entries[B])) < 0; });
  FSortedBibles.clear();
  FSortedEntries.clear();
  for (size_t I : Order) {
    FSortedBibles.push_back(LineOf(Entries[I]));
    FSortedEntries.push_back(Entries[I]);
  }
}

String TForm_ScriptureCollection::ChooserText() const {
  String Text;
  for (const String& Line : FTranslations) {
    TTranslationEntry E;
    // Lines that cannot be parsed add nothing; if none is left, the text for all visible Bibles is
    // shown.
    if (ParseChosen(Line, E)) Text += (Text.empty() ? u"" : u", ") + E.Abbrev;
  }
  return Text.empty() ? LoadResString(SAllVisible) : Text;
}

void TForm_ScriptureCollection::UpdateChooser() {
  ShowChooser(CustomCombo_Translations, Label_Translations, ChooserText());
}

void TForm_ScriptureCollection::PopupMenu_TranslationsPopup(TObject*) {
  RebuildSortedBibles();
  TPopupMenu* M = PopupMenu_Translations;
  M->DeleteChildren();
  auto Add = [&](const String& Text, NativeInt Tag, bool Checked) {
    AddChooserMenuItem(M, Text, Tag, Checked, [this](TObject* S) { TranslationClick(S); });
  };
  // Tag 255 is never used as an index, because TranslationClick recognises this item by its
  // position at the top and stops there.
  Add(LoadResString(SAll) + u"\t" + LoadResString(SAllVisible), 255, FTranslations.empty());
  Add(u"-", -1, false);
  for (size_t I = 0; I < FSortedEntries.size(); ++I) {
    const TTranslationEntry& E = FSortedEntries[I];
    bool Chosen = false;
    for (const String& Line : FTranslations) {
      TTranslationEntry C;
      // The abbreviation alone decides the tick, regardless of case.
      if (ParseChosen(Line, C) && SameText(C.Abbrev, E.Abbrev)) Chosen = true;
    }
    Add(E.Abbrev + u"\t" + E.Name, NativeInt(I), Chosen);
  }
}

void TForm_ScriptureCollection::TranslationClick(TObject* Sender) {
  auto* Clicked = dynamic_cast<TMenuItem*>(Sender);
  TPopupMenu* M = PopupMenu_Translations;
  if (!Clicked || !M || M->ItemsCount() == 0 || Clicked->IsSeparator()) return;
  // The choice is built anew from the ticks after the clicked item is toggled. With A and B
  // ticked, a click on B leaves only A; a further click on A leaves nothing, which means all
  // visible Bibles again.
  FTranslations.clear();
  Clicked->SetIsChecked(!Clicked->IsChecked());
  TMenuItem* First = M->Items(0);
  if (Clicked != First) First->SetIsChecked(false);
  for (int32_t I = 0; I < M->ItemsCount(); ++I) {
    TMenuItem* Item = M->Items(I);
    if (Item->IsSeparator() || !Item->IsChecked()) continue;
    // A ticked first item means no limit, so the loop ends with the list still empty, whatever
    // else is ticked.
    if (Item == First) break;
    const NativeInt At = Item->Tag();
    if (At < 0 || size_t(At) >= FSortedEntries.size()) continue;
    const TTranslationEntry& E = FSortedEntries[size_t(At)];
    // Stored without quotes, unlike the lines of FSortedBibles, because ParseChosen does not
    // remove any.
    FTranslations.push_back(E.Abbrev + u"," + E.Name + u"," + IntToStr(int64_t(E.Number)));
  }
  UpdateChooser();
}

TModalResult EditScriptureCollection(TComponent* AOwner, const String& DataPath, int64_t CollectionID,
                                     TkvLibraryResourceType ResourceType) {
  return ShowCollectionDialog<TForm_ScriptureCollection>(AOwner, DataPath, CollectionID, ResourceType);
}
