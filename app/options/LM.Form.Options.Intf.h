// The options window as the main window uses it. The window itself belongs to the options
// dialogs, which register its create method at start-up; until they do there is no options
// window: TForm_Options::Create gives nullptr and the main window's Options command is off.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "KV.DataSet.h"
#include "System.Classes.h"
#include "System.Types.h"
#include "System.UITypes.h"
#include "System.Variants.h"
#include "System.h"

class TkvPresentation;

// The eight profile themes the options window edits.
struct TlmFormOptionsThemes {
  TkvPresentation* Live = nullptr;
  TkvPresentation* Alt = nullptr;
  TkvPresentation* FoldBack = nullptr;
  TkvPresentation* LiveNursery = nullptr;
  TkvPresentation* LiveMessage = nullptr;
  TkvPresentation* FoldBackMessage = nullptr;
  TkvPresentation* AltNursery = nullptr;
  TkvPresentation* AltMessage = nullptr;
};

class IlmFormOptions : public virtual IInterface {
 public:
  // Fills the window from the themes and the program settings; false when the data cannot
  // be used.
  virtual bool Init(const TlmFormOptionsThemes& Themes) = 0;
  virtual TModalResult ShowModal() = 0;
  // After OK: the edited service intervals are stored and the edited slide labels become
  // the global label set.
  virtual void SaveLists() = 0;
  // Closes the window's live preview when it shows one; true when it did.
  virtual bool TryCloseLivePreview() = 0;
};

// Makes the window for AOwner; the last reference frees it.
using TlmFormOptionsCreateMethod = std::function<Ref<IlmFormOptions>(TComponent* AOwner)>;

class TForm_Options {
 public:
  TForm_Options() = delete;
  // The last registration wins; an empty method unregisters.
  static void RegisterDefaultCreateMethod(TlmFormOptionsCreateMethod CreateMethod);
  // Whether an options window can be made (a create method is registered).
  static bool Available();
  // A new window, which becomes Current(); nullptr when none can be made.
  static Ref<IlmFormOptions> Create(TComponent* AOwner);
  // The open options window (a weak reference: nullptr once cleared); the main window
  // clears it after the window has closed.
  static IlmFormOptions* Current();
  static void ClearCurrent();
};

// The main window an options window or one of its dialogs works for: the first of From's
// owners that is one, else the application's main form when it is one; nil otherwise.
class TFormLumorasceneMain;
TFormLumorasceneMain* FindMainWindow(TComponent* From);

// --- The open options window as the option pages reach it -----------------------------------
class TFrame_LiveOutput;

// Which output an options page edits (stored ordinals 0 to 2).
enum TkvOptionsType : uint8_t { fotLive, fotAlt, fotFoldBack };

// What the preview of an output page shows (ordinals 0 to 3).
enum TkvPreviewContext : uint8_t { pcSong, pcScripture, pcPresentation, pcTransition };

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

  virtual bool Init(const TlmFormOptionsThemes& Themes) = 0;
  virtual TModalResult ShowModal() = 0;
  virtual void SaveLists() = 0;
  virtual bool TryCloseLivePreview() = 0;
};

// The open options window, a weak reference: the window sets it when it is made and clears
// it when it is freed. The option pages reach the window only through it.
IkvFormOptions* ActiveOptionsForm();
void SetActiveOptionsForm(IkvFormOptions* Form);
// Clears it; with Form given, only while it is Form.
void ClearActiveOptionsForm(IkvFormOptions* Form = nullptr);
