/*
 * Keeps an edit's text, caret, selection and undo history in a model, and has the control pass
 * focus, keys and mouse on to whatever presentation shows it. What the user enters goes through
 * ReplaceRange, which filters, limits and validates it, then through ApplyUserText, which records
 * an undo step and sends the notices. SetText skips those checks and empties the history. Change
 * commits: it validates the whole text and fires OnChange only if something changed since the last
 * commit. Positions and lengths count UTF-16 units, not characters.
 */
#include "FMX.Edit.h"

#include <unicode/utf16.h>

#include <algorithm>

#include "System.SysUtils.h"
#include "System.TypInfo.h"

namespace {

bool IsLineBreak(char16_t C) { return C == u'\r' || C == u'\n'; }

// The code point at I as its units (a pair, or one unit, an unpaired surrogate included).
int32_t UnitsAt(const String& S, size_t I) {
  if (U16_IS_LEAD(S[I]) && I + 1 < S.size() && U16_IS_TRAIL(S[I + 1])) return 2;
  return 1;
}

bool FilterHolds(const String& Filter, const String& S, size_t I, int32_t N) {
  // A surrogate pair is looked up as one two-unit string, so it passes only if the filter holds
  // that very character.
  return Filter.find(S.substr(I, size_t(N))) != String::npos;
}

// Nil when the platform offers no clipboard, which the callers check.
Ref<IFMXClipboardService> Clipboard() {
  return TPlatformServices::Current().GetPlatformService<IFMXClipboardService>();
}

}  // namespace

// ---------------------------------------------------------------------------
// TCustomEditModel
// ---------------------------------------------------------------------------

TCustomEditModel::TCustomEditModel(TComponent* AOwner)
    : TDataModel(AOwner), FTextSettings(std::make_unique<TTextSettings>()) {
  FTextSettings->OnChanged = [this](TObject*) { SendMessage(MM_EDIT_TEXT_SETTINGS_CHANGED); };
  // When an edit owns the model, the model's events are passed on with the edit as Sender. The
  // edit's handlers are read at each call, so those assigned later work too.
  if (auto* E = dynamic_cast<TCustomEdit*>(AOwner)) {
    OnChange = [E](TObject*) {
      if (E->OnChange) E->OnChange(E);
    };
    OnChangeTracking = [E](TObject*) {
      if (E->OnChangeTracking) E->OnChangeTracking(E);
    };
    OnValidating = [E](TObject*, String& Text) {
      if (E->OnValidating) E->OnValidating(E, Text);
    };
    OnValidate = [E](TObject*, String& Text) {
      if (E->OnValidate) E->OnValidate(E, Text);
    };
  }
}

TCustomEditModel::~TCustomEditModel() = default;

// Restores the invariant that caret and both ends of the selection lie within the text. A negative
// FSelLength selects backwards from FSelStart: with 5 units and FSelStart 3, the length may run
// from -3 to 2. FSelStart has to be clamped first, since the length's range depends on it.
void TCustomEditModel::Clamp() {
  const int32_t N = int32_t(FText.size());
  FCaretPosition = std::clamp(FCaretPosition, 0, N);
  FSelStart = std::clamp(FSelStart, 0, N);
  FSelLength = std::clamp(FSelLength, -FSelStart, N - FSelStart);
}

// Sets the text from the program: read-only, filter, length limit and validation do not apply. The
// same text again does nothing, so it fires no event and keeps the undo history.
void TCustomEditModel::SetText(const String& Value) {
  if (Value == FText) return;
  FText = Value;
  FSelLength = 0;
  Clamp();
  // The caret keeps its offset where the new text is long enough: from 5 it moves to 3 when the
  // text becomes "abc". The empty selection then sits at the caret.
  FSelStart = FCaretPosition;
  ClearUndo();
  DoTextChanged();
  DoChangeTracking();
  // Cleared because OnChange is fired right here; left set, the next Change would report the same
  // text again.
  FChangedSinceCommit = false;
  DoChange();
}

