// The contiguous schedule strip: the whole open schedule as one run of slides, every item a
// header bar (number, type icon, title, next-item mark) above its own slide list
// (TkvSlideSelectorSchedule). The item frames are keyed by the item's row id and content
// hash and rebuilt by UpdateList, which keeps a frame (its list, thumbnails and selection)
// while both stay. A live header over the top of the scroll box shows the item under the
// viewport's top edge. The operator's choice of a slide is reported through OnSelChange; the
// owner tells the strip what is live (SelectLiveIndex) and what comes next
// (SelectNextPresentation). Drops from the main window's library lists (IkvMain) and drags of
// the items' headers go to the schedule list's operations.
//
// Main thread only; the item lists' refresh and thumbnail threads are their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "FMX.Forms.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.PresentationsTypes.h"
#include "LMctrl.SlideSelector.FMX.h"

class TFrame_ContiguousSelector;
class TkvGlyph;
class TkvLabel;
class TkvScheduleSelector;
class TkvScrollBox;
class TkvSpeedButton;
class TkvStyledLayout;
class TTimer;
class TkvPresentation;

class TFrame_ContiguousSelectorItem : public TFrame {
 public:
  using TFrame::TFrame;
  ~TFrame_ContiguousSelectorItem() override;

  TkvStyledLayout* Panel_Main = nullptr;
  TkvStyledLayout* Panel_ToolBar = nullptr;
  TkvStyledLayout* ToolBar_Left = nullptr;
  TkvGlyph* Glyph_Next = nullptr;
  TkvLabel* Label_ItemNo = nullptr;
  TkvGlyph* Glyph_Icon = nullptr;
  TkvLabel* Label_Title = nullptr;
  TkvSlideSelectorSchedule* SlideSelectorSchedule = nullptr;

  // A new item frame in Frame's scroll box below After (at the top without), its list showing
  // the item PresRowID; named "ContiguousSelectorItem" + Index.
  static TFrame_ContiguousSelectorItem* Create(TFrame_ContiguousSelector* Frame, int64_t PresRowID, const String& Hash,
                                               TFrame_ContiguousSelectorItem* After, int32_t Index);

  void Refresh(int64_t PresRowID, const String& Hash);
  int32_t SlideNo() const noexcept { return FSlideNo; }
  void SetSlideNo(int32_t Value);
  const String& Title() const noexcept { return FTitle; }
  void SetTitle(const String& Value);
  TkvPresentationType PresentationType() const noexcept { return FPresentationType; }
  void SetPresentationType(TkvPresentationType Value);
  // The item's list's (0 and empty while the list is hidden).
  int64_t PresRowID() const;
  String Hash() const;
  TFrame_ContiguousSelector* Frame() const noexcept { return FFrame; }

  void UpdateCaption();
  void Panel_MainResize(TObject* Sender);

 protected:
  void Loaded() override;

 private:
  TFrame_ContiguousSelector* FFrame = nullptr;
  int32_t FSlideNo = 0;
  String FTitle;
  TkvPresentationType FPresentationType = ptNone;
};

class TFrame_ContiguousSelector : public TFrame {
 public:
  using TkvDragOverExEvent = TkvBaseSelector::TkvDragOverExEvent;

  explicit TFrame_ContiguousSelector(TComponent* AOwner);
  ~TFrame_ContiguousSelector() override;
  // The strip read from its form stream.
  static TFrame_ContiguousSelector* Create(TComponent* AOwner);

  TkvStyledLayout* Panel_Empty = nullptr;
  TkvStyledLayout* Panel_Main = nullptr;
  TkvScrollBox* ScrollBox = nullptr;
  TkvStyledLayout* ToolBar_Floating = nullptr;
  TkvStyledLayout* Panel_ToolBarLive = nullptr;
  TkvStyledLayout* ToolBar_LiveLeft = nullptr;
  TkvGlyph* Glyph_Next = nullptr;
  TkvLabel* Label_ItemNo = nullptr;
  TkvGlyph* Glyph_Icon = nullptr;
  TkvLabel* Label_Title = nullptr;
  TkvStyledLayout* ToolBar_LiveRight = nullptr;
  TkvSpeedButton* ToolButton_LiveSelectorViewSizer = nullptr;
  TkvSpeedButton* ToolButton_LiveSelectorViewSizerDD = nullptr;
  TTimer* DragScrollTimer = nullptr;
  TkvStyledLayout* DragLine = nullptr;
  TkvStyledLayout* DragRect = nullptr;

