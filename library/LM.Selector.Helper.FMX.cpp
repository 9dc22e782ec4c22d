/*
 * Builds the box tree of a selector's items for each display kind and sizes it again for a zoom
 * ratio. A table of layout values, chosen by kind, is built first; the layout creates its boxes
 * from it, and each later adjustment recalculates the zoom-dependent values before copying them
 * into the boxes. Layouts are found again by the name derived from their kind, so building and
 * adjusting must use the same kind. The rest serves the lists around the selector: a shared
 * checkerboard brush, delete questions, a check for changes since a load, and selecting the first
 * match that is shown.
 */
#include "LM.Selector.Helper.FMX.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "KV.Bitmap.h"
#include "KV.Checkerboard.h"
#include "KV.DataSet.h"
#include "KV.Forms.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KV.Types.h"
#include "System.SysUtils.h"

namespace {

using T = TlmSelectorType;

// SlideLedger is left out on purpose of the tests below: these three kinds put the title under the
// picture inside one shadowed box, while the ledger has its text in a separate box at the right.
bool IsSlideKind(T Kind) { return Kind == T::Slide || Kind == T::SlideOutline || Kind == T::ThemeOutline; }

void SetBounds(TBounds& B, float L, float Top, float R, float Bottom) { B.SetRect(TRectF(L, Top, R, Bottom)); }

// A shadow below the box (direction 90), measured by AdjustLayout.
TkvSelectorEffect* AddShadow(TkvSelectorContainer* Box, TShadowEffect*& Shadow) {
  // The effect is created without an owner and handed to the box's effect list. The caller gets
  // two pointers: the list's entry as the result, and the shadow itself through the parameter,
  // which is what AdjustShadow needs later.
  Shadow = new TShadowEffect(nullptr);
  Shadow->SetDirection(90);
  return Box->Effects()->Add(Shadow);
}

void AdjustShadow(TShadowEffect* Shadow, float ZoomR) {
  // Null for the kinds whose box was given no shadow, so callers need not test the kind first.
  if (!Shadow) return;
  Shadow->SetDistance(InterpolateSingle(0.5f, 1.0f, ZoomR));
  Shadow->SetOpacity(0.8f);
  Shadow->SetSoftness(InterpolateSingle(0.1f, 0.3f, ZoomR));
}

void SetRadii(TkvSelectorContainer* Box, float Radius) {
  Box->SetXRadius(Radius);
  Box->SetYRadius(Radius);
}

void SetSquare(TkvSelectorContainer* Box, float Side) {
  Box->SetMinWidth(Side);
  Box->SetMinHeight(Side);
}

// The style's colour with bit 5 of its alpha cleared (an opaque colour gets alpha 0xDF).
TAlphaColor Translucent(const String& StyleName) {
  // A colour whose alpha has that bit clear already, such as 0x80, comes back unchanged.
  return TkvStyleResource::GetColor(StyleName, String()) & ~TAlphaColor(0x20000000);
}

TkvSelectorImageCollectionCell* AddIcon(TkvSelectorContainer* Parent, const String& Name, const String& Collection,
                                        const String& Image, TAlignLayout Align) {
  auto* Icon = new TkvSelectorImageCollectionCell(Parent, Name);
  Icon->SetAlign(Align);
  Icon->SetCollectionName(Collection);
  Icon->SetImageName(Image);
  // Icons start hidden; building the layout must not make a state such as an error or a repeat
  // appear on an item.
  Icon->SetVisible(false);
  return Icon;
}

// The process's checkerboard brush and the cell size it was built for; CheckerboardLock
// guards both.
std::mutex& CheckerboardLock() {
  // A static inside a function is created on first use, and C++ makes that creation thread-safe,
  // so the lock exists before any caller can need it.
  static std::mutex Lock;
  return Lock;
}
struct TCheckerboardBrush {
  std::unique_ptr<TBrush> Brush;
  int32_t CellSize = 0;
};
// Take CheckerboardLock before calling this and keep it while the reference is in use; the
// function itself does not lock.
TCheckerboardBrush& CachedCheckerboard() {
  static TCheckerboardBrush Cached;
  return Cached;
}

}  // namespace

