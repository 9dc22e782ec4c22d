// The main window's live output: showing and hiding the output windows (with the system kept
// awake meanwhile), the black and logo state sent to the outputs and to remote control, the
// Live button's blink, and the stacking of the output windows against the main window.
#include "LMform.LumorasceneMain.FMX.h"

#include "FMX.Forms.h"
#include "FMX.Menus.h"
#include "FMX.Platform.WindowStack.h"
#include "FMX.Platform.h"
#include "KV.DVDList.Linux.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "KV.Messages.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "LM.Form.Options.Intf.h"
#include "LMform.LumorasceneMain.FMX.Hook.h"
#include "LM.Main.Fronts.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.PresentationsRenderer.h"
#include "LM.Profile.Themes.h"
#include "LM.ShowController.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.AlphaOutput.FMX.h"
#include "LMform.LayeredWindow.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LMframe.LivePreview.FMX.h"
#include "LMframe.PresentationPreview.FMX.h"
#include "OS.Power.h"
#include "System.Actions.h"
#include "System.Messaging.h"

namespace {

// Gives null when the output has no presentation window, so callers test the result before they
// use the renderer.
TkvPresentationsRenderer* LiveOutputRenderer(TForm_LiveOutput* W) {
  TkvPresentationWin* PW = OutputPresentationWin(W);
  return PW ? PW->Renderer() : nullptr;
}

// The output sends its pictures as NDI video (and so needs no window on screen).
bool SendsNDI(TForm_LiveOutput* W) {
  TkvPresentationsRenderer* R = LiveOutputRenderer(W);
  return R && R->EnableAirSend();
}

// Reads one switch from a theme's global style. A missing theme or property set counts as off.
bool ThemeSwitch(TkvPresentation* Theme, const String& Section, const String& Group, const String& Key) {
  const TkvPropertySet* Set = Theme ? Theme->GetGlobalStylePropertySet(Section, Group) : nullptr;
  return Set && ReadSettingBool(*Set, Key, false);
}

// Clears the flag when the scope ends, also on an exception.
struct TFlagScope {
  bool& Flag;
  // Sets the flag to true and later to false without remembering its former value. Two scopes on
  // the same flag must therefore not be nested, as the inner one would clear it for the outer.
  explicit TFlagScope(bool& AFlag) : Flag(AFlag) { Flag = true; }
  ~TFlagScope() { Flag = false; }
  // Copying is ruled out because the first copy to be destroyed would clear the flag while the
  // other scope still runs.
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;
};

}  // namespace

// ---------------------------------------------------------------------------
// Showing and hiding
// ---------------------------------------------------------------------------

bool TFormLumorasceneMain::GetLiveShowing() { return Action_ShowLiveOutput && Action_ShowLiveOutput->Checked(); }

void TFormLumorasceneMain::SetLiveShowing(bool Value) {
  // Turning the output off closes the options window's live preview first, when it shows one.
  if (!Value)
    if (IkvFormOptions* Options = ActiveOptionsForm(); Options && Options->TryCloseLivePreview()) return;
  // The check mark must be set first, since ShowOrHideLiveWindow reads the wanted state back from
  // it.
  if (Action_ShowLiveOutput) Action_ShowLiveOutput->SetChecked(Value);
  ShowOrHideLiveWindow();
}

void TFormLumorasceneMain::ShowOrHideLiveWindow() {
  if (!FFormLiveOutput) return;
  // Held until the method returns, so that z-order checks caused by showing and hiding several
  // windows do not interfere before the order is set below.
  TFlagScope Block(FBlockZOrderCheck);
  const bool Showing = GetLiveShowing();
  // The resource preview is muted while the output is on, and its sound returns when the output
  // goes off.
  if (auto* Preview = dynamic_cast<TFrame_PresentationPreview*>(Frame_ResourcePreview)) Preview->SetLiveMute(Showing);
  if (Showing) {
    OSPower().SetKeepAwake(true);
    // An output that sends NDI gets no window of its own here; the live preview window is shown
    // instead.
    if (SendsNDI(FFormLiveOutput)) {
      if (FFormLivePreview) FFormLivePreview->WantShow();
    } else {
      FFormLiveOutput->WantShow();
    }
    // Fold-back and alternate outputs are shown only when enabled, and not when they send NDI.
    if (FFoldBackEnabled && FFormFoldBackOutput && !SendsNDI(FFormFoldBackOutput)) FFormFoldBackOutput->WantShow();
    if (FAltEnabled && FFormAltOutput && !SendsNDI(FFormAltOutput)) FFormAltOutput->WantShow();
    // Stacking comes after the windows have been asked to show, so that the order also covers
    // those just added.
    UpdateLiveOutputZOrder();
    SetPreventDVDSpinDown(ThemeSwitch(TlmProfileThemes::GetTheme(ptcLive, pttNormal), u"C", u"Computer_Settings",
                                      u"Prevent_DVD_Spindown"));
  } else {
    // Undoes what showing the output switched on: the keep-awake request and the DVD spin-down
    // prevention.
    OSPower().SetKeepAwake(false);
    GetDVDList()->SetAntiSpinDown(false);
    // All four windows are hidden without regard to the enabled flags, so an output that was
    // disabled while it was showing disappears too.
    for (TForm_LiveOutput* W : {FFormLiveOutput, FFormAltOutput, FFormFoldBackOutput, FFormLivePreview})
      if (W) W->WantHide();
    UpdateLiveOutputZOrder();
  }
}

