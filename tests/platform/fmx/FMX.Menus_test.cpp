/*
 * Opens popup menus and a menu bar on a fake platform and drives them with keys and mouse events.
 * Popup does not return until the menu has ended, so a test first queues its steps, and the menu's
 * own loop then runs them from the main-thread queue. The steps find the open levels through the
 * popup forms' shared list, with Level 0 the outermost. Items made with Add record their click in
 * Clicked, which is checked after Popup returns. The steps must end by closing the menu, or Popup
 * would go on waiting.
 */
#include "FMX.Menus.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FMX.ActnList.h"
#include "FMX.Forms.h"
#include "FMX.Platform.Fakes.h"
#include "System.Thread.h"

namespace {

using TStep = std::function<void()>;

// Runs the steps one after the other from the main-thread queue, which the fake modal
// loop of an open menu pumps: each step sees what the one before left.
void QueueSteps(std::deque<TStep> Steps) {
  // The list and the function live on the heap because QueueSteps returns before the first step
  // runs. Steps that capture a test's locals by reference rely on those locals outliving the Popup
  // call.
  auto Rest = std::make_shared<std::deque<TStep>>(std::move(Steps));
  // The function holds a shared pointer to itself, which keeps it alive between turns of the queue
  // until the list is empty.
  auto Next = std::make_shared<std::function<void()>>();
  *Next = [Rest, Next] {
    if (Rest->empty()) {
      *Next = nullptr;  // breaks the cycle
      return;
    }
    // The step is taken off the list before it runs, so it cannot be started a second time if the
    // queue is pumped while it is still running.
    TStep S = std::move(Rest->front());
    Rest->pop_front();
    S();
    // The next turn is queued only after the step has returned. Two actions that must happen in
    // the same turn of the menu's loop therefore have to share one step.
    TThread::ForceQueue(nullptr, *Next);
  };
  TThread::ForceQueue(nullptr, *Next);
}

TCustomPopupForm* Level(size_t N) {
  const auto& Open = TCustomPopupForm::OpenPopupForms();
  return N < Open.size() ? Open[N] : nullptr;
}

size_t OpenLevels() { return TCustomPopupForm::OpenPopupForms().size(); }

void Key(uint16_t K, char16_t C = 0, TShiftState S = {}) {
  // Keys go to the innermost open menu. With no menu open the subtraction wraps round to the
  // largest size_t, Level returns null and the assertion below reports it.
  TCustomPopupForm* F = Level(OpenLevels() - 1);
  ASSERT_NE(F, nullptr) << "no menu open";
  F->KeyDown(K, C, S);
}

// Rows are 22 high below a 2-pixel frame, separators 8.
float RowY(int Row, int SeparatorsAbove = 0) {
  // Gives the middle of a row. Row counts the separators above it as well: RowY(2, 1) is 2 + 22 +
  // 8 + 11 = 43, the middle of a row that spans 32 to 54.
  return 2 + float(Row - SeparatorsAbove) * 22 + float(SeparatorsAbove) * 8 + 11;
}

class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFmxMenusClasses();
    // The margins are zero so that the exact positions and heights expected below contain no
    // window border.
    Platform.Windows->FrameMargins = TWindowBorder{0, 0, 0, 0};
    Menu = std::make_unique<TPopupMenu>(nullptr);
  }
  void TearDown() override {
    Menu.reset();
    // Closing the menu can leave the last queued turn pending. Draining the queue here runs it,
    // which releases the step function and keeps it out of the next test.
    while (CheckSynchronize(0)) {
    }
  }

  // The parent may be a popup menu, a bar or another item; children of an item form its sub-menu.
  // A click records the display text, so "&Close" appears as "Close".
  TMenuItem* Add(TFmxObject* Parent, const String& Text) {
    auto* I = new TMenuItem(nullptr);  // the parent frees it
    I->SetText(Text);
    I->SetParent(Parent);
    I->OnClick = [this, I](TObject*) { Clicked.push_back(UTF16ToUTF8(I->DisplayText())); };
    return I;
  }

  TFakePlatform Platform;
  std::unique_ptr<TPopupMenu> Menu;
  std::vector<std::string> Clicked;
};

