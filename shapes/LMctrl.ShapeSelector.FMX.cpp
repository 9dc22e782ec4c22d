#include "LMctrl.ShapeSelector.FMX.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "KV.Bitmap.h"
#include "KV.DataSet.h"
#include "KV.Forms.FMX.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "KV.SVGImage.h"
#include "KV.SearchUtils.h"
#include "KV.Shape.BitmapFactory.h"
#include "KV.Shape.Container.h"
#include "KV.Shape.DrawingML.PaintStyle.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.SVG.h"
#include "KV.ShapeList.h"
#include "KV.WordKeys.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

// The tags' words are field 1; a quoted phrase is checked against the shape's name, the only
// text of the row (the tags' text itself is not kept).
const TkvWordKeyFlags kShapeWordKeyFlags[1] = {
    {1, u"name", false, false, u"Name", u""},
};

bool HasAny(TkvSelectorRefreshOptions Options, std::initializer_list<TkvSelectorRefreshOption> Any) {
  for (TkvSelectorRefreshOption O : Any)
    if (Options.Contains(O)) return true;
  return false;
}

bool Aborted(const TkvThread* Thread) { return Thread && Thread->AbortThread(); }

// Holds the gallery's lock for a scope.
class TGalleryLock {
 public:
  explicit TGalleryLock(TkvShapeList& List) : FList(List) { FList.Lock(); }
  ~TGalleryLock() { FList.UnLock(); }
  TGalleryLock(const TGalleryLock&) = delete;
  TGalleryLock& operator=(const TGalleryLock&) = delete;

 private:
  TkvShapeList& FList;
};

// The xml and type of a gallery row, read under the gallery's lock; false without the row.
bool ReadShapeRow(TkvShapeList& ShapeList, int64_t RowID, String& XML, int32_t& ShapeType) {
  TGalleryLock Guard(ShapeList);
  TkvSQLDB* DB = ShapeList.DB();
  if (!DB) return false;
  std::unique_ptr<TkvDataSet> Row =
      DB->ExecSQLResultTable(SQLFormat(u"SELECT xml, type FROM shape_item WHERE rowid=%d LIMIT 1", {RowID}));
  if (!Row || !Row->First() || Row->RecordCount() == 0) return false;
  XML = Row->GetField(0)->AsString();
  ShapeType = Row->GetField(1)->AsInteger();
  return true;
}

void DrawThumbnailOf(const String& XML, int32_t ShapeType, int32_t Width, int32_t Height, TkvBitmap& Bitmap) {
  if (ShapeType == 1) {
    // The SVG text as UTF-8, the bytes the shape container keeps of it.
    const std::string Bytes = UTF16ToUTF8(XML);
    TMemoryStream Stream;
    Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    Stream.SetPosition(0);
    TkvSVGImage Image;
    Image.LoadFromStream(Stream);
    Image.RenderToBitmap(Bitmap, Width, Height, true);
  } else if (ShapeType == 0) {
    Ref<IkvShape> Shape = ShapeFromXMLText(TkvShapeSelector::WrapDrawingMLShapeXML(XML));
    if (!Shape || Shape->GetIsEmpty()) return;
    Ref<IkvShapePaintStyle> Style = DefaultShapePaintStyle();
    Style->SetStrokeSize(6);
    SetShapePaintStyle(Shape, Style);
    Bitmap.SetSize(Width, Height);
    Bitmap.Clear(TAlphaColor(0));
    try {
      TkvShapeBitmapFactory::RenderShapeFit(Shape, &Bitmap, true);
    } catch (...) {
      TkvShapeBitmapFactory::RenderShapeFit(Shape, &Bitmap, true);
    }
  }
}

}  // namespace

// --- TkvDataSourceShapes ---------------------------------------------------------------------

// The thumbnails a data source drew, shared with the passes that draw them.
struct TkvDataSourceShapes::TThumbnails {
  // Lock guards Pictures and Drawn.
  mutable std::mutex Lock;
  std::unordered_map<int64_t, std::shared_ptr<TkvBitmap>> Pictures;
  int32_t Drawn = 0;
};

TkvDataSourceShapes::TkvDataSourceShapes(TkvShapeSelector* ParentSelector)
    : TkvDataSourceSelector(nullptr, false),
      FShapeSelector(ParentSelector),
      FShapeList(ParentSelector ? ParentSelector->ShapeList() : nullptr),
      FCategoryRowID(ParentSelector ? ParentSelector->CategoryRowID() : 0),
      FThumbWidth(ParentSelector ? ParentSelector->ThumbWidth() : 36),
      FThumbHeight(ParentSelector ? ParentSelector->ThumbHeight() : 36),
      FThumbnails(std::make_shared<TThumbnails>()) {}

