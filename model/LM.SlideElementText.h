// The text of an element: its rich-text document and formatter, the hint of an empty element, the
// rasterising of the text into a texture on the preparing thread or on the resource's own text
// renderer thread ("ThreadTextRenderer"), and the run-time data the element's painters draw.
// The text is stored as the engine's rich text in the column "rtf" of the resource's
// "resource_text" row.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "KV.AdvEditDragDrop.h"
#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditInputManager.h"
#include "KV.AdvEditRenderAgg.h"
#include "KV.AdvEditRenderBitmapCache.h"
#include "KV.AdvEditSpellIntf.h"
#include "KV.AdvEditTextData.h"
#include "KV.CriticalSection.h"
#include "KV.DPIHelper.h"
#include "KV.DragDrop.DataObject.h"
#include "KV.EventObj.h"
#include "KV.ThreadMsg.h"
#include "KV.ThreadTimer.h"
#include "LM.Presentations.h"
#include "LM.PresentationsUtils.h"

class TaeRTFSong;
class TkvTextResource;
class TkvTextResourceData;

// The state that travels between the threads of a text: the live document and its formatter,
// what a render is asked for (inputs) and what it made (outputs). The live one belongs to the
// resource (under its lock); snapshots of it go to the text renderer thread and back.
class TkvTextSharedData : public TObject {
 public:
  // A document of one empty paragraph (list level 0) whose template-style events ask the
  // resource, a formatter with the resource's DPI helper and tag formatting in the editor.
  explicit TkvTextSharedData(TkvTextResource* Resource);
  ~TkvTextSharedData() override;
  TkvTextSharedData(const TkvTextSharedData&) = delete;
  TkvTextSharedData& operator=(const TkvTextSharedData&) = delete;

  TaeTextData* TextData() const { return FTextData.get(); }
  // Puts NewTextData in place of the document and hands the previous one back.
  std::unique_ptr<TaeTextData> ExchangeTextData(std::unique_ptr<TaeTextData> NewTextData);
  TaeTextFormatterWin* TextFormatter() const { return FTextFormatter.get(); }
  void SetDPIHelper(const Ref<IkvDPIHelper>& Value);

  // The inputs, the shared scrolling state and the caller's selection for the renderer.
  void CopyInputs(const TkvTextSharedData& Source);
  // The outputs: the rectangles and sizes of the raster, its texture, the caret, both
  // normalisation memos and the texture's scrolling state.
  void CopyOutputs(const TkvTextSharedData& Source);
  // Inputs, outputs, a copy of the document (misspelling marks kept or cleared) and the
  // formatter's settings.
  void Assign(const TkvTextSharedData& Source, bool KeepSpellingAttributes);
  // Inputs and outputs, then Source's document and formatter in place of its own; Source is
  // left without them.
  void Take(TkvTextSharedData& Source);

  // FNV-1a over everything that changes the layout: UsingHint (1 byte), the target
  // dimensions, the formatter's settings, the document.
  uint32_t TextDataHash() const;
  // FNV-1a over everything a render depends on, in this order: UsingHint, PaintSoftCaret,
  // SoftCaretRect, HideSelection, HighlightTemplateStyle, LastPrepareRequestScale,
  // PrepReqInternalClip, InEditMode, WantTextClipping, the target dimensions, the document, the
  // formatter's settings, and the formatter's selection for the renderer (-1, -1 while it is
  // not formatted). Numbers go in as their little-endian bytes.
  uint32_t InputHash() const;
  bool SameInputs(const TkvTextSharedData& Other) const { return InputHash() == Other.InputHash(); }
  // TextDataHash continued with the 4 bytes of MaxPointSize.
  uint32_t GetNormalizeHash(int32_t MaxPointSize) const;
  void SetNormalizeHash(uint32_t Value, float AdjustFactor);
  void SetNormalizeTHash(uint32_t Value, float AdjustFactor);
  bool NormalizeHashValid() const { return FNormalizeHashValid; }
  uint32_t NormalizeHash() const { return FNormalizeHash; }
  float NormalizeAdjustFactor() const { return FNormalizeAdjustFactor; }
  bool NormalizeTHashValid() const { return FNormalizeTHashValid; }
  uint32_t NormalizeTHash() const { return FNormalizeTHash; }
  float NormalizeTAdjustFactor() const { return FNormalizeTAdjustFactor; }

