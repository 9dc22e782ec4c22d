// The main window's default themes on a fresh root under the Qt host: a library theme chosen,
// chosen again, deleted from the library.
#include <gtest/gtest.h>

#include "ProfileWindowFixture.h"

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
