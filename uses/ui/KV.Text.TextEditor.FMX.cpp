/*
 * Keeps the style parts that an edit borrows from its current look, and paints selected text again
 * in the style's colour. ApplyStyle looks the parts up and FreeStyle drops the pointers, so code
 * that uses them has to allow for null. Text and prompt changes refresh the prompt, while
 * selection changes and the undefined flag both end in UpdateCaretState, which works out caret
 * hiding afresh.
 */
#include "KV.Text.TextEditor.FMX.h"

#include <vector>

#include "FMX.Controls.h"
#include "System.Variants.h"

TkvTextEditor::TkvTextEditor(TStyledEdit* AOwner, TControl* APresentedControl, TControl* AContent,
                             ITextLinesSource* ALinesSource, IScrollableContent* AScrollableContent, bool AIsMultiLine)
    : TTextEditor(AOwner, APresentedControl, AContent, ALinesSource, AScrollableContent, AIsMultiLine),
      FOwner(AOwner) {}

void TkvTextEditor::ApplyStyle() {
  FOwner->FindStyleResource<TControl>(u"textprompt", FPrompt);
  if (FPrompt) {
    FPrompt->SetAlign(TAlignLayout::None);
    if (auto* C = dynamic_cast<ICaption*>(FPrompt))
      if (TCustomEditModel* M = FOwner->Model()) C->SetText(M->TextPrompt());
    UpdatePromptVisible();
  }
  FOwner->FindStyleResource<TBrushObject>(u"selection", FSelBKBrushObj);
  FOwner->FindStyleResource<TBrushObject>(u"foreground.selection", FSelTextBrushObj);
  if (FSelBKBrushObj) SetSelectionFill(FSelBKBrushObj->Brush());
  // A new style (a scheme change) brings a new content: an undefined value stays hidden.
  if (FIsUndefined && Content() && Content() != FOwner) Content()->SetVisible(false);
  RealignContent();
}

void TkvTextEditor::FreeStyle() {
  FSelBKBrushObj = nullptr;
  FSelTextBrushObj = nullptr;
  FPrompt = nullptr;
}

void TkvTextEditor::RealignContent() {
  // The prompt takes the content's bounds; when the edit serves as its own content there is no
  // inner rectangle to copy.
  if (!FPrompt || !Content() || Content() == FOwner) return;
  FPrompt->SetBoundsRect(Content()->BoundsRect());
}

void TkvTextEditor::UpdatePromptVisible() {
  TCustomEditModel* M = FOwner->Model();
  // An edit without a model counts as empty, so its prompt shows.
  const bool Empty = !M || M->Text().empty();
  FOwner->SetStylesData(u"textprompt.Visible", Variant(Empty));
}

void TkvTextEditor::PMInit() { UpdatePromptVisible(); }

void TkvTextEditor::MMTextChanged() { UpdatePromptVisible(); }

void TkvTextEditor::MMPromptTextChanged() {
  if (auto* C = dynamic_cast<ICaption*>(FPrompt))
    if (TCustomEditModel* M = FOwner->Model()) C->SetText(M->TextPrompt());
}

void TkvTextEditor::ContentPaint(TCanvas* ACanvas, bool AShowSelection) {
  if (!ACanvas || !AShowSelection || !FSelTextBrushObj) return;
  const TBrush* B = FSelTextBrushObj->Brush();
  // RenderText takes a single colour, so a gradient or bitmap brush leaves the text as first
  // painted.
  if (B->Kind() != TBrushKind::Solid) return;
  const std::vector<TRectF> Rects = VisibleSelectionRects();
  if (Rects.empty()) return;
  // Each visible selection rectangle in turn, so that a selection over several lines is
  // recoloured in all of them.
  for (TRectF R : Rects) {
    // An empty range still shows: a strip 5 wide.
    if (R.Width() == 0) R.Right = R.Left + 5;
    // Clipping only ever narrows. Without a restore per rectangle, the second line's clip would be
    // cut by the first line's and nothing would be drawn there.
    TCanvasSaveState* State = ACanvas->SaveState();
    if (Content()) ACanvas->IntersectClipRect(Content()->LocalRect());
    ACanvas->IntersectClipRect(R);
    RenderText(ACanvas, B->Color());
    ACanvas->RestoreState(State);
  }
}

void TkvTextEditor::SetIsUndefined(bool Value) {
  if (Value == FIsUndefined) return;
  FIsUndefined = Value;
  UpdateCaretState();
  // Content may be the edit itself, and hiding that would take the whole control away.
  if (Content() && Content() != FOwner) Content()->SetVisible(!Value);
  FOwner->Repaint();
}

void TkvTextEditor::UpdateCaretState() {
  TControl* Edit = PresentedControl();
  const bool Focused = Edit && Edit->IsFocused();
  const bool Selection = LinesSource() && LinesSource()->GetSelLength() != 0;
  Caret()->SetTemporarilyHidden(FIsUndefined || (Focused && Selection));
}

void TkvTextEditor::DoSelectionChanged() {
  TTextEditor::DoSelectionChanged();
  UpdateCaretState();
}
