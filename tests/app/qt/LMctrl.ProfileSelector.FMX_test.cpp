// The profile list on the Qt host over real profile files: its rows and their stable ids, the
// active mark and the selection, deleting with one question, renaming in place, and a
// profile file that cannot be read.
#include "LMctrl.ProfileSelector.FMX.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "KV.DataSet.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "ProfilesQtFixture.h"

using namespace lmrtest;

namespace {

// Writes real profile files through the fixture, builds the selector on a shown form and checks
// rows, ids, marks and files after refreshes, deletions and renames. Tests add their starting
// profiles before MakeSelector, because a file written later appears only after RefreshDataInline.
// Rows are read by 1-based index in name order, so an index can mean another profile once one is
// added, renamed or deleted. Rename goes through the data source with a one-record edit set, while
// DeleteSelected takes the reply queued by Answer and records its question in Messages.
class ProfileSelectorQt : public ProfilesQt {
 protected:
  TkvProfileSelector* MakeSelector() {
    TLoggingForm* F = NewForm();
    F->SetBoundsF(40, 40, 260, 300);
    Shown(F);
    auto* S = new TkvProfileSelector(F);
    S->SetParent(F);
    S->SetBounds(0, 0, 260, 300);
    S->SetMultiSelect(true);
    S->InitSelector();
    Settle(S);
    return S;
  }
  // A missing row or field gives "?", so a check for an empty value, such as the icon of an
  // inactive profile, cannot pass just because the column is absent.
  static String Field(TkvProfileSelector* S, int32_t Index, const String& Name) {
    std::unique_ptr<TkvDataSet> Row = S->GetRowData(Index);
    TkvField* F = Row ? Row->FindField(Name) : nullptr;
    return F ? F->AsString() : String(u"?");
  }
  // Scans rows 1 to Count for an exact name and returns 0 when none matches. Two missing profiles
  // would both give 0, which the inequality check on the Sunday and Youth ids would catch.
  static int64_t RowIDOf(TkvProfileSelector* S, const String& Name) {
    const int32_t Count = S->DataSource()->GetRecordCount();
    for (int32_t I = 1; I <= Count; ++I)
      if (Field(S, I, u"name") == Name) return S->DataSource()->GetRowID(I);
    return 0;
  }
  // Old serves only to find the row id, so it must be a name now in the list; the new name and the
  // location travel in the edit record. The result is the data source's own, false when the change
  // is refused.
  static bool Rename(TkvProfileSelector* S, const String& Old, const String& New, const String& Location) {
    const int64_t RowID = RowIDOf(S, Old);
    TkvDataSet Edit;
    Edit.AddDefaultField(u"rowid", dtInt64, false);
    Edit.AddDefaultField(u"name", dtStr, false);
    Edit.AddDefaultField(u"location", dtStr, false);
    Edit.AddRecord();
    Edit.FieldByName(u"rowid")->SetAsInt64(RowID);
    Edit.FieldByName(u"name")->SetAsString(New);
    Edit.FieldByName(u"location")->SetAsString(Location);
    return S->DataSource()->UpdateRowData(&Edit, RowID);
  }
};

TEST_F(ProfileSelectorQt, RowsKeepTheirIdsAcrossRefreshesAndTheActiveOneIsMarked) {
  const String Youth = AddProfile(u"Youth", String(), u"Choir");
  AddProfile(u"Sunday");
  TkvProfileSelector* S = MakeSelector();
  EXPECT_EQ(S->Names(), (std::vector<String>{u"Sunday", u"Youth"}));
  EXPECT_EQ(Field(S, 2, u"unique_id"), u"id-Youth");
  EXPECT_EQ(Field(S, 2, u"location"), Youth);
  EXPECT_EQ(Field(S, 2, u"options"), u"Choir");
  EXPECT_EQ(Field(S, 2, u"desiredlocale"), u"{kvNoLocaleSelected}");
  EXPECT_EQ(Field(S, 1, u"active_icon"), u"");
  const int64_t SundayID = RowIDOf(S, u"Sunday");
  const int64_t YouthID = RowIDOf(S, u"Youth");
  EXPECT_NE(SundayID, YouthID);

  // The active profile is also the one selected while none was chosen.
  S->SetActiveProfile(u"Youth");
  EXPECT_EQ(Field(S, 2, u"active_icon"), u"\u2713");
  EXPECT_EQ(Field(S, 1, u"active_icon"), u"");
  EXPECT_EQ(S->SelectedProfile(), u"Youth");
  ASSERT_EQ(S->SelectedRows().size(), 1u);
  EXPECT_EQ(S->SelectedRows()[0].Rec.Name, u"Youth");

  AddProfile(u"Evening");
  // Evening sorts first, which moves Sunday to row 2 and Youth to row 3; from here ids are looked
  // up by name, and the active mark is read at row 3.
  S->RefreshDataInline(nullptr);
  EXPECT_EQ(S->Names(), (std::vector<String>{u"Evening", u"Sunday", u"Youth"}));
  EXPECT_EQ(RowIDOf(S, u"Sunday"), SundayID);
  EXPECT_EQ(RowIDOf(S, u"Youth"), YouthID);
  EXPECT_GT(RowIDOf(S, u"Evening"), std::max(SundayID, YouthID)) << "a new profile gets the next id";
  EXPECT_EQ(S->SelectedRows()[0].Rec.Name, u"Youth");

  // Choosing another one to select selects it; the mark stays on the active one.
  S->SetSelectedProfile(u"Evening");
  ASSERT_EQ(S->SelectedRows().size(), 1u);
  EXPECT_EQ(S->SelectedRows()[0].Rec.Name, u"Evening");
  EXPECT_EQ(Field(S, 3, u"active_icon"), u"\u2713");
  // A profile renamed on disk is the same profile (its id): its row keeps its id.
  TlmProfilesMgr(*FM).UpdateProfile(u"Youth", u"Choir", Youth, u"Choir", String());
  S->RefreshDataInline(nullptr);
  EXPECT_EQ(RowIDOf(S, u"Choir"), YouthID);
}

TEST_F(ProfileSelectorQt, DeletingAsksOnceAndDeletesOnlyTheProfileFiles) {
  const String Keep = AddProfile(u"One");
  AddProfile(u"Two");
  AddProfile(u"Three");
  TkvProfileSelector* S = MakeSelector();
  EXPECT_EQ(TkvProfileSelector::DeleteQuestion(1), u"Are you sure you want to delete this profile?");
  // No must come first: it leaves all three files in place, so the Yes pass can select the same
  // rows again.
  for (const int32_t Reply : {int32_t(mrNo), int32_t(mrYes)}) {
    SCOPED_TRACE(Reply);
    Messages.clear();
    Answer(Reply);
    // In name order One is row 1, Three is row 2 and Two is row 3, so choosing 1 and 3 leaves only
    // Three.
    S->SetSelectedIndex(1);  // One
    S->SetSelected(1, true);
    S->SetSelected(3, true);  // Two
    ASSERT_EQ(S->SelectedRows().size(), 2u);
    S->DeleteSelected();
    Settle(S);
    EXPECT_EQ(Messages, std::vector<String>{u"Are you sure you want to delete the 2 selected profiles?"});
    EXPECT_EQ(ProfileFiles().size(), Reply == mrYes ? 1u : 3u);
  }
  EXPECT_EQ(S->Names(), std::vector<String>{u"Three"});
  EXPECT_TRUE(DirectoryExists(Keep)) << "the library folder stays";
  // The default answer is No.
  Messages.clear();
  Answer(-1);
  // Three is now the only row, so the question takes its singular form.
  S->SetSelectedIndex(1);
  EXPECT_FALSE(S->DeleteSelected());
  EXPECT_EQ(Messages, std::vector<String>{u"Are you sure you want to delete this profile?"});
  EXPECT_EQ(ProfileFiles(), std::vector<String>{u"Three"});
}

TEST_F(ProfileSelectorQt, RenamingInPlaceRenamesTheFileAndTheMarksFollow) {
  const String Lib = MakeLibrary("rename");
  AddProfile(u"Sunday", Lib);
  AddProfile(u"Youth");
  TkvProfileSelector* S = MakeSelector();
  S->SetActiveProfile(u"Sunday");
  const int64_t ID = RowIDOf(S, u"Sunday");
  ASSERT_TRUE(Rename(S, u"Sunday", u"Sunday AM", Lib));
  // Both names are checked before Settle, so they must follow the rename at once; the rows are
  // read only after it.
  EXPECT_EQ(S->ActiveProfile(), u"Sunday AM");
  EXPECT_EQ(S->SelectedProfile(), u"Sunday AM");
  Settle(S);
  EXPECT_EQ(S->Names(), (std::vector<String>{u"Sunday AM", u"Youth"}));
  EXPECT_EQ(RowIDOf(S, u"Sunday AM"), ID);
  EXPECT_EQ(Field(S, 1, u"active_icon"), u"\u2713");
  TlmProfileRec Rec;
  ASSERT_TRUE(TlmProfilesMgr(*FM).GetProfileDataByName(u"Sunday AM", Rec));
  EXPECT_EQ(Rec.DataInstPath, Lib);
  // A folder that does not exist becomes the shared folder + the new name.
  ASSERT_TRUE(Rename(S, u"Youth", u"Teens", u"/nonexistent/folder/"));
  ASSERT_TRUE(TlmProfilesMgr(*FM).GetProfileDataByName(u"Teens", Rec));
  EXPECT_EQ(IncludeTrailingPathDelimiter(Rec.DataInstPath), Shared() + u"Teens/");
  // A taken name is refused by the store; nothing changes.
  EXPECT_FALSE(Rename(S, u"Teens", u"Sunday AM", Shared() + u"Teens/"));
  Settle(S);
  EXPECT_EQ(S->Names(), (std::vector<String>{u"Sunday AM", u"Teens"}));
}

TEST_F(ProfileSelectorQt, AProfileFileThatCannotBeReadIsLeftOutAndLogged) {
  AddProfile(u"Sunday");
  // The link's target does not exist, so the folder lists a .lmp entry that cannot be opened,
  // whatever rights the test runs with.
  std::filesystem::create_symlink("/nonexistent/target.lmp", UTF16ToUTF8(FM->ProfilesPath()) + "Broken.lmp");
  TkvProfileSelector* S = MakeSelector();
  EXPECT_EQ(S->Names(), std::vector<String>{u"Sunday"});
  EXPECT_NE(TroubleshootingLog().GetText().find(u"Profile file cannot be read: Broken"), String::npos);
}

}  // namespace
