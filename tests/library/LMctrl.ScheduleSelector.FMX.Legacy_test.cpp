// Legacy schedule files in the schedule list: opened as a new schedule that must be saved under
// a new name, dropped into an open schedule (items appended, the rows before kept), refused
// versions, the not-loaded warning, the empty file, and a picture of the list after an open
// written into test-output/schedule/ for a person to look at.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "../platform/gpu/GpuTestSupport.h"
#include "../uses/ui/KitTestStyles.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Context.DX9.h"
#include "KV.DataSet.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsThemes.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LegacyScheduleWriter.h"
#include "System.SysUtils.h"
#include "TestRoot.h"
#include "TestScene.h"

namespace {

using namespace legacytest;

String S16(const std::string& S) { return UTF8ToUTF16(S); }

// Takes the place of the message dialog: it records the text and answers at once, so a refused
// file is checked by its exact wording and no test waits for a press.
class TShownDialogs : public TInterfacedObject, public IkvMessageDlg {
 public:
  explicit TShownDialogs(std::vector<String>* Shown) : FShown(Shown) {}
  int32_t kvMessageDlgEx(const String&, const String& Msg, uint8_t, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray&, int32_t, int32_t) override {
    FShown->push_back(Msg);
    return mrOk;
  }

 private:
  // Not owned: it points at the fixture's Shown, which has to outlive every dialog made.
  std::vector<String>* FShown;
};

// Gives each test a file manager with a loaded profile, a blank song theme, captured messages and
// a fresh folder for the legacy files it writes. Tests read Shown to see which messages an open or
// a drop produced.
class ScheduleLegacy : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitLocalReadyStateDB();
    InitPresentationsLoader();
    // A fatal assertion here ends SetUp, and gtest then skips the test body, so no test runs
    // without a display.
    ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
    StartContextDX9();
    TlmFileMgr* FM = GetFileMgr();
    ASSERT_NE(FM, nullptr);
    // The file manager outlives a single test, so a profile loaded by an earlier test is kept and
    // loading is skipped.
    if (!FM->ActiveProfile()) {
      TlmFileMgr::RegisterProfileCheckMethod([](TlmFileMgr&, TlmProfile&) { return true; });
      ASSERT_EQ(FM->LoadDefaultProfile(), plrLoaded);
    }
    // Registered ahead of the CreateDB calls below, with a body that adds no SQL for the device
    // tables.
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    const String Data = FM->DataPath();
    ForceDirectories(Data);
    // Created only where the file is missing; later tests find these databases in the same data
    // folder and reuse them.
    for (int32_t I : {0, 2, 3, 11})
      if (!FileExists(Data + TlmDatabase::DBFileName(I))) {
        ASSERT_TRUE(TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), String())) << I;
      }
    SongTheme = std::make_unique<TlmSongTheme>(nullptr);
    SongTheme->SetUID(u"BLANK");
    SongTheme->SetRevUID(u"blank-song");
    // Registered as a raw pointer, so SongTheme has to stay alive until TearDown registers null
    // again.
    RegisterBlankThemes(SongTheme.get(), nullptr, nullptr);
    // The lambda captures this fixture and would dangle after the test, which is why TearDown
    // replaces it with null.
    TkvMessageDlg::RegisterDefaultCreateMethod([this] { return Ref<IkvMessageDlg>(new TShownDialogs(&Shown)); });
    Dir = lmrtest::MakeTempDir("schedule-legacy");
  }
  void TearDown() override {
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
    RegisterBlankThemes(nullptr, nullptr, nullptr);
  }

  // A legacy file of songs titled Titles, then a DVD item when WithDisc.
  std::string LegacyFile(const std::string& Name, const std::vector<std::string>& Titles, bool WithDisc = false,
                         double Version = 5.0) {
    // The writer is given the record count up front, so it must match the Add calls below: two
    // titles with a disc make 3.
    TLegacyWriter W(uint32_t(Titles.size() + (WithDisc ? 1 : 0)));
    for (const std::string& T : Titles) {
      TLegacyRecord R;
      // AppendWords runs while the record is being built, and the position it returns is stored in
      // the record, tying each song to its own words.
      R.Text(fTitle, T).Byte(fKind, 1).I64(fDataPosition, W.AppendWords(T + " words\r\n\r\nsecond slide"));
      R.Byte(fDefaultBackground, 0).Byte(fBackgroundKind, 0).I32(fBackgroundColor, int64_t(0xFF2060C0));
      W.Add(R);
    }
    if (WithDisc) {
      TLegacyRecord D;
      // Only a title and a kind, with no data position: this is the record the drop test expects
      // to be left out with a warning.
      D.Text(fTitle, "Film").Byte(fKind, 6);
      W.Add(D);
    }
    const std::string Path = Dir + "/" + Name;
    lmrtest::WriteFileBytes(Path, W.Bytes("Lumorascene Schedule File Version ", "   5", Version));
    return Path;
  }

  // Reads the schedule's database instead of the list's rows, so it shows what was stored. An
  // empty schedule gives an empty vector, as First() is then false.
  static std::vector<String> Titles(TkvScheduleSelector& L) {
    std::vector<String> R;
    std::unique_ptr<TkvDataSet> T = L.DataSourceSchedule()->DB()->ExecSQLResultTable(
        u"SELECT title FROM presentation WHERE group_level=0 ORDER BY order_index");
    for (bool More = T->First(); More; More = T->Next()) R.push_back(T->GetField(0)->AsString());
    return R;
  }

  std::unique_ptr<TlmSongTheme> SongTheme;
  std::vector<String> Shown;
  std::string Dir;
};

