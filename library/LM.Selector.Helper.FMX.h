// The standard layouts of the thumbnail lists (media, presentations, themes, slides, the
// slide ledger): ten kinds of item layout, each one view "Main" of a highlight area, a slide
// holder with a thumbnail holder (thumbnail, volume, duration, advance, repeat and error
// icons), a text holder with the title and, for slides, the slide number; re-measured for a
// thumbnail size and a zoom ratio (0 to 1). Also the cached checkerboard brush that
// transparent thumbnails are drawn over (the bitmaps come from KV.Checkerboard).
//
// Main thread, but for SetCheckerboardBrush (any thread).
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Effects.h"
#include "FMX.Types.h"
#include "KV.SQLDB.h"
#include "KVctrl.BaseSelector.FMX.h"

// The kinds of standard layout; a layout of a kind is named after it (GetLayoutName).
enum class TlmSelectorType : uint8_t {
  Icon,
  IconCenteredText,
  List,
  ListOutline,
  Details,
  Tiles,
  Slide,
  SlideOutline,
  ThemeOutline,
  SlideLedger
};

// The measurements of one kind at one zoom ratio. Lists make one of their own to work out
// thumbnail sizes from TotalPadding.
class TlmSelectorLayoutValues : public TObject {
 public:
  // The kind's measurements, then AdjustLayout(ZoomR).
  TlmSelectorLayoutValues(TlmSelectorType aSelectorType, float ZoomR);
  ~TlmSelectorLayoutValues() override;

  // The kind's identifier as text ("Icon" ... "SlideLedger"); EArgumentException "Item not
  // found" for a value outside the kinds.
  static String GetLayoutName(TlmSelectorType aSelectorType);
  // The measurements that follow the zoom: radii, title margins, highlight padding.
  void AdjustLayout(float ZoomR);
  // Twice the thumbnail holder's border, the minimum spacing and the layout, highlight and
  // slide paddings: left and right in x, top and bottom in y.
  TPointF TotalPadding() const;

  TlmSelectorType SelectorType;
  String Name;
  TkvSelectorLayoutType LayoutType = sltIcon;
  int32_t MinItemSpacing = 0;
  std::unique_ptr<TBounds> LayoutPadding;
  TAlignLayout SlideAlignment = TAlignLayout::Client;
  TAlignLayout ThumbHolderAlignment = TAlignLayout::Client;
  TAlignLayout TextHolderAlignment = TAlignLayout::Client;
  TAlignLayout TitleCellAlignment = TAlignLayout::Client;
  TTextAlign TitleAlignment = TTextAlign::Leading;
  int32_t TitleMinWidth = 0;
  std::unique_ptr<TBounds> ViewPadding;
  std::unique_ptr<TBounds> HighlightPadding;
  std::unique_ptr<TBounds> TextOuterHolderPadding;
  std::unique_ptr<TBounds> TitleMargins;
  std::unique_ptr<TBounds> SlidePadding;
  std::unique_ptr<TBounds> ThumbnailHolderPadding;
  int32_t ThumbnailHolderBorderSize = 0;
  float HighlightRadius = 0;
  float ThumbRadius = 0;
};

// The thumbnail holder "ThumbnailHolder": the thumbnail over the checkerboard with the icons
// and the duration the lists show or hide per row.
class TlmSelectorThumbHolder : public TkvSelectorImagePanel {
 public:
  TlmSelectorThumbHolder(TkvSelectorContainer* aParent, TlmSelectorLayoutValues* aLayoutValues);

  virtual void AdjustLayout(TlmSelectorLayoutValues* aLayoutValues, int32_t aImageWidth, int32_t aImageHeight,
                            float ZoomR);

  TkvSelectorImageCell* Thumbnail() const noexcept { return FThumbnail; }
  TkvSelectorContainer* TopHolder() const noexcept { return FTopHolder; }
  TkvSelectorContainer* TopHolderRight() const noexcept { return FTopHolderRight; }
  TkvSelectorImageCollectionCell* VolumeIcon() const noexcept { return FVolumeIcon; }
  TkvSelectorContainer* BottomHolder() const noexcept { return FBottomHolder; }
  TkvSelectorContainer* BottomHolderRight() const noexcept { return FBottomHolderRight; }
  TkvSelectorTextCell* Duration() const noexcept { return FDuration; }
  TkvSelectorImageCollectionCell* AdvanceIcon() const noexcept { return FAdvanceIcon; }
  TkvSelectorImageCollectionCell* RepeatIcon() const noexcept { return FRepeatIcon; }
  TkvSelectorImageCollectionCell* ErrorIcon() const noexcept { return FErrorIcon; }
  // The holder's shadow entry and effect (nil for kinds without one).
  TkvSelectorEffect* Effect() const noexcept { return FEffect; }
  TShadowEffect* ShadowEffect() const noexcept { return FShadowEffect; }

 protected:
  // The boxes below are owned by their parents.
  TkvSelectorImageCell* FThumbnail = nullptr;
  TkvSelectorContainer* FTopHolder = nullptr;
  TkvSelectorContainer* FTopHolderRight = nullptr;
  TkvSelectorImageCollectionCell* FVolumeIcon = nullptr;
  TkvSelectorContainer* FBottomHolder = nullptr;
  TkvSelectorContainer* FBottomHolderRight = nullptr;
  TkvSelectorTextCell* FDuration = nullptr;
  TkvSelectorImageCollectionCell* FAdvanceIcon = nullptr;
  TkvSelectorImageCollectionCell* FRepeatIcon = nullptr;
  TkvSelectorImageCollectionCell* FErrorIcon = nullptr;
  TkvSelectorEffect* FEffect = nullptr;
  TShadowEffect* FShadowEffect = nullptr;

