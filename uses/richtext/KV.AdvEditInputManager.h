// TaeInputManager: the editing controller between one document (TaeTextData) and the
// formatter that lays it out (TaeTextFormatterWin). It owns the caret and the selection, keeps
// the typing attributes that follow the caret, and tells its host through events when to
// repaint, scroll or refresh menus; it never draws (hosts read the caret and selection
// properties and paint them).
//
// Places in the text. A selection point (an item of the current layout and an offset in it)
// is only valid until the formatter rebuilds its items; a selection position (a text
// position) survives that. Every operation that reformats converts caret and anchor to
// positions first and back afterwards. The caret is valid exactly when the formatter is
// formatted and the caret point has an item; a selection exists when the caret is valid and
// anchor and caret are not equivalent points (the end of one item and the start of the next
// are the same place, so they select nothing).
//
// Life cycle: create (with a DPI helper or none), Attach to a document and its formatter,
// re-Attach at any time (caret and selection keep their text positions), Detach or destroy
// before the document or formatter goes. After the first Attach there is no caret until a
// caret command places one (CaretMoveToStart, CaretMoveToParagraph, SetSelection,
// LoadSelectionPos). Whenever the formatter rebuilds its items it calls
// InvalidateSelectionPoints, which puts a valid caret at the start of the text (the caller
// that reformatted restores the caret from the positions it saved).
//
// No operation raises an error of its own; errors of the document or formatter propagate.
// User-interface thread only; no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KV.AdvEditAttributes.h"
#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditKeyBindingResponderIntf.h"
#include "KV.AdvEditSelectionTypes.h"
#include "KV.AdvEditSpellIntf.h"
#include "KV.AdvEditTextData.h"
#include "KV.DPIHelper.h"
#include "KV.Int32List.h"
#include "KV.UndoActionPropSet.h"
#include "KV.UndoIntf.h"
#include "System.Classes.h"
#include "System.Types.h"
#include "System.UITypes.h"
#include "System.Variants.h"

// A selection kept as text positions across a reformat.
struct TaeSavedSelectionPos {
  TaeSelectionPos Caret;
  TaeSelectionPos Anchor;  // equal to Caret when nothing is selected
  bool Valid = false;      // the caret was valid when saved
  bool Selecting = false;  // a selection existed when saved
};

enum TaeMouseDoing : uint8_t { mdNothing, mdClicking, mdSelecting, mdDragging, mdDraggingImmutable, mdDropping };
enum TaePasteFlag : uint8_t { pfNone, pfInternal, pfPlain, pfSource };
// sasSelected: the selection, or the caret when nothing is selected; sasAll: the document.
enum TaeSetAttributesScope : uint8_t { sasSelected, sasAll };

using TaeIsValidTemplateStyleMix =
    std::function<void(TObject* Sender, uint32_t TargetTemplateStyle, uint32_t SourceTemplateStyle, bool& ValidMix)>;
using TaeGetBoundsEvent = std::function<void(TObject* Sender, TRectF& R)>;
using TaeGetPointEvent = std::function<void(TObject* Sender, TPointF& S)>;
using TaeGetSelectedTextsEvent =
    std::function<void(TObject* Sender, String& RTFText, String& Unicode, String& PlainText, bool ForDragDrop)>;
using TaePasteRTFEvent =
    std::function<void(TObject* Sender, const String& RTF, TaePasteFlag PasteFlag, bool WantSelection)>;
using TaePasteTextEvent = std::function<void(TObject* Sender, bool UserTyped, const String& Text, bool WantSelection)>;
using TaeGetPageHeightEvent = std::function<void(TObject* Sender, float& PageHeight)>;

// Starts an outgoing drag of editor text: the host's side of DoDrag (the rich edit control
// implements it).
class IaeDragBeginner : public virtual IInterface {
 public:
  virtual void BeginAdvEditTextDrag(const String& PlainText, const String& RTFText, int64_t SourceID) = 0;
};

// The manager is its own key responder (the key table's operations below); as an interface it
// is not reference-counted.
class TaeInputManager : public TObject, public IaeKeyBindingResponder {
 public:
  // Without a DPI helper the manager makes one with its defaults.
  explicit TaeInputManager(const Ref<IkvDPIHelper>& DPIHelper = nullptr);
  ~TaeInputManager() override;
  TaeInputManager(const TaeInputManager&) = delete;
  TaeInputManager& operator=(const TaeInputManager&) = delete;

  // Life cycle.
  // Binds a document and its formatter and installs the formatter's invalidate and
  // width-reformat handlers. Switching to another formatter or document keeps caret and
  // selection at their text positions and fires OnCaretMove and OnSelChange; the first
  // attach leaves the caret empty.
  void Attach(TaeTextData* TextData, TaeTextFormatterWin* TextFormatter, bool KeepCaretAttributes);
  // Clears the drop point, forgets the document and removes the handlers from the formatter
  // (clearing its renderer selection).
  void Detach();
  void SetTextDataLow(TaeTextData* NewTextData) { FTextData = NewTextData; }
  // Edits are logged to UndoStack under UndoAwareObjectID; with no stack or an empty id
  // nothing is logged.
  void SetUndoStack(const Ref<IkvUndoStack>& UndoStack, const TGUID& UndoAwareObjectID);

