// The scripture list on three test-made translations (the second lacks John 3:17): passages
// copied as text, stored ranges shown and selected, the selection carried from translation to
// translation, deleting only in a collection, the word-wrap setting, passages inserted into a
// presentation as slides, and the picture of John 3 with wrapped rows.
#include "LMctrl.ScriptureSelector.FMX.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "../uses/ui/KitTestStyles.h"
#include "BibleTestSupport.h"
#include "FMX.Platform.Fakes.h"
#include "KV.LibraryConsts.h"
#include "KV.WordWrapUtils.Linux.h"
#include "KV.XMLDoc.h"
#include "LM.Database.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsThemes.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestPixels.h"
#include "TestScene.h"

namespace {

using lmrtest::TBibleFixture;
using lmrtest::TBibleFixtureContent;

// The fixture writes three small translations to disk, and the tests drive a real list over them,
// mostly through the shared pointer L. Data reaches the list in a fixed order: library number,
// data path, refresh, then a wait that drains the refresh thread and the main-thread queue, after
// which rows can be read. Tests name verses by chapter and number, turn them into rows through the
// data source, and read the selection back as strings. Rows count from 1.
constexpr uint8_t cJohn = 1;

// Exposes the settings hooks.
class TList : public TkvScriptureSelector {
 public:
  using TkvScriptureSelector::LoadSortSettingsExtra;
  using TkvScriptureSelector::NewSettingsDocument;
  using TkvScriptureSelector::SaveSortSettingsExtra;
  using TkvScriptureSelector::TkvScriptureSelector;
};

// Header becomes the library number: the translation written with 2 is the one SetLibraryID(2)
// shows, and its verses read back as "2:3:16".
TBibleFixture Translation(int64_t Header, const String& Abbrev, bool Without3_17 = false) {
  TBibleFixture F = lmrtest::ThreeBookBible();
  F.HeaderID = Header;
  F.AbbrevName = Abbrev;
  F.Name = Abbrev + u" Bible";
  if (Without3_17) {
    // Indexes count from 0, so Chapters[2] is chapter 3 and begin() + 16 is verse 17. The verses
    // after the gap are not renumbered: the tests still expect "2:3:18".
    auto& J3 = F.Books[0].Chapters[2];
    J3.erase(J3.begin() + 16);
  }
  return F;
}

// Thru is the last verse of the range, and 0 means a single verse: Range(1, 3, 16, 18) covers
// three verses, Range(3, 2, 2, 0) just 2:2. The book is fixed to cJohn.
uint64_t Range(uint8_t Translation, uint8_t Chapter, uint8_t Verse, uint8_t Thru) {
  TkvBibleIDRec R{};
  R.Translation = Translation;
  R.BookNo = cJohn;
  R.ChapterNo = Chapter;
  R.VerseNo = Verse;
  R.ThruVerse = Thru;
  return ParseBibleIDRangeRec(R);
}

class ScriptureList : public lmrtest::BibleFolderTest {
 protected:
  void SetUp() override {
    BibleFolderTest::SetUp();
    InitWordWrapUtilsLinux();
    One = Write(u"one.lmb", Translation(1, u"ONE"));
    Two = Write(u"two.lmb", Translation(2, u"TWO", true));
    Three = Write(u"three.lmb", Translation(3, u"THR"));
    Init();
    DataPath = UTF8ToUTF16(lmrtest::MakeTempDir("scripturelist")) + u"/";
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs without the
    // collections database.
    ASSERT_TRUE(TlmDatabase::CreateDB(5, DataPath + cCollectionsDBFileName, String()));
  }
  void TearDown() override {
    // The list goes first, while what the base fixture set up still exists. Left to the member's
    // destructor, it would outlive the base TearDown.
    L.reset();
    BibleFolderTest::TearDown();
  }

