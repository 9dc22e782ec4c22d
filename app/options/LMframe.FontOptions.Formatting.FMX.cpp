/*
 * Builds the controls of two cards and keeps them in step with the targets' styles. The control
 * handlers just write a value; the refresh that a style write asks for comes back through
 * UpdateUILow, which is where dependent controls are enabled, disabled or blanked. The word list
 * takes a separate path: ProperWordsChange writes it as a global value, which asks for no refresh,
 * and FLockMemoChange keeps a list being loaded from being written straight back.
 */
#include "LMframe.FontOptions.Formatting.FMX.h"

#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.Memo.FMX.h"
#include "KVctrl.RadioButton.FMX.h"
#include "LMframe.InspectorCard.FMX.h"
#include "System.Classes.h"

namespace {

constexpr float cRowHeight = 26;

// One row of a card: 22 high plus margins of 2 above and below gives cRowHeight, which the layout
// heights in the constructor count on. The parent must be set before FontOptionsPlaceLast, which
// places the control below its siblings.
template <typename T>
T* Make(TComponent* Owner, TFmxObject* Parent, const String& Name, const String& Text) {
  auto* C = new T(Owner);
  C->SetName(Name);
  C->SetParent(Parent);
  C->SetAlign(TAlignLayout::Top);
  C->SetHeight(cRowHeight - 4);
  C->Margins()->SetRect(TRectF(8, 2, 8, 2));
  FontOptionsPlaceLast(C);
  C->SetText(Text);
  return C;
}

}  // namespace

TFrame_FontOptionsFormatting::TFrame_FontOptionsFormatting(TComponent* AOwner) : TFrame_FontOptionsBase(AOwner) {
  SetName(u"Frame_FontOptionsFormatting");
  Layout_AutoSizing = new TLayout(this);
  Layout_AutoSizing->SetName(u"Layout_AutoSizing");
  // Three rows of 26 and 6 spare, 84 in total; another row needs a larger factor.
  Layout_AutoSizing->SetHeight(3 * cRowHeight + 6);
  RadioButton_NoAutoSize =
      Make<TkvRadioButton>(this, Layout_AutoSizing, u"RadioButton_NoAutoSize", u"Do not auto size text");
  RadioButton_AutoSize =
      Make<TkvRadioButton>(this, Layout_AutoSizing, u"RadioButton_AutoSize", u"Resize text to fit element");
  // UpdateUILow checks one button of the pair and relies on the shared group to clear the other.
  for (TkvRadioButton* R : {RadioButton_NoAutoSize, RadioButton_AutoSize}) R->SetGroupName(u"fontautosize");
  RadioButton_NoAutoSize->OnClick = [this](TObject*) {
    WriteStyleValue(u"Text_Format", u"Auto_Size", dtByte, Variant(uint8_t(0)));
  };
  RadioButton_AutoSize->OnClick = [this](TObject*) {
    WriteStyleValue(u"Text_Format", u"Auto_Size", dtByte, Variant(uint8_t(1)));
  };
  CheckBox_NormalizeText =
      Make<TkvCheckBox>(this, Layout_AutoSizing, u"CheckBox_NormalizeText", u"Normalize text size across slides");
  CheckBox_NormalizeText->OnChange = [this](TObject*) {
    WriteStyleValue(u"Text_Format", u"Normalize_Text", dtBoolean, Variant(CheckBox_NormalizeText->IsChecked()));
  };

  Layout_Formatting = Layout_Page;
  // 8 * 26 + 6 = 214: the four check boxes take 104 and the client-aligned memo fills the
  // remaining 110.
  Layout_Formatting->SetHeight(8 * cRowHeight + 6);
  struct TBox {
    TkvCheckBox** Box;
    const char16_t* Name;
    const char16_t* Text;
    const char16_t* Key;
  };
  const TBox Boxes[] = {
      {&CheckBox_WordWrapping, u"CheckBox_WordWrapping", u"Word Wrapping", u"Word_Wrapping"},
      {&CheckBox_CapitalizeAll, u"CheckBox_CapitalizeAll", u"Capitalize all words", u"Capitalize_All"},
      {&CheckBox_CapitalizeFirst, u"CheckBox_CapitalizeFirst", u"Capitalize first word of each line",
       u"Capitalize_First"},
      {&CheckBox_CapitalizeProper, u"CheckBox_CapitalizeProper",
       u"Automatically capitalize first character of these words", u"Capitalize_Proper"}};
  for (const TBox& B : Boxes) {
    TkvCheckBox* Box = Make<TkvCheckBox>(this, Layout_Formatting, B.Name, B.Text);
    const String Key = B.Key;
    // Box and Key are captured by value, since the handler runs long after B and the Boxes array
    // are gone.
    Box->OnChange = [this, Box, Key](TObject*) {
      WriteStyleValue(u"Text_Format", Key, dtBoolean, Variant(Box->IsChecked()));
    };
    *B.Box = Box;
  }
  Memo_ProperWords = new TkvMemo(this);
  Memo_ProperWords->SetName(u"Memo_ProperWords");
  Memo_ProperWords->SetParent(Layout_Formatting);
  Memo_ProperWords->SetAlign(TAlignLayout::Client);
  Memo_ProperWords->Margins()->SetRect(TRectF(28, 2, 8, 6));
  Memo_ProperWords->SetCharCase(ecUpperCase);
  Memo_ProperWords->OnChangeTracking = [this](TObject*) { ProperWordsChange(); };
  Card_AutoSizing = AddCard(u"Auto Sizing", Layout_AutoSizing);
  Card_Formatting = AddCard(u"Formatting", Layout_Formatting);
  // FitToCards has to come after the visibility is set, because it sums the visible cards alone.
  Card_AutoSizing->SetVisible(FAutoSizeEnabled);
  FitToCards();
}

