// The reader on package databases whose rows the tests write with plain SQL (resources through
// the resource writer): the row mapping, themes read on demand and their guards, modified
// theme slides with their backups, and the refresh of media files that changed on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <tuple>

#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementImage.h"
#include "LM.TokenData.h"
#include "System.IOUtils.h"
#include "TestRoot.h"
#include "TestShowController.h"

namespace {

namespace fs = std::filesystem;

String S16(const std::string& S) { return UTF8ToUTF16(S); }

// A test controller with a presentation list of its own.
class TListController : public lmrtest::TTestShowController {
 public:
  // The list gets its controller at construction, so it is made here in the body, once the base
  // class is complete.
  TListController() { FPresentationList = new TkvPresentationList(this); }
  // This body runs before the base destructor, so the list and its presentations go while the
  // controller they refer to still exists.
  ~TListController() override { delete FPresentationList; }
};

// The helpers build a package from the top down: AddPresentation gives the rowid that AddSlide
// needs, AddSlide gives the one for AddElement, and AddColor gives a resource id to hang on an
// element. Read then runs the loader over these rows. Since each helper returns a rowid, tests can
// link rows freely, including in ways that make no sense, such as a slide whose theme is its own
// presentation.
class LoaderReading : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitPresentationsLoader();
    // The registered builder leaves its list as it is, so it adds no SQL for the device tables. It
    // is in place before the database is created below.
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    FM = GetFileMgr();
    DBFile = Dir + "/pkg/main.db";
    DB = TkvPresentationFile::CreateDBLow(S16(DBFile), true);
  }

  // The helpers paste their texts between single quotes without escaping, so ids and titles passed
  // to them must not contain a quote.
  void Exec(const std::string& SQL) { DB->ExecSQL(S16(SQL)); }
  int64_t Int(const std::string& SQL) { return DB->ExecSQLResultInt(S16(SQL)); }

  // A presentation row; answers its rowid.
  int64_t AddPresentation(const std::string& UID, int Type, int GroupLevel = 0, const std::string& Title = "T") {
    Exec(
        "INSERT INTO presentation (presentation_uid, presentation_rev_uid, presentation_type, group_level, title) "
        "VALUES ('" +
        UID + "', 'rev-" + UID + "', " + std::to_string(Type) + ", " + std::to_string(GroupLevel) + ", '" + Title +
        "')");
    // Has to follow the insert directly, because another insert on this connection would change
    // the answer.
    return DB->GetLastInsertRowID();
  }
  // ThemeID and ModifiedThemeID are rowids of presentation rows, with 0 for none. A row with
  // ModifiedThemeID is not read as a slide of Pres but as the changed version of a slide in that
  // theme. The fixed revision 77 is what the modified-theme test later expects on the theme.
  int64_t AddSlide(int64_t Pres, const std::string& UID, int Order, int64_t ThemeID = 0, int64_t ModifiedThemeID = 0) {
    Exec(
        "INSERT INTO slide (presentation_id, slide_uid, title, order_index, theme_id, modified_theme_id, "
        "modified_theme_layout_revision) VALUES (" +
        std::to_string(Pres) + ", '" + UID + "', 'title " + UID + "', " + std::to_string(Order) + ", " +
        std::to_string(ThemeID) + ", " + std::to_string(ModifiedThemeID) + ", 77)");
    return DB->GetLastInsertRowID();
  }
  // Every colour gets the same UID, so elements can only find their own colour through the
  // resource rowid returned here. The object itself is needed just until its row is written.
  int64_t AddColor(uint32_t Color) {
    auto R = std::make_unique<TkvColorResource>();
    R->SetUID(u"COLOR");
    R->SetColor(TColor(Color));
    return TkvPresentationsLoader::ResourceToDB(FM, *DB, R.get(), true);
  }
  // The position values are sums of powers of two, so they pass through the database and a float
  // unchanged. The fixed style type 9 is read back as estMedia.
  void AddElement(int64_t Slide, const std::string& UID, int Type, int Order, int64_t Background = 0,
                  int64_t Foreground = 0) {
    // Id 0 means no resource and is written as NULL, so the column doesn't point at a row 0.
    auto Id = [](int64_t V) { return V == 0 ? std::string("NULL") : std::to_string(V); };
    Exec(
        "INSERT INTO element (slide_id, element_uid, element_type, element_style_type, order_index, x, y, width, "
        "height, background_resource_id, foreground_resource_id, shape_resource_id, internal_mute, from_master) "
        "VALUES (" +
        std::to_string(Slide) + ", '" + UID + "', " + std::to_string(Type) + ", 9, " + std::to_string(Order) +
        ", 0.125, 0.25, 0.5, 0.375, " + Id(Background) + ", " + Id(Foreground) + ", NULL, 1, 0)");
  }

  // Without a list the caller owns the result, and the tests put it in a unique_ptr. With a list
  // the list owns it, and the pointer must not be deleted. RowID 0 asks for the first presentation
  // row.
  TkvPresentation* Read(TkvPresentationList* List, int64_t RowID, bool StandAlone = true,
                        TkvPresentation* GlobalTheme = nullptr, TkvPresentation* DefaultTheme = nullptr,
                        bool PreferDBGlobal = false) {
    return TkvPresentationsLoader::DBToPresentation(FM, List, DB.get(), String(), GlobalTheme, DefaultTheme,
                                                    S16(Dir + "/pkg/media/"), String(), RowID, PreferDBGlobal,
                                                    StandAlone);
  }

  TlmFileMgr* FM = nullptr;
  std::string Dir = lmrtest::MakeTempDir("read");
  // Kept so that tests can open further connections to the same file, or copy and cut it.
  std::string DBFile;
  std::unique_ptr<TkvSQLDB> DB;
};

