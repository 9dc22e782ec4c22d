// The presentation preview on the Qt host over a real X server (Xvfb, xcb, in a child process;
// GL on llvmpipe): a list without a selection clears it, the same presentation loaded again is
// brought up to date in place, a song comes through the song list, and composing keeps one
// background (a picture after a video replaces it, a sound keeps it). Its pictures, stacked,
// beside and composed, go to test-output/media/.
#include "LMframe.PresentationPreview.FMX.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../../common/BibleFixture.h"
#include "../../common/TestMediaLibrary.h"
#include "../../common/TestXvfb.h"
#include "../../platform/fmx/qt/QtHostFixture.h"
#include "../../platform/gpu/GpuTestSupport.h"
#include "KV.Context.DX9.Host.h"
#include "KV.Context.DX9.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.LibraryConsts.h"
#include "KV.StyleResource.FMX.h"
#include "KV.Utils.h"
#include "KV.WordWrapUtils.Linux.h"
#include "KVctrl.Layouts.FMX.h"
#include "LM.BibleTranslations.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsThemes.h"
#include "LM.ShowController.h"
#include "LM.SlideElementColor.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LMframe.LivePreview.FMX.h"
#include "LMframe.VideoControls.FMX.h"
#include "SongCorpus.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

using namespace lmrtest;
using lmrtest::TBibleFixture;
using lmrtest::TBibleFixtureContent;

namespace {

// A presentation of Kind with Count colour slides, free-standing (the caller's).
std::unique_ptr<TkvPresentation> Colours(TkvPresentationType Kind, int32_t Count, const String& UID,
                                         TColor Colour = 0x406080) {
  // The uid also serves as the title; callers that need another title set it afterwards.
  auto P = std::make_unique<TkvPresentation>(nullptr, Kind);
  P->SetUID(UID);
  P->SetTitle(UID);
  for (int32_t I = 0; I < Count; ++I) {
    auto* S = new TkvSlide(P->SlideList());
    P->SlideList()->Add(S);
    // The element covers the whole slide: positions are fractions of it, from 0,0 to 1,1.
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    E->SetPositionLow(0, 0, 1, 1);
    auto* C = new TkvColorResource();
    C->SetColor(Colour);
    E->BackgroundPainter()->SetResource(C);
  }
  // Leaves the last slide current, so three slides give slide 3. Tests use this to tell a
  // presentation that is shown from its start from one that keeps its place.
  P->SetCurrentSlideNumLow(Count);
  return P;
}

// The fixture for the cases that need a real X server. They run in the child process started by
// PreviewOnXvfb at the end and skip elsewhere. Forms come from the host fixture and own the
// previews placed on them, so the tests hold plain pointers to a preview and delete none.
class PreviewXcb : public QtHostTest {
 protected:
  // Skipping comes before the host is set up, so a skipped case leaves nothing behind. The
  // software display has to exist before the two contexts start on it.
  void SetUp() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "runs on the X server only";
    QtHostTest::SetUp();
    ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
    StartContextDX9();
    StartContextDX9Host();
    InitPresentationsFile();
    // The style books are made before any form and kept for the whole case.
    Kit.reset(CreateKitStyleBook(nullptr));
    Controls.reset(CreateKitControlStyleBook(nullptr));
  }
  void TearDown() override {
    // TearDown also runs after a skip, when the host was never set up, so it has to leave early on
    // the same condition.
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) return;
    // The host goes first and the style books after it, in the reverse of the order they were
    // made.
    QtHostTest::TearDown();
    Controls.reset();
    Kit.reset();
  }
  // A preview of W x H with the full player on a shown form, its window made.
  TFrame_PresentationPreview* Shown(float W, float H, bool FullPlayer = true) {
    // The frame is owned by the form and fills it, so W and H set the room the preview has to lay
    // itself out in.
    TLoggingForm* F = NewForm();
    F->SetBoundsF(40, 40, W, H);
    auto* P = new TFrame_PresentationPreview(F);
    P->SetParent(F);
    P->SetAlign(TAlignLayout::Client);
    P->SetFullPlayer(FullPlayer);
    P->SetReady(true);
    // Qualified, because this method hides the host fixture's function of the same name.
    QtHostTest::Shown(F);
    // EXPECT and not ASSERT, since the method returns a value and ASSERT can only leave a function
    // returning void.
    EXPECT_TRUE(RunUntil([&] {
      TkvPresentationWin* Win = P->PresentationWin();
      // The window may not exist yet on the first turns, so the pointer is tested before its state
      // and its native handle.
      return Win && Win->Inited() && Win->Handle() && Win->Handle()->GetHandle() != 0;
    }));
    P->WantPresentationWin();
    EXPECT_NE(P->PresentationWin()->ShowController(), nullptr);
    return P;
  }
  // The preview has to come from Shown, which waits until the window is ready.
  TkvShowController* SC(TFrame_PresentationPreview* P) { return P->PresentationWin()->ShowController(); }
  void Pump(int Ms) {
    // A wait for a fixed time, for drawing that offers no condition to poll. The loop keeps
    // running, so painting and timers go on meanwhile.
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  // The form as the X server shows it (the presentation window draws into a native window of
  // its own, which the form's own picture leaves out).
  void Save(TFrame_PresentationPreview* P, const std::string& Name) {
    // Gives the window time to reach the X server. Layout work still queued gets done here too,
    // before the checks that follow a Save.
    Pump(300);
    QWidget* W = Widget(static_cast<TCommonCustomForm*>(P->Owner()));
    // The grab below is from the root window, so it needs the form's place on the screen and not
    // its own coordinates.
    const QPoint At = W->mapToGlobal(QPoint(0, 0));
    const QImage Img =
        QGuiApplication::primaryScreen()->grabWindow(0, At.x(), At.y(), W->width(), W->height()).toImage();
    // The path is relative, so the pictures land under the directory the test was started in.
    std::filesystem::create_directories("test-output/media");
    EXPECT_TRUE(Img.save(QString::fromStdString("test-output/media/" + Name)));
  }

  std::unique_ptr<TStyleBook> Kit, Controls;
};