  TkvScheduleSelector* ScheduleSelector() const noexcept { return FScheduleSelector; }
  void SetScheduleSelector(TkvScheduleSelector* Value);
  int32_t UserZoom() const noexcept { return FUserZoom; }
  void SetUserZoom(int32_t Value);
  bool ShowText() const noexcept { return FShowText; }
  void SetShowText(bool Value);
  TkvNextIndicator NextIndicator() const noexcept { return FNextIndicator; }
  void SetNextIndicator(TkvNextIndicator Value);
  int32_t SoftAdvance() const noexcept { return FSoftAdvance; }
  void SetSoftAdvance(int32_t Value) noexcept { FSoftAdvance = Value; }
  bool DropNew() const noexcept { return FDropNew; }
  bool DropOver() const noexcept { return FDropOver; }
  int32_t SelectedCount();
  bool IsFocused();
  TkvSlideSelectorSchedule* CurrSlideSelector() const noexcept { return FCurrSlideSelector; }
  TkvSlideSelectorSchedule* NextSlideSelector() const noexcept { return FNextSlideSelector; }
  TNotifyEvent OnSelChange;
  TkvDragOverExEvent OnDragOverEx;
  TDragDropEvent OnDragDrop;

  // The Value-th item frame (0-based, item frames only), none outside.
  TFrame_ContiguousSelectorItem* GetItems(int32_t Value);
  int32_t ItemCount();
  // Rebuilds the item frames from the schedule; nothing without a schedule list or while the
  // strip is not visible through its parents.
  void UpdateList();
  void ClearItems();
  int32_t IndexOfPresRowID(int64_t PresRowID);

  bool IsSelectionLocked() const noexcept { return FSelectionLock > 0; }
  void LockSelection() noexcept { ++FSelectionLock; }
  void UnLockSelection() noexcept { --FSelectionLock; }
  void ClearSelection(TkvSlideSelectorSchedule* CurrentSelector);
  // The OnSelChange of every item list: reported only from the focused list.
  void DoSelChange(TObject* Sender);

  void SelectLiveIndex(const String& Hash, int64_t PresRowID, int32_t SlideNo, bool ForceSelection);
  void SelectNextPresentation(TkvPresentation* Presentation, int32_t SelectedIndexOverride, bool WantIndicator);
  void ResetToCurrent();
  bool GetCurrentPresIDAndSlideNum(String& Hash, int64_t& PresID, int32_t& SlideNum);
  TkvPresentationType GetLivePresentationType() const noexcept { return ptNone; }
  bool GetScheduleInfo(int64_t PresRowID, int64_t SlideRowID, String& Title, String& ReferenceNum, String& Content,
                       String& Notes, int32_t& TextStyle);
  // The selected rows of the list in list order, else the list's item alone.
  std::unique_ptr<TkvInt64List> BuildSelectionOrderedList(TkvSlideSelectorSchedule* Selector);
  TkvPresentationTypes GetSelectedTypes(TkvSlideSelectorSchedule* SlideSelector, int64_t DstPresRowID,
                                        bool& CanDropNode, bool& NeedKeyValidation, bool& aPresSelected);
  void AddMediaFromSelector(TkvBaseSelector* MediaSelector, int64_t PresRowId, int64_t SlideRowID);
  void AddSongsFromSelector(TkvBaseSelector* SongSelector, int64_t PresRowId, int64_t SlideRowID);
  void AddScripturesFromSelector(TkvBaseSelector* ScriptureSelector, int64_t PresRowId, int64_t SlideRowID);
  void AddPresentationFromSelector(TkvBaseSelector* PresentationSelector, int64_t PresRowId, int64_t SlideRowID);
  void MoveSelectedItems(TkvInt64List& SelectedRecIDs, int64_t PresRowID, int64_t SlideRowID);
  void MoveSelectedItems(TkvSlideSelectorSchedule* SlideSelector, int64_t PresRowID, int64_t SlideRowID);
  void MoveSelectedPanel(TControl* Panel, int64_t PresRowID, int64_t SlideRowID);
  void MouseDragPreview() { StartDragScroll(); }
  void DrawDragLine(TRectF DragControlRect, bool WantSquare);
  void HideDragMarks();

