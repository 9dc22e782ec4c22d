// Variant of the run-time library: a value of one of Delphi's simple variant types
// (empty, null, signed and unsigned integers, single, double, currency, date, strings,
// boolean, a reference to another variant and the "any" marker) with Delphi's type
// codes, conversions, text and equality.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "System.h"

using TVarType = uint16_t;

inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varUInt32 = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varUInt64 = 0x0015;
inline constexpr TVarType varString = 0x0100;  // 8-bit text (held here as UTF-16 like the others)
inline constexpr TVarType varAny = 0x0101;
inline constexpr TVarType varUString = 0x0102;
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;
inline constexpr TVarType varByRef = 0x4000;

// Raised as EVariantError "Could not convert variant of type (%s) into type (%s)".
LMR_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError);

class Variant {
 public:
  Variant() noexcept = default;
  Variant(int32_t V) noexcept : FType(varInteger) { FInt = V; }
  Variant(int16_t V) noexcept : FType(varSmallint) { FInt = V; }
  Variant(int8_t V) noexcept : FType(varShortInt) { FInt = V; }
  Variant(uint8_t V) noexcept : FType(varByte) { FInt = V; }
  Variant(uint16_t V) noexcept : FType(varWord) { FInt = V; }
  Variant(uint32_t V) noexcept : FType(varLongWord) { FInt = V; }
  Variant(long V) noexcept : FType(varInt64) { FInt = V; }
  Variant(long long V) noexcept : FType(varInt64) { FInt = V; }
  Variant(unsigned long V) noexcept : FType(varUInt64) { FUInt = V; }
  Variant(unsigned long long V) noexcept : FType(varUInt64) { FUInt = V; }
  Variant(float V) noexcept : FType(varSingle) { FSingle = V; }
  Variant(double V) noexcept : FType(varDouble) { FDouble = V; }
  Variant(Currency V) noexcept : FType(varCurrency) { FInt = V.Scaled; }
  Variant(bool V) noexcept : FType(varBoolean) { FBool = V; }
  Variant(const String& V) : FType(varUString), FStr(V) {}
  Variant(String&& V) noexcept : FType(varUString), FStr(std::move(V)) {}
  Variant(const Char* V) : FType(varUString), FStr(V ? V : u"") {}
  Variant(Char V) : FType(varUString), FStr(1, V) {}
  // Other pointers would silently become booleans.
  template <typename T>
  Variant(T*) = delete;
  Variant(std::nullptr_t) = delete;
  Variant(char) = delete;  // would become a number

  // Constructors of the types that share a C++ type with another.
  static Variant FromDateTime(TDateTime V) noexcept;
  static Variant FromOleStr(const String& V);
  static Variant FromAnsiString(const String& V);  // varString
  static Variant MakeNull() noexcept;
  // The "any" marker (a value without a text form).
  static Variant MakeAny() noexcept;
  // A reference to Target (which must outlive it): reads go through to Target.
  static Variant MakeByRef(const Variant* Target) noexcept;

  // The type code, with varByRef for a reference.
  TVarType VType() const noexcept { return FType; }

  // Conversions by Delphi's rules; an impossible one raises EVariantTypeCastError.
  // Empty gives 0, "" or false; null raises. Floating values round to integers
  // (ties to even); booleans are -1 and 0 as numbers and "True"/"False" as text.
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  uint64_t AsUInt64() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  bool AsBoolean() const;
  String AsString() const;

  // Delphi's "=": null equals only null; empty equals empty and the zero of the other
  // type; numbers compare by value (a string next to a number is converted to the
  // number, raising when it is not one); strings compare by code unit.
  friend bool operator==(const Variant& A, const Variant& B);
  friend bool operator!=(const Variant& A, const Variant& B) { return !(A == B); }

 private:
  friend class TVariantAccess;
  TVarType FType = varEmpty;
  union {
    int64_t FInt = 0;  // every signed and unsigned type up to 32 bits, Int64, currency (scaled)
    uint64_t FUInt;    // UInt64
    float FSingle;
    double FDouble;  // double, date
    bool FBool;
    const Variant* FRef;  // varVariant | varByRef
  };
  String FStr;  // string types
};

// Free functions as the class library names them.
Variant Null();
Variant Unassigned();
TVarType VarType(const Variant& V);
bool VarIsNull(const Variant& V);
bool VarIsEmpty(const Variant& V);
// Empty (nothing else of ours is "clear").
bool VarIsClear(const Variant& V);
bool VarIsStr(const Variant& V);
bool VarIsNumeric(const Variant& V);  // ordinal or floating
bool VarIsOrdinal(const Variant& V);  // integers and boolean
bool VarIsFloat(const Variant& V);    // single, double, currency, date
// "Integer", "UnicodeString", "Null" ... ("ByRef " in front of a reference).
String VarTypeAsText(TVarType AType);
// The text used for null by VarToStr (empty by default).
String& NullAsStringValue();
// The text of V; null gives NullAsStringValue().
String VarToStr(const Variant& V);
// Default for null and empty, else the text.
String VarToStrDef(const Variant& V, const String& ADefault);
// V converted to AVarType (one of the simple types above); raises as the As... do.
Variant VarAsType(const Variant& V, TVarType AVarType);
Variant VarFromDateTime(TDateTime V);
TDateTime VarToDateTime(const Variant& V);
