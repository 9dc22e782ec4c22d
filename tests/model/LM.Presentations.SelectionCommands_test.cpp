// The presentation's selection of slides and the inspector's commands over it, on a real undo
// stack and a controller painting through real GL (llvmpipe): each command reaches the selected
// visible slides only and undoes as one step; the selection lists by row id; the queries; and
// the undo bracket of an element selection with its deletion of obsolete elements.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "KV.UndoStack.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementGradient.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"
#include "TestRoot.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TTestRenderer;

// A selection style set as the inspector leaves it.
std::shared_ptr<TkvPropertySet> Styles(const String& Section, const String& Key, int64_t Value) {
  auto Set = std::make_shared<TkvPropertySet>();
  Set->Field(Section, Key, true, dtInt64)->SetAsVariant(Variant(Value));
  return Set;
}

std::string Text(TkvPropertySet* Set, const String& Section, const String& Key) {
  TkvPropertyValue* V = Set->Field(Section, Key);
  return V == nullptr ? "-" : UTF16ToUTF8(VarToStr(V->AsVariant()));
}

class SelectionCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    SC.SetSizes(320, 180);
    P = SC.List()->CreatePresentation(ptPresentation);
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    P->InitUndoStackInfo(Stack);
    int64_t RowID = 11;
    for (const char16_t* UID : {u"S1", u"S2", u"S3", u"$BACKUP"}) {
      TkvSlide* S = AddSlide(P, UID);
      S->InitUndoStackInfo(Stack);
      S->SetRowID(RowID);
      RowID += 11;
      TkvSlideElement* E = S->CreateElement(etImage, -1);
      E->SetUID(u"PIC");
      E->SetPositionLow(0.1f, 0.1f, 0.3f, 0.3f);
      TkvPresentationsLoaderOps::SetElementColor(E, 0x808080, true, false);
      E->SetSelected(true);
      Slides.push_back(S);
    }
    // A theme's backup at the end: hidden, never selected, never visited.
    Slides[3]->SetHidden(true);
    P->SetCurrentSlideLow(nullptr);
  }
  void TearDown() override {
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }
  static TkvSlideElement* Pic(TkvSlide* S) { return S->FindElementByUID(u"PIC"); }
  // Everything the commands below may change on a slide, as one line.
  static std::string State(TkvSlide* S) {
    TkvSlideElement* E = Pic(S);
    std::ostringstream Out;
    TkvShowResource* Bg = E->BackgroundPainter()->Resource();
    if (auto* C = dynamic_cast<TkvColorResource*>(Bg))
      Out << "colour " << std::hex << C->Color() << std::dec;
    else if (dynamic_cast<TkvGradientResource*>(Bg))
      Out << "gradient";
    else
      Out << (Bg ? "other" : "no fill");
    Out << " fg " << static_cast<const void*>(E->ForegroundPainter()->Resource());
    Out << " flipped " << E->IsFlipped() << " rotation " << E->Rotation() << " opacity " << E->Opacity();
    Out << " fill flipped " << E->BackgroundPainter()->IsFlipped() << " fill opacity "
        << E->BackgroundPainter()->Opacity();
    Out << " easing " << Text(S->StyleProperties(), u"TransitionIn", u"Easing");
    return Out.str();
  }
  std::vector<std::string> States() {
    std::vector<std::string> R;
    for (TkvSlide* S : Slides) R.push_back(State(S));
    return R;
  }
  std::vector<bool> SelectedFlags() {
    std::vector<bool> R;
    for (TkvSlide* S : Slides) R.push_back(S->Selected());
    return R;
  }
  static std::vector<uint64_t> Ids(const TkvInt64List& L) { return {L.Items(), L.Items() + L.Count()}; }

  TTestRenderer Renderer;
  lmrtest::TModelController SC{&Renderer};
  TkvPresentation* P = nullptr;
  Ref<IkvUndoStack> Stack;
  std::vector<TkvSlide*> Slides;  // S1, S2, S3 and the hidden backup
};

// ---------------------------------------------------------------------------------------------
// The commands over the selected slides
// ---------------------------------------------------------------------------------------------