// Changes what is shown, not what is stored: the auto size values stay as they are, and
// UpdateUILow goes on loading the hidden controls.
void TFrame_FontOptionsFormatting::SetAutoSizeEnabled(bool Value) {
  FAutoSizeEnabled = Value;
  Card_AutoSizing->SetVisible(Value);
  FitToCards();
}

void TFrame_FontOptionsFormatting::UpdateUILow() {
  const int32_t AutoSize = StyleValue(u"Text_Format", u"Auto_Size").AsInteger();
  // 2 (an older setting) leaves the choice shown as it is.
  if (AutoSize == 1)
    RadioButton_AutoSize->SetCheckedNoChange(true);
  else if (AutoSize != 2)
    RadioButton_NoAutoSize->SetCheckedNoChange(true);
  // Taken from the button, not from AutoSize, so that with a stored 2 the normalize box follows
  // the choice on show.
  const bool Resizing = RadioButton_AutoSize->CheckedNoChange();
  CheckBox_NormalizeText->SetEnabled(Resizing);
  CheckBox_NormalizeText->SetCheckedNoChange(Resizing && StyleValue(u"Text_Format", u"Normalize_Text").AsBoolean());

  CheckBox_WordWrapping->SetCheckedNoChange(StyleValue(u"Text_Format", u"Word_Wrapping").AsBoolean());
  const bool All = StyleValue(u"Text_Format", u"Capitalize_All").AsBoolean();
  CheckBox_CapitalizeAll->SetCheckedNoChange(All);
  // While all words are capitalized these two are shown unchecked and disabled, but their stored
  // values are kept and reappear once Capitalize_All is off.
  for (const auto& [Box, Key] : {std::pair{CheckBox_CapitalizeFirst, u"Capitalize_First"},
                                 std::pair{CheckBox_CapitalizeProper, u"Capitalize_Proper"}}) {
    Box->SetEnabled(!All);
    Box->SetCheckedNoChange(!All && StyleValue(u"Text_Format", Key).AsBoolean());
  }
  // Must follow the loop above, which has just set both states it reads.
  Memo_ProperWords->SetEnabled(CheckBox_CapitalizeProper->Enabled() && CheckBox_CapitalizeProper->IsChecked());
  // Split at the commas alone: a quoted entry stays as it is stored.
  const String Words = GlobalStyleValue(u"P", u"Text_Attributes", u"Proper_Words").AsString();
  TStringList Lines;
  // "ONE,TWO" gives the lines ONE and TWO; "ONE," gives ONE and an empty line; an empty string
  // gives no lines.
  for (size_t Start = 0; !Words.empty();) {
    const size_t Comma = Words.find(u',', Start);
    Lines.Add(Words.substr(Start, Comma == String::npos ? String::npos : Comma - Start));
    if (Comma == String::npos) break;
    Start = Comma + 1;
  }
  // A refresh with an unchanged list leaves the memo's contents alone.
  if (Memo_ProperWords->Lines()->Text() != Lines.Text()) {
    // Assigning the lines can fire OnChangeTracking. The flag is also cleared when Assign throws,
    // otherwise later typing would never be written.
    FLockMemoChange = true;
    try {
      Memo_ProperWords->Lines()->Assign(Lines);
    } catch (...) {
      FLockMemoChange = false;
      throw;
    }
    FLockMemoChange = false;
  }
}

// Runs on each edit of the memo and writes the whole list again. Lines are joined without quoting,
// so a comma typed inside a line separates entries just as a line break does.
void TFrame_FontOptionsFormatting::ProperWordsChange() {
  if (FLockMemoChange) return;
  TStrings* Lines = Memo_ProperWords->Lines();
  String Joined;
  for (int32_t I = 0; I < Lines->Count(); ++I) {
    if (I > 0) Joined += u',';
    Joined += Lines->Strings(I);
  }
  WriteGlobalStyleValue(u"P", u"Text_Attributes", u"Proper_Words", dtStr, Variant(Joined));
}
