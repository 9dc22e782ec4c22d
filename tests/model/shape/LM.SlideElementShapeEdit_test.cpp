// Editing a shape where it stands, through the slots the editor forwards to the shape data, on
// the real preset file, AGG, a GL context on llvmpipe and the real undo stack: handle drags,
// point editing, the pen, the keys, the context menu, undo and redo of every edit, and what
// the slide and the element do for a shape in point editing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "KV.Shape.Container.h"
#include "KV.Shape.DrawingML.UserEdit.h"
#include "KV.UndoStack.h"
#include "LM.SlideElementShapeUndo.h"
#include "ShapeElementSupport.h"

namespace {

using shapetest::Near;
using shapetest::TShapeStage;
using TAdjustHandle = Ref<IkvShapeAdjustmentHandle>;

// Where star5's adjust handle stands and its ten points lie on the 320 x 180 element.
const TPointF StarAdjust(160.0f, 61.5f);
const TPointF StarTop(160.0f, 0.0f);
const TPointF StarLeftTip(0.0f, 68.75f);
const TPointF StarInnerLeft(122.23f, 68.75f);

// What an undo snapshot restores.
struct TShapeState {
  String Resource;
  String Shape;
  bool CanEditPoints = false;
  TkvShapeResourceData::TPenAction Pen = TkvShapeResourceData::paNone;
  bool operator==(const TShapeState& O) const {
    return Resource == O.Resource && Shape == O.Shape && CanEditPoints == O.CanEditPoints && Pen == O.Pen;
  }
};

std::ostream& operator<<(std::ostream& Out, const TShapeState& S) {
  return Out << "{edit " << S.CanEditPoints << ", pen " << int(S.Pen) << ", resource " << S.Resource.size()
             << " chars, shape " << S.Shape.size() << " chars}";
}

// An editor's stage with the real undo stack, the menu procedure the program registers and
// one selected shape element, prepared.
class TEditStage : public TShapeStage {
 public:
  TEditStage() : TShapeStage(dmEdit) {
    TkvShapeResourceData::SetShapeMenuSetupProc(&FillShapeContextMenu);
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    P->InitUndoStackInfo(Stack);
    S->InitUndoStackInfo(Stack);
  }
  ~TEditStage() {
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }
  // With an empty Text the element gets an empty shape to draw with the pen.
  void AddSelected(const String& Text) {
    E = AddShape(Text.empty() ? String(u"star5") : Text);
    E->InitUndoStackInfo(Stack);
    D = DataOf(E);
    R = ShapeOf(E);
    if (Text.empty()) R->SetEmptyShape(true);
    E->SetSelected(true);
    Stack->Clear();
    EXPECT_TRUE(Prepare(E));
  }
  void Refresh() { EXPECT_TRUE(Prepare(E)); }
  std::vector<TAdjustHandle> InsideHandles() {
    std::vector<TAdjustHandle> Result;
    auto Inside = Supports<IkvShapeInsideAdjustHandles>(D->ShapeTransformer());
    if (!Inside || !Inside->InsideAdjustHandles()) return Result;
    for (int32_t I = 0; I < Inside->InsideAdjustHandles()->GetHandleCount(); ++I)
      Result.push_back(Inside->InsideAdjustHandles()->GetHandle(I));
    return Result;
  }
  TAdjustHandle PenHandle() { return D->ShapeTransformer()->GetPenEditAdjustHandle(false); }
  bool Down(TPointF Pt, TCursor* Cursor = nullptr) {
    TCursor C = 0;
    const bool Result = D->MouseDown(mbLeft, {}, Pt, C);
    if (Cursor) *Cursor = C;
    return Result;
  }
  bool Move(TPointF Pt) {
    TCursor C = 0;
    return D->MouseMove({}, Pt, C);
  }
  bool Up(TPointF Pt) {
    TCursor C = 0;
    return D->MouseUp(mbLeft, {}, Pt, C);
  }
  bool Key(uint16_t K) { return D->KeyDown(K, {}); }
  // A pen click at Pt: the pointer moves there first, as the mouse does.
  void PenClick(TPointF Pt) {
    Move(Pt);
    Down(Pt);
    Up(Pt);
    Refresh();
  }
  // The menu the shape offers at Pt: caption and enabled state per item.
  std::vector<std::pair<String, bool>> Menu(TPointF Pt, bool* Offered = nullptr) {
    TPopupMenu Popup(nullptr);
    const bool Result = D->ContextPopup(Pt, &Popup);
    if (Offered) *Offered = Result;
    std::vector<std::pair<String, bool>> Items;
    for (int32_t I = 0; I < Popup.ItemsCount(); ++I)
      Items.emplace_back(Popup.Items(I)->Text(), Popup.Items(I)->Enabled());
    return Items;
  }
  // Opens the menu at Pt and clicks the item with Caption.
  void MenuClick(TPointF Pt, const String& Caption) {
    TPopupMenu Popup(nullptr);
    ASSERT_TRUE(D->ContextPopup(Pt, &Popup));
    for (int32_t I = 0; I < Popup.ItemsCount(); ++I)
      if (Popup.Items(I)->Text() == Caption) {
        ASSERT_TRUE(Popup.Items(I)->Enabled()) << UTF16ToUTF8(Caption) << " is offered";
        Popup.Items(I)->OnClick(Popup.Items(I));
        Refresh();
        return;
      }
    FAIL() << "no item " << UTF16ToUTF8(Caption);
  }
  String ShapeXML() { return ShapeToXMLText(D->Shape()); }
  // The shape's geometry without its extent, which the element's size gives it.
  String Geometry() {
    String XML = ShapeXML();
    const size_t At = XML.find(u"<ext ");
    if (At != String::npos) XML.erase(At, XML.find(u"/>", At) + 2 - At);
    return XML;
  }
  // A point given on the screen, relative to the element's whole-pixel top left as the slots
  // take it (the element moves when a flattened shape takes its drawn bounds).
  TPointF OnElement(TPointF Screen) {
    const TkvVectorRectF R = E->ScreenDims();
    return TPointF(Screen.X - std::floor(R.Left), Screen.Y - std::floor(R.Top));
  }
  TShapeState State() { return {R->ShapeData(), Geometry(), D->CanEditPoints(), D->PenAction()}; }
  // The children of the shape's first path holding Name, or of its pen path.
  IXMLNodeRef LastPath() {
    auto ML = Supports<IkvShapeDrawingMLSupport>(D->Shape())->GetDrawingML();
    const IXMLNodeRef Paths = ML->GetCustGeomPathLstNode(false);
    IXMLNodeRef Last;
    for (int32_t I = 0; Paths && I < Paths->ChildNodes()->Count(); ++I)
      if (Paths->ChildNodes()->Nodes(I)->NodeType() == ntElement) Last = Paths->ChildNodes()->Nodes(I);
    return Last;
  }
  static std::vector<String> ChildNames(const IXMLNodeRef& Node) {
    std::vector<String> Names;
    for (int32_t I = 0; Node && I < Node->ChildNodes()->Count(); ++I)
      if (Node->ChildNodes()->Nodes(I)->NodeType() == ntElement)
        Names.push_back(Node->ChildNodes()->Nodes(I)->LocalName());
    return Names;
  }
  int32_t HandlesTextureWidth() {
    const Ref<IkvTexture> T = D->HandlesTexture();
    return T ? int32_t(T->GetWidth()) : 0;
  }

