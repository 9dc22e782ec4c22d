// What the main window reads of its library panes beside what every list has (their
// selected count, next row, library and collection): the selected node of a library tree,
// the selected media type of the media list, the selected presentation type of the theme
// list, and the number of items an online pane shows. The trees, the media and theme lists
// and the online panes implement these; the main window finds them with dynamic_cast on
// its controls and reads a control that implements none of them as having no selection
// of that kind.
//
// Main thread.
#pragma once

#include <cstdint>

#include "KV.LibraryConsts.h"
#include "LM.PresentationsTypes.h"
#include "System.h"

// A library tree (one per library).
class IlmLibraryTree : public virtual IInterface {
 public:
  // The kind of the selected node; ltNone without a selection or data.
  virtual TkvLibraryType SelectedType() = 0;
  // The tag of the selected library item (a media type, a translation number, a theme type,
  // 256 for the entry of more translations), -1 when the selection is no library item.
  virtual int32_t LibrarySelection() = 0;
  // Selects the library item with that tag.
  virtual void SetLibrarySelection(int32_t Value) = 0;
};

// The media library list.
class IlmMediaList : public virtual IInterface {
 public:
  // The media type of the single selected item, else mtNone.
  virtual TkvMediaType SelectedMediaType() = 0;
  // The media type of a row of the media table, read through the list's data source
  // (mtNone when there is no such row).
  virtual TkvMediaType GetMediaTypeFromId(int64_t RowID) = 0;
};

// The theme library list.
class IlmThemeList : public virtual IInterface {
 public:
  // The presentation type of the single selected item, else ptNone.
  virtual TkvPresentationType SelectedPresentationType() = 0;
};

// An online song or media pane.
class IlmOnlinePane : public virtual IInterface {
 public:
  // The number of records its page reports.
  virtual int32_t Count() = 0;
};
