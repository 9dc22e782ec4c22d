// Scripture dropped onto the presentation editor's window on the Qt host (a real X server of
// the test's own, GL on llvmpipe): the real scripture list over a test-made translation, the
// real presentations loader behind the drop. A passage fills a new element at the drop
// point, or the element it was dropped into; a list with nothing selected adds nothing.
#include "LMctrl.ScriptureSelector.FMX.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "../../common/TestXvfb.h"
#include "../../platform/fmx/qt/QtHostFixture.h"
#include "../../platform/gpu/GpuTestSupport.h"
#include "BibleFixture.h"
#include "KV.Context.DX9.Host.h"
#include "KV.Context.DX9.h"
#include "KV.LibraryConsts.h"
#include "KV.WordWrapUtils.Linux.h"
#include "LM.BibleTranslations.h"
#include "LM.Database.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.ShowController.h"
#include "LM.SlideElementText.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "ModelTestSupport.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestRoot.h"

using namespace lmrtest;

namespace {

// Checks what a scripture drop does to the slide on show, inside a child process with an X server
// of its own. The ScriptureDropOnXvfb test at the end starts that server and runs the fixture's
// cases again with LMR_TEST_QT_PLATFORM set; without that variable the fixture skips them. In the
// child, SetUp writes a small translation and a collections database, ShowEditor puts a one-slide
// presentation live in an editor window, and ShowList selects verses of John 3. The case then
// hands the list to AddScripture and reads the slide back under the show controller's lock.
constexpr uint8_t cJohn = 1;

class ScriptureDrop : public QtHostTest {
 protected:
  // The skip comes before the host's SetUp, so a run without the variable creates nothing. The
  // rendering contexts need the software display, which is why its check comes first; a failure
  // there ends SetUp and keeps the test body from running.
  void SetUp() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "runs on the X server only";
    QtHostTest::SetUp();
    ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
    StartContextDX9();
    StartContextDX9Host();
    InitWordWrapUtilsLinux();
    InitPresentationsLoader();
    const String Dir = UTF8ToUTF16(MakeTempDir("scripturedrop"));
    ForceDirectories(Dir + u"/Bibles");
    ForceDirectories(Dir + u"/Local");
    ForceDirectories(Dir + u"/Settings");
    // The returned content maps book, chapter and verse to the ids the list uses, and it holds the
    // verse texts the test expects.
    John = WriteBibleFile(Dir + u"/Bibles/one.lmb", ThreeBookBible());
    // The translations are static state of the process, so TearDown has to free them.
    TkvBibleTranslations::InitBibleTranslations(Dir + u"/Bibles/", Dir + u"/Local/",
                                                Dir + u"/Settings/BibleSettings.ini");
    DataPath = Dir + u"/Data/";
    ForceDirectories(DataPath);
    // ShowList points the list at this same folder, so the database has to exist before the first
    // refresh.
    ASSERT_TRUE(TlmDatabase::CreateDB(5, DataPath + cCollectionsDBFileName, String()));
  }
  // googletest calls TearDown even when SetUp skipped, so the same variable is tested again before
  // anything is undone. The list goes before the translations it shows; W is not deleted here,
  // because its form owns it.
  void TearDown() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) return;
    List.reset();
    QtHostTest::TearDown();
    TkvBibleTranslations::FreeBibleTranslations();
  }
  // An editor window showing a presentation of one slide.
  void ShowEditor() {
    TCommonCustomForm* F = NewForm();
    F->SetBoundsF(40, 40, 400, 300);
    W = new TkvPresentationWin(F);
    W->SetDisplayMode(dmEdit);
    W->SetOutputSize(TRect(0, 0, 320, 240));
    W->SetBounds(10, 20, 320, 240);
    W->SetParent(F);
    QtHostTest::Shown(F);
    // The native window appears while the event loop turns, so Init and the show controller have
    // to wait for a handle that is not zero.
    ASSERT_TRUE(RunUntil([&] { return W->Inited() && W->Handle() && W->Handle()->GetHandle() != 0; }));
    W->Init(dtMain, nullptr);
    TkvShowController* SC = W->ShowController();
    TkvSlide* First = nullptr;
    {
      // The lock covers just the building of the slide. It is released before GoLive and the wait
      // below, which would otherwise turn the event loop with the lock held.
      TkvShowControllerLock G(SC);
      First = SC->CreatePresentation(ptPresentation)->CreateSlide();
    }
    SC->GoLive(lsNextPresentation, First, false, true);
    // The switch may land on a later turn of the loop. Waiting for this exact slide makes sure
    // that the drops and counts which follow work on it.
    ASSERT_TRUE(RunUntil([&] { return SC->CurrentSlide() == First; }));
  }
  // The scripture list over the translation, John 3 verses From to To selected.
  void ShowList(int32_t From, int32_t To) {
    // A second call replaces the earlier list, and its selection with it.
    List = std::make_unique<TkvScriptureSelector>(nullptr);
    List->SetLibraryID(1);
    List->SetDataPath(DataPath);
    List->RefreshDataInline(nullptr);
    // One round waits for the refresh to go idle and then runs the calls it queued for the main
    // thread, until CheckSynchronize finds no more. Further rounds catch a refresh that such a
    // call may itself have started.
    for (int I = 0; I < 5; ++I) {
      List->DataSource()->WaitRefreshIdle();
      while (CheckSynchronize(0)) {
      }
    }
    List->ClearSelection();
    // Both ends are included: 16 to 17 selects two rows, 18 to 18 selects one.
    for (int32_t V = From; V <= To; ++V) {
      const int32_t Row = List->DataSource()->GetIndex(int64_t(John.IDOf(cJohn, 3, V)));
      // Rows count from 1, so a result of 0 or less means that the verse is not in the list.
      ASSERT_GT(Row, 0);
      List->SetSelected(Row, true);
    }
  }
  int32_t ElementCount() {
    // Takes the lock itself; the test calls it outside its own lock scopes.
    TkvShowControllerLock G(W->ShowController());
    return W->ShowController()->CurrentSlide()->ElementCount();
  }

  TBibleFixtureContent John;
  String DataPath;
  TkvPresentationWin* W = nullptr;  // owned by its form
  std::unique_ptr<TkvScriptureSelector> List;
};

