// The core of the run-time library: the string type, the root object, reference-counted
// interfaces, sets, GUIDs, the argument record of Format and the base exception classes.
#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Basic types
// ---------------------------------------------------------------------------

using Char = char16_t;
using String = std::u16string;      // UTF-16; positions are 1-based where Delphi's are
using RawByteString = std::string;  // bytes (UTF-8 or another code page)
using TBytes = std::vector<uint8_t>;
using TDateTime = double;  // days since 1899-12-30, Delphi's negative encoding
using NativeInt = intptr_t;
using NativeUInt = uintptr_t;
using Pointer = void*;

// Delphi's Currency: a 64-bit integer scaled by 10000.
struct Currency {
  int64_t Scaled = 0;
  static Currency FromScaled(int64_t V) { return Currency{V}; }
  double ToDouble() const { return static_cast<double>(Scaled) / 10000.0; }
  bool operator==(const Currency&) const = default;
};

// Length of a String as Delphi's Integer.
inline int32_t Length(const String& S) { return static_cast<int32_t>(S.size()); }

// UTF-16 <-> UTF-8 at the edges (file system, stdout, UTF-8 libraries).
// Invalid input becomes U+FFFD; unpaired surrogates are encoded as U+FFFD.
std::string UTF16ToUTF8(std::u16string_view S);
String UTF8ToUTF16(std::string_view S);
// Replaces each unpaired surrogate of S by U+FFFD in place (same length, same positions),
// as the trip through UTF-8 and back does.
void ReplaceLoneSurrogates(String& S);
// The code point at the 0-based index I of S (a surrogate pair decoded; a lone surrogate
// stands for itself) and, in Units, how many code units it takes.
char32_t CodePointAt(std::u16string_view S, size_t I, size_t& Units);
// True when Bytes is well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUTF8(std::string_view Bytes);

// ---------------------------------------------------------------------------
// Root object
// ---------------------------------------------------------------------------

class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
};

// ---------------------------------------------------------------------------
// Reference-counted interfaces
// ---------------------------------------------------------------------------
// Interfaces derive `public virtual IInterface`; implementations derive from
// TInterfacedObject (and their interfaces). The count starts at 0 and the object
// deletes itself when the last Ref<> lets go. Nobody deletes an interface.

class IInterface {
 public:
  virtual int32_t _AddRef() noexcept = 0;
  virtual int32_t _Release() noexcept = 0;

 protected:
  virtual ~IInterface() = default;
};

class TInterfacedObject : public TObject, public virtual IInterface {
 public:
  int32_t _AddRef() noexcept override { return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  int32_t _Release() noexcept override {
    int32_t n = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) delete this;
    return n;
  }
  int32_t RefCount() const noexcept { return FRefCount.load(std::memory_order_relaxed); }

 protected:
  std::atomic<int32_t> FRefCount{0};
};

// Intrusive strong reference to an interface (or an interfaced object).
template <typename T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  Ref(T* P) noexcept : FPtr(P) {
    if (FPtr) FPtr->_AddRef();
  }
  Ref(const Ref& O) noexcept : FPtr(O.FPtr) {
    if (FPtr) FPtr->_AddRef();
  }
  Ref(Ref&& O) noexcept : FPtr(O.FPtr) { O.FPtr = nullptr; }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& O) noexcept : FPtr(O.get()) {
    if (FPtr) FPtr->_AddRef();
  }
  ~Ref() {
    if (FPtr) FPtr->_Release();
  }

  Ref& operator=(const Ref& O) noexcept {
    Ref(O).swap(*this);
    return *this;
  }
  Ref& operator=(Ref&& O) noexcept {
    Ref(std::move(O)).swap(*this);
    return *this;
  }
  Ref& operator=(T* P) noexcept {
    Ref(P).swap(*this);
    return *this;
  }
  Ref& operator=(std::nullptr_t) noexcept {
    Ref().swap(*this);
    return *this;
  }

  T* get() const noexcept { return FPtr; }
  T* operator->() const noexcept {
    assert(FPtr && "dereferencing a nil interface");
    return FPtr;
  }
  T& operator*() const noexcept { return *FPtr; }
  explicit operator bool() const noexcept { return FPtr != nullptr; }
  void swap(Ref& O) noexcept { std::swap(FPtr, O.FPtr); }
  // Hands the pointer over without releasing it.
  T* detach() noexcept {
    T* p = FPtr;
    FPtr = nullptr;
    return p;
  }
  // The reverse of detach: takes over a reference already counted for P.
  static Ref Adopt(T* P) noexcept {
    Ref R;
    R.FPtr = P;
    return R;
  }
  // Stores Value with one atomic exchange and returns the previous content, whose reference
  // the caller now holds. Exchanges on one Ref from several threads are safe with each other;
  // plain reads, copies and assignments of that Ref are not.
  Ref exchange(Ref Value) noexcept {
    return Adopt(std::atomic_ref<T*>(FPtr).exchange(Value.detach(), std::memory_order_acq_rel));
  }

  friend bool operator==(const Ref& A, const Ref& B) noexcept { return A.FPtr == B.FPtr; }
  friend bool operator==(const Ref& A, std::nullptr_t) noexcept { return A.FPtr == nullptr; }

 private:
  T* FPtr = nullptr;
};

