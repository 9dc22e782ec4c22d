#include "KV.PolygonWrap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint32_t Hash(const char* S) {
  uint32_t H = FNVHashInit();
  FNVHashUpdate(S, int32_t(std::strlen(S)), H);
  return H;
}

TEST(KVPolygonWrapFNV, KnownValuesAndEmptyUpdates) {
  EXPECT_EQ(FNVHashInit(), 0x811C9DC5u);
  EXPECT_EQ(Hash(""), 0x811C9DC5u);
  EXPECT_EQ(Hash("a"), 0xE40C292Cu);
  EXPECT_EQ(Hash("foobar"), 0xBF9CF968u);
  uint32_t H = 1234;
  FNVHashUpdate("x", 0, H);
  FNVHashUpdate("x", -5, H);
  EXPECT_EQ(H, 1234u);
  // Updates chain: two halves hash as the whole.
  H = FNVHashInit();
  FNVHashUpdate("foo", 3, H);
  FNVHashUpdate("bar", 3, H);
  EXPECT_EQ(H, Hash("foobar"));
}

TEST(KVPolygonWrapFNV, Variants) {
  uint32_t A = FNVHashInit(), B = FNVHashInit(), C = FNVHashInit();
  FNVHashUpdateVariant(Null(), A);
  FNVHashUpdateVariant(Variant(String()), B);
  EXPECT_EQ(A, B);
  const uint8_t Marker[4] = {0xFF, 0xFF, 0x1F, 0x00};
  FNVHashUpdate(Marker, 4, C);
  EXPECT_EQ(A, C);
  // Other texts hash their UTF-16 units low byte first.
  uint32_t T = FNVHashInit(), E = FNVHashInit();
  FNVHashUpdateVariant(Variant(String(u"A\u0142")), T);
  const uint8_t Units[4] = {0x41, 0x00, 0x42, 0x01};
  FNVHashUpdate(Units, 4, E);
  EXPECT_EQ(T, E);
}

}  // namespace
