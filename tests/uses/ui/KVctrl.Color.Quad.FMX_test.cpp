/*
 * Checks the saturation and lightness field: its picture, the marker on it and picking by mouse.
 * The x position stands for saturation from 0 to 1 and the y position for lightness from 1 down to
 * 0, while hue and alpha come from the current colour. The picture therefore depends on hue and
 * size alone, and other changes just move the marker. Hovering reports a preview, and a press
 * captures the mouse and turns moves into real changes.
 */
#include "KVctrl.Color.Quad.FMX.h"

#include <vector>

#include "ColorControlsTestSupport.h"
#include "FMX.Objects.h"

namespace {

using lmrtest::ColorControlsTest;
using lmrtest::ColorNear;

TkvColorHSLA HSLA(float H, float S, float L, float A) { return TkvColorHSLA::Create(H, S, L, A); }

// Counts the pictures painted.
class TCountingQuad : public TkvColorQuad {
 public:
  using TkvColorQuad::TkvColorQuad;
  int Paints = 0;

 protected:
  // Counts and then paints as usual, because the tests also look at the pixels of the repainted
  // picture.
  void PaintBitmap(TkvBitmap& B) override {
    ++Paints;
    TkvColorQuad::PaintBitmap(B);
  }
};

class KvColorQuad : public ColorControlsTest {};

TEST_F(KvColorQuad, ThePictureRunsSaturationAcrossAndLightnessDown) {
  auto* Quad = Place<TkvColorQuad>(0, 0, 100, 80);
  Quad->SetColorHSLA(HSLA(2.0f / 3, 1, 0.5f, 1));
  TkvBitmap* B = Quad->Bitmap();
  ASSERT_NE(B, nullptr);
  ASSERT_EQ(B->Width(), 100);
  ASSERT_EQ(B->Height(), 80);
  EXPECT_EQ(PixelAt(*B, 0, 0), 0xFFFFFFFFu) << "top: lightness 1";
  EXPECT_EQ(PixelAt(*B, 99, 0), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(*B, 0, 40), 0xFF808080u) << "left: grey of lightness 0.5";
  // Column 99 of 100 is saturation 0.99, not quite 1, so the pure blue is met only within a
  // tolerance. The bottom row is likewise 1 / 80 short of black.
  EXPECT_TRUE(ColorNear(PixelAt(*B, 99, 40), 0xFF0000FF, 3)) << "right middle: the hue itself";
  EXPECT_TRUE(ColorNear(PixelAt(*B, 50, 79), 0xFF000000, 6)) << "bottom: nearly black";
  // The control displays its picture through the background's fill, so that copy has to match the
  // bitmap.
  EXPECT_EQ(PixelAt(*Quad->Background()->Fill()->Bitmap()->Bitmap(), 99, 40), PixelAt(*B, 99, 40));
}

TEST_F(KvColorQuad, OnlyAHueChangeOrANewSizeRepaintsThePicture) {
  auto* Quad = Place<TCountingQuad>(0, 0, 100, 80);
  // Placing the control may already have painted, so counting starts here.
  Quad->Paints = 0;
  Quad->SetSat(0.3f);
  Quad->SetLum(0.3f);
  Quad->SetAlpha(0.5f);
  EXPECT_EQ(Quad->Paints, 0) << "moving the marker keeps the picture";
  Quad->SetHue(0.5f);
  EXPECT_EQ(Quad->Paints, 1);
  EXPECT_TRUE(ColorNear(PixelAt(*Quad->Bitmap(), 99, 40), 0xFF00FFFF, 3)) << "cyan now";
  Quad->SetBounds(0, 0, 120, 80);
  Quad->Realign();
  EXPECT_EQ(Quad->Paints, 2);
  EXPECT_EQ(Quad->Bitmap()->Width(), 120);
}

TEST_F(KvColorQuad, TheMarkerSitsOnTheColourAndCanBeGrabbedBeyondTheEdges) {
  auto* Quad = Place<TkvColorQuad>(10, 10, 100, 80);
  ASSERT_NE(Quad->ColorPicker(), nullptr);
  const TSizeF M = Quad->ColorPickerSize();
  ASSERT_GT(M.cx, 0);
  Quad->SetColorHSLA(HSLA(0, 1, 0.25f, 0.5f));
  // Saturation 1 puts the marker's centre at x = 100 and lightness 0.25 puts it at 80 × 0.75 = 60.
  // Its position is the top left corner, hence half its size is taken off.
  EXPECT_FLOAT_EQ(Quad->ColorPicker()->Position()->X(), 100 - M.cx / 2);
  EXPECT_FLOAT_EQ(Quad->ColorPicker()->Position()->Y(), 60 - M.cy / 2);
  ASSERT_NE(Quad->ColorPickerBK(), nullptr);
  EXPECT_EQ(Quad->ColorPickerBK()->Fill()->Color(), 0xFF800000u) << "filled opaque";
  // At the edge half of the marker sticks out, so the area that takes the mouse is wider by that
  // half. The points lie half a unit inside and outside this limit.
  EXPECT_TRUE(Quad->PointInObjectLocal(-M.cx / 2 + 0.5f, 40));
  EXPECT_FALSE(Quad->PointInObjectLocal(-M.cx / 2 - 0.5f, 40));
  EXPECT_TRUE(Quad->PointInObjectLocal(50, 80 + M.cy / 2 - 0.5f));
  const TRectF U = Quad->UpdateRect();
  // The quad is placed at (10, 10), so its bottom is at 90. The area to repaint must include the
  // overhanging marker, or traces of it would remain.
  EXPECT_LE(U.Left, 10 - M.cx / 2);
  EXPECT_GE(U.Bottom, 90 + M.cy / 2);
}

TEST_F(KvColorQuad, HoverPreviewsWhileAPressAndDragPickWithChanges) {
  auto* Quad = Place<TkvColorQuad>(0, 0, 100, 100);
  Quad->SetColorHSLANoChange(HSLA(0.5f, 0.5f, 0.5f, 0.8f));
  std::vector<TkvColorHSLA> Previews;
  int Changes = 0;
  Quad->OnPreview = [&](TObject*, const TkvColorHSLA& C) { Previews.push_back(C); };
  Quad->OnChange = [&](TObject*) { ++Changes; };

  // The point gives saturation 25 / 100 and lightness 1 - 75 / 100, both 0.25, while hue and alpha
  // are kept.
  Move(25, 75);
  ASSERT_EQ(Previews.size(), 1u);
  EXPECT_EQ(Previews[0], HSLA(0.5f, 0.25f, 0.25f, 0.8f));
  EXPECT_EQ(Quad->ColorHSLA(), HSLA(0.5f, 0.5f, 0.5f, 0.8f)) << "a preview chooses nothing";
  EXPECT_EQ(Changes, 0);

  Press(10, 10);  // the move onto the press point previews once more
  ASSERT_EQ(Previews.size(), 2u);
  EXPECT_EQ(Quad->ColorHSLA(), HSLA(0.5f, 0.1f, 0.9f, 0.8f));
  Move(150, -20);  // captured: the drag goes on beyond the edge, clamped
  EXPECT_EQ(Quad->ColorHSLA(), HSLA(0.5f, 1, 1, 0.8f));
  Release(50, 50);
  EXPECT_EQ(Quad->ColorHSLA(), HSLA(0.5f, 0.5f, 0.5f, 0.8f));
  // One change each for the press, the drag and the release, since all three landed on different
  // colours.
  EXPECT_EQ(Changes, 3);
  EXPECT_EQ(Previews.size(), 2u) << "no previews while pressed";
}

}  // namespace
