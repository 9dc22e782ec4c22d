// The list control's paint pass, quick painting, the buffer path and drops: lists with the kit's
// style in a scene, painted into bitmaps; timers and the tick count on fake clocks.
#include "KVctrl.BaseSelector.FMX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "../ui/KitTestStyles.h"
#include "FMX.CanvasStyles.h"
#include "FMX.DragDrop.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.StdCtrls.h"
#include "KV.Bitmap.h"
#include "KV.DataSet.h"
#include "KV.SelectorNodes.h"
#include "KV.ThumbnailCache.h"
#include "System.Clock.h"
#include "TestPixels.h"
#include "TestScene.h"

namespace {

using lmrtest::TTestScene;

// A flat or tree list over rows that carry a "title"; it records the items it loads (and
// whether the list painted quickly then) and fails to load one row when asked.
class TPaintSource : public TkvDataSourceSelector {
 public:
  TPaintSource(TkvBaseSelector* S, bool Tree) : TkvDataSourceSelector(S, Tree) {}

  void RequestRefresh(TkvSelectorRefreshOptions Options, bool) override {
    Requests.push_back(Options);
    TkvDataSourceSelector::RequestRefresh(Options, true);
  }
  void LoadDataOnThread(TkvThread*, TkvSelectorRefreshOptions, const String&, int32_t,
                        TkvDataSourceData* NewData) override {
    if (Fill) Fill(NewData);
  }
  bool FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) override {
    Loaded.push_back(Index);
    Quick.push_back(Selector()->InQuickPaint());
    if (Index == FailRow) return false;
    auto* D = dynamic_cast<TkvDataSet*>(DataSet);
    if (!D) return true;
    const bool Title = Fields->IndexOf(u"title") >= 0, Picture = Fields->IndexOf(u"pic") >= 0;
    if (Title) D->AddField(u"title", dtStr);
    if (Picture) {
      D->AddField(u"pic", dtPNG);
      D->AddField(u"$cache_rev_pic", dtInt64);
    }
    D->AddRecord();
    if (Title) D->FindField(u"title")->SetAsString(u"Song " + IntToStr(GetRowID(Index)) + Suffix);
    if (Picture) {
      // A picture far larger than its cell: drawn resampled.
      TkvBitmap* B = D->FindField(u"pic")->GetBitmap();
      B->SetSize(400, 320);
      B->Clear(0xFF3060C0);
      D->FindField(u"$cache_rev_pic")->SetAsInt64(GetRowID(Index));
    }
    return true;
  }

  std::function<void(TkvDataSourceData*)> Fill;
  std::vector<TkvSelectorRefreshOptions> Requests;
  std::vector<int32_t> Loaded;
  std::vector<bool> Quick;
  int32_t FailRow = -1;
  String Suffix;
};

class TPaintSelector : public TkvBaseSelector {
 public:
  using TkvBaseSelector::TkvBaseSelector;
  int32_t Overlays = 0;

 protected:
  void PaintOverlay(TCanvas* Canvas) override {
    ++Overlays;
    TkvBaseSelector::PaintOverlay(Canvas);
  }
};

// A copy of the default canvas class that says it does not clip: lists paint through their
// buffer on it.
TCanvasClass NoClipCanvasClass() {
  static const TCanvasClassRec Rec = [] {
    TCanvasClassRec R = *TCanvasManager::DefaultCanvas();
    R.Name = u"NoClip";
    return R;
  }();
  SetCanvasClassSupportsClipRects(&Rec, false);
  return &Rec;
}

std::filesystem::path LibraryOutput(const std::string& Name) {
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "library";
  std::filesystem::create_directories(Dir);
  return Dir / Name;
}

