// The main window's output windows: their settings from the global themes, their creation
// and the live output's layers.
#include "LMform.LumorasceneMain.FMX.h"

#include <cmath>
#include <vector>

#include "FMX.Forms.h"
#include "KV.DVDList.Linux.h"
#include "KV.DVDUtils.Linux.h"
#include "KV.NewTekNDISend.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.Form.Options.Intf.h"
#include "LM.MessageAlerts.h"
#include "LM.NurseryAlerts.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.PresentationsRenderer.h"
#include "LM.ShowController.h"
#include "LM.ShowControllerShared.FMX.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LMframe.LivePreview.FMX.h"
#include "LMframe.PreviewOuput.FMX.h"
#include "LMframe.VideoControls.FMX.h"
#include "System.Actions.h"

namespace {

// Gives null when the window has no presentation window, so a caller tests one pointer before it
// touches the renderer.
TkvPresentationsRenderer* OutputRenderer(TForm_LiveOutput* W) {
  TkvPresentationWin* PW = OutputPresentationWin(W);
  return PW ? PW->Renderer() : nullptr;
}

// Each step of the path may be missing: a null window or a window without its frame gives null,
// and callers then skip the preview.
TFrame_PreviewOuput* OutputPreviewFrame(TForm_LiveOutput* W) {
  return W && W->Frame_LiveOutput ? W->Frame_LiveOutput->Frame_PreviewOuput : nullptr;
}

// The renderer locks of the windows, taken in the order given and given back in reverse when
// the scope ends (also on an exception), so that no render thread paints meanwhile.
class TRendererLocks {
 public:
  // Windows without a renderer are skipped, so the list may name outputs that do not exist yet.
  // Two scopes that lock the same windows must name them in the same order, or their threads could
  // wait for each other.
  explicit TRendererLocks(std::initializer_list<TForm_LiveOutput*> Windows) {
    try {
      for (TForm_LiveOutput* W : Windows)
        if (TkvPresentationsRenderer* R = OutputRenderer(W)) {
          R->Lock();
          FLocked.push_back(R);
        }
    } catch (...) {
      // The destructor does not run for an object whose constructor throws, so the locks taken so
      // far are given back here before the exception goes on.
      Release();
      throw;
    }
  }
  ~TRendererLocks() { Release(); }
  // A copy would unlock the same renderers a second time, so copying is ruled out.
  TRendererLocks(const TRendererLocks&) = delete;
  TRendererLocks& operator=(const TRendererLocks&) = delete;

 private:
  void Release() noexcept {
    // Each entry is dropped once it is unlocked, so a renderer is given back once per lock taken.
    while (!FLocked.empty()) {
      FLocked.back()->UnLock();
      FLocked.pop_back();
    }
  }
  std::vector<TkvPresentationsRenderer*> FLocked;
};

// A missing theme, a missing section and a missing Enabled value all count as switched off.
bool MonitorSettingEnabled(TkvPresentation* GlobalTheme, const String& Section) {
  if (!GlobalTheme) return false;
  const TkvPropertySet* Set = GlobalTheme->GetGlobalStylePropertySet(u"C", Section);
  return Set && ReadSettingBool(*Set, u"Enabled", false);
}

// The layer shows its first presentation under a copy of GlobalTheme.
void ShowLayer(TkvShowController* Layer, TkvPresentation* GlobalTheme) {
  // A layer without a presentation is left as it is. The caller has to pass a real GlobalTheme,
  // since it is read without a test below.
  TkvPresentation* P = Layer->GetPresentation(0);
  if (!P) return;
  // The copy is made among the presentation's own themes and with the global theme's type, so the
  // layer does not hang on the global theme itself. It is filled before the theme connection is
  // fixed, so the slides connect to finished settings.
  TkvPresentation* Theme = P->Themes()->CreatePresentation(GlobalTheme->PresentationType());
  Theme->Assign(GlobalTheme, true, false);
  {
    TkvLockScope<TkvPresentation> Lock(P);
    P->FixThemeConnection(true);
  }
  // A presentation without slides has no slide 0 to show, so it gets its theme but does not go
  // live.
  if (P->SlideCount() > 0) Layer->GoLive(lsSlide, P->Slides(0), false, true);
}

}  // namespace