// One preview goes through three states: a first load, a second load of the same uid, and a load
// from a list without a selection. The pointer from the first load is the yardstick for the
// second.
TEST_F(PreviewXcb, NothingSelectedClearsAndTheSameUidUpdatesInPlace) {
  TFrame_PresentationPreview* P = Shown(520, 460);
  std::unique_ptr<TkvPresentation> Source = Colours(ptPresentation, 3, u"same-uid");
  // Slide 2 is neither the first nor the last of three, so it shows that the source's own place
  // was kept.
  Source->SetCurrentSlideNumLow(2);
  TkvPresentation* ShownP = P->LoadPresentation(Source.get());
  ASSERT_NE(ShownP, nullptr);
  EXPECT_NE(ShownP, Source.get()) << "a copy is shown";
  // The load hands over a presentation that may become current a little later, so the test waits
  // before reading what is shown.
  ASSERT_TRUE(RunUntil([&] { return SC(P)->CurrentPresentation() == ShownP; }));
  EXPECT_EQ(ShownP->CurrentSlideNum(), 2) << "not from the start";
  EXPECT_EQ(P->PreviewType(), ptPresentation);
  EXPECT_FALSE(P->LockPlayerControls());
  EXPECT_TRUE(P->Panel_Preview->Visible());
  EXPECT_FALSE(P->Panel_Empty->Visible());
  EXPECT_EQ(P->ComposedTypes(), TkvComposedTypes{TkvComposedType::ctNone});
  Save(P, "preview-stacked.png");
  EXPECT_FALSE(P->SideBySide()) << "a tall frame stacks the bar below the picture";

  // The count before the second load; a second copy would raise it by one.
  const int32_t Held = SC(P)->PresentationList()->Count();
  // The change is made to the source alone. Loading it again has to carry slide 3 over to the copy
  // already on show.
  Source->SetCurrentSlideNumLow(3);
  EXPECT_EQ(P->LoadPresentation(Source.get()), ShownP) << "the same uid is brought up to date in place";
  EXPECT_EQ(ShownP->CurrentSlideNum(), 3);
  EXPECT_EQ(SC(P)->PresentationList()->Count(), Held);

  // A list without a selection clears the preview.
  auto Songs = std::make_unique<TkvSongSelector>(nullptr);
  // Rows count from 1, so 0 means that nothing is selected.
  EXPECT_EQ(Songs->SelectedIndex(), 0);
  EXPECT_EQ(P->LoadSong(Songs.get(), nullptr, nullptr), nullptr);
  EXPECT_EQ(P->PreviewType(), ptNone);
  EXPECT_TRUE(P->LockPlayerControls());
  EXPECT_TRUE(P->Panel_Empty->Visible());
  EXPECT_FALSE(P->Panel_Preview->Visible());
  // The controller's list is empty now, so ShownP is not used after this point.
  EXPECT_EQ(SC(P)->PresentationList()->Count(), 0);
  // With nothing composed the set holds ctNone; it is not the empty set that remains after
  // composing is left.
  EXPECT_EQ(P->ComposedTypes(), TkvComposedTypes{TkvComposedType::ctNone});
}

