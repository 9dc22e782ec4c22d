// The theme library's tree: one item per theme kind (song, scripture, presentation themes),
// or the one kind a picker loads, and the folders and collections of themes.
#pragma once

#include "KVctrl.LibrarySelector.FMX.h"
#include "LM.LibraryPanes.h"

enum TkvPresentationType : uint8_t;

class TkvThemeLibrary : public TkvLibrarySelector, public IlmLibraryTree {
 public:
  // The tree as the main window reads it (IlmLibraryTree).
  TkvLibraryType SelectedType() override { return TkvLibrarySelector::SelectedType(); }
  int32_t LibrarySelection() override { return TkvLibrarySelector::LibrarySelection(); }
  void SetLibrarySelection(int32_t Value) override { TkvLibrarySelector::SetLibrarySelection(Value); }
  explicit TkvThemeLibrary(TComponent* AOwner);

  // All three kinds.
  void LoadDefaults();
  // ptPresentationTheme, ptSongTheme or ptScriptureTheme: that item alone; any other type:
  // Song, Scripture, Presentation.
  void LoadThemeType(TkvPresentationType ThemeType);
  // The theme kind of the selected library item, 0 when the selection is none.
  int32_t SelectedThemeType();

 private:
  bool FHideMoreAvailable = true;
};
