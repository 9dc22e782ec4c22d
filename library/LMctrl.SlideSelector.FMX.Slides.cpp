// TkvSlideSelector: the list of one presentation's slides, its off-screen show controller with
// the copy it shows, loading and updating the copy, the selection in both directions, the
// edits made through the list and the show-changed notification that reports them.
#include "LMctrl.SlideSelector.FMX.h"

#include <algorithm>

#include "KV.BucketList.h"
#include "KV.Context.DX9.Host.h"
#include "KV.Int64List.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsRenderer.h"
#include "LM.PresentationsThemes.h"
#include "LM.ShowController.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"

namespace {

// Runs Fn when the scope is left, by return or by exception: the brackets of an edit close in
// reverse order on every path.
template <class F>
class TOnLeave {
 public:
  explicit TOnLeave(F Fn) : FFn(std::move(Fn)) {}
  // A destructor is noexcept by default, so an exception that escaped from Fn would end the
  // program. Fn must not let one out.
  ~TOnLeave() { FFn(); }
  // A copy would run Fn a second time, for example unlocking twice, so copying is ruled out.
  TOnLeave(const TOnLeave&) = delete;
  TOnLeave& operator=(const TOnLeave&) = delete;

 private:
  F FFn;
};

// With DropNew off the drop goes onto one existing slide, so three selected items are refused and
// one is accepted. With DropNew on any number above zero will do.
bool MediaSelectionRefused(TkvBaseSelector* List, bool DropNew) {
  return List->SelectedCount() == 0 || (List->SelectedCount() > 1 && !DropNew);
}

}  // namespace

TkvSlideSelector::TkvSlideSelector(TComponent* AOwner) : TkvSlideSelectorBase(AOwner) {
  FIconSpreadPadding = false;
  FWantThumbnailSaveCache = true;
}

// The cleanup has to run here, while this class's members still exist: the base destructor could
// no longer reach the show controller.
TkvSlideSelector::~TkvSlideSelector() { FreeDataSource(); }

TkvDataSourceSlide* TkvSlideSelector::NewDataSource() { return new TkvDataSourceSlide(this); }

TkvDataSourceSelector* TkvSlideSelector::CreateDataSource() {
  TkvDataSourceSlide* DS = NewDataSource();
  FDataSourceSlide = DS;
  SetDataSource(DS);
  return DS;
}

void TkvSlideSelector::DoInitSelector() {
  // The controller exists before the data source whose threads read through it.
  if (!FShowController) CreateShowController();
  TkvSlideSelectorBase::DoInitSelector();
}

void TkvSlideSelector::CreateShowController() {
  // The controller is set up in a local pointer and stored last, so FShowController is either null
  // or fully set up.
  auto SC = std::make_unique<TkvShowController>();
  SC->SetDisplayMode(dmThumbs);
  // Both sizes start out equal. SetTargetSize can part them later.
  SC->SetOutputSize(FOutputSize);
  SC->SetTargetSize(FOutputSize);
  // No window: the thumbnails are read back from the renderer's own buffers.
  Ref<IkvContextHandle> Handle(new TkvDirectXHandle());
  Handle->UpdateNativeBounds(float(FOutputSize.Width()), float(FOutputSize.Height()), 1, true);
  try {
    SC->CreateRenderer(Handle, FOutputSize, true);
  } catch (const Exception&) {
    // No rendering context in this process: the list works without rendered thumbnails.
  }
  SC->SetThemeEditor(FThemeEditor);
  SC->SetHideFeedIcon(true);
  FShowController = std::move(SC);
}

void TkvSlideSelector::FreeDataSource() {
  // The data source's threads (thumbnails, refresh) read through the show controller: they
  // end with it first. Its end serves the message queue: a pending notification finds the
  // list without a data source and does nothing.
  FWantShowChanged = false;
  FDataSourceSlide = nullptr;
  TkvSlideSelectorBase::FreeDataSource();
  // The pointer refers to an object inside the controller, so it is cleared before the controller
  // is destroyed.
  FCurrentPresentation.store(nullptr);
  FShowController.reset();
}

void TkvSlideSelector::ThemeEditorChanged() {
  if (!FShowController) return;
  // The thumbnail thread renders through the controller under the list's lock.
  Lock();
  FShowController->SetThemeEditor(FThemeEditor);
  UnLock();
}

