// TkvInterfaceObjectWrapper<T>: a reference-counted owner of one object, so that several holders
// can share the object through interface references and the last one to let go frees it.
#pragma once

#include <type_traits>

#include "System.h"

template <typename T>
class IkvInterfaceObjectWrapper : public virtual IInterface {
 public:
  // The wrapped object (nil once taken).
  virtual T* GetObject() = 0;
  // Hands the object over: the wrapper forgets it and no longer frees it.
  virtual T* TakeObject() = 0;
  // The references held now (including the caller's).
  virtual int32_t WrapperRefCount() const noexcept = 0;
};

template <typename T>
class TkvInterfaceObjectWrapper : public TInterfacedObject, public IkvInterfaceObjectWrapper<T> {
 public:
  // Wraps a new, default-made object.
  TkvInterfaceObjectWrapper() : FObject(new T()) {}
  // Wraps Value (owned from now on), or a new object for nil (nil again for a class that
  // has no default constructor).
  explicit TkvInterfaceObjectWrapper(T* Value) : FObject(Value != nullptr ? Value : NewDefault()) {}
  TkvInterfaceObjectWrapper(const TkvInterfaceObjectWrapper&) = delete;
  TkvInterfaceObjectWrapper& operator=(const TkvInterfaceObjectWrapper&) = delete;

  T* GetObject() override { return FObject; }
  T* TakeObject() override {
    T* Result = FObject;
    FObject = nullptr;
    return Result;
  }
  int32_t WrapperRefCount() const noexcept override { return RefCount(); }

  // A new wrapper around Value (nil: a new object), as interface.
  static Ref<IkvInterfaceObjectWrapper<T>> Wrap(T* Value) {
    return Ref<IkvInterfaceObjectWrapper<T>>(new TkvInterfaceObjectWrapper(Value));
  }
  // The object Value holds; nil for an empty reference.
  static T* GetObjectSafe(const Ref<IkvInterfaceObjectWrapper<T>>& Value) {
    return Value != nullptr ? Value->GetObject() : nullptr;
  }

 protected:
  ~TkvInterfaceObjectWrapper() override { delete FObject; }

 private:
  static T* NewDefault() {
    if constexpr (std::is_default_constructible_v<T>)
      return new T();
    else
      return nullptr;
  }

  T* FObject;
};
