#include "KV.Shape.DrawingML.UserEdit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../shapes/ShapeTestSupport.h"
#include "KV.Bitmap.Agg.FMX.h"
#include "KV.Shape.Container.h"
#include "KV.Shape.DrawingML.GeomEdit.h"
#include "KV.Shape.DrawingML.Parser.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.DrawingML.h"
#include "KV.Shape.FMX.DrawingMLRender.h"
#include "KV.Shape.FMX.MLPathExt.h"
#include "KV.Shape.PolygonWrap.h"
#include "KV.Shape.SVG.h"
#include "KV.Shape.Transformer.h"
#include "System.SysUtils.h"
#include "System.Variants.h"

namespace {

using shapetest::Raises;

// A 100 x 100 px square of plain custom geometry in a 100 x 100 path space.
const String SquareXML =
    u"<spPr><xfrm><ext cx=\"952500\" cy=\"952500\"/></xfrm><custGeom><pathLst><path w=\"100\" h=\"100\">"
    u"<moveTo><pt x=\"0\" y=\"0\"/></moveTo><lnTo><pt x=\"100\" y=\"0\"/></lnTo><lnTo><pt x=\"100\" y=\"100\"/></lnTo>"
    u"<lnTo><pt x=\"0\" y=\"100\"/></lnTo><close/></path></pathLst></custGeom></spPr>";

Ref<IkvShapeDrawingML> Geometry(const Ref<IkvShape>& S) {
  return Supports<IkvShapeDrawingMLSupport>(S)->GetDrawingML();
}

std::vector<IXMLNodeRef> Paths(const Ref<IkvShape>& S) {
  std::vector<IXMLNodeRef> Out;
  IXMLNodeRef List = Geometry(S)->GetCustGeomPathLstNode(false);
  if (!List) return Out;
  for (IXMLNodeRef C = List->ChildNodes()->First(); C; C = C->NextSibling())
    if (C->NodeType() == ntElement && C->LocalName() == u"path") Out.push_back(C);
  return Out;
}

std::vector<String> ChildNames(const IXMLNodeRef& Path) {
  std::vector<String> Out;
  for (IXMLNodeRef C = Path->ChildNodes()->First(); C; C = C->NextSibling())
    if (C->NodeType() == ntElement) Out.push_back(C->LocalName());
  return Out;
}

// The drawing commands of the shape's evaluated geometry, one line each ("L 476250 0").
std::vector<std::string> Commands(const Ref<IkvShape>& S) {
  Ref<shapetest::TRecorder> R(new shapetest::TRecorder());
  NewShapeDrawingMLParser(Ref<IkvShapeDrawingMLParserCallback>(R))->ParseDrawingML(Geometry(S));
  std::vector<std::string> Out;
  std::istringstream In(R->Log);
  for (std::string Line; std::getline(In, Line);)
    if (Line.size() > 1 && (Line[0] == 'M' || Line[0] == 'L' || Line[0] == 'C') && Line[1] == ' ') Out.push_back(Line);
  return Out;
}

bool Has(const std::vector<std::string>& Lines, const std::string& Line) {
  return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

// Some command of that letter ends within Tolerance EMU of (X, Y) (a dragged handle's
// point is solved to within a fraction of a pixel).
bool HasNear(const std::vector<std::string>& Lines, char Command, double X, double Y, double Tolerance) {
  for (const std::string& L : Lines) {
    if (L[0] != Command) continue;
    std::istringstream In(L.substr(2));
    std::vector<double> V;
    for (double D; In >> D;) V.push_back(D);
    if (V.size() >= 2 && std::abs(V[V.size() - 2] - X) <= Tolerance && std::abs(V.back() - Y) <= Tolerance) return true;
  }
  return false;
}

// A shape being point-edited in the editor: drawn at (10, 10) at zoom 1 through an
// extended transformer that shows the point handles, so that its path extension and
// handles are those of the last drawing.
struct TEditedShape {
  TkvBitmapAgg Bitmap{200, 200};
  Ref<IkvShape> Shape;
  Ref<IkvShapeTransformer> T = CreateShapeTransformer(nullptr, nullptr, false, NewDrawingMLPathExt);
  Ref<IkvShapeRenderer> R = NewBitmapShapeRenderer(&Bitmap);

  explicit TEditedShape(const Ref<IkvShape>& S, bool MakeEditable = true) : Shape(S) {
    T->SetSupportHandles({stfInsideAdjust});
    R->SetTransformer(T);
    Draw();
    if (MakeEditable) {
      PrepareShapeForPointEdit(Shape, T);
      Draw();
    }
  }
  void Draw() { R->Render(Shape, TPointF(10, 10), {srlFill, srlStroke, srlHandles}, 1, 1); }
  Ref<IkvShapeAdjustmentHandle> Pen() { return T->GetPenEditAdjustHandle(false); }
};

Ref<IkvShape> Square() { return NewDrawingMLShape(SquareXML); }

TEST(ShapeUserEdit, AddingAPointIsOfferedNearASegmentButNotOnAPoint) {
  TEditedShape E(Square());
  struct Case {
    const char* Where;
    float X, Y;
    bool Offered;
  } Cases[] = {
      {"on the top-left point", 10, 10, false},
      {"on the bottom-right point", 110, 110, false},
      {"on the top edge", 60, 10, true},
      {"5.9 above the top edge", 60, 4.1f, true},
      {"6.0 right of the right edge", 116, 60, true},
      {"6.5 below the bottom edge", 40, 116.5f, false},
      {"in the middle of the fill", 60, 60, false},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(TkvShapeDMLUserEdit::CanAddPointToPath(E.Shape, C.X, C.Y, E.T), C.Offered) << C.Where;
  // Not drawn yet: no path extension, nothing offered.
  Ref<IkvShapeTransformer> Fresh = CreateShapeTransformer(nullptr, nullptr, false, NewDrawingMLPathExt);
  EXPECT_FALSE(TkvShapeDMLUserEdit::CanAddPointToPath(E.Shape, 60, 10, Fresh));
}

TEST(ShapeUserEdit, InsertedAndDeletedPointsReadBackFromTheStoredShape) {
  shapetest::LoadPresets();
  TEditedShape E(Square());
  ASSERT_TRUE(Has(Commands(E.Shape), "L 952500 0"));
  // Far from every segment: nothing changes.
  EXPECT_FALSE(TkvShapeDMLUserEdit::AddPointToPath(E.Shape, 60, 60, E.T));
  ASSERT_TRUE(TkvShapeDMLUserEdit::AddPointToPath(E.Shape, 60, 12, E.T));
  E.Draw();
  // The new point sits on the edge where it was nearest, in the geometry's EMU.
  EXPECT_TRUE(Has(Commands(E.Shape), "L 476250 0"));
  Ref<IkvShapeAdjustmentHandle> NewPoint = E.T->GetHandleAtXY(60, 10);
  ASSERT_TRUE(NewPoint);
  EXPECT_EQ(NewPoint->GetHandleKind(), hskInternal);

  // Deleting the top-right corner takes that point out and keeps the rest.
  Ref<IkvShapeAdjustmentHandle> Corner = E.T->GetHandleAtXY(110, 10);
  ASSERT_TRUE(Corner);
  ASSERT_TRUE(TkvShapeDMLUserEdit::DeletePointForHandle(E.Shape, Corner, E.T));
  E.Draw();

  // What is stored reads back as the edited geometry.
  Ref<IkvShape> Back = ShapeFromXMLText(ShapeToXMLText(E.Shape));
  // The editable copy draws its closing line explicitly, so that it has control points.
  EXPECT_EQ(Commands(Back),
            (std::vector<std::string>{"M 0 0", "L 476250 0", "L 952500 952500", "L 0 952500", "L 0 0"}));

  // A preset's point edit: the star made editable loses one of its ten points.
  TEditedShape Star(CreatePresetShape(u"star5", false));
  const size_t Before = Commands(Star.Shape).size();
  auto Inside = Supports<IkvShapeInsideAdjustHandles>(Star.T)->InsideAdjustHandles();
  ASSERT_TRUE(Inside && Inside->GetHandleCount() > 0);
  ASSERT_TRUE(TkvShapeDMLUserEdit::DeletePointForHandle(Star.Shape, Inside->GetHandle(0), Star.T));
  EXPECT_EQ(Commands(ShapeFromXMLText(ShapeToXMLText(Star.Shape))).size(), Before - 1);
}

TEST(ShapeUserEdit, PenPathsFinishOpenClosedOrNotAtAll) {
  struct Case {
    const char* Name;
    int32_t Clicks;  // after the one that starts the path
    bool Close;
    TkvShapePaintFillStyle Fill;
    bool Kept;
    std::vector<String> Children;
    const char16_t* FillAttr;
  } Cases[] = {
      {"finished after the first click", 0, true, spfsNorm, false, {}, u""},
      // The editable copy draws a closing line explicitly.
      {"one segment closed", 1, true, spfsNorm, true, {u"moveTo", u"lnTo", u"lnTo", u"close"}, u"norm"},
      {"two segments open", 2, false, spfsClear, true, {u"moveTo", u"lnTo", u"lnTo"}, u"none"},
      {"two segments closed", 2, true, spfsNorm, true, {u"moveTo", u"lnTo", u"lnTo", u"lnTo", u"close"}, u"norm"},
  };
  const TPointF Targets[] = {{80, 30}, {80, 80}, {30, 80}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TEditedShape E(Square());
    EXPECT_EQ(TkvShapeDMLUserEdit::PenEditPathSegmentCount(E.Shape), 0) << "no pen path yet";
    ASSERT_TRUE(TkvShapeDMLUserEdit::PenAddNewPath(E.Shape, 30, 30, E.T));
    E.Draw();
    ASSERT_TRUE(E.Pen());
    EXPECT_EQ(TkvShapeDMLUserEdit::PenEditPathSegmentCount(E.Shape), 0);
    ASSERT_EQ(Paths(E.Shape).size(), 2u);
    IXMLNodeRef PenPath = Paths(E.Shape)[1];
    EXPECT_EQ(ChildNames(PenPath), (std::vector<String>{u"moveTo", u"lnTo"}));
    for (int32_t I = 0; I < C.Clicks; ++I) {
      // The pen point follows the pointer, then the click fixes it there.
      E.T->MoveHandleXY(E.Pen(), Targets[I].X, Targets[I].Y);
      ASSERT_TRUE(TkvShapeDMLUserEdit::PenAddNewPointToPath(E.Shape, E.T));
      E.Draw();
      EXPECT_EQ(TkvShapeDMLUserEdit::PenEditPathSegmentCount(E.Shape), I + 1);
    }
    EXPECT_TRUE(TkvShapeDMLUserEdit::PenFinishPath(E.Shape, E.T, C.Close, C.Fill));
    E.Draw();
    EXPECT_FALSE(E.Pen());
    EXPECT_EQ(TkvShapeDMLUserEdit::PenEditPathSegmentCount(E.Shape), 0);
    const auto P = Paths(E.Shape);
    ASSERT_EQ(P.size(), C.Kept ? 2u : 1u);
    EXPECT_EQ(ChildNames(P[0]).size(), 6u) << "the editable square stays";
    // What is drawn filled: the square, and the finished path when its fill is on.
    EXPECT_EQ(NewShapePolygonWrap(E.Shape)->GetPolygons().size(), C.Kept && C.Fill != spfsClear ? 2u : 1u);
    if (!C.Kept) continue;
    EXPECT_EQ(ChildNames(P[1]), C.Children);
    EXPECT_FALSE(P[1]->HasAttribute(u"penEdit"));
    EXPECT_EQ(VarToStr(P[1]->Attributes(u"fill")), String(C.FillAttr));
    // The fixed points are where the pointer was at each click, in EMU (9525 a pixel).
    const auto Lines = Commands(E.Shape);
    EXPECT_TRUE(Has(Lines, "M 190500 190500"));
    for (int32_t I = 0; I < C.Clicks; ++I)
      EXPECT_TRUE(HasNear(Lines, 'L', (Targets[I].X - 10) * 9525, (Targets[I].Y - 10) * 9525, 0.5 * 9525)) << I;
    // Closed, the path returns to its start; open, it ends at the last click.
    EXPECT_EQ(Lines.back() == "L 190500 190500", C.Close);
  }
}

TEST(ShapeUserEdit, CancellingAPenPathRemovesIt) {
  TEditedShape E(Square());
  ASSERT_TRUE(TkvShapeDMLUserEdit::PenAddNewPath(E.Shape, 30, 30, E.T));
  E.Draw();
  E.T->MoveHandleXY(E.Pen(), 80, 30);
  ASSERT_TRUE(TkvShapeDMLUserEdit::PenAddNewPointToPath(E.Shape, E.T));
  E.Draw();
  EXPECT_EQ(Paths(E.Shape).size(), 2u);
  EXPECT_TRUE(TkvShapeDMLUserEdit::PenCancelPath(E.Shape, E.T));
  E.Draw();
  EXPECT_EQ(Paths(E.Shape).size(), 1u);
  EXPECT_FALSE(E.Pen());
  // A preset takes no new path.
  shapetest::LoadPresets();
  TEditedShape Preset(CreatePresetShape(u"rect", false), false);
  EXPECT_FALSE(TkvShapeDMLUserEdit::PenAddNewPath(Preset.Shape, 30, 30, Preset.T));
}

TEST(ShapeUserEdit, ShapesAndTransformersUnfitForAnEditRaise) {
  TEditedShape E(Square());
  TEditedShape Other(Square());
  Ref<IkvShapeTransformer> Plain = CreateShapeTransformer(nullptr, nullptr, false, nullptr);
  Ref<IkvShape> SVG = [] {
    const std::string Text =
        "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><rect width='40' height='20'/></svg>";
    TBytesStream S(TBytes(Text.begin(), Text.end()));
    return NewSVGShape(S);
  }();
  struct Case {
    const char* Name;
    std::function<void()> Edit;
    const char* Message;
  } Cases[] = {
      {"no transformer", [&] { TkvShapeDMLUserEdit::AddPointToPath(E.Shape, 60, 10, nullptr); },
       "Transformer can not be nil"},
      {"an SVG shape", [&] { TkvShapeDMLUserEdit::PenAddNewPath(SVG, 1, 1, E.T); }, "Shape does not support DrawingML"},
      {"asking a transformer without path extension",
       [&] { TkvShapeDMLUserEdit::CanAddPointToPath(E.Shape, 60, 10, Plain); },
       "Invalid transformer for adding a point"},
      {"adding with a transformer without path extension",
       [&] { TkvShapeDMLUserEdit::AddPointToPath(E.Shape, 60, 10, Plain); }, "Invalid transformer for adding a point"},
      {"deleting an outer handle's point",
       [&] {
         TkvShapeDMLUserEdit::DeletePointForHandle(
             E.Shape, Supports<IkvShapeOutsideAdjustHandles>(E.T)->RotationAdjustHandle(), E.T);
       },
       "Unable to get XML Node for adjustment handle"},
      {"a pen point without pen path drawn", [&] { TkvShapeDMLUserEdit::PenAddNewPointToPath(E.Shape, E.T); },
       "Pen handle is not valid."},
      {"finishing without pen path drawn", [&] { TkvShapeDMLUserEdit::PenFinishPath(E.Shape, E.T, true, spfsNorm); },
       "Pen handle is not valid."},
      {"finishing another shape's pen path",
       [&] {
         TkvShapeDMLUserEdit::PenAddNewPath(E.Shape, 30, 30, E.T);
         E.Draw();
         TkvShapeDMLUserEdit::PenFinishPath(Other.Shape, E.T, true, spfsNorm);
       },
       "Invalid path data for pen editing"},
      {"cancelling another shape's pen path", [&] { TkvShapeDMLUserEdit::PenCancelPath(Other.Shape, E.T); },
       "Invalid path data for pen editing"},
  };
  for (const Case& C : Cases) EXPECT_EQ(Raises<EkvDrawingMLException>(C.Edit), C.Message) << C.Name;
  EXPECT_EQ(TkvShapeDMLUserEdit::PenEditPathSegmentCount(SVG), 0);
  EXPECT_EQ(TkvShapeDMLUserEdit::PenEditPathSegmentCount(nullptr), 0);
}

// What shape text from packages and the clipboard may raise on its way through loading,
// drawing and the edits: the geometry's own errors, the XML parser's, the variant's
// conversions of coordinates and the renderer's messages for paths it cannot draw.
bool ExpectedError(const Exception& Ex) {
  if (dynamic_cast<const EkvDrawingMLException*>(&Ex) || dynamic_cast<const EkvDrawingMLFmlaException*>(&Ex) ||
      dynamic_cast<const EkvDrawingMLValException*>(&Ex) || dynamic_cast<const EDOMParseError*>(&Ex) ||
      dynamic_cast<const EVariantError*>(&Ex) || dynamic_cast<const EConvertError*>(&Ex))
    return true;
  const String M = Ex.Message();
  return M == u"Invalid geometry." || M == u"Nested paths are not valid" ||
         M == u"Invalid geometry: ArcTo cannot begin a path.";
}

template <typename F>
void Try(F&& Body, const String& Text) {
  try {
    Body();
  } catch (const Exception& Ex) {
    if (!ExpectedError(Ex))
      ADD_FAILURE() << UTF16ToUTF8(String(Ex.ClassName())) << ": " << UTF16ToUTF8(Ex.Message()) << "\n"
                    << UTF16ToUTF8(Text);
  }
}

// Every edit on a shape loaded from Text, as the editor would run them one after the other.
void EditEverything(const String& Text) {
  Ref<IkvShape> S;
  Try([&] { S = ShapeFromXMLText(Text); }, Text);
  if (!S || !Supports<IkvShapeDrawingMLSupport>(S)) return;
  Try([&] { NewShapePolygonWrap(S); }, Text);
  Try(
      [&] {
        TEditedShape E(S, false);
        TkvShapeDMLUserEdit::PenEditPathSegmentCount(S);
        Try([&] { PrepareShapeForPointEdit(S, E.T); }, Text);
        E.Draw();
        for (const TPointF& P : {TPointF(10, 10), TPointF(60, 12), TPointF(110, 60)}) {
          Try([&] { TkvShapeDMLUserEdit::CanAddPointToPath(S, P.X, P.Y, E.T); }, Text);
          Try([&] { TkvShapeDMLUserEdit::AddPointToPath(S, P.X, P.Y, E.T); }, Text);
          E.Draw();
        }
        if (auto Inside = Supports<IkvShapeInsideAdjustHandles>(E.T)->InsideAdjustHandles())
          if (Inside->GetHandleCount() > 0) {
            Try([&] { TkvShapeDMLUserEdit::DeletePointForHandle(S, Inside->GetHandle(0), E.T); }, Text);
            E.Draw();
          }
        Try([&] { TkvShapeDMLUserEdit::PenAddNewPointToPath(S, E.T); }, Text);
        Try([&] { TkvShapeDMLUserEdit::PenAddNewPath(S, 40, 40, E.T); }, Text);
        E.Draw();
        Try([&] { TkvShapeDMLUserEdit::PenAddNewPointToPath(S, E.T); }, Text);
        E.Draw();
        TkvShapeDMLUserEdit::PenEditPathSegmentCount(S);
        Try([&] { TkvShapeDMLUserEdit::PenFinishPath(S, E.T, true, spfsNorm); }, Text);
        Try([&] { TkvShapeDMLUserEdit::PenCancelPath(S, E.T); }, Text);
        E.Draw();
        NewShapePolygonWrap(S);
      },
      Text);
}

TEST(ShapeUserEdit, MutatedShapeTextNeverBreaksTheEdits) {
  shapetest::LoadPresets();
  TEditedShape Pen(Square());
  TkvShapeDMLUserEdit::PenAddNewPath(Pen.Shape, 30, 30, Pen.T);
  Pen.Draw();
  Pen.T->MoveHandleXY(Pen.Pen(), 70, 40);
  TkvShapeDMLUserEdit::PenAddNewPointToPath(Pen.Shape, Pen.T);
  TEditedShape Star(CreatePresetShape(u"star5", false));
  const String Seeds[] = {
      ShapeToXMLText(Square()),
      ShapeToXMLText(Pen.Shape),
      ShapeToXMLText(Star.Shape),
      ShapeToXMLText(CreatePresetShape(u"wedgeRoundRectCallout", true)),
  };
  std::mt19937 Rng(20261229);
  const String Alphabet = u"<>/\"= -09.aAxyw";
  for (const String& Seed : Seeds) {
    EditEverything(Seed);
    for (int32_t Round = 0; Round < 60; ++Round) {
      String Text = Seed;
      const size_t At = std::uniform_int_distribution<size_t>(0, Text.size() - 1)(Rng);
      switch (Round % 4) {
        case 0:  // truncated
          Text.resize(At);
          break;
        case 1:  // one character replaced
          Text[At] = Alphabet[Rng() % Alphabet.size()];
          break;
        case 2:  // a run taken out
          Text.erase(At, std::min<size_t>(Text.size() - At, 1 + Rng() % 40));
          break;
        default:  // a number made huge, negative or not a number
          if (size_t Q = Text.find(u"=\"", At); Q != String::npos) {
            static const char16_t* const Values[] = {u"99999999999999999999", u"-7", u"1e38", u"nan", u"0"};
            Text.insert(Q + 2, Values[Rng() % 5]);
          }
          break;
      }
      EditEverything(Text);
    }
  }
}

}  // namespace
