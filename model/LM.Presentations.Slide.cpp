/*
 * Keeps one slide of a presentation: its elements, its style sections, its links to master,
 * children and theme, and the undo records for them. A style read tries the slide's own set, then
 * the chain of masters, then the defaults, and a write normally stores only what differs from the
 * inherited value. Changes go to the child slides and to the presentation, and inside an update
 * batch they wait as flags that ProcessUpdateFlags works off. Edits are logged under kind and key
 * strings that DoUndoRedo and UndoRedoStep match literally, so both sides must change together.
 * The presentation is reached only through FOwner; once that is null, locking does nothing and the
 * coordinate conversions return their input.
 */
#include "LM.Presentations.h"

#include <algorithm>

#include "KV.GUID.h"
#include "KV.Utils.h"
#include "LM.PresentationsDefaults.h"
#include "System.SysUtils.h"

namespace {

// The undo log is constructed with this key, and DoUndoRedo reads an action's kind back under it.
// The kind decides which replay branch runs.
constexpr const char16_t* KindKey = u"sl-undo-action";
constexpr const char16_t* LogAllPropertiesKind = u"sl-log-all-properties";
constexpr const char16_t* LogPropertiesKind = u"sl-log-properties";

// What holding a slide in a render state does: its elements get their run-time data, its
// presentation may not be freed meanwhile and the data is acquired once more; letting go
// releases the data, then the presentation.
void HoldSlide(TkvSlide* Slide) {
  Slide->InitResourceData();
  if (TkvPresentation* P = Slide->Presentation()) P->AquireDeleteLock();
  Slide->AquireResourceData();
}

void LetGoSlide(TkvSlide* Slide) {
  Slide->ReleaseResourceData();
  if (TkvPresentation* P = Slide->Presentation()) P->ReleaseDeleteLock();
}

TkvPresentation* PresentationOf(TkvSlide* Slide) { return Slide->Presentation(); }

// Once, before the first slide exists.
void RegisterRenderStateMethods() {
  // A function-local static is initialised once even when several threads create slides at the
  // same time, so the lambda registers the three functions a single time. Later calls only pass
  // the finished initialisation.
  static const bool Registered = [] {
    TkvShowControllerRenderState::RegisterSlideMethods({HoldSlide, LetGoSlide, PresentationOf});
    return true;
  }();
  (void)Registered;
}

// Defined with the style helpers below.
void StoreNextRevision(TkvPropertySet& Props, const String& Section);

}  // namespace

// The desired thumbnail revision starts as a copy of the current one, so a new slide does not
// count as having an outdated thumbnail until something spoils it.
TkvSlide::TkvSlide(TkvSlideList* aOwner)
    : FOwner(aOwner),
      FThumbRev(GetGlobalGUID()->GetSeq64Int()),
      FThumbDesiredRev(FThumbRev.load()),
      FUndoLog(this, UndoLogState(), CreateSlideUndoAction, KindKey, true) {
  RegisterRenderStateMethods();
  // Has to exist before CalculateMinMaxDims runs below, because that walks the elements through
  // ElementCount, which reads FElementList without a null test.
  FElementList = std::make_unique<TkvSlideElementList>(this);
  SetUID(NewGUIDString());
  // The output's bounds: the element list is still empty.
  FMinMaxDims = CalculateMinMaxDims(true);
  FStyleProperties = std::make_unique<TkvPropertySet>();
  FThumbnail = std::make_unique<TkvBitmap>();
  // Logging in the list is off while the default elements are added, so building a slide leaves no
  // undo steps for them. The catch block switches it on again before rethrowing, which keeps the
  // two calls paired.
  FElementList->UndoLogState()->DisableUndoLog();
  try {
    FElementList->AddDefaultElements();
  } catch (...) {
    FElementList->UndoLogState()->EnableUndoLog();
    throw;
  }
  FElementList->UndoLogState()->EnableUndoLog();
  FStartTime = std::make_unique<TkvHighResTimer>();
  FPrepareEvent = MakeRef<TkvEventObj>(false);
}

TkvSlide::~TkvSlide() {
  // Set first because the undo helpers pass this flag to the log and StyleChanged returns on it.
  // The teardown below still runs through the ordinary link methods, which call those helpers.
  FDestroying = true;
  // Takes the slide out of its owner first. From here on Presentation() is null, so the unlinking
  // that follows can no longer notify or lock the presentation.
  PrepareForDestroy();
  for (TkvSlideElement* E : FDetachedElements) delete E;
  FDetachedElements.clear();
  SetThemeLow(nullptr);
  // The child slides, the last first: those still following this slide lose their master.
  while (!FChildSlides.empty()) {
    // Each pass shortens the list, so the loop ends: RemoveChildSlide erases the child it is
    // given, and an entry that already follows another master is just dropped, leaving that
    // child's links alone.
    TkvSlide* Child = FChildSlides.back();
    if (Child->FMasterSlide == this)
      RemoveChildSlide(Child);
    else
      FChildSlides.pop_back();
  }
  // Comes before the element list is given up, because RemoveChildSlide walks this slide's
  // elements to clear their master elements.
  if (FMasterSlide) FMasterSlide->RemoveChildSlide(this);
  // Moving the list into a local leaves the member null before any element is destroyed, so
  // methods that test FElementList, such as FindUndoObject, see that it is gone.
  std::unique_ptr<TkvSlideElementList> Elements = std::move(FElementList);
  Elements.reset();
  std::unique_ptr<TkvBitmap> Thumb = std::move(FThumbnail);
  Thumb.reset();
  std::unique_ptr<TkvPropertySet> Styles = std::move(FStyleProperties);
  Styles.reset();
  FStartTime.reset();
  FPrepareEvent = nullptr;
}

// A destroying delete runs in place of the destructor call, so it can refuse. While pins are held,
// the slide stays whole and only FFreeWhenUnpinned is set; otherwise DestroyWholeObject ends it.
void TkvSlide::operator delete(TkvSlide* Slide, std::destroying_delete_t) {
  {
    // The inner block releases the guard before DestroyWholeObject is reached. The mutex is a
    // member of the slide, so it must not be held while the slide is destroyed.
    std::lock_guard<std::mutex> G(Slide->FPinLock);
    if (Slide->FPreparePins > 0) {
      Slide->FFreeWhenUnpinned = true;
      return;
    }
  }
  DestroyWholeObject(Slide);
}

// Cuts the slide off in both directions: from its owner list and, through FSlide, from its own
// elements. The elements are told only after FSlide is null, so they cannot reach the slide
// through the list while they prepare.
void TkvSlide::PrepareForDestroy() {
  if (Presentation()) FOwner->Extract(this);  // Extract never frees
  FOwner = nullptr;
  // The way to the presentation has just changed; the changes of FMasterSlide below are noted in
  // the same way.
  TkvWatchedRevision::Note();
  if (!FElementList) return;
  FElementList->FSlide = nullptr;
  for (int32_t I = 0; I < FElementList->Count(); ++I) FElementList->Items(I)->PrepareForDestroy();
}

// ---------------------------------------------------------------------------------------------
// Links, lock, identity
// ---------------------------------------------------------------------------------------------

TkvPresentation* TkvSlide::Presentation() const { return FOwner ? FOwner->Presentation() : nullptr; }

// Null both for a slide without a presentation and for a presentation without a controller, so
// callers test the result or pass it on to a helper that takes null.
TkvShowControllerBase* TkvSlide::ShowController() const {
  TkvPresentation* P = Presentation();
  return P ? P->ShowController() : nullptr;
}

TkvPresentationsRendererBase* TkvSlide::Renderer() const {
  TkvPresentation* P = Presentation();
  return P ? P->Renderer() : nullptr;
}

Ref<IkvContext> TkvSlide::Context() const {
  TkvPresentation* P = Presentation();
  return P ? P->Context() : nullptr;
}

