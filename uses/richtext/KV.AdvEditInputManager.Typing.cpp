// TaeInputManager's typing and insertion: typed text, paragraph splits, tags, whole documents
// and engine rich text at the caret, the selection commands and texts, and the undo and redo
// of these steps ("im-typing", "im-split-par", "im-inserttextdata", "im-ins-immutable").
//
// Insertions measure what the document gained (its length after minus before) rather than
// the length of the text handed in: a CR LF pair becomes one separator and a NUL ends the
// text, and both the undo step and the caret placement must cover exactly what went in.
#include "KV.AdvEditInputManager.h"

#include <algorithm>
#include <memory>

#include "KV.AdvEditClipboard.h"
#include "KV.AdvEditKeyBindings.Linux.h"
#include "KV.AdvEditRTF.h"
#include "KV.AdvEditUtils.h"
#include "KV.ICU.h"
#include "KV.PropertySet.h"
#include "System.SysUtils.h"

namespace {

// The copy of an inserted document kept by its step.
class TInsertedTextDataObject : public TObject {
 public:
  explicit TInsertedTextDataObject(std::unique_ptr<TaeTextData> D) : TextData(std::move(D)) {}
  std::unique_ptr<TaeTextData> TextData;
};

// A step that lacks the key yields Default, so callers for which the key is essential test
// Contains first.
bool ReadBoolKey(const TkvPropertySet& PS, const String& Key, bool Default) {
  return PS.GetPropertyValue(Key, Variant(Default)).AsBoolean();
}
int32_t ReadIntKey(const TkvPropertySet& PS, const String& Key, int32_t Default) {
  return PS.GetPropertyValue(Key, Variant(Default)).AsInteger();
}
String ReadStrKey(const TkvPropertySet& PS, const String& Key) {
  return PS.GetPropertyValue(Key, Variant(String())).AsString();
}

int8_t GeneralCategory(char16_t C) {
  // The -1 matches no category, so callers reach their default case and can apply their own simple
  // ranges. Only one UTF-16 unit is looked at, so either half of a surrogate pair is reported as a
  // surrogate.
  if (!ICULoaded() || !ICU::u_charType) return -1;
  return ICU::u_charType(ICU::UChar32(C));
}

// Characters that join the text before them instead of replacing a character.
bool IsCombiningCategory(char16_t C) {
  switch (GeneralCategory(C)) {
    case ICU::U_SURROGATE:
    case ICU::U_MODIFIER_LETTER:
    case ICU::U_COMBINING_SPACING_MARK:
    case ICU::U_NON_SPACING_MARK: return true;
    default:
      // Without ICU: the surrogates and the combining diacritical marks.
      return !ICULoaded() && ((C >= 0xD800 && C <= 0xDFFF) || (C >= 0x0300 && C <= 0x036F));
  }
}

bool IsNumberCategory(char16_t C) {
  switch (GeneralCategory(C)) {
    case ICU::U_DECIMAL_DIGIT_NUMBER:
    case ICU::U_LETTER_NUMBER:
    case ICU::U_OTHER_NUMBER: return true;
    default: return !ICULoaded() && C >= u'0' && C <= u'9';
  }
}

// The caller must have opened the undo sequence already; this closes it once, whether Body ends
// normally or throws. A return inside Body leaves only the lambda, so the early exits of the
// insertions below close their sequence too.
template <typename F>
void InTypingSequence(TaeInputManager& M, F&& Body) {
  try {
    Body();
  } catch (...) {
    M.EndUndoSeq();
    throw;
  }
  M.EndUndoSeq();
}

}  // namespace

// ---------------------------------------------------------------------------
// The common steps of every insertion
// ---------------------------------------------------------------------------

