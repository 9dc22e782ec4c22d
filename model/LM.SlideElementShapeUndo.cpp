/*
 * Stamps a Boolean property on a property-set undo action and later reads it back; both sides must
 * use the same property name.
 */
#include "LM.SlideElementShapeUndo.h"

#include "System.SysUtils.h"
#include "System.Variants.h"

namespace {
const char16_t* const SActionFromShapeData = u"ActionFromShapeData";
}  // namespace

Ref<IkvUndoActionPropSet> CreateShapeDataUndoAction(const TGUID& UndoID, const String& Caption) {
  Ref<IkvUndoActionPropSet> Action = CreateUndoActionPropSet(UndoID, Caption);
  Action->PropSet()->SetPropertyValue(SActionFromShapeData, dtBoolean, Variant(true));
  return Action;
}

bool IsShapeDataUndoAction(const Ref<IkvUndoAction>& Action) {
  auto PropSetAction = Supports<IkvUndoActionPropSet>(Action);
  if (!PropSetAction) return false;
  const Variant V = PropSetAction->PropSet()->GetPropertyValue(SActionFromShapeData, Variant(false));
  if (VarIsNull(V) || VarIsEmpty(V)) return false;
  bool B = false;
  // Comparing through text accepts a Boolean true as well as a value held as "True" or "1"; text
  // that does not parse counts as unmarked.
  return TryStrToBool(VarToStr(V), B) && B;
}
