/*
 * Checks how a style lookup and a state name are resolved to an element of the loaded style books
 * and read as a colour, brush or picture. The fixture loads the kit's built-in book and a small
 * text style whose red channels tell which state was found. TkvStyleResource keeps the item it
 * resolved, so several tests are about when that item is dropped: on a scheme change, on a style
 * change, or when the item itself is freed. The active scheme is shared by the whole program, so
 * it is reset before and after a test.
 */
#include "KV.StyleResource.FMX.h"

#include <memory>

#include "FMX.Controls.h"
#include "FMX.Layouts.h"
#include "FMX.Styles.h"
#include "KV.Bitmap.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.PictureHelper.h"
#include "KV.StyleResourceObject.FMX.h"
#include "KitNames.h"
#include "System.Classes.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::KitColorNames;
using lmrtest::KitPictureNames;

// A small style of our own beside the kit's: one element per fall-back case, each state a
// brush whose red channel tells which state was found (the layout itself reads 0).
const char16_t* const TestStyle =
    u"object TStyleContainer\n"
    u"  object TLayout\n"
    u"    StyleName = 't.nhs.clr'\n"
    u"    object TBrushObject\n      StyleName = 'normal'\n      Brush.Color = xFF010000\n    end\n"
    u"    object TBrushObject\n      StyleName = 'hot'\n      Brush.Color = xFF020000\n    end\n"
    u"    object TBrushObject\n      StyleName = 'selected'\n      Brush.Color = xFF050000\n    end\n"
    u"  end\n"
    u"  object TLayout\n"
    u"    StyleName = 't.nh.clr'\n"
    u"    object TBrushObject\n      StyleName = 'normal'\n      Brush.Color = xFF010000\n    end\n"
    u"    object TBrushObject\n      StyleName = 'hot'\n      Brush.Color = xFF020000\n    end\n"
    u"  end\n"
    u"  object TLayout\n"
    u"    StyleName = 't.n.clr'\n"
    u"    object TBrushObject\n      StyleName = 'normal'\n      Brush.Color = xFF010000\n    end\n"
    u"  end\n"
    u"  object TLayout\n"
    u"    StyleName = 't.hd.clr'\n"
    u"    object TBrushObject\n      StyleName = 'hotdown'\n      Brush.Color = xFF030000\n    end\n"
    u"    object TBrushObject\n      StyleName = 'focused'\n      Brush.Color = xFF060000\n    end\n"
    u"  end\n"
    u"  object TLayout\n"
    u"    StyleName = 't.scheme.clr'\n"
    u"    object TBrushObject\n      StyleName = 'light'\n      Brush.Color = xFF0A0000\n    end\n"
    u"    object TBrushObject\n      StyleName = 'dark'\n      Brush.Color = xFF0B0000\n    end\n"
    u"  end\n"
    u"  object TLayout\n"
    u"    StyleName = 't.alias.clr'\n"
    u"    object TkvStyleResourceObject\n      StyleName = 'hot'\n      StyleLookup = 't.nhs.clr'\n    end\n"
    u"  end\n"
    u"  object TBrushObject\n    StyleName = 't.fixed.clr'\n    Brush.Color = xFF0C0000\n  end\n"
    u"end\n";

// Colours are laid out as alpha, red, green, blue from the top byte down. The cast cuts off the
// alpha left above the red: 0xFF050000 gives 5.
uint8_t Red(TAlphaColor C) { return uint8_t(C >> 16); }

class KvStyleResource : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetInterfaceColorState();
    Kit = CreateKitStyleBook(nullptr);
    // When this fails, SetUp ends here and Test stays null, which the delete in TearDown accepts.
    ASSERT_NE(Kit->Style(), nullptr) << "the built-in kit style did not load";
    Test = new TStyleBook(nullptr);
    Test->SetUseStyleManager(true);
    Test->LoadFromText(TestStyle);
  }
  void TearDown() override {
    Scheme(icLight);
    delete Test;
    delete Kit;
    ResetInterfaceColorState();
  }
  // Switches through a selector's setter, as a program would, in contrast to
  // ResetInterfaceColorState, which changes the scheme without a message.
  void Scheme(TkvInterfaceColorType T) { Selector.SetActiveColor(T); }

  TStyleBook* Kit = nullptr;
  TStyleBook* Test = nullptr;
  TkvInterfaceColorSelector Selector{nullptr};
};

