/*
 * Checks that an undo action counts as a shape data snapshot only through a true
 * ActionFromShapeData property, not through its caption, its object ID or its being a property-set
 * action.
 */
#include "LM.SlideElementShapeUndo.h"

#include <gtest/gtest.h>

#include "System.SysUtils.h"
#include "System.Variants.h"

namespace {

// Implements the plain action interface without a property set, so the check meets an action that
// has no place for the mark.
class TOtherAction : public TInterfacedObject, public IkvUndoAction {
 public:
  TGUID UndoObjectID() override { return TGUID(); }
  String Caption() override { return u"other"; }
};

TEST(ShapeDataUndoMark, TellsTheShapeDataSnapshotsFromOtherActions) {
  const TGUID ID = TGUID::NewGuid();
  Ref<IkvUndoActionPropSet> Own = CreateShapeDataUndoAction(ID, u"Shape state");
  EXPECT_EQ(Own->UndoObjectID(), ID);
  EXPECT_EQ(Own->Caption(), u"Shape state");
  EXPECT_TRUE(IsShapeDataUndoAction(Own));

  auto Marked = [&ID](const Variant& Mark, TkvFieldType Type) {
    // Same ID and caption as the genuine action, so the mark alone decides the result.
    Ref<IkvUndoActionPropSet> A = CreateUndoActionPropSet(ID, u"Shape state");
    A->PropSet()->SetPropertyValue(u"ActionFromShapeData", Type, Mark);
    return Ref<IkvUndoAction>(A);
  };
  struct Case {
    const char* Name;
    Ref<IkvUndoAction> Action;
    bool Own;
  } Cases[] = {
      {"unmarked property-set action", Ref<IkvUndoAction>(CreateUndoActionPropSet(ID, u"Shape state")), false},
      {"marked false", Marked(Variant(false), dtBoolean), false},
      {"marked true", Marked(Variant(true), dtBoolean), true},
      {"another kind of action", Ref<IkvUndoAction>(new TOtherAction()), false},
      {"no action", nullptr, false},
  };
  for (const Case& C : Cases) EXPECT_EQ(IsShapeDataUndoAction(C.Action), C.Own) << C.Name;
}

}  // namespace