// Looks at the painter's own resource first and then at the one it shows. A missing resource or
// one of another kind gives clNone, so the comparison fails instead of the test crashing. E itself
// must not be null.
TColor ColorOf(TkvSlideElement* E) {
  TkvShowResource* R = E->BackgroundPainter()->OwnResource();
  if (R == nullptr) R = E->BackgroundPainter()->Resource();
  auto* C = dynamic_cast<TkvColorResource*>(R);
  return C ? C->Color() : TColor(clNone);
}

// Every presentation column lands in its field; ready, error and pptState come from the row
// only for a stand-alone database; titles lose their line breaks, notes keep theirs.
TEST_F(LoaderReading, RowMappingAndStandAlone) {
  const int64_t P = AddPresentation("P1", ptPresentation);
  // The texts carry breaks in places where the two rules differ: ' A', a line feed and 'B ' must
  // become "A B", with the outer blanks gone too, while 'de', a line feed and 'sc' stays in two
  // lines. char(8232) is the Unicode line separator, which counts as a break as well. The vendor
  // id doesn't fit in 32 bits.
  Exec(
      "UPDATE presentation SET order_index=4, layout_revision=11, thumbnail_rev=12, thumbnail_desired_rev=13, "
      "title='Amazing' || char(10) || 'Grace', author=' A' || char(10) || 'B ', copyright='c' || "
      "char(8232) || 'd', administrator='x' || char(10) || 'y', description='de' || char(10) || 'sc', notes='n1' || "
      "char(10) || 'n2', tags='t1 t2', reference_number='r' || char(10) || '9', provider_id=7, "
      "vendor_id=5000000000, aspect_ratio='16:9', auto_theme=1, looping=1, ready=0, error_no=42, pptState=3");
  // The presentation's tokens, and another presentation's, which it must not take.
  const int64_t Other = AddPresentation("P2", ptPresentation);
  for (const auto& [Pres, UID, Name] : {std::tuple{P, u"TK1", u"Count-down"}, std::tuple{Other, u"TK2", u"Other"}}) {
    // A new set for each presentation; a shared one would save TK1 under the second presentation
    // too.
    TkvTokenData Tokens;
    TkvTokenItem Item;
    Item.UID = UID;
    Item.Name = Name;
    Item.TokenType = ttTimer;
    Item.Format = u"nn:ss";
    Tokens.AddUpdate(Item);
    Tokens.SaveToDB(*DB, Pres);
  }
  struct Case {
    bool StandAlone;
    bool Ready;
    int32_t ErrorNo;
  };
  // The row holds ready=0 and error_no=42. Stand-alone, these come through as false and 42;
  // otherwise the presentation is ready with error 0. The other fields, pptState included, are
  // expected to be the same in both cases.
  for (const Case& C : {Case{true, false, 42}, Case{false, true, 0}}) {
    SCOPED_TRACE(C.StandAlone);
    std::unique_ptr<TkvPresentation> R(Read(nullptr, P, C.StandAlone));
    ASSERT_TRUE(R);
    EXPECT_EQ(R->PresentationType(), ptPresentation);
    EXPECT_EQ(R->UID(), u"P1");
    EXPECT_EQ(R->RevUID(), u"rev-P1");
    EXPECT_EQ(R->dbid(), P);
    EXPECT_EQ(R->OrderIndex(), 4);
    EXPECT_EQ(R->LayoutRev(), 11);
    EXPECT_EQ(R->ThumbRev(), 12);
    EXPECT_EQ(R->Title(), u"Amazing Grace");
    EXPECT_EQ(R->Author(), u"A B");
    EXPECT_EQ(R->Copyright(), u"c d");
    EXPECT_EQ(R->Administrator(), u"x y");
    EXPECT_EQ(R->ReferenceNumber(), u"r 9");
    EXPECT_EQ(R->Description(), u"de\nsc");
    EXPECT_EQ(R->Notes(), u"n1\nn2");
    EXPECT_EQ(R->Tags(), u"t1 t2");
    EXPECT_EQ(R->ProviderID(), 7);
    EXPECT_EQ(R->VendorID(), 5000000000LL);
    EXPECT_EQ(R->AspectRatioStr(), u"16:9");
    EXPECT_TRUE(R->Looping());
    EXPECT_EQ(R->Ready(), C.Ready);
    EXPECT_EQ(R->ErrorNo(), C.ErrorNo);
    EXPECT_EQ(R->pptState(), 3);
    const TkvTokenItem* Token = R->TokenData()->FindTokenItem(u"TK1");
    ASSERT_TRUE(Token);
    EXPECT_EQ(Token->Name, u"Count-down");
    EXPECT_EQ(Token->TokenType, ttTimer);
    EXPECT_EQ(Token->Format, u"nn:ss");
    EXPECT_FALSE(R->TokenData()->FindTokenItem(u"TK2"));
  }
}