TEST_F(KvStyleResource, StatesFallBackInTheirChains) {
  struct Case {
    const char16_t* Lookup;
    const char16_t* State;
    uint8_t Found;  // red channel: 1 normal, 2 hot, 3 hotdown, 5 selected, 6 focused, 0 the layout
  };
  // A missing "hotselected" tries "selected", then "hot", then "normal", which gives 5, 2 and 1 on
  // the first three layouts. An unknown state ends at "normal" too. "t.hd.clr" has no "normal", so
  // its failed chains stop at the layout and read 0; "hot" does not move up to "hotdown". A layout
  // with scheme children takes the active one, here light with 10, and "t.fixed.clr" is itself a
  // brush, so the state makes no difference.
  const Case Cases[] = {
      {u"t.nhs.clr", u"hotselected", 5}, {u"t.nh.clr", u"hotselected", 2}, {u"t.n.clr", u"hotselected", 1},
      {u"t.nh.clr", u"selected", 1},     {u"t.nh.clr", u"hotdown", 2},     {u"t.nh.clr", u"focused", 1},
      {u"t.nh.clr", u"whatever", 1},     {u"t.nh.clr", u"normal", 1},      {u"t.hd.clr", u"hotdown", 3},
      {u"t.hd.clr", u"hot", 0},          {u"t.hd.clr", u"selected", 0},    {u"t.hd.clr", u"", 0},
      {u"t.scheme.clr", u"hot", 10},     {u"t.scheme.clr", u"", 10},       {u"t.fixed.clr", u"selected", 12},
      {u"t.alias.clr", u"hot", 2},       {u"t.alias.clr", u"normal", 0},   {u"t.missing.clr", u"normal", 0},
  };
  for (const Case& C : Cases) {
    TAlphaColor Got = TkvStyleResource::GetColor(C.Lookup, C.State);
    EXPECT_EQ(Red(Got), C.Found) << UTF16ToUTF8(C.Lookup) << " / " << UTF16ToUTF8(C.State);
  }
  // The table compares the red channel alone; this shows that a layout reads as 0 in the alpha as
  // well.
  EXPECT_EQ(TkvStyleResource::GetColor(u"t.hd.clr", u"hot"), 0u);
  EXPECT_EQ(TkvStyleResource::GetColor(u"t.nh.clr", TkvStyleState::HotSelected),
            TkvStyleResource::GetColor(u"t.nh.clr", u"hot"));
  // When no state fits, the resolver returns the layout itself, not null. An empty lookup does
  // give null.
  EXPECT_TRUE(dynamic_cast<TLayout*>(kvResolveStyleElement(u"t.hd.clr", u"hot")));
  EXPECT_EQ(kvResolveStyleElement(u"", u"hot"), nullptr);

  TkvStyleResource R;
  R.SetStyleLookup(u"t.hd.clr");
  // Lists the states the element really has, without those it reaches by falling back.
  EXPECT_EQ(R.ValidStates(), (TkvStyleStates{TkvStyleState::HotDown, TkvStyleState::Focused}));
  R.SetStyleLookup(u"t.fixed.clr");
  EXPECT_TRUE(R.ValidStates().Empty());
}

TEST_F(KvStyleResource, ASchemeSwitchChangesTheNextReadWithoutOnChanged) {
  TkvStyleResource R;
  int Changed = 0;
  R.OnChanged = [&](TObject*) { ++Changed; };
  R.SetStyleLookup(u"kv.window.bk2.clr");
  EXPECT_EQ(Changed, 1);
  EXPECT_EQ(R.Color(), 0xFFF0F0F0u);
  EXPECT_NE(R.StyleResourceItem(), nullptr);
  Scheme(icDark);
  // Must be asked before Color(): asking for the item does not resolve it again, reading the
  // colour does. The count of 1 below shows that neither step is reported through OnChanged.
  EXPECT_EQ(R.StyleResourceItem(), nullptr);
  EXPECT_EQ(R.Color(), 0xFF363636u);
  EXPECT_EQ(Changed, 1);
  // An alias resolves its target in the alias's own state, in the active scheme.
  R.SetStyleLookup(u"kv.button.fill.clr");
  R.SetStyleState(u"hot");
  EXPECT_EQ(R.Color(), TkvStyleResource::GetColor(u"kv.highlight.2.hot.clr", u""));
  R.SetStyleState(u"normal");
  R.SetStyleLookup(u"kv.button.bk.clr");
  EXPECT_EQ(R.Color(), 0xFF2C2C2Cu);
  ASSERT_NE(R.Brush(), nullptr);
  // The element found is a brush, so there is no picture to offer.
  EXPECT_EQ(R.PictureHelper(), nullptr);
}

