// TkvRichEdit: the control through which a rich-text document is edited on screen. A
// vertically scrolling box that owns the document, its formatter, the input manager, the
// drop handler, a caret and a paint buffer with both renderers (the plain GDI-style one and
// the anti-aliased one). Keys, mouse, drags and focus go to the input manager; its notices
// come back here, where the text is laid out again, the buffer re-rendered on the next paint
// and the owner told through the events. The outline and alert editors derive from it and
// override the virtual operations below, so their order and meaning are fixed.
//
// Coordinates: control (the box's local units), content (control plus the viewport
// position) and layout (device pixels, what the formatter and input manager use):
//   LocalToDocument(P) = (viewport position - render offset + P) x format scale
//   DocumentToLocal(P) = P / format scale + render offset - viewport position
//
// Change notices are batched by BeginChange/EndChange: flag 1 (text changed) is announced
// once at the outermost EndChange; flag 2 (vertical position) only outside a batch.
// Descendants use 4 and 8.
//
// Painting renders the text into the buffer only when it is invalid, the origin moved, or
// its size or scale changed; otherwise the buffer is drawn as it is (RenderCount counts the
// renders). The caret is drawn over the buffer and blinks while the control has the focus
// (CaretBlinkInterval on, as long off); each caret move shows it again at once.
//
// Files: written as UTF-8 (the engine's RTF is ASCII); a ".txt" file (any case) is read by
// its byte-order mark, else as UTF-8 when its first 100,000 bytes are valid UTF-8; every
// other file, or text that will not decode, is read as UTF-8 when valid, else Windows-1252.
//
// Main thread only. Runs on the class library; painted by the Qt host's canvas.
#pragma once

#include <memory>

#include "FMX.Layouts.h"
#include "FMX.Menus.h"
#include "FMX.Text.TextEditor.h"
#include "KV.AdvEditDragDrop.h"
#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditInputManager.h"
#include "KV.AdvEditRTF.h"
#include "KV.AdvEditRenderAgg.h"
#include "KV.AdvEditRenderGDI.Linux.h"
#include "KV.AdvEditSpellIntf.h"
#include "KV.AdvEditSpellingMenu.FMX.h"
#include "KV.AdvEditTextData.h"
#include "KV.Base.h"
#include "KV.UndoIntf.h"
#include "KV.UndoLogState.h"
#include "KVform.SpellCheckDialog.FMX.h"

class TkvRichEdit;

inline constexpr uint32_t RichEditChangeText = 1;
inline constexpr uint32_t RichEditChangeVPos = 2;

// The control's change lock: the gathered flags go to the control's ChangeLockAction.
class TkvRichEditBeginEndObject : public TkvBeginEndObject {
 public:
  explicit TkvRichEditBeginEndObject(TkvRichEdit* AParent) : FParent(AParent) {}

 protected:
  void ProcessUpdateFlags(uint32_t Flags) override;

 private:
  TkvRichEdit* FParent;
};

using TkvRichEditPaintCustomBackground =
    std::function<void(TObject* Sender, TBitmap* Buffer, const TPointF& ScrollOffset)>;
using TaeSpellResetTimerEvent = std::function<void(TObject* Sender, bool TextChanged)>;

// Milliseconds the caret stays shown, and then hidden, while it blinks.
inline constexpr uint32_t CaretBlinkInterval = 500;

