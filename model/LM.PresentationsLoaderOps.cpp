/*
 * Connects the model to the loader above it through replaceable function slots, and builds fills
 * and text elements from the resource kinds the model knows itself. A registration swaps a method
 * into its slot under one mutex; a call copies the method out under the same mutex and runs it
 * after letting go. CreateResource is where both halves meet: it makes the model's own kinds
 * directly and asks a slot for the rest. The colour and gradient fills take their resources from
 * it, as does a new text element whose slide has no presentation.
 */
#include "LM.PresentationsLoaderOps.h"

#include <memory>
#include <mutex>
#include <utility>

#include "KV.Utils.h"
#include "LM.Presentations.h"
#include "LM.SlideElementAudio.h"
#include "LM.SlideElementBuildVideo.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementFeed.h"
#include "LM.SlideElementFoldBackTarget.h"
#include "LM.SlideElementGradient.h"
#include "LM.SlideElementShape.h"
#include "LM.SlideElementText.h"
#include "LM.SlideElementVideo.h"
#include "LM.SlideElementWeb.h"
#include "System.SysUtils.h"

namespace {

// The slots; guarded by SlotsLock. A call copies its method out and runs it unlocked, so an
// operation may itself call the loader.
struct TSlots {
  TkvPresentationsLoaderOps::TAddPresentationAtIndexMethod AddPresentationAtIndex;
  TkvPresentationsLoaderOps::TMediaDBToResourceMethod MediaDBToResource;
  TkvPresentationsLoaderOps::TUpdatePresentationMethod UpdatePresentation;
  // The one slot that may stay empty without an exception: CreateResource then answers nil, while
  // the other operations go through Filled and raise.
  TkvPresentationsLoaderOps::TCreateResourceMethod CreateResource;
  // Library items dropped onto slides.
  TkvPresentationsLoaderOps::TMediaToSlideLowMethod MediaToSlideLow;
  TkvPresentationsLoaderOps::TScriptureToElementLowMethod ScriptureToElementLow;
  TkvPresentationsLoaderOps::TPresentationSelectorToPresentationLowMethod PresentationSelectorToPresentationLow;
  TkvPresentationsLoaderOps::TThemeToPresentationLowMethod ThemeToPresentationLow;
};

// A function-local static is built on its first use, so a registration that runs during static
// initialisation of another unit already finds a working mutex.
std::mutex& SlotsLock() {
  static std::mutex M;
  return M;
}

// The reference is handed out without a lock; callers hold SlotsLock for as long as they touch a
// slot through it.
TSlots& Slots() {
  static TSlots S;
  return S;
}

// Takes the slot as a pointer to member, so one body serves the slots of every signature. The old
// method leaves as the return value and is therefore destroyed by the caller, after the mutex is
// free; a destructor that registers something cannot block on it.
template <class TMethod>
TMethod Exchange(TMethod TSlots::*Slot, TMethod Method) {
  std::lock_guard L(SlotsLock());
  return std::exchange(Slots().*Slot, std::move(Method));
}

// Answers a copy of the slot's method, or raises when it is empty. The copy keeps the callable
// alive even if another thread replaces the slot while it runs. Name serves the message alone, so
// it has to be kept equal to the slot by hand: an empty UpdatePresentation gives "The
// presentations loader has no UpdatePresentation operation".
template <class TMethod>
TMethod Filled(TMethod TSlots::*Slot, const char16_t* Name) {
  TMethod M;
  {
    // The inner block ends the lock before the test and the exception. std::mutex is not
    // recursive, so a method run under it would hang as soon as it called back into a slot.
    std::lock_guard L(SlotsLock());
    M = Slots().*Slot;
  }
  if (!M) throw EInvalidOperation(Format(u"The presentations loader has no %s operation", {String(Name)}));
  return M;
}

}  // namespace

