/*
 * Checks how a paint style derives a fill colour for each fill mode, how fill modes convert to and
 * from text, and how the built-in and registered default styles behave. Colours are compared as
 * RGBA tuples, error texts through a small catching wrapper. The registered default outlives the
 * test that sets it, so that test clears it again with null.
 */
#include "KV.Shape.DrawingML.PaintStyle.h"

#include <gtest/gtest.h>

#include <tuple>

#include "KV.Shape.Color.h"
#include "KV.Shape.DrawingML.Utils.h"

namespace {

std::tuple<int32_t, int32_t, int32_t, int32_t> RGBA(const Ref<IkvShapeColor>& C) {
  int32_t R, G, B, A;
  C->GetRGBA(R, G, B, A);
  return {R, G, B, A};
}

// Another exception type escapes and fails the test, and the fixed text for a normal return makes
// a missing throw show up as a mismatch.
template <typename F>
String Message(F&& Fn) {
  try {
    Fn();
  } catch (const EkvDrawingMLException& E) {
    return E.Message();
  }
  return u"no exception";
}

TEST(ShapePaintStyle, FillModeLightness) {
  // Darken multiplies lightness by 0.8 on a 0 to 240 scale: white drops from 240 to 192, and 0.8 ×
  // 255 gives 204. Alpha 200 is carried through except by spfsClear.
  struct {
    int32_t R, G, B;
    TkvShapePaintFillStyle Mode;
    std::tuple<int32_t, int32_t, int32_t, int32_t> Expected;
  } Cases[] = {
      {255, 255, 255, spfsLighten, {255, 255, 255, 200}},  // lightness 288 is capped
      {255, 255, 255, spfsDarken, {204, 204, 204, 200}},   // lightness 192
      {135, 206, 235, spfsDarken, {73, 179, 224, 200}},
      {135, 206, 235, spfsNorm, {135, 206, 235, 200}},
      {135, 206, 235, TkvShapePaintFillStyle(9), {135, 206, 235, 200}},  // unknown: factor 1
      {135, 206, 235, spfsClear, {0, 0, 0, 0}},
  };
  Ref<IkvShapePaintStyle> S(new TkvShapeDrawingMLPaintStyle());
  for (const auto& C : Cases) {
    SCOPED_TRACE(int(C.Mode));
    Ref<IkvShapeColor> Fill = ShapeColorRGBA(C.R, C.G, C.B, 200);
    S->SetFillColor(Fill);
    Ref<IkvShapeColor> Got = S->GetFillColor(C.Mode);
    EXPECT_EQ(RGBA(Got), C.Expected);
    // This holds for spfsNorm too, where the values are equal, so changing the result cannot alter
    // the stored fill.
    EXPECT_NE(Got.get(), Fill.get()) << "a new colour every time";
    EXPECT_EQ(S->GetFillColor().get(), Fill.get());
  }
  EXPECT_TRUE(S->GetFillColor(spfsClear)->GetIsClear());
}

TEST(ShapePaintStyle, FillModeTexts) {
  const char16_t* Texts[] = {u"none", u"darken", u"darkenLess", u"norm", u"lightenLess", u"lighten"};
  // The array follows the enum's numeric order, so darken is 1 and lighten is 5.
  for (int32_t I = 0; I < 6; ++I) {
    EXPECT_EQ(FillModeFromString(Texts[I]), TkvShapePaintFillStyle(I));
    EXPECT_EQ(FillModeToString(TkvShapePaintFillStyle(I)), Texts[I]);
  }
  // Matching is case-sensitive, and the rejected text is echoed in the message.
  EXPECT_EQ(Message([] { FillModeFromString(u"Lighten"); }), u"Invalid fill mode Lighten");
  EXPECT_EQ(Message([] { FillModeFromString(u""); }), u"Invalid fill mode ");
  EXPECT_EQ(Message([] { FillModeToString(TkvShapePaintFillStyle(6)); }), u"Invalid fill style (6)");
}

TEST(ShapePaintStyle, DefaultsAndRegisteredDefault) {
  Ref<IkvShapePaintStyle> Plain(new TkvShapeDrawingMLPaintStyle());
  EXPECT_FALSE(Plain->GetFillColor());
  EXPECT_EQ(Plain->GetStrokeSize(), 0);
  EXPECT_FALSE(Plain->GetAllowFill());
  EXPECT_EQ(Plain->GetLineCap(), slcButt);

  Ref<IkvShapePaintStyle> D = DefaultShapePaintStyle();
  EXPECT_EQ(RGBA(D->GetFillColor()), std::make_tuple(135, 206, 235, 255));
  EXPECT_EQ(RGBA(D->GetStrokeColor()), std::make_tuple(0, 0, 0, 255));
  EXPECT_EQ(RGBA(D->GetTraceColor()), std::make_tuple(255, 0, 0, 255));
  EXPECT_EQ(D->GetStrokeSize(), 1);
  EXPECT_TRUE(D->GetAllowStroke() && D->GetAllowFill());
  EXPECT_FALSE(D->GetTracePaths() || D->GetAlwaysTracePenPathEnd());
  EXPECT_EQ(std::make_tuple(D->GetLineCap(), D->GetLineJoin(), D->GetStrokeAlignment()),
            std::make_tuple(slcRound, sljRound, ssaCenter));

  // Registered: a clone goes in, a clone comes out each time.
  D->SetStrokeSize(4);
  D->SetTraceColor(nullptr);
  D->SetLineJoin(sljBevel);
  SetDefaultShapePaintStyle(D);
  // Changes D and its colour after registration; R1 must still show 135, 206, 235 and stroke size
  // 4, so the colours have to be cloned along with the style.
  D->GetFillColor()->SetRGB(1, 1, 1);
  D->SetStrokeSize(5);
  Ref<IkvShapePaintStyle> R1 = DefaultShapePaintStyle(), R2 = DefaultShapePaintStyle();
  EXPECT_NE(R1.get(), R2.get());
  EXPECT_NE(R1->GetFillColor().get(), R2->GetFillColor().get());
  EXPECT_EQ(R1->GetStrokeSize(), 4);
  EXPECT_EQ(R1->GetLineJoin(), sljBevel);
  EXPECT_FALSE(R1->GetTraceColor()) << "a missing colour stays missing";
  EXPECT_EQ(RGBA(R1->GetFillColor()), std::make_tuple(135, 206, 235, 255));
  R1->GetStrokeColor()->SetRGB(7, 7, 7);
  EXPECT_EQ(RGBA(DefaultShapePaintStyle()->GetStrokeColor()), std::make_tuple(0, 0, 0, 255));

  // Null brings back the built-in stroke size of 1. The checks above are EXPECTs, which do not
  // return early, so a failed one still lets this reset run.
  SetDefaultShapePaintStyle(nullptr);
  EXPECT_EQ(DefaultShapePaintStyle()->GetStrokeSize(), 1);
}

TEST(ShapePaintStyle, SettersKeepReferences) {
  Ref<IkvShapePaintStyle> S(new TkvShapeDrawingMLPaintStyle());
  Ref<IkvShapeColor> C = ShapeColorRGBA(1, 2, 3, 4);
  S->SetStrokeColor(C);
  // Unlike registration, the setter keeps the same colour object, so a later change shows through
  // the style; alpha stays 4.
  C->SetRGB(5, 6, 7);
  EXPECT_EQ(RGBA(S->GetStrokeColor()), std::make_tuple(5, 6, 7, 4));
}

}  // namespace
