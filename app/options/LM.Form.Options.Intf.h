// The options window as the main window uses it. The window itself belongs to the options
// dialogs, which register its create method at start-up; until they do there is no options
// window: TForm_Options::Create gives nullptr and the main window's Options command is off.
//
// Main thread only.
#pragma once

#include <functional>

#include "System.Classes.h"
#include "System.UITypes.h"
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
