// The presentation's themes: the global theme's values, the theme list with its limbo, the
// nearest and dominant themes and the re-linking of slides to their themes.
#include "LM.Presentations.h"

#include <algorithm>

#include "LM.PresentationsDefaults.h"
#include "LM.ShowControllerBase.h"
#include "LM.TokenData.h"

namespace {

// Resolves global style values, finds the theme a slide should follow and keeps the slides linked
// to their themes. Values come from the global theme and fall back to the built-in defaults.
// Re-linking ends in FixThemeConnectionNow, which works from the global theme down to the
// presentation's own slides, so masters are settled before their followers. Themes that no slide
// uses leave through DeleteThemeIfNotUsed, into the limbo while an undo action holds them and for
// good otherwise. UpdateTheme combines these steps, and their order there matters.
TkvPropertySet* NestedSet(const TkvPropertySet* Set, const String& Name) {
  if (!Set) return nullptr;
  TkvPropertyValue* V = Set->Field(Name);
  return V && V->FieldType() == dtPropSet ? V->GetPropSet() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Finding themes
// ---------------------------------------------------------------------------------------------

TkvPropertySet* TkvPresentation::Globals() {
  TkvPresentation* G = GlobalTheme();
  // The set still belongs to the global theme; null when the presentation has none.
  return G ? G->FGlobals.get() : nullptr;
}

TkvPresentation* TkvPresentation::BlankTheme() const { return BlankThemeForPresentationType(FPresentationType); }

TkvPresentation* TkvPresentation::DominantTheme() {
  TkvLockScope Guard(this);
  std::vector<std::pair<TkvPresentation*, int32_t>> Counts;  // in order of first use
  for (int32_t I = 0; I < FSlideList->Count(); ++I) {
    TkvPresentation* T = FSlideList->Items(I)->Theme();
    if (!T) continue;
    auto It = std::find_if(Counts.begin(), Counts.end(), [T](const auto& C) { return C.first == T; });
    if (It == Counts.end())
      Counts.emplace_back(T, 1);
    else
      ++It->second;
  }
  TkvPresentation* Result = nullptr;
  int32_t Best = 0;
  for (const auto& [T, N] : Counts)
    if (N > Best) {
      Result = T;
      Best = N;
    }
  return Result;
}

bool TkvPresentation::HasAnyModifiedThemeSlides() {
  TkvLockScope Guard(this);
  for (int32_t I = 0; I < FSlideList->Count(); ++I)
    if (FSlideList->Items(I)->IsModifiedTheme()) return true;
  return false;
}

String TkvPresentation::ThemeTitle() {
  if (!(IsThemeType() || IsTheme())) return u"";
  return HasAnyModifiedThemeSlides() ? FTitle + u" (modified)" : FTitle;
}

TkvPresentation* TkvPresentation::GetNearestTheme(int32_t SlideIndex) {
  TkvLockScope Guard(this);
  const int32_t Count = FSlideList->Count();
  if (SlideIndex >= 0 && SlideIndex < Count)
    if (TkvPresentation* T = FSlideList->Items(SlideIndex)->Theme()) return T;
  TkvPresentation* Result = nullptr;
  bool Marked = false;
  for (int32_t I = 0; I < Count; ++I) {
    if (I == SlideIndex) {
      Marked = true;
      // Result is overwritten on every turn, so here it holds the theme of the slide directly
      // before, not of an earlier one. With themes A, none, the asked slide, none, B, it is null
      // at the asked slide and the search goes on to B.
      if (Result) break;  // the previous slide's theme
      continue;
    }
    Result = FSlideList->Items(I)->Theme();
    // An index outside the list never sets Marked, so the loop runs to the end and leaves the last
    // slide's theme.
    if (Marked && Result) break;
  }
  if (!Result && FThemes->Count() > 0) {
    Result = FThemes->Items(0);
    // The global theme is the answer only when it is the sole entry in the list.
    if (Result->IsGlobal() && FThemes->Count() >= 2) Result = FThemes->Items(1);
  }
  return Result;
}

bool TkvPresentation::UsesTheme(TkvPresentation* Theme) {
  // Null, the global theme and a blank theme count as used, which keeps DeleteThemeIfNotUsed from
  // removing them.
  if (!Theme || Theme->IsGlobal() || Theme->IsBlankTheme()) return true;
  TkvLockScope Guard(this);
  for (int32_t I = 0; I < FSlideList->Count(); ++I) {
    TkvSlide* S = FSlideList->Items(I);
    if (S->Theme() == Theme) return true;
    // A slide can also depend on a theme through its master alone, so both links are tested.
    if (S->MasterSlide() && S->MasterSlide()->Presentation() == Theme) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Global style values
// ---------------------------------------------------------------------------------------------

TkvPropertySet* TkvPresentation::GetGlobalStylePropertySet(const String& Group, const String& Section) {
  // A section found in the global theme is returned as it is, without the defaults mixed in. If it
  // holds only EnableMessageUse, ScrollSpeed is absent from this set, while
  // GetGlobalStylePropertyValue still finds its default.
  if (TkvPropertySet* Own = NestedSet(NestedSet(Globals(), Group), Section)) return Own;
  return NestedSet(NestedSet(&PresentationDefaults(), Group), Section);
}

Variant TkvPresentation::GetGlobalStylePropertyValue(const String& Group, const String& Section,
                                                     const String& FieldName) {
  // The fallback is decided for the single field, so a section set in part still gets its other
  // values from the defaults.
  if (TkvPropertySet* G = NestedSet(Globals(), Group))
    if (G->Contains(Section, FieldName)) return G->GetPropertyValue(Section, FieldName, Variant());
  if (TkvPropertySet* D = NestedSet(&PresentationDefaults(), Group))
    return D->GetPropertyValue(Section, FieldName, Variant());
  return Variant();
}

bool TkvPresentation::SetGlobalStylePropertyValue(const String& Group, const String& Section, const String& FieldName,
                                                  TkvFieldType FieldType, const Variant& Value) {
  TkvUpdateBatch ControllerBatch(ShowController());
  TkvUpdateBatch PresentationBatch(this);
  TkvPropertySet* G = Globals();
  // Without a global theme there is nowhere to store the value; the caller learns it from the
  // false result.
  if (!G) return false;
  TkvPropertySet* GroupSet = G->Field(Group, true, dtPropSet)->GetPropSet();
  // The old field goes first, so the value is entered anew with the given type.
  GroupSet->Remove(Section, FieldName);
  TkvPropertySet* SectionSet = GroupSet->Field(Section, true, dtPropSet)->GetPropSet();
  const bool Result = SectionSet->SetPropertyValue(FieldName, FieldType, Value);
  // Only group P is announced from here; a caller that sets a value in another group has to
  // announce it itself.
  if (Result && Group == u"P") Changed();
  return Result;
}

bool TkvPresentation::MessageAlertOptionEnabled() {
  return GetGlobalStylePropertyValue(u"P", u"Message_Attributes", u"EnableMessageUse").AsBoolean();
}

void TkvPresentation::SetMessageAlertOptionEnabled(bool Value) {
  SetGlobalStylePropertyValue(u"P", u"Message_Attributes", u"EnableMessageUse", dtBoolean, Variant(Value));
}

int32_t TkvPresentation::MessageScrollSpeed() {
  return GetGlobalStylePropertyValue(u"P", u"Message_Attributes", u"ScrollSpeed").AsInteger();
}

void TkvPresentation::SetMessageScrollSpeed(int32_t Value) {
  SetGlobalStylePropertyValue(u"P", u"Message_Attributes", u"ScrollSpeed", dtInt, Variant(Value));
}

void TkvPresentation::SetAutoTheme(bool Value) {
  if (IsTheme() || Value == FAutoTheme) return;
  BeginUndoLog(false, u"p-set-autotheme", u"(set presenation autotheme)");
  try {
    Ref<IkvUndoActionPropSet> A;
    if (CreateUndoAction(u"p-set-autotheme", u"(set presenation autotheme)", A)) {
      // Both values are logged before the field changes, as the old one is gone afterwards.
      A->PropSet()->SetPropertyValue(u"autotheme-before", dtBoolean, Variant(FAutoTheme));
      A->PropSet()->SetPropertyValue(u"autotheme-after", dtBoolean, Variant(Value));
    }
    FAutoTheme = Value;
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}

// ---------------------------------------------------------------------------------------------
// The theme list and its limbo
// ---------------------------------------------------------------------------------------------

void TkvPresentation::MoveThemeToLimbo(TkvPresentation* Theme, const Ref<IkvUndoActionPropSet>& Action) {
  Theme->DetachFromShowController();  // also takes it out of the theme list
  // The detached theme has left the list, so the limbo takes it up; the theme also points back to
  // the limbo list it waits in.
  FUndoLimboListLow.push_back(Theme);
  Theme->FUndoLimboListExt = &FUndoLimboListLow;
  Action->ObjectDictionary()->Add(u"theme-obj", Theme);
  Action->PropSet()->SetPropertyValue(u"state-undo", dtBoolean, Variant(true));
  // Held by an action on the stack, the theme must not hold the stack in turn: neither would
  // ever be freed.
  Theme->InitUndoStackInfo(nullptr);
}

void TkvPresentation::DeleteThemeIfNotUsed(TkvPresentation* Theme) {
  // Only a theme owned by this presentation's own list may go, and one with modified slides stays
  // even when unused, since its changes would go with it.
  if (!Theme || UsesTheme(Theme) || Theme->FOwner != FThemes.get() || Theme->HasAnyModifiedThemeSlides()) return;
  BeginUndoLog(false, u"p-delete-theme-unused-seq", u"(delete unused theme seq)");
  try {
    Ref<IkvUndoActionPropSet> A;
    // When an undo action is made the theme only moves aside and can come back; without one it is
    // deleted for good, found by uid and revision.
    if (CreateUndoAction(u"p-delete-theme", u"(delete theme from list)", A))
      MoveThemeToLimbo(Theme, A);
    else
      FThemes->DeletePresentationByUID(Theme->UID(), Theme->RevUID());
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}

// ---------------------------------------------------------------------------------------------
// Theme connection
// ---------------------------------------------------------------------------------------------

void TkvPresentation::SetWantFixThemeConnection(bool Value) {
  for (int32_t I = 0; I < FSlideList->Count(); ++I) FSlideList->Items(I)->SetWantFixThemeConnection(Value);
}

void TkvPresentation::FixThemeConnection(bool CheckLock) {
  // With CheckLock the pass may be put off until the running update ends; false runs it at once,
  // even inside a batch.
  if (CheckLock && !DoUpdateAction(pufFixThemeConnection)) return;
  SetWantFixThemeConnection(true);
  for (int32_t I = 0; I < FThemes->Count(); ++I) FThemes->Items(I)->SetWantFixThemeConnection(true);
  FixThemeConnectionNow();
}

void TkvPresentation::FixThemeConnectionSlides(bool CheckLock) {
  if (CheckLock && !DoUpdateAction(pufFixThemeConnectionSlides)) return;
  // Unlike FixThemeConnection, this does not mark the themes' slides: the pass takes this
  // presentation's slides in full, but from the themes only those already marked.
  FixThemeConnectionNow();
}

void TkvPresentation::FixThemeConnectionNow() {
  TkvLockScope Guard(this);
  TkvBeginEndObject::Lock();
  // The pending flags are cleared here and on each theme before the work starts, as this pass does
  // what they ask for.
  RemoveUpdateFlag(pufFixThemeConnection | pufFixThemeConnectionSlides);
  TkvBeginEndObject::UnLock();
  for (int32_t I = 0; I < FThemes->Count(); ++I) {
    TkvPresentation* T = FThemes->Items(I);
    T->TkvBeginEndObject::Lock();
    T->RemoveUpdateFlag(pufFixThemeConnection | pufFixThemeConnectionSlides);
    T->TkvBeginEndObject::UnLock();
  }
  SetWantFixThemeConnection(true);
  // The former value is restored rather than false, so that a nested pass does not end the outer
  // one's state.
  const bool Was = FInFixThemeConnection;
  FInFixThemeConnection = true;
  auto FixSlides = [](TkvPresentation* P) {
    // Reads the count and the mark on each turn, so a slide already re-linked by itself, which
    // clears its mark, is not done twice.
    for (int32_t I = 0; I < P->FSlideList->Count(); ++I)
      if (TkvSlide* S = P->FSlideList->Items(I); S->WantFixThemeConnection()) S->FixThemeConnectionLow();
  };
  auto FixElements = [](TkvPresentation* P) {
    for (int32_t I = 0; I < P->FSlideList->Count(); ++I)
      if (TkvSlide* S = P->FSlideList->Items(I); S->WantFixThemeElements()) {
        // Cleared before the call, so a mark set again during it is not lost.
        S->FWantFixThemeElements = false;
        S->FixThemeElements();
      }
  };
  try {
    // The global theme first, then the other themes, then the presentation's own slides.
    for (int32_t Level : {8, 4}) {
      // Within one level all slides are linked before marked children are refreshed. The themes at
      // level 8 are through both steps before those at level 4 begin, since the latter copy
      // elements from them.
      for (int32_t I = 0; I < FThemes->Count(); ++I)
        if (FThemes->Items(I)->Level() == Level) FixSlides(FThemes->Items(I));
      for (int32_t I = 0; I < FThemes->Count(); ++I)
        if (FThemes->Items(I)->Level() == Level) FixElements(FThemes->Items(I));
    }
    FixSlides(this);
    FixElements(this);
  } catch (...) {
    // If the flag stayed set after a failure, later SetMasterSlide calls would only mark the
    // children and not update them.
    FInFixThemeConnection = Was;
    throw;
  }
  FInFixThemeConnection = Was;
  WantFixTokens();
}

void TkvPresentation::FixChildSlides() {
  TkvUpdateBatch ControllerBatch(ShowController());
  TkvUpdateBatch PresentationBatch(this);
  for (int32_t I = 0; I < FSlideList->Count(); ++I) FSlideList->Items(I)->FixChildren();
}

void TkvPresentation::WantFixTokens() {
  // The owners are marked too, because FixTokens returns at once for a presentation without the
  // mark and would miss a change further down.
  for (TkvPresentation* P = this; P; P = P->OwningPresentation()) P->FWantFixTokens = true;
}

void TkvPresentation::FixTokens() {
  if (!FWantFixTokens) return;
  // Cleared before going into the masters' presentations: should their links lead back here, the
  // second call returns at once.
  FWantFixTokens = false;
  std::vector<TkvPresentation*> Masters;
  for (int32_t I = 0; I < FSlideList->Count(); ++I) {
    TkvSlide* Master = FSlideList->Items(I)->MasterSlide();
    TkvPresentation* Owner = Master != nullptr ? Master->Presentation() : nullptr;
    // Each other presentation is entered once however many slides follow it, so its token data is
    // rolled up a single time; this presentation's own masters need no roll-up.
    if (Owner != nullptr && Owner != this && std::find(Masters.begin(), Masters.end(), Owner) == Masters.end())
      Masters.push_back(Owner);
  }
  for (TkvPresentation* Owner : Masters) {
    // The owner's data must be complete, including what it takes from its own masters, before it
    // is rolled up here.
    Owner->FixTokens();
    FTokenData->RollUp(*Owner->FTokenData);
  }
}

// ---------------------------------------------------------------------------------------------
// Applying themes to the presentation
// ---------------------------------------------------------------------------------------------

void TkvPresentation::UpdateTheme(TkvPresentation* AGlobalTheme, TkvPresentation* DefaultTheme, bool ResetLayout) {
  TkvShowControllerBase* SC = ShowController();
  // Remembered before the pause, so that Finish resumes playing only if it was playing before.
  const bool WasPlaying = SC && SC->PlayState() == pbsPlaying;
  if (SC) {
    SC->Pause();
    SC->AbortThreads();
  }
  BeginUndoLog(false, u"p-undo-update-theme-seq", u"Update Theme");
  std::vector<int32_t> ScriptureSlides;
  auto Finish = [&] {
    EndUndoLog();
    if (WasPlaying) SC->Play();
  };
  try {
    TkvLockScope Guard(this);
    TkvUpdateBatch ControllerBatch(SC);
    {
      // The unused themes go once the presentation's batch has ended (also on failure).
      struct TDropUnused {
        TkvPresentation* P;
        ~TDropUnused() {
          for (int32_t I = P->FThemes->Count() - 1; I >= 0; --I)
            if (I < P->FThemes->Count()) P->DeleteThemeIfNotUsed(P->FThemes->Items(I));
        }
      } DropUnused{this};
      TkvUpdateBatch PresentationBatch(this);
      auto PointSlidesAt = [&](TkvPresentation* Theme) {
        for (int32_t I = 0; I < FSlideList->Count(); ++I) {
          TkvSlide* S = FSlideList->Items(I);
          // Indexes are noted even for slides that already have the theme, as the scripture step
          // below applies to them as well. The two calls of this lambda exclude each other, so no
          // index is entered twice.
          if (S->FindElementByUID(u"CONTENT_SCRIPTURE")) ScriptureSlides.push_back(I);
          if (S->Theme() != Theme) {
            S->SetTheme(Theme);
            S->Changed();
          }
        }
      };
      const TkvPresentationDisplayType Display = DisplayType();
      if ((Display == dtFoldBack || Display == dtAltOutput) && !DefaultTheme) {
        // The slides let go of their themes before the themes are taken out of the list, and the
        // global theme stays as the one they can still follow.
        PointSlidesAt(nullptr);
        // The slides' logged theme links still name the themes removed here: while the step
        // can be undone they wait in the limbo, held by their actions.
        for (int32_t I = FThemes->Count() - 1; I >= 0; --I) {
          TkvPresentation* Theme = FThemes->Items(I);
          if (Theme->IsGlobal()) continue;
          Ref<IkvUndoActionPropSet> A;
          if (CreateUndoAction(u"p-delete-theme", u"(delete theme from list)", A))
            MoveThemeToLimbo(Theme, A);
          else
            FThemes->DeletePresentationByUID(Theme->UID(), Theme->RevUID());
        }
      }
      if (AGlobalTheme) {
        TkvPresentation* G = GlobalTheme();
        // An existing global theme is kept as an object and only gets new contents, so what points
        // to it stays valid.
        if (!G) {
          G = FThemes->CreatePresentation(AGlobalTheme->PresentationType());
          if (UndoStack()) G->InitUndoStackInfo(UndoStack());
        }
        G->Assign(AGlobalTheme, true, false);
        G->InitUndoStackInfo(UndoStack());
        // Inside the presentation's batch this is a request that can wait for the batch to end.
        FixThemeConnection(true);
      }
      if (DefaultTheme) {
        // The revision is part of the match: the same uid with another revision is added as a
        // further theme. A theme found here keeps its contents, since Assign runs only for a new
        // one.
        TkvPresentation* T = FThemes->FindPresentationByUID(DefaultTheme->UID(), DefaultTheme->RevUID());
        if (!T) {
          T = FThemes->CreatePresentation(DefaultTheme->PresentationType());
          T->InitUndoStackInfo(UndoStack());
          T->Assign(DefaultTheme, true, false);
        }
        T->InitUndoStackInfo(UndoStack());
        PointSlidesAt(T);
        FixThemeConnection(true);
      }
      // The request above may still be waiting, but the two steps below work on the elements the
      // new masters give, so the links are fixed now, without regard to the batch.
      if (ResetLayout || !ScriptureSlides.empty()) FixThemeConnection(false);
      // The layout reset: what the former theme left on the slides' backgrounds and audio goes,
      // except on interactive slides, whose media the operator chose.
      if (ResetLayout)
        for (int32_t I = 0; I < FSlideList->Count(); ++I)
          if (!FSlideList->Items(I)->Interactive()) FSlideList->Items(I)->ResetThemeChanged();
      // Under their new themes the scripture slides show only their scripture content again.
      for (int32_t I : ScriptureSlides)
        if (I < FSlideList->Count()) FSlideList->Items(I)->FixScriptureElementsLow();
      Changed();
    }
  } catch (...) {
    Finish();
    throw;
  }
  // Reached after the lock and the batches have ended, as is the call in the handler, so playing
  // resumes only when the update is complete and its undo step closed.
  Finish();
}
