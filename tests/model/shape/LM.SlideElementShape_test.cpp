// Shape elements on the real preset file, AGG and a GL context on llvmpipe: how the stored
// text becomes a shape (presets, the XML container, the placeholder of bad text), storage,
// the stroke, the outline and mask textures, hit tests, and the model's shape steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "KV.DataSet.h"
#include "KV.Shape.Container.h"
#include "KV.Shape.DrawingML.PaintStyle.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.SVG.h"
#include "LM.PresentationsLoaderOps.h"
#include "ShapeElementSupport.h"
#include "System.Classes.h"

namespace {

using shapetest::Near;
using shapetest::TShapeStage;

// The loader's row sets in presentation mode: the resource row and the kind's row.
struct TRows {
  std::unique_ptr<TkvDataSet> Base = std::make_unique<TkvDataSet>();
  std::unique_ptr<TkvDataSet> Kind = std::make_unique<TkvDataSet>();
  TRows() {
    Base->AddRecord();
    Kind->AddRecord();
  }
  std::vector<TkvDataSet*> All() const { return {Base.get(), Kind.get()}; }
};

Ref<IkvShapeDrawingML> DrawingMLOf(const Ref<IkvShape>& Shape) {
  auto* S = dynamic_cast<IkvShapeDrawingMLSupport*>(Shape.get());
  return S ? S->GetDrawingML() : nullptr;
}

String PresetMark(const Ref<IkvShape>& Shape) {
  const Ref<IkvShapeDrawingML> ML = DrawingMLOf(Shape);
  if (!ML || !ML->IsCustomGeometry()) return u"(not custom geometry)";
  return VarToStr(ML->GetShapeNode()->Attributes(u"kvmlFromDMLPreset"));
}

// The placeholder: custom geometry of three unfilled 1 x 1 paths, stroked red 1.0 wide.
void ExpectPlaceholder(const Ref<IkvShape>& Shape) {
  const Ref<IkvShapeDrawingML> ML = DrawingMLOf(Shape);
  ASSERT_TRUE(ML);
  const IXMLNodeRef Paths = ML->GetCustGeomPathLstNode(false);
  ASSERT_TRUE(Paths);
  int32_t Count = 0;
  for (int32_t I = 0; I < Paths->ChildNodes()->Count(); ++I) {
    const IXMLNodeRef Path = Paths->ChildNodes()->Nodes(I);
    if (Path->NodeType() != ntElement) continue;
    ++Count;
    EXPECT_EQ(VarToStr(Path->Attributes(u"fill")), u"none");
    EXPECT_EQ(VarToStr(Path->Attributes(u"w")), u"1");
  }
  EXPECT_EQ(Count, 3);
  const Ref<IkvShapePaintStyle> Style = GetShapePaintStyle(Shape);
  ASSERT_TRUE(Style);
  EXPECT_EQ(Style->GetStrokeColor()->GetAlphaColor(), 0xFFFF0000u);
  EXPECT_EQ(Style->GetStrokeSize(), 1.0f);
}

}  // namespace

