// Small routines of the presentation module that the model, the element content, the loader
// and the renderer share: temporary row ids for objects not yet stored, the kinds whose
// revision uid is part of their identity, the two easing curves
// of timed text animations, a text's scrolling state, and the atomic exchange of a context
// handle reference.
#pragma once

#include <atomic>

#include <cstdint>

#include "KV.Context.h"
#include "System.h"

// The next temporary row id of the process: -100001 first, then -100002 and so on. Negative
// row ids mark presentations, slides and themes that have no database row yet. Any thread.
int64_t NewTempRowID() noexcept;

// Presentation kinds (declared with the databases).
enum TkvPresentationType : uint8_t;

// True for the kinds whose revision uid is part of a stored presentation's identity, in its
// pictures, its library hash and its theme copies: presentations, PowerPoint items and the four
// theme kinds. A song's or a media item's revision uid does not count.
bool PresentationTypeHasRevUID(TkvPresentationType Type) noexcept;

// Easing over X in 0..1 (elapsed time divided by the animation's length): four rounds of
// sin(X x pi / 2), each worked in double and kept as a float (rises steeply); X above 1 gives 1.
// Values below 0 are not clamped.
float EaseOutSine4(float X) noexcept;
// The ease-in counterpart: four rounds of 1 - sin((1 - X) x pi / 2); X above 1 gives 1.
float EaseInSine4(float X) noexcept;

// The text formatter's scrolling kinds (tstNone 0, tstStatic 1, tstScrolling 2,
// tstScrollIfNeeded 3), declared with the formatter.
enum TaeTextScrollType : uint8_t;

// How a text scrolls and whether it changed since its scrolling last started; held by text
// resources and their run-time data. Each value is read and written on its own without a lock
// (the text's render thread sets the scrolling a paint on the render thread reads).
class IkvTextScrollingData : public virtual IInterface {
 public:
  virtual TaeTextScrollType TextScrolling() = 0;
  virtual void SetTextScrolling(TaeTextScrollType Value) = 0;
  virtual bool TextChanged() = 0;
  virtual void SetTextChanged(bool Value) = 0;
  // A new, independent object with the same values.
  virtual Ref<IkvTextScrollingData> Clone() = 0;
  // Copies both values from Src.
  virtual void Assign(const Ref<IkvTextScrollingData>& Src) = 0;
};

class TkvTextScrollingData : public TInterfacedObject, public IkvTextScrollingData {
 public:
  TkvTextScrollingData() = default;

  TaeTextScrollType TextScrolling() override { return FTextScrolling.load(std::memory_order_relaxed); }
  void SetTextScrolling(TaeTextScrollType Value) override { FTextScrolling.store(Value, std::memory_order_relaxed); }
  bool TextChanged() override { return FTextChanged.load(std::memory_order_relaxed); }
  void SetTextChanged(bool Value) override { FTextChanged.store(Value, std::memory_order_relaxed); }
  Ref<IkvTextScrollingData> Clone() override;
  void Assign(const Ref<IkvTextScrollingData>& Src) override;

 private:
  std::atomic<TaeTextScrollType> FTextScrolling{};  // tstNone
  std::atomic<bool> FTextChanged{false};
};

// Stores Value into Target with one atomic exchange, Value's reference counted first, and
// hands the previous content back (the caller now holds its reference). Exchanges on one
// variable from several threads are safe with each other, without a lock.
Ref<IkvContextHandle> ExchangeContextHandle(Ref<IkvContextHandle>& Target, const Ref<IkvContextHandle>& Value) noexcept;
