// Apply to theme and revert to theme: what a slide and its elements hold of their own moves
// into the theme's master elements, or is dropped so that the theme shows again.
#include <cstdint>
#include <vector>

#include "LM.Presentations.h"

namespace {

// The commands and the steps nested inside them share these names, so an inner step carries the
// same caption as the command that opened it.
const char16_t* const ApplyName = u"sl-apply-to-theme-seq";
const char16_t* const ApplyCaption = u"Apply to Theme (Slide Level)";
const char16_t* const RevertName = u"sl-revert-to-theme-seq";
const char16_t* const RevertCaption = u"Revert to Theme (Slide Level)";

// These two sections belong to the slide, not to an element: the slide passes take only these, and
// the element loops skip them.
bool IsSlideSection(const String& Name) { return Name == u"TransitionIn" || Name == u"SlideAdvance"; }

bool CountsAsSelected(const TkvSlideElement* E) { return E->Selected() || E->InternalSelected(); }

// The master element E takes a part from for the lookup kind, with the theme-role match; null
// when E has none (the lookup gives E itself, or nothing without a master slide).
TkvSlideElement* TargetOf(TkvSlideElement* E, int32_t Scope) {
  // Apply passes Scope 1, the resets 2 and ResetThemeChanged 0. An element that resolves to itself
  // becomes null, so callers never move a part onto its own source.
  TkvSlideElement* T = E->ResolveMasterElement(Scope, true);
  return T == E ? nullptr : T;
}

// The slide's lock and one update of its controller and of the slide, closed in reverse order
// also when the command raises.
class TThemeFrame {
 public:
  explicit TThemeFrame(TkvSlide* Slide) : FLock(Slide), FController(Slide->ShowController()), FSlide(Slide) {}

 private:
  // Declaration order is the contract: the lock is taken first and released last, after both
  // updates have closed. Frames nest, since the commands open one and the methods they call open
  // another.
  TkvSlideLock FLock;
  TkvUpdateBatch FController;
  TkvUpdateBatch FSlide;
};

// One undo sequence of the slide (never merged with the one before), ended also on failure.
class TThemeUndoStep {
 public:
  TThemeUndoStep(TkvSlide* Slide, const char16_t* Name, const char16_t* Caption) : FSlide(Slide) {
    FSlide->BeginUndoLog(false, Name, Caption);
  }
  ~TThemeUndoStep() { FSlide->EndUndoLog(); }
  // A copy would end the same undo log twice, so copying is ruled out.
  TThemeUndoStep(const TThemeUndoStep&) = delete;
  TThemeUndoStep& operator=(const TThemeUndoStep&) = delete;

 private:
  TkvSlide* FSlide;
};

// An undo-logging section of an object (its setters log into the open sequence).
template <class TObject>
class TLogging {
 public:
  explicit TLogging(TObject* Object) : FObject(Object) { FObject->IncLoggingUndoAction(); }
  ~TLogging() { FObject->DecLoggingUndoAction(); }
  TLogging(const TLogging&) = delete;
  TLogging& operator=(const TLogging&) = delete;

