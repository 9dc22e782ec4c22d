#include "KV.StyleResource.FMX.h"

#include <mutex>

#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "FMX.Controls.h"
#include "FMX.Layouts.h"
#include "FMX.Styles.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.PictureHelper.h"
#include "KV.PictureHelperObject.FMX.h"
#include "KV.StyleResourceObject.FMX.h"
#include "KV.StyleResourceSelector.FMX.h"
#include "LmrStreams_uses.h"
#include "System.SysUtils.h"

namespace {

// The classes a style's elements are made of, told apart by their exact class first:
// resolving runs during painting, and dynamic_cast of a miss walks the whole hierarchy.
enum class TElementKind : uint8_t { None, Layout, Brush, Alias, Picture, Other };

TElementKind KindOf(TFmxObject* O) {
  if (!O) return TElementKind::None;
  // The type_info objects' addresses: equal for the same class in one program, and an
  // unequal pair only costs the dynamic_casts below (type_info's == would compare the
  // names of every mismatch).
  const std::type_info* T = &typeid(*O);
  if (T == &typeid(TLayout)) return TElementKind::Layout;
  if (T == &typeid(TBrushObject)) return TElementKind::Brush;
  if (T == &typeid(TkvStyleResourceObject)) return TElementKind::Alias;
  if (T == &typeid(TkvPictureHelperObject)) return TElementKind::Picture;
  if (dynamic_cast<TLayout*>(O)) return TElementKind::Layout;
  if (dynamic_cast<TBrushObject*>(O)) return TElementKind::Brush;
  if (dynamic_cast<TkvStyleResourceObject*>(O)) return TElementKind::Alias;
  if (dynamic_cast<TkvPictureHelperObject*>(O)) return TElementKind::Picture;
  return TElementKind::Other;
}

// ---------------------------------------------------------------------------
// The index of the style search
// ---------------------------------------------------------------------------

// Style names are compared without regard to ASCII case (TSameTextHash, TSameTextEqual);
// a name with other characters goes to the class library's search.

bool IsAscii(const String& Name) {
  for (char16_t C : Name)
    if (C >= 0x80) return false;
  return true;
}

// Guards the index, which is built lazily: text-rendering threads read colours by style
// name (their renderers' defaults) while the main thread reads and drops the index.
std::recursive_mutex& IndexLock() {
  static std::recursive_mutex* L = new std::recursive_mutex;
  return *L;
}

// The first object of each style name in the order of TStyleManager::FindStyleResource,
// built on first use after a style change. Every indexed object is watched: when one is
// freed the whole index goes (the others are still alive at that moment).
class TStyleIndex : public TObject, public IFreeNotification {
 public:
  TStyleIndex() {
    TMessageManager::DefaultManager().SubscribeToMessage<TStyleChangedMessage>(
        [this](TObject*, TMessageBase*) { Drop(nullptr); });
  }
  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }

  TFmxObject* Find(const String& Name) {
    if (Name.empty()) return nullptr;
    std::lock_guard<std::recursive_mutex> G(IndexLock());
    if (!FBuilt) Build();
    auto It = FMap.find(Name);
    if (It != FMap.end()) return It->second;
    return IsAscii(Name) ? nullptr : TStyleManager::FindStyleResource(Name);
  }

  void FreeNotification(TObject* AObject) override { Drop(AObject); }

 private:
  void Build() {
    FBuilt = true;
    TFmxObject* Active = TStyleManager::ActiveStyle();
    TFmxObject* Platform = TStyleManager::PlatformStyle();
    for (TFmxObject* Style : TStyleManager::MergedStyles()) AddTree(Style);
    AddTree(Active);
    if (Platform != Active) AddTree(Platform);
  }

  // The descendants depth first, each object before its children.
  void AddTree(TFmxObject* Root) {
    for (TFmxObject* Child : Root->Children()) {
      const String& Name = Child->StyleName();
      if (!Name.empty() && IsAscii(Name)) {
        if (FMap.emplace(Name, Child).second) {
          Child->AddFreeNotify(this);
          FWatched.push_back(Child);
        }
      }
      AddTree(Child);
    }
  }

  void Drop(TObject* Freed) {
    std::lock_guard<std::recursive_mutex> G(IndexLock());
    for (TFmxObject* O : FWatched)
      if (O != Freed) O->RemoveFreeNotify(this);
    FWatched.clear();
    FMap.clear();
    FBuilt = false;
  }

  bool FBuilt = false;
  std::unordered_map<String, TFmxObject*, TSameTextHash, TSameTextEqual> FMap;
  std::vector<TFmxObject*> FWatched;
};