// Turns one output's theme settings into window values. Name is the start of the section names:
// "Alt" reads Alt_Output_Monitor and Alt_Screen_Margins. GlobalTheme must not be null. The
// window's size is needed because margins are stored as fractions of it.
TFormLumorasceneMain::TOutputWindowSettings TFormLumorasceneMain::ReadOutputWindowSettings(TkvPresentation* GlobalTheme,
                                                                                           const String& Name,
                                                                                           float WindowWidth,
                                                                                           float WindowHeight) {
  TOutputWindowSettings R;
  // Stands in for a missing section, so the reads below need no null tests and fall back to their
  // defaults. It is declared at function level because Monitor and Margins may point to it until
  // the end.
  TkvPropertySet Empty;
  const TkvPropertySet* Monitor = GlobalTheme->GetGlobalStylePropertySet(u"C", Name + u"_Output_Monitor");
  if (!Monitor) Monitor = &Empty;
  R.NDI = ReadSettingBool(*Monitor, u"NewTek_Enabled", false);
  R.Format = ReadSettingInt(*Monitor, u"NewTek_Format", 0);
  if (R.NDI) {
    // Sent as video: the format's size from the desktop's corner, no monitor, no margins,
    // no alpha window.
    const TkvNewTekSettings S = TkvNewTekNDISend::FormatToSettings(R.Format);
    const TRectF Desktop = Screen()->DesktopRect();
    const int32_t Left = int32_t(std::lround(Desktop.Left));
    const int32_t Top = int32_t(std::lround(Desktop.Top));
    // Right and bottom are the corner plus the format's size: a desktop that starts at (-1280, 0)
    // and a 1920 by 1080 format give (-1280, 0, 640, 1080).
    R.CustomOutputRect = TRect(Left, Top, Left + S.xres, Top + S.yres);
    R.OutputMonitor = -1;
    R.ScreenMargins = TRect(0, 0, 0, 0);
    R.AlphaMonitor = 0;
    // Leaving here means that the stored position, monitor, margins and alpha monitor are not even
    // read while NDI is on.
    return R;
  }
  // The theme stores a position and a size, the rectangle wants edges: Left 100 and Width 800 give
  // a right edge of 900. Without a monitor section all four values are 0 and the rectangle is
  // empty.
  const int32_t Left = ReadSettingInt(*Monitor, u"Left", 0);
  const int32_t Top = ReadSettingInt(*Monitor, u"Top", 0);
  R.CustomOutputRect =
      TRect(Left, Top, Left + ReadSettingInt(*Monitor, u"Width", 0), Top + ReadSettingInt(*Monitor, u"Height", 0));
  R.OutputMonitor = ReadOutputMonitorSettings(*Monitor, String(), u"Monitor_Number", 0).OutputMonitor;
  const TkvPropertySet* Margins = GlobalTheme->GetGlobalStylePropertySet(u"C", Name + u"_Screen_Margins");
  if (!Margins) Margins = &Empty;
  // A margin is a fraction of the window's width for left and right and of its height for top and
  // bottom, rounded to whole pixels: 0.05 of a width of 1920 is 96, 0.025 of a height of 1080 is
  // 27. A missing value gives 0.
  auto Margin = [Margins](const Char* Key, float Size) {
    return int32_t(std::lround(double(Size) * ReadSettingFloat(*Margins, Key, 0)));
  };
  R.ScreenMargins = TRect(Margin(u"Left", WindowWidth), Margin(u"Top", WindowHeight), Margin(u"Right", WindowWidth),
                          Margin(u"Bottom", WindowHeight));
  // The alpha window's monitor comes from the same section as the main one, told apart by the
  // Alpha_ passed with the key.
  R.AlphaMonitor = ReadOutputMonitorSettings(*Monitor, u"Alpha_", u"Monitor_Number", 0).OutputMonitor;
  return R;
}

