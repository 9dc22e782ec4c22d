// The slide lists on the fake host with presentations held in memory: zoom bounds, editor modes
// and the layouts they build, thumbnail heights by zoom, the outline tree with the master slide,
// the label colour runs of unlabelled slides, durations, what can be deleted and dragged, the
// edits through the list and the show-changed notification that reports them, and the
// selection flowing between the list and the presentation.
#include "LMctrl.SlideSelector.FMX.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "../uses/ui/KitTestStyles.h"
#include "FMX.Platform.Fakes.h"
#include "KV.AdvEditTextData.h"
#include "KV.DataSet.h"
#include "KV.SelectorNodes.h"
#include "LM.LabelInfo.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.ShowController.h"
#include "LM.SlideElementText.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "ModelTestSupport.h"
#include "System.Classes.h"
#include "TestScene.h"

namespace {

// Background colours that SetUp registers for the Verse, Chorus and empty labels. The row test
// tells a slide's label run by comparing against them, so the three must stay different from one
// another.
constexpr TAlphaColor cVerse = 0xFF3366FF, cChorus = 0xFF993366, cEmpty = 0xFF404040;

// One slide of a song: its label line (style 102, none when empty) and its lyric lines (101).
struct TPart {
  // Neither pointer may be null: MakeSong reads the first character of both. An empty string
  // leaves that paragraph out, and a part with both empty gives a slide without any text.
  const char16_t* Label;
  const char16_t* Lyrics;
};

// A song of the parts, its slides' row ids 1, 2, ... in order.
std::unique_ptr<TkvPresentation> MakeSong(const std::vector<TPart>& Parts, const String& UID = u"SONG-1",
                                          TkvPresentationType Type = ptSong) {
  auto P = std::make_unique<TkvPresentation>(nullptr, Type);
  P->SetUID(UID);
  // Counting starts again at 1 for each song, so a row id equals the slide's starting position.
  // After an edit the ids show where each original slide went.
  int64_t RowID = 0;
  for (const TPart& Part : Parts) {
    TkvSlide* S = lmrtest::AddSlide(P.get());
    S->SetRowID(++RowID);
    TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT_SONG");
    TaeTextData Doc;
    if (Part.Label[0]) {
      TaeRawParagraph* Para = Doc.NewParagraph(-1, paNew);
      Para->AppendText(Part.Label, nullptr, false);
      // Label and lyric paragraphs are built the same way and differ only in this style number.
      // With 101 here the label would be set up exactly like a line of lyrics.
      Para->SetTemplateStyleNo(102);
    }
    if (Part.Lyrics[0]) {
      TaeRawParagraph* Para = Doc.NewParagraph(-1, paNew);
      Para->AppendText(Part.Lyrics, nullptr, false);
      Para->SetTemplateStyleNo(101);
    }
    lmrtest::TextOf(E)->SetTextFromTextData(Doc);
  }
  return P;
}

// Takes the first Count parts and starts over after six: Parts(3) is Verse 1, Chorus, Verse 2, and
// a seventh would be Verse 1 again. Verse 2 is therefore slide 3, which the label key test relies
// on.
std::vector<TPart> Parts(int32_t Count) {
  static const TPart Some[] = {{u"Verse 1", u"Amazing grace"}, {u"Chorus", u"How sweet"}, {u"Verse 2", u"Was blind"},
                               {u"Bridge", u"Now I see"},      {u"Chorus", u"How sweet"}, {u"Ending", u"Amen"}};
  std::vector<TPart> V;
  for (int32_t I = 0; I < Count; ++I) V.push_back(Some[I % 6]);
  return V;
}

// Row ids in the current slide order. With MakeSong's numbering, {2, 4, 1, 3, 5} reads as slides 2
// and 4 having moved to the front.
std::vector<int64_t> Order(TkvPresentation* P) {
  std::vector<int64_t> V;
  for (int32_t I = 0; I < P->SlideCount(); ++I) V.push_back(P->Slides(I)->RowID());
  return V;
}

// Collects the selection flags of the 1-based rows in ascending order, so a result can be compared
// directly with a list of rows. The focused row is a separate value, read through SelectedIndex().
std::vector<int32_t> SelectedIndexes(TkvBaseSelector& S) {
  std::vector<int32_t> V;
  for (int32_t I = 1; I <= S.GetCount(); ++I)
    if (S.GetSelected(I)) V.push_back(I);
  return V;
}

// Fixture for lists that run without a window. SetUp registers the labels and loads the styles,
// MakeList puts lists into Scene, and Pump delivers what they queued. Tests keep plain pointers to
// the lists, which stay valid until TearDown empties the scene.
class SlideList : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitPresentationsLoader();
    TlmLabelInfos& L = GetLabelInfos();
    // Labels are registered without a number, yet the slides titled "Verse 1" and "Verse 2" both
    // get these colours. The last argument is a key code as text: 86 is the V key and 67 the C
    // key, which the label key test types.
    L.AddLabelInfo(u"Verse", cVerse, 0xFFFFFFFF, cVerse, 0xFFFFFFFF, u"86");
    L.AddLabelInfo(u"Chorus", cChorus, 0xFFFFFF00, cChorus, 0xFFFFFF00, u"67");
    L.AddLabelInfo(u"<EMPTY>", cEmpty, 0xFFE0E0E0, cEmpty, 0xFFE0E0E0, u"");
    lmrtest::LoadKitStyles(Kit, Controls);
  }
  void TearDown() override {
    // The lists go first, while the style books they were styled from still exist.
    Scene.DeleteChildren();
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  // A list in the scene (owned by it) in Mode, initialised.
  TkvSlideSelector* MakeList(TkvSlideSelectorEditorMode Mode = emNone, bool ShowText = false) {
    auto* S = new TkvSlideSelector(nullptr);
    S->SetParent(&Scene);
    S->SetBounds(0, 0, 600, 400);
    // Mode and text display are set before InitSelector, because the layouts depend on them and a
    // switch to or from emEdit is ignored once a layout exists.
    S->SetEditorMode(Mode);
    S->SetShowText(ShowText);
    S->InitSelector();
    return S;
  }
  // Runs the calls queued for the main thread until none is left. Change reports arrive this way,
  // so a test has to pump before it counts them, and also before it can claim that none came.
  void Pump() {
    while (CheckSynchronize(0)) {
    }
  }

  // Members are destroyed in reverse order, so the platform, declared first, outlives the style
  // books and the scene.
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::TTestScene Scene;
};

}  // namespace

