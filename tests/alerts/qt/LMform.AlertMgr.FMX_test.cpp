// The alert template editor and manager on the Qt host over the active profile's real
// "Alerts.db": the display-count mapping, the alignment kept off Static, the name checks, the
// manager's Edit with several selected, its fold-back title, and a token added through the
// tokens popup reaching the editor's "Token Name" list through the token table's revision.
// The windows' pictures go into test-output/alerts-ui/.
#include "LMform.AlertMgr.FMX.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <filesystem>

#include "../../uses/richtext/qt/ModalFormAnswers.h"
#include "../../uses/ui/KitTestStyles.h"
#include "AlertWindowsQt.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KV.AdvEditRTF.h"
#include "KV.AdvEditTextData.h"
#include "LM.TokenData.h"
#include "LMctrl.AlertEdit.FMX.h"
#include "LMform.AlertEdit.FMX.h"
#include "LMform.TokenEdit.FMX.h"
#include "LMframe.PopupTokens.FMX.h"

using namespace lmrtest;

namespace {

class AlertWindowsPictures : public AlertWindowsQt {
 protected:
  void SetUp() override {
    AlertWindowsQt::SetUp();
    LoadKitStyles(Kit, Controls);
    RegisterLMformAlertMgrClasses();
  }
  // The styles go last, so they are still there while the base tears down.
  void TearDown() override {
    AlertWindowsQt::TearDown();
    FreeKitStyles(Kit, Controls);
  }
  // Makes an editor that is not shown; the tests drive its controls directly. The row id,
  // database, type and token set are given before Init, which fills the form. A RowID of -1 stands
  // for a new template, and Tokens may be null.
  std::unique_ptr<TForm_AlertEdit> Editor(int64_t RowID, TkvAlertType Type, TkvTokenData* Tokens = nullptr) {
    std::unique_ptr<TForm_AlertEdit> E(TCommonCustomForm::Create<TForm_AlertEdit>(nullptr));
    E->SetRowID(RowID);
    E->SetDB(DB.get());
    E->SetAlertType(Type);
    E->SetTokenData(Tokens);
    E->Init();
    return E;
  }
  static void WritePicture(TCommonCustomForm* F, QWidget* W, const std::string& Name) {
    F->Invalidate();
    // The condition never holds, so the events run for the full wait and the window is repainted
    // before it is grabbed.
    RunUntil([] { return false; }, 200);
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "alerts-ui";
    std::filesystem::create_directories(Dir);
    EXPECT_TRUE(W->grab().save(QString::fromStdString((Dir / Name).string())));
  }
  static String ComboText(TkvComboBox* C) {
    // With nothing selected the index is -1, and the result is an empty string instead of a read
    // outside the list.
    const int32_t I = C->ItemIndex();
    return I >= 0 && I < C->Items()->Count() ? C->Items()->Strings(I) : String();
  }

