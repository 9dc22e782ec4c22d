/*
 * Implements one element of a slide: its identity, the link to its master element, its styles, its
 * painters, and its focus, input and undo handling. A style read goes through a revision-stamped
 * cache to the element's own properties, then up the master chain, then to the global theme or the
 * defaults. A style write logs an undo action, normally stores just what differs from the
 * inherited value, and notifies the slide and the child elements. The prepare pass lets the
 * painters prepare first and then rebuilds the derived textures whose inputs changed. Undo and
 * redo replay logged actions by their kind name.
 */
#include "LM.Presentations.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "KV.BitmapGradient.h"
#include "KV.Utils.h"
#include "LM.PresentationsDefaults.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementGradient.h"
#include "LM.SlideElementShape.h"
#include "System.SysUtils.h"

namespace {

// The shape data a shape painter holds; nil without.
TkvShapeResourceData* ShapeDataOf(TkvElementPainter* Painter) {
  return Painter != nullptr ? dynamic_cast<TkvShapeResourceData*>(Painter->ResourceData()) : nullptr;
}

// The order is the ordinal order of TkvMasterOverrideFlag, because the override methods index this
// table by the flag. The names are also the keys stored in the "Overrides" section, so renaming
// one would orphan overrides already held in style sets. A new flag needs its name here at the
// same position, and the key list in IsMasterOverride has to grow with it.
constexpr const char16_t* MasterOverrideNames[] = {u"mofDims",       u"mofBackground", u"mofForeground",
                                                   u"mofLayerOrder", u"mofText",       u"mofShape"};

}  // namespace

// A new element gets a fresh GUID as its uid and has no painters until CreatePainters runs.
// FLastMessageAlert starts out equal to FNoMessageAlert, a GUID made for this element alone.
TkvSlideElement::TkvSlideElement(TkvSlideElementList* aOwner)
    : FOwner(aOwner),
      FNoMessageAlert(TGUID::NewGuid()),
      FLastMessageAlert(FNoMessageAlert),
      FUndoLog(this, UndoLogState(), CreateSlideElementUndoAction, u"se-undo-action", true) {
  FStyleProperties = std::make_unique<TkvPropertySet>();
  // Every change of the styles spoils the resolved values that the elements keep.
  FStyleProperties->SetWatched(true);
  SetUID(NewGUIDString());
}

// The flag comes first because the undo log is told of it on each request and SetMasterElement
// skips the log entry on the master. The element then leaves its slide and its master while its
// painters and styles still exist, since the detaching steps may still use them.
TkvSlideElement::~TkvSlideElement() {
  FDestroying = true;
  PrepareForDestroy();
  SetMasterElement(nullptr);
  // No child keeps pointing at a freed master; nothing is logged for a link to a freed element.
  for (TkvSlideElement* Child : FChildElements)
    if (Child->FMasterElement == this) Child->FMasterElement = nullptr;
  FChildElements.clear();
  // Other elements may have cached style values that were resolved through this one. Noting a
  // change makes those cache entries stale, so that no value survives from a link that is gone.
  TkvWatchedRevision::Note();
  // The painters let their data go (and free their own resources) before the styles go.
  FShapePainter.reset();
  FForegroundPainter.reset();
  FBackgroundPainter.reset();
  FStyleProperties.reset();
}

void TkvSlideElement::BeginPrepareHold() { FPrepareHold.Begin(); }

// If a delete arrived while the hold was open, it is carried out here. The caller must therefore
// not touch the element after this call unless it knows that no delete was deferred.
void TkvSlideElement::EndPrepareHold() {
  if (FPrepareHold.End()) DestroyWholeObject(this);
}

// A destroying delete: the delete expression does not run the destructor itself but hands over the
// intact object. That is what allows the deletion to be put off, since during a prepare hold the
// element stays fully alive and EndPrepareHold destroys it later.
void TkvSlideElement::operator delete(TkvSlideElement* Element, std::destroying_delete_t) {
  if (!Element->FPrepareHold.DeferFree()) DestroyWholeObject(Element);
}

// Each painter learns its type right after construction. PainterOfType maps the numbers 0, 1 and
// anything else to background, foreground and shape, so the undo records that carry such a number
// rely on the same three roles.
void TkvSlideElement::CreatePainters() {
  FBackgroundPainter = std::make_unique<TkvElementPainter>(this);
  FBackgroundPainter->SetPainterType(eptBackground);
  FForegroundPainter = std::make_unique<TkvElementPainter>(this);
  FForegroundPainter->SetPainterType(eptForeground);
  FShapePainter = std::make_unique<TkvElementPainter>(this);
  FShapePainter->SetPainterType(eptShape);
}