TForm_LiveOutput* TFormLumorasceneMain::CreateOutputWindow(TkvPresentation* GlobalTheme, const String& Caption,
                                                           const String& Name, TkvPresentationDisplayMode DisplayMode,
                                                           TkvPresentationDisplayType DisplayType,
                                                           TkvShowController* MasterShowController, int32_t Tag) {
  // The new window belongs to the application object, but FreeOutputWindows deletes it earlier. It
  // has to exist before the settings are read, because its own width and height scale the margins.
  TForm_LiveOutput* W = TForm_LiveOutput::CreateWithTag(Application(), Tag);
  W->SetCaption(Caption);
  const TOutputWindowSettings S = ReadOutputWindowSettings(GlobalTheme, Name, W->Width(), W->Height());
  W->SetScreenMargins(S.ScreenMargins);
  W->SetCustomOutputRect(S.CustomOutputRect);
  W->SetOutputMonitor(S.OutputMonitor);
  W->SetDisplayMode(DisplayMode);
  // Margins, rectangle, monitor and display mode are set before this call, so the window is
  // initialised with its final placement. MasterShowController is null for the live window, which
  // comes first, and the live controller for the other two.
  W->Init(DisplayType, MasterShowController);
  // A new window starts hidden. Whether it is shown is decided later, by OutputEnabledChanged for
  // the alternate and fold-back windows and by the show action for the live one.
  W->WantHide();
  W->SetAlphaMonitor(S.AlphaMonitor);
  if (TkvPresentationWin* PW = W->Frame_LiveOutput ? W->Frame_LiveOutput->PresentationWin() : nullptr)
    if (TkvPresentationsRenderer* Renderer = PW->Renderer()) {
      // The format is set before sending is switched on, and both happen under one lock, so the
      // renderer does not send in a format left from before. The catch gives the lock back when a
      // setter throws.
      Renderer->Lock();
      try {
        Renderer->SetAirSendFormat(S.Format);
        Renderer->SetEnableAirSend(S.NDI);
        // The remote stream goes to remote clients, and there are none without the remote
        // server.
        if (Name == u"Live") Renderer->SetEnableRemoteStream(false);
      } catch (...) {
        Renderer->UnLock();
        throw;
      }
      Renderer->UnLock();
    }
  return W;
}

// Reaches the nursery layer of the live window alone. Before the windows are created, or after
// they are freed, the text is dropped here.
void TFormLumorasceneMain::UpdateNurseryAlert(const String& AlertText) {
  if (!FFormLiveOutput || !FFormLiveOutput->Frame_LiveOutput) return;
  if (TkvPresentationWin* PW = FFormLiveOutput->Frame_LiveOutput->PresentationWin())
    if (TkvShowController* Nursery = PW->ShowControllerNursery()) Nursery->UpdateNurseryAlert(AlertText);
}

void TFormLumorasceneMain::SetPreventDVDSpinDown(bool Value) {
  // The wish is kept even while nothing is showing, but the DVD list is told to hold off spin-down
  // only when the wish and a showing live output come together.
  FPreventDVDSpinDown = Value;
  GetDVDList()->SetAntiSpinDown(Value && GetLiveShowing());
}

void TFormLumorasceneMain::SaveMainWindowPosition() { GetOptions()->SaveWinPos(u"Main_Window", this); }

TkvProfileOptionChangeFlags TFormLumorasceneMain::StoreProfileOptions() {
  return TlmProfileThemes::SaveProfileOptions();
}

void TFormLumorasceneMain::SaveListSettings() {
  // The schedule selector is stored through the options object, while the lists below save
  // themselves. Any of them may be missing and is then skipped.
  if (ScheduleSelector) GetOptions()->SaveScheduleSelectorSettings(*ScheduleSelector);
  for (TkvBaseSelector* List :
       {GetSongSelectorCtrl(), GetScriptureSelectorCtrl(), GetMediaSelectorCtrl(), GetPresentationSelectorCtrl(),
        GetThemeSelectorCtrl(), GetScriptureDownloadSelectorCtrl()})
    if (List) List->SaveSettings(nullptr);
}

void TFormLumorasceneMain::UpdateOptionsAction() {
  if (!Action_Options) return;
  Action_Options->SetCategory(u"Edit");
  Action_Options->SetCaption(u"&Options...");
  Action_Options->SetHint(u"Change the display and output options for the program");
  // The state is taken at the moment of the call, so this has to run again whenever the
  // availability of the options form changes.
  Action_Options->SetEnabled(FormOptionsAvailable());
}

// Picks the theme that OutputEnabledChanged hands over for the alternate copy of a live
// presentation. Web and PowerPoint presentations get null, that is no default theme; types not
// named here share the presentation theme.
TkvPresentation* TFormLumorasceneMain::GetDefaultAltTheme(TkvPresentationType PresentationType) {
  switch (PresentationType) {
    case ptSong: return FAltSongTheme;
    case ptScripture: return FAltScriptureTheme;
    case ptWeb:
    case ptPowerPoint: return nullptr;
    default: return FAltPresentationTheme;
  }
}