  // Replaces any earlier list with a new one, so no selection carries over. Use Switch to keep the
  // list and its selection. L keeps ownership of the returned reference.
  TList& Shown(int32_t LibraryID) {
    L = std::make_unique<TList>(nullptr);
    L->SetLibraryID(LibraryID);
    L->SetDataPath(DataPath);
    L->RefreshDataInline(nullptr);
    Settle();
    L->ClearSelection();  // the list focuses its first row when data arrives
    return *L;
  }
  // Each round waits for the refresh thread, then runs queued main-thread calls until none are
  // left. Those calls may start further work, hence several rounds. The data source can still be
  // null here.
  void Settle() {
    for (int I = 0; I < 5; ++I) {
      if (L->DataSource()) L->DataSource()->WaitRefreshIdle();
      while (CheckSynchronize(0)) {
      }
    }
  }
  // RefreshData does not promise finished rows on return, so the wait has to come before anything
  // reads the list.
  void Switch(int32_t LibraryID) {
    L->SetLibraryID(LibraryID);
    L->RefreshData();
    Settle();
  }
  int32_t Row(const TBibleFixtureContent& C, int32_t Chapter, int32_t Verse) {
    return L->DataSource()->GetIndex(int64_t(C.IDOf(cJohn, Chapter, Verse)));
  }
  // Adds to the selection without clearing it. A verse the translation lacks fails the row check,
  // but that ASSERT leaves only this helper and the calling test goes on.
  void Select(const TBibleFixtureContent& C, int32_t Chapter, std::vector<int32_t> Verses) {
    for (int32_t V : Verses) {
      const int32_t R = Row(C, Chapter, V);
      ASSERT_GT(R, 0);
      L->SetSelected(R, true);
    }
  }
  // The verses selected, as "translation:chapter:verse".
  std::vector<String> Selection() {
    // Walks the rows from top to bottom, so the result is in row order whatever the order of
    // selecting. The book is not part of the string, and selected verses that have no row here do
    // not appear.
    std::vector<String> R;
    for (int32_t I = 1; I <= L->GetCount(); ++I)
      if (L->GetSelected(I)) {
        const TkvBibleIDRec Rec = ParseBibleID(uint64_t(L->DataSource()->GetRowID(I)));
        R.push_back(Format(u"%d:%d:%d", {int32_t(Rec.Translation), int32_t(Rec.ChapterNo), int32_t(Rec.VerseNo)}));
      }
    return R;
  }