// Row id 0 reads the first row; a missing row gives nil and creates nothing in the list.
TEST_F(LoaderReading, FirstRowAndMissingRow) {
  TListController C;
  AddPresentation("FIRST", ptPresentation);
  AddPresentation("SECOND", ptPresentation);
  std::unique_ptr<TkvPresentation> R(Read(nullptr, 0));
  ASSERT_TRUE(R);
  EXPECT_EQ(R->UID(), u"FIRST");
  // Counted before the failed read, so that an empty presentation left behind in the list would
  // show.
  const int32_t Before = C.PresentationList()->Count();
  EXPECT_EQ(Read(C.PresentationList(), 99), nullptr);
  EXPECT_EQ(C.PresentationList()->Count(), Before);
  // The rowids of a new table start at 1, so 2 is the second presentation. The list owns this one,
  // which is why it stays a plain pointer.
  TkvPresentation* InList = Read(C.PresentationList(), 2);
  ASSERT_TRUE(InList);
  EXPECT_EQ(InList->Owner(), C.PresentationList());
  EXPECT_EQ(InList->UID(), u"SECOND");
}

// Slides in order with their elements, positions, flags and colour resources; current slide 1.
TEST_F(LoaderReading, SlidesAndElements) {
  const int64_t P = AddPresentation("P1", ptPresentation);
  // S2 is inserted first and has the lower rowid but the higher order index. Reading S1 first
  // therefore proves that the order index decides.
  const int64_t S2 = AddSlide(P, "S2", 2);
  const int64_t S1 = AddSlide(P, "S1", 1);
  AddElement(S1, "BOX", etImage, 1, AddColor(0x00FF00));
  AddElement(S1, "BOX2", etImage, 2, AddColor(0x0000FF));
  Exec("UPDATE element SET from_master=1 WHERE element_uid='BOX'");
  Exec(
      "UPDATE slide SET layout_flag=5, layout_revision=21, thumbnail_rev=22, thumbnail_desired_rev=23, "
      "theme_slide_uid='MASTER' WHERE rowid=" +
      std::to_string(S1));
  std::unique_ptr<TkvPresentation> R(Read(nullptr, P));
  ASSERT_TRUE(R);
  ASSERT_EQ(R->SlideList()->Count(), 2);
  TkvSlide* First = R->SlideList()->Items(0);
  EXPECT_EQ(First->UID(), u"S1");
  EXPECT_EQ(First->RowID(), S1);
  EXPECT_EQ(First->Title(), u"title S1");
  EXPECT_EQ(First->LayoutRev(), 21);
  EXPECT_EQ(First->ThumbRev(), 22);
  EXPECT_EQ(First->ThemeSlideUID(), u"MASTER");
  EXPECT_EQ(R->SlideList()->Items(1)->RowID(), S2);
  TkvSlideElement* Box = First->FindElementByUID(u"BOX");
  ASSERT_TRUE(Box);
  EXPECT_EQ(Box->ElementType(), etImage);
  EXPECT_EQ(Box->ElementStyleType(), estMedia);
  EXPECT_FLOAT_EQ(Box->X(), 0.125f);
  EXPECT_FLOAT_EQ(Box->Y(), 0.25f);
  EXPECT_FLOAT_EQ(Box->Width(), 0.5f);
  EXPECT_FLOAT_EQ(Box->Height(), 0.375f);
  EXPECT_TRUE(Box->FromMaster());
  EXPECT_EQ(ColorOf(Box), TColor(0x00FF00));
  // Both colours were stored under the UID "COLOR", so this fails if resources are matched by UID
  // instead of by row.
  EXPECT_EQ(ColorOf(First->FindElementByUID(u"BOX2")), TColor(0x0000FF));
  EXPECT_LT(First->IndexOfElementByUID(u"BOX"), First->IndexOfElementByUID(u"BOX2"));
  EXPECT_EQ(R->CurrentSlideNum(), 1);
}

