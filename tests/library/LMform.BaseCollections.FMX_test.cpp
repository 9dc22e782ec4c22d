// The collection rule dialogs on the fake platform over a real collections database: what a
// collection loads into (rows from elsewhere that do not fit dropped), the rows a field and a
// condition show, what saving stores, removing the only row, a failed save, the titles of the
// presentation dialog, and loads of stored rows from a mutation loop.
#include "LMform.BaseCollections.FMX.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "../uses/ui/KitTestStyles.h"
#include "BibleTestSupport.h"
#include "FMX.Menus.h"
#include "FMX.Platform.Fakes.h"
#include "KV.DataSet.h"
#include "KV.Forms.FMX.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.CustomCombo.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "LM.Database.h"
#include "LMform.MediaCollection.FMX.h"
#include "LMform.PresentationCollection.FMX.h"
#include "LMform.ScriptureCollection.FMX.h"
#include "LMform.SongCollection.FMX.h"
#include "LMframe.CollectionItem.FMX.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

// A rule set with a text field, a number field and a list field.
class TTestRules : public TkvCollectionRules {
 public:
  // Each field gives the stored name first and then the caption shown in the row. A list value
  // pairs its label with the number that is stored, so "Foreground" is saved as 2.
  TTestRules() {
    AddFieldItem(u"title", u"Title", String(), String(), cftText, -1, {});
    AddFieldItem(u"length", u"Length", u"10", u"20", cftNumber, -1, {});
    AddFieldItem(u"usage_type", u"Media Usage", String(), String(), cftList, 0,
                 {{u"Automatic", 0}, {u"Background", 1}, {u"Foreground", 2}});
  }
};

// Runs the base dialog over the small rule set above, so the tests do not depend on the fields of
// a real dialog.
class TTestForm : public TForm_BaseCollections {
 public:
  using TForm_BaseCollections::TForm_BaseCollections;
  void FormCreate() override {
    TForm_BaseCollections::FormCreate();
    // Set after the base FormCreate and before Show in Open, so the rows on screen are built from
    // these fields.
    FCollectionData = std::make_unique<TTestRules>();
  }
};

// Stands in for the message dialog: it notes text and type and answers mrOk at once, so no test
// waits for a click. The list belongs to the fixture and must outlive this object.
class TRecorded : public TInterfacedObject, public IkvMessageDlg {
 public:
  explicit TRecorded(std::vector<std::pair<String, uint8_t>>* Shown) : FShown(Shown) {}
  int32_t kvMessageDlgEx(const String&, const String& Msg, uint8_t AType, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray&, int32_t, int32_t) override {
    FShown->push_back({Msg, AType});
    return mrOk;
  }

 private:
  std::vector<std::pair<String, uint8_t>>* FShown;
};

// Gives an empty string when the index is outside the list, as with -1 for no choice, so a failed
// expectation shows a text instead of reading past the items.
String Selected(TkvComboBox* C) {
  const int32_t I = C->ItemIndex();
  return I >= 0 && I < C->Items()->Count() ? C->Items()->Strings(I) : String();
}

