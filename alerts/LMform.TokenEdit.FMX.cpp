/*
 * Edits one token item in place: Init copies the item into the controls, and OKClick writes the
 * controls back and closes the form. In between, UpdateUI shows only the panels the chosen type
 * needs, stacks them and fits the window height to them. The item lists below are tied to the code
 * by position, since combo indexes are converted to and from the token type, the starting point
 * and the format text. FIgnoreUpdateUI holds back UpdateUI while the controls are being filled, so
 * the layout is worked out once at the end.
 */
#include "LMform.TokenEdit.FMX.h"

#include <cmath>

#include "KV.MessageDlg.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.TimeEdit.FMX.h"
#include "LM.TokenData.h"
#include "LmrStreams_alerts.h"
#include "System.DateUtils.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"

// The position is the TkvTokenType value: FillControls and OKClick cast between the two, so the
// order must follow the enum.
const char16_t* const TokenTypeItems[7] = {u"Text",
                                           u"Clock",
                                           u"Countdown to Service Start",
                                           u"Countdown to Service End",
                                           u"Countdown to Service Start/End",
                                           u"Countdown to Specific Time",
                                           u"Countdown Timer"};
// Index 6 is no format but the switch to the free text in Edit_CustomFormat; UpdateUI,
// FillControls and OKClick test for that number. The other texts are stored in the item as they
// stand, trailing space included, so changing one turns formats already stored with it into custom
// ones.
const char16_t* const ClockFormatItems[7] = {u"hh:nn",  u"hh:nn:ss ", u"hh:nn am/pm", u"hh:nn:ss am/pm",
                                             u"HH:NN", u"HH:NN:SS",  u"custom"};
// These texts are stored in the item too. A stored countdown format that is not listed here shows
// as the first entry, because countdowns have no custom choice.
const char16_t* const CountDownFormatItems[3] = {u"nn:ss", u"hh:nn ", u"hh:nn:ss"};

namespace {

const TResStringRec SValidTokenName{u"STokenEditValidName", u"Please enter a valid name."};
const char16_t* const StartingPointItems[3] = {u"Presentation", u"Slide", u"Element"};

// The array size is deduced from the argument, so a list can grow without a count to adjust here.
// The first item ends up selected.
template <size_t N>
void FillItems(TkvComboBox* Combo, const char16_t* const (&Items)[N]) {
  if (!Combo) return;
  Combo->Items()->Clear();
  for (const char16_t* S : Items) Combo->Items()->Add(S);
  Combo->SetItemIndexNoChange(0);
}

// Compares the whole text, so "hh:nn" gives 0 and "HH:NN" gives 4 in ClockFormatItems. A text not
// in the list gives -1.
template <size_t N>
int32_t IndexOfItem(const char16_t* const (&Items)[N], const String& Value) {
  for (size_t I = 0; I < N; ++I)
    if (Value == Items[I]) return int32_t(I);
  return -1;
}

// Relies on the countdown types being consecutive in the enum, from ttServiceStart to ttTimer;
// UpdateUI makes the same range test on the combo index.
bool IsCountDown(TkvTokenType T) { return T >= ttServiceStart && T <= ttTimer; }

// A label over its control, both across the panel.
void PlaceRow(TControl* Label, TControl* Control, float Top) {
  // The label takes 18 units from Top and the control 24 from Top + 20. A row at 6 therefore ends
  // at 50, which leaves room for the next one at 52.
  if (Label) {
    Label->SetAlign(TAlignLayout::None);
    Label->SetBounds(12, Top, 300, 18);
  }
  if (Control) {
    Control->SetAlign(TAlignLayout::None);
    Control->SetBounds(12, Top + 20, 300, 24);
  }
}

}  // namespace

