// The presentation model: presentation lists, presentations, slide lists, slides, element
// lists and slide elements, with their lifecycles, their change flags and their undo logging.
//
// Ownership runs down the chain: a list owns its presentations, a presentation its slide list
// and its theme list, a slide its element list, an element list its elements. An object moved
// into an undo action is owned by that action until undo brings it back. Content has no lock
// of its own: every object takes the recursive lock of the show controller whose list holds
// its presentation (a theme takes its owning presentation's controller); a presentation outside
// any controller is unguarded. The critical section of each object's update batch guards only
// its update count and gathered flags.
#pragma once

#include <exception>

#include "KV.AdvEditFormatBase.h"
#include "KV.Base.h"
#include "KV.BaseUndo.h"
#include "KV.Bitmap.h"
#include "KV.CriticalSection.h"
#include "KV.DPIHelper.h"
#include "KV.DragDrop.DataObject.h"
#include "KV.EventObj.h"
#include "KV.HighResTickCount.h"
#include "KV.PolygonWrap.h"
#include "KV.PropertySet.h"
#include "KV.SafeIntf.h"
#include "KV.Thread.Queue.h"
#include "KV.UndoActionPropSet.h"
#include "LM.Database.h"
#include "LM.PrepareHold.h"
#include "LM.PresentationsShared.h"
#include "LM.PresentationsTextDefaults.h"
#include "LM.PresentationsTypes.h"
#include "LM.PresentationsUndo.h"
#include "LM.StyleValueCache.h"
#include "LM.ShowControllerBase.h"
#include "System.Classes.h"
#include "System.UITypes.h"
#include "System.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

class TkvElementPainter;
class TkvPresentation;
class TkvPresentationList;
class TkvSlide;
class TkvSlideElementBuffer;
class TkvSlideElement;
class TkvSlideElementList;
class TkvPowerPointResourceData;
class TkvVideoResourceData;
class TkvAutoSizeElementItem;
class TaeTextFormatterWin;
class TaeQuickMeasure;
class TkvSlideList;
class TkvShowResource;
class IKVDebugWriter;
class TkvTokenData;
class IaeSpeller;
class IaeSpellerDialogCheck;

// Holds an object's Lock (a presentation's, a slide's: the controller's) for a scope, released
// however the scope is left.
template <class T>
class TkvLockScope {
 public:
  explicit TkvLockScope(T* Object) : FObject(Object) { FObject->Lock(); }
  ~TkvLockScope() { FObject->UnLock(); }
  TkvLockScope(const TkvLockScope&) = delete;
  TkvLockScope& operator=(const TkvLockScope&) = delete;

 private:
  T* FObject;
};
class TkvTextResource;
class TaeTextBuilder;
class TPopupMenu;
class TkvMessageAlertsBase;
class IkvMessageAlertItemBase;
class IkvTextScrollingData;
class TkvSQLDB;
class TkvInt64List;

// A controller's lock for the length of a scope; nothing without a controller.
class TkvShowControllerLock {
 public:
  explicit TkvShowControllerLock(TkvShowControllerBase* AController) : FController(AController) {
    if (FController) FController->Lock();
  }
  ~TkvShowControllerLock() {
    if (FController) FController->UnLock();
  }
  TkvShowControllerLock(const TkvShowControllerLock&) = delete;
  TkvShowControllerLock& operator=(const TkvShowControllerLock&) = delete;

 private:
  TkvShowControllerBase* FController;
};

// A slide's lock (its presentation's) for the length of a scope.
class TkvSlideLock {
 public:
  explicit TkvSlideLock(TkvSlide* Slide);
  ~TkvSlideLock();
  TkvSlideLock(const TkvSlideLock&) = delete;
  TkvSlideLock& operator=(const TkvSlideLock&) = delete;

 private:
  TkvSlide* FSlide;
};

// A resource data's lock (with its update batch: Lock and UnLock) for the length of a scope.
class TkvShowResourceDataLock {
 public:
  explicit TkvShowResourceDataLock(TkvShowResourceData* Data);
  ~TkvShowResourceDataLock();
  TkvShowResourceDataLock(const TkvShowResourceDataLock&) = delete;
  TkvShowResourceDataLock& operator=(const TkvShowResourceDataLock&) = delete;

 private:
  TkvShowResourceData* FData;
};

// An update batch of a slide, presentation, element or show controller for the length of a
// scope (closed also when the scope is left by an exception); nothing for null. What the
// closing EndUpdate raises reaches the caller, unless the scope is already being left by an
// exception: then the batch is closed, that exception goes on and the second one is dropped
// (two at once would end the program).
class TkvUpdateBatch {
 public:
  explicit TkvUpdateBatch(TkvBeginEndObject* AObject) : FObject(AObject), FUncaught(std::uncaught_exceptions()) {
    if (FObject) FObject->BeginUpdate();
  }
  ~TkvUpdateBatch() noexcept(false) {
    if (!FObject) return;
    if (std::uncaught_exceptions() <= FUncaught) {
      FObject->EndUpdate();
      return;
    }
    try {
      FObject->EndUpdate();
    } catch (...) {
    }
  }
  TkvUpdateBatch(const TkvUpdateBatch&) = delete;
  TkvUpdateBatch& operator=(const TkvUpdateBatch&) = delete;

 private:
  TkvBeginEndObject* FObject;
  int FUncaught;
};

// A 64-bit revision stamp renewed lazily: a change only spoils it, and the next reader draws a
// fresh stamp from the process-wide sequence. Readers on the show controller's threads and
// writers on the main thread may meet, so the flag and the stamp are atomic and a spoil seen
// by one reader gives exactly one fresh stamp.
class TkvRevisionStamp {
 public:
  // A fresh stamp of the sequence.
  TkvRevisionStamp();
  explicit TkvRevisionStamp(int64_t Value) : FValue(Value) {}

  // The stamp; a new one first when spoiled.
  int64_t Get();
  // Stores Value when it differs from the stamp, and then clears the spoil flag.
  void Set(int64_t Value);
  void Spoil() { FSpoiled.store(true); }
  bool Spoiled() const { return FSpoiled.load(); }
  // The stamp as it stands, not renewed.
  int64_t Peek() const { return FValue.load(); }

 private:
  std::atomic<bool> FSpoiled{false};
  std::atomic<int64_t> FValue;
};

// ---------------------------------------------------------------------------------------------
// Presentation list: the list of a show controller, or the theme list of a presentation.
// ---------------------------------------------------------------------------------------------

// Owns its presentations. A theme list (FPresentation set) has no controller of its own and
// takes, at each call, the controller of the presentation that owns it.
class TkvPresentationList : public TkvObjectList {
 public:
  // AShowController may be null (a theme list or a free-standing list).
  explicit TkvPresentationList(TkvShowControllerBase* AShowController);
  ~TkvPresentationList() override;

  TkvPresentation* Items(int32_t Index) const;
  TkvPresentation* operator[](int32_t Index) const { return Items(Index); }

  bool IsThemeList() const { return FPresentation != nullptr; }
  // FShowController, else the owning presentation's, else null.
  TkvShowControllerBase* ShowController() const;
  TkvPresentation* Presentation() const { return FPresentation; }
  Ref<IkvUndoStack> UndoStack() const { return FUndoStack; }

  // The controller's lock; nothing (TryLock: true) without one.
  void Lock();
  void UnLock();
  bool TryLock();

  // Empties the list, then a deep copy of each of Src's presentations, with its current slide.
  void Assign(TkvPresentationList* Src);

  // A new presentation of the type owned by this list (it appends itself); a list with a
  // controller hands it the controller's DPI helper.
  TkvPresentation* CreatePresentation(TkvPresentationType PresentationType);

  // Under the lock; an empty RevUID matches on UID alone.
  int32_t IndexOfPresentationByUID(const String& UID, const String& RevUID);
  TkvPresentation* FindPresentationByUID(const String& UID, const String& RevUID);
  int32_t IndexOfPresentationByDBID(int64_t dbid);
  TkvPresentation* FindPresentationByDBID(int64_t dbid);
  // The first presentation whose uid is "GLOBAL"; no lock.
  TkvPresentation* FindGlobalTheme() const;
  // The first presentation that finds the object; no lock.
  bool FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject);

  // Under the lock, frees the presentation found by IndexOfPresentationByUID.
  void DeletePresentationByUID(const String& UID, const String& RevUID);
  // Under the lock: takes the presentation out without freeing it; when it is the controller's
  // current presentation, the current render state is cleared first.
  void ExtractPresentation(TkvPresentation* Presentation);
  // With a controller: its threads are stopped first, then under the lock its render states are
  // cleared (paused, active, current, delayed, prepare, bookmark, paint, and last the last
  // active one) and the list is emptied. Without one the list is just emptied.
  void ClearAll();
  // The render device was lost or changed: every presentation passes it on to its slides; the
  // theme lists are not visited. No lock: the caller holds the controller's.
  void DeviceLost();
  void DeviceChanged();
  // Under the lock, from the last to the first: frees each presentation marked deleted whose
  // delete lock is 0 and which does not hold the slide of the controller's active state.
  void FreeDeletedPresentations();
  // Keeps the stack; every presentation of the list takes it.
  void SetUndoStack(const Ref<IkvUndoStack>& AUndoStack);
  // Under the lock: the sum over the presentations of the volume they give Data.
  int32_t GetVolumeMix(TkvShowResourceData* Data);

  // Under the lock: every presentation's ResourceDataChanged.
  void ResourceDataChanged(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags);

 private:
  friend class TkvPresentation;

  Ref<IkvUndoStack> FUndoStack;
  TkvShowControllerBase* FShowController;
  TkvPresentation* FPresentation = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Presentation
// ---------------------------------------------------------------------------------------------

// Update flags of a presentation, carried out by the outermost EndUpdate in this order:
// SlideMinMaxChanged, Changed, ThumbnailChanged, RepaintIfChanged, CurrentSlideChanged,
// SelectionChanged, Invalidate.
enum : uint32_t {
  pufChanged = 1,
  pufSlideMinMaxChanged = 2,
  pufSelectionChanged = 4,
  pufRepaintIfChanged = 8,
  // Theme connection fixes waiting for the end of the batch: of every slide, of those that want one.
  pufFixThemeConnection = 16,
  pufFixThemeConnectionSlides = 32,
  pufInvalidate = 64,
  pufThumbnailChanged = 256,
  pufCurrentSlideChanged = 512
};

class TkvPresentation : public TkvBeginEndUndoObject {
 public:
  // Appends itself to AOwner (under the owner's lock) when there is one.
  TkvPresentation(TkvPresentationList* AOwner, TkvPresentationType APresentationType);
  // Leaves its controller's render states and its owner list first.
  ~TkvPresentation() override;

  // Identity and relations.
  TkvPresentationList* Owner() const { return FOwner; }
  // The table through which its elements share text defaults while it has no controller.
  TkvTextDefaultHashTable* TextDefaultHashTable() const { return FTextDefaultHashTable.get(); }
  TkvShowControllerBase* ShowController() const;
  // The controller's renderer and its rendering context; null when a link is missing.
  TkvPresentationsRendererBase* Renderer() const;
  Ref<IkvContext> Context() const;
  bool IsTheme() const { return FOwner && FOwner->IsThemeList(); }
  bool IsThemeEditor() const;
  bool IsThemeEdit() const { return IsTheme() || IsThemeEditor(); }
  bool IsThemeType() const;
  bool IsGlobal() const { return Fuid == u"GLOBAL"; }
  // 1 outside theme editing; 8 for the "GLOBAL" theme and 4 for any other while editing.
  int32_t Level() const;
  // From a theme up to the first presentation that is not one.
  TkvPresentation* TopPresentation();
  // The presentation that owns the theme list holding this one, or null.
  TkvPresentation* OwningPresentation() const;
  Ref<IkvDPIHelper> DPIHelper();
  // Kept only when this is no theme.
  void SetDPIHelper(const Ref<IkvDPIHelper>& Value);
  // The controller's display type when there is one, else the field.
  TkvPresentationDisplayType DisplayType() const;
  void SetDisplayType(TkvPresentationDisplayType Value) { FDisplayType = Value; }

  // The controller's lock; nothing (TryLock: false) without a controller.
  void Lock();
  void UnLock();
  bool TryLock();
  // Render states holding one of the presentation's slides hold a delete lock; any thread.
  void AquireDeleteLock() { FDeleteLockCount.fetch_add(1); }
  void ReleaseDeleteLock() { FDeleteLockCount.fetch_sub(1); }
  int32_t DeleteLockCount() const { return FDeleteLockCount.load(); }

  // Metadata. Each setter does nothing for an equal value; otherwise it logs the change for
  // undo (consecutive edits of one field join one undo step), stores it and reports Changed.
  const String& Title() const { return FTitle; }
  void SetTitle(const String& Value);
  const String& Author() const { return FAuthor; }
  void SetAuthor(const String& Value);
  const String& Copyright() const { return FCopyright; }
  void SetCopyright(const String& Value);
  const String& Administrator() const { return FAdministrator; }
  void SetAdministrator(const String& Value);
  const String& ReferenceNumber() const { return FReferenceNumber; }
  void SetReferenceNumber(const String& Value);
  int32_t ProviderID() const { return FProviderID; }
  void SetProviderID(int32_t Value);
  // Compared, logged and stored under the lock.
  const String& AspectRatioStr() const { return FAspectRatioStr; }
  void SetAspectRatioStr(const String& Value);

  // Plain fields.
  TkvPresentationType PresentationType() const { return FPresentationType; }
  void SetPresentationType(TkvPresentationType Value) {
    FPresentationType = Value;
    TkvWatchedRevision::Note();
  }
  const String& Description() const { return FDescription; }
  void SetDescription(const String& Value) { FDescription = Value; }
  const String& Tags() const { return FTags; }
  void SetTags(const String& Value) { FTags = Value; }
  int64_t VendorID() const { return FVendorID; }
  void SetVendorID(int64_t Value) { FVendorID = Value; }
  const String& Notes() const { return FNotes; }
  void SetNotes(const String& Value) { FNotes = Value; }
  const String& GlobalUID() const { return FGlobalUID; }
  void SetGlobalUID(const String& Value) { FGlobalUID = Value; }
  const String& UID() const { return Fuid; }
  // The uids decide the global theme and its slides that styles resolve through.
  void SetUID(const String& Value) {
    Fuid = Value;
    TkvWatchedRevision::Note();
  }
  const String& RevUID() const { return FRevUID; }
  void SetRevUID(const String& Value) { FRevUID = Value; }
  int64_t dbid() const { return Fdbid; }
  void Setdbid(int64_t Value) { Fdbid = Value; }
  bool Deleted() const { return FDeleted; }
  void SetDeleted(bool Value) { FDeleted = Value; }
  bool Ready() const { return FReady; }
  void SetReady(bool Value) { FReady = Value; }
  int32_t ErrorNo() const { return FErrorNo; }
  void SetErrorNo(int32_t Value) { FErrorNo = Value; }
  int32_t pptState() const { return FpptState; }
  void SetpptState(int32_t Value) { FpptState = Value; }
  bool Looping() const { return FLooping; }
  void SetLooping(bool Value) { FLooping = Value; }
  TDateTime ModifiedDate() const { return FModifiedDate; }
  void SetModifiedDate(TDateTime Value) { FModifiedDate = Value; }
  bool Volatile() const { return FVolatile; }
  void SetVolatile(bool Value) { FVolatile = Value; }
  bool ForceStyles() const { return FForceStyles; }
  void SetForceStyles(bool Value) { FForceStyles = Value; }
  int32_t OrderIndex() const { return FOrderIndex; }
  void SetOrderIndex(int32_t Value) { FOrderIndex = Value; }
  bool WantThumbnail() const { return FWantThumbnail; }
  void SetWantThumbnail(bool Value) { FWantThumbnail = Value; }
  bool AutoTheme() const { return FAutoTheme; }
  int32_t CurrentSlideNum() const { return FCurrentSlideNum; }
  bool Modified() const { return FModified.load(); }
  TkvPropertySet* GlobalsPtr() const { return FGlobals.get(); }
  TkvSlideList* SlideList() const { return FSlideList.get(); }
  TkvPresentationList* Themes() const { return FThemes.get(); }
  TkvBitmap* Thumbnail() const { return FThumbnail.get(); }
  // The rendered thumbnail of the whole presentation, replacing the one held (nil drops it).
  void SetThumbnail(std::unique_ptr<TkvBitmap> Value) { FThumbnail = std::move(Value); }
  // The presentation's named text tokens; a change of the set invalidates the presentation.
  TkvTokenData* TokenData() const { return FTokenData.get(); }
  TkvSlide* FindSlideByUID(const String& UID) const;
  // The "License_Info" of the "SONG" slide's "COPYRIGHT" element; empty without them.
  String LicenseInfo() const;

  // The global theme: this presentation when it is "GLOBAL"; for a theme the first "GLOBAL"
  // sibling; otherwise the first "GLOBAL" presentation of its own theme list; null when none.
  TkvPresentation* GlobalThemeInternal() const;
  // The same, under the lock.
  TkvPresentation* GlobalTheme();

  // --- Themes and theme connection ----------------------------------------------------------
  // The own set of GlobalTheme; null without a global theme.
  TkvPropertySet* Globals();
  // The blank default theme of the presentation's type.
  TkvPresentation* BlankTheme() const;
  bool IsBlankTheme() const { return Fuid == u"BLANK"; }
  // The theme most slides use, the first met winning a tie; null when no slide has one.
  TkvPresentation* DominantTheme();
  bool HasAnyModifiedThemeSlides();
  // For a theme (or theme type): the title, with " (modified)" when a slide is modified;
  // empty for other presentations.
  String ThemeTitle();
  // The theme of the slide at SlideIndex, else of the nearest slide after it (the previous
  // slide's at the place itself), else of the last slide; else the first theme of the list
  // (the second when the first is "GLOBAL" and there are two or more).
  TkvPresentation* GetNearestTheme(int32_t SlideIndex);
  // Nil, "GLOBAL" and "BLANK" count as used; else some slide has it as its theme or follows
  // a master slide of it.
  bool UsesTheme(TkvPresentation* Theme);
  // Global style values (group, section, key), falling back to the default set.
  TkvPropertySet* GetGlobalStylePropertySet(const String& Group, const String& Section);
  Variant GetGlobalStylePropertyValue(const String& Group, const String& Section, const String& FieldName);
  // False without a global theme; else whether the write changed the value.
  bool SetGlobalStylePropertyValue(const String& Group, const String& Section, const String& FieldName,
                                   TkvFieldType FieldType, const Variant& Value);
  bool MessageAlertOptionEnabled();
  void SetMessageAlertOptionEnabled(bool Value);
  int32_t MessageScrollSpeed();
  void SetMessageScrollSpeed(int32_t Value);
  // A running message's tokens: the token set takes a copy of every item of Source and shows
  // values (temDisplay); no roll-up of the themes' tokens is pending afterwards.
  void TakeMessageTokenData(TkvTokenData& Source);
  // Under the lock and in one update: every slide keeps MessageAlerts (or none) for its
  // message-alert element; nothing without slides. The running lists call it when they change.
  void SetOrUpdateMessageAlerts(TkvMessageAlertsBase* MessageAlerts);
  // Logged ("p-set-autotheme"); a theme keeps its value.
  void SetAutoTheme(bool Value);
  // The operator's command that applies themes to the whole presentation, as one undo step:
  // GlobalTheme (when given) becomes the global theme's content, DefaultTheme (when given) the
  // theme of every slide; a fold-back or alternate output without a default theme keeps only
  // "GLOBAL". The slides are linked again and unused themes dropped. Playback pauses meanwhile.
  void UpdateTheme(TkvPresentation* AGlobalTheme, TkvPresentation* DefaultTheme, bool ResetLayout);
  // A theme of the list that nothing uses and that has no modified slide leaves it: into the
  // limbo, owned by its undo action ("p-delete-theme"), when one can be logged, else freed.
  void DeleteThemeIfNotUsed(TkvPresentation* Theme);
  // The themes this presentation dropped while an undo action holds them (not owned).
  const std::vector<TkvPresentation*>& UndoLimboList() const { return FUndoLimboListLow; }

  // --- Apply to theme and revert to theme over the selected slides ---------------------------
  // Each takes the lock, one update of the controller and of the presentation, and calls the
  // slide's command on every selected visible slide in order; the apply commands do nothing
  // while the presentation is edited as a theme.
  // One undo step; every visible slide, or only the selected ones.
  void ResetSlide(bool SelectedOnly);
  // The slides' own undo steps.
  void ResetSelectedFill(TkvFillSection FillSection);
  void ResetSections(const std::vector<String>& Section);
  void ResetSelected();
  void ApplySelectedSlidesToTheme();
  void ApplySelectedFillToTheme(TkvFillSection FillSection);
  void ApplySectionsToTheme(const std::vector<String>& Section);
  // One undo step: the selected elements' fills, then their sections.
  void ApplySelectedToTheme();
  bool InUndoLimbo() const { return FUndoLimboListExt != nullptr; }
  // Every slide here and in the themes re-links to its theme and master slide (deferred while
  // updating when CheckLock); the Slides form takes only the slides that want a fix.
  void FixThemeConnection(bool CheckLock);
  void FixThemeConnectionSlides(bool CheckLock);
  void SetWantFixThemeConnection(bool Value);
  bool InFixThemeConnection() const { return FInFixThemeConnection; }
  // In one update: every slide's FixChildren.
  void FixChildSlides();
  // The token data is to be rolled up from the themes again (upward for a theme).
  void WantFixTokens();
  bool WantsFixTokens() const { return FWantFixTokens; }
  // When wanted: the presentations that hold the master slides of this one's slides fix their own
  // tokens first, then their token data is rolled up into this presentation's (their tokens
  // added or overwritten by uid). The caller holds the presentation's lock.
  void FixTokens();

  // The slides that use this presentation as their theme (not owned). Each link is logged
  // ("p-child-add-or-remove"); adding sets the slide's theme field to this presentation,
  // removing clears it when it names this presentation.
  void AddChildSlide(TkvSlide* Slide);
  void RemoveChildSlide(TkvSlide* Slide);
  const std::vector<TkvSlide*>& ChildSlides() const { return FChildSlides; }
  // How often a slide took this presentation as its theme.
  int32_t SlideThemeSetCount() const { return FSlideThemeSetCount; }

  // Loading: a theme also loads its owning presentation; the flags gathered while loading are
  // handled while the presentation still counts as loading.
  void BeginLoad();
  void EndLoad();
  bool Loading() const;

  // Revisions.
  int64_t LayoutRev() { return FLayoutRev.Get(); }
  void SetLayoutRev(int64_t Value) { FLayoutRev.Set(Value); }
  int64_t ThumbRev() const { return FThumbRev.load(); }
  void SetThumbRev(int64_t Value) { FThumbRev.store(Value); }
  int64_t ThumbDesiredRev() { return FThumbDesiredRev.Get(); }
  void SetThumbDesiredRev(int64_t Value) { FThumbDesiredRev.Set(Value); }
  void SpoilThumbnail() { FThumbDesiredRev.Spoil(); }
  // After a save: modified now, a new revision uid, not modified, both stamps spoiled.
  void UpdateRevision();
  // Every slide, then the presentation, gets a fresh desired thumbnail stamp.
  void ForceThumbnailUpdates();

  // In one update, every slide is marked unprepared.
  void UnprepareSlides();
  // The output was resized: every element of every slide is marked resizing and unprepared.
  // Clipping: the text of every slide asks whether its clipping changed. No lock: the caller
  // holds the controller's.
  void Resizing();
  void UpdateClipping();
  // A new resource of the kind with the uid, owned by the caller (nil for a kind the loader
  // cannot make).
  TkvShowResource* CreateResource(TkvShowResourceType ResourceType, const String& UID);