void TCustomEditModel::SetTextQuietly(const String& Value) {
  // Cleared even when the text is the same, so a user's change still waiting for its commit is not
  // reported later. The presentation is told of new text, but neither OnChange nor
  // OnChangeTracking fires.
  FChangedSinceCommit = false;
  if (Value == FText) return;
  FText = Value;
  FSelLength = 0;
  Clamp();
  FSelStart = FCaretPosition;
  ClearUndo();
  DoTextChanged();
}

void TCustomEditModel::SetSelStart(int32_t Value) { SetSelection(Value, 0, Value); }

// The caret goes to the far end of the selection: with FSelStart 2, a length of 3 puts it at 5 and
// a length of -2 at 0.
void TCustomEditModel::SetSelLength(int32_t Value) { SetSelection(FSelStart, Value, FSelStart + Value); }

void TCustomEditModel::SetCaretPosition(int32_t Value) { SetSelection(Value, 0, Value); }

String TCustomEditModel::SelectedText() const {
  // With FSelStart 5 and FSelLength -2 the selection is the two units from 3.
  const int32_t A = std::min(FSelStart, FSelStart + FSelLength);
  return FText.substr(size_t(A), size_t(std::abs(FSelLength)));
}

void TCustomEditModel::SetSelection(int32_t ASelStart, int32_t ASelLength, int32_t ACaretPosition) {
  const int32_t OldStart = FSelStart, OldLength = FSelLength, OldCaret = FCaretPosition;
  FSelStart = ASelStart;
  FSelLength = ASelLength;
  FCaretPosition = ACaretPosition;
  Clamp();
  // Ends the typing run even if nothing moves, so the next typed character starts a new undo step.
  FRunBroken = true;
  if (FSelStart != OldStart || FSelLength != OldLength || FCaretPosition != OldCaret) DoCaretPositionChanged();
}

void TCustomEditModel::SetMaxLength(int32_t Value) {
  // 0 means no limit, and negative values become 0. Text already longer than a new limit is not
  // cut; the limit counts at the next insertion.
  Value = std::max(0, Value);
  if (FMaxLength == Value) return;
  FMaxLength = Value;
  SendMessage(MM_EDIT_MAXLENGTH_CHANGED);
}

void TCustomEditModel::SetReadOnly(bool Value) {
  if (FReadOnly == Value) return;
  FReadOnly = Value;
  SendMessage(MM_EDIT_READONLY_CHANGED);
}

void TCustomEditModel::SetFilterChar(const String& Value) {
  if (FFilterChar == Value) return;
  FFilterChar = Value;
  SendMessage(MM_EDIT_FILTERCHAR_CHANGED);
}

void TCustomEditModel::SetCharCase(TEditCharCase Value) {
  if (FCharCase == Value) return;
  FCharCase = Value;
  SendMessage(MM_EDIT_CHARCASE_CHANGED);
}

void TCustomEditModel::SetTextPrompt(const String& Value) {
  if (FTextPrompt == Value) return;
  FTextPrompt = Value;
  SendMessage(MM_EDIT_PROMPT_TEXT_CHANGED);
}

String TCustomEditModel::FilterText(const String& AText) const {
  String S;
  S.reserve(AText.size());
  for (size_t I = 0; I < AText.size(); ++I) {
    const char16_t C = AText[I];
    if (!IsLineBreak(C)) {
      S += C;
      continue;
    }
    // A single-line edit takes only what stands before the first line break: "ab\r\ncd" gives
    // "ab". With FMultiLine it gives "ab\ncd", as CR, LF and CR LF each become one LF.
    if (!FMultiLine) break;
    S += u'\n';
    if (C == u'\r' && I + 1 < AText.size() && AText[I + 1] == u'\n') ++I;
  }
  // Case is changed before the filter is applied, so with ecUpperCase and the filter "ABC" a typed
  // "a" becomes "A" and passes.
  if (FCharCase == ecUpperCase)
    S = AnsiUpperCase(S);
  else if (FCharCase == ecLowerCase)
    S = AnsiLowerCase(S);
  if (FFilterChar.empty()) return S;
  String Kept;
  for (size_t I = 0; I < S.size();) {
    const int32_t N = UnitsAt(S, I);
    if ((FMultiLine && S[I] == u'\n') || FilterHolds(FFilterChar, S, I, N)) Kept.append(S, I, size_t(N));
    I += size_t(N);
  }
  return Kept;
}

