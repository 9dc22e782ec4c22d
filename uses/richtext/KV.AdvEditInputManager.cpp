/*
 * Keeps the caret and selection of a rich text editor, moves them on navigation commands, deletes
 * text and logs these changes to an undo stack. A selection point refers to a formatted item of
 * the current layout, so it is turned into a text position before the text or layout changes and
 * back into a point afterwards. Navigation asks the formatter for a target and hands it to
 * MoveCaretToPoint; deletions change the text data, reformat, place the caret again and then raise
 * the host's events. Undo steps are pushed between paired BeginUndoSeq and EndUndoSeq calls, and
 * ApplyUndoAction replays them while logging is off. Attach has to supply the text data and
 * formatter first; without a valid caret many methods just return.
 */
#include "KV.AdvEditInputManager.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "KV.FileUtils.h"
#include "KV.PropertySet.h"
#include "System.SysUtils.h"
#include "System.Variants.h"

namespace {

// The first 16 hexadecimal digits of the MD5 digest of a new GUID's braced text.
int64_t NewSourceID() {
  const String Digest = HashString(0, GUIDToString(TGUID::NewGuid()));
  uint64_t V = 0;
  // Each digit shifts the value left by 4 bits, so "1f" gives 1 and then 0x1F. Sixteen digits fill
  // the 64 bits exactly; a longer loop would push the first digits out.
  for (size_t K = 0; K < 16 && K < Digest.size(); ++K) V = (V << 4) | uint64_t(HexDigitValue(Digest[K]));
  return int64_t(V);
}

// An object of an undo step that holds a paragraph taken out of the document.
class TParagraphHolder : public TObject {
 public:
  explicit TParagraphHolder(std::unique_ptr<TaeRawParagraph> P) : Paragraph(std::move(P)) {}
  std::unique_ptr<TaeRawParagraph> Paragraph;
};

// A copy of deleted text kept by a deletion step.
class TTextDataHolder : public TObject {
 public:
  explicit TTextDataHolder(std::unique_ptr<TaeTextData> D) : TextData(std::move(D)) {}
  std::unique_ptr<TaeTextData> TextData;
};

// Copies of the typing attributes kept by a caret step.
class TTextAttributesHolder : public TObject {
 public:
  explicit TTextAttributesHolder(const TaeTextAttributes& A) { Attributes.Assign(A); }
  TaeTextAttributes Attributes;
};
class TParaAttributesHolder : public TObject {
 public:
  explicit TParaAttributesHolder(const TaeParagraphAttributes& A) { Attributes.Assign(A); }
  TaeParagraphAttributes Attributes;
};

// These keys are shared by the code that logs a step and the code that replays it, so both sides
// must keep using the same constants.
const String KeyFromInputManager = u"ActionFromInputManager";
const String KeyKind = u"im-undo-action";
const String KeySignalType = u"im-signal-type";

// Default is handed to the property set as the fallback for a key that was not written.
bool ReadBool(const TkvPropertySet& PS, const String& Key, bool Default) {
  return PS.GetPropertyValue(Key, Variant(Default)).AsBoolean();
}
int32_t ReadInt(const TkvPropertySet& PS, const String& Key, int32_t Default) {
  return PS.GetPropertyValue(Key, Variant(Default)).AsInteger();
}
String ReadStr(const TkvPropertySet& PS, const String& Key) {
  return PS.GetPropertyValue(Key, Variant(String())).AsString();
}

// Gives null both for a missing key and for an object of another class, so callers have one check
// to make. The pointer is borrowed from the step's dictionary; callers do not delete it.
template <typename T>
T* FindObject(const Ref<IkvUndoActionPropSet>& Action, const String& Key) {
  TObject* O = nullptr;
  if (!Action->ObjectDictionary()->TryGetValue(Key, O)) return nullptr;
  return dynamic_cast<T*>(O);
}

// UTF-16 stores a character above U+FFFF as a high unit followed by a low one: U+1F600 is D83D
// DE00. Backspace uses both tests to remove such a pair as a whole.
bool IsHighSurrogate(char16_t C) { return C >= 0xD800 && C <= 0xDBFF; }
bool IsLowSurrogate(char16_t C) { return C >= 0xDC00 && C <= 0xDFFF; }

// AfterCharPos counts the characters of the item before the point, so in "abc" the end is 3. An
// empty paragraph counts as being at its end whatever the position. The point must have an item.
bool AtItemEnd(const TaeSelectionPoint& P) {
  return P.Item->GetEmptyParagraph() || P.AfterCharPos >= int32_t(P.Item->GetText().size());
}

}  // namespace

// A null helper is replaced by a default one, so FDPIHelper is set from construction on.
TaeInputManager::TaeInputManager(const Ref<IkvDPIHelper>& DPIHelper)
    : FSourceID(NewSourceID()),
      FCaretTextAttributes(std::make_unique<TaeTextAttributes>()),
      FCaretParaAttributes(std::make_unique<TaeParagraphAttributes>()),
      FDPIHelper(DPIHelper ? DPIHelper : Ref<IkvDPIHelper>(new TkvDPIHelper())) {}

// The formatter's callbacks capture this object, so they have to be removed before it goes. A
// formatter that is still attached must therefore be alive at this moment.
TaeInputManager::~TaeInputManager() { Detach(); }

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

void TaeInputManager::Attach(TaeTextData* TextData, TaeTextFormatterWin* TextFormatter, bool KeepCaretAttributes) {
  // On a second Attach the caret and anchor are read through the old formatter as text positions,
  // because their items belong to the old layout. The old formatter must still exist here, and
  // TextFormatter must not be null.
  const bool Reattach = FTextFormatter != nullptr;
  TaeSelectionPos CaretPos, AnchorPos;
  if (Reattach) {
    CaretPos = FTextFormatter->GetSelectionPosFromSelectionPoint(FSelectionInfo.CaretPos);
    AnchorPos = FTextFormatter->GetSelectionPosFromSelectionPoint(FSelectionInfo.SelectAnchor);
    // The old formatter may live on, so it must stop calling into this object before the new one
    // takes over.
    FTextFormatter->OnInvalidateSelectionPoints = nullptr;
    FTextFormatter->OnBeforeReformatWidth = nullptr;
    FTextFormatter->OnAfterReformatWidth = nullptr;
  }
  SetTextDataLow(TextData);
  FTextFormatter = TextFormatter;
  FTextFormatter->OnInvalidateSelectionPoints = [this](TObject* Sender) { InvalidateSelectionPoints(Sender); };
  FTextFormatter->OnBeforeReformatWidth = [this](TObject* Sender) { BeforeReformatWidth(Sender); };
  FTextFormatter->OnAfterReformatWidth = [this](TObject* Sender) { AfterReformatWidth(Sender); };
  // If the items do not survive a change of width, the selection has to be saved as text positions
  // around it; BeforeReformatWidth and AfterReformatWidth do nothing otherwise.
  FHardSelectionSaveForWidthChange = !FTextFormatter->GetItemsSurviveReformatWidth();
  FReformattingWidthSelectionPosValid = false;
  FMouseDoing = mdNothing;  // a press on the old layout ends here
  if (Reattach) {
    FSelectionInfo.CaretPos = FTextFormatter->GetSelectionPointFromSelectionPos(CaretPos);
    FSelectionInfo.SelectAnchor = FTextFormatter->GetSelectionPointFromSelectionPos(AnchorPos);
    // With KeepCaretAttributes set, the typing attributes stay and just their scale factor follows
    // the new layout.
    DoCaretMove(KeepCaretAttributes);
    DoSelChange();
  } else {
    FNavigatingX = -1;
    ResetCaret();
    ClearDropPoint();
  }
}

// Can be called repeatedly, since the formatter is tested for null and then cleared. The drop
// point is cleared first, which may still raise OnDropPointMove.
void TaeInputManager::Detach() {
  ClearDropPoint();
  FTextData = nullptr;
  if (FTextFormatter) {
    FTextFormatter->OnInvalidateSelectionPoints = nullptr;
    FTextFormatter->OnBeforeReformatWidth = nullptr;
    FTextFormatter->OnAfterReformatWidth = nullptr;
    FTextFormatter->ClearSelectionInfoForRenderer();
    FTextFormatter = nullptr;
  }
  // Points into the old layout must not outlive the formatter.
  FSelectionInfo = TaeSelectionInfo();
}

// The ID is stamped on the steps pushed from here and compared when they come back. An empty ID or
// a null stack turns logging off through CanLogUndo.
void TaeInputManager::SetUndoStack(const Ref<IkvUndoStack>& UndoStack, const TGUID& UndoAwareObjectID) {
  FUndoStack = UndoStack;
  FUndoObjectID = UndoAwareObjectID;
}

// ---------------------------------------------------------------------------
// Undo steps
// ---------------------------------------------------------------------------

Ref<IkvUndoActionPropSet> TaeInputManager::CreateInputManagerUndoAction(const TGUID& OwnerID, const String& Caption) {
  Ref<IkvUndoActionPropSet> A = CreateUndoActionPropSet(OwnerID, Caption);
  // This mark lets IsInputManagerUndoAction tell these steps from others that carry the same
  // object ID.
  A->PropSet()->SetPropertyValue(KeyFromInputManager, dtBoolean, Variant(true));
  return A;
}

bool TaeInputManager::IsInputManagerUndoAction(const Ref<IkvUndoAction>& Action) {
  Ref<IkvUndoActionPropSet> PS = Supports<IkvUndoActionPropSet>(Action);
  return PS && ReadBool(*PS->PropSet(), KeyFromInputManager, false);
}

// Stores a position as separate properties under a common prefix; with the prefix "sel" the
// caret's position is found under "sel-Caret-TextPos". ReadSavedSelectionPos builds the same
// names, so the two must change together.
void TaeInputManager::WriteSavedSelectionPos(TkvPropertySet& PS, const String& Prefix,
                                             const TaeSavedSelectionPos& Pos) {
  PS.SetPropertyValue(Prefix + u"-Valid", dtBoolean, Variant(Pos.Valid));
  PS.SetPropertyValue(Prefix + u"-Selecting", dtBoolean, Variant(Pos.Selecting));
  auto Write = [&PS](const String& Q, const TaeSelectionPos& P) {
    PS.SetPropertyValue(Q + u"-TextPos", dtInt, Variant(P.TextPos));
    PS.SetPropertyValue(Q + u"-AfterChar", dtBoolean, Variant(P.AfterChar));
  };
  Write(Prefix + u"-Caret", Pos.Caret);
  Write(Prefix + u"-Anchor", Pos.Anchor);
}

