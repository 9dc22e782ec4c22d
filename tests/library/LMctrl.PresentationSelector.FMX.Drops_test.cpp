// Library rows dropped onto the slide of a presentation window, from the real lists: three
// pictures of the media list become three elements in list order, a theme of the theme list
// is applied to the slide; and themes made from the media list's selection, which a drop of
// several items makes only as a drop as new.
#include "LMctrl.PresentationSelector.FMX.h"

#include <gtest/gtest.h>

#include "../platform/gpu/GpuTestSupport.h"
#include "FMX.Forms.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Context.DX9.h"
#include "LM.ShowController.h"
#include "LM.SlideElementImage.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "PresentationListSupport.h"
#include "TestMediaLibrary.h"
#include "TestShowController.h"

namespace {

using namespace prestest;

// Prepares a media library with three pictures and a software display, then drives the real lists
// against a theme list and a presentation window. MediaList gives a loaded list over those
// pictures, and the tests select rows in it before handing it to AddThemeFromMediaSelector or
// AddMedia, which take their items from the list's selection. Results are read back from the
// library database or from the slide's elements. TWindowHost supplies the window with its show
// controller for the slide test.
class PresentationDrops : public PresentationLibraryTest {
 protected:
  void SetUp() override {
    PresentationLibraryTest::SetUp();
    ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
    StartContextDX9();
    // Three pictures in the image library, titled so that the list's order differs from
    // the rows' order.
    std::unique_ptr<TkvSQLDB> Media = TlmDatabase::OpenFileTypeDB(Data, ptImage);
    // Sorted by title the rows come as 12, 13, 11 (Aspen, Birch, Cedar), and the file names a, b,
    // c follow that order too, so a result in row order is told apart by its first picture.
    const struct {
      int64_t Row;
      const char* File;
      const char16_t* Title;
      uint32_t Colour;
    } Pictures[] = {
        {11, "c.png", u"Cedar", 0xFF0000FF}, {12, "a.png", u"Aspen", 0xFF00FF00}, {13, "b.png", u"Birch", 0xFFFF0000}};
    for (const auto& P : Pictures) {
      ASSERT_TRUE(lmrtest::WriteTestPicture(S8(FM->ResImagePath()) + P.File, 64, 48, P.Colour));
      Media->ExecSQL(
          SQLFormat(u"INSERT INTO media (rowid, media_type, media_uid, title, path, filename, width, "
                    u"height, ready) VALUES (%d, 2, %s, %s, '<images>', %s, 64, 48, 1)",
                    {P.Row, QuotedStr(u"M" + IntToStr(P.Row)), QuotedStr(P.Title), QuotedStr(S16(P.File))}));
    }
  }
  // The type set {2} matches the media_type of the inserted pictures. The refresh is inline, so
  // the rows can be read and selected as soon as the list is returned.
  std::unique_ptr<TkvFileSelector> MediaList() {
    auto L = std::make_unique<TkvFileSelector>(nullptr);
    L->Init(FM->ResImagePath(), Data, FM->TempPath(), {2});
    L->RefreshDataInline(nullptr);
    return L;
  }
  lmrtest::TCollectorDrain Drain;
};

// --- Themes from media ---------------------------------------------------------------------------

TEST_F(PresentationDrops, ThemesFromMediaOneForEachItemButADropOfSeveralOnlyAsNew) {
  std::unique_ptr<TkvFileSelector> Media = MediaList();
  ASSERT_EQ(Visible(*Media), (std::vector<int64_t>{12, 13, 11}));
  Select(*Media, {12, 13, 11});
  std::unique_ptr<TkvPresentationSelector> Themes = MakeList(lrtThemes);
  TkvShowController Owner;
  TkvPresentation* Blank = Owner.CreatePresentation(ptPresentationTheme);
  Blank->CreateSlide();

  // The last argument marks a drop that is not as new. Over this test, true with three items makes
  // 0 themes, false with three makes 3, and true with one item makes 1, for 4 in the end.
  Themes->AddThemeFromMediaSelector(Media.get(), Blank, true);
  EXPECT_EQ(Library(true)->ExecSQLResultInt(u"SELECT count(*) FROM file_item"), 0)
      << "a drop of three that is not a drop as new makes nothing";

  Themes->AddThemeFromMediaSelector(Media.get(), Blank, false);
  std::unique_ptr<TkvSQLDB> DB = Library(true);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM file_item"), 3);
  // All three start from the same Blank, so each theme needs a UID of its own.
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(DISTINCT file_item_uid) FROM file_item"), 3);
  EXPECT_EQ(Themes->GetCount(), 3);
  EXPECT_EQ(Themes->SelectedCount(), 3) << "the new themes are selected";

  // One item dropped makes its theme.
  Select(*Media, {13});
  Themes->AddThemeFromMediaSelector(Media.get(), Blank, true);
  EXPECT_EQ(Library(true)->ExecSQLResultInt(u"SELECT count(*) FROM file_item"), 4);
}

// --- Drops onto a slide --------------------------------------------------------------------------

class TWindowHost {
 public:
  // The form owns W, so the plain pointer is valid as long as the host. Platform is declared
  // before Form and is therefore destroyed after it.
  TWindowHost() {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBoundsF(0, 0, 400, 300);
    W = new TkvPresentationWin(Form.get());
    W->SetDisplayMode(dmEdit);
    W->SetOutputSize(TRect(0, 0, 320, 240));
    W->SetBounds(0, 0, 320, 240);
    W->SetParent(Form.get());
    W->Init(dtMain, nullptr);
  }
  TFakePlatform Platform;
  std::unique_ptr<TForm> Form;
  TkvPresentationWin* W = nullptr;
};

TEST_F(PresentationDrops, MediaAndThemeListsDropOntoThePresentationWindowsSlide) {
  TWindowHost Host;
  TkvPresentationWin* W = Host.W;
  TkvShowController* SC = W->ShowController();
  ASSERT_NE(SC, nullptr);
  TkvPresentation* P = nullptr;
  TkvSlide* Slide = nullptr;
  {
    // Held while the presentation and its slide are made; the block ends before GoLive and the
    // wait below.
    TkvShowControllerLock G(SC);
    P = SC->CreatePresentation(ptPresentation);
    Slide = P->CreateSlide();
  }
  SC->GoLive(lsNextPresentation, Slide, false, true);
  // GoLive need not have finished when it returns. AddMedia and AddTheme are given no slide, so
  // Slide must be the current one before either is called.
  ASSERT_TRUE(PumpUntil([&] { return SC->CurrentSlide() == Slide; }));

  std::unique_ptr<TkvFileSelector> Media = MediaList();
  Select(*Media, {12, 13, 11});
  int32_t Before = 0;
  {
    TkvShowControllerLock G(SC);
    // The slide may already hold elements; counting them first lets the checks look only at the
    // new ones, from index Before on.
    Before = Slide->ElementList()->Count();
  }
  W->AddMedia(Media.get(), TPointF(20, 20), true);
  {
    TkvShowControllerLock G(SC);
    TkvSlideElementList* Elements = Slide->ElementList();
    ASSERT_EQ(Elements->Count(), Before + 3);
    // In list order: Aspen, Birch, Cedar.
    const char16_t* Want[] = {u"a.png", u"b.png", u"c.png"};
    for (int32_t I = 0; I < 3; ++I) {
      SCOPED_TRACE(I);
      // Gives null when the painter's resource is not a picture, which the next line turns into a
      // failure instead of a null access.
      auto* R = dynamic_cast<TkvImageResource*>(Elements->Items(Before + I)->ForegroundPainter()->Resource());
      ASSERT_NE(R, nullptr);
      EXPECT_EQ(ExtractFileName(R->FileName()), Want[I]);
      EXPECT_TRUE(Elements->Items(Before + I)->Selected());
    }
  }

  // A theme of the theme list, applied to the current slide.
  auto Theme = std::make_unique<TkvPresentation>(nullptr, ptPresentationTheme);
  Theme->SetUID(NewGUIDString());
  Theme->SetTitle(u"Green");
  ColourSlide(Theme.get(), 0x00FF00);
  TkvImportFlag Flag = TkvImportFlag::Add;
  // Has to be in the library before MakeList, since the list is expected to show it as its single
  // entry.
  ASSERT_GT(TkvPresentationsLoader::ImportPresentation(FM, Theme.get(), Flag, false, nullptr, 0, 0), 0);
  std::unique_ptr<TkvPresentationSelector> Themes = MakeList(lrtThemes);
  ASSERT_EQ(Themes->GetCount(), 1);
  // List indexes start at 1, so this is the only theme.
  Themes->SetSelectedIndex(1);
  W->AddTheme(Themes.get(), false);
  {
    TkvShowControllerLock G(SC);
    ASSERT_NE(Slide->Theme(), nullptr);
    // Compared by UID and not by pointer: Theme is the test's own object, while the slide gets its
    // theme by way of the list.
    EXPECT_EQ(Slide->Theme()->UID(), Theme->UID());
  }
}

}  // namespace
