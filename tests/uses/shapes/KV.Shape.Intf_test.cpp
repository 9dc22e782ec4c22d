/*
 * Pins down what the shape interface header promises: inheritance and abstractness at compile
 * time, then set bit layout, enumeration ordinals and interface queries by dynamic_cast at run
 * time.
 */
#include "KV.Shape.Intf.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

static_assert(std::is_base_of_v<IkvShapeTransformMatrix, IkvShapeTransformer>);
static_assert(std::is_abstract_v<IkvShapeDrawingML>);

TEST(ShapeIntf, SetsHoldBitNForOrdinalN) {
  EXPECT_EQ((TkvShapeRenderLayers{srlFill, srlStroke, srlHandles}.ToBits()), 0b111u);
  EXPECT_EQ((TkvShapeRenderLayers{srlStroke}.ToBits()), 0b010u);
  EXPECT_TRUE(TkvShapeRenderLayers{}.Empty());
  // Ordinals 0 and 4 give 1 << 0 | 1 << 4 = 0b10001, so reordering the enumeration would move
  // these bits.
  EXPECT_EQ((TkvShapeTransformerHandles{stfBorder, stfHideControlPoints}.ToBits()), 0b10001u);
}

TEST(ShapeIntf, OrdinalsKeepTheirDeclaredOrder) {
  // Stored and exchanged as ordinals: each enumeration's last member fixes its count.
  struct Case {
    int Ordinal, Expected;
  } Cases[] = {{srhsXY, 6},          {srhmInsideAdjustHandle, 4},
               {hskBottomRight, 11}, {srlHandles, 2},
               {ssaInside, 2},       {slcSquare, 2},
               {sljBevel, 2},        {spfsLighten, 5},
               {spfsNorm, 3},        {stfHideControlPoints, 4},
               {hskInternal, 1},     {srhsRA, 3}};
  for (const Case& C : Cases) EXPECT_EQ(C.Ordinal, C.Expected);
}

// A parser object: it answers for its own interface and for no other.
class TParser : public TInterfacedObject, public IkvShapeDrawingMLParser {
 public:
  void ParseDrawingML(const Ref<IkvShapeDrawingML>&) override { ++Calls; }
  int Calls = 0;
};

TEST(ShapeIntf, AFailedQueryIsAnAnswer) {
  // Held as IInterface, so the queries below are resolved at run time from the object's real type.
  Ref<IInterface> Obj = MakeRef<TParser>();
  EXPECT_FALSE(dynamic_cast<IkvShapeDrawingMLSupport*>(Obj.get()));
  EXPECT_FALSE(dynamic_cast<IkvShape*>(Obj.get()));
  // P is a borrowed pointer that stays valid only while Obj holds the object; the assertion ends
  // the test on null before P is used.
  auto* P = dynamic_cast<IkvShapeDrawingMLParser*>(Obj.get());
  ASSERT_TRUE(P);
  P->ParseDrawingML(nullptr);
  EXPECT_EQ(dynamic_cast<TParser*>(P)->Calls, 1);
}

}  // namespace
