// Remote control in the main window under the Qt host, on a fresh root with real databases and
// the three output windows of the active profile, a schedule made in the window's schedule
// list and a recording stand-in for the remote server and its delegate: what the remote
// requests do to the live show, what they answer, the tool button and the live renderer's
// remote stream, and when the remote-control settings are written.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "FMX.TabControl.h"
#include "KV.PictureHelper.h"
#include "KV.PropertySet.h"
#include "KV.Types.h"
#include "KVctrl.Button.FMX.h"
#include "LM.FileMgr.h"
#include "LM.LabelInfo.h"
#include "LM.Options.h"
#include "LM.PresentationsRenderer.h"
#include "LM.ShowControllerShared.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "RemoteFixture.h"
#include "System.Actions.h"
#include "TestRoot.h"

namespace {

using lmrtest::RunUntil;

class MainWindowRemote : public lmrtest::RemoteTest {
 protected:
  void TearDown() override {
    // The next window starts from the stored settings: they go back to the defaults.
    TkvPropertySet* Settings = TlmOptionsBase::ChildOf(*GetOptions()->RemoteControlSettings(), u"Settings");
    Settings->SetPropertyValue(u"Enabled", dtBoolean, true);
    Settings->SetPropertyValue(u"Active", dtBoolean, false);
    GetOptions()->SaveRemoteControlSettings(*GetOptions());
    lmrtest::RemoteTest::TearDown();
  }
  // A new schedule of Count songs of three slides each.
  void OpenSchedule(int32_t Count) {
    TkvScheduleSelector* S = Form->ScheduleSelector;
    ASSERT_TRUE(S->CreateNewSchedule());
    for (int32_t I = 1; I <= Count; ++I) {
      S->SetDropMode(true, false, false);
      S->AddPresentation(MakeSong(Format(u"Item %d", {I}), 3), S->PresentationCount() + 1);
    }
    ASSERT_TRUE(RunUntil([&] { return S->PresentationCount() == Count; }));
  }
  void SelectScheduleItem(int32_t Index) {
    Form->ScheduleSelector->SetSelectedIndex(Index);
    ASSERT_TRUE(RunUntil([&] { return Form->ScheduleSelector->SelectedIndex() == Index; }));
  }
  // A song of three slides: "Verse 1", "Chorus" and one without a label.
  TkvPresentation* MakeLabelledSong(const String& Title) {
    TkvSongData Data;
    Data.Title = Title;
    Data.ItemUID = NewGUIDString();
    Data.Words = lmrtest::SongWordsOf({u"Verse 1\r\nAmazing grace", u"Chorus\r\nHow sweet", u"Plain words"});
    TkvPresentation* P = nullptr;
    TkvPresentationsLoader::CreateUpdateSongPresentation(nullptr, P, ProfileWindowTest::Live(),
                                                         Form->GetDefaultTheme(ptSong), Data, ptSong);
    EXPECT_NE(P, nullptr);
    if (P) P->SetCurrentSlideNumLow(1);
    Owned.emplace_back(P);
    return P;
  }
  int32_t LiveSlideNo() { return Live()->CurrentSlide() ? Live()->CurrentSlide()->SlideNo() : 0; }
  String ButtonImage() { return Form->ToolButton_Remote->PictureHelper()->ImageName(); }
  TkvPresentationsRenderer* LiveRenderer() {
    TForm_LiveOutput* W = Form->FormLiveOutput();
    return W->Frame_LiveOutput->PresentationWin()->Renderer();
  }
  // The stored remote-control settings as the file holds them.
  static Variant StoredSetting(const String& Key) {
    TkvPropertySet File;
    File.ReadFile(GetFileMgr()->RemoteControlSettingsFile());
    return File.GetPropertyValue(u"Settings", Key, Variant());
  }
};

// A client's logo and black requests toggle the output's state whatever they carry; clear
// follows its argument to the delegate and the live and alternate outputs, and only while
// its command is enabled.
TEST_F(MainWindowRemote, LogoAndBlackToggleAndClearFollowsItsArgument) {
  for (bool Arg : {true, true, false, false, true}) {
    const bool Logo = Form->IsLogoScreen();
    Form->RemoteLogoChange(Arg);
    EXPECT_EQ(Form->IsLogoScreen(), !Logo) << Arg;
    const bool Black = Form->IsBlackScreen();
    Form->RemoteBlackChange(Arg);
    EXPECT_EQ(Form->IsBlackScreen(), !Black) << Arg;
  }
  Form->SetIsLogoScreen(false);
  Form->SetIsBlackScreen(false);

  Form->Action_ClearTextOnLiveOutput->SetEnabled(false);
  Form->RemoteClearChange(true);
  EXPECT_TRUE(Remote->ClearScreens.empty());
  EXPECT_FALSE(Live()->ClearScreen());
  Form->Action_ClearTextOnLiveOutput->SetEnabled(true);
  for (bool Value : {true, false}) {
    Form->RemoteClearChange(Value);
    EXPECT_EQ(Form->Action_ClearTextOnLiveOutput->Checked(), Value);
    ASSERT_FALSE(Remote->ClearScreens.empty());
    EXPECT_EQ(Remote->ClearScreens.back(), Value);
    EXPECT_EQ(Live()->ClearScreen(), Value);
    EXPECT_EQ(Alt()->ClearScreen(), Value);
    EXPECT_FALSE(FoldBack()->ClearScreen()) << "the fold-back output is not touched";
  }
}

// The pending schedule item moves without going live; it starts from the schedule's selection
// when there is none, stops at the last item, and ignores numbers outside the items.
TEST_F(MainWindowRemote, TheScheduleCursorMovesWithinTheItems) {
  // No schedule open: nothing moves.
  Form->RemoteNextSchedule();
  Form->RemotePrevSchedule();
  Form->RemoteGotoScheduleNo(1);
  EXPECT_EQ(Form->RemoteScheduleIndex(), 0);

  OpenSchedule(3);
  SelectScheduleItem(2);
  const TkvPresentation* WasLive = Live()->CurrentPresentation();
  struct TStep {
    const char* Name;
    std::function<void()> Run;
    int32_t Expected;
  };
  const std::vector<TStep> Steps = {
      {"goto 1", [&] { Form->RemoteGotoScheduleNo(1); }, 1},
      {"previous from 1 leaves none", [&] { Form->RemotePrevSchedule(); }, 0},
      {"previous again starts from the selection", [&] { Form->RemotePrevSchedule(); }, 1},
      {"goto 3", [&] { Form->RemoteGotoScheduleNo(3); }, 3},
      {"next stops at the last", [&] { Form->RemoteNextSchedule(); }, 3},
      {"goto 0", [&] { Form->RemoteGotoScheduleNo(0); }, 3},
      {"goto past the count", [&] { Form->RemoteGotoScheduleNo(4); }, 3},
      {"goto -1", [&] { Form->RemoteGotoScheduleNo(-1); }, 3},
      {"goto 1 again", [&] { Form->RemoteGotoScheduleNo(1); }, 1},
      {"previous to none", [&] { Form->RemotePrevSchedule(); }, 0},
      {"next starts from the selection", [&] { Form->RemoteNextSchedule(); }, 3},
  };
  for (const TStep& Step : Steps) {
    Step.Run();
    EXPECT_EQ(Form->RemoteScheduleIndex(), Step.Expected) << Step.Name;
  }
  EXPECT_EQ(Live()->CurrentPresentation(), WasLive) << "moving the cursor sends nothing live";
}

// With no pending schedule item a slide number goes to that slide of the live presentation:
// the last one at the slide count, nothing past it or below 1.
TEST_F(MainWindowRemote, SlideNumbersOfTheLivePresentation) {
  Form->GoLivePresentation(MakeSong(u"Song A", 3), false, false, false);
  TkvPresentation* P = Live()->CurrentPresentation();
  ASSERT_NE(P, nullptr);
  ASSERT_EQ(Form->RemoteScheduleIndex(), 0);
  struct TCase {
    int32_t Value, Expected;
  } Cases[] = {{3, 3}, {4, 3}, {0, 3}, {-2, 3}, {2, 2}, {1, 1}};
  for (const TCase& C : Cases) {
    Form->RemoteGotoSlideNo(C.Value);
    EXPECT_EQ(LiveSlideNo(), C.Expected) << C.Value;
  }
  Form->RemoteNextSlide();
  EXPECT_EQ(LiveSlideNo(), 2);
  Form->RemotePrevSlide();
  EXPECT_EQ(LiveSlideNo(), 1);
  Form->RemoteGotoSlideNo(3);
  Form->RemoteGotoStartOfPres();
  EXPECT_EQ(LiveSlideNo(), 1) << "no pending item: the live presentation's first slide";
  EXPECT_EQ(Live()->CurrentPresentation(), P);
  EXPECT_EQ(Form->LockSlideSelector_LiveSelChange(), 0);
}

// The pending schedule item goes live at the start of the presentation; another slide of it,
// by number or by row id, changes only the slide; a row id of another schedule item loads that
// item, one of the live list that is not live does nothing.
TEST_F(MainWindowRemote, SlidesOfTheLiveScheduleItemChangeOnlyTheSlide) {
  OpenSchedule(3);
  TkvScheduleSelector* S = Form->ScheduleSelector;
  Form->RemoteGotoScheduleNo(2);
  Form->RemoteGotoStartOfPres();
  TkvPresentation* P = Live()->CurrentPresentation();
  ASSERT_NE(P, nullptr);
  ASSERT_EQ(P->dbid(), S->GetPresentationRowID(2));
  EXPECT_EQ(LiveSlideNo(), 1);

  Form->RemoteGotoSlideNo(3);
  EXPECT_EQ(Live()->CurrentPresentation(), P) << "the same item: only the slide";
  EXPECT_EQ(LiveSlideNo(), 3);
  Form->RemoteGotoSlideNo(4);
  EXPECT_EQ(LiveSlideNo(), 3);

  Form->RemoteGotoSlideRowID(rsrtLive, P->dbid(), P->Slides(1)->RowID());
  EXPECT_EQ(Live()->CurrentPresentation(), P);
  EXPECT_EQ(LiveSlideNo(), 2);
  EXPECT_EQ(Form->RemoteLastGoLiveRecType(), rsrtLive);
  Form->RemoteGotoSlideRowID(rsrtSchedule, P->dbid(), 987654);
  EXPECT_EQ(Live()->CurrentPresentation(), P) << "no such slide: nothing";
  EXPECT_EQ(LiveSlideNo(), 2);
  EXPECT_EQ(Form->RemoteLastGoLiveRecType(), rsrtSchedule);

  const int64_t Third = S->GetPresentationRowID(3);
  Form->RemoteGotoSlideRowID(rsrtLive, Third, 0);
  EXPECT_EQ(Live()->CurrentPresentation(), P) << "a live-list row that is not live";
  Form->RemoteGotoSlideRowID(rsrtSchedule, Third, 0);
  ASSERT_NE(Live()->CurrentPresentation(), nullptr);
  EXPECT_EQ(Live()->CurrentPresentation()->dbid(), Third);

  // With no selection a step back from none leaves an index below the items: slide requests
  // then send nothing live.
  Form->ScheduleSelector->SetSelectedIndex(0);
  ASSERT_EQ(S->SelectedIndex(), 0);
  Form->RemoteGotoScheduleNo(1);
  Form->RemotePrevSchedule();
  Form->RemotePrevSchedule();
  ASSERT_EQ(Form->RemoteScheduleIndex(), -1);
  TkvPresentation* Before = Live()->CurrentPresentation();
  const int32_t Slide = LiveSlideNo();
  Form->RemoteGotoSlideNo(1);
  EXPECT_EQ(Live()->CurrentPresentation(), Before);
  EXPECT_EQ(LiveSlideNo(), Slide);
  EXPECT_EQ(Form->LockSlideSelector_LiveSelChange(), 0);
}

// The GDI colour of a label colour, sign-extended: no colour (0) and the default colour (1)
// are GDI's own values, any other has red and blue exchanged and no alpha.
int64_t GDIOf(TAlphaColor C) {
  if (C == 0) return 0x1FFFFFFF;
  if (C == 1) return 0x20000000;
  return int64_t(int32_t(((C & 0xFFu) << 16) | (C & 0xFF00u) | ((C >> 16) & 0xFFu)));
}

// Slide information: the live list's presentation answers by its row id (the item itself or
// one of its slides), the schedule list by its rows; a slide's label colours come as GDI
// colours, the defaults otherwise; a row that is not there answers SlideInfoError.
TEST_F(MainWindowRemote, SlideInfoAnswersFromTheLiveListAndTheSchedule) {
  TkvPresentation* Song = MakeLabelledSong(u"Labelled");
  Song->Setdbid(41);
  Form->SetGoLiveContext(glcResource);
  Form->GoLivePresentation(Song, false, false, false);
  ASSERT_EQ(Form->TabControl_LiveSelector->TabIndex(), 1);
  TkvPresentation* Listed = Form->GetLiveSelectorPresentation();
  ASSERT_NE(Listed, nullptr);
  ASSERT_EQ(Listed->dbid(), 41);
  OpenSchedule(0);
  TkvScheduleSelector* S = Form->ScheduleSelector;
  S->SetDropMode(true, false, false);
  S->AddPresentation(MakeLabelledSong(u"Scheduled"), 1);
  ASSERT_TRUE(RunUntil([&] { return S->PresentationCount() == 1; }));
  const int64_t Item = S->GetPresentationRowID(1);
  int64_t ItemChorus = 0;
  {
    TkvPresentationType Type = ptNone;
    bool Interactive = false;
    S->GetScheduleInfo(Item, 2, Type, ItemChorus, Interactive);
    ASSERT_NE(ItemChorus, 0);
  }

  const int64_t Black = 0, White = 4278190080;
  auto Verse = GetLabelInfo(u"Verse 1", 102, true);
  auto Chorus = GetLabelInfo(u"Chorus", 102, true);
  ASSERT_TRUE(Verse && Chorus);
  auto Empty = GetEmptyLabelInfo();
  struct TCase {
    const char* Name;
    TkvRSRecordType RecType;
    int64_t PresRowID, SlideRowID;
    bool Found;
    String Title, Content;
    int64_t BK, TX;
  };
  const std::vector<TCase> Cases = {
      {"a live slide with a label", rsrtLive, 41, Listed->Slides(0)->RowID(), true, u"Verse 1", u"Amazing grace",
       GDIOf(Verse->BKColor()), GDIOf(Verse->TXColor())},
      {"a live slide without a label", rsrtLive, 41, Listed->Slides(2)->RowID(), true, u"", u"Plain words",
       Empty ? GDIOf(Empty->BKColor()) : Black, Empty ? GDIOf(Empty->TXColor()) : White},
      {"the live item itself", rsrtLive, 41, 0, true, u"Labelled", u"", Black, White},
      {"an item no longer in the live list", rsrtLive, 42, 0, false, u"", u"", Black, White},
      {"a slide the live item does not have", rsrtLive, 41, 987654, false, u"", u"",
       Empty ? GDIOf(Empty->BKColor()) : Black, Empty ? GDIOf(Empty->TXColor()) : White},
      {"a schedule slide", rsrtSchedule, Item, ItemChorus, true, u"Chorus", u"How sweet", GDIOf(Chorus->BKColor()),
       GDIOf(Chorus->TXColor())},
      {"a schedule row that is not there", rsrtSchedule, 987654, 0, false, u"", u"", Black, White},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvRSSlideInfo Info;
    Info.RecType = C.RecType;
    Info.PresRowID = C.PresRowID;
    Info.SlideRowID = C.SlideRowID;
    Info.Content = u"stale";
    Info.ClientDataUID = u"client-1";
    const size_t Before = Remote->Answers.size();
    EXPECT_EQ(Form->RemoteGetSlideInfo(Info), C.Found);
    ASSERT_EQ(Remote->Answers.size(), Before + 1) << "every request is answered once";
    const auto& A = Remote->Answers.back();
    EXPECT_EQ(A.Found, C.Found);
    EXPECT_EQ(A.Info.ClientDataUID, u"client-1");
    EXPECT_EQ(A.Info.LabelBKColor, C.BK);
    EXPECT_EQ(A.Info.LabelTXColor, C.TX);
    if (!C.Found) continue;
    EXPECT_EQ(A.Info.Title, C.Title);
    EXPECT_EQ(A.Info.Content, C.Content);
  }
}

// Pictures of the live item: the shared controller builds them at the requested height, 384
// at least (and for requests without a size); the one built on its thread and the cached one
// both reach the delegate. Switching remote control on sends the live slide's picture.
TEST_F(MainWindowRemote, LivePicturesAreBuiltAtTheRequestedHeightAndHandedToTheDelegate) {
  TkvPresentation* Song = MakeLabelledSong(u"Pictured");
  Song->Setdbid(41);
  Form->SetGoLiveContext(glcResource);
  Form->GoLivePresentation(Song, false, false, false);
  TkvPresentation* Held = Form->ShowControllerShared()->Presentation();
  ASSERT_NE(Held, nullptr);
  ASSERT_EQ(Held->dbid(), 41);
  const int64_t Slide = Held->Slides(1)->RowID();

  auto Request = [&](int32_t Width, int32_t Height) {
    Remote->TakeImages();
    Form->RemoteGetSlideImageByRowID(rsrtLive, 41, Slide, Width, Height);
    // Not built yet: no answer now; the picture comes from the thumbnail thread.
    EXPECT_EQ(Remote->ImageCount(), 0u);
    EXPECT_TRUE(RunUntil([&] { return Remote->ImageCount() > 0; }, 20000));
    std::vector<lmrtest::TRecordingRemoteDelegate::TImage> Built = Remote->TakeImages();
    // Built now: the same request is answered at once with the size asked.
    Form->RemoteGetSlideImageByRowID(rsrtLive, 41, Slide, Width, Height);
    std::vector<lmrtest::TRecordingRemoteDelegate::TImage> Cached = Remote->TakeImages();
    EXPECT_EQ(Cached.size(), 1u);
    if (!Cached.empty()) {
      EXPECT_EQ(Cached[0].Width, Width);
      EXPECT_EQ(Cached[0].Height, Height);
    }
    return Built.empty() ? lmrtest::TRecordingRemoteDelegate::TImage{} : Built[0];
  };
  const auto First = Request(0, 0);
  ASSERT_NE(First.Copy, nullptr);
  EXPECT_EQ(First.RecType, rsrtLive);
  EXPECT_EQ(First.PresRowID, 41);
  EXPECT_EQ(First.SlideRowID, Slide);
  EXPECT_EQ(First.Width, 0);
  EXPECT_EQ(First.Height, 0);
  EXPECT_EQ(First.Copy->Height(), 384);
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "remote";
  std::filesystem::create_directories(Dir);
  First.Copy->SaveToFile(UTF8ToUTF16((Dir / "live-image.png").string()));

  const auto Large = Request(800, 600);
  ASSERT_NE(Large.Copy, nullptr);
  EXPECT_EQ(Large.Copy->Height(), 600);

  // A slide the live item does not have gets no answer.
  Form->RemoteGetSlideImageByRowID(rsrtLive, 41, 987654, 0, 0);
  Form->RemoteGetSlideImageByRowID(rsrtLive, 42, Slide, 0, 0);
  RunUntil([] { return false; }, 300);
  EXPECT_EQ(Remote->ImageCount(), 0u);

  // Remote control switched on: the live slide's picture, 384 high.
  Live()->GoLive(lsSlide, Live()->CurrentPresentation()->Slides(1), false, true);
  Form->SetRemoteControlActive(true);
  ASSERT_TRUE(Form->GetRemoteControlActive());
  EXPECT_EQ(Form->LockSlideSelector_LiveSelChange(), 0);
  ASSERT_TRUE(RunUntil([&] { return Remote->ImageCount() > 0; }, 20000));
  std::vector<lmrtest::TRecordingRemoteDelegate::TImage> Sent = Remote->TakeImages();
  ASSERT_EQ(Sent.size(), 1u);
  EXPECT_EQ(Sent[0].RecType, rsrtLive);
  EXPECT_EQ(Sent[0].SlideRowID, Slide);
  EXPECT_EQ(Sent[0].Copy->Height(), 384);
  EXPECT_EQ(Form->LockSlideSelector_LiveSelChange(), 0);
}

// The tool button shows the server's state: off, on, with connected clients, with clients
// waiting to be paired (not while the pop-up is open, nor once the operator has seen them);
// the live renderer streams while a client wants the live picture. Switching off shows
// "remote_off", clears the wish and stops the stream; a delegate whose server cannot start
// leaves the button visible with "remote_off" and the wish cleared.
TEST_F(MainWindowRemote, TheToolButtonAndTheStreamFollowTheServer) {
  // Start-up took the stored settings: offered, not on.
  EXPECT_TRUE(Form->RemoteControlEnabled());
  EXPECT_FALSE(Form->RemoteControlActiveWanted());
  EXPECT_EQ(Remote->DisplayName, Form->RemoteControlDisplayName());
  EXPECT_FALSE(Form->RemoteControlDisplayName().empty());
  EXPECT_EQ(ButtonImage(), u"remote_off");
  EXPECT_TRUE(Form->ToolButton_Remote->Visible());
  ASSERT_NE(Form->Action_RemoteControlEnabled, nullptr);
  EXPECT_TRUE(Form->Action_RemoteControlEnabled->Checked());

  Remote->WantsLivePreview = true;
  Form->SetRemoteControlActive(true);
  EXPECT_TRUE(Form->GetRemoteControlActive());
  EXPECT_EQ(ButtonImage(), u"remote_on");
  EXPECT_TRUE(LiveRenderer()->EnableRemoteStream());

  auto ServerChange = [&](int64_t Rev) {
    Remote->ChangeRevision = Rev;
    TkvMsgHandler::PostMessage(Form->MsgHandle(), LM_MAIN_COMMAND, 3, Rev);
    EXPECT_TRUE(RunUntil([&] { return Form->RSLastChangedRev() == Rev; }));
  };
  Remote->Connected = 2;
  ServerChange(7);
  EXPECT_EQ(ButtonImage(), u"remote_connected");
  Remote->NonPaired = 1;
  Remote->NonPairedRevision = 3;
  ServerChange(8);
  EXPECT_EQ(ButtonImage(), u"remote_connected_available");
  Form->ToolButton_Remote->SetTag(1);
  Form->UpdateRemoteControlState(false);
  EXPECT_EQ(ButtonImage(), u"remote_connected") << "the pop-up is open";
  Form->ToolButton_Remote->SetTag(0);
  Form->SetRSLastNonPairedRev(3);
  Remote->Connected = 0;
  ServerChange(9);
  EXPECT_EQ(ButtonImage(), u"remote_on") << "the operator has seen the waiting clients";

  Form->SetRemoteControlActive(false);
  EXPECT_EQ(ButtonImage(), u"remote_off");
  EXPECT_FALSE(Form->RemoteControlActiveWanted());
  EXPECT_FALSE(Form->GetRemoteControlActive());
  EXPECT_FALSE(LiveRenderer()->EnableRemoteStream());

  // The server cannot start (no service announcement, say).
  Remote->ServerAvailable = false;
  Form->SetRemoteControlActive(true);
  EXPECT_EQ(ButtonImage(), u"remote_off");
  EXPECT_TRUE(Form->ToolButton_Remote->Visible());
  EXPECT_FALSE(Form->RemoteControlActiveWanted());
  EXPECT_FALSE(LiveRenderer()->EnableRemoteStream());

  // Not offered: button and spacer hidden; offered again, they sit right of the web button.
  Form->Action_RemoteControlEnabled->Execute();
  EXPECT_FALSE(Form->RemoteControlEnabled());
  EXPECT_FALSE(Form->Action_RemoteControlEnabled->Checked());
  EXPECT_FALSE(Form->ToolButton_Remote->Visible());
  EXPECT_FALSE(Form->Spacer_Remote->Visible());
  Form->Action_RemoteControlEnabled->Execute();
  EXPECT_TRUE(Form->ToolButton_Remote->Visible());
  EXPECT_TRUE(Form->Spacer_Remote->Visible());
  EXPECT_GE(Form->Spacer_Remote->Position()->X(), Form->ToolButton_Web->Position()->X() + Form->ToolButton_Web->Width());
  EXPECT_GE(Form->ToolButton_Remote->Position()->X(), Form->Spacer_Remote->Position()->X() + Form->Spacer_Remote->Width());
  EXPECT_EQ(Remote->LockDepth, 0) << "the server's lock is released";
}

// The settings are written only once the window has been shown (so the start-up's own calls do
// not write them back), to the remote-control file and the live theme's "RC" section.
TEST_F(MainWindowRemote, SettingsAreWrittenOnlyAfterTheFirstShow) {
  Form->SetRemoteControlDisplayName(u"Before the show");
  Form->SetRemoteControlActive(true);
  EXPECT_NE(StoredSetting(u"Display_Name").AsString(), u"Before the show");
  EXPECT_FALSE(StoredSetting(u"Active").AsBoolean());

  Shown(Form);
  ASSERT_TRUE(RunUntil([&] { return Form->InitialShownMain(); }));
  Form->SetRemoteControlDisplayName(u"Hall");
  EXPECT_EQ(StoredSetting(u"Display_Name").AsString(), u"Hall");
  EXPECT_TRUE(StoredSetting(u"Enabled").AsBoolean());
  EXPECT_TRUE(StoredSetting(u"Active").AsBoolean());
  EXPECT_EQ(ProfileWindowTest::Live()->GetGlobalStylePropertyValue(u"RC", u"Settings", u"Display_Name").AsString(),
            u"Hall");

  // A server that stops is shown but not stored until a property changes.
  Remote->ServerAvailable = false;
  Form->RemoteServerChanged();
  EXPECT_TRUE(StoredSetting(u"Active").AsBoolean());
  Form->SetRemoteControlEnabled(false);
  EXPECT_FALSE(StoredSetting(u"Enabled").AsBoolean());
  EXPECT_FALSE(StoredSetting(u"Active").AsBoolean());
}

}  // namespace
