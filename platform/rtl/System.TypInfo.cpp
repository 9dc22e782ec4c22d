/*
 * Describes the published properties, events and methods of C++ classes at run time, and reads and
 * writes them by name or by descriptor. One registry holds type descriptions; another maps C++
 * types to published classes, which are linked to their parents. A call by name finds the object's
 * nearest published class, walks up its parents to the descriptor, checks that the descriptor fits
 * and calls the getter or setter stored in it. Answers are cached per thread, per class and per
 * path. Two counters that only go up, one for classes and one for properties, tell those caches
 * when an answer is out of date.
 */
#include "System.TypInfo.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

namespace {

const char16_t* const SUnknownProperty = u"Property %s does not exist";
const char16_t* const SReadOnlyProperty = u"Property is read-only";
const char16_t* const SInvalidPropertyType = u"Invalid property type: %s";
const char16_t* const SInvalidPropertyElement = u"Invalid property element: %s";

TTypeInfo* NewInfo(TTypeKind Kind, const String& Name) {
  auto* T = new TTypeInfo();  // lives for the whole process
  T->Kind = Kind;
  T->Name = Name;
  return T;
}

TTypeInfo* FloatInfo(const String& Name, TFloatType FT) {
  TTypeInfo* T = NewInfo(tkFloat, Name);
  T->FloatType = FT;
  return T;
}

// Owns its type descriptions through unique_ptr, so the pointers handed out stay good when a map
// rehashes or the vector grows.
struct TTypeRegistry {
  std::unordered_map<String, std::unique_ptr<TTypeInfo>> Enums;
  std::unordered_map<String, std::unique_ptr<TTypeInfo>> Integers;
  struct TConsts {
    TIdentToInt IdentToInt;
    TIntToIdent IntToIdent;
  };
  // Keyed by the address of the description, not by its name: a lookup must pass the same
  // TTypeInfo that was registered.
  std::unordered_map<const TTypeInfo*, TConsts> Consts;
  std::unordered_map<const TTypeInfo*, std::unique_ptr<TTypeInfo>> Sets;
  std::vector<std::unique_ptr<TTypeInfo>> Classes;

  static TTypeRegistry& Instance() {
    static TTypeRegistry R;
    return R;
  }
};

// The published classes by C++ type, and the answer for each dynamic type asked about.
struct TPublishedRegistry {
  std::vector<std::unique_ptr<TPublishedClass>> Classes;
  std::unordered_map<std::type_index, TPublishedClass*> ByType;
  // Guards Classes and ByType: streams are read on many threads while a class may still
  // be published.
  std::shared_mutex Lock;
  // Bumped by each class published: every thread's answers for types seen before are
  // dropped then, as a new class may be nearer.
  std::atomic<uint64_t> Generation{1};

  static TPublishedRegistry& Instance();
};

void PublishRtlClasses();

TPublishedRegistry& TPublishedRegistry::Instance() {
  static TPublishedRegistry* R = new TPublishedRegistry();  // lives for the whole process
  // The library's own classes, once; publishing them comes back here.
  static bool Published = false;
  if (!Published) {
    // Set before the call, not after: publishing the library's classes enters Instance again, and
    // with the flag still false that would recurse without end.
    Published = true;
    PublishRtlClasses();
  }
  return *R;
}

// Cuts every character up to and including the space, so tabs and line ends go too. Text of blanks
// only gives an empty string.
String TrimBlanks(const String& S) {
  size_t B = 0, E = S.size();
  while (B < E && S[B] <= u' ') ++B;
  while (E > B && S[E - 1] <= u' ') --E;
  return S.substr(B, E - B);
}

bool IsOrdinalKind(TTypeKind K) {
  return K == tkInteger || K == tkChar || K == tkEnumeration || K == tkSet || K == tkWChar || K == tkInt64;
}

[[noreturn]] void RaiseType(const TPropInfo* P) {
  throw EPropertyConvertError(Format(SInvalidPropertyType, {P->PropType ? P->PropType->Name : String()}));
}

// For the calls by name, which need a descriptor. A null Instance ends in the same exception as an
// unknown name, since GetPropInfo returns null for both.
const TPropInfo* Require(const TObject* Instance, const String& PropName) {
  const TPropInfo* P = GetPropInfo(Instance, PropName);
  if (!P) throw EPropertyError(Format(SUnknownProperty, {PropName}));
  return P;
}

}  // namespace

