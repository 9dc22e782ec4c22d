// TlmMain: the main window as the rest of the program sees it, without its form: the
// current library tab and its controls, the interface mode, where the next go-live comes
// from, the output windows and whether the alternate and fold-back outputs are on. The
// main window derives from it and overrides every abstract operation; it also derives the
// kind of what the user looks at from the library trees and item lists (which it reads
// through LM.LibraryPanes), and implements the members of IkvMain that need no form.
// Main thread only.
#pragma once

#include <cstdint>

#include "KV.Forms.FMX.h"
#include "KV.InterfaceColorType.h"
#include "LM.Main.Types.h"
#include "LM.PresentationsTypes.h"
#include "mainIntf.h"

class TForm_LiveOutput;
class TkvBaseSelector;
class TkvPresentation;
class TkvShowController;

class TlmMain : public TkvForm, public IkvMain {
 public:
  explicit TlmMain(TComponent* AOwner);

  // The library tabs: 0 songs, 1 scriptures, 2 media, 3 presentations, 4 themes.
  virtual int32_t GetResourceTab() = 0;
  virtual void SetResourceTab(int32_t Value) = 0;
  virtual int32_t GetSongSelectorTab() = 0;
  virtual void SetSongSelectorTab(int32_t Value) = 0;
  virtual int32_t GetScriptureSelectorTab() = 0;
  virtual void SetScriptureSelectorTab(int32_t Value) = 0;
  virtual int32_t GetMediaSelectorTab() = 0;
  virtual void SetMediaSelectorTab(int32_t Value) = 0;
  // The library trees.
  virtual TControl* GetSongLibraryCtrl() = 0;
  virtual TControl* GetScriptureLibraryCtrl() = 0;
  virtual TControl* GetMediaLibraryCtrl() = 0;
  virtual TControl* GetPresentationLibraryCtrl() = 0;
  virtual TControl* GetThemeLibraryCtrl() = 0;
  // The item lists.
  virtual TkvBaseSelector* GetScheduleSelectorCtrl() = 0;
  virtual TkvBaseSelector* GetSongSelectorCtrl() = 0;
  virtual TkvBaseSelector* GetScriptureSelectorCtrl() = 0;
  virtual TkvBaseSelector* GetScriptureDownloadSelectorCtrl() = 0;
  virtual TkvBaseSelector* GetMediaSelectorCtrl() = 0;
  virtual TkvBaseSelector* GetPresentationSelectorCtrl() = 0;
  virtual TkvBaseSelector* GetThemeSelectorCtrl() = 0;
  // The online song and media panes.
  virtual TControl* GetSongSelectorWebCtrl() = 0;
  virtual TControl* GetMediaSelectorWebCtrl() = 0;
  virtual TkvInterfaceColorType GetInterfaceColorType() = 0;
  virtual void GoLiveContextChanged(TkvGoLiveContext Value) = 0;
  virtual void AltEnabledChanged(bool Value) = 0;
  virtual void FoldBackEnabledChanged(bool Value) = 0;

  // False unless the contiguous schedule is enabled, the mode is stacked and the go-live
  // context is the schedule; then true with IgnoreCount, else when the schedule has items.
  bool UseContiguousSchedule(bool IgnoreCount);
  // The stored mode, imStackedContiguous read as imStacked, and imStacked reported as
  // imStackedContiguous while UseContiguousSchedule(false) holds.
  TkvInterfaceMode InterfaceMode();
  TkvGoLiveContext GoLiveContext() const { return FGoLiveContext; }
  // A different context is stored and announced (GoLiveContextChanged); the pending-change
  // flag is cleared in every case.
  void SetGoLiveContext(TkvGoLiveContext Value);
  bool WantNewGoLiveContext() const { return FWantNewGoLiveContext; }
  // The library tree of ResourceTab; nil for another tab.
  TControl* GetLibraryCtrl();
  bool AltEnabled() const { return FAltEnabled; }
  void SetAltEnabled(bool Value) override;
  bool FoldBackEnabled() const { return FFoldBackEnabled; }
  void SetFoldBackEnabled(bool Value) override;
  TForm_LiveOutput* FormLiveOutput() const { return FFormLiveOutput; }
  TForm_LiveOutput* FormAltOutput() const { return FFormAltOutput; }
  TForm_LiveOutput* FormFoldBackOutput() const { return FFormFoldBackOutput; }