bool TaeInputManager::ReadSavedSelectionPos(TkvPropertySet& PS, const String& Prefix, TaeSavedSelectionPos& Pos) {
  Pos.Valid = ReadBool(PS, Prefix + u"-Valid", false);
  Pos.Selecting = ReadBool(PS, Prefix + u"-Selecting", false);
  auto Read = [&PS](const String& Q, TaeSelectionPos& P) {
    P.TextPos = ReadInt(PS, Q + u"-TextPos", 0);
    P.AfterChar = ReadBool(PS, Q + u"-AfterChar", false);
  };
  Read(Prefix + u"-Caret", Pos.Caret);
  Read(Prefix + u"-Anchor", Pos.Anchor);
  // Missing values were filled with defaults above, so this key alone tells the caller whether a
  // selection had been stored at all.
  return PS.Contains(Prefix + u"-Caret-TextPos");
}

bool TaeInputManager::CanLogUndo() const {
  // Logging stops while a step is being replayed; otherwise an undo would push new steps onto the
  // stack it is reading from.
  return FProcessingUndoAction == 0 && FDisableLog <= 0 && FUndoStack && FUndoStack->CanAdd() &&
         !FUndoObjectID.IsEmpty();
}

// Decides whether the newest sequence can take further steps, and has a side effect: on success it
// may delete that sequence's closing "redo" signal. A caller that gets true must go on to extend
// the sequence, which gains a new closing signal in EndUndoSeq.
bool TaeInputManager::CanExtendUndoSeq(const String& Kind) {
  TkvUndoSequenceInfo Info;
  if (!FUndoStack->GetUndoSeqInfo(Info) || !Info.CanExtend) return false;
  const bool Ours = Info.BeginSeqObjectID == FUndoObjectID && Info.Tag == Kind;
  // Plain caret moves share one tag, so such a sequence may be continued even if another object
  // began it.
  const bool Generic = Kind == u"ua-generic-selection" && Info.Tag == u"ua-generic-selection";
  if (!Ours && !Generic) return false;
  const Ref<IkvUndoAction>& Last = Info.LastInSequence;
  if (!Last || Last->UndoObjectID() != FUndoObjectID) return true;
  Ref<IkvUndoActionPropSet> PS = Supports<IkvUndoActionPropSet>(Last);
  // An empty sequence ends in its header, which carries the stack's own id.
  if (!PS || !IsInputManagerUndoAction(Last)) throw Exception(u"Incorrect undo object");
  // A sequence of this object can be continued just when it ends in the "redo" signal. That signal
  // has to be the last step, so it is taken off before more are added.
  if (ReadStr(*PS->PropSet(), KeySignalType) != u"redo") return false;
  FUndoStack->DeleteLastAction();
  return true;
}

bool TaeInputManager::BeginUndoSeq(bool Extend, const String& Kind, const String& Caption) {
  // The depth is raised even when nothing can be logged and false is returned, so the caller owes
  // an EndUndoSeq in either case. Callers here ignore the result for that reason.
  ++FLoggingUndoAction;
  if (!CanLogUndo()) return false;
  bool SignalRemoved = false;
  if (Extend && CanExtendUndoSeq(Kind)) {
    FUndoStack->ExtendLastEventSequence();
    SignalRemoved = true;
  } else {
    FUndoStack->BeginEventSequence(FUndoObjectID, Caption, Kind);
  }
  // Only the outermost level gets signals. In DeleteWord, Delete and DeleteSelectionLow the depth
  // goes 1, 2, 3, and the host is notified once, not three times. An undo runs backwards, so this
  // first step is the last to be undone and marks the end of the undo.
  if (!SignalRemoved && FLoggingUndoAction == 1) {
    Ref<IkvUndoActionPropSet> A;
    if (LogUndoAction(u"im-signal", u"(im notify on undo)", A))
      A->PropSet()->SetPropertyValue(KeySignalType, dtStr, Variant(String(u"undo")));
  }
  return true;
}

void TaeInputManager::EndUndoSeq() {
  if (CanLogUndo()) {
    // The counterpart of the "undo" signal: as the last step of the sequence it is the last to be
    // redone, and so reports that the redo is complete. It has to be pushed before the sequence is
    // closed.
    if (FLoggingUndoAction == 1) {
      Ref<IkvUndoActionPropSet> A;
      if (LogUndoAction(u"im-signal", u"(im notify on redo)", A))
        A->PropSet()->SetPropertyValue(KeySignalType, dtStr, Variant(String(u"redo")));
    }
    FUndoStack->EndEventSequence();
  }
  assert(FLoggingUndoAction > 0 && "EndUndoSeq without BeginUndoSeq");
  --FLoggingUndoAction;
}

// Pushes one step and hands it back for the caller to fill in. Gives false and a null Action
// outside a BeginUndoSeq bracket or when logging is off, so callers test the result before they
// touch the step.
bool TaeInputManager::LogUndoAction(const String& Kind, const String& Caption, Ref<IkvUndoActionPropSet>& Action) {
  Action = nullptr;
  if (FLoggingUndoAction <= 0 || !CanLogUndo()) return false;
  if (!FTextDataInputChangeUndoFlag) {
    // Set before the nested call, which would otherwise recurse without end. The flag step ends up
    // below the step that caused it, so an undo clears the flag last.
    FTextDataInputChangeUndoFlag = true;
    Ref<IkvUndoActionPropSet> Flag;
    if (LogUndoAction(u"im-td-changed", u"input manager changed textdata flag", Flag))
      Flag->PropSet()->SetPropertyValue(u"set-value", dtBoolean, Variant(true));
  }
  Action = CreateInputManagerUndoAction(FUndoObjectID, Caption);
  // The step is pushed before its kind and data are written; the stack and the caller refer to the
  // same object, so later writes reach it.
  FUndoStack->Push(Action);
  Action->PropSet()->SetPropertyValue(KeyKind, dtStr, Variant(Kind));
  return true;
}

// With a null Action it pushes a caret step of its own, otherwise it adds the selection to the
// given step. Callers log once before and once after a change: an undo ends on the first position,
// a redo on the second.
void TaeInputManager::LogCaret(bool WithCaretAttributes, const Ref<IkvUndoActionPropSet>& Action) {
  Ref<IkvUndoActionPropSet> A = Action;
  if (!A && !LogUndoAction(u"im-caret-log", u"Caret/Selection", A)) return;
  TaeSavedSelectionPos Pos;
  SaveSelectionPos(Pos);
  WriteSavedSelectionPos(*A->PropSet(), u"sel", Pos);
  // The attributes are copied into the step, because the live ones change with the next caret
  // move.
  if (WithCaretAttributes) {
    A->ObjectDictionary()->AddOrSetValue(u"caret-attributes-txt-object",
                                         new TTextAttributesHolder(*FCaretTextAttributes));
    A->ObjectDictionary()->AddOrSetValue(u"caret-attributes-par-object",
                                         new TParaAttributesHolder(*FCaretParaAttributes));
  }
}

bool TaeInputManager::RestoreSelectionFromUndoAction(const Ref<IkvUndoActionPropSet>& UndoAction) {
  TaeSavedSelectionPos Pos;
  if (!ReadSavedSelectionPos(*UndoAction->PropSet(), u"sel", Pos)) return false;
  // A text position can be mapped to a point only with a finished layout, and earlier steps of the
  // replay may have left none.
  if (FTextFormatter && !FTextFormatter->Formatted() && FTextData) FTextFormatter->ReformatText(*FTextData);
  LoadSelectionPos(Pos);
  // If the step holds typing attributes, they win over those of the text at the caret, which would
  // lose a style chosen before typing. Otherwise the attributes are read from the text.
  auto* Txt = FindObject<TTextAttributesHolder>(UndoAction, u"caret-attributes-txt-object");
  if (Txt) {
    FCaretTextAttributes->Assign(Txt->Attributes);
    if (auto* Par = FindObject<TParaAttributesHolder>(UndoAction, u"caret-attributes-par-object"))
      FCaretParaAttributes->Assign(Par->Attributes);
  } else {
    UpdateCaretAttributes(false);
  }
  return true;
}

void TaeInputManager::ResetTextDataInputChangeUndoFlag() {
  if (!FTextDataInputChangeUndoFlag) return;
  // A one-step bracket of its own: no sequence is opened on the stack.
  ++FLoggingUndoAction;
  Ref<IkvUndoActionPropSet> A;
  FTextDataInputChangeUndoFlag = true;  // logging the step must not log the flag step again
  // Records that the flag goes to false, so undoing this step sets it to true again.
  if (LogUndoAction(u"im-td-changed", u"input manager changed textdata flag", A))
    A->PropSet()->SetPropertyValue(u"set-value", dtBoolean, Variant(false));
  --FLoggingUndoAction;
  FTextDataInputChangeUndoFlag = false;
}

Ref<IkvUndoActionPropSet> TaeInputManager::UndoActionPropSet(const Ref<IkvUndoAction>& Action) const {
  Ref<IkvUndoActionPropSet> PS = Supports<IkvUndoActionPropSet>(Action);
  // Refuses a null step, one with another object's ID and one without this class's mark. Undo and
  // Redo call this before they raise the processing depth, so a refusal leaves the depth
  // unchanged.
  if (!Action || Action->UndoObjectID() != FUndoObjectID || !PS || !IsInputManagerUndoAction(Action))
    throw Exception(u"Incorrect undo object");
  return PS;
}

void TaeInputManager::BeginProcessUndoAction() {
  // Replaying inside an open sequence would mix reading and writing of the same stack.
  if (FLoggingUndoAction > 0) throw Exception(u"Can't process an undo action while we are logging a sequence");
  ++FProcessingUndoAction;
}

void TaeInputManager::EndProcessUndoAction() {
  --FProcessingUndoAction;
  // The counter is put back to 0 before the throw, so one surplus call does not upset the next
  // bracket.
  if (FProcessingUndoAction < 0) {
    FProcessingUndoAction = 0;
    throw Exception(u"Unbalanced Begin/EndProcessUndoAction");
  }
}

// Applies one step with logging suspended. The bracket is closed on an exception too; a depth left
// above 0 would stop logging for good.
bool TaeInputManager::Undo(const Ref<IkvUndoAction>& UndoAction) {
  Ref<IkvUndoActionPropSet> PS = UndoActionPropSet(UndoAction);
  BeginProcessUndoAction();
  bool Result = false;
  try {
    Result = ApplyUndoAction(PS, true);
  } catch (...) {
    EndProcessUndoAction();
    throw;
  }
  EndProcessUndoAction();
  return Result;
}

bool TaeInputManager::Redo(const Ref<IkvUndoAction>& UndoAction) {
  Ref<IkvUndoActionPropSet> PS = UndoActionPropSet(UndoAction);
  BeginProcessUndoAction();
  bool Result = false;
  try {
    Result = ApplyUndoAction(PS, false);
  } catch (...) {
    EndProcessUndoAction();
    throw;
  }
  EndProcessUndoAction();
  return Result;
}