bool TaeInputManager::PrepareInsert(TaeSelectionPos& Pos, bool& InEmptyParagraph, bool TextHasParagraphSeparator) {
  // On success the selection has been removed, Pos tells where to insert, and the caller goes on
  // to edit the text and finish with PlaceCaretAfterInsert. A false result comes before anything
  // is logged or deleted.
  InEmptyParagraph = false;
  // Without a caret the insertion goes to the end of the document.
  if (!CaretValid()) CaretMoveToEnd();
  if (!CaretValid() || !FTextData) return false;
  FNavigatingX = -1;
  const int32_t Para = CaretParagraphIndex();
  if (Para >= 0 && Para < FTextData->ParagraphCount() && FTextData->Paragraphs(Para)->EmptyParagraph()) {
    // Undo gives an emptied paragraph its attributes back.
    const TaeParagraphAttributes& P = FTextData->Paragraphs(Para)->ParagraphAttributes();
    LogParagraphAttributes(P.Clone(), P, Para, true);
  }
  LogCaret(true);
  if (!TextHasParagraphSeparator && SelectionExists()) {
    // Plain text replacing a selection keeps the selection's final separator.
    TaeSelectionPoint& Later = FSelectionInfo.SelectAnchor.TextOffset() < FSelectionInfo.CaretPos.TextOffset()
                                   ? FSelectionInfo.CaretPos
                                   : FSelectionInfo.SelectAnchor;
    // Position 0 on the break item places the selection's end before the separator, so the
    // paragraph does not run into the next one. Text that brings its own separator skips this
    // step.
    if (Later.Item && Later.Item->GetIsLineBreak()) Later.AfterCharPos = 0;
  }
  TaeSelectionPos NewCaret;
  if (SelectionExists() && DeleteSelectionLow(NewCaret, false)) {
    // The deletion changed the text, so the layout must be brought up to date before the new caret
    // position can be turned into a point. Leaving the selection in place would keep it tied to
    // removed text.
    CheckParagraph(false);
    FSelectionInfo.CaretPos = FTextFormatter->GetSelectionPointFromSelectionPos(NewCaret);
    FSelectionInfo.Deselect();
    LogCaret(true);
  }
  // This is asked only after the deletion, which may itself have emptied the paragraph.
  // PlaceCaretAfterInsert counts differently in that case.
  InEmptyParagraph = !FSelectionInfo.CaretPos.Item || FSelectionInfo.CaretPos.Item->GetEmptyParagraph();
  Pos = CaretTextPos();
  // Typing inside an ignored word changes it, so its ignore mark is dropped and the next check can
  // judge the new word.
  ClearIgnoredWordAtCaret();
  return true;
}

bool TaeInputManager::OverwriteSelectNext(const String& Text) {
  // Overwriting works by selecting the next character, which PrepareInsert then deletes like any
  // other selection. A false result means there is nothing to replace, and the text is simply
  // inserted.
  if (!FTextFormatter || !FTextFormatter->Formatted() || !CaretValid() || Text.empty()) return false;
  // Past the last character of a paragraph comes its separator; overwriting that would join two
  // paragraphs.
  if (CaretAtEndingOfParagraph()) return false;
  const TaeSelectionPoint& Later = FSelectionInfo.LastPoint();
  if (Later.Item && Later.Item->GetIsLineBreak()) return false;
  // A combining mark or half of a surrogate pair belongs to the character before it, so it must
  // not consume the one after. Only text of a single unit is tested.
  if (Text.size() == 1 && IsCombiningCategory(Text[0])) return false;
  NavAdvance(true, false);
  return SelectionExists();
}

void TaeInputManager::NormalizeCaretPointAfterInsert(TaeSelectionPoint& Point, bool OffLineBreak,
                                                     bool ToNextItem) const {
  if (!Point.Item) return;
  // The place after a break is really the start of the next line. With ToNextItem the point moves
  // there; otherwise, or when no item follows, it stays in front of the break.
  if (OffLineBreak && Point.Item->GetIsLineBreak() && Point.AfterCharPos == 1) {
    Ref<IaeFormattedItem> Next = Point.Item->GetNextVisibleItem();
    if (ToNextItem && Next) Point.Item = Next;
    Point.AfterCharPos = 0;
  }
  // The end of one item and the start of the next are the same place on a line. For items "ab" and
  // "cd", the start of "cd" becomes position 2 of "ab", which ties the caret to the text before
  // it.
  if (Point.AfterCharPos == 0) {
    Ref<IaeFormattedItem> Prev = Point.Item->GetPrevVisibleItem();
    if (Prev && Prev->GetLineIndex() == Point.Item->GetLineIndex()) {
      Point.Item = Prev;
      Point.AfterCharPos = int32_t(Prev->GetText().size());
    }
  }
}

