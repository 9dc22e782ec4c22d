#include "SVG.Document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

Ref<TSVGDocument> Doc(const std::string& Text) { return TSVGDocument::Parse(Text.data(), Text.size()); }

// Pixels of a W × H premultiplied BGRA picture, cleared to transparent.
struct TPicture {
  int32_t W, H;
  std::vector<uint32_t> Px;
  TPicture(int32_t AW, int32_t AH) : W(AW), H(AH), Px(size_t(AW * AH), 0) {}
  TSVGPixels Pixels() { return TSVGPixels{Px.data(), W, H, W * 4}; }
  uint32_t At(int32_t X, int32_t Y) const { return Px[size_t(Y * W + X)]; }
};

// Bytes that are no SVG document raise, whatever stops them.
TEST(SVGDocument, BytesThatAreNoSVGRaise) {
  for (const std::string& Text : {std::string(), std::string("not xml at all"), std::string("<svg"),
                                  std::string("<svg xmlns='http://www.w3.org/2000/svg'><rect></svg>")}) {
    SCOPED_TRACE(Text);
    EXPECT_THROW(Doc(Text), ESVGError);
  }
  EXPECT_THROW(TSVGDocument::Parse(nullptr, 0), ESVGError);
}

// The intrinsic size in pixels where the outer element has one, else the ink extent of the
// document laid into 300 × 300; a document that paints nothing is empty.
TEST(SVGDocument, IntrinsicBoundsAndEmptiness) {
  struct TCase {
    const char* Text;
    TSVGRect Bounds;
    bool Empty;
  } const Cases[] = {
      {"<svg xmlns='http://www.w3.org/2000/svg' width='120' height='40'><rect width='10' height='10'/></svg>",
       {0, 0, 120, 40},
       false},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='1in' height='0.5in'><rect width='10' height='10'/></svg>",
       {0, 0, 96, 48},
       false},
      // A 2:1 view box meets the 300 × 300 viewport centred: 300 × 150 from y 75.
      {"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 50'><rect width='100' height='50'/></svg>",
       {0, 75, 300, 150},
       false},
      {"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'><rect x='50' y='50' width='50' "
       "height='25'/></svg>",
       {150, 150, 150, 75},
       false},
      {"<svg xmlns='http://www.w3.org/2000/svg' width='50' height='50'/>", {0, 0, 50, 50}, true},
      {"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'/>", {0, 0, 0, 0}, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    const auto D = Doc(C.Text);
    const TSVGRect B = D->IntrinsicBounds();
    EXPECT_NEAR(B.X, C.Bounds.X, 1e-6);
    EXPECT_NEAR(B.Y, C.Bounds.Y, 1e-6);
    EXPECT_NEAR(B.Width, C.Bounds.Width, 1e-6);
    EXPECT_NEAR(B.Height, C.Bounds.Height, 1e-6);
    EXPECT_EQ(D->IsEmpty(), C.Empty);
  }
}