// --- TlmSelectorLayoutValues ------------------------------------------------------------------

TlmSelectorLayoutValues::TlmSelectorLayoutValues(TlmSelectorType aSelectorType, float ZoomR)
    : SelectorType(aSelectorType),
      Name(GetLayoutName(aSelectorType)),
      LayoutPadding(std::make_unique<TBounds>()),
      ViewPadding(std::make_unique<TBounds>()),
      HighlightPadding(std::make_unique<TBounds>()),
      TextOuterHolderPadding(std::make_unique<TBounds>()),
      TitleMargins(std::make_unique<TBounds>()),
      SlidePadding(std::make_unique<TBounds>()),
      ThumbnailHolderPadding(std::make_unique<TBounds>()) {
  // Read once here and stored in LayoutPadding, which AdjustLayout leaves alone: a scroll bar
  // width that changes later does not reach an existing layout. A kind outside the enumeration
  // never gets this far, because GetLayoutName has already raised in the initializer list.
  const float S = static_cast<float>(GetScrollBarWidth());
  using A = TAlignLayout;
  // The rows below are filled by position, so the order of these fields is part of the table.
  // Swapping two fields of the same type, such as ThumbHolder and TextHolder, would still compile
  // and misplace the boxes.
  struct TRow {
    TkvSelectorLayoutType LayoutType;
    int32_t MinItemSpacing;
    float PadL, PadT, PadR, PadB;
    A Slide, ThumbHolder, TextHolder, TitleCell;
    TTextAlign Title;
    int32_t TitleMinWidth;
  };
  const TTextAlign Leading = TTextAlign::Leading;
  TRow R{};
  switch (aSelectorType) {
    case T::Icon:
      // The right padding leaves room for the scroll bar but never drops below the 8 of the other
      // sides: a width of 17 gives 17, a width of 6 gives 8.
      R = {sltIcon, 0, 8, 8, std::max(S, 8.0f), 8, A::Client, A::Client, A::Bottom, A::Client, Leading, 0};
      break;
    case T::IconCenteredText:
      R = {sltIcon, 0, 8, 8, std::max(S, 8.0f), 8, A::Client, A::Client, A::Bottom, A::Client, TTextAlign::Center, 0};
      break;
    case T::List: R = {sltIcon, 2, 8, 8, 8, 8, A::Client, A::None, A::Right, A::Client, Leading, 125}; break;
    case T::ListOutline: R = {sltOutline, 0, 6, 6, S, 0, A::Left, A::Client, A::Client, A::Client, Leading, 0}; break;
    case T::Details: R = {sltList, 0, 0, 0, 0, 0, A::Left, A::Client, A::Client, A::Client, Leading, 100}; break;
    case T::Tiles: R = {sltIcon, 2, 8, 8, 8, 8, A::Client, A::Client, A::None, A::Top, Leading, 125}; break;
    case T::Slide:
      // Here the padding is the scroll bar less 8, the same amount as the item spacing in this
      // row: a width of 17 gives 9, and a width under 8 gives 0 instead of a negative padding.
      R = {sltIcon, 8, 0, 0, std::max(S - 8, 0.0f), 0, A::Client, A::Client, A::Bottom, A::Client, Leading, 0};
      break;
    case T::SlideOutline:
    case T::ThemeOutline:
      R = {sltOutline, 0, 6, 6, S, 0, A::Client, A::Client, A::Bottom, A::Client, Leading, 0};
      break;
    case T::SlideLedger: R = {sltIcon, 10, 0, 0, 0, 0, A::Client, A::Client, A::Top, A::Client, Leading, 0}; break;
  }
  LayoutType = R.LayoutType;
  MinItemSpacing = R.MinItemSpacing;
  SetBounds(*LayoutPadding, R.PadL, R.PadT, R.PadR, R.PadB);
  SlideAlignment = R.Slide;
  ThumbHolderAlignment = R.ThumbHolder;
  TextHolderAlignment = R.TextHolder;
  TitleCellAlignment = R.TitleCell;
  TitleAlignment = R.Title;
  TitleMinWidth = R.TitleMinWidth;
  if (aSelectorType == T::List) TextOuterHolderPadding->SetLeft(4);
  if (aSelectorType == T::Details) SetBounds(*SlidePadding, 6, 2, 2, 3);
  if (aSelectorType == T::SlideLedger) SetBounds(*SlidePadding, 4, 4, 8, 4);
  // Fills in the radii, title margins and highlight padding, which the table does not hold, so
  // that TotalPadding can be used straight after construction.
  AdjustLayout(ZoomR);
}

