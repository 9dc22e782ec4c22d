/*
 * Carries the tree of TFmxObject parents and children, plus the small value and timer classes that
 * hang on it. AddObject and InsertObject lead to InsertChild, and RemoveObject to DoRemoveObject;
 * these two keep the child indices, nested update counts, style-name index and pool of parentless
 * named objects in step, and tell a moved object when its root changes. Free notifications are
 * linked both ways, so whichever side dies first unlinks itself from the other. TBounds and
 * TPosition report changes above a small tolerance, and TTimer remakes its platform timer whenever
 * a setting changes.
 */
#include "FMX.Types.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <unordered_map>

#include "FMX.PixelFormats.h"
#include "FMX.Platform.h"
#include "System.Math.h"
#include "System.SysUtils.h"
#include "System.TypInfo.h"

TAlphaColor TBitmapData::GetPixel(int32_t X, int32_t Y) const noexcept {
  return PixelToAlphaColor(GetPixelAddr(X, Y), FPixelFormat);
}

void TBitmapData::SetPixel(int32_t X, int32_t Y, TAlphaColor Color) noexcept {
  AlphaColorToPixel(Color, GetPixelAddr(X, Y), FPixelFormat);
}

void TBitmapData::Copy(const TBitmapData& Source) noexcept {
  // Row length and row count come from this bitmap, so Source must have at least as many rows and
  // bytes per row. Bytes are copied unconverted, which needs the same pixel format on both sides;
  // going row by row lets the two have different distances between scanlines.
  const int32_t Bytes = BytesPerLine();
  for (int32_t Row = 0; Row < FHeight; ++Row) std::memcpy(GetScanline(Row), Source.GetScanline(Row), size_t(Bytes));
}

// ===========================================================================
// TFmxObject
// ===========================================================================

namespace {

// The pool of parentless style objects (main thread only).
std::vector<TFmxObject*>& ResourcePool() {
  // Holds plain pointers and owns nothing: an object's destructor takes it out again.
  static std::vector<TFmxObject*> Pool;
  return Pool;
}

// The tolerance below which a coordinate counts as unchanged: 10 to 10.0005 is ignored, 10 to
// 10.002 is taken. An ignored value is not stored, so a run of tiny steps is measured against the
// last stored value and gets through once their sum is large enough.
constexpr float PositionEpsilon = 1e-3f;

}  // namespace

void AddResource(TFmxObject* AObject) {
  auto& Pool = ResourcePool();
  // An object already in the pool keeps its place, so adding twice is harmless and one removal is
  // enough.
  if (AObject && std::find(Pool.begin(), Pool.end(), AObject) == Pool.end()) Pool.push_back(AObject);
}

void RemoveResource(TFmxObject* AObject) {
  auto& Pool = ResourcePool();
  Pool.erase(std::remove(Pool.begin(), Pool.end(), AObject), Pool.end());
}

TFmxObject* FindStyleResource(const String& AStyleLookup) {
  if (AStyleLookup.empty()) return nullptr;
  auto& Pool = ResourcePool();
  // Searched from the newest end: of two pooled objects whose names match, the one added later
  // wins.
  for (auto It = Pool.rbegin(); It != Pool.rend(); ++It)
    if (SameText((*It)->StyleName(), AStyleLookup)) return *It;
  return nullptr;
}

// ---------------------------------------------------------------------------
// TFreeNotifyList
// ---------------------------------------------------------------------------

struct TFreeNotifyList::TIndex {
  // Maps each live listener to its slot in FItems. Slots must not shift without a rebuild, which
  // is why Remove leaves holes.
  std::unordered_map<IFreeNotification*, size_t> Places;
};

TFreeNotifyList::TFreeNotifyList() = default;
TFreeNotifyList::~TFreeNotifyList() = default;

size_t TFreeNotifyList::Find(IFreeNotification* AListener) const {
  // Null marks a hole in FItems, so it must never be looked up as a listener.
  if (!AListener) return NotFound;
  if (FIndex) {
    auto It = FIndex->Places.find(AListener);
    return It == FIndex->Places.end() ? NotFound : It->second;
  }
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I] == AListener) return I;
  return NotFound;
}

bool TFreeNotifyList::Add(IFreeNotification* AListener) {
  if (!AListener || Find(AListener) != NotFound) return false;
  FItems.push_back(AListener);
  ++FLive;
  // A short list is scanned; the index is made once more than IndexFrom listeners are live.
  // BuildIndex walks FItems, so it picks up the listener just appended.
  if (FIndex)
    FIndex->Places.emplace(AListener, FItems.size() - 1);
  else if (FLive > IndexFrom)
    BuildIndex();
  return true;
}