// The bound method names live in the persistent itself, so they go when it goes.
struct TBoundMethodsAccess {
  // Null when the object is null or not a TPersistent; callers then have nowhere to keep a name.
  // In each pair the first pointer is the event's TPropInfo and the second the bound TMethodInfo.
  static std::vector<std::pair<const void*, const void*>>* Of(TObject* Instance) {
    auto* P = dynamic_cast<TPersistent*>(Instance);
    return P ? &P->FBoundMethods : nullptr;
  }
};

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

const TTypeInfo* TypeInfoBoolean() {
  static const TTypeInfo* T = [] {
    TTypeInfo* I = NewInfo(tkEnumeration, u"Boolean");
    // The position is the ordinal value: False must stay at 0 and True at 1.
    I->EnumNames = {u"False", u"True"};
    return I;
  }();
  return T;
}
const TTypeInfo* TypeInfoInteger() {
  static const TTypeInfo* T = NewInfo(tkInteger, u"Integer");
  return T;
}
const TTypeInfo* TypeInfoCardinal() {
  // The kind is tkInt64, so code that goes by kind treats a Cardinal as an Int64, not as an
  // Integer.
  static const TTypeInfo* T = NewInfo(tkInt64, u"Cardinal");
  return T;
}
const TTypeInfo* TypeInfoInt64() {
  static const TTypeInfo* T = NewInfo(tkInt64, u"Int64");
  return T;
}
const TTypeInfo* TypeInfoSingle() {
  static const TTypeInfo* T = FloatInfo(u"Single", ftSingle);
  return T;
}
const TTypeInfo* TypeInfoDouble() {
  static const TTypeInfo* T = FloatInfo(u"Double", ftDouble);
  return T;
}
const TTypeInfo* TypeInfoDateTime() {
  // Same kind and float type as Double; only the name tells the two apart.
  static const TTypeInfo* T = FloatInfo(u"TDateTime", ftDouble);
  return T;
}
const TTypeInfo* TypeInfoString() {
  static const TTypeInfo* T = NewInfo(tkUString, u"string");
  return T;
}
const TTypeInfo* TypeInfoMethod() {
  static const TTypeInfo* T = NewInfo(tkMethod, u"TMethod");
  return T;
}

// The first registration of a name wins: a later call gets the existing description back and its
// MemberNames are ignored.
const TTypeInfo* RegisterEnumTypeInfo(const String& Name, std::vector<String> MemberNames) {
  auto& R = TTypeRegistry::Instance();
  auto It = R.Enums.find(Name);
  if (It != R.Enums.end()) return It->second.get();
  auto T = std::make_unique<TTypeInfo>();
  T->Kind = tkEnumeration;
  T->Name = Name;
  T->EnumNames = std::move(MemberNames);
  return R.Enums.emplace(Name, std::move(T)).first->second.get();
}

const TTypeInfo* RegisterIntegerTypeInfo(const String& Name, TTypeKind Kind) {
  assert((Kind == tkInteger || Kind == tkInt64) && "an integer type");
  auto& R = TTypeRegistry::Instance();
  auto It = R.Integers.find(Name);
  if (It != R.Integers.end()) return It->second.get();
  auto T = std::make_unique<TTypeInfo>();
  T->Kind = Kind;
  T->Name = Name;
  return R.Integers.emplace(Name, std::move(T)).first->second.get();
}

// Unlike the type registrations, a second call for the same type replaces the earlier pair of
// functions.
void RegisterIntegerConsts(const TTypeInfo* IntegerType, TIdentToInt IdentToInt, TIntToIdent IntToIdent) {
  TTypeRegistry::Instance().Consts[IntegerType] = {std::move(IdentToInt), std::move(IntToIdent)};
}

// False when the type has no constants registered, when it was registered without this function,
// or when the function does not know the identifier. In the first two cases Value is left as it
// was.
bool IdentToIntOf(const TTypeInfo* IntegerType, const String& Ident, int64_t& Value) {
  auto& C = TTypeRegistry::Instance().Consts;
  auto It = C.find(IntegerType);
  return It != C.end() && It->second.IdentToInt && It->second.IdentToInt(Ident, Value);
}

