/*
 * Builds a card whose height follows its header button and the size of its contents. Create
 * measures the closed height from the designed layout, and the later sizing adds the contents to
 * that one figure. A header click animates the height and stores the state, while a change in the
 * contents' size sets the height directly through ContentResized. The enclosing scroll box, looked
 * up whenever the parent changes, decides the right margins and is realigned when the size
 * animation ends.
 */
#include "LMframe.InspectorCard.FMX.h"

#include <algorithm>

#include "FMX.Ani.h"
#include "FMX.Layouts.h"
#include "KV.Forms.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "LM.Inspector.Shared.FMX.h"
#include "LM.Options.h"
#include "LmrStreams_app_startup.h"

namespace {

// Gives null when the form has no component of that name or it is of another class. Loaded uses
// Button_Header and Animation_Size without a check, so the form must hold both.
template <typename T>
T* Find(TComponent* Owner, const char16_t* Name) {
  return dynamic_cast<T*>(Owner->FindComponent(Name));
}

}  // namespace

TFrame_InspectorCard* TFrame_InspectorCard::CreateAround(TComponent* AOwner, TControl* Content, const String& Name,
                                                        const String& Header, TAlignLayout Align) {
  TFmxObject* Box = Content->Parent();
  // Read while Content is still in Box, because SetContent below moves it into the card and its
  // old position is lost.
  const int32_t At = Content->Index();
  TFrame_InspectorCard* Card = Create(AOwner);
  Card->SetName(Name);
  Card->SetParent(Box);
  Card->SetIndex(At);
  Card->SetAlign(Align);
  Card->Button_Header->SetText(Header);
  Card->SetContent(Content);
  // Comes after SetContent so that the card is sized with Content already inside. FCanCollapse
  // starts as true, so this call is not skipped as unchanged.
  Card->SetCanCollapse(false);
  return Card;
}

TFrame_InspectorCard* TFrame_InspectorCard::Create(TComponent* AOwner) {
  RegisterLMframeInspectorCardClasses();
  auto* F = TFrame::Create<TFrame_InspectorCard>(AOwner);
  // The designed layout gives the closed height: the header and the bottom rule.
  F->Realign();
  F->Layout_Main->Realign();
  // A designed height of 100 with an inner clip height of 60 gives a closed height of 40. This
  // must be known before OnResized is hooked below, since ContentResized sizes the card from it.
  F->FCollapsedHeight = F->Height() - GetInnerHeight(F->Layout_Clip);
  F->Layout_Contents->SetAlign(TAlignLayout::Bottom);
  F->Layout_Contents->OnResized = [F](TObject* S) { F->ContentResized(S); };
  return F;
}

void TFrame_InspectorCard::Loaded() {
  TFrame::Loaded();
  Layout_Main = Find<TLayout>(this, u"Layout_Main");
  Layout_Header = Find<TLayout>(this, u"Layout_Header");
  Button_Header = Find<TkvSpeedButton>(this, u"Button_Header");
  Layout_Clip = Find<TLayout>(this, u"Layout_Clip");
  Animation_Opacity = Find<TFloatAnimation>(this, u"Animation_Opacity");
  Layout_Contents = Find<TkvStyledLayout>(this, u"Layout_Contents");
  OverlayBorder = Find<TkvStyledLayout>(this, u"OverlayBorder");
  Splitter_Bottom = Find<TkvStyledLayout>(this, u"Splitter_Bottom");
  Animation_Size = Find<TFloatAnimation>(this, u"Animation_Size");
  Button_Header->OnSelect = [this](TObject* S) { Button_HeaderSelect(S); };
  Animation_Size->OnFinish = [this](TObject* S) { Animation_SizeFinish(S); };
}

void TFrame_InspectorCard::ParentChanged() {
  TFrame::ParentChanged();
  // Looked up again on every change of parent, so a card moved to another scroll box takes its
  // margins from the new one.
  FScrollBox = TkvScrollBox::GetParentScrollBox(this);
  UpdateAutoMargin();
}

void TFrame_InspectorCard::DoRealign() {
  TFrame::DoRealign();
  UpdateAutoMargin();
}

void TFrame_InspectorCard::PrepareForPaint() {
  // Checked before painting as well, so a scroll bar whose width changed without a realign of this
  // card is still taken into account.
  UpdateAutoMargin();
  TFrame::PrepareForPaint();
}

