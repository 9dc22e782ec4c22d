// TkvSearchLocator: the search box above a library list (style "kv.searchlocator.style",
// or ".embedded" where it sits inside a pane's title). Two modes:
//   search  the text typed in the "search" edit is handed to the bound selector
//           (IkvSelectorSearch::SetSearchText with the flag 255), or without one to the
//           bound browser (IkvWebBrowserCloud), 200 ms after the last change;
//   locate  the "locator" cell edit (TkvIncEdit) finds an item of the selector as the user
//           types; with GroupMode the matches come in groups, stepped through by the
//           "navleftbutton" and "navrightbutton" (OnGroupNavigate).
// ViewType says which modes are offered: with sltSearchLocate the "searchbutton" and
// "locatorbutton" switch between them. Switching from search with a text to locate empties
// the search box, and the emptied search reaches the selector 200 ms later.
//
// Keys typed in the search edit go to the selector's ProcessKeyDown and ProcessKeyUp first
// (but Backspace, End, Home, Left, Right and Delete, which stay in the edit), or without a
// selector to the browser's HandleLocatorKeyDown and HandleLocatorKeyUp (Page Down steps
// the online page). Escape empties the search box; Enter does so only with a selector.
// The "cancelbutton" empties the search box, or in locate mode clears the group.
//
// The locator watches its selector and its browser: when either is freed the reference is
// cleared, and when the selector goes a pending search is dropped, so that no search
// reaches a freed object. The selector, for its part, clears its links to a locator that
// is removed.
//
// The style's parts: "locator", "search", "searchbutton", "locatorbutton",
// "dropdownbutton" (always hidden), "navbuttons", "navleftbutton", "navrightbutton",
// "cancelbutton", "syncbuttonpanel" (kept disabled and hidden), "syncbutton".
//
// Also here: FindStyleSpeedButton and MakeStackedBitmap (the drag picture of several
// selected items: up to three copies of the picture, each 3 pixels further down and right).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "FMX.Controls.h"
#include "FMX.Types.h"
#include "KVctrl.IncEdit.FMX.h"

class TBitmap;
class TkvSpeedButton;
class IkvSelectorSearch;
class IkvWebBrowserCloud;

enum TkvSearchLocateType : uint8_t { sltSearchLocate, sltSearch, sltLocate };
enum TkvSearchLocateMode : uint8_t { slmSearch, slmLocate };
enum TkvLookupGroupNavOp : uint8_t { noPrev, noNext, noClear };
using TkvLookupGroupNavigate = std::function<void(TObject* Sender, TkvLookupGroupNavOp NavOp)>;

class TkvSearchLocator : public TStyledControl {
 public:
  static constexpr int32_t SearchDelayMs = 200;
  static constexpr uint8_t SearchFlag = 255;

  explicit TkvSearchLocator(TComponent* AOwner);
  ~TkvSearchLocator() override;

  // --- Bindings (not owned; cleared when they are freed) ---
  TComponent* Selector() const { return FSelector; }
  void SetSelector(TComponent* Value);
  TComponent* Browser() const { return FBrowser; }
  void SetBrowser(TComponent* Value);

  // --- Modes ---
  TkvSearchLocateMode Mode() const { return FMode; }
  void SetMode(TkvSearchLocateMode Value);
  TkvSearchLocateType ViewType() const { return FViewType; }
  void SetViewType(TkvSearchLocateType Value);
  bool GroupMode() const { return FGroupMode; }
  void SetGroupMode(bool Value);
  const String& SearchText() const { return FSearchText; }
  // Only in search mode.
  void SetSearchText(const String& Value);
  // Other pieces read it; the drop-down button stays hidden.
  bool InPopup() const { return FInPopup; }

  // --- Handed to the locate edit ---
  bool AlwaysShowHighlight() const { return FAlwaysShowHighlight; }
  void SetAlwaysShowHighlight(bool Value);
  bool AllowEditing() const { return FAllowEditing; }
  void SetAllowEditing(bool Value);
  bool AllowPartialSelect() const { return FAllowPartialSelect; }
  void SetAllowPartialSelect(bool Value);
  int32_t CurrentCell() const;
  void SetCurrentCell(int32_t Value);
  const String& Format() const { return FFormat; }
  void SetFormat(const String& Value);
  bool AtStart() const { return FLocator ? FLocator->AtStart() : false; }
  bool LockChange() const { return FLocator ? FLocator->LockChange() : false; }
  void SetOnLookupValue(TkvIncEditLookupValueEvent Value);
  void SetOnValidateData(TkvIncEditValidateDataEvent Value);
  void SetOnProcessKeyDown(TkvIncEditProcessKeyEvent Value);
  void SetOnProcessKeyUp(TkvIncEditProcessKeyEvent Value);
  // Accepted and ignored: the sync-button panel stays disabled and hidden.
  bool ButtonSyncEnabled() const { return FButtonSyncEnabled; }
  void SetButtonSyncEnabled(bool /*Value*/) {}
  bool ButtonSyncVisible() const { return FButtonSyncVisible; }
  void SetButtonSyncVisible(bool /*Value*/) {}

