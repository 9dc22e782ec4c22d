// The strip's drop table with the main window's library lists (a fake main window on the
// profile of the presentation-list tests): a presentation dropped between items through a
// header lands before that item, a theme dropped onto an item's header becomes its slides'
// theme, and a theme that is not dropped onto an item (new) does nothing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "../platform/gpu/GpuTestSupport.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Context.DX9.h"
#include "KVctrl.Layouts.FMX.h"
#include "LM.ShowController.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMframe.ContiguousSelector.FMX.h"
#include "PresentationListSupport.h"
#include "RenderedLibraryTest.h"
#include "mainIntf.h"

namespace {

using namespace prestest;

// The main window as far as the strip asks it: its presentation and theme lists.
class TFakeMain : public IkvMain {
 public:
  // The fixture holds this object as a plain member, so references are not counted: both calls
  // return -1 and a release never deletes it.
  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }
  // Borrowed pointers, null until a test sets them; the test keeps ownership of the lists.
  TkvBaseSelector* Presentations = nullptr;
  TkvBaseSelector* Themes = nullptr;
  TkvBaseSelector* GetPresentationSelectorCtrl() override { return Presentations; }
  TkvBaseSelector* GetThemeSelectorCtrl() override { return Themes; }

  // From here on the overrides only satisfy the interface: getters give null, zero, false or
  // another fixed value, and setters drop their argument, so a test can't read back what it set.
  String GetDefaultFontFamilyName() override { return String(); }
  TkvInterfaceMode GetInterfaceMode() override { return TkvInterfaceMode(0); }
  TkvInterfaceColorType GetInterfaceColorType() override { return icLight; }
  TkvPresentation* GetLiveGlobalTheme() override { return nullptr; }
  TkvPresentation* GetSongTheme() override { return nullptr; }
  TkvPresentation* GetLiveNurseryGlobalTheme() override { return nullptr; }
  TkvPresentation* GetLiveMessageGlobalTheme() override { return nullptr; }
  TkvPresentation* GetFoldBackMessageGlobalTheme() override { return nullptr; }
  TForm_LiveOutput* GetFormLiveOutput() override { return nullptr; }
  TForm_LiveOutput* GetFormAltOutput() override { return nullptr; }
  TForm_LiveOutput* GetFormFoldBackOutput() override { return nullptr; }
  TkvBaseSelector* GetSongSelectorCtrl() override { return nullptr; }
  TkvBaseSelector* GetScheduleSelectorCtrl() override { return nullptr; }
  TkvBaseSelector* GetScriptureSelectorCtrl() override { return nullptr; }
  TkvBaseSelector* GetMediaSelectorCtrl() override { return nullptr; }
  TkvResourceContext GetLibraryResourceType() override { return rNone; }
  int64_t GetUserID() override { return 0; }
  bool GetRemoteControlActive() override { return false; }
  void SetRemoteControlActive(bool) override {}
  bool GetLiveShowing() override { return false; }
  void SetLiveShowing(bool) override {}
  bool GetAltEnabled() override { return false; }
  void SetAltEnabled(bool) override {}
  bool GetFoldBackEnabled() override { return false; }
  void SetFoldBackEnabled(bool) override {}
  void GoLivePresentation(TkvPresentation*, bool, bool, bool) override {}
  void UpdateLiveFoldBackOutputButton() override {}
  void WebReady() override {}
  void ViewInSongLibrary(int64_t, bool) override {}
  void ViewInMediaLibrary(int64_t, bool) override {}
};

// Adds an open schedule and a strip to the rendered library of the base fixture. The test body
// creates S and Strip itself; the fixture only guarantees that they are torn down in order.
class StripDrops : public RenderedLibraryTest {
 protected:
  void SetUp() override {
    RenderedLibraryTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    SetMainIntf(&Main);
  }
  void TearDown() override {
    // The global pointer to Main is cleared first, then the strip goes before the schedule list it
    // was given, and the base fixture last.
    SetMainIntf(nullptr);
    Strip.reset();
    S.reset();
    RenderedLibraryTest::TearDown();
  }
  // Writes a one-slide presentation straight into the schedule's database and returns its row id.
  // The schedule list doesn't show it until its data is refreshed.
  int64_t AddScheduleItem(const String& Title, int32_t Order) {
    auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
    P->SetUID(NewGUIDString());
    P->SetRevUID(NewGUIDString());
    P->SetTitle(Title);
    lmrtest::AddSlide(P.get(), Title + u"-1");
    return TkvPresentationsLoader::PresentationToDB(GetFileMgr(), *S->DataSourceSchedule()->DB(), P.get(), 0, Order,
                                                    true, true);
  }
  // Titles of the top-level rows in order_index order, so one comparison checks both which items
  // exist and where they stand. An empty schedule gives an empty vector.
  std::vector<String> Titles() {
    std::vector<String> R;
    std::unique_ptr<TkvDataSet> T = S->DataSourceSchedule()->DB()->ExecSQLResultTable(
        u"SELECT title FROM presentation WHERE group_level=0 ORDER BY order_index");
    for (bool More = T->First(); More; More = T->Next()) R.push_back(T->GetField(0)->AsString());
    return R;
  }