  // Undo steps. Every editing command is one sequence on the stack: its marker (kind and
  // caption), an "im-td-changed" step with the first action after a reset of the change flag,
  // an "im-signal" "undo" step, the selection before, the change's own steps, the selection
  // after and an "im-signal" "redo" step. Caret moves and deletions extend the previous
  // sequence of their kind (the closing signal moves to the new end); plain caret moves of
  // any object merge into one "Move Cursor" sequence. Nothing is logged while an undo or redo
  // is applied, while logging is disabled, or without a stack or an object id.
  void DisableUndoLog() { ++FDisableLog; }
  void EnableUndoLog() {
    if (FDisableLog > 0) --FDisableLog;
  }
  bool CanLogUndo() const;
  // Always paired with EndUndoSeq, also when it answers false (nothing may be logged).
  bool BeginUndoSeq(bool Extend, const String& Kind, const String& Caption);
  void EndUndoSeq();
  // A new step of this editor on the stack; false (and none) when nothing may be logged.
  bool LogUndoAction(const String& Kind, const String& Caption, Ref<IkvUndoActionPropSet>& Action);
  // The selection (and, WithCaretAttributes, copies of the typing attributes) in a new
  // "im-caret-log" step, or in Action when one is given.
  void LogCaret(bool WithCaretAttributes, const Ref<IkvUndoActionPropSet>& Action = nullptr);
  void SaveSelectionToUndoAction(const Ref<IkvUndoActionPropSet>& UndoAction) { LogCaret(true, UndoAction); }
  bool RestoreSelectionFromUndoAction(const Ref<IkvUndoActionPropSet>& UndoAction);
  // Logs "im-td-changed" false when the flag is set, without a sequence of its own.
  void ResetTextDataInputChangeUndoFlag();
  // Applying this editor's steps: Exception "Incorrect undo object" for a step of another
  // object or one that is not the input manager's; "Can't process an undo action while we
  // are logging a sequence" while a sequence of this editor is open. The answer is whether
  // the step found its data.
  bool Undo(const Ref<IkvUndoAction>& UndoAction);
  bool Redo(const Ref<IkvUndoAction>& UndoAction);
  Ref<IkvUndoActionPropSet> UndoActionPropSet(const Ref<IkvUndoAction>& Action) const;
  void BeginProcessUndoAction();
  void EndProcessUndoAction();
  static Ref<IkvUndoActionPropSet> CreateInputManagerUndoAction(const TGUID& OwnerID, const String& Caption);
  static bool IsInputManagerUndoAction(const Ref<IkvUndoAction>& Action);
  // Saved selections in a step's values under Prefix; Read answers whether the caret's text
  // position was there.
  static void WriteSavedSelectionPos(TkvPropertySet& PropSet, const String& Prefix, const TaeSavedSelectionPos& Pos);
  static bool ReadSavedSelectionPos(TkvPropertySet& PropSet, const String& Prefix, TaeSavedSelectionPos& Pos);

  // Caret and selection state.
  bool CaretValid() const;
  bool SelectionExists() const;
  const TaeSelectionInfo& SelectionInfo() const { return FSelectionInfo; }
  // TextPos -1 without a caret. Writing places the caret (selection collapsed), firing nothing.
  TaeSelectionPos CaretTextPos() const;
  void SetCaretTextPos(const TaeSelectionPos& Value);
  TaeSelectionPos SelectionAnchorPos() const;
  // Need a valid caret.
  int32_t CaretParagraphIndex() const;
  bool CaretAtEndingOfParagraph() const;
  bool CaretAtEndingOfParagraph2() const;
  void SetCaretParagraphIndex(int32_t Value) { CaretMoveToParagraph(Value); }
  // The level index of the caret paragraph's bullet; 0 without a caret.
  int32_t CaretListIndex() const;
  bool CaretValidEditPos() const;
  bool CaretAtBeginningOfParagraph() const;
  // In editor coordinates; the caret's height is 10 without a caret.
  TPointF CaretScreenPos() const;
  float CaretScreenHeight() const;

  TPointF GetScreenPoint(const TaeSelectionPoint& SelectionPoint) const;
  TPointF GetScreenPoint(const Ref<IaeFormattedItem>& Item) const;
  // The item's start moved down by its caret offset and height; (0, 0) for no item.
  TPointF GetScreenPointAlignText(const Ref<IaeFormattedItem>& Item) const;
  TPointF PointAlignText(const TPointF& pt) const;
  TPointF PointAlignSelection() const;
  // (-1, -1, -1, -1) unless the host's event fills it.
  void GetScreenEditorBoundingRect(TRectF& ScreenBounds);
  void GetScreenSelectionRect(TRectF& ScreenBounds);
  TRectF GetSelectedItemsLayoutBounds() const;

  // 1 and 0 without a caret; else the first selected position and the selection's length.
  void GetSelection(int32_t& StartCharPos, int32_t& Length) const;
  // Caret before StartCharPos, then, for Length > 0, the selection extended to just after
  // position StartCharPos + Length - 1; both moves are caret moves (logged, events fired).
  void SetSelection(int32_t StartCharPos, int32_t Length);
  void SaveSelectionPos(TaeSavedSelectionPos& Dest) const;
  // Restores caret and selection from positions; fires nothing.
  void LoadSelectionPos(const TaeSavedSelectionPos& Source);
  void DeSelect();
  static bool ItemIsEditable(const Ref<IaeFormattedItem>& Item);
  void UpdateTextFormatterParaIndex();
  // The formatter's handler for rebuilt items.
  void InvalidateSelectionPoints(TObject* Sender);

  // Reformatting. DoReformatExt puts the caret back at its text position (the selection
  // collapses); DoReformatKeepSelectionExt keeps the selection too; ReformatNowLow only
  // reformats. KeepCaretAttributes true keeps the typing attributes and only updates their
  // scale; false reads them again from the text at the caret.
  void DoReformatExt(bool KeepCaretAttributes);
  void DoReformatKeepSelectionExt();
  void ReformatNowLow();
  // Adds the document's missing trailing paragraph, then reformats when one was added,
  // when KeepLayout is false or when the formatter is not formatted.
  void CheckParagraph(bool KeepLayout);

  // Summaries of the attributes under the selection (the caret's typing attributes without
  // one); attributes that differ are marked indeterminate.
  void GetSelectionTextAttributes(TaeTextAttributes& SelectionTextAttributes) const;
  void GetSelectionParaAttributes(TaeParagraphAttributes& SelectionParaAttributes) const;
  // The items the selection touches in layout order; one that it only touches at its very
  // end (start) is left out.
  void GetSelectedItemRange(Ref<IaeFormattedItem>& First, Ref<IaeFormattedItem>& Last) const;
  bool CanFontSizeAdjust(TaeSetAttributesScope Scope, float Value) const;
  bool CanFontSizeDec(TaeSetAttributesScope Scope) const { return CanFontSizeAdjust(Scope, -1); }
  bool CanFontSizeInc(TaeSetAttributesScope Scope) const { return CanFontSizeAdjust(Scope, 1); }
  bool CanListLevelAdjust(TaeSetAttributesScope Scope, int32_t Value) const;
  bool CanListLevelDec(TaeSetAttributesScope Scope) const { return CanListLevelAdjust(Scope, -1); }
  bool CanListLevelInc(TaeSetAttributesScope Scope) const { return CanListLevelAdjust(Scope, 1); }