  TBibleFixtureContent One, Two, Three;
  String DataPath;
  std::unique_ptr<TList> L;
};

TEST_F(ScriptureList, SelectedPassagesAsText) {
  Shown(1);
  EXPECT_EQ(L->SelectedScriptureText(), u"");
  Select(One, 3, {16, 17, 18});
  // Neighbouring verses share one heading. Each verse text is followed by a space, and a blank
  // line closes the passage.
  EXPECT_EQ(L->SelectedScriptureText(), u"John 3:16-18 (ONE)\r\n" + One.TextOf(cJohn, 3, 16) + u" " +
                                            One.TextOf(cJohn, 3, 17) + u" " + One.TextOf(cJohn, 3, 18) + u" \r\n\r\n");
  int32_t Start = 0, Count = 0;
  // Asked about the middle row, the call reports the whole run around it: it starts at the row of
  // 3:16 and is 3 rows long.
  const TkvBibleIDRec Run = L->GetBibleIDRecFromIndex(Row(One, 3, 17), Start, Count);
  EXPECT_EQ(Start, Row(One, 3, 16));
  EXPECT_EQ(Count, 3);
  EXPECT_EQ(Run.VerseNo, 16);
  EXPECT_EQ(Run.ThruVerse, 18);
  EXPECT_EQ(L->ScriptureVerseText(Run), One.TextOf(cJohn, 3, 17)) << "the text of the row asked for";
  // Without 3:17: two passages of one verse each.
  L->SetSelected(Row(One, 3, 17), false);
  EXPECT_EQ(L->SelectedScriptureText(), u"John 3:16 (ONE)\r\n" + One.TextOf(cJohn, 3, 16) +
                                            u" \r\n\r\nJohn 3:18 (ONE)\r\n" + One.TextOf(cJohn, 3, 18) + u" \r\n\r\n");
  // No real row or count is -5, so a write to either output would show.
  Start = Count = -5;
  EXPECT_EQ(L->GetBibleIDRecFromIndex(L->GetCount() + 1, Start, Count).BookNo, 0);
  EXPECT_EQ(Start, -5) << "untouched past the last row";
}

TEST_F(ScriptureList, StoredRangesAreShownAndSelected) {
  // Before the list has data the range waits for it.
  L = std::make_unique<TList>(nullptr);
  L->SetLibraryID(1);
  // -1 comes back both here, where the range is kept for later, and below for a translation that
  // is not installed, where it is dropped. Otherwise the result is the translation number.
  EXPECT_EQ(L->SetScriptureRangeID(Range(1, 3, 16, 18)), -1);
  L->SetDataPath(DataPath);
  L->RefreshDataInline(nullptr);
  Settle();
  EXPECT_EQ(Selection(), (std::vector<String>{u"1:3:16", u"1:3:17", u"1:3:18"}));
  // The last verse of the range ends up as the current row.
  EXPECT_EQ(L->SelectedIndex(), Row(One, 3, 18));
  // A range of another translation switches the list.
  EXPECT_EQ(L->SetScriptureRangeID(Range(3, 2, 2, 0)), 3);
  // There is no Settle before these checks, so the switch must have loaded the new rows by the
  // time SetScriptureRangeID returns.
  EXPECT_EQ(L->LibraryID(), 3);
  EXPECT_EQ(L->GetCount(), int32_t(Three.IDs.size()));
  EXPECT_EQ(Selection(), std::vector<String>{u"3:2:2"});
  // Not installed: nothing changes.
  EXPECT_EQ(L->SetScriptureRangeID(Range(9, 3, 16, 0)), -1);
  EXPECT_EQ(L->LibraryID(), 3);
  EXPECT_EQ(Selection(), std::vector<String>{u"3:2:2"});
}

TEST_F(ScriptureList, TheSelectionFollowsFromTranslationToTranslation) {
  Shown(1);
  Select(One, 3, {16, 17, 18});
  Switch(2);
  ASSERT_EQ(L->GetCount(), int32_t(Two.IDs.size()));
  // Three verses were selected but only two have rows here. The third moves to the overflow
  // selections and returns as soon as a translation has it.
  EXPECT_EQ(Selection(), (std::vector<String>{u"2:3:16", u"2:3:18"}));
  EXPECT_EQ(L->OverflowSelections().Count(), 1) << "3:17 waits";
  Switch(3);
  EXPECT_EQ(Selection(), (std::vector<String>{u"3:3:16", u"3:3:17", u"3:3:18"}));
  // A new selection forgets what waited.
  Switch(2);
  // At this point 3:16 and 3:18 are selected and 3:17 waits. If the plain selection cleared only
  // the visible two, 3:3:17 would turn up again after the next switch.
  L->SelectIndexClamped(Row(Two, 1, 1), TShiftState(), false);
  Switch(3);
  EXPECT_EQ(Selection(), std::vector<String>{u"3:1:1"});
}

TEST_F(ScriptureList, DeletingOnlyInACollectionAndTheWordWrapSetting) {
  Shown(1);
  Select(One, 3, {16});
  EXPECT_FALSE(L->CanDelete());
  EXPECT_FALSE(L->DoDeleteSelected());
  L->SetLibraryID(-1);
  EXPECT_TRUE(L->CanDelete());
  EXPECT_EQ(TkvScriptureSelector::DeleteQuestion(clcAll, 1),
            u"Are you sure you want to remove this reference from the collection?");
  EXPECT_EQ(TkvScriptureSelector::DeleteQuestion(clcExclusions, 2),
            u"Are you sure you want to remove the 2 selected references from the exclusions list for the collection?");

  // "wordwrap" "-1" restores wrapping, in the cell of the Detail layout too.
  int32_t Changes = 0;
  L->SetOnWordWrapChange([&](TObject*) { ++Changes; });
  std::unique_ptr<TkvXMLDocument> Doc = TList::NewSettingsDocument();
  IXMLNodeRef Root = Doc->DocumentElement();
  Doc->AddElement(Root, u"wordwrap", u"-1");
  L->LoadSortSettingsExtra(*Doc, Root);
  EXPECT_TRUE(L->WordWrap());
  EXPECT_EQ(Changes, 1);
  auto* Cell = dynamic_cast<TkvSelectorTextCell*>(L->GetLayouts(0)->FindView(u"Main")->GetItemByName(u"scripture"));
  ASSERT_NE(Cell, nullptr);
  EXPECT_TRUE(Cell->WordWrap());
  std::unique_ptr<TkvXMLDocument> Saved = TList::NewSettingsDocument();
  // The setter must reach the cell just as loading did, and "off" is stored as 0, the counterpart
  // of the -1 read above.
  L->SetWordWrap(false);
  L->SaveSortSettingsExtra(*Saved, Saved->DocumentElement());
  EXPECT_NE(Saved->XML().find(u"<wordwrap>0</wordwrap>"), String::npos);
  EXPECT_FALSE(Cell->WordWrap());
}

TEST_F(ScriptureList, PassagesIntoAPresentationAtAnIndex) {
  InitPresentationsLoader();
  lmrtest::TFullHDModelController Controller;
  TkvPresentation* P = Controller.List()->CreatePresentation(ptPresentation);
  auto* Global = new TkvPresentation(P->Themes(), ptTheme);
  Global->SetUID(u"GLOBAL");
  auto* A = new TkvPresentation(P->Themes(), ptScriptureTheme);
  A->SetUID(u"THEME-A");
  auto* B = new TkvPresentation(P->Themes(), ptScriptureTheme);
  B->SetUID(u"THEME-B");
  // Each theme with its theme slide, which the slides following it take their look from.
  lmrtest::AddSlide(A, u"A-SLIDE");
  lmrtest::AddSlide(B, u"B-SLIDE");
  // Slides 0, 1, 3 and 4 get A and only slide 2 gets B. Inserting at 3 therefore shows whether the
  // new slides take their theme from the slide before or the one after.
  for (int I = 0; I < 5; ++I) lmrtest::AddSlide(P)->SetThemeLow(I == 2 ? B : A);
  std::unique_ptr<TkvPresentation> GlobalTheme(new TlmLiveGlobalTheme(nullptr));

  Shown(1);
  Select(One, 3, {16, 17, 18});
  int32_t Index = 3;
  L->AddSelectedToPresentationAtIndex(P, Index, GlobalTheme.get(), TRect(0, 0, 1920, 1080));
  const int32_t Inserted = P->SlideList()->Count() - 5;
  ASSERT_GT(Inserted, 0);
  // Index is also an output: it comes back just past the last inserted slide, ready for a
  // following insert.
  EXPECT_EQ(Index, 3 + Inserted);
  for (int32_t I = 3; I < 3 + Inserted; ++I) {
    TkvSlide* S = P->SlideList()->Items(I);
    ASSERT_NE(S->Theme(), nullptr);
    EXPECT_EQ(S->Theme()->UID(), u"THEME-B") << "slide 2's theme";
    EXPECT_NE(S->GetScriptureRangeID(), 0);
  }
  EXPECT_EQ(P->SlideList()->Items(3 + Inserted)->Theme(), A) << "the slides after keep theirs";
  // An index beyond the slide count appends.
  const int32_t Before = P->SlideList()->Count();
  // The selection is unchanged, so the same number of slides is added again, and Index is
  // corrected from 99 to the new slide count.
  Index = 99;
  L->AddSelectedToPresentationAtIndex(P, Index, GlobalTheme.get(), TRect(0, 0, 1920, 1080));
  EXPECT_EQ(Index, P->SlideList()->Count());
  EXPECT_EQ(P->SlideList()->Count(), Before + Inserted);
}

// What the editor's scripture drop calls: the loader's element slot with the real list.
TEST_F(ScriptureList, TheLoadersElementSlotFillsANewElementFromTheList) {
  InitPresentationsLoader();
  lmrtest::TFullHDModelController Controller;
  TkvPresentation* P = Controller.List()->CreatePresentation(ptPresentation);
  TkvSlide* S = lmrtest::AddSlide(P);
  Shown(1);
  EXPECT_EQ(TkvPresentationsLoaderOps::ScriptureToElementLow(S, L.get(), nullptr), nullptr) << "nothing selected";
  Select(One, 3, {16, 17});
  TkvSlideElement* E = TkvPresentationsLoaderOps::ScriptureToElementLow(S, L.get(), nullptr);
  ASSERT_NE(E, nullptr);
  // rfind with position 0 can match only at the start, so this tests the prefix and lets the rest
  // of the UID vary.
  EXPECT_EQ(E->UID().rfind(u"CONTENT_SCRIPTURE", 0), 0u);
  const String Text = lmrtest::TextOf(E)->PlainText();
  EXPECT_NE(Text.find(u"For God so loved the world"), String::npos);
  EXPECT_NE(Text.find(u"For God sent not his Son"), String::npos);
}

TEST_F(ScriptureList, PictureOfJohn3WithWrappedRows) {
  TFakePlatform Platform;
  // Declared outside the inner block so that the styles outlive the scene and the list drawn with
  // them.
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  {
    lmrtest::TTestScene Scene;
    auto* S = new TList(nullptr);
    S->SetParent(&Scene);
    S->SetBounds(0, 0, 700, 320);
    S->SetLibraryID(1);
    S->SetWordWrap(true);
    S->SetDataPath(DataPath);
    S->RefreshDataInline(nullptr);
    // The same wait as Settle, which works on L and so cannot serve this list.
    for (int I = 0; I < 5; ++I) {
      S->DataSource()->WaitRefreshIdle();
      while (CheckSynchronize(0)) {
      }
    }
    ASSERT_EQ(S->GetCount(), int32_t(One.IDs.size()));
    S->UpdateLayoutFull();
    const int32_t First = S->DataSource()->GetIndex(int64_t(One.IDOf(cJohn, 3, 16)));
    // Selects 3:17 and leaves 3:16 unselected, so the pixels examined later come from a row
    // without selection drawing.
    S->SetSelected(First + 1, true);
    S->ScrollInView(First, true);
    // Laid out again after scrolling, so that the painting and the row rectangles below use the
    // new position.
    S->UpdateLayoutFull();
    TBitmap Target(700, 320);
    Scene.Canvas = Target.Canvas();
    ASSERT_TRUE(Scene.Canvas->BeginScene());
    // The ink check relies on this white background: an unpainted pixel must not count as dark.
    Scene.Canvas->Clear(0xFFFFFFFF);
    Scene.UpdateRects = {TRectF(0, 0, 700, 320)};
    Scene.PaintUpdateRects();
    Scene.Canvas->EndScene();
    const std::filesystem::path Dir = std::filesystem::current_path() / "test-output" / "scripture";
    std::filesystem::create_directories(Dir);
    // The picture is only written for viewing, under the working directory. Nothing compares it.
    Target.SaveToFile(UTF8ToUTF16((Dir / "selector-john-3.png").string()));
    // The long verses wrap: their rows are taller than a one-line row.
    const TRectF Short = S->GetItemRect(1);
    const TRectF Long = S->GetItemRect(First);
    EXPECT_GT(Long.Height(), Short.Height() * 1.5f);
    // Ink in the scripture column of the wrapped row's second line.
    TkvSelectorColumn* C = S->ActiveLayout()->GetColumn(2);
    bool Ink = false;
    // Skips the height of a one-line row to reach the second line. With Top 0, a short row of 20
    // and a long one of 40, Y runs from 20 to 37, clear of the bottom edge.
    const int32_t Y0 = int32_t(Long.Top + Short.Height()), Y1 = int32_t(Long.Bottom) - 2;
    for (int32_t X = int32_t(C->Left()) + 3; X < int32_t(C->Left() + C->Width()) - 2 && !Ink; ++X)
      for (int32_t Y = std::max(Y0, 0); Y < std::min(Y1, 320) && !Ink; ++Y) {
        const uint32_t P = lmrtest::PixelAt(Target, X, Y);
        // Both low colour bytes must be under 128: 0xFF202020 counts as ink, white does not.
        Ink = (P & 0xFF) < 0x80 && ((P >> 8) & 0xFF) < 0x80;
      }
    EXPECT_TRUE(Ink);
    // The list was created without an owner and only parented to the scene, so it is released
    // here, before the scene itself goes.
    Scene.DeleteChildren();
  }
}

}  // namespace