void TaeInputManager::PlaceCaretAfterInsert(TaeSelectionPos Pos, bool InEmptyParagraph, int32_t Length,
                                            bool WantSelection) {
  // Positions count from 1, so anything lower becomes the place before the first character.
  if (Pos.TextPos <= 0) Pos = TaeSelectionPos{1, false};
  const TaeSelectionPos Start = Pos;
  TaeSelectionPos Caret;
  if (InEmptyParagraph) {
    // In an empty paragraph the new text begins at Pos itself: 3 characters at position 5 fill 5
    // to 7, and the caret goes after 7.
    Caret = TaeSelectionPos{Pos.TextPos + Length - 1, true};
  } else {
    // After character 5, an insertion of 3 fills 6 to 8 and the caret goes after 8. Before
    // character 5 it fills 5 to 7; the sum gives "before 8", which the next line turns into "after
    // 7" so the caret stays with the inserted text.
    Caret = TaeSelectionPos{Pos.TextPos + Length, Pos.AfterChar};
    if (!Pos.AfterChar && Caret.TextPos > 1) Caret = TaeSelectionPos{Caret.TextPos - 1, true};
  }
  // If the document gained nothing, the arithmetic above would place the caret wrongly, so it
  // returns to the start.
  if (Length <= 0) Caret = Start;
  // The points below are looked up in the layout, so it must include the new text first.
  CheckParagraph(false);
  FSelectionInfo.CaretPos = FTextFormatter->GetSelectionPointFromSelectionPos(Caret);
  NormalizeCaretPointAfterInsert(FSelectionInfo.CaretPos, true, true);
  if (WantSelection && Length > 0) {
    FSelectionInfo.SelectAnchor = FTextFormatter->GetSelectionPointFromSelectionPos(Start);
    FTextFormatter->SetSelectionInfoForRenderer(FSelectionInfo);
  } else {
    FSelectionInfo.Deselect();
    FTextFormatter->ClearSelectionInfoForRenderer();
  }
  LogCaret(false);
  // While a step is undone or redone the layout and caret are still updated, but these
  // notifications are held back.
  if (FProcessingUndoAction == 0) {
    DoTextChange();
    DoCaretMove(true);
  }
}

// ---------------------------------------------------------------------------
// Typing
// ---------------------------------------------------------------------------

void TaeInputManager::InsertText(bool UserTyped, const String& Text, bool WantSelection) {
  BeginUndoSeq(UserTyped, u"im-typing", u"Typing");
  InTypingSequence(*this, [&] { InsertTextLow(Text, UserTyped, WantSelection); });
}

void TaeInputManager::InsertTextLow(const String& Text, bool UserTyped, bool WantSelection) {
  // Overwriting applies only to typed text with no selection, and the order of the tests matters
  // because OverwriteSelectNext changes the selection. It must also run before PrepareInsert,
  // which does the deleting.
  const bool Advanced = FOverwriteMode && UserTyped && !SelectionExists() && OverwriteSelectNext(Text);
  TaeSelectionPos Pos;
  bool InEmptyParagraph = false;
  if (!PrepareInsert(Pos, InEmptyParagraph, Text.find(kaeParaSeparator) != String::npos)) return;
  // While this is set, the live check leaves the word at the caret alone. Typing a space or
  // punctuation clears it.
  FTypingWord = UserTyped && ContainsLetterOrDigit(Text);
  const int32_t Index = Pos.TextDataCharIndex();
  Ref<IkvUndoActionPropSet> A;
  // The step is logged before the edit, but its length is added afterwards because only the edit
  // reveals it. A stays empty when nothing is logged, hence the later test.
  if (LogUndoAction(u"im-typing", u"Typing", A)) {
    A->PropSet()->SetPropertyValue(u"text", dtStr, Variant(Text));
    A->PropSet()->SetPropertyValue(u"user-typed", dtBoolean, Variant(UserTyped));
    A->PropSet()->SetPropertyValue(u"want-selection", dtBoolean, Variant(WantSelection));
    A->PropSet()->SetPropertyValue(u"pos", dtInt, Variant(Index));
  }
  const int32_t Before = FTextData->TextLength();
  FTextData->InsertText(Text, Index, Pos.AfterChar && !Advanced, FCaretTextAttributes.get());
  // For "a", CR, LF, "b" the text handed in has 4 units, but the document gains 3.
  const int32_t Gained = FTextData->TextLength() - Before;
  if (A) A->PropSet()->SetPropertyValue(u"len", dtInt, Variant(Gained));
  PlaceCaretAfterInsert(Pos, InEmptyParagraph, Gained, WantSelection);
}

