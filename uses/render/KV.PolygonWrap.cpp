#include "KV.PolygonWrap.h"

void FNVHashUpdate(const void* Data, int32_t Count, uint32_t& Hash) noexcept {
  const uint8_t* P = static_cast<const uint8_t*>(Data);
  uint32_t H = Hash;
  for (int32_t i = 0; i < Count; ++i) H = (H ^ P[i]) * 16777619u;
  Hash = H;
}

void FNVHashUpdateVariant(const Variant& Value, uint32_t& Hash) {
  const String S = VarIsNull(Value) ? String() : VarToStr(Value);
  if (S.empty()) {
    static constexpr uint8_t EmptyText[4] = {0xFF, 0xFF, 0x1F, 0x00};
    FNVHashUpdate(EmptyText, 4, Hash);
    return;
  }
  for (char16_t C : S) {
    const uint8_t Pair[2] = {uint8_t(C & 0xFF), uint8_t(C >> 8)};
    FNVHashUpdate(Pair, 2, Hash);
  }
}
