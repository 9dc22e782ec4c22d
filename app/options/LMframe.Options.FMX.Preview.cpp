// TFrame_Options: the preview that follows the page (sample slide, simulated output size and
// margins, sample alerts), the output settings pushed onto the real output window, and the
// live preview on that window.
#include "LMframe.Options.FMX.h"

#include <cmath>

#include "FMX.Forms.h"
#include "FMX.TabControl.h"
#include "KV.NewTekNDISend.h"
#include "KV.Types.h"
#include "KVctrl.SpinBox.FMX.h"
#include "LM.MessageAlerts.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.PresentationsRenderer.h"
#include "LM.PresentationsShared.h"
#include "LM.ShowController.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "System.ResStrings.h"
#include "mainIntf.h"

namespace {

// Shown by the nursery sample in the preview and, during a live preview, by the nursery layer of
// the real output, so both places show the same text.
constexpr TResStringRec SSampleNurseryAlert{u"SSampleNurseryAlert", u"12, 5"};

// The preview box.
constexpr int32_t cPreviewWidth = 160;
constexpr int32_t cPreviewHeight = 120;

// The renderer's lock-output flag set for a scope (see LockPreviewOutput).
class TPreviewOutputLock {
 public:
  // FSaved keeps the value LockPreviewOutput returned and the destructor hands it back, which lets
  // scopes nest: UpdatePreview holds one lock while UpdatePreviewTarget opens and closes another
  // inside it.
  explicit TPreviewOutputLock(TFrame_Options* F) : FFrame(F), FSaved(F->LockPreviewOutput()) {}
  ~TPreviewOutputLock() { FFrame->UnLockPreviewOutput(FSaved); }
  TPreviewOutputLock(const TPreviewOutputLock&) = delete;
  TPreviewOutputLock& operator=(const TPreviewOutputLock&) = delete;

 private:
  TFrame_Options* FFrame;
  bool FSaved;
};

// The presentation window's lock and update batch for a scope; nothing without one.
class TPresentationWinLock {
 public:
  explicit TPresentationWinLock(TkvPresentationWin* W) : FWin(W) {
    if (FWin) {
      FWin->Lock();
      FWin->BeginUpdate();
    }
  }
  ~TPresentationWinLock() {
    if (FWin) {
      // Unwinds in the reverse order of the constructor, so the update batch ends while the window
      // is still locked.
      FWin->EndUpdate();
      FWin->UnLock();
    }
  }
  TPresentationWinLock(const TPresentationWinLock&) = delete;
  TPresentationWinLock& operator=(const TPresentationWinLock&) = delete;

 private:
  TkvPresentationWin* FWin;
};

// The defaults, disabled and format 0, are what callers see when no theme or no settings section
// exists.
struct TNDISetting {
  bool Enabled = false;
  int32_t Format = 0;
};

// Section is the output's monitor prefix and is looked up in the theme's "C" group. A null theme
// or a section that is not there gives the defaults, so callers need no check of their own.
TNDISetting ReadNDI(TkvPresentation* Theme, const String& Section) {
  TNDISetting R;
  const TkvPropertySet* Set = Theme ? Theme->GetGlobalStylePropertySet(u"C", Section) : nullptr;
  if (!Set) return R;
  R.Enabled = ReadSettingBool(*Set, u"NewTek_Enabled", false);
  R.Format = ReadSettingInt(*Set, u"NewTek_Format", 0);
  return R;
}

void InvalidateCurrentSlide(TkvPresentation* P) {
  // Null is accepted because the nursery and message samples are passed in without a test.
  if (!P) return;
  if (TkvSlide* S = P->CurrentSlide()) S->InvalidateTextStyles();
}

// A deep copy of P made inside a load batch, handed to SC's list.
TkvPresentation* HandOverCopy(TkvShowController* SC, TkvPresentation* P) {
  // Until TakePresentation is called the copy belongs to this function, so a failed Assign has to
  // close the load batch, delete the copy and pass the exception on.
  auto* Copy = new TkvPresentation(nullptr, P->PresentationType());
  Copy->BeginLoad();
  try {
    Copy->Assign(P, true, false);
  } catch (...) {
    Copy->EndLoad();
    delete Copy;
    throw;
  }
  Copy->EndLoad();
  // Callers keep the pointer that TakePresentation returns, not the local one.
  return SC->TakePresentation(Copy);
}

// Presentation carries its own copies of themes. The one matching Theme is found by both UID and
// RevUID, and null comes back when anything needed for the search is absent.
TkvPresentation* FindThemeCopy(TkvPresentation* Presentation, TkvPresentation* Theme) {
  if (!Presentation || !Theme || !Presentation->Themes()) return nullptr;
  return Presentation->Themes()->FindPresentationByUID(Theme->UID(), Theme->RevUID());
}

}  // namespace

