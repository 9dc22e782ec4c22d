// The main window's outline views: what the live and preview outline editors' events do
// (slides sent live, edits written to the schedule, drops), themes dropped on or applied to the
// resource preview and the slide lists, and the preview side following the resource preview's
// slide.
#include "LMform.LumorasceneMain.FMX.h"

#include "FMX.TabControl.h"
#include "KV.MsgHandler.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.Profile.Themes.h"
#include "LM.ShowController.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.OutlineEdit.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.OutlineView.FMX.h"
#include "LMframe.PresentationPreview.FMX.h"

namespace {

// Connects the live and preview outline editors with the live output, the schedule and the
// resource preview. The Bind methods attach the events. A slide picked in the live outline goes
// live, an edit is written back to the schedule when that is the go-live context, and drops add
// content through the editor. The editors' slide and change handlers act only on a focused editor,
// which separates the user's actions from updates made by code. The preview outline and the
// resource preview steer each other's current slide, and each sets only a slide that differs, so
// the exchange ends.
TkvOutlineEdit* EditorOf(TFrame_OutlineView* View) { return View ? View->OutlineEdit : nullptr; }

void FocusControl(TControl* C) {
  if (C && C->ParentedVisible() && C->CanFocus()) C->SetFocus();
}

}  // namespace

// --- Binding ------------------------------------------------------------------------------------

void TFormLumorasceneMain::BindOutlineViews() {
  if (TkvOutlineEdit* Live = EditorOf(Frame_LiveOutlineView)) {
    Live->OnActiveSlideChange = [this](TObject* S) { Frame_LiveOutlineViewOutlineEditActiveSlideChange(S); };
    Live->OnDblClick = [this](TObject* S) { Frame_LiveOutlineViewOutlineEditDBLClick(S); };
    Live->OnKeyDown = [this](TObject* S, uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
      Frame_LiveOutlineViewOutlineEditKeyDown(S, Key, KeyChar, Shift);
    };
    Live->OnShowChanged = [this](TObject* S) { Frame_LiveOutlineViewOutlineEditShowChanged(S); };
  }
  // (The preview editor's double click is the library panes' PreviewDBLClick.)
  if (TkvOutlineEdit* Prev = EditorOf(Frame_PrevOutlineView)) {
    Prev->OnActiveSlideChange = [this](TObject* S) { Frame_PrevOutlineViewOutlineEditActiveSlideChange(S); };
    Prev->OnShowChanged = [this](TObject* S) { Frame_PrevOutlineViewOutlineEditShowChanged(S); };
  }
  for (TkvOutlineEdit* E : {EditorOf(Frame_LiveOutlineView), EditorOf(Frame_PrevOutlineView)}) {
    if (!E) continue;
    E->OnDragDrop = [this](TObject* S, const TDragObject& D, const TPointF& P) {
      Frame_OutlineViewOutlineEditDragDrop(S, D, P);
    };
    E->OnDragOverEx = [this](TObject* S, const TDragObject& D, const TPointF& P, int32_t Index, bool& AcceptNew,
                             bool& AcceptOver) {
      Frame_OutlineViewOutlineEditDragOverEx(S, D, P, Index, AcceptNew, AcceptOver);
    };
  }
  if (Frame_ResourcePreview) {
    Frame_ResourcePreview->OnDragOver = [this](TObject* S, const TDragObject& D, const TPointF& P,
                                               TDragOperation& Operation) { CanDropPreviewTheme(S, D, P, Operation); };
    Frame_ResourcePreview->OnDragDrop = [this](TObject* S, const TDragObject& D, const TPointF& P) {
      DropPreviewTheme(S, D, P);
    };
  }
}

void TFormLumorasceneMain::BindPreviewSlideChange() {
  // Attaches nothing while the preview has no window or show controller, so this must run once
  // they exist; a different show controller would need binding again.
  TkvPresentationWin* Win = Frame_ResourcePreview ? Frame_ResourcePreview->PresentationWin() : nullptr;
  if (TkvShowController* SC = Win ? Win->ShowController() : nullptr)
    SC->OnSlideChange = [this](TObject* S) { PreviewSlideChange(S); };
}

// --- The live outline ---------------------------------------------------------------------------