  // --- Theme samples ---------------------------------------------------------------------------
  // In one update of Element: a new text resource with the uid made through the element's
  // presentation, filled from TextBuilder when one is given (its styles then applied again),
  // the element's text marked as its own (mofText) and the resource made its foreground's.
  static TkvTextResource* CreateTextResource(TkvSlideElement* Element, const String& UID, TaeTextBuilder* TextBuilder);
  // A theme fills its elements with the sample texts seen while it is edited or previewed;
  // nothing for a presentation of another type.
  virtual void ThemeContextChanged();

  // --- Output size, aspect and coordinate spaces ---------------------------------------------
  // Element space is the slide as the unit square; "value" is output pixels as the rendering
  // context's dims object counts them. With a show controller the sizes are the controller's,
  // without one the presentation's own (a fresh presentation has empty ones).
  TRect OutputSize() const;
  // Stores into the own fields only when different, then derives width, height, aspect and
  // the actual target size; without a controller the aspect record follows.
  void SetOutputSize(const TRect& Value);
  TRect TargetSize() const;
  void SetTargetSize(const TRect& Value);
  TRect ActualTargetSize() const;
  int32_t OutputWidth() const;
  int32_t OutputHeight() const;
  double OutputAspect() const;
  // 1.0 without a controller.
  float WindowScale() const;
  float Zoom() const;
  float OutputScale() const;
  // (target width + target height) div 2.
  int32_t TargetArea() const;
  // The unit square in screen space.
  TkvVectorRectF OutputRect();
  // The letter-box offsets and scale factors every conversion applies.
  const TkvContextAspectDims& AspectDims() const { return FAspectDims; }
  // The aspect of AspectRatioStr (0: follow the output) and the one the slides were laid out
  // for last.
  double AspectRatio() const { return FAspectRatio; }
  double AspectRatioCalc() const { return FAspectRatioCalc; }
  // The record for an output W x H inside a target TW x TH at aspect Aspect (0: the output's
  // own); FollowOutput keeps the output's aspect for the offsets and element factors (edit
  // mode). A zero output gives the identity record; a zero target leaves the target factors 1.
  static TkvContextAspectDims AspectDimsFor(double Aspect, int32_t W, int32_t H, int32_t TW, int32_t TH,
                                            bool FollowOutput);
  // Under the lock, not re-entered: captures the spacing of the slides that lost it, derives
  // the aspect record, sizes an editing controller's output to the aspect and, when the
  // aspect or the controller's sizes changed, re-fits the elements that keep their
  // proportions and marks the slides unprepared.
  void CalculateAspectDims();
  // The conversions between element space and the rendering context's spaces. Those that need
  // the context give the value back unconverted without a renderer and context.
  TPointF ValToElement(const TPointF& Value, bool ValueZoomed);
  TPointF MouseValToElement(const TPointF& Value, bool ValueZoomed);
  TPointF MouseToElement(const TPointF& MousePoint);
  TPointF ElementToVal(const TPointF& Value, bool ResultZoomed);
  TPointF ElementToValPt(const TPointF& Value, bool ResultZoomed);
  TPointF TargetValToElement(const TPointF& Value);
  TPointF ElementToTargetVal(const TPointF& Value);
  TPointF TargetValToScreen(const TPointF& Value, bool ResultZoomed);
  TkvVectorRectF ScreenToElement(const TkvVectorRectF& ScreenRect);
  // Without a renderer the output's width and height scale the rectangle.
  TkvVectorRectF ElementToScreen(const TkvVectorRectF& ElementDims);
  TkvVectorRectF ElementToMouse(const TkvVectorRectF& ElementDims);
  TkvVectorRectF ElementToWorld(const TkvVectorRectF& ElementDims);
  TkvVectorRectF ElementToWorldPaint(const TkvVectorRectF& ElementDims);
  TkvVectorRectF WorldToElement(const TkvVectorRectF& ElementDims);

  // --- Slides, current slide and navigation --------------------------------------------------
  // Under the lock.
  int32_t SlideCount();
  int32_t VisibleSlideCount();
  TkvSlide* Slides(int32_t Index);
  // Replaces the slide at Index; the list frees the one it replaces.
  void PutSlide(int32_t Index, TkvSlide* Slide);
  int32_t BackupSlideCount();
  int32_t NonBackupSlideCount();

  // The plain words of the presentation: each slide's words (TkvSlide::Words) followed by
  // two line breaks, in slide order.
  String Words();
  // Forwarded to the slide list without the lock.
  int32_t IndexOfSlideByUID(const String& UID) const;
  int32_t IndexOfSlideByID(int64_t aRowID) const;
  int32_t VisibleIndexOfSlideByID(int64_t aRowID) const;
  TkvSlide* FindSlideByID(int64_t aRowID) const;
  // Null without slides; a theme shows the first of its photo, title-and-photo or title
  // slides, anything else its first slide.
  TkvSlide* ThumbSlide();
  // The slide CurrentSlideNum names, null when it names none.
  TkvSlide* CurrentSlide();
  // Each slide's SpellCheckTextResources in order until one cancels; with a scope other than
  // the presentation only the selected (current) slide.
  void SpellCheckTextResources(const Ref<IaeSpeller>& Speller, const Ref<IaeSpellerDialogCheck>& DialogCheck,
                               TkvSpellCheckScope Scope, bool& Canceled);
  // CurrentSlideNum := the slide's place (a slide outside the list changes nothing).
  void SetCurrentSlide(TkvSlide* Slide);
  TkvSlide* SelectedSlide() { return CurrentSlide(); }
  // Stores the slide's number (0 for one outside the list) and reports the current slide
  // changed; no undo, no live state.
  void SetCurrentSlideLow(TkvSlide* Slide);
  // Stores the number and reports the selection change: no undo, the live state stays.
  void SetCurrentSlideNumLow(int32_t Value);
  // A number outside 1..SlideCount changes nothing. Otherwise logs "p-current-slide" (one
  // extended step per run of changes) when the number or the live slide changes, stores it,
  // and when this is the controller's current presentation showing another slide moves the
  // live state: the current state takes the slide, and so does the paused one (prepared for
  // showing) while black or logo shows, else the active one (shown), the slide it replaces
  // hidden.
  void SetCurrentSlideNum(int32_t Value);
  bool AtBegOfBuilds() const;
  bool AtEndOfBuilds();
  // Operator navigation, under the lock. A slide is gone to live while this is the
  // controller's current presentation (or its logo covers a slide of it), else only the
  // number moves.
  void PrevBuild();
  void NextBuild();
  void FirstSlide();
  void LastSlide();
  void PrevSlide();
  // At the end: the show ends unless looping; a looping single slide restarts; else every
  // slide is reset and slide 1 follows. ForceRestart starts the target from its beginning.
  void NextSlide(bool ForceRestart = false);
  void ResetSlidesToStart();
  // The controller's progress computation after each frame (render thread): takes the current
  // slide's progress and duration into the controller and, when Advance, moves on at the end
  // of a slide that advances by itself. False when nothing changed or the slide is not
  // prepared.
  bool UpdateProgress(bool Advance, bool UpdateController);
  // Appends a new slide with a temporary row id and the undo stack ("p-create-slide"); it
  // becomes current when there was none.
  TkvSlide* CreateSlide();
  // Logged ("p-move-slide"); the current number stays as it was.
  void MoveSlide(int32_t CurIndex, int32_t NewIndex);
  // Every slide deleted with undo when logging is possible ("p-clear-slide-list"), else all
  // freed at once.
  void ClearSlideListWithLog();
  // Into an undo action ("p-delete-slide") when one can be made, else freed at once.
  void DeleteSlide(int32_t Index);
  // Frees the slide at Index for good: every render state holding it lets it go first (the
  // shown ones hide it, and those take the new current slide afterwards).
  void RemoveSlide(int32_t Index);

  // --- Copies --------------------------------------------------------------------------------
  // Takes Src's metadata, sizes, thumbnail and global values; Deep also copies its theme list
  // (unless this is a theme) and its slides (only the selected ones with SelectionCopy).
  void Assign(TkvPresentation* Src, bool Deep, bool SelectionCopy);
  // Slides of the same uid merge Src's, the others are added; then Src's slide order.
  void Merge(TkvPresentation* Src);
  // A deep copy of Src that the slides of other presentations using this one as their theme
  // keep using.
  void ReApply(TkvPresentation* Src);
  // A copy of aSlide with its theme and selection: over the slide of the same uid with Merge,
  // else appended.
  TkvSlide* AddOrReplaceSlide(TkvSlide* aSlide, bool Merge, bool SelectionCopy);
  // After a save, with the saved copy of the same uid (and revision for themes) and layout
  // revision: the row ids (and with WantSelection the selection) come back from it.
  void UpdateRowIDsAndSelected(TkvPresentation* Presentation, bool WantSelection);
  // A new slide at Index (logged), following the master of the slide before it when Themed.
  TkvSlide* CreateSlideAtIndex(int32_t Index, bool Themed);
  // Copies of Src's slides inserted at Index by the presentations loader (logged).
  void AddPresentationAtIndex(TkvPresentation* Src, int32_t& Index, bool ReUseRowIDs);
  // One undo step and update: with DuplicateSelected and a selection, a copy of each selected
  // slide (in list order) after the last selected one, the copies alone selected and the last
  // current; otherwise a new slide after the current one, made current with nothing selected.
  // Each new slide follows its theme and shows the presentation's copyright. The last slide made.
  TkvSlide* AddSlide(bool DuplicateSelected);

  // --- Copy, cut and paste through the process-wide clipboard access ----------------------
  // Nothing happens (false) while there is no clipboard access. A copy holds, in the program,
  // a free-standing presentation with this one's metadata, themes and selected slides (the
  // current one current); the system clipboard gets a token only. New undo actions are
  // blocked while the copy is made.
  bool CanCopySelectedSlides();
  // There is a current slide with a selected element.
  bool CanCopySelectedElements();
  bool CanCutSelectedElements();
  // The clipboard still holds our token for a copy of elements, and there is a current slide.
  bool CanPasteElements();
  // True when the clipboard took the copy.
  bool CopySelectedElementsToClipboard();
  bool CopySelectedSlidesToClipboard();
  // The selected elements are copied and, only when the clipboard took the copy, deleted.
  void CutSelectedElementsToClipboard();
  // One undo step ("Paste Element(s)"): the selected elements of the held copy's current slide
  // are copied into the current slide. FlattenSource is the editor's; the copy is the same
  // either way.
  void PasteElements(bool FlattenSource);

  // --- The selection of slides and the inspector's commands over it -----------------------
  // The visited slides are the visible ones (indexes below VisibleSlideCount): the backups a
  // theme appends at the end are never selected, never changed.
  // Under the lock: the OR of the levels of the selected visited slides (0 when none).
  int32_t SelectedLevel();
  // The current slide's; empty (etNone) without one.
  TkvSlideElementTypes SelectedTypes();
  TkvSlideElementType FocusedType();
  // Under the lock: every slide unselected (with its elements).
  void UnSelectSlides();
  // Under the lock: the row ids of the selected slides in slide order; the caller owns it.
  std::unique_ptr<TkvInt64List> CreateSelectedList();
  // Sorts SelectedList, then under the lock each slide is selected exactly when its row id is
  // in it (ids no slide has select nothing).
  void UpdateSelected(TkvInt64List& SelectedList);
  // Each command below is one undo step over every selected visited slide, under the lock and
  // inside one update of the controller and of the presentation, so that the controller
  // reports the change once, after the last slide. The slide operation of the same name does
  // the work on each slide.
  void SetSelectedFillOff(TkvFillSection FillSection);
  void SetSelectedFillColor(TkvFillSection FillSection, const TkvPropertySet& StyleProperties);
  void SetSelectedFillGradient(TkvFillSection FillSection, const TkvPropertySet& StyleProperties);
  // fsMedia replaces the media ("Replace Selected Media"); any other section changes a fill.
  void SetSelectedFillMedia(TkvFillSection FillSection, const TkvPropertySet& StyleProperties);
  void SetSelectedFillMedia(TkvFillSection FillSection, TkvSQLDB* DB, int64_t RowID);
  void SetSelectedFillOpacity(TkvFillSection FillSection, const TkvPropertySet& StyleProperties);
  // The selected elements flipped as whole elements, or one fill of them.
  void FlipSelectedElements(bool aFlipVert);
  void FlipSelectedSection(TkvFillSection aFillSection, bool aFlipVert);
  // A value of each selected slide's own style.
  void SetSelectedSlidesSectionValue(const String& Section, const String& FieldName, TkvFieldType FieldType,
                                     const Variant& Value);
  void SetSelectedSectionValue(const String& Section, const String& FieldName, TkvFieldType FieldType,
                               const Variant& Value, bool IsTextProperty);
  // No step of its own: each slide logs its own.
  void SetSelectedTextAttribute(double TextSize, TaeAttributeVar Attrib, const Variant& Value);
  // Under the lock, nothing logged. GetSelectedStyles clears StyleProperties first, then merges
  // each slide's selection styles and their rotations and flips; the other two only merge.
  void GetSelectedStyles(TkvPropertySet* StyleProperties);
  void GetSelectedStylesHot(TkvPropertySet* StyleProperties);
  void GetSelectedTextAttributes(TaeTextAttributes& SelTextAttrib, TaeParagraphAttributes& SelParaAttrib);
  // The undo bracket of an element selection: nested pairs make one "ua-generic-selection"
  // step, opened by the outermost begin (extending the newest such step with AllowExtend) and
  // closed by the outermost end, which with CheckDeleteObsolete first deletes the elements
  // marked obsolete when actions can be logged now. An end without a begin does nothing.
  void BeginSelectionUpdate(bool AllowExtend, const String& Caption);
  void EndSelectionUpdate(bool CheckDeleteObsolete);
  int32_t SelectionUpdateDepth() const { return FSelectionUpdateDepth; }
  // Under the lock: each visited slide deletes its elements marked obsolete.
  void DeleteObsoleteElements();

  // Under the lock: AutoTheme is on and every slide is default (theme default); an empty list
  // is. IsSongDefault also wants no aspect ratio of its own and no looping.
  bool IsDefault();
  bool IsThemeDefault();
  bool IsSongDefault();

  // Waits up to TimeOut ms for the paint event; true when it was set.
  bool WaitForPaintEvent(uint32_t TimeOut);
  const Ref<IkvEventObj>& PaintEvent() const { return FPaintEvent; }

  // Change notification (see the flag table above). Changed is the step every edit ends with.
  void Changed();
  void ThumbnailChanged();
  void SlideMinMaxChanged();
  void CurrentSlideChanged();
  void SelectionChanged();
  void Invalidate();
  // The controller's repaint-if-changed, when there is a controller.
  void RepaintIfChanged();
  // The theme list's first (its themes' slides too), then the slide list's.
  void ResourceDataChanged(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags);
  // There is a controller and, under the lock, its current render state holds a slide of
  // this presentation.
  bool IsCurrentPresentation();

  // Undo sequences and actions. Every logging operation runs BeginUndoLog; CreateUndoAction
  // and, when it gives an action, its keys; the change; EndUndoLog in a finally part.
  bool BeginUndoLog(bool Extend, const String& Tag, const String& Caption);
  void EndUndoLog();
  bool CanExtendUndoLog(const String& Tag) const { return FUndoLog.CanExtend(Tag); }
  // For callers that open the sequence on the stack themselves.
  void BeginUndoLog_External() { FUndoLog.Inc(); }
  void EndUndoLog_External() { FUndoLog.Dec(); }
  int32_t LoggingUndoAction() const { return FUndoLog.Depth(); }
  bool CreateUndoAction(const String& Kind, const String& Caption, Ref<IkvUndoActionPropSet>& Action);
  // The action as this presentation's; raises "Incorrect undo object" otherwise.
  Ref<IkvUndoActionPropSet> CheckUndoAction(const Ref<IkvUndoAction>& Action);
  // One step per field: a "p-setstringproperty" / "p-setintproperty" sequence opened with
  // extend, holding the field id and both values.
  void LogStringChange(const String& FieldID, const String& Caption, const String& Before, const String& After);
  void LogIntChange(const String& FieldID, const String& Caption, int32_t Before, int32_t After);

  bool FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) override;
  bool UndoAction(const Ref<IkvUndoAction>& Action) override;
  bool RedoAction(const Ref<IkvUndoAction>& Action) override;
  using TkvBeginEndUndoObject::InitUndoStackInfo;
  // Also hands the stack to the theme list and the slide list.
  void InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) override;

  // --- Held by a show controller -----------------------------------------------------------
  // Leaves its list (the render states of its old controller let go of its slides first) and
  // becomes List's last presentation; nothing when List holds it already. The caller holds the
  // locks of both controllers.
  void MoveToList(TkvPresentationList* List);
  // Forgets that the aspect dimensions were computed and computes them again.
  void RecalculateAspectDims();
  // Under the lock and one update: every slide lays out its texts again for changed font
  // fallbacks.
  void FontFallbacksChanged();
  // Passed to the slide list.
  void DeviceLost();
  void DeviceChanged();
  // The transport controls what is on screen offers; stored by the show controller whose
  // current presentation this is, under its lock.
  TkvPlayBackAttributes PlayBackAttributes() const { return FPlayBackAttributes; }
  void SetPlayBackAttributes(TkvPlayBackAttributes Value) { FPlayBackAttributes = Value; }

 protected:
  void ProcessUpdateFlags(uint32_t Flags) override;

 private:
  // Declared first, so that it outlives the slides whose elements' caches hold sets in it.
  std::unique_ptr<TkvTextDefaultHashTable> FTextDefaultHashTable = std::make_unique<TkvTextDefaultHashTable>();
  // Guarded by the show controller's lock.
  TkvPlayBackAttributes FPlayBackAttributes;
  // Stores a metadata string, logging the change; false when equal.
  bool SetLoggedString(String& Field, const String& Value, const String& FieldID, const String& Caption);
  bool ApplyStringProperty(const Ref<IkvUndoActionPropSet>& Action, const String& ValueKey);
  bool ApplyIntProperty(const Ref<IkvUndoActionPropSet>& Action, const String& ValueKey);
  bool DoUndoRedo(const Ref<IkvUndoAction>& Action, bool Undo);
  // The undo or redo step of the slide, current-slide, auto-theme and child-link kinds; false
  // for another kind or a record without its presence value.
  bool UndoRedoSlideStep(const String& Kind, const Ref<IkvUndoActionPropSet>& A, bool Undo);
  // A slide an action held comes back into the list at Index, appended when Index lies
  // outside it.
  void PutSlideBack(TkvSlide* Slide, int32_t Index);
  // The slide leaves the list into the action's owned objects under Key.
  void TakeSlideToUndo(TkvSlide* Slide, const Ref<IkvUndoActionPropSet>& A, const String& Key);
  // A theme the action holds in this presentation's limbo ("theme-obj" with "state-undo" true)
  // joins the theme list again and the action only refers to it ("theme-ref"); false when the
  // action holds none.
  bool TakeThemeFromLimbo(const Ref<IkvUndoActionPropSet>& A);
  // Goes to slide N as navigation does.
  void GotoSlideNum(int32_t N);
  // Every render state lets Slide go; the shown ones hide it first. True when one of the
  // current, active or paused states held it.
  bool ReleaseSlideFromStates(TkvSlide* Slide);
  // Takes the slide at Index out of the states and the list, then lets the shown states take
  // the new current slide; frees it (null) or hands it back outside the list.
  TkvSlide* TakeSlideOut(int32_t Index, bool Free);
  // Takes the presentation out of its controller's render states and its owner list.
  void DetachFromShowController();
  void LogChildSlideChange(TkvSlide* Slide, bool Removed);
  // The copy behind the two copy commands; true when the clipboard took it.
  bool CopySelectionToClipboard(TkvPresentationPasteItem PasteItem);

  // The frame of the commands over the selected slides: the lock, one update of the controller
  // (when there is one) and of the presentation, one undo sequence Tag / Caption (none for an
  // empty Tag; never extending), SlideOp on each selected visited slide in order (on every
  // visited slide when SelectedOnly is false), and the sequence, updates and lock closed
  // however SlideOp leaves.
  void ForEachSelectedSlide(const String& Tag, const String& Caption, const std::function<void(TkvSlide*)>& SlideOp,
                            bool SelectedOnly = true);
  // The nesting of BeginSelectionUpdate; main thread.
  int32_t FSelectionUpdateDepth = 0;

  friend class TkvSlide;

  bool FDestroying = false;
  TkvPresentationList* FOwner;
  std::vector<TkvSlide*> FChildSlides;
  // Themes and theme connection.
  bool FInFixThemeConnection = false;
  bool FWantFixTokens = false;
  std::vector<TkvPresentation*> FUndoLimboListLow;
  std::vector<TkvPresentation*>* FUndoLimboListExt = nullptr;
  // Moves a theme of the list into the limbo, owned by the action.
  void MoveThemeToLimbo(TkvPresentation* Theme, const Ref<IkvUndoActionPropSet>& Action);
  void FixThemeConnectionNow();
  int32_t FSlideThemeSetCount = 0;
  std::unique_ptr<TkvPresentationList> FThemes;
  std::unique_ptr<TkvPropertySet> FGlobals;
  std::unique_ptr<TkvSlideList> FSlideList;
  int32_t FLoadCount = 0;
  bool FAutoTheme = true;
  TkvPresentationDisplayType FDisplayType = dtMain;
  Ref<IkvEventObj> FPaintEvent;
  bool FForceStyles = false;
  bool FReady = true;
  int32_t FErrorNo = 0;
  int32_t FpptState = 0;
  TkvPresentationType FPresentationType;
  String FAspectRatioStr;
  int32_t FCurrentSlideNum = 0;
  String FTitle;
  String FAuthor;
  String FDescription;
  String FTags;
  String FCopyright;
  String FAdministrator;
  String FReferenceNumber;
  int32_t FProviderID = 0;
  int64_t FVendorID = 0;
  String FNotes;
  String FGlobalUID;
  String Fuid;
  String FRevUID;
  int64_t Fdbid = 0;
  bool FDeleted = false;
  std::atomic<int32_t> FDeleteLockCount{0};
  TDateTime FModifiedDate = 0;
  TkvRevisionStamp FLayoutRev;
  std::atomic<int64_t> FThumbRev;
  TkvRevisionStamp FThumbDesiredRev;
  std::unique_ptr<TkvBitmap> FThumbnail;
  std::unique_ptr<TkvTokenData> FTokenData;
  bool FWantThumbnail = false;
  bool FVolatile = false;
  bool FLooping = false;
  int32_t FOrderIndex = 0;
  std::atomic<bool> FModified{false};
  Ref<IkvDPIHelper> FDPIHelper;
  TkvUndoLogBracket FUndoLog;

  // Output size and aspect (the own sizes serve only without a controller).
  TRect FOutputSize{};
  TRect FTargetSize{};
  TRect FActualTargetSize{};
  int32_t FOutputWidth = 0;
  int32_t FOutputHeight = 0;
  double FOutputAspect = 0;
  double FAspectRatio = 0;
  double FAspectRatioCalc = 0;
  TkvContextAspectDims FAspectDims;
  TRect FLastOutputSize{};
  TRect FLastTargetSize{};
  float FLastContextZoom = 0;
  bool FInCalculateAspectDims = false;
  bool FCalculateAspectDimsInited = false;
  // The dims object of the controller's rendering context; nil without one.
  Ref<IkvContextDims> ContextDims() const;
  void UpdateOwnSizes();
  // The re-fit of one element that keeps its proportions.
  void RefitElement(TkvSlide* Slide, TkvSlideElement* Element);

 public:
  // True only while a slide of the presentation runs its auto-size pass.
  bool InAutoSizeTextElements() const { return FInAutoSizeTextElements; }

 private:
  bool FInAutoSizeTextElements = false;
};

// ---------------------------------------------------------------------------------------------
// Slide list
// ---------------------------------------------------------------------------------------------

