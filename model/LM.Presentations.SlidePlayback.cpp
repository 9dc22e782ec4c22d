// A shown slide's own clock and transport: where a showing starts, the slide timer, the
// commands passed on to its elements, the advance settings and the progress they report, and
// the input values of the transition that brings the slide in.
#include "LM.Presentations.h"
#include "LM.SlideElementPowerPoint.h"
#include "LM.SlideElementVideo.h"

#include <cmath>
#include <limits>

namespace {

// Milliseconds of a style value in 100-ns units; an empty or unreadable value is 0, and a
// value beyond the 64-bit range stops at its end.
int64_t MsToUnits(const Variant& V) {
  if (VarIsClear(V)) return 0;
  double Ms;
  try {
    Ms = V.AsDouble();
  } catch (const Exception&) {
    return 0;
  }
  const double Units = std::nearbyint(Ms * 10000.0);
  if (!std::isfinite(Units)) return Units > 0 ? std::numeric_limits<int64_t>::max() : 0;
  if (Units >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (Units <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(Units);
}

String AsText(const Variant& V) {
  if (VarIsClear(V)) return String();
  try {
    return V.AsString();
  } catch (const Exception&) {
    return String();
  }
}

// The nested set Section of Set, null when missing or of another type.
TkvPropertySet* NestedSet(const TkvPropertySet& Set, const String& Section) {
  TkvPropertyValue* V = Set.Field(Section);
  return V != nullptr && V->FieldType() == dtPropSet ? V->GetPropSet() : nullptr;
}

const String ValuePrefix = u"Value-";

// Copies the "Value-" entries of Slide's own Section into Result under their input names,
// leaving names Result already has.
void CollectTransitionValues(const TkvPropertySet& Own, const String& Section, TkvPropertySet& Result) {
  TkvPropertySet* S = NestedSet(Own, Section);
  if (S == nullptr) return;
  for (const auto& [Key, Value] : S->Dictionary()) {
    if (Key.size() <= ValuePrefix.size() || Key.compare(0, ValuePrefix.size(), ValuePrefix) != 0) continue;
    const String Name = Key.substr(ValuePrefix.size());
    if (Result.Contains(Name)) continue;
    auto Copy = std::make_unique<TkvPropertyValue>();
    Copy->Assign(*Value);
    Result.SetField(Name, std::move(Copy));
  }
}

}  // namespace

TkvSlideLock::TkvSlideLock(TkvSlide* Slide) : FSlide(Slide) { FSlide->Lock(); }

TkvSlideLock::~TkvSlideLock() { FSlide->UnLock(); }

// ---------------------------------------------------------------------------------------------
// Place and reset
// ---------------------------------------------------------------------------------------------

int32_t TkvSlide::SlideNo() {
  TkvSlideLock L(this);
  if (FHidden) return 0;
  if (FOwner == nullptr) return 0;
  const int32_t I = FOwner->IndexOf(this);
  return I >= 0 ? I + 1 : FOwner->Count();
}

void TkvSlide::ResetSlideToStart() {
  FWantGotoStart = true;
  FWaitingForUserAction = false;
}

// ---------------------------------------------------------------------------------------------
// Showing
// ---------------------------------------------------------------------------------------------

void TkvSlide::PrepareShow() {
  SetSlideStartPos();
  FElementList->Play(1);
}

void TkvSlide::ShowSlide() {
  FShowing = true;
  SetSlideStartPos();
  FElementList->Play(2);
  if (TkvShowControllerBase* SC = ShowController()) SC->CalculateProgress(false);
  StyleChanged();
  ResumeSlideTimer();
}

void TkvSlide::HideSlide() {
  FShowing = false;
  FFirstSlide = false;
  FElementList->Pause(2);
  PauseSlideTimer();
  FSlideStartPosSet = false;
}

void TkvSlide::SetSlideStartPos() {
  if (FSlideStartPosSet) return;
  FSlideStartPosSet = true;
  if (!FBookMarkValid || (!FForceBookMark && (AlwaysStartFromBeginning() || FWantGotoStart)))
    GotoStart(true);
  else
    GotoBookMark(true);
}

void TkvSlide::GotoStart(bool KeepPaused) {
  FForceBookMark = false;
  FPlayBackBookMark = 0;
  FStartTime->Reset();
  FStartTime->Pause();
  for (int32_t I = 0; I < FElementList->Count(); ++I) FElementList->Items(I)->GotoStart();
  FProgress = 0;
  FWantGotoStart = false;
  FWaitingForUserAction = false;
  if (!KeepPaused) ResumeSlideTimer();
}

void TkvSlide::GotoBookMark(bool KeepPaused) {
  FStartTime->Reset();
  FStartTime->Pause();
  if (!FBookMarkValid) {
    FForceBookMark = false;
  } else {
    FWantGotoStart = false;
    // A disc goes back to its own place; the slide's progress follows from its player.
    TkvVideoResourceData* DVD = FPlayBackDVDBookMark ? GetDVDResourceData() : nullptr;
    if (DVD != nullptr)
      DVD->SetDVDBookMark(FPlayBackDVDBookMark.get(), false);
    else
      SetProgress(FPlayBackBookMark);
    FForceBookMark = false;
    if (!KeepPaused) ResumeSlideTimer();
  }
}

void TkvSlide::SetAtEndOfSlide() {
  for (int32_t I = 0; I < FElementList->Count(); ++I) FElementList->Items(I)->SetAtEndOfSlide();
}

void TkvSlide::SaveBookMark() {
  FBookMarkValid = true;
  FPlayBackDVDBookMark.reset();
  FPlayBackBookMark = FProgress;
  if (TkvVideoResourceData* DVD = GetDVDResourceData()) FPlayBackDVDBookMark = DVD->GetDVDBookMark();
}

void TkvSlide::SetStartPlayBackBookMarks(TkvSlide* Slide) {
  FBookMarkValid = true;
  FForceBookMark = true;
  FWantGotoStart = false;
  FPlayBackDVDBookMark.reset();
  FPlayBackBookMark = Slide->FProgress;
  if (TkvVideoResourceData* DVD = Slide->GetDVDResourceData()) FPlayBackDVDBookMark = DVD->GetDVDBookMark();
}

TkvVideoResourceData* TkvSlide::GetDVDResourceData() {
  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    TkvElementPainter* F = FElementList->Items(I)->ForegroundPainter();
    auto* Data = F != nullptr ? dynamic_cast<TkvVideoResourceData*>(F->ResourceData()) : nullptr;
    if (Data != nullptr && Data->PlaysDVD()) return Data;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Slide timer and transport
// ---------------------------------------------------------------------------------------------

void TkvSlide::ResumeSlideTimer() {
  TkvShowControllerBase* SC = ShowController();
  if (SC == nullptr || SC->PlayState() != pbsPlaying) return;
  FStartTime->Play();
  if (GetEffectiveSlideAdvanceAction() != saClick && !FSlideAdvanceStarted) {
    FSlideAdvanceStarted = true;
    SC->StartAnimation();
  }
}

void TkvSlide::PauseSlideTimer() {
  FStartTime->Pause();
  if (FSlideAdvanceStarted) {
    FSlideAdvanceStarted = false;
    if (TkvShowControllerBase* SC = ShowController()) SC->StopAnimation();
  }
}

void TkvSlide::Play(uint8_t Flags) {
  if (!FShowing) return;
  FElementList->Play(Flags);
  StyleChanged();
  ResumeSlideTimer();
}

void TkvSlide::Pause(uint8_t Flags) {
  if (!FShowing) return;
  FElementList->Pause(Flags);
  PauseSlideTimer();
}

void TkvSlide::Stop() {
  if (FShowing) FElementList->Stop();
  SetProgress(0);
}

void TkvSlide::PlayPrev() { FElementList->PlayPrev(); }

void TkvSlide::PlayNext() { FElementList->PlayNext(); }

bool TkvSlide::SeekStart(bool Rewinding) {
  PauseSlideTimer();
  return FElementList->SeekStart(Rewinding);
}

void TkvSlide::SeekEnd() {
  FElementList->SeekEnd();
  ResumeSlideTimer();
}

void TkvSlide::ProgressStart() {
  PauseSlideTimer();
  FElementList->ProgressStart();
}

void TkvSlide::ProgressEnd() {
  FElementList->ProgressEnd();
  ResumeSlideTimer();
}

// A running slide show takes the build itself unless it is paused (the build-video control
// comes with the build-video kind).
bool TkvSlide::ShowTakesBuild(bool Next) {
  TkvShowControllerBase* SC = ShowController();
  TkvPresentation* P = Presentation();
  if (SC == nullptr || SC->PlayState() == pbsStopped || P == nullptr || P->PresentationType() != ptPowerPoint)
    return false;
  TkvPowerPointResourceData* D = GetLivePowerPointResourceData();
  if (D == nullptr || D->Paused()) return false;
  if (Next)
    D->NextBuild();
  else
    D->PrevBuild();
  return true;
}

void TkvSlide::PrevBuild() {
  TkvSlideLock L(this);
  if (ShowTakesBuild(false)) return;
  if (FWaitingForUserAction && GetEffectiveSlideAdvanceAction() != saClick) {
    GotoStart(false);
    return;
  }
  if (TkvPresentation* P = Presentation()) P->PrevSlide();
}

void TkvSlide::NextBuild() {
  TkvSlideLock L(this);
  if (ShowTakesBuild(true)) return;
  if (TkvPresentation* P = Presentation()) P->NextSlide(true);
}

// ---------------------------------------------------------------------------------------------
// Advance and progress
// ---------------------------------------------------------------------------------------------

TkvSlideAdvanceType TkvSlide::GetEffectiveSlideAdvanceAction() const {
  const Variant V = GetStylePropertyValue(u"SlideAdvance", u"Action");
  if (VarIsClear(V)) return saClick;
  int64_t A;
  try {
    A = V.AsInt64();
  } catch (const Exception&) {
    return saClick;
  }
  if (A < saClick || A > saDelay) return saClick;
  // A live slide show advances by itself.
  if (A != saClick) {
    auto* Self = const_cast<TkvSlide*>(this);
    TkvPresentation* P = Self->Presentation();
    if (P != nullptr && P->PresentationType() == ptPowerPoint && Self->GetValidLivePowerPointElement() != nullptr)
      return saClick;
  }
  return static_cast<TkvSlideAdvanceType>(A);
}

void TkvSlide::CalculateProgress() {
  const TkvSlideAdvanceType A = GetEffectiveSlideAdvanceAction();
  int64_t D = 0;
  int64_t P = 0;
  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    TkvSlideElement* E = FElementList->Items(I);
    if (A == saAuto) {
      (void)E->Progress();
      continue;
    }
    const int64_t d = E->Duration();
    const int64_t p = E->Progress();
    if (d >= D) {
      D = d;
      P = p;
    }
  }
  if (A != saClick) {
    int64_t T = 0;
    if (!AsText(GetStylePropertyValue(u"TransitionIn", u"UID")).empty())
      T = MsToUnits(GetStylePropertyValue(u"TransitionIn", u"Duration"));
    P = FStartTime->Progress();
    const int64_t Delay = MsToUnits(GetStylePropertyValue(u"SlideAdvance", u"Delay"));
    if (A == saAuto) {
      D = std::max(Delay, T);
    } else {
      const int64_t Longest = std::max(D, T);
      D = Delay > 0 && Longest > std::numeric_limits<int64_t>::max() - Delay ? std::numeric_limits<int64_t>::max()
                                                                             : Longest + Delay;
    }
  }
  if (FWantGotoStart) P = 0;
  FDuration = D;
  FProgress = P;
  if (FProgress < FDuration && FWaitingForUserAction) {
    FWaitingForUserAction = false;
    ContinuePlay();
  }
}

void TkvSlide::SetProgress(int64_t Value) {
  for (int32_t I = 0; I < FElementList->Count(); ++I) FElementList->Items(I)->SetProgress(Value);
  FProgress = Value;
  FStartTime->SetProgress(Value);
  FForceBookMark = false;
  FWantGotoStart = false;
}

std::unique_ptr<TkvPropertySet> TkvSlide::CreateTransitionValues(TkvPresentationsTransitionHandle* TransitionHandle,
                                                                 const String& Section) {
  auto R = std::make_unique<TkvPropertySet>();
  const String U = AsText(GetStylePropertyValue(Section, u"UID"));
  CollectTransitionValues(*FStyleProperties, Section, *R);
  for (TkvSlide* M = FMasterSlide; M != nullptr && AsText(M->GetStylePropertyValue(Section, u"UID")) == U;
       M = M->FMasterSlide)
    CollectTransitionValues(*M->FStyleProperties, Section, *R);
  TkvPropertySet* Description = TransitionHandle != nullptr ? TransitionHandle->PropertySet() : nullptr;
  if (Description == nullptr) return R;
  for (int32_t N = 0;; ++N) {
    TkvPropertySet* Input = NestedSet(*Description, Format(u"inputs.%0.2d", {N}));
    if (Input == nullptr) break;
    if (!Input->Contains(u"fieldname") || !Input->Contains(u"fieldtype") || !Input->Contains(u"defaultvalue") ||
        !Input->Contains(u"displayname"))
      continue;
    const String Name = AsText(Input->GetPropertyValue(u"fieldname", Variant()));
    if (R->Contains(Name)) continue;
    int64_t Type;
    try {
      Type = Input->GetPropertyValue(u"fieldtype", Variant()).AsInt64();
    } catch (const Exception&) {
      continue;
    }
    // A description from a package may name no field type of ours: that input gets no default.
    if (Type < 0 || Type >= kvFieldTypeCount) continue;
    R->SetPropertyValue(Name, static_cast<TkvFieldType>(Type), Input->GetPropertyValue(u"defaultvalue", Variant()));
  }
  return R;
}

// ---------------------------------------------------------------------------------------------
// Playback commands through the element list and the elements
// ---------------------------------------------------------------------------------------------

void TkvSlideElementList::ProgressStart() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->ProgressStart();
}

void TkvSlideElementList::ProgressEnd() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->ProgressEnd();
}

