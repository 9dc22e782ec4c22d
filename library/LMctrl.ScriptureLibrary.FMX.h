// The scripture library's tree: one item per visible installed Bible translation (by its
// abbreviation, sorted without regard to case), following the installed translations through
// their callback for as long as the tree exists, and the folders and collections of verses.
#pragma once

#include <cstdint>

#include "KVctrl.LibrarySelector.FMX.h"
#include "LM.LibraryPanes.h"

class TkvScriptureLibrary : public TkvLibrarySelector, public IlmLibraryTree {
 public:
  // The tree as the main window reads it (IlmLibraryTree).
  TkvLibraryType SelectedType() override { return TkvLibrarySelector::SelectedType(); }
  int32_t LibrarySelection() override { return TkvLibrarySelector::LibrarySelection(); }
  void SetLibrarySelection(int32_t Value) override { TkvLibrarySelector::SetLibrarySelection(Value); }
  explicit TkvScriptureLibrary(TComponent* AOwner);
  // Closes the registration with the installed translations first.
  ~TkvScriptureLibrary() override;

  // One item per visible translation; a second translation with an abbreviation already
  // listed is left out.
  void RefreshBibles();
  // After the first load: the selected translation (-1 when none) and selecting one. Before
  // it: the pending translation (else the last used one), and setting it makes it pending.
  int32_t Translation();
  void SetTranslation(int32_t Value);
  bool LibraryInited() const noexcept { return FLibraryInited; }

 protected:
  void NewDataApplied(TkvDataSourceData* Data) override;
  void DoDeInitSelector() override;

 private:
  uint64_t FBibleCallBackHandle = 0;
  bool FHideMoreAvailable = true;
  bool FLibraryInited = false;
  int32_t FSelectTranslation = -1;
};