// The controller's renderer is locked before the controller, the order of the renderer's own
// paint and of the controller's teardown: sizing and rendering the copy under this lock take
// the renderer's lock again, which is then already held.
void TkvSlideSelector::Lock() {
  if (!FShowController) return;
  // Calls nest, as when LoadCachedThumbnails runs inside LoadFromPresentation, so both locks must
  // let the same thread in again. The renderer may be null if its creation failed, and then only
  // the controller is locked.
  if (TkvPresentationsRenderer* R = FShowController->Renderer()) R->Lock();
  FShowController->Lock();
}

void TkvSlideSelector::UnLock() {
  if (!FShowController) return;
  // The reverse of Lock: the controller is released first, the renderer last.
  FShowController->UnLock();
  if (TkvPresentationsRenderer* R = FShowController->Renderer()) R->UnLock();
}

// Changes of size pass false and loads or updates of a presentation pass true.
void TkvSlideSelector::ResetThumbnailHandle(bool WantSave) {
  if (TkvSlideThumbnailBuilderHandle* H = ThumbnailBuilder()) H->Reset(WantSave);
}

void TkvSlideSelector::SetOutputSizeLow(const TRect& Size) {
  if (FDataSource) ResetThumbnailHandle(false);
  TkvSlideSelectorBase::SetOutputSizeLow(Size);
  if (!FShowController) return;
  Lock();
  TOnLeave Leave([this] { UnLock(); });
  // Declared after Leave, the batch is destroyed before it, so the batched changes close while the
  // lock is still held.
  TkvUpdateBatch Batch(FShowController.get());
  FShowController->SetOutputSize(FOutputSize);
  // The target follows the output only until SetTargetSize has been called once. After a target of
  // 1280x720 is set, a new output of 1920x1080 leaves it alone.
  if (!FTargetSizeSet) FShowController->SetTargetSize(FOutputSize);
}

void TkvSlideSelector::SetTargetSize(const TRect& Value) {
  // Set before the comparison, so that even a call with the current value fixes the target and
  // stops it from following the output size.
  FTargetSizeSet = true;
  if (Value == FTargetSize) return;
  ResetThumbnailHandle(false);
  FTargetSize = Value;
  if (!FShowController) return;
  Lock();
  TOnLeave Leave([this] { UnLock(); });
  TkvUpdateBatch Batch(FShowController.get());
  FShowController->SetTargetSize(FTargetSize);
}

// --- Showing a presentation -----------------------------------------------------------------------

std::unique_ptr<TkvBucketList> TkvSlideSelector::BuildSlideSelectionList(TkvPresentation* Presentation) {
  const int32_t Count = Presentation ? Presentation->SlideCount() : 0;
  // A missing or empty presentation still gives a list object, made for at least one entry, so
  // callers needn't test for null.
  auto List = std::make_unique<TkvBucketList>(std::max(Count, 1), 16);
  if (!Presentation) return List;
  // With multiple selection the slides' own flags decide. Otherwise the current slide alone
  // counts.
  if (MultiSelect()) {
    for (int32_t I = 0; I < Count; ++I)
      if (Presentation->Slides(I)->Selected()) List->Add(Presentation->Slides(I)->RowID());
  } else {
    const int32_t Cur = Presentation->CurrentSlideNum();
    // Slide numbers start at 1 and Slides at 0: number 3 of 5 reads Slides(2). Number 0, meaning
    // no current slide, adds nothing.
    if (Cur >= 1 && Cur <= Count) List->Add(Presentation->Slides(Cur - 1)->RowID());
  }
  return List;
}

// Rebuilds the rows after a load. The list takes on the presentation's selection if the caller
// wants it or if the list may not be without one. Otherwise it starts with nothing selected, index
// 0.
void TkvSlideSelector::ApplyLoadedSelection(bool WantSelected) {
  if (!NoSelectionValid() || WantSelected) {
    RefreshDataInline(BuildSlideSelectionList(CurrentPresentation()).release());
    if (TkvPresentation* P = CurrentPresentation()) SetSelectedIndexLow(P->CurrentSlideNum());
    if (SelectedIndex() > 0) ScrollInView(SelectedIndex());
  } else {
    RefreshDataInline(nullptr);
    SetSelectedIndex(0);
  }
}

// The first repaint shows the new rows before the thumbnails are looked up. If some had to be
// queued, the list is marked for a later redraw. If all were at hand, it repaints at once.
void TkvSlideSelector::AfterLoadThumbnails() {
  Repaint();
  if (LoadCachedThumbnails())
    SetNeedInvalidate(true);
  else
    Repaint();
}

