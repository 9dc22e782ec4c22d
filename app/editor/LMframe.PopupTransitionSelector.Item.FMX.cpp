/*
 * Builds one row of the transition popup and turns the mouse events of its single button into
 * calls on the popup. Create relies on Loaded having found the child controls and hooked their
 * events, then fills in the name and the selected state. The style parts are looked up again each
 * time the button applies its style, so code that touches them tests for null first. A click takes
 * two steps: mouse down notes whether the press fell on the preview area, and the click handler
 * then chooses between ItemPreview and ItemSelected.
 */
#include "LMframe.PopupTransitionSelector.Item.FMX.h"

#include <atomic>

#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "KV.Forms.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "LM.PresentationsTransition8.h"
#include "LMframe.PopupTransitionSelector.FMX.h"
#include "LmrStreams_app_startup.h"
#include "System.SysUtils.h"

namespace {

// Null when Owner has no component of that name or has one of another type.
template <typename T>
T* Find(TComponent* Owner, const char16_t* Name) {
  return dynamic_cast<T*>(Owner->FindComponent(Name));
}

std::atomic<int32_t> ItemCounter{0};

}  // namespace

TFrame_PopupTransitionSelectorItem* TFrame_PopupTransitionSelectorItem::Create(
    TComponent* Owner, TFmxObject* Parent, TControl* After, TFrame_PopupTransitionSelector* Frame,
    const TkvPresentationsTransitionItem* aTranItem, bool Selected, float TopMargin, bool aShowPreview) {
  RegisterLMframePopupTransitionSelectorItemClasses();
  auto* Row = TFrame::Create<TFrame_PopupTransitionSelectorItem>(Owner);
  Row->FFrame = Frame;
  Row->FShowPreview = aShowPreview;
  Row->SetName(u"TransitionSelectorItem_" + IntToStr(++ItemCounter));
  Row->SetParent(Parent);
  // The position is set before the Top alignment, because aligned siblings are stacked by their
  // current Y.
  if (After) {
    PlaceBelow(After, Row);
    Row->SetTabOrder(After->TabOrder() + 1);
  } else {
    Row->Position()->SetY(TopMargin);
    Row->SetTabOrder(0);
  }
  Row->SetAlign(TAlignLayout::Top);
  Row->Margins()->SetTop(TopMargin);
  if (aTranItem) {
    Row->FUID = aTranItem->UID;
    Row->SpeedButton_Name->SetTagString(aTranItem->Name);
  } else {
    Row->FUID.clear();
    Row->SpeedButton_Name->SetTagString(u"None");
    Row->Splitter_Bottom->SetVisible(true);
    // The row grows by the rule's outer height, so the rule takes no room from the button.
    Row->SetHeight(Row->Height() + GetOuterHeight(Row->Splitter_Bottom));
  }
  Row->SpeedButton_Name->SetText(Row->SpeedButton_Name->TagString());
  // The tag is written directly, not through SetSelected, so building a selected row does not make
  // the popup unselect the others.
  Row->SpeedButton_Name->SetTag(Selected ? 1 : 0);
  return Row;
}

void TFrame_PopupTransitionSelectorItem::Loaded() {
  TFrame::Loaded();
  Labout_Main = Find<TLayout>(this, u"Labout_Main");
  SpeedButton_Name = Find<TkvSpeedButton>(this, u"SpeedButton_Name");
  Splitter_Bottom = Find<TkvStyledLayout>(this, u"Splitter_Bottom");
  SpeedButton_Name->TextSettings()->Font()->SetSize(14);
  SpeedButton_Name->TextSettings()->SetHorzAlign(TTextAlign::Leading);
  SpeedButton_Name->OnApplyStyleLookup = [this](TObject* S) { SpeedButton_NameApplyStyleLookup(S); };
  SpeedButton_Name->OnClick = [this](TObject* S) { SpeedButton_NameClick(S); };
  SpeedButton_Name->OnMouseDown = [this](TObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
    SpeedButton_NameMouseDown(S, B, Sh, X, Y);
  };
  SpeedButton_Name->OnMouseEnter = [this](TObject* S) { SpeedButton_NameMouseEnter(S); };
  SpeedButton_Name->OnMouseLeave = [this](TObject* S) { SpeedButton_NameMouseLeave(S); };
}

bool TFrame_PopupTransitionSelectorItem::Selected() const { return SpeedButton_Name->Tag() == 1; }

const String& TFrame_PopupTransitionSelectorItem::NameText() const { return SpeedButton_Name->TagString(); }

// The tag changes before the popup is called, so the popup already sees this row as selected. Only
// a change to true calls the popup, so unselecting a row does not call back into it.
void TFrame_PopupTransitionSelectorItem::SetSelected(bool Value) {
  if (Value == Selected()) return;
  SpeedButton_Name->SetTag(Value ? 1 : 0);
  if (FCheckBox) FCheckBox->SetVisible(Value);
  if (Value && FFrame) FFrame->UnSelectOtherItems(this);
}

void TFrame_PopupTransitionSelectorItem::SpeedButton_NameApplyStyleLookup(TObject*) {
  // Pointers from an earlier style are dropped first, so a part the new style lacks reads as null.
  // The name and check mark are then restored from the button's tags.
  FCheckBox = nullptr;
  FTextName = nullptr;
  FTextPreview = nullptr;
  SpeedButton_Name->FindStyleResource<TText>(u"checkbox", FCheckBox);
  SpeedButton_Name->FindStyleResource<TText>(u"text_name", FTextName);
  SpeedButton_Name->FindStyleResource<TControl>(u"text_preview", FTextPreview);
  if (FTextName) {
    FTextName->SetText(NameText());
    FTextName->TextSettings()->SetHorzAlign(TTextAlign::Leading);
  }
  if (FCheckBox) FCheckBox->SetVisible(Selected());
  if (FTextPreview) FTextPreview->SetVisible(false);
}

void TFrame_PopupTransitionSelectorItem::SpeedButton_NameMouseDown(TObject*, TMouseButton, TShiftState, float X,
                                                                   float) {
  // The click event carries no position, so the choice is made here. With the preview's left edge
  // at 200, a press at X 205 asks for a preview and one at 199 selects; Y does not matter.
  FPreviewClick = FTextPreview && FTextPreview->Visible() && X >= FTextPreview->Position()->X();
}

void TFrame_PopupTransitionSelectorItem::SpeedButton_NameMouseEnter(TObject*) {
  if (FShowPreview && FTextPreview) FTextPreview->SetVisible(true);
}

void TFrame_PopupTransitionSelectorItem::SpeedButton_NameMouseLeave(TObject*) {
  if (FTextPreview) FTextPreview->SetVisible(false);
}

void TFrame_PopupTransitionSelectorItem::SpeedButton_NameClick(TObject*) {
  if (FPreviewClick) {
    FPreviewClick = false;
    if (FFrame) FFrame->ItemPreview(this, FUID);
    return;
  }
  // On a row already selected this returns early, yet ItemSelected below is still called.
  SetSelected(true);
  if (FFrame) FFrame->ItemSelected(this, FUID);
}

void RegisterLMframePopupTransitionSelectorItemClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_app_startup();
  RegisterFmxLayoutsClasses();
  RegisterKVButtonClasses();
  RegisterKVLayoutsClasses();
  RegisterClass<TFrame_PopupTransitionSelectorItem>(u"TFrame_PopupTransitionSelectorItem");
}
