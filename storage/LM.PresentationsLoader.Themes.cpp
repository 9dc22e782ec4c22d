// The loader's operations on presentations in memory: a theme applied to a presentation or
// one slide, one presentation brought up to date from a newer copy of itself, and the song
// text of a presentation gathered as one rich text.
#include "KV.GUID.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.Scopes.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsShared.h"
#include "LM.PresentationsUtils.h"
#include "LM.RTFSong.h"
#include "LM.ShowControllerBase.h"
#include "LM.SlideElementText.h"

namespace {

using TLoadBatch = loaderscopes::TLoadScope;
using loaderscopes::TPairLock;

// Two missing themes count as equal, a missing and a present one do not. Otherwise identity and
// both revisions must agree, and the theme's content is not compared.
bool ThemesEqual(TkvPresentation* A, TkvPresentation* B) {
  if (!A || !B) return A == B;
  return A->UID() == B->UID() && A->RevUID() == B->RevUID() && A->LayoutRev() == B->LayoutRev() &&
         A->ThumbDesiredRev() == B->ThumbDesiredRev();
}

// Decides by revision numbers, not by content, so an edit that raises neither revision is not
// noticed. A slide missing on either side counts as changed, which makes UpdatePresentation add
// it. A differing global theme makes the slides count as changed as well.
bool SlideUnchanged(TkvSlide* D, TkvSlide* S) {
  if (!D || !S) return false;
  return D->LayoutRev() == S->LayoutRev() && D->ThumbDesiredRev() == S->ThumbDesiredRev() &&
         ThemesEqual(D->Theme(), S->Theme()) &&
         ThemesEqual(D->Presentation()->GlobalTheme(), S->Presentation()->GlobalTheme());
}

}  // namespace

// Convenience form with a temporary loader that always asks for the slide's theme changes to be
// reset.
void TkvPresentationsLoader::ThemeToPresentation(TkvPresentation* Presentation, TkvPresentation* Theme,
                                                 int64_t DstSlideRowID, int32_t DstRecType, const String& SlideUID) {
  TkvPresentationsLoader Loader;
  Loader.ThemeToPresentationLow(Presentation, Theme, DstSlideRowID, DstRecType, SlideUID, true);
}

void TkvPresentationsLoader::ThemeToPresentationLow(TkvPresentation* Presentation, TkvPresentation* Theme,
                                                    int64_t DstSlideRowID, int32_t DstRecType, const String& SlideUID,
                                                    bool WantThemeReset) {
  // Type 0 applies the theme to the whole presentation, type 1 with a nonzero row ID to that one
  // slide. Any other combination returns before the presentation is touched.
  if (DstRecType == 0) {
    Presentation->UpdateTheme(nullptr, Theme, true);
  } else if (DstRecType == 1 && DstSlideRowID != 0) {
    TkvUpdateBatch Batch(Presentation);
    if (TkvSlide* Slide = Presentation->FindSlideByID(DstSlideRowID)) {
      // The slide is examined before the new theme is set, so the answer describes its original
      // elements. The scripture elements are adjusted at the end, once the theme connection is in
      // place.
      const bool Scripture = Slide->FindElementByUID(u"CONTENT_SCRIPTURE") != nullptr;
      Slide->SetTheme(Theme);
      // An empty SlideUID leaves the slide's current theme slide UID as it is.
      if (!SlideUID.empty()) Slide->SetThemeSlideUID(SlideUID);
      Slide->FixThemeConnection(false);
      Slide->Changed();
      if (WantThemeReset) Slide->ResetThemeChanged();
      if (Scripture) Slide->FixScriptureElementsLow();
      // The fresh sequence number makes this slide differ from older copies, and SlideUnchanged
      // compares exactly this value.
      Slide->SetThumbDesiredRev(GetGlobalGUID()->GetSeq64Int());
    }
  } else {
    return;
  }
  Presentation->SetAutoTheme(false);
  Presentation->SetThumbDesiredRev(GetGlobalGUID()->GetSeq64Int());
  Presentation->SetVendorID(0);
}

