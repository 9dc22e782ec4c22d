/*
 * Runs the dialog that edits one alert template: Init copies the alert into the controls, and Save
 * copies the controls back and writes the template to the database. Between the two,
 * UpdateControls redraws the tool bar and the dependent combo boxes from the text selection and
 * from two held values, FTextAlignment and FTokenUID, which outlive a disabled combo box.
 * FUpdating counts nested updates; while it is above zero, the handlers that would write to those
 * values or to the text do nothing. FindControls must have run before anything else touches the
 * controls.
 */
#include "LMform.AlertEdit.FMX.h"

#include <cassert>

#include "KV.AdvEditUtils.h"
#include "KV.MessageDlg.h"
#include "KV.Types.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.ColorCombo.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.FontCombo.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "LM.Alerts.h"
#include "LM.Color.FMX.h"
#include "LM.Presentations.h"
#include "LM.TokenData.h"
#include "LMctrl.AlertEdit.FMX.h"
#include "LMframe.ColorPicker.FMX.h"
#include "LmrStreams_alerts.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"
#include "mainIntf.h"

namespace {

const TResStringRec SEnterAlertName{u"SAlertEditEnterName", u"Please enter a name for this alert."};
const TResStringRec SEnterAlertMessage{u"SAlertEditEnterMessage",
                                       u"Please enter a message to display for this alert."};

// The order is part of the logic: an item's index is cast straight to and from
// TkvAlertDisplayType, and AlignmentItems is used the same way for the paragraph alignment.
// Reordering the captions would change what gets saved.
const char16_t* const DisplayMethodItems[] = {u"Static", u"Scrolling", u"Scroll when needed"};
const char16_t* const DisplayCountItems[] = {u"1", u"2", u"3", u"4", u"5",           u"6",
                                             u"7", u"8", u"9", u"Until I Remove", u"Until Token Expiration"};
const char16_t* const AlignmentItems[] = {u"Left", u"Center", u"Right"};

// Positions of the last two entries of DisplayCountItems. The nine before them stand for the
// repeat counts 1 to 9, so a change to that list must change these as well.
constexpr int32_t kManualIndex = 9;
constexpr int32_t kTokenIndex = 10;

void Warn(const TResStringRec& Text) {
  TkvMessageDlg::kvMessageDlg(LoadResString(Text), mtWarning, TMsgDlgButtons{mbOK}, 0, mrOk);
}

// Decides which tokens the end-token combo box offers; AlertChanged leaves out the other types.
bool IsCountDownToken(TkvTokenType T) {
  return T == ttServiceStart || T == ttServiceEnd || T == ttServiceAuto || T == ttSpecific || T == ttTimer;
}

template <size_t N>
void FillItems(TkvComboBox* Combo, const char16_t* const (&Items)[N]) {
  Combo->Items()->Clear();
  for (const char16_t* S : Items) Combo->Items()->Add(S);
}

}  // namespace

// Returns null as soon as a link in the chain is absent: no main interface, no theme, no slide or
// no such element. Just the theme's first slide is searched.
TkvSlideElement* LiveMessageAlertElement() {
  IkvMain* Main = MainIntf();
  TkvPresentation* Theme = Main ? Main->GetLiveMessageGlobalTheme() : nullptr;
  TkvSlide* Slide = Theme && Theme->SlideCount() > 0 ? Theme->Slides(0) : nullptr;
  return Slide ? Slide->FindElementByUID(u"MESSAGE_ALERT") : nullptr;
}

int32_t AlertDisplayCountIndex(TkvAlertEndType EndType, int32_t RepeatCount) {
  switch (EndType) {
    case etManual:
      return kManualIndex;
    case etTimeToken:
      return kTokenIndex;
    case etDuration:
      break;
  }
  // The counts 1 to 9 map to the indices 0 to 8, so 3 selects index 2, captioned 3. A count of 0
  // or less is shown as 1.
  return std::max(0, RepeatCount - 1);
}

// The inverse of AlertDisplayCountIndex. RepeatCount is written for a duration alone; the other
// endings leave the caller's value as it was. Index 4 gives a duration with count 5. No choice
// (-1), or the token entry without a token, falls back to a duration with count 3.
void AlertEndFromDisplayCount(int32_t Index, bool HasToken, TkvAlertEndType& EndType, int32_t& RepeatCount) {
  if (Index == kManualIndex) {
    EndType = etManual;
  } else if (Index == kTokenIndex && HasToken) {
    EndType = etTimeToken;
  } else {
    EndType = etDuration;
    RepeatCount = Index >= 0 && Index < kManualIndex ? Index + 1 : 3;
  }
}