// Owns its slides (a presentation switches ownership off for one removal when a slide must
// survive it). No lock: the presentation wraps every access other threads may race in its Lock.
class TkvSlideList : public TkvObjectList {
 public:
  // Watched: the theme slides the styles resolve through are found by uid in it.
  explicit TkvSlideList(TkvPresentation* APresentation) : FPresentation(APresentation) { SetWatched(true); }

  TkvSlide* Items(int32_t Index) const;
  TkvSlide* operator[](int32_t Index) const { return Items(Index); }
  // Replaces the slide at Index (freeing the old one while owning).
  void PutItems(int32_t Index, TkvSlide* Slide);
  TkvPresentation* Presentation() const { return FPresentation; }

  // Backup slides bear a uid beginning with "$".
  int32_t BackupCount() const;
  int32_t NonBackupCount() const { return Count() - BackupCount(); }
  int32_t SelectedCount() const;
  int32_t VisibleCount() const;

  // Exact, case-sensitive; -1 or null when none.
  int32_t IndexOfSlideByUID(const String& UID) const;
  TkvSlide* FindSlideByUID(const String& UID) const;
  int32_t IndexOfSlideByID(int64_t aRowID) const;
  TkvSlide* FindSlideByID(int64_t aRowID) const;
  // The 0-based place, among the slides that are not hidden, of the first visible slide with
  // the row id; -1 when none.
  int32_t VisibleIndexOfSlideByID(int64_t aRowID) const;

  bool FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject);
  // Every slide takes the stack; the list keeps none.
  void SetUndoStack(const Ref<IkvUndoStack>& AUndoStack);
  // Each slide in order.
  void DeviceLost();
  void DeviceChanged();
  // Each slide in order.
  void Resizing();
  void UpdateClipping();
  // Every slide's ResourceDataChanged, in order; no lock.
  void ResourceDataChanged(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags);
  // The sum over the slides of the volume they give Data.
  int32_t GetVolumeMix(TkvShowResourceData* Data);

 private:
  friend class TkvPresentation;
  friend class TkvSlide;

  TkvPresentation* FPresentation;
};

// ---------------------------------------------------------------------------------------------
// Slide
// ---------------------------------------------------------------------------------------------

// Update flags of a slide, carried out by the outermost EndUpdate in this order:
// SlideMinMaxChanged, Invalidate, Changed, ThumbnailChanged, SelectionChanged.
enum : uint32_t {
  sufChanged = 1,
  sufSlideMinMaxChanged = 2,
  // The theme connection is fixed at the end of the batch.
  sufFixThemeConnection = 4,
  sufSelectionChanged = 8,
  sufInvalidate = 16,
  // Style values that playback depends on changed.
  sufStyleChanged = 32,
  sufThumbnailChanged = 64,
  // Internal: change checks of style sections wait for the end of the batch.
  sufCheckForChange = 0x10000
};

// One entry of a slide's theme element list: the row's hint text, the uid found on the slide or
// its master chain, and whether the slide shows it.
struct TkvThemeElementItem {
  String Title;
  String UID;
  bool Visible = false;
};
// Freeing the list frees its entries.
using TkvThemeElementList = std::vector<std::unique_ptr<TkvThemeElementItem>>;

class TkvSlide : public TkvBeginEndUndoObject {
 public:
  // Made for the list that will hold it, with a "BACKGROUND" and an "AUDIO" element and a
  // fresh uid. The caller adds it to the list.
  explicit TkvSlide(TkvSlideList* aOwner);
  ~TkvSlide() override;
  // A slide deleted while a prepare pass pins it, by whatever owns it (its list, an undo step),
  // goes when the last pin ends (on the pinning thread), else at once.
  static void operator delete(TkvSlide* Slide, std::destroying_delete_t);
  // Takes the slide out of its presentation's list (without freeing it) and detaches the
  // element list and its elements.
  void PrepareForDestroy();

  // Links: null when a link of the chain is missing.
  TkvSlideList* Owner() const { return FOwner; }
  TkvPresentation* Presentation() const;
  TkvShowControllerBase* ShowController() const;
  TkvPresentationsRendererBase* Renderer() const;
  Ref<IkvContext> Context() const;

  // The presentation's lock; nothing (TryLock: false) without a presentation.
  void Lock();
  void UnLock();
  bool TryLock();

  const String& UID() const { return Fuid; }
  // The uids decide the global theme and its slides that styles resolve through.
  void SetUID(const String& Value) {
    Fuid = Value;
    TkvWatchedRevision::Note();
  }
  const String& Title() const { return FTitle; }
  void SetTitle(const String& Value) { FTitle = Value; }
  // The title, with " (modified)" for a modified theme slide.
  String ThemeTitle() const;
  int64_t RowID() const { return FRowID; }
  void SetRowID(int64_t Value) { FRowID = Value; }
  bool Hidden() const { return FHidden; }
  void SetHidden(bool Value) { FHidden = Value; }
  // False for a hidden slide; true when selected in the list or the presentation's current
  // slide.
  bool Selected() const;
  // Stores the flag with undo (nothing logged for an equal value); an unselected slide
  // unselects its elements, also when it was unselected already.
  void SetSelected(bool Value);
  bool FirstSlide() const { return FFirstSlide; }
  void SetFirstSlide(bool Value) { FFirstSlide = Value; }
  bool IsModifiedTheme() const { return FIsModifiedTheme; }
  void SetIsModifiedTheme(bool Value) { FIsModifiedTheme = Value; }
  bool IsBackup() const { return !Fuid.empty() && Fuid[0] == u'$'; }
  // A single bit: 1 outside theme editing; while editing 8 for the "GLOBAL" theme, 4 for the
  // "MASTER" slide, else 2.
  int32_t Level() const;
  TkvPropertySet* StyleProperties() const { return FStyleProperties.get(); }
  TkvBitmap* Thumbnail() const { return FThumbnail.get(); }
  // The rendered thumbnail, replacing the one held (nil drops it).
  void SetThumbnail(std::unique_ptr<TkvBitmap> Value) { FThumbnail = std::move(Value); }

  // Master slide and theme. The master lists the slide among its children, the theme among
  // its users; neither owns it. The low setters store the link only, with undo.
  TkvSlide* MasterSlide() const { return FMasterSlide; }
  void SetMasterSlideLow(TkvSlide* Value);
  TkvPresentation* Theme() const { return FTheme; }
  void SetThemeLow(TkvPresentation* Value);
  const String& ThemeSlideUID() const { return FThemeSlideUID; }
  const std::vector<TkvSlide*>& ChildSlides() const { return FChildSlides; }
  // On the master slide: links Slide as a child (master, theme and theme slide uid follow).
  void AddChildSlide(TkvSlide* Slide);
  // On the master slide: Item's elements lose their master elements, Item leaves the children
  // and loses its master slide and theme.
  void RemoveChildSlide(TkvSlide* Item);
  // The hidden backup of this slide in its presentation ("$" and the uid), null when none.
  TkvSlide* FindBackupSlide() const;

  // Style values, resolved along the master chain to the default set.
  Variant GetStylePropertyValue(const String& Section, const String& FieldName) const;
  // The end of the chain: "AlwaysReset" of a transition section by presentation type, else
  // the default set's value (clear when absent).
  Variant GetStyleFromDefaults(const String& Section, const String& FieldName) const;
  // Under the lock, in one announcement: stores Value only where it differs from the inherited
  // value (or while the presentation forces styles), with undo, a new section revision and the
  // change check. "$revision$" only renews the revision and unprepares. True when stored.
  bool SetStylePropertyValue(const String& Section, const String& FieldName, TkvFieldType FieldType,
                             const Variant& Value);
  // The levels (1 plain, 2 theme slide, 4 theme master, 8 global theme) of the chain at which
  // the section is changed, ORed.
  Variant GetStylePropertySetLevel(const String& Section) const;
  // Merges FromSlide's own section over this slide's (logged before and after); nothing when
  // FromSlide lacks it.
  void ApplyStyleProperties(const String& Section, TkvSlide* FromSlide);
  // Drops the section (outside theme editing) or restores the backup's copy (inside it; nothing
  // without a backup), with a new revision; logged before and after.
  void ResetStyleProperties(const String& Section);
  // Sets or clears "@changed" of the section; while updating, waits for the end of the batch.
  void CheckForChange(const String& Section);
  // Under the lock: every "@changed" and "@mofChanged" of the slide and its elements goes.
  void ClearChangedFlag();
  // Drops the "Value-" keys of a transition section the slide holds, with a new revision.
  void ClearTransitionValues(const String& Section);
  // Logs the link to a child slide ("sl-child-add-or-remove").
  void LogChildSlideChange(TkvSlide* Slide, bool Removed);

  // Style-backed values.
  bool Looping() const;
  void SetLooping(bool Value);
  // The stored flag when set, else the OR of the theme-element bits of the visible elements.
  int32_t LayoutFlag() const;
  // The stored flag (0: taken from the elements).
  void SetLayoutFlag(int32_t Value) { FLayoutFlag = Value; }
  // The "TransitionIn" section's "AlwaysStartFromBeginning".
  bool AlwaysStartFromBeginning() const;
  // Written through SetSlideSectionValue ("TransitionIn" / "AlwaysReset").
  void SetAlwaysStartFromBeginning(bool Value);

  const Ref<IkvEventObj>& PrepareEvent() const { return FPrepareEvent; }
  TkvHighResTimer* StartTime() const { return FStartTime.get(); }

  // Elements.
  TkvSlideElementList* ElementList() const { return FElementList.get(); }
  int32_t ElementCount() const;
  TkvSlideElement* Elements(int32_t Index) const;
  // Through the element list, with its undo action; -1 or an index not below the count appends.
  TkvSlideElement* CreateElement(TkvSlideElementType ElementType, int32_t InsertIndex);
  // Takes the element out of the list without freeing it; then ElementListChanged (true).
  void RemoveElement(TkvSlideElement* Item);
  // One undo step: every element deleted with undo, then the default elements again.
  void ClearElements();
  int32_t IndexOfElementByUID(const String& UID) const;
  TkvSlideElement* FindElementByUID(const String& UID) const;
  TkvSlideElement* FindElementByStyleType(TkvSlideElementStyleType ElementStyleType) const;
  // Under the lock, the first element of the type.
  TkvSlideElement* GetElementFromType(TkvSlideElementType ElementType);
  String NextUID(const String& BaseUID) const;
  String NextUIDMirror(const String& SourceUID) const;

  // Revisions: spoiled by a change (not while the presentation loads), renewed when next read.
  int64_t LayoutRev() { return FLayoutRev.Get(); }
  void SetLayoutRev(int64_t Value) { FLayoutRev.Set(Value); }
  int64_t ThumbRev() const { return FThumbRev.load(); }
  void SetThumbRev(int64_t Value) { FThumbRev.store(Value); }
  int64_t ThumbDesiredRev() { return FThumbDesiredRev.Get(); }
  void SetThumbDesiredRev(int64_t Value) { FThumbDesiredRev.Set(Value); }
  void SpoilThumbnail();

  // Change notification (see the flag table above).
  void Changed();
  void ThumbnailChanged();
  void Invalidate();
  void SelectionChanged();
  void SlideMinMaxChanged();
  // Style values that playback depends on changed: the elements' media take their repeat state
  // again (not while the slide is destroyed).
  void StyleChanged();
  // There is a presentation, it is its controller's current one and this is its current slide.
  bool IsCurrentSlide();
  // The element list's ResourceDataChanged.
  void ResourceDataChanged(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags);
  // Coordinate spaces: the presentation's conversions (see TkvPresentation); without a
  // presentation the value comes back as given and the scales are 1.0.
  TPointF ValToElement(const TPointF& Value, bool ValueZoomed);
  TPointF MouseValToElement(const TPointF& Value, bool ValueZoomed);
  TPointF TargetValToElement(const TPointF& Value);
  TPointF ElementToTargetVal(const TPointF& Value);
  TPointF TargetValToScreen(const TPointF& Value, bool ResultZoomed);
  TPointF ElementToValPt(const TPointF& Value, bool ResultZoomed);
  // Every push target of the theme-element table stores its push again; a target whose push
  // changed re-measures its auto-sized text.
  void CheckAllMarginLimits();
  // --- Text attributes of the selected text elements ----------------------------------------
  // The selected text elements that are not static take part (hidden ones too for the Can*
  // queries). Without a show controller every query answers false; with one and no taking
  // part element, true. A list level never steps while the presentation is edited as a theme.
  bool CanFontSizeAdjust(int32_t Value);
  bool CanFontSizeDec() { return CanFontSizeAdjust(-1); }
  bool CanFontSizeInc() { return CanFontSizeAdjust(1); }
  bool CanListLevelAdjust(int32_t Value);
  bool CanListLevelDec() { return CanListLevelAdjust(-1); }
  bool CanListLevelInc() { return CanListLevelAdjust(1); }
  // Under the lock: the visible taking-part elements' text selections merged into the two
  // summaries (neither cleared nor read here).
  void GetSelectedTextAttributes(TaeTextAttributes& SelTextAttrib, TaeParagraphAttributes& SelParaAttrib);
  // One attribute command to every visible taking-part element, announced once: into the rich
  // text (its in-place selection when edited with a caret, else all of it), or, while the
  // presentation is edited as a theme, into the template text styles that text uses. TextSize
  // is not consulted.
  void SetSelectedTextAttribute(double TextSize, TaeAttributeVar Attrib, const Variant& Value);
  // --- Main text, mirrors and generated text elements -----------------------------------------
  // The element of that uid when it has text (and, with CheckHidden, is not hidden).
  TkvSlideElement* GetValidTextElement(const String& ElementUID, bool CheckHidden) const;
  // The element whose text stands for the slide: "CONTENT_SONG" in songs, "CONTENT_SCRIPTURE" in
  // scriptures (or "TITLE" on an interactive slide without it), else the first of the title,
  // subtitle and content elements with text, preferring a non-empty one. The media title is
  // brought up to date first.
  TkvSlideElement* GetMainTextElement(bool CheckHidden);
  TkvShowResource* GetMainTextResource(bool CheckHidden);
  TkvShowResource* GetTextResource(const String& UID) const;
  // The slide's title and content as plain texts, and the text style that marks the title.
  void GetMainText(String& Title, String& Content, int32_t& TextStyle);
  // The full spell check of the visible elements with text, in list order (with
  // scsSelectedTextElement only the selected ones); stops once the dialog cancels. Raises when
  // such an element's text is no text resource.
  void SpellCheckTextResources(const Ref<IaeSpeller>& Speller, const Ref<IaeSpellerDialogCheck>& DialogCheck,
                               TkvSpellCheckScope Scope, bool& Canceled);
  // The text that announces the slide after this one in the list (a hidden slide included);
  // empty for the last slide or while the controller shows its options.
  String GetNextBuildText();
  // The plain text of every visible element with text, each followed by CR LF.
  String Words();
  // "NEXT_SLIDE", "FOLDBACK_CLOCK" and "FOLDBACK_SI", each with a text resource.
  void CreateFoldBackResources();
  // Copies the element's text into the element of its base uid and its "#" mirrors.
  void DuplicateText(TkvSlideElement* Element);
  // --- Text auto-size and scripture elements ---------------------------------------------------
  // Fits the auto-sized texts whose styles or margins changed, normalised ones at one size across
  // the master's slides; true when, in the editor, an element had to be prepared again.
  bool AutoSizeTextElements();
  // The "Element" / "ScriptureRangeID" of the first "CONTENT_SCRIPTURE"; 0 without one.
  int64_t GetScriptureRangeID() const;
  // Shows the scripture content, background and audio (and uids whose number is no number) and
  // hides every other numbered element; on a fold-back display the fold-back lines stay.
  void FixScriptureElementsLow();
  // Passed to the element list, or to every element under the presentation's lock.
  void InvalidateTextStyles();
  void UpdateTextStyleDefaults(int32_t TextStyle);
  void FontFallbacksChanged();
  // Every element's copyright refresh, then the margin limits again.
  void UpdateCopyrightInfo();
  // Every element gets "..." and the next slide's text, else (on the last slide) NextItem.
  void UpdateFoldBackNextItem(const String& NextItem, int64_t DurationLeft);
  void UpdateNurseryAlert(const String& AlertText);
  // --- Message alerts ---------------------------------------------------------------------------
  // Under the presentation's lock and one update of the slide: every element's
  // UpdateMessageAlerts in list order.
  void UpdateMessageAlerts(TkvMessageAlertsBase* MessageAlert);
  // The same frame around every element's RefreshMessageAlerts; called by the controller on paint.
  void RefereshMessageAlerts();
  // --- Media title -------------------------------------------------------------------------------
  // Outside theme types, without announcing anything: an interactive slide keeps the title of its
  // media (the "BACKGROUND" element's, else the "AUDIO" element's; foreground first) in a hidden
  // "TITLE" element; otherwise the media title goes.
  void CheckMediaTitle();
  // A hidden "TITLE" element (made when missing) shows Value; a visible title or one without text
  // is the user's and stays. Only on an interactive slide outside theme types.
  void SetMediaTitle(const String& Value);
  // Songs and scriptures: the "TITLE" element goes, with undo.
  void RemoveMediaTitle();
  TPointF ElementToVal(const TPointF& Value, bool ResultZoomed);
  TPointF MouseToElement(const TPointF& MousePoint);
  TkvVectorRectF ScreenToElement(const TkvVectorRectF& ScreenRect);
  TkvVectorRectF ElementToMouse(const TkvVectorRectF& ElementDims);
  TkvVectorRectF ElementToScreen(const TkvVectorRectF& ElementDims);
  TkvVectorRectF ElementToWorld(const TkvVectorRectF& ElementDims);
  TkvVectorRectF ElementToWorldPaint(const TkvVectorRectF& ElementDims);
  TkvVectorRectF WorldToElement(const TkvVectorRectF& ElementDims);
  TkvVectorRectF OutputRect();
  float WindowScale() const;
  float Zoom() const;
  float OutputScale() const;
  // Set once the elements' rectangles at the current aspect are remembered for a later
  // aspect change; a position change clears it so they are remembered again.
  bool MaintainSpacing() const { return FMaintainSpacing; }
  void SetMaintainSpacing(bool Value) { FMaintainSpacing = Value; }
  // The screen bounds of the output and of every element's MinMaxDims; empty at (0, 0)
  // without presentation, controller, renderer or context.
  TkvVectorRectF CalculateMinMaxDims(bool aWantPadding);
  // Recomputed (with padding) and kept; WorldMinMaxDims gives them in world units.
  TkvVectorRectF MinMaxDims();
  TkvVectorRectF WorldMinMaxDims();
  // The bounds as last kept (by MinMaxDims, or at construction before the default elements
  // were added), without recomputing them.
  TkvVectorRectF KeptMinMaxDims() const { return FMinMaxDims; }
  // No visible element that shows something lies within the unit square.
  bool IsBlank();
  // The next prepare pass prepares every element.
  bool ForcePrepare() const { return FForcePrepare; }
  void SetForcePrepare(bool Value) { FForcePrepare = Value; }

  // Every element needs preparing again.
  void UnPrepared();
  // Inside the controller's update: the child slides (when Recursive), Changed, and in edit
  // mode SlideMinMaxChanged.
  void ElementListChanged(bool Recursive);

  // Readiness and kind of the slide's content.
  // The element list's GetPrepared.
  bool Prepared();
  // Under the lock: every resource data a painter of an element holds is ready (painters
  // without data do not count).
  bool Ready();
  // Under the lock: when Ready, tells the controller the slide is prepared.
  void CheckReady();
  // The "BACKGROUND" element, else the "AUDIO" element, is visible and one of its background
  // and foreground painters is interactive.
  bool Interactive();
  // A media presentation's slide, or one showing nothing but interactive media.
  bool StandAlone();
  // Set while automatic advance waits for the operator.
  bool WaitingForUserAction() const { return FWaitingForUserAction; }
  void SetWaitingForUserAction(bool Value) { FWaitingForUserAction = Value; }
  // The slide's share of the volume mix; a change tells the elements the volume changed.
  float ViewPercent() const { return FViewPercent; }
  void SetViewPercent(float Value);
  // --- Builds, playback, bookmarks, transitions and progress --------------------------------
  // 1-based place in the presentation's list (hidden neighbours count); 0 for a hidden slide.
  int32_t SlideNo();
  // The next showing starts from the beginning; a wait for the operator ends.
  void ResetSlideToStart();
  bool Showing() const { return FShowing; }
  bool WantGotoStart() const { return FWantGotoStart; }
  bool BookMarkValid() const { return FBookMarkValid; }
  bool ForceBookMark() const { return FForceBookMark; }
  int64_t PlayBackBookMark() const { return FPlayBackBookMark; }
  // A showing: PrepareShow (while preparing), ShowSlide, transport, HideSlide. The start
  // position is chosen once per showing: from the bookmark when one is saved, unless the slide
  // always starts from the beginning or was reset (a forced bookmark wins once).
  void PrepareShow();
  void ShowSlide();
  void HideSlide();
  void SetSlideStartPos();
  void GotoStart(bool KeepPaused);
  void GotoBookMark(bool KeepPaused);
  void SetAtEndOfSlide();
  void SaveBookMark();
  // Resumes where Slide stands, once, whatever the slide would otherwise do.
  void SetStartPlayBackBookMarks(TkvSlide* Slide);
  // The first element, in list order, whose foreground data plays a disc; nil when none.
  TkvVideoResourceData* GetDVDResourceData();
  // Where that disc stood at the last saved bookmark; nil when none.
  TMemoryStream* PlayBackDVDBookMark() const { return FPlayBackDVDBookMark.get(); }
  // The timer runs only while the controller plays; an advance that is not by click starts
  // the controller's animation once.
  void ResumeSlideTimer();
  void PauseSlideTimer();
  // Transport, passed to the element list (play and pause only while shown).
  void Play(uint8_t Flags);
  void ContinuePlay() { Play(4); }
  void Pause(uint8_t Flags);
  void Stop();
  void PlayPrev();
  void PlayNext();
  bool SeekStart(bool Rewinding);
  void SeekEnd();
  void ProgressStart();
  void ProgressEnd();
  // Under the lock: a live slide show that plays and is not paused takes the build; a slide
  // waiting for the operator after its automatic advance plays again from its start
  // (PrevBuild); otherwise the presentation's previous or next slide.
  void PrevBuild();
  void NextBuild();
  // "SlideAdvance" / "Action", an ordinal outside the enumeration reading as saClick.
  TkvSlideAdvanceType GetEffectiveSlideAdvanceAction() const;
  // Progress and duration in 100-ns units: the longest medium's by click, the slide timer
  // against the delay (or the transition when longer) for saAuto, against the longest
  // medium (or the transition) plus the delay for saDelay; 0 while the slide is to start
  // from the beginning. A waiting slide with time left again plays on.
  void CalculateProgress();
  int64_t Progress() const { return FProgress; }
  int64_t Duration() const { return FDuration; }
  // Under the slide lock: some element not muted inside the slide has a painter (background
  // before foreground) with a resource that has audio, a volume above 0 and mute off.
  bool HasAudio();
  // Every element, the slide and its timer stand at Value; no forced bookmark, no reset.
  void SetProgress(int64_t Value);
  // One value per input of the transition: the slide's own stored values, then those of the
  // masters that use the same transition, then the description's defaults ("inputs.00",
  // "inputs.01", ... up to the first missing number; an entry missing a key is skipped).
  std::unique_ptr<TkvPropertySet> CreateTransitionValues(TkvPresentationsTransitionHandle* TransitionHandle,
                                                         const String& Section);

  // The element list's VolumeChanged.
  void VolumeChanged();
  // The element list's: whether the slide repeats with its media.
  bool UpdateRepeating();
  // Passed to the element list.
  void DeviceLost();
  void DeviceChanged();
  // Passed to the element list.
  void Resizing();
  void UpdateClipping();