// Runs once at the end of a replayed sequence, called by its signal step, so the host sees the
// final state and not each step in between. DoCaretMove gets true here to keep the typing
// attributes that a caret step has just restored.
void TaeInputManager::UndoSeqComplete() {
  DoTextChange();
  DoCaretMove(true);
  DoSelChange();
  if (OnAfterUndoSeqComplete) OnAfterUndoSeqComplete(this);
}

// Replays one step according to its kind, backwards or forwards. Steps with missing data or an
// index out of range give false. Those that change the text also reformat, so that a caret step
// replayed after them finds a layout that fits the text.
bool TaeInputManager::ApplyUndoAction(const Ref<IkvUndoActionPropSet>& Action, bool IsUndo) {
  TkvPropertySet& PS = *Action->PropSet();
  const String Kind = ReadStr(PS, KeyKind);
  if (Kind == u"im-caret-log") return RestoreSelectionFromUndoAction(Action);
  if (Kind == u"im-signal") {
    if (!PS.Contains(KeySignalType)) return false;
    // Both signals are met in either direction, but each reacts to its own: the "undo" one closes
    // an undo, the "redo" one closes a redo.
    if (ReadStr(PS, KeySignalType) == (IsUndo ? u"undo" : u"redo")) UndoSeqComplete();
    return true;
  }
  if (Kind == u"im-td-changed") {
    const bool Value = ReadBool(PS, u"set-value", true);
    // The step stores the value that holds after it, so an undo sets the opposite: undoing a step
    // with true gives false.
    FTextDataInputChangeUndoFlag = IsUndo ? !Value : Value;
    return true;
  }
  // Undo puts the stored copy back at the logged position; redo repeats the deletion with the
  // logged position, length and paragraph option.
  if (Kind == u"im-deleteselection") {
    if (!FTextData || !PS.Contains(u"pos")) return false;
    const int32_t Pos = ReadInt(PS, u"pos", 0);
    if (IsUndo) {
      auto* Holder = FindObject<TTextDataHolder>(Action, u"textdata-object");
      if (!Holder || !Holder->TextData) return false;
      FTextData->InsertTextData(*Holder->TextData, Pos, false, nullptr);
      // Inserted into a document of one empty paragraph, the copy replaces that paragraph and
      // would leave the text without its final separator.
      if (FTextData->ParagraphCount() > 0) FTextData->Paragraphs(FTextData->ParagraphCount() - 1)->FixParaSeparator();
    } else {
      FTextData->DeleteText(Pos, ReadInt(PS, u"len", 0), ReadBool(PS, u"keep-end-par", false));
    }
    if (FTextFormatter) FTextFormatter->ReformatText(*FTextData);
    return true;
  }
  if (Kind == u"im-delete-par") {
    if (!FTextData || !PS.Contains(u"paragraph-index")) return false;
    const int32_t Index = ReadInt(PS, u"paragraph-index", 0);
    if (IsUndo) {
      auto* Holder = FindObject<TParagraphHolder>(Action, u"paragraph-object");
      // An insertion may go one past the last paragraph, so Index equal to the count is allowed
      // here. The redo below needs an existing paragraph and rejects that value.
      if (!Holder || !Holder->Paragraph || Index < 0 || Index > FTextData->ParagraphCount()) return false;
      // A clone is inserted because the holder must keep its paragraph for the next undo after a
      // redo.
      FTextData->InsertParagraph(Index, Holder->Paragraph->Clone());
    } else {
      if (Index < 0 || Index >= FTextData->ParagraphCount()) return false;
      FTextData->DeleteParagraph(Index);
    }
    if (FTextFormatter) FTextFormatter->ReformatText(*FTextData);
    return true;
  }
  if (Kind == u"im-combine-pars") {
    if (!FTextData || !PS.Contains(u"par1-index")) return false;
    const int32_t Index = ReadInt(PS, u"par1-index", 0);
    if (Index < 0 || Index >= FTextData->ParagraphCount()) return false;
    if (IsUndo) {
      auto* P1 = FindObject<TParagraphHolder>(Action, u"par1-object");
      auto* P2 = FindObject<TParagraphHolder>(Action, u"par2-object");
      if (!P1 || !P2 || !P1->Paragraph || !P2->Paragraph) return false;
      // The joined paragraph is replaced by the two originals. Both go in at the same index,
      // second one first: with Index 3, P2 lands at 3 and is moved to 4 when P1 is inserted.
      FTextData->DeleteParagraph(Index);
      FTextData->InsertParagraph(Index, P2->Paragraph->Clone());
      FTextData->InsertParagraph(Index, P1->Paragraph->Clone());
    } else {
      FTextData->ConcatenateFollowingParagraph(Index, false);
    }
    if (FTextFormatter) FTextFormatter->ReformatText(*FTextData);
    return true;
  }
  if (Kind == u"im-added-end-paragraph") {
    if (!FTextData || !PS.Contains(u"paragraph-index")) return false;
    const int32_t Index = ReadInt(PS, u"paragraph-index", 0);
    if (IsUndo) {
      if (Index < 0 || Index >= FTextData->ParagraphCount()) return false;
      // The paragraph is cloned before its removal and kept in the step, since redo has no other
      // source for it.
      std::unique_ptr<TaeRawParagraph> Taken = FTextData->Paragraphs(Index)->Clone();
      FTextData->DeleteParagraph(Index);
      Action->ObjectDictionary()->AddOrSetValue(u"paragraph-redo-object", new TParagraphHolder(std::move(Taken)));
    } else {
      auto* Holder = FindObject<TParagraphHolder>(Action, u"paragraph-redo-object");
      if (!Holder || !Holder->Paragraph || Index < 0 || Index > FTextData->ParagraphCount()) return false;
      // Redo moves the paragraph out of the holder, then drops the emptied holder. The next undo
      // stores a fresh one.
      FTextData->InsertParagraph(Index, std::move(Holder->Paragraph));
      Action->ObjectDictionary()->Remove(u"paragraph-redo-object");
    }
    if (FTextFormatter) FTextFormatter->ReformatText(*FTextData);
    return true;
  }
  bool Handled = false;
  // Kinds not known above are left to the editing part of the class.
  return ApplyEditingUndoAction(Action, IsUndo, Handled);
}

// ---------------------------------------------------------------------------
// Caret and selection state
// ---------------------------------------------------------------------------

bool TaeInputManager::CaretValid() const {
  // The condition for dereferencing the caret's item: a formatter, a finished layout and an item.
  // Methods that use FSelectionInfo.CaretPos.Item test this first or assert it.
  return FTextFormatter && FTextFormatter->Formatted() && FSelectionInfo.CaretPos.Item;
}

bool TaeInputManager::SelectionExists() const { return CaretValid() && FSelectionInfo.Selecting(); }

TaeSelectionPos TaeInputManager::CaretTextPos() const {
  if (!FTextFormatter) return TaeSelectionPos();
  return FTextFormatter->GetSelectionPosFromSelectionPoint(FSelectionInfo.CaretPos);
}

// Places the caret without an undo step and without events; the caller has to raise those if the
// host must know. MoveCaretToPoint is the logged way.
void TaeInputManager::SetCaretTextPos(const TaeSelectionPos& Value) {
  if (!FTextFormatter) return;
  FSelectionInfo.CaretPos = FTextFormatter->GetSelectionPointFromSelectionPos(Value);
  FSelectionInfo.Deselect();
}

TaeSelectionPos TaeInputManager::SelectionAnchorPos() const {
  if (!FTextFormatter) return TaeSelectionPos();
  return FTextFormatter->GetSelectionPosFromSelectionPoint(FSelectionInfo.SelectAnchor);
}

int32_t TaeInputManager::CaretParagraphIndex() const {
  assert(CaretValid() && "CaretParagraphIndex needs a valid caret");
  return FSelectionInfo.CaretPos.Item->GetParagraphIndex();
}

int32_t TaeInputManager::CaretListIndex() const {
  if (!CaretValid()) return 0;
  const int32_t Para = CaretParagraphIndex();
  // A paragraph without a formatted bullet gives level 0, the same as no caret at all.
  if (Para < 0 || Para >= FTextFormatter->FormattingBulletCount()) return 0;
  return FTextFormatter->GetFormattingBullet(Para).LevelIndex;
}

bool TaeInputManager::CaretValidEditPos() const { return CaretValid() && ItemIsEditable(FSelectionInfo.CaretPos.Item); }

// Unlike the two tests below, this one does not assert a valid caret.
bool TaeInputManager::CaretAtBeginningOfParagraph() const { return FSelectionInfo.CaretPos.IsParagraphStart(); }

bool TaeInputManager::CaretAtEndingOfParagraph() const {
  assert(CaretValid() && "CaretAtEndingOfParagraph needs a valid caret");
  const TaeSelectionPoint& P = FSelectionInfo.CaretPos;
  // Needs the last item of the paragraph as well as the end of the item, since a paragraph may
  // consist of several items.
  return P.Item->GetLastInParagraph() && AtItemEnd(P);
}

bool TaeInputManager::CaretAtEndingOfParagraph2() const {
  assert(CaretValid() && "CaretAtEndingOfParagraph2 needs a valid caret");
  const TaeSelectionPoint& P = FSelectionInfo.CaretPos;
  if (!AtItemEnd(P)) return false;
  // Looks at the following item instead of the paragraph flag: the caret counts as being at the
  // end when what follows is a line break.
  Ref<IaeFormattedItem> Next = P.Item->GetNextRealItem();
  return Next && Next->GetIsLineBreak();
}

TPointF TaeInputManager::CaretScreenPos() const {
  const TPointF XY = GetScreenPoint(FSelectionInfo.CaretPos);
  const Ref<IaeFormattedItem>& Item = FSelectionInfo.CaretPos.Item;
  if (!Item) return XY;
  // A caret height of 0 means that no special size is set, and the item's own top and height
  // apply. UpdateCaretAttributes resets it to 0, UpdateCaretDims fills it in.
  if (FCaretDims.Height == 0) return TPointF(XY.X, Item->GetTop());
  // Works upwards from the caret's lower edge. With line top 100, baseline 16, offset 4 and height
  // 18 the edge is at 120 and the caret starts at 102. The height is capped at the line's, so a
  // caret of 30 in a line of 20 starts at 100.
  return TPointF(XY.X, Item->GetLineTop() + Item->GetLineBaseline() + FCaretDims.Offset -
                           std::min(Item->GetLinePixelHeight(), FCaretDims.Height));
}

float TaeInputManager::CaretScreenHeight() const {
  // A fixed height, so that a caller without a layout still gets a usable value.
  if (!CaretValid()) return 10;
  const Ref<IaeFormattedItem>& Item = FSelectionInfo.CaretPos.Item;
  if (FCaretDims.Height == 0) return Item->GetHeight();
  // The same cap as in CaretScreenPos; if the two differed, the caret would not end at the line's
  // lower edge.
  return std::min(Item->GetLinePixelHeight(), FCaretDims.Height);
}

