// The spelling part of the rich edit control's context menu on the Qt host (offscreen), over
// the program's speller with Debian's en_US dictionary: the items the menu key brings up for
// the word at the caret, and what choosing each of them does to the text and the speller.
#include "KV.AdvEditSpellingMenu.FMX.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "../../../platform/fmx/qt/QtHostFixture.h"
#include "KV.AdvEditAddictSpelling.Linux.h"
#include "KVctrl.RichEdit.FMX.h"
#include "TestRoot.h"

using namespace lmrtest;

namespace {

class SpellingMenuQt : public QtHostTest {
 protected:
  void SetUp() override {
    QtHostTest::SetUp();
    RegisterRichEditClasses();
    const std::string Root = MakeTempDir("spelling-menu");
    Speller = CreateAddictSpellWrap(UTF8ToUTF16(Root + "/Dictionaries/"), UTF8ToUTF16(Root + "/Spelling/"),
                                    UTF8ToUTF16(Root + "/program/"));
    TLoggingForm* F = NewForm();
    F->SetBoundsF(40, 40, 500, 200);
    E = new TkvRichEdit(F);
    E->SetParent(F);
    E->SetBounds(0, 0, 500, 200);
    E->OnSpellingIgnored = [this](TObject*) { Log.push_back("ignored"); };
    E->OnSpellingDictChange = [this](TObject*) { Log.push_back("dictionary"); };
    E->LiveSpellerPopupMenu()->OnBeforeSpellChange = [this](TObject*) { Log.push_back("before"); };
    E->LiveSpellerPopupMenu()->OnAfterSpellChange = [this](TObject*) { Log.push_back("after"); };
    Window = Shown(F);
    E->SetFocus();
    E->SetLiveSpeller(Speller);
  }

  // The text, live-checked, the caret inside the word at Pos; the "Spelling" item's
  // sub-items as the menu key shows them ("(off)" after a disabled one), the menu closed.
  std::vector<std::string> MenuFor(const String& Text, int32_t Pos) {
    E->SetText(Text);
    E->DoLiveSpellCheck();
    E->InputManager()->SetSelection(Pos, 0);
    std::vector<std::string> Items;
    QTimer::singleShot(0, [&] {
      if (TPopupMenu* M = E->ContextPopup()) M->CloseMenu();
    });
    QTest::keyClick(Window, Qt::Key_F10, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    Spelling = nullptr;
    if (TPopupMenu* M = E->ContextPopup(); M && M->ItemsCount() > 0 && M->Items(0)->Text() == u"Spelling")
      Spelling = M->Items(0);
    if (!Spelling) return {"(no spelling item)"};
    for (int32_t I = 0; I < Spelling->ItemsCount(); ++I)
      Items.push_back(U8(Spelling->Items(I)->Text()) + (Spelling->Items(I)->Enabled() ? "" : " (off)"));
    Log.clear();
    return Items;
  }
  TMenuItem* Item(const char16_t* Text) {
    for (int32_t I = 0; Spelling && I < Spelling->ItemsCount(); ++I)
      if (Spelling->Items(I)->Text() == Text) return Spelling->Items(I);
    ADD_FAILURE() << "no item " << U8(Text);
    return nullptr;
  }
  String PlainText() const { return E->TextData()->Paragraphs(0)->TextNoObjs(); }
  int32_t Marked() const { return E->InputManager()->MisspelledWordCount(); }

  Ref<IaeSpeller> Speller;
  TkvRichEdit* E = nullptr;
  QWidget* Window = nullptr;
  TMenuItem* Spelling = nullptr;
  std::vector<std::string> Log;
};

using Strings = std::vector<std::string>;

TEST_F(SpellingMenuQt, WhichItemsAWordGets) {
  ASSERT_TRUE(Speller->CanAddWord()) << "the user's word list takes new words";

  // Hunspell offers many words for a two-letter one; the menu shows the first 11.
  TStringList All;
  Speller->Suggest(u"ot", &All);
  ASSERT_GT(All.Count(), 11);
  Strings Many = MenuFor(u"ot here", 2);
  ASSERT_EQ(Many.size(), 11u + 4u);
  for (int32_t I = 0; I < 11; ++I) EXPECT_EQ(Many[size_t(I)], U8(All.Strings(I)));
  EXPECT_EQ(Strings(Many.begin() + 11, Many.end()), (Strings{"-", "Ignore", "Ignore All", "Add to Dictionary"}));

  EXPECT_EQ(MenuFor(u"qxzvkjqxzvkj", 3),
            (Strings{"No Suggestions (off)", "-", "Ignore", "Ignore All", "Add to Dictionary"}));

  EXPECT_EQ(MenuFor(u"sound words", 3), (Strings{"(no spelling item)"})) << "a correct word gets nothing";
  Speller->AddWord(u"Korvanish");
  EXPECT_EQ(MenuFor(u"Korvanish words", 3), (Strings{"Remove from Dictionary"}));
}

TEST_F(SpellingMenuQt, TheCommandsChangeTextAndSpeller) {
  // A suggestion replaces the word in one bracketed change, and the check runs again.
  MenuFor(u"Teh end", 2);
  ASSERT_EQ(Marked(), 1);
  TStringList S;
  Speller->Suggest(u"Teh", &S);
  ASSERT_GT(S.Count(), 0);
  Spelling->Items(0)->Click();
  EXPECT_EQ(PlainText(), S.Strings(0) + u" end\u2029");
  EXPECT_EQ(Log, (Strings{"before", "after"}));

  struct TCase {
    const char16_t* Command;
    Strings Log;
    int32_t MarkedAfter;
  } Cases[] = {
      {u"Ignore", {"before", "after", "ignored", "before", "after"}, 1},
      {u"Ignore All", {"before", "after", "ignored", "before", "after"}, 0},
      {u"Add to Dictionary", {"dictionary", "before", "after"}, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Command));
    // The same misspelling twice: ignoring once leaves the other one marked.
    MenuFor(u"wrods and wrods", 2);
    ASSERT_EQ(Marked(), 2);
    Item(C.Command)->Click();
    EXPECT_EQ(Log, C.Log);
    EXPECT_EQ(Marked(), C.MarkedAfter);
    EXPECT_EQ(PlainText(), u"wrods and wrods\u2029") << "the text stays";
  }
  EXPECT_TRUE(Speller->IsAddedWord(u"wrods"));

  MenuFor(u"wrods again", 2);
  ASSERT_EQ(Spelling ? Spelling->ItemsCount() : 0, 1);
  Item(u"Remove from Dictionary")->Click();
  EXPECT_EQ(Log, (Strings{"dictionary", "before", "after"}));
  EXPECT_FALSE(Speller->IsAddedWord(u"wrods"));
  EXPECT_EQ(Marked(), 1) << "the word is marked again";
}

}  // namespace