  // --- Going live: resource data, prepare and paint ------------------------------------------
  // The live element of the main live output, by uid within its presentation type (null
  // without a controller, outside live mode or on another output).
  TkvSlideElement* GetLivePowerPointElement();
  // The live presentation-document element when its foreground resource can run its slide
  // show (ValidPowerPointVersion), and that element's slide-show data; null otherwise.
  TkvSlideElement* GetValidLivePowerPointElement();
  TkvPowerPointResourceData* GetLivePowerPointResourceData();
  TkvSlideElement* GetLiveWebElement();
  TkvSlideElement* GetLiveBuildVideoControlElement();
  TkvSlideElement* GetLiveBuildVideoElement();
  // Nothing on a prepared slide; only the live web element's data when there is one; else
  // every element's, in one update batch.
  void InitResourceData();
  // The element list's acquisition count and the painters' data, up and down.
  void AquireResourceData();
  void ReleaseResourceData();
  // The live web element alone when there is one; otherwise the shapes, then the painters of
  // every unprepared element (all of them once when forced). InThread: on the controller's
  // prepare thread, which may ask the pass to stop before the next element.
  // On the prepare thread the pass pins the slide (see TkvSlidePreparePin); it stops, leaving
  // the slide unprepared, once a painter comes back from its unlocked data preparation to find
  // the slide out of its presentation, the element out of the slide or the painter's data
  // changed. A caller that uses the slide after the pass pins it itself around the pass.
  void PrepareSlide(bool InThread);
  // A prepare pass holds the slide (under the controller's lock).
  bool PinnedForPrepare() const {
    std::lock_guard<std::mutex> G(FPinLock);
    return FPreparePins > 0;
  }
  bool WaitForPrepareEvent(uint32_t TimeOut);
  // Paint does nothing while locked; a plain counter.
  void LockPaint() { ++FLockPaintCount; }
  void UnLockPaint() { --FLockPaintCount; }
  int32_t LockPaintCount() const { return FLockPaintCount; }
  // Base layer (background and fold-back) first, then the others; PaintPart 1 only the
  // "BACKGROUND" element, 2 all but it (BackgroundOnly acts as 1); in edit mode the audio and
  // comment elements last. Outside edit mode the output rectangle clips the paint.
  void Paint(bool BackgroundOnly, uint8_t PaintPart);

  // --- Copies --------------------------------------------------------------------------------
  // Makes the slide a copy of Src (NewRowID 0 and an empty NewUID keep Src's), its elements
  // copied with Flags; patWantTheme carries the theme link and master slide over (not between
  // presentations of different display types). A fold-back or alternate-output presentation
  // gets the reduced slide of that output. Inside the presentation's loading bracket.
  void Assign(TkvSlide* Src, int64_t NewRowID, const String& NewUID, TkvPresentationAssignFlags Flags);
  void Assign(TkvSlide* Src, TkvPresentationAssignFlags Flags) { Assign(Src, 0, u"", Flags); }
  // Src's content over this slide, which keeps its row id and uid: the controllers of both
  // presentations locked together, inside this presentation's loading bracket and one update.
  void CopySlide(TkvSlide* Src);
  // Brings the slide up to date with a newer version of itself: Src's values fill what the
  // slide lacks, its elements merge those of the same uid and come into Src's order.
  void Merge(TkvSlide* Src);
  // While the presentation is edited as a theme and before the slide's first change there:
  // a hidden backup "$"+uid keeps the slide with its row id, the slide gets a new (negative)
  // row id. Restoring brings the backup's content and row id back and drops the backup.
  void SaveThemeIfNeeded();
  bool RestoreThemeIfNeeded();

  // --- Apply to theme and revert to theme ------------------------------------------------------
  // Each command holds the slide lock and one update of the controller and of the slide. The
  // apply commands move what the elements (and the slide's transition and advance sections)
  // hold of their own into the theme's master elements and clear it here; they do nothing
  // while the presentation is edited as a theme. The resets drop the overrides so that the
  // theme shows again. An element without a master element is left alone by every one.
  // The slide's overrides move into the theme, hidden elements included; with "Element" a
  // visible theme element of a hidden one here is removed (hidden and reset).
  void ApplySlideToTheme();
  // The same for the selected elements that are not hidden or static.
  void ApplySelectedToTheme();
  // fsBackground: the "BACKGROUND" element's background and foreground (resources, sections
  // "Background", "Foreground", "Shape", "Element"), selected or not; otherwise the background
  // part of every other element (with SelectedOnly the selected ones). Hidden, static and audio
  // elements are skipped. One undo step per element moved.
  void ApplySelectedFillToTheme(TkvFillSection FillSection, bool SelectedOnly);
  // The named sections of the elements, and "TransitionIn" / "SlideAdvance" of the slide into
  // its master slide.
  void ApplySectionsToTheme(const std::vector<String>& Section, bool SelectedOnly, bool IncludeHidden);
  // Drops every override of the slide; a modified theme slide with a backup is only restored.
  // A call made while the slide is resetting does nothing.
  void ResetSlide();
  void ResetSelected();
  // The parts' own resources, overrides and fill sections go and the master's resources come
  // back; hidden, static and audio elements are skipped.
  void ResetSelectedFill(TkvFillSection FillSection, bool SelectedOnly);
  // Hidden elements are reset too; no element is removed.
  void ResetSections(const std::vector<String>& Section, bool SelectedOnly);
  // After a theme change: every element loses its own dims and takes its master's visibility;
  // the "BACKGROUND" and "AUDIO" elements drop the painter overrides the master has a resource
  // for.
  void ResetThemeChanged();
  // While the presentation is edited as a theme: a modified slide that no longer holds values
  // of its own at its level is reset to its theme (true).
  bool RestoreThemeIfNotModifed();
  // Dest's painter of that type gives up its resource and takes Source's, logged.
  void MoveElementResource(TkvSlideElement* Source, TkvSlideElement* Dest, TkvElementPainterType PainterType);

  // Inside one update of the slide: the theme saved when needed, then the element list's
  // DeleteSelectedElements.
  void DeleteSelectedElements();
  // Inside one update of the slide: the element list's DeleteObsoleteElements.
  void DeleteObsoleteElements();

  // --- Master slide and theme connection ----------------------------------------------------
  // Links the master slide and brings the elements into its line: one element per master
  // element in the master's order (none made for theme elements inside a theme), each linked
  // to it; elements made from a former master without counterpart go; the slide's own extra
  // elements follow in their order; elements that override the layer order keep their place.
  // A master whose own master chain reaches this slide is refused and taken as none.
  void SetMasterSlide(TkvSlide* Value);
  // The slide the theme offers for this slide and the wanted theme slide uid; null when none.
  TkvSlide* FindMasterSlide(TkvPresentation* Theme, const String& AThemeSlideUID);
  // Stores the theme link; a change re-links the slide at the end of the batch, else at once.
  void SetTheme(TkvPresentation* Value);
  void SetThemeSlideUID(const String& Value);
  // The theme when set, else the presentation's nearest one for the slide's place.
  TkvPresentation* GetNearestTheme();
  // Finds the theme and master slide again (deferred while the presentation updates when
  // CheckLock); without a presentation the slide only wants the fix.
  void FixThemeConnection(bool CheckLock);
  void FixThemeConnectionLow();
  bool WantFixThemeConnection() const { return FWantFixThemeConnection; }
  void SetWantFixThemeConnection(bool Value) { FWantFixThemeConnection = Value; }
  bool WantFixThemeElements() const { return FWantFixThemeElements; }
  // Every child slide re-links to its master (this slide) again.
  void FixThemeElements();
  // Every element announces a change, so that the children read what they inherit again.
  void FixChildren();
  // --- Theme element list -------------------------------------------------------------------
  // Under the lock, for each row of the theme-element table with a hint text, in table order:
  // the slide's element of that uid (only on a theme or when the master chain, which stops
  // before the "GLOBAL" presentation, has the uid too; visible when CheckHidden and not
  // hidden), else the master chain's (not visible). A uid already in Items is not added again.
  void LoadThemeElementList(TkvThemeElementList& Items, bool CheckHidden);
  TkvThemeElementList CreateThemeElementList();
  // In one update: a copy of the first master slide's element of that uid (the walk does not
  // stop at "GLOBAL") appended and linked to it, marked as from the master; null when none has it.
  TkvSlideElement* CreateThemeElement(const String& ThemeUID);
  // One undo step (extending the one before of its kind): shows the element, making it from the
  // master when missing, or hides it; a hidden untouched element from the master leaves the
  // slide into the undo step. The slide's theme elements are fixed afterwards.
  void ShowHideThemeElement(const String& ThemeUID, bool Checked);
  // In one update, without an undo step of its own, last to first: "BACKGROUND" and "AUDIO"
  // stay, elements from the master and "TITLE" are hidden, every other element is freed.
  void HideAllElements();

  // --- The inspector: selection styles and section values --------------------------------
  // Merges the slide's transition and advance values and those of its selected elements into
  // StyleProperties (a key K that met a different value gets "$" + K = True; the last value
  // stands), then writes each style section's "$set_level$".
  void GetSelectedStyles(TkvPropertySet* StyleProperties);
  // Replaces the rotation, flip and rotated target rectangle of the selected elements in the
  // "Element" section.
  void GetSelectedStylesHot(TkvPropertySet* StyleProperties);
  // One style value of the slide itself (SetStylePropertyValue, which logs its undo).
  void SetSlideSectionValue(const String& Section, const String& FieldName, TkvFieldType FieldType,
                            const Variant& Value);
  // One value into every selected element that takes it, as one undo step ("Text_Margins" in
  // target pixels; rotations set on the element or its painter). Undo and redo raise the
  // field's notification once, after every value is back.
  void SetSelectedSectionValue(const String& Section, const String& FieldName, TkvFieldType FieldType,
                               const Variant& Value, bool IsTextProperty);
  // The element list's only selected element that is not static, and the resource data of its
  // foreground painter; null when none.
  TkvSlideElement* SelectedElement() const;
  TkvShowResourceData* SelectedResource() const;

  // --- Placing the selection: snapping, moving, sizing, rotating, cloning ------------------
  // Each needs a controller (nothing without one) and is one undo step inside the
  // controller's and the slide's update batches; the drag commands extend the step of the
  // mouse move before, so a drag is one step. Screen units throughout.
  // The correction (screen units) that brings the dragged selection onto the nearest guide
  // within 8 x the window scale: the other elements' edges and centres and, on a wall of
  // screens side by side, each screen's. With DrawGuides the guides the selection lies on
  // (within 0.49) are drawn on the renderer's context, unless Ctrl is held. (0, 0) when not
  // dragging, or when sizing an element turned by other than a multiple of 90 degrees.
  TPointF SnapToGuides(bool DrawGuides);
  // A copy appended to the slide: the source's content and styles flattened, its own style
  // role, no master, a new uid; a theme's text element copied in a theme starts empty.
  TkvSlideElement* CopyElement(TkvSlideElement* SourceElement);
  // The movable selected elements are copied on top, the copies selected in their place with
  // their start rectangles taken; the mouse-down element becomes its copy.
  void CloneSelectedElements();
  // Distance is the total since the mouse went down (from the start rectangles) or one key
  // step (from the current ones). With WantSnap a second pass adds the snap correction.
  void MoveSelectedElements(TPointF Distance, bool WantSnap);
  // The mouse-down element is sized by the handle (Shift inverts its constrain setting, Alt
  // sizes about the centre) and snapped unless Ctrl is held; the other selected elements get
  // the delta it took, each in its own turned frame. Text elements are prepared afterwards.
  void SizeSelectedElements(TPointF Distance, TkvSlideElementSizer Sizer, TShiftState Shift);
  // Position 0 left, 1 top, 2 width, 3 height of each movable selected element's turned
  // target rectangle; a constrained element keeps its aspect.
  void SetTargetDimsSelectedElements(float Value, int32_t Position);
  // The pointer's angle about the mouse-down element's centre, caught at 0 and each 45 degrees
  // within 5 unless Ctrl is held; the others keep their angle to it.
  void RotateSelectedElements(TPointF Distance, TkvSlideElementSizer Sizer, TShiftState Shift);

  // --- Arranging: flips, layer order, alignment, distribution, locking --------------------
  // Whole elements (Elements) or one fill of them; a vertical flip also turns by 180.
  void FlipSelected(bool Elements, TkvFillSection FillSection, bool FlipVert);
  // The layer commands that would move something.
  TkvElementSelectionMoveFlags GetSelectionMoveFlags();
  // Layer steps among the indexes from 2 up (background and audio stay below); the selected
  // keep their order among themselves.
  void SelectedMoveUp();
  void SelectedMoveDown();
  void SelectedBringToFront();
  void SelectedSendToBack();
  // The move of the element of uid UID1 to the place of UID2 on each child slide holding both,
  // unless one of them keeps its own layer order there.
  void ReorderInChildSlides(const String& UID1, const String& UID2);
  // To the output with one element selected, else to the selection's outer bounds; a
  // difference of 0.49 screen units or less is left.
  void SelectedAlignLeft();
  void SelectedAlignCenter();
  void SelectedAlignRight();
  void SelectedAlignTop();
  void SelectedAlignMiddle();
  void SelectedAlignBottom();
  // Three or more: the outermost stay, the others at equal steps between their centres.
  void SelectedDistributeHorz();
  void SelectedDistributeVert();
  void SelectedDistributeEvenly();
  void SelectedDistributeLow(const String& Caption, bool Horz, bool Vert);
  // The selected movable (unlocked) elements become static, or back.
  void SelectedLockElement();
  void SelectedUnLockElement();

 private:
  // Sizes E by Delta (written back with the delta it took) unless it is audio, unselected or
  // static; true when E is text and needs preparing.
  bool SizeElementLow(TkvSlideElement* E, TPointF& Delta, TkvSlideElementSizer Sizer, TShiftState Shift, bool SnapPass,
                      bool& PushRole);
  // Marks the element's own layer order, then the logged reorder.
  void MoveElementInLayers(int32_t From, int32_t To);
  void SelectedAlignLow(int32_t Kind);
  void SelectedLockLow(const String& Name, const String& Caption, bool Lock);

 public:
  // The logged move of one element in the layer order, repeated on the child slides.
  void ReorderElementLow(int32_t CurIndex, int32_t NewIndex);

  // --- Fills of the selection (the inspector's fill and media cards) -------------------------
  // What fills the slide background (fsBackground: the "BACKGROUND" element's foreground,
  // selected or not) or the backgrounds of the selected elements (any other section); fsMedia
  // replaces the media in the selected elements' foregrounds, audio elements included. Hidden
  // and static elements are left alone, audio ones but for fsMedia. Values are the uniform ones
  // of the section of Properties that FillSectionKey names (a value marked as differing takes
  // the command's default). Each command holds the slide lock and one update of the slide and
  // logs one undo step, which a repeat of the same command extends.
  // No fill: the part's resource removed; the background also loses its foreground and its
  // media title and becomes etNone.
  void SetSelectedFillOff(TkvFillSection FillSection);
  // "Color" (none: the fill removed); into the background's foreground, which also loses its
  // background part and "Background" style and becomes etNone.
  void SetSelectedFillColor(TkvFillSection FillSection, const TkvPropertySet& Properties);
  // "GradientAngle", "GradientMirror", "GradientFromColor", "GradientToColor" over what the
  // part's gradient has (else 0xFF0000 to 0 at 0, not mirrored); "$GradientSwapColors"
  // exchanges the colours instead. The background as for a colour.
  void SetSelectedFillGradient(TkvFillSection FillSection, const TkvPropertySet& Properties);
  // A new image, video or feed resource from the section's values over what the part shows
  // (any other kind: an empty image with a fresh uid). An element for which no resource can
  // be made stays as it was.
  void SetSelectedFillMedia(TkvFillSection FillSection, const TkvPropertySet& Properties);
  // The resource of the media library's row RowID in DB, made by the loader; a missing row
  // changes nothing.
  void SetSelectedFillMedia(TkvFillSection FillSection, TkvSQLDB* DB, int64_t RowID);
  // "Opacity" of the background element (fsBackground) or of the selected elements'
  // background parts; the opacity setters log their own undo.
  void SetSelectedFillOpacity(TkvFillSection FillSection, const TkvPropertySet& Properties);

  // --- Selection and focus of the elements (the editor's entry points) ---------------------
  // The element list's.
  TkvSlideElementTypes SelectedTypes() const;
  TkvSlideElementType FocusedType() const;
  // One selection step (extending the one before): every element unselected, then Element
  // selected.
  void SelectSingleElement(TkvSlideElement* Element);
  // One step "Unselect Elements" (extending one before it of that name): UnSelectElementsLow
  // with the internal selection.
  void UnSelectElements();
  // In one update of the slide, no undo step of its own: every element unselected, and with
  // Internal its internal selection cleared.
  void UnSelectElementsLow(bool Internal);
  // Every element loses focus.
  void UnFocusElements();
  // Every element's media stop a preview they play in the editor.
  void StopMediaPreview();
  // Every element remembers its selection and rectangles before a mouse drag.
  void BookMarkElements();
  // The element list's volume for Data.
  int32_t GetVolumeMix(TkvShowResourceData* Data);
  // The editor's input, passed to the element list.
  bool KeyDown(uint16_t& Key, TShiftState Shift);
  bool ContextMenu(TPointF Point, TPopupMenu* Menu);
  bool MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor);
  bool MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor);
  bool MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor);
  void DragLeave();
  bool InsertText(const String& Text);

  // --- Hit testing, sizers and range selection (points in the controller's screen units) ----
  // The topmost element under the point (a unit square there): first an audio element whose
  // foreground has a resource, then a comment, then any; never hidden, "BACKGROUND", an
  // "AUDIO" element without resources, or a static element unless WantStatic.
  TkvSlideElement* GetElementAtPoint(TPointF pt, bool WantStatic);
  // The handle of a selected, unfocused element (not audio, not static) under the point,
  // topmost first: a corner or edge middle within 4 x the window scale, the rotate handle, or
  // esMove over content that claims the point; a handle hit from outside is named as the
  // turned element shows it. Element is the element hit, null for esNone.
  TkvSlideElementSizer GetSizerAtPoint(TPointF pt, TkvSlideElement*& Element);
  // The handle that lies where Sizer lies once the element is turned by Rotation (in steps of
  // 45 degrees, from 23 on); esNone to esRotate unchanged.
  static TkvSlideElementSizer RotateSizer(TkvSlideElementSizer Sizer, int32_t Rotation);
  // One selection step: the elements the rectangle spanned by the two points meets take the
  // opposite of the selection they had when the drag began, the others that selection back.
  void SelectElementsInRange(TPointF pt1, TPointF pt2);
  // One unnamed object with the slide's state.
  void DebugInspect(const Ref<IKVDebugWriter>& Writer);
  // The frames and handles of the elements being edited, in list order: those not hidden that
  // are selected, show nothing and have no shape, or stand in a theme being edited; never the
  // "BACKGROUND" element, an "AUDIO" element without resources, or anything in thumbnails.
  void PaintElementFrames();

  // --- Style set levels and the default checks -----------------------------------------------
  // The levels (bits as GetStylePropertySetLevel) at which the slide and the chosen elements
  // hold values of their own, one output per group of sections. Flag picks the elements: 0
  // those linked to the theme or from it, 1 those of them counted as selected and not static,
  // 2 those of them neither selected nor internally selected, 3 every one, 4 the linked ones.
  // Under the lock; changes nothing.
  struct TSetLevels {
    int32_t SlideSetLevel = 0;
    int32_t BackgroundSetLevel = 0;
    int32_t SlideAdvance = 0;
    int32_t TransitionSetLevel = 0;
    int32_t ElementSetLevel = 0;
    int32_t ElementBKSetLevel = 0;
    int32_t ElementFGSetLevel = 0;
    int32_t BorderSetLevel = 0;
    int32_t ShadowSetLevel = 0;
    int32_t ReflectionSetLevel = 0;
    int32_t TextSetLevel = 0;
    int32_t TextStylesSetLevel = 0;
    int32_t ShapeSetLevel = 0;
  };
  void GetSetLevels(int32_t& SlideSetLevel, int32_t& BackgroundSetLevel, int32_t& SlideAdvance,
                    int32_t& TransitionSetLevel, int32_t& ElementSetLevel, int32_t& ElementBKSetLevel,
                    int32_t& ElementFGSetLevel, int32_t& BorderSetLevel, int32_t& ShadowSetLevel,
                    int32_t& ReflectionSetLevel, int32_t& TextSetLevel, int32_t& TextStylesSetLevel,
                    int32_t& ShapeSetLevel, int32_t Flag);
  TSetLevels GetSetLevels(int32_t Flag);
  // Nothing set at a plain, theme-slide or theme-master level on any element (outside theme
  // editing), or at the slide's own level (inside it); a hidden slide is never default.
  // IsThemeDefault asks the same of the linked elements only.
  bool IsDefault();
  bool IsThemeDefault();

  // Undo sequences (an undo step of the slide) and actions.
  bool BeginUndoLog(bool Extend, const String& Name, const String& Caption);
  void EndUndoLog();
  bool CanExtendUndoLog(const String& Name) const { return FUndoLog.CanExtend(Name); }
  void IncLoggingUndoAction() { FUndoLog.Inc(); }
  void DecLoggingUndoAction() { FUndoLog.Dec(); }
  int32_t LoggingUndoAction() const { return FUndoLog.Depth(); }
  bool CreateUndoAction(const String& Kind, const String& Caption, Ref<IkvUndoActionPropSet>& Action);
  // The action as this slide's; raises "Incorrect undo object" otherwise.
  Ref<IkvUndoActionPropSet> CheckUndoAction(const Ref<IkvUndoAction>& Action);
  // A copy of the whole style set, or of one section (created empty when missing), with
  // "lp-before" = Before; callers log both around a change.
  void LogAllProperties(bool Before);
  void LogProperties(const String& Section, bool Before);

  bool FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) override;
  bool UndoAction(const Ref<IkvUndoAction>& Action) override;
  bool RedoAction(const Ref<IkvUndoAction>& Action) override;
  using TkvBeginEndUndoObject::InitUndoStackInfo;
  // Also hands the stack to the element list.
  void InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) override;

 protected:
  void ProcessUpdateFlags(uint32_t Flags) override;

 private:
  // The valid live presentation-document element, else the live web element.
  TkvSlideElement* LiveElement();
  // The prepare pass's token step, under the presentation's and the token set's locks: the
  // presentation's token fix-up, the fold-back clock and service-interval texts set up, and
  // every visible text parsed (unless prepared with its tokens registered) and merged when its
  // tokens changed; generated fold-back texts not prepared are fitted to their text.
  void PrepareTokens();
  // A live slide show that plays and is not paused takes the build (true).
  bool ShowTakesBuild(bool Next);
  bool DoUndoRedo(const Ref<IkvUndoAction>& Action, bool Undo);
  // The undo or redo step of every slide kind but the style snapshots; false for another kind
  // or a record without its presence value.
  bool UndoRedoStep(const String& Kind, const Ref<IkvUndoActionPropSet>& A, bool Undo);
  void ApplyLoggedProperties(const Ref<IkvUndoActionPropSet>& Action);
  void ApplyLoggedSection(const Ref<IkvUndoActionPropSet>& Action);

  TkvSlideList* FOwner;
  bool FDestroying = false;
  std::unique_ptr<TkvSlideElementList> FElementList;
  String Fuid;
  bool FHidden = false;
  bool FSelected = false;
  int64_t FRowID = 0;
  TkvRevisionStamp FLayoutRev;
  std::atomic<int64_t> FThumbRev;
  TkvRevisionStamp FThumbDesiredRev;
  std::unique_ptr<TkvPropertySet> FStyleProperties;
  bool FFirstSlide = false;
  Ref<IkvEventObj> FPrepareEvent;
  bool FIsModifiedTheme = false;
  std::unique_ptr<TkvBitmap> FThumbnail;
  std::unique_ptr<TkvHighResTimer> FStartTime;
  bool FWaitingForUserAction = false;
  float FViewPercent = 0;
  String FTitle;
  TkvUndoLogBracket FUndoLog;
  friend class TkvPresentation;
  friend class TkvSlidePreparePin;
  friend class TkvSlideElementList;
  friend class TkvElementPainter;

  // Prepare pins, guarded by the controller's lock: the elements deleted while pinned (freed
  // by the last unpin) and whether a painter found its data changed when it took the lock back.
  // The pins' number and whether the slide itself was deleted meanwhile are changed under both
  // the controller's lock and FPinLock, since a slide an undo step holds is deleted without
  // the controller's lock.
  mutable std::mutex FPinLock;
  int32_t FPreparePins = 0;
  std::vector<TkvSlideElement*> FDetachedElements;
  bool FFreeWhenUnpinned = false;
  bool FPrepareOvertaken = false;

  TkvSlide* FMasterSlide = nullptr;
  TkvPresentation* FTheme = nullptr;
  String FThemeSlideUID;
  bool FWantFixThemeConnection = false;
  bool FWantFixThemeElements = false;
  std::vector<TkvSlide*> FChildSlides;
  // Sections whose change check waits for the end of the update batch.
  std::vector<String> FCheckForChangeSections;
  int32_t FLayoutFlag = 0;
  bool FMaintainSpacing = false;
  bool FForcePrepare = false;
  int32_t FLockPaintCount = 0;
  // Playback state of a showing, guarded by the presentation's lock.
  bool FShowing = false;
  bool FSlideStartPosSet = false;
  int64_t FProgress = 0;
  int64_t FDuration = 0;
  int64_t FPlayBackBookMark = 0;
  bool FBookMarkValid = false;
  bool FForceBookMark = false;
  bool FWantGotoStart = false;
  // The disc's place of the saved bookmark, guarded by the presentation's lock.
  std::unique_ptr<TMemoryStream> FPlayBackDVDBookMark;
  // Set while ResetSlide runs: a reset reached again through the theme restore does nothing.
  bool FResetting = false;
  bool FSlideAdvanceStarted = false;
  TkvVectorRectF FMinMaxDims;
  // Set while DuplicateText copies, so that the copies' notifications do not copy again.
  bool FInDuplicateText = false;
  // Measures texts for the normalisation across slides; made on first use, used under the
  // slide's, the presentation's and the controller's locks.
  std::shared_ptr<TaeTextFormatterWin> FTextNormalizingFormatter;
  bool NormalizeList(std::vector<TkvAutoSizeElementItem>& List);
  bool NormalizeAcrossSlides(TkvSlideElement* E, std::vector<TkvAutoSizeElementItem>& List);
};

