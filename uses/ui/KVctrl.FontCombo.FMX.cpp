/*
 * Fills a combo box with the installed font families from one list shared by all its instances,
 * and previews each family in its own row. The constructor refreshes the list when the font list's
 * version has changed; lookups, selection and the popup then read it through GetItems. Names are
 * matched by their lower-case forms. UpdateMainLayout switches the display between the selected
 * name and the fixed text.
 */
#include "KVctrl.FontCombo.FMX.h"

#include <memory>

#include "FMX.Objects.h"
#include "KV.FontList.FMX.h"
#include "KV.ICU.h"
#include "System.TypInfo.h"

namespace {

struct TSharedFontList {
  std::unique_ptr<TStringList> List;
  int32_t Version = 0;
};

TSharedFontList& Shared() {
  static TSharedFontList S;
  return S;
}

// Lower case in the user's locale (the code units themselves when ICU is missing).
String LocaleLowerCase(const String& S) {
  if (S.empty() || !ICULoaded() || !ICU::u_strToLower) return S;
  // Lower-casing can lengthen a string, hence the spare room: 5 units get a buffer of 18.
  String Out(S.size() * 2 + 8, u'\0');
  ICU::UErrorCode Err = ICU::U_ZERO_ERROR;
  const int32_t N = ICU::u_strToLower(Out.data(), int32_t(Out.size()), S.data(), int32_t(S.size()), nullptr, &Err);
  // ICU errors are positive and its warnings negative, so a warning still counts as success; after
  // an error the name is compared as it stands.
  if (Err > 0 || N < 0) return S;
  Out.resize(size_t(N));
  return Out;
}

}  // namespace

void TkvFontCombo::UpdateSharedFontList() {
  TSharedFontList& S = Shared();
  Ref<IkvFontList> Fonts = KitFontList();
  const int32_t V = Fonts->GetVersion();
  if (S.List && S.Version == V) return;
  S.Version = V;
  auto List = std::make_unique<TStringList>();
  Fonts->GetValidFonts(*List);
  // The new list is filled before it replaces the old one. The old one is destroyed here, so a
  // pointer obtained earlier from GetItems must not be kept across an update.
  S.List = std::move(List);
}

TkvFontCombo::TkvFontCombo(TComponent* AOwner) : TkvCustomComboBox(AOwner) {
  SetStyleLookup(GetDefaultStyleLookupName());
  UpdateSharedFontList();
  SetDropDownCount(20);
  SetItemWidth(320);
  SetItemHeight(24);
}

TStrings* TkvFontCombo::GetItems() {
  TSharedFontList& S = Shared();
  // Only a missing list is made here; a changed version is picked up when the next combo is
  // created.
  if (!S.List) UpdateSharedFontList();
  return S.List.get();
}

int32_t TkvFontCombo::FindFontIndex(const String& Value) const {
  TStrings* Items = const_cast<TkvFontCombo*>(this)->GetItems();
  const String Want = LocaleLowerCase(Value);
  for (int32_t I = 0; I < Items->Count(); ++I)
    if (LocaleLowerCase(Items->Strings(I)) == Want) return I;
  // An unknown name gives -1, which the setters pass on as the item index.
  return -1;
}

String TkvFontCombo::SelectedFontName() const {
  TStrings* Items = const_cast<TkvFontCombo*>(this)->GetItems();
  // The range test matters because the shared list can shrink under an existing combo; the result
  // is then empty.
  return ItemIndex() >= 0 && ItemIndex() < Items->Count() ? Items->Strings(ItemIndex()) : String();
}

void TkvFontCombo::SetSelectedFontName(const String& Value) { SetItemIndex(FindFontIndex(Value)); }

void TkvFontCombo::SetSelectedFontNameNoChange(const String& Value) { SetItemIndexNoChange(FindFontIndex(Value)); }

void TkvFontCombo::SetFixedText(const String& Value) {
  if (Value == FFixedText) return;
  FFixedText = Value;
  UpdateMainLayout();
}

void TkvFontCombo::SetText(const String& Value) {
  // A text stored in a form is ignored while the form is being read.
  if (ComponentState().Contains(csReading)) return;
  TkvCustomComboBox::SetText(Value);
}

void TkvFontCombo::DefineProperties(TFiler& Filer) {
  TkvCustomComboBox::DefineProperties(Filer);
  // Older forms stored the font names; they are read and dropped.
  Filer.DefineProperty(u"Items.Strings", nullptr, nullptr, false);
}

void TkvFontCombo::ApplyStyle() {
  // Fetched before the base call, so a layout update made there can already use it.
  FindStyleResource<TText>(u"fixedtext", FFixedTextObject);
  TkvCustomComboBox::ApplyStyle();
}

void TkvFontCombo::FreeStyle() {
  FFixedTextObject = nullptr;
  TkvCustomComboBox::FreeStyle();
}

void TkvFontCombo::UpdateMainLayout() {
  // Changing the alignment or text below may lead back here; the nested call ends at once.
  if (FInLayoutUpdate) return;
  FInLayoutUpdate = true;
  try {
    // A style without the "fixedtext" object keeps the leading alignment even when FFixedText is
    // set.
    const bool Fixed = FFixedTextObject && !FFixedText.empty();
    const TTextAlign Align = Fixed ? TTextAlign::Center : TTextAlign::Leading;
    if (TextSettings()->HorzAlign() != Align) TextSettings()->SetHorzAlign(Align);
    TkvCustomComboBox::UpdateMainLayout();
    if (FFixedTextObject) {
      if (TextObject()) TextObject()->SetVisible(FFixedText.empty() && !Text().empty());
      FFixedTextObject->SetVisible(!FFixedText.empty());
      FFixedTextObject->SetText(FFixedText);
    }
  } catch (...) {
    FInLayoutUpdate = false;
    throw;
  }
  FInLayoutUpdate = false;
}

void TkvFontCombo::InitListItem(TListBoxItem* Item) {
  Item->SetStyleLookup(u"kv.fontcomboitem.style");
  // Deferred to the style's arrival, since the preview object exists only in the applied style.
  Item->OnApplyStyleLookup = [Item](TObject*) {
    TText* Preview = nullptr;
    if (!Item->FindStyleResource<TText>(u"preview", Preview)) return;
    const float W = Item->Width(), H = Item->Height();
    // A row 300 wide gives a preview of 98, starting at 202.
    const float PW = W / 3 - 2;
    Preview->SetBounds(W - PW, Preview->Position()->Y(), PW, H);
    Preview->SetText(Item->Text());
    Preview->Font()->SetFamily(Item->Text());
    Preview->SetTrimming(TTextTrimming::Character);
  };
}

void RegisterKVFontComboClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVComboBoxClasses();
  Publish<TkvFontCombo, TkvCustomComboBox>()
      .Str(u"FixedText", &TkvFontCombo::FixedText, &TkvFontCombo::SetFixedText)
      .Str(u"StyleLookup", &TkvFontCombo::StyleLookup, &TkvFontCombo::SetStyleLookup, u"kv.combobox.font.style");
  RegisterClass<TkvFontCombo>(u"TkvFontCombo");
}