// The element's count and those of its painters move together under one lock, so a release on
// another thread cannot slip in between. Each call must be matched by one ReleaseResourceData.
void TkvSlideElement::AquireResourceData() {
  std::lock_guard<TkvCriticalSection> L(*FAquireLock);
  ++FAquireCount;
  for (TkvElementPainter* P : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (P != nullptr) P->Aquire();
}

void TkvSlideElement::ReleaseResourceData() {
  std::lock_guard<TkvCriticalSection> L(*FAquireLock);
  for (TkvElementPainter* P : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (P != nullptr) P->Release();
  // True just for the release that takes the count from 1 to 0. With a count of 3 the result is 2
  // and the textures stay; with 1 it is 0, so the derived textures go and the next prepare pass
  // has to build them again. Clearing FPrepared is needed, as PreparePainters would otherwise
  // return early without textures.
  if (FAquireCount-- == 1) {
    DropDerivedTextures();
    FPrepared = false;
  }
}

// Reads under the same lock as the two methods that change the count, so a caller sees a value
// from before or after a change and not from its middle.
int32_t TkvSlideElement::AquireCount() {
  std::lock_guard<TkvCriticalSection> L(*FAquireLock);
  return FAquireCount;
}

void TkvSlideElement::SetInternalMute(bool Value) {
  // An unchanged value ends here, so the painters hear of a volume change only when the mute state
  // really flips.
  if (Value == FInternalMute) return;
  FInternalMute = Value;
  VolumeChanged();
}

void TkvSlideElement::VolumeChanged() {
  for (TkvElementPainter* P : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (P != nullptr) P->VolumeChanged();
}

// The painter's call stands on the left of the ||, so it runs even when an earlier painter already
// gave true. Swapping the operands would short-circuit and leave the later painters without their
// update.
bool TkvSlideElement::UpdateRepeating() {
  bool Result = false;
  for (TkvElementPainter* P : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (P != nullptr) Result = P->UpdateRepeating() || Result;
  return Result;
}

// Tells whether the element can be painted now. A hidden element counts as ready without a look at
// its painters, except for the web, PowerPoint and build-video kinds and the uid "POWERPOINT",
// which have to be really prepared even while hidden. For the rest both the element's own flag and
// each existing painter must agree.
bool TkvSlideElement::Prepared() {
  if (Hidden() && FElementType != etWeb && FElementType != etBuildVideoControl && FElementType != etPowerPoint &&
      Fuid != u"POWERPOINT")
    return true;
  if (!FPrepared) return false;
  for (TkvElementPainter* P : {FShapePainter.get(), FBackgroundPainter.get(), FForegroundPainter.get()})
    if (P != nullptr && !P->Prepared()) return false;
  return true;
}

namespace {

// The painter has a resource and an opacity, and a colour resource a colour that is not 0.
bool PainterShows(TkvElementPainter* Painter) {
  if (Painter == nullptr) return false;
  TkvShowResource* R = Painter->Resource();
  if (R == nullptr || Painter->Opacity() == 0) return false;
  // A colour of 0 has no alpha and no colour, so such a resource counts as showing nothing. A
  // resource that claims the colour type but is not a TkvColorResource falls through and counts as
  // showing.
  if (R->ResourceType() == rtColor)
    if (auto* C = dynamic_cast<TkvColorResource*>(R)) return C->Color() != 0;
  return true;
}

}  // namespace

bool TkvSlideElement::AnyPainterHasResource() const {
  for (TkvElementPainter* P : {BackgroundPainter(), ForegroundPainter(), ShapePainter()})
    if (P && P->Resource()) return true;
  return false;
}

// The element's own opacity is weighed for the background only; the foreground is judged by its
// painter's resource and opacity alone. The shape painter has no say in the answer.
bool TkvSlideElement::IsShowing() const {
  if (Opacity() != 0 && PainterShows(FBackgroundPainter.get())) return true;
  return PainterShows(FForegroundPainter.get());
}

// Gathers, over the listed sections, the level bits of the slides on which each was changed, and
// asks whether this slide's own bits are among them. With Own = 2, gathered levels of 5 give 5 & 2
// = 0, so the text is still default here although other levels changed it; 6 & 2 = 2 means it was
// changed on this slide. Without a slide, level 1 stands in.
bool TkvSlideElement::IsDefaultText() const {
  int32_t Levels = 0;
  for (const char16_t* Section : {u"Element", u"Background", u"Foreground", u"Border", u"Shadow", u"Reflection",
                                  u"Text_Format", u"Text_Margins", u"Text_Layout", u"Text"})
    Levels |= GetStylePropertySetLevel(Section).AsInteger();
  if (Levels == 0) return true;
  TkvSlide* S = Slide();
  const int32_t Own = S != nullptr ? S->Level() : 1;
  return (Levels & Own) != Own;
}

// Detaches the element from everything that reaches it through its slide. The order matters: the
// controller and the slide are found through FOwner, so the pointer is cleared only after the
// animation, the caret and the slide have let go.
void TkvSlideElement::PrepareForDestroy() {
  // An alert that leaves mid-transition no longer keeps its controller animating.
  StopMessageAnimation();
  // The caret does not stay with an element that leaves its slide (freed, or kept by an undo
  // action that may be freed later).
  if (TkvShowControllerBase* SC = ShowController(); SC && SC->CaretElement() == this) SC->SetCaretElement(nullptr);
  if (TkvSlide* S = Slide()) S->RemoveElement(this);
  FOwner = nullptr;
  // Without an owner the element no longer resolves to a slide or theme, so style values cached
  // before this moment must not be served again.
  TkvWatchedRevision::Note();
}

// ---------------------------------------------------------------------------------------------
// Links and identity
// ---------------------------------------------------------------------------------------------

TkvSlide* TkvSlideElement::Slide() const { return FOwner ? FOwner->FSlide : nullptr; }

// The lookups below follow one chain: owner list, slide, presentation, then controller, renderer,
// context or DPI helper. A gap at any link gives null, which is the normal state of an element
// kept by an undo action, so callers have to test the result.
TkvPresentation* TkvSlideElement::Presentation() const {
  TkvSlide* S = Slide();
  return S ? S->Presentation() : nullptr;
}

TkvShowControllerBase* TkvSlideElement::ShowController() const {
  TkvPresentation* P = Presentation();
  return P ? P->ShowController() : nullptr;
}

TkvPresentationsRendererBase* TkvSlideElement::Renderer() const {
  TkvPresentation* P = Presentation();
  return P ? P->Renderer() : nullptr;
}

Ref<IkvContext> TkvSlideElement::Context() const {
  TkvPresentation* P = Presentation();
  return P ? P->Context() : nullptr;
}

Ref<IkvDPIHelper> TkvSlideElement::DPIHelper() const {
  TkvPresentation* P = Presentation();
  return P ? P->DPIHelper() : nullptr;
}

// The theme index and layout bit are derived from the uid and kept, so they must be renewed here
// whenever it changes. The uids "BACKGROUND" and "AUDIO" also carry a place in the owner list: the
// old place is given up before the new one is taken. An element without an owner just changes its
// name.
void TkvSlideElement::SetUID(const String& Value) {
  if (Value == Fuid) return;
  const String Old = Fuid;
  Fuid = Value;
  FThemeTypeIndex = IndexOfThemeElement(Value);
  FLayoutFlag = ThemeElementBit(Value);
  TkvWatchedRevision::Note();
  if (!FOwner) return;
  // The element already bears the new uid: only other elements of the old one go.
  if (Old == u"BACKGROUND")
    FOwner->SetBackground(nullptr, false);
  else if (Old == u"AUDIO")
    FOwner->SetBackground(nullptr, true);
  if (Value == u"BACKGROUND")
    FOwner->SetBackground(this, false);
  else if (Value == u"AUDIO")
    FOwner->SetBackground(this, true);
}

// The theme table wins over the stored type, and the stored type over a guess from the element
// kind. An element whose uid has no table entry and whose FElementStyleType is estNone reads as
// estText when it is a text, shape or comment element, and as estNone otherwise.
TkvSlideElementStyleType TkvSlideElement::ElementStyleType() const {
  if (FThemeTypeIndex >= 0 && FThemeTypeIndex < ThemeElementCount) {
    TkvSlideElementStyleType T = ThemeElements()[static_cast<size_t>(FThemeTypeIndex)].ElementStyleType;
    if (T != estNone) return T;
  }
  if (FElementStyleType != estNone) return FElementStyleType;
  return FElementType == etText || FElementType == etShape || FElementType == etComment ? estText : estNone;
}

// Writes the raw rectangle and nothing else: no rounding, undo record, override flag or
// notification. Callers add what they need, as SetPosition does around it and LogPositionLow does
// before it.
void TkvSlideElement::SetPositionLow(float AX, float AY, float AWidth, float AHeight) {
  FX = AX;
  FY = AY;
  FWidth = AWidth;
  FHeight = AHeight;
}

// An override exists when its key is present in the "Overrides" section, whatever value it holds.
// An ordinal beyond the table is answered with false, which keeps the key array from being read
// out of range.
bool TkvSlideElement::IsMasterOverride(TkvMasterOverrideFlag Flag) const {
  const auto Ordinal = static_cast<size_t>(Flag);
  if (Ordinal >= std::size(MasterOverrideNames)) return false;
  // Asked for every painter's resource on every prepare pass: the keys are made once.
  static const String Section = u"Overrides";
  static const String Keys[] = {MasterOverrideNames[0], MasterOverrideNames[1], MasterOverrideNames[2],
                                MasterOverrideNames[3], MasterOverrideNames[4], MasterOverrideNames[5]};
  return FStyleProperties->Contains(Section, Keys[Ordinal]);
}

// ---------------------------------------------------------------------------------------------
// Preparation state and change notification
// ---------------------------------------------------------------------------------------------

void TkvSlideElement::SetPreparedTree(bool Value) { FPrepared = Value; }

void TkvSlideElement::UnPrepared() {
  // When DoUpdateAction refuses, the notification is not acted on now; ProcessUpdateFlags handles
  // the gathered flags later. The other notification methods open with the same test.
  if (!DoUpdateAction(eufUnPrepared)) return;
  TkvUpdateBatch U(ShowController());
  FPrepared = false;
  if (TkvSlide* S = Slide()) S->ThumbnailChanged();
}

// Drops both change marks from the whole style set, nested sections included. The slide's lock,
// when there is a slide, covers the two removals so that a reader under the same lock does not
// find one mark gone and the other still there.
void TkvSlideElement::ClearChangedFlag() {
  TkvSlide* S = Slide();
  if (S) S->Lock();
  FStyleProperties->RemoveRecursive(u"@changed");
  FStyleProperties->RemoveRecursive(u"@mofChanged");
  if (S) S->UnLock();
}

// Acts on the flags gathered during an update batch, strongest first. An element that gathered
// both eufInvalidatePrepared and eufChanged runs InvalidatePrepared alone, because that already
// clears FPrepared and tells the slide; a gathered eufUnPrepared falls away in the same manner
// when Changed runs.
void TkvSlideElement::ProcessUpdateFlags(uint32_t Flags) {
  // The change checks that waited for the batch, the last first.
  if (Flags & eufCheckForChange)
    while (!FCheckForChangeSections.empty()) {
      // CheckForChange finds this section in the list and erases it, which is what brings the loop
      // to its end. A reference to back() would dangle at that point.
      const String Section = FCheckForChangeSections.back();  // a copy: the check erases the entry
      CheckForChange(Section);
    }
  // What an acted notification covers goes from the gathered flags, as it would outside a batch:
  // new dims cover a change, a change covers an un-prepare.
  if (Flags & eufInvalidatePrepared) {
    InvalidatePrepared();
    Flags &= ~eufChanged;
  }
  if (Flags & eufUpdateChildElements) UpdateChildElements();
  if (Flags & eufChanged) {
    Changed();
    Flags &= ~eufUnPrepared;
  }
  if (Flags & eufUnPrepared) UnPrepared();
  if (Flags & eufInvalidate1) Invalidate1();
}

// Announces that the look of the element changed. It clears the prepared state, tells the slide
// and passes the change down to the elements that have this one as master, since they may show
// inherited values. The decision and the removal of the covered flag happen under one lock so that
// the flags cannot change in between.
void TkvSlideElement::Changed() {
  TkvBeginEndObject::Lock();
  const bool Act = DoUpdateAction(eufChanged);
  // A change covers an un-prepare.
  if (Act) RemoveUpdateFlag(eufUnPrepared);
  TkvBeginEndObject::UnLock();
  if (!Act) return;
  // An element that rests in an undo action is not on display: it is marked for a new prepare, but
  // neither slide nor children are told.
  if (FOwnedByUndoAction) {
    FPrepared = false;
    return;
  }
  TkvUpdateBatch U(ShowController());
  FPrepared = false;
  if (TkvSlide* S = Slide()) S->Changed();
  // A copy: a child's notification may relink it.
  const std::vector<TkvSlideElement*> Children = FChildElements;
  for (TkvSlideElement* Child : Children) Child->Changed();
}

// The notification for a new rectangle. It goes down the master links like Changed, but skips a
// child that has its own mofDims override, because that child does not move with this element. The
// slide hears of it as a change in its element list.
void TkvSlideElement::InvalidatePrepared() {
  TkvBeginEndObject::Lock();
  const bool Act = DoUpdateAction(eufInvalidatePrepared);
  if (Act) RemoveUpdateFlag(eufChanged);
  TkvBeginEndObject::UnLock();
  if (!Act) return;
  FPrepared = false;
  // The children that follow this element's dims follow their change.
  const std::vector<TkvSlideElement*> Children = FChildElements;
  for (TkvSlideElement* Child : Children)
    if (!Child->IsMasterOverride(mofDims)) Child->InvalidatePrepared();
  if (TkvSlide* S = Slide()) S->ElementListChanged(false);
}

void TkvSlideElement::Invalidate1() {
  if (!DoUpdateAction(eufInvalidate1)) return;
  if (TkvSlide* S = Slide()) S->Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Undo
// ---------------------------------------------------------------------------------------------

bool TkvSlideElement::BeginLoggingUndoAction(bool Extend, const String& Name, const String& Caption) {
  // FDestroying goes along with this request and with NewUndoAction, so the log can refuse an
  // element that is on its way out. A Begin must be paired with EndLoggingUndoAction on the
  // exception path too, which is why callers wrap the work in try and catch.
  return FUndoLog.Begin(FDestroying, Extend, Name, Caption);
}

void TkvSlideElement::EndLoggingUndoAction() { FUndoLog.End(); }

Ref<IkvUndoActionPropSet> TkvSlideElement::NewUndoAction(const String& Name, const String& Caption) {
  return FUndoLog.NewAction(FDestroying, Name, Caption);
}

// Accepts an action only when it carries this element's undo object id and is of the slide element
// kind. Anything else throws, so UndoRedoStep can rely on the property set and dictionaries it
// reads.
Ref<IkvUndoActionPropSet> TkvSlideElement::CheckUndoAction(const Ref<IkvUndoAction>& Action) {
  if (Action && Action->UndoObjectID() == UndoObjectID() && IsSlideElementUndoAction(Action))
    return Ref<IkvUndoActionPropSet>(dynamic_cast<IkvUndoActionPropSet*>(Action.get()));
  throw Exception(u"Incorrect undo object");
}

// ---------------------------------------------------------------------------------------------
// Master element resolution
// ---------------------------------------------------------------------------------------------

namespace {

constexpr const char16_t* RevisionKey = u"$revision$";

// Revision mode: the key "$revision$" in any case (compared with a string made once, as every
// read asks).
bool IsRevisionKey(const String& FieldName) {
  // The lengths are compared first, which rejects nearly every ordinary field name without the
  // slower comparison that ignores case.
  static const String Key = RevisionKey;
  return FieldName.size() == Key.size() && SameText(FieldName, Key);
}

// The six style roles that identify a theme element across slides.
bool IsRoleStyleType(TkvSlideElementStyleType T) { return T >= estPresentation && T <= estCopyright; }

// Two elements match by role only when the type is one of the six. Two plain estText elements
// share a type but no role, so for them FollowsChain has nothing but the uid to go by.
bool RoleMatched(const TkvSlideElement* A, const TkvSlideElement* B) {
  return IsRoleStyleType(A->ElementStyleType()) && A->ElementStyleType() == B->ElementStyleType();
}

// The master chain is followed while the master has the element's uid or its theme role.
bool FollowsChain(const TkvSlideElement* E, const TkvSlideElement* M) {
  return M->UID() == E->UID() || RoleMatched(E, M);
}

// The global theme's slide that holds an element of the style type. Kept as strings made
// once: every theme-step read looks one up.
const String& ThemeSlideUIDForStyleType(TkvSlideElementStyleType T) {
  static const String Presentation = u"PRESENTATION", Song = u"SONG", Scripture = u"SCRIPTURE", Master = u"MASTER";
  // Types outside the listed ones, estNone included, land on "MASTER". ThemeCounterpart uses that
  // by passing estNone to obtain the master slide's uid.
  switch (T) {
    case estPresentation:
    case estTitle:
    case estSubTitle: return Presentation;
    case estSong:
    case estCopyright: return Song;
    case estScripture: return Scripture;
    default: return Master;
  }
}

// The suffix sections of the global theme's text sections by style type.
const char16_t* SuffixForStyleType(TkvSlideElementStyleType T) {
  switch (T) {
    case estPresentation: return u"_Presentation";
    case estSong: return u"_Song";
    case estScripture: return u"_Scripture";
    case estTitle: return u"_Title";
    case estSubTitle: return u"_SubTitle";
    case estCopyright: return u"_Copyright";
    case estFoldBack: return u"_FoldBack_Target";
    case estFoldBackNextItem: return u"_FoldBack_NextItem";
    case estFoldBackClock: return u"_FoldBack_Clock";
    case estNurseryAlert: return u"_Nursery_Alert";
    case estMessageAlert: return u"_Message_Alert";
    case estFoldBackSI: return u"_FoldBack_SI";
    default: return nullptr;
  }
}

// Style types whose counterpart falls back to the theme slide's estDefault element.
bool FallsBackToDefaultElement(TkvSlideElementStyleType T) {
  switch (T) {
    case estText:
    case estPresentation:
    case estSong:
    case estScripture:
    case estTitle:
    case estSubTitle:
    case estCopyright:
    case estFoldBackNextItem:
    case estFoldBackClock:
    case estFoldBackSI: return true;
    default: return false;
  }
}

// Returns null both when the section is missing and when the name holds something other than a
// nested set, so callers need a single test and no type check. It creates nothing; EnsureSection
// is the variant that does.
TkvPropertySet* SectionSet(const TkvPropertySet& Props, const String& Section) {
  TkvPropertyValue* V = Props.Field(Section);
  return V && V->FieldType() == dtPropSet ? V->GetPropSet() : nullptr;
}

// The nested set of Section, made when missing; a value of another type under that name is
// replaced (style sets come from packages).
TkvPropertySet* EnsureSection(TkvPropertySet& Props, const String& Section) {
  TkvPropertyValue* V = Props.Field(Section);
  if (V && V->FieldType() != dtPropSet) Props.Remove(Section);
  return Props.Field(Section, true, dtPropSet)->GetPropSet();
}

// Stamps a section with a new revision number. PreparePainters compares these numbers with those
// of its last pass, so a section that changes without a stamp could leave an outdated border or
// shadow on screen.
void StoreNextRevision(TkvPropertySet& Props, const String& Section) {
  EnsureSection(Props, Section)->SetPropertyValue(RevisionKey, dtInt64, Variant(NextStyleRevision()));
}

// The section a master override stands for.
const char16_t* OverrideSection(TkvMasterOverrideFlag Flag) {
  // The rectangle and the layer order both live in "Element", so an override of either one marks
  // that section as changed.
  switch (Flag) {
    case mofDims:
    case mofLayerOrder: return u"Element";
    case mofBackground: return u"Background";
    case mofForeground: return u"Foreground";
    case mofText: return u"Text";
    case mofShape: return u"Shape";
  }
  return u"Element";
}

}  // namespace

// Reads a style value leniently: an unset value, or one that cannot be a boolean, counts as false.
// Style sets may hold values of an unexpected type, and a getter called during painting should not
// throw because of one.
bool AsBool(const Variant& V) {
  if (VarIsClear(V)) return false;
  try {
    return V.AsBoolean();
  } catch (const Exception&) {  // a value of another type, or a number out of range
    return false;
  }
}

// The integer counterpart of AsBool, with 0 for an unset value or one that does not convert. A
// missing opacity therefore reads as fully transparent, and a missing rotation as none.
int32_t AsInt(const Variant& V) {
  if (VarIsClear(V)) return 0;
  try {
    return V.AsInteger();
  } catch (const Exception&) {  // a value of another type, or a number out of range
    return 0;
  }
}

// Searches for the element that should serve as master, nearest place first. On the slide's master
// it tries the same uid, then for role types the same style type, then "CONTENT". Failing that,
// and only when that master itself hangs below the slide "MASTER", it looks on the theme's slide
// for the role and at last on the theme's master slide.
TkvSlideElement* TkvSlideElement::FindMasterElement() const {
  TkvSlide* S = Slide();
  TkvSlide* MS = S ? S->MasterSlide() : nullptr;
  if (!MS) return nullptr;
  const TkvSlideElementStyleType ST = ElementStyleType();
  const bool Role = IsRoleStyleType(ST);
  TkvSlideElement* Result = MS->FindElementByUID(Fuid);
  if (!Result && Role) {
    Result = MS->FindElementByStyleType(ST);
    if (!Result) Result = MS->FindElementByUID(u"CONTENT");
  }
  if (Result) return Result;
  TkvSlide* Top = MS->MasterSlide();
  if (!Top || Top->UID() != u"MASTER") return nullptr;
  TkvPresentation* Theme = Top->Presentation();
  if (!Theme) return nullptr;
  auto Search = [&](TkvSlide* On) -> TkvSlideElement* {
    if (!On) return nullptr;
    TkvSlideElement* E = On->FindElementByUID(Fuid);
    if (!E && Role) E = On->FindElementByStyleType(ST);
    return E;
  };
  // The slide for the role is tried before "MASTER", so a scripture element finds the counterpart
  // on "SCRIPTURE" first and falls back to the more general slide only when there is none.
  if (Role) Result = Search(Theme->FindSlideByUID(ThemeSlideUIDForStyleType(ST)));
  if (Result) return Result;
  TkvSlide* Master = Theme->FindSlideByUID(u"MASTER");
  if (!Master) return nullptr;
  Result = Search(Master);
  // The last resort is "CONTENT" on the theme's master slide, for role and non-role elements
  // alike. The result may still be null when that element does not exist.
  return Result ? Result : Master->FindElementByUID(u"CONTENT");
}

// Decides whether the linked master counts for a given scope. Scope 0 accepts a master on the
// slide's direct master slide, 1 accepts one in the same presentation as that slide, and 2 accepts
// the link as it is; other scopes give the element itself. With ByUID, a master that matches
// neither by uid nor by role is turned down in favour of the element itself.
TkvSlideElement* TkvSlideElement::ResolveMasterElement(int32_t Scope, bool ByUID) const {
  auto* Self = const_cast<TkvSlideElement*>(this);
  if (!FMasterElement) return Self;
  TkvSlideElement* Candidate = Self;
  if (Scope == 2) {
    Candidate = FMasterElement;
  } else if (Scope == 0 || Scope == 1) {
    TkvSlide* S = Slide();
    TkvSlide* MS = S ? S->MasterSlide() : nullptr;
    // For scopes 0 and 1 a linked element whose slide has no master slide gives null rather than
    // the element, so callers must handle three outcomes: the master, the element itself and
    // nothing.
    if (!MS) return nullptr;
    if (Scope == 0 ? FMasterElement->Slide() == MS
                   : FMasterElement->Presentation() != nullptr && FMasterElement->Presentation() == MS->Presentation())
      Candidate = FMasterElement;
  }
  if (Candidate == Self || !ByUID) return Candidate;
  return FollowsChain(this, Candidate) ? Candidate : Self;
}

// Finds the element that a theme-based one is compared with and reset to. In the theme editor that
// is its namesake in the blank theme for the presentation type; elsewhere it is the one on the
// slide's backup. If neither has the uid and the slide sits directly below "MASTER", the namesake
// on the presentation's own master slide is used.
TkvSlideElement* TkvSlideElement::FindThemeSourceElement() const {
  TkvSlide* S = Slide();
  TkvPresentation* P = S ? S->Presentation() : nullptr;
  if (!P) return nullptr;
  TkvSlide* Source = nullptr;
  if (P->IsThemeEditor()) {
    if (TkvPresentation* Blank = BlankThemeForPresentationType(P->PresentationType()))
      Source = Blank->FindSlideByUID(S->UID());
  } else {
    Source = S->FindBackupSlide();
  }
  TkvSlideElement* Result = Source ? Source->FindElementByUID(Fuid) : nullptr;
  if (!Result && S->MasterSlide() && S->MasterSlide()->UID() == u"MASTER")
    if (TkvSlide* Master = P->FindSlideByUID(u"MASTER")) Result = Master->FindElementByUID(Fuid);
  return Result;
}

// On an unmodified slide of a theme the answer is true without a search. In a normal presentation,
// or on a modified theme slide, the element counts as coming from the theme only if a source
// element can be found for it.
bool TkvSlideElement::IsFromTheme() const {
  TkvSlide* S = Slide();
  TkvPresentation* P = S ? S->Presentation() : nullptr;
  if (!(P && P->IsTheme()) || (S && S->IsModifiedTheme())) return FindThemeSourceElement() != nullptr;
  return true;
}

// Maps a list level to the number of a template style, with 0 for a level the type has no style
// for. A presentation element gives 302 for level 0 and 309 for level 7, while level 8 gives 0. A
// song has just two, 101 and 102.
int32_t TkvSlideElement::TextStyleForLevel(int32_t Level) const {
  switch (ElementStyleType()) {
    case estPresentation: return Level >= 0 && Level <= 7 ? 302 + Level : 0;
    case estSong: return Level == 0 ? 101 : Level == 1 ? 102 : 0;
    case estScripture: return Level >= 0 && Level <= 2 ? 201 + Level : 0;
    case estTitle: return Level == 0 ? 300 : 0;
    case estSubTitle: return Level == 0 ? 301 : 0;
    case estCopyright: return Level == 0 ? 103 : 0;
    case estFoldBackNextItem: return Level == 0 ? 400 : 0;
    case estFoldBackClock: return Level == 0 ? 401 : 0;
    case estFoldBackSI: return Level == 0 ? 402 : 0;
    case estNurseryAlert: return Level == 0 ? 500 : 0;
    case estMessageAlert: return Level == 0 ? 600 : 0;
    default: return 0;
  }
}

// Corrects a paragraph's template style to one that belongs to this theme element. For
// presentations the list level decides: level 3 gives 305, and level 0 or 9 gives 302. For songs
// 102 is kept and everything else becomes 101. Elements that are not of a theme type keep the
// style they came with.
int32_t TkvSlideElement::ResolveTemplateStyle(int32_t ListLevel, int32_t ParaStyle, int32_t TemplateStyle) const {
  if (!IsThemeType()) return TemplateStyle;
  switch (ElementStyleType()) {
    case estPresentation: return ListLevel >= 1 && ListLevel <= 7 ? 302 + ListLevel : 302;
    case estSong: return ParaStyle == 102 ? 102 : 101;
    case estScripture:
      if (ParaStyle == 202) return 202;
      return TemplateStyle == 201 || TemplateStyle == 203 ? TemplateStyle : 201;
    case estTitle: return 300;
    case estSubTitle: return 301;
    case estCopyright: return 103;
    case estFoldBackNextItem: return 400;
    case estFoldBackClock: return 401;
    case estFoldBackSI: return 402;
    case estNurseryAlert: return 500;
    case estMessageAlert: return 600;
    default: return TemplateStyle;
  }
}

// ---------------------------------------------------------------------------------------------
// Master overrides and the master link
// ---------------------------------------------------------------------------------------------

TkvMasterOverrides TkvSlideElement::MasterOverrides() const {
  TkvMasterOverrides Result;
  for (size_t I = 0; I < std::size(MasterOverrideNames); ++I)
    if (IsMasterOverride(static_cast<TkvMasterOverrideFlag>(I))) Result.Include(static_cast<TkvMasterOverrideFlag>(I));
  return Result;
}

// Replaces the whole override set, so flags missing from Value are removed. The undo action
// carries a copy of the section before and after; when the section did not exist, the copy stays
// empty, and restoring it restores the absence of overrides.
void TkvSlideElement::SetMasterOverrides(TkvMasterOverrides Value) {
  Ref<IkvUndoActionPropSet> A = NewUndoAction(u"se-setmasteroverride", u"Element Set Master Override");
  auto Snapshot = [this](const Ref<IkvUndoActionPropSet>& Action, const String& Key) {
    TkvPropertySet* Target = Action->PropSet()->Field(Key, true, dtPropSet)->GetPropSet();
    if (TkvPropertySet* O = SectionSet(*FStyleProperties, u"Overrides")) Target->Assign(O);
  };
  if (A) Snapshot(A, u"se-ma-before");
  // A section that already holds exactly these keys, each true, stays as it is: rewriting it
  // would spoil every element's resolved styles at each step of a drag.
  auto Holds = [this, &Value] {
    TkvPropertySet* O = SectionSet(*FStyleProperties, u"Overrides");
    if (!O) return false;
    size_t Wanted = 0;
    for (size_t I = 0; I < std::size(MasterOverrideNames); ++I) {
      if (!Value.Contains(static_cast<TkvMasterOverrideFlag>(I))) continue;
      ++Wanted;
      TkvPropertyValue* V = O->Field(MasterOverrideNames[I]);
      if (!V || V->FieldType() != dtBoolean || V->IsNull() || !V->AsBoolean()) return false;
    }
    // The count check catches keys that are present but not wanted. If Value asks for mofDims
    // alone and the section holds mofDims and mofText, Wanted is 1 against a size of 2, and the
    // section is rewritten.
    return O->Dictionary().size() == Wanted;
  };
  if (Holds()) {
    if (A) Snapshot(A, u"se-ma-after");
    return;
  }
  FStyleProperties->Remove(u"Overrides");
  for (size_t I = 0; I < std::size(MasterOverrideNames); ++I)
    if (Value.Contains(static_cast<TkvMasterOverrideFlag>(I)))
      FStyleProperties->Field(u"Overrides", MasterOverrideNames[I], true, dtBoolean)->SetAsVariant(Variant(true));
  if (A) Snapshot(A, u"se-ma-after");
}

// Adds one flag to those already set and marks the section it stands for as changed by the user.
// While a presentation loads, the mark is left out, because the overrides then come from the file
// and not from an edit. An unknown flag still passes through SetMasterOverrides but adds nothing.
void TkvSlideElement::AddMasterOverride(TkvMasterOverrideFlag Flag, bool ForceLogging) {
  if (ForceLogging)
    BeginLoggingUndoAction(IsCurrentUndoSequence(u"se-setmasteroverride"), u"se-setmasteroverride",
                           u"Element Set Master Override");
  try {
    TkvPresentation* P = Presentation();
    const bool Loading = P && P->Loading();
    TkvMasterOverrides Value = MasterOverrides();
    const bool Known = static_cast<size_t>(Flag) < std::size(MasterOverrideNames);
    if (Known) Value.Include(Flag);
    SetMasterOverrides(Value);
    if (Known && !Loading) ForceSectionChanged(OverrideSection(Flag));
  } catch (...) {
    if (ForceLogging) EndLoggingUndoAction();
    throw;
  }
  if (ForceLogging) EndLoggingUndoAction();
}

// Collects the overrides of the element and of the masters above it. Each link is judged against
// the element directly below it, so the walk stops at the first master that shares neither uid nor
// role with its immediate child.
TkvMasterOverrides TkvSlideElement::ResolvedMasterOverrides() const {
  TkvMasterOverrides Result;
  const TkvSlideElement* E = this;
  while (E) {
    Result += E->MasterOverrides();
    const TkvSlideElement* M = E->FMasterElement;
    E = M && M != E && FollowsChain(E, M) ? M : nullptr;
  }
  return Result;
}

// Marks a section as changed whatever its content. The "@mofChanged" mark is the lasting one:
// CheckForChange sees it and keeps "@changed" even when the section is empty. Both marks are
// recorded before and after the change, since UndoRedoStep uses the first record for undo and the
// second for redo.
void TkvSlideElement::ForceSectionChanged(const String& Section) {
  auto Record = [this, &Section](bool Before) {
    Ref<IkvUndoActionPropSet> A = NewUndoAction(u"se-setchangedproperties", u"Element Set Changed Properties");
    if (!A) return;
    TkvPropertySet* S = SectionSet(*FStyleProperties, Section);
    A->PropSet()->SetPropertyValue(u"se-cp-field", dtStr, Variant(Section));
    A->PropSet()->SetPropertyValue(u"se-cp-before", dtBoolean, Variant(Before));
    A->PropSet()->SetPropertyValue(u"@changed", dtBoolean,
                                   Variant(S && AsBool(S->GetPropertyValue(u"@changed", Unassigned()))));
    A->PropSet()->SetPropertyValue(u"@mofChanged", dtBoolean,
                                   Variant(S && AsBool(S->GetPropertyValue(u"@mofChanged", Unassigned()))));
  };
  Record(true);
  TkvPropertySet* S = EnsureSection(*FStyleProperties, Section);
  S->SetPropertyValue(u"@changed", dtBoolean, Variant(true));
  S->SetPropertyValue(u"@mofChanged", dtBoolean, Variant(true));
  Record(false);
}

// Marks only the sections of flags that are both asked for and really overridden here. With own
// overrides mofText and mofDims and a request for mofText and mofShape, just "Text" is marked.
void TkvSlideElement::ForceChangedProperties(TkvMasterOverrides aForceSet) {
  const TkvMasterOverrides Own = MasterOverrides();
  for (size_t I = 0; I < std::size(MasterOverrideNames); ++I) {
    const auto Flag = static_cast<TkvMasterOverrideFlag>(I);
    if (Own.Contains(Flag) && aForceSet.Contains(Flag)) ForceSectionChanged(OverrideSection(Flag));
  }
}

// The entry is written to the log of the master, not to that of the child, so undoing it works on
// the master's child list. The child is kept as an object reference next to a boolean that tells
// whether it was removed or added.
void TkvSlideElement::LogChildAddOrRemove(TkvSlideElement* Child, bool Removed) {
  BeginLoggingUndoAction(false, u"se-child-add-or-remove", u"(add or remove child element from element)");
  try {
    if (Ref<IkvUndoActionPropSet> A =
            NewUndoAction(u"se-child-add-or-remove", u"(add or remove child element from element)")) {
      A->PropSet()->SetPropertyValue(u"element-removed", dtBoolean, Variant(Removed));
      A->ObjectRefDictionary()->AddOrSetValue(u"child-element", Child);
    }
  } catch (...) {
    EndLoggingUndoAction();
    throw;
  }
  EndLoggingUndoAction();
}

// Moves the element from one master to another in two logged halves: it first leaves the old
// master's child list and then enters the new one's. The link and the list must agree at the end,
// as notifications run down the list and style reads run up the link.
void TkvSlideElement::SetMasterElement(TkvSlideElement* Value) {
  if (Value == FMasterElement) return;
  if (TkvSlideElement* M = FMasterElement) {
    if (!FDestroying) M->LogChildAddOrRemove(this, true);
    auto It = std::find(M->FChildElements.begin(), M->FChildElements.end(), this);
    if (It != M->FChildElements.end()) M->FChildElements.erase(It);
    // The guard leaves the link alone if the work above has already pointed it elsewhere.
    if (FMasterElement == M) FMasterElement = nullptr;
    TkvWatchedRevision::Note();
  }
  // An element is not linked to itself. By this point the old link is gone, so such a request
  // leaves the element without a master.
  if (Value == this) return;
  BeginLoggingUndoAction(false, u"se-set-master-element-low", u"(set master element low)");
  try {
    if (Ref<IkvUndoActionPropSet> A = NewUndoAction(u"se-set-master-element-low", u"(set master element low)")) {
      // The old link was cleared above, so this entry normally holds null. Undo plays the records
      // backwards: this one sets the link to null, and then the removal record on the old master
      // links the child to it again.
      A->ObjectRefDictionary()->AddOrSetValue(u"old-master-element", FMasterElement);
      A->ObjectRefDictionary()->AddOrSetValue(u"new-master-element", Value);
    }
    FMasterElement = Value;
    TkvWatchedRevision::Note();
  } catch (...) {
    EndLoggingUndoAction();
    throw;
  }
  EndLoggingUndoAction();
  if (TkvSlideElement* M = FMasterElement) {
    M->LogChildAddOrRemove(this, false);
    // The search keeps the child from appearing twice in the list, which would send it each
    // notification twice.
    if (std::find(M->FChildElements.begin(), M->FChildElements.end(), this) == M->FChildElements.end())
      M->FChildElements.push_back(this);
  }
}

// ---------------------------------------------------------------------------------------------
// Style properties
// ---------------------------------------------------------------------------------------------

Variant TkvSlideElement::OwnAndMasterValue(const String& Section, const String& FieldName, bool RevisionMode) const {
  // Looks for a value on the element and then up the master chain, without the global theme. In
  // normal mode the first non-null value wins. In revision mode nothing stops early: the highest
  // revision along the chain is returned, starting from 1, so a change on a distant master also
  // raises the number that this element reports.
  int64_t R = 1;
  TkvPropertyValue* Own = FStyleProperties->Field(Section, FieldName);
  if (Own && !Own->IsNull()) {
    if (!RevisionMode) return Own->AsVariant();
    R = RevisionFromVariant(Own->AsVariant());
  }
  const TkvSlideElement* M = FMasterElement ? FMasterElement : this;
  const TkvSlideElementStyleType ST = ElementStyleType();
  // Reached when the element has no value of its own and its master is missing or of another style
  // type. In the global theme the text sections then have defaults per style type: for a song
  // element, "Text_Format" is looked up as "Text_Format_Song". A missing entry there lets the
  // search go on to the master.
  if (!RevisionMode && (M == this || M->ElementStyleType() != ST)) {
    TkvPresentation* P = Presentation();
    const char16_t* Suffix = SuffixForStyleType(ST);
    if (Suffix && P && P->IsGlobal() &&
        (SameText(Section, u"Text_Margins") || SameText(Section, u"Text_Format") ||
         SameText(Section, u"Text_Layout"))) {
      Variant V = PresentationDefaults().GetPropertyValue(Section + Suffix, FieldName, Unassigned());
      if (!VarIsClear(V)) return V;
    }
  }
  const bool IsHidden = Section == u"Element" && FieldName == u"Hidden";
  // Visibility is never inherited from a master element of another uid.
  if (IsHidden && M->Fuid != Fuid) M = this;
  if (M != this) {
    TkvSlide* S = Slide();
    // A visibility that would come from beyond the slide's own master slide is not read at all:
    // the element counts as hidden. A theme element that the direct master slide does not carry
    // thus stays out of sight until the element itself holds a "Hidden" value.
    if (IsHidden && S && S->MasterSlide() && M->Slide() != S->MasterSlide()) return Variant(true);
    Variant V = M->OwnAndMasterValue(Section, FieldName, RevisionMode);
    if (!RevisionMode) return V;
    R = std::max(R, RevisionFromVariant(V));
  }
  return RevisionMode ? Variant(R) : Variant();
}

// Finds the element of the global theme that supplies values the master chain lacks. It tries the
// theme slide for the style type and then its master slide, taking on each a role partner or, for
// text-like types, the estDefault element.
TkvSlideElement* TkvSlideElement::ThemeCounterpart(TkvPresentation* GlobalTheme) const {
  const TkvSlideElementStyleType ST = ElementStyleType();
  auto IsMasterOfThis = [this](const TkvSlideElement* C) {
    // Values of the masters were already asked on the way here, so a counterpart among them could
    // add nothing. The inner test ends the walk at an element that is its own master.
    for (const TkvSlideElement* M = FMasterElement; M; M = M->FMasterElement) {
      if (M == C) return true;
      if (M->FMasterElement == M) break;
    }
    return false;
  };
  auto Pick = [&](TkvSlide* On) -> TkvSlideElement* {
    if (!On) return nullptr;
    TkvSlideElement* C = IsRoleStyleType(ST) ? On->FindElementByStyleType(ST) : nullptr;
    if ((!C || C == this) && FallsBackToDefaultElement(ST)) C = On->FindElementByStyleType(estDefault);
    // The element itself is turned down too, because asking it for the same value would recurse
    // without end.
    if (!C || C == this || IsMasterOfThis(C)) return nullptr;
    return C;
  };
  const String& SlideUID = ThemeSlideUIDForStyleType(ST);
  const String& MasterUID = ThemeSlideUIDForStyleType(estNone);
  TkvSlideElement* C = Pick(GlobalTheme->FindSlideByUID(SlideUID));
  if (!C && SlideUID != MasterUID) C = Pick(GlobalTheme->FindSlideByUID(MasterUID));
  return C;
}

// The last stage of a style read. The counterpart is asked through its full lookup, so its own
// masters count as well. Within the global theme itself, or without a presentation or counterpart,
// the built-in defaults answer, and the result can still be unset.
Variant TkvSlideElement::ThemeValue(const String& Section, const String& FieldName) const {
  TkvPresentation* P = Presentation();
  if (P && !P->IsGlobal())
    if (TkvPresentation* G = P->GlobalThemeInternal())
      if (TkvSlideElement* C = ThemeCounterpart(G)) return C->GetStylePropertyValue(Section, FieldName);
  return PresentationDefaults().GetPropertyValue(Section, FieldName, Unassigned());
}

// The entry point for style reads. Results are kept together with the global revision they were
// resolved under, and a kept value is used only while that revision is current. An element without
// an owner throws, because without a slide and presentation the chain of sources cannot be
// followed.
Variant TkvSlideElement::GetStylePropertyValue(const String& Section, const String& FieldName) const {
  if (!FOwner) throw Exception(u"Cannot get properties from a slide element with no owner.");
  if (TkvStyleValueCache::TBypass::Active()) return ResolveStyleValue(Section, FieldName);
  // The revision is read before the value is resolved: a change meanwhile keeps the value out.
  const uint64_t Revision = TkvWatchedRevision::Get();
  Variant Result;
  if (FStyleCache.Find(Section, FieldName, Revision, Result)) return Result;
  Result = ResolveStyleValue(Section, FieldName);
  FStyleCache.Store(Section, FieldName, Revision, Result);
  return Result;
}

// Resolves the value anew. The bypass object is active for as long as it lives, so reads of other
// elements made on the way skip their caches as well.
Variant TkvSlideElement::GetStylePropertyValueUncached(const String& Section, const String& FieldName) const {
  TkvStyleValueCache::TBypass Bypass;
  return GetStylePropertyValue(Section, FieldName);
}

// Joins the stages: own and master values, then the theme, then for a numbered text style the
// general style with number 0. "Text_Style_302" yields the number 302 from the 12th character on;
// a suffix that is no number gives 0 and skips the last stage.
Variant TkvSlideElement::ResolveStyleValue(const String& Section, const String& FieldName) const {
  const bool RevisionMode = IsRevisionKey(FieldName);
  Variant Result = OwnAndMasterValue(Section, FieldName, RevisionMode);
  if (VarIsClear(Result)) Result = ThemeValue(Section, FieldName);
  if (Section.compare(0, 11, u"Text_Style_") == 0) {
    const int32_t StyleNo = StrToIntDef(Section.substr(11), 0);
    if (StyleNo != 0 && FindTemplateStyleInfo(StyleNo)) {
      const String Parent = TextStyleKey(0);
      if (VarIsClear(Result)) {
        // These styles and elements take the general style straight from the theme and pass over
        // what the element and its masters set for it. The others go through a full read, in which
        // the element's own general text style counts.
        if ((StyleNo >= 400 && StyleNo <= 402) || Fuid == u"FOLDBACK_TARGET" || Fuid == u"ALT_TARGET")
          Result = ThemeValue(Parent, FieldName);
        else
          Result = GetStylePropertyValue(Parent, FieldName);
      } else if (RevisionMode) {
        // A numbered style also depends on the general one, so its revision is the higher of the
        // two. If style 302 is at 12 and the general style at 15, the result is 15, and a change
        // to the general style is noticed.
        Result = Variant(
            std::max(RevisionFromVariant(Result), RevisionFromVariant(GetStylePropertyValue(Parent, FieldName))));
      }
    }
  }
  return Result;
}

// Writes one style value and returns whether it was stored. The lock and the three batches are
// taken from the controller inwards and released in reverse order, so the many notifications of
// one write go out together.
bool TkvSlideElement::SetStylePropertyValue(const String& Section, const String& FieldName, TkvFieldType FieldType,
                                            const Variant& Value) {
  TkvPresentation* P = Presentation();
  TkvShowControllerLock Lock(P ? P->ShowController() : nullptr);
  TkvUpdateBatch ControllerBatch(P ? P->ShowController() : nullptr);
  TkvUpdateBatch PresentationBatch(P);
  TkvUpdateBatch SlideBatch(Slide());
  const bool IsRevision = FieldName == RevisionKey;
  if (!IsRevision) {
    BeginLoggingUndoAction(false, u"spc-stylepropchange", u"Style Property Change");
    try {
      // The record holds the new value, whether an own value existed, and the old value if it did.
      // The flag is needed because undoing a first write has to go back to the inherited value
      // rather than to some stored one.
      if (Ref<IkvUndoActionPropSet> A = NewUndoAction(u"spc-stylepropchange", u"Style Property Change")) {
        TkvPropertySet* V = A->PropSet();
        V->SetPropertyValue(u"spc-styleprop-section", dtStr, Variant(Section));
        V->SetPropertyValue(u"spc-styleprop-field", dtStr, Variant(FieldName));
        V->SetPropertyValue(u"spc-styleprop-newvalue", FieldType, Value);
        TkvPropertyValue* Old = FStyleProperties->Field(Section, FieldName);
        V->SetPropertyValue(u"spc-styleprop-valueexisted", dtBoolean, Variant(Old != nullptr));
        if (Old) V->SetPropertyValue(u"spc-styleprop-oldvalue", FieldType, Old->AsVariant());
      }
    } catch (...) {
      EndLoggingUndoAction();
      throw;
    }
    EndLoggingUndoAction();
  }
  const bool ChangeCheck = !IsRevision && !(P && P->Loading());
  StoreNextRevision(*FStyleProperties, Section);
  // A write to the revision key only stamps the section and asks for a new prepare; the value
  // passed in is not used. Nothing is logged or marked as changed, so it serves to force a new
  // layout without an edit.
  if (IsRevision) {
    UnPrepared();
    return false;
  }
  Changed();
  TkvPropertySet* Own = EnsureSection(*FStyleProperties, Section);
  // The own value goes first, so the read in the comparison below returns what the element would
  // inherit. If the master gives an opacity of 200 and 200 is set here, nothing is stored and the
  // element keeps following the master; 180 would be stored. ForceStyles stores in either case.
  Own->Remove(FieldName);
  const bool Store =
      (P && P->ForceStyles()) || !VariantsEqual(Section, FieldName, GetStylePropertyValue(Section, FieldName), Value);
  if (Store) Own->SetPropertyValue(FieldName, FieldType, Value);
  if (ChangeCheck) CheckForChange(Section);
  return Store;
}

// Recomputes the "@changed" mark of a section, which GetStylePropertySetLevel and IsDefaultText
// read. During a batch the section is only queued, and ProcessUpdateFlags calls back when the
// batch ends, so that the comparison sees the final values.
void TkvSlideElement::CheckForChange(const String& Section) {
  if (IsUpdating()) {
    FCheckForChangeSections.push_back(Section);
    AddUpdateFlag(eufCheckForChange);
    return;
  }
  auto It = std::find(FCheckForChangeSections.begin(), FCheckForChangeSections.end(), Section);
  if (It != FCheckForChangeSections.end()) FCheckForChangeSections.erase(It);
  TkvPropertySet* S = EnsureSection(*FStyleProperties, Section);
  TkvSlide* Sl = Slide();
  TkvPresentation* P = Presentation();
  bool IsChanged;
  // A forced mark decides at once, except on an unmodified theme slide. After it, presentations of
  // a theme type compare the section with their source element, so values equal to the source do
  // not count as a change; without a source, and in other presentations, any content does.
  if ((!(P && P->IsTheme()) || (Sl && Sl->IsModifiedTheme())) && S->Contains(u"@mofChanged")) {
    IsChanged = true;
  } else if (P && P->IsThemeType()) {
    TkvSlideElement* Counterpart = FindThemeSourceElement();
    IsChanged = Counterpart ? !PropertySectionsEqual(*FStyleProperties, *Counterpart->FStyleProperties, Section)
                            : !PropertySectionIsEmpty(*FStyleProperties, Section);
  } else {
    IsChanged = !PropertySectionIsEmpty(*FStyleProperties, Section);
  }
  if (IsChanged)
    S->SetPropertyValue(u"@changed", dtBoolean, Variant(true));
  else
    S->Remove(u"@changed");
}

// Returns a bit set of the slide levels at which the section was changed: this slide's level if
// the mark is present here, joined with the result of the masters. Own level 4 and a master at
// level 2 give 6. Unmodified theme slides contribute no bit of their own.
Variant TkvSlideElement::GetStylePropertySetLevel(const String& Section) const {
  TkvSlide* S = Slide();
  TkvPresentation* P = Presentation();
  int32_t Own = 0;
  if (S && (!(P && P->IsTheme()) || S->IsModifiedTheme())) {
    TkvPropertySet* Sec = SectionSet(*FStyleProperties, Section);
    if (Sec && Sec->Contains(u"@changed")) Own = S->Level();
  }
  if (FMasterElement && FMasterElement != this) Own |= FMasterElement->GetStylePropertySetLevel(Section).AsInteger();
  return Variant(Own);
}

// Stores a copy of a whole section in the undo log. Callers write one record before and one after
// their change; UndoRedoStep restores the first on undo and the second on redo. The action takes
// over the copy, hence the release().
void TkvSlideElement::LogProperties(const String& Section, bool Before) {
  Ref<IkvUndoActionPropSet> A = NewUndoAction(u"se-log-properties", u"(element log properties)");
  if (!A) return;
  A->PropSet()->SetPropertyValue(u"lp-before", dtBoolean, Variant(Before));
  A->PropSet()->SetPropertyValue(u"lp-section", dtStr, Variant(Section));
  auto Copy = std::make_unique<TkvPropertySet>();
  Copy->Assign(EnsureSection(*FStyleProperties, Section));
  A->ObjectDictionary()->Add(u"lp-section-obj", Copy.release());
}

// Records the move from the current rectangle to the given one, so it has to run before
// SetPositionLow overwrites the old numbers.
void TkvSlideElement::LogPositionLow(float X, float Y, float W, float H) {
  if (Ref<IkvUndoActionPropSet> A = NewUndoAction(u"se-set-position-low", u"Element Position (low)")) {
    StoreUndoRect(A, FX, FY, FWidth, FHeight, u"pos-before-");
    StoreUndoRect(A, X, Y, W, H, u"pos-after-");
  }
}

// Copies one section from another element on top of this one's. A source without that section
// changes nothing and leaves no undo record. For "Element" the rectangle comes along if the source
// overrides it, since it is kept in fields outside the style set.
void TkvSlideElement::ApplyStyleProperties(const String& Section, TkvSlideElement* FromElement) {
  TkvPresentation* P = Presentation();
  TkvUpdateBatch ControllerBatch(P ? P->ShowController() : nullptr);
  TkvUpdateBatch PresentationBatch(P);
  TkvUpdateBatch SlideBatch(Slide());
  TkvPropertySet* From = SectionSet(*FromElement->FStyleProperties, Section);
  if (!From) return;
  LogProperties(Section, true);
  EnsureSection(*FStyleProperties, Section)->Merge(From, true);
  if (Section == u"Element" && FromElement->IsMasterOverride(mofDims)) {
    LogPositionLow(FromElement->FX, FromElement->FY, FromElement->FWidth, FromElement->FHeight);
    SetPositionLow(FromElement->FX, FromElement->FY, FromElement->FWidth, FromElement->FHeight);
    // The copied rectangle only takes effect with the override set; without it Dims would go on
    // returning the master's rectangle.
    AddMasterOverride(mofDims, false);
  }
  Changed();
  StoreNextRevision(*FStyleProperties, Section);
  CheckForChange(Section);
  LogProperties(Section, false);
}

// Takes a section back to its starting state. When a non-global theme is being edited, that state
// is the source element's; elsewhere the own values are simply removed, so inherited ones show
// again.
void TkvSlideElement::ResetOneSection(const String& Section) {
  TkvPresentation* P = Presentation();
  TkvUpdateBatch ControllerBatch(P ? P->ShowController() : nullptr);
  TkvUpdateBatch PresentationBatch(P);
  TkvUpdateBatch SlideBatch(Slide());
  TkvSlideElement* B = nullptr;
  if (P && P->IsThemeEdit() && !P->IsGlobal()) {
    B = FindThemeSourceElement();
    // Nothing to reset from: nothing changes and nothing is logged (a "before" record alone
    // would be an undo step without its "after").
    if (!B) return;
  }
  LogProperties(Section, true);
  Changed();
  FStyleProperties->Remove(Section);
  if (B) {
    // When the source is also the direct master, a copy is unnecessary: with the own section gone,
    // the same values arrive by inheritance.
    if (B != FMasterElement && SectionSet(*B->FStyleProperties, Section))
      FStyleProperties->AssignSection(B->FStyleProperties.get(), Section);
    if (Section == u"Element") {
      SetMasterOverrides(B->MasterOverrides());
      LogPositionLow(B->FX, B->FY, B->FWidth, B->FHeight);
      SetPositionLow(B->FX, B->FY, B->FWidth, B->FHeight);
    }
  } else if (Section == u"Element") {
    LogPositionLow(FX, FY, FWidth, FHeight);
    // The intersection drops the overrides for dims, background, foreground and layer order, so
    // the element follows its master's rectangle again. Text and shape overrides survive, as they
    // protect content and not settings of this section.
    TkvMasterOverrides Kept = MasterOverrides() * TkvMasterOverrides{mofText, mofShape};
    SetMasterOverrides(Kept);
  }
  StoreNextRevision(*FStyleProperties, Section);
  LogProperties(Section, false);
}

void TkvSlideElement::ResetStyleProperties(const String& Section) {
  // "Text_Styles" stands for a group rather than for a stored section: it is spread out into one
  // reset per known template style. Any other name is reset directly.
  if (Section != u"Text_Styles") {
    ResetOneSection(Section);
    return;
  }
  TkvPresentation* P = Presentation();
  TkvUpdateBatch ControllerBatch(P ? P->ShowController() : nullptr);
  TkvUpdateBatch PresentationBatch(P);
  TkvUpdateBatch SlideBatch(Slide());
  for (const TTemplateStyleInfo& Info : TemplateStyles()) ResetOneSection(TextStyleKey(Info.StyleNo));
}

// One outer set of batches spans the whole list, so the many single resets reach the slide and the
// controller as one update.
void TkvSlideElement::ResetStyleSections(std::initializer_list<String> Sections) {
  TkvPresentation* P = Presentation();
  TkvUpdateBatch ControllerBatch(P ? P->ShowController() : nullptr);
  TkvUpdateBatch PresentationBatch(P);
  TkvUpdateBatch SlideBatch(Slide());
  for (const String& Section : Sections) ResetStyleProperties(Section);
}

void TkvSlideElement::ResetElement(bool CheckThemeRestore) {
  TkvPresentation* P = Presentation();
  TkvUpdateBatch ControllerBatch(P ? P->ShowController() : nullptr);
  TkvUpdateBatch PresentationBatch(P);
  TkvUpdateBatch SlideBatch(Slide());
  // One undo sequence encloses all the section resets, so they belong to a single user step. It is
  // closed before the theme restore, which works on the slide and may remove this element.
  BeginLoggingUndoAction(false, u"se-reset-element", u"Reset Element");
  try {
    ResetStyleSections({u"Border", u"Stroke", u"Shadow", u"Reflection", u"Text", u"Text_Format", u"Text_Margins",
                        u"Text_Layout", u"Text_Styles", u"Shape", u"Element", u"Background", u"Foreground"});
  } catch (...) {
    EndLoggingUndoAction();
    throw;
  }
  EndLoggingUndoAction();
  // The restore may replace the slide's elements, this one included: nothing of it is used after.
  if (CheckThemeRestore)
    if (TkvSlide* S = Slide()) S->RestoreThemeIfNotModifed();
}

// Replaces the own styles with a merged copy of those of Src and its masters, starting with Src.
// Here every master is compared with Src itself, not with its direct child as in
// ResolvedMasterOverrides, so the walk ends at the first master that has neither the uid nor the
// role of Src.
void TkvSlideElement::AssignFlattenedStyleProperties(const TkvSlideElement* Src) {
  FStyleProperties->Clear();
  const TkvSlideElement* E = Src;
  while (E) {
    FStyleProperties->Merge(E->FStyleProperties.get(), false);
    const TkvSlideElement* M = E->FMasterElement;
    E = M && M != E && FollowsChain(Src, M) ? M : nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Style-backed values
// ---------------------------------------------------------------------------------------------

bool TkvSlideElement::Hidden() const {
  // These two elements count as hidden whatever their styles say. InitResourceData and Prepared
  // make room for them where they are needed all the same.
  if (Fuid == u"POWERPOINT" || Fuid == u"BUILDVIDEOCONTROL") return true;
  // These getters are read on every prepare pass and snap step: their keys are made once.
  static const String Section = u"Element", Key = u"Hidden";
  return AsBool(GetStylePropertyValue(Section, Key));
}

// Takes away the own visibility value so that the inherited one applies again. Focus is dropped
// because the element may become hidden by that.
void TkvSlideElement::ResetHidden() {
  LogProperties(u"Element", true);
  EnsureSection(*FStyleProperties, u"Element")->Remove(u"Hidden");
  LogProperties(u"Element", false);
  KillFocus();
  SetFocused(false);
  HiddenChanged();
}

int32_t TkvSlideElement::Opacity() const {
  static const String Section = u"Element", Key = u"Opacity";
  return AsInt(GetStylePropertyValue(Section, Key));
}

void TkvSlideElement::SetOpacity(int32_t Value) {
  SetStylePropertyValue(u"Element", u"Opacity", dtByte, Variant(Value));
}

bool TkvSlideElement::StaticElement() const { return AsBool(GetStylePropertyValue(u"Element", u"Static")); }

void TkvSlideElement::SetStaticElement(bool Value) {
  SetStylePropertyValue(u"Element", u"Static", dtBoolean, Variant(Value));
}

bool TkvSlideElement::ConstrainDims() const { return AsBool(GetStylePropertyValue(u"Element", u"ConstrainDims")); }

void TkvSlideElement::SetConstrainDims(bool Value) {
  SetStylePropertyValue(u"Element", u"ConstrainDims", dtBoolean, Variant(Value));
}

// The kind is a plain field outside the style set, so it gets an undo record of its own with the
// ordinals before and after. No notification is sent from here; DoUndoRedo sends one when it
// restores the kind.
void TkvSlideElement::SetElementType(TkvSlideElementType Value) {
  if (Value == FElementType) return;
  BeginLoggingUndoAction(false, u"se-set-element-type", u"Set Element Type");
  try {
    if (Ref<IkvUndoActionPropSet> A = NewUndoAction(u"se-set-element-type", u"Set Element Type")) {
      A->PropSet()->SetPropertyValue(u"type-before", dtInt, Variant(static_cast<int32_t>(FElementType)));
      A->PropSet()->SetPropertyValue(u"type-after", dtInt, Variant(static_cast<int32_t>(Value)));
    }
    FElementType = Value;
  } catch (...) {
    EndLoggingUndoAction();
    throw;
  }
  EndLoggingUndoAction();
}

void TkvSlideElement::SetHidden(bool Value) {
  if (Fuid == u"POWERPOINT" || Fuid == u"BUILDVIDEOCONTROL" || Value == Hidden()) return;
  BeginLoggingUndoAction(false, u"se-set-hidden", u"Set Hidden");
  try {
    if (Ref<IkvUndoActionPropSet> A = NewUndoAction(u"se-set-hidden", u"Set Hidden"))
      A->PropSet()->SetPropertyValue(u"value", dtBoolean, Variant(Value));
    // The style write below would log an action of its own. Logging is switched off around it so
    // that undo sees the single "se-set-hidden" record, which replays the whole method with its
    // focus and selection effects. Both exits must switch it on again.
    UndoLogState()->DisableUndoLog();
    try {
      SetStylePropertyValue(u"Element", u"Hidden", dtBoolean, Variant(Value));
      // A hidden element keeps neither focus nor selection.
      if (Value) {
        KillFocus();
        SetFocused(false);
        SetSelected(false);
      }
    } catch (...) {
      UndoLogState()->EnableUndoLog();
      throw;
    }
    UndoLogState()->EnableUndoLog();
  } catch (...) {
    EndLoggingUndoAction();
    throw;
  }
  EndLoggingUndoAction();
  HiddenChanged();
  // Text normalised together is measured again with or without this element.
  InvalidateNormalizedText(Value, false);
}

// ---------------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------------

TkvVectorRectF TkvSlideElement::Dims() const {
  // The master chain of the same uid gives the rectangle until an element overrides it (a
  // chain of damaged links ends after a bounded walk).
  const TkvSlideElement* E = this;
  // Following the links stops at the first element with a mofDims override, at a master that
  // matches neither by uid nor by role, or at an element without a master. The bound of 64 hops
  // ends the walk even if links form a ring.
  for (int32_t Hops = 0; Hops < 64 && !E->IsMasterOverride(mofDims); ++Hops) {
    const TkvSlideElement* M = E->ResolveMasterElement(2, true);
    if (!M || M == E) break;
    E = M;
  }
  return E->OwnDims();
}

TkvVectorRectF TkvSlideElement::OwnDims() const {
  if (FElementType == etAudio) {
    TkvPresentation* P = Presentation();
    TkvShowControllerBase* SC = P ? P->ShowController() : nullptr;
    if (SC && SC->Renderer())
      if (Ref<IkvContext> C = P->Context()) {
        // The audio icon keeps its size whatever the stored one.
        const TPointF S = C->GetDims()->WorldValToElement(TPointF(0.06f * SC->AudioIconRatio(), -0.06f));
        return TkvVectorRectF(TPointF(FX, FY), S.X, S.Y);
      }
  }
  return TkvVectorRectF(TPointF(FX, FY), FWidth, FHeight);
}

TkvVectorRectF TkvSlideElement::ScreenDims() const {
  TkvSlide* S = Slide();
  return S ? S->ElementToScreen(Dims()) : Dims();
}

float TkvSlideElement::WindowScale() const {
  TkvSlide* S = Slide();
  return S ? S->WindowScale() : 1.0f;
}

float TkvSlideElement::Zoom() const {
  TkvSlide* S = Slide();
  return S ? S->Zoom() : 1.0f;
}

float TkvSlideElement::OutputScale() const {
  TkvSlide* S = Slide();
  return S ? S->OutputScale() : 1.0f;
}

int32_t TkvSlideElement::Rotation() const {
  static const String Section = u"Element", Key = u"Rotation";
  return AsInt(GetStylePropertyValue(Section, Key));
}

// Turning an element alters the area it covers, so besides the style write it is announced like a
// change of its rectangle.
void TkvSlideElement::SetRotation(int32_t Value) {
  SetStylePropertyValue(u"Element", u"Rotation", dtInt, Variant(Value));
  InvalidatePrepared();
}

bool TkvSlideElement::IsFlipped() const { return AsBool(GetStylePropertyValue(u"Element", u"IsFlipped")); }

void TkvSlideElement::SetIsFlipped(bool Value) {
  SetStylePropertyValue(u"Element", u"IsFlipped", dtBoolean, Variant(Value));
  InvalidatePrepared();
}

namespace {

// Six decimals, a value exactly halfway going to the even multiple.
double RoundToMicro(float Value) { return std::nearbyint(double(Value) * 1e6) / 1e6; }

}  // namespace

float TkvSlideElement::DimsValue(int32_t Index) const {
  const TkvVectorRectF D = Dims();
  switch (Index) {
    case 0: return D.Left;
    case 1: return D.Top;
    case 2: return D.Width;
    case 3: return D.Height;
    default: return 0;
  }
}

// The indexed setter reads the effective rectangle, which may be the master's, replaces one side
// and sends the whole through SetDims. Index 0 to 3 mean left, top, width and height; another
// index changes nothing, while DimsValue answers it with 0.
void TkvSlideElement::SetDimsValue(int32_t Index, float Value) {
  TkvVectorRectF D = Dims();
  switch (Index) {
    case 0: D.Left = Value; break;
    case 1: D.Top = Value; break;
    case 2: D.Width = Value; break;
    case 3: D.Height = Value; break;
    default: return;
  }
  SetDims(D);
}

// Sets the rectangle with rounding, undo record and notification. A negative extent is folded
// over: X = 0.5 with a width of -0.2 becomes X = 0.3 with 0.2, so the stored width and height are
// not negative.
void TkvSlideElement::SetPosition(float AX, float AY, float AWidth, float AHeight) {
  double X = RoundToMicro(AX), Y = RoundToMicro(AY), W = RoundToMicro(AWidth), H = RoundToMicro(AHeight);
  if (W < 0) {
    X += W;
    W = -W;
  }
  if (H < 0) {
    Y += H;
    H = -H;
  }
  float NX = float(X), NY = float(Y);
  const float NW = float(W), NH = float(H);
  TkvUpdateBatch U(this);
  // The copyright block always sits on the bottom edge.
  if (Fuid == u"COPYRIGHT" && NY + NH != 1.0f) NY = 1.0f - NH;
  // Compares with the stored fields rather than with Dims, which may come from a master. An equal
  // rectangle returns before an undo record or an invalidation arises.
  if (NX == FX && NY == FY && NW == FWidth && NH == FHeight) return;
  BeginLoggingUndoAction(true, u"se-set-position", u"Element Position");
  try {
    // During a change made through the dims the element must stop following its master, or the new
    // numbers would be stored but not shown. Logging is not forced here, as this method has
    // already opened a sequence.
    if (FInDimsChange) AddMasterOverride(mofDims, false);
    // Auto-sized text depends on the size of the box and not on its place, so a pure move spares
    // it the new measuring.
    if (NW != FWidth || NH != FHeight) InvalidateAutoSizeText();
    if (Ref<IkvUndoActionPropSet> A = NewUndoAction(u"se-set-position", u"Element Position")) {
      StoreUndoRect(A, FX, FY, FWidth, FHeight, u"pos-before-");
      StoreUndoRect(A, NX, NY, NW, NH, u"pos-after-");
    }
    SetPositionLow(NX, NY, NW, NH);
    // The rectangles kept for an aspect change are remembered again.
    if (TkvSlide* S = Slide()) S->SetMaintainSpacing(false);
  } catch (...) {
    EndLoggingUndoAction();
    throw;
  }
  EndLoggingUndoAction();
  InvalidatePrepared();
}

TkvVectorRectF TkvSlideElement::MouseDims() const {
  TkvSlide* S = Slide();
  return S ? S->ElementToMouse(Dims()) : Dims();
}

TkvVectorRectF TkvSlideElement::WorldDims() const {
  TkvSlide* S = Slide();
  return S ? S->ElementToWorld(Dims()) : Dims();
}

TkvVectorRectF TkvSlideElement::WorldPaintDims() const {
  TkvSlide* S = Slide();
  return S ? S->ElementToWorldPaint(Dims()) : Dims();
}

// Gives the rectangle in target units with the output scale taken out, so a result of 400 at a
// scale of 2 is reported as 200. SetTargetDims multiplies by the same scale on the way back.
TkvVectorRectF TkvSlideElement::TargetDims() const {
  const TkvVectorRectF D = Dims();
  TkvSlide* S = Slide();
  const TPointF TL = S ? S->ElementToTargetVal(D.Location()) : D.Location();
  const TPointF Size = S ? S->ElementToTargetVal(D.Size()) : D.Size();
  const double Scale = OutputScale();
  return TkvVectorRectF(TPointF(float(TL.X / Scale), float(TL.Y / Scale)), float(Size.X / Scale),
                        float(Size.Y / Scale));
}

void TkvSlideElement::SetTargetDims(const TkvVectorRectF& Value) {
  TkvSlide* S = Slide();
  const TPointF TL = S ? S->TargetValToElement(Value.Location()) : Value.Location();
  const TPointF Size = S ? S->TargetValToElement(Value.Size()) : Value.Size();
  const double Scale = OutputScale();
  SetDims(
      TkvVectorRectF(TPointF(float(TL.X * Scale), float(TL.Y * Scale)), float(Size.X * Scale), float(Size.Y * Scale)));
}

// Mixes two rectangles on purpose: the top left is that of the box around the turned element,
// while width and height are those before the turn. SetTargetDimsRotated expects values in this
// same form.
TkvVectorRectF TkvSlideElement::TargetDimsRotated() const {
  const TkvVectorRectF T = TargetDims();
  const TkvVectorRectF Turned = T.GetAngleRect(Rotation());
  return TkvVectorRectF(TPointF(Turned.Left, Turned.Top), T.Width, T.Height);
}

void TkvSlideElement::SetTargetDimsRotated(const TkvVectorRectF& Value) {
  const TkvVectorRectF T = TargetDims();
  const TkvVectorRectF Turned = TargetDimsRotated();
  // Turns a wanted top left of the rotated box into one for the unrotated rectangle by moving both
  // by the same distance. With T.Left = 10, a rotated left of 15 and a wanted 25, the result is 10
  // - (15 - 25) = 20, a shift of 10.
  SetTargetDims(TkvVectorRectF(TPointF(T.Left - (Turned.Left - Value.Left), T.Top - (Turned.Top - Value.Top)),
                               Value.Width, Value.Height));
}

// ---------------------------------------------------------------------------------------------
// Border, shadow, reflection and text options
// ---------------------------------------------------------------------------------------------

namespace {

// An ordinal beyond Last reads as the first member.
template <typename TEnum>
TEnum AsOrdinal(const Variant& V, TEnum Last) {
  // Works on the integer before the cast, because a number from a style set may lie outside the
  // enumeration. With Last = 3, both 7 and -1 give the first member.
  const int32_t N = AsInt(V);
  return N < 0 || N > int32_t(Last) ? TEnum(0) : TEnum(N);
}

TColor AsColor(const Variant& V) { return TColor(AsInt(V)); }

}  // namespace

TkvElementBorder TkvSlideElement::Border() const {
  // The slide's background covers the whole slide and has no border. Shadow and Reflection make
  // the same exception, so values stored for it have no effect.
  if (Fuid == u"BACKGROUND") return ebNone;
  static const String Section = u"Border", Key = u"Style";
  return AsOrdinal(GetStylePropertyValue(Section, Key), ebPictureFrame);
}

void TkvSlideElement::SetBorder(TkvElementBorder Value) {
  SetStylePropertyValue(u"Border", u"Style", dtByte, Variant(int32_t(Value)));
}

TColor TkvSlideElement::BorderColor() const { return AsColor(GetStylePropertyValue(u"Border", u"Color")); }

void TkvSlideElement::SetBorderColor(TColor Value) {
  SetStylePropertyValue(u"Border", u"Color", dtInt, Variant(int32_t(Value)));
}

int32_t TkvSlideElement::BorderSize() const {
  static const String Section = u"Border", Key = u"Size";
  return AsInt(GetStylePropertyValue(Section, Key));
}

void TkvSlideElement::SetBorderSize(int32_t Value) { SetStylePropertyValue(u"Border", u"Size", dtInt, Variant(Value)); }

TkvElementBorderJoin TkvSlideElement::BorderJoin() const {
  return AsOrdinal(GetStylePropertyValue(u"Border", u"Join"), ebjBevel);
}

void TkvSlideElement::SetBorderJoin(TkvElementBorderJoin Value) {
  SetStylePropertyValue(u"Border", u"Join", dtByte, Variant(int32_t(Value)));
}

void TkvSlideElement::SetBorderPosition(TkvElementBorderPosition Value) {
  SetStylePropertyValue(u"Border", u"Position", dtByte, Variant(int32_t(Value)));
}

int32_t TkvSlideElement::BorderOpacity() const {
  static const String Section = u"Border", Key = u"Opacity";
  return AsInt(GetStylePropertyValue(Section, Key));
}

void TkvSlideElement::SetBorderOpacity(int32_t Value) {
  SetStylePropertyValue(u"Border", u"Opacity", dtByte, Variant(Value));
}

bool TkvSlideElement::Shadow() const {
  return Fuid != u"BACKGROUND" && AsBool(GetStylePropertyValue(u"Shadow", u"Enabled"));
}

void TkvSlideElement::SetShadow(bool Value) { SetStylePropertyValue(u"Shadow", u"Enabled", dtBoolean, Variant(Value)); }

TColor TkvSlideElement::ShadowColor() const { return AsColor(GetStylePropertyValue(u"Shadow", u"Color")); }

void TkvSlideElement::SetShadowColor(TColor Value) {
  SetStylePropertyValue(u"Shadow", u"Color", dtInt, Variant(int32_t(Value)));
}

// The stored integer is cut down to 8 bits: 256 would read as 0. The setter takes a byte, so it
// cannot store such a value itself.
uint8_t TkvSlideElement::ShadowRadius() const { return uint8_t(AsInt(GetStylePropertyValue(u"Shadow", u"Radius"))); }

void TkvSlideElement::SetShadowRadius(uint8_t Value) {
  SetStylePropertyValue(u"Shadow", u"Radius", dtInt, Variant(int32_t(Value)));
}

int32_t TkvSlideElement::ShadowOpacity() const { return AsInt(GetStylePropertyValue(u"Shadow", u"Opacity")); }

void TkvSlideElement::SetShadowOpacity(int32_t Value) {
  SetStylePropertyValue(u"Shadow", u"Opacity", dtByte, Variant(Value));
}

int32_t TkvSlideElement::ShadowOffset() const { return AsInt(GetStylePropertyValue(u"Shadow", u"Offset")); }

void TkvSlideElement::SetShadowOffset(int32_t Value) {
  SetStylePropertyValue(u"Shadow", u"Offset", dtInt, Variant(Value));
}

int32_t TkvSlideElement::ShadowAngle() const { return AsInt(GetStylePropertyValue(u"Shadow", u"Angle")); }

void TkvSlideElement::SetShadowAngle(int32_t Value) {
  SetStylePropertyValue(u"Shadow", u"Angle", dtInt, Variant(Value));
}

bool TkvSlideElement::Reflection() const {
  static const String Section = u"Reflection", Key = u"Enabled";
  return Fuid != u"BACKGROUND" && AsBool(GetStylePropertyValue(Section, Key));
}

void TkvSlideElement::SetReflection(bool Value) {
  SetStylePropertyValue(u"Reflection", u"Enabled", dtBoolean, Variant(Value));
}

int32_t TkvSlideElement::ReflectionDistance() const { return AsInt(GetStylePropertyValue(u"Reflection", u"Distance")); }

void TkvSlideElement::SetReflectionDistance(int32_t Value) {
  SetStylePropertyValue(u"Reflection", u"Distance", dtInt, Variant(Value));
}

int32_t TkvSlideElement::ReflectionBlur() const { return AsInt(GetStylePropertyValue(u"Reflection", u"Blur")); }

void TkvSlideElement::SetReflectionBlur(int32_t Value) {
  SetStylePropertyValue(u"Reflection", u"Blur", dtInt, Variant(Value));
}

int32_t TkvSlideElement::ReflectionSize() const { return AsInt(GetStylePropertyValue(u"Reflection", u"Size")); }

void TkvSlideElement::SetReflectionSize(int32_t Value) {
  SetStylePropertyValue(u"Reflection", u"Size", dtInt, Variant(Value));
}

int32_t TkvSlideElement::ReflectionOpacity() const { return AsInt(GetStylePropertyValue(u"Reflection", u"Opacity")); }

void TkvSlideElement::SetReflectionOpacity(int32_t Value) {
  SetStylePropertyValue(u"Reflection", u"Opacity", dtByte, Variant(Value));
}

TkvElementTextAutoSize TkvSlideElement::TextAutoSize() const {
  return AsOrdinal(GetStylePropertyValue(u"Text_Format", u"Auto_Size"), tasElement);
}

void TkvSlideElement::SetTextAutoSize(TkvElementTextAutoSize Value) {
  SetStylePropertyValue(u"Text_Format", u"Auto_Size", dtByte, Variant(int32_t(Value)));
}

bool TkvSlideElement::NormalizeText() const { return AsBool(GetStylePropertyValue(u"Text_Format", u"Normalize_Text")); }

void TkvSlideElement::SetNormalizeText(bool Value) {
  SetStylePropertyValue(u"Text_Format", u"Normalize_Text", dtBoolean, Variant(Value));
}

TaeTextScrollType TkvSlideElement::TextScrolling() const {
  return AsOrdinal(GetStylePropertyValue(u"Text_Format", u"Scrolling"), tstScrollIfNeeded);
}

void TkvSlideElement::SetTextScrolling(TaeTextScrollType Value) {
  SetStylePropertyValue(u"Text_Format", u"Scrolling", dtByte, Variant(int32_t(Value)));
}

bool TkvSlideElement::WordWrapping() const {
  // Scrolling text runs on without wrapping, so the stored setting counts only when scrolling is
  // off. The setter writes the value regardless, and it takes effect once scrolling is switched
  // off.
  return TextScrolling() == tstNone && AsBool(GetStylePropertyValue(u"Text_Format", u"Word_Wrapping"));
}

void TkvSlideElement::SetWordWrapping(bool Value) {
  SetStylePropertyValue(u"Text_Format", u"Word_Wrapping", dtBoolean, Variant(Value));
}

TkvElementVertAlignment TkvSlideElement::VertTextAlignment() const {
  return AsOrdinal(GetStylePropertyValue(u"Text_Layout", u"Vertical_Alignment"), evaBottom);
}

void TkvSlideElement::SetVertTextAlignment(TkvElementVertAlignment Value) {
  SetStylePropertyValue(u"Text_Layout", u"Vertical_Alignment", dtByte, Variant(int32_t(Value)));
}

// ---------------------------------------------------------------------------------------------
// Capabilities and playback
// ---------------------------------------------------------------------------------------------

namespace {

// This test and the next differ in what they look at: the resource is what the element is meant to
// show, while the data exists only once it was initialised. An element can therefore have text
// without having text data yet.
bool ResourceIs(const TkvElementPainter* P, TkvShowResourceType T) {
  const TkvShowResource* R = P ? P->Resource() : nullptr;
  return R && R->ResourceType() == T;
}

bool DataIs(const TkvElementPainter* P, TkvShowResourceType T) {
  const TkvShowResourceData* D = P ? P->ResourceData() : nullptr;
  return D && D->ResourceType() == T;
}

}  // namespace

bool TkvSlideElement::CanFocus() {
  TkvPresentation* P = Presentation();
  if (ElementStyleType() == estCopyright && !(P && P->IsThemeEdit())) return false;
  for (TkvElementPainter* Painter : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (Painter && Painter->CanFocus()) return true;
  return false;
}

bool TkvSlideElement::CanDBLClickFocus() {
  TkvPresentation* P = Presentation();
  if (ElementStyleType() == estCopyright && !(P && P->IsThemeEdit())) return false;
  for (TkvElementPainter* Painter : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (Painter && Painter->CanDBLClickFocus()) return true;
  return false;
}

// Elements without text can be edited in any case. In theme editing, the theme's own text elements
// are closed to text edits, since their text is a sample; elsewhere a static element is.
bool TkvSlideElement::CanEdit() const {
  if (!HasText()) return true;
  TkvPresentation* P = Presentation();
  if (P && P->IsThemeEdit()) return !IsThemeType();
  return !StaticElement();
}

bool TkvSlideElement::WantDBLClick() {
  for (TkvElementPainter* Painter : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (Painter && Painter->WantDBLClick()) return true;
  return false;
}

bool TkvSlideElement::HasShape() const { return ResourceIs(FShapePainter.get(), rtShape); }

bool TkvSlideElement::HasShapeData() const { return DataIs(FShapePainter.get(), rtShape); }

// Gives the mask only when painting needs one. Null means that there is no shape data, that the
// data reports a solid mask, or that no mask texture exists.
Ref<IkvTexture> TkvSlideElement::ShapeMaskTexture() const {
  auto* Shape = ShapeDataOf(FShapePainter.get());
  if (Shape == nullptr || Shape->SolidMask()) return nullptr;
  return Shape->MaskTexture();
}

bool TkvSlideElement::HasText() const { return ResourceIs(FForegroundPainter.get(), rtText); }

bool TkvSlideElement::HasTextData() const { return DataIs(FForegroundPainter.get(), rtText); }

int32_t TkvSlideElement::TextRotation() const { return HasTextData() ? FForegroundPainter->PaintRotation() : 0; }

bool TkvSlideElement::HasLinearFill() const {
  return FBackgroundPainter && dynamic_cast<TkvGradientResource*>(FBackgroundPainter->Resource()) != nullptr;
}

// Each of the four conditions alone can make the border vanish, so a stored style other than
// ebNone does not yet mean that something is drawn. PaintSizers uses this to decide whether an
// element without a shape needs a selection frame.
bool TkvSlideElement::HasVisibleBorder() const {
  return Border() != ebNone && Opacity() != 0 && BorderOpacity() != 0 && BorderSize() != 0;
}

// Tells whether some painter covers the area without letting the slide shine through. Text is left
// out for the foreground, as glyphs leave gaps even when the painter itself is not transparent.
bool TkvSlideElement::HasSolidFill() {
  if (Opacity() == 0) return false;
  TkvElementPainter* B = FBackgroundPainter.get();
  if (B && B->Resource() && B->Opacity() != 0 && !B->Transparent()) return true;
  TkvElementPainter* F = FForegroundPainter.get();
  return F && F->Resource() && F->Opacity() != 0 && !F->Transparent() && !HasText();
}

// Gives an element that has no shape yet the default one, for the listed kinds only. The slide
// background and the audio element are left out by uid. Without a presentation there is nobody to
// create the resource.
void TkvSlideElement::AddDefaultShapeIfNeeded() {
  if (HasShape() || !FShapePainter) return;
  switch (FElementType) {
    case etVideo:
    case etImage:
    case etFeed:
    case etDVD:
    case etText:
    case etShape:
    case etComment: break;
    default: return;
  }
  if (Fuid == u"BACKGROUND" || Fuid == u"AUDIO") return;
  TkvPresentation* P = Presentation();
  if (!P) return;
  // The default shape is a preset: without the preset file the element keeps its plain
  // rectangle (and line border) rather than showing the placeholder of a missing shape.
  if (TkvShapeResource::GetDefaultShapeData().empty()) return;
  // A loader without the shape kind makes none, and the element stays without a shape.
  std::unique_ptr<TkvShowResource> Shape(P->CreateResource(rtShape, NewGUIDString()));
  if (!Shape) return;
  if (auto* S = dynamic_cast<TkvShapeResource*>(Shape.get())) S->LoadDefaultShape();
  // The painter takes over the resource, so the unique_ptr lets it go here. Until then an
  // exception in loading would free it.
  FShapePainter->SetResource(Shape.release());
}

// The longer of background and foreground decides: 30 against 45 gives 45. A hidden element gives
// 0 here and in Progress, so it does not hold up the slide.
int64_t TkvSlideElement::Duration() {
  if (Hidden()) return 0;
  const int64_t B = FBackgroundPainter ? FBackgroundPainter->Duration() : 0;
  const int64_t F = FForegroundPainter ? FForegroundPainter->Duration() : 0;
  return std::max(B, F);
}

int64_t TkvSlideElement::Progress() {
  if (Hidden()) return 0;
  const int64_t B = FBackgroundPainter ? FBackgroundPainter->Progress() : 0;
  const int64_t F = FForegroundPainter ? FForegroundPainter->Progress() : 0;
  return std::max(B, F);
}

void TkvSlideElement::SetProgress(int64_t Value) {
  if (FBackgroundPainter) FBackgroundPainter->SetProgress(Value);
  if (FForegroundPainter) FForegroundPainter->SetProgress(Value);
}

void TkvSlideElement::GotoStart() {
  for (TkvElementPainter* Painter : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (Painter) Painter->GotoStart();
}

void TkvSlideElement::SetAtEndOfSlide() {
  for (TkvElementPainter* Painter : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (Painter) Painter->SetAtEndOfSlide();
}

// Makes auto-sized text measure itself again without a real style edit. The write to the revision
// key stamps "Text_Format" and un-prepares the element, and it leaves neither an undo record nor a
// change mark. Elements without text, or with another auto-size mode, are not affected.
void TkvSlideElement::InvalidateAutoSizeText() {
  if (!HasText() || TextAutoSize() != tasText) return;
  SetStylePropertyValue(u"Text_Format", u"$revision$", dtInt64, Variant(int64_t(-2)));
}

// Normalised texts share a size across the slides of one master, so a change in one can affect the
// others. With Siblings set, the elements of the same uid on the other child slides are
// invalidated; without it, just this element. Hidden siblings are passed over because they take no
// part.
void TkvSlideElement::InvalidateNormalizedText(bool ForcePrepare, bool Siblings) {
  if (!HasText() || TextAutoSize() != tasText || !NormalizeText()) return;
  TkvSlide* S = Slide();
  if (!Siblings) {
    InvalidateAutoSizeText();
  } else if (TkvSlide* Master = S ? S->MasterSlide() : nullptr) {
    for (TkvSlide* Child : Master->ChildSlides()) {
      if (Child == S || !Child->MasterSlide() || Child->MasterSlide()->UID() != Master->UID()) continue;
      TkvSlideElement* E = Child->FindElementByUID(Fuid);
      if (E && E != this && E->HasText() && E->TextAutoSize() == tasText && E->NormalizeText() && !E->Hidden())
        E->InvalidateAutoSizeText();
    }
  }
  // Applies to this element's slide alone, even when siblings on other slides were invalidated.
  if (ForcePrepare && S) S->SetForcePrepare(true);
}

// ---------------------------------------------------------------------------------------------
// Paint bounds and clipping
// ---------------------------------------------------------------------------------------------

namespace {

// The overlap of two rectangles of positive extent; zero extent when they do not overlap.
TkvVectorRectF Overlap(const TkvVectorRectF& A, const TkvVectorRectF& B) {
  // With one rectangle from 0 to 10 and the other from 5 to 20, the overlap starts at 5 and is 5
  // wide. If the second starts at 12, the difference is -2 and is raised to 0, which HasArea then
  // reports as no area.
  const float L = std::max(A.Left, B.Left), T = std::max(A.Top, B.Top);
  const float R = std::min(A.GetRight(), B.GetRight()), Bt = std::min(A.GetBottom(), B.GetBottom());
  return TkvVectorRectF(TPointF(L, T), std::max(0.0f, R - L), std::max(0.0f, Bt - T));
}

bool HasArea(const TkvVectorRectF& R) { return R.Width > 0 && R.Height > 0; }

}  // namespace

// True when background and foreground turn by exactly the element's angle, so that one rotation
// serves for both. A missing painter does not stand in the way, and the shape painter is not
// asked.
bool TkvSlideElement::IsSimpleRotation() const {
  const int32_t R = Rotation();
  return (!FBackgroundPainter || FBackgroundPainter->Rotation() == R) &&
         (!FForegroundPainter || FForegroundPainter->Rotation() == R);
}

// Tells how far the line reaches beyond the element's rectangle. A line of 6 adds 6 when placed
// outside, 3 when centred on the edge, and nothing when it lies inside.
float TkvSlideElement::BorderOutset(float LineWidth) const {
  if (Border() == ebNone) return 0;
  switch (BorderPosition()) {
    case ebpOuter: return LineWidth;
    case ebpCenter: return LineWidth / 2;
    default: return 0;
  }
}

TkvVectorRectF TkvSlideElement::ScreenOuterDims() const {
  // A shape's outline, stroke included, is the shape data's to measure.
  if (auto* Shape = ShapeDataOf(FShapePainter.get()))
    return Shape->ScreenOuterDims(const_cast<TkvSlideElement*>(this), false);
  TkvVectorRectF R = ScreenDims();
  if (Border() == ebLine && !HasShape()) {
    // The width is the one from the last prepare pass, already scaled for window and zoom. After a
    // change of the border size the result is up to date only once PreparePainters has run.
    const float Out = BorderOutset(FLastLineWidth);
    R.Inflate(Out, Out);
  }
  return R;
}

// The bounding box of the turned outer rectangle, for elements measured without shape data. For a
// line border it is drawn in by half the difference that the outline surface reported during the
// last prepare.
TkvVectorRectF TkvSlideElement::ScreenOuterAngleDimsLow() const {
  TkvVectorRectF R = ScreenOuterDims().GetAngleRect(Rotation());
  if (Border() == ebLine && !HasShape()) R.Inflate(-0.5f * FLastBorderDiff.X, -0.5f * FLastBorderDiff.Y);
  return R;
}

TkvVectorRectF TkvSlideElement::ScreenOuterAngleDims(bool Hot) const {
  if (auto* Shape = ShapeDataOf(FShapePainter.get()))
    return Shape->ScreenOuterAngleDims(const_cast<TkvSlideElement*>(this), Hot);
  return ScreenOuterAngleDimsLow();
}

// The screen area that painting can touch: the outer rectangle joined with the boxes of the
// painters that draw something. Sizers adds a margin of 32 window-scaled pixels for the handles,
// Rotated turns each box by its painter's own angle, and RealDims chooses the painters' real
// extents.
TkvVectorRectF TkvSlideElement::ScreenPaintDims(bool Sizers, bool Rotated, bool WithText, bool RealDims) const {
  TkvShowControllerBase* SC = ShowController();
  if (!SC || !SC->Renderer()) return {};
  const float Margin = Sizers ? 32 * SC->WindowScale() : 0;
  TkvVectorRectF R;
  // With shape data and no sizers the rectangle starts empty, so the painters' boxes alone decide.
  // A shape may well be smaller or larger than the element's box.
  if (Sizers || !HasShapeData()) R = Rotated && Rotation() != 0 ? ScreenOuterAngleDimsLow() : ScreenOuterDims();
  const TPointF Centre = ScreenDims().CenterPoint();
  auto Add = [&](TkvElementPainter* P) {
    if (!P) return;
    TkvVectorRectF Box = RealDims ? P->MinMaxDimsReal() : P->MinMaxDims();
    if (Rotated && P->PaintRotation() != 0) Box = Box.GetAngleRect(P->PaintRotation(), Centre);
    UnionVectorRect(R, Box);
  };
  const bool Shape = HasShape(), Text = HasText();
  // With a shape, the background is not added by itself. The foreground counts if it is wanted
  // text, or if there is neither shape nor text.
  if (!Shape) Add(FBackgroundPainter.get());
  if ((WithText && Text) || (!Shape && !Text)) Add(FForegroundPainter.get());
  Add(FShapePainter.get());
  if (!R.IsEmpty()) R.Inflate(Margin, Margin);
  return R;
}

// Finds the part of the element that must be rendered for the current clip. That is more than the
// visible part, because a shadow or reflection may fall into the clip while its source lies
// outside. An empty result means that nothing of it shows.
TkvVectorRectF TkvSlideElement::ClipRect() const {
  TkvShowControllerBase* SC = ShowController();
  Ref<IkvContext> C = Context();
  if (!SC || !SC->Renderer() || !C) return {};
  const TkvVectorRectF E = ScreenPaintDims(false, true, true, true);
  const TkvVectorRectF Clip = C->GetDims()->GetClipRect();
  if (E.Width == 0 || E.Height == 0 || !E.SameCoordinateSystem(Clip)) return {};
  TkvVectorRectF Result;
  bool Any = false;
  auto Join = [&](const TkvVectorRectF& Part) {
    if (!HasArea(Part)) return;
    Result = Any ? TkvVectorRectF::Union(Result, Part) : Part;
    Any = true;
  };
  const TkvVectorRectF Inside = Overlap(Clip, E);
  // With the element wholly inside the clip, its full area is already the answer, and neither
  // shadow nor reflection could add to it.
  if (HasArea(Inside) && Inside == E) return Inside;
  Join(Inside);
  const float Zoom = this->Zoom();
  if (Shadow() && ShadowOpacity() != 0) {
    // The part of the element whose shadow falls into the clip.
    const double A = ShadowAngle() * M_PI / 180, D = ShadowOffset();
    const TPointF V = SC->ValToScreen(TPointF(float(D * std::cos(A)), float(-D * std::sin(A))));
    const float B = ShadowRadius() == 0 ? 0 : std::max(1.0f, float(std::nearbyint(ShadowRadius() * double(Zoom))));
    TkvVectorRectF S = Clip;
    S.Inflate(B, B);
    S.Offset(-V.X, -V.Y);
    Join(Overlap(S, E));
  }
  if (Reflection() && ReflectionOpacity() != 0 && Clip.GetBottom() > E.GetBottom()) {
    // The part of the element whose reflection, mirrored about its bottom edge, falls into
    // the clip.
    const float D = ReflectionDistance() * Zoom, B = ReflectionBlur() * Zoom;
    TkvVectorRectF P = Clip;
    // Just the strip below the element's bottom edge can show a reflection, so the clip is cut to
    // it. With the bottom at 100 and a clip from 0 to 150, the strip runs from 100 to 150.
    if (P.Top < E.GetBottom()) P.SetTop(E.GetBottom());
    TkvVectorRectF Q = P;
    // Mirrors the strip about the bottom edge in two moves. The strip from 120 to 150 first goes
    // up by its height to 90 to 120, and then by 2 * (100 - 120) = -40 to 50 to 80, its mirror
    // image about 100. Blur and distance are then added.
    Q.Offset(0, -P.Height);
    if (P.Top > E.GetBottom()) Q.Offset(0, 2 * (E.GetBottom() - P.Top));
    Q.Inflate(B, B);
    Q.Offset(0, D);
    Join(Overlap(Q, E));
  }
  return Any ? Result : TkvVectorRectF();
}

// Places the rotate handle above the middle of the top edge, before rotation. At a window scale of
// 1 the gap is (8 - 1) / 2 = 3.5, so with the top at 100 and an icon 16 high, the handle starts at
// 80.5. Static elements have none, and the empty rectangle tells callers so.
TkvVectorRectF TkvSlideElement::RotateIconRect() const {
  TkvShowControllerBase* SC = ShowController();
  if (!SC || StaticElement()) return {};
  Ref<IkvTexture> Icon = SC->RotateIconTexture();
  if (!Icon) return {};
  const int32_t G = int32_t(std::nearbyint(WindowScale() * 8.0));
  const float TW = float(Icon->GetWidth()), TH = float(Icon->GetHeight());
  const TkvVectorRectF S = ScreenDims();
  return TkvVectorRectF(TPointF(S.Left + S.Width / 2 - TW / 2, S.Top - TH - float(G - 1) / 2), TW, TH);
}

// ---------------------------------------------------------------------------------------------
// Text wrap polygon
// ---------------------------------------------------------------------------------------------

void TkvSlideElement::GetPolygonWrapping(Ref<IkvPolygonWrap>& PolygonWrap, TPointF& Centerpoint) const {
  // Yields the outline within which text is wrapped, and the point to turn it about. Callers get a
  // shape's own polygons when they exist and are valid, and the plain rectangle in target units
  // otherwise, so the result is set unless an exception leaves early.
  PolygonWrap = nullptr;
  TkvSlide* S = Slide();
  if (S) S->Lock();
  try {
    // A shape wraps text in its own polygons, read under its data's lock (after the slide's).
    TkvPresentation* P = Presentation();
    if (HasShape() && P && P->ShowController() && FShapePainter) {
      // The wrap polygons live in the shape's data, which may not exist yet when text is laid out
      // before the first prepare pass, so it is made on demand.
      if (!FShapePainter->ResourceData()) FShapePainter->InitResourceData();
      if (auto* D = dynamic_cast<TkvShapeResourceData*>(FShapePainter->ResourceData())) {
        D->Lock();
        try {
          PolygonWrap = D->ShapeWrap();
          if (PolygonWrap) Centerpoint = D->RotationCenter();
        } catch (...) {
          D->UnLock();
          throw;
        }
        D->UnLock();
      }
    }
    if (PolygonWrap && !PolygonWrap->GetValid()) PolygonWrap = nullptr;
    if (!PolygonWrap) {
      const TkvVectorRectF D = Dims();
      const TPointF Size = S ? S->ElementToTargetVal(TPointF(D.Width, D.Height)) : TPointF(D.Width, D.Height);
      const float W = Size.X, H = Size.Y;
      // The first corner is repeated at the end to close the polygon. Its origin is the element's
      // own top left, so the centre is simply half of width and height.
      const TkvPolygons Polygons{TPolygon{TPointF(0, 0), TPointF(W, 0), TPointF(W, H), TPointF(0, H), TPointF(0, 0)}};
      PolygonWrap = MakeRef<TkvPolygonWrap>(Polygons);
      Centerpoint = TPointF(W / 2, H / 2);
    }
  } catch (...) {
    if (S) S->UnLock();
    throw;
  }
  if (S) S->UnLock();
}

// Turns and mirrors the wrap outline so that it fits text laid out upright. The text is painted
// with its own rotation later, so the outline has to be carried into the text's frame beforehand.
Ref<IkvPolygonWrap> TkvSlideElement::GetPolygonWrappingBlendedRotation(int32_t ResourceRotation) const {
  Ref<IkvPolygonWrap> Wrap;
  TPointF C;
  GetPolygonWrapping(Wrap, C);
  if (!Wrap || !Wrap->GetValid()) return Wrap;
  // AddAngles in 64 bits: a rotation read from a damaged package may be any 32-bit value.
  const auto A = int32_t((std::llabs(360 - int64_t(Rotation())) + ResourceRotation) % 360);
  const bool Flipped = IsFlipped();
  const bool PaintFlipped = FForegroundPainter && FForegroundPainter->IsPaintFlipped();
  if (A == 0 && !Flipped && !PaintFlipped) return Wrap;
  // Mirrors about the vertical line through the centre: x becomes 2 * C.X - x, so with the centre
  // at 50 a point at 20 goes to 80. Points are multiplied from the left, hence the leftmost matrix
  // acts first.
  const TMatrix Mirror = TMatrix::CreateScaling(-1, 1) * TMatrix::CreateTranslation(2 * C.X, 0);
  TMatrix M = TMatrix::Identity();
  // The order matters, since mirroring and turning do not commute: first the element's flip, then
  // the rotation about the centre, and at last the flip of the text painter.
  if (Flipped) M = M * Mirror;
  if (A != 0)
    M = M * TMatrix::CreateTranslation(-C.X, -C.Y) * TMatrix::CreateRotation(float(A * 0.017453292519943295)) *
        TMatrix::CreateTranslation(C.X, C.Y);
  if (PaintFlipped) M = M * Mirror;
  return MakeRef<TkvPolygonWrap>(Wrap->GetPolygons(), M);
}

// ---------------------------------------------------------------------------------------------
// Prepare
// ---------------------------------------------------------------------------------------------

namespace {

int64_t SectionRevision(const TkvSlideElement* E, const String& Section) {
  static const String Key = u"$revision$";
  // A missing or unreadable revision counts as 0. It then compares equal from pass to pass and
  // does not force textures to be rebuilt.
  const Variant V = E->GetStylePropertyValue(Section, Key);
  if (VarIsClear(V)) return 0;
  try {
    return V.AsInt64();
  } catch (const Exception&) {  // a revision of another type
    return 0;
  }
}

// Whole pixels, halves to even; refused when not finite or too large.
bool NearestPixels(const TkvVectorRectF& R, TRect& Out) {
  constexpr double Limit = 1 << 30;
  // The check comes before the casts because turning a value that is not finite, or that is far
  // out of range, into an int32_t is undefined. On refusal Out keeps what the caller put in, which
  // is an empty rectangle at both call sites.
  for (double V : {double(R.Left), double(R.Top), double(R.Width), double(R.Height)})
    if (!std::isfinite(V) || std::fabs(V) > Limit) return false;
  const auto L = int32_t(std::nearbyint(R.Left)), T = int32_t(std::nearbyint(R.Top));
  // Width and height are rounded on their own and not from the right edge. A width of 10.4 gives
  // 10 pixels wherever the element lies, so moving it by fractions does not change its pixel size
  // and does not spoil the shadow.
  Out = TRect(L, T, L + int32_t(std::nearbyint(R.Width)), T + int32_t(std::nearbyint(R.Height)));
  return true;
}

}  // namespace

// These textures are made from the painters' output and the styles, so they can be dropped at any
// time as long as a new prepare pass follows.
void TkvSlideElement::DropDerivedTextures() {
  FBorderTexture = nullptr;
  FShadowTexture = nullptr;
  FReflectionMask = nullptr;
}

// Gives each painter its data, or takes it away. Data is wanted when at least one painter has a
// resource and the element is visible. The result tells the two prepare methods whether there is
// something to prepare.
bool TkvSlideElement::InitResourceData() {
  TkvShowControllerBase* SC = ShowController();
  if (!SC || !SC->Renderer()) return false;
  bool HasResource = false;
  for (TkvElementPainter* Painter : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (Painter && Painter->Resource()) {
      HasResource = true;
      break;
    }
  // On the main display in live mode a hidden element gets its data too. The one exception is an
  // element with the uid "POWERPOINT" that is of none of the three listed kinds.
  const bool LiveMain = SC->FDisplayMode == dmLive && SC->FDisplayType == dtMain &&
                        (FElementType == etWeb || FElementType == etPowerPoint || FElementType == etBuildVideoControl ||
                         Fuid != u"POWERPOINT");
  const bool Result = HasResource && (!Hidden() || LiveMain);
  for (TkvElementPainter* Painter : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()}) {
    if (!Painter) continue;
    if (Result)
      Painter->InitResourceData();
    else
      Painter->SetResourceData(nullptr);
  }
  return Result;
}

// Handles the shape painter alone, while PreparePainters takes care of the other two and waits
// until all three are ready. An element with nothing to prepare counts as prepared at once.
void TkvSlideElement::PrepareShape(bool InThread) {
  if (!InitResourceData()) {
    FPrepared = true;
    return;
  }
  if (HasShape()) {
    // The outline of the shape follows the border settings.
    if (auto* Shape = dynamic_cast<TkvShapeResource*>(FShapePainter->Resource())) {
      // The settings go to the shape's resource before Prepare is called, so that this pass
      // already sees them. The stroke is on only for a line border, and its size is scaled for the
      // window but not for the zoom.
      Shape->SetStrokeEnabled(Border() == ebLine);
      Shape->SetStrokeColor(GDIColorToAlphaColor(BorderColor()));
      Shape->SetStrokeSize(float(double(BorderSize()) * double(WindowScale())));
      Shape->SetStrokeJoin(BorderJoin());
    }
  }
  // A true result means the painter's output changed, so the derived textures have to be checked
  // again. FPrepared is only taken away here; the end of PreparePainters sets it.
  if (FShapePainter && FShapePainter->Prepare(InThread)) FPrepared = false;
}

void TkvSlideElement::PreparePainters(bool InThread) {
  if (!InitResourceData()) {
    FPrepared = true;
    return;
  }
  if (FBackgroundPainter && FBackgroundPainter->Prepare(InThread)) FPrepared = false;
  if (FForegroundPainter && FForegroundPainter->Prepare(InThread)) FPrepared = false;
  // Painters may finish on another thread. Until each of them is ready the pass ends without
  // setting FPrepared, so a later pass comes back to this point.
  for (TkvElementPainter* Painter : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (Painter && !Painter->Prepared()) return;
  // Nothing has changed since the last complete pass, so the comparisons and textures below are
  // skipped.
  if (FPrepared) return;
  TkvShowControllerBase* SC = ShowController();
  if (!SC) return;

  TRect Pixels{};
  NearestPixels(ScreenDims(), Pixels);  // a rectangle that cannot be pixels counts as empty
  const int32_t Rot = Rotation();
  // Text data brings a revision of its own with its kind.
  const int64_t TextRevision = 0;
  int64_t ShapeRevision = 0;
  if (HasShape())
    if (auto* Shape = dynamic_cast<TkvShapeResourceData*>(FShapePainter->ResourceData()))
      ShapeRevision = Shape->Revision();
  // Section names made once: every pass over every element reads the five.
  static const String ShadowSection = u"Shadow", ForegroundSection = u"Foreground", BackgroundSection = u"Background",
                      BorderSection = u"Border", ReflectionSection = u"Reflection";
  const int64_t ShadowRev = SectionRevision(this, ShadowSection);
  const int64_t ForegroundRev = SectionRevision(this, ForegroundSection);
  const int64_t BackgroundRev = SectionRevision(this, BackgroundSection);
  const int64_t BorderRev = SectionRevision(this, BorderSection);
  const int64_t ReflectionRev = SectionRevision(this, ReflectionSection);
  const bool BorderChanged = BorderRev != FBorderRevision;
  const bool ReflectionChanged = ReflectionRev != FReflectionRevision;
  const int32_t Opac = Opacity();
  // A shadow depends on everything that shapes the element's silhouette: the style sections, the
  // shape, the angle, the pixel size and the opacity. The position is left out, since moving an
  // element does not alter its shadow.
  const bool ShadowInvalid = ShadowRev != FShadowRevision || BorderRev != FBorderRevision ||
                             ForegroundRev != FForegroundRevision || BackgroundRev != FBackgroundRevision ||
                             ShapeRevision != FShapeRevision || TextRevision != FTextRevision || Rot != FLastRotation ||
                             Pixels.Width() != FLastElementDims.Width() ||
                             Pixels.Height() != FLastElementDims.Height() || Opac != FLastElementOpacity;
  FLastBorderDiff = TPointF(0, 0);

  Ref<IkvTexture> Border = FBorderTexture;
  if (this->Border() == ebLine && BorderOpacity() != 0 && !HasShape()) {
    // The line width follows both scales: a size of 2 at a window scale of 1.5 and a zoom of 2
    // gives 6. Because it is compared with the last width, a zoom step renews the texture even
    // when the border's revision stays the same.
    const auto LineWidth = float(double(BorderSize()) * WindowScale() * Zoom());
    if (!Border || BorderChanged || LineWidth != FLastLineWidth) {
      TPointF Offset{};
      SC->CreateOutlineSurface(nullptr, 0, 0, LineWidth, BorderJoin(), 4, Rot, nullptr, true, &Offset);
      FLastBorderDiff = Offset;
      float CutSize = 0;
      Border = nullptr;
      // The texture is made in opaque black; the border's own colour is not passed here.
      SC->CreateOutlineTexture(Border, nullptr, 0xFF000000, 0, LineWidth, BorderJoin(), 4, 0, &CutSize, false, nullptr);
      FLastBorderCutSize = CutSize;
      FLastLineWidth = LineWidth;
    }
  } else {
    Border = nullptr;
    FLastBorderCutSize = 0;
  }
  Ref<IkvTexture> Mask = Reflection() ? CreateReflectionMask(ReflectionChanged) : nullptr;
  // Here the old shadow is only dropped and no new one is made, so a null texture means that the
  // shadow must be created before it can be drawn.
  if (ShadowInvalid) FShadowTexture = nullptr;

  FResizing = false;
  FBorderTexture = Border;
  // The values seen in this pass are stored only now, after the comparisons that needed the old
  // ones. Storing one earlier would hide its change from the checks that follow. FPrepared comes
  // last, when the textures and their inputs agree.
  FShadowRevision = ShadowRev;
  FForegroundRevision = ForegroundRev;
  FBackgroundRevision = BackgroundRev;
  FBorderRevision = BorderRev;
  FReflectionRevision = ReflectionRev;
  FShapeRevision = ShapeRevision;
  FTextRevision = TextRevision;
  FLastElementDims = Pixels;
  FLastRotation = Rot;
  FLastElementOpacity = Opac;
  FReflectionMask = Mask;
  FPrepared = true;
}

// Makes a mask one pixel wide whose alpha fades the reflection along its height. It is kept as
// long as the style and the height stay the same; the width plays no part, as the single column
// can be stretched.
Ref<IkvTexture> TkvSlideElement::CreateReflectionMask(bool Changed) {
  TRect R{};
  NearestPixels(ScreenOuterDims(), R);
  // The margin of 4 on each side is part of the height. The clamp then keeps a damaged or empty
  // rectangle from asking for a negative or huge bitmap.
  R.Inflate(4, 4);
  const int32_t Height = std::clamp(R.Height(), 0, 1024);
  if (!Changed && FReflectionMask && int32_t(FReflectionMask->GetHeight()) == Height) return FReflectionMask;
  Ref<IkvContext> C = Context();
  if (!C || Height <= 0) return nullptr;
  std::unique_ptr<TkvBitmap> Bitmap = TkvBitmap::CreateBitmap(btSafe, 1, Height);
  TkvGradientColors Stops;
  const int32_t Size = ReflectionSize();
  // The share of the height before the reflection starts to show. A size of 40 gives a split at
  // 0.6; a size of 100 puts it at 0 and needs just the second stop, and a size of 0 puts it at 1
  // and needs just the first.
  const auto Split = float((100.0 - Size) / 100.0);
  if (Size != 100) Stops.AddColor(0x00000000, 0x01000000, 0, Split, grSinRev);
  if (Size != 0) Stops.AddColor(0x01000000, 0xFFFFFFFF, Split, 1.0f, grSinRev);
  DrawGradientByType(*Bitmap, Stops, 0);
  return C->CreateTexture(Bitmap.get(), {rtTexture}, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Undo and redo of the element's actions
// ---------------------------------------------------------------------------------------------

namespace {}  // namespace

TkvElementPainter* TkvSlideElement::PainterOfType(int32_t PainterType) const {
  return PainterType == 0   ? FBackgroundPainter.get()
         : PainterType == 1 ? FForegroundPainter.get()
                            : FShapePainter.get();
}

// Takes a painter's resource away and puts it into an undo action, which keeps it until it is
// wanted again. When no action can be made, nothing is taken away, because the resource would then
// have no keeper.
void TkvSlideElement::ClearPainterResource(int32_t PainterType) {
  Ref<IkvUndoActionPropSet> A = NewUndoAction(u"se-nil-resource", u"(nil resource)");
  if (!A) return;
  A->PropSet()->SetPropertyValue(u"se-newresource-state-undo", dtBoolean, Variant(true));
  A->PropSet()->SetPropertyValue(u"se-newresource-paintertype", dtInt, Variant(PainterType));
  TkvElementPainter* Painter = PainterOfType(PainterType);
  // Read from the field directly, since the aim is to move this very pointer and its ownership and
  // not whatever the painter would currently show.
  TkvShowResource* R = Painter->FResource;
  // A resource of another element is shared, not this element's to keep.
  if (R && R->Element() != this) R = nullptr;
  // The link to the element is cut before the painter forgets the resource. After that the data
  // goes, because it was built from the resource. A null entry is stored too, so the record can
  // still be swapped later.
  if (R) R->SetElement(nullptr);
  Painter->FResource = nullptr;
  Painter->SetResourceData(nullptr);
  A->ObjectDictionary()->Add(u"se-newresource-obj", R);
  if (R) R->SetOwnedByUndoAction(true);
}

void TkvSlideElement::InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) {
  TkvBeginEndUndoObject::InitUndoStackInfo(AUndoStack);
  // Also when the element goes into an undo action and lets the stack go: a resource still
  // holding it would keep the stack, and with it the action and the element, alive for good.
  for (TkvElementPainter* Painter : {FShapePainter.get(), FForegroundPainter.get(), FBackgroundPainter.get()})
    if (Painter != nullptr && Painter->OwnResource() != nullptr && Painter->OwnResource()->Element() == this)
      Painter->OwnResource()->InitUndoStackInfo(AUndoStack);
}

// Exchanges the painter's current resource with the one in the action. Undo and redo are the same
// step, since after each swap the action holds the other of the two.
void TkvSlideElement::SwapNilResource(const Ref<IkvUndoActionPropSet>& A) {
  TkvPropertySet* Set = A->PropSet();
  auto* Stored = static_cast<TkvShowResource*>(A->ObjectDictionary()->ExtractPair(u"se-newresource-obj").second);
  TkvElementPainter* Painter = PainterOfType(ReadUndoInt(Set, u"se-newresource-paintertype", 1));
  const bool StateUndo = ReadUndoBool(Set, u"se-newresource-state-undo", false);
  TkvShowResource* Current = Painter->FResource;
  // A resource that belongs to another element is not put into the action, as in
  // ClearPainterResource.
  if (Current && Current->Element() != this) Current = nullptr;
  if (Current) Current->SetElement(nullptr);
  Painter->FResource = Stored;
  if (Stored) {
    Stored->SetOwnedByUndoAction(false);
    Stored->SetElement(this);
  }
  // The data still describes the resource that was just taken out, so it is dropped and will be
  // made again from the new one.
  Painter->SetResourceData(nullptr);
  A->ObjectDictionary()->Add(u"se-newresource-obj", Current);
  if (Current) Current->SetOwnedByUndoAction(true);
  Set->SetPropertyValue(u"se-newresource-state-undo", dtBoolean, Variant(!StateUndo));
}

// Applies one logged action, chosen by its kind name. True means that the record was understood,
// and DoUndoRedo then announces the change; false means an unknown kind or a record that lacks its
// data. A step may call the normal setters, which is possible because undo processing was
// announced to the log before.
bool TkvSlideElement::UndoRedoStep(const String& Kind, const Ref<IkvUndoActionPropSet>& A, bool Undo) {
  TkvPropertySet* Set = A->PropSet();
  auto* Refs = A->ObjectRefDictionary();
  auto RefElement = [Refs](const String& Key) {
    TObject* Obj = nullptr;
    Refs->TryGetValue(Key, Obj);
    return static_cast<TkvSlideElement*>(Obj);
  };
  if (Kind == u"se-set-element-type") {
    const String Key = Undo ? u"type-before" : u"type-after";
    if (!Set->Contains(Key)) return false;
    FElementType = static_cast<TkvSlideElementType>(ReadUndoInt(Set, Key, 0));
    return true;
  }
  if (Kind == u"se-set-hidden") {
    if (!Set->Contains(u"value")) return false;
    const bool Value = ReadUndoBool(Set, u"value", false);
    // The record holds only the new value. That is enough because SetHidden logs nothing when the
    // value stays the same, so the old value must have been the opposite.
    SetHidden(Undo ? !Value : Value);
    return true;
  }
  if (Kind == u"se-focus" || Kind == u"se-select") {
    const bool Focus = Kind == u"se-focus";
    const String Key = String(Focus ? u"se-focused-" : u"se-selected-") + (Undo ? u"before" : u"after");
    if (!Set->Contains(Key)) return false;
    const bool Value = ReadUndoBool(Set, Key, false);
    if (Focus)
      SetFocused(Value);
    else
      SetSelected(Value);
    return true;
  }
  if (Kind == u"se-set-position" || Kind == u"se-set-position-low") {
    float X = FX, Y = FY, W = FWidth, H = FHeight;
    if (!ReadUndoRect(A, X, Y, W, H, Undo ? u"pos-before-" : u"pos-after-")) return false;
    if (Kind == u"se-set-position") {
      SetPosition(X, Y, W, H);
    } else {
      SetPositionLow(X, Y, W, H);
      InvalidatePrepared();
    }
    return true;
  }
  if (Kind == u"se-setmasteroverride") {
    TkvPropertyValue* V = Set->Field(Undo ? u"se-ma-before" : u"se-ma-after");
    if (!V || V->FieldType() != dtPropSet) return false;
    // The snapshot holds the section's own values.
    FStyleProperties->AssignPropertySetToSection(V->GetPropSet(), u"Overrides");
    return true;
  }
  if (Kind == u"se-set-master-element-low") {
    if (!Refs->ContainsKey(u"old-master-element")) return false;
    FMasterElement = RefElement(Undo ? u"old-master-element" : u"new-master-element");
    TkvWatchedRevision::Note();
    // The text styles come from another master now: the revisions pushed from the old one go.
    FTextStyleRevisions.clear();
    // The layout depends on the inherited text styles, so cutting or changing the link asks for
    // them to be read again.
    InvalidateTextStyles();
    return true;
  }
  if (Kind == u"se-setchangedproperties") {
    const String Section = Set->GetPropertyValue(u"se-cp-field", Variant(u"")).AsString();
    if (Section.empty()) return false;
    // The before record serves undo, the after record redo.
    if (ReadUndoBool(Set, u"se-cp-before", false) != Undo) return true;
    TkvPropertySet* Sec = EnsureSection(*FStyleProperties, Section);
    for (const char16_t* Key : {u"@changed", u"@mofChanged"})
      if (ReadUndoBool(Set, Key, false))
        Sec->SetPropertyValue(Key, dtBoolean, Variant(true));
      else
        Sec->Remove(Key);
    return true;
  }
  if (Kind == u"spc-stylepropchange") {
    if (!Set->Contains(u"spc-styleprop-section")) return false;
    const String Section = Set->GetPropertyValue(u"spc-styleprop-section", Variant(u"")).AsString();
    const String FieldName = Set->GetPropertyValue(u"spc-styleprop-field", Variant(u"")).AsString();
    TkvPropertyValue* NewValue = Set->Field(u"spc-styleprop-newvalue");
    const TkvFieldType FieldType = NewValue ? NewValue->FieldType() : dtStr;
    // Redo is a plain new write. It compares with the inherited value again, so a value equal to
    // it stays unstored as it did the first time.
    if (!Undo) {
      SetStylePropertyValue(Section, FieldName, FieldType,
                            Set->GetPropertyValue(u"spc-styleprop-newvalue", Unassigned()));
      return true;
    }
    TkvPresentation* P = Presentation();
    if (P) P->Lock();
    try {
      TkvUpdateBatch ControllerBatch(P ? P->ShowController() : nullptr);
      TkvUpdateBatch PresentationBatch(P);
      TkvUpdateBatch SlideBatch(Slide());
      Variant Value;
      if (ReadUndoBool(Set, u"spc-styleprop-valueexisted", false)) {
        Value = Set->GetPropertyValue(u"spc-styleprop-oldvalue", Unassigned());
      } else {
        // The element held no value of its own: it takes the inherited one again.
        FStyleProperties->Remove(Section, FieldName);
        Value = GetStylePropertyValue(Section, FieldName);
      }
      // For a first-time value, the inherited value is set here. It equals what the element
      // inherits, so it is normally not stored, but the write still stamps the revision, notifies
      // the slide and recomputes the change mark.
      SetStylePropertyValue(Section, FieldName, FieldType, Value);
    } catch (...) {
      if (P) P->UnLock();
      throw;
    }
    if (P) P->UnLock();
    return true;
  }
  if (Kind == u"se-child-add-or-remove") {
    TkvSlideElement* Child = RefElement(u"child-element");
    if (Child == nullptr) return false;
    auto It = std::find(FChildElements.begin(), FChildElements.end(), Child);
    // Undoing a removal or redoing an addition links the child again.
    if (ReadUndoBool(Set, u"element-removed", false) == Undo) {
      if (It == FChildElements.end()) FChildElements.push_back(Child);
      Child->FMasterElement = this;
    } else {
      if (It != FChildElements.end()) FChildElements.erase(It);
      if (Child->FMasterElement == this) Child->FMasterElement = nullptr;
    }
    TkvWatchedRevision::Note();
    return true;
  }
  if (Kind == u"se-log-properties") {
    TObject* Obj = nullptr;
    if (!A->ObjectDictionary()->TryGetValue(u"lp-section-obj", Obj) || Obj == nullptr) return false;
    // Undo ends on the copy before the change, redo on the one after it.
    if (ReadUndoBool(Set, u"lp-before", false) == Undo) {
      const String Section = Set->GetPropertyValue(u"lp-section", Variant(u"")).AsString();
      FStyleProperties->AssignPropertySetToSection(static_cast<TkvPropertySet*>(Obj), Section);
      StoreNextRevision(*FStyleProperties, Section);
    }
    return true;
  }
  if (Kind == u"se-nil-resource") {
    if (!A->ObjectDictionary()->ContainsKey(u"se-newresource-obj")) return false;
    // The direction is not passed on, because the swap works the same both ways.
    SwapNilResource(A);
    return true;
  }
  return false;
}

bool TkvSlideElement::DoUndoRedo(const Ref<IkvUndoAction>& Action, bool Undo) {
  // Opens undo processing before the action is even checked, so the catch below has to close it
  // again also when CheckUndoAction throws. The slide's lock lies inside, held just for the step
  // and its notification.
  UndoLogState()->BeginProcessUndoAction();
  try {
    Ref<IkvUndoActionPropSet> A = CheckUndoAction(Action);
    bool Result;
    TkvSlide* S = Slide();
    if (S) S->Lock();
    try {
      Result = UndoRedoStep(A->PropSet()->GetPropertyValue(u"se-undo-action", Variant(u"")).AsString(), A, Undo);
      if (Result) Changed();
    } catch (...) {
      if (S) S->UnLock();
      throw;
    }
    if (S) S->UnLock();
    UndoLogState()->EndProcessUndoAction();
    return Result;
  } catch (...) {
    UndoLogState()->EndProcessUndoAction();
    throw;
  }
}

bool TkvSlideElement::UndoAction(const Ref<IkvUndoAction>& Action) { return DoUndoRedo(Action, true); }

bool TkvSlideElement::RedoAction(const Ref<IkvUndoAction>& Action) { return DoUndoRedo(Action, false); }

// ---------------------------------------------------------------------------------------------
// Focus, selection and the drag bookmark
// ---------------------------------------------------------------------------------------------

void TkvSlideElement::SetFocused(bool Value) {
  TkvShowControllerBase* SC = ShowController();
  // Without a controller the focus state stays as it is. The batch then gathers the caret and
  // focus changes so that the controller sees them as one.
  if (SC == nullptr) return;
  TkvUpdateBatch ControllerBatch(SC);
  if (Value == FFocused) return;
  BeginLoggingUndoAction(false, u"se-focus", u"Element Focus");
  try {
    if (Ref<IkvUndoActionPropSet> A = NewUndoAction(u"se-focus", u"Element Focus")) {
      A->PropSet()->SetPropertyValue(u"se-focused-before", dtBoolean, Variant(FFocused));
      A->PropSet()->SetPropertyValue(u"se-focused-after", dtBoolean, Variant(Value));
    }
    // The other elements lose their focus first, so there is no moment with two focused elements
    // in the list.
    if (Value && FOwner) FOwner->UnFocusOthers(this);
    // The state is about to flip, so a true here means that the element is losing focus and its
    // caret must go with it.
    if (FFocused) SC->SetCaretElement(nullptr);
    FFocused = Value;
    for (TkvElementPainter* Painter : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
      if (Painter) Painter->FocusChanged(Value);
    // A theme's own element edited in the theme editor takes focus without a caret.
    TkvPresentation* P = Presentation();
    if (FFocused && FWantCaret && !(IsThemeType() && P && P->IsThemeEdit())) SC->SetCaretElement(this);
  } catch (...) {
    EndLoggingUndoAction();
    throw;
  }
  EndLoggingUndoAction();
}

// Works much like SetFocused but needs no controller. The undo sequence is opened with a shared
// selection tag and may extend the current one, so a run of selection changes can end up as one
// step. The slide is told after the painters.
void TkvSlideElement::SetSelected(bool Value) {
  TkvUpdateBatch ControllerBatch(ShowController());
  if (Value == FSelected) return;
  BeginLoggingUndoAction(true, GenericSelectionUndoTag, u"Element Selection");
  try {
    if (Ref<IkvUndoActionPropSet> A = NewUndoAction(u"se-select", u"Element Selection")) {
      A->PropSet()->SetPropertyValue(u"se-selected-before", dtBoolean, Variant(FSelected));
      A->PropSet()->SetPropertyValue(u"se-selected-after", dtBoolean, Variant(Value));
    }
    FSelected = Value;
    for (TkvElementPainter* Painter : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
      if (Painter) Painter->SelectedChanged(Value);
    if (TkvSlide* S = Slide()) S->SelectionChanged();
  } catch (...) {
    EndLoggingUndoAction();
    throw;
  }
  EndLoggingUndoAction();
}

bool TkvSlideElement::TextFocused() const { return FFocused && HasTextData(); }

void TkvSlideElement::KillFocus() {
  for (TkvElementPainter* Painter : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (Painter) Painter->KillFocus();
}

void TkvSlideElement::HiddenChanged() {
  for (TkvElementPainter* Painter : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (Painter) Painter->HiddenChanged();
}

void TkvSlideElement::StopMediaPreview() {
  for (TkvElementPainter* Painter : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (Painter) Painter->StopMediaPreview();
}

// Keeps the state at the start of a drag: selection, screen rectangle, outer rectangle and the
// ratio of width to height. Later steps can then be computed from the start and not from the
// previous step, which would add up rounding errors.
void TkvSlideElement::SaveBookMarkDims() {
  FBookMarkSelected = FSelected;
  FBookMarkRotated = false;
  FBookMarkDims = ScreenDims();
  FBookMarkOuterDims = ScreenOuterDims();
  FBookMarkAspect = static_cast<double>(FBookMarkDims.Width) / static_cast<double>(FBookMarkDims.Height);
}

// ---------------------------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------------------------

bool TkvSlideElement::InsertText(const String& Text) {
  if (!HasTextData()) return false;
  // Text goes to the foreground's data only. The check above guarantees that this data exists and
  // is of the text kind.
  return FForegroundPainter->ResourceData()->InsertText(Text);
}

// A painter without data handles no event: it is passed over before the point is mapped.
bool TkvSlideElement::KeyDown(uint16_t& Key, TShiftState Shift) {
  // Painters are asked from the top layer down, and the first one that handles the key ends the
  // search. Key is passed by reference, so a painter can change it for those after it.
  for (TkvElementPainter* Painter : {FShapePainter.get(), FForegroundPainter.get(), FBackgroundPainter.get()})
    if (Painter && Painter->KeyDown(Key, Shift)) return true;
  return false;
}

bool TkvSlideElement::MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  if (StaticElement()) return false;
  // Presses and releases go to the shape and the text; the background is asked only while the
  // mouse moves.
  for (TkvElementPainter* Painter : {FShapePainter.get(), FForegroundPainter.get()}) {
    if (!Painter || !Painter->ResourceData()) continue;
    // Each painter starts from the original screen point, because the mapping overwrites its
    // argument and painters can have different rotations and flips.
    TPointF P = Point;
    ScreenToResourceXY(P, Painter);
    if (Painter->MouseDown(Button, Shift, P, Cursor)) return true;
  }
  return false;
}

bool TkvSlideElement::MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor) {
  if (StaticElement()) return false;
  for (TkvElementPainter* Painter : {FShapePainter.get(), FForegroundPainter.get(), FBackgroundPainter.get()}) {
    if (!Painter || !Painter->ResourceData()) continue;
    TPointF P = Point;
    ScreenToResourceXY(P, Painter);
    if (Painter->MouseMove(Shift, P, Cursor)) return true;
  }
  return false;
}

bool TkvSlideElement::MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  if (StaticElement()) return false;
  for (TkvElementPainter* Painter : {FShapePainter.get(), FForegroundPainter.get()}) {
    if (!Painter || !Painter->ResourceData()) continue;
    TPointF P = Point;
    ScreenToResourceXY(P, Painter);
    if (Painter->MouseUp(Button, Shift, P, Cursor)) return true;
  }
  return false;
}

bool TkvSlideElement::ContextMenu(TPointF& Point, TPopupMenu* Menu) {
  for (TkvElementPainter* Painter : {FShapePainter.get(), FForegroundPainter.get()}) {
    if (!Painter || !Painter->ResourceData()) continue;
    TPointF P = Point;
    ScreenToResourceXY(P, Painter);
    // What the mapping took off is added back to the place the painter chose.
    const TPointF Difference(Point.X - P.X, Point.Y - P.Y);
    if (Painter->ContextPopup(P, Menu)) {
      Point = TPointF(P.X + Difference.X, P.Y + Difference.Y);
      return true;
    }
  }
  return false;
}

bool TkvSlideElement::HitTestContent(TPointF Point) {
  for (TkvElementPainter* Painter : {FShapePainter.get(), FForegroundPainter.get(), FBackgroundPainter.get()}) {
    if (!Painter || !Painter->ResourceData()) continue;
    TPointF P = Point;
    ScreenToResourceXY(P, Painter);
    // Any non-zero code counts as a hit here, whereas ShapeHandleAtPoint waits for one particular
    // code.
    if (Painter->HitTest(P) != 0) return true;
  }
  return false;
}

void TkvSlideElement::DragOver(IkvDataObject* DataObject, TPointF Point, uint32_t& Effect) {
  for (TkvElementPainter* Painter : {FShapePainter.get(), FForegroundPainter.get(), FBackgroundPainter.get()}) {
    if (!Painter || !Painter->ResourceData()) continue;
    TPointF P = Point;
    ScreenToResourceXY(P, Painter);
    // Reset before every painter, so that a refusal by one does not carry over to the next; the
    // first one that sets an effect wins. If no painter has data, the caller's value stays as it
    // came.
    Effect = 0;
    Painter->DragOver(DataObject, P, Effect);
    if (Effect != 0) return;
  }
}

bool TkvSlideElement::DragDrop(IkvDataObject* DataObject, TPointF Point) {
  for (TkvElementPainter* Painter : {FShapePainter.get(), FForegroundPainter.get(), FBackgroundPainter.get()}) {
    if (!Painter || !Painter->ResourceData()) continue;
    TPointF P = Point;
    ScreenToResourceXY(P, Painter);
    if (Painter->DragDrop(DataObject, P)) return true;
  }
  return false;
}

void TkvSlideElement::DragLeave() {
  for (TkvElementPainter* Painter : {FShapePainter.get(), FForegroundPainter.get(), FBackgroundPainter.get()})
    if (Painter) Painter->DragLeave();
}

// ---------------------------------------------------------------------------------------------
// Geometry queries
// ---------------------------------------------------------------------------------------------

namespace {

// An angle in degrees taken into 0..359 through 64 bits, so that any stored integer is safe.
int32_t NormalizedAngle(int64_t Degrees) { return int32_t(((Degrees % 360) + 360) % 360); }

bool IsFiniteRect(const TRectF& R) {
  return std::isfinite(R.Left) && std::isfinite(R.Top) && std::isfinite(R.Right) && std::isfinite(R.Bottom);
}

}  // namespace

// Maps a screen point into a painter's own upright coordinates, with the origin at the element's
// top left. Without a controller, renderer or painter the point stays as it is. Points are
// multiplied from the left, so the matrices act in the order in which they are joined: turn,
// shift, mirror.
void TkvSlideElement::ScreenToResourceXY(TPointF& Point, TkvElementPainter* Painter) {
  TkvShowControllerBase* SC = ShowController();
  if (SC == nullptr || SC->Renderer() == nullptr || Painter == nullptr) return;
  const TkvVectorRectF S = ScreenDims();
  TMatrix M = TMatrix::Identity();
  if (const int32_t R = Painter->PaintRotation(); R != 0) {
    // The painter is painted turned clockwise by R: the point is turned back by as much.
    const TPointF C = S.CenterPoint();
    M = TMatrix::CreateTranslation(-C.X, -C.Y) *
        TMatrix::CreateRotation(float(NormalizedAngle(360 - int64_t(R))) * kvDegToRad) *
        TMatrix::CreateTranslation(C.X, C.Y);
  }
  const TkvVectorRectF MD = MouseDims();
  M = M * TMatrix::CreateTranslation(-MD.Left, -MD.Top);
  // A mirrored painter counts from the right edge: at a width of 200, an x of 30 becomes 170. This
  // has to follow the shift, since it assumes an origin at the element's left edge.
  if (Painter->IsPaintFlipped()) M = M * TMatrix::CreateScaling(-1, 1) * TMatrix::CreateTranslation(S.Width, 0);
  Point = Point * M;
}

// The way back for things such as popup positions. The painter undoes its own rotation and flip
// first, then the element's place is added, and the parent window turns client into desktop
// coordinates.
void TkvSlideElement::ResourceXYToScreen(TkvElementPainter* Painter, TPointF& Point) {
  TkvShowControllerBase* SC = ShowController();
  if (SC == nullptr || SC->Renderer() == nullptr || SC->ParentWinResponder() == nullptr || Painter == nullptr) return;
  Painter->ResourceXYToScreen(Point);
  const TkvVectorRectF MD = MouseDims();
  Point = SC->ParentWinResponder()->ClientToScreen(TPointF(Point.X + MD.Left, Point.Y + MD.Top));
}

TPointF TkvSlideElement::OffsetToElement(bool RealDims) const {
  return ScreenPaintDims(false, false, true, RealDims).Location();
}

// Tests a selection or hit rectangle against all that belongs to the element on screen, cheapest
// test first: a bounding circle, the box widened by a margin, the rotate handle, the text being
// edited and finally the shape itself.
bool TkvSlideElement::IntersectsWith(const TRectF& aRect) {
  // Everything is turned as it is painted, clockwise by the element's (or the text's) angle.
  // A rectangle of no number (stored or asked) meets nothing.
  if (!IsFiniteRect(aRect)) return false;
  TkvVectorRectF R = ScreenDims();
  if (!IsFiniteRect(R.ToRectF())) return false;
  const float Grow = float(std::nearbyint(WindowScale() * 4.0f));
  const bool EditedText = FFocused && HasText() && FForegroundPainter;
  TkvShapeResourceData* ShapeData = ShapeDataOf(FShapePainter.get());
  // A shape may reach beyond its box (a callout's tail): only then is the circle no bound.
  if (!EditedText && ShapeData == nullptr) {
    // Whatever the angle, the grown rectangle and the rotate handle stay within a circle about
    // the centre: a rectangle clear of it meets neither (this spares the style lookups below).
    const TPointF C = R.CenterPoint();
    // For a box of 100 by 50 at scale 1 the margin is 4, so the half sides are 54 and 29 and the
    // circle has a radius of about 61.3. A rotate icon can reach further out and then sets the
    // radius.
    const double HalfW = std::fabs(R.Width) / 2 + Grow, HalfH = std::fabs(R.Height) / 2 + Grow;
    double Reach = std::hypot(HalfW, HalfH);
    if (TkvShowControllerBase* SC = ShowController())
      if (Ref<IkvTexture> Icon = SC->RotateIconTexture())
        Reach = std::max(Reach, std::hypot(double(Icon->GetWidth()) / 2,
                                           std::fabs(R.Height) / 2 + double(Icon->GetHeight()) + 8.0 * WindowScale()));
    // The distance from the centre to the nearest point of the rectangle, per axis; it is 0 on an
    // axis where the centre lies within the rectangle's span. Comparing squares saves the root,
    // and the small surplus keeps rounding from rejecting a rectangle that just touches.
    const double DX = std::max({double(aRect.Left) - C.X, double(C.X) - aRect.Right, 0.0});
    const double DY = std::max({double(aRect.Top) - C.Y, double(C.Y) - aRect.Bottom, 0.0});
    if (DX * DX + DY * DY > Reach * Reach * 1.0001 + 1) return false;
  }
  const float A = float(NormalizedAngle(Rotation()));
  R = TkvVectorRectF(R.Left - Grow, R.Top - Grow, R.GetRight() + Grow, R.GetBottom() + Grow);
  const TPointF Centre = R.CenterPoint();
  if (RectIntersectsRotatedRect(aRect, R, A, Centre)) return true;
  if (FElementType != etAudio) {
    const TkvVectorRectF Icon = RotateIconRect();
    if (!Icon.IsEmpty() && RectIntersectsRotatedRect(aRect, Icon, A, ScreenDims().CenterPoint())) return true;
  }
  // Text under edit may grow beyond its box, so its painted extent is joined with the outer
  // rectangle. The angle is that of the text painter, which can differ from the element's.
  if (EditedText) {
    TkvVectorRectF U = ScreenOuterDims();
    UnionVectorRect(U, FForegroundPainter->MinMaxDims());
    if (RectIntersectsRotatedRect(aRect, U, float(NormalizedAngle(FForegroundPainter->Rotation())), Centre))
      return true;
  }
  if (ShapeData != nullptr) {
    TkvVectorRectF U = ScreenOuterDims();
    UnionVectorRect(U, FShapePainter->MinMaxDims());
    if (RectIntersectsRotatedRect(aRect, U, float(NormalizedAngle(FShapePainter->PaintRotation())), Centre)) {
      // The shape's own test, relative to the whole-pixel top left of the screen rectangle.
      const TkvVectorRectF S = ScreenDims();
      const float X = std::floor(S.Left), Y = std::floor(S.Top);
      TRectF Local(aRect.Left - X, aRect.Top - Y, aRect.Right - X, aRect.Bottom - Y);
      // The asked rectangle may have been drawn from right to left or upwards, so its sides are
      // put in order before the shape sees it.
      Local.NormalizeRect();
      return ShapeData->MouseOver(Local);
    }
  }
  return false;
}

// The loudest painter decides: the results are not added up, and 0 is the least that is returned.
int32_t TkvSlideElement::GetVolumeMix(TkvShowResourceData* Data) {
  int32_t Result = 0;
  for (TkvElementPainter* Painter : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (Painter) Result = std::max(Result, Painter->GetVolumeMix(Data));
  return Result;
}

// ---------------------------------------------------------------------------------------------
// Frame and sizing handles
// ---------------------------------------------------------------------------------------------

namespace {

// The odd handle size near 8 x the window scale.
int32_t HandleSize(float WindowScale) {
  // An odd size has a middle pixel, so a handle can be centred exactly on an edge. At a scale of 1
  // the 8 becomes 9, and at 1.5 the 12 becomes 13.
  int32_t S = int32_t(std::nearbyint(WindowScale * 8.0f));
  if (S % 2 == 0) ++S;
  return S;
}

}  // namespace

// Draws what marks an element as selected: frame, eight sizing handles, rotate handle and the
// shape's own handles. The frame follows rules of its own and may appear during a drag or while
// focused, whereas the handles need an element that is selected, not focused and not being
// dragged.
void TkvSlideElement::PaintSizers() {
  TkvShowControllerBase* SC = ShowController();
  if (!SC || !SC->RendererContext()) return;
  const int32_t Size = HandleSize(WindowScale());
  const TkvVectorRectF R = ScreenDims();
  const int32_t Rot = Rotation();
  // In point editing a shape shows only its own handles.
  const bool EditPoints = ShapeEditPointsMode();
  // With a shape, the frame is drawn except while the mouse drags. Without one, it is needed only
  // where no visible border already shows the element's edge.
  if (!EditPoints && ((HasShape() && !SC->FMouseDragging) || (!HasShape() && !HasVisibleBorder())))
    SC->PaintSelectionFrame(R, WindowScale(), Rot, R, false, false);
  if (SC->FMouseDragging || FFocused || !FSelected) return;
  const bool Static = StaticElement();
  Ref<IkvTexture> Texture;
  // A static element cannot be resized, so locks take the place of the squares, and both the
  // rotate handle and the shape's handles are left out.
  if (Static) {
    Texture = SC->LockedSizerIconTexture();
  } else {
    // A white square with a black edge, turned as the element is painted (the outline turns
    // the other way round).
    TkvVectorRectF Square(TPointF(0, 0), float(Size), float(Size));
    SC->CreateOutlineTexture(Texture, &Square, 0xFF000000, 0xFFFFFFFF, WindowScale(), ebjMitter, 0,
                             NormalizedAngle(360 - int64_t(Rot)), nullptr, false, nullptr);
  }
  const float L = R.Left, T = R.Top, W = R.Width, H = R.Height;
  // Right and bottom are the last pixels inside the rectangle: a left of 10 and a width of 100
  // give 109. The handles therefore sit on the visible edge on all four sides.
  const float Right = R.GetRight() - 1, Bottom = R.GetBottom() - 1;
  const TPointF Handles[] = {{L, T},         {L, Bottom},         {Right, Bottom}, {Right, T},
                             {L + W / 2, T}, {L + W / 2, Bottom}, {L, T + H / 2},  {Right, T + H / 2}};
  if (!EditPoints) {
    for (const TPointF& Handle : Handles) PaintHandle(Handle.X, Handle.Y, Texture);
    if (!Static) PaintRotateHandle(L + W / 2, T);
  }
  if (!Static) PaintShapeHandles();
}

bool TkvSlideElement::ShapeEditPointsMode() const {
  auto* Shape = ShapeDataOf(FShapePainter.get());
  return Shape != nullptr && Shape->EditPointsMode();
}

bool TkvSlideElement::ShapeHandleAtPoint(TPointF Point) {
  if (!FShapePainter || !FShapePainter->ResourceData()) return false;
  // Point was passed by value, so mapping it in place does not affect the caller.
  ScreenToResourceXY(Point, FShapePainter.get());
  return FShapePainter->HitTest(Point) == 2;
}

bool TkvSlideElement::ShapePenEditMode() const {
  auto* Shape = ShapeDataOf(FShapePainter.get());
  return Shape != nullptr && Shape->PenEditMode();
}

bool TkvSlideElement::ShapePenEditModeEmpty() const {
  auto* Shape = ShapeDataOf(FShapePainter.get());
  return Shape != nullptr && Shape->PenEditModeEmpty();
}

// Draws the texture in which the shape keeps its own handles. It is turned about the element's
// rectangle by the shape painter's angle, so the handles stay on the outline they belong to.
void TkvSlideElement::PaintShapeHandles() {
  TkvShowControllerBase* SC = ShowController();
  auto* Shape = ShapeDataOf(FShapePainter.get());
  if (SC == nullptr || Shape == nullptr) return;
  const Ref<IkvTexture> Handles = Shape->HandlesTexture();
  if (!Handles) return;
  const TkvVectorRectF Rect = Shape->PaintCordsHandles(this);
  SC->DrawTintedTexture(Rect, Handles, 0, false, FShapePainter->PaintRotation(), ScreenDims(), false);
}

void TkvSlideElement::PaintHandle(float X, float Y, const Ref<IkvTexture>& Texture) {
  TkvShowControllerBase* SC = ShowController();
  if (!SC || FElementType == etAudio || !Texture) return;
  // Turned clockwise by the element's angle, as the element is painted.
  const TPointF P = ScreenDims().GetAnglePt(NormalizedAngle(360 - int64_t(Rotation())), TPointF(X, Y));
  const float TW = float(Texture->GetWidth()), TH = float(Texture->GetHeight());
  // Centres the texture on the point: one that is 9 wide starts 4 pixels to the left of it, so its
  // middle pixel covers the point.
  const TkvVectorRectF Rect(TPointF(P.X - (TW - 1) / 2, P.Y - (TH - 1) / 2), TW, TH);
  SC->DrawTintedTexture(Rect, Texture, 0, false, 0, Rect, false);
}

void TkvSlideElement::PaintRotateHandle(float X, float Y) {
  TkvShowControllerBase* SC = ShowController();
  if (!SC || FElementType == etAudio) return;
  Ref<IkvTexture> Icon = SC->RotateIconTexture();
  if (!Icon) return;
  const float TW = float(Icon->GetWidth()), TH = float(Icon->GetHeight());
  const float Size = float(HandleSize(WindowScale()));
  // The icon stands above the top handle with a gap of half the handle's size: with a size of 9
  // the gap is 4. The rectangle is given unrotated, and the draw call turns it about the element's
  // rectangle.
  const TkvVectorRectF Rect(TPointF(X - TW / 2, Y - TH - (Size - 1) / 2), TW, TH);
  SC->DrawTintedTexture(Rect, Icon, 0, true, Rotation(), ScreenDims(), false);
}

// ---------------------------------------------------------------------------
// Caret
// ---------------------------------------------------------------------------

bool TkvSlideElement::GetCaretDims(bool DragCaret, TkvVectorRectF& CaretDims, bool WantRotated) {
  // Turns the caret rectangle of the text painter into screen coordinates and returns false when
  // there is none. The zoom is applied first. The width is not taken from the painter but fixed at
  // two window-scaled pixels, so the caret does not get thicker with the zoom.
  TkvPresentation* P = Presentation();
  TkvShowControllerBase* SC = P ? P->ShowController() : nullptr;
  if (!SC || !SC->Renderer() || !FForegroundPainter) return false;
  if (!FForegroundPainter->GetCaretDims(DragCaret, CaretDims)) return false;
  const float Z = Zoom();
  // Computed before Left and Top are changed, because rounding the rectangle takes its position
  // into account.
  const float CaretHeight = std::nearbyint(float(CaretDims.Round().Height()) * Z);
  CaretDims.Left = std::nearbyint(CaretDims.Left * Z);
  CaretDims.Top = std::nearbyint(CaretDims.Top * Z);
  CaretDims.Width = WindowScale() * 2;
  CaretDims.Height = CaretHeight;
  const TRect S = ScreenDims().Round();
  // For a caller that applies the rotation itself, the offset of the element on screen is enough,
  // and neither flip nor angle is considered.
  if (!WantRotated) {
    CaretDims.Left += float(S.Left);
    CaretDims.Top += float(S.Top);
    return true;
  }
  const TkvVectorRectF SR(S);
  const bool Flip = FForegroundPainter->IsPaintFlipped();
  const int32_t Angle = FForegroundPainter->Rotation();
  const auto Map = [&](TPointF Pt) {
    // The mirror works on coordinates relative to the element, so it comes before the shift to the
    // screen, and the rotation about the element's rectangle comes last. With a width of 200, an x
    // of 30 becomes 170.
    if (Flip) Pt.X = float(S.Width()) - Pt.X;
    Pt = TPointF(Pt.X + float(S.Left), Pt.Y + float(S.Top));
    if (Angle != 0) Pt = Pt * SR.GetAngleMatrix(Angle);
    return Pt;
  };
  // Both corners go through the same mapping, so in a mirrored or turned element the first can end
  // up to the right of or below the second. The caller must not count on a positive width or
  // height.
  CaretDims.SetTopLeft(Map(TPointF(CaretDims.Left, CaretDims.Top)));
  CaretDims.SetBottomRight(Map(CaretDims.GetBottomRight()));
  return true;
}