// Pins a slide for a prepare pass on the controller's prepare thread, which gives the
// controller's lock up while painters prepare their data. While the slide is pinned, deleting
// it or one of its elements for good only detaches it (out of the presentation, out of the
// slide); the last pin to go frees what was detached, on the pinning thread with the lock
// held, the slide itself last. Made and ended under the controller's lock.
class TkvSlidePreparePin {
 public:
  explicit TkvSlidePreparePin(TkvSlide* Slide);
  ~TkvSlidePreparePin();
  TkvSlidePreparePin(const TkvSlidePreparePin&) = delete;
  TkvSlidePreparePin& operator=(const TkvSlidePreparePin&) = delete;

 private:
  TkvSlide* FSlide;
};

// ---------------------------------------------------------------------------------------------
// Slide element list
// ---------------------------------------------------------------------------------------------

// The elements of one slide in layer order (index 0 at the back). Owns them. Undo-aware without
// reference counting.
class TkvSlideElementList : public TkvObjectList, public IkvUndoAwareObject {
 public:
  explicit TkvSlideElementList(TkvSlide* aSlide);
  ~TkvSlideElementList() override;

  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }

  TkvSlideElement* Items(int32_t Index) const;
  TkvSlideElement* operator[](int32_t Index) const { return Items(Index); }
  // Replaces the element at Index (freeing the old one).
  void PutItems(int32_t Index, TkvSlideElement* Element);
  TkvSlide* Slide() const { return FSlide; }

  // The "BACKGROUND" (etNone) and "AUDIO" (etAudio) elements, at 0, 0 with size 1, 1, without
  // undo; their uids put them at indexes 0 and 1.
  void AddDefaultElements();
  // Makes Element the background (Audio false, index 0) or audio element (index 1); every other
  // element of that uid is deleted (with a null Element, every one).
  void SetBackground(TkvSlideElement* Element, bool Audio);

  // Linear, first match; -1 or null when none.
  int32_t IndexOfUID(const String& UID) const;
  TkvSlideElement* FindByUID(const String& UID) const;
  int32_t IndexOfElementType(TkvSlideElementType ElementType) const;
  TkvSlideElement* FindByElementType(TkvSlideElementType ElementType) const;
  int32_t IndexOfStyleType(TkvSlideElementStyleType StyleType) const;
  TkvSlideElement* FindByStyleType(TkvSlideElementStyleType StyleType) const;

  // The base uid when unused, else base ":" and the lowest free number from 2 ("PHOTO:3").
  String NextUID(const String& BaseUID) const;
  // The uid before "#" and "#" with a number above every one in use ("TITLE#3").
  String NextUIDMirror(const String& SourceUID) const;

  TkvSlideElementTypes SelectedTypes() const;
  // The OR of the theme-element bits of the elements that are not hidden.
  int32_t GetLayoutFlag() const;
  // Selected elements that are not static; the one such element (null for none or several).
  int32_t SelectedCountValid() const;
  TkvSlideElement* SelectedElement() const;
  // Elements selected by the user or internally.
  int32_t SelectedCount() const;

  // The movable selected elements (selected, not static), in list order.
  std::vector<TkvSlideElement*> CreateSelectedList() const;
  // The union of the selected elements' outer turned rectangles (static ones included); empty
  // with none selected.
  TkvVectorRectF ScreenOuterAngleDimsSelected(bool Hot) const;

  // --- Focus and the drag bookmark ---------------------------------------------------------
  // The type of SelectedElement when it is focused, else etNone.
  TkvSlideElementType FocusedType() const;
  // Every element but Keep (null: every element) loses focus.
  void UnFocusOthers(TkvSlideElement* Keep);
  // Each element's SaveBookMarkDims and KillFocus, in list order.
  void SaveBookMarkDims();
  void KillFocus();
  // Each element's StopMediaPreview, in list order.
  void StopMediaPreview();
  // The largest volume any element gives Data (0 when empty).
  int32_t GetVolumeMix(TkvShowResourceData* Data);

  // --- Input routing, from the topmost element down until one handles the event ------------
  // Mouse and menu events go to the elements under the point (their unturned paint bounds
  // with text, the point turned back by the element's paint rotation, edges included, or
  // content that claims the point), with the point as given; false without a controller with
  // a renderer. A mouse up is offered to every element. Cursor starts as 0.
  bool MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor);
  bool MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor);
  bool MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor);
  // The same test with the point turned back by the element's rotation.
  bool ContextMenu(TPointF Point, TPopupMenu* Menu);
  // Offered to every element, no hit test, no controller needed.
  bool KeyDown(uint16_t& Key, TShiftState Shift);
  bool InsertText(const String& Text);
  void DragLeave();

  // With undo: a new element of the type, inserted at Index (appended for -1 or an index not
  // below the count).
  TkvSlideElement* CreateElement(TkvSlideElementType ElementType, int32_t Index);
  void MoveElement(int32_t CurIndex, int32_t NewIndex);
  // Into an undo action when logging is possible, else freed at once.
  void DeleteElement(int32_t Index);
  // Every element deleted with undo when logging is possible, else freed at once.
  void ClearWithUndo();

  // Removal the way the user's delete command removes. Element, or with nil the one at Index
  // (with -1 Element's index; nothing happens when it is not in the list). An element with a
  // master source or from the theme is reset and hidden instead of deleted, and, unless the
  // presentation is a theme or the element shows the copyright or next-slide line, gives up
  // its own text and shape for its master's; any other element is deleted with undo. Whether
  // the element was a push source of text margins is ORed into *PushSourceRemoved when given;
  // without it the slide re-checks its margin limits when a push source went.
  void RemoveElement(TkvSlideElement* Element, int32_t Index, bool* PushSourceRemoved, bool RestoreTheme);
  // One undo step: every selected element that is not static, from the last down; then the
  // margin limits once when a push source went.
  void DeleteSelectedElements();
  // Every element marked obsolete, from the last down, its mark cleared; then the margin limits
  // once when a push source went. No undo step of its own.
  void DeleteObsoleteElements();
  // Under the slide's lock: the element leaves the slide into the action's owned objects;
  // false when the action already holds one.
  bool MoveElementToUndo(TkvSlideElement* Element, const Ref<IkvUndoActionPropSet>& Action);
  // Under the slide's lock: the element comes back from the action at its stored index;
  // false when the action holds none.
  bool RestoreElementFromUndo(const Ref<IkvUndoActionPropSet>& Action);
  // Frees every element; while a prepare pass pins the slide they are only detached and the
  // pass frees them.
  void Clear() override;

  // Every element needs preparing again.
  void UnPrepared();

  // Every element is prepared (an empty list is).
  bool GetPrepared();
  // One acquisition more or less of every element's resource data; a new element is acquired
  // as often as its siblings. Any thread.
  void AquireResourceData();
  void ReleaseResourceData();
  int32_t AquireCount();
  // Playback commands passed to every element.
  void ProgressStart();
  void ProgressEnd();
  void Stop();
  void Play(uint8_t Flags);
  void Pause(uint8_t Flags);
  void PlayPrev();
  void PlayNext();
  // True when any element answers true.
  bool SeekStart(bool Rewinding);
  void SeekEnd();
  // Each element's VolumeChanged.
  void VolumeChanged();
  // Every element asked; true when any element's media repeats with the slide.
  bool UpdateRepeating();
  // Each element in order.
  void DeviceLost();
  void DeviceChanged();
  // Every element marked resizing (cleared by its next preparation) and unprepared.
  void Resizing();
  // Each element in order.
  void UpdateClipping();
  // Text styles: every element re-resolves them; a style's defaults go into every text again,
  // without the revision check.
  void InvalidateTextStyles();
  void UpdateTextStyleDefaults(int32_t TextStyle);
  // Each element's ResourceDataChanged, in list order.
  void ResourceDataChanged(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags);

  // Undo.
  TGUID UndoObjectID() override { return FUndoObjectID; }
  Ref<IkvUndoStack> UndoStack() override { return FUndoStack; }
  TkvUndoLogState* UndoLogState() const { return FUndoLogState.get(); }
  bool FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) override;
  bool UndoAction(const Ref<IkvUndoAction>& Action) override;
  bool RedoAction(const Ref<IkvUndoAction>& Action) override;
  // Keeps the stack and hands it to every element.
  void InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) override;
  void InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack, const TGUID& ID) override;
  bool BeginLoggingUndoAction(bool Extend, const String& Name, const String& Caption);
  void EndLoggingUndoAction();
  void IncLoggingUndoAction() { FUndoLog.Inc(); }
  void DecLoggingUndoAction() { FUndoLog.Dec(); }
  int32_t LoggingUndoAction() const { return FUndoLog.Depth(); }
  // Null when no action can be logged now.
  Ref<IkvUndoActionPropSet> NewUndoAction(const String& Name, const String& Caption);
  bool IsCurrentUndoSequence(const String& Name) const { return FUndoLog.CanExtend(Name); }
  // The action as this list's; raises "Incorrect undo object" otherwise.
  Ref<IkvUndoActionPropSet> CheckUndoAction(const Ref<IkvUndoAction>& Action);

 private:
  friend class TkvSlideElement;
  friend class TkvSlide;

  void LockSlide();
  void UnLockSlide();
  bool DoUndoRedo(const Ref<IkvUndoAction>& Action, bool Undo);
  // The listed element whose undo id a create or delete action's properties name; nil when none
  // is (also when the element has been freed since).
  TkvSlideElement* ListedElement(TkvPropertySet* Set) const;
  // Frees the element at Index, or only detaches it while a prepare pass pins the slide.
  void FreeElementAt(int32_t Index);

  bool FDestroying = false;
  TkvSlide* FSlide;
  // FAquireLock guards FAquireCount and the elements' acquisitions made under it.
  Ref<TkvCriticalSection> FAquireLock = MakeRef<TkvCriticalSection>();
  int32_t FAquireCount = 0;
  Ref<IkvUndoStack> FUndoStack;
  TGUID FUndoObjectID;
  std::unique_ptr<TkvUndoLogState> FUndoLogState;
  TkvUndoLogBracket FUndoLog;
};

// ---------------------------------------------------------------------------------------------
// Slide element
// ---------------------------------------------------------------------------------------------

// Update flags of an element, carried out by the outermost EndUpdate in this order:
// InvalidatePrepared, UpdateChildElements, Changed, UnPrepared, Invalidate1.
enum : uint32_t {
  eufChanged = 1,
  eufInvalidatePrepared = 2,
  eufUpdateChildElements = 4,
  eufInvalidate1 = 8,
  eufUnPrepared = 16,
  // Internal: change checks of style sections wait for the end of the batch.
  eufCheckForChange = 0x10000
};

// The scrolling direction of an element's text.
enum TkvScrollDir : uint8_t { kvNone, kvVert, kvHorz, kvStatic };

class TkvSlideElement : public TkvBeginEndUndoObject {
 public:
  friend class TkvElementPainter;

  // Made for a list, with a fresh uid; the list inserts it.
  explicit TkvSlideElement(TkvSlideElementList* aOwner);
  ~TkvSlideElement() override;
  // A prepare pass holds the element it prepares while it gives the controller's lock up; an
  // element deleted meanwhile, by whatever owns it (an undo step, its list), goes when the
  // last hold ends (on the thread that ends it), else at once.
  void BeginPrepareHold();
  void EndPrepareHold();
  static void operator delete(TkvSlideElement* Element, std::destroying_delete_t);
  // Takes the element out of its slide (without freeing it) and clears the owner; also used
  // when the element moves into an undo action.
  void PrepareForDestroy();

  // Links: null when a link of the chain is missing.
  TkvSlideElementList* Owner() const { return FOwner; }
  TkvSlide* Slide() const;
  TkvPresentation* Presentation() const;
  TkvShowControllerBase* ShowController() const;
  TkvPresentationsRendererBase* Renderer() const;
  Ref<IkvContext> Context() const;
  Ref<IkvDPIHelper> DPIHelper() const;

  // Changing the uid keeps the list's background and audio elements in step and the theme
  // element row and layout bit with it; no undo, no change announced.
  const String& UID() const { return Fuid; }
  void SetUID(const String& Value);
  TkvSlideElementType ElementType() const { return FElementType; }
  // With undo ("se-set-element-type"); nothing when unchanged.
  void SetElementType(TkvSlideElementType Value);
  // The theme element's style type, else the stored one, else estText for text, shape and
  // comment elements.
  TkvSlideElementStyleType ElementStyleType() const;
  void SetElementStyleType(TkvSlideElementStyleType Value) {
    FElementStyleType = Value;
    TkvWatchedRevision::Note();
  }
  int32_t ThemeTypeIndex() const { return FThemeTypeIndex; }
  int32_t LayoutFlag() const { return FLayoutFlag; }
  bool IsThemeType() const { return FThemeTypeIndex != -1; }
  bool OwnedByUndoAction() const { return FOwnedByUndoAction; }
  bool WantCaret() const { return FWantCaret; }
  bool Selected() const { return FSelected; }
  bool InternalSelected() const { return FInternalSelected; }
  void SetInternalSelected(bool Value) { FInternalSelected = Value; }
  bool ObsoleteDelete() const { return FObsoleteDelete; }
  void SetObsoleteDelete(bool Value) { FObsoleteDelete = Value; }
  TkvPropertySet* StyleProperties() const { return FStyleProperties.get(); }
  TGUID NoMessageAlert() const { return FNoMessageAlert; }
  TGUID LastMessageAlert() const { return FLastMessageAlert; }

  // Position and size in slide units.
  float X() const { return FX; }
  float Y() const { return FY; }
  float Width() const { return FWidth; }
  float Height() const { return FHeight; }
  // Stores the four values as given: no undo, no rounding, no notification.
  void SetPositionLow(float AX, float AY, float AWidth, float AHeight);

  // Geometry. Dims is the rectangle in slide units: a master of the same uid supplies it
  // unless the element overrides its dims (mofDims); an audio element with a renderer has its
  // icon's size. ScreenDims is Dims in the controller's screen space.
  TkvVectorRectF Dims() const;
  TkvVectorRectF ScreenDims() const;
  // SetPosition with the rectangle's left, top, width and height.
  void SetDims(const TkvVectorRectF& Value) { SetPosition(Value.Left, Value.Top, Value.Width, Value.Height); }
  // Component Index (0 left, 1 top, 2 width, 3 height) of Dims, 0 for another index; the
  // setter replaces that component and sets the result through SetDims. (X(), Y(), Width() and
  // Height() read the stored values.)
  float DimsValue(int32_t Index) const;
  void SetDimsValue(int32_t Index, float Value);
  // With undo: each value rounded to six decimals (ties to even), a negative extent turned
  // positive, the "COPYRIGHT" element put on the bottom edge. An unchanged rectangle does
  // nothing; successive moves of one element extend one undo sequence; during an
  // interactive size change the element gets its own dims (mofDims).
  void SetPosition(float AX, float AY, float AWidth, float AHeight);
  // Set by the slide while the user moves or sizes elements.
  bool InDimsChange() const { return FInDimsChange; }
  void SetInDimsChange(bool Value) { FInDimsChange = Value; }
  // Dims in the slide's mouse, world and world-paint spaces.
  TkvVectorRectF MouseDims() const;
  TkvVectorRectF WorldDims() const;
  TkvVectorRectF WorldPaintDims() const;
  // Dims in target pixels (divided by the output scale); the setter converts back and sets
  // the result through SetDims.
  TkvVectorRectF TargetDims() const;
  void SetTargetDims(const TkvVectorRectF& Value);
  // The left-top of TargetDims turned about its centre by Rotation, with the unturned size;
  // the setter moves the element so that its turned left-top lands on the value's.
  TkvVectorRectF TargetDimsRotated() const;
  void SetTargetDimsRotated(const TkvVectorRectF& Value);
  // The slide's scales; 1.0 without a slide.
  float WindowScale() const;
  float Zoom() const;
  float OutputScale() const;
  // Clockwise degrees and horizontal mirroring ("Element" styles); the setters invalidate
  // what was prepared.
  int32_t Rotation() const;
  void SetRotation(int32_t Value);
  bool IsFlipped() const;
  void SetIsFlipped(bool Value);
  // The rectangle and its width-to-height ratio in output pixels, remembered at the aspect
  // the slide was laid out for.
  const TkvVectorRectF& MaintainSpacingDims() const { return FMaintainSpacingDims; }
  double MaintainSpacingAspect() const { return FMaintainSpacingAspect; }
  void SetMaintainSpacing(const TkvVectorRectF& ADims, double AAspect) {
    FMaintainSpacingDims = ADims;
    FMaintainSpacingAspect = AAspect;
  }

  // The overrides kept in the section "Overrides" (a member is in the set when its key is
  // present); false for an ordinal above 7.
  bool IsMasterOverride(TkvMasterOverrideFlag Flag) const;
  TkvMasterOverrides MasterOverrides() const;
  // Replaces the section "Overrides" (logged before and after); no revision, no announcement.
  void SetMasterOverrides(TkvMasterOverrides Value);
  // Adds Flag (an ordinal above 7 changes nothing) and, outside loading, forces its section
  // to count as changed; with ForceLogging inside a "se-setmasteroverride" step of its own.
  void AddMasterOverride(TkvMasterOverrideFlag Flag, bool ForceLogging);
  // The union of the overrides along the master chain of the same uid (or theme role).
  TkvMasterOverrides ResolvedMasterOverrides() const;
  // For each flag of both the overrides and aForceSet, its section gets "@changed" and
  // "@mofChanged" (each force logged before and after).
  void ForceChangedProperties(TkvMasterOverrides aForceSet);

  // Master element: the element this one takes what it does not override from. The master
  // lists its children (not owned); linking and unlinking are logged on both sides.
  TkvSlideElement* MasterElement() const { return FMasterElement; }
  void SetMasterElement(TkvSlideElement* Value);
  const std::vector<TkvSlideElement*>& ChildElements() const { return FChildElements; }
  // The element of the master chain to follow: by uid, else (theme roles) by style type, else
  // "CONTENT"; then through the theme's kind slide and "MASTER". Null when none.
  TkvSlideElement* FindMasterElement() const;
  // Scope 2: the master element; scope 0: only on the slide's own master slide; scope 1: in
  // the master slide's presentation (null without a slide or master slide). With ByUID the
  // master must have the uid or the same theme role. Otherwise the element itself.
  TkvSlideElement* ResolveMasterElement(int32_t Scope, bool ByUID) const;
  bool HasMasterSource(int32_t Scope, bool ByUID) const { return ResolveMasterElement(Scope, ByUID) != this; }
  // The saved counterpart: the same uid on the blank theme's slide (theme editor) or on the
  // hidden backup slide, else on the presentation's "MASTER" slide. Null when none.
  TkvSlideElement* FindThemeSourceElement() const;
  bool IsFromTheme() const;
  // The template text style of the style role for a list level, 0 when none.
  int32_t TextStyleForLevel(int32_t Level) const;
  int32_t DefaultTextStyle() const { return TextStyleForLevel(0); }
  int32_t ResolveTemplateStyle(int32_t ListLevel, int32_t ParaStyle, int32_t TemplateStyle) const;

  // Style values: own, master elements, the global theme's counterpart, the default set, and
  // the parent text style. Raises when the element belongs to no list.
  // Kept per element while no watched style set or link changed (TkvWatchedRevision); any
  // thread. The uncached form resolves every step afresh, also in the elements it reads.
  Variant GetStylePropertyValue(const String& Section, const String& FieldName) const;
  Variant GetStylePropertyValueUncached(const String& Section, const String& FieldName) const;
  Variant GetTextStylePropertyValue(const String& Section, const String& FieldName) const {
    return GetStylePropertyValue(Section, FieldName);
  }
  // As for slides: under the lock, one announcement, stored only where it differs from the
  // inherited value; "$revision$" only renews the revision and unprepares.
  bool SetStylePropertyValue(const String& Section, const String& FieldName, TkvFieldType FieldType,
                             const Variant& Value);
  Variant GetStylePropertySetLevel(const String& Section) const;
  void ApplyStyleProperties(const String& Section, TkvSlideElement* FromElement);
  void ResetStyleSections(std::initializer_list<String> Sections);
  // "Text_Styles" resets every template text style section.
  void ResetStyleProperties(const String& Section);
  void ResetElement(bool CheckThemeRestore);
  // Inside one update of the controller: every child element reset and derived from this one
  // again (Assign with patFromMaster).
  void ResetStaticElement();
  // Removes the element the way the user's delete command does (the owning list's
  // RemoveElement): theme and master-derived elements are hidden and reset instead.
  void Delete();
  // Replaces the style set by Src's, flattened over Src's master chain of the same uid/role.
  void AssignFlattenedStyleProperties(const TkvSlideElement* Src);
  // Sets or clears "@changed" of the section; while updating, waits for the end of the batch.
  void CheckForChange(const String& Section);
  // A copy of one section (created empty when missing) with "lp-before" = Before.
  void LogProperties(const String& Section, bool Before);
  // On the master: logs a child joining or leaving.
  void LogChildAddOrRemove(TkvSlideElement* Child, bool Removed);

  // Whether the element shows anything: a background with the element's opacity, or a
  // foreground; a painter shows something when it has a resource and an opacity, and a colour
  // when the colour is not 0.
  bool IsShowing() const;
  // Nothing of the element is set at its own slide's level (the sections of the element, its
  // parts and its text).
  bool IsDefaultText() const;