// Ref<T>(new TImpl(args...)) as one call.
template <typename TImpl, typename... Args>
Ref<TImpl> MakeRef(Args&&... args) {
  return Ref<TImpl>(new TImpl(std::forward<Args>(args)...));
}

// Delphi's Supports / "as": a checked cast between interfaces of one object.
template <typename To, typename From>
Ref<To> Supports(const Ref<From>& P) {
  return Ref<To>(dynamic_cast<To*>(P.get()));
}
template <typename To, typename From>
bool Supports(const Ref<From>& P, Ref<To>& Out) {
  Out = Supports<To>(P);
  return bool(Out);
}

// ---------------------------------------------------------------------------
// Sets of enumeration members (up to 256 members)
// ---------------------------------------------------------------------------

template <typename E>
class TSet {
  static_assert(std::is_enum_v<E>, "TSet is a set of an enumeration");

 public:
  constexpr TSet() noexcept = default;
  constexpr TSet(std::initializer_list<E> L) noexcept {
    for (E e : L) Include(e);
  }

  constexpr bool Contains(E e) const noexcept {
    size_t i = Idx(e);
    return (FBits[i >> 6] >> (i & 63)) & 1u;
  }
  constexpr TSet& Include(E e) noexcept {
    size_t i = Idx(e);
    FBits[i >> 6] |= uint64_t(1) << (i & 63);
    return *this;
  }
  constexpr TSet& Exclude(E e) noexcept {
    size_t i = Idx(e);
    FBits[i >> 6] &= ~(uint64_t(1) << (i & 63));
    return *this;
  }
  constexpr bool Empty() const noexcept { return !(FBits[0] | FBits[1] | FBits[2] | FBits[3]); }

  constexpr TSet operator+(const TSet& O) const noexcept {
    TSet r;
    for (int i = 0; i < 4; ++i) r.FBits[i] = FBits[i] | O.FBits[i];
    return r;
  }
  constexpr TSet operator-(const TSet& O) const noexcept {
    TSet r;
    for (int i = 0; i < 4; ++i) r.FBits[i] = FBits[i] & ~O.FBits[i];
    return r;
  }
  constexpr TSet operator*(const TSet& O) const noexcept {
    TSet r;
    for (int i = 0; i < 4; ++i) r.FBits[i] = FBits[i] & O.FBits[i];
    return r;
  }
  constexpr TSet& operator+=(const TSet& O) noexcept { return *this = *this + O; }
  constexpr TSet& operator-=(const TSet& O) noexcept { return *this = *this - O; }
  constexpr TSet& operator*=(const TSet& O) noexcept { return *this = *this * O; }
  constexpr bool operator==(const TSet& O) const noexcept = default;
  // A <= B: every member of A is in B.
  constexpr bool operator<=(const TSet& O) const noexcept { return (*this - O).Empty(); }

  // The low 64 members as bits (stored sets, wire formats).
  constexpr uint64_t ToBits() const noexcept { return FBits[0]; }
  static constexpr TSet FromBits(uint64_t B) noexcept {
    TSet r;
    r.FBits[0] = B;
    return r;
  }

 private:
  static constexpr size_t Idx(E e) noexcept {
    auto i = static_cast<size_t>(static_cast<std::underlying_type_t<E>>(e));
    assert(i < 256 && "set member out of range");
    return i;
  }
  uint64_t FBits[4] = {0, 0, 0, 0};
};

// A set of at most eight members kept in one byte, bit n for member n: for sets that are
// stored or hashed as a byte (font styles).
template <typename E>
class TByteSet {
  static_assert(std::is_enum_v<E>, "TByteSet is a set of an enumeration");

