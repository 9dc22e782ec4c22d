// The presentation library's tree: "All Presentations" and the folders and collections of
// presentations; presentation files dropped from outside are accepted anywhere on it.
#pragma once

#include "KVctrl.LibrarySelector.FMX.h"
#include "LM.LibraryPanes.h"

class TkvPresentationLibrary : public TkvLibrarySelector, public IlmLibraryTree {
 public:
  // The tree as the main window reads it (IlmLibraryTree).
  TkvLibraryType SelectedType() override { return TkvLibrarySelector::SelectedType(); }
  int32_t LibrarySelection() override { return TkvLibrarySelector::LibrarySelection(); }
  void SetLibrarySelection(int32_t Value) override { TkvLibrarySelector::SetLibrarySelection(Value); }
  explicit TkvPresentationLibrary(TComponent* AOwner);

  void LoadDefaults();
  // Copy (link with Alt held) when the dragged files hold presentation files, else none.
  void DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) override;

 private:
  bool FHideMoreAvailable = true;
};
