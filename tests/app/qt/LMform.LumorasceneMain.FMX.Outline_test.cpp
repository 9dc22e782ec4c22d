// The main window's live and preview outline views under the Qt host, on a fresh root with real
// databases and the profile's output windows. The outline editor is a scripted double of its
// front: it holds the presentation it is given, moves its current slide as the editor does
// (the presentation's current slide number follows), and raises the editor's events when the
// test says so; it records the drops the window asks of it.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "FMX.TabControl.h"
#include "GoLiveFixture.h"
#include "KV.SQLDB.h"
#include "LM.Options.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.OutlineEdit.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMframe.OutlineView.FMX.h"
#include "System.Actions.h"
#include "TestRoot.h"

namespace {

using lmrtest::RunUntil;

class TScriptedOutlineEdit : public TkvOutlineEdit {
 public:
  struct TCall {
    String What;
    TObject* Source;
    int32_t Index;
    TkvPresentation* GlobalTheme;
  };

  explicit TScriptedOutlineEdit(TComponent* AOwner) : TkvOutlineEdit(AOwner) {
    SetCanFocus(true);
    SetHitTest(true);
  }

  bool SelectorMode() const override { return FSelectorMode; }
  void SetSelectorMode(bool Value) override { FSelectorMode = Value; }
  bool NoSelectionValid() const override { return FNoSelectionValid; }
  void SetNoSelectionValid(bool Value) override { FNoSelectionValid = Value; }
  bool MultiSelect() const override { return FMultiSelect; }
  void SetMultiSelect(bool Value) override { FMultiSelect = Value; }
  bool CanDragAndDelete() const override { return FCanDragAndDelete; }
  void SetCanDragAndDelete(bool Value) override { FCanDragAndDelete = Value; }
  void UpdatePresentation(TkvPresentation* Presentation, bool) override {
    FPresentation = Presentation;
    FSelectedIndex = Presentation && Presentation->SlideCount() > 0 ? 1 : 0;
    FSelectedCount = FSelectedIndex > 0 ? 1 : 0;
  }
  int32_t ActiveSlideIndex() const override { return FSelectedIndex - 1; }
  void SetActiveSlideIndex(int32_t Value) override {
    if (FPresentation && Value >= 0 && Value < FPresentation->SlideCount()) FSelectedIndex = Value + 1;
  }
  TkvPresentation* Presentation() const override { return FPresentation; }
  int32_t SelectedIndex() const override { return FSelectedIndex; }
  int32_t SelectedCount() const override { return FSelectedCount; }
  String GetSlideUID(int32_t SlideIndex) const override {
    return FPresentation && SlideIndex >= 0 && SlideIndex < FPresentation->SlideCount()
               ? FPresentation->Slides(SlideIndex)->UID()
               : String();
  }
  int32_t DragIndex() const override { return FDragIndex; }
  bool DropNew() const override { return FDropNew; }
  void ClearDragStuff() override { ++Cleared; }
  bool AddMedia(TkvFileSelector* S, int32_t Index) override { return Record(u"AddMedia", S, Index); }
  bool AddTheme(TkvPresentationSelector* S, int32_t Index) override { return Record(u"AddTheme", S, Index); }
  bool AddSongsFromSelector(TkvSongSelector* S, int32_t Index) override { return Record(u"AddSongs", S, Index); }
  bool AddScripture(TkvScriptureSelector* S, int32_t Index, TkvPresentation* GlobalTheme) override {
    return Record(u"AddScripture", S, Index, GlobalTheme);
  }
  bool AddPresentationFromSelector(TkvPresentationSelector* S, int32_t Index) override {
    return Record(u"AddPresentation", S, Index);
  }
  bool MoveSelectedItems(int32_t Index) override { return Record(u"Move", this, Index); }

