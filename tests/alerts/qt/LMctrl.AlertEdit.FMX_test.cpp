// The alert edit control, the token dialog and the tokens popup on the Qt host (offscreen):
// real forms over a real "Alerts.db" of a fresh profile, the real rich edit with the test
// fonts, dialogs answered as a user would.
#include "LMctrl.AlertEdit.FMX.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <vector>

#include "../../uses/richtext/qt/ModalFormAnswers.h"
#include "../../uses/ui/KitTestStyles.h"
#include "AlertWindowsQt.h"
#include "KV.MessageDlg.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.TimeEdit.FMX.h"
#include "LM.TokenData.h"
#include "LMform.TokenEdit.FMX.h"
#include "LMframe.PopupTokens.FMX.h"
#include "System.DateUtils.h"

using namespace lmrtest;

namespace {

// The using-declarations make members of the control callable from the tests, and its constructors
// are inherited as they are. Nothing is overridden, so the tests run the control's own behaviour.
class TProbeAlertEdit : public TkvAlertEdit {
 public:
  using TkvAlertEdit::DocumentToLocal;
  using TkvAlertEdit::GetBackgroundColor;
  using TkvAlertEdit::TkvAlertEdit;
};

// The token dialog and tokens popup fixtures further down derive from this class, so a change to
// its set-up or helpers reaches their tests too.
class AlertEditQt : public AlertWindowsQt {
 protected:
  void SetUp() override {
    AlertWindowsQt::SetUp();
    RegisterLMctrlAlertEditClasses();
    RegisterLMframePopupTokensClasses();
  }
  // Makes the form and an edit that fills it, and keeps the form in Form for later use by the
  // test. The edit gets the form as its owner, so the tests never delete it themselves.
  TProbeAlertEdit* Shown(bool Selector) {
    Form = NewForm();
    Form->SetBoundsF(40, 40, 300, 260);
    auto* E = new TProbeAlertEdit(Form);
    E->SetParent(Form);
    E->SetBounds(0, 0, 300, 260);
    // Read-only applies to the user's typing, not to the tag calls: the selector tests still
    // insert, rename and delete tags in this state.
    if (Selector) {
      E->SetSelectorMode(true);
      E->SetReadOnly(true);
    }
    // The qualified name is needed. Shown(bool) hides the base's Shown, and a plain Shown(Form)
    // would still compile: the pointer would turn into true and this method would call itself
    // without end.
    QtHostTest::Shown(Form);
    E->Clear();
    return E;
  }
  // The entries' captions, in order, "|" for the empty last paragraph.
  static std::vector<String> Entries(const TkvAlertEdit& E) {
    std::vector<String> R;
    for (int32_t I = 0; I < E.TextData()->ParagraphCount(); ++I) {
      // A paragraph's text can end in the separator U+2029, which is cut off so that the tests
      // compare bare captions. "b" plus the separator gives "b"; a paragraph with nothing else in
      // it gives "|".
      String T = E.TextData()->Paragraphs(I)->TextNoObjs();
      if (!T.empty() && T.back() == u'\u2029') T.pop_back();
      R.push_back(T.empty() ? String(u"|") : T);
    }
    return R;
  }