// A slide's theme row is read on demand when it is a theme; a row of another kind, the
// presentation itself and a cycle of rows give the fallback theme and keep nothing.
TEST_F(LoaderReading, ThemesReadOnDemandAndGuarded) {
  const int64_t Theme = AddPresentation("THEME", ptPresentationTheme, 1);
  AddSlide(Theme, "MASTER", 1);
  const int64_t Other = AddPresentation("OTHER", ptPresentation);
  AddSlide(Other, "O1", 1, Other);  // names itself
  const int64_t A = AddPresentation("A", ptPresentation);
  const int64_t B = AddPresentation("B", ptPresentation);
  // A's slide names B as its theme and B's slide names A, so a reader that followed theme ids
  // without a check would never finish.
  AddSlide(A, "A1", 1, B);
  AddSlide(B, "B1", 1, A);
  const int64_t P = AddPresentation("P", ptPresentation);
  AddSlide(P, "ON-THEME", 1, Theme);
  AddSlide(P, "ON-OTHER", 2, Other);
  AddSlide(P, "ON-SELF", 3, P);
  AddSlide(P, "ON-NONE", 4, 0);

  // Declared before R and so destroyed after it, which keeps the fallback theme alive for as long
  // as R's slides may point at it.
  auto Default = std::make_unique<TkvPresentation>(nullptr, ptPresentationTheme);
  Default->SetUID(u"DEFAULT");
  Default->CreateSlide()->SetUID(u"MASTER");
  std::unique_ptr<TkvPresentation> R(Read(nullptr, P, true, nullptr, Default.get()));
  ASSERT_TRUE(R);
  ASSERT_EQ(R->SlideList()->Count(), 4);
  ASSERT_TRUE(R->SlideList()->Items(0)->Theme());
  EXPECT_EQ(R->SlideList()->Items(0)->Theme()->UID(), u"THEME");
  EXPECT_EQ(R->SlideList()->Items(0)->Theme()->SlideList()->Count(), 1);
  // Slides 1 to 3 name an ordinary presentation, the presentation being read, and nothing. All
  // three must end up on the fallback theme.
  for (int32_t I = 1; I < 4; ++I) {
    ASSERT_TRUE(R->SlideList()->Items(I)->Theme()) << I;
    EXPECT_EQ(R->SlideList()->Items(I)->Theme()->UID(), u"DEFAULT") << I;
  }
  EXPECT_FALSE(R->AutoTheme()) << "a slide naming a theme row turns AutoTheme off";
  // The rejected rows must not stay behind in the theme list, where a later lookup could take them
  // for themes.
  EXPECT_EQ(R->Themes()->FindPresentationByUID(u"OTHER", u""), nullptr);
  EXPECT_EQ(R->Themes()->FindPresentationByUID(u"P", u""), nullptr);
  // Each half of the cycle reads to the end.
  for (int64_t Row : {A, B, Other}) {
    // No fallback is given here, so the outcome depends on the guards alone.
    std::unique_ptr<TkvPresentation> C(Read(nullptr, Row));
    ASSERT_TRUE(C);
    EXPECT_EQ(C->SlideList()->Count(), 1);
    for (const char16_t* UID : {u"A", u"B", u"OTHER"}) EXPECT_EQ(C->Themes()->FindPresentationByUID(UID, u""), nullptr);
  }
}

