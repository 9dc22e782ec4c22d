/*
 * Copies facts of presentations and slides into summaries that can be read later without going
 * back to the live objects. Fill locks its source, copies the fields and ends in
 * FillFromPresentation for the facts both kinds of summary share. The list looks summaries up by
 * row id and kind, refreshes them in place and gives out copies through CreateInfo. Its methods
 * call one another while holding FLock, so that lock has to be re-enterable by its thread.
 * AddPresentation takes the list's lock first, then the show controller's, then each slide's;
 * other code should keep that order.
 */
#include "LM.PresentationsQuickInfo.h"

#include <mutex>

#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.ShowControllerBase.h"

// ---------------------------------------------------------------------------
// One summary
// ---------------------------------------------------------------------------

TkvPresentationsQuickInfo::TkvPresentationsQuickInfo(TkvPresentation* Src) { Fill(Src); }

// Src must not be null, as Fill reads it at once; the same holds for the constructor above.
TkvPresentationsQuickInfo::TkvPresentationsQuickInfo(TkvSlide* Src) { Fill(Src); }

// Without a presentation, as for a detached slide, the ready state, error number and slide-show
// state keep their earlier values. PowerPointUID is written only when a resource is found, so both
// Fill methods clear it beforehand; otherwise a refill could keep an old uid.
void TkvPresentationsQuickInfo::FillFromPresentation(TkvPresentation* P) {
  if (!P) return;
  Ready = P->Ready();
  ErrorNo = P->ErrorNo();
  pptState = P->pptState();
  // The slide-show resource carries no file facts of its own yet: its uid is all it gives.
  if (TkvShowResource* R = TkvPresentationsLoaderOps::GetPowerPointResource(P)) PowerPointUID = R->UID();
}

void TkvPresentationsQuickInfo::Fill(TkvPresentation* Src) {
  TkvShowControllerLock L(Src->ShowController());
  IsPres = true;
  RowID = Src->dbid();
  // Revision holds the desired thumbnail revision, so a lookup by revision compares with that and
  // not with ThumbRev.
  Revision = Src->ThumbDesiredRev();
  ThumbRev = Src->ThumbRev();
  SlideTitle.clear();
  Content.clear();
  Title = Src->Title();
  ReferenceNum = Src->ReferenceNumber();
  Notes = Src->Notes();
  Interactive = false;
  PowerPointUID.clear();
  PowerPointFileName.clear();
  PowerPointSize = 0;
  ScriptureRangeID = 0;
  TextStyle = 300;
  FillFromPresentation(Src);
}

// Refills an existing summary as well as a new one. The slide's lock stays held while
// FillFromPresentation locks the presentation for its resource lookup.
void TkvPresentationsQuickInfo::Fill(TkvSlide* Src) {
  TkvSlideLock L(Src);
  IsPres = false;
  RowID = Src->RowID();
  Revision = Src->ThumbDesiredRev();
  ThumbRev = Src->ThumbRev();
  SlideTitle = Src->Title();
  Src->GetMainText(Title, Content, TextStyle);
  Interactive = Src->Interactive();
  PowerPointUID.clear();
  PowerPointFileName.clear();
  PowerPointSize = 0;
  ScriptureRangeID = Src->GetScriptureRangeID();
  Src->CalculateProgress();
  AdvanceAction = Src->GetEffectiveSlideAdvanceAction();
  Looping = Src->Looping();
  HasAudio = Src->HasAudio();
  Duration = Src->Duration();
  FillFromPresentation(Src->Presentation());
}

// ---------------------------------------------------------------------------
// The list
// ---------------------------------------------------------------------------

TkvPresentationsQuickInfoList::TkvPresentationsQuickInfoList() : FLock(new TkvCriticalSection) {}

TkvPresentationsQuickInfoList::~TkvPresentationsQuickInfoList() { Clear(); }

int32_t TkvPresentationsQuickInfoList::Count() {
  std::lock_guard L(*FLock);
  return int32_t(FList.size());
}

// An index out of range raises; a negative one becomes a huge size_t and raises too. The list
// keeps ownership, and the pointer ends with its entry in RemoveRowID, Clear or Assign. Adding
// entries does not move the summary, since the vector holds pointers.
TkvPresentationsQuickInfo* TkvPresentationsQuickInfoList::Items(int32_t Index) {
  std::lock_guard L(*FLock);
  return FList.at(size_t(Index)).get();
}