TkvDataSourceShapes::~TkvDataSourceShapes() {
  // The refresh pass reads the gallery and draws into FThumbnails: idle before they go.
  StopRefreshThread();
}

std::shared_ptr<TkvBitmap> TkvDataSourceShapes::Thumbnail(int64_t RowID) const {
  std::lock_guard<std::mutex> Guard(FThumbnails->Lock);
  auto It = FThumbnails->Pictures.find(RowID);
  return It == FThumbnails->Pictures.end() ? nullptr : It->second;
}

int32_t TkvDataSourceShapes::ThumbnailsDrawn() const {
  std::lock_guard<std::mutex> Guard(FThumbnails->Lock);
  return FThumbnails->Drawn;
}

std::shared_ptr<TkvBitmap> TkvDataSourceShapes::EnsureThumbnail(int64_t RowID) {
  if (std::shared_ptr<TkvBitmap> Kept = Thumbnail(RowID)) return Kept;
  std::shared_ptr<TkvBitmap> Picture = TkvBitmap::CreateBitmap(btSafe);
  if (FShapeList) TkvShapeSelector::DrawShapeThumbnail(*FShapeList, RowID, FThumbWidth, FThumbHeight, *Picture);
  std::lock_guard<std::mutex> Guard(FThumbnails->Lock);
  auto [It, Added] = FThumbnails->Pictures.emplace(RowID, Picture);
  if (Added) ++FThumbnails->Drawn;
  return It->second;
}

void TkvDataSourceShapes::LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options,
                                           const String& SearchText, int32_t SearchFlag, TkvDataSourceData* NewData) {
  if (Aborted(Thread) || !FShapeList) return;
  TkvShapeList& Gallery = *FShapeList;
  TkvDataSourceData& New = *NewData;
  const TkvShownIDLists Cur = ShownIDLists();
  // 1. The ids of the category, or those shown now.
  if (HasAny(Options, {sroData, sroCollection, sroSort}))
    Gallery.LoadCategoryArray(FCategoryRowID, *New.BaseIDs);
  else if (Cur.BaseIDs)
    New.BaseIDs->Assign(*Cur.BaseIDs);
  // 2.
  New.VisibleIDs->Assign(*New.BaseIDs);
  // 3., 4. The search narrows them.
  if (!Aborted(Thread) && !SearchText.empty() && New.VisibleIDs->Count() > 0) {
    if (HasAny(Options, {sroData, sroCollection, sroSearch})) {
      TkvSearchData Search(SearchText, SearchFlag);
      New.SearchIDs->Assign(*New.VisibleIDs);
      {
        TGalleryLock Guard(Gallery);
        if (TkvSQLDB* DB = Gallery.DB())
          SearchWordKeys(Thread, *DB, u"shape_item", Search, 1, *New.SearchIDs, kShapeWordKeyFlags, 0);
        else
          New.SearchIDs->Clear();
      }
      New.VisibleIDs->Assign(*New.SearchIDs);
    } else {
      if (Cur.SearchIDs) New.SearchIDs->Assign(*Cur.SearchIDs);
      New.VisibleIDs->Assign(*New.SearchIDs, slaAnd);
    }
  }
  // The thumbnails of what the list will show, each drawn once.
  const TkvInt64List& Visible = *New.VisibleIDs;
  for (int32_t I = 0; I < Visible.Count(); ++I) {
    if (Aborted(Thread)) return;
    EnsureThumbnail(static_cast<int64_t>(Visible.Items()[I]));
  }
}

bool TkvDataSourceShapes::FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) {
  TkvDataSourceSelector::FillRowData(Index, Fields, DataSet);
  auto* Table = dynamic_cast<TkvDataSet*>(DataSet);
  if (!Table) return false;
  Table->AddDefaultField(u"thumbnail", dtIMG, false);
  Table->AddDefaultField(u"$cache_rev_thumbnail", dtInt64, false);
  Table->AddRecord();
  Table->FieldByName(u"$cache_rev_thumbnail")->SetAsInt64(1);
  const int64_t RowID = GetRowID(Index);
  if (RowID == 0) return true;
  TkvSelectorImageCell* Cell = FShapeSelector ? FShapeSelector->ThumbnailCell() : nullptr;
  if (Cell && FShapeSelector->ActiveLayout() == Cell->Layout() && Cell->ThumbnailExistsInCache(RowID, 1)) return true;
  std::shared_ptr<TkvBitmap> Picture = EnsureThumbnail(RowID);
  if (Picture && !Picture->IsEmpty()) Table->FieldByName(u"thumbnail")->GetBitmap()->Assign(Picture.get());
  return true;
}