// The registrations differ in their slot alone. Keeping the returned method lets a caller put it
// back later with a second registration.
TkvPresentationsLoaderOps::TAddPresentationAtIndexMethod TkvPresentationsLoaderOps::RegisterAddPresentationAtIndex(
    TAddPresentationAtIndexMethod Method) {
  return Exchange(&TSlots::AddPresentationAtIndex, std::move(Method));
}

TkvPresentationsLoaderOps::TMediaDBToResourceMethod TkvPresentationsLoaderOps::RegisterMediaDBToResource(
    TMediaDBToResourceMethod Method) {
  return Exchange(&TSlots::MediaDBToResource, std::move(Method));
}

TkvPresentationsLoaderOps::TUpdatePresentationMethod TkvPresentationsLoaderOps::RegisterUpdatePresentation(
    TUpdatePresentationMethod Method) {
  return Exchange(&TSlots::UpdatePresentation, std::move(Method));
}

TkvPresentationsLoaderOps::TCreateResourceMethod TkvPresentationsLoaderOps::RegisterCreateResource(
    TCreateResourceMethod Method) {
  return Exchange(&TSlots::CreateResource, std::move(Method));
}

// Index travels by reference through the std::function, so the position the method leaves in it
// reaches the caller.
void TkvPresentationsLoaderOps::AddPresentationAtIndex(TkvPresentation* Src, TkvPresentation* Dest, int32_t& Index,
                                                       bool ReUseRowIDs) {
  Filled(&TSlots::AddPresentationAtIndex, u"AddPresentationAtIndex")(Src, Dest, Index, ReUseRowIDs);
}

// An empty slot raises, so a nil from here is the method's own answer.
TkvShowResource* TkvPresentationsLoaderOps::MediaDBToResource(TlmFileMgr* FileMgr, TkvSQLiteDB* DB, int64_t RowID) {
  return Filled(&TSlots::MediaDBToResource, u"MediaDBToResource")(FileMgr, DB, RowID);
}

bool TkvPresentationsLoaderOps::UpdatePresentation(TkvPresentation* Dst, TkvPresentation* Src) {
  return Filled(&TSlots::UpdatePresentation, u"UpdatePresentation")(Dst, Src);
}

// Model kinds are made in the switch and get their uid after it; other kinds go to the registered
// method, which receives the uid as an argument. The range test uses rtBuildVideo as the highest
// ordinal: a kind numbered above it would be turned into rtNone before the switch sees it.
TkvShowResource* TkvPresentationsLoaderOps::CreateResource(uint8_t ResourceType, const String& UID) {
  std::unique_ptr<TkvShowResource> Resource;
  // An ordinal beyond the kinds (a damaged row) is no kind at all.
  if (ResourceType > rtBuildVideo) ResourceType = rtNone;
  switch (ResourceType) {
    case rtImage: Resource = std::make_unique<TkvImageResource>(); break;
    case rtVideo: Resource = std::make_unique<TkvVideoResource>(); break;
    case rtFeed: Resource = std::make_unique<TkvFeedResource>(); break;
    case rtColor: Resource = std::make_unique<TkvColorResource>(); break;
    case rtGradient: Resource = std::make_unique<TkvGradientResource>(); break;
    case rtFoldBackTarget: Resource = std::make_unique<TkvFoldBackTargetResource>(); break;
    case rtText: Resource = std::make_unique<TkvTextResource>(); break;
    case rtBuildVideo: Resource = std::make_unique<TkvBuildVideoResource>(); break;
    case rtBuildVideoControl: Resource = std::make_unique<TkvBuildVideoControlResource>(); break;
    case rtAudio: Resource = std::make_unique<TkvAudioResource>(); break;
    case rtShape: Resource = std::make_unique<TkvShapeResource>(); break;
    case rtWeb: Resource = std::make_unique<TkvWebResource>(); break;
    default: {
      // Filled is not used here because it would raise on an empty slot. The method is still
      // copied under the lock and run without it.
      TCreateResourceMethod Method;
      {
        std::lock_guard L(SlotsLock());
        Method = Slots().CreateResource;
      }
      // Has to return from inside the switch: Resource is still null in this branch, and the
      // SetUID below would dereference it.
      return Method ? Method(ResourceType, UID) : nullptr;
    }
  }
  Resource->SetUID(UID);
  // Until this point the unique_ptr frees the resource if setting the uid raises; from here on the
  // caller owns it.
  return Resource.release();
}