  // --- Operations ---
  // Focuses the edit of the mode (when it can take the focus).
  void ResetFocus();
  void SelectAll();
  void ClearGroup();
  bool LocateValue(char16_t Key, const String& LastValue);
  String GetCellValue(int32_t CellNumber, const String& aText, const String& aFormat) const;
  void SetCellValue(int32_t CellNumber, const String& Value);
  void SetCellValueNoChange(int32_t CellNumber, const String& Value);
  void SetCellValue(int32_t CellNumber, const String& Value, String& NewText, String& NewFormatMap) const;
  void ClearOptional();
  void ClearOptional(String& aText, String& aFormatMap) const;

  // The parts of the style (nullptr without a style).
  TkvIncEdit* Locator() const { return FLocator; }
  TkvEdit* Search() const { return FSearch; }
  TkvSpeedButton* CancelButton() const { return FCancelButton; }
  // Whether a search waits for its 200 ms.
  bool SearchPending() const { return FTimerSearch->Enabled(); }
  // The locator looks focused while one of its edits is.
  bool FocusedLook() const { return FFocusedLook; }

  TSizeF GetDefaultSize() const override;
  String GetDefaultStyleLookupName() const override { return u"kv.searchlocator.style"; }
  IControl* ObjectAtPoint(const TPointF& AScreenPoint) override;

  TMouseEvent OnEditMouseUp;
  TNotifyEvent OnGroupModeChange;
  TkvLookupGroupNavigate OnGroupNavigate;
  TNotifyEvent OnSyncClick;

 protected:
  void ApplyStyle() override;
  void FreeStyle() override;
  void DoEnter() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  IkvSelectorSearch* SelectorSearch() const;
  IkvWebBrowserCloud* BrowserCloud() const;
  // The parts take the settings again (the clone stays: a part may be running an event).
  void ReapplyStyle();
  void RestartSearchTimer();
  void SearchTimer(TObject* Sender);
  void SearchChangeTracking(TObject* Sender);
  void SearchKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void SearchKeyUp(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void EditEnter(TObject* Sender);
  void EditExit(TObject* Sender);
  void EditMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void ModeButtonClick(TObject* Sender);
  void CancelClick(TObject* Sender);
  void UpdateCancelButton();
  void UpdateFocusLook(bool Focused);
  TkvEdit* ActiveEdit() const;

  TkvIncEdit* FLocator = nullptr;  // in the style
  TkvEdit* FSearch = nullptr;      // in the style
  TComponent* FSelector = nullptr;
  TComponent* FBrowser = nullptr;
  TControl* FButtonSyncPanel = nullptr;     // in the style
  TkvSpeedButton* FCancelButton = nullptr;  // in the style
  std::unique_ptr<TTimer> FTimerSearch;
  TkvSearchLocateMode FMode = slmSearch;
  TkvSearchLocateType FViewType = sltSearchLocate;
  bool FGroupMode = false;
  bool FAlwaysShowHighlight = false;
  bool FAllowEditing = false;
  bool FAllowPartialSelect = false;
  bool FButtonSyncEnabled = false;
  bool FButtonSyncVisible = false;
  int32_t FCurrentCell = 0;
  String FFormat;
  String FSearchText;
  TkvIncEditLookupValueEvent FOnLookupValue;
  TkvIncEditValidateDataEvent FOnValidateData;
  TkvIncEditProcessKeyEvent FOnProcessKeyDown;
  TkvIncEditProcessKeyEvent FOnProcessKeyUp;
  bool FInPopup = false;
  bool FFocusedLook = false;
};

// The style part Name of AControl when it is a TkvSpeedButton.
TkvSpeedButton* FindStyleSpeedButton(TStyledControl* AControl, const String& Name);
// Replaces ABitmap by a picture of min(Count, 3) copies of it, each 3 pixels further up
// and left than the one before, the last at (0, 0); Count 1 leaves it as it is.
void MakeStackedBitmap(std::unique_ptr<TBitmap>& ABitmap, int32_t Count);

// Registers TkvSearchLocator and the classes its style is made of, once.
void RegisterKVSearchLocatorClasses();
