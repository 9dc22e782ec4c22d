// Slides copied whole, merged with a newer version of themselves, reduced for the fold-back
// and alternate outputs, and backed up while a theme is edited.
#include "LM.Presentations.h"

#include "LM.Presentations.Scopes.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsShared.h"
#include "LM.PresentationsUtils.h"
#include "LM.ShowControllerBase.h"

namespace {

// Both presentations' controllers locked together and the slide's presentation loading, for
// a scope.
class TCopyScope {
 public:
  // Only the slide being written gets a load scope; the source is read under the controller locks
  // alone.
  TCopyScope(TkvSlide* Slide, TkvSlide* Src)
      : FLocks(ControllerOf(Slide), ControllerOf(Src)), FLoad(Slide->Presentation()) {}

 private:
  // A slide outside any presentation yields a null controller, which goes to the pair scope as it
  // is.
  static TkvShowControllerBase* ControllerOf(TkvSlide* S) {
    TkvPresentation* P = S->Presentation();
    return P ? P->ShowController() : nullptr;
  }
  // Declaration order matters: members are built top down and destroyed bottom up, so the load
  // starts once both locks are held and ends before they are released.
  TkvShowControllerPairScope FLocks;
  TkvPresentationLoadScope FLoad;
};

// The sections a fold-back copy resets; an alternate-output copy resets the first eleven.
const std::initializer_list<String> FoldBackSections = {u"Border",      u"Stroke",      u"Shadow",       u"Reflection",
                                                        u"Text",        u"Text_Format", u"Text_Margins", u"Text_Layout",
                                                        u"Text_Styles", u"Shape",       u"Element",      u"Foreground"};
// Foreground is left out because an alternate output may keep an element's own foreground; Assign
// resets that section separately in the branch that drops it.
const std::initializer_list<String> AltSections = {u"Border",      u"Stroke",      u"Shadow",       u"Reflection",
                                                   u"Text",        u"Text_Format", u"Text_Margins", u"Text_Layout",
                                                   u"Text_Styles", u"Shape",       u"Element"};

// Reduced copies give up the source's layout and cover the unit square instead.
void Unit(TkvSlideElement* E) { E->SetPositionLow(0, 0, 1, 1); }

bool IsSlideShowOrWeb(TkvPresentation* P) {
  return P && (P->PresentationType() == ptPowerPoint || P->PresentationType() == ptWeb);
}

bool HasForeground(TkvSlideElement* E) {
  return E->ForegroundPainter() && E->ForegroundPainter()->Resource() != nullptr;
}

bool HasBackground(TkvSlideElement* E) {
  return E->BackgroundPainter() && E->BackgroundPainter()->Resource() != nullptr;
}

void DropResource(TkvElementPainter* Painter) {
  if (Painter) Painter->SetResource(nullptr);
}

// The list that holds the themes of the slide's presentation: the list the presentation sits
// in when it is a theme itself, else its own theme list.
TkvPresentationList* ThemeListFor(TkvPresentation* P) {
  // Callers test the result for null, since a slide without a presentation has no theme list to
  // search.
  if (!P) return nullptr;
  return P->IsTheme() ? P->Owner() : P->Themes();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Assign
// ---------------------------------------------------------------------------------------------

void TkvSlide::Assign(TkvSlide* Src, int64_t NewRowID, const String& NewUID, TkvPresentationAssignFlags Flags) {
  // Everything below runs under both locks and inside one update batch. The fields are replaced
  // first, then the elements, and the theme and master slide are connected last, because those
  // steps look at what has been copied.
  TCopyScope Scope(this, Src);
  TkvUpdateBatch SlideBatch(this);
  TkvPresentation* P = Presentation();
  TkvPresentation* SP = Src->Presentation();
  const TkvPresentationDisplayType Display = P ? P->DisplayType() : dtMain;
  // Flags is a local copy, so dropping patWantTheme affects both the element copies and the theme
  // step further down. A slide without a presentation counts as dtMain on either side.
  if ((SP ? SP->DisplayType() : dtMain) != Display) Flags.Exclude(patWantTheme);
  // This call and its counterpart with false at the end bracket the whole replacement, so a new
  // step that changes the slide belongs between them.
  LogAllProperties(true);
  ClearElements();
  // Zero means "take the source's row id". SaveThemeIfNeeded and RestoreThemeIfNeeded rely on this
  // to hand a row id from one slide to the other.
  FRowID = NewRowID != 0 ? NewRowID : Src->FRowID;
  FTitle = Src->FTitle;
  SetUID(NewUID.empty() ? Src->Fuid : NewUID);
  SetLayoutRev(Src->LayoutRev());
  FHidden = Src->FHidden;
  // The old theme is cleared first, so that a null FTheme later on means that no theme was found
  // for the new content.
  SetThemeLow(nullptr);
  FThemeSlideUID = Src->FThemeSlideUID;
  FIsModifiedTheme = Src->FIsModifiedTheme;
  FSelected = Src->FSelected;
  TkvSlide* Candidate = nullptr;
  // The source's master slide can be shared by pointer only when both presentations hang under the
  // same top presentation. Otherwise Candidate stays null here and is looked up by uid once the
  // theme is known.
  if (Flags.Contains(patWantTheme) && P && SP && P->TopPresentation() == SP->TopPresentation())
    Candidate = Src->FMasterSlide;
  // Kept apart from FThemeSlideUID because the fold-back branch may choose another theme slide.
  // The field is compared with it at the end and set through the setter only if they differ.
  String ApplyThemeSlideUID = Src->FThemeSlideUID;
  FStyleProperties->Assign(Src->FStyleProperties.get());
  // A thumbnail is never replaced by an empty one.
  if (FThumbnail->IsEmpty() || !Src->FThumbnail->IsEmpty()) {
    // The picture and its revision travel together: when the slide keeps its own thumbnail, it
    // keeps the revision that belongs to it.
    FThumbnail->Assign(Src->FThumbnail.get());
    FThumbRev.store(Src->FThumbRev.load());
  }
  SetThumbDesiredRev(Src->ThumbDesiredRev());

  auto CopyElement = [this](TkvSlideElement* From, TkvPresentationAssignFlags ElementFlags) {
    TkvSlideElement* E = CreateElement(From->ElementType(), -1);
    E->Assign(From, ElementFlags);
    return E;
  };
  // Reduced copies of the fold-back: one element of Src by uid, hidden or (when visible) shown.
  auto CopyFoldBackElement = [&](const String& UID, bool AsHidden) {
    // Returns whether the copy did its job: a hidden copy succeeds once the source element exists,
    // a visible one only if the copied element is really shown. The caller uses false to try
    // another content element.
    TkvSlideElement* From = Src->FindElementByUID(UID);
    if (!From || (From->Hidden() && !AsHidden)) return false;
    TkvSlideElement* E = CopyElement(From, {});
    E->ResetStyleSections(FoldBackSections);
    Unit(E);
    E->SetMasterOverrides({mofText});
    DropResource(E->BackgroundPainter());
    // The copy has been stretched to the unit square, so text with no automatic size is switched
    // to tasText, with normalizing turned off. Other auto-size modes are left as copied.
    if (E->TextAutoSize() == tasNone) {
      E->SetTextAutoSize(tasText);
      E->SetNormalizeText(false);
    }
    if (AsHidden) {
      E->SetHidden(true);
      E->SetFromMaster(false);
      return true;
    }
    return !E->Hidden();
  };
  // The slide show or web page itself does not go to the other outputs; everything else does.
  auto CopyAroundSlideShow = [&]() {
    // Shared by the fold-back and alternate outputs, so images receive estFoldBack in both cases.
    for (int32_t I = 0; I < Src->ElementCount(); ++I) {
      TkvSlideElement* From = Src->Elements(I);
      if (From->ElementType() == etPowerPoint || From->ElementType() == etWeb) continue;
      TkvSlideElement* E = CopyElement(From, {});
      if (E->ElementType() == etImage) E->SetElementStyleType(estFoldBack);
    }
  };
  auto AddTarget = [&](const String& UID, TkvSlideElementStyleType StyleType) {
    // Builds the element that stands in for the slide show or page on another output. Its
    // foreground resource is created under the same uid as the element; if there is no
    // presentation or no resource results, the foreground is left as it was.
    TkvSlideElement* E = CreateElement(etFoldBackTarget, -1);
    E->SetUID(UID);
    Unit(E);
    E->SetElementStyleType(StyleType);
    E->AddMasterOverride(mofBackground, false);
    E->AddMasterOverride(mofForeground, false);
    TkvPresentationsLoaderOps::CreateBlackBars(E, rtFoldBackTarget);
    if (E->ForegroundPainter())
      if (TkvShowResource* R = P ? P->CreateResource(rtFoldBackTarget, UID) : nullptr)
        E->ForegroundPainter()->SetResource(R);
  };

  // A theme on either side turns off the reductions: its slides are copied in full even when the
  // display is a fold-back or alternate output.
  const bool Themes = (P && P->IsTheme()) || (SP && SP->IsTheme());
  if (!(Display == dtFoldBack || Display == dtAltOutput) || Themes) {
    for (int32_t I = 0; I < Src->ElementCount(); ++I) CopyElement(Src->Elements(I), Flags);
  } else if (Display == dtFoldBack) {
    // P cannot be null in this branch, because a null presentation gave dtMain above. SP still can
    // be, and then counts as a plain presentation.
    const TkvPresentationType SrcType = SP ? SP->PresentationType() : ptPresentation;
    if (SrcType == ptSong || SrcType == ptScripture) {
      CopyFoldBackElement(u"TITLE", true);
      // The content element is chosen by the type of the receiving presentation, not the source. A
      // song whose content could not be shown falls back to its scripture content; a scripture has
      // no such second try.
      if (!CopyFoldBackElement(ContentUIDForPresentationType(P->PresentationType()), false) && SrcType == ptSong)
        CopyFoldBackElement(u"CONTENT_SCRIPTURE", false);
    } else {
      // For other source types the texts are carried along hidden, so they stay available on the
      // slide without being displayed.
      for (const char16_t* UID :
           {u"TITLE", u"SUBTITLE", u"CONTENT_PRESENTATION", u"CONTENT_SONG", u"CONTENT_SCRIPTURE"})
        CopyFoldBackElement(UID, true);
      ApplyThemeSlideUID = u"PRESENTATION";
      if (IsSlideShowOrWeb(P)) {
        CopyAroundSlideShow();
        AddTarget(u"FOLDBACK_TARGET", estFoldBack);
      }
    }
    CreateFoldBackResources();
  } else if (IsSlideShowOrWeb(P)) {
    CopyAroundSlideShow();
    AddTarget(u"ALT_TARGET", estNone);
  } else {
    // Both switches come from the source presentation's global style and count as off when the
    // source has no presentation.
    const bool ShowBackground =
        SP && SP->GetGlobalStylePropertyValue(u"C", u"Alt_Output_Monitor", u"Show_Background").AsBoolean();
    const bool ShowForeground =
        SP && SP->GetGlobalStylePropertyValue(u"C", u"Alt_Output_Monitor", u"Show_Foreground").AsBoolean();
    const bool SrcStandAlone = Src->StandAlone();
    for (int32_t I = 0; I < Src->ElementCount(); ++I) {
      TkvSlideElement* From = Src->Elements(I);
      // Hidden elements and the slide show or web page itself are passed over before any resource
      // is looked at.
      if (!From->IsThemeType() || From->ElementType() == etPowerPoint || From->ElementType() == etWeb || From->Hidden())
        continue;
      // The painter's Interactive state picks the switch that governs it. A non-interactive video
      // in the foreground, for instance, follows Show_Background, while an interactive one follows
      // Show_Foreground.
      const bool Interactive = From->ForegroundPainter() && From->ForegroundPainter()->Interactive();
      const bool KeepForeground = HasForeground(From) && From->IsMasterOverride(mofForeground) &&
                                  (Interactive ? ShowForeground : ShowBackground);
      // On a stand-alone slide the BACKGROUND element is kept even if it has neither text nor a
      // foreground worth keeping.
      const bool StandAloneBackground = SrcStandAlone && From->UID() == u"BACKGROUND";
      if (!(KeepForeground || From->HasText() || StandAloneBackground)) continue;
      TkvSlideElement* E = CopyElement(From, {});
      E->ResetStyleSections(AltSections);
      TkvMasterOverrides Overrides;
      bool MediaShown = false;
      // Text takes precedence: an element with text gets the text override even if its foreground
      // also qualifies. MediaShown can therefore become true only for elements without text.
      if (From->HasText()) {
        Overrides = {mofText};
      } else if (KeepForeground) {
        Overrides = {mofForeground};
        E->ForegroundPainter()->SetMatchedUID(From->ForegroundPainter()->MatchedUID());
        if (TkvShowResource* R = E->ForegroundPainter()->Resource()) {
          const TkvShowResourceType T = R->ResourceType();
          MediaShown = T == rtVideo || T == rtImage || T == rtFeed || T == rtDVD;
        }
      } else {
        // Reached only by a stand-alone background. Its foreground is emptied, yet still marked as
        // overridden.
        E->ResetStyleSections({u"Foreground"});
        DropResource(E->ForegroundPainter());
        Overrides = {mofForeground};
      }
      const bool BackgroundInteractive = From->BackgroundPainter() && From->BackgroundPainter()->Interactive();
      // A background survives only if it is the element's own and goes with something shown: media
      // in the foreground, or text with the matching switch on. With Show_Background off, a text
      // over a non-interactive picture keeps its text and loses the picture.
      if (HasBackground(From) && From->IsMasterOverride(mofBackground) &&
          (MediaShown || (From->HasText() && (BackgroundInteractive ? ShowForeground : ShowBackground)))) {
        Overrides.Include(mofBackground);
        E->BackgroundPainter()->SetMatchedUID(From->BackgroundPainter()->MatchedUID());
      } else {
        E->ResetStyleSections({u"Background"});
        DropResource(E->BackgroundPainter());
        if (StandAloneBackground) Overrides.Include(mofBackground);
      }
      Unit(E);
      // Set last, once both painters have been decided, because the set is gathered step by step
      // above.
      E->SetMasterOverrides(Overrides);
    }
  }

  if (Flags.Contains(patWantTheme)) {
    // The source slide uses its own presentation as theme. That carries over only if this
    // presentation has the same uid; otherwise the theme stays null and FixThemeConnection has to
    // find one.
    if (Src->FTheme && Src->FTheme == SP) {
      if (P && SP->UID() == P->UID()) SetTheme(P);
    } else if (TkvPresentation* SrcTheme = Src->FTheme) {
      if (TkvPresentationList* List = ThemeListFor(P)) {
        SetTheme(List->FindPresentationByUID(SrcTheme->UID(), SrcTheme->RevUID()));
        // A theme that the list lacks is copied into it, but never on behalf of a slide that is
        // itself in a theme. The new theme is connected before its content is assigned.
        if (!FTheme && !P->IsTheme()) {
          TkvPresentation* Copy = List->CreatePresentation(SrcTheme->PresentationType());
          SetTheme(Copy);
          Copy->Assign(SrcTheme, true, false);
        }
      }
    }
    // The master slide's counterpart is found by uid inside the theme just connected, so this must
    // follow SetTheme.
    if (!Candidate && Src->FMasterSlide && FTheme) Candidate = FTheme->FindSlideByUID(Src->FMasterSlide->UID());
  }
  if (!FTheme) FixThemeConnection(true);
  if (FThemeSlideUID != ApplyThemeSlideUID) SetThemeSlideUID(ApplyThemeSlideUID);
  // Runs after the theme steps because Candidate overrules any master slide they left, even when
  // it is null. Clearing the flag keeps no connection update pending for it.
  if (FMasterSlide || Candidate) {
    SetMasterSlide(Candidate);
    RemoveUpdateFlag(sufFixThemeConnection);
  }
  LogAllProperties(false);
}

// ---------------------------------------------------------------------------------------------
// Merge
// ---------------------------------------------------------------------------------------------

void TkvSlide::Merge(TkvSlide* Src) {
  // Unlike Assign, this keeps the existing elements: those with a matching uid are merged in
  // place, new ones are created, and those the source does not have remain.
  TCopyScope Scope(this, Src);
  TkvUpdateBatch SlideBatch(this);
  TkvPresentation* P = Presentation();
  TkvPresentation* SP = Src->Presentation();
  FRowID = Src->FRowID;
  FTitle = Src->FTitle;
  SetUID(Src->Fuid);
  SetLayoutRev(Src->LayoutRev());
  FHidden = Src->FHidden;
  SetThemeLow(nullptr);
  FThemeSlideUID = Src->FThemeSlideUID;
  FIsModifiedTheme = Src->FIsModifiedTheme;
  FStyleProperties->Merge(Src->FStyleProperties.get(), false);
  FThumbnail->Assign(Src->FThumbnail.get());
  FThumbRev.store(Src->FThumbRev.load());
  SetThumbDesiredRev(Src->ThumbDesiredRev());
  for (int32_t I = 0; I < Src->ElementCount(); ++I) {
    TkvSlideElement* From = Src->Elements(I);
    if (TkvSlideElement* Own = FindElementByUID(From->UID()))
      Own->Merge(From);
    else
      CreateElement(From->ElementType(), -1)->Assign(From, {});
  }
  // Brings the shared elements into the source's order, one position at a time. With own elements
  // A, X, B and source B, A, the first pass moves B to the front, giving B, A, X; A is then
  // already in place and X ends up behind.
  for (int32_t I = 0; I < ElementCount() && I < Src->ElementCount(); ++I) {
    const int32_t At = IndexOfElementByUID(Src->Elements(I)->UID());
    if (At != -1 && At != I) ReorderElementLow(At, I);
  }
  // A source that is its own theme is skipped, which leaves FTheme null for FixThemeConnection
  // below.
  if (TkvPresentation* SrcTheme = Src->FTheme; SrcTheme && SrcTheme != SP) {
    if (TkvPresentationList* List = ThemeListFor(P)) {
      if (TkvPresentation* Found = List->FindPresentationByUID(SrcTheme->UID(), SrcTheme->RevUID())) {
        SetTheme(Found);
        // A theme already in the list is brought up to date with the source's, where Assign would
        // use it unchanged.
        Found->Merge(SrcTheme);
      } else {
        TkvPresentation* Copy = List->CreatePresentation(SrcTheme->PresentationType());
        SetTheme(Copy);
        Copy->Assign(SrcTheme, true, false);
      }
    }
  }
  if (!FTheme) FixThemeConnection(true);
  SetThemeSlideUID(Src->FThemeSlideUID);
}

// ---------------------------------------------------------------------------------------------
// Backups of theme slides
// ---------------------------------------------------------------------------------------------

void TkvSlide::SaveThemeIfNeeded() {
  TkvPresentation* P = Presentation();
  // FIsModifiedTheme doubles as the mark that a backup has been made, so repeated calls during one
  // edit create only one.
  if (!P || !P->IsThemeEdit() || P->IsGlobal() || P->IsThemeEditor() || FIsModifiedTheme) return;
  TkvSlide* Backup = P->CreateSlide();
  // Must precede the changes to FRowID and FIsModifiedTheme: the backup takes over the current row
  // id (0 asks for it) and the still unset flag. Slide "A1" with row 12 gets a hidden backup "$A1"
  // with row 12, and then itself moves on to a temporary row id.
  Backup->Assign(this, 0, u"$" + Fuid, {patWantTheme});
  Backup->FHidden = true;
  const int64_t NewID = NewTempRowID();
  Ref<IkvUndoActionPropSet> A;
  // The undo action holds both row ids, since the swap below is made directly on the field.
  if (CreateUndoAction(u"sl-save-theme", u"sl-save-theme", A)) {
    A->PropSet()->SetPropertyValue(u"rowid-before", dtInt64, Variant(FRowID));
    A->PropSet()->SetPropertyValue(u"rowid-after", dtInt64, Variant(NewID));
  }
  FRowID = NewID;
  FIsModifiedTheme = true;
  ClearChangedFlag();
}

bool TkvSlide::RestoreThemeIfNeeded() {
  TkvPresentation* P = Presentation();
  if (!P || !P->IsThemeEdit() || P->IsGlobal() || !FIsModifiedTheme) return false;
  // Without a backup nothing is touched and the caller gets false.
  TkvSlide* Backup = FindBackupSlide();
  if (!Backup) return false;
  P->Lock();
  P->BeginLoad();
  try {
    Ref<IkvUndoActionPropSet> A;
    const bool Logged = CreateUndoAction(u"sl-restore-theme", u"sl-restore-theme", A);
    if (Logged) {
      // Both ids have to be recorded before Assign, which overwrites FRowID with the backup's.
      A->PropSet()->SetPropertyValue(u"rowid-before", dtInt64, Variant(FRowID));
      A->PropSet()->SetPropertyValue(u"rowid-after", dtInt64, Variant(Backup->FRowID));
    }
    // Row id 0 takes back the stored row, while passing Fuid keeps the slide's own uid instead of
    // the backup's "$" one.
    Assign(Backup, 0, Fuid, {patWantTheme});
    // Assign has just copied the backup's hidden state, so it must be undone here.
    FHidden = false;
    FIsModifiedTheme = false;
    // Looked up only now, after Assign, so the index is current when the backup leaves the list.
    const int32_t Index = P->SlideList()->IndexOf(Backup);
    if (Logged)
      P->DeleteSlide(Index);
    else
      P->RemoveSlide(Index);
    Changed();
  } catch (...) {
    // Mirrors the normal exit: the load ends before the lock is released, then the error goes on
    // to the caller.
    P->EndLoad();
    P->UnLock();
    throw;
  }
  P->EndLoad();
  P->UnLock();
  return true;
}