void TFormLumorasceneMain::ApplyOutputSettings() {
  // An existing live window means the outputs are already set up, so a repeated call changes
  // nothing. FreeOutputWindows clears the pointer, after which a new call builds them again.
  if (FFormLiveOutput) return;
  TkvPresentation* LiveGlobal = TlmProfileThemes::GetTheme(ptcLive, pttNormal);
  TkvPresentation* AltGlobal = TlmProfileThemes::GetTheme(ptcAlternate, pttNormal);
  TkvPresentation* FoldBackGlobal = TlmProfileThemes::GetTheme(ptcFoldBack, pttNormal);
  // The windows are made from the active profile's themes; without them there is nothing to
  // make them from yet.
  if (!LiveGlobal || !AltGlobal || !FoldBackGlobal) return;
  // Raised while the windows are being created and arranged. The small struct lowers it on each
  // way out, also when a step below throws.
  FBlockZOrderCheck = true;
  struct TUnblock {
    bool& Flag;
    ~TUnblock() { Flag = false; }
  } Unblock{FBlockZOrderCheck};

  // The live window must come first: its controller is the master passed to the alternate and
  // fold-back windows, and its frame and size feed their previews.
  FFormLiveOutput = CreateOutputWindow(LiveGlobal, u"Live Output", u"Live", dmLive, dtMain, nullptr, 1);
  // Asks to be told when the window is destroyed by someone else, so that this form can react to
  // it. FreeOutputWindows withdraws the request before it deletes the window.
  static_cast<TComponent*>(FFormLiveOutput)->FreeNotification(this);
  TkvShowController* LiveController = OutputShowController(FFormLiveOutput);
  if (LiveController) LiveController->OnSlideChange = [this](TObject* Sender) { LiveSlideChange(Sender); };
  FFormAltOutput = CreateOutputWindow(AltGlobal, u"Live Output", u"Alt", dmLive, dtAltOutput, LiveController, 2);
  static_cast<TComponent*>(FFormAltOutput)->FreeNotification(this);
  FFormFoldBackOutput =
      CreateOutputWindow(FoldBackGlobal, u"Foldback Output", u"FoldBack", dmFoldBack, dtFoldBack, LiveController, 3);
  static_cast<TComponent*>(FFormFoldBackOutput)->FreeNotification(this);

  // The fold-back and alternate windows' own previews mirror the live output.
  for (TForm_LiveOutput* W : {FFormFoldBackOutput, FFormAltOutput})
    if (TFrame_PreviewOuput* Preview = OutputPreviewFrame(W)) {
      Preview->SetFoldBackMode(true);
      Preview->SetOutputSize(FFormLiveOutput->OutputSize());
      Preview->SetFrameLiveOutput(FFormLiveOutput->Frame_LiveOutput);
    }
  // The alternate output runs a copy of the live presentation, so its controller is muted and its
  // media does not sound a second time.
  if (TkvShowController* Alt = OutputShowController(FFormAltOutput)) Alt->SetMute(true);

  FFormLiveOutput->SetMainForm(this);
  FFormFoldBackOutput->SetMainForm(this);
  BindLiveOutputWindows();

  // The sizes are handed out once all three windows exist, because the fold-back preview and the
  // live preview frame take theirs here too.
  UpdateOutputSizes();
  ApplyThemeDefaults(true);

  // The stored switches are applied after windows, sizes and themes are ready: enabling an output
  // copies the live presentation under a theme and needs the window's controller and renderer.
  AltEnabledChanged(MonitorSettingEnabled(AltGlobal, u"Alt_Output_Monitor"));
  FoldBackEnabledChanged(MonitorSettingEnabled(FoldBackGlobal, u"FoldBack_Output_Monitor"));

  // The live output opens by itself only if the user's setting asks for it and there is more than
  // one display; on a single display it stays closed.
  const TkvPropertySet* User = LiveGlobal->GetGlobalStylePropertySet(u"U", u"User_Settings");
  if (User && ReadSettingBool(*User, u"Show_Live_On_Startup", false) && Screen()->DisplayCount() > 1 &&
      Action_ShowLiveOutput)
    Action_ShowLiveOutput->Execute();

  if (Frame_LivePreview && Frame_LivePreview->Frame_VideoControls)
    Frame_LivePreview->Frame_VideoControls->SetInitialPlayBackAttributes(TkvPlayBackAttributes{pbaNextPrev});

  // The alert layers, in this order: live nursery, alternate nursery, live message, fold-back
  // message, alternate message. The nursery lists and the running message lists of each
  // output show through them.
  TkvPresentationWin* Live = OutputPresentationWin(FFormLiveOutput);
  TkvPresentationWin* Alt = OutputPresentationWin(FFormAltOutput);
  TkvPresentationWin* FoldBack = OutputPresentationWin(FFormFoldBackOutput);
  // A missing window, layer or theme skips that layer without disturbing the others. The layer is
  // live with its theme before the alert list gets it, so the text update that follows has a slide
  // to appear on.
  auto Nursery = [](TkvPresentationWin* W, TkvPresentation* Global, TkvAlertType AlertType) {
    TkvShowController* Layer = W ? W->ShowControllerNursery() : nullptr;
    if (!Layer || !Global) return;
    ShowLayer(Layer, Global);
    if (TkvNurseryAlerts* Alerts = GetNurseryAlerts(AlertType)) {
      Alerts->SetShowController(Layer);
      Alerts->UpdateNurseryText();
    }
  };
  // Works like the nursery helper, but the alert list is given a change handler instead of the
  // layer itself.
  auto Message = [](TkvPresentationWin* W, TkvPresentation* Global, TkvAlertType AlertType) {
    TkvShowController* Layer = W ? W->ShowControllerMessage() : nullptr;
    if (!Layer || !Global) return;
    ShowLayer(Layer, Global);
    TkvPresentation* P = Layer->GetPresentation(0);
    if (!P) return;
    // The handler keeps a bare pointer to the layer's presentation while the alert list is
    // process-wide. It must therefore be taken out before the window goes, which FreeOutputWindows
    // does.
    if (TkvMessageAlerts* Alerts = GetMessageAlerts(AlertType))
      Alerts->SetPresentationOnChanged(
          [P](TObject* Sender) { P->SetOrUpdateMessageAlerts(dynamic_cast<TkvMessageAlertsBase*>(Sender)); });
  };
  Nursery(Live, TlmProfileThemes::GetTheme(ptcLive, pttNursery), atLive);
  Nursery(Alt, TlmProfileThemes::GetTheme(ptcAlternate, pttNursery), atAlt);
  Message(Live, TlmProfileThemes::GetTheme(ptcLive, pttMessage), atLive);
  Message(FoldBack, TlmProfileThemes::GetTheme(ptcFoldBack, pttMessage), atFoldBack);
  Message(Alt, TlmProfileThemes::GetTheme(ptcAlternate, pttMessage), atAlt);
}