// A song through the song list; composing over it keeps one background part.
TEST_F(PreviewXcb, ASongFromItsListAndTheComposedParts) {
  const String Folder = songcorpus::CopyCorpus(50, UTF8ToUTF16(MakeTempDir("preview-songs")) + u"/");
  // Created just where missing, so databases that came with the copied songs are kept.
  for (int32_t I : {5, 11, 12}) {
    if (!FileExists(Folder + TlmDatabase::DBFileName(I))) {
      ASSERT_TRUE(TlmDatabase::CreateDB(I, Folder + TlmDatabase::DBFileName(I), u""));
    }
  }
  TlmFileMgr* FM = GetFileMgr();
  // The file manager is shared by the whole process, so the old override is kept and put back at
  // the end for the cases that follow.
  const String OldOverride = FM->DataPathOverride();
  FM->SetDataPathOverride(Folder);
  {
    TFrame_PresentationPreview* P = Shown(900, 150);
    // The list lives in the inner scope and is gone before the data path changes back.
    auto Songs = std::make_unique<TkvSongSelector>(nullptr);
    Songs->SetLibraryID(-1000);
    Songs->SetDataPath(Folder);
    Songs->RefreshDataInline(nullptr);
    ASSERT_GT(Songs->DataSource()->GetRecordCount(), 0);
    // The first row; any song will do here.
    Songs->SetSelectedIndex(1);
    TkvPresentation* Song = P->LoadSong(Songs.get(), nullptr, nullptr);
    ASSERT_NE(Song, nullptr);
    EXPECT_EQ(Song->PresentationType(), ptSong);
    EXPECT_EQ(P->PreviewType(), ptSong);
    EXPECT_EQ(P->ComposedTypes(), TkvComposedTypes{TkvComposedType::ctMain});
    ASSERT_TRUE(RunUntil([&] { return SC(P)->CurrentPresentation() == Song; }));
    // Save turns the event loop for 300 ms first, so the layout has settled before SideBySide is
    // read.
    Save(P, "preview-beside.png");
    EXPECT_TRUE(P->SideBySide()) << "a low frame puts the bar beside the picture";

    // Composing starts with the song as the main part; the steps below add to it.
    P->SetComposing(true);
    ASSERT_TRUE(P->Composing());
    // After is the whole set expected once the step is done, not just what the step adds.
    struct TStep {
      const char* Name;
      TkvPresentationType Kind;
      TkvComposedTypes After;
    };
    using C = TkvComposedType;
    // The steps build on each other, so their order matters. Video, picture and feed share the
    // background place: each one put there removes the one before. Sound has a place of its own,
    // so the feed in the last step replaces the picture and leaves ctAudio in the set.
    const TStep Steps[] = {
        {"video", ptVideo, {C::ctMain, C::ctVideo}},
        {"a picture replaces the video", ptImage, {C::ctMain, C::ctImage}},
        {"sound keeps the picture", ptAudio, {C::ctMain, C::ctImage, C::ctAudio}},
        {"a feed replaces the picture", ptFeed, {C::ctMain, C::ctFeed, C::ctAudio}},
    };
    for (const TStep& S : Steps) {
      SCOPED_TRACE(S.Name);
      // The same uid serves every step, so the kind is what tells the parts apart.
      std::unique_ptr<TkvPresentation> Part = Colours(S.Kind, 1, u"part", 0x2040A0);
      // The controller gets the part first, and the preview is then given the presentation the
      // controller returned. Part itself is released at the end of the step.
      TkvPresentation* Copy = SC(P)->AddPresentation(Part.get());
      P->LoadPresentation(Copy);
      EXPECT_EQ(P->ComposedTypes(), S.After);
      EXPECT_TRUE(P->Composing());
      if (S.Kind == ptImage) Save(P, "preview-composed.png");
    }
    // The parts are taken off one at a time: without the sound the song and the feed remain, and
    // without the background just the song.
    P->RemoveAudio();
    EXPECT_EQ(P->ComposedTypes(), (TkvComposedTypes{C::ctMain, C::ctFeed}));
    P->RemoveBK();
    EXPECT_EQ(P->ComposedTypes(), TkvComposedTypes{C::ctMain});
    P->SetComposing(false);
    EXPECT_EQ(P->ComposedTypes(), TkvComposedTypes{}) << "leaving forgets the parts";
  }
  FM->SetDataPathOverride(OldOverride);
}