void TFrame_InspectorCard::SetCanCollapse(bool Value) {
  if (Value == FCanCollapse) return;
  FCanCollapse = Value;
  if (Value) {
    Button_Header->SetStyleLookup(u"kv.button.expand.style");
    Layout_Contents->SetAlign(TAlignLayout::Bottom);
  } else {
    Button_Header->SetStyleLookup(u"kv.button.expand.noicon.style");
    Layout_Contents->SetAlign(TAlignLayout::Top);
    // A fixed card counts as open. If it is made collapsible later, the branch above leaves the
    // height alone, and the selected header then agrees with the expanded height.
    Button_Header->SetIsSelectedNoCheck(true);
    ContentResized(this);
  }
  Button_Header->SetHitTest(Value);
}

// The former content is only detached, not freed. Null leaves the card without content.
void TFrame_InspectorCard::SetContent(TControl* Value) {
  if (Value == FContent) return;
  if (FContent) FContent->SetParent(nullptr);
  FContent = Value;
  if (FContent) {
    FContent->SetParent(Layout_Contents);
    FContent->SetAlign(TAlignLayout::Top);
  }
}

// With a closed height of 40 and contents 120 high, margins included, the result is 160.
float TFrame_InspectorCard::ExpandedHeight() const { return FCollapsedHeight + GetOuterHeight(Layout_Contents); }

void TFrame_InspectorCard::InitSettings(const String& SettingsName, bool DefaultIsExpaned) {
  FSettingsName = SettingsName;
  // A fixed card keeps the name but reads no state, and SetCanCollapse does not read it later
  // either. CanCollapse must therefore have its final value before this call.
  if (!FCanCollapse) return;
  bool IsExpanded = DefaultIsExpaned;
  // IsExpanded already holds the default, which stands when there is no name or no options object.
  if (!FSettingsName.empty())
    if (TlmOptions* Options = GetOptions()) Options->LoadIsExpanded(FSettingsName, IsExpanded);
  Button_Header->SetIsSelectedNoCheck(IsExpanded);
  ContentResized(this);
}

void TFrame_InspectorCard::Button_HeaderSelect(TObject*) {
  if (FCanCollapse) {
    // The button's selected state is already the new one here: it picks the direction of the
    // animation and is what gets saved below.
    TkvInspectorShared::HideOrShowArea(Button_Header, CollapsedHeight(), ExpandedHeight(), Layout_Contents,
                                       Animation_Size, Animation_Opacity, false);
  } else {
    SetHeight(ExpandedHeight());
  }
  if (!FSettingsName.empty() && FCanCollapse)
    if (TlmOptions* Options = GetOptions()) Options->SaveIsExpanded(FSettingsName, Button_Header->IsSelected());
}

void TFrame_InspectorCard::Animation_SizeFinish(TObject*) {
  // The scroll box is realigned once the card has its final height, so that its content area
  // matches.
  if (FScrollBox) FScrollBox->RealignContent();
}

void TFrame_InspectorCard::ContentResized(TObject*) {
  // SetHeight can realign the card and resize the contents again, which would lead back here. The
  // flag ends that recursion.
  if (FDisableContentResized) return;
  FDisableContentResized = true;
  FHasContentResized = true;
  if (FCanCollapse && !Button_Header->IsSelected())
    SetHeight(CollapsedHeight());
  else
    SetHeight(ExpandedHeight());
  FDisableContentResized = false;
}

void TFrame_InspectorCard::UpdateAutoMargin() {
  // Parent changes and realigns can come before Loaded has found the layouts.
  if (!Layout_Main) return;
  // A scroll bar 16 wide gives a margin of 10. One of 6 or less, or no scroll box, gives 0.
  const float M = FScrollBox ? std::max(0.f, FScrollBox->GetVScrollBarSize() - 6) : 0.f;
  if (M == FLastAutoMarginSize) return;
  // Stored before the margins change, because changing them can realign the card and call this
  // method again; the comparison above then stops it.
  FLastAutoMarginSize = M;
  Layout_Main->Margins()->SetRight(M);
  // Takes back the margin just given to Layout_Main: with a left margin of 4 and M of 10 the right
  // margin becomes -6, so the header reaches past the narrowed area. The bottom rule is treated
  // alike.
  Layout_Header->Margins()->SetRight(Layout_Header->Margins()->Left() - M);
  Splitter_Bottom->Margins()->SetRight(Splitter_Bottom->Margins()->Left() - M);
}

void RegisterLMframeInspectorCardClasses() {
  static bool Done = false;
  if (Done) return;
  // Set first, so that later calls return at once. Create relies on this registration before it
  // reads the form.
  Done = true;
  LmrRegisterStreams_app_startup();
  RegisterFmxLayoutsClasses();
  RegisterFmxAniClasses();
  RegisterKVButtonClasses();
  RegisterKVLayoutsClasses();
  RegisterClass<TFrame_InspectorCard>(u"TFrame_InspectorCard");
}