// The live output's size is the reference for all the lists and previews fed here, so this has to
// run again when that size changes. Without a live window nothing is touched.
void TFormLumorasceneMain::UpdateOutputSizes() {
  if (!FFormLiveOutput) return;
  const TRect S = FFormLiveOutput->OutputSize();
  if (FShowController) {
    FShowController->SetOutputSize(S);
    FShowController->SetTargetSize(S);
  }
  if (FShowControllerShared) {
    // The shared controller draws small pictures, 192 by 192, but keeps the live size as its
    // target, so slides are laid out for the real output.
    FShowControllerShared->SetOutputSize(TRect(0, 0, 192, 192));
    FShowControllerShared->SetTargetSize(S);
  }
  if (ScheduleSelector) ScheduleSelector->SetOutputSize(S);
  if (MediaSelector) MediaSelector->SetOutputSize(TRectF(S));
  for (TkvPresentationSelector* List : {PresentationSelector, ThemeSelector})
    if (List) List->SetOutputSize(S);
  if (TFrame_PreviewOuput* Preview = OutputPreviewFrame(FFormFoldBackOutput)) Preview->SetOutputSize(S);
  UpdateLiveFoldBackOutputButton();
}

// Brings the go-back button, the output selector and the live preview in line with the current
// state. It uses FAltEnabled and FFoldBackEnabled, so those must be set before the call.
void TFormLumorasceneMain::UpdateLiveFoldBackOutputButton() {
  TkvShowController* LiveController = OutputShowController(FFormLiveOutput);
  if (Action_GoBack) {
    Action_GoBack->SetEnabled(LiveController && LiveController->BookMarkActive());
    if (ToolBar_GoBackLeft) {
      ToolBar_GoBackLeft->SetVisible(Action_GoBack->Enabled());
      ToolBar_GoBackLeft->Position()->SetX(0);
    }
  }
  // An output that has been switched off cannot stay in the preview; clearing its flag makes the
  // choice below fall back to the live output.
  if (!FFoldBackEnabled) FPreviewingFoldBack = false;
  if (!FAltEnabled) FPreviewingAlt = false;
  // With no second output there is nothing to choose, so the plain label takes the selector
  // button's place.
  const bool Either = FAltEnabled || FFoldBackEnabled;
  if (ToolButton_LiveFoldBackOuputSelect) ToolButton_LiveFoldBackOuputSelect->SetVisible(Either);
  if (Label_LiveOutput) Label_LiveOutput->SetVisible(!Either);
  if (!Frame_LivePreview) return;
  // The playback controls stay tied to the live window even while the picture shown is that of the
  // fold-back or alternate output.
  if (FFormLiveOutput) Frame_LivePreview->SetPresentationWinControls(OutputPresentationWin(FFormLiveOutput));
  TForm_LiveOutput* Mirrored = FFormLiveOutput;
  String Text = u"Live Output";
  // Fold-back is tested first, so it wins if both flags are set.
  if (FPreviewingFoldBack) {
    Mirrored = FFormFoldBackOutput;
    Text = u"Foldback Output";
  } else if (FPreviewingAlt) {
    Mirrored = FFormAltOutput;
    Text = u"Alternate Output";
  }
  if (ToolButton_LiveFoldBackOuputSelect) ToolButton_LiveFoldBackOuputSelect->SetText(Text);
  if (Mirrored) {
    Frame_LivePreview->SetOutputSize(Mirrored->OutputSize());
    Frame_LivePreview->SetFrameLiveOutput(Mirrored->Frame_LiveOutput);
  }
  // Measured after the new text is in, because the layout width depends on it; a text 90 wide
  // gives a button 100 wide.
  if (ToolButton_LiveFoldBackOuputSelect)
    ToolButton_LiveFoldBackOuputSelect->SetWidth(ToolButton_LiveFoldBackOuputSelect->LayoutWidth() + 10);
  Frame_LivePreview->SetPreviewVisible(true);
}