// Each test gets a new folder with one collection and its one detail row. The helpers reach the
// file through connections of their own, so they see what the dialog really stored and not what it
// holds in memory.
class CollectionDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLMformBaseCollectionsClasses();
    RegisterKVFormsClasses();
    // SetUp runs for each test, but the test form's class is registered once per process; hence
    // the static flag.
    static bool Registered = false;
    if (!Registered) RegisterClass<TTestForm>(u"TTestForm");
    Registered = true;
    Dir = UTF8ToUTF16(lmrtest::MakeTempDir("collectiondialog")) + u"/";
    File = Dir + cCollectionsDBFileName;
    ASSERT_TRUE(TlmDatabase::CreateDB(5, File, String()));
    TkvSQLDB DB(File, false, String());
    DB.ExecSQL(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (-1001, 1, 'Hymns')");
    // Must be read on the same connection and before the next insert, because SQLite keeps the
    // last row id per connection.
    ID = DB.GetLastInsertRowID();
    // Rules are switched on, and match_type 1 is the index of "Any" in the match combo box.
    DB.ExecSQL(SQLFormat(u"INSERT INTO detail (collection_id, use_rules, match_type) VALUES (%d, 1, 1)", {ID}));
    Detail = DB.GetLastInsertRowID();
    // The factory is global and captures this fixture, so TearDown has to take it back before the
    // fixture goes.
    TkvMessageDlg::RegisterDefaultCreateMethod([this] { return Ref<IkvMessageDlg>(new TRecorded(&Shown)); });
  }
  void TearDown() override {
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
    // Runs the calls still queued for the main thread while the fixture's members exist; the loop
    // ends when a pass finds nothing to run.
    while (CheckSynchronize(0)) {
    }
  }
  // Opens any of the dialogs on the fixture's collection; the caller owns the form. The order
  // matters: the collection is set first, then FormCreate prepares the form, then Show. The type
  // passed is lrtSongs for every form class, the media dialog included.
  template <class T = TTestForm>
  std::unique_ptr<T> Open() {
    std::unique_ptr<T> F(TCommonCustomForm::Create<T>(nullptr));
    F->SetCollection(Dir, ID, lrtSongs);
    F->FormCreate();
    F->Show();
    return F;
  }
  void Exec(const String& SQL) {
    TkvSQLDB DB(File, false, String());
    DB.ExecSQL(SQL);
  }
  // Writes the row directly to the table, past the dialog's own checks, so a test can store rows
  // the dialog would not offer. Quoting keeps values such as x'y intact, and a missing second
  // value is stored as an empty string, not as NULL.
  void AddRule(const String& Field, int32_t Condition, const String& V1, const String& V2 = String()) {
    Exec(SQLFormat(u"INSERT INTO condition (detail_id, field, condition, value1, value2) VALUES (%d, %s, %d, %s, %s)",
                   {Detail, QuotedStr(Field), Condition, QuotedStr(V1), QuotedStr(V2)}));
  }
  // The stored rules as "field condition value1 value2" lines.
  std::vector<String> Stored() {
    TkvSQLDB DB(File, true, String());
    // In SQL, joining text with NULL gives NULL, so coalesce keeps rows with missing parts; NULL
    // and an empty string then look the same. The separators stay, so a rule without a second
    // value ends in a space, as in "length 2 9 ". The row order is that of insertion.
    std::unique_ptr<TkvDataSet> T = DB.ExecSQLResultTable(SQLFormat(
        u"SELECT field || ' ' || coalesce(condition, '') || ' ' || coalesce(value1, '') || ' ' || coalesce(value2, '') "
        u"FROM condition WHERE detail_id=%d ORDER BY rowid",
        {Detail}));
    std::vector<String> Out;
    for (bool Ok = T->First(); Ok; Ok = T->Next()) Out.push_back(T->GetField(0)->AsString());
    return Out;
  }
  int64_t Int(const String& SQL) {
    TkvSQLDB DB(File, true, String());
    return DB.ExecSQLResultInt(SQL);
  }
  // The names come in a fixed order, so one comparison checks both what is shown and what is
  // hidden.
  std::vector<String> Visible(TFrame_CollectionItem* R) {
    std::vector<String> Out;
    if (R->ComboBox_Values->Visible()) Out.push_back(u"values");
    if (R->Edit1->Visible()) Out.push_back(u"edit1");
    if (R->Label_And->Visible()) Out.push_back(u"and");
    if (R->Edit2->Visible()) Out.push_back(u"edit2");
    return Out;
  }
  // Setting the index is enough to make the row adapt its conditions and edits, which the tests
  // rely on. A text that is not in the list gives -1, that is, no choice.
  static void Pick(TkvComboBox* C, const String& Text) { C->SetItemIndex(C->Items()->IndexOf(Text)); }

  // Built before SetUp and destroyed after the test body, so it outlives the forms, which are
  // locals of the tests.
  TFakePlatform Platform;
  String Dir, File;
  int64_t ID = 0, Detail = 0;
  std::vector<std::pair<String, uint8_t>> Shown;
};