// A theme-kind presentation reads no theme rows and gets no fallback or second pass.
TEST_F(LoaderReading, ThemeKindRunsNoThemePasses) {
  const int64_t Theme = AddPresentation("THEME", ptPresentationTheme, 1);
  const int64_t Other = AddPresentation("T2", ptPresentationTheme, 1);
  AddSlide(Theme, "MASTER", 1, Other);
  // The row for a modified slide of T2 is not counted among the theme's own slides below, which
  // leaves just MASTER.
  AddSlide(Theme, "MOD", 2, 0, Other);
  auto Default = std::make_unique<TkvPresentation>(nullptr, ptPresentationTheme);
  std::unique_ptr<TkvPresentation> R(Read(nullptr, Theme, true, nullptr, Default.get()));
  ASSERT_TRUE(R);
  EXPECT_EQ(R->SlideList()->Count(), 1);
  EXPECT_EQ(R->Themes()->Count(), 0);
  // MASTER names T2 and a fallback is passed in, yet its theme stays null, since neither is
  // applied to a presentation that is a theme itself.
  EXPECT_EQ(R->SlideList()->Items(0)->Theme(), nullptr);
}

// PreferDBGlobal takes the database's group-level-2 row instead of the given global theme.
TEST_F(LoaderReading, PreferDBGlobal) {
  AddPresentation("GLOBAL", ptTheme, 2, "stored global");
  const int64_t P = AddPresentation("P", ptPresentation);
  auto Given = std::make_unique<TkvPresentation>(nullptr, ptTheme);
  // The same UID as the stored row, so that only the title tells which of the two was taken.
  Given->SetUID(u"GLOBAL");
  Given->SetTitle(u"given global");
  for (bool Prefer : {true, false}) {
    SCOPED_TRACE(Prefer);
    std::unique_ptr<TkvPresentation> R(Read(nullptr, P, true, Given.get(), nullptr, Prefer));
    ASSERT_TRUE(R);
    TkvPresentation* G = R->Themes()->FindGlobalTheme();
    ASSERT_TRUE(G);
    EXPECT_EQ(G->Title(), Prefer ? u"stored global" : u"given global");
  }
}