  // Style-backed values.
  bool Hidden() const;
  // Nothing for an equal value or the always-hidden uids; otherwise logs "se-set-hidden" and
  // writes the value without a style undo record of its own.
  void SetHidden(bool Value);
  // The master's visibility again (logged before and after).
  void ResetHidden();
  int32_t Opacity() const;
  void SetOpacity(int32_t Value);
  bool StaticElement() const;
  void SetStaticElement(bool Value);
  bool ConstrainDims() const;
  void SetConstrainDims(bool Value);

  // Border, shadow, reflection and text options: each a view of one style value, read along
  // the element rule and written with undo. An ordinal outside its enumeration (a damaged
  // package) reads as the first member; the stored value is kept. The "BACKGROUND" element
  // has no border, shadow or reflection whatever its styles hold.
  TkvElementBorder Border() const;
  void SetBorder(TkvElementBorder Value);
  TColor BorderColor() const;
  void SetBorderColor(TColor Value);
  int32_t BorderSize() const;
  void SetBorderSize(int32_t Value);
  TkvElementBorderJoin BorderJoin() const;
  void SetBorderJoin(TkvElementBorderJoin Value);
  // Always ebpCenter: the line is drawn centred on the edge whatever is stored.
  TkvElementBorderPosition BorderPosition() const { return ebpCenter; }
  void SetBorderPosition(TkvElementBorderPosition Value);
  int32_t BorderOpacity() const;
  void SetBorderOpacity(int32_t Value);
  bool Shadow() const;
  void SetShadow(bool Value);
  TColor ShadowColor() const;
  void SetShadowColor(TColor Value);
  uint8_t ShadowRadius() const;
  void SetShadowRadius(uint8_t Value);
  int32_t ShadowOpacity() const;
  void SetShadowOpacity(int32_t Value);
  int32_t ShadowOffset() const;
  void SetShadowOffset(int32_t Value);
  int32_t ShadowAngle() const;
  void SetShadowAngle(int32_t Value);
  bool Reflection() const;
  void SetReflection(bool Value);
  int32_t ReflectionDistance() const;
  void SetReflectionDistance(int32_t Value);
  int32_t ReflectionBlur() const;
  void SetReflectionBlur(int32_t Value);
  int32_t ReflectionSize() const;
  void SetReflectionSize(int32_t Value);
  int32_t ReflectionOpacity() const;
  void SetReflectionOpacity(int32_t Value);
  TkvElementTextAutoSize TextAutoSize() const;
  void SetTextAutoSize(TkvElementTextAutoSize Value);
  bool NormalizeText() const;
  void SetNormalizeText(bool Value);
  TaeTextScrollType TextScrolling() const;
  void SetTextScrolling(TaeTextScrollType Value);
  // Off while the text scrolls in any way.
  bool WordWrapping() const;
  void SetWordWrapping(bool Value);
  TkvElementVertAlignment VertTextAlignment() const;
  void SetVertTextAlignment(TkvElementVertAlignment Value);
  // The polygon text wraps inside, in target pixels from the element's top-left, and the
  // centre it turns about: the element's rectangle as five points, (0, 0) back to (0, 0).
  // Under the slide's lock.
  void GetPolygonWrapping(Ref<IkvPolygonWrap>& PolygonWrap, TPointF& Centerpoint) const;
  // That polygon turned by AddAngles(Rotation, ResourceRotation) about its centre, mirrored
  // first when the element is flipped and last when the foreground paints flipped; a polygon
  // that is not valid, or nothing to turn or mirror, comes back unchanged.
  Ref<IkvPolygonWrap> GetPolygonWrappingBlendedRotation(int32_t ResourceRotation) const;

  // Capabilities, from the painters and the style values. A shape or text resource (data) is
  // one of the kind rtShape or rtText.
  bool CanFocus();
  bool CanDBLClickFocus();
  bool CanEdit() const;
  bool WantDBLClick();
  bool HasShape() const;
  bool HasShapeData() const;
  // The shape data's fill mask; nil without shape data or when the element's rectangle is the
  // mask (a solid mask).
  Ref<IkvTexture> ShapeMaskTexture() const;
  // True while the element paints into its off-screen buffer (render thread).
  bool PaintBuffered() const { return FPaintBuffered; }
  bool HasText() const;
  bool HasTextData() const;
  // The caret (or drop caret) of the foreground text in screen units, two window-scale pixels
  // wide; WantRotated turns it with the element's content. False without a show controller with
  // a renderer, or when the text shows none.
  bool GetCaretDims(bool DragCaret, TkvVectorRectF& CaretDims, bool WantRotated);
  // The angle the text is painted at: the foreground painter's with text data, else 0.
  int32_t TextRotation() const;
  bool HasEditable() const { return HasText() || HasShape(); }
  bool HasLinearFill() const;
  bool HasVisibleBorder() const;
  bool HasSolidFill();
  // The element types that carry a shape (but "BACKGROUND" and "AUDIO") get a shape resource
  // from the presentation when they have none; the resource loads its default shape.
  void AddDefaultShapeIfNeeded();
  // Playback across the painters: a hidden element has neither duration nor progress.
  int64_t Duration();
  int64_t Progress();
  void SetProgress(int64_t Value);
  void GotoStart();
  void SetAtEndOfSlide();
  // --- Text margins and push, text switches (in target pixels) ---------------------------------
  // The section "Text_Margins": "Left" and "Right" of the target width, "Top" and "Bottom" of
  // the target height.
  float MarginLeft() const;
  float MarginTop() const;
  float MarginRight() const;
  float MarginBottom() const;
  TRectF Margin() const;
  // The same times the text's auto-size scale for an element with text.
  float MarginLeftScaled() const;
  float MarginTopScaled() const;
  float MarginRightScaled() const;
  float MarginBottomScaled() const;
  TRectF MarginScaled() const;
  float MarginXScaled() const;
  float MarginYScaled() const;
  // The room a push target leaves for the push sources at the slide's top and bottom edges
  // (computed, never stored here).
  float MarginTopPush() const;
  float MarginBottomPush() const;
  TRectF MarginPush() const;
  // Margin, MarginScaled and MarginPush with one push computation.
  void GetMarginDetails(TRectF& AMargin, TRectF& AMarginScaled, TRectF& AMarginPush) const;
  // The push as fractions of the target height; true when it differs from the stored "$top$"
  // and "$bottom$", which Store then writes (no undo, no notification).
  bool UpdateMarginPush(float& TopPush, float& BottomPush, bool Store);
  // The text resource re-applies its text styles (children too).
  void InvalidateTextStyles();
  // A row of the template-style table.
  static bool DoesTextStyleExist(int32_t TextStyle);
  // The resolved defaults of a template style (section "Text_Style_<n>") at Revision, from the
  // element's cache while current: the master element's set with the own section merged over
  // it, or the style values read along the element rule.
  Ref<IkvTextDefaultPropSet> FixTextStyles(const String& Section, int32_t TextStyle, int64_t Revision);
  // New attributes carrying the style's defaults (Revision 0 reads the section's); false and
  // nil for a style that does not exist.
  bool GetTextStyleDefaults(int32_t TextStyle, std::unique_ptr<TaeTextAttributes>& TextAttributes,
                            std::unique_ptr<TaeParagraphAttributes>& ParagraphAttributes, int64_t Revision);
  // Pushes the changed defaults of TextStyle (-1: every style) that the text uses into the text
  // resource; with CheckRevision a style whose revision and output height are unchanged is
  // skipped. True when anything was pushed.
  bool UpdateTextStyleDefaults(int32_t TextStyle, bool CheckRevision);
  // Keeps the text's auto-size factor in step with the element's auto-size mode.
  void CheckAutoSizeFactor();
  // The element itself, else what its painters find (their resources and data): the edits a
  // text logs under its own id are found through the element.
  bool FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) override;
  // Text wraps inside the shape only when it does not scroll.
  bool WantTextPolygonWrapping() const;
  // False while the text is focused or auto-sized.
  bool WantTextClipping() const;
  // Auto-sized text (with text, tasText) is measured again: "Text_Format" / "$revision$" := -2.
  void InvalidateAutoSizeText();
  // The same for normalised text: this element, or with Siblings the elements of the same uid
  // on the other children of the master slide; ForcePrepare makes the next prepare pass take
  // every element of the slide.
  void InvalidateNormalizedText(bool ForcePrepare, bool Siblings);
  // --- Screen margins of the text and font fallbacks -------------------------------------------
  // The scaled margins with the push added to top and bottom, in the slide's (zoomed) screen
  // units: the inset of the text in the painter.
  TRectF ElementMarginsScaled() const;
  // The foreground, then the background resource learn that the system's font fallbacks changed.
  void FontFallbacksChanged();

  // Paint bounds, in the screen units of the controller's renderer.
  // 0 for an element with a shape (the shape turns itself), else Rotation.
  int32_t PaintRotation() const { return HasShape() ? 0 : Rotation(); }
  // The element and both its content painters turn alike.
  bool IsSimpleRotation() const;
  // How far a line of LineWidth reaches outside the element by the border position.
  float BorderOutset(float LineWidth) const;
  // ScreenDims grown by the outer part of the last prepared line border.
  TkvVectorRectF ScreenOuterDims() const;
  // ScreenOuterDims turned by Rotation about its centre, tightened around a turned line
  // border by the measured difference.
  TkvVectorRectF ScreenOuterAngleDimsLow() const;
  TkvVectorRectF ScreenOuterAngleDims(bool Hot) const;
  // Everything the element paints; empty without a controller and renderer. Sizers adds the
  // room of the sizing handles (32 x the window scale on each side).
  TkvVectorRectF ScreenPaintDims(bool Sizers, bool Rotated, bool WithText, bool RealDims) const;
  TkvVectorRectF MinMaxDims() const { return ScreenPaintDims(true, true, true, false); }
  // The part of the paint area whose element, shadow or reflection falls into the renderer's
  // clip rectangle; empty when none does.
  TkvVectorRectF ClipRect() const;
  // The rotate handle centred above the element; empty for a static element or without the
  // controller's handle texture.
  TkvVectorRectF RotateIconRect() const;
  // --- Prepare (prepare thread with the controller locked, or a synchronous prepare) ----------
  // Whether the painters hold data: with a controller and renderer, some resource, and not
  // hidden unless live on the main output (the "POWERPOINT" element of another type than web,
  // slide show or build control excepted). Binds or drops the data of every painter.
  bool InitResourceData();
  // First pass: the shape painter prepares (an element without data counts as prepared).
  void PrepareShape(bool InThread);
  // Second pass: the background and foreground painters prepare; once all three are prepared
  // the border texture and reflection mask are built or kept and the shadow dropped when what
  // shows in it changed (never on a move).
  void PreparePainters(bool InThread);
  // The derived textures (the shadow is made by painting and dropped here).
  Ref<IkvTexture> BorderTexture() const { return FBorderTexture; }
  Ref<IkvTexture> ShadowTexture() const { return FShadowTexture; }
  void SetShadowTexture(const Ref<IkvTexture>& Value) { FShadowTexture = Value; }
  Ref<IkvTexture> ReflectionMask() const { return FReflectionMask; }
  float LastBorderCutSize() const { return FLastBorderCutSize; }
  // Set while the controller's output is resized; cleared by a completed PreparePainters.
  bool Resizing() const { return FResizing; }
  void SetResizing(bool Value) { FResizing = Value; }
  // The line width of the last prepared border and the tightening of its turned box.
  float LastLineWidth() const { return FLastLineWidth; }
  void SetLastLineWidth(float Value) { FLastLineWidth = Value; }
  TPointF LastBorderDiff() const { return FLastBorderDiff; }
  void SetLastBorderDiff(const TPointF& Value) { FLastBorderDiff = Value; }
  // Painters: made by CreatePainters once the element stands in its list; owned.
  void CreatePainters();
  TkvElementPainter* BackgroundPainter() const { return FBackgroundPainter.get(); }
  TkvElementPainter* ForegroundPainter() const { return FForegroundPainter.get(); }
  TkvElementPainter* ShapePainter() const { return FShapePainter.get(); }
  // Some painter (background, foreground, shape) holds a resource.
  bool AnyPainterHasResource() const;
  // One acquisition more or less of the painters' data, background, foreground, shape; the
  // last release leaves the element unprepared. Any thread.
  void AquireResourceData();
  void ReleaseResourceData();
  int32_t AquireCount();
  // The element's own mute of its media; a change tells the painters the volume changed.
  bool InternalMute() const { return FInternalMute; }
  void SetInternalMute(bool Value);
  // Playback commands: to background, foreground and shape painter in turn; chapters and
  // seeking to the foreground painter only.
  void ProgressStart();
  void ProgressEnd();
  void Stop();
  void Play(uint8_t Flags);
  void Pause(uint8_t Flags);
  void PlayPrev();
  void PlayNext();
  bool SeekStart(bool Rewinding);
  void SeekEnd();
  // Each painter's VolumeChanged.
  void VolumeChanged();
  // All three painters asked; true when any answers true.
  bool UpdateRepeating();
  // Lost: unprepared, its border, shadow and reflection textures dropped, the painters told
  // (background, foreground, shape) and the lent render targets given back. Changed: the
  // painters told in the same order.
  void DeviceLost();
  void DeviceChanged();
  // The background, foreground and shape painters, in that order, refresh their clipping (a
  // text whose clipping changed is prepared again).
  void UpdateClipping();

  // Paints the element on the render thread: its cached shadow, the background painter, then
  // the foreground painter and the border (a shape's stroke and edit visuals through its shape
  // painter). While a shadow is to be made the painters draw into an element buffer, from
  // which the shadow is made and painted before the buffer goes back on top of it.
  void Paint();

  // --- Alpha video --------------------------------------------------------------------------
  // The painter's data is video with an alpha channel: its shape changes each frame, so its
  // element's shadow is made anew in every paint instead of cached.
  bool UsesAlphaVideo(TkvElementPainter* Painter) const;
  void PaintBorder();
  // The element's silhouette blurred into a render target enlarged by the effect radius;
  // null without a shadow or buffer.
  Ref<IkvTexture> CreateShadowTexture(TkvSlideElementBuffer* Buffer);
  // The shadow in its colour at its offset and opacity, below where the element goes.
  void PaintShadow(TkvSlideElementBuffer* Buffer, const Ref<IkvTexture>& ShadowTex);
  // The buffer's content faded by the reflection mask (and blurred by the reflection's
  // radius); null without a reflection or mask.
  Ref<IkvTexture> CreateReflectionTexture(TkvSlideElementBuffer* Buffer);
  // The reflection upside down directly below the element, its distance apart, at its opacity.
  void PaintReflection(TkvSlideElementBuffer* Buffer, const Ref<IkvTexture>& ReflectionTex);
  // A W x H render target lent for this paint, cleared, with Source drawn point sampled at
  // Place (screen units of the target); null when the context lends none.
  Ref<IkvTexture> CopyToRenderTarget(uint32_t W, uint32_t H, const TkvVectorRectF& Place,
                                     const Ref<IkvTexture>& Source);
  // A copy of Source (laid out over Rect) enlarged by R on every side and blurred with radius
  // R by the controller's blur filter, two rounds, the second at half the radius; sharp when
  // R is 0 or there is no filter or second target.
  Ref<IkvTexture> BlurTexture(const TkvVectorRectF& Rect, const Ref<IkvTexture>& Source, double R);
  // 0 for 0, else Round(Setting x WindowScale x Zoom), at least 1.
  int32_t EffectRadius(int32_t Setting) const;
  // The render targets lent during the current paint; given back by ClearRenderTargets.
  TkvContextClientList* RenderTargetList() { return &FRenderTargetList; }
  void ClearRenderTargets();

  // Preparation state.
  // Hidden elements (but web, build-video, PowerPoint) count as prepared; others when their
  // flag is set and the shape, background and foreground painters are prepared.
  bool Prepared();
  bool PreparedFlag() const { return FPrepared; }
  void SetPreparedTree(bool Value);
  // Clears the prepared state (gathered as a flag while an update is open) and tells the slide
  // its thumbnail changed.
  void UnPrepared();
  // Under the slide's lock: every "@changed" and "@mofChanged" key of the style set goes.
  void ClearChangedFlag();

  // Change notification (see the flag table above).
  void Changed();
  void InvalidatePrepared();
  void Invalidate1();

  // --- Child elements and resource data changes ------------------------------------------------
  // An editable element hands its text (to the children with text that follow it: all of them
  // when this element is static, else those that are no theme element and keep no text of their
  // own) and its shape (to the children that keep no shape of their own) to its child elements;
  // its text also goes to the slide's mirror elements, and its automatic text size is
  // invalidated. Gathered as a flag while an update is open.
  void UpdateChildElements();
  // Each painter showing Data reacts, the background, foreground and shape painters in that
  // order (an element whose two painters show Data reacts twice).
  void ResourceDataChanged(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags);

  // --- Copies --------------------------------------------------------------------------------
  // Set on an element made from its master element; such an element goes when the slide's new
  // master has no counterpart for it.
  bool FromMaster() const { return FFromMaster; }
  void SetFromMaster(bool Value) { FFromMaster = Value; }
  // Takes Src's uid, identity, style set (flattened over Src's masters with patFlatten),
  // overrides, selection (with patSelectionCopy or in edit mode), dims and resources. With
  // patFromMaster only the uid, the dims (unless overridden) and what the painters do not
  // override are taken. Equal dims invalidate nothing.
  virtual void Assign(TkvSlideElement* Src, TkvPresentationAssignFlags Flags);
  // Src's identity over this one; Src's style values fill what this element lacks; the dims
  // unless overridden; the overrides of both; each painter whose section was not forced
  // changed against the master takes Src's resource.
  void Merge(TkvSlideElement* Src);
  // The background, foreground and shape painters take Src's painters' resources.
  void AssignResources(TkvSlideElement* Src, TkvPresentationAssignFlags Flags);

  // Undo-logging bracket.
  bool BeginLoggingUndoAction(bool Extend, const String& Name, const String& Caption);
  void EndLoggingUndoAction();
  void IncLoggingUndoAction() { FUndoLog.Inc(); }
  void DecLoggingUndoAction() { FUndoLog.Dec(); }
  int32_t LoggingUndoAction() const { return FUndoLog.Depth(); }
  // Null when no action can be logged now.
  Ref<IkvUndoActionPropSet> NewUndoAction(const String& Name, const String& Caption);
  bool IsCurrentUndoSequence(const String& Name) const { return FUndoLog.CanExtend(Name); }
  // The action as this element's; raises "Incorrect undo object" otherwise.
  Ref<IkvUndoActionPropSet> CheckUndoAction(const Ref<IkvUndoAction>& Action);

  // Undo and redo of the element's actions, under the slide's lock, logging nothing; false for
  // another kind or a record without its values.
  bool UndoAction(const Ref<IkvUndoAction>& Action) override;
  bool RedoAction(const Ref<IkvUndoAction>& Action) override;
  // Inside an open logging section only: the painter's (0 background, 1 foreground, else
  // shape) resource and data go, the resource into the action when it was this element's own
  // ("se-nil-resource"); outside a section nothing changes.
  void ClearPainterResource(int32_t PainterType);

  using TkvBeginEndUndoObject::InitUndoStackInfo;
  // Also hands the stack to the own resources of the shape, foreground and background painters
  // (a resource shown from the master element logs to the master's).
  void InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) override;

 protected:
  void ProcessUpdateFlags(uint32_t Flags) override;

 private:
  bool DoUndoRedo(const Ref<IkvUndoAction>& Action, bool Undo);
  bool UndoRedoStep(const String& Kind, const Ref<IkvUndoActionPropSet>& A, bool Undo);
  TkvElementPainter* PainterOfType(int32_t PainterType) const;
  // Exchanges the painter's resource with the one the "se-nil-resource" action keeps.
  void SwapNilResource(const Ref<IkvUndoActionPropSet>& A);

  friend class TkvSlideElementList;

  bool FOwnedByUndoAction = false;
  bool FDestroying = false;
  // Prepare holds and whether the element was deleted while held.
  TkvPrepareHold FPrepareHold;
  TkvSlideElementList* FOwner;
  TkvSlideElementType FElementType = etNone;
  TkvSlideElementStyleType FElementStyleType = estNone;
  bool FPrepared = false;
  int32_t FLayoutFlag = 0;
  int32_t FThemeTypeIndex = -1;
  String Fuid;
  float FX = 0;
  float FY = 0;
  float FWidth = 0;
  float FHeight = 0;
  bool FSelected = false;
  bool FInternalSelected = false;
  bool FWantCaret = false;
  bool FObsoleteDelete = false;
  std::unique_ptr<TkvPropertySet> FStyleProperties;
  TGUID FNoMessageAlert;
  TGUID FLastMessageAlert;
  TkvElementVertAlignment FVertTextAlignment = evaCenter;
  TkvUndoLogBracket FUndoLog;
  TkvSlideElement* FMasterElement = nullptr;
  std::vector<TkvSlideElement*> FChildElements;
  // Sections whose change check waits for the end of the update batch.
  std::vector<String> FCheckForChangeSections;
  TkvVectorRectF FMaintainSpacingDims;
  double FMaintainSpacingAspect = 0;
  bool FInDimsChange = false;
  float FLastLineWidth = 0;
  TPointF FLastBorderDiff{};
  // What the derived textures were made from; guarded by the controller lock.
  bool FResizing = false;
  Ref<IkvTexture> FBorderTexture;
  Ref<IkvTexture> FShadowTexture;
  Ref<IkvTexture> FReflectionMask;
  int64_t FBackgroundRevision = 0;
  int64_t FForegroundRevision = 0;
  int64_t FShadowRevision = 0;
  int64_t FBorderRevision = 0;
  int64_t FReflectionRevision = 0;
  int64_t FShapeRevision = 0;
  int64_t FTextRevision = 0;
  TkvVectorRectF FLastShadowClipRect;
  // Render thread only: the element's paint goes into its buffer.
  bool FPaintBuffered = false;
  TkvContextClientList FRenderTargetList;
  float FLastBorderCutSize = 0;
  TRect FLastElementDims{};
  int32_t FLastRotation = 0;
  int32_t FLastElementOpacity = 0;
  // The reflection's gradient mask, kept while unchanged and of the same height.
  Ref<IkvTexture> CreateReflectionMask(bool Changed);
  // Drops the three derived textures.
  void DropDerivedTextures();
  // The stored rectangle, or the audio icon's size.
  TkvVectorRectF OwnDims() const;
  std::unique_ptr<TkvElementPainter> FBackgroundPainter;
  std::unique_ptr<TkvElementPainter> FForegroundPainter;
  std::unique_ptr<TkvElementPainter> FShapePainter;
  // FAquireLock guards FAquireCount and the painters' acquisitions made under it.
  Ref<TkvCriticalSection> FAquireLock = MakeRef<TkvCriticalSection>();
  // The resolved text defaults by style, the revisions last pushed into the text (one per
  // template style) and the output height they were pushed at.
  std::unique_ptr<TkvTextDefaultItems> FTextDefaultItems;
  std::vector<int64_t> FTextStyleRevisions;
  int32_t FLastDPIHeight = 0;
  int32_t FAquireCount = 0;
  bool FInternalMute = false;
  bool FFromMaster = false;

  Variant OwnAndMasterValue(const String& Section, const String& FieldName, bool RevisionMode) const;
  Variant ThemeValue(const String& Section, const String& FieldName) const;
  // GetStylePropertyValue without the cache of this element.
  Variant ResolveStyleValue(const String& Section, const String& FieldName) const;
  mutable TkvStyleValueCache FStyleCache;
  TkvSlideElement* ThemeCounterpart(TkvPresentation* GlobalTheme) const;
  void ForceSectionChanged(const String& Section);
  void ResetOneSection(const String& Section);
  void LogPositionLow(float X, float Y, float W, float H);

 public:
  // --- Auto-size state (the slide's auto-size pass keeps it) -----------------------------------
  // The "Text_Margins" revision seen at the last pass; whether the element was in a group
  // normalised across slides; whether it has been auto-sized at all.
  int32_t LastMarginRevision() const { return FLastMarginRevision; }
  bool WasNormalized() const { return FWasNormalized; }
  bool HasBeenAutoSized() const { return FHasBeenAutoSized; }

 private:
  friend class TkvSlide;
  int32_t FLastMarginRevision = 0;
  bool FWasNormalized = false;
  bool FHasBeenAutoSized = false;

 public:
  // --- Text scrolling (set on the main thread, read by the painter on the render thread) -------
  bool Scrolling() const;
  void SetScrolling(bool Value);
  TkvScrollDir ScrollDir() const;
  // A new direction restarts the scroll from 0, stopped (and not completed unless kvNone).
  void SetScrollDir(TkvScrollDir Value);
  bool ScrollCompleted() const;
  // Completing also stops the scroll.
  void SetScrollCompleted(bool Value);
  // "Text_Format" / "ScrollSpeed", or for "MESSAGE_ALERT" the message speed of the global
  // theme; a new message speed first rebases the position so that it runs on smoothly.
  int32_t ScrollSpeed();
  void SetScrollSpeed(int32_t Value);
  // The position so far becomes the offset, and the stopwatch starts again from 0.
  void RebaseScrollPos();
  // The horizontal position in screen pixels: one screen width per period of the speed.
  float ScrollPos();
  // The vertical position: the text slides in from one element height above over 3.2 s.
  float ScrollVPos();
  float ScrollVOffset() const;
  void SetScrollVOffset(float Value);
  // The milliseconds one screen width takes at Speed; a stored speed above 100 runs as 100.
  static double ScrollPeriod(int32_t Speed) noexcept;

 private:
  // FScrollingLock guards the scrolling fields and the stopwatch (re-entrant: the direction
  // setter completes under it).
  mutable std::recursive_mutex FScrollingLock;
  bool FScrolling = false;
  TkvScrollDir FScrollDir = kvNone;
  std::unique_ptr<TkvHighResTimer> FScrollTime;
  float FScrollVOffset = 0;
  float FScrollPosOffset = 0;
  bool FScrollCompleted = false;
  int32_t FLastScrollSpeed = 0;
  float FLastScrollPos = 0;

 public:
  // --- Fitting generated texts ----------------------------------------------------------------
  // Sizes the element to Text measured in TextStyle's font plus its margins (the full width with
  // KeepWidth) and puts it in a corner: 0 top left, 1 top right, 2 bottom left, 3 bottom right;
  // another Location keeps its place.
  void FitToText(const String& Text, int32_t TextStyle, int32_t Location, bool KeepWidth);
  // A copyright element writes the presentation's title, author, copyright and its licence;
  // without a title or a copyright it shows its master's text.
  void UpdateCopyrightInfo();
  // The "NEXT_SLIDE" element: the text wrapped to the element's width and cut to the global line
  // count (one line, or two), " in " and the time left (100-ns units) added when not 0.
  void UpdateFoldBackNextItem(const String& NextItem, int64_t DurationLeft);
  // The "NURSERY_ALERT" element fits itself to the alert in the global nursery location; in a
  // theme its child elements take the text, elsewhere the element itself.
  void UpdateNurseryAlert(const String& AlertText);

 private:
  std::shared_ptr<TaeQuickMeasure> FPosQuickMeasure;
  std::shared_ptr<TaeQuickMeasure> FFoldBackQuickMeasure;
  String FLastSlideNextItem;

 public:
  // --- Message alerts (the "MESSAGE_ALERT" element only) ------------------------------------------
  // The length of the slide-in and slide-out, in milliseconds.
  static constexpr uint32_t MessageTransitionMs = 1600;
  // Attaches the output's running alerts (not owned; nil detaches), places the element by the
  // global message location and catches up with the list, inside one update of the element.
  void UpdateMessageAlerts(TkvMessageAlertsBase* MessageAlerts);
  // Catches up with the list: the next message's text when its instance changed, a message that
  // scrolled through replaced by the next one, and the slide-in or slide-out started, reversed
  // or ended. Only with a text resource. Runs on the render thread under the controller's lock.
  void RefreshMessageAlerts();
  // Starts the transition clock now; in mid-transition the transition reverses from its mirrored
  // point (the progress becomes 1 - p and the clock counts 1600 ms less the elapsed time as
  // elapsed). The tick count wraps at 32 bits: every reading is compared by its 32-bit difference.
  void StartMessageTimer();
  // Puts the message's rich text into this element or, in a theme, into its child elements
  // (each a "MESSAGE_ALERT" with text): one line in template style 600, the item's display type
  // as the scrolling (alignment 0 unless static); the item's tokens become the presentation's.
  // Without an item: the text as it is, scrolling.
  void ApplyMessageAlertText(const String& RTF, IkvMessageAlertItemBase* Item);
  // The controller animates (repaints every frame) from one start to its one stop; the stop
  // goes to the controller the start raised, also once the element left it (out of its slide,
  // into an undo step, freed).
  void StartMessageAnimation();
  void StopMessageAnimation();
  // The milliseconds of the transition so far at Now (a 32-bit tick), 0 before its start.
  uint32_t MessageElapsedMs(uint32_t Now) const { return Now - FMessageTranStart; }
  TkvMessageAlertsBase* MessageAlerts() const { return FMessageAlerts; }
  bool MessageShowing() const { return FMessageShowing; }
  bool MessageTransitioning() const { return FMessageTransitioning; }
  bool WantMessageTimer() const { return FWantMessageTimer; }
  float MessageTranPercent() const { return FMessageTranPercent; }
  uint32_t MessageTranStart() const { return FMessageTranStart; }
  bool MessageAnimationStarted() const { return FMessageAnimationStarted; }
  bool MessageChanged() const { return FMessageChanged; }
  bool WantTextChanged() const { return FWantTextChanged; }
  // The painter's side: while transitioning (and not waiting for the clock) the progress follows
  // the ease-out curve when showing and the ease-in curve when hiding over the transition's
  // length; answers how far down the element moves (negative: up), H its height in pixels.
  int32_t MessageAlertOffset(int32_t H);
  // The painter's text-scrolling step for the element's text of scrolling kind Data: R (the paint
  // rectangle) moves by the scroll, the scroll restarts on a new text and completes when the text
  // has run through; ScreenWidth is the render target's width.
  void StepTextScrolling(TkvVectorRectF& R, IkvTextScrollingData* Data, float ScreenWidth, int32_t VisibleLines);

 private:
  // The global "P" / "Message_Attributes" / "Location" as an integer (0 top, else bottom).
  int32_t MessageLocation();
  // Guarded by the presentation's lock, which is the controller's: the painter reads and moves
  // the transition under it (the list guards itself).
  TkvMessageAlertsBase* FMessageAlerts = nullptr;
  bool FMessageShowing = false;
  bool FMessageTransitioning = false;
  bool FWantMessageTimer = false;
  float FMessageTranPercent = 0;
  uint32_t FMessageTranStart = 0;
  bool FMessageAnimationStarted = false;
  TkvShowControllerBase* FMessageAnimationController = nullptr;
  bool FMessageChanged = false;
  bool FWantTextChanged = false;

 public:
  // --- Focus, selection and the drag bookmark (the editor's input handling, under the
  // controller's lock) ----------------------------------------------------------------------
  bool Focused() const { return FFocused; }
  // With a controller only, inside its update batch, one undo step "Element Focus" each time:
  // focusing unfocuses the siblings; the caret leaves an element losing focus and comes to one
  // gaining it when it wants a caret (not to a theme element while a theme is edited). The
  // painters hear the new state, background, foreground, shape.
  virtual void SetFocused(bool Value);
  // Inside the controller's update batch when there is one; successive selection changes of
  // any elements extend one undo step "Element Selection". The painters hear the new state,
  // then the slide announces a selection change.
  virtual void SetSelected(bool Value);
  // Focused with text data.
  bool TextFocused() const;
  // Each painter's data loses focus (interactive media stop); each painter's data follows the
  // hidden state. Background, foreground, shape.
  void KillFocus();
  void HiddenChanged();
  // Each painter's data stops a media preview it plays. Background, foreground, shape.
  void StopMediaPreview();
  // Set by the editor while it clears the selection to enter this element, so that content
  // told of the element's unselecting knows the element is about to be edited.
  bool GainingFocus() const { return FGainingFocus; }
  void SetGainingFocus(bool Value) { FGainingFocus = Value; }
  // Remembers the selection, the screen and outer rectangles and their aspect before a drag.
  void SaveBookMarkDims();
  bool BookMarkSelected() const { return FBookMarkSelected; }
  bool BookMarkRotated() const { return FBookMarkRotated; }
  void SetBookMarkRotated(bool Value) { FBookMarkRotated = Value; }
  const TkvVectorRectF& BookMarkDims() const { return FBookMarkDims; }
  const TkvVectorRectF& BookMarkOuterDims() const { return FBookMarkOuterDims; }
  double BookMarkAspect() const { return FBookMarkAspect; }

 private:
  bool FFocused = false;
  bool FGainingFocus = false;
  bool FBookMarkSelected = false;
  bool FBookMarkRotated = false;
  TkvVectorRectF FBookMarkDims;
  TkvVectorRectF FBookMarkOuterDims;
  double FBookMarkAspect = 0;

 public:
  // --- Input, offered to the painters in turn until one handles it ------------------------
  // Points are in the controller's screen units; each painter gets the point mapped into its
  // own frame (ScreenToResourceXY). Keys, drops and drags go shape, foreground, background;
  // mouse down and up shape, foreground; mouse moves shape, foreground, background. A static
  // element takes no mouse down, move or up.
  // Text data inserts Text at its caret; false without text data.
  bool InsertText(const String& Text);
  bool KeyDown(uint16_t& Key, TShiftState Shift);
  bool MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor);
  bool MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor);
  bool MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor);
  // Shape, foreground; a painter that shows its menu may move Point, which comes back in
  // screen units.
  bool ContextMenu(TPointF& Point, TPopupMenu* Menu);
  // Some painter's content claims the point.
  bool HitTestContent(TPointF Point);
  // Stops at the first painter that offers a drop effect.
  void DragOver(IkvDataObject* DataObject, TPointF Point, uint32_t& Effect);
  bool DragDrop(IkvDataObject* DataObject, TPointF Point);
  // Every painter.
  void DragLeave();

  // --- Geometry queries --------------------------------------------------------------------
  // A screen point into the painter's frame: turned back about the centre of ScreenDims by
  // the painter's paint rotation, relative to the top-left of MouseDims, mirrored across the
  // width when the painter paints flipped. Unchanged without a controller and renderer.
  void ScreenToResourceXY(TPointF& Point, TkvElementPainter* Painter);
  // The painter's content pixels to desktop coordinates through the host window; unchanged
  // without a controller with renderer and host window, or without a painter.
  void ResourceXYToScreen(TkvElementPainter* Painter, TPointF& Point);
  // The top-left of the unrotated paint bounds with text (no sizer room).
  TPointF OffsetToElement(bool RealDims) const;
  // Whether aRect touches the element (grown by 4 x the window scale), its rotate handle (not
  // for audio) or, while its text is edited, the text's extent, all turned as painted.
  bool IntersectsWith(const TRectF& aRect);
  // The largest volume the painters give Data, at least 0.
  int32_t GetVolumeMix(TkvShowResourceData* Data);

  // --- Frame and sizing handles (render thread, controller locked) -------------------------
  // The selection frame (a shape's only while the mouse does not drag; otherwise only without a
  // visible border), then, while selected, unfocused and not dragged: eight square handles of
  // an odd size near 8 x the window scale (a static element's locked icon instead) at the
  // corners and edge middles as the element is turned, and the rotate handle above the top
  // edge unless static. Nothing without a controller, renderer and context.
  void PaintSizers();
  // One handle texture centred on (X, Y) turned with the element; none for audio.
  void PaintHandle(float X, float Y, const Ref<IkvTexture>& Texture);
  // The rotate icon above (X, Y), turned with the element about its centre; none for audio.
  void PaintRotateHandle(float X, float Y);

  // --- Shape point editing --------------------------------------------------------------------
  // The shape data's point editing is on (the element is selected then).
  bool ShapeEditPointsMode() const;
  // The shape data draws with the pen.
  bool ShapePenEditMode() const;
  // The shape data draws with the pen and nothing is drawn yet.
  bool ShapePenEditModeEmpty() const;
  // One of the shape data's handles (a point, an adjust handle, the pen's) is at the screen
  // point.
  bool ShapeHandleAtPoint(TPointF Point);
  // The shape data's handles texture at its handles rectangle, turned as the shape is painted.
  void PaintShapeHandles();
};

