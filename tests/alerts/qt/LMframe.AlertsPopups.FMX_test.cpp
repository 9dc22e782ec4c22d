// The alert popups and panels on the Qt host over a real "Alerts.db" of a fresh active
// profile and the real running lists: a template without user text tokens shows at once, ten
// give a tag-fill popup sized for six rows whose preview follows each keystroke; running a
// template twice adds two alerts, a fold-back template adds nothing to the alternate list; the
// selector's "Show" stays off for blanks and a template saved elsewhere appears in the open
// selector; a simple message typed in the fold-back panel goes to the alternate list; the
// alerts popup without nursery and each alert focus's tab. Pictures into the build folder.
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "../../platform/fmx/qt/QtHostFixture.h"
#include "../AlertsTestSupport.h"
#include "AlertListsQtFixture.h"
#include "FMX.TabControl.h"
#include "KV.AdvEditRTF.h"
#include "KV.SQLDB.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.SplitterPanel.FMX.h"
#include "LM.Alerts.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.TokenData.h"
#include "LMctrl.AlertEdit.FMX.h"
#include "LMctrl.AlertSelector.FMX.h"
#include "LM.TokenData.h"
#include "LMform.AlertMgr.FMX.h"
#include "KVctrl.Popup.FMX.h"
#include "LMframe.AlertsList.FMX.h"
#include "LMframe.MessageList.FMX.h"
#include "LMframe.NurseryList.FMX.h"
#include "LMframe.Messages.FMX.h"
#include "LMframe.Popup.MessageAlert.TagFill.FMX.h"
#include "LMframe.PopupMessageSelector.FMX.h"
#include "LMframe.PopupMessageSelectorItem.FMX.h"
#include "LMframe.TagInputList.FMX.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