void TaeInputManager::TypeLinefeed(bool Shift) {
  if (!CaretValid()) CaretMoveToEnd();
  if (!CaretValid() || !FTextData) return;
  FNavigatingX = -1;
  BeginUndoSeq(false, u"im-typing", u"Typing");
  InTypingSequence(*this, [&] {
    LogCaret(true);
    if (SelectionExists()) {
      // The separator that ends the document survives.
      TaeSelectionPoint& Later = FSelectionInfo.SelectAnchor.TextOffset() < FSelectionInfo.CaretPos.TextOffset()
                                     ? FSelectionInfo.CaretPos
                                     : FSelectionInfo.SelectAnchor;
      // Unlike PrepareInsert, this spares only the document's last separator. Any other selected
      // separator is deleted, and the split below then makes the new paragraph break.
      if (Later.Item && Later.Item->GetIsLineBreak() && !Later.Item->GetNextRealItem()) Later.AfterCharPos = 0;
      TaeSelectionPos NewCaret;
      if (DeleteSelectionLow(NewCaret, false)) {
        CheckParagraph(false);
        FSelectionInfo.CaretPos = FTextFormatter->GetSelectionPointFromSelectionPos(NewCaret);
        FSelectionInfo.Deselect();
      }
    }
    ClearIgnoredWordAtCaret();
    const int32_t Index = CaretTextPos().TextDataCharIndex();
    // The paragraph is noted before the split, because undo joins that paragraph with the one
    // after it, while redo splits again at the character position.
    const int32_t ParIndex = FTextData->GetParagraphAtCharIndex(Index);
    Ref<IkvUndoActionPropSet> A;
    if (LogUndoAction(u"im-split-par", u"New Paragraph", A)) {
      A->PropSet()->SetPropertyValue(u"charpos", dtInt, Variant(Index));
      A->PropSet()->SetPropertyValue(u"par-index", dtInt, Variant(ParIndex));
      A->PropSet()->SetPropertyValue(u"shift", dtBoolean, Variant(Shift));
    }
    // The returned position is where the caret belongs after the split, and it can be turned into
    // a point only after the layout pass that follows.
    const int32_t NewPos = FTextData->SplitParagraphAtCharIndex(Index, Shift);
    CheckParagraph(false);
    FSelectionInfo.CaretPos = FTextFormatter->GetSelectionPointFromSelectionPos(TaeSelectionPos{NewPos, false});
    FSelectionInfo.Deselect();
    FTextFormatter->ClearSelectionInfoForRenderer();
    // A new paragraph ends the word being typed, so the live check may mark it from now on.
    FTypingWord = false;
    LogCaret(false);
    if (FProcessingUndoAction == 0) {
      DoTextChange();
      DoCaretMove(false);
    }
  });
}

void TaeInputManager::InsertNewline(bool Soft) {
  if (FDisallowUserEdit) return;
  // A soft break is the line separator character inserted as typed text, so the paragraph stays
  // whole; a hard one splits the paragraph.
  if (Soft)
    InsertText(true, String(1, u'\u2028'), false);
  else
    TypeLinefeed(false);
}

void TaeInputManager::InsertTab() {
  // Tab changes the list level and puts no tab character into the text.
  if (!FDisallowUserEdit) ListLevelInc();
}

void TaeInputManager::InsertBacktab() {
  if (!FDisallowUserEdit) ListLevelDec();
}

// ---------------------------------------------------------------------------
// Tags and documents
// ---------------------------------------------------------------------------

void TaeInputManager::InsertImmutable(TaeTextRunImmutableType ImmutableType, const String& TagCaption,
                                      const String& TagGUID) {
  BeginUndoSeq(false, u"im-ins-immutable", u"Insert Tag");
  InTypingSequence(*this, [&] {
    TaeSelectionPos Pos;
    bool InEmptyParagraph = false;
    if (!PrepareInsert(Pos, InEmptyParagraph, false)) return;
    FTypingWord = false;
    const int32_t Index = Pos.TextDataCharIndex();
    int32_t InsertLength = 0;
    const int32_t Before = FTextData->TextLength();
    // The tag is inserted before its step is logged, so the step can be written with its final
    // length at once. The length recorded is the measured gain, and InsertLength is not used.
    FTextData->InsertImmutable(ImmutableType, TagCaption, TagGUID, Index, InsertLength, Pos.AfterChar, nullptr);
    const int32_t Gained = FTextData->TextLength() - Before;
    Ref<IkvUndoActionPropSet> A;
    if (LogUndoAction(u"im-ins-immutable", u"Insert Tag", A)) {
      A->PropSet()->SetPropertyValue(u"pos", dtInt, Variant(Index));
      A->PropSet()->SetPropertyValue(u"len", dtInt, Variant(Gained));
      A->PropSet()->SetPropertyValue(u"caption", dtStr, Variant(TagCaption));
      A->PropSet()->SetPropertyValue(u"guid", dtStr, Variant(TagGUID));
      // The type is stored as its number and cast back on redo, so the enumeration's values must
      // keep their meaning for as long as steps are held.
      A->PropSet()->SetPropertyValue(u"type-ord", dtInt, Variant(int32_t(ImmutableType)));
    }
    PlaceCaretAfterInsert(Pos, InEmptyParagraph, Gained, false);
  });
}