// A modified theme slide: the theme holds the changed slide and a hidden "$" backup with the
// theme's own content; also for the blank theme.
TEST_F(LoaderReading, ModifiedThemeSlides) {
  const int64_t Theme = AddPresentation("THEME", ptPresentationTheme, 1);
  const int64_t Master = AddSlide(Theme, "MASTER", 1);
  AddElement(Master, "OWN", etImage, 1, AddColor(0xFF0000));
  const int64_t P = AddPresentation("P", ptPresentation);
  AddSlide(P, "S1", 1, Theme);
  // Carries the UID of the theme's own slide, which is how the two are paired. It names the theme
  // as the modified one, not as the theme it stands on.
  const int64_t Mod = AddSlide(P, "MASTER", 2, 0, Theme);
  AddElement(Mod, "CHANGED", etImage, 1, AddColor(0x00FF00));

  TListController C;
  TkvPresentation* R = Read(C.PresentationList(), P);
  ASSERT_TRUE(R);
  ASSERT_EQ(R->SlideList()->Count(), 1);
  TkvPresentation* T = R->Themes()->FindPresentationByUID(u"THEME", u"");
  ASSERT_TRUE(T);
  // This is the revision stored with the modified slide; the theme's own row was given none.
  EXPECT_EQ(T->LayoutRev(), 77);
  TkvSlide* Changed = T->FindSlideByUID(u"MASTER");
  ASSERT_TRUE(Changed);
  EXPECT_TRUE(Changed->IsModifiedTheme());
  EXPECT_TRUE(Changed->FindElementByUID(u"CHANGED"));
  // The stored slide replaces the theme's content and is not merged with it, so OWN may only be
  // found in the backup.
  EXPECT_FALSE(Changed->FindElementByUID(u"OWN"));
  TkvSlide* Backup = T->FindSlideByUID(u"$MASTER");
  ASSERT_TRUE(Backup);
  EXPECT_TRUE(Backup->Hidden());
  ASSERT_TRUE(Backup->FindElementByUID(u"OWN"));

  // The blank theme of the kind takes a modified slide stored for a "BLANK" row.
  auto Blank = std::make_unique<TkvPresentation>(nullptr, ptPresentationTheme);
  Blank->SetUID(u"BLANK");
  Blank->SetRevUID(u"blank-rev");
  Blank->CreateSlide()->SetUID(u"BS");
  RegisterBlankThemes(nullptr, nullptr, Blank.get());
  // Takes the blank theme out of the registry on every way out, including a failed ASSERT. It is
  // declared after Blank and so runs before Blank is freed; the registry never keeps a pointer to
  // a deleted theme.
  struct TUnregister {
    ~TUnregister() { RegisterBlankThemes(nullptr, nullptr, nullptr); }
  } Unregister;
  const std::string BlankSlide = "BS";
  // This row has no slides of its own, so the slide BS that gets modified has to come from the
  // registered theme.
  const int64_t BlankRow = AddPresentation("BLANK", ptPresentationTheme, 1);
  const int64_t P2 = AddPresentation("P2", ptPresentation);
  AddSlide(P2, "X", 1);
  const int64_t Mod2 = AddSlide(P2, BlankSlide, 2, 0, BlankRow);
  AddElement(Mod2, "ON-BLANK", etImage, 1, AddColor(0x123456));
  std::unique_ptr<TkvPresentation> R2(Read(nullptr, P2));
  ASSERT_TRUE(R2);
  // The lookup uses the revision "blank-rev" of the registered theme. The row has "rev-BLANK", so
  // a theme read from the row would not match.
  TkvPresentation* BlankCopy = R2->Themes()->FindPresentationByUID(Blank->UID(), Blank->RevUID());
  ASSERT_TRUE(BlankCopy);
  TkvSlide* B = BlankCopy->FindSlideByUID(S16(BlankSlide));
  ASSERT_TRUE(B);
  EXPECT_TRUE(B->IsModifiedTheme());
  EXPECT_TRUE(B->FindElementByUID(u"ON-BLANK"));
  EXPECT_TRUE(BlankCopy->FindSlideByUID(u"$" + S16(BlankSlide)));
}

