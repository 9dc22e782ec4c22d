// The main window's default themes on a fresh root under the Qt host: a library theme chosen,
// chosen again, deleted from the library.
#include <gtest/gtest.h>

#include "../../platform/fmx/qt/QtHostFixture.h"
#include "FMX.Canvas.Qt.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "LM.ConvertMain.h"
#include "LM.ConvertSettingsBase.h"
#include "LM.Database.Check.h"
#include "LM.Database.h"
#include "LM.Devices.DB.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsThemes.h"
#include "LM.Profile.Themes.h"
#include "LM.RebuildKeys.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "LMform.Splash8.FMX.h"
#include "ProgramClasses.h"

namespace {

class MainWindowDefaultThemes : public lmrtest::QtHostTest {
 protected:
  void SetUp() override {
    lmrtest::QtHostTest::SetUp();
    static bool Once = [] {
      // The program's start-up registrations, as main makes them.
      InitPresentationsFile();
      InitPresentationsLoader();
      InitLocalReadyStateDB();
      InitDevicesDB();
      InitRebuildKeys();
      InitConvertSettings();
      InitSongSlideCount();
      RegisterProgramClasses();
      RegisterCanvasQt();
      InitDatabaseCheck();
      return true;
    }();
    (void)Once;
    Form = TFormLumorasceneMain::CreateMainForm(nullptr);
    ASSERT_NE(Form, nullptr);
    FM = GetFileMgr();
    ASSERT_NE(FM->ActiveProfile(), nullptr);
    AddProfileGlobalThemes(*FM);
    ASSERT_TRUE(TlmProfileThemes::LoadProfileOptions());
    Output = TForm_LiveOutput::CreateWithTag(nullptr, 1);
    Slot = Form->DefaultSongTheme();
  }
  void TearDown() override {
    if (Slot && Slot != Form->DefaultSongTheme()) delete Slot;
    delete Output;
    delete Form;
    // The splash of a window that was never shown.
    delete TForm_Splash8::CurrentSplash();
    lmrtest::QtHostTest::TearDown();
  }

  // A song theme of the theme library; its library row.
  int64_t AddSongTheme(const String& Title) {
    auto P = std::make_unique<TkvPresentation>(nullptr, ptSongTheme);
    P->SetUID(NewGUIDString());
    P->SetTitle(Title);
    TkvImportFlag Flag = TkvImportFlag::Add;
    EXPECT_GT(TkvPresentationsLoader::ImportPresentation(FM, P.get(), Flag, false, nullptr, 0, 0), 0);
    return Themes()->ExecSQLResultInt(
        SQLFormat(u"SELECT rowid FROM file_item WHERE file_item_uid=%s", {QuotedStr(P->UID())}));
  }
  std::unique_ptr<TkvSQLDB> Themes() { return TlmDatabase::OpenFileTypeDB(FM->DataPath(), ptTheme); }
  static TkvPresentation* Live() { return TlmProfileThemes::GetTheme(ptcLive, pttNormal); }
  static int64_t Stored(const String& Key) {
    return Live()->GetGlobalStylePropertyValue(u"P", u"Default_Song_BK", Key).AsInt64();
  }
  bool Choose(int64_t ID) {
    return Form->UpdateDefaultTheme(Output, Live(), Slot, Form->DefaultSongTheme(), ID, ptTheme, false, true);
  }
  bool Load(bool Reload) {
    return Form->LoadDefaultTheme(Output, Live(), Slot, Form->DefaultSongTheme(), Reload, false);
  }

  TFormLumorasceneMain* Form = nullptr;
  TForm_LiveOutput* Output = nullptr;
  TlmFileMgr* FM = nullptr;
  TkvPresentation* Slot = nullptr;
};

// A library theme chosen becomes the slot's theme and the stored choice ("ID", "FileType"
// 11), kept in the profile's settings; choosing it again clears the choice and the default
// theme comes back.
TEST_F(MainWindowDefaultThemes, ChoosingTheCurrentThemeAgainClearsIt) {
  EXPECT_EQ(Form->GetDefaultTheme(ptSong), Form->DefaultSongTheme());
  const int64_t ID = AddSongTheme(u"Sunrise");
  ASSERT_GT(ID, 0);
  EXPECT_FALSE(Form->UpdateDefaultTheme(nullptr, Live(), Slot, Form->DefaultSongTheme(), ID, ptTheme, false, true))
      << "nothing without an output window";
  ASSERT_TRUE(Choose(ID));
  EXPECT_EQ(Slot->Title(), u"Sunrise");
  EXPECT_EQ(Stored(u"ID"), ID);
  EXPECT_EQ(Stored(u"FileType"), int64_t(ptTheme));
  TkvPresentation* Loaded = Slot;
  EXPECT_FALSE(Load(false)) << "the same revision stays";
  EXPECT_EQ(Slot, Loaded);

  ASSERT_TRUE(Choose(ID));
  EXPECT_EQ(Slot, Form->DefaultSongTheme());
  EXPECT_EQ(Stored(u"ID"), 0);
  EXPECT_EQ(Stored(u"FileType"), 0);
  // The cleared choice was saved: another load of the settings still finds none.
  TlmProfileThemes::ClearItems();
  AddProfileGlobalThemes(*FM);
  ASSERT_TRUE(TlmProfileThemes::LoadProfileOptions());
  EXPECT_EQ(Stored(u"ID"), 0);
}

// A default theme deleted from the library, or no longer ready, falls back to the default
// theme on the next load and its setting is cleared.
TEST_F(MainWindowDefaultThemes, AThemeGoneFromTheLibraryFallsBack) {
  for (const char16_t* Gone :
       {u"DELETE FROM file_item WHERE rowid=%d", u"UPDATE file_item SET ready=0 WHERE rowid=%d"}) {
    SCOPED_TRACE(UTF16ToUTF8(Gone));
    const int64_t ID = AddSongTheme(u"Evening");
    ASSERT_TRUE(Choose(ID));
    ASSERT_EQ(Slot->Title(), u"Evening");
    Themes()->ExecSQL(SQLFormat(Gone, {ID}));
    EXPECT_TRUE(Load(true));
    EXPECT_EQ(Slot, Form->DefaultSongTheme());
    EXPECT_EQ(Stored(u"ID"), 0);
    EXPECT_EQ(Stored(u"FileType"), 0);
    TlmProfileThemes::ClearItems();
    AddProfileGlobalThemes(*FM);
    ASSERT_TRUE(TlmProfileThemes::LoadProfileOptions());
    EXPECT_EQ(Stored(u"ID"), 0) << "the cleared setting was saved";
  }
}

}  // namespace