// Puts a copy of the presentation into the controller and shows it, or shows the matching theme
// inside that copy. The returned pointer belongs to the controller and ends with the next load, so
// callers must not free or keep it.
TkvPresentation* TkvSlideSelector::LoadFromPresentation(TkvPresentation* Presentation,
                                                        TkvPresentation* aCurrentPresentation, bool WantSelected) {
  if (!FDataSource) InitSelector();
  ClearThumbnailCache(false);
  ResetThumbnailHandle(true);
  Lock();
  TOnLeave Leave([this] { UnLock(); });
  // Cleared before ClearPresentations, so that a reader on another thread doesn't pick up a
  // pointer to a copy that is about to go.
  FCurrentPresentation.store(nullptr);
  if (!FShowController || !Presentation) return nullptr;
  FShowController->ClearPresentations();
  // The source is locked only while it is copied and its slide number is read. It is released by
  // hand on both paths so that the slower work below doesn't hold it.
  Presentation->Lock();
  TkvPresentation* Copy = nullptr;
  int32_t N = 0;
  try {
    Copy = FShowController->AddPresentation(Presentation);
    N = Presentation->CurrentSlideNum();
  } catch (...) {
    Presentation->UnLock();
    throw;
  }
  Presentation->UnLock();
  FCurrentPresentation.store(Copy);
  if (aCurrentPresentation && Copy && Copy->Themes()) {
    // The theme is looked up in the copy by both UIDs, so the list shows its own object and not
    // the caller's. If none matches, the whole copy stays on show.
    if (TkvPresentation* Theme =
            Copy->Themes()->FindPresentationByUID(aCurrentPresentation->UID(), aCurrentPresentation->RevUID())) {
      FCurrentPresentation.store(Theme);
      N = Theme->CurrentSlideNum();
    }
  }
  TkvPresentation* Shown = CurrentPresentation();
  // In a live window the slide number is carried over only on request. Elsewhere it is always
  // taken from the source.
  if (Shown && (WantSelected || !FLiveWindow)) {
    Shown->SetCurrentSlideNumLow(N);
    if (FLiveWindow) Shown->UnSelectSlides();
  }
  ApplyLoadedSelection(WantSelected);
  AfterLoadThumbnails();
  return Shown;
}

// Loads straight into the controller's own list, so no source object has to be locked or copied. A
// failed load gives null, which the steps below accept: they leave a list without rows to select.
TkvPresentation* TkvSlideSelector::LoadFromDB(TkvSQLDB* SrcDB, TkvPresentation* GlobalTheme,
                                              TkvPresentation* DefaultTheme, const String& MediaPath,
                                              const String& MediaPathAlt, int64_t PresentationRowID, int32_t SlideNum,
                                              bool PreferDBGlobal) {
  if (!FDataSource) InitSelector();
  ClearThumbnailCache(false);
  ResetThumbnailHandle(true);
  Lock();
  TOnLeave Leave([this] { UnLock(); });
  FCurrentPresentation.store(nullptr);
  if (!FShowController) return nullptr;
  FShowController->ClearPresentations();
  TkvPresentation* P = TkvPresentationsLoader::DBToPresentation(GetFileMgr(), FShowController->PresentationList(),
                                                                SrcDB, String(), GlobalTheme, DefaultTheme, MediaPath,
                                                                MediaPathAlt, PresentationRowID, PreferDBGlobal, false);
  FCurrentPresentation.store(P);
  if (P) P->SetCurrentSlideNumLow(SlideNum);
  ApplyLoadedSelection(false);
  AfterLoadThumbnails();
  return P;
}