bool IntToIdentOf(const TTypeInfo* IntegerType, int64_t Value, String& Ident) {
  auto& C = TTypeRegistry::Instance().Consts;
  auto It = C.find(IntegerType);
  return It != C.end() && It->second.IntToIdent && It->second.IntToIdent(Value, Ident);
}

// There is one set type for each enumeration. A second call for the same Enum returns the first
// description, even if it passes another Name.
const TTypeInfo* RegisterSetTypeInfo(const TTypeInfo* Enum, const String& Name) {
  assert(Enum && Enum->Kind == tkEnumeration && "a set of an enumeration");
  auto& R = TTypeRegistry::Instance();
  auto It = R.Sets.find(Enum);
  if (It != R.Sets.end()) return It->second.get();
  auto T = std::make_unique<TTypeInfo>();
  T->Kind = tkSet;
  T->Name = Name.empty() ? u"set of " + Enum->Name : Name;
  T->CompType = Enum;
  return R.Sets.emplace(Enum, std::move(T)).first->second.get();
}

// Does not look for an earlier description of the same type: each call adds a new one, so the
// caller has to keep the pointer if it wants a single one.
const TTypeInfo* LmrTypInfo::MakeClassTypeInfo(const std::type_info& Type, bool (*IsInstance)(const TObject*)) {
  auto T = std::make_unique<TTypeInfo>();
  T->Kind = tkClass;
  T->Name = ClassNameOf(Type);
  T->ClassIsInstance = IsInstance;
  auto& R = TTypeRegistry::Instance();
  R.Classes.push_back(std::move(T));
  return R.Classes.back().get();
}

// Out of range gives an empty string, not an exception. For Boolean, 1 gives True, while 2 and -1
// give an empty string.
String GetEnumName(const TTypeInfo* TypeInfo, int64_t Value) {
  if (!TypeInfo || Value < 0 || Value >= static_cast<int64_t>(TypeInfo->EnumNames.size())) return String();
  return TypeInfo->EnumNames[static_cast<size_t>(Value)];
}

int32_t GetEnumValue(const TTypeInfo* TypeInfo, const String& Name) {
  if (!TypeInfo) return -1;
  for (size_t I = 0; I < TypeInfo->EnumNames.size(); ++I)
    if (SameText(TypeInfo->EnumNames[I], Name)) return static_cast<int32_t>(I);
  return -1;
}

String SetToString(const TTypeInfo* SetTypeInfo, uint64_t Bits, bool Brackets) {
  String R;
  const TTypeInfo* E = SetTypeInfo ? SetTypeInfo->CompType : nullptr;
  if (E)
    for (size_t I = 0; I < E->EnumNames.size() && I < 64; ++I)
      if (Bits & (uint64_t(1) << I)) {
        if (!R.empty()) R += u',';
        R += E->EnumNames[I];
      }
  return Brackets ? u"[" + R + u"]" : R;
}

// The reverse of SetToString: with members A, B, C, both [A, C] and A,C give 1 + 4 = 5. Brackets
// may be left out, but an opening one needs its closing one. A name given twice sets the same bit
// again and changes nothing.
uint64_t StringToSet(const TTypeInfo* SetTypeInfo, const String& Value) {
  const TTypeInfo* E = SetTypeInfo ? SetTypeInfo->CompType : nullptr;
  String S = TrimBlanks(Value);
  if (!S.empty() && S.front() == u'[') {
    if (S.size() < 2 || S.back() != u']') throw EPropertyConvertError(Format(SInvalidPropertyElement, {S}));
    S = S.substr(1, S.size() - 2);
  }
  uint64_t Bits = 0;
  // The empty set has to leave here: in the loop its blank text would be looked up as a member
  // name and refused.
  if (TrimBlanks(S).empty()) return 0;
  size_t Start = 0;
  while (true) {
    size_t Comma = S.find(u',', Start);
    String Item = TrimBlanks(S.substr(Start, Comma == String::npos ? String::npos : Comma - Start));
    int32_t V = GetEnumValue(E, Item);
    // A blank item, as in A,,C or after a last comma, is looked up like any other name and ends
    // here. So does a member at position 64 or above, which has no bit to shift to.
    if (V < 0 || V >= 64) throw EPropertyConvertError(Format(SInvalidPropertyElement, {Item}));
    Bits |= uint64_t(1) << V;
    if (Comma == String::npos) break;
    Start = Comma + 1;
  }
  return Bits;
}

