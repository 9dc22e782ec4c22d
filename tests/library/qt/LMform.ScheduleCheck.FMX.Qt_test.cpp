// The schedule check run modally by the Qt host on the offscreen platform over a real schedule
// and song library: nothing to show runs nothing; Cancel ends the run and still stores the
// settings; Import carries the ticked rows out and ends the run with OK.
#include "LMform.ScheduleCheck.FMX.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>
#include <vector>

#include "../../platform/fmx/qt/QtHostFixture.h"
#include "../../platform/gpu/GpuTestSupport.h"
#include "FMX.Forms.h"
#include "KV.Context.DX9.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "LM.ShowController.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMform.PresentationCompare.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "PresentationListSupport.h"
#include "../RenderedLibraryTest.h"
#include "SongCorpus.h"
#include "System.Thread.h"

namespace {

using namespace prestest;

// Runs the schedule check dialog over a schedule holding one song taken from a small copied
// library. SetUp adds the song and keeps its rowid in Item; Change then edits that row so that it
// differs from the library. LoadIfNeeded makes the dialog and blocks while it is open, so
// WhenShown queues the test's steps beforehand and finds the dialog among the screen's forms.
// Settings are read back from Live, whose global style properties hold them.
class ScheduleCheckQt : public RenderedLibraryTest {
 protected:
  void SetUp() override {
    // The platform is made before any control and released after them in TearDown.
    Host = std::make_unique<TPlatformLinux>();
    RenderedLibraryTest::SetUp();
    if (HasFatalFailure()) return;
    songcorpus::CopyCorpus(20, Data);
    RecordDialogs();
    Live = std::make_unique<TkvPresentation>(nullptr, ptTheme);
    Live->SetUID(u"GLOBAL");
    // Starts switched on, so that finding it off later proves that the dialog stored it.
    Live->SetGlobalStylePropertyValue(u"U", u"User_Settings", u"ScheduleCheckPopup", dtBoolean, Variant(true));
    Main = std::make_unique<TkvScheduleSelector>(nullptr);
    Main->SetBounds(0, 0, 400, 900);
    ASSERT_TRUE(Main->CreateNewSchedule());
    auto S = std::make_unique<TkvSongSelector>(nullptr);
    S->SetLibraryID(-1000);
    S->SetDataPath(Data);
    S->RefreshDataInline(nullptr);
    Select(*S, {2});
    Main->SetDropMode(true, false, false);
    Main->AddSongsFromSelector(S.get(), 0, 0, -1);
    // The song was inserted last, so the highest rowid is its own.
    Item = Main->DataSourceSchedule()->DB()->ExecSQLResultInt(u"SELECT max(rowid) FROM presentation");
  }
  void TearDown() override {
    // Marked unmodified first, so that CloseSchedule finds no changes pending.
    Main->SetModified(false);
    Main->CloseSchedule();
    Main.reset();
    RenderedLibraryTest::TearDown();
    Host.reset();
    // Qt deletes objects given to deleteLater from its event loop; no loop runs any more, so those
    // deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The text goes into the SQL as it stands, so callers write their own quotes, as in
  // title='Changed Words'.
  void Change(const String& Assignments) {
    Main->DataSourceSchedule()->DB()->ExecSQL(
        SQLFormat(u"UPDATE presentation SET %s WHERE rowid=%d", {Assignments, Item}));
  }
  // Once the modal run has begun: Body with the dialog.
  void WhenShown(std::function<void(TForm_ScheduleCheck*)> Body) {
    // Body is captured by value, because WhenShown has returned by the time the queued call runs.
    TThread::ForceQueue(nullptr, [Body] {
      TForm_ScheduleCheck* F = nullptr;
      for (int32_t I = 0; I < Screen()->FormCount() && !F; ++I)
        F = dynamic_cast<TForm_ScheduleCheck*>(Screen()->Forms(I));
      ASSERT_NE(F, nullptr);
      Body(F);
    });
  }
  // The list's data arrives from its refresh thread: its rows are ticked then.
  static void WaitForTicks(TForm_ScheduleCheck* F) {
    QElapsedTimer T;
    T.start();
    // Two queues have to be served while waiting: Qt's events and the calls that threads leave for
    // the main thread. The limit is 60 seconds.
    while (F->Selector->ScheduleCheckList()->Count() == 0 && T.elapsed() < 60000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      CheckSynchronize(5);
    }
    ASSERT_GT(F->Selector->ScheduleCheckList()->Count(), 0) << "the list's data never arrived";
  }
  bool Setting(const String& Key) {
    return Live->GetGlobalStylePropertyValue(u"U", u"User_Settings", Key).AsBoolean();
  }

  std::unique_ptr<TPlatformLinux> Host;
  std::unique_ptr<TkvPresentation> Live;
  std::unique_ptr<TkvScheduleSelector> Main;
  int64_t Item = 0;
};

TEST_F(ScheduleCheckQt, NothingToShowCancelAndImport) {
  // The item still matches the library here. The last argument is true for the check made after
  // opening a schedule.
  EXPECT_EQ(TForm_ScheduleCheck::LoadIfNeeded(nullptr, Main.get(), Live.get(), true), mrNone);
  EXPECT_TRUE(Shown.empty()) << "after opening a schedule, no message";

  Change(u"layout_revision=40, title='Changed Words'");
  bool Rows = false;
  WhenShown([&Rows](TForm_ScheduleCheck* F) {
    WaitForTicks(F);
    // One differing item gives one row, and that row is already ticked.
    Rows = F->Selector->GetCount() == 1 && F->Selector->ScheduleCheckList()->Count() == 1;
    F->CheckBox_Popup->SetIsChecked(false);
    F->Button_Cancel->Click();
  });
  // Passing false shows the dialog whatever the popup setting says, which the later runs rely on
  // once it is off.
  EXPECT_EQ(TForm_ScheduleCheck::LoadIfNeeded(nullptr, Main.get(), Live.get(), false), mrCancel);
  EXPECT_TRUE(Rows);
  EXPECT_FALSE(Setting(u"ScheduleCheckPopup")) << "stored on Cancel too";
  EXPECT_EQ(TForm_ScheduleCheck::LoadIfNeeded(nullptr, Main.get(), Live.get(), true), mrNone)
      << "with the popup off nothing shows after opening";

  // Compare on the row, closed with "Use Resource Item": the row updates the schedule.
  int32_t CompareSlides = -1, Flag = -1;
  WhenShown([&CompareSlides, &Flag](TForm_ScheduleCheck* F) {
    WaitForTicks(F);
    F->Selector->SetSelectedIndex(1);
    // The handler is called directly, so the buttons match the new selection before Compare is
    // checked.
    F->SelectorSelChange(nullptr);
    ASSERT_TRUE(F->Button_Compare->Enabled());
    // The comparison is a second modal run inside the first, so its steps too are queued before it
    // opens.
    TThread::ForceQueue(nullptr, [&CompareSlides] {
      TForm_PresentationCompare* C = nullptr;
      for (int32_t I = 0; I < Screen()->FormCount() && !C; ++I)
        C = dynamic_cast<TForm_PresentationCompare*>(Screen()->Forms(I));
      ASSERT_NE(C, nullptr);
      CompareSlides = C->SlideSelector_CompareResource->GetCount();
      C->Button_UseResource->Click();
    });
    F->Button_CompareClick(nullptr);
    // Button_CompareClick has returned, so the comparison is closed and its choice can be read
    // from the row.
    F->DataSet()->First();
    Flag = F->DataSet()->FieldByName(u"flag")->AsInteger();
    F->Button_Cancel->Click();
  });
  EXPECT_EQ(TForm_ScheduleCheck::LoadIfNeeded(nullptr, Main.get(), Live.get(), false), mrCancel);
  EXPECT_GT(CompareSlides, 0) << "the library's song is on the resource side";
  EXPECT_EQ(Flag, scfUpdateSchedule);

  WhenShown([](TForm_ScheduleCheck* F) {
    WaitForTicks(F);
    F->Button_Import->Click();
  });
  // Import leaves the ticks as they came. The choice made in the previous run was cancelled with
  // its dialog, so the row still goes from the schedule to the library.
  EXPECT_EQ(TForm_ScheduleCheck::LoadIfNeeded(nullptr, Main.get(), Live.get(), false), mrOk);
  std::unique_ptr<TkvSQLDB> Songs = TlmDatabase::OpenFileTypeDB(Data, std::vector<int32_t>{0, 2});
  // Row 2 is the song that SetUp selected; it now has the schedule's changed title.
  EXPECT_EQ(Songs->ExecSQLResultString(u"SELECT title FROM song WHERE rowid=2"), u"Changed Words");
}

}  // namespace
