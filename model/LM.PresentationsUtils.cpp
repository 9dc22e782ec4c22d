/*
 * Supplies temporary row ids, the revision uid rule, the easing curves, copies of the scrolling
 * state and the context handle exchange; the id counter is the only state kept here between calls.
 */
#include "LM.PresentationsUtils.h"

#include <atomic>
#include <cmath>

#include "LM.Database.h"

namespace {

std::atomic<int64_t>& TempRowIDCounter() {
  static std::atomic<int64_t> Counter{-100000};
  return Counter;
}

constexpr double HalfPi = 3.14159265358979323846 / 2.0;

}  // namespace

// fetch_sub returns the value before the subtraction, hence the extra - 1: the counter's -100000
// becomes the id -100001. The atomic step keeps two threads from getting the same id.
int64_t NewTempRowID() noexcept { return TempRowIDCounter().fetch_sub(1) - 1; }

bool PresentationTypeHasRevUID(TkvPresentationType Type) noexcept {
  switch (Type) {
    case ptPresentation:
    case ptPowerPoint:
    case ptTheme:
    case ptPresentationTheme:
    case ptSongTheme:
    case ptScriptureTheme: return true;
    default: return false;
  }
}

// X = 0.5 runs through about 0.707, 0.896 and 0.987 to 0.9998.
float EaseOutSine4(float X) noexcept {
  if (X > 1) return 1;
  for (int32_t i = 0; i < 4; ++i) X = float(std::sin(double(X) * HalfPi));
  return X;
}

float EaseInSine4(float X) noexcept {
  if (X > 1) return 1;
  for (int32_t i = 0; i < 4; ++i) X = float(1.0 - std::sin((1.0 - double(X)) * HalfPi));
  return X;
}

Ref<IkvTextScrollingData> TkvTextScrollingData::Clone() {
  Ref<TkvTextScrollingData> Result = MakeRef<TkvTextScrollingData>();
  Result->SetTextScrolling(TextScrolling());
  Result->SetTextChanged(TextChanged());
  return Result;
}

void TkvTextScrollingData::Assign(const Ref<IkvTextScrollingData>& Src) {
  SetTextScrolling(Src->TextScrolling());
  SetTextChanged(Src->TextChanged());
}

Ref<IkvContextHandle> ExchangeContextHandle(Ref<IkvContextHandle>& Target,
                                            const Ref<IkvContextHandle>& Value) noexcept {
  return Target.exchange(Value);
}