// Brings the shown copy up to date in place when it stems from the same presentation, and falls
// back to a full load when the UID differs or nothing is loaded yet.
void TkvSlideSelector::UpdatePresentation(TkvPresentation* Presentation, TkvPresentation* aCurrentPresentation,
                                          bool WantSelected) {
  // FLockUpdate is set while DoShowChanged calls OnChange, so a handler that passes the edited
  // presentation back here doesn't overwrite the copy being reported.
  if (FLockUpdate || !Presentation) return;
  if (!FDataSource) InitSelector();
  if (!FShowController || FShowController->PresentationCount() == 0 ||
      FShowController->GetPresentation(0)->UID() != Presentation->UID()) {
    LoadFromPresentation(Presentation, aCurrentPresentation, WantSelected);
    return;
  }
  ResetThumbnailHandle(true);
  // While this count is above zero FireSelChange only notes the change, so the selection set below
  // is not written back or reported as the user's.
  ++FLockSelChange;
  Lock();
  FShowController->BeginLoad();
  Presentation->Lock();
  TOnLeave Leave([this, Presentation] {
    Presentation->UnLock();
    FShowController->EndLoad();
    UnLock();
    --FLockSelChange;
  });
  const bool HadSelection = SelectedIndex() != 0;
  TkvPresentation* Old = CurrentPresentation();
  TkvPresentation* Copy = FShowController->GetPresentation(0);
  bool Changed = TkvPresentationsLoaderOps::UpdatePresentation(Copy, Presentation);
  if (Changed) ClearThumbnailCache(false);
  TkvPresentation* Theme = nullptr;
  if (aCurrentPresentation && Copy->Themes())
    Theme = Copy->Themes()->FindPresentationByUID(aCurrentPresentation->UID(), aCurrentPresentation->RevUID());
  // A theme shown before is searched for again, since the update may have replaced it in the copy.
  FCurrentPresentation.store(Theme ? Theme : Copy);
  TkvPresentation* Shown = CurrentPresentation();
  Changed = Changed || Shown != Old;
  TkvPresentation* Source = Theme ? aCurrentPresentation : Presentation;
  // With the content unchanged, only the row IDs and selection need to follow the source. The rows
  // are matched by these IDs, so they can't be left behind.
  if (!Changed) Shown->UpdateRowIDsAndSelected(Source, !FLiveWindow);
  const int32_t N = Source->CurrentSlideNum();
  // A focused list keeps the selection the user is working with: it is written into the copy in
  // place of the source's. FForceSelection lifts this.
  if (IsFocused() && !FForceSelection) {
    UpdatePresentationSelected(Shown);
  } else if (WantSelected || !FLiveWindow) {
    Shown->SetCurrentSlideNumLow(N);
    if (FLiveWindow) Shown->UnSelectSlides();
  }
  RefreshDataInline(BuildSlideSelectionList(Shown).release());
  // Where an empty selection is allowed, it is cleared if the content changed or nothing was
  // selected before. If row 3 was selected and nothing changed, the list goes on to the shown
  // presentation's current slide.
  if (NoSelectionValid() && (Changed || !HadSelection) && !WantSelected)
    SetSelectedIndex(0);
  else
    SetSelectedIndexLow(Shown->CurrentSlideNum());
  AfterLoadThumbnails();
}

// Gives each slide its thumbnail from the builder if one is there, and queues the building of the
// rest. True means that at least one was queued, so the list isn't complete yet.
bool TkvSlideSelector::LoadCachedThumbnails() {
  TkvSlideThumbnailBuilderHandle* H = ThumbnailBuilder();
  TkvPresentation* P = CurrentPresentation();
  if (!H || !P) return false;
  int32_t W = 0, Height = 0;
  GetThumbnailSize(W, Height);
  bool Queued = false;
  // The list's lock before the builder's: the slides' own reads below take the list's lock again,
  // and a caller without it would take the two the other way round.
  Lock();
  TOnLeave LeaveList([this] { UnLock(); });
  H->Lock();
  TOnLeave Leave([H] { H->UnLock(); });
  // One bitmap serves all lookups. Each slide gets a copy of its own, which it then owns, so the
  // next lookup can't change it.
  auto Scratch = std::make_unique<TkvBitmap>();
  for (int32_t I = 0; I < P->SlideCount(); ++I) {
    TkvSlide* Slide = P->Slides(I);
    const std::unique_ptr<TkvSlideThumbnailInfo> Info(H->CreateThumbnailInfo(Slide, Height));
    if (!Info) continue;
    if (H->GetThumbnail(Info.get(), Scratch.get(), false)) {
      auto Copy = std::make_unique<TkvBitmap>();
      Copy->Assign(Scratch.get());
      Slide->SetThumbnail(std::move(Copy));
      // Setting the thumbnail's revision to the desired one marks it as current.
      Slide->SetThumbRev(Slide->ThumbDesiredRev());
    } else {
      H->BuildThumbnail(Info.get());
      Queued = true;
    }
  }
  return Queued;
}

// --- Selection in step with the presentation ------------------------------------------------------