TEST_F(Menus, KeysWalkTheItemsPassingOverSeparatorsAndDisabledOnes) {
  Add(Menu.get(), u"&Open");
  Add(Menu.get(), u"-");
  Add(Menu.get(), u"Print")->SetEnabled(false);
  Add(Menu.get(), u"Hidden")->SetVisible(false);
  Add(Menu.get(), u"&Close");
  // Read inside a step, because the popup form is open only while Popup is running.
  TRectF Bounds;
  QueueSteps({[&] { Bounds = Level(0)->BoundsF(); }, [] { Key(vkDown); },  // Open
              [] { Key(vkDown); },  // Close: the separator and Print are passed over
              [] { Key(vkDown); },  // round the end to Open
              [] { Key(vkUp); },    // back to Close
              [] { Key(vkReturn); }});
  Menu->Popup(300, 200);
  EXPECT_EQ(Bounds.TopLeft(), TPointF(300, 200));
  // Three rows of 22, a separator of 8 and the frame: the hidden item takes no room.
  EXPECT_FLOAT_EQ(Bounds.Height(), 2 + 3 * 22 + 8 + 2);
  EXPECT_EQ(Clicked, std::vector<std::string>{"Close"});
  EXPECT_EQ(OpenLevels(), 0u) << "choosing closes the menu before Popup returns";
}

// The part of a caption after a tab goes to the right-hand column, as shortcuts do: the menu
// is as wide as the widest left part and the widest right part together, wider than the same
// texts in one column.
TEST_F(Menus, ThePartAfterATabIsARightHandColumn) {
  // Each call replaces the fixture's menu, so the texts measured before do not affect the new
  // width.
  auto WidthOf = [&](std::vector<String> Texts) {
    Menu = std::make_unique<TPopupMenu>(nullptr);
    for (const String& T : Texts) Add(Menu.get(), T);
    float W = 0;
    QueueSteps({[&] { W = Level(0)->BoundsF().Width(); }, [] { Key(vkEscape); }});
    Menu->Popup(100, 100);
    return W;
  };
  // The widest left part is in the second caption and the widest right part in the first, so the
  // column menu is wider than either caption needs by itself.
  const float Columns = WidthOf({u"All\tAll Visible Bibles", u"Revised Standard Version\tRSV"});
  const float OneColumn = WidthOf({u"All All Visible Bibles", u"Revised Standard Version RSV"});
  EXPECT_GT(Columns, OneColumn + 24) << "the widest left part plus the gap plus the widest right part";
}

TEST_F(Menus, SubMenusOpenAndCloseByKeysAndEscapeClosesOneLevelAtATime) {
  Add(Menu.get(), u"New");
  TMenuItem* More = Add(Menu.get(), u"More");
  Add(More, u"Alpha");
  Add(More, u"Beta");
  std::vector<size_t> Depths;
  QueueSteps({[] { Key(vkDown); }, [] { Key(vkDown); }, [] { Key(vkRight); },  // opens More with Alpha selected
              [&] { Depths.push_back(OpenLevels()); }, [] { Key(vkLeft); }, [&] { Depths.push_back(OpenLevels()); },
              [] { Key(vkReturn); },  // Enter on More opens it too
              [&] { Depths.push_back(OpenLevels()); }, [] { Key(vkEscape); }, [&] { Depths.push_back(OpenLevels()); },
              [] { Key(vkRight); }, [] { Key(vkDown); }, [] { Key(vkReturn); }});
  Menu->Popup(10, 10);
  // Right opens the sub-menu (2), Left closes it (1), Return opens it (2) and Escape closes it
  // (1). The outer level stays open throughout.
  EXPECT_EQ(Depths, (std::vector<size_t>{2, 1, 2, 1}));
  // The last Right opens the sub-menu with Alpha already selected, so a single Down reaches Beta.
  EXPECT_EQ(Clicked, std::vector<std::string>{"Beta"});
}