// Brings Dst to the state of Src and returns whether anything in Dst changed. Themes are updated
// first, then slides are replaced, deleted and ordered, and finally the themes no longer held by
// Src are dropped if unused.
bool TkvPresentationsLoader::UpdatePresentation(TkvPresentation* Dst, TkvPresentation* Src) {
  TPairLock Locks(Dst->ShowController(), Src->ShowController());
  TkvUpdateBatch ControllerBatch(Dst->ShowController());
  TLoadBatch Load(Dst);
  bool Result = false;
  // Theme presentations skip the theme steps. This also ends the recursion below after one level,
  // because the presentations passed to it come from theme lists.
  const bool Themes = !Dst->IsTheme() && !Src->IsTheme();
  if (Themes) {
    TkvPresentationList* SrcThemes = Src->Themes();
    TkvPresentationList* DstThemes = Dst->Themes();
    for (int32_t I = 0; I < SrcThemes->Count(); ++I) {
      TkvPresentation* T = SrcThemes->Items(I);
      // Global and blank themes are matched by UID alone, so a new revision updates the existing
      // one in place. For other themes the revision UID must match too: a new revision is added
      // beside the old one, which is considered for removal at the end.
      const bool ByUIDOnly = T->IsGlobal() || T->IsBlankTheme();
      TkvPresentation* Found = DstThemes->FindPresentationByUID(T->UID(), ByUIDOnly ? String() : T->RevUID());
      if (Found) {
        // The call stands before the || so that it runs for each theme found. The other way round,
        // the first change would short-circuit the updates of all later themes.
        Result = UpdatePresentation(Found, T) || Result;
      } else {
        auto* Copy = new TkvPresentation(DstThemes, T->PresentationType());
        Copy->Assign(T, true, false);
        // The copied theme is attached to the undo stack of Dst, not to that of the source.
        Copy->InitUndoStackInfo(Dst->UndoStack());
        Result = true;
      }
    }
  }
  // A changed theme alone is enough to go on to the slides, even if all revisions of the
  // presentation agree. The revision UID counts only for presentation types that have one.
  const bool Needed = Dst->UID() != Src->UID() ||
                      (PresentationTypeHasRevUID(Dst->PresentationType()) && Dst->RevUID() != Src->RevUID()) ||
                      Result || Dst->LayoutRev() != Src->LayoutRev() ||
                      Dst->ThumbDesiredRev() != Src->ThumbDesiredRev();
  if (!Needed) return Result;

  TkvUpdateBatch Batch(Dst);
  Result = true;
  Dst->Assign(Src, false, false);
  const int32_t SrcCount = Src->SlideCount();
  for (int32_t I = 0; I < SrcCount; ++I) {
    TkvSlide* S = Src->Slides(I);
    TkvSlide* D = Dst->FindSlideByUID(S->UID());
    // An unchanged slide keeps its object in Dst and takes over just its row ID and selection. All
    // others are added or replaced from the source.
    if (SlideUnchanged(D, S)) {
      D->SetRowID(S->RowID());
      D->SetSelected(S->Selected());
    } else {
      Dst->AddOrReplaceSlide(S, true, false);
    }
  }
  // Going backwards keeps the indexes of the slides still to be checked valid after a deletion.
  for (int32_t I = Dst->SlideCount() - 1; I >= 0; --I)
    if (!Src->FindSlideByUID(Dst->Slides(I)->UID())) Dst->DeleteSlide(I);
  for (int32_t I = 0; I < SrcCount && I < Dst->SlideCount(); ++I) {
    const int32_t At = Dst->IndexOfSlideByUID(Src->Slides(I)->UID());
    if (At >= 0 && At != I) Dst->MoveSlide(At, I);
  }
  // Old themes can be dropped only now, because until the slides were replaced some of them could
  // still be using one.
  if (Themes) {
    TkvPresentationList* DstThemes = Dst->Themes();
    for (int32_t I = DstThemes->Count() - 1; I >= 0; --I) {
      // One deletion may shorten the list by more than one entry, so the index is checked again
      // before it is used.
      if (I >= DstThemes->Count()) continue;
      TkvPresentation* T = DstThemes->Items(I);
      bool Held = false;
      for (int32_t K = 0; K < Src->Themes()->Count() && !Held; ++K) {
        TkvPresentation* O = Src->Themes()->Items(K);
        Held = O->UID() == T->UID() && O->RevUID() == T->RevUID();
      }
      if (!Held) Dst->DeleteThemeIfNotUsed(T);
    }
  }
  // The current slide is set last, when the slides have their final number and order.
  Dst->SetCurrentSlideNumLow(Src->CurrentSlideNum());
  return Result;
}

