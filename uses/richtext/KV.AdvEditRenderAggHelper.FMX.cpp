/*
 * Sizes a bitmap from the formatter's selection bounds and draws the selected text into it through
 * the caller's own renderer. The passes need that renderer's hide-selection flag on and, without
 * UseScale, its scale at 1, so both are changed for the call. A local guard holds the old values
 * and puts them back on return or on an exception.
 */
#include "KV.AdvEditRenderAggHelper.FMX.h"

#include "System.Math.h"
#include "System.SysUtils.h"

std::unique_ptr<TBitmap> RenderSelectionToBitmap(TaeRenderAgg& Renderer, TaeTextFormatterWin& Formatter, bool Flip,
                                                 bool UseScale, TRectF& Bounds) {
  TRectF R = Formatter.GetSelectedItemsBoundsForRenderer();
  if (R.IsEmpty()) return nullptr;
  R.Inflate(10, 10);
  Bounds = TRectF(float(Round(R.Left)), float(Round(R.Top)), float(Round(R.Right)), float(Round(R.Bottom)));
  if (UseScale) {
    const float S = float(Renderer.Scale());
    R = TRectF(R.Left * S, R.Top * S, R.Right * S, R.Bottom * S);
  }
  // A scaled box from 20 to 120 across gives a bitmap 100 wide and an origin of -20, which moves
  // its left edge to column 0.
  const TRect Px(int32_t(Round(R.Left)), int32_t(Round(R.Top)), int32_t(Round(R.Right)), int32_t(Round(R.Bottom)));
  auto Bitmap = std::make_unique<TBitmap>(std::max(Px.Width(), 1), std::max(Px.Height(), 1));
  const TPointF Origin(-float(Px.Left), -float(Px.Top));
  const bool SavedHide = Renderer.HideSelection();
  const double SavedScale = Renderer.Scale();
  struct TRestore {
    TaeRenderAgg& R;
    bool Hide;
    double Scale;
    ~TRestore() {
      R.SetHideSelection(Hide);
      R.SetScale(Scale);
    }
  } Restore{Renderer, SavedHide, SavedScale};
  Renderer.SetHideSelection(true);
  if (!UseScale) Renderer.SetScale(1);
  TBitmapMapping Mapping;
  if (!Mapping.Map(*Bitmap, TMapAccess::Write)) throw Exception(u"Unable to map destination bitmap memory.");
  TkvBitmapData View = TkvBitmapData::Create(Mapping.Data());
  if (Flip) View.Flip();
  for (int Pass = 0; Pass < 3; ++Pass) Renderer.Render(View, Formatter, Origin, false, 0, Pass == 0, true, false);
  return Bitmap;
}