void TFormLumorasceneMain::AltEnabledChanged(bool Value) {
  // Stored first, since the button update inside OutputEnabledChanged reads this field. It also
  // keeps the choice when there is no live window yet and that method returns at once.
  FAltEnabled = Value;
  OutputEnabledChanged(FFormAltOutput, TlmProfileThemes::GetTheme(ptcAlternate, pttNormal), true, Value);
}

void TFormLumorasceneMain::FoldBackEnabledChanged(bool Value) {
  FFoldBackEnabled = Value;
  OutputEnabledChanged(FFormFoldBackOutput, TlmProfileThemes::GetTheme(ptcFoldBack, pttNormal), false, Value);
}

// Switches one secondary output on or off: puts a copy of the live presentation or a black slide
// on its controller, sets its renderer and shows or hides its window. Alt selects the default
// alternate theme and the logo update.
void TFormLumorasceneMain::OutputEnabledChanged(TForm_LiveOutput* Window, TkvPresentation* GlobalTheme, bool Alt,
                                                bool Value) {
  if (!FFormLiveOutput) return;
  UpdateLiveFoldBackOutputButton();
  TkvShowController* Controller = OutputShowController(Window);
  TkvPresentationsRenderer* Renderer = OutputRenderer(Window);
  if (Controller && Renderer) {
    // All three renderers are held, not just the changed one, because the live presentation is
    // read and copied while this window's slide is replaced.
    TRendererLocks Locks{FFormLiveOutput, FFormFoldBackOutput, FFormAltOutput};
    // The black presentation is made once per controller and reused on later switches.
    if (!Controller->BlackPresentation())
      Controller->SetBlackPresentation(CreateEmptyBlackPresentation(Controller, nullptr));
    TkvPresentation* Black = Controller->BlackPresentation();
    // While an options form is open the slides on the output are left alone; only the renderer and
    // the window's visibility follow the switch.
    const bool OptionsOpen = ActiveOptionsForm() != nullptr;
    if (Value) {
      Renderer->SetEnabled(true);
      if (!OptionsOpen) {
        TkvShowController* LiveController = OutputShowController(FFormLiveOutput);
        TkvPresentation* LivePresentation = LiveController ? LiveController->CurrentPresentation() : nullptr;
        if (LivePresentation) {
          // The output gets its own copy instead of sharing the live presentation, so it can carry
          // another theme. The slide number is carried over before the copy's current slide is
          // taken: with slide 4 live, the copy also starts on slide 4.
          TkvPresentation* Copy = Controller->AddPresentationQuick(
              LivePresentation, GlobalTheme, Alt ? GetDefaultAltTheme(LivePresentation->PresentationType()) : nullptr);
          Copy->SetCurrentSlideNum(LivePresentation->CurrentSlideNum());
          Controller->SetCurrentSlide(Copy->CurrentSlide());
        } else {
          Controller->SetCurrentSlide(Black->CurrentSlide());
        }
      }
      // An output that sends over NDI has no window on a monitor, so it stays hidden even while
      // the live output is showing.
      if (GetLiveShowing() && !Renderer->EnableAirSend())
        Window->WantShow();
      else
        Window->WantHide();
    } else {
      // Black goes in before the renderer is switched off, so the controller does not hold an old
      // slide while the output is disabled.
      if (!OptionsOpen) Controller->SetCurrentSlide(Black->CurrentSlide());
      Renderer->SetEnabled(false);
      if (GetLiveShowing()) Window->WantHide();
    }
  }
  if (Alt) UpdateLogoAvailability();
}