bool TFreeNotifyList::Remove(IFreeNotification* AListener) {
  const size_t At = Find(AListener);
  if (At == NotFound) return false;
  // The slot is blanked, not erased, so that the places recorded for later listeners stay right.
  FItems[At] = nullptr;
  --FLive;
  if (FIndex) FIndex->Places.erase(AListener);
  TrimHoles();
  // Holes are squeezed out only when they outnumber the live entries, which spreads the cost over
  // many removals. With 100 slots and 49 live listeners there are 51 holes, so the list is
  // compacted, provided 100 is above IndexFrom.
  if (FItems.size() - FLive > FLive && FItems.size() > IndexFrom) Compact();
  return true;
}

// Takes the newest listener out before the caller notifies it, so a listener that unlinks itself
// or others during the call meets a consistent list.
IFreeNotification* TFreeNotifyList::PopLast() {
  // Remove may have left holes at the end; after this the last slot, if there is one, holds a live
  // listener.
  TrimHoles();
  if (FItems.empty()) return nullptr;
  IFreeNotification* Last = FItems.back();
  FItems.pop_back();
  --FLive;
  if (FIndex) FIndex->Places.erase(Last);
  TrimHoles();
  return Last;
}

void TFreeNotifyList::TrimHoles() {
  while (!FItems.empty() && !FItems.back()) FItems.pop_back();
  // An emptied list gives up its index and goes back to plain scanning until it grows again.
  if (FItems.empty() && FIndex) FIndex.reset();
}

void TFreeNotifyList::Compact() {
  FItems.erase(std::remove(FItems.begin(), FItems.end(), nullptr), FItems.end());
  // Squeezing moves the listeners to lower slots, so the recorded places are stale until rebuilt.
  // Their order is kept.
  if (FIndex) BuildIndex();
}

void TFreeNotifyList::BuildIndex() {
  if (!FIndex) FIndex = std::make_unique<TIndex>();
  FIndex->Places.clear();
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I]) FIndex->Places.emplace(FItems[I], I);
}

// ---------------------------------------------------------------------------
// TFmxObject
// ---------------------------------------------------------------------------

TFmxObject::TFmxObject(TComponent* AOwner) : TComponent(AOwner) {}

TFmxObject::~TFmxObject() {
  // Comes first because later steps ask for csDestroying: the parent then skips the root and
  // parent notices, and the object cannot enter the resource pool again.
  Destroying();
  // A destroying object is searched without its index: its children go without hooks.
  FStyleNameIndex.reset();
  // Listeners first, while this object is whole; a listener may unlink others meanwhile.
  while (IFreeNotification* Listener = FNotifyList.PopLast()) {
    if (auto* Obj = dynamic_cast<TFmxObject*>(Listener)) {
      // The listener has already left FNotifyList, so its back link goes too; otherwise its own
      // destructor would later reach into this dead object.
      auto& Back = Obj->FNotifiedBy;
      Back.erase(std::remove(Back.begin(), Back.end(), this), Back.end());
    }
    Listener->FreeNotification(this);
  }
  // Unlinks this object from those it listens to, so that none of them notifies it after its
  // death. The list's Remove is called directly because RemoveFreeNotify would erase from
  // FNotifiedBy while this loop walks it.
  for (TFmxObject* Notifier : FNotifiedBy) Notifier->FNotifyList.Remove(static_cast<IFreeNotification*>(this));
  FNotifiedBy.clear();
  // A holder is none of its parent's children (and the parent may be half gone).
  if (FHolder)
    FParent = nullptr;
  else if (FParent)
    FParent->RemoveObject(this);
  // The children go without hooks: this object's derived parts are already gone.
  while (!FChildren.FItems.empty()) {
    // The child is taken out and its parent cleared before the delete, so its destructor does not
    // call back into RemoveObject here. Children die last to first.
    TFmxObject* Child = FChildren.FItems.back();
    FChildren.FItems.pop_back();
    Child->FParent = nullptr;
    delete Child;
  }
  RemoveFromResourcePool();
}

void TFmxObject::AddObject(TFmxObject* AObject) {
  // An object that is already a child stays where it is; it is not moved to the end.
  if (!AObject || AObject->FParent == this) return;
  DoAddObject(AObject);
}

