// The service-interval list over the program's clock connected to a real "ServiceIntervals.db":
// the rows it shows, what SaveList stores (the clock's rules for reversed, overlapping and
// touching rows), a stored overnight interval kept through an OK, a failing save, and the
// remove button.
#include "LMframe.ServiceIntervalList.FMX.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "FMX.Forms.h"
#include "KV.DataSet.h"
#include "KV.MsgHandler.h"
#include "KV.SQLDB.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.TimeEdit.FMX.h"
#include "LM.Clock.h"
#include "LM.Database.h"
#include "../../platform/fmx/qt/QtHostFixture.h"
#include "../../uses/ui/KitTestStyles.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestRoot.h"
#include "TestWait.h"

namespace {

using TSpan = std::pair<std::string, std::string>;

// A time of the reference week as "Sun 10:00" (with the date when it lies in the week after).
std::string Stamp(TDateTime V) {
  const bool NextWeek = V >= EncodeDate(2000, 1, 17);
  return UTF16ToUTF8(FormatDateTime(NextWeek ? u"ddd dd hh:nn" : u"ddd hh:nn", V));
}

TDateTime At(uint16_t IsoDay, uint16_t Hour, uint16_t Min) {
  return TlmClock::EncodeFixedDayOfWeek(IsoDay, EncodeTime(Hour, Min, 0, 0));
}

class ServiceIntervalList : public lmrtest::QtHostTest {
 protected:
  void SetUp() override {
    lmrtest::QtHostTest::SetUp();
    lmrtest::LoadKitStyles(Kit, Controls);
    File = UTF8ToUTF16(lmrtest::MakeTempDir("intervals")) + u"/ServiceIntervals.db";
    ASSERT_TRUE(TlmDatabase::CreateProfileDB(6, File));
    Other = std::make_unique<TkvSQLDB>(File, false, String());
    GlobalClock().ConnectToServiceIntervals(File);
  }
  void TearDown() override {
    delete Frame;
    Frame = nullptr;
    GlobalClock().DisconnectFromServiceIntervals();
    GlobalClock().ClearServiceIntervals();
    Other.reset();
    lmrtest::PumpUntil([] { return TkvMsgHandler::QueuedCount() == 0; });
    while (CheckSynchronize(0)) {
    }
    lmrtest::QtHostTest::TearDown();
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  // Stores Spans as another writer would and has the clock read them.
  void Store(const std::vector<std::pair<TDateTime, TDateTime>>& Spans) {
    for (const auto& [S, E] : Spans)
      Other->ExecSQL(u"INSERT INTO interval (start_time, end_time, start_time_fixed, end_time_fixed) VALUES (" +
                     IntToStr(DateTimeToSQLTime(S)) + u", " + IntToStr(DateTimeToSQLTime(E)) + u", " +
                     IntToStr(DateTimeToSQLTime(S)) + u", " + IntToStr(DateTimeToSQLTime(E)) + u")");
    GlobalClock().LoadServiceIntervals();
  }
  std::vector<TSpan> TableRows() {
    std::vector<TSpan> R;
    auto T = Other->ExecSQLResultTable(u"SELECT * FROM interval ORDER BY start_time_fixed");
    for (bool Ok = T->First(); Ok; Ok = T->Next())
      R.push_back({Stamp(T->FieldByName(u"start_time_fixed")->AsDateTimeUTC()),
                   Stamp(T->FieldByName(u"end_time_fixed")->AsDateTimeUTC())});
    return R;
  }
  static std::vector<TSpan> ClockSpans() {
    std::vector<TSpan> R;
    TlmClockIntervals& L = GlobalClock().LockServiceIntervals();
    for (const auto& I : L) R.push_back({Stamp(I->StartTime), Stamp(I->EndTime)});
    GlobalClock().UnLockServiceIntervals();
    return R;
  }
  // What the rows show: "Sunday 10:00-12:00".
  std::vector<std::string> RowTexts() {
    std::vector<std::string> R;
    for (int32_t I = 0; I < Frame->FrameList()->Count(); ++I) {
      TFrame_ServiceIntervalItem* Row = Frame->FrameList()->Items(I);
      R.push_back(UTF16ToUTF8(Row->ComboBox_DayOfWeek->Items()->Strings(Row->ComboBox_DayOfWeek->ItemIndex())) + " " +
                  UTF16ToUTF8(FormatDateTime(u"hh:nn", Row->TimeEdit_StartTime->Time())) + "-" +
                  UTF16ToUTF8(FormatDateTime(u"hh:nn", Row->TimeEdit_EndTime->Time())));
    }
    return R;
  }
  TFrame_ServiceIntervalItem* Row(int32_t I) { return Frame->FrameList()->Items(I); }
  // Sets row I as the user would: day (ISO number) and both times.
  void Edit(int32_t I, uint16_t IsoDay, uint16_t StartH, uint16_t StartM, uint16_t EndH, uint16_t EndM) {
    Row(I)->ComboBox_DayOfWeek->SetItemIndex(IsoDay - 1);
    Row(I)->TimeEdit_StartTime->SetTime(EncodeTime(StartH, StartM, 0, 0));
    Row(I)->TimeEdit_EndTime->SetTime(EncodeTime(EndH, EndM, 0, 0));
  }
  void Make() { Frame = new TFrame_ServiceIntervalList(nullptr); }

  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  String File;
  std::unique_ptr<TkvSQLDB> Other;
  TFrame_ServiceIntervalList* Frame = nullptr;
};

TEST_F(ServiceIntervalList, NoIntervalsNoRowsAndANewRowIsSundayTenToTwelve) {
  Make();
  EXPECT_EQ(Frame->FrameList()->Count(), 0);
  Frame->SaveList();
  EXPECT_TRUE(TableRows().empty());
  EXPECT_TRUE(ClockSpans().empty());

  Frame->AddItem();
  Frame->AddItem();
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"Sunday 10:00-12:00", "Sunday 10:00-12:00"}));
  EXPECT_NE(Row(0)->Name(), Row(1)->Name());
  EXPECT_EQ(UTF16ToUTF8(Row(0)->Name()).rfind("ServiceIntervalItem", 0), 0u);
  EXPECT_EQ(Stamp(Row(0)->StartTime()), "Sun 10:00");
  EXPECT_EQ(Stamp(Row(0)->EndTime()), "Sun 12:00");
}

