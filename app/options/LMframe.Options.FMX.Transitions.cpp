// TFrame_Options: the Presentations page (the fonts of slides made from presentations: title,
// subtitle and content, whose deeper levels follow the content font) and the Transitions page
// (one transition editor per kind: slide, black, clear, logo, and a sample of the shown kind
// played on the preview, or on the real output while the live preview runs).
#include "LMframe.Options.FMX.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "FMX.TabControl.h"
#include "FMX.Types.h"
#include "KV.Forms.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LMframe.OptionsTransition.FMX.h"
#include "LMframe.PopupFontOptions.FMX.h"
#include "System.SysUtils.h"

namespace {

// A sample runs this long past its transition's duration.
constexpr uint32_t cTransitionResetExtraMs = 750;
// How long a sample waits for the paint of the slide it starts from.
constexpr uint32_t cTransitionPaintWaitMs = 2000;

// The content text style and the levels that follow it.
constexpr int32_t cContentTextStyle = 302;
constexpr int32_t cFirstContentLevelStyle = 303;
constexpr int32_t cLastContentLevelStyle = 309;

struct TTransitionKind {
  const char16_t* Section;  // given to the editor and appended to "TransitionIn"
  TkvGoLiveState State;
};

constexpr TTransitionKind cTransitionKinds[4] = {
    {u"", lsSlide}, {u"Black", lsBlack}, {u"Clear", lsClear}, {u"Logo", lsLogo}};

String TextStyleSection(int32_t StyleNo) { return u"Text_Style_" + IntToStr(StyleNo); }

// The element's own style section (nil when it has none of its own).
const TkvPropertySet* OwnSection(TkvSlideElement* Element, const String& Section) {
  TkvPropertySet* Props = Element ? Element->StyleProperties() : nullptr;
  TkvPropertyValue* V = Props ? Props->Field(Section) : nullptr;
  return V && V->FieldType() == dtPropSet ? V->GetPropSet() : nullptr;
}

// The theme of a black or logo presentation brought up to date from Theme, the page's edited
// copy. The copy keeps the uid and revision of the theme it was made from until the window
// saves it, so a comparison by revision (the loader's UpdatePresentation) finds nothing to
// bring over: the theme takes the copy whole, and the black or logo slide then plays the
// transition being edited.
void UpdateGlobalThemeOf(TkvPresentation* P, TkvPresentation* Theme) {
  if (!P || !Theme) return;
  TkvLockScope<TkvPresentation> Lock(P);
  TkvPresentation* G = P->GlobalTheme();
  if (!G || G == Theme) return;
  TkvUpdateBatch Batch(P);
  G->Assign(Theme, true, false);
  P->FixThemeConnection(true);
}

int32_t DurationMs(const TkvSlide* Slide, const String& Section) {
  if (!Slide) return 0;
  const Variant V = Slide->GetStylePropertyValue(Section, u"Duration");
  if (!VarIsNumeric(V)) return 0;
  const double D = V.AsDouble();
  return std::isfinite(D) && D > 0 ? int32_t(std::min(D, 3600000.0)) : 0;
}

}  // namespace

void TFrame_Options::RegisterPresentationAndTransitionClasses() {
  RegisterKVLabelCtrlClasses();
  RegisterKVLayoutsClasses();
}

// --- Page loaders -------------------------------------------------------------------------------

void TFrame_Options::LoadPresentationPage() {
  if (ScrollBox_Presentation) ScrollBox_Presentation->SetEnabled(FOutputEnabled);
}

void TFrame_Options::LoadTransitionPage() {
  if (Layout_Transitions) Layout_Transitions->SetEnabled(FOutputEnabled);
  // The editors follow the copies: the screen's theme slide comes with the live preview and
  // goes with it.
  UpdateTransitionFrames(true);
}

// --- Presentations page -------------------------------------------------------------------------