namespace {

// The element type a media presentation of that kind is merged with; etNone for others.
TkvSlideElementType MergedElementType(TkvPresentationType Type) {
  switch (Type) {
    case ptVideo: return etVideo;
    case ptImage: return etImage;
    case ptFeed: return etFeed;
    case ptAudio: return etAudio;
    default: return etNone;
  }
}

// The background or audio media of M's first slide added to every slide of R.
void AddMediaOf(TkvPresentation* M, TkvPresentation* R) {
  // Presentations of other kinds and those without slides add nothing. MergePresentationsLow can
  // therefore call this without checking the type itself.
  const TkvSlideElementType Type = MergedElementType(M->PresentationType());
  if (Type == etNone || M->SlideCount() == 0) return;
  TkvSlide* First = M->Slides(0);
  TkvSlideElement* Found = nullptr;
  // The loop does not stop at a match, so the last element of that type on the slide is used.
  for (int32_t I = 0; I < First->ElementCount(); ++I)
    if (First->Elements(I)->ElementType() == Type) Found = First->Elements(I);
  if (!Found) return;
  // Exactly one of the two pointers is set from here on: audio media fill Audio, video, image and
  // feed media fill Background.
  TkvSlideElement* Background = Type == etAudio ? nullptr : Found;
  TkvSlideElement* Audio = Type == etAudio ? Found : nullptr;
  const bool AudioHasResource =
      Audio && Audio->ForegroundPainter() && Audio->ForegroundPainter()->Resource() != nullptr;
  for (int32_t I = 0; I < R->SlideCount(); ++I) {
    TkvSlide* S = R->Slides(I);
    TkvUpdateBatch Batch(S);
    if (Background) {
      TkvSlideElement* E = S->CreateElement(Background->ElementType(), -1);
      E->Assign(Background, {});
      E->SetUID(u"BACKGROUND");
      E->SetInternalMute(AudioHasResource);
      // The copy becomes the source for the next slide, so only the first slide of R is assigned
      // directly from the element of M.
      Background = E;
    }
    if (Audio) {
      TkvSlideElement* E = S->CreateElement(Audio->ElementType(), -1);
      E->Assign(Audio, {});
      E->SetUID(u"AUDIO");
      Audio = E;
      // Added audio mutes the slide's existing background elements, so that their sound does not
      // play along with it. RemoveElementsLow lifts this mute when the audio is removed.
      if (!Background)
        for (int32_t K = 0; K < S->ElementCount(); ++K)
          if (S->Elements(K)->UID() == u"BACKGROUND") S->Elements(K)->SetInternalMute(true);
    }
  }
}

// A new presentation of the kind, in List or free-standing, deep-assigned from Src in a load
// batch.
TkvPresentation* NewCopy(TkvPresentationList* List, TkvPresentationType Type, TkvPresentation* Src) {
  TkvPresentation* P = List ? List->CreatePresentation(Type) : new TkvPresentation(nullptr, Type);
  TLoadBatch Load(P);
  P->Assign(Src, true, false);
  return P;
}

}  // namespace

TkvPresentation* TkvPresentationsLoader::MergePresentations(TkvPresentationList* PresentationList,
                                                            TkvPresentation* CurPresentation,
                                                            TkvPresentation* NewPresentation, bool KeepTheme) {
  TkvPresentationsLoader Loader;
  return Loader.MergePresentationsLow(PresentationList, CurPresentation, NewPresentation, KeepTheme);
}

// Returns a new presentation and leaves both inputs unchanged. A new song or scripture supplies
// the slides and takes the media of the current presentation; otherwise the current one is copied
// and receives the new theme or media. A current video and a new song thus give the song's slides,
// each with the video as BACKGROUND.
TkvPresentation* TkvPresentationsLoader::MergePresentationsLow(TkvPresentationList* PresentationList,
                                                               TkvPresentation* CurPresentation,
                                                               TkvPresentation* NewPresentation, bool KeepTheme) {
  (void)KeepTheme;  // the preview passes it; the merge does not depend on it
  TkvShowControllerBase* Controller = PresentationList ? PresentationList->ShowController() : nullptr;
  TkvShowControllerLock Lock(Controller);
  TkvUpdateBatch Batch(Controller);
  const TkvPresentationType NewType = NewPresentation->PresentationType();
  if (NewType == ptSong || NewType == ptScripture) {
    TkvPresentation* Result = NewCopy(PresentationList, NewType, NewPresentation);
    AddMediaOf(CurPresentation, Result);
    return Result;
  }
  TkvPresentation* Result = NewCopy(PresentationList, CurPresentation->PresentationType(), CurPresentation);
  if (IsThemePresentationType(NewType)) {
    TLoadBatch Load(Result);
    TkvPresentationList* Themes = Result->Themes();
    const bool Global = NewPresentation->IsGlobal();
    // The copy joins the list and takes the slides over before the themes it replaces go,
    // so that no slide is left pointing at a freed theme.
    auto* Copy = new TkvPresentation(Themes, NewType);
    Copy->Assign(NewPresentation, true, false);
    // A theme that is not global is set on each slide directly. A global one is connected through
    // FixThemeConnection, after the old global themes have been deleted.
    if (!Copy->IsGlobal())
      for (int32_t I = 0; I < Result->SlideCount(); ++I) Result->Slides(I)->SetTheme(Copy);
    // Only themes of the same kind are replaced, so a new global theme leaves the slide themes in
    // place and the reverse. The loop runs backwards because each deletion shifts the later
    // entries.
    for (int32_t I = Themes->Count() - 1; I >= 0; --I)
      if (Themes->Items(I) != Copy && Themes->Items(I)->IsGlobal() == Global) Themes->Delete(I);
    if (Copy->IsGlobal()) Result->FixThemeConnection(true);
    if (FShowController) FShowController->Invalidate();
  } else {
    AddMediaOf(NewPresentation, Result);
  }
  return Result;
}

