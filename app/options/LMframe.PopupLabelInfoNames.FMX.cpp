/*
 * Offers a fixed list of label names in a drop-down and hands the chosen one back through a
 * reference. ShowPopup creates the frame, sizes it to its rows, preselects the current name and
 * waits for the popup to close. Mouse movement moves the list's selection, a click copies the
 * selected text into FLabelName, and ShowPopup compares that field with the name it was given.
 * FLabelName starts as the incoming name, so closing without a click reports no change.
 */
#include "LMframe.PopupLabelInfoNames.FMX.h"

#include <memory>

#include "FMX.Layouts.h"
#include "FMX.ListBox.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "LmrStreams_app_startup.h"
#include "System.SysUtils.h"

const char16_t* const SLabelScripture = u"<SCRIPTURE>";
const char16_t* const SLabelOther = u"<OTHER>";
const char16_t* const SLabelEmpty = u"<EMPTY>";

namespace {

// The rows appear in this order, followed by the three special labels, which makes 13 + 3 = 16
// entries. The text is also the value handed back, so changing a word here changes the label the
// caller receives.
const char16_t* const SuggestedNames[] = {u"BRIDGE", u"CHORUS",       u"END",  u"ENDING",     u"INTERLUDE",
                                          u"INTRO",  u"INTRODUCTION", u"MISC", u"PRE-CHORUS", u"SLIDE",
                                          u"TAG",    u"VAMP",         u"VERSE"};

}  // namespace

void TFrame_PopupLabelInfoNames::Loaded() {
  TFrame_Popup::Loaded();
  // The list doubles as the sign that the controls are built, so a repeated call adds no second
  // set.
  if (ListBox_LabelNames) return;
  TFmxObject* Main = Layout_Main ? static_cast<TFmxObject*>(Layout_Main) : this;

  Layout_Header = new TLayout(this);
  Layout_Header->SetName(u"Layout_Header");
  Layout_Header->SetParent(Main);
  Layout_Header->SetAlign(TAlignLayout::Top);
  Layout_Header->SetHeight(24);
  Label_Header = new TkvLabel(this);
  Label_Header->SetName(u"Label_Header");
  Label_Header->SetParent(Layout_Header);
  Label_Header->SetAlign(TAlignLayout::Client);
  Label_Header->Margins()->SetLeft(6);
  Label_Header->SetText(u"Suggested Labels");

  ListBox_LabelNames = new TListBox(this);
  ListBox_LabelNames->SetName(u"ListBox_LabelNames");
  ListBox_LabelNames->SetParent(Main);
  ListBox_LabelNames->SetAlign(TAlignLayout::Client);
  ListBox_LabelNames->SetStyleLookup(u"kv.listbox.popup.embedded.style");
  for (const char16_t* Name : SuggestedNames) ListBox_LabelNames->Items()->Add(Name);

  for (const char16_t* Name : {SLabelScripture, SLabelOther, SLabelEmpty}) ListBox_LabelNames->Items()->Add(Name);
  // The entries let the pointer through: the list itself follows it and takes the clicks.
  for (int32_t I = 0; I < ListBox_LabelNames->Count(); ++I) ListBox_LabelNames->ListItems(I)->SetHitTest(false);

  ListBox_LabelNames->OnMouseMove = [this](TObject* S, TShiftState Shift, float X, float Y) {
    ListBox_LabelNamesMouseMove(S, Shift, X, Y);
  };
  ListBox_LabelNames->OnClick = [this](TObject* S) { ListBox_LabelNamesClick(S); };
  ListBox_LabelNames->SetCanFocus(true);
  ListBox_LabelNames->SetFocus();
}