void TkvSlide::Lock() {
  if (TkvPresentation* P = Presentation()) P->Lock();
}

void TkvSlide::UnLock() {
  if (TkvPresentation* P = Presentation()) P->UnLock();
}

// Unlike Lock, which does nothing without a presentation, this returns false then. A false result
// therefore means either a lock that was not obtained or a detached slide, and UnLock must follow
// only a true result.
bool TkvSlide::TryLock() {
  TkvPresentation* P = Presentation();
  return P && P->TryLock();
}

String TkvSlide::ThemeTitle() const { return FIsModifiedTheme ? FTitle + u" (modified)" : FTitle; }

// The results are single bits, because GetStylePropertySetLevel combines them along the master
// chain with a bitwise or. Outside theme editing it is 1; in it, 8 for the presentation GLOBAL, 4
// for the slide MASTER and 2 for other slides. A changed layout on a changed master gives 2 | 4 =
// 6.
int32_t TkvSlide::Level() const {
  TkvPresentation* P = Presentation();
  if (!P || !P->IsThemeEdit()) return 1;
  if (P->UID() == u"GLOBAL") return 8;
  return Fuid == u"MASTER" ? 4 : 2;
}

// ---------------------------------------------------------------------------------------------
// Elements
// ---------------------------------------------------------------------------------------------

int32_t TkvSlide::ElementCount() const { return FElementList->Count(); }

TkvSlideElement* TkvSlide::Elements(int32_t Index) const { return FElementList->Items(Index); }

TkvSlideElement* TkvSlide::CreateElement(TkvSlideElementType ElementType, int32_t InsertIndex) {
  return FElementList->CreateElement(ElementType, InsertIndex);
}

// The list is changed before the notification, so whoever reacts to ElementListChanged already
// sees it without the element. True passes the notice on to the child slides too.
void TkvSlide::RemoveElement(TkvSlideElement* Item) {
  FElementList->Extract(Item);
  ElementListChanged(true);
}

