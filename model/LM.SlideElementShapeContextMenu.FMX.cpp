/*
 * Turns two item sets into menu entries that share one click handler and are told apart by tag;
 * captions are read from resource strings while the menu is filled.
 */
#include "LM.SlideElementShapeContextMenu.FMX.h"

#include "System.ResStrings.h"

namespace {

inline constexpr TResStringRec SShapeMenuEditPoints{u"SShapeMenuEditPoints", u"Edit Points"};
inline constexpr TResStringRec SShapeMenuAddPointToPath{u"SShapeMenuAddPointToPath", u"Add Point to Path"};
inline constexpr TResStringRec SShapeMenuDeletePoint{u"SShapeMenuDeletePoint", u"Delete Point"};
inline constexpr TResStringRec SShapeMenuFinishPathOpen{u"SShapeMenuFinishPathOpen", u"Finish Path Open"};
inline constexpr TResStringRec SShapeMenuFinishPathClosed{u"SShapeMenuFinishPathClosed", u"Finish Path Closed"};

// The fill loop walks this list alone, so it sets the menu order, and an enumerator left out here
// gets no entry even when a set holds it.
constexpr TkvShapeMenuItem AllItems[] = {smiEditPoints, smiAddPointToPath, smiDeletePointFromPath, smiFinishPathOpen,
                                         smiFinishPathClosed};

}  // namespace

String ShapeMenuItemCaption(TkvShapeMenuItem Item) {
  switch (Item) {
    case smiEditPoints: return LoadResString(SShapeMenuEditPoints);
    case smiAddPointToPath: return LoadResString(SShapeMenuAddPointToPath);
    case smiDeletePointFromPath: return LoadResString(SShapeMenuDeletePoint);
    case smiFinishPathOpen: return LoadResString(SShapeMenuFinishPathOpen);
    case smiFinishPathClosed: return LoadResString(SShapeMenuFinishPathClosed);
  }
  return String();
}

void FillShapeContextMenu(TPopupMenu* PopupMenu, TkvShapeMenuItems Enabled, TkvShapeMenuItems Disabled,
                          const TNotifyEvent& OnClick) {
  if (!PopupMenu || (Enabled.Empty() && Disabled.Empty())) return;
  for (TkvShapeMenuItem Item : AllItems) {
    if (!Enabled.Contains(Item) && !Disabled.Contains(Item)) continue;
    // The popup owns the item and frees it. Entries from an earlier call stay, so filling the same
    // popup twice doubles them.
    auto* MenuItem = new TMenuItem(PopupMenu);
    MenuItem->SetTag(NativeInt(Item));
    MenuItem->SetText(ShapeMenuItemCaption(Item));
    MenuItem->OnClick = OnClick;
    // Disabled wins over Enabled: an item in both sets is appended once, greyed.
    MenuItem->SetEnabled(!Disabled.Contains(Item));
    MenuItem->SetParent(PopupMenu);
  }
}
