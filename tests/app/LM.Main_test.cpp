// The abstract main window through a test window: the interface mode it reports, the go-live
// context and output switches it announces once per change, the library tree of each tab, the
// kinds it derives from the trees, lists and online panes, the library views it switches to,
// its default font, and the empty black presentation an output starts with.
#include "LM.Main.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FMX.Platform.Fakes.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.LibraryPanes.h"
#include "LM.Presentations.Scopes.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "TestShowController.h"

namespace {

// Rows 1..Count; refresh requests are counted, not run.
class TRows : public TkvDataSourceSelector {
 public:
  // The IDs are the row numbers themselves: a Count of 3 puts 1, 2, 3 into VisibleIDs, and 0
  // leaves it empty.
  explicit TRows(int32_t Count) : TkvDataSourceSelector(false) {
    for (int32_t I = 1; I <= Count; ++I) Data()->VisibleIDs->Add(I);
  }
  // Swallows the request, so the visible IDs stay as the constructor filled them and a test can
  // tell from the counter whether a list asked for a reload.
  void RequestRefresh(TkvSelectorRefreshOptions, bool) override { ++Refreshes; }
  // A running total that nothing resets: expectations such as 1 and then 2 build on the calls made
  // earlier in the same test.
  int32_t Refreshes = 0;
};

// A list with a given number of items, Selected of them selected.
class TCountedSelector : public TkvBaseSelector {
 public:
  using TkvBaseSelector::TkvBaseSelector;
  // The reported count is independent of the rows: after Fill(3) it is still 0 until a test sets
  // Items. The interface mode cases use this to make the schedule look empty without touching its
  // data source.
  int32_t GetCount() override { return Items; }
  void Fill(int32_t Count) {
    // Rows keeps the concrete type so that tests can read Refreshes through it. Calling Fill again
    // would start with a new source whose counter is 0.
    Rows = new TRows(Count);
    SetDataSource(Rows);
  }
  // Items 1..N selected, the others not.
  void Select(int32_t N) {
    // Items are numbered from 1, so index 0 names none of them. For N = 0 the loop below does not
    // run, and this call alone has to leave the list without a selection.
    SetSelectedIndex(0);
    // N should not exceed the number of rows given to Fill; the window fills each list with 3, and
    // the cases select 3 at most.
    for (int32_t I = 1; I <= N; ++I) SetSelected(I, true);
  }
  int32_t Items = 0;
  TRows* Rows = nullptr;
};

// Type is whatever the test stores and is not tied to the selection, so a case has to set both. A
// list with nothing selected still reports its Type here, and it is up to the window to answer
// rNone.
class TMediaList : public TCountedSelector, public IlmMediaList {
 public:
  using TCountedSelector::TCountedSelector;
  TkvMediaType SelectedMediaType() override { return Type; }
  // Row 7 is an image and all other rows have no type. It lies outside the filled rows 1 to 3: the
  // lookup goes by ID and needs no visible row.
  TkvMediaType GetMediaTypeFromId(int64_t RowID) override { return RowID == 7 ? mtImage : mtNone; }
  TkvMediaType Type = mtNone;
};

// As with the media list, the reported theme type is set by hand and does not follow the selected
// rows.
class TThemeList : public TCountedSelector, public IlmThemeList {
 public:
  using TCountedSelector::TCountedSelector;
  TkvPresentationType SelectedPresentationType() override { return Type; }
  TkvPresentationType Type = ptNone;
};

// The window's getters hand a tree out as a plain TControl, so control and tree interface have to
// be the same object for the window to get from one to the other.
class TTree : public TControl, public IlmLibraryTree {
 public:
  using TControl::TControl;
  TkvLibraryType SelectedType() override { return Type; }
  int32_t LibrarySelection() override { return Selection; }
  // Selecting a library also moves the node to ltLibrary. A test that starts on ltCollection can
  // therefore see from Type that the window went through this setter.
  void SetLibrarySelection(int32_t Value) override {
    Selection = Value;
    Type = ltLibrary;
  }
  TkvLibraryType Type = ltNone;
  int32_t Selection = -1;
};

// It is a control but no TkvBaseSelector, which is why the window can report it as the active
// control and still have no active selector.
class TOnlinePane : public TControl, public IlmOnlinePane {
 public:
  using TControl::TControl;
  int32_t Count() override { return Items; }
  int32_t Items = 0;
};

// A font service with a family of its own.
class TFontService : public TInterfacedObject, public IFMXSystemFontService {
 public:
  // The name differs from the fallback "Tahoma", so a test can tell which of the two sources
  // answered.
  String GetDefaultFontFamilyName() override { return u"Liberation Sans"; }
  float GetDefaultFontSize() override { return 10; }
};

// The main window as the tests drive it: its trees, lists and panes are fakes of the library
// panes, its announcements recorded.
class TTestMain : public TlmMain {
 public:
  // The controls are created with the window as their owner. Trees and lists also get it as
  // parent; the two online panes do not, and the tests use no more of them than their identity and
  // item count.
  explicit TTestMain(TComponent* AOwner) : TlmMain(AOwner) {
    // T is a reference to the array slot; with a plain pointer the new trees would be assigned to
    // a loop copy and Trees would stay null.
    for (auto*& T : Trees) {
      T = new TTree(this);
      T->SetParent(this);
    }
    Schedule = new TCountedSelector(this);
    Songs = new TCountedSelector(this);
    Scriptures = new TCountedSelector(this);
    Downloads = new TCountedSelector(this);
    Media = new TMediaList(this);
    Presentations = new TCountedSelector(this);
    Themes = new TThemeList(this);
    // This has to follow the creation of all seven lists, because AllLists copies the pointers as
    // they are at the time of the call.
    for (TCountedSelector* L : AllLists()) {
      L->SetParent(this);
      L->Fill(3);
    }
    SongWeb = new TOnlinePane(this);
    MediaWeb = new TOnlinePane(this);
  }
  std::vector<TCountedSelector*> AllLists() {
    return {Schedule, Songs, Scriptures, Downloads, Media, Presentations, Themes};
  }
  // The panes by number: the lists of tabs 0 to 4, then the download list and the two online
  // panes; nil for -1.
  TControl* Pane(int32_t N) {
    // The order has to match the enum in TheLibraryKindOfEachTabAndNode, which runs from Songs = 0
    // to MediaWeb = 7. A pane inserted in the middle shifts the expected values there.
    const std::vector<TControl*> P{Songs, Scriptures, Media, Presentations, Themes, Downloads, SongWeb, MediaWeb};
    // The test for a negative N comes before the cast to size_t, where -1 would turn into a huge
    // index.
    return N >= 0 && N < int32_t(P.size()) ? P[size_t(N)] : nullptr;
  }
  // The item list of a library tab.
  TCountedSelector* ListOf(int32_t Tab) {
    const std::vector<TCountedSelector*> L{Songs, Scriptures, Media, Presentations, Themes};
    // A tab outside 0 to 4 gives nullptr, which equals none of the lists; Show then clears the
    // selection of all of them.
    return Tab >= 0 && Tab < 5 ? L[size_t(Tab)] : nullptr;
  }
  // The tab shows Node with Tag selected in its tree, and N items selected in the list of
  // ListTab, none in the others.
  void Show(int32_t aTab, TkvLibraryType Node, int32_t Tag, int32_t ListTab, int32_t N) {
    Tab = aTab;
    // The cases also use the tabs -1 and 5, which have no tree; without this check they would
    // index past the array.
    if (Tab >= 0 && Tab < 5) {
      // The fields are written directly: SetLibrarySelection would force the node to ltLibrary and
      // lose a collection, folder or online node.
      Trees[Tab]->Type = Node;
      Trees[Tab]->Selection = Tag;
    }
    // All lists are set on each call, so nothing selected by one case is left for the next. ListOf
    // never returns the download list, so that one is always cleared here and a test that wants a
    // selection in it has to make it afterwards.
    for (TCountedSelector* L : AllLists()) L->Select(L == ListOf(ListTab) ? N : 0);
  }
  int32_t GetResourceTab() override { return Tab; }
  void SetResourceTab(int32_t Value) override { Tab = Value; }
  // The selector tabs of songs and scriptures are fixed at 0 and their setters drop the value; the
  // media one below is the one that is stored and can be checked.
  int32_t GetSongSelectorTab() override { return 0; }
  void SetSongSelectorTab(int32_t) override {}
  int32_t GetScriptureSelectorTab() override { return 0; }
  void SetScriptureSelectorTab(int32_t) override {}
  int32_t GetMediaSelectorTab() override { return MediaTab; }
  void SetMediaSelectorTab(int32_t Value) override { MediaTab = Value; }
  TControl* GetSongLibraryCtrl() override { return Trees[0]; }
  TControl* GetScriptureLibraryCtrl() override { return Trees[1]; }
  TControl* GetMediaLibraryCtrl() override { return Trees[2]; }
  TControl* GetPresentationLibraryCtrl() override { return Trees[3]; }
  TControl* GetThemeLibraryCtrl() override { return Trees[4]; }
  TkvBaseSelector* GetScheduleSelectorCtrl() override { return Schedule; }
  TkvBaseSelector* GetSongSelectorCtrl() override { return Songs; }
  TkvBaseSelector* GetScriptureSelectorCtrl() override { return Scriptures; }
  TkvBaseSelector* GetScriptureDownloadSelectorCtrl() override { return Downloads; }
  TkvBaseSelector* GetMediaSelectorCtrl() override { return Media; }
  TkvBaseSelector* GetPresentationSelectorCtrl() override { return Presentations; }
  TkvBaseSelector* GetThemeSelectorCtrl() override { return Themes; }
  TControl* GetSongSelectorWebCtrl() override { return SongWeb; }
  TControl* GetMediaSelectorWebCtrl() override { return MediaWeb; }
  TkvInterfaceColorType GetInterfaceColorType() override { return icLight; }
  // The three announcement hooks append to vectors, so a test sees the number and the order of the
  // calls as well as the last value.
  void GoLiveContextChanged(TkvGoLiveContext Value) override { GoLiveCalls.push_back(Value); }
  void AltEnabledChanged(bool Value) override { AltCalls.push_back(Value); }
  void FoldBackEnabledChanged(bool Value) override { FoldBackCalls.push_back(Value); }
  // The rest of IkvMain belongs to the main form.
  TkvPresentation* GetLiveGlobalTheme() override { return nullptr; }
  TkvPresentation* GetSongTheme() override { return nullptr; }
  TkvPresentation* GetLiveNurseryGlobalTheme() override { return nullptr; }
  TkvPresentation* GetLiveMessageGlobalTheme() override { return nullptr; }
  TkvPresentation* GetFoldBackMessageGlobalTheme() override { return nullptr; }
  int64_t GetUserID() override { return 0; }
  bool GetRemoteControlActive() override { return false; }
  void SetRemoteControlActive(bool) override {}
  bool GetLiveShowing() override { return false; }
  void SetLiveShowing(bool) override {}
  void GoLivePresentation(TkvPresentation*, bool, bool, bool) override {}
  void UpdateLiveFoldBackOutputButton() override {}
  void WebReady() override {}