// ---------------------------------------------------------------------------
// Black and logo
// ---------------------------------------------------------------------------

TkvGoLiveState TFormLumorasceneMain::BlackLogoGoLiveState(bool Black, bool Logo, bool ControllerBlack,
                                                          bool ControllerLogo) {
  if (Black) return ControllerBlack ? lsNone : lsBlack;
  if (Logo) return ControllerLogo ? lsNone : lsLogo;
  // Reached only when neither is wanted. If the controller has both on, this call gives lsUnBlack,
  // and lsUnLogo can only come from a later call.
  if (ControllerBlack) return lsUnBlack;
  if (ControllerLogo) return lsUnLogo;
  return lsNone;
}

// Brings both outputs, then remote control, then the remote stream into line with the window's
// black and logo state. Both output windows must exist, even if the alternate one is disabled.
void TFormLumorasceneMain::ApplyBlackLogoState() {
  if (!FFormLiveOutput || !FFormAltOutput) return;
  const bool Black = IsBlackScreen();
  const bool Logo = IsLogoScreen();
  TkvGoLiveState LiveState = lsNone;
  // A logo this output cannot show counts as not wanted. If the controller is black and the wanted
  // state is such a logo, the result is lsUnBlack, not lsLogo.
  if (TkvShowController* C = OutputShowController(FFormLiveOutput))
    LiveState = BlackLogoGoLiveState(Black, Logo && FMainCanLogoScreen, C->BlackScreen(), C->LogoScreen());
  TkvGoLiveState AltState = lsNone;
  if (FAltEnabled)
    if (TkvShowController* C = OutputShowController(FFormAltOutput))
      AltState = BlackLogoGoLiveState(Black, Logo && AltCanLogoScreen(), C->BlackScreen(), C->LogoScreen());
  // One call carries both states, so the outputs change together. It is skipped when neither has a
  // step to take.
  if (LiveState != lsNone || AltState != lsNone) GoLiveSlide(LiveState, AltState, lsNone, nullptr, nullptr, nullptr);

  // Remote control follows: black, else a logo one of the outputs shows, else off.
  IlmRemoteControlFront& Remote = RemoteControlFront();
  if (Black)
    Remote.SetBlackScreen(true);
  else if (Logo && (FMainCanLogoScreen || AltCanLogoScreen()))
    Remote.SetLogoScreen(true);
  else if (Remote.BlackScreen())
    Remote.SetBlackScreen(false);
  else if (Remote.LogoScreen())
    Remote.SetLogoScreen(false);

  // Runs even when no state was sent, because the stream also depends on remote control being
  // active and on its live preview setting.
  ApplyRemoteStream();
}

void TFormLumorasceneMain::ApplyRemoteStream() {
  TkvPresentationsRenderer* R = LiveOutputRenderer(FFormLiveOutput);
  if (!R) return;
  // Worked out before the renderer is locked, which keeps the locked stretch down to the one
  // assignment.
  const bool Stream = WantRemoteStream();
  R->Lock();
  try {
    R->SetEnableRemoteStream(Stream);
  } catch (...) {
    // The lock has to be released on the error path as well, or the renderer would stay locked
    // after the exception is passed on.
    R->UnLock();
    throw;
  }
  R->UnLock();
}

bool TFormLumorasceneMain::WantRemoteStream() {
  IlmRemoteControlFront& Remote = RemoteControlFront();
  // The stream is held back during black and logo, so remote viewers are not sent the picture
  // behind them.
  return Remote.Active() && Remote.LivePreview() && !IsBlackScreen() && !IsLogoScreen();
}