  TFrame_ContiguousSelectorItem* GetTopFrame();
  TFrame_ContiguousSelectorItem* GetLastFrame();
  void UpdateLiveHeader();
  void UpdateNextItemMark();
  void ApplyViewSize(int32_t Zoom, bool aShowText);
  void ScrollSelectorIntoView(TkvSlideSelectorSchedule* List, int32_t Index, bool WholeItem);
  TRectF ItemRectInScrollBox(TkvSlideSelectorSchedule* List, int32_t Index, bool WithHeader);

  // Handlers of the controls (public so that the item frames and tests reach them).
  void DoDragLeave(TObject* Sender);
  void PanelDragOver(TObject* Sender, const TDragObject& Data, const TPointF& Point, TDragOperation& Operation);
  void SelectorDragOver(TObject* Sender, const TDragObject& Data, const TPointF& Point, int32_t Index, bool& AcceptNew,
                        bool& AcceptOver, bool& AcceptNode);
  void DoDragOver(TObject* Sender, const TDragObject& Data, const TPointF& Point, int32_t Index, bool& AcceptNew,
                  bool& AcceptOver, bool& AcceptNode);
  void ScrollBoxDragDrop(TObject* Sender, const TDragObject& Data, const TPointF& Point);
  void Panel_ToolBarLiveDragDrop(TObject* Sender, const TDragObject& Data, const TPointF& Point);
  void Panel_ToolBarDragDrop(TFrame_ContiguousSelectorItem* Item, TObject* Sender, const TDragObject& Data,
                             const TPointF& Point);
  void SelectorDragDrop(TObject* Sender, const TDragObject& Data, const TPointF& Point);
  void DoDragDrop(TObject* Sender, const TDragObject& Data, const TPointF& Point, int64_t PresRowID, int64_t SlideRowID,
                  bool aDropNew, bool aDropNode, bool aDropOver);
  void Panel_ToolBarLiveMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void Panel_ToolBarLiveMouseMove(TObject* Sender, TShiftState Shift, float X, float Y);
  void Panel_ToolBarLiveMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void DragScrollTimerTimer(TObject* Sender);
  void ScrollBoxViewportPositionChange(TObject* Sender);
  void ToolButton_LiveSelectorViewSizerClick(TObject* Sender);
  // The view-size popup to the right of the drop-down part: each change sets the zoom and the
  // ledger layout of every item list; the popup goes when it closes.
  void ToolButton_LiveSelectorViewSizerDropDown(TObject* Sender);
  TControl* DragObject() const noexcept { return FDragObject; }

 protected:
  void Loaded() override;
  void AncestorVisibleChanged(bool Visible) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DoEnter() override;

 private:
  friend class TFrame_ContiguousSelectorItem;
  TFrame_ContiguousSelectorItem* ItemFrameOf(TObject* Sender);
  void StartDragScroll();
  void BeginPanelDrag(TControl* Panel, const TPointF& ClickPoint);
  bool VisibleThroughParents() const;
  void DeleteFrame(TFrame_ContiguousSelectorItem* Frame);

  bool FInited = false;
  TkvScheduleSelector* FScheduleSelector = nullptr;
  int32_t FIndex = 0;
  TkvSlideSelectorSchedule* FCurrSlideSelector = nullptr;
  TkvSlideSelectorSchedule* FNextSlideSelector = nullptr;
  int32_t FSelectionLock = 0;
  TFrame_ContiguousSelectorItem* FTopFrame = nullptr;
  TFrame_ContiguousSelectorItem* FLastFrame = nullptr;
  TObject* FMouseDownObject = nullptr;
  TControl* FDragObject = nullptr;
  bool FWantDrag = false;
  TPointF FClickPoint, FCursorPos;
  int32_t FUserZoom = 52;
  bool FShowText = false;
  bool FDropNew = false, FDropOver = false;
  TkvNextIndicator FNextIndicator = niNone;
  int32_t FSoftAdvance = 0;
  bool FLastVisible = false;
  bool FDestroying = false;
  // The last drag-over position in the strip's coordinates, which the auto-scroll follows
  // (no global pointer position during a drag on every desktop); valid while FDragOverActive.
  TPointF FLastDragPos;
  bool FDragOverActive = false;
};

// Registers both frames with their streams, once.
void RegisterLMframeContiguousSelectorClasses();
