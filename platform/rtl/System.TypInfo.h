// Property reflection: the published properties and methods of each class, registered
// once per class, read and written by name.
//
// A class publishes its properties with Publish<T, Base>() (Base is the class whose
// published properties T inherits, void for none), typically in a registration function
// its module calls once:
//
//   Publish<TTextSettings, TPersistent>()
//       .Ordinal(u"FontColor", &TTextSettings::FontColor, &TTextSettings::SetFontColor, TAlphaColor(0xFF000000))
//       .Enum(u"HorzAlign", TextAlignTypeInfo(), &TTextSettings::HorzAlign, &TTextSettings::SetHorzAlign,
//       TTextAlign::Leading) .Object(u"Font", &TTextSettings::Font, &TTextSettings::SetFont);
//
// Getters and setters are member functions (or data members, or callables taking T&).
// Kinds: Boolean, integers, enumerations, sets (ordinals), floats, strings, objects
// (class), events (method). Ordinals without a default are always stored; floats default
// to 0 and strings to "" unless given. A class whose own type was not published inherits
// the properties of its nearest published ancestor. Publishing a name twice keeps the
// first; a derived class publishing an inherited name replaces the inherited property.
//
// Names are matched without regard to case. ResolvePropertyPath follows a dotted path
// ("TextSettings.FontColor", "Position.X") through object properties to the property it
// names; a bad path gives an empty result. Errors of the typed access raise
// EPropertyError "Property <name> does not exist" or "Property is read-only", and
// EPropertyConvertError "Invalid property type: <type>", "Invalid property element:
// <name>" or "Invalid property value".
//
// Everything here runs on the main thread. Accessors are called with an instance of the
// class that published the property (or of a class derived from it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "System.Classes.h"

enum TTypeKind : uint8_t {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray,
  tkUString,
  tkClassRef,
  tkPointer,
  tkProcedure
};
enum TOrdType : uint8_t { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };
enum TFloatType : uint8_t { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

LMR_DECLARE_EXCEPTION(EPropertyError, Exception);
LMR_DECLARE_EXCEPTION(EPropertyConvertError, Exception);

// A type as reflection describes it.
class TTypeInfo {
 public:
  TTypeKind Kind = tkUnknown;
  String Name;
  // Enumerations (Boolean among them): the member names by ordinal.
  std::vector<String> EnumNames;
  // Sets: the enumeration of their members.
  const TTypeInfo* CompType = nullptr;
  TFloatType FloatType = ftDouble;
  // Classes: whether an object is of the class (or derived from it).
  bool (*ClassIsInstance)(const TObject*) = nullptr;
  // Integers and enumerations: the width and signedness of the stored value.
  TOrdType OrdType = otSLong;
  // tkInt64: the range (MinInt64Value 0 for the unsigned 64-bit type).
  int64_t MinInt64Value = INT64_MIN;
  int64_t MaxInt64Value = INT64_MAX;
};
using PTypeInfo = const TTypeInfo*;

const TTypeInfo* TypeInfoBoolean();
const TTypeInfo* TypeInfoInteger();   // int32_t and smaller
const TTypeInfo* TypeInfoCardinal();  // uint32_t (tkInt64 here: it does not fit an Integer)
const TTypeInfo* TypeInfoInt64();
const TTypeInfo* TypeInfoSingle();
const TTypeInfo* TypeInfoDouble();
const TTypeInfo* TypeInfoDateTime();
const TTypeInfo* TypeInfoString();
const TTypeInfo* TypeInfoMethod();  // events
// The enumeration named Name with these members by ordinal; registering a name again
// returns the first registration.
const TTypeInfo* RegisterEnumTypeInfo(const String& Name, std::vector<String> MemberNames);
// The set of Enum's members (named "set of <enum>" unless given).
const TTypeInfo* RegisterSetTypeInfo(const TTypeInfo* Enum, const String& Name = String());
// An integer type of its own name (a colour, a cursor) whose values streams may write
// as identifiers through RegisterIntegerConsts.
const TTypeInfo* RegisterIntegerTypeInfo(const String& Name, TTypeKind Kind = tkInteger);
// Identifier conversions of an integer type: IdentToInt reads "claRed" (false when the
// text is no identifier of the type), IntToIdent names a value (false when it has no
// name, and the number is written).
using TIdentToInt = std::function<bool(const String& Ident, int64_t& Value)>;
using TIntToIdent = std::function<bool(int64_t Value, String& Ident)>;
void RegisterIntegerConsts(const TTypeInfo* IntegerType, TIdentToInt IdentToInt, TIntToIdent IntToIdent);
bool IdentToIntOf(const TTypeInfo* IntegerType, const String& Ident, int64_t& Value);
bool IntToIdentOf(const TTypeInfo* IntegerType, int64_t Value, String& Ident);

// The class type of X (named as the class registry names X, else as C++ does).
template <typename X>
const TTypeInfo* ClassTypeInfo();

// The member name of an ordinal ("" when out of range); the ordinal of a name (case
// ignored), -1 when none.
String GetEnumName(const TTypeInfo* TypeInfo, int64_t Value);
int32_t GetEnumValue(const TTypeInfo* TypeInfo, const String& Name);
// "a,b" (with Brackets "[a,b]") in ordinal order; the parser takes either form with
// blanks, and raises EPropertyConvertError "Invalid property element: <name>".
String SetToString(const TTypeInfo* SetTypeInfo, uint64_t Bits, bool Brackets = false);
uint64_t StringToSet(const TTypeInfo* SetTypeInfo, const String& Value);

class TPropInfo {
 public:
  String Name;
  const TTypeInfo* PropType = nullptr;
  // Ordinals: Default when HasDefault; floats and strings always have one.
  bool HasDefault = false;
  int64_t Default = 0;
  double FloatDefault = 0;
  String StrDefault;