namespace {

// The frame of the fills: one update of the element; the part marked and the element changed
// at the end, also on failure.
template <class TWork>
TkvShowResource* FillPart(TkvSlideElement* Element, bool Background, bool WantChange, TWork Work) {
  // Declared first, so it is destroyed last: the marking and the change notice below still fall
  // inside the update, on the failure path too.
  TkvUpdateBatch U(Element);
  TkvElementPainter* Painter = Background ? Element->BackgroundPainter() : Element->ForegroundPainter();
  const TkvMasterOverrideFlag Flag = Background ? mofBackground : mofForeground;
  // Without WantChange the flag is joined to the present set, so earlier overrides survive: a set
  // holding mofForeground becomes mofForeground and mofBackground after a background fill.
  auto Mark = [&] {
    if (WantChange)
      Element->AddMasterOverride(Flag, false);
    else
      Element->SetMasterOverrides(Element->MasterOverrides() + TkvMasterOverrides{Flag});
    Element->Changed();
  };
  TkvShowResource* Result;
  // Work may have changed the painter before it failed, so the part is marked first and the same
  // exception then passed on.
  try {
    Result = Work(Painter);
  } catch (...) {
    Mark();
    throw;
  }
  Mark();
  return Result;
}

}  // namespace

// A nil answer means either that clNone removed the fill or that no colour resource could be made.
// FillPart marks the element in both cases, so "no fill" also counts as the element's own choice.
TkvShowResource* TkvPresentationsLoaderOps::SetElementColor(TkvSlideElement* Element, TColor Color, bool Background,
                                                            bool WantChange) {
  return FillPart(Element, Background, WantChange, [&](TkvElementPainter* Painter) -> TkvShowResource* {
    if (Color == clNone) {
      if (Painter->OwnResource()) Painter->SetResource(nullptr);
      return nullptr;
    }
    // The uid is the same constant for every colour fill, so it tells the kind of fill and does
    // not identify one resource.
    std::unique_ptr<TkvShowResource> Made(CreateResource(rtColor, u"COLOR"));
    // CreateResource answers the base type; if the cast fails, Made still owns the object and
    // frees it on return.
    auto* Colour = dynamic_cast<TkvColorResource*>(Made.get());
    if (!Colour) return nullptr;
    // Colour and prepared flag change under one hold of the resource's lock, so a thread that
    // takes the same lock never sees the new colour still flagged as prepared.
    Colour->Lock();
    Colour->SetColor(Color);
    Colour->SetPrepared(false);
    Colour->UnLock();
    // Made gives up ownership here, and Colour goes on pointing to the same object, which is what
    // the caller gets back.
    Painter->SetResource(Made.release());
    Painter->SetRotation(Element->Rotation());
    return Colour;
  });
}