// ---------------------------------------------------------------------------
// Show resources
// ---------------------------------------------------------------------------

class IkvMsgHandle;
class TkvDataSet;
class TkvElementPainter;
class TlmFileMgr;
class TkvShowResourceData;
class TkvSQLiteDB;

// The saved half of what an element's painter shows: identity, kind and metadata of one piece
// of content, copied with its element. Each content kind derives its own class and overrides
// the virtual operations; the run-time half is made per output by CreateResourceData.
//
// Hashes are 32-bit FNV-1a over the stored byte sequences: a text as its UTF-16 code units,
// low byte first, an empty text as FF FF 1F 00. The resource hash is saved with the element,
// so these sequences are part of the stored format.
class TkvShowResource : public TkvUndoObject {
 public:
  TkvShowResource();
  ~TkvShowResource() override;

  // Links through the element; nil where a link of the chain is missing.
  TkvSlideElement* Element() const { return FElement; }
  // Stores the element, takes its undo stack (none without element) and calls ElementChanged;
  // nothing when unchanged.
  void SetElement(TkvSlideElement* Value);
  TkvPresentation* Presentation() const;
  TkvShowControllerBase* ShowController() const;
  TkvPresentationsRendererBase* Renderer() const;
  Ref<IkvContext> Context() const;

  // The metadata setters store under the lock and invalidate the resource hash only when the
  // text differs (case-sensitive); they never touch the data hash.
  String UID() const;
  void SetUID(const String& Value);
  String Title() const;
  void SetTitle(const String& Value);
  String Author() const;
  void SetAuthor(const String& Value);
  String Copyright() const;
  void SetCopyright(const String& Value);
  String Description() const;
  void SetDescription(const String& Value);
  String Tags() const;
  void SetTags(const String& Value);

  bool OwnedByUndoAction() const { return FOwnedByUndoAction; }
  void SetOwnedByUndoAction(bool Value) { FOwnedByUndoAction = Value; }
  // Held without a reference: the media editor that set it clears it before it goes.
  IkvMsgHandle* PrepareNotifyHandle() const { return FPrepareNotifyHandle; }
  void SetPrepareNotifyHandle(IkvMsgHandle* Value) { FPrepareNotifyHandle = Value; }
  uint32_t PrepareNotifyFlag() const { return FPrepareNotifyFlag; }
  void SetPrepareNotifyFlag(uint32_t Value) { FPrepareNotifyFlag = Value; }
  // Stored under the resource's lock where a kind prepares on another thread; read also
  // without it (a painter asking whether its part is prepared).
  bool Prepared() const { return FPrepared.load(); }
  void SetPrepared(bool Value) { FPrepared.store(Value); }
  int64_t VendorID() const { return FVendorID; }
  void SetVendorID(int64_t Value) { FVendorID = Value; }
  int64_t LayoutRev() const { return FLayoutRev; }
  void SetLayoutRev(int64_t Value) { FLayoutRev = Value; }
  int64_t Revision() const { return FRevision; }
  void SetRevision(int64_t Value) { FRevision = Value; }
  TkvShowResourceType ResourceType() const { return FResourceType; }
  void SetResourceType(TkvShowResourceType Value) { FResourceType = Value; }
  bool NeedsRefresh() const { return FNeedsRefresh; }
  void SetNeedsRefresh(bool Value) { FNeedsRefresh = Value; }
  int64_t RowID() const { return FRowID; }
  void SetRowID(int64_t Value) { FRowID = Value; }

  // Computed under the lock when not valid: the offset basis run through UpdateResourceHash
  // (UpdateDataHash).
  uint32_t ResourceHash();
  uint32_t DataHash();
  void InvalidateResourceHash();
  void InvalidateDataHash();
  virtual TkvPlayBackAttributes PlayBackAttributes() const { return {}; }

  // Called after Element changed.
  virtual void ElementChanged() {}
  // Mixes in the uid, the type ordinal as one byte, then title, author, copyright, description
  // and tags. An override calls this first and mixes its content into the same hash.
  virtual void UpdateResourceHash(uint32_t& Hash);
  // The base adds nothing: a kind without content of its own hashes as the offset basis.
  virtual void UpdateDataHash(uint32_t& Hash) { (void)Hash; }
  // Called when the output's clipping may have changed.
  virtual void UpdateClipping() {}
  virtual void DoDrag() {}
  virtual void FontFallbacksChanged() {}
  virtual bool TryLock();
  virtual void Lock();
  virtual void UnLock();
  // Copies Prepared, the metadata, vendor id and both revisions (never uid or type) with both
  // resources locked through LockTwo, and invalidates both hashes; nothing for nil.
  virtual void Assign(TkvShowResource* Src);
  // Reads the metadata (with MediaData also vendor id and revisions) from the first row set
  // of Src, then invalidates both hashes and clears Prepared. An empty list raises
  // EArgumentOutOfRangeException. Missing columns read as empty or 0.
  virtual void Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData, TkvSQLiteDB* DB,
                      const String& MediaPath, const String& MediaPathAlt);
  // Writes into the first row set of Dest: a media-library row (MediaData) or an element's
  // resource row with "resource_hash"; both get uid, type and metadata. An empty list raises
  // EArgumentOutOfRangeException.
  virtual void AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                        TkvElementPainter* Painter);
  // Kinds copy painter-related settings.
  virtual void AssignTo(TkvElementPainter* Painter) { (void)Painter; }
  // Kinds copy everything but the content.
  virtual void AssignNoData(TkvShowResource* Src) { (void)Src; }
  // The key under which the run-time data is shared: the data hash here; kinds whose data
  // depends on the painter mix painter facts in.
  virtual uint32_t PainterDataHash(TkvElementPainter* Painter);
  // The key data is shared under: the painter data hash in the high half, and in the low half
  // the content hashed once more from another offset basis, so that two contents whose 32-bit
  // hashes collide do not share.
  uint64_t PainterDataKey(TkvElementPainter* Painter);
  // The low half of the key (the content hashed from the other basis), made on first use.
  uint32_t SecondDataHash();
  // The kind's run-time data (owned by the controller's resource-data list); nil here.
  virtual TkvShowResourceData* CreateResourceData(uint32_t ADataHash);
  virtual bool HasAudio() { return false; }

  // True for text and shape resources, which keep their run-time data themselves.
  static bool IsTextOrShape(TkvShowResource* Resource);

  // A preparation that runs with the controller unlocked holds the resource it prepares from;
  // a resource deleted meanwhile, by whatever owns it (a painter, an undo step), goes when its
  // last hold ends (on the thread that ends it), else at once.
  void BeginPrepareHold();
  void EndPrepareHold();
  static void operator delete(TkvShowResource* Resource, std::destroying_delete_t);

 protected:
  // One field of the resource read, or stored, under the resource's lock; the store answers
  // whether the value differed (an equal value is not written).
  template <class T>
  static T Locked(TkvShowResource* R, const T& Field) {
    R->Lock();
    T Result = Field;
    R->UnLock();
    return Result;
  }
  template <class T>
  static bool StoreLocked(TkvShowResource* R, T& Field, const T& Value) {
    R->Lock();
    const bool Changed = !(Field == Value);
    if (Changed) Field = Value;
    R->UnLock();
    return Changed;
  }

 private:
  bool FOwnedByUndoAction = false;
  TkvSlideElement* FElement = nullptr;
  // FLock guards the metadata and the cached hashes below.
  String Fuid;
  int64_t FLayoutRev = 0;
  int64_t FRevision = 0;
  TkvShowResourceType FResourceType = rtNone;
  uint32_t FResourceHash = 0;
  uint32_t FDataHash = 0;
  // The content's second hash, made when a painter asks for the key.
  uint32_t FDataHash2 = 0;
  std::atomic<bool> FPrepared{false};
  String FTitle;
  String FAuthor;
  String FCopyright;
  String FDescription;
  String FTags;
  int64_t FVendorID = 0;
  Ref<TkvCriticalSection> FLock;
  bool FResourceHashValid = false;
  bool FDataHashValid = false;
  bool FDataHash2Valid = false;
  IkvMsgHandle* FPrepareNotifyHandle = nullptr;
  uint32_t FPrepareNotifyFlag = 0;
  bool FNeedsRefresh = false;
  int64_t FRowID = 0;
  // Prepare holds and the pending free.
  TkvPrepareHold FPrepareHold;

  String ReadText(const String& Field) const;
  void SetText(String& Field, const String& Value);
};

// A style value as a Boolean or an integer: a clear value, one of another type or a number out
// of range reads false or 0.
bool AsBool(const Variant& V);
int32_t AsInt(const Variant& V);

// Column readers of resource rows (the current record): a missing column, or a value that does
// not convert, reads as empty or 0.
String ResourceFieldText(TkvDataSet* Set, const String& Name);
int64_t ResourceFieldInt64(TkvDataSet* Set, const String& Name);
double ResourceFieldDouble(TkvDataSet* Set, const String& Name);
// The row set at Index of a resource's list; raises EArgumentOutOfRangeException when the list
// is shorter (or holds nil there).
TkvDataSet* ResourceRowSet(const std::vector<TkvDataSet*>& Sets, size_t Index);

// Mixes a text into an FNV-1a hash as resources store it: the UTF-16 code units low byte first,
// an empty text as the bytes FF FF 1F 00.
void FNVHashUpdateResourceString(const String& Value, uint32_t& Hash);

// ---------------------------------------------------------------------------
// Garbage collector
// ---------------------------------------------------------------------------

// Frees objects on a thread of its own, so that a painter on the user-interface, prepare or
// render thread never waits for a texture or a media player to be torn down. Nothing else
// runs on that thread.
class TkvGarbageCollector : public TkvThreadQueue {
 public:
  // The message id of an object to free.
  static constexpr uint16_t DeleteMsgID = 2;

  // Queues aObject to the process-wide collector (made on first use) without waiting; when
  // its queue already holds QueueSize entries the object is freed at once on the caller's
  // thread. Nil is ignored.
  static void Delete(TObject* aObject);

 protected:
  // Frees the object an entry carries.
  void ProcessMessage(const TOmniMessage& Msg) override;
};

// ---------------------------------------------------------------------------
// Resource data and the list that shares it
// ---------------------------------------------------------------------------

// The run-time half of an element's content for one show controller: textures, size,
// duration and play state. Created by a resource, held by its controller's list and shared by
// every painter that shows equal content. Content kinds derive their data classes from it.
class TkvShowResourceData : public TkvBeginEndUndoObject {
 public:
  // Keeps a reference to Owner; the painter adds the data to the list after setting
  // Interactive and MatchedUID.
  explicit TkvShowResourceData(const Ref<IkvShowResourceDataList>& Owner);
  ~TkvShowResourceData() override;

  const Ref<IkvShowResourceDataList>& Owner() const { return FOwner; }
  TkvShowControllerBase* ShowController() const;
  TkvPresentationsRendererBase* Renderer() const;
  Ref<IkvContext> Context() const;

  // --- Lock: the data lock plus an update batch -----------------------------------------------
  // The render thread holds it while reading the textures, the prepare thread while building.
  virtual void Lock();
  virtual void UnLock();
  bool TryLock();