// --- Defaults, zoom, modes and layouts -------------------------------------------------------------

TEST_F(SlideList, ZoomIsCappedAt100WithoutALowerBoundAndEachChangeIsReported) {
  TkvSlideSelector* S = MakeList();
  EXPECT_EQ(S->UserZoom(), 52);
  EXPECT_EQ(S->OutputSize(), TRect(0, 0, 640, 480));
  EXPECT_TRUE(S->MultiSelect());
  EXPECT_TRUE(S->AllowsDelete());
  EXPECT_TRUE(S->BackSpaceDelete());
  int32_t Reports = 0;
  S->OnZoomChange = [&](TObject*) { ++Reports; };
  struct TCase {
    int32_t Set, Stored, Reports;
  };
  // One list runs through all the rows, so Reports is a running total and the order matters. 250
  // is stored as 100 and reported; setting 100 then changes nothing, so the total stays at 1. -5
  // is kept as it is and brings it to 2.
  for (const TCase& C : {TCase{250, 100, 1}, TCase{100, 100, 1}, TCase{-5, -5, 2}, TCase{-5, -5, 2}, TCase{0, 0, 3}}) {
    SCOPED_TRACE(C.Set);
    S->SetUserZoom(C.Set);
    EXPECT_EQ(S->UserZoom(), C.Stored);
    EXPECT_EQ(Reports, C.Reports) << "an equal value reports nothing";
  }
}

