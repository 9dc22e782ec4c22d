/*
 * Keeps the text of a slide element, lays it out, renders it into a texture and lets it be edited
 * in place. The resource owns a shared data block (document, formatter, inputs and results of the
 * last render), and the run-time data object holds the texture that is shown. Prepare leads to
 * PrepareText, which renders at once or gives a snapshot to a render thread, whose result is
 * parked, announced by a timer and taken in by the next PrepareText. Edits go through the input
 * manager, whose events mark the texture stale and so lead back to Prepare. Locks are taken in the
 * order slide, run-time data, resource. The render lock guards what passes between the threads,
 * and the render thread is joined with none of these held.
 */
#include "LM.SlideElementText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "FMX.Surfaces.h"
#include "KV.AdvEditClipboard.h"
#include "KV.AdvEditRTF.h"
#include "KV.Clipboard.h"
#include "KV.DragDrop.DataObject.Linux.h"
#include "KV.Forms.FMX.h"
#include "KV.Globals.h"
#include "KV.Int32List.h"
#include "KV.PolygonWrap.h"
#include "LM.PresentationsDefaults.h"
#include "LM.RTFSong.h"
#include "LM.ShowControllerBase.h"
#include "LM.TokenData.h"
#include "System.SysUtils.h"

namespace {

// Holds a text resource's lock, with its slide's when WithSlide, for a scope: given back also
// when the work in it raises.
class TTextLock {
 public:
  // WithSlide is remembered because the destructor must leave by the matching path. LockWithSlide
  // takes the slide first and the text second, and UnLockWithSlide gives them back the other way
  // round.
  TTextLock(TkvTextResource* Resource, bool WithSlide) : FResource(Resource), FWithSlide(WithSlide) {
    if (FWithSlide)
      FResource->LockWithSlide();
    else
      FResource->Lock();
  }
  ~TTextLock() {
    if (FWithSlide)
      FResource->UnLockWithSlide();
    else
      FResource->UnLock();
  }
  // A copy would release the same lock a second time when it went out of scope.
  TTextLock(const TTextLock&) = delete;
  TTextLock& operator=(const TTextLock&) = delete;

 private:
  // Borrowed, so the resource has to outlive the scope.
  TkvTextResource* FResource;
  bool FWithSlide;
};

// Wait between a thread render being parked and the views being told of it, see ThreadTimerFired.
constexpr uint32_t ThreadTimerInterval = 125;
// Lower bound handed to the size fit when the hint is shrunk to its box. A hint at or below this
// size is left as it is.
constexpr float HintSmallestSize = 5;
// Scrolling text is rasterised whole: the visible area grows this far on every side.
constexpr float ScrollingClipGrowth = 50000;

// Hashes the raw bytes, so T must be a plain number without padding. Two floats count as equal
// here when their bits are equal, which means 0.0 and -0.0 give different hashes.
template <typename T>
void HashValue(const T& Value, uint32_t& Hash) {
  // Numbers go in as their little-endian bytes (the machine's order here).
  FNVHashUpdate(&Value, int32_t(sizeof(T)), Hash);
}

// Written as one byte of 0 or 1, so the hash does not depend on how a bool is stored.
void HashBool(bool Value, uint32_t& Hash) {
  const uint8_t B = Value ? 1 : 0;
  FNVHashUpdate(&B, 1, Hash);
}

void HashRect(const TRectF& R, uint32_t& Hash) {
  HashValue(R.Left, Hash);
  HashValue(R.Top, Hash);
  HashValue(R.Right, Hash);
  HashValue(R.Bottom, Hash);
}

// A global style value: the presentation's (its global theme's, else the default style tree's);
// the default tree's for a text outside a presentation.
Variant GlobalStyleValue(TkvPresentation* P, const String& Group, const String& Section, const String& Field) {
  if (P != nullptr) return P->GetGlobalStylePropertyValue(Group, Section, Field);
  // Without a presentation the group has to exist and be a property set. Otherwise the answer is
  // an empty Variant, which the callers turn into a bool, number or string.
  TkvPropertyValue* G = PresentationDefaults().Field(Group);
  return G != nullptr && G->FieldType() == dtPropSet ? G->GetPropSet()->GetPropertyValue(Section, Field, Variant())
                                                     : Variant();
}

bool StyleHidden(TkvSlideElement* E, int32_t Style) {
  return AsBool(E->GetTextStylePropertyValue(TextStyleKey(Style), u"Hidden"));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared data
// ---------------------------------------------------------------------------------------------

TkvTextSharedData::TkvTextSharedData(TkvTextResource* Resource)
    : FTextData(std::make_unique<TaeTextData>()), FDPIHelper(Resource ? Resource->DPIHelper() : nullptr) {
  // A new document begins with one empty paragraph at list level 0, so there is a place for the
  // caret and a paragraph to take attributes from.
  TaeRawParagraph* P = FTextData->NewParagraph(-1, paNew);
  P->ParagraphAttributes().SetListLevel(0);
  // The handlers keep a bare pointer to the resource. That holds because the resource owns this
  // data, and the snapshots for its render thread are gone once its destructor has joined that
  // thread. Data made without a resource gets no handlers.
  if (Resource != nullptr) {
    FTextData->SetOnResolveTemplateStyle(
        [Resource](TaeTextData*, int32_t ListLevel, int32_t ParaStyle, int32_t TemplateStyle, void*) {
          TkvSlideElement* E = Resource->Element();
          // Without an element there is no style tree to ask, so the style number goes back
          // unchanged.
          return E ? E->ResolveTemplateStyle(ListLevel, ParaStyle, TemplateStyle) : TemplateStyle;
        });
    FTextData->SetOnNewDefaultParagraph(
        [Resource](TaeTextData*, TaeRawParagraph& Paragraph) { Resource->NewDefaultParagraph(Paragraph); });
  }
  FTextFormatter = std::make_unique<TaeTextFormatterWin>(FDPIHelper);
  FTextFormatter->SetTagFormatting(Resource != nullptr && Resource->InEditMode());
  // Two scrolling records: one follows the text, the other the texture on show. RenderText carries
  // changes from the first to the second, so scrolling goes by what is visible and not by text
  // still waiting to be rendered.
  FTextScrollData = MakeRef<TkvTextScrollingData>();
  FTextureScrollData = MakeRef<TkvTextScrollingData>();
}

TkvTextSharedData::~TkvTextSharedData() = default;

// After the swap the parameter holds the former document, and returning it makes the caller its
// owner. The formatter still has the layout of the old document, so the caller must invalidate it,
// as ReplaceTextData does through TextReplaced.
std::unique_ptr<TaeTextData> TkvTextSharedData::ExchangeTextData(std::unique_ptr<TaeTextData> NewTextData) {
  std::swap(FTextData, NewTextData);
  return NewTextData;
}

void TkvTextSharedData::SetDPIHelper(const Ref<IkvDPIHelper>& Value) {
  FDPIHelper = Value;
  if (FTextFormatter) FTextFormatter->SetDPIHelper(Value);
}

// Copies what a render starts from. The text's scrolling record is shared by reference, so a flag
// set on it is seen by live data and snapshot alike, while the texture's record is cloned if it is
// still missing.
void TkvTextSharedData::CopyInputs(const TkvTextSharedData& Source) {
  FUsingHint = Source.FUsingHint;
  FInEditMode = Source.FInEditMode;
  FFormatDims = Source.FFormatDims;
  FElementDims = Source.FElementDims;
  FScreenDims = Source.FScreenDims;
  FPaintSoftCaret = Source.FPaintSoftCaret;
  FSoftCaretRect = Source.FSoftCaretRect;
  FHideSelection = Source.FHideSelection;
  FHighlightTemplateStyle = Source.FHighlightTemplateStyle;
  FLastPrepareRequestScale = Source.FLastPrepareRequestScale;
  FPrepReqInternalClip = Source.FPrepReqInternalClip;
  FWantTextClipping = Source.FWantTextClipping;
  WasFormatted = Source.WasFormatted;
  TextPosFirst = Source.TextPosFirst;
  TextPosLast = Source.TextPosLast;
  FTextScrollData = Source.FTextScrollData;
  if (!FTextureScrollData && FTextScrollData) FTextureScrollData = FTextScrollData->Clone();
}

// Copies what a render produced, with the caret rectangle and the size-fit memos. TakeThreadResult
// uses it alone when the inputs have moved on: the newer picture can be shown while the live
// document and its layout stay untouched.
void TkvTextSharedData::CopyOutputs(const TkvTextSharedData& Source) {
  FLastElementDims = Source.FLastElementDims;
  FLastScreenDims = Source.FLastScreenDims;
  FLastRenderRasterRect = Source.FLastRenderRasterRect;
  FLastUnclippedRasterRect = Source.FLastUnclippedRasterRect;
  FLastRenderWasClipped = Source.FLastRenderWasClipped;
  FLastTextFormatBounds = Source.FLastTextFormatBounds;
  FLastVisibleLineCount = Source.FLastVisibleLineCount;
  FRenderedScale = Source.FRenderedScale;
  FRenderedInternalClip = Source.FRenderedInternalClip;
  FWidth = Source.FWidth;
  FHeight = Source.FHeight;
  FTexture = Source.FTexture;
  FInputCaretDims = Source.FInputCaretDims;
  FFractionalDimOffset = Source.FFractionalDimOffset;
  FNormalizeHashValid = Source.FNormalizeHashValid;
  FNormalizeHash = Source.FNormalizeHash;
  FNormalizeAdjustFactor = Source.FNormalizeAdjustFactor;
  FNormalizeTHashValid = Source.FNormalizeTHashValid;
  FNormalizeTHash = Source.FNormalizeTHash;
  FNormalizeTAdjustFactor = Source.FNormalizeTAdjustFactor;
  FTextureScrollData = Source.FTextureScrollData;
}

// The document is copied in full, but the formatter hands over its settings and not its layout. A
// snapshot made this way has to be formatted before it can be drawn.
void TkvTextSharedData::Assign(const TkvTextSharedData& Source, bool KeepSpellingAttributes) {
  CopyInputs(Source);
  CopyOutputs(Source);
  FTextData->Assign(*Source.FTextData, KeepSpellingAttributes);
  FTextFormatter->AssignSettings(*Source.FTextFormatter);
}

// Moves the document and formatter out of Source, which is left without either and is fit just for
// being destroyed. The live ones are freed here, so the input manager must already be attached to
// those of Source, see TakeThreadResult.
void TkvTextSharedData::Take(TkvTextSharedData& Source) {
  CopyInputs(Source);
  CopyOutputs(Source);
  // The document's events stay those of the live text.
  TaeOnResolveTemplateStyle Resolve = FTextData->OnResolveTemplateStyle();
  // Both handlers are fetched before the next assignment destroys the document that holds them.
  TaeOnNewDefaultParagraph NewDefault = FTextData->OnNewDefaultParagraph();
  FTextData = std::move(Source.FTextData);
  FTextFormatter = std::move(Source.FTextFormatter);
  FTextData->SetOnResolveTemplateStyle(std::move(Resolve));
  FTextData->SetOnNewDefaultParagraph(std::move(NewDefault));
}

// Covers what a size fit depends on: text, formatter settings, target dims and whether the hint is
// used. Scale, caret, selection and clip are left out, since they change the picture but not how
// large the text may grow.
uint32_t TkvTextSharedData::TextDataHash() const {
  uint32_t Hash = FNVHashInit();
  HashBool(FUsingHint, Hash);
  FFormatDims.UpdateFNVHash(Hash);
  FTextFormatter->UpdateSettingsFNVHash(Hash);
  FTextData->UpdateFNVHash(Hash);
  return Hash;
}

// Covers what changes the picture, thus also the caret, the selection, the highlighted style, the
// scale and the clip. The element's position is not hashed: a move alone does not make a finished
// render stale.
uint32_t TkvTextSharedData::InputHash() const {
  uint32_t Hash = FNVHashInit();
  HashBool(FUsingHint, Hash);
  HashBool(FPaintSoftCaret, Hash);
  HashRect(FSoftCaretRect, Hash);
  HashBool(FHideSelection, Hash);
  HashValue(FHighlightTemplateStyle, Hash);
  HashValue(FLastPrepareRequestScale, Hash);
  HashRect(FPrepReqInternalClip, Hash);
  HashBool(FInEditMode, Hash);
  HashBool(FWantTextClipping, Hash);
  FFormatDims.UpdateFNVHash(Hash);
  FTextData->UpdateFNVHash(Hash);
  FTextFormatter->UpdateSettingsFNVHash(Hash);
  // Selected characters can be asked for when a layout exists. Without one, -1 and -1 go into the
  // hash.
  int32_t First = -1, Last = -1;
  if (FTextFormatter->Formatted()) FTextFormatter->GetSelectionCharsForRenderer(First, Last);
  HashValue(First, Hash);
  HashValue(Last, Hash);
  return Hash;
}

// The maximum size is mixed in because the same text fitted to at most 40 and to at most 60 points
// can end in different scales.
uint32_t TkvTextSharedData::GetNormalizeHash(int32_t MaxPointSize) const {
  uint32_t Hash = TextDataHash();
  HashValue(MaxPointSize, Hash);
  return Hash;
}

// Memo of the first pass of NormalizeTextSizes, where a text is fitted on its own. The factor
// counts as long as the hash made from the current text still equals Value.
void TkvTextSharedData::SetNormalizeHash(uint32_t Value, float AdjustFactor) {
  FNormalizeHash = Value;
  FNormalizeAdjustFactor = AdjustFactor;
  FNormalizeHashValid = true;
}

// Memo of the second pass, where the texts are fitted to a common size. It is kept apart from the
// first so that the two passes do not overwrite each other's result on every call.
void TkvTextSharedData::SetNormalizeTHash(uint32_t Value, float AdjustFactor) {
  FNormalizeTHash = Value;
  FNormalizeTAdjustFactor = AdjustFactor;
  FNormalizeTHashValid = true;
}

// ---------------------------------------------------------------------------------------------
// Text resource: life, locks, storage
// ---------------------------------------------------------------------------------------------

TkvTextResource::TkvTextResource() : FDPIHelper(MakeRef<TkvDPIHelper>()) {
  SetResourceType(rtText);
  // Has to exist before the input manager, which is attached to its document and formatter a few
  // lines below.
  FSharedData = std::make_unique<TkvTextSharedData>(this);
  FRenderLock = MakeRef<TkvCriticalSection>();
  FHintTextData = std::make_unique<TaeTextData>();
  FInputManager = std::make_unique<TaeInputManager>(FDPIHelper);
  FInputManager->Attach(FSharedData->TextData(), FSharedData->TextFormatter(), false);
  WireInputManager();
  // Works through a bare pointer to the input manager, which is why the destructor frees the drop
  // handler first.
  FDropHandler = std::make_unique<TaeDropHandler>(FInputManager.get());
  FHintText = String(u"Double click to edit") + u" " + u"text";
  FThreadDone = MakeRef<TkvEventObj>(true);
  FThreadTimer = std::make_unique<TkvThreadTimer>();
  FThreadTimer->SetInterval(ThreadTimerInterval);
  // Runs on the timer's own thread. The handler reads the render lock and the run-time data, so
  // the destructor ends the timer before those go.
  FThreadTimer->SetOnTimer([this](TObject* Sender) { ThreadTimerFired(Sender); });
}

TkvTextResource::~TkvTextResource() {
  // The render thread uses this object's fields, so it is joined before anything is taken apart.
  CloseThreadRenderer();
  // The timer's thread ends before the fields its handler reads go.
  FThreadTimer.reset();
  FDropHandler.reset();
  if (FInputManager) FInputManager->Detach();
  FInputManager.reset();
  if (FResourceData != nullptr) {
    // Cleared before the delete: the data's destructor calls back into its resource when this
    // pointer is set, and the resource is already being destroyed.
    FResourceData->FTextResource = nullptr;
    // The data lives in the controller's list; it is the resource's to free.
    TkvTextResourceData* Data = FResourceData;
    FResourceData = nullptr;
    Data->DetachFromOwner();
    delete Data;
  }
}

// Returns null without a controller, since the data has to live in a controller's list. The list
// refers to the object but the resource deletes it, see the destructor.
TkvShowResourceData* TkvTextResource::CreateResourceData(uint32_t ADataHash) {
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr) return nullptr;
  auto* Data = new TkvTextResourceData(Controller->ResourceDataList(), this);
  Data->SetDataHash(ADataHash);
  Data->SetResourceType(rtText);
  FResourceData = Data;
  Controller->ResourceDataList()->Add(Data);
  return Data;
}

// Makes the data on first use. Callers still have to test for null, because a resource without a
// controller has none.
TkvTextResourceData* TkvTextResource::ResourceData() {
  if (FResourceData == nullptr) CreateResourceData(0);
  return FResourceData;
}

void TkvTextResource::ResourceDataDestroyed(TkvTextResourceData* Data) {
  if (FResourceData == Data) FResourceData = nullptr;
  // Locks may still be open that noted this data. Their entries become null instead of being
  // removed, so the matching UnLock still pops one entry and does not touch the destroyed object.
  std::replace(FLockedData.begin(), FLockedData.end(), Data, static_cast<TkvTextResourceData*>(nullptr));
}

// Takes the data before the resource, as Lock does. If the second lock is refused the first is
// given back, so a failed try leaves nothing held.
bool TkvTextResource::TryLock() {
  TkvTextResourceData* Data = FResourceData;
  if (Data != nullptr && !Data->TryLock()) return false;
  if (!TkvShowResource::TryLock()) {
    if (Data != nullptr) Data->UnLock();
    return false;
  }
  // Null is pushed too, so there is exactly one entry for a lock. The list is changed while the
  // resource's lock is held, which is what guards it.
  FLockedData.push_back(Data);
  return true;
}

void TkvTextResource::Lock() {
  TkvTextResourceData* Data = FResourceData;
  if (Data != nullptr) Data->Lock();
  TkvShowResource::Lock();
  FLockedData.push_back(Data);
}

// Releases the data the matching Lock took, not the one there is now: a lock taken before the
// data was made (a clipping check makes it) must not release a lock it never held.
void TkvTextResource::UnLock() {
  // The entry is popped while the resource's lock is still held, as the list belongs to that lock.
  // After that the locks go back in reverse order, resource first and data second.
  TkvTextResourceData* Data = nullptr;
  if (!FLockedData.empty()) {
    Data = FLockedData.back();
    FLockedData.pop_back();
  }
  TkvShowResource::UnLock();
  if (Data != nullptr) Data->UnLock();
}

// For work that may also change the slide, such as typing, which can add a master override. An
// element without a slide, or no element, leaves just the text lock.
void TkvTextResource::LockWithSlide() {
  TkvSlideElement* E = Element();
  TkvSlide* S = E ? E->Slide() : nullptr;
  if (S != nullptr) S->Lock();
  Lock();
}

void TkvTextResource::UnLockWithSlide() {
  UnLock();
  // The slide is looked up again and not remembered, so the element must still sit on the slide
  // that LockWithSlide locked.
  TkvSlideElement* E = Element();
  TkvSlide* S = E ? E->Slide() : nullptr;
  if (S != nullptr) S->UnLock();
}

// Returns with the lock held, so the caller has to unlock. The pointer is good for that long: a
// finished thread render may put another document in its place once the lock is free.
TaeTextData* TkvTextResource::LockTextData() {
  Lock();
  return FSharedData->TextData();
}

void TkvTextResource::ElementChanged() {
  TkvShowResource::ElementChanged();
  // The element may now belong to another controller with another DPI. SetDPIHelper redraws if the
  // two values differ.
  if (TkvShowControllerBase* C = ShowController())
    if (Ref<IkvDPIHelper> H = C->DPIHelper()) SetDPIHelper(H);
}

// The UID alone goes in, so editing the text does not change this hash.
void TkvTextResource::UpdateDataHash(uint32_t& Hash) { FNVHashUpdateResourceString(UID(), Hash); }

void TkvTextResource::UpdateClipping() {
  // The data first (the check makes it when it is missing), so that the lock takes it before
  // the resource as every other lock does: made under the resource's lock, the data was
  // locked after it, and a render thread locking the new data first then waited for the
  // resource held here while this thread waited for the data.
  if (ResourceData() == nullptr) return;
  Lock();
  // A picture that was cut at its clip lacks the parts outside, so it has to be drawn again when
  // the element or the view moves. A whole picture can simply be shown at another place.
  if (RenderWasClipped()) {
    SetPrepared(false);
    if (FResourceData) FResourceData->FTextureValid = false;
  }
  UnLock();
}

void TkvTextResource::FontFallbacksChanged() {
  TkvShowResource::FontFallbacksChanged();
  Lock();
  // Both go stale when the fallback fonts change: the layout, and the cached text measurements a
  // new layout would otherwise be built from.
  FSharedData->TextFormatter()->InvalidateFormatting();
  FSharedData->TextFormatter()->ClearMeasurementCache();
  UnLock();
  InvalidateTexture(true);
  InvalidateTextStyles();
}

// Makes a copied resource render anew, since the copied dims and scales describe the picture of
// the source and not one of its own. The callers hold the lock.
void TkvTextResource::ResetAfterCopy() {
  FSharedData->TextFormatter()->InvalidateFormatting();
  // An output scale above 0 cannot equal 0, so the comparison in PrepareText finds a difference
  // and asks for a render.
  FSharedData->FRenderedScale = 0;
  FSharedData->FLastPrepareRequestScale = 0;
  FSharedData->FPrepReqInternalClip = TRectF();
  SetPrepared(false);
  // This value tells UpdateTextStyles that the text was copied: the styles are processed whatever
  // the revision, and the defaults are applied in the mode meant for a copy.
  FLastRevision = -2;
  if (TkvTextResourceData* Data = FResourceData) {
    Data->FTextureValid = false;
    Data->SetTexture(nullptr);
    Data->SetPrepared(false);
  }
}

void TkvTextResource::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  // Both locks are taken by trying, with this one given back in between. Two texts assigned to
  // each other on two threads would otherwise each hold one lock and wait for the other.
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Src] { return Src->TryLock(); });
  TkvShowResource::Assign(Src);
  // A source of another kind passes on just what the base class copies, and the text here stays as
  // it was.
  if (auto* T = dynamic_cast<TkvTextResource*>(Src)) {
    FSharedData->Assign(*T->FSharedData, false);
    FHintTextData->Assign(*T->FHintTextData, false);
    FHintText = T->FHintText;
    // RTF that could not be parsed travels with the copy, so saving the copy writes the same RTF
    // as saving the source.
    FRefusedRTF = T->FRefusedRTF;
    FHasRefusedRTF = T->FHasRefusedRTF;
    ResetAfterCopy();
  }
  UnLock();
  Src->UnLock();
}

