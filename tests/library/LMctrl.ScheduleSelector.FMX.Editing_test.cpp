// The schedule list's editing on a new schedule: where a drag lands (the drag index turned
// into an item and slide, the drop target by index and by row id, the room made for the drop),
// the files an outside drag offers, the selected and dragged types, an item row removed for
// its rewrite, a PowerPoint file as a not-ready item, and another package appended.
#include "LMctrl.ScheduleSelector.FMX.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "KV.FileUtils.h"
#include "KV.Forms.FMX.h"
#include "KVctrl.PopupEdit.FMX.h"
#include "LM.PresentationsFile.h"
#include "LM.SlideElementImage.h"
#include "ScheduleEditFixture.h"
#include "System.Thread.h"
#include "System.UITypes.h"

namespace {

using namespace schedtest;

// --- drop positions --------------------------------------------------------------------------

class ScheduleDrop : public ScheduleEdit {
 protected:
  void SetUp() override {
    ScheduleEdit::SetUp();
    A = AddItem(ptPresentation, u"A", 2, 0);
    B = AddItem(ptPresentation, u"B", 2, 1);
    C = AddItem(ptPresentation, u"C", 1, 2);
    Refresh();
    SA = SlidesOf(A);
    SB = SlidesOf(B);
    ASSERT_EQ(S->GetCount(), 8);  // A A0 A1 B B0 B1 C C0
  }
  int64_t A = 0, B = 0, C = 0;
  std::vector<int64_t> SA, SB;
};

// Each drag position through the three answers, and the room a drop of one item or two
// slides makes there; the row-id form is fed with what the drag index names.
TEST_F(ScheduleDrop, TheDragIndexTheTargetAndTheRoomAgree) {
  struct TTarget {
    int64_t Pres, Slide;
    int32_t RecType, Order;
  };
  struct TCase {
    const char* Name;
    int32_t Row;
    float Y, X;
    TDropMode Mode;
    int32_t DragIndex;
    int64_t InfoPres, InfoSlide;  // DragIndexToPresInfo
    TTarget ByIndex, ByRowID;
    std::vector<int64_t> ItemOrders, SlideOrdersOfB;  // after PrepareDropTarget(1 item, 2 slides)
  };
  const std::vector<TCase> Cases = {
      {"before B", 4, 0.1f, 100, dmNew, 4, B, 0, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 2, 3}, {0, 1}},
      {"after the last row", 9, 0, 100, dmNew, 9, 0, 0, {0, 0, 0, 3}, {0, 0, 0, 3}, {0, 1, 2}, {0, 1}},
      {"into B before its second slide",
       6,
       0.3f,
       100,
       dmNode,
       6,
       B,
       SB[1],
       {B, 0, 1, 1},
       {B, 0, 1, 1},
       {0, 1, 2},
       {0, 3}},
      {"into B after its last slide", 6, 0.9f, 100, dmNode, 7, B, 0, {B, 0, 1, 2}, {B, 0, 1, 2}, {0, 1, 2}, {0, 1}},
      {"into A at its top", 1, 0.9f, 100, dmNode, 2, A, SA[0], {A, 0, 1, 0}, {A, 0, 1, 0}, {0, 1, 2}, {0, 1}},
      {"onto B", 4, 0.5f, 100, dmOver, 4, B, 0, {B, 0, 0, 1}, {B, 0, 0, 1}, {0, 1, 2}, {0, 1}},
      {"onto A's second slide",
       3,
       0.5f,
       100,
       dmOver,
       3,
       A,
       SA[1],
       {A, SA[1], 1, 1},
       {A, SA[1], 1, 1},
       {0, 1, 2},
       {0, 1}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    DragAt(C.Row, C.Y, C.Mode, C.X);
    ASSERT_EQ(S->DragIndex(), C.DragIndex);
    int64_t Pres = -1, Slide = -1;
    S->DragIndexToPresInfo(S->DragIndex(), Pres, Slide);
    EXPECT_EQ(Pres, C.InfoPres);
    EXPECT_EQ(Slide, C.InfoSlide);
    TTarget T{-1, -1, -1, -1};
    S->GetDropTarget(S->DragIndex(), T.Pres, T.Slide, T.RecType, T.Order);
    EXPECT_EQ(T.Pres, C.ByIndex.Pres);
    EXPECT_EQ(T.Slide, C.ByIndex.Slide);
    EXPECT_EQ(T.RecType, C.ByIndex.RecType);
    EXPECT_EQ(T.Order, C.ByIndex.Order);
    TTarget R{-1, -1, -1, -1};
    ASSERT_TRUE(S->GetDropTargetByRowID(Pres, Slide, R.Pres, R.Slide, R.RecType, R.Order));
    EXPECT_EQ(R.Pres, C.ByRowID.Pres);
    EXPECT_EQ(R.Slide, C.ByRowID.Slide);
    EXPECT_EQ(R.RecType, C.ByRowID.RecType);
    EXPECT_EQ(R.Order, C.ByRowID.Order);

    S->SetModified(false);
    DB().BeginTransactionImmediate();
    S->PrepareDropTarget(DB(), S->DragIndex(), 1, 2, T.Pres, T.Slide, T.RecType, T.Order);
    EXPECT_TRUE(S->Modified());
    EXPECT_EQ(Ints(SQLFormat(u"SELECT order_index FROM presentation WHERE rowid IN (%d, %d, %d) ORDER BY rowid",
                             {A, B, this->C})),
              C.ItemOrders);
    EXPECT_EQ(Ints(SQLFormat(u"SELECT order_index FROM slide WHERE presentation_id=%d ORDER BY rowid", {B})),
              C.SlideOrdersOfB);
    DB().Rollback();
  }
}

// The row-id form refuses a slide for a new item and a drop into or onto nothing; an empty
// list answers the end of the schedule.
TEST_F(ScheduleDrop, RefusalsAndTheEmptyList) {
  int64_t T = -1, TS = -1;
  int32_t RecType = -1, Order = -1;
  DragAt(4, 0.1f, dmNew);
  EXPECT_FALSE(S->GetDropTargetByRowID(B, SB[0], T, TS, RecType, Order));
  EXPECT_TRUE(S->GetDropTargetByRowID(0, 0, T, TS, RecType, Order));
  EXPECT_EQ(Order, 3);
  DragAt(4, 0.5f, dmOver);
  EXPECT_FALSE(S->GetDropTargetByRowID(0, 0, T, TS, RecType, Order));
  EXPECT_FALSE(S->GetDropTargetByRowID(B, SA[0], T, TS, RecType, Order)) << "a slide of another item";
  DB().BeginTransactionImmediate();
  EXPECT_FALSE(S->PrepareDropTargetByRowID(DB(), 1, 1, 0, 0, T, TS, RecType, Order));
  DB().Rollback();

  ASSERT_TRUE(S->CreateNewSchedule());
  Refresh();
  ASSERT_EQ(S->GetCount(), 0);
  int64_t Pres = -1, Slide = -1;
  S->DragIndexToPresInfo(1, Pres, Slide);
  EXPECT_EQ(Pres, 0);
  EXPECT_EQ(Slide, 0);
  S->GetDropTarget(1, Pres, Slide, RecType, Order);
  EXPECT_EQ(Pres, 0);
  EXPECT_EQ(RecType, 0);
  EXPECT_EQ(Order, 0);
}

// The order index comes back; nothing is renumbered and the item's slides go with it.
TEST_F(ScheduleDrop, DeletePresentationRowLeavesTheGap) {
  DB().BeginTransactionImmediate();
  EXPECT_EQ(S->DeletePresentationRow(DB(), B), 1);
  DB().Commit();
  EXPECT_EQ(Items(), (std::vector<int64_t>{A, C}));
  EXPECT_EQ(ItemOrders(), (std::vector<int64_t>{0, 2}));
  EXPECT_TRUE(SlidesOf(B).empty());
}

// An outside drag offers copy at its first file of a kind the schedule takes; a drag inside
// the program keeps what the list's drop position decided.
TEST_F(ScheduleDrop, OutsideDragsOfferCopyForScheduleFiles) {
  const struct {
    std::vector<String> Files;
    bool Copy;
  } Cases[] = {
      {{u"/media/a.lms"}, true},
      {{u"/media/a.txt"}, false},
      {{u"/m/notes.txt", u"/m/clip.mp4"}, true},
      {{u"/m/talk.pptx"}, true},
      {{u"/m/deck.lmpx"}, true},
      {{u"/m/SUNDAY.LMSX"}, true},
      {{u"/m/photo.jpg"}, true},
      {{u"/m/song.mp3"}, true},
      {{u"/m/readme"}, false},
      {{}, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Files.empty() ? std::string("no files") : UTF16ToUTF8(C.Files.back()));
    S->OnDragOverEx = [](TObject*, const TDragObject&, const TPointF&, int32_t, bool& New, bool&, bool&) {
      New = true;
    };
    TDragObject Data;
    Data.Files = C.Files;
    const TRectF R = S->GetItemRect(4);
    TDragOperation Op = TDragOperation::Copy;
    S->DragEnter(Data, R.TopLeft());
    S->DragOver(Data, TPointF(100, R.Top + 2), Op);
    EXPECT_EQ(Op, C.Copy ? TDragOperation::Copy : TDragOperation::None);
  }
  TDragObject Inside;
  Inside.Source = S.get();
  Inside.Files = {u"/m/a.txt"};
  TDragOperation Op = TDragOperation::None;
  S->DragOver(Inside, TPointF(100, S->GetItemRect(4).Top + 2), Op);
  EXPECT_EQ(Op, TDragOperation::Copy) << "between items, as the list decided";
}

// Each item's type once; the drop-into answers by what is selected and where it goes.
TEST_F(ScheduleEdit, SelectedTypesAndDropIntoAnswers) {
  const int64_t Song = AddItem(ptSong, u"Song", 3, 0);
  const int64_t Video = AddItem(ptVideo, u"Video", 1, 1);
  const int64_t Talk = AddItem(ptPresentation, u"Talk", 2, 2);
  Refresh();
  const std::vector<int64_t> SS = SlidesOf(Song), ST = SlidesOf(Talk);
  SelectOnly({SlideRow(SS[0]), SlideRow(SS[2])});
  EXPECT_EQ(S->SelectedTypes(), TkvPresentationTypes{ptSong});

  const struct {
    const char* Name;
    std::vector<int64_t> Rows;
    int64_t Dst;
    TkvPresentationTypes Types;
    bool CanDropNode, NeedKeyValidation, PresSelected;
  } Cases[] = {
      {"two items elsewhere", {Song, Video}, Talk, TkvPresentationTypes{ptSong, ptVideo}, true, true, true},
      {"an item into itself", {Song, Talk}, Talk, TkvPresentationTypes{ptSong, ptPresentation}, false, true, true},
      {"slides within their item",
       {SlideRow(ST[0]), SlideRow(ST[1])},
       Talk,
       TkvPresentationTypes{ptPresentation},
       true,
       false,
       false},
      {"slides into another item", {SlideRow(SS[1])}, Talk, TkvPresentationTypes{ptSong}, false, true, false},
      {"nothing", {}, Talk, TkvPresentationTypes{}, true, true, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    bool CanDropNode = false, NeedKeyValidation = false, PresSelected = true;
    const auto Rows = ListOf(C.Rows);
    EXPECT_EQ(S->GetSelectedTypes(Rows.get(), C.Dst, CanDropNode, NeedKeyValidation, PresSelected), C.Types);
    EXPECT_EQ(CanDropNode, C.CanDropNode);
    EXPECT_EQ(NeedKeyValidation, C.NeedKeyValidation);
    EXPECT_EQ(PresSelected, C.PresSelected);
  }

  DragAt(IndexOf(Talk), 0.5f, dmOver);
  EXPECT_EQ(S->DragDropType(), ptPresentation);
  DragAt(IndexOf(Video), 0.1f, dmNew);
  EXPECT_EQ(S->DragDropType(), ptNone) << "a new item has no type yet";
}

// The PowerPoint item: not ready, titled by the file, one slide with the hidden full-size
// "POWERPOINT" element whose foreground is the file with its SHA-256 hash.
TEST_F(ScheduleEdit, APowerPointFileBecomesANotReadyItem) {
  const int64_t A = AddItem(ptPresentation, u"A", 1, 0);
  const int64_t B = AddItem(ptPresentation, u"B", 1, 1);
  const std::string Dir = lmrtest::MakeTempDir("pptx");
  const std::string Path = Dir + "/Harvest Talk.pptx";
  std::ofstream(Path) << "not really a slide show";
  DB().BeginTransactionImmediate();
  DB().ExecSQL(u"UPDATE presentation SET order_index=order_index+1 WHERE group_level=0 AND order_index >= 1");
  ASSERT_TRUE(S->AddPowerPointFile(DB(), UTF8ToUTF16(Path), 1));
  DB().Commit();
  ASSERT_EQ(Items().size(), 3u);
  const int64_t P = Items()[1];
  EXPECT_EQ(Items().front(), A);
  EXPECT_EQ(Items().back(), B);
  EXPECT_EQ(Titles()[1], u"Harvest Talk");
  EXPECT_EQ(DB().ExecSQLResultInt(SQLFormat(u"SELECT ready FROM presentation WHERE rowid=%d", {P})), 0);
  EXPECT_EQ(DB().ExecSQLResultInt(SQLFormat(u"SELECT presentation_type FROM presentation WHERE rowid=%d", {P})),
            ptPowerPoint);
  std::unique_ptr<TkvPresentation> Item = S->LoadFromScheduleDB(P);
  ASSERT_NE(Item, nullptr);
  EXPECT_FALSE(Item->Ready());
  ASSERT_EQ(Item->SlideCount(), 1);
  TkvSlideElement* E = Item->Slides(0)->FindElementByUID(u"POWERPOINT");
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(E->ElementType(), etPowerPoint);
  EXPECT_TRUE(E->Hidden());
  EXPECT_EQ(E->X(), 0);
  EXPECT_EQ(E->Y(), 0);
  EXPECT_EQ(E->Width(), 1);
  EXPECT_EQ(E->Height(), 1);
  EXPECT_TRUE(E->MasterOverrides().Contains(mofForeground));
  auto* File = dynamic_cast<TkvImageResource*>(E->ForegroundPainter()->Resource());
  ASSERT_NE(File, nullptr);
  String Hash;
  ASSERT_TRUE(HashFile(2, UTF8ToUTF16(Path), Hash));
  EXPECT_EQ(File->FileHash(), Hash);
  EXPECT_EQ(Hash.size(), 64u);
}

// A package's items go in at the order index with room made; a file that is no package is
// refused with the schedule's rows unchanged; the extracted copy never stays.
TEST_F(ScheduleEdit, AnotherPackageIsAppendedOrRefused) {
  AddItem(ptPresentation, u"Call", 1, 0);
  AddItem(ptPresentation, u"Psalm", 2, 1);
  ASSERT_TRUE(S->SaveScheduleAs(UTF8ToUTF16(lmrtest::MakeTempDir("pkg") + "/evening.lmsx"), false));
  const String Package = S->FileName();
  ASSERT_TRUE(S->CreateNewSchedule());
  AddItem(ptPresentation, u"Welcome", 1, 0);
  AddItem(ptPresentation, u"Sending", 1, 1);
  Refresh();
  const String Imports = IncludeTrailingPathDelimiter(FM->TempPath()) + u"pcImport";
  const auto ImportFolders = [&] {
    size_t N = 0;
    if (DirectoryExists(Imports))
      for ([[maybe_unused]] const auto& E : std::filesystem::directory_iterator(UTF16ToUTF8(Imports))) ++N;
    return N;
  };

  DB().BeginTransactionImmediate();
  EXPECT_EQ(S->AppendScheduleFile(DB(), Package, 1), 2);
  DB().Commit();
  EXPECT_EQ(Titles(), (std::vector<String>{u"Welcome", u"Call", u"Psalm", u"Sending"}));
  EXPECT_EQ(ItemOrders(), (std::vector<int64_t>{0, 1, 2, 3}));
  EXPECT_EQ(SlidesOf(Items()[2]).size(), 2u);
  EXPECT_EQ(ImportFolders(), 0u);

  const std::string Bad = lmrtest::MakeTempDir("bad") + "/broken.lmsx";
  std::ofstream(Bad) << "PK but not a zip";
  Shown.clear();
  DB().BeginTransactionImmediate();
  EXPECT_EQ(S->AppendScheduleFile(DB(), UTF8ToUTF16(Bad), 1), 0);
  DB().Commit();
  EXPECT_EQ(Titles(), (std::vector<String>{u"Welcome", u"Call", u"Psalm", u"Sending"}));
  EXPECT_EQ(ItemOrders(), (std::vector<int64_t>{0, 1, 2, 3}));
  EXPECT_FALSE(Shown.empty()) << "the refusal is reported";
  EXPECT_EQ(ImportFolders(), 0u);
  EXPECT_TRUE(S->Active());
}

// The update from the libraries over the selection (items, and slides standing for their items,
// of a song and a presentation) writes nothing: the rows, their revisions and order, the
// selection and the modified flag are as before; without a schedule it does nothing.
TEST_F(ScheduleEdit, TheUpdateFromTheLibrariesLeavesTheScheduleAsItWas) {
  const int64_t Song = AddItem(ptSong, u"Amazing grace", 2, 0);
  const int64_t Pres = AddItem(ptPresentation, u"Welcome", 2, 1);
  const int64_t Other = AddItem(ptPresentation, u"Offering", 1, 2);
  Refresh();
  S->SetModified(false);
  const std::vector<String> Revs = {RevUID(Song), RevUID(Pres), RevUID(Other)};
  const std::vector<int64_t> SongSlides = SlidesOf(Song), PresSlides = SlidesOf(Pres);
  const auto SelectedRows = [&] {
    std::vector<int64_t> R;
    for (int32_t I = 1; I <= S->GetCount(); ++I)
      if (S->GetSelected(I)) R.push_back(DS().GetRowID(I));
    return R;
  };
  const struct {
    const char* Name;
    std::vector<int64_t> Rows;
  } Cases[] = {
      {"an item", {Pres}},
      {"two slides of one song", {SlideRow(SongSlides[0]), SlideRow(SongSlides[1])}},
      {"a slide and another item", {SlideRow(PresSlides[1]), Other}},
      {"nothing", {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    SelectOnly(C.Rows);
    if (C.Rows.empty()) S->SetSelectedIndex(0);
    const std::vector<int64_t> Before = Items();
    S->UpdateSelectedFromResource();
    EXPECT_EQ(Items(), Before);
    EXPECT_EQ(Titles(), (std::vector<String>{u"Amazing grace", u"Welcome", u"Offering"}));
    EXPECT_EQ((std::vector<String>{RevUID(Song), RevUID(Pres), RevUID(Other)}), Revs);
    EXPECT_EQ(SlidesOf(Song), SongSlides);
    EXPECT_EQ(SlidesOf(Pres), PresSlides);
    // Kept through the refresh; with nothing selected, the refresh selects the first row (as
    // every refresh of the list does).
    EXPECT_EQ(SelectedRows(), C.Rows.empty() ? std::vector<int64_t>{DS().GetRowID(1)} : C.Rows);
    EXPECT_FALSE(S->Modified());
    EXPECT_TRUE(Shown.empty());
  }
  ASSERT_TRUE(S->CloseSchedule());
  S->UpdateSelectedFromResource();
  EXPECT_FALSE(S->Active());
}

// A title edited in place through the list in a shown form: the typed title is the item's row's
// and the schedule is marked modified; an edit given up changes neither; a field the row kind
// has no box for starts no editor.
TEST_F(ScheduleEdit, ATitleEditedInPlaceReachesTheItemAndMarksTheScheduleModified) {
  RegisterKVPopupEditClasses();
  RegisterKVFormsClasses();
  AddItem(ptPresentation, u"Welcome", 1, 0);
  AddItem(ptPresentation, u"Offering", 1, 1);
  std::unique_ptr<TkvForm> Form(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
  Form->SetBoundsF(100, 100, 420, 700);
  S->SetParent(Form.get());
  Refresh();
  S->SetModified(false);
  Form->Show();
  const auto Pump = [] {
    while (CheckSynchronize(0)) {
    }
  };
  const auto Press = [](TCommonCustomForm* F, const String& Text, uint16_t Last) {
    for (char16_t C : Text) {
      uint16_t Key = 0;
      char16_t Ch = C;
      F->KeyDown(Key, Ch, {});
    }
    uint16_t Key = Last;
    char16_t Ch = 0;
    F->KeyDown(Key, Ch, {});
  };
  // Edits Field of row Index; Act runs on the editor when it shows. True when it showed.
  const auto Edit = [&](const String& Field, int32_t Index,
                        const std::function<void(TkvPopupEdit*, TCommonCustomForm*)>& Act) {
    bool Shown = false;
    Platform.Windows->OnModalStart = [&](TCommonCustomForm* F, const std::vector<TCommonCustomForm*>&) {
      TThread::ForceQueue(nullptr, [&, F] {
        if (TkvPopupEdit* P = S->EditDataPopup()) {
          Shown = true;
          Act(P, F);
        }
      });
    };
    S->EditFieldAtIndex(Field, Index);
    Platform.Windows->OnModalStart = nullptr;
    Pump();
    return Shown;
  };
  ASSERT_EQ(DS().GetRecType(1), 0) << "row 1 is the first item";
  EXPECT_TRUE(Edit(u"title", 1, [&](TkvPopupEdit* P, TCommonCustomForm* F) {
    P->SetText(u"Morning welcome");
    Press(F, u"", vkEscape);
  }));
  EXPECT_EQ(Titles(), (std::vector<String>{u"Welcome", u"Offering"}));
  EXPECT_FALSE(S->Modified()) << "an edit given up";
  EXPECT_FALSE(Edit(u"no such box", 1, [](TkvPopupEdit*, TCommonCustomForm*) {}));
  EXPECT_FALSE(S->Modified());
  EXPECT_TRUE(Edit(u"title", 1, [&](TkvPopupEdit* P, TCommonCustomForm* F) {
    P->SetText(u"Morning welcome");
    Press(F, u"", vkReturn);
  }));
  EXPECT_EQ(Titles(), (std::vector<String>{u"Morning welcome", u"Offering"}));
  EXPECT_TRUE(S->Modified());
  TkvPopupForm::CloseActivePopups(nullptr, false, false);
  Pump();
  S->SetParent(nullptr);
  Form.reset();
  Pump();
}

}  // namespace