void TFormLumorasceneMain::Frame_LiveOutlineViewOutlineEditActiveSlideChange(TObject*) {
  TkvOutlineEdit* E = EditorOf(Frame_LiveOutlineView);
  // Ignores changes made under the lock and changes while the editor has no focus; otherwise a
  // selection set by code could go live.
  if (FLockSlideSelector_LiveSelChange > 0 || !E || !E->IsFocused()) return;
  TkvPresentation* Edited = E->Presentation();
  if (E->SelectedCount() != 1) {
    // Several slides (or none): the live side is refreshed, nothing goes live.
    GoLivePresentation(Edited, false, true, false);
    return;
  }
  TkvShowController* Live = OutputShowController(FFormLiveOutput);
  TkvPresentation* LivePres = Live ? Live->CurrentPresentation() : nullptr;
  // Nothing is live yet, so there is no presentation to pick a slide from and the whole edited one
  // is sent.
  if (!LivePres) {
    GoLivePresentation(Edited, false, false, false);
    return;
  }
  // Content hashes are compared, not pointers, so a separate copy with the same content counts as
  // equal. Past this test the slides match, which lets the outline's index pick the slide from the
  // live presentation.
  if (Edited &&
      TkvPresentationsLoader::PresentationToHash(Edited) != TkvPresentationsLoader::PresentationToHash(LivePres)) {
    // Edited in the outline, or another presentation: it goes live as it is now.
    GoLivePresentation(Edited, false, false, false);
    return;
  }
  // The selected index counts from 1 and Slides from 0: the third slide gives 2. A selected index
  // of 0 gives -1 and is stopped by the range test.
  const int32_t Index = E->SelectedIndex() - 1;
  if (Index >= 0 && Index < LivePres->SlideCount()) GoLiveSlide(LivePres->Slides(Index));
}

void TFormLumorasceneMain::Frame_LiveOutlineViewOutlineEditDBLClick(TObject*) {
  TkvOutlineEdit* E = EditorOf(Frame_LiveOutlineView);
  if (E && E->SelectedCount() >= 1 && FMsgHandle)
    TkvMsgHandler::PostMessage(FMsgHandle, LM_MAIN_COMMAND, LM_MAIN_SHOW_LIVE_CONTENT, 0);
}

void TFormLumorasceneMain::Frame_LiveOutlineViewOutlineEditKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar,
                                                                   TShiftState Shift) {
  TkvOutlineEdit* E = EditorOf(Frame_LiveOutlineView);
  if (!E || Sender != static_cast<TObject*>(E)) return;
  LiveNavigationKey(Key, KeyChar, Shift);
}

void TFormLumorasceneMain::Frame_LiveOutlineViewOutlineEditShowChanged(TObject*) {
  TkvOutlineEdit* E = EditorOf(Frame_LiveOutlineView);
  // In the other modes, or when the go-live context is not the schedule, an edit here must not
  // replace the selected schedule item.
  if (!E || !E->IsFocused() || FGoLiveContext != glcSchedule || InterfaceMode() != imStacked) return;
  // The live outline stands for the preview here: the schedule's selected item is written back
  // (which marks the schedule modified).
  if (ScheduleSelector) ScheduleSelector->UpdatePresentation(E->Presentation());
}

// --- The preview outline ------------------------------------------------------------------------

void TFormLumorasceneMain::Frame_PrevOutlineViewOutlineEditShowChanged(TObject*) {
  TkvOutlineEdit* E = EditorOf(Frame_PrevOutlineView);
  if (!E || !E->IsFocused()) return;
  if (FGoLiveContext == glcSchedule && ScheduleSelector) {
    ScheduleSelector->UpdatePresentation(E->Presentation());
    ScheduleSelector->SetModified(true);
  }
  if (InterfaceMode() == imSideBySide && Frame_ResourcePreview && E->Presentation())
    Frame_ResourcePreview->LoadPresentation(E->Presentation());
}

void TFormLumorasceneMain::Frame_PrevOutlineViewOutlineEditActiveSlideChange(TObject*) {
  TkvOutlineEdit* E = EditorOf(Frame_PrevOutlineView);
  if (!E || !E->IsFocused() || !Frame_ResourcePreview) return;
  TkvPresentation* Shown = Frame_ResourcePreview->CurrentPresentation();
  const int32_t Index = E->ActiveSlideIndex();
  // With 4 slides the indexes 0 to 3 pass; an outline that is longer than the shown presentation
  // gives no slide past its end.
  if (!Shown || Index < 0 || Index > Shown->SlideCount() - 1) return;
  TkvSlide* Slide = Shown->Slides(Index);
  // Setting only a different slide ends the circle with PreviewSlideChange, which sets the
  // outline's active slide in turn.
  if (Slide && Slide != Frame_ResourcePreview->CurrentSlide()) Frame_ResourcePreview->SetCurrentSlide(Slide);
}

