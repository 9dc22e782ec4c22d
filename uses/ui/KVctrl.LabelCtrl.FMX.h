// TkvLabel: the caption control of the program's forms and frames, the class library's
// TLabel with three differences: it sizes itself to its text (AutoSize on) and is no tab
// stop after creation, it wears "kv.label.style" (StyleLookup is stored only when it
// differs), and an auto-sized label that has not been measured yet still gets painted.
//
// NeedFitSize is the label's pending fit to its text: set whenever the text, the text
// settings or AutoSize change and again after FreeStyle (when AutoSize is on, so the next
// style measures it anew); cleared once the label has fitted itself, which needs its
// style's text object (the first PrepareForPaint applies the style). While NeedFitSize and
// AutoSize are set and the label has no width or no height, its update rectangle is the
// 1 x 1 square at its origin, so that the scene paints (and thereby measures) it although
// it has no size yet.
//
// Main thread only.
#pragma once

#include "FMX.StdCtrls.h"

class TkvLabel : public TLabel {
 public:
  explicit TkvLabel(TComponent* AOwner);

  bool NeedFitSize() const { return FNeedFitSize; }
  void SetNeedFitSize(bool Value);
  // The first PrepareForPaint has run.
  bool PreparedForPaint() const { return FPreparedForPaint; }
  bool StyleLookupStored() const { return StyleLookup() != GetDefaultStyleLookupName(); }

  String GetDefaultStyleLookupName() const override { return u"kv.label.style"; }
  void PrepareForPaint() override;

 protected:
  void FreeStyle() override;
  void DoTextChanged() override;
  void DoTextSettingsChanged() override;
  void AdjustSize() override;
  TRectF DoGetUpdateRect() const override;

 private:
  bool FPreparedForPaint = false;
  bool FNeedFitSize = true;
};

// Registers TkvLabel with the class registry and publishes its properties, once.
void RegisterKVLabelCtrlClasses();