// Needs the list built by Loaded, which it uses without a null check. With rows 20 high, for
// example, the 16 entries add 320 to the base height, which itself includes the 24 of the header
// row.
void TFrame_PopupLabelInfoNames::FitHeight() {
  // The popup shows without its sizing bar.
  if (SizerBar) SizerBar->SetVisible(false);
  // What the popup holds beside the list's rows: up the chain of containers that the list
  // fills, their paddings, the margins, and the controls stacked above and below.
  float Base = ListBox_LabelNames->BorderHeight();
  TControl* C = ListBox_LabelNames;
  // C is the control whose surroundings are being added and O its parent; both move up one level
  // per round. The walk ends at the popup frame, whose padding still counts but whose own margins
  // don't, or at a parent that is not a control.
  for (TFmxObject* O = C->Parent(); O && C != this; C = dynamic_cast<TControl*>(O), O = O->Parent()) {
    Base += C->Margins()->Top() + C->Margins()->Bottom();
    auto* P = dynamic_cast<TControl*>(O);
    if (!P) break;
    Base += P->Padding()->Top() + P->Padding()->Bottom();
    for (TFmxObject* Child : P->Children()) {
      auto* K = dynamic_cast<TControl*>(Child);
      // C was already counted through the level below, and hidden controls such as the sizing bar
      // switched off above take no room.
      if (!K || K == C || !K->Visible()) continue;
      const TAlignLayout A = K->Align();
      if (A == TAlignLayout::Top || A == TAlignLayout::Bottom || A == TAlignLayout::MostTop ||
          A == TAlignLayout::MostBottom)
        Base += K->Height() + K->Margins()->Top() + K->Margins()->Bottom();
    }
    if (P == this) break;
  }
  FBaseHeight = Base;
  // The first row's height stands for all rows, so entries of differing heights would make the
  // total wrong.
  if (TListBoxItem* First = ListBox_LabelNames->ListItems(0))
    SetHeight(FBaseHeight + First->Height() * float(ListBox_LabelNames->Count()));
}

void TFrame_PopupLabelInfoNames::ListBox_LabelNamesMouseMove(TObject*, TShiftState, float X, float Y) {
  if (!ListBox_LabelNames) return;
  TListBoxItem* Item = ListBox_LabelNames->ItemByPoint(X, Y);
  // Between or below the rows the last selection stays, and a click there still takes that entry.
  if (!Item) return;
  for (int32_t I = 0; I < ListBox_LabelNames->Count(); ++I)
    if (ListBox_LabelNames->ListItems(I) == Item) {
      // Setting the index only when it differs avoids reselecting the same row on each small
      // movement of the pointer.
      if (ListBox_LabelNames->ItemIndex() != I) ListBox_LabelNames->SetItemIndex(I);
      return;
    }
}

void TFrame_PopupLabelInfoNames::ListBox_LabelNamesClick(TObject*) {
  // With nothing selected FLabelName keeps the incoming name, so the popup closes and ShowPopup
  // returns false.
  if (ListBox_LabelNames && ListBox_LabelNames->Selected()) FLabelName = ListBox_LabelNames->Selected()->Text();
  SetPopupResult(mrOk);
}

bool TFrame_PopupLabelInfoNames::ShowPopup(TComponent* Parent, TControl* DropDownControl, String& LabelName) {
  RegisterLMframePopupLabelInfoNamesClasses();
  std::unique_ptr<TFrame_PopupLabelInfoNames> Popup(TFrame::Create<TFrame_PopupLabelInfoNames>(nullptr));
  AdoptFrame(Popup.get(), Parent);
  Popup->FitHeight();
  Popup->FLabelName = LabelName;
  // -1 leaves the list without a selection when the current name is none of the entries, as with a
  // name the user made up.
  int32_t Index = -1;
  for (int32_t I = 0; I < Popup->ListBox_LabelNames->Count(); ++I)
    if (SameText(Popup->ListBox_LabelNames->ListItems(I)->Text(), LabelName)) {
      Index = I;
      break;
    }
  Popup->ListBox_LabelNames->SetItemIndex(Index);
  Popup->Popup(DropDownControl, TPlacement::Bottom, false);
  // Copied out because the next line destroys the frame that holds the name.
  const String Chosen = Popup->FLabelName;
  Popup.reset();
  // This comparison is exact while the preselection ignores case: opened with "verse", the popup
  // selects VERSE, and clicking it returns true with "VERSE".
  if (Chosen == LabelName) return false;
  LabelName = Chosen;
  return true;
}

void RegisterLMframePopupLabelInfoNamesClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_app_startup();
  RegisterKVframePopupClasses();
  RegisterKVLabelCtrlClasses();
  RegisterFmxLayoutsClasses();
  RegisterFmxListBoxClasses();
  RegisterClass<TFrame_PopupLabelInfoNames>(u"TFrame_PopupLabelInfoNames");
}