// --- Drops onto the outlines --------------------------------------------------------------------

void TFormLumorasceneMain::Frame_OutlineViewOutlineEditDragDrop(TObject* Sender, const TDragObject& Data,
                                                                const TPointF&) {
  auto* E = dynamic_cast<TkvOutlineEdit*>(Sender);
  if (!E || !Data.Source) return;
  if (E == EditorOf(Frame_LiveOutlineView) && InterfaceMode() != imStacked) return;
  TObject* Source = Data.Source;
  const int32_t Index = E->DragIndex();
  const bool New = E->DropNew();
  // Media and themes are taken both on a slide and between slides. The other sources need DropNew,
  // so songs, scripture, presentations and moved items dropped on an existing slide change
  // nothing.
  if (Source == MediaSelector) {
    E->AddMedia(MediaSelector, Index);
  } else if (Source == ThemeSelector) {
    E->AddTheme(ThemeSelector, Index);
  } else if (Source == E) {
    if (New) E->MoveSelectedItems(Index);
  } else if (Source == SongSelector) {
    if (New) E->AddSongsFromSelector(SongSelector, Index);
  } else if (Source == ScriptureSelector) {
    if (New) E->AddScripture(ScriptureSelector, Index, TlmProfileThemes::GetTheme(ptcLive, pttNormal));
  } else if (Source == PresentationSelector) {
    if (New) E->AddPresentationFromSelector(PresentationSelector, Index);
  }
  E->ClearDragStuff();
  FocusControl(E);
  if (GoLiveContext() == glcSchedule) FWantGoLiveContext = glcSchedule;
}

void TFormLumorasceneMain::Frame_OutlineViewOutlineEditDragOverEx(TObject* Sender, const TDragObject& Data,
                                                                  const TPointF&, int32_t Index, bool& AcceptNew,
                                                                  bool& AcceptOver) {
  auto* E = dynamic_cast<TkvOutlineEdit*>(Sender);
  if (!E || !Data.Source) return;
  if (E == EditorOf(Frame_LiveOutlineView) && InterfaceMode() != imStacked) return;
  // An editor's own slides can be moved between slides but not dropped on one, so AcceptOver is
  // left untouched. This matches the drop handler, which moves them only when DropNew is set.
  if (Data.Source == E) {
    AcceptNew = true;
    return;
  }
  TkvPresentation* P = E->Presentation();
  const String UID = E->GetSlideUID(Index);
  // An empty UID means there is no slide to look up for Index; SlideDropAnswer then gets a null
  // slide.
  TkvSlide* Slide = P && !UID.empty() ? P->FindSlideByUID(UID) : nullptr;
  SlideDropAnswer(E, P, Slide, Data, AcceptNew, AcceptOver);
}

// --- Themes on the resource preview -------------------------------------------------------------

void TFormLumorasceneMain::CanDropPreviewTheme(TObject*, const TDragObject& Data, const TPointF&,
                                               TDragOperation& Operation) {
  TkvPresentation* Shown = Frame_ResourcePreview ? Frame_ResourcePreview->CurrentPresentation() : nullptr;
  const bool Accept = Shown && Data.Source && Data.Source == ThemeSelector &&
                      CanApplyToPresentationType(Shown->PresentationType(), ThemeSelector->SelectedPresentationType());
  Operation = Accept ? TDragOperation::Copy : TDragOperation::None;
}

void TFormLumorasceneMain::DropPreviewTheme(TObject* Sender, const TDragObject& Data, const TPointF& Point) {
  TDragOperation Operation = TDragOperation::None;
  // Asks the drag-over test again, so a drop follows the same rule even if the shown presentation
  // or the selected theme has changed since.
  CanDropPreviewTheme(Sender, Data, Point, Operation);
  if (Operation == TDragOperation::None) return;
  if (TabControl_PreviewSelector && TabControl_PreviewSelector->TabIndex() == 1) {
    if (!SlideSelector_Prev) return;
    SlideSelector_Prev->AddTheme(ThemeSelector, -1);
    FocusControl(SlideSelector_Prev);
  } else if (TkvOutlineEdit* E = EditorOf(Frame_PrevOutlineView)) {
    E->AddTheme(ThemeSelector, -1);
    FocusControl(E);
  }
}