  // --- What the operator does ---
  // Moves to the 1-based slide Number with Count slides selected.
  void MoveTo(int32_t Number, int32_t Count = 1) {
    FSelectedIndex = Number;
    FSelectedCount = Count;
    if (FPresentation) FPresentation->SetCurrentSlideNumLow(std::max(Number, 1));
    if (OnActiveSlideChange) OnActiveSlideChange(this);
  }
  void Edited() {
    if (OnShowChanged) OnShowChanged(this);
  }
  void DoubleClick(int32_t Count) {
    FSelectedCount = Count;
    if (OnDblClick) OnDblClick(this);
  }
  struct TAnswer {
    bool New = false, Over = false;
    bool operator==(const TAnswer&) const = default;
  };
  TAnswer DragOverSlide(const TDragObject& Data, int32_t Index) {
    TAnswer A;
    if (OnDragOverEx) OnDragOverEx(this, Data, TPointF(), Index, A.New, A.Over);
    return A;
  }
  void Drop(const TDragObject& Data, int32_t Index, bool New) {
    FDragIndex = Index;
    FDropNew = New;
    if (OnDragDrop) OnDragDrop(this, Data, TPointF());
  }

  std::vector<TCall> Calls;
  int32_t Cleared = 0;

 private:
  bool Record(const String& What, TObject* Source, int32_t Index, TkvPresentation* GlobalTheme = nullptr) {
    Calls.push_back({What, Source, Index, GlobalTheme});
    return true;
  }
  bool FSelectorMode = false;
  bool FNoSelectionValid = false;
  bool FMultiSelect = false;
  bool FCanDragAndDelete = false;
  TkvPresentation* FPresentation = nullptr;
  int32_t FSelectedIndex = 0;
  int32_t FSelectedCount = 0;
  int32_t FDragIndex = -1;
  bool FDropNew = false;
};

void SetMode(TkvInterfaceMode Mode) {
  TkvPropertySet* U = TlmOptionsBase::ChildOf(*GetOptions()->UserSettings(), u"User_Settings");
  U->SetPropertyValue(u"InterfaceMode", dtInt, int32_t(Mode));
  U->SetPropertyValue(u"ContiguousScheduleEnabled", dtBoolean, false);
}

TDragObject From(TObject* Source) {
  TDragObject D;
  D.Source = Source;
  return D;
}

// The shown window in an interface mode, its outline editors the scripted double.
class MainWindowOutline : public lmrtest::GoLiveTest {
 protected:
  explicit MainWindowOutline(TkvInterfaceMode Mode = imSideBySide) : FMode(Mode) {}
  void SetUp() override {
    SetMode(FMode);
    TkvOutlineEdit::RegisterDefaultCreateMethod(
        [](TComponent* AOwner) -> TkvOutlineEdit* { return new TScriptedOutlineEdit(AOwner); });
    lmrtest::GoLiveTest::SetUp();
    W = Shown(Form);
    ASSERT_EQ(Form->InterfaceMode(), FMode);
    Form->Frame_ResourcePreview->WantPresentationWin();
  }
  void TearDown() override {
    if (Form && Form->ScheduleSelector->Active()) Form->ScheduleSelector->SetModified(false);
    // The editors let go of the test's presentations before those are freed.
    if (Form) {
      LiveEdit()->UpdatePresentation(nullptr, false);
      PrevEdit()->UpdatePresentation(nullptr, false);
    }
    lmrtest::GoLiveTest::TearDown();
    TkvOutlineEdit::RegisterDefaultCreateMethod(nullptr);
    SetMode(imSideBySide);
  }
  TScriptedOutlineEdit* LiveEdit() {
    return static_cast<TScriptedOutlineEdit*>(Form->Frame_LiveOutlineView->OutlineEdit);
  }
  TScriptedOutlineEdit* PrevEdit() {
    return static_cast<TScriptedOutlineEdit*>(Form->Frame_PrevOutlineView->OutlineEdit);
  }
  // The outline page of the live or the preview side shows, and its editor has the focus.
  bool FocusOutline(bool Live) {
    (Live ? Form->TabControl_LiveSelector : Form->TabControl_PreviewSelector)->SetTabIndex(0);
    TControl* E = Live ? LiveEdit() : PrevEdit();
    E->SetFocus();
    return RunUntil([&] { return E->IsFocused(); });
  }
  bool Focus(TControl* C) {
    C->SetFocus();
    return RunUntil([&] { return C->IsFocused(); });
  }
  static int32_t SlideNo(TkvShowController* C) { return C && C->CurrentSlide() ? C->CurrentSlide()->SlideNo() : 0; }
  // A song theme of the theme library selected in the theme list; with AsImage its row is a
  // picture item of the library instead (the list showing the library's pictures).
  void SelectTheme(bool AsImage = false) {
    const int64_t Row = AddSongTheme(AsImage ? u"Picture Item" : u"Outline Theme");
    ASSERT_GT(Row, 0);
    if (AsImage)
      Themes()->ExecSQL(
          SQLFormat(u"UPDATE file_item SET presentation_type=%d WHERE rowid=%d", {int32_t(ptImage), Row}));
    TkvPresentationSelector* T = Form->ThemeSelector;
    T->SetLibraryID(AsImage ? ptImage : ptSongTheme);
    T->RefreshDataInline(nullptr);
    ASSERT_TRUE(RunUntil([&] { return T->DataSource()->GetIndex(Row) > 0; }));
    T->SetSelectedIndex(T->DataSource()->GetIndex(Row));
    const TkvPresentationType Want = AsImage ? ptImage : ptSongTheme;
    ASSERT_TRUE(RunUntil([&] { return T->SelectedPresentationType() == Want; }));
  }
  // A new schedule holding Song, selected, not modified; its item's row id.
  int64_t ScheduleWith(TkvPresentation* Song) {
    TkvScheduleSelector* S = Form->ScheduleSelector;
    EXPECT_TRUE(S->CreateNewSchedule());
    S->SetDropMode(true, false, false);
    S->AddPresentation(Song, 1);
    EXPECT_TRUE(RunUntil([&] { return S->PresentationCount() == 1; }));
    S->SetSelectedIndex(1);
    EXPECT_TRUE(RunUntil([&] { return !S->SelectedPresHash().empty(); }));
    S->SetModified(false);
    return S->GetPresentationRowID(1);
  }
  String ItemTitle(int64_t PresRowID) {
    String Title, Ref, Content, Notes;
    int32_t Style = 0;
    EXPECT_TRUE(Form->ScheduleSelector->GetScheduleInfo(PresRowID, 0, Title, Ref, Content, Notes, Style));
    return Title;
  }