TlmSelectorLayoutValues::~TlmSelectorLayoutValues() = default;

// The name is the key of a layout: the constructor passes it to the base layout and
// TlmSelectorHelper::AdjustLayout searches by it. Each kind therefore needs a name of its own. A
// value that is not listed raises EArgumentException.
String TlmSelectorLayoutValues::GetLayoutName(TlmSelectorType aSelectorType) {
  switch (aSelectorType) {
    case T::Icon: return u"Icon";
    case T::IconCenteredText: return u"IconCenteredText";
    case T::List: return u"List";
    case T::ListOutline: return u"ListOutline";
    case T::Details: return u"Details";
    case T::Tiles: return u"Tiles";
    case T::Slide: return u"Slide";
    case T::SlideOutline: return u"SlideOutline";
    case T::ThemeOutline: return u"ThemeOutline";
    case T::SlideLedger: return u"SlideLedger";
  }
  throw EArgumentException(u"Item not found");
}

// Recalculates just the values that depend on the zoom, plus the fixed radii. It changes no box;
// TlmSelectorLayout::AdjustLayout copies the results afterwards. Calling it repeatedly is
// harmless, since nothing is accumulated.
void TlmSelectorLayoutValues::AdjustLayout(float ZoomR) {
  HighlightRadius = 8;
  ThumbRadius = 4;
  // At the low end of the zoom the margin is negative (-1), which pulls the title slightly over
  // its neighbours; at the high end it is 3.
  const float Margin = static_cast<float>(InterpolateInt(-1, 3, ZoomR));
  SetBounds(*TitleMargins, SelectorType == T::ListOutline ? 4.0f : 0.0f, Margin, 0, Margin);
  switch (SelectorType) {
    case T::Icon:
    case T::IconCenteredText: SetBounds(*HighlightPadding, 12, 10, 12, 0); break;
    case T::List:
    case T::ListOutline:
    case T::Tiles: {
      const float P = static_cast<float>(InterpolateInt(6, 14, ZoomR));
      SetBounds(*HighlightPadding, P, P, P, P);
      break;
    }
    case T::Details: SetBounds(*HighlightPadding, 1, 1, 1, 1); break;
    case T::Slide:
    case T::SlideOutline:
    case T::ThemeOutline: SetBounds(*HighlightPadding, 14, 10, 10, 10); break;
    case T::SlideLedger: {
      // Just the right and bottom sides grow with the zoom, from 6 to 12; left and top stay at 6.
      const float Q = static_cast<float>(InterpolateInt(6, 12, ZoomR));
      SetBounds(*HighlightPadding, 6, 6, Q, Q);
      break;
    }
  }
}

// The space an item needs beyond its picture, across and down. The highlight part is that of the
// last AdjustLayout, so adjust to the wanted zoom first. For Details the width is 0 (layout) + 1 +
// 1 (highlight) + 6 + 2 (slide) = 10 and the height 1 + 1 + 2 + 3 = 7, each plus twice the border
// size. Title margins and view padding are not counted.
TPointF TlmSelectorLayoutValues::TotalPadding() const {
  const float Border = 2.0f * static_cast<float>(ThumbnailHolderBorderSize) + static_cast<float>(MinItemSpacing);
  return TPointF(Border + LayoutPadding->Left() + LayoutPadding->Right() + HighlightPadding->Left() +
                     HighlightPadding->Right() + SlidePadding->Left() + SlidePadding->Right(),
                 Border + LayoutPadding->Top() + LayoutPadding->Bottom() + HighlightPadding->Top() +
                     HighlightPadding->Bottom() + SlidePadding->Top() + SlidePadding->Bottom());
}