TForm_AlertEdit::~TForm_AlertEdit() = default;

void TForm_AlertEdit::Loaded() {
  TForm_BaseButtons::Loaded();
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetCaption(u"Edit Alert");
  Constraints()->SetMinWidth(555);
  // These objects must exist before FindControls connects OnCaretUpdated, because UpdateControls
  // dereferences both attribute sets and the colour popup passes both lists on.
  FTextThemeColors = std::make_unique<TkvColorList>();
  FTextRecentColors = std::make_unique<TkvColorList>();
  FSelTextAttrib = std::make_unique<TaeTextAttributes>();
  FSelParaAttrib = std::make_unique<TaeParagraphAttributes>();
  FindControls();
}

TCustomAction* TForm_AlertEdit::MakeAction(const char16_t* Name, const String& Category, const String& Caption,
                                           const String& ShortCut, std::function<void()> Execute) {
  // The form is the action's owner and frees it. An empty ShortCut leaves the action without a
  // key.
  auto* A = new TCustomAction(this);
  A->SetName(Name);
  A->SetActionList(ActionList);
  A->SetCategory(Category);
  A->SetCaption(Caption);
  if (!ShortCut.empty()) A->SetShortCut(TextToShortCut(ShortCut));
  A->OnExecute = [Execute = std::move(Execute)](TObject*) { Execute(); };
  return A;
}