// The largest difference of one channel between two pictures of one size (256 when the sizes
// differ).
int32_t MaxChannelDifference(TBitmap& A, TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return 256;
  int32_t Max = 0;
  for (int32_t Y = 0; Y < A.Height(); ++Y)
    for (int32_t X = 0; X < A.Width(); ++X) {
      const uint32_t PA = lmrtest::PixelAt(A, X, Y), PB = lmrtest::PixelAt(B, X, Y);
      for (int32_t Shift = 0; Shift < 32; Shift += 8)
        Max = std::max(Max, std::abs(int32_t((PA >> Shift) & 0xFF) - int32_t((PB >> Shift) & 0xFF)));
    }
  return Max;
}

// A list with the kit's style in a scene, 300 x 200: a list layout of one "title" column over
// rows of 20 px under a 24 px header, or (Tree) an outline layout of rows of 20 px.
class SelectorPaint : public ::testing::Test {
 protected:
  void Make(int32_t Rows, TkvSelectorLayoutType Type = sltList, TkvSelectorLayoutOptions Options = {sloShowColumns}) {
    lmrtest::LoadKitStyles(Kit, Controls);
    S = new TPaintSelector(nullptr);
    S->SetParent(&Scene);
    S->SetBounds(0, 0, 300, 200);
    Source = new TPaintSource(S, Type == sltOutline);
    if (Type != sltOutline)
      for (int32_t I = 1; I <= Rows; ++I) Source->Data()->VisibleIDs->Add(I);
    S->SetDataSource(Source);
    S->BeginUpdate();
    L = new TkvSelectorLayout(S, u"Rows", Type);
    L->SetOptions(Options);
    auto* View = new TkvSelectorView(L, u"Row");
    View->SetMinHeight(20);
    if (Type == sltIcon) View->SetMinWidth(90);
    new TkvSelectorColumn(L, u"title", u"Title", 40, 200, DefaultHeaderColumnOptions);
    new TkvSelectorTextCell(View, u"title");
    S->EndUpdate();
    S->InitSelector();
    S->UpdateLayoutFull();
  }
  void TearDown() override {
    Scene.DeleteChildren();
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  // The whole scene painted into Target (cleared first).
  void PaintAll(TBitmap& Target) {
    Scene.Canvas = Target.Canvas();
    ASSERT_TRUE(Scene.Canvas->BeginScene());
    Scene.Canvas->Clear(0);
    Scene.UpdateRects = {TRectF(0, 0, float(Target.Width()), float(Target.Height()))};
    Scene.PaintUpdateRects();
    Scene.Canvas->EndScene();
  }
  // What was asked to repaint since the last paint, painted into Target as it is.
  void PaintPending(TBitmap& Target) {
    Scene.Canvas = Target.Canvas();
    ASSERT_TRUE(Scene.Canvas->BeginScene());
    Scene.PaintUpdateRects();
    Scene.Canvas->EndScene();
  }
  void Pump() {
    while (CheckSynchronize(0)) {
    }
  }
  void Advance(int64_t Ms) {
    for (int64_t T = 0; T < Ms; T += 10) {
      Clock.Advance(10);
      Platform.Timers->Advance(10);
    }
  }

  TFakePlatform Platform;
  TTestClock Clock{100000};
  TTestScene Scene;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  TPaintSelector* S = nullptr;
  TPaintSource* Source = nullptr;
  TkvSelectorLayout* L = nullptr;
};

// --- The paint pass ------------------------------------------------------------------------

TEST_F(SelectorPaint, TheFocusedItemComesFirstThenTheRowsOnScreenDownToTheFirstBelowIt) {
  Make(100);
  // Rows of 22 px (the text cell's height) below the 24 px header: at scroll 0 rows 1-8 reach
  // into the 200 px (row 9 starts at its bottom edge), at 440 rows 21-28.
  struct TCase {
    float Scroll;
    int32_t Focus;
    std::vector<int32_t> Loaded;
  } Cases[] = {
      {0, 5, {5, 1, 2, 3, 4, 6, 7, 8}},
      {0, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
      {440, 5, {21, 22, 23, 24, 25, 26, 27, 28}},  // the focus above the view: not loaded
      {440, 25, {25, 21, 22, 23, 24, 26, 27, 28}},
      {440, 60, {21, 22, 23, 24, 25, 26, 27, 28}},  // below it: not loaded either
  };
  TBitmap Target(300, 200);
  for (const TCase& C : Cases) {
    S->SetVScrollValue(C.Scroll);
    S->SetSelectedIndexLow(C.Focus);
    Source->Loaded.clear();
    PaintAll(Target);
    EXPECT_EQ(Source->Loaded, C.Loaded) << "scroll " << C.Scroll << ", focus " << C.Focus;
    EXPECT_EQ(S->ScrollIndex(), C.Loaded.size() > 1 && C.Loaded[0] == C.Focus ? C.Loaded[1] : C.Loaded[0]);
    EXPECT_EQ(S->ScrollBookMark().RowID, S->ScrollIndex()) << "the bookmark follows the top row painted";
  }
  EXPECT_EQ(S->Overlays, int32_t(std::size(Cases)));
}

TEST_F(SelectorPaint, ARowThatDoesNotLoadEndsThePassAndAsksForNewData) {
  Make(100);
  Source->FailRow = 3;
  TBitmap Target(300, 200);
  PaintAll(Target);
  EXPECT_EQ(Source->Loaded, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(S->Overlays, 0) << "an aborted pass draws no overlay";
  Source->Requests.clear();
  Pump();
  ASSERT_EQ(Source->Requests.size(), 1u) << "message 36868 refreshes the data";
  EXPECT_TRUE(Source->Requests[0].Contains(sroData));
}

TEST_F(SelectorPaint, AQuickPassIsPaintedInFull30msAfterTheLastMove) {
  Make(100, sltList, {sloShowColumns, sloQuickPaint});
  TBitmap Target(300, 200);
  PaintAll(Target);
  TScrollBar* Bar = S->VScrollBarInfo()->ScrollBar();
  ASSERT_NE(Bar, nullptr);
  const auto Moved = [&](float Value) {
    Source->Loaded.clear();
    Source->Quick.clear();
    Bar->SetValue(Value);  // as the user drags the bar
    PaintPending(Target);
  };
  Moved(100);
  ASSERT_FALSE(Source->Quick.empty());
  EXPECT_EQ(Source->Quick, std::vector<bool>(Source->Quick.size(), true)) << "the first pass after a move is quick";
  EXPECT_EQ(S->QuickPaintIndexes(), Source->Loaded);
  EXPECT_TRUE(S->QuickPaintTimer()->Enabled());
  Advance(20);
  Moved(120);  // a second move within 30 ms: the full repaint waits for this one
  const std::vector<int32_t> Shown = Source->Loaded;
  EXPECT_EQ(S->QuickPaintIndexes(), Shown) << "rows that left the view are dropped";
  Source->Loaded.clear();
  Advance(20);
  EXPECT_TRUE(S->QuickPaintTimer()->Enabled());
  PaintPending(Target);
  EXPECT_TRUE(Source->Loaded.empty()) << "nothing to repaint 20 ms after the last move";
  Advance(10);
  EXPECT_FALSE(S->QuickPaintTimer()->Enabled());
  EXPECT_TRUE(S->QuickPaintIndexes().empty());
  Source->Quick.clear();
  PaintPending(Target);
  EXPECT_EQ(Source->Loaded, Shown) << "the same rows again, in full";
  EXPECT_EQ(Source->Quick, std::vector<bool>(Shown.size(), false));
}

TEST_F(SelectorPaint, AQuickPassResamplesPicturesCheaplyAndKeepsNoneOfThem) {
  Make(30, sltList, {sloShowColumns, sloQuickPaint});
  S->BeginUpdate();
  new TkvSelectorColumn(L, u"pic", u"Picture", 40, 80, DefaultHeaderColumnOptions);
  auto* Cell = new TkvSelectorImageCell(L->GetView(0), u"pic");
  Cell->SetCacheImage(true);
  S->EndUpdate();
  S->UpdateLayoutFull();
  TBitmap Target(300, 200);
  S->RequestQuickPaint();
  PaintAll(Target);
  ASSERT_FALSE(Source->Loaded.empty());
  EXPECT_EQ(Source->Quick, std::vector<bool>(Source->Quick.size(), true));
  EXPECT_EQ(L->ThumbnailCache()->Count(), 0) << "a quick pass keeps no resampled copy";
  Source->Loaded.clear();
  Source->Quick.clear();
  Advance(30);
  PaintPending(Target);
  ASSERT_FALSE(Source->Loaded.empty());
  EXPECT_EQ(Source->Quick, std::vector<bool>(Source->Quick.size(), false));
  EXPECT_EQ(L->ThumbnailCache()->Count(), int32_t(Source->Loaded.size())) << "the full pass keeps one per row";
  EXPECT_TRUE(Cell->ThumbnailExistsInCache(1, 1));
}

TEST_F(SelectorPaint, TheBufferPathGivesTheSamePixelsAsTheDirectOne) {
  Make(100);
  S->SetSelectedIndexLow(2);
  S->SetSelected(2, true);
  S->SetSelected(4, true);
  TBitmap Direct(300, 200), Buffered(300, 200);
  TkvBitmap::SetBitmapImageCanvasClass(*Buffered.Image(), NoClipCanvasClass());
  ASSERT_FALSE(CanvasSupportsClipRects(Buffered.Canvas()));
  PaintAll(Direct);
  EXPECT_EQ(S->Buffer(), nullptr) << "a clipping canvas is painted on directly";
  PaintAll(Buffered);
  ASSERT_NE(S->Buffer(), nullptr);
  EXPECT_EQ(S->Buffer()->Width(), int32_t(S->GetClipRect().Width()));
  EXPECT_LE(MaxChannelDifference(Direct, Buffered), 2);
  // One row changes: the buffer repaints only that row and keeps the rest.
  for (TBitmap* T : {&Direct, &Buffered}) {
    Source->Suffix = u" (live)";
    Source->Loaded.clear();
    S->InvalidateIndex(3);
    PaintPending(*T);
    Source->Suffix.clear();
  }
  EXPECT_LE(MaxChannelDifference(Direct, Buffered), 2);
  Direct.SaveToFile(UTF8ToUTF16(LibraryOutput("paint-direct.png").string()));
}

// --- Scrolling ------------------------------------------------------------------------------

TEST_F(SelectorPaint, ScrollingAnItemIntoViewMovesTheBarOnlyAsFarAsNeeded) {
  Make(100);
  // The client area is 24..200, less no horizontal bar; rows are 22 px from 24 on.
  struct TCase {
    float From;
    int32_t Index;
    bool AnchorTop;
    float To;
  } Cases[] = {
      {0, 5, false, 0},     // in view: nothing
      {0, 12, false, 88},   // below: its bottom (24 + 264) goes to the bottom (200)
      {0, 12, true, 242},   // anchored: its top goes to the top
      {400, 3, false, 44},  // above: its top goes to the top
      {0, 100, true, 0},    // never beyond maximum - viewport
  };
  for (const TCase& C : Cases) {
    S->SetVScrollValue(C.From);
    S->ScrollInView(C.Index, C.AnchorTop);
    const float Max = S->VScrollBarInfo()->Max() - S->VScrollBarInfo()->ViewportSize();
    EXPECT_FLOAT_EQ(S->VScrollBarInfo()->Value(), C.Index == 100 ? Max : C.To)
        << C.Index << " from " << C.From << (C.AnchorTop ? " at the top" : "");
  }
  // While the list updates, the item waits for the end of the update.
  S->SetVScrollValue(0);
  S->BeginUpdate();
  S->ScrollInView(30);
  EXPECT_EQ(S->ScrollInViewIndex(), 30);
  EXPECT_EQ(S->VScrollBarInfo()->Value(), 0);
  S->EndUpdate();
}

// --- Drops ----------------------------------------------------------------------------------

// A tree of five rows of 22 px (0, 22, 44, 66, 88): A (1, collapsed, two children), B (2, expanded) with b1 (3) and
// b2 (4, its last child), C (5, no children). Row ids are 10 × the row.
void BuildDropTree(TkvDataSourceData* D) {
  TkvSelectorRootNode& Root = *D->RootNode;
  Root.BeginUpdate();
  TkvSelectorNode* A = Root.AddChild(new TkvSelectorNode(10));
  A->AddChild(new TkvSelectorNode(11));
  A->AddChild(new TkvSelectorNode(12));
  TkvSelectorNode* B = Root.AddChild(new TkvSelectorNode(20));
  B->SetExpanded(true);
  B->AddChild(new TkvSelectorNode(30));
  B->AddChild(new TkvSelectorNode(40));
  Root.AddChild(new TkvSelectorNode(50));
  Root.DimsChanged();
  Root.EndUpdate();
}

struct TAccepts {
  bool New, Over, Node;
};

TEST_F(SelectorPaint, WhereADropLandsByPositionWhatIsAcceptedAndTheTree) {
  struct TCase {
    const char* Name;
    TkvSelectorLayoutType Type;
    TPointF At;
    TAccepts Accepts;
    int32_t DragIndex;
    bool New, Over, Node, NodeBot;
    int64_t ParentRowID;  // FDropNodeParent's row id, 0 none
  } Cases[] = {
      // The lower quarter of collapsed A (which has children): after it only inside the
      // outline column, elsewhere into it at its bottom.
      {"collapsed top-level, lower quarter, outline column", sltOutline, {5, 18}, {1, 1, 1}, 2, 1, 0, 0, 0, 10},
      {"collapsed top-level, lower quarter, elsewhere", sltOutline, {100, 18}, {1, 1, 1}, 2, 0, 0, 1, 1, 10},
      {"expanded top-level, lower quarter", sltOutline, {5, 22 + 18}, {1, 1, 1}, 3, 0, 0, 1, 0, 20},
      {"middle half with AcceptOver", sltOutline, {100, 22 + 11}, {1, 1, 1}, 2, 0, 1, 0, 0, 20},
      {"lower half without AcceptOver", sltOutline, {100, 22 + 13}, {1, 0, 1}, 3, 0, 0, 1, 0, 20},
      {"child, upper half", sltOutline, {100, 44 + 2}, {1, 1, 1}, 3, 0, 0, 1, 0, 20},
      {"last child, lower quarter, outline column", sltOutline, {5, 66 + 18}, {1, 1, 1}, 5, 1, 0, 0, 0, 20},
      {"last child, lower quarter, elsewhere", sltOutline, {100, 66 + 18}, {1, 1, 1}, 5, 0, 0, 1, 1, 20},
      {"top-level, upper half, only new", sltOutline, {100, 88 + 2}, {1, 0, 0}, 5, 1, 0, 0, 0, 50},
      {"child, upper half, only new", sltOutline, {100, 44 + 2}, {1, 0, 0}, 3, 0, 0, 0, 0, 20},
      {"top-level, upper half, only over", sltOutline, {100, 2}, {0, 1, 0}, 1, 0, 1, 0, 0, 10},
      {"below the last row", sltOutline, {100, 150}, {1, 1, 1}, 6, 1, 0, 0, 0, 50},
      {"nothing accepted", sltOutline, {100, 22 + 11}, {0, 0, 0}, 2, 0, 0, 0, 0, 0},
      {"flat, upper half", sltList, {100, 24 + 44 + 2}, {1, 1, 0}, 3, 1, 0, 0, 0, 0},
      {"flat, middle half", sltList, {100, 24 + 44 + 11}, {1, 1, 0}, 3, 0, 1, 0, 0, 0},
      {"flat, lower quarter", sltList, {100, 24 + 44 + 18}, {1, 1, 0}, 4, 1, 0, 0, 0, 0},
      {"flat, lower quarter, only over", sltList, {100, 24 + 44 + 18}, {0, 1, 0}, 3, 0, 1, 0, 0, 0},
      {"tiles, across: the right tenth", sltIcon, {-1, 10}, {1, 1, 0}, 2, 1, 0, 0, 0, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Scene.DeleteChildren();
    lmrtest::FreeKitStyles(Kit, Controls);
    Make(C.Type == sltOutline ? 0 : 20, C.Type,
         C.Type == sltList ? TkvSelectorLayoutOptions{sloShowColumns} : TkvSelectorLayoutOptions{});
    if (C.Type == sltOutline) {
      BuildDropTree(Source->Data());
      S->UpdateLayoutFull();
    }
    S->OnDragOverEx = [&](TObject*, const TDragObject&, const TPointF&, int32_t, bool& New, bool& Over, bool& Node) {
      New = C.Accepts.New;
      Over = C.Accepts.Over;
      Node = C.Accepts.Node;
    };
    TDragObject Data;
    Data.Source = S;  // a drag inside the program
    TDragOperation Op = TDragOperation::None;
    TPointF At = C.At;
    if (At.X < 0) {
      // Nine tenths across the first tile.
      const TRectF R = S->GetItemRect(1);
      ASSERT_GE(L->Cols(), 2);
      At.X = R.Left + R.Width() * 0.9f;
    }
    S->DragEnter(Data, At);
    S->DragOver(Data, At, Op);
    const bool Any = C.New || C.Over || C.Node;
    EXPECT_EQ(Op, Any ? TDragOperation::Copy : TDragOperation::None);
    EXPECT_EQ(S->DragIndex(), C.DragIndex);
    EXPECT_EQ(S->DropNew(), C.New);
    EXPECT_EQ(S->DropOver(), C.Over);
    EXPECT_EQ(S->DropNode(), C.Node);
    EXPECT_EQ(S->DropNodeBot(), C.NodeBot);
    EXPECT_EQ(S->DropNodeParent() ? S->DropNodeParent()->RowID() : 0, C.ParentRowID);
    // A drop onto an item highlights it; the others show a line (vertical between tiles).
    EXPECT_EQ(S->DragHightlightIndex(), C.Over ? C.DragIndex : -1);
    TControl* Line = C.Type == sltIcon ? S->VDragLine() : S->HDragLine();
    ASSERT_NE(Line, nullptr);
    EXPECT_EQ(Line->Visible(), Any && !C.Over);
    S->DragLeave();
    EXPECT_FALSE(Line->Visible());
    EXPECT_EQ(S->DragHightlightIndex(), -1);
  }
}

TEST_F(SelectorPaint, TheDropLinesLieBetweenRowsIndentedIntoNodes) {
  Make(0, sltOutline, {});
  BuildDropTree(Source->Data());
  S->UpdateLayoutFull();
  S->OnDragOverEx = [](TObject*, const TDragObject&, const TPointF&, int32_t, bool& New, bool& Over, bool& Node) {
    New = Over = Node = true;
  };
  TDragObject Data;
  Data.Source = S;
  struct TCase {
    const char* Name;
    TPointF At;
    float LineY;  // the line's middle, -1 for the highlight
    float Left;
  } Cases[] = {
      {"before", {100, 90}, 88, 2},  // between b2's bottom and C's top (88)
      {"after", {5, 106}, 110, 2},   // after the last row: its bottom
      {"into", {100, 46}, 44, 32},   // node-top of b1, indented by two outline widths
      {"highlight", {100, 33}, -1, 0},
  };
  TBitmap Strip(300, 480);
  Strip.Clear(0xFFFFFFFF);
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const TCase& C = Cases[I];
    SCOPED_TRACE(C.Name);
    TDragOperation Op = TDragOperation::None;
    S->DragEnter(Data, C.At);
    S->DragOver(Data, C.At, Op);
    TControl* Line = S->HDragLine();
    if (C.LineY < 0) {
      EXPECT_FALSE(Line->Visible());
      EXPECT_EQ(S->DragHightlightIndex(), 2);
    } else {
      ASSERT_TRUE(Line->Visible());
      EXPECT_FLOAT_EQ(Line->Position()->Y() + Line->Height() / 2, C.LineY);
      EXPECT_FLOAT_EQ(Line->Position()->X(), C.Left);
      EXPECT_FLOAT_EQ(Line->Width(), 300 - C.Left - 2);
    }
    TBitmap Picture(300, 120);
    PaintAll(Picture);
    Strip.Canvas()->BeginScene();
    Strip.Canvas()->DrawBitmap(&Picture, TRectF(0, 0, 300, 120), TRectF(0, 120 * float(I), 300, 120 * float(I + 1)), 1);
    Strip.Canvas()->EndScene();
    S->DragLeave();
  }
  Strip.SaveToFile(UTF8ToUTF16(LibraryOutput("drop-lines.png").string()));
}

TEST_F(SelectorPaint, AHoveredCollapsedNodeExpandsOnlyAfterMoreThan1920ms) {
  // The hover checks come every 500 ms; Lead moves the tick count on before the first, so
  // that the third check lands at 1920 ms or just after.
  struct TCase {
    uint64_t Lead;
    int32_t ExpandsAtCheck;
  } Cases[] = {{0, 4}, {420, 4}, {421, 3}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Lead);
    Scene.DeleteChildren();
    lmrtest::FreeKitStyles(Kit, Controls);
    Make(0, sltOutline, {});
    BuildDropTree(Source->Data());
    S->UpdateLayoutFull();
    S->OnDragOverEx = [](TObject*, const TDragObject&, const TPointF&, int32_t, bool& New, bool& Over, bool& Node) {
      New = false;
      Over = Node = true;
    };
    TDragObject Data;
    Data.Source = S;
    TDragOperation Op = TDragOperation::None;
    S->DragEnter(Data, TPointF(100, 11));
    S->DragOver(Data, TPointF(100, 11), Op);  // over the middle of collapsed A
    ASSERT_TRUE(S->DropOver());
    EXPECT_EQ(S->DragOverIndex(), 1);
    Clock.Advance(C.Lead);
    for (int32_t Check = 1; Check <= 4; ++Check) {
      Advance(500);
      EXPECT_EQ(Source->IsExpanded(1), Check >= C.ExpandsAtCheck) << "check " << Check;
    }
    EXPECT_EQ(Source->GetRecordCount(), 7) << "A's two children show";
    S->DragLeave();
  }
}

TEST_F(SelectorPaint, ADragNearAnEdgeScrollsByWhatIsLeftOf14Pixels) {
  Make(100);
  S->OnDragOverEx = [](TObject*, const TDragObject&, const TPointF&, int32_t, bool& New, bool& Over, bool& Node) {
    New = true;
    Over = Node = false;
  };
  const float Max = S->VScrollBarInfo()->Max() - S->VScrollBarInfo()->ViewportSize();
  struct TCase {
    float Y;
    float From;
    float StepTo;  // the value after one tick of 10 ms
  } Cases[] = {
      {5, 200, 191},                                        // 9 px per 10 ms at 5 px from the top
      {0.5f, 200, 186.5f}, {13, 200, 199}, {14, 200, 200},  // outside the zone
      {100, 200, 200},     {5, 4, 0},                       // not above the top
      {195, 200, 209},                                      // 5 px above the bottom
      {195, Max - 3, Max},
  };
  TDragObject Data;
  Data.Source = S;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Y);
    S->SetVScrollValue(C.From);
    TDragOperation Op = TDragOperation::None;
    S->DragEnter(Data, TPointF(150, C.Y));
    S->DragOver(Data, TPointF(150, C.Y), Op);
    const bool Line = S->HDragLine()->Visible();
    const float LineY = S->HDragLinePos();
    Advance(10);
    EXPECT_FLOAT_EQ(S->VScrollBarInfo()->Value(), C.StepTo);
    if (Line && C.StepTo != C.From) {
      EXPECT_FLOAT_EQ(S->HDragLinePos(), LineY - (C.StepTo - C.From)) << "the line moves with the rows";
    }
    S->DragLeave();
    Advance(10);
    EXPECT_FALSE(S->DragScrollTimer()->Enabled()) << "the timer ends with the drag";
  }
}