TEST_F(ScheduleLegacy, AnOpenedLegacyFileBecomesANewScheduleThatMustBeSavedAs) {
  const std::string Path = LegacyFile("sunday.lms", {"Amazing Grace", "Be Thou My Vision"});
  auto L = std::make_unique<TkvScheduleSelector>(nullptr);
  int32_t ActiveChanges = 0;
  L->SetOnActiveChange([&](TObject*) { ++ActiveChanges; });
  ASSERT_TRUE(L->OpenSchedule(S16(Path)));
  EXPECT_TRUE(L->Active());
  EXPECT_EQ(ActiveChanges, 1);
  // The two flags are independent: a freshly opened legacy file must be saved under a new name
  // although nothing in it has been modified.
  EXPECT_TRUE(L->ForceSaveAs());
  EXPECT_FALSE(L->Modified());
  EXPECT_EQ(L->FileName(), S16(Path));
  EXPECT_EQ(Titles(*L), (std::vector<String>{u"Amazing Grace", u"Be Thou My Vision"}));
  EXPECT_EQ(L->PresentationCount(), 2);
  EXPECT_TRUE(Shown.empty());

  // Saved as a package, the flag goes and the legacy file is untouched.
  const std::string Before = lmrtest::ReadFileBytes(Path);
  ASSERT_TRUE(L->SaveScheduleAs(S16(Dir + "/sunday.lmsx"), false));
  EXPECT_FALSE(L->ForceSaveAs());
  EXPECT_EQ(lmrtest::ReadFileBytes(Path), Before);
  EXPECT_TRUE(L->CloseSchedule());
}

TEST_F(ScheduleLegacy, RefusedAndEmptyFiles) {
  auto L = std::make_unique<TkvScheduleSelector>(nullptr);
  // The songs are written as in the accepted files; only the version differs, 5.5 against the
  // default 5.0.
  EXPECT_FALSE(L->OpenSchedule(S16(LegacyFile("new.lms", {"X"}, false, 5.5))));
  EXPECT_EQ(Shown, (std::vector<String>{u"Cannot open schedule file. The file version is not supported."}));
  EXPECT_FALSE(L->Active());
  // Shown keeps growing across opens, so it is cleared before each check that compares the whole
  // list.
  Shown.clear();
  const std::string Junk = Dir + "/junk.lms";
  lmrtest::WriteFileBytes(Junk, "not a schedule at all, just words in a file");
  EXPECT_FALSE(L->OpenSchedule(S16(Junk)));
  EXPECT_EQ(Shown, (std::vector<String>{u"Cannot open schedule file. The file is an invalid Lumorascene file."}));
  Shown.clear();
  // An empty legacy file: an empty schedule, no warning.
  ASSERT_TRUE(L->OpenSchedule(S16(LegacyFile("empty.lms", {}))));
  EXPECT_EQ(L->PresentationCount(), 0);
  EXPECT_TRUE(Shown.empty());
  // A file that does not exist imports 0 items. The call needs the schedule opened just above,
  // whose database it is given.
  EXPECT_EQ(L->ImportLegacyScheduleFile(*L->DataSourceSchedule()->DB(), S16(Dir + "/vanished.lms"),
                                        L->DBLocation(), 0),
            0);
  EXPECT_TRUE(L->CloseSchedule());
}