  std::unique_ptr<TStyleBook> Kit, Controls;
};

TEST_F(AlertWindowsPictures, TheDisplayCountMapsBothWays) {
  // Indexes 0 to 8 stand for 1 to 9 passes, so 9 passes give 8, and a count of 0 is shown as the
  // first entry too. Manual and token ends have the fixed places 9 and 10, whatever the repeat
  // count says.
  struct TCase {
    TkvAlertEndType End;
    int32_t Repeat;
    int32_t Index;
  } Shown[] = {{etDuration, 1, 0}, {etDuration, 9, 8}, {etDuration, 0, 0}, {etManual, 3, 9}, {etTimeToken, 3, 10}};
  for (const TCase& C : Shown) {
    SCOPED_TRACE(C.Index);
    EXPECT_EQ(AlertDisplayCountIndex(C.End, C.Repeat), C.Index);
  }
  // The way back. Index 8 saves 9 passes; index 10 without a token, or no index at all, falls back
  // to a duration of three passes.
  struct TSave {
    int32_t Index;
    bool Token;
    TkvAlertEndType End;
    int32_t Repeat;
  } Saved[] = {{0, false, etDuration, 1}, {8, true, etDuration, 9},  {9, true, etManual, 7},
               {10, true, etTimeToken, 7}, {10, false, etDuration, 3}, {-1, false, etDuration, 3}};
  for (const TSave& C : Saved) {
    SCOPED_TRACE(C.Index);
    TkvAlertEndType End = etDuration;
    // 7 is a marker that no row of the table would compute: where it comes back, for the manual
    // and token ends, the repeat count was left alone.
    int32_t Repeat = 7;
    AlertEndFromDisplayCount(C.Index, C.Token, End, Repeat);
    EXPECT_EQ(End, C.End);
    EXPECT_EQ(Repeat, C.Repeat);
  }

  // The editor shows "1" for one pass and "Until I Remove" for a manual end.
  TkvAlert One(atLive, u"One");
  One.SetRepeatCount(1);
  ASSERT_TRUE(TkvAlert::UpdateAlertTemplateInDB(*DB, One, nullptr));
  TkvAlert Manual(atLive, u"Manual");
  Manual.SetExpirationType(etManual);
  ASSERT_TRUE(TkvAlert::UpdateAlertTemplateInDB(*DB, Manual, nullptr));
  // The editor is a temporary that lives to the end of the statement, long enough for ComboText to
  // return the text as a value.
  EXPECT_EQ(ComboText(Editor(One.RowId(), atLive)->ComboBox_DisplayCount), u"1");
  EXPECT_EQ(ComboText(Editor(Manual.RowId(), atLive)->ComboBox_DisplayCount), u"Until I Remove");

  // "Until Token Expiration" without a token saves three passes.
  auto E = Editor(One.RowId(), atLive);
  E->ComboBox_DisplayCount->SetItemIndex(10);
  EXPECT_TRUE(E->ComboBox_TokenName->Enabled());
  // OK refuses a template without a message, so one is set before saving.
  E->RichEdit_Message->SetText(u"Once");
  E->OKClick();
  EXPECT_EQ(E->ModalResult(), mrOk);
  // Read again from the database, so the checks see what was stored and not what the editor still
  // holds.
  std::unique_ptr<TkvAlert> Back = TkvAlert::AlertTemplateFromDB(*DB, One.RowId(), atLive);
  EXPECT_EQ(Back->ExpirationType(), etDuration);
  EXPECT_EQ(Back->RepeatCount(), 3);
}

TEST_F(AlertWindowsPictures, LeavingStaticKeepsAndSavesTheAlignment) {
  auto E = Editor(-1, atLive);
  EXPECT_EQ(E->Edit_Name->Text(), u"Alert") << "a new template takes the next free name";
  // Without a message theme the text has the engine's built-in defaults: bold, outlined and
  // shadowed; the tool bar follows the caret's attributes.
  auto On = [&E] {
    // The order of the flags in the comparisons below is bold, italic, underline, shadow, outline.
    std::vector<bool> R;
    for (TkvSpeedButton* B :
         {E->Button_Bold, E->Button_Italic, E->Button_Underline, E->Button_Shadow, E->Button_Outline})
      R.push_back(B->IsSelected());
    return R;
  };
  EXPECT_EQ(On(), (std::vector<bool>{true, false, false, true, true}));
  E->RichEdit_Message->SetText(u"Cars");
  // The actions work on the selection and toggle: bold was on by default and goes off, italic was
  // off and goes on.
  E->RichEdit_Message->SelectAll();
  E->Action_Bold->Execute();
  E->Action_Italic->Execute();
  EXPECT_EQ(On(), (std::vector<bool>{false, true, false, true, true})) << "bold off, italic on";
  E->Action_ResetStyles->Execute();
  EXPECT_EQ(On(), (std::vector<bool>{true, false, false, true, true})) << "every attribute back to its default";
  EXPECT_EQ(ComboText(E->ComboBox_DisplayCount), u"3");
  EXPECT_FALSE(E->ComboBox_TextAlignment->Enabled()) << "scrolling by default";
  // The display method and alignment lists use the enum's number as their index, so their entries
  // must stay in the enum's order.
  E->ComboBox_DisplayMethod->SetItemIndex(dtStatic);
  ASSERT_TRUE(E->ComboBox_TextAlignment->Enabled());
  E->ComboBox_TextAlignment->SetItemIndex(aepaCenter);
  E->ComboBox_DisplayMethod->SetItemIndex(dtScrolling);
  EXPECT_FALSE(E->ComboBox_TextAlignment->Enabled());
  EXPECT_EQ(E->ComboBox_TextAlignment->ItemIndex(), -1) << "shows nothing while disabled";
  // The editor remembers the chosen alignment apart from the list. Reading it from the list on
  // saving would give -1 here and lose the centring.
  EXPECT_EQ(E->TextAlignment(), aepaCenter);
  E->RichEdit_Message->SetText(u"Cars in the lot");
  E->OKClick();
  ASSERT_EQ(E->ModalResult(), mrOk);
  // A new template has its row id after OK has stored it, so the editor's RowID now leads to the
  // saved row.
  std::unique_ptr<TkvAlert> Back = TkvAlert::AlertTemplateFromDB(*DB, E->RowID(), atLive);
  EXPECT_EQ(Back->Name(), u"Alert");
  EXPECT_EQ(Back->TextAlignment(), aepaCenter);
  EXPECT_EQ(Back->DisplayType(), dtScrolling);
}

TEST_F(AlertWindowsPictures, OKChecksTheNameAndTheMessage) {
  AddTemplate(u"Taken");
  // The blank name and the blank message count as empty, and "taken" clashes with "Taken" because
  // case is ignored. The last row shows that names have to differ only within one alert type.
  struct TCase {
    const char* What;
    const char16_t* Name;
    const char16_t* Text;
    TkvAlertType Type;
    const char16_t* Warning;  // none: saved
  } Cases[] = {
      {"no name", u"  ", u"Hello", atLive, u"Please enter a name for this alert."},
      {"no message", u"Fine", u"  ", atLive, u"Please enter a message to display for this alert."},
      {"another template's name", u"taken", u"Hello", atLive,
       u"This alert name already exists.  Please try a different name."},
      {"the same name in another type", u"Taken", u"Hello", atFoldBack, nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // The messages pile up over the whole test, so they are cleared to compare this case's warning
    // alone.
    Messages.clear();
    auto E = Editor(-1, C.Type);
    E->Edit_Name->SetText(C.Name);
    E->RichEdit_Message->SetText(C.Text);
    E->OKClick();
    if (C.Warning) {
      EXPECT_EQ(Messages, (std::vector<String>{C.Warning}));
      EXPECT_EQ(E->ModalResult(), mrNone) << "the editor stays open";
      // A refused OK stores nothing, so the row id remains that of a new template.
      EXPECT_EQ(E->RowID(), -1);
    } else {
      EXPECT_TRUE(Messages.empty());
      EXPECT_EQ(E->ModalResult(), mrOk);
      EXPECT_GT(E->RowID(), 0);
    }
  }
  // "Taken" from the start and the fold-back template of the last case; the three refused cases
  // added no row.
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM alert"), 2);
}

TEST_F(AlertWindowsPictures, TheManagerEditsOneTemplateOrANewOne) {
  TkvAlert Parking(atLive, u"Parking");
  TaeTextData Text;
  Text.SetText(u"The car with plate ABC 123 is blocking the gate");
  // The message is stored as RTF, so the plain text goes through the text data and the RTF writer
  // first. The preview then has a real text to show.
  Parking.SetRTF(TaeRTFParser().TextDataToRTF(Text));
  ASSERT_TRUE(TkvAlert::UpdateAlertTemplateInDB(*DB, Parking, nullptr));
  AddTemplate(u"Nursery");
  std::unique_ptr<TForm_AlertMgr> M(TCommonCustomForm::Create<TForm_AlertMgr>(nullptr));
  M->SetBoundsF(40, 40, 720, 480);
  M->SetAlertType(atLive);
  EXPECT_EQ(M->Caption(), u"Live Alert Editor");
  EXPECT_EQ(M->Label_SubTitle->Text(), u"Manage existing or create new alerts");
  QWidget* W = Shown(M.get());
  // The list is loaded in the background, so the test waits for both templates before it selects
  // one.
  RunUntil([&] { return M->AlertSelector->DataSource()->GetRecordCount() == 2; });

  // One selected: the preview, Edit and Use enabled.
  M->AlertSelector->SelectAlert(Parking.RowId());
  M->RefreshPreview();
  EXPECT_EQ(M->Label_AlertName->Text(), u"Parking");
  EXPECT_NE(M->RichEdit_Message->Text().find(u"ABC 123"), String::npos);
  EXPECT_TRUE(M->Button_Edit->Enabled());
  WritePicture(M.get(), W, "alert-manager.png");

  {
    SCOPED_TRACE("Edit with one selected opens that template");
    TModalFormAnswers Answers;
    Answers.Then<TForm_AlertEdit>([W = static_cast<QWidget*>(nullptr), this](TForm_AlertEdit* E) {
      EXPECT_EQ(E->Edit_Name->Text(), u"Parking");
      (void)W;
      QWidget* EW = Widget(E);
      if (EW) WritePicture(E, EW, "alert-editor.png");
      // Cancelled, so "Parking" stays as it was for the next block.
      E->SetModalResult(mrCancel);
    });
    M->ButtonEditClick();
  }
  {
    SCOPED_TRACE("Edit with two selected opens a new template");
    // Rows count from 1 and are sorted by name, so these are "Nursery" and "Parking".
    M->AlertSelector->SetSelected(1, true);
    M->AlertSelector->SetSelected(2, true);
    ASSERT_EQ(M->AlertSelector->SelectedRowIDs().size(), 2u);
    M->RefreshPreview();
    EXPECT_FALSE(M->Button_Edit->Enabled());
    EXPECT_EQ(M->Label_AlertName->Text(), u"");
    TModalFormAnswers Answers;
    Answers.Then<TForm_AlertEdit>([](TForm_AlertEdit* E) {
      EXPECT_EQ(E->RowID(), -1);
      EXPECT_EQ(E->Edit_Name->Text(), u"Alert");
      E->RichEdit_Message->SetText(u"Welcome");
      E->OKClick();
    });
    // The button is disabled now, but its handler is called directly: with two selected it falls
    // back to a new template and does not pick one of them.
    M->ButtonEditClick();
    const int64_t New = DB->ExecSQLResultInt(u"SELECT rowid FROM alert WHERE name='Alert'");
    ASSERT_GT(New, 0);
    // The new row replaces the selection of two.
    EXPECT_EQ(M->AlertSelector->SelectedRowIDs(), (std::vector<int64_t>{New})) << "the saved template is selected";
  }

  // This manager is never shown; setting the alert type is enough to set its titles.
  std::unique_ptr<TForm_AlertMgr> F(TCommonCustomForm::Create<TForm_AlertMgr>(nullptr));
  F->SetAlertType(atFoldBack);
  EXPECT_EQ(F->Caption(), u"Foldback Alert Editor");
  EXPECT_EQ(F->Label_Title->Text(), u"Foldback Alert Editor");
}

TEST_F(AlertWindowsPictures, ATokenAddedThroughThePopupReachesTheTokenNameList) {
  std::unique_ptr<TForm_AlertMgr> M(TCommonCustomForm::Create<TForm_AlertMgr>(nullptr));
  M->SetBoundsF(40, 40, 720, 480);
  M->SetAlertType(atLive);
  Shown(M.get());
  TModalFormAnswers Answers;
  std::vector<String> Listed;
  // Runs while the manager's ButtonAddClick below waits for the editor. It captures by reference,
  // so Answers and Listed are declared before that call and outlive it.
  Answers.Then<TForm_AlertEdit>([&](TForm_AlertEdit* E) {
    E->ComboBox_DisplayCount->SetItemIndex(10);
    EXPECT_EQ(E->ComboBox_TokenName->Items()->Count(), 0);
    // Kept just to be compared: a reload hands the editor another set, and the changed pointer
    // tells that it has arrived.
    TkvTokenData* Before = E->TokenData();
    // The popup's Add, then the token dialog: a countdown timer named "Start".
    QTimer::singleShot(100, [E] {
      for (int32_t I = 0; I < E->ComponentCount(); ++I)
        if (auto* P = dynamic_cast<TFrame_PopupTokens*>(E->Components(I))) P->ButtonAddClick();
    });
    // Added from within the running answer, and before ButtonTagsClick, because that call returns
    // only after the popup and the token dialog have closed.
    Answers.Next<TForm_TokenEdit>([](TForm_TokenEdit* T) {
      T->Edit_Name->SetText(u"Start");
      T->ComboBox_Type->SetItemIndex(ttTimer);
      T->OKClick();
    });
    E->ButtonTagsClick();
    EXPECT_NE(E->RichEdit_Message->RTF().find(u"Start"), String::npos) << "the new token is inserted at the caret";
    // The reload comes through the event loop, so the test waits for both signs: a new set, and
    // one entry in the list.
    EXPECT_TRUE(RunUntil([E, Before] { return E->TokenData() != Before && E->ComboBox_TokenName->Items()->Count() == 1; },
                         10000))
        << "the token table's revision reloaded the manager's set, which the editor got";
    for (int32_t I = 0; I < E->ComboBox_TokenName->Items()->Count(); ++I)
      Listed.push_back(E->ComboBox_TokenName->Items()->Strings(I));
    E->SetModalResult(mrCancel);
  });
  M->ButtonAddClick();
  EXPECT_EQ(Listed, (std::vector<String>{u"Start"}));
  // The token was stored by the popup, so it is there although the editor was cancelled. 6 is the
  // number of ttTimer, the type picked in the dialog.
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM token WHERE token_name='Start' AND token_type=6"), 1);
}

}  // namespace