  // Inputs.
  bool FUsingHint = false;
  bool FInEditMode = false;
  TkvFormatElementTargetDims FFormatDims;
  TkvVectorRectF FElementDims;
  TkvVectorRectF FScreenDims;
  bool FPaintSoftCaret = false;
  TRectF FSoftCaretRect;
  bool FHideSelection = false;
  int32_t FHighlightTemplateStyle = -1;
  float FLastPrepareRequestScale = 0;
  TRectF FPrepReqInternalClip;
  // Outputs.
  float FRenderedScale = 0;
  TRectF FRenderedInternalClip;
  Ref<IkvTextScrollingData> FTextScrollData;
  TkvVectorRectF FInputCaretDims;
  bool FWantTextClipping = false;
  TPointF FFractionalDimOffset;
  float FWidth = 0;
  float FHeight = 0;
  TRectF FLastTextFormatBounds;
  TRectF FLastUnclippedRasterRect;
  bool FLastRenderWasClipped = false;
  TRect FLastRenderRasterRect;
  int32_t FLastVisibleLineCount = 0;
  Ref<IkvTexture> FTexture;
  Ref<IkvTextScrollingData> FTextureScrollData;
  TkvVectorRectF FLastElementDims;
  TkvVectorRectF FLastScreenDims;
  // The formatter was formatted when the snapshot was taken, and its selection for the
  // renderer then.
  bool WasFormatted = false;
  int32_t TextPosFirst = -1;
  int32_t TextPosLast = -1;

 private:
  std::unique_ptr<TaeTextData> FTextData;
  std::unique_ptr<TaeTextFormatterWin> FTextFormatter;
  bool FNormalizeHashValid = false;
  uint32_t FNormalizeHash = 0;
  float FNormalizeAdjustFactor = 1;
  bool FNormalizeTHashValid = false;
  uint32_t FNormalizeTHash = 0;
  float FNormalizeTAdjustFactor = 1;
  Ref<IkvDPIHelper> FDPIHelper;
};

class TkvTextResource : public TkvShowResource, public IaeDragBeginner {
 public:
  // Of type rtText: one empty paragraph, the hint "Double click to edit text", focusable, the
  // thread-result timer at 125 ms (disabled), no render in progress.
  TkvTextResource();
  // Stops the text renderer thread and waits for it first.
  ~TkvTextResource() override;

  // --- Run-time data ---------------------------------------------------------------------------
  // A text data owned by the controller's resource-data list, not freed by the collector,
  // made the current data; nil without a controller.
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override;
  // The current data, made on first need (nil without a controller).
  TkvTextResourceData* ResourceData();
  // The current data as it is, without making one.
  TkvTextResourceData* ExistingResourceData() const { return FResourceData; }
  // Called by the data when it goes.
  void ResourceDataDestroyed(TkvTextResourceData* Data);

  // --- Locks: the data's first (when there is data), then the resource's ------------------------
  bool TryLock() override;
  void Lock() override;
  void UnLock() override;
  void LockWithSlide();
  void UnLockWithSlide();
  TaeTextData* LockTextData();
  void UnLockTextData() { UnLock(); }