// --- Preview ------------------------------------------------------------------------------------

TkvSlide* TFrame_Options::PickSampleSlide() {
  // Returns null when there is no sample presentation or it has no slide with the chosen UID, so
  // callers must cope with null.
  if (!FPrevPresentation) return nullptr;
  IkvFormOptions* W = ActiveOptionsForm();
  // The options window's context wins; the frame's own is used only when no window is active.
  const TkvPreviewContext Context = W ? W->GetPreviewContext() : PreviewContext();
  // SONG is also the fallback: a fold-back page keeps it in the presentation and transition
  // contexts.
  const char16_t* UID = u"SONG";
  switch (Context) {
    case pcScripture:
      // The sample passage is rebuilt from this page's settings first.
      CreateScripturePreview();
      UID = u"SCRIPTURE";
      break;
    case pcPresentation:
      if (FOptionType != fotFoldBack) UID = u"PRESENTATION";
      break;
    case pcTransition:
      // The second transition is previewed from TRANSITION1 to SCRIPTURE, so FTran2 decides which
      // of the two slides is current.
      if (FOptionType != fotFoldBack) UID = FTran2 ? u"SCRIPTURE" : u"TRANSITION1";
      break;
    case pcSong: break;
  }
  return FPrevPresentation->FindSlideByUID(UID);
}

void TFrame_Options::UpdatePreview() {
  // A transition preview still under way is reset before another slide is chosen.
  ResetTransitionPreview();
  TkvSlide* Slide = PickSampleSlide();
  FPreviewSlide = Slide;
  // Cleared on each pass and set again only in the Alerts branch below; the last line of this
  // method uses it to show or hide the sample alerts.
  FAlertsTabShown = false;
  {
    TPreviewOutputLock Lock(this);
    const bool Active = IsActiveTab();
    // Only the visible tab of the active page is reloaded. Other tabs get their values when an
    // update finds them showing.
    if (Active && TabControl_Main) {
      TTabItem* Tab = TabControl_Main->ActiveTab();
      if (Tab == TabItem_General) {
        LoadOutputPage();
      } else if (Tab == TabItem_Song) {
        LoadSongPage();
      } else if (Tab == TabItem_Scripture) {
        LoadScripturePage();
      } else if (Tab == TabItem_Presentation) {
        LoadPresentationPage();
      } else if (Tab == TabItem_Alerts) {
        LoadAlertsPage();
        FAlertsTabShown = true;
      } else if (Tab == TabItem_Transitions) {
        LoadTransitionPage();
      }
    }
    // Runs after the page load because, without NDI, it takes the target rectangle from the
    // General page's position boxes.
    UpdatePreviewTarget();
    if (TkvShowController* SC = PreviewMain()) SC->SetCurrentSlide(Slide);
    if (Active) {
      if (IkvFormOptions* W = ActiveOptionsForm()) W->ShowPreview(FOptionType);
      if (TkvShowController* SC = PreviewMain()) SC->Invalidate();
    }
    // The real output holds a separate presentation, so the slide is matched by UID instead of by
    // pointer. The index counts from 0 and the slide number from 1: the slide at index 2 becomes
    // number 3.
    if (FPreviewLiveOutput && Slide && FPrevPresentation) {
      TkvShowController* Out = OutputController(0);
      if (TkvPresentation* P = Out ? Out->CurrentPresentation() : nullptr)
        P->SetCurrentSlideNum(FPrevPresentation->IndexOfSlideByUID(Slide->UID()) + 1);
    }
  }
  // Done after the preview lock's scope has closed, and only for an enabled output.
  if (FOutputEnabled && FMessageAlerts) FMessageAlerts->SetVisible(FAlertsTabShown);
}