// --- TlmSelectorThumbHolder -------------------------------------------------------------------

TlmSelectorThumbHolder::TlmSelectorThumbHolder(TkvSelectorContainer* aParent, TlmSelectorLayoutValues* aLayoutValues)
    : TkvSelectorImagePanel(aParent, u"ThumbnailHolder"), FSelectorType(aLayoutValues->SelectorType) {
  SetAlign(aLayoutValues->ThumbHolderAlignment);
  // For the slide kinds the layout puts the shadow on the box around picture and title instead, so
  // a second one here would fall on the title. Details has no shadow at all.
  if (FSelectorType != T::Details && !IsSlideKind(FSelectorType)) FEffect = AddShadow(this, FShadowEffect);

  FThumbnail = new TkvSelectorImageCell(this, u"Thumbnail");
  FThumbnail->SetAlign(TAlignLayout::Client);
  FThumbnail->SetCacheImage(true);
  FThumbnail->SetTransparent(true);

  FTopHolder = new TkvSelectorContainer(FThumbnail, u"TopHolder");
  FTopHolder->SetAlign(TAlignLayout::Top);
  FTopHolderRight = new TkvSelectorContainer(FTopHolder, u"TopHolderRight");
  FTopHolderRight->SetAlign(TAlignLayout::Right);
  FVolumeIcon = AddIcon(FTopHolderRight, u"VolumeIcon", u"buttons_small", u"circle_volume", TAlignLayout::Right);
  FVolumeIcon->Margins()->SetRect(TRectF(0, 1, 1, 0));

  FBottomHolder = new TkvSelectorContainer(FThumbnail, u"BottomHolder");
  FBottomHolder->SetAlign(TAlignLayout::Bottom);
  FBottomHolder->Padding()->SetRect(TRectF(1, 1, 1, 1));
  FBottomHolderRight = new TkvSelectorContainer(FBottomHolder, u"BottomHolderRight");
  FBottomHolderRight->SetAlign(TAlignLayout::Right);
  FDuration = new TkvSelectorTextCell(FBottomHolderRight, u"Duration");
  FDuration->SetAlign(TAlignLayout::Client);
  FDuration->SetAlignment(TTextAlign::Center);
  FDuration->Fill()->SetKind(TBrushKind::Solid);
  FDuration->Stroke()->SetKind(TBrushKind::Solid);
  FDuration->Padding()->SetRect(TRectF(0, 0, 1, 1));
  TkvSelectorLayout* L = Layout();
  // Six less than the selector's default height, or 22 - 6 = 16 when the layout or its selector is
  // not there yet.
  FDuration->SetMinHeight((L && L->Selector() ? L->Selector()->DefaultHeight() : 22.0f) - 6);
  FDuration->SetVisible(false);
  // Walks over the addresses of the two fields, so that one body both creates the icon and stores
  // it; comparing the address tells which of the two it is.
  for (TkvSelectorImageCollectionCell** Icon : {&FAdvanceIcon, &FRepeatIcon}) {
    const bool Advance = Icon == &FAdvanceIcon;
    *Icon = AddIcon(FBottomHolderRight, Advance ? u"AdvanceIcon" : u"RepeatIcon", u"buttons_small",
                    Advance ? u"advance_auto" : u"repeating", TAlignLayout::Left);
    SetSquare(*Icon, 16);
    (*Icon)->Margins()->SetRight(4);
  }

  FErrorIcon = AddIcon(FThumbnail, u"error_icon", u"buttons_dark", u"exclamation", TAlignLayout::None);
}