TPointF TaeInputManager::GetScreenPoint(const TaeSelectionPoint& SelectionPoint) const {
  // Without a finished layout or an item the origin is returned, which a caller cannot tell from a
  // real point at (0, 0).
  if (!FTextFormatter || !FTextFormatter->Formatted() || !SelectionPoint.Item) return TPointF(0, 0);
  return FTextFormatter->GetXYFromSelectionPoint(SelectionPoint);
}

TPointF TaeInputManager::GetScreenPoint(const Ref<IaeFormattedItem>& Item) const {
  if (!FTextFormatter || !FTextFormatter->Formatted() || !Item) return TPointF(0, 0);
  return FTextFormatter->GetXYFromItem(Item, 0);
}

// Moves the item's point down by its caret offset and height, so the result lies at the lower end
// of the caret there.
TPointF TaeInputManager::GetScreenPointAlignText(const Ref<IaeFormattedItem>& Item) const {
  if (!Item) return TPointF(0, 0);
  TPointF P = GetScreenPoint(Item);
  float Offset = 0, Height = 0;
  Item->GetCaretDims(Offset, Height);
  P.Y += Offset + Height;
  return P;
}

TPointF TaeInputManager::PointAlignText(const TPointF& pt) const {
  if (!FTextFormatter) return TPointF(0, 0);
  return GetScreenPointAlignText(FTextFormatter->GetSelectionPointFromXY(pt.X, pt.Y, false).Item);
}

TPointF TaeInputManager::PointAlignSelection() const {
  if (!CaretValid()) return TPointF(0, 0);
  return GetScreenPointAlignText(FSelectionInfo.CaretPos.Item);
}

void TaeInputManager::GetScreenEditorBoundingRect(TRectF& ScreenBounds) {
  // Stays at -1 on all four sides if the host has no handler or leaves the value alone.
  ScreenBounds = TRectF(-1, -1, -1, -1);
  if (OnGetEditorScreenBounds) OnGetEditorScreenBounds(this, ScreenBounds);
}

void TaeInputManager::GetScreenSelectionRect(TRectF& ScreenBounds) {
  ScreenBounds = TRectF(-1, -1, -1, -1);
  if (!OnTranslateEditorPointToScreen) return;
  // The layout bounds are converted corner by corner, since the host's handler translates single
  // points. Without that handler the result keeps its -1 values.
  const TRectF R = GetSelectedItemsLayoutBounds();
  TPointF TopLeft(R.Left, R.Top), BottomRight(R.Right, R.Bottom);
  OnTranslateEditorPointToScreen(this, TopLeft);
  OnTranslateEditorPointToScreen(this, BottomRight);
  ScreenBounds = TRectF(TopLeft.X, TopLeft.Y, BottomRight.X, BottomRight.Y);
}

TRectF TaeInputManager::GetSelectedItemsLayoutBounds() const {
  // Prefers the bounds of the selection, then those of the caret's item, then an empty rectangle.
  if (SelectionExists()) return FTextFormatter->GetSelectedItemsBoundsForRenderer();
  if (CaretValid()) return FSelectionInfo.CaretPos.Item->GetLayoutBounds();
  return TRectF(0, 0, 0, 0);
}

void TaeInputManager::GetSelection(int32_t& StartCharPos, int32_t& Length) const {
  if (!CaretValid()) {
    // Character positions start at 1, so "no caret" is reported as an empty selection at the start
    // of the text.
    StartCharPos = 1;
    Length = 0;
    return;
  }
  StartCharPos = CaretTextPos().TextDataCharIndex();
  Length = 0;
  if (SelectionExists()) {
    const int32_t Anchor = SelectionAnchorPos().TextDataCharIndex();
    // The anchor may lie on either side of the caret. With the caret at 8 and the anchor at 5 the
    // result is start 5 and length 3.
    Length = std::abs(Anchor - StartCharPos);
    StartCharPos = std::min(StartCharPos, Anchor);
  }
}

// Made of two moves: a plain one to the start, which sets the anchor, and a selecting one to the
// end. For start 5 and length 3 the caret goes before character 5 and then after character 7.
// Naming the last character, not the one behind it, keeps the end on that character's line.
void TaeInputManager::SetSelection(int32_t StartCharPos, int32_t Length) {
  if (!FTextFormatter) return;
  FNavigatingX = -1;  // a caret placed by the host starts no vertical run
  MoveCaretToPoint(FTextFormatter->GetSelectionPointFromSelectionPos(TaeSelectionPos{StartCharPos, false}), false);
  if (Length > 0)
    MoveCaretToPoint(
        FTextFormatter->GetSelectionPointFromSelectionPos(TaeSelectionPos{StartCharPos + Length - 1, true}), true);
}

void TaeInputManager::SaveSelectionPos(TaeSavedSelectionPos& Dest) const {
  if (!CaretValid()) {
    Dest.Caret = Dest.Anchor = TaeSelectionPos{1, false};
    Dest.Valid = Dest.Selecting = false;
    return;
  }
  Dest.Valid = true;
  Dest.Caret = CaretTextPos();
  Dest.Selecting = SelectionExists();
  // Without a selection the anchor is made equal to the caret, so no stale anchor gets stored.
  Dest.Anchor = Dest.Selecting ? SelectionAnchorPos() : Dest.Caret;
}

// Restores the points but raises no events; callers do that afterwards, as AfterReformatWidth and
// UndoSeqComplete show.
void TaeInputManager::LoadSelectionPos(const TaeSavedSelectionPos& Source) {
  if (!FTextFormatter) return;
  FSelectionInfo.CaretPos = FTextFormatter->GetSelectionPointFromSelectionPos(Source.Caret);
  if (Source.Selecting) {
    FSelectionInfo.SelectAnchor = FTextFormatter->GetSelectionPointFromSelectionPos(Source.Anchor);
    FTextFormatter->SetSelectionInfoForRenderer(FSelectionInfo);
    UpdateTextFormatterParaIndex();
  } else {
    FSelectionInfo.Deselect();
  }
}

void TaeInputManager::DeSelect() {
  // With nothing selected the host gets no event.
  if (FSelectionInfo.SelectAnchor == FSelectionInfo.CaretPos) return;
  FSelectionInfo.Deselect();
  DoSelChange();
}

bool TaeInputManager::ItemIsEditable(const Ref<IaeFormattedItem>& Item) {
  // A null item counts as not editable, so callers need no separate test.
  return Item && Item->GetImmutableType() == itNone;
}

void TaeInputManager::UpdateTextFormatterParaIndex() {
  if (!FTextFormatter) return;
  // The formatter gets -1 while there is no caret or while text is selected, so no paragraph is
  // active then.
  FTextFormatter->SetActiveParaIndex(!CaretValid() || SelectionExists() ? -1 : CaretParagraphIndex());
}

// Called by the formatter when points into its layout lose their validity; caret, anchor and drop
// point are given up together.
void TaeInputManager::InvalidateSelectionPoints(TObject*) {
  ResetCaret();
  ClearDropPoint();
}

// ---------------------------------------------------------------------------
// Reformatting
// ---------------------------------------------------------------------------

void TaeInputManager::BeforeReformatWidth(TObject*) {
  if (!FHardSelectionSaveForWidthChange || !CaretValid()) return;
  // Text positions outlive the items that are about to be replaced. The points are emptied below
  // so that nothing refers to the old items during the reformat.
  SaveSelectionPos(FReformattingWidthSelectionPos);
  FReformattingWidthSelectionPosValid = true;
  ClearDropPoint();
  FSelectionInfo.CaretPos = TaeSelectionPoint();
  FSelectionInfo.Deselect();
}

void TaeInputManager::AfterReformatWidth(TObject*) {
  if (!FHardSelectionSaveForWidthChange) return;
  // The saved position is used once. Without one there was no valid caret before, and the caret is
  // just reset.
  if (FReformattingWidthSelectionPosValid) {
    LoadSelectionPos(FReformattingWidthSelectionPos);
    FReformattingWidthSelectionPosValid = false;
    DoCaretMove(true);
    DoSelChange();
  } else {
    // No events are raised on this path.
    ResetCaret();
  }
}

// Makes sure that the text has its closing paragraph and that the layout is current. KeepLayout
// avoids a reformat, but just when nothing was added and a finished layout exists. Points into the
// old layout must be set again by the caller after a reformat.
void TaeInputManager::CheckParagraph(bool KeepLayout) {
  FReformattingWidthSelectionPosValid = false;
  if (!FTextData || !FTextFormatter) return;
  const bool Added = FTextData->AddWYSIWYGParagraphIfNeeded();
  Ref<IkvUndoActionPropSet> A;
  // The new paragraph is the last one, hence the index count minus 1. The step is logged only
  // inside an open bracket, as in Delete, where an undo then removes the paragraph again.
  if (Added && LogUndoAction(u"im-added-end-paragraph", u"added missing end paragraph (CheckParagraph)", A))
    A->PropSet()->SetPropertyValue(u"paragraph-index", dtInt, Variant(FTextData->ParagraphCount() - 1));
  if (Added || !KeepLayout || !FTextFormatter->Formatted()) FTextFormatter->ReformatText(*FTextData);
}

// Reformats and leaves the caret to the caller.
void TaeInputManager::ReformatNowLow() {
  FReformattingWidthSelectionPosValid = false;
  if (FTextData && FTextFormatter) FTextFormatter->ReformatText(*FTextData);
}

void TaeInputManager::DoReformatExt(bool KeepCaretAttributes) {
  ClearDropPoint();
  FNavigatingX = -1;
  FMouseDoing = mdNothing;
  const bool WasValid = CaretValid();
  // The position is taken before CheckParagraph, which replaces the items the caret refers to. The
  // caret comes back at the same text position, but a selection is dropped.
  const TaeSelectionPos Pos = WasValid ? CaretTextPos() : TaeSelectionPos();
  CheckParagraph(false);
  if (!WasValid || !FTextFormatter) return;
  FSelectionInfo.CaretPos = FTextFormatter->GetSelectionPointFromSelectionPos(Pos);
  FSelectionInfo.Deselect();
  DoCaretMove(KeepCaretAttributes);
}