// The drops share one slide, so the counts build up: Before, then one more for the first drop, one
// more for the element the test creates itself, and no change after that.
TEST_F(ScriptureDrop, APassageFillsANewElementAtTheDropPointOrTheElementItWasDroppedInto) {
  ShowEditor();
  ShowList(16, 17);
  const TPointF Drop(80, 150);
  const int32_t Before = ElementCount();
  // With no target element given, AddScripture has to make one.
  TkvSlideElement* E = W->AddScripture(List.get(), Drop, 160, 120, false, nullptr);
  ASSERT_NE(E, nullptr);
  {
    TkvShowControllerLock G(W->ShowController());
    TkvSlide* S = W->ShowController()->CurrentSlide();
    EXPECT_EQ(E->Slide(), S);
    // A search with rfind from position 0 can match at the start alone, so this is a prefix test.
    EXPECT_EQ(E->UID().rfind(u"CONTENT_SCRIPTURE", 0), 0u) << UTF16ToUTF8(E->UID());
    const String Text = TextOf(E)->PlainText();
    // The first 26 characters of the verse are enough to recognise it.
    EXPECT_NE(Text.find(John.TextOf(cJohn, 3, 16).substr(0, 26)), String::npos) << UTF16ToUTF8(Text);
    EXPECT_NE(Text.find(u"For God sent not his Son"), String::npos) << UTF16ToUTF8(Text);
    EXPECT_EQ(Text.find(u"He that believeth on him"), String::npos) << "3:18 was not selected";
    // The expected place and size come from the slide's own conversions, one for a point and one
    // for an extent, so the test does not repeat the scaling.
    const TPointF At = S->MouseToElement(Drop);
    const TPointF Size = S->ValToElement(TPointF(160, 120), false);
    const TkvVectorRectF D = E->Dims();
    EXPECT_NEAR(D.Left, At.X, 1e-4);
    EXPECT_NEAR(D.Top, At.Y, 1e-4);
    EXPECT_NEAR(D.Width, Size.X, 1e-4);
    EXPECT_NEAR(D.Height, Size.Y, 1e-4);
  }
  EXPECT_EQ(ElementCount(), Before + 1);

  // Dropped into an element: that one takes the passage where it stands.
  TkvSlideElement* Given = nullptr;
  // These dimensions are the element's own and are not taken from the drop point or the 160 x 120
  // passed below, so a moved or resized element would show.
  const TkvVectorRectF GivenDims(TPointF(0.1f, 0.2f), 0.3f, 0.4f);
  {
    TkvShowControllerLock G(W->ShowController());
    Given = W->ShowController()->CurrentSlide()->CreateElement(etText, -1);
    Given->SetDims(GivenDims);
  }
  ShowList(18, 18);
  // Getting the same pointer back shows that the element was filled and not replaced.
  EXPECT_EQ(W->AddScripture(List.get(), Drop, 160, 120, true, Given), Given);
  {
    TkvShowControllerLock G(W->ShowController());
    EXPECT_NE(TextOf(Given)->PlainText().find(u"He that believeth on him"), String::npos);
    EXPECT_NEAR(Given->Dims().Left, GivenDims.Left, 1e-4);
    EXPECT_NEAR(Given->Dims().Width, GivenDims.Width, 1e-4);
  }
  // The second addition is the element created by the test; the drop into it added none.
  EXPECT_EQ(ElementCount(), Before + 2);

  // Nothing selected: nothing added.
  List->ClearSelection();
  EXPECT_EQ(W->AddScripture(List.get(), Drop, 160, 120, false, nullptr), nullptr);
  EXPECT_EQ(ElementCount(), Before + 2);
}

// The child's filter names the fixture followed by a dot, so it does not match this test. The skip
// covers a run of the whole program with the variable already set.
TEST(ScriptureDropOnXvfb, TheScriptureDropCasesOnAnXServer) {
  if (std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "already on the X server";
  TXvfb X;
  ASSERT_FALSE(X.Display().empty()) << "Xvfb did not start";
  const std::string Suppressions = MakeTempDir("lsan") + "/dbus.supp";
  // Leaks whose stack passes through the D-Bus library are ignored by LeakSanitizer; other leaks
  // still count.
  WriteFileBytes(Suppressions, "leak:libdbus-1.so\n");
  // An exit code of 0 means that the child's cases passed. The empty Wayland name keeps the
  // session's own display out of it, and Mesa is told to render in software.
  EXPECT_EQ(RunTestInChild("ScriptureDrop.*", {{"LMR_TEST_QT_PLATFORM", "xcb"},
                                               {"DISPLAY", X.Display()},
                                               {"WAYLAND_DISPLAY", ""},
                                               {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                               {"LSAN_OPTIONS", "suppressions=" + Suppressions}}),
            0);
}

}  // namespace
