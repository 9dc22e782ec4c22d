// The presentation library's tree: "All Presentations" and the folders and collections of
// presentations; presentation files dropped from outside are accepted anywhere on it.
#pragma once

#include "KVctrl.LibrarySelector.FMX.h"

class TkvPresentationLibrary : public TkvLibrarySelector {
 public:
  explicit TkvPresentationLibrary(TComponent* AOwner);

  void LoadDefaults();
  // Copy (link with Alt held) when the dragged files hold presentation files, else none.
  void DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) override;

 private:
  bool FHideMoreAvailable = true;
};