// A picture that grew on disk since it was stored: new size, date, hash and slide thumbnail
// revision in one go; on a read-only database nothing is written and the read still succeeds.
TEST_F(LoaderReading, ChangedMediaRefreshesTheirRows) {
  const std::string Src = Dir + "/pic.jpg";
  // Ten bytes on disk against the size of 3 recorded below; this difference is what makes the
  // picture count as changed.
  lmrtest::WriteFileBytes(Src, "jpeg bytes");
  auto Image = std::make_unique<TkvImageResource>();
  Image->SetUID(u"IMG");
  Image->SetFileName(S16(Src));
  Image->SetOrgFileName(S16(Src));
  Image->SetFileSize(3);
  const int64_t Res = TkvPresentationsLoader::ResourceToDB(FM, *DB, Image.get(), true);
  ASSERT_GT(Res, 0);
  const int64_t P = AddPresentation("P", ptPresentation);
  const int64_t S = AddSlide(P, "S1", 1);
  AddElement(S, "PIC", etImage, 1, 0, Res);
  // Sets the old size straight in the row, so the test doesn't depend on what the resource writer
  // stored.
  Exec("UPDATE resource_image SET filesize=3 WHERE resource_id=" + std::to_string(Res));
  const int64_t OldHash = Int("SELECT resource_hash FROM resource WHERE rowid=" + std::to_string(Res));
  const int64_t OldRev = Int("SELECT thumbnail_desired_rev FROM slide");

  // Read-only first: rolled back silently, the presentation still comes.
  {
    // This pass has to come first, because the writable read brings the row up to date and would
    // leave nothing to refresh. The size is checked through the fixture's own connection.
    auto RO = std::make_unique<TkvSQLDB>(S16(DBFile), true, String());
    std::unique_ptr<TkvPresentation> R(TkvPresentationsLoader::DBToPresentation(
        FM, nullptr, RO.get(), String(), nullptr, nullptr, String(), String(), P, false, true));
    ASSERT_TRUE(R);
    EXPECT_EQ(Int("SELECT filesize FROM resource_image"), 3);
  }
  std::unique_ptr<TkvPresentation> R(Read(nullptr, P));
  ASSERT_TRUE(R);
  EXPECT_EQ(Int("SELECT filesize FROM resource_image"), 10);
  EXPECT_NE(Int("SELECT modified_date FROM resource_image"), 0);
  EXPECT_NE(Int("SELECT resource_hash FROM resource WHERE rowid=" + std::to_string(Res)), OldHash);
  EXPECT_NE(Int("SELECT thumbnail_desired_rev FROM slide"), OldRev);
  // The new revision must be the same in the loaded slide and in its row; if they differed, the
  // thumbnail would be judged differently after the next read.
  EXPECT_EQ(Int("SELECT thumbnail_desired_rev FROM slide"), R->SlideList()->Items(0)->ThumbDesiredRev());
  auto* Read2 = dynamic_cast<TkvImageResource*>(
      R->SlideList()->Items(0)->FindElementByUID(u"PIC")->ForegroundPainter()->OwnResource());
  ASSERT_TRUE(Read2);
  EXPECT_FALSE(Read2->NeedsRefresh());
  // A second read finds nothing to do.
  const int64_t Rev = Int("SELECT thumbnail_desired_rev FROM slide");
  // With size and date now matching the file, the revision must stay put. Otherwise every load
  // would ask for a new thumbnail.
  std::unique_ptr<TkvPresentation> Again(Read(nullptr, P));
  EXPECT_EQ(Int("SELECT thumbnail_desired_rev FROM slide"), Rev);
}