// Controls that are not found stay null, and the rest of the form tests for that. Alignment is
// switched off for rows and panels so that the positions set here and in UpdateUI hold.
void TForm_TokenEdit::Loaded() {
  TForm_BaseButtons::Loaded();
  auto Find = [this](const char16_t* Name) { return FindComponent(Name); };
  Panel_Options = dynamic_cast<TLayout*>(Find(u"Panel_Options"));
  Label_Type = dynamic_cast<TkvLabel*>(Find(u"Label_Type"));
  ComboBox_Type = dynamic_cast<TkvComboBox*>(Find(u"ComboBox_Type"));
  Label_Name = dynamic_cast<TkvLabel*>(Find(u"Label_Name"));
  Edit_Name = dynamic_cast<TkvEdit*>(Find(u"Edit_Name"));
  Panel_Format = dynamic_cast<TLayout*>(Find(u"Panel_Format"));
  Label_Format = dynamic_cast<TkvLabel*>(Find(u"Label_Format"));
  ComboBox_Format = dynamic_cast<TkvComboBox*>(Find(u"ComboBox_Format"));
  Panel_CountDownFormat = dynamic_cast<TLayout*>(Find(u"Panel_CountDownFormat"));
  Label_CountDownFormat = dynamic_cast<TkvLabel*>(Find(u"Label_CountDownFormat"));
  ComboBox_CountDownFormat = dynamic_cast<TkvComboBox*>(Find(u"ComboBox_CountDownFormat"));
  Panel_CustomFormat = dynamic_cast<TLayout*>(Find(u"Panel_CustomFormat"));
  Label_CustomFormat = dynamic_cast<TkvLabel*>(Find(u"Label_CustomFormat"));
  Edit_CustomFormat = dynamic_cast<TkvEdit*>(Find(u"Edit_CustomFormat"));
  Panel_StartingPoint = dynamic_cast<TLayout*>(Find(u"Panel_StartingPoint"));
  Label_StartingPoint = dynamic_cast<TkvLabel*>(Find(u"Label_StartingPoint"));
  ComboBox_StartingPoint = dynamic_cast<TkvComboBox*>(Find(u"ComboBox_StartingPoint"));
  Panel_Time = dynamic_cast<TLayout*>(Find(u"Panel_Time"));
  Label_Time = dynamic_cast<TkvLabel*>(Find(u"Label_Time"));
  TimeEdit = dynamic_cast<TkvTimeEdit*>(Find(u"TimeEdit"));
  Panel_AllowOverrun = dynamic_cast<TLayout*>(Find(u"Panel_AllowOverrun"));
  CheckBox_AllowOverrun = dynamic_cast<TkvCheckBox*>(Find(u"CheckBox_AllowOverrun"));
  Button_OK = dynamic_cast<TkvButton*>(Find(u"Button_OK"));
  Button_Cancel = dynamic_cast<TkvButton*>(Find(u"Button_Cancel"));

  SetBorderIcons(TBorderIcons{biSystemMenu});
  PlaceRow(Label_Type, ComboBox_Type, 6);
  PlaceRow(Label_Name, Edit_Name, 52);
  PlaceRow(Label_Format, ComboBox_Format, 2);
  PlaceRow(Label_CountDownFormat, ComboBox_CountDownFormat, 2);
  PlaceRow(Label_CustomFormat, Edit_CustomFormat, 2);
  PlaceRow(Label_StartingPoint, ComboBox_StartingPoint, 2);
  PlaceRow(Label_Time, TimeEdit, 2);
  if (CheckBox_AllowOverrun) {
    CheckBox_AllowOverrun->SetAlign(TAlignLayout::None);
    CheckBox_AllowOverrun->SetBounds(12, 6, 300, 20);
  }
  for (TLayout* P : {Panel_Options, Panel_Format, Panel_CountDownFormat, Panel_CustomFormat, Panel_StartingPoint,
                     Panel_Time, Panel_AllowOverrun})
    if (P) {
      P->SetAlign(TAlignLayout::None);
      // 324 is the 300 wide control with a margin of 12 on both sides.
      P->SetWidth(324);
    }

  // Keeps UpdateUI from running on half-filled lists.
  ++FIgnoreUpdateUI;
  FillItems(ComboBox_Type, TokenTypeItems);
  FillItems(ComboBox_Format, ClockFormatItems);
  FillItems(ComboBox_CountDownFormat, CountDownFormatItems);
  FillItems(ComboBox_StartingPoint, StartingPointItems);
  --FIgnoreUpdateUI;
  if (TimeEdit) TimeEdit->SetFormat(u"hh:nn:ss");

  if (Button_OK) {
    Button_OK->SetDefault(true);
    // OK gets no modal result of its own: OKClick sets it once the name has passed, so an empty
    // name leaves the form open.
    Button_OK->OnClick = [this](TObject*) { OKClick(); };
  }
  if (Button_Cancel) {
    Button_Cancel->SetCancel(true);
    Button_Cancel->SetModalResult(mrCancel);
  }
  // Only type and format choices are hooked up here; the starting point changes no panel's
  // visibility.
  for (TkvComboBox* C : {ComboBox_Type, ComboBox_Format, ComboBox_CountDownFormat})
    if (C) C->OnChange = [this](TObject*) { UpdateUI(); };
}