TEST_F(CollectionDialog, AFreshCollectionShowsOneEmptyRuleRow) {
  auto F = Open<TForm_SongCollection>();
  EXPECT_EQ(F->Caption(), u"Edit Song Collection");
  EXPECT_EQ(F->Label_Title->Text(), u"Song Collection");
  EXPECT_EQ(F->Label_SubTitle->Text(), u"Edit collection rules");
  EXPECT_EQ(F->Edit_Name->Text(), u"Hymns");
  EXPECT_TRUE(F->CheckBox_Rules->IsChecked());
  EXPECT_EQ(F->ComboBox_RuleMatch->ItemIndex(), 1) << "Any";
  // Nothing is stored for this collection yet; the dialog adds the row itself, on the first field
  // and its first shown condition.
  ASSERT_EQ(F->RuleRows().size(), 1u);
  TFrame_CollectionItem* R = F->RuleRows()[0];
  EXPECT_EQ(Selected(R->ComboBox_Fields), u"Title");
  EXPECT_EQ(Selected(R->ComboBox_Conditions), u"contains");
  EXPECT_EQ(Visible(R), (std::vector<String>{u"edit1"}));
}

TEST_F(CollectionDialog, FieldsConditionsAndWhatIsStored) {
  auto F = Open();
  TFrame_CollectionItem* A = F->RuleRows()[0];
  // A list field shows its values with the first chosen, and stores the number.
  Pick(A->ComboBox_Fields, u"Media Usage");
  EXPECT_EQ(Visible(A), (std::vector<String>{u"values"}));
  EXPECT_EQ(Selected(A->ComboBox_Values), u"Automatic");
  // A number field: one edit with its default; "is between" shows both edits and "and".
  TFrame_CollectionItem* B = F->AddRuleRow(A);
  Pick(B->ComboBox_Fields, u"Length");
  EXPECT_EQ(Visible(B), (std::vector<String>{u"edit1"}));
  EXPECT_EQ(B->Edit1->Text(), u"10");
  Pick(B->ComboBox_Conditions, u"is between");
  EXPECT_EQ(Visible(B), (std::vector<String>{u"edit1", u"and", u"edit2"}));
  // The blanks around the number are there to be trimmed: the stored value is "3".
  B->Edit1->SetText(u" 3 ");
  B->Edit2->SetText(u"7");
  // The same field without "is between" stores no second value.
  TFrame_CollectionItem* C = F->AddRuleRow(B);
  Pick(C->ComboBox_Fields, u"Length");
  Pick(C->ComboBox_Conditions, u"is less than");
  C->Edit1->SetText(u"9");
  // This edit is hidden for "is less than", yet it can still hold text; saving must go by the
  // condition and not by what the edit contains.
  C->Edit2->SetText(u"ignored");
  // A row with no values is not stored; a name with a quote is stored as it is.
  F->AddRuleRow(C)->Edit1->SetText(u"  ");
  F->Edit_Name->SetText(u"Saints' Days");
  F->ComboBox_RuleMatch->SetItemIndex(0);
  F->Button_OKClick(nullptr);
  EXPECT_EQ(F->ModalResult(), mrOk);
  // Each line is field, condition number and values: "is between" is 4 with 3 and 7, "is less
  // than" is 2 with 9 alone. "Automatic" is stored as its number 0, and the fourth row, holding
  // blanks only, is missing.
  EXPECT_EQ(Stored(), (std::vector<String>{u"usage_type 0 0 ", u"length 4 3 7", u"length 2 9 "}));
  // The comparison is made in SQL and yields 1 when equal; the doubled quote in the literal stands
  // for the single one in the name.
  EXPECT_EQ(Int(SQLFormat(u"SELECT name = 'Saints'' Days' FROM collection WHERE rowid=%d", {ID})), 1);
  EXPECT_EQ(Int(SQLFormat(u"SELECT match_type FROM detail WHERE rowid=%d", {Detail})), 0);
}