void TFrame_Options::PopupPresentationFont(TkvButton* Button, TkvSlideElement* PrevElement,
                                           TkvSlideElement* ScreenElement, int32_t TextStyle,
                                           const TNotifyEvent& OnChange) {
  if (!Button || !PrevElement) return;
  TFrame_PopupFontOptions::PopupFontOptions(Button, Button, {PrevElement, ScreenElement}, fsoNormal, 0, fhaoNormal,
                                            fvaoNormal, TextStyle, true, true, true, true, OnChange);
}

void TFrame_Options::Button_PresentationTitleFontSelect(TObject*) {
  PopupPresentationFont(Button_PresentationTitleFont, FPrevTitleElement, FScreenTitleElement, 300, nullptr);
}

void TFrame_Options::Button_PresentationSubTitleFontSelect(TObject*) {
  PopupPresentationFont(Button_PresentationSubTitleFont, FPrevSubTitleElement, FScreenSubTitleElement, 301, nullptr);
}

void TFrame_Options::Button_PresentationContentFontSelect(TObject*) {
  PopupPresentationFont(Button_PresentationContentFont, FPrevPresentationElement, FScreenPresentationElement,
                        cContentTextStyle, [this](TObject* S) { ContentFontChanged(S); });
}

void TFrame_Options::ContentFontChanged(TObject*) {
  if (!FPrevPresentationElement) return;
  TkvSlideElement* Targets[] = {FPrevPresentationElement, FScreenPresentationElement};
  // The preview's style 302 taken first: the preview element is itself one of the targets.
  // (Written on this thread only, so it is read without the render threads' lock.)
  TkvPropertySet Source;
  Source.Assign(OwnSection(FPrevPresentationElement, TextStyleSection(cContentTextStyle)));
  for (TkvSlideElement* E : Targets) {
    if (!E) continue;
    TkvPresentation* P = E->Presentation();
    if (P) LockPresentation(P);
    struct TUnlock {
      TkvPresentation* P;
      ~TUnlock() {
        if (P) UnLockPresentation(P);
      }
    } Unlock{P};
    for (int32_t N = cFirstContentLevelStyle; N <= cLastContentLevelStyle; ++N) {
      const String Section = TextStyleSection(N);
      E->StyleProperties()->AssignPropertySetToSection(&Source, Section);
      // A new revision of the section, so that what was prepared from the old one is made anew.
      E->SetStylePropertyValue(Section, u"$revision$", dtInt64, Variant(int64_t(0)));
    }
    RefreshElement(E);
  }
}

void TFrame_Options::Frame_PresentationsLayout_MainPrepareForPaint(TObject*) {
  if (FPresentationButtonsAligned) return;
  // The labels fit their texts at their own first paint preparation: until then the buttons
  // beside them are not where they will be.
  for (const char16_t* Name : {u"Label_PresentationTitleFont", u"Label_PresentationContentFont",
                               u"Label_PresentationSubTitleFont"})
    if (auto* L = dynamic_cast<TkvLabel*>(FindComponent(Name)); L && (L->NeedFitSize() || !(L->Width() > 0))) return;
  std::vector<TControl*> Buttons;
  for (TkvButton* B : {Button_PresentationTitleFont, Button_PresentationSubTitleFont, Button_PresentationContentFont})
    if (B) Buttons.push_back(B);
  if (Buttons.empty()) return;
  FPresentationButtonsAligned = true;
  AlignControlEdges(Buttons, std::vector<bool>(Buttons.size(), false), 2, 2);
}

// --- Transitions page ---------------------------------------------------------------------------

void TFrame_Options::Button_TranTypeSelect(TObject* Sender) {
  if (auto* C = dynamic_cast<TFmxObject*>(Sender)) SelectTransitionType(int32_t(C->Tag()));
}

void TFrame_Options::UpdateTransitionFrames(bool WithScreen) {
  TkvSlide* Screen = WithScreen && FPreviewLiveOutput ? FScreenThemeSlide : nullptr;
  for (TFrame_OptionsTransition* F : FLiveTranFrames)
    if (F) F->UpdateUI(FPrevThemeSlide, Screen);
}