  Ref<IkvUndoStack> Stack;
  TkvSlideElement* E = nullptr;
  TkvShapeResourceData* D = nullptr;
  TkvShapeResource* R = nullptr;
};

bool Close(const TPointF& A, const TPointF& B, float Tolerance) {
  return std::fabs(A.X - B.X) <= Tolerance && std::fabs(A.Y - B.Y) <= Tolerance;
}

TAdjustHandle HandleNear(const std::vector<TAdjustHandle>& Handles, const TPointF& Pt) {
  for (const TAdjustHandle& H : Handles)
    if (Close(H->GetPoint(), Pt, 1.0f)) return H;
  return nullptr;
}

}  // namespace

// Dragging star5's adjust handle: the handles stay while the pointer is within 1.0 of where the
// drag began and hide beyond until the button is released; the drag is one undo step.
TEST(ShapeEdit, HandleDragHidesTheHandlesBeyondOnePixelAndIsOneUndoStep) {
  struct TCase {
    float DX, DY;
    bool Hidden;
  } Cases[] = {{0.0f, 0.5f, false}, {0.9f, -0.9f, false}, {0.0f, 1.5f, true}, {-3.0f, 0.0f, true}, {0.0f, 20.0f, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "drag by " << C.DX << ", " << C.DY);
    TEditStage St;
    St.AddSelected(u"star5");
    ASSERT_TRUE(HandleNear(St.InsideHandles(), StarAdjust));
    ASSERT_GT(St.HandlesTextureWidth(), 1);
    EXPECT_EQ(St.D->HitTest(StarAdjust), 2);
    EXPECT_EQ(St.D->HitTest(TPointF(20, 170)), 0);
    const TShapeState Before = St.State();
    TCursor Cursor = 0;
    EXPECT_TRUE(St.D->MouseMove({}, StarAdjust, Cursor)) << "hovering the handle";
    EXPECT_EQ(Cursor, crHandPoint);
    ASSERT_TRUE(St.Down(StarAdjust, &Cursor));
    EXPECT_EQ(Cursor, crArrow);
    const TPointF To(StarAdjust.X + C.DX, StarAdjust.Y + C.DY);
    ASSERT_TRUE(St.Move(To));
    St.Refresh();
    EXPECT_EQ(St.HandlesTextureWidth() <= 1, C.Hidden);
    ASSERT_TRUE(St.Up(To));
    St.Refresh();
    EXPECT_GT(St.HandlesTextureWidth(), 1) << "the handles come back with the button";
    EXPECT_FALSE(St.Up(To)) << "no drag is left to finish";
    EXPECT_TRUE(St.E->IsMasterOverride(mofShape));
    const TShapeState After = St.State();
    if (C.DY >= 10) {
      EXPECT_NE(After.Shape, Before.Shape);
      EXPECT_TRUE(HandleNear(St.InsideHandles(), To)) << "the handle went where it was dragged";
    }
    ASSERT_EQ(St.Stack->UndoCaption(), u"Adjust Shape");
    ASSERT_TRUE(St.Stack->Undo());
    EXPECT_EQ(St.R->ShapeData(), u"star5") << "the stored text as it was";
    EXPECT_EQ(St.Geometry(), Before.Shape);
    EXPECT_FALSE(St.Stack->CanUndo()) << "the drag is one step";
    ASSERT_TRUE(St.Stack->Redo());
    EXPECT_EQ(St.R->ShapeData(), After.Resource);
    EXPECT_EQ(St.Geometry(), After.Shape);
  }
}