// Follows the same path as SetElementColor, but has no value that clears the fill; nil here means
// that no gradient resource was made.
TkvShowResource* TkvPresentationsLoaderOps::SetElementGradient(TkvSlideElement* Element, int32_t Angle, bool Mirror,
                                                               TColor FromColor, TColor ToColor, bool Background,
                                                               bool WantChange) {
  return FillPart(Element, Background, WantChange, [&](TkvElementPainter* Painter) -> TkvShowResource* {
    std::unique_ptr<TkvShowResource> Made(CreateResource(rtGradient, u"GRADIENT"));
    auto* Gradient = dynamic_cast<TkvGradientResource*>(Made.get());
    if (!Gradient) return nullptr;
    TkvGradientColors Stops;
    // With red as FromColor and blue as ToColor, mirroring gives red at 0, blue at 0.5 and red
    // again at 1; without it, red at 0 runs to blue at 1. Both mirrored ranges must share the 0.5
    // edge and the colour there, or a gap or a hard step appears.
    if (Mirror) {
      Stops.AddTColor(FromColor, ToColor, 0, 0.5f, grSin);
      Stops.AddTColor(ToColor, FromColor, 0.5f, 1.0f, grSinRev);
    } else {
      Stops.AddTColor(FromColor, ToColor, 0, 1.0f, grSin);
    }
    Gradient->Lock();
    Gradient->SetAngle(Angle);
    Gradient->SetGradientColors(Stops);
    Gradient->SetPrepared(false);
    Gradient->UnLock();
    Painter->SetResource(Made.release());
    Painter->SetRotation(Element->Rotation());
    return Gradient;
  });
}

// Slide must not be null. The element's batch is opened second and so closes first, which leaves
// the slide's update to end after the element is complete.
TkvSlideElement* TkvPresentationsLoaderOps::CreateTextElement(TkvSlide* Slide, const String& UID) {
  TkvUpdateBatch SlideBatch(Slide);
  TkvSlideElement* Element = Slide->CreateElement(etText, -1);
  TkvUpdateBatch ElementBatch(Element);
  Element->SetUID(UID);
  Element->SetElementStyleType(estText);
  Element->SetPositionLow(0, 0, 1, 1);
  TkvPresentation* P = Slide->Presentation();
  // The resource gets a uid of its own; UID names the element alone.
  const String ResourceUID = NewGUIDString();
  // A slide without a presentation falls back to this class's CreateResource. If neither yields a
  // resource, the element is still returned, with its foreground left as it was created.
  TkvShowResource* R = P ? P->CreateResource(rtText, ResourceUID) : CreateResource(rtText, ResourceUID);
  if (R != nullptr) Element->ForegroundPainter()->SetResource(R);
  return Element;
}

// Black is TColor(0), set as background with WantChange false, so the override flag is added
// directly and AddMasterOverride is not called. A kind such as rtText leaves before the element is
// touched.
TkvShowResource* TkvPresentationsLoaderOps::CreateBlackBars(TkvSlideElement* Element, uint8_t ResourceType) {
  switch (ResourceType) {
    case rtVideo:
    case rtImage:
    case rtFeed:
    case rtDVD:
    case rtPowerPoint:
    case rtFoldBackTarget:
    case rtWeb: return SetElementColor(Element, TColor(0), true, false);
    default: return nullptr;
  }
}

// The tests that need no lock come first: etBuildVideo asked of a song answers nil without
// waiting. The lock ends with the return, so it covers the lookup and not the caller's later use
// of the element.
TkvSlideElement* TkvPresentationsLoaderOps::GetElementFromType(TkvPresentation* Presentation, uint8_t ElementType) {
  if (!Presentation) return nullptr;
  const bool SlideShowKind =
      ElementType == etPowerPoint || ElementType == etBuildVideoControl || ElementType == etBuildVideo;
  if (SlideShowKind && Presentation->PresentationType() != ptPowerPoint) return nullptr;
  try {
    // The count and the first slide under one hold of the lock: another thread may empty the
    // list in between.
    TkvLockScope<TkvPresentation> L(Presentation);
    if (Presentation->SlideCount() == 0) return nullptr;
    return Presentation->Slides(0)->GetElementFromType(static_cast<TkvSlideElementType>(ElementType));
  } catch (const std::exception&) {
    return nullptr;
  }
}

TkvShowResource* TkvPresentationsLoaderOps::GetPowerPointResource(TkvPresentation* Presentation, uint8_t ElementType) {
  TkvSlideElement* Element = GetElementFromType(Presentation, ElementType);
  if (!Element || !Element->ForegroundPainter()) return nullptr;
  return Element->ForegroundPainter()->Resource();
}