  std::function<int64_t(TObject*)> GetOrd;
  std::function<void(TObject*, int64_t)> SetOrd;
  std::function<double(TObject*)> GetFloat;
  std::function<void(TObject*, double)> SetFloat;
  std::function<String(TObject*)> GetStr;
  std::function<void(TObject*, const String&)> SetStr;
  std::function<TObject*(TObject*)> GetObj;
  std::function<void(TObject*, TObject*)> SetObj;  // empty: the object is the owner's, filled in place
  // Events: the std::function type of the handler, setting it from a pointer to one
  // (nullptr clears it) and whether one is set.
  const std::type_info* EventType = nullptr;
  std::function<void(TObject*, const void*)> SetEvent;
  std::function<const void*(TObject*)> GetEvent;
  std::function<bool(TObject*)> EventAssigned;
  // Empty: stored.
  std::function<bool(TObject*)> StoredProc;

  TTypeKind Kind() const { return PropType ? PropType->Kind : tkUnknown; }
  bool IsOrdinal() const;
  bool Writable() const;
};

// A published method, bindable to events of its signature.
class TMethodInfo {
 public:
  String Name;
  const std::type_info* EventType = nullptr;
  // Makes Instance's event Prop (of EventType) call the method on Data.
  std::function<void(TObject* Data, const TPropInfo* Prop, TObject* Instance)> AssignTo;
  // Whether Event (a std::function of EventType) holds a handler AssignTo made.
  std::function<bool(const void* Event)> IsHandler;
};

class TPublishedClass {
 public:
  TPublishedClass(const std::type_info& AType, const TPublishedClass* AParent, bool (*AIsInstance)(const TObject*))
      : FType(&AType), FParent(AParent), FIsInstance(AIsInstance) {}
  const std::type_info& Type() const { return *FType; }
  const TPublishedClass* Parent() const { return FParent; }
  bool IsInstance(const TObject* O) const { return FIsInstance(O); }
  // Inherited properties first, in the order they were published. The list is kept with
  // the class and worked out again once any class has published another property; a
  // list given out stays in memory (as it was) when a later one replaces it.
  const std::vector<const TPropInfo*>& Properties() const;
  const TPropInfo* FindProperty(const String& Name) const;
  const TMethodInfo* FindMethod(const String& Name) const;
  // A name the class has published already keeps its first property or method.
  void AddProperty(std::unique_ptr<TPropInfo> Prop);
  void AddMethod(std::unique_ptr<TMethodInfo> Method);
  TPropInfo* LastProperty() { return FLast; }