void TFmxObject::InsertObject(int32_t Index, TFmxObject* AObject) {
  if (!AObject) return;
  // An index at or past the end appends, and a negative one inserts at the front: with three
  // children, 3 or 9 appends and -2 becomes 0.
  if (Index >= ChildrenCount()) {
    AddObject(AObject);
    return;
  }
  DoInsertObject(Index < 0 ? 0 : Index, AObject);
}

void TFmxObject::RemoveObject(TFmxObject* AObject) {
  // Removing only unlinks: the object is not deleted and lives on without a parent.
  if (AObject && AObject->FParent == this) DoRemoveObject(AObject);
}

void TFmxObject::RemoveObject(int32_t Index) {
  if (Index >= 0 && Index < ChildrenCount()) RemoveObject(FChildren[Index]);
}

void TFmxObject::DoAddObject(TFmxObject* AObject) { InsertChild(ChildrenCount(), AObject); }

void TFmxObject::DoInsertObject(int32_t Index, TFmxObject* AObject) { InsertChild(Index, AObject); }

// Moves AObject under this object at Index. It first leaves its old parent, then the list, parent
// link, indices and update count are put right, and only then are the notices sent, so that hooks
// see a finished tree.
void TFmxObject::InsertChild(int32_t Index, TFmxObject* AObject) {
  // A cycle would leave the walks up the parent chain, such as Root and StyleTreeChanged, without
  // an end.
  if (AObject == this || AObject->IsChild(this))
    throw EInvalidOperation(u"Cannot make an object the parent of itself or of its ancestor");
  IRoot* OldRoot = AObject->Root();
  // Into or out of a holder within one root, the object never leaves its root.
  const bool Quiet = AObject->FParent && (AObject->FParent->FHolder || FHolder) && OldRoot == Root();
  if (AObject->FParent) {
    // The flag tells DoRemoveObject to leave out the pool entry and the notices. It is cleared at
    // once, so that a later ordinary removal is announced.
    AObject->FQuietMove = Quiet;
    AObject->FParent->RemoveObject(AObject);
    AObject->FQuietMove = false;
    if (AObject->FParent) return;  // the old parent kept it
    // The removal has already reported the loss of the old root, so the comparison starts afresh.
    // Moving from window A to window B is told as A to none, then none to B.
    if (!Quiet) OldRoot = AObject->Root();
  }
  // The old parent's hooks may have changed this list.
  if (Index > ChildrenCount()) Index = ChildrenCount();
  FChildren.FItems.insert(FChildren.FItems.begin() + Index, AObject);
  AObject->FParent = this;
  // Only a parentless object searches through its own index, so the one AObject had is of no use
  // below a parent.
  AObject->FStyleNameIndex.reset();
  StyleTreeChanged();
  ResetChildrenIndices(Index);
  // Brings the newcomer to this object's update depth: with FUpdating at 2 it gets two BeginUpdate
  // calls, which DoRemoveObject pays back when it leaves.
  for (int32_t I = 0; I < FUpdating; ++I) AObject->BeginUpdate();
  if (!Quiet) {
    AObject->RemoveFromResourcePool();
    AObject->RootChangedFrom(OldRoot);
  }
  AObject->ParentChanged();
  ChangeChildren();
}

void TFmxObject::DoRemoveObject(TFmxObject* AObject) {
  auto& Items = FChildren.FItems;
  // A child knows its place (a look leaving a full shelf from its end is not searched for).
  const size_t At = size_t(AObject->FIndex);
  auto It = At < Items.size() && Items[At] == AObject ? Items.begin() + std::ptrdiff_t(At)
                                                      : std::find(Items.begin(), Items.end(), AObject);
  if (It == Items.end()) return;
  // Must be read while the parent link still stands; afterwards the old root can no longer be
  // reached.
  IRoot* OldRoot = AObject->Root();
  const int32_t Index = int32_t(It - Items.begin());
  const bool ChildDestroying = AObject->ComponentState().Contains(csDestroying);
  // A control leaving may take a tab order from the middle; a control parent has already
  // seen which one it took.
  if (!AsControlObject() && (AObject->AsControlObject() || ChildDestroying)) FDenseTabOrders = -1;
  Items.erase(It);
  AObject->FParent = nullptr;
  AObject->FIndex = -1;
  StyleTreeChanged();
  ResetChildrenIndices(Index);
  // Gives back the BeginUpdate calls taken from this parent, stopping at zero so that the child's
  // count cannot go negative. The child's DoEndUpdate runs when it reaches zero.
  for (int32_t I = 0; I < FUpdating && AObject->FUpdating > 0; ++I) AObject->EndUpdate();
  // Moving on within its root (InsertChild), the object is told once it has arrived.
  if (!ChildDestroying && !AObject->FQuietMove) {
    AObject->AddToResourcePool();
    AObject->RootChangedFrom(OldRoot);
    AObject->ParentChanged();
  }
  ChangeChildren();
}