TEST_F(SlideList, EditorModesBuildTheirLayoutsAndSetMultiSelectAndDragging) {
  struct TCase {
    const char* Name;
    TkvSlideSelectorEditorMode Mode;
    std::vector<const char16_t*> Layouts;
    const char16_t* Active;
    bool Multi;
  };
  const TCase Cases[] = {
      {"preview and live lists", emNone, {u"Slide", u"SlideLedger"}, u"Slide", true},
      {"presentation editor", emEdit, {u"SlideOutline"}, u"SlideOutline", true},
      {"theme editor", emThemeEdit, {u"ThemeOutline"}, u"ThemeOutline", false},
      {"schedule item", emPartial, {u"Slide", u"SlideLedger"}, u"Slide", true},
  };
  // A new list for each mode, since a list that already has layouts does not take every change of
  // mode.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvSlideSelector* S = MakeList(C.Mode);
    // The exact count together with the lookups below shows that the mode built these layouts and
    // no others.
    ASSERT_EQ(S->LayoutCount(), int32_t(C.Layouts.size()));
    for (const char16_t* L : C.Layouts) EXPECT_NE(S->FindLayout(L), nullptr) << UTF16ToUTF8(L);
    EXPECT_EQ(S->ActiveLayout()->Name(), C.Active);
    // A list starts in emNone with multi-select on: only a change of mode sets it.
    EXPECT_EQ(S->MultiSelect(), C.Mode == emNone ? true : C.Multi);
    EXPECT_EQ(S->CanDrag(), C.Mode == emEdit || C.Mode == emPartial);
  }
  // Once a layout exists, a switch to or from emEdit is ignored; emNone to emPartial is applied.
  TkvSlideSelector* S = MakeList(emNone);
  S->SetEditorMode(emEdit);
  EXPECT_EQ(S->EditorMode(), emNone);
  EXPECT_FALSE(S->CanDrag());
  S->SetEditorMode(emPartial);
  EXPECT_EQ(S->EditorMode(), emPartial);
  EXPECT_TRUE(S->MultiSelect());
  EXPECT_TRUE(S->CanDrag());
  TkvSlideSelector* Theme = MakeList(emThemeEdit);
  EXPECT_TRUE(Theme->ActiveLayout()->Options().Contains(sloOutlineLines));
  EXPECT_TRUE(Theme->ActiveLayout()->Options().Contains(sloOutlineNoDblClk));
}

TEST_F(SlideList, ThumbnailHeightsFollowTheZoomAndTheLedger) {
  TkvSlideSelector* S = MakeList();
  // Lower end of the height range while text is shown. The upper end, 192, is the same with and
  // without text.
  const float D = 2 * S->DefaultHeight();
  struct TCase {
    bool ShowText;
    int32_t Zoom;
    float Height;
    const char16_t* Layout;
  };
  // Without text the height runs evenly from 64 at zoom 0 to 192 at zoom 100, so zoom 50 gives 64
  // + 128 / 2 = 128. The last row turns the text off again to show that the list returns to the
  // Slide layout and its own lower bound.
  for (const TCase& C :
       {TCase{false, 0, 64, u"Slide"}, TCase{false, 100, 192, u"Slide"}, TCase{false, 50, 128, u"Slide"},
        TCase{true, 0, D, u"SlideLedger"}, TCase{true, 100, 192, u"SlideLedger"}, TCase{false, 0, 64, u"Slide"}}) {
    SCOPED_TRACE(testing::Message() << C.ShowText << " " << C.Zoom);
    S->SetShowText(C.ShowText);
    S->SetUserZoom(C.Zoom);
    EXPECT_FLOAT_EQ(S->ImageHeight(), C.Height);
    EXPECT_FLOAT_EQ(S->ImageWidth(), C.Height * 640 / 480);
    EXPECT_EQ(S->ActiveLayout()->Name(), C.Layout);
  }
  // The loop ended at zoom 0 without text, so the height is still 64. Only the width follows the
  // new shape: 64 * 1920 / 1080 is about 113.8, where 640 by 480 gave about 85.3.
  S->SetOutputSize(TRect(0, 0, 1920, 1080));
  EXPECT_FLOAT_EQ(S->ScreenAspectRatio(), 1920.0f / 1080);
  EXPECT_FLOAT_EQ(S->ImageWidth(), 64.0f * 1920 / 1080);
}