// The way in for typing, pasting, cutting, deleting and input method text. Returns true only if
// the text changed; when refused, text, selection and history stay as they were.
bool TCustomEditModel::ReplaceRange(int32_t APos, int32_t ALength, const String& AText, TTextEditKind AKind) {
  if (FReadOnly) return false;
  const int32_t N = int32_t(FText.size());
  // A backward range is turned round: position 5 with length -2 becomes position 3 with length 2.
  if (ALength < 0) {
    APos += ALength;
    ALength = -ALength;
  }
  APos = std::clamp(APos, 0, N);
  ALength = std::clamp(ALength, 0, N - APos);
  String Inserted = FilterText(AText);
  if (FMaxLength > 0) {
    // The replaced units make room: with 8 units, 2 of them replaced and a limit of 10, 4 may go
    // in. If the text is already over the limit, the room is 0 rather than negative.
    const int32_t Room = std::max(0, FMaxLength - (N - ALength));
    if (int32_t(Inserted.size()) > Room) {
      size_t Keep = size_t(Room);
      // Never half a surrogate pair.
      if (Keep > 0 && U16_IS_LEAD(Inserted[Keep - 1]) && U16_IS_TRAIL(Inserted[Keep])) --Keep;
      Inserted.resize(Keep);
    }
  }
  // Nothing of the text passes: refused, and a selection it would replace stays.
  if (Inserted.empty() && !AText.empty()) return false;
  String NewText = FText.substr(0, size_t(APos)) + Inserted + FText.substr(size_t(APos + ALength));
  int32_t NewCaret = APos + int32_t(Inserted.size());
  // The handler sees the whole text as it would become, while the model still holds the old one,
  // and may rewrite it.
  const String Validated = DoValidating(NewText);
  // For example, "1234" with the caret at 2 rewritten to "1,234" puts the caret at 5 - (4 - 2) =
  // 3, still before the "34".
  if (Validated != NewText) {
    // The rewritten text keeps the caret as far from its end as it was.
    NewCaret =
        std::clamp(int32_t(Validated.size()) - (int32_t(NewText.size()) - NewCaret), 0, int32_t(Validated.size()));
    NewText = Validated;
  }
  if (NewText == FText) {
    // Nothing changed (a refused character): the selection stays.
    return false;
  }
  ApplyUserText(NewText, NewCaret, AKind);
  return true;
}

void TCustomEditModel::ApplyUserText(const String& NewText, int32_t NewCaret, TTextEditKind AKind) {
  // The step is what differs between the two texts.
  size_t Prefix = 0;
  // Going from "abcd" to "abXd", the prefix is 2 and the suffix 1, so the step at 2 removes "c"
  // and inserts "X". Comparing the texts also catches what a validating handler rewrote outside
  // the range edited.
  const size_t MinLen = std::min(FText.size(), NewText.size());
  while (Prefix < MinLen && FText[Prefix] == NewText[Prefix]) ++Prefix;
  // The suffix may not reach into the prefix: from "aa" to "aaa" the prefix already takes both
  // units, the suffix stays 0 and the step inserts one "a" at 2.
  size_t Suffix = 0;
  while (Suffix < MinLen - Prefix && FText[FText.size() - 1 - Suffix] == NewText[NewText.size() - 1 - Suffix]) ++Suffix;
  TUndoStep Step;
  Step.Pos = int32_t(Prefix);
  Step.Removed = FText.substr(Prefix, FText.size() - Prefix - Suffix);
  Step.Inserted = NewText.substr(Prefix, NewText.size() - Prefix - Suffix);
  Step.SelStartBefore = FSelStart;
  Step.SelLengthBefore = FSelLength;
  Step.CaretBefore = FCaretPosition;
  Step.Kind = AKind;
  // Steps undone before this edit are dropped, as their positions belong to a text that is now
  // left behind.
  FUndo.resize(size_t(FUndoIndex));
  TUndoStep* Last = FUndo.empty() ? nullptr : &FUndo.back();
  // Typing straight on extends the last step, so one undo takes back the whole run: after "ab"
  // inserted at 0, a "c" at 2 makes that step "abc". A moved caret, a removal or another kind of
  // edit starts a new step.
  if (AKind == TTextEditKind::Typing && Last && Last->Kind == TTextEditKind::Typing && !FRunBroken &&
      Step.Removed.empty() && Step.Pos == Last->Pos + int32_t(Last->Inserted.size())) {
    Last->Inserted += Step.Inserted;
  } else {
    FUndo.push_back(std::move(Step));
  }
  FUndoIndex = int32_t(FUndo.size());
  FText = NewText;
  FCaretPosition = NewCaret;
  FSelStart = NewCaret;
  FSelLength = 0;
  Clamp();
  FRunBroken = AKind != TTextEditKind::Typing;
  FChangedSinceCommit = true;
  // The notices come last, when text, caret, selection and history already agree, because handlers
  // may read the model.
  DoTextChanged();
  DoChangeTracking();
}

