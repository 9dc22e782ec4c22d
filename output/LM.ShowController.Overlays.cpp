// What the show controller paints over the slides: the text caret and the drop caret, the
// rubber band of a mouse selection, the close-live icon, and the tiles element painters draw
// behind transparent content.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "KV.Bitmap.h"
#include "KV.Checkerboard.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "System.Clock.h"

namespace {

// The caret shows for the first half of each period, counted from the last restart.
constexpr uint32_t CaretBlinkPeriod = 1060;
constexpr uint32_t CaretBlinkVisible = 530;

std::atomic<bool>& ApplicationActiveFlag() {
  static std::atomic<bool> Flag{false};
  return Flag;
}

// A tile texture of the context, made once into Field.
Ref<IkvTexture> TileTexture(Ref<IkvTexture>& Field, TkvPresentationsRendererBase* Renderer, int32_t CellSize,
                            TAlphaColor Color1, TAlphaColor Color2) {
  if (Field) return Field;
  if (!Renderer || !Renderer->FContext) return nullptr;
  const std::unique_ptr<TkvBitmap> Tile = CreateCheckerboardBitmap(CellSize, Color1, Color2);
  if (Tile) Field = Renderer->FContext->CreateTexture(Tile.get(), {rtTexture}, nullptr);
  return Field;
}

}  // namespace

void TkvShowController::SetApplicationActive(bool Value) noexcept { ApplicationActiveFlag().store(Value); }

bool TkvShowController::ApplicationActive() noexcept { return ApplicationActiveFlag().load(); }

// ---------------------------------------------------------------------------
// Carets
// ---------------------------------------------------------------------------

void TkvShowController::PaintCaret() {
  TkvSlideElement* E = FCaretElement;
  if (!FRenderer || !E) return;
  TkvVectorRectF Caret;
  if (!E->GetCaretDims(false, Caret, false)) return;
  // Unsigned 32-bit milliseconds, so the phase survives the tick count's wrap.
  const uint32_t Phase = (ClockTicks() - FCaretInterval.load()) % CaretBlinkPeriod;
  if (!ApplicationActive() || Phase >= CaretBlinkVisible || !E->HasText()) return;
  TkvElementPainter* F = E->ForegroundPainter();
  PaintCaretFrame(Caret, F ? F->Rotation() : 0, E->ScreenDims(), F && F->IsPaintFlipped());
}

void TkvShowController::PaintDragCaret() {
  TkvSlideElement* E = FDragCaretElement;
  if (!FRenderer || !E) return;
  TkvVectorRectF Caret;
  if (!E->GetCaretDims(true, Caret, false) || !E->HasText()) return;
  TkvElementPainter* F = E->ForegroundPainter();
  PaintCaretFrame(Caret, F ? F->Rotation() : 0, E->ScreenDims(), F && F->IsPaintFlipped());
}

void TkvShowController::PaintCaretFrame(const TkvVectorRectF& CaretRect, int32_t Rotation,
                                        const TkvVectorRectF& RotationRect, bool Flipped) {
  PaintSelectionFrame(CaretRect, FWindowScale * 2.0f, Rotation, RotationRect, true, Flipped);
}

// ---------------------------------------------------------------------------
// Rubber band
// ---------------------------------------------------------------------------

void TkvShowController::PaintRubberBand() {
  const Ref<IkvContext> C = RendererContext();
  if (!C) return;
  const float X1 = std::min(FMouseDownPos.X, FMouseMovePos.X), X2 = std::max(FMouseDownPos.X, FMouseMovePos.X);
  const float Y1 = std::min(FMouseDownPos.Y, FMouseMovePos.Y), Y2 = std::max(FMouseDownPos.Y, FMouseMovePos.Y);
  const TkvVectorRectF Band(X1, Y1, X2, Y2);
  if (Band.IsEmpty()) return;
  C->BlendRect(0x2F000000, Band);
  C->BlendRect(0x2FC8D1FF, Band);
  const float Pen = FWindowScale * 2.0f;
  C->PaintFrame(X1, Y1, X2, Y2, 0x3C1884FF, Pen);
  C->PaintFrame(X1, Y1, X2, Y2, 0x3C000000, Pen);
}

// ---------------------------------------------------------------------------
// Close-live icon
// ---------------------------------------------------------------------------

void TkvShowController::PaintCloseLiveIcon() {
  if (!FIsCloseIconShowing.load()) return;
  const Ref<IkvContext> C = RendererContext();
  if (!C) return;
  const Ref<IkvTexture> Icon = CloseLiveIconTexture();
  if (!Icon) return;
  C->ResetWorldMatrix();
  C->ResetStates();
  C->SetRenderState(rsSrcBlend, rsvBlendSrcAlpha);
  C->SetRenderState(rsDstBlend, rsvBlendInvSrcAlpha);
  // The stage's codes as the context's texture-stage filter reads them: the texture's colour
  // scaled by the factor, so the icon shows at half strength.
  C->SetTextureStageState(tssColorOp, 2);
  C->SetTextureStageState(tssColorArg1, 16);
  C->SetTextureStageState(tssColorArg2, 8);
  C->SetTFactorColor(0x80FFFFFF);
  const TkvVectorRectF Place = CloseLiveIconRect();
  C->RenderTexture(Icon, C->GetDims()->ScreenToWorldPaint(Place), tsampv_Linear);
  // The slide painting of the next frame starts from plain states.
  C->ResetStates();
  C->ResetWorldMatrix();
  std::lock_guard L(FCloseIconRectLock);
  FCloseIconRectShown = Place;
}

void TkvShowController::SetIsCloseIconShowing(bool Value) {
  if (FIsCloseIconShowing.exchange(Value) == Value) return;
  Invalidate();
}

bool TkvShowController::IsMouseOverLiveCloseIcon(const TPointF& Pt) {
  if (!FIsCloseIconShowing.load()) return false;
  const float X = Pt.X * FWindowScale, Y = Pt.Y * FWindowScale;
  std::lock_guard L(FCloseIconRectLock);
  const TkvVectorRectF& R = FCloseIconRectShown;
  return !R.IsEmpty() && X >= R.Left && X < R.GetRight() && Y >= R.Top && Y < R.GetBottom();
}

// ---------------------------------------------------------------------------
// Tiles
// ---------------------------------------------------------------------------

Ref<IkvTexture> TkvShowController::GetCheckerBoardTexture() {
  return TileTexture(FCheckerBoardTexture, FRenderer, 16, 0xFF141414, 0xFF000000);
}

Ref<IkvTexture> TkvShowController::GetSelectionTexture() {
  return TileTexture(FSelectionTexture, FRenderer, 2, 0x50FFFFFF, 0x50000000);
}