// The text roads: a bare name is a preset copied as custom geometry; "<?xml" and "<xml>" on
// the first five characters in any case are the XML container; everything that cannot give a
// valid shape shows the placeholder with a message, and the element stays usable.
TEST(ShapeData, EveryTextGivesAShapeOrThePlaceholderWithItsMessage) {
  TShapeStage Stage;
  const String StarXML = PresetShapeXMLCached(u"star5");
  ASSERT_EQ(LowerCase(StarXML.substr(0, 5)), u"<?xml");
  const String Body = StarXML.substr(StarXML.find(u"?>") + 2);
  const String NoPreset = u"Preset geometry for shape named \"noSuchShape\" does not exist.";
  struct TCase {
    const char* Name;
    String Text;
    String Mark;   // empty: the placeholder
    String Error;  // for the placeholder: the message, or "xml" for one of the XML parser
  } Cases[] = {
      {"preset name", u"star5", u"star5", u""},
      {"default", TkvShapeResource::GetDefaultShapeData(), u"defaultRect", u""},
      {"container", StarXML, u"star5", u""},
      {"container without declaration", Body.substr(Body.find(u"<xml>")), u"star5", u""},
      // Told as XML on five characters in any case: the parser then judges the text.
      {"declaration in upper case", u"<?XML" + StarXML.substr(5), u"", u"xml"},
      {"root in mixed case", u"<XmL>" + Body.substr(Body.find(u"<xml>") + 5), u"", u"xml"},
      {"no text", u"", u"", u"No shape data."},
      {"unknown preset", u"noSuchShape", u"", NoPreset},
      {"blank before the tag is a name", u" " + StarXML, u"", u"*"},
      {"cut short", StarXML.substr(0, StarXML.size() / 2), u"", u"xml"},
      {"container without a shape", u"<xml></xml>", u"", u"*"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvSlideElement* E = Stage.AddShape(C.Text);
    TkvShapeResourceData* D = TShapeStage::DataOf(E);
    ASSERT_NE(D, nullptr);
    const Ref<IkvShape> Shape = D->Shape();
    ASSERT_TRUE(Shape);
    if (!C.Mark.empty()) {
      EXPECT_EQ(PresetMark(Shape), C.Mark);
      EXPECT_EQ(D->ShapeError(), u"");
    } else {
      ExpectPlaceholder(Shape);
      const String Error = D->ShapeError();
      if (C.Error == u"*") {
        EXPECT_FALSE(Error.empty());
        EXPECT_EQ(Error.find(u"(line "), String::npos) << "not read as XML";
      } else if (C.Error == u"xml") {
        EXPECT_NE(Error.find(u"(line "), String::npos) << UTF16ToUTF8(Error);
      } else {
        EXPECT_EQ(Error, C.Error);
      }
    }
    EXPECT_TRUE(Stage.Prepare(E)) << "the element stays usable";
    EXPECT_TRUE(D->Texture());
    EXPECT_EQ(TShapeStage::ShapeOf(E)->ShapeData(), C.Text) << "nothing is written back";
  }
}

// Reading a presentation row: an empty "shape_data" is the default rectangle, which is not
// written back while untouched; other text is written back as read; library rows read and
// write nothing.
TEST(ShapeData, StorageKeepsTheTextAndLeavesTheUntouchedDefaultUnwritten) {
  TShapeStage Stage;
  const String StarXML = PresetShapeXMLCached(u"star5");
  struct TCase {
    const char* Name;
    bool Null;
    String Stored;
    String Read;
    bool Written;
  } Cases[] = {
      {"null", true, u"", TkvShapeResource::GetDefaultShapeData(), false},
      {"empty", false, u"", TkvShapeResource::GetDefaultShapeData(), false},
      {"star", false, StarXML, StarXML, true},
      {"bare preset name", false, u"star5", u"star5", true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvSlideElement* E = Stage.AddShape(u"");
    TkvShapeResource* R = TShapeStage::ShapeOf(E);
    TRows In;
    if (!C.Null) In.Kind->AddField(u"shape_data", dtStr)->SetAsString(C.Stored);
    R->Assign(nullptr, In.All(), false, nullptr, u"", u"");
    EXPECT_EQ(R->ShapeData(), C.Read);
    EXPECT_EQ(TShapeStage::DataOf(E)->ShapeError(), u"") << "the new text reached the data";
    TRows Out;
    R->AssignTo(Out.All(), false, nullptr, nullptr);
    TkvField* F = Out.Kind->FindField(u"shape_data");
    EXPECT_EQ(F != nullptr, C.Written);
    if (F != nullptr) {
      EXPECT_EQ(F->AsString(), C.Stored);
    }
  }
  // The untouched default takes the solid mask: no mask texture is made.
  TkvSlideElement* Default = Stage.AddShape(TkvShapeResource::GetDefaultShapeData());
  ASSERT_TRUE(Stage.Prepare(Default));
  EXPECT_TRUE(TShapeStage::DataOf(Default)->SolidMask());
  EXPECT_FALSE(TShapeStage::DataOf(Default)->MaskTexture());
  // Library rows: nothing read, nothing written.
  TkvShapeResource* R = TShapeStage::ShapeOf(Default);
  TRows Library;
  Library.Base->AddField(u"shape_data", dtStr)->SetAsString(u"star5");
  Library.Kind->AddField(u"shape_data", dtStr)->SetAsString(u"star5");
  R->Assign(nullptr, Library.All(), true, nullptr, u"", u"");
  EXPECT_EQ(R->ShapeData(), TkvShapeResource::GetDefaultShapeData());
  TRows Out;
  R->AssignTo(Out.All(), true, nullptr, nullptr);
  EXPECT_EQ(Out.Base->FieldCount() + Out.Kind->FieldCount(), 0);
}

// The stroke: the defaults before there is data, the element's border copied in by the
// prepare pass, and the join setting the paint style's join and cap.
TEST(ShapeData, StrokeDefaultsBorderCopyAndJoinTable) {
  TkvShapeResource Alone;
  EXPECT_TRUE(Alone.StrokeEnabled());
  EXPECT_EQ(Alone.StrokeColor(), 0xFF202020u);
  EXPECT_EQ(Alone.StrokeSize(), 2.0f);
  EXPECT_EQ(Alone.StrokeJoin(), ebjRound);

  TShapeStage Stage;
  TkvSlideElement* E = Stage.AddShape(u"star5");
  TkvShapeResource* R = TShapeStage::ShapeOf(E);
  E->SetBorder(ebLine);
  E->SetBorderColor(0x0000FF);  // GDI red
  E->SetBorderSize(3);
  ASSERT_TRUE(Stage.Prepare(E));
  EXPECT_TRUE(R->StrokeEnabled());
  EXPECT_EQ(R->StrokeColor(), 0xFFFF0000u);
  EXPECT_EQ(R->StrokeSize(), 3.0f * E->WindowScale());
  E->SetBorder(ebNone);
  ASSERT_TRUE(Stage.Prepare(E));
  EXPECT_FALSE(R->StrokeEnabled());

  const struct {
    TkvElementBorderJoin Join;
    TkvShapePaintLineJoin LineJoin;
    TkvShapePaintLineCap Cap;
  } Joins[] = {{ebjMitter, sljMiter, slcSquare}, {ebjBevel, sljBevel, slcButt}, {ebjRound, sljRound, slcRound}};
  for (const auto& J : Joins) {
    SCOPED_TRACE(int(J.Join));
    R->SetStrokeJoin(J.Join);
    EXPECT_EQ(R->StrokeJoin(), J.Join);
    const Ref<IkvShapePaintStyle> Style = GetShapePaintStyle(TShapeStage::DataOf(E)->Shape());
    ASSERT_TRUE(Style);
    EXPECT_EQ(Style->GetLineJoin(), J.LineJoin);
    EXPECT_EQ(Style->GetLineCap(), J.Cap);
  }
}

// Hashes: the text goes into the resource hash, the uid into the data hash, so that two
// elements of equal shapes never share data.
TEST(ShapeData, HashesFollowTheTextAndTheUid) {
  TkvShapeResource A, B;
  A.SetUID(u"a");
  B.SetUID(u"b");
  A.SetShapeData(u"star5");
  B.SetShapeData(u"star5");
  EXPECT_NE(A.DataHash(), B.DataHash());
  const uint32_t Before = A.ResourceHash();
  A.SetShapeData(u"star6");
  EXPECT_NE(A.ResourceHash(), Before);
  A.SetShapeData(u"star5");
  EXPECT_EQ(A.ResourceHash(), Before);
  TkvShapeResource Empty;
  Empty.SetUID(u"a");
  EXPECT_NE(Empty.ResourceHash(), Before);
}

// A star's outline and LA mask at 0 and 30 degrees, read back through the GL context: the mask
// covers the star's centre and leaves its box's corners, the outline draws the stroke colour on
// the star's top point and nothing at the centre. The default rectangle and the placeholder
// are drawn for a person to look at.
TEST(ShapePixels, TheStarsOutlineAndMaskAtZeroAndThirtyDegrees) {
  TShapeStage Stage;
  TkvVectorRectF Unturned;
  for (int32_t Rotation : {0, 30}) {
    SCOPED_TRACE(Rotation);
    TkvSlideElement* E = Stage.AddShape(u"star5");
    E->SetRotation(Rotation);
    E->SetBorder(ebLine);
    E->SetBorderColor(0x00FF00);  // GDI green
    E->SetBorderSize(4);
    ASSERT_TRUE(Stage.Prepare(E));
    TkvShapeResourceData* D = TShapeStage::DataOf(E);
    ASSERT_FALSE(D->SolidMask());
    const Ref<IkvTexture> Mask = D->MaskTexture(), Outline = D->Texture();
    ASSERT_TRUE(Mask);
    ASSERT_TRUE(Outline);
    const TkvVectorRectF Fill = D->VectorCordsFillRotated(E, Rotation);
    const TkvVectorRectF Paint = D->GetPaintRect(E);
    const TkvVectorRectF Screen = E->ScreenDims();
    const TPointF C = Screen.CenterPoint();
    // The mask is placed over the render's raster rectangle, as the painter places it.
    const std::vector<uint32_t> MaskPx = Stage.Draw({{Mask, Paint}});
    EXPECT_TRUE(Near(TShapeStage::At(MaskPx, int32_t(C.X), int32_t(C.Y) + 10), 0xFFFFFFFF, 8));
    EXPECT_TRUE(Near(TShapeStage::At(MaskPx, int32_t(Paint.Left) + 2, int32_t(Paint.GetBottom()) - 2), 0xFF000000, 8));
    EXPECT_GT(Fill.Width, 0.8f * Screen.Width);
    const std::vector<uint32_t> OutlinePx = Stage.Draw({{Outline, Paint}});
    EXPECT_TRUE(Near(TShapeStage::At(OutlinePx, int32_t(C.X), int32_t(C.Y)), 0xFF000000, 8))
        << "the fill is the mask's";
    if (Rotation == 0) {
      // The top point of the star carries the stroke.
      const int32_t TY = int32_t(Screen.Top) + 2;
      EXPECT_TRUE(Near(TShapeStage::At(OutlinePx, int32_t(C.X), TY), 0xFF00FF00, 40))
          << std::hex << TShapeStage::At(OutlinePx, int32_t(C.X), TY);
      Unturned = Paint;
    } else {
      // Turned, the render's box is no longer the unturned one, and still holds the centre.
      EXPECT_FALSE(Paint.Width == Unturned.Width && Paint.Height == Unturned.Height);
      EXPECT_TRUE(Paint.Contains(C));
      shapetest::SavePng(Stage.Draw({{Mask, Paint}, {Outline, Paint}}), TShapeStage::W, TShapeStage::H,
                         "shape-star-30.png");
    }
  }
  // The default rectangle: its outline beside the element's solid rectangle that masks it.
  TkvSlideElement* Default = Stage.AddShape(TkvShapeResource::GetDefaultShapeData(), 0.05f, 0.25f, 0.4f, 0.5f);
  Default->SetBorder(ebLine);
  Default->SetBorderColor(0xFFFFFF);
  Default->SetBorderSize(4);
  ASSERT_TRUE(Stage.Prepare(Default));
  TkvShapeResourceData* D = TShapeStage::DataOf(Default);
  const std::vector<uint32_t> DefaultPx = Stage.Draw({{D->Texture(), D->GetPaintRect(Default)}});
  const TkvVectorRectF Screen = Default->ScreenDims();
  EXPECT_TRUE(Near(TShapeStage::At(DefaultPx, int32_t(Screen.Left), int32_t(Screen.CenterPoint().Y)), 0xFFFFFFFF, 8));
  EXPECT_TRUE(Near(TShapeStage::At(DefaultPx, int32_t(Screen.CenterPoint().X), int32_t(Screen.CenterPoint().Y)),
                   0xFF000000, 8));
  shapetest::SavePng(DefaultPx, TShapeStage::W, TShapeStage::H, "shape-default.png");
  // The placeholder: a red box with both diagonals at the element's size.
  TkvSlideElement* Bad = Stage.AddShape(u"noSuchShape");
  Bad->SetBorder(ebLine);
  ASSERT_TRUE(Stage.Prepare(Bad));
  TkvShapeResourceData* B = TShapeStage::DataOf(Bad);
  const std::vector<uint32_t> BadPx = Stage.Draw({{B->Texture(), B->GetPaintRect(Bad)}});
  const TkvVectorRectF BS = Bad->ScreenDims();
  const TPointF BC = BS.CenterPoint();
  EXPECT_GT((TShapeStage::At(BadPx, int32_t(BC.X), int32_t(BC.Y)) >> 16) & 0xFF, 0x80u) << "the diagonals cross";
  EXPECT_TRUE(Near(TShapeStage::At(BadPx, int32_t(BC.X), int32_t(BS.Top) + int32_t(BS.Height / 4)), 0xFF000000, 8));
  shapetest::SavePng(BadPx, TShapeStage::W, TShapeStage::H, "shape-placeholder.png");
}

// Hit tests relative to the element's whole-pixel top left. In the editor a shape without
// border and fill gets a white one-pixel outline that can be hit; elsewhere only the fill
// hits. A stroke is tested at least 4.0 wide under the pointer and 6.0 for the rubber band.
TEST(ShapeHits, TheOutlineHitsInTheEditorAndTheStrokeHasAMinimumWidth) {
  struct TCase {
    const char* Name;
    TkvPresentationDisplayMode Mode;
    bool Border;
    float Outside;  // pixels left of the left edge, at half height
    bool Hit;
  } Cases[] = {
      {"editor, no border: the thin outline hits", dmEdit, false, 1.5f, true},
      {"editor, no border: beyond the minimum", dmEdit, false, 4.0f, false},
      {"live, no border: only the fill hits", dmLive, false, 1.5f, false},
      {"editor, 2-pixel border: 4.0 under the pointer", dmEdit, true, 2.5f, true},
      {"editor, 2-pixel border: beyond it", dmEdit, true, 5.0f, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TShapeStage Stage(C.Mode);
    TkvSlideElement* E = Stage.AddShape(TkvShapeResource::GetDefaultShapeData());
    if (C.Border) {
      E->SetBorder(ebLine);
      E->SetBorderSize(2);
    }
    ASSERT_TRUE(Stage.Prepare(E));
    TkvShapeResourceData* D = TShapeStage::DataOf(E);
    const TkvVectorRectF S = E->ScreenDims();
    const float X0 = S.Left - std::floor(S.Left), Y0 = S.Top - std::floor(S.Top);
    EXPECT_TRUE(D->MouseOver(TPointF(X0 + S.Width / 2, Y0 + S.Height / 2))) << "the fill hits";
    EXPECT_EQ(D->MouseOver(TPointF(X0 - C.Outside, Y0 + S.Height / 2)), C.Hit);
    EXPECT_EQ(TShapeStage::ShapeOf(E)->StrokeEnabled(), C.Border || C.Mode == dmEdit);
  }
  // The rubber band: a 2-pixel outline is met by a small rectangle within 6.0 of it, not by
  // one beyond.
  TShapeStage Stage(dmEdit);
  TkvSlideElement* E = Stage.AddShape(TkvShapeResource::GetDefaultShapeData());
  E->SetBorder(ebLine);
  E->SetBorderSize(2);
  ASSERT_TRUE(Stage.Prepare(E));
  TkvShapeResourceData* D = TShapeStage::DataOf(E);
  const TkvVectorRectF S = E->ScreenDims();
  const float X0 = S.Left - std::floor(S.Left), Y0 = S.Top - std::floor(S.Top) + S.Height / 2;
  EXPECT_TRUE(D->MouseOver(TRectF(X0 - 5.5f, Y0, X0 - 5.0f, Y0 + 1)));
  EXPECT_FALSE(D->MouseOver(TRectF(X0 - 8.0f, Y0, X0 - 7.0f, Y0 + 1)));
}

// The model's steps: new elements of the types that carry a shape get one default rectangle
// (a second call none); the outer box of a shape element is its outline's; a callout is hit
// over its tail beyond the box and missed beside it.
TEST(ShapeModel, DefaultShapesOuterBoxAndTheHitBeyondTheBox) {
  TShapeStage Stage(dmEdit);
  const struct {
    TkvSlideElementType Type;
    bool Carries;
  } Types[] = {{etText, true},   {etImage, true}, {etVideo, true},      {etComment, true},
               {etAudio, false}, {etWeb, false},  {etPowerPoint, false}};
  for (const auto& T : Types) {
    SCOPED_TRACE(int(T.Type));
    TkvSlideElement* E = Stage.S->CreateElement(T.Type, -1);
    ASSERT_EQ(E->HasShape(), T.Carries);
    if (!T.Carries) continue;
    TkvShapeResource* R = TShapeStage::ShapeOf(E);
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(R->ShapeData(), TkvShapeResource::GetDefaultShapeData());
    E->AddDefaultShapeIfNeeded();
    EXPECT_EQ(TShapeStage::ShapeOf(E), R) << "a second call adds none";
  }

  TkvSlideElement* Callout = Stage.AddShape(u"wedgeRectCallout", 0.3f, 0.2f, 0.4f, 0.4f);
  Callout->SetBorder(ebLine);
  Callout->SetBorderSize(2);
  ASSERT_TRUE(Stage.Prepare(Callout));
  const TkvVectorRectF S = Callout->ScreenDims();
  const TkvVectorRectF Outer = Callout->ScreenOuterDims();
  EXPECT_GT(Outer.GetBottom(), S.GetBottom() + 0.1f * S.Height) << "the tail reaches below the box";
  EXPECT_LE(Outer.Left, S.Left);
  // The tail's tip of the default callout lies at (w/2 - 0.208 w, 1.125 h).
  const float TipX = S.Left + S.Width * (0.5f - 0.20833f), TipY = S.Top + S.Height * 1.11f;
  EXPECT_TRUE(Callout->IntersectsWith(TRectF(TipX - 1, TipY - 1, TipX + 1, TipY + 1)));
  EXPECT_FALSE(Callout->IntersectsWith(TRectF(S.GetRight() - 20, TipY - 1, S.GetRight() - 18, TipY + 1)));
}

// Damaged "shape_data" from packages: every truncation and a run of byte mutations of an XML
// shape, an SVG shape and a preset name gives a shape or the placeholder with a message, and
// the element still prepares. Under the sanitizers the loop also shows nothing leaks.
TEST(ShapeData, TruncatedAndMutatedTextNeverFailsTheElement) {
  TShapeStage Stage;
  const std::string SVG =
      "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
      "<rect x='2' y='2' width='36' height='16' fill='#ff0000'/></svg>";
  TBytesStream Stream(TBytes(SVG.begin(), SVG.end()));
  const String SVGText = ShapeToXMLText(NewSVGShape(Stream));
  ASSERT_NE(SVGText.find(u"SVGShape"), String::npos);
  const String Sources[] = {PresetShapeXMLCached(u"wedgeRectCallout"), SVGText, u"star5"};
  TkvSlideElement* E = Stage.AddShape(u"star5", 0.4f, 0.4f, 0.2f, 0.2f);
  TkvShapeResource* R = TShapeStage::ShapeOf(E);
  TkvShapeResourceData* D = TShapeStage::DataOf(E);
  int32_t Round = 0;
  auto Check = [&](const String& Text) {
    R->SetShapeData(Text);
    const Ref<IkvShape> Shape = D->Shape();
    ASSERT_TRUE(Shape);
    // Every 16th text is also prepared: the render of what was read.
    if (++Round % 16 == 0) {
      EXPECT_TRUE(Stage.Prepare(E));
    }
  };
  for (const String& Source : Sources) {
    SCOPED_TRACE(UTF16ToUTF8(Source.substr(0, 40)));
    const size_t Step = std::max<size_t>(1, Source.size() / 97);
    for (size_t N = 0; N < Source.size(); N += Step) Check(Source.substr(0, N));
    const char16_t Bytes[] = {u'<', u'>', u'"', u'&', u'0', u'-', u'\0', u'\xFFFF'};
    for (size_t I = 0; I < Source.size(); I += Step)
      for (char16_t B : Bytes) {
        String Mutated = Source;
        Mutated[I] = B;
        Check(Mutated);
      }
  }
  // Whatever came before, a good text reads again.
  R->SetShapeData(u"star5");
  EXPECT_EQ(D->ShapeError(), u"");
  EXPECT_TRUE(Stage.Prepare(E));
}

// The slide's paint: an element filled blue inside a star shows the fill only inside the
// star's mask; the corners of its box stay the slide's background, the centre is blue.
TEST(ShapeModel, AFillInAStarPaintsOnlyInsideItsMask) {
  TShapeStage Stage;
  TkvSlideElement* Background = Stage.S->FindElementByUID(u"BACKGROUND");
  ASSERT_NE(Background, nullptr);
  ASSERT_NE(TkvPresentationsLoaderOps::SetElementColor(Background, 0x000000, true, false), nullptr);
  TkvSlideElement* E = Stage.AddShape(u"star5", 0.25f, 0.25f, 0.5f, 0.5f, etImage);
  ASSERT_NE(TkvPresentationsLoaderOps::SetElementColor(E, 0xFF0000, true, false), nullptr);  // GDI blue
  Stage.S->UnPrepared();
  Stage.S->InitResourceData();
  Stage.S->AquireResourceData();
  Stage.S->PrepareSlide(false);
  ASSERT_TRUE(E->ShapeMaskTexture());
  const std::vector<uint32_t> Px =
      Stage.Renderer.Render(TShapeStage::W, TShapeStage::H, 0xFF000000, [&] { Stage.S->Paint(false, 0); });
  Stage.S->ReleaseResourceData();
  shapetest::SavePng(Px, TShapeStage::W, TShapeStage::H, "shape-fill-in-star.png");
  const TkvVectorRectF S = E->ScreenDims();
  const TPointF C = S.CenterPoint();
  EXPECT_TRUE(Near(TShapeStage::At(Px, int32_t(C.X), int32_t(C.Y)), 0xFF0000FF, 8))
      << std::hex << TShapeStage::At(Px, int32_t(C.X), int32_t(C.Y));
  for (const TPointF& Corner : {TPointF(S.Left + 4, S.Top + 4), TPointF(S.GetRight() - 4, S.GetBottom() - 4),
                                TPointF(S.Left + 4, S.GetBottom() - 4)})
    EXPECT_TRUE(Near(TShapeStage::At(Px, int32_t(Corner.X), int32_t(Corner.Y)), 0xFF000000, 8))
        << Corner.X << ", " << Corner.Y << ": " << std::hex
        << TShapeStage::At(Px, int32_t(Corner.X), int32_t(Corner.Y));
}

// Text wraps in a shape's own polygons: a star leaves its corners free, the default rectangle
// gives the whole box.
TEST(ShapeModel, TextWrapsInTheStarsPolygonAndElsewhereInTheBox) {
  TShapeStage Stage;
  TkvSlideElement* Star = Stage.AddShape(u"star5");
  Ref<IkvPolygonWrap> Wrap;
  TPointF Centre;
  Star->GetPolygonWrapping(Wrap, Centre);
  ASSERT_TRUE(Wrap);
  ASSERT_TRUE(Wrap->GetValid());
  ASSERT_FALSE(Wrap->GetPolygons().empty());
  EXPECT_GT(Wrap->GetPolygons()[0].size(), 5u) << "the star's outline, not a box";
  const TRectF B = Wrap->GetBounds();
  const TPointF Mid(B.Left + B.Width() / 2, B.Top + B.Height() * 0.55f);
  EXPECT_TRUE(Wrap->IsPtInPolygons(Mid, 0));
  EXPECT_FALSE(Wrap->IsPtInPolygons(TPointF(B.Left + 2, B.Top + 2), 0)) << "a star leaves its corners free";
  EXPECT_FALSE(Wrap->IsPtInPolygons(TPointF(B.Left + 2, B.Bottom - 2), 0));
  EXPECT_TRUE(Star->GetPolygonWrappingBlendedRotation(0)->GetValid());

  // An element with the default rectangle wraps in its whole box (target units).
  TkvSlideElement* Plain = Stage.S->CreateElement(etImage, -1);
  Plain->SetPositionLow(0.1f, 0.1f, 0.5f, 0.25f);
  ASSERT_TRUE(Plain->HasShape());
  Plain->GetPolygonWrapping(Wrap, Centre);
  ASSERT_TRUE(Wrap);
  const TRectF Box = Wrap->GetBounds();
  EXPECT_NEAR(Box.Width(), 320, 1);
  EXPECT_NEAR(Box.Height(), 90, 1);
  EXPECT_TRUE(Wrap->IsPtInPolygons(TPointF(2, 2), 0)) << "the corners are free for text";
  EXPECT_TRUE(Wrap->IsPtInPolygons(TPointF(318, 88), 0));
}

// A rotated render that the output's clip cut is prepared again when the clipping changes;
// one that was not cut stays prepared.
TEST(ShapeData, AClippedRotatedRenderIsPreparedAgainOnAClippingChange) {
  TShapeStage Stage;
  for (bool Clipped : {true, false}) {
    SCOPED_TRACE(Clipped);
    TkvSlideElement* E = Stage.AddShape(u"star5", Clipped ? 0.8f : 0.3f, 0.3f, 0.4f, 0.4f);
    E->SetRotation(30);
    ASSERT_TRUE(Stage.Prepare(E));
    TkvShapeResource* R = TShapeStage::ShapeOf(E);
    EXPECT_EQ(TShapeStage::DataOf(E)->LastRenderRectWasClipped(), Clipped);
    R->SetPrepared(true);
    R->UpdateClipping();
    EXPECT_EQ(R->Prepared(), !Clipped);
  }
}

// An element without a line border has no outline to draw: its outline texture is a clear
// pixel instead of an empty picture of the whole render, and it still draws nothing. A line
// border set later makes it prepare and draw the outline; taking the border off clears it
// again. The placeholder keeps its own red stroke without a border.
TEST(ShapeData, AnOutlineThatDrawsNothingIsNotRenderedAndComesBackWithABorder) {
  TShapeStage Stage;
  auto Lit = [](const std::vector<uint32_t>& Px) {
    return std::count_if(Px.begin(), Px.end(), [](uint32_t C) { return (C & 0xFFFFFF) != 0; });
  };
  TkvSlideElement* E = Stage.AddShape(u"star5");
  TkvShapeResourceData* D = TShapeStage::DataOf(E);
  struct TStep {
    const char* Name;
    TkvElementBorder Border;
    bool Draws;
  } Steps[] = {{"no border", ebNone, false}, {"line border", ebLine, true}, {"no border again", ebNone, false}};
  for (const TStep& St : Steps) {
    SCOPED_TRACE(St.Name);
    E->SetBorder(St.Border);
    E->SetBorderColor(0xFFFFFF);
    E->SetBorderSize(4);
    ASSERT_TRUE(Stage.Prepare(E));
    const Ref<IkvTexture> Outline = D->Texture();
    ASSERT_TRUE(Outline);
    EXPECT_TRUE(D->MaskTexture()) << "the fill's mask is made either way";
    const std::vector<uint32_t> Px = Stage.Draw({{Outline, D->GetPaintRect(E)}});
    if (St.Draws) {
      EXPECT_GT(Outline->GetWidth(), 1u);
      EXPECT_GT(Lit(Px), 100);
    } else {
      EXPECT_EQ(Outline->GetWidth(), 1u);
      EXPECT_EQ(Outline->GetHeight(), 1u);
      EXPECT_EQ(Lit(Px), 0);
    }
  }
  TkvSlideElement* Bad = Stage.AddShape(u"noSuchShape");
  Bad->SetBorder(ebNone);
  ASSERT_TRUE(Stage.Prepare(Bad));
  TkvShapeResourceData* B = TShapeStage::DataOf(Bad);
  EXPECT_GT(Lit(Stage.Draw({{B->Texture(), B->GetPaintRect(Bad)}})), 100) << "the placeholder's own stroke";
}