// Steps hold offsets into the text they were recorded on, so they must go whenever the text is
// replaced without a step.
void TCustomEditModel::ClearUndo() {
  FUndo.clear();
  FUndoIndex = 0;
  FRunBroken = true;
}

bool TCustomEditModel::Undo() {
  if (FReadOnly || FUndoIndex == 0) return false;
  // FUndoIndex counts the steps in effect: those below it can be undone, those from it on redone.
  const TUndoStep& S = FUndo[size_t(--FUndoIndex)];
  // With "abXd" and a step at 2 that removed "c" and inserted "X", this joins "ab", "c" and "d".
  // Filter, limit and validation are not run again.
  FText = FText.substr(0, size_t(S.Pos)) + S.Removed + FText.substr(size_t(S.Pos) + S.Inserted.size());
  FSelStart = S.SelStartBefore;
  FSelLength = S.SelLengthBefore;
  FCaretPosition = S.CaretBefore;
  Clamp();
  FRunBroken = true;
  // Undoing counts as a change as well, so the next Change fires OnChange even if the text is back
  // to what was last committed.
  FChangedSinceCommit = true;
  DoTextChanged();
  DoChangeTracking();
  return true;
}

bool TCustomEditModel::Redo() {
  if (FReadOnly || FUndoIndex >= int32_t(FUndo.size())) return false;
  const TUndoStep& S = FUndo[size_t(FUndoIndex++)];
  FText = FText.substr(0, size_t(S.Pos)) + S.Inserted + FText.substr(size_t(S.Pos) + S.Removed.size());
  // Unlike Undo, which brings back the old selection, Redo leaves the caret after the inserted
  // text with nothing selected.
  FCaretPosition = S.Pos + int32_t(S.Inserted.size());
  FSelStart = FCaretPosition;
  FSelLength = 0;
  Clamp();
  FRunBroken = true;
  FChangedSinceCommit = true;
  DoTextChanged();
  DoChangeTracking();
  return true;
}

void TCustomEditModel::SelectAll() {
  if (!FInputSupport) return;
  // The caret stays where it was instead of going to the end of the selection.
  const int32_t Caret = FCaretPosition;
  SetSelection(0, int32_t(FText.size()), Caret);
}

void TCustomEditModel::CopyToClipboard() {
  if (FSelLength == 0) return;
  if (Ref<IFMXClipboardService> C = Clipboard()) C->SetClipboard(SelectedText());
}

void TCustomEditModel::CutToClipboard() {
  if (FReadOnly || FSelLength == 0) return;
  Ref<IFMXClipboardService> C = Clipboard();
  // Without a clipboard the text is not deleted either, since it would be lost.
  if (!C) return;
  C->SetClipboard(SelectedText());
  ReplaceRange(FSelStart, FSelLength, String(), TTextEditKind::Cut);
}