TEST_F(Menus, TheSubMenuOpensBesideItsItem) {
  Add(Menu.get(), u"New");
  TMenuItem* More = Add(Menu.get(), u"More");
  Add(More, u"Alpha");
  TRectF Outer, Inner;
  // The bounds are taken while both levels are open. Two Escapes follow, one for each level.
  QueueSteps({[] { Key(vkDown); }, [] { Key(vkDown); }, [] { Key(vkRight); },
              [&] {
                Outer = Level(0)->BoundsF();
                Inner = Level(1)->BoundsF();
              },
              [] { Key(vkEscape); }, [] { Key(vkEscape); }});
  Menu->Popup(100, 100);
  // The outer form's frame is 2 wide, so its right edge less 2 is where the rows end; the sub-menu
  // overlaps the frame.
  EXPECT_FLOAT_EQ(Inner.Left, Outer.Right - 2) << "right of the item's row";
  // The second row starts below the frame and one row: with the menu at 100, that is 100 + 2 + 22
  // = 124.
  EXPECT_FLOAT_EQ(Inner.Top, Outer.Top + 2 + 22) << "level with the second row";
  EXPECT_TRUE(Clicked.empty());
}

TEST_F(Menus, EscapeClosesWithoutChoosingAndPopupReturns) {
  Add(Menu.get(), u"One");
  int Popups = 0;
  Menu->OnPopup = [&](TObject*) { ++Popups; };
  // Down selects the item first, so the test shows that Escape drops a selection instead of
  // choosing it.
  QueueSteps({[] { Key(vkDown); }, [] { Key(vkEscape); }});
  Menu->Popup(0, 0);
  EXPECT_EQ(Popups, 1);
  EXPECT_TRUE(Clicked.empty());
  EXPECT_EQ(OpenLevels(), 0u);
  EXPECT_FALSE(Menu->IsOpen());
}

TEST_F(Menus, TheMouseSelectsOpensAndChooses) {
  Add(Menu.get(), u"One");
  Add(Menu.get(), u"-");
  TMenuItem* More = Add(Menu.get(), u"More");
  Add(More, u"Deep");
  Add(Menu.get(), u"Two");
  // DepthAfter is taken after the release over the separator: 1 means that the sub-menu has closed
  // and that the release left the outer menu open.
  size_t DepthOverMore = 0, DepthAfter = 0;
  // One at 2-24, the separator at 24-32, More at 32-54, Two at 54-76.
  QueueSteps(
      {[] { Level(0)->MouseMove({}, 20, RowY(2, 1)); },  // over More: its menu opens
       [&] { DepthOverMore = OpenLevels(); }, [] { Level(0)->MouseMove({}, 20, RowY(0)); },  // back over One: it closes
       [] { Level(0)->MouseMove({}, 20, 28); },        // over the separator: nothing
       [] { Level(0)->MouseUp(mbLeft, {}, 20, 28); },  // a release there chooses nothing
       [&] { DepthAfter = OpenLevels(); }, [] { Level(0)->MouseMove({}, 20, RowY(3, 1)); },
       [] { Level(0)->MouseDown(mbLeft, {}, 20, RowY(3, 1)); }, [] { Level(0)->MouseUp(mbLeft, {}, 20, RowY(3, 1)); }});
  Menu->Popup(50, 50);
  EXPECT_EQ(DepthOverMore, 2u);
  EXPECT_EQ(DepthAfter, 1u);
  EXPECT_EQ(Clicked, std::vector<std::string>{"Two"});
}

TEST_F(Menus, AcceleratorsChooseAndCheckItemsToggle) {
  TMenuItem* Save = Add(Menu.get(), u"&Save");
  // A single ampersand marks the accelerator and a doubled one stands for a literal ampersand, so
  // the text shown is "Wrap & fit".
  TMenuItem* Wrap = Add(Menu.get(), u"&Wrap && fit");
  Wrap->SetAutoCheck(true);
  TMenuItem* Red = Add(Menu.get(), u"&Red");
  TMenuItem* Blue = Add(Menu.get(), u"&Blue");
  // The shared group index ties the two radio items together: checking one unchecks the other.
  // Wrap is outside the group and toggles by itself.
  for (TMenuItem* I : {Red, Blue}) {
    I->SetAutoCheck(true);
    I->SetRadioItem(true);
    I->SetGroupIndex(3);
  }
  EXPECT_EQ(Wrap->DisplayText(), u"Wrap & fit");
  EXPECT_EQ(Save->Accelerator(), u'S');
  struct TCase {
    char16_t Char;
    const char* Clicked;
    bool Wrap, Red, Blue;
  };
  // The items are reused, so the checks carry over from row to row. The second w turns Wrap off
  // again and leaves Blue checked, and the capital B shows that the case of the character does not
  // matter.
  const TCase Cases[] = {{u's', "Save", false, false, false},
                         {u'w', "Wrap & fit", true, false, false},
                         {u'r', "Red", true, true, false},
                         {u'B', "Blue", true, false, true},
                         {u'w', "Wrap & fit", false, false, true}};
  for (const TCase& C : Cases) {
    Clicked.clear();
    // Only a character is sent, with no key code and no Alt. Choosing closes the menu, so each
    // case opens it again.
    QueueSteps({[&] { Key(0, C.Char); }});
    Menu->Popup(0, 0);
    EXPECT_EQ(Clicked, std::vector<std::string>{C.Clicked}) << char(C.Char);
    EXPECT_EQ(Wrap->IsChecked(), C.Wrap) << char(C.Char);
    EXPECT_EQ(Red->IsChecked(), C.Red) << char(C.Char);
    EXPECT_EQ(Blue->IsChecked(), C.Blue) << char(C.Char);
  }
}

