// The main window and the profile's options: the options window run on the eight profile
// themes, the options applied to the window and the outputs, and the reload when another
// process changed the option files.
#include "LMform.LumorasceneMain.FMX.h"

#include "FMX.Layouts.h"
#include "KV.MessageDlg.h"
#include "KVctrl.Button.FMX.h"
#include "LM.Form.Options.Intf.h"
#include "LM.NurseryAlerts.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.ShowController.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "System.Actions.h"

namespace {

using TFlag = TkvProfileOptionChangeFlag;

constexpr const char16_t* cOptionsDataProblem = u"There appears to a an unknown problem with your options data!";

// A stored switch of a global theme; Default without the theme or the value.
bool GlobalSwitch(TkvPresentation* Theme, const String& Section, const String& Group, const String& Key, bool Default) {
  const TkvPropertySet* Set = Theme ? Theme->GetGlobalStylePropertySet(Section, Group) : nullptr;
  return Set ? ReadSettingBool(*Set, Key, Default) : Default;
}

// The nursery or message layer's controller of an output window; nil without one.
TkvShowController* LayerController(TForm_LiveOutput* Win, bool Nursery) {
  if (!Win || !Win->Frame_LiveOutput) return nullptr;
  TkvPresentationWin* PW = Win->Frame_LiveOutput->PresentationWin();
  if (!PW) return nullptr;
  return Nursery ? PW->ShowControllerNursery() : PW->ShowControllerMessage();
}

// The profile theme copied into the first theme of the controller's first presentation, its
// slides re-linked under the presentation's lock; false when the controller holds no
// presentation or that presentation no theme.
bool CopyAlertTheme(TkvShowController* SC, TkvPresentation* Theme) {
  if (!SC || !Theme || SC->PresentationCount() == 0) return false;
  TkvPresentation* P = SC->PresentationList()->Items(0);
  if (!P || !P->Themes() || P->Themes()->Count() == 0) return false;
  TkvPresentationsLoader::UpdatePresentation(P->Themes()->Items(0), Theme);
  TkvLockScope<TkvPresentation> Lock(P);
  P->FixThemeConnection(true);
  return true;
}

// Control goes directly left of Anchor among the right-aligned controls of their parent. The
// layout places aligned controls by their order (the earlier of the right-aligned ones further
// right) and not by position, so this moves Control in the order, not along x.
void OrderLeftOf(TControl* Control, TControl* Anchor) {
  if (!Control || !Anchor || Control->Parent() != Anchor->Parent()) return;
  Control->SetIndex(Control->Index() < Anchor->Index() ? Anchor->Index() : Anchor->Index() + 1);
}

}  // namespace

void TFormLumorasceneMain::Action_OptionsExecute(TObject*) {
  TkvFormOptionsHolder Win = CreateOptionsForm(this);
  if (!Win) return;
  bool Ok = false;
  {
    // Every way out clears the reference to the open window, then frees it.
    struct TRelease {
      TkvFormOptionsHolder& Win;
      ~TRelease() {
        ClearActiveOptionsForm();
        Win.reset();
      }
    } Release{Win};
    if (!Win->Init(TlmFormOptionsThemes::FromProfile())) {
      TkvMessageDlg::kvMessageDlg(String(cOptionsDataProblem) + u"\nResetting to defaults.", mtWarning,
                                  TMsgDlgButtons{mbOK}, 0, mrOk);
      TlmProfileThemes::ResetThemes();
      if (!Win->Init(TlmFormOptionsThemes::FromProfile())) {
        TkvMessageDlg::kvMessageDlg(String(cOptionsDataProblem) + u"\nPlease call support.", mtError,
                                    TMsgDlgButtons{mbOK}, 0, mrOk);
        return;
      }
    }
    Ok = Win->ShowModal() == mrOk;
    if (Ok) Win->SaveLists();
  }
  if (Ok) {
    // The stored options are the window's: a reload that arrived meanwhile is dropped.
    FWantLoadProfileOptions = false;
    // Outputs: the output sizes are updated here.
    ApplyProfileOptions(StoreProfileOptions());
  } else if (FWantLoadProfileOptions) {
    ReloadProfileOptions();
  }
}

void TFormLumorasceneMain::ReloadProfileOptions() {
  if (ActiveOptionsForm()) {
    FWantLoadProfileOptions = true;
    return;
  }
  FWantLoadProfileOptions = false;
  if (TlmProfileThemes::LoadProfileOptions())
    ApplyProfileOptions({TFlag::Live, TFlag::FoldBack, TFlag::LiveNursery, TFlag::LiveMessage, TFlag::FoldBackMessage});
}

void TFormLumorasceneMain::ProfileOptionsChanged(TObject*) { ReloadProfileOptions(); }