// Unlike the destructor, this leaves each child linked while it is deleted: the child's destructor
// takes it out through RemoveObject, with the hooks, and that is what shortens the list and ends
// the loop.
void TFmxObject::DeleteChildren() {
  while (!FChildren.FItems.empty()) delete FChildren.FItems.back();
}

// True for a descendant at any depth. The walk starts at AObject's parent, so an object is not its
// own child, and InsertChild tests for that case separately.
bool TFmxObject::IsChild(const TFmxObject* AObject) const {
  for (const TFmxObject* P = AObject ? AObject->FParent : nullptr; P; P = P->FParent)
    if (P == this) return true;
  return false;
}

void TFmxObject::BringToFront() {
  if (FParent) FParent->BringChildToFront(this);
}

void TFmxObject::SendToBack() {
  if (FParent) FParent->SendChildToBack(this);
}

void TFmxObject::BringChildToFront(TFmxObject* Child) {
  if (Child && Child->FParent == this) Child->SetIndex(ChildrenCount() - 1);
}

void TFmxObject::SendChildToBack(TFmxObject* Child) {
  if (Child && Child->FParent == this) Child->SetIndex(0);
}

// Past the equality test, a null Value means FParent is set, so the call through it is valid.
void TFmxObject::SetParent(TFmxObject* Value) {
  assert(!FHolder && "a holder moves with SetHolderParent");
  if (Value == FParent) return;
  if (Value)
    Value->AddObject(this);
  else
    FParent->RemoveObject(this);
}

// Links a holder upwards only: it can reach its parent and root, but is not in the parent's child
// list. Hence it has no index there, and its destructor merely drops the link. No root change is
// announced, so children already inside would not hear of it.
void TFmxObject::SetHolderParent(TFmxObject* AParent) {
  assert((FHolder || !FParent) && "a holder is parentless to begin with");
  assert(FChildren.FItems.empty() && "a holder changes its parent while empty");
  FParent = AParent;
  FHolder = AParent != nullptr;
  FStyleNameIndex.reset();
  if (FHolder)
    RemoveFromResourcePool();
  else
    AddToResourcePool();
}

namespace {

// Controls, animations and effects are never roots: the type search, a cross cast that
// walks the whole class tree, is left for the other objects (a restyled row's look holds
// controls and animations only).
// A plain TFmxObject (a holder such as a list's shelf of spare looks) is not one either.
bool MayBeRoot(TFmxObject* O) {
  return !O->AsControlObject() && !O->AsAnimationObject() && !O->AsEffectObject() && typeid(*O) != typeid(TFmxObject);
}

// O as a root, or null. The cast answers the same for every object of one class, so the
// class last asked about on this thread is kept with its answer (where its root part
// sits): a row's look asks many times a page, nearly always of the same window.
IRoot* AsRoot(TFmxObject* O) {
  struct TKept {
    const std::type_info* Class = nullptr;
    bool IsRoot = false;
    std::ptrdiff_t Offset = 0;
  };
  thread_local TKept Kept;
  const std::type_info* Class = &typeid(*O);
  // A different class only costs a fresh cast, which replaces the kept answer; "not a root" is
  // kept as well.
  if (Class != Kept.Class) {
    IRoot* R = dynamic_cast<IRoot*>(O);
    // The distance from the object to its IRoot part is the same throughout one class. If that
    // part lies 64 bytes in, the next object of the class gets its root pointer by adding 64,
    // without a cast.
    Kept = {Class, R != nullptr, R ? reinterpret_cast<char*>(R) - reinterpret_cast<char*>(O) : 0};
    return R;
  }
  return Kept.IsRoot ? reinterpret_cast<IRoot*>(reinterpret_cast<char*>(O) + Kept.Offset) : nullptr;
}

}  // namespace

// Gives the nearest root, beginning with the object itself, so a root is its own root. Holders are
// passed through by their parent link; null means no root above.
IRoot* TFmxObject::Root() const {
  for (const TFmxObject* P = this; P; P = P->FParent) {
    auto* O = const_cast<TFmxObject*>(P);
    if (!MayBeRoot(O)) continue;
    if (auto* R = AsRoot(O)) return R;
  }
  return nullptr;
}

