// Going live from the main window under the Qt host, on a fresh root with real databases and
// the three output windows of the active profile: what reaches the live, alternate and
// fold-back controllers and in which go-live state (observed through the live controller's
// bookmark), the fold-back next-item line, what the remote clients hear, the song log, and
// the go-live sources (the library's resource preview and the remote requests).
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <memory>

#include "FMX.StdCtrls.h"
#include "GoLiveFixture.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.Database.Check.h"
#include "LM.Options.h"
#include "LM.SongActivity.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "System.Actions.h"
#include "TestRoot.h"

namespace {

using lmrtest::RunUntil;
using lmrtest::TRecordingRemoteFront;
using MainWindowGoLive = lmrtest::GoLiveTest;

// Songs go live with lsNextPresentation (which drops a bookmark), scripture with
// lsNextPresSaveBookMark (which keeps the slide it replaces as bookmark), and going live with
// the bookmarked presentation itself restores it (lsRestoreBookMark) instead of adding a copy.
TEST_F(MainWindowGoLive, StatesFollowTheKindAndTheBookmarkIsRestored) {
  TkvPresentation* A = MakeSong(u"Song A", 3);
  TkvPresentation* B = MakeSong(u"Song B", 2);
  TkvPresentation* S = MakeSong(u"Psalm 23", 2, ptScripture);

  Form->GoLivePresentation(A, false, false, false);
  ASSERT_NE(Live()->CurrentPresentation(), nullptr);
  EXPECT_EQ(Live()->CurrentPresentation()->UID(), A->UID());
  EXPECT_NE(Live()->CurrentPresentation(), A) << "the output takes a copy; the caller keeps its own";
  EXPECT_FALSE(Live()->BookMarkActive());

  Form->GoLivePresentation(S, false, false, false);
  EXPECT_EQ(Live()->CurrentPresentation()->UID(), S->UID());
  ASSERT_TRUE(Live()->BookMarkActive()) << "scripture keeps what it replaced";
  TkvPresentation* Marked = Live()->BookMarkPresentation();
  ASSERT_NE(Marked, nullptr);
  EXPECT_EQ(Marked->UID(), A->UID());

  const int32_t Held = Live()->PresentationCount();
  Form->GoLivePresentation(Marked, false, false, false);
  EXPECT_EQ(Live()->CurrentPresentation(), Marked) << "restored, not copied";
  EXPECT_FALSE(Live()->BookMarkActive());
  EXPECT_LE(Live()->PresentationCount(), Held);

  // A song after a song leaves no bookmark; the go-back command restores after scripture.
  Form->GoLivePresentation(B, false, false, false);
  EXPECT_FALSE(Live()->BookMarkActive());
  Form->GoLivePresentation(S, false, false, false);
  ASSERT_TRUE(Live()->BookMarkActive());
  Form->Action_GoBackExecute(nullptr);
  EXPECT_EQ(Live()->CurrentPresentation()->UID(), B->UID());
  EXPECT_FALSE(Live()->BookMarkActive());
  EXPECT_EQ(Form->LockSlideSelector_LiveSelChange(), 0);
}

// The alternate and fold-back outputs take a go-live step only while they are on.
TEST_F(MainWindowGoLive, AlternateAndFoldBackFollowOnlyWhenOn) {
  TkvPresentation* A = MakeSong(u"Song A", 2);
  TkvPresentation* B = MakeSong(u"Song B", 2);
  Form->SetAltEnabled(false);
  Form->SetFoldBackEnabled(false);
  Form->GoLivePresentation(A, false, false, false);
  for (TkvShowController* C : {Alt(), FoldBack()}) {
    ASSERT_NE(C, nullptr);
    TkvPresentation* P = C->CurrentPresentation();
    EXPECT_TRUE(!P || P->UID() != A->UID());
  }
  Form->SetAltEnabled(true);
  Form->SetFoldBackEnabled(true);
  B->SetCurrentSlideNumLow(2);
  Form->GoLivePresentation(B, false, false, false);
  for (TkvShowController* C : {Live(), Alt(), FoldBack()}) {
    ASSERT_NE(C->CurrentPresentation(), nullptr);
    EXPECT_EQ(C->CurrentPresentation()->UID(), B->UID());
  }
  // The followers also take the slide number the live output paints (on its render thread,
  // shortly after): each settles at the caller's slide.
  auto SlideNo = [](TkvShowController* C) { return C->CurrentSlide() ? C->CurrentSlide()->SlideNo() : 0; };
  auto Settles = [&](TkvShowController* C, int32_t No) { return RunUntil([&] { return SlideNo(C) == No; }); };
  ASSERT_EQ(SlideNo(Live()), 2);
  for (TkvShowController* C : {Alt(), FoldBack()}) EXPECT_TRUE(Settles(C, 2)) << "at " << SlideNo(C);
  // Another slide of the live presentation reaches the followers too.
  Form->GoLiveSlide(Live()->CurrentPresentation()->Slides(0));
  EXPECT_EQ(SlideNo(Live()), 1);
  for (TkvShowController* C : {Alt(), FoldBack()}) EXPECT_TRUE(Settles(C, 1)) << "at " << SlideNo(C);
  Form->SetAltEnabled(false);
  Form->GoLiveSlide(Live()->CurrentPresentation()->Slides(1));
  EXPECT_EQ(SlideNo(Live()), 2);
  EXPECT_TRUE(Settles(FoldBack(), 2));
  EXPECT_EQ(SlideNo(Alt()), 1) << "the alternate output is off: lsNone";
  Form->SetFoldBackEnabled(false);
}

// Loading the preview writes the fold-back output's next-item line: the kind's prefix with
// no-break spaces, on a line of its own when the fold-back theme shows two lines or more.
TEST_F(MainWindowGoLive, PreviewWritesTheFoldBackNextItemLine) {
  struct Case {
    TkvPresentationType Type;
    int32_t LineCount;
    const char16_t* Expected;
  } Cases[] = {
      {ptSong, 1, u"NEXT\u00A0SONG:\u00A0Title"},
      {ptSong, 2, u"NEXT\u00A0SONG:\u00A0\r\nTitle"},
      {ptScripture, 3, u"NEXT\u00A0SCRIPTURE:\u00A0\r\nTitle"},
      {ptVideo, 1, u"NEXT\u00A0VIDEO:\u00A0Title"},
      {ptPowerPoint, 1, u"NEXT\u00A0PRES:\u00A0Title"},
      {ptPresentation, 0, u"NEXT\u00A0PRES:\u00A0Title"},
      {ptWeb, 1, u"NEXT\u00A0WEB:\u00A0Title"},
      {ptTheme, 2, u"\r\nTitle"},
  };
  TkvPresentation* FoldBackTheme = Form->GetFoldBackGlobalTheme();
  ASSERT_NE(FoldBackTheme, nullptr);
  Form->SetFoldBackEnabled(true);
  for (const Case& C : Cases) {
    FoldBackTheme->SetGlobalStylePropertyValue(u"P", u"NextLine_Attributes", u"Line_Count", dtInt, C.LineCount);
    Form->GoLivePresentation(MakeOfType(C.Type, u"Title"), false, true, false);
    EXPECT_EQ(Form->FoldBackNextItem(), String(C.Expected)) << int(C.Type) << " " << C.LineCount;
  }
  // Nothing to preview: the line is emptied.
  Form->GoLivePresentation(nullptr, false, true, false);
  EXPECT_EQ(Form->FoldBackNextItem(), u"");
  // Going live hands the stored line to the fold-back controller.
  Form->GoLivePresentation(MakeOfType(ptSong, u"Next"), false, true, false);
  Form->GoLivePresentation(MakeSong(u"Now", 1), false, false, false);
  EXPECT_EQ(FoldBack()->FoldBackNextItem(), Form->FoldBackNextItem());
  Form->SetFoldBackEnabled(false);
}

// Every live slide change tells the remote clients; the rows of the live item only when it is
// another item, its visible slides in order, none for the empty black presentation.
TEST_F(MainWindowGoLive, RemoteClientsHearTheLiveRows) {
  TkvPresentation* A = MakeSong(u"Song A", 3);
  A->Setdbid(41);
  A->Slides(1)->SetHidden(true);
  // What the start-up's black presentation told the clients is heard first.
  RunUntil([] { return false; }, 300);
  TRecordingRemoteFront::Clear();
  Form->GoLivePresentation(A, false, false, false);
  ASSERT_TRUE(RunUntil([] {
    return !TRecordingRemoteFront::Rows.empty() && !TRecordingRemoteFront::Rows.back().Items.empty() &&
           TRecordingRemoteFront::Rows.back().Items[0].RowID == 41;
  }));
  const TkvRSClientRowItems Rows = TRecordingRemoteFront::Rows.back();
  EXPECT_EQ(Rows.RecType, rsrtLive);
  ASSERT_EQ(Rows.Items.size(), 1u);
  EXPECT_EQ(Rows.Items[0].RowID, 41);
  TkvPresentation* LiveA = Live()->CurrentPresentation();
  ASSERT_EQ(Rows.Items[0].Slides.size(), 2u) << "the hidden slide is left out";
  EXPECT_EQ(Rows.Items[0].Slides[0].RowID, LiveA->Slides(0)->RowID());
  EXPECT_EQ(Rows.Items[0].Slides[1].RowID, LiveA->Slides(2)->RowID());
  ASSERT_FALSE(TRecordingRemoteFront::SlideChanges.empty());
  EXPECT_EQ(TRecordingRemoteFront::SlideChanges.back().PresID, 41);
  EXPECT_EQ(TRecordingRemoteFront::SlideChanges.back().SlideRowID, LiveA->Slides(0)->RowID());
  EXPECT_EQ(Form->LastLiveHash(), TkvPresentationsLoader::PresentationToHash(LiveA));

  // Another slide of the same item: the clients hear the slide, and the rows again only when
  // the item's hash changed (its preparation may give it new revisions).
  Form->GoLiveSlide(LiveA->Slides(2));
  ASSERT_TRUE(RunUntil([&] {
    return !TRecordingRemoteFront::SlideChanges.empty() &&
           TRecordingRemoteFront::SlideChanges.back().SlideRowID == LiveA->Slides(2)->RowID();
  }));
  RunUntil([] { return false; }, 300);
  const size_t RowsSent = TRecordingRemoteFront::Rows.size();
  const size_t Changes = TRecordingRemoteFront::SlideChanges.size();
  ASSERT_EQ(Form->LastLiveHash(), TkvPresentationsLoader::PresentationToHash(LiveA));
  Form->LiveSlideChange(Live());
  EXPECT_EQ(TRecordingRemoteFront::SlideChanges.size(), Changes + 1);
  EXPECT_EQ(TRecordingRemoteFront::Rows.size(), RowsSent) << "the same item: no rows";

  std::unique_ptr<TkvPresentation> Black(CreateEmptyBlackPresentation(Live(), nullptr));
  ASSERT_NE(Black, nullptr);
  Form->GoLivePresentation(Black.get(), false, false, false);
  ASSERT_TRUE(RunUntil([&] { return TRecordingRemoteFront::Rows.size() > RowsSent; }));
  ASSERT_EQ(TRecordingRemoteFront::Rows.back().Items.size(), 1u);
  EXPECT_TRUE(TRecordingRemoteFront::Rows.back().Items[0].Slides.empty());
  EXPECT_FALSE(TRecordingRemoteFront::LivePreviews.back());
  EXPECT_EQ(Form->LockSlideSelector_LiveSelChange(), 0);
}

// A song sent live is logged once as shown live; previewed it is not, nor is scripture.
TEST_F(MainWindowGoLive, OnlyASongSentLiveIsLogged) {
  // (The tests of one process share the profile's data folder.)
  const int64_t Before = LoggedUses(saProject);
  TkvPresentation* A = MakeSong(u"Song A", 2);
  Form->GoLivePresentation(A, false, true, false);
  EXPECT_EQ(LoggedUses(saProject), Before);
  Form->GoLivePresentation(A, false, false, false);
  EXPECT_EQ(LoggedUses(saProject), Before + 1);
  Form->GoLivePresentation(MakeSong(u"Psalm", 1, ptScripture), false, false, false);
  EXPECT_EQ(LoggedUses(saProject), Before + 1);
}

// Remote requests: a slide of the item already live changes only the slide; a slide number
// outside it, or an item the schedule cannot load, answers false and changes nothing.
TEST_F(MainWindowGoLive, RemoteRequestsAnswerFalseOutsideTheItem) {
  TkvPresentation* A = MakeSong(u"Song A", 3);
  Form->GoLivePresentation(A, false, false, false);
  TkvPresentation* LiveA = Live()->CurrentPresentation();
  ASSERT_NE(LiveA, nullptr);
  // Without a schedule the row id of any index is 0, that of the free-standing song.
  ASSERT_EQ(LiveA->dbid(), 0);
  for (int32_t Bad : {0, -1, 4, 100}) EXPECT_FALSE(Form->GoLiveScheduleSlide(1, Bad)) << Bad;
  EXPECT_EQ(Live()->CurrentSlide()->SlideNo(), 1);
  EXPECT_TRUE(Form->GoLiveScheduleSlide(1, 3));
  EXPECT_EQ(Live()->CurrentPresentation(), LiveA) << "the same item: only the slide changes";
  EXPECT_EQ(Live()->CurrentSlide()->SlideNo(), 3);
  EXPECT_FALSE(Form->GoLiveScheduleItem(12345, 0));
  EXPECT_EQ(Live()->CurrentPresentation(), LiveA);
}

// The go-live command: with no schedule open the next go-live comes from the library.
TEST_F(MainWindowGoLive, GoLiveCommandWithoutAScheduleTurnsToTheLibrary) {
  Form->SetGoLiveContext(glcSchedule);
  Form->Action_GoLive->Execute();
  EXPECT_EQ(Form->GoLiveContext(), glcResource);
}

// A go-live a remote client asks for shows in the live list's title in side by side; the
// record type told to remote clients stays the one of the operator's last go-live.
TEST_F(MainWindowGoLive, RemoteGoLiveInSideBySideSelectsAndKeepsTheOperatorsRecordType) {
  ASSERT_EQ(Form->InterfaceMode(), imSideBySide);
  Form->SetGoLiveContext(glcResource);
  Form->GoLivePresentation(MakeSong(u"Song A", 2), false, false, false);
  EXPECT_EQ(Form->Label_Live->Text(), u"Live - Song A");
  EXPECT_EQ(Form->LastGoLiveRecType(), rsrtLive);
  EXPECT_EQ(Form->RemoteLastGoLiveRecType(), rsrtLive);
  Form->SetGoLiveContext(glcSchedule);
  Form->GoLivePresentation(MakeSong(u"Song B", 2), false, false, true);
  EXPECT_EQ(Form->Label_Live->Text(), u"Live - Song B");
  EXPECT_EQ(Form->LastGoLiveRecType(), rsrtSchedule);
  EXPECT_EQ(Form->RemoteLastGoLiveRecType(), rsrtLive) << "a remote go-live does not change it";
  // Previewing in side by side names the preview list, not the live one.
  Form->GoLivePresentation(MakeSong(u"Song C", 2), false, true, false);
  EXPECT_EQ(Form->Label_Preview->Text(), u"Preview - Song C");
  EXPECT_EQ(Form->Label_Live->Text(), u"Live - Song B");
}

// The window in the stacked layout.
class MainWindowStackedGoLive : public lmrtest::GoLiveTest {
 protected:
  void SetUp() override {
    SetMode(imStacked);
    lmrtest::GoLiveTest::SetUp();
  }
  void TearDown() override {
    lmrtest::GoLiveTest::TearDown();
    SetMode(imSideBySide);
  }
  static void SetMode(TkvInterfaceMode Mode) {
    TlmOptionsBase::ChildOf(*GetOptions()->UserSettings(), u"User_Settings")
        ->SetPropertyValue(u"InterfaceMode", dtInt, int32_t(Mode));
  }
};

// In the stacked layout a remote go-live leaves the live list alone unless it already shows
// what was last live: here the list shows a preview (previewing in the stacked layout happens
// in the live list). (Whether the list counts as showing the last live song right after an
// operator's go-live depends on when the live output has painted its slide, so that case is
// not asserted here.)
TEST_F(MainWindowStackedGoLive, RemoteGoLiveLeavesTheLiveListAlone) {
  ASSERT_EQ(Form->InterfaceMode(), imStacked);
  Form->GoLivePresentation(MakeSong(u"Song A", 2), false, false, false);
  EXPECT_EQ(Form->Label_Live->Text(), u"Live - Song A");
  Form->GoLivePresentation(MakeSong(u"Song C", 2), false, true, false);
  EXPECT_EQ(Form->Label_Live->Text(), u"Preview - Song C");
  TkvPresentation* D = MakeSong(u"Song D", 2);
  Form->GoLivePresentation(D, false, false, true);
  EXPECT_EQ(Live()->CurrentPresentation()->UID(), D->UID()) << "it goes live all the same";
  EXPECT_EQ(Form->Label_Live->Text(), u"Preview - Song C") << "the list showed no live item";
}

// --- The resource preview ---------------------------------------------------------------------

// The window with the resource preview the library panes show their selection in, and songs
// in the profile's song library.
class MainWindowResourceGoLive : public lmrtest::GoLiveTest {
 protected:
  void SetUp() override {
    lmrtest::GoLiveTest::SetUp();
    if (!dynamic_cast<TFrame_PresentationPreview*>(Form->Frame_ResourcePreview)) {
      Preview = new TFrame_PresentationPreview(Form);
      Preview->SetParent(Form->Frame_ResourcePreview ? Form->Frame_ResourcePreview->ParentControl() : nullptr);
      Form->Frame_ResourcePreview = Preview;
    } else {
      Preview = static_cast<TFrame_PresentationPreview*>(Form->Frame_ResourcePreview);
    }
    Preview->WantPresentationWin();
    ASSERT_NE(Preview->PresentationWin(), nullptr);
  }
  // Stores songs in the library and waits until the song list shows them.
  void AddSongs(const std::vector<String>& Titles) {
    // (The tests of one process share the profile's song library.)
    const int32_t Before = Form->SongSelector->DataSource()->GetRecordCount();
    for (const String& T : Titles) {
      TkvPresentation* P = MakeSong(T, 3);
      ASSERT_GT(TkvPresentationsLoader::PresentationToSong(FM, P, FM->DataPath(), 0), 0);
    }
    // The song library's node, as the library tree selects it.
    Form->SongSelector->SetLibraryID(0);
    Form->SongSelector->RefreshDataInline(nullptr);
    ASSERT_TRUE(RunUntil(
        [&] { return Form->SongSelector->DataSource()->GetRecordCount() >= Before + int32_t(Titles.size()); }));
  }
  void Select(TkvBaseSelector* List, int32_t Index) {
    List->SetSelectedIndex(Index);
    ASSERT_TRUE(RunUntil([&] { return List->SelectedCount() > 0 && List->SelectedIndex() == Index; }));
  }
  TFrame_PresentationPreview* Preview = nullptr;
};

// The same song selected again builds no new preview; once the preview's hash is emptied (as
// a scripture preview, a mode change or a theme reload do) it builds again. Going live sends
// the preview's item and resets the preview.
TEST_F(MainWindowResourceGoLive, SameSongBuildsOnceAndGoesLiveFromThePreview) {
  const int64_t Before = LoggedUses(saProject);
  AddSongs({u"First", u"Second"});
  Form->SetResourceTab(0);
  Form->SetGoLiveContext(glcResource);
  Select(Form->SongSelector, 2);
  // (The song list's selection event has built the preview already.)
  Form->ClearLastPrevHash();

  Form->UpdateFoldBackNextItem(u"marker");
  Form->GoLiveFromResource(true);
  ASSERT_NE(Preview->CurrentPresentation(), nullptr);
  const String Title = Preview->CurrentPresentation()->Title();
  EXPECT_EQ(Form->FoldBackNextItem(), u"NEXT\u00A0SONG:\u00A0" + Title);
  EXPECT_FALSE(Form->LastPrevHash().empty());

  Form->UpdateFoldBackNextItem(u"marker");
  Form->GoLiveFromResource(true);
  EXPECT_EQ(Form->FoldBackNextItem(), u"marker") << "the same song is not built again";

  Form->ClearLastPrevHash();
  Form->GoLiveFromResource(true);
  EXPECT_EQ(Form->FoldBackNextItem(), u"NEXT\u00A0SONG:\u00A0" + Title);

  Select(Form->SongSelector, 1);
  Form->GoLiveFromResource(true);
  const String Other = Preview->CurrentPresentation()->Title();
  EXPECT_NE(Other, Title);

  Form->GoLiveFromResource(false);
  ASSERT_NE(Live()->CurrentPresentation(), nullptr);
  EXPECT_EQ(Live()->CurrentPresentation()->Title(), Other);
  EXPECT_EQ(LoggedUses(saProject), Before + 1);
}

}  // namespace