TEST_F(SlideList, OutlineModesShowTheMasterSlideAsTheOneTopNodeOfATheme) {
  struct TCase {
    const char* Name;
    TkvSlideSelectorEditorMode Mode;
    const char16_t* FirstUID;
    int32_t TopNodes, ChildrenOfFirst;
    bool HasMaster;
  };
  // Nesting needs both a theme editor and a first slide with the uid MASTER. Four slides then give
  // one top node with three children; if either condition is missing, all four are top nodes. The
  // third case has the uid but the wrong mode.
  const TCase Cases[] = {
      {"theme with a master slide", emThemeEdit, u"MASTER", 1, 3, true},
      {"theme without one", emThemeEdit, u"LAYOUT", 4, 0, false},
      {"presentation in the editor", emEdit, u"MASTER", 4, 0, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::unique_ptr<TkvPresentation> P = MakeSong(Parts(4));
    P->Slides(0)->SetUID(C.FirstUID);
    TkvSlideSelector* S = MakeList(C.Mode);
    S->LoadFromPresentation(P.get(), nullptr, true);
    TkvSelectorRootNode* Root = S->DataSource()->Data()->RootNode.get();
    ASSERT_NE(Root, nullptr);
    EXPECT_EQ(Root->ChildCount(), C.TopNodes);
    EXPECT_EQ(Root->Children(0)->ChildCount(), C.ChildrenOfFirst);
    EXPECT_EQ(S->HasMaster(), C.HasMaster);
    EXPECT_EQ(S->GetCount(), 4) << "every node stays visible";
  }
}

// --- Rows -------------------------------------------------------------------------------------------

TEST_F(SlideList, UnlabelledSlidesContinueThePartAboveThemUntilAnEmptySlideEndsTheRun) {
  std::unique_ptr<TkvPresentation> P = MakeSong({{u"", u"Before any label"},
                                                 {u"Verse 1", u"Amazing grace"},
                                                 {u"", u"how sweet the sound"},
                                                 {u"", u"that saved a wretch"},
                                                 {u"", u""},
                                                 {u"", u"after the empty slide"},
                                                 {u"Chorus", u"My chains are gone"},
                                                 {u"", u"I've been set free"}});
  for (bool ShowText : {false, true}) {
    SCOPED_TRACE(ShowText);
    TkvSlideSelector* S = MakeList(emNone, ShowText);
    S->LoadFromPresentation(P.get(), nullptr, true);
    ASSERT_EQ(S->GetCount(), 8);
    struct TRow {
      TAlphaColor BK;
      const char16_t* Title;
      const char16_t* EmptyText;
    };
    // Slide 1 has no label above it, so it takes the empty colour. Slides 3 and 4 carry on Verse
    // 1. Slide 5 has no text: it ends the run and shows its number as a placeholder. Slide 6 has
    // text but no run to continue, so it is empty-coloured without a placeholder. Chorus starts a
    // new run that slide 8 continues.
    const TRow Rows[] = {{cEmpty, u"", u""},        {cVerse, u"Verse 1", u""}, {cVerse, u"", u""},
                         {cVerse, u"", u""},        {cEmpty, u"", u"Slide 5"}, {cEmpty, u"", u""},
                         {cChorus, u"Chorus", u""}, {cChorus, u"", u""}};
    auto* L = dynamic_cast<TlmSelectorLayout*>(S->ActiveLayout());
    ASSERT_NE(L, nullptr);
    for (int32_t I = 1; I <= 8; ++I) {
      SCOPED_TRACE(I);
      TAlphaColor BK = 0, TX = 0;
      bool Found = false;
      S->DataSourceSlide()->GetLabelColors(I, BK, TX, Found);
      EXPECT_TRUE(Found);
      EXPECT_EQ(BK, Rows[I - 1].BK);
      TkvDataSet Row;
      TStringList Fields;
      Fields.Add(u"content");
      // Besides filling Row, this call sets up the layout's cells for row I. The same cells serve
      // every row, so the cell checks below must follow the call for their own row.
      ASSERT_TRUE(S->DataSource()->FillRowData(I, &Fields, &Row));
      EXPECT_EQ(Row.FindField(u"SlideNo")->AsInteger(), I);
      EXPECT_EQ(Row.FindField(u"Title")->AsString(), Rows[I - 1].Title);
      // The ledger puts the label colour on the title cell, the plain thumbnail layout on the box
      // that holds the slide.
      TkvSelectorContainer* Box = ShowText ? static_cast<TkvSelectorContainer*>(L->TitleCell()) : L->SlideHolder();
      EXPECT_EQ(Box->Fill()->Color(), Rows[I - 1].BK) << "the label colour on the title (ledger) or the slide";
      EXPECT_EQ(L->TitleCell()->EmptyText(), Rows[I - 1].EmptyText);
      if (I == 5) {
        EXPECT_EQ(L->TitleCell()->TextColor(), TAlphaColor(1)) << "the default text colour";
      }
      if (I == 7) {
        EXPECT_EQ(L->TitleCell()->TextColor(), TAlphaColor(0xFFFFFF00));
      }
    }
    EXPECT_EQ(S->DataSource()->FillRowData(9, nullptr, nullptr), false);
    TkvDataSet Beyond;
    EXPECT_FALSE(S->DataSource()->FillRowData(9, nullptr, &Beyond)) << "no slide 9: no row";
  }
}

TEST(SlideDurations, SecondsMinutesAndHours) {
  struct TCase {
    int64_t Units;
    const char16_t* Text;
  };
  // Ten million units make a second. 3725 seconds are 1 h 2 min 5 s, so "1:02:05": hours appear
  // only from one full hour on and are not padded. The last case is one unit short of a minute and
  // shows 00:59, so fractions are cut off, not rounded.
  for (const TCase& C :
       {TCase{0, u"00:00"}, TCase{90LL * 10000000, u"01:30"}, TCase{3725LL * 10000000, u"1:02:05"},
        TCase{9000000000LL, u"15:00"}, TCase{36000000000LL, u"1:00:00"}, TCase{59LL * 10000000 + 9999999, u"00:59"}}) {
    SCOPED_TRACE(C.Units);
    EXPECT_EQ(FormatDuration(C.Units), C.Text);
  }
}

// --- Deleting and dragging ----------------------------------------------------------------------------

TEST_F(SlideList, WhatCanBeDeletedAndDraggedByModeAndType) {
  struct TCase {
    const char* Name;
    TkvSlideSelectorEditorMode Mode;
    TkvPresentationType Type;
    std::vector<int32_t> Selected;
    bool CanDelete, CanDrag;
  };
  // A schedule item has to keep at least one slide, so selecting all three blocks deletion there
  // but not in the editor. PowerPoint presentations allow neither action in either mode. Dragging
  // does not depend on a selection, as the last case shows.
  const TCase Cases[] = {
      {"preview list", emNone, ptSong, {2}, false, false},
      {"editor", emEdit, ptSong, {1, 2, 3}, true, true},
      {"schedule item, some selected", emPartial, ptSong, {2}, true, true},
      {"schedule item, every slide selected", emPartial, ptSong, {1, 2, 3}, false, true},
      {"editor, PowerPoint", emEdit, ptPowerPoint, {2}, false, false},
      {"schedule item, PowerPoint", emPartial, ptPowerPoint, {2}, false, false},
      {"editor, nothing selected", emEdit, ptSong, {}, false, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::unique_ptr<TkvPresentation> P = MakeSong(Parts(3), u"SONG-1", C.Type);
    TkvSlideSelector* S = MakeList(C.Mode);
    S->LoadFromPresentation(P.get(), nullptr, true);
    // Clears whatever selection loading left behind, so that the rows of the case are the only
    // ones selected and the last case really has none.
    S->SetSelectedIndex(0);
    for (int32_t I : C.Selected) S->SetSelected(I, true);
    EXPECT_EQ(S->CanDelete(), C.CanDelete);
    EXPECT_EQ(S->CanDragLow(), C.CanDrag);
  }
}

TEST_F(SlideList, DeletingEverySlideLeavesOneBlankSlideAtTheNextNotification) {
  std::unique_ptr<TkvPresentation> P = MakeSong(Parts(3));
  TkvSlideSelector* S = MakeList(emEdit);
  S->LoadFromPresentation(P.get(), nullptr, true);
  int32_t Changes = 0;
  S->OnChange = [&](TObject*) { ++Changes; };
  S->SelectAll();
  ASSERT_TRUE(S->DeleteSelected());
  // The blank slide is put in when the queued notification runs, so the counts below hold only
  // after pumping.
  Pump();
  ASSERT_EQ(S->CurrentPresentation()->SlideCount(), 1);
  EXPECT_EQ(S->GetCount(), 1);
  EXPECT_EQ(S->SelectedIndex(), 1);
  EXPECT_GE(Changes, 1);
  EXPECT_EQ(P->SlideCount(), 3) << "the list edits its own copy";
  // Not allowed in a preview list: nothing goes.
  TkvSlideSelector* Preview = MakeList(emNone);
  Preview->LoadFromPresentation(P.get(), nullptr, true);
  Preview->SelectAll();
  // Called directly, without asking CanDelete first: the method itself refuses in this mode and
  // reports that with false.
  EXPECT_FALSE(Preview->DoDeleteSelected());
  EXPECT_EQ(Preview->CurrentPresentation()->SlideCount(), 3);
}

// --- Edits through the list ------------------------------------------------------------------------------

TEST_F(SlideList, EditsSelectWhatTheyMadeAndReportOnceAfterTheEvent) {
  struct TCase {
    const char* Name;
    std::vector<int32_t> Selected;
    std::function<void(TkvSlideSelector&)> Edit;
    std::vector<int64_t> Order;
    std::vector<int32_t> SelectedAfter;
  };
  // MoveSelectedItems takes a 1-based row to drop before, and count + 1 means the end;
  // ReOrderSlides and DeleteSlide take 0-based positions. The target is counted before the moved
  // slides are taken out: rows 1 and 2 dropped before 5 leave 3, 4, 5 and go in ahead of 5, which
  // makes them rows 3 and 4.
  const TCase Cases[] = {
      {"2 and 4 dropped before 1",
       {2, 4},
       [](TkvSlideSelector& S) { S.MoveSelectedItems(1); },
       {2, 4, 1, 3, 5},
       {1, 2}},
      {"1 and 2 dropped before 5",
       {1, 2},
       [](TkvSlideSelector& S) { S.MoveSelectedItems(5); },
       {3, 4, 1, 2, 5},
       {3, 4}},
      {"5 dropped at the end", {5}, [](TkvSlideSelector& S) { S.MoveSelectedItems(6); }, {1, 2, 3, 4, 5}, {5}},
      {"3 moved to the front", {}, [](TkvSlideSelector& S) { S.ReOrderSlides(2, 0); }, {3, 1, 2, 4, 5}, {}},
      {"slide 2 deleted", {}, [](TkvSlideSelector& S) { S.DeleteSlide(1); }, {1, 3, 4, 5}, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::unique_ptr<TkvPresentation> P = MakeSong(Parts(5));
    TkvSlideSelector* S = MakeList(emEdit);
    S->LoadFromPresentation(P.get(), nullptr, true);
    int32_t Changes = 0;
    S->OnChange = [&](TObject*) { ++Changes; };
    S->SetSelectedIndex(0);
    for (int32_t I : C.Selected) S->SetSelected(I, true);
    // Moves the focus but keeps the flags set just above, so several rows stay selected for the
    // move.
    if (!C.Selected.empty()) S->SetSelectedIndexLow(C.Selected.front());
    C.Edit(*S);
    EXPECT_EQ(Order(S->CurrentPresentation()), C.Order);
    // Cases without a selection edit a slide by position, and for them only the order is checked.
    if (!C.Selected.empty()) {
      EXPECT_EQ(SelectedIndexes(*S), C.SelectedAfter);
      Pump();
      // One report for each drop, however many slides moved. Slide 5 dropped at the end is
      // reported too, although the order stays the same.
      EXPECT_EQ(Changes, 1);
    }
  }
  // A new slide follows the focused one and is selected alone; with nothing focused it comes
  // first.
  std::unique_ptr<TkvPresentation> P = MakeSong(Parts(3));
  TkvSlideSelector* S = MakeList(emEdit);
  S->LoadFromPresentation(P.get(), nullptr, true);
  S->SetSelectedIndex(2);
  S->AddSlide();
  ASSERT_EQ(S->CurrentPresentation()->SlideCount(), 4);
  // IndexOfSlideByID counts from 0. The new slide goes in behind row 2 and becomes row 3, which
  // pushes slide 3 from position 2 to 3.
  EXPECT_EQ(S->CurrentPresentation()->IndexOfSlideByID(3), 3);
  EXPECT_EQ(S->SelectedIndex(), 3);
  EXPECT_EQ(SelectedIndexes(*S), std::vector<int32_t>{3});
  S->SetSelectedIndex(0);
  S->AddSlide();
  EXPECT_EQ(S->CurrentPresentation()->IndexOfSlideByID(1), 1) << "the new slide first";
  EXPECT_EQ(S->SelectedIndex(), 1);
}

TEST_F(SlideList, DropsAreRefusedOutsideTheirRules) {
  std::unique_ptr<TkvPresentation> P = MakeSong(Parts(3));
  TkvSlideSelector* S = MakeList(emEdit);
  // Nothing shown: nothing happens, whatever the list.
  S->AddSlide();
  S->MoveSelectedItems(1);
  S->AddScripture(nullptr, 1, nullptr);
  S->LoadFromPresentation(P.get(), nullptr, true);
  int32_t Changes = 0;
  S->OnChange = [&](TObject*) { ++Changes; };
  // A scripture drop is taken only as a drop as new (none runs here) and never by a theme
  // editor; a presentation drop never by a theme editor.
  auto Scripture = std::make_unique<TkvScriptureSelector>(nullptr);
  S->AddScripture(Scripture.get(), 2, nullptr);
  // This flag is separate from the editor mode: the list was made in emEdit and still refuses the
  // drops below once the flag is set.
  S->SetThemeEditor(true);
  EXPECT_TRUE(S->ShowController()->ThemeEditor()) << "passed on to the controller";
  S->AddScripture(Scripture.get(), 2, nullptr);
  S->AddPresentationFromSelector(nullptr, 2);
  // A report still waiting in the queue would otherwise go unnoticed and the count of 0 would
  // prove nothing.
  Pump();
  EXPECT_EQ(S->CurrentPresentation()->SlideCount(), 3);
  EXPECT_EQ(Changes, 0);
}

// --- Showing and updating -------------------------------------------------------------------------------

TEST_F(SlideList, UpdatesKeepTheCopyWhileTheUidStaysAndAreIgnoredDuringOnChange) {
  std::unique_ptr<TkvPresentation> P = MakeSong(Parts(3));
  TkvSlideSelector* S = MakeList(emEdit);
  TkvPresentation* Copy = S->LoadFromPresentation(P.get(), nullptr, true);
  ASSERT_NE(Copy, nullptr);
  // The list shows a copy of its own, so later changes to P reach it only through another load or
  // update.
  EXPECT_NE(Copy, P.get());
  EXPECT_EQ(S->ShowController()->PresentationCount(), 1);
  // Same uid, a slide more: the copy is updated in place.
  lmrtest::AddSlide(P.get())->SetRowID(4);
  P->UpdateRevision();
  S->UpdatePresentation(P.get(), nullptr, true);
  EXPECT_EQ(S->CurrentPresentation(), Copy);
  EXPECT_EQ(Copy->SlideCount(), 4);
  EXPECT_EQ(S->GetCount(), 4);
  // While OnChange of the list runs, an update is ignored.
  std::unique_ptr<TkvPresentation> Other = MakeSong(Parts(2), u"SONG-2");
  // Pump runs this handler after AddSlide. Other has a different uid, so an update that was let
  // through would replace the very copy whose change is being reported. The old uid and five rows,
  // four plus the new slide, show that it was ignored.
  S->OnChange = [&](TObject*) { S->UpdatePresentation(Other.get(), nullptr, true); };
  S->SetSelectedIndex(1);
  S->AddSlide();
  Pump();
  EXPECT_EQ(S->CurrentPresentation()->UID(), u"SONG-1");
  EXPECT_EQ(S->GetCount(), 5);
  // Another uid: loaded afresh, exactly as LoadFromPresentation.
  S->OnChange = nullptr;
  S->UpdatePresentation(Other.get(), nullptr, true);
  EXPECT_EQ(S->CurrentPresentation()->UID(), u"SONG-2");
  // Still one presentation in the controller: the former copy was dropped, not kept beside the new
  // one.
  EXPECT_EQ(S->ShowController()->PresentationCount(), 1);
  EXPECT_EQ(S->GetCount(), 2);
}

TEST_F(SlideList, SelectionFlowsBothWaysAndAFocusedListKeepsItsOwn) {
  std::unique_ptr<TkvPresentation> P = MakeSong(Parts(5));
  P->SetCurrentSlideNumLow(3);
  TkvSlideSelector* S = MakeList(emEdit);
  S->LoadFromPresentation(P.get(), nullptr, true);
  EXPECT_EQ(S->SelectedIndex(), 3) << "the presentation's current slide";
  // The list to the presentation: current slide and selected flags.
  S->SetSelectedIndex(0);
  S->SetSelected(2, true);
  S->SetSelected(4, true);
  S->SetSelectedIndexLow(4);
  S->UpdatePresentationSelected(P.get());
  EXPECT_EQ(P->CurrentSlideNum(), 4);
  // Slides are counted from 0 and rows from 1, so rows 2 and 4 appear here as positions 1 and 3.
  for (int32_t I = 0; I < 5; ++I) EXPECT_EQ(P->Slides(I)->Selected(), I == 1 || I == 3) << I;
  // The presentation to the list.
  P->Slides(1)->SetSelected(false);
  P->Slides(3)->SetSelected(false);
  P->Slides(4)->SetSelected(true);
  P->SetCurrentSlideNumLow(5);
  // Replaces the list's selection instead of adding to it: rows 2 and 4 lose their flags and only
  // row 5 is left.
  S->UpdateSelectorSelected(P.get());
  EXPECT_EQ(S->SelectedIndex(), 5);
  EXPECT_EQ(SelectedIndexes(*S), std::vector<int32_t>{5});
  // A focused list keeps its selection against an update, unless ForceSelection.
  S->SetFocus();
  // The checks below mean nothing unless the list really has the focus, so the test stops here if
  // it does not.
  ASSERT_TRUE(S->IsFocused());
  S->SetSelectedIndex(2);
  // P now says slide 1 while the list is on row 2. The first update leaves row 2 in place because
  // the list is focused; after SetForceSelection the same update moves it to row 1.
  P->SetCurrentSlideNumLow(1);
  S->UpdatePresentation(P.get(), nullptr, true);
  EXPECT_EQ(S->SelectedIndex(), 2);
  S->SetForceSelection(true);
  S->UpdatePresentation(P.get(), nullptr, true);
  EXPECT_EQ(S->SelectedIndex(), 1);
}

TEST_F(SlideList, AChosenSlideIsReportedAndWrittenIntoTheShownCopy) {
  std::unique_ptr<TkvPresentation> P = MakeSong(Parts(4));
  TkvSlideSelector* S = MakeList(emNone);
  S->LoadFromPresentation(P.get(), nullptr, true);
  std::vector<int32_t> Reported;
  S->SetOnSelChange([&](TObject*) { Reported.push_back(S->SelectedIndex()); });
  S->SetSelectedIndex(3);
  Pump();
  ASSERT_FALSE(Reported.empty());
  // Only the last report is compared, so the test does not depend on how many reports one choice
  // causes.
  EXPECT_EQ(Reported.back(), 3);
  EXPECT_EQ(S->CurrentPresentation()->CurrentSlideNum(), 3);
  EXPECT_EQ(P->CurrentSlideNum(), 0) << "the caller's presentation is not touched";
}

TEST_F(SlideList, LabelKeysTypedIntoTheListSelectTheirSlide) {
  std::unique_ptr<TkvPresentation> P = MakeSong(Parts(6));
  TkvSlideSelector* S = MakeList(emNone);
  S->LoadFromPresentation(P.get(), nullptr, true);
  // Sends one key press, given either as a key code or as a character with the other argument 0,
  // and without any shift keys.
  auto Type = [S](uint16_t Key, char16_t Char) {
    TShiftState None;
    return S->ProcessKeyDown(Key, Char, None);
  };
  // V, then the digit 2, then Enter (13) to carry it out. 86 is the code registered for Verse, so
  // this asks for Verse 2, the third slide of Parts(6).
  EXPECT_TRUE(Type(86, 0));
  EXPECT_TRUE(Type(0, u'2'));
  EXPECT_TRUE(Type(13, 0));
  EXPECT_EQ(S->SelectedIndex(), 3) << "verse 2";
  // Enter also clears the remembered label key, so the 9 typed next counts as a plain slide number
  // and not as a verse number.
  EXPECT_EQ(S->LabelKeyDownData().ShortCut, 0);
  // A number past the end selects the last slide.
  Type(0, u'9');
  Type(13, 0);
  EXPECT_EQ(S->SelectedIndex(), 6);
}