// Takes over the look and not the content: formatter settings and hint come from the source, while
// the document here is kept. ResetAfterCopy then forces a new layout and texture.
void TkvTextResource::AssignNoData(TkvShowResource* Src) {
  if (Src == nullptr) return;
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Src] { return Src->TryLock(); });
  TkvShowResource::AssignNoData(Src);
  if (auto* T = dynamic_cast<TkvTextResource*>(Src)) {
    FSharedData->TextFormatter()->AssignSettings(*T->FSharedData->TextFormatter());
    FHintText = T->FHintText;
    ResetAfterCopy();
  }
  UnLock();
  Src->UnLock();
}

void TkvTextResource::Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData, TkvSQLiteDB* DB,
                             const String& MediaPath, const String& MediaPathAlt) {
  // The media pass of loading has nothing for a text, whose content lies entirely in the row read
  // below.
  if (MediaData) return;
  Lock();
  try {
    TkvDataSet* Row = ResourceRowSet(Src, 1);
    TkvShowResource::Assign(FileMgr, Src, MediaData, DB, MediaPath, MediaPathAlt);
    SetRTF(ResourceFieldText(Row, u"rtf"));
  } catch (...) {
    // Manual locks need this on the way out of an exception. Without it the resource would stay
    // locked for good.
    UnLock();
    throw;
  }
  UnLock();
}