void TFormLumorasceneMain::Timer_LiveTimer(TObject*) {
  if (!FFormLiveOutput) return;
  // The phase flips on each tick, whether or not the button blinks. The text is blank in one phase
  // and only while the output is on, so after switching off it is back by the next tick at the
  // latest.
  FFlashingLive = !FFlashingLive;
  if (!ToolButton_Live) return;
  if (FFlashingLive && ToolButton_Live->Enabled() && GetLiveShowing())
    ToolButton_Live->SetText(String());
  else
    ToolButton_Live->SetText(u"Live ");
}

// The output frame has no web tool bar of its own until the web browser is part of the
// program; the notice is kept until the output windows exist.
void TFormLumorasceneMain::WebReady() { FWantWebReady = !FFormLiveOutput; }

// ---------------------------------------------------------------------------
// Stacking
// ---------------------------------------------------------------------------

TFormLumorasceneMain::TLiveOutputStack TFormLumorasceneMain::LiveOutputStackOrder(bool OnTop,
                                                                                  const TLiveOutputStackWindows& W) {
  TLiveOutputStack S;
  // Absent windows are left out here, so the lists below can name each possible window without
  // testing it.
  auto Add = [&S](TCommonCustomForm* F) {
    if (F) S.TopFirst.push_back(F);
  };
  auto Outputs = [&] {
    // Each layered window is added just before its output, which puts it directly above that
    // output.
    Add(W.LiveLayered);
    Add(W.Live);
    Add(W.FoldBackLayered);
    Add(W.FoldBack);
    Add(W.AltLayered);
    Add(W.Alt);
  };
  if (OnTop) {
    if (W.LivePreview) {
      Add(W.LivePreview);
      S.Activate = W.LivePreview;
    } else {
      S.Activate = W.Live;
    }
    Outputs();
    Add(W.LiveAlpha);
    Add(W.AltAlpha);
    Add(W.Main);
  } else if (W.Live) {
    // The main window leads the list. A modal form is activated in its place but is not itself
    // part of the list. Without a live output the result stays empty.
    Add(W.Main);
    S.Activate = W.Modal ? W.Modal : W.Main;
    Add(W.LivePreview);
    Outputs();
    Add(W.LiveAlpha);
    Add(W.AltAlpha);
  }
  return S;
}

TFormLumorasceneMain::TLiveOutputStackWindows TFormLumorasceneMain::LiveOutputStackWindows() {
  auto Layered = [](TForm_LiveOutput* O) -> TCommonCustomForm* {
    return O && O->Frame_LiveOutput ? O->Frame_LiveOutput->LayeredForm() : nullptr;
  };
  auto Alpha = [](TForm_LiveOutput* O) -> TCommonCustomForm* { return O ? O->AlphaOutputForm() : nullptr; };
  TLiveOutputStackWindows W;
  W.Main = this;
  W.LivePreview = FFormLivePreview;
  W.Live = FFormLiveOutput;
  W.LiveLayered = Layered(FFormLiveOutput);
  W.FoldBack = FFormFoldBackOutput;
  W.FoldBackLayered = Layered(FFormFoldBackOutput);
  W.Alt = FFormAltOutput;
  W.AltLayered = Layered(FFormAltOutput);
  W.LiveAlpha = Alpha(FFormLiveOutput);
  W.AltAlpha = Alpha(FFormAltOutput);
  // The program's modal form on top, when one shows.
  TScreen* S = Screen();
  // Searches from the last form to the first and stops at the first modal one found. The main
  // window is left out, so it is never taken for its own dialog.
  for (int32_t I = S->FormCount() - 1; I >= 0 && !W.Modal; --I) {
    TCommonCustomForm* F = S->Forms(I);
    if (F != this && F->FormState().Contains(TFmxFormState::Modal)) W.Modal = F;
  }
  return W;
}

void TFormLumorasceneMain::SetLiveOutputOnTop(bool Value) {
  // An unchanged value returns early, which avoids needless restacking and activation.
  if (Value == FLiveOutputOnTop) return;
  FLiveOutputOnTop = Value;
  UpdateLiveOutputZOrder();
}

void TFormLumorasceneMain::UpdateLiveOutputZOrder() {
  TLiveOutputStack S = LiveOutputStackOrder(FLiveOutputOnTop, LiveOutputStackWindows());
  // The case of an empty stack, which arises when the outputs are not on top and there is no live
  // output.
  if (S.TopFirst.empty() && !S.Activate) return;
  // The activation this asks for comes back to FormActivationHandler, which must not restack
  // for it again (the window system may report one for every request).
  FZOrderActivating = S.Activate;
  // Without the window stack service the order cannot be set as a whole, so only the activation is
  // carried out.
  if (auto Stack = TPlatformServices::Current().GetPlatformService<IFMXWindowStackService>())
    Stack->RestackForms(S.TopFirst, S.Activate);
  else if (S.Activate)
    S.Activate->Activate();
}