void TFormLumorasceneMain::ApplyProfileOptions(TkvProfileOptionChangeFlags Flags) {
  TkvPresentation* Live = TlmProfileThemes::GetTheme(ptcLive, pttNormal);
  TkvPresentation* Alt = TlmProfileThemes::GetTheme(ptcAlternate, pttNormal);
  TkvPresentation* FoldBack = TlmProfileThemes::GetTheme(ptcFoldBack, pttNormal);
  SetAltEnabled(GlobalSwitch(Alt, u"C", u"Alt_Output_Monitor", u"Enabled", false));
  SetFoldBackEnabled(GlobalSwitch(FoldBack, u"C", u"FoldBack_Output_Monitor", u"Enabled", false));
  SetMainCanLogoScreen(!GlobalSwitch(Live, u"P", u"Default_Logo_BK", u"Disabled", false));
  SetAltCanLogoScreen(!GlobalSwitch(Alt, u"P", u"Default_Logo_BK", u"Disabled", false));
  SetPreventDVDSpinDown(GlobalSwitch(Live, u"C", u"Computer_Settings", u"Prevent_DVD_Spindown", false));
  // Remote control: its display name and switch ("RC", "Settings") go to the window's remote
  // control here.

  // The alert commands and the alerts button with its spacer, in one update of the tool bar.
  {
    auto* ToolBar = dynamic_cast<TControl*>(FindComponent(u"Layout_Toolbar"));
    if (ToolBar) ToolBar->BeginUpdate();
    const bool Nursery = GetNurseryEnabled();
    const bool Message = GetMessageAlertEnabled();
    const bool FoldBackMessage = GetFoldBackMessageAlertEnabled();
    if (Action_NurseryAlert) Action_NurseryAlert->SetEnabled(Nursery);
    if (Action_MessageAlert) Action_MessageAlert->SetEnabled(Message);
    if (Action_FoldBackAlert) Action_FoldBackAlert->SetEnabled(FoldBackMessage);
    const bool Any = Nursery || Message || FoldBackMessage;
    if (ToolButton_Alerts) ToolButton_Alerts->SetVisible(Any);
    if (kvSpacer_AlertsLogo) kvSpacer_AlertsLogo->SetVisible(Any);
    OrderLeftOf(kvSpacer_GoLive, ToolButton_GoLive);
    OrderLeftOf(ToolButton_Alerts, kvSpacer_GoLive);
    if (ToolBar) ToolBar->EndUpdate();
  }

  // The alert themes of the outputs that show them.
  const struct {
    TFlag Flag;
    TForm_LiveOutput* Win;
    bool Nursery;
    TkvProfileThemeContext Context;
    TkvAlertType NurseryAlerts;
  } AlertThemes[] = {
      {TFlag::LiveNursery, FFormLiveOutput, true, ptcLive, atLive},
      {TFlag::AltOutNursery, FFormAltOutput, true, ptcAlternate, atAlt},
      {TFlag::LiveMessage, FFormLiveOutput, false, ptcLive, atLive},
      {TFlag::FoldBackMessage, FFormFoldBackOutput, false, ptcFoldBack, atLive},
      {TFlag::AltOutMessage, FFormAltOutput, false, ptcAlternate, atAlt},
  };
  for (const auto& A : AlertThemes) {
    if (!Flags.Contains(A.Flag)) continue;
    TkvShowController* SC = LayerController(A.Win, A.Nursery);
    if (!CopyAlertTheme(SC, TlmProfileThemes::GetTheme(A.Context, A.Nursery ? pttNursery : pttMessage))) continue;
    if (A.Nursery)
      if (TkvNurseryAlerts* List = GetNurseryAlerts(A.NurseryAlerts)) {
        List->UpdateNurseryText();
        List->SetShowController(SC);
      }
  }

  ApplyThemeDefaults(true);
  AltEnabledChanged(AltEnabled());
  FoldBackEnabledChanged(FoldBackEnabled());
  UpdateScriptureTabVisibility();
  // Live output: when either output may show the logo the black and logo state is sent to the
  // outputs again.
  if (FMainCanLogoScreen || AltCanLogoScreen()) ApplyBlackLogoState();
}

bool TFormLumorasceneMain::GetNurseryEnabled() {
  TkvPresentation* Theme = TlmProfileThemes::GetTheme(ptcLive, pttNursery);
  if (!Theme || !Theme->SlideList() || Theme->SlideList()->Count() == 0) return false;
  TkvSlideElement* E = Theme->Slides(0)->FindElementByUID(u"NURSERY_ALERT");
  return E && !E->Hidden();
}

bool TFormLumorasceneMain::GetMessageAlertEnabled() {
  TkvPresentation* Theme = TlmProfileThemes::GetTheme(ptcLive, pttMessage);
  return Theme && Theme->MessageAlertOptionEnabled();
}

bool TFormLumorasceneMain::GetFoldBackMessageAlertEnabled() {
  if (!FoldBackEnabled()) return false;
  TkvPresentation* Theme = TlmProfileThemes::GetTheme(ptcFoldBack, pttMessage);
  return Theme && Theme->MessageAlertOptionEnabled();
}