  // --- Element, hashes, storage, copies --------------------------------------------------------
  // Takes the controller's DPI helper.
  void ElementChanged() override;
  // The uid's UTF-16 units (FF FF 1F 00 for an empty uid): painters of one controller that show
  // this resource share one data; the text is not part of it.
  void UpdateDataHash(uint32_t& Hash) override;
  void UpdateClipping() override;
  void FontFallbacksChanged() override;
  using TkvShowResource::Assign;
  using TkvShowResource::AssignTo;
  // The base, then a copy of Src's document and hint; then reset (unprepared, styles
  // re-applied, the data's texture released).
  void Assign(TkvShowResource* Src) override;
  // Row sets: the base part, then "rtf" of the second set. Nothing with MediaData.
  void Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData, TkvSQLiteDB* DB,
              const String& MediaPath, const String& MediaPathAlt) override;
  void AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                TkvElementPainter* Painter) override;
  // The base part, the formatter's settings and the hint; then the reset.
  void AssignNoData(TkvShowResource* Src) override;

  // --- Text ------------------------------------------------------------------------------------
  // The paragraphs' texts each followed by CR LF.
  String Text();
  // The text as plain text (CR LF between paragraphs, trailing white space trimmed).
  String PlainText();
  // An equal value changes and announces nothing.
  void SetPlainText(const String& Value);
  // The document as rich text; a stored value the reader refused is handed back as it was read
  // until the text is changed.
  String RTF();
  // A value the reader refuses leaves one empty paragraph (and is kept for writing back).
  void SetRTF(const String& Value);
  // The document becomes a copy of TextData.
  void SetTextFromTextData(const TaeTextData& TextData);
  // Puts NewTextData in place of the live document (the caller keeps the previous one).
  std::unique_ptr<TaeTextData> ReplaceTextData(std::unique_ptr<TaeTextData> NewTextData);
  bool IsEmptyText();
  // Copies of the first run's and the first paragraph's attributes; EListError without a
  // paragraph.
  void GetTextAttributesAsDefaults(TaeTextAttributes& TextAttributes, TaeParagraphAttributes& ParagraphAttributes);

  // --- Song slides -----------------------------------------------------------------------------
  // The document becomes slide SlideIndex of the song; a slide without paragraphs leaves one
  // empty paragraph with the attributes of the document's last one before. The hidden text is
  // applied again and the texture invalidated.
  void RTFSongToResource(const TaeRTFSong& RTFSong, int32_t SlideIndex);
  // Appends the document to the song as one more slide.
  void ResourceToRTFSong(TaeRTFSong& RTFSong);

  // --- Invalidation ----------------------------------------------------------------------------
  // Unprepared, the data's texture invalid, and (unless a key press is still queued or sizes are
  // being normalised) the data told: DimsChanged or Invalidate.
  void InvalidateTexture(bool DimsChanged);
  void InvalidateFormatting();
  // The next UpdateTextStyles applies everything again.
  void InvalidateTextStyles() { FLastRevision = -2; }
  int32_t LastRevision() const { return FLastRevision; }

  // --- Hint, focus, display --------------------------------------------------------------------
  const String& HintText() const { return FHintText; }
  void SetHintText(const String& Value);
  // In the editor, unfocused, with a hint, not in a shape, and no text (none or one empty
  // paragraph).
  bool UsingHint();
  // The controller shows dmEdit.
  bool InEditMode() const;
  bool WantTextClipping();
  bool Focused() const { return FFocused; }
  void SetFocusedLow(bool Value) { FFocused = Value; }
  bool CanFocus() const { return FCanFocus; }
  void SetCanFocus(bool Value) { FCanFocus = Value; }
  bool PaintSoftCaret() const { return FSoftCaret; }
  void SetPaintSoftCaret(bool Value);
  bool NormalizingText() const { return FNormalizingText; }
  // Set by the token parse under the lock, cleared when the data is unprepared (under the
  // data's acquire lock) and read by the slide's prepare pass: atomic.
  bool TokensInited() const { return FTokensInited.load(); }
  void SetTokensInited(bool Value) { FTokensInited.store(Value); }
  Ref<IkvDPIHelper> DPIHelper() const { return FDPIHelper; }
  // Gives the helper to the input manager and the formatter; a different DPI invalidates.
  void SetDPIHelper(const Ref<IkvDPIHelper>& Value);
  TaeRenderBitmapCache* TextRenderCache() const { return FTextRenderCache; }
  void SetTextRenderCache(TaeRenderBitmapCache* Value);
  TkvTextSharedData* SharedData() const { return FSharedData.get(); }
  TaeInputManager* InputManager() const { return FInputManager.get(); }
  // While editing: a key press the host has not delivered yet.
  bool KeyPending() const;

  // --- Text styles ----------------------------------------------------------------------------
  // Applies the element's text styles when their revision or their defaults changed, and the
  // hidden flags while unfocused (controller and resource locked together); true when anything
  // changed, and the text is then laid out again and unprepared.
  bool UpdateTextStyles(TkvSlideElement* AElement);
  // Capitalisation, proper words, word wrap, fixed line height for scrolling text, scrolling.
  static void UpdateFormatterTransforms(TaeTextFormatterWin& Formatter, TkvSlideElement* AElement);
  // The paragraphs and runs of TemplateStyle take the attributes as their defaults.
  void SetAttributeDefaults(const TaeTextAttributes& TextAttributes, const TaeParagraphAttributes& ParaAttributes,
                            int32_t TemplateStyle);
  // The template styles the text uses, ascending.
  std::vector<int32_t> AttributesDefaultTemplateList();
  bool AutoSizeFactorExists();
  void SetAutoSizeFactor(float AutoSizeFactor, float BaseLine, int32_t TextStyle);
  void ClearAutoSizeFactor();
  bool GetFontSizeBaseLine(int32_t TextStyle, float& BaseLine, float& AutoAdjustFactor);

  // One element of a group whose texts get one common size.
  struct TkvAutoSizeElementItem {
    TkvSlideElement* Element = nullptr;
    bool Changed = false;
    float SavScaleFactor = 1;
  };
  // Gives the auto-sized texts of the list one common font size (at most MaxPointSize): each is
  // fitted with the scratch formatter, the common maximum is the smallest result, and every
  // text is fitted again under it. Scales are remembered by a hash of what affects the layout,
  // so unchanged texts are not laid out again. True when a text changed.
  static bool NormalizeTextSizes(std::vector<TkvAutoSizeElementItem>& ElementList, TaeTextFormatterWin& TextFormatter,
                                 float MaxPointSize);

  // --- Hidden text and auto-size ------------------------------------------------------------
  // Scripture text (201) and references (202) hidden by the presentation's reference options
  // (shown in the editor and on fold-back outputs), other paragraphs and runs by their style's
  // "Hidden"; visible references moved to the end, or to the top with location 0. True when a
  // flag changed.
  bool UpdateHiddenText();
  // The first paragraph's scale; the last applied one without paragraphs.
  float AutoSizeScaleFactor();
  // Every paragraph's scale times ScaleAdjustment; a new factor renews the layout box.
  void ReScale(float ScaleAdjustment);
  void UnScale();
  // The box the text is laid out in: the element's size in target pixels less the margin push,
  // its polygon wrap when it wants one, the margins (GetFormatTargetDims also takes the scaled
  // margins off the size).
  static TkvFormatElementTargetDims GetFormatTargetDimsNoMargins(TkvSlideElement* AElement);
  static TkvFormatElementTargetDims GetFormatTargetDims(TkvSlideElement* AElement);

  // --- Tokens (against the presentation's token set) -------------------------------------------
  // Registers the document's token spans with the set under this resource's uid and marks the
  // tokens initialised; true when a span shows stale text for the set's edit mode. False
  // without an element.
  bool ParseTokens();
  // The set rewrites the document's token spans for its edit mode; a changed document is
  // unprepared, its texture invalid and laid out again, and true is returned.
  bool MergeTokens();
  // The set's edit mode shows a time-based token this text shows, so the output keeps
  // animating.
  bool WantTokenAnimation();

  // --- Editing in place (main thread) ---------------------------------------------------------
  // Focus: a change redraws when a selection shows or the hint comes or goes; focused, the
  // caret goes to the end when it has none; unfocused, the hidden text is applied again.
  void SetFocused(bool Value);
  // Only in the editor, focused, with a caret; consumed when the input manager took the key.
  bool KeyDown(uint16_t& Key, TShiftState Shift);
  // Typed text at the caret; the same conditions.
  bool InsertText(const String& Value);
  // A token span showing TokenCaption for the token TokenGUID at the caret, as one undo step.
  void InsertToken(const String& TokenCaption, const String& TokenGUID);
  // Undo and redo: the base's steps first, then the input manager's ("ActionFromInputManager"),
  // with the undo being processed for the whole call (so it marks no override).
  bool UndoAction(const Ref<IkvUndoAction>& Action) override;
  bool RedoAction(const Ref<IkvUndoAction>& Action) override;
  using TkvShowResource::InitUndoStackInfo;
  // The base, then the input manager logs to the stack under this resource's id.
  void InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) override;
  // Marks the misspelled words with Speller (the controller and the resource locked); never for
  // scripture or copyright elements, nor while live spelling is suspended.
  void DoLiveSpelling(const Ref<IaeSpeller>& Speller);
  // Removes the marks; true when there were any (the text is then laid out again).
  bool ClearLiveSpelling();
  bool NoLiveSpellCheck() const { return FNoLiveSpellCheck; }
  void SetNoLiveSpellCheck(bool Value) { FNoLiveSpellCheck = Value; }
  // A right click in the focused text in the editor: a misspelled word at Point (content
  // pixels) is reported to the controller with the menu to fill; true then.
  bool ContextPopup(TPointF& Point, TPopupMenu* PopupMenu);
  // The mouse in the editor (content pixels): a press needs focus and keeps its point (no
  // double click while a theme style is highlighted); a move needs focus and, for auto-sized
  // text in a polygon, a point inside it; a release needs only the editor.
  bool MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor);
  bool MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor);
  bool MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor);
  // Drag out: the mouse gesture ends and the input manager drags its selection, offering the
  // plain text (twice: Unicode and 8-bit), the editor's source id and the rich text, to be
  // copied or moved.
  void DoDrag() override;
  void BeginAdvEditTextDrag(const String& PlainText, const String& RTFText, int64_t SourceID) override;
  static Ref<IkvDataObject> CreateDragDataObject(const String& PlainText, const String& RTFText, int64_t SourceID);
  // Asks the controller for a live-spelling update while focused.
  void LiveSpellUpdate(bool TextChanged);

  // --- Caret, highlight and pop-up placement --------------------------------------------------
  // Redraws when the highlighted text style under the caret moved, when a soft caret is painted,
  // or when an old highlight is still shown; then, while focused, tells the controller the caret
  // changed.
  void UpdateCaretHighlight();
  // The drop point of a drag (4 wide, its item's height) or the caret of the last render, in
  // content pixels; false when there is none.
  bool GetCaretRect(bool DropPoint, TkvVectorRectF& Rect);
  bool CanCopy();
  bool CanCut();
  bool CanPaste();
  bool CanSelectAll();
  void Copy();
  void Cut();
  void Paste(bool ForcePlain);
  void SelectAll();

  // --- Drops, full spelling, the clipboard and attribute commands (main thread) --------------
  // A drag over the text: data this editor offered is moved, other text copied; the drop point
  // follows the pointer (content pixels). The caller holds a reference to DataObject.
  bool DragOver(const Ref<IkvDataObject>& DataObject, const TPointF& Point, TDragOperation& Operation);
  bool DragDrop(const Ref<IkvDataObject>& DataObject, const TPointF& Point);
  void DragLeave();
  // Runs DialogCheck over the text with a parser of Speller, live spelling suspended and the
  // selection shown meanwhile (also when the dialog fails); the selection is cleared after.
  // Scripture, copyright and texts without a paragraph are not checked.
  void DoFullSpellCheck(const Ref<IaeSpeller>& Speller, const Ref<IaeSpellerDialogCheck>& DialogCheck, bool& Canceled);
  bool SpellCheckingDialog() const { return FSpellCheckingDialog; }
  // The clipboard's text, when it holds some the editor takes, replaces the document: rich
  // text as rich text, other text as plain text.
  void SetTextFromClipboard();
  // The document's rich-text source onto the clipboard.
  void DumpRTFSourceToClipboard();
  // One attribute change as one undo step: to the selection (or the typing attributes) when
  // focused with a caret, else to the whole text.
  void SetAttribute(TaeAttributeVar Attribute, const Variant& Value);
  // The attributes and the template styles of the same scope.
  void UpdateSelectionTextAttributes(TaeTextAttributes& TextAttributes, TaeParagraphAttributes& ParaAttributes);
  std::unique_ptr<TkvInt32List> CreateSelectedTextStyleList();
  // Whether a size or list-level step stays in range: for the selection when focused, else for
  // the whole text.
  bool CanFontSizeAdjust(float Step);
  bool CanListLevelAdjust(int32_t Step);
  bool CanFontSizeDec() { return CanFontSizeAdjust(-1); }
  bool CanFontSizeInc() { return CanFontSizeAdjust(1); }
  bool CanListLevelDec() { return CanListLevelAdjust(-1); }
  bool CanListLevelInc() { return CanListLevelAdjust(1); }
  bool IsAllSelected();
  bool SelectionExists();
  bool OverwriteMode();
  void SetOverwriteMode(bool Value);
  // Input changed the text since the last undo step (the outline editor asks).
  bool TextDataInputChangeUndoFlag();
  void ResetTextDataInputChangeUndoFlag();
  TaeInputManager* LockInputManager();
  void UnLockInputManager() { UnLock(); }

  // --- Preparation (on the preparing thread or the main thread) --------------------------------
  // True when the texture is up to date; false when a render went to the text renderer thread
  // (the old texture stays shown). The first render of a text, thumbnails and previews render at
  // once.
  bool PrepareText(TkvSlideElement* AElement);
  // Target pixels to output pixels: the smaller of the height and width ratios of the
  // renderer's output and the controller's actual target size.
  float GetOutputScale(TkvSlideElement* AElement);
  // The rendered scale over the present output scale (1 when equal or unknown).
  float GetPostScale();
  TkvVectorRectF ContentRectToScreen(const TkvVectorRectF& ScreenDims, const TRectF& Bounds);
  // The part of the screen the text can be seen in, relative to the element, grown by its
  // shadow and turned against the text's rotation.
  TRectF GetInternalClip(const TkvVectorRectF& ScreenDims);
  bool RenderWasClipped();
  // Hands a snapshot of the live text to the text renderer thread (only the newest waiting one
  // is rendered).
  void RequestThreadRender();
  // Tells the text renderer thread to stop and joins it; afterwards no render is in progress.
  // Never called with the resource lock held.
  void CloseThreadRenderer();
  // Set while no render of the thread is in progress.
  const Ref<IkvEventObj>& ThreadDone() const { return FThreadDone; }
  // Whether a snapshot was handed to the thread and the thread has not ended since.
  bool WaitingOnThread();

 private:
  bool UndoRedo(const Ref<IkvUndoAction>& Action, bool Undo);
  // Highlighting is on and the caret stands in a template style.
  bool CaretStyleHighlighted();
  friend class TkvTextSharedData;
  friend class TkvTextResourceData;

  // Copies, reset afterwards.
  void ResetAfterCopy();
  // The document changed as a whole.
  void TextReplaced();
  // The document to render (the hint's when UsingHint).
  TaeTextData* GetRenderTextData();
  TkvVectorRectF GetInputCaretDims();
  TRectF GetSoftCaretRect();
  // Lays out (when needed) and rasterises Snapshot with Data's rasteriser; AbortThread (may be
  // nil) stops it between the steps.
  void RenderText(TkvThread* Thread, TkvTextSharedData& Snapshot, TaeTextData& TextData, TkvTextResourceData* Data);
  // The result of a thread render: taken as the live text when its inputs still match, else
  // only its texture shown.
  void TakeThreadResult(bool Force, std::unique_ptr<TkvTextSharedData>& Result, TkvTextResourceData* Data);
  void PublishResult(TkvTextSharedData& Source, TkvTextResourceData* Data);
  void ThreadRenderLoop(TkvThreadMsg* Thread);
  void ThreadTimerFired(TObject* Sender);
  // Focused with a caret: the selection; else the whole text.
  TaeSetAttributesScope AttributeScope() const;
  // The input manager's reports.
  void WireInputManager();
  void TextChangedByInput();
  // The new default paragraph of the document: the element's template style for its level.
  void NewDefaultParagraph(TaeRawParagraph& Paragraph);

  TkvTextResourceData* FResourceData = nullptr;
  std::unique_ptr<TkvTextSharedData> FSharedData;
  // FRenderLock guards the snapshots, the thread, FThreadRunning, FWaitingOnThread and the
  // timer's enabling; it is never held while rendering or waiting.
  std::unique_ptr<TkvTextSharedData> FThreadSharedDataIn;
  std::unique_ptr<TkvTextSharedData> FThreadSharedDataOut;
  TThreadPtr<TkvThreadMsg> FThreadRenderer;
  bool FThreadRunning = false;
  Ref<TkvCriticalSection> FRenderLock;
  Ref<IkvEventObj> FThreadDone;
  bool FWaitingOnThread = false;
  std::unique_ptr<TkvThreadTimer> FThreadTimer;
  TaeRenderBitmapCache* FTextRenderCache = nullptr;
  std::unique_ptr<TaeTextFormatterWin> FTransHintFormatter;
  std::atomic<bool> FTokensInited{false};
  bool FSoftCaret = false;
  // The data each held Lock took (nil when there was none), innermost last, so that UnLock
  // releases what its Lock took even when the data was made or dropped in between; touched
  // only under the resource's own lock.
  std::vector<TkvTextResourceData*> FLockedData;
  std::unique_ptr<TaeTextData> FHintTextData;
  std::unique_ptr<TaeInputManager> FInputManager;
  std::unique_ptr<TaeDropHandler> FDropHandler;
  bool FCanFocus = true;
  bool FFocused = false;
  bool FSpellCheckingDialog = false;
  bool FNoLiveSpellCheck = false;
  // A theme is being edited: the text style under the caret is highlighted.
  bool FHighlightCaretTemplateStyle = false;
  // Where the last press was, in content pixels: the drag image's hot spot.
  TPointF FMouseDownClick;
  std::atomic<bool> FNormalizingText{false};
  std::atomic<int32_t> FLastRevision{-1};
  String FHintText;
  float FLastScaleFactor = 1.0f;
  Ref<IkvDPIHelper> FDPIHelper;
  // A stored rich text the reader refused, written back as it was read until the text changes.
  String FRefusedRTF;
  bool FHasRefusedRTF = false;
};

