#include "LM.Presentations.h"

#include "KV.GUID.h"
#include "KV.Utils.h"

namespace {

constexpr const char16_t* KindKey = u"sl-undo-action";
constexpr const char16_t* LogAllPropertiesKind = u"sl-log-all-properties";
constexpr const char16_t* LogPropertiesKind = u"sl-log-properties";

// What holding a slide in a render state does: its presentation may not be freed meanwhile.
void HoldSlide(TkvSlide* Slide) {
  if (TkvPresentation* P = Slide->Presentation()) P->AquireDeleteLock();
}

void LetGoSlide(TkvSlide* Slide) {
  if (TkvPresentation* P = Slide->Presentation()) P->ReleaseDeleteLock();
}

TkvPresentation* PresentationOf(TkvSlide* Slide) { return Slide->Presentation(); }

// Once, before the first slide exists.
void RegisterRenderStateMethods() {
  static const bool Registered = [] {
    TkvShowControllerRenderState::RegisterSlideMethods({HoldSlide, LetGoSlide, PresentationOf});
    return true;
  }();
  (void)Registered;
}

}  // namespace

TkvSlide::TkvSlide(TkvSlideList* aOwner)
    : FOwner(aOwner),
      FThumbRev(GetGlobalGUID()->GetSeq64Int()),
      FThumbDesiredRev(FThumbRev.load()),
      FUndoLog(this, UndoLogState(), CreateSlideUndoAction, KindKey, true) {
  RegisterRenderStateMethods();
  FElementList = std::make_unique<TkvSlideElementList>(this);
  SetUID(NewGUIDString());
  FStyleProperties = std::make_unique<TkvPropertySet>();
  FThumbnail = std::make_unique<TkvBitmap>();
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
  FDestroying = true;
  PrepareForDestroy();
  std::unique_ptr<TkvSlideElementList> Elements = std::move(FElementList);
  Elements.reset();
  std::unique_ptr<TkvBitmap> Thumb = std::move(FThumbnail);
  Thumb.reset();
  std::unique_ptr<TkvPropertySet> Styles = std::move(FStyleProperties);
  Styles.reset();
  FStartTime.reset();
  FPrepareEvent = nullptr;
}

void TkvSlide::PrepareForDestroy() {
  if (Presentation()) FOwner->Extract(this);  // Extract never frees
  FOwner = nullptr;
  if (!FElementList) return;
  FElementList->FSlide = nullptr;
  for (int32_t I = 0; I < FElementList->Count(); ++I) FElementList->Items(I)->PrepareForDestroy();
}

// ---------------------------------------------------------------------------------------------
// Links, lock, identity
// ---------------------------------------------------------------------------------------------

TkvPresentation* TkvSlide::Presentation() const { return FOwner ? FOwner->Presentation() : nullptr; }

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

bool TkvSlide::TryLock() {
  TkvPresentation* P = Presentation();
  return P && P->TryLock();
}

String TkvSlide::ThemeTitle() const { return FIsModifiedTheme ? FTitle + u" (modified)" : FTitle; }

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

void TkvSlide::RemoveElement(TkvSlideElement* Item) {
  FElementList->Extract(Item);
  ElementListChanged(true);
}