void TkvSlideSelector::UpdatePresentationSelected(TkvPresentation* Presentation) {
  if (!Presentation) return;
  Presentation->Lock();
  TOnLeave Leave([Presentation] { Presentation->UnLock(); });
  TkvUpdateBatch Batch(Presentation);
  // This update has to be closed on the exception path too, which is why the catch block repeats
  // EndSelectionUpdate before it throws again.
  Presentation->BeginSelectionUpdate(false, u"Slide Selection");
  try {
    if (Presentation == CurrentPresentation())
      Presentation->SetCurrentSlideNumLow(SelectedIndex());
    else
      Presentation->SetCurrentSlideNum(SelectedIndex());
    const std::unique_ptr<TkvBucketList> Selected = BuildSelectionList();
    for (int32_t I = 0; I < Presentation->SlideCount(); ++I) {
      TkvSlide* Slide = Presentation->Slides(I);
      // Slides are matched by row ID, not by position, so a presentation with other IDs would end
      // up with nothing selected. A missing selection list unselects every slide.
      Slide->SetSelected(Selected && Selected->Exists(Slide->RowID()));
      Slide->UnSelectElements();
    }
  } catch (...) {
    Presentation->EndSelectionUpdate(true);
    throw;
  }
  Presentation->EndSelectionUpdate(true);
}

void TkvSlideSelector::UpdateSelectorSelected(TkvPresentation* Presentation) {
  if (!Presentation || !FDataSource) return;
  Presentation->Lock();
  // Without this count the calls below would reach FireSelChange, which would write the half-built
  // selection back into the presentation being read.
  ++FLockSelChange;
  TOnLeave Leave([this, Presentation] {
    --FLockSelChange;
    Presentation->UnLock();
  });
  const int32_t Cur = Presentation->CurrentSlideNum();
  // A slide number out of range gives row ID 0 in place of a read beyond the slides.
  const int64_t CurID =
      Cur >= 1 && Cur <= Presentation->SlideCount() ? Presentation->Slides(Cur - 1)->RowID() : int64_t(0);
  if (!MultiSelect()) {
    SetSelectedIndex(FDataSource->GetIndex(CurID));
    return;
  }
  // The old selection goes first, then the current slide is set, and the other selected slides are
  // added last so that they aren't lost again.
  ClearSelectedItems();
  SetSelectedIndex(FDataSource->GetIndex(CurID));
  // Row numbers are one above slide positions, hence I + 1.
  for (int32_t I = 0; I < Presentation->SlideCount(); ++I)
    if (Presentation->Slides(I)->Selected()) SetSelected(I + 1, true);
}

// --- Edits through the list ----------------------------------------------------------------------

void TkvSlideSelector::BeginSlideEdit(int64_t& RowID) {
  // Opens the selection count, the lock and the controller's update, which EndSlideEdit closes.
  // Each call needs exactly one EndSlideEdit, also when the edit throws.
  ++FLockSelChange;
  Lock();
  if (FShowController) FShowController->BeginUpdate();
  // The row ID is kept because inserted slides shift the row numbers and an index would then name
  // another slide.
  RowID = FDataSource ? FDataSource->GetRowID(SelectedIndex()) : 0;
}

// First is the position, counted from 0, where the insertion began and Count how many slides it
// added. The closing steps run even if the refresh throws.
void TkvSlideSelector::EndSlideEdit(int64_t RowID, int32_t First, int32_t Count) {
  TOnLeave Leave([this] {
    if (FShowController) FShowController->EndUpdate();
    --FLockSelChange;
    PostShowChanged();
    UnLock();
  });
  RefreshDataInline(nullptr);
  if (NoSelectionValid()) {
    SetSelectedIndex(0);
  } else if (FLiveWindow) {
    TkvPresentation* P = CurrentPresentation();
    // The position comes back from 0 up and is negative if the slide is gone, so adding 1 gives
    // the row number, or 0 for none.
    SetSelectedIndex(P ? P->IndexOfSlideByID(RowID) + 1 : 0);
  } else {
    // Selects the new slides as a range: with First 2 and Count 3, row 5 is selected and Shift
    // then extends the selection back to row 3.
    SetMultiSelectIndex(First + Count, TShiftState(), false, false);
    SetMultiSelectIndex(First + 1, TShiftState{ssShift}, false, false);
  }
}