// A presentation and a theme from the presentation and theme lists of a profile whose
// libraries the loader filled: the presentation shown from the start, the theme then made the
// slides' theme.
TEST_F(PreviewXcb, APresentationAndAThemeFromTheirLists) {
  // The ready-state module and the loader are initialised before the databases are created.
  InitLocalReadyStateDB();
  InitPresentationsLoader();
  // Registers a builder that adds no SQL for the device tables.
  TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
  TlmFileMgr* FM = GetFileMgr();
  // Writes a profile file of its own, in UTF-8 with a byte order mark, whose data directory is a
  // temporary folder. The libraries made below therefore do not mix with those of another profile.
  WriteFileBytes(UTF16ToUTF8(FM->ProfilesPath()) + "Preview.lmp",
                 "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + MakeTempDir("preview-lib") + "\r\nOptions=Main\r\n");
  // A result of 0 means that the profile was loaded. The data path is read afterwards, because it
  // depends on the profile.
  ASSERT_EQ(FM->LoadProfileByName(u"Preview"), 0);
  const String Data = IncludeTrailingPathDelimiter(FM->DataPath());
  ForceDirectories(Data);
  // Creates the full range of databases, from 0 to DBCount - 1, since the folder starts out empty.
  for (int32_t I = 0; I < TlmDatabase::DBCount; ++I)
    ASSERT_TRUE(TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), u"")) << I;
  // The folders are made before the import.
  for (const String& F :
       {FM->ResPresentationPath(), FM->ResThemePath(), FM->ResImagePath(), FM->ResVideoPath(), FM->ResAudioPath()})
    ForceDirectories(F);
  // An item of Type with Slides slides, imported into its library; its row and uid.
  const auto Add = [&](TkvPresentationType Type, const String& Title, int32_t Slides) {
    // A new GUID as uid makes the lookup by uid below match this item alone.
    std::unique_ptr<TkvPresentation> P = Colours(Type, Slides, NewGUIDString(), 0x00C000);
    P->SetTitle(Title);
    TkvImportFlag Flag = TkvImportFlag::Add;
    EXPECT_GT(TkvPresentationsLoader::ImportPresentation(FM, P.get(), Flag, false, nullptr, 0, 0), 0);
    // Relies on the theme kinds standing together in the enumeration, from ptTheme to
    // ptScriptureTheme. A ptPresentationTheme falls inside and is looked up in the theme library;
    // a ptPresentation is looked up in the presentation library.
    const bool Theme = Type >= ptTheme && Type <= ptScriptureTheme;
    // The row is read back by uid, because the import's result is checked for success and not used
    // as a rowid.
    const int64_t Row =
        TlmDatabase::OpenFileTypeDB(Data, Theme ? ptTheme : ptPresentation)
            ->ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM file_item WHERE file_item_uid=%s", {QuotedStr(P->UID())}));
    return std::make_pair(Row, P->UID());
  };
  const auto [PresRow, PresUID] = Add(ptPresentation, u"Green", 2);
  const auto [ThemeRow, ThemeUID] = Add(ptPresentationTheme, u"Theme", 1);
  // Makes a list of one kind with the item of Row selected. The rowid has to be turned into a list
  // position, which exists once the refresh has filled the list.
  const auto List = [&](TkvLibraryResourceType Kind, int64_t Row) {
    auto S = std::make_unique<TkvPresentationSelector>(nullptr);
    S->SetLibraryID(8);
    S->Init(Kind, ptNone);
    S->RefreshDataInline(nullptr);
    S->SetSelectedIndex(S->DataSource()->GetIndex(Row));
    return S;
  };
  {
    TFrame_PresentationPreview* P = Shown(520, 460);
    auto Presentations = List(lrtPresentations, PresRow);
    // A position of 0 would mean that the imported item is not in the list, and the load below
    // would then just clear the preview.
    ASSERT_GT(Presentations->SelectedIndex(), 0);
    // Inside this block the name now means the presentation and no longer the fixture's method.
    TkvPresentation* Shown = P->LoadPresentationFromSelector(Presentations.get(), nullptr, nullptr);
    ASSERT_NE(Shown, nullptr);
    EXPECT_EQ(Shown->UID(), PresUID);
    EXPECT_EQ(Shown->SlideCount(), 2);
    // Colours left the source on slide 2, so slide 1 shows that a load from the list starts over,
    // unlike a direct load, which keeps the slide.
    EXPECT_EQ(Shown->CurrentSlideNum(), 1) << "from the start";
    EXPECT_EQ(P->PreviewType(), ptPresentation);
    ASSERT_TRUE(RunUntil([&] { return SC(P)->CurrentPresentation() == Shown; }));

    auto Themes = List(lrtThemes, ThemeRow);
    ASSERT_GT(Themes->SelectedIndex(), 0);
    P->LoadThemeFromSelector(Themes.get());
    // Loading a theme does not replace the presentation: the same two slides stay and take the
    // theme.
    for (int32_t I = 0; I < Shown->SlideCount(); ++I) {
      ASSERT_NE(Shown->Slides(I)->Theme(), nullptr);
      // Compared by uid, since the slides need not hold the very object that was imported.
      EXPECT_EQ(Shown->Slides(I)->Theme()->UID(), ThemeUID) << "the slides take the theme";
    }
    // Nothing selected in the list: the preview is cleared.
    Presentations->SetSelectedIndex(0);
    EXPECT_EQ(P->LoadPresentationFromSelector(Presentations.get(), nullptr, nullptr), nullptr);
    EXPECT_EQ(P->PreviewType(), ptNone);
  }
  // Drops the profile, so that later cases in the same process do not run on this one.
  FM->SetActiveProfile(nullptr);
}