  // Null until Shown has run. The popup fixture looks for the popup among this form's components,
  // so its tests must call Shown first.
  TLoggingForm* Form = nullptr;
};

TEST_F(AlertEditQt, TheSelectorListIsSortedAndKeepsASelection) {
  TProbeAlertEdit* E = Shown(true);
  E->InsertTag(u"b", u"uid-b");
  E->InsertTag(u"A", u"uid-A");
  E->InsertTag(u"c", u"uid-c");
  EXPECT_EQ(Entries(*E), (std::vector<String>{u"A", u"b", u"c", u"|"})) << "sorted ignoring case, one empty last";
  // The margins above and below an entry are an eighth of the caret's text size, rounded: a size
  // of 20 would give 2.5 and so 3. The loop stops before paragraph 3, the empty last one.
  for (int32_t I = 0; I < 3; ++I) {
    const float Size = E->InputManager()->CaretTextAttributes().Size();
    EXPECT_EQ(E->TextData()->Paragraphs(I)->ParagraphAttributes().MarginTopRaw(), std::round(Size / 8)) << I;
    EXPECT_EQ(E->TextData()->Paragraphs(I)->ParagraphAttributes().MarginBottomRaw(), std::round(Size / 8)) << I;
  }

  // Write is the index set and Index the one read back. The three entries are paragraphs 0 to 2
  // and the empty one is 3, so writing 3 or 9 both ends at 2, while -1 leaves no selection and an
  // empty uid.
  struct TCase {
    const char* What;
    int32_t Write;
    int32_t Index;
    const char16_t* UID;
  } Cases[] = {
      {"an entry", 1, 1, u"uid-b"},
      {"the empty paragraph takes the one before", 3, 2, u"uid-c"},
      {"past the end the last entry", 9, 2, u"uid-c"},
      {"none", -1, -1, u""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    E->SetSelectedIndex(C.Write);
    EXPECT_EQ(E->SelectedIndex(), C.Index);
    EXPECT_EQ(E->SelectedUID(), C.UID);
  }
  // The last row of the table left nothing selected, so index 0 here can come from this call
  // alone.
  E->SetSelectedUID(u"uid-A");
  EXPECT_EQ(E->SelectedIndex(), 0);
  // A uid that is not in the list clears the selection; entry 0 does not stay selected.
  E->SelectTag(u"gone");
  EXPECT_EQ(E->SelectedIndex(), -1);

  // Deleting the selected last entry selects the new last; the only one leaves none.
  E->SelectTag(u"uid-c");
  E->DeleteTag(u"uid-c");
  EXPECT_EQ(Entries(*E), (std::vector<String>{u"A", u"b", u"|"}));
  // "c" stood at index 2, which is now the empty paragraph, so the selection steps back to 1,
  // where "b" stands.
  EXPECT_EQ(E->SelectedIndex(), 1);
  EXPECT_EQ(E->SelectedUID(), u"uid-b");
  E->DeleteTag(u"uid-A");
  // Selected again by its uid, since removing "A" moved "b" from index 1 to 0. The next deletion
  // then takes the selected and only entry.
  E->SelectTag(u"uid-b");
  E->DeleteTag(u"uid-b");
  EXPECT_EQ(Entries(*E), (std::vector<String>{u"|"}));
  EXPECT_EQ(E->SelectedIndex(), -1);

  // UpdateTag moves an entry to the place of its new caption.
  E->InsertTag(u"m", u"uid-m");
  E->InsertTag(u"n", u"uid-n");
  // The uid finds the entry and the caption is what changes: "n" at index 1 becomes "a" and moves
  // to index 0, ahead of "m".
  E->UpdateTag(u"a", u"uid-n");
  EXPECT_EQ(Entries(*E), (std::vector<String>{u"a", u"m", u"|"}));
}

TEST_F(AlertEditQt, AClickOnATagSelectsItsEntry) {
  TProbeAlertEdit* E = Shown(true);
  E->InsertTag(u"First", u"u1");
  E->InsertTag(u"Second", u"u2");
  // The click point comes from the laid-out items, so the layout is brought up to date with both
  // tags before their bounds are read.
  E->Reformat(true);
  Ref<IaeFormattedItem> Second;
  // Looks for the tag text in paragraph 1, the second entry. The Ref keeps hold of the item after
  // the loop over the returned list has ended.
  for (const auto& Item : E->TextFormatter()->GetFormattedEditItems())
    if (Item->GetParagraphIndex() == 1 && Item->GetImmutableType() == itTagText) Second = Ref<IaeFormattedItem>(Item.get());
  ASSERT_TRUE(Second);
  const TRectF R = Second->GetLayoutBounds();
  // Layout bounds are in document coordinates, while the mouse methods take the control's own, so
  // the middle of the tag is converted first.
  const TPointF On = E->DocumentToLocal(TPointF((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2));
  E->MouseDown(mbLeft, {}, On.X, On.Y);
  E->MouseUp(mbLeft, {}, On.X, On.Y);
  EXPECT_EQ(E->SelectedIndex(), 1);
  EXPECT_EQ(E->SelectedUID(), u"u2");
  // Far right of every tag: nothing selected.
  const TPointF Off = E->DocumentToLocal(TPointF(R.Right + 150, (R.Top + R.Bottom) / 2));
  // The point is at the height of the second tag but 150 to the right of its edge. Being on the
  // entry's line is thus not enough to select it, and the selection made above is cleared.
  E->MouseDown(mbLeft, {}, Off.X, Off.Y);
  E->MouseUp(mbLeft, {}, Off.X, Off.Y);
  EXPECT_EQ(E->SelectedIndex(), -1);
}

TEST_F(AlertEditQt, EachDisplayStyleDrawsTheRunItsWay) {
  TProbeAlertEdit* E = Shown(false);
  E->SetDefaultFont(u"DejaVu Sans", 12);
  // What is left of a bold, outlined, shadowed run in Liberation Serif 30 when the default is
  // DejaVu Sans 12. Rich keeps bold and the font, the preview adds outline and shadow but still
  // draws at 12, and the kitchen sink style alone keeps the 30.
  struct TCase {
    TkvAlertEditDisplayStyle Style;
    bool Bold, Outline, Shadow;
    float Size;
    const char16_t* Font;
  } Cases[] = {
      {aedsPlain, false, false, false, 12, u"DejaVu Sans"},
      {aedsRich, true, false, false, 12, u"Liberation Serif"},
      {aedsRichMinimal, false, false, false, 12, u"DejaVu Sans"},
      {aedsPreview, true, true, true, 12, u"Liberation Serif"},
      {aedsKitchenSink, true, true, true, 30, u"Liberation Serif"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.Style));
    // Built anew for each style, because AdjustRunAttributes changes the attributes in place and a
    // look dropped by one style would be missing for the next.
    TaeTextAttributes A;
    A.SetFont(u"Liberation Serif");
    A.SetSize(30);
    A.SetColor(0x0000FF);
    A.SetStyle(TaeTextStyles{tsBoldOn, tsStrokeOn, tsShadowOn});
    E->SetAlertEditDisplayStyle(C.Style);
    E->AdjustRunAttributes(A);
    EXPECT_EQ(A.Style().Contains(tsBoldOn), C.Bold);
    EXPECT_EQ(A.Style().Contains(tsStrokeOn), C.Outline);
    EXPECT_EQ(A.Style().Contains(tsShadowOn), C.Shadow);
    EXPECT_FLOAT_EQ(A.Size(), C.Size);
    EXPECT_EQ(A.Font(), C.Font);
  }
  // The element's colour shows only where the style draws the element's look.
  EXPECT_EQ(E->ElementBackgroundColor(), 0u);
  E->SetAlertEditDisplayStyle(aedsPreview);
  // The element colour is still 0, yet the preview style answers with a background that is not 0,
  // so that colour does not come from the element.
  const TAlphaColor Plain = E->GetBackgroundColor();
  EXPECT_NE(Plain, 0u);

  // A bold, outlined, shadowed, red run drawn in each style: the pictures differ where the
  // styles differ, and are kept for a person to look at.
  E->SetText(u"Alert");
  // The attributes below are set on the selection, so the whole text must be selected first. It is
  // deselected again before the pictures are taken, so that none of them shows selected text.
  E->SelectAll();
  for (TaeAttributeVar V : {avBold, avStroke, avShadow})
    E->InputManager()->SetAttributeHi(sasSelected, V, Variant(true), false);
  E->InputManager()->SetAttributeHi(sasSelected, avColor, Variant(int32_t(0x0000FF)), false);
  E->InputManager()->SetAttributeHi(sasSelected, avSize, Variant(int32_t(40)), false);
  E->DeSelect();
  std::vector<QImage> Pictures;
  QWidget* W = Widget(Form);
  for (TkvAlertEditDisplayStyle S : {aedsPlain, aedsRich, aedsRichMinimal, aedsPreview, aedsKitchenSink}) {
    E->SetAlertEditDisplayStyle(S);
    Form->Invalidate();
    // The condition is never true, so the event loop runs for the whole wait. This gives the
    // window time to repaint in the new style before it is grabbed.
    RunUntil([] { return false; }, 100);
    Pictures.push_back(W->grab().toImage());
  }
  // The indexes follow the order of the loop above: 0 plain, 1 rich, 2 minimal, 3 preview, 4
  // kitchen sink. A style put in between would shift them.
  EXPECT_NE(Pictures[0], Pictures[4]) << "plain draws none of the run's own look";
  EXPECT_NE(Pictures[2], Pictures[3]) << "minimal drops bold and colour, the preview keeps them";
  EXPECT_EQ(Pictures[3].size(), Pictures[4].size());
  // One tall image with the five pictures below each other: at a height of 260 it is 1300 high and
  // the preview, number 3, starts at 780.
  QImage Sheet(Pictures[0].width(), Pictures[0].height() * 5, QImage::Format_ARGB32);
  {
    // The painter has a block of its own so that it is destroyed, and with it done with the image,
    // before the image is saved.
    QPainter P(&Sheet);
    for (int I = 0; I < 5; ++I) P.drawImage(0, I * Pictures[0].height(), Pictures[size_t(I)]);
  }
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "alerts-ui";
  std::filesystem::create_directories(Dir);
  EXPECT_TRUE(Sheet.save(QString::fromStdString((Dir / "alert-edit-styles.png").string())));

  // Typed text with a tag, drawn through the window.
  E->SetAlertEditDisplayStyle(aedsRich);
  E->SetText(u"Please move ");
  // The tag goes in at the caret, which is moved behind the text just set so that the tag follows
  // "Please move ".
  E->InputManager()->CaretMoveToEnd();
  E->InsertTag(u"CAR", u"uid-car");
  EXPECT_NE(E->RTF().find(u"uid-car"), String::npos) << "the tag keeps the token's uid in the text";
}

// --- The token dialog --------------------------------------------------------------------------

class TokenDialogQt : public AlertEditQt {
 protected:
  void SetUp() override {
    AlertEditQt::SetUp();
    LoadKitStyles(Kit, Controls);
  }
  // The styles are freed after the base's tear-down, so they outlast whatever that still takes
  // down.
  void TearDown() override {
    AlertEditQt::TearDown();
    FreeKitStyles(Kit, Controls);
  }
  std::unique_ptr<TStyleBook> Kit, Controls;
  // The dialog keeps working on the caller's Item, and OKClick writes the result into it. Item
  // must therefore outlive the form, which is why the tests declare it first.
  std::unique_ptr<TForm_TokenEdit> Dialog(TkvTokenItem& Item) {
    RegisterLMformTokenEditClasses();
    std::unique_ptr<TForm_TokenEdit> F(TCommonCustomForm::Create<TForm_TokenEdit>(nullptr));
    F->Init(&Item, true);
    return F;
  }
};

TEST_F(TokenDialogQt, PanelsFollowTheTypeAndTheFormHeightFollowsThem) {
  TkvTokenItem Item;
  Item.Name = u"T";
  std::unique_ptr<TForm_TokenEdit> F = Dialog(Item);
  struct TCase {
    TkvTokenType Type;
    bool Format, CountDown, Starting, Time, Overrun;
  } Cases[] = {
      {ttText, false, false, false, false, false},       {ttClock, true, false, false, false, false},
      {ttServiceStart, false, true, false, false, true}, {ttServiceEnd, false, true, false, false, true},
      {ttServiceAuto, false, true, false, false, true},  {ttSpecific, false, true, false, true, true},
      {ttTimer, false, true, true, true, true},
  };
  // Taken from the ttText row and used in the ttTimer row, so the text row has to stay ahead of
  // the timer row in the table.
  int32_t TextHeight = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.Type));
    // The list's index is the token type's number, so the order of the entries and that of the
    // enum must agree. Setting the index in code is enough to switch the panels.
    F->ComboBox_Type->SetItemIndex(int32_t(C.Type));
    EXPECT_EQ(F->Panel_Format->Visible(), C.Format);
    EXPECT_EQ(F->Panel_CountDownFormat->Visible(), C.CountDown);
    EXPECT_EQ(F->Panel_StartingPoint->Visible(), C.Starting);
    EXPECT_EQ(F->Panel_Time->Visible(), C.Time);
    EXPECT_EQ(F->Panel_AllowOverrun->Visible(), C.Overrun);
    EXPECT_FALSE(F->Panel_CustomFormat->Visible());
    // The shown panels stand one below the other.
    float Y = 0;
    // Y adds up the heights of the visible panels, so a hidden one must leave no gap. For a clock
    // token, the format panel has to start right where the options panel ends.
    for (TLayout* P : {F->Panel_Options, F->Panel_Format, F->Panel_CountDownFormat, F->Panel_StartingPoint,
                       F->Panel_Time, F->Panel_AllowOverrun}) {
      if (!P->Visible()) continue;
      EXPECT_FLOAT_EQ(P->Position()->Y(), Y);
      Y += P->Height();
    }
    if (C.Type == ttText) TextHeight = F->ClientHeight();
    if (C.Type == ttTimer) {
      // Three panels of 48 and one of 30 make 174. Comparing with the text type's height leaves
      // out the parts that both types show.
      EXPECT_EQ(F->ClientHeight() - TextHeight, 48 * 3 + 30) << "three panels and the overrun row more";
    }
  }
  F->ComboBox_Type->SetItemIndex(ttClock);
  F->ComboBox_Format->SetItemIndex(6);
  EXPECT_TRUE(F->Panel_CustomFormat->Visible()) << "custom shows its edit";

  // The countdown timer's panels, drawn.
  F->ComboBox_Type->SetItemIndex(ttTimer);
  QWidget* W = QtHostTest::Shown(F.get());
  F->Invalidate();
  RunUntil([] { return false; }, 150);
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "alerts-ui";
  std::filesystem::create_directories(Dir);
  EXPECT_TRUE(W->grab().save(QString::fromStdString((Dir / "token-dialog-countdown.png").string())));
  F->Hide();
}