void TCustomEditModel::PasteFromClipboard() {
  if (FReadOnly) return;
  Ref<IFMXClipboardService> C = Clipboard();
  if (!C) return;
  const String S = C->GetClipboard();
  // Must stop here: ReplaceRange takes an empty text as a deletion and would remove the selection.
  if (S.empty()) return;
  ReplaceRange(FSelStart, FSelLength, S, TTextEditKind::Paste);
}

void TCustomEditModel::DeleteSelection() {
  if (FSelLength != 0) ReplaceRange(FSelStart, FSelLength, String(), TTextEditKind::Delete);
}

void TCustomEditModel::Change() {
  // Validation runs at every commit, changed or not. A rewritten text becomes an undo step of its
  // own and marks the text as changed, so OnChange follows even if the user typed nothing.
  const String Validated = DoValidate(FText);
  if (Validated != FText && !FReadOnly) {
    ApplyUserText(Validated, std::min<int32_t>(FCaretPosition, int32_t(Validated.size())), TTextEditKind::Other);
    FRunBroken = true;
  }
  if (!FChangedSinceCommit) return;
  // Cleared before the event, so a handler that leads back to Change does not fire OnChange a
  // second time.
  FChangedSinceCommit = false;
  DoChange();
}

void TCustomEditModel::DoChange() {
  if (OnChange) OnChange(this);
}

void TCustomEditModel::DoChangeTracking() {
  if (OnChangeTracking) OnChangeTracking(this);
}

String TCustomEditModel::DoValidating(const String& Value) {
  String S = Value;
  if (OnValidating) OnValidating(this, S);
  return S;
}

String TCustomEditModel::DoValidate(const String& Value) {
  String S = Value;
  if (OnValidate) OnValidate(this, S);
  return S;
}

void TCustomEditModel::DoTextChanged() {
  // The text goes first, because the caret's new position refers to the new text.
  SendMessage(MM_EDIT_TEXT_CHANGED);
  SendMessage(MM_EDIT_CARETPOSITION_CHANGED);
}

void TCustomEditModel::DoCaretPositionChanged() { SendMessage(MM_EDIT_CARETPOSITION_CHANGED); }

// ---------------------------------------------------------------------------
// TCustomEdit
// ---------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* AOwner) : TPresentedControl(AOwner) {
  SetCanFocus(true);
  SetCursor(crIBeam);
  ApplyDefaultSize();
}

TCustomEdit::~TCustomEdit() = default;

void TCustomEdit::SetStyledSettings(const TStyledSettings& Value) {
  if (FStyledSettings == Value) return;
  FStyledSettings = Value;
  // The model's settings are unchanged, but the presentation weighs them against StyledSettings
  // and has to choose its colour again.
  Model()->SendMessage(MM_EDIT_TEXT_SETTINGS_CHANGED);
}

void TCustomEdit::SetHideSelectionOnExit(bool Value) {
  if (FHideSelectionOnExit == Value) return;
  FHideSelectionOnExit = Value;
  Repaint();
}

void TCustomEdit::GoToTextEnd() {
  const int32_t N = int32_t(Model()->Text().size());
  Model()->SetSelection(N, 0, N);
}

void TCustomEdit::ResetSelection() {
  const int32_t C = Model()->CaretPosition();
  Model()->SetSelection(C, 0, C);
}

TTextService* TCustomEdit::GetTextService() {
  auto* I = dynamic_cast<ITextInput*>(Presentation());
  return I ? I->GetTextService() : nullptr;
}

void TCustomEdit::IMEStateUpdated() {
  if (auto* I = dynamic_cast<ITextInput*>(Presentation())) I->IMEStateUpdated();
}

void TCustomEdit::CommitText(const String& AText) {
  // A presentation that takes input method text handles it itself; otherwise it replaces the
  // selection in the model directly, with the same kind of edit.
  if (auto* I = dynamic_cast<ITextInput*>(Presentation()))
    I->CommitText(AText);
  else
    Model()->ReplaceRange(Model()->SelStart(), Model()->SelLength(), AText, TTextEditKind::InputMethod);
}

