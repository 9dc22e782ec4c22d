/*
 * Drives a search box with simulated mouse, key and timer events and checks what it passes on to a
 * selector or a browser. Two fakes record the texts and keys they receive, and the selector can be
 * told to claim one key. A test usually binds a fake, gives the box the focus, types, and then
 * moves the fake clock, so the 200 ms wait before a search can be checked to the millisecond. The
 * final test stands apart and checks how stacked copies of a bitmap are laid out.
 */
#include "KVctrl.SearchLocator.FMX.h"

#include <memory>
#include <vector>

#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.SelectorSearch.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KV.WebBrowserCloud.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KitTestStyles.h"
#include "System.Thread.h"
#include "TestPixels.h"
#include "TestScene.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::TTestScene;

// A library selector as the search box sees it: it records what reaches it and handles
// the keys it is told to.
class TFakeSelector : public TComponent, public IkvSelectorSearch {
 public:
  TFakeSelector() : TComponent(nullptr) {}
  // Returning -1 means no reference counting: taking or dropping an interface reference does not
  // free the fake. Its life is set by the test, either on the stack or by an explicit delete.
  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }
  void SetSearchText(const String& Value, uint8_t Flag) override { Searches.push_back({Value, Flag}); }
  bool ProcessKeyDown(uint16_t& Key, char16_t& /*KeyChar*/, TShiftState /*Shift*/) override {
    KeysDown.push_back(Key);
    // Typed characters arrive with Key 0, and Handles is 0 by default. Without the first check the
    // fake would claim every character as handled.
    return Key != 0 && Key == Handles;
  }
  bool ProcessKeyUp(uint16_t& Key, char16_t& /*KeyChar*/, TShiftState /*Shift*/) override {
    KeysUp.push_back(Key);
    return Key != 0 && Key == Handles;
  }
  std::vector<std::pair<String, uint8_t>> Searches;
  std::vector<uint16_t> KeysDown, KeysUp;
  uint16_t Handles = 0;
};

// The online page: Page Up and Down step it.
class TFakeBrowser : public TComponent, public IkvWebBrowserCloud {
 public:
  TFakeBrowser() : TComponent(nullptr) {}
  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }
  void SetSearchText(const String& Value) override { Searches.push_back(Value); }
  bool HandleLocatorKeyDown(uint16_t& Key, TShiftState /*Shift*/) override {
    KeysDown.push_back(Key);
    // Counts presses of Page Down alone, though Page Up is claimed as well, so a test can tell a
    // step from a mere claim.
    if (Key == vkNext) ++PagesDown;
    return Key == vkNext || Key == vkPrior;
  }
  bool HandleLocatorKeyUp(uint16_t& Key, TShiftState /*Shift*/) override {
    KeysUp.push_back(Key);
    return Key == vkNext || Key == vkPrior;
  }
  std::vector<String> Searches;
  std::vector<uint16_t> KeysDown, KeysUp;
  int32_t PagesDown = 0;
};