 private:
  const std::type_info* FType;
  const TPublishedClass* FParent;
  bool (*FIsInstance)(const TObject*);
  std::vector<std::unique_ptr<TPropInfo>> FProps;
  std::vector<std::unique_ptr<TMethodInfo>> FMethods;
  TPropInfo* FLast = nullptr;
  // Properties() as last worked out, and the count of properties published anywhere
  // then (a class's list changes only when it or an ancestor publishes one); guarded by
  // a lock of System.TypInfo.cpp.
  mutable const std::vector<const TPropInfo*>* FPropList = nullptr;
  mutable uint64_t FPropListPublished = 0;
};

namespace LmrTypInfo {
// The published class of Type, created when new (Parent: the base's, or nullptr).
TPublishedClass& PublishedClassOf(const std::type_info& Type, TPublishedClass* Parent,
                                  bool (*IsInstance)(const TObject*));
const TTypeInfo* MakeClassTypeInfo(const std::type_info& Type, bool (*IsInstance)(const TObject*));

template <typename T>
bool IsA(const TObject* O) {
  return dynamic_cast<const T*>(O) != nullptr;
}

template <typename T, typename G>
decltype(auto) CallGet(const G& Get, T& Obj) {
  if constexpr (std::is_member_object_pointer_v<G>)
    return (Obj.*Get);
  else
    return std::invoke(Get, Obj);
}

template <typename T, typename S, typename V>
void CallSet(const S& Set, T& Obj, V&& Value) {
  if constexpr (std::is_member_object_pointer_v<S>)
    Obj.*Set = std::forward<V>(Value);
  else
    std::invoke(Set, Obj, std::forward<V>(Value));
}

template <typename V>
struct IsTSet : std::false_type {};
template <typename E>
struct IsTSet<TSet<E>> : std::true_type {};

template <typename V>
int64_t ToOrdinal(const V& Value) {
  if constexpr (IsTSet<V>::value)
    return static_cast<int64_t>(Value.ToBits());
  else if constexpr (std::is_enum_v<V>)
    return static_cast<int64_t>(static_cast<std::underlying_type_t<V>>(Value));
  else
    return static_cast<int64_t>(Value);
}

template <typename V>
V FromOrdinal(int64_t Value) {
  if constexpr (IsTSet<V>::value)
    return V::FromBits(static_cast<uint64_t>(Value));
  else if constexpr (std::is_same_v<V, bool>)
    return Value != 0;
  else if constexpr (std::is_enum_v<V>)
    return static_cast<V>(static_cast<std::underlying_type_t<V>>(Value));
  else
    return static_cast<V>(Value);
}

template <typename M>
struct MethodTraits;
template <typename T, typename R, typename... A>
struct MethodTraits<R (T::*)(A...)> {
  using Event = std::function<R(A...)>;
  // The handler of a method bound by name (a type of its own, so that it is recognised).
  template <typename Obj>
  struct Handler {
    Obj* Data;
    R (T::*Method)(A...);
    R operator()(A... Args) const { return (Data->*Method)(std::forward<A>(Args)...); }
  };
  template <typename Obj>
  static Event Make(Obj* Data, R (T::*M)(A...)) {
    return Handler<Obj>{Data, M};
  }
};
}  // namespace LmrTypInfo

template <typename X>
const TTypeInfo* ClassTypeInfo() {
  static const TTypeInfo* Info = LmrTypInfo::MakeClassTypeInfo(typeid(X), &LmrTypInfo::IsA<X>);
  return Info;
}

// Publishes T's properties; see the top of this file.
template <typename T>
class TPublisher {
 public:
  explicit TPublisher(TPublishedClass& AClass) : FClass(AClass) {}

  // Integers, Boolean, enumerations and sets by the getter's type; TypeInfo is needed for
  // enumerations and sets (an integer or Boolean getter finds its own).
  template <typename G, typename S>
  TPublisher& Ordinal(const String& Name, G Get, S Set) {
    return AddOrdinal(Name, nullptr, Get, Set, false, 0);
  }
  template <typename G, typename S, typename D>
  TPublisher& Ordinal(const String& Name, G Get, S Set, D Default) {
    return AddOrdinal(Name, nullptr, Get, Set, true, LmrTypInfo::ToOrdinal(Default));
  }
  // Enumerations, sets, and integers of a type of their own (RegisterIntegerTypeInfo).
  template <typename G, typename S>
  TPublisher& Enum(const String& Name, const TTypeInfo* TypeInfo, G Get, S Set) {
    return AddOrdinal(Name, TypeInfo, Get, Set, false, 0);
  }
  template <typename G, typename S, typename D>
  TPublisher& Enum(const String& Name, const TTypeInfo* TypeInfo, G Get, S Set, D Default) {
    return AddOrdinal(Name, TypeInfo, Get, Set, true, LmrTypInfo::ToOrdinal(Default));
  }

