/*
 * Connects the styled edit to the text editor it creates. The style, layout, paint and text-change
 * overrides run the inherited step first and then forward the event to that editor. GetTextEditor
 * uses a static_cast, so CreateEditor has to go on returning a TkvTextEditor or a class derived
 * from it.
 */
#include "KV.Edit.Style.FMX.h"

#include <memory>

std::unique_ptr<TTextEditor> TkvStyledEdit::CreateEditor() {
  // The edit itself stands in as the content control while the style supplies none.
  return std::make_unique<TkvTextEditor>(this, PresentedControl(), Content() ? Content() : this, Model(), this, false);
}

void TkvStyledEdit::StartTriggerAnimation(TFmxObject* AInstance, const String& ATrigger) {
  // The instance passed in is used only when there is no presented control.
  TStyledEdit::StartTriggerAnimation(PresentedControl() ? PresentedControl() : AInstance, ATrigger);
}

void TkvStyledEdit::ApplyTriggerEffect(TFmxObject* AInstance, const String& ATrigger) {
  TStyledEdit::ApplyTriggerEffect(PresentedControl() ? PresentedControl() : AInstance, ATrigger);
}

void TkvStyledEdit::ApplyStyle() {
  TStyledEdit::ApplyStyle();
  GetTextEditor()->ApplyStyle();
}

void TkvStyledEdit::FreeStyle() {
  TStyledEdit::FreeStyle();
  GetTextEditor()->FreeStyle();
}

void TkvStyledEdit::RealignContent() {
  TStyledEdit::RealignContent();
  GetTextEditor()->RealignContent();
}

void TkvStyledEdit::ContentPaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect) {
  TStyledEdit::ContentPaint(Sender, Canvas, ARect);
  GetTextEditor()->ContentPaint(Canvas, ShowSelection());
}

void TkvStyledEdit::PMInit() {
  TStyledEdit::PMInit();
  GetTextEditor()->PMInit();
}

void TkvStyledEdit::MMPromptTextChanged() {
  TStyledEdit::MMPromptTextChanged();
  GetTextEditor()->MMPromptTextChanged();
}

void TkvStyledEdit::MMTextChanged() {
  TStyledEdit::MMTextChanged();
  GetTextEditor()->MMTextChanged();
}