// Keeps the pointer without owning it, so the item must outlive the form's use, as OKClick writes
// to it. With a null item the controls stay as they are and OK only checks the name.
void TForm_TokenEdit::Init(TkvTokenItem* TokenItem, bool ShowStartingPoint) {
  FTokenItem = TokenItem;
  FShowStartingPoint = ShowStartingPoint;
  // Setting the combos can fire OnChange for each one, so updates are held until all values are
  // in. The count is taken back on a throw too, or UpdateUI would stay blocked.
  ++FIgnoreUpdateUI;
  try {
    FillControls();
  } catch (...) {
    --FIgnoreUpdateUI;
    throw;
  }
  --FIgnoreUpdateUI;
  UpdateUI();
}

void TForm_TokenEdit::FillControls() {
  if (!FTokenItem) return;
  const TkvTokenItem& T = *FTokenItem;
  if (Edit_Name) Edit_Name->SetText(T.Name);
  if (ComboBox_Type) ComboBox_Type->SetItemIndex(int32_t(T.TokenType));
  if (Edit_CustomFormat) Edit_CustomFormat->SetText(String());
  if (T.TokenType == ttClock && ComboBox_Format) {
    // An empty format selects the first entry. An unlisted one such as "h:nn" gives -1, so the
    // combo goes to index 6 and the text to the custom edit, which keeps it unchanged through OK.
    const int32_t At = T.Format.empty() ? 0 : IndexOfItem(ClockFormatItems, T.Format);
    if (At < 0) {
      ComboBox_Format->SetItemIndex(6);
      if (Edit_CustomFormat) Edit_CustomFormat->SetText(T.Format);
    } else {
      ComboBox_Format->SetItemIndex(At);
    }
  }
  if (IsCountDown(T.TokenType) && ComboBox_CountDownFormat) {
    const int32_t At = T.Format.empty() ? 0 : IndexOfItem(CountDownFormatItems, T.Format);
    ComboBox_CountDownFormat->SetItemIndex(At < 0 ? 0 : At);
  }
  if (ComboBox_StartingPoint) ComboBox_StartingPoint->SetItemIndex(int32_t(T.StartingPoint));
  // A TDateTime has the day in its whole part and the time in its fraction: 36557.75 leaves 0.75,
  // which is 18:00.
  if (TimeEdit) TimeEdit->SetTime(T.TimeValue - std::floor(T.TimeValue));
  if (CheckBox_AllowOverrun) CheckBox_AllowOverrun->SetIsChecked(T.AllowOverRun);
}