// Rows in list order: a reversed row inside an accepted one and the lower of two overlapping
// rows are dropped at save; rows that touch both stay; the page still shows every row.
TEST_F(ServiceIntervalList, SaveKeepsWhatTheClockAcceptsInListOrder) {
  Store({{At(3, 19, 0), At(3, 20, 0)}});
  Make();
  ASSERT_EQ(RowTexts(), (std::vector<std::string>{"Wednesday 19:00-20:00"}));
  for (int K = 0; K < 4; ++K) Frame->AddItem();
  Edit(1, 7, 10, 0, 12, 0);   // accepted
  Edit(2, 7, 11, 0, 10, 30);  // reversed: empty at 11:00, inside the row above
  Edit(3, 7, 12, 0, 13, 0);   // touches the 10:00 row's end
  Edit(4, 7, 12, 30, 14, 0);  // overlaps the row above it
  Frame->SaveList();
  const std::vector<TSpan> Want{{"Wed 19:00", "Wed 20:00"}, {"Sun 10:00", "Sun 12:00"}, {"Sun 12:00", "Sun 13:00"}};
  EXPECT_EQ(TableRows(), Want);
  EXPECT_EQ(ClockSpans(), Want);
  EXPECT_EQ(Frame->FrameList()->Count(), 5) << "the page shows every row until it closes";

  // A reversed row on its own is stored as an empty interval at its start.
  Frame->ClearList();
  Frame->AddItem();
  Edit(0, 1, 9, 0, 8, 0);
  Frame->SaveList();
  EXPECT_EQ(TableRows(), (std::vector<TSpan>{{"Mon 09:00", "Mon 09:00"}}));
}