  QWidget* W = nullptr;

 private:
  TkvInterfaceMode FMode;
};

class MainWindowStackedOutline : public MainWindowOutline {
 protected:
  MainWindowStackedOutline() : MainWindowOutline(imStacked) {}
};

// --- Moving through the live outline ------------------------------------------------------------

// With nothing live the outline's presentation goes live at the chosen slide; with it live only
// the slide changes; after an edit (another hash) the edited presentation goes live again;
// several selected slides take the preview path and change no output; an editor without the
// focus is not listened to.
TEST_F(MainWindowOutline, MovingThroughTheLiveOutlineSendsSlidesOrThePresentation) {
  TScriptedOutlineEdit* E = LiveEdit();
  TkvPresentation* P = MakeSong(u"Outline Song", 3);
  E->UpdatePresentation(P, false);
  ASSERT_TRUE(FocusOutline(true));
  Live()->ClearPresentations();
  ASSERT_EQ(Live()->CurrentPresentation(), nullptr) << "nothing is live";

  E->MoveTo(2);
  TkvPresentation* Live1 = Live()->CurrentPresentation();
  ASSERT_NE(Live1, nullptr);
  EXPECT_EQ(Live1->UID(), P->UID());
  EXPECT_EQ(SlideNo(Live()), 2);

  E->MoveTo(3);
  EXPECT_EQ(Live()->CurrentPresentation(), Live1) << "the same presentation stays live";
  EXPECT_EQ(SlideNo(Live()), 3);

  P->SetTitle(u"Outline Song (edited)");
  E->MoveTo(1);
  TkvPresentation* Live2 = Live()->CurrentPresentation();
  ASSERT_NE(Live2, Live1) << "the edited presentation went live again";
  EXPECT_EQ(Live2->Title(), u"Outline Song (edited)");
  EXPECT_EQ(SlideNo(Live()), 1);

  E->MoveTo(2, 2);
  EXPECT_EQ(Live()->CurrentPresentation(), Live2);
  EXPECT_EQ(SlideNo(Live()), 1) << "several slides selected change no output";
  EXPECT_EQ(Form->Label_Preview->Text(), u"Preview - Outline Song (edited)") << "the preview path";

  ASSERT_TRUE(Focus(Form->ScheduleSelector));
  E->MoveTo(3);
  EXPECT_EQ(SlideNo(Live()), 1) << "an editor without the focus";
}

// The live outline's keys are the live side's navigation keys; the preview editor's are not
// taken as live keys. A double click with a slide selected posts the command that shows the
// live content again (black off once the message arrives); without a selection nothing.
TEST_F(MainWindowOutline, LiveOutlineKeysAndDoubleClick) {
  TScriptedOutlineEdit* E = LiveEdit();
  Form->GoLivePresentation(MakeSong(u"Keyed Song", 3), false, false, false);
  ASSERT_EQ(SlideNo(Live()), 1);
  uint16_t Key = 39;  // Right
  char16_t Char = 0;
  Form->Frame_LiveOutlineViewOutlineEditKeyDown(PrevEdit(), Key, Char, TShiftState());
  EXPECT_EQ(Key, 39);
  EXPECT_EQ(SlideNo(Live()), 1);
  E->OnKeyDown(E, Key, Char, TShiftState());
  EXPECT_EQ(Key, 0);
  EXPECT_TRUE(RunUntil([&] { return SlideNo(Live()) == 2; }));

  TCustomAction* Black = Form->Action_BackoutLiveOutput;
  Black->SetChecked(true);
  E->DoubleClick(0);
  RunUntil([] { return false; }, 200);
  EXPECT_TRUE(Black->Checked()) << "no slide selected";
  E->DoubleClick(1);
  EXPECT_TRUE(Black->Checked()) << "posted, not run at once";
  EXPECT_TRUE(RunUntil([&] { return !Black->Checked(); }));
}

// --- Drops onto the outlines --------------------------------------------------------------------

// Side by side the live outline takes no drag at all; the preview outline takes songs only in
// the schedule context.
TEST_F(MainWindowOutline, SideBySideTheLiveOutlineRefusesDrops) {
  TkvPresentation* P = MakeSong(u"Target Song", 3);
  LiveEdit()->UpdatePresentation(P, false);
  PrevEdit()->UpdatePresentation(P, false);
  Form->SetGoLiveContext(glcSchedule);
  using TAnswer = TScriptedOutlineEdit::TAnswer;
  EXPECT_EQ(LiveEdit()->DragOverSlide(From(Form->SongSelector), 1), (TAnswer{false, false}));
  EXPECT_EQ(LiveEdit()->DragOverSlide(From(LiveEdit()), 1), (TAnswer{false, false}));
  LiveEdit()->Drop(From(Form->SongSelector), 1, true);
  EXPECT_TRUE(LiveEdit()->Calls.empty());
  EXPECT_EQ(LiveEdit()->Cleared, 0);

  EXPECT_EQ(PrevEdit()->DragOverSlide(From(Form->SongSelector), 1), (TAnswer{true, false}));
  Form->SetGoLiveContext(glcResource);
  EXPECT_EQ(PrevEdit()->DragOverSlide(From(Form->SongSelector), 1), (TAnswer{false, false}));
  EXPECT_EQ(PrevEdit()->DragOverSlide(From(PrevEdit()), 1), (TAnswer{true, false})) << "its own slides move";
  Form->SetGoLiveContext(glcSchedule);
}

// Stacked, the live outline stands for the preview: a song is accepted in the schedule context
// and inserted as new slides, refused under a library preview; each source asks the editor for
// its own insertion at the drop index, the drop's marks are cleared and the editor focused.
TEST_F(MainWindowStackedOutline, TheLiveOutlineTakesDropsBySource) {
  TScriptedOutlineEdit* E = LiveEdit();
  TkvPresentation* P = MakeSong(u"Stacked Song", 3);
  E->UpdatePresentation(P, false);
  Form->TabControl_LiveSelector->SetTabIndex(0);
  using TAnswer = TScriptedOutlineEdit::TAnswer;
  Form->SetGoLiveContext(glcResource);
  EXPECT_EQ(E->DragOverSlide(From(Form->SongSelector), 1), (TAnswer{false, false}));
  Form->SetGoLiveContext(glcSchedule);
  EXPECT_EQ(E->DragOverSlide(From(Form->SongSelector), 1), (TAnswer{true, false}));
  EXPECT_EQ(E->DragOverSlide(From(Form->ToolButton_GoLive), 1), (TAnswer{false, false})) << "no source of items";

  TkvPresentation* LiveTheme = TlmProfileThemes::GetTheme(ptcLive, pttNormal);
  struct TCase {
    const char* What;
    TObject* Source;
    bool New;
    const char16_t* Expected;  // nullptr: nothing asked
  };
  const TCase Cases[] = {
      {"media onto a slide", Form->MediaSelector, false, u"AddMedia"},
      {"a theme onto a slide", Form->ThemeSelector, false, u"AddTheme"},
      {"its own slides between slides", E, true, u"Move"},
      {"its own slides onto a slide", E, false, nullptr},
      {"songs between slides", Form->SongSelector, true, u"AddSongs"},
      {"songs onto a slide", Form->SongSelector, false, nullptr},
      {"scripture between slides", Form->ScriptureSelector, true, u"AddScripture"},
      {"presentations between slides", Form->PresentationSelector, true, u"AddPresentation"},
      {"an unknown source", Form->ToolButton_GoLive, true, nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    E->Calls.clear();
    E->Cleared = 0;
    ASSERT_TRUE(Focus(Form->ScheduleSelector));
    E->Drop(From(C.Source), 2, C.New);
    if (C.Expected) {
      ASSERT_EQ(E->Calls.size(), 1u);
      EXPECT_EQ(E->Calls[0].What, String(C.Expected));
      EXPECT_EQ(E->Calls[0].Source, C.Source);
      EXPECT_EQ(E->Calls[0].Index, 2);
      if (C.Source == Form->ScriptureSelector) {
        EXPECT_EQ(E->Calls[0].GlobalTheme, LiveTheme);
      }
    } else {
      EXPECT_TRUE(E->Calls.empty());
    }
    EXPECT_EQ(E->Cleared, 1);
    EXPECT_TRUE(RunUntil([&] { return E->IsFocused(); }));
  }
  // A drag without a source is no drop.
  E->Cleared = 0;
  E->Drop(TDragObject(), 2, true);
  EXPECT_EQ(E->Cleared, 0);
}

// --- Edits --------------------------------------------------------------------------------------

// Editing in the preview outline in the schedule context writes the item back and marks the
// schedule modified (side by side the resource preview shows the edit); the live outline side
// by side neither writes nor marks it.
TEST_F(MainWindowOutline, EditingThePreviewOutlineMarksTheScheduleModified) {
  TkvScheduleSelector* S = Form->ScheduleSelector;
  const int64_t Item = ScheduleWith(MakeSong(u"Scheduled Song", 3));
  std::unique_ptr<TkvPresentation> Copy = S->LoadFromSchedule(Item, 1);
  ASSERT_NE(Copy, nullptr);
  Copy->SetTitle(u"Scheduled Song (edited)");
  Form->SetGoLiveContext(glcSchedule);

  LiveEdit()->UpdatePresentation(Copy.get(), false);
  ASSERT_TRUE(FocusOutline(true));
  LiveEdit()->Edited();
  EXPECT_FALSE(S->Modified());
  EXPECT_EQ(ItemTitle(Item), u"Scheduled Song");

  PrevEdit()->UpdatePresentation(Copy.get(), false);
  ASSERT_TRUE(FocusOutline(false));
  PrevEdit()->Edited();
  EXPECT_TRUE(S->Modified());
  EXPECT_EQ(ItemTitle(Item), u"Scheduled Song (edited)");
  ASSERT_NE(Form->Frame_ResourcePreview->CurrentPresentation(), nullptr);
  EXPECT_EQ(Form->Frame_ResourcePreview->CurrentPresentation()->Title(), u"Scheduled Song (edited)");
}

// Stacked, editing in the live outline writes the schedule's item back in the schedule context
// (the write itself marks the schedule modified, so the edit is not lost when the schedule
// closes); under a library preview it leaves the schedule alone.
TEST_F(MainWindowStackedOutline, EditingTheLiveOutlineWritesTheItemInTheScheduleContext) {
  TkvScheduleSelector* S = Form->ScheduleSelector;
  const int64_t Item = ScheduleWith(MakeSong(u"Live Item", 3));
  std::unique_ptr<TkvPresentation> Copy = S->LoadFromSchedule(Item, 1);
  ASSERT_NE(Copy, nullptr);
  Copy->SetTitle(u"Live Item (edited)");
  LiveEdit()->UpdatePresentation(Copy.get(), false);
  ASSERT_TRUE(FocusOutline(true));
  Form->SetGoLiveContext(glcResource);
  LiveEdit()->Edited();
  EXPECT_EQ(ItemTitle(Item), u"Live Item");
  EXPECT_FALSE(S->Modified());
  Form->SetGoLiveContext(glcSchedule);
  ASSERT_TRUE(FocusOutline(true));
  LiveEdit()->Edited();
  EXPECT_EQ(ItemTitle(Item), u"Live Item (edited)");
  EXPECT_TRUE(S->Modified());
}

// --- Themes on the resource preview -------------------------------------------------------------

// A song theme dragged onto the preview while it shows a scripture is refused and the drop
// changes nothing; a picture item of the theme list is accepted there; the song theme on a
// song preview is applied to the preview slide list.
TEST_F(MainWindowOutline, ThemesDroppedOnTheResourcePreview) {
  auto* Preview = Form->Frame_ResourcePreview;
  SelectTheme();
  TkvPresentation* Scripture = MakeSong(u"Psalm 23", 2, ptScripture);
  Preview->LoadPresentation(Scripture);
  TkvSlideSelector* L = Form->SlideSelector_Prev;
  Form->TabControl_PreviewSelector->SetTabIndex(1);
  L->LoadFromPresentation(Scripture, nullptr, false);
  ASSERT_NE(L->CurrentPresentation(), nullptr);
  const String Before = TkvPresentationsLoader::PresentationToHash(L->CurrentPresentation());

  TDragOperation Op = TDragOperation::Copy;
  Preview->DragOver(From(Form->ThemeSelector), TPointF(10, 10), Op);
  EXPECT_EQ(Op, TDragOperation::None) << "a song theme on a scripture";
  Preview->DragDrop(From(Form->ThemeSelector), TPointF(10, 10));
  EXPECT_EQ(TkvPresentationsLoader::PresentationToHash(L->CurrentPresentation()), Before);
  Op = TDragOperation::Copy;
  Preview->DragOver(From(Form->SongSelector), TPointF(10, 10), Op);
  EXPECT_EQ(Op, TDragOperation::None) << "only the theme list's items";

  TkvPresentation* Song = MakeSong(u"Themed Song", 2);
  Preview->LoadPresentation(Song);
  L->LoadFromPresentation(Song, nullptr, false);
  L->SetSelectedIndex(1);
  const String SongBefore = TkvPresentationsLoader::PresentationToHash(L->CurrentPresentation());
  Op = TDragOperation::None;
  Preview->DragOver(From(Form->ThemeSelector), TPointF(10, 10), Op);
  EXPECT_NE(Op, TDragOperation::None);
  Preview->DragDrop(From(Form->ThemeSelector), TPointF(10, 10));
  EXPECT_NE(TkvPresentationsLoader::PresentationToHash(L->CurrentPresentation()), SongBefore) << "the theme applied";
  EXPECT_TRUE(RunUntil([&] { return L->IsFocused(); }));

  // On the outline page the preview editor is asked, for every slide.
  Form->TabControl_PreviewSelector->SetTabIndex(0);
  Preview->DragDrop(From(Form->ThemeSelector), TPointF(10, 10));
  ASSERT_EQ(PrevEdit()->Calls.size(), 1u);
  EXPECT_EQ(PrevEdit()->Calls[0].What, u"AddTheme");
  EXPECT_EQ(PrevEdit()->Calls[0].Index, -1);

  Preview->LoadPresentation(Scripture);
  SelectTheme(true);
  Op = TDragOperation::None;
  Preview->DragOver(From(Form->ThemeSelector), TPointF(10, 10), Op);
  EXPECT_NE(Op, TDragOperation::None) << "a picture on a scripture";
}

// The theme list's double click: side by side the theme goes to the preview slide list when it
// suits what the resource preview shows; without a selection, or on a scripture, nothing.
TEST_F(MainWindowOutline, ApplyingTheSelectedThemeSideBySide) {
  auto* Preview = Form->Frame_ResourcePreview;
  TkvSlideSelector* L = Form->SlideSelector_Prev;
  Form->TabControl_PreviewSelector->SetTabIndex(1);
  TkvPresentation* Song = MakeSong(u"Applied Song", 2);
  Preview->LoadPresentation(Song);
  L->LoadFromPresentation(Song, nullptr, false);
  L->SetSelectedIndex(1);
  const String Before = TkvPresentationsLoader::PresentationToHash(L->CurrentPresentation());
  Form->ThemeSelector->SetSelectedIndex(0);
  Form->ApplyThemeFromSelector(Form->ThemeSelector);
  EXPECT_EQ(TkvPresentationsLoader::PresentationToHash(L->CurrentPresentation()), Before) << "no selection";

  SelectTheme();
  TkvPresentation* Scripture = MakeSong(u"John 3", 2, ptScripture);
  Preview->LoadPresentation(Scripture);
  Form->ApplyThemeFromSelector(Form->ThemeSelector);
  EXPECT_EQ(TkvPresentationsLoader::PresentationToHash(L->CurrentPresentation()), Before)
      << "a song theme on a scripture";

  Preview->LoadPresentation(Song);
  Form->ApplyThemeFromSelector(Form->ThemeSelector);
  EXPECT_NE(TkvPresentationsLoader::PresentationToHash(L->CurrentPresentation()), Before);
  EXPECT_TRUE(RunUntil([&] { return L->IsFocused(); }));
}

// Stacked, the theme goes to the live side: on the outline page to the live editor, for every
// slide, when it suits the editor's presentation.
TEST_F(MainWindowStackedOutline, ApplyingTheSelectedThemeGoesToTheLiveOutline) {
  SelectTheme();
  Form->TabControl_LiveSelector->SetTabIndex(0);
  TScriptedOutlineEdit* E = LiveEdit();
  E->UpdatePresentation(MakeSong(u"Acts 2", 2, ptScripture), false);
  Form->ApplyThemeFromSelector(Form->ThemeSelector);
  EXPECT_TRUE(E->Calls.empty()) << "a song theme on a scripture";
  E->UpdatePresentation(MakeSong(u"Live Themed", 2), false);
  Form->ApplyThemeFromSelector(Form->ThemeSelector);
  ASSERT_EQ(E->Calls.size(), 1u);
  EXPECT_EQ(E->Calls[0].What, u"AddTheme");
  EXPECT_EQ(E->Calls[0].Source, static_cast<TObject*>(Form->ThemeSelector));
  EXPECT_EQ(E->Calls[0].Index, -1);
  EXPECT_TRUE(RunUntil([&] { return E->IsFocused(); }));
}

// --- The preview side follows the resource preview ----------------------------------------------

// Side by side the preview slide list and the preview outline follow the resource preview's
// slide, and the resource preview follows the preview outline.
TEST_F(MainWindowOutline, ThePreviewSideFollowsTheResourcePreview) {
  auto* Preview = Form->Frame_ResourcePreview;
  TkvPresentation* Song = MakeSong(u"Followed Song", 4);
  TkvPresentation* Shown = Preview->LoadPresentation(Song);
  ASSERT_NE(Shown, nullptr);
  TkvSlideSelector* L = Form->SlideSelector_Prev;
  Form->TabControl_PreviewSelector->SetTabIndex(1);
  L->LoadFromPresentation(Song, nullptr, false);
  L->SetSelectedIndexLow(1);
  Preview->SetCurrentSlide(Shown->Slides(2));
  EXPECT_TRUE(RunUntil([&] { return L->SelectedIndex() == 3; })) << "the slide list";

  Form->TabControl_PreviewSelector->SetTabIndex(0);
  PrevEdit()->UpdatePresentation(Song, false);
  Preview->SetCurrentSlide(Shown->Slides(3));
  EXPECT_TRUE(RunUntil([&] { return PrevEdit()->ActiveSlideIndex() == 3; })) << "the outline";

  ASSERT_TRUE(FocusOutline(false));
  PrevEdit()->MoveTo(2);
  EXPECT_EQ(Preview->CurrentSlide(), Shown->Slides(1)) << "the resource preview follows the outline";
  // A slide the preview does not have is left alone.
  TkvPresentation* Short = MakeSong(u"Short Song", 1);
  Preview->LoadPresentation(Short);
  TkvSlide* Current = Preview->CurrentSlide();
  PrevEdit()->MoveTo(2);
  EXPECT_EQ(Preview->CurrentSlide(), Current);
}

}  // namespace