  template <typename G, typename S>
  TPublisher& Float(const String& Name, G Get, S Set, double Default = 0) {
    using V = std::decay_t<decltype(LmrTypInfo::CallGet(Get, std::declval<T&>()))>;
    auto P = NewProp(Name, std::is_same_v<V, float> ? TypeInfoSingle() : TypeInfoDouble());
    P->HasDefault = true;
    P->FloatDefault = Default;
    P->GetFloat = [Get](TObject* O) { return static_cast<double>(LmrTypInfo::CallGet(Get, *static_cast<T*>(O))); };
    if constexpr (!std::is_null_pointer_v<S>)
      P->SetFloat = [Set](TObject* O, double V2) { LmrTypInfo::CallSet(Set, *static_cast<T*>(O), static_cast<V>(V2)); };
    return Add(std::move(P));
  }

  template <typename G, typename S>
  TPublisher& Str(const String& Name, G Get, S Set, const String& Default = String()) {
    auto P = NewProp(Name, TypeInfoString());
    P->HasDefault = true;
    P->StrDefault = Default;
    P->GetStr = [Get](TObject* O) { return String(LmrTypInfo::CallGet(Get, *static_cast<T*>(O))); };
    if constexpr (!std::is_null_pointer_v<S>)
      P->SetStr = [Set](TObject* O, const String& V) { LmrTypInfo::CallSet(Set, *static_cast<T*>(O), V); };
    return Add(std::move(P));
  }

  // An object property. With Set nullptr the object belongs to T (a nested persistent
  // such as TextSettings) and is filled in place; otherwise it refers to an object that
  // Set accepts when it is of the getter's class.
  template <typename G, typename S>
  TPublisher& Object(const String& Name, G Get, S Set) {
    using V = std::decay_t<decltype(LmrTypInfo::CallGet(Get, std::declval<T&>()))>;
    static_assert(std::is_pointer_v<V>, "an object property's getter returns a pointer");
    using X = std::remove_cv_t<std::remove_pointer_t<V>>;
    auto P = NewProp(Name, ClassTypeInfo<X>());
    P->GetObj = [Get](TObject* O) -> TObject* { return const_cast<X*>(LmrTypInfo::CallGet(Get, *static_cast<T*>(O))); };
    if constexpr (!std::is_null_pointer_v<S>)
      P->SetObj = [Set](TObject* O, TObject* Value) {
        X* Typed = dynamic_cast<X*>(Value);
        if (Value && !Typed) throw EPropertyConvertError(u"Invalid property value");
        LmrTypInfo::CallSet(Set, *static_cast<T*>(O), Typed);
      };
    return Add(std::move(P));
  }

  // An event: a std::function data member (or a getter and setter of one).
  template <typename E>
  TPublisher& Event(const String& Name, E T::*Member) {
    auto P = NewProp(Name, TypeInfoMethod());
    P->EventType = &typeid(E);
    P->SetEvent = [Member](TObject* O, const void* H) {
      static_cast<T*>(O)->*Member = H ? *static_cast<const E*>(H) : E();
    };
    P->EventAssigned = [Member](TObject* O) { return bool(static_cast<T*>(O)->*Member); };
    P->GetEvent = [Member](TObject* O) -> const void* { return &(static_cast<T*>(O)->*Member); };
    return Add(std::move(P));
  }