void TkvSlideElementList::Stop() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->Stop();
}

void TkvSlideElementList::Play(uint8_t Flags) {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->Play(Flags);
}

void TkvSlideElementList::Pause(uint8_t Flags) {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->Pause(Flags);
}

void TkvSlideElementList::PlayPrev() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->PlayPrev();
}

void TkvSlideElementList::PlayNext() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->PlayNext();
}

bool TkvSlideElementList::SeekStart(bool Rewinding) {
  bool Result = false;
  for (int32_t I = 0; I < Count(); ++I) Result = Items(I)->SeekStart(Rewinding) || Result;
  return Result;
}

void TkvSlideElementList::SeekEnd() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->SeekEnd();
}

void TkvSlideElement::ProgressStart() {
  for (TkvElementPainter* P : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (P != nullptr) P->ProgressStart();
}

void TkvSlideElement::ProgressEnd() {
  for (TkvElementPainter* P : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (P != nullptr) P->ProgressEnd();
}

void TkvSlideElement::Stop() {
  for (TkvElementPainter* P : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (P != nullptr) P->Stop();
}

void TkvSlideElement::Play(uint8_t Flags) {
  for (TkvElementPainter* P : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (P != nullptr) P->Play(Flags);
}

void TkvSlideElement::Pause(uint8_t Flags) {
  for (TkvElementPainter* P : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (P != nullptr) P->Pause(Flags);
}

void TkvSlideElement::PlayPrev() {
  if (FForegroundPainter) FForegroundPainter->PlayPrev();
}

void TkvSlideElement::PlayNext() {
  if (FForegroundPainter) FForegroundPainter->PlayNext();
}

bool TkvSlideElement::SeekStart(bool Rewinding) {
  return FForegroundPainter ? FForegroundPainter->SeekStart(Rewinding) : false;
}

void TkvSlideElement::SeekEnd() {
  if (FForegroundPainter) FForegroundPainter->SeekEnd();
}

bool TkvSlide::HasAudio() {
  TkvSlideLock L(this);
  for (int32_t I = 0; I < ElementCount(); ++I) {
    TkvSlideElement* E = Elements(I);
    if (E->InternalMute()) continue;
    for (TkvElementPainter* P : {E->BackgroundPainter(), E->ForegroundPainter()})
      if (P && P->Resource() && P->Volume() > 0 && !P->Mute() && P->Resource()->HasAudio()) return true;
  }
  return false;
}
