/*
 * Offers the collation languages in a drop-down and keeps the chosen locale name; apart from that,
 * it rebuilds the profile items of a menu. The constructor fills FLocales and the drop-down in the
 * same order, so one index serves both, and entry 0 stands for the empty name. A pick in the list
 * and a click on either button all end in SetLocaleName, which brings the name, the selection and
 * the buttons into line.
 */
#include "LMframe.LocaleSelection.FMX.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "FMX.Menus.h"
#include "FMX.TextLayout.h"
#include "KV.Collator.h"
#include "LM.FileMgr.h"
#include "LM.LocaleStringCompare.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

constexpr int32_t cProfileItemTag = 4;
constexpr int32_t cProfileGroupIndex = 4;

// Measures the caption in a layout of its own, unwrapped and with the largest size allowed, so
// that the button's present width does not limit the result. Rounding up keeps a fraction of a
// unit from cutting the last letter.
float TextWidthOf(TkvButton* B) {
  std::unique_ptr<TTextLayout> L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
  L->BeginUpdate();
  L->SetText(B->Text());
  L->SetFont(B->ResultingTextSettings()->Font());
  L->SetWordWrap(false);
  L->SetMaxSize(TTextLayout::MaxLayoutSize);
  L->EndUpdate();
  return std::ceil(L->TextWidth());
}

}  // namespace