// Index is a row counted from 1. Pos is the insertion point counted from 0, which the media list
// moves on as it inserts. Index 4 gives Pos 3, and if two slides are added Pos becomes 5, so
// EndSlideEdit gets a count of 2.
void TkvSlideSelector::AddMedia(TkvFileSelector* MediaSelector, int32_t Index) {
  TkvPresentation* P = CurrentPresentation();
  if (!P || !MediaSelector || MediaSelectionRefused(MediaSelector, DropNew())) return;
  int64_t RowID = 0;
  BeginSlideEdit(RowID);
  int32_t Pos = std::max(Index - 1, 0);
  const int32_t First = Pos;
  try {
    // Without DropNew the media goes to the slide in the row dropped on, found by its row ID.
    TkvSlide* Target = DropNew() ? nullptr : P->FindSlideByID(FDataSource->GetRowID(Pos + 1));
    MediaSelector->AddSelectedToPresentationAtIndex(P, Pos, DropNew(), Target);
  } catch (...) {
    // After a failure the edit is closed with the count reached so far, so slides already inserted
    // still appear in the list and are reported.
    EndSlideEdit(RowID, First, Pos - First);
    throw;
  }
  EndSlideEdit(RowID, First, Pos - First);
}

void TkvSlideSelector::AddSongsFromSelector(TkvSongSelector* SongSelector, int32_t Index) {
  TkvPresentation* P = CurrentPresentation();
  if (!P || !SongSelector || MediaSelectionRefused(SongSelector, DropNew())) return;
  int64_t RowID = 0;
  BeginSlideEdit(RowID);
  int32_t Pos = std::max(Index - 1, 0);
  const int32_t First = Pos;
  try {
    SongSelector->AddSelectedToPresentationAtIndex(P, Pos);
  } catch (...) {
    EndSlideEdit(RowID, First, Pos - First);
    throw;
  }
  EndSlideEdit(RowID, First, Pos - First);
}

// Scripture always makes new slides, so the call does nothing with DropNew off, with no passage
// selected or in the theme editor. The output size goes along for the insertion.
void TkvSlideSelector::AddScripture(TkvScriptureSelector* ScriptureSelector, int32_t Index,
                                    TkvPresentation* GlobalTheme) {
  TkvPresentation* P = CurrentPresentation();
  if (!P || !ScriptureSelector || !DropNew() || ScriptureSelector->SelectedIndex() <= 0 || FThemeEditor) return;
  int64_t RowID = 0;
  BeginSlideEdit(RowID);
  int32_t Pos = std::max(Index - 1, 0);
  const int32_t First = Pos;
  try {
    ScriptureSelector->AddSelectedToPresentationAtIndex(P, Pos, GlobalTheme, FOutputSize);
  } catch (...) {
    EndSlideEdit(RowID, First, Pos - First);
    throw;
  }
  EndSlideEdit(RowID, First, Pos - First);
}

void TkvSlideSelector::AddPresentationFromSelector(TkvPresentationSelector* PresentationSelector, int32_t Index) {
  TkvPresentation* P = CurrentPresentation();
  // Whole presentations can't be inserted while a theme is being edited.
  if (!P || !PresentationSelector || FThemeEditor || MediaSelectionRefused(PresentationSelector, DropNew())) return;
  int64_t RowID = 0;
  BeginSlideEdit(RowID);
  int32_t Pos = std::max(Index - 1, 0);
  const int32_t First = Pos;
  try {
    PresentationSelector->AddSelectedToPresentationAtIndex(P, Pos);
  } catch (...) {
    EndSlideEdit(RowID, First, Pos - First);
    throw;
  }
  EndSlideEdit(RowID, First, Pos - First);
}