void TkvSlide::ClearElements() {
  // One group spans both the clearing and the new default elements, so they belong to a single
  // undo step. It is closed on the exception path as well, since an open group would take in
  // later, unrelated edits.
  BeginUndoLog(false, u"sl-clear-elements", u"Clear Elements");
  try {
    FElementList->ClearWithUndo();
    FElementList->AddDefaultElements();
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}

int32_t TkvSlide::IndexOfElementByUID(const String& UID) const { return FElementList->IndexOfUID(UID); }

TkvSlideElement* TkvSlide::FindElementByUID(const String& UID) const { return FElementList->FindByUID(UID); }

TkvSlideElement* TkvSlide::FindElementByStyleType(TkvSlideElementStyleType ElementStyleType) const {
  return FElementList->FindByStyleType(ElementStyleType);
}

// The search runs under the presentation's lock, but the lock is released before the pointer is
// returned. It does not keep the element alive for the caller.
TkvSlideElement* TkvSlide::GetElementFromType(TkvSlideElementType ElementType) {
  Lock();
  TkvSlideElement* Result = FElementList->FindByElementType(ElementType);
  UnLock();
  return Result;
}

String TkvSlide::NextUID(const String& BaseUID) const { return FElementList->NextUID(BaseUID); }

String TkvSlide::NextUIDMirror(const String& SourceUID) const { return FElementList->NextUIDMirror(SourceUID); }

// ---------------------------------------------------------------------------------------------
// Change notification
// ---------------------------------------------------------------------------------------------

void TkvSlide::SpoilThumbnail() {
  FThumbDesiredRev.Spoil();
  if (TkvPresentation* P = Presentation()) P->SpoilThumbnail();
}

// Does the work that was put off during an update batch. Change checks come first and selection
// last, and each call goes through its normal method, which asks DoUpdateAction again.
void TkvSlide::ProcessUpdateFlags(uint32_t Flags) {
  // The change checks that waited for the batch, the last first.
  if (Flags & sufCheckForChange)
    while (!FCheckForChangeSections.empty()) {
      // CheckForChange erases one entry for the section it gets, which is what ends this loop. A
      // section queued twice is checked twice, one entry going each time. A reference into the
      // vector would dangle after the erase.
      const String Section = FCheckForChangeSections.back();  // a copy: the check erases the entry
      CheckForChange(Section);
    }
  if (Flags & sufFixThemeConnection) FixThemeConnection(true);
  if (Flags & sufSlideMinMaxChanged) SlideMinMaxChanged();
  if (Flags & sufInvalidate) Invalidate();
  if (Flags & sufStyleChanged) StyleChanged();
  // A full change covers the thumbnail.
  if (Flags & sufChanged) {
    Changed();
    Flags &= ~sufThumbnailChanged;
  }
  if (Flags & sufThumbnailChanged) ThumbnailChanged();
  if (Flags & sufSelectionChanged) SelectionChanged();
}

// Asks DoUpdateAction whether to act now. When it says no, nothing below runs and the flag is left
// for ProcessUpdateFlags. The flag test and the removal of the thumbnail flag sit under one lock,
// so no other thread gets between them.
void TkvSlide::Changed() {
  TkvBeginEndObject::Lock();
  const bool Act = DoUpdateAction(sufChanged);
  // A full change covers the thumbnail.
  if (Act) RemoveUpdateFlag(sufThumbnailChanged);
  TkvBeginEndObject::UnLock();
  if (!Act) return;
  TkvPresentation* P = Presentation();
  // While the presentation loads, content is being filled in rather than edited, so neither the
  // layout nor the thumbnail revision is spoiled. The notifications below still go out.
  if (P && !P->Loading()) {
    FLayoutRev.Spoil();
    SpoilThumbnail();
  }
  // Holds back the controller's reaction until the presentation and the whole tree of child slides
  // have reported, as each child's Changed calls its own children in turn.
  TkvUpdateBatch U(ShowController());
  if (P) P->Changed();
  // The slides built on this one changed with it (a copy: a child's notification may relink).
  const std::vector<TkvSlide*> Children = FChildSlides;
  for (TkvSlide* Child : Children) Child->Changed();
}

// The lighter form of Changed: it spoils only the thumbnail revision and leaves FLayoutRev alone.
// Children are told before the presentation, and the list is copied because a notification may
// relink slides.
void TkvSlide::ThumbnailChanged() {
  if (!DoUpdateAction(sufThumbnailChanged)) return;
  TkvPresentation* P = Presentation();
  if (P && !P->Loading()) FThumbDesiredRev.Spoil();
  TkvUpdateBatch U(ShowController());
  const std::vector<TkvSlide*> Children = FChildSlides;
  for (TkvSlide* Child : Children) Child->ThumbnailChanged();
  if (P) P->ThumbnailChanged();
}

void TkvSlide::Invalidate() {
  // IsCurrentSlide is true only when there is a presentation, so Presentation() can be used here
  // without a null test. SelectionChanged and SlideMinMaxChanged rely on the same thing.
  if (DoUpdateAction(sufInvalidate) && IsCurrentSlide()) Presentation()->Invalidate();
}

void TkvSlide::SelectionChanged() {
  if (DoUpdateAction(sufSelectionChanged) && IsCurrentSlide()) Presentation()->SelectionChanged();
}

void TkvSlide::SlideMinMaxChanged() {
  if (DoUpdateAction(sufSlideMinMaxChanged) && IsCurrentSlide()) Presentation()->SlideMinMaxChanged();
}

void TkvSlide::StyleChanged() {
  // The FDestroying test comes first, because during destruction the element list may already have
  // been given up.
  if (FDestroying || !DoUpdateAction(sufStyleChanged)) return;
  (void)FElementList->UpdateRepeating();
}

bool TkvSlide::IsCurrentSlide() {
  TkvPresentation* P = Presentation();
  if (!P || !P->IsCurrentPresentation()) return false;
  TkvShowControllerBase* SC = P->ShowController();
  // The controller's lock is held over the comparison, so the current slide is not switched while
  // it is read. The answer can be out of date as soon as the method returns.
  TkvShowControllerLock L(SC);
  return SC->CurrentSlide() == this;
}

void TkvSlide::UnPrepared() {
  // The batch gathers the notifications the elements cause while they drop their prepared state.
  // EndUpdate must run on both paths, or the slide would go on collecting flags and never act on
  // them.
  BeginUpdate();
  try {
    FElementList->UnPrepared();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Children are handled before the slide itself, all inside one controller batch. Changed below
// reaches the children as well, and the batch keeps those repeated notices together. The bounds
// are reported only in edit mode.
void TkvSlide::ElementListChanged(bool Recursive) {
  TkvShowControllerBase* SC = ShowController();
  TkvUpdateBatch U(SC);
  if (Recursive) {
    const std::vector<TkvSlide*> Children = FChildSlides;
    for (TkvSlide* Child : Children) Child->ElementListChanged(true);
  }
  Changed();
  if (SC && SC->DisplayMode() == dmEdit) SlideMinMaxChanged();
}

// ---------------------------------------------------------------------------------------------
// Undo
// ---------------------------------------------------------------------------------------------

bool TkvSlide::BeginUndoLog(bool Extend, const String& Name, const String& Caption) {
  return FUndoLog.Begin(FDestroying, Extend, Name, Caption);
}

void TkvSlide::EndUndoLog() { FUndoLog.End(); }

// False means the log supplied no action, for instance because logging is off. Callers fill in the
// record only on true, so an edit goes ahead whether or not it is logged.
bool TkvSlide::CreateUndoAction(const String& Kind, const String& Caption, Ref<IkvUndoActionPropSet>& Action) {
  Action = FUndoLog.NewAction(FDestroying, Kind, Caption);
  return bool(Action);
}

// Guards the cast: the action must exist, carry this slide's undo id and be a slide action.
// Anything else throws rather than replaying a record on the wrong object.
Ref<IkvUndoActionPropSet> TkvSlide::CheckUndoAction(const Ref<IkvUndoAction>& Action) {
  if (Action && Action->UndoObjectID() == UndoObjectID() && IsSlideUndoAction(Action))
    return Ref<IkvUndoActionPropSet>(dynamic_cast<IkvUndoActionPropSet*>(Action.get()));
  throw Exception(u"Incorrect undo object");
}

// Meant to be called in pairs, with true before a change and false after it, since each call
// stores one full copy of the style set. DoUndoRedo then applies only the copy that fits its
// direction.
void TkvSlide::LogAllProperties(bool Before) {
  Ref<IkvUndoActionPropSet> A;
  if (!CreateUndoAction(LogAllPropertiesKind, u"(slide log all properties)", A)) return;
  A->PropSet()->SetPropertyValue(u"lp-before", dtBoolean, Variant(Before));
  auto Copy = std::make_unique<TkvPropertySet>();
  Copy->Assign(FStyleProperties.get());
  // release() hands the copy over to the action's object dictionary. ObjectRefDictionary, used by
  // the link records, takes pointers to live objects that are not given away.
  A->ObjectDictionary()->Add(u"lp-section-obj", Copy.release());
}

// Like LogAllProperties, but the copy covers one section, whose name is stored along with it so
// that ApplyLoggedSection knows where to put it back.
void TkvSlide::LogProperties(const String& Section, bool Before) {
  Ref<IkvUndoActionPropSet> A;
  if (!CreateUndoAction(LogPropertiesKind, u"(slide log properties)", A)) return;
  A->PropSet()->SetPropertyValue(u"lp-before", dtBoolean, Variant(Before));
  A->PropSet()->SetPropertyValue(u"lp-section", dtStr, Variant(Section));
  // A section the slide lacks is created empty and stays.
  TkvPropertySet* Own = FStyleProperties->Field(Section, true, dtPropSet)->GetPropSet();
  auto Copy = std::make_unique<TkvPropertySet>();
  Copy->Assign(Own);
  A->ObjectDictionary()->Add(u"lp-section-obj", Copy.release());
}

// Relies on DoUndoRedo having checked that the dictionary holds a non-null copy. The copy is
// assigned rather than moved out, so the same action can be replayed again later.
void TkvSlide::ApplyLoggedProperties(const Ref<IkvUndoActionPropSet>& Action) {
  TObject* Obj = nullptr;
  Action->ObjectDictionary()->TryGetValue(u"lp-section-obj", Obj);
  FStyleProperties->Assign(static_cast<TkvPropertySet*>(Obj));
  Changed();
}

void TkvSlide::ApplyLoggedSection(const Ref<IkvUndoActionPropSet>& Action) {
  TObject* Obj = nullptr;
  Action->ObjectDictionary()->TryGetValue(u"lp-section-obj", Obj);
  const String Section = Action->PropSet()->GetPropertyValue(u"lp-section", Variant(u"")).AsString();
  FStyleProperties->AssignPropertySetToSection(static_cast<TkvPropertySet*>(Obj), Section);
  // The section put back is newer than any copy made of it meanwhile.
  StoreNextRevision(*FStyleProperties, Section);
  Changed();
}

// The base class gets the action first, and only what it does not handle is treated as a slide
// record. The processing bracket and the lock are closed on every path, including when
// CheckUndoAction throws.
bool TkvSlide::DoUndoRedo(const Ref<IkvUndoAction>& Action, bool Undo) {
  UndoLogState()->BeginProcessUndoAction();
  try {
    bool Result = Undo ? TkvBeginEndUndoObject::UndoAction(Action) : TkvBeginEndUndoObject::RedoAction(Action);
    if (!Result) {
      Ref<IkvUndoActionPropSet> A = CheckUndoAction(Action);
      Lock();
      // Undo runs inside an update batch of the slide, redo does not.
      if (Undo) BeginUpdate();
      try {
        const String Kind = A->PropSet()->GetPropertyValue(KindKey, Variant(u"")).AsString();
        if (Kind != LogAllPropertiesKind && Kind != LogPropertiesKind) {
          Result = UndoRedoStep(Kind, A, Undo);
        } else {
          TObject* Obj = nullptr;
          if (A->ObjectDictionary()->TryGetValue(u"lp-section-obj", Obj) && Obj) {
            // Undo ends on the snapshot before the change, redo on the one after it.
            const bool IsBefore = A->PropSet()->GetPropertyValue(u"lp-before", Variant(false)).AsBoolean();
            // With a pair logged around an edit, undo applies the record with lp-before true and
            // redo the one with false. The other record of the pair changes nothing but still
            // counts as handled.
            if (IsBefore == Undo) {
              if (Kind == LogAllPropertiesKind)
                ApplyLoggedProperties(A);
              else
                ApplyLoggedSection(A);
            }
            Result = true;
          }
        }
      } catch (...) {
        if (Undo) EndUpdate();
        UnLock();
        throw;
      }
      // The batch closes before the lock is released, so the notifications it held back run while
      // the presentation is still locked.
      if (Undo) EndUpdate();
      UnLock();
    }
    UndoLogState()->EndProcessUndoAction();
    return Result;
  } catch (...) {
    UndoLogState()->EndProcessUndoAction();
    throw;
  }
}

namespace {

// Gives null both for a missing key and for a stored null. Where null is a valid value, as for a
// master slide or a theme, the callers below test ContainsKey separately.
TObject* UndoObject(const TDictionary<String, TObject*>* Dictionary, const String& Key) {
  TObject* Obj = nullptr;
  Dictionary->TryGetValue(Key, Obj);
  return Obj;
}

}  // namespace

// Replays one record in either direction. False means an unknown kind, a record without the key
// its branch needs, or a step that could not be carried out. The key names must match those
// written when the edit was logged.
bool TkvSlide::UndoRedoStep(const String& Kind, const Ref<IkvUndoActionPropSet>& A, bool Undo) {
  TkvPropertySet* Set = A->PropSet();
  auto* Refs = A->ObjectRefDictionary();
  if (Kind == u"sl-select") {
    const String Key = Undo ? u"sl-selected-before" : u"sl-selected-after";
    if (!Set->Contains(Key)) return false;
    FSelected = ReadUndoBool(Set, Key, false);
    SelectionChanged();
    return true;
  }
  if (Kind == u"sl-setselectionval") {
    // This kind restores no value itself. It marks the end of a series of value records and
    // refreshes once, either the repeating state or the volume, depending on the name of the field
    // that changed.
    if (!Set->Contains(u"sl-setselectionval-fn")) return false;
    // Only the action that ends the replay refreshes, once every value is back.
    if (ReadUndoBool(Set, Undo ? u"sl-setselectionval-fn-undo" : u"sl-setselectionval-fn-redo", false)) {
      const String Key = Set->GetPropertyValue(u"sl-setselectionval-fn", Variant(u"")).AsString();
      if (Key == u"RepeatingType" || Key == u"Interactive")
        StyleChanged();
      else if (Key == u"Volume" || Key == u"Mute")
        VolumeChanged();
    }
    return true;
  }
  if (Kind == u"spc-stylepropchange") {
    if (!Set->Contains(u"spc-styleprop-section")) return false;
    const String Section = Set->GetPropertyValue(u"spc-styleprop-section", Variant(u"")).AsString();
    const String FieldName = Set->GetPropertyValue(u"spc-styleprop-field", Variant(u"")).AsString();
    TkvPropertyValue* NewValue = Set->Field(u"spc-styleprop-newvalue");
    // The type recorded with the new value is used in both directions, as the record keeps no
    // separate type for the old one. Without a new value it falls back to a string.
    const TkvFieldType FieldType = NewValue ? NewValue->FieldType() : dtStr;
    Variant Value;
    if (!Undo) {
      Value = Set->GetPropertyValue(u"spc-styleprop-newvalue", Unassigned());
    } else if (ReadUndoBool(Set, u"spc-styleprop-valueexisted", false)) {
      Value = Set->GetPropertyValue(u"spc-styleprop-oldvalue", Unassigned());
    } else {
      // The slide held no value of its own: it resolves through its masters again.
      FStyleProperties->Remove(Section, FieldName);
      // Example: a slide set 5 over a master's 3. Undo removes the 5, reads 3 from the master and
      // passes that on. SetStylePropertyValue finds it equal to the inherited value and stores
      // nothing, so the slide inherits again, unless styles are forced or the transition rule
      // there applies.
      Value = GetStylePropertyValue(Section, FieldName);
    }
    TkvPresentation* P = Presentation();
    TkvShowControllerLock L(P ? P->ShowController() : nullptr);
    TkvUpdateBatch ControllerBatch(P ? P->ShowController() : nullptr);
    TkvUpdateBatch PresentationBatch(P);
    TkvUpdateBatch SlideBatch(this);
    SetStylePropertyValue(Section, FieldName, FieldType, Value);
    return true;
  }
  // The element moves between the list and the action: undo takes it back out of the action, redo
  // hands it over again. Redo first checks that the element is still in this list, because the
  // record holds only a reference to it.
  if (Kind == u"sl-hide-theme-element-free") {
    if (!FElementList) return false;
    bool Result;
    if (Undo) {
      if (!A->ObjectDictionary()->ContainsKey(u"sel-element-obj")) return false;
      Result = FElementList->RestoreElementFromUndo(A);
    } else {
      auto* E = static_cast<TkvSlideElement*>(UndoObject(Refs, u"sel-element-ref"));
      if (E == nullptr || FElementList->IndexOf(E) < 0) return false;
      Result = FElementList->MoveElementToUndo(E, A);
    }
    Changed();
    return Result;
  }
  if (Kind == u"sl-reorder-element-low") {
    if (!Set->Contains(u"curindex") || !FElementList) return false;
    // A missing index reads as -1 and so fails the range test below. For a move from 1 to 3, redo
    // calls Move(1, 3) and undo Move(3, 1).
    const int32_t Cur = ReadUndoInt(Set, u"curindex", -1);
    const int32_t New = ReadUndoInt(Set, u"newindex", -1);
    // A record whose index lies outside the list moves nothing.
    const int32_t Count = FElementList->Count();
    if (Cur < 0 || Cur >= Count || New < 0 || New >= Count) return false;
    if (Undo)
      FElementList->Move(New, Cur);
    else
      FElementList->Move(Cur, New);
    Changed();
    return true;
  }
  if (Kind == u"sl-move-element-resource") {
    if (!Set->Contains(u"painter-type")) return false;
    auto* Source = static_cast<TkvSlideElement*>(UndoObject(Refs, u"source-element"));
    auto* Dest = static_cast<TkvSlideElement*>(UndoObject(Refs, u"dest-element"));
    if (Source == nullptr || Dest == nullptr) return false;
    // 0 selects the background painter, 1 the foreground painter and any other number, the -1 of a
    // missing value included, the shape painter.
    const int32_t PainterType = ReadUndoInt(Set, u"painter-type", -1);
    auto PainterOf = [PainterType](TkvSlideElement* E) {
      return PainterType == 0 ? E->BackgroundPainter() : PainterType == 1 ? E->ForegroundPainter() : E->ShapePainter();
    };
    const bool Owned = ReadUndoBool(Set, u"source-owned-resource", false);
    TkvSlideElement* From = Undo ? Dest : Source;
    TkvSlideElement* To = Undo ? Source : Dest;
    TkvElementPainter* FromPainter = PainterOf(From);
    TkvElementPainter* ToPainter = PainterOf(To);
    TkvShowResource* R = FromPainter->FResource;
    // An owned resource points back at its element, so it is detached before the move and attached
    // to the new element afterwards. A resource that is not owned keeps its element link
    // untouched.
    if (Owned && R) R->SetElement(nullptr);
    ToPainter->FResource = R;
    if (Owned && R) R->SetElement(To);
    // The giving painter is emptied so that only one of the two holds the resource; undo would
    // otherwise leave it in both.
    FromPainter->FResource = nullptr;
    return true;
  }
  if (Kind == u"sl-set-master-slide-low") {
    const String Key = Undo ? u"old-master-slide" : u"new-master-slide";
    if (!Refs->ContainsKey(Key)) return false;
    // Writes the field directly, because SetMasterSlideLow would open an undo group of its own
    // during the replay. The list of children is not touched here; that is the work of the
    // child-add-or-remove record.
    FMasterSlide = static_cast<TkvSlide*>(UndoObject(Refs, Key));
    TkvWatchedRevision::Note();
    return true;
  }
  if (Kind == u"sl-child-add-or-remove") {
    auto* Child = static_cast<TkvSlide*>(UndoObject(Refs, u"child-slide"));
    if (Child == nullptr) return false;
    auto It = std::find(FChildSlides.begin(), FChildSlides.end(), Child);
    // Undoing a removal or redoing an addition links the child again.
    if (ReadUndoBool(Set, u"slide-removed", false) == Undo) {
      if (It == FChildSlides.end()) FChildSlides.push_back(Child);
    } else if (It != FChildSlides.end()) {
      FChildSlides.erase(It);
    }
    return true;
  }
  if (Kind == u"sl-set-theme") {
    const String Key = Undo ? u"old-theme" : u"new-theme";
    if (!Refs->ContainsKey(Key)) return false;
    // Read from new-theme in both directions, because own-on-undo describes the theme that came
    // in, not the one it replaced.
    auto* NewTheme = static_cast<TkvPresentation*>(UndoObject(Refs, u"new-theme"));
    // A theme made for this slide waits in the presentation's limbo while the change is undone.
    const bool Own = NewTheme && ReadUndoBool(Set, u"own-on-undo", false);
    TkvPresentation* P = Presentation();
    if (Undo) {
      FTheme = static_cast<TkvPresentation*>(UndoObject(Refs, Key));
      // Parked only while the theme still belongs to this presentation's theme list. A theme owned
      // elsewhere stays where it is and merely stops being this slide's theme.
      if (Own && P && NewTheme->FOwner == P->FThemes.get()) P->MoveThemeToLimbo(NewTheme, A);
      return true;
    }
    bool Result = true;
    // Only an action that actually holds the theme object takes it back out of limbo. Otherwise
    // the theme never left, and linking to it again is enough.
    if (Own && A->ObjectDictionary()->ContainsKey(u"theme-obj")) Result = P && P->TakeThemeFromLimbo(A);
    FTheme = NewTheme;
    return Result;
  }
  if (Kind == u"sl-save-theme" || Kind == u"sl-restore-theme") {
    const String Key = Undo ? u"rowid-before" : u"rowid-after";
    if (!Set->Contains(Key)) return false;
    const bool Save = Kind == u"sl-save-theme";
    FRowID = ReadUndoInt64(Set, Key, 0);
    if (Save) {
      // Saving and restoring are mirror images: redoing a save marks the theme as modified,
      // undoing it takes the mark away, and a restore does the opposite. The changed flags are
      // cleared only when a save is redone, and undo does not bring them back.
      FIsModifiedTheme = !Undo;
      if (!Undo) ClearChangedFlag();
    } else {
      FIsModifiedTheme = Undo;
      if (!Undo) FHidden = false;
    }
    return true;
  }
  return false;
}

bool TkvSlide::UndoAction(const Ref<IkvUndoAction>& Action) { return DoUndoRedo(Action, true); }

bool TkvSlide::RedoAction(const Ref<IkvUndoAction>& Action) { return DoUndoRedo(Action, false); }

// Looks at the slide itself before its elements. The list is tested for null because the slide
// gives it up during destruction.
bool TkvSlide::FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) {
  if (TkvBeginEndUndoObject::FindUndoObject(ID, UndoAwareObject)) return true;
  return FElementList && FElementList->FindUndoObject(ID, UndoAwareObject);
}

void TkvSlide::InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) {
  TkvBeginEndUndoObject::InitUndoStackInfo(AUndoStack);
  if (FElementList) FElementList->InitUndoStackInfo(AUndoStack);
}

// ---------------------------------------------------------------------------------------------
// Master slide, theme and child slides
// ---------------------------------------------------------------------------------------------

void TkvSlide::SetMasterSlideLow(TkvSlide* Value) {
  // An unchanged master returns early, so no empty undo step is made. Only the link and its record
  // are handled here; the callers keep FChildSlides in step with it.
  if (Value == FMasterSlide) return;
  BeginUndoLog(false, u"sl-set-master-slide-low", u"(set master slide low)");
  try {
    Ref<IkvUndoActionPropSet> A;
    if (CreateUndoAction(u"sl-set-master-slide-low", u"(set master slide low)", A)) {
      A->ObjectRefDictionary()->AddOrSetValue(u"old-master-slide", FMasterSlide);
      A->ObjectRefDictionary()->AddOrSetValue(u"new-master-slide", Value);
    }
    FMasterSlide = Value;
    TkvWatchedRevision::Note();
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}

// Only writes the record, and is called before the list is changed. The child is stored as a
// reference, so undo can link the same slide object again.
void TkvSlide::LogChildSlideChange(TkvSlide* Slide, bool Removed) {
  BeginUndoLog(false, u"sl-child-add-or-remove", u"(add or remove child slide from slide)");
  try {
    Ref<IkvUndoActionPropSet> A;
    if (CreateUndoAction(u"sl-child-add-or-remove", u"(add or remove child slide from slide)", A)) {
      A->PropSet()->SetPropertyValue(u"slide-removed", dtBoolean, Variant(Removed));
      A->ObjectRefDictionary()->AddOrSetValue(u"child-slide", Slide);
    }
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}

void TkvSlide::AddChildSlide(TkvSlide* Slide) {
  // A slide is listed only by its master: a former master that did not let it go (no
  // RemoveChildSlide before) would keep a pointer to it after it is freed.
  if (TkvSlide* Old = Slide->FMasterSlide; Old && Old != this) {
    auto It = std::find(Old->FChildSlides.begin(), Old->FChildSlides.end(), Slide);
    if (It != Old->FChildSlides.end()) Old->FChildSlides.erase(It);
  }
  LogChildSlideChange(Slide, false);
  if (std::find(FChildSlides.begin(), FChildSlides.end(), Slide) == FChildSlides.end()) FChildSlides.push_back(Slide);
  // The child also takes this slide's presentation as its theme and remembers this slide's UID.
  // All three links describe the same master, so they are set together.
  Slide->SetMasterSlideLow(this);
  Slide->SetThemeLow(Presentation());
  Slide->FThemeSlideUID = Fuid;
}

// Works for a slide whose element list is already gone. The elements lose their master elements
// before the slide loses its master, so none is left pointing into this slide. FThemeSlideUID
// keeps its value.
void TkvSlide::RemoveChildSlide(TkvSlide* Item) {
  if (TkvSlideElementList* L = Item->FElementList.get())
    for (int32_t I = 0; I < L->Count(); ++I) L->Items(I)->SetMasterElement(nullptr);
  LogChildSlideChange(Item, true);
  auto It = std::find(FChildSlides.begin(), FChildSlides.end(), Item);
  if (It != FChildSlides.end()) FChildSlides.erase(It);
  Item->SetMasterSlideLow(nullptr);
  Item->SetThemeLow(nullptr);
}

void TkvSlide::SetThemeLow(TkvPresentation* Value) {
  if (Value == FTheme) return;
  if (Value) {
    // Here the count only goes up. The slide that takes a theme first sees 1 and records
    // own-on-undo as true; for the second slide it is 2 and the value is false.
    ++Value->FSlideThemeSetCount;
    // Done before the group is opened below, so the change is logged with the stack the slide now
    // shares with its theme. A theme without a stack leaves the slide's own in place.
    if (Value->UndoStack() && Value->UndoStack() != UndoStack()) InitUndoStackInfo(Value->UndoStack());
  }
  BeginUndoLog(false, u"sl-set-theme", u"(set theme low, slide)");
  try {
    TkvPresentation* Old = FTheme;
    // The old theme drops the slide before the new one lists it, so the slide is not in the child
    // lists of two themes at once.
    if (Old) Old->RemoveChildSlide(this);
    Ref<IkvUndoActionPropSet> A;
    if (CreateUndoAction(u"sl-set-theme", u"(set theme low, slide)", A)) {
      A->ObjectRefDictionary()->AddOrSetValue(u"new-theme", Value);
      A->ObjectRefDictionary()->AddOrSetValue(u"old-theme", Old);
      if (Value) A->PropSet()->SetPropertyValue(u"own-on-undo", dtBoolean, Variant(Value->FSlideThemeSetCount == 1));
    }
    FTheme = Value;
    if (Value) Value->AddChildSlide(this);
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}

// A backup is a slide in the same presentation whose UID has a $ in front: for MASTER it is
// $MASTER. Null means there is no such slide or no presentation.
TkvSlide* TkvSlide::FindBackupSlide() const {
  TkvPresentation* P = Presentation();
  return P ? P->FindSlideByUID(u"$" + Fuid) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Style properties
// ---------------------------------------------------------------------------------------------

namespace {

constexpr const char16_t* RevisionKey = u"$revision$";

// Revision mode: the key "$revision$" in any case (compared with a string made once, as every
// read asks).
bool IsRevisionKey(const String& FieldName) {
  static const String Key = RevisionKey;
  return FieldName.size() == Key.size() && SameText(FieldName, Key);
}

// A prefix test: the 12 characters of TransitionIn must match, and anything may follow them. A
// shorter name compares as unequal.
bool IsTransitionSection(const String& Section) { return Section.compare(0, 12, u"TransitionIn") == 0; }

bool IsTransitionValueKey(const String& FieldName) { return FieldName.compare(0, 6, u"Value-") == 0; }

// The nested set of Section in Props, null when absent or not a nested set.
TkvPropertySet* SectionSet(const TkvPropertySet& Props, const String& Section) {
  TkvPropertyValue* V = Props.Field(Section);
  return V && V->FieldType() == dtPropSet ? V->GetPropSet() : nullptr;
}

// The nested set of Section, made when missing; a value of another type under that name is
// replaced (style sets come from packages).
TkvPropertySet* EnsureSection(TkvPropertySet& Props, const String& Section) {
  TkvPropertyValue* V = Props.Field(Section);
  if (V && V->FieldType() != dtPropSet) {
    Props.Remove(Section);
    V = nullptr;
  }
  return Props.Field(Section, true, dtPropSet)->GetPropSet();
}

void StoreNextRevision(TkvPropertySet& Props, const String& Section) {
  EnsureSection(Props, Section)->SetPropertyValue(RevisionKey, dtInt64, Variant(NextStyleRevision()));
}

}  // namespace

// Resolves a field in the order own value, master, defaults, and an own value that is null counts
// as not set. The revision key is the exception, as its search does not stop at the first hit.
Variant TkvSlide::GetStylePropertyValue(const String& Section, const String& FieldName) const {
  const bool RevisionMode = IsRevisionKey(FieldName);
  // The revision of a section that has never been written, so the comparison along the chain
  // always has a number to start from.
  int64_t R = 1;
  TkvPropertyValue* Own = FStyleProperties->Field(Section, FieldName);
  if (Own && !Own->IsNull()) {
    if (!RevisionMode) return Own->AsVariant();
    R = RevisionFromVariant(Own->AsVariant());
  }
  if (FMasterSlide) {
    // The nested reads ask for UID, which is not a Value- key, so they do not enter this branch
    // again. With differing transitions the master's parameters would mean something else, hence
    // the defaults.
    if (IsTransitionSection(Section) && IsTransitionValueKey(FieldName)) {
      // A transition's own parameters come only from a master that uses the same transition.
      if (!VariantsEqual(Section, u"UID", GetStylePropertyValue(Section, u"UID"),
                         FMasterSlide->GetStylePropertyValue(Section, u"UID")))
        return GetStyleFromDefaults(Section, FieldName);
    }
    Variant M = FMasterSlide->GetStylePropertyValue(Section, FieldName);
    if (!RevisionMode) return M;
    // The highest revision in the chain wins: own 7 and master 12 give 12. A change on a master
    // therefore shows up as a newer revision on the slides built on it.
    return Variant(std::max(R, RevisionFromVariant(M)));
  }
  if (RevisionMode) return Variant(R);
  return GetStyleFromDefaults(Section, FieldName);
}

Variant TkvSlide::GetStyleFromDefaults(const String& Section, const String& FieldName) const {
  // This default is worked out and not looked up: false when the topmost presentation is a
  // presentation or a presentation theme, true for other types and for a slide without a
  // presentation.
  if (IsTransitionSection(Section) && FieldName == u"AlwaysReset") {
    TkvPresentation* P = Presentation();
    const TkvPresentationType T = P ? P->TopPresentation()->PresentationType() : ptNone;
    return Variant(T != ptPresentation && T != ptPresentationTheme);
  }
  return PresentationDefaults().GetPropertyValue(Section, FieldName, Unassigned());
}

// Stores the value only when it has to, and returns whether it did. False is no error: the value
// may equal what the slide inherits anyway. The order matters: record the old value, raise the
// revision, drop the old value, then compare and store.
bool TkvSlide::SetStylePropertyValue(const String& Section, const String& FieldName, TkvFieldType FieldType,
                                     const Variant& Value) {
  TkvPresentation* P = Presentation();
  TkvShowControllerLock Lock(P ? P->ShowController() : nullptr);
  // The batches are destroyed in reverse order, so the slide's notices come out first and are
  // caught by the presentation's batch, and those in turn by the controller's. The lock, declared
  // first, is released last.
  TkvUpdateBatch ControllerBatch(P ? P->ShowController() : nullptr);
  TkvUpdateBatch PresentationBatch(P);
  TkvUpdateBatch SlideBatch(this);
  const bool IsRevision = FieldName == RevisionKey;
  if (!IsRevision) {
    BeginUndoLog(false, u"sl-setpropval", u"Slide Property Change");
    try {
      Ref<IkvUndoActionPropSet> A;
      if (CreateUndoAction(u"spc-stylepropchange", u"Style Property Change", A)) {
        TkvPropertySet* V = A->PropSet();
        V->SetPropertyValue(u"spc-styleprop-section", dtStr, Variant(Section));
        V->SetPropertyValue(u"spc-styleprop-field", dtStr, Variant(FieldName));
        V->SetPropertyValue(u"spc-styleprop-newvalue", FieldType, Value);
        TkvPropertyValue* Old = FStyleProperties->Field(Section, FieldName);
        // Undo needs to tell a slide that had its own value from one that inherited it; writing an
        // inherited value back as an old one would cut the slide off from later changes to its
        // master.
        V->SetPropertyValue(u"spc-styleprop-valueexisted", dtBoolean, Variant(Old != nullptr));
        if (Old) V->SetPropertyValue(u"spc-styleprop-oldvalue", FieldType, Old->AsVariant());
      }
    } catch (...) {
      EndUndoLog();
      throw;
    }
    EndUndoLog();
  }
  const bool ChangeCheck = !IsRevision && !(P && P->Loading());
  StoreNextRevision(*FStyleProperties, Section);
  // Writing the revision key ignores the value passed in. It gives the section the next revision,
  // makes the elements prepare again and logs nothing.
  if (IsRevision) {
    UnPrepared();
    return false;
  }
  // Within SlideBatch this only sets a flag, so the listeners run when the method ends and the new
  // value is already in place.
  Changed();
  // Switching to another transition makes the stored Value- parameters meaningless. The test has
  // to come before the new UID is stored, while the old one can still be read for comparison.
  if (IsTransitionSection(Section) && FieldName == u"UID" &&
      !VariantsEqual(Section, FieldName, GetStylePropertyValue(Section, u"UID"), Value))
    ClearTransitionValues(Section);
  TkvPropertySet* Own = EnsureSection(*FStyleProperties, Section);
  // Removed before the comparison below, so that GetStylePropertyValue returns the inherited
  // value. Example: the master has Looping true and the slide false; setting true finds true
  // inherited, stores nothing and lets the slide follow its master again.
  Own->Remove(FieldName);
  bool Store;
  // Under a transition other than the master's, a parameter is kept even when it equals the value
  // that would be found without it.
  if (FMasterSlide && IsTransitionSection(Section) && IsTransitionValueKey(FieldName) &&
      !VariantsEqual(Section, u"UID", GetStylePropertyValue(Section, u"UID"),
                     FMasterSlide->GetStylePropertyValue(Section, u"UID")))
    Store = true;
  else
    Store =
        (P && P->ForceStyles()) || !VariantsEqual(Section, FieldName, GetStylePropertyValue(Section, FieldName), Value);
  if (Store) Own->SetPropertyValue(FieldName, FieldType, Value);
  if (ChangeCheck) CheckForChange(Section);
  return Store;
}

Variant TkvSlide::GetStylePropertySetLevel(const String& Section) const {
  TkvPresentation* P = Presentation();
  int32_t Own = 0;
  // In a theme, the slide's own bit counts only once the theme is marked as modified. The masters'
  // bits are added in either case.
  if (!(P && P->IsTheme()) || FIsModifiedTheme) {
    TkvPropertySet* S = SectionSet(*FStyleProperties, Section);
    if (S && S->Contains(u"@changed")) Own = Level();
  }
  if (FMasterSlide) Own |= FMasterSlide->GetStylePropertySetLevel(Section).AsInteger();
  return Variant(Own);
}

void TkvSlide::ApplyStyleProperties(const String& Section, TkvSlide* FromSlide) {
  TkvPresentation* P = Presentation();
  TkvUpdateBatch ControllerBatch(P ? P->ShowController() : nullptr);
  TkvUpdateBatch PresentationBatch(P);
  TkvUpdateBatch SlideBatch(this);
  TkvPropertySet* From = SectionSet(*FromSlide->FStyleProperties, Section);
  // Leaves before the first LogProperties, so a source without the section causes no undo record
  // and no change.
  if (!From) return;
  LogProperties(Section, true);
  // Merge only adds and overwrites. Without this step, parameters of the old transition that the
  // source does not have would survive next to the new one.
  if (Section == u"TransitionIn" && !VariantsEqual(Section, u"UID", GetStylePropertyValue(Section, u"UID"),
                                                   FromSlide->GetStylePropertyValue(Section, u"UID")))
    ClearTransitionValues(Section);
  EnsureSection(*FStyleProperties, Section)->Merge(From, true);
  StoreNextRevision(*FStyleProperties, Section);
  CheckForChange(Section);
  LogProperties(Section, false);
  Changed();
}

// Empties a section so that the slide inherits it again. In theme editing it returns to the state
// of the backup slide instead, and without a backup nothing happens at all.
void TkvSlide::ResetStyleProperties(const String& Section) {
  TkvPresentation* P = Presentation();
  TkvUpdateBatch ControllerBatch(P ? P->ShowController() : nullptr);
  TkvUpdateBatch PresentationBatch(P);
  TkvUpdateBatch SlideBatch(this);
  TkvSlide* Backup = nullptr;
  if (P && P->IsThemeEdit()) {
    Backup = FindBackupSlide();
    if (!Backup) return;
  }
  LogProperties(Section, true);
  FStyleProperties->Remove(Section);
  if (Backup && SectionSet(*Backup->FStyleProperties, Section))
    FStyleProperties->AssignSection(Backup->FStyleProperties.get(), Section);
  // The section's old revision went with it. A fresh one is stored so that anything comparing
  // revisions notices the reset instead of seeing a lower number.
  StoreNextRevision(*FStyleProperties, Section);
  LogProperties(Section, false);
  Changed();
}

void TkvSlide::CheckForChange(const String& Section) {
  // During an update the section is only queued, so several edits in a batch are judged by their
  // final state. ProcessUpdateFlags calls back here when the batch is over.
  if (IsUpdating()) {
    FCheckForChangeSections.push_back(Section);
    AddUpdateFlag(sufCheckForChange);
    return;
  }
  auto It = std::find(FCheckForChangeSections.begin(), FCheckForChangeSections.end(), Section);
  if (It != FCheckForChangeSections.end()) FCheckForChangeSections.erase(It);
  TkvPropertySet* S = EnsureSection(*FStyleProperties, Section);
  TkvPresentation* P = Presentation();
  bool IsChanged;
  // A theme slide counts as changed when its section differs from the backup's or there is no
  // backup. Any other slide counts as changed when it has no master or holds something of its own
  // in the section.
  if (P && P->IsThemeType()) {
    TkvSlide* Backup = FindBackupSlide();
    IsChanged = !Backup || !PropertySectionsEqual(*FStyleProperties, *Backup->FStyleProperties, Section);
  } else {
    IsChanged = !FMasterSlide || !PropertySectionIsEmpty(*FStyleProperties, Section);
  }
  if (IsChanged)
    S->SetPropertyValue(u"@changed", dtBoolean, Variant(true));
  else
    S->Remove(u"@changed");
}

// Removes the marks at every depth of the style set and from all elements. The lock covers both,
// so other users of the lock do not see a half-cleared slide.
void TkvSlide::ClearChangedFlag() {
  Lock();
  try {
    FStyleProperties->RemoveRecursive(u"@changed");
    FStyleProperties->RemoveRecursive(u"@mofChanged");
    for (int32_t I = 0; I < FElementList->Count(); ++I) FElementList->Items(I)->ClearChangedFlag();
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

void TkvSlide::ClearTransitionValues(const String& Section) {
  TkvPropertySet* S = SectionSet(*FStyleProperties, Section);
  if (!S) return;
  TkvPresentation* P = Presentation();
  TkvUpdateBatch ControllerBatch(P ? P->ShowController() : nullptr);
  TkvUpdateBatch PresentationBatch(P);
  TkvUpdateBatch SlideBatch(this);
  // The keys are collected first, because removing entries while walking the dictionary would
  // invalidate the iteration.
  std::vector<String> Keys;
  for (const auto& [Key, Value] : S->Dictionary())
    if (IsTransitionValueKey(Key)) Keys.push_back(Key);
  for (const String& Key : Keys) S->Remove(Key);
  S->SetPropertyValue(RevisionKey, dtInt64, Variant(NextStyleRevision()));
  Changed();
}

// A missing or empty value means no looping, and so does one that cannot be read as a boolean,
// which makes the conversion throw.
bool TkvSlide::Looping() const {
  const Variant V = GetStylePropertyValue(u"SlideAdvance", u"Looping");
  try {
    return !VarIsClear(V) && V.AsBoolean();
  } catch (const Exception&) {  // a value of another type, or a number out of range
    return false;
  }
}

void TkvSlide::SetLooping(bool Value) { SetStylePropertyValue(u"SlideAdvance", u"Looping", dtBoolean, Variant(Value)); }

// With nothing stored on the slide or its masters, the answer comes from GetStyleFromDefaults and
// so depends on the type of the topmost presentation.
bool TkvSlide::AlwaysStartFromBeginning() const {
  const Variant V = GetStylePropertyValue(u"TransitionIn", u"AlwaysReset");
  try {
    return !VarIsClear(V) && V.AsBoolean();
  } catch (const Exception&) {  // a value of another type, or a number out of range
    return false;
  }
}

// A flag of 0 means the slide has none of its own, and the one derived from its elements is used.
int32_t TkvSlide::LayoutFlag() const { return FLayoutFlag != 0 ? FLayoutFlag : FElementList->GetLayoutFlag(); }

// ---------------------------------------------------------------------------------------------
// Coordinate spaces
// ---------------------------------------------------------------------------------------------

TPointF TkvSlide::ValToElement(const TPointF& Value, bool ValueZoomed) {
  // Without a presentation there is no window or output to convert for, so the point comes back
  // unchanged. The other point and rectangle conversions in this section do the same.
  TkvPresentation* P = Presentation();
  return P ? P->ValToElement(Value, ValueZoomed) : Value;
}

TPointF TkvSlide::MouseValToElement(const TPointF& Value, bool ValueZoomed) {
  TkvPresentation* P = Presentation();
  return P ? P->MouseValToElement(Value, ValueZoomed) : Value;
}

TPointF TkvSlide::TargetValToElement(const TPointF& Value) {
  TkvPresentation* P = Presentation();
  return P ? P->TargetValToElement(Value) : Value;
}

TPointF TkvSlide::ElementToTargetVal(const TPointF& Value) {
  TkvPresentation* P = Presentation();
  return P ? P->ElementToTargetVal(Value) : Value;
}

TPointF TkvSlide::TargetValToScreen(const TPointF& Value, bool ResultZoomed) {
  TkvPresentation* P = Presentation();
  return P ? P->TargetValToScreen(Value, ResultZoomed) : Value;
}

TPointF TkvSlide::ElementToValPt(const TPointF& Value, bool ResultZoomed) {
  TkvPresentation* P = Presentation();
  return P ? P->ElementToValPt(Value, ResultZoomed) : Value;
}

TPointF TkvSlide::ElementToVal(const TPointF& Value, bool ResultZoomed) {
  TkvPresentation* P = Presentation();
  return P ? P->ElementToVal(Value, ResultZoomed) : Value;
}

TPointF TkvSlide::MouseToElement(const TPointF& MousePoint) {
  TkvPresentation* P = Presentation();
  return P ? P->MouseToElement(MousePoint) : MousePoint;
}

TkvVectorRectF TkvSlide::ScreenToElement(const TkvVectorRectF& ScreenRect) {
  TkvPresentation* P = Presentation();
  return P ? P->ScreenToElement(ScreenRect) : ScreenRect;
}

TkvVectorRectF TkvSlide::ElementToMouse(const TkvVectorRectF& ElementDims) {
  TkvPresentation* P = Presentation();
  return P ? P->ElementToMouse(ElementDims) : ElementDims;
}

TkvVectorRectF TkvSlide::ElementToScreen(const TkvVectorRectF& ElementDims) {
  TkvPresentation* P = Presentation();
  return P ? P->ElementToScreen(ElementDims) : ElementDims;
}

TkvVectorRectF TkvSlide::ElementToWorld(const TkvVectorRectF& ElementDims) {
  TkvPresentation* P = Presentation();
  return P ? P->ElementToWorld(ElementDims) : ElementDims;
}

TkvVectorRectF TkvSlide::ElementToWorldPaint(const TkvVectorRectF& ElementDims) {
  TkvPresentation* P = Presentation();
  return P ? P->ElementToWorldPaint(ElementDims) : ElementDims;
}

TkvVectorRectF TkvSlide::WorldToElement(const TkvVectorRectF& ElementDims) {
  TkvPresentation* P = Presentation();
  return P ? P->WorldToElement(ElementDims) : ElementDims;
}

TkvVectorRectF TkvSlide::OutputRect() {
  TkvPresentation* P = Presentation();
  // A detached slide gets the full rectangle, the same one IsBlank uses as the visible area. The
  // scale and zoom getters below return 1, which leaves sizes as they are.
  return P ? P->OutputRect() : TkvVectorRectF::Full();
}

float TkvSlide::WindowScale() const {
  TkvPresentation* P = Presentation();
  return P ? P->WindowScale() : 1.0f;
}

float TkvSlide::Zoom() const {
  TkvPresentation* P = Presentation();
  return P ? P->Zoom() : 1.0f;
}

float TkvSlide::OutputScale() const {
  TkvPresentation* P = Presentation();
  return P ? P->OutputScale() : 1.0f;
}

// ---------------------------------------------------------------------------------------------
// Readiness and kind of the content
// ---------------------------------------------------------------------------------------------

bool TkvSlide::Prepared() {
  // A live element, when there is one, decides alone; the other elements are then not asked.
  if (TkvSlideElement* Live = LiveElement(); Live != nullptr) return Live->Prepared();
  return FElementList->GetPrepared();
}

// One painter whose resource data is not ready holds the whole slide back. Painters without
// resource data do not count, so a slide without elements is ready.
bool TkvSlide::Ready() {
  TkvSlideLock L(this);
  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    TkvSlideElement* E = FElementList->Items(I);
    for (TkvElementPainter* P : {E->BackgroundPainter(), E->ForegroundPainter(), E->ShapePainter()})
      if (P != nullptr)
        if (TkvShowResourceData* D = P->ResourceData(); D != nullptr && !D->Ready()) return false;
  }
  return true;
}

void TkvSlide::CheckReady() {
  // Ready takes the same lock again, so it has to allow nesting within a thread. The controller is
  // told while the lock is still held.
  TkvSlideLock L(this);
  if (!Ready()) return;
  if (TkvShowControllerBase* SC = ShowController()) SC->SlidePrepared(this);
}

namespace {

bool PainterInteractive(TkvElementPainter* Painter) { return Painter != nullptr && Painter->Interactive(); }

bool ElementPaintersInteractive(TkvSlideElement* E) {
  return PainterInteractive(E->BackgroundPainter()) || PainterInteractive(E->ForegroundPainter());
}

}  // namespace

// Only the background and the audio element matter here, and a hidden one does not count. Shape
// painters are not looked at.
bool TkvSlide::Interactive() {
  for (const char16_t* UID : {u"BACKGROUND", u"AUDIO"}) {
    TkvSlideElement* E = FElementList->FindByUID(UID);
    if (E != nullptr && !E->Hidden() && ElementPaintersInteractive(E)) return true;
  }
  return false;
}

// True when the slide consists of its background and audio alone. Those two must be interactive,
// even when hidden, and all other elements must be hidden; one visible text element gives false.
// Media presentations qualify without looking at the elements, and the loop stops at the first
// failure.
bool TkvSlide::StandAlone() {
  TkvPresentation* P = Presentation();
  if (P != nullptr && IsMediaPresentationType(P->PresentationType())) return true;
  bool Result = true;
  for (int32_t I = 0; I < FElementList->Count() && Result; ++I) {
    TkvSlideElement* E = FElementList->Items(I);
    if (E->UID() == u"BACKGROUND" || E->UID() == u"AUDIO")
      Result = ElementPaintersInteractive(E);
    else
      Result = E->Hidden();
  }
  return Result;
}

void TkvSlide::SetViewPercent(float Value) {
  // Setting the same value again is ignored, so repeated calls do not make every element work out
  // its volume anew.
  if (Value == FViewPercent) return;
  FViewPercent = Value;
  VolumeChanged();
}

void TkvSlide::VolumeChanged() { FElementList->VolumeChanged(); }

bool TkvSlide::UpdateRepeating() { return FElementList->UpdateRepeating(); }

// ---------------------------------------------------------------------------------------------
// Bounds
// ---------------------------------------------------------------------------------------------

TkvVectorRectF TkvSlide::CalculateMinMaxDims(bool aWantPadding) {
  // Needs a presentation with a controller and a renderer before it asks for the context, and
  // gives an empty rectangle otherwise. The context's world bounds are converted to screen space
  // first, because the elements' bounds are joined to them there.
  TkvPresentation* P = Presentation();
  Ref<IkvContext> C = P && P->ShowController() && P->Renderer() ? P->Context() : nullptr;
  if (!C) return {};
  Ref<IkvContextDims> D = C->GetDims();
  TkvVectorRectF R = D->WorldToScreen(D->CalculateMinMaxDims(aWantPadding));
  for (int32_t I = 0; I < ElementCount(); ++I) UnionVectorRect(R, Elements(I)->MinMaxDims());
  return R;
}

TkvVectorRectF TkvSlide::MinMaxDims() {
  // Recalculated on each call, so the field only holds the result of the latest one.
  FMinMaxDims = CalculateMinMaxDims(true);
  return FMinMaxDims;
}

TkvVectorRectF TkvSlide::WorldMinMaxDims() {
  const TkvVectorRectF R = MinMaxDims();
  TkvPresentation* P = Presentation();
  Ref<IkvContext> C = P && P->ShowController() && P->Renderer() ? P->Context() : nullptr;
  // Goes back from screen to world space. Without a context the bounds are the empty rectangle
  // already, and it is returned as it is.
  return C ? C->GetDims()->ScreenToWorld(R) : R;
}

// Blank means that no visible element touches the output area. An element that is showing but lies
// wholly outside that rectangle leaves the slide blank, and what an element draws is not examined.
bool TkvSlide::IsBlank() {
  const TkvVectorRectF Unit = TkvVectorRectF::Full();
  for (int32_t I = 0; I < ElementCount(); ++I) {
    TkvSlideElement* E = Elements(I);
    if (E->Hidden() || !E->IsShowing()) continue;
    TkvVectorRectF Common;
    if (TkvVectorRectF::Intersect(Common, E->Dims(), Unit)) return false;
  }
  return true;
}