void TFrame_Options::UpdatePreviewTarget() {
  if (!FFramePreviewOutput || !FPrevGlobalTheme) return;
  const TNDISetting NDI = ReadNDI(FPrevGlobalTheme, FOutputMonitorPrefix);
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  // With NDI the size comes from the chosen format and the desktop supplies only the left and top
  // position.
  if (NDI.Enabled) {
    const TRectF Desktop = Screen()->DesktopRect();
    Left = int32_t(std::lround(Desktop.Left));
    Top = int32_t(std::lround(Desktop.Top));
    const TkvNewTekSettings S = TkvNewTekNDISend::FormatToSettings(NDI.Format);
    Width = S.xres;
    Height = S.yres;
  } else {
    // The rectangle the General page's position boxes show (the monitor's or the custom one).
    auto Box = [](const TkvSpinBox* B) { return B ? int32_t(std::lround(B->Value())) : 0; };
    // A box that does not exist counts as 0, so missing controls give an empty rectangle instead
    // of a crash.
    Left = Box(SpinEdit_CustomLeft);
    Top = Box(SpinEdit_CustomTop);
    Width = Box(SpinEdit_CustomWidth);
    Height = Box(SpinEdit_CustomHeight);
  }
  // Stored before UpdatePreviewMargins runs, since that method works from these two fields and not
  // from the spin boxes.
  FTargetWidth = Width;
  FTargetHeight = Height;
  {
    TPreviewOutputLock Lock(this);
    // TRect takes edges, not sizes: left 1920 with width 1280 gives a right edge of 3200.
    FFramePreviewOutput->SetTargetSize(TRect(Left, Top, Left + Width, Top + Height));
    if (IsActiveTab() || ShowDefaultPreview()) UpdatePreviewMargins();
    // The output size may have changed, so the current slide of each sample has its text styles
    // invalidated while output is still locked.
    InvalidateCurrentSlide(FPrevPresentation);
    InvalidateCurrentSlide(FPrevNurseryPresentation);
    InvalidateCurrentSlide(FPrevMessagePresentation);
  }
  // The nursery and message samples are refreshed here only for the live output's page.
  if (FOptionType == fotLive) {
    if (TkvShowController* SC = PreviewNursery()) SC->UpdateNurseryAlert(LoadResString(SSampleNurseryAlert));
    if (FPrevMessagePresentation) FPrevMessagePresentation->SetOrUpdateMessageAlerts(FMessageAlerts.get());
  }
}

void TFrame_Options::UpdatePreviewMargins() {
  if (!FFramePreviewOutput || !FPrevGlobalTheme) return;
  // Margins are computed for the active page with its output enabled, or when the default preview
  // is shown; otherwise the former margins stay.
  if (!((IsActiveTab() && FOutputEnabled) || ShowDefaultPreview())) return;
  TRect R(0, 0, 0, 0);
  // Side by side, picture and alpha share the width, so the content gets half of it: a 3840 by
  // 1080 target is previewed as 1920 by 1080.
  const int32_t ContentWidth = FAlphaSideBySide ? FTargetWidth / 2 : FTargetWidth;
  FitSizeCentered(R, cPreviewWidth, cPreviewHeight, ContentWidth, FTargetHeight, false, 2);
  if (IkvFormOptions* W = ActiveOptionsForm()) W->SetPreviewAspect(TRectF(R));
  TRect Margins(0, 0, 0, 0);
  // With NDI enabled the margins stay at zero, and the call at the end still runs to clear any set
  // earlier.
  if (!ReadNDI(FPrevGlobalTheme, FOutputMonitorPrefix).Enabled) {
    if (const TkvPropertySet* Set = FPrevGlobalTheme->GetGlobalStylePropertySet(u"C", FOptionPrefix + u"_Screen_Margins")) {
      auto Px = [Set](const char16_t* Key, int32_t Size) {
        // Measured against the fitted preview rectangle, not the real output, so margins keep
        // their proportion in the small box. Left and Right scale with its width, Top and Bottom
        // with its height.
        return int32_t(std::lround(TargetValToPixels(Size, ReadSettingFloat(*Set, Key, 0))));
      };
      // This TRect holds four separate insets, not the corners of a rectangle.
      Margins = TRect(Px(u"Left", R.Width()), Px(u"Top", R.Height()), Px(u"Right", R.Width()),
                      Px(u"Bottom", R.Height()));
    }
  }
  FFramePreviewOutput->SetScreenMargins(Margins);
}

void TFrame_Options::MessageAlertsChanged(TObject* Sender) {
  auto* Alerts = dynamic_cast<TkvMessageAlerts*>(Sender);
  // A sender of another type, or none, falls back to the frame's own alerts.
  if (!Alerts) Alerts = FMessageAlerts.get();
  if (FPrevMessagePresentation) FPrevMessagePresentation->SetOrUpdateMessageAlerts(Alerts);
  if (FScreenMessagePresentation) FScreenMessagePresentation->SetOrUpdateMessageAlerts(Alerts);
}