TFrame_LocaleSelection::TFrame_LocaleSelection(TComponent* AOwner) : TFrame(AOwner) {
  SetName(u"Frame_LocaleSelection");
  SetSize(420, 84);

  Label_SortOrder = new TkvLabel(this);
  Label_SortOrder->SetName(u"Label_SortOrder");
  Label_SortOrder->SetParent(this);
  Label_SortOrder->SetAlign(TAlignLayout::Top);
  Label_SortOrder->SetHeight(20);
  Label_SortOrder->SetText(u"Database Sort Order");

  Label_Language = new TkvLabel(this);
  Label_Language->SetName(u"Label_Language");
  Label_Language->SetParent(this);
  Label_Language->SetAlign(TAlignLayout::Top);
  Label_Language->SetHeight(18);
  Label_Language->SetText(u"Language");

  ComboBox_LocaleNames = new TkvComboBox(this);
  ComboBox_LocaleNames->SetName(u"ComboBox_LocaleNames");
  ComboBox_LocaleNames->SetParent(this);
  ComboBox_LocaleNames->SetAlign(TAlignLayout::Top);
  ComboBox_LocaleNames->SetHeight(25);
  ComboBox_LocaleNames->OnChange = [this](TObject* Sender) { ComboBox_LocaleNamesChange(Sender); };

  Layout_Buttons = new TLayout(this);
  Layout_Buttons->SetName(u"Layout_Buttons");
  Layout_Buttons->SetParent(this);
  Layout_Buttons->SetAlign(TAlignLayout::Top);
  Layout_Buttons->SetHeight(25);
  Layout_Buttons->Margins()->SetTop(6);

  kvButton_LocaleUseDefault = new TkvButton(this);
  kvButton_LocaleUseDefault->SetName(u"kvButton_LocaleUseDefault");
  kvButton_LocaleUseDefault->SetParent(Layout_Buttons);
  kvButton_LocaleUseDefault->SetAlign(TAlignLayout::Left);
  kvButton_LocaleUseDefault->SetWidth(90);
  kvButton_LocaleUseDefault->SetText(u"Use Default");
  kvButton_LocaleUseDefault->OnClick = [this](TObject* Sender) { kvButton_LocaleUseDefaultClick(Sender); };

  kvButton_LocaleUseUserLocale = new TkvButton(this);
  kvButton_LocaleUseUserLocale->SetName(u"kvButton_LocaleUseUserLocale");
  kvButton_LocaleUseUserLocale->SetParent(Layout_Buttons);
  kvButton_LocaleUseUserLocale->SetAlign(TAlignLayout::Left);
  kvButton_LocaleUseUserLocale->Margins()->SetLeft(8);
  kvButton_LocaleUseUserLocale->SetText(u"Use System Language");
  kvButton_LocaleUseUserLocale->OnClick = [this](TObject* Sender) { kvButton_LocaleUseUserLocaleClick(Sender); };
  // The caption's font can change with the style, so the width is measured again whenever a style
  // is applied.
  kvButton_LocaleUseUserLocale->OnApplyStyleLookup = [this](TObject* Sender) {
    kvButton_LocaleUseUserLocaleApplyStyleLookup(Sender);
  };

  // This computer's language as the collation knows it: the locale it is valid for and the
  // one it actually uses.
  Ref<IkvLocale> Locale = LocaleServices();
  const String UserLocale = Locale->DefaultUserLocale();
  const String ValidLocale = GetCollationValidLocale(UserLocale);
  const String ActualLocale = GetCollationActualLocale(UserLocale);

  FLocales = Locale->EnumICULocaleArray();
  // Stripped before sorting, so that the order and the captions both use the bare language name.
  for (TkvLocaleRec& R : FLocales) R.DisplayName = StringReplace(R.DisplayName, u"Sort Order=", u"", {rfReplaceAll});
  Ref<IkvLocaleStringCompare> Compare = CreateLocaleStringCompare();
  // Languages whose names compare equal keep the order in which they were listed.
  std::stable_sort(FLocales.begin(), FLocales.end(), [&Compare](const TkvLocaleRec& A, const TkvLocaleRec& B) {
    return Compare->CompareText(A.DisplayName, B.DisplayName) < 0;
  });
  // Inserted after sorting, so that the empty entry stays first whatever the language names are.
  FLocales.insert(FLocales.begin(), TkvLocaleRec{});

  int32_t ValidIndex = -1;
  int32_t ActualIndex = -1;
  TStrings* Items = ComboBox_LocaleNames->Items();
  Items->BeginUpdate();
  Items->Clear();
  Items->Add(u"Language Independent [Default]");
  // Starts at 1 because entry 0 has just received its fixed caption. Each pass adds exactly one
  // item, which keeps the drop-down's indexes equal to those of FLocales.
  for (size_t I = 1; I < FLocales.size(); ++I) {
    const TkvLocaleRec& R = FLocales[I];
    Items->Add(Format(u"%s [%s]", {R.DisplayName, R.Locale}));
    if (ValidIndex < 0 && SameText(R.Locale, ValidLocale)) ValidIndex = int32_t(I);
    if (ActualIndex < 0 && SameText(R.Locale, ActualLocale)) ActualIndex = int32_t(I);
  }
  Items->EndUpdate();
  // Nothing is selected until SetLocaleName is called.
  ComboBox_LocaleNames->SetItemIndexNoChange(-1);
  // The valid locale goes before the actual one: indexes 12 and 5 give 12, -1 and 5 give 5, and -1
  // twice gives 0. Since 0 is the language-independent entry, it can double as "not offered".
  FUserLocaleNameIndex = ValidIndex > 0 ? ValidIndex : ActualIndex > 0 ? ActualIndex : 0;

  // The caption names the locale that the button would choose, for example "Use System Language
  // [de]".
  if (FUserLocaleNameIndex > 0)
    kvButton_LocaleUseUserLocale->SetText(kvButton_LocaleUseUserLocale->Text() + u" [" +
                                          FLocales[size_t(FUserLocaleNameIndex)].Locale + u"]");
  kvButton_LocaleUseUserLocale->SetVisible(FUserLocaleNameIndex > 0);
  // Measured after the caption is complete, with 12 units to spare around the text.
  kvButton_LocaleUseUserLocale->SetWidth(TextWidthOf(kvButton_LocaleUseUserLocale) + 12);
}