void TkvSlide::ClearElements() {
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

void TkvSlide::ProcessUpdateFlags(uint32_t Flags) {
  if (Flags & sufSlideMinMaxChanged) SlideMinMaxChanged();
  if (Flags & sufInvalidate) Invalidate();
  if (Flags & sufChanged) Changed();
  if (Flags & sufThumbnailChanged) ThumbnailChanged();
  if (Flags & sufSelectionChanged) SelectionChanged();
}

void TkvSlide::Changed() {
  TkvBeginEndObject::Lock();
  const bool Act = DoUpdateAction(sufChanged);
  // A full change covers the thumbnail.
  if (Act) RemoveUpdateFlag(sufThumbnailChanged);
  TkvBeginEndObject::UnLock();
  if (!Act) return;
  TkvPresentation* P = Presentation();
  if (P && !P->Loading()) {
    FLayoutRev.Spoil();
    SpoilThumbnail();
  }
  TkvShowControllerUpdate U(ShowController());
  if (P) P->Changed();
}

void TkvSlide::ThumbnailChanged() {
  if (!DoUpdateAction(sufThumbnailChanged)) return;
  TkvPresentation* P = Presentation();
  if (P && !P->Loading()) FThumbDesiredRev.Spoil();
  TkvShowControllerUpdate U(ShowController());
  if (P) P->ThumbnailChanged();
}

void TkvSlide::Invalidate() {
  if (DoUpdateAction(sufInvalidate) && IsCurrentSlide()) Presentation()->Invalidate();
}

void TkvSlide::SelectionChanged() {
  if (DoUpdateAction(sufSelectionChanged) && IsCurrentSlide()) Presentation()->SelectionChanged();
}

void TkvSlide::SlideMinMaxChanged() {
  if (DoUpdateAction(sufSlideMinMaxChanged) && IsCurrentSlide()) Presentation()->SlideMinMaxChanged();
}

bool TkvSlide::IsCurrentSlide() {
  TkvPresentation* P = Presentation();
  if (!P || !P->IsCurrentPresentation()) return false;
  TkvShowControllerBase* SC = P->ShowController();
  TkvShowControllerLock L(SC);
  return SC->CurrentSlide() == this;
}

void TkvSlide::UnPrepared() {
  BeginUpdate();
  try {
    FElementList->UnPrepared();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvSlide::ElementListChanged(bool Recursive) {
  (void)Recursive;  // the slides built on this one as their master are told once they exist
  TkvShowControllerBase* SC = ShowController();
  TkvShowControllerUpdate U(SC);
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

bool TkvSlide::CreateUndoAction(const String& Kind, const String& Caption, Ref<IkvUndoActionPropSet>& Action) {
  Action = FUndoLog.NewAction(FDestroying, Kind, Caption);
  return bool(Action);
}

Ref<IkvUndoActionPropSet> TkvSlide::CheckUndoAction(const Ref<IkvUndoAction>& Action) {
  if (Action && Action->UndoObjectID() == UndoObjectID() && IsSlideUndoAction(Action))
    return Ref<IkvUndoActionPropSet>(dynamic_cast<IkvUndoActionPropSet*>(Action.get()));
  throw Exception(u"Incorrect undo object");
}

void TkvSlide::LogAllProperties(bool Before) {
  Ref<IkvUndoActionPropSet> A;
  if (!CreateUndoAction(LogAllPropertiesKind, u"(slide log all properties)", A)) return;
  A->PropSet()->SetPropertyValue(u"lp-before", dtBoolean, Variant(Before));
  auto Copy = std::make_unique<TkvPropertySet>();
  Copy->Assign(FStyleProperties.get());
  A->ObjectDictionary()->Add(u"lp-section-obj", Copy.release());
}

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
  Changed();
}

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
        if (Kind == LogAllPropertiesKind || Kind == LogPropertiesKind) {
          TObject* Obj = nullptr;
          if (A->ObjectDictionary()->TryGetValue(u"lp-section-obj", Obj) && Obj) {
            // Undo ends on the snapshot before the change, redo on the one after it.
            const bool IsBefore = A->PropSet()->GetPropertyValue(u"lp-before", Variant(false)).AsBoolean();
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

bool TkvSlide::UndoAction(const Ref<IkvUndoAction>& Action) { return DoUndoRedo(Action, true); }

bool TkvSlide::RedoAction(const Ref<IkvUndoAction>& Action) { return DoUndoRedo(Action, false); }

bool TkvSlide::FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) {
  if (TkvBeginEndUndoObject::FindUndoObject(ID, UndoAwareObject)) return true;
  return FElementList && FElementList->FindUndoObject(ID, UndoAwareObject);
}

void TkvSlide::InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) {
  TkvBeginEndUndoObject::InitUndoStackInfo(AUndoStack);
  if (FElementList) FElementList->InitUndoStackInfo(AUndoStack);
}
