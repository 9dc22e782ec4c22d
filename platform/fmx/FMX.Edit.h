// The single-line edit: TCustomEdit/TEdit, a presented control whose state is its model
// TCustomEditModel and whose look and editing are its styled presentation (TStyledEdit,
// FMX.Edit.Style.h, style "editstyle").
//
// The model keeps the text, the selection (SelStart and a signed SelLength), the caret and
// the rules every edit by the user passes, typed, pasted or committed by the input method:
//   ReadOnly     refuses the edit (copying still works);
//   single line  what follows the first line break (CR or LF) is dropped;
//   CharCase     upper or lower case;
//   FilterChar   only the characters it holds are kept (a surrogate pair as a whole);
//   MaxLength    above 0, what does not fit is dropped, never half a surrogate pair;
//   DoValidating may rewrite the whole new text (OnValidating).
// Then the text changes, DoChangeTracking fires OnChangeTracking, and the edit goes into
// the undo history: typed characters that follow each other undo as one step, a paste, a
// cut or a deletion as one step each. Setting Text from code skips the rules, clears the
// history and fires OnChangeTracking and OnChange. Committing (Enter, losing the focus,
// Change()) runs DoValidate (OnValidate may rewrite the text) and then DoChange (OnChange)
// when the text changed since the last commit.
//
// The model tells its presentation of every change by the MM_EDIT_* messages below.
//
// The edit hands its key, mouse and focus input to its presentation (which has no hit test
// of its own), and it is the control that takes the input method's text (ITextInput, through
// the presentation).
//
// Errors: none raised; a refused edit leaves everything as it was.
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "FMX.Controls.Presentation.h"
#include "FMX.Graphics.h"
#include "FMX.Platform.h"
#include "FMX.Text.TextEditor.h"

// Model to presentation.
inline constexpr TMessageID MM_EDIT_BASE = PM_USER + 0x40;
inline constexpr TMessageID MM_EDIT_TEXT_CHANGED = MM_EDIT_BASE + 1;
inline constexpr TMessageID MM_EDIT_CARETPOSITION_CHANGED = MM_EDIT_BASE + 2;
inline constexpr TMessageID MM_EDIT_READONLY_CHANGED = MM_EDIT_BASE + 3;
inline constexpr TMessageID MM_EDIT_MAXLENGTH_CHANGED = MM_EDIT_BASE + 4;
inline constexpr TMessageID MM_EDIT_PROMPT_TEXT_CHANGED = MM_EDIT_BASE + 5;
inline constexpr TMessageID MM_EDIT_TEXT_SETTINGS_CHANGED = MM_EDIT_BASE + 6;
inline constexpr TMessageID MM_EDIT_CHARCASE_CHANGED = MM_EDIT_BASE + 7;
inline constexpr TMessageID MM_EDIT_FILTERCHAR_CHANGED = MM_EDIT_BASE + 8;
inline constexpr TMessageID MM_EDIT_USER = MM_EDIT_BASE + 0x20;

enum TEditCharCase : uint8_t { ecNormal, ecUpperCase, ecLowerCase };

using TValidateTextEvent = std::function<void(TObject* Sender, String& Text)>;

// The text commands of a text control (menus and actions call them).
class ITextActions : public virtual IInterface {
 public:
  virtual void SelectAll() = 0;
  virtual void CopyToClipboard() = 0;
  virtual void CutToClipboard() = 0;
  virtual void PasteFromClipboard() = 0;
  virtual void DeleteSelection() = 0;
  virtual void GoToTextBegin() = 0;
  virtual void GoToTextEnd() = 0;
  virtual void ResetSelection() = 0;
};

// A model made for a TCustomEdit passes its events on to the edit's (the edit the Sender).
class TCustomEditModel : public TDataModel, public ITextLinesSource {
 public:
  explicit TCustomEditModel(TComponent* AOwner);
  ~TCustomEditModel() override;

