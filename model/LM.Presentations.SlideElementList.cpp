#include "LM.Presentations.h"

#include <algorithm>
#include <vector>

#include "System.SysUtils.h"

namespace {

constexpr const char16_t* KindKey = u"sel-undo-action";
constexpr const char16_t* CreateKind = u"sel-create-element";
constexpr const char16_t* DeleteKind = u"sel-delete";
constexpr const char16_t* MoveKind = u"sel-move";
constexpr const char16_t* ElementObjKey = u"sel-element-obj";
constexpr const char16_t* ElementIdxKey = u"sel-element-idx";
// The element's undo id: an action finds the element it names among the list's items by it, so
// an element freed while the action stays on the stack is never reached through the action.
constexpr const char16_t* ElementIDKey = u"sel-element-id";

}  // namespace

TkvSlideElementList::TkvSlideElementList(TkvSlide* aSlide)
    : TkvObjectList(true),
      FSlide(aSlide),
      FUndoObjectID(TGUID::NewGuid()),
      FUndoLogState(std::make_unique<TkvUndoLogState>(this)),
      FUndoLog(this, FUndoLogState.get(), CreateElementListUndoAction, KindKey, false) {
  // Which element stands where decides the theme counterparts the styles resolve through.
  SetWatched(true);
}

TkvSlideElementList::~TkvSlideElementList() {
  FDestroying = true;
  // The elements freed here no longer tell a slide that they leave it.
  FSlide = nullptr;
  Clear();
}

TkvSlideElement* TkvSlideElementList::Items(int32_t Index) const {
  return static_cast<TkvSlideElement*>(TkvObjectList::Items(Index));
}

void TkvSlideElementList::PutItems(int32_t Index, TkvSlideElement* Element) { SetItems(Index, Element); }

void TkvSlideElementList::LockSlide() {
  if (FSlide) FSlide->Lock();
}

void TkvSlideElementList::UnLockSlide() {
  if (FSlide) FSlide->UnLock();
}

// ---------------------------------------------------------------------------------------------
// Default elements and lookups
// ---------------------------------------------------------------------------------------------

void TkvSlideElementList::AddDefaultElements() {
  TkvSlideElement* Background = CreateElement(etNone, -1);
  Background->SetUID(u"BACKGROUND");
  Background->SetPositionLow(0, 0, 1, 1);
  TkvSlideElement* Audio = CreateElement(etAudio, -1);
  Audio->SetUID(u"AUDIO");
  Audio->SetPositionLow(0, 0, 1, 1);
}

void TkvSlideElementList::SetBackground(TkvSlideElement* Element, bool Audio) {
  if (Count() == 0) return;
  const String UID = Audio ? u"AUDIO" : u"BACKGROUND";
  for (int32_t I = Count() - 1; I >= 0; --I)
    if (Items(I)->UID() == UID && Items(I) != Element) DeleteElement(I);
  int32_t Index = IndexOf(Element);
  if (Index >= 0) MoveElement(Index, std::min(Audio ? 1 : 0, Count() - 1));
  if (FSlide)
    if (TkvShowControllerBase* SC = FSlide->ShowController()) {
      TkvShowControllerLock L(SC);
      if (SC->CurrentSlide() == FSlide) SC->PlayBackTypeChange();
    }
}

int32_t TkvSlideElementList::IndexOfUID(const String& UID) const {
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->UID() == UID) return I;
  return -1;
}

TkvSlideElement* TkvSlideElementList::FindByUID(const String& UID) const {
  int32_t I = IndexOfUID(UID);
  return I < 0 ? nullptr : Items(I);
}

int32_t TkvSlideElementList::IndexOfElementType(TkvSlideElementType ElementType) const {
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->ElementType() == ElementType) return I;
  return -1;
}

TkvSlideElement* TkvSlideElementList::FindByElementType(TkvSlideElementType ElementType) const {
  int32_t I = IndexOfElementType(ElementType);
  return I < 0 ? nullptr : Items(I);
}

