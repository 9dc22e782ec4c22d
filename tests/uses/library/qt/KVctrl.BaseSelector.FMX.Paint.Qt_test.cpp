// A list control in a form of the Qt host: a drag from another program with a uri-list reaches
// the list's file list (offscreen platform), and in a real window on an X server of the test's
// own the list paints and scrolls by the wheel.
#include "KVctrl.BaseSelector.FMX.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../../../platform/fmx/qt/QtHostFixture.h"
#include "../../ui/KitTestStyles.h"
#include "KV.DataSet.h"
#include "TestRoot.h"
#include "TestXvfb.h"

namespace {

// Rows 1..N with a "title"; records the rows painting loads.
class TRowsSource : public TkvDataSourceSelector {
 public:
  TRowsSource(TkvBaseSelector* S, int32_t N) : TkvDataSourceSelector(S, false) {
    for (int32_t I = 1; I <= N; ++I) Data()->VisibleIDs->Add(I);
  }
  bool FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) override {
    Loaded.push_back(Index);
    auto* D = dynamic_cast<TkvDataSet*>(DataSet);
    if (!D || Fields->IndexOf(u"title") < 0) return D != nullptr;
    D->AddField(u"title", dtStr);
    D->AddRecord();
    D->FindField(u"title")->SetAsString(u"Song " + IntToStr(GetRowID(Index)));
    return true;
  }
  std::vector<int32_t> Loaded;
};

class SelectorQt : public lmrtest::QtHostTest {
 protected:
  void SetUp() override {
    QtHostTest::SetUp();
    lmrtest::LoadKitStyles(Kit, Controls);
  }
  void TearDown() override {
    QtHostTest::TearDown();
    lmrtest::FreeKitStyles(Kit, Controls);
  }
  // A list over the whole form with Rows rows in one column.
  TkvBaseSelector* NewList(TCommonCustomForm* F, int32_t Rows) {
    auto* S = new TkvBaseSelector(F);
    S->SetParent(F);
    S->SetBounds(0, 0, 300, 200);
    Source = new TRowsSource(S, Rows);
    S->SetDataSource(Source);
    S->BeginUpdate();
    auto* L = new TkvSelectorLayout(S, u"Rows", sltList);
    L->SetOptions(TkvSelectorLayoutOptions{sloShowColumns});
    auto* View = new TkvSelectorView(L, u"Row");
    View->SetMinHeight(20);
    new TkvSelectorColumn(L, u"title", u"Title", 40, 200, DefaultHeaderColumnOptions);
    new TkvSelectorTextCell(View, u"title");
    S->EndUpdate();
    S->InitSelector();
    S->UpdateLayoutFull();
    return S;
  }

  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  TRowsSource* Source = nullptr;
};

