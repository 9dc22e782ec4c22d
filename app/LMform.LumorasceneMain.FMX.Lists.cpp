// The main window's schedule list, slide lists and contiguous strip: what the operator's
// selections, double clicks and keys in them do (preview, go live, step through slides), the
// schedule's modified, active, file-name and close events, and the binding of the strip to
// the schedule list. Every go-live ends in the window's go-live engine (GoLive.cpp).
#include "LMform.LumorasceneMain.FMX.h"

#include "FMX.DragDrop.h"
#include "FMX.StdCtrls.h"
#include "FMX.TabControl.h"
#include "KV.MessageDlg.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.HotKeys.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.ShowController.h"
#include "LMctrl.OutlineEdit.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.ContiguousSelector.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LMframe.OutlineView.FMX.h"
#include "LMframe.PresentationPreview.FMX.h"
#include "System.Actions.h"
#include "System.UITypes.h"

namespace {

// The actions that need an open schedule.
constexpr const char16_t* cOpenScheduleActions[] = {u"Action_ScheduleClose",        u"Action_PrintScheduleDetails",
                                                    u"Action_PrintScheduleSummary", u"Action_ScheduleSaveAs",
                                                    u"Action_SaveScheduleSummary",  u"Action_ExportPackedSchedule",
                                                    u"Action_SaveScheduleDetails"};

}  // namespace

// ---------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::BindScheduleLists() {
  ScheduleSelector->SetOnSelChange([this](TObject* S) { ScheduleSelectorSelChange(S); });
  ScheduleSelector->OnKeyDown = [this](TObject* S, uint16_t& K, char16_t& C, TShiftState Sh) {
    ScheduleSelectorKeyDown(S, K, C, Sh);
  };
  ScheduleSelector->OnKeyUp = [this](TObject* S, uint16_t& K, char16_t& C, TShiftState Sh) {
    ScheduleSelectorKeyUp(S, K, C, Sh);
  };
  ScheduleSelector->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
    ScheduleSelectorMouseUp(S, B, Sh, X, Y);
  };
  ScheduleSelector->OnDblClick = [this](TObject* S) { ScheduleSelectorDBLClick(S); };
  ScheduleSelector->OnContextPopup = [this](TObject* S, const TPointF& P, bool& Handled) {
    ScheduleSelectorContextPopup(S, P, Handled);
  };
  ScheduleSelector->SetOnModifiedChange([this](TObject* S) { ScheduleSelectorModifiedChange(S); });
  ScheduleSelector->SetOnActiveChange([this](TObject* S) { ScheduleSelectorActiveChange(S); });
  ScheduleSelector->SetOnFileNameChanged([this](TObject* S) { ScheduleSelectorFileNameChanged(S); });
  ScheduleSelector->SetOnCloseSchedule(
      [this](TObject* S, bool& CanClose) { ScheduleSelectorCloseSchedule(S, CanClose); });

  // Both lists share these handlers, so each handler compares Sender with the two lists to decide
  // what to do. A new branch must keep that test, or an edit in the preview list could act on the
  // live output.
  for (TkvSlideSelector* List : {SlideSelector_Prev, SlideSelector_Live}) {
    List->SetOnSelChange([this](TObject* S) { SlideSelector_SelChange(S); });
    List->OnChange = [this](TObject* S) { SlideSelectorChange(S); };
  }
  SlideSelector_Live->OnDblClick = [this](TObject* S) { SlideSelector_LiveDBLClick(S); };
  // The key handler is attached to both lists, but it returns at once unless the live list sent
  // the key. Keys pressed in the preview list therefore pass through unchanged.
  for (TkvSlideSelector* List : {SlideSelector_Prev, SlideSelector_Live})
    List->OnKeyDown = [this](TObject* S, uint16_t& K, char16_t& C, TShiftState Sh) {
      SlideSelector_LiveKeyDown(S, K, C, Sh);
    };
}

