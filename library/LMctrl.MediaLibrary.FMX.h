// The media library's tree: one item per media type (videos, images, feeds, DVDs, audio, or
// the types a picker loads), the Online group with the premium media service, and the folders
// and collections of media. Files dropped from outside are accepted on the item of their type.
#pragma once

#include <vector>

#include "KVctrl.LibrarySelector.FMX.h"
#include "LM.LibraryPanes.h"

enum TkvMediaType : uint8_t;

class TkvMediaLibrary : public TkvLibrarySelector, public IlmLibraryTree {
 public:
  // The tree as the main window reads it (IlmLibraryTree).
  TkvLibraryType SelectedType() override { return TkvLibrarySelector::SelectedType(); }
  int32_t LibrarySelection() override { return TkvLibrarySelector::LibrarySelection(); }
  void SetLibrarySelection(int32_t Value) override { TkvLibrarySelector::SetLibrarySelection(Value); }
  explicit TkvMediaLibrary(TComponent* AOwner);

  // One item per media type, in the list's order ("Videos" 1, "Images" 2, "Feeds" 3, "DVD" 4,
  // "Audio" 5; another value gets an empty caption).
  void LoadMediaTypes(const std::vector<TkvMediaType>& MediaTypes);
  void LoadDefaults();
  void LoadVideosOnly();
  void LoadImagesOnly();
  // The media type of the selected library item, 0 when the selection is none; setting
  // selects the item of that type.
  int32_t SelectedMediaType();
  void SetSelectedMediaType(int32_t Value) { SetLibrarySelection(Value); }
  int64_t OnlineNodeRowID() const noexcept { return int64_t(RowIDConsts().RowIDMisc) - 1; }

  // Copy (link with Alt held) when the item under the point is the videos, images or audio
  // item and the dragged files hold files of its type; else none. Feeds and DVDs take none.
  void DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) override;

 protected:
  void AddOnlineNodes(TkvSelectorNode* Node) override;
  void FillOnlineRowData(int64_t RowID, TkvDataSet* DataSet) override;

 private:
  bool FHideMoreAvailable = true;
};