// Value is the place the object ends up at, clamped to the list. In A B C D, moving D to 1 erases
// slot 3 and inserts at 1, giving A D B C.
void TFmxObject::SetIndex(int32_t Value) {
  if (!FParent || FHolder) return;
  auto& Items = FParent->FChildren.FItems;
  const int32_t Count = int32_t(Items.size());
  if (Value < 0) Value = 0;
  if (Value >= Count) Value = Count - 1;
  if (Value == FIndex) return;
  const int32_t Old = FIndex;
  // FIndex is used without a check: were it stale, a sibling would be erased and this object
  // listed twice. ResetChildrenIndices must therefore follow each change to the list.
  Items.erase(Items.begin() + Old);
  Items.insert(Items.begin() + Value, this);
  // A mere change of order counts, because a name lookup answers with the first match in tree
  // order.
  FParent->StyleTreeChanged();
  // Places before the lower of the two positions did not shift, so renumbering starts there.
  FParent->ResetChildrenIndices(std::min(Old, Value));
  ChangeOrder();
}

void TFmxObject::ResetChildrenIndices(int32_t From) {
  for (int32_t I = From < 0 ? 0 : From; I < ChildrenCount(); ++I) FChildren.FItems[size_t(I)]->FIndex = I;
}

void TFmxObject::RootChangedFrom(IRoot* OldRoot) {
  if (Root() != OldRoot) NotifyRootChanged(this);
}

// Tells an object before its children, down the child lists. Holders are not in those lists and so
// are not reached from their parent.
void TFmxObject::NotifyRootChanged(TFmxObject* AObject) {
  AObject->DoRootChanged();
  for (TFmxObject* Child : AObject->FChildren)
    // A root's subtree keeps it as its root.
    if (!MayBeRoot(Child) || !AsRoot(Child)) NotifyRootChanged(Child);
}

void TFmxObject::SetStyleName(const String& Value) {
  if (Value == FStyleName) return;
  // Leaving and rejoining the pool drops an object whose new name is empty, and makes a renamed
  // one the newest, which the pool search meets first.
  RemoveFromResourcePool();
  FStyleName = Value;
  StyleTreeChanged();
  AddToResourcePool();
}

void TFmxObject::AddToResourcePool() {
  if (!FStyleName.empty() && !FParent && !ComponentState().Contains(csDestroying)) AddResource(this);
}

void TFmxObject::RemoveFromResourcePool() { RemoveResource(this); }

namespace {

// Looks depth first: a child, then everything below it, then its next sibling. A match deep inside
// the first child thus beats one directly under Parent further on. Parent's own name is not
// tested.
TFmxObject* FindStyleChild(TFmxObject* Parent, const String& AStyleLookup) {
  for (TFmxObject* Child : Parent->Children()) {
    if (SameText(Child->StyleName(), AStyleLookup)) return Child;
    if (TFmxObject* Found = FindStyleChild(Child, AStyleLookup)) return Found;
  }
  return nullptr;
}

}  // namespace

// The first descendant of each style name, without regard to ASCII case as SameText
// compares names. The keys are the objects' own names: the index is dropped before any of
// them changes.
struct TFmxObject::TStyleNameIndex {
  // Made by the first search after a change, filled by the second: a tree searched once
  // between changes costs no more than the walk.
  bool Filled = false;
  std::unordered_map<std::u16string_view, TFmxObject*, TSameTextHash, TSameTextEqual> ByName;

  // Visits the tree in the same order as FindStyleChild and keeps the first object per name, so
  // that the index and the walk give the same answer. Change both together.
  void Fill(const TFmxObject* Parent) {
    for (TFmxObject* Child : Parent->Children()) {
      if (!Child->StyleName().empty()) ByName.emplace(Child->StyleName(), Child);  // the first stays
      Fill(Child);
    }
  }
};

void TFmxObject::StyleTreeChanged() {
  // The index lives on the topmost object, so one reset there covers the whole tree.
  TFmxObject* Top = this;
  while (Top->FParent) Top = Top->FParent;
  Top->FStyleNameIndex.reset();
}