// Loads the selected theme into the presentation's own theme list and applies it from there. The
// early returns leave Applied false, so the brackets close but no change is reported.
void TkvSlideSelector::AddTheme(TkvPresentationSelector* PresentationSelector, int32_t Index) {
  TkvPresentation* P = CurrentPresentation();
  if (!P || !PresentationSelector || !PresentationSelector->DataSource()) return;
  Lock();
  ++FLockSelChange;
  FShowController->BeginUpdate();
  bool Applied = false;
  int32_t Target = 0;
  int64_t KeepRowID = 0;
  TOnLeave Leave([this, &Applied] {
    FShowController->EndUpdate();
    --FLockSelChange;
    if (Applied) PostShowChanged();
    UnLock();
  });
  KeepRowID = FDataSource->GetRowID(SelectedIndex());
  int64_t DstSlide = 0;
  int32_t DstType = 0;
  // Index -1 names no slide: the theme is applied with slide ID 0 and type 0, and the selected row
  // stays the target. Another index is raised to at least 1 and its slide's row ID goes along with
  // type 1.
  if (Index == -1) {
    Target = SelectedIndex();
  } else {
    Target = std::max(Index, 1);
    DstSlide = FDataSource->GetRowID(Target);
    DstType = 1;
  }
  TkvSQLDB* DB =
      PresentationSelector->DataSourcePresentation() ? PresentationSelector->DataSourcePresentation()->DB() : nullptr;
  if (!DB) return;
  TkvPresentationsLoader Loader;
  const int64_t ThemeRowID = PresentationSelector->DataSource()->GetRowID(PresentationSelector->SelectedIndex());
  TkvPresentation* Theme =
      Loader.PresentationSelectorToPresentationLow(GetFileMgr(), P->Themes(), *DB, PresentationSelector->FolderType(),
                                                   ThemeRowID, nullptr, nullptr, false, false, true);
  if (!Theme) return;
  TlmThemeBase::ThemeContextChanged(Theme);
  Loader.ThemeToPresentationLow(P, Theme, DstSlide, DstType, String(), true);
  Applied = true;
  RefreshDataInline(nullptr);
  if (NoSelectionValid())
    SetSelectedIndex(0);
  else if (FLiveWindow)
    SetSelectedIndex(FDataSource->GetIndex(KeepRowID));
  else
    SetSelectedIndex(std::max(Target, 1));
}

// Inserts behind the selected row. With row 2 selected Pos is 2, which as a position counted from
// 0 is the third place, and row 3 is selected afterwards. With no selection or no slides the new
// one comes first.
void TkvSlideSelector::AddSlide() {
  TkvPresentation* P = CurrentPresentation();
  if (!P) return;
  Lock();
  ++FLockSelChange;
  FShowController->BeginUpdate();
  TOnLeave Leave([this] {
    FShowController->EndUpdate();
    --FLockSelChange;
    PostShowChanged();
    UnLock();
  });
  const int32_t Pos = std::max(SelectedIndex(), 0);
  TkvSlide* Slide = P->CreateSlideAtIndex(Pos, true);
  Slide->FixThemeConnection(false);
  Slide->UpdateCopyrightInfo();
  RefreshDataInline(nullptr);
  SetSelectedIndex(std::max(Pos + 1, 1));
}

// Index counts from 0 here, unlike the row numbers. The method neither refreshes the rows nor
// posts the change, so that a caller can delete several slides and report once.
void TkvSlideSelector::DeleteSlide(int32_t Index) {
  TkvPresentation* P = CurrentPresentation();
  if (!P) return;
  Lock();
  TOnLeave Leave([this] { UnLock(); });
  P->DeleteSlide(Index);
}

// Both positions go to MoveSlide unchanged, and as in DeleteSlide reporting is left to the caller.
void TkvSlideSelector::ReOrderSlides(int32_t CurIndex, int32_t NewIndex) {
  TkvPresentation* P = CurrentPresentation();
  if (!P) return;
  Lock();
  TOnLeave Leave([this] { UnLock(); });
  P->MoveSlide(CurIndex, NewIndex);
}

void TkvSlideSelector::MoveSelectedItems(int32_t Index) {
  TkvPresentation* P = CurrentPresentation();
  if (!P) return;
  Lock();
  ++FLockSelChange;
  FShowController->BeginUpdate();
  bool Moved = false;
  TOnLeave Leave([this, &Moved] {
    FShowController->EndUpdate();
    --FLockSelChange;
    if (Moved) PostShowChanged();
    UnLock();
  });
  const std::unique_ptr<TkvInt64List> L = BuildSelectionOrderedList();
  if (!L || L->Count() == 0) return;
  int32_t T = Index - 1;
  for (int32_t I = 0; I < L->Count(); ++I) {
    // Each slide is looked up again by its ID, since every move shifts the positions of others.
    // Slides no longer present are skipped.
    const int32_t C = P->IndexOfSlideByID(static_cast<int64_t>(L->Items()[I]));
    if (C < 0) continue;
    // Taking out a slide before the target moves the target down by one, hence T - 1. For A B C D
    // E with A and E dropped at row 4, T is 3: A goes from 0 to 2, giving B C A D E, then E goes
    // from 4 to 3, giving B C A E D. Only the second kind of move advances T, which keeps the
    // selected slides in order.
    if (C < T) {
      P->MoveSlide(C, T - 1);
    } else {
      P->MoveSlide(C, T);
      ++T;
    }
  }
  Moved = true;
  ClearBookMarks();
  RefreshDataInline(nullptr);
  if (SelectedIndex() > 0) ScrollInView(SelectedIndex());
}