// ---------------------------------------------------------------------------
// Published classes
// ---------------------------------------------------------------------------

bool TPropInfo::IsOrdinal() const { return IsOrdinalKind(Kind()); }

// A read-only property has an empty setter. Each kind keeps its setter in a field of its own, so
// the kind picks which one to test; kinds not named here are taken as ordinals.
bool TPropInfo::Writable() const {
  switch (Kind()) {
    case tkFloat: return bool(SetFloat);
    case tkUString:
    case tkString:
    case tkLString:
    case tkWString: return bool(SetStr);
    case tkClass: return bool(SetObj);
    case tkMethod: return bool(SetEvent);
    default: return bool(SetOrd);
  }
}

namespace {

// Properties published in any class so far (from 1), and the lock of the kept lists.
std::atomic<uint64_t> GPublished{1};
// One lock for all classes. It must not be held while a parent's list is asked for, as that call
// takes it too.
std::mutex GPropListLock;

}  // namespace

// Builds the parent's list first, then adds this class's own properties. If the parent gives Name,
// Tag and this class publishes Tag and Width, the result is Name, this class's Tag, Width.
const std::vector<const TPropInfo*>& TPublishedClass::Properties() const {
  // The list is kept until any class publishes another property: the writer asks for it
  // for every object it writes.
  const uint64_t Published = GPublished.load(std::memory_order_acquire);
  {
    std::lock_guard L(GPropListLock);
    if (FPropList && FPropListPublished == Published) return *FPropList;
  }
  // Runs without the lock, because the parent's Properties locks the same mutex, which a thread
  // cannot take twice.
  std::vector<const TPropInfo*> R = PropertiesOf(FParent);
  for (const auto& P : FProps) {
    // A class that publishes an inherited name again replaces it, in its place: a stream
    // gets the property once, with the derived class's default and stored rule.
    auto Same = std::find_if(R.begin(), R.end(), [&](const TPropInfo* Q) { return SameText(Q->Name, P->Name); });
    if (Same != R.end())
      *Same = P.get();
    else
      R.push_back(P.get());
  }
  std::lock_guard L(GPropListLock);
  // The stamp is the count read before the list was built. If a property was published in between,
  // the stamp is already behind and the next call builds the list again.
  FPropListPublished = Published;
  // A list that did not change stays where it is, so a caller still walking it (a writer
  // that went on to an object of the same class) is not disturbed.
  if (FPropList && *FPropList == R) return *FPropList;
  static auto* Kept =
      new std::vector<std::unique_ptr<const std::vector<const TPropInfo*>>>();  // lives for the whole process
  // A replaced list is kept, not freed, so a reference returned earlier stays good. The cost is
  // one more list for each real change.
  Kept->push_back(std::make_unique<const std::vector<const TPropInfo*>>(std::move(R)));
  FPropList = Kept->back().get();
  return *FPropList;
}

// Looks in the class itself before its parents, so a name published again by a derived class hides
// the inherited one, as it does in Properties.
const TPropInfo* TPublishedClass::FindProperty(const String& Name) const {
  for (const TPublishedClass* C = this; C; C = C->FParent)
    for (const auto& P : C->FProps)
      if (SameText(P->Name, Name)) return P.get();
  return nullptr;
}

const TMethodInfo* TPublishedClass::FindMethod(const String& Name) const {
  for (const TPublishedClass* C = this; C; C = C->FParent)
    for (const auto& M : C->FMethods)
      if (SameText(M->Name, Name)) return M.get();
  return nullptr;
}

void TPublishedClass::AddProperty(std::unique_ptr<TPropInfo> Prop) {
  for (const auto& P : FProps)
    if (SameText(P->Name, Prop->Name)) {
      // The first property of a name in a class is kept and the new one is dropped. FLast is
      // cleared so that it does not point at a property this call did not add.
      FLast = nullptr;
      return;
    }
  FLast = Prop.get();
  FProps.push_back(std::move(Prop));
  // Raised only after the property is in FProps: whoever reads the new count then also sees the
  // property, and no list can carry the new stamp without it.
  GPublished.fetch_add(1, std::memory_order_acq_rel);
}

