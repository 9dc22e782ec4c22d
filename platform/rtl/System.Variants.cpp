/*
 * Conversions, comparison and type names for Variant values. A public conversion first follows
 * references to the variant that holds the value, then picks the union slot or the text by type
 * code and converts from there. Integer conversions share one whole-number routine, and text is
 * tried as a number before the words True and False. A type with no rule for the requested
 * conversion ends in a cast error naming source and target. The raw slot readers check nothing, so
 * the type code has to be tested before a slot is read.
 */
#include "System.Variants.h"

#include <cmath>

#include "System.DateUtils.h"
#include "System.Math.h"
#include "System.SysUtils.h"

// Variant names this class as its friend, so the file-local helpers below reach the private fields
// through it.
class TVariantAccess {
 public:
  // Follows references to the variant that holds the value.
  static const Variant& Resolve(const Variant& V) {
    const Variant* P = &V;
    // The depth limit ends a cycle of references: 65 links are followed, and a 66th raises instead
    // of looping forever.
    for (int Depth = 0; P->FType == (varVariant | varByRef); ++Depth) {
      if (!P->FRef || Depth > 64) throw EVariantError(u"Invalid variant reference");
      P = P->FRef;
    }
    return *P;
  }
  // The mask drops the varArray and varByRef flags, so 0x2003 comes back as 0x0003. Callers that
  // need the flags must look at VType instead.
  static TVarType Base(const Variant& V) { return Resolve(V).FType & varTypeMask; }
  // These readers neither follow references nor test the type. The slots share one union, so pass
  // a resolved variant and read only the slot its type code stands for.
  static int64_t Int(const Variant& V) { return V.FInt; }
  static uint64_t UInt(const Variant& V) { return V.FUInt; }
  static float Single(const Variant& V) { return V.FSingle; }
  static double Dbl(const Variant& V) { return V.FDouble; }
  static bool Bool(const Variant& V) { return V.FBool; }
  static const String& Str(const Variant& V) { return V.FStr; }
  static Variant Make(TVarType T) {
    Variant R;
    R.FType = T;
    return R;
  }
  static Variant MakeDouble(TVarType T, double D) {
    Variant R;
    R.FType = T;
    R.FDouble = D;
    return R;
  }
  // The String constructor fills the text and labels it varUString; only the label is then
  // replaced. All string types therefore hold their text the same way.
  static Variant MakeStr(TVarType T, const String& S) {
    Variant R(S);
    R.FType = T;
    return R;
  }
  // Only the address is stored, so a later change of the target shows through. A target that is
  // itself a reference is kept as is, and Resolve walks the chain.
  static Variant MakeRef(const Variant* Target) {
    Variant R;
    R.FType = varVariant | varByRef;
    R.FRef = Target;
    return R;
  }
};

namespace {

using A = TVariantAccess;

// Both powers of two are exact as doubles, while the largest int64_t and uint64_t are not. Upper
// range checks therefore use a strict less-than against these.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

// Unsigned types up to 32 bits belong here too, because their constructors widen them into FInt
// without loss. varUInt64 is left out since it lives in FUInt.
bool IsSignedSlot(TVarType T) {
  switch (T) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: return true;
    default: return false;
  }
}
bool IsStrType(TVarType T) { return T == varOleStr || T == varString || T == varUString; }
// Currency counts as floating although its slot is a scaled integer, so such values must be read
// through FloatOf, not Dbl.
bool IsFloatType(TVarType T) { return T == varSingle || T == varDouble || T == varDate || T == varCurrency; }
bool IsOrdinalType(TVarType T) { return IsSignedSlot(T) || T == varUInt64 || T == varBoolean; }

// The noreturn mark lets value-returning functions end with this call and no return statement.
[[noreturn]] void CastError(TVarType From, TVarType To) {
  throw EVariantTypeCastError(u"Could not convert variant of type (" + VarTypeAsText(From) + u") into type (" +
                              VarTypeAsText(To) + u")");
}

// The floating value of a float-typed variant.
double FloatOf(const Variant& R, TVarType T) {
  switch (T) {
    case varSingle: return static_cast<double>(A::Single(R));
    // A stored 12345 becomes 1.2345.
    case varCurrency: return static_cast<double>(A::Int(R)) / 10000.0;
    default: return A::Dbl(R);
  }
}