// A media row through the media list: a picture of the profile's pictures folder, shown as
// a picture presentation.
TEST_F(PreviewXcb, AMediaRowFromTheMediaList) {
  InitPresentationsLoader();
  TMediaLibrary Lib;
  // The file is written before its row is added and the list is read.
  ASSERT_TRUE(WriteTestPicture(TMediaLibrary::In(Lib.FM->ResImagePath(), "sky.png"), 64, 48, 0xFF4080FF));
  // Folder, name and size have to agree with the picture written above.
  Lib.AddMedia(2, 2, u"<images>", u"sky.png", 64, 48);
  const String Data = IncludeTrailingPathDelimiter(Lib.FM->DataPath());
  {
    TFrame_PresentationPreview* P = Shown(520, 460);
    auto Media = std::make_unique<TkvFileSelector>(nullptr);
    Media->Init(String(), Data, String(), {2});
    Media->RefreshDataInline(nullptr);
    // The row's id is turned into its position in the list; the two need not be equal.
    Media->SetSelectedIndex(Media->DataSource()->GetIndex(2));
    ASSERT_GT(Media->SelectedIndex(), 0);
    TkvPresentation* Shown = P->LoadMedia(Media.get(), nullptr, nullptr);
    ASSERT_NE(Shown, nullptr);
    EXPECT_EQ(Shown->PresentationType(), ptImage);
    EXPECT_EQ(P->PreviewType(), ptImage);
    // A picture counts as ctImage even when it is alone, whereas a song or a passage is ctMain.
    EXPECT_EQ(P->ComposedTypes(), TkvComposedTypes{TkvComposedType::ctImage});
    EXPECT_GT(Shown->SlideCount(), 0);
    ASSERT_TRUE(RunUntil([&] { return SC(P)->CurrentPresentation() == Shown; }));
  }
}