  const String& Text() const { return FText; }
  // From code: no rules, the history cleared, OnChangeTracking and OnChange.
  virtual void SetText(const String& Value);
  int32_t SelStart() const { return FSelStart; }
  void SetSelStart(int32_t Value);
  int32_t SelLength() const { return FSelLength; }
  void SetSelLength(int32_t Value);
  // The selected text (the selection's units in order, whatever the sign of SelLength).
  String SelectedText() const;
  int32_t CaretPosition() const { return FCaretPosition; }
  void SetCaretPosition(int32_t Value);
  int32_t MaxLength() const { return FMaxLength; }
  void SetMaxLength(int32_t Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  const String& FilterChar() const { return FFilterChar; }
  void SetFilterChar(const String& Value);
  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase Value);
  const String& TextPrompt() const { return FTextPrompt; }
  void SetTextPrompt(const String& Value);
  // Whether the control takes input at all (the selection commands need it).
  bool InputSupport() const { return FInputSupport; }
  void SetInputSupport(bool Value) { FInputSupport = Value; }
  // Paragraph breaks are kept (LF; CR LF and CR become LF); off, text after the first
  // line break is dropped.
  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool Value) { FMultiLine = Value; }
  // The font and colours the presentation draws the text with.
  TTextSettings* TextSettings() const { return FTextSettings.get(); }

  // The user committed the text (see the top of this file).
  virtual void Change();
  // Applies Value as the user's edit of the whole text.
  bool TypeText(const String& Value) { return ReplaceRange(0, int32_t(FText.size()), Value, TTextEditKind::Other); }
  // The text passes the rules for inserted text (line breaks, case, filter), not the length.
  String FilterText(const String& AText) const;

  bool CanUndo() const { return FUndoIndex > 0; }
  bool CanRedo() const { return FUndoIndex < int32_t(FUndo.size()); }
  void ClearUndo();

  // ITextLinesSource.
  const String& GetText() const override { return FText; }
  int32_t GetSelStart() const override { return FSelStart; }
  int32_t GetSelLength() const override { return FSelLength; }
  int32_t GetCaretPosition() const override { return FCaretPosition; }
  void SetSelection(int32_t ASelStart, int32_t ASelLength, int32_t ACaretPosition) override;
  bool GetReadOnly() const override { return FReadOnly; }
  bool ReplaceRange(int32_t APos, int32_t ALength, const String& AText, TTextEditKind AKind) override;
  // Only with InputSupport: the whole text selected, the caret where it was.
  void SelectAll() override;
  void CopyToClipboard() override;
  void CutToClipboard() override;
  // Pastes up to the first line break in a single-line model.
  void PasteFromClipboard() override;
  bool Undo() override;
  bool Redo() override;
  void DeleteSelection();

  TNotifyEvent OnChange;
  TNotifyEvent OnChangeTracking;
  TValidateTextEvent OnValidating;
  TValidateTextEvent OnValidate;

 protected:
  virtual void DoChange();
  virtual void DoChangeTracking();
  // While typing: the new text, which may come back rewritten.
  virtual String DoValidating(const String& Value);
  // On commit.
  virtual String DoValidate(const String& Value);
  // The text, the selection or the caret changed: the messages to the presentation.
  virtual void DoTextChanged();
  virtual void DoCaretPositionChanged();
  // Shows Value as the text (a model's own value, say) without the events; the history
  // is cleared and nothing is left to commit.
  void SetTextQuietly(const String& Value);

 private:
  struct TUndoStep {
    int32_t Pos = 0;
    String Removed;
    String Inserted;
    int32_t SelStartBefore = 0;
    int32_t SelLengthBefore = 0;
    int32_t CaretBefore = 0;
    TTextEditKind Kind = TTextEditKind::Other;
  };
  void ApplyUserText(const String& NewText, int32_t NewCaret, TTextEditKind AKind);
  void Clamp();

  String FText;
  int32_t FSelStart = 0;
  int32_t FSelLength = 0;
  int32_t FCaretPosition = 0;
  int32_t FMaxLength = 0;
  bool FReadOnly = false;
  String FFilterChar;
  TEditCharCase FCharCase = ecNormal;
  String FTextPrompt;
  bool FInputSupport = true;
  bool FMultiLine = false;
  std::unique_ptr<TTextSettings> FTextSettings;
  // Changed since the last commit.
  bool FChangedSinceCommit = false;
  std::vector<TUndoStep> FUndo;
  // Steps before it are done, from it on undone (redo).
  int32_t FUndoIndex = 0;
  // The last step takes no more typed characters (the caret moved, something else came).
  bool FRunBroken = true;
};