// Every way the active scheme changes is seen at the next read, also the ones that send no
// message (a selector being read from a stream, a reset), and a copy takes the scheme now
// active rather than its source's old item.
TEST_F(KvStyleResource, EverySchemeChangeIsSeenAtTheNextRead) {
  // The reader finds TkvInterfaceColorSelector by its class name in the text, so the class has to
  // be registered first.
  RegisterKVInterfaceColorClasses();
  TkvStyleResource R;
  R.SetStyleLookup(u"kv.window.bk2.clr");
  ASSERT_EQ(R.Color(), 0xFFF0F0F0u);
  // A selector read from a stream sets the scheme without a message.
  std::unique_ptr<TComponent> Read(
      ReadComponentFromText(u"object Sel: TkvInterfaceColorSelector\n  ActiveColor = icDark\nend\n", nullptr));
  EXPECT_EQ(R.Color(), 0xFF363636u);
  TkvStyleResource Copy;
  // Copied while dark is active but first read after the reset to light. Had the copy taken over
  // R's item, it would still read 0xFF363636 below.
  Copy.Assign(&R);
  ResetInterfaceColorState();  // light again, no message either
  EXPECT_EQ(R.StyleResourceItem(), nullptr);
  EXPECT_EQ(R.Color(), 0xFFF0F0F0u);
  EXPECT_EQ(Copy.Color(), 0xFFF0F0F0u);
  ASSERT_NE(Copy.Brush(), nullptr);
  EXPECT_EQ(Copy.Brush()->Color(), 0xFFF0F0F0u);
}

TEST_F(KvStyleResource, AFailedLookupIsNotRetriedUntilTheItemIsDropped) {
  // "t.hd.clr" in state "normal" resolves to its layout, which is no value.
  TkvStyleResource R;
  R.SetStyleLookup(u"t.hd.clr");
  R.SetStyleState(u"normal");
  // This first read does the lookup that fails, and R remembers the failure from here on.
  EXPECT_EQ(R.Color(), 0u);
  auto* Late = new TBrushObject(nullptr);
  Late->SetStyleName(u"normal");
  Late->Brush()->SetColor(0xFF070000);
  // Puts the missing "normal" straight into the loaded style. This sends no style change, so R has
  // no reason to look again.
  kvFindStyleResource(u"t.hd.clr")->AddObject(Late);
  // A new resource finds the added brush, which proves that the 0 still read from R comes from its
  // memory and not from a brush that cannot be found.
  TkvStyleResource Fresh;
  Fresh.SetStyleLookup(u"t.hd.clr");
  Fresh.SetStyleState(u"normal");
  EXPECT_EQ(Fresh.Color(), 0xFF070000u);
  EXPECT_EQ(R.Color(), 0u);  // remembered: not looked up again
  // A style change makes it look again, although it held no item.
  TStyleManager::MergedStyleChanged(Test->Style());
  EXPECT_EQ(R.Color(), 0xFF070000u);
}

TEST_F(KvStyleResource, FreeingTheItemDropsItAndFiresOnChanged) {
  TkvStyleResource R;
  R.SetStyleLookup(u"t.nhs.clr");
  R.SetStyleState(u"selected");
  // Counting starts after the setters, so that just the notice caused by freeing the item is
  // counted.
  int Changed = 0;
  R.OnChanged = [&](TObject*) { ++Changed; };
  EXPECT_EQ(Red(R.Color()), 5);
  // The colour was read on the line before, so the item is resolved here and the delete has a real
  // object to free.
  delete R.StyleResourceItem();
  EXPECT_EQ(Changed, 1);
  EXPECT_EQ(R.StyleResourceItem(), nullptr);
  EXPECT_EQ(Red(R.Color()), 1);  // now "selected" falls back to "normal"
  // Assign copies the lookup, not the state.
  TkvStyleResource Copy;
  Copy.Assign(&R);
  EXPECT_EQ(Copy.StyleLookup(), u"t.nhs.clr");
  EXPECT_EQ(Copy.StyleState(), u"");
  Copy.SetStyleState(u"selected");
  EXPECT_EQ(Copy.Color(), R.Color());
  // A freed style book takes its elements away.
  delete Test;
  // Keeps TearDown from deleting the book a second time.
  Test = nullptr;
  EXPECT_EQ(R.StyleResourceItem(), nullptr);
  EXPECT_EQ(R.Color(), 0u);
}