// Currency (scaled by 10000) rounded to a whole number, ties to even.
int64_t RoundScaled(int64_t S) {
  // Division truncates toward zero and the remainder takes the sign of S, hence the two mirrored
  // branches. 25000 gives 2 with remainder 5000 and stays 2; 35000 gives 3, which is odd, and goes
  // to 4; -15000 goes from -1 to -2.
  int64_t Q = S / 10000, Rem = S % 10000;
  if (Rem > 5000 || (Rem == 5000 && (Q & 1)))
    ++Q;
  else if (Rem < -5000 || (Rem == -5000 && (Q & 1)))
    --Q;
  return Q;
}

// Value is written only when a word matches; on false the caller's variable is left as it was.
bool BoolWord(const String& S, bool& Value) {
  if (SameText(S, u"True")) {
    Value = true;
    return true;
  }
  if (SameText(S, u"False")) {
    Value = false;
    return true;
  }
  return false;
}

// A text as a whole number: an integer, else a floating number rounded, else a boolean word.
bool StrToInt64Rule(const String& S, int64_t& Out) {
  // The integer parse comes first because a detour through double would lose digits beyond 2^53.
  if (TryStrToInt64(S, Out)) return true;
  double D;
  // The finite and magnitude tests keep infinities, NaN and numbers too large for int64_t away
  // from Round.
  if (TryStrToFloat(S, D, FormatSettings()) && std::isfinite(D) && std::fabs(D) < kTwo63) {
    Out = Round(D);
    return true;
  }
  bool B;
  if (BoolWord(S, B)) {
    Out = B ? -1 : 0;
    return true;
  }
  return false;
}

bool StrToDoubleRule(const String& S, double& Out) {
  if (TryStrToFloat(S, Out, FormatSettings())) return true;
  bool B;
  if (BoolWord(S, B)) {
    Out = B ? -1 : 0;
    return true;
  }
  return false;
}

// The whole-number value of V for a conversion into To.
int64_t ToInt64(const Variant& V, TVarType To) {
  const Variant& R = A::Resolve(V);
  const TVarType T = A::Base(R);
  if (T == varEmpty) return 0;
  if (IsSignedSlot(T)) return A::Int(R);
  switch (T) {
    // The bits are kept, so values from 2^63 upward come out negative.
    case varUInt64: return static_cast<int64_t>(A::UInt(R));
    case varBoolean: return A::Bool(R) ? -1 : 0;
    case varCurrency: return RoundScaled(A::Int(R));
    case varSingle:
    case varDouble:
    case varDate: return Round(FloatOf(R, T));
    case varOleStr:
    case varString:
    case varUString: {
      int64_t Out;
      if (StrToInt64Rule(A::Str(R), Out)) return Out;
      break;
    }
    default: break;
  }
  CastError(T, To);
}

bool IsZeroValue(const Variant& R, TVarType T) {
  // For text, the counterpart of empty is the zero-length string; "0" does not count.
  if (IsStrType(T)) return A::Str(R).empty();
  if (T == varBoolean) return !A::Bool(R);
  if (T == varUInt64) return A::UInt(R) == 0;
  if (IsSignedSlot(T)) return A::Int(R) == 0;
  if (IsFloatType(T)) return FloatOf(R, T) == 0;
  return false;
}

// Exact comparison of two ordinal variants (integers of any width, booleans as -1/0).
bool SameOrdinal(const Variant& L, TVarType TL, const Variant& R, TVarType TR) {
  auto Signed = [](const Variant& V, TVarType T) -> int64_t {
    return T == varBoolean ? (A::Bool(V) ? -1 : 0) : A::Int(V);
  };
  if (TL == varUInt64 && TR == varUInt64) return A::UInt(L) == A::UInt(R);
  // The sign is tested before the cast; otherwise -1 would turn into 2^64-1 and match that
  // unsigned value.
  if (TL == varUInt64) {
    int64_t S = Signed(R, TR);
    return S >= 0 && static_cast<uint64_t>(S) == A::UInt(L);
  }
  if (TR == varUInt64) {
    int64_t S = Signed(L, TL);
    return S >= 0 && static_cast<uint64_t>(S) == A::UInt(R);
  }
  return Signed(L, TL) == Signed(R, TR);
}

}  // namespace