int32_t TkvSlideElementList::IndexOfStyleType(TkvSlideElementStyleType StyleType) const {
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->ElementStyleType() == StyleType) return I;
  return -1;
}

TkvSlideElement* TkvSlideElementList::FindByStyleType(TkvSlideElementStyleType StyleType) const {
  int32_t I = IndexOfStyleType(StyleType);
  return I < 0 ? nullptr : Items(I);
}

String TkvSlideElementList::NextUID(const String& BaseUID) const {
  std::vector<int32_t> Numbers;
  for (int32_t I = 0; I < Count(); ++I) {
    String Name;
    int32_t Number = 1;
    if (SplitElementUID(Items(I)->UID(), Name, Number) && Name == BaseUID) Numbers.push_back(Number);
  }
  std::sort(Numbers.begin(), Numbers.end());
  int32_t Candidate = 1;
  for (size_t I = 0; I < Numbers.size(); ++I) {
    if (Numbers[I] != static_cast<int32_t>(I) + 1) break;
    Candidate = Numbers[I] + 1;
  }
  return Candidate == 1 ? BaseUID : BaseUID + u":" + IntToStr(Candidate);
}

String TkvSlideElementList::NextUIDMirror(const String& SourceUID) const {
  const size_t Hash = SourceUID.find(u'#');
  const String Base = Hash == String::npos ? SourceUID : SourceUID.substr(0, Hash);
  int64_t Counter = 1;
  for (int32_t I = 0; I < Count(); ++I) {
    const String& UID = Items(I)->UID();
    if (!StartsText(Base, UID)) continue;
    const size_t Mark = UID.find(u'#');
    int32_t N = 0;
    if (Mark != String::npos && TryStrToInt(UID.substr(Mark + 1, 10), N))
      Counter = std::max(Counter, static_cast<int64_t>(N) + 1);
    else
      ++Counter;
  }
  return Base + u"#" + IntToStr(Counter);
}

TkvSlideElementTypes TkvSlideElementList::SelectedTypes() const {
  TkvSlideElementTypes Result;
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->Selected()) Result.Include(Items(I)->ElementType());
  return Result;
}

int32_t TkvSlideElementList::SelectedCount() const {
  int32_t N = 0;
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->Selected() || Items(I)->InternalSelected()) ++N;
  return N;
}

// ---------------------------------------------------------------------------------------------
// Creation, deletion and order
// ---------------------------------------------------------------------------------------------

TkvSlideElement* TkvSlideElementList::CreateElement(TkvSlideElementType ElementType, int32_t Index) {
  auto Owned = std::make_unique<TkvSlideElement>(this);
  TkvSlideElement* E = Owned.get();
  if (ElementType == etText || ElementType == etShape || ElementType == etComment) {
    E->FWantCaret = true;
    E->FElementStyleType = estText;
    TkvWatchedRevision::Note();
  }
  E->FElementType = ElementType;
  if (Index < 0 || Index >= Count())
    Add(Owned.release());
  else
    Insert(Index, Owned.release());
  E->CreatePainters();
  BeginLoggingUndoAction(false, CreateKind, u"Create Element");
  try {
    if (Ref<IkvUndoActionPropSet> A = NewUndoAction(CreateKind, u"Create Element")) {
      A->PropSet()->SetPropertyValue(ElementIdxKey, dtInt, Variant(Index));
      A->PropSet()->SetPropertyValue(ElementIDKey, dtStr, Variant(GUIDToString(E->UndoObjectID())));
    }
  } catch (...) {
    EndLoggingUndoAction();
    throw;
  }
  EndLoggingUndoAction();
  E->InitUndoStackInfo(FUndoStack);
  E->AddDefaultShapeIfNeeded();
  {
    // A new element on a shown slide is acquired like its siblings.
    std::lock_guard<TkvCriticalSection> L(*FAquireLock);
    for (int32_t I = 0; I < FAquireCount; ++I) E->AquireResourceData();
  }
  return E;
}

