// The main window's go-live engine: what the operator or a remote client picks (a schedule
// item, a library item in the resource preview, a slide) goes to the preview side of the
// window or live on the three outputs; the live selectors, the schedule, the fold-back
// output's next-item line, the song log and the remote clients follow what is live.
//
// The slide lists, the outline views and the contiguous strip are empty panes until their
// lists are wired into the window: the steps that drive them act on a list that is there and
// do nothing otherwise.
#include "LMform.LumorasceneMain.FMX.h"

#include <memory>

#include "FMX.StdCtrls.h"
#include "FMX.TabControl.h"
#include "KV.SQLDB.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "KVctrl.SearchLocator.FMX.h"
#include "LM.BibleConnections.h"
#include "LM.BibleTranslations.h"
#include "LM.FileMgr.h"
#include "LM.Main.Fronts.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.ShowController.h"
#include "LM.ShowControllerShared.FMX.h"
#include "LM.SongActivity.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.ScriptureLibrary.FMX.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.ContiguousSelector.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LMframe.LivePreview.FMX.h"
#include "LMframe.PresentationPreview.FMX.h"
#include "System.Actions.h"
#include "System.Variants.h"

namespace {

// Raises the counter for the scope (also when it is left by an exception).
class TCounterGuard {
 public:
  // Guards nest: LiveSlideChange holds one while the SyncLiveSelection it calls takes another, so
  // a counter at 0 runs 1, 2, 1, 0 and is back at its start only when the outermost scope ends.
  explicit TCounterGuard(int32_t& Counter) : FCounter(Counter) { ++FCounter; }
  ~TCounterGuard() { --FCounter; }
  // A copied guard would lower the counter without having raised it, so copying is ruled out.
  TCounterGuard(const TCounterGuard&) = delete;
  TCounterGuard& operator=(const TCounterGuard&) = delete;