  // Placing the caret.
  void CaretMoveToStart();
  void CaretMoveToEnd();
  void CaretMoveToLineStart();
  void CaretMoveToLineEnd();
  // At or past the paragraph count: the end of the text.
  void CaretMoveToParagraph(int32_t ParagraphIndex);
  // Into the item of Line (or the nearest earlier line with items) at or left of Left; past
  // the last line: the end of the text (true); -1 or no such item: false.
  bool CaretMoveToLine(int32_t Line, float Left);

  // Navigation: the formatter names the next stop; character and word moves step over a tag
  // whole, vertical and page moves keep the column of their run (NavigatingX) and land on
  // the nearer edge of a tag. Selecting extends the selection. Moves that start from the
  // caret do nothing without one; NavTextStart and NavTextEnd place the first caret.
  void NavAdvance(bool Selecting, bool WordBreak);
  void NavRetire(bool Selecting, bool WordBreak);
  void NavUp(bool Selecting, float PageHeight = -1);
  void NavDown(bool Selecting, float PageHeight = -1);
  // Needs a caret and a page height above 0 from OnGetPageHeight.
  void NavPage(bool Selecting, bool Down);
  void NavTextStart(bool Selecting);
  void NavTextEnd(bool Selecting);
  void NavLineStart(bool Selecting);
  void NavLineEnd(bool Selecting);
  void NavParaStart(bool Selecting);
  void NavParaEnd(bool Selecting);
  void NavParaPrev(bool Selecting);
  void NavParaNext(bool Selecting);
  // A point inside a tag goes to the tag's start (Mode 0), end (1) or nearer edge (2).
  void SnapPointToTag(TaeSelectionPoint& Point, int32_t Mode) const;

  // Deletion. Each command is one undo sequence; runs of Delete or Backspace presses extend
  // one. Delete removes the selection, else the tag or character cluster after the caret or
  // the paragraph break at the paragraph's end; Backspace the selection (keeping the text's
  // final line break), else the tag, one code unit (a surrogate pair whole) or the cluster
  // before the caret, or joins the paragraph to the previous one. A non-editable character
  // refuses silently. The key-bound forms do nothing while DisallowUserEdit is set.
  void Delete(bool Backspace, bool ForceClusterSelection);
  void Delete() {
    if (!FDisallowUserEdit) Delete(false, true);
  }
  void BackspaceWholeCharacter() {
    if (!FDisallowUserEdit) Delete(true, true);
  }
  void BackspaceByDecomposing() {
    if (!FDisallowUserEdit) Delete(true, false);
  }
  // From the caret (a selection is ignored) to the previous or next word break, the start
  // of the visual line, or the end of the paragraph (its break stays); each one sequence.
  void DeleteWordBackward();
  void DeleteWordForward();
  void DeleteToBeginningOfLine();
  void DeleteToEndOfParagraph();
  // Whether a character of the document may be changed: held by a run that is not a tag and,
  // in WYSIWYG mode, not in a hidden paragraph.
  bool PositionIsEditable(int32_t TextPos) const;

  // The key-bound moves (the key table's operations).
  void MoveForward() { NavAdvance(false, false); }
  void MoveRight() { NavAdvance(false, false); }
  void MoveForwardAndModifySelection() { NavAdvance(true, false); }
  void MoveRightAndModifySelection() { NavAdvance(true, false); }
  void MoveBackward() { NavRetire(false, false); }
  void MoveLeft() { NavRetire(false, false); }
  void MoveBackwardAndModifySelection() { NavRetire(true, false); }
  void MoveLeftAndModifySelection() { NavRetire(true, false); }
  void MoveWordForward() { NavAdvance(false, true); }
  void MoveWordRight() { NavAdvance(false, true); }
  void MoveWordForwardAndModifySelection() { NavAdvance(true, true); }
  void MoveWordRightAndModifySelection() { NavAdvance(true, true); }
  void MoveWordBackward() { NavRetire(false, true); }
  void MoveWordLeft() { NavRetire(false, true); }
  void MoveWordBackwardAndModifySelection() { NavRetire(true, true); }
  void MoveWordLeftAndModifySelection() { NavRetire(true, true); }
  void MoveUp() { NavUp(false); }
  void MoveUpAndModifySelection() { NavUp(true); }
  void MoveDown() { NavDown(false); }
  void MoveDownAndModifySelection() { NavDown(true); }
  void MoveToBeginningOfLine() { NavLineStart(false); }
  void MoveToLeftEndOfLine() { NavLineStart(false); }
  void MoveToBeginningOfLineAndModifySelection() { NavLineStart(true); }
  void MoveToLeftEndOfLineAndModifySelection() { NavLineStart(true); }
  void MoveToEndOfLine() { NavLineEnd(false); }
  void MoveToRightEndOfLine() { NavLineEnd(false); }
  void MoveToEndOfLineAndModifySelection() { NavLineEnd(true); }
  void MoveToRightEndOfLineAndModifySelection() { NavLineEnd(true); }
  void MoveToBeginningOfParagraph() { NavParaStart(false); }
  void MoveToBeginningOfParagraphAndModifySelection() { NavParaStart(true); }
  void MoveToEndOfParagraph() { NavParaEnd(false); }
  void MoveToEndOfParagraphAndModifySelection() { NavParaEnd(true); }
  void MoveParagraphBackward() { NavParaPrev(false); }
  void MoveParagraphBackwardAndModifySelection() { NavParaPrev(true); }
  void MoveParagraphForward() { NavParaNext(false); }
  void MoveParagraphForwardAndModifySelection() { NavParaNext(true); }
  void MoveToBeginningOfDocument() { NavTextStart(false); }
  void MoveToBeginningOfDocumentAndModifySelection() { NavTextStart(true); }
  void MoveToEndOfDocument() { NavTextEnd(false); }
  void MoveToEndOfDocumentAndModifySelection() { NavTextEnd(true); }
  void PageDown() { NavPage(false, true); }
  void PageDownAndModifySelection() { NavPage(true, true); }
  void PageUp() { NavPage(false, false); }
  void PageUpAndModifySelection() { NavPage(true, false); }
  // Every caret move ends here: the caret (and, selecting, not the anchor) goes to Point;
  // events fire when anything changed.
  void MoveCaretToPoint(const TaeSelectionPoint& Point, bool Selecting);

