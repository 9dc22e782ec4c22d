// The presentations loader's operations that the model calls. The loader lives above the model
// (in storage/), so each operation is a slot here that the loader fills when its body exists;
// tests fill the slots with their own. Calling a slot nobody filled raises EInvalidOperation
// naming it: no operation answers a silent nil for a body that is missing.
#pragma once

#include <cstdint>
#include <functional>

#include "System.Types.h"
#include "System.UITypes.h"
#include "System.h"

class TkvBaseSelector;
class TkvPresentation;
class TkvPresentationList;
class TkvShowControllerBase;
class TkvShowResource;
class TkvSlide;
class TkvSlideElement;
class TkvSQLiteDB;
class TlmFileMgr;
enum TkvPresentationType : uint8_t;

class TkvPresentationsLoaderOps {
 public:
  TkvPresentationsLoaderOps() = delete;

  // Inserts copies of Src's slides into Dest from Index on, leaving Index behind the last one;
  // with ReUseRowIDs the copies keep the source row ids.
  using TAddPresentationAtIndexMethod =
      std::function<void(TkvPresentation* Src, TkvPresentation* Dest, int32_t& Index, bool ReUseRowIDs)>;
  // The show resource of a media library row (image, video, audio or feed), owned by the
  // caller; nil when there is no such row.
  using TMediaDBToResourceMethod = std::function<TkvShowResource*(TlmFileMgr* FileMgr, TkvSQLiteDB* DB, int64_t RowID)>;
  // Brings Dst up to date from a newer copy of itself (Src), keeping its unchanged slides;
  // true when Dst changed.
  using TUpdatePresentationMethod = std::function<bool(TkvPresentation* Dst, TkvPresentation* Src)>;
  // A new resource of a kind the model has no class for (the content kinds above it), owned
  // by the caller; nil when the loader has none of that kind.
  using TCreateResourceMethod = std::function<TkvShowResource*(uint8_t ResourceType, const String& UID)>;

  // One process-wide slot each: the last registration wins, an empty method empties the slot.
  // Each answers the method it replaces.
  static TAddPresentationAtIndexMethod RegisterAddPresentationAtIndex(TAddPresentationAtIndexMethod Method);
  static TMediaDBToResourceMethod RegisterMediaDBToResource(TMediaDBToResourceMethod Method);
  static TUpdatePresentationMethod RegisterUpdatePresentation(TUpdatePresentationMethod Method);
  static TCreateResourceMethod RegisterCreateResource(TCreateResourceMethod Method);

  // The operations, run on the caller's thread with the method registered at the call. Each
  // raises EInvalidOperation "The presentations loader has no <slot> operation" while its
  // slot is empty.
  static void AddPresentationAtIndex(TkvPresentation* Src, TkvPresentation* Dest, int32_t& Index, bool ReUseRowIDs);
  static TkvShowResource* MediaDBToResource(TlmFileMgr* FileMgr, TkvSQLiteDB* DB, int64_t RowID);
  static bool UpdatePresentation(TkvPresentation* Dst, TkvPresentation* Src);

  // A new, empty resource of the kind with the uid, owned by the caller, to be filled from its
  // rows by Assign. Image, video, feed, colour, gradient, fold-back target and text resources
  // are made here; any other type is asked of the registered method, and is nil while none is
  // registered or it has no such kind. An ordinal beyond the kinds is asked as rtNone.
  static TkvShowResource* CreateResource(uint8_t ResourceType, const String& UID);

  // Fills of an element's background (Background) or foreground painter. Each runs in one
  // update of the element and, also when it fails, marks the part as the element's own
  // (WantChange: through AddMasterOverride, else straight into the overrides) and the element
  // changed.
  // clNone takes the painter's resource away (nil); any other colour makes a colour resource
  // "COLOR" the painter's, turned with the element.
  static TkvShowResource* SetElementColor(TkvSlideElement* Element, TColor Color, bool Background, bool WantChange);
  // A gradient resource "GRADIENT" at Angle: From to To over the whole range, or mirrored
  // From to To to From meeting at the middle.
  static TkvShowResource* SetElementGradient(TkvSlideElement* Element, int32_t Angle, bool Mirror, TColor FromColor,
                                             TColor ToColor, bool Background, bool WantChange);
  // A text element UID appended to Slide (inside update batches of the slide and the element):
  // style type estText, at (0, 0) with size 1 x 1, its foreground a new text resource with a
  // fresh uid made by the slide's presentation. No master override is marked.
  static TkvSlideElement* CreateTextElement(TkvSlide* Slide, const String& UID);
  // The black background behind media of the kinds that letter-box (video, image, feed, disc,
  // slide show, fold-back target, web); nil and nothing changed for any other kind.
  static TkvShowResource* CreateBlackBars(TkvSlideElement* Element, uint8_t ResourceType);