bool TkvSlideElementList::GetPrepared() {
  // The live presentation-document element prepares on its own (its slide show runs outside).
  TkvSlideElement* Live = FSlide != nullptr ? FSlide->GetLivePowerPointElement() : nullptr;
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I) != Live && !Items(I)->Prepared()) return false;
  return true;
}

void TkvSlideElementList::AquireResourceData() {
  std::lock_guard<TkvCriticalSection> L(*FAquireLock);
  ++FAquireCount;
  for (int32_t I = 0; I < Count(); ++I) Items(I)->AquireResourceData();
}

void TkvSlideElementList::ReleaseResourceData() {
  std::lock_guard<TkvCriticalSection> L(*FAquireLock);
  --FAquireCount;
  for (int32_t I = 0; I < Count(); ++I) Items(I)->ReleaseResourceData();
}

int32_t TkvSlideElementList::AquireCount() {
  std::lock_guard<TkvCriticalSection> L(*FAquireLock);
  return FAquireCount;
}

void TkvSlideElementList::VolumeChanged() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->VolumeChanged();
}

bool TkvSlideElementList::UpdateRepeating() {
  bool Result = false;
  for (int32_t I = 0; I < Count(); ++I) Result = Items(I)->UpdateRepeating() || Result;
  return Result;
}

void TkvSlideElementList::MoveElement(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  BeginLoggingUndoAction(false, MoveKind, u"(low move elements)");
  try {
    if (Ref<IkvUndoActionPropSet> A = NewUndoAction(MoveKind, u"(low move elements)")) {
      A->PropSet()->SetPropertyValue(u"curindex", dtInt, Variant(CurIndex));
      A->PropSet()->SetPropertyValue(u"newindex", dtInt, Variant(NewIndex));
    }
    Move(CurIndex, NewIndex);
  } catch (...) {
    EndLoggingUndoAction();
    throw;
  }
  EndLoggingUndoAction();
}

void TkvSlideElementList::DeleteElement(int32_t Index) {
  TkvSlideElement* E = Items(Index);
  E->SetFocused(false);
  const bool CanLog = BeginLoggingUndoAction(false, DeleteKind, u"Delete Element");
  try {
    bool Moved = false;
    if (CanLog)
      if (Ref<IkvUndoActionPropSet> A = NewUndoAction(DeleteKind, u"Delete Element")) {
        A->PropSet()->SetPropertyValue(ElementIdxKey, dtInt, Variant(Index));
        A->PropSet()->SetPropertyValue(ElementIDKey, dtStr, Variant(GUIDToString(E->UndoObjectID())));
        Moved = MoveElementToUndo(E, A);
      }
    // Without an action to keep it the element goes at once.
    if (!Moved) {
      int32_t I = IndexOf(E);
      if (I >= 0) FreeElementAt(I);
    }
  } catch (...) {
    EndLoggingUndoAction();
    throw;
  }
  EndLoggingUndoAction();
}

void TkvSlideElementList::FreeElementAt(int32_t Index) {
  LockSlide();
  try {
    if (FSlide == nullptr || FSlide->FPreparePins == 0) {
      Delete(Index);
    } else {
      // A prepare pass uses the element with the lock given up: it leaves the slide now and
      // is freed when the pass lets the slide go.
      TkvSlideElement* E = Items(Index);
      TkvSlide* S = FSlide;
      E->PrepareForDestroy();
      S->FDetachedElements.push_back(E);
    }
  } catch (...) {
    UnLockSlide();
    throw;
  }
  UnLockSlide();
}

void TkvSlideElementList::Clear() {
  LockSlide();
  try {
    if (FSlide == nullptr || FSlide->FPreparePins == 0)
      TkvObjectList::Clear();
    else
      while (Count() > 0) FreeElementAt(Count() - 1);
  } catch (...) {
    UnLockSlide();
    throw;
  }
  UnLockSlide();
}