// A drag from outside also selects the row it moves over; one of the program's own leaves the
// selection alone.
TEST_F(SelectorPaint, FilesOfADragFromOutsideAreKeptUntilTheDrop) {
  Make(10);
  TDragObject Outside;
  Outside.Files = {u"/tmp/a.jpg", u"/tmp/b c.mp4"};
  S->DragEnter(Outside, TPointF(10, 40));
  EXPECT_EQ(S->CurDragDropFileList(), Outside.Files);
  TDragOperation Op = TDragOperation::None;
  S->DragOver(Outside, TPointF(100, 24 + 44 + 11), Op);
  EXPECT_EQ(S->SelectedIndex(), 3);
  EXPECT_TRUE(S->GetSelected(3));
  S->DragDrop(Outside, TPointF(10, 40));
  EXPECT_TRUE(S->CurDragDropFileList().empty());
  TDragObject Inside = Outside;
  Inside.Source = S;
  S->DragEnter(Inside, TPointF(10, 40));
  EXPECT_TRUE(S->CurDragDropFileList().empty()) << "a drag of the program brings no outside files";
  S->DragOver(Inside, TPointF(100, 24 + 88 + 11), Op);
  EXPECT_EQ(S->SelectedIndex(), 3) << "the program's own drag selects nothing";
  S->DragLeave();
}

