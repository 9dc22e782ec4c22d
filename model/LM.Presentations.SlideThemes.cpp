// The slide's side of the theme hierarchy: its master slide and theme connection, the levels
// at which its sections are set and the default checks built on them.
#include "LM.Presentations.h"

#include <algorithm>

#include "KV.Globals.h"
#include "KV.LogList.h"
#include "KV.Utils.h"
#include "LM.PresentationsShared.h"
#include "LM.ShowControllerBase.h"
#include "System.SysUtils.h"

namespace {

// Gathers the levels at which a slide's style values are set, as bit masks, and answers the
// default checks from them; the rest ties a slide to its theme and master. A new theme or theme
// slide uid leads to FixThemeConnection, which either leaves the work to the presentation's
// pending update or runs FixThemeConnectionLow. That picks a master with FindMasterSlide and hands
// it to SetMasterSlide, which brings the slide's elements in line with the master's. The change
// then goes down the tree, since FixThemeElements sets the same master again on each child slide.
int32_t SetLevelOf(const TkvSlideElement* E, const String& Section) {
  return E->GetStylePropertySetLevel(Section).AsInteger();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Style set levels
// ---------------------------------------------------------------------------------------------

TkvSlide::TSetLevels TkvSlide::GetSetLevels(int32_t Flag) {
  // Flag picks the elements that count: 3 takes all, 4 those linked to a master, 1 the selected
  // and 2 the unselected ones among those linked or from a theme, other values both kinds
  // regardless of selection. With 1, the background is treated like an ordinary element.
  TSetLevels L;
  TkvLockScope Guard(this);
  L.SlideAdvance = GetStylePropertySetLevel(u"SlideAdvance").AsInteger();
  L.TransitionSetLevel = GetStylePropertySetLevel(u"TransitionIn").AsInteger();
  TkvPresentation* P = Presentation();
  const bool Theme = P && P->IsTheme();
  const bool ThemeEdit = P && P->IsThemeEdit();
  const int32_t OwnLevel = Level();
  for (int32_t I = 0; I < ElementCount(); ++I) {
    TkvSlideElement* E = Elements(I);
    if (Flag != 1 && E->UID() == u"BACKGROUND") {
      // The background has its own mask and skips the element sums; it reaches the result only
      // through SlideSetLevel at the end.
      L.BackgroundSetLevel |= SetLevelOf(E, u"Background") | SetLevelOf(E, u"Foreground") | SetLevelOf(E, u"Element");
      continue;
    }
    const bool Linked = E->HasMasterSource(1, true);
    const bool FromTheme = E->IsFromTheme();
    bool Accumulate = false;
    switch (Flag) {
      case 3: Accumulate = true; break;
      case 4: Accumulate = Linked; break;
      case 1:
        Accumulate = (Linked || FromTheme) && (E->Selected() || E->InternalSelected()) && !E->StaticElement();
        break;
      case 2: Accumulate = (Linked || FromTheme) && !E->Selected() && !E->InternalSelected(); break;
      default: Accumulate = Linked || FromTheme; break;
    }
    if (!Accumulate) {
      // In a theme, an element with neither a master source nor a theme origin counts as a value
      // set at the slide's own level, so a theme slide with an added element is not a theme
      // default.
      if (Theme && !E->HasMasterSource(2, false) && !FromTheme) L.SlideSetLevel |= OwnLevel;
      continue;
    }
    L.ElementSetLevel |= SetLevelOf(E, u"Element");
    L.ElementBKSetLevel |= SetLevelOf(E, u"Background");
    L.ElementFGSetLevel |= SetLevelOf(E, u"Foreground");
    L.ShapeSetLevel |= SetLevelOf(E, u"Shape");
    L.BorderSetLevel |= SetLevelOf(E, u"Border");
    L.ShadowSetLevel |= SetLevelOf(E, u"Shadow");
    L.ReflectionSetLevel |= SetLevelOf(E, u"Reflection");
    L.TextSetLevel |= SetLevelOf(E, u"Text_Format") | SetLevelOf(E, u"Text_Margins") | SetLevelOf(E, u"Text_Layout");
    // The text of a theme-type element counts only while the theme itself is being edited; its
    // format, margins and layout count in both cases.
    if (!(E->IsThemeType() && !ThemeEdit)) L.TextSetLevel |= SetLevelOf(E, u"Text");
    for (const TTemplateStyleInfo& Style : TemplateStyles())
      L.TextStylesSetLevel |= SetLevelOf(E, Format(u"Text_Style_%d", {Style.StyleNo}));
    L.TextSetLevel |= L.TextStylesSetLevel;
  }
  L.ElementSetLevel |= L.ElementBKSetLevel | L.ElementFGSetLevel | L.BorderSetLevel | L.ShadowSetLevel |
                       L.ReflectionSetLevel | L.TextSetLevel | L.ShapeSetLevel;
  // The masks are joined upwards. With only a shadow set at level 2 and a transition at level 1,
  // ShadowSetLevel and ElementSetLevel are 2 and SlideSetLevel is 2 | 1 = 3.
  L.SlideSetLevel |= L.ElementSetLevel | L.SlideAdvance | L.TransitionSetLevel | L.BackgroundSetLevel;
  return L;
}

void TkvSlide::GetSetLevels(int32_t& SlideSetLevel, int32_t& BackgroundSetLevel, int32_t& SlideAdvance,
                            int32_t& TransitionSetLevel, int32_t& ElementSetLevel, int32_t& ElementBKSetLevel,
                            int32_t& ElementFGSetLevel, int32_t& BorderSetLevel, int32_t& ShadowSetLevel,
                            int32_t& ReflectionSetLevel, int32_t& TextSetLevel, int32_t& TextStylesSetLevel,
                            int32_t& ShapeSetLevel, int32_t Flag) {
  const TSetLevels L = GetSetLevels(Flag);
  SlideSetLevel = L.SlideSetLevel;
  BackgroundSetLevel = L.BackgroundSetLevel;
  SlideAdvance = L.SlideAdvance;
  TransitionSetLevel = L.TransitionSetLevel;
  ElementSetLevel = L.ElementSetLevel;
  ElementBKSetLevel = L.ElementBKSetLevel;
  ElementFGSetLevel = L.ElementFGSetLevel;
  BorderSetLevel = L.BorderSetLevel;
  ShadowSetLevel = L.ShadowSetLevel;
  ReflectionSetLevel = L.ReflectionSetLevel;
  TextSetLevel = L.TextSetLevel;
  TextStylesSetLevel = L.TextStylesSetLevel;
  ShapeSetLevel = L.ShapeSetLevel;
}

namespace {

// Outside theme editing values set at the global theme's level do not count; inside it only
// the slide's own level does.
bool IsDefaultFor(TkvSlide* Slide, int32_t Flag) {
  if (Slide->Hidden()) return false;
  const int32_t Set = Slide->GetSetLevels(Flag).SlideSetLevel;
  const int32_t Own = Slide->Level();
  // At level 1 a mask of 8 gives 8 & 7 = 0, which is default, while 12 gives 4, which is not. A
  // slide at level 4 tests its own bit alone: 8 or 1 passes, 12 does not.
  if (Own == 1) return (Set & (1 | 2 | 4)) == 0;
  return (Set & Own) == 0;
}

}  // namespace

bool TkvSlide::IsDefault() { return IsDefaultFor(this, 3); }

// Flag 4 leaves out elements without a master link, so outside a theme the user's own additions do
// not stop a slide from being a theme default, as they can in IsDefault.
bool TkvSlide::IsThemeDefault() { return IsDefaultFor(this, 4); }

// ---------------------------------------------------------------------------------------------
// The presentation's default checks
// ---------------------------------------------------------------------------------------------

namespace {

template <typename Check>
bool EverySlide(TkvPresentation* P, Check IsDefault) {
  P->Lock();
  try {
    // With the automatic theme off the answer is false and no slide is asked; an empty slide list
    // gives the AutoTheme value itself.
    bool Result = P->AutoTheme();
    for (int32_t I = 0; Result && I < P->SlideList()->Count(); ++I) Result = IsDefault(P->SlideList()->Items(I));
    P->UnLock();
    return Result;
  } catch (...) {
    P->UnLock();
    throw;
  }
}

}  // namespace

bool TkvPresentation::IsDefault() {
  return EverySlide(this, [](TkvSlide* S) { return S->IsDefault(); });
}

bool TkvPresentation::IsThemeDefault() {
  return EverySlide(this, [](TkvSlide* S) { return S->IsThemeDefault(); });
}

bool TkvPresentation::IsSongDefault() {
  Lock();
  try {
    // The cheap tests come first. IsDefault takes the presentation's lock again inside this one,
    // so the lock has to nest.
    const bool Result = AspectRatio() == 0 && !Looping() && IsDefault();
    UnLock();
    return Result;
  } catch (...) {
    UnLock();
    throw;
  }
}

// ---------------------------------------------------------------------------------------------
// Master slide and theme connection
// ---------------------------------------------------------------------------------------------

namespace {

// Theme slides read from a package may name each other as their theme slides: a master whose
// own chain comes back to the slide would make every walk up the chain endless.
bool ChainReaches(TkvSlide* Master, const TkvSlide* Slide) {
  std::vector<const TkvSlide*> Seen;
  for (TkvSlide* M = Master; M; M = M->MasterSlide()) {
    if (M == Slide) return true;
    // Needed for a loop that does not contain the slide: from A to B to C and back to B, the walk
    // never meets Slide, but finds B a second time and stops.
    if (std::find(Seen.begin(), Seen.end(), M) != Seen.end()) return true;  // a loop above
    Seen.push_back(M);
  }
  return false;
}

// The master element's uid makes it a theme element that a theme itself does not get copies of.
bool RefusesThemeElement(TkvPresentation* P, TkvSlideElement* MasterElement) {
  if (!P || !(P->IsThemeType() || P->IsGlobal())) return false;
  return IndexOfThemeElement(MasterElement->UID()) != -1;
}

}  // namespace

// Setting the master the slide already has is a normal call: it refreshes the elements from that
// master. Only the child registration and the removal of the old theme depend on a real change.
void TkvSlide::SetMasterSlide(TkvSlide* Value) {
  FWantFixThemeElements = false;
  if (Value && ChainReaches(Value, this)) {
    TroubleshootingLog().AddListFromString(
        Format(u"Slide \"%s\": the master slide \"%s\" follows the slide itself; the slide gets no master",
               {Fuid, Value->UID()}));
    // Going on with null instead of returning also takes the slide off its former master.
    Value = nullptr;
  }
  const bool Same = Value == FMasterSlide;
  TkvSlide* Old = FMasterSlide;
  TkvPresentation* P = Presentation();
  {
    TkvUpdateBatch ControllerBatch(P ? P->ShowController() : nullptr);
    TkvUpdateBatch SlideBatch(this);
    if (!Same && FMasterSlide) FMasterSlide->RemoveChildSlide(this);
    SetMasterSlideLow(Value);
    if (TkvSlide* M = FMasterSlide) {
      if (!Same) M->AddChildSlide(this);
      // Each element follows its counterpart on the new master; those made from a former
      // master that have none (or show only their default text found further up) go.
      for (int32_t I = 0; I < ElementCount();) {
        TkvSlideElement* E = Elements(I);
        TkvSlideElement* ME = E->FindMasterElement();
        const bool Matches = ME && ME != E && ME->UID() == E->UID();
        if (Matches) {
          if (E->FromMaster() && ME->Slide() != M && E->IsDefaultText()) {
            FElementList->DeleteElement(I);
            continue;
          }
          E->Assign(ME, {patFromMaster});
        } else if (E->FromMaster()) {
          FElementList->DeleteElement(I);
          continue;
        }
        // An element that was not made from a master stays even without a counterpart; ME may be
        // null here.
        E->SetMasterElement(ME);
        ++I;
      }
      // The master's order, with an element for every master element that has none.
      int32_t K = 0;
      // K is the next position to settle. With master A, B, C and slide elements C, A: for A the
      // element at 1 moves to 0 and K becomes 1; for B nothing is found, so one is created at 1; C
      // then already stands at 2.
      for (int32_t J = 0; J < M->ElementCount(); ++J) {
        TkvSlideElement* MEj = M->Elements(J);
        int32_t Last = -1;
        for (;;) {
          if (K < ElementCount() && Elements(K)->MasterElement() == MEj) {
            Last = K++;
            continue;
          }
          // An element whose layer order the user changed keeps its place; the master's order is
          // built around it.
          if (K < ElementCount() && Elements(K)->IsMasterOverride(mofLayerOrder)) {
            ++K;
            continue;
          }
          int32_t F = -1;
          for (int32_t X = Last + 1; X < ElementCount(); ++X)
            if (Elements(X)->MasterElement() == MEj) {
              F = X;
              break;
            }
          if (F != -1) {
            if (!Elements(F)->IsMasterOverride(mofLayerOrder) && F > K) {
              ReorderElementLow(F, K);
              ++K;
            }
            // After a move too, the search may go on behind F: the elements from K to F - 1 slid
            // up by one and were already looked at.
            Last = F;
            continue;
          }
          // Last is still -1 only if no element of the slide follows this master element, so one
          // with its own layer order also prevents a second copy.
          if (Last == -1 && !RefusesThemeElement(P, MEj)) {
            TkvSlideElement* E = CreateElement(MEj->ElementType(), K);
            E->Assign(MEj, {patFromMaster});
            E->SetElementStyleType(MEj->ElementStyleType());
            // This mark lets a later change of master delete the element again when the new master
            // has no counterpart.
            E->SetFromMaster(true);
            E->SetMasterElement(MEj);
            ++K;
          }
          break;
        }
      }
      for (int32_t I = 0; I < ElementCount(); ++I) Elements(I)->InvalidateTextStyles();
    }
    // Asked after the slide has left the old master, since UsesTheme would otherwise still find
    // the theme in use through this slide.
    if (Old && !Same && P && !P->Loading()) P->DeleteThemeIfNotUsed(Old->Presentation());
  }
  FLayoutFlag = 0;
  if (P) P->WantFixTokens();
  // While the slide's presentation is inside its own FixThemeConnectionNow, the children are only
  // marked, for a later step to re-link them; otherwise they follow at once.
  if (P && P->FInFixThemeConnection) {
    for (TkvSlide* Child : FChildSlides) Child->FWantFixThemeElements = true;
  } else {
    FixThemeElements();
  }
}

void TkvSlide::FixThemeElements() {
  TkvPresentation* P = Presentation();
  if (P && P->FDestroying) return;
  // A copy: re-linking a child may take it out of the list.
  const std::vector<TkvSlide*> Children = FChildSlides;
  // Calling SetMasterSlide with the unchanged master refreshes the child's elements and in turn
  // its own children. The live list is asked again because an earlier child's update may have
  // removed this one.
  for (TkvSlide* Child : Children)
    if (std::find(FChildSlides.begin(), FChildSlides.end(), Child) != FChildSlides.end())
      Child->SetMasterSlide(Child->FMasterSlide);
}

void TkvSlide::FixChildren() {
  TkvPresentation* P = Presentation();
  TkvUpdateBatch ControllerBatch(P ? P->ShowController() : nullptr);
  TkvUpdateBatch PresentationBatch(P);
  TkvUpdateBatch SlideBatch(this);
  for (int32_t I = 0; I < ElementCount(); ++I) Elements(I)->Changed();
}

void TkvSlide::SetTheme(TkvPresentation* Value) {
  if (Value == FTheme) return;
  SetThemeLow(Value);
  // When DoUpdateAction holds the work back, only the new link is stored here and the master stays
  // as it was for now.
  if (DoUpdateAction(sufFixThemeConnection)) FixThemeConnection(true);
}

void TkvSlide::SetThemeSlideUID(const String& Value) {
  if (Value == FThemeSlideUID) return;
  FThemeSlideUID = Value;
  if (DoUpdateAction(sufFixThemeConnection)) FixThemeConnection(true);
}

TkvPresentation* TkvSlide::GetNearestTheme() {
  if (FTheme) return FTheme;
  TkvPresentation* P = Presentation();
  // SlideNo counts from 1 and the presentation's index from 0, so slide 3 asks for index 2.
  return P ? P->GetNearestTheme(SlideNo() - 1) : nullptr;
}

void TkvSlide::FixThemeConnection(bool CheckLock) {
  // Marked before the early returns, so that the request stays on the slide when it has no
  // presentation or the work is deferred.
  FWantFixThemeConnection = true;
  TkvPresentation* P = Presentation();
  if (!P) return;
  if (CheckLock) {
    TkvBeginEndObject::Lock();
    const bool Deferred = P->IsUpdating();
    // The flag for the full pass already covers the slides, so the smaller one is added only
    // without it.
    if (Deferred && !P->IsUpdateFlagSet(pufFixThemeConnection)) P->AddUpdateFlag(pufFixThemeConnectionSlides);
    TkvBeginEndObject::UnLock();
    if (Deferred) return;
  }
  FixThemeConnectionLow();
}

void TkvSlide::FixThemeConnectionLow() {
  RemoveUpdateFlag(sufFixThemeConnection);
  FWantFixThemeConnection = false;
  TkvPresentation* P = Presentation();
  TkvPresentation* Theme = FTheme;
  if (!Theme && P) {
    // In a theme, a slide that names MASTER follows the MASTER slide of its own presentation, if
    // there is one and it is not that slide itself; the others follow the global theme. The global
    // theme's remaining slides return with their links untouched.
    if (P->IsThemeType()) {
      if (FThemeSlideUID == u"MASTER" && Fuid != u"MASTER" && P->FindSlideByUID(u"MASTER"))
        Theme = P;
      else if (!P->IsGlobal())
        Theme = P->GlobalTheme();
      else
        return;
      if (!Theme) return;
    } else {
      Theme = GetNearestTheme();
    }
  }
  if (TkvSlide* M = FindMasterSlide(Theme, FThemeSlideUID)) {
    // The theme is set before the master, because SetMasterSlide may drop the old theme and
    // UsesTheme also looks at the slide's theme link. SetTheme would start another connection fix
    // from inside this one.
    SetThemeLow(M->Presentation());
    SetMasterSlide(M);
  } else {
    SetThemeLow(nullptr);
    SetMasterSlide(nullptr);
    // SetMasterSlide refreshes the text styles only when there is a master, so it is done here for
    // the slide without one.
    for (int32_t I = 0; I < ElementCount(); ++I) Elements(I)->InvalidateTextStyles();
  }
}

TkvSlide* TkvSlide::FindMasterSlide(TkvPresentation* Theme, const String& AThemeSlideUID) {
  if (!Theme) return nullptr;
  TkvPresentation* P = Presentation();
  const TkvPresentationType Type = P ? P->PresentationType() : ptPresentation;
  // Keeps a slide from becoming its own master when the search runs over its own presentation.
  auto Other = [this](TkvSlide* S) { return S && S != this ? S : nullptr; };
  if (Theme->IsGlobal()) {
    switch (Type) {
      case ptSong:
      case ptSongTheme: return Theme->FindSlideByUID(u"SONG");
      case ptScripture:
      case ptScriptureTheme: return Theme->FindSlideByUID(u"SCRIPTURE");
      case ptPresentation:
      case ptPresentationTheme: return Theme->FindSlideByUID(u"PRESENTATION");
      default: break;
    }
    const TkvPresentationDisplayType Display = P ? P->DisplayType() : dtMain;
    const bool MediaKind = Type == ptVideo || Type == ptImage || Type == ptFeed || Type == ptDVD || Type == ptAudio ||
                           Type == ptWeb || Type == ptPowerPoint;
    if ((Display == dtFoldBack || Display == dtAltOutput) && MediaKind) return Theme->FindSlideByUID(u"PRESENTATION");
    // Other kinds follow the global slide with their own uid, or else MASTER.
    if (TkvSlide* Own = Other(Theme->FindSlideByUID(Fuid))) return Own;
    return Theme->FindSlideByUID(u"MASTER");
  }
  const int32_t ContentBit = ThemeElementBit(ContentUIDForPresentationType(Type));
  const int32_t Visible = Theme->VisibleSlideCount();
  // In another theme with several visible slides, the uid MASTER is not taken literally: the
  // choice is left to the layout comparison below. A different uid wins here if the theme has that
  // slide.
  if (!(AThemeSlideUID == u"MASTER" && Visible > 1 && Theme != P))
    if (TkvSlide* Named = Other(Theme->FindSlideByUID(AThemeSlideUID))) return Named;
  if (Visible == 1 && Theme->SlideCount() > 0)
    if (TkvSlide* First = Other(Theme->Slides(0))) return First;
  const int32_t L = LayoutFlag();
  TkvSlide* Kept = nullptr;
  TkvSlide* FallBack = nullptr;
  int32_t KeptBits = 0;
  for (int32_t I = 0; I < Theme->SlideCount(); ++I) {
    TkvSlide* S = Theme->Slides(I);
    if (S == this || S->UID() == u"MASTER" || S->Hidden()) continue;
    const int32_t SL = S->LayoutFlag();
    if (SL == L) return S;
    const int32_t Bits = CountBits(uint32_t(SL & L));
    // An equal layout has already won; otherwise the most shared bits do. With L = 7, a slide with
    // 3 shares two bits and is kept; a later one with 14 shares 6, also two bits, and does not
    // replace it. Without a shared bit the result is null and the slide loses its theme.
    if (Bits > KeptBits) {
      Kept = S;
      KeptBits = Bits;
    }
    if (!FallBack && ContentBit != 0 && (L & ContentBit) && SL == ContentBit) FallBack = S;
  }
  return Kept ? Kept : FallBack;
}

void TkvSlide::ReorderElementLow(int32_t CurIndex, int32_t NewIndex) {
  Lock();
  BeginUndoLog(false, u"sl-reorder-element-low", u"(reorder elements)");
  try {
    Ref<IkvUndoActionPropSet> A;
    if (CreateUndoAction(u"sl-reorder-element-low", u"(reorder elements)", A)) {
      A->PropSet()->SetPropertyValue(u"curindex", dtInt, Variant(CurIndex));
      A->PropSet()->SetPropertyValue(u"newindex", dtInt, Variant(NewIndex));
    }
    // Read before the move, after which the indexes name other elements. The child slides get uids
    // because the same element can have another index there.
    const String U1 = Elements(CurIndex)->UID();
    const String U2 = Elements(NewIndex)->UID();
    FElementList->Move(CurIndex, NewIndex);
    ReorderInChildSlides(U1, U2);
  } catch (...) {
    EndUndoLog();
    UnLock();
    throw;
  }
  EndUndoLog();
  UnLock();
  Changed();
}