void TkvSlideElementList::ClearWithUndo() {
  if (!FUndoLogState->CanLogAction()) {
    Clear();
    return;
  }
  BeginLoggingUndoAction(false, u"sel-clear", u"Clear Elements");
  try {
    for (int32_t I = Count() - 1; I >= 0; --I) DeleteElement(I);
  } catch (...) {
    EndLoggingUndoAction();
    throw;
  }
  EndLoggingUndoAction();
}

bool TkvSlideElementList::MoveElementToUndo(TkvSlideElement* Element, const Ref<IkvUndoActionPropSet>& Action) {
  LockSlide();
  try {
    bool Result = false;
    if (!Action->ObjectDictionary()->ContainsKey(ElementObjKey)) {
      // The text normalised with this element's is measured again without it.
      Element->InvalidateNormalizedText(true, true);
      Element->PrepareForDestroy();
      // Also out of a list without a slide: the action owns the element from now on.
      Extract(Element);
      Action->ObjectDictionary()->Add(ElementObjKey, Element);
      Element->FOwnedByUndoAction = true;
      // Held by an action on the stack, the element must not hold the stack in turn: neither
      // would ever be freed. It logs nothing while it is out of the slide.
      Element->InitUndoStackInfo(nullptr);
      Result = true;
    }
    UnLockSlide();
    return Result;
  } catch (...) {
    UnLockSlide();
    throw;
  }
}

bool TkvSlideElementList::RestoreElementFromUndo(const Ref<IkvUndoActionPropSet>& Action) {
  LockSlide();
  try {
    bool Result = false;
    if (Action->ObjectDictionary()->ContainsKey(ElementObjKey)) {
      const int32_t Index = ReadUndoInt(Action->PropSet(), ElementIdxKey, -1);
      auto* Element = static_cast<TkvSlideElement*>(Action->ObjectDictionary()->ExtractPair(ElementObjKey).second);
      Element->FOwnedByUndoAction = false;
      if (Index < 0 || Index >= Count())
        Add(Element);
      else
        Insert(Index, Element);
      Element->FOwner = this;
      TkvWatchedRevision::Note();
      Element->InitUndoStackInfo(FUndoStack);
      Element->InvalidateNormalizedText(false, false);
      Result = true;
    }
    UnLockSlide();
    return Result;
  } catch (...) {
    UnLockSlide();
    throw;
  }
}

void TkvSlideElementList::UnPrepared() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->UnPrepared();
}

// ---------------------------------------------------------------------------------------------
// Undo
// ---------------------------------------------------------------------------------------------

bool TkvSlideElementList::FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) {
  if (ID == FUndoObjectID) {
    UndoAwareObject = this;
    return true;
  }
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->FindUndoObject(ID, UndoAwareObject)) return true;
  return false;
}

void TkvSlideElementList::InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) {
  FUndoStack = AUndoStack;
  for (int32_t I = 0; I < Count(); ++I) Items(I)->InitUndoStackInfo(AUndoStack);
}

void TkvSlideElementList::InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack, const TGUID& ID) {
  FUndoObjectID = ID;
  InitUndoStackInfo(AUndoStack);
}

bool TkvSlideElementList::BeginLoggingUndoAction(bool Extend, const String& Name, const String& Caption) {
  return FUndoLog.Begin(FDestroying, Extend, Name, Caption);
}

void TkvSlideElementList::EndLoggingUndoAction() { FUndoLog.End(); }

Ref<IkvUndoActionPropSet> TkvSlideElementList::NewUndoAction(const String& Name, const String& Caption) {
  return FUndoLog.NewAction(FDestroying, Name, Caption);
}