TEST_F(Menus, AnItemFollowsItsAction) {
  TActionList List(nullptr);
  TCustomAction A(nullptr);
  A.SetActionList(&List);
  A.SetCaption(u"&Print");
  A.SetShortCut(TextToShortCut(u"Ctrl+P"));
  int Executed = 0;
  A.OnExecute = [&](TObject*) { ++Executed; };
  // Made without Add, so the item has no click handler of its own and the action's OnExecute
  // counts the click.
  auto* I = new TMenuItem(nullptr);
  I->SetParent(Menu.get());
  I->SetAction(&A);
  EXPECT_EQ(I->Text(), u"&Print");
  EXPECT_EQ(I->ShortCut(), TextToShortCut(u"Ctrl+P"));
  // Changes made to the action after it was linked must reach the item too, here the check mark
  // and below the enabled state.
  A.SetChecked(true);
  EXPECT_TRUE(I->IsChecked());
  QueueSteps({[] { Key(0, u'p'); }});
  Menu->Popup(0, 0);
  EXPECT_EQ(Executed, 1);
  A.SetEnabled(false);
  EXPECT_FALSE(I->Enabled());
  // The item belongs to the fixture's menu and outlives the local action, so the link is cut
  // before the action is destroyed.
  I->SetAction(nullptr);
}

TEST_F(Menus, ClosingThePopupFormsFromOutsideEndsTheMenu) {
  TMenuItem* More = Add(Menu.get(), u"More");
  Add(More, u"Deep");
  // Both levels are open when the static call closes them. Popup must then return as it does after
  // Escape, with nothing chosen.
  QueueSteps({[] { Key(vkDown); }, [] { Key(vkRight); }, [] { TCustomPopupForm::ClosePopupForms(); }});
  Menu->Popup(0, 0);
  EXPECT_TRUE(Clicked.empty());
  EXPECT_EQ(OpenLevels(), 0u);
}

TEST_F(Menus, AMenuFreedWhileOpenClosesAndPopupReturns) {
  Add(Menu.get(), u"One");
  QueueSteps({[this] { Menu.reset(); }});
  // Popup is called through a plain pointer because a step empties Menu during the call. Raw
  // dangles afterwards, so the checks below do not touch it.
  TPopupMenu* Raw = Menu.get();
  Raw->Popup(0, 0);
  EXPECT_EQ(Menu, nullptr);
  EXPECT_TRUE(Clicked.empty());
  EXPECT_EQ(OpenLevels(), 0u);
}