 private:
  TlmSelectorType FSelectorType;
};

class TlmSelectorLayout;
// What BuildLayout creates a standard layout with (a subclass's maker).
using TlmSelectorLayoutClass = TlmSelectorLayout* (*)(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType);

// A standard layout of one kind, registered with its selector (which owns it) as it is made.
class TlmSelectorLayout : public TkvSelectorLayout {
 public:
  // The values of the kind at zoom ratio 1 and the boxes of the view "Main".
  TlmSelectorLayout(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType);
  ~TlmSelectorLayout() override;
  // The maker of this class, for BuildLayout.
  static TlmSelectorLayout* Create(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType);

  // Re-measures the layout and its boxes for thumbnails of aImageWidth by aImageHeight at
  // zoom ratio ZoomR, with the style's colours.
  virtual void AdjustLayout(int32_t aImageWidth, int32_t aImageHeight, float ZoomR);

  TlmSelectorLayoutValues* LayoutValues() const noexcept { return FLayoutValues.get(); }
  TkvSelectorView* View() const noexcept { return FView; }
  TkvSelectorContainer* HighlightArea() const noexcept { return FHighlightArea; }
  TkvSelectorContainer* SlideHolder() const noexcept { return FSlideHolder; }
  TkvSelectorTextCell* SlideNo() const noexcept { return FSlideNo; }
  TlmSelectorThumbHolder* ThumbHolder() const noexcept { return FThumbHolder; }
  TkvSelectorContainer* TextOuterHolder() const noexcept { return FTextOuterHolder; }
  TkvSelectorContainer* TextHolder() const noexcept { return FTextHolder; }
  TkvSelectorTextCell* TitleCell() const noexcept { return FTitleCell; }
  TkvSelectorEffect* Effect() const noexcept { return FEffect; }
  TShadowEffect* ShadowEffect() const noexcept { return FShadowEffect; }

 protected:
  std::unique_ptr<TlmSelectorLayoutValues> FLayoutValues;
  // The view and the boxes below are owned by the layout and their parents; the boxes a kind
  // does not have stay nil.
  TkvSelectorView* FView = nullptr;
  TkvSelectorContainer* FHighlightArea = nullptr;
  TkvSelectorContainer* FSlideHolder = nullptr;
  TkvSelectorTextCell* FSlideNo = nullptr;
  TlmSelectorThumbHolder* FThumbHolder = nullptr;
  TkvSelectorContainer* FTextOuterHolder = nullptr;
  TkvSelectorContainer* FTextHolder = nullptr;
  TkvSelectorTextCell* FTitleCell = nullptr;
  TkvSelectorEffect* FEffect = nullptr;
  TShadowEffect* FShadowEffect = nullptr;

 private:
  TlmSelectorLayout(TkvBaseSelector* aSelector, std::unique_ptr<TlmSelectorLayoutValues> aValues);
};

class TlmSelectorHelper {
 public:
  TlmSelectorHelper() = delete;
  // A new layout of the kind made by aClass (nil: TlmSelectorLayout), owned by aSelector.
  static TlmSelectorLayout* BuildLayout(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType,
                                        TlmSelectorLayoutClass aClass = nullptr);
  // The selector's standard layout of the kind re-measured; nothing when it has none.
  static void AdjustLayout(TkvBaseSelector* aSelector, TlmSelectorType aSelectorType, int32_t aImageWidth,
                           int32_t aImageHeight, float ZoomR);
  // The question a list asks before deleting Count selected items (ItemName, ItemsName: the
  // item's name in the singular and plural): the permanent delete outside a collection, else
  // the removal from the collection, its inclusions or its exclusions (Context).
  static String DeleteQuestion(bool CollectionShown, TkvCollectionLoadContext Context, int32_t Count,
                               const String& ItemName, const String& ItemsName);
  // After a list's data was handed over: when the table's revision is still LoadedRevision
  // (the one the pass loaded), the revision monitor is armed again for Handle and false comes
  // back; else true (a write came in between the load and now: the list loads again). The
  // comparison runs in an immediate transaction that only keeps other processes' writers out
  // and is rolled back. It does not wait for one: while a writer holds the database, true.
  // (The hand-over may run inside the main thread's own servicing wait, perhaps under this
  // thread's own write.)
  // Type-ahead: selects the first row of SQL's result (rowid, field) that the list shows and
  // gives its field in Text; false when none is shown. AllVisible (no collection and no search
  // narrow the rows) asks for the first match only, unless that row is not shown yet (added
  // since the load); otherwise the matches are walked against the shown rows.
  static bool SelectFirstShownMatch(TkvDataSourceSelector& DS, TkvSQLDB& DB, const String& SQL, bool AllVisible,
                                    TkvBaseSelector& Selector, String& Text);
  static bool RevisionMovedSinceLoad(TkvSQLDB& DB, const String& Table, int32_t LoadedRevision,
                                     const Ref<IkvMsgHandle>& Handle);
};

// Brush becomes a bitmap brush of the default checkerboard of CellSize. One brush is kept for
// the process and built again only for another cell size.
void SetCheckerboardBrush(TBrush* Brush, int32_t CellSize);