namespace {

// Library songs added to a new schedule (the add command appends them); in side by side the
// schedule's selection is previewed and going live sends what the preview shows, and the
// schedule moves on to its next item only while "Advance_Schedule_Automatically" is on.
TEST_F(MainWindowResourceGoLive, ScheduleGoLiveInSideBySideAdvancesOnlyWhenAsked) {
  AddSongs({u"Opening", u"Closing"});
  Form->SetResourceTab(0);
  Form->SetGoLiveContext(glcResource);
  ASSERT_FALSE(Form->ScheduleSelector->Active());
  for (int32_t Index : {1, 2}) {
    Select(Form->SongSelector, Index);
    Form->AddSelectedToSchedule();
  }
  ASSERT_TRUE(Form->ScheduleSelector->Active()) << "adding made a new schedule";
  ASSERT_TRUE(RunUntil([&] { return Form->ScheduleSelector->PresentationCount() == 2; }));
  const int64_t First = Form->ScheduleSelector->GetPresentationRowID(1);
  const int64_t Second = Form->ScheduleSelector->GetPresentationRowID(2);
  ASSERT_NE(First, Second);

  TkvPresentation* LiveTheme = ProfileWindowTest::Live();
  auto SelectedItem = [&] {
    int64_t PresID = 0;
    int32_t SlideNum = 0;
    Form->ScheduleSelector->DataSourceSchedule()->GetPresIDAndSlideNumFromIndex(
        Form->ScheduleSelector->SelectedIndex(), PresID, SlideNum);
    return PresID;
  };
  for (bool Advance : {false, true}) {
    LiveTheme->SetGlobalStylePropertyValue(u"U", u"User_Settings", u"Advance_Schedule_Automatically", dtBoolean,
                                           Advance);
    Form->ScheduleSelector->SetSelectedIndex(1);
    ASSERT_TRUE(RunUntil([&] { return SelectedItem() == First; }));
    Form->SetGoLiveContext(glcSchedule);
    Form->GoLiveFromSchedule(true);
    ASSERT_NE(Preview->CurrentPresentation(), nullptr);
    EXPECT_EQ(Preview->CurrentPresentation()->dbid(), First) << "the schedule's selection is previewed";
    Form->Action_GoLive->Execute();
    ASSERT_NE(Live()->CurrentPresentation(), nullptr);
    EXPECT_EQ(Live()->CurrentPresentation()->dbid(), First) << "what the preview shows goes live";
    EXPECT_EQ(Form->LastGoLiveRecType(), rsrtSchedule);
    RunUntil([] { return false; }, 100);
    EXPECT_EQ(SelectedItem(), Advance ? Second : First) << Advance;
  }

  // When the library file builder has changed the items' connections (message 36927, sub-code
  // 4), the schedule's selected item is previewed again. (The schedule list's own selection
  // event previews it first; the preview is emptied so that only the message can bring it back.)
  Form->SetGoLiveContext(glcSchedule);
  Form->ScheduleSelector->SetSelectedIndex(2);
  ASSERT_TRUE(RunUntil([&] { return SelectedItem() == Second; }));
  Preview->Clear();
  ASSERT_TRUE(Preview->CurrentPresentation() == nullptr || Preview->CurrentPresentation()->dbid() != Second);
  Form->ClearLastPrevHash();
  TkvMsgHandler::PostMessage(MainWindowMsgHandle(), LM_MAIN_COMMAND, 4, 0);
  EXPECT_TRUE(RunUntil(
      [&] { return Preview->CurrentPresentation() && Preview->CurrentPresentation()->dbid() == Second; }));
  EXPECT_FALSE(Form->LastPrevHash().empty());
}

}  // namespace