// Every command changes the selected elements of the first and third slide, leaves the
// unselected second slide and the hidden backup alone, and is one undo step under the
// command's caption: one undo gives both slides back, one redo changes both again.
TEST_F(SelectionCommands, EachCommandChangesEverySelectedVisibleSlideAsOneUndoStep) {
  const auto Blue = Styles(u"Background", u"Color", 0x0000FF);
  const auto Image = Styles(u"Background", u"Type", rtImage);
  const auto Forty = Styles(u"Background", u"Opacity", 40);
  const auto None = std::make_shared<TkvPropertySet>();
  struct TCommand {
    const char* Name;
    String Caption;
    std::function<void()> Run;
  } Commands[] = {
      {"fill off", u"Pres. Selected Fill Change Off", [&] { P->SetSelectedFillOff(fsElement); }},
      {"fill colour", u"Pres. Selected Fill Change Color", [&] { P->SetSelectedFillColor(fsElement, *Blue); }},
      {"fill gradient", u"Pres. Selected Fill Change Gradient", [&] { P->SetSelectedFillGradient(fsElement, *None); }},
      {"fill media", u"Pres. Selected Fill Change Media", [&] { P->SetSelectedFillMedia(fsElement, *Image); }},
      {"replace media", u"Pres. Replace Selected Media", [&] { P->SetSelectedFillMedia(fsMedia, *Image); }},
      {"fill opacity", u"Pres. Selected Fill Change Opacity", [&] { P->SetSelectedFillOpacity(fsElement, *Forty); }},
      {"flip vertically", u"Flip Vertically", [&] { P->FlipSelectedElements(true); }},
      {"flip horizontally", u"Flip Horizontally", [&] { P->FlipSelectedElements(false); }},
      {"flip the fill", u"Flip Horizontally", [&] { P->FlipSelectedSection(fsElement, false); }},
      {"element value", u"Pres. Selection Property Change",
       [&] { P->SetSelectedSectionValue(u"Element", u"Opacity", dtByte, Variant(50), false); }},
      {"slide value", u"Pres. Selected Slides Property Value",
       [&] { P->SetSelectedSlidesSectionValue(u"TransitionIn", u"Easing", dtInt, Variant(5)); }},
  };
  // The backup is not reached even when its flag says selected.
  Slides[3]->SetSelected(true);
  for (TkvSlide* S : {Slides[0], Slides[2]}) S->SetSelected(true);
  for (const TCommand& C : Commands) {
    SCOPED_TRACE(C.Name);
    Stack->Clear();
    const std::vector<std::string> Before = States();
    C.Run();
    const std::vector<std::string> After = States();
    EXPECT_NE(After[0], Before[0]);
    EXPECT_EQ(After[1], Before[1]) << "not selected";
    EXPECT_NE(After[2], Before[2]);
    EXPECT_EQ(After[3], Before[3]) << "a hidden backup";
    EXPECT_EQ(Stack->UndoCaption(), C.Caption);
    EXPECT_EQ(P->LoggingUndoAction(), 0);
    ASSERT_TRUE(Stack->Undo());
    EXPECT_EQ(States(), Before);
    EXPECT_FALSE(Stack->CanUndo()) << "one step";
    ASSERT_TRUE(Stack->Redo());
    EXPECT_EQ(States(), After);
  }
}

// Every channel of A within Tolerance of B's.
bool Near(uint32_t A, uint32_t B, int32_t Tolerance) {
  for (int32_t Shift = 0; Shift < 32; Shift += 8)
    if (std::abs(int32_t((A >> Shift) & 0xFF) - int32_t((B >> Shift) & 0xFF)) > Tolerance) return false;
  return true;
}