void TaeInputManager::DoReformatKeepSelectionExt() {
  if (!SelectionExists()) {
    DoReformatExt(true);
    return;
  }
  ClearDropPoint();
  FNavigatingX = -1;
  FMouseDoing = mdNothing;
  // Both ends are saved as text positions, so the selection survives the reformat. The formatter
  // needs no null test here, because SelectionExists has already required it.
  const TaeSelectionPos Caret = CaretTextPos(), Anchor = SelectionAnchorPos();
  CheckParagraph(false);
  FSelectionInfo.CaretPos = FTextFormatter->GetSelectionPointFromSelectionPos(Caret);
  FSelectionInfo.SelectAnchor = FTextFormatter->GetSelectionPointFromSelectionPos(Anchor);
  DoCaretMove(false);
  DoSelChange();
}

// ---------------------------------------------------------------------------
// Selection attributes
// ---------------------------------------------------------------------------

void TaeInputManager::GetSelectedItemRange(Ref<IaeFormattedItem>& First, Ref<IaeFormattedItem>& Last) const {
  // Finds the first and last item that the selection really touches, in text order. With items
  // "abc", "def", "ghi" and a selection from after "c" to before "g", the outer two contribute no
  // character and both results are "def".
  const TaeSelectionPoint& Anchor = FSelectionInfo.SelectAnchor;
  const TaeSelectionPoint& Caret = FSelectionInfo.CaretPos;
  const bool AnchorFirst = Anchor.Item && Caret.Item && Anchor.Item->GetItemOrder() < Caret.Item->GetItemOrder();
  const TaeSelectionPoint& StartPoint = AnchorFirst ? Anchor : Caret;
  const TaeSelectionPoint& EndPoint = AnchorFirst ? Caret : Anchor;
  First = StartPoint.Item;
  Last = EndPoint.Item;
  if (!First || !Last) return;
  // Each step inwards is taken only while the two items differ, so the range cannot turn around.
  if (First != Last) {
    Ref<IaeFormattedItem> Next = First->GetNextRealItem();
    if (Next && StartPoint.AfterCharPos >= int32_t(First->GetText().size())) First = Next;
  }
  if (First != Last) {
    Ref<IaeFormattedItem> Prev = Last->GetPrevRealItem();
    // An end at position 0 covers nothing of its item. An empty paragraph is kept all the same,
    // because it has no characters by which it could count.
    if (Prev && EndPoint.AfterCharPos == 0 && !Last->GetEmptyParagraph()) Last = Prev;
  }
}

const TaeRawParagraph* TaeInputManager::ParagraphOfItem(const Ref<IaeFormattedItem>& Item) const {
  if (!FTextData || !Item) return nullptr;
  const int32_t Index = Item->GetParagraphIndex();
  // An item may carry an index that no longer fits the text data; the result is then null and
  // callers skip the item.
  if (Index < 0 || Index >= FTextData->ParagraphCount()) return nullptr;
  return FTextData->Paragraphs(Index);
}

void TaeInputManager::GetSelectionTextAttributes(TaeTextAttributes& SelectionTextAttributes) const {
  SelectionTextAttributes.ResetUpdatedFromSelection();
  if (!CaretValid()) return;
  if (!SelectionExists()) {
    // Without a selection the typing attributes are the answer, and none of them is marked as
    // mixed.
    SelectionTextAttributes.Assign(*FCaretTextAttributes);
    SelectionTextAttributes.SetIndeterminateAttributes({});
    return;
  }
  Ref<IaeFormattedItem> First, Last;
  GetSelectedItemRange(First, Last);
  SelectionTextAttributes.SetIndeterminateAttributes({});
  // The first call copies, each later one marks what differs.
  for (Ref<IaeFormattedItem> Item = First; Item; Item = Item->GetNextRealItem()) {
    if (TaeTextAttributes* A = Item->GetAttributes()) A->UpdateSelectionAttributes(SelectionTextAttributes);
    // The walk is bounded by Last; without this test it would run on to the end of the document.
    if (Item == Last) break;
  }
}

void TaeInputManager::GetSelectionParaAttributes(TaeParagraphAttributes& SelectionParaAttributes) const {
  SelectionParaAttributes.ResetUpdatedFromSelection();
  if (!CaretValid()) return;
  if (!SelectionExists()) {
    SelectionParaAttributes.Assign(*FCaretParaAttributes);
    SelectionParaAttributes.SetIndeterminateAttributes({});
    return;
  }
  Ref<IaeFormattedItem> First, Last;
  GetSelectedItemRange(First, Last);
  SelectionParaAttributes.SetIndeterminateAttributes({});
  for (Ref<IaeFormattedItem> Item = First; Item; Item = Item->GetNextRealItem()) {
    // Several items of one paragraph repeat the same attributes, which adds no difference to the
    // result.
    if (const TaeRawParagraph* P = ParagraphOfItem(Item))
      P->ParagraphAttributes().UpdateSelectionAttributes(SelectionParaAttributes);
    if (Item == Last) break;
  }
}

// Tells whether the size stays above 0 for the whole scope after adding Value. With sizes 12 and 8
// and a Value of -8 the results are 4 and 0, so the answer is false.
bool TaeInputManager::CanFontSizeAdjust(TaeSetAttributesScope Scope, float Value) const {
  if (!FTextFormatter) return false;
  const TaeFormattedItemWinList& Items = FTextFormatter->FormattedEditItems();
  if (Items.empty()) return false;
  Ref<IaeFormattedItem> First, Last;
  if (Scope == sasAll) {
    First = Items.front();
    Last = Items.back();
  } else {
    if (!CaretValid()) return false;
    // With just a caret, the size for the next typed text is what would change.
    if (!SelectionExists()) return FCaretTextAttributes->Size() + Value > 0;
    GetSelectedItemRange(First, Last);
  }
  for (Ref<IaeFormattedItem> Item = First; Item; Item = Item->GetNextRealItem()) {
    const TaeTextAttributes* A = Item->GetAttributes();
    if (A && !(A->Size() + Value > 0)) return false;
    if (Item == Last) break;
  }
  return true;
}

