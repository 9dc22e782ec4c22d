// The shape gallery's thumbnail grids: a list of the shapes of one gallery category (or of
// every category) as 36 x 36 thumbnails in an icon layout, searched through the words of the
// shapes' tags, and the shape XML container text of a picked shape.
//
// The thumbnails are drawn on the list's refresh thread: a pass that loads the ids draws every
// visible shape not drawn before into a safe bitmap and keeps it for the life of the data
// source, so that painting only hands the drawn picture to the image cell (whose cache then
// holds it). A shape that cannot be drawn gets an opaque black thumbnail, drawn once.
//
// The gallery is shared: the list and every data source it made hold it, so a refresh pass
// still running reads a gallery that is alive. Replacing or removing the gallery detaches the
// data source first, which stops its refresh thread. Readers take the gallery's lock around
// every query of its database.
//
// Main thread, but for LoadDataOnThread (refresh thread).
#pragma once

#include <cstdint>
#include <memory>

#include "KVctrl.BaseSelector.FMX.h"

class TkvBitmap;
class TkvSelectorImageCell;
class TkvShapeList;
class TkvShapeSelector;

class TkvDataSourceShapes : public TkvDataSourceSelector {
 public:
  explicit TkvDataSourceShapes(TkvShapeSelector* ParentSelector);
  // Stops the refresh thread before the gallery and the drawn thumbnails go.
  ~TkvDataSourceShapes() override;

  // The shape ids of the selector's category (or of all), narrowed by the search through
  // the words of the tags; then the thumbnails of the visible ids not drawn yet.
  void LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options, const String& SearchText,
                        int32_t SearchFlag, TkvDataSourceData* NewData) override;
  // The row of Index (from 1): the fields "thumbnail" and "$cache_rev_thumbnail" (1); the
  // picture is left out when the thumbnail cell's cache holds it already.
  bool FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) override;

  TkvShapeSelector* ShapeSelector() const noexcept { return FShapeSelector; }
  const std::shared_ptr<TkvShapeList>& ShapeList() const noexcept { return FShapeList; }
  // The thumbnail drawn for RowID, or nil before a pass (or a row's fill) drew it. Any thread.
  std::shared_ptr<TkvBitmap> Thumbnail(int64_t RowID) const;
  // How many thumbnails this data source has drawn. Any thread.
  int32_t ThumbnailsDrawn() const;

  struct TThumbnails;

 private:
  // The thumbnail of RowID, drawn and kept when missing.
  std::shared_ptr<TkvBitmap> EnsureThumbnail(int64_t RowID);

  TkvShapeSelector* FShapeSelector;
  std::shared_ptr<TkvShapeList> FShapeList;
  int64_t FCategoryRowID;
  int32_t FThumbWidth;
  int32_t FThumbHeight;
  std::shared_ptr<TThumbnails> FThumbnails;
};

class TkvShapeSelector : public TkvBaseSelector {
 public:
  explicit TkvShapeSelector(TComponent* AOwner);
  ~TkvShapeSelector() override;

  // The gallery shown. A new one initialises the list (after the old data source was
  // detached and freed); none detaches and frees the data source.
  const std::shared_ptr<TkvShapeList>& ShapeList() const noexcept { return FShapeList; }
  void SetShapeList(std::shared_ptr<TkvShapeList> Value);
  // The category shown (0: every category); read when the data source is made.
  int64_t CategoryRowID() const noexcept { return FCategoryRowID; }
  void SetCategoryRowID(int64_t Value) noexcept { FCategoryRowID = Value; }
  int32_t ThumbWidth() const noexcept { return FThumbWidth; }
  int32_t ThumbHeight() const noexcept { return FThumbHeight; }
  // The data source this list made (nil before initialisation and after a detach).
  TkvDataSourceShapes* DataSourceShapes() const noexcept { return FDataSourceShapes; }
  // The image cell of the "Thumbnail" layout (nil before initialisation).
  TkvSelectorImageCell* ThumbnailCell() const noexcept { return FThumbnailCell; }

  // The shape XML container text of the gallery row: the SVG of type 1 in its container,
  // the DrawingML shape of type 0 wrapped with its presets expanded. False (ShapeType -1
  // when there is no row) for a missing row or another type.
  bool GetKVShapeXMLFromRowID(int64_t RowID, int32_t& ShapeType, String& Text);

  // The container text a DrawingML shape's XML is read from (and handed on when picked).
  static String WrapDrawingMLShapeXML(const String& XML);
  // Draws the thumbnail of the gallery row into Bitmap at Width x Height: the SVG kept in
  // its aspect ratio, the DrawingML shape centred with the default paint style and a stroke
  // of 6; opaque black when drawing raises. False (Bitmap unchanged) without the row. Any
  // thread; the gallery's lock is taken around the query.
  static bool DrawShapeThumbnail(TkvShapeList& ShapeList, int64_t RowID, int32_t Width, int32_t Height,
                                 TkvBitmap& Bitmap);

 protected:
  void DoInitSelector() override;
  void DoDeInitSelector() override;

 private:
  void BuildThumbnailLayout();
  // Frees the data source (its refresh thread stopped) and forgets it.
  void DetachDataSource();

  std::shared_ptr<TkvShapeList> FShapeList;
  TkvDataSourceShapes* FDataSourceShapes = nullptr;  // owned as the list's data source
  TkvSelectorImageCell* FThumbnailCell = nullptr;    // owned by its layout
  int64_t FCategoryRowID = 0;
  int32_t FThumbWidth = 36;
  int32_t FThumbHeight = 36;
};