// The colour command over the first and third slide as the output paints them: both show the
// new fill, the unselected second slide keeps its grey, and one undo paints both grey again.
// The three slides after the command are written side by side to selection-fill.png.
TEST_F(SelectionCommands, AColourOverTwoSlidesPaintsOnBothAndOneUndoTakesItOffBoth) {
  constexpr int32_t W = 320, H = 180;
  auto Paint = [&](TkvSlide* S) {
    S->UnPrepared();
    S->InitResourceData();
    S->AquireResourceData();
    S->PrepareSlide(false);
    std::vector<uint32_t> Px = Renderer.Render(W, H, 0xFF000000, [&] { S->Paint(false, 0); });
    S->ReleaseResourceData();
    return Px;
  };
  // The middle of the element's fill.
  auto Fill = [&](const std::vector<uint32_t>& Px) {
    return Px.size() == size_t(W) * H ? Px[size_t(H / 4) * W + W / 4] : 0u;
  };
  for (TkvSlide* S : {Slides[0], Slides[2]}) S->SetSelected(true);
  Stack->Clear();
  P->SetSelectedFillColor(fsElement, *Styles(u"Background", u"Color", 0x00C0FF));  // orange
  std::vector<std::vector<uint32_t>> Frames;
  for (int32_t I = 0; I < 3; ++I) Frames.push_back(Paint(Slides[I]));
  EXPECT_TRUE(Near(Fill(Frames[0]), 0xFFFFC000, 3)) << std::hex << Fill(Frames[0]);
  EXPECT_TRUE(Near(Fill(Frames[1]), 0xFF808080, 3)) << std::hex << Fill(Frames[1]);
  EXPECT_TRUE(Near(Fill(Frames[2]), 0xFFFFC000, 3)) << std::hex << Fill(Frames[2]);

  namespace fs = std::filesystem;
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
  fs::create_directories(Dir);
  TBitmapSurface Out(3 * W, H);
  for (int32_t I = 0; I < 3; ++I)
    if (Frames[I].size() == size_t(W) * H)
      for (int32_t Y = 0; Y < H; ++Y)
        std::memcpy(Out.Scanline(Y) + size_t(I) * W * 4, &Frames[I][size_t(Y) * W], size_t(W) * 4);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / "selection-fill.png").string()), Out.Data()));

  ASSERT_TRUE(Stack->Undo());
  for (TkvSlide* S : {Slides[0], Slides[2]}) EXPECT_TRUE(Near(Fill(Paint(S)), 0xFF808080, 3)) << UTF16ToUTF8(S->UID());
}