void TFormLumorasceneMain::BindContiguousSelector() {
  if (!ContiguousSelector) return;
  // The strip gets its schedule list here. Its selection handler later writes back into that same
  // list through UpdateSelected.
  ContiguousSelector->SetScheduleSelector(ScheduleSelector);
  ContiguousSelector->OnSelChange = [this](TObject* S) { ContiguousSelChange(S); };
  ContiguousSelector->OnExit = [this](TObject* S) { ContiguousSelectorExit(S); };
}

// ---------------------------------------------------------------------------
// The schedule list
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::ScheduleSelectorSelChange(TObject*) { SchedulePreviewChanged(); }

// Works as a pair with the key-up handler: a key that may move the selection sets the preview
// lock, and the release hands it to ItemKeyUp. Modifier keys and Delete return early and leave the
// lock as it was.
void TFormLumorasceneMain::ScheduleSelectorKeyDown(TObject*, uint16_t& Key, char16_t&, TShiftState) {
  if (Key == vkShift || Key == vkControl || Key == vkMenu || Key == vkDelete) return;
  if (Key == vkReturn) {
    GoLiveFromSchedule(false);
    // A zeroed Key marks the press as used. Return also leaves without setting the lock, since it
    // does not move the selection.
    Key = 0;
    return;
  }
  FLockSchedulePreview = true;
}

void TFormLumorasceneMain::ScheduleSelectorKeyUp(TObject*, uint16_t&, char16_t&, TShiftState) {
  // ItemKeyUp gets the lock, the flag for a wanted preview change and the method that carries the
  // change out, so one routine can serve lists with different flags.
  ItemKeyUp(FLockSchedulePreview, FWantSchedulePreviewChanged, &TFormLumorasceneMain::SchedulePreviewChanged);
}

void TFormLumorasceneMain::ScheduleSelectorMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
  // Only drops the lock. Unlike the key release, it does not ask for a preview change here.
  FLockSchedulePreview = false;
}

void TFormLumorasceneMain::ScheduleSelectorDBLClick(TObject*) { GoLiveFromSchedule(false); }

void TFormLumorasceneMain::ScheduleSelectorContextPopup(TObject* Sender, const TPointF&, bool&) {
  // The menu is chosen anew for each request, just before it is needed, so it can depend on
  // Sender.
  ScheduleSelector->SetPopupMenu(SchedulePopupMenu(Sender));
}

void TFormLumorasceneMain::ScheduleSelectorModifiedChange(TObject*) {
  if (TCustomAction* Save = FindAction(u"Action_ScheduleSave")) Save->SetEnabled(ScheduleSelector->Modified());
}

// Runs for opening and closing alike: Open is read from the list, and the same loop enables or
// disables the actions. An action that FindAction does not find is skipped.
void TFormLumorasceneMain::ScheduleSelectorActiveChange(TObject*) {
  const bool Open = ScheduleSelector->Active();
  for (const char16_t* Name : cOpenScheduleActions)
    if (TCustomAction* A = FindAction(Name)) A->SetEnabled(Open);
  UpdateScheduleCaption();
  // The remote index belongs to the schedule that was active before, so it starts again at 0 with
  // each change.
  FRemoteScheduleIndex = 0;
}

void TFormLumorasceneMain::ScheduleSelectorFileNameChanged(TObject*) { UpdateScheduleCaption(); }