// Lives as long as the process, like the styles it indexes.
TStyleIndex& Index() {
  static TStyleIndex* I = new TStyleIndex;
  return *I;
}

TFmxObject* FindChildByStyleName(TFmxObject* Parent, std::u16string_view Name) {
  for (TFmxObject* Child : Parent->Children())
    if (Child->StyleName() == Name) return Child;
  return nullptr;
}

bool IsResourceItem(TFmxObject* O) {
  TElementKind K = KindOf(O);
  return K == TElementKind::Brush || K == TElementKind::Alias || K == TElementKind::Picture;
}

}  // namespace

const char16_t* const SKitStyleResource = u"kvstyles";

namespace {

// Moves the styles of a further built-in stream into the book's style.
void AppendKitStyles(TStyleBook* Book, const String& AResourceName) {
  std::unique_ptr<TFmxObject> Extra = TStyleStreaming::LoadFromResource(AResourceName);
  TFmxObject* Style = Book->Style();
  if (!Extra || !Style) return;
  // The read objects belong to the stream's root: they change owner as well as parent.
  while (Extra->ComponentCount() > 0) {
    TComponent* C = Extra->Components(Extra->ComponentCount() - 1);
    Extra->RemoveComponent(C);
    Style->InsertComponent(C);
  }
  std::vector<TFmxObject*> Children(Extra->Children().begin(), Extra->Children().end());
  for (TFmxObject* Child : Children) Child->SetParent(Style);
  TStyleManager::MergedStyleChanged(Style);
}

}  // namespace

TStyleBook* CreateKitStyleBook(TComponent* AOwner) {
  LmrRegisterStreams_uses();
  RegisterKVStyleResourceClasses();
  // The forms' styles take their colours through selectors.
  RegisterKVStyleResourceSelectorClasses();
  auto* Book = new TStyleBook(AOwner);
  Book->SetUseStyleManager(true);
  Book->LoadFromResource(SKitStyleResource);
  // The styles of the kit's forms, frames and containers live in a stream of their own.
  AppendKitStyles(Book, u"kvforms");
  return Book;
}

TFmxObject* kvFindStyleResource(const String& AStyleLookup) { return Index().Find(AStyleLookup); }

TFmxObject* kvFindSchemeElement(const String& AStyleLookup) {
  TFmxObject* E = kvFindStyleResource(AStyleLookup);
  if (KindOf(E) != TElementKind::Layout) return E;
  TFmxObject* Variant = FindChildByStyleName(E, InterfaceColorName());
  return Variant ? Variant : E;
}

TFmxObject* kvResolveStyleElement(const String& AStyleLookup, const String& AStyleState) {
  if (AStyleLookup.empty()) return nullptr;
  TFmxObject* E = kvFindSchemeElement(AStyleLookup);
  if (AStyleState.empty() || KindOf(E) != TElementKind::Layout) return E;
  std::u16string_view Name = AStyleState;
  while (true) {
    if (TFmxObject* Found = FindChildByStyleName(E, Name)) return Found;
    if (Name == u"normal") return E;
    if (Name == u"hotdown")
      Name = u"hot";
    else if (Name == u"hotselected")
      Name = u"selected";
    else if (Name == u"selected" && AStyleState == u"hotselected")
      Name = u"hot";
    else
      Name = u"normal";
  }
}

TAlphaColor StyleObjectColor(TFmxObject* AObject) {
  TBrush* B = StyleObjectBrush(AObject);
  return B ? B->Color() : 0;
}

TBrush* StyleObjectBrush(TFmxObject* AObject) {
  switch (KindOf(AObject)) {
    case TElementKind::Brush: return static_cast<TBrushObject*>(AObject)->Brush();
    case TElementKind::Alias: return static_cast<TkvStyleResourceObject*>(AObject)->StyleResource()->Brush();
    default: return nullptr;
  }
}

TkvPictureHelper* StyleObjectPictureHelper(TFmxObject* AObject) {
  switch (KindOf(AObject)) {
    case TElementKind::Picture: return static_cast<TkvPictureHelperObject*>(AObject)->PictureHelper();
    case TElementKind::Alias: return static_cast<TkvStyleResourceObject*>(AObject)->StyleResource()->PictureHelper();
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// TkvStyleResource
// ---------------------------------------------------------------------------

TkvStyleResource::TkvStyleResource() {
  FStyleChangedId = TMessageManager::DefaultManager().SubscribeToMessage<TStyleChangedMessage>(
      [this](TObject*, TMessageBase*) { DropItem(); });
}

TkvStyleResource::~TkvStyleResource() {
  TMessageManager::DefaultManager().Unsubscribe<TStyleChangedMessage>(FStyleChangedId);
  SetStyleResourceItem(nullptr);
}

void TkvStyleResource::CheckScheme() {
  const uint64_t G = InterfaceColorGeneration();
  if (G == FSchemeGeneration) return;
  FSchemeGeneration = G;
  DropItem();
}

void TkvStyleResource::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TkvStyleResource*>(Source)) {
    S->CheckScheme();
    CheckScheme();
    FLastStyleLookup = S->FLastStyleLookup;
    SetStyleResourceItem(S->FStyleResourceItem);
    SetStyleLookup(S->FStyleLookup);
    return;
  }
  TInterfacedPersistent::Assign(Source);
}

