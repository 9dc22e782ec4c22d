// The schedule check on a real schedule and real libraries (a profile of its own with the
// seeded song corpus and presentation items imported through the loader): which items it
// lists and with which state (changed, missing, copies of one item, types it never compares,
// items without slides), the "nothing found" paths and the popup setting, the actions and the
// select-all boxes, what a compare result does, lyrics only, and Import carrying out each
// state in the libraries and the schedule. The dialog with its rows is painted into
// test-output/schedule/schedule-check.png.
#include "LMform.ScheduleCheck.FMX.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <memory>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "../platform/gpu/GpuTestSupport.h"
#include "../uses/ui/KitTestStyles.h"
#include "FMX.Menus.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Context.DX9.h"
#include "KV.Int64List.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "LM.Options.h"
#include "LM.ShowController.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "PresentationListSupport.h"
#include "RenderedLibraryTest.h"
#include "SongCorpus.h"
#include "System.Classes.h"

namespace {

using namespace prestest;

struct TRow {
  int64_t Src;
  int32_t Flag;
  bool Shown;
  bool operator==(const TRow&) const = default;
};
void PrintTo(const TRow& R, std::ostream* Os) { *Os << "{" << R.Src << ", " << R.Flag << ", " << R.Shown << "}"; }

class ScheduleCheck : public RenderedLibraryTest {
 protected:
  void SetUp() override {
    RenderedLibraryTest::SetUp();
    if (HasFatalFailure()) return;
    songcorpus::CopyCorpus(40, Data);
    RecordDialogs();
    RegisterLMformScheduleCheckClasses();
    Live = std::make_unique<TkvPresentation>(nullptr, ptTheme);
    Live->SetUID(u"GLOBAL");
    Live->SetTitle(u"Live");
    SetSetting(u"ScheduleCheckPopup", true);
    Main = std::make_unique<TkvScheduleSelector>(nullptr);
    Main->SetName(u"ScheduleList");
    Main->SetBounds(0, 0, 400, 900);
    ASSERT_TRUE(Main->CreateNewSchedule());
  }
  void TearDown() override {
    Form.reset();
    if (Main) {
      Main->SetModified(false);
      Main->CloseSchedule();
      Main.reset();
    }
    RenderedLibraryTest::TearDown();
  }

  void SetSetting(const String& Key, bool Value) {
    Live->SetGlobalStylePropertyValue(u"U", u"User_Settings", Key, dtBoolean, Variant(Value));
  }
  TkvSQLDB& MainDB() { return *Main->DataSourceSchedule()->DB(); }
  // Song Row of the corpus appended to the main schedule; the new item's row id.
  int64_t AddSong(int64_t Row) {
    auto S = std::make_unique<TkvSongSelector>(nullptr);
    S->SetLibraryID(-1000);
    S->SetDataPath(Data);
    S->RefreshDataInline(nullptr);
    Select(*S, {Row});
    Main->SetDropMode(true, false, false);
    Main->AddSongsFromSelector(S.get(), 0, 0, -1);
    return LastItem();
  }
  // The library presentation (file_item row) appended to the main schedule.
  int64_t AddPresentation(int64_t FileItem) {
    auto P = MakeList(lrtPresentations);
    Select(*P, {FileItem});
    Main->SetDropMode(true, false, false);
    Main->AddPresentationFromSelector(P.get(), 0, 0, -1);
    return LastItem();
  }
  // An item of Type with Slides slides written straight into the schedule.
  int64_t AddRaw(TkvPresentationType Type, const String& Title, int32_t Slides) {
    auto P = std::make_unique<TkvPresentation>(nullptr, Type);
    P->SetUID(NewGUIDString());
    P->SetTitle(Title);
    for (int32_t I = 0; I < Slides; ++I) lmrtest::AddSlide(P.get(), Title);
    const int32_t Order = static_cast<int32_t>(MainDB().ExecSQLResultInt(
        u"SELECT coalesce(max(order_index)+1, 0) FROM presentation WHERE group_level=0"));
    int64_t Row = TkvPresentationsLoader::PresentationToDB(FM, MainDB(), P.get(), 0, Order, true, true);
    if (Slides == 0) MainDB().ExecSQL(SQLFormat(u"DELETE FROM slide WHERE presentation_id=%d", {Row}));
    return Row;
  }
  int64_t LastItem() {
    return MainDB().ExecSQLResultInt(
        u"SELECT rowid FROM presentation WHERE group_level=0 ORDER BY order_index DESC LIMIT 1");
  }
  void SetItem(int64_t Item, const String& Assignments) {
    MainDB().ExecSQL(SQLFormat(u"UPDATE presentation SET %s WHERE rowid=%d", {Assignments, Item}));
  }
  String ItemTitle(int64_t Item) {
    return MainDB().ExecSQLResultString(SQLFormat(u"SELECT title FROM presentation WHERE rowid=%d", {Item}));
  }
  std::unique_ptr<TkvSQLDB> Songs() { return TlmDatabase::OpenFileTypeDB(Data, std::vector<int32_t>{0, 2}); }