void TFormLumorasceneMain::FontFallbacksChanged() {
  for (TForm_LiveOutput* W : {FFormLiveOutput, FFormAltOutput, FFormFoldBackOutput})
    if (TkvShowController* C = OutputShowController(W)) C->FontFallbacksChanged();
}

void TFormLumorasceneMain::FormCloseQuery(TObject*, bool& CanClose) {
  // The schedule gets its chance to close first. If it is still modified afterwards, closing is
  // refused and none of the shutdown below has happened.
  if (Action_ScheduleClose) Action_ScheduleClose->Execute();
  CanClose = !(ScheduleSelector && ScheduleSelector->Modified());
  if (!CanClose) return;
  // From here closing is certain. The preview goes first because it mirrors the live output; then
  // animation is paused, rendering stopped and the frame taken down, so nothing paints into a
  // frame being dismantled.
  if (Frame_LivePreview) Frame_LivePreview->SetPreviewVisible(false);
  if (TkvPresentationsRenderer* R = OutputRenderer(FFormLiveOutput)) {
    R->PauseAnimation();
    R->StopRendering();
  }
  if (FFormLiveOutput && FFormLiveOutput->Frame_LiveOutput) FFormLiveOutput->Frame_LiveOutput->DeInit();
}

void TFormLumorasceneMain::FormActivate(TObject*) {
  // Activation comes each time the window gets the focus, but one inhibitor is enough. The
  // reference in the field keeps it alive.
  if (FInitialActivated) return;
  FAutoPlayInhibitor = Ref<IInterface>(new TAutoPlayInhibitor());
  FInitialActivated = true;
}

void TFormLumorasceneMain::FreeOutputWindows() {
  // The process-wide alert lists outlive the windows: they let go of the layers first.
  for (TkvAlertType T : {atLive, atAlt})
    if (TkvNurseryAlerts* Alerts = GetNurseryAlerts(T)) Alerts->SetShowController(nullptr);
  for (TkvAlertType T : {atLive, atFoldBack, atAlt})
    if (TkvMessageAlerts* Alerts = GetMessageAlerts(T)) Alerts->SetPresentationOnChanged(nullptr);
  // The preview lets go of the frame and the presentation window while both still exist; otherwise
  // it would keep pointers to deleted objects.
  if (Frame_LivePreview) {
    Frame_LivePreview->SetPreviewVisible(false);
    Frame_LivePreview->SetFrameLiveOutput(nullptr);
    Frame_LivePreview->SetPresentationWinControls(nullptr);
  }
  // The live window goes last because its controller is the master of the other two. Each field is
  // cleared before the delete, so code that runs during destruction finds null and not a
  // half-destroyed window.
  for (TForm_LiveOutput** W : {&FFormFoldBackOutput, &FFormAltOutput, &FFormLiveOutput}) {
    TForm_LiveOutput* F = *W;
    *W = nullptr;
    if (!F) continue;
    // Without this the window's destructor would notify this form about a deletion it is carrying
    // out itself.
    F->RemoveFreeNotification(this);
    delete F;
  }
}