void TkvStyleResource::SetStyleLookup(const String& Value) {
  if (Value == FStyleLookup) return;
  FStyleLookup = Value;
  SetStyleResourceItem(nullptr);
  DoChanged();
}

void TkvStyleResource::SetStyleResourceItem(TFmxObject* Value) {
  CheckScheme();  // an item given now belongs to the scheme now active
  if (Value == FStyleResourceItem) return;
  if (FStyleResourceItem) FStyleResourceItem->RemoveFreeNotify(this);
  FStyleResourceItem = Value;
  FItemBrush = nullptr;
  if (!Value) {
    FLastStyleLookup.clear();
    FLastStyleStateLookup.clear();
    FValidStates = TkvStyleStates();
    return;
  }
  if (IsResourceItem(Value)) {
    if (FStyleLookup.empty()) FStyleLookup = Value->StyleName();
    Value->AddFreeNotify(this);
    if (KindOf(Value) == TElementKind::Brush) FItemBrush = static_cast<TBrushObject*>(Value)->Brush();
  } else {
    // Not a value: nothing held, and the remembered lookup keeps it from being tried again.
    FStyleResourceItem = nullptr;
  }
}

void TkvStyleResource::DropItem() {
  SetStyleResourceItem(nullptr);
  // Also when no item was held: a lookup that found nothing in the old style or scheme may
  // find something now (a control made before its style book loaded).
  FLastStyleLookup.clear();
  FLastStyleStateLookup.clear();
  FValidStates = TkvStyleStates();
}

void TkvStyleResource::FreeNotification(TObject* AObject) {
  if (AObject != FStyleResourceItem) return;
  FStyleResourceItem = nullptr;  // being freed: no RemoveFreeNotify on it
  FItemBrush = nullptr;
  FLastStyleLookup.clear();
  FLastStyleStateLookup.clear();
  FValidStates = TkvStyleStates();
  DoChanged();
}

void TkvStyleResource::DoChanged() {
  if (OnChanged) OnChanged(this);
}

void TkvStyleResource::Resolve() {
  CheckScheme();
  if (FStyleResourceItem || FStyleLookup.empty() || FStyleLookup == FLastStyleLookup) return;
  FLastStyleLookup = FStyleLookup;
  SetStyleResourceItem(kvResolveStyleElement(FStyleLookup, FStyleState));
}

TkvStyleStates TkvStyleResource::ValidStates() {
  CheckScheme();
  if (FStyleLookup.empty() || FStyleLookup == FLastStyleStateLookup) return FValidStates;
  FLastStyleStateLookup = FStyleLookup;
  FValidStates = TkvStyleStates();
  TFmxObject* E = kvFindSchemeElement(FStyleLookup);
  if (KindOf(E) == TElementKind::Layout)
    for (int32_t I = 0; I < StyleStateCount; ++I)
      if (FindChildByStyleName(E, StyleStateName(TkvStyleState(I)))) FValidStates.Include(TkvStyleState(I));
  return FValidStates;
}

TAlphaColor TkvStyleResource::ColorSlow() {
  Resolve();  // a brush of another scheme is dropped first
  return FItemBrush ? FItemBrush->Color() : StyleObjectColor(FStyleResourceItem);
}

TBrush* TkvStyleResource::Brush() {
  Resolve();
  return StyleObjectBrush(FStyleResourceItem);
}

TkvPictureHelper* TkvStyleResource::PictureHelper() {
  Resolve();
  return StyleObjectPictureHelper(FStyleResourceItem);
}

TAlphaColor TkvStyleResource::GetColor(const String& AStyleLookup, const String& AStyleState) {
  std::lock_guard<std::recursive_mutex> G(IndexLock());
  return StyleObjectColor(kvResolveStyleElement(AStyleLookup, AStyleState));
}

TAlphaColor TkvStyleResource::GetColor(const String& AStyleLookup, TkvStyleState AStyleState) {
  return GetColor(AStyleLookup, StyleStateName(AStyleState));
}
