// Comparers of the run-time library's generic containers: ordering comparers
// (negative, 0, positive) and equality comparers (equality plus hash), with the default
// ones for ordinary types and the ordinal string comparers.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>

#include "System.h"

// An ordering comparer: negative when Left sorts before Right, 0 when equal, positive after.
template <typename T>
using IComparer = std::function<int32_t(const T& Left, const T& Right)>;
template <typename T>
using TComparison = IComparer<T>;

// An equality comparer: Equals and a hash that agrees with it.
template <typename T>
struct IEqualityComparer {
  std::function<bool(const T& Left, const T& Right)> Equals;
  std::function<uint32_t(const T& Value)> GetHashCode;
  explicit operator bool() const { return bool(Equals) && bool(GetHashCode); }
};

template <typename T>
class TComparer {
 public:
  // operator< both ways (Strings: ordinal order of their UTF-16 code units).
  static IComparer<T> Default() {
    return [](const T& L, const T& R) -> int32_t { return L < R ? -1 : (R < L ? 1 : 0); };
  }
  static IComparer<T> Construct(TComparison<T> Comparison) { return Comparison; }
};

template <typename T>
class TEqualityComparer {
 public:
  // operator== and std::hash.
  static IEqualityComparer<T> Default() {
    return {[](const T& L, const T& R) { return L == R; },
            [](const T& V) { return static_cast<uint32_t>(std::hash<T>{}(V)); }};
  }
  static IEqualityComparer<T> Construct(std::function<bool(const T&, const T&)> Equals,
                                        std::function<uint32_t(const T&)> Hasher) {
    return {std::move(Equals), std::move(Hasher)};
  }
};

// String comparers by code unit: Ordinal compares exactly; OrdinalIgnoreCase folds the
// ASCII letters a-z to upper case (as CompareText) and leaves every other unit as it is.
// Usable wherever an ordering or an equality comparer of String is taken.
class TStringComparer {
 public:
  static const TStringComparer& Ordinal();
  static const TStringComparer& OrdinalIgnoreCase();

  int32_t Compare(std::u16string_view Left, std::u16string_view Right) const;
  bool Equals(std::u16string_view Left, std::u16string_view Right) const;
  uint32_t GetHashCode(std::u16string_view Value) const;

  operator IComparer<String>() const {
    const TStringComparer* Self = this;
    return [Self](const String& L, const String& R) { return Self->Compare(L, R); };
  }
  operator IEqualityComparer<String>() const {
    const TStringComparer* Self = this;
    return {[Self](const String& L, const String& R) { return Self->Equals(L, R); },
            [Self](const String& V) { return Self->GetHashCode(V); }};
  }

 private:
  explicit TStringComparer(bool AIgnoreCase) : FIgnoreCase(AIgnoreCase) {}
  bool FIgnoreCase;
};

namespace lmr_generics_detail {

inline Char AsciiUpper(Char C) { return (C >= u'a' && C <= u'z') ? static_cast<Char>(C - 32) : C; }

}  // namespace lmr_generics_detail

inline const TStringComparer& TStringComparer::Ordinal() {
  static const TStringComparer C(false);
  return C;
}

inline const TStringComparer& TStringComparer::OrdinalIgnoreCase() {
  static const TStringComparer C(true);
  return C;
}

inline int32_t TStringComparer::Compare(std::u16string_view Left, std::u16string_view Right) const {
  const size_t N = Left.size() < Right.size() ? Left.size() : Right.size();
  for (size_t i = 0; i < N; ++i) {
    Char A = Left[i], B = Right[i];
    if (FIgnoreCase) {
      A = lmr_generics_detail::AsciiUpper(A);
      B = lmr_generics_detail::AsciiUpper(B);
    }
    if (A != B) return A < B ? -1 : 1;
  }
  return Left.size() == Right.size() ? 0 : (Left.size() < Right.size() ? -1 : 1);
}

inline bool TStringComparer::Equals(std::u16string_view Left, std::u16string_view Right) const {
  return Left.size() == Right.size() && Compare(Left, Right) == 0;
}

inline uint32_t TStringComparer::GetHashCode(std::u16string_view Value) const {
  // FNV-1a over the (folded) code units.
  uint32_t H = 2166136261u;
  for (Char C : Value) {
    if (FIgnoreCase) C = lmr_generics_detail::AsciiUpper(C);
    H = (H ^ static_cast<uint32_t>(C & 0xFF)) * 16777619u;
    H = (H ^ static_cast<uint32_t>(C >> 8)) * 16777619u;
  }
  return H;
}