// ---------------------------------------------------------------------------
// Variant
// ---------------------------------------------------------------------------

Variant Variant::FromDateTime(TDateTime V) noexcept { return A::MakeDouble(varDate, V); }
Variant Variant::FromOleStr(const String& V) { return A::MakeStr(varOleStr, V); }
Variant Variant::FromAnsiString(const String& V) { return A::MakeStr(varString, V); }
Variant Variant::MakeNull() noexcept { return A::Make(varNull); }
Variant Variant::MakeAny() noexcept { return A::Make(varAny); }
Variant Variant::MakeByRef(const Variant* Target) noexcept { return A::MakeRef(Target); }

int32_t Variant::AsInteger() const {
  const Variant& R = A::Resolve(*this);
  const TVarType T = A::Base(R);
  int64_t V = ToInt64(R, varInteger);
  // Text beyond the 32-bit range does not fit; stored numbers keep Delphi's truncation.
  if (IsStrType(T) && (V < INT32_MIN || V > INT32_MAX)) CastError(T, varInteger);
  // A stored Int64 of 4294967297 keeps its low 32 bits and gives 1, while the same digits as text
  // were refused above.
  return static_cast<int32_t>(V);
}

int64_t Variant::AsInt64() const { return ToInt64(*this, varInt64); }

uint64_t Variant::AsUInt64() const {
  const Variant& R = A::Resolve(*this);
  const TVarType T = A::Base(R);
  if (T == varUInt64) return A::UInt(R);
  // Rounded values from 2^63 up to 2^64 fit only the unsigned type and must be taken here, before
  // the signed path below. Currency needs no such step: its scaled 64-bit value divided by 10000
  // stays far below 2^63.
  if (T == varSingle || T == varDouble || T == varDate) {
    double D = std::nearbyint(FloatOf(R, T));
    if (D >= kTwo63 && D < kTwo64) return static_cast<uint64_t>(D);
  }
  if (IsStrType(T)) {
    uint64_t U;
    // Parsing as unsigned first admits text above the int64_t maximum; anything it refuses still
    // gets the signed, floating and boolean attempts below.
    if (TryStrToUInt64(A::Str(R), U)) return U;
  }
  // Negative numbers wrap, so -1 becomes 2^64-1.
  return static_cast<uint64_t>(ToInt64(R, varUInt64));
}

double Variant::AsDouble() const {
  const Variant& R = A::Resolve(*this);
  const TVarType T = A::Base(R);
  if (T == varEmpty) return 0;
  if (IsSignedSlot(T)) return static_cast<double>(A::Int(R));
  if (IsFloatType(T)) return FloatOf(R, T);
  switch (T) {
    case varUInt64: return static_cast<double>(A::UInt(R));
    case varBoolean: return A::Bool(R) ? -1 : 0;
    case varOleStr:
    case varString:
    case varUString: {
      double D;
      if (StrToDoubleRule(A::Str(R), D)) return D;
      break;
    }
    default: break;
  }
  CastError(T, varDouble);
}

Currency Variant::AsCurrency() const {
  const Variant& R = A::Resolve(*this);
  const TVarType T = A::Base(R);
  if (T == varCurrency) return Currency::FromScaled(A::Int(R));
  if (IsStrType(T)) {
    Currency C;
    // Text is parsed straight to currency to avoid rounding through double; only if that fails
    // does it go on to AsDouble below.
    if (TryStrToCurr(A::Str(R), C, FormatSettings())) return C;
  }
  // Whole numbers are scaled in integer arithmetic, so 3 becomes 30000 exactly. The product is
  // formed unsigned because signed overflow would be undefined behaviour.
  if (IsSignedSlot(T) || T == varBoolean || T == varEmpty)
    return Currency::FromScaled(static_cast<int64_t>(static_cast<uint64_t>(ToInt64(R, varCurrency)) * 10000u));
  double D;
  // AsDouble would name Double as the target, so its error is replaced by one that names Currency.
  try {
    D = AsDouble();
  } catch (const EVariantTypeCastError&) {
    CastError(T, varCurrency);
  }
  double Scaled = std::nearbyint(D * 10000.0);
  // Written as a negated range so that NaN, which fails both comparisons, is rejected as well.
  if (!(Scaled >= -kTwo63 && Scaled < kTwo63)) CastError(T, varCurrency);
  return Currency::FromScaled(static_cast<int64_t>(Scaled));
}