  // Writes the state straight into the base class fields. Unlike SetGoLiveContext this announces
  // nothing, so the recorded calls stay as they were.
  void Set(TkvInterfaceMode Mode, bool Contiguous, TkvGoLiveContext Context) {
    FInterfaceMode = Mode;
    FContiguousScheduleEnabled = Contiguous;
    FGoLiveContext = Context;
  }
  // Raises the request that SetGoLiveContext is expected to take back, even when the context it is
  // given is the current one.
  void WantNewContext() { FWantNewGoLiveContext = true; }
  // This value matters while the theme library is current and the go-live context is glcResource;
  // the resource-preview mode ignores it.
  void SetLastPreview(TkvResourceContext Value) { FLastPreviewItemResourceType = Value; }

  // MediaTab starts at 1 so that a switch to the media library, which sets it to 0, leaves a
  // visible change.
  int32_t Tab = 0, MediaTab = 1;
  TTree* Trees[5] = {};
  TCountedSelector *Schedule = nullptr, *Songs = nullptr, *Scriptures = nullptr, *Downloads = nullptr,
                   *Presentations = nullptr;
  TMediaList* Media = nullptr;
  TThemeList* Themes = nullptr;
  TOnlinePane *SongWeb = nullptr, *MediaWeb = nullptr;
  std::vector<TkvGoLiveContext> GoLiveCalls;
  std::vector<bool> AltCalls, FoldBackCalls;
};

class LMMain : public ::testing::Test {
 protected:
  // Declared before Main on purpose: members are built in this order and destroyed in reverse, so
  // the fake platform is there before the window is created and until after it is gone.
  TFakePlatform Platform;
  std::unique_ptr<TTestMain> Main{TCommonCustomForm::CreateNew<TTestMain>(nullptr)};
};

TEST_F(LMMain, TheReportedInterfaceMode) {
  struct TCase {
    TkvInterfaceMode Stored;
    bool Contiguous;
    TkvGoLiveContext Context;
    int32_t Items;
    TkvInterfaceMode Reported;
    // The expected answer of UseContiguousSchedule(true), which leaves the item count out. With
    // stacked, enabled, glcSchedule and 0 items the window reports imStacked, yet this is true.
    bool UseIgnoringCount;
  };
  // Contiguous needs four things together: stored imStacked, the option enabled, the schedule as
  // go-live context and at least one item. The row {imStacked, true, glcSchedule, 3} meets them
  // all, and the other rows each miss at least one.
  for (const TCase& C : std::vector<TCase>{
           {imSideBySide, true, glcSchedule, 3, imSideBySide, false},
           {imResourcePreview, true, glcSchedule, 3, imResourcePreview, false},
           {imStackedContiguous, false, glcSchedule, 3, imStacked, false},
           {imStackedContiguous, true, glcSchedule, 3, imStacked, false},  // stored contiguous is not stacked
           {imStacked, false, glcSchedule, 3, imStacked, false},
           {imStacked, true, glcSchedule, 3, imStackedContiguous, true},
           {imStacked, true, glcSchedule, 0, imStacked, true},
           {imStacked, true, glcResource, 3, imStacked, false},
           {imStacked, true, glcWeb, 3, imStacked, false}}) {
    Main->Set(C.Stored, C.Contiguous, C.Context);
    Main->Schedule->Items = C.Items;
    EXPECT_EQ(Main->InterfaceMode(), C.Reported) << int(C.Stored) << C.Contiguous << int(C.Context) << C.Items;
    EXPECT_EQ(Main->UseContiguousSchedule(true), C.UseIgnoringCount) << int(C.Stored) << int(C.Context);
  }
}

TEST_F(LMMain, ChangesAreAnnouncedOnce) {
  // The flag and the announcement are separate: the first call changes the context and clears the
  // flag, the second repeats glcResource and clears the flag again without announcing anything.
  Main->WantNewContext();
  Main->SetGoLiveContext(glcResource);
  EXPECT_FALSE(Main->WantNewGoLiveContext());
  Main->WantNewContext();
  Main->SetGoLiveContext(glcResource);
  EXPECT_FALSE(Main->WantNewGoLiveContext());
  Main->SetGoLiveContext(glcWeb);
  // Three calls, two entries: the repeated glcResource left no trace.
  EXPECT_EQ(Main->GoLiveCalls, (std::vector<TkvGoLiveContext>{glcResource, glcWeb}));
  EXPECT_EQ(Main->GoLiveContext(), glcWeb);

  // Both switches start off. Alt gets true, true, false, false, true and announces true, false,
  // true. Fold-back gets the opposite, false, false, true, true, false; its first false is no
  // change, so true, false remain.
  for (bool V : {true, true, false, false, true}) {
    Main->SetAltEnabled(V);
    Main->SetFoldBackEnabled(!V);
  }
  EXPECT_EQ(Main->AltCalls, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(Main->FoldBackCalls, (std::vector<bool>{true, false}));
  EXPECT_TRUE(Main->AltEnabled());
  EXPECT_FALSE(Main->FoldBackEnabled());
}

TEST_F(LMMain, EachTabHasItsLibraryTree) {
  for (int32_t Tab = 0; Tab < 5; ++Tab) {
    Main->SetResourceTab(Tab);
    EXPECT_EQ(Main->GetLibraryCtrl(), Main->Trees[Tab]) << Tab;
  }
  // The first values outside the valid range on either side have to give no tree instead of
  // reading beyond the last one.
  for (int32_t Tab : {-1, 5}) {
    Main->SetResourceTab(Tab);
    EXPECT_EQ(Main->GetLibraryCtrl(), nullptr) << Tab;
  }
}

// Which kind of library each tab and tree node is, what the library's tree refines it to, and
// which list or pane is the active one.
TEST_F(LMMain, TheLibraryKindOfEachTabAndNode) {
  // The values are the indexes of TTestMain::Pane, where None = -1 gives nullptr.
  enum { None = -1, Songs, Scriptures, Media, Presentations, Themes, Downloads, SongWeb, MediaWeb };
  struct TCase {
    int32_t Tab;
    TkvLibraryType Node;
    int32_t Tag;
    // SelectorType is the broad kind of the tab, Type what the tree's selection narrows it to. A
    // media library with the tag mtVideo gives rMedia and rVideo; a media collection with the tag
    // -1 gives rMedia for both.
    TkvResourceContext SelectorType, Type;
    int32_t Active;
  };
  // The tabs differ without a node: songs stay rSong on ltNone, scriptures become rNone. On the
  // scripture tab a library with the tag 256 counts as online and activates the download list,
  // just as ltOnline does, while the tag 3 stays with the ordinary list.
  for (const TCase& C : std::vector<TCase>{{0, ltLibrary, 0, rSong, rSong, Songs},
                                           {0, ltCollection, -1, rSong, rSong, Songs},
                                           {0, ltNone, -1, rSong, rSong, Songs},
                                           {0, ltOnline, -1, rSongOnline, rSongOnline, SongWeb},
                                           {1, ltLibrary, 3, rScripture, rScripture, Scriptures},
                                           {1, ltFolder, -1, rScripture, rScripture, Scriptures},
                                           {1, ltLibrary, 256, rScriptureOnline, rScriptureOnline, Downloads},
                                           {1, ltOnline, -1, rScriptureOnline, rScriptureOnline, Downloads},
                                           {1, ltNone, -1, rNone, rNone, None},
                                           {2, ltLibrary, mtVideo, rMedia, rVideo, Media},
                                           {2, ltLibrary, mtImage, rMedia, rImage, Media},
                                           {2, ltLibrary, mtFeed, rMedia, rFeed, Media},
                                           {2, ltLibrary, mtDVD, rMedia, rDVD, Media},
                                           {2, ltLibrary, mtAudio, rMedia, rAudio, Media},
                                           {2, ltCollection, -1, rMedia, rMedia, Media},
                                           {2, ltOnline, -1, rMediaOnline, rMediaOnline, MediaWeb},
                                           {3, ltLibrary, ptPresentation, rPresentation, rPresentation, Presentations},
                                           {4, ltLibrary, ptSongTheme, rTheme, rSongTheme, Themes},
                                           {4, ltLibrary, ptScriptureTheme, rTheme, rScriptureTheme, Themes},
                                           {4, ltLibrary, ptPresentationTheme, rTheme, rPresentationTheme, Themes},
                                           {4, ltFolder, -1, rTheme, rTheme, Themes},
                                           {5, ltNone, -1, rNone, rNone, None},
                                           {-1, ltNone, -1, rNone, rNone, None}}) {
    // Nothing is selected in any list, so the results below depend on tab, node and tag alone.
    Main->Show(C.Tab, C.Node, C.Tag, C.Tab, 0);
    // Plain auto makes a copy here. The stream operator returns a reference to the temporary
    // message, which would dangle after this line if it were bound by reference.
    const auto Where = ::testing::Message() << "tab " << C.Tab << " node " << int(C.Node) << " tag " << C.Tag;
    EXPECT_EQ(Main->LibraryResourceSelectorType(), C.SelectorType) << Where;
    EXPECT_EQ(Main->LibraryResourceType(), C.Type) << Where;
    EXPECT_EQ(Main->ActiveItemControl(), Main->Pane(C.Active)) << Where;
    // The cast gives nullptr in two situations: for the missing pane of None, and for an online
    // pane, which is a control but not a selector.
    EXPECT_EQ(Main->ActiveItemSelector(), dynamic_cast<TkvBaseSelector*>(Main->Pane(C.Active))) << Where;
  }
  // The online panes are no lists.
  Main->Show(0, ltOnline, -1, 0, 0);
  EXPECT_EQ(Main->ActiveItemSelector(), nullptr);
}

// The kind of what is selected: nothing, one item of a kind (the media list's media type, the
// theme list's theme type), several; the presentation list counts as selected when empty; an
// online pane by its item count.
TEST_F(LMMain, TheKindOfTheSelectedItems) {
  struct TCase {
    int32_t Tab;
    TkvLibraryType Node;
    int32_t Tag;
    int32_t Selected;
    // Both lists get the same number, but just the list of the shown tab is asked. The media value
    // 9 has no kind of its own and falls back to rMedia, whereas mtNone gives rNone even with an
    // item selected.
    uint8_t ItemType;  // the media list's media type, the theme list's presentation type
    int32_t Online;
    TkvResourceContext Expected;
  };
  // On an online node the pane's count decides and the list is ignored: one selected song with 0
  // online items gives rNone, no selected song with 4 online items gives rSongOnline. Online
  // scriptures give rNone whatever the counts, as the row with 2 selected and 5 online shows.
  for (const TCase& C : std::vector<TCase>{{0, ltLibrary, 0, 0, 0, 0, rNone},
                                           {0, ltLibrary, 0, 1, 0, 0, rSong},
                                           {0, ltLibrary, 0, 2, 0, 0, rMultipleSong},
                                           {1, ltLibrary, 3, 0, 0, 0, rNone},
                                           {1, ltLibrary, 3, 1, 0, 0, rScripture},
                                           {1, ltLibrary, 3, 3, 0, 0, rMultipleScripture},
                                           {2, ltLibrary, 1, 0, mtVideo, 0, rNone},
                                           {2, ltLibrary, 1, 1, mtVideo, 0, rVideo},
                                           {2, ltLibrary, 2, 1, mtImage, 0, rImage},
                                           {2, ltCollection, -1, 1, mtFeed, 0, rFeed},
                                           {2, ltCollection, -1, 1, mtDVD, 0, rDVD},
                                           {2, ltCollection, -1, 1, mtAudio, 0, rAudio},
                                           {2, ltCollection, -1, 1, mtNone, 0, rNone},
                                           {2, ltCollection, -1, 1, 9, 0, rMedia},
                                           {2, ltCollection, -1, 2, mtVideo, 0, rMultipleMedia},
                                           {3, ltLibrary, 8, 0, 0, 0, rPresentation},
                                           {3, ltLibrary, 8, 1, 0, 0, rPresentation},
                                           {3, ltLibrary, 8, 2, 0, 0, rMultiplePresentation},
                                           {4, ltLibrary, 13, 0, ptSongTheme, 0, rNone},
                                           {4, ltLibrary, 13, 1, ptSongTheme, 0, rSongTheme},
                                           {4, ltFolder, -1, 1, ptScriptureTheme, 0, rScriptureTheme},
                                           {4, ltFolder, -1, 1, ptPresentationTheme, 0, rPresentationTheme},
                                           {4, ltFolder, -1, 1, ptNone, 0, rNone},
                                           {4, ltFolder, -1, 1, ptTheme, 0, rTheme},
                                           {4, ltFolder, -1, 3, ptSongTheme, 0, rMultipleTheme},
                                           {0, ltOnline, -1, 1, 0, 0, rNone},
                                           {0, ltOnline, -1, 0, 0, 4, rSongOnline},
                                           {2, ltOnline, -1, 1, 0, 0, rNone},
                                           {2, ltOnline, -1, 0, 0, 2, rMediaOnline},
                                           {1, ltLibrary, 256, 2, 0, 5, rNone},
                                           {1, ltNone, -1, 2, 0, 0, rNone},
                                           {5, ltNone, -1, 2, 0, 0, rNone}}) {
    Main->Show(C.Tab, C.Node, C.Tag, C.Tab, C.Selected);
    // Has to come after Show, which has just cleared the download list. It makes sure that a
    // selection there does not count as a selected scripture.
    if (C.Tab == 1) Main->Downloads->Select(C.Selected);
    Main->Media->Type = TkvMediaType(C.ItemType);
    Main->Themes->Type = TkvPresentationType(C.ItemType);
    Main->SongWeb->Items = Main->MediaWeb->Items = C.Online;
    EXPECT_EQ(Main->SelectedItemResourceType(), C.Expected)
        << "tab " << C.Tab << " node " << int(C.Node) << " selected " << C.Selected << " type " << int(C.ItemType)
        << " online " << C.Online;
  }
  // Only the tab's own list counts.
  Main->Show(0, ltLibrary, 0, 3, 2);
  // Two presentations are selected while the song tab is shown; counting them would give
  // rMultiplePresentation.
  EXPECT_EQ(Main->SelectedItemResourceType(), rNone);
}

// What a library preview shows: the library's kind in the resource-preview mode, or while the
// next go-live comes from the library (with the theme library current, the kind last
// previewed), as long as its list has a selection or its pane items.
TEST_F(LMMain, TheKindOfThePreviewedItem) {
  struct TCase {
    TkvInterfaceMode Mode;
    TkvGoLiveContext Context;
    int32_t Tab;
    TkvLibraryType Node;
    int32_t Tag;
    // ListTab is separate from Tab so that a case can put the selection into another library's
    // list. With the song tab shown and one scripture selected, the preview is rNone.
    int32_t ListTab, Selected, Online;
    TkvResourceContext LastPreview, Expected;
  };
  // On the theme tab with glcResource the last previewed kind picks the list to look at: rSong
  // with a selected song gives rSong, rSong with just a theme selected gives rNone. In
  // imResourcePreview the same theme selection gives rTheme. Several items keep the simple kind
  // here, so two media items give rMedia, and an empty presentation list gives rNone, unlike in
  // SelectedItemResourceType.
  for (const TCase& C :
       std::vector<TCase>{{imResourcePreview, glcSchedule, 0, ltLibrary, 0, 0, 1, 0, rNone, rSong},
                          {imResourcePreview, glcSchedule, 0, ltLibrary, 0, 0, 0, 0, rNone, rNone},
                          {imResourcePreview, glcSchedule, 0, ltLibrary, 0, 1, 1, 0, rNone, rNone},
                          {imSideBySide, glcSchedule, 0, ltLibrary, 0, 0, 1, 0, rNone, rNone},
                          {imSideBySide, glcWeb, 0, ltLibrary, 0, 0, 1, 0, rNone, rNone},
                          {imSideBySide, glcResource, 0, ltLibrary, 0, 0, 1, 0, rNone, rSong},
                          {imStacked, glcResource, 2, ltLibrary, 1, 2, 2, 0, rNone, rMedia},
                          {imStacked, glcResource, 3, ltLibrary, 8, 3, 0, 0, rNone, rNone},
                          {imStacked, glcResource, 3, ltLibrary, 8, 3, 1, 0, rNone, rPresentation},
                          {imSideBySide, glcResource, 4, ltLibrary, 13, 0, 1, 0, rSong, rSong},
                          {imSideBySide, glcResource, 4, ltLibrary, 13, 4, 1, 0, rSong, rNone},
                          {imSideBySide, glcResource, 4, ltLibrary, 13, 4, 1, 0, rTheme, rTheme},
                          {imSideBySide, glcResource, 4, ltLibrary, 13, 4, 1, 0, rVideo, rNone},
                          {imResourcePreview, glcSchedule, 4, ltLibrary, 13, 4, 1, 0, rSong, rTheme},
                          {imSideBySide, glcResource, 0, ltOnline, -1, 0, 0, 3, rNone, rSongOnline},
                          {imSideBySide, glcResource, 0, ltOnline, -1, 0, 1, 0, rNone, rNone},
                          {imResourcePreview, glcSchedule, 2, ltOnline, -1, 2, 0, 1, rNone, rMediaOnline},
                          {imResourcePreview, glcSchedule, 1, ltLibrary, 256, 1, 1, 1, rNone, rNone},
                          {imResourcePreview, glcSchedule, 1, ltNone, -1, 1, 1, 0, rNone, rNone}}) {
    Main->Set(C.Mode, false, C.Context);
    // Set anew for each case, because all cases share one window and an earlier value would
    // otherwise decide the theme rows.
    Main->SetLastPreview(C.LastPreview);
    Main->Show(C.Tab, C.Node, C.Tag, C.ListTab, C.Selected);
    Main->SongWeb->Items = Main->MediaWeb->Items = C.Online;
    EXPECT_EQ(Main->PreviewItemResourceType(), C.Expected)
        << "mode " << int(C.Mode) << " context " << int(C.Context) << " tab " << C.Tab << " list " << C.ListTab
        << " selected " << C.Selected << " online " << C.Online << " last " << int(C.LastPreview);
  }
}

// Viewing a song in its library: the list takes the row as its next; switching to it shows the
// whole library and focuses the list, else a list that shows a library or a collection
// refreshes.
TEST_F(LMMain, ViewInTheSongLibrary) {
  TCountedSelector* Songs = Main->Songs;
  Main->Tab = 3;
  Main->ViewInSongLibrary(42, false);
  EXPECT_EQ(Songs->NextRowID(), 42);
  // The row is handed to the list even though no refresh follows; the media library below behaves
  // differently.
  EXPECT_EQ(Songs->Rows->Refreshes, 0);  // it shows neither a library nor a collection
  Songs->SetLibraryID(0);
  Main->ViewInSongLibrary(43, false);
  EXPECT_EQ(Songs->NextRowID(), 43);
  EXPECT_EQ(Songs->Rows->Refreshes, 1);
  // The library is taken away before the collection is set, so the next refresh comes from the
  // collection and not from library 0.
  Songs->SetLibraryID(-1);
  Songs->SetCollectionID(12);
  Main->ViewInSongLibrary(44, false);
  EXPECT_EQ(Songs->Rows->Refreshes, 2);
  // The tab was set to 3 at the start, so this shows that three calls with false never switched
  // it.
  EXPECT_EQ(Main->Tab, 3);
  EXPECT_FALSE(Songs->IsFocused());

  // Starting from a collection makes the change to ltLibrary visible, which happens in the tree's
  // SetLibrarySelection.
  Main->Trees[0]->Type = ltCollection;
  Main->ViewInSongLibrary(45, true);
  EXPECT_EQ(Songs->NextRowID(), 45);
  EXPECT_EQ(Main->Tab, 0);
  EXPECT_EQ(Main->Trees[0]->Type, ltLibrary);
  EXPECT_EQ(Main->Trees[0]->Selection, 0);
  EXPECT_TRUE(Songs->IsFocused());
  EXPECT_EQ(Songs->Rows->Refreshes, 2);  // the main window refreshes it when its tree changes
}

// Viewing a media item in its library: the media type comes from the media list; switching to
// it shows that type without a search and focuses the list, else only a list that shows that
// type takes the row and refreshes.
TEST_F(LMMain, ViewInTheMediaLibrary) {
  TMediaList* Media = Main->Media;
  Main->ViewInMediaLibrary(7, false);  // an image; the list shows no media type
  EXPECT_EQ(Media->NextRowID(), -1);
  EXPECT_EQ(Media->Rows->Refreshes, 0);
  // Row 7 is an image, so a list showing videos takes neither the row nor a refresh; after the
  // change to mtImage it takes both.
  Media->SetLibraryID(mtVideo);
  Main->ViewInMediaLibrary(7, false);
  EXPECT_EQ(Media->NextRowID(), -1);
  EXPECT_EQ(Media->Rows->Refreshes, 0);
  Media->SetLibraryID(mtImage);
  Main->ViewInMediaLibrary(7, false);
  EXPECT_EQ(Media->NextRowID(), 7);
  EXPECT_EQ(Media->Rows->Refreshes, 1);
  EXPECT_EQ(Main->Tab, 0);

  // Clears the 7 left by the call above; otherwise the check after the switch would pass even if
  // the switch had not set the row.
  Media->SetNextRowID(-1);
  auto* Locator = new TkvSearchLocator(Main.get());
  Media->SetSearchLocator(Locator);
  Locator->SetSearchText(u"river");
  // Confirms that the search text really is in place, since the later check for an empty text
  // would prove nothing without it.
  ASSERT_EQ(Locator->SearchText(), u"river");
  Main->ViewInMediaLibrary(7, true);
  EXPECT_EQ(Main->Tab, 2);
  EXPECT_EQ(Main->MediaTab, 0);
  EXPECT_EQ(Media->NextRowID(), 7);
  EXPECT_EQ(Main->Trees[2]->Selection, mtImage);
  EXPECT_EQ(Locator->SearchText(), u"");
  EXPECT_TRUE(Media->IsFocused());
}

// The default font family comes from the platform's font service, "Tahoma" without one; the
// main window's interface answers with these members.
TEST_F(LMMain, TheDefaultFontAndTheInterfacesMembers) {
  EXPECT_EQ(Main->DefaultFontFamilyName(), u"Tahoma");
  Ref<TFontService> Fonts(new TFontService);
  TPlatformServices::Current().AddPlatformService<IFMXSystemFontService>(Fonts);
  IkvMain* Intf = Main.get();
  // The family is asked for anew on each call: it changes as soon as the service is registered and
  // goes back to "Tahoma" once it is removed, on the same window.
  EXPECT_EQ(Intf->GetDefaultFontFamilyName(), u"Liberation Sans");
  TPlatformServices::Current().RemovePlatformService<IFMXSystemFontService>();
  EXPECT_EQ(Intf->GetDefaultFontFamilyName(), u"Tahoma");

  Main->Set(imStacked, true, glcSchedule);
  Main->Schedule->Items = 1;
  EXPECT_EQ(Intf->GetInterfaceMode(), imStackedContiguous);
  Main->Show(2, ltLibrary, mtAudio, 2, 0);
  EXPECT_EQ(Intf->GetLibraryResourceType(), rAudio);
  Intf->SetAltEnabled(true);
  EXPECT_TRUE(Intf->GetAltEnabled());
  // The switch made through the interface takes the same path as the window's own SetAltEnabled
  // and is announced exactly once.
  EXPECT_EQ(Main->AltCalls, std::vector<bool>{true});
  Main->Songs->SetLibraryID(0);
  Intf->ViewInSongLibrary(9, false);
  EXPECT_EQ(Main->Songs->NextRowID(), 9);
}

TEST(EmptyBlack, OneEmptySlideAndTheTemplatesTheme) {
  // Declared before the controller and therefore destroyed after it.
  lmrtest::TCollectorDrain Drain;
  TkvShowController SC;
  // The pointers are declared outside the inner block because the checks use them after the lock
  // has been released.
  TkvPresentation* Template = nullptr;
  TkvPresentation* Plain = nullptr;
  TkvPresentation* Themed = nullptr;
  {
    // The template and both presentations are created while this lock on the controller is held;
    // it ends with the block.
    TkvShowControllerLock L(&SC);
    Template = SC.CreatePresentation(ptTheme);
    Template->SetTitle(u"Evening");
    // Without a template the presentation still has its one slide, but its theme list stays empty.
    Plain = CreateEmptyBlackPresentation(&SC, nullptr);
    Themed = CreateEmptyBlackPresentation(&SC, Template);
  }
  for (TkvPresentation* P : {Plain, Themed}) {
    EXPECT_EQ(P->PresentationType(), ptPresentation);
    EXPECT_EQ(P->UID(), u"EMPTYBLACK");
    // An ASSERT ends the test here, so the theme checks are not reached with a presentation of the
    // wrong shape.
    ASSERT_EQ(P->SlideCount(), 1);
  }
  EXPECT_EQ(Plain->Themes()->Count(), 0);
  // The count has to be established before Items(0) is read below; a mere EXPECT would go on and
  // index an empty list.
  ASSERT_EQ(Themed->Themes()->Count(), 1);
  EXPECT_EQ(Themed->Themes()->Items(0)->PresentationType(), ptTheme);
  // The title set on the template shows that the theme comes from it and is not a default one.
  EXPECT_EQ(Themed->Themes()->Items(0)->Title(), u"Evening");
}

}  // namespace