TEST_F(KvStyleResource, TheKitBookHoldsEveryColourAndPictureInBothSchemes) {
  // Pins the length of the name list, so that a name lost from it does not quietly shrink the
  // loops below.
  ASSERT_EQ(std::size(KitColorNames), 113u);
  // Every element stands in "_kv.resources"/"colors" (or one of its groups).
  TFmxObject* Colors = kvFindStyleResource(u"colors");
  ASSERT_NE(Colors, nullptr);
  for (TkvInterfaceColorType T : {icLight, icDark}) {
    Scheme(T);
    for (const char16_t* Name : KitColorNames) {
      TFmxObject* E = kvFindStyleResource(Name);
      ASSERT_NE(E, nullptr) << UTF16ToUTF8(Name);
      EXPECT_TRUE(Colors->IsChild(E)) << UTF16ToUTF8(Name);
      // An element need not hold these three states itself. Whatever it lacks must still lead to a
      // brush by falling back, so a null here means a lookup that ended on a layout.
      for (const char16_t* State : {u"normal", u"hot", u"selected"}) {
        TBrush* B = StyleObjectBrush(kvResolveStyleElement(Name, State));
        ASSERT_NE(B, nullptr) << UTF16ToUTF8(Name) << " / " << UTF16ToUTF8(State) << " / " << int(T);
        // Opaque unless it is (an alias of) the empty brush.
        if (B->Kind() != TBrushKind::None) {
          EXPECT_EQ(B->Color() >> 24, 0xFFu) << UTF16ToUTF8(Name);
        }
      }
    }
    for (const char16_t* Name : KitPictureNames)
      for (const char16_t* State : {u"normal", u"hot"}) {
        // StyleObjectPictureHelper hands out the helper of the element in the style, so the test
        // does not free it.
        TkvPictureHelper* P = StyleObjectPictureHelper(kvResolveStyleElement(Name, State));
        ASSERT_NE(P, nullptr) << UTF16ToUTF8(Name) << " / " << UTF16ToUTF8(State);
        EXPECT_TRUE(P->Valid());
        TkvBitmap* B = P->GetCachedBitmap(16, 16);
        ASSERT_NE(B, nullptr);
        EXPECT_EQ(B->Width(), 16);
      }
  }
  struct Exact {
    const char16_t* Name;
    TAlphaColor Light, Dark;
  };
  const Exact Values[] = {
      {u"kv.window.bk0.clr", 0xFFF9F9F9, 0xFF202020}, {u"kv.window.bk1.clr", 0xFFF9F9F9, 0xFF2C2C2C},
      {u"kv.window.bk2.clr", 0xFFF0F0F0, 0xFF363636}, {u"kv.window.bk3.clr", 0xFFD0D0D0, 0xFF484848},
      {u"kv.button.bk.clr", 0xFFE1E1E1, 0xFF2C2C2C},
  };
  for (const Exact& V : Values) {
    // Both schemes are set inside the loop because the one before it leaves dark active, as does
    // the previous entry.
    Scheme(icLight);
    EXPECT_EQ(TkvStyleResource::GetColor(V.Name, u""), V.Light) << UTF16ToUTF8(V.Name);
    Scheme(icDark);
    EXPECT_EQ(TkvStyleResource::GetColor(V.Name, u""), V.Dark) << UTF16ToUTF8(V.Name);
  }
  // The button fill's states are aliases.
  for (TkvInterfaceColorType T : {icLight, icDark}) {
    Scheme(T);
    // Compares two lookups instead of fixed values, so the check holds whatever colours the
    // targets have, as long as the alias follows them in both schemes.
    EXPECT_EQ(TkvStyleResource::GetColor(u"kv.button.fill.clr", u"normal"),
              TkvStyleResource::GetColor(u"kv.button.bk.clr", u""));
    EXPECT_EQ(TkvStyleResource::GetColor(u"kv.button.fill.clr", u"hot"),
              TkvStyleResource::GetColor(u"kv.highlight.2.hot.clr", u""));
    EXPECT_EQ(TkvStyleResource::GetColor(u"kv.button.fill.clr", u"selected"),
              TkvStyleResource::GetColor(u"kv.highlight.2.clr", u""));
    EXPECT_EQ(TkvStyleResource::GetColor(u"kv.empty.clr", u"hot"), 0u);
  }
}

}  // namespace