  // ---------------------------------------------------------------------------------------
  // Clipboard, mouse, drag start and drop point, word selection
  // (KV.AdvEditInputManager.Clipboard.cpp and KV.AdvEditInputManager.Mouse.cpp)
  // ---------------------------------------------------------------------------------------
  // CanCopy: a valid caret and a selection; CanCut also needs an editable editor (neither
  // ReadOnly nor DisallowUserEdit); CanPaste needs an editable editor, a valid caret and editor
  // text on the clipboard. Copy replaces the clipboard with the selection as ANSI text, RTF and
  // Unicode text (nothing without a selection); Cut is Copy and a deletion of the selection in
  // one "Cut" undo sequence. DumpRTFSourceToClipboard puts the document's RTF source on the
  // clipboard as text only, for a text editor to show.
  bool CanCopy() const;
  bool CanCut() const;
  bool CanPaste() const;
  void Copy();
  void Cut();
  void DumpRTFSourceToClipboard();
  // The selection as RTF (one balanced document, TaeRTFWriter::AddSelection) and as plain text
  // (Unicode and PlainText are the same), or what OnGetSelectedTexts supplies; empty texts (and
  // an RTF document with nothing in it) without a selection.
  void GetSelectedTexts(String& RTFText, String& Unicode, String& PlainText, bool ForDragDrop);