// Tells whether the whole scope can shift its list level by Value; one paragraph that cannot makes
// the answer false.
bool TaeInputManager::CanListLevelAdjust(TaeSetAttributesScope Scope, int32_t Value) const {
  if (!FTextFormatter) return false;
  const bool Outline = FTextFormatter->FormatMode() == fmOutline;
  auto Passes = [&](const TaeParagraphAttributes& A) {
    const int32_t Level = A.ListLevel();
    // Outside outline mode a paragraph at -1 has no list level to change, so it fails even for a
    // positive Value.
    if (!Outline && Level == -1) return false;
    const int32_t NewLevel = Level + Value;
    // Levels end at 7. Going from 0 to -1 is allowed in outline mode only, and going from 7 to 8
    // in neither.
    return NewLevel <= 7 && NewLevel >= (Outline ? -1 : 0);
  };
  int32_t FirstPara = 0, LastPara = -1;
  if (Scope == sasAll) {
    if (!FTextData) return false;
    LastPara = FTextData->ParagraphCount() - 1;
  } else if (Scope == sasSelected && SelectionExists() && FTextData) {
    int32_t PosFirst = 0, PosLast = 0;
    bool Reversed = false;
    // The selection is mapped to characters and then to paragraphs, so a paragraph that is just
    // partly selected is checked too.
    FTextFormatter->GetSelectionCharsFromSelectionInfo(FSelectionInfo, PosFirst, PosLast, Reversed);
    FirstPara = FTextData->GetParagraphAtCharIndex(PosFirst);
    LastPara = FTextData->GetParagraphAtCharIndex(PosLast);
  } else if (Scope == sasSelected) {
    return Passes(*FCaretParaAttributes);
  } else {
    return false;
  }
  for (int32_t K = std::max(FirstPara, 0); K <= LastPara; ++K)
    if (!Passes(FTextData->Paragraphs(K)->ParagraphAttributes())) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Placing the caret
// ---------------------------------------------------------------------------

void TaeInputManager::CaretMoveToStart() {
  // The layout must be complete before a point is looked up, and the closing paragraph must exist
  // to be reachable.
  CheckParagraph(true);
  NavTextStart(false);
}

void TaeInputManager::CaretMoveToEnd() {
  CheckParagraph(true);
  NavTextEnd(false);
}

void TaeInputManager::CaretMoveToParagraph(int32_t ParagraphIndex) {
  FNavigatingX = -1;
  CheckParagraph(true);
  if (!FTextData || !FTextFormatter) return;
  // An index past the end goes to the end of the text and is not an error.
  if (ParagraphIndex >= FTextData->ParagraphCount()) {
    NavTextEnd(false);
    return;
  }
  MoveCaretToPoint(FTextFormatter->GetSelectionPointForParagraph(ParagraphIndex), false);
}

void TaeInputManager::CaretMoveToLineStart() {
  CheckParagraph(true);
  NavLineStart(false);
}

void TaeInputManager::CaretMoveToLineEnd() {
  CheckParagraph(true);
  NavLineEnd(false);
}

bool TaeInputManager::CaretMoveToLine(int32_t Line, float Left) {
  FNavigatingX = -1;
  CheckParagraph(true);
  if (!FTextFormatter) return false;
  // A line past the end means the end of the document and counts as success, while -1 is refused.
  if (Line >= FTextFormatter->VisualLineCount()) {
    MoveToEndOfDocument();
    return true;
  }
  if (Line == -1) return false;
  const TaeFormattedItemWinList& Items = FTextFormatter->FormattedEditItems();
  int32_t FoundLine = -1;
  for (const auto& Item : Items)
    if (Item->GetLineIndex() <= Line) FoundLine = std::max(FoundLine, Item->GetLineIndex());
  if (FoundLine < 0) return false;
  Ref<IaeFormattedItem> Best;
  for (const auto& Item : Items)
    if (Item->GetLineIndex() == FoundLine && Item->GetLeft() <= Left && (!Best || Item->GetLeft() > Best->GetLeft()))
      Best = Item;
  if (!Best) return false;
  const int32_t Offset = int32_t(std::nearbyint(Left - Best->GetLeft()));
  MoveCaretToPoint(TaeSelectionPoint{Best, std::min(Offset, int32_t(Best->GetText().size()))}, false);
  return true;
}

// Spelling marks are refreshed when a word is finished, not at every key. Navigation calls this
// first, as leaving a word ends it.
void TaeInputManager::EndTypingWord() {
  if (FTypingWord) DoForceInvalidateSpelling();
  FTypingWord = false;
}

// Moves a point out of a tag, which the caret treats as a unit. Mode 0 gives its start, 1 its end,
// and other values the nearer edge. Points outside a tag stay as they are.
void TaeInputManager::SnapPointToTag(TaeSelectionPoint& Point, int32_t Mode) const {
  if (!Point.Item || Point.Item->GetImmutableType() != itTagText) return;
  const String Guid = Point.Item->GetImmutableGUID();
  // A tag may be split into several items that share a GUID. Comparing it keeps two adjacent tags
  // apart.
  auto InRun = [&Guid](const Ref<IaeFormattedItem>& I) {
    return I && I->GetImmutableType() == itTagText && I->GetImmutableGUID() == Guid;
  };
  Ref<IaeFormattedItem> First = Point.Item, Last = Point.Item;
  while (InRun(First->GetPrevVisibleItem())) First = First->GetPrevVisibleItem();
  while (InRun(Last->GetNextVisibleItem())) Last = Last->GetNextVisibleItem();
  const TaeSelectionPoint Start{First, 0}, End{Last, int32_t(Last->GetText().size())};
  if (Mode == 0) {
    Point = Start;
  } else if (Mode == 1) {
    Point = End;
  } else {
    // Measured from the column of the vertical run, if there is one. With the start at 100, the
    // end at 160 and the reference at 120, the distances are 20 and 40 and the start wins; at 130
    // they are equal and the end wins.
    const float RefX = FNavigatingX != -1 ? FNavigatingX : FTextFormatter->GetXYFromSelectionPoint(Point).X;
    const float StartX = FTextFormatter->GetXYFromSelectionPoint(Start).X;
    const float EndX = FTextFormatter->GetXYFromSelectionPoint(End).X;
    Point = EndX - RefX > RefX - StartX ? Start : End;
  }
}

void TaeInputManager::NavAdvance(bool Selecting, bool WordBreak) {
  EndTypingWord();
  FNavigatingX = -1;
  if (!FTextFormatter || !CaretValid()) return;
  const bool Collapsing = !Selecting && SelectionExists();
  TaeSelectionPoint Target = FTextFormatter->SelectionPointAdvance(FSelectionInfo, WordBreak, true, Selecting);
  // Moving forward leaves a tag at its end; NavRetire uses the start. Snapping back instead would
  // hold the caret in front of the tag. Paragraph starts and line breaks are kept as the formatter
  // gave them.
  if (!Target.IsParagraphStart() && !Target.IsAtLineBreak()) SnapPointToTag(Target, 1);
  MoveCaretToPoint(Target, Selecting);
  if (Collapsing) DoCaretMove(false);
}

void TaeInputManager::NavRetire(bool Selecting, bool WordBreak) {
  EndTypingWord();
  FNavigatingX = -1;
  if (!FTextFormatter || !CaretValid()) return;
  const bool Collapsing = !Selecting && SelectionExists();
  TaeSelectionPoint Target = FTextFormatter->SelectionPointRetire(FSelectionInfo, WordBreak, Selecting);
  if (!Target.IsParagraphStart() && !Target.IsAtLineBreak()) SnapPointToTag(Target, 0);
  MoveCaretToPoint(Target, Selecting);
  if (Collapsing) DoCaretMove(false);
}

void TaeInputManager::NavUp(bool Selecting, float) {
  EndTypingWord();
  if (!FTextFormatter || !CaretValid()) return;
  TaeSelectionPoint Target;
  // The first vertical step stores the caret's column in FNavigatingX and later ones reuse it, so
  // the caret returns to its column after crossing a short line. Horizontal moves set it to -1 and
  // so end the run.
  if (FNavigatingX > -1) {
    Target = FTextFormatter->SelectionPointUp(FSelectionInfo, Selecting, FNavigatingX);
  } else {
    FNavigatingX = CaretScreenPos().X;
    Target = FTextFormatter->SelectionPointUp(FSelectionInfo, Selecting, -1);
  }
  // Up and down may land inside a tag; the edge nearer to the stored column is chosen.
  SnapPointToTag(Target, 2);
  MoveCaretToPoint(Target, Selecting);
}

void TaeInputManager::NavDown(bool Selecting, float) {
  EndTypingWord();
  if (!FTextFormatter || !CaretValid()) return;
  TaeSelectionPoint Target;
  if (FNavigatingX > -1) {
    Target = FTextFormatter->SelectionPointDown(FSelectionInfo, Selecting, FNavigatingX);
  } else {
    FNavigatingX = CaretScreenPos().X;
    Target = FTextFormatter->SelectionPointDown(FSelectionInfo, Selecting, -1);
  }
  SnapPointToTag(Target, 2);
  MoveCaretToPoint(Target, Selecting);
}

bool TaeInputManager::TryGetPageHeight(float& PageHeight) {
  // A placeholder value; NavPage ignores it because the result is false without a handler.
  PageHeight = 100;
  if (!OnGetPageHeight) return false;
  OnGetPageHeight(this, PageHeight);
  return true;
}

void TaeInputManager::NavPage(bool Selecting, bool Down) {
  float PageHeight = 0;
  if (!FTextFormatter || !FTextFormatter->Formatted() || !TryGetPageHeight(PageHeight) || !(PageHeight > 0) ||
      !CaretValid())
    return;
  EndTypingWord();
  const TPointF Caret = CaretScreenPos();
  const float Y = Down ? Caret.Y + PageHeight : Caret.Y - PageHeight;
  const float X = FNavigatingX > -1 ? FNavigatingX : Caret.X;
  FNavigatingX = X;
  // Going a page of 400 up from Y 150 gives -250, above the text, so the caret goes to its start.
  if (Y < 0) {
    NavTextStart(Selecting);
    // NavTextStart has just cleared the column. It is put back so that the next page or line step
    // keeps it.
    FNavigatingX = X;
  } else if (Y > FTextFormatter->FormatHeight()) {
    NavTextEnd(Selecting);
    FNavigatingX = X;
  } else {
    TaeSelectionPoint Target = FTextFormatter->GetSelectionPointFromXY(X, Y, false);
    SnapPointToTag(Target, 2);
    MoveCaretToPoint(Target, Selecting);
  }
}

void TaeInputManager::NavTextStart(bool Selecting) {
  EndTypingWord();
  // A jump like this has no column to keep, so the next vertical step measures a new one.
  FNavigatingX = -1;
  if (FTextFormatter) MoveCaretToPoint(FTextFormatter->GetFirstSelectionPoint(), Selecting);
}

void TaeInputManager::NavTextEnd(bool Selecting) {
  EndTypingWord();
  FNavigatingX = -1;
  if (FTextFormatter) MoveCaretToPoint(FTextFormatter->GetLastSelectionPoint(), Selecting);
}

void TaeInputManager::NavLineStart(bool Selecting) {
  EndTypingWord();
  FNavigatingX = -1;
  if (FTextFormatter && CaretValid())
    MoveCaretToPoint(FTextFormatter->SelectionPointVisualLineStart(FSelectionInfo.CaretPos), Selecting);
}

void TaeInputManager::NavLineEnd(bool Selecting) {
  EndTypingWord();
  FNavigatingX = -1;
  if (FTextFormatter && CaretValid())
    MoveCaretToPoint(FTextFormatter->SelectionPointVisualLineEnd(FSelectionInfo.CaretPos), Selecting);
}

void TaeInputManager::NavParaStart(bool Selecting) {
  EndTypingWord();
  FNavigatingX = -1;
  if (FTextFormatter && CaretValid())
    MoveCaretToPoint(FTextFormatter->SelectionPointParaStart(FSelectionInfo.CaretPos, true), Selecting);
}

void TaeInputManager::NavParaEnd(bool Selecting) {
  EndTypingWord();
  FNavigatingX = -1;
  if (FTextFormatter && CaretValid())
    MoveCaretToPoint(FTextFormatter->SelectionPointParaEnd(FSelectionInfo.CaretPos, true), Selecting);
}

void TaeInputManager::NavParaPrev(bool Selecting) {
  EndTypingWord();
  FNavigatingX = -1;
  if (FTextFormatter && CaretValid())
    MoveCaretToPoint(FTextFormatter->SelectionPointParaPrev(FSelectionInfo.CaretPos), Selecting);
}

void TaeInputManager::NavParaNext(bool Selecting) {
  EndTypingWord();
  FNavigatingX = -1;
  if (FTextFormatter && CaretValid())
    MoveCaretToPoint(FTextFormatter->SelectionPointParaNext(FSelectionInfo.CaretPos), Selecting);
}

// Gives one visual place one representation, so that comparisons of points work. It acts on the
// new caret, already stored in FSelectionInfo, and needs the anchor from before the move.
void TaeInputManager::NormalizeCaretPoint(const TaeSelectionPoint& OldAnchor, bool Selecting) {
  TaeSelectionPoint& P = FSelectionInfo.CaretPos;
  if (!P.Item) return;
  // A point behind a line break is moved before it unless a selection really reaches over the
  // break; otherwise the caret would stand past the line's end.
  if ((!Selecting || P.Equivalent(OldAnchor)) && P.Item->GetIsLineBreak() && P.AfterCharPos == 1) P.AfterCharPos = 0;
  if (P.AfterCharPos == 0) {
    Ref<IaeFormattedItem> Prev = P.Item->GetPrevVisibleItem();
    // The start of an item and the end of the item before it are the same place: with "abc" and
    // "def" on one line, position 0 of "def" becomes 3 of "abc". Across lines they are different
    // places, so the start of a wrapped line is kept.
    if (Prev && Prev->GetLineIndex() == P.Item->GetLineIndex()) {
      P.Item = Prev;
      P.AfterCharPos = int32_t(Prev->GetText().size());
    }
  }
}

// The common end of the navigation methods: it finishes the typed word, logs the position before
// and after, moves the caret and raises the events. Without a finished layout nothing moves.
void TaeInputManager::MoveCaretToPoint(const TaeSelectionPoint& Point, bool Selecting) {
  if (FTypingWord) DoForceInvalidateSpelling();
  FTypingWord = false;
  if (!FTextFormatter || !FTextFormatter->Formatted()) return;
  // Both kinds ask to extend, so a run of moves becomes one undo sequence. Selecting has a kind of
  // its own and is not merged with plain moves.
  if (Selecting)
    BeginUndoSeq(true, u"im-caret-wsel", u"Selection");
  else
    BeginUndoSeq(true, u"ua-generic-selection", u"Move Cursor");
  try {
    LogCaret(false);
    const bool HadSelection = SelectionExists();
    // Copied before the change, as both the normalizing and the comparison below need the old
    // points.
    const TaeSelectionInfo Old = FSelectionInfo;
    FSelectionInfo.CaretPos = Point;
    NormalizeCaretPoint(Old.SelectAnchor, Selecting);
    // An extended selection keeps the old anchor. If there was none, the anchor is set to the new
    // caret.
    if (!Selecting || !Old.SelectAnchor.Item) FSelectionInfo.Deselect();
    LogCaret(false);
    DoSelChange();
    // Compared after normalizing, so a move that ends at the same place raises no caret event. The
    // selection event above is raised in either case.
    if (FSelectionInfo.CaretPos != Old.CaretPos || SelectionExists() != HadSelection) DoCaretMove(false);
  } catch (...) {
    // The bracket depth must fall again on an exception; left too high, it would make later
    // replays throw.
    EndUndoSeq();
    throw;
  }
  EndUndoSeq();
}

// ---------------------------------------------------------------------------
// Deletion
// ---------------------------------------------------------------------------

bool TaeInputManager::PositionIsEditable(int32_t TextPos) const {
  if (!FTextData) return false;
  int32_t Para = 0, RunIndex = 0;
  PaeTextRunAttributes Run = FTextData->GetRunAtPos2(TextPos, Para, RunIndex);
  // A position without a run is treated like protected text.
  if (!Run || Run->ImmutableType != itNone) return false;
  // Hidden paragraphs are not shown in this mode, so the user must not delete in them unseen.
  if (FTextFormatter && FTextFormatter->FormatMode() == fmWYSIWYG && Para >= 0 && Para < FTextData->ParagraphCount() &&
      FTextData->Paragraphs(Para)->WYSIWYGHidden())
    return false;
  return true;
}

// Deletes Length characters from First on. The copy for undo has to be taken before the deletion,
// and its end is inclusive: First 5 and Length 3 copy characters 5 to 7. Without logging no copy
// is made.
void TaeInputManager::DeleteRangeLogged(int32_t First, int32_t Length, bool KeepEndOfParagraph) {
  Ref<IkvUndoActionPropSet> A;
  if (LogUndoAction(u"im-deleteselection", u"Delete Selection", A)) {
    A->PropSet()->SetPropertyValue(u"pos", dtInt, Variant(First));
    A->PropSet()->SetPropertyValue(u"len", dtInt, Variant(Length));
    A->PropSet()->SetPropertyValue(u"keep-end-par", dtBoolean, Variant(KeepEndOfParagraph));
    A->ObjectDictionary()->AddOrSetValue(
        u"textdata-object", new TTextDataHolder(FTextData->NewTextDataFromSection(First, First + Length - 1, false)));
  }
  FTextData->DeleteText(First, Length, KeepEndOfParagraph);
}

// Deletes the selected characters and reports where the caret belongs. It neither reformats nor
// moves the caret; the items are outdated on return, and the caller has to do both, as Delete
// does.
bool TaeInputManager::DeleteSelectionLow(TaeSelectionPos& CaretPos, bool KeepEndOfParagraph) {
  int32_t First = 0, Last = 0;
  bool Reversed = false;
  if (!FTextFormatter->GetSelectionCharsFromSelectionInfo(FSelectionInfo, First, Last, Reversed)) {
    CaretPos = CaretTextPos();
    return false;
  }
  BeginUndoSeq(true, u"im-deleteselection", u"Delete Selection");
  try {
    // The earlier end of the selection keeps its text position through the deletion. It is read
    // before the text changes, while the points still match it.
    CaretPos = FTextFormatter->GetSelectionPosFromSelectionPoint(FSelectionInfo.FirstPoint());
    DeleteRangeLogged(First, Last - First + 1, KeepEndOfParagraph);
    FTextFormatter->ClearSelectionInfoForRenderer();
  } catch (...) {
    EndUndoSeq();
    throw;
  }
  EndUndoSeq();
  return true;
}

// Removes a tag as a unit if the caret touches or is in one on the side of the deletion. It
// extends the caret to the tag's edge in that direction and deletes the resulting selection; false
// means that no tag was removed.
bool TaeInputManager::DeleteTagAtCaret(TaeSelectionPos& CaretPos, bool Backspace) {
  TaeSelectionPoint P = FSelectionInfo.CaretPos;
  auto IsTag = [](const Ref<IaeFormattedItem>& I) { return I && I->GetImmutableType() == itTagText; };
  if (Backspace) {
    Ref<IaeFormattedItem> Prev = P.Item->GetPrevVisibleItem();
    // The caret may stand at the start of the item after the tag, so the tag is looked for in the
    // neighbouring item too.
    if (P.AfterCharPos == 0 && IsTag(Prev))
      P = TaeSelectionPoint{Prev, 0};
    else if (!IsTag(P.Item))
      return false;
    SnapPointToTag(P, 0);
  } else {
    Ref<IaeFormattedItem> Next = P.Item->GetNextVisibleItem();
    if (P.AfterCharPos >= int32_t(P.Item->GetText().size()) && IsTag(Next))
      P = TaeSelectionPoint{Next, 0};
    else if (!IsTag(P.Item))
      return false;
    SnapPointToTag(P, 1);
  }
  FSelectionInfo.CaretPos = P;  // the anchor stays at the old caret
  return DeleteSelectionLow(CaretPos, false);
}

void TaeInputManager::DeleteParagraph(int32_t Index) {
  Ref<IkvUndoActionPropSet> A;
  if (LogUndoAction(u"im-delete-par", u"Delete Text", A)) {
    A->PropSet()->SetPropertyValue(u"paragraph-index", dtInt, Variant(Index));
    // The clone is taken while the paragraph still exists; it is what an undo puts back.
    A->ObjectDictionary()->AddOrSetValue(u"paragraph-object",
                                         new TParagraphHolder(FTextData->Paragraphs(Index)->Clone()));
  }
  FTextData->DeleteParagraph(Index);
}

// Joins paragraph Index with the next one, which must exist. Both originals are stored, because
// the joined paragraph alone does not tell how to split it or which attributes the second one had.
void TaeInputManager::JoinParagraphs(int32_t Index) {
  Ref<IkvUndoActionPropSet> A;
  if (LogUndoAction(u"im-combine-pars", u"Delete Text", A)) {
    A->PropSet()->SetPropertyValue(u"par1-index", dtInt, Variant(Index));
    A->ObjectDictionary()->AddOrSetValue(u"par1-object", new TParagraphHolder(FTextData->Paragraphs(Index)->Clone()));
    A->ObjectDictionary()->AddOrSetValue(u"par2-object",
                                         new TParagraphHolder(FTextData->Paragraphs(Index + 1)->Clone()));
  }
  FTextData->ConcatenateFollowingParagraph(Index, false);
}

// Tries a selection first, then a tag, then a single step backwards or forwards. Each branch sets
// NewCaret and Finish; the common end reformats and places the caret. If nothing could be deleted,
// Finish stays false and no events are raised.
void TaeInputManager::Delete(bool Backspace, bool ForceClusterSelection) {
  if (!CaretValid() || !FTextData) return;
  BeginUndoSeq(true, u"im-delete", u"Delete Text");
  try {
    LogCaret(true);
    if (Backspace && SelectionExists()) {
      // The text's final line break stays.
      TaeSelectionPoint& LastPoint = FSelectionInfo.SelectAnchor.TextOffset() < FSelectionInfo.CaretPos.TextOffset()
                                         ? FSelectionInfo.CaretPos
                                         : FSelectionInfo.SelectAnchor;
      if (LastPoint.Item && LastPoint.Item->GetIsLineBreak() && !LastPoint.Item->GetNextRealItem())
        LastPoint.AfterCharPos = 0;
    }
    // The typing attributes are read while the text is still there. After the deletion they are
    // kept, so that new text continues in the style of the removed text.
    if (Backspace) UpdateCaretAttributes(false);
    TaeSelectionPos NewCaret;
    bool SelectionDeleted = false, Finish = false;
    if (DeleteSelectionLow(NewCaret, false)) {
      SelectionDeleted = Finish = true;
    } else if (DeleteTagAtCaret(NewCaret, Backspace)) {
      Finish = true;
    } else if (Backspace) {
      const TaeSelectionPos P = CaretTextPos();
      const Ref<IaeFormattedItem> Item = FSelectionInfo.CaretPos.Item;
      if (FSelectionInfo.CaretPos.IsParagraphStart()) {
        const int32_t Para = Item->GetParagraphIndex();
        // The character before the paragraph start is the previous paragraph's separator, and
        // joining removes it, so it has to be editable.
        if (Para > 0 && PositionIsEditable(P.TextDataCharIndex() - 1)) {
          const int32_t Q = Para - 1;
          const int32_t S = FTextData->GetCharIndexForParagraph(Q);
          // The text length includes the separator. If the previous paragraph starts at 10 and has
          // length 6, its separator is at 15, and the caret goes before it, at the end of the
          // text.
          NewCaret = TaeSelectionPos{S + FTextData->Paragraphs(Q)->TextLength() - 1, Item->GetEmptyParagraph()};
          // A length of 1 is just the separator, so the empty paragraph is removed and nothing
          // needs merging.
          if (FTextData->Paragraphs(Para)->TextLength() <= 1)
            DeleteParagraph(Para);
          else
            JoinParagraphs(Q);
          Finish = true;
        }
      } else {
        // Finds the character to the left of the caret: after character 7 it is 7, and before
        // character 8 it is 7 as well.
        const int32_t C = P.AfterChar ? P.TextPos : P.TextPos - 1;
        if (C > 0 && C <= FTextData->TextLength() && PositionIsEditable(C)) {
          if (ForceClusterSelection) {
            // Selects backwards by one caret step of the formatter, which can span several code
            // units, and deletes that range. The anchor still marks the old caret.
            FSelectionInfo.CaretPos = FTextFormatter->SelectionPointRetire(FSelectionInfo, false, true);
            NewCaret = CaretTextPos();
            int32_t First = 0, Last = 0;
            bool Reversed = false;
            if (FTextFormatter->GetSelectionCharsFromSelectionInfo(FSelectionInfo, First, Last, Reversed) &&
                First >= 1 && First <= FTextData->TextLength() && ItemIsEditable(FSelectionInfo.SelectAnchor.Item)) {
              DeleteRangeLogged(First, Last - First + 1, false);
              Finish = true;
            } else {
              // The trial selection must be removed again if nothing is deleted.
              FSelectionInfo.Deselect();
            }
          } else {
            // One code unit, but never half of a surrogate pair.
            int32_t First = C, Length = 1;
            // With a pair at 6 and 7 and C at 7, the deletion starts at 6 and takes two units.
            if (C > 1 && IsLowSurrogate(FTextData->GetCharAtIndex(C)) &&
                IsHighSurrogate(FTextData->GetCharAtIndex(C - 1)) && PositionIsEditable(C - 1)) {
              First = C - 1;
              Length = 2;
            }
            NewCaret = P;
            // When the sole character of a paragraph's first item goes, one position back would be
            // the previous paragraph's separator. The number is kept and the caret put before it
            // instead. Otherwise the caret goes back by the deleted length, from after 7 to after
            // 6.
            if (Length == 1 && Item->GetText().size() == 1 && Item->GetFirstInParagraph() && P.AfterChar)
              NewCaret.AfterChar = false;
            else
              NewCaret.TextPos -= Length;
            DeleteRangeLogged(First, Length, false);
            NewCaret.TextPos = std::max(NewCaret.TextPos, 0);
            Finish = true;
          }
        }
      }
    } else {
      const Ref<IaeFormattedItem> Item = FSelectionInfo.CaretPos.Item;
      const int32_t Para = Item->GetParagraphIndex();
      // Deleting forwards in an empty paragraph removes it, and the caret's position then belongs
      // to the paragraph that follows. The last paragraph is left alone.
      if (Item->GetEmptyParagraph() || FTextData->Paragraphs(Para)->TextLength() <= 1) {
        if (Para < FTextData->ParagraphCount() - 1) {
          NewCaret = CaretTextPos();
          DeleteParagraph(Para);
          Finish = true;
        }
      } else {
        NewCaret = CaretTextPos();
        // Here the anchor moves and the caret stays, since the caret's position does not change
        // when text behind it is deleted.
        FSelectionInfo.SelectAnchor = FTextFormatter->SelectionPointAdvance(FSelectionInfo, false, false, false);
        int32_t First = 0, Last = 0;
        bool Reversed = false;
        if (FTextFormatter->GetSelectionCharsFromSelectionInfo(FSelectionInfo, First, Last, Reversed) && First >= 1 &&
            First <= FTextData->TextLength() && ItemIsEditable(FSelectionInfo.SelectAnchor.Item) &&
            PositionIsEditable(First)) {
          DeleteRangeLogged(First, Last - First + 1, false);
          Finish = true;
        } else {
          FSelectionInfo.Deselect();
        }
      }
    }
    if (Finish) {
      // Runs inside the open sequence, so a closing paragraph added here is undone along with the
      // deletion. NewCaret can be mapped to a point only after it.
      CheckParagraph(false);
      FSelectionInfo.CaretPos = FTextFormatter->GetSelectionPointFromSelectionPos(NewCaret);
      if (FSelectionInfo.CaretPos.Item && FSelectionInfo.CaretPos.Item->GetIsLineBreak() &&
          FSelectionInfo.CaretPos.AfterCharPos == 1)
        FSelectionInfo.CaretPos.AfterCharPos = 0;
      FSelectionInfo.Deselect();
      LogCaret(true);
      // During a replay the signal step notifies the host at the end instead.
      if (FProcessingUndoAction == 0) {
        DoTextChange();
        // Passing true after a backspace changes just the scale and so keeps the attributes read
        // above. This also resets the caret's size, which is why UpdateCaretDims follows.
        DoCaretMove(Backspace);
        if (Backspace) UpdateCaretDims();
        if (SelectionDeleted) DoSelChange();
      }
    }
  } catch (...) {
    EndUndoSeq();
    throw;
  }
  EndUndoSeq();
}

// Selects from the caret to the next word break and lets Delete remove it. An existing selection
// is ignored, since the anchor is set to the caret.
void TaeInputManager::DeleteWord(bool Forward) {
  if (!CaretValid() || FDisallowUserEdit) return;
  // The break is searched with a collapsed copy, so the real selection stays untouched if there is
  // nothing to delete.
  TaeSelectionInfo FromCaret = FSelectionInfo;
  FromCaret.Deselect();
  const TaeSelectionPoint Break = Forward ? FTextFormatter->SelectionPointAdvance(FromCaret, true, true, false)
                                          : FTextFormatter->SelectionPointRetire(FromCaret, true, false);
  if (Break.Equivalent(FSelectionInfo.CaretPos)) return;
  EndTypingWord();
  FNavigatingX = -1;
  // Starts a new sequence, so each deleted word can be undone by itself.
  BeginUndoSeq(false, u"del-word", u"Delete Word");
  try {
    LogCaret(false);
    FSelectionInfo.SelectAnchor = FSelectionInfo.CaretPos;
    FSelectionInfo.CaretPos = Break;
    // Backspace mode serves both directions, because a selection exists by now; it also keeps the
    // typing attributes and the text's final line break.
    Delete(true, false);
  } catch (...) {
    EndUndoSeq();
    throw;
  }
  EndUndoSeq();
}

void TaeInputManager::DeleteWordBackward() { DeleteWord(false); }

void TaeInputManager::DeleteWordForward() { DeleteWord(true); }

void TaeInputManager::DeleteToBeginningOfLine() {
  if (!CaretValid() || FDisallowUserEdit) return;
  // At the line start there is nothing to delete; returning here avoids an empty sequence on the
  // stack.
  if (FTextFormatter->SelectionPointVisualLineStart(FSelectionInfo.CaretPos).Equivalent(FSelectionInfo.CaretPos))
    return;
  BeginUndoSeq(false, u"del-to-beginning-of-line", u"Delete to Beginning of Line");
  try {
    LogCaret(false);
    // The selection is collapsed first, so NavLineStart selects from the caret and not from an
    // older anchor.
    FSelectionInfo.Deselect();
    NavLineStart(true);
    Delete(true, false);
  } catch (...) {
    EndUndoSeq();
    throw;
  }
  EndUndoSeq();
}

void TaeInputManager::DeleteToEndOfParagraph() {
  if (!CaretValid() || FDisallowUserEdit) return;
  TaeSelectionPoint End = FTextFormatter->SelectionPointParaEnd(FSelectionInfo.CaretPos, false);
  // The line break is left out, so the paragraph is not joined with the next one.
  if (End.Item && End.Item->GetIsLineBreak()) End.AfterCharPos = 0;
  if (End.Equivalent(FSelectionInfo.CaretPos)) return;
  EndTypingWord();
  FNavigatingX = -1;
  BeginUndoSeq(false, u"del-to-end-of-paragraph", u"Delete to End of Paragraph");
  try {
    LogCaret(false);
    FSelectionInfo.SelectAnchor = FSelectionInfo.CaretPos;
    FSelectionInfo.CaretPos = End;
    Delete(true, false);
  } catch (...) {
    EndUndoSeq();
    throw;
  }
  EndUndoSeq();
}

// ---------------------------------------------------------------------------
// Typing attributes and events
// ---------------------------------------------------------------------------

void TaeInputManager::UpdateCaretAttributes(bool OnlyUpdateScale) {
  // Takes the typing attributes from the text at the caret, or just the scale factors if asked to.
  // Without a valid caret they stay as they were.
  if (CaretValid()) {
    const TaeSelectionPoint& Earlier = SelectionExists() ? FSelectionInfo.FirstPoint() : FSelectionInfo.CaretPos;
    const TaeSelectionPoint& Later = SelectionExists() ? FSelectionInfo.LastPoint() : FSelectionInfo.CaretPos;
    Ref<IaeFormattedItem> Item = Earlier.Item;
    Ref<IaeFormattedItem> Prev = Item->GetPrevVisibleItem();
    Ref<IaeFormattedItem> Next = Item->GetNextVisibleItem();
    // New text takes the style of the character before it: at position 0 the previous item is
    // used, unless that is a line break. A selection that begins at the end of an item takes the
    // next one, where its first character lies.
    if (!SelectionExists() && Earlier.AfterCharPos == 0 && Prev && !Prev->GetIsLineBreak())
      Item = Prev;
    else if (Earlier.Item != Later.Item && Earlier.AfterCharPos >= int32_t(Item->GetText().size()) && Next &&
             !Next->GetIsLineBreak())
      Item = Next;
    const TaeRawParagraph* Para = ParagraphOfItem(Item);
    if (OnlyUpdateScale) {
      if (const TaeTextAttributes* A = Item->GetAttributes()) FCaretTextAttributes->SetScaleFactor(A->ScaleFactor());
      if (Para) FCaretParaAttributes->SetScaleFactor(Para->ParagraphAttributes().ScaleFactor());
    } else {
      if (const TaeTextAttributes* A = Item->GetAttributes()) FCaretTextAttributes->Assign(*A);
      if (Para) FCaretParaAttributes->Assign(Para->ParagraphAttributes());
      // A spelling mark belongs to the existing word and must not pass to newly typed text.
      if (FCaretTextAttributes->Misspelled() >= 0) FCaretTextAttributes->SetMisspelled(-1);
    }
    // An earlier special caret size may not fit the new place, so the item's own size applies
    // until UpdateCaretDims runs.
    FCaretDims.Height = 0;
  }
  UpdateTextFormatterParaIndex();
}

// Sizes the caret for the typing attributes, which may differ from those of the text beside it.
// Has to run after UpdateCaretAttributes, which clears the size.
void TaeInputManager::UpdateCaretDims() {
  if (!CaretValid()) return;
  FCaretDims =
      FTextFormatter->GetCaretDimsForAttributes(*FCaretTextAttributes, ParagraphOfItem(FSelectionInfo.CaretPos.Item));
}

void TaeInputManager::ClearDropPoint() {
  // Without a drop point no event is raised, so it can be called on every layout change.
  if (!FDragDroppingSelectionPoint.Item) return;
  FDragDroppingSelectionPoint = TaeSelectionPoint();
  DoDropPointMove();
}

void TaeInputManager::DoCaretMove(bool OnlyUpdateScale) {
  // The attributes are updated before the event, so a handler that asks for them gets those of the
  // new place.
  UpdateCaretAttributes(OnlyUpdateScale);
  if (OnCaretMove) OnCaretMove(this);
}

void TaeInputManager::DoSelChange() {
  // The renderer gets the new selection before the host is told, so a repaint from the handler
  // shows the current state.
  if (FTextFormatter) {
    if (SelectionExists())
      FTextFormatter->SetSelectionInfoForRenderer(FSelectionInfo);
    else
      FTextFormatter->ClearSelectionInfoForRenderer();
  }
  if (OnSelChange) OnSelChange(this);
}

void TaeInputManager::DoTextChange() {
  if (OnTextChange) OnTextChange(this);
}

void TaeInputManager::DoForceInvalidate() {
  if (OnForceInvalidate) OnForceInvalidate(this);
}

void TaeInputManager::DoForceInvalidateSpelling() {
  if (OnForceInvalidateSpelling) OnForceInvalidateSpelling(this);
}

void TaeInputManager::DoDropPointMove() {
  if (OnDropPointMove) OnDropPointMove(this);
}

void TaeInputManager::CenterCaretLine() {
  if (OnShouldCenterCaretLine) OnShouldCenterCaretLine(this);
}

void TaeInputManager::CenterCaretLineForSpellcheck() {
  // Does nothing for a bare caret.
  if (SelectionExists()) CenterCaretLine();
}

void TaeInputManager::SpellDialogEnsureVisible() {
  if (OnSpellDialogEnsureVisible) OnSpellDialogEnsureVisible(this);
}

// Moves a valid caret to the start of the text and leaves it empty otherwise; the selection is
// collapsed in both cases. No events are raised.
void TaeInputManager::ResetCaret() {
  if (CaretValid())
    FSelectionInfo.CaretPos = FTextFormatter->GetFirstSelectionPoint();
  else
    FSelectionInfo.CaretPos = TaeSelectionPoint();
  FSelectionInfo.Deselect();
}