namespace {

using lmrtest::TokenRTF;

// The walk starts at the parent, so an object does not count as being within itself. A null object
// or a null ancestor gives false, because the loop ends at a null parent before it compares.
bool Within(TFmxObject* O, TFmxObject* Ancestor) {
  for (TFmxObject* P = O ? O->Parent() : nullptr; P; P = P->Parent())
    if (P == Ancestor) return true;
  return false;
}

// Gives each test its own profile, its own alerts database and a button for popups to point at.
// Popups run their own event loop inside the call that opens them, so a test queues its actions
// with DuringPopup first and checks the results once that call has returned.
class AlertPopupsQt : public lmrtest::AlertListsQt {
 protected:
  // The base set-up must run first, because the target button needs its Form. A failed ASSERT
  // leaves this method at once, so DB and Target are then still null.
  void SetUp() override {
    AlertListsQt::SetUp();
    TlmFileMgr* FM = GetFileMgr();
    // The counter is static and so outlives the fixture object: the first test in the process gets
    // AlertPopups1, the next AlertPopups2, and no two share a profile name.
    const std::string Name = "AlertPopups" + std::to_string(++Counter);
    // The three leading bytes are the UTF-8 byte order mark. The last hex escape ends at the
    // bracket because a bracket is no hex digit. A new temporary directory goes in as the data
    // directory of every profile.
    lmrtest::WriteFileBytes(UTF16ToUTF8(FM->ProfilesPath()) + Name + ".lmp", "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" +
                                                                      lmrtest::MakeTempDir("alertpopups") +
                                                                      "\r\nOptions=Main\r\n");
    ASSERT_EQ(FM->LoadProfileByName(UTF8ToUTF16(Name)), 0);
    // Asked for after the profile has loaded, so that the name belongs to the new profile. Its
    // folder has to exist before the database file can be created in it.
    File = ActiveAlertsDBFileName();
    ASSERT_TRUE(ForceDirectories(ExtractFilePath(File)));
    ASSERT_TRUE(TlmDatabase::CreateProfileDB(5, File));
    DB = std::make_unique<TkvSQLDB>(File, false, String());
    // The selector test registers its second connection in the same way before it saves, which is
    // what lets an open selector notice a change made elsewhere.
    DB->AddRevisionTableToUpdate(u"alert", atLive);
    Target = new TkvSpeedButton(Form.get());
    Target->SetParent(Form.get());
    Target->SetBounds(10, 10, 120, 24);
  }
  // The base goes first, while the connection and the profile still exist for whatever it takes
  // down. The connection then closes before the profile it belongs to is dropped. Target needs no
  // delete, since the form owns it.
  void TearDown() override {
    AlertListsQt::TearDown();
    DB.reset();
    GetFileMgr()->SetActiveProfile(nullptr);
  }
  // Stored text tokens of the type; their uids.
  std::vector<String> AddTextTokens(int N, TkvAlertType Type = atLive) {
    // The numbering restarts at zero on every call, so a second call in the same test would insert
    // the same uids again. Index 3 of the result is uid-3, stored under the name "Tag 3".
    std::vector<String> UIDs;
    for (int I = 0; I < N; ++I) {
      const String UID = u"uid-" + IntToStr(I);
      DB->ExecSQL(SQLFormat(u"INSERT INTO token (alert_type, uid, token_name, token_type) VALUES (%d, %s, %s, 0)",
                            {int32_t(Type), QuotedStr(UID), QuotedStr(u"Tag " + IntToStr(I))}));
      UIDs.push_back(UID);
    }
    return UIDs;
  }
  // The row id is read after the save and is what callers hand to ShowMessageAlertFromTemplate.
  // EXPECT is used because a googletest ASSERT cannot stand in a function that returns a value.
  int64_t AddTemplate(const String& Name, TkvAlertType Type, const String& RTF) {
    TkvAlert A(Type, Name);
    A.SetRTF(RTF);
    EXPECT_TRUE(TkvAlert::UpdateAlertTemplateInDB(*DB, A, nullptr));
    return A.RowId();
  }
  // Runs Act on the open popup of class T (owned by the form) once it is up.
  template <class T>
  void DuringPopup(std::function<void(T*)> Act, TComponent* Owner = nullptr) {
    // Call this before opening the popup: the shot fires 80 ms later, from within the popup's
    // event loop. Act and Owner are captured by value because this function has returned by then.
    // Act itself may hold references to the test's locals, since the opening call is still on the
    // stack.
    QTimer::singleShot(80, [this, Act, Owner] {
      TComponent* O = Owner ? Owner : Form.get();
      // Takes the first component of type T among those the owner holds, so a popup owned by a
      // panel is found only when that panel is passed. There is one look and no retry; finding
      // nothing fails the test.
      for (int32_t I = 0; I < O->ComponentCount(); ++I)
        if (auto* P = dynamic_cast<T*>(O->Components(I))) {
          Act(P);
          return;
        }
      ADD_FAILURE() << "no popup";
    });
  }
  void SavePopupPicture(TFrame_BasePopup* P, const std::string& Name) {
    // The popup has a window of its own, so the picture is taken from that form's widget and not
    // from the main form. An ASSERT here leaves just this helper, and the calling test goes on.
    ASSERT_NE(P->Popup_Main->PopupForm(), nullptr);
    auto* W = static_cast<QWidget*>(Host->HostWidget(P->Popup_Main->PopupForm()));
    ASSERT_NE(W, nullptr);
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "alerts-ui";
    std::filesystem::create_directories(Dir);
    EXPECT_TRUE(W->grab().toImage().save(QString::fromStdString((Dir / Name).string())));
  }