void TaeInputManager::InsertTextData(const TaeTextData& SourceTextData, bool WantSelection) {
  BeginUndoSeq(false, u"im-inserttextdata", u"Insert Text Data (low)");
  InTypingSequence(*this, [&] {
    TaeSelectionPos Pos;
    bool InEmptyParagraph = false;
    // A document that starts with a separator may replace the selection's final one; otherwise
    // that separator is kept, as with plain text.
    if (!PrepareInsert(Pos, InEmptyParagraph, SourceTextData.StartsWithParaSeparator())) return;
    FTypingWord = false;
    const int32_t Index = Pos.TextDataCharIndex();
    // The paragraph the document goes into may take the inserted paragraph's attributes; undo
    // gives them back.
    const int32_t Target = FTextData->GetParagraphAtCharIndex(Index);
    if (Target >= 0 && Target < FTextData->ParagraphCount()) {
      const TaeParagraphAttributes& P = FTextData->Paragraphs(Target)->ParagraphAttributes();
      LogParagraphAttributes(P.Clone(), P, Target, true);
    }
    Ref<IkvUndoActionPropSet> A;
    if (LogUndoAction(u"im-inserttextdata", u"Insert Text Data (low)", A)) {
      // The step needs a copy of its own because the source belongs to the caller. InsertRTFLow,
      // for one, passes a local document that is gone long before a redo.
      A->ObjectDictionary()->AddOrSetValue(u"textdata-object", new TInsertedTextDataObject(SourceTextData.Clone()));
      A->PropSet()->SetPropertyValue(u"pos", dtInt, Variant(Index));
      A->PropSet()->SetPropertyValue(u"want-selection", dtBoolean, Variant(WantSelection));
    }
    const int32_t Before = FTextData->TextLength();
    FTextData->InsertTextData(SourceTextData, Index, false, nullptr);
    const int32_t Length = FTextData->TextLength() - Before;
    if (A) A->PropSet()->SetPropertyValue(u"len", dtInt, Variant(Length));
    const bool Outside = SourceTextData.ExternalFormattedTextSource();
    if (Outside && FScrubExternalParagraphAttributes && Length > 0) {
      // The first paragraph touched is the model for those after it: when the insertion runs from
      // paragraph 2 to 4, paragraphs 3 and 4 take the attributes of 2. Index + Length is the
      // position just past the new text, so the paragraph holding the remainder is included.
      const int32_t First = FTextData->GetParagraphAtCharIndex(Index);
      const int32_t Last = FTextData->GetParagraphAtCharIndex(Index + Length);
      const TaeParagraphAttributes& Model = FTextData->Paragraphs(First)->ParagraphAttributes();
      for (int32_t K = First + 1; K <= Last && K < FTextData->ParagraphCount(); ++K)
        FTextData->Paragraphs(K)->ParagraphAttributes().Assign(Model);
    }
    if (Length > 0) {
      const int32_t CaretStyle = FCaretTextAttributes->TemplateStyle();
      for (TaeTextAttributes* R : FTextData->AttributeModificationRunArray(Index, Length)) {
        // Text from outside takes the caret's template style in any case, and its font settings
        // are replaced only when the option asks for it. Text from the editor keeps its look
        // unless a handler rejects the mixture of styles.
        if (Outside) {
          if (FScrubExternalFonts) {
            R->SetSizeDefault();
            R->SetFontDefault();
            R->SetColorDefault();
            R->AssignForPaste(*FCaretTextAttributes);
            R->FontSizeReset();
          }
          R->SetTemplateStyle(CaretStyle);
        } else if (R->TemplateStyle() != CaretStyle && OnIsValidTemplateStyleMix) {
          // The flag starts as true, so a handler that does not touch it accepts the mixture.
          bool ValidMix = true;
          OnIsValidTemplateStyleMix(this, uint32_t(CaretStyle), uint32_t(R->TemplateStyle()), ValidMix);
          if (!ValidMix) {
            R->SetSizeDefault();
            R->SetFontDefault();
            R->AssignForPaste(*FCaretTextAttributes);
            R->SetTemplateStyle(CaretStyle);
          }
        }
      }
    }
    // The handler runs before the layout pass, so attributes it changes are taken up there. Length
    // has already been measured, so a handler must not alter the amount of text, or the caret
    // would be misplaced.
    if (OnBeforeCompleteTextDataInsert) OnBeforeCompleteTextDataInsert(this);
    PlaceCaretAfterInsert(Pos, InEmptyParagraph, Length, WantSelection);
  });
}

void TaeInputManager::InsertRTFLow(const String& RTF, bool WantSelection) {
  TaeRTFParser Parser;
  TaeTextData Doc;
  // A failed parse returns before the current selection is touched.
  if (!Parser.RTFToTextData(RTF, &Doc, nullptr, nullptr)) return;
  // Nothing readable: nothing inserted and the selection stays.
  if (Doc.IsEmptyText()) return;
  InsertTextData(Doc, WantSelection);
}

void TaeInputManager::InsertRTF(const String& RTF, bool WantSelection) { InsertRTFLow(RTF, WantSelection); }

