// The options window as the main window and the option pages reach it. The window belongs
// to the options dialogs, which register its create method at start-up; until they do there
// is no options window: CreateOptionsForm gives none and the main window's Options command
// is off.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "KV.DataSet.h"
#include "System.Classes.h"
#include "System.Types.h"
#include "System.UITypes.h"
#include "System.Variants.h"
#include "System.h"

class TkvPresentation;
class TkvSlideElement;
class TFrame_LiveOutput;

// Which output an options page edits (stored ordinals 0 to 2).
enum TkvOptionsType : uint8_t { fotLive, fotAlt, fotFoldBack };

// What the preview of an output page shows (ordinals 0 to 3).
enum TkvPreviewContext : uint8_t { pcSong, pcScripture, pcPresentation, pcTransition };

// The eight profile themes the options window edits, in the order the window takes them.
struct TlmFormOptionsThemes {
  TkvPresentation* Live = nullptr;
  TkvPresentation* Alt = nullptr;
  TkvPresentation* FoldBack = nullptr;
  TkvPresentation* LiveNursery = nullptr;
  TkvPresentation* LiveMessage = nullptr;
  TkvPresentation* FoldBackMessage = nullptr;
  TkvPresentation* AltNursery = nullptr;
  TkvPresentation* AltMessage = nullptr;

  // The eight themes of the active profile.
  static TlmFormOptionsThemes FromProfile();
};

// The open options window. A window is a component: its reference count does nothing, and
// whoever made it frees it (a Ref<> to it keeps nothing alive).
class IkvFormOptions : public virtual IInterface {
 public:
  // The active page's code: its Tag times 100, plus the sub-page's Tag on an output page.
  virtual int32_t GetActiveTab() = 0;
  virtual TkvPreviewContext GetPreviewContext() = 0;
  virtual TFrame_LiveOutput* GetFramePreviewLive() = 0;
  virtual TModalResult GetModalResult() = 0;
  virtual bool GetShowDefaultPreview() = 0;
  // The preview copy of the main output's global theme that the main output page edits.
  virtual TkvPresentation* GetLiveGlobalTheme() = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // The three pages' presentations locked (main, alternate, fold-back), then the window's
  // batch; the unlock in reverse.
  virtual void LockPresentations() = 0;
  virtual void UnLockPresentations() = 0;
  virtual void UpdatePreview() = 0;
  // Only the preview frame of OptionsType's output shows.
  virtual void ShowPreview(TkvOptionsType OptionsType) = 0;
  // The value written into the edited global themes of all three pages; the main page's
  // answer (whether its value changed).
  virtual bool SetGlobalStylePropertyValue(const String& Group, const String& Section, const String& Key,
                                           TkvFieldType FieldType, const Variant& Value) = 0;
  // The preview box's paddings for the output's picture fitted into it (Rect).
  virtual void SetPreviewAspect(const TRectF& Rect) = 0;
  // The song page's copyright block, relayed to the three pages (main, alternate, fold-back),
  // so that every output prints the same one: shown or hidden, the font and band of Element
  // (a page's preview copyright element) taken over, the licence number, first slide only.
  virtual void CopyrightVisibleChanged(bool IsVisible) = 0;
  virtual void CopyrightFontChanged(TkvSlideElement* Element) = 0;
  virtual void UpdateCopyrightInfoText(const String& Value) = 0;
  virtual void CopyrightFirstSlideOnlyChanged(bool Value) = 0;
  // The scripture page's sample passage rebuilt on the main, alternate and fold-back pages.
  virtual void CreateScripturePreview() = 0;

  // What the main window does with it: fill it from the themes (false when the data cannot
  // be used), run it, and after OK store its two lists (the service intervals, and the
  // slide labels as the global label set).
  virtual bool Init(const TlmFormOptionsThemes& Themes) = 0;
  virtual TModalResult ShowModal() = 0;
  virtual void SaveLists() = 0;
  // Closes the window's live preview when it shows one; true when it did.
  virtual bool TryCloseLivePreview() = 0;
};

// An options window as its maker hands it over: the object, which the holder frees, and
// its interface. Empty when no window could be made.
class TkvFormOptionsHolder {
 public:
  TkvFormOptionsHolder() = default;
  // Object must implement IkvFormOptions; otherwise the holder frees it and stays empty.
  explicit TkvFormOptionsHolder(std::unique_ptr<TObject> Object);
  TkvFormOptionsHolder(TkvFormOptionsHolder&&) noexcept = default;
  TkvFormOptionsHolder& operator=(TkvFormOptionsHolder&&) noexcept = default;

  IkvFormOptions* get() const noexcept { return FIntf; }
  IkvFormOptions* operator->() const noexcept { return FIntf; }
  explicit operator bool() const noexcept { return FIntf != nullptr; }
  // Frees the window.
  void reset() noexcept;

 private:
  std::unique_ptr<TObject> FObject;
  IkvFormOptions* FIntf = nullptr;
};

// Makes the window for AOwner.
using TkvFormOptionsCreateMethod = std::function<std::unique_ptr<TObject>(TComponent* AOwner)>;

// The last registration wins; an empty method unregisters.
void RegisterFormOptionsCreateMethod(TkvFormOptionsCreateMethod CreateMethod);
// Whether an options window can be made (a create method is registered).
bool FormOptionsAvailable();
// A new window, which becomes ActiveOptionsForm(); empty when none can be made.
TkvFormOptionsHolder CreateOptionsForm(TComponent* AOwner);

// The open options window, a weak reference: the window sets it when it is made and clears
// it when it is freed, and the main window clears it before it frees the window. The option
// pages reach the window only through it.
IkvFormOptions* ActiveOptionsForm();
void SetActiveOptionsForm(IkvFormOptions* Form);
// Clears it; with Form given, only while it is Form.
void ClearActiveOptionsForm(IkvFormOptions* Form = nullptr);

// The main window an options window or one of its dialogs works for: the first of From's
// owners that is one, else the application's main form when it is one; nil otherwise.
class TFormLumorasceneMain;
TFormLumorasceneMain* FindMainWindow(TComponent* From);