 private:
  // Held by reference: the counter must outlive the guard. The guards below are locals on a
  // counter of the form itself.
  int32_t& FCounter;
};

// The fold-back next-item prefix of a presentation type (no-break spaces where a blank shows).
String NextItemPrefix(TkvPresentationType Type) {
  // A type without a case gets no prefix, and the next-item line is then the bare title.
  switch (Type) {
    case ptVideo: return u"NEXT\u00A0VIDEO:\u00A0";
    case ptImage: return u"NEXT\u00A0IMAGE:\u00A0";
    case ptFeed: return u"NEXT\u00A0FEED:\u00A0";
    case ptDVD: return u"NEXT\u00A0DVD:\u00A0";
    case ptAudio: return u"NEXT\u00A0AUDIO:\u00A0";
    case ptSong: return u"NEXT\u00A0SONG:\u00A0";
    case ptScripture: return u"NEXT\u00A0SCRIPTURE:\u00A0";
    case ptPresentation:
    case ptPowerPoint: return u"NEXT\u00A0PRES:\u00A0";
    case ptWeb: return u"NEXT\u00A0WEB:\u00A0";
    default: return String();
  }
}

// The range's translation is installed.
bool RangeTranslationInstalled(int64_t RangeID, int32_t& Translation) {
  // Range 0 stands for no scripture. Translation is left untouched then, which is why the callers
  // set it to 0 first.
  if (RangeID == 0) return false;
  // Translation is written before the installed check, so it may also hold a number when the
  // result is false; use it only after true.
  Translation = TkvBibleConnections::ParseBibleIDRange(static_cast<uint64_t>(RangeID)).Translation;
  TkvBibleTranslations* Translations = BibleTranslations();
  return Translations && Translations->Items(Translation) != nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Global themes
// ---------------------------------------------------------------------------

TkvPresentation* TFormLumorasceneMain::GetAltGlobalTheme() {
  return TlmProfileThemes::GetTheme(ptcAlternate, pttNormal);
}
TkvPresentation* TFormLumorasceneMain::GetFoldBackGlobalTheme() {
  return TlmProfileThemes::GetTheme(ptcFoldBack, pttNormal);
}
TkvPresentation* TFormLumorasceneMain::GetAltOutMessageGlobalTheme() {
  return TlmProfileThemes::GetTheme(ptcAlternate, pttMessage);
}
TkvPresentation* TFormLumorasceneMain::GetAltOutNurseryGlobalTheme() {
  return TlmProfileThemes::GetTheme(ptcAlternate, pttNursery);
}

// ---------------------------------------------------------------------------
// GoLivePresentation
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::GoLivePresentation(TkvPresentation* Presentation, bool IsResource, bool WantPrev,
                                              bool FromRemote) {
  // Runs before anything else, for previews as well as go-lives, and even when Presentation is
  // null.
  if (TCustomAction* Web = FindAction(u"Action_Web"); Web && Web->Checked()) Web->Execute();
  // Decides whether the live label and the live lists follow this item. An operator's own pick
  // does so; a remote request is settled further down.
  bool WantSelect = !FromRemote;
  const TkvInterfaceMode Mode = InterfaceMode();
  auto* LiveSlides = dynamic_cast<TkvSlideSelector*>(SlideSelector_Live);
  auto* PrevSlides = dynamic_cast<TkvSlideSelector*>(SlideSelector_Prev);
  auto* Preview = dynamic_cast<TFrame_PresentationPreview*>(Frame_ResourcePreview);
  // Page 1 is the slide list's page on both tab controls. The UpdatePresentation calls below need
  // that page in front; the InitSelector calls do not ask for it.
  const bool LiveSlidePage = TabControl_LiveSelector && TabControl_LiveSelector->TabIndex() == 1;
  const bool PrevSlidePage = TabControl_PreviewSelector && TabControl_PreviewSelector->TabIndex() == 1;

  if (WantPrev) {
    FLastPreviewItemResourceType = PreviewItemResourceType();
    // In imStacked the live list doubles as the preview list, so that is the one to initialise
    // there. This also happens for a null Presentation.
    if (Mode == imStacked && LiveSlides)
      LiveSlides->InitSelector();
    else if ((Mode == imSideBySide || Mode == imResourcePreview) && PrevSlides)
      PrevSlides->InitSelector();
    // A preview of nothing still has an effect: it empties the next-item line before the null
    // check further down returns.
    if (!Presentation) {
      UpdateFoldBackNextItem(String());
    } else {
      String Prefix = NextItemPrefix(Presentation->PresentationType());
      if (TkvPresentation* FoldBack = GetFoldBackGlobalTheme()) {
        // The theme may hold no such value, so null and empty are ruled out before the conversion.
        // With a count of 2 the prefix gets its own line and the title goes below it; with 1, or
        // no value, both share one line.
        const Variant Lines = FoldBack->GetGlobalStylePropertyValue(u"P", u"NextLine_Attributes", u"Line_Count");
        if (!VarIsNull(Lines) && !VarIsEmpty(Lines) && Lines.AsInteger() > 1) Prefix += u"\r\n";
      }
      UpdateFoldBackNextItem(Prefix + Presentation->Title());
    }
  }
  if (!Presentation) return;

  // Which list shows the item.
  if (!WantPrev || Mode == imStacked || Mode == imStackedContiguous) {
    // FromRemote matters only in this branch. In imStacked the request moves the list only under
    // the condition below; in the other modes it always does.
    if (FromRemote) {
      if (Mode == imStacked) {
        // Only a live selector that already shows what was last live follows a remote request.
        TkvPresentation* Shown = LiveSlidePage && LiveSlides ? LiveSlides->CurrentPresentation() : nullptr;
        // FLastLiveHash is written by LiveSlideChange, and this item has not gone out yet, so the
        // hash still describes the item that was live before it. If the operator has browsed to
        // something else, the hashes differ and the list stays put.
        WantSelect = Shown && TkvPresentationsLoader::PresentationToHash(Shown) == FLastLiveHash;
      } else {
        WantSelect = true;
      }
    }
    // The live frame's title changes with every go-live, remote ones included; only the label next
    // to it depends on WantSelect.
    if (!WantPrev && Frame_LivePreview) Frame_LivePreview->SetTitle(Presentation->Title());
    if (WantSelect && Label_Live)
      Label_Live->SetText(String(WantPrev ? u"Preview" : u"Live") + u" - " + Presentation->Title());
  } else if (Label_Preview) {
    Label_Preview->SetText(String(u"Preview") + u" - " + Presentation->Title());
  }

  // Raised ahead of every list update below, so code that looks at the counter during those
  // updates finds it above zero.
  TCounterGuard Lock(FLockSlideSelector_LiveSelChange);

  // The preview path ends inside this block: no output is touched, nothing is logged and the
  // go-live record types keep their values.
  if (WantPrev) {
    switch (Mode) {
      // No list is loaded here in this mode; the selection is only matched to what is live again.
      case imStackedContiguous: SyncLiveSelection(); break;
      case imStacked:
        // Compares objects, not hashes: a freshly loaded copy of the item already shown is loaded
        // into the list again.
        if (LiveSlidePage && LiveSlides && LiveSlides->CurrentPresentation() != Presentation)
          LiveSlides->UpdatePresentation(Presentation, nullptr, false);
        // Comes after the load, because it selects the live slide only if the list now shows the
        // live item.
        SyncLiveSelection();
        break;
      case imSideBySide:
        if (PrevSlidePage && PrevSlides) PrevSlides->UpdatePresentation(Presentation, nullptr, false);
        break;
      default: break;
    }
    // Side by side, the preview frame loads items from either source. In imResourcePreview it
    // loads resource items only, so a schedule item previewed there leaves the frame as it is.
    if (((IsResource && Mode == imResourcePreview) || Mode == imSideBySide) && Preview)
      Preview->LoadPresentation(Presentation);
    return;
  }

  // The live output is the one that must exist. The alternate and fold-back outputs below are
  // optional followers.
  TkvShowController* LiveController = OutputShowController(FFormLiveOutput);
  if (!LiveController) return;
  // Read once, before the item is added, and then set on each output's presentation so that all of
  // them start at the same slide.
  const int32_t SlideNum = Presentation->CurrentSlideNum();
  TkvPresentation* LivePres = nullptr;
  TkvGoLiveState State = lsNone;
  bool StateSet = false;
  // An object comparison: only the controller's own bookmark object, as Action_GoBackExecute
  // passes it, counts as a return. It is neither added again nor moved to another slide.
  if (LiveController->BookMarkPresentation() == Presentation) {
    LivePres = Presentation;
    State = lsRestoreBookMark;
    StateSet = true;
  } else {
    // From here on the slides that go live are those of the presentation the controller returns,
    // not those of the argument. Callers that loaded the argument still own it and free it after
    // this method returns.
    LivePres = LiveController->AddPresentationQuick(Presentation, nullptr, nullptr);
    LivePres->SetCurrentSlideNum(SlideNum);
  }
  // Hands the playback marks of the preview's current slide to the live slide. It must happen
  // before GoLiveSlide, and needs a current slide on both sides.
  if (((IsResource && Mode == imResourcePreview) || Mode == imSideBySide) && Preview && LivePres->CurrentSlide() &&
      Preview->CurrentSlide())
    LivePres->CurrentSlide()->SetStartPlayBackBookMarks(Preview->CurrentSlide());

  TkvSlide* FoldBackSlide = nullptr;
  TkvSlide* AltSlide = nullptr;
  if (FFoldBackEnabled && FFormFoldBackOutput)
    if (TkvShowController* FoldBack = OutputShowController(FFormFoldBackOutput)) {
      // The same item with the fold-back theme gives this output its own presentation, and so its
      // own slide object at the same number.
      TkvPresentation* FoldBackPres = FoldBack->AddPresentationQuick(Presentation, GetFoldBackGlobalTheme(), nullptr);
      FoldBackPres->SetCurrentSlideNumLow(SlideNum);
      FoldBackSlide = FoldBackPres->CurrentSlide();
      // Sent again with each go-live, because the text may have been stored while the fold-back
      // output was switched off; see UpdateFoldBackNextItem.
      FoldBack->UpdateFoldBackNextItem(FFoldBackNextItem);
    }
  if (FAltEnabled && FFormAltOutput)
    if (TkvShowController* Alt = OutputShowController(FFormAltOutput)) {
      // Besides the global alternate theme, this output takes a default theme chosen by the item's
      // type.
      TkvPresentation* AltPres = Alt->AddPresentationQuick(Presentation, GetAltGlobalTheme(),
                                                           GetDefaultAltTheme(Presentation->PresentationType()));
      AltPres->SetCurrentSlideNumLow(SlideNum);
      AltSlide = AltPres->CurrentSlide();
    }
  // A scripture asks for the state that saves a bookmark, other types for the plain one. A
  // returning bookmark has set its state already and keeps it, even if it is a scripture.
  if (!StateSet) State = LivePres->PresentationType() == ptScripture ? lsNextPresSaveBookMark : lsNextPresentation;
  // The record type follows the go-live context, not IsResource. It is set before the slide goes
  // out.
  FLastGoLiveRecType = FGoLiveContext == glcSchedule ? rsrtSchedule : rsrtLive;
  // LiveSlideChange reports this value to the remote clients. A remote request leaves it as the
  // operator's last go-live set it.
  if (!FromRemote) FRemoteLastGoLiveRecType = FLastGoLiveRecType;
  // A follower that is off, or has no current slide, gets lsNone, which GoLiveSlide takes as leave
  // this output alone.
  const TkvGoLiveState AltState = AltSlide ? State : lsNone;
  const TkvGoLiveState FoldBackState = FoldBackSlide ? State : lsNone;
  GoLiveSlide(State, AltState, FoldBackState, LivePres->CurrentSlide(), AltSlide, FoldBackSlide);
  if (Frame_LivePreview) Frame_LivePreview->SetPresentationWinControls(OutputPresentationWin(FFormLiveOutput));

  if (WantSelect && Mode != imStackedContiguous) {
    // When WantSelect stayed false, a remote request changes the outputs but leaves the operator's
    // lists where they are.
    if (LiveSlidePage && LiveSlides && LiveSlides->CurrentPresentation() != Presentation)
      LiveSlides->UpdatePresentation(Presentation, nullptr, true);
    // The schedule moves its selection only if its selected item has another hash, so a go-live of
    // the selected row does not select it a second time.
    if (FLastGoLiveRecType == rsrtSchedule && Mode == imStacked && ScheduleSelector &&
        TkvPresentationsLoader::PresentationToHash(LivePres) != ScheduleSelector->SelectedPresHash())
      ScheduleSelector->UpdateSelected(LivePres);
  }
  if (FShowControllerShared) FShowControllerShared->UpdatePresentation(Presentation);
  UpdateLiveFoldBackOutputButton();
  // Previews returned long before this point, so only songs sent live are logged, a song restored
  // from the bookmark among them.
  if (Presentation->PresentationType() == ptSong)
    GetSongActivity().AddAction(TkvPresentationsLoader::PresentationToSongData(Presentation), saProject);
  // (The counter is released when Lock goes; the focus moves after it.)
  if (Mode != imStackedContiguous && LiveSlidePage && LiveSlides && LiveSlides->CanFocus()) LiveSlides->SetFocus();
}

// ---------------------------------------------------------------------------
// Go-live steps
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::GoLiveSlide(TkvGoLiveState GoLiveStateLive, TkvGoLiveState GoLiveStateAlt,
                                       TkvGoLiveState GoLiveStateFoldBack, TkvSlide* Slide, TkvSlide* AltSlide,
                                       TkvSlide* FoldBackSlide) {
  // Without a live controller the followers do not change either, so they cannot run ahead of the
  // live output.
  TkvShowController* Live = OutputShowController(FFormLiveOutput);
  if (!Live) return;
  Live->GoLive(GoLiveStateLive, Slide, false, false);
  if (GoLiveStateAlt != lsNone)
    if (TkvShowController* Alt = OutputShowController(FFormAltOutput))
      Alt->GoLive(GoLiveStateAlt, AltSlide, false, false);
  if (GoLiveStateFoldBack != lsNone)
    if (TkvShowController* FoldBack = OutputShowController(FFormFoldBackOutput))
      FoldBack->GoLiveLow(GoLiveStateFoldBack, FoldBackSlide, false, false, false);
  // Comes last, after the live output and both followers have been given their slides.
  Live->GoLivePrepare(GoLiveStateLive, false);
}

// Moves to another slide of the item that is already live. The followers hold their own slide
// objects, so the matching one is looked up by position in each follower's current presentation.
void TFormLumorasceneMain::GoLiveSlide(TkvSlide* Slide) {
  if (!Slide) return;
  auto Follower = [&](bool Enabled, TForm_LiveOutput* W) -> TkvSlide* {
    TkvShowController* C = Enabled && W ? OutputShowController(W) : nullptr;
    TkvPresentation* P = C ? C->CurrentPresentation() : nullptr;
    // Slide numbers start at 1 and list positions at 0: slide 3 is position 2.
    const int32_t Index = Slide->SlideNo() - 1;
    // A follower with fewer slides yields null. For slide 3 and a follower with two slides, 2 < 2
    // fails, and that output gets lsNone below.
    return P && Index >= 0 && Index < P->SlideList()->Count() ? P->Slides(Index) : nullptr;
  };
  TkvSlide* AltSlide = Follower(FAltEnabled, FFormAltOutput);
  TkvSlide* FoldBackSlide = Follower(FFoldBackEnabled, FFormFoldBackOutput);
  GoLiveSlide(lsSlide, AltSlide ? lsSlide : lsNone, FoldBackSlide ? lsSlide : lsNone, Slide, AltSlide, FoldBackSlide);
}

void TFormLumorasceneMain::UpdateFoldBackNextItem(const String& NextItem) {
  // Stored before the checks, so the text is kept while the fold-back output is off and
  // GoLivePresentation can hand it over later.
  FFoldBackNextItem = NextItem;
  if (!FFoldBackEnabled) return;
  TkvShowController* FoldBack = OutputShowController(FFormFoldBackOutput);
  if (!FoldBack) return;
  FoldBack->BeginUpdate();
  // Local structs end the update and the lock when the scope is left, by an exception too. They
  // unwind in reverse order: UnLock first, then EndUpdate.
  struct TEnd {
    TkvShowController* C;
    ~TEnd() { C->EndUpdate(); }
  } End{FoldBack};
  FoldBack->Lock();
  struct TUnLock {
    TkvShowController* C;
    ~TUnLock() { C->UnLock(); }
  } UnLock{FoldBack};
  FoldBack->UpdateFoldBackNextItem(NextItem);
}

// ---------------------------------------------------------------------------
// What is live
// ---------------------------------------------------------------------------

bool TFormLumorasceneMain::IsLiveSameAsSelector() {
  TkvShowController* Live = OutputShowController(FFormLiveOutput);
  // A presentation without a current slide does not count as live.
  TkvPresentation* P = Live && Live->CurrentSlide() ? Live->CurrentPresentation() : nullptr;
  if (!P) return false;
  // The contiguous strip and the outline view hold nothing until they are wired in.
  if (InterfaceMode() == imStackedContiguous) return false;
  if (!TabControl_LiveSelector || TabControl_LiveSelector->TabIndex() != 1) return false;
  auto* LiveSlides = dynamic_cast<TkvSlideSelector*>(SlideSelector_Live);
  TkvPresentation* Shown = LiveSlides ? LiveSlides->CurrentPresentation() : nullptr;
  // Id and hash are compared rather than pointers, so separate objects loaded from the same item
  // count as the same, while a changed item with the same id does not.
  return Shown && Shown->dbid() == P->dbid() &&
         TkvPresentationsLoader::PresentationToHash(Shown) == TkvPresentationsLoader::PresentationToHash(P);
}

bool TFormLumorasceneMain::IsLiveSameAsSchedule() {
  TkvShowController* Live = OutputShowController(FFormLiveOutput);
  TkvPresentation* P = Live && Live->CurrentSlide() ? Live->CurrentPresentation() : nullptr;
  if (!P || !ScheduleSelector || !ScheduleSelector->Active() || ScheduleSelector->PresentationCount() == 0)
    return false;
  // The hash is checked first; only when it matches is the data source asked for the row's id.
  if (ScheduleSelector->SelectedPresHash() != TkvPresentationsLoader::PresentationToHash(P)) return false;
  TkvDataSourceSchedule* DS = ScheduleSelector->DataSourceSchedule();
  if (!DS) return false;
  int64_t PresID = 0;
  int32_t SlideNum = 0;
  // The call also fills in a slide number, but the answer rests on the id alone: another slide of
  // the same item still counts as the same.
  DS->GetPresIDAndSlideNumFromIndex(ScheduleSelector->SelectedIndex(), PresID, SlideNum);
  return PresID == P->dbid();
}

void TFormLumorasceneMain::LiveSlideChange(TObject*) {
  TkvShowController* Live = OutputShowController(FFormLiveOutput);
  // With no current slide nothing is sent, and FLastLiveHash keeps the item that was live before.
  if (!Live || !Live->CurrentSlide()) return;
  TCounterGuard Lock(FLockSlideSelector_LiveSelChange);
  TkvPresentation* P = Live->CurrentPresentation();
  TkvSlide* S = Live->CurrentSlide();
  if (!P) return;
  const String Hash = TkvPresentationsLoader::PresentationToHash(P);
  IlmRemoteControlFront& Remote = RemoteControlFront();
  // Sent on every slide change, whereas the row list below goes out only when the item itself has
  // changed. Stepping through five slides of one song sends five of these and at most one list.
  Remote.SlideChanged(FRemoteLastGoLiveRecType, P->dbid(), S->RowID());
  if (Hash != FLastLiveHash) {
    TkvRSClientRowItems Items;
    Items.RecType = rsrtLive;
    TkvRSClientRowItem& Item = Items.Items.emplace_back();
    Item.RowID = P->dbid();
    Item.Revision = P->ThumbDesiredRev();
    // The black item is announced by its own row only, with no slide rows.
    if (P->UID() != u"EMPTYBLACK")
      for (int32_t I = 0; I < P->SlideList()->Count(); ++I) {
        TkvSlide* Slide = P->Slides(I);
        // Clients do not get hidden slides: an item of five slides with one hidden is sent as four
        // rows.
        if (Slide->Hidden()) continue;
        TkvRSClientRowItem& Row = Item.Slides.emplace_back();
        Row.RowID = Slide->RowID();
        Row.Revision = Slide->ThumbDesiredRev();
      }
    Remote.UpdateDataRowIDs(Items, true);
    // Set after the list was handed over: if that throws, the old hash stays and the next slide
    // change sends the list again.
    FLastLiveHash = Hash;
  }
  Remote.SetLivePreview(P->PresentationType() == ptPowerPoint);
  SyncLiveSelection();
}

void TFormLumorasceneMain::SyncLiveSelection() {
  TkvShowController* Live = OutputShowController(FFormLiveOutput);
  if (!Live || !Live->CurrentSlide()) return;
  TkvPresentation* P = Live->CurrentPresentation();
  if (!P) return;
  const String Hash = TkvPresentationsLoader::PresentationToHash(P);
  TCounterGuard Lock(FLockSlideSelector_LiveSelChange);
  auto* LiveSlides = dynamic_cast<TkvSlideSelector*>(SlideSelector_Live);
  TkvPresentation* Shown = LiveSlides ? LiveSlides->CurrentPresentation() : nullptr;
  // A selection of several slides is left alone, since setting one index would replace what the
  // operator has marked.
  if (Shown && LiveSlides->SelectedCount() <= 1 && TkvPresentationsLoader::PresentationToHash(Shown) == Hash) {
    // SlideNo is passed as it is, because the list counts from 1 like the slides do.
    LiveSlides->SetSelectedIndex(Live->CurrentSlide()->SlideNo());
    LiveSlides->Repaint();
  }
  // Runs whether or not the list shows the live item, so the scripture sync button follows the
  // output and not the list.
  SetLiveScriptureRange(Live->CurrentSlide()->GetScriptureRangeID());
}

void TFormLumorasceneMain::SetLiveScriptureRange(int64_t RangeID) {
  // Kept even when the scripture locator is missing.
  FLiveScriptureRangeID = RangeID;
  if (!SearchLocator_Scriptures) return;
  int32_t Translation = 0;
  // Only the yes or no is used here, not the translation number. Range 0 or a translation that is
  // not installed switches the button off.
  SearchLocator_Scriptures->SetButtonSyncEnabled(RangeTranslationInstalled(RangeID, Translation));
}

void TFormLumorasceneMain::ShowScriptureRange(int64_t RangeID) {
  int32_t Translation = 0;
  // If the translation is not installed, neither the selector nor the library moves, so the two
  // cannot end up on different translations here.
  if (!ScriptureSelector || !RangeTranslationInstalled(RangeID, Translation)) return;
  ScriptureSelector->SetScriptureRangeID(static_cast<uint64_t>(RangeID));
  if (auto* Library = dynamic_cast<TkvScriptureLibrary*>(ScriptureLibrary)) Library->SetTranslation(Translation);
}

// ---------------------------------------------------------------------------
// The sources of a go-live: the schedule and the resource preview
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::GoLiveContextChanged(TkvGoLiveContext Value) {
  // A change of context only previews; going live takes the command itself. Other contexts load
  // nothing here.
  if (Value == glcSchedule)
    GoLiveFromSchedule(true);
  else if (Value == glcResource)
    GoLiveFromResource(true);
}

void TFormLumorasceneMain::GoLiveFromSchedule(bool WantPrev) {
  if (FClosed || !ScheduleSelector) return;
  // Noted before the early returns, so it follows the selection even when nothing is loaded.
  FRemoteScheduleIndex = ScheduleSelector->SelectedIndex();
  const TkvInterfaceMode Mode = InterfaceMode();
  TkvDataSourceSchedule* DS = ScheduleSelector->DataSourceSchedule();
  const bool HasItems = DS && DS->Active() && ScheduleSelector->PresentationCount() > 0;
  // Interface modes: an empty schedule empties the strip, and the live area shows its page.
  if (!HasItems && UseContiguousSchedule(true)) {
    if (ContiguousSelector) ContiguousSelector->UpdateList();
    ApplyContiguousTab(false);
  }
  // An empty schedule may go on only for a side by side go-live, because that takes what the
  // preview shows and not a schedule row.
  if (!HasItems && !(!WantPrev && Mode == imSideBySide)) return;
  // A go-live always passes. A preview passes in imResourcePreview, or in another mode while the
  // schedule is the context, so it cannot replace a resource item being previewed.
  if (!(!WantPrev || Mode == imResourcePreview || FGoLiveContext == glcSchedule)) return;

  int64_t PresID = 0;
  int32_t SlideNum = 1;
  if (HasItems) DS->GetPresIDAndSlideNumFromIndex(ScheduleSelector->SelectedIndex(), PresID, SlideNum);

  // The strip: a go-live of another item than its current one shows the next-item mark when
  // only previewed; its own item chosen in the strip goes live at the strip's slide.
  TFrame_ContiguousSelector* Strip = Mode == imStackedContiguous ? ContiguousSelector : nullptr;
  bool WantIndicator = false;
  if (Strip) {
    String StripHash;
    int64_t StripPresID = 0;
    int32_t StripSlide = 0;
    // Say the strip is at slide 3 of item 12. If the schedule has item 15 selected, a preview sets
    // the mark and a go-live does not. If it has item 12 selected and the strip has the focus,
    // SlideNum becomes 3.
    if (!Strip->GetCurrentPresIDAndSlideNum(StripHash, StripPresID, StripSlide) || StripSlide < 1 ||
        StripPresID != PresID)
      WantIndicator = WantPrev;
    else if (Strip->IsFocused())
      SlideNum = StripSlide;
  }

  std::unique_ptr<TkvPresentation> P;
  if (WantPrev) {
    P = ScheduleSelector->LoadFromSchedule(PresID, SlideNum);
    // GoLiveFromResource compares with this same field. Previewing a schedule item thus replaces
    // the hash of the last resource item, and picking that one again normally loads it anew.
    FLastPrevHash = TkvPresentationsLoader::PresentationToHash(P.get());
    // The bounds are checked because SlideNum comes from the schedule or the strip, not from the
    // presentation just loaded.
    if (P && SlideNum >= 1 && SlideNum <= P->SlideList()->Count())
      ShowScriptureRange(P->Slides(SlideNum - 1)->GetScriptureRangeID());
  } else if (Mode != imSideBySide) {
    P = ScheduleSelector->LoadFromSchedule(PresID, SlideNum);
    if (P) P->SetCurrentSlideNumLow(SlideNum);
  } else {
    // Side by side: what the preview shows goes live.
    auto* PrevSlides = dynamic_cast<TkvSlideSelector*>(SlideSelector_Prev);
    TkvPresentation* Shown = nullptr;
    int32_t ShownSlide = 1;
    if (PrevSlides && TabControl_PreviewSelector && TabControl_PreviewSelector->TabIndex() == 1) {
      Shown = PrevSlides->CurrentPresentation();
      ShownSlide = PrevSlides->SelectedIndex();
    } else if (auto* Preview = dynamic_cast<TFrame_PresentationPreview*>(Frame_ResourcePreview)) {
      Shown = Preview->CurrentPresentation();
      if (Shown) ShownSlide = Shown->CurrentSlideNum();
    }
    // What is shown belongs to the preview side, while P is freed at the end of this method, so a
    // copy goes live.
    if (Shown) P.reset(TkvPresentationsLoader::CopyPresentation(Shown, ShownSlide));
  }
  // Stepping back from the strip's item before: the item starts at its last visible slide.
  if (Strip && FWantLastSlide && P) {
    SlideNum = P->VisibleSlideCount();
    P->SetCurrentSlideNumLow(SlideNum);
    // The request is used up once. If no item was loaded, it stays set for the next call.
    FWantLastSlide = false;
  }
  if (P) GoLivePresentation(P.get(), false, WantPrev, false);
  // Follows the go-live and must come before P is freed, since the strip is handed the raw
  // pointer. That pointer is null when nothing was loaded.
  if (Strip) Strip->SelectNextPresentation(P.get(), SlideNum, WantIndicator);
  P.reset();
  // Interface modes: the live area's page follows the context (the strip while the schedule goes live).
  if (WantPrev) ApplyContiguousTab(false);

  if (!WantPrev && (Mode == imSideBySide || Mode == imResourcePreview))
    if (TkvPresentation* Live = GetLiveGlobalTheme()) {
      const Variant Advance =
          Live->GetGlobalStylePropertyValue(u"U", u"User_Settings", u"Advance_Schedule_Automatically");
      // A missing setting means no advance. Next comes last, when this go-live is done and its
      // presentation freed, so the row it selects cannot affect the item just sent.
      if (!VarIsNull(Advance) && !VarIsEmpty(Advance) && Advance.AsBoolean()) ScheduleSelector->Next();
    }
}

void TFormLumorasceneMain::GoLiveFromResource(bool WantPrev) {
  auto* Preview = dynamic_cast<TFrame_PresentationPreview*>(Frame_ResourcePreview);
  if (FClosed || !Preview || !Preview->PresentationWin()) return;
  TkvPresentation* GlobalTheme = GetLiveGlobalTheme();
  const TkvResourceContext Kind = PreviewItemResourceType();
  // The online song store and media pane are not in the program: nothing to import.
  if (Kind == rSongOnline || Kind == rMediaOnline) return;

  if (!WantPrev) {
    TkvPresentation* P0 = GetPreviewPresentation();
    if (!P0) return;
    // The copy is needed because the original belongs to the preview side, which is reset two
    // steps below. Resetting first would lose the item.
    std::unique_ptr<TkvPresentation> P(TkvPresentationsLoader::CopyPresentation(P0, P0->CurrentSlideNum()));
    GoLivePresentation(P.get(), true, false, false);
    Preview->Reset();
    return;
  }
  const TkvInterfaceMode Mode = InterfaceMode();
  // In imResourcePreview the resource preview follows the selection in every context; in the other
  // modes only while the resource is the context.
  if (Mode != imResourcePreview && FGoLiveContext != glcResource) return;
  // Interface modes: the live area's page follows the context (the live list again).
  ApplyContiguousTab(false);
  ReloadProfileOptions();

  // Notes where the preview stands, as plain values, since the frame may be cleared before they
  // are used. If the same item is loaded again, it reopens at this slide. In imStacked nothing is
  // noted.
  String KeepUid;
  int32_t KeepSlide = 0;
  if (Mode != imStacked)
    if (TkvSlide* Current = Preview->CurrentSlide(); Current && Preview->CurrentPresentation()) {
      KeepUid = Preview->CurrentPresentation()->UID();
      KeepSlide = Current->SlideNo();
    }

  // The selected row of a list, when its selection lies within the list.
  auto SelectedRow = [](TkvBaseSelector* Selector) -> int64_t {
    if (!Selector || !Selector->DataSource()) return 0;
    const int32_t Index = Selector->SelectedIndex();
    // Rows count from 1, so in a list of ten the indexes 1 to 10 are valid. The result 0 means no
    // row; any other value also proves that the selector and its data source exist, which the
    // cases below rely on.
    if (Index < 1 || Index > Selector->DataSource()->GetRecordCount()) return 0;
    return Selector->DataSource()->GetRowID(Index);
  };
  TlmFileMgr* FileMgr = GetFileMgr();
  std::unique_ptr<TkvPresentation> P;
  String Hash;
  switch (Kind) {
    case rSong: {
      const int64_t RowID = SelectedRow(SongSelector);
      TkvSQLiteDB* DB = RowID ? SongSelector->DataSource()->GetDB() : nullptr;
      if (!DB) break;
      Hash = TkvPresentationsLoader::SongDBToHash(*DB, RowID);
      // An unchanged hash leaves P null, so picking the same song again stops below without
      // rebuilding the preview or losing its slide.
      if (Hash != FLastPrevHash)
        P.reset(TkvPresentationsLoader::SongToPresentation(FileMgr, nullptr, SongSelector->DataSource()->GetDataPath(),
                                                           RowID, GlobalTheme, GetDefaultTheme(ptSong)));
      break;
    }
    case rScripture: {
      // A scripture has no hash to compare, so it is built anew each time. The preview window's
      // output and target sizes go into the build.
      if (!ScriptureSelector || ScriptureSelector->SelectedIndex() < 1) break;
      TkvShowController* SC = Preview->PresentationWin()->ShowController();
      P.reset(TkvPresentationsLoader::ScriptureToPresentation(
          nullptr, *ScriptureSelector, GlobalTheme, GetDefaultTheme(ptScripture), SC->OutputSize(), SC->TargetSize()));
      break;
    }
    case rMedia:
    case rVideo:
    case rImage:
    case rAudio:
    case rFeed:
    case rDVD: {
      const int64_t RowID = SelectedRow(MediaSelector);
      TkvSQLiteDB* DB = RowID ? MediaSelector->DataSource()->GetDB() : nullptr;
      if (!DB) break;
      Hash = TkvPresentationsLoader::MediaDBToHash(*DB, RowID);
      if (Hash != FLastPrevHash)
        P.reset(TkvPresentationsLoader::MediaToPresentation(FileMgr, nullptr, *DB, RowID, nullptr, nullptr, false, 0,
                                                            GlobalTheme, DefaultPresentationTheme()));
      break;
    }
    case rPresentation: {
      const int64_t RowID = SelectedRow(PresentationSelector);
      auto* DB = RowID ? dynamic_cast<TkvSQLDB*>(PresentationSelector->DataSource()->GetDB()) : nullptr;
      TkvPresentationSelectorInfo Info;
      // The list row and the stored presentation have different ids: the hash is taken by
      // PresentationID, while the loader is given the row id.
      if (!DB || !PresentationSelector->GetFileInfo(RowID, Info, true)) break;
      Hash = TkvPresentationsLoader::PresDBToHash(*DB, Info.PresentationID);
      if (Hash != FLastPrevHash)
        P.reset(TkvPresentationsLoader::PresentationSelectorToPresentation(
            FileMgr, nullptr, *DB, PresentationSelector->FolderType(), RowID, GlobalTheme,
            GetDefaultTheme(ptPresentation), true, false, false));
      break;
    }
    default: break;
  }
  // P is null when nothing is selected, when the kind has no case above, or when the hash is
  // unchanged. FLastPrevHash then keeps its value.
  if (!P) return;
  FLastPrevHash = Hash;
  // Tested by exclusion. That is enough here, because the only other kinds that can have filled P
  // are the media cases.
  const bool IsMedia = Kind != rSong && Kind != rScripture && Kind != rPresentation;
  if (FLastPrevResourceType == rFeed && IsMedia) Preview->Clear();
  if (IsMedia)
    if (TkvPresentation* Shown = Preview->CurrentPresentation(); Shown && Shown->UID() == P->UID()) {
      // The same media item again: it starts over.
      Preview->Clear();
      // The list that mirrors the preview is emptied too: the preview list side by side, the live
      // list otherwise. In imResourcePreview clearing the frame is enough.
      auto* Slides = dynamic_cast<TkvSlideSelector*>(Mode == imSideBySide ? SlideSelector_Prev : SlideSelector_Live);
      if (Slides && Slides->ShowController() && Mode != imResourcePreview)
        Slides->ShowController()->ClearPresentations();
    }
  // Only the same item gets its slide back. An edited song previewed at slide 4 has a new hash, is
  // loaded again and returns to slide 4 if its UID is unchanged.
  if (!KeepUid.empty() && P->UID() == KeepUid) P->SetCurrentSlideNum(KeepSlide);
  GoLivePresentation(P.get(), true, true, false);
}

bool TFormLumorasceneMain::GoLiveScheduleItem(int64_t PresID, int64_t SlideRowID) {
  if (!ScheduleSelector) return false;
  std::unique_ptr<TkvPresentation> P = ScheduleSelector->LoadFromSchedule(PresID, 1);
  if (!P) return false;
  // Row id 0 asks for the item without a particular slide. An id not found in the item returns
  // false before any output has changed.
  if (SlideRowID != 0) {
    const int32_t Index = P->IndexOfSlideByID(SlideRowID);
    if (Index == -1) return false;
    // IndexOfSlideByID counts from 0 and slide numbers from 1, so position 2 becomes slide 3.
    P->SetCurrentSlideNumLow(Index + 1);
  }
  GoLivePresentation(P.get(), false, false, true);
  return true;
}

bool TFormLumorasceneMain::GoLiveScheduleSlide(int32_t Index, int32_t SlideNo) {
  if (!ScheduleSelector) return false;
  const int64_t PresID = ScheduleSelector->GetPresentationRowID(Index);
  TkvShowController* Live = OutputShowController(FFormLiveOutput);
  TkvPresentation* Current = Live ? Live->CurrentPresentation() : nullptr;
  // An item that is already live is not loaded a second time; one of its existing slides is shown.
  // The number must lie between 1 and the slide count, or nothing changes.
  if (Current && Current->dbid() == PresID) {
    if (SlideNo < 1 || SlideNo > Current->SlideList()->Count()) return false;
    Live->GoLive(lsSlide, Current->Slides(SlideNo - 1), false, true);
    return true;
  }
  std::unique_ptr<TkvPresentation> P = ScheduleSelector->LoadFromSchedule(PresID, SlideNo);
  if (!P) return false;
  P->SetCurrentSlideNumLow(SlideNo);
  // The last argument marks the request as remote, so the lists follow under GoLivePresentation's
  // stricter rule and the operator's last record type is kept.
  GoLivePresentation(P.get(), false, false, true);
  return true;
}

void TFormLumorasceneMain::GoLiveOrAddToSchedule() {
  if (FClosed) return;
  if (GetLiveShowing())
    GoLiveFromResource(false);
  else
    AddSelectedToSchedule();
  // The order must match the resource tabs, since the tab index picks the entry: tab 0 is songs,
  // tab 4 is themes.
  TkvSearchLocator* Locators[] = {SearchLocator_Songs, SearchLocator_Scriptures, SearchLocator_Media,
                                  SearchLocator_Presentations, SearchLocator_Themes};
  // Without the tab control the index is -1, and the range check below skips the focus step.
  const int32_t Tab = TabControl_Resources ? GetResourceTab() : -1;
  if (Tab >= 0 && Tab < 5 && Locators[Tab]) Locators[Tab]->SetCurrentCell(1);
}

void TFormLumorasceneMain::AddSelectedToSchedule() {
  const TkvResourceContext Kind = SelectedItemResourceType();
  if (Kind == rNone || !ScheduleSelector) return;
  // With no active schedule a new one is created first; if that does not succeed, nothing is
  // added.
  if (!ScheduleSelector->Active() && !ScheduleSelector->CreateNewSchedule()) return;
  // The online song store and media pane are not in the program.
  if (Kind == rSongOnline || Kind == rMediaOnline) return;
  ScheduleSelector->SetDropMode(true, false, false);
  // Positions count from 1, so this is the place after the last item: 8 for a schedule of seven, 1
  // for an empty one.
  const int32_t Index = ScheduleSelector->PresentationCount() + 1;
  switch (Kind) {
    // One row or several take the same path, because the schedule is handed the whole selector and
    // not a single row.
    case rSong:
    case rMultipleSong: ScheduleSelector->AddSongsFromSelector(SongSelector, Index); break;
    case rScripture:
    case rMultipleScripture: ScheduleSelector->AddScripturesFromSelector(ScriptureSelector, Index); break;
    case rPresentation:
    case rMultiplePresentation: ScheduleSelector->AddPresentationFromSelector(PresentationSelector, Index); break;
    case rVideo:
    case rImage:
    case rAudio:
    case rFeed:
    case rDVD:
    case rMultipleMedia: ScheduleSelector->AddMediaFromSelector(MediaSelector, Index); break;
    default: break;
  }
}

TkvPresentation* TFormLumorasceneMain::GetLiveSelectorPresentation() {
  if (InterfaceMode() == imStackedContiguous) return nullptr;
  if (TabControl_LiveSelector && TabControl_LiveSelector->TabIndex() == 1)
    if (auto* LiveSlides = dynamic_cast<TkvSlideSelector*>(SlideSelector_Live))
      return LiveSlides->CurrentPresentation();
  // The live outline view holds nothing until it is wired in.
  return nullptr;
}

TkvPresentation* TFormLumorasceneMain::GetPreviewPresentation() {
  const TkvInterfaceMode Mode = InterfaceMode();
  // The stacked modes have no separate preview, so the live selector answers for it. In
  // imStackedContiguous that answer is null, and callers must expect it.
  if (Mode == imStacked || Mode == imStackedContiguous) return GetLiveSelectorPresentation();
  auto* Preview = dynamic_cast<TFrame_PresentationPreview*>(Frame_ResourcePreview);
  return Preview ? Preview->CurrentPresentation() : nullptr;
}

TkvPresentationType TFormLumorasceneMain::LivePresentationType() {
  TkvPresentation* P = GetLiveSelectorPresentation();
  return P ? P->PresentationType() : ptNone;
}

TkvPresentationType TFormLumorasceneMain::PrevPresentationType() {
  const TkvInterfaceMode Mode = InterfaceMode();
  // The same rule as in GetPreviewPresentation, so the type and the presentation come from the
  // same place.
  if (Mode == imStacked || Mode == imStackedContiguous) return LivePresentationType();
  auto* Preview = dynamic_cast<TFrame_PresentationPreview*>(Frame_ResourcePreview);
  TkvPresentation* P = Preview ? Preview->CurrentPresentation() : nullptr;
  return P ? P->PresentationType() : ptNone;
}

// ---------------------------------------------------------------------------
// The go-live commands
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::Action_GoLiveExecute(TObject*) {
  // A web context counts only while the live-and-preview tabs show the web page (tab 1).
  if (FGoLiveContext == glcWeb) {
    // The context falls back step by step, and each test reads the field anew. A web context with
    // another tab in front becomes the schedule; if no schedule is active either, it becomes the
    // resource, and that goes live.
    auto* Tabs = FindComponentAs<TTabControl>(u"TabControl_LiveAndPreview");
    if (!Tabs || Tabs->TabIndex() != 1) SetGoLiveContext(glcSchedule);
  }
  if (FGoLiveContext == glcSchedule && !(ScheduleSelector && ScheduleSelector->Active())) SetGoLiveContext(glcResource);
  if (FGoLiveContext == glcSchedule)
    GoLiveFromSchedule(false);
  else if (FGoLiveContext == glcResource)
    GoLiveFromResource(false);
  else if (FGoLiveContext == glcWeb)
    ShellFormsFront().WebGoLive();
}

void TFormLumorasceneMain::Action_GoBackExecute(TObject*) {
  TkvShowController* Live = OutputShowController(FFormLiveOutput);
  // The bookmark object itself is passed, not a copy: GoLivePresentation recognises a return by
  // comparing pointers, and a copy would go live as a new item.
  if (Live && Live->BookMarkActive())
    if (TkvPresentation* BookMark = Live->BookMarkPresentation()) GoLivePresentation(BookMark, false, false, false);
}
