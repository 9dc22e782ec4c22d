// The profile editor on the Qt host over real profile files: the folder following the name
// while the kind is "New", the kinds' folders, the folder dialog, the checks of OK (each one
// before any file is written) and the write itself; and the shortening of folder paths.
#include "LMform.ProfileEdit.FMX.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "ProfilesQtFixture.h"

using namespace lmrtest;

namespace {

// Fixture for the editor tests. The profile files, the queued folder answers and the collected
// messages come from the base class, so a test can drive the form through its controls and click
// handlers and then read the outcome from the form, the message list or the disk.
class ProfileEditQt : public ProfilesQt {
 protected:
  // The editor as the manager sets it up.
  std::unique_ptr<TForm_ProfileEdit> Editor(bool Adding, const String& Name, const String& Location,
                                            const String& Options = u"Default", const String& Locale = String()) {
    // The form is created without an owner, so the returned pointer alone frees it. It is not
    // shown here, and only a test that needs a visible window shows it.
    std::unique_ptr<TForm_ProfileEdit> E(TCommonCustomForm::Create<TForm_ProfileEdit>(nullptr));
    E->SetAdding(Adding);
    E->SetProfileName(Name);
    E->SetLocation(Location);
    E->SetOptionsName(Options);
    E->SetLocaleName(Locale);
    E->SetEditingActive(false);
    return E;
  }
  // The names of the files in the profiles folder.
  std::vector<std::string> FilesInProfiles() {
    std::vector<std::string> R;
    for (const auto& E : std::filesystem::directory_iterator(UTF16ToUTF8(FM->ProfilesPath())))
      R.push_back(E.path().filename().string());
    // Directory iteration has no defined order. Sorting makes two snapshots of the same folder
    // compare equal.
    std::sort(R.begin(), R.end());
    return R;
  }
};

TEST_F(ProfileEditQt, TheFolderOfANewProfileFollowsTheName) {
  // The location goes in without a trailing slash and is expected back with one. The later
  // comparisons rely on that form.
  auto E = Editor(true, u"New Profile", Shared() + u"New Profile");
  EXPECT_TRUE(E->IsNewType());
  EXPECT_EQ(E->Location(), Shared() + u"New Profile/");
  EXPECT_TRUE(E->CheckBox_StartUsing->IsChecked());
  EXPECT_FALSE(E->Layout_Options->Enabled()) << "a new library's options set is not chosen";
  EXPECT_EQ(E->OptionsName(), u"Default");
  // The location is read straight after the text is set, so the folder must follow within the
  // change itself, not after some later event.
  E->Edit_Name->SetText(u"Youth");
  EXPECT_EQ(E->Location(), Shared() + u"Youth/");
  // A folder chosen for a new library gets the name below it, and the name moves that one.
  const String Parent = UTF8ToUTF16(MakeTempDir("parent"));
  // The answer has to be queued before the click, because the handler asks for the folder and
  // applies it during the call.
  Folders->Answers.push_back({true, {Parent}});
  E->kvButton_BrowseClick(nullptr);
  ASSERT_EQ(Folders->Requests.size(), 1u);
  EXPECT_EQ(Folders->Requests[0].Title, u"Select a folder to create new application data location");
  EXPECT_EQ(Folders->Requests[0].DefaultName, Shared() + u"Youth/") << "the dialog starts at the folder";
  EXPECT_EQ(E->Location(), Parent + u"/Youth/");
  E->Edit_Name->SetText(u"Evening");
  EXPECT_EQ(E->Location(), Parent + u"/Evening/");
  // Only the last seven characters, the length of "Evening", are compared, because the field may
  // show a path cut from the left. They also show that the field's text ends without the slash
  // that Location() carries.
  EXPECT_EQ(E->Edit_Where->Text().substr(E->Edit_Where->Text().size() - 7), u"Evening");
  Shown(E.get());
  E->ShowTab(TForm_ProfileEdit::TabAdvanced);
  E->SetLocation(E->Location());  // shortened to the shown field's width
  EXPECT_EQ(E->OptionsName(), u"Default") << "kept across the folder changes";
  SavePicture(E.get(), "profile-editor.png");
  E->Hide();
  // "Existing" goes to the shared folder + the name (no existing folder chosen yet), and
  // back to "New" returns to the chosen parent.
  E->ComboBox_Type->SetItemIndex(1);
  EXPECT_FALSE(E->IsNewType());
  EXPECT_TRUE(E->Layout_Options->Enabled());
  EXPECT_EQ(E->Location(), Parent + u"/Evening/") << "the new folder's parent + the name";
  E->ComboBox_Type->SetItemIndex(0);
  EXPECT_EQ(E->Location(), Parent + u"/Evening/");
  // After the round trip through the other kind the name must move the folder again. Only the last
  // folder is replaced, "Evening" by "Late", so the chosen parent survives.
  E->Edit_Name->SetText(u"Late");
  EXPECT_EQ(E->Location(), Parent + u"/Late/");
}

TEST_F(ProfileEditQt, EditingAProfileWithALibraryKeepsItsFolderAndOffersItsOptionsSets) {
  const String Lib = MakeLibrary("sunday");
  // Lib already ends with a slash, so the folder name is appended directly. An empty file is
  // enough here, and the set's name is the file name without its extension: "Main.lmo" is "Main".
  WriteFileBytes(UTF16ToUTF8(Lib) + "Options/Main.lmo", "");
  WriteFileBytes(UTF16ToUTF8(Lib) + "Options/Choir.lmo", "");
  AddProfile(u"Sunday", Lib);
  auto E = Editor(false, u"Sunday", Lib, u"Main");
  EXPECT_FALSE(E->IsNewType());
  EXPECT_EQ(E->Location(), Lib);
  EXPECT_FALSE(E->CheckBox_StartUsing->IsChecked());
  EXPECT_EQ(E->OptionsName(), u"Main");
  E->Edit_Name->SetText(u"Sunday AM");
  EXPECT_EQ(E->Location(), Lib) << "an existing library does not follow the name";
  E->SetEditingActive(true);
  EXPECT_FALSE(E->CheckBox_StartUsing->Visible());
  // The handler is called directly on a form that is not shown, so the result can be read from
  // ModalResult afterwards.
  E->Button_OKClick(nullptr);
  EXPECT_EQ(E->ModalResult(), mrOk);
  EXPECT_TRUE(Messages.empty());
  // The list must hold the new name alone. A leftover "Sunday" would mean that a second profile
  // had been written beside the old one.
  EXPECT_EQ(ProfileFiles(), std::vector<String>{u"Sunday AM"});
  TlmProfileRec Rec;
  ASSERT_TRUE(TlmProfilesMgr(*FM).GetProfileDataByName(u"Sunday AM", Rec));
  EXPECT_EQ(Rec.Id, u"id-Sunday") << "renamed, not made anew";
  EXPECT_EQ(IncludeTrailingPathDelimiter(Rec.DataInstPath), Lib);
}

TEST_F(ProfileEditQt, EditingAProfileWhoseFolderHoldsNoLibraryTurnsTheKindToNew) {
  const String Empty = AddProfile(u"Youth");
  auto E = Editor(false, u"Youth", Empty, u"Main");
  // Both this editor and the one in the test above are opened with Adding false, yet the kinds
  // differ: it is the folder's content that decides, not the flag.
  EXPECT_TRUE(E->IsNewType());
  EXPECT_EQ(E->Location(), Empty);
}

// Each failed check says why, keeps the editor open on its tab and writes nothing.
TEST_F(ProfileEditQt, OKRefusesWhatCannotBeWrittenBeforeAnyFileIsTouched) {
  AddProfile(u"Sunday", MakeLibrary("taken"));
  const String Lib = MakeLibrary("other");
  // Existing makes the loop switch the kind and pick the folder through the dialog. Tab is the
  // page the failed check must bring to the front.
  struct TCase {
    const char* What;
    bool Adding;
    String Name;
    String Location;
    bool Existing;
    String Message;
    int32_t Tab;
  };
  // Each row is meant to fail one check only. "Sunday" is taken but gets the unused folder
  // "Sunday2", while "Choir" is a free name placed on a folder that does not suit the kind.
  const std::vector<TCase> Cases{
      {"a colon", true, u"Choir: 2", Shared() + u"Choir", false,
       u"A Profile name cannot contain any of the following characters:\r\n\\ / : * ? \" < > |",
       TForm_ProfileEdit::TabGeneral},
      {"a slash", true, u"a/b", Shared() + u"ab", false,
       u"A Profile name cannot contain any of the following characters:\r\n\\ / : * ? \" < > |",
       TForm_ProfileEdit::TabGeneral},
      {"a taken name", true, u"Sunday", Shared() + u"Sunday2", false,
       u"This profile name already exists.  Please try a different name.", TForm_ProfileEdit::TabGeneral},
      {"Existing over an empty folder", true, u"Choir", UTF8ToUTF16(MakeTempDir("empty") + "/"), true,
       u"Please select a folder that already contains your data and resources.", TForm_ProfileEdit::TabAdvanced},
      {"New over a library", true, u"Choir", Lib, false,
       u"This folder already contains a profile by that name.  Either change the profile name, select a new "
       u"location, or change the type to existing.",
       TForm_ProfileEdit::TabAdvanced},
  };
  // Taken once, before the first editor exists, so a file left by any row also fails the rows
  // after it.
  const std::vector<std::string> Before = FilesInProfiles();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Messages.clear();
    auto E = Editor(C.Adding, C.Name, C.Location);
    if (C.Existing) {
      // The kind must change before the browse click, since the dialog's title depends on it.
      E->ComboBox_Type->SetItemIndex(1);
      Folders->Answers.push_back({true, {C.Location}});
      E->kvButton_BrowseClick(nullptr);
      EXPECT_EQ(Folders->Requests.back().Title, u"Select an existing application data location");
    } else if (C.Location == Lib) {
      E->SetLocation(Lib);
    }
    // No row expects this tab, so ending on the expected one proves that the failed check switched
    // to it.
    E->ShowTab(TForm_ProfileEdit::TabSortOrder);
    E->Button_OKClick(nullptr);
    EXPECT_EQ(E->ModalResult(), mrNone);
    // Comparing the whole list also proves that a refusal gives exactly one message.
    EXPECT_EQ(Messages, std::vector<String>{C.Message});
    EXPECT_EQ(E->ActiveTab(), C.Tab);
    EXPECT_EQ(FilesInProfiles(), Before);
  }
  // A new name that differs only in case from the edited one's is its own.
  Messages.clear();
  // The check for taken names must leave out the profile being edited, or a change of case alone
  // would be refused.
  auto E = Editor(false, u"Sunday", Lib, u"Main");
  E->Edit_Name->SetText(u"SUNDAY");
  E->Button_OKClick(nullptr);
  EXPECT_EQ(E->ModalResult(), mrOk);
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(ProfileFiles(), std::vector<String>{u"SUNDAY"});
}