 public:
  constexpr TByteSet() noexcept = default;
  constexpr TByteSet(std::initializer_list<E> L) noexcept {
    for (E e : L) Include(e);
  }
  constexpr bool Contains(E e) const noexcept { return (FBits >> Idx(e)) & 1u; }
  constexpr TByteSet& Include(E e) noexcept {
    FBits = uint8_t(FBits | (1u << Idx(e)));
    return *this;
  }
  constexpr TByteSet& Exclude(E e) noexcept {
    FBits = uint8_t(FBits & ~(1u << Idx(e)));
    return *this;
  }
  constexpr bool Empty() const noexcept { return FBits == 0; }
  constexpr TByteSet operator+(const TByteSet& O) const noexcept { return FromBits(FBits | O.FBits); }
  constexpr TByteSet operator-(const TByteSet& O) const noexcept { return FromBits(FBits & ~O.FBits); }
  constexpr TByteSet operator*(const TByteSet& O) const noexcept { return FromBits(FBits & O.FBits); }
  constexpr TByteSet& operator+=(const TByteSet& O) noexcept { return *this = *this + O; }
  constexpr TByteSet& operator-=(const TByteSet& O) noexcept { return *this = *this - O; }
  constexpr TByteSet& operator*=(const TByteSet& O) noexcept { return *this = *this * O; }
  constexpr bool operator==(const TByteSet& O) const noexcept = default;
  constexpr bool operator<=(const TByteSet& O) const noexcept { return (*this - O).Empty(); }
  constexpr uint8_t ToBits() const noexcept { return FBits; }
  static constexpr TByteSet FromBits(uint64_t B) noexcept {
    TByteSet r;
    r.FBits = uint8_t(B);
    return r;
  }

 private:
  static constexpr unsigned Idx(E e) noexcept {
    auto i = static_cast<unsigned>(static_cast<std::underlying_type_t<E>>(e));
    assert(i < 8 && "byte set member out of range");
    return i;
  }
  uint8_t FBits = 0;
};

// ---------------------------------------------------------------------------
// GUIDs
// ---------------------------------------------------------------------------

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  bool operator==(const TGUID& O) const noexcept = default;
  bool operator<(const TGUID& O) const noexcept;
  bool IsEmpty() const noexcept { return *this == TGUID{}; }

  // The 16-byte layout: D1, D2, D3 little-endian, then D4.
  void ToBytes(uint8_t Out[16]) const noexcept;
  static TGUID FromBytes(const uint8_t In[16]) noexcept;
  static TGUID Empty() noexcept { return TGUID{}; }
  static TGUID NewGuid();  // random (version 4)
};

// The value of a hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(Char C) noexcept;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
String GUIDToString(const TGUID& G);
// Parses the braced form (either case); raises EConvertError on malformed text.
TGUID StringToGUID(const String& S);
bool TryStringToGUID(const String& S, TGUID& Out);
// CreateGUID: a new random GUID; returns 0 (S_OK).
int32_t CreateGUID(TGUID& G);

// ---------------------------------------------------------------------------
// Arguments of Format (Delphi's array of const)
// ---------------------------------------------------------------------------

class Variant;

struct TVarRec {
  enum TKind : uint8_t {
    vtInteger,
    vtInt64,
    vtUInt64,
    vtExtended,
    vtCurrency,
    vtUnicodeString,
    vtPWideChar,
    vtAnsiString,
    vtPChar,
    vtBoolean,
    vtChar,
    vtWideChar,
    vtPointer,
    vtObject,
    vtVariant
  };
  TKind VType;
  union {
    int32_t VInteger;
    int64_t VInt64;
    uint64_t VUInt64;
    double VExtended;
    int64_t VCurrency;  // scaled by 10000
    const String* VUnicodeString;
    const Char* VPWideChar;
    const std::string* VAnsiString;
    const char* VPChar;
    bool VBoolean;
    char VChar;
    Char VWideChar;
    const void* VPointer;
    const TObject* VObject;
    const Variant* VVariant;
  };