// Returns whether painting was locked. The lock is refused until the main window has first been
// shown, and only a true result calls for a matching EndPaintLock.
bool TFormLumorasceneMain::BeginPaintLock() {
  if (!InitialShownMain()) return false;
  const TkvResourceContext Library = LibraryResourceSelectorType();
  if (Library == rSongOnline || Library == rMediaOnline) {
    // The online panes' web pages stop redrawing; there is no compositor queue to wait for.
    bool Locked = false;
    TkvSetRedrawMessage Msg(this, TkvSetRedrawFlag::Lock, &Locked);
    TMessageManager::DefaultManager().SendMessage(this, Msg);
  }
  LockPaint();
  return true;
}

void TFormLumorasceneMain::EndPaintLock() {
  // Repaints only when UnLockPaint returns true, so that an unlock that does not yet end the
  // locking causes no redraw.
  if (UnLockPaint()) Invalidate();
}

void TFormLumorasceneMain::LivePreviewTypeChange(TObject*) {
  if (!Action_ClearTextOnLiveOutput) return;
  TkvShowController* C = OutputShowController(FFormLiveOutput);
  TkvPresentation* P = C ? C->CurrentPresentation() : nullptr;
  // No controller or no presentation counts as ptNone, which disables the clear-text action below.
  const TkvPresentationType T = P ? P->PresentationType() : ptNone;
  Action_ClearTextOnLiveOutput->SetEnabled(T == ptSong || T == ptScripture || T == ptPresentation);
}

void TFormLumorasceneMain::LiveOutputShowHideGDIWin(TObject*) {
  if (Frame_LivePreview) Frame_LivePreview->UpdateThumbnailPreviewProps();
}

void TFormLumorasceneMain::UpdateLiveOutputZOrderEvent(TObject*) { UpdateLiveOutputZOrder(); }

// ---------------------------------------------------------------------------
// Wiring
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::BindLiveOutputActions() {
  // What keeping the system awake could not do goes to the troubleshooting log.
  OSSetPowerLogSink([](const String& Line) { TroubleshootingLog().AddListFromString(Line); });
  // The action is used here without a null test, so it must have been created before this method
  // is called.
  Action_ShowLiveOutput->SetCategory(u"Live");
  Action_ShowLiveOutput->SetCaption(u"Show Li&ve Output");
  // Toggling goes through SetLiveShowing, so menu, button and action share one path, including the
  // step that closes the options window's preview.
  Action_ShowLiveOutput->OnExecute = [this](TObject*) { SetLiveShowing(!GetLiveShowing()); };
  if (auto* Item = dynamic_cast<TMenuItem*>(FindComponent(u"MItem_ShowLiveOutput")))
    Item->SetAction(Action_ShowLiveOutput);
  // The Live button runs the action but keeps its own blinking text.
  if (ToolButton_Live) ToolButton_Live->OnClick = [this](TObject*) { Action_ShowLiveOutput->Execute(); };
  if (Timer_Live) Timer_Live->SetOnTimer([this](TObject* Sender) { Timer_LiveTimer(Sender); });
  if (Frame_LivePreview) Frame_LivePreview->OnTypeChange = [this](TObject* Sender) { LivePreviewTypeChange(Sender); };
}

void TFormLumorasceneMain::DockIconClick(TMainHookEvent& Event) {
  // Other events return with Handled untouched and remain open to other processing.
  if (Event.Kind != TMainHookEvent::hkDockIconClick) return;
  if (WindowState() == wsMinimized) SetWindowState(wsNormal);
  // The click counts as handled even if the window was not minimized and nothing had to be
  // restored.
  Event.Handled = true;
}

void TFormLumorasceneMain::BindLiveOutputWindows() {
  // Needs the output windows to exist already; a missing window or frame is skipped and gets no
  // handler. A request from any of the three restacks the whole set, not just its sender.
  for (TForm_LiveOutput* W : {FFormLiveOutput, FFormAltOutput, FFormFoldBackOutput})
    if (W && W->Frame_LiveOutput)
      W->Frame_LiveOutput->OnUpdateZOrder = [this](TObject* Sender) { UpdateLiveOutputZOrderEvent(Sender); };
  if (FFormLiveOutput && FFormLiveOutput->Frame_LiveOutput)
    FFormLiveOutput->Frame_LiveOutput->OnShowHideGDIWin = [this](TObject* Sender) { LiveOutputShowHideGDIWin(Sender); };
  // Delivers the notice kept from before the windows existed. With the live output now present,
  // WebReady clears the flag; without it, the flag stays set.
  if (FWantWebReady) WebReady();
}
