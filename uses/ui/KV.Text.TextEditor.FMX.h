// TkvTextEditor: the text editor of the kit's edits (TkvStyledEdit).
//   Prompt: the style's "textprompt" control shows the model's TextPrompt (through its
//     caption) over the content while the text is empty.
//   Selected text: after the normal painting, while the selection is shown and the
//     style's "foreground.selection" brush object is solid, the text is painted once more
//     in that colour clipped to each visible selection rectangle in turn (a rectangle of
//     width 0 counts 5 wide), so selected characters stand out over the "selection" fill.
//   IsUndefined: a mixed value shows neither text nor caret (the content is hidden).
// The caret also hides while the edit is focused with a selection.
//
// Main thread only.
#pragma once

#include "FMX.Edit.Style.h"
#include "FMX.Graphics.h"
#include "FMX.Text.TextEditor.h"

// The class library's styled edit, as the kit's editor reaches it.
class TkvExposedStyleEdit : public TStyledEdit {
 public:
  using TStyledEdit::TStyledEdit;
};

class TkvTextEditor : public TTextEditor {
 public:
  TkvTextEditor(TStyledEdit* AOwner, TControl* APresentedControl, TControl* AContent, ITextLinesSource* ALinesSource,
                IScrollableContent* AScrollableContent, bool AIsMultiLine);

  bool IsUndefined() const noexcept { return FIsUndefined; }
  void SetIsUndefined(bool Value);
  TControl* Prompt() const noexcept { return FPrompt; }
  TBrushObject* SelectionTextBrush() const noexcept { return FSelTextBrushObj; }

  // The selected text in the selection text colour, on the content's canvas; called by the
  // presentation after its own painting.
  virtual void ContentPaint(TCanvas* ACanvas, bool AShowSelection);
  virtual void ApplyStyle();
  virtual void FreeStyle();
  void RealignContent();
  void PMInit();
  void MMPromptTextChanged();
  void MMTextChanged();

 protected:
  void DoSelectionChanged() override;

 private:
  void UpdateCaretState();
  void UpdatePromptVisible();

  TStyledEdit* FOwner;
  TBrushObject* FSelBKBrushObj = nullptr;    // in the style
  TBrushObject* FSelTextBrushObj = nullptr;  // in the style
  TControl* FPrompt = nullptr;               // in the style
  bool FIsUndefined = false;
};