// The pen: the first click starts the path, each further click fixes a point; the pen point
// follows the pointer and snaps onto the first point within 10.0 of it, and the next click then
// finishes the path closed and filled.
TEST(ShapeEdit, PenSnapsOntoTheFirstPointWithinTenAndTheNextClickClosesThePath) {
  const TPointF A(40, 40), B(200, 40), C(200, 150);
  struct TCase {
    TPointF Pointer;
    bool Snaps;
  } Cases[] = {{A, true},
               {TPointF(A.X + 9.9f, A.Y), true},
               {TPointF(A.X + 6, A.Y + 7), true},
               {TPointF(A.X + 10.5f, A.Y), false},
               {TPointF(A.X - 8, A.Y + 8), false}};
  for (const TCase& K : Cases) {
    SCOPED_TRACE(testing::Message() << "pointer at " << K.Pointer.X << ", " << K.Pointer.Y);
    TEditStage St;
    St.AddSelected(String());
    ASSERT_TRUE(St.D->PenEditMode());
    ASSERT_TRUE(St.D->PenEditModeEmpty());
    TCursor Cursor = 0;
    St.Move(A);
    ASSERT_TRUE(St.Down(A, &Cursor));
    EXPECT_EQ(Cursor, crCross);
    St.Up(A);
    St.Refresh();
    EXPECT_EQ(St.D->PenAction(), TkvShapeResourceData::paExtendPath);
    EXPECT_EQ(TkvShapeDMLUserEdit::PenEditPathSegmentCount(St.D->Shape()), 0);
    EXPECT_TRUE(St.D->PenEditModeEmpty()) << "the first click fixes no segment";
    St.PenClick(B);
    EXPECT_EQ(TkvShapeDMLUserEdit::PenEditPathSegmentCount(St.D->Shape()), 1);
    EXPECT_FALSE(St.D->PenEditModeEmpty());
    St.PenClick(C);
    EXPECT_EQ(TkvShapeDMLUserEdit::PenEditPathSegmentCount(St.D->Shape()), 2);
    ASSERT_TRUE(St.Move(K.Pointer));
    St.Refresh();
    EXPECT_EQ(St.D->PenAction(), K.Snaps ? TkvShapeResourceData::paClosePath : TkvShapeResourceData::paExtendPath);
    ASSERT_TRUE(St.PenHandle());
    EXPECT_TRUE(Close(St.PenHandle()->GetPoint(), K.Snaps ? A : K.Pointer, 1.0f))
        << St.PenHandle()->GetPoint().X << ", " << St.PenHandle()->GetPoint().Y;
    if (!K.Snaps) continue;
    St.Down(K.Pointer);
    St.Up(K.Pointer);
    St.Refresh();
    EXPECT_FALSE(St.D->PenEditMode());
    EXPECT_FALSE(St.D->CanEditPoints());
    const IXMLNodeRef Path = St.LastPath();
    ASSERT_TRUE(Path);
    // The flattened copy writes the closing line back to A out before the close.
    EXPECT_EQ(TEditStage::ChildNames(Path), (std::vector<String>{u"moveTo", u"lnTo", u"lnTo", u"lnTo", u"close"}));
    EXPECT_NE(VarToStr(Path->Attributes(u"fill")), u"none");
    EXPECT_TRUE(VarToStr(Path->Attributes(u"penEdit")).empty());
    const Ref<IkvShape> Stored = ShapeFromXMLText(St.R->ShapeData());
    ASSERT_TRUE(Stored);
    EXPECT_EQ(TkvShapeDMLUserEdit::PenEditPathSegmentCount(Stored), 0);
    // The element now spans the triangle drawn, and its fill hits inside the triangle only.
    const TkvVectorRectF Box = St.E->ScreenDims();
    EXPECT_NEAR(Box.Left, 160 + A.X, 2.0f);
    EXPECT_NEAR(Box.Top, 90 + A.Y, 2.0f);
    EXPECT_NEAR(Box.Width, B.X - A.X, 3.0f);
    EXPECT_NEAR(Box.Height, C.Y - B.Y, 3.0f);
    EXPECT_TRUE(St.D->MouseOver(St.OnElement(TPointF(160 + 170, 90 + 80)))) << "inside the triangle";
    EXPECT_FALSE(St.D->MouseOver(St.OnElement(TPointF(160 + 60, 90 + 130)))) << "beside it";
  }
}