// The first method of a name in a class is kept. The property count stays as it is, since the kept
// lists and TPropInfoCache hold properties only.
void TPublishedClass::AddMethod(std::unique_ptr<TMethodInfo> Method) {
  for (const auto& M : FMethods)
    if (SameText(M->Name, Method->Name)) return;
  FMethods.push_back(std::move(Method));
}

// Returns the entry for Type, adding it on the first call. On later calls Parent and IsInstance
// are ignored.
TPublishedClass& LmrTypInfo::PublishedClassOf(const std::type_info& Type, TPublishedClass* Parent,
                                              bool (*IsInstance)(const TObject*)) {
  // Must come before the lock: the first call to Instance publishes the library's own classes, and
  // that takes the same lock.
  auto& R = TPublishedRegistry::Instance();
  std::unique_lock L(R.Lock);
  auto It = R.ByType.find(std::type_index(Type));
  if (It != R.ByType.end()) return *It->second;
  R.Classes.push_back(std::make_unique<TPublishedClass>(Type, Parent, IsInstance));
  TPublishedClass* C = R.Classes.back().get();
  R.ByType.emplace(std::type_index(Type), C);
  R.Generation.fetch_add(1, std::memory_order_acq_rel);
  return *C;
}

// Finds the class by the object's dynamic type. An exact entry wins; otherwise it is the nearest
// ancestor that is published, or null if there is none.
const TPublishedClass* GetPublishedClass(const TObject* Instance) {
  if (!Instance) return nullptr;
  auto& R = TPublishedRegistry::Instance();
  // Each thread keeps its own answers, by the address of the type's type_info: hashing
  // that is cheap, where a type_index hashes the mangled name. A type known by two
  // type_info objects gets two entries, each with the same answer.
  struct TKnown {
    // The registry's number starts at 1, so a new thread's 0 never matches and its first call
    // takes over the current number.
    uint64_t Generation = 0;
    std::unordered_map<const std::type_info*, const TPublishedClass*> Map;
  };
  thread_local TKnown Known;
  // Read before the search: if a class is published after this, the answer is filed under the old
  // number and dropped at the next call.
  const uint64_t Generation = R.Generation.load(std::memory_order_acquire);
  if (Known.Generation != Generation) {
    Known.Map.clear();
    Known.Generation = Generation;
  }
  const std::type_info* Type = &typeid(*Instance);
  auto It = Known.Map.find(Type);
  if (It != Known.Map.end()) return It->second;
  std::shared_lock L(R.Lock);
  const TPublishedClass* Best = nullptr;
  auto Own = R.ByType.find(std::type_index(*Type));
  if (Own != R.ByType.end()) {
    Best = Own->second;
  } else {
    // The nearest published ancestor: an ancestor of every other one that fits.
    for (const auto& C : R.Classes)
      if (C->IsInstance(Instance)) {
        if (!Best) {
          Best = C.get();
          continue;
        }
        // C replaces Best only if Best is among C's parents, so the order of publishing does not
        // matter. For an unpublished descendant of TComponent both TPersistent and TComponent fit:
        // TComponent has TPersistent above it and takes its place, but never the other way round.
        for (const TPublishedClass* P = C->Parent(); P; P = P->Parent())
          if (P == Best) {
            Best = C.get();
            break;
          }
      }
  }
  // Null is kept as well, so a type without a published class is searched for once per thread
  // until another class is published. The shared lock is enough here, as the map belongs to this
  // thread.
  Known.Map.emplace(Type, Best);
  return Best;
}

namespace {
// A component whose own class is not published is matched to TComponent by GetPublishedClass, and
// so still shows Name and Tag.
void PublishRtlClasses() {
  Publish<TPersistent>();
  Publish<TComponent, TPersistent>()
      .Str(u"Name", &TComponent::Name, &TComponent::SetName)
      .Stored(false)
      .Ordinal(u"Tag", &TComponent::Tag, &TComponent::SetTag, NativeInt(0));
}
}  // namespace

// ---------------------------------------------------------------------------
// Typed access
// ---------------------------------------------------------------------------

const TPropInfo* GetPropInfo(const TObject* Instance, const String& PropName) {
  const TPublishedClass* C = GetPublishedClass(Instance);
  return C ? C->FindProperty(PropName) : nullptr;
}

