/*
 * Shows or hides a content control by changing the frame's height under a footer button. The
 * button's selected state is the only record of open or closed: the label, the height and the
 * stored setting are all derived from it. Create measures the closed height before it hooks the
 * contents' resize. After that InitSettings and ContentResized set the height directly, while a
 * click animates it.
 */
#include "LMframe.MoreLess.FMX.h"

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

// Null when the name is missing or the class differs. Loaded needs at least Button_Footer and
// Animation_Size to be found.
template <typename T>
T* Find(TComponent* Owner, const char16_t* Name) {
  return dynamic_cast<T*>(Owner->FindComponent(Name));
}

}  // namespace

TFrame_MoreLess* TFrame_MoreLess::Create(TComponent* AOwner) {
  RegisterLMframeMoreLessClasses();
  auto* F = TFrame::Create<TFrame_MoreLess>(AOwner);
  // The designed layout gives the closed height: the footer with its margins.
  F->Realign();
  F->Layout_Main->Realign();
  // A designed height of 90 with an inner clip height of 50 leaves 40 for the footer. The resize
  // handler is attached only afterwards, because it depends on this value.
  F->FCollapsedHeight = F->Height() - GetInnerHeight(F->Layout_Clip);
  F->Layout_Contents->SetAlign(TAlignLayout::Bottom);
  F->Layout_Contents->OnResized = [F](TObject* S) { F->ContentResized(S); };
  return F;
}

void TFrame_MoreLess::Loaded() {
  TFrame_Base::Loaded();
  Layout_Main = Find<TLayout>(this, u"Layout_Main");
  Layout_Footer = Find<TLayout>(this, u"Layout_Footer");
  Button_Footer = Find<TkvSpeedButton>(this, u"Button_Footer");
  Layout_Clip = Find<TLayout>(this, u"Layout_Clip");
  Layout_Contents = Find<TkvStyledLayout>(this, u"Layout_Contents");
  Animation_Opacity = Find<TFloatAnimation>(this, u"Animation_Opacity");
  Animation_Size = Find<TFloatAnimation>(this, u"Animation_Size");
  Button_Footer->OnSelect = [this](TObject* S) { Button_FooterSelect(S); };
  Animation_Size->OnFinish = [this](TObject* S) { Animation_SizeFinish(S); };
}

void TFrame_MoreLess::ParentChanged() {
  TFrame_Base::ParentChanged();
  // May be null, so Animation_SizeFinish checks it before use.
  FScrollBox = TkvScrollBox::GetParentScrollBox(this);
}

// Replaced content is detached and stays alive, so its owner still has to free it. Null empties
// the frame.
void TFrame_MoreLess::SetContent(TControl* Value) {
  if (Value == FContent) return;
  if (FContent) FContent->SetParent(nullptr);
  FContent = Value;
  if (FContent) {
    FContent->SetParent(Layout_Contents);
    FContent->SetAlign(TAlignLayout::Top);
  }
}

// A closed height of 40 and contents 200 high with their margins give 240.
float TFrame_MoreLess::ExpandedHeight() const { return FCollapsedHeight + GetOuterHeight(Layout_Contents); }

bool TFrame_MoreLess::IsExpanded() const { return Button_Footer->IsSelected(); }

// The label names what the next click will do, so it has to be refreshed after each change of the
// selected state.
void TFrame_MoreLess::UpdateFooterText() { Button_Footer->SetText(IsExpanded() ? u"Show Less" : u"Show More"); }

void TFrame_MoreLess::InitSettings(const String& SettingsName, bool DefaultIsExpanded) {
  FSettingsName = SettingsName;
  bool Expanded = DefaultIsExpanded;
  // Expanded keeps the default when there is no settings name or no options object.
  if (!FSettingsName.empty())
    if (TlmOptions* Options = GetOptions()) Options->LoadIsExpanded(FSettingsName, Expanded);
  // The state is set first, since both the label and the height are read from it. The frame takes
  // its height here without animation.
  Button_Footer->SetIsSelectedNoCheck(Expanded);
  UpdateFooterText();
  ContentResized(this);
}

void TFrame_MoreLess::Button_FooterSelect(TObject*) {
  // The button has already changed its state, so the label, the direction of the animation and the
  // saved value all agree.
  UpdateFooterText();
  TkvInspectorShared::HideOrShowArea(Button_Footer, CollapsedHeight(), ExpandedHeight(), Layout_Contents,
                                     Animation_Size, Animation_Opacity, false);
  if (!FSettingsName.empty())
    if (TlmOptions* Options = GetOptions()) Options->SaveIsExpanded(FSettingsName, IsExpanded());
}

void TFrame_MoreLess::ContentResized(TObject*) {
  // Setting the height can resize the contents again; the flag keeps that from re-entering.
  if (FDisableContentResized) return;
  FDisableContentResized = true;
  SetHeight(IsExpanded() ? ExpandedHeight() : CollapsedHeight());
  FDisableContentResized = false;
}

void TFrame_MoreLess::Animation_SizeFinish(TObject*) {
  // Done at the end of the animation, when the frame has reached its final height.
  if (FScrollBox) FScrollBox->RealignContent();
}

void RegisterLMframeMoreLessClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the registrations, so they run no more than once. Create calls this before it reads
  // the form.
  Done = true;
  LmrRegisterStreams_app_startup();
  RegisterKVframeBaseClasses();
  RegisterFmxLayoutsClasses();
  RegisterFmxAniClasses();
  RegisterKVButtonClasses();
  RegisterKVLayoutsClasses();
  RegisterClass<TFrame_MoreLess>(u"TFrame_MoreLess");
}
