// The main window's interface, through which other subsystems reach it without its form.
// The main window sets the process-wide reference while it exists; it is a form the
// application owns, so the reference is not counted.
//
// Main thread.
#pragma once

#include <cstdint>

#include "KV.InterfaceColorType.h"
#include "LM.PresentationsTypes.h"
#include "System.h"

class TForm_LiveOutput;
class TkvBaseSelector;
class TkvPresentation;
enum TkvInterfaceMode : uint8_t;

class IkvMain : public virtual IInterface {
 public:
  virtual String GetDefaultFontFamilyName() = 0;
  virtual TkvInterfaceMode GetInterfaceMode() = 0;
  virtual TkvInterfaceColorType GetInterfaceColorType() = 0;
  // The live output's global themes (nil while there is none).
  virtual TkvPresentation* GetLiveGlobalTheme() = 0;
  virtual TkvPresentation* GetSongTheme() = 0;
  virtual TkvPresentation* GetLiveNurseryGlobalTheme() = 0;
  virtual TkvPresentation* GetLiveMessageGlobalTheme() = 0;
  virtual TkvPresentation* GetFoldBackMessageGlobalTheme() = 0;
  // The live, alternate and fold-back output windows; nil when absent.
  virtual TForm_LiveOutput* GetFormLiveOutput() = 0;
  virtual TForm_LiveOutput* GetFormAltOutput() = 0;
  virtual TForm_LiveOutput* GetFormFoldBackOutput() = 0;
  virtual TkvBaseSelector* GetSongSelectorCtrl() = 0;
  virtual TkvBaseSelector* GetScheduleSelectorCtrl() = 0;
  virtual TkvBaseSelector* GetScriptureSelectorCtrl() = 0;
  virtual TkvBaseSelector* GetMediaSelectorCtrl() = 0;
  virtual TkvBaseSelector* GetPresentationSelectorCtrl() = 0;
  virtual TkvBaseSelector* GetThemeSelectorCtrl() = 0;
  virtual TkvResourceContext GetLibraryResourceType() = 0;
  virtual int64_t GetUserID() = 0;
  virtual bool GetRemoteControlActive() = 0;
  virtual void SetRemoteControlActive(bool Value) = 0;
  // Whether the live output is shown. Turning it off closes the options' live preview when one
  // is open, else hides the live output windows.
  virtual bool GetLiveShowing() = 0;
  virtual void SetLiveShowing(bool Value) = 0;
  virtual bool GetAltEnabled() = 0;
  virtual void SetAltEnabled(bool Value) = 0;
  virtual bool GetFoldBackEnabled() = 0;
  virtual void SetFoldBackEnabled(bool Value) = 0;
  virtual void GoLivePresentation(TkvPresentation* Presentation, bool IsResource, bool WantPrev, bool FromRemote) = 0;
  virtual void UpdateLiveFoldBackOutputButton() = 0;
  virtual void WebReady() = 0;
  // Shows the song or media item RowID in its library (switching to it with SwitchTo).
  virtual void ViewInSongLibrary(int64_t RowID, bool SwitchTo) = 0;
  virtual void ViewInMediaLibrary(int64_t RowID, bool SwitchTo) = 0;
};

// The main window while it exists; nil before and after.
IkvMain* MainIntf() noexcept;
void SetMainIntf(IkvMain* Value) noexcept;