TEST_F(CollectionDialog, RemovingTheOnlyRowSwitchesTheRulesOff) {
  AddRule(u"title", ccContains, u"Grace");
  auto F = Open();
  ASSERT_EQ(F->RuleRows().size(), 1u);
  TFrame_CollectionItem* R = F->RuleRows()[0];
  EXPECT_EQ(R->Edit1->Text(), u"Grace");
  // R may still be used afterwards because the last row is cleared rather than removed.
  R->RemoveRuleClick(nullptr);
  ASSERT_EQ(F->RuleRows().size(), 1u) << "the only row stays, emptied";
  EXPECT_EQ(R->Edit1->Text(), u"");
  EXPECT_FALSE(F->CheckBox_Rules->IsChecked());
  EXPECT_FALSE(F->ScrollBox_Rules->Enabled());
  F->Button_OKClick(nullptr);
  // Saving replaces the stored rules: the "Grace" row is gone and the emptied row is not written
  // in its place.
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(Int(SQLFormat(u"SELECT use_rules FROM detail WHERE rowid=%d", {Detail})), 0);
  // With two rows one goes.
  auto G = Open();
  TFrame_CollectionItem* First = G->RuleRows()[0];
  G->AddRuleRow(First);
  // First is not touched after this call, since its row has left the form's list.
  First->RemoveRuleClick(nullptr);
  EXPECT_EQ(G->RuleRows().size(), 1u);
}

TEST_F(CollectionDialog, AFailedSaveIsShownAndTheDialogStaysOpen) {
  AddRule(u"title", ccContains, u"Grace");
  // Created after AddRule, whose own insert it would otherwise refuse. ABORT undoes just the
  // failing statement, so the old rule and the old name survive only if the save treats all its
  // changes as one unit.
  Exec(u"CREATE TRIGGER refuse BEFORE INSERT ON condition BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  auto F = Open();
  F->RuleRows()[0]->Edit1->SetText(u"Mercy");
  F->Edit_Name->SetText(u"Renamed");
  F->Button_OKClick(nullptr);
  EXPECT_EQ(F->ModalResult(), mrNone) << "the dialog stays open";
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].second, mtError);
  // The database's own message must reach the user, so the text of the trigger is searched for
  // within the one shown.
  EXPECT_NE(Shown[0].first.find(u"disk says no"), String::npos);
  EXPECT_EQ(F->RuleRows().size(), 1u);
  EXPECT_EQ(F->RuleRows()[0]->Edit1->Text(), u"Mercy") << "with its rows";
  // 9 is the number of ccContains; the row is the one stored before the dialog opened.
  EXPECT_EQ(Stored(), (std::vector<String>{u"title 9 Grace "})) << "nothing was saved";
  EXPECT_EQ(Int(SQLFormat(u"SELECT name = 'Hymns' FROM collection WHERE rowid=%d", {ID})), 1);
}

TEST_F(CollectionDialog, StoredRowsThatDoNotFitAreDropped) {
  AddRule(u"title", ccStartsWith, u"O ");
  AddRule(u"nonsense", ccIs, u"x");            // unknown field
  AddRule(u"title", ccIsBetween, u"a", u"b");  // no condition of a text field
  AddRule(u"usage_type", ccIs, u"7");          // no such list value
  AddRule(u"usage_type", ccIsNot, u"2");
  AddRule(u"length", 99, u"1");  // unknown condition
  auto F = Open();
  // Of the six stored rows the first and the fifth fit the rule set, and they keep their order.
  ASSERT_EQ(F->RuleRows().size(), 2u);
  EXPECT_EQ(Selected(F->RuleRows()[0]->ComboBox_Conditions), u"starts with");
  EXPECT_EQ(Selected(F->RuleRows()[1]->ComboBox_Values), u"Foreground");
  F->Button_OKClick(nullptr);
  // Dropping becomes permanent on saving: the four rows that did not fit are no longer in the
  // table.
  EXPECT_EQ(Stored(), (std::vector<String>{u"title 11 O ", u"usage_type 1 2 "}));
}

