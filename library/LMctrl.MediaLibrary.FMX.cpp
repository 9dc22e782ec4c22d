/*
 * Fills a library selector with one item per media type and decides which dragged files each item
 * accepts. LoadMediaTypes rebuilds the list, and the other loaders only choose its types. Each
 * item carries its media type as its tag, which both SelectedMediaType and DragOver read back. The
 * online group gets a single node, recognised by its row id when its name and icon are filled in.
 */
#include "LMctrl.MediaLibrary.FMX.h"

#include "KV.DataSet.h"
#include "KV.ImageList.h"
#include "KV.SelectorNodes.h"
#include "KV.Utils.h"
#include "LM.Database.h"
#include "LM.MediaKindNames.h"
#include "LM.PresentationsTypes.h"
#include "LMctrl.FileSelector.FMX.h"
#include "System.ResStrings.h"

namespace {

const TResStringRec SMediaTitle{u"SMediaLibraryTitle", u"MEDIA"};
const TResStringRec SVideos{u"SMediaLibraryVideos", u"Videos"};
const TResStringRec SImages{u"SMediaLibraryImages", u"Images"};
const TResStringRec SFeeds{u"SMediaLibraryFeeds", u"Feeds"};
const TResStringRec SDVD{u"SMediaLibraryDVD", u"DVD"};
const TResStringRec SAudio{u"SMediaLibraryAudio", u"Audio"};
const TResStringRec SPremiumMedia{u"SMediaLibraryPremiumMedia", u"Premium Media"};

String MediaCaption(TkvMediaType Type) {
  switch (Type) {
    case mtVideo: return LoadResString(SVideos);
    case mtImage: return LoadResString(SImages);
    case mtFeed: return LoadResString(SFeeds);
    case mtDVD: return LoadResString(SDVD);
    case mtAudio: return LoadResString(SAudio);
    default: return String();
  }
}

}  // namespace

TkvMediaLibrary::TkvMediaLibrary(TComponent* AOwner) : TkvLibrarySelector(AOwner) {
  SetResourceType(lrtMedia);
  SetShowOnline(true);
  // Must be set before LoadDefaults, which reads it while building the list.
  FHideMoreAvailable = true;
  LoadDefaults();
  SetLibraryTitle(LoadResString(SMediaTitle));
}

// Replaces the whole list. BeginUpdate needs exactly one EndUpdate, so the catch block closes the
// update before rethrowing.
void TkvMediaLibrary::LoadMediaTypes(const std::vector<TkvMediaType>& MediaTypes) {
  BeginUpdate();
  try {
    ClearLibraryItems();
    for (TkvMediaType Type : MediaTypes) AddLibraryItem(MediaCaption(Type), MediaTypeToName(Type), Type);
    // The tag 256 is beyond the uint8_t range of TkvMediaType, so it cannot collide with a media
    // type.
    if (!FHideMoreAvailable) AddLibraryItem(u"More Available...", String(), 256);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvMediaLibrary::LoadDefaults() { LoadMediaTypes({mtVideo, mtImage, mtFeed, mtDVD, mtAudio}); }
void TkvMediaLibrary::LoadVideosOnly() { LoadMediaTypes({mtVideo}); }
void TkvMediaLibrary::LoadImagesOnly() { LoadMediaTypes({mtImage}); }

int32_t TkvMediaLibrary::SelectedMediaType() {
  const TkvLibraryItem* Item = SelectedLibraryItem();
  return Item ? Item->Tag : 0;
}

// The base class runs first and may set Operation; its answer stands on each early return, and
// only a successful file match overrides it.
void TkvMediaLibrary::DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) {
  Operation = TDragOperation::None;
  TkvLibrarySelector::DragOver(Data, Point, Operation);
  TkvDataSourceSelector* DS = DataSource();
  // No data source gives index 0, which the next line rejects together with row 0 and negative
  // positions.
  const int32_t Index = DS ? GetItemIndexFromPos(Point) : 0;
  if (Index <= 0) return;
  const int32_t At = IndexOfLibraryItem(DS->GetRowID(Index));
  // Rows that are not library items get type 0 and fall out at the next test.
  const int32_t Type = At >= 0 ? LibraryItems()[size_t(At)].Tag : 0;
  if (Type != mtVideo && Type != mtImage && Type != mtAudio) return;
  // Data is const, so the filter works on a copy of the file list.
  std::vector<String> Files = Data.Files;
  // Media types and presentation types share their numbers for video, image and audio.
  if (TkvFileSelector::FilterFilesByPresentationType(Files, false, static_cast<TkvPresentationType>(Type)))
    Operation = GetKeyboardShiftState().Contains(ssAlt) ? TDragOperation::Link : TDragOperation::Copy;
}

void TkvMediaLibrary::AddOnlineNodes(TkvSelectorNode* Node) {
  Node->AddChild(new TkvSelectorNode(OnlineNodeRowID()))->SetOptions(TkvSelectorNodeOptions{snoTight});
}

// Other row ids are left untouched. A data set lacking the name or icon field just skips that
// part, and the icon also needs an image collection name.
void TkvMediaLibrary::FillOnlineRowData(int64_t RowID, TkvDataSet* DataSet) {
  if (RowID != OnlineNodeRowID() || !DataSet) return;
  if (TkvField* Name = DataSet->FindField(u"name")) Name->SetAsString(LoadResString(SPremiumMedia));
  if (TkvField* Icon = DataSet->FindField(u"icon"); Icon && !ImageCollectionName().empty()) {
    const float Side = static_cast<float>(IconSize());
    TkvImageCollectionList::LoadBitmap(*Icon->GetBitmap(), ImageCollectionName(), u"PremiumMedia", TSizeF(Side, Side),
                                       CurrentScale());
  }
}
