// Drag and drop between the desktop and a real editor (real document, formatter and undo
// stack) through the Qt host on the offscreen platform: drag events with MIME data sent to a
// form's host window reach the editor's drop handler, and an editor's outgoing drag offers its
// formats under their MIME types with its image. Qt's drag loop itself is not run (it follows
// a real pointer): the outgoing drag is the one the drag service hands to that loop.
#include "FMX.DragDrop.Qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "../../../platform/fmx/qt/QtHostFixture.h"
#include "../KV.AdvEditInputManager_editing.h"
#include "FMX.DragDrop.h"
#include "KV.AdvEditDragDrop.h"
#include "KV.Clipboard.h"
#include "KV.DragDrop.DataObject.Linux.h"
#include "KV.Globals.h"

using namespace imedit;
using namespace lmrtest;
using fmx_qt_detail::DragMimeData;
using fmx_qt_detail::MimeDragData;
using fmx_qt_detail::NewDrag;

namespace {

// A control over the whole form that hands the drags it gets to an editor's drop handler, with
// the program's data object over the drag's platform data, as the rich edit control does.
class TEditorDropTarget : public TControl {
 public:
  TEditorDropTarget(TComponent* AOwner, TaeInputManager* AManager) : TControl(AOwner), FHandler(AManager) {
    SetBounds(0, 0, 1000, 200);
    SetHitTest(true);
  }
  bool HandlesDragOver() const override { return true; }
  void DragEnter(const TDragObject& Data, const TPointF& Point) override {
    TControl::DragEnter(Data, Point);
    Log.push_back("enter");
    FHandler.DragEnter(DataOf(Data), Point);
  }
  void DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) override {
    TControl::DragOver(Data, Point, Operation);
    FHandler.DragOver(DataOf(Data), Point, Operation);
  }
  void DragLeave() override {
    TControl::DragLeave();
    Log.push_back("leave");
    FHandler.DragLeave();
  }
  void DragDrop(const TDragObject& Data, const TPointF& Point) override {
    TControl::DragDrop(Data, Point);
    Log.push_back(FHandler.DragDrop(DataOf(Data), Point) ? "drop" : "drop refused");
    Files = Data.Files;
  }
  void DragEnd() override {
    TControl::DragEnd();
    Log.push_back("end");
  }

  std::vector<std::string> Log;
  std::vector<String> Files;

 private:
  static Ref<IkvDataObject> DataOf(const TDragObject& Data) {
    auto* Platform = dynamic_cast<IFMXDragData*>(Data.PlatformData.get());
    EXPECT_NE(Platform, nullptr) << "a drag from the host carries its MIME data";
    return TkvDataObjectWin::CreateDragObject(Platform);
  }
  TaeDropHandler FHandler;
};

// The window point before text position Pos, in the middle of its line (the target fills the
// form, so editor and window points are the same).
QPoint PointAt(Editor& E, int32_t Pos) {
  const TaeSelectionPoint P = E.Formatter.GetSelectionPointFromSelectionPos(TaeSelectionPos{Pos, false});
  const TPointF XY = E.Formatter.GetXYFromSelectionPoint(P);
  return QPoint(int(std::lround(XY.X)), int(P.Item->GetTop() + P.Item->GetHeight() / 2));
}

std::string Str(const QByteArray& B) { return std::string(B.constData(), size_t(B.size())); }

// The data of an editor's own outgoing drag, in the order the rich edit control stores it.
Ref<IkvDataObject> Outgoing(TaeInputManager& M) {
  Ref<IkvDataObject> D = TkvDataObjectWin::CreateDragObject(nullptr);
  const String Text = M.SelectedTextPlain(true);
  D->SetAsString(CF_UNICODETEXT, Text);
  D->SetAsString(CF_TEXT, Text);
  D->SetAsString(ClipboardFormatSourceID(), IntToStr(M.SourceID()));
  D->SetAsString(ClipboardFormatRTF(), M.SelectedRTF(true));
  return D;
}

// What the data object's drag hands the drag service, caught by the fake service.
Ref<IFMXDragData> DragDataOf(const Ref<IkvDataObject>& D, uint32_t Effects) {
  Ref<TFakeDragDropService> Fake = new TFakeDragDropService();
  TPlatformServices& P = TPlatformServices::Current();
  Ref<IFMXDragDropService> Real = P.GetPlatformService<IFMXDragDropService>();
  P.RemovePlatformService<IFMXDragDropService>();
  P.AddPlatformService<IFMXDragDropService>(Fake);
  dynamic_cast<TkvDataObjectWin&>(*D).BeginDragDrop(TPointF(0, 0), Effects, nullptr);
  P.RemovePlatformService<IFMXDragDropService>();
  if (Real) P.AddPlatformService<IFMXDragDropService>(Real);
  return Fake->LastData;
}