bool TkvSlideSelector::CanDelete() {
  if (!TkvSlideSelectorBase::CanDelete()) return false;
  const TkvSlideSelectorEditorMode Mode = EditorMode();
  // Partial editing must leave one slide: of five slides four may be deleted together, but not all
  // five. Full editing allows all five, and DoShowChanged then adds a new one.
  if (!(Mode == emEdit || (Mode == emPartial && SelectedCount() < GetCount()))) return false;
  TkvPresentation* P = CurrentPresentation();
  return P && P->PresentationType() != ptPowerPoint;
}

bool TkvSlideSelector::CanDragLow() {
  if (!TkvSlideSelectorBase::CanDragLow()) return false;
  TkvPresentation* P = CurrentPresentation();
  return P && P->PresentationType() != ptPowerPoint;
}

bool TkvSlideSelector::DoDeleteSelected() {
  if (!CanDelete()) return false;
  const std::unique_ptr<TkvInt64List> L = BuildSelectionOrderedList();
  // An empty selection counts as handled, so the result is false only if deleting isn't allowed.
  if (!L || L->Count() == 0) return true;
  for (int32_t I = 0; I < L->Count(); ++I) {
    // The list holds row IDs because each deletion shifts the positions behind it. The
    // presentation is read anew each time, and the loop ends if there is none any more.
    TkvPresentation* P = CurrentPresentation();
    if (!P) break;
    Lock();
    const int32_t Pos = P->IndexOfSlideByID(static_cast<int64_t>(L->Items()[I]));
    UnLock();
    if (Pos >= 0) DeleteSlide(Pos);
  }
  // One notification covers the whole group of deletions.
  PostShowChanged();
  return true;
}

// --- Show-changed notification --------------------------------------------------------------------

void TkvSlideSelector::PostShowChanged() {
  // The flag is set before the message is posted. Several edits may post several messages, but the
  // first one handled clears the flag and the rest then do nothing.
  FWantShowChanged = true;
  if (MsgHandle()) MsgHandle()->PostMessage(KVSLIDESELECTOR_MSG_SHOW_CHANGED, 0, 0);
}

void TkvSlideSelector::DoShowChanged() {
  // Cleared before the handlers run, so that an edit made inside OnChange can ask for a further
  // notification.
  FWantShowChanged = false;
  if (!FDataSource) return;
  if (GetCount() == 0) {
    // A presentation edited through a slide list never ends up without a slide.
    AddSlide();
    // AddSlide posts its own notification, so OnChange runs with the next message, when the list
    // has a slide again.
    return;
  }
  // A selection change still waiting is written into the copy first, so that OnChange sees content
  // and selection in step.
  if (FWantShowSelChange) UpdatePresentationSelected(CurrentPresentation());
  FLockUpdate = true;
  {
    TOnLeave Leave([this] { FLockUpdate = false; });
    if (OnChange) OnChange(this);
  }
  // The selection event follows the content change. If the count is still above zero, the flag
  // stays set for a later call.
  if (FWantShowSelChange && FLockSelChange == 0) {
    FWantShowSelChange = false;
    TkvSlideSelectorBase::FireSelChange();
  }
}

// Writes the selection into the presentation, then reports a waiting content change, then fires
// the event, so handlers find the earlier steps done. During a locked edit it only leaves
// FWantShowSelChange set for DoShowChanged.
void TkvSlideSelector::FireSelChange() {
  ResetWantSelChange();
  FWantShowSelChange = true;
  if (FLockSelChange > 0) return;
  // Cleared before DoShowChanged is called, which would otherwise fire the base event too and
  // report one change twice.
  FWantShowSelChange = false;
  UpdatePresentationSelected(CurrentPresentation());
  if (FWantShowChanged) DoShowChanged();
  TkvSlideSelectorBase::FireSelChange();
}

void TkvSlideSelector::HandleSelectorMessage(const Ref<IkvMsgHandleMsg>& Msg) {
  if (Msg->Msg() == KVSLIDESELECTOR_MSG_SHOW_CHANGED) {
    // The flag may already be cleared, by FireSelChange or by FreeDataSource, and the message is
    // then dropped. Either way it ends here and is not passed to the base.
    if (FWantShowChanged) DoShowChanged();
    return;
  }
  TkvSlideSelectorBase::HandleSelectorMessage(Msg);
}