void TForm_AlertEdit::FindControls() {
  // A control that is absent from the stream or of another class comes back null and trips the
  // assert below. Handlers are connected after that, so they can use the members without checking
  // them.
  auto Find = [this](const char16_t* Name) { return FindComponent(Name); };
  Label_Name = dynamic_cast<TkvLabel*>(Find(u"Label_Name"));
  Edit_Name = dynamic_cast<TkvEdit*>(Find(u"Edit_Name"));
  Label_Message = dynamic_cast<TkvLabel*>(Find(u"Label_Message"));
  Layout_ToolBar = dynamic_cast<TLayout*>(Find(u"Layout_ToolBar"));
  Button_Bold = dynamic_cast<TkvSpeedButton*>(Find(u"Button_Bold"));
  Button_Italic = dynamic_cast<TkvSpeedButton*>(Find(u"Button_Italic"));
  Button_Underline = dynamic_cast<TkvSpeedButton*>(Find(u"Button_Underline"));
  Button_Shadow = dynamic_cast<TkvSpeedButton*>(Find(u"Button_Shadow"));
  Button_Outline = dynamic_cast<TkvSpeedButton*>(Find(u"Button_Outline"));
  ColorCombo_FontColor = dynamic_cast<TkvColorCombo*>(Find(u"ColorCombo_FontColor"));
  Button_Reset = dynamic_cast<TkvButton*>(Find(u"Button_Reset"));
  Button_Tags = dynamic_cast<TkvButton*>(Find(u"Button_Tags"));
  ComboBox_Font = dynamic_cast<TkvFontCombo*>(Find(u"ComboBox_Font"));
  RichEdit_Message = dynamic_cast<TkvAlertEdit*>(Find(u"RichEdit_Message"));
  Label_DisplayMethod = dynamic_cast<TkvLabel*>(Find(u"Label_DisplayMethod"));
  ComboBox_DisplayMethod = dynamic_cast<TkvComboBox*>(Find(u"ComboBox_DisplayMethod"));
  Label_DisplayCount = dynamic_cast<TkvLabel*>(Find(u"Label_DisplayCount"));
  ComboBox_DisplayCount = dynamic_cast<TkvComboBox*>(Find(u"ComboBox_DisplayCount"));
  Label_TextAlignment = dynamic_cast<TkvLabel*>(Find(u"Label_TextAlignment"));
  ComboBox_TextAlignment = dynamic_cast<TkvComboBox*>(Find(u"ComboBox_TextAlignment"));
  Label_TokenName = dynamic_cast<TkvLabel*>(Find(u"Label_TokenName"));
  ComboBox_TokenName = dynamic_cast<TkvComboBox*>(Find(u"ComboBox_TokenName"));
  OK = dynamic_cast<TkvButton*>(Find(u"OK"));
  Button_Cancel = dynamic_cast<TkvButton*>(Find(u"Button_Cancel"));
  ActionList = dynamic_cast<TActionList*>(Find(u"ActionList"));
  assert(Label_Name && Edit_Name && Label_Message && Layout_ToolBar && Button_Bold && Button_Italic &&
         Button_Underline && Button_Shadow && Button_Outline && ColorCombo_FontColor && Button_Reset && Button_Tags &&
         ComboBox_Font && RichEdit_Message && Label_DisplayMethod && ComboBox_DisplayMethod && Label_DisplayCount &&
         ComboBox_DisplayCount && Label_TextAlignment && ComboBox_TextAlignment && Label_TokenName &&
         ComboBox_TokenName && OK && Button_Cancel && ActionList && "TForm_AlertEdit's stream names its controls");
  RichEdit_Message->SetAlertEditDisplayStyle(aedsRichMinimal);
  FillItems(ComboBox_DisplayMethod, DisplayMethodItems);
  FillItems(ComboBox_DisplayCount, DisplayCountItems);
  FillItems(ComboBox_TextAlignment, AlignmentItems);
  OK->OnClick = [this](TObject*) { OKClick(); };

  // The actions: text styles (their tool buttons run them), the clipboard and the reset.
  auto Style = [this](TCustomAction*& A, TkvSpeedButton* B, TaeAttributeVar V) {
    // A is a reference to the form's member pointer, so the capture stays valid after this lambda
    // has returned. The new state is the opposite of Checked, which UpdateControls keeps in step
    // with the selection; a selection that is partly bold shows as unchecked, so the first click
    // makes it bold throughout.
    A->OnExecute = [this, &A, V](TObject*) { ToggleStyle(V, !A->Checked()); };
    // Copies the pointer itself, so the action has to be made before Style is called with it.
    B->OnClick = [A](TObject*) { A->Execute(); };
  };
  // The empty handlers are placeholders: the Style calls below replace them.
  Action_Bold = MakeAction(u"Action_Bold", u"Text", u"Bold", u"Ctrl+B", [] {});
  Action_Italic = MakeAction(u"Action_Italic", u"Text", u"Italic", u"Ctrl+I", [] {});
  Action_Underline = MakeAction(u"Action_Underline", u"Text", u"Underline", u"Ctrl+U", [] {});
  Action_Shadow = MakeAction(u"Action_Shadow", u"Text", u"Shadow", String(), [] {});
  Action_Outline = MakeAction(u"Action_Outline", u"Text", u"Outline", String(), [] {});
  Style(Action_Bold, Button_Bold, avBold);
  Style(Action_Italic, Button_Italic, avItalic);
  Style(Action_Underline, Button_Underline, avUnderline);
  Style(Action_Shadow, Button_Shadow, avShadow);
  Style(Action_Outline, Button_Outline, avStroke);
  Action_Copy = MakeAction(u"Action_Copy", String(), u"Copy", u"Ctrl+C", [this] { RichEdit_Message->Copy(); });
  Action_Cut = MakeAction(u"Action_Cut", String(), u"Cut", u"Ctrl+X", [this] { RichEdit_Message->Cut(); });
  Action_Paste = MakeAction(u"Action_Paste", String(), u"Paste", u"Ctrl+V", [this] { RichEdit_Message->Paste(); });
  Action_SelectAll =
      MakeAction(u"Action_SelectAll", String(), u"Select All", u"Ctrl+A", [this] { RichEdit_Message->SelectAll(); });
  Action_ResetStyles = MakeAction(u"Action_ResetStyles", String(), u"Reset Styles", String(), [this] { ResetStyles(); });
  Button_Reset->OnClick = [this](TObject*) { Action_ResetStyles->Execute(); };
  Button_Tags->OnClick = [this](TObject*) { ButtonTagsClick(); };

  RichEdit_Message->OnCaretUpdated = [this](TObject*) { UpdateControls(); };
  ComboBox_DisplayMethod->OnChange = [this](TObject*) { UpdateControls(); };
  ComboBox_DisplayCount->OnChange = [this](TObject*) { UpdateControls(); };
  ComboBox_TextAlignment->OnChange = [this](TObject*) {
    // Without this test, a change raised while UpdateControls blanks the combo box could reach the
    // stored alignment. The range test also turns away -1, the index shown when the display method
    // is not static.
    if (FUpdating > 0) return;
    const int32_t I = ComboBox_TextAlignment->ItemIndex();
    if (I >= 0 && I <= aepaRight) FTextAlignment = TaeParagraphAlignment(I);
  };
  ComboBox_TokenName->OnChange = [this](TObject*) {
    if (FUpdating > 0 || !FTokenData) return;
    const int32_t I = ComboBox_TokenName->ItemIndex();
    const String Name = I >= 0 && I < ComboBox_TokenName->Items()->Count() ? ComboBox_TokenName->Items()->Strings(I)
                                                                            : String();
    // The combo box holds names alone, so the uid is looked up again; if two tokens share a name,
    // the first one met is taken. The uid is cleared beforehand, so a name that is not found
    // leaves no token chosen.
    FTokenUID.clear();
    TkvTokenDictionary& Items = FTokenData->LockData();
    for (auto& [UID, Item] : Items)
      if (Item->Name == Name) {
        FTokenUID = Item->UID;
        // Leaves the loop and not the handler, so that UnLockData still runs; a return here would
        // keep the token data locked.
        break;
      }
    FTokenData->UnLockData();
  };
  ComboBox_Font->OnChange = [this](TObject*) {
    if (FUpdating > 0) return;
    RichEdit_Message->InputManager()->SetAttributeHi(sasSelected, avFont, Variant(ComboBox_Font->SelectedFontName()),
                                                     false);
  };
  ComboBox_Font->OnClosePopup = [this](TObject*) { RichEdit_Message->SetFocus(); };
  ColorCombo_FontColor->OnPopup = [this](TObject*) { FontColorPopup(); };
}

