// The spelling dialog on the Qt host (offscreen) over the rich edit control and the
// program's speller with Debian's en_US dictionary: each modal form that shows (the dialog,
// the message box after it) is answered by the next step of the test, as a user would.
#include "KVform.SpellCheckDialog.FMX.h"

#include <gtest/gtest.h>

#include <QTest>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../../platform/fmx/qt/QtHostFixture.h"
#include "../../ui/KitTestStyles.h"
#include "KV.AdvEditAddictSpelling.Linux.h"
#include "KVctrl.RichEdit.FMX.h"
#include "KVform.MessageDlg.FMX.h"
#include "KVform.SpellCheckConfig.Linux.h"
#include "ModalFormAnswers.h"
#include "TestRoot.h"

using namespace lmrtest;

namespace {

using Strings = std::vector<std::string>;

class SpellCheckDialogQt : public QtHostTest {
 protected:
  void SetUp() override {
    QtHostTest::SetUp();
    LoadKitStyles(Kit, Controls);
    RegisterRichEditClasses();
    InitMessageDlgFmx();
    Root = MakeTempDir("spell-dialog");
    Speller = CreateAddictSpellWrap(UTF8ToUTF16(Root + "/Dictionaries/"), UTF8ToUTF16(Root + "/Spelling/"),
                                    UTF8ToUTF16(Root + "/program/"));
    Editor = NewEditor(40, 40);
    Answers = std::make_unique<TModalFormAnswers>();
  }
  void TearDown() override {
    Answers.reset();
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
    QtHostTest::TearDown();
    FreeKitStyles(Kit, Controls);
  }

  TkvRichEdit* NewEditor(float Left, float Top, float Width = 300) {
    TLoggingForm* F = NewForm(Left, Top);
    F->SetBoundsF(Left, Top, Width, 160);
    auto* E = new TkvRichEdit(F);
    E->SetParent(F);
    E->SetBounds(0, 0, Width, 160);
    E->OnSpellingIgnored = [this](TObject*) { Log.push_back("ignored"); };
    E->OnSpellingDictChange = [this](TObject*) { Log.push_back("dictionary"); };
    Shown(F);
    return E;
  }

  // The next spelling dialog is answered by Act; the word it showed is noted.
  void Dialog(std::function<void(TForm_SpellCheckDialog*)> Act) {
    Answers->Then<TForm_SpellCheckDialog>([this, Act = std::move(Act)](TForm_SpellCheckDialog* D) {
      Words.push_back(U8(D->CurWord()));
      Act(D);
    });
  }
  // The next message box is noted and closed with OK.
  void Message() {
    Answers->Then<TForm_MessageDlg>([this](TForm_MessageDlg* Box) {
      Log.push_back("message: " + U8(Box->Msg()));
      Box->SetModalResult(mrOk);
    });
  }

  void Press(TForm_SpellCheckDialog* D, int Key) { QTest::keyClick(Widget(D), Qt::Key(Key)); }
  String PlainText(TkvRichEdit* E) const { return E->TextData()->Paragraphs(0)->TextNoObjs(); }
  static Strings Suggestions(TForm_SpellCheckDialog* D) {
    Strings S;
    for (int32_t I = 0; I < D->ListBox_Suggestions->Count(); ++I)
      S.push_back(U8(D->ListBox_Suggestions->ListItems(I)->Text()));
    return S;
  }
  Strings SuggestFor(const String& Word) {
    TStringList L;
    Speller->Suggest(Word, &L);
    Strings S;
    for (int32_t I = 0; I < L.Count(); ++I) S.push_back(U8(L.Strings(I)));
    return S;
  }

