// TFormLumorasceneMain: the hot keys and the key dispatch. Every key and mouse event of the
// program's windows passes the hooks' listener first; it decides which configured key acts
// where, and lets the go-live context follow the focus (held back while a button is down).
#include "LMform.LumorasceneMain.FMX.h"

#include "FMX.DragDrop.h"
#include "FMX.Edit.h"
#include "FMX.Forms.h"
#include "FMX.TabControl.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "KVctrl.WebBrowserIntf.FMX.h"
#include "LM.HotKeys.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "LMctrl.OutlineEdit.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMform.LumorasceneMain.FMX.Hook.h"
#include "LMframe.ContiguousSelector.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LMframe.OutlineView.FMX.h"
#include "LMframe.PresentationPreview.FMX.h"
#include "System.Actions.h"
#include "System.UITypes.h"

namespace {

// Object is Control or inside it.
bool Within(const TFmxObject* Control, const TFmxObject* Object) {
  // Null on either side gives false, so callers can pass panes that do not exist and a missing
  // focus without checking first.
  return Control && Object && (Control == Object || Control->IsChild(Object));
}

TControl* FocusedControlOf(TCommonCustomForm* Form) {
  // The result is null for a null form, for no focus, and for a focused object that is not a
  // TControl.
  IControl* F = Form ? Form->Focused() : nullptr;
  return F ? dynamic_cast<TControl*>(F->GetObject()) : nullptr;
}

bool NoModifiers(TShiftState Shift) {
  return !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
}

bool OnlyCtrl(TShiftState Shift) {
  return Shift.Contains(ssCtrl) && !Shift.Contains(ssShift) && !Shift.Contains(ssAlt);
}

// A switch of the hot-key settings' "Settings" section (true when missing).
bool HotKeySwitch(const String& Key) {
  TkvPropertySet* K = GetOptions()->HotKeySettings();
  return ReadSettingBool(*TlmOptionsBase::ChildOf(*K, u"Settings"), Key, true);
}

// Runs the action when it is there and enabled.
bool RunEnabled(TCustomAction* Action) {
  // A disabled action reports false, so in HotKeyDown its key is not swallowed but goes on to the
  // later steps.
  if (!Action || !Action->Enabled()) return false;
  Action->Execute();
  return true;
}

}  // namespace

void TFormLumorasceneMain::BindKeyDispatch() {
  // An id of 0 means not subscribed. The test before each subscription makes a second call
  // harmless; without it each event would reach the window twice.
  if (FKeyHookSubscription == 0)
    FKeyHookSubscription = SubscribeMainHookKeys([this](TMainHookEvent& E) { MessageHookHandler(E); });
  if (FMouseHookSubscription == 0)
    FMouseHookSubscription = SubscribeMainHookMouse([this](TMainHookEvent& E) { MessageHookHandler(E); });
  if (FDockIconSubscription == 0)
    FDockIconSubscription = SubscribeMainHookDockIcon([this](TMainHookEvent& E) { DockIconClick(E); });
  if (FFocusSubscription == 0)
    FFocusSubscription = TMessageManager::DefaultManager().SubscribeToMessage<TFormChangingFocusControl>(
        [this](TObject* Sender, TMessageBase* M) {
          auto* Msg = dynamic_cast<TFormChangingFocusControl*>(M);
          // The message manager delivers the focus changes of other forms too; only this window's
          // own may move its go-live context.
          if (Sender != this || !Msg || FClosed) return;
          IControl* New = Msg->NewFocusedControl();
          FocusChangedTo(New ? dynamic_cast<TControl*>(New->GetObject()) : nullptr);
        });
}