TEST_F(ScheduleLegacy, ADroppedLegacyFileAppendsItsItemsAndWarnsOfADisc) {
  auto L = std::make_unique<TkvScheduleSelector>(nullptr);
  ASSERT_TRUE(L->OpenSchedule(S16(LegacyFile("first.lms", {"Call to Worship"}))));
  Shown.clear();
  // The file holds three records: two songs and the disc. The songs land after the existing item,
  // giving three titles, and the disc yields the single warning.
  L->AddFilesFromList({S16(LegacyFile("second.lms", {"Psalm 23", "Benediction"}, true))});
  EXPECT_EQ(Titles(*L), (std::vector<String>{u"Call to Worship", u"Psalm 23", u"Benediction"}));
  EXPECT_EQ(Shown, (std::vector<String>{u"One or more schedule items could not be loaded in this version of "
                                        u"Lumorascene."}));
  EXPECT_TRUE(L->Modified());
  // A version it cannot read is reported once and adds nothing.
  Shown.clear();
  L->AddFilesFromList({S16(LegacyFile("newer.lms", {"Later"}, false, 6.0))});
  EXPECT_EQ(Titles(*L).size(), 3u);
  EXPECT_EQ(Shown, (std::vector<String>{u"Cannot open schedule file. The file version is not supported."}));
  EXPECT_TRUE(L->CloseSchedule());
}

// The list after opening a legacy file, its thumbnails rendered.
TEST_F(ScheduleLegacy, ThePictureOfAnOpenedLegacySchedule) {
  // Declared first so that it is destroyed last, after the scene, the styles and the builder.
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  auto Builder = std::make_unique<TkvSlideThumbnailBuilder>();
  Builder->Init(*GetFileMgr());
  {
    lmrtest::TTestScene Scene;
    // No smart pointer holds the list; as a child of the scene it is freed by
    // Scene.DeleteChildren() at the end of the block.
    auto* L = new TkvScheduleSelector(nullptr);
    L->SetParent(&Scene);
    L->SetName(u"ScheduleList");
    L->SetThumbnailBuilder(Builder.get());
    L->SetOutputSize(TRect(0, 0, 640, 360));
    L->SetUserZoom(50);
    L->SetBounds(0, 0, 480, 320);
    ASSERT_TRUE(L->OpenSchedule(S16(LegacyFile("picture.lms", {"Amazing Grace", "Be Thou My Vision", "Doxology"}))));
    L->UpdateLayoutFull();
    TBitmap Target(480, 320);
    // The assertion inside returns from this lambda only, so a failed BeginScene fails the test
    // but the loop below still goes on.
    auto Paint = [&] {
      Scene.Canvas = Target.Canvas();
      ASSERT_TRUE(Scene.Canvas->BeginScene());
      Scene.Canvas->Clear(0xFFFFFFFF);
      Scene.UpdateRects = {TRectF(0, 0, 480, 320)};
      Scene.PaintUpdateRects();
      Scene.Canvas->EndScene();
    };
    // Thumbnails arrive over time, so each round paints, runs the queued main-thread calls until
    // none is left, then sleeps. Forty rounds of 50 ms allow at least two seconds.
    for (int32_t I = 0; I < 40; ++I) {
      Paint();
      while (CheckSynchronize(0)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Draws whatever was delivered after the fortieth paint, so the saved picture includes it.
    Paint();
    const std::filesystem::path Out = std::filesystem::current_path() / "test-output" / "schedule";
    std::filesystem::create_directories(Out);
    Target.SaveToFile(UTF8ToUTF16((Out / "legacy-import.png").string()));
    // Only the item count is asserted; the picture's pixels are not compared with anything.
    EXPECT_EQ(L->PresentationCount(), 3);
    EXPECT_TRUE(L->CloseSchedule());
    Scene.DeleteChildren();
  }
  // Released after the block, when the list that was given its raw pointer is already gone.
  Builder.reset();
  lmrtest::FreeKitStyles(Kit, Controls);
}

}  // namespace
