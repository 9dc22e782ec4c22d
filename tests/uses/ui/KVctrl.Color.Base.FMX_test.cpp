/*
 * Checks the behaviour that the colour controls share, with the box, the grid and the quad placed
 * on a test form as examples. A control holds its colour as hue, saturation, lightness and alpha,
 * and the ARGB value is converted from that, so black and grey can keep a hue that ARGB cannot
 * express. Setting a colour on one control passes it on to the controls of its group and to a
 * linked colour box, while OnChange is raised on the control that was set. The tests follow one
 * change along these paths and then look at the painted picture and the streamed text.
 */
#include "KVctrl.Color.Base.FMX.h"

#include <stdexcept>

#include "ColorControlsTestSupport.h"
#include "FMX.Colors.h"
#include "FMX.Objects.h"
#include "KVctrl.Color.Box.FMX.h"
#include "KVctrl.Color.Grid.FMX.h"
#include "KVctrl.Color.Quad.FMX.h"
#include "System.Classes.h"

namespace {

using lmrtest::ColorControlsTest;

TkvColorHSLA HSLA(float H, float S, float L, float A) { return TkvColorHSLA::Create(H, S, L, A); }

class KvColorBase : public ColorControlsTest {};

TEST_F(KvColorBase, StartsWhiteAndChangesComponentByComponent) {
  auto* Box = Place<TkvColorBox>(0, 0, 40, 24);
  EXPECT_EQ(Box->ColorHSLA(), HSLA(0, 0, 1, 1));
  EXPECT_EQ(Box->Color(), 0xFFFFFFFFu);
  int Changes = 0;
  Box->OnChange = [&](TObject*) { ++Changes; };
  // From white (0, 0, 1) the three setters pass through mid grey and red to blue. Each changes one
  // component, so three events are due although the alpha stays the same.
  Box->SetLum(0.5f);
  Box->SetSat(1);
  Box->SetHue(2.0f / 3);
  EXPECT_EQ(Box->Color(), 0xFF0000FFu);
  EXPECT_EQ(Changes, 3);
  Box->SetHue(2.0f / 3);  // the same: nothing
  Box->SetAlpha(7);       // clamped to 1: the same
  EXPECT_EQ(Changes, 3);
  Box->SetColorHSLANoChange(HSLA(0, 1, 0.5f, 1));
  EXPECT_EQ(Box->Color(), 0xFFFF0000u);
  Box->SetColorNoChange(0xFF000000);  // black keeps hue and saturation
  EXPECT_EQ(Box->ColorHSLA(), HSLA(0, 1, 0, 1));
  EXPECT_EQ(Changes, 3);
}

TEST_F(KvColorBase, ANestedChangeFromAHandlerIsDroppedAndTheGuardSurvivesARaise) {
  auto* Box = Place<TkvColorBox>(0, 0, 40, 24);
  // The handler runs inside SetLum(0.5f), so its own SetLum arrives while a change is still being
  // reported and has no effect. Without the guard the lightness would end at 0.25 and the handler
  // would run a second time.
  Box->OnChange = [&](TObject*) { Box->SetLum(0.25f); };
  Box->SetLum(0.5f);
  EXPECT_EQ(Box->Lum(), 0.5f);
  Box->OnChange = [](TObject*) { throw std::runtime_error("handler"); };
  EXPECT_THROW(Box->SetLum(0.75f), std::runtime_error);
  Box->OnChange = nullptr;
  // Had the raise left the guard set, this call would be dropped like the nested one above and the
  // lightness would not become 0.1.
  Box->SetLum(0.1f);
  EXPECT_EQ(Box->Lum(), 0.1f) << "the guard was cleared on the way out";
}

TEST_F(KvColorBase, GroupsLinkOneFormIgnoringCaseAndOnlyTheTouchedControlRaisesOnChange) {
  auto* Quad = Place<TkvColorQuad>(0, 0, 100, 100);
  auto* Grid = Place<TkvColorGrid>(110, 0, 120, 80);
  auto* Box = Place<TkvColorBox>(0, 110, 40, 24);
  auto* Alone = Place<TkvColorBox>(50, 110, 40, 24);
  auto* Elsewhere = Place<TkvColorBox>(0, 0, 40, 24, &OtherScene);
  // The names differ only in case, so the three controls on Scene form one group. Elsewhere has
  // the same name on OtherScene and Alone has none, which gives two controls that must stay white.
  Quad->SetGroupName(u"Picker");
  Grid->SetGroupName(u"picker");
  Box->SetGroupName(u"PICKER");
  Elsewhere->SetGroupName(u"picker");
  int QuadChanges = 0, GridChanges = 0, BoxChanges = 0;
  Quad->OnChange = [&](TObject*) { ++QuadChanges; };
  Grid->OnChange = [&](TObject*) { ++GridChanges; };
  Box->OnChange = [&](TObject*) { ++BoxChanges; };

  Quad->SetColorHSLA(HSLA(0.3f, 0.6f, 0.4f, 1));
  EXPECT_EQ(Grid->ColorHSLA(), HSLA(0.3f, 0.6f, 0.4f, 1));
  EXPECT_EQ(Box->ColorHSLA(), HSLA(0.3f, 0.6f, 0.4f, 1));
  EXPECT_EQ(Alone->ColorHSLA(), HSLA(0, 0, 1, 1)) << "no group";
  EXPECT_EQ(Elsewhere->ColorHSLA(), HSLA(0, 0, 1, 1)) << "the same group on another form";
  EXPECT_EQ(QuadChanges, 1);
  EXPECT_EQ(GridChanges, 0);
  EXPECT_EQ(BoxChanges, 0);

  Box->SetColor(0xFF808080);  // grey: the whole group keeps the hue
  EXPECT_EQ(Quad->Hue(), 0.3f);
  EXPECT_EQ(Quad->Sat(), 0);
  EXPECT_EQ(Grid->ColorHSLA(), Quad->ColorHSLA());
  EXPECT_EQ(BoxChanges, 1);
  EXPECT_EQ(QuadChanges, 1);

  // A control not on a form neither takes nor breaks the group.
  auto Loose = std::make_unique<TkvColorBox>(nullptr);
  Loose->SetGroupName(u"picker");
  Loose->SetColor(0xFF00FF00);
  EXPECT_EQ(Loose->Color(), 0xFF00FF00u);
  EXPECT_NE(Quad->Color(), 0xFF00FF00u) << "a sender outside a scene is no control of this form";
  // The other direction: a change made inside the group must not reach the control without a form,
  // which keeps its green.
  Quad->SetColor(0xFFFF0000);
  EXPECT_EQ(Loose->Color(), 0xFF00FF00u);
}

TEST_F(KvColorBase, ALinkedColorBoxFollowsAndIsForgottenWhenFreed) {
  auto* Quad = Place<TkvColorQuad>(0, 0, 100, 100);
  auto* Swatch = new TColorBox(nullptr);
  Swatch->SetParent(&Scene);
  Quad->SetColorHSLA(HSLA(0, 1, 0.5f, 1));
  Quad->SetColorBox(Swatch);
  EXPECT_EQ(Swatch->Color(), 0xFFFF0000u) << "takes the colour when linked";
  // The linked box is written by the change-free setter too. The alpha goes along: 0.5 × 255
  // rounds to 0x80, in front of the green 00FF00.
  Quad->SetColorHSLANoChange(HSLA(1.0f / 3, 1, 0.5f, 0.5f));
  EXPECT_EQ(Swatch->Color(), 0x8000FF00u);
  // Freeing the swatch has to clear the quad's pointer to it, or the SetLum below would write to a
  // deleted object.
  delete Swatch;
  EXPECT_EQ(Quad->ColorBox(), nullptr);
  Quad->SetLum(0.2f);  // no dangling swatch
}

TEST_F(KvColorBase, TheBoxShowsItsColourTranslucentAndFollowsIt) {
  auto* Box = Place<TkvColorBox>(0, 0, 40, 24);
  ASSERT_NE(Box->Bitmap(), nullptr);
  EXPECT_EQ(Box->Bitmap()->Width(), 40);
  Box->SetColorHSLA(HSLA(0, 1, 0.5f, 0.5f));
  // Premultiplying scales red by the alpha, so 255 × 0.5 gives 0x80 in the alpha byte and in the
  // red byte alike.
  EXPECT_EQ(PixelAt(*Box->Bitmap(), 20, 12), 0x80800000u) << "half-opaque red, stored premultiplied";
  ASSERT_NE(Box->Background(), nullptr);
  EXPECT_EQ(Box->Background()->Fill()->Kind(), TBrushKind::Bitmap);
  EXPECT_EQ(PixelAt(*Box->Background()->Fill()->Bitmap()->Bitmap(), 3, 3), 0x80800000u)
      << "the fill holds the new picture";
  Box->SetBounds(0, 0, 60, 30);
  Box->Realign();
  EXPECT_EQ(Box->Bitmap()->Width(), 60) << "a new size makes a new picture";
}

TEST_F(KvColorBase, ControlsStreamTheirComponentsAndGroupButNotTheColour) {
  auto Grid = std::make_unique<TkvColorGrid>(nullptr);
  // Saturation 0 with hue 0.25 is a grey. ARGB alone would lose that hue, so the components have
  // to be what the text carries.
  Grid->SetColorHSLANoChange(HSLA(0.25f, 0, 0.5f, 1));
  Grid->SetGroupName(u"  ");
  Grid->SetBaseLum(0.4f);
  String Text = ComponentToText(Grid.get());
  EXPECT_NE(Text.find(u"Hue"), String::npos);
  EXPECT_EQ(Text.find(u"Sat"), String::npos) << "neither Sat 0 nor BaseSat at its default is stored";
  EXPECT_EQ(Text.find(u"Color ="), String::npos);
  EXPECT_EQ(Text.find(u"GroupName"), String::npos) << "blank after trimming";
  Grid->SetGroupName(u"colorpicker_controls");
  Text = ComponentToText(Grid.get());
  // Values left out of the text must come back as well: Sat was not written and has to read as 0.
  std::unique_ptr<TComponent> Back(ReadComponentFromText(Text, nullptr));
  auto* G = dynamic_cast<TkvColorGrid*>(Back.get());
  ASSERT_NE(G, nullptr) << UTF16ToUTF8(Text);
  EXPECT_EQ(G->ColorHSLA(), HSLA(0.25f, 0, 0.5f, 1));
  EXPECT_EQ(G->GroupName(), u"colorpicker_controls");
  EXPECT_EQ(G->BaseLum(), 0.4f);
}

TEST_F(KvColorBase, AQuadWithoutSizePicksWithoutDividingByZero) {
  auto* Quad = Place<TkvColorQuad>(0, 0, 0, 0);
  Quad->SetColorHSLANoChange(HSLA(0.5f, 0.3f, 0.6f, 1));
  // With both sides 0 the mouse position cannot be turned into a fraction of the width or height,
  // so the pick has to leave the components as they were.
  Press(0, 0);
  Release(0, 0);
  EXPECT_EQ(Quad->ColorHSLA(), HSLA(0.5f, 0.3f, 0.6f, 1)) << "saturation and lightness kept";
}

}  // namespace
