// The song library's tree: "All Songs", the Online group with the online song service, and the
// folders and collections of songs.
#pragma once

#include "KVctrl.LibrarySelector.FMX.h"
#include "LM.LibraryPanes.h"

class TkvSongLibrary : public TkvLibrarySelector, public IlmLibraryTree {
 public:
  // The tree as the main window reads it (IlmLibraryTree).
  TkvLibraryType SelectedType() override { return TkvLibrarySelector::SelectedType(); }
  int32_t LibrarySelection() override { return TkvLibrarySelector::LibrarySelection(); }
  void SetLibrarySelection(int32_t Value) override { TkvLibrarySelector::SetLibrarySelection(Value); }
  explicit TkvSongLibrary(TComponent* AOwner);

  // Only "All Songs" (the change applied as any change of the items).
  void LoadDefaults();
  // Selects the online node (adding a song from the web starts there).
  void SelectOnlineNode();
  // The online node's row id.
  int64_t OnlineNodeRowID() const noexcept { return int64_t(RowIDConsts().RowIDMisc) - 1; }

 protected:
  void AddOnlineNodes(TkvSelectorNode* Node) override;
  void FillOnlineRowData(int64_t RowID, TkvDataSet* DataSet) override;

 private:
  // "More Available..." (tag 256) is never added.
  bool FHideMoreAvailable = true;
};
