#include "OtlCommon.h"

#include "System.SysUtils.h"

void TOmniValue::RaiseCannotConvert(const char16_t* Kind) {
  throw Exception(String(u"TOmniValue cannot be converted to ") + Kind);
}

bool TOmniValue::AsBoolean() const {
  switch (DataType()) {
    case ovtNull: return false;
    case ovtBoolean: return std::get<bool>(FData);
    case ovtInteger: return std::get<int64_t>(FData) != 0;
    default: RaiseCannotConvert(u"boolean");
  }
}

int64_t TOmniValue::AsInt64() const {
  switch (DataType()) {
    case ovtNull: return 0;
    case ovtBoolean: return std::get<bool>(FData) ? 1 : 0;
    case ovtInteger: return std::get<int64_t>(FData);
    default: RaiseCannotConvert(u"int64");
  }
}

double TOmniValue::AsDouble() const {
  switch (DataType()) {
    case ovtNull: return 0;
    case ovtInteger: return static_cast<double>(std::get<int64_t>(FData));
    case ovtDouble: return std::get<double>(FData);
    case ovtDateTime: return std::get<TDateTimeBox>(FData).Value;
    default: RaiseCannotConvert(u"double");
  }
}

TDateTime TOmniValue::AsDateTime() const {
  switch (DataType()) {
    case ovtNull: return 0;
    case ovtInteger: return static_cast<double>(std::get<int64_t>(FData));
    case ovtDouble: return std::get<double>(FData);
    case ovtDateTime: return std::get<TDateTimeBox>(FData).Value;
    default: RaiseCannotConvert(u"TDateTime");
  }
}

String TOmniValue::AsString() const {
  switch (DataType()) {
    case ovtNull: return String();
    case ovtBoolean: return BoolToStr(std::get<bool>(FData), true);
    case ovtInteger: return IntToStr(std::get<int64_t>(FData));
    case ovtDouble: return FloatToStr(std::get<double>(FData));
    case ovtString: return std::get<String>(FData);
    default: RaiseCannotConvert(u"string");
  }
}

TObject* TOmniValue::AsObject() const {
  switch (DataType()) {
    case ovtNull: return nullptr;
    case ovtObject: return std::get<TObject*>(FData);
    default: RaiseCannotConvert(u"object");
  }
}

void* TOmniValue::AsPointer() const {
  switch (DataType()) {
    case ovtNull: return nullptr;
    case ovtPointer: return std::get<void*>(FData);
    case ovtObject: return std::get<TObject*>(FData);
    default: RaiseCannotConvert(u"pointer");
  }
}

Ref<IInterface> TOmniValue::AsInterface() const {
  switch (DataType()) {
    case ovtNull: return nullptr;
    case ovtInterface: return std::get<Ref<IInterface>>(FData);
    default: RaiseCannotConvert(u"interface");
  }
}
