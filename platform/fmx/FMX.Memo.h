// The multi-line text field: TCustomMemo/TMemo with its model TCustomMemoModel and its
// styled presentation TStyledMemo (presentation "Memo-Style", style "memostyle").
//
// The memo is the edit with paragraphs: its model is an edit model that keeps line breaks
// (LF; pasted CR LF and CR become LF) and takes the same rules (ReadOnly, CharCase,
// FilterChar, MaxLength, OnValidating) and undo history; Enter types a paragraph break and
// only losing the focus commits (OnValidate, OnChange). Lines is the text as a string
// list: changing it sets the text (as from code), and every change of the text shows in it.
// The caret as a line and a position is CaretPosition (a paragraph and an index in it).
//
// The presentation wraps the text at the content's width when WordWrap is on, keeps the
// caret in view, moves by visual lines with Up/Down and by pages with PgUp/PgDn, and shows
// a vertical scroll bar while the text is taller than the view (the wheel scrolls it).
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Edit.Style.h"
#include "FMX.Edit.h"
#include "FMX.StdCtrls.h"
#include "System.Classes.h"

inline constexpr TMessageID MM_MEMO_WORDWRAP_CHANGED = MM_EDIT_USER + 1;

// A place in a memo's text: the paragraph (Lines index) and the index within it.
struct TCaretPosition {
  int32_t Line = 0;
  int32_t Pos = 0;
  constexpr bool operator==(const TCaretPosition&) const noexcept = default;
};

class TCustomMemoModel : public TCustomEditModel {
 public:
  explicit TCustomMemoModel(TComponent* AOwner);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);

  // Between text positions and paragraph positions (clamped to the text).
  TCaretPosition TextPosToPos(int32_t APos) const;
  int32_t PosToTextPos(const TCaretPosition& APos) const;

 private:
  bool FWordWrap = false;
};

class TCustomMemo : public TCustomEdit {
 public:
  explicit TCustomMemo(TComponent* AOwner);
  ~TCustomMemo() override;

  TCustomMemoModel* Model() { return static_cast<TCustomMemoModel*>(TPresentedControl::Model()); }
  const TCustomMemoModel* Model() const { return const_cast<TCustomMemo*>(this)->Model(); }
  TDataModelClass DefineModelClass() const override { return DataModelClass<TCustomMemoModel>(); }

  // The paragraphs; kept in step with the text both ways.
  TStrings* Lines();
  bool WordWrap() const { return Model()->WordWrap(); }
  void SetWordWrap(bool Value) { Model()->SetWordWrap(Value); }
  TCaretPosition CaretPosition() const { return Model()->TextPosToPos(Model()->CaretPosition()); }
  void SetCaretPosition(const TCaretPosition& Value);
  TSizeF GetDefaultSize() const override { return TSizeF(200, 100); }

 private:
  void LinesChanged();
  void TextChanged();

  std::unique_ptr<TStringList> FLines;
  bool FSyncing = false;
};

class TMemo : public TCustomMemo {
 public:
  explicit TMemo(TComponent* AOwner) : TCustomMemo(AOwner) {}
};

class TStyledMemo : public TStyledEdit {
 public:
  explicit TStyledMemo(TComponent* AOwner);
  ~TStyledMemo() override;

  TCustomMemoModel* Model() const { return dynamic_cast<TCustomMemoModel*>(TStyledEdit::Model()); }
  TScrollBar* VScrollBar() const { return FVScrollBar; }
  // Shown when lines are wider than the view (no word wrap).
  TScrollBar* HScrollBar() const { return FHScrollBar; }

  void ContentSizeChanged(const TSizeF& ASize) override;
  void ViewportPositionChanged(const TPointF& APosition) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;

 protected:
  std::unique_ptr<TTextEditor> CreateEditor() override;
  void ApplyStyle() override;
  void FreeStyle() override;
  void PMInit() override;
  virtual void MMWordWrapChanged();

 private:
  void UpdateScrollBar();
  TScrollBar* MakeScrollBar(TFmxObject* Holder, TOrientation Orientation);

  TScrollBar* FVScrollBar = nullptr;  // made into the style's clone
  TScrollBar* FHScrollBar = nullptr;  // likewise
  bool FScrolling = false;
};

// Registers and publishes TMemo and its styled presentation, once.
void RegisterFmxMemoClasses();