// Builds a shortcut value from the key and the modifiers, so Ctrl+B becomes the code of B with
// scCtrl added, and compares it with the actions that have a shortcut. A match zeroes Key and
// KeyChar to mark the key as used and skips the base; other keys go on to the base.
void TForm_AlertEdit::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (ActionList && Key != 0) {
    TShortCut Pressed = Key;
    if (Shift.Contains(ssShift)) Pressed |= scShift;
    if (Shift.Contains(ssCtrl)) Pressed |= scCtrl;
    if (Shift.Contains(ssAlt)) Pressed |= scAlt;
    for (TCustomAction* A : {Action_Bold, Action_Italic, Action_Underline, Action_Copy, Action_Cut, Action_Paste,
                             Action_SelectAll})
      if (A && A->ShortCut() == Pressed) {
        A->Execute();
        Key = 0;
        KeyChar = 0;
        return;
      }
  }
  TForm_BaseButtons::KeyDown(Key, KeyChar, Shift);
}

// --- Loading -------------------------------------------------------------------------------------

void TForm_AlertEdit::Init() {
  // Comes before SetRTF, which hands the editor's default attributes to the input manager again
  // after loading; these are then the element's defaults. Without the element, the editor keeps
  // the defaults it has.
  if (TkvSlideElement* E = LiveMessageAlertElement()) RichEdit_Message->SetDefaultsFromElement(E, AlertMessageTextStyle);
  // Without a database the dialog works on a new alert held in memory, and Save returns false.
  if (FDB)
    FAlert = TkvAlert::AlertTemplateFromDB(*FDB, FRowID, FAlertType);
  else
    FAlert = std::make_unique<TkvAlert>(FAlertType, LoadResString(SAlertDefaultName));
  // Filling the controls can raise their change and caret events. The counter holds those handlers
  // back until the fields are set, and AlertChanged then refreshes the dialog once.
  ++FUpdating;
  Edit_Name->SetText(FAlert->Name());
  RichEdit_Message->SetRTF(FAlert->RTF());
  ComboBox_DisplayMethod->SetItemIndexNoChange(int32_t(FAlert->DisplayType()));
  FTextAlignment = FAlert->TextAlignment();
  ComboBox_DisplayCount->SetItemIndexNoChange(AlertDisplayCountIndex(FAlert->ExpirationType(), FAlert->RepeatCount()));
  FTokenUID = FAlert->EndToken();
  --FUpdating;
  AlertChanged();
}

void TForm_AlertEdit::AlertChanged() {
  // Called first, so the merge and the token list below work on the token data as the callback
  // leaves it.
  if (FOnTokenDataChanged) FOnTokenDataChanged(FTokenData);
  // Clearing the token list under the counter protects FTokenUID: the combo box's handler would
  // otherwise find no name and wipe the uid before UpdateControls could select it again.
  ++FUpdating;
  ComboBox_TokenName->Items()->Clear();
  if (FTokenData) {
    // The text is laid out again just when the merge reports a change.
    if (FTokenData->MergeTokenTextData(u"AlertEdit", *RichEdit_Message->TextData())) RichEdit_Message->Reformat(true);
    TkvTokenDictionary& Items = FTokenData->LockData();
    for (auto& [UID, Item] : Items)
      if (IsCountDownToken(Item->TokenType)) ComboBox_TokenName->Items()->Add(Item->Name);
    FTokenData->UnLockData();
  }
  // Back down before UpdateControls, which returns at once while the counter is above zero.
  --FUpdating;
  UpdateControls();
}