class AdvEditDragDropQt : public QtHostTest {
 protected:
  // A shown form whose editor target fills it (the editor's lines are 1000 wide, centred).
  TEditorDropTarget* TargetOn(Editor& E) {
    TLoggingForm* F = NewForm();
    F->SetBoundsF(0, 0, 1000, 200);
    auto* T = new TEditorDropTarget(F, &E.Manager);
    T->SetParent(F);
    Window = Shown(F);
    return T;
  }
  // One drag over Window entering and moving at At and dropping there; the actions Qt was
  // given back by the move and the drop (IgnoreAction for a refusal).
  std::pair<Qt::DropAction, Qt::DropAction> DragAndDrop(const QMimeData& M, const QPoint& At,
                                                        Qt::DropActions Offered = Qt::CopyAction | Qt::MoveAction) {
    QDragEnterEvent Enter(At, Offered, &M, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window, &Enter);
    EXPECT_TRUE(Enter.isAccepted()) << "the enter is taken whatever the control answers";
    QDragMoveEvent Move(At, Offered, &M, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window, &Move);
    const Qt::DropAction Moved = Move.isAccepted() ? Move.dropAction() : Qt::IgnoreAction;
    QDropEvent Drop(QPointF(At), Offered, &M, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Window, &Drop);
    return {Moved, Drop.isAccepted() ? Drop.dropAction() : Qt::IgnoreAction};
  }

  QWidget* Window = nullptr;
};