// Mutated rows (kinds out of range, dangling and negative ids, NULLs, huge texts, cycles) and a
// cut file: the data layer's error or what is there, never a crash.
TEST_F(LoaderReading, BadInputNeverCrashes) {
  const int64_t Theme = AddPresentation("THEME", ptPresentationTheme, 1);
  AddSlide(Theme, "MASTER", 1);
  const int64_t P = AddPresentation("P", ptPresentation);
  const int64_t S1 = AddSlide(P, "S1", 1, Theme);
  AddElement(S1, "BOX", etImage, 1, AddColor(0x00FF00));
  AddSlide(P, "MASTER", 2, 0, Theme);
  // Closes the connection before the file is copied, so the copy is complete and no open handle is
  // left when the rounds overwrite the file.
  DB.reset();
  const std::string Clean = Dir + "/clean.db";
  fs::copy_file(DBFile, Clean);
  // Each %v is replaced on its own, so a condition such as %v=%v may be true, false or NULL.
  const std::vector<std::string> Mutations = {
      "UPDATE presentation SET presentation_type=%v",
      "UPDATE element SET element_type=%v",
      "UPDATE element SET element_style_type=%v",
      "UPDATE slide SET theme_id=%v",
      "UPDATE slide SET modified_theme_id=%v",
      "UPDATE element SET background_resource_id=%v",
      "UPDATE resource SET resource_type=%v",
      "UPDATE slide SET presentation_id=%v",
      "UPDATE presentation SET title=NULL, aspect_ratio=NULL, modified_date=%v",
      "UPDATE presentation SET notes=hex(randomblob(200000)) WHERE %v=%v",
  };
  // A fixed seed with plain remainders gives the same sequence on every platform, so a failing
  // round can be repeated by its number.
  std::mt19937 Rng(20261230);
  const std::vector<std::string> Values = {"-1", "0", "1", "2", "3", "255", "256", "-9000000000", "NULL", "999"};
  for (int Round = 0; Round < 60; ++Round) {
    fs::copy_file(Clean, DBFile, fs::copy_options::overwrite_existing);
    {
      TkvSQLDB W(S16(DBFile), false, String());
      W.ExecSQL(u"PRAGMA foreign_keys=OFF");
      for (int K = 0; K < 3; ++K) {
        std::string M = Mutations[Rng() % Mutations.size()];
        // Ends because none of the values contains %v itself.
        for (size_t At; (At = M.find("%v")) != std::string::npos;) M.replace(At, 2, Values[Rng() % Values.size()]);
        // A change the schema refuses is skipped, and the round goes on with the others.
        try {
          W.ExecSQL(S16(M));
        } catch (const Exception&) {
        }
      }
    }
    // Every fifth round, 12 of the 60, cuts the file to between 5 and 94 percent of its length, so
    // the damage may fall in the header, the schema or the rows.
    if (Round % 5 == 4) fs::resize_file(DBFile, fs::file_size(DBFile) * (Rng() % 90 + 5) / 100);
    SCOPED_TRACE(Round);
    try {
      TListController C;
      TkvSQLDB R(S16(DBFile), false, String());
      TkvPresentation* Got = TkvPresentationsLoader::DBToPresentation(FM, C.PresentationList(), &R, String(), nullptr,
                                                                      nullptr, String(), String(), 0, true, true);
      // No presentation at all is a valid answer too, for instance when no row could be matched.
      // If there is one, its slide list must at least be usable.
      if (Got != nullptr) {
        EXPECT_GE(Got->SlideList()->Count(), 0);
      }
    } catch (const Exception&) {
      // The data layer's error: allowed.
    }
  }
}

}  // namespace