  // A new dialog set up on the main schedule; whether it would show.
  bool Open(bool SystemCall) {
    Form.reset(TCommonCustomForm::Create<TForm_ScheduleCheck>(nullptr));
    Form->SetBoundsF(0, 0, 720, 560);
    const bool Result = Form->InitializeForm(Main.get(), Live.get(), SystemCall);
    if (Result) {
      Form->Selector->RefreshDataInline(nullptr);
      Form->Selector->UpdateLayoutFull();
    }
    return Result;
  }
  std::vector<TRow> Rows() {
    std::vector<TRow> R;
    TkvDataSet* T = Form->DataSet();
    for (bool More = T->First(); More; More = T->Next())
      R.push_back({T->FieldByName(u"src_rowid")->AsInt64(), T->FieldByName(u"flag")->AsInteger(),
                   T->FieldByName(u"rowid")->AsInt64() != 0});
    return R;
  }
  // The check schedule's row of the examined item Src (0 when not shown).
  int64_t RowOf(int64_t Src) {
    TkvDataSet* T = Form->DataSet();
    return T->LocateFieldData(u"src_rowid", Src) ? T->FieldByName(u"rowid")->AsInt64() : 0;
  }
  int32_t FlagOf(int64_t Src) {
    TkvDataSet* T = Form->DataSet();
    return T->LocateFieldData(u"src_rowid", Src) ? T->FieldByName(u"flag")->AsInteger() : -1;
  }
  String Action(int64_t Src) {
    String S;
    Form->SelectorGetActionStr(nullptr, RowOf(Src), S);
    return S;
  }
  // The action menu of the row of Src opened (as its button would), then Item clicked.
  void Choose(int64_t Src, TMenuItem* Item) {
    Form->SetDropDownRowID(RowOf(Src));
    Item->OnClick(Item);
  }