Ref<IkvUndoActionPropSet> TkvSlideElementList::CheckUndoAction(const Ref<IkvUndoAction>& Action) {
  if (Action && Action->UndoObjectID() == FUndoObjectID && IsElementListUndoAction(Action))
    return Ref<IkvUndoActionPropSet>(dynamic_cast<IkvUndoActionPropSet*>(Action.get()));
  throw Exception(u"Incorrect undo object");
}

TkvSlideElement* TkvSlideElementList::ListedElement(TkvPropertySet* Set) const {
  TGUID ID;
  if (!TryStringToGUID(Set->GetPropertyValue(ElementIDKey, Variant(u"")).AsString(), ID)) return nullptr;
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->UndoObjectID() == ID) return Items(I);
  return nullptr;
}

bool TkvSlideElementList::DoUndoRedo(const Ref<IkvUndoAction>& Action, bool Undo) {
  FUndoLogState->BeginProcessUndoAction();
  try {
    Ref<IkvUndoActionPropSet> A = CheckUndoAction(Action);
    bool Result = false;
    TkvSlide* Slide = FSlide;
    LockSlide();
    if (Slide) Slide->BeginUpdate();
    try {
      TkvPropertySet* Set = A->PropSet();
      const String Kind = Set->GetPropertyValue(KindKey, Variant(u"")).AsString();
      TkvSlideElement* RefElement = ListedElement(Set);
      const bool HasObj = A->ObjectDictionary()->ContainsKey(ElementObjKey);
      // Creation undone and deletion redone take the element out; the reverse brings it back.
      const bool TakeOut = (Kind == CreateKind) == Undo;
      if (Kind == CreateKind || Kind == DeleteKind) {
        if (TakeOut && RefElement)
          Result = MoveElementToUndo(RefElement, A);
        else if (!TakeOut && HasObj)
          Result = RestoreElementFromUndo(A);
      } else if (Kind == MoveKind && Set->Contains(u"curindex")) {
        const int32_t Cur = ReadUndoInt(Set, u"curindex", -1);
        const int32_t New = ReadUndoInt(Set, u"newindex", -1);
        // A record whose index lies outside the list moves nothing.
        if (Cur >= 0 && Cur < Count() && New >= 0 && New < Count()) {
          if (Undo)
            Move(New, Cur);
          else
            Move(Cur, New);
          Result = true;
        }
      }
      if (Result && Slide) Slide->Changed();
    } catch (...) {
      if (Slide) Slide->EndUpdate();
      UnLockSlide();
      throw;
    }
    if (Slide) Slide->EndUpdate();
    UnLockSlide();
    FUndoLogState->EndProcessUndoAction();
    return Result;
  } catch (...) {
    FUndoLogState->EndProcessUndoAction();
    throw;
  }
}

bool TkvSlideElementList::UndoAction(const Ref<IkvUndoAction>& Action) { return DoUndoRedo(Action, true); }

bool TkvSlideElementList::RedoAction(const Ref<IkvUndoAction>& Action) { return DoUndoRedo(Action, false); }

int32_t TkvSlideElementList::GetLayoutFlag() const {
  int32_t Result = 0;
  for (int32_t I = 0; I < Count(); ++I)
    if (!Items(I)->Hidden()) Result |= Items(I)->LayoutFlag();
  return Result;
}

int32_t TkvSlideElementList::SelectedCountValid() const {
  int32_t N = 0;
  for (int32_t I = 0; I < Count(); ++I)
    if ((Items(I)->Selected() || Items(I)->InternalSelected()) && !Items(I)->StaticElement()) ++N;
  return N;
}

TkvSlideElement* TkvSlideElementList::SelectedElement() const {
  TkvSlideElement* Result = nullptr;
  for (int32_t I = 0; I < Count(); ++I) {
    TkvSlideElement* E = Items(I);
    if (!E->Selected() || E->StaticElement()) continue;
    if (Result) return nullptr;
    Result = E;
  }
  return Result;
}