void TFrame_Options::UpdateSampleMessageAlerts() {
  if (!PreviewMessage()) return;
  if (FPrevMessagePresentation) FPrevMessagePresentation->SetOrUpdateMessageAlerts(FMessageAlerts.get());
  // The screen copy is updated only when its theme copy was found, which is the case only during a
  // live preview.
  if (FScreenMessageGlobalTheme && FScreenMessagePresentation)
    FScreenMessagePresentation->SetOrUpdateMessageAlerts(FMessageAlerts.get());
}

void TFrame_Options::UpdateSampleNurseryAlert() {
  TkvShowController* SC = PreviewNursery();
  if (!SC) return;
  SC->UpdateNurseryAlert(LoadResString(SSampleNurseryAlert));
  if (FScreenNurseryGlobalTheme)
    if (TkvShowController* Out = OutputController(1)) Out->UpdateNurseryAlert(LoadResString(SSampleNurseryAlert));
}

// --- The real output window ---------------------------------------------------------------------

void TFrame_Options::ApplyOutputWindow(TkvPresentation* T) {
  // Does nothing outside a live preview. EndLivePreview relies on this and clears the flag only
  // after its own call here.
  if (!FPreviewLiveOutput || !FFormOutput || !T) return;
  TFrame_LiveOutput* Frame = FFormOutput->Frame_LiveOutput;
  TkvPresentationWin* Win = Frame ? Frame->PresentationWin() : nullptr;
  TkvPresentationsRenderer* Renderer = Win ? Win->Renderer() : nullptr;
  IkvMain* Main = MainIntf();
  // T belongs to the preview, whose locks come before the real output's (the write paths take
  // the preview's renderer and controller first): every value is read from T while the real
  // output's window is not locked.
  const TNDISetting NDI = ReadNDI(T, FOutputMonitorPrefix);
  // Read with a size of 0 by 0 because only the rectangle and the monitor are used from this
  // result; the margins come from the second read.
  const auto First = TFormLumorasceneMain::ReadOutputWindowSettings(T, FOptionPrefix, 0, 0);
  bool Enabled = false;
  if (Main) {
    const TkvPropertySet* Set = T->GetGlobalStylePropertySet(u"C", FOutputMonitorPrefix);
    Enabled = Set && ReadSettingBool(*Set, u"Enabled", false);
  }
  {
    TPresentationWinLock Lock(Win);
    // NDI and the window exclude each other: the window is hidden and the format is set before
    // sending is switched on.
    if (NDI.Enabled) {
      FFormOutput->WantHide();
      if (Renderer) {
        Renderer->SetAirSendFormat(NDI.Format);
        Renderer->SetEnableAirSend(true);
      }
    } else if (Renderer) {
      Renderer->SetEnableAirSend(false);
    }
    // Rectangle and monitor first; the margins are fractions of the window's size after that.
    FFormOutput->SetCustomOutputRect(First.CustomOutputRect);
    FFormOutput->SetOutputMonitor(First.OutputMonitor);
  }
  // Read again once the window has its new rectangle and monitor, because Width and Height now
  // give the size the margins refer to. The lock is released in between for the reason given
  // above.
  const auto Settings =
      TFormLumorasceneMain::ReadOutputWindowSettings(T, FOptionPrefix, FFormOutput->Width(), FFormOutput->Height());
  {
    TPresentationWinLock Lock(Win);
    FFormOutput->SetScreenMargins(Settings.ScreenMargins);
    // The window is shown only if live output is already showing and this page's output is
    // enabled, so changing settings does not start the output.
    if (!NDI.Enabled && Main && Main->GetLiveShowing() && FOutputEnabled) FFormOutput->WantShow();
    if (FOptionType != fotFoldBack) FFormOutput->SetAlphaMonitor(Settings.AlphaMonitor);
    if (Main) {
      if (FOptionType == fotFoldBack) Main->SetFoldBackEnabled(Enabled);
      if (FOptionType == fotAlt) Main->SetAltEnabled(Enabled);
    }
  }
  if (Main) Main->UpdateLiveFoldBackOutputButton();
}

// --- Live preview -------------------------------------------------------------------------------

