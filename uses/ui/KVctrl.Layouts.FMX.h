// TkvStyledLayout: the program's general container. A styled control, so that it can show
// a style such as "kv.window.bk2.style" behind its children, that
//   - sizes itself to its content with AutoSize (off after creation): each realignment
//     takes the size CalcContentSize gives, in the dimensions its own alignment leaves
//     free (a Client-aligned layout keeps its size);
//   - lets its parent take the focus (CanParentFocus) and lets clicks through (HitTest
//     off, unless a form stream turns it on);
//   - draws the drag highlight frame while something is dragged over it, unless
//     OnDrawDragHighlight sets Handled;
//   - fires OnPrepareForPaint before each paint;
//   - at design time, draws a grey border ($A0909090) when it is not locked.
// Its styled children are searched for style parts (SearchInto). The class is registered
// with the class registry by RegisterKVLayoutsClasses, so that streams can create it.
//
// Main thread only.
#pragma once

#include <functional>

#include "FMX.Controls.h"

using TOnDrawDragHighlightEvent = std::function<void(TObject* Sender, const TRectF& aLocalRect, bool& Handled)>;

class TkvStyledLayout : public TStyledControl {
 public:
  explicit TkvStyledLayout(TComponent* AOwner);

  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  // Realigns (and so sizes) the layout when AutoSize is on.
  void AutoSizeRealign();

  bool SearchInto() const override { return true; }
  void PrepareForPaint() override;

  TOnDrawDragHighlightEvent OnDrawDragHighlight;
  TNotifyEvent OnPrepareForPaint;

 protected:
  void DrawDragHighlight() override;
  void Paint() override;
  void DoRealign() override;

 private:
  bool FAutoSize = false;
  bool FLastAutoSize = false;
  bool FDisableAutoSize = false;
};

// Registers TkvStyledLayout with the class registry and publishes its properties, once.
void RegisterKVLayoutsClasses();
