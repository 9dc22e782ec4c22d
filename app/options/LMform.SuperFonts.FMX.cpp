/*
 * Builds the window in code and runs its edits on a private list. Create makes the form, lays out
 * the controls, copies the process's list into FInternalSuperfonts and fills the list box. Adding
 * or removing a font changes the copy and then goes through RefreshList, which refills the list
 * box and sets the state of the remove button. DoClose looks at the modal result that the OK and
 * Cancel buttons set, publishes the copy on OK, and drops it.
 */
#include "LMform.SuperFonts.FMX.h"

#include "FMX.Forms.h"
#include "FMX.ListBox.h"
#include "KV.AdvEditSuperfonts.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.FontCombo.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "LM.FileMgr.h"
#include "LM.Form.Options.Intf.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "System.UITypes.h"

namespace {

// The flag lets Create call this for each window while the registrations run once. It is a plain
// check without a lock, which relies on the main thread rule.
void RegisterClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVformBaseButtonsClasses();
  RegisterKVButtonClasses();
  RegisterKVLabelCtrlClasses();
  RegisterKVFontComboClasses();
  RegisterClass<TForm_SuperFonts>(u"TForm_SuperFonts");
}

TkvButton* AddButton(TComponent* Owner, TControl* Parent, const String& Name, const String& Text, float Width,
                     TAlignLayout Align) {
  auto* B = new TkvButton(Owner);
  B->SetName(Name);
  B->SetParent(Parent);
  B->SetAlign(Align);
  B->SetWidth(Width);
  B->Margins()->SetLeft(8);
  B->SetText(Text);
  return B;
}

}  // namespace

TForm_SuperFonts::TForm_SuperFonts(TComponent* AOwner) : TForm_BaseButtons(AOwner) {}

TForm_SuperFonts::~TForm_SuperFonts() = default;

TForm_SuperFonts* TForm_SuperFonts::Create(TComponent* AOwner) {
  RegisterClasses();
  auto* F = TCommonCustomForm::Create<TForm_SuperFonts>(AOwner);
  F->SetName(u"Form_SuperFonts");
  F->SetCaption(u"Compatibility Fonts List");
  // The controls come first: RefreshList uses the list box and the remove button without a null
  // check. The copy does not exist yet while the handlers are wired, so those that edit it test
  // it.
  F->BuildControls();
  F->FInternalSuperfonts = std::make_unique<TkvAdvSuperfontList>();
  F->FInternalSuperfonts->Assign(GlobalSuperfontList());
  F->RefreshList();
  return F;
}