TFmxObject* TFmxObject::FindStyleChildNamed(const String& AStyleLookup) {
  // An object with a parent is not told of changes below it, since StyleTreeChanged resets only
  // the top; it must walk its subtree each time.
  if (FParent || ComponentState().Contains(csDestroying)) return FindStyleChild(this, AStyleLookup);
  if (!FStyleNameIndex) {
    FStyleNameIndex = std::make_unique<TStyleNameIndex>();
    return FindStyleChild(this, AStyleLookup);
  }
  if (!FStyleNameIndex->Filled) {
    FStyleNameIndex->Fill(this);
    FStyleNameIndex->Filled = true;
  }
  const auto It = FStyleNameIndex->ByName.find(std::u16string_view(AStyleLookup));
  return It == FStyleNameIndex->ByName.end() ? nullptr : It->second;
}

// With Clone the caller receives a new object without owner or parent; otherwise the result is the
// one still in the tree and must not be freed as a copy.
TFmxObject* TFmxObject::FindStyleResource(const String& AStyleLookup, bool Clone) {
  if (AStyleLookup.empty()) return nullptr;
  TFmxObject* Found = FindStyleChildNamed(AStyleLookup);
  if (Found && Clone) return Found->Clone(nullptr);
  return Found;
}

// Tries a direct property copy first and falls back to writing the object as text and reading it
// into a new instance. The result has no parent; it belongs to AOwner, or to the caller when
// AOwner is null.
TFmxObject* TFmxObject::Clone(TComponent* AOwner) {
  TPersistentClass Class = ClassTypeOf(this);
  if (!Class || !Class->HasFactory())
    throw EInvalidOperation(u"Cannot clone an object of a class that is not registered");
  // Straight from the published properties where that makes what the text would.
  if (TComponent* Copy = CopyComponentDirect(this)) {
    auto* Result = dynamic_cast<TFmxObject*>(Copy);
    if (!Result) {
      delete Copy;
      throw EInvalidOperation(u"Cannot clone an object of a class that is not registered");
    }
    if (AOwner) AOwner->InsertComponent(Result);
    return Result;
  }
  // Written without its name, so that the copy does not take it (nor clash in AOwner).
  const String SaveName = Name();
  String Text;
  ChangeName(String());
  try {
    // Writing may throw, so the name is put back on both ways out; the source must not stay
    // nameless.
    Text = ComponentToText(this);
  } catch (...) {
    ChangeName(SaveName);
    throw;
  }
  ChangeName(SaveName);
  // Held by a smart pointer until the text has been read, so a failed read frees the half-filled
  // copy.
  std::unique_ptr<TPersistent> Made(Class->Create(nullptr));
  auto* Result = dynamic_cast<TFmxObject*>(Made.get());
  if (!Result) throw EInvalidOperation(u"Cannot clone an object of a class that is not registered");
  ReadComponentFromText(Text, Result);
  Made.release();
  if (AOwner) AOwner->InsertComponent(Result);
  return Result;
}

void TFmxObject::AddFreeNotify(IFreeNotification* AObject) {
  // Add refuses a listener it already has, so each pair has one entry on either side and one
  // RemoveFreeNotify clears both.
  if (!AObject || !FNotifyList.Add(AObject)) return;
  // A row listens to its look from each restyle: the virtual answer, not a cross cast.
  if (TFmxObject* Obj = AObject->FreeNotificationObject()) Obj->FNotifiedBy.push_back(this);
}

void TFmxObject::RemoveFreeNotify(IFreeNotification* AObject) {
  if (!AObject || !FNotifyList.Remove(AObject)) return;
  if (TFmxObject* Obj = AObject->FreeNotificationObject()) {
    auto& Back = Obj->FNotifiedBy;
    Back.erase(std::remove(Back.begin(), Back.end(), this), Back.end());
  }
}

void TFmxObject::BeginUpdate() {
  ++FUpdating;
  for (TFmxObject* Child : FChildren) Child->BeginUpdate();
}

void TFmxObject::EndUpdate() {
  assert(FUpdating > 0 && "EndUpdate without BeginUpdate");
  if (FUpdating <= 0) return;
  // Children finish first, so by the time this object's DoEndUpdate runs at depth zero, its
  // children have already left this update level.
  for (TFmxObject* Child : FChildren) Child->EndUpdate();
  --FUpdating;
  if (FUpdating == 0) DoEndUpdate();
}

void TFmxObject::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  TComponent::GetChildren(Proc, Root);
  for (TFmxObject* Child : FChildren)
    if (Child->Stored()) Proc(Child);
}

