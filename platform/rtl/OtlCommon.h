// The threading library's value type, TOmniValue: one value of any of the kinds that travel
// between threads (empty, boolean, integer, floating, date-time, string, object, pointer,
// interface, or any copyable record). Plain C++ on the standard library.
#pragma once

#include "System.h"

#include <any>
#include <concepts>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <variant>

enum TOmniValueDataType : uint8_t {
  ovtNull,
  ovtBoolean,
  ovtInteger,
  ovtDouble,
  ovtObject,
  ovtPointer,
  ovtDateTime,
  ovtString,
  ovtInterface,
  ovtRecord
};

class TOmniValue {
 public:
  TOmniValue() noexcept = default;
  TOmniValue(std::nullptr_t) noexcept {}
  TOmniValue(bool V) noexcept : FData(V) {}
  // Every integer type is held as a signed 64-bit integer (ovtInteger).
  template <std::integral T>
  requires(!std::same_as<T, bool>) TOmniValue(T V)
  noexcept : FData(static_cast<int64_t>(V)) {}
  TOmniValue(double V) noexcept : FData(V) {}
  TOmniValue(float V) noexcept : FData(static_cast<double>(V)) {}
  TOmniValue(const String& V) : FData(V) {}
  TOmniValue(String&& V) noexcept : FData(std::move(V)) {}
  TOmniValue(const Char* V) : FData(String(V ? V : u"")) {}
  TOmniValue(TObject* V) noexcept : FData(V) {}
  TOmniValue(void* V) noexcept : FData(V) {}
  template <typename T>
  requires std::is_convertible_v<T*, IInterface*> TOmniValue(const Ref<T>& V)
  noexcept : FData(Ref<IInterface>(V.get())) {}

  static TOmniValue FromDateTime(TDateTime V) noexcept {
    TOmniValue R;
    R.FData = TDateTimeBox{V};
    return R;
  }
  // Any copyable value; copies of the TOmniValue share one immutable copy of it.
  template <typename T>
  static TOmniValue FromRecord(T&& V) {
    TOmniValue R;
    R.FData = std::shared_ptr<const std::any>(std::make_shared<const std::any>(std::forward<T>(V)));
    return R;
  }

  TOmniValueDataType DataType() const noexcept { return static_cast<TOmniValueDataType>(FData.index()); }
  void Clear() noexcept { FData = std::monostate{}; }

  bool IsEmpty() const noexcept { return DataType() == ovtNull; }
  bool IsBoolean() const noexcept { return DataType() == ovtBoolean; }
  bool IsInteger() const noexcept { return DataType() == ovtInteger; }
  bool IsFloating() const noexcept { return DataType() == ovtDouble; }
  bool IsDateTime() const noexcept { return DataType() == ovtDateTime; }
  bool IsString() const noexcept { return DataType() == ovtString; }
  bool IsObject() const noexcept { return DataType() == ovtObject; }
  bool IsPointer() const noexcept { return DataType() == ovtPointer; }
  bool IsInterface() const noexcept { return DataType() == ovtInterface; }
  bool IsRecord() const noexcept { return DataType() == ovtRecord; }
  template <typename T>
  bool IsRecordOf() const noexcept {
    auto* P = std::get_if<std::shared_ptr<const std::any>>(&FData);
    return P && (*P)->type() == typeid(T);
  }

  // Conversions as the threading library makes them; a kind that does not convert raises
  // Exception "TOmniValue cannot be converted to <kind>". Empty converts to 0, false, "", null.
  bool AsBoolean() const;   // boolean; integer <> 0
  int64_t AsInt64() const;  // integer; boolean as 0/1
  int32_t AsInteger() const { return static_cast<int32_t>(AsInt64()); }
  uint32_t AsCardinal() const { return static_cast<uint32_t>(AsInt64()); }
  double AsDouble() const;       // floating, date-time, integer
  TDateTime AsDateTime() const;  // date-time, floating, integer
  String AsString() const;       // string; boolean "True"/"False"; integer; floating
  TObject* AsObject() const;
  void* AsPointer() const;  // pointer; object
  Ref<IInterface> AsInterface() const;
  // The interface as T (null when it is empty or not a T).
  template <typename T>
  Ref<T> AsInterface() const {
    return Ref<T>(dynamic_cast<T*>(AsInterface().get()));
  }
  // The object as T (null when it is empty or not a T).
  template <typename T>
  T* AsObject() const {
    return dynamic_cast<T*>(AsObject());
  }
  // The record; raises Exception "TOmniValue cannot be converted to record" for another kind or type.
  template <typename T>
  const T& ToRecord() const {
    if (!IsRecordOf<T>()) RaiseCannotConvert(u"record");
    return *std::any_cast<T>(std::get<std::shared_ptr<const std::any>>(FData).get());
  }

 private:
  struct TDateTimeBox {
    TDateTime Value;
  };
  [[noreturn]] static void RaiseCannotConvert(const char16_t* Kind);
  // Alternatives in the order of TOmniValueDataType.
  std::variant<std::monostate, bool, int64_t, double, TObject*, void*, TDateTimeBox, String, Ref<IInterface>,
               std::shared_ptr<const std::any>>
      FData;
};