void TaeInputManager::PasteRTF(const String& RTF, TaePasteFlag PasteFlag, bool WantSelection) {
  // An assigned handler takes over the whole paste. It can call InsertRTF to insert the result,
  // since that method does not raise this event again.
  if (OnPasteRTF)
    OnPasteRTF(this, RTF, PasteFlag, WantSelection);
  else
    InsertRTFLow(RTF, WantSelection);
}

void TaeInputManager::PasteText(bool UserTyped, const String& Text, bool WantSelection) {
  // As with PasteRTF, a handler replaces the default, and InsertText does not lead back here.
  if (OnPasteText)
    OnPasteText(this, UserTyped, Text, WantSelection);
  else
    InsertText(UserTyped, Text, WantSelection);
}

void TaeInputManager::Paste(TaePasteFlag PasteFlag) {
  if (!CanPaste()) return;
  bool IsRTF = false;
  const String Text = TaeAdvEditClipboard::GetClipboardText(PasteFlag == pfPlain, IsRTF);
  // Nothing to paste means no undo sequence is opened and the selection stays.
  if (Text.empty()) return;
  // The outer sequence encloses those opened by the insertions themselves, so several insertions
  // made by a paste handler belong to one paste.
  BeginUndoSeq(false, u"im-clipboard-seq-begin", u"Paste");
  InTypingSequence(*this, [&] {
    if (IsRTF)
      PasteRTF(Text, PasteFlag, false);
    else
      PasteText(false, Text, false);
  });
}

// ---------------------------------------------------------------------------
// Drops
// ---------------------------------------------------------------------------

void TaeInputManager::DropData(const String& Data, bool IsRTF, bool WantSelection) {
  if (!DropPointValid()) return;
  BeginUndoSeq(false, u"im-droptext", u"Insert Text");
  InTypingSequence(*this, [&] {
    LogCaret(true);
    // The caret goes to the drop point with nothing selected, because the insertion would
    // otherwise replace the current selection. The stored point must be copied before
    // ClearDropPoint.
    FSelectionInfo.CaretPos = FDragDroppingSelectionPoint;
    FSelectionInfo.Deselect();
    DoCaretMove(false);
    ClearDropPoint();
    if (IsRTF)
      PasteRTF(Data, pfInternal, WantSelection);
    else
      PasteText(false, Data, WantSelection);
    DoSelChange();
  });
}

void TaeInputManager::MoveSelectionToDropPoint() {
  if (!DropPointValid() || !FTextData) return;
  // The point is copied first because ClearDropPoint discards it. It is cleared even if the move
  // is then refused.
  const TaeSelectionPoint Target = FDragDroppingSelectionPoint;
  ClearDropPoint();
  int32_t First = 0, Last = 0;
  bool Reversed = false;
  if (!SelectionExists() || !FTextFormatter->GetSelectionCharsFromSelectionInfo(FSelectionInfo, First, Last, Reversed))
    return;
  const int32_t TargetPos = FTextFormatter->GetSelectionPosFromSelectionPoint(Target).TextDataCharIndex();
  // Text cannot be moved into itself, so a target within the selection leaves everything as it
  // was.
  if (TargetPos >= First && TargetPos <= Last) return;
  BeginUndoSeq(false, u"im-moveselection", u"Move Selection");
  InTypingSequence(*this, [&] {
    LogCaret(false);
    // The section is copied before the deletion below takes it out of the document.
    const std::unique_ptr<TaeTextData> Moved = FTextData->NewTextDataFromSection(First, Last, false);
    int32_t Shift = 0;
    if (TargetPos > Last) {
      // A target behind the selection slides forward by the number of characters removed: with 5
      // to 8 selected and a target of 12, the shift is 4 and the text goes in at 8. In the case
      // tested next, one character less counts as removed, giving a shift of 3 and position 9. A
      // target before the selection needs no shift.
      Shift = Last - First + 1;
      if (FTextData->IsParaSeparatorInSelection(First, Last) && FTextData->IsPartialParagraph(First, Last)) --Shift;
    }
    TaeSelectionPos Ignored;
    DeleteSelectionLow(Ignored, true);
    // The selection still describes deleted text, and InsertTextData would try to delete it again,
    // so it is dropped before the layout pass and once more after the caret is set.
    FSelectionInfo.Deselect();
    CheckParagraph(false);
    FSelectionInfo.CaretPos =
        FTextFormatter->GetSelectionPointFromSelectionPos(TaeSelectionPos{TargetPos - Shift, false});
    FSelectionInfo.Deselect();
    // The moved text ends up selected at its new place.
    InsertTextData(*Moved, true);
    if (FProcessingUndoAction == 0) {
      DoSelChange();
      DoCaretMove(false);
    }
  });
}

