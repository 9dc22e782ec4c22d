// TlmMain: the main window as the rest of the program sees it, without its form: the
// current library tab and its controls, the interface mode, where the next go-live comes
// from, the output windows and whether the alternate and fold-back outputs are on. The
// main window derives from it and overrides every abstract operation. Main thread only.
#pragma once

#include <cstdint>

#include "KV.Forms.FMX.h"
#include "KV.InterfaceColorType.h"
#include "LM.Main.Types.h"
#include "LM.PresentationsTypes.h"

class TForm_LiveOutput;
class TkvBaseSelector;
class TkvPresentation;
class TkvShowController;

class TlmMain : public TkvForm {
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
  void SetAltEnabled(bool Value);
  bool FoldBackEnabled() const { return FFoldBackEnabled; }
  void SetFoldBackEnabled(bool Value);
  TForm_LiveOutput* FormLiveOutput() const { return FFormLiveOutput; }
  TForm_LiveOutput* FormAltOutput() const { return FFormAltOutput; }
  TForm_LiveOutput* FormFoldBackOutput() const { return FFormFoldBackOutput; }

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