// Revision 0 matches any revision. For a slide row 7 stored at revision 5, asking for 0 or 5 finds
// it and asking for 6 gives -1. WantPres is compared as well because a slide and a presentation
// may have the same row id.
int32_t TkvPresentationsQuickInfoList::IndexOf(int64_t RowID, int64_t Revision, bool WantPres) {
  std::lock_guard L(*FLock);
  for (size_t I = 0; I < FList.size(); ++I) {
    const TkvPresentationsQuickInfo& Q = *FList[I];
    if (Q.IsPres == WantPres && Q.RowID == RowID && (Revision == 0 || Q.Revision == Revision)) return int32_t(I);
  }
  return -1;
}

// Looks up with revision 0, so a summary made at an older revision is refilled instead of being
// joined by a second one. Summaries of slides no longer in the presentation are not removed here;
// that takes RemoveRowID.
void TkvPresentationsQuickInfoList::AddPresentation(TkvPresentation* Presentation) {
  std::lock_guard L(*FLock);
  TkvShowControllerLock PL(Presentation->ShowController());
  if (const int32_t I = IndexOf(Presentation->dbid(), 0, true); I < 0)
    FList.push_back(std::make_unique<TkvPresentationsQuickInfo>(Presentation));
  else
    FList[size_t(I)]->Fill(Presentation);
  for (int32_t S = 0; S < Presentation->SlideCount(); ++S) {
    TkvSlide* Slide = Presentation->Slides(S);
    if (const int32_t I = IndexOf(Slide->RowID(), 0, false); I < 0)
      FList.push_back(std::make_unique<TkvPresentationsQuickInfo>(Slide));
    else
      FList[size_t(I)]->Fill(Slide);
  }
}

void TkvPresentationsQuickInfoList::RemoveRowID(int64_t RowID, bool WantPres) {
  std::lock_guard L(*FLock);
  // Runs from the back because erasing shifts the later entries down. With matches at 1 and 2,
  // entry 2 goes first and 1 is still in its place.
  for (size_t I = FList.size(); I-- > 0;)
    if (FList[I]->RowID == RowID && FList[I]->IsPres == WantPres) FList.erase(FList.begin() + ptrdiff_t(I));
}

// The copy is made under the lock and belongs to the caller, so later refills of the list do not
// alter it. Null means no entry, or one at another revision.
std::unique_ptr<TkvPresentationsQuickInfo> TkvPresentationsQuickInfoList::CreateInfo(int64_t RowID, int64_t Revision,
                                                                                     bool WantPres) {
  std::lock_guard L(*FLock);
  const int32_t I = IndexOf(RowID, Revision, WantPres);
  if (I < 0) return nullptr;
  return std::make_unique<TkvPresentationsQuickInfo>(*FList[size_t(I)]);
}

void TkvPresentationsQuickInfoList::UpdatePowerPointInfo(const String& OldFileName, const String& FileName) {
  std::lock_guard L(*FLock);
  // Does not stop at the first match, as several summaries may name the same file.
  for (auto& Q : FList)
    if (Q->PowerPointFileName == OldFileName) Q->PowerPointFileName = FileName;
}

// Changes the title alone; the revision stays, so lookups by revision still find the summary.
void TkvPresentationsQuickInfoList::UpdateTitle(int64_t RowID, const String& Title, bool WantPres) {
  std::lock_guard L(*FLock);
  if (const int32_t I = IndexOf(RowID, 0, WantPres); I >= 0) FList[size_t(I)]->Title = Title;
}

std::unique_ptr<TkvPresentationsQuickInfoList> TkvPresentationsQuickInfoList::Clone() {
  auto Result = std::make_unique<TkvPresentationsQuickInfoList>();
  Result->Assign(this);
  return Result;
}

void TkvPresentationsQuickInfoList::Assign(TkvPresentationsQuickInfoList* Src) {
  // Must come before the locking and clearing: a list assigned to itself would empty its own
  // source.
  if (Src == this) return;
  LockTwo([this] { return FLock->TryEnter(); }, [this] { FLock->Leave(); }, [Src] { return Src->FLock->TryEnter(); });
  // LockTwo has already entered both locks; adopt_lock makes the guards release them without
  // entering again.
  std::lock_guard Mine(*FLock, std::adopt_lock);
  std::lock_guard Theirs(*Src->FLock, std::adopt_lock);
  FList.clear();
  FList.reserve(Src->FList.size());
  for (const auto& Q : Src->FList) FList.push_back(std::make_unique<TkvPresentationsQuickInfo>(*Q));
}

void TkvPresentationsQuickInfoList::Clear() {
  std::lock_guard L(*FLock);
  FList.clear();
}