void TaeInputManager::KeyDown(uint16_t& Key, TShiftState Shift) {
  // A zero key tells the caller that the key was used; a key without a binding is passed back
  // unchanged.
  if (KeyBinding(*this, Key, Shift)) Key = 0;
}

// ---------------------------------------------------------------------------
// Selection commands and texts
// ---------------------------------------------------------------------------

void TaeInputManager::SelectAll() {
  if (!FTextFormatter || !FTextFormatter->Formatted()) return;
  // The caret goes to the start and then extends to the end, so it finishes at the end of the
  // text.
  NavTextStart(false);
  NavTextEnd(true);
  DoSelChange();
}

void TaeInputManager::SelectParagraphs(int32_t ParaStart, int32_t ParaEnd) {
  // The spelling refresh depends on the flag, so it is asked for before the flag is cleared.
  if (FTypingWord) DoForceInvalidateSpelling();
  FTypingWord = false;
  FNavigatingX = -1;
  if (!FTextFormatter || !FTextFormatter->Formatted()) return;
  auto StartOf = [this](int32_t Para) { return FTextFormatter->GetSelectionPointForParagraph(Para); };
  auto EndOf = [this](int32_t Para) {
    return FTextFormatter->SelectionPointParaEnd(FTextFormatter->GetSelectionPointForParagraph(Para), false);
  };
  // The order of the arguments sets the direction. From 3 to 5 the anchor is the start of 3 and
  // the caret the end of 5; from 5 to 3 the anchor is the end of 5 and the caret the start of 3.
  // Both cover the same paragraphs.
  const TaeSelectionPoint First = ParaStart <= ParaEnd ? StartOf(ParaStart) : EndOf(ParaStart);
  const TaeSelectionPoint Second = ParaStart <= ParaEnd ? EndOf(ParaEnd) : StartOf(ParaEnd);
  MoveCaretToPoint(First, false);
  MoveCaretToPoint(Second, true);
}

String TaeInputManager::SelectedText(bool ForDragDrop) const {
  int32_t First = 0, Last = 0;
  bool Reversed = false;
  if (!SelectionExists() || !FTextData ||
      !FTextFormatter->GetSelectionCharsFromSelectionInfo(FSelectionInfo, First, Last, Reversed))
    return String();
  return FTextData->TextSpan(First, Last, ForDragDrop);
}

String TaeInputManager::SelectedTextPlain(bool ForDragDrop) const {
  int32_t First = 0, Last = 0;
  bool Reversed = false;
  if (!SelectionExists() || !FTextData ||
      !FTextFormatter->GetSelectionCharsFromSelectionInfo(FSelectionInfo, First, Last, Reversed))
    return String();
  return FTextData->TextSpanPlain(First, Last, ForDragDrop);
}

String TaeInputManager::SelectedRTF(bool ForDragDrop) const {
  TaeRTFWriter Writer;
  int32_t First = 0, Last = 0;
  bool Reversed = false;
  if (SelectionExists() && FTextData &&
      FTextFormatter->GetSelectionCharsFromSelectionInfo(FSelectionInfo, First, Last, Reversed))
    Writer.AddSelection(*FTextData, First, Last, ForDragDrop);
  // Without a selection this is still the writer's output, unlike SelectedText, which returns an
  // empty string.
  return Writer.RTF();
}

bool TaeInputManager::IsAllSelected() const {
  if (!SelectionExists() || !FTextFormatter->Formatted()) return false;
  const TaeFormattedItemWinList& Items = FTextFormatter->FormattedEditItems();
  if (Items.empty()) return false;
  Ref<IaeFormattedItem> First, Last;
  GetSelectedItemRange(First, Last);
  // The test compares items of the layout, not character positions.
  return First == Ref<IaeFormattedItem>(Items.front()) && Last == Ref<IaeFormattedItem>(Items.back());
}

bool TaeInputManager::PositionIsSuperSubNumber(int32_t TextPos) const {
  if (!FTextData) return false;
  int32_t Para = 0, RunIndex = 0;
  PaeTextRunAttributes Run = FTextData->GetRunAtPos2(TextPos, Para, RunIndex);
  if (!Run || !Run->Attributes) return false;
  if (!Run->Attributes->IsSuperscript() && !Run->Attributes->IsSubscript()) return false;
  // Both conditions concern the same character: its run must be raised or lowered, and the
  // character itself must be a number.
  return IsNumberCategory(FTextData->GetCharAtIndex(TextPos));
}