// A stamp to compare, not an exact count: it is 1 before anything is published. While it stays the
// same, no property has been added to any class.
uint64_t PublishedPropertiesCount() { return GPublished.load(std::memory_order_acquire); }

const std::vector<const TPropInfo*>& PropertiesOf(const TPublishedClass* Class) {
  // Gives the null case something to refer to, as the function returns a reference.
  static const std::vector<const TPropInfo*> None;
  return Class ? Class->Properties() : None;
}

const std::vector<const TPropInfo*>& GetPropList(const TObject* Instance) {
  return PropertiesOf(GetPublishedClass(Instance));
}

bool IsPublishedProp(const TObject* Instance, const String& PropName) {
  return GetPropInfo(Instance, PropName) != nullptr;
}

TTypeKind PropType(const TObject* Instance, const String& PropName) { return Require(Instance, PropName)->Kind(); }

// For a single lookup: the path is split anew at each call. Keep a TPropertyPathCache to resolve
// the same path again and again.
TPropertyPath ResolvePropertyPath(TObject* Instance, const String& Path) {
  if (!Instance || Path.empty()) return TPropertyPath();
  return TPropertyPathCache(Path).Resolve(Instance);
}

// Name is not compared with that of the last call, so one cache must serve one name only. A null
// result is remembered too.
const TPropInfo* TPropInfoCache::Find(const TObject* Instance, const String& Name) {
  const TPublishedClass* C = GetPublishedClass(Instance);
  if (!C) return nullptr;
  const uint64_t Count = PublishedPropertiesCount();
  // The class alone is not enough: a property may have been added since to the class or to one of
  // its parents, which changes the count.
  if (C != FClass || Count != FCount) {
    FClass = C;
    FCount = Count;
    FPropInfo = C->FindProperty(Name);
  }
  return FPropInfo;
}

// Splits at the dots: Font.Size gives the parts Font and Size, each with its own property cache.
TPropertyPathCache::TPropertyPathCache(const String& Path) {
  for (size_t Start = 0; !Path.empty();) {
    const size_t Dot = Path.find(u'.', Start);
    String Part = Path.substr(Start, Dot == String::npos ? String::npos : Dot - Start);
    if (Part.empty()) {
      // An empty part, as in .A, A..B or A., makes the whole path invalid. With no parts left,
      // Resolve returns an empty result instead of following half a path.
      FParts.clear();
      return;
    }
    FParts.push_back({std::move(Part), {}});
    if (Dot == String::npos) return;
    Start = Dot + 1;
  }
}

// Returns the last property together with the object that holds it: for Font.Size that is the
// object read from Font, not the Instance passed in. A missing property, a null object on the way,
// or a step before the last that is not an object gives an empty result and no exception.
TPropertyPath TPropertyPathCache::Resolve(TObject* Instance) {
  for (size_t I = 0; Instance && I < FParts.size(); ++I) {
    const TPropInfo* P = FParts[I].Prop.Find(Instance, FParts[I].Name);
    if (!P) return TPropertyPath();
    if (I + 1 == FParts.size()) return {Instance, P};
    if (P->Kind() != tkClass) return TPropertyPath();
    Instance = P->GetObj(Instance);
  }
  return TPropertyPath();
}

int64_t GetOrdProp(TObject* Instance, const TPropInfo* PropInfo) {
  if (!PropInfo->IsOrdinal()) RaiseType(PropInfo);
  return PropInfo->GetOrd(Instance);
}

// The kind is checked before the setter, so a wrong kind raises EPropertyConvertError even if the
// property is read-only; EPropertyError means the kind was right.
void SetOrdProp(TObject* Instance, const TPropInfo* PropInfo, int64_t Value) {
  if (!PropInfo->IsOrdinal()) RaiseType(PropInfo);
  if (!PropInfo->SetOrd) throw EPropertyError(SReadOnlyProperty);
  PropInfo->SetOrd(Instance, Value);
}

int64_t GetOrdProp(TObject* Instance, const String& PropName) {
  return GetOrdProp(Instance, Require(Instance, PropName));
}
void SetOrdProp(TObject* Instance, const String& PropName, int64_t Value) {
  SetOrdProp(Instance, Require(Instance, PropName), Value);
}