void TFormLumorasceneMain::UnbindKeyDispatch() {
  if (FKeyHookSubscription) UnsubscribeMainHookKeys(FKeyHookSubscription);
  if (FMouseHookSubscription) UnsubscribeMainHookMouse(FMouseHookSubscription);
  if (FDockIconSubscription) UnsubscribeMainHookDockIcon(FDockIconSubscription);
  if (FFocusSubscription)
    TMessageManager::DefaultManager().Unsubscribe<TFormChangingFocusControl>(FFocusSubscription, true);
  // Zeroed ids make a repeated unbind do nothing and let BindKeyDispatch subscribe afresh.
  FKeyHookSubscription = FMouseHookSubscription = FFocusSubscription = FDockIconSubscription = 0;
}

void TFormLumorasceneMain::MessageHookHandler(TMainHookEvent& E) {
  if (FClosed) return;
  switch (E.Kind) {
    // Key and KeyChar are passed by reference into the event record, so a handler that changes
    // them changes the record.
    case TMainHookEvent::hkKeyDown: E.Handled = HotKeyDown(E.Key, E.KeyChar, E.Shift); break;
    case TMainHookEvent::hkKeyUp: E.Handled = HotKeyUp(E.Key, E.KeyChar, E.Shift); break;
    case TMainHookEvent::hkMouseMove:
      if (ActiveDragSource() != nullptr && InterfaceMode() == imStackedContiguous)
        if (TFrame_ContiguousSelector* Strip = ContiguousSelector) Strip->MouseDragPreview();
      break;
    // The mouse cases leave Handled false: they only observe, and clicks still reach their
    // controls.
    case TMainHookEvent::hkMouseDown: FMouseDown = true; break;
    case TMainHookEvent::hkMouseUp:
      // A release without a recorded press, such as one whose press came before the subscription,
      // must not apply a pending context.
      if (!FMouseDown) break;
      FMouseDown = false;
      if (!FWantNewGoLiveContext) break;
      // With a drag source still active the context is not switched inside this mouse event;
      // command 2 is posted to the window's message handle instead.
      if (ActiveDragSource() != nullptr)
        TkvMsgHandler::PostMessage(FMsgHandle, LM_MAIN_COMMAND, 2, 0);
      else
        SetGoLiveContext(FWantGoLiveContext);
      break;
    default: break;
  }
}

void TFormLumorasceneMain::FormFocusChanged(TObject*) { FocusChangedTo(FocusedControlOf(this)); }

// Maps the control gaining the focus to a go-live context. The tests run in order and the first
// match wins; Change = false leaves the context, and any pending one, untouched.
void TFormLumorasceneMain::FocusChangedTo(TControl* Control) {
  const TkvInterfaceMode Mode = InterfaceMode();
  TkvGoLiveContext Wanted = GoLiveContext();
  bool Change = true;
  // The library tabs, wherever the layout docked them.
  TFmxObject* Libraries = TabControl_Resources;
  if (Within(Frame_ResourcePreview, Control)) {
    if (Mode == imResourcePreview)
      Wanted = glcResource;
    else
      Change = false;
  } else if (Within(Libraries, Control) && !(Mode != imResourcePreview && GetResourceTab() == 4)) {
    // Tab 4 is left out unless the layout is imResourcePreview. Its controls fall through to the
    // tests below and normally end in the last branch, which keeps the context.
    Wanted = glcResource;
  } else if (Within(ScheduleSelector, Control)) {
    // An inactive or empty schedule has nothing to go live with, so its focus counts as the
    // resource context.
    Wanted = ScheduleSelector->Active() && ScheduleSelector->PresentationCount() > 0 ? glcSchedule : glcResource;
  } else if (Within(Frame_WebBrowser, Control)) {
    Wanted = glcWeb;
  } else {
    auto* Tabs = dynamic_cast<TTabControl*>(FindComponent(u"TabControl_LiveAndPreview"));
    const bool WebTabShown = Tabs && Tabs->TabIndex() == 1;
    // Focus on an unrelated control keeps the context, with one exception: a web context whose tab
    // (index 1) is no longer shown goes back to the schedule.
    if (GoLiveContext() == glcWeb && !WebTabShown)
      Wanted = glcSchedule;
    else
      Change = false;
  }
  if (!Change) return;
  FWantGoLiveContext = Wanted;
  // FWantGoLiveContext is stored before this action runs, so code reached from Execute already
  // sees the new wish.
  if (TCustomAction* Web = FindAction(u"Action_Web"); Web && Web->Checked() && Wanted != glcWeb) Web->Execute();
  // Clicking a library list with the button held only records glcResource here, and the release in
  // MessageHookHandler applies it. Moving there with the keyboard finds FMouseDown false and
  // applies it at once.
  FWantNewGoLiveContext = FMouseDown;
  if (!FMouseDown) SetGoLiveContext(FWantGoLiveContext);
}