  TFakePlatform Platform;
  std::unique_ptr<TkvPresentation> Live;
  std::unique_ptr<TkvScheduleSelector> Main;
  std::unique_ptr<TForm_ScheduleCheck> Form;
};

// A changed song held twice at one revision, a missing song, a presentation changed in the
// library, beside items it never lists: equal ones, a web item, a theme, an item without slides.
TEST_F(ScheduleCheck, OnlyChangedAndMissingItemsAreListedOnceEach) {
  const int64_t Welcome = AddItem(ptPresentation, u"Welcome");
  const int64_t Equal = AddSong(3);
  const int64_t ChangedA = AddSong(4);
  const int64_t Missing = AddSong(5);
  const int64_t Pres = AddPresentation(Welcome);
  const int64_t ChangedB = AddSong(4);
  const int64_t Web = AddRaw(ptWeb, u"Web page", 1);
  const int64_t Theme = AddRaw(ptTheme, u"A theme", 1);
  const int64_t Empty = AddRaw(ptPresentation, u"No slides", 0);
  SetItem(ChangedA, u"layout_revision=77");
  SetItem(ChangedB, u"layout_revision=77");
  SetItem(Missing, u"presentation_uid='NOT-IN-THE-LIBRARY'");
  Library(false)->ExecSQL(SQLFormat(
      u"UPDATE presentation SET layout_revision=layout_revision+9 WHERE rowid=(SELECT presentation_id FROM file_item "
      u"WHERE rowid=%d)",
      {Welcome}));

  const int64_t ItemsBefore = MainDB().ExecSQLResultInt(u"SELECT count(*) FROM presentation WHERE group_level=0");
  ASSERT_TRUE(Open(false));
  EXPECT_EQ(Rows(), (std::vector<TRow>{{ChangedA, scfReplace, true},
                                      {Missing, scfAdd, true},
                                      {Pres, scfReplace, true},
                                      {ChangedB, scfDuplicate, false}}));
  for (int64_t Never : {Equal, Web, Theme, Empty}) EXPECT_EQ(FlagOf(Never), -1) << Never;
  EXPECT_EQ(Form->Selector->GetCount(), 3);
  EXPECT_EQ(Form->Caption(), u"Update Local Computer");
  EXPECT_EQ(Form->Label_Title->Text(), u"Import schedule items");
  EXPECT_EQ(Form->Label_SubTitle->Text(), u"Individually select which items or properties to update.");

  // Every row checked once the data arrived; the captions follow the states and the ticks.
  EXPECT_EQ(Form->Selector->ScheduleCheckList()->Count(), 3);
  EXPECT_TRUE(Form->Button_Import->Enabled());
  EXPECT_EQ(Action(ChangedA), u"Replace in Resource");
  EXPECT_EQ(Action(Missing), u"Add to Resource");
  EXPECT_EQ(Action(Pres), u"Replace in Resource");
  Form->Selector->SelectCheckBox(RowOf(Pres), false);
  EXPECT_EQ(Action(Pres), u"Do Nothing");
  String None;
  Form->SelectorGetActionStr(nullptr, 987654, None);
  EXPECT_EQ(None, u"") << "no record";
  // The header column unticks all when all are ticked, else ticks all.
  Form->HeaderColumn_CBClick(nullptr);
  EXPECT_EQ(Form->Selector->ScheduleCheckList()->Count(), 3);
  Form->HeaderColumn_CBClick(nullptr);
  EXPECT_EQ(Form->Selector->ScheduleCheckList()->Count(), 0);
  EXPECT_FALSE(Form->Button_Import->Enabled());
  // Nothing was written to the examined schedule.
  EXPECT_EQ(MainDB().ExecSQLResultInt(u"SELECT count(*) FROM presentation WHERE group_level=0"), ItemsBefore);
}

TEST_F(ScheduleCheck, NothingFoundAndThePopupSetting) {
  const int64_t Song = AddSong(3);
  AddItem(ptPresentation, u"Unused");
  const int64_t Rev =
      MainDB().ExecSQLResultInt(SQLFormat(u"SELECT layout_revision FROM presentation WHERE rowid=%d", {Song}));
  struct TCase {
    const char* Name;
    bool Popup, SystemCall, Changed, Shows;
    size_t Messages;
  };
  const TCase Cases[] = {
      {"menu command, nothing changed", true, false, false, false, 1},
      {"after opening, nothing changed", true, true, false, false, 0},
      {"after opening with the popup off", false, true, true, false, 0},
      {"menu command with the popup off", false, false, true, true, 0},
      {"after opening with the popup on", true, true, true, true, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Shown.clear();
    SetSetting(u"ScheduleCheckPopup", C.Popup);
    SetItem(Song, SQLFormat(u"layout_revision=%d", {C.Changed ? Rev + 55 : Rev}));
    EXPECT_EQ(Open(C.SystemCall), C.Shows);
    ASSERT_EQ(Shown.size(), C.Messages);
    if (C.Messages) {
      EXPECT_EQ(Shown[0].Msg, u"There were no schedule changes found.");
    }
    EXPECT_EQ(Form->CheckBox_Popup->IsChecked(), C.Popup);
    if (C.SystemCall && !C.Popup) {
      EXPECT_FALSE(Form->Selector->Active()) << "no check was built";
    }
    Form.reset();
  }

  // Closing stores both boxes in the live theme's user settings and the settings file.
  ASSERT_TRUE(Open(false));
  Form->CheckBox_Popup->SetCheckedNoChange(false);
  Form->CheckBox_OnlyLyrics->SetCheckedNoChange(true);
  bool CanClose = false;
  Form->FormCloseQuery(nullptr, CanClose);
  EXPECT_TRUE(CanClose);
  EXPECT_FALSE(Form->Selector->Active()) << "the check schedule is closed";
  EXPECT_FALSE(Live->GetGlobalStylePropertyValue(u"U", u"User_Settings", u"ScheduleCheckPopup").AsBoolean());
  EXPECT_TRUE(Live->GetGlobalStylePropertyValue(u"U", u"User_Settings", u"ScheduleCheckLyricsOnly").AsBoolean());
  TkvPropertySet* U = GetOptions()->UserSettings();
  EXPECT_TRUE(U->GetPropertyValue(u"User_Settings", u"ScheduleCheckLyricsOnly", Variant(false)).AsBoolean());
  EXPECT_FALSE(U->GetPropertyValue(u"User_Settings", u"ScheduleCheckPopup", Variant(true)).AsBoolean());
}

// Copies of one song: one equal to the library leaves it alone and the changed one becomes a
// new library item; of two changed copies the first replaces and the second is added, until
// the user picks "replace" for the second.
TEST_F(ScheduleCheck, CopiesOfOneItemReplaceTheLibraryAtMostOnce) {
  const int64_t Same = AddSong(6);
  const int64_t Changed = AddSong(6);
  const int64_t Orig =
      MainDB().ExecSQLResultInt(SQLFormat(u"SELECT layout_revision FROM presentation WHERE rowid=%d", {Same}));
  SetItem(Changed, u"layout_revision=31");
  ASSERT_TRUE(Open(false));
  EXPECT_EQ(Rows(), (std::vector<TRow>{{Changed, scfAddNew, true}}));
  EXPECT_EQ(Action(Changed), u"Add to Resource");
  Form.reset();
  // The same with the changed copy first and the equal one after it.
  SetItem(Same, u"layout_revision=31");
  SetItem(Changed, SQLFormat(u"layout_revision=%d", {Orig}));
  ASSERT_TRUE(Open(false));
  EXPECT_EQ(Rows(), (std::vector<TRow>{{Same, scfAddNew, true}}));
  Form.reset();

  // Two changed copies at different revisions.
  SetItem(Same, u"layout_revision=32");
  SetItem(Changed, u"layout_revision=31");
  ASSERT_TRUE(Open(false));
  EXPECT_EQ(Rows(), (std::vector<TRow>{{Same, scfReplace, true}, {Changed, scfAddNew, true}}));
  Choose(Changed, Form->MItem_ReplaceinResource);
  EXPECT_EQ(FlagOf(Changed), scfReplace);
  EXPECT_EQ(FlagOf(Same), scfAddNew) << "the first turns into an add";
  EXPECT_EQ(Action(Same), u"Add to Resource");
  // "Update Schedule" on one, then "Add to Resources" turns it into an add of a new item.
  Choose(Same, Form->MItem_UpdateSchedule);
  EXPECT_EQ(FlagOf(Same), scfUpdateSchedule);
  EXPECT_EQ(Action(Same), u"Update Schedule");
  Choose(Same, Form->MItem_AddtoResources);
  EXPECT_EQ(FlagOf(Same), scfAddNew);
  Choose(Same, Form->MItem_DoNothing);
  EXPECT_EQ(Action(Same), u"Do Nothing");
  EXPECT_FALSE(Form->IsChecked(RowOf(Same)));
}

// A missing item's menu offers neither replacing nor updating; "update schedule" for all
// leaves it unticked and the box follows what the ticked rows share.
TEST_F(ScheduleCheck, AMissingItemCannotUpdateTheSchedule) {
  const int64_t Missing = AddSong(7);
  const int64_t Changed = AddSong(8);
  SetItem(Missing, u"presentation_uid='GONE'");
  SetItem(Changed, u"layout_revision=12");
  ASSERT_TRUE(Open(false));
  // The menu's run ends at once; it opens where the button's rectangle says.
  TPointF MenuAt(-1, -1);
  Platform.Windows->OnModalStart = [&](TCommonCustomForm* F, const std::vector<TCommonCustomForm*>&) {
    MenuAt = TPointF(F->Left(), F->Top());
    TThread::ForceQueue(nullptr, [this] { Form->PopupMenu_Action->CloseMenu(); });
  };
  Form->SelectorActionToggle(nullptr, RowOf(Missing), TRectF(10, 20, 90, 40));
  EXPECT_EQ(MenuAt, Form->ClientToScreen(TPointF(10, 40))) << "at the left edge, just below";
  EXPECT_EQ(Form->DropDownRowID(), RowOf(Missing));
  EXPECT_FALSE(Form->MItem_ReplaceinResource->Enabled());
  EXPECT_FALSE(Form->MItem_UpdateSchedule->Enabled());
  EXPECT_TRUE(Form->MItem_AddtoResources->Enabled());
  Form->SelectorActionToggle(nullptr, RowOf(Changed), TRectF(10, 20, 90, 40));
  EXPECT_TRUE(Form->MItem_ReplaceinResource->Enabled());
  EXPECT_TRUE(Form->MItem_UpdateSchedule->Enabled());
  Platform.Windows->OnModalStart = nullptr;
  // "Add to Resources" on a missing item keeps it an add.
  Choose(Missing, Form->MItem_AddtoResources);
  EXPECT_EQ(FlagOf(Missing), scfAdd);

  Form->CheckBox_SelectAllSchedule->SetIsChecked(true);
  EXPECT_FALSE(Form->IsChecked(RowOf(Missing)));
  EXPECT_TRUE(Form->IsChecked(RowOf(Changed)));
  EXPECT_EQ(FlagOf(Changed), scfUpdateSchedule);
  EXPECT_TRUE(Form->CheckBox_SelectAllSchedule->IsChecked());
  EXPECT_FALSE(Form->CheckBox_SelectAllResources->IsChecked());
  EXPECT_TRUE(Form->Button_Import->Enabled());

  Form->CheckBox_SelectAllResources->SetIsChecked(true);
  EXPECT_EQ(FlagOf(Changed), scfAddNew);
  EXPECT_TRUE(Form->IsChecked(RowOf(Missing)));
  EXPECT_TRUE(Form->CheckBox_SelectAllResources->IsChecked());
  EXPECT_FALSE(Form->CheckBox_SelectAllSchedule->IsChecked());
  Form->CheckBox_SelectAllResources->SetIsChecked(false);
  EXPECT_EQ(Form->Selector->ScheduleCheckList()->Count(), 0);
  EXPECT_FALSE(Form->Button_Import->Enabled());

  // Compare's enabled state follows the selected row's state.
  Form->Selector->SetSelectedIndex(Form->Selector->DataSourceSchedule()->GetIndex(RowOf(Missing)));
  Form->SelectorSelChange(nullptr);
  EXPECT_FALSE(Form->Button_Compare->Enabled());
  Form->Selector->SetSelectedIndex(Form->Selector->DataSourceSchedule()->GetIndex(RowOf(Changed)));
  Form->SelectorSelChange(nullptr);
  EXPECT_TRUE(Form->Button_Compare->Enabled());
}

TEST_F(ScheduleCheck, WhatTheCompareWindowClosedWith) {
  const int64_t First = AddSong(9);
  const int64_t Second = AddSong(9);
  SetItem(First, u"layout_revision=3");
  SetItem(Second, u"layout_revision=4");
  ASSERT_TRUE(Open(false));
  ASSERT_EQ(Rows(), (std::vector<TRow>{{First, scfReplace, true}, {Second, scfAddNew, true}}));
  struct TCase {
    const char* Name;
    int64_t Src;
    TModalResult Result;
    int32_t Flag, OtherFlag;
    bool Checked;
  };
  const TCase Cases[] = {
      {"use resource item", Second, mrRetry, scfUpdateSchedule, scfReplace, true},
      {"use schedule item", Second, mrYes, scfAddNew, scfReplace, true},
      {"skip", Second, mrNo, scfAddNew, scfReplace, false},
      {"cancel changes nothing", Second, mrCancel, scfAddNew, scfReplace, false},
      {"use schedule item on a replace keeps it", First, mrYes, scfReplace, scfAddNew, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Form->ApplyCompareResult(RowOf(C.Src), C.Result);
    EXPECT_EQ(FlagOf(C.Src), C.Flag);
    EXPECT_EQ(FlagOf(C.Src == First ? Second : First), C.OtherFlag);
    EXPECT_EQ(Form->IsChecked(RowOf(C.Src)), C.Checked);
  }
  Form->ApplyCompareResult(123456, mrRetry);  // a record that vanished: nothing
  EXPECT_EQ(FlagOf(First), scfReplace);
}

// A song whose layout changed but whose words did not: with "lyrics only" it is no change.
TEST_F(ScheduleCheck, LyricsOnlyHidesSongsWithTheLibrarysWords) {
  const int64_t Song = AddSong(10);
  SetItem(Song, u"layout_revision=99");
  SetSetting(u"ScheduleCheckLyricsOnly", true);
  EXPECT_FALSE(Open(true)) << "such songs alone do not open the dialog";
  Form.reset();
  ASSERT_TRUE(Open(false)) << "from the menu command they do";
  EXPECT_EQ(Form->Selector->GetCount(), 0);
  EXPECT_TRUE(Form->DataSet()->LocateFieldData(u"src_rowid", Song));
  EXPECT_TRUE(Form->DataSet()->FieldByName(u"hidden")->AsBoolean());
  EXPECT_FALSE(Form->DataLoaded()) << "data without rows ticks nothing yet";
  // Lyrics only switched off: the song is copied, listed and ticked with the first rows.
  Form->CheckBox_OnlyLyrics->SetIsChecked(false);
  EXPECT_EQ(Form->Selector->GetCount(), 1);
  EXPECT_NE(RowOf(Song), 0);
  EXPECT_TRUE(Form->IsChecked(RowOf(Song)));
  EXPECT_FALSE(Form->DataSet()->FieldByName(u"hidden")->AsBoolean());
  // And on again: hidden and gone from the check schedule.
  const int64_t Copy = RowOf(Song);
  Form->CheckBox_OnlyLyrics->SetIsChecked(true);
  EXPECT_EQ(RowOf(Song), 0);
  EXPECT_EQ(Form->Selector->GetCount(), 0);
  EXPECT_EQ(Form->Selector->DataSourceSchedule()->DB()->ExecSQLResultInt(
                SQLFormat(u"SELECT count(*) FROM presentation WHERE rowid=%d", {Copy})),
            0);
}

// Import: a replace rewrites the library's song, an add brings a missing song in under its
// uid, an add-new adds a song beside the library's, and "update schedule" rewrites both copies
// in the schedule from the library.
TEST_F(ScheduleCheck, ImportCarriesOutEachState) {
  const int64_t Replace = AddSong(11);
  const int64_t Missing = AddSong(12);
  const int64_t AddNew = AddSong(13);
  const int64_t AddNewSame = AddSong(13);
  const int64_t Update = AddSong(14);
  const int64_t UpdateCopy = AddSong(14);
  SetItem(Replace, u"layout_revision=5, title='Replaced Title'");
  SetItem(Missing, u"presentation_uid='NEW-SONG-UID', title='Brought In'");
  SetItem(AddNew, u"layout_revision=6, title='Another Version'");
  SetItem(Update, u"layout_revision=7, title='Stale Title'");
  SetItem(UpdateCopy, u"layout_revision=7, title='Stale Title'");
  const String LibTitle14 = Songs()->ExecSQLResultString(u"SELECT title FROM song WHERE rowid=14");
  const int64_t SongsBefore = Songs()->ExecSQLResultInt(u"SELECT count(*) FROM song");
  (void)AddNewSame;

  ASSERT_TRUE(Open(false));
  ASSERT_EQ(FlagOf(Replace), scfReplace);
  ASSERT_EQ(FlagOf(Missing), scfAdd);
  ASSERT_EQ(FlagOf(AddNew), scfAddNew);
  ASSERT_EQ(FlagOf(UpdateCopy), scfDuplicate);
  Choose(Update, Form->MItem_UpdateSchedule);
  Form->Button_ImportClick(nullptr);

  std::unique_ptr<TkvSQLDB> S = Songs();
  EXPECT_EQ(S->ExecSQLResultString(u"SELECT title FROM song WHERE rowid=11"), u"Replaced Title");
  EXPECT_EQ(S->ExecSQLResultString(u"SELECT title FROM song WHERE song_item_uid='NEW-SONG-UID'"), u"Brought In");
  EXPECT_EQ(S->ExecSQLResultInt(u"SELECT count(*) FROM song WHERE title='Another Version'"), 1);
  EXPECT_EQ(S->ExecSQLResultInt(u"SELECT count(*) FROM song"), SongsBefore + 2) << "the add and the add-new";
  EXPECT_NE(S->ExecSQLResultString(u"SELECT title FROM song WHERE rowid=13"), u"Another Version");
  EXPECT_EQ(ItemTitle(Update), LibTitle14);
  EXPECT_EQ(ItemTitle(UpdateCopy), LibTitle14) << "its later copy too";
  EXPECT_TRUE(Main->Modified());
  EXPECT_TRUE(Shown.empty());
}

// PowerPoint items missing from the library: one whose file is there is brought in, one whose
// file has gone yields no library row and is reported.
TEST_F(ScheduleCheck, APowerPointItemThatCannotBeImportedIsReported) {
  const std::string Dir = lmrtest::MakeTempDir("schedule-check-ppt");
  lmrtest::WriteFileBytes(Dir + "/Easter Service.pptx", "PK\x03\x04 slides");
  lmrtest::WriteFileBytes(Dir + "/Harvest.pptx", "PK\x03\x04 other slides");
  Main->AddFilesFromList({S16(Dir + "/Easter Service.pptx"), S16(Dir + "/Harvest.pptx")});
  std::filesystem::remove(Dir + "/Harvest.pptx");
  ASSERT_EQ(MainDB().ExecSQLResultInt(SQLFormat(u"SELECT count(*) FROM presentation WHERE presentation_type=%d",
                                                {int32_t(ptPowerPoint)})),
            2);
  ASSERT_TRUE(Open(false));
  ASSERT_EQ(Form->Selector->GetCount(), 2);
  for (const TRow& R : Rows()) EXPECT_EQ(R.Flag, scfAdd);
  Form->Button_ImportClick(nullptr);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Msg, u"Error importing PowerPoint file <Harvest>. Please verify the file is not being used.");
  EXPECT_EQ(Shown[0].Type, mtWarning);
  std::unique_ptr<TkvSQLDB> Lib = Library(false);
  EXPECT_EQ(Lib->ExecSQLResultInt(u"SELECT count(*) FROM file_item WHERE filename LIKE 'Easter Service%'"), 1);
  EXPECT_EQ(Lib->ExecSQLResultInt(u"SELECT count(*) FROM file_item WHERE filename LIKE 'Harvest%'"), 0);
}

// The dialog with a replace, an add and an unticked row, in test-output/schedule/schedule-check.png.
TEST_F(ScheduleCheck, ThePicture) {
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  const int64_t A = AddSong(15), B = AddSong(16), C = AddSong(17);
  SetItem(A, u"layout_revision=2");
  SetItem(B, u"presentation_uid='ELSEWHERE'");
  SetItem(C, u"layout_revision=2");
  {
    ASSERT_TRUE(Open(false));
    Form->Selector->SelectCheckBox(RowOf(C), false);
    Form->Show();
    Form->Selector->RefreshDataInline(nullptr);
    Form->Selector->UpdateLayoutFull();
    Form->PaintRects({TRectF(0, 0, 720, 560)});
    ASSERT_NE(Form->Buffer(), nullptr);
    std::filesystem::create_directories("test-output/schedule");
    Form->Buffer()->SaveToFile(u"test-output/schedule/schedule-check.png");
    Form.reset();
  }
  lmrtest::FreeKitStyles(Kit, Controls);
}

}  // namespace