TEST_F(CollectionDialog, ThePresentationDialogNamesThemes) {
  // The same collection is opened with two list types; the title and caption follow the type
  // passed, not anything stored with the collection.
  std::unique_ptr<TForm_PresentationCollection> F(CreatePresentationCollectionForm(nullptr, Dir, ID, lrtThemes));
  EXPECT_EQ(F->Label_Title->Text(), u"Theme Collection");
  EXPECT_EQ(F->Caption(), u"Edit Theme Collection");
  std::unique_ptr<TForm_PresentationCollection> P(CreatePresentationCollectionForm(nullptr, Dir, ID, lrtPresentations));
  EXPECT_EQ(P->Caption(), u"Edit Presentation Collection");
  EXPECT_EQ(P->CollectionData()->FieldCount(), 7);
}

TEST_F(CollectionDialog, MediaTypesAreChosenFromTheMenuAndAlwaysStored) {
  AddRule(u"usage_type", ccIs, u"1");
  // The chosen types share the condition table with the rules, as one row holding a bracketed list
  // of numbers.
  AddRule(u"media_types", 0, u"(1,3)");
  auto F = Open<TForm_MediaCollection>();
  EXPECT_EQ(F->Caption(), u"Edit Media Collection");
  ASSERT_EQ(F->RuleRows().size(), 1u) << "the media-type row is no rule row";
  EXPECT_EQ(Selected(F->RuleRows()[0]->ComboBox_Values), u"Background");
  EXPECT_EQ(F->MediaTypes(), u"(1,3)");
  EXPECT_EQ(F->CustomCombo_MediaTypes->Text(), u"Videos, Feeds");
  // The menu: "All Media Types", a separator, the five types with the chosen ones checked.
  TPopupMenu* M = F->PopupMenu_MediaTypes;
  F->PopupMenu_MediaTypesPopup(M);
  ASSERT_EQ(M->ItemsCount(), 7);
  std::vector<bool> Checked;
  for (int32_t I = 0; I < M->ItemsCount(); ++I) Checked.push_back(M->Items(I)->IsChecked());
  // Type n sits at index n + 1, behind "All Media Types" and the separator: types 1 and 3 are
  // checked at 2 and 4, and Audio, type 5, is at 6.
  EXPECT_EQ(Checked, (std::vector<bool>{false, false, true, false, true, false, false}));
  EXPECT_EQ(M->Items(0)->Tag(), 255);
  // Checking Audio adds it; "All Media Types" empties the choice.
  M->Items(6)->OnClick(M->Items(6));
  EXPECT_EQ(F->MediaTypes(), u"(1,3,5)");
  F->Button_OKClick(nullptr);
  // The two spaces after media_types show that its condition is saved empty, although the row was
  // loaded with 0.
  EXPECT_EQ(Stored(), (std::vector<String>{u"usage_type 0 1 ", u"media_types  (1,3,5) "}));
  auto G = Open<TForm_MediaCollection>();
  // The popup handler fills the menu, so it has to run on this new form before an item is taken
  // from it.
  G->PopupMenu_MediaTypesPopup(G->PopupMenu_MediaTypes);
  TMenuItem* All = G->PopupMenu_MediaTypes->Items(0);
  All->OnClick(All);
  EXPECT_EQ(G->MediaTypes(), u"");
  EXPECT_EQ(G->CustomCombo_MediaTypes->Text(), u"All Media Types");
  G->Button_OKClick(nullptr);
  EXPECT_EQ(Stored(), (std::vector<String>{u"usage_type 0 1 ", u"media_types   "}))
      << "saved without chosen types: a row with an empty value";
}