void TkvTextResource::AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                               TkvElementPainter* Painter) {
  if (MediaData) return;
  Lock();
  try {
    TkvDataSet* Row = ResourceRowSet(Dest, 1);
    TkvShowResource::AssignTo(Dest, MediaData, DB, Painter);
    // RTF() gives back refused source text as it was read, so a document this program could not
    // parse is saved without loss. Its own Lock nests in the one held here.
    Row->AddField(u"rtf", dtRTF)->SetAsString(RTF());
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

// ---------------------------------------------------------------------------------------------
// Text access
// ---------------------------------------------------------------------------------------------

String TkvTextResource::Text() {
  Lock();
  String Result = FSharedData->TextData()->Text();
  UnLock();
  return Result;
}

String TkvTextResource::PlainText() {
  Lock();
  String Result = FSharedData->TextData()->TextPlain();
  UnLock();
  return Result;
}

// To be called under the lock after any change of the document from outside the input manager. The
// kept refused RTF no longer describes the text and is dropped, and the layout belongs to the old
// content.
void TkvTextResource::TextReplaced() {
  FHasRefusedRTF = false;
  FRefusedRTF.clear();
  FSharedData->TextFormatter()->InvalidateFormatting();
}

void TkvTextResource::SetPlainText(const String& Value) {
  Lock();
  // Equal text returns early. SetText would otherwise replace the document for nothing and cause a
  // layout and a render.
  if (FSharedData->TextData()->TextPlain() == Value) {
    UnLock();
    return;
  }
  FSharedData->TextData()->SetText(Value);
  TextReplaced();
  UnLock();
  // Called after the unlock, because it notifies the run-time data, and what hangs on that may
  // want locks of its own.
  InvalidateTexture(true);
}

String TkvTextResource::RTF() {
  Lock();
  // While refused RTF is kept, the document is just an empty stand-by paragraph, so the kept
  // string is the true content.
  String Result = FHasRefusedRTF ? FRefusedRTF : FSharedData->TextData()->RTF();
  UnLock();
  return Result;
}

// Parses straight into the live document. A parser that returns false and one that raises are
// treated alike: the document is emptied and the source string kept.
void TkvTextResource::SetRTF(const String& Value) {
  Lock();
  TaeTextData* Doc = FSharedData->TextData();
  bool Refused = false;
  try {
    TaeRTFParser Parser;
    Refused = !Parser.RTFToTextData(Value, Doc, nullptr, nullptr);
  } catch (const std::exception&) {
    Refused = true;
  }
  // Must come before the refused text is stored, since it clears those same two fields.
  TextReplaced();
  if (Refused) {
    // Kept as it was read, so that saving the package does not lose it.
    Doc->Clear();
    // Leaves one empty paragraph at level 0, the state the constructor also sets up, in place of
    // whatever the parser had built before it failed.
    Doc->NewParagraph(-1, paNew)->ParagraphAttributes().SetListLevel(0);
    FRefusedRTF = Value;
    FHasRefusedRTF = true;
  }
  UnLock();
  InvalidateTexture(true);
}

void TkvTextResource::SetTextFromTextData(const TaeTextData& TextData) {
  Lock();
  FSharedData->TextData()->Assign(TextData, false);
  TextReplaced();
  UnLock();
  InvalidateTexture(true);
}

// Swaps the document and hands the old one to the caller. The texture is not marked stale here, so
// a caller that wants a redraw has to ask for it.
std::unique_ptr<TaeTextData> TkvTextResource::ReplaceTextData(std::unique_ptr<TaeTextData> NewTextData) {
  Lock();
  TaeTextData* Doc = NewTextData.get();
  std::unique_ptr<TaeTextData> Old = FSharedData->ExchangeTextData(std::move(NewTextData));
  // The input manager is pointed at the new document before the old one leaves, as the caller may
  // free the old one at any time.
  FInputManager->SetTextDataLow(Doc);
  TextReplaced();
  UnLock();
  return Old;
}

void TkvTextResource::RTFSongToResource(const TaeRTFSong& RTFSong, int32_t SlideIndex) {
  Lock();
  try {
    TaeTextData* Doc = FSharedData->TextData();
    std::unique_ptr<TaeRawParagraph> Prior;
    // The last paragraph is cloned before the song overwrites the document. If the slide turns out
    // to have no text, its attributes and last run format the empty paragraph that takes its
    // place.
    if (Doc->ParagraphCount() > 0) Prior = Doc->Paragraphs(Doc->ParagraphCount() - 1)->Clone();
    RTFSong.SlideToTextData(SlideIndex, *Doc);
    if (Doc->ParagraphCount() == 0) {
      if (Prior)
        Doc->NewParagraph(0, paNew, &Prior->ParagraphAttributes(), Prior->GetLastRunAttribute());
      else
        Doc->NewParagraph(0, paNew);
    }
    TextReplaced();
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  // The new paragraphs come without their hidden flags worked out, so these are set before the
  // text is drawn.
  UpdateHiddenText();
  InvalidateTexture(true);
}

void TkvTextResource::ResourceToRTFSong(TaeRTFSong& RTFSong) {
  Lock();
  try {
    // Adds this text to what the song already holds. The document here is read and not changed.
    RTFSong.AppendTextData(*FSharedData->TextData());
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

bool TkvTextResource::IsEmptyText() {
  Lock();
  const bool Result = FSharedData->TextData()->IsEmptyText();
  UnLock();
  return Result;
}

void TkvTextResource::GetTextAttributesAsDefaults(TaeTextAttributes& TextAttributes,
                                                  TaeParagraphAttributes& ParagraphAttributes) {
  Lock();
  try {
    // The first paragraph and its first run speak for the whole text. Other formatting further
    // down is not looked at.
    TaeRawParagraph* P = FSharedData->TextData()->Paragraphs(0);
    TextAttributes.Assign(*P->GetFirstRunAttribute());
    ParagraphAttributes.Assign(P->ParagraphAttributes());
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

// ---------------------------------------------------------------------------------------------
// Invalidation, hint, focus
// ---------------------------------------------------------------------------------------------

bool TkvTextResource::KeyPending() const { return InEditMode() && FFocused && IsKeyDownPending(); }

// Marks the picture stale under the lock and tells the run-time data after it. With DimsChanged
// the listeners learn that the size may differ too, without it that a redraw is enough.
void TkvTextResource::InvalidateTexture(bool DimsChanged) {
  Lock();
  SetPrepared(false);
  TkvTextResourceData* Data = FResourceData;
  if (Data) Data->FTextureValid = false;
  UnLock();
  // The marks above are set in any case, just the notice is left out. With more key presses
  // waiting, the last one brings the notice, so fast typing does not cause a render for each
  // character. NormalizeTextSizes likewise keeps its many changes quiet.
  if (Data == nullptr || KeyPending() || FNormalizingText.load()) return;
  if (DimsChanged)
    Data->DimsChanged();
  else
    Data->Invalidate();
}

void TkvTextResource::InvalidateFormatting() {
  Lock();
  FSharedData->TextFormatter()->InvalidateFormatting();
  UnLock();
  InvalidateTexture(true);
}

void TkvTextResource::SetHintText(const String& Value) {
  // Setting the same hint again must not cost a render.
  if (Value == FHintText) return;
  FHintText = Value;
  InvalidateTexture(true);
}

bool TkvTextResource::InEditMode() const {
  TkvShowControllerBase* C = ShowController();
  // A resource without a controller counts as not being edited.
  return C != nullptr && C->DisplayMode() == dmEdit;
}

// The hint stands in for an empty text while editing, until the text gets the focus. Elements of
// type etShape show none. A document with no paragraph or one empty paragraph counts as empty; two
// empty paragraphs do not, as somebody typed a line break.
bool TkvTextResource::UsingHint() {
  Lock();
  bool Result = false;
  if (InEditMode() && !FFocused && !FHintText.empty()) {
    TkvSlideElement* E = Element();
    if (E == nullptr || E->ElementType() != etShape) {
      TaeTextData* Doc = FSharedData->TextData();
      Result = Doc->ParagraphCount() == 0 || (Doc->ParagraphCount() == 1 && Doc->Paragraphs(0)->EmptyParagraph());
    }
  }
  UnLock();
  return Result;
}

bool TkvTextResource::WantTextClipping() {
  TkvSlideElement* E = Element();
  if (E == nullptr) return false;
  // The element is asked with its slide locked too, since the answer comes from the element and
  // not from the text.
  LockWithSlide();
  const bool Result = E->WantTextClipping();
  UnLockWithSlide();
  return Result;
}

void TkvTextResource::SetPaintSoftCaret(bool Value) {
  if (Value == FSoftCaret) return;
  FSoftCaret = Value;
  InvalidateTexture(false);
}

void TkvTextResource::SetDPIHelper(const Ref<IkvDPIHelper>& Value) {
  Lock();
  // Compares the DPI values and not the objects: a new helper with the same DPI leaves the picture
  // good. When one of the two is null there is nothing to compare and no redraw is asked for.
  const bool Differs = FDPIHelper && Value && FDPIHelper->GetDPI() != Value->GetDPI();
  FDPIHelper = Value;
  // Resource, input manager and shared data must use the same helper. Otherwise caret positions
  // would be measured at another DPI than the layout they point into.
  FInputManager->SetDPIHelper(Value);
  FSharedData->SetDPIHelper(Value);
  UnLock();
  if (Differs) InvalidateTexture(true);
}

void TkvTextResource::SetTextRenderCache(TaeRenderBitmapCache* Value) {
  FTextRenderCache = Value;
  // Reaches a rasteriser that already exists. One made later picks up FTextRenderCache in
  // TextRenderAgg.
  if (TkvTextResourceData* Data = FResourceData) Data->SetTextRenderCache(Value);
}

// Runs when the document makes a default paragraph. It gets the style that belongs to its list
// level and the scale the rest of the text has now, so in a text shrunk to 0.8 the new line does
// not appear at full size.
void TkvTextResource::NewDefaultParagraph(TaeRawParagraph& Paragraph) {
  TkvSlideElement* E = Element();
  if (E == nullptr) return;
  Lock();
  const int32_t Style = E->ResolveTemplateStyle(Paragraph.ParagraphAttributes().ListLevel(), 0, 0);
  Paragraph.SetTemplateStyleNo(Style);
  Paragraph.SetScaleFactor(FLastScaleFactor);
  UnLock();
  InvalidateTextStyles();
}

// ---------------------------------------------------------------------------------------------
// Hidden text and auto-size
// ---------------------------------------------------------------------------------------------

bool TkvTextResource::UpdateHiddenText() {
  // Works out which paragraphs are hidden and moves the visible reference paragraphs to the front
  // or the end. Returns whether a hidden flag changed, and callers then lay the text out again.
  TkvSlideElement* E = Element();
  if (E == nullptr) return false;
  Lock();
  bool Changed = false;
  try {
    TkvPresentation* P = E->Presentation();
    const bool OnlyShowReference = AsBool(GlobalStyleValue(P, u"P", u"Scripture_Attributes", u"Only_Show_Reference"));
    const bool ShowReference = AsBool(GlobalStyleValue(P, u"P", u"Scripture_Attributes", u"Show_Reference"));
    TkvShowControllerBase* C = ShowController();
    const bool FoldBack = C != nullptr && C->DisplayType() == dtFoldBack;
    const bool Editing = InEditMode();
    TaeTextData* Doc = FSharedData->TextData();
    bool ReferenceSeen = false;
    for (int32_t I = 0; I < Doc->ParagraphCount(); ++I) {
      TaeRawParagraph* Para = Doc->Paragraphs(I);
      TaeParagraphAttributes& PA = Para->ParagraphAttributes();
      // The style is resolved through the element, because the number stored in the paragraph may
      // stand for another one at this list level.
      const int32_t S = E->ResolveTemplateStyle(PA.ListLevel(), PA.TemplateStyle(), PA.TemplateStyle());
      bool Hidden;
      if (S == 201) {
        Hidden = FoldBack ? false : Para->WYSIWYGHidden();
        // Needs both settings. With "only reference" on but "show reference" off this paragraph
        // stays, since the reference is hidden below and the slide would otherwise be empty. In
        // edit mode neither setting hides anything, so all of the text can be reached.
        if (!Editing) Hidden = Hidden || (OnlyShowReference && ShowReference);
      } else if (S == 202) {
        Hidden = FoldBack ? false : Para->WYSIWYGHidden();
        if (!Editing) Hidden = Hidden || !ShowReference;
        ReferenceSeen = true;
      } else {
        // Other styles follow the Hidden property of the style alone, in each display mode and
        // while editing too.
        Hidden = StyleHidden(E, S);
      }
      if (Para->WYSIWYGHidden() != Hidden) {
        Para->SetWYSIWYGHidden(Hidden);
        Changed = true;
      }
      // The engine's runs carry no hidden flag of their own: a hidden style hides whole
      // paragraphs.
    }
    if (ReferenceSeen) {
      const int32_t Location = AsInt(GlobalStyleValue(P, u"P", u"Scripture_Attributes", u"Reference_Location"));
      // Just visible references are moved. Hidden ones keep their place, where they do not show
      // anyway.
      auto IsVisibleReference = [&](TaeRawParagraph* Para) {
        TaeParagraphAttributes& PA = Para->ParagraphAttributes();
        return !Para->WYSIWYGHidden() &&
               E->ResolveTemplateStyle(PA.ListLevel(), PA.TemplateStyle(), PA.TemplateStyle()) == 202;
      };
      std::vector<std::unique_ptr<TaeRawParagraph>> Moved;
      for (int32_t I = 0; I < Doc->ParagraphCount();) {
        TaeRawParagraph* Para = Doc->Paragraphs(I);
        if (IsVisibleReference(Para)) {
          Moved.push_back(Para->Clone());
          Moved.back()->SetWYSIWYGHidden(Para->WYSIWYGHidden());
          // The index is not advanced after a delete, as the next paragraph has slid into this
          // position. Cloning comes first because the delete ends the original.
          Doc->DeleteParagraph(I);
        } else {
          ++I;
        }
      }
      // Puts them back in their order: after the rest, or in front of it with location 0.
      int32_t At = Location != 0 ? Doc->ParagraphCount() : 0;
      // Counting At up keeps their order. From A, R1, B, R2 the loop above leaves A, B; location 0
      // then gives R1, R2, A, B, and any other value gives A, B, R1, R2.
      for (auto& Para : Moved) Doc->InsertParagraph(At++, std::move(Para));
    }
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  return Changed;
}

// The scale of the first paragraph is taken for the whole text, since ReScale treats all of it
// alike. An empty document answers with the factor last set, which NewDefaultParagraph also gives
// to the next paragraph.
float TkvTextResource::AutoSizeScaleFactor() {
  Lock();
  TaeTextData* Doc = FSharedData->TextData();
  const float Result =
      Doc->ParagraphCount() == 0 ? FLastScaleFactor : Doc->Paragraphs(0)->ParagraphAttributes().ScaleFactor();
  UnLock();
  return Result;
}

void TkvTextResource::ReScale(float ScaleAdjustment) {
  TkvSlideElement* E = Element();
  Lock();
  TkvFormatElementTargetDims Dims;
  if (E != nullptr) Dims = GetFormatTargetDims(E);
  FSharedData->TextData()->ReScale(ScaleAdjustment);
  // Read back from the document and not computed from the argument, so FLastScaleFactor matches
  // what the paragraphs really carry.
  const float Now = AutoSizeScaleFactor();
  if (Now != FLastScaleFactor) {
    FLastScaleFactor = Now;
    if (E != nullptr) {
      // The dims are asked for again now that the scale differs. The kept copy and the formatter's
      // get the same value, so neither looks out of date beside the other.
      Dims = GetFormatTargetDims(E);
      FSharedData->FFormatDims = Dims;
      FSharedData->TextFormatter()->ReplaceTargetDimsLow(Dims);
    }
  }
  UnLock();
}

void TkvTextResource::UnScale() {
  Lock();
  FSharedData->TextData()->UnScale();
  // Kept in step with the document, so that paragraphs added afterwards are not scaled either.
  FLastScaleFactor = 1.0f;
  UnLock();
}

// Gives the area for the text in target units, with the margins reported but not yet taken off the
// size. GetFormatTargetDims takes them off; the size fit in NormalizeTextSizes uses this form.
TkvFormatElementTargetDims TkvTextResource::GetFormatTargetDimsNoMargins(TkvSlideElement* AElement) {
  TkvFormatElementTargetDims R;
  TRectF Margin, MarginScaled, Push;
  AElement->GetMarginDetails(Margin, MarginScaled, Push);
  // The push is extra room on each side. It is added to the scaled margins for the polygon and
  // taken off the size further down.
  MarginScaled = TRectF(MarginScaled.Left + Push.Left, MarginScaled.Top + Push.Top, MarginScaled.Right + Push.Right,
                        MarginScaled.Bottom + Push.Bottom);
  R.Margin = Margin;
  R.MarginScaled = MarginScaled;
  R.MarginPush = Push;
  const TkvVectorRectF D = AElement->Dims();
  TPointF Size(D.Width, D.Height);
  if (TkvSlide* S = AElement->Slide()) Size = S->ElementToTargetVal(Size);
  // The size is already in target units here. A width of 500 with pushes of 20 and 30 leaves 450,
  // and GetFormatTargetDims then takes off the margins, say 40, which leaves 410.
  Size.X -= Push.Left + Push.Right;
  Size.Y -= Push.Top + Push.Bottom;
  R.Size = TSizeF(Size.X, Size.Y);
  if (AElement->WantTextPolygonWrapping()) {
    TkvElementPainter* F = AElement->ForegroundPainter();
    R.PolygonWrap = AElement->GetPolygonWrappingBlendedRotation(F ? F->Rotation() : 0);
  }
  // Without a polygon this field has no use and stays at top. With one, the polygon itself gets
  // the margins, and the vertical alignment is handed to the formatter through the field.
  if (!R.PolygonWrap) {
    R.VAlignPoly = fvaTop;
  } else {
    R.PolygonWrap->SetMargins(MarginScaled);
    switch (int32_t(AElement->VertTextAlignment())) {
      case 1: R.VAlignPoly = fvaCenter; break;
      case 2: R.VAlignPoly = fvaBottom; break;
      default: R.VAlignPoly = fvaTop; break;
    }
  }
  return R;
}

TkvFormatElementTargetDims TkvTextResource::GetFormatTargetDims(TkvSlideElement* AElement) {
  TkvFormatElementTargetDims R = GetFormatTargetDimsNoMargins(AElement);
  R.Size.cx -= AElement->MarginXScaled();
  R.Size.cy -= AElement->MarginYScaled();
  return R;
}

// ---------------------------------------------------------------------------------------------
// Tokens
// ---------------------------------------------------------------------------------------------

namespace {

// A text outside a presentation has no token set, so the token methods below answer false for it.
TkvTokenData* TokenDataOf(TkvSlideElement* E) {
  TkvPresentation* P = E != nullptr ? E->Presentation() : nullptr;
  return P != nullptr ? P->TokenData() : nullptr;
}

// The set's lock before the resource's: the slide's prepare holds the set while it parses and
// merges every text, so a merge from elsewhere must not hold the text first.
class TTokenTextLock {
 public:
  TTokenTextLock(TkvTokenData* Tokens, TkvTextResource* Resource) : FTokens(Tokens), FResource(Resource) {
    FTokens->Lock();
    // When a constructor raises, its destructor does not run. The set's lock therefore has to be
    // given back by hand if the text cannot be locked.
    try {
      FResource->Lock();
    } catch (...) {
      FTokens->UnLock();
      throw;
    }
  }
  ~TTokenTextLock() {
    FResource->UnLock();
    FTokens->UnLock();
  }
  TTokenTextLock(const TTokenTextLock&) = delete;
  TTokenTextLock& operator=(const TTokenTextLock&) = delete;

 private:
  TkvTokenData* FTokens;
  TkvTextResource* FResource;
};

}  // namespace

bool TkvTextResource::ParseTokens() {
  TkvTokenData* Tokens = TokenDataOf(Element());
  if (Tokens == nullptr) return false;
  TTokenTextLock L(Tokens, this);
  const bool Stale = Tokens->LoadFromTextData(UID(), FSharedData->TextData(), nullptr);
  // Set whatever the answer was. UnPrepare clears it again, so the tokens are read anew after the
  // text was put away.
  FTokensInited = true;
  return Stale;
}

bool TkvTextResource::MergeTokens() {
  TkvTokenData* Tokens = TokenDataOf(Element());
  if (Tokens == nullptr) return false;
  {
    // The inner scope ends both locks before InvalidateFormatting, which notifies the run-time
    // data.
    TTokenTextLock L(Tokens, this);
    // Nothing was replaced, so layout and texture are still right and are kept.
    if (!Tokens->MergeTokenTextData(UID(), *FSharedData->TextData())) return false;
    SetPrepared(false);
    if (TkvTextResourceData* Data = FResourceData) Data->FTextureValid = false;
  }
  InvalidateFormatting();
  return true;
}

bool TkvTextResource::WantTokenAnimation() {
  TkvTokenData* Tokens = TokenDataOf(Element());
  return Tokens != nullptr && Tokens->WantAnimation(UID());
}

// ---------------------------------------------------------------------------------------------
// Preparation and rasterising
// ---------------------------------------------------------------------------------------------

float TkvTextResource::GetOutputScale(TkvSlideElement* AElement) {
  (void)AElement;
  // Picks the smaller of the two ratios so that the whole target fits the output. An output of
  // 1920 x 1200 for a target of 1280 x 720 gives 1.67 by height and 1.5 by width, so the scale is
  // 1.5.
  TkvShowControllerBase* C = ShowController();
  if (C == nullptr) return 1.0f;
  const TRect R = C->OutputSize();
  const TRect T = C->ActualTargetSize();
  const float TW = float(T.Right - T.Left), TH = float(T.Bottom - T.Top);
  // Guards the division: an empty target area counts as unscaled.
  if (TW <= 0 || TH <= 0) return 1.0f;
  return std::min(float(R.Bottom - R.Top) / TH, float(R.Right - R.Left) / TW);
}

// Tells how far the texture on show is from the scale wanted now, as rendered over wanted.
// Rendered at 1.5 while the output now needs 3 gives 0.5. Before the first render the rendered
// scale is 0 and the answer is 1.
float TkvTextResource::GetPostScale() {
  Lock();
  const float S = GetOutputScale(Element());
  const float R = FSharedData->FRenderedScale;
  UnLock();
  return S != R && S > 0 && R > 0 ? R / S : 1.0f;
}

// Turns a rectangle in texture pixels into one on the screen, also while the texture still has an
// older scale. With a post scale of 0.5, an element at 200 and bounds from 10 with width 100, the
// result starts at 220 and is 200 wide.
TkvVectorRectF TkvTextResource::ContentRectToScreen(const TkvVectorRectF& ScreenDims, const TRectF& Bounds) {
  TkvVectorRectF Result = ScreenDims;
  if (Element() != nullptr) {
    const float Post = GetPostScale();
    Result.Left += Bounds.Left / Post;
    Result.Top += Bounds.Top / Post;
    Result.Width = Bounds.Width() / Post;
    Result.Height = Bounds.Height() / Post;
  }
  return Result;
}

// Gives the visible area in the text's own coordinates, so the rasteriser can skip what would not
// be seen. The area is widened for a shadow and turned against the text's rotation.
TRectF TkvTextResource::GetInternalClip(const TkvVectorRectF& ScreenDims) {
  TRectF R;
  TkvShowControllerBase* C = ShowController();
  if (C != nullptr && C->DisplayMode() == dmThumbs) {
    const TRect O = C->OutputSize();
    R = TRectF(0, 0, float(O.Right - O.Left), float(O.Bottom - O.Top));
  } else if (Ref<IkvContext> Ctx = Context()) {
    if (Ref<IkvContextDims> D = Ctx->GetDims()) R = TRectF(0, 0, D->GetScreenWidth(), D->GetScreenHeight());
  }
  // Moves the origin to the element. A screen of 1920 x 1080 and an element at 300, 200 give a
  // clip from -300, -200 to 1620, 880.
  R.Offset(-ScreenDims.Left, -ScreenDims.Top);
  TkvSlideElement* E = Element();
  if (E == nullptr) return R;
  // Text just off the screen may still throw its shadow onto it. The clip grows on all sides by
  // the shadow's offset and blur radius, whichever way the shadow falls.
  if (E->Shadow()) {
    TPointF V = PolarToPointF(float(E->ShadowAngle()), float(E->ShadowOffset()));
    if (C != nullptr) V = C->ValToScreen(V);
    const float Radius = float(E->EffectRadius(E->ShadowRadius()));
    R.Inflate(std::fabs(V.X) + Radius, std::fabs(V.Y) + Radius);
  }
  const int32_t Angle = 360 - E->TextRotation();
  // Unrotated text gives 360, whose remainder is 0, and skips this. Otherwise the clip's corners
  // are turned back around the element's centre, and their bounding box becomes the clip, which
  // may be larger than needed but does not cut visible text.
  if (Angle % 360 != 0) {
    const TPointF Centre(ScreenDims.Width / 2, ScreenDims.Height / 2);
    const TPointF Corners[4] = {{R.Left, R.Top}, {R.Right, R.Top}, {R.Right, R.Bottom}, {R.Left, R.Bottom}};
    // Starts inside out, so that the first corner sets all four sides.
    TRectF B(1e30f, 1e30f, -1e30f, -1e30f);
    for (const TPointF& P : Corners) {
      const TPointF T = RotatePointF(float(Angle), TPointF(P.X - Centre.X, P.Y - Centre.Y));
      B.Left = std::min(B.Left, T.X + Centre.X);
      B.Top = std::min(B.Top, T.Y + Centre.Y);
      B.Right = std::max(B.Right, T.X + Centre.X);
      B.Bottom = std::max(B.Bottom, T.Y + Centre.Y);
    }
    R = B;
  }
  return R;
}

bool TkvTextResource::RenderWasClipped() {
  // Makes the data when it is missing, so a call to this check can have that effect.
  TkvTextResourceData* Data = ResourceData();
  if (Data == nullptr) return false;
  Lock();
  // An empty rectangle means there is no render to speak of. PrepareText empties it when the
  // clipping mode changes.
  const bool Result = !FSharedData->FLastUnclippedRasterRect.IsEmpty() && FSharedData->FLastRenderWasClipped;
  UnLock();
  return Result;
}

// Gives the document to draw: the real one, or the hint's in its place. The caller holds the lock,
// as the hint document is rebuilt here.
TaeTextData* TkvTextResource::GetRenderTextData() {
  TaeTextData* Doc = FSharedData->TextData();
  if (!FSharedData->FUsingHint) return Doc;
  if (Doc->ParagraphCount() == 1) {
    FHintTextData->Clear();
    TaeRawParagraph* Source = Doc->Paragraphs(0);
    TaeTextAttributes* Run = Source->RunCount() > 0 ? Source->GetFirstRunAttribute() : nullptr;
    // The hint takes paragraph and run attributes from the empty paragraph, so it appears in the
    // format that typed text will have. Run is null when the paragraph has no runs.
    TaeRawParagraph* P = FHintTextData->NewParagraph(-1, paNew, &Source->ParagraphAttributes(), Run);
    P->AppendText(FHintText, Run, false);
    // The copied attributes may already carry a scale. It is removed and the document's factor
    // applied once, so the hint is not shrunk twice.
    FHintTextData->UnScale();
    const float Scale = Doc->GetConsistentScaleFactor();
    if (Scale > 0) FHintTextData->ReScale(Scale);
  } else if (Doc->ParagraphCount() == 0) {
    FHintTextData->SetText(FHintText);
  }
  return FHintTextData.get();
}

TkvVectorRectF TkvTextResource::GetInputCaretDims() {
  // An empty rectangle stands for no caret: either none is placed, or a selection is shown
  // instead.
  if (!FInputManager->CaretValid() || FInputManager->SelectionExists()) return TkvVectorRectF();
  const TPointF P = FInputManager->CaretScreenPos();
  return TkvVectorRectF(P, 4, FInputManager->CaretScreenHeight());
}

TRectF TkvTextResource::GetSoftCaretRect() {
  Lock();
  TPointF P = FInputManager->CaretScreenPos();
  float Bottom = P.Y + FInputManager->CaretScreenHeight();
  const float S = FSharedData->FLastPrepareRequestScale;
  // The caret is given for unscaled text, while the rectangle is drawn into the scaled raster. At
  // scale 1.5 a caret at 33 comes to 49.5, rounds to 50, and the rectangle runs from 48 to 52.
  if (S != 1) {
    P.X = std::round(P.X * S);
    P.Y = std::round(P.Y * S);
    Bottom = std::round(Bottom * S);
  }
  UnLock();
  // Four units wide, centred on the caret.
  return TRectF(P.X - 2, P.Y, P.X + 2, Bottom);
}

// Formats and rasterises one set of inputs and writes the results into the same object.
// PrepareText calls it with the live data under the lock and no thread. The render loop calls it
// with a snapshot of its own and needs no lock for the text.
void TkvTextResource::RenderText(TkvThread* Thread, TkvTextSharedData& Snapshot, TaeTextData& TextData,
                                 TkvTextResourceData* Data) {
  auto Aborted = [Thread] { return Thread != nullptr && Thread->AbortThread(); };
  TaeTextFormatterWin& F = *Snapshot.TextFormatter();
  // The hint is laid out each time, because after a hint render the formatter holds the layout of
  // the real, empty text. When just the dims differ, the cheaper reformat below is used.
  if (!F.Formatted() || Snapshot.FUsingHint) {
    F.Format(TextData, Snapshot.FFormatDims);
    // The new layout knows nothing of the selection. WasFormatted says that the positions noted
    // with the snapshot came from a real layout.
    if (Snapshot.WasFormatted) F.SetSelectionCharsForRenderer(Snapshot.TextPosFirst, Snapshot.TextPosLast);
  } else if (F.FormatDiff(Snapshot.FFormatDims)) {
    F.ReformatDims(Snapshot.FFormatDims);
  }
  if (Aborted() || Data == nullptr) return;
  // Held for the whole render: freeing the data's rasteriser meanwhile only drops its reference.
  const std::shared_ptr<TaeRenderAgg> Rasteriser = Data->TextRenderAgg();
  TaeRenderAgg& R = *Rasteriser;
  R.SetSkipOverflow(Snapshot.FWantTextClipping);
  R.SetLayerTagBackground(Snapshot.FInEditMode);
  R.SetHideSelection(Snapshot.FHideSelection);
  R.SetHighlightTemplateStyle(Snapshot.FHighlightTemplateStyle);
  R.SetScale(Snapshot.FLastPrepareRequestScale);
  if (Aborted()) return;
  const TkvVectorRectF& Screen = Snapshot.FScreenDims;
  // Splits the position into whole pixels and a rest. An element at 100.25 is drawn from 100 with
  // the glyphs shifted by 0.25, and GetPaintRect floors in the same way, so the texture lands on
  // whole pixels and stays sharp.
  const float OriginX = std::floor(Screen.Left), OriginY = std::floor(Screen.Top);
  const TPointF Fraction(Screen.Left - OriginX, Screen.Top - OriginY);
  TBitmapSurface Surface;
  const TPoint Origin = R.RenderFullToBitmap(Surface, Fraction, Snapshot.FPrepReqInternalClip, F, 0);
  // The soft caret (where no native caret is drawn): opaque white, clipped to the raster.
  if (Snapshot.FPaintSoftCaret && !Snapshot.FSoftCaretRect.IsEmpty()) {
    const TRectF& C = Snapshot.FSoftCaretRect;
    // Caret and text share the fractional shift, and the raster begins at Origin. Both ends are
    // limited to the surface, so a caret wholly outside gives an empty range and the loops write
    // nothing.
    const int32_t X0 = std::max(0, int32_t(std::floor(C.Left + Fraction.X)) - Origin.X);
    const int32_t X1 = std::min(Surface.Width(), int32_t(std::ceil(C.Right + Fraction.X)) - Origin.X);
    const int32_t Y0 = std::max(0, int32_t(std::floor(C.Top + Fraction.Y)) - Origin.Y);
    const int32_t Y1 = std::min(Surface.Height(), int32_t(std::ceil(C.Bottom + Fraction.Y)) - Origin.Y);
    for (int32_t Y = Y0; Y < Y1; ++Y) {
      auto* Row = reinterpret_cast<uint32_t*>(Surface.Scanline(Y));
      for (int32_t X = X0; X < X1; ++X) Row[X] = 0xFFFFFFFF;
    }
  }
  // From here on the results are recorded, with the scale and clip they belong to, since the live
  // request may already be different when a thread result is taken in.
  Snapshot.FRenderedScale = Snapshot.FLastPrepareRequestScale;
  Snapshot.FRenderedInternalClip = Snapshot.FPrepReqInternalClip;
  Snapshot.FLastUnclippedRasterRect = R.LastRenderFullToBitmapUnclipped();
  Snapshot.FLastRenderWasClipped = R.LastRenderFullToBitmapContentWasClipped();
  Snapshot.FLastRenderRasterRect = TRect(Origin.X, Origin.Y, Origin.X + Surface.Width(), Origin.Y + Surface.Height());
  Snapshot.FLastVisibleLineCount = F.VisibleLineCount();
  TRectF Bounds = R.LastRenderLayoutBoundsAllItems();
  // The bounds come relative to the bitmap. Adding its origin puts them in the same coordinates as
  // the raster rectangle, which ContentRectToScreen expects.
  Bounds.Offset(float(Origin.X), float(Origin.Y));
  Snapshot.FLastTextFormatBounds = Bounds;
  // Width and height are kept in unscaled units: bounds 300 pixels wide at scale 1.5 are stored as
  // 200. A scale of 0 would divide by zero and counts as 1.
  const float Scale = Snapshot.FRenderedScale > 0 ? Snapshot.FRenderedScale : 1.0f;
  Snapshot.FWidth = Bounds.Width() / Scale;
  Snapshot.FHeight = Bounds.Height() / Scale;
  Snapshot.FLastElementDims = Snapshot.FElementDims;
  Snapshot.FLastScreenDims = Snapshot.FScreenDims;
  Snapshot.FFractionalDimOffset = Fraction;
  // The old texture is let go first, so without a renderer or context the result has none, and not
  // one that shows earlier text.
  Snapshot.FTexture = nullptr;
  if (TkvShowControllerBase* C = ShowController())
    if (TkvPresentationsRendererBase* Renderer = C->Renderer())
      if (Ref<IkvContext> Ctx = Renderer->FContext)
        Snapshot.FTexture = Ctx->CreateTexture(&Surface, {rtTexture}, nullptr);
  if (!Snapshot.FTextureScrollData && Snapshot.FTextScrollData)
    Snapshot.FTextureScrollData = Snapshot.FTextScrollData->Clone();
  if (Snapshot.FTextScrollData && Snapshot.FTextureScrollData) {
    // The changed flag moves over once, at the moment a texture with the new text exists.
    // Scrolling thus learns of the change together with the picture.
    if (Snapshot.FTextScrollData->TextChanged()) {
      Snapshot.FTextureScrollData->SetTextChanged(true);
      Snapshot.FTextScrollData->SetTextChanged(false);
    }
    Snapshot.FTextureScrollData->SetTextScrolling(F.ActualTextScrolling());
  }
}

// Hands the picture and its dims to the run-time data, which is what gets painted. The reference
// here is then dropped so the texture does not live on in two places.
void TkvTextResource::PublishResult(TkvTextSharedData& Source, TkvTextResourceData* Data) {
  Data->SetTexture(Source.FTexture);
  Data->SetWidth(int32_t(std::nearbyint(Source.FWidth)));
  Data->SetHeight(int32_t(std::nearbyint(Source.FHeight)));
  Data->FElementDims = Source.FLastElementDims;
  Data->FScreenDims = Source.FLastScreenDims;
  Source.FTexture = nullptr;
}

// Takes in a parked result, if there is one. Called under the lock, after PrepareText has written
// the new inputs, because the result is compared with them.
void TkvTextResource::TakeThreadResult(bool Force, std::unique_ptr<TkvTextSharedData>& Result,
                                       TkvTextResourceData* Data) {
  if (!Result) return;
  if (Force || !Result->SameInputs(*FSharedData)) {
    // The newer texture shows while another render follows.
    FSharedData->CopyOutputs(*Result);
  } else {
    // Comes before Take, which frees the old document and formatter. The input manager would
    // otherwise be left pointing at freed objects.
    FInputManager->Attach(Result->TextData(), Result->TextFormatter(), true);
    FSharedData->Take(*Result);
    // The result matches the current inputs, so it is the wanted picture and no further render is
    // needed.
    Data->FTextureValid = true;
    SetPrepared(true);
    ++Data->FRevision;
  }
  PublishResult(*FSharedData, Data);
}

// Returns true when the picture is up to date on return, and false when a render thread was asked
// and the older texture stays on show meanwhile.
bool TkvTextResource::PrepareText(TkvSlideElement* AElement) {
  TkvTextResourceData* Data = FResourceData;
  if (AElement == nullptr || Data == nullptr) return true;
  // 1. A parked thread result is taken here.
  std::unique_ptr<TkvTextSharedData> ThreadResult;
  bool WasWaiting;
  {
    // The render thread parks its result under this lock. Taking it, stopping the timer and
    // clearing the update flag together means that a notice for this result is not sent any more.
    std::lock_guard<TkvCriticalSection> L(*FRenderLock);
    ThreadResult = std::move(FThreadSharedDataOut);
    FThreadTimer->SetEnabled(false);
    Data->FWantUpdate = false;
    Data->RemoveResFlags({cfInvalidate});
    WasWaiting = FWaitingOnThread;
  }
  const bool Hint = UsingHint();
  TkvShowControllerBase* C = ShowController();
  // The element is read under its controller's lock: on the prepare thread this runs with the
  // lock given up, while the render thread may change the element meanwhile (a message layer
  // shows or hides its text on every paint).
  bool WantClip = false;
  float Scale = 1.0f;
  TkvPresentationDisplayMode Mode = dmEdit;
  TkvFormatElementTargetDims Dims{};
  TkvVectorRectF ElementDims{}, ScreenDims{};
  bool ThemeEdit = false;
  {
    TkvShowControllerLock ControllerLock(C);
    WantClip = AElement->WantTextClipping() || Hint;
    Scale = GetOutputScale(AElement);
    Mode = C ? C->DisplayMode() : dmEdit;
    Dims = GetFormatTargetDims(AElement);
    ElementDims = AElement->Dims();
    ScreenDims = AElement->ScreenDims();
    TkvPresentation* Pres = Presentation();
    ThemeEdit = AElement->IsThemeType() && Pres != nullptr && Pres->IsThemeEdit();
  }
  // Worked out after the controller's lock is given up, from the screen dims copied under it.
  TRectF InternalClip = GetInternalClip(ScreenDims);

  Lock();
  const TaeTextScrollType Scrolling =
      FSharedData->FTextScrollData ? FSharedData->FTextScrollData->TextScrolling() : tstNone;
  if (Scrolling == tstScrolling || Scrolling == tstScrollIfNeeded)
    InternalClip.Inflate(ScrollingClipGrowth, ScrollingClipGrowth);
  // A thread is used when an older texture can be shown in the meantime, the clipping mode is
  // unchanged and the controller is in edit, live or fold-back mode. If the layout exists and the
  // scale is the same, just drawing is left, and that is done here at once.
  const bool ThreadAllowed =
      Data->Texture() != nullptr && WantClip == FSharedData->FWantTextClipping &&
      !(FSharedData->TextFormatter()->Formatted() && Scale == FSharedData->FLastPrepareRequestScale) && C != nullptr &&
      (Mode == dmEdit || Mode == dmLive || Mode == dmFoldBack);
  // The selection shows while the text has the focus. It also shows while the spelling dialog
  // runs, as the dialog marks its word by selecting it.
  FSharedData->FHideSelection = !(FFocused || FSpellCheckingDialog);
  FSharedData->FInEditMode = InEditMode();
  FSharedData->TextFormatter()->SetTagFormatting(FSharedData->FInEditMode);
  // While a theme is edited, the text style under the caret is highlighted.
  {
    FHighlightCaretTemplateStyle = ThemeEdit;
    const int32_t Highlight = !Hint && FHighlightCaretTemplateStyle && FInputManager->CaretValid()
                                  ? FInputManager->CaretTextAttributes().TemplateStyle()
                                  : -1;
    // The highlight is part of the texture, so another style under the caret means another render,
    // although text and size are the same.
    if (Highlight != FSharedData->FHighlightTemplateStyle) {
      FSharedData->FHighlightTemplateStyle = Highlight;
      Data->FTextureValid = false;
    }
  }
  // Compares the request with the last one, so it must come before the fields below are
  // overwritten. A new position alone matters if the last picture was clipped, because parts that
  // were cut off may now be visible.
  bool NeedRender = !(Prepared() && Dims == FSharedData->FFormatDims &&
                      Scale == FSharedData->FLastPrepareRequestScale && WantClip == FSharedData->FWantTextClipping &&
                      !(RenderWasClipped() && (ScreenDims.Left != FSharedData->FScreenDims.Left ||
                                               ScreenDims.Top != FSharedData->FScreenDims.Top)));
  FSharedData->FFormatDims = Dims;
  FSharedData->FElementDims = ElementDims;
  FSharedData->FScreenDims = ScreenDims;
  FSharedData->FPrepReqInternalClip = InternalClip;
  if (WantClip != FSharedData->FWantTextClipping) {
    FSharedData->FWantTextClipping = WantClip;
    // The old rectangle belongs to the other clipping mode. Emptied, it makes RenderWasClipped
    // answer false until the next render fills it.
    FSharedData->FLastUnclippedRasterRect = TRectF();
  }
  // With a render due anyway, the parked picture is just shown for now. Otherwise it may become
  // the final one, and that is why the texture flag is read after this call.
  TakeThreadResult(NeedRender, ThreadResult, Data);
  NeedRender = NeedRender || !Data->FTextureValid;
  if (!NeedRender) {
    // The element may have moved without needing a render, and the texture then moves with it. If
    // a thread was still at work, the texture may belong to an earlier layout and keeps the dims
    // it was made with.
    if (!WasWaiting) {
      FSharedData->FLastElementDims = FSharedData->FElementDims;
      FSharedData->FLastScreenDims = FSharedData->FScreenDims;
      Data->FElementDims = FSharedData->FElementDims;
      Data->FScreenDims = FSharedData->FScreenDims;
    }
    UnLock();
    return true;
  }
  // Set before the soft caret is worked out, as GetSoftCaretRect scales by this value.
  FSharedData->FLastPrepareRequestScale = Scale;
  if (FSoftCaret && FFocused) {
    FSharedData->FPaintSoftCaret = true;
    FSharedData->FSoftCaretRect = GetSoftCaretRect();
  } else {
    FSharedData->FPaintSoftCaret = false;
    FSharedData->FSoftCaretRect = TRectF();
  }
  FSharedData->FUsingHint = Hint;
  UnLock();

  // The render on this thread. The render thread is closed first, so that it does not go on
  // working on older inputs. This happens with the lock given up, since the join must not wait for
  // a thread that in turn wants the lock.
  if (Hint || !ThreadAllowed) {
    CloseThreadRenderer();
    Lock();
    try {
      TaeTextData* TextData = GetRenderTextData();
      if (Hint) {
        // The hint is measured with a formatter of its own, so the live one keeps its layout and
        // settings.
        if (!FTransHintFormatter)
          FTransHintFormatter = std::make_unique<TaeTextFormatterWin>(FSharedData->TextFormatter()->DPIHelper());
        int32_t MinSize = 0, MaxSize = 0;
        TextData->GetFontSizeIntMinMax(MinSize, MaxSize);
        if (MaxSize > HintSmallestSize) {
          const float Fit = FTransHintFormatter->CalcOptimalFillFontScale(*TextData, float(MaxSize), HintSmallestSize,
                                                                          FSharedData->FFormatDims, false);
          // The hint is made smaller to fit its box but not larger. A fit of 1.4 is ignored, one
          // of 0.6 is applied.
          if (Fit < 1) TextData->ReScale(Fit);
        }
      }
      // No thread is passed, so this render runs to its end and cannot be aborted.
      RenderText(nullptr, *FSharedData, *TextData, Data);
      PublishResult(*FSharedData, Data);
      SetPrepared(true);
      Data->FTextureValid = true;
      ++Data->FRevision;
      // The caret is placed in the real (empty) text, not in the hint.
      if (Hint) FSharedData->TextFormatter()->Format(*FSharedData->TextData(), FSharedData->FFormatDims);
      // Read after the format above, since the caret's position comes from the layout.
      FSharedData->FInputCaretDims = GetInputCaretDims();
    } catch (...) {
      UnLock();
      throw;
    }
    UnLock();
    return true;
  }
  RequestThreadRender();
  Lock();
  // Counts as prepared while the thread works. When its result is parked, FWantUpdate makes the
  // run-time data answer unprepared, and that brings the next PrepareText.
  SetPrepared(true);
  UnLock();
  return false;
}

// ---------------------------------------------------------------------------------------------
// The text renderer thread
// ---------------------------------------------------------------------------------------------

void TkvTextResource::RequestThreadRender() {
  // A copy of the inputs, so that editing can go on while the thread draws. The document is copied
  // with its spelling marks, which have to appear in the picture too.
  auto Snapshot = std::make_unique<TkvTextSharedData>(this);
  Lock();
  Snapshot->Assign(*FSharedData, true);
  Snapshot->WasFormatted = FSharedData->TextFormatter()->Formatted();
  // The snapshot's formatter is not laid out: the live one's selection travels with it.
  FSharedData->TextFormatter()->GetSelectionCharsForRenderer(Snapshot->TextPosFirst, Snapshot->TextPosLast);
  Snapshot->FInputCaretDims = GetInputCaretDims();
  UnLock();
  TThreadPtr<TkvThreadMsg> Ended;
  {
    std::lock_guard<TkvCriticalSection> L(*FRenderLock);
    // Replaces a snapshot the thread has not picked up yet. After several quick changes the thread
    // draws the latest text and skips those in between.
    FThreadSharedDataIn = std::move(Snapshot);
    FWaitingOnThread = true;
    if (!FThreadRunning) {
      // A thread that ended by itself is joined outside the lock (it needs none to finish).
      Ended = std::move(FThreadRenderer);
      FThreadRenderer = TThread::Create<TkvThreadMsg>();
      FThreadRenderer->SetName(u"ThreadTextRenderer");
      FThreadRunning = true;
      // The thread is given its own pointer to compare with FThreadRenderer. When the two differ,
      // it was closed or replaced and must leave the shared state alone.
      TkvThreadMsg* Thread = FThreadRenderer.get();
      Thread->RunNoWait([this, Thread] { ThreadRenderLoop(Thread); });
    }
  }
  // Joins the former thread now that the render lock is free, since that thread takes the lock on
  // its way out.
  Ended.reset();
}

void TkvTextResource::ThreadRenderLoop(TkvThreadMsg* Thread) {
  std::unique_ptr<TkvTextSharedData> Snapshot;
  for (;;) {
    {
      std::lock_guard<TkvCriticalSection> L(*FRenderLock);
      // Both ways of being told to stop are tested under the lock: the thread object was moved out
      // by CloseThreadRenderer, or the thread was asked to abort.
      if (FThreadRenderer.get() != Thread || Thread->AbortThread()) break;
      Snapshot = std::move(FThreadSharedDataIn);
      if (!Snapshot) break;
      FThreadDone->ResetEvent();
    }
    try {
      // Drawn without the render lock, so requests can be placed during the render. The snapshot
      // belongs to this thread alone at this time.
      RenderText(Thread, *Snapshot, *Snapshot->TextData(), FResourceData);
    } catch (const std::exception&) {
      // A failed render leaves the old texture shown; the next change renders again.
      Snapshot.reset();
    }
    std::lock_guard<TkvCriticalSection> L(*FRenderLock);
    if (!Snapshot || FThreadRenderer.get() != Thread || Thread->AbortThread()) {
      // Discarded; a thread that was closed meanwhile is signalled done by its closer.
      Snapshot.reset();
      if (FThreadRenderer.get() == Thread) FThreadDone->SetEvent();
      // Back to the top, where a closed thread leaves the loop and one whose render failed looks
      // for the next snapshot.
      continue;
    }
    // An earlier result that nobody has taken yet is replaced by this newer one.
    FThreadSharedDataOut = std::move(Snapshot);
    if (FResourceData) FResourceData->FWantUpdate = true;
    // The views are told through the timer and not from this thread. If PrepareText comes by
    // first, it takes the result and turns the timer off.
    FThreadTimer->SetEnabled(true);
    FThreadDone->SetEvent();
  }
  // Leaving: the thread object stays with the resource, which joins it.
  std::lock_guard<TkvCriticalSection> L(*FRenderLock);
  Snapshot.reset();
  // A thread that was closed must not clear these flags, as they may already describe the thread
  // started after it.
  if (FThreadRenderer.get() == Thread) {
    FThreadRunning = false;
    FWaitingOnThread = false;
    FThreadDone->SetEvent();
  }
}

void TkvTextResource::ThreadTimerFired(TObject* Sender) {
  (void)Sender;
  TkvTextResourceData* Data;
  {
    std::lock_guard<TkvCriticalSection> L(*FRenderLock);
    // The timer may fire just as PrepareText takes the result and disables it. There is then
    // nothing left to announce.
    if (!FThreadTimer->Enabled()) return;
    // One notice for one result; the render loop enables the timer again for the next.
    FThreadTimer->SetEnabled(false);
    Data = FResourceData;
    if (Data) Data->AddResFlags({cfInvalidate});
  }
  // Called without the render lock, because the listeners may go straight into PrepareText, which
  // takes it.
  if (Data) Data->ResourceChanged();
}

void TkvTextResource::CloseThreadRenderer() {
  if (!FRenderLock) return;
  TThreadPtr<TkvThreadMsg> Thread;
  {
    std::lock_guard<TkvCriticalSection> L(*FRenderLock);
    // Moving the object out is what tells the loop that it was closed: its own pointer no longer
    // equals FThreadRenderer. The waiting snapshot is dropped with it.
    Thread = std::move(FThreadRenderer);
    FThreadRunning = false;
    FWaitingOnThread = false;
    FThreadSharedDataIn.reset();
  }
  // Told and joined without any lock held: its pass ends after the step it is in.
  if (Thread) Thread->Terminate();
  Thread.reset();
  // A closed thread does not signal this itself, so waiters are released here once it has been
  // joined.
  FThreadDone->SetEvent();
}

bool TkvTextResource::WaitingOnThread() {
  std::lock_guard<TkvCriticalSection> L(*FRenderLock);
  return FWaitingOnThread;
}

// ---------------------------------------------------------------------------------------------
// Run-time data
// ---------------------------------------------------------------------------------------------

TkvTextResourceData::TkvTextResourceData(const Ref<IkvShowResourceDataList>& Owner, TkvTextResource* TextResource)
    : TkvShowResourceData(Owner), FTextResource(TextResource) {
  SetResourceType(rtText);
  // The resource frees it; the collector leaves it alone.
  SetAutoDestroy(false);
}

TkvTextResourceData::~TkvTextResourceData() {
  // Empty when the resource itself deletes the data. Otherwise the render thread is joined first,
  // since it writes through the resource's pointer to this object, and that pointer is cleared
  // afterwards.
  if (FTextResource != nullptr) {
    FTextResource->CloseThreadRenderer();
    FTextResource->ResourceDataDestroyed(this);
  }
}

// A parked thread result makes the data count as unprepared, so that Prepare runs and takes it in.
bool TkvTextResourceData::Prepared() { return TkvShowResourceData::Prepared() && !FWantUpdate.load(); }

bool TkvTextResourceData::Prepare(bool InThread, TkvSlideElement* Element, TkvShowResource* Resource) {
  (void)InThread;
  (void)Resource;
  FWantUpdate = false;
  TkvTextResource* T = FTextResource;
  if (T == nullptr) return false;
  T->Lock();
  // PrepareText judges by the resource's flag, so the data's flag is copied to it before and back
  // after. The base class answer is used, as a waiting thread result says nothing about whether
  // the inputs changed.
  T->SetPrepared(TkvShowResourceData::Prepared());
  T->UnLock();
  const bool Result = T->PrepareText(Element);
  T->Lock();
  SetPrepared(T->Prepared());
  T->UnLock();
  // Comes after the flag is copied back, since an animation is started when the data is prepared.
  UpdateAnimation();
  return Result;
}

// Starts or stops the animation to match the state of the text. Scrolling or animated tokens call
// for one, dynamic content does so without asking for these, and a hidden or missing element stops
// it.
void TkvTextResourceData::UpdateAnimation() {
  TkvTextResource* T = FTextResource;
  TkvSlideElement* E = T != nullptr ? T->Element() : nullptr;
  bool Animates = E != nullptr && !E->Hidden();
  if (Animates && !FDynamicContent) {
    T->Lock();
    const TaeTextScrollType Scrolling =
        T->FSharedData->FTextScrollData ? T->FSharedData->FTextScrollData->TextScrolling() : tstNone;
    T->UnLock();
    Animates = Scrolling != tstNone || T->WantTokenAnimation();
  }
  // Text that should animate but is not prepared is neither started nor stopped here. Prepare
  // calls this again when it is done.
  if (!Animates)
    StopAnimation();
  else if (Prepared())
    StartAnimation();
}

void TkvTextResourceData::Play(uint8_t Flags) {
  (void)Flags;
  UpdateAnimation();
}

void TkvTextResourceData::UnPrepare() {
  TkvShowResourceData::UnPrepare();
  FTextureValid = false;
  bool HasRasteriser;
  {
    // Held for the look alone and released before the thread is closed: the render thread takes
    // this lock in TextRenderAgg, and joining it with the lock held could wait forever.
    std::lock_guard<std::mutex> L(FRasteriserLock);
    HasRasteriser = FTextRenderAgg != nullptr;
  }
  if (!HasRasteriser || FTextResource == nullptr) return;
  // Has the tokens parsed again before the text is next shown.
  FTextResource->SetTokensInited(false);
  FTextResource->CloseThreadRenderer();
  std::lock_guard<std::mutex> L(FRasteriserLock);
  // Drops this reference. A render that still holds the rasteriser keeps it alive through its own
  // shared pointer.
  FTextRenderAgg.reset();
}

// Where the texture is painted. The position is floored because RenderText drew from the floored
// position and put the fraction into the glyphs; without this the fraction would count twice.
TkvVectorRectF TkvTextResourceData::GetPaintRect(TkvSlideElement* Element) {
  if (Element == nullptr || FTextResource == nullptr) return FScreenDims;
  TkvVectorRectF Screen = Element->ScreenDims();
  Screen.Left = std::floor(Screen.Left);
  Screen.Top = std::floor(Screen.Top);
  FTextResource->Lock();
  const TRect R = FTextResource->SharedData()->FLastRenderRasterRect;
  FTextResource->UnLock();
  return FTextResource->ContentRectToScreen(Screen,
                                            TRectF(float(R.Left), float(R.Top), float(R.Right), float(R.Bottom)));
}

// The laid out text's bounds on the screen, from the last render. Unlike GetPaintRect it keeps the
// element's exact position. Without an element or resource the given rectangle comes back.
TkvVectorRectF TkvTextResourceData::GetTextBounds(TkvSlideElement* Element, const TkvVectorRectF& Rect) {
  if (Element == nullptr || FTextResource == nullptr) return Rect;
  FTextResource->Lock();
  const TRectF B = FTextResource->SharedData()->FLastTextFormatBounds;
  FTextResource->UnLock();
  return FTextResource->ContentRectToScreen(Element->ScreenDims(), B);
}

std::shared_ptr<TaeRenderAgg> TkvTextResourceData::TextRenderAgg() {
  std::lock_guard<std::mutex> L(FRasteriserLock);
  // Made on first use, with the resource's DPI helper and bitmap cache. The shared pointer lets a
  // render go on with it while UnPrepare drops the data's own reference.
  if (!FTextRenderAgg) {
    FTextRenderAgg = std::make_shared<TaeRenderAgg>(FTextResource ? FTextResource->DPIHelper() : nullptr);
    FTextRenderAgg->SetNonGlobalCache(FTextResource ? FTextResource->TextRenderCache() : nullptr);
  }
  return FTextRenderAgg;
}

TaeRenderBitmapCache* TkvTextResourceData::TextRenderCache() {
  std::lock_guard<std::mutex> L(FRasteriserLock);
  // Null until a rasteriser exists, even if the resource already has a cache set.
  return FTextRenderAgg ? FTextRenderAgg->NonGlobalCache() : nullptr;
}

void TkvTextResourceData::SetTextRenderCache(TaeRenderBitmapCache* Value) {
  std::lock_guard<std::mutex> L(FRasteriserLock);
  if (FTextRenderAgg) FTextRenderAgg->SetNonGlobalCache(Value);
}

// ---------------------------------------------------------------------------------------------
// Text styles
// ---------------------------------------------------------------------------------------------

void TkvTextResource::UpdateFormatterTransforms(TaeTextFormatterWin& Formatter, TkvSlideElement* AElement) {
  // Carries the element's style settings over to the formatter. The three capitalising options are
  // read one by one, so several can be on together.
  TaeFormatTransforms Transforms;
  if (AsBool(AElement->GetStylePropertyValue(u"Text_Format", u"Capitalize_All"))) Transforms.Include(ftCapAll);
  if (AsBool(AElement->GetStylePropertyValue(u"Text_Format", u"Capitalize_Proper")))
    Transforms.Include(ftCapCertainWords);
  if (AsBool(AElement->GetStylePropertyValue(u"Text_Format", u"Capitalize_First")))
    Transforms.Include(ftCapFirstLineChar);
  Formatter.SetTransforms(Transforms);
  Formatter.AssignCapWords(
      VarToStr(GlobalStyleValue(AElement->Presentation(), u"P", u"Text_Attributes", u"Proper_Words")));
  Formatter.SetWordWrap(AElement->WordWrapping());
  // Scrolling text gets the rounded height of its area as a fixed line height, so 107.6 gives 108.
  // A value of 0 is passed for text that does not scroll.
  Formatter.SetFixedLineHeight(
      AElement->TextScrolling() != tstNone ? float(std::nearbyint(GetFormatTargetDims(AElement).Size.cy)) : 0.0f);
  Formatter.SetTextScrolling(AElement->TextScrolling());
}

// Brings the text up to date with its styles and returns whether anything changed. A change drops
// the texture flag, but the views are not notified here.
bool TkvTextResource::UpdateTextStyles(TkvSlideElement* AElement) {
  if (AElement == nullptr) return false;
  TkvShowControllerBase* C = ShowController();
  // Both locks are needed for what follows. They are taken by trying, because elsewhere a thread
  // may hold the text while it wants the controller.
  if (C != nullptr)
    LockTwo([C] { return C->TryLock(); }, [C] { C->UnLock(); }, [this] { return TryLock(); });
  else
    Lock();
  bool Changed = false;
  try {
    // Has to be read before FLastRevision is overwritten below.
    const bool Reapply = FLastRevision == -2;
    const int32_t Revision =
        int32_t(RevisionFromVariant(AElement->GetStylePropertyValue(u"Text_Format", u"$revision$")));
    // The style tree carries a revision number. While it stays the same, the formatter settings
    // need not be read again.
    if (Revision != FLastRevision) {
      FLastRevision = Revision;
      TaeTextData* Doc = FSharedData->TextData();
      // A lone empty paragraph has no content whose format must be kept, so it takes the style its
      // list level has now.
      if (Doc->ParagraphCount() == 1 && Doc->Paragraphs(0)->EmptyParagraph()) {
        TaeRawParagraph* P = Doc->Paragraphs(0);
        P->SetTemplateStyleNo(AElement->ResolveTemplateStyle(P->ParagraphAttributes().ListLevel(), 0, 0));
      }
      UpdateFormatterTransforms(*FSharedData->TextFormatter(), AElement);
      // A scale is kept just for elements that size their text automatically. If that was switched
      // off, the old shrink factor would otherwise stay in the text.
      if (AElement->TextAutoSize() != tasText) UnScale();
      Changed = true;
    }
    if (AElement->UpdateTextStyleDefaults(-1, !Reapply)) Changed = true;
    // Held back while the text has the focus: hiding or moving paragraphs would pull the text away
    // under the caret. SetFocused catches up when the focus goes.
    if (!FFocused && UpdateHiddenText()) Changed = true;
    if (Changed) {
      AElement->CheckAutoSizeFactor();
      TaeTextFormatterWin* F = FSharedData->TextFormatter();
      // A placed caret needs a layout for its position at all times, so the text is formatted at
      // once. Without one the layout can wait for the next render.
      if (FInputManager->CaretValid() && F->Formatted())
        F->Format(*FSharedData->TextData(), FSharedData->FFormatDims);
      else
        F->InvalidateFormatting();
      SetPrepared(false);
      if (TkvTextResourceData* Data = FResourceData) Data->FTextureValid = false;
    }
  } catch (...) {
    UnLock();
    if (C != nullptr) C->UnLock();
    throw;
  }
  UnLock();
  if (C != nullptr) C->UnLock();
  return Changed;
}

// Sets the defaults for one template style. The layout is marked stale, but a redraw is left to
// the caller.
void TkvTextResource::SetAttributeDefaults(const TaeTextAttributes& TextAttributes,
                                           const TaeParagraphAttributes& ParaAttributes, int32_t TemplateStyle) {
  Lock();
  TaeTextData* Doc = FSharedData->TextData();
  Doc->SetDefaultTextAttributes(TextAttributes, TemplateStyle, nullptr);
  Doc->SetDefaultParaAttributes(ParaAttributes, TemplateStyle, nullptr);
  FSharedData->TextFormatter()->InvalidateFormatting();
  UnLock();
}

std::vector<int32_t> TkvTextResource::AttributesDefaultTemplateList() {
  Lock();
  std::unique_ptr<TkvInt32List> List = FSharedData->TextData()->GetAttributesDefaultTemplateList();
  UnLock();
  std::vector<int32_t> Result;
  if (List)
    for (int32_t I = 0; I < List->Count(); ++I) Result.push_back(int32_t(List->Items()[I]));
  // Sorted first, because unique removes just neighbours that are equal: 3, 1, 3 becomes 1, 3, 3
  // and then 1, 3.
  std::sort(Result.begin(), Result.end());
  Result.erase(std::unique(Result.begin(), Result.end()), Result.end());
  return Result;
}

bool TkvTextResource::AutoSizeFactorExists() {
  Lock();
  float Factor = 0, BaseLine = 0;
  int32_t Style = 0;
  // The call demands the three outputs, but just the yes or no is passed on.
  const bool Result = FSharedData->TextData()->AutoSizeFactorExists(Factor, BaseLine, Style);
  UnLock();
  return Result;
}

void TkvTextResource::SetAutoSizeFactor(float AutoSizeFactor, float BaseLine, int32_t TextStyle) {
  Lock();
  FSharedData->TextData()->SetAutoSizeFactor(AutoSizeFactor, BaseLine, TextStyle);
  UnLock();
}

void TkvTextResource::ClearAutoSizeFactor() {
  Lock();
  FSharedData->TextData()->ClearAutoSizeFactor();
  UnLock();
}

bool TkvTextResource::GetFontSizeBaseLine(int32_t TextStyle, float& BaseLine, float& AutoAdjustFactor) {
  Lock();
  const bool Result = FSharedData->TextData()->GetFontSizeBaseLine(TextStyle, BaseLine, AutoAdjustFactor);
  UnLock();
  return Result;
}

// Gives several texts a common size. The first pass fits each alone and finds the smallest of the
// resulting largest sizes, the second fits all with that as the limit. With a maximum of 60, two
// texts of 40 points fitting at 1.5 and 0.9 reach 60 and 36, so both are then fitted to at most
// 36. Returns whether a scale changed.
bool TkvTextResource::NormalizeTextSizes(std::vector<TkvAutoSizeElementItem>& ElementList,
                                         TaeTextFormatterWin& TextFormatter, float MaxPointSize) {
  if (ElementList.empty()) return false;
  // Null for an element whose foreground is not a text. Such items stay in the list and are passed
  // over.
  auto ResourceOf = [](const TkvAutoSizeElementItem& Item) -> TkvTextResource* {
    TkvElementPainter* F = Item.Element ? Item.Element->ForegroundPainter() : nullptr;
    return F ? dynamic_cast<TkvTextResource*>(F->Resource()) : nullptr;
  };
  // Keeps InvalidateTexture from notifying the views while scales are removed and set again.
  for (auto& Item : ElementList)
    if (TkvTextResource* R = ResourceOf(Item)) R->FNormalizingText = true;
  bool Result = false;
  std::unordered_map<uint32_t, float> Scales;
  std::vector<float> ItemScale(ElementList.size(), 1.0f);
  // The scale of one text for a maximum size: the call's own results, the text's memos, else
  // a fit by the scratch formatter. TMemo chooses which memo is stored.
  auto Fit = [&](TkvTextResource& R, TkvSlideElement* E, int32_t Max, bool Second) {
    // Works on the text's live data, so the callers below hold that text's lock.
    TkvTextSharedData& SD = *R.FSharedData;
    TextFormatter.AssignSettings(*SD.TextFormatter());
    TextFormatter.SetTagFormatting(R.InEditMode());
    // Stored before the key is made, because the target dims are part of the hash. The same text
    // in a box of another size thus gets its own fit.
    SD.FFormatDims = GetFormatTargetDims(E);
    const uint32_t Key = SD.GetNormalizeHash(Max);
    float Scale;
    // Texts with equal content, settings and dims share one fit within the call. After that both
    // memos are tried, the one of the current pass first, since the two passes may end up with the
    // same maximum.
    auto Found = Scales.find(Key);
    if (Found != Scales.end()) {
      Scale = Found->second;
    } else if (!Second && SD.NormalizeHashValid() && SD.NormalizeHash() == Key) {
      Scale = SD.NormalizeAdjustFactor();
    } else if (SD.NormalizeTHashValid() && SD.NormalizeTHash() == Key) {
      Scale = SD.NormalizeTAdjustFactor();
    } else if (Second && SD.NormalizeHashValid() && SD.NormalizeHash() == Key) {
      Scale = SD.NormalizeAdjustFactor();
    } else {
      Scale = TextFormatter.CalcOptimalFillFontScale(*SD.TextData(), float(Max), 1.0f, GetFormatTargetDimsNoMargins(E),
                                                     true);
    }
    // Does nothing when the key is already there. The memo is stored in any case, so the next call
    // can answer without a fit.
    Scales.emplace(Key, Scale);
    if (Second)
      SD.SetNormalizeTHash(Key, Scale);
    else
      SD.SetNormalizeHash(Key, Scale);
    return Scale;
  };
  try {
    float CommonMax = MaxPointSize;
    for (size_t I = 0; I < ElementList.size(); ++I) {
      TkvAutoSizeElementItem& Item = ElementList[I];
      TkvTextResource* R = ResourceOf(Item);
      if (R == nullptr) continue;
      R->Lock();
      try {
        Item.SavScaleFactor = R->AutoSizeScaleFactor();
        // The fit has to start from unscaled sizes, or the old factor would be part of the new
        // one. The former scale is kept in the item for the comparison in the second pass.
        R->UnScale();
        ItemScale[I] = Fit(*R, Item.Element, int32_t(std::nearbyint(MaxPointSize)), false);
        double Smallest = 0, Largest = 0;
        R->FSharedData->TextData()->GetFontSizeDoubleMinMax(Smallest, Largest);
        // The text's largest size after its own fit lowers the common limit. A smallest size of 0
        // means there is no usable size, and such a text does not pull the others down.
        if (Smallest != 0) CommonMax = std::min(CommonMax, float(Largest * ItemScale[I]));
      } catch (...) {
        R->UnLock();
        throw;
      }
      R->UnLock();
    }
    for (size_t I = 0; I < ElementList.size(); ++I) {
      TkvAutoSizeElementItem& Item = ElementList[I];
      TkvTextResource* R = ResourceOf(Item);
      if (R == nullptr) continue;
      R->Lock();
      try {
        // A single text has nobody to agree with, so its first fit stands.
        if (ElementList.size() > 1) ItemScale[I] = Fit(*R, Item.Element, int32_t(std::nearbyint(CommonMax)), true);
        const float Scale = ItemScale[I];
        if (Scale != Item.SavScaleFactor) {
          Item.Changed = true;
          // Applied to a text that the first pass left unscaled, so the factor is the full scale
          // and not a step from the former one.
          R->ReScale(Scale);
          R->FSharedData->TextFormatter()->InvalidateFormatting();
          Result = true;
        } else if (Scale != 1) {
          // The scale is unchanged, but the first pass had removed it and it must be put back.
          // With a scale of 1 there is nothing to restore, and the item is not reported as
          // changed.
          R->ReScale(Item.SavScaleFactor);
        }
      } catch (...) {
        R->UnLock();
        throw;
      }
      R->UnLock();
    }
  } catch (...) {
    for (auto& Item : ElementList)
      if (TkvTextResource* R = ResourceOf(Item)) {
        R->FSharedData->TextFormatter()->SetActualTextScrolling(TextFormatter.ActualTextScrolling());
        // Cleared on failure too. Left set, it would keep this text's changes from being announced
        // from then on.
        R->FNormalizingText = false;
      }
    throw;
  }
  for (auto& Item : ElementList)
    if (TkvTextResource* R = ResourceOf(Item)) {
      R->FSharedData->TextFormatter()->SetActualTextScrolling(TextFormatter.ActualTextScrolling());
      R->FNormalizingText = false;
    }
  return Result;
}

// ---------------------------------------------------------------------------------------------
// Editing in place
// ---------------------------------------------------------------------------------------------

void TkvTextResource::WireInputManager() {
  // Connects the input manager to the resource. The handlers capture this object, which owns the
  // input manager and detaches it before freeing it.
  TaeInputManager& IM = *FInputManager;
  IM.SetDragPixelThreshold(TSize(6, 6));
  IM.SetProcessClipboardShortcuts(true);
  IM.SetDragBeginner(Ref<IaeDragBeginner>(this));
  IM.OnForceInvalidate = [this](TObject*) { InvalidateTexture(false); };
  // Just a focused text in edit mode reacts, and not while further keys are waiting: the last
  // key's event does the work for all of them.
  IM.OnSelChange = [this](TObject*) {
    if (KeyPending() || !FFocused || !InEditMode()) return;
    InvalidateTexture(false);
    LiveSpellUpdate(false);
  };
  IM.OnCaretMove = [this](TObject*) {
    if (KeyPending() || !FFocused || !InEditMode()) return;
    UpdateCaretHighlight();
    LiveSpellUpdate(false);
  };
  IM.OnTextChange = [this](TObject*) { TextChangedByInput(); };
  IM.OnDragSelection = [this](TObject*) {
    // The drag does not start inside the mouse handling. The controller is told which resource
    // wants it, and DoDrag is what begins it.
    if (TkvShowControllerBase* C = ShowController()) C->SetWantDragResource(this);
  };
  // Inserted paragraphs may bring styles whose defaults this document does not have yet, so the
  // styles are marked for an update before the insert.
  IM.OnBeforeCompleteTextDataInsert = [this](TObject*) { InvalidateTextStyles(); };
  IM.OnForceInvalidateSpelling = [this](TObject*) { LiveSpellUpdate(true); };
  IM.OnGetEditorScreenBounds = [this](TObject*, TRectF& R) {
    if (TkvSlideElement* E = Element()) {
      const TkvVectorRectF D = E->ScreenDims();
      R = TRectF(D.Left, D.Top, D.GetRight(), D.GetBottom());
    }
  };
  // The spelling dialog shows a word: its slide becomes the current one and the text takes
  // the focus, so the word is seen selected.
  IM.OnShouldCenterCaretLine = [this](TObject*) { FInputManager->SpellDialogEnsureVisible(); };
  IM.OnSpellDialogEnsureVisible = [this](TObject*) {
    TkvSlide* OwnSlide = Element() != nullptr ? Element()->Slide() : nullptr;
    TkvPresentation* Pres = Presentation();
    // The slide comes first and the focus after it, so the text is on the current slide when it
    // becomes active. A slide that is already current is not set again.
    if (OwnSlide != nullptr && Pres != nullptr && Pres->CurrentSlide() != OwnSlide) Pres->SetCurrentSlide(OwnSlide);
    SetFocused(true);
  };
  IM.OnTranslateEditorPointToScreen = [this](TObject*, TPointF& Point) {
    if (TkvSlideElement* E = Element()) E->ResourceXYToScreen(E->ForegroundPainter(), Point);
  };
}

void TkvTextResource::TextChangedByInput() {
  // The last of several waiting keys does the work below for all of them.
  if (KeyPending()) return;
  // The slide's text now overrides its master's.
  TkvSlideElement* E = Element();
  // Nothing is added while an undo or redo runs, when the hint is showing, or when the override is
  // already there.
  if (E != nullptr && !UndoLogState()->ProcessingUndoAction() && !UsingHint() && !E->IsMasterOverride(mofText))
    E->AddMasterOverride(mofText, false);
  Lock();
  // The old caret rectangle no longer fits the text. GetCaretRect reports no caret until a render
  // supplies a new one.
  FSharedData->FInputCaretDims = TkvVectorRectF();
  UnLock();
  InvalidateTexture(true);
  LiveSpellUpdate(true);
}

void TkvTextResource::LiveSpellUpdate(bool TextChanged) {
  if (FNoLiveSpellCheck || !FFocused) return;
  if (TkvShowControllerBase* C = ShowController()) C->LiveSpellUpdate(TextChanged);
}

void TkvTextResource::SetFocused(bool Value) {
  // Read before FFocused changes, because the answer of UsingHint depends on it.
  const bool HintBefore = UsingHint();
  if (Value != FFocused) {
    FFocused = Value;
    // A redraw is needed when the focus changes something visible: a selection that appears or
    // vanishes, a highlighted style, or the hint giving way to the empty text.
    if (FInputManager->SelectionExists() || CaretStyleHighlighted() || UsingHint() != HintBefore)
      InvalidateTexture(false);
    TkvPresentation* P = Presentation();
    FInputManager->SetScrubExternalParagraphAttributes(P != nullptr && P->PresentationType() == ptSong);
  }
  Lock();
  if (FFocused) {
    if (!FInputManager->CaretValid()) {
      // The formatter may hold a layout made while the hint was on show. It is dropped, so that
      // the caret is placed in the real text.
      if (HintBefore) FSharedData->TextFormatter()->InvalidateFormatting();
      if (!FSharedData->TextFormatter()->Formatted())
        FSharedData->TextFormatter()->Format(*FSharedData->TextData(), FSharedData->FFormatDims);
      // Needs a layout, which is why the text is formatted just before. A caret that is still
      // valid stays where it was.
      FInputManager->CaretMoveToEnd();
    }
    FSharedData->TextFormatter()->SetActiveParaIndex(FInputManager->CaretParagraphIndex());
    UnLock();
    // Called after the unlock, as it goes on to the controller.
    UpdateCaretHighlight();
    return;
  }
  FSharedData->TextFormatter()->SetActiveParaIndex(-1);
  UnLock();
  // UpdateTextStyles leaves the hidden paragraphs alone during editing, so they are brought up to
  // date now. The flags alter the layout, hence the formatting is dropped afterwards.
  UpdateHiddenText();
  InvalidateFormatting();
  UpdateCaretHighlight();
}

bool TkvTextResource::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (!InEditMode() || !FFocused || !FInputManager->CaretValid()) return false;
  {
    // The slide is locked as well, because typing raises OnTextChange, which may add a master
    // override to the element.
    TTextLock L(this, true);
    FInputManager->KeyDown(Key, Shift);
  }
  // The input manager sets Key to 0 when it has used the key. Any other value tells the caller to
  // go on handling it.
  return Key == 0;
}

bool TkvTextResource::InsertText(const String& Value) {
  if (!InEditMode() || !FFocused || !FInputManager->CaretValid()) return false;
  {
    TTextLock L(this, true);
    FInputManager->InsertText(true, Value, false);
  }
  return true;
}

void TkvTextResource::InsertToken(const String& TokenCaption, const String& TokenGUID) {
  TTextLock L(this, true);
  FInputManager->InsertTag(TokenCaption, TokenGUID);
}

// Copying needs the focus but not edit mode, as it leaves the text alone. Cutting and pasting
// change it and are allowed in edit mode alone.
bool TkvTextResource::CanCopy() { return FFocused && FInputManager->CanCopy(); }
bool TkvTextResource::CanCut() { return InEditMode() && FFocused && FInputManager->CanCut(); }
bool TkvTextResource::CanPaste() { return InEditMode() && FFocused && FInputManager->CanPaste(); }
bool TkvTextResource::CanSelectAll() { return InEditMode() && FFocused; }

void TkvTextResource::Copy() {
  // Copy and SelectAll do not change the text and do without the slide's lock, whereas Cut and
  // Paste take it.
  TTextLock L(this, false);
  FInputManager->Copy();
}

void TkvTextResource::Cut() {
  TTextLock L(this, true);
  FInputManager->Cut();
}

void TkvTextResource::Paste(bool ForcePlain) {
  TTextLock L(this, true);
  FInputManager->Paste(ForcePlain ? pfPlain : pfInternal);
}

void TkvTextResource::SelectAll() {
  TTextLock L(this, false);
  FInputManager->SelectAll();
}

// This and the other editing calls of the run-time data go on to the resource. Its pointer is null
// once the resource is being destroyed, and the calls then do nothing or answer false.
void TkvTextResourceData::FocusChanged(bool Focused) {
  if (FTextResource) FTextResource->SetFocused(Focused);
}

bool TkvTextResourceData::KeyDown(uint16_t& Key, TShiftState Shift) {
  return FTextResource != nullptr && FTextResource->KeyDown(Key, Shift);
}

bool TkvTextResourceData::InsertText(const String& Text) {
  return FTextResource != nullptr && FTextResource->InsertText(Text);
}

void TkvTextResourceData::InsertToken(const String& TokenCaption, const String& TokenGUID) {
  if (FTextResource != nullptr) FTextResource->InsertToken(TokenCaption, TokenGUID);
}

bool TkvTextResourceData::CanCopy() { return FTextResource != nullptr && FTextResource->CanCopy(); }
bool TkvTextResourceData::CanCut() { return FTextResource != nullptr && FTextResource->CanCut(); }
bool TkvTextResourceData::CanPaste() { return FTextResource != nullptr && FTextResource->CanPaste(); }
bool TkvTextResourceData::CanSelectAll() { return FTextResource != nullptr && FTextResource->CanSelectAll(); }

void TkvTextResourceData::Copy() {
  if (FTextResource) FTextResource->Copy();
}

void TkvTextResourceData::Cut() {
  if (FTextResource) FTextResource->Cut();
}

void TkvTextResourceData::Paste(bool ForcePlain) {
  if (FTextResource) FTextResource->Paste(ForcePlain);
}

void TkvTextResourceData::SelectAll() {
  if (FTextResource) FTextResource->SelectAll();
}

bool TkvTextResource::UndoAction(const Ref<IkvUndoAction>& Action) { return UndoRedo(Action, true); }

bool TkvTextResource::RedoAction(const Ref<IkvUndoAction>& Action) { return UndoRedo(Action, false); }

// The resource's own actions first, then the input manager's steps, with the slide locked.
bool TkvTextResource::UndoRedo(const Ref<IkvUndoAction>& Action, bool Undo) {
  // While this is open, TextChangedByInput adds no master override for the changes that undo
  // makes. It has to be closed on failure as well, or later typing would be taken for undo.
  UndoLogState()->BeginProcessUndoAction();
  bool Result = false;
  try {
    Result = Undo ? TkvShowResource::UndoAction(Action) : TkvShowResource::RedoAction(Action);
    // An action that neither the base class nor the input manager knows is left alone, and false
    // lets the caller offer it elsewhere.
    if (!Result && TaeInputManager::IsInputManagerUndoAction(Action)) {
      TTextLock L(this, true);
      Result = Undo ? FInputManager->Undo(Action) : FInputManager->Redo(Action);
    }
  } catch (...) {
    UndoLogState()->EndProcessUndoAction();
    throw;
  }
  UndoLogState()->EndProcessUndoAction();
  return Result;
}

void TkvTextResource::InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) {
  TkvShowResource::InitUndoStackInfo(AUndoStack);
  // The input manager records on the same stack under this object's ID, so its steps come back to
  // UndoRedo here.
  if (FInputManager) FInputManager->SetUndoStack(AUndoStack, UndoObjectID());
}

void TkvTextResource::DoLiveSpelling(const Ref<IaeSpeller>& Speller) {
  if (FNoLiveSpellCheck) return;
  TkvSlideElement* E = Element();
  if (E != nullptr) {
    const TkvSlideElementStyleType Type = E->ElementStyleType();
    if (Type == estScripture || Type == estCopyright) return;
  }
  TkvShowControllerBase* C = ShowController();
  // The controller is locked before the text and its updates are held together, so the marks set
  // by the check appear in one go. Everything is given back in reverse order, also when the check
  // raises.
  if (C != nullptr) {
    C->Lock();
    C->BeginUpdate();
  }
  Lock();
  try {
    FInputManager->SetLiveSpeller(Speller);
    FInputManager->DoLiveSpellcheck();
  } catch (...) {
    UnLock();
    if (C != nullptr) {
      C->EndUpdate();
      C->UnLock();
    }
    throw;
  }
  UnLock();
  if (C != nullptr) {
    C->EndUpdate();
    C->UnLock();
  }
}

// Returns whether there were marks to remove. Without any, layout and texture are kept.
bool TkvTextResource::ClearLiveSpelling() {
  if (FNoLiveSpellCheck) return false;
  Lock();
  const bool Cleared = FInputManager->ClearLiveSpelling();
  if (Cleared) FSharedData->TextFormatter()->InvalidateFormatting();
  UnLock();
  if (Cleared) InvalidateTexture(false);
  return Cleared;
}

bool TkvTextResource::ContextPopup(TPointF& Point, TPopupMenu* PopupMenu) {
  if (!InEditMode() || !FFocused) return false;
  String Word;
  TPointF BottomLeft;
  int32_t Index = -1;
  Lock();
  try {
    // The lock covers the lookup alone. The controller is called without it, as it fills a menu
    // and may come back to this text.
    FInputManager->GetWordAtPoint(Point.X, Point.Y, true, Word, BottomLeft, Index);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  // A negative index means that no word was found at the point, and the event counts as not
  // handled.
  if (Index < 0) return false;
  if (TkvShowControllerBase* C = ShowController()) C->MisspelledWordRightClicked(this, Word, Index, PopupMenu);
  return true;
}

bool TkvTextResourceData::ContextPopup(TPointF& Point, TPopupMenu* PopupMenu) {
  return FTextResource != nullptr && FTextResource->ContextPopup(Point, PopupMenu);
}

Ref<IkvDataObject> TkvTextResource::CreateDragDataObject(const String& PlainText, const String& RTFText,
                                                         int64_t SourceID) {
  Ref<IkvDataObject> D = TkvDataObjectWin::CreateDragObject(nullptr);
  // The same plain text is offered as Unicode and in the older text format, next to the RTF, so
  // that a target can take the richest form it understands. The source ID travels as decimal text.
  D->SetAsString(CF_UNICODETEXT, PlainText);
  D->SetAsString(CF_TEXT, PlainText);
  D->SetAsString(ClipboardFormatSourceID(), IntToStr(SourceID));
  D->SetAsString(ClipboardFormatRTF(), RTFText);
  return D;
}

void TkvTextResource::DoDrag() {
  // The controller ends its own mouse action first, since the drag takes over the mouse from here.
  if (TkvShowControllerBase* C = ShowController()) C->MouseChangeEnd();
  FInputManager->DoDrag();
}

void TkvTextResource::BeginAdvEditTextDrag(const String& PlainText, const String& RTFText, int64_t SourceID) {
  Ref<IkvDataObject> D = CreateDragDataObject(PlainText, RTFText, SourceID);
  TkvSlideElement* E = Element();
  const float Zoom = E ? E->Zoom() : 1.0f;
  // The click is kept in unzoomed units, but the drag wants screen pixels. A click at 40, 10 with
  // a zoom of 1.5 gives a hot spot of 60, 15.
  const TPointF HotSpot(FMouseDownClick.X * Zoom, FMouseDownClick.Y * Zoom);
  dynamic_cast<TkvDataObjectWin&>(*D).BeginDragDrop(HotSpot, DragEffectCopy | DragEffectMove, nullptr);
}

bool TkvTextResource::MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  if (!InEditMode() || !FFocused) return false;
  Lock();
  try {
    // Kept for the hot spot should this press turn into a drag, see BeginAdvEditTextDrag.
    FMouseDownClick = Point;
    // While a theme is edited, a double click is passed on as a simple one.
    if (FHighlightCaretTemplateStyle) Shift.Exclude(ssDouble);
    FInputManager->MouseDown(Button, Shift, Point.X, Point.Y, Cursor);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  return true;
}

bool TkvTextResource::MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor) {
  if (!InEditMode() || !FFocused) return false;
  Lock();
  try {
    TkvSlideElement* E = Element();
    const Ref<IkvPolygonWrap>& Wrap = FSharedData->FFormatDims.PolygonWrap;
    // In an auto-sized element wrapped to a polygon, a point outside the shape does not belong to
    // the text. False leaves the mouse to others, and the lock is given back first as this path
    // leaves early.
    if (E != nullptr && E->TextAutoSize() != tasNone && FResourceData != nullptr && Wrap &&
        !Wrap->IsPtInPolygons(Point, 0)) {
      UnLock();
      return false;
    }
    FInputManager->MouseMove(Shift, Point.X, Point.Y, Cursor);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  return true;
}

// Asks for edit mode but not for the focus, unlike MouseDown and MouseMove, so a press begun with
// the focus still gets its release if the focus has gone meanwhile.
bool TkvTextResource::MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  if (!InEditMode()) return false;
  Lock();
  try {
    FInputManager->MouseUp(Button, Shift, Point.X, Point.Y, Cursor);
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  return true;
}

bool TkvTextResourceData::MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  return FTextResource != nullptr && FTextResource->MouseDown(Button, Shift, Point, Cursor);
}

bool TkvTextResourceData::MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor) {
  return FTextResource != nullptr && FTextResource->MouseMove(Shift, Point, Cursor);
}

bool TkvTextResourceData::MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) {
  return FTextResource != nullptr && FTextResource->MouseUp(Button, Shift, Point, Cursor);
}

// ---------------------------------------------------------------------------------------------
// Caret, highlight and raster geometry
// ---------------------------------------------------------------------------------------------

bool TkvTextResource::CaretStyleHighlighted() {
  // True while a theme is edited and the caret stands in text with a template style. SetFocused
  // uses it to decide on a redraw.
  if (!FHighlightCaretTemplateStyle) return false;
  Lock();
  const bool Result = FInputManager->CaretValid() && FInputManager->CaretTextAttributes().TemplateStyle() >= 0;
  UnLock();
  return Result;
}

void TkvTextResource::UpdateCaretHighlight() {
  if (FResourceData == nullptr) return;
  Lock();
  // Compares the style highlighted in the texture with the one under the caret. With 3 shown and
  // the caret now in style 5, the text is drawn again; within style 3 nothing happens. When
  // highlighting is off, a highlight left in the texture has to be drawn away.
  const int32_t Shown = FSharedData->FHighlightTemplateStyle;
  const int32_t UnderCaret = FHighlightCaretTemplateStyle && FInputManager->CaretValid()
                                 ? FInputManager->CaretTextAttributes().TemplateStyle()
                                 : -1;
  UnLock();
  // The soft caret is part of the texture, so with it on, each move of the caret needs a redraw.
  const bool Redraw =
      FHighlightCaretTemplateStyle ? (UnderCaret >= 0 && UnderCaret != Shown) || FSoftCaret : Shown != -1 || FSoftCaret;
  if (Redraw) InvalidateTexture(false);
  if (FFocused)
    if (TkvShowControllerBase* C = ShowController()) C->CaretChanged();
}

// Rect is written just when the answer is true. The drop point comes straight from the input
// manager, since it moves with the mouse.
bool TkvTextResource::GetCaretRect(bool DropPoint, TkvVectorRectF& Rect) {
  if (DropPoint) {
    Lock();
    const bool Valid = FInputManager->DropPointValid();
    if (Valid) Rect = TkvVectorRectF(FInputManager->DropPointScreenPos(), 4, FInputManager->DropPointScreenHeight());
    UnLock();
    return Valid;
  }
  Lock();
  // The caret comes from the last prepared text and not from the input manager, so that it fits
  // the picture on show.
  const TkvVectorRectF Caret = FSharedData->FInputCaretDims;
  UnLock();
  if (Caret.IsEmpty()) return false;
  Rect = Caret;
  return true;
}

TkvVectorRectF TkvTextResourceData::GetRasterBounds(TkvSlideElement* Element, const TkvVectorRectF& Rect) {
  if (Element == nullptr || FTextResource == nullptr) return Rect;
  FTextResource->Lock();
  const TRectF Unclipped = FTextResource->SharedData()->FLastUnclippedRasterRect;
  FTextResource->UnLock();
  // Before the first render there is no raster rectangle. The clip area then serves as an estimate
  // of what could be drawn.
  if (Unclipped.Width() > 0 && Unclipped.Height() > 0)
    return FTextResource->ContentRectToScreen(Element->ScreenDims(), Unclipped);
  const TRectF Clip = FTextResource->GetInternalClip(Rect);
  return TkvVectorRectF(TPointF(Clip.Left, Clip.Top), Clip.Width(), Clip.Height());
}

bool TkvTextResourceData::GetCaretDims(bool DragCaret, TkvVectorRectF& CaretDims) {
  return FTextResource != nullptr && FTextResource->GetCaretRect(DragCaret, CaretDims);
}

// ---------------------------------------------------------------------------------------------
// Drops, full spelling, the clipboard and attribute commands
// ---------------------------------------------------------------------------------------------

bool TkvTextResource::DragOver(const Ref<IkvDataObject>& DataObject, const TPointF& Point, TDragOperation& Operation) {
  // The drop handler works on the document and the drop point, both guarded by the text lock.
  // GetCaretRect reads that drop point back for drawing.
  TTextLock L(this, false);
  return FDropHandler->DragOver(DataObject, Point, Operation);
}

bool TkvTextResource::DragDrop(const Ref<IkvDataObject>& DataObject, const TPointF& Point) {
  TTextLock L(this, false);
  return FDropHandler->DragDrop(DataObject, Point);
}

void TkvTextResource::DragLeave() {
  TTextLock L(this, false);
  FDropHandler->DragLeave();
}

void TkvTextResource::DoFullSpellCheck(const Ref<IaeSpeller>& Speller, const Ref<IaeSpellerDialogCheck>& DialogCheck,
                                       bool& Canceled) {
  Canceled = false;
  if (TkvSlideElement* E = Element()) {
    const TkvSlideElementStyleType Type = E->ElementStyleType();
    if (Type == estScripture || Type == estCopyright) return;
  }
  Lock();
  const bool HasParagraph = FSharedData->TextData()->ParagraphCount() > 0;
  UnLock();
  if (!HasParagraph || !Speller || !DialogCheck) return;
  // The dialog works on the text itself, so live spelling is held off until it ends.
  FNoLiveSpellCheck = true;
  // Keeps the selection visible while the dialog has the focus, see FHideSelection in PrepareText.
  FSpellCheckingDialog = true;
  try {
    Lock();
    try {
      TaeTextFormatterWin& F = *FSharedData->TextFormatter();
      // The dialog has words selected and shown, which needs a layout to find their place.
      if (!F.Formatted()) F.Format(*FSharedData->TextData(), FSharedData->FFormatDims);
    } catch (...) {
      UnLock();
      throw;
    }
    UnLock();
    // The dialog runs modally on the main thread, without the resource's lock (a modal loop
    // must not keep the preparing thread waiting); it takes the lock around each of its reads
    // and changes of the text, its replacements going through the input manager.
    Ref<IaeSpellerParser> Parser;
    {
      TTextLock L(this, false);
      Parser = Speller->ParsingEngine_New(FInputManager.get());
    }
    DialogCheck->SetTextLock([this] { Lock(); }, [this] { UnLock(); });
    DialogCheck->Check(Parser, FInputManager.get(), Canceled);
    // The two functions capture this resource and must not outlive the check. They are taken back
    // on failure too.
    DialogCheck->SetTextLock(nullptr, nullptr);
    TTextLock L(this, false);
    FInputManager->DeSelect();
  } catch (...) {
    DialogCheck->SetTextLock(nullptr, nullptr);
    // Both flags are cleared on the error path as well, or live spelling would stay off for this
    // text.
    FNoLiveSpellCheck = false;
    FSpellCheckingDialog = false;
    throw;
  }
  FNoLiveSpellCheck = false;
  FSpellCheckingDialog = false;
}

void TkvTextResource::SetTextFromClipboard() {
  if (!TaeAdvEditClipboard::ValidTextEditorClipboardData()) return;
  bool IsRTF = false;
  const String Value = TaeAdvEditClipboard::GetClipboardText(false, IsRTF);
  // RTF takes the path of SetRTF, which locks and notifies by itself and keeps text it cannot
  // parse. Plain text replaces the whole document below.
  if (IsRTF) {
    SetRTF(Value);
    return;
  }
  Lock();
  FSharedData->TextData()->SetText(Value);
  TextReplaced();
  UnLock();
  InvalidateTexture(true);
}

void TkvTextResource::DumpRTFSourceToClipboard() {
  TTextLock L(this, false);
  FInputManager->DumpRTFSourceToClipboard();
}

TaeSetAttributesScope TkvTextResource::AttributeScope() const {
  // With the focus and a caret, attributes apply to the selection. Otherwise they apply to all of
  // the text, as when an element is chosen but not being typed in.
  return FFocused && FInputManager->CaretValid() ? sasSelected : sasAll;
}

void TkvTextResource::SetAttribute(TaeAttributeVar Attribute, const Variant& Value) {
  // Changes the document, so the slide is locked too. The methods below that just read the
  // attributes do without that.
  TTextLock L(this, true);
  FInputManager->SetAttributeHi(AttributeScope(), Attribute, Value, false);
}

void TkvTextResource::UpdateSelectionTextAttributes(TaeTextAttributes& TextAttributes,
                                                    TaeParagraphAttributes& ParaAttributes) {
  TTextLock L(this, false);
  FInputManager->UpdateSelectionAttributes(AttributeScope(), TextAttributes, ParaAttributes);
}

std::unique_ptr<TkvInt32List> TkvTextResource::CreateSelectedTextStyleList() {
  TTextLock L(this, false);
  return FInputManager->CreateSelectedTextStyleList(AttributeScope());
}

bool TkvTextResource::CanFontSizeAdjust(float Step) {
  TTextLock L(this, false);
  return FInputManager->CanFontSizeAdjust(FFocused ? sasSelected : sasAll, Step);
}

bool TkvTextResource::CanListLevelAdjust(int32_t Step) {
  TTextLock L(this, false);
  return FInputManager->CanListLevelAdjust(FFocused ? sasSelected : sasAll, Step);
}

bool TkvTextResource::IsAllSelected() {
  if (!FFocused) return false;
  TTextLock L(this, false);
  return FInputManager->IsAllSelected();
}

bool TkvTextResource::SelectionExists() {
  TTextLock L(this, false);
  return FInputManager->SelectionExists();
}

bool TkvTextResource::OverwriteMode() { return FInputManager->OverwriteMode(); }

void TkvTextResource::SetOverwriteMode(bool Value) { FInputManager->SetOverwriteMode(Value); }

bool TkvTextResource::TextDataInputChangeUndoFlag() { return FInputManager->TextDataInputChangeUndoFlag(); }

void TkvTextResource::ResetTextDataInputChangeUndoFlag() { FInputManager->ResetTextDataInputChangeUndoFlag(); }

// Returns with the text locked, so a call to UnLockInputManager has to follow when the work is
// done.
TaeInputManager* TkvTextResource::LockInputManager() {
  Lock();
  return FInputManager.get();
}

void TkvTextResourceData::DragOver(IkvDataObject* DataObject, TPointF Point, uint32_t& Effect) {
  // Set first, so that each early return refuses the drop.
  Effect = DragEffectNone;
  if (FTextResource == nullptr) return;
  TDragOperation Operation = TDragOperation::None;
  if (!FTextResource->DragOver(Ref<IkvDataObject>(DataObject), Point, Operation)) return;
  // Any operation other than move or copy is reported as no drop.
  Effect = Operation == TDragOperation::Move   ? DragEffectMove
           : Operation == TDragOperation::Copy ? DragEffectCopy
                                               : DragEffectNone;
}

bool TkvTextResourceData::DragDrop(IkvDataObject* DataObject, TPointF Point) {
  return FTextResource != nullptr && FTextResource->DragDrop(Ref<IkvDataObject>(DataObject), Point);
}

void TkvTextResourceData::DragLeave() {
  if (FTextResource) FTextResource->DragLeave();
}

void TkvTextResourceData::SetTextFromClipboard() {
  if (FTextResource) FTextResource->SetTextFromClipboard();
}

void TkvTextResourceData::DumpRTFSourceToClipboard() {
  if (FTextResource) FTextResource->DumpRTFSourceToClipboard();
}

bool TkvTextResourceData::IsAllSelected() { return FTextResource != nullptr && FTextResource->IsAllSelected(); }

bool TkvTextResourceData::OverwriteMode() { return FTextResource != nullptr && FTextResource->OverwriteMode(); }

void TkvTextResourceData::SetOverwriteMode(bool Value) {
  if (FTextResource) FTextResource->SetOverwriteMode(Value);
}

TaeInputManager* TkvTextResourceData::LockInputManager() {
  // Null means that nothing was locked. UnLockInputManager tests the same pointer, so the pair
  // stays balanced without a resource.
  return FTextResource != nullptr ? FTextResource->LockInputManager() : nullptr;
}

void TkvTextResourceData::UnLockInputManager() {
  if (FTextResource) FTextResource->UnLockInputManager();
}
