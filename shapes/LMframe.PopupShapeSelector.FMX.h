// The shape picker the presentation editor pops up: the gallery's categories in a list box on
// the left and, on the right, either every category as a titled group of thumbnails in one
// scrolling list (TFrame_ShapeSelector) or, while a search text is typed, one grid of the
// shapes whose tags match. A pick hands the editor the shape's container text and closes the
// popup; "Create New Shape" asks the editor for a new shape instead.
//
// The popup opens the gallery anew (which brings its database up to date with the list
// files, or builds it again); when the gallery cannot be opened at all the popup opens empty
// with one line in the log, and "Create New Shape" still works. The gallery is shared with
// the lists' data sources: closing the popup detaches every list first (their refresh threads
// stopped), then lets the gallery go.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "FMX.Forms.h"
#include "KVctrl.ScrollList.FMX.h"
#include "KVframe.Popup.FMX.h"
#include "System.h"

class TEdit;
class TLabel;
class TListBox;
class TkvButton;
class TkvGlyph;
class TkvShapeList;
class TkvShapeSelector;
class TkvStyledLayout;
class TFrame_ShapeSelector;

using TkvPopupShapeSelectEvent = std::function<void(TObject* Sender, const String& KVXMLShape)>;

// One category's group: its title bar and its thumbnail grid, which sizes itself to its items.
class TFrame_ShapeSelectorItem : public TFrame {
 public:
  // Named "ShapeSelectorItem" and the index; the grid shows the category at Index.
  TFrame_ShapeSelectorItem(TComponent* AOwner, TControl* OwnerFrame, const std::shared_ptr<TkvShapeList>& ShapeList,
                           int32_t Index);
  ~TFrame_ShapeSelectorItem() override;

  void ShapeSelectorSelChange(TObject* Sender);

  TkvStyledLayout* Panel_ToolBar = nullptr;
  TLabel* Label_Title = nullptr;
  TkvStyledLayout* Bevel_Label = nullptr;
  TkvStyledLayout* Panel_Main = nullptr;
  TkvShapeSelector* ShapeSelector = nullptr;
  TNotifyEvent FOnShapeSelected;

 private:
  void FollowPanelHeight();
};

class TFrame_ShapeSelectorList : public TkvScrollList<TFrame_ShapeSelectorItem> {
 public:
  using TkvScrollList<TFrame_ShapeSelectorItem>::TkvScrollList;
  // Rebuilds the items, then lets each item's grid size itself.
  void AddItems() override;

  TFrame_ShapeSelector* FParentFrame = nullptr;

 protected:
  void DoAddItems() override;
};

// Every category as a group, in one scrolling list; scrolling tells which category is at the
// viewport's position.
class TFrame_ShapeSelector : public TFrame {
 public:
  explicit TFrame_ShapeSelector(TComponent* AOwner);
  ~TFrame_ShapeSelector() override;

  const std::shared_ptr<TkvShapeList>& ShapeList() const noexcept { return FShapeList; }
  // A new gallery rebuilds the groups; none removes them (and their lists' hold on it).
  void SetShapeList(std::shared_ptr<TkvShapeList> Value);
  int32_t SelectedCategory() const noexcept { return FSelectedCategory; }
  // Scrolls the category's group to the top (unless the selection is locked).
  void SetSelectedCategory(int32_t Value);
  bool IsSelectionLocked() const noexcept { return FSelectionLock > 0; }
  void LockSelection() noexcept { ++FSelectionLock; }
  void UnLockSelection() noexcept { --FSelectionLock; }

  TFrame_ShapeSelectorList* FrameList() const noexcept { return FFrameList; }
  // The groups' running heights (built when missing).
  const std::vector<int32_t>& CategoryHeights();
  // The scroll tracking the list's scrolling runs.
  void FrameListScroll(TObject* Sender);

  TNotifyEvent FOnShapeSelect;
  TNotifyEvent FOnCategoryChange;

 private:
  friend class TFrame_ShapeSelectorList;
  void BuildItems();

  TFrame_ShapeSelectorList* FFrameList = nullptr;
  std::shared_ptr<TkvShapeList> FShapeList;
  int32_t FSelectionLock = 0;
  int32_t FSelectedCategory = 0;
  std::unique_ptr<std::vector<int32_t>> FCatHeights;
  int32_t FTotHeight = 0;
};

class TFrame_PopupShapeSelector : public TFrame_Popup {
 public:
  using TFrame_Popup::TFrame_Popup;
  ~TFrame_PopupShapeSelector() override;

  void Button_NewShapeClick(TObject* Sender);
  void Button_CancelSearchClick(TObject* Sender);
  void Edit_SearchChange(TObject* Sender);
  void ListBox_CategoriesClick(TObject* Sender);
  void ShapeSelectorSearchDataChange(TObject* Sender);
  void ShapeSelectorSelChange(TObject* Sender);

  const std::shared_ptr<TkvShapeList>& ShapeList() const noexcept { return FShapeList; }

  TkvStyledLayout* Panel_Top = nullptr;
  TkvButton* Button_NewShape = nullptr;
  TkvStyledLayout* Panel_Search = nullptr;
  TEdit* Edit_Search = nullptr;
  TkvGlyph* Glyph_Search = nullptr;
  TkvButton* Button_CancelSearch = nullptr;
  TkvStyledLayout* Panel_ListBox = nullptr;
  TListBox* ListBox_Categories = nullptr;
  TFrame_ShapeSelector* Frame_ShapeSelector = nullptr;
  TkvShapeSelector* ShapeSelectorSearch = nullptr;
  TkvStyledLayout* Line_Horz = nullptr;
  TkvStyledLayout* Line_Vert = nullptr;

  TNotifyEvent FOnNewShape;
  TkvPopupShapeSelectEvent FOnShapeSelect;

 protected:
  void Loaded() override;

 private:
  void BuildContent();
  void OpenGallery();

  std::shared_ptr<TkvShapeList> FShapeList;
  int32_t FSavCatIndex = -1;
};

// Registers the picker's classes and stream, once.
void RegisterLMframePopupShapeSelectorClasses();