void TForm_TokenEdit::UpdateUI() {
  if (FIgnoreUpdateUI > 0) return;
  // With nothing selected the index is -1, no test below matches, and only Panel_Options remains.
  const int32_t Type = ComboBox_Type ? ComboBox_Type->ItemIndex() : 0;
  const bool Format = Type == ttClock;
  const bool CountDown = Type >= ttServiceStart && Type <= ttTimer;
  const bool Time = Type == ttSpecific || Type == ttTimer;
  // A timer offers its starting point only if Init's caller asked for it. Such a timer shows the
  // countdown format, starting point, time and overrun panels.
  const bool Starting = Type == ttTimer && FShowStartingPoint;
  const bool Custom = Format && ComboBox_Format && ComboBox_Format->ItemIndex() == 6;
  // Groups the changes into one repaint; the catch block ends the update as well, since the calls
  // must stay paired.
  BeginUpdate();
  try {
    if (Panel_Format) Panel_Format->SetVisible(Format);
    if (Panel_CountDownFormat) Panel_CountDownFormat->SetVisible(CountDown);
    if (Panel_CustomFormat) Panel_CustomFormat->SetVisible(Custom);
    if (Panel_StartingPoint) Panel_StartingPoint->SetVisible(Starting);
    if (Panel_Time) Panel_Time->SetVisible(Time);
    if (Panel_AllowOverrun) Panel_AllowOverrun->SetVisible(CountDown);
    // Bottom is where the next visible panel starts. Hidden panels are skipped and leave no hole.
    float Bottom = 0;
    for (TLayout* P : {Panel_Options, Panel_Format, Panel_CountDownFormat, Panel_CustomFormat, Panel_StartingPoint,
                       Panel_Time, Panel_AllowOverrun}) {
      if (!P || !P->Visible()) continue;
      P->Position()->SetY(Bottom);
      Bottom += P->Height();
    }
    if (Layout_Buttons && Layout_Content) {
      // The content ends where the last panel ends; the button bar follows it.
      const float Gap = Layout_Buttons->Position()->Y() - (Layout_Content->Position()->Y() + Bottom);
      // With the content at 40, panels 200 high and the button bar at 300, Gap is 60 and a client
      // height of 400 becomes 340. A negative Gap makes the window taller.
      SetClientHeight(int32_t(std::lround(float(ClientHeight()) - Gap)));
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TForm_TokenEdit::OKClick() {
  // Trimmed first, so a name made only of spaces counts as empty; the item also gets the trimmed
  // name.
  const String Name = Edit_Name ? Trim(Edit_Name->Text()) : String();
  if (Name.empty()) {
    if (Edit_Name) Edit_Name->SetFocus();
    TkvMessageDlg::kvMessageDlg(LoadResString(SValidTokenName), mtWarning, TMsgDlgButtons{mbOK}, 0, mrOk);
    return;
  }
  if (FTokenItem) {
    TkvTokenItem& T = *FTokenItem;
    T.Name = Name;
    const int32_t Type = ComboBox_Type ? ComboBox_Type->ItemIndex() : 0;
    // An index outside the enum, such as -1 for no selection, is saved as plain text.
    T.TokenType = Type >= ttText && Type <= ttTimer ? TkvTokenType(Type) : ttText;
    // A text token matches neither branch and keeps the Format it had.
    if (T.TokenType == ttClock) {
      const int32_t At = ComboBox_Format ? ComboBox_Format->ItemIndex() : 0;
      if (At == 6) {
        const String Custom = Edit_CustomFormat ? Edit_CustomFormat->Text() : String();
        // Choosing "custom" and leaving the edit empty saves "hh:nn".
        T.Format = Custom.empty() ? String(ClockFormatItems[0]) : Custom;
      } else {
        T.Format = ClockFormatItems[At >= 0 && At < 6 ? At : 0];
      }
    } else if (IsCountDown(T.TokenType)) {
      const int32_t At = ComboBox_CountDownFormat ? ComboBox_CountDownFormat->ItemIndex() : 0;
      T.Format = CountDownFormatItems[At >= 0 && At < 3 ? At : 0];
    }
    const int32_t SP = ComboBox_StartingPoint ? ComboBox_StartingPoint->ItemIndex() : 0;
    // The range test comes before the cast, so no selection is saved as spPresentation.
    T.StartingPoint = SP >= 0 && SP <= spElement ? TkvStartingPoint(SP) : spPresentation;
    const TDateTime TimeOfDay = TimeEdit ? TimeEdit->Time() : 0;
    // The stored day is the same for every token and only the fraction matters, as FillControls
    // drops the whole part: 18:00 is saved as 36557 + 0.75.
    T.TimeValue = EncodeDate(2000, 2, 1) + (TimeOfDay - std::floor(TimeOfDay));
    T.AllowOverRun = CheckBox_AllowOverrun && CheckBox_AllowOverrun->IsChecked();
  }
  SetModalResult(mrOk);
}

// The control classes named in the form's stream have to be registered before the form can be
// created from it. Done is set first, so later or nested calls do nothing.
void RegisterLMformTokenEditClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_alerts();
  RegisterKVformBaseButtonsClasses();
  RegisterKVButtonClasses();
  RegisterKVCheckBoxClasses();
  RegisterKVComboBoxClasses();
  RegisterKVEditClasses();
  RegisterKVLabelCtrlClasses();
  RegisterKVTimeEditClasses();
  RegisterFmxLayoutsClasses();
  RegisterClass<TForm_TokenEdit>(u"TForm_TokenEdit");
}
