// New presentations, media elements and the resources put on element painters.
#include <memory>

#include "KV.GUID.h"
#include "KV.Utils.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.Scopes.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.ShowControllerBase.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementVideo.h"
#include "System.SysUtils.h"

namespace {

using TLoadBatch = loaderscopes::TLoadScope;
template <typename T>
using TBatch = loaderscopes::TUpdateScope<T>;

// Puts Flag into the element's set of master overrides. With WantChange the element's own
// AddMasterOverride does it; without it a copy of the set is taken, the flag included and the
// whole set stored back, so flags already present survive.
void MarkPart(TkvSlideElement* Element, TkvMasterOverrideFlag Flag, bool WantChange) {
  if (WantChange) {
    Element->AddMasterOverride(Flag, false);
  } else {
    TkvMasterOverrides M = Element->MasterOverrides();
    M.Include(Flag);
    Element->SetMasterOverrides(M);
  }
}

// The copy is created inside P's own theme list with the type of Src, then filled from it. The
// returned pointer stays in that list, so callers only link to it and do not free it.
TkvPresentation* AddThemeCopy(TkvPresentation* P, TkvPresentation* Src) {
  TkvPresentation* Copy = P->Themes()->CreatePresentation(Src->PresentationType());
  Copy->Assign(Src, true, false);
  return Copy;
}

}  // namespace

// Builds a resource of the given type and puts it on one painter of the element. An element
// without a presentation gets its resource from the static factory instead. The result is a plain
// pointer to what the painter was handed; ownership does not pass to the caller.
TkvShowResource* TkvPresentationsLoader::CreateEmptyResource(TkvSlideElement* Element, TkvShowResourceType ResourceType,
                                                             const String& UID, bool Background) {
  TBatch<TkvSlideElement> Batch(Element);
  TkvPresentation* P = Element->Presentation();
  std::unique_ptr<TkvShowResource> R(P ? P->CreateResource(ResourceType, UID)
                                       : TkvPresentationsLoaderOps::CreateResource(ResourceType, UID));
  // The pointer is kept before release() empties R. Until SetResource is called, R still owns the
  // resource, so an exception from AddMasterOverride frees it.
  TkvShowResource* Result = R.get();
  if (Background) {
    Element->AddMasterOverride(mofBackground, false);
    Element->BackgroundPainter()->SetResource(R.release());
  } else {
    Element->AddMasterOverride(mofForeground, false);
    Element->ForegroundPainter()->SetResource(R.release());
  }
  // An element that is not on a slide has no theme elements to fix, so a null slide is passed
  // over.
  if (TkvSlide* S = Element->Slide()) S->FixThemeElements();
  Element->Changed();
  return Result;
}

// Adds one element to Slide with an empty foreground resource. CreateNewPresentation uses it to
// give video, image, feed and DVD presentations their first element.
TkvSlideElement* TkvPresentationsLoader::CreateGenericElement(TkvSlide* Slide, TkvSlideElementType ElementType,
                                                              TkvShowResourceType ResourceType) {
  TBatch<TkvSlide> SlideBatch(Slide);
  TkvSlideElement* E = Slide->CreateElement(ElementType, -1);
  // Declared after SlideBatch and so destroyed first: the element's batch closes while the slide's
  // is still open.
  TBatch<TkvSlideElement> Batch(E);
  // The element and its resource get separate GUIDs, each from its own NewGUIDString call.
  E->SetUID(NewGUIDString());
  E->SetPosition(0, 0, 1, 1);
  // The resource goes on the foreground painter, since Background is false, before the black bars
  // are made for the same resource type.
  CreateEmptyResource(E, ResourceType, NewGUIDString(), false);
  TkvPresentationsLoaderOps::CreateBlackBars(E, ResourceType);
  switch (ResourceType) {
    case rtVideo:
    case rtImage:
    case rtFeed:
    case rtDVD:
    case rtAudio: E->ForegroundPainter()->SetInteractive(true); break;
    default: E->ForegroundPainter()->SetInteractive(false); break;
  }
  return E;
}