String GetEnumProp(TObject* Instance, const TPropInfo* PropInfo) {
  if (PropInfo->Kind() != tkEnumeration) RaiseType(PropInfo);
  return GetEnumName(PropInfo->PropType, PropInfo->GetOrd(Instance));
}

// Takes member names only; a number as text is refused unless a member has that name. The name is
// looked up first, so an unknown one is reported even when the property is read-only.
void SetEnumProp(TObject* Instance, const TPropInfo* PropInfo, const String& Value) {
  if (PropInfo->Kind() != tkEnumeration) RaiseType(PropInfo);
  int32_t V = GetEnumValue(PropInfo->PropType, TrimBlanks(Value));
  if (V < 0) throw EPropertyConvertError(Format(SInvalidPropertyElement, {Value}));
  SetOrdProp(Instance, PropInfo, V);
}

String GetEnumProp(TObject* Instance, const String& PropName) {
  return GetEnumProp(Instance, Require(Instance, PropName));
}
void SetEnumProp(TObject* Instance, const String& PropName, const String& Value) {
  SetEnumProp(Instance, Require(Instance, PropName), Value);
}

String GetSetProp(TObject* Instance, const TPropInfo* PropInfo, bool Brackets) {
  if (PropInfo->Kind() != tkSet) RaiseType(PropInfo);
  return SetToString(PropInfo->PropType, static_cast<uint64_t>(PropInfo->GetOrd(Instance)), Brackets);
}

// The text is parsed in full before the setter is called, so a bad item leaves the property
// unchanged.
void SetSetProp(TObject* Instance, const TPropInfo* PropInfo, const String& Value) {
  if (PropInfo->Kind() != tkSet) RaiseType(PropInfo);
  SetOrdProp(Instance, PropInfo, static_cast<int64_t>(StringToSet(PropInfo->PropType, Value)));
}

String GetSetProp(TObject* Instance, const String& PropName, bool Brackets) {
  return GetSetProp(Instance, Require(Instance, PropName), Brackets);
}
void SetSetProp(TObject* Instance, const String& PropName, const String& Value) {
  SetSetProp(Instance, Require(Instance, PropName), Value);
}

double GetFloatProp(TObject* Instance, const TPropInfo* PropInfo) {
  if (PropInfo->Kind() != tkFloat) RaiseType(PropInfo);
  return PropInfo->GetFloat(Instance);
}

void SetFloatProp(TObject* Instance, const TPropInfo* PropInfo, double Value) {
  if (PropInfo->Kind() != tkFloat) RaiseType(PropInfo);
  if (!PropInfo->SetFloat) throw EPropertyError(SReadOnlyProperty);
  PropInfo->SetFloat(Instance, Value);
}

double GetFloatProp(TObject* Instance, const String& PropName) {
  return GetFloatProp(Instance, Require(Instance, PropName));
}
void SetFloatProp(TObject* Instance, const String& PropName, double Value) {
  SetFloatProp(Instance, Require(Instance, PropName), Value);
}

// Tests for a getter instead of a kind, so one check covers all the string kinds.
String GetStrProp(TObject* Instance, const TPropInfo* PropInfo) {
  if (!PropInfo->GetStr) RaiseType(PropInfo);
  return PropInfo->GetStr(Instance);
}

void SetStrProp(TObject* Instance, const TPropInfo* PropInfo, const String& Value) {
  if (!PropInfo->GetStr) RaiseType(PropInfo);
  if (!PropInfo->SetStr) throw EPropertyError(SReadOnlyProperty);
  PropInfo->SetStr(Instance, Value);
}

String GetStrProp(TObject* Instance, const String& PropName) {
  return GetStrProp(Instance, Require(Instance, PropName));
}
void SetStrProp(TObject* Instance, const String& PropName, const String& Value) {
  SetStrProp(Instance, Require(Instance, PropName), Value);
}

TObject* GetObjectProp(TObject* Instance, const TPropInfo* PropInfo) {
  if (PropInfo->Kind() != tkClass) RaiseType(PropInfo);
  return PropInfo->GetObj(Instance);
}

void SetObjectProp(TObject* Instance, const TPropInfo* PropInfo, TObject* Value) {
  if (PropInfo->Kind() != tkClass) RaiseType(PropInfo);
  if (!PropInfo->SetObj) throw EPropertyError(SReadOnlyProperty);
  PropInfo->SetObj(Instance, Value);
}