class TkvRichEdit : public TCustomScrollBox,
                    public IkvSpellCheckDialogResponder,
                    public IkvUndoAwareObject,
                    public IaeDragBeginner {
 public:
  explicit TkvRichEdit(TComponent* AOwner);
  ~TkvRichEdit() override;

  // --- IkvUndoAwareObject ---
  TGUID UndoObjectID() override { return FUndoObjectID; }
  Ref<IkvUndoStack> UndoStack() override { return FUndoStack; }
  bool FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) override;
  bool UndoAction(const Ref<IkvUndoAction>& Action) override;
  bool RedoAction(const Ref<IkvUndoAction>& Action) override;
  void InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) override;
  void InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack, const TGUID& ID) override;

  // --- IaeDragBeginner ---
  void BeginAdvEditTextDrag(const String& PlainText, const String& RTFText, int64_t InputManagerID) override;

  // --- Document ---
  virtual void Clear();
  void Reformat(bool ForceFull);
  void AfterReformat();
  virtual void LoadFromStream(TStream& Stream, bool PlainText);
  bool LoadFromFile(const String& FileName);
  void SaveToFile(const String& FileName);
  virtual void AssignTextData(const TaeTextData& Source);
  void CopyTextDataTo(TaeTextData& Target) const;
  String Text() const { return FTextData->Text(); }
  virtual void SetText(const String& Value);
  String RTF();
  virtual void SetRTF(const String& Value);
  String RenderedRTF();
  String PrintedRTF();

  float ParaIndexToYPos(int32_t ParaIndex);
  float ParaIndexToHeight(int32_t ParaIndex);
  int32_t ParaIndexFromXY(float X, float Y);

  // --- Editing ---
  void SelectAll() { FInputManager->SelectAll(); }
  void DeSelect() { FInputManager->DeSelect(); }
  void Cut() { FInputManager->Cut(); }
  void Copy() { CopyLow(); }
  void CopyAll();
  void Paste(bool ForcePlain = false);
  void PasteSource();
  bool CanCopy() const { return SelectionExists(); }
  bool CanCopyAll() const;
  bool CanCut() const { return SelectionExists() && !ReadOnly(); }
  bool CanPaste() const;
  bool SelectionExists() const { return FInputManager->SelectionExists(); }

  // --- Spelling ---
  bool DoLiveSpellCheck();
  void DoDelayedSpellCheck(bool TextChanged);
  void ClearLiveSpellCheck();
  const Ref<IaeSpeller>& LiveSpeller() const { return FExternalLiveSpeller; }
  void SetLiveSpeller(const Ref<IaeSpeller>& Value);
  bool DoingModalSpellCheck() const { return FDoingModalSpellCheck; }
  // The spelling dialog over the whole text, modally, with the live check held off meanwhile
  // (nothing without a speller); the live check is restarted afterwards, also on failure.
  void DoFullSpellCheck(const Ref<IaeSpeller>& Speller);

  void SetDefaultFont(const String& FontName, float FontSize);

  // Opens the context menu at Point (screen coordinates; from the keyboard the caret decides);
  // false when it would be empty.
  bool PopupContextMenu(const TPointF& Point, bool FromKeyboard);
  // The menu last built, owned by the control.
  TPopupMenu* ContextPopup() const { return FContextPopup; }
  TaeLiveSpellPopupMenu* LiveSpellerPopupMenu() const { return FLiveSpellerPopupMenu.get(); }

  // --- Properties ---
  bool ReadOnly() const { return FInputManager->ReadOnly(); }
  void SetReadOnly(bool Value);
  bool SelectorMode() const { return FSelectorMode; }
  void SetSelectorMode(bool Value);
  bool PlatformRendering() const { return FPlatformRendering; }
  void SetPlatformRendering(bool Value);
  bool AutoListLevelIndent() const { return FTextFormatter->AutoListLevelIndent(); }
  void SetAutoListLevelIndent(bool Value);
  float AutoListLevelMargin() const { return FTextFormatter->AutoListLevelMargin(); }
  void SetAutoListLevelMargin(float Value);
  bool OverwriteMode() const { return FInputManager->OverwriteMode(); }
  void SetOverwriteMode(bool Value) { FInputManager->SetOverwriteMode(Value); }
  float MarginX() const { return FFormatMargin.X; }
  void SetMarginX(float Value);
  float MarginY() const { return FFormatMargin.Y; }
  void SetMarginY(float Value);
  float LeftBorder() const { return FLeftBorder; }
  void SetLeftBorder(float Value);
  float RightBorder() const { return FRightBorder; }
  void SetRightBorder(float Value);
  float VPos() const { return ViewportPosition().Y; }
  void SetVPos(float Value);
  float EditorHeight() { return DoCalcContentBounds().Height(); }
  float EditorWidth();
  TRectF RealClientRect() const;
  float RealClientWidth() const { return RealClientRect().Width(); }
  float FormatScale() const { return FFormatScale; }
  float CanvasScale() const { return FCanvasScale; }

  TaeInputManager* InputManager() const { return FInputManager.get(); }
  TaeTextData* TextData() const { return FTextData.get(); }
  TaeTextFormatterWin* TextFormatter() const { return FTextFormatter.get(); }
  const Ref<IkvDPIHelper>& DPIHelper() const { return FDPIHelper; }
  TCaret* Caret() const { return FCaret.get(); }
  // The caret's blink: the timer runs while the control has the focus (and is not in selector
  // mode); CaretBlinkOn tells whether the caret is in its shown half.
  TTimer* CaretBlinkTimer() const { return FCaretBlinkTimer.get(); }
  bool CaretBlinkOn() const { return FCaretBlinkOn; }
  // Renders of the paint buffer so far.
  int32_t RenderCount() const { return FRenderCount; }
  // The paint buffer (nullptr before the first render with a size).
  TBitmap* Buffer() const { return FBuffer.get(); }

  TNotifyEvent OnCaretUpdated;
  TNotifyEvent OnVPosChange;
  TNotifyEvent OnChange;
  TkvRichEditPaintCustomBackground OnCustomPaintBK;
  TaeSpellResetTimerEvent OnResetLiveSpellTimer;
  TNotifyEvent OnSpellingIgnored;
  TNotifyEvent OnSpellingDictChange;
  TNotifyEvent OnDragBegin;

  // --- Class library ---
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void DialogKey(uint16_t& Key, TShiftState Shift) override;
  bool ShowContextMenu(const TPointF& ScreenPosition) override;
  void DragEnter(const TDragObject& Data, const TPointF& Point) override;
  void DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) override;
  void DragDrop(const TDragObject& Data, const TPointF& Point) override;
  void DragLeave() override;
  void DragEnd() override;
  void DoEnter() override;
  void DoExit() override;
  bool HandlesDragOver() const override { return true; }
  String GetDefaultStyleLookupName() const override { return u"kv.richedit.style"; }
  TFmxObject* FindStyleResource(const String& AStyleLookup, bool Clone = false) override;

  friend class TkvRichEditBeginEndObject;

 protected:
  // --- New virtual operations (the order descendants rely on) ---
  virtual TAlphaColor GetBackgroundColor();
  virtual void AdjustContentRect(TRectF& Rect, TPointF& Origin);
  virtual void ChangeLockAction(uint32_t Flags);
  virtual void DoChange();
  virtual void DoVPosChange();
  virtual bool MouseInputAllowed(float X, float Y);
  virtual void InputMouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
  virtual void CopyLow();
  virtual void PasteLow(TaePasteFlag PasteFlag);
  virtual void StyleApplied() {}
  virtual void ContentPaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
  virtual void ContentResized(TObject* Sender);
  virtual void ScaleChanged();
  virtual void DoPaintCustomBackground(TBitmap* Buffer, const TPointF& ScrollOffset);
  virtual void InitDefaultTextAttributes(TObject* Sender, const TaeRawParagraph& Paragraph,
                                         TaeTextAttributes& RunAttributes);
  virtual void InitDefaultParagraphAttributes(TObject* Sender, const TaeRawParagraph& Paragraph,
                                              TaeParagraphAttributes& ParagraphAttributes);
  void DoSpellingIgnored() override;
  void DoSpellingDictChange() override;
  virtual void ScrollCaretIntoView(bool Center);
  virtual void UpdateCaret();
  virtual void CaretChanged();
  virtual void TextDataReplaced();

  // --- For descendants ---
  void BeginChange() { FChangeLock->BeginUpdate(); }
  void EndChange() { FChangeLock->EndUpdate(); }
  void InvalidateBuffer();
  void ResetLiveSpellTimer(bool TextChanged) { DoDelayedSpellCheck(TextChanged); }
  TPointF LocalToDocument(const TPointF& P) const;
  TPointF DocumentToLocal(const TPointF& P) const;
  TPointF ScreenToDocument(const TPointF& P) const { return LocalToDocument(ScreenToLocal(P)); }
  TPointF DocumentToScreen(const TPointF& P) const { return LocalToScreen(DocumentToLocal(P)); }
  float GetFormatWidth();
  void UpdateDocSize();
  void SetLeftBorderLow(float Value);
  void SetRightBorderLow(float Value);
  void GetDefaultFont(String& Name, float& Size, TColor& Color) const;
  void NotifyChange();
  void NotifyVPosChange();
  void CalcRenderOrigin(TRectF& Rect, TPointF& Origin);

  // --- Class library ---
  TRectF DoCalcContentBounds() override;
  void DoRealignContent(const TRectF& R) override;
  void Resize() override;
  void ApplyStyle() override;
  void FreeStyle() override;

  bool FPrinting = false;
  TaeRenderColors FRenderColors;
  TaeRenderColors FRenderColorsInactive;
  TAlphaColor FRenderFontColor = 0xFF000000;
  TPointF FRenderOffset{6, 6};
  std::unique_ptr<TkvUndoLogState> FUndoLogState;
  TGUID FUndoObjectID;
  Ref<IkvUndoStack> FUndoStack;

 private:
  void CreateDPIHelper();
  void RenderBuffer(const TSize& Size, float Scale, const TPointF& Origin);
  TaeRenderAgg& GetAggRenderer();
  TRectF GetCaretRect() const;
  // Shows the caret and starts its blink over (stops it without the focus).
  void RestartCaretBlink();
  TRectF GetDropPointRect() const;
  void ApplyCursor(TCursor Cursor);
  Ref<IkvDataObject> DragDataObject(const TDragObject& Data) const;
  bool IsDestroying() const { return ComponentState().Contains(csDestroying); }

  bool FSelectorMode = false;
  TControl* FContent = nullptr;  // a child: the viewport-sized surface the text is painted on
  TPointF FFormatMargin{6, 6};
  std::unique_ptr<TkvRichEditBeginEndObject> FChangeLock;
  Ref<IkvDPIHelper> FDPIHelper;
  std::unique_ptr<TaeRTFParser> FRTFParser;
  std::unique_ptr<TaeTextData> FTextData;
  std::unique_ptr<TaeTextFormatterWin> FTextFormatter;
  std::unique_ptr<TaeRenderAgg> FTextRenderAgg;
  std::unique_ptr<TaeInputManager> FInputManager;
  std::unique_ptr<TaeDropHandler> FDropHandler;
  float FLeftBorder = 0;
  float FRightBorder = 0;
  TSizeF FDocSize;
  float FCachedContentWidth = 100;
  std::unique_ptr<TaeRenderAgg> FAggRenderer;
  bool FPlatformRendering = true;
  bool FBufferValid = false;
  TPointF FBufferLastOffset;
  std::unique_ptr<TBitmap> FBuffer;
  float FCanvasScale = 1;
  float FFormatScale = 1;
  std::unique_ptr<TCaret> FCaret;
  std::unique_ptr<TTimer> FCaretBlinkTimer;
  bool FCaretBlinkOn = true;
  String FFontName;
  float FFontSize = 0;
  TAlphaColor FDropPointColor = 0xFF000000;
  bool FMouseDown = false;
  TPopupMenu* FContextPopup = nullptr;  // owned by the control
  Ref<IaeSpeller> FExternalLiveSpeller;
  bool FNoLiveSpellCheck = false;
  std::unique_ptr<TaeLiveSpellPopupMenu> FLiveSpellerPopupMenu;
  bool FDoingModalSpellCheck = false;
  std::unique_ptr<TaeRenderGDIBitmap> FRenderGDIBitmap;
  Ref<IkvDataObject> FDragData;  // the data object of a drag from outside, while it lasts
  int32_t FRenderCount = 0;
};

// Registers TkvRichEdit with the class registry, once.
void RegisterRichEditClasses();
