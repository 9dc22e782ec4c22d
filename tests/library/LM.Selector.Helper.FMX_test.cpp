// The standard layouts of the thumbnail lists: the measurements of the ten kinds at both ends of
// the zoom, the boxes each kind is built of, what re-measuring sets, the checkerboard brush, and
// a picture of every kind at both zooms with a translucent thumbnail over the checkerboard.
#include "LM.Selector.Helper.FMX.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.DataSet.h"
#include "KV.Forms.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KV.WordWrapUtils.Linux.h"
#include "System.SysUtils.h"
#include "TestPixels.h"

namespace {

using T = TlmSelectorType;
using A = TAlignLayout;

// A data source whose only visible ID is 1. That is the ID the paint test later passes to
// GetItemRect, PaintItem and GetClientRect, so the two must stay in step.
class TOneRow : public TkvDataSourceSelector {
 public:
  TOneRow() : TkvDataSourceSelector(false) { Data()->VisibleIDs->Add(1); }
};

TRectF RectOf(const TBounds& B) { return B.Rect(); }

// The table of each kind, with what depends on the zoom given at ZoomR 0 and 1.
struct TKind {
  // Rows of the table below fill these fields by position, so a field added or moved here has to
  // be added or moved in each row too.
  T Kind;
  const char16_t* Name;
  TkvSelectorLayoutType LayoutType;
  int32_t MinItemSpacing;
  // A side may hold one of the negative markers kS, kSMax8 or kSLess8 instead of a measurement, so
  // compare it only after Resolve.
  TRectF LayoutPadding;  // S stands for the scroll bar's width, worked out below
  A Slide, ThumbHolder, TextHolder, TitleCell;
  TTextAlign Title;
  int32_t TitleMinWidth;
  // Highlight0 is expected at ZoomR 0 and Highlight1 at ZoomR 1. Kinds whose highlight ignores the
  // zoom repeat the same rectangle.
  TRectF Highlight0, Highlight1;
  TRectF SlidePadding;
  // Only the left side is tabled; the test expects the other three sides of the outer text padding
  // to be 0.
  float TextOuterLeft;
  // The boxes: slide number, outer text holder, text holder in the slide holder, shadows.
  bool SlideNo, TextOuter, TextInSlide, ThumbShadow, SlideShadow;
};

// The markers are negative because real paddings in the table are 0 or more, so the two cannot be
// confused.
constexpr float kS = -1;       // the scroll bar's width
constexpr float kSMax8 = -2;   // max(S, 8)
constexpr float kSLess8 = -3;  // max(S - 8, 0)

// One row for each of the ten kinds. The paint test sizes its sheet for ten rows, so a new kind
// needs a taller sheet as well as a row here.
const TKind kKinds[] = {
    {T::Icon,   u"Icon",         sltIcon,         0,         {8, 8, kSMax8, 8},
     A::Client, A::Client,       A::Bottom,       A::Client, TTextAlign::Leading,
     0,         {12, 10, 12, 0}, {12, 10, 12, 0}, {},        0,
     false,     false,           false,           true,      false},
    {T::IconCenteredText,
     u"IconCenteredText",
     sltIcon,
     0,
     {8, 8, kSMax8, 8},
     A::Client,
     A::Client,
     A::Bottom,
     A::Client,
     TTextAlign::Center,
     0,
     {12, 10, 12, 0},
     {12, 10, 12, 0},
     {},
     0,
     false,
     false,
     false,
     true,
     false},
    {T::List,
     u"List",
     sltIcon,
     2,
     {8, 8, 8, 8},
     A::Client,
     A::None,
     A::Right,
     A::Client,
     TTextAlign::Leading,
     125,
     {6, 6, 6, 6},
     {14, 14, 14, 14},
     {},
     4,
     false,
     false,
     false,
     true,
     false},
    {T::ListOutline,
     u"ListOutline",
     sltOutline,
     0,
     {6, 6, kS, 0},
     A::Left,
     A::Client,
     A::Client,
     A::Client,
     TTextAlign::Leading,
     0,
     {6, 6, 6, 6},
     {14, 14, 14, 14},
     {},
     0,
     false,
     false,
     false,
     true,
     false},
    {T::Details,
     u"Details",
     sltList,
     0,
     {0, 0, 0, 0},
     A::Left,
     A::Client,
     A::Client,
     A::Client,
     TTextAlign::Leading,
     100,
     {1, 1, 1, 1},
     {1, 1, 1, 1},
     {6, 2, 2, 3},
     0,
     false,
     false,
     false,
     false,
     false},
    {T::Tiles,
     u"Tiles",
     sltIcon,
     2,
     {8, 8, 8, 8},
     A::Client,
     A::Client,
     A::None,
     A::Top,
     TTextAlign::Leading,
     125,
     {6, 6, 6, 6},
     {14, 14, 14, 14},
     {},
     0,
     false,
     true,
     false,
     true,
     false},
    {T::Slide,
     u"Slide",
     sltIcon,
     8,
     {0, 0, kSLess8, 0},
     A::Client,
     A::Client,
     A::Bottom,
     A::Client,
     TTextAlign::Leading,
     0,
     {14, 10, 10, 10},
     {14, 10, 10, 10},
     {},
     0,
     true,
     false,
     true,
     false,
     true},
    {T::SlideOutline,
     u"SlideOutline",
     sltOutline,
     0,
     {6, 6, kS, 0},
     A::Client,
     A::Client,
     A::Bottom,
     A::Client,
     TTextAlign::Leading,
     0,
     {14, 10, 10, 10},
     {14, 10, 10, 10},
     {},
     0,
     true,
     false,
     true,
     false,
     true},
    {T::ThemeOutline,
     u"ThemeOutline",
     sltOutline,
     0,
     {6, 6, kS, 0},
     A::Client,
     A::Client,
     A::Bottom,
     A::Client,
     TTextAlign::Leading,
     0,
     {14, 10, 10, 10},
     {14, 10, 10, 10},
     {},
     0,
     false,
     false,
     true,
     false,
     true},
    {T::SlideLedger,
     u"SlideLedger",
     sltIcon,
     10,
     {0, 0, 0, 0},
     A::Client,
     A::Client,
     A::Top,
     A::Client,
     TTextAlign::Leading,
     0,
     {6, 6, 6, 6},
     {6, 6, 12, 12},
     {4, 4, 8, 4},
     0,
     false,
     true,
     false,
     true,
     false},
};

// Turns a marker into a width and passes other values through. With a scroll bar 12 wide, kS gives
// 12, kSMax8 gives 12 and kSLess8 gives 4; with one 6 wide they give 6, 8 and 0. Comparing floats
// with == is exact here, since the markers are small whole numbers.
float Resolve(float V) {
  const float S = static_cast<float>(GetScrollBarWidth());
  if (V == kS) return S;
  if (V == kSMax8) return std::max(S, 8.0f);
  if (V == kSLess8) return std::max(S - 8, 0.0f);
  return V;
}

TRectF Resolve(const TRectF& R) { return TRectF(Resolve(R.Left), Resolve(R.Top), Resolve(R.Right), Resolve(R.Bottom)); }

TEST(StandardLayouts, TheMeasurementsOfEveryKindAtBothEndsOfTheZoom) {
  for (const TKind& K : kKinds) {
    for (const float Z : {0.0f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << UTF16ToUTF8(K.Name) << " at " << Z);
      // The constructor alone must yield finished measurements for the given zoom; AdjustLayout is
      // not called in this loop.
      TlmSelectorLayoutValues V(K.Kind, Z);
      EXPECT_EQ(V.Name, K.Name);
      EXPECT_EQ(TlmSelectorLayoutValues::GetLayoutName(K.Kind), K.Name);
      EXPECT_EQ(V.LayoutType, K.LayoutType);
      EXPECT_EQ(V.MinItemSpacing, K.MinItemSpacing);
      EXPECT_EQ(RectOf(*V.LayoutPadding), Resolve(K.LayoutPadding));
      EXPECT_EQ(V.SlideAlignment, K.Slide);
      EXPECT_EQ(V.ThumbHolderAlignment, K.ThumbHolder);
      EXPECT_EQ(V.TextHolderAlignment, K.TextHolder);
      EXPECT_EQ(V.TitleCellAlignment, K.TitleCell);
      EXPECT_EQ(V.TitleAlignment, K.Title);
      EXPECT_EQ(V.TitleMinWidth, K.TitleMinWidth);
      EXPECT_EQ(RectOf(*V.HighlightPadding), Z == 0 ? K.Highlight0 : K.Highlight1);
      EXPECT_EQ(RectOf(*V.SlidePadding), K.SlidePadding);
      EXPECT_EQ(RectOf(*V.TextOuterHolderPadding), TRectF(K.TextOuterLeft, 0, 0, 0));
      // The title's top and bottom margins run from -1 at the small end to 3 at the large end, the
      // same for each kind. Only ListOutline adds a left margin, of 4.
      const float M = Z == 0 ? -1 : 3;
      EXPECT_EQ(RectOf(*V.TitleMargins), TRectF(K.Kind == T::ListOutline ? 4 : 0, M, 0, M));
      EXPECT_EQ(RectOf(*V.ViewPadding), TRectF());
      EXPECT_EQ(RectOf(*V.ThumbnailHolderPadding), TRectF());
      EXPECT_EQ(V.ThumbnailHolderBorderSize, 0);
      EXPECT_EQ(V.HighlightRadius, 8);
      EXPECT_EQ(V.ThumbRadius, 4);
      const TRectF L = RectOf(*V.LayoutPadding), H = RectOf(*V.HighlightPadding), P = RectOf(*V.SlidePadding);
      // The spacing counts once per axis, and the layout, highlight and slide paddings count on
      // both sides. SlideLedger at zoom 1 gives 10 + 6 + 12 + 4 + 8 = 40 across and 10 + 6 + 12 +
      // 4 + 4 = 36 down. Title margins and the outer text padding are not part of it.
      EXPECT_EQ(V.TotalPadding(), TPointF(K.MinItemSpacing + L.Left + L.Right + H.Left + H.Right + P.Left + P.Right,
                                          K.MinItemSpacing + L.Top + L.Bottom + H.Top + H.Bottom + P.Top + P.Bottom));
    }
  }
  // Re-adjusting moves only what follows the zoom; an unknown kind has no name.
  TlmSelectorLayoutValues V(T::SlideLedger, 1);
  // Halfway, the right and bottom highlight paddings lie between 6 and 12, at 9, and the title
  // margin between -1 and 3, at 1. The object was built at zoom 1, so this also shows that values
  // can shrink again.
  V.AdjustLayout(0.5f);
  EXPECT_EQ(RectOf(*V.HighlightPadding), TRectF(6, 6, 9, 9));
  EXPECT_EQ(RectOf(*V.TitleMargins), TRectF(0, 1, 0, 1));
  try {
    // The ten kinds end before the value 10. If the call returns instead of throwing, the next
    // line fails the test.
    TlmSelectorLayoutValues::GetLayoutName(static_cast<T>(10));
    ADD_FAILURE() << "no exception";
  } catch (const EArgumentException& E) {
    EXPECT_EQ(E.Message(), u"Item not found");
  }
}

// The boxes of each kind, where they sit and how they are set up, then what re-measuring at
// both ends of the zoom gives them.
TEST(StandardLayouts, EachKindIsBuiltOfItsBoxesAndReMeasuredForTheZoom) {
  for (const TKind& K : kKinds) {
    SCOPED_TRACE(UTF16ToUTF8(K.Name));
    TkvBaseSelector S(nullptr);
    S.SetDataSource(new TOneRow);
    TlmSelectorLayout* L = TlmSelectorHelper::BuildLayout(&S, K.Kind);
    // The layout is registered with the selector under the kind's name, which is how it can be
    // found again later. The rest of the test relies on this pointer, hence the assert.
    ASSERT_EQ(S.FindLayout(K.Name), L);
    EXPECT_EQ(L->LayoutType(), K.LayoutType);
    ASSERT_EQ(L->ViewCount(), 1);
    EXPECT_EQ(L->View(), L->FindView(u"Main"));
    TkvSelectorContainer* HA = L->HighlightArea();
    EXPECT_EQ(HA->Parent(), L->View());
    EXPECT_EQ(HA->Name(), u"HighlightArea");
    EXPECT_EQ(HA->Align(), A::Client);
    // Details is the one kind whose highlight area is tied to a column; the paint test therefore
    // adds a "title" column for it.
    EXPECT_EQ(HA->ColumnName(), K.Kind == T::Details ? u"title" : u"");
    EXPECT_EQ(HA->Stroke()->Kind(), K.Kind == T::SlideLedger ? TBrushKind::Solid : TBrushKind::None);
    EXPECT_EQ(L->SlideHolder()->Parent(), HA);
    EXPECT_EQ(L->SlideHolder()->Align(), K.Slide);
    // Optional boxes are null in kinds that lack them, so code using SlideNo, ShadowEffect or
    // TextOuterHolder has to check first.
    EXPECT_EQ(L->SlideNo() != nullptr, K.SlideNo);
    if (L->SlideNo()) {
      EXPECT_EQ(L->SlideNo()->Parent()->Name(), u"SlideNoHolder");
      EXPECT_EQ(L->SlideNo()->Parent()->Align(), A::Left);
      EXPECT_EQ(L->SlideNo()->Alignment(), TTextAlign::Trailing);
      EXPECT_TRUE(L->SlideNo()->UseVarWidth());
    }
    EXPECT_EQ(L->ShadowEffect() != nullptr, K.SlideShadow);
    TlmSelectorThumbHolder* TH = L->ThumbHolder();
    EXPECT_EQ(TH->Parent(), L->SlideHolder());
    EXPECT_EQ(TH->Name(), u"ThumbnailHolder");
    EXPECT_EQ(TH->Align(), K.ThumbHolder);
    EXPECT_EQ(TH->ShadowEffect() != nullptr, K.ThumbShadow);
    EXPECT_EQ(L->TextOuterHolder() != nullptr, K.TextOuter);
    // The text holder goes into the outer holder where there is one (Tiles, SlideLedger), else
    // into the slide holder (the two slide kinds and ThemeOutline), else straight into the
    // highlight area. No row sets both flags, so the order of the two questions does not matter.
    TkvSelectorContainer* TextParent = K.TextOuter ? L->TextOuterHolder() : K.TextInSlide ? L->SlideHolder() : HA;
    EXPECT_EQ(L->TextHolder()->Parent(), TextParent);
    EXPECT_EQ(L->TextHolder()->Align(), K.TextHolder);
    TkvSelectorTextCell* Title = L->TitleCell();
    EXPECT_EQ(Title->Name(), u"title");
    EXPECT_EQ(Title->Align(), K.TitleCell);
    EXPECT_EQ(Title->Alignment(), K.Title);
    EXPECT_EQ(Title->MinWidth(), K.TitleMinWidth);
    EXPECT_TRUE(Title->Options().Contains(scoEditable));
    EXPECT_TRUE(Title->Required());
    EXPECT_EQ(Title->Effects()->Count(), K.Kind == T::SlideLedger ? 1 : 0);
    // The thumbnail and its icons, all but the thumbnail hidden until a list shows them.
    TkvSelectorImageCell* Thumb = TH->Thumbnail();
    EXPECT_EQ(Thumb->Parent(), TH);
    EXPECT_TRUE(Thumb->CacheImage());
    EXPECT_TRUE(Thumb->Transparent());
    EXPECT_EQ(TH->VolumeIcon()->Parent(), TH->TopHolderRight());
    EXPECT_EQ(TH->TopHolderRight()->Parent(), TH->TopHolder());
    EXPECT_EQ(TH->VolumeIcon()->ImageName(), u"circle_volume");
    EXPECT_EQ(TH->VolumeIcon()->Margins()->Rect(), TRectF(0, 1, 1, 0));
    EXPECT_EQ(TH->Duration()->Parent(), TH->BottomHolderRight());
    // The height follows the selector's default item height, so it is derived from S and not
    // written as a number.
    EXPECT_EQ(TH->Duration()->MinHeight(), S.DefaultHeight() - 6);
    EXPECT_EQ(TH->AdvanceIcon()->ImageName(), u"advance_auto");
    EXPECT_EQ(TH->RepeatIcon()->CollectionName(), u"buttons_small");
    EXPECT_EQ(TH->ErrorIcon()->Name(), u"error_icon");
    EXPECT_EQ(TH->ErrorIcon()->CollectionName(), u"buttons_dark");
    for (TkvSelectorContainer* Hidden : std::initializer_list<TkvSelectorContainer*>{
             TH->VolumeIcon(), TH->Duration(), TH->AdvanceIcon(), TH->RepeatIcon(), TH->ErrorIcon()})
      EXPECT_FALSE(Hidden->Visible()) << UTF16ToUTF8(Hidden->Name());

    // The kinds with the title under the thumbnail inside one slide box. ThemeOutline belongs here
    // although it has no slide number, so K.SlideNo could not stand in for this test.
    const bool SlideKind = K.Kind == T::Slide || K.Kind == T::SlideOutline || K.Kind == T::ThemeOutline;
    // Both zooms run on the same layout, so the second pass also proves that re-measuring replaces
    // what the first pass set.
    for (const float Z : {0.0f, 1.0f}) {
      SCOPED_TRACE(Z);
      // The helper looks the layout up by kind and changes it in place, which is why L, HA, TH and
      // Title stay valid. The 96 by 54 passed here must come back as the thumbnail's minimum size.
      TlmSelectorHelper::AdjustLayout(&S, K.Kind, 96, 54, Z);
      TlmSelectorLayoutValues* V = L->LayoutValues();
      EXPECT_EQ(L->HighlightRadiusX(), 8);
      EXPECT_EQ(L->MinItemSpacing(), K.MinItemSpacing);
      EXPECT_EQ(L->Padding()->Rect(), Resolve(K.LayoutPadding));
      EXPECT_EQ(HA->Padding()->Rect(), Z == 0 ? K.Highlight0 : K.Highlight1);
      EXPECT_EQ(L->SlideHolder()->XRadius(), 4);
      EXPECT_EQ(Title->Margins()->Rect(), V->TitleMargins->Rect());
      // The line before only compares the box with the layout's own values; this one pins the
      // number, so a mistake shared by both would still show.
      EXPECT_EQ(Title->Margins()->Top(), Z == 0 ? -1 : 3);
      // A kind may shadow its slide, its thumbnail or, like Details, neither, so null entries are
      // skipped.
      for (TShadowEffect* Sh : {L->ShadowEffect(), TH->ShadowEffect()}) {
        if (!Sh) continue;
        EXPECT_FLOAT_EQ(Sh->Distance(), Z == 0 ? 0.5f : 1.0f);
        EXPECT_FLOAT_EQ(Sh->Softness(), Z == 0 ? 0.1f : 0.3f);
        EXPECT_FLOAT_EQ(Sh->Opacity(), 0.8f);
        EXPECT_EQ(Sh->Direction(), 90);
      }
      ASSERT_EQ(TH->Fill()->Kind(), TBrushKind::Bitmap);
      // One cell is the whole 2 by 2 pattern, so the squares are half as wide: 2 pixels at zoom 0
      // and 8 at zoom 1.
      EXPECT_EQ(TH->Fill()->Bitmap()->Bitmap()->Width(), Z == 0 ? 4 : 16) << "checkerboard cells";
      EXPECT_EQ(TH->VolumeIcon()->MinWidth(), Z == 0 ? 20 : 28);
      EXPECT_EQ(TH->VolumeIcon()->MinHeight(), Z == 0 ? 20 : 28);
      EXPECT_EQ(TH->ErrorIcon()->MinWidth(), Z == 0 ? 16 : 32);
      EXPECT_EQ(Thumb->MinWidth(), 96);
      EXPECT_EQ(Thumb->MinHeight(), 54);
      const TCorners Top{TCorner::TopLeft, TCorner::TopRight};
      // Comparing the two truth values checks both directions: the slide kinds round just the top
      // corners here, and the others must not have exactly this pair. With the title rounding the
      // bottom corners, thumbnail and title together form one rounded box.
      EXPECT_EQ(Thumb->Corners() == Top, SlideKind);
      EXPECT_EQ(TH->Corners() == Top, SlideKind);
      EXPECT_EQ(Title->Corners() == (TCorners{TCorner::BottomLeft, TCorner::BottomRight}), SlideKind);
      // SlideLedger gets the radius too, though its corners differ from those of the slide kinds.
      EXPECT_EQ(Title->XRadius(), SlideKind || K.Kind == T::SlideLedger ? 4 : 0);
      const TAlphaColor Bk2 = TkvStyleResource::GetColor(u"kv.window.bk2.clr", String());
      // The mask clears a single alpha bit and leaves the colour alone: an opaque 0xFF becomes
      // 0xDF, so the thumbnail shows faintly through the label.
      EXPECT_EQ(TH->Duration()->Fill()->Color(), Bk2 & 0xDFFFFFFF);
      EXPECT_EQ(TH->Duration()->TextColor(), TkvStyleResource::GetColor(u"kv.window.text.clr", String()));
      if (K.Kind == T::SlideLedger) {
        // The text column grows with the zoom, from 200 to 400.
        EXPECT_EQ(L->TextOuterHolder()->MinWidth(), (Z + 1) * 200);
        EXPECT_EQ(L->TextOuterHolder()->Margins()->Rect(), TRectF(0, 4, 0, 4));
        EXPECT_EQ(HA->XRadius(), 8);
      }
    }
  }
}

// The brush of a cell size is built once and shared; another size builds a new one. Its
// quadrants are dark grey and black.
TEST(StandardLayouts, TheCheckerboardBrushIsBuiltOncePerCellSize) {
  // The order of the calls matters: only the latest size is remembered, so the 8 between the
  // second and third 12 is what forces the rebuild for D.
  TBrush A(TBrushKind::None, 0), B(TBrushKind::None, 0), C(TBrushKind::None, 0), D(TBrushKind::None, 0);
  SetCheckerboardBrush(&A, 12);
  SetCheckerboardBrush(&B, 12);
  SetCheckerboardBrush(&C, 8);
  SetCheckerboardBrush(&D, 12);
  // Compares the address of the image and not its pixels. A and D show the same board, so only the
  // address can tell a reused brush from a rebuilt one.
  const auto Image = [](TBrush& Br) { return Br.Bitmap()->Bitmap()->Image().get(); };
  ASSERT_NE(Image(A), nullptr);
  EXPECT_EQ(Image(A), Image(B)) << "the same size reuses the brush";
  EXPECT_NE(Image(A), Image(C));
  EXPECT_NE(Image(A), Image(D)) << "after another size, the first is built again";
  EXPECT_EQ(A.Kind(), TBrushKind::Bitmap);
  TBitmap* Board = A.Bitmap()->Bitmap();
  ASSERT_EQ(Board->Width(), 12);
  // A board of 12 has quadrants of 6 by 6, so 1 and 7 fall on either side of the middle on each
  // axis. Quadrants on a diagonal share a colour, which lets the pattern repeat without a seam.
  EXPECT_EQ(lmrtest::PixelAt(*Board, 1, 1), 0xFF141414u);
  EXPECT_EQ(lmrtest::PixelAt(*Board, 7, 1), 0xFF000000u);
  EXPECT_EQ(lmrtest::PixelAt(*Board, 1, 7), 0xFF000000u);
  EXPECT_EQ(lmrtest::PixelAt(*Board, 7, 7), 0xFF141414u);
}

// A list's own layout class is built through BuildLayout; re-measuring a kind the selector has
// no layout of touches nothing.
class TLedgerLayout : public TlmSelectorLayout {
 public:
  using TlmSelectorLayout::TlmSelectorLayout;
  // Has the signature BuildLayout expects of a factory, so its address can be passed as the last
  // argument.
  static TlmSelectorLayout* Make(TkvBaseSelector* S, TlmSelectorType Kind) { return new TLedgerLayout(S, Kind); }
  int32_t Adjusted = 0;
  // Counts the call and then runs the base version, without which the layout would be left
  // unmeasured.
  void AdjustLayout(int32_t W, int32_t H, float ZoomR) override {
    ++Adjusted;
    TlmSelectorLayout::AdjustLayout(W, H, ZoomR);
  }
};

TEST(StandardLayouts, TheHelperBuildsWithAClassAndReMeasuresOnlyLayoutsItFinds) {
  TkvBaseSelector S(nullptr);
  S.SetDataSource(new TOneRow);
  // BuildLayout returns the base type; the cast gives null if the factory was ignored and a plain
  // layout built.
  auto* Ledger = dynamic_cast<TLedgerLayout*>(TlmSelectorHelper::BuildLayout(&S, T::SlideLedger, &TLedgerLayout::Make));
  ASSERT_NE(Ledger, nullptr);
  EXPECT_EQ(Ledger->Name(), u"SlideLedger");
  // The selector has no Tiles layout, so the call must do nothing: it neither measures the ledger
  // layout nor, as the count at the end shows, adds one.
  TlmSelectorHelper::AdjustLayout(&S, T::Tiles, 96, 54, 0);
  EXPECT_EQ(Ledger->Adjusted, 0);
  EXPECT_EQ(Ledger->ThumbHolder()->Fill()->Kind(), TBrushKind::None) << "never measured";
  // The same call with the matching kind reaches the override, which shows that the helper
  // measures through the virtual method.
  TlmSelectorHelper::AdjustLayout(&S, T::SlideLedger, 96, 54, 0);
  EXPECT_EQ(Ledger->Adjusted, 1);
  EXPECT_EQ(S.LayoutCount(), 1);
}

// Every kind at both zooms, one item each with a half-transparent picture and a title, drawn
// side by side into test-output/library/standard-layouts.png: the checkerboard shows through
// the picture.
TEST(StandardLayouts, EveryKindPaintsItsItemOverTheCheckerboard) {
  InitWordWrapUtilsLinux();
  const int32_t CellW = 300, CellH = 150;
  // Kinds run down in table order and the zooms sit side by side, which makes the sheet 600 by
  // 1500.
  TBitmap Sheet(CellW * 2, CellH * 10);
  TCanvas* C = Sheet.Canvas();
  // The scene opened here is closed in each cell before pixels are read and opened again for the
  // next one. The EndScene after the loops closes the last one, so the pairs stay balanced.
  ASSERT_TRUE(C->BeginScene());
  C->Clear(0xFFFFFFFF);
  int32_t Row = 0;
  for (const TKind& K : kKinds) {
    for (int32_t Z = 0; Z < 2; ++Z) {
      SCOPED_TRACE(testing::Message() << UTF16ToUTF8(K.Name) << " at " << Z);
      TkvBaseSelector S(nullptr);
      S.SetSize(CellW, CellH);
      S.SetDataSource(new TOneRow);
      TlmSelectorLayout* L = TlmSelectorHelper::BuildLayout(&S, K.Kind);
      // The highlight area of Details belongs to the "title" column, so the layout needs that
      // column before it is measured.
      if (K.Kind == T::Details) new TkvSelectorColumn(L, u"title", u"Title", DefaultHeaderColumnOptions);
      const int32_t W = Z == 0 ? 64 : 128, H = Z == 0 ? 36 : 72;
      TlmSelectorHelper::AdjustLayout(&S, K.Kind, W, H, float(Z));
      // Runs after AdjustLayout, so the item rectangle read below reflects the new measurements.
      S.UpdateLayoutFull();
      // Declared after S and so destroyed before it. The view must let go of the data set before
      // the block ends, or it would be left pointing at a dead object.
      TkvDataSet Data;
      Data.AddField(u"Thumbnail", dtPNG);
      Data.AddField(u"title", dtStr);
      Data.AddField(u"SlideNo", dtStr);
      Data.AddRecord();
      TkvBitmap* Pic = Data.FindField(u"Thumbnail")->GetBitmap();
      Pic->SetSize(W, H);
      Pic->Clear(0x80FF0000);  // red at half opacity
      Data.FindField(u"title")->SetAsString(u"Amazing Grace");
      Data.FindField(u"SlideNo")->SetAsString(u"3");
      TkvSelectorView* View = L->View();
      View->SetDataSet(&Data);
      const TRectF Item = S.GetItemRect(1);
      // The item keeps its size and only moves to its cell: the third kind at zoom 1 starts at
      // (300, 300).
      const TRectF At(Z * CellW, Row * CellH, Z * CellW + Item.Width(), Row * CellH + Item.Height());
      L->PaintItem(C, 1, At, View, true, false);
      View->SetDataSet(nullptr);
      // Two neighbouring squares of the board show through the picture.
      const TRectF Thumb = L->ThumbHolder()->Thumbnail()->GetClientRect(1);
      ASSERT_GT(Thumb.Width(), 8);
      const int32_t Cell = Z == 0 ? 4 : 16;
      // The thumbnail's centre, where the fitted picture lies.
      const int32_t X = int32_t(At.Left + Thumb.Left - Item.Left + Thumb.Width() / 2);
      const int32_t Y = int32_t(At.Top + Thumb.Top - Item.Top + Thumb.Height() / 2);
      C->EndScene();
      // Half a cell is exactly one square, so the second sample lands on the other colour wherever
      // the first one falls.
      const uint32_t P1 = lmrtest::PixelAt(Sheet, X, Y), P2 = lmrtest::PixelAt(Sheet, X + Cell / 2, Y);
      EXPECT_NE(P1, P2) << std::hex << P1;
      // Half-opaque red gives about 0x80 over a black square and 0x8A over a grey one, both inside
      // the limits. The bare board reaches at most 0x14 and an opaque picture 0xFF, so either
      // would fail.
      EXPECT_GT((P1 >> 16) & 0xFF, 0x60u) << "the picture's red over the board";
      EXPECT_LT((P1 >> 16) & 0xFF, 0xA0u);
      ASSERT_TRUE(C->BeginScene());
    }
    ++Row;
  }
  C->EndScene();
  // Creating the folders succeeds if they already exist. A failed ASSERT above leaves the test
  // before this point and writes no picture, while a failed EXPECT still lets the sheet be saved
  // for a look.
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "library";
  std::filesystem::create_directories(Dir);
  Sheet.SaveToFile(UTF8ToUTF16((Dir / "standard-layouts.png").string()));
}

}  // namespace