// The matrix takes every coordinate: a 10 × 10 red square laid into a 10 × 10 viewport,
// scaled by 2 and moved by (5, 3), covers (5, 3)–(25, 23) and nothing else.
TEST(SVGDocument, RendersThroughTheMatrixIntoTheViewport) {
  const auto D = Doc(
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 1 1'><rect width='1' height='1' fill='#ff0000'/></svg>");
  TPicture P(40, 30);
  const TMatrix M = TMatrix::CreateScaling(2, 2) * TMatrix::CreateTranslation(5, 3);
  ASSERT_TRUE(D->RenderDocument(P.Pixels(), M, TSVGRect{0, 0, 10, 10}));
  for (int32_t Y = 0; Y < P.H; ++Y)
    for (int32_t X = 0; X < P.W; ++X) {
      const bool Inside = X >= 5 && X < 25 && Y >= 3 && Y < 23;
      ASSERT_EQ(P.At(X, Y), Inside ? 0xFFFF0000u : 0u) << X << "," << Y;
    }
  // A matrix that cannot be inverted paints nothing and leaves the pixels as they were.
  TPicture Q(8, 8);
  EXPECT_FALSE(D->RenderDocument(Q.Pixels(), TMatrix::CreateScaling(0, 0), TSVGRect{0, 0, 8, 8}));
  // Nor does an empty or unmeasurable viewport.
  for (const TSVGRect& Vp :
       {TSVGRect{0, 0, 0, 8}, TSVGRect{0, 0, -8, 8}, TSVGRect{0, 0, 8, std::nan("")}, TSVGRect{INFINITY, 0, 8, 8}})
    EXPECT_FALSE(D->RenderDocument(Q.Pixels(), TMatrix::Identity(), Vp));
  EXPECT_EQ(Q.At(4, 4), 0u);
}

// One element by id, fitted into the viewport by its own bounds; an id that names no
// element measures and renders nothing.
TEST(SVGDocument, ElementsByID) {
  const auto D =
      Doc("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
          "<rect id='a' x='10' y='20' width='30' height='10' fill='#0000ff'/></svg>");
  TSVGRect Ink, Logical;
  ASSERT_TRUE(D->GeometryForElement("#a", Ink, Logical));
  // Measured standing alone: at the origin, its own size.
  EXPECT_DOUBLE_EQ(Logical.X, 0);
  EXPECT_DOUBLE_EQ(Logical.Y, 0);
  EXPECT_DOUBLE_EQ(Logical.Width, 30);
  EXPECT_DOUBLE_EQ(Logical.Height, 10);
  EXPECT_FALSE(D->GeometryForElement("#missing", Ink, Logical));
  TPicture P(30, 10);
  ASSERT_TRUE(D->RenderElement(P.Pixels(), TMatrix::Identity(), "#a", TSVGRect{0, 0, 30, 10}));
  EXPECT_EQ(P.At(0, 0), 0xFF0000FFu);
  EXPECT_EQ(P.At(29, 9), 0xFF0000FFu);
  TPicture Q(30, 10);
  EXPECT_FALSE(D->RenderElement(Q.Pixels(), TMatrix::Identity(), "#missing", TSVGRect{0, 0, 30, 10}));
  EXPECT_EQ(Q.At(15, 5), 0u);
}

// A dashed stroke that would make billions of dashes is refused before librsvg lays it out:
// the document parses, measures and renders nothing, and says so in one line. Before the
// bound the first case took seconds and a gigabyte at 64 × 64.
TEST(SVGDocument, DashedStrokesOfBillionsOfDashesAreRefused) {
  const std::string Head =
      "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
      "viewBox='0 0 100 100'>";
  const char* const Bodies[] = {
      "<path id='a' d='M0 0L5e10 0' stroke='#000' stroke-dasharray='2 1'/>",
      "<path id='a' d='m0 0h1e9v1e9' style='stroke:#000;stroke-dasharray:1'/>",
      "<g stroke='#000' stroke-dasharray='.5,.5'><circle id='a' r='1e8'/></g>",
      "<style>.d{stroke:#000;stroke-dasharray:3}</style><line id='a' class='d' x2='1e9' y2='1e9'/>",
      "<polyline id='a' points='0,0 1e9,0 1e9,1e9' stroke='#000' stroke-dasharray='1in'/>",
      // A thousand uses of a path of ten thousand dashes.
      "<defs><path id='p' d='M0 0H10000' stroke='#000' stroke-dasharray='1'/>"
      "<g id='ten'><use xlink:href='#p'/><use xlink:href='#p'/><use xlink:href='#p'/><use xlink:href='#p'/>"
      "<use xlink:href='#p'/><use xlink:href='#p'/><use xlink:href='#p'/><use xlink:href='#p'/>"
      "<use xlink:href='#p'/><use xlink:href='#p'/></g>"
      "<g id='hundred'><use href='#ten'/><use href='#ten'/><use href='#ten'/><use href='#ten'/><use href='#ten'/>"
      "<use href='#ten'/><use href='#ten'/><use href='#ten'/><use href='#ten'/><use href='#ten'/></g></defs>"
      "<g id='a'><use href='#hundred'/><use href='#hundred'/><use href='#hundred'/><use href='#hundred'/>"
      "<use href='#hundred'/><use href='#hundred'/><use href='#hundred'/><use href='#hundred'/>"
      "<use href='#hundred'/><use href='#hundred'/></g>",
  };
  for (const char* Body : Bodies) {
    SCOPED_TRACE(Body);
    const auto Start = std::chrono::steady_clock::now();
    testing::internal::CaptureStderr();
    const auto D = Doc(Head + Body + "</svg>");
    const std::string Logged = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(D->Refused());
    EXPECT_TRUE(D->IsEmpty());
    TSVGRect Ink, Logical;
    EXPECT_FALSE(D->InkRectForViewport(TSVGRect{0, 0, 64, 64}, Ink));
    EXPECT_FALSE(D->GeometryForElement("#a", Ink, Logical));
    TPicture P(64, 64);
    EXPECT_FALSE(D->RenderDocument(P.Pixels(), TMatrix::Identity(), TSVGRect{0, 0, 64, 64}));
    EXPECT_FALSE(D->RenderElement(P.Pixels(), TMatrix::Identity(), "#a", TSVGRect{0, 0, 64, 64}));
    for (uint32_t Px : P.Px) ASSERT_EQ(Px, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(1));
    EXPECT_EQ(std::count(Logged.begin(), Logged.end(), '\n'), 1) << Logged;
    EXPECT_NE(Logged.find("SVG document refused"), std::string::npos) << Logged;
  }
}

// Ordinary dashed pictures are drawn as before: a line of 100 units dashed 10 on, 10 off
// (and the same pattern from a style sheet, a group and a path's arcs) shows its dashes.
TEST(SVGDocument, OrdinaryDashedStrokesAreDrawn) {
  const std::string Head = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 20'>";
  const char* const Bodies[] = {
      "<path d='M0 10H100' stroke='#ff0000' stroke-width='4' stroke-dasharray='10 10'/>",
      "<style>path{stroke-dasharray:10}</style><path d='M0 10H100' stroke='#ff0000' stroke-width='4'/>",
      "<g stroke-dasharray='10'><line x1='0' y1='10' x2='100' y2='10' stroke='#ff0000' stroke-width='4'/></g>",
      "<path d='M0 10H100M50 10a1000 1000 0 0 1 0 0' stroke='#ff0000' stroke-width='4' "
      "style='stroke-dasharray:5 5 10 10 0 0' stroke-dasharray='none'/>",
      // A dash pattern on what has no stroke lays out no dashes.
      "<path d='M0 10H100' stroke='#ff0000' stroke-width='4' stroke-dasharray='10'/>"
      "<g stroke-dasharray='0.001'><rect x='-1e9' width='2e9' height='1e9' fill='none'/>"
      "<rect width='1e9' height='1e9' stroke='none' fill='none'/></g>",
  };
  for (const char* Body : Bodies) {
    SCOPED_TRACE(Body);
    testing::internal::CaptureStderr();
    const auto D = Doc(Head + Body + "</svg>");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(D->Refused());
    EXPECT_FALSE(D->IsEmpty());
    TPicture P(100, 20);
    ASSERT_TRUE(D->RenderDocument(P.Pixels(), TMatrix::Identity(), TSVGRect{0, 0, 100, 20}));
    // Dashes over 0–10, 20–30, ...; gaps over 10–20, 30–40, ... (the last case's pattern
    // runs 5 on, 5 off, 10 on, 10 off, so it checks its own points).
    const bool Fine = std::string(Body).find("5 5 10 10") != std::string::npos;
    for (const auto& [X, On] : Fine
                                   ? std::vector<std::pair<int, bool>>{{2, true}, {7, false}, {12, true}, {22, false}}
                                   : std::vector<std::pair<int, bool>>{{5, true}, {15, false}, {45, true}, {55, false}})
      EXPECT_EQ(P.At(X, 10), On ? 0xFFFF0000u : 0u) << X;
  }
}

}  // namespace