  // The host passes its mouse events in editor coordinates and shows the cursor they leave
  // (crArrow or crIBeam). Without an attached, formatted formatter they do nothing. A press
  // places the caret (Shift extends the selection) unless it is a right press inside the
  // selection, or a press inside it while OnDragSelection is assigned (it may become a drag);
  // a double click selects the word, a press on a tag the whole tag. Moving past the drag
  // threshold (more than DragPixelThreshold in either axis) starts a drag of the selection
  // (OnDragSelection fires, the host calls DoDrag) when the press was inside it with a drag
  // handler, else a drag selection from the press point. A release of a press that neither
  // selected nor dragged places the caret there.
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y, TCursor& Cursor);
  void MouseMove(TShiftState Shift, float X, float Y, TCursor& Cursor);
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y, TCursor& Cursor);
  // A selection exists and the text position at (X, Y), both not negative, lies within it
  // (its first and last positions included).
  bool IsPointInSelection(float X, float Y) const;
  bool MovedPastDragThreshold(float X, float Y) const;
  // The whole tag at a tag point, else the word around the point, selected as one logged
  // "Selection" step.
  void SelectWordAtSelPoint(const TaeSelectionPoint& SelectionPoint);
  // Hands the selected texts and SourceID to the drag beginner (nothing without one).
  void DoDrag();
  const Ref<IaeDragBeginner>& DragBeginner() const { return FDragBeginner; }
  void SetDragBeginner(const Ref<IaeDragBeginner>& Value) { FDragBeginner = Value; }
  // The drop point of a drag over the editor: the caret-like place at an editor position,
  // next to a tag rather than inside it. OnDropPointMove fires when it moves; reformats and
  // ClearDropPoint empty it.
  void UpdateDropPoint(const TPointF& DropPoint);
  bool DropPointValid() const;
  TPointF DropPointScreenPos() const;
  // The height of the drop point's item; 0 without a drop point.
  float DropPointScreenHeight() const;

 private:
  // The item at (X, Y) is a tag and X is not left of its padded left edge.
  bool PointOnTag(float X, float Y) const;
  // The cursor of a pointer at (X, Y) while no button does anything else.
  TCursor HoverCursor(float X, float Y) const;
  // The formatter's point at (X, Y) without paragraph space, snapped to the nearer tag edge.
  TaeSelectionPoint ClickPoint(float X, float Y) const;

  Ref<IaeDragBeginner> FDragBeginner;

 public:
  // ---------------------------------------------------------------------------------------

  // The typing attributes follow the caret; OnlyUpdateScale takes only their scale.
  void UpdateCaretAttributes(bool OnlyUpdateScale);
  void UpdateCaretDims();
  void ClearDropPoint();

  // Events fired by the operations, each only when assigned.
  void DoCaretMove(bool OnlyUpdateScale);
  void DoSelChange();
  void DoTextChange();
  void DoForceInvalidate();
  void DoForceInvalidateSpelling();
  void DoDropPointMove();
  void CenterCaretLine();
  void CenterCaretLineForSpellcheck();
  void CenterSelectionInVisibleArea() { CenterCaretLine(); }
  void SpellDialogEnsureVisible();
  // A valid caret goes to the start of the text, an invalid one stays empty; the selection
  // collapses; no event.
  void ResetCaret();

  // ---------------------------------------------------------------------------------------
  // Editing commands: typing and insertion (KV.AdvEditInputManager.Typing.cpp), attribute
  // commands (.Attributes.cpp), live spelling marks and the spelling commands (.Spelling.cpp).
  // Each command is one undo sequence; errors of the document or formatter propagate and the
  // sequence is closed on the way out.
  // ---------------------------------------------------------------------------------------

  // Typing and insertion. Every insertion first places a caret at the end of the text when
  // there is none; without a formatted layout it does nothing. The inserted text replaces
  // the selection; when the inserted text holds no paragraph separator a selection's final
  // separator stays. UserTyped marks keyboard input: it extends the last typing sequence,
  // overwrites in overwrite mode and tracks the word being typed for the live check.
  // Undo deletes, and the caret lands after, exactly the characters the document gained (a
  // CR LF pair becomes one separator; a NUL ends the text).
  void InsertText(bool UserTyped, const String& Text, bool WantSelection);
  // Splits the caret paragraph; Shift makes the new paragraph a new line of the same one.
  void TypeLinefeed(bool Shift);
  // Soft: a line break (U+2028) typed; hard: TypeLinefeed(false). Nothing while
  // DisallowUserEdit is set, like the key-bound forms below.
  void InsertNewline(bool Soft);
  void InsertNewline() { InsertNewline(false); }
  void InsertLineBreak() { InsertNewline(true); }
  void InsertTab();
  void InsertBacktab();
  void InsertImmutable(TaeTextRunImmutableType ImmutableType, const String& TagCaption, const String& TagGUID);
  void InsertTag(const String& TagCaption, const String& TagGUID) { InsertImmutable(itTagText, TagCaption, TagGUID); }
  // A copy of SourceTextData at the caret. Text from outside (ExternalFormattedTextSource)
  // takes the caret's template style, and with ScrubExternalFonts its font, size and colour;
  // with ScrubExternalParagraphAttributes its later paragraphs take the attributes of the
  // first. Our own text of another template style is asked about (OnIsValidTemplateStyleMix)
  // and restyled like outside text when the mix is refused.
  void InsertTextData(const TaeTextData& SourceTextData, bool WantSelection);
  // Engine rich text through the reader; text it cannot read inserts nothing.
  void InsertRTF(const String& RTF, bool WantSelection);
  // OnPasteRTF / OnPasteText when assigned, else InsertRTF / InsertText.
  void PasteRTF(const String& RTF, TaePasteFlag PasteFlag, bool WantSelection);
  void PasteText(bool UserTyped, const String& Text, bool WantSelection);
  // The clipboard's RTF (unless PasteFlag is pfPlain), else its text, as one "Paste" step;
  // nothing unless CanPaste. Paste() is Paste(pfInternal).
  void Paste(TaePasteFlag PasteFlag);
  void Paste() { Paste(pfInternal); }

  // Selection commands and texts.
  void SelectAll();
  // Anchor on the ParaStart side, caret on the ParaEnd side.
  void SelectParagraphs(int32_t ParaStart, int32_t ParaEnd);
  // Empty without a selection (SelectedRTF: a document with nothing in it; otherwise written as
  // GetSelectedTexts writes it).
  String SelectedText(bool ForDragDrop) const;
  String SelectedTextPlain(bool ForDragDrop) const;
  String SelectedRTF(bool ForDragDrop) const;
  bool IsAllSelected() const;
  // A superscript or subscript digit or other number (verse numbers skipped by spelling).
  bool PositionIsSuperSubNumber(int32_t TextPos) const;
  // The word StartPos .. StartPos + Len - 1 holds the caret while the user is typing it.
  bool UserIsTypingWordInPosition(int32_t StartPos, int32_t Len) const;

  // Attribute commands. SetAttributeHi is the hosts' command: a value equal to the object's
  // own default returns the attribute to its default; sasSelected changes the selected runs
  // and paragraphs, or without a selection the typing attributes (and the separator or line
  // break right after the caret, so an empty line shows a new size at once).
  void SetAttributeHi(TaeSetAttributesScope Scope, TaeAttributeVar Attribute, const Variant& Value,
                      bool RetainOutlineModeAttributes);
  // The setter family: plain values (styles take TaeToggleStyleState, tssOn turning the style
  // on), applied to the typing attributes and a selection; without a selection the document
  // is untouched. The size and list-level steps do nothing when they would leave the range.
  void SetTextAttributeLow(TaeAttributeVar Attribute, const Variant& Value);
  void SetTextAttributeDefaultLow(TaeAttributeVar Attribute);
  void SetParaAttributeLow(TaeAttributeVar Attribute, const Variant& Value);
  void SetParaAttributeDefaultLow(TaeAttributeVar Attribute);
  void SetFont(const String& FontName) { SetTextAttributeLow(avFont, Variant(FontName)); }
  void SetFontDefault() { SetTextAttributeDefaultLow(avFont); }
  void SetSize(int32_t Size) { SetTextAttributeLow(avSize, Variant(Size)); }
  void SetSizeDefault() { SetTextAttributeDefaultLow(avSize); }
  void SetColor(TColor Color) { SetTextAttributeLow(avColor, Variant(int32_t(Color))); }
  void SetColorDefault() { SetTextAttributeDefaultLow(avColor); }
  void SetBGColor(TColor Color) { SetTextAttributeLow(avBGColor, Variant(int32_t(Color))); }
  void SetBGColorDefault() { SetTextAttributeDefaultLow(avBGColor); }
  void SetAlpha(uint8_t Alpha) { SetTextAttributeLow(avAlpha, Variant(int32_t(Alpha))); }
  void SetAlphaDefault() { SetTextAttributeDefaultLow(avAlpha); }
  void SetBold(TaeToggleStyleState State) { SetTextAttributeLow(avBold, Variant(int32_t(State))); }
  void SetBoldDefault() { SetTextAttributeDefaultLow(avBold); }
  void SetItalic(TaeToggleStyleState State) { SetTextAttributeLow(avItalic, Variant(int32_t(State))); }
  void SetItalicDefault() { SetTextAttributeDefaultLow(avItalic); }
  void SetStrikeThrough(TaeToggleStyleState State) { SetTextAttributeLow(avStrikeThrough, Variant(int32_t(State))); }
  void SetStrikeThroughDefault() { SetTextAttributeDefaultLow(avStrikeThrough); }
  void SetUnderline(TaeToggleStyleState State) { SetTextAttributeLow(avUnderline, Variant(int32_t(State))); }
  void SetUnderlineDefault() { SetTextAttributeDefaultLow(avUnderline); }
  void SetSuperscript(TaeToggleStyleState State) { SetTextAttributeLow(avSuperscript, Variant(int32_t(State))); }
  void SetSuperscriptDefault() { SetTextAttributeDefaultLow(avSuperscript); }
  void SetSubscript(TaeToggleStyleState State) { SetTextAttributeLow(avSubscript, Variant(int32_t(State))); }
  void SetSubscriptDefault() { SetTextAttributeDefaultLow(avSubscript); }
  void SetStroke(TaeToggleStyleState State) { SetTextAttributeLow(avStroke, Variant(int32_t(State))); }
  void SetStrokeDefault() { SetTextAttributeDefaultLow(avStroke); }
  void SetStrokeColor(TColor Color) { SetTextAttributeLow(avStrokeColor, Variant(int32_t(Color))); }
  void SetStrokeColorDefault() { SetTextAttributeDefaultLow(avStrokeColor); }
  void SetStrokeAlpha(uint8_t Alpha) { SetTextAttributeLow(avStrokeAlpha, Variant(int32_t(Alpha))); }
  void SetStrokeAlphaDefault() { SetTextAttributeDefaultLow(avStrokeAlpha); }
  void SetStrokeWidth(float Width) { SetTextAttributeLow(avStrokeWidth, Variant(double(Width))); }
  void SetStrokeWidthDefault() { SetTextAttributeDefaultLow(avStrokeWidth); }
  void SetStrokeJoin(TaeStrokeJoin StrokeJoin) { SetTextAttributeLow(avStrokeJoin, Variant(int32_t(StrokeJoin))); }
  void SetStrokeJoinDefault() { SetTextAttributeDefaultLow(avStrokeJoin); }
  void SetStrokePosition(TaeStrokePosition StrokePosition) {
    SetTextAttributeLow(avStrokePosition, Variant(int32_t(StrokePosition)));
  }
  void SetStrokePositionDefault() { SetTextAttributeDefaultLow(avStrokePosition); }
  void SetShadow(TaeToggleStyleState State) { SetTextAttributeLow(avShadow, Variant(int32_t(State))); }
  void SetShadowDefault() { SetTextAttributeDefaultLow(avShadow); }
  void SetShadowColor(TColor Color) { SetTextAttributeLow(avShadowColor, Variant(int32_t(Color))); }
  void SetShadowColorDefault() { SetTextAttributeDefaultLow(avShadowColor); }
  void SetShadowAlpha(uint8_t Alpha) { SetTextAttributeLow(avShadowAlpha, Variant(int32_t(Alpha))); }
  void SetShadowAlphaDefault() { SetTextAttributeDefaultLow(avShadowAlpha); }
  void SetShadowRadius(uint8_t Radius) { SetTextAttributeLow(avShadowRadius, Variant(double(Radius))); }
  void SetShadowRadiusDefault() { SetTextAttributeDefaultLow(avShadowRadius); }
  void SetShadowAngle(int16_t Angle) { SetTextAttributeLow(avShadowAngle, Variant(int32_t(Angle))); }
  void SetShadowAngleDefault() { SetTextAttributeDefaultLow(avShadowAngle); }
  void SetShadowOffset(int16_t Offset) { SetTextAttributeLow(avShadowOffset, Variant(double(Offset))); }
  void SetShadowOffsetDefault() { SetTextAttributeDefaultLow(avShadowOffset); }
  void SetTextPropertiesDefault() { SetTextAttributeDefaultLow(avEverything); }
  void SetParaAlignment(TaeParagraphAlignment Alignment) {
    SetParaAttributeLow(avParaAlignment, Variant(int32_t(Alignment)));
  }
  void SetParaAlignmentDefault() { SetParaAttributeDefaultLow(avParaAlignment); }
  void SetParaMarginLeft(int32_t Value) { SetParaAttributeLow(avParaMarginLeft, Variant(Value)); }
  void SetParaMarginLeftDefault() { SetParaAttributeDefaultLow(avParaMarginLeft); }
  void SetParaMarginTop(int32_t Value) { SetParaAttributeLow(avParaMarginTop, Variant(Value)); }
  void SetParaMarginTopDefault() { SetParaAttributeDefaultLow(avParaMarginTop); }
  void SetParaMarginRight(int32_t Value) { SetParaAttributeLow(avParaMarginRight, Variant(Value)); }
  void SetParaMarginRightDefault() { SetParaAttributeDefaultLow(avParaMarginRight); }
  void SetParaMarginBottom(int32_t Value) { SetParaAttributeLow(avParaMarginBottom, Variant(Value)); }
  void SetParaMarginBottomDefault() { SetParaAttributeDefaultLow(avParaMarginBottom); }
  void SetParaListLevel(int32_t Value) { SetParaAttributeLow(avParaListLevel, Variant(Value)); }
  void SetParaListLevelDefault() { SetParaAttributeDefaultLow(avParaListLevel); }
  void SetParaBulletType(TaeListBulletType BulletType) {
    SetParaAttributeLow(avParaBulletType, Variant(int32_t(BulletType)));
  }
  void SetParaBulletTypeDefault() { SetParaAttributeDefaultLow(avParaBulletType); }
  void SetParaBulletText(const String& Value) { SetParaAttributeLow(avParaBulletText, Variant(Value)); }
  void SetParaBulletTextDefault() { SetParaAttributeDefaultLow(avParaBulletText); }
  void SetParaBulletTextIndent(int32_t Value) { SetParaAttributeLow(avParaBulletTextIndent, Variant(Value)); }
  void SetParaBulletTextIndentDefault() { SetParaAttributeDefaultLow(avParaBulletTextIndent); }
  void SetParaListIndexOverride(int32_t Value) { SetParaAttributeLow(avParaListIndexStart, Variant(Value)); }
  void SetParaListIndexOverrideDefault() { SetParaAttributeDefaultLow(avParaListIndexStart); }
  // One size or list level up or down through the setter family.
  void FontSizeDec() { SetTextAttributeLow(avFontSizeAdjust, Variant(-1)); }
  void FontSizeInc() { SetTextAttributeLow(avFontSizeAdjust, Variant(1)); }
  void ListLevelDec() { SetParaAttributeLow(avParaListLevelAdjust, Variant(-1)); }
  void ListLevelInc() { SetParaAttributeLow(avParaListLevelAdjust, Variant(1)); }
  // Text first, then paragraphs; each its own undo sequence.
  void SetTemplateStyleNo(int32_t TemplateStyleNo, bool ParagraphAttribute, bool TextAttribute);
  // Every paragraph back to its defaults, list styles included; the host reformats on the
  // text change.
  void SetAllParagraphAttributesToDefaults(bool RetainOutlineModeAttributes);
  // The document's defaults for TemplateStyle (-1: every style); not undoable.
  void SetDefaultAttributes(const TaeTextAttributes& SourceTextAttributes,
                            const TaeParagraphAttributes& SourceParagraphAttributes, int32_t TemplateStyle);
  void SetDefaultTextAttributes(const TaeTextAttributes& SourceAttributes, int32_t TemplateStyle);
  std::unique_ptr<TkvInt32List> GetAttributesDefaultTemplateList();
  // Merges the attributes of the scope into the two summaries (their indeterminate marks add up).
  void UpdateSelectionAttributes(TaeSetAttributesScope Scope, TaeTextAttributes& SelTextAttribs,
                                 TaeParagraphAttributes& SelParaAttribs);
  // The distinct template styles of the scope, sorted.
  std::unique_ptr<TkvInt32List> CreateSelectedTextStyleList(TaeSetAttributesScope Scope);
  // Reformat keeping the caret (the selection collapses) or the whole selection; Quiet fires
  // only the caret event.
  void ReformatKeepCaret(bool Quiet);
  void ReformatKeepSelection(bool Quiet);

  // Live spelling marks. A run's Misspelled value is -1 (not marked), -2 (ignored: once, or
  // the word is in the document's ignore-all list) or the index of its word in the list of
  // the last check. The check never touches the undo stack.
  const Ref<IaeSpeller>& LiveSpeller() const { return FLiveSpeller; }
  // Removing the speller clears the marks (reformatting when there were any).
  void SetLiveSpeller(const Ref<IaeSpeller>& Value);
  // Re-marks the whole document; nothing without a speller, a layout or paragraphs.
  void DoLiveSpellcheck();
  // Empties the word list and clears every misspelling mark; true when any mark was cleared.
  bool ClearLiveSpelling();
  int32_t MisspelledWordCount() const { return int32_t(FMisspelledWords.size()); }
  // Exception "WordIndex out of range on call to GetMisspelledWord" outside the list.
  String GetMisspelledWord(int32_t WordIndex) const;
  int32_t GetMisspelledWordPosition(int32_t WordIndex) const;
  // -1 without a caret, else the mark of the caret item.
  int32_t MisspelledWordIndexAtCaret() const;
  bool SpellingIgnoredByPosition(int32_t CharPos) const;
  bool SpellingIgnoredByWord(const String& Text) const;

  // Spelling commands. ReplaceMisspelledWord is one "Replace Word" undo step and leaves the
  // caret after the new word; Exception "WordIndex out of bounds on call to
  // ReplaceMisspelledWord" outside the list. Ignoring once marks the word's runs -2 (an index
  // outside the list does nothing); ignoring all adds the word to the document's list (the
  // marks change at the next check); IgnoreSpellingSelected does either for the selection.
  void ReplaceMisspelledWord(int32_t WordIndex, const String& NewWord);
  void IgnoreMisspelledWordOnce(int32_t WordIndex);
  void IgnoreMisspelledWordAll(const String& IgnoreWord);
  void IgnoreSpellingSelected(bool All);
  // The word around the caret or a point, trimmed, and where a menu for it goes; empty when
  // there is none (RequireHit: the point must lie on or near the item).
  void GetWordAtCaret(String& Text, TPointF& BottomLeft);
  void GetWordAtPoint(float X, float Y, bool RequireHit, String& Text, TPointF& BottomLeft,
                      int32_t& MisspelledWordIndex);
  // The Insert key: only when ToggleOverwriteOnInsertKey is set.
  void ToggleOverwriteMode();

  // Drops at the drop point (nothing without one). DropData pastes Data there (RTF with
  // pfInternal, or text not typed by the user) as one "Insert Text" step; the drop point is
  // cleared. MoveSelectionToDropPoint moves the selected text there as one "Move Selection"
  // step, selected afterwards; a drop point inside the selection (its ends included) does
  // nothing.
  void DropData(const String& Data, bool IsRTF, bool WantSelection);
  void MoveSelectionToDropPoint();

  // The key table with this manager as the responder; a handled key becomes 0 so that the
  // host does nothing more with it. Each operation checks for itself whether it can act.
  void KeyDown(uint16_t& Key, TShiftState Shift);
  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }

  // ---------------------------------------------------------------------------------------
  // End of the editing commands.
  // ---------------------------------------------------------------------------------------

  // Properties.
  const Ref<IkvDPIHelper>& DPIHelper() const { return FDPIHelper; }
  void SetDPIHelper(const Ref<IkvDPIHelper>& Value) { FDPIHelper = Value; }
  int64_t SourceID() const { return FSourceID; }
  TaeTextData* TextData() const { return FTextData; }
  TaeTextFormatterWin* TextFormatter() const { return FTextFormatter; }
  TaeTextAttributes& CaretTextAttributes() const { return *FCaretTextAttributes; }
  TaeParagraphAttributes& CaretParaAttributes() const { return *FCaretParaAttributes; }
  const TaeCaretDims& CaretDims() const { return FCaretDims; }
  const TaeSelectionPoint& DropPoint() const { return FDragDroppingSelectionPoint; }
  TSize DragPixelThreshold() const { return FDragPixelThreshold; }
  void SetDragPixelThreshold(TSize Value) { FDragPixelThreshold = Value; }
  TaeMouseDoing MouseDoing() const { return FMouseDoing; }
  float NavigatingX() const { return FNavigatingX; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool DisallowUserEdit() const { return FDisallowUserEdit; }
  void SetDisallowUserEdit(bool Value) { FDisallowUserEdit = Value; }
  bool ImmediateImmutableDrag() const { return FImmediateImmutableDrag; }
  void SetImmediateImmutableDrag(bool Value) { FImmediateImmutableDrag = Value; }
  bool ScrubExternalFonts() const { return FScrubExternalFonts; }
  void SetScrubExternalFonts(bool Value) { FScrubExternalFonts = Value; }
  bool ScrubExternalParagraphAttributes() const { return FScrubExternalParagraphAttributes; }
  void SetScrubExternalParagraphAttributes(bool Value) { FScrubExternalParagraphAttributes = Value; }
  bool OverwriteMode() const { return FOverwriteMode; }
  // A change with a caret fires OnCaretMove, so the host redraws the caret.
  void SetOverwriteMode(bool Value);
  bool ToggleOverwriteOnInsertKey() const { return FToggleOverwriteOnInsertKey; }
  void SetToggleOverwriteOnInsertKey(bool Value) { FToggleOverwriteOnInsertKey = Value; }
  bool ProcessClipboardShortcuts() const { return FProcessClipboardShortcuts; }
  void SetProcessClipboardShortcuts(bool Value) { FProcessClipboardShortcuts = Value; }
  bool TextDataInputChangeUndoFlag() const { return FTextDataInputChangeUndoFlag; }
  const Ref<IkvUndoStack>& UndoStack() const { return FUndoStack; }
  const TGUID& UndoObjectID() const { return FUndoObjectID; }

  TNotifyEvent OnAfterUndoSeqComplete;
  TNotifyEvent OnForceInvalidate;
  TNotifyEvent OnSelChange;
  TNotifyEvent OnCaretMove;
  TNotifyEvent OnDropPointMove;
  TNotifyEvent OnTextChange;
  TNotifyEvent OnDragSelection;
  TaeIsValidTemplateStyleMix OnIsValidTemplateStyleMix;
  TNotifyEvent OnBeforeCompleteTextDataInsert;
  TNotifyEvent OnShouldCenterCaretLine;
  TaeGetBoundsEvent OnGetEditorScreenBounds;
  TaeGetPointEvent OnTranslateEditorPointToScreen;
  TNotifyEvent OnForceInvalidateSpelling;
  TNotifyEvent OnSpellDialogEnsureVisible;
  TaeGetSelectedTextsEvent OnGetSelectedTexts;
  TaePasteRTFEvent OnPasteRTF;
  TaePasteTextEvent OnPasteText;
  TaeGetPageHeightEvent OnGetPageHeight;

 private:
  // Ends a word being typed (the live spell check may look at it now).
  void EndTypingWord();
  bool TryGetPageHeight(float& PageHeight);
  bool CanExtendUndoSeq(const String& Kind);
  bool DeleteSelectionLow(TaeSelectionPos& CaretPos, bool KeepEndOfParagraph);
  bool DeleteTagAtCaret(TaeSelectionPos& CaretPos, bool Backspace);
  // Deletes First .. First + Length - 1 with its undo step.
  void DeleteRangeLogged(int32_t First, int32_t Length, bool KeepEndOfParagraph);
  void DeleteParagraph(int32_t Index);
  void JoinParagraphs(int32_t Index);
  void DeleteWord(bool Forward);
  bool ApplyUndoAction(const Ref<IkvUndoActionPropSet>& Action, bool IsUndo);
  void UndoSeqComplete();
  void BeforeReformatWidth(TObject* Sender);
  void AfterReformatWidth(TObject* Sender);
  // A caret after a line-break character goes before it (not selecting, or back on the
  // anchor); a caret at the start of an item goes to the end of the previous item on the
  // same visual line.
  void NormalizeCaretPoint(const TaeSelectionPoint& OldAnchor, bool Selecting);
  const TaeRawParagraph* ParagraphOfItem(const Ref<IaeFormattedItem>& Item) const;

  // ---- Editing commands (Typing, Attributes, Spelling files) ----
  bool PrepareInsert(TaeSelectionPos& Pos, bool& InEmptyParagraph, bool TextHasParagraphSeparator);
  bool OverwriteSelectNext(const String& Text);
  void PlaceCaretAfterInsert(TaeSelectionPos Pos, bool InEmptyParagraph, int32_t Length, bool WantSelection);
  // The caret off the far side of a line break (to the next item with ToNextItem), then onto
  // the end of the previous item of the same line.
  void NormalizeCaretPointAfterInsert(TaeSelectionPoint& Point, bool OffLineBreak, bool ToNextItem) const;
  void InsertRTFLow(const String& RTF, bool WantSelection);
  void InsertTextLow(const String& Text, bool UserTyped, bool WantSelection);
  bool BeginAttributeUndoSeq(TaeAttributeVar Attribute);
  // Logs Before against the run's current attributes when they differ (Before then belongs to
  // the step).
  void LogTextAttributes(std::unique_ptr<TaeTextAttributes> Before, const TaeTextDataRunDetail& RunDetail);
  void LogParagraphAttributes(std::unique_ptr<TaeParagraphAttributes> Before, const TaeParagraphAttributes& After,
                              int32_t Index, bool Force);
  void LogAttributeFormat();
  void SetTextAttributeInRange(TaeAttributeVar Attribute, const Variant* Value, int32_t Start, int32_t Count);
  void SetParagraphAttributeInRange(TaeAttributeVar Attribute, const Variant* Value, int32_t First, int32_t Last);
  void SelectedParagraphRange(int32_t& First, int32_t& Last) const;
  // The steps of the typing and attribute commands; false for a kind they do not know.
  bool ApplyEditingUndoAction(const Ref<IkvUndoActionPropSet>& Action, bool IsUndo, bool& Handled);
  bool ApplyAttributeUndoAction(const Ref<IkvUndoActionPropSet>& Action, bool IsUndo, bool& Handled);
  bool MarkMisspelledWords();
  // Editing an ignored word makes it subject to checking again.
  void ClearIgnoredWordAtCaret();
  // The word around Point: its first and last character, false when there is none.
  bool WordRangeAt(const TaeSelectionPoint& Point, int32_t& First, int32_t& Last, Ref<IaeFormattedItem>& FirstItem);
  Ref<IaeSpeller> FLiveSpeller;
  // The words of the last check in the order found, with their text positions.
  std::vector<String> FMisspelledWords;
  std::vector<int32_t> FMisspelledWordPositions;
  // The occurrences the last check marked ignored because the ignore-all list held them: the
  // next check unmarks those whose word has left the list (an occurrence ignored once keeps
  // its mark).
  std::vector<std::pair<String, int32_t>> FListIgnoredWords;
  // ---- End of the editing commands ----

  Ref<IkvUndoStack> FUndoStack;
  TGUID FUndoObjectID;
  int32_t FProcessingUndoAction = 0;
  int32_t FLoggingUndoAction = 0;
  int32_t FDisableLog = 0;
  TSize FDragPixelThreshold{2, 2};
  bool FTextDataInputChangeUndoFlag = false;
  int64_t FSourceID = 0;
  bool FReadOnly = false;
  TaeCaretDims FCaretDims;
  TaeTextData* FTextData = nullptr;
  TaeTextFormatterWin* FTextFormatter = nullptr;
  bool FTypingWord = false;
  bool FOverwriteMode = false;
  bool FToggleOverwriteOnInsertKey = true;
  TPointF FLastDownClick{0, 0};
  TaeMouseDoing FMouseDoing = mdNothing;
  std::unique_ptr<TaeTextAttributes> FCaretTextAttributes;
  std::unique_ptr<TaeParagraphAttributes> FCaretParaAttributes;
  bool FHardSelectionSaveForWidthChange = false;
  TaeSelectionInfo FSelectionInfo;
  TaeSavedSelectionPos FReformattingWidthSelectionPos;
  bool FReformattingWidthSelectionPosValid = false;
  TaeSelectionPoint FDragDroppingSelectionPoint;
  float FNavigatingX = -1;
  bool FProcessClipboardShortcuts = true;
  bool FDisallowUserEdit = false;
  bool FImmediateImmutableDrag = false;
  bool FScrubExternalFonts = true;
  bool FScrubExternalParagraphAttributes = false;
  Ref<IkvDPIHelper> FDPIHelper;
};