// Enter, Escape and Delete act only in point editing; Delete only with a selected point.
TEST(ShapeEdit, KeysEndPointEditingFinishThePenPathOrDeleteTheSelectedPoint) {
  enum TSetup { Plain, Points, PointSelected, PenTwoClicks };
  struct TCase {
    const char* Name;
    TSetup Setup;
    uint16_t Key;
    bool Handled;
    bool EditingAfter;
    int32_t HandlesLost;  // points deleted
  } Cases[] = {
      {"Enter outside point editing", Plain, 13, false, false, 0},
      {"Enter in point editing", Points, 13, true, false, 0},
      {"Escape in point editing", Points, 27, true, false, 0},
      {"Delete without a selected point", Points, 46, false, true, 0},
      {"another key in point editing", PointSelected, 65, false, true, 0},
      {"Delete with a selected point", PointSelected, 46, true, true, 1},
      {"Escape in a pen path", PenTwoClicks, 27, true, false, 0},
      {"Enter in a pen path", PenTwoClicks, 13, true, false, 0},
      {"Delete in a pen path", PenTwoClicks, 46, false, true, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TEditStage St;
    St.AddSelected(C.Setup == PenTwoClicks ? String() : String(u"star5"));
    if (C.Setup == Points || C.Setup == PointSelected) {
      St.D->BeginEditPoints(false);
      St.Refresh();
    }
    const size_t Points = St.InsideHandles().size();
    if (C.Setup == PointSelected) {
      // A click on a point selects it (and, unmoved, changes nothing).
      ASSERT_TRUE(St.Down(StarTop));
      ASSERT_TRUE(St.Up(StarTop));
      St.Refresh();
    }
    if (C.Setup == PenTwoClicks) {
      St.PenClick(TPointF(30, 30));
      St.PenClick(TPointF(250, 60));
      St.Move(TPointF(250, 160));
      St.Refresh();
    }
    const String Before = St.ShapeXML();
    uint16_t Key = C.Key;
    EXPECT_EQ(St.D->KeyDown(Key, {}), C.Handled);
    St.Refresh();
    EXPECT_EQ(St.D->EditPointsMode(), C.EditingAfter);
    if (C.EditingAfter && C.HandlesLost == 0) {
      EXPECT_EQ(St.ShapeXML(), Before) << "nothing changed";
    }
    if (C.HandlesLost > 0) {
      EXPECT_EQ(St.InsideHandles().size(), Points - size_t(C.HandlesLost));
      EXPECT_FALSE(HandleNear(St.InsideHandles(), StarTop));
      EXPECT_EQ(St.Stack->UndoCaption(), u"Delete Point");
    }
    if (C.Setup == PenTwoClicks && C.Handled) {
      // Finished open: the moveTo and the one fixed segment, unfilled.
      EXPECT_FALSE(St.D->PenEditMode());
      const IXMLNodeRef Path = St.LastPath();
      ASSERT_TRUE(Path);
      EXPECT_EQ(TEditStage::ChildNames(Path), (std::vector<String>{u"moveTo", u"lnTo"}));
      EXPECT_EQ(VarToStr(Path->Attributes(u"fill")), u"none");
    }
  }
}

// Point editing that changed nothing puts back the very shape from before; a changed shape is
// kept (as flattened custom geometry).
TEST(ShapeEdit, EndingPointEditingWithoutChangePutsBackTheExactShape) {
  TEditStage St;
  St.AddSelected(u"star5");
  const Ref<IkvShape> Original = St.D->Shape();
  const String Before = St.ShapeXML();
  St.D->SetEditPointsMode(true);
  St.Refresh();
  ASSERT_TRUE(St.D->EditPointsMode());
  EXPECT_NE(St.ShapeXML(), Before) << "the editable copy";
  EXPECT_EQ(St.InsideHandles().size(), 10u) << "one handle per point of the star";
  St.D->SetEditPointsMode(false);
  St.Refresh();
  EXPECT_FALSE(St.D->EditPointsMode());
  EXPECT_EQ(St.D->Shape().get(), Original.get());
  EXPECT_EQ(St.ShapeXML(), Before);
  EXPECT_EQ(St.R->ShapeData(), u"star5");

  // Again, now moving a point: the change stays after point editing ends.
  St.D->SetEditPointsMode(true);
  St.Refresh();
  ASSERT_TRUE(St.Down(StarTop));
  St.Move(TPointF(StarTop.X, StarTop.Y + 30));
  St.Up(TPointF(StarTop.X, StarTop.Y + 30));
  St.Refresh();
  St.D->SetEditPointsMode(false);
  St.Refresh();
  EXPECT_NE(St.D->Shape().get(), Original.get());
  EXPECT_NEAR(St.E->ScreenDims().Top, 90 + 30, 2.0f) << "the element starts at the lowered tip";
  EXPECT_FALSE(St.D->MouseOver(St.OnElement(TPointF(160 + 160, 90 + 10)))) << "the top tip moved down";
  EXPECT_TRUE(St.D->MouseOver(St.OnElement(TPointF(160 + 160, 90 + 40))));
}

// Ending point editing after a point was deleted flattens the shape, which moves the element
// to the shape's drawn bounds: that is one undo step, whose undo puts the element back where it
// stood with its points still being edited, and whose redo ends the editing again.
TEST(ShapeEdit, EndingPointEditingIsOneUndoStepThatPutsTheElementBack) {
  TEditStage St;
  St.AddSelected(u"star5");
  St.D->BeginEditPoints(false);
  St.Refresh();
  St.MenuClick(StarLeftTip, u"Delete Point");
  St.Refresh();
  const TkvVectorRectF Editing = St.E->ScreenDims();
  const TShapeState Before = St.State();
  const int32_t Sequences = int32_t(St.Stack->GetAllUndoSeqInfosFromBookmarkDown().size());
  St.D->SetEditPointsMode(false);
  St.Refresh();
  const TkvVectorRectF Ended = St.E->ScreenDims();
  const TShapeState After = St.State();
  ASSERT_GT(Ended.Left, Editing.Left + 20) << "the element moved to the shape without its left tip";
  EXPECT_EQ(int32_t(St.Stack->GetAllUndoSeqInfosFromBookmarkDown().size()), Sequences + 1);
  EXPECT_EQ(St.Stack->UndoCaption(), u"End Point Editing");
  ASSERT_TRUE(St.Stack->Undo());
  St.Refresh();
  EXPECT_EQ(St.State(), Before);
  EXPECT_TRUE(St.D->CanEditPoints());
  EXPECT_NEAR(St.E->ScreenDims().Left, Editing.Left, 0.5f);
  EXPECT_NEAR(St.E->ScreenDims().Width, Editing.Width, 0.5f);
  ASSERT_TRUE(St.Stack->Redo());
  St.Refresh();
  EXPECT_EQ(St.State(), After);
  EXPECT_NEAR(St.E->ScreenDims().Left, Ended.Left, 0.5f);
  EXPECT_NEAR(St.E->ScreenDims().Width, Ended.Width, 0.5f);
}

// Each of the seven edits is one undo step named by its caption: undo puts back the state its
// before-snapshots hold (stored text, shape, point-editing flag, pen state), redo the after.
TEST(ShapeEdit, EveryEditIsUndoneAndRedoneToItsSnapshots) {
  const TPointF OnEdge((StarTop.X + StarInnerLeft.X) / 2, (StarTop.Y + StarInnerLeft.Y) / 2);
  struct TCase {
    const char* Caption;
    String Text;  // empty: a new shape to draw
    std::function<void(TEditStage&)> Setup;
    std::function<void(TEditStage&)> Edit;
  } Cases[] = {
      {"Adjust Shape", u"star5", nullptr,
       [](TEditStage& St) {
         St.Down(StarAdjust);
         St.Move(TPointF(StarAdjust.X, StarAdjust.Y + 25));
         St.Up(TPointF(StarAdjust.X, StarAdjust.Y + 25));
       }},
      {"Make Shape Editable", u"star5", nullptr, [](TEditStage& St) { St.MenuClick(StarTop, u"Edit Points"); }},
      {"Start Pen Editing", u"star5", nullptr, [](TEditStage& St) { St.D->SetPenEditMode(true); }},
      {"Add Point with Pen", String(), nullptr, [](TEditStage& St) { St.PenClick(TPointF(50, 50)); }},
      {"Finish Pen Editing", String(),
       [](TEditStage& St) {
         St.PenClick(TPointF(50, 50));
         St.PenClick(TPointF(250, 50));
         St.PenClick(TPointF(250, 150));
       },
       [](TEditStage& St) { St.MenuClick(TPointF(100, 100), u"Finish Path Closed"); }},
      {"Add Point", u"star5", [](TEditStage& St) { St.D->BeginEditPoints(false); },
       [OnEdge](TEditStage& St) { St.MenuClick(OnEdge, u"Add Point to Path"); }},
      {"Delete Point", u"star5", [](TEditStage& St) { St.D->BeginEditPoints(false); },
       [](TEditStage& St) { St.MenuClick(StarLeftTip, u"Delete Point"); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Caption);
    TEditStage St;
    St.AddSelected(C.Text);
    if (C.Setup) C.Setup(St);
    St.Refresh();
    const TShapeState Before = St.State();
    const int32_t Sequences = int32_t(St.Stack->GetAllUndoSeqInfosFromBookmarkDown().size());
    C.Edit(St);
    St.Refresh();
    const TShapeState After = St.State();
    EXPECT_NE(After, Before) << "the edit changed something";
    ASSERT_EQ(St.Stack->UndoCaption(), UTF8ToUTF16(C.Caption));
    EXPECT_EQ(int32_t(St.Stack->GetAllUndoSeqInfosFromBookmarkDown().size()), Sequences + 1);
    ASSERT_TRUE(St.Stack->Undo());
    St.Refresh();
    EXPECT_EQ(St.State(), Before);
    ASSERT_TRUE(St.Stack->Redo());
    St.Refresh();
    EXPECT_EQ(St.State(), After);
    ASSERT_TRUE(St.Stack->Undo());
    EXPECT_EQ(St.State(), Before) << "again";
  }
}

// Undoing a pen click puts back the shape and the pen state but leaves the stored text alone:
// the click's snapshots hold no text (read as empty, it would be saved and reload as the
// default rectangle).
TEST(ShapeEdit, UndoingAPenClickKeepsTheStoredText) {
  TEditStage St;
  St.AddSelected(String());
  const String Stored = St.R->ShapeData();
  ASSERT_FALSE(Stored.empty());
  St.PenClick(TPointF(50, 50));
  St.PenClick(TPointF(250, 50));
  ASSERT_EQ(St.R->ShapeData(), Stored) << "clicks do not save";
  ASSERT_TRUE(St.Stack->Undo());
  St.Refresh();
  EXPECT_EQ(St.R->ShapeData(), Stored);
  EXPECT_EQ(TkvShapeDMLUserEdit::PenEditPathSegmentCount(St.D->Shape()), 0);
  EXPECT_EQ(St.D->PenAction(), TkvShapeResourceData::paExtendPath);
  ASSERT_TRUE(St.Stack->Undo());
  St.Refresh();
  EXPECT_EQ(St.R->ShapeData(), Stored);
  EXPECT_EQ(St.D->PenAction(), TkvShapeResourceData::paNewPath);
  EXPECT_TRUE(St.D->IsEmptyCustomShape());
}

// Only the data's own snapshots are its to undo.
TEST(ShapeEdit, AForeignActionIsAnIncorrectUndoObject) {
  TEditStage St;
  St.AddSelected(u"star5");
  TEditStage Other;
  Other.AddSelected(u"star6");
  const Ref<IkvUndoAction> Actions[] = {
      CreateUndoActionPropSet(St.D->UndoObjectID(), u"Shape state"),
      CreateShapeDataUndoAction(Other.D->UndoObjectID(), u"Shape state"),
  };
  for (const Ref<IkvUndoAction>& A : Actions) {
    for (bool Undo : {true, false}) {
      try {
        Undo ? St.D->UndoAction(A) : St.D->RedoAction(A);
        ADD_FAILURE() << "no exception";
      } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"Incorrect undo object");
      }
    }
  }
  // Its own action of another kind is passed over.
  const Ref<IkvUndoActionPropSet> Own = CreateShapeDataUndoAction(St.D->UndoObjectID(), u"Shape state");
  Own->PropSet()->SetPropertyValue(u"shape-data-undo-action", dtStr, Variant(String(u"other")));
  EXPECT_FALSE(St.D->UndoAction(Own));
  EXPECT_EQ(St.R->ShapeData(), u"star5");
}