  // The platform font service's default family, "Tahoma" without one.
  String DefaultFontFamilyName();
  // The kind of library of ResourceTab (rSong to rTheme; rNone for another tab), with the
  // online and download nodes of the trees (rSongOnline, rScriptureOnline, rMediaOnline)
  // and a scripture tree without a selected node (rNone).
  TkvResourceContext LibraryResourceSelectorType();
  // LibraryResourceSelectorType with the media tree's media type and the theme tree's theme
  // type (rVideo, rImage, ..., rSongTheme, ...).
  TkvResourceContext LibraryResourceType();
  // What is selected in the item list of LibraryResourceSelectorType: rNone, the single
  // item's kind, or a multiple kind; the presentation list counts as selected when empty,
  // an online pane by its item count.
  TkvResourceContext SelectedItemResourceType();
  // The item list (or online pane) of LibraryResourceSelectorType; nil for another kind.
  TControl* ActiveItemControl();
  // ActiveItemControl when it is a list, else nil.
  TkvBaseSelector* ActiveItemSelector();
  // The kind a library preview shows: the library's in the resource-preview mode, or while
  // the next go-live comes from the library (the last previewed kind while the theme
  // library is current); rNone when its list has no selection or its pane no items.
  TkvResourceContext PreviewItemResourceType();
  // The song list selects RowID at its next refresh. With SwitchTo the songs tab shows the
  // whole library and the list takes the focus; without, a list that shows a library or a
  // collection refreshes.
  void ViewInSongLibrary(int64_t RowID, bool SwitchTo) override;
  // The media list selects RowID at its next refresh. With SwitchTo the media tab shows the
  // row's media type with no search and the list takes the focus; without, the list
  // refreshes when it shows the row's media type.
  void ViewInMediaLibrary(int64_t RowID, bool SwitchTo) override;

  // IkvMain's members that need no form.
  String GetDefaultFontFamilyName() override { return DefaultFontFamilyName(); }
  TkvInterfaceMode GetInterfaceMode() override { return InterfaceMode(); }
  TkvResourceContext GetLibraryResourceType() override { return LibraryResourceType(); }
  TForm_LiveOutput* GetFormLiveOutput() override { return FFormLiveOutput; }
  TForm_LiveOutput* GetFormAltOutput() override { return FFormAltOutput; }
  TForm_LiveOutput* GetFormFoldBackOutput() override { return FFormFoldBackOutput; }
  bool GetAltEnabled() override { return FAltEnabled; }
  // (SetAltEnabled and SetFoldBackEnabled above are IkvMain's too.)
  bool GetFoldBackEnabled() override { return FFoldBackEnabled; }

 protected:
  TkvInterfaceMode FInterfaceMode = imSideBySide;
  bool FContiguousScheduleEnabled = false;
  TkvGoLiveContext FGoLiveContext = glcSchedule;
  bool FWantNewGoLiveContext = false;
  TkvResourceContext FLastPreviewItemResourceType = rNone;
  TForm_LiveOutput* FFormLiveOutput = nullptr;
  TForm_LiveOutput* FFormAltOutput = nullptr;
  TForm_LiveOutput* FFormFoldBackOutput = nullptr;
  bool FAltEnabled = false;
  bool FFoldBackEnabled = false;
};

// A presentation of type ptPresentation made by ShowController, with the uid "EMPTYBLACK"
// and one empty slide; with a Template, a copy of it becomes the presentation's theme.
TkvPresentation* CreateEmptyBlackPresentation(TkvShowController* ShowController, TkvPresentation* Template);