void TFrame_Options::FindScreenElements() {
  // A theme, slide or element that is absent gives null, so the fields below may each be null and
  // must be tested before use.
  auto Element = [this](const char16_t* SlideUID, const char16_t* ElementUID) -> TkvSlideElement* {
    TkvSlide* S = FScreenGlobalTheme ? FScreenGlobalTheme->FindSlideByUID(SlideUID) : nullptr;
    return S ? S->FindElementByUID(ElementUID) : nullptr;
  };
  FScreenThemeSlide = FScreenGlobalTheme ? FScreenGlobalTheme->FindSlideByUID(u"MASTER") : nullptr;
  FScreenDefaultElement = Element(u"MASTER", u"CONTENT");
  FScreenSongElement = Element(u"SONG", u"CONTENT_SONG");
  FScreenCopyrightElement = Element(u"SONG", u"COPYRIGHT");
  FScreenScriptureElement = Element(u"SCRIPTURE", u"CONTENT_SCRIPTURE");
  FScreenTitleElement = Element(u"PRESENTATION", u"TITLE");
  FScreenSubTitleElement = Element(u"PRESENTATION", u"SUBTITLE");
  FScreenPresentationElement = Element(u"PRESENTATION", u"CONTENT_PRESENTATION");
  FScreenNextItemElement = Element(u"MASTER", u"NEXT_SLIDE");
  FScreenClockElement = Element(u"MASTER", u"FOLDBACK_CLOCK");
  FScreenSIElement = Element(u"MASTER", u"FOLDBACK_SI");
}

void TFrame_Options::ClearScreenFields() {
  // Only drops the pointers. EndLivePreview marks the presentations as deleted first, since after
  // this nothing here can reach them.
  FScreenPresentation = FScreenNurseryPresentation = FScreenMessagePresentation = nullptr;
  FScreenGlobalTheme = FScreenNurseryGlobalTheme = FScreenMessageGlobalTheme = nullptr;
  FScreenThemeSlide = nullptr;
  FScreenDefaultElement = FScreenSongElement = FScreenScriptureElement = FScreenTitleElement = nullptr;
  FScreenSubTitleElement = FScreenPresentationElement = FScreenCopyrightElement = nullptr;
  FScreenNurseryAlertElement = FScreenMessageAlertElement = nullptr;
  FScreenNextItemElement = FScreenClockElement = FScreenSIElement = nullptr;
}