  // --- State ----------------------------------------------------------------------------------
  virtual bool Prepared() { return FPrepared; }
  void SetPrepared(bool Value) { FPrepared = Value; }
  bool Ready() const { return FReady; }
  // Nothing without owner or a controller; a change to true asks the painters' slides to
  // check their readiness (done with the painter).
  void SetReady(bool Value);
  virtual int32_t Width() { return FWidth; }
  void SetWidth(int32_t Value) { FWidth = Value; }
  virtual int32_t Height() { return FHeight; }
  void SetHeight(int32_t Value) { FHeight = Value; }
  virtual int64_t Duration() { return FDuration; }
  void SetDuration(int64_t Value) { FDuration = Value; }
  bool Playing() const { return FPlayCount.load() > 0; }
  int32_t PlayCount() const { return FPlayCount.load(); }
  virtual bool Transparent() { return true; }
  virtual bool SupportsResize() { return true; }
  bool PreMultiplied() const { return FPreMultiplied; }
  void SetPreMultiplied(bool Value) { FPreMultiplied = Value; }
  uint32_t DataHash() const { return FDataHash; }
  void SetDataHash(uint32_t Value) { FDataHash = Value; }
  virtual uint32_t HotDataHash() { return FDataHash; }
  // The resource's PainterDataKey the data was made for; painters share it only under an equal
  // key and resource type.
  uint64_t DataKey() const { return FDataKey; }
  void SetDataKey(uint64_t Value) { FDataKey = Value; }
  // The key that goes with HotDataHash.
  virtual uint64_t HotDataKey() { return FDataKey; }
  bool Interactive() const { return FInteractive; }
  void SetInteractive(bool Value) { FInteractive = Value; }
  int64_t MatchedUID() const { return FMatchedUID; }
  void SetMatchedUID(int64_t Value) { FMatchedUID = Value; }
  TkvShowResourceType ResourceType() const { return FResourceType; }
  void SetResourceType(TkvShowResourceType Value) { FResourceType = Value; }
  bool UsePosterFrame() const { return FUsePosterFrame; }
  void SetUsePosterFrame(bool Value) { FUsePosterFrame = Value; }
  bool AutoDestroy() const { return FAutoDestroy; }
  // Kinds whose resource frees the data themselves turn the collector's freeing off.
  void SetAutoDestroy(bool Value) { FAutoDestroy = Value; }
  // A holder that turned the collector's freeing off to keep the data while it uses it (a
  // painter may drop the data meanwhile, for new data when its resource's hash changed) lets it
  // go: the data frees itself again, at once when no painter shows it (when its preparation
  // ends, if one is under way), else with its last painter.
  void ReleaseHold();
  bool AnimationStarted() const { return FAnimationStarted.load(); }
  int32_t AquireCount();
  // The volume the data plays at: the sum over every presentation the controller holds, each
  // element giving its loudest painter's share; 0 without a controller.
  int32_t VolumeMix();
  virtual TkvPlayBackAttributes PlayBackAttributes() { return {}; }
  // The number of the frame shown; 0 or less is unknown.
  virtual int32_t FrameCounter() { return -1; }
  // Where the content is painted: the element's ScreenDims here.
  virtual TkvVectorRectF GetPaintRect(TkvSlideElement* Element);

  // --- Textures (under Lock) ------------------------------------------------------------------
  virtual Ref<IkvTexture> Texture();
  virtual void SetTexture(const Ref<IkvTexture>& Value);
  virtual Ref<IkvTexture> SubPicTexture() { return nullptr; }
  virtual Ref<IkvTexture> PosterFrameTexture();
  virtual void SetPosterFrameTexture(const Ref<IkvTexture>& Value);
  // The bitmap is not kept by the base.
  void SetPosterFrameAndTexture(TkvBitmap* NewBitmap, const Ref<IkvTexture>& NewTexture);
  void ClearPosterFrame();

  // --- Life of the render data ----------------------------------------------------------------
  // A user that found the data under its controller's lock and goes on with it unlocked (a
  // painter preparing it, a renderer handing it frames) marks it busy for that time (under the
  // list's lock): losing its last painter meanwhile only marks it for freeing, and the end of
  // the last busy use frees it (when no painter came back).
  void BeginPrepareBusy();
  void EndPrepareBusy();
  // Unprepared, without textures.
  virtual void DeviceLost();
  virtual void DeviceChanged() {}
  // Ready and prepared; answers whether the render data changed (never here). The base ignores
  // Flag.
  virtual bool Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource);
  // Drops the textures, unprepares and stops the animation.
  virtual void UnPrepare();
  // Acquisitions by painters; the release that ends the last one unprepares.
  void Aquire();
  void Release();

  // --- Changes --------------------------------------------------------------------------------
  void AddResFlags(TkvShowResourceChangeFlags Flags);
  void RemoveResFlags(TkvShowResourceChangeFlags Flags);
  // Takes the pending flags; when any, passes them to the controller's NotifyResourceData.
  TkvShowResourceChangeFlags TakeResFlags();
  // Inside an update batch only gathered, acted on at the outermost EndUpdate; else the
  // controller hears ResourceDataChanged at once.
  void ResourceChanged();
  virtual void Changed();
  virtual void DimsChanged();
  virtual void Invalidate();

  // --- Animation ------------------------------------------------------------------------------
  void StartAnimation();
  void StopAnimation();

  // --- Playback -------------------------------------------------------------------------------
  virtual void Stop() {}
  virtual void Play(uint8_t Flags) { (void)Flags; }
  virtual void Pause(uint8_t Flags) { (void)Flags; }
  void DoStop() { Stop(); }
  // Bit 2 of Flags counts a shown slide: play counts up; pause counts down and pauses only when
  // none is left. Without bit 2 pause always pauses.
  void DoPlay(uint8_t Flags);
  void DoPause(uint8_t Flags);

  // --- Operator transport and seeking (nothing, 0 or false here) ------------------------------
  virtual void ProgressStart() {}
  virtual void ProgressEnd() {}
  virtual void PlayPrev() {}
  virtual void PlayNext() {}
  virtual bool SeekStart(bool Rewinding) {
    (void)Rewinding;
    return false;
  }
  virtual void SeekEnd() {}
  // Position in 100-ns units.
  virtual int64_t Progress() { return 0; }
  virtual void SetProgress(int64_t Value) { (void)Value; }
  virtual void GotoStart() {}
  virtual void SetAtEndOfSlide() {}
  // Kinds with audio re-read the volume mix.
  virtual void VolumeChanged() {}
  // The media player's end of media: while the controller plays and Duration is the
  // controller's duration, DoDefault becomes what the controller's GraphComplete answers.
  virtual void DoGraphComplete(TObject* Sender, int64_t ADuration, bool& DoDefault);

  // --- Focus, keyboard and clipboard (nothing or false here) ----------------------------------
  virtual bool CanFocus() { return false; }
  virtual bool CanDBLClickFocus() { return false; }
  virtual bool WantDBLClick() { return false; }
  virtual void SelectedChanged(bool Selected) { (void)Selected; }
  virtual void FocusChanged(bool Focused) { (void)Focused; }
  // The element list tells every element to lose focus; also sent when an element is hidden.
  virtual void KillFocus() {}
  // Sent after an element's hidden state was set or reset.
  virtual void HiddenChanged() {}
  // The editor asks media that play while their element is edited to stop (a click beside the
  // element, Escape, the editor losing the focus); kinds that play nothing in the editor ignore
  // it.
  virtual void StopMediaPreview() {}
  virtual bool InsertText(const String& Text) {
    (void)Text;
    return false;
  }
  virtual bool KeyDown(uint16_t& Key, TShiftState Shift) {
    (void)Key;
    (void)Shift;
    return false;
  }
  // Points are in the content's own pixels (the painter converts them); nothing is handled
  // here.
  virtual bool MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
    (void)Button, (void)Shift, (void)Point, (void)Cursor;
    return false;
  }
  virtual bool MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor) {
    (void)Shift, (void)Point, (void)Cursor;
    return false;
  }
  virtual bool MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
    (void)Button, (void)Shift, (void)Point, (void)Cursor;
    return false;
  }
  // The content's hit code at Point; 0 is no hit.
  virtual int32_t HitTest(TPointF Point) {
    (void)Point;
    return 0;
  }
  // A drag over the content: Effect is the drop effect the content offers (0 refuses).
  virtual void DragOver(IkvDataObject* DataObject, TPointF Point, uint32_t& Effect) {
    (void)DataObject, (void)Point;
    Effect = 0;
  }
  virtual bool DragDrop(IkvDataObject* DataObject, TPointF Point) {
    (void)DataObject, (void)Point;
    return false;
  }
  virtual void DragLeave() {}
  // Fills PopupMenu for a right click at Point (which the content may move to where the menu
  // belongs); false when the content has no menu.
  virtual bool ContextPopup(TPointF& Point, TPopupMenu* PopupMenu) {
    (void)Point, (void)PopupMenu;
    return false;
  }
  // The caret rectangle of editable content; false without one.
  virtual bool GetCaretDims(bool DragCaret, TkvVectorRectF& CaretDims) {
    (void)DragCaret, (void)CaretDims;
    return false;
  }
  // The extent of content that can exceed the element rectangle ScreenDims; empty here.
  virtual TkvVectorRectF GetMinMaxDims(const TkvVectorRectF& ScreenDims) {
    (void)ScreenDims;
    return TkvVectorRectF(0, 0, 0, 0);
  }
  // GetMinMaxDims of a copy of ScreenDims.
  virtual TkvVectorRectF GetMinMaxDimsReal(const TkvVectorRectF& ScreenDims) { return GetMinMaxDims(ScreenDims); }
  virtual bool CanCopy() { return false; }
  virtual bool CanCut() { return false; }
  virtual bool CanPaste() { return false; }
  virtual bool CanSelectAll() { return false; }
  virtual void Copy() {}
  virtual void Cut() {}
  virtual void Paste(bool ForcePlain) { (void)ForcePlain; }
  virtual void SelectAll() {}

  // --- Painters (under the owner list's lock; 0 without owner) --------------------------------
  // Adds the painter unless listed; answers the painter count.
  int32_t AddPainter(TkvElementPainter* Painter);
  // Removes the painter; when none is left (and the data frees itself) the data leaves its
  // list and goes to the collector, or, while a painter prepares it with the controller
  // unlocked, when that preparation ends. Answers the count left.
  int32_t RemovePainter(TkvElementPainter* Painter);
  // A copy of the painters, in the order they were added.
  std::vector<TkvElementPainter*> ElementPainterList();
  // Whether playback commands from ShowController's painters reach the data: the controller
  // whose list it is when one of its own painters shows it, else the oldest controller among
  // the painters'. False without owner or for nil.
  bool IsMasterController(TkvShowControllerBase* AShowController);

  // --- Copying --------------------------------------------------------------------------------
  // With both locked through LockTwo: Prepared and the size only between prepared thumbnail
  // controllers, PreMultiplied always. Nothing for nil.
  virtual void Assign(TkvShowResourceData* Src);
  // Copies the resource type, both locked through LockTwo. Nothing for nil.
  virtual void Assign(TkvShowResource* Src);

  // Stops the animation; then, under the list's lock, unbinds every painter left (last first),
  // leaves the list and drops it. The data no longer frees itself.
  void DetachFromOwner();

 protected:
  // Gathered flag 1 announces the change at the end of the batch.
  void ProcessUpdateFlags(uint32_t Flags) override;
  // The lock Lock takes, without the update batch: for reads that change nothing (hit tests),
  // shut out from the prepare and render threads as Lock shuts them out.
  TkvCriticalSection& DataLock() { return *FResourceLock; }

 private:
  friend class TkvElementPainter;

  // Under the owner list's lock, with no painter left: marks the data to be freed when its
  // preparation ends, or detaches it from its owner; true when it is to be freed now.
  bool FreeOrDeferLocked();

  Ref<IkvShowResourceDataList> FOwner;
  bool FAutoDestroy = true;
  // The list's lock guards the painters, the busy count and the pending free.
  std::vector<TkvElementPainter*> FElementPainterList;
  int32_t FPrepareBusy = 0;
  bool FFreeWhenIdle = false;
  TkvShowResourceType FResourceType = rtNone;
  // Written by a preparation that runs with the controller unlocked, read by the render thread.
  std::atomic<bool> FPrepared{false};
  // FResourceLock guards the textures.
  TkvSafeIntf<IkvTexture> FTexture;
  Ref<IkvTexture> FPosterFrameTexture;
  bool FInteractive = false;
  int64_t FMatchedUID = 0;
  int32_t FWidth = 1;
  int32_t FHeight = 1;
  int64_t FDuration = 0;
  Ref<TkvCriticalSection> FResourceLock;
  // FAquireLock guards FAquireCount.
  Ref<TkvCriticalSection> FAquireLock;
  int32_t FAquireCount = 0;
  std::atomic<int32_t> FPlayCount{0};
  // Set and cleared by the transport on the main thread; read by the render thread.
  std::atomic<bool> FAnimationStarted{false};
  uint32_t FDataHash = 0;
  uint64_t FDataKey = 0;
  bool FUsePosterFrame = false;
  std::atomic<bool> FReady{true};
  // FResFlagLock guards FResFlags.
  Ref<TkvCriticalSection> FResFlagLock;
  TkvShowResourceChangeFlags FResFlags;
  bool FPreMultiplied = true;
};

// One element of the slide's text auto-size pass: whether its text changed and the scale
// factor it had before the pass.
class TkvAutoSizeElementItem {
 public:
  explicit TkvAutoSizeElementItem(TkvSlideElement* AElement) : Element(AElement) {}
  TkvSlideElement* Element;
  bool Changed = false;
  double SavScaleFactor = 0;
};

// ---------------------------------------------------------------------------
// Element painter
// ---------------------------------------------------------------------------

// Binds one part of an element (background, foreground or shape) to the shared run-time data
// of its controller: it chooses the resource (its own or its master element's), finds or makes
// the data through the controller's list, carries the element's acquisitions over to whichever
// data it is bound to, prepares it, and passes playback, focus and keyboard events on.
class TkvElementPainter : public TkvObject {
  // Undoing a resource moved between elements, or one an element removed, hands the painters'
  // resources back directly.
  friend class TkvSlide;
  friend class TkvSlideElement;
  // The caret overlays turn and mirror as the painter paints.
  friend class TkvShowController;

 public:
  // Draws the next matched uid of the process (the first painter gets 1). The element sets the
  // painter type right after.
  explicit TkvElementPainter(TkvSlideElement* Parent);
  // Unbinds the data, then frees the own resource when it belongs to this element.
  ~TkvElementPainter() override;
  TkvElementPainter(const TkvElementPainter&) = delete;
  TkvElementPainter& operator=(const TkvElementPainter&) = delete;

  // --- Identity and links (nil where a link of the chain is missing) -------------------------
  TkvSlideElement* Element() const { return FElement; }
  TkvElementPainterType PainterType() const { return FPainterType; }
  void SetPainterType(TkvElementPainterType Value) { FPainterType = Value; }
  bool InteractivePreview() const { return FInteractivePreview; }
  void SetInteractivePreview(bool Value) { FInteractivePreview = Value; }
  int64_t MatchedUID() const { return FMatchedUID; }
  void SetMatchedUID(int64_t Value) { FMatchedUID = Value; }
  TkvSlide* Slide() const;
  TkvPresentation* Presentation() const;
  TkvShowControllerBase* ShowController() const;
  TkvPresentationsRendererBase* Renderer() const;
  Ref<IkvContext> Context() const;
  // "Background", "Foreground" or "Shape": the element's style section of the painter's part.
  String SectionName() const;

  // --- Media settings of the part (style values of the element) ------------------------------
  TAspectRatio AspectRatio() const;
  void SetAspectRatio(TAspectRatio Value);
  bool Mute() const;
  // Also clears the element's internal mute; then VolumeChanged.
  void SetMute(bool Value);
  int32_t Volume() const;
  void SetVolume(int32_t Value);
  // False unless the effective resource is media (video, image, feed, disc or audio).
  bool Interactive() const;
  // Ignored while the effective resource is of another kind (written without a resource); then
  // NotifySlide.
  void SetInteractive(bool Value);
  // tsAutomatic unless the effective resource is a video, disc or audio resource.
  TkvTriState RepeatingType() const;
  // Ignored for a resource of another kind; then NotifySlide.
  void SetRepeatingType(TkvTriState Value);
  // Tells the element's slide that style values playback depends on changed.
  void NotifySlide();
  // Hands the painter's repeat and interactive settings to a video resource and its data: the
  // data loops in its player only when its length is not the controller's; true when the slide
  // repeats with the video instead. False for every other data (and without data).
  bool UpdateRepeating();

  // --- Video playback ----------------------------------------------------------------------
  // The effective resource is a video resource of an animated picture with a length.
  bool IsAnimatedType() const;
  // The repeat type when it is set; otherwise false for interactive media that is not an
  // animated picture, true for everything else.
  bool Repeating() const;
  // Degrees including the element's rotation; the style keeps the angle relative to it.
  int32_t Rotation() const;
  void SetRotation(int32_t Value);
  bool IsFlipped() const;
  void SetIsFlipped(bool Value);
  int32_t Opacity() const;
  void SetOpacity(int32_t Value);
  // The angle and mirroring painting uses: none for the shape painter; a part is painted
  // mirrored when its flip differs from the element's.
  int32_t PaintRotation() const;
  bool IsPaintFlipped() const;
  // The extent of the content inside the element's ScreenDims, which may exceed it; empty
  // without data.
  TkvVectorRectF MinMaxDims();
  TkvVectorRectF MinMaxDimsReal();
  // The aspect mode painting uses: the stored one for picture and feed kinds (else kept for
  // interactive media and foreground feeds, stretched otherwise), kept for the audio element
  // and a fold-back target, stretched for everything else.
  TAspectRatio GetTrueAspectRatio() const;
  // Where the content lies inside the element, in whole pixels from its top-left: the data's
  // paint rectangle fitted to the content's size by GetTrueAspectRatio (text data: its own
  // size at the zoom). Empty without data, and for a paint rectangle that is not finite or
  // beyond 2^30 pixels.
  TRect ContentRect();
  // Between content pixels and screen pixels inside the element, through ContentRect; need a
  // controller with a renderer and data. Content of no width (height) maps x (y) to 0, and
  // the way back leaves it.
  void ResourceXYToScreen(TPointF& Point);
  void ScreenToResourceXY(TPointF& Point);
  // Draws the part on the render thread into the renderer's context: its texture fitted by
  // GetTrueAspectRatio into the data's paint rectangle at the part's and the element's
  // opacity, mirrored and turned as painted; the slide's background shows the controller's
  // checkerboard behind transparent content when the controller wants one; a bare shape
  // while editing is drawn twice tinted so that it stays visible. The message alert moves by its
  // slide-in or slide-out and a scrolling text by its scroll. (The shape mask comes with its
  // kind.)
  void Paint();
  // Cuts what the element painted into its buffer to the shape: Mask placed at MaskRect (screen).
  void PaintShapeMask(const Ref<IkvTexture>& Mask, const TkvVectorRectF& MaskRect);
  // The message alert's offset and the text's scrolling step applied to the paint rectangle R.
  void MoveForMessageAndScroll(TkvVectorRectF& R, TkvShowResourceData* Data, bool Text, IkvContextDims* D);

  // --- Resource --------------------------------------------------------------------------------
  // The effective resource: the own one for the shape painter, for an overridden part and for
  // the foreground of text, shape and comment elements; otherwise the master element's
  // painter's of the same type (the own one without a master).
  TkvShowResource* Resource() const;
  // The own resource; a resource that belongs to another element is copied, never taken.
  void SetResource(TkvShowResource* Value);
  // The element's resource assignment, merge and copyright update.
  void AssignResource(TkvShowResource* Value, TkvPresentationAssignFlags Flags);
  // Copies Value into the own resource, respecting themes and master overrides.
  void CopyResource(TkvShowResource* Value);
  TkvShowResource* OwnResource() const { return FResource; }
  // The effective resource is the own one.
  bool ResourceOverriden() const { return Resource() == FResource; }
  TkvMasterOverrideFlag MasterOverrideFlag(TkvShowResource* Value) const;

  // --- Data --------------------------------------------------------------------------------------
  TkvShowResourceData* ResourceData() const { return FResourceData; }
  // Rebinds: the old data gives up this painter's acquisitions and loses the painter (and is
  // freed when it was the last), the new data gains both.
  void SetResourceData(TkvShowResourceData* Value);
  // Binds shared data of the controller's list, or new data of the effective resource, when
  // the bound data's hash is not the resource's painter data hash.
  void InitResourceData();
  void Aquire();
  void Release();
  int32_t AquireCount();
  // The effective resource's and the data's preparedness (true without either).
  virtual bool Prepared();
  virtual void DeviceLost() {}
  virtual void DeviceChanged() {}
  // Binds and prepares the data; InThread gives up the controller's lock meanwhile (one level,
  // which must be the only one held). False without controller or data, and when the painter
  // lost that data or its element its slide while the lock was given up.
  virtual bool Prepare(bool InThread);

  // --- Volume ------------------------------------------------------------------------------------
  // 0 without slide or controller, for other data and while muted (controller, part or
  // element); else Volume x controller volume / 100 x the slide's view percent, rounded half to
  // even.
  int32_t GetVolumeMix(TkvShowResourceData* Data);
  // Passes the change on when this painter's controller is the data's master.
  void VolumeChanged();

  // --- Playback, focus and keyboard passed to the data -----------------------------------------
  void SelectedChanged(bool Selected);
  void FocusChanged(bool Focused);
  void KillFocus();
  void HiddenChanged();
  // Passed to the data.
  void StopMediaPreview();
  bool Transparent();
  bool CanFocus();
  bool CanDBLClickFocus();
  bool WantDBLClick();
  // Interactive parts only (0 otherwise); without data 0.
  int64_t Duration();
  int64_t Progress();
  // Interactive parts whose controller is master only.
  void SetProgress(int64_t Value);
  void GotoStart();
  void SetAtEndOfSlide();
  void ProgressStart();
  void ProgressEnd();
  void Stop();
  // Interactive parts (or flag 16) pass commands with flag 2, 4 or 16 and play only while the
  // controller plays; others pass flag 1 (not for the audio element) or 2. Master only.
  void Play(uint8_t Flags);
  void Pause(uint8_t Flags);
  void PlayPrev();
  void PlayNext();
  bool SeekStart(bool Rewinding);
  void SeekEnd();
  // The own resource's (not the master's).
  void UpdateClipping();
  bool KeyDown(uint16_t& Key, TShiftState Shift);

  // --- Mouse, drag, menu and caret passed to the data ------------------------------------------
  // Points arrive in screen pixels inside the element; the data gets them in its content's
  // pixels (ScreenToResourceXY). Without data nothing is handled (false, hit code 0, no drop
  // effect asked).
  bool MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor);
  bool MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor);
  bool MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor);
  int32_t HitTest(TPointF Point);
  void DragOver(IkvDataObject* DataObject, TPointF Point, uint32_t& Effect);
  bool DragDrop(IkvDataObject* DataObject, TPointF Point);
  void DragLeave();
  // The point goes to the data in content pixels and, when the data shows a menu, comes back
  // in screen pixels.
  bool ContextPopup(TPointF& Point, TPopupMenu* PopupMenu);
  // The data's caret; needs a controller with a renderer.
  bool GetCaretDims(bool DragCaret, TkvVectorRectF& CaretDims);
  // The own resource (not the master's), then the data.
  bool FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject);

  // Nothing unless Data is the bound data. A change of the content or its size hands the
  // element's content to its child elements and marks the element changed; a change of the
  // picture alone repaints it.
  void ResourceDataChanged(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags);

 private:
  // Whether data is bound and this painter's controller is its master.
  bool IsMaster();
  bool IsInteractive() const { return Interactive() || FInteractivePreview; }
  void PlayOrPause(uint8_t Flags, bool DoPlay);

  TkvSlideElement* FElement;
  TkvShowResource* FResource = nullptr;
  TkvShowResourceData* FResourceData = nullptr;
  TkvElementPainterType FPainterType = eptBackground;
  bool FInteractivePreview = false;
  int64_t FMatchedUID;
  // FAquireLock guards FAquireCount and the move of acquisitions between data objects.
  Ref<TkvCriticalSection> FAquireLock;
  int32_t FAquireCount = 0;
};