// Expects aLayoutValues to be adjusted to the same ZoomR already. Colours are read from the style
// on every call and not kept, so a changed style shows after the next adjustment.
void TlmSelectorThumbHolder::AdjustLayout(TlmSelectorLayoutValues* aLayoutValues, int32_t aImageWidth,
                                          int32_t aImageHeight, float ZoomR) {
  Padding()->Assign(aLayoutValues->ThumbnailHolderPadding.get());
  Stroke()->SetThickness(static_cast<float>(aLayoutValues->ThumbnailHolderBorderSize));
  SetCheckerboardBrush(Fill(), InterpolateInt(4, 16, ZoomR));

  FDuration->Fill()->SetColor(Translucent(u"kv.window.bk2.clr"));
  FDuration->Stroke()->SetColor(Translucent(u"kv.window.text.clr"));
  FDuration->SetTextColor(TkvStyleResource::GetColor(u"kv.window.text.clr", String()));

  const float Radius = aLayoutValues->ThumbRadius;
  const TCorners Top{TCorner::TopLeft, TCorner::TopRight};
  SetRadii(this, Radius);
  // The title cell below rounds the bottom corners for these kinds; together they look like one
  // rounded box.
  if (IsSlideKind(FSelectorType)) SetCorners(Top);
  SetSquare(FVolumeIcon, static_cast<float>(InterpolateInt(20, 28, ZoomR)));
  AdjustShadow(FShadowEffect, ZoomR);
  FThumbnail->SetMinWidth(static_cast<float>(aImageWidth));
  FThumbnail->SetMinHeight(static_cast<float>(aImageHeight));
  SetRadii(FThumbnail, Radius);
  if (IsSlideKind(FSelectorType)) FThumbnail->SetCorners(Top);
  SetSquare(FErrorIcon, static_cast<float>(InterpolateInt(16, 32, ZoomR)));
}

// --- TlmSelectorLayout ------------------------------------------------------------------------

TlmSelectorLayout::TlmSelectorLayout(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType)
    : TlmSelectorLayout(aSelector, std::make_unique<TlmSelectorLayoutValues>(aSelectorType, 1.0f)) {}