TRectF TCustomEdit::GetSelectionRect() {
  auto* I = dynamic_cast<ITextInput*>(Presentation());
  return I ? I->GetSelectionRect() : TRectF();
}

void TCustomEdit::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  TPresentedControl::KeyDown(Key, KeyChar, Shift);
  // Both values are zero once a key has been used up, and then the presentation must not see it.
  if (Key == 0 && KeyChar == 0) return;
  PrepareForInput();
  if (TControl* P = PresentationControl()) P->KeyDown(Key, KeyChar, Shift);
}

void TCustomEdit::KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  TPresentedControl::KeyUp(Key, KeyChar, Shift);
  if (Key == 0 && KeyChar == 0) return;
  if (TControl* P = PresentationControl()) P->KeyUp(Key, KeyChar, Shift);
}

void TCustomEdit::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TPresentedControl::MouseDown(Button, Shift, X, Y);
  // The coordinates are passed on unconverted; the presentation reads them as its own.
  if (TControl* P = PresentationControl()) P->MouseDown(Button, Shift, X, Y);
}

void TCustomEdit::MouseMove(TShiftState Shift, float X, float Y) {
  TPresentedControl::MouseMove(Shift, X, Y);
  if (TControl* P = PresentationControl()) P->MouseMove(Shift, X, Y);
}

void TCustomEdit::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TPresentedControl::MouseUp(Button, Shift, X, Y);
  if (TControl* P = PresentationControl()) P->MouseUp(Button, Shift, X, Y);
}

void TCustomEdit::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
  TPresentedControl::MouseWheel(Shift, WheelDelta, Handled);
  if (Handled) return;
  if (TControl* P = PresentationControl()) P->MouseWheel(Shift, WheelDelta, Handled);
}

void TCustomEdit::DoEnter() {
  TPresentedControl::DoEnter();
  // Focused before its first paint (on a page not shown yet), the edit still takes keys.
  PrepareForInput();
  if (TControl* P = PresentationControl()) P->DoEnter();
}

void TCustomEdit::DoExit() {
  // A composition still open is committed to this edit before the text is committed (so
  // that OnChange reports it), as the focus leaves.
  if (auto* Input = dynamic_cast<ITextInput*>(Presentation()))
    if (TTextService* S = Input->GetTextService(); S && S->HasMarkedText()) S->Commit(S->MarkedText());
  // OnChange thus comes before the base class's exit handling. If Enter has already committed the
  // text, nothing is pending and it does not fire again.
  Model()->Change();
  TPresentedControl::DoExit();
  if (TControl* P = PresentationControl()) P->DoExit();
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void RegisterFmxEditClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxPresentationClasses();
  // Registered ahead of the properties, as the CharCase entry below needs this type info.
  const TTypeInfo* CharCase = RegisterEnumTypeInfo(u"TEditCharCase", {u"ecNormal", u"ecUpperCase", u"ecLowerCase"});
  Publish<TCustomEdit, TPresentedControl>()
      .Str(u"Text", &TCustomEdit::Text, &TCustomEdit::SetText)
      .Ordinal(u"MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength, 0)
      .Ordinal(u"ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly, false)
      .Str(u"FilterChar", &TCustomEdit::FilterChar, &TCustomEdit::SetFilterChar)
      .Enum(u"CharCase", CharCase, &TCustomEdit::CharCase, &TCustomEdit::SetCharCase, ecNormal)
      .Str(u"TextPrompt", &TCustomEdit::TextPrompt, &TCustomEdit::SetTextPrompt)
      .Ordinal(u"HideSelectionOnExit", &TCustomEdit::HideSelectionOnExit, &TCustomEdit::SetHideSelectionOnExit, true)
      .Event(u"OnChange", &TCustomEdit::OnChange)
      .Event(u"OnChangeTracking", &TCustomEdit::OnChangeTracking);
  // TEdit adds no properties of its own to those of TCustomEdit.
  Publish<TEdit, TCustomEdit>();
  RegisterClass<TEdit>(u"TEdit");
}