  static inline int Counter = 0;
  String File;
  // Shared by the helpers and the calls under test, and released in TearDown before the profile
  // goes.
  std::unique_ptr<TkvSQLDB> DB;
  TkvSpeedButton* Target = nullptr;
};

TEST_F(AlertPopupsQt, ATemplateWithoutUserTagsShowsAtOnceAndTwoRunsAddTwoAlerts) {
  ShowForm();
  const int64_t Id = AddTemplate(u"Cars", atLive, PlainTextToRTF(u"Car lights on"));
  // No DuringPopup is queued here, so nothing would close a popup if one came up; the call has to
  // add the alert and return by itself.
  ShowMessageAlertFromTemplate(*DB, Id, atLive, Form.get(), Target);
  ShowMessageAlertFromTemplate(*DB, Id, atLive, Form.get(), Target);
  TkvMessageAlerts* Live = GetMessageAlerts(atLive);
  ASSERT_EQ(Live->Count(), 2) << "no popup, and two alerts";
  // Both alerts come from one template, yet their IDs must differ. The ID starts with the
  // template's name, here the four letters of "Cars", and the rest keeps the two apart.
  EXPECT_NE(Live->Items(0)->ID(), Live->Items(1)->ID());
  EXPECT_EQ(Live->Items(0)->ID().substr(0, 4), u"Cars");
  EXPECT_EQ(GetMessageAlerts(atAlt)->Count(), 2);
  EXPECT_EQ(Live->Items(0)->Caption(), u"Car lights on");

  const int64_t Fold = AddTemplate(u"Stage", atFoldBack, PlainTextToRTF(u"Wrap up"));
  ShowMessageAlertFromTemplate(*DB, Fold, atFoldBack, Form.get(), Target);
  EXPECT_EQ(GetMessageAlerts(atFoldBack)->Count(), 1);
  EXPECT_EQ(GetMessageAlerts(atAlt)->Count(), 2) << "a fold-back template adds nothing to the alternate list";
}

TEST_F(AlertPopupsQt, TenUserTagsGiveAPopupSizedForSixRowsWhosePreviewFollowsTheKeys) {
  ShowForm();
  const std::vector<String> UIDs = AddTextTokens(10);
  const int64_t Id = AddTemplate(u"Call", atLive, TokenRTF({UIDs[0], UIDs[1], UIDs[2], UIDs[3], UIDs[4], UIDs[5], UIDs[6], UIDs[7], UIDs[8], UIDs[9]}));
  std::vector<String> Previews;
  // Copied out of the callback because the comparison is made after the popup has closed.
  float MinHeight = 0, Expected = 0;
  DuringPopup<TFrame_PopupMessageAlertTagFill>([&](TFrame_PopupMessageAlertTagFill* P) {
    EXPECT_EQ(P->ItemCount(), 10);
    EXPECT_EQ(P->Button_Header->Text(), u"Call");
    MinHeight = P->Popup_Main->Constraints()->MinHeight();
    // Takes the tag list's present height out of the frame and puts six rows of 30 back. A frame
    // of 400 with a list of 300, for example, would give 400 - 300 + 180 = 280. Ten tags therefore
    // do not make the popup taller than six would.
    Expected = P->Height() - P->Layout_TagList->Height() + 30 * 6;
    TFrame_TagInputItem* First = P->Frame_TagInputList->FrameList()->Items(0);
    EXPECT_EQ(Form->Focused(), nullptr) << "the focus is in the popup's window";
    First->Edit_TagValue->SetFocus();
    // Keys go to the popup's own widget, as the edit that has the focus lives in that window.
    QWidget* W = static_cast<QWidget*>(Host->HostWidget(P->Popup_Main->PopupForm()));
    // The preview is recorded after each key and not once at the end: the first entry must hold
    // "1" and the second "12", which shows that it follows the typing.
    for (const char* Key : {"1", "2"}) {
      QTest::keyClicks(W, QString::fromLatin1(Key));
      Pump();
      Previews.push_back(P->RichEdit_Message->Text());
    }
    SavePopupPicture(P, "tag-fill.png");
    // OK closes the popup, which lets the opening call return, and the typed value ends up in the
    // new alert's caption.
    P->Button_OKClick(nullptr);
  });
  ShowMessageAlertFromTemplate(*DB, Id, atLive, Form.get(), Target);
  EXPECT_NEAR(MinHeight, std::round(Expected), 0.5);
  ASSERT_EQ(Previews.size(), 2u);
  EXPECT_NE(Previews[0].find(u"1"), String::npos) << UTF16ToUTF8(Previews[0]);
  EXPECT_NE(Previews[1].find(u"12"), String::npos) << UTF16ToUTF8(Previews[1]);
  TkvMessageAlerts* Live = GetMessageAlerts(atLive);
  ASSERT_EQ(Live->Count(), 1);
  EXPECT_NE(Live->Items(0)->Caption().find(u"12"), String::npos) << UTF16ToUTF8(Live->Items(0)->Caption());
}

TEST_F(AlertPopupsQt, TheSelectorKeepsShowOffForBlanksAndListsATemplateSavedElsewhere) {
  // Beta is saved before Alpha, so the order checked below comes from sorting by name and not from
  // the order of saving. The fold-back template must not be listed for the live type, hence two
  // entries out of three.
  AddTemplate(u"Beta", atLive, PlainTextToRTF(u"b"));
  AddTemplate(u"Alpha", atLive, PlainTextToRTF(u"a"));
  AddTemplate(u"Other", atFoldBack, PlainTextToRTF(u"o"));
  RegisterLMframePopupMessageSelectorClasses();
  std::unique_ptr<TFrame_PopupMessageSelector> P(TFrame::Create<TFrame_PopupMessageSelector>(nullptr));
  P->SetAlertType(atLive);
  ASSERT_EQ(P->EntryCount(), 2);
  EXPECT_EQ(P->Entry(0)->Button_Item->Text(), u"Alpha");
  EXPECT_EQ(P->Entry(1)->Button_Item->Text(), u"Beta");
  EXPECT_FALSE(P->Button_Add->Enabled());
  // Three spaces trim to nothing and keep the button off, " x " trims to "x" and turns it on, and
  // the empty text has to turn it off again.
  for (const char16_t* Text : {u"   ", u" x ", u""}) {
    P->Edit_SimpleMessage->SetText(Text);
    EXPECT_EQ(P->Button_Add->Enabled(), !Trim(String(Text)).empty()) << UTF16ToUTF8(Text);
  }
  // Saved through another connection: the revision moves and the open selector reloads.
  {
    // The inner block closes this connection before the wait begins.
    TkvSQLDB Other(File, false, String());
    Other.AddRevisionTableToUpdate(u"alert", atLive);
    TkvAlert A(atLive, u"Gamma");
    ASSERT_TRUE(TkvAlert::UpdateAlertTemplateInDB(Other, A, nullptr));
  }
  EXPECT_TRUE(lmrtest::RunUntil([&] {
    Pump();
    return P->EntryCount() == 3;
  }));
  // Guards the read of the third entry when the reload did not arrive in time; the expectation
  // above has then already failed.
  if (P->EntryCount() == 3) {
    EXPECT_EQ(P->Entry(2)->Button_Item->Text(), u"Gamma");
  }
}

TEST_F(AlertPopupsQt, ASimpleMessageInTheFoldBackPanelGoesToTheAlternateListAndIsSelected) {
  TFrame_Messages* Panel = TFrame_Messages::Create(Form.get());
  Panel->SetParent(Form.get());
  Panel->SetAlign(TAlignLayout::Client);
  Panel->SetAlertType(atFoldBack);
  ShowForm();
  // The selector is owned by the panel and not by the form, so the panel is passed as the owner to
  // search.
  DuringPopup<TFrame_PopupMessageSelector>([&](TFrame_PopupMessageSelector* P) {
    // The panel refers to its selector only while the popup is open; the last check of the test
    // sees it null again.
    EXPECT_EQ(Panel->MessageSelector(), P);
    P->Edit_SimpleMessage->SetText(u"Doors open");
    P->Button_AddClick(nullptr);
  }, Panel);
  Panel->Button_MessageAlertClick(nullptr);
  Pump();
  ASSERT_EQ(GetMessageAlerts(atFoldBack)->Count(), 1);
  ASSERT_EQ(GetMessageAlerts(atAlt)->Count(), 1);
  Ref<IkvMessageAlertItem> A = GetMessageAlerts(atFoldBack)->Items(0);
  EXPECT_EQ(A->Caption(), u"Doors open");
  EXPECT_EQ(A->RepeatCount(), 3);
  // The same ID in both lists shows that one alert was announced to each, not two unrelated ones.
  EXPECT_EQ(GetMessageAlerts(atAlt)->Items(0)->ID(), A->ID());
  EXPECT_EQ(Panel->Frame_MessageList->SelectedIndex(), 0);
  EXPECT_EQ(Panel->MessageSelector(), nullptr);
}

TEST_F(AlertPopupsQt, CreateEditOpensTheManagerOnceThePopupsHaveClosed) {
  TFrame_Messages* Panel = TFrame_Messages::Create(Form.get());
  Panel->SetParent(Form.get());
  Panel->SetAlign(TAlignLayout::Client);
  Panel->SetAlertType(atFoldBack);
  ShowForm();
  DuringPopup<TFrame_PopupMessageSelector>([](TFrame_PopupMessageSelector* P) { P->Button_CreateEditMessageClick(nullptr); },
                                           Panel);
  Panel->Button_MessageAlertClick(nullptr);
  EXPECT_EQ(Panel->MessageSelector(), nullptr);
  std::vector<String> Seen;
  // Starts as true so that the final check also fails when the manager never appears.
  bool PopupsOpen = true;
  // Looked for until the manager is up, however late the queue runs it.
  QTimer Probe;
  // The manager opens from the queue after the click has returned, so a repeating timer looks for
  // it every 20 ms instead of a single shot.
  Probe.setInterval(20);
  QObject::connect(&Probe, &QTimer::timeout, [&] {
    for (int32_t I = 0; I < Screen()->FormCount(); ++I)
      if (auto* M = dynamic_cast<TForm_AlertMgr*>(Screen()->Forms(I)); M && M->Visible() && Seen.empty()) {
        Seen.push_back(M->Caption());
        EXPECT_TRUE(M->EnableUse());
        // Read at the moment the manager is first seen visible, since this is when the popups must
        // already be gone.
        PopupsOpen = !TkvPopupForm::ActivePopupForms().empty();
        // Ends the manager's modal state, so the queue can go on and the test can finish.
        M->SetModalResult(mrCancel);
      }
  });
  Probe.start();
  EXPECT_TRUE(lmrtest::RunUntil([&] { return !Seen.empty(); }));
  Probe.stop();
  Pump();
  EXPECT_EQ(Seen, (std::vector<String>{u"Foldback Alert Editor"}));
  EXPECT_FALSE(PopupsOpen);
}

TEST_F(AlertPopupsQt, TheAlertsPopupsPartsAndEachAlertFocusesTab) {
  ShowForm();
  {
    // The first flag asks for the nursery and the third for fold-back messages. With the nursery
    // left out, a request to focus it falls back to apfDontCare and the live panel needs no
    // splitter.
    std::unique_ptr<TFrame_AlertsList> P(TFrame_AlertsList::Create(Form.get(), false, true, true, apfNursery));
    EXPECT_EQ(P->AlertFocus(), apfDontCare) << "no nursery to focus";
    EXPECT_FALSE(P->SplitterPanel_Live->Visible());
    EXPECT_EQ(P->Frame_NurseryList, nullptr);
    ASSERT_NE(P->Frame_MessagesLive, nullptr);
    EXPECT_TRUE(Within(P->Frame_MessagesLive, P->TabControl_Main));
    EXPECT_FALSE(Within(P->Frame_MessagesLive, P->SplitterPanel_Live)) << "the live panel straight on the tab";
  }
  struct Case {
    TkvAlertFocus Focus;
    int32_t Tab;
  };
  // Nursery and message focus both lead to tab 0, where those two parts share the splitter;
  // fold-back leads to tab 1. The remembered last tab must agree with the one shown.
  for (const Case& C : {Case{apfNursery, 0}, Case{apfMessage, 0}, Case{apfFoldback, 1}}) {
    std::unique_ptr<TFrame_AlertsList> P(TFrame_AlertsList::Create(Form.get(), true, true, true, C.Focus));
    EXPECT_EQ(P->TabControl_Main->TabIndex(), C.Tab) << int(C.Focus);
    EXPECT_EQ(P->LastAlertTab(), C.Tab) << int(C.Focus);
  }
  // Without fold-back messages the Live tab shows whatever the last tab was.
  std::unique_ptr<TFrame_AlertsList> P(TFrame_AlertsList::Create(Form.get(), true, true, false, apfDontCare));
  P->SetLastAlertTab(1);
  EXPECT_EQ(P->TabControl_Main->ActiveTab(), P->TabItem_Live);
  EXPECT_TRUE(P->SplitterPanel_Live->Visible());
  EXPECT_TRUE(Within(P->Frame_NurseryList, P->SplitterPanel_Live->SplitterItem1()));
  EXPECT_TRUE(Within(P->Frame_MessagesLive, P->SplitterPanel_Live->SplitterItem2()));
  // The nursery's Add takes the typed number to both lists.
  P->Edit_LiveNursery->SetText(u" 42");
  P->Button_NurseryAddClick(nullptr);
  EXPECT_EQ(GetNurseryAlerts(atLive)->IndexOfID(u" 42"), 0);
  EXPECT_EQ(GetNurseryAlerts(atAlt)->IndexOfID(u" 42"), 0);
  EXPECT_EQ(P->Edit_LiveNursery->Text(), u"");
  // Blank text adds nothing, so the count stays at the one number entered before.
  P->Edit_LiveNursery->SetText(u"  ");
  P->Button_NurseryAddClick(nullptr);
  EXPECT_EQ(GetNurseryAlerts(atLive)->Count(), 1);
  GetMessageAlerts(atLive)->AddMessageAlert(u"M", PlainTextToRTF(u"Car lights on"), 3, nullptr);
  // The frames made earlier in this test were destroyed with their scopes, so the search through
  // the form's components finds P.
  DuringPopup<TFrame_AlertsList>([&](TFrame_AlertsList* Open) {
    Pump();
    SavePopupPicture(Open, "alerts-popup-live.png");
    // Popup below does not return until a result is set.
    Open->SetPopupResult(mrCancel);
  });
  P->Popup(Target, TPlacement::Bottom, true);
}

TEST_F(AlertPopupsQt, TheAlertFocusPicksTheFirstFocusOfThePopup) {
  ShowForm();
  struct Case {
    const char* What;
    TkvAlertFocus Focus;
    // A function and not a pointer, because the wanted control exists only once the frame for that
    // case has been created.
    std::function<IControl*(TFrame_AlertsList*)> Want;
  };
  const Case Cases[] = {
      {"nursery", apfNursery, [](TFrame_AlertsList* P) -> IControl* { return P->Edit_LiveNursery; }},
      {"message", apfMessage,
       [](TFrame_AlertsList* P) -> IControl* { return P->Frame_MessagesLive->Button_MessageAlert; }},
  };
  for (const Case& C : Cases) {
    std::unique_ptr<TFrame_AlertsList> P(TFrame_AlertsList::Create(Form.get(), true, true, true, C.Focus));
    IControl* Focused = nullptr;
    IControl* Want = C.Want(P.get());
    DuringPopup<TFrame_AlertsList>([&](TFrame_AlertsList* Open) {
      // Focus may settle a little after the popup is up, so it is polled for up to 2000 ms. The
      // popup is closed afterwards whether or not it came, and a miss shows in the comparison
      // after the call.
      EXPECT_TRUE(lmrtest::RunUntil([&] {
        Pump();
        Focused = Open->Popup_Main->PopupForm()->Focused();
        return Focused == Want;
      }, 2000));
      Open->SetPopupResult(mrCancel);
    });
    P->Popup(Target, TPlacement::Bottom, true);
    EXPECT_EQ(Focused, Want) << C.What;
  }
}

}  // namespace