// This is the form the quick info summaries use; for a presentation that is not a slide show it
// answers nil through the kind test in GetElementFromType.
TkvShowResource* TkvPresentationsLoaderOps::GetPowerPointResource(TkvPresentation* Presentation) {
  return GetPowerPointResource(Presentation, etPowerPoint);
}

// --- Library items dropped onto slides ----------------------------------------------------------

TkvPresentationsLoaderOps::TMediaToSlideLowMethod TkvPresentationsLoaderOps::RegisterMediaToSlideLow(
    TMediaToSlideLowMethod Method) {
  return Exchange(&TSlots::MediaToSlideLow, std::move(Method));
}

TkvPresentationsLoaderOps::TScriptureToElementLowMethod TkvPresentationsLoaderOps::RegisterScriptureToElementLow(
    TScriptureToElementLowMethod Method) {
  return Exchange(&TSlots::ScriptureToElementLow, std::move(Method));
}

TkvPresentationsLoaderOps::TPresentationSelectorToPresentationLowMethod
TkvPresentationsLoaderOps::RegisterPresentationSelectorToPresentationLow(
    TPresentationSelectorToPresentationLowMethod Method) {
  return Exchange(&TSlots::PresentationSelectorToPresentationLow, std::move(Method));
}

TkvPresentationsLoaderOps::TThemeToPresentationLowMethod TkvPresentationsLoaderOps::RegisterThemeToPresentationLow(
    TThemeToPresentationLowMethod Method) {
  return Exchange(&TSlots::ThemeToPresentationLow, std::move(Method));
}

TkvSlideElement* TkvPresentationsLoaderOps::MediaToSlideLow(TlmFileMgr* FileMgr, TkvShowControllerBase* ShowController,
                                                            TkvSlide* Slide, TkvSQLiteDB* MediaDB, int64_t RowID,
                                                            const TPointF& ElementPos, bool SelectElement,
                                                            bool Centered) {
  return Filled(&TSlots::MediaToSlideLow, u"MediaToSlideLow")(FileMgr, ShowController, Slide, MediaDB, RowID,
                                                              ElementPos, SelectElement, Centered);
}

// A null Element is passed on as it is; choosing or creating the element is left to the registered
// method.
TkvSlideElement* TkvPresentationsLoaderOps::ScriptureToElementLow(TkvSlide* Slide, TkvBaseSelector* ScriptureSelector,
                                                                  TkvSlideElement* Element) {
  return Filled(&TSlots::ScriptureToElementLow, u"ScriptureToElementLow")(Slide, ScriptureSelector, Element);
}

TkvPresentation* TkvPresentationsLoaderOps::PresentationSelectorToPresentationLow(
    TlmFileMgr* FileMgr, TkvPresentationList* PresentationList, TkvSQLiteDB* DB, TkvPresentationType FolderType,
    int64_t RowID, TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme, bool MustBeReady, bool PreferDBGlobal,
    bool ReApply) {
  return Filled(&TSlots::PresentationSelectorToPresentationLow, u"PresentationSelectorToPresentationLow")(
      FileMgr, PresentationList, DB, FolderType, RowID, GlobalTheme, DefaultTheme, MustBeReady, PreferDBGlobal,
      ReApply);
}

// There is no result to report a missing loader with, so the exception from Filled is the caller's
// sign that no theme was applied.
void TkvPresentationsLoaderOps::ThemeToPresentationLow(TkvPresentation* Presentation, TkvPresentation* Theme,
                                                       int64_t DstSlideRowID, int32_t DstRecType,
                                                       const String& SlideUID, bool WantThemeReset) {
  Filled(&TSlots::ThemeToPresentationLow, u"ThemeToPresentationLow")(Presentation, Theme, DstSlideRowID, DstRecType,
                                                                     SlideUID, WantThemeReset);
}