void TFormLumorasceneMain::ApplyThemeFromSelector(TkvPresentationSelector* Selector) {
  if (!Selector || Selector->SelectedIndex() == 0) return;
  const TkvInterfaceMode Mode = InterfaceMode();
  const bool LiveSlidePage = TabControl_LiveSelector && TabControl_LiveSelector->TabIndex() == 1;
  TkvPresentation* Target = nullptr;
  // The stacked mode applies the theme to the live side, on its slide page or its outline; the
  // other modes judge it against the resource preview's presentation.
  if (Mode == imStacked) {
    TkvOutlineEdit* E = EditorOf(Frame_LiveOutlineView);
    Target = LiveSlidePage ? (SlideSelector_Live ? SlideSelector_Live->CurrentPresentation() : nullptr)
                           : (E ? E->Presentation() : nullptr);
  } else {
    Target = Frame_ResourcePreview ? Frame_ResourcePreview->CurrentPresentation() : nullptr;
  }
  // This comes before the focus moves, so a theme of the wrong type changes nothing. It also
  // guarantees the control behind the target: on the slide page a target can only come from
  // SlideSelector_Live, in the other modes only from Frame_ResourcePreview, which is why both are
  // used below without a null test.
  if (!Target || !CanApplyToPresentationType(Target->PresentationType(), Selector->SelectedPresentationType())) return;

  switch (Mode) {
    case imStacked:
      if (LiveSlidePage) {
        FocusControl(SlideSelector_Live);
        SlideSelector_Live->AddTheme(Selector, -1);
      } else if (TkvOutlineEdit* E = EditorOf(Frame_LiveOutlineView)) {
        FocusControl(E);
        E->AddTheme(Selector, -1);
      }
      break;
    case imResourcePreview:
    case imStackedContiguous: Frame_ResourcePreview->LoadThemeFromSelector(Selector); break;
    case imSideBySide:
      if (TabControl_PreviewSelector && TabControl_PreviewSelector->TabIndex() == 1) {
        if (SlideSelector_Prev) {
          FocusControl(SlideSelector_Prev);
          SlideSelector_Prev->AddTheme(Selector, -1);
        }
      } else if (TkvOutlineEdit* E = EditorOf(Frame_PrevOutlineView)) {
        // Focus comes first because the editor's ShowChanged handler ignores an unfocused editor;
        // a change reported during AddTheme would otherwise not reach the schedule or the preview.
        FocusControl(E);
        E->AddTheme(Selector, -1);
      }
      break;
  }
}

// --- The preview side follows the resource preview ------------------------------------------------

void TFormLumorasceneMain::PreviewSlideChange(TObject*) {
  if (InterfaceMode() != imSideBySide || !Frame_ResourcePreview) return;
  TkvSlide* Slide = Frame_ResourcePreview->CurrentSlide();
  TkvPresentation* Shown = Frame_ResourcePreview->CurrentPresentation();
  if (!Slide || !Shown) return;
  // The slide number counts from 1, like the list's selected index, while the outline's active
  // index counts from 0: slide 3 is selected index 3 and active index 2.
  const int32_t Number = Slide->SlideNo();
  // The list follows only when it holds the same presentation by UID, since in another one the
  // number would point at an unrelated slide.
  if (SlideSelector_Prev)
    if (TkvPresentation* Listed = SlideSelector_Prev->CurrentPresentation();
        Listed && Listed->UID() == Shown->UID() && SlideSelector_Prev->SelectedIndex() != Number) {
      SlideSelector_Prev->SetSelectedIndexLow(Number);
      SlideSelector_Prev->Repaint();
    }
  // The outline follows only while its tab is in front. The comparison keeps a slide that came
  // from the outline from being set there again.
  if (TabControl_PreviewSelector && TabControl_PreviewSelector->TabIndex() == 0)
    if (TkvOutlineEdit* E = EditorOf(Frame_PrevOutlineView); E && E->ActiveSlideIndex() + 1 != Number)
      E->SetActiveSlideIndex(Number - 1);
}