TEST_F(TokenDialogQt, OKWritesTheTokenByItsRules) {
  {
    SCOPED_TRACE("an unlisted clock format opens as custom; empty custom saves hh:nn");
    TkvTokenItem Item;
    Item.Name = u"Clock";
    Item.TokenType = ttClock;
    Item.Format = u"h.nn";
    auto F = Dialog(Item);
    // Index 6 is the custom entry. The unlisted format is not lost but moves into the custom edit,
    // from where OK takes it.
    EXPECT_EQ(F->ComboBox_Format->ItemIndex(), 6);
    EXPECT_EQ(F->Edit_CustomFormat->Text(), u"h.nn");
    F->Edit_CustomFormat->SetText(u"");
    F->OKClick();
    EXPECT_EQ(F->ModalResult(), mrOk);
    EXPECT_EQ(Item.Format, u"hh:nn");
  }
  {
    SCOPED_TRACE("a listed format opens selected, trailing blank included");
    TkvTokenItem Item;
    Item.Name = u"Clock";
    Item.TokenType = ttClock;
    Item.Format = u"hh:nn:ss ";
    auto F = Dialog(Item);
    // The comparison includes the blank at the end of "hh:nn:ss ", and the custom edit stays empty
    // for a listed format.
    EXPECT_EQ(F->ComboBox_Format->ItemIndex(), 1);
    EXPECT_EQ(F->Edit_CustomFormat->Text(), u"");
  }
  {
    SCOPED_TRACE("Clock to Text keeps the format; the time lies on 2000-02-01");
    TkvTokenItem Item;
    Item.Name = u"  Start  ";
    Item.TokenType = ttClock;
    Item.Format = u"HH:NN";
    Item.TimeValue = EncodeDate(2024, 5, 6) + EncodeTime(10, 30, 15, 0);
    auto F = Dialog(Item);
    F->ComboBox_Type->SetItemIndex(ttText);
    F->OKClick();
    EXPECT_EQ(Item.TokenType, ttText);
    EXPECT_EQ(Item.Format, u"HH:NN");
    EXPECT_EQ(Item.Name, u"Start");
    // The day is replaced and the time of day kept: 10:30:15 is 37815 of 86400 seconds, about
    // 0.43767 of a day. The tolerance of 1e-6 days is under a tenth of a second, so a lost second
    // would show.
    EXPECT_NEAR(Item.TimeValue, EncodeDate(2000, 2, 1) + EncodeTime(10, 30, 15, 0), 1e-6);
  }
  {
    SCOPED_TRACE("a countdown takes its countdown format and overrun");
    TkvTokenItem Item;
    Item.Name = u"Down";
    Item.TokenType = ttSpecific;
    Item.Format = u"nonsense";
    auto F = Dialog(Item);
    // Unlike the clock format above, an unknown countdown format has no custom entry to go to: the
    // list falls back to its first one. Entry 1 is then saved with its trailing blank.
    EXPECT_EQ(F->ComboBox_CountDownFormat->ItemIndex(), 0);
    F->ComboBox_CountDownFormat->SetItemIndex(1);
    F->CheckBox_AllowOverrun->SetIsChecked(true);
    F->OKClick();
    EXPECT_EQ(Item.Format, u"hh:nn ");
    EXPECT_TRUE(Item.AllowOverRun);
  }
  // Covers all the blocks above at once, so it must stay ahead of the next one, which does raise a
  // message.
  EXPECT_TRUE(Messages.empty());
  {
    SCOPED_TRACE("an empty name warns and keeps the dialog open");
    TkvTokenItem Item;
    Item.Name = u"   ";
    auto F = Dialog(Item);
    F->OKClick();
    EXPECT_EQ(F->ModalResult(), mrNone);
    EXPECT_EQ(Messages, (std::vector<String>{u"Please enter a valid name."}));
  }
}