// --- Drag source ----------------------------------------------------------------------------

TEST_F(SelectorPaint, ADragOfTheListCarriesThePressedRowsPictureStackedForASelection) {
  Make(20);
  Ref<TFakeDragDropService> Drags(new TFakeDragDropService());
  TPlatformServices::Current().AddPlatformService<IFMXDragDropService>(Drags);
  int32_t Befores = 0;
  S->SetOnBeforeDrag([&](TObject*) { ++Befores; });
  struct TCase {
    int32_t Selected;
    int32_t Width;
  } Cases[] = {{1, 300}, {3, 306}};
  for (const TCase& C : Cases) {
    std::unique_ptr<TBitmap> One = S->CreateDragImage(3);
    ASSERT_NE(One, nullptr);
    for (int32_t I = 1; I <= C.Selected; ++I) S->SetSelected(I, true);
    std::unique_ptr<TBitmap> Image = S->CreateDragImage(3);
    ASSERT_NE(Image, nullptr);
    EXPECT_EQ(Image->Width(), int32_t(S->GetItemRect(3).Width()) + (C.Width - 300)) << C.Selected << " selected";
    S->BeginDragDrop(TPointF(40, 24 + 44 + 5));
    EXPECT_TRUE(Drags->LastHadImage);
    EXPECT_FLOAT_EQ(Drags->LastHotSpot.X, 40);
    EXPECT_FLOAT_EQ(Drags->LastHotSpot.Y, 5) << "the pointer's place inside the pressed row";
    EXPECT_FALSE(S->Dragging()) << "the drag is over when the service returns";
    for (int32_t I = 1; I <= C.Selected; ++I) S->SetSelected(I, false);
  }
  EXPECT_EQ(Befores, 2);
  EXPECT_EQ(Drags->Drags, 2);
  TPlatformServices::Current().RemovePlatformService<IFMXDragDropService>();
}

}  // namespace
