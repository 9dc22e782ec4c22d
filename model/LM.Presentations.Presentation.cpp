/*
 * Builds and tears down a presentation, replays its undo steps and converts between element
 * coordinates and pixels. Setters log a before and after value, then most call Changed(), which a
 * batch may defer until ProcessUpdateFlags. DoUndoRedo reads the same text keys back and runs the
 * setters or slide moves again. CalculateAspectDims fills FAspectDims, on which the conversions
 * depend, so it has to run after a size or aspect change. Locking goes through the controller of
 * the owning list; a presentation without one has no controller lock to take.
 */
#include "LM.Presentations.h"

#include <algorithm>
#include <cmath>

#include "KV.DateUtils.h"
#include "KV.GUID.h"
#include "KV.Types.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.TokenData.h"
#include "KV.Utils.h"

namespace {

// Each undo action stores its kind under this key, and DoUndoRedo picks the handler from it.
constexpr const char16_t* KindKey = u"p-undo-action";
constexpr const char16_t* SetStringKind = u"p-setstringproperty";
constexpr const char16_t* SetIntKind = u"p-setintproperty";

bool IsThemeTypeValue(TkvPresentationType T) {
  return T == ptTheme || T == ptPresentationTheme || T == ptSongTheme || T == ptScriptureTheme || T == ptFoldBack;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TkvRevisionStamp
// ---------------------------------------------------------------------------------------------

TkvRevisionStamp::TkvRevisionStamp() : FValue(GetGlobalGUID()->GetSeq64Int()) {}

// A spoiled stamp draws its new number when it is next read, not when it is spoiled. Many changes
// between two reads therefore use up one number.
int64_t TkvRevisionStamp::Get() {
  // Only the reader that takes the spoil draws the new stamp.
  if (FSpoiled.exchange(false)) FValue.store(GetGlobalGUID()->GetSeq64Int());
  return FValue.load();
}

void TkvRevisionStamp::Set(int64_t Value) {
  // Setting a different value cancels a pending spoil, so Get() returns exactly that value.
  // Setting the value already held leaves the spoil pending, and the next Get() still draws a new
  // number.
  if (FValue.exchange(Value) != Value) FSpoiled.store(false);
}

// ---------------------------------------------------------------------------------------------
// TkvPresentation: construction and destruction
// ---------------------------------------------------------------------------------------------

TkvPresentation::TkvPresentation(TkvPresentationList* AOwner, TkvPresentationType APresentationType)
    : FOwner(AOwner),
      FPresentationType(APresentationType),
      FModifiedDate(GetNow()),
      FThumbRev(GetGlobalGUID()->GetSeq64Int()),
      FThumbDesiredRev(FThumbRev.load()),
      FUndoLog(this, UndoLogState(), CreatePresentationUndoAction, KindKey, true) {
  // With a controller the presentation shares its DPI helper; without one it makes its own.
  if (TkvShowControllerBase* SC = ShowController())
    FDPIHelper = SC->DPIHelper();
  else
    FDPIHelper = MakeRef<TkvDPIHelper>();
  FSlideList = std::make_unique<TkvSlideList>(this);
  FGlobals = std::make_unique<TkvPropertySet>();
  FThemes = std::make_unique<TkvPresentationList>(nullptr);
  // This link is what makes OwningPresentation() of a theme in FThemes return this presentation,
  // and changes and loads travel up through it.
  FThemes->FPresentation = this;
  // A new presentation starts with its three identifiers equal. UpdateRevision later replaces only
  // FRevUID, so the other two stay stable across revisions.
  const String ID = NewGUIDString();
  FGlobalUID = ID;
  Fuid = ID;
  FRevUID = ID;
  FThumbnail = std::make_unique<TkvBitmap>();
  if (FOwner) {
    FOwner->Lock();
    try {
      FOwner->Add(this);
    } catch (...) {
      FOwner->UnLock();
      throw;
    }
    FOwner->UnLock();
  }
  FPaintEvent = MakeRef<TkvEventObj>(false);
  FTokenData = std::make_unique<TkvTokenData>();
  // The callback captures this presentation, which is why the destructor frees the token data
  // before the rest.
  FTokenData->SetOnChange([this](TObject*) { Invalidate(); });
  CalculateAspectDims();
}

TkvPresentation::~TkvPresentation() {
  // Set first, because BeginUndoLog and CreateUndoAction pass this flag to the log for everything
  // that runs during the teardown.
  FDestroying = true;
  FTokenData.reset();
  // The render states have to let go of the slides before these are freed. This also clears
  // FOwner, so ShowController() gives nullptr from here on.
  DetachFromShowController();
  // The themes in the limbo belong to their undo actions: they only forget this list, and a
  // theme freed from the limbo by its action leaves the list it sits in.
  for (TkvPresentation* Theme : FUndoLimboListLow) Theme->FUndoLimboListExt = nullptr;
  FUndoLimboListLow.clear();
  if (FUndoLimboListExt) {
    auto It = std::find(FUndoLimboListExt->begin(), FUndoLimboListExt->end(), this);
    if (It != FUndoLimboListExt->end()) FUndoLimboListExt->erase(It);
    FUndoLimboListExt = nullptr;
  }
  // The slides using this presentation as their theme let it go, the last first.
  while (!FChildSlides.empty()) {
    // Read from the back on each pass instead of through an iterator, since both branches shorten
    // the list. Each pass removes one entry, so the loop ends.
    TkvSlide* Child = FChildSlides.back();
    if (Child->FTheme == this)
      Child->SetThemeLow(nullptr);  // takes it out of the list
    else
      FChildSlides.pop_back();  // listed here but using another theme by now
  }
  Lock();
  // The list's link to this presentation is cut before its slides are prepared for destruction and
  // freed, so they cannot reach a half-destroyed presentation through it.
  FSlideList->FPresentation = nullptr;
  for (int32_t I = 0; I < FSlideList->Count(); ++I) FSlideList->Items(I)->PrepareForDestroy();
  UnLock();
  FSlideList.reset();
  FPaintEvent = nullptr;
  // The themes no longer reach a controller through this presentation.
  FThemes->FShowController = nullptr;
  FThemes->FPresentation = nullptr;
  FThemes.reset();
  FGlobals.reset();
  FThumbnail.reset();
  FDPIHelper = nullptr;
}

// Order matters here: the states are cleared while FOwner still leads to the controller, and only
// then is the owner dropped. Reversed, the controller could no longer be found and its states
// would keep slides of this presentation.
void TkvPresentation::DetachFromShowController() {
  if (TkvShowControllerBase* SC = ShowController()) {
    TkvShowControllerLock L(SC);
    // Every state holding a slide of this presentation or of one of its themes lets it go,
    // so that no state is left with a slide freed below.
    for (TkvShowControllerRenderState* State :
         {SC->FActiveState.get(), SC->FPausedState.get(), SC->FCurrentState.get(), SC->FDelayedState.get(),
          SC->FPrepareState.get(), SC->FPaintState.get(), SC->FBookMarkState.get(), SC->FLastActiveState.get()}) {
      // Climbs from the slide's presentation through its owners, so a slide of one of this
      // presentation's themes is matched as well.
      for (TkvPresentation* P = TkvShowControllerRenderState::PresentationOfSlide(State->Slide()); P;
           P = P->OwningPresentation())
        if (P == this) {
          State->Clear();
          break;
        }
    }
    if (SC->FBookMarkOptionsPresentation == this) SC->FBookMarkOptionsPresentation = nullptr;
  }
  if (FOwner) FOwner->ExtractPresentation(this);
  FOwner = nullptr;
  TkvWatchedRevision::Note();
}

// ---------------------------------------------------------------------------------------------
// Identity and relations
// ---------------------------------------------------------------------------------------------

TkvShowControllerBase* TkvPresentation::ShowController() const { return FOwner ? FOwner->ShowController() : nullptr; }

TkvPresentationsRendererBase* TkvPresentation::Renderer() const {
  TkvShowControllerBase* SC = ShowController();
  return SC ? SC->Renderer() : nullptr;
}

Ref<IkvContext> TkvPresentation::Context() const {
  TkvPresentationsRendererBase* R = Renderer();
  return R ? R->FContext : nullptr;
}

// For a theme this is the presentation whose FThemes list holds it. It is nullptr without an owner
// list or when that list belongs to no presentation.
TkvPresentation* TkvPresentation::OwningPresentation() const { return FOwner ? FOwner->Presentation() : nullptr; }

bool TkvPresentation::IsThemeEditor() const {
  TkvShowControllerBase* SC = ShowController();
  return SC && SC->ThemeEditor();
}

bool TkvPresentation::IsThemeType() const { return IsThemeTypeValue(FPresentationType); }

int32_t TkvPresentation::Level() const {
  if (!IsThemeEdit()) return 1;
  return Fuid == u"GLOBAL" ? 8 : 4;
}

// Climbs from a theme to the presentation that finally owns it. A theme whose list has no
// presentation is the end of the climb, so the result is not null.
TkvPresentation* TkvPresentation::TopPresentation() {
  TkvPresentation* P = this;
  while (P->IsTheme()) {
    TkvPresentation* Up = P->OwningPresentation();
    if (!Up) break;
    P = Up;
  }
  return P;
}

Ref<IkvDPIHelper> TkvPresentation::DPIHelper() { return TopPresentation()->FDPIHelper; }

void TkvPresentation::SetDPIHelper(const Ref<IkvDPIHelper>& Value) {
  // Ignored for a theme, because DPIHelper() reads the helper of the top presentation and not the
  // theme's own.
  if (!IsTheme()) FDPIHelper = Value;
}

TkvPresentationDisplayType TkvPresentation::DisplayType() const {
  TkvShowControllerBase* SC = ShowController();
  return SC ? SC->DisplayType() : FDisplayType;
}

// ---------------------------------------------------------------------------------------------
// Locking
// ---------------------------------------------------------------------------------------------

void TkvPresentation::Lock() {
  // A hand-over to another controller may move the presentation between finding its
  // controller and locking it: the lock kept is the one of the controller it has then (else
  // the UnLock that follows would release a lock of the other controller, never taken).
  for (TkvShowControllerBase* SC = ShowController(); SC;) {
    SC->Lock();
    // Asked again under the lock: only if the controller is still the same does the lock just
    // taken protect this presentation. Without a controller the loop does not run and nothing is
    // locked.
    TkvShowControllerBase* Now = ShowController();
    if (Now == SC) return;
    SC->UnLock();
    SC = Now;
  }
}

void TkvPresentation::UnLock() {
  // Releases the lock of the controller found now, so the presentation must not change controllers
  // between its Lock() and UnLock().
  if (TkvShowControllerBase* SC = ShowController()) SC->UnLock();
}

// Without a controller this is false, although Lock() returns normally in that case.
bool TkvPresentation::TryLock() {
  TkvShowControllerBase* SC = ShowController();
  return SC && SC->TryLock();
}

// ---------------------------------------------------------------------------------------------
// Metadata
// ---------------------------------------------------------------------------------------------

bool TkvPresentation::SetLoggedString(String& Field, const String& Value, const String& FieldID,
                                      const String& Caption) {
  // An equal value leaves no undo step, and the false result keeps the callers from calling
  // Changed(). Otherwise the step is logged before the field is assigned, so a failure to log
  // leaves the old value in place.
  if (Field == Value) return false;
  LogStringChange(FieldID, Caption, Field, Value);
  Field = Value;
  return true;
}

void TkvPresentation::SetTitle(const String& Value) {
  if (SetLoggedString(FTitle, Value, u"p-setstring-title", u"Set Presentation Title")) Changed();
}

void TkvPresentation::SetAuthor(const String& Value) {
  if (SetLoggedString(FAuthor, Value, u"p-setstring-author", u"Set Presentation Author")) Changed();
}

void TkvPresentation::SetCopyright(const String& Value) {
  if (SetLoggedString(FCopyright, Value, u"p-setstring-copyright", u"Set Presentation Copyright")) Changed();
}

void TkvPresentation::SetAdministrator(const String& Value) {
  if (SetLoggedString(FAdministrator, Value, u"p-setstring-admin", u"Set Presentation Administrator")) Changed();
}

void TkvPresentation::SetReferenceNumber(const String& Value) {
  if (SetLoggedString(FReferenceNumber, Value, u"p-setstring-refno", u"Set Presentation Reference Number")) Changed();
}

void TkvPresentation::SetProviderID(int32_t Value) {
  if (FProviderID == Value) return;
  LogIntChange(u"p-setint-providerid", u"Set Reporting Provider", FProviderID, Value);
  FProviderID = Value;
  Changed();
}

void TkvPresentation::SetAspectRatioStr(const String& Value) {
  Lock();
  bool Stored;
  try {
    Stored = SetLoggedString(FAspectRatioStr, Value, u"p-setstring-aspect", u"Set Presentation Aspect Ratio");
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  // Runs after the unlock, as CalculateAspectDims takes the lock itself. It turns the stored text
  // into a ratio and lays the slides out again, so an unchanged text skips it.
  if (Stored) CalculateAspectDims();
}

// ---------------------------------------------------------------------------------------------
// Loading and revisions
// ---------------------------------------------------------------------------------------------

void TkvPresentation::BeginLoad() {
  // A theme opens the load of its owner first and EndLoad closes it last, so the owner counts as
  // loading for the whole load of its theme.
  if (IsTheme())
    if (TkvPresentation* Up = OwningPresentation()) Up->BeginLoad();
  ++FLoadCount;
  BeginUpdate();
}

void TkvPresentation::EndLoad() {
  // The flags gathered during the load are handled while the presentation still loads.
  try {
    // EndUpdate runs with the load count still raised: a deferred Changed() then sees Loading()
    // and asks only for a repaint. Lowering the count first would mark a freshly loaded
    // presentation as modified.
    EndUpdate();
  } catch (...) {
    --FLoadCount;
    throw;
  }
  --FLoadCount;
  if (IsTheme())
    if (TkvPresentation* Up = OwningPresentation()) Up->EndLoad();
}

// A theme is also loading while its owner is, even if its own count is zero.
bool TkvPresentation::Loading() const {
  if (FLoadCount > 0) return true;
  if (!IsTheme()) return false;
  TkvPresentation* Up = OwningPresentation();
  return Up && Up->Loading();
}

// Starts a new unmodified revision. The layout and desired thumbnail stamps are spoiled, while
// FThumbRev keeps its number and so no longer matches the desired one.
void TkvPresentation::UpdateRevision() {
  FModifiedDate = GetNow();
  FRevUID = NewGUIDString();
  FModified.store(false);
  FLayoutRev.Spoil();
  FThumbDesiredRev.Spoil();
}

void TkvPresentation::ForceThumbnailUpdates() {
  for (int32_t I = 0; I < FSlideList->Count(); ++I)
    FSlideList->Items(I)->SetThumbDesiredRev(GetGlobalGUID()->GetSeq64Int());
  SetThumbDesiredRev(GetGlobalGUID()->GetSeq64Int());
}

// The batch gathers the notices of the single slides, so they are handled once at EndUpdate.
void TkvPresentation::UnprepareSlides() {
  BeginUpdate();
  try {
    for (int32_t I = 0; I < FSlideList->Count(); ++I) FSlideList->Items(I)->UnPrepared();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

bool TkvPresentation::WaitForPaintEvent(uint32_t TimeOut) { return TkvEventObj::WaitForSet(FPaintEvent, TimeOut); }

// ---------------------------------------------------------------------------------------------
// Change notification
// ---------------------------------------------------------------------------------------------

bool TkvPresentation::IsCurrentPresentation() {
  TkvShowControllerBase* SC = ShowController();
  if (!SC) return false;
  TkvShowControllerLock L(SC);
  return SC->CurrentPresentation() == this;
}

// Runs what a batch has put off, one call per flag however often it was raised: ten Changed()
// calls within a batch become one here. Theme connections are repaired first, so the notices that
// follow see the repaired slides. The full repair takes the place of the one for slides.
void TkvPresentation::ProcessUpdateFlags(uint32_t Flags) {
  if (Flags & pufFixThemeConnection)
    FixThemeConnection(false);
  else if (Flags & pufFixThemeConnectionSlides)
    FixThemeConnectionSlides(false);
  if (Flags & pufSlideMinMaxChanged) SlideMinMaxChanged();
  if (Flags & pufChanged) Changed();
  if (Flags & pufThumbnailChanged) ThumbnailChanged();
  if (Flags & pufRepaintIfChanged) RepaintIfChanged();
  if (Flags & pufCurrentSlideChanged) CurrentSlideChanged();
  if (Flags & pufSelectionChanged) SelectionChanged();
  if (Flags & pufInvalidate) Invalidate();
}

void TkvPresentation::Changed() {
  const bool IsLoading = Loading();
  // The qualified call takes the base object's lock around the update flags. A plain Lock() here
  // would take the controller's lock instead.
  TkvBeginEndObject::Lock();
  // While loading only the repaint is wanted: the loaded revisions stay valid.
  const bool Act = DoUpdateAction(IsLoading ? pufRepaintIfChanged : pufChanged);
  // Acting now also covers a pending repaint or thumbnail notice, so these flags are dropped and
  // the end of a batch does not repeat them.
  if (Act) RemoveUpdateFlag(pufChanged | pufRepaintIfChanged | pufThumbnailChanged);
  TkvBeginEndObject::UnLock();
  if (!Act) return;
  if (!IsLoading) {
    FModified.store(true);
    FLayoutRev.Spoil();
    FThumbDesiredRev.Spoil();
    // A theme's change also counts as a change of the presentation that owns it. The climb ends at
    // the first presentation that is not a theme.
    if (IsTheme())
      if (TkvPresentation* Up = OwningPresentation()) Up->Changed();
  }
  if (IsCurrentPresentation()) ShowController()->RepaintIfSlideChanged();
}

void TkvPresentation::ThumbnailChanged() {
  // IsCurrentPresentation takes the controller lock, so it is asked before the flag lock is held.
  const bool Current = IsCurrentPresentation();
  const bool IsLoading = Loading();
  bool Act;
  TkvBeginEndObject::Lock();
  // Inside a batch the notice becomes a flag. During a load it shrinks to a repaint for the
  // current presentation, and for any other it is dropped, since the loaded thumbnail revision
  // stays valid.
  if (IsUpdating()) {
    if (!IsLoading)
      AddUpdateFlag(pufThumbnailChanged);
    else if (Current)
      AddUpdateFlag(pufRepaintIfChanged);
    Act = false;
  } else {
    RemoveUpdateFlag(pufThumbnailChanged);
    Act = true;
  }
  TkvBeginEndObject::UnLock();
  if (!Act) return;
  if (!IsLoading) {
    FThumbDesiredRev.Spoil();
    if (IsTheme())
      if (TkvPresentation* Up = OwningPresentation()) Up->ThumbnailChanged();
  }
  if (Current) ShowController()->SlideUpdated();
}

// DoUpdateAction comes first in this and the next three notices, so a deferred one is noted
// whether or not the presentation is current. That question is asked again when the flag is
// processed.
void TkvPresentation::SlideMinMaxChanged() {
  if (DoUpdateAction(pufSlideMinMaxChanged) && IsCurrentPresentation()) ShowController()->SlideMinMaxChanged(false);
}

void TkvPresentation::CurrentSlideChanged() {
  if (DoUpdateAction(pufCurrentSlideChanged) && IsCurrentPresentation()) ShowController()->CurrentSlideChanged();
}

void TkvPresentation::SelectionChanged() {
  if (DoUpdateAction(pufSelectionChanged) && IsCurrentPresentation()) ShowController()->SelectionChanged();
}

void TkvPresentation::Invalidate() {
  if (DoUpdateAction(pufInvalidate) && IsCurrentPresentation()) ShowController()->Invalidate();
}

void TkvPresentation::RepaintIfChanged() {
  if (!DoUpdateAction(pufRepaintIfChanged)) return;
  if (TkvShowControllerBase* SC = ShowController()) SC->RepaintIfSlideChanged();
}

// ---------------------------------------------------------------------------------------------
// Undo
// ---------------------------------------------------------------------------------------------

bool TkvPresentation::BeginUndoLog(bool Extend, const String& Tag, const String& Caption) {
  return FUndoLog.Begin(FDestroying, Extend, Tag, Caption);
}

void TkvPresentation::EndUndoLog() { FUndoLog.End(); }

// A false result means that nothing is being recorded. Callers have to cope with that: DeleteSlide
// then frees the slide instead of handing it to the action.
bool TkvPresentation::CreateUndoAction(const String& Kind, const String& Caption, Ref<IkvUndoActionPropSet>& Action) {
  Action = FUndoLog.NewAction(FDestroying, Kind, Caption);
  return bool(Action);
}

// An action that belongs to another object or is no presentation action raises an exception, so
// callers may use the result without a null test.
Ref<IkvUndoActionPropSet> TkvPresentation::CheckUndoAction(const Ref<IkvUndoAction>& Action) {
  if (Action && Action->UndoObjectID() == UndoObjectID() && IsPresentationUndoAction(Action))
    return Ref<IkvUndoActionPropSet>(dynamic_cast<IkvUndoActionPropSet*>(Action.get()));
  throw Exception(u"Incorrect undo object");
}

void TkvPresentation::LogStringChange(const String& FieldID, const String& Caption, const String& Before,
                                      const String& After) {
  // All text fields share one undo kind, and the field name stored in the action tells them apart.
  // The log is closed on both ways out, since an unbalanced Begin would swallow later steps into
  // this one.
  BeginUndoLog(true, SetStringKind, Caption);
  try {
    Ref<IkvUndoActionPropSet> A;
    if (CreateUndoAction(SetStringKind, Caption, A)) {
      A->PropSet()->SetPropertyValue(u"p-setstring-field", dtStr, Variant(FieldID));
      A->PropSet()->SetPropertyValue(u"p-setstring-before", dtStr, Variant(Before));
      A->PropSet()->SetPropertyValue(u"p-setstring-after", dtStr, Variant(After));
    }
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}

void TkvPresentation::LogIntChange(const String& FieldID, const String& Caption, int32_t Before, int32_t After) {
  BeginUndoLog(true, SetIntKind, Caption);
  try {
    Ref<IkvUndoActionPropSet> A;
    if (CreateUndoAction(SetIntKind, Caption, A)) {
      A->PropSet()->SetPropertyValue(u"p-setint-field", dtStr, Variant(FieldID));
      A->PropSet()->SetPropertyValue(u"p-setint-before", dtInt, Variant(Before));
      A->PropSet()->SetPropertyValue(u"p-setint-after", dtInt, Variant(After));
    }
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}

// Replays through the ordinary setters, so their follow-up work happens as well: Changed() for the
// title, a new layout for the aspect. The names compared here must match those the setters log. An
// unknown name or a missing value gives false.
bool TkvPresentation::ApplyStringProperty(const Ref<IkvUndoActionPropSet>& Action, const String& ValueKey) {
  TkvPropertySet* Set = Action->PropSet();
  if (!Set->Contains(ValueKey)) return false;
  const String Field = Set->GetPropertyValue(u"p-setstring-field", Variant(u"")).AsString();
  const String Value = Set->GetPropertyValue(ValueKey, Variant(u"")).AsString();
  if (Field == u"p-setstring-title")
    SetTitle(Value);
  else if (Field == u"p-setstring-author")
    SetAuthor(Value);
  else if (Field == u"p-setstring-copyright")
    SetCopyright(Value);
  else if (Field == u"p-setstring-admin")
    SetAdministrator(Value);
  else if (Field == u"p-setstring-refno")
    SetReferenceNumber(Value);
  else if (Field == u"p-setstring-aspect")
    SetAspectRatioStr(Value);
  else
    return false;
  return true;
}

bool TkvPresentation::ApplyIntProperty(const Ref<IkvUndoActionPropSet>& Action, const String& ValueKey) {
  TkvPropertySet* Set = Action->PropSet();
  if (!Set->Contains(ValueKey) ||
      Set->GetPropertyValue(u"p-setint-field", Variant(u"")).AsString() != u"p-setint-providerid")
    return false;
  SetProviderID(Set->GetPropertyValue(ValueKey, Variant(0)).AsInteger());
  return true;
}

bool TkvPresentation::DoUndoRedo(const Ref<IkvUndoAction>& Action, bool Undo) {
  // Every way out, including the exception from CheckUndoAction, passes EndProcessUndoAction;
  // otherwise the log would go on believing that a step is being replayed.
  UndoLogState()->BeginProcessUndoAction();
  try {
    // The base class gets the action first. Only what it does not handle is checked for ownership
    // and taken apart by kind, under the controller lock.
    bool Result = Undo ? TkvBeginEndUndoObject::UndoAction(Action) : TkvBeginEndUndoObject::RedoAction(Action);
    if (!Result) {
      Ref<IkvUndoActionPropSet> A = CheckUndoAction(Action);
      TkvShowControllerLock L(ShowController());
      const String Kind = A->PropSet()->GetPropertyValue(KindKey, Variant(u"")).AsString();
      if (Kind == SetStringKind)
        Result = ApplyStringProperty(A, Undo ? u"p-setstring-before" : u"p-setstring-after");
      else if (Kind == SetIntKind)
        Result = ApplyIntProperty(A, Undo ? u"p-setint-before" : u"p-setint-after");
      else
        Result = UndoRedoSlideStep(Kind, A, Undo);
    }
    UndoLogState()->EndProcessUndoAction();
    return Result;
  } catch (...) {
    UndoLogState()->EndProcessUndoAction();
    throw;
  }
}


// Puts a slide from an undo action back into the list. An index outside the list appends: index 5
// with three slides makes it the fourth, and so does -1. The owner and undo stack, both cut when
// the slide was taken out, are linked again.
void TkvPresentation::PutSlideBack(TkvSlide* Slide, int32_t Index) {
  if (Index < 0 || Index >= FSlideList->Count())
    FSlideList->Add(Slide);
  else
    FSlideList->Insert(Index, Slide);
  Slide->FOwner = FSlideList.get();
  Slide->InitUndoStackInfo(UndoStack());
}

// The slide must be in the list, which both callers test. It leaves the list first and then passes
// to the action, so the two never own it together.
void TkvPresentation::TakeSlideToUndo(TkvSlide* Slide, const Ref<IkvUndoActionPropSet>& A, const String& Key) {
  TakeSlideOut(FSlideList->IndexOf(Slide), false);
  A->ObjectDictionary()->Add(Key, Slide);
  // Held by an action on the stack, the slide must not hold the stack in turn.
  Slide->InitUndoStackInfo(nullptr);
}

// "state-undo" is true while the action owns the deleted theme. Unless the flag is set and the
// theme is there, nothing is touched and the result is false.
bool TkvPresentation::TakeThemeFromLimbo(const Ref<IkvUndoActionPropSet>& A) {
  auto* Owned = A->ObjectDictionary();
  if (!ReadUndoBool(A->PropSet(), u"state-undo", false) || !Owned->ContainsKey(u"theme-obj")) return false;
  // ExtractPair takes the theme out of the action, so the action no longer frees it once FThemes
  // owns it.
  auto* Theme = static_cast<TkvPresentation*>(Owned->ExtractPair(u"theme-obj").second);
  auto It = std::find(FUndoLimboListLow.begin(), FUndoLimboListLow.end(), Theme);
  if (It != FUndoLimboListLow.end()) FUndoLimboListLow.erase(It);
  Theme->FUndoLimboListExt = nullptr;
  FThemes->Add(Theme);
  Theme->FOwner = FThemes.get();
  Theme->InitUndoStackInfo(UndoStack());
  // The flag flips with the ownership: a second undo is refused, and redo, which needs it false,
  // becomes possible. The reference stored next is how redo finds the theme again.
  A->PropSet()->SetPropertyValue(u"state-undo", dtBoolean, Variant(false));
  A->ObjectRefDictionary()->AddOrSetValue(u"theme-ref", Theme);
  return true;
}

bool TkvPresentation::UndoRedoSlideStep(const String& Kind, const Ref<IkvUndoActionPropSet>& A, bool Undo) {
  TkvPropertySet* Set = A->PropSet();
  // Owned holds objects that belong to the action, and Refs only points at objects that live
  // elsewhere. Undo and redo move a slide between the list and Owned, and a slide must never be
  // owned by both.
  auto* Owned = A->ObjectDictionary();
  auto* Refs = A->ObjectRefDictionary();
  auto RefSlide = [Refs](const String& Key) {
    TObject* Obj = nullptr;
    Refs->TryGetValue(Key, Obj);
    return static_cast<TkvSlide*>(Obj);
  };
  if (Kind == u"p-set-autotheme") {
    // Writes the field directly, so replaying this kind logs nothing itself.
    const String Key = Undo ? u"autotheme-before" : u"autotheme-after";
    if (!Set->Contains(Key)) return false;
    FAutoTheme = ReadUndoBool(Set, Key, FAutoTheme);
    return true;
  }
  if (Kind == u"p-create-slide") {
    if (Undo) {
      TkvSlide* Slide = RefSlide(u"p-slide-ref");
      if (Slide == nullptr || FSlideList->IndexOf(Slide) < 0) return false;
      // The position is noted before the slide is taken out, because redoing the creation inserts
      // it there again.
      Set->SetPropertyValue(u"p-slide-undo-idx", dtInt, Variant(FSlideList->IndexOf(Slide)));
      TakeSlideToUndo(Slide, A, u"p-slide-obj");
    } else {
      if (!Owned->ContainsKey(u"p-slide-obj")) return false;
      auto* Slide = static_cast<TkvSlide*>(Owned->ExtractPair(u"p-slide-obj").second);
      PutSlideBack(Slide, ReadUndoInt(Set, u"p-slide-undo-idx", 0));
    }
    Changed();
    return true;
  }
  if (Kind == u"p-move-slide") {
    if (!Set->Contains(u"cur-index")) return false;
    const int32_t Cur = ReadUndoInt(Set, u"cur-index", -1);
    const int32_t New = ReadUndoInt(Set, u"new-index", -1);
    // A record whose index lies outside the list moves nothing.
    const int32_t Count = FSlideList->Count();
    if (Cur < 0 || Cur >= Count || New < 0 || New >= Count) return false;
    // Undo swaps the two indexes: a move from 0 to 2 is taken back by a move from 2 to 0.
    if (Undo)
      MoveSlide(New, Cur);
    else
      MoveSlide(Cur, New);
    return true;
  }
  if (Kind == u"p-delete-slide") {
    if (Undo) {
      if (!Owned->ContainsKey(u"del-slide-object")) return false;
      auto* Slide = static_cast<TkvSlide*>(Owned->ExtractPair(u"del-slide-object").second);
      PutSlideBack(Slide, ReadUndoInt(Set, u"del-index", -1));
      // Once the list owns the slide again, the action keeps just a reference. Redo uses it to
      // find the slide, then removes it and takes the ownership back.
      Refs->AddOrSetValue(u"del-slide-reference", Slide);
    } else {
      TkvSlide* Slide = RefSlide(u"del-slide-reference");
      if (Slide == nullptr || FSlideList->IndexOf(Slide) < 0) return false;
      Refs->Remove(u"del-slide-reference");
      TakeSlideToUndo(Slide, A, u"del-slide-object");
    }
    Changed();
    return true;
  }
  if (Kind == u"p-current-slide") {
    const String Key = Undo ? u"before" : u"after";
    if (!Set->Contains(Key)) return false;
    // SetCurrentSlideNum ignores numbers below 1. A recorded 0, meaning that no slide was current,
    // therefore leaves the selection as it is, and the step still counts as done.
    SetCurrentSlideNum(ReadUndoInt(Set, Key, -1));
    Changed();
    return true;
  }
  if (Kind == u"p-delete-theme") {
    if (Undo) return TakeThemeFromLimbo(A);
    // Redo needs the theme to be back in FThemes, so the flag must be false. A missing flag reads
    // as true and is refused.
    if (ReadUndoBool(Set, u"state-undo", true)) return false;
    auto* Theme = static_cast<TkvPresentation*>(static_cast<TObject*>(RefSlide(u"theme-ref")));
    // The theme may have moved to another list since the undo; it is put in the limbo only if this
    // presentation still holds it.
    if (Theme == nullptr || Theme->FOwner != FThemes.get()) return false;
    Refs->Remove(u"theme-ref");
    MoveThemeToLimbo(Theme, A);
    return true;
  }
  if (Kind == u"p-child-add-or-remove") {
    // The recorded flag is compared with the direction: a removal being undone and an addition
    // being redone both link the slide, and the other two cases unlink it.
    TkvSlide* Child = RefSlide(u"child-slide");
    if (Child == nullptr) return false;
    // Undoing a removal or redoing an addition links the slide again.
    if (ReadUndoBool(Set, u"slide-removed", false) == Undo)
      AddChildSlide(Child);
    else
      RemoveChildSlide(Child);
    return true;
  }
  return false;
}

bool TkvPresentation::UndoAction(const Ref<IkvUndoAction>& Action) { return DoUndoRedo(Action, true); }

bool TkvPresentation::RedoAction(const Ref<IkvUndoAction>& Action) { return DoUndoRedo(Action, false); }

bool TkvPresentation::FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) {
  if (TkvBeginEndUndoObject::FindUndoObject(ID, UndoAwareObject)) return true;
  if (FSlideList->FindUndoObject(ID, UndoAwareObject)) return true;
  if (FThemes->FindUndoObject(ID, UndoAwareObject)) return true;
  // The themes an undo action holds can be brought back.
  for (TkvPresentation* Theme : FUndoLimboListLow)
    if (Theme->FindUndoObject(ID, UndoAwareObject)) return true;
  return false;
}

void TkvPresentation::InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) {
  TkvBeginEndUndoObject::InitUndoStackInfo(AUndoStack);
  // Themes and slides are given the same stack, so their steps join one history with those of the
  // presentation.
  FThemes->SetUndoStack(AUndoStack);
  FSlideList->SetUndoStack(AUndoStack);
}

// ---------------------------------------------------------------------------------------------
// Global theme and the slides using this presentation as their theme
// ---------------------------------------------------------------------------------------------

TkvSlide* TkvPresentation::FindSlideByUID(const String& UID) const { return FSlideList->FindSlideByUID(UID); }

// A theme looks among its siblings, so it must sit in a list, while an ordinary presentation looks
// among its own themes. No lock is taken here; GlobalTheme() wraps the search in one.
TkvPresentation* TkvPresentation::GlobalThemeInternal() const {
  if (IsGlobal()) return const_cast<TkvPresentation*>(this);
  if (IsTheme()) return FOwner->FindGlobalTheme();
  return FThemes->FindGlobalTheme();
}

TkvPresentation* TkvPresentation::GlobalTheme() {
  Lock();
  TkvPresentation* Result = GlobalThemeInternal();
  UnLock();
  return Result;
}

void TkvPresentation::LogChildSlideChange(TkvSlide* Slide, bool Removed) {
  BeginUndoLog(false, u"p-child-add-or-remove", u"(add or remove child slide from pres)");
  try {
    Ref<IkvUndoActionPropSet> A;
    if (CreateUndoAction(u"p-child-add-or-remove", u"(add or remove child slide from pres)", A)) {
      // Additions and removals share one kind, and this flag tells them apart on replay. The slide
      // is stored as a reference, because the theme link does not own it.
      A->PropSet()->SetPropertyValue(u"slide-removed", dtBoolean, Variant(Removed));
      A->ObjectRefDictionary()->AddOrSetValue(u"child-slide", Slide);
    }
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}

void TkvPresentation::AddChildSlide(TkvSlide* Slide) {
  LogChildSlideChange(Slide, false);
  // A slide is listed once however often it is added. The list and the slide's FTheme have to
  // agree, as the destructor finds the slides to unlink through the list.
  if (std::find(FChildSlides.begin(), FChildSlides.end(), Slide) == FChildSlides.end()) FChildSlides.push_back(Slide);
  Slide->FTheme = this;
}

void TkvPresentation::RemoveChildSlide(TkvSlide* Slide) {
  // A slide being destroyed is not logged: the action would keep a reference to a freed object.
  if (!Slide->FDestroying) LogChildSlideChange(Slide, true);
  auto It = std::find(FChildSlides.begin(), FChildSlides.end(), Slide);
  if (It != FChildSlides.end()) FChildSlides.erase(It);
  // Cleared only if it still names this theme; a slide that has already changed to another theme
  // keeps that link.
  if (Slide->FTheme == this) Slide->FTheme = nullptr;
}

String TkvPresentation::LicenseInfo() const {
  TkvSlide* Song = FindSlideByUID(u"SONG");
  TkvSlideElement* Copyright = Song ? Song->FindElementByUID(u"COPYRIGHT") : nullptr;
  // A missing slide, a missing element and an empty value all give an empty string, so the caller
  // cannot tell them apart.
  if (!Copyright) return u"";
  const Variant V = Copyright->GetStylePropertyValue(u"Song_Copyright_Attributes", u"License_Info");
  return VarIsClear(V) ? String() : VarToStr(V);
}

// ---------------------------------------------------------------------------------------------
// TkvPresentation: output size, aspect and coordinate spaces
// ---------------------------------------------------------------------------------------------

namespace {

// Four decimals, halves away from zero.
double Dec4(double X) { return RoundToDigits(X, -4); }

// Compares width and height but not position, so moving a window at the same size does not cause a
// new layout.
bool SameSize(const TRect& A, const TRect& B) { return A.Width() == B.Width() && A.Height() == B.Height(); }

// The nearest whole number, halves to even (the default rounding mode).
double Nearest(double X) { return std::nearbyint(X); }

// A rectangle of single-precision fields from double arithmetic, keeping the flip flags.
TkvVectorRectF RectLike(const TkvVectorRectF& Flags, double L, double T, double W, double H) {
  TkvVectorRectF R{TPointF(float(L), float(T)), float(W), float(H)};
  R.FXFlipped = Flags.FXFlipped;
  R.FYFlipped = Flags.FYFlipped;
  return R;
}

// The element rectangle inside the letter box: offsets added, factors divided out.
TkvVectorRectF IntoLetterBox(const TkvVectorRectF& E, const TkvContextAspectDims& D) {
  // Example with xFactor 1.3334 and xOffset 0.125, a 4:3 picture on a 16:9 output: left 0 becomes
  // 0.125 and width 1 becomes about 0.75, which leaves an eighth of the output free on each side.
  return RectLike(E, double(E.Left) / D.xFactor + D.xOffset, double(E.Top) / D.yFactor + D.yOffset,
                  double(E.Width) / D.xFactor, double(E.Height) / D.yFactor);
}

}  // namespace

// As long as there is a controller its sizes count, and the presentation's own fields are used
// only without one. The getters that follow keep to the same rule; the scales and the zoom fall
// back to 1.
TRect TkvPresentation::OutputSize() const {
  TkvShowControllerBase* SC = ShowController();
  return SC ? SC->OutputSize() : FOutputSize;
}

TRect TkvPresentation::TargetSize() const {
  TkvShowControllerBase* SC = ShowController();
  return SC ? SC->TargetSize() : FTargetSize;
}

TRect TkvPresentation::ActualTargetSize() const {
  TkvShowControllerBase* SC = ShowController();
  return SC ? SC->ActualTargetSize() : FActualTargetSize;
}

int32_t TkvPresentation::OutputWidth() const {
  TkvShowControllerBase* SC = ShowController();
  return SC ? SC->OutputWidth() : FOutputWidth;
}

int32_t TkvPresentation::OutputHeight() const {
  TkvShowControllerBase* SC = ShowController();
  return SC ? SC->OutputHeight() : FOutputHeight;
}

double TkvPresentation::OutputAspect() const {
  TkvShowControllerBase* SC = ShowController();
  return SC ? SC->OutputAspect() : FOutputAspect;
}

float TkvPresentation::WindowScale() const {
  TkvShowControllerBase* SC = ShowController();
  return SC ? SC->WindowScale() : 1.0f;
}

float TkvPresentation::Zoom() const {
  TkvShowControllerBase* SC = ShowController();
  return SC ? SC->Zoom() : 1.0f;
}

float TkvPresentation::OutputScale() const {
  TkvShowControllerBase* SC = ShowController();
  return SC ? SC->OutputScale() : 1.0f;
}

int32_t TkvPresentation::TargetArea() const {
  const TRect T = TargetSize();
  // The mean of width and height, not their product: 1920 by 1080 gives 1500. The sum is made in
  // 64 bits so that it cannot overflow.
  return int32_t((int64_t(T.Width()) + int64_t(T.Height())) / 2);
}

TkvVectorRectF TkvPresentation::OutputRect() { return ElementToScreen(TkvVectorRectF::Full()); }

void TkvPresentation::SetOutputSize(const TRect& Value) {
  if (Value == FOutputSize) return;
  FOutputSize = Value;
  UpdateOwnSizes();
}

void TkvPresentation::SetTargetSize(const TRect& Value) {
  if (Value == FTargetSize) return;
  FTargetSize = Value;
  UpdateOwnSizes();
}

void TkvPresentation::UpdateOwnSizes() {
  FOutputWidth = FOutputSize.Width();
  FOutputHeight = FOutputSize.Height();
  // A height of zero gives aspect 0 instead of a division by zero.
  FOutputAspect = FOutputHeight == 0 ? 0 : Dec4(double(FOutputWidth) / FOutputHeight);
  TRect Actual{};
  FitSizeCentered(Actual, FTargetSize.Width(), FTargetSize.Height(), FOutputWidth, FOutputHeight, false, 2);
  FActualTargetSize = Actual;
  // For a theme, DPIHelper() returns the helper of its top presentation, and a theme's size must
  // not overwrite that one.
  if (!IsTheme())
    if (Ref<IkvDPIHelper> H = DPIHelper()) H->SetOutputSize(FTargetSize);
  // With a controller the layout uses the controller's sizes, so a change to these fields does not
  // affect it.
  if (!ShowController()) CalculateAspectDims();
}

// Works out how a picture of the given aspect sits in a W by H output and in a TW by TH target.
// Factors tell how many times larger the whole area is than the picture in that direction, and
// offsets give the bar on one side as a fraction of the output. An empty output returns the
// default values.
TkvContextAspectDims TkvPresentation::AspectDimsFor(double Aspect, int32_t W, int32_t H, int32_t TW, int32_t TH,
                                                    bool FollowOutput) {
  TkvContextAspectDims D;
  if (W == 0 || H == 0) return D;
  const double OA = Dec4(double(W) / H);
  // Aspects are compared at four decimals, so 1920 by 1080 counts as 1.7778. Zero or a value that
  // is not finite stands for no fixed aspect and takes that of the output.
  double A = std::isfinite(Aspect) ? Dec4(Aspect) : 0;
  if (A == 0) {
    A = OA;
  } else {
    // The picture then fills the output: at 1.7778 the height comes to 1080 of 1080, so the factor
    // is 1 and no bars remain.
    if (FollowOutput) A = OA;
    double w, h;
    if (A >= OA) {
      // Wider than the output, so bars go above and below. Aspect 2.35 on 1920 by 1080 gives
      // height 817, yFactor 1.3219 and a yOffset of about 0.122.
      h = Nearest(W / A);
      w = W;
      D.yFactor = Dec4(A / OA);
    } else {
      // Narrower than the output, so bars go left and right. Aspect 1.3333 on 1920 by 1080 gives
      // width 1440, xFactor 1.3334 and an xOffset of 0.125.
      w = Nearest(H * A);
      h = H;
      D.xFactor = Dec4(OA / A);
    }
    D.xOffset = (W - w) / 2 / W;
    D.yOffset = (H - h) / 2 / H;
  }
  if (TW == 0 || TH == 0) return D;
  // The target gets factors by the same rule but no offsets. An empty target leaves them at their
  // defaults and keeps the output values already worked out.
  const double TA = Dec4(double(TW) / TH);
  if (A >= TA)
    D.yFactorTar = Dec4(A / TA);
  else
    D.xFactorTar = Dec4(TA / A);
  return D;
}

// Gives the element the largest rectangle of its remembered aspect that fits, centred, into its
// remembered rectangle. The sum is done in pixels, as element units are scaled differently in each
// direction. The conversions read FAspectDims, so the new values must be in place before this is
// called.
void TkvPresentation::RefitElement(TkvSlide* Slide, TkvSlideElement* Element) {
  const double a = Element->MaintainSpacingAspect();
  const TkvVectorRectF M = Element->MaintainSpacingDims();
  const TPointF P0 = Slide->ElementToVal(M.Location(), false);
  const TPointF S0 = Slide->ElementToVal(M.Size(), false);
  double px = P0.X, py = P0.Y, sw = S0.X, sh = S0.Y;
  // An element remembered without area, or at no finite aspect, has nothing to keep.
  if (!std::isfinite(a) || a <= 0 || !std::isfinite(px) || !std::isfinite(py) || !(sw > 0) || !(sh > 0) ||
      !std::isfinite(sw) || !std::isfinite(sh))
    return;
  TkvUpdateBatch U(Element);
  if (sw / sh >= a) {
    // Too wide for the aspect: 400 by 100 pixels at aspect 2 becomes 200 by 100, moved right by
    // 100.
    const double w = sh * a;
    px += (sw - w) / 2;
    sw = w;
  } else {
    // Too tall for the aspect: 100 by 400 pixels at aspect 2 becomes 100 by 50, moved down by 175.
    const double h = sw / a;
    py += (sh - h) / 2;
    sh = h;
  }
  const TPointF P = Slide->ValToElement(TPointF(float(px), float(py)), false);
  const TPointF S = Slide->ValToElement(TPointF(float(sw), float(sh)), false);
  Element->SetPositionLow(P.X, P.Y, S.X, S.Y);
}

void TkvPresentation::CalculateAspectDims() {
  // Setting the controller's output size below makes it lay out its presentations again, which can
  // lead back here. The flag ends that inner call at once.
  if (FInCalculateAspectDims) return;
  Lock();
  FInCalculateAspectDims = true;
  try {
    TkvShowControllerBase* SC = ShowController();
    const bool HasRenderer = SC && SC->Renderer();
    // The rectangles at the aspect the slides were laid out for, where not remembered yet.
    if (HasRenderer && FCalculateAspectDimsInited)
      for (int32_t I = 0; I < FSlideList->Count(); ++I) {
        TkvSlide* S = FSlideList->Items(I);
        // Rectangles are remembered once per slide. Later runs refit from these first values, so
        // repeated aspect changes do not add up rounding or shrink the elements step by step.
        if (S->MaintainSpacing()) continue;
        for (int32_t J = 0; J < S->ElementCount(); ++J) {
          TkvSlideElement* E = S->Elements(J);
          const TkvVectorRectF D(TPointF(E->X(), E->Y()), E->Width(), E->Height());
          const TPointF Px = S->ElementToVal(D.Size(), false);
          // An element without height gives no finite aspect and is stored with 0, which
          // RefitElement takes as nothing to keep.
          const double Aspect = double(Px.X) / double(Px.Y);
          E->SetMaintainSpacing(D, std::isfinite(Aspect) ? Aspect : 0);
        }
        S->SetMaintainSpacing(true);
      }
    FAspectRatio = AspectRatioFromText(FAspectRatioStr);
    // A stored aspect that is no positive number (a damaged package) follows the output.
    if (!std::isfinite(FAspectRatio) || FAspectRatio < 0) FAspectRatio = 0;
    const bool Editing = SC && SC->DisplayMode() == dmEdit;
    double NewAspect;
    if (FAspectRatio == 0) {
      // While editing without a fixed aspect, the output takes the whole target.
      if (Editing && SC->OutputSize() != SC->TargetSize()) SC->SetOutputSize(SC->TargetSize());
      NewAspect = OutputAspect();
    } else {
      if (Editing) {
        const TRect T = SC->TargetSize();
        const int32_t TW = T.Width(), TH = T.Height();
        double W = TW, H = TH;
        // Fits the picture into the target at the fixed aspect. At aspect 2, a target of 2000 by
        // 500 gives 1000 by 500 placed 500 from the left, and one of 1000 by 1000 gives 1000 by
        // 500 placed 250 from the top.
        if (TH != 0 && double(TW) / TH > FAspectRatio)
          W = Nearest(TH * FAspectRatio);
        else if (FAspectRatio != 0)
          H = Nearest(TW / FAspectRatio);
        const int32_t L = T.Left + int32_t(Nearest((TW - W) / 2)), Tp = T.Top + int32_t(Nearest((TH - H) / 2));
        const TRect Fitted(L, Tp, L + int32_t(W), Tp + int32_t(H));
        // The controller hears only a real change: its setter lays its presentations out again.
        if (SC->OutputSize() != Fitted) SC->SetOutputSize(Fitted);
      }
      NewAspect = FAspectRatio;
    }
    // The sizes are read only now, since the controller's output may just have been changed above.
    const TRect Target = TargetSize();
    FAspectDims =
        AspectDimsFor(FAspectRatio, OutputWidth(), OutputHeight(), Target.Width(), Target.Height(), Editing);
    if (HasRenderer) {
      if (NewAspect != FAspectRatioCalc) {
        // Stored before the slides are touched. FAspectDims already holds the new values at this
        // point, which RefitElement needs for its conversions.
        FAspectRatioCalc = NewAspect;
        TkvUpdateBatch U(this);
        for (int32_t I = 0; I < FSlideList->Count(); ++I) {
          TkvSlide* S = FSlideList->Items(I);
          for (int32_t J = 0; J < S->ElementCount(); ++J) {
            TkvSlideElement* E = S->Elements(J);
            if (S->MaintainSpacing() && E->ConstrainDims()) RefitElement(S, E);
            // Automatic text sizes depend on the pixel size of the element, so they are dropped
            // even where the rectangle was not refitted.
            E->InvalidateAutoSizeText();
          }
          S->UnPrepared();
        }
      } else if (!SameSize(SC->OutputSize(), FLastOutputSize) || !SameSize(SC->TargetSize(), FLastTargetSize) ||
                 SC->Zoom() != FLastContextZoom) {
        // The aspect is the same and only size or zoom differs. Element rectangles are relative
        // and stay as they are, but text sizes and prepared slides were made for the old pixels.
        TkvUpdateBatch U(this);
        for (int32_t I = 0; I < FSlideList->Count(); ++I) {
          TkvSlide* S = FSlideList->Items(I);
          for (int32_t J = 0; J < S->ElementCount(); ++J) S->Elements(J)->InvalidateAutoSizeText();
        }
        UnprepareSlides();
      }
      // Kept for the comparison in the next run. Without a renderer they are left alone, so the
      // first run with one still sees the difference.
      FLastOutputSize = SC->OutputSize();
      FLastTargetSize = SC->TargetSize();
      FLastContextZoom = SC->Zoom();
    }
  } catch (...) {
    // The failing path resets the same state as the normal one. A flag left set would turn each
    // later call into a silent return.
    FInCalculateAspectDims = false;
    FCalculateAspectDimsInited = true;
    UnLock();
    throw;
  }
  FInCalculateAspectDims = false;
  FCalculateAspectDimsInited = true;
  UnLock();
}

// Null without a renderer or a context. Most conversions below then hand their input back
// unchanged, so callers need no test of their own.
Ref<IkvContextDims> TkvPresentation::ContextDims() const {
  Ref<IkvContext> C = Context();
  return C ? C->GetDims() : nullptr;
}

TPointF TkvPresentation::ValToElement(const TPointF& Value, bool ValueZoomed) {
  Ref<IkvContextDims> D = ContextDims();
  if (!D) return Value;
  const TPointF E = D->ValToElement(Value, ValueZoomed);
  // Only the factors are applied here, not the offsets. With xFactor 1.3334, a context value of
  // 0.75 becomes about 1, the full picture width.
  return TPointF(float(E.X * FAspectDims.xFactor), float(E.Y * FAspectDims.yFactor));
}

TPointF TkvPresentation::MouseValToElement(const TPointF& Value, bool ValueZoomed) {
  Ref<IkvContextDims> D = ContextDims();
  if (!D) return Value;
  const TPointF E = D->MouseValToElement(Value, ValueZoomed);
  return TPointF(float(E.X * FAspectDims.xFactor), float(E.Y * FAspectDims.yFactor));
}

TPointF TkvPresentation::MouseToElement(const TPointF& MousePoint) {
  Ref<IkvContextDims> D = ContextDims();
  if (!D) return MousePoint;
  const TPointF E = D->MouseToElement(MousePoint);
  return TPointF(float(E.X * FAspectDims.xFactor), float(E.Y * FAspectDims.yFactor));
}

TPointF TkvPresentation::ElementToVal(const TPointF& Value, bool ResultZoomed) {
  Ref<IkvContextDims> D = ContextDims();
  if (!D) return Value;
  // The reverse of ValToElement: the factors are divided out before the context converts to
  // pixels.
  return D->ElementToVal(TPointF(float(Value.X / FAspectDims.xFactor), float(Value.Y / FAspectDims.yFactor)),
                         ResultZoomed);
}

TPointF TkvPresentation::ElementToValPt(const TPointF& Value, bool ResultZoomed) {
  Ref<IkvContextDims> D = ContextDims();
  if (!D) return Value;
  return D->ElementToValPt(TPointF(float(Value.X / FAspectDims.xFactor), float(Value.Y / FAspectDims.yFactor)),
                           ResultZoomed);
}

TPointF TkvPresentation::TargetValToElement(const TPointF& Value) {
  const TRect T = TargetSize();
  // An empty target would mean dividing by zero, so the value comes back unconverted.
  if (T.Width() == 0 || T.Height() == 0) return Value;
  return TPointF(float(double(Value.X) / T.Width() * FAspectDims.xFactorTar),
                 float(double(Value.Y) / T.Height() * FAspectDims.yFactorTar));
}

TPointF TkvPresentation::ElementToTargetVal(const TPointF& Value) {
  const TRect T = TargetSize();
  // The reverse of TargetValToElement: with factor 1 and a target 1000 wide, 0.25 becomes 250.
  // Nothing is divided by the size, so an empty target simply gives 0.
  return TPointF(float(double(Value.X) * T.Width() / FAspectDims.xFactorTar),
                 float(double(Value.Y) * T.Height() / FAspectDims.yFactorTar));
}

TPointF TkvPresentation::TargetValToScreen(const TPointF& Value, bool ResultZoomed) {
  const TPointF E = TargetValToElement(Value);
  Ref<IkvContextDims> D = ContextDims();
  return D ? D->ElementToVal(E, ResultZoomed) : E;
}

TkvVectorRectF TkvPresentation::ScreenToElement(const TkvVectorRectF& ScreenRect) {
  Ref<IkvContextDims> D = ContextDims();
  if (!D) return ScreenRect;
  const TkvVectorRectF r = D->ScreenToElement(ScreenRect);
  const TkvContextAspectDims& A = FAspectDims;
  return RectLike(r, r.Left * A.xFactor - A.xOffset, r.Top * A.yFactor - A.yOffset, r.Width * A.xFactor,
                  r.Height * A.yFactor);
}

TkvVectorRectF TkvPresentation::ElementToScreen(const TkvVectorRectF& ElementDims) {
  const TkvVectorRectF R = IntoLetterBox(ElementDims, FAspectDims);
  if (Ref<IkvContextDims> D = ContextDims()) return D->ElementToScreen(R);
  // Without a context the output size serves as the scale: an offset of 0.125 on a width of 1920
  // puts the left edge at 240 pixels.
  const double W = OutputWidth(), H = OutputHeight();
  return RectLike(R, R.Left * W, R.Top * H, R.Width * W, R.Height * H);
}

TkvVectorRectF TkvPresentation::ElementToMouse(const TkvVectorRectF& ElementDims) {
  Ref<IkvContextDims> D = ContextDims();
  if (!D) return ElementDims;
  return D->ElementToMouse(IntoLetterBox(ElementDims, FAspectDims));
}

TkvVectorRectF TkvPresentation::ElementToWorld(const TkvVectorRectF& ElementDims) {
  Ref<IkvContextDims> D = ContextDims();
  // The context receives the aspect values along with the rectangle here and in the two methods
  // below. Applying IntoLetterBox first, as ElementToScreen does, would hand it a rectangle that
  // is already adjusted.
  return D ? D->ElementToWorld(ElementDims, FAspectDims) : ElementDims;
}

TkvVectorRectF TkvPresentation::ElementToWorldPaint(const TkvVectorRectF& ElementDims) {
  Ref<IkvContextDims> D = ContextDims();
  return D ? D->ElementToWorldPaint(ElementDims, FAspectDims) : ElementDims;
}

TkvVectorRectF TkvPresentation::WorldToElement(const TkvVectorRectF& ElementDims) {
  Ref<IkvContextDims> D = ContextDims();
  return D ? D->WorldToElement(ElementDims, FAspectDims) : ElementDims;
}

TkvShowResource* TkvPresentation::CreateResource(TkvShowResourceType ResourceType, const String& UID) {
  return TkvPresentationsLoaderOps::CreateResource(ResourceType, UID);
}

// ---------------------------------------------------------------------------------------------
// Held by a show controller
// ---------------------------------------------------------------------------------------------

void TkvPresentation::MoveToList(TkvPresentationList* List) {
  if (!List || FOwner == List) return;
  // The old controller's states let go of the slides, and the old list of the presentation, before
  // the new list takes it. At no time is it in both lists.
  DetachFromShowController();
  List->Lock();
  try {
    List->Add(this);
  } catch (...) {
    List->UnLock();
    throw;
  }
  // Set after the add and still under the new list's lock. If the add fails, the presentation
  // stays without an owner. Lock() allows for such a change of controller by looking it up a
  // second time.
  FOwner = List;
  List->UnLock();
}

void TkvPresentation::RecalculateAspectDims() {
  // With the flag cleared, the run that follows does not remember the present rectangles, as if it
  // were the first layout.
  FCalculateAspectDimsInited = false;
  CalculateAspectDims();
}

void TkvPresentation::FontFallbacksChanged() {
  Lock();
  try {
    // The batch lives inside the try block, so its gathered updates are handled before the lock is
    // released. SlideCount() and Slides() take the same lock again on every pass.
    TkvUpdateBatch U(this);
    for (int32_t I = 0; I < SlideCount(); ++I) Slides(I)->FontFallbacksChanged();
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}
