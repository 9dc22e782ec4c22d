/*
 * Lists presentations as a single library item and accepts dragged presentation files over the
 * control, whichever row lies under the pointer.
 */
#include "LMctrl.PresentationLibrary.FMX.h"

#include "KV.Utils.h"
#include "LM.Database.h"
#include "LMctrl.FileSelector.FMX.h"
#include "System.ResStrings.h"

namespace {

const TResStringRec SPresentationsTitle{u"SPresentationLibraryTitle", u"PRESENTATIONS"};

}  // namespace

TkvPresentationLibrary::TkvPresentationLibrary(TComponent* AOwner) : TkvLibrarySelector(AOwner) {
  SetResourceType(lrtPresentations);
  // LoadDefaults reads this flag, so it is set first.
  FHideMoreAvailable = true;
  LoadDefaults();
  SetLibraryTitle(LoadResString(SPresentationsTitle));
}

void TkvPresentationLibrary::LoadDefaults() {
  BeginUpdate();
  try {
    ClearLibraryItems();
    AddLibraryItem(u"All Presentations", u"presentation", ptPresentation);
    if (!FHideMoreAvailable) AddLibraryItem(u"More Available...", String(), 256);
  } catch (...) {
    // Closes the update begun above before the exception leaves.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvPresentationLibrary::DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) {
  Operation = TDragOperation::None;
  // The base class may set Operation; that result remains when no dragged file passes the
  // presentation filter, and otherwise becomes Link or Copy.
  TkvLibrarySelector::DragOver(Data, Point, Operation);
  std::vector<String> Files = Data.Files;
  if (TkvFileSelector::FilterFilesByPresentationType(Files, false, ptPresentation))
    Operation = GetKeyboardShiftState().Contains(ssAlt) ? TDragOperation::Link : TDragOperation::Copy;
}