class KvSearchLocator : public ::testing::Test {
 protected:
  void SetUp() override {
    lmrtest::LoadKitStyles(Kit, Controls);
    L = new TkvSearchLocator(nullptr);
    L->SetParent(&Scene);
    L->SetBounds(10, 10, 240, 23);
    // The two edits come from the style, so a paint comes first and the checks below confirm that
    // they were found.
    Paint();
    ASSERT_NE(L->Search(), nullptr);
    ASSERT_NE(L->Locator(), nullptr);
  }
  void TearDown() override {
    // The controls are freed before the styles they use. This also frees L, which is why a test
    // that empties the scene itself sets L to null.
    Scene.DeleteChildren();
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  void Paint() { Scene.Controls.PaintRects(nullptr, {}); }
  // Sends a full press and release. The handlers take key and character by reference and may
  // change them, so each half gets its own copy and a press that was consumed still has its
  // release sent with the original key.
  void Key(uint16_t K, char16_t C = 0, TShiftState Shift = {}) {
    uint16_t DownKey = K, UpKey = K;
    char16_t DownChar = C, UpChar = C;
    Scene.Controls.KeyDown(DownKey, DownChar, Shift);
    Scene.Controls.KeyUp(UpKey, UpChar, Shift);
  }
  // The clock moves after each character, the last one included. Typing "lor" with a gap of 150
  // therefore ends 150 ms after the "r".
  void Type(const String& S, int64_t GapMs = 0) {
    for (char16_t C : S) {
      Key(0, C);
      Platform.Timers->Advance(GapMs);
    }
  }
  void Advance(int64_t Ms) { Platform.Timers->Advance(Ms); }
  // Clicks the middle of a control in scene coordinates. The mouse moves there first, as a real
  // pointer would, so the press follows a normal enter.
  void Click(TControl* C) {
    const TPointF P = C->LocalToAbsolute(TPointF(C->Width() / 2, C->Height() / 2));
    Scene.Controls.MouseMove({}, P.X, P.Y);
    Scene.Controls.MouseDown(mbLeft, {}, P.X, P.Y);
    Scene.Controls.MouseUp(mbLeft, {}, P.X, P.Y);
  }

  // Declared first and so destroyed last: the scene and its controls can still use the platform
  // and its timers while they are torn down.
  TFakePlatform Platform;
  TTestScene Scene;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  TkvSearchLocator* L = nullptr;
};

TEST_F(KvSearchLocator, TheStyleHasItsPartsAndThePrompt) {
  for (const char16_t* Part :
       {u"locator", u"search", u"searchbutton", u"locatorbutton", u"dropdownbutton", u"navbuttons", u"navleftbutton",
        u"navrightbutton", u"cancelbutton", u"syncbuttonpanel", u"syncbutton"})
    EXPECT_NE(L->FindStyleResource(Part), nullptr) << UTF16ToUTF8(Part);
  EXPECT_EQ(L->Search()->TextPrompt(), u"Search");
  EXPECT_TRUE(L->Search()->Visible());
  EXPECT_FALSE(L->Locator()->Visible());
  EXPECT_FALSE(dynamic_cast<TControl*>(L->FindStyleResource(u"dropdownbutton"))->Visible());
  auto* Sync = dynamic_cast<TControl*>(L->FindStyleResource(u"syncbuttonpanel"));
  L->SetButtonSyncVisible(true);
  L->SetButtonSyncEnabled(true);
  EXPECT_FALSE(Sync->Visible()) << "the sync panel stays hidden";
  // The name exists in the style, as checked above, so null here comes from the part's type and
  // not from a missing part.
  EXPECT_EQ(FindStyleSpeedButton(L, u"search"), nullptr) << "an edit is no speed button";
  EXPECT_NE(FindStyleSpeedButton(L, u"cancelbutton"), nullptr);
  EXPECT_GE(L->GetDefaultSize().cx, 150);
  EXPECT_EQ(L->GetDefaultSize().cy, 23) << "the edit's 22 plus 1";
}

TEST_F(KvSearchLocator, KeysTypedWithin200msGiveOneSearch200msAfterTheLast) {
  TFakeSelector Selector;
  L->SetSelector(&Selector);
  L->ResetFocus();
  ASSERT_TRUE(L->Search()->IsFocused());
  EXPECT_TRUE(L->FocusedLook());
  // Keys fall at 0, 150 and 300 ms and the clock ends at 450. Each key comes before the previous
  // wait of 200 ms is over and starts it again, so nothing has been sent yet.
  Type(u"lor", 150);
  EXPECT_EQ(L->SearchText(), u"lor");
  EXPECT_TRUE(Selector.Searches.empty());
  Advance(49);
  EXPECT_TRUE(Selector.Searches.empty()) << "199 ms after the last key";
  Advance(1);
  ASSERT_EQ(Selector.Searches.size(), 1u);
  EXPECT_EQ(Selector.Searches[0].first, u"lor");
  EXPECT_EQ(Selector.Searches[0].second, 255);
  Advance(1000);
  EXPECT_EQ(Selector.Searches.size(), 1u) << "the timer stopped itself";
  // The cancel button shows with text and empties the box.
  ASSERT_NE(L->CancelButton(), nullptr);
  EXPECT_TRUE(L->CancelButton()->Visible());
  Click(L->CancelButton());
  EXPECT_EQ(L->Search()->Text(), u"");
  EXPECT_FALSE(L->CancelButton()->Visible());
  // Emptying the box with the button counts as an edit like typing: it waits the same 200 ms and
  // then sends an empty search, which lifts the old filter.
  Advance(200);
  ASSERT_EQ(Selector.Searches.size(), 2u);
  EXPECT_EQ(Selector.Searches[1].first, u"");
}

TEST_F(KvSearchLocator, LocateModeEmptiesTheSearchAndClearsItLater) {
  TFakeSelector Selector;
  L->SetSelector(&Selector);
  L->ResetFocus();
  Type(u"grace");
  Advance(200);
  ASSERT_EQ(Selector.Searches.size(), 1u);
  // The mode button switches (its click runs while the style is re-applied).
  Click(FindStyleSpeedButton(L, u"searchbutton"));
  // Switching the mode has to do several things at once: swap the visible edit, move the focus to
  // it, and empty the search text at once while the selector hears of it only after the delay.
  EXPECT_EQ(L->Mode(), slmLocate);
  EXPECT_TRUE(L->Locator()->Visible());
  EXPECT_FALSE(L->Search()->Visible());
  EXPECT_TRUE(L->Locator()->IsFocused());
  EXPECT_EQ(L->Search()->Text(), u"");
  EXPECT_EQ(L->SearchText(), u"");
  L->SetSearchText(u"ignored");
  EXPECT_EQ(L->SearchText(), u"") << "no search text in locate mode";
  // The clearing search uses the same delay as typing: nothing at 199 ms, sent at 200 ms.
  Advance(199);
  EXPECT_EQ(Selector.Searches.size(), 1u);
  Advance(1);
  ASSERT_EQ(Selector.Searches.size(), 2u);
  EXPECT_EQ(Selector.Searches[1].first, u"") << "the selector's search cleared";
  // Locate-only offers no way back.
  L->SetViewType(sltLocate);
  Click(FindStyleSpeedButton(L, u"locatorbutton"));
  EXPECT_EQ(L->Mode(), slmLocate);
  // Changing the view type forces the mode to match, although the button could not switch it back.
  L->SetViewType(sltSearch);
  EXPECT_EQ(L->Mode(), slmSearch);
}

TEST_F(KvSearchLocator, EscapeAlwaysEmptiesTheBoxEnterOnlyWithASelector) {
  struct TCase {
    bool WithSelector;
    uint16_t Key;
    bool Emptied;
  };
  for (const TCase& C : {TCase{true, vkEscape, true}, TCase{true, vkReturn, true}, TCase{false, vkEscape, true},
                         TCase{false, vkReturn, false}}) {
    // Handles stays 0, so the fake sees the key but refuses it. The box is then emptied by the
    // locator's own handling and not by the selector.
    TFakeSelector Selector;
    L->SetSelector(C.WithSelector ? &Selector : nullptr);
    L->ResetFocus();
    L->SetSearchText(u"amen");
    ASSERT_EQ(L->Search()->Text(), u"amen");
    Key(C.Key);
    EXPECT_EQ(L->Search()->Text().empty(), C.Emptied) << "selector " << C.WithSelector << " key " << C.Key;
    if (C.WithSelector) {
      EXPECT_EQ(Selector.KeysDown.back(), C.Key) << "offered to the selector first";
    }
    // The fake ends with this pass of the loop, so it is unbound first. The text is cleared too,
    // because Enter without a selector leaves "amen" in the box for whatever follows.
    L->SetSelector(nullptr);
    L->SetSearchText(u"");
  }
}

TEST_F(KvSearchLocator, NavigationKeysGoToTheSelectorOrTheBrowser) {
  TFakeBrowser Browser;
  L->SetBrowser(&Browser);
  L->ResetFocus();
  Type(u"hymn");
  // From 2, one Left and two Rights give 1, 2, 3. Page Down in between is claimed by the browser
  // and must not move the caret.
  L->Search()->SetCaretPosition(2);
  Key(vkNext);
  EXPECT_EQ(Browser.PagesDown, 1);
  EXPECT_EQ(L->Search()->Text(), u"hymn");
  Key(vkLeft);
  Key(vkRight);
  Key(vkRight);
  EXPECT_EQ(L->Search()->CaretPosition(), 3) << "Left and Right stay in the edit";
  for (uint16_t K : Browser.KeysDown) EXPECT_TRUE(K != vkLeft && K != vkRight);
  // Presses and releases follow different rules: the press of Right never reached the browser, yet
  // its release did.
  EXPECT_EQ(Browser.KeysUp.back(), vkRight) << "releases go to the browser";
  Advance(200);
  ASSERT_EQ(Browser.Searches.size(), 1u) << "without a selector the browser searches";
  EXPECT_EQ(Browser.Searches[0], u"hymn");
  // A bound selector takes precedence, and a key it handles is consumed.
  TFakeSelector Selector;
  Selector.Handles = vkDown;
  L->SetSelector(&Selector);
  L->ResetFocus();
  // Taken before the next keys, so the later comparison shows that none of them reached the
  // browser while a selector was bound.
  const size_t BrowserKeys = Browser.KeysDown.size();
  Key(vkDown);
  Key(vkDelete);
  // The whole list is compared, so this also shows that Delete was not even offered to the
  // selector.
  EXPECT_EQ(Selector.KeysDown, std::vector<uint16_t>{vkDown}) << "Delete stays in the edit";
  EXPECT_EQ(Browser.KeysDown.size(), BrowserKeys);
  // Both fakes are locals, while the locator lives on until TearDown, so the links are cut before
  // they go out of scope.
  L->SetSelector(nullptr);
  L->SetBrowser(nullptr);
}

TEST_F(KvSearchLocator, AFreedSelectorOrBrowserIsNeverCalled) {
  // Under AddressSanitizer a call into either would be a use after free.
  auto* Selector = new TFakeSelector;
  L->SetSelector(Selector);
  L->ResetFocus();
  Type(u"psalm");
  ASSERT_TRUE(L->SearchPending());
  // Deleted with a search still waiting. The locator must drop both its pointer and the running
  // timer, or the timer would fire into freed memory.
  delete Selector;
  EXPECT_EQ(L->Selector(), nullptr);
  EXPECT_FALSE(L->SearchPending()) << "the pending search went with the selector";
  Advance(500);
  // Typing and navigation go on with nothing bound; both must pass without a receiver.
  Type(u"s");
  Key(vkDown);
  Advance(500);

  auto* Browser = new TFakeBrowser;
  L->SetBrowser(Browser);
  Type(u"x");
  // With no selector left, a bound browser is enough to start the delayed search.
  ASSERT_TRUE(L->SearchPending());
  delete Browser;
  EXPECT_EQ(L->Browser(), nullptr);
  Advance(500);
  Key(vkNext);

  // And a locator freed first leaves the selector nothing to tell it.
  auto* Other = new TFakeSelector;
  L->SetSelector(Other);
  // The opposite order: the locator goes first, and deleting the selector afterwards must not
  // notify a control that is gone. TearDown then finds the scene already empty.
  Scene.DeleteChildren();
  L = nullptr;
  delete Other;
}

TEST_F(KvSearchLocator, GroupModeShowsTheNavigationInLocateMode) {
  std::vector<TkvLookupGroupNavOp> Ops;
  int32_t ModeChanges = 0;
  L->OnGroupNavigate = [&](TObject*, TkvLookupGroupNavOp Op) { Ops.push_back(Op); };
  L->OnGroupModeChange = [&](TObject*) { ++ModeChanges; };
  L->SetFormat(u"A");
  L->SetMode(slmLocate);
  L->SetGroupMode(true);
  // The repeated call changes nothing, so the event is raised once and not twice.
  L->SetGroupMode(true);
  EXPECT_EQ(ModeChanges, 1);
  // The mode changes above alter which parts are shown, so a paint brings the buttons into place
  // before they are looked up and clicked.
  Paint();
  auto* Nav = dynamic_cast<TControl*>(L->FindStyleResource(u"navbuttons"));
  ASSERT_NE(Nav, nullptr);
  EXPECT_TRUE(Nav->Visible());
  EXPECT_TRUE(L->CancelButton()->Visible());
  L->ResetFocus();
  ASSERT_TRUE(L->Locator()->IsFocused());
  Click(FindStyleSpeedButton(L, u"navrightbutton"));
  Click(FindStyleSpeedButton(L, u"navleftbutton"));
  Click(L->CancelButton());
  EXPECT_EQ(Ops, (std::vector<TkvLookupGroupNavOp>{noNext, noPrev, noClear}));
  EXPECT_TRUE(L->Locator()->IsFocused()) << "the buttons take no focus";
  // The locate edit types with the locator's settings.
  Key(0, u'x');
  EXPECT_EQ(L->Locator()->Text(), u"x");
  EXPECT_EQ(L->Locator()->Format(), u"A");
  // Group mode is still on here; leaving locate mode is enough to hide the navigation.
  L->SetMode(slmSearch);
  EXPECT_FALSE(Nav->Visible());
}

TEST(MakeStackedBitmap, ThreeCopiesAtMostEach3PixelsApart) {
  TFakePlatform Platform;
  auto Make = [] {
    auto B = std::make_unique<TBitmap>(10, 8);
    B->Clear(0xFFFF0000);
    return B;
  };
  std::unique_ptr<TBitmap> One = Make();
  // Kept to show that a count of 1 leaves the very same bitmap in place and does not swap in an
  // equal copy.
  TBitmap* Same = One.get();
  MakeStackedBitmap(One, 1);
  EXPECT_EQ(One.get(), Same);
  EXPECT_EQ(One->Width(), 10);
  // The growth is 3 times the number of copies less one, with at most three copies: 2 gives 3, 3
  // gives 6, and 5 is cut to 3 and gives 6 too.
  for (const auto& [Count, Size] : {std::pair{2, 3}, std::pair{3, 6}, std::pair{5, 6}}) {
    std::unique_ptr<TBitmap> B = Make();
    MakeStackedBitmap(B, Count);
    ASSERT_EQ(B->Width(), 10 + Size) << Count;
    ASSERT_EQ(B->Height(), 8 + Size) << Count;
    auto At = [&](int X, int Y) { return lmrtest::PixelAt(*B, X, Y); };
    EXPECT_EQ(At(0, 0), 0xFFFF0000u) << "the last copy at (0, 0)";
    EXPECT_EQ(At(9 + Size, 7 + Size), 0xFFFF0000u) << "the first copy at the far corner";
    // The copy at (0, 0) ends at x = 9 and the one at the far corner starts at y = Size, so
    // neither covers this pixel. The opposite corner is clear for the same reason.
    EXPECT_EQ(At(9 + Size, 0), 0u) << "the corners between stay clear";
    EXPECT_EQ(At(0, 7 + Size), 0u);
    if (Size == 6) {
      EXPECT_EQ(At(12, 10), 0xFFFF0000u) << "the middle copy at (3, 3)";
    }
  }
}

}  // namespace