// RemoveTheme and DefaultTheme have no influence on the result; just the background and audio
// flags are passed on.
TkvPresentation* TkvPresentationsLoader::RemoveElements(TkvShowControllerBase* ShowController,
                                                        TkvPresentation* CurPresentation, bool RemoveBK,
                                                        bool RemoveAudio, bool RemoveTheme,
                                                        TkvPresentation* DefaultTheme) {
  (void)RemoveTheme;
  (void)DefaultTheme;
  TkvPresentationsLoader Loader;
  return Loader.RemoveElementsLow(ShowController, CurPresentation, RemoveBK, RemoveAudio);
}

// Works on a copy created in the controller's list, so CurPresentation stays as it is.
// ShowController must not be null, because its presentation list is used directly.
TkvPresentation* TkvPresentationsLoader::RemoveElementsLow(TkvShowControllerBase* ShowController,
                                                           TkvPresentation* CurPresentation, bool RemoveBK,
                                                           bool RemoveAudio) {
  TkvShowControllerLock Lock(ShowController);
  TkvUpdateBatch Batch(ShowController);
  TkvPresentation* Result = ShowController->PresentationList()->CreatePresentation(CurPresentation->PresentationType());
  {
    TkvUpdateBatch Copy(Result);
    Result->Assign(CurPresentation, true, false);
  }
  for (int32_t I = 0; I < Result->SlideCount(); ++I) {
    TkvSlide* S = Result->Slides(I);
    TkvUpdateBatch SlideBatch(S);
    for (int32_t K = S->ElementCount() - 1; K >= 0; --K) {
      TkvSlideElement* E = S->Elements(K);
      const bool Background = E->UID() == u"BACKGROUND";
      // The background may have been muted in favour of the audio, as AddMediaOf does, so it gets
      // its sound back when the audio goes.
      if (RemoveAudio && Background) E->SetInternalMute(false);
      // Elements are hidden and not deleted, so they stay in the copy and the element indexes do
      // not shift during the loop.
      if ((RemoveBK && Background) || (RemoveAudio && E->UID() == u"AUDIO")) E->SetHidden(true);
    }
  }
  return Result;
}

// Gathers the text in slide order and, within a slide, in element order into one song and returns
// its RTF. Without any matching element the result is the RTF of a song to which no text was
// added.
String TkvPresentationsLoader::PresentationToRTF(TkvPresentation* Presentation) {
  TkvLockScope<TkvPresentation> Lock(Presentation);
  TaeRTFSong Song;
  Song.SetPresentationType(Presentation->PresentationType());
  for (int32_t I = 0; I < Presentation->SlideCount(); ++I) {
    TkvSlide* S = Presentation->Slides(I);
    for (int32_t E = 0; E < S->ElementCount(); ++E) {
      TkvSlideElement* Element = S->Elements(E);
      if (!Element->HasText() || Element->UID() != u"CONTENT_SONG") continue;
      TkvElementPainter* Painter = Element->ForegroundPainter();
      auto* Text = Painter ? dynamic_cast<TkvTextResource*>(Painter->Resource()) : nullptr;
      if (Text) Text->ResourceToRTFSong(Song);
    }
  }
  return Song.RTF();
}

// Hands the two operations to TkvPresentationsLoaderOps as callbacks, so it has to run before they
// are called through there. As the function is noexcept, an exception during registration would
// end the program.
void InitPresentationsLoaderThemes() noexcept {
  TkvPresentationsLoaderOps::RegisterUpdatePresentation(&TkvPresentationsLoader::UpdatePresentation);
  // ThemeToPresentationLow needs a loader object, so the callback creates one for each call and
  // keeps no state between calls. Unlike ThemeToPresentation, it lets the caller choose
  // WantThemeReset.
  TkvPresentationsLoaderOps::RegisterThemeToPresentationLow([](TkvPresentation* Presentation, TkvPresentation* Theme,
                                                               int64_t DstSlideRowID, int32_t DstRecType,
                                                               const String& SlideUID, bool WantThemeReset) {
    TkvPresentationsLoader Loader;
    Loader.ThemeToPresentationLow(Presentation, Theme, DstSlideRowID, DstRecType, SlideUID, WantThemeReset);
  });
}