// The background and scripture elements take no point editing.
TEST(ShapeEdit, NoPointEditingForTheBackgroundOrAScripture) {
  struct TCase {
    const char* Name;
    std::function<void(TkvSlideElement*)> Make;
    bool Allowed;
  } Cases[] = {
      {"a shape element", [](TkvSlideElement*) {}, true},
      {"the background", [](TkvSlideElement* E) { E->SetUID(u"BACKGROUND"); }, false},
      {"a scripture", [](TkvSlideElement* E) { E->SetElementStyleType(estScripture); }, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TEditStage St;
    St.AddSelected(u"star5");
    C.Make(St.E);
    EXPECT_EQ(St.D->AllowEditPointsMode(), C.Allowed);
    St.D->SetEditPointsMode(true);
    EXPECT_EQ(St.D->EditPointsMode(), C.Allowed);
    St.D->SetPenEditMode(true);
    EXPECT_EQ(St.D->PenEditMode(), C.Allowed);
    bool Offered = true;
    (void)St.Menu(StarTop, &Offered);
    EXPECT_EQ(Offered, C.Allowed);
  }
}

// The context menu offers what the shape's state allows. The editable copy of point editing and
// a drawing are free geometry, which offers "Edit Points" only outside point editing.
TEST(ShapeEdit, TheContextMenuOffersTheItemsOfTheShapesState) {
  using TItems = std::vector<std::pair<String, bool>>;
  const TPointF OnEdge((StarTop.X + StarInnerLeft.X) / 2, (StarTop.Y + StarInnerLeft.Y) / 2);
  struct TCase {
    const char* Name;
    String Text;
    std::function<void(TEditStage&)> Setup;
    TPointF At;
    TItems Items;
  } Cases[] = {
      {"a star", u"star5", nullptr, StarTop, {{u"Edit Points", true}}},
      {"a star in point editing on an edge",
       u"star5",
       [](TEditStage& St) { St.D->BeginEditPoints(false); },
       OnEdge,
       {{u"Add Point to Path", true}, {u"Delete Point", false}}},
      {"a star in point editing on a point",
       u"star5",
       [](TEditStage& St) { St.D->BeginEditPoints(false); },
       StarLeftTip,
       {{u"Add Point to Path", false}, {u"Delete Point", true}}},
      {"a star in point editing inside",
       u"star5",
       [](TEditStage& St) { St.D->BeginEditPoints(false); },
       TPointF(160, 100),
       {{u"Add Point to Path", false}, {u"Delete Point", false}}},
      {"a new pen path",
       String(),
       nullptr,
       TPointF(100, 100),
       {{u"Finish Path Open", false}, {u"Finish Path Closed", false}}},
      {"a pen path of one segment",
       String(),
       [](TEditStage& St) {
         St.PenClick(TPointF(50, 50));
         St.PenClick(TPointF(250, 50));
       },
       TPointF(100, 100),
       {{u"Finish Path Open", true}, {u"Finish Path Closed", false}}},
      {"a pen path of two segments",
       String(),
       [](TEditStage& St) {
         St.PenClick(TPointF(50, 50));
         St.PenClick(TPointF(250, 50));
         St.PenClick(TPointF(250, 150));
       },
       TPointF(100, 100),
       {{u"Finish Path Open", true}, {u"Finish Path Closed", true}}},
      {"a finished drawing",
       String(),
       [](TEditStage& St) {
         St.PenClick(TPointF(50, 50));
         St.PenClick(TPointF(250, 50));
         St.D->FinishPenEdit(false);
       },
       TPointF(60, 0),
       {{u"Edit Points", true}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TEditStage St;
    St.AddSelected(C.Text);
    if (C.Setup) C.Setup(St);
    St.Refresh();
    bool Offered = false;
    EXPECT_EQ(St.Menu(C.At, &Offered), C.Items);
    EXPECT_TRUE(Offered);
  }
  // Nothing for an element that is not selected, has no menu procedure or is not edited.
  TEditStage St;
  St.AddSelected(u"star5");
  St.E->SetSelected(false);
  bool Offered = true;
  EXPECT_TRUE(St.Menu(StarTop, &Offered).empty());
  EXPECT_FALSE(Offered);
  St.E->SetSelected(true);
  TkvShapeResourceData::SetShapeMenuSetupProc(nullptr);
  EXPECT_TRUE(St.Menu(StarTop, &Offered).empty());
  EXPECT_FALSE(Offered);
  TkvShapeResourceData::SetShapeMenuSetupProc(&FillShapeContextMenu);
  TShapeStage Live;
  TkvSlideElement* E = Live.AddShape(u"star5");
  E->SetSelected(true);
  TPopupMenu Popup(nullptr);
  TPointF At = StarTop;
  EXPECT_FALSE(TShapeStage::DataOf(E)->ContextPopup(At, &Popup));
}

// In point editing the slide offers no sizer: a point of the shape is the shape's own handle
// (the editor gives the press to the shape, which drags the point), elsewhere nothing, also at
// the corners where the sizers stand otherwise.
TEST(ShapeEditModel, TheSlideHandsTheShapesPointsToTheShapeInPointEditing) {
  TEditStage St;
  St.AddSelected(u"star5");
  const TPointF Corner(160, 90), Tip(160 + StarLeftTip.X, 90 + StarLeftTip.Y);
  TkvSlideElement* Found = nullptr;
  EXPECT_EQ(St.S->GetSizerAtPoint(Corner, Found), esTopLeft);
  EXPECT_EQ(Found, St.E);
  St.D->BeginEditPoints(false);
  St.Refresh();
  ASSERT_TRUE(St.E->ShapeEditPointsMode());
  struct TCase {
    const char* Name;
    TPointF At;
    TkvSlideElementSizer Sizer;
  } Cases[] = {{"the top-left corner", Corner, esNone},
               {"the left tip", Tip, esHandle},
               {"the bottom-right corner", TPointF(480, 270), esNone},
               {"inside, off the points", TPointF(320, 180), esNone}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Found = St.E;
    EXPECT_EQ(St.S->GetSizerAtPoint(C.At, Found), C.Sizer);
    EXPECT_EQ(Found, nullptr) << "no element is named in point editing";
  }
}

// What the editor paints for a selected shape: the frame, the eight sizers and the rotate
// handle and the shape's own handle; in point editing only the shape's handles, one at each
// point (shape-edit.png: white outline, handles). The pen draws its path click by click and
// traces the end that follows the pointer in red (shape-pen.png).
TEST(ShapeEditModel, PointEditingPaintsOnlyTheShapesHandlesAndThePenTracesItsPath) {
  TEditStage St;
  St.AddSelected(u"star5");
  auto Paint = [&St] {
    return St.Renderer.Render(TShapeStage::W, TShapeStage::H, 0xFF000000, [&St] {
      const Ref<IkvTexture> Outline = St.D->Texture();
      const Ref<IkvContext> Ctx = St.Renderer.FContext;
      if (Outline)
        Ctx->RenderTexture(Outline, Ctx->GetDims()->ScreenToWorldPaint(St.D->GetPaintRect(St.E)), tsampv_Clamp);
      St.E->PaintSizers();
    });
  };
  auto Lit = [](const std::vector<uint32_t>& Px, TPointF P) {
    // Anything but the black background within a pixel of P.
    for (int32_t DY = -1; DY <= 1; ++DY)
      for (int32_t DX = -1; DX <= 1; ++DX) {
        const uint32_t C = TShapeStage::At(Px, int32_t(P.X) + DX, int32_t(P.Y) + DY);
        if (!Near(C, 0xFF000000, 40)) return true;
      }
    return false;
  };
  const TPointF Corner(160 + 2, 90 + 2), Adjust(160 + StarAdjust.X, 90 + StarAdjust.Y);
  const TPointF InnerLeft(160 + StarInnerLeft.X, 90 + StarInnerLeft.Y);
  std::vector<uint32_t> Px = Paint();
  EXPECT_TRUE(Lit(Px, Corner)) << "a sizer at the corner";
  EXPECT_TRUE(Lit(Px, Adjust)) << "the adjust handle";
  EXPECT_FALSE(Lit(Px, TPointF(InnerLeft.X + 6, InnerLeft.Y + 6))) << "no handle beside the inner point";

  St.D->BeginEditPoints(false);
  St.Refresh();
  Px = Paint();
  shapetest::SavePng(Px, TShapeStage::W, TShapeStage::H, "shape-edit.png");
  EXPECT_FALSE(Lit(Px, Corner)) << "no sizer in point editing";
  EXPECT_FALSE(Lit(Px, TPointF(160 + 160, 90 - 20))) << "no rotate handle";
  for (const TAdjustHandle& H : St.InsideHandles()) {
    SCOPED_TRACE(testing::Message() << "point at " << H->GetX() << ", " << H->GetY());
    // A handle is a filled square around its point, wider than the outline.
    const TPointF P = St.OnElement(TPointF(0, 0));
    const TPointF OnScreen(H->GetX() - P.X + 3, H->GetY() - P.Y + 3);
    EXPECT_TRUE(Lit(Px, OnScreen));
  }

  TEditStage Pen;
  Pen.AddSelected(String());
  Pen.PenClick(TPointF(40, 40));
  Pen.PenClick(TPointF(280, 40));
  Pen.Move(TPointF(280, 160));
  Pen.Refresh();
  auto PaintPen = [&Pen] {
    return Pen.Renderer.Render(TShapeStage::W, TShapeStage::H, 0xFF000000, [&Pen] {
      const Ref<IkvTexture> Outline = Pen.D->Texture();
      const Ref<IkvContext> Ctx = Pen.Renderer.FContext;
      if (Outline)
        Ctx->RenderTexture(Outline, Ctx->GetDims()->ScreenToWorldPaint(Pen.D->GetPaintRect(Pen.E)), tsampv_Clamp);
      Pen.E->PaintSizers();
    });
  };
  Px = PaintPen();
  shapetest::SavePng(Px, TShapeStage::W, TShapeStage::H, "shape-pen.png");
  auto Red = [&Px](TPointF P) {
    for (int32_t DX = -2; DX <= 2; ++DX) {
      const uint32_t C = TShapeStage::At(Px, int32_t(P.X) + DX, int32_t(P.Y));
      if (((C >> 16) & 0xFF) > 150 && ((C >> 8) & 0xFF) < 90 && (C & 0xFF) < 90) return true;
    }
    return false;
  };
  EXPECT_TRUE(Lit(Px, TPointF(160 + 160, 90 + 40))) << "the fixed segment";
  EXPECT_TRUE(Red(TPointF(160 + 280, 90 + 100))) << "the end that follows the pointer, traced red";
  EXPECT_FALSE(Red(TPointF(160 + 160, 90 + 40))) << "the fixed segment is not traced";
  EXPECT_FALSE(Lit(Px, TPointF(160 + 100, 90 + 120))) << "nothing is filled while drawing";
}

// A seeded run of point edits, undos and redos against a model of the history: each edit is
// one step whose state before and after the data must give back exactly on undo and redo;
// a new edit drops what could be redone.
TEST(ShapeEditModel, RandomEditsUndosAndRedosFollowTheModelOfTheHistory) {
  for (uint32_t Seed : {1u, 7u, 42u}) {
    SCOPED_TRACE(testing::Message() << "seed " << Seed);
    TEditStage St;
    St.AddSelected(u"star5");
    St.D->BeginEditPoints(false);
    St.Refresh();
    struct TStep {
      TShapeState Before, After;
    };
    std::vector<TStep> Done = {{TShapeState{}, St.State()}}, Undone;
    std::mt19937 Random(Seed);
    for (int32_t I = 0; I < 40; ++I) {
      const int32_t Op = int32_t(Random() % 4);
      SCOPED_TRACE(testing::Message() << "step " << I << " op " << Op);

      if (Op == 2 && Done.size() > 1) {
        ASSERT_TRUE(St.Stack->Undo());
        St.Refresh();
        EXPECT_EQ(St.State(), Done.back().Before);
        Undone.push_back(Done.back());
        Done.pop_back();
      } else if (Op == 3 && !Undone.empty()) {
        ASSERT_TRUE(St.Stack->Redo());
        St.Refresh();
        EXPECT_EQ(St.State(), Undone.back().After);
        Done.push_back(Undone.back());
        Undone.pop_back();
      } else if (Op <= 1) {
        const std::vector<TAdjustHandle> Handles = St.InsideHandles();
        ASSERT_GE(Handles.size(), 3u);
        const size_t K = Random() % Handles.size();

        const TShapeState Before = St.State();
        if (Op == 0) {
          // The middle between two neighbouring points lies on the segment joining them; near
          // either point no point is offered.
          const TPointF A = Handles[K]->GetPoint(), B = Handles[(K + 1) % Handles.size()]->GetPoint();
          if (std::hypot(A.X - B.X, A.Y - B.Y) < 20) continue;
          St.MenuClick(TPointF((A.X + B.X) / 2, (A.Y + B.Y) / 2), u"Add Point to Path");
          EXPECT_EQ(St.InsideHandles().size(), Handles.size() + 1);
        } else {
          St.MenuClick(Handles[K]->GetPoint(), u"Delete Point");
          EXPECT_EQ(St.InsideHandles().size(), Handles.size() - 1);
        }
        Done.push_back({Before, St.State()});
        Undone.clear();
        EXPECT_FALSE(St.Stack->CanRedo());
      }
      EXPECT_EQ(St.State(), Done.back().After);
      EXPECT_EQ(St.Stack->CanRedo(), !Undone.empty());
    }
  }
}

// A shape made empty in this run to be drawn is marked for deletion as useless when it loses
// the selection still empty; one drawn on, or one that was not made empty, is kept.
TEST(ShapeEditModel, AShapeLeftEmptyIsMarkedObsoleteWhenDeselected) {
  struct TCase {
    const char* Name;
    String Text;  // empty: a new shape to draw
    std::function<void(TEditStage&)> Edit;
    bool Obsolete;
  } Cases[] = {
      {"a new shape left empty", String(), nullptr, true},
      {"a new shape with a finished drawing", String(),
       [](TEditStage& St) {
         St.PenClick(TPointF(50, 50));
         St.PenClick(TPointF(250, 50));
         St.D->FinishPenEdit(false);
       },
       false},
      {"a star", u"star5", nullptr, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TEditStage St;
    St.AddSelected(C.Text);
    if (C.Edit) C.Edit(St);
    EXPECT_FALSE(St.E->ObsoleteDelete());
    St.E->SetSelected(false);
    EXPECT_EQ(St.E->ObsoleteDelete(), C.Obsolete);
    EXPECT_FALSE(St.D->EditPointsMode());
    St.E->SetSelected(true);
    EXPECT_FALSE(St.E->ObsoleteDelete()) << "selected again, it is kept";
  }
}
