// The mark by which a shape element's data tells its own undo snapshots from other actions
// of the same undo object: a property-set action whose Boolean "ActionFromShapeData" is true.
#pragma once

#include "KV.UndoActionPropSet.h"

// A new property-set action of the shape data with that undo id and caption, marked as its own.
Ref<IkvUndoActionPropSet> CreateShapeDataUndoAction(const TGUID& UndoID, const String& Caption);
// The action supports the property-set interface and its mark (false when missing) is true.
bool IsShapeDataUndoAction(const Ref<IkvUndoAction>& Action);