bool Variant::AsBoolean() const {
  const Variant& R = A::Resolve(*this);
  const TVarType T = A::Base(R);
  if (T == varEmpty) return false;
  if (T == varBoolean) return A::Bool(R);
  if (IsSignedSlot(T)) return A::Int(R) != 0;
  if (T == varUInt64) return A::UInt(R) != 0;
  // No rounding takes place, so 0.5 is true although AsInteger would give 0.
  if (IsFloatType(T)) return FloatOf(R, T) != 0;
  if (IsStrType(T)) {
    bool B;
    if (TryStrToBool(A::Str(R), B)) return B;
  }
  CastError(T, varBoolean);
}

String Variant::AsString() const {
  const Variant& R = A::Resolve(*this);
  const TVarType T = A::Base(R);
  if (T == varEmpty) return String();
  // Text is returned unchanged whichever string type holds it; null and "any" reach the CastError
  // at the end.
  if (IsStrType(T)) return A::Str(R);
  if (IsSignedSlot(T)) return IntToStr(A::Int(R));
  switch (T) {
    case varUInt64: return UIntToStr(A::UInt(R));
    case varSingle:
    case varDouble: return FloatToStr(FloatOf(R, T));
    case varCurrency: return CurrToStr(Currency::FromScaled(A::Int(R)));
    case varDate: return DateTimeToStr(A::Dbl(R));
    case varBoolean: return A::Bool(R) ? u"True" : u"False";
    default: break;
  }
  CastError(T, varUString);
}

bool operator==(const Variant& AL, const Variant& AR) {
  const Variant& L = A::Resolve(AL);
  const Variant& R = A::Resolve(AR);
  const TVarType TL = A::Base(L), TR = A::Base(R);
  // Null has to be settled before anything below converts a value, since converting null raises.
  if (TL == varNull || TR == varNull) return TL == TR;
  // The "any" marker equals nothing, not even another "any".
  if (TL == varAny || TR == varAny) return false;
  if (TL == varEmpty && TR == varEmpty) return true;
  if (TL == varEmpty) return IsZeroValue(R, TR);
  if (TR == varEmpty) return IsZeroValue(L, TL);
  const bool SL = IsStrType(TL), SR = IsStrType(TR);
  if (SL && SR) return A::Str(L) == A::Str(R);
  // Beside a boolean, text is read as a boolean, and text that is not one raises. This must
  // precede the numeric rule below, which would compare through AsDouble.
  if (TL == varBoolean && SR) return A::Bool(L) == R.AsBoolean();
  if (TR == varBoolean && SL) return L.AsBoolean() == A::Bool(R);
  // The text becomes a number here, so "True" equals the integer -1 but not 1.
  if (SL || SR) return L.AsDouble() == R.AsDouble();
  // Comparing the scaled integers avoids the rounding that the double comparison below could
  // bring.
  if (TL == varCurrency && TR == varCurrency) return A::Int(L) == A::Int(R);
  if (IsFloatType(TL) || IsFloatType(TR)) return L.AsDouble() == R.AsDouble();
  if (IsOrdinalType(TL) && IsOrdinalType(TR)) return SameOrdinal(L, TL, R, TR);
  return false;
}

// ---------------------------------------------------------------------------
// Free functions
// ---------------------------------------------------------------------------

Variant Null() { return Variant::MakeNull(); }
Variant Unassigned() { return Variant(); }
// Reports the variant's own code without following a reference, unlike the VarIs tests below,
// which look at the target.
TVarType VarType(const Variant& V) { return V.VType(); }
bool VarIsNull(const Variant& V) { return A::Base(V) == varNull; }
bool VarIsEmpty(const Variant& V) { return A::Base(V) == varEmpty; }
// Null is not clear; only empty is.
bool VarIsClear(const Variant& V) { return A::Base(V) == varEmpty; }
bool VarIsStr(const Variant& V) { return IsStrType(A::Base(V)); }
bool VarIsOrdinal(const Variant& V) { return IsOrdinalType(A::Base(V)); }
bool VarIsFloat(const Variant& V) { return IsFloatType(A::Base(V)); }
bool VarIsNumeric(const Variant& V) { return VarIsOrdinal(V) || VarIsFloat(V); }