 private:
  TObject* FObject;
};

// The elements a fill command reaches, in list order, taken before the first change.
std::vector<TkvSlideElement*> FillElements(TkvSlide* Slide, TkvFillSection FillSection, bool SelectedOnly) {
  std::vector<TkvSlideElement*> Result;
  for (int32_t I = 0; I < Slide->ElementCount(); ++I) {
    TkvSlideElement* E = Slide->Elements(I);
    if (E->ElementType() == etAudio) continue;
    const bool Background = E->UID() == u"BACKGROUND";
    // Skips on a mismatch: fsBackground lets only the BACKGROUND element through, and another
    // section lets through everything but it.
    if ((FillSection == fsBackground) != Background) continue;
    if (E->Hidden() || E->StaticElement()) continue;
    // The background is taken whether or not it is selected, even when SelectedOnly is true.
    if (SelectedOnly && FillSection != fsBackground && !CountsAsSelected(E)) continue;
    Result.push_back(E);
    // Ends at the first background that passed the filters; a hidden or static one was skipped
    // above and does not stop the search.
    if (FillSection == fsBackground) break;
  }
  return Result;
}

// A copy of the pointers, so the walk does not depend on the list's count or indexes while
// elements are being changed.
std::vector<TkvSlideElement*> AllElements(TkvSlide* Slide) {
  std::vector<TkvSlideElement*> Result;
  for (int32_t I = 0; I < Slide->ElementCount(); ++I) Result.push_back(Slide->Elements(I));
  return Result;
}

TkvElementPainter* PainterOf(TkvSlideElement* E, TkvElementPainterType PainterType) {
  switch (PainterType) {
    case eptBackground: return E->BackgroundPainter();
    case eptForeground: return E->ForegroundPainter();
    default: return E->ShapePainter();
  }
}

void ClearOverride(TkvSlideElement* E, TkvMasterOverrideFlag Flag) {
  // Works on a local set and writes it back through the setter, which is not called at all when
  // the flag is absent.
  TkvMasterOverrides O = E->MasterOverrides();
  if (!O.Contains(Flag)) return;
  O.Exclude(Flag);
  E->SetMasterOverrides(O);
}

// The part's own resource goes into the undo step (freed when none is logged).
void RemovePainterResource(TkvSlideElement* E, TkvElementPainterType PainterType) {
  E->ClearPainterResource(PainterType);
  PainterOf(E, PainterType)->SetResource(nullptr);
}

// "Background" is missing from all four lists because the fill methods handle it. Compared with
// the selected list, this one adds the two slide sections and leaves out "Text".
const std::vector<String>& SlideApplySections() {
  static const std::vector<String> S = {u"SlideAdvance", u"TransitionIn", u"Border",      u"Stroke",
                                        u"Shadow",       u"Reflection",   u"Text_Format", u"Text_Margins",
                                        u"Text_Layout",  u"Shape",        u"Element",     u"Foreground"};
  return S;
}

const std::vector<String>& SelectedApplySections() {
  static const std::vector<String> S = {u"Border", u"Stroke",      u"Shadow",       u"Reflection",
                                        u"Text",   u"Text_Format", u"Text_Margins", u"Text_Layout",
                                        u"Shape",  u"Element",     u"Foreground"};
  return S;
}

const std::vector<String>& SlideResetSections() {
  static const std::vector<String> S = {
      u"SlideAdvance", u"TransitionIn", u"Border",      u"Stroke",      u"Shadow", u"Reflection", u"Text",
      u"Text_Format",  u"Text_Margins", u"Text_Layout", u"Text_Styles", u"Shape",  u"Element",    u"Foreground"};
  return S;
}

const std::vector<String>& SelectedResetSections() {
  static const std::vector<String> S = {u"Border",      u"Stroke",      u"Shadow",       u"Reflection",
                                        u"Text",        u"Text_Format", u"Text_Margins", u"Text_Layout",
                                        u"Text_Styles", u"Shape",       u"Element",      u"Foreground"};
  return S;
}

bool ThemeEdited(TkvSlide* Slide) {
  TkvPresentation* P = Slide->Presentation();
  return P && P->IsThemeEdit();
}

}  // namespace

// Hands the resource over by pointer, without copying it. Source and Dest must be different
// elements: the first statement clears Dest's part, which would otherwise be the one to move.
void TkvSlide::MoveElementResource(TkvSlideElement* Source, TkvSlideElement* Dest, TkvElementPainterType PainterType) {
  Dest->ClearPainterResource(PainterType);
  TkvElementPainter* From = PainterOf(Source, PainterType);
  TkvElementPainter* To = PainterOf(Dest, PainterType);
  TkvShowResource* R = From->FResource;
  // True only when the resource names Source as its element. Otherwise just the pointer moves and
  // the resource's own element stays as it is.
  const bool Owned = R && R->Element() == Source;
  Ref<IkvUndoActionPropSet> A;
  if (CreateUndoAction(u"sl-move-element-resource", u"(move element resource to different element)", A)) {
    A->PropSet()->SetPropertyValue(u"painter-type", dtInt, Variant(int32_t(From->PainterType())));
    // Recorded before the move below, because afterwards the resource no longer names Source.
    A->PropSet()->SetPropertyValue(u"source-owned-resource", dtBoolean, Variant(Owned));
    A->ObjectRefDictionary()->AddOrSetValue(u"source-element", Source);
    A->ObjectRefDictionary()->AddOrSetValue(u"dest-element", Dest);
  }
  // Dest's own resource went into the action above or was freed; the moved one changes owner.
  if (To->FResource != R) To->SetResource(nullptr);
  if (Owned) R->SetElement(nullptr);
  // Both fields are written directly, so SetResource never runs on the resource in transit. Its
  // owner becomes Dest only once Dest's painter holds it.
  To->FResource = R;
  if (Owned) R->SetElement(Dest);
  From->FResource = nullptr;
  From->SetResourceData(nullptr);
  From->VolumeChanged();
  To->VolumeChanged();
}

void TkvSlide::ApplySlideToTheme() {
  if (ThemeEdited(this)) return;
  TThemeFrame Frame(this);
  // The outer step encloses those opened by the three calls below.
  TThemeUndoStep Step(this, ApplyName, ApplyCaption);
  ApplySelectedFillToTheme(fsBackground, false);
  ApplySelectedFillToTheme(fsElement, false);
  // Hidden elements are included here, which lets a hidden element remove its visible master
  // element.
  ApplySectionsToTheme(SlideApplySections(), false, true);
}