// The base class is initialized before FLayoutValues, so the name and layout type are read from
// aValues before it is moved away. In the body aValues is empty; use V.
TlmSelectorLayout::TlmSelectorLayout(TkvBaseSelector* aSelector, std::unique_ptr<TlmSelectorLayoutValues> aValues)
    : TkvSelectorLayout(aSelector, aValues->Name, aValues->LayoutType), FLayoutValues(std::move(aValues)) {
  TlmSelectorLayoutValues* V = FLayoutValues.get();
  const T Kind = V->SelectorType;
  FView = new TkvSelectorView(this, u"Main");
  FHighlightArea = new TkvSelectorContainer(FView, u"HighlightArea");
  FHighlightArea->SetAlign(TAlignLayout::Client);
  if (Kind == T::Details) FHighlightArea->SetColumnName(u"title");
  if (Kind == T::SlideLedger) FHighlightArea->Stroke()->SetKind(TBrushKind::Solid);

  // ThemeOutline gets no number, so FSlideNo is set for these two kinds alone.
  if (Kind == T::Slide || Kind == T::SlideOutline) {
    auto* NoHolder = new TkvSelectorContainer(FHighlightArea, u"SlideNoHolder");
    NoHolder->SetAlign(TAlignLayout::Left);
    FSlideNo = new TkvSelectorTextCell(NoHolder, u"SlideNo");
    FSlideNo->SetAlign(TAlignLayout::Top);
    FSlideNo->SetAlignment(TTextAlign::Trailing);
    FSlideNo->SetUseVarWidth(true);
    FSlideNo->Margins()->SetRight(4);
  }

  FSlideHolder = new TkvSelectorContainer(FHighlightArea, u"SlideHolder");
  FSlideHolder->SetAlign(V->SlideAlignment);
  FSlideHolder->Padding()->Assign(V->SlidePadding.get());
  if (IsSlideKind(Kind)) FEffect = AddShadow(FSlideHolder, FShadowEffect);

  FThumbHolder = new TlmSelectorThumbHolder(FSlideHolder, V);

  // Decides where the title lives: in a box of its own at the right (Tiles, SlideLedger), in the
  // slide's box together with the picture (slide kinds), or directly in the highlight area beside
  // the picture (all others).
  TkvSelectorContainer* TextParent = FHighlightArea;
  if (Kind == T::Tiles || Kind == T::SlideLedger) {
    FTextOuterHolder = new TkvSelectorContainer(FHighlightArea, u"TextOuterHolder");
    FTextOuterHolder->SetAlign(TAlignLayout::Right);
    FTextOuterHolder->Padding()->Assign(V->TextOuterHolderPadding.get());
    if (Kind == T::SlideLedger) FTextOuterHolder->Fill()->SetKind(TBrushKind::Solid);
    TextParent = FTextOuterHolder;
  } else if (IsSlideKind(Kind)) {
    TextParent = FSlideHolder;
  }
  FTextHolder = new TkvSelectorContainer(TextParent, u"TextHolder");
  FTextHolder->SetAlign(V->TextHolderAlignment);

  FTitleCell = new TkvSelectorTextCell(FTextHolder, u"title");
  FTitleCell->SetAlign(V->TitleCellAlignment);
  FTitleCell->SetAlignment(V->TitleAlignment);
  FTitleCell->SetMinWidth(static_cast<float>(V->TitleMinWidth));
  FTitleCell->Padding()->SetLeft(1);
  FTitleCell->SetOptions(TkvSelectorContainerOptions{scoEditable});
  FTitleCell->SetRequired(true);
  if (Kind == T::SlideLedger) {
    // Kept in a local because its values are fixed; AdjustLayout changes just the shadow held in
    // FShadowEffect.
    TShadowEffect* TitleShadow = nullptr;
    AddShadow(FTitleCell, TitleShadow);
    TitleShadow->SetDistance(1);
    TitleShadow->SetOpacity(0.3f);
    TitleShadow->SetSoftness(0);
  }
}

TlmSelectorLayout::~TlmSelectorLayout() {
  // The values go first, before the base layout and its boxes.
  FLayoutValues.reset();
}

// A plain function with the signature of TlmSelectorLayoutClass, so that BuildLayout can use its
// address as the default. It returns a new object.
TlmSelectorLayout* TlmSelectorLayout::Create(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType) {
  return new TlmSelectorLayout(aSelector, aSelectorType);
}

void TlmSelectorLayout::AdjustLayout(int32_t aImageWidth, int32_t aImageHeight, float ZoomR) {
  TlmSelectorLayoutValues* V = FLayoutValues.get();
  const T Kind = V->SelectorType;
  // Has to come first: everything below copies paddings, margins and radii out of V, and would
  // otherwise apply those of the previous zoom.
  V->AdjustLayout(ZoomR);
  if (Kind == T::SlideLedger) {
    FHighlightArea->Stroke()->SetColor(TkvStyleResource::GetColor(u"kv.window.border.clr", String()));
    SetRadii(FHighlightArea, V->HighlightRadius);
  }
  SetHighlightRadiusX(V->HighlightRadius);
  SetHighlightRadiusY(V->HighlightRadius);
  SetMinItemSpacing(static_cast<float>(V->MinItemSpacing));
  Padding()->Assign(V->LayoutPadding.get());
  FView->Padding()->Assign(V->ViewPadding.get());
  FHighlightArea->Padding()->Assign(V->HighlightPadding.get());
  SetRadii(FSlideHolder, V->ThumbRadius);
  AdjustShadow(FShadowEffect, ZoomR);
  if (Kind == T::SlideLedger && FTextOuterHolder) {
    FTextOuterHolder->Fill()->SetColor(TkvStyleResource::GetColor(u"kv.window.bk1.clr", String()));
    SetRadii(FTextOuterHolder, V->ThumbRadius);
    // 200 wide at a ratio of 0, 300 at 0.5 and 400 at 1.
    FTextOuterHolder->SetMinWidth((ZoomR + 1) * 200);
    // Repeats the slide's own padding above and below (4 each for the ledger), which keeps the
    // text box level with the picture.
    FTextOuterHolder->Margins()->SetTop(V->SlidePadding->Top());
    FTextOuterHolder->Margins()->SetBottom(V->SlidePadding->Bottom());
  }
  FTitleCell->Margins()->Assign(V->TitleMargins.get());
  if (IsSlideKind(Kind) || Kind == T::SlideLedger) {
    SetRadii(FTitleCell, V->ThumbRadius);
    if (IsSlideKind(Kind)) FTitleCell->SetCorners(TCorners{TCorner::BottomLeft, TCorner::BottomRight});
  }
  FThumbHolder->AdjustLayout(V, aImageWidth, aImageHeight, ZoomR);
}