TEST_F(ProfileEditQt, AddingWritesTheProfileWithItsOptionsSetAndLanguage) {
  auto E = Editor(true, u"New Profile", Shared() + u"New Profile", u"Default", u"de");
  E->Edit_Name->SetText(u"Youth");
  E->Button_OKClick(nullptr);
  ASSERT_EQ(E->ModalResult(), mrOk);
  TlmProfileRec Rec;
  // The record is read back through a separate manager object, so it shows what was stored and not
  // what the editor holds.
  ASSERT_TRUE(TlmProfilesMgr(*FM).GetProfileDataByName(u"Youth", Rec));
  EXPECT_EQ(IncludeTrailingPathDelimiter(Rec.DataInstPath), Shared() + u"Youth/");
  EXPECT_EQ(Rec.Options, u"Default");
  EXPECT_EQ(Rec.DesiredLocale, E->LocaleName());
  EXPECT_FALSE(Rec.Id.empty());
}

// Each character is one unit wide.
TEST(ShortenPathToWidth, CutsFoldersFromTheLeftAtSlashes) {
  // With this measure a width is a character count, so the limits below can be checked by
  // counting.
  const TkvTextWidthFunc Chars = [](const String& S) { return float(S.size()); };
  struct TCase {
    String Path;
    float Width;
    String Shortened;
  };
  // The full path has 28 characters, so 28 keeps it: the limit is inclusive. At 27 "home" becomes
  // "...", which gives exactly 27. At 26 "ann" goes too, leaving 23. At 10 even the leading slash
  // is dropped. The last name is never cut, so at 3 the result "Sunday" is still wider than the
  // limit.
  const std::vector<TCase> Cases{
      {u"/home/ann/Lumorascene/Sunday", 100, u"/home/ann/Lumorascene/Sunday"},
      {u"/home/ann/Lumorascene/Sunday", 28, u"/home/ann/Lumorascene/Sunday"},
      {u"/home/ann/Lumorascene/Sunday", 27, u"/.../ann/Lumorascene/Sunday"},
      {u"/home/ann/Lumorascene/Sunday", 26, u"/.../Lumorascene/Sunday"},
      {u"/home/ann/Lumorascene/Sunday", 16, u"/.../Sunday"},
      {u"/home/ann/Lumorascene/Sunday", 10, u".../Sunday"},
      {u"/home/ann/Lumorascene/Sunday", 3, u"Sunday"},
      {u"relative/dir/Sunday", 15, u".../dir/Sunday"},
      {u"/Sunday", 3, u"Sunday"},
      {u"Sunday", 1, u"Sunday"},
      {u"", 0, u""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Path) + " @ " + std::to_string(C.Width));
    EXPECT_EQ(ShortenPathToWidth(C.Path, Chars, C.Width), C.Shortened);
  }
}

TEST(ShortenPathToWidth, CutFirstDirectory) {
  struct TCase {
    String In;
    String Out;
  };
  // The input is the folder part alone, and one call removes one level. An existing "..." absorbs
  // the next folder instead of doubling, and ".../" ends as the empty string. A cut can lengthen
  // the text: "a/b/" has 4 characters and ".../b/" has 6.
  for (const TCase& C : std::vector<TCase>{{u"/", u""},
                                           {u"/home/ann/", u"/.../ann/"},
                                           {u"/.../ann/", u"/.../"},
                                           {u".../", u""},
                                           {u"a/b/", u".../b/"},
                                           {u"a", u""},
                                           {u"", u""}}) {
    // The function changes its argument in place, so it works on a copy of the constant row.
    String F = C.In;
    CutFirstDirectory(F);
    EXPECT_EQ(F, C.Out) << UTF16ToUTF8(C.In);
  }
}

}  // namespace