  TVarRec(int32_t V) noexcept : VType(vtInteger), VInteger(V) {}
  TVarRec(int16_t V) noexcept : VType(vtInteger), VInteger(V) {}
  TVarRec(int8_t V) noexcept : VType(vtInteger), VInteger(V) {}
  TVarRec(uint8_t V) noexcept : VType(vtInteger), VInteger(V) {}
  TVarRec(uint16_t V) noexcept : VType(vtInteger), VInteger(V) {}
  TVarRec(uint32_t V) noexcept : VType(vtInt64), VInt64(V) {}
  TVarRec(long V) noexcept : VType(vtInt64), VInt64(V) {}
  TVarRec(long long V) noexcept : VType(vtInt64), VInt64(V) {}
  TVarRec(unsigned long V) noexcept : VType(vtUInt64), VUInt64(V) {}
  TVarRec(unsigned long long V) noexcept : VType(vtUInt64), VUInt64(V) {}
  TVarRec(double V) noexcept : VType(vtExtended), VExtended(V) {}
  TVarRec(float V) noexcept : VType(vtExtended), VExtended(V) {}
  TVarRec(Currency V) noexcept : VType(vtCurrency), VCurrency(V.Scaled) {}
  TVarRec(const String& V) noexcept : VType(vtUnicodeString), VUnicodeString(&V) {}
  TVarRec(const Char* V) noexcept : VType(vtPWideChar), VPWideChar(V) {}
  TVarRec(const std::string& V) noexcept : VType(vtAnsiString), VAnsiString(&V) {}
  TVarRec(const char* V) noexcept : VType(vtPChar), VPChar(V) {}
  TVarRec(bool V) noexcept : VType(vtBoolean), VBoolean(V) {}
  TVarRec(char V) noexcept : VType(vtChar), VChar(V) {}
  TVarRec(Char V) noexcept : VType(vtWideChar), VWideChar(V) {}
  TVarRec(const void* V) noexcept : VType(vtPointer), VPointer(V) {}
  TVarRec(const TObject* V) noexcept : VType(vtObject), VObject(V) {}
  TVarRec(const Variant& V) noexcept : VType(vtVariant), VVariant(&V) {}
};

using TVarRecs = std::initializer_list<TVarRec>;

// ---------------------------------------------------------------------------
// Exceptions
// ---------------------------------------------------------------------------
// Raised with the system's English message text. Message() is the String;
// what() its UTF-8 form.

class Exception : public std::exception {
 public:
  explicit Exception(const String& Msg) : FMessage(Msg) {}
  explicit Exception(const char16_t* Msg) : FMessage(Msg ? Msg : u"") {}
  ~Exception() override = default;

  const String& Message() const noexcept { return FMessage; }
  void SetMessage(const String& Msg) {
    FMessage = Msg;
    FWhat.clear();
  }
  const char* what() const noexcept override;
  // The class name as Delphi's ClassName shows it (for logs).
  virtual const char16_t* ClassName() const noexcept { return u"Exception"; }

 private:
  String FMessage;
  mutable std::string FWhat;
};

#define LMR_DECLARE_EXCEPTION(Name, Base)                                     \
  class Name : public Base {                                                  \
   public:                                                                    \
    using Base::Base;                                                         \
    const char16_t* ClassName() const noexcept override { return u## #Name; } \
  }

LMR_DECLARE_EXCEPTION(EAbort, Exception);
LMR_DECLARE_EXCEPTION(EConvertError, Exception);
LMR_DECLARE_EXCEPTION(EListError, Exception);
LMR_DECLARE_EXCEPTION(EStringListError, EListError);
LMR_DECLARE_EXCEPTION(EInvalidOperation, Exception);
LMR_DECLARE_EXCEPTION(EInvalidPointer, Exception);
LMR_DECLARE_EXCEPTION(EInvalidCast, Exception);
LMR_DECLARE_EXCEPTION(EArgumentException, Exception);
LMR_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException);
LMR_DECLARE_EXCEPTION(EArgumentNilException, EArgumentException);
LMR_DECLARE_EXCEPTION(ENotImplemented, Exception);
LMR_DECLARE_EXCEPTION(ENotSupportedException, Exception);
LMR_DECLARE_EXCEPTION(EOutOfMemory, Exception);
LMR_DECLARE_EXCEPTION(EIntOverflow, Exception);
LMR_DECLARE_EXCEPTION(EZeroDivide, Exception);
LMR_DECLARE_EXCEPTION(EVariantError, Exception);
LMR_DECLARE_EXCEPTION(EStreamError, Exception);
LMR_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
LMR_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
LMR_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
// Reading failed; a form stream's reader also gives the place (1-based line and column)
// and the property being read (0, 0 and "" elsewhere).
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
  EReadError(const String& Msg, int32_t ALine, int32_t AColumn, const String& APropName)
      : EStreamError(Msg), Line(ALine), Column(AColumn), PropName(APropName) {}
  const char16_t* ClassName() const noexcept override { return u"EReadError"; }
  int32_t Line = 0;
  int32_t Column = 0;
  String PropName;
};
LMR_DECLARE_EXCEPTION(EWriteError, EStreamError);
LMR_DECLARE_EXCEPTION(EInOutError, Exception);
LMR_DECLARE_EXCEPTION(EThread, Exception);

// An operating-system error with its errno.
class EOSError : public Exception {
 public:
  EOSError(const String& Msg, int32_t Code) : Exception(Msg), ErrorCode(Code) {}
  explicit EOSError(const String& Msg) : Exception(Msg) {}
  const char16_t* ClassName() const noexcept override { return u"EOSError"; }
  int32_t ErrorCode = 0;
};