bool TaeInputManager::UserIsTypingWordInPosition(int32_t StartPos, int32_t Len) const {
  if (!FTypingWord || !FSelectionInfo.CaretPos.Item) return false;
  const Ref<IaeFormattedItem>& Item = FSelectionInfo.CaretPos.Item;
  const int32_t Offset = Item->GetOffsetInText();
  // The word must start no later than the caret's item and reach at least its last character but
  // one, which allows for one trailing character such as a space. For a word at 10 of length 5, an
  // item at 10 of 6 characters matches and one of 7 does not.
  return Offset >= StartPos && StartPos + Len >= Offset + int32_t(Item->GetText().size()) - 1;
}

// ---------------------------------------------------------------------------
// Undo and redo of the insertion steps
// ---------------------------------------------------------------------------

bool TaeInputManager::ApplyEditingUndoAction(const Ref<IkvUndoActionPropSet>& Action, bool IsUndo, bool& Handled) {
  TkvPropertySet& PS = *Action->PropSet();
  const String Kind = ReadStrKey(PS, u"im-undo-action");
  // Handled tells whether the kind of step is known, and the return value whether it could be
  // applied. Kinds not matched below go to ApplyAttributeUndoAction, which receives Handled by
  // reference and may change it.
  Handled = true;
  auto DeleteInserted = [&]() {
    // Without both keys the inserted range is unknown, so the undo is refused before any text is
    // deleted.
    if (!PS.Contains(u"pos") || !PS.Contains(u"len")) return false;
    const int32_t Pos = ReadIntKey(PS, u"pos", 0), Len = ReadIntKey(PS, u"len", 0);
    // Inserted paragraph breaks go with the text, so the paragraphs join again; otherwise
    // the paragraph's own end stays.
    const bool KeepEnd = Len <= 0 || !FTextData->IsParaSeparatorInSelection(Pos, Pos + Len - 1);
    FTextData->DeleteText(Pos, Len, KeepEnd);
    if (FTextFormatter) FTextFormatter->ReformatText(*FTextData);
    return true;
  };
  if (Kind == u"im-typing") {
    if (!FTextData) return false;
    if (IsUndo) return DeleteInserted();
    if (!PS.Contains(u"text")) return false;
    // An overwritten character's deletion is a step of its own, redone already.
    const bool Overwrite = FOverwriteMode;
    // With the mode left on, redoing typed text would go through OverwriteSelectNext and remove a
    // second character. The user's setting is put back on both exits.
    FOverwriteMode = false;
    try {
      // No position is read from the step: the text goes in at the caret, which must already stand
      // where it stood for the first insertion.
      InsertText(ReadBoolKey(PS, u"user-typed", false), ReadStrKey(PS, u"text"),
                 ReadBoolKey(PS, u"want-selection", false));
    } catch (...) {
      FOverwriteMode = Overwrite;
      throw;
    }
    FOverwriteMode = Overwrite;
    return true;
  }
  if (Kind == u"im-inserttextdata") {
    if (!FTextData) return false;
    if (IsUndo) return DeleteInserted();
    TObject* O = nullptr;
    // A missing entry and an object of another class both give a null holder, and the redo is then
    // refused.
    auto* Holder = Action->ObjectDictionary()->TryGetValue(u"textdata-object", O)
                       ? dynamic_cast<TInsertedTextDataObject*>(O)
                       : nullptr;
    if (!Holder || !Holder->TextData) return false;
    InsertTextData(*Holder->TextData, false);
    return true;
  }
  if (Kind == u"im-ins-immutable") {
    if (!FTextData) return false;
    if (IsUndo) return DeleteInserted();
    if (!PS.Contains(u"type-ord")) return false;
    InsertImmutable(TaeTextRunImmutableType(ReadIntKey(PS, u"type-ord", 0)), ReadStrKey(PS, u"caption"),
                    ReadStrKey(PS, u"guid"));
    return true;
  }
  if (Kind == u"im-split-par") {
    if (!FTextData) return false;
    if (IsUndo) {
      if (!PS.Contains(u"par-index")) return false;
      const int32_t Index = ReadIntKey(PS, u"par-index", -1);
      // There must be a following paragraph to join: with 4 paragraphs, index 3 is the last one
      // and is refused.
      if (Index < 0 || Index + 1 >= FTextData->ParagraphCount()) return false;
      FTextData->ConcatenateFollowingParagraph(Index, false);
    } else {
      if (!PS.Contains(u"charpos")) return false;
      // Redo splits the text directly instead of calling TypeLinefeed, so it neither deletes a
      // selection nor logs a new step.
      FTextData->SplitParagraphAtCharIndex(ReadIntKey(PS, u"charpos", 1), ReadBoolKey(PS, u"shift", false));
    }
    if (FTextFormatter) FTextFormatter->ReformatText(*FTextData);
    return true;
  }
  return ApplyAttributeUndoAction(Action, IsUndo, Handled);
}