// A passage through the scripture list (John 3:16-17 of a test-made translation), flowed into
// a scripture presentation with the output's size and shown as the main part.
TEST_F(PreviewXcb, APassageFromTheScriptureList) {
  // The translation, its local data and its settings get separate folders, which have to exist
  // before the translations are initialised.
  const String Dir = UTF8ToUTF16(MakeTempDir("bibles"));
  const String Plugins = Dir + u"/Bibles/", Local = Dir + u"/Local/";
  ForceDirectories(Plugins);
  ForceDirectories(Local);
  ForceDirectories(Dir + u"/Settings");
  // The passage is flowed into slides, which needs the word wrapping set up first.
  InitWordWrapUtilsLinux();
  TBibleFixture F = ThreeBookBible();
  F.HeaderID = 1;
  F.AbbrevName = u"ONE";
  F.Name = u"ONE Bible";
  const TBibleFixtureContent One = WriteBibleFile(Plugins + u"one.lmb", F);
  TkvBibleTranslations::InitBibleTranslations(Plugins, Local, Dir + u"/Settings/BibleSettings.ini");
  const String DataPath = UTF8ToUTF16(MakeTempDir("preview-scripture")) + u"/";
  // The list is pointed at this folder, so the collections database is created before its first
  // refresh.
  ASSERT_TRUE(TlmDatabase::CreateDB(5, DataPath + cCollectionsDBFileName, String()));
  {
    TFrame_PresentationPreview* P = Shown(520, 460);
    auto L = std::make_unique<TkvScriptureSelector>(nullptr);
    L->SetLibraryID(1);
    L->SetDataPath(DataPath);
    L->RefreshDataInline(nullptr);
    // Each round waits for the list's refresh and then runs what it left for the main thread; that
    // work may start another refresh, hence several rounds.
    for (int I = 0; I < 5; ++I) {
      if (L->DataSource()) L->DataSource()->WaitRefreshIdle();
      while (CheckSynchronize(0)) {
      }
    }
    L->ClearSelection();
    // The selection was just cleared, so this also covers a list that has rows but none selected.
    EXPECT_EQ(P->LoadScripture(L.get(), nullptr, nullptr), nullptr) << "nothing selected";
    // Verses are found through the ids the fixture reports, so the test does not depend on where
    // the list places them.
    const int32_t First = L->DataSource()->GetIndex(int64_t(One.IDOf(1, 3, 16)));
    const int32_t Second = L->DataSource()->GetIndex(int64_t(One.IDOf(1, 3, 17)));
    ASSERT_GT(First, 0);
    ASSERT_GT(Second, 0);
    L->SetSelected(First, true);
    L->SetSelected(Second, true);
    // Makes the first verse the current row as well; both verses stay selected.
    L->SetSelectedIndexLow(First);
    // The global theme is the test's own and is passed as a plain pointer, so it has to outlive
    // the load.
    std::unique_ptr<TkvPresentation> Global(new TlmLiveGlobalTheme(nullptr));
    TkvPresentation* Passage = P->LoadScripture(L.get(), Global.get(), nullptr);
    ASSERT_NE(Passage, nullptr);
    EXPECT_EQ(Passage->PresentationType(), ptScripture);
    EXPECT_GT(Passage->SlideCount(), 0);
    // Two neighbouring verses are joined into one range: 16 and 17 give 3:16-17.
    EXPECT_NE(U8(Passage->Title()).find("3:16-17"), std::string::npos) << U8(Passage->Title());
    EXPECT_EQ(P->PreviewType(), ptScripture);
    EXPECT_EQ(P->ComposedTypes(), TkvComposedTypes{TkvComposedType::ctMain});
    ASSERT_TRUE(RunUntil([&] { return SC(P)->CurrentPresentation() == Passage; }));
  }
  // Called after the scope has ended, so the list is gone before the translations it reads.
  TkvBibleTranslations::FreeBibleTranslations();
}