void TFmxObject::SetChildOrder(TComponent* Child, int32_t Order) {
  if (auto* C = dynamic_cast<TFmxObject*>(Child); C && C->FParent == this) C->SetIndex(Order);
}

void TFmxObject::SetParentComponent(TComponent* Value) {
  // A null or foreign parent component is ignored, so this call cannot detach the object.
  if (auto* P = dynamic_cast<TFmxObject*>(Value)) SetParent(P);
}

void TFmxObject::Loaded() {
  TComponent::Loaded();
  AddToResourcePool();
}

// ===========================================================================
// TBounds, TPosition
// ===========================================================================

TBounds::TBounds(const TRectF& ADefaultValue)
    : FLeft(ADefaultValue.Left),
      FTop(ADefaultValue.Top),
      FRight(ADefaultValue.Right),
      FBottom(ADefaultValue.Bottom),
      FDefaultValue(ADefaultValue) {}

void TBounds::Assign(TPersistent* Source) {
  if (auto* Src = dynamic_cast<TBounds*>(Source)) {
    SetRect(Src->Rect());
    return;
  }
  TPersistent::Assign(Source);
}

// Makes the setter and the storage test for one edge. Both use the same tolerance, so an edge
// within it of its default is not stored.
#define LMR_BOUNDS_SETTER(Name, Field)                    \
  void TBounds::Set##Name(float Value) {                  \
    if (SameValue(Field, Value, PositionEpsilon)) return; \
    Field = Value;                                        \
    DoChange();                                           \
  }                                                       \
  bool TBounds::Store##Name() const { return !SameValue(Field, FDefaultValue.Name, PositionEpsilon); }
LMR_BOUNDS_SETTER(Left, FLeft)
LMR_BOUNDS_SETTER(Top, FTop)
LMR_BOUNDS_SETTER(Right, FRight)
LMR_BOUNDS_SETTER(Bottom, FBottom)
#undef LMR_BOUNDS_SETTER

void TBounds::SetRect(const TRectF& Value) {
  // The four edges are compared together and written before the one change event, so a handler
  // never sees a half-updated rectangle.
  if (SameValue(FLeft, Value.Left, PositionEpsilon) && SameValue(FTop, Value.Top, PositionEpsilon) &&
      SameValue(FRight, Value.Right, PositionEpsilon) && SameValue(FBottom, Value.Bottom, PositionEpsilon))
    return;
  FLeft = Value.Left;
  FTop = Value.Top;
  FRight = Value.Right;
  FBottom = Value.Bottom;
  DoChange();
}

bool TBounds::Equals(const TBounds& Other) const {
  return SameValue(FLeft, Other.FLeft, PositionEpsilon) && SameValue(FTop, Other.FTop, PositionEpsilon) &&
         SameValue(FRight, Other.FRight, PositionEpsilon) && SameValue(FBottom, Other.FBottom, PositionEpsilon);
}

bool TBounds::Empty() const {
  // Empty means that all four edges are near zero, not that the area is: 10, 10, 10, 10 is not
  // empty.
  return SameValue(FLeft, 0.f, PositionEpsilon) && SameValue(FTop, 0.f, PositionEpsilon) &&
         SameValue(FRight, 0.f, PositionEpsilon) && SameValue(FBottom, 0.f, PositionEpsilon);
}

void TBounds::DoChange() {
  if (OnChange) OnChange(this);
}

TPosition::TPosition(const TPointF& ADefaultValue)
    : FX(ADefaultValue.X), FY(ADefaultValue.Y), FDefaultValue(ADefaultValue) {}

void TPosition::Assign(TPersistent* Source) {
  if (auto* Src = dynamic_cast<TPosition*>(Source)) {
    SetPoint(Src->Point());
    return;
  }
  TPersistent::Assign(Source);
}

void TPosition::SetX(float Value) { SetPoint(TPointF(Value, FY)); }

void TPosition::SetY(float Value) { SetPoint(TPointF(FX, Value)); }

void TPosition::SetPoint(const TPointF& Value) {
  const bool XChanged = !SameValue(FX, Value.X, PositionEpsilon);
  const bool YChanged = !SameValue(FY, Value.Y, PositionEpsilon);
  if (!XChanged && !YChanged) return;
  // Both coordinates are settled before any handler runs. Going from (5, 2) to (5.0004, 3) leaves
  // X at 5 and fires OnChangeY, then OnChange, but not OnChangeX.
  if (XChanged) FX = Value.X;
  if (YChanged) FY = Value.Y;
  if (XChanged) DoChangeX();
  if (YChanged) DoChangeY();
  DoChange();
}

