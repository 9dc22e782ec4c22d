// The context menu of a shape element in the editor: the point-editing items and the
// procedure that fills a popup menu with those items the shape data offers.
//
// The item enumeration, its set and the procedure type are declared here for the shape
// data, which registers FillShapeContextMenu as its menu procedure at start-up and builds
// the Enabled and Disabled sets from the state of its point editing.
#pragma once

#include <cstdint>

#include "FMX.Menus.h"
#include "System.Classes.h"

// Bit i of a set is item i; the item's menu tag is its ordinal.
enum TkvShapeMenuItem : uint8_t {
  smiEditPoints,
  smiAddPointToPath,
  smiDeletePointFromPath,
  smiFinishPathOpen,
  smiFinishPathClosed
};
using TkvShapeMenuItems = TSet<TkvShapeMenuItem>;

using TkvShapeMenuSetupProc = void (*)(TPopupMenu* PopupMenu, TkvShapeMenuItems Enabled, TkvShapeMenuItems Disabled,
                                       const TNotifyEvent& OnClick);

// The caption of an item (a resource string).
String ShapeMenuItemCaption(TkvShapeMenuItem Item);
// Nothing when both sets are empty. Otherwise appends, in the order of the enumeration,
// one item for each member of Enabled or Disabled, with the item's tag, caption and
// OnClick; it is disabled when Disabled holds it.
void FillShapeContextMenu(TPopupMenu* PopupMenu, TkvShapeMenuItems Enabled, TkvShapeMenuItems Disabled,
                          const TNotifyEvent& OnClick);