void TForm_AlertEdit::UpdateControls() {
  // Setting the controls below can raise events that lead back here; the counter ends that loop at
  // the first step.
  if (FUpdating > 0) return;
  ++FUpdating;
  TaeInputManager* IM = RichEdit_Message->InputManager();
  IM->GetSelectionTextAttributes(*FSelTextAttrib);
  IM->GetSelectionParaAttributes(*FSelParaAttrib);
  const TaeTextAttributes& A = *FSelTextAttrib;
  const TaeIndeterminateTextAttributes Mixed = A.IndeterminateAttributes();
  auto Show = [](TCustomAction* Action, TkvSpeedButton* B, bool On) {
    Action->SetChecked(On);
    B->SetIsSelectedNoCheck(On);
  };
  // A style counts as on when the whole selection has it. If one of two selected words is bold,
  // iaBold is in Mixed and the button shows off.
  Show(Action_Bold, Button_Bold, A.IsBold() && !Mixed.Contains(iaBold));
  Show(Action_Underline, Button_Underline, A.IsUnderline() && !Mixed.Contains(iaUnderline));
  Show(Action_Italic, Button_Italic, A.IsItalic() && !Mixed.Contains(iaItalic));
  Show(Action_Shadow, Button_Shadow, A.IsShadowed() && !Mixed.Contains(iaShadow));
  Show(Action_Outline, Button_Outline, A.IsStroked() && !Mixed.Contains(iaStroke));
  if (Mixed.Contains(iaColor)) {
    ColorCombo_FontColor->SetIsGrayed(true);
    ColorCombo_FontColor->SetIsAuto(true);
  } else {
    ColorCombo_FontColor->SetIsGrayed(false);
    ColorCombo_FontColor->SetSelectedColor(GDIColorToAlphaColor(A.Color()));
    ColorCombo_FontColor->SetIsAuto(A.UsingDefColor());
  }
  // A selection with several fonts shows a blank name, as no single font would be true of it.
  ComboBox_Font->SetSelectedFontNameNoChange(Mixed.Contains(iaFont) ? String() : A.Font());

  const bool Static = ComboBox_DisplayMethod->ItemIndex() == dtStatic;
  Label_TextAlignment->SetEnabled(Static);
  ComboBox_TextAlignment->SetEnabled(Static);
  // For scrolling text the combo box goes blank, while FTextAlignment keeps the choice and brings
  // it back when the method is static again.
  ComboBox_TextAlignment->SetItemIndexNoChange(Static ? int32_t(FTextAlignment) : -1);

  const bool ByToken = ComboBox_DisplayCount->ItemIndex() == kTokenIndex;
  Label_TokenName->SetEnabled(ByToken);
  ComboBox_TokenName->SetEnabled(ByToken);
  if (ByToken) {
    String Name;
    bool Found = false;
    // The token is found by uid and its current name is shown, so a renamed token stays selected.
    if (FTokenData && !FTokenUID.empty()) {
      FTokenData->LockData();
      if (TkvTokenItem* T = FTokenData->FindTokenItem(FTokenUID)) {
        Name = T->Name;
        Found = true;
      }
      FTokenData->UnLockData();
    }
    // A token that no longer exists is dropped here. If the user then saves with index 10 still
    // selected, AlertEndFromDisplayCount gets HasToken = false and stores a duration with count 3.
    if (!Found) FTokenUID.clear();
    ComboBox_TokenName->SetItemIndexNoChange(Found ? ComboBox_TokenName->Items()->IndexOf(Name) : -1);
  } else {
    // Just the display is blanked; FTokenUID is kept, so choosing the token entry again brings the
    // same token back.
    ComboBox_TokenName->SetItemIndexNoChange(-1);
  }
  --FUpdating;
}

// --- Commands ------------------------------------------------------------------------------------

void TForm_AlertEdit::ToggleStyle(TaeAttributeVar Attribute, bool On) {
  RichEdit_Message->InputManager()->SetAttributeHi(sasSelected, Attribute, Variant(On), false);
  // Reads the selection again, so the buttons show what the text now holds and not what was asked
  // for.
  UpdateControls();
}