void TkvSlide::ApplySelectedToTheme() {
  if (ThemeEdited(this)) return;
  TThemeFrame Frame(this);
  TThemeUndoStep Step(this, ApplyName, ApplyCaption);
  ApplySelectedFillToTheme(fsElement, true);
  ApplySectionsToTheme(SelectedApplySections(), true, false);
}

void TkvSlide::ApplySelectedFillToTheme(TkvFillSection FillSection, bool SelectedOnly) {
  if (ThemeEdited(this)) return;
  TThemeFrame Frame(this);
  // With no step around the loop, each element gets its own when this method is called directly.
  for (TkvSlideElement* E : FillElements(this, FillSection, SelectedOnly)) {
    TkvSlideElement* T = TargetOf(E, 1);
    if (!T) continue;
    TkvSlide* TS = T->Slide();
    // The target's slide saves its theme before the undo step opens and before anything on the
    // target changes.
    if (TS) TS->SaveThemeIfNeeded();
    TThemeUndoStep Step(this, ApplyName, ApplyCaption);
    TkvUpdateBatch TargetBatch(T);
    TkvUpdateBatch ElementBatch(E);
    {
      TLogging<TkvSlideElement> TargetLog(T);
      TLogging<TkvSlideElement> ElementLog(E);
      // Moves a part only if E overrides it. The target's flag is set before the resource arrives,
      // and E's is cleared last.
      auto MovePart = [&](TkvMasterOverrideFlag Flag, TkvElementPainterType PainterType) {
        if (!E->IsMasterOverride(Flag)) return;
        T->AddMasterOverride(Flag, true);
        MoveElementResource(E, T, PainterType);
        ClearOverride(E, Flag);
      };
      auto MoveSection = [&](const String& Section) {
        // Copy first, then reset: the other way round, the target would receive values E had
        // already given up.
        T->ApplyStyleProperties(Section, E);
        E->ResetStyleProperties(Section);
      };
      MovePart(mofBackground, eptBackground);
      MoveSection(u"Background");
      // For ordinary elements these sections are left to ApplySectionsToTheme; the background
      // takes them along with its fill.
      if (FillSection == fsBackground) {
        MovePart(mofForeground, eptForeground);
        for (const char16_t* Section : {u"Foreground", u"Shape", u"Element"}) MoveSection(Section);
      }
      T->Changed();
    }
  }
}

void TkvSlide::ApplySectionsToTheme(const std::vector<String>& Section, bool SelectedOnly, bool IncludeHidden) {
  if (ThemeEdited(this)) return;
  TThemeFrame Frame(this);
  TThemeUndoStep Step(this, ApplyName, ApplyCaption);
  bool WithElement = false;
  for (const String& Name : Section) {
    if (Name == u"Element") WithElement = true;
    // Without a master slide the slide sections are skipped, and the slide keeps its own values.
    if (!IsSlideSection(Name) || !FMasterSlide) continue;
    TLogging<TkvSlide> MasterLog(FMasterSlide);
    FMasterSlide->ApplyStyleProperties(Name, this);
    ResetStyleProperties(Name);
  }
  for (TkvSlideElement* E : AllElements(this)) {
    if (!E->HasMasterSource(1, true)) continue;
    if (!IncludeHidden && (E->Hidden() || E->StaticElement())) continue;
    if (SelectedOnly && !CountsAsSelected(E)) continue;
    TkvSlideElement* T = TargetOf(E, 1);
    if (!T) continue;
    // Decided before the sections move, so the loop's changes cannot alter it. E hidden with T
    // visible removes T; if both are hidden, T stays.
    const bool RemoveTarget = WithElement && E->Hidden() && !T->Hidden();
    {
      TLogging<TkvSlideElement> TargetLog(T);
      TLogging<TkvSlideElement> ElementLog(E);
      for (const String& Name : Section) {
        if (IsSlideSection(Name)) continue;
        // Only the whole "Text" section is held back from such targets; Text_Format, Text_Margins
        // and Text_Layout still move.
        if (Name == u"Text" && (T->IsThemeType() || T->StaticElement())) continue;
        T->ApplyStyleProperties(Name, E);
        E->ResetStyleProperties(Name);
      }
    }
    // Runs after the logging block has closed, because the guard on T still calls T when it ends.
    if (RemoveTarget)
      if (TkvSlideElementList* L = T->Owner()) L->RemoveElement(T, L->IndexOf(T), nullptr, false);
  }
}