void TFrame_Options::SelectTransitionType(int32_t Index) {
  if (Index < 0 || Index >= int32_t(std::size(cTransitionKinds)) || !TabControl_Transitions) return;
  TTabItem* Tab = TabControl_Transitions->Tabs(Index);
  TFrame_OptionsTransition*& Editor = FLiveTranFrames[size_t(Index)];
  if (!Editor && Tab) {
    Editor = new TFrame_OptionsTransition(this, FOptionPrefix, cTransitionKinds[Index].Section);
    Editor->SetParent(Tab);
    Editor->SetAlign(TAlignLayout::Client);
    Editor->FOnPreviewTransition = [this](TObject* S) { TransitionPreviewRequested(S); };
  }
  FTransitionGoLiveState = cTransitionKinds[Index].State;
  if (Editor) Editor->UpdateUI(FPrevThemeSlide, FPreviewLiveOutput ? FScreenThemeSlide : nullptr);
  TabControl_Transitions->SetTabIndex(Index);
}

TkvPresentationWin* TFrame_Options::TransitionSampleWin() const {
  if (FPreviewLiveOutput)
    return FFormOutput && FFormOutput->Frame_LiveOutput ? FFormOutput->Frame_LiveOutput->PresentationWin() : nullptr;
  return FFramePreviewOutput ? FFramePreviewOutput->PresentationWin() : nullptr;
}

void TFrame_Options::TransitionPreviewRequested(TObject*) {
  ResetTransitionPreview();
  PreviewTransition(FTransitionGoLiveState, TransitionSampleWin(), FPrevGlobalTheme, Timer_TransitionReset);
}

void TFrame_Options::PreviewTransition(TkvGoLiveState State, TkvPresentationWin* Win, TkvPresentation* Theme,
                                       TTimer* Timer) {
  TkvShowController* SC = Win ? Win->ShowController() : nullptr;
  if (!SC || !SC->Renderer()) return;
  TkvPresentation* P = SC->CurrentPresentation();
  TkvSlide* Current = P ? P->CurrentSlide() : nullptr;
  if (!Current) return;

  TkvSlide* Target = nullptr;
  String PostFix;
  {
    TkvLockScope<TkvPresentation> Lock(P);
    switch (State) {
      case lsSlide:
        // Each sample is a real change between the two sample slides.
        if (Current->UID() != u"TRANSITION1") {
          FTran2 = false;
          Target = P->FindSlideByUID(u"TRANSITION1");
        } else {
          FTran2 = true;
          Target = P->FindSlideByUID(u"SCRIPTURE");
        }
        break;
      case lsBlack:
        PostFix = u"Black";
        UpdateGlobalThemeOf(SC->BlackPresentation(), Theme);
        break;
      case lsClear: PostFix = u"Clear"; break;
      case lsLogo:
        PostFix = u"Logo";
        UpdateGlobalThemeOf(SC->LogoPresentation(), Theme);
        break;
      default: break;
    }
  }
  // A slide sample without its second slide has nothing to change to.
  if (State == lsSlide && !Target) return;

  SC->SetCurrentSlide(Current);
  P->WaitForPaintEvent(cTransitionPaintWaitMs);
  SC->GoLive(State, Target, false, true);

  if (!Timer) return;
  const int32_t Duration = DurationMs(Target ? Target : Current, u"TransitionIn" + PostFix);
  Timer->SetEnabled(false);
  Timer->SetInterval(uint32_t(Duration) + cTransitionResetExtraMs);
  Timer->SetEnabled(true);
}

void TFrame_Options::ResetTransitionPreview() {
  if (!Timer_TransitionReset || !Timer_TransitionReset->Enabled()) return;
  Timer_TransitionReset->SetEnabled(false);
  TkvPresentationWin* W = TransitionSampleWin();
  TkvShowController* SC = W ? W->ShowController() : nullptr;
  if (!SC) return;
  SC->AbortGoLive();
  SC->ResetBlackLogoClearState();
}

void TFrame_Options::Timer_TransitionResetTimer(TObject*) { ResetTransitionPreview(); }