// Creates the presentation in the controller's list, adds copies of the given themes and one
// slide, and fills that slide according to the type. ShowController must not be null. Either theme
// may be null and is then left out.
TkvPresentation* TkvPresentationsLoader::CreateNewPresentation(TkvShowControllerBase* ShowController,
                                                               TkvPresentationType PresentationType,
                                                               TkvPresentation* GlobalTheme,
                                                               TkvPresentation* DefaultTheme) {
  TkvShowControllerBracket Bracket(ShowController);
  TkvPresentationList* List = ShowController->PresentationList();
  // Checked before anything is created, so a controller without a list is left with no half-made
  // presentation.
  if (List == nullptr) throw EInvalidOperation(u"The show controller has no presentation list");
  TkvPresentation* P = List->CreatePresentation(PresentationType);
  TLoadBatch Load(P);
  P->SetTitle(u"");
  if (GlobalTheme != nullptr) AddThemeCopy(P, GlobalTheme);
  TkvPresentation* Theme = nullptr;
  if (DefaultTheme != nullptr) {
    Theme = AddThemeCopy(P, DefaultTheme);
    // Fixed as soon as the copy is filled, before the slide is created and linked to it.
    Theme->FixThemeConnection(true);
  }
  TkvSlide* S = P->CreateSlide();
  TBatch<TkvSlide> Batch(S);
  // Theme is the copy in P's own list, not the caller's DefaultTheme; it is null when no default
  // theme was given.
  S->SetTheme(Theme);
  switch (PresentationType) {
    case ptVideo: CreateGenericElement(S, etVideo, rtVideo); break;
    case ptImage: CreateGenericElement(S, etImage, rtImage); break;
    case ptFeed: CreateGenericElement(S, etFeed, rtFeed); break;
    case ptDVD: CreateGenericElement(S, etDVD, rtDVD); break;
    // Other types keep a slide to which no element is added here.
    default: break;
  }
  return P;
}

// Unlike CreateNewPresentation, this one belongs to no list and gets its own UID here. The caller
// owns the result. If a step throws, the unique_ptr frees the unfinished presentation.
TkvPresentation* TkvPresentationsLoader::CreateBlankPresentation(TkvPresentationType PresentationType,
                                                                 const String& Title, TkvPresentation* GlobalTheme,
                                                                 TkvPresentation* DefaultTheme) {
  auto P = std::make_unique<TkvPresentation>(nullptr, PresentationType);
  {
    // The inner block ends the load scope while P is still owned here, before the pointer is
    // released to the caller.
    TLoadBatch Load(P.get());
    P->SetUID(NewGUIDString());
    P->SetTitle(Title);
    TkvSlide* S = P->CreateSlide();
    if (GlobalTheme != nullptr) AddThemeCopy(P.get(), GlobalTheme);
    if (DefaultTheme != nullptr) {
      S->SetTheme(AddThemeCopy(P.get(), DefaultTheme));
      // The slide is tied to the theme's slide with this UID, and only when there is a default
      // theme.
      S->SetThemeSlideUID(u"TITLE");
    }
    P->FixThemeConnection(false);
  }
  return P.release();
}

// Puts a video resource on the chosen painter together with its playback settings. Resource must
// not be null. Whether the steps succeed or throw, the part is marked as overridden and the
// element told of the change; an exception is then passed on.
void TkvPresentationsLoader::SetElementVideoResource(TkvSlideElement* Element, TkvShowResource* Resource,
                                                     int32_t Volume, bool Mute, TAspectRatio AspectRatio,
                                                     bool Interactive, bool Background, bool WantChange) {
  TBatch<TkvSlideElement> Batch(Element);
  const TkvMasterOverrideFlag Part = Background ? mofBackground : mofForeground;
  TkvElementPainter* Painter = Background ? Element->BackgroundPainter() : Element->ForegroundPainter();
  try {
    // Taken outside the inner try, so a Lock that throws is not followed by an UnLock. Once it has
    // succeeded, both ways out unlock exactly once.
    Resource->Lock();
    try {
      Painter->SetVolume(Volume);
      Painter->SetMute(Mute);
      Painter->SetAspectRatio(AspectRatio);
      Resource->SetPrepared(false);
    } catch (...) {
      Resource->UnLock();
      throw;
    }
    Resource->UnLock();
    if (Background) {
      Painter->SetResource(Resource);
      // A background is not interactive, whatever the Interactive argument says.
      Painter->SetInteractive(false);
    } else {
      // A foreground call marks both parts: the background here, before the black bars are made,
      // and the foreground at the end.
      MarkPart(Element, mofBackground, WantChange);
      TkvPresentationsLoaderOps::CreateBlackBars(Element, Resource->ResourceType());
      Painter->SetResource(Resource);
      Painter->SetInteractive(Interactive);
    }
  } catch (...) {
    MarkPart(Element, Part, WantChange);
    Element->Changed();
    throw;
  }
  MarkPart(Element, Part, WantChange);
  Element->Changed();
}

// Follows the same steps as SetElementVideoResource, but leaves the painter's volume, mute and
// interactive settings as they are.
void TkvPresentationsLoader::SetElementImageResource(TkvSlideElement* Element, TkvShowResource* Resource,
                                                     TAspectRatio AspectRatio, bool Background, bool WantChange) {
  TBatch<TkvSlideElement> Batch(Element);
  const TkvMasterOverrideFlag Part = Background ? mofBackground : mofForeground;
  TkvElementPainter* Painter = Background ? Element->BackgroundPainter() : Element->ForegroundPainter();
  try {
    Resource->Lock();
    try {
      Painter->SetAspectRatio(AspectRatio);
      Resource->SetPrepared(false);
    } catch (...) {
      Resource->UnLock();
      throw;
    }
    Resource->UnLock();
    if (!Background) {
      MarkPart(Element, mofBackground, WantChange);
      TkvPresentationsLoaderOps::CreateBlackBars(Element, Resource->ResourceType());
    }
    Painter->SetResource(Resource);
  } catch (...) {
    MarkPart(Element, Part, WantChange);
    Element->Changed();
    throw;
  }
  MarkPart(Element, Part, WantChange);
  Element->Changed();
}