TEST_F(AdvEditDragDropQt, ADropFromAnotherProgramInsertsIntoTheEditor) {
  TaeTextData Rich;
  AddParagraph(Rich, {{u"rich", 12}});
  Rich.Paragraphs(0)->RunAttributeList().GetRunAttributes(0)->SetItalic(true);
  const std::string Rtf = UTF16ToUTF8(Rich.RTF());
  struct TCase {
    const char* What;
    std::vector<std::pair<const char*, std::string>> Mime;
    bool ReadOnly;
    Qt::DropAction Taken;
    const char16_t* Expected;
    bool Italic;
  } Cases[] = {
      {"UTF-8 text",
       {{"text/plain;charset=utf-8",
         "gr\xC3\xA2"
         "ce"}},
       false,
       Qt::CopyAction,
       u"Hgr\u00E2ceello|",
       false},
      {"text under its plain name", {{"text/plain", "plain"}}, false, Qt::CopyAction, u"Hplainello|", false},
      {"RTF before text", {{"text/plain", "plain"}, {"text/rtf", Rtf}}, false, Qt::CopyAction, u"Hrich|ello|", true},
      {"RTF under another name", {{"application/rtf", Rtf}}, false, Qt::CopyAction, u"Hrich|ello|", true},
      {"no text", {{"image/png", "\x89PNG"}}, false, Qt::IgnoreAction, u"Hello|", false},
      {"a read-only editor", {{"text/plain", "plain"}}, true, Qt::IgnoreAction, u"Hello|", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Editor E({u"Hello"});
    E.Manager.SetReadOnly(C.ReadOnly);
    TEditorDropTarget* T = TargetOn(E);
    QMimeData M;
    for (const auto& [Type, Data] : C.Mime) M.setData(QString::fromLatin1(Type), QByteArray::fromStdString(Data));
    const auto [Moved, Dropped] = DragAndDrop(M, PointAt(E, 2));
    EXPECT_EQ(Moved, C.Taken);
    EXPECT_EQ(Dropped, C.Taken);
    EXPECT_EQ(E.Text(), C.Expected);
    if (C.Taken == Qt::IgnoreAction) {
      EXPECT_EQ(T->Log, (std::vector<std::string>{"enter", "leave"})) << "a refused drop is a leave";
      continue;
    }
    EXPECT_EQ(T->Log, (std::vector<std::string>{"enter", "drop", "end"}));
    EXPECT_EQ(E.Doc.GetAttributesAtPos(2)->IsItalic(), C.Italic);
    EXPECT_EQ(E.Host.Stack->UndoCaption(), u"Insert Text");
    EXPECT_TRUE(E.Manager.SelectionExists()) << "the dropped text is selected";
    EXPECT_FALSE(E.Manager.DropPointValid());
  }
}

TEST_F(AdvEditDragDropQt, TheEditorsOwnDragComingBackMovesTheSelection) {
  Editor E({u"one two three"});
  TEditorDropTarget* T = TargetOn(E);
  E.Manager.SetSelection(5, 4);  // "two "
  const std::unique_ptr<QMimeData> M(DragMimeData(DragDataOf(Outgoing(E.Manager), DragEffectCopy | DragEffectMove)));
  // Before the last "e" of "three": our source id came through the MIME data, so it is a move.
  const auto [Moved, Dropped] = DragAndDrop(*M, PointAt(E, 13));
  EXPECT_EQ(Moved, Qt::MoveAction);
  EXPECT_EQ(Dropped, Qt::MoveAction);
  EXPECT_EQ(E.Text(), u"one thretwo e|");
  EXPECT_EQ(E.Host.Stack->UndoCaption(), u"Move Selection");
  EXPECT_EQ(T->Log, (std::vector<std::string>{"enter", "drop", "end"}));

  // Another editor takes the same data as a copy of the rich text.
  Editor Other({u"Hello"});
  TargetOn(Other);
  EXPECT_EQ(DragAndDrop(*M, PointAt(Other, 2)).second, Qt::CopyAction);
  EXPECT_EQ(Other.Text(), u"Htwo ello|");
}

TEST_F(AdvEditDragDropQt, AnOutgoingDragOffersItsFormatsUnderTheirMimeTypes) {
  Editor E({u"Amazing grace \u266A"});
  E.Manager.SetSelection(9, 7);  // "grace ♪"
  // The drag the service runs, with an image whose hot spot is rounded to whole pixels.
  TBitmap Image(5, 3);
  Image.Clear(0xFF204060);
  Image.ClearRect(TRect(0, 0, 1, 1), 0xFFFF0000);
  QObject Source;
  QDrag* Drag =
      NewDrag(&Source, DragDataOf(Outgoing(E.Manager), DragEffectCopy | DragEffectMove), &Image, TPointF(2.6f, 1.4f));
  EXPECT_EQ(Drag->hotSpot(), QPoint(3, 1));
  const QImage Shown = Drag->pixmap().toImage();
  ASSERT_EQ(Shown.size(), QSize(5, 3));
  EXPECT_EQ(Shown.pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(Shown.pixel(4, 2), 0xFF204060u);
  const QMimeData* M = Drag->mimeData();
  ASSERT_NE(M, nullptr);
  // The two text formats share their MIME types (equal bytes); the source id and the RTF have
  // one each, in the order offered.
  EXPECT_EQ(M->formats(), (QStringList{"text/plain;charset=utf-8", "text/plain",
                                       "application/x-lumorascene-clipboard-source-id", "text/rtf"}));
  EXPECT_EQ(Str(M->data("text/plain;charset=utf-8")), "grace \xE2\x99\xAA");
  EXPECT_EQ(Str(M->data("text/plain")), "grace \xE2\x99\xAA");
  const std::string Id = UTF16ToUTF8(IntToStr(E.Manager.SourceID()));
  std::string Utf16;
  for (char C : Id) Utf16 += std::string{C, '\0'};
  EXPECT_EQ(Str(M->data("application/x-lumorascene-clipboard-source-id")), Utf16 + std::string(2, '\0'));
  EXPECT_EQ(Str(M->data("text/rtf")).rfind("{\\rtf1", 0), 0u);

  // Read back as drag data, the names are the formats the editor wrote.
  Ref<IFMXDragData> Back = MimeDragData(M);
  EXPECT_EQ(Back->FormatNames(), (std::vector<String>{u"CF_UNICODETEXT", u"CF_TEXT", u"Lumorascene Clipboard Source ID",
                                                      u"Rich Text Format"}));
}

TEST_F(AdvEditDragDropQt, DroppedFilesReachTheControlAsLocalPaths) {
  Editor E({u"Hello"});
  TEditorDropTarget* T = TargetOn(E);
  QMimeData M;
  M.setData("text/uri-list", "file:///tmp/song%20one.txt\r\nhttp://example.org/a\r\nfile:///tmp/b.png\r\n");
  M.setData("text/plain", "files");
  DragAndDrop(M, PointAt(E, 2));
  EXPECT_EQ(T->Files, (std::vector<String>{u"/tmp/song one.txt", u"/tmp/b.png"}));
  // The program's data object reads the same list as dropped files.
  Ref<IkvDataObject> D = TkvDataObjectWin::CreateDragObject(MimeDragData(&M).get());
  EXPECT_TRUE(D->IsValidType(CF_HDROP));
  const std::unique_ptr<TStringList> Paths = D->GetAsStringList(ClipboardFormatShellIDList());
  ASSERT_TRUE(Paths);
  ASSERT_EQ(Paths->Count(), 2);
  EXPECT_EQ((*Paths)[0], u"/tmp/song one.txt");
  EXPECT_EQ((*Paths)[1], u"/tmp/b.png");
}

TEST_F(AdvEditDragDropQt, MimeDataGoneWithItsDragReadsAsNoFormats) {
  auto* M = new QMimeData();
  M->setData("text/plain", "x");
  Ref<IFMXDragData> D = MimeDragData(M);
  EXPECT_EQ(D->FormatNames(), (std::vector<String>{u"CF_UNICODETEXT", u"CF_TEXT"}));
  delete M;
  TBytes Data;
  EXPECT_FALSE(D->GetFormat(u"CF_TEXT", Data));
  EXPECT_TRUE(D->FormatNames().empty());
}

}  // namespace