// The live preview: its title and full bar, laid out by the shared layout (beside the picture
// in a low frame), the bar bound to the window it is given and the preview's minimum size.
TEST_F(PreviewXcb, TheLivePreviewLaysOutItsBarAndBindsIt) {
  // Registered before the frame is created; the asserts below then check that its bar and title
  // panel were made with it.
  RegisterLMframeLivePreviewClasses();
  TLoggingForm* F = NewForm();
  F->SetBoundsF(40, 40, 900, 120);
  auto* Live = TFrame::Create<TFrame_LivePreview>(F);
  Live->SetParent(F);
  Live->SetAlign(TAlignLayout::Client);
  ASSERT_NE(Live->Frame_VideoControls, nullptr);
  ASSERT_NE(Live->Panel_Title, nullptr);
  // The window belongs to the test here and not to the live preview, which is handed it later.
  auto* Win = new TkvPresentationWin(F);
  Win->SetBounds(0, 0, 10, 10);
  Win->SetParent(F);
  QtHostTest::Shown(F);
  ASSERT_TRUE(RunUntil([&] { return Win->Inited() && Win->Handle() && Win->Handle()->GetHandle() != 0; }));
  // Needs the native window, hence the wait above.
  Win->Init(dtMain, nullptr);
  Live->SetPresentationWinControls(Win);
  EXPECT_EQ(Live->Frame_VideoControls->PresentationWin(), Win) << "the bar drives the given window";
  // The attributes decide what the bar shows and so what room it needs; FrameResize then
  // recomputes it before SnapHeight is read.
  Live->Frame_VideoControls->SetInitialPlayBackAttributes(
      {pbaSeeking, pbaProgress, pbaProgressEnabled, pbaPlayPause, pbaNextPrev, pbaAudio});
  Live->Frame_VideoControls->FrameResize();
  // The minimum is the bar's own, the title and 8 pixels between or around them: a bar of 40 and a
  // title of 20 would give 68.
  EXPECT_EQ(Live->SnapHeight(), Live->Frame_VideoControls->SnapHeight() + Live->Panel_Title->Height() + 8);
  Live->SetOutputSize(TRect(0, 0, 1920, 1080));
  Live->Refresh();
  EXPECT_TRUE(Live->SideBySide()) << "a low frame";
  EXPECT_TRUE(Live->Panel_Title->Visible());
  // The bar starts 12 pixels after the picture's right edge: a picture at 0 with a width of 200
  // puts it at 212. The message prints the measures, because the result depends on the actual size
  // of the frame.
  EXPECT_EQ(Live->Frame_VideoControls->Position()->X(),
            Live->Panel_Output->Position()->X() + Live->Panel_Output->Width() + 12)
      << Live->Width() << "x" << Live->Height() << " output " << Live->Panel_Output->Position()->X() << ","
      << Live->Panel_Output->Position()->Y() << " " << Live->Panel_Output->Width() << "x"
      << Live->Panel_Output->Height() << " bar w " << Live->Frame_VideoControls->Width();
  Live->SetTitle(u"Live");
  EXPECT_EQ(Live->Title(), u"Live");
  // Asks for a height of 10, far below what the bar needs; the frame has to refuse it.
  Live->SetBounds(0, 0, 10, 10);
  EXPECT_GE(Live->Height(), Live->SnapHeight()) << "never lower than the bar and title need";
  // Deleted while the bar is still bound to it, to check that the bar forgets the window instead
  // of keeping a dead pointer.
  delete Win;
  EXPECT_EQ(Live->Frame_VideoControls->PresentationWin(), nullptr);
}

// The live preview's bar is a fold-back bar exactly while the live output it is handed is a
// fold-back output (whose bar keeps its slider on a black screen): outputs of both kinds and
// none, in turn.
TEST_F(PreviewXcb, TheLivePreviewsBarFollowsTheFoldBackOutput) {
  RegisterLMframeLivePreviewClasses();
  TLoggingForm* F = NewForm();
  F->SetBoundsF(40, 40, 900, 400);
  auto* Live = TFrame::Create<TFrame_LivePreview>(F);
  Live->SetParent(F);
  // A fixed size and no alignment, as the layout is not what is tested here.
  Live->SetBounds(0, 0, 900, 150);
  ASSERT_NE(Live->Frame_VideoControls, nullptr);
  // Each output on a form of its own, as the output windows have them.
  TLoggingForm* MainForm = NewForm();
  TLoggingForm* FoldBackForm = NewForm();
  TFrame_LiveOutput* Main = TFrame::Create<TFrame_LiveOutput>(MainForm);
  TFrame_LiveOutput* FoldBack = TFrame::Create<TFrame_LiveOutput>(FoldBackForm);
  for (TFrame_LiveOutput* O : {Main, FoldBack}) {
    TCommonCustomForm* Owner = O == Main ? MainForm : FoldBackForm;
    // The forms stay clear of each other: the outputs start at 460, below the preview's form,
    // which ends at 440, and the main one ends at 440 across, before the other starts at 500.
    Owner->SetBoundsF(O == Main ? 40 : 500, 460, 400, 225);
    O->SetParent(Owner);
    O->SetAlign(TAlignLayout::Client);
    O->SetDisplayMode(dmLive);
  }
  QtHostTest::Shown(F);
  QtHostTest::Shown(MainForm);
  QtHostTest::Shown(FoldBackForm);
  // Both outputs get the same calls apart from the display type, so that is the difference the bar
  // has to follow.
  Main->Init(dtMain, nullptr);
  FoldBack->Init(dtFoldBack, nullptr);
  // The windows and their controllers are not there at once, and a null at either level means to
  // go on waiting.
  ASSERT_TRUE(RunUntil([&] {
    return Main->PresentationWin() && Main->PresentationWin()->ShowController() && FoldBack->PresentationWin() &&
           FoldBack->PresentationWin()->ShowController();
  }));
  // The steps below mean nothing unless this output really is a fold-back one.
  ASSERT_EQ(FoldBack->PresentationWin()->ShowController()->DisplayType(), dtFoldBack);
  // The order covers the changes of state: main to fold-back, fold-back to none, none to
  // fold-back, and fold-back straight to main. A bar that was switched on but never off would fail
  // at the third step.
  struct TStep {
    const char* What;
    TFrame_LiveOutput* Output;
    bool FoldBack;
  } Steps[] = {{"main", Main, false},
               {"fold-back", FoldBack, true},
               {"none", nullptr, false},
               {"fold-back again", FoldBack, true},
               {"main again", Main, false}};
  for (const TStep& S : Steps) {
    SCOPED_TRACE(S.What);
    Live->SetFrameLiveOutput(S.Output);
    EXPECT_EQ(Live->FrameLiveOutput(), S.Output);
    EXPECT_EQ(Live->Frame_VideoControls->FoldBack(), S.FoldBack);
  }
  // The preview lets go of its output before the outputs are shut down.
  Live->SetFrameLiveOutput(nullptr);
  Main->DeInit();
  FoldBack->DeInit();
}

