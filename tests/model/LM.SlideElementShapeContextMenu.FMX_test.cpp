/*
 * Fills pop-up menus from a set of enabled and a set of disabled shape commands and checks what a
 * user would see and click. The first test flattens each menu into a list of tag, caption and
 * enabled state and compares it with the expected list, order included. The second follows the
 * clicks back to the handler and checks when captions are translated and where a second fill puts
 * its items.
 */
#include "LM.SlideElementShapeContextMenu.FMX.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "System.ResStrings.h"
#include "System.SysUtils.h"

namespace {

struct TShown {
  NativeInt Tag;
  std::string Caption;
  bool Enabled;
  bool operator==(const TShown&) const = default;
};

std::vector<TShown> Shown(const TPopupMenu& Menu) {
  std::vector<TShown> Out;
  for (int32_t I = 0; I < Menu.ItemsCount(); ++I) {
    TMenuItem* Item = Menu.Items(I);
    Out.push_back({Item->Tag(), UTF16ToUTF8(Item->Text()), Item->Enabled()});
  }
  return Out;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of TShown.
// A mismatch then prints "3 Finish Path Open (off)" instead of raw bytes.
void PrintTo(const TShown& S, std::ostream* O) { *O << S.Tag << " " << S.Caption << (S.Enabled ? "" : " (off)"); }

// The sets the shape data builds in each state of its point editing.
TEST(ShapeContextMenu, ShowsTheOfferedItemsInOrderEnabledUnlessDisabled) {
  const TShown Edit{0, "Edit Points", true}, Add{1, "Add Point to Path", true}, AddOff{1, "Add Point to Path", false},
      Delete{2, "Delete Point", true}, DeleteOff{2, "Delete Point", false}, Open{3, "Finish Path Open", true},
      OpenOff{3, "Finish Path Open", false}, Closed{4, "Finish Path Closed", true},
      ClosedOff{4, "Finish Path Closed", false};
  struct Case {
    const char* State;
    // A command in neither set is left out of the menu, and one in both is shown disabled.
    TkvShapeMenuItems Enabled, Disabled;
    std::vector<TShown> Items;
  } Cases[] = {
      {"nothing to offer", {}, {}, {}},
      {"a shape not being edited", {smiEditPoints}, {}, {Edit}},
      {"point editing near a segment", {smiAddPointToPath}, {smiDeletePointFromPath}, {Add, DeleteOff}},
      {"point editing on a point", {smiDeletePointFromPath}, {smiAddPointToPath}, {AddOff, Delete}},
      {"a pen path just started", {}, {smiFinishPathOpen, smiFinishPathClosed}, {OpenOff, ClosedOff}},
      {"a pen path of one segment", {smiFinishPathOpen}, {smiFinishPathClosed}, {Open, ClosedOff}},
      {"a pen path of two segments", {smiFinishPathOpen, smiFinishPathClosed}, {}, {Open, Closed}},
      {"a preset drawn on with the pen",
       {smiFinishPathClosed, smiEditPoints},
       {smiFinishPathOpen},
       {Edit, OpenOff, Closed}},
      {"in both sets: disabled", {smiEditPoints}, {smiEditPoints}, {{0, "Edit Points", false}}},
  };
  for (const Case& C : Cases) {
    // A new menu for each row, because filling appends to what is there.
    TPopupMenu Menu(nullptr);
    FillShapeContextMenu(&Menu, C.Enabled, C.Disabled, nullptr);
    EXPECT_EQ(Shown(Menu), C.Items) << C.State;
  }
}

TEST(ShapeContextMenu, ItemsReportTheirClickAndTakeTranslatedCaptions) {
  SetResStringTranslation(u"SShapeMenuFinishPathClosed", u"Pfad geschlossen beenden");
  TPopupMenu Menu(nullptr);
  std::vector<NativeInt> Clicked;
  FillShapeContextMenu(&Menu, {smiFinishPathOpen, smiFinishPathClosed}, {},
                       [&Clicked](TObject* Sender) { Clicked.push_back(static_cast<TMenuItem*>(Sender)->Tag()); });
  // Cleared before the first ASSERT, which could leave the test early and pass the translation on
  // to later tests. The caption checked below is still the translated one, so it is fixed when the
  // menu is filled.
  ClearResStringTranslations();
  ASSERT_EQ(Menu.ItemsCount(), 2);
  EXPECT_EQ(Menu.Items(1)->Text(), u"Pfad geschlossen beenden");
  EXPECT_EQ(Menu.Items(0)->Text(), u"Finish Path Open");
  Menu.Items(1)->Click();
  Menu.Items(0)->Click();
  EXPECT_EQ(Clicked, (std::vector<NativeInt>{4, 3}));
  // A second fill appends after what the menu holds.
  FillShapeContextMenu(&Menu, {smiEditPoints}, {}, nullptr);
  ASSERT_EQ(Menu.ItemsCount(), 3);
  // Tag 0 comes last here: the fixed order holds within one fill only.
  EXPECT_EQ(Menu.Items(2)->Tag(), 0);
}

}  // namespace
