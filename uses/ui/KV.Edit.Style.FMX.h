// TkvStyledEdit: the styled presentation of TkvEdit ("kvEdit-Style"), the class library's
// styled edit with the kit's text editor (TkvTextEditor: prompt control, selected-text
// colour, undefined value). Triggers it raises speak for the edit, so that the style's
// selectors read the edit's states (IsEdit, IsFocused).
//
// Main thread only.
#pragma once

#include "FMX.Edit.Style.h"
#include "KV.Text.TextEditor.FMX.h"

class TkvStyledEdit : public TStyledEdit {
 public:
  explicit TkvStyledEdit(TComponent* AOwner) : TStyledEdit(AOwner) {}
  ~TkvStyledEdit() override = default;

  TkvTextEditor* GetTextEditor() { return static_cast<TkvTextEditor*>(Editor()); }
  void StartTriggerAnimation(TFmxObject* AInstance, const String& ATrigger) override;
  void ApplyTriggerEffect(TFmxObject* AInstance, const String& ATrigger) override;

 protected:
  std::unique_ptr<TTextEditor> CreateEditor() override;
  void ApplyStyle() override;
  void FreeStyle() override;
  void RealignContent() override;
  void ContentPaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect) override;
  void PMInit() override;
  void MMPromptTextChanged() override;
  void MMTextChanged() override;
};