// A collection with three rules, one of them "is between", as the dialog draws it, in
// test-output/library/collection-editor.png.
TEST_F(CollectionDialog, ThePicture) {
  std::unique_ptr<TStyleBook> Kit, Controls;
  // The styles are loaded before the form opens and freed after the inner block has destroyed it,
  // so the form does not outlive the styles it is drawn with.
  lmrtest::LoadKitStyles(Kit, Controls);
  AddRule(u"title", ccContains, u"Grace");
  AddRule(u"length", ccIsBetween, u"3", u"5");
  AddRule(u"usage_type", ccIs, u"1");
  {
    auto F = Open();
    ASSERT_EQ(F->RuleRows().size(), 3u);
    F->SetBoundsF(0, 0, 646, 384);
    // The rectangle covers the whole form, so the buffer holds the complete picture. The file is
    // written for viewing; the test does not compare it with another image.
    F->PaintRects({TRectF(0, 0, 646, 384)});
    ASSERT_NE(F->Buffer(), nullptr);
    std::filesystem::create_directories("test-output/library");
    F->Buffer()->SaveToFile(u"test-output/library/collection-editor.png");
  }
  lmrtest::FreeKitStyles(Kit, Controls);
}

// Random rule rows (fields, conditions and values of any kind) loaded and saved again: every
// loaded row is one the rule set can show, and nothing leaks (the ASan pass).
TEST_F(CollectionDialog, LoadsOfMutatedRuleRows) {
  // A fixed seed, so that a failing round can be repeated.
  std::mt19937 Rng(14123);
  // The first three are fields of the rule set; the others test a different case, an empty name
  // and a quote.
  const std::vector<String> Fields{u"title", u"length", u"usage_type", u"TITLE", u"", u"x'y"};
  const std::vector<String> Values{u"", u"0", u"2", u"-1", u"abc", u"'; DROP TABLE condition; --", u"9999999999"};
  for (int32_t Round = 0; Round < 30; ++Round) {
    // The save at the end of the previous round may have left rows, which would spoil the
    // comparison with Count below.
    Exec(SQLFormat(u"DELETE FROM condition WHERE detail_id=%d", {Detail}));
    const int32_t Count = int32_t(Rng() % 6);
    // Conditions run from -1 to 14, so negative numbers and ones that do not suit the field both
    // occur.
    for (int32_t I = 0; I < Count; ++I)
      AddRule(Fields[Rng() % Fields.size()], int32_t(Rng() % 16) - 1, Values[Rng() % Values.size()],
              Values[Rng() % Values.size()]);
    auto F = Open();
    // Holds even when Count is 0 or every row was dropped, because the dialog then shows one empty
    // row.
    ASSERT_GE(F->RuleRows().size(), 1u);
    for (TFrame_CollectionItem* R : F->RuleRows()) {
      ASSERT_NE(R->SelectedField(), nullptr);
      EXPECT_FALSE(Selected(R->ComboBox_Conditions).empty());
    }
    F->Button_OKClick(nullptr);
    EXPECT_EQ(F->ModalResult(), mrOk);
    // Fewer rows may come back, since unfit and empty ones are left out, but saving must not add
    // any; the empty row shown for no rules is not stored.
    EXPECT_LE(Stored().size(), size_t(Count));
  }
  // The value with DROP TABLE in it was handled as plain text if the table is still there.
  EXPECT_EQ(Int(u"SELECT count(*) FROM sqlite_master WHERE name='condition'"), 1);
}