String VarTypeAsText(TVarType AType) {
  // Indexed directly by type code from 0x0000 to 0x0015, so the order must follow the constants;
  // "$0F" fills the place of a code without a constant.
  static const char16_t* const Names[] = {u"Empty",    u"Null",     u"Smallint", u"Integer",  u"Single",   u"Double",
                                          u"Currency", u"Date",     u"OleStr",   u"Dispatch", u"Error",    u"Boolean",
                                          u"Variant",  u"Unknown",  u"Decimal",  u"$0F",      u"ShortInt", u"Byte",
                                          u"Word",     u"Cardinal", u"Int64",    u"UInt64"};
  const TVarType Base = AType & varTypeMask;
  String R;
  if (Base <= varUInt64)
    R = Names[Base];
  else if (Base == varString)
    R = u"String";
  else if (Base == varUString)
    R = u"UnicodeString";
  else if (Base == varAny)
    R = u"Any";
  else
    R = u"$" + IntToHex(static_cast<uint32_t>(Base), 4);
  // The array prefix goes on before the reference prefix, so 0x6003 reads "ByRef Array Integer".
  if (AType & varArray) R = u"Array " + R;
  if (AType & varByRef) R = u"ByRef " + R;
  return R;
}

// Hands out the single shared string itself, so assigning to the result changes what VarToStr
// gives for null from then on.
String& NullAsStringValue() {
  static String Value;
  return Value;
}

String VarToStr(const Variant& V) {
  // Null is caught first because AsString would raise on it.
  if (VarIsNull(V)) return NullAsStringValue();
  return V.AsString();
}

String VarToStrDef(const Variant& V, const String& ADefault) {
  const TVarType T = A::Base(V);
  if (T == varNull || T == varEmpty) return ADefault;
  return V.AsString();
}

Variant VarAsType(const Variant& V, TVarType AVarType) {
  const TVarType T = A::Base(V);
  // Empty and null targets accept any source, null included, so they come before the check that
  // refuses null for every other target.
  if (AVarType == varEmpty) return Variant();
  if (AVarType == varNull) return Null();
  if (T == varNull) CastError(T, AVarType);
  switch (AVarType) {
    // Narrow targets keep the low bits of the 32-bit value: 70000 as Smallint gives 4464.
    case varSmallint: return Variant(static_cast<int16_t>(V.AsInteger()));
    case varInteger: return Variant(V.AsInteger());
    case varShortInt: return Variant(static_cast<int8_t>(V.AsInteger()));
    case varByte: return Variant(static_cast<uint8_t>(V.AsInteger()));
    case varWord: return Variant(static_cast<uint16_t>(V.AsInteger()));
    // Goes through AsInt64 because AsInteger refuses text above the signed 32-bit maximum, such as
    // "3000000000".
    case varLongWord: return Variant(static_cast<uint32_t>(V.AsInt64()));
    case varInt64: return Variant(V.AsInt64());
    case varUInt64: return Variant(V.AsUInt64());
    case varSingle: return Variant(static_cast<float>(V.AsDouble()));
    case varDouble: return Variant(V.AsDouble());
    case varCurrency: return Variant(V.AsCurrency());
    // The named constructor sets varDate; the plain double constructor would label the result
    // varDouble. The OleStr and String cases below need theirs for the same reason.
    case varDate: return Variant::FromDateTime(V.AsDouble());
    case varBoolean: return Variant(V.AsBoolean());
    case varOleStr: return Variant::FromOleStr(V.AsString());
    case varString: return Variant::FromAnsiString(V.AsString());
    case varUString: return Variant(V.AsString());
    default: break;
  }
  CastError(T, AVarType);
}

Variant VarFromDateTime(TDateTime V) { return Variant::FromDateTime(V); }

TDateTime VarToDateTime(const Variant& V) {
  const TVarType T = A::Base(V);
  try {
    return V.AsDouble();
  } catch (const EVariantTypeCastError&) {
    // Replaces the Double in AsDouble's message with Date as the target type.
    CastError(T, varDate);
  }
}
