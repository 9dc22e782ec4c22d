#include "KV.DPIHelper.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "KV.PolygonWrap.h"
#include "System.Math.h"

namespace {
std::atomic<int32_t>& ScreenDPIValue() {
  static std::atomic<int32_t> Value{96};
  return Value;
}

std::mutex& ScaleLookupLock() {
  static std::mutex Lock;
  return Lock;
}

TkvDisplayScaleForRect& ScaleLookup() {
  static TkvDisplayScaleForRect Lookup;
  return Lookup;
}

// Ties to even, as the conversions of the text layout expect.
double RoundEven(double X) { return static_cast<double>(Round(X)); }

void HashInt32(int32_t Value, uint32_t& Hash) {
  uint8_t Bytes[4];
  const uint32_t U = static_cast<uint32_t>(Value);
  for (int I = 0; I < 4; ++I) Bytes[I] = static_cast<uint8_t>(U >> (8 * I));
  FNVHashUpdate(Bytes, 4, Hash);
}
}  // namespace

TkvDPIHelper::TkvDPIHelper() : FLock(MakeRef<TkvCriticalSection>()) {}

bool TkvDPIHelper::GetHinting() {
  std::lock_guard Guard(*FLock);
  return FHinting;
}

void TkvDPIHelper::SetHinting(bool Value) {
  std::lock_guard Guard(*FLock);
  FHinting = Value;
}

int32_t TkvDPIHelper::GetDPI() {
  std::lock_guard Guard(*FLock);
  return FDPI;
}

void TkvDPIHelper::SetDPI(int32_t Value) {
  std::lock_guard Guard(*FLock);
  FDPI = Value;
}

TRect TkvDPIHelper::GetOutputSize() {
  std::lock_guard Guard(*FLock);
  return FOutputSize;
}

void TkvDPIHelper::SetOutputSize(const TRect& Value) {
  std::lock_guard Guard(*FLock);
  if (Value == FOutputSize) return;
  FOutputSize = Value;
  FDPI = DisplayDPIForRect(Value);
}

TkvDPIHelperSizeMethod TkvDPIHelper::GetSizeMethod() {
  std::lock_guard Guard(*FLock);
  return FSizeMethod;
}

void TkvDPIHelper::SetSizeMethod(TkvDPIHelperSizeMethod Value) {
  std::lock_guard Guard(*FLock);
  FSizeMethod = Value;
}

Ref<IkvDPIHelper> TkvDPIHelper::Clone() {
  Ref<TkvDPIHelper> Result = MakeRef<TkvDPIHelper>();
  std::lock_guard Guard(*FLock);
  Result->Assign(*this);
  return Result;
}

void TkvDPIHelper::Assign(IkvDPIHelper& Source) {
  std::lock_guard Guard(*FLock);
  Source.Lock();
  try {
    SetOutputSize(Source.GetOutputSize());
    SetDPI(Source.GetDPI());
    SetSizeMethod(Source.GetSizeMethod());
    SetHinting(Source.GetHinting());
  } catch (...) {
    Source.Unlock();
    throw;
  }
  Source.Unlock();
}

void TkvDPIHelper::Lock() { FLock->Enter(); }
void TkvDPIHelper::Unlock() { FLock->Leave(); }

double TkvDPIHelper::FontValueToHeight(double FontSize, double FontPercent) {
  if (GetSizeMethod() == hsmPoint) return RoundEven(FontSize * GetDPI() / 72.0);
  return RoundEven(GetOutputSize().Height() * FontPercent);
}

int32_t TkvDPIHelper::FontValueToHeightInt(double FontSize, double FontPercent) {
  return static_cast<int32_t>(Round(FontValueToHeight(FontSize, FontPercent)));
}

double TkvDPIHelper::FontValueToSize(double FontSize, double FontPercent) {
  if (GetSizeMethod() == hsmPoint) return RoundEven(FontSize);
  const double Height = GetOutputSize().Height();
  return RoundEven(Height * FontPercent * 72.0 / GetDPI());
}

int32_t TkvDPIHelper::FontValueToSizeInt(double FontSize, double FontPercent) {
  return static_cast<int32_t>(Round(FontValueToSize(FontSize, FontPercent)));
}

double TkvDPIHelper::PercentToPoint(double Percent) { return PercentToPoint(GetOutputSize(), Percent); }

double TkvDPIHelper::PercentToPoint(const TRect& Rect, double Percent) {
  return Rect.Height() * Percent * 72.0 / GetDPI();
}

double TkvDPIHelper::PointToPercent(double Point) { return PointToPercent(GetOutputSize(), Point); }

double TkvDPIHelper::PointToPercent(const TRect& Rect, double Point) { return Point / Rect.Height() * GetDPI() / 72.0; }

void TkvDPIHelper::UpdateFNVHash(uint32_t& Hash) {
  std::lock_guard Guard(*FLock);
  HashInt32(FDPI, Hash);
  HashInt32(FOutputSize.Left, Hash);
  HashInt32(FOutputSize.Top, Hash);
  HashInt32(FOutputSize.Right, Hash);
  HashInt32(FOutputSize.Bottom, Hash);
  const uint8_t Method = FSizeMethod;
  FNVHashUpdate(&Method, 1, Hash);
}

int32_t DisplayDPIForRect(const TRect& R) {
  TkvDisplayScaleForRect Lookup;
  {
    std::lock_guard Guard(ScaleLookupLock());
    Lookup = ScaleLookup();
  }
  const double Scale = Lookup ? Lookup(R) : 1.0;
  return static_cast<int32_t>(Round(Scale * 96.0));
}

TkvDisplayScaleForRect SetDisplayScaleForRect(TkvDisplayScaleForRect Lookup) {
  std::lock_guard Guard(ScaleLookupLock());
  TkvDisplayScaleForRect Old = std::move(ScaleLookup());
  ScaleLookup() = std::move(Lookup);
  return Old;
}

int64_t PointsToTwips(double X) { return Round(X / ScreenDPI() * 1440.0); }

int32_t ScreenDPI() noexcept { return ScreenDPIValue().load(std::memory_order_relaxed); }

void SetScreenDPI(int32_t Value) noexcept { ScreenDPIValue().store(Value, std::memory_order_relaxed); }