// Played in the preview, a feed goes live in the controller's preview mode while the
// controller is not playing (a feed shows its picture without a play); another kind leaves
// the preview mode off.
TEST_F(PreviewXcb, APlayedFeedGoesLiveInPreviewMode) {
  // Without the full player: its bar's refresh of a stopped controller in the preview display
  // mode turns the preview mode off again (see the bar's own rule).
  TFrame_PresentationPreview* P = Shown(520, 460, false);
  TkvShowController* C = SC(P);
  // The order matters: the last picture follows the feed, so it shows that the preview mode does
  // not stick.
  struct TCase {
    const char* What;
    TkvPresentationType Type;
    const char16_t* UID;
    bool PreviewMode;
  } Cases[] = {{"a picture", ptImage, u"picture", false},
               {"a feed", ptFeed, u"feed", true},
               {"a picture after the feed", ptImage, u"picture-2", false}};
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.What);
    // The feed leaves the mode on. Resetting it makes the value checked below the work of this
    // load alone.
    C->SetPreviewMode(false);
    // The rule applies to a controller that is not playing, so that state is checked first.
    ASSERT_NE(C->PlayState(), pbsPlaying);
    // Every case has a uid of its own; with a repeated uid the preview would update the
    // presentation it already has.
    std::unique_ptr<TkvPresentation> Source = Colours(K.Type, 1, K.UID);
    TkvPresentation* Played = P->LoadPresentation(Source.get());
    ASSERT_NE(Played, nullptr);
    EXPECT_EQ(P->PreviewType(), K.Type);
    EXPECT_EQ(C->CurrentPresentation(), Played);
    EXPECT_EQ(C->PreviewMode(), K.PreviewMode) << "play state " << int(C->PlayState());
  }
  // Leaves the controller with the mode off, whatever the last case did.
  C->SetPreviewMode(false);
}

// The way in for a normal run: it starts the X server and runs the fixture's cases in a child,
// whose filter does not match this test. If the variable is already set, the cases run directly
// and this test steps aside.
TEST(PreviewOnXvfb, ThePreviewCasesOnAnXServer) {
  if (std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "already on the X server";
  TXvfb X;
  ASSERT_FALSE(X.Display().empty()) << "Xvfb did not start";
  const std::string Suppressions = MakeTempDir("lsan") + "/dbus.supp";
  // Leaks with the D-Bus library in their stack are left out of the child's leak report.
  WriteFileBytes(Suppressions, "leak:libdbus-1.so\n");
  // The child has to exit with 0. Its environment selects Qt's xcb platform on the new display,
  // blanks the Wayland display and makes Mesa render in software.
  EXPECT_EQ(RunTestInChild("PreviewXcb.*", {{"LMR_TEST_QT_PLATFORM", "xcb"},
                                            {"DISPLAY", X.Display()},
                                            {"WAYLAND_DISPLAY", ""},
                                            {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                            {"LSAN_OPTIONS", "suppressions=" + Suppressions}}),
            0);
}

}  // namespace