void TkvPresentationsLoader::UpdateSlideWithResource(TkvSlide* Slide, TkvShowResource* Resource, bool WantInteractive,
                                                     bool ForceNonInteractive, bool IsNewSlide) {
  const TkvShowResourceType Kind = Resource->ResourceType();
  const bool IsAudio = Kind == rtAudio;
  const String UID = IsAudio ? u"AUDIO" : u"BACKGROUND";
  TBatch<TkvSlide> Batch(Slide);
  Slide->SaveThemeIfNeeded();
  bool Interactive = false;
  TkvPresentation* P = Slide->Presentation();
  // While a theme is edited, or when ForceNonInteractive is set, Interactive stays false and the
  // looping setting is not touched.
  if (!(P && P->IsThemeEdit()) && !ForceNonInteractive) {
    if (WantInteractive)
      if (auto* Video = dynamic_cast<TkvVideoResource*>(Resource)) Slide->SetLooping(Video->RepeatingType() == tsTrue);
    // An image with an explicit usage overrides the caller: mutForeground gives true even if
    // WantInteractive is false, and other explicit usages give false even if it is true. Automatic
    // images and other resources follow WantInteractive or the slide's current state.
    auto* Image = dynamic_cast<TkvImageResource*>(Resource);
    if (Image != nullptr && Image->UsageType() != mutAutomatic)
      Interactive = Image->UsageType() == mutForeground;
    else
      Interactive = WantInteractive || Slide->Interactive();
  }
  // The cast needs the element types to have the same ordinals as the resource types from rtVideo
  // to rtAudio. Kinds outside that range become etNone.
  const TkvSlideElementType ElementType =
      Kind >= rtVideo && Kind <= rtAudio ? static_cast<TkvSlideElementType>(Kind) : etNone;
  TkvSlideElement* E = Slide->CreateElement(ElementType, -1);
  {
    TBatch<TkvSlideElement> ElementBatch(E);
    const float Size = IsAudio ? 0.08f : 1.0f;
    if (IsAudio) E->AddMasterOverride(mofDims, false);
    E->SetUID(UID);
    E->SetPosition(0, 0, Size, Size);
    E->ForegroundPainter()->SetInteractive(Interactive);
    E->SetInternalMute(false);
    E->AddMasterOverride(mofForeground, false);
    Resource->AssignTo(E->ForegroundPainter());
    E->ForegroundPainter()->SetResource(Resource);
    TkvPresentationsLoaderOps::CreateBlackBars(E, Kind);
    E->Changed();
  }
  // Added audio silences the slide's "BACKGROUND" element, if there is one, so that the two do not
  // sound together.
  if (IsAudio)
    if (TkvSlideElement* Background = Slide->FindElementByUID(u"BACKGROUND")) {
      Background->SetInternalMute(true);
      Background->Changed();
    }
  Slide->SetThumbDesiredRev(GetGlobalGUID()->GetSeq64Int());
  if (Interactive) {
    Slide->FixThemeConnection(false);
    Slide->SetMediaTitle(Resource->Title());
  } else {
    Slide->FixThemeConnection(true);
  }
  // Elements of a slide that existed before keep their visibility.
  if (IsNewSlide && Interactive) Slide->HideAllElements();
  Slide->UpdateCopyrightInfo();
}

void TkvPresentationsLoader::UpdateSlideWithSlide(TkvSlide* DstSlide, TkvSlide* SrcSlide, bool WantInteractive,
                                                  bool ForceNonInteractive, bool IsNewSlide) {
  // The order matters: UpdateSlideWithResource mutes "BACKGROUND" when it adds audio, so the
  // background must already be on DstSlide when "AUDIO" is handled.
  for (const char16_t* UID : {u"BACKGROUND", u"AUDIO"}) {
    TkvSlideElement* E = SrcSlide->FindElementByUID(UID);
    if (E == nullptr) continue;
    for (TkvElementPainter* Painter : {E->BackgroundPainter(), E->ForegroundPainter()}) {
      // Both painters may contribute, background first. A missing painter or one without its own
      // resource is skipped.
      TkvShowResource* R = Painter ? Painter->OwnResource() : nullptr;
      if (R == nullptr) continue;
      switch (R->ResourceType()) {
        case rtVideo:
        case rtImage:
        case rtFeed:
        case rtAudio: UpdateSlideWithResource(DstSlide, R, WantInteractive, ForceNonInteractive, IsNewSlide); break;
        // Other kinds, rtDVD among them, are not carried over.
        default: break;
      }
    }
  }
}