void TkvSlide::ResetSlide() {
  // The fill and section resets below end in RestoreThemeIfNotModifed, which can call this method
  // again; the flag stops that recursion.
  if (FResetting) return;
  FResetting = true;
  try {
    TThemeFrame Frame(this);
    TThemeUndoStep Step(this, RevertName, RevertCaption);
    // When this returns true, the element and section resets are skipped.
    if (!RestoreThemeIfNeeded()) {
      ResetSelectedFill(fsBackground, false);
      ResetSelectedFill(fsElement, false);
      ResetSections(SlideResetSections(), false);
      SlideMinMaxChanged();
    }
  } catch (...) {
    // Lowered on failure too, or every later reset would return at once.
    FResetting = false;
    throw;
  }
  FResetting = false;
}

void TkvSlide::ResetSelected() {
  TThemeFrame Frame(this);
  TThemeUndoStep Step(this, RevertName, RevertCaption);
  ResetSelectedFill(fsElement, true);
  ResetSections(SelectedResetSections(), true);
}

void TkvSlide::ResetSelectedFill(TkvFillSection FillSection, bool SelectedOnly) {
  TThemeFrame Frame(this);
  for (TkvSlideElement* E : FillElements(this, FillSection, SelectedOnly)) {
    TkvSlideElement* M = TargetOf(E, 2);
    if (!M) continue;
    SaveThemeIfNeeded();
    TThemeUndoStep Step(this, RevertName, RevertCaption);
    TkvUpdateBatch ElementBatch(E);
    TLogging<TkvSlideElement> ElementLog(E);
    // The resource is dropped whether or not the override flag is set.
    RemovePainterResource(E, eptBackground);
    ClearOverride(E, mofBackground);
    E->ResetStyleProperties(u"Background");
    if (FillSection == fsBackground) {
      RemovePainterResource(E, eptForeground);
      ClearOverride(E, mofForeground);
      E->ResetStyleProperties(u"Foreground");
      E->ResetStyleProperties(u"Element");
    }
    // Takes the master's resources only after E's own are gone.
    E->AssignResources(M, {patFromMaster});
    E->Changed();
  }
  // Runs even if no element matched, and can widen a partial reset into a reset of the whole
  // slide.
  RestoreThemeIfNotModifed();
}

void TkvSlide::ResetSections(const std::vector<String>& Section, bool SelectedOnly) {
  TThemeFrame Frame(this);
  TThemeUndoStep Step(this, RevertName, RevertCaption);
  if (FMasterSlide)
    for (const String& Name : Section)
      if (IsSlideSection(Name)) ResetStyleProperties(Name);
  for (TkvSlideElement* E : AllElements(this)) {
    if (SelectedOnly && (!CountsAsSelected(E) || E->StaticElement())) continue;
    // An element without a separate master is still reset if it came from the theme.
    if (!TargetOf(E, 2) && !E->IsFromTheme()) continue;
    for (const String& Name : Section) {
      if (IsSlideSection(Name)) continue;
      TLogging<TkvSlideElement> ElementLog(E);
      E->ResetStyleProperties(Name);
      if (Name == u"Background") E->BackgroundPainter()->VolumeChanged();
      if (Name == u"Foreground") E->ForegroundPainter()->VolumeChanged();
    }
  }
  RestoreThemeIfNotModifed();
  StyleChanged();
}

void TkvSlide::ResetThemeChanged() {
  TThemeFrame Frame(this);
  TThemeUndoStep Step(this, u"sl-reset-theme-changed", u"(reset theme changed slide)");
  for (TkvSlideElement* E : AllElements(this)) {
    TkvUpdateBatch ElementBatch(E);
    TLogging<TkvSlideElement> ElementLog(E);
    // Dropped for every element, with or without a master.
    ClearOverride(E, mofDims);
    if (TkvSlideElement* M = TargetOf(E, 0)) {
      E->ResetHidden();
      if (E->UID() == u"BACKGROUND" || E->UID() == u"AUDIO") {
        struct TPart {
          TkvMasterOverrideFlag Flag;
          TkvElementPainterType PainterType;
          const char16_t* Section;
        };
        for (const TPart& Part :
             {TPart{mofBackground, eptBackground, u"Background"}, TPart{mofForeground, eptForeground, u"Foreground"},
              TPart{mofShape, eptShape, u"Shape"}}) {
          // An override stays if the master's painter has no resource to show in its place.
          if (!E->IsMasterOverride(Part.Flag) || !PainterOf(M, Part.PainterType)->Resource()) continue;
          ClearOverride(E, Part.Flag);
          E->ResetStyleProperties(Part.Section);
        }
      }
    }
    E->Changed();
  }
  SlideMinMaxChanged();
}

bool TkvSlide::RestoreThemeIfNotModifed() {
  if (!ThemeEdited(this) || !FIsModifiedTheme) return false;
  // One shared bit is enough to keep the theme: a set level of 6 against level 2 gives 2 and
  // returns false, while 4 against 2 gives 0 and resets.
  if (GetSetLevels(0).SlideSetLevel & Level()) return false;
  // Returns at once when a reset is already running; the result is true either way.
  ResetSlide();
  return true;
}