class TCustomEdit : public TPresentedControl, public ITextActions, public ITextInput, public ICaption {
 public:
  explicit TCustomEdit(TComponent* AOwner);
  ~TCustomEdit() override;

  TCustomEditModel* Model() { return static_cast<TCustomEditModel*>(TPresentedControl::Model()); }
  const TCustomEditModel* Model() const { return const_cast<TCustomEdit*>(this)->Model(); }
  TDataModelClass DefineModelClass() const override { return DataModelClass<TCustomEditModel>(); }

  String Text() const { return Model()->Text(); }
  void SetText(const String& Value) override { Model()->SetText(Value); }
  String GetText() const override { return Model()->Text(); }
  int32_t SelStart() const { return Model()->SelStart(); }
  void SetSelStart(int32_t Value) { Model()->SetSelStart(Value); }
  int32_t SelLength() const { return Model()->SelLength(); }
  void SetSelLength(int32_t Value) { Model()->SetSelLength(Value); }
  String SelText() const { return Model()->SelectedText(); }
  int32_t CaretPosition() const { return Model()->CaretPosition(); }
  void SetCaretPosition(int32_t Value) { Model()->SetCaretPosition(Value); }
  int32_t MaxLength() const { return Model()->MaxLength(); }
  void SetMaxLength(int32_t Value) { Model()->SetMaxLength(Value); }
  bool ReadOnly() const { return Model()->ReadOnly(); }
  void SetReadOnly(bool Value) { Model()->SetReadOnly(Value); }
  String FilterChar() const { return Model()->FilterChar(); }
  void SetFilterChar(const String& Value) { Model()->SetFilterChar(Value); }
  TEditCharCase CharCase() const { return Model()->CharCase(); }
  void SetCharCase(TEditCharCase Value) { Model()->SetCharCase(Value); }
  String TextPrompt() const { return Model()->TextPrompt(); }
  void SetTextPrompt(const String& Value) { Model()->SetTextPrompt(Value); }
  TTextSettings* TextSettings() const { return Model()->TextSettings(); }
  // The parts of the text settings the style supplies (all by default).
  TStyledSettings StyledSettings() const { return FStyledSettings; }
  void SetStyledSettings(const TStyledSettings& Value);
  // The selection is hidden while the edit is not focused (on by default).
  bool HideSelectionOnExit() const { return FHideSelectionOnExit; }
  void SetHideSelectionOnExit(bool Value);
  TSizeF GetDefaultSize() const override { return TSizeF(100, 22); }

  // ITextActions.
  void SelectAll() override { Model()->SelectAll(); }
  void CopyToClipboard() override { Model()->CopyToClipboard(); }
  void CutToClipboard() override { Model()->CutToClipboard(); }
  void PasteFromClipboard() override { Model()->PasteFromClipboard(); }
  void DeleteSelection() override { Model()->DeleteSelection(); }
  void GoToTextBegin() override { Model()->SetSelection(0, 0, 0); }
  void GoToTextEnd() override;
  void ResetSelection() override;
  bool Undo() { return Model()->Undo(); }
  bool Redo() { return Model()->Redo(); }

  // ITextInput, answered by the presentation (nothing without one).
  TTextService* GetTextService() override;
  void IMEStateUpdated() override;
  void CommitText(const String& AText) override;
  TRectF GetSelectionRect() override;

  // Input goes on to the presentation.
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
  void DoEnter() override;
  // Commits the text (the model's Change), then the presentation's exit.
  void DoExit() override;

  TNotifyEvent OnChange;
  TNotifyEvent OnChangeTracking;
  TValidateTextEvent OnValidating;
  TValidateTextEvent OnValidate;

 protected:
  // The presentation as a control (nullptr when none is loaded).
  TControl* PresentationControl() const { return dynamic_cast<TControl*>(Presentation()); }

 private:
  TStyledSettings FStyledSettings = AllStyledSettings;
  bool FHideSelectionOnExit = true;
};

class TEdit : public TCustomEdit {
 public:
  explicit TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
};

// Registers and publishes TCustomEdit and TEdit, once.
void RegisterFmxEditClasses();