void TForm_AlertEdit::ResetStyles() {
  RichEdit_Message->InputManager()->SetAttributeHi(sasSelected, avEverything, Variant(int32_t(2)), false);
  UpdateControls();
}

void TForm_AlertEdit::FontColorPopup() {
  ShowColorPicker(
      this, ColorCombo_FontColor, ColorCombo_FontColor->SelectedColor(),
      [this](TObject*, int32_t, TAlphaColor Color) {
        // The picker works with alpha colours, while the text stores GDI colours as integers, so
        // the value is converted before it is set. UpdateControls converts the other way for
        // display.
        RichEdit_Message->InputManager()->SetAttributeHi(sasSelected, avColor,
                                                         Variant(int32_t(AlphaColorToGDIColor(Color))), false);
      },
      nullptr, FTextThemeColors.get(), FTextRecentColors.get(), false, false);
  RichEdit_Message->SetFocus();
  UpdateControls();
}

void TForm_AlertEdit::ButtonTagsClick() {
  String Name, UID;
  if (TFrame_PopupTokens::ShowPopup(this, Button_Tags, FDB, 0, FAlertType, FTokenData, Name, UID,
                                    FOnTokenDataChanged))
    RichEdit_Message->InsertTag(Name, UID);
}

void TForm_AlertEdit::OKClick() {
  // The name is checked before the message, and blanks alone count as empty. A failed check puts
  // the focus on the field concerned and leaves the dialog open; the modal result is set after a
  // successful Save and nowhere else here.
  if (Trim(Edit_Name->Text()).empty()) {
    Warn(SEnterAlertName);
    Edit_Name->SetFocus();
    return;
  }
  if (TrimParagraphText(RichEdit_Message->Text()).empty()) {
    Warn(SEnterAlertMessage);
    RichEdit_Message->SetFocus();
    return;
  }
  if (Save()) SetModalResult(mrOk);
}

bool TForm_AlertEdit::Save() {
  if (!FAlert || !FDB) return false;
  FAlert->SetRTF(Trim(RichEdit_Message->RTF()));
  FAlert->SetName(Trim(Edit_Name->Text()));
  const int32_t Method = ComboBox_DisplayMethod->ItemIndex();
  // An index outside the three methods, such as -1 for no choice, is stored as dtScrolling.
  FAlert->SetDisplayType(Method >= dtStatic && Method <= dtScrollIfNeeded ? TkvAlertDisplayType(Method) : dtScrolling);
  FAlert->SetTextAlignment(FTextAlignment);
  TkvAlertEndType End = etDuration;
  // Starts from the alert's own count because a manual or token ending does not write it: an alert
  // with count 5 that is switched to Until I Remove still holds 5.
  int32_t Repeat = FAlert->RepeatCount();
  AlertEndFromDisplayCount(ComboBox_DisplayCount->ItemIndex(), !FTokenUID.empty(), End, Repeat);
  FAlert->SetExpirationType(End);
  FAlert->SetRepeatCount(Repeat);
  FAlert->SetEndToken(FTokenUID);
  // A refusal is reported as a name already taken. The dialog stays open with the user's entries,
  // and the next OK copies them into FAlert again.
  if (!TkvAlert::UpdateAlertTemplateInDB(*FDB, *FAlert, FTokenData)) {
    TkvMessageDlg::kvMessageDlg(LoadResString(SAlertNameExists), mtWarning, TMsgDlgButtons{mbOK}, 0, mrOk);
    return false;
  }
  // Taken after the update, so FRowID names the row that FAlert was stored in.
  FRowID = FAlert->RowId();
  return true;
}

void RegisterLMformAlertEditClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  // The form's stream and the classes of its controls are registered together with the form,
  // because FindControls relies on the stream having created those controls by class.
  LmrRegisterStreams_alerts();
  RegisterKVformBaseButtonsClasses();
  RegisterKVButtonClasses();
  RegisterKVColorComboClasses();
  RegisterKVComboBoxClasses();
  RegisterKVEditClasses();
  RegisterKVFontComboClasses();
  RegisterKVLabelCtrlClasses();
  RegisterLMctrlAlertEditClasses();
  RegisterLMframePopupTokensClasses();
  RegisterLMframeColorPickerClasses();
  RegisterFmxLayoutsClasses();
  RegisterActnListClasses();
  RegisterClass<TForm_AlertEdit>(u"TForm_AlertEdit");
}