// --- TlmSelectorHelper ------------------------------------------------------------------------

TlmSelectorLayout* TlmSelectorHelper::BuildLayout(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType,
                                                  TlmSelectorLayoutClass aClass) {
  // A null aClass selects the standard layout; another function can supply a derived one.
  return (aClass ? aClass : &TlmSelectorLayout::Create)(aSelector, aSelectorType);
}

void TlmSelectorHelper::AdjustLayout(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType, int32_t aImageWidth,
                                     int32_t aImageHeight, float ZoomR) {
  auto* Layout =
      dynamic_cast<TlmSelectorLayout*>(aSelector->FindLayout(TlmSelectorLayoutValues::GetLayoutName(aSelectorType)));
  // Null when the selector has no layout of that name or it is of another class; the call then
  // does nothing.
  if (Layout) Layout->AdjustLayout(aImageWidth, aImageHeight, ZoomR);
}

// --- Checkerboard -----------------------------------------------------------------------------

void SetCheckerboardBrush(TBrush* Brush, int32_t CellSize) {
  // Held until after the Assign at the end, because another thread asking for a different size
  // would replace the brush while it is being copied.
  std::lock_guard<std::mutex> Guard(CheckerboardLock());
  TCheckerboardBrush& Cached = CachedCheckerboard();
  // One size is kept at a time: requests for 8, 8 and 12 build, reuse and build again. The old
  // brush is dropped before the new one is made, so if that raises, the empty pointer forces a new
  // attempt on the next call.
  if (!Cached.Brush || Cached.CellSize != CellSize) {
    Cached.Brush.reset();
    auto NewBrush = std::make_unique<TBrush>(TBrushKind::Bitmap, 0);
    std::unique_ptr<TkvBitmap> Board = CreateDefaultCheckerboardBitmap(CellSize);
    NewBrush->Bitmap()->SetBitmap(Board.get());
    NewBrush->SetKind(TBrushKind::Bitmap);
    Cached.Brush = std::move(NewBrush);
    Cached.CellSize = CellSize;
  }
  Brush->Assign(Cached.Brush.get());
}

// Without a collection the items themselves are deleted and Context is ignored; with one, they are
// just taken off a list, and the wording says which. Any Count other than 1, 0 included, takes the
// plural text. Count 3 with "songs" and clcExclusions asks about "the 3 selected songs from the
// exclusions list".
String TlmSelectorHelper::DeleteQuestion(bool CollectionShown, TkvCollectionLoadContext Context, int32_t Count,
                                         const String& ItemName, const String& ItemsName) {
  const bool One = Count == 1;
  const String Noun = One ? ItemName : ItemsName;
  String OneText, ManyText;
  if (!CollectionShown) {
    OneText = u"Are you sure you want to permanently delete this %s?";
    ManyText = u"Are you sure you want to permanently delete the %d selected %s?";
  } else if (Context == clcInclusions) {
    OneText = u"Are you sure you want to remove this %s from the inclusions list for the collection?";
    ManyText = u"Are you sure you want to remove the %d selected %s from the inclusions list for the collection?";
  } else if (Context == clcExclusions) {
    OneText = u"Are you sure you want to remove this %s from the exclusions list for the collection?";
    ManyText = u"Are you sure you want to remove the %d selected %s from the exclusions list for the collection?";
  } else {
    OneText = u"Are you sure you want to remove this %s from the collection?";
    ManyText = u"Are you sure you want to remove the %d selected %s from the collection?";
  }
  // The arguments must follow the placeholders: the singular texts hold one %s, the plural ones %d
  // and then %s.
  return One ? Format(OneText, {Noun}) : Format(ManyText, {Count, Noun});
}

