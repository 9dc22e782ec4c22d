// The text layout of the Qt canvas; runs on Qt 6's QTextLayout. Each paragraph is one
// QTextLayout in the layout's font (its size in canvas units, unhinted, design metrics),
// its lines broken at word boundaries (a word wider than the room between grapheme
// clusters) and stacked from the top one font line apart (ascent, descent and line gap),
// placed across by the alignment, as the default layout places them. A paragraph's
// direction follows its first strong character unless RightToLeft is set.
//
// Trimming cuts a line that does not fit after a grapheme cluster (Character) or before
// a word (Word, a cluster when no word fits) and ends it in an ellipsis; lines below
// MaxSize.Y are dropped and the last one shown ends in an ellipsis that stands for the
// hidden rest. Positions inside the ellipsis hit the cut (its left half) or the end of the
// hidden text (its right half).
//
// On a TCanvasQt in a scene, RenderLayout paints the lines with the canvas's painter; on
// any other canvas it fills the glyph outlines (ConvertToPath) as a path. Text needs the
// Qt application (its font database) to exist.
#pragma once

#include "FMX.TextLayout.h"

class TTextLayoutQt : public TTextLayout {
 public:
  explicit TTextLayoutQt(TCanvas* ACanvas = nullptr);
  ~TTextLayoutQt() override;

  // The layout class record ("TTextLayoutQt").
  static TTextLayoutClass LayoutClassRec();

 protected:
  void DoRenderLayout() override;
  void DoDrawLayout(TCanvas* ACanvas) override;
  void DoConvertToPath(TPathData& APath) override;
  TRectF DoGetTextRect() override;
  int32_t DoPositionAtPoint(const TPointF& APoint) override;
  TRegion DoRegionForRange(const TTextRange& ARange) override;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// Makes TTextLayoutQt the text layout of TCanvasQt canvases (RegisterCanvasQt calls it).
void RegisterTextLayoutQt();