// An item freed while its menu is open (by a handler, a timer, whatever runs in the
// menu's loop): its level drops the row, and what comes next reaches only live items.
TEST_F(Menus, AnItemFreedWhileItsMenuIsOpenLeavesItsRow) {
  struct TCase {
    const char* Name;
    int Downs;  // the freed item is selected by this many Downs
    bool OpenSub;
    std::deque<TStep> After;
    std::vector<std::string> Clicked;
  };
  // One, Two, Three, More (Alpha, Beta); rows 22 high.
  const TCase Cases[] = {
      {"Down reaches the next live item", 2, false, {[] { Key(vkDown); }, [] { Key(vkReturn); }}, {"Three"}},
      {"Up reaches the one before", 2, false, {[] { Key(vkUp); }, [] { Key(vkReturn); }}, {"One"}},
      {"Return alone chooses nothing", 2, false, {[] { Key(vkReturn); }, [] { Key(vkEscape); }}, {}},
      {"the mouse over its old place",
       2,
       false,
       {[] { Level(0)->MouseMove({}, 20, RowY(1)); }, [] { Level(0)->MouseUp(mbLeft, {}, 20, RowY(1)); }},
       {"Three"}},
      {"a paint of the level",
       2,
       false,
       {[] { Level(0)->PaintRects({TRectF(0, 0, 1000, 1000)}); }, [] { Key(vkEscape); }},
       {}},
      {"its open sub-menu closes with it",
       4,
       true,
       {[] { EXPECT_EQ(OpenLevels(), 1u); }, [] { Key(vkDown); }, [] { Key(vkReturn); }},
       {"One"}},
  };
  // Two Downs select Two and four select More. Once Two is freed, Down gives Three and Up gives
  // One, so the level still knows where the selection was. With More freed from the last row, Down
  // goes round to One. The mouse case points at y = 35, where Three has moved up into Two's place.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Clicked.clear();
    // Every case deletes an item, so each starts with a new menu.
    Menu = std::make_unique<TPopupMenu>(nullptr);
    Add(Menu.get(), u"One");
    TMenuItem* Two = Add(Menu.get(), u"Two");
    Add(Menu.get(), u"Three");
    TMenuItem* More = Add(Menu.get(), u"More");
    Add(More, u"Alpha");
    Add(More, u"Beta");
    TMenuItem* Freed = C.OpenSub ? More : Two;
    float Before = 0, After = 0;
    std::deque<TStep> Steps;
    for (int K = 0; K < C.Downs; ++K) Steps.push_back([] { Key(vkDown); });
    if (C.OpenSub) Steps.push_back([] { Key(vkRight); });
    // Both heights are read in the same step as the delete, so the row must be gone at once and
    // not on a later turn: 92 before, 70 after.
    Steps.push_back([&] {
      Before = Level(0)->BoundsF().Height();
      delete Freed;
      After = Level(0)->BoundsF().Height();
    });
    Steps.insert(Steps.end(), C.After.begin(), C.After.end());
    QueueSteps(std::move(Steps));
    Menu->Popup(0, 0);
    EXPECT_EQ(Clicked, C.Clicked);
    EXPECT_FLOAT_EQ(Before, 2 + 4 * 22 + 2);
    EXPECT_FLOAT_EQ(After, 2 + 3 * 22 + 2) << "the rows below moved up";
    EXPECT_EQ(OpenLevels(), 0u);
  }
}

TEST_F(Menus, AChosenItemFreedBeforeItsClickIsNotClicked) {
  TMenuItem* One = Add(Menu.get(), u"One");
  Add(Menu.get(), u"Two");
  // Return and the delete share a step because the click comes only after that turn of the loop.
  // In separate steps the item would be clicked before it was freed.
  QueueSteps({[] { Key(vkDown); },
              [One] {
                Key(vkReturn);  // chosen: the menu ends when this turn of its loop is over
                delete One;
              }});
  Menu->Popup(0, 0);
  EXPECT_TRUE(Clicked.empty());
  EXPECT_EQ(OpenLevels(), 0u);
  EXPECT_EQ(Menu->ItemsCount(), 1);
}

// Adds a form with a menu bar to the fixture. The form owns the bar and the bar's items are its
// children, so the raw pointers here are valid only while those objects live.
class MenuBars : public Menus {
 protected:
  void SetUp() override {
    Menus::SetUp();
    Form.reset(TCommonCustomForm::CreateNew<TForm>(nullptr));
    Form->SetBoundsF(0, 0, 400, 300);
    Bar = new TMenuBar(Form.get());
    Bar->SetParent(Form.get());
    Bar->SetAlign(TAlignLayout::Top);
    FileItem = Add(Bar, u"&File");
    Add(FileItem, u"Open");
    Add(FileItem, u"Quit");
    EditItem = Add(Bar, u"&Edit");
    Add(EditItem, u"Undo");
    Add(EditItem, u"Redo");
    Form->Show();
  }
  void TearDown() override {
    // The form goes first, and its bar and items with it; the base class then drains the queue.
    Form.reset();
    Menus::TearDown();
  }
  std::unique_ptr<TForm> Form;
  TMenuBar* Bar = nullptr;
  TMenuItem* FileItem = nullptr;
  TMenuItem* EditItem = nullptr;
};