void TForm_SuperFonts::BuildControls() {
  SetClientWidth(420);
  SetClientHeight(420);
  SetPosition(TFormPosition::OwnerFormCenter);
  // Without a content layout the form itself is the parent.
  TFmxObject* Content = Layout_Content ? static_cast<TFmxObject*>(Layout_Content) : this;
  if (Layout_Content) {
    Layout_Content->Padding()->SetLeft(14);
    Layout_Content->Padding()->SetTop(10);
    Layout_Content->Padding()->SetRight(14);
    Layout_Content->Padding()->SetBottom(8);
  }
  Label_Info = new TkvLabel(this);
  Label_Info->SetName(u"Label_Info");
  Label_Info->SetParent(Content);
  Label_Info->SetAlign(TAlignLayout::Top);
  Label_Info->SetHeight(64);
  Label_Info->SetWordWrap(true);
  Label_Info->SetText(
      u"For compatibility with 8-bit fonts: If you are using non-Latin fonts that do not support Unicode, add them "
      u"to this list to force them to appear in the Schedule and Words Editor.");

  auto* Bar = new TLayout(this);
  Bar->SetName(u"Layout_ListButtons");
  Bar->SetParent(Content);
  Bar->SetAlign(TAlignLayout::Bottom);
  Bar->SetHeight(30);
  Bar->Margins()->SetTop(6);
  ComboBox_Font = new TkvFontCombo(this);
  ComboBox_Font->SetName(u"ComboBox_Font");
  ComboBox_Font->SetParent(Bar);
  ComboBox_Font->SetAlign(TAlignLayout::Client);
  ComboBox_Font->SetFixedText(u"Add Font");
  ComboBox_Font->OnPopup = [this](TObject* Sender) { ComboBox_FontPopup(Sender); };
  ComboBox_Font->OnChange = [this](TObject* Sender) { ComboBox_FontChange(Sender); };
  Button_RemoveFont = AddButton(this, Bar, u"Button_RemoveFont", u"Remove Font", 110, TAlignLayout::Right);
  Button_RemoveFont->OnClick = [this](TObject* Sender) { Button_RemoveFontClick(Sender); };

  ListBox_SuperFonts = new TListBox(this);
  ListBox_SuperFonts->SetName(u"ListBox_SuperFonts");
  ListBox_SuperFonts->SetParent(Content);
  ListBox_SuperFonts->SetAlign(TAlignLayout::Client);
  ListBox_SuperFonts->OnChange = [this](TObject* Sender) { ListBox_SuperFontsChange(Sender); };

  TControl* Buttons = Layout_Buttons;
  Button_Cancel = AddButton(this, Buttons, u"Button_Cancel", u"Cancel", 80, TAlignLayout::Right);
  Button_Cancel->SetModalResult(mrCancel);
  Button_Cancel->SetCancel(true);
  Button_OK = AddButton(this, Buttons, u"Button_OK", u"OK", 80, TAlignLayout::Right);
  Button_OK->SetModalResult(mrOk);
  Button_OK->SetDefault(true);
}

void TForm_SuperFonts::RefreshList() {
  ListBox_SuperFonts->ClearSelection();
  if (FInternalSuperfonts) FInternalSuperfonts->AssignToStrings(*ListBox_SuperFonts->Items());
  ListBox_SuperFonts->SetItemIndex(-1);
  // Called directly, so the remove button is disabled after a refill even if clearing the
  // selection raises no event.
  ListBox_SuperFontsChange(ListBox_SuperFonts);
}

// Clearing the choice as the list opens lets the same font be picked twice in a row and still
// count as a change.
void TForm_SuperFonts::ComboBox_FontPopup(TObject*) { ComboBox_Font->SetItemIndexNoChange(-1); }

void TForm_SuperFonts::ComboBox_FontChange(TObject*) {
  const String Name = ComboBox_Font->SelectedFontName();
  // The name is read first, since this clears the selection it comes from. The combo goes back to
  // showing "Add Font".
  ComboBox_Font->SetItemIndexNoChange(-1);
  if (Name.empty() || !FInternalSuperfonts) return;
  FInternalSuperfonts->Add(Name);
  RefreshList();
}

void TForm_SuperFonts::Button_RemoveFontClick(TObject*) {
  TListBoxItem* Item = ListBox_SuperFonts->Selected();
  if (!Item || !FInternalSuperfonts) return;
  FInternalSuperfonts->Remove(Item->Text());
  RefreshList();
}

void TForm_SuperFonts::ListBox_SuperFontsChange(TObject*) {
  Button_RemoveFont->SetEnabled(ListBox_SuperFonts->Selected() != nullptr);
}

void TForm_SuperFonts::DoClose(TCloseAction& CloseAction) {
  TForm_BaseButtons::DoClose(CloseAction);
  if (ModalResult() == mrOk && FInternalSuperfonts) {
    TkvAdvSuperfontList& Global = GlobalSuperfontList();
    // The process's list is replaced before the listener is told, so a listener that reads it gets
    // the new fonts.
    Global.Assign(*FInternalSuperfonts);
    if (OnSuperfontsChanged)
      OnSuperfontsChanged(this);
    else if (TFormLumorasceneMain* Main = FindMainWindow(Owner()))
      Main->SuperfontsChanged();
    Global.SaveToFile(GetFileMgr()->SuperfontsPath());
  }
  // Reached after a cancel as well. From here on the add and remove handlers find a null list and
  // do nothing.
  FInternalSuperfonts.reset();
}