  TFakePlatform Platform;
  TFakeMain Main;
  std::unique_ptr<TkvScheduleSelector> S;
  std::unique_ptr<TFrame_ContiguousSelector> Strip;
};

TEST_F(StripDrops, APresentationBetweenItemsAndAThemeOntoAnItem) {
  const int64_t Welcome = AddItem(ptPresentation, u"Welcome"), Gold = AddItem(ptPresentationTheme, u"Gold");
  S = std::make_unique<TkvScheduleSelector>(nullptr);
  S->SetBounds(0, 0, 400, 900);
  ASSERT_TRUE(S->CreateNewSchedule());
  AddScheduleItem(u"Prelude", 0);
  const int64_t Sermon = AddScheduleItem(u"Sermon", 1);
  // Loads the two rows written above, so that the strip finds them when it is given the list.
  S->RefreshDataInline(nullptr);
  Strip.reset(TFrame_ContiguousSelector::Create(nullptr));
  Strip->SetBounds(0, 0, 420, 700);
  Strip->SetScheduleSelector(S.get());
  auto P = MakeList(lrtPresentations);
  Select(*P, {Welcome});
  auto T = MakeList(lrtThemes);
  Select(*T, {Gold});
  Main.Presentations = P.get();
  Main.Themes = T.get();
  // The owner allows inserts for presentations and drops onto items for themes.
  Strip->OnDragOverEx = [&](TObject*, const TDragObject& D, const TPointF&, int32_t, bool& New, bool& Over, bool&) {
    // The answer depends on which list is the drag source, compared by pointer, not on what is
    // selected in it.
    New = D.Source == P.get();
    Over = D.Source == T.get();
  };
  TFrame_ContiguousSelectorItem* SermonFrame = Strip->GetItems(Strip->IndexOfPresRowID(Sermon));
  ASSERT_NE(SermonFrame, nullptr);
  TkvStyledLayout* Bar = SermonFrame->Panel_ToolBar;
  bool N = false, O = false, Nd = false;

  TDragObject FromPresentations;
  FromPresentations.Source = P.get();
  // The drag-over must come first: it sets the drop state that the drop then acts on. Y = 3 is in
  // the header's upper half, which means an insert before the item.
  Strip->DoDragOver(Bar, FromPresentations, TPointF(5, 3), 0, N, O, Nd);
  ASSERT_TRUE(Strip->DropNew());
  Strip->Panel_ToolBarDragDrop(SermonFrame, Bar, FromPresentations, TPointF(5, 3));
  // Sermon stood at index 1; Welcome takes that place and Sermon moves to 2, while Prelude stays
  // at 0.
  EXPECT_EQ(Titles(), (std::vector<String>{u"Prelude", u"Welcome", u"Sermon"}));

  // A theme dropped as an insert (the owner refused "new") changes nothing.
  TDragObject FromThemes;
  FromThemes.Source = T.get();
  // Brings the inserted item into the strip. Sermon's index has changed from 1 to 2, so its frame
  // and header are looked up again by row id.
  Strip->UpdateList();
  SermonFrame = Strip->GetItems(Strip->IndexOfPresRowID(Sermon));
  Bar = SermonFrame->Panel_ToolBar;
  // The same point as before, but with only "over" allowed even the upper half counts as a drop
  // onto the item.
  Strip->DoDragOver(Bar, FromThemes, TPointF(5, 3), 0, N, O, Nd);
  ASSERT_FALSE(Strip->DropNew());
  ASSERT_TRUE(Strip->DropOver());
  Strip->Panel_ToolBarDragDrop(SermonFrame, Bar, FromThemes, TPointF(5, 20));
  EXPECT_EQ(Titles(), (std::vector<String>{u"Prelude", u"Welcome", u"Sermon"}));
  // Sermon has a single slide, so 1 means that all its slides took the theme. The theme is matched
  // by title in the schedule's own presentation table, not by the library row id in Gold. Its row
  // there isn't at group level 0, or Titles() above would have listed it.
  EXPECT_EQ(S->DataSourceSchedule()->DB()->ExecSQLResultInt(SQLFormat(
                u"SELECT count(*) FROM slide s JOIN presentation t ON t.rowid=s.theme_id WHERE s.presentation_id=%d "
                u"AND t.title='Gold'",
                {Sermon})),
            1);
  // The drops changed the schedule, so the modified flag is reset before closing.
  S->SetModified(false);
  // Detaching the list frees the strip's item frames while the schedule is still open.
  Strip->SetScheduleSelector(nullptr);
  EXPECT_TRUE(S->CloseSchedule());
}

}  // namespace