  // A published method, which streams bind events to by name.
  template <typename R, typename C, typename... A>
  TPublisher& Method(const String& Name, R (C::*M)(A...)) {
    auto MI = std::make_unique<TMethodInfo>();
    MI->Name = Name;
    using Traits = LmrTypInfo::MethodTraits<R (C::*)(A...)>;
    MI->EventType = &typeid(typename Traits::Event);
    MI->AssignTo = [M](TObject* Data, const TPropInfo* Prop, TObject* Instance) {
      typename Traits::Event Handler = Traits::Make(static_cast<T*>(Data), M);
      Prop->SetEvent(Instance, &Handler);
    };
    MI->IsHandler = [M](const void* Event) {
      using THandler = typename Traits::template Handler<T>;
      const auto* H = static_cast<const typename Traits::Event*>(Event)->template target<THandler>();
      return H && H->Method == M;
    };
    FClass.AddMethod(std::move(MI));
    return *this;
  }

  // The stored test of the property published last.
  TPublisher& Stored(bool Value) {
    if (TPropInfo* P = FClass.LastProperty()) P->StoredProc = [Value](TObject*) { return Value; };
    return *this;
  }
  template <typename F>
  TPublisher& Stored(F Test) {
    if (TPropInfo* P = FClass.LastProperty())
      P->StoredProc = [Test](TObject* O) { return bool(std::invoke(Test, *static_cast<T*>(O))); };
    return *this;
  }

 private:
  std::unique_ptr<TPropInfo> NewProp(const String& Name, const TTypeInfo* Type) {
    auto P = std::make_unique<TPropInfo>();
    P->Name = Name;
    P->PropType = Type;
    return P;
  }
  TPublisher& Add(std::unique_ptr<TPropInfo> P) {
    FClass.AddProperty(std::move(P));
    return *this;
  }

  template <typename G, typename S>
  TPublisher& AddOrdinal(const String& Name, const TTypeInfo* TypeInfo, G Get, S Set, bool HasDefault,
                         int64_t Default) {
    using V = std::decay_t<decltype(LmrTypInfo::CallGet(Get, std::declval<T&>()))>;
    if (!TypeInfo) {
      if constexpr (std::is_same_v<V, bool>)
        TypeInfo = TypeInfoBoolean();
      else if constexpr (std::is_integral_v<V> && (sizeof(V) < 4 || (sizeof(V) == 4 && std::is_signed_v<V>)))
        TypeInfo = TypeInfoInteger();
      else if constexpr (std::is_same_v<V, uint32_t>)
        TypeInfo = TypeInfoCardinal();
      else if constexpr (std::is_integral_v<V>)
        TypeInfo = TypeInfoInt64();
    }
    assert(TypeInfo && "enumerations and sets are published with their type information");
    auto P = NewProp(Name, TypeInfo);
    P->HasDefault = HasDefault;
    P->Default = Default;
    P->GetOrd = [Get](TObject* O) { return LmrTypInfo::ToOrdinal<V>(LmrTypInfo::CallGet(Get, *static_cast<T*>(O))); };
    if constexpr (!std::is_null_pointer_v<S>)
      P->SetOrd = [Set](TObject* O, int64_t Value) {
        LmrTypInfo::CallSet(Set, *static_cast<T*>(O), LmrTypInfo::FromOrdinal<V>(Value));
      };
    return Add(std::move(P));
  }

  TPublishedClass& FClass;
};

template <typename T, typename Base = void>
TPublisher<T> Publish() {
  TPublishedClass* Parent = nullptr;
  if constexpr (!std::is_void_v<Base>) {
    static_assert(std::is_base_of_v<Base, T>, "T derives from Base");
    Parent = &LmrTypInfo::PublishedClassOf(typeid(Base), nullptr, &LmrTypInfo::IsA<Base>);
  }
  return TPublisher<T>(LmrTypInfo::PublishedClassOf(typeid(T), Parent, &LmrTypInfo::IsA<T>));
}

// The published class of Instance: its own type's, else its nearest published
// ancestor's; nullptr when it has none.
const TPublishedClass* GetPublishedClass(const TObject* Instance);
// Counts the properties published in any class so far: a name a class finds
// (TPublishedClass::FindProperty) stays what it found while the count stays the same.
uint64_t PublishedPropertiesCount();

// Class's properties (TPublishedClass::Properties), or an empty list without a class.
const std::vector<const TPropInfo*>& PropertiesOf(const TPublishedClass* Class);

const TPropInfo* GetPropInfo(const TObject* Instance, const String& PropName);
const std::vector<const TPropInfo*>& GetPropList(const TObject* Instance);
bool IsPublishedProp(const TObject* Instance, const String& PropName);
// The kind of a published property; EPropertyError when it does not exist.
TTypeKind PropType(const TObject* Instance, const String& PropName);

// The object and the property a dotted path names.
struct TPropertyPath {
  TObject* Instance = nullptr;
  const TPropInfo* PropInfo = nullptr;
  explicit operator bool() const { return PropInfo != nullptr; }
};
TPropertyPath ResolvePropertyPath(TObject* Instance, const String& Path);

// A property found by name, kept for the published class it was found in: found again
// when asked of an object of another class, or once any class has published more.
// The same answer as GetPropInfo, without walking the class's names each time.
struct TPropInfoCache {
  const TPropInfo* Find(const TObject* Instance, const String& Name);