// True means the caller's data is out of date, or may be, and has to be loaded again; no monitor
// is registered then. False means the table still has LoadedRevision and Handle is now registered
// for later changes.
bool TlmSelectorHelper::RevisionMovedSinceLoad(TkvSQLDB& DB, const String& Table, int32_t LoadedRevision,
                                               const Ref<IkvMsgHandle>& Handle) {
  bool Moved = false;
  // The list's data is handed over in a call the main thread may run inside a wait of its own
  // (a busy commit or begin that services the call queue), maybe while this thread holds the
  // file lower on its stack: waiting here would never end. A writer holding the file now counts
  // as a move; the list loads again on its thread and checks once more when that data arrives.
  if (!DB.TryBeginTransactionImmediate()) return true;
  try {
    // The open transaction keeps other writers out between reading the revision and adding the
    // monitor. Without it, a change falling between the two would be neither seen here nor
    // reported later. With 5 loaded, reading 5 registers from 5 and reading 6 counts as moved.
    const int32_t Revision = DB.GetRevision(Table, 0);
    if (Revision == LoadedRevision)
      DB.AddRevisionMonitor(Table, Handle, 0, Revision, 0);
    else
      Moved = true;
  } catch (...) {
    DB.Rollback();
    throw;
  }
  // The transaction served as a lock around a read, so there is nothing to commit.
  DB.Rollback();
  return Moved;
}

// SQL must return the row's ID in its first column and the text in its second, in the order of
// preference, and must still be valid with a LIMIT clause appended. Text and the selection are
// changed only when true is returned.
bool TlmSelectorHelper::SelectFirstShownMatch(TkvDataSourceSelector& DS, TkvSQLDB& DB, const String& SQL,
                                              bool AllVisible, TkvBaseSelector& Selector, String& Text) {
  const TkvInt64List* Visible = DS.Data()->VisibleIDs.get();
  if (!Visible || Visible->Count() == 0) return false;
  std::unique_ptr<TkvDataSet> Rows;
  if (AllVisible) {
    // With everything visible the first row is normally the answer, which saves fetching the rest.
    // If there is no row at all, the empty result is kept and the loop below ends at once without
    // a second query.
    Rows = DB.ExecSQLResultTable(SQL + u" LIMIT 1");
    // A row added since the load is not shown yet: then walk them all.
    if (Rows->First() && DS.GetIndex(Rows->GetField(0)->AsInt64()) == 0) Rows.reset();
  }
  if (!Rows) Rows = DB.ExecSQLResultTable(SQL);
  std::unordered_map<int64_t, int32_t> IndexOf;
  IndexOf.reserve(size_t(Visible->Count()));
  // Selector indexes start at 1, hence I + 1; this is also why 0 from GetIndex means not shown.
  // Should an ID occur twice, emplace keeps its first position.
  for (int32_t I = 0; I < Visible->Count(); ++I) IndexOf.emplace(static_cast<int64_t>(Visible->Items()[I]), I + 1);
  for (bool More = Rows->First(); More; More = Rows->Next()) {
    const auto It = IndexOf.find(Rows->GetField(0)->AsInt64());
    // The query's order decides, not the list's: with 40, 12, 7 visible and rows 99, 7, 12, row 99
    // is skipped and 7 is selected at index 3.
    if (It == IndexOf.end()) continue;
    Text = Rows->GetField(1)->AsString();
    Selector.SetMultiSelectIndex(It->second, TShiftState(), false, true);
    return true;
  }
  return false;
}