// The scripture dialog's translations, over installed Bibles.
class ScriptureCollectionDialog : public lmrtest::BibleFolderTest {
 protected:
  void SetUp() override {
    lmrtest::BibleFolderTest::SetUp();
    RegisterLMformBaseCollectionsClasses();
    RegisterKVFormsClasses();
    // KJV is written first, with the lower id, so that an order by abbreviation can be told from
    // the order of files or ids.
    for (auto [File, ID, Abbrev] : {std::tuple{u"a.lmb", 5, u"KJV"}, std::tuple{u"b.lmb", 7, u"ASV"}}) {
      lmrtest::TBibleFixture B = lmrtest::ThreeBookBible();
      B.HeaderID = ID;
      B.AbbrevName = Abbrev;
      B.Name = String(u"Bible ") + Abbrev;
      Write(File, B);
    }
    Init();
    Dir = UTF8ToUTF16(lmrtest::MakeTempDir("scripturecollection")) + u"/";
    ASSERT_TRUE(TlmDatabase::CreateDB(5, Dir + cCollectionsDBFileName, String()));
    TkvSQLDB DB(Dir + cCollectionsDBFileName, false, String());
    DB.ExecSQL(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (-2001, 1, 'Psalms')");
    ID = DB.GetLastInsertRowID();
    DB.ExecSQL(SQLFormat(u"INSERT INTO detail (collection_id, use_rules, match_type) VALUES (%d, 1, 0)", {ID}));
  }
  // Follows the same order of calls as the other fixture's Open, with the scripture list type.
  std::unique_ptr<TForm_ScriptureCollection> Open() {
    std::unique_ptr<TForm_ScriptureCollection> F(TCommonCustomForm::Create<TForm_ScriptureCollection>(nullptr));
    F->SetCollection(Dir, ID, lrtScriptures);
    F->FormCreate();
    F->Show();
    return F;
  }
  String Translation() {
    TkvSQLDB DB(Dir + cCollectionsDBFileName, true, String());
    return DB.ExecSQLResultString(
        u"SELECT coalesce(group_concat(value1, '|'), '<none>') FROM condition WHERE "
        u"field='translation'");
  }
  TFakePlatform Platform;
  String Dir;
  int64_t ID = 0;
};

TEST_F(ScriptureCollectionDialog, TranslationsAreChosenFromTheMenu) {
  auto F = Open();
  EXPECT_EQ(F->CustomCombo_Translations->Text(), u"All Visible Bibles");
  TPopupMenu* M = F->PopupMenu_Translations;
  F->PopupMenu_TranslationsPopup(M);
  // The "all" item, a separator and the two installed Bibles.
  ASSERT_EQ(M->ItemsCount(), 4);
  EXPECT_EQ(M->Items(0)->Text(), u"All\tAll Visible Bibles");
  EXPECT_EQ(M->Items(0)->Tag(), 255);
  EXPECT_TRUE(M->Items(0)->IsChecked());
  EXPECT_EQ(M->Items(2)->Text(), u"ASV\tBible ASV");
  // Entry 1 of the sorted list is menu item 3, after the two leading items. The entries here are
  // quoted, while a chosen translation is kept without quotes, as "KJV,Bible KJV,5".
  EXPECT_EQ(F->SortedBibles()[1], u"\"KJV\",\"Bible KJV\",5");
  // Without chosen translations no row is stored.
  F->Button_OKClick(nullptr);
  EXPECT_EQ(Translation(), u"<none>");
  M->Items(3)->OnClick(M->Items(3));
  EXPECT_EQ(F->Translations(), (std::vector<String>{u"KJV,Bible KJV,5"}));
  EXPECT_EQ(F->CustomCombo_Translations->Text(), u"KJV");
  // The click itself updates the check marks; the popup handler has not run again.
  EXPECT_FALSE(M->Items(0)->IsChecked());
  F->Button_OKClick(nullptr);
  EXPECT_EQ(Translation(), u"KJV,Bible KJV,5");
  // Loaded again: chosen, no rule row of its own; a translation gone from the folder stays
  // offered so that it can be unchosen.
  TkvSQLDB(Dir + cCollectionsDBFileName, false, String())
      .ExecSQL(u"UPDATE condition SET value1 = value1 || char(10) || 'OLD,Old Bible,9' WHERE field='translation'");
  auto G = Open();
  // The stored value holds one translation per line, so the line break added above makes a second
  // entry.
  EXPECT_EQ(G->Translations().size(), 2u);
  EXPECT_EQ(G->CustomCombo_Translations->Text(), u"KJV, OLD");
  ASSERT_EQ(G->RuleRows().size(), 1u);
  G->PopupMenu_TranslationsPopup(G->PopupMenu_Translations);
  // One more than before: the missing Bible has its own item beside the two installed ones.
  EXPECT_EQ(G->PopupMenu_Translations->ItemsCount(), 5);
}

}  // namespace