// A name that is not offered is still kept in FLocaleName; Index then stays -1, which clears the
// selection and enables both buttons. With the system language at entry 12, choosing that entry
// disables its button and enables "Use Default"; an empty name or "root" gives entry 0 and the
// reverse.
void TFrame_LocaleSelection::SetLocaleName(const String& Value) {
  FLocaleName = SameText(Value, u"root") ? String() : Value;
  int32_t Index = -1;
  for (size_t I = 0; I < FLocales.size(); ++I)
    if (SameText(FLocales[I].Locale, FLocaleName)) Index = int32_t(I);
  // This method also runs from the drop-down's change handler, so the index is set without raising
  // another change.
  ComboBox_LocaleNames->SetItemIndexNoChange(Index);
  kvButton_LocaleUseDefault->SetEnabled(Index != 0);
  kvButton_LocaleUseUserLocale->SetEnabled(Index != FUserLocaleNameIndex);
}

void TFrame_LocaleSelection::ComboBox_LocaleNamesChange(TObject* /*Sender*/) {
  const int32_t Index = ComboBox_LocaleNames->ItemIndex();
  // The index is -1 when nothing is selected; the name then stays as it was.
  if (Index >= 0 && size_t(Index) < FLocales.size()) SetLocaleName(FLocales[size_t(Index)].Locale);
}

void TFrame_LocaleSelection::kvButton_LocaleUseDefaultClick(TObject* /*Sender*/) { SetLocaleName(String()); }

void TFrame_LocaleSelection::kvButton_LocaleUseUserLocaleClick(TObject* /*Sender*/) {
  // The index is valid even when the system language is not offered, because it is then 0 and
  // entry 0 exists.
  SetLocaleName(FLocales[size_t(FUserLocaleNameIndex)].Locale);
}

void TFrame_LocaleSelection::kvButton_LocaleUseUserLocaleApplyStyleLookup(TObject* /*Sender*/) {
  kvButton_LocaleUseUserLocale->SetWidth(TextWidthOf(kvButton_LocaleUseUserLocale) + 12);
}

// Without a file manager the menu is left exactly as it is.
void BuildProfileMenu(TMenuItem* ParentItem, const TNotifyEvent& OnClick) {
  if (TlmFileMgr* FileMgr = GetFileMgr()) BuildProfileMenu(*FileMgr, ParentItem, OnClick);
}

void BuildProfileMenu(TlmFileMgr& FileMgr, TMenuItem* ParentItem, const TNotifyEvent& OnClick) {
  TStringList Names;
  TlmProfilesMgr(FileMgr).GetProfilesList(Names);

  // Runs backwards because deleting an item removes it from its parent and moves the later ones
  // down. The tag tells profile items from the menu's own, which stay.
  for (int32_t I = ParentItem->ItemsCount() - 1; I >= 0; --I) {
    TMenuItem* Item = ParentItem->Items(I);
    if (Item->Tag() == cProfileItemTag) delete Item;
  }
  const String Active = FileMgr.ActiveProfileName();
  // Each item goes in at position 0 and pushes the earlier ones down, so the list is walked from
  // its end: for A, B, C the inserts are C, B, A and the menu reads A, B, C.
  for (int32_t I = Names.Count() - 1; I >= 0; --I) {
    auto* Item = new TMenuItem(ParentItem);
    Item->SetText(Names.Strings(I));
    Item->OnClick = OnClick;
    // Radio items that share a group index exclude each other, so checking one unchecks the rest.
    Item->SetRadioItem(true);
    Item->SetGroupIndex(cProfileGroupIndex);
    Item->SetTag(cProfileItemTag);
    // Compared without regard to case; if no profile has the active name, none is checked.
    Item->SetIsChecked(SameText(Names.Strings(I), Active));
    ParentItem->InsertObject(0, Item);
  }
}

void RegisterLMframeLocaleSelectionClasses() {
  // Later calls return at once; the controls the frame creates are registered before the frame
  // itself.
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVButtonClasses();
  RegisterKVComboBoxClasses();
  RegisterKVLabelCtrlClasses();
  RegisterClass<TFrame_LocaleSelection>(u"TFrame_LocaleSelection");
}