void TFrame_Options::StartLivePreview() {
  // A second call while the preview runs is ignored; otherwise the saved black and logo
  // presentations would be overwritten by their copies.
  if (FPreviewLiveOutput) return;
  TkvShowController* Out = OutputController(0);
  if (!Out || !FPrevPresentation) return;
  ResetTransitionPreview();
  // Set before the work below because ApplyOutputWindow returns at once without it.
  FPreviewLiveOutput = true;

  // The originals are remembered for EndLivePreview, and the output works with copies until then.
  FScreenBlackSav = Out->BlackPresentation();
  FScreenLogoSav = Out->LogoPresentation();
  if (FScreenBlackSav) Out->SetBlackPresentation(HandOverCopy(Out, FScreenBlackSav));
  if (FScreenLogoSav) Out->SetLogoPresentation(HandOverCopy(Out, FScreenLogoSav));

  const String NurseryText = LoadResString(SSampleNurseryAlert);
  // Controller 0 is the main output, 1 the nursery layer and 2 the message layer.
  if (TkvShowController* SC = OutputController(1); SC && FPrevNurseryPresentation) {
    FScreenNurseryPresentation = SC->AddPresentationQuick(FPrevNurseryPresentation, FPrevNurseryGlobalTheme, nullptr);
    if (FScreenNurseryPresentation && FScreenNurseryPresentation->SlideCount() > 0)
      SC->GoLive(lsOptions, FScreenNurseryPresentation->Slides(0), true, true);
    // The screen works on its own theme copy. Later edits must be written to that copy as well as
    // to the preview's theme to appear on the output.
    FScreenNurseryGlobalTheme = FindThemeCopy(FScreenNurseryPresentation, FPrevNurseryGlobalTheme);
    FScreenNurseryAlertElement = FScreenNurseryGlobalTheme && FScreenNurseryGlobalTheme->SlideCount() > 0
                                     ? FScreenNurseryGlobalTheme->Slides(0)->FindElementByUID(u"NURSERY_ALERT")
                                     : nullptr;
    SC->UpdateNurseryAlert(NurseryText);
  }
  if (TkvShowController* SC = OutputController(2); SC && FPrevMessagePresentation) {
    FScreenMessagePresentation = SC->AddPresentationQuick(FPrevMessagePresentation, FPrevMessageGlobalTheme, nullptr);
    if (FScreenMessagePresentation && FScreenMessagePresentation->SlideCount() > 0)
      SC->GoLive(lsOptions, FScreenMessagePresentation->Slides(0), true, true);
    FScreenMessageGlobalTheme = FindThemeCopy(FScreenMessagePresentation, FPrevMessageGlobalTheme);
    FScreenMessageAlertElement = FScreenMessageGlobalTheme && FScreenMessageGlobalTheme->SlideCount() > 0
                                     ? FScreenMessageGlobalTheme->Slides(0)->FindElementByUID(u"MESSAGE_ALERT")
                                     : nullptr;
    if (FScreenMessagePresentation) FScreenMessagePresentation->SetOrUpdateMessageAlerts(FMessageAlerts.get());
  }

  if (FOptionType == fotFoldBack)
    FScreenPresentation = HandOverCopy(Out, FPrevPresentation);
  else
    FScreenPresentation = Out->AddPresentationQuick(FPrevPresentation, FPrevGlobalTheme, nullptr);
  if (FScreenPresentation) {
    // Starts the output on the slide the preview shows, matched by UID. No current slide or no
    // match gives the first one, and the count test below keeps an empty or shorter presentation
    // from being indexed.
    int32_t Index = 0;
    if (TkvShowController* SC = PreviewMain())
      if (TkvSlide* S = SC->CurrentSlide()) Index = FPrevPresentation->IndexOfSlideByUID(S->UID());
    if (Index < 0) Index = 0;
    if (FScreenPresentation->SlideCount() > Index)
      Out->GoLive(lsOptions, FScreenPresentation->Slides(Index), true, true);
  }
  // Must come before FindScreenElements, which searches this theme for each of its elements.
  FScreenGlobalTheme = FindThemeCopy(FScreenPresentation, FPrevGlobalTheme);
  FindScreenElements();

  ApplyOutputWindow(FPrevGlobalTheme);
  if (IkvFormOptions* W = ActiveOptionsForm()) W->UpdatePreview();
}

void TFrame_Options::EndLivePreview() {
  if (!FPreviewLiveOutput) return;
  ResetTransitionPreview();
  // The transition editors stop writing to the screen's theme slide, which goes below.
  UpdateTransitionFrames(false);
  TkvShowController* Out = OutputController(0);
  if (Out) {
    if (FScreenBlackSav) {
      // The comparison with the saved pointer keeps the original from being marked as deleted when
      // it is still the one in place.
      if (TkvPresentation* Copy = Out->BlackPresentation(); Copy && Copy != FScreenBlackSav) Copy->SetDeleted(true);
      Out->SetBlackPresentation(FScreenBlackSav);
    }
    if (FScreenLogoSav) {
      if (TkvPresentation* Copy = Out->LogoPresentation(); Copy && Copy != FScreenLogoSav) Copy->SetDeleted(true);
      Out->SetLogoPresentation(FScreenLogoSav);
    }
  }
  FScreenBlackSav = FScreenLogoSav = nullptr;
  if (TkvShowController* SC = OutputController(1)) SC->UpdateNurseryAlert(String());

  IkvFormOptions* W = ActiveOptionsForm();
  // Unless the dialog was closed with OK, the window goes back to the main theme's settings. After
  // OK the ones already pushed stay.
  if (!W || W->GetModalResult() != mrOk) ApplyOutputWindow(FMainGlobalTheme);

  if (FScreenPresentation) FScreenPresentation->SetDeleted(true);
  if (FScreenNurseryPresentation) FScreenNurseryPresentation->SetDeleted(true);
  if (FScreenMessagePresentation) {
    // The alerts are detached before the presentation is marked as deleted.
    FScreenMessagePresentation->SetOrUpdateMessageAlerts(nullptr);
    FScreenMessagePresentation->SetDeleted(true);
  }
  ClearScreenFields();

  // Each of the three layers goes back to what it showed before, once the sample presentations are
  // marked as deleted and their pointers cleared.
  for (int32_t Layer = 0; Layer < 3; ++Layer)
    if (TkvShowController* SC = OutputController(Layer)) SC->GoLive(lsRestoreOptions, nullptr, false, true);
  // Cleared last: ApplyOutputWindow above works only while it is set.
  FPreviewLiveOutput = false;
}