void TFormLumorasceneMain::ScheduleSelectorCloseSchedule(TObject*, bool& CanClose) {
  // Refusal is the starting answer. Cancel, or any result other than Yes and No, falls to the
  // default branch and leaves the schedule open.
  CanClose = false;
  if (!ScheduleSelector->Modified()) {
    CanClose = true;
    return;
  }
  switch (TkvMessageDlg::kvMessageDlg(u"The current Schedule is not saved. Would you like to save it now?",
                                      mtConfirmation, TMsgDlgButtons{mbYes, mbNo, mbCancel}, 0, mrCancel)) {
    case mrYes:
      // A save that failed or whose dialog was cancelled leaves the schedule modified: it stays.
      if (TCustomAction* Save = FindAction(u"Action_ScheduleSave")) Save->Execute();
      // Modified is read again because Execute's outcome is not looked at. If the save action
      // cannot be found, nothing was saved, the schedule is still modified and the close is
      // refused.
      CanClose = !ScheduleSelector->Modified();
      break;
    case mrNo: CanClose = true; break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// The slide lists
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::SlideSelector_SelChange(TObject* Sender) {
  // A non-zero lock means selection changes are to be ignored. The contiguous strip's handler and
  // the live slide navigation test the same lock, so whoever raises it silences all three.
  if (FLockSlideSelector_LiveSelChange != 0) return;
  auto* List = dynamic_cast<TkvSlideSelector*>(Sender);
  // Only the focused list acts. A selection that the program sets in a list without focus must not
  // change what is live.
  if (!List || !List->IsFocused()) return;

  if (List == SlideSelector_Prev) {
    if (InterfaceMode() != imSideBySide || List->SelectedCount() < 1 || !Frame_ResourcePreview) return;
    TkvPresentation* Shown = Frame_ResourcePreview->CurrentPresentation();
    TkvPresentation* Listed = List->CurrentPresentation();
    // The selected number is only meaningful in the preview frame if both sides hold the same
    // presentation. The slide count is compared as well as the UID, because after slides are added
    // or removed the same number could mean another slide.
    if (!Shown || !Listed || Shown->UID() != Listed->UID() ||
        Shown->SlideList()->Count() != Listed->SlideList()->Count())
      return;
    // The comparison avoids setting a slide that is already current.
    if (Shown->CurrentSlideNum() != List->SelectedIndex()) Shown->SetCurrentSlideNum(List->SelectedIndex());
    return;
  }
  if (List != SlideSelector_Live) return;

  TkvPresentation* Listed = List->CurrentPresentation();
  if (List->SelectedCount() != 1) {
    // Several slides (or none): the list's presentation takes the preview path; nothing new
    // goes live.
    GoLivePresentation(Listed, false, true, false);
    return;
  }
  // From here exactly one slide is selected. With nothing live, or with a live presentation whose
  // hash differs from the list's, the whole presentation goes live; otherwise only the slide
  // changes.
  TkvShowController* Live = OutputShowController(FFormLiveOutput);
  TkvPresentation* LivePres = Live ? Live->CurrentPresentation() : nullptr;
  if (!LivePres) {
    GoLivePresentation(Listed, false, false, false);
    return;
  }
  if (Listed &&
      TkvPresentationsLoader::PresentationToHash(Listed) != TkvPresentationsLoader::PresentationToHash(LivePres)) {
    // The live presentation was changed elsewhere: the list's goes live again.
    GoLivePresentation(Listed, false, false, false);
    return;
  }
  // SelectedIndex counts from 1 here and Slides from 0. With 5 slides, index 5 sends Slides(4),
  // while 0 and 6 fail the range test and send nothing.
  const int32_t Index = List->SelectedIndex();
  if (Index >= 1 && Index <= LivePres->SlideList()->Count()) GoLiveSlide(LivePres->Slides(Index - 1));
}

// Carries an edit made in a slide list back to where the presentation came from. The schedule is
// updated only when the go-live context is the schedule, and the live list counts as a source only
// in stacked mode.
void TFormLumorasceneMain::SlideSelectorChange(TObject* Sender) {
  auto* List = dynamic_cast<TkvSlideSelector*>(Sender);
  if (!List || !List->IsFocused()) return;
  const TkvInterfaceMode Mode = InterfaceMode();
  // The presentation count is tested first so that an emptied list does not overwrite the
  // schedule's entry.
  if (FGoLiveContext == glcSchedule && (List == SlideSelector_Prev || Mode == imStacked) && List->ShowController() &&
      List->ShowController()->PresentationCount() > 0) {
    // The schedule takes the edited presentation before the list refreshes its data, and is then
    // marked as modified, which is what the close question and the Save action go by.
    ScheduleSelector->UpdatePresentation(List->CurrentPresentation());
    List->RefreshDataInline(nullptr);
    ScheduleSelector->SetModified(true);
  }
  // Independent of the schedule test above: in side-by-side mode the preview frame reloads after
  // each edit in the preview list, whatever the go-live context.
  if (Mode == imSideBySide && List == SlideSelector_Prev && Frame_ResourcePreview)
    Frame_ResourcePreview->LoadPresentation(List->CurrentPresentation());
}

void TFormLumorasceneMain::SlideSelector_LiveDBLClick(TObject*) {
  // The command is posted, not called, so this double-click handler returns before it is carried
  // out. Without a message handle nothing is sent.
  if (SlideSelector_Live->SelectedIndex() >= 0 && FMsgHandle)
    TkvMsgHandler::PostMessage(FMsgHandle, LM_MAIN_COMMAND, LM_MAIN_SHOW_LIVE_CONTENT, 0);
}

// ---------------------------------------------------------------------------
// The contiguous strip
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::ContiguousSelChange(TObject* Sender) {
  if (FLockSlideSelector_LiveSelChange != 0) return;
  auto* List = dynamic_cast<TkvSlideSelectorSchedule*>(Sender);
  if (!List || !List->IsFocused()) return;
  auto* Item = dynamic_cast<TFrame_ContiguousSelectorItem*>(List->Owner());
  if (!Item) return;

  // Our own drags run through the class library's drag service; the strip's header drags
  // are its own.
  const bool Dragging = ActiveDragSource() != nullptr || (ContiguousSelector && ContiguousSelector->DragObject());
  // The selection is stored in the schedule row before any go-live below, since GoLiveFromSchedule
  // works from the schedule. During a drag it is not stored, because the selection may change then
  // without being a choice.
  if (InterfaceMode() == imStackedContiguous && !Dragging && FGoLiveContext == glcSchedule)
    ScheduleSelector->UpdateSelected(Item->PresRowID(), List);
  if (List->SelectedCount() != 1) {
    GoLiveFromSchedule(true);
    return;
  }
  TkvShowController* Live = OutputShowController(FFormLiveOutput);
  TkvPresentation* LivePres = Live ? Live->CurrentPresentation() : nullptr;
  // The row and the hash must both match. Equal rows with different hashes mean the item's content
  // differs from what is live, so the whole item goes live again instead of just one slide.
  if (LivePres && LivePres->dbid() == Item->PresRowID() &&
      TkvPresentationsLoader::PresentationToHash(LivePres) == Item->Hash()) {
    const int32_t Index = List->SelectedIndex();
    // The same 1-based range as in the live list: with 3 slides, index 3 gives Slides(2). An index
    // outside the range does nothing, as the return below also skips the full go-live.
    if (Index >= 1 && Index <= LivePres->SlideList()->Count())
      Live->GoLive(lsSlide, LivePres->Slides(Index - 1), false, true);
    return;
  }
  GoLiveFromSchedule(false);
}

void TFormLumorasceneMain::ContiguousSelectorExit(TObject*) {
  if (!ContiguousSelector) return;
  // The next indicator and the soft advance apply only while the operator works in the strip, so
  // both are reset when it loses focus.
  ContiguousSelector->SetNextIndicator(niNone);
  ContiguousSelector->SetSoftAdvance(0);
}

// ---------------------------------------------------------------------------
// Slide navigation
// ---------------------------------------------------------------------------

bool TFormLumorasceneMain::PreviewSlideNavigation(TSlideNavigation Which, uint16_t& Key) {
  // The target sees a plain key without modifiers or character, whatever combination the hot key
  // was pressed with.
  const TShiftState NoShift;
  char16_t NoChar = 0;
  if (SlideSelector_Prev && SlideSelector_Prev->ParentedVisible()) {
    switch (Which) {
      case TSlideNavigation::Next:
      case TSlideNavigation::Prev: {
        // A local copy, as the key is passed on as a variable and the caller's Key must not be
        // replaced by an arrow.
        uint16_t Arrow = Which == TSlideNavigation::Next ? vkRight : vkLeft;
        static_cast<TkvBaseSelector*>(SlideSelector_Prev)->ProcessKeyDownLow(Arrow, NoChar, NoShift);
        break;
      }
      case TSlideNavigation::First: SlideSelector_Prev->First(NoShift); break;
      case TSlideNavigation::Last: SlideSelector_Prev->Last(NoShift); break;
    }
  } else if (Frame_PrevOutlineView && Frame_PrevOutlineView->ParentedVisible() && Frame_PrevOutlineView->OutlineEdit) {
    uint16_t Mapped = vkRight;
    switch (Which) {
      case TSlideNavigation::Next: Mapped = vkRight; break;
      case TSlideNavigation::Prev: Mapped = vkLeft; break;
      case TSlideNavigation::First: Mapped = vkHome; break;
      case TSlideNavigation::Last: Mapped = vkEnd; break;
    }
    Frame_PrevOutlineView->OutlineEdit->KeyDown(Mapped, NoChar, NoShift);
  }
  Key = 0;
  return true;
}

bool TFormLumorasceneMain::LiveSlideNavigation(std::optional<TSlideNavigation> Which, uint16_t& Key) {
  // While the lock is held the key is swallowed, not passed on, so that it cannot reach another
  // handler and move the selection in the meantime.
  if (FLockSlideSelector_LiveSelChange != 0) {
    Key = 0;
    return true;
  }
  // Return is handled before the navigation test and is not used up by it: if it is no navigation
  // key, the result is false and Key keeps its value.
  if (Key == vkReturn) MainCommand(LM_MAIN_SHOW_LIVE_CONTENT, 0);
  if (!Which) return false;
  TkvShowController* Live = OutputShowController(FFormLiveOutput);
  if (TkvPresentation* P = Live ? Live->CurrentPresentation() : nullptr) {
    switch (*Which) {
      // Next and Prev move by build, so one slide may take several presses, whereas First and Last
      // jump by slide.
      case TSlideNavigation::Next: P->NextBuild(); break;
      case TSlideNavigation::Prev: P->PrevBuild(); break;
      case TSlideNavigation::First: P->FirstSlide(); break;
      case TSlideNavigation::Last: P->LastSlide(); break;
    }
  }
  // The key is also used up when nothing is live.
  Key = 0;
  return true;
}

namespace {

// The slide-navigation hot key a press is, if any.
std::optional<TFormLumorasceneMain::TSlideNavigation> MatchSlideNavigation(uint16_t Key, char16_t KeyChar,
                                                                           TShiftState Shift) {
  using TNav = TFormLumorasceneMain::TSlideNavigation;
  // The tests run in this order, so a press that fits more than one hot key counts as the first
  // match.
  if (IsSlideNextKey(Key, KeyChar, Shift)) return TNav::Next;
  if (IsSlidePrevKey(Key, KeyChar, Shift)) return TNav::Prev;
  if (IsSlideFirstKey(Key, KeyChar, Shift)) return TNav::First;
  if (IsSlideLastKey(Key, KeyChar, Shift)) return TNav::Last;
  return std::nullopt;
}

}  // namespace

bool TFormLumorasceneMain::PreviewNavigationKey(uint16_t& Key, char16_t KeyChar, TShiftState Shift) {
  const std::optional<TSlideNavigation> Which = MatchSlideNavigation(Key, KeyChar, Shift);
  // Without a match the navigation is not called and Key stays untouched, so the press remains
  // available to others.
  return Which && PreviewSlideNavigation(*Which, Key);
}

bool TFormLumorasceneMain::LiveNavigationKey(uint16_t& Key, char16_t KeyChar, TShiftState Shift) {
  // Unlike the preview variant, this passes on a press without a match too, because
  // LiveSlideNavigation must still see Return and the lock.
  return LiveSlideNavigation(MatchSlideNavigation(Key, KeyChar, Shift), Key);
}

void TFormLumorasceneMain::SlideSelector_LiveKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar,
                                                     TShiftState Shift) {
  if (Sender != static_cast<TObject*>(SlideSelector_Live)) return;
  // The result can be dropped: Key is passed by reference, and a zero in it already tells the list
  // that the press was used.
  LiveNavigationKey(Key, KeyChar, Shift);
}
