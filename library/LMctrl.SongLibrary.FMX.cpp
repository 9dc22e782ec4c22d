/*
 * Builds the song library's tree and supplies the contents of its online row. The constructor sets
 * the resource type and options before LoadDefaults fills in the items. AddOnlineNodes places the
 * online row under the id from OnlineNodeRowID, and FillOnlineRowData recognises it by that same
 * id to give it a name and icon.
 */
#include "LMctrl.SongLibrary.FMX.h"

#include "KV.DataSet.h"
#include "KV.ImageList.h"
#include "KV.SelectorNodes.h"
#include "System.ResStrings.h"

namespace {

const TResStringRec SSongsTitle{u"SSongLibraryTitle", u"SONGS"};
const TResStringRec SAllSongs{u"SSongLibraryAllSongs", u"All Songs"};
// The online song service's own name, not translated.
constexpr const char16_t* kOnlineName = u"SongSelect";

}  // namespace

TkvSongLibrary::TkvSongLibrary(TComponent* AOwner) : TkvLibrarySelector(AOwner) {
  SetResourceType(lrtSongs);
  SetShowOnline(true);
  FHideMoreAvailable = true;
  LoadDefaults();
  SetLibraryTitle(LoadResString(SSongsTitle));
}

void TkvSongLibrary::LoadDefaults() {
  BeginUpdate();
  try {
    ClearLibraryItems();
    AddLibraryItem(LoadResString(SAllSongs), u"song", 0);
    if (!FHideMoreAvailable) AddLibraryItem(u"ONLINE", String(), 256);
  } catch (...) {
    // The failing path must also call EndUpdate, or the BeginUpdate above would stay open.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvSongLibrary::SelectOnlineNode() {
  // Without a data source, or with an index of 0 or below, the selection stays as it was.
  if (TkvDataSourceSelector* DS = DataSource())
    if (const int32_t Index = DS->GetIndex(OnlineNodeRowID()); Index > 0) SetSelectedIndex(Index);
}

void TkvSongLibrary::AddOnlineNodes(TkvSelectorNode* Node) {
  Node->AddChild(new TkvSelectorNode(OnlineNodeRowID()))->SetOptions(TkvSelectorNodeOptions{snoTight});
}

void TkvSongLibrary::FillOnlineRowData(int64_t RowID, TkvDataSet* DataSet) {
  if (RowID != OnlineNodeRowID() || !DataSet) return;
  if (TkvField* Name = DataSet->FindField(u"name")) Name->SetAsString(kOnlineName);
  if (TkvField* Icon = DataSet->FindField(u"icon"); Icon && !ImageCollectionName().empty()) {
    const float Side = static_cast<float>(IconSize());
    TkvImageCollectionList::LoadBitmap(*Icon->GetBitmap(), ImageCollectionName(), u"SongSelect", TSizeF(Side, Side),
                                       CurrentScale());
  }
}