TObject* GetObjectProp(TObject* Instance, const String& PropName) {
  return GetObjectProp(Instance, Require(Instance, PropName));
}
void SetObjectProp(TObject* Instance, const String& PropName, TObject* Value) {
  SetObjectProp(Instance, Require(Instance, PropName), Value);
}

// Binds the event to the published method of Data with this name; an empty name clears the event.
// False means that Data is null or has no published class, or that the method is missing or of
// another event type; the event and its recorded name are then as before.
bool SetMethodProp(TObject* Instance, const TPropInfo* PropInfo, TObject* Data, const String& MethodName) {
  if (PropInfo->Kind() != tkMethod) RaiseType(PropInfo);
  auto* Names = TBoundMethodsAccess::Of(Instance);
  auto Forget = [&] {
    if (!Names) return;
    Names->erase(std::remove_if(Names->begin(), Names->end(), [&](const auto& E) { return E.first == PropInfo; }),
                 Names->end());
  };
  if (MethodName.empty()) {
    PropInfo->SetEvent(Instance, nullptr);
    Forget();
    return true;
  }
  const TPublishedClass* C = GetPublishedClass(Data);
  const TMethodInfo* M = C ? C->FindMethod(MethodName) : nullptr;
  if (!M || *M->EventType != *PropInfo->EventType) return false;
  M->AssignTo(Data, PropInfo, Instance);
  // The old entry goes before the new one is added, so an event has at most one recorded name.
  Forget();
  // For an object that is not a TPersistent the event is bound all the same, but GetMethodName
  // will return an empty string for it.
  if (Names) Names->emplace_back(PropInfo, M);
  return true;
}

// An empty string does not mean that the event is free: a handler set in code has no recorded
// name. IsEventAssigned answers that question.
String GetMethodName(TObject* Instance, const TPropInfo* PropInfo) {
  if (PropInfo->Kind() != tkMethod) RaiseType(PropInfo);
  if (!PropInfo->EventAssigned(Instance)) return String();
  if (auto* Names = TBoundMethodsAccess::Of(Instance))
    for (const auto& E : *Names)
      if (E.first == PropInfo) {
        // Still the handler bound by name, not one set in code since.
        const auto* M = static_cast<const TMethodInfo*>(E.second);
        // The entry may be out of date, because setting the event in code does not touch the list.
        // It counts only if the current handler is still the one of this method.
        return M->IsHandler(PropInfo->GetEvent(Instance)) ? M->Name : String();
      }
  return String();
}

bool IsEventAssigned(TObject* Instance, const TPropInfo* PropInfo) {
  if (PropInfo->Kind() != tkMethod) RaiseType(PropInfo);
  return PropInfo->EventAssigned(Instance);
}

// A property without a stored rule counts as stored.
bool IsStoredProp(TObject* Instance, const TPropInfo* PropInfo) {
  return !PropInfo->StoredProc || PropInfo->StoredProc(Instance);
}

bool IsDefaultPropValue(TObject* Instance, const TPropInfo* PropInfo) {
  switch (PropInfo->Kind()) {
    // An exact comparison with no tolerance; a NaN equals nothing, so it is never the default.
    case tkFloat: return PropInfo->GetFloat(Instance) == PropInfo->FloatDefault;
    case tkUString:
    case tkString:
    case tkLString:
    case tkWString: return PropInfo->GetStr(Instance) == PropInfo->StrDefault;
    case tkMethod: return !PropInfo->EventAssigned(Instance);
    // An object property is at its default only when null; the values inside the object are not
    // looked at.
    case tkClass: return PropInfo->GetObj(Instance) == nullptr;
    // Without a declared default an ordinal is never at its default, not even at 0.
    default: return PropInfo->HasDefault && PropInfo->GetOrd(Instance) == PropInfo->Default;
  }
}

// Returns the first match in list order, where inherited properties come before the class's own.
// The pointers are compared, not the contents, and a null Value matches nothing, even if some
// property is null.
String FindPropNameOfObject(TObject* Instance, const TObject* Value) {
  if (!Value) return String();
  for (const TPropInfo* P : GetPropList(Instance))
    if (P->Kind() == tkClass && P->GetObj(Instance) == Value) return P->Name;
  return String();
}