bool TPosition::Empty() const { return SameValue(FX, 0.f, PositionEpsilon) && SameValue(FY, 0.f, PositionEpsilon); }

bool TPosition::StoreX() const { return !SameValue(FX, FDefaultValue.X, PositionEpsilon); }

bool TPosition::StoreY() const { return !SameValue(FY, FDefaultValue.Y, PositionEpsilon); }

void TPosition::DoChange() {
  if (OnChange) OnChange(this);
}

void TPosition::DoChangeX() {
  if (OnChangeX) OnChangeX(this);
}

void TPosition::DoChangeY() {
  if (OnChangeY) OnChangeY(this);
}

// ===========================================================================
// TTimer
// ===========================================================================

TTimer::TTimer(TComponent* AOwner) : TFmxObject(AOwner) {}

TTimer::~TTimer() {
  FOnTimer = nullptr;
  FEnabled = false;
  // The platform timer's callback holds this object's address, so it must be destroyed before the
  // object goes.
  KillTimer();
}

void TTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetInterval(uint32_t Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent Value) {
  FOnTimer = std::move(Value);
  UpdateTimer();
}

void TTimer::Loaded() {
  TFmxObject::Loaded();
  UpdateTimer();
}

void TTimer::KillTimer() {
  if (FHandle == 0) return;
  // The handle goes back to the service that issued it, kept since creation, even if another
  // service is current by now.
  FTimerService->DestroyTimer(FHandle);
  FHandle = 0;
  FTimerService = nullptr;
}

void TTimer::UpdateTimer() {
  // The old timer always goes first, so a change of interval or handler starts the waiting period
  // again from zero.
  KillTimer();
  const TComponentState State = ComponentState();
  // While loading, properties arrive one by one, so no timer is made until Loaded calls here again
  // with the full settings.
  if (!FEnabled || FInterval == 0 || !FOnTimer || State.Contains(csDesigning) || State.Contains(csLoading) ||
      State.Contains(csDestroying))
    return;
  Ref<IFMXTimerService> Service = TPlatformServices::Current().GetPlatformService<IFMXTimerService>();
  if (!Service) throw EUnsupportedPlatformService(u"Unsupported platform service: IFMXTimerService");
  // The service takes a signed interval: 3000000000 would turn negative in the conversion, so it
  // is capped at 2147483647.
  const int32_t Interval = FInterval > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(FInterval);
  FHandle = Service->CreateTimer(Interval, [this] { Timer(); });
  FTimerService = std::move(Service);
}

void TTimer::Timer() {
  // A tick already queued when the timer stopped is dropped.
  if (FEnabled && FHandle != 0) DoOnTimer();
}

void TTimer::DoOnTimer() {
  if (FOnTimer) FOnTimer(this);
}

void RegisterFmxTypesClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the work, so a repeated call returns at once and nothing is published twice.
  Done = true;
  Publish<TFmxObject, TComponent>().Str(u"StyleName", &TFmxObject::StyleName, &TFmxObject::SetStyleName);
  Publish<TBounds, TPersistent>()
      .Float(u"Left", &TBounds::Left, &TBounds::SetLeft)
      .Stored(&TBounds::StoreLeft)
      .Float(u"Top", &TBounds::Top, &TBounds::SetTop)
      .Stored(&TBounds::StoreTop)
      .Float(u"Right", &TBounds::Right, &TBounds::SetRight)
      .Stored(&TBounds::StoreRight)
      .Float(u"Bottom", &TBounds::Bottom, &TBounds::SetBottom)
      .Stored(&TBounds::StoreBottom);
  // Each Stored test applies to the property named just before it, so the order in these chains
  // matters.
  Publish<TPosition, TPersistent>()
      .Float(u"X", &TPosition::X, &TPosition::SetX)
      .Stored(&TPosition::StoreX)
      .Float(u"Y", &TPosition::Y, &TPosition::SetY)
      .Stored(&TPosition::StoreY);
  Publish<TTimer, TFmxObject>()
      .Ordinal(u"Enabled", &TTimer::Enabled, &TTimer::SetEnabled, true)
      .Ordinal(u"Interval", &TTimer::Interval, &TTimer::SetInterval, uint32_t(1000))
      .Event(u"OnTimer", &TTimer::FOnTimer);
  RegisterClass<TFmxObject>(u"TFmxObject");
  RegisterClass<TTimer>(u"TTimer");
}