 private:
  const TPublishedClass* FClass = nullptr;
  uint64_t FCount = 0;
  const TPropInfo* FPropInfo = nullptr;
};

// A dotted path read once, each part keeping the property it found last: Resolve gives
// what ResolvePropertyPath gives, reading the objects along the path afresh each time.
class TPropertyPathCache {
 public:
  TPropertyPathCache() = default;
  explicit TPropertyPathCache(const String& Path);
  TPropertyPath Resolve(TObject* Instance);

 private:
  struct TPart {
    String Name;
    TPropInfoCache Prop;
  };
  std::vector<TPart> FParts;  // empty when the path, or any of its parts, is empty
};

int64_t GetOrdProp(TObject* Instance, const TPropInfo* PropInfo);
void SetOrdProp(TObject* Instance, const TPropInfo* PropInfo, int64_t Value);
int64_t GetOrdProp(TObject* Instance, const String& PropName);
void SetOrdProp(TObject* Instance, const String& PropName, int64_t Value);
String GetEnumProp(TObject* Instance, const TPropInfo* PropInfo);
void SetEnumProp(TObject* Instance, const TPropInfo* PropInfo, const String& Value);
String GetEnumProp(TObject* Instance, const String& PropName);
void SetEnumProp(TObject* Instance, const String& PropName, const String& Value);
String GetSetProp(TObject* Instance, const TPropInfo* PropInfo, bool Brackets = false);
void SetSetProp(TObject* Instance, const TPropInfo* PropInfo, const String& Value);
String GetSetProp(TObject* Instance, const String& PropName, bool Brackets = false);
void SetSetProp(TObject* Instance, const String& PropName, const String& Value);
double GetFloatProp(TObject* Instance, const TPropInfo* PropInfo);
void SetFloatProp(TObject* Instance, const TPropInfo* PropInfo, double Value);
double GetFloatProp(TObject* Instance, const String& PropName);
void SetFloatProp(TObject* Instance, const String& PropName, double Value);
String GetStrProp(TObject* Instance, const TPropInfo* PropInfo);
void SetStrProp(TObject* Instance, const TPropInfo* PropInfo, const String& Value);
String GetStrProp(TObject* Instance, const String& PropName);
void SetStrProp(TObject* Instance, const String& PropName, const String& Value);
TObject* GetObjectProp(TObject* Instance, const TPropInfo* PropInfo);
void SetObjectProp(TObject* Instance, const TPropInfo* PropInfo, TObject* Value);
TObject* GetObjectProp(TObject* Instance, const String& PropName);
void SetObjectProp(TObject* Instance, const String& PropName, TObject* Value);

// Events bound by name: Data's published method MethodName becomes the handler (false,
// and nothing changes, when Data has no such method of the event's type); an empty
// name clears the event. GetMethodName: the name bound last, "" when the event is
// empty or was set in code.
bool SetMethodProp(TObject* Instance, const TPropInfo* PropInfo, TObject* Data, const String& MethodName);
String GetMethodName(TObject* Instance, const TPropInfo* PropInfo);
bool IsEventAssigned(TObject* Instance, const TPropInfo* PropInfo);

// The stored test; and whether the value equals the default (ordinals without one: never).
bool IsStoredProp(TObject* Instance, const TPropInfo* PropInfo);
bool IsDefaultPropValue(TObject* Instance, const TPropInfo* PropInfo);

// The name of Instance's object property whose value is Value; "" when none.
String FindPropNameOfObject(TObject* Instance, const TObject* Value);