// Decides whether the window's single-key commands may act, judged by modal forms and by the main
// window's own focus, even when an output window is active.
bool TFormLumorasceneMain::CanUseHotKey(TShiftState Shift) {
  // The window made itself the current form; a modal form shown above it replaces it.
  if (TkvForm* Modal = TkvForm::CurrentModalForm(); Modal && Modal != this) return false;
  TControl* Focus = FocusedControlOf(this);
  if (!Focus) return true;
  if (dynamic_cast<TkvWebBrowser*>(Focus) || Within(Frame_WebBrowser, Focus)) return false;
  // In an edit field only combinations with Alt count as hot keys; a plain letter stays text and
  // cannot blank the output.
  if (dynamic_cast<TCustomEdit*>(Focus)) return Shift.Contains(ssAlt);
  return true;
}

// Tries the steps from the most general to the most specific; true stops the message, false lets
// it travel on to the focused control. The order matters: a step that returns early keeps its key
// from all later ones.
bool TFormLumorasceneMain::HotKeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  // 1. The facts.
  TCommonCustomForm* Active = Screen()->ActiveForm();
  const bool FormActive = Active == this;
  // This is the main window's focus, which is remembered while another form is active. Steps meant
  // for the window itself therefore test FormActive as well.
  TControl* Focus = FocusedControlOf(this);
  TFmxObject* PrevOutline = Frame_PrevOutlineView ? static_cast<TFmxObject*>(Frame_PrevOutlineView) : nullptr;
  TFmxObject* LiveOutline = Frame_LiveOutlineView ? static_cast<TFmxObject*>(Frame_LiveOutlineView) : nullptr;
  const bool ScheduleFocused = Within(ScheduleSelector, Focus);
  const bool PrevFocused = Within(SlideSelector_Prev, Focus) || Within(PrevOutline, Focus);
  const bool LiveFocused =
      Within(SlideSelector_Live, Focus) || Within(LiveOutline, Focus) || Within(ContiguousSelector, Focus);
  // The test of Active comes first because a null active form would otherwise equal an output form
  // that has not been created.
  const bool OutputActive = Active && (Active == static_cast<TCommonCustomForm*>(FFormLiveOutput) ||
                                       Active == static_cast<TCommonCustomForm*>(FFormFoldBackOutput));
  const bool AllowScheduleFromSelector = HotKeySwitch(u"Allow_Schedule_Navigation_From_Selector");

  // 2. Ctrl+Tab goes nowhere.
  if (Key == vkTab && Shift.Contains(ssCtrl)) return true;

  // 3. The live output's stacking.
  const bool OnTop = FLiveOutputOnTop || OutputActive ||
                     (FFormLivePreview && Active == static_cast<TCommonCustomForm*>(FFormLivePreview));
  if (GetLiveShowing()) {
    const bool CtrlSpace = Key == vkSpace && OnlyCtrl(Shift);
    // Escape counts only while an output is on top or active, or the live preview form is active;
    // otherwise it stays free for the strip in step 6.
    if ((Key == vkF10 && NoModifiers(Shift)) || (Key == vkEscape && OnTop) || CtrlSpace) {
      // Ctrl+Space toggles the stacking, while F10 and Escape only ever lower the output: with
      // FLiveOutputOnTop already false, F10 passes false again and is still swallowed.
      SetLiveOutputOnTop(CtrlSpace ? !FLiveOutputOnTop : false);
      return true;
    }
  }

  // 4. A library or slide list with the focus handles its own keys first.
  if (FormActive && !ScheduleFocused && !PrevFocused && !LiveFocused && !OutputActive)
    if (auto* List = dynamic_cast<TkvBaseSelector*>(Focus))
      if (List->ProcessKeyDown(Key, KeyChar, Shift)) return true;

  // 5. Logo, black, clear text and go-live.
  if (CanUseHotKey(Shift)) {
    if (IsLogoScreenKey(Key, KeyChar, Shift) && RunEnabled(Action_LogoOnLiveOutput)) return true;
    if (IsBlackScreenKey(Key, KeyChar, Shift) && RunEnabled(Action_BackoutLiveOutput)) return true;
    if (IsClearScreenKey(Key, KeyChar, Shift) && RunEnabled(Action_ClearTextOnLiveOutput)) return true;
    if (IsGoLiveNextKey(Key, KeyChar, Shift) && RunEnabled(Action_GoLive)) return true;
  }

  TFrame_ContiguousSelector* Strip = ContiguousSelector;
  const TkvInterfaceMode Mode = InterfaceMode();
  // 6. Esc in the strip returns it to the live item.
  if (FormActive && Key == vkEscape && Mode == imStackedContiguous && Within(ContiguousSelector, Focus)) {
    if (Strip) Strip->ResetToCurrent();
    // False although the strip was reset, so Escape still reaches the focused control.
    return false;
  }

  bool Handled = false;
  // 7. The schedule and slide keys.
  if ((FormActive && (ScheduleFocused || PrevFocused || LiveFocused)) || OutputActive) {
    const bool HasSchedule =
        ScheduleSelector && ScheduleSelector->Active() && ScheduleSelector->PresentationCount() > 0;
    if (OutputActive || (AllowScheduleFromSelector && (PrevFocused || LiveFocused))) {
      if (IsSchedulePrevKey(Key, KeyChar, Shift)) {
        // With an empty schedule nothing moves, yet the key is still consumed, so it cannot be
        // taken for a slide key further down.
        if (HasSchedule) {
          FGoLiveContext = glcSchedule;
          // SoftAdvance is -1 after stepping back past the live item's first build, so the
          // schedule already stands on the previous item. This key then only settles the state at
          // 0 and sets the indicator to niFirst, instead of moving back a second item.
          if (Mode == imStackedContiguous && Strip && Strip->SoftAdvance() == -1) {
            Strip->SetSoftAdvance(0);
            Strip->SetNextIndicator(niFirst);
          } else {
            if (Strip) Strip->SetSoftAdvance(0);
            ScheduleSelector->Prev();
          }
        }
        return true;
      }
      if (IsScheduleNextKey(Key, KeyChar, Shift)) {
        if (HasSchedule) {
          FGoLiveContext = glcSchedule;
          if (Strip) Strip->SetSoftAdvance(0);
          ScheduleSelector->Next();
        }
        return true;
      }
    }
    const bool SlideKey = IsSlidePrevKey(Key, KeyChar, Shift) || IsSlideNextKey(Key, KeyChar, Shift);
    // Side by side: the preview side takes the slide keys when it (or, when allowed, the
    // schedule) has the focus, else the live side when it has the focus or an output is active.
    if (Mode == imSideBySide) {
      if (SlideKey) {
        // The preview side is asked first, so it wins even when an output window is active,
        // provided the main window's remembered focus is there.
        if ((HotKeySwitch(u"Allow_Live_Navigation_From_Schedule") && ScheduleFocused) || PrevFocused)
          Handled = PreviewNavigationKey(Key, KeyChar, Shift);
        else if (OutputActive || LiveFocused)
          Handled = LiveNavigationKey(Key, KeyChar, Shift);
      }
    }
    TkvShowController* Live = OutputShowController(FFormLiveOutput);
    // Null in the side-by-side layout, or when no slide is live; both blocks below are then
    // skipped.
    TkvPresentation* LivePres =
        Mode != imSideBySide && Live && Live->CurrentSlide() ? Live->CurrentPresentation() : nullptr;
    if (LivePres && Mode == imStackedContiguous &&
        ((AllowScheduleFromSelector && (ScheduleFocused || LiveFocused)) || OutputActive) &&
        FGoLiveContext == glcSchedule && HasSchedule) {
      const bool SoftBack = Strip && Strip->SoftAdvance() == -1;
      const bool SoftOn = Strip && Strip->SoftAdvance() == 1;
      // At the live item's first (last) build the schedule moves on; another item goes live.
      // Within the live item the slide keys are the live list's.
      const bool Same = IsLiveSameAsSchedule();
      if (IsSlidePrevKey(Key, KeyChar, Shift)) {
        // Example: at the first build of live item 5, Prev sets SoftAdvance to -1 and selects item
        // 4, with 5 still live. Prev again finds Same false and sends 4 live; Next instead finds
        // SoftBack, resets to 0 and returns the selection to 5.
        if (Same && LivePres->AtBegOfBuilds()) {
          // Set before the schedule moves, because the move may already use it. Only the backward
          // direction sets it.
          FWantLastSlide = true;
          if (Strip) Strip->SetSoftAdvance(-1);
          ScheduleSelector->Prev();
          return true;
        }
        if (!Same) {
          if (SoftOn) {
            Strip->SetSoftAdvance(0);
            ScheduleSelector->Prev();
          } else {
            FWantLastSlide = true;
            GoLiveFromSchedule(false);
          }
          return true;
        }
      } else if (IsSlideNextKey(Key, KeyChar, Shift)) {
        // The mirror case: at the last build of item 5, Next selects item 6 with SoftAdvance 1. A
        // second Next sends 6 live, while Prev undoes the step. Before the last build neither test
        // holds, and the key falls through to LiveNavigationKey.
        if (Same && LivePres->AtEndOfBuilds()) {
          if (Strip) Strip->SetSoftAdvance(1);
          FGoLiveContext = glcSchedule;
          ScheduleSelector->Next();
          return true;
        }
        if (!Same) {
          // SoftBack implies a non-null Strip, so the pointer needs no further test here.
          if (SoftBack) {
            Strip->SetSoftAdvance(0);
            ScheduleSelector->Next();
          } else {
            FGoLiveContext = glcSchedule;
            GoLiveFromSchedule(false);
          }
          return true;
        }
      }
    }
    // The other modes, within the live item or outside the strip's rule: the live side.
    if (LivePres && !Handled && SlideKey && (OutputActive || LiveFocused))
      Handled = LiveNavigationKey(Key, KeyChar, Shift);
  }

  // 8. An active output window hands the key on to the live slide list.
  if (OutputActive && !Handled && CanUseHotKey(Shift) && SlideSelector_Live)
    Handled = SlideSelector_Live->ProcessKeyDown(Key, KeyChar, Shift);
  // False here means no step claimed the key, and the hook message continues to the focused
  // control.
  return Handled;
}

bool TFormLumorasceneMain::HotKeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  // Key releases are forwarded only while the live output window is the active form; in the main
  // window they pass through to the focused control.
  if (!FFormLiveOutput || Screen()->ActiveForm() != static_cast<TCommonCustomForm*>(FFormLiveOutput) ||
      !CanUseHotKey(Shift) || !SlideSelector_Live)
    return false;
  return SlideSelector_Live->ProcessKeyUp(Key, KeyChar, Shift);
}