  std::unique_ptr<TStyleBook> Kit, Controls;
  std::string Root;
  Ref<IaeSpeller> Speller;
  TkvRichEdit* Editor = nullptr;
  std::unique_ptr<TModalFormAnswers> Answers;
  Strings Log;    // notices and messages
  Strings Words;  // the words the dialog showed, in order
};

TEST_F(SpellCheckDialogQt, ATextWithoutErrorsGetsOnlyTheMessage) {
  Editor->SetText(u"Sound words stand here.");
  Message();
  Editor->DoFullSpellCheck(Speller);
  EXPECT_EQ(Log, (Strings{"message: No spelling errors found."}));
  EXPECT_TRUE(Words.empty());
  EXPECT_FALSE(Editor->DoingModalSpellCheck());

  Editor->DoFullSpellCheck(nullptr);  // no speller: nothing shows
  EXPECT_EQ(Log.size(), 1u);
}

TEST_F(SpellCheckDialogQt, TheCommandsWalkTheTextToTheEnd) {
  const Strings Teh = SuggestFor(u"Teh");
  ASSERT_FALSE(Teh.empty());
  Editor->SetText(u"Teh wrods are wrods and wrods, so qxzvkjqxzvkj ends.");
  Dialog([&](TForm_SpellCheckDialog* D) {
    // The word is selected in the editor, the suggestions listed with the first one taken.
    int32_t Start = 0, Length = 0;
    Editor->InputManager()->GetSelection(Start, Length);
    EXPECT_EQ(Start, 1);
    EXPECT_EQ(Length, 3);
    EXPECT_EQ(Suggestions(D), Teh);
    EXPECT_EQ(D->ListBox_Suggestions->ItemIndex(), 0);
    EXPECT_EQ(U8(D->Edit_Suspect->Text()), Teh[0]);
    EXPECT_TRUE(D->Button_Change->Enabled());
    EXPECT_TRUE(D->Visible());
    QPixmap Shot = Widget(D)->grab();
    EXPECT_TRUE(Shot.save(QStringLiteral("spell-check-dialog.png")));
    // The user types the word back: Enter still takes the selected suggestion.
    D->Edit_Suspect->SetText(u"Teh");
    Press(D, Qt::Key_Return);
  });
  Dialog([](TForm_SpellCheckDialog* D) { D->Button_Ignore->Click(); });     // the first "wrods" only
  Dialog([](TForm_SpellCheckDialog* D) { D->Button_Next->Click(); });       // the second, skipped
  Dialog([](TForm_SpellCheckDialog* D) { D->Button_IgnoreAll->Click(); });  // the third, and any later
  Dialog([this](TForm_SpellCheckDialog* D) {
    // No suggestion for this one: nothing to change to until the user types a word.
    EXPECT_TRUE(Suggestions(D).empty());
    EXPECT_EQ(D->Edit_Suspect->Text(), u"qxzvkjqxzvkj");
    EXPECT_FALSE(D->Button_Change->Enabled());
    Press(D, Qt::Key_Return);
    EXPECT_EQ(D->ModalResult(), mrNone) << "Enter does nothing while Change is off";
    D->Edit_Suspect->SetText(u"quietly");
    EXPECT_TRUE(D->Button_Change->Enabled());
    Press(D, Qt::Key_Return);
  });
  Message();
  Editor->DoFullSpellCheck(Speller);

  EXPECT_EQ(Words, (Strings{"Teh", "wrods", "wrods", "wrods", "qxzvkjqxzvkj"}));
  EXPECT_EQ(Log, (Strings{"ignored", "ignored", "message: Spell check complete."}));
  EXPECT_EQ(PlainText(Editor), UTF8ToUTF16(Teh[0]) + u" wrods are wrods and wrods, so quietly ends.\u2029");
  EXPECT_TRUE(Editor->InputManager()->SpellingIgnoredByWord(u"wrods"));
  EXPECT_FALSE(Editor->InputManager()->SelectionExists()) << "the selection is removed at the end";
  EXPECT_FALSE(Editor->DoingModalSpellCheck());
}

TEST_F(SpellCheckDialogQt, CancelAndAddAndWordsIgnoredBefore) {
  // Words the user ignored earlier are passed over; Escape ends the check without a message.
  Editor->SetText(u"Korvanish wrods and Korvanish hymns, then qxzvkjqxzvkj.");
  Editor->InputManager()->IgnoreMisspelledWordAll(u"wrods");
  Dialog([this](TForm_SpellCheckDialog* D) { Press(D, Qt::Key_Escape); });
  Editor->DoFullSpellCheck(Speller);
  EXPECT_EQ(Words, (Strings{"Korvanish"}));
  EXPECT_TRUE(Log.empty()) << "no message after a cancel";
  EXPECT_FALSE(Editor->DoingModalSpellCheck());

  // An added word goes to the user's word list at once and is not shown again.
  Words.clear();
  Dialog([&](TForm_SpellCheckDialog* D) {
    D->Button_Add->Click();
    std::ifstream In(
        Root + "/Spelling/" +
        U8(dynamic_cast<TaeAddictSpellWrap*>(Speller.get())->AddictSpellBase().Config().ActiveCustomDictionary()));
    std::stringstream S;
    S << In.rdbuf();
    EXPECT_NE(S.str().find("Korvanish"), std::string::npos) << "saved while the dialog is open: " << S.str();
  });
  Dialog([](TForm_SpellCheckDialog* D) { D->Action_CancelExecute(); });
  Editor->DoFullSpellCheck(Speller);
  EXPECT_EQ(Words, (Strings{"Korvanish", "qxzvkjqxzvkj"}));
  EXPECT_EQ(Log, (Strings{"dictionary"}));
}

TEST_F(SpellCheckDialogQt, SavedOptionsResumeTheCheckAtTheSameWord) {
  Editor->SetText(u"Good wrods here.");
  Dialog([this](TForm_SpellCheckDialog* D) {
    Answers->Next<TForm_SpellCheckConfigWin>([](TForm_SpellCheckConfigWin* C) {
      C->CheckBox_Ignore_Numbers->SetIsChecked(!C->CheckBox_Ignore_Numbers->IsChecked());
      C->Button_OK->Click();
    });
    D->Button_Options->Click();
  });
  Dialog([this](TForm_SpellCheckDialog* D) {
    // Options left unsaved change nothing.
    Answers->Next<TForm_SpellCheckConfigWin>([](TForm_SpellCheckConfigWin* C) { C->Button_Cancel->Click(); });
    D->Button_Options->Click();
    EXPECT_EQ(D->CurWord(), u"wrods");
    D->Action_CancelExecute();
  });
  Editor->DoFullSpellCheck(Speller);
  EXPECT_EQ(Words, (Strings{"wrods", "wrods"})) << "shown again after the saved options";
  EXPECT_EQ(Log, (Strings{"dictionary"}));
}

TEST_F(SpellCheckDialogQt, OneDialogChecksSeveralTexts) {
  TkvRichEdit* Second = NewEditor(40, 260);
  Editor->SetText(u"One wrods here.");
  Second->SetText(u"Two qxzvkjqxzvkj here.");
  TkvRichEdit* Third = NewEditor(360, 260);
  Third->SetText(u"Three fine lines.");

  std::unique_ptr<TForm_SpellCheckDialog> D(TCommonCustomForm::Create<TForm_SpellCheckDialog>(nullptr));
  D->BeginCheck(Speller, nullptr);
  D->BeginCheck(nullptr, nullptr);  // a second begin while checking changes nothing
  EXPECT_FALSE(D->DidPrompt());
  bool Canceled = true;
  D->Check(Speller->ParsingEngine_New(Third->InputManager()), Third->InputManager(), Canceled);
  EXPECT_FALSE(Canceled);
  EXPECT_FALSE(D->DidPrompt()) << "nothing to show in a correct text";

  Dialog([](TForm_SpellCheckDialog* Dlg) { Dlg->Button_Next->Click(); });
  D->Check(Speller->ParsingEngine_New(Editor->InputManager()), Editor->InputManager(), Canceled);
  EXPECT_FALSE(Canceled);
  EXPECT_TRUE(D->DidPrompt());
  Dialog([this](TForm_SpellCheckDialog* Dlg) { Press(Dlg, Qt::Key_Escape); });
  D->Check(Speller->ParsingEngine_New(Second->InputManager()), Second->InputManager(), Canceled);
  EXPECT_TRUE(Canceled);
  D->EndCheck();
  EXPECT_EQ(Words, (Strings{"wrods", "qxzvkjqxzvkj"}));
  EXPECT_TRUE(Log.empty()) << "the multi-text check shows no messages of its own";
}

// A host whose text other threads read hands the dialog its lock: the dialog holds it while it
// finds, selects and replaces a word, and not while it waits for the user.
TEST_F(SpellCheckDialogQt, TheDialogHoldsTheHostsTextLockAroundItsChangesOnly) {
  Editor->SetText(u"One wrods here.");
  TaeInputManager* IM = Editor->InputManager();
  int32_t Depth = 0, Locks = 0;
  bool ChangedUnlocked = false, SelectedUnlocked = false, WaitedLocked = false;
  const TNotifyEvent OldText = IM->OnTextChange, OldSel = IM->OnSelChange;
  IM->OnTextChange = [&](TObject* Sender) {
    if (Depth == 0) ChangedUnlocked = true;
    if (OldText) OldText(Sender);
  };
  IM->OnSelChange = [&](TObject* Sender) {
    if (Depth == 0) SelectedUnlocked = true;
    if (OldSel) OldSel(Sender);
  };
  std::unique_ptr<TForm_SpellCheckDialog> D(TCommonCustomForm::Create<TForm_SpellCheckDialog>(nullptr));
  D->BeginCheck(Speller, nullptr);
  D->SetTextLock(
      [&] {
        ++Depth;
        ++Locks;
      },
      [&] { --Depth; });
  Dialog([&](TForm_SpellCheckDialog* Dlg) {
    if (Depth != 0) WaitedLocked = true;
    Dlg->Edit_Suspect->SetText(u"words");
    Dlg->Button_Change->Click();
  });
  bool Canceled = true;
  D->Check(Speller->ParsingEngine_New(IM), IM, Canceled);
  D->EndCheck();
  IM->OnTextChange = OldText;
  IM->OnSelChange = OldSel;
  EXPECT_FALSE(Canceled);
  EXPECT_EQ(PlainText(Editor), u"One words here.\u2029");
  EXPECT_EQ(Words, (Strings{"wrods"}));
  EXPECT_GT(Locks, 0);
  EXPECT_EQ(Depth, 0);
  EXPECT_FALSE(ChangedUnlocked) << "the replacement ran under the lock";
  EXPECT_FALSE(SelectedUnlocked) << "the word was selected under the lock";
  EXPECT_FALSE(WaitedLocked) << "the lock is free while the user decides";
}

TEST_F(SpellCheckDialogQt, TheDialogGoesBesideTheEditorAndClearOfTheWord) {
  const TRectF Work = Screen()->WorkAreaRect();
  ASSERT_GT(Work.Width(), 340 + SpellDialogClientWidth) << "room right of the editor";
  Editor->SetText(u"wrods");
  Dialog([&](TForm_SpellCheckDialog* D) {
    const TRectF B = D->BoundsF();
    const TPointF EditorTL = Editor->LocalToScreen(TPointF(0, 0));
    EXPECT_NEAR(B.Left, EditorTL.X + 300, 1) << "right of the editor";
    EXPECT_NEAR(B.Top, EditorTL.Y, 1);
    EXPECT_EQ(D->ClientWidth(), SpellDialogClientWidth);
    EXPECT_EQ(D->ClientHeight(), SpellDialogClientHeight);
    D->Action_CancelExecute();
  });
  Editor->DoFullSpellCheck(Speller);

  // No room beside a wide editor: centred over it, the dialog moves below the word.
  TkvRichEdit* Wide = NewEditor(10, 40, Work.Width() - 40);
  Wide->SetText(u"Here the wrods stand.");
  Dialog([&](TForm_SpellCheckDialog* D) {
    TRectF Word;
    Wide->InputManager()->GetScreenSelectionRect(Word);
    const TRectF B = D->BoundsF();
    EXPECT_FALSE(B.IntersectsWith(Word)) << "the word stays in view";
    EXPECT_NEAR(B.Top, std::round(Word.Bottom) + 10, 1);
    EXPECT_NEAR(B.Left, std::round(Word.Left) - 10, 1);
    D->Action_CancelExecute();
  });
  Wide->DoFullSpellCheck(Speller);
  EXPECT_EQ(Words, (Strings{"wrods", "wrods"}));
}

}  // namespace
