// The styled presentation of the edit (TStyledEdit, presentation "Edit-Style", style
// "editstyle"): its text editor paints into the style's "content" element and edits the
// model; "buttons" is where controls placed in the edit go (the spin box's buttons).
// The style may supply "foreground" (a TBrushObject: the text colour), "selection" (a
// TBrushObject: the selection fill) and "prompt" (a TBrushObject: the prompt's colour).
// While the text is empty the editor's content shows the model's TextPrompt, unless the
// style has a "textprompt" control of its own to show it.
//
// The selection is painted while the edit is focused, or while it keeps it on exit
// (HideSelectionOnExit off) and something is selected. Enter commits the text (the model's
// Change) and is left for the form (a default button); losing the focus commits too.
//
// Input method: the presentation is the edit's text input (ITextInput). The preedit shows
// underlined at the caret inside the text, without changing the model; the committed text
// is inserted as typed text, replacing the selection; GetSelectionRect gives the caret's
// (or the composition cursor's) rectangle in the edit's local coordinates. A composition
// still open when the focus leaves the edit is committed to it (before the edit commits
// its text, so that OnChange reports it).
//
// Everything here runs on the main thread.
#pragma once

#include <memory>

#include "FMX.Controls.Presentation.h"
#include "FMX.Edit.h"
#include "FMX.Platform.h"
#include "FMX.Text.TextEditor.h"

class TStyledEdit : public TStyledPresentation, public ITextInput, public IScrollableContent {
 public:
  explicit TStyledEdit(TComponent* AOwner);
  ~TStyledEdit() override;

  TCustomEditModel* Model() const { return dynamic_cast<TCustomEditModel*>(TStyledPresentation::Model()); }
  TCustomEdit* Edit() const { return dynamic_cast<TCustomEdit*>(PresentedControl()); }
  // Made by CreateEditor on first use.
  TTextEditor* Editor();
  // The style's "content" (nullptr without a style: the presentation paints itself).
  TControl* Content() const { return FContent; }
  TControl* ButtonsLayout() const { return FButtonsLayout; }
  // Focused, or keeping a selection on exit.
  bool ShowSelection() const;

  // ITextInput.
  TTextService* GetTextService() override { return FTextService.get(); }
  void IMEStateUpdated() override;
  void CommitText(const String& AText) override;
  TRectF GetSelectionRect() override;

  // IScrollableContent (a single line scrolls inside its content).
  void ContentSizeChanged(const TSizeF& /*ASize*/) override {}
  void ViewportPositionChanged(const TPointF& /*APosition*/) override {}

  // The controls in "buttons" take the points over them (the rest of the look does not).
  IControl* ObjectAtPoint(const TPointF& AScreenPoint) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void DoEnter() override;
  void DoExit() override;

 protected:
  // The editor factory: a single-line editor over the model, painting into the content.
  virtual std::unique_ptr<TTextEditor> CreateEditor();
  void ApplyStyle() override;
  void FreeStyle() override;
  void DoRealign() override;
  // The content's size or place changed: the editor follows.
  virtual void RealignContent();
  // The content's paint event: the editor's painting, clipped to the content, and the
  // prompt while the text is empty.
  virtual void ContentPaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
  void Paint() override;

  // Message handlers.
  void PMInit() override;
  virtual void MMTextChanged();
  virtual void MMPromptTextChanged();
  virtual void MMCaretPositionChanged();
  virtual void MMReadOnlyChanged();
  virtual void MMTextSettingsChanged();

  // The font, colours and alignment from the model's text settings and the style.
  void UpdateTextSettings();
  void UpdateSelectionState();
  // A point of the presentation's coordinates in the content's.
  TPointF ToContent(float X, float Y) const;

 private:
  std::unique_ptr<TTextEditor> FEditor;
  std::unique_ptr<TTextService> FTextService;
  TControl* FContent = nullptr;        // in the style
  TControl* FButtonsLayout = nullptr;  // in the style
  TBrushObject* FForeground = nullptr;
  TBrushObject* FSelectionBrush = nullptr;
  TBrushObject* FPromptBrush = nullptr;
  TControl* FStylePrompt = nullptr;
};

// Registers TStyledEdit as the styled presentation of TEdit and TCustomEdit, once.
void RegisterFmxEditStyleClasses();