// A stored interval running past midnight shows its start day and both times and is stored
// unchanged by an OK; once its row is edited, its one day applies.
TEST_F(ServiceIntervalList, AnOvernightIntervalSurvivesAnOkUntilItsRowIsEdited) {
  Store({{At(7, 23, 0), At(7, 23, 0) + 2.0 / 24}, {At(6, 22, 0), At(7, 1, 30)}});
  Make();
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"Saturday 22:00-01:30", "Sunday 23:00-01:00"}));
  Frame->SaveList();
  const std::vector<TSpan> Stored{{"Sat 22:00", "Sun 01:30"}, {"Sun 23:00", "Mon 17 01:00"}};
  EXPECT_EQ(TableRows(), Stored);

  // Changing a value and changing it back keeps the stored interval.
  Row(1)->TimeEdit_EndTime->SetTime(EncodeTime(2, 0, 0, 0));
  Row(1)->TimeEdit_EndTime->SetTime(EncodeTime(1, 0, 0, 0));
  Frame->SaveList();
  EXPECT_EQ(TableRows(), Stored);

  // An edit: the end on the row's own day lies before the start, so the clock makes it empty.
  Row(0)->TimeEdit_EndTime->SetTime(EncodeTime(2, 0, 0, 0));
  Frame->SaveList();
  EXPECT_EQ(TableRows(), (std::vector<TSpan>{{"Sat 22:00", "Sat 22:00"}, {"Sun 23:00", "Mon 17 01:00"}}));
}

// A commit the database refuses: SaveList raises, the clock's lock is free for another
// thread, the table keeps its rows and the page its rows.
TEST_F(ServiceIntervalList, AFailingSaveRaisesReleasesTheLockAndKeepsTheTable) {
  Store({{At(7, 10, 0), At(7, 11, 0)}});
  Make();
  Frame->AddItem();
  Edit(1, 1, 18, 0, 19, 0);
  Other->ExecSQL(u"CREATE TRIGGER refuse BEFORE INSERT ON interval BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_THROW(Frame->SaveList(), Exception);
  auto Taken = std::async(std::launch::async, [] {
    GlobalClock().Lock();
    GlobalClock().UnLock();
    return true;
  });
  ASSERT_EQ(Taken.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the clock's lock was kept";
  EXPECT_EQ(TableRows(), (std::vector<TSpan>{{"Sun 10:00", "Sun 11:00"}}));
  EXPECT_EQ(Frame->FrameList()->Count(), 2);
  EXPECT_EQ(ClockSpans(), (std::vector<TSpan>{{"Sun 10:00", "Sun 11:00"}, {"Mon 18:00", "Mon 19:00"}}))
      << "the clock holds the edited intervals";
  Other->ExecSQL(u"DROP TRIGGER refuse");
}

// The remove button frees its row once the click has been handled; the list notices.
TEST_F(ServiceIntervalList, RemoveFreesTheRowAfterTheClick) {
  Make();
  Frame->AddItem();
  Frame->AddItem();
  Edit(1, 2, 8, 0, 9, 0);
  Row(0)->Button_Remove->Click();
  EXPECT_EQ(Frame->FrameList()->Count(), 2) << "freed only after the click handler";
  while (CheckSynchronize(0)) {
  }
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"Tuesday 08:00-09:00"}));

  // A removal queued for a row that is gone by then does nothing.
  Row(0)->Button_Remove->Click();
  Frame->ClearList();
  while (CheckSynchronize(0)) {
  }
  EXPECT_EQ(Frame->FrameList()->Count(), 0);
}

TEST_F(ServiceIntervalList, Picture) {
  Store({{At(7, 9, 30), At(7, 11, 0)}, {At(3, 19, 0), At(3, 20, 30)}});
  auto* Form = TCommonCustomForm::CreateNew<TForm>(nullptr);
  Forms.push_back(Form);
  Form->SetBoundsF(40, 40, 420, 200);
  Frame = new TFrame_ServiceIntervalList(Form);
  Frame->SetParent(Form);
  Frame->SetAlign(TAlignLayout::Client);
  Frame->AddItem();
  QWidget* W = Shown(Form);
  lmrtest::RunUntil([] { return false; }, 200);
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "options";
  std::filesystem::create_directories(Dir);
  EXPECT_TRUE(W->grab().save(QString::fromStdString((Dir / "service-intervals.png").string())));
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"Wednesday 19:00-20:30", "Sunday 09:30-11:00", "Sunday 10:00-12:00"}))
      << "the clock's order, then the new row";
  Frame = nullptr;  // the form frees it
}

}  // namespace