class TkvTextResourceData : public TkvShowResourceData {
 public:
  TkvTextResourceData(const Ref<IkvShowResourceDataList>& Owner, TkvTextResource* TextResource);
  ~TkvTextResourceData() override;

  TkvTextResource* TextResource() const { return FTextResource; }
  // Not while a thread result waits to be taken.
  bool Prepared() override;
  bool SupportsResize() override { return false; }
  bool Transparent() override { return true; }
  bool CanFocus() override { return FTextResource != nullptr && FTextResource->CanFocus(); }
  // Focus, keys, the context menu and the clipboard go to the resource.
  void FocusChanged(bool Focused) override;
  bool ContextPopup(TPointF& Point, TPopupMenu* PopupMenu) override;
  bool MouseDown(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) override;
  bool MouseMove(TShiftState Shift, TPointF Point, TCursor& Cursor) override;
  bool MouseUp(TMouseButton Button, TShiftState Shift, TPointF Point, TCursor& Cursor) override;
  bool KeyDown(uint16_t& Key, TShiftState Shift) override;
  bool InsertText(const String& Text) override;
  void InsertToken(const String& TokenCaption, const String& TokenGUID);
  bool CanCopy() override;
  bool CanCut() override;
  bool CanPaste() override;
  bool CanSelectAll() override;
  void Copy() override;
  void Cut() override;
  void Paste(bool ForcePlain) override;
  void SelectAll() override;
  // Runs the resource's PrepareText and then UpdateAnimation; true when the texture is up to
  // date.
  bool Prepare(bool InThread, TkvSlideElement* Element, TkvShowResource* Resource) override;
  // The controller keeps animating a prepared text of a shown element while it scrolls, has
  // dynamic content or shows a time token that moves; otherwise (and hidden) it stops.
  void UpdateAnimation();
  void Play(uint8_t Flags) override;
  void Stop() override { StopAnimation(); }
  // Drops the texture, stops the text renderer thread (waiting for it) and frees the rasteriser.
  void UnPrepare() override;
  void FreeResourceData() { UnPrepare(); }
  // Where the texture goes: the element's screen rectangle at whole pixels moved by the raster's
  // origin.
  TkvVectorRectF GetPaintRect(TkvSlideElement* Element) override;
  TkvVectorRectF GetTextBounds(TkvSlideElement* Element, const TkvVectorRectF& Rect);
  // Where the raster reaches on screen: its unclipped extent when it has one, else the visible
  // part of Rect; Rect without an element.
  TkvVectorRectF GetRasterBounds(TkvSlideElement* Element, const TkvVectorRectF& Rect);
  // The resource's caret (or drop point) rectangle.
  bool GetCaretDims(bool DragCaret, TkvVectorRectF& CaretDims) override;
  // Drops go to the resource; Effect is 1 (copy), 2 (move) or 0 (refused).
  void DragOver(IkvDataObject* DataObject, TPointF Point, uint32_t& Effect) override;
  bool DragDrop(IkvDataObject* DataObject, TPointF Point) override;
  void DragLeave() override;
  void SetTextFromClipboard();
  void DumpRTFSourceToClipboard();
  bool IsAllSelected();
  bool OverwriteMode();
  void SetOverwriteMode(bool Value);
  TaeInputManager* LockInputManager();
  void UnLockInputManager();

  bool TextureValid() const { return FTextureValid.load(); }
  bool WantUpdate() const { return FWantUpdate.load(); }
  TkvVectorRectF ElementDims() const { return FElementDims; }
  TkvVectorRectF ScreenDims() const { return FScreenDims; }
  int64_t Revision() const { return FRevision.load(); }
  bool DynamicContent() const { return FDynamicContent; }
  void SetDynamicContent(bool Value) { FDynamicContent = Value; }
  // The rasteriser, made on first need with the resource's DPI helper and render cache.
  std::shared_ptr<TaeRenderAgg> TextRenderAgg();
  TaeRenderBitmapCache* TextRenderCache();
  void SetTextRenderCache(TaeRenderBitmapCache* Value);

 private:
  friend class TkvTextResource;

  TkvTextResource* FTextResource;
  std::atomic<bool> FTextureValid{false};
  // FRasteriserLock guards the rasteriser's making and freeing.
  std::mutex FRasteriserLock;
  std::shared_ptr<TaeRenderAgg> FTextRenderAgg;
  bool FDynamicContent = false;
  std::atomic<bool> FWantUpdate{false};
  TkvVectorRectF FElementDims;
  TkvVectorRectF FScreenDims;
  std::atomic<int64_t> FRevision{0};
};
