// The main window's default themes on a fresh root under the Qt host: a library theme chosen,
// chosen again, deleted from the library.
#include <gtest/gtest.h>

#include "ProfileWindowFixture.h"
#include "TestMediaLibrary.h"

namespace {

using MainWindowDefaultThemes = lmrtest::ProfileWindowTest;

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

namespace {

// A picture chosen as the default background becomes a song theme of the theme library
// ("Themes.db"), stored with its row and "FileType" 11; the next load finds it there.
TEST_F(MainWindowDefaultThemes, APictureBecomesALibraryTheme) {
  const std::string Picture = UTF16ToUTF8(FM->ResImagePath()) + "sky.png";
  ForceDirectories(FM->ResImagePath());
  ASSERT_TRUE(lmrtest::WriteTestPicture(Picture, 64, 36, 0xFF3366CC));
  {
    TkvSQLDB Media(IncludeTrailingPathDelimiter(FM->DataPath()) + u"Media.db", false, String());
    Media.ExecSQL(
        SQLFormat(u"INSERT INTO media (rowid, media_type, media_uid, title, path, filename, width, height) "
                  u"VALUES (7, 2, 'SKY', 'Sky', %s, 'sky.png', 64, 36)",
                  {QuotedStr(FM->ResImagePath())}));
  }
  Live()->SetGlobalStylePropertyValue(u"P", u"Default_Song_BK", u"ID", dtInt64, Variant(7LL));
  Live()->SetGlobalStylePropertyValue(u"P", u"Default_Song_BK", u"FileType", dtInt, Variant(int32_t(ptImage)));
  Load(false);
  const int64_t ThemeRow = Stored(u"ID");
  EXPECT_EQ(Stored(u"FileType"), int64_t(ptTheme));
  ASSERT_GT(ThemeRow, 0);
  EXPECT_EQ(Themes()->ExecSQLResultInt(
                SQLFormat(u"SELECT presentation.presentation_type FROM file_item INNER JOIN presentation ON "
                          u"presentation.rowid=file_item.presentation_id WHERE file_item.rowid=%d",
                          {ThemeRow})),
            int64_t(ptSongTheme));
  EXPECT_TRUE(Load(true));
  EXPECT_NE(Slot, Form->DefaultSongTheme());
  EXPECT_EQ(Stored(u"ID"), ThemeRow);
}

}  // namespace