// --- The tokens popup -------------------------------------------------------------------------

class TokensPopupQt : public AlertEditQt {
 protected:
  // Runs Act on the open popup once it is up.
  void DuringPopup(std::function<void(TFrame_PopupTokens*)> Act) {
    // ShowPopup returns only when the popup has closed, so the action is queued beforehand and
    // runs while the popup is open. Act is captured by value, as DuringPopup has long returned by
    // then.
    QTimer::singleShot(50, [this, Act] {
      for (int32_t I = 0; I < Form->ComponentCount(); ++I)
        if (auto* P = dynamic_cast<TFrame_PopupTokens*>(Form->Components(I))) {
          Act(P);
          return;
        }
      ADD_FAILURE() << "no popup";
    });
  }
  int64_t Rows() { return DB->ExecSQLResultInt(u"SELECT count(*) FROM token"); }
};

TEST_F(TokensPopupQt, AddThenCancelStoresNothingAndDeleteRemovesTheRowAndItsLinks) {
  TProbeAlertEdit* Target = Shown(false);
  TkvTokenData Tokens;
  DB->ExecSQL(u"INSERT INTO token (alert_type, uid, token_name, token_type) VALUES (0, 'uid-one', 'one', 0)");
  Tokens.LoadFromDB(*DB, 0, atLive);
  ASSERT_EQ(Rows(), 1);
  TkvTokenDataChangedEvent Changed;
  String Name, UID;

  {
    SCOPED_TRACE("Add, then Cancel in the dialog");
    // The answer must be in place before the popup opens: the Add click opens the token dialog,
    // which would otherwise wait for a user.
    TModalFormAnswers Answers;
    Answers.Then<TForm_TokenEdit>([](TForm_TokenEdit* F) { F->SetModalResult(mrCancel); });
    DuringPopup([](TFrame_PopupTokens* P) { P->ButtonAddClick(); });
    EXPECT_FALSE(TFrame_PopupTokens::ShowPopup(Form, Target, DB.get(), 0, atLive, &Tokens, Name, UID, Changed));
    EXPECT_FALSE(bool(Changed)) << "the caller's event is cleared again";
    EXPECT_EQ(Rows(), 1);
    // The lock is taken twice, here and by the call that returns the set, so two unlocks follow.
    Tokens.LockData();
    EXPECT_EQ(Tokens.LockData().size(), 1u);
    Tokens.UnLockData();
    Tokens.UnLockData();
  }
  {
    SCOPED_TRACE("Add, then OK stores the new token with its uid");
    TModalFormAnswers Answers;
    Answers.Then<TForm_TokenEdit>([](TForm_TokenEdit* F) {
      F->Edit_Name->SetText(u"Two");
      F->OKClick();
    });
    DuringPopup([](TFrame_PopupTokens* P) { P->ButtonAddClick(); });
    EXPECT_TRUE(TFrame_PopupTokens::ShowPopup(Form, Target, DB.get(), 0, atLive, &Tokens, Name, UID, Changed));
    EXPECT_EQ(Name, u"Two");
    EXPECT_EQ(Rows(), 2);
    // UID was filled in by ShowPopup; finding exactly one row with it shows that the caller got
    // the uid that was stored.
    EXPECT_EQ(DB->ExecSQLResultInt(SQLFormat(u"SELECT count(*) FROM token WHERE uid=%s", {QuotedStr(UID)})), 1);
  }
  {
    SCOPED_TRACE("the list shows the set sorted; Delete removes the selected row and its links");
    DB->ExecSQL(u"INSERT INTO alert (alert_type, name) VALUES (0, 'A')");
    const int64_t OneRow = DB->ExecSQLResultInt(u"SELECT rowid FROM token WHERE uid='uid-one'");
    // The alert inserted above is the first in a fresh table, hence the alert_id of 1. The token's
    // row id is looked up by its uid.
    DB->ExecSQL(SQLFormat(u"INSERT INTO alert_token_link (alert_id, token_id) VALUES (1, %d)", {OneRow}));
    std::vector<String> Listed;
    // ShowPopup gets UID by reference again and may change it, so the action works with a copy.
    const String TwoUID = UID;
    DuringPopup([&Listed, TwoUID](TFrame_PopupTokens* P) {
      Listed = Entries(*P->AlertEdit_Tokens);
      P->AlertEdit_Tokens->SelectTag(u"uid-one");
      P->UpdateButtons();
      EXPECT_TRUE(P->Button_Edit->Enabled());
      // The handler takes the key by reference and sets it to 0 once it has dealt with it.
      uint16_t Key = vkDelete;
      char16_t Ch = 0;
      P->ListKeyDown(Key, Ch, {});
      EXPECT_EQ(Key, 0) << "consumed";
      EXPECT_EQ(P->AlertEdit_Tokens->SelectedUID(), TwoUID) << "the next entry takes the selection";
      EXPECT_TRUE(P->Button_Edit->Enabled());
      // Ends the popup without a chosen token, so ShowPopup returns false although the deletion
      // stands.
      P->SetPopupResult(2);
    });
    EXPECT_FALSE(TFrame_PopupTokens::ShowPopup(Form, Target, DB.get(), 0, atLive, &Tokens, Name, UID, Changed));
    // "one" comes before "Two" because case is ignored; by character codes the capital T would
    // come first.
    EXPECT_EQ(Listed, (std::vector<String>{u"one", u"Two", u"|"}));
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM alert_token_link"), 0) << "by the cascade";
    // The deletion also reaches the set in memory that the caller passed in, not just the table.
    EXPECT_FALSE(Tokens.ValueExists(u"uid-one"));
  }
}

}  // namespace