TEST_F(MenuBars, ItemsSitSideBySideAndAltOpensOneBelowIt) {
  EXPECT_FLOAT_EQ(FileItem->Position()->X(), 0);
  EXPECT_FLOAT_EQ(EditItem->Position()->X(), FileItem->Width());
  EXPECT_GT(FileItem->Width(), 16);
  TRectF Dropped;
  // Read while the menu is open, since the bar's opened item is null again once the menu has
  // ended.
  TMenuItem* OpenWhileShown = nullptr;
  QueueSteps({[&] {
                Dropped = Level(0)->BoundsF();
                OpenWhileShown = Bar->OpenedItem();
              },
              [] { Key(vkRight); },  // to Edit's menu
              [] { Key(vkDown); }, [] { Key(vkDown); }, [] { Key(vkReturn); }});
  uint16_t K = u'E';
  char16_t C = 0;
  // The call runs the menu's loop and with it the queued steps, so it returns only after Quit has
  // been chosen.
  Form->KeyDown(K, C, {ssAlt});
  EXPECT_EQ(OpenWhileShown, EditItem) << "Alt+E opened Edit";
  const TPointF Below = EditItem->LocalToScreen(TPointF(0, EditItem->Height()));
  EXPECT_EQ(Dropped.TopLeft(), Below);
  // Right from Edit goes round to File.
  EXPECT_EQ(Clicked, std::vector<std::string>{"Quit"});
  EXPECT_EQ(Bar->OpenedItem(), nullptr);
}

TEST_F(MenuBars, AClickOnAnItemOpensItsMenuAndShortcutsRunItems) {
  FileItem->Items(0)->SetShortCut(TextToShortCut(u"Ctrl+O"));
  // Queued before the click, because the click opens the menu and waits for it to end.
  QueueSteps({[] { Key(vkEscape); }});
  const TPointF P = FileItem->LocalToAbsolute(TPointF(5, 5));
  Form->MouseMove({}, P.X, P.Y);
  Form->MouseDown(mbLeft, {}, P.X, P.Y);
  Form->MouseUp(mbLeft, {}, P.X, P.Y);
  EXPECT_TRUE(Clicked.empty()) << "Escape closed the menu";
  // The shortcut runs the item with no menu open and no steps queued. KeyDown takes the key by
  // reference and sets it to zero to mark it as handled.
  uint16_t K = u'O';
  char16_t C = 0;
  Form->KeyDown(K, C, {ssCtrl});
  EXPECT_EQ(Clicked, std::vector<std::string>{"Open"});
  EXPECT_EQ(K, 0);
}

TEST_F(MenuBars, AnItemFreedWhileItsMenuIsOpenEndsThatMenu) {
  // The item is deleted while the form's KeyDown that opened its menu is still running.
  QueueSteps({[] { Key(vkDown); }, [this] { delete FileItem; }});
  uint16_t K = u'F';
  char16_t C = 0;
  Form->KeyDown(K, C, {ssAlt});
  EXPECT_EQ(OpenLevels(), 0u);
  EXPECT_EQ(Bar->OpenedItem(), nullptr);
  EXPECT_TRUE(Clicked.empty());
  // Only File and its children are gone; the bar keeps working with Edit as its first item.
  ASSERT_EQ(Bar->ItemsCount(), 1);
  EXPECT_EQ(Bar->Items(0), EditItem);
}

// The bar freed while its menu is open (its items with it): the menu ends and nothing is
// written to the freed bar afterwards (AddressSanitizer saw the bar's open item cleared in freed
// memory).
TEST_F(MenuBars, TheBarFreedWhileItsMenuIsOpenEndsTheMenu) {
  QueueSteps({[] { Key(vkDown); },
              [this] {
                delete Bar;
                Bar = nullptr;
              }});
  // The bar is deleted before this call on it returns. The item pointers dangle from then on, so
  // the checks look only at the popup list and the recorded clicks.
  Bar->OpenItem(FileItem);
  EXPECT_EQ(OpenLevels(), 0u);
  EXPECT_TRUE(Clicked.empty());
}

}  // namespace