// --- TkvShapeSelector ------------------------------------------------------------------------

TkvShapeSelector::TkvShapeSelector(TComponent* AOwner) : TkvBaseSelector(AOwner) {}

TkvShapeSelector::~TkvShapeSelector() {
  // The data source stops its refresh thread before the gallery is let go.
  DetachDataSource();
  FShapeList.reset();
}

void TkvShapeSelector::DetachDataSource() {
  FDataSourceShapes = nullptr;
  SetDataSource(nullptr);
}

void TkvShapeSelector::SetShapeList(std::shared_ptr<TkvShapeList> Value) {
  if (Value == FShapeList) return;
  if (Inited()) DeInitSelector();
  DetachDataSource();
  FShapeList = std::move(Value);
  if (FShapeList) InitSelector();
}

void TkvShapeSelector::BuildThumbnailLayout() {
  auto* L = new TkvSelectorLayout(this, u"Thumbnail", sltIcon);
  L->SetOptions(TkvSelectorLayoutOptions{sloIconCentering, sloIconSpreadPaddingFirstRow});
  L->SetMinItemSpacing(0);
  L->Padding()->SetRect(TRectF(8, 2, static_cast<float>(GetScrollBarWidth()), 2));
  FThumbWidth = 36;
  FThumbHeight = 36;
  auto* View = new TkvSelectorView(L, u"Main");
  auto* Panel = new TkvSelectorContainer(View, u"MainPanel");
  Panel->SetAlign(TAlignLayout::Client);
  FThumbnailCell = new TkvSelectorImageCell(Panel, u"thumbnail");
  FThumbnailCell->SetAlign(TAlignLayout::Client);
  FThumbnailCell->SetCacheImage(true);
  FThumbnailCell->SetTransparent(true);
  FThumbnailCell->SetMinWidth(36);
  FThumbnailCell->SetMinHeight(36);
  FThumbnailCell->Margins()->SetRect(TRectF(8, 8, 8, 8));
}

void TkvShapeSelector::DoInitSelector() {
  if (!FShapeList) return;
  BeginUpdate();
  try {
    DetachDataSource();
    if (LayoutCount() == 0) BuildThumbnailLayout();
    SetActiveLayout(GetLayouts(0));
    auto Source = std::make_unique<TkvDataSourceShapes>(this);
    FDataSourceShapes = Source.get();
    SetDataSource(Source.release());
    RefreshData();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  TkvBaseSelector::DoInitSelector();
}

void TkvShapeSelector::DoDeInitSelector() {
  FDataSourceShapes = nullptr;
  TkvBaseSelector::DoDeInitSelector();
}

String TkvShapeSelector::WrapDrawingMLShapeXML(const String& XML) {
  return String(u"<xml><DMLShape xmlns=") + u"'" + kShapeContainerNamespace + u"'" + u">" + XML + u"</" + u"DMLShape" +
         u"></xml>";
}

bool TkvShapeSelector::DrawShapeThumbnail(TkvShapeList& ShapeList, int64_t RowID, int32_t Width, int32_t Height,
                                          TkvBitmap& Bitmap) {
  String XML;
  int32_t ShapeType = -1;
  if (!ReadShapeRow(ShapeList, RowID, XML, ShapeType)) return false;
  try {
    DrawThumbnailOf(XML, ShapeType, Width, Height, Bitmap);
  } catch (...) {
    Bitmap.Clear(Width, Height);
  }
  return true;
}

bool TkvShapeSelector::GetKVShapeXMLFromRowID(int64_t RowID, int32_t& ShapeType, String& Text) {
  Text.clear();
  ShapeType = -1;
  if (!FShapeList) return false;
  String XML;
  if (!ReadShapeRow(*FShapeList, RowID, XML, ShapeType)) return false;
  if (ShapeType == 1) {
    Text = SVGTextToShapeXML(XML);
  } else if (ShapeType == 0) {
    Text = WrapDrawingMLShapeXML(XML);
    try {
      Text = ExpandPresetShapeXML(Text);
    } catch (...) {
      // The wrapped text stays: the preset reference is read when the shape is made.
    }
  } else {
    return false;
  }
  return true;
}