// Media from a row of a media library in a real SQLite file, through the loader: both selected
// slides take the row's picture as one step, as a fill or in place of their media.
TEST_F(SelectionCommands, MediaFromALibraryRowGoesToEverySelectedSlideAsOneStep) {
  const String File = UTF8ToUTF16(lmrtest::MakeTempDir("selection")) + u"/Media.db";
  auto DB = std::make_unique<TkvSQLDB>(File, false, String());
  DB->ExecSQL(u"CREATE TABLE media (rowid INTEGER PRIMARY KEY, uid TEXT, title TEXT)");
  DB->ExecSQL(u"INSERT INTO media VALUES (8, '{photo}', 'Lake')");
  const auto Saved = TkvPresentationsLoaderOps::RegisterMediaDBToResource(
      [&](TlmFileMgr*, TkvSQLiteDB* D, int64_t RowID) -> TkvShowResource* {
        auto Row = D->ExecSQLResultTable(u"SELECT * FROM media WHERE rowid = " + IntToStr(RowID));
        if (!Row->First()) return nullptr;
        auto* R = new TkvImageResource();
        R->SetUID(Row->FieldByName(u"uid")->AsString());
        R->SetTitle(Row->FieldByName(u"title")->AsString());
        R->SetPrepared(true);
        return R;
      });
  // The loader goes back however the test ends.
  struct TRestore {
    TkvPresentationsLoaderOps::TMediaDBToResourceMethod Method;
    ~TRestore() { TkvPresentationsLoaderOps::RegisterMediaDBToResource(Method); }
  } Restore{Saved};
  auto UIDOf = [](TkvShowResource* R) { return R ? UTF16ToUTF8(R->UID()) : std::string("-"); };
  for (TkvSlide* S : {Slides[0], Slides[2]}) S->SetSelected(true);
  const struct {
    const char* Name;
    TkvFillSection Section;
    String Caption;
    bool Foreground;
  } Cases[] = {{"fill", fsElement, u"Pres. Selected Fill Change Media", false},
               {"replace", fsMedia, u"Pres. Replace Selected Media", true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Part = [&](TkvSlide* S) {
      TkvSlideElement* E = Pic(S);
      return UIDOf((C.Foreground ? E->ForegroundPainter() : E->BackgroundPainter())->Resource());
    };
    Stack->Clear();
    const std::vector<std::string> Before = States();
    P->SetSelectedFillMedia(C.Section, DB.get(), 8);
    EXPECT_EQ(Part(Slides[0]), "{photo}");
    EXPECT_NE(Part(Slides[1]), "{photo}");
    EXPECT_EQ(Part(Slides[2]), "{photo}");
    EXPECT_EQ(Stack->UndoCaption(), C.Caption);
    ASSERT_TRUE(Stack->Undo());
    EXPECT_EQ(States(), Before);
    EXPECT_FALSE(Stack->CanUndo());
  }
  // A row gone changes nothing.
  const std::vector<std::string> Before = States();
  P->SetSelectedFillMedia(fsElement, DB.get(), 404);
  EXPECT_EQ(States(), Before);
}

// A slide operation that raises still leaves the sequence, both updates and the lock closed:
// the next command logs its own step and another thread can take the lock.
TEST_F(SelectionCommands, ARaisingSlideOperationClosesTheFrame) {
  TkvPresentationsLoaderOps::CreateTextElement(Slides[0], u"T")->SetSelected(true);
  Slides[0]->SetSelected(true);
  Stack->Clear();
  EXPECT_THROW(P->SetSelectedSectionValue(u"Text_Margins", u"Top", dtInt, Variant(u"wide"), true), Exception);
  EXPECT_EQ(P->LoggingUndoAction(), 0);
  EXPECT_FALSE(P->IsUpdating());
  EXPECT_FALSE(SC.IsUpdating());
  bool Free = false;
  std::thread([&] {
    Free = P->TryLock();
    if (Free) P->UnLock();
  }).join();
  EXPECT_TRUE(Free);
  P->FlipSelectedElements(true);
  EXPECT_EQ(Stack->UndoCaption(), u"Flip Vertically");
}

// ---------------------------------------------------------------------------------------------
// The selection of slides
// ---------------------------------------------------------------------------------------------

TEST_F(SelectionCommands, TheSelectionFollowsRowIdListsAndUnknownIdsSelectNothing) {
  // 11, 22, 33 are the visible slides, 44 the backup.
  TkvInt64List List;
  for (int64_t Id : {33, 999, 11}) List.Add(Id);
  P->UpdateSelected(List);
  EXPECT_EQ(Ids(List), (std::vector<uint64_t>{11, 33, 999})) << "sorted in place";
  EXPECT_EQ(SelectedFlags(), (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(Ids(*P->CreateSelectedList()), (std::vector<uint64_t>{11, 33}));
  EXPECT_EQ(P->SelectedLevel(), 1);

  // Only ids that no slide has: every slide is unselected, with its elements.
  TkvInt64List Unknown;
  Unknown.Add(int64_t(5));
  Unknown.Add(int64_t(-7));
  P->UpdateSelected(Unknown);
  EXPECT_EQ(SelectedFlags(), (std::vector<bool>(4, false)));
  EXPECT_FALSE(Pic(Slides[0])->Selected());
  EXPECT_EQ(P->CreateSelectedList()->Count(), 0);
  EXPECT_EQ(P->SelectedLevel(), 0);

  // The current slide counts as selected.
  P->SetCurrentSlideLow(Slides[1]);
  EXPECT_EQ(Ids(*P->CreateSelectedList()), (std::vector<uint64_t>{22}));
  Slides[2]->SetSelected(true);
  P->UnSelectSlides();
  EXPECT_FALSE(Slides[2]->Selected());
}

// The types of the current slide's selection and focus; nothing without a current slide.
TEST_F(SelectionCommands, SelectedAndFocusedTypesAreTheCurrentSlides) {
  EXPECT_TRUE(P->SelectedTypes().Empty());
  EXPECT_EQ(P->FocusedType(), etNone);
  P->SetCurrentSlideLow(Slides[1]);
  EXPECT_EQ(P->SelectedTypes(), Slides[1]->SelectedTypes());
  EXPECT_TRUE(P->SelectedTypes().Contains(etImage));
  EXPECT_EQ(P->FocusedType(), Slides[1]->FocusedType());
}

// While a theme is edited the levels tell the master slide (4) from the others (2).
TEST_F(SelectionCommands, TheSelectedLevelOfAThemeJoinsItsSlidesLevels) {
  auto* Theme = new TkvPresentation(P->Themes(), ptTheme);
  Theme->SetUID(u"THEME");
  TkvSlide* Master = AddSlide(Theme, u"MASTER");
  TkvSlide* Title = AddSlide(Theme, u"TITLE");
  ASSERT_TRUE(Theme->IsThemeEdit());
  EXPECT_EQ(Theme->SelectedLevel(), 0);
  Master->SetSelected(true);
  EXPECT_EQ(Theme->SelectedLevel(), 4);
  Title->SetSelected(true);
  EXPECT_EQ(Theme->SelectedLevel(), 6);
}

// ---------------------------------------------------------------------------------------------
// Queries over the selection
// ---------------------------------------------------------------------------------------------

// The styles of the selected slides' elements merged: a value the selected slides share is
// given, one they differ in is marked; an unselected slide does not count, and what the set
// held before is gone.
TEST_F(SelectionCommands, SelectedStylesMergeTheSelectedSlidesOnly) {
  Pic(Slides[0])->SetOpacity(70);
  Pic(Slides[1])->SetOpacity(20);
  Pic(Slides[2])->SetOpacity(70);
  Pic(Slides[2])->SetRotation(90);
  for (TkvSlide* S : {Slides[0], Slides[2]}) S->SetSelected(true);
  TkvPropertySet Set;
  Set.Field(u"Stale", u"Key", true, dtInt)->SetAsVariant(Variant(1));
  P->GetSelectedStyles(&Set);
  EXPECT_EQ(Text(&Set, u"Stale", u"Key"), "-");
  EXPECT_EQ(Text(&Set, u"Element", u"Opacity"), "70");
  EXPECT_FALSE(Set.Contains(u"Element", u"$Opacity"));
  EXPECT_EQ(Text(&Set, u"Element", u"Rotation"), "90") << "the last selected slide's rotation";

  Slides[1]->SetSelected(true);
  P->GetSelectedStyles(&Set);
  EXPECT_TRUE(Set.Contains(u"Element", u"$Opacity"));

  // The hot values only: merged into what the set holds.
  TkvPropertySet Hot;
  Hot.Field(u"Stale", u"Key", true, dtInt)->SetAsVariant(Variant(1));
  P->GetSelectedStylesHot(&Hot);
  EXPECT_EQ(Text(&Hot, u"Stale", u"Key"), "1");
  EXPECT_EQ(Text(&Hot, u"Element", u"Rotation"), "90");
  EXPECT_EQ(Text(&Hot, u"Element", u"Opacity"), "-");
}

// One line of white DejaVu text at 30 points, not bold.
std::unique_ptr<TaeTextData> Line(const String& Text) {
  TaeTextAttributes A;
  A.SetFont(u"DejaVu Sans");
  A.SetSize(30);
  A.SetColor(0xFFFFFF);
  A.SetBoldOff();
  auto D = std::make_unique<TaeTextData>();
  TaeRawParagraph* Para = D->NewParagraph(-1, paNew);
  Para->AppendText(Text, &A, false);
  Para->RunAttributeList().GetRunAttributes(0)->Assign(A);
  return D;
}

bool Bold(TkvSlideElement* E) {
  TaeTextData* D = lmrtest::TextOf(E)->SharedData()->TextData();
  return D->ParagraphCount() > 0 && D->Paragraphs(0)->RunAttributeList().GetRunAttributes(0)->IsBold();
}

// A text attribute reaches the selected slides' selected text elements with no step of the
// presentation's own: each element's text edit undoes by itself. The summary reads the
// selected slides only.
TEST_F(SelectionCommands, TextAttributesGoToTheSelectedSlidesEachWithItsOwnEdit) {
  std::vector<TkvSlideElement*> Texts;
  for (TkvSlide* S : Slides) {
    TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"T");
    TkvTextResource* T = lmrtest::TextOf(E);
    T->SetTextFromTextData(*Line(u"Amazing grace"));
    E->ForegroundPainter()->InitResourceData();
    ASSERT_TRUE(T->ExistingResourceData()->Prepare(false, E, T));
    E->SetInternalSelected(true);
    Texts.push_back(E);
  }
  for (TkvSlide* S : {Slides[0], Slides[2]}) S->SetSelected(true);
  Stack->Clear();
  P->SetSelectedTextAttribute(0, avBold, Variant(true));
  EXPECT_EQ((std::vector<bool>{Bold(Texts[0]), Bold(Texts[1]), Bold(Texts[2]), Bold(Texts[3])}),
            (std::vector<bool>{true, false, true, false}));
  ASSERT_TRUE(Stack->Undo());
  EXPECT_TRUE(Bold(Texts[0]));
  EXPECT_FALSE(Bold(Texts[2])) << "the last slide's edit goes first, alone";
  ASSERT_TRUE(Stack->Undo());
  EXPECT_FALSE(Bold(Texts[0]));

  // The second slide is bold but not selected: the selected ones agree.
  lmrtest::TextOf(Texts[1])->SetAttribute(avBold, Variant(true));
  TaeTextAttributes Sel;
  TaeParagraphAttributes Para;
  P->GetSelectedTextAttributes(Sel, Para);
  EXPECT_FALSE(Sel.IndeterminateAttributes().Contains(iaBold));
  EXPECT_FALSE(Sel.IsBold());
  lmrtest::TextOf(Texts[2])->SetAttribute(avBold, Variant(true));
  TaeTextAttributes Sel2;
  TaeParagraphAttributes Para2;
  P->GetSelectedTextAttributes(Sel2, Para2);
  EXPECT_TRUE(Sel2.IndeterminateAttributes().Contains(iaBold));
}

// ---------------------------------------------------------------------------------------------
// The undo bracket of an element selection
// ---------------------------------------------------------------------------------------------

// Nested brackets make one step, opened by the outermost begin and closed by the outermost
// end; only that end deletes the obsolete elements of the visible slides (the backup keeps
// its), and only while the stack can take actions.
TEST_F(SelectionCommands, NestedBracketsAreOneStepAndTheOutermostEndDeletesObsoleteElements) {
  for (TkvSlide* S : Slides) Pic(S)->SetObsoleteDelete(true);
  Stack->Clear();
  P->BeginSelectionUpdate(false, u"Element Selection");
  P->BeginSelectionUpdate(false, u"Inner");
  EXPECT_EQ(P->LoggingUndoAction(), 1);
  Pic(Slides[0])->SetSelected(false);
  P->EndSelectionUpdate(true);
  EXPECT_NE(Pic(Slides[0]), nullptr) << "the inner end waits for the outermost";
  EXPECT_EQ(P->SelectionUpdateDepth(), 1);
  EXPECT_EQ(P->LoggingUndoAction(), 1);
  Pic(Slides[1])->SetSelected(false);
  P->EndSelectionUpdate(true);
  EXPECT_EQ(P->SelectionUpdateDepth(), 0);
  EXPECT_EQ(P->LoggingUndoAction(), 0);
  for (int32_t I = 0; I < 3; ++I) EXPECT_EQ(Pic(Slides[I]), nullptr) << I;
  EXPECT_NE(Pic(Slides[3]), nullptr) << "the backup is not visited";
  EXPECT_EQ(Stack->UndoCaption(), u"Element Selection");
  ASSERT_TRUE(Stack->Undo());
  EXPECT_FALSE(Stack->CanUndo()) << "both selection changes in one step";

  // Without CheckDeleteObsolete, and while new actions are blocked, nothing is deleted.
  TkvSlide* S = Slides[3];
  S->SetHidden(false);
  P->BeginSelectionUpdate(false, u"Element Selection");
  P->EndSelectionUpdate(false);
  EXPECT_NE(Pic(S), nullptr);
  Stack->BeginBlockNewActions();
  P->BeginSelectionUpdate(false, u"Element Selection");
  P->EndSelectionUpdate(true);
  Stack->EndBlockNewActions();
  EXPECT_NE(Pic(S), nullptr) << "the stack could not add";
  P->BeginSelectionUpdate(false, u"Element Selection");
  P->EndSelectionUpdate(true);
  EXPECT_EQ(Pic(S), nullptr);
}

// A begin with AllowExtend joins the newest selection step, whoever began it.
TEST_F(SelectionCommands, AnExtendingBracketJoinsTheNewestSelectionStep) {
  Stack->Clear();
  Pic(Slides[0])->SetSelected(false);
  ASSERT_TRUE(Stack->CanUndo());
  P->BeginSelectionUpdate(true, u"Element Selection");
  Pic(Slides[1])->SetSelected(false);
  P->EndSelectionUpdate(false);
  ASSERT_TRUE(Stack->Undo());
  EXPECT_TRUE(Pic(Slides[0])->Selected());
  EXPECT_TRUE(Pic(Slides[1])->Selected());
  EXPECT_FALSE(Stack->CanUndo()) << "one step";
}

// An end without its begin keeps the depth at 0 and closes nothing: the sequence another
// caller opened stays open, and the next bracket opens and closes its own step.
TEST_F(SelectionCommands, AnUnbalancedEndClosesNothing) {
  Stack->Clear();
  P->BeginUndoLog(false, u"outer", u"Outer");
  P->EndSelectionUpdate(true);
  EXPECT_EQ(P->SelectionUpdateDepth(), 0);
  EXPECT_EQ(P->LoggingUndoAction(), 1);
  Pic(Slides[0])->SetSelected(false);
  P->EndUndoLog();
  EXPECT_EQ(Stack->UndoCaption(), u"Outer");

  P->BeginSelectionUpdate(false, u"Element Selection");
  EXPECT_EQ(P->SelectionUpdateDepth(), 1);
  EXPECT_EQ(P->LoggingUndoAction(), 1);
  Pic(Slides[1])->SetSelected(false);
  P->EndSelectionUpdate(false);
  EXPECT_EQ(P->LoggingUndoAction(), 0);
  EXPECT_EQ(Stack->UndoCaption(), u"Element Selection");
}

}  // namespace