TEST_F(SelectorQt, AUriListFromAnotherProgramReachesTheListsFileList) {
  TCommonCustomForm* F = NewForm();
  TkvBaseSelector* S = NewList(F, 10);
  std::vector<String> SeenOver;
  S->OnDragOverEx = [&](TObject*, const TDragObject&, const TPointF&, int32_t, bool& New, bool&, bool&) {
    SeenOver = S->CurDragDropFileList();
    New = true;
  };
  std::vector<String> Dropped;
  S->OnDragDrop = [&](TObject*, const TDragObject&, const TPointF&) { Dropped = S->CurDragDropFileList(); };
  QWidget* W = Shown(F);
  QMimeData M;
  // Local files only: the web address is passed over.
  M.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/songs/a b.jpg")),
             QUrl(QStringLiteral("https://example.org/c.png")),
             QUrl::fromLocalFile(QStringLiteral("/tmp/songs/\u00e9t\u00e9.mp4"))});
  const QPoint At(60, 70);
  QDragEnterEvent Enter(At, Qt::CopyAction, &M, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(W, &Enter);
  QDragMoveEvent Move(At, Qt::CopyAction, &M, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(W, &Move);
  const std::vector<String> Local{u"/tmp/songs/a b.jpg", u"/tmp/songs/\u00e9t\u00e9.mp4"};
  EXPECT_EQ(SeenOver, Local);
  EXPECT_TRUE(Move.isAccepted());
  EXPECT_EQ(Move.dropAction(), Qt::CopyAction);
  EXPECT_TRUE(S->DropNew());
  QDropEvent Drop(QPointF(At), Qt::CopyAction, &M, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(W, &Drop);
  EXPECT_EQ(Dropped, Local) << "the list's drop handler reads the files";
  EXPECT_TRUE(S->CurDragDropFileList().empty()) << "and they are forgotten after the drop";
}

// The modifier keys of each move and of the drop reach the list's handlers with the drag, so
// that pressing or releasing Ctrl during a drag changes the answer at the next move.
TEST_F(SelectorQt, TheDragsModifierKeysReachTheHandlers) {
  TCommonCustomForm* F = NewForm();
  TkvBaseSelector* S = NewList(F, 10);
  std::vector<TShiftState> Over;
  S->OnDragOverEx = [&](TObject*, const TDragObject& D, const TPointF&, int32_t, bool& New, bool&, bool& Node) {
    Over.push_back(D.Shift);
    New = !D.Shift.Contains(ssCtrl);
    Node = D.Shift.Contains(ssCtrl);
  };
  TShiftState AtDrop;
  S->OnDragDrop = [&](TObject*, const TDragObject& D, const TPointF&) { AtDrop = D.Shift; };
  QWidget* W = Shown(F);
  QMimeData M;
  M.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/songs/a.jpg"))});
  const QPoint At(60, 70);
  QDragEnterEvent Enter(At, Qt::CopyAction, &M, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(W, &Enter);
  QDragMoveEvent Plain(At, Qt::CopyAction, &M, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(W, &Plain);
  ASSERT_FALSE(Over.empty());
  EXPECT_FALSE(Over.back().Contains(ssCtrl));
  EXPECT_TRUE(S->DropNew());
  QDragMoveEvent Ctrl(At, Qt::CopyAction, &M, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
  QApplication::sendEvent(W, &Ctrl);
  EXPECT_TRUE(Over.back().Contains(ssCtrl));
  EXPECT_TRUE(Over.back().Contains(ssShift));
  EXPECT_FALSE(S->DropNew()) << "Ctrl pressed during the drag changes the answer";
  QDropEvent Drop(QPointF(At), Qt::CopyAction, &M, Qt::LeftButton, Qt::AltModifier);
  QApplication::sendEvent(W, &Drop);
  EXPECT_TRUE(AtDrop.Contains(ssAlt));
  EXPECT_FALSE(AtDrop.Contains(ssCtrl));
}

// Runs on the X server of SelectorOnXvfb.
TEST_F(SelectorQt, InARealWindowTheListPaintsAndScrollsByTheWheel) {
  if (!std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "runs on an X server of its own (SelectorOnXvfb)";
  TCommonCustomForm* F = NewForm();
  TkvBaseSelector* S = NewList(F, 100);
  // The list's wheel turns into a scroll of three rows a notch.
  S->OnMouseWheel = [S](TObject*, TShiftState, int32_t Delta, bool& Handled) {
    S->SetVScrollValue(std::max(0.0f, S->VScrollBarInfo()->Value() - float(Delta) / 120 * 3 * 22));
    Handled = true;
  };
  QWidget* W = Shown(F);
  const auto Painted = [&](int32_t Row) {
    return std::find(Source->Loaded.begin(), Source->Loaded.end(), Row) != Source->Loaded.end();
  };
  ASSERT_TRUE(lmrtest::RunUntil([&] { return Painted(1); })) << "the window painted the first rows";
  EXPECT_FALSE(Painted(12));
  Source->Loaded.clear();
  const QPointF At(100, 100);
  // The wheel goes to the control under the pointer.
  QMouseEvent Over(QEvent::MouseMove, At, W->mapToGlobal(At), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(W, &Over);
  QWheelEvent Wheel(At, W->mapToGlobal(At), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  QApplication::sendEvent(W, &Wheel);
  EXPECT_FLOAT_EQ(S->VScrollBarInfo()->Value(), 132);
  EXPECT_TRUE(lmrtest::RunUntil([&] { return Painted(12); })) << "the rows scrolled in were painted";
  EXPECT_FALSE(Painted(1));
}

TEST(SelectorOnXvfb, TheRealWindowCasesOnAnXServer) {
  if (std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "already on the X server";
  lmrtest::TXvfb X;
  ASSERT_FALSE(X.Display().empty()) << "Xvfb did not start";
  // Qt's X11 platform leaves one allocation of libdbus behind at exit; the leak check stays on
  // for everything else.
  const std::string Suppressions = lmrtest::MakeTempDir("lsan") + "/dbus.supp";
  lmrtest::WriteFileBytes(Suppressions, "leak:libdbus-1.so\n");
  EXPECT_EQ(lmrtest::RunTestInChild("SelectorQt.InARealWindowTheListPaintsAndScrollsByTheWheel",
                                    {{"LMR_TEST_QT_PLATFORM", "xcb"},
                                     {"DISPLAY", X.Display()},
                                     {"WAYLAND_DISPLAY", ""},
                                     {"LSAN_OPTIONS", "suppressions=" + Suppressions}}),
            0);
}

}  // namespace