  // The first element of that type on the first slide; nil for nil, without slides, without
  // such an element, and for the slide-show kinds (etPowerPoint, etBuildVideoControl,
  // etBuildVideo) in a presentation that is not a slide show. Never raises.
  static TkvSlideElement* GetElementFromType(TkvPresentation* Presentation, uint8_t ElementType);
  // The resource of that element's foreground painter; nil where GetElementFromType finds no
  // element, or the element has no foreground painter. The one-argument form asks for
  // etPowerPoint. Never raises.
  static TkvShowResource* GetPowerPointResource(TkvPresentation* Presentation, uint8_t ElementType);
  static TkvShowResource* GetPowerPointResource(TkvPresentation* Presentation);

  // --- Library items dropped onto slides ---------------------------------------------------
  // Adds a media library row as an element of Slide at ElementPos (slide units; with Centered
  // the element's centre), selected when SelectElement; answers the new or reused element.
  using TMediaToSlideLowMethod = std::function<TkvSlideElement*(
      TlmFileMgr* FileMgr, TkvShowControllerBase* ShowController, TkvSlide* Slide, TkvSQLiteDB* MediaDB, int64_t RowID,
      const TPointF& ElementPos, bool SelectElement, bool Centered)>;
  // Fills Element (or, when nil, a new element of Slide) with the passage selected in the
  // scripture list; answers the element filled.
  using TScriptureToElementLowMethod =
      std::function<TkvSlideElement*(TkvSlide* Slide, TkvBaseSelector* ScriptureSelector, TkvSlideElement* Element)>;
  // The presentation or theme of a library row of DB, loaded into PresentationList; nil when
  // the row cannot be loaded.
  using TPresentationSelectorToPresentationLowMethod = std::function<TkvPresentation*(
      TlmFileMgr* FileMgr, TkvPresentationList* PresentationList, TkvSQLiteDB* DB, TkvPresentationType FolderType,
      int64_t RowID, TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme, bool MustBeReady, bool PreferDBGlobal,
      bool ReApply)>;
  // Applies Theme (or its slide SlideUID) to the whole presentation (DstRecType 0) or to its
  // slide DstSlideRowID (DstRecType 1).
  using TThemeToPresentationLowMethod =
      std::function<void(TkvPresentation* Presentation, TkvPresentation* Theme, int64_t DstSlideRowID,
                         int32_t DstRecType, const String& SlideUID, bool WantThemeReset)>;

  static TMediaToSlideLowMethod RegisterMediaToSlideLow(TMediaToSlideLowMethod Method);
  static TScriptureToElementLowMethod RegisterScriptureToElementLow(TScriptureToElementLowMethod Method);
  static TPresentationSelectorToPresentationLowMethod RegisterPresentationSelectorToPresentationLow(
      TPresentationSelectorToPresentationLowMethod Method);
  static TThemeToPresentationLowMethod RegisterThemeToPresentationLow(TThemeToPresentationLowMethod Method);

  // Each raises EInvalidOperation "The presentations loader has no <slot> operation" while its
  // slot is empty.
  static TkvSlideElement* MediaToSlideLow(TlmFileMgr* FileMgr, TkvShowControllerBase* ShowController, TkvSlide* Slide,
                                          TkvSQLiteDB* MediaDB, int64_t RowID, const TPointF& ElementPos,
                                          bool SelectElement, bool Centered);
  static TkvSlideElement* ScriptureToElementLow(TkvSlide* Slide, TkvBaseSelector* ScriptureSelector,
                                                TkvSlideElement* Element);
  static TkvPresentation* PresentationSelectorToPresentationLow(TlmFileMgr* FileMgr,
                                                                TkvPresentationList* PresentationList, TkvSQLiteDB* DB,
                                                                TkvPresentationType FolderType, int64_t RowID,
                                                                TkvPresentation* GlobalTheme,
                                                                TkvPresentation* DefaultTheme, bool MustBeReady,
                                                                bool PreferDBGlobal, bool ReApply);
  static void ThemeToPresentationLow(TkvPresentation* Presentation, TkvPresentation* Theme, int64_t DstSlideRowID,
                                     int32_t DstRecType, const String& SlideUID, bool WantThemeReset);
};
