/*
 * Gives show controllers their common base: a re-entrant lock that defers to a master, render
 * states that hold slides, a guarded renderer link and outline drawing through AGG. Slides are
 * held and let go through a process-wide method table, which must be registered before a state
 * takes its first slide. For an outline, CreateOutlineSurface rasterises a bitmap,
 * CreateOutlineTexture turns it into a texture of the renderer's context, and PaintSelectionFrame
 * draws that texture twice in different tints. RendererContext reads the renderer link under the
 * link's own mutex, not under the controller lock. LockTwo serves callers that need two locks at
 * once and must not wait for one while holding the other.
 */
#include "LM.ShowControllerBase.h"

#include <agg_bounding_rect.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rounded_rect.h>
#include <agg_scanline_u.h>
#include <agg_trans_affine.h>

#include <cassert>
#include <cmath>
#include <mutex>
#include <thread>

#include "KV.AdvEditRenderBitmapCache.h"
#include "System.Math.h"

namespace {

// The slide methods the presentation classes registered; guarded by SlideMethodsLock.
std::mutex& SlideMethodsLock() {
  // A function-local static is built on the first call, so registration may run during static
  // initialisation of another unit without depending on initialisation order.
  static std::mutex M;
  return M;
}

TkvRenderStateSlideMethods& SlideMethods() {
  static TkvRenderStateSlideMethods Methods;
  return Methods;
}

// Answers a copy, so the callers run Hold, LetGo and PresentationOf after SlideMethodsLock is
// released; those methods may then take other locks without nesting them inside this one.
TkvRenderStateSlideMethods CurrentSlideMethods() {
  std::lock_guard L(SlideMethodsLock());
  TkvRenderStateSlideMethods M = SlideMethods();
  // A table with even one empty entry counts as unregistered, so callers can use all three
  // pointers without testing them.
  if (!M.Hold || !M.LetGo || !M.PresentationOf)
    throw EInvalidOperation(u"A render state cannot hold a slide before the presentation classes registered");
  return M;
}

// Numbers are handed out once and not given back when a controller goes. fetch_add answers the
// earlier value, hence the + 1 in the constructor: 0 becomes index 1.
std::atomic<int32_t>& ControllerCounter() {
  static std::atomic<int32_t> Counter{0};
  return Counter;
}

std::atomic<float>& AudioIconRatioValue() {
  static std::atomic<float> Ratio{1.0f};
  return Ratio;
}

// The one lock under which LockTwo tries its pairs, for every kind of object it takes.
std::mutex& PairLock() {
  static std::mutex M;
  return M;
}

// The largest outline surface made: the largest texture every output takes.
constexpr double OutlineSurfaceLimit = 8192;
// Frames wider or higher than this are not drawn.
constexpr double SelectionFrameLimit = 8000;
constexpr double OutlineCornerRadius = 2.0;

struct TRectD {
  double Left = 0, Top = 0, Width = 0, Height = 0;
  double CentreX() const { return Left + Width / 2; }
  double CentreY() const { return Top + Height / 2; }
};

// Moves every side outwards by DX or DY, or inwards when they are negative, and keeps the centre.
// For example {0, 0, 108, 58} with -4, -4 gives {4, 4, 100, 50}.
TRectD Inflated(const TRectD& R, double DX, double DY) {
  return {R.Left - DX, R.Top - DY, R.Width + 2 * DX, R.Height + 2 * DY};
}

// The extent of R turned by Degrees about its centre. Quarter turns are exact, so that a
// turned surface keeps its whole-pixel size.
void TurnedExtent(double Width, double Height, int32_t Degrees, double& OutWidth, double& OutHeight) {
  // The remainder of a negative number is negative in C++, so 360 is added before the second one:
  // -90 becomes 270 and swaps the sides like any other odd quarter turn.
  const int32_t Quarter = ((Degrees % 360) + 360) % 360;
  if (Quarter % 90 == 0) {
    const bool Swap = Quarter == 90 || Quarter == 270;
    OutWidth = Swap ? Height : Width;
    OutHeight = Swap ? Width : Height;
    return;
  }
  // The box around the turned rectangle: 100 x 50 at 30 degrees gives 100 x 0.866 + 50 x 0.5 =
  // 111.6 wide and 100 x 0.5 + 50 x 0.866 = 93.3 high.
  const double A = Degrees * 3.14159265358979323846 / 180.0;
  const double C = std::fabs(std::cos(A)), S = std::fabs(std::sin(A));
  OutWidth = Width * C + Height * S;
  OutHeight = Width * S + Height * C;
}

agg::rgba8 PremultipliedAgg(TAlphaColor Color) {
  // The colour is laid out as 0xAARRGGBB, while rgba8 takes red, green, blue, alpha. The
  // premultiplied form is what pixfmt_bgra32_pre blends; a straight colour would come out too
  // bright wherever alpha is below 255.
  agg::rgba8 C(uint8_t(Color >> 16), uint8_t(Color >> 8), uint8_t(Color), uint8_t(Color >> 24));
  C.premultiply();
  return C;
}

agg::line_join_e AggJoin(TkvElementBorderJoin Join) {
  switch (Join) {
    case ebjRound: return agg::round_join;
    case ebjBevel: return agg::bevel_join;
    case ebjMitter:
    default:
      // Mitre corners, rounded where the mitre would pass its limit.
      return agg::miter_join_round;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvShowControllerRenderState
// ---------------------------------------------------------------------------

TkvShowControllerRenderState::~TkvShowControllerRenderState() {
  // A destructor must not throw: without registered methods no slide can have been stored.
  if (FSlide) Clear();
}

// Holding the new slide before letting the old one go matters when both belong to one
// presentation: its delete lock never drops to zero in between. If the method table is missing,
// the exception leaves FSlide as it was.
void TkvShowControllerRenderState::SetSlide(TkvSlide* Value) {
  if (Value == FSlide) return;
  const TkvRenderStateSlideMethods M = CurrentSlideMethods();
  if (Value) M.Hold(Value);
  if (FSlide) M.LetGo(FSlide);
  FSlide = Value;
}

void TkvShowControllerRenderState::Assign(const TkvShowControllerRenderState& Src) {
  State = Src.State;
  PresState = Src.PresState;
  ClearScreen = Src.ClearScreen;
  ClearScreenActive = Src.ClearScreenActive;
  // SetSlide takes a hold of its own, so source and copy each let the slide go independently.
  // Assigning a state to itself changes nothing.
  SetSlide(Src.FSlide);
}

void TkvShowControllerRenderState::Clear() {
  State = lsNone;
  PresState = lsNone;
  // With no slide stored, SetSlide returns before it looks up the method table, so clearing an
  // empty state works without registration.
  SetSlide(nullptr);
}

TkvRenderStateSlideMethods TkvShowControllerRenderState::RegisterSlideMethods(
    const TkvRenderStateSlideMethods& Methods) noexcept {
  std::lock_guard L(SlideMethodsLock());
  // Reading the old table and writing the new one under a single hold of the lock makes this an
  // exchange: no other registration can slip in between and get lost.
  const TkvRenderStateSlideMethods Previous = SlideMethods();
  SlideMethods() = Methods;
  return Previous;
}

TkvPresentation* TkvShowControllerRenderState::PresentationOfSlide(TkvSlide* Slide) {
  // Nil is answered before the table is looked up, so CurrentPresentation does not throw on a
  // controller without a slide, even before registration.
  if (!Slide) return nullptr;
  return CurrentSlideMethods().PresentationOf(Slide);
}

// ---------------------------------------------------------------------------
// TkvShowControllerBase
// ---------------------------------------------------------------------------

TkvShowControllerBase::TkvShowControllerBase()
    : FOutputAspect(SimpleRoundTo(64.0 / 48.0, -4)),
      FIndex(ControllerCounter().fetch_add(1) + 1),
      FDPIHelper(MakeRef<TkvDPIHelper>()),
      FLock(MakeRef<TkvCriticalSection>()),
      FResourceDataList(new TkvShowResourceDataList(this)) {
  FTextRenderCache = SharedTextRenderCache();
  // The accessors dereference the states without a test (CurrentSlide does, for one), so all of
  // them exist from here until the destructor.
  FCurrentState = std::make_unique<TkvShowControllerRenderState>();
  FActiveState = std::make_unique<TkvShowControllerRenderState>();
  FPrepareState = std::make_unique<TkvShowControllerRenderState>();
  FDelayedState = std::make_unique<TkvShowControllerRenderState>();
  FPaintState = std::make_unique<TkvShowControllerRenderState>();
  FPausedState = std::make_unique<TkvShowControllerRenderState>();
  FLastActiveState = std::make_unique<TkvShowControllerRenderState>();
  FBookMarkState = std::make_unique<TkvShowControllerRenderState>();
}

TkvShowControllerBase::~TkvShowControllerBase() {
  assert(!FThreadPrepareSlide && "the prepare thread outlives its controller's subsystem");
  FThreadPrepareSlide.reset();
  // Freed by hand rather than left to member destruction: FLock and FResourceDataList are declared
  // after the states and would be destroyed before them, yet letting a slide go may still need the
  // controller intact.
  FCurrentState.reset();
  FActiveState.reset();
  FPrepareState.reset();
  FDelayedState.reset();
  FPaintState.reset();
  FPausedState.reset();
  FLastActiveState.reset();
  FBookMarkState.reset();
  // The list is reference counted and can outlive the controller. A child that took its parent's
  // list finds the parent here and leaves the link alone.
  if (FResourceDataList->ShowController() == this) FResourceDataList->ClearShowController();
}

void TkvShowControllerBase::TakeResourceDataList(TkvShowControllerBase* Parent) {
  // Comparing the lists also covers a Parent that is this controller itself, and a second call
  // with the same parent.
  if (Parent == nullptr || Parent->FResourceDataList == FResourceDataList) return;
  // The old list is detached before the reference is replaced, because afterwards this controller
  // can no longer reach it, while data objects may still hold it.
  if (FResourceDataList->ShowController() == this) FResourceDataList->ClearShowController();
  FResourceDataList = Parent->FResourceDataList;
}

TaeRenderBitmapCache* TkvShowControllerBase::SharedTextRenderCache() {
  static TaeRenderBitmapCache Cache;
  return &Cache;
}

void TkvShowControllerBase::Lock() {
  // The master is looked up anew on each call, so FMasterShowController must not change between a
  // Lock and its UnLock; otherwise the two would act on different locks.
  if (FMasterShowController) {
    FMasterShowController->Lock();
    return;
  }
  FLock->Enter();
  // Counted after entering and uncounted before leaving, so the depth changes only while the lock
  // is held. Relaxed order is enough because the counter publishes no other data.
  FLockDepth.fetch_add(1, std::memory_order_relaxed);
}

void TkvShowControllerBase::UnLock() {
  if (FMasterShowController) {
    FMasterShowController->UnLock();
    return;
  }
  // fetch_sub answers the depth before the decrement, so the outermost UnLock sees 1 and an
  // unmatched one sees 0 or less.
  [[maybe_unused]] const int32_t Depth = FLockDepth.fetch_sub(1, std::memory_order_relaxed);
  assert(Depth > 0 && "UnLock without Lock");
  FLock->Leave();
}

bool TkvShowControllerBase::TryLock() {
  if (FMasterShowController) return FMasterShowController->TryLock();
  if (!FLock->TryEnter()) return false;
  FLockDepth.fetch_add(1, std::memory_order_relaxed);
  return true;
}

TkvPresentation* TkvShowControllerBase::CurrentPresentation() const {
  return TkvShowControllerRenderState::PresentationOfSlide(CurrentSlide());
}

TPointF TkvShowControllerBase::ValToScreen(const TPointF& Value) {
  // Zoom is virtual and read once, so both coordinates are scaled by the same factor.
  const float Z = Zoom();
  return {Value.X * Z, Value.Y * Z};
}

// Works out the geometry in doubles, then either measures or rasterises it. Traced for a 100 x 50
// Rect at (10, 20), Padding 4, LineWidth 2, no rotation: SizeOut is 4 + 8 + 2 = 14, Outer is 108 x
// 58, Inner is {4, 4, 100, 50}, the path is {5, 5, 98, 48}, and Rect leaves as {6, 16, 108, 58}.
std::unique_ptr<TBitmapSurface> TkvShowControllerBase::CreateOutlineSurface(TkvVectorRectF* Rect, TAlphaColor LineColor,
                                                                            TAlphaColor FillColor, float LineWidth,
                                                                            TkvElementBorderJoin Join, int32_t Padding,
                                                                            int32_t Rotation, float* SizeOut,
                                                                            bool MeasureOnly, TPointF* OffsetOut) {
  // Outlines come from element geometry read from packages: nothing finite, no surface.
  if (!std::isfinite(LineWidth)) return nullptr;
  if (Rect && !(std::isfinite(Rect->Left) && std::isfinite(Rect->Top) && std::isfinite(Rect->Width) &&
                std::isfinite(Rect->Height)))
    return nullptr;
  const double M = std::max(std::ceil(double(LineWidth)), 4.0);
  const double P = Padding;
  if (SizeOut) *SizeOut = float(M + 2 * P + 2);

  // The outer rectangle at the origin and the inner one it pads.
  TRectD Outer;
  if (Rect && Rect->Width != 0 && Rect->Height != 0) {
    Outer = {0, 0, std::fabs(double(Rect->Width)) + 2 * P, std::fabs(double(Rect->Height)) + 2 * P};
  } else {
    // The stand-alone square: with Padding 4 and a line of up to 4, Side is 12 + 16 + 6 = 34,
    // which leaves an inner square of 26.
    const double Side = 3 * M + 4 * P + 6;
    Outer = {0, 0, Side, Side};
  }
  TRectD Inner = Inflated(Outer, -P, -P);
  if (Rotation != 0) {
    // The surface grows to the turned rectangle; the inner one stays centred in it.
    double W = 0, H = 0;
    TurnedExtent(Outer.Width, Outer.Height, Rotation, W, H);
    // Shifting by half the growth keeps both centres together. At 90 degrees 108 x 58 becomes 58 x
    // 108, and Inner moves from (4, 4) to (-21, 29); its centre (29, 54) is that of the new
    // surface.
    Inner.Left += (W - Outer.Width) / 2;
    Inner.Top += (H - Outer.Height) / 2;
    Outer.Width = W;
    Outer.Height = H;
  }

  // The path: the inner rectangle less half the line width, so that the stroke stays inside,
  // turned back about its centre.
  agg::trans_affine Turn;
  if (Rotation != 0) {
    // AGG applies the factors in the order they are appended: centre to the origin, turn, and
    // back. Without the two shifts the path would swing about the surface's top-left corner.
    Turn *= agg::trans_affine_translation(-Inner.CentreX(), -Inner.CentreY());
    Turn *= agg::trans_affine_rotation(agg::deg2rad(360.0 - Rotation));
    Turn *= agg::trans_affine_translation(Inner.CentreX(), Inner.CentreY());
  }
  const TRectD PathRect = Inflated(Inner, -LineWidth / 2.0, -LineWidth / 2.0);
  agg::path_storage Path;
  if (LineWidth > 0 && Join == ebjRound) {
    agg::rounded_rect Rounded(PathRect.Left, PathRect.Top, PathRect.Left + PathRect.Width,
                              PathRect.Top + PathRect.Height, OutlineCornerRadius);
    // Shrinks the radius when the rectangle is too small for two corners on a side: at a width of
    // 3 the radii 2 + 2 are scaled by 3/4 to 1.5 each. concat_path then copies the vertices, so
    // Path does not depend on the local Rounded.
    Rounded.normalize_radius();
    Path.concat_path(Rounded);
  } else {
    Path.move_to(PathRect.Left, PathRect.Top);
    Path.line_to(PathRect.Left + PathRect.Width, PathRect.Top);
    Path.line_to(PathRect.Left + PathRect.Width, PathRect.Top + PathRect.Height);
    Path.line_to(PathRect.Left, PathRect.Top + PathRect.Height);
    Path.close_polygon();
  }
  agg::conv_stroke<agg::path_storage> Stroke(Path);
  Stroke.width(LineWidth);
  Stroke.line_join(AggJoin(Join));
  // The converters keep references and produce their vertices only when read, so Path, Stroke and
  // Turn must stay alive and unchanged until the last measuring or add_path call.
  agg::conv_transform<agg::path_storage> Filled(Path, Turn);
  agg::conv_transform<agg::conv_stroke<agg::path_storage>> Stroked(Stroke, Turn);

  // Runs only on the measuring and the successful drawing path. A surface refused for its size
  // leaves Rect untouched, although SizeOut has been written by then.
  const auto PlaceRect = [&] {
    if (!Rect) return;
    const float L = Rect->Left - float(P), T = Rect->Top - float(P);
    Rect->Left = L;
    Rect->Top = T;
    Rect->Width = float(Outer.Width);
    Rect->Height = float(Outer.Height);
  };

  if (MeasureOnly) {
    if (OffsetOut) {
      double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
      agg::bounding_rect_single(Stroked, 0, &X1, &Y1, &X2, &Y2);
      double W = 0, H = 0;
      // The offset tells how far the real stroke falls short of its turned box. Upright mitred
      // corners give 0. Rounded ones at 45 degrees with a line of 2 have an outer radius of 2 + 1
      // = 3 and lose about 3 x 0.414 at each end, so some 2.5 per axis.
      TurnedExtent(PathRect.Width + LineWidth, PathRect.Height + LineWidth, Rotation, W, H);
      *OffsetOut = TPointF(float(W - (X2 - X1)), float(H - (Y2 - Y1)));
    }
    PlaceRect();
    return nullptr;
  }

  // A hair's excess from the trigonometry does not make a pixel more.
  const double SurfaceW = std::ceil(Outer.Width - 1e-9), SurfaceH = std::ceil(Outer.Height - 1e-9);
  // Tested while the sizes are still doubles, since converting a huge value to int32_t would be
  // undefined.
  if (SurfaceW < 1 || SurfaceH < 1 || SurfaceW > OutlineSurfaceLimit || SurfaceH > OutlineSurfaceLimit) return nullptr;
  auto Surface = std::make_unique<TBitmapSurface>(int32_t(SurfaceW), int32_t(SurfaceH));
  // Starts fully transparent, so the padding and the antialiased edges keep their partial alpha.
  Surface->Clear(0);
  agg::rendering_buffer Buffer(Surface->Bits(), unsigned(Surface->Width()), unsigned(Surface->Height()),
                               Surface->Pitch());
  agg::pixfmt_bgra32_pre PixFmt(Buffer);
  agg::renderer_base<agg::pixfmt_bgra32_pre> Base(PixFmt);
  agg::rasterizer_scanline_aa<> Rasterizer;
  agg::scanline_u8 Scanline;
  if ((FillColor >> 24) != 0) {
    Rasterizer.add_path(Filled);
    agg::render_scanlines_aa_solid(Rasterizer, Scanline, Base, PremultipliedAgg(FillColor));
  }
  // Drawn after the fill, which reaches to the middle of the line: the inner half of the stroke
  // has to lie on top of it.
  if (LineWidth > 0 && (LineColor >> 24) != 0) {
    Rasterizer.reset();
    Rasterizer.add_path(Stroked);
    agg::render_scanlines_aa_solid(Rasterizer, Scanline, Base, PremultipliedAgg(LineColor));
  }
  PlaceRect();
  return Surface;
}

void TkvShowControllerBase::UnbindPresentationList(TkvPresentationList* List) {
  Lock();
  // Compared first, so a list that goes late cannot cut the link to another list stored since.
  if (FPresentationList == List) FPresentationList = nullptr;
  UnLock();
}

Ref<IkvContext> TkvShowControllerBase::RendererContext() const {
  std::lock_guard<std::mutex> L(FRendererLinkLock);
  TkvPresentationsRendererBase* R = FRenderer.load();
  // The hook runs with FRendererLinkLock held. That mutex is not recursive, so a hook at this
  // point must not call RendererContext or SetRendererLink on the same thread.
  if (R && FHasLinkHook.load()) RunLinkHook(rlpRead);
  // The counted reference is built before L is released, so the context stays alive for the caller
  // even if the renderer is unlinked right afterwards.
  return R ? R->FContext : nullptr;
}

void TkvShowControllerBase::SetRendererLink(TkvPresentationsRendererBase* Value) {
  // Both hook calls here lie outside the link's lock, so a hook at these points may call
  // RendererContext itself.
  if (FHasLinkHook.load()) RunLinkHook(rlpChanging);
  {
    std::lock_guard<std::mutex> L(FRendererLinkLock);
    FRenderer.store(Value);
  }
  if (FHasLinkHook.load()) RunLinkHook(rlpChanged);
}

void TkvShowControllerBase::SetRendererLinkHook(std::function<void(TRendererLinkPoint)> Value) {
  std::lock_guard<std::mutex> L(FLinkHookLock);
  // The flag lets the usual case, no hook, pass with one atomic read instead of a lock and a copy
  // of the function.
  FHasLinkHook.store(bool(Value));
  FLinkHook = std::move(Value);
}

void TkvShowControllerBase::RunLinkHook(TRendererLinkPoint Point) const {
  // Copied under the lock and called after it is released, so a hook may replace or remove itself.
  // It can also have been removed since the caller read the flag, hence the test before the call.
  std::function<void(TRendererLinkPoint)> Hook;
  {
    std::lock_guard<std::mutex> L(FLinkHookLock);
    Hook = FLinkHook;
  }
  if (Hook) Hook(Point);
}

void TkvShowControllerBase::CreateOutlineTexture(Ref<IkvTexture>& Texture, TkvVectorRectF* Rect, TAlphaColor LineColor,
                                                 TAlphaColor FillColor, float LineWidth, TkvElementBorderJoin Join,
                                                 int32_t Padding, int32_t Rotation, float* SizeOut, bool MeasureOnly,
                                                 TPointF* OffsetOut) {
  // Emptied first, so every early return leaves the caller without a stale texture. Rect and
  // SizeOut are filled in even when there is no context, because the surface is made before the
  // context is asked for.
  Texture = nullptr;
  const std::unique_ptr<TBitmapSurface> Surface = CreateOutlineSurface(
      Rect, LineColor, FillColor, LineWidth, Join, Padding, Rotation, SizeOut, MeasureOnly, OffsetOut);
  const Ref<IkvContext> C = RendererContext();
  if (!Surface || !C) return;
  Texture = C->CreateTexture(Surface.get(), {rtTexture}, nullptr);
}

void TkvShowControllerBase::PaintSelectionFrame(const TkvVectorRectF& Rect, float LineWidth, int32_t Rotation,
                                                const TkvVectorRectF& RotationRect, bool CaretStyle, bool Flipped) {
  // Checked ahead of the surface's own limit: 8000 plus the padding of 4 on both sides is 8008,
  // still under 8192.
  if (std::ceil(double(Rect.Width)) > SelectionFrameLimit || std::ceil(double(Rect.Height)) > SelectionFrameLimit)
    return;
  // A copy, because making the texture moves it out to the padded place where the texture has to
  // be drawn.
  TkvVectorRectF R = Rect;
  Ref<IkvTexture> Texture;
  // White, so that multiplying by a tint yields exactly the tint. It is made without rotation,
  // since the drawing calls below do the turning.
  CreateOutlineTexture(Texture, &R, 0xFFFFFFFF, 0, LineWidth, ebjMitter, 4, 0, nullptr, false, nullptr);
  if (!Texture) return;
  if (CaretStyle) {
    DrawTintedTexture(R, Texture, 0xFFBBBBBB, true, Rotation, RotationRect, Flipped);
    R.Left += 0.5f;
    R.Top += 0.5f;
    DrawTintedTexture(R, Texture, 0x1F000000, true, Rotation, RotationRect, Flipped);
  } else {
    DrawTintedTexture(R, Texture, 0x4FFFFFFF, true, Rotation, RotationRect, Flipped);
    DrawTintedTexture(R, Texture, 0x4F000000, true, Rotation, RotationRect, Flipped);
  }
}

void TkvShowControllerBase::DrawTintedTexture(const TkvVectorRectF& Rect, const Ref<IkvTexture>& Texture,
                                              TAlphaColor Color, bool Filtered, int32_t Rotation,
                                              const TkvVectorRectF& RotationRect, bool Flipped) {
  // The local reference keeps the context alive until PaintTexture returns, even if another thread
  // changes the renderer link meanwhile.
  if (const Ref<IkvContext> C = RendererContext())
    C->PaintTexture(Rect, Texture, Color, Filtered, Rotation, RotationRect, Flipped);
}

namespace {

std::atomic<TkvGaussianBlurCreateMethod>& GaussianBlurCreator() {
  static std::atomic<TkvGaussianBlurCreateMethod> Method{nullptr};
  return Method;
}

}  // namespace

void TkvShowControllerBase::RegisterGaussianBlurCreateMethod(TkvGaussianBlurCreateMethod Method) noexcept {
  // The release store pairs with the acquire load in GaussianBlur, so whatever the registering
  // thread prepared beforehand is visible to the thread that calls the method.
  GaussianBlurCreator().store(Method, std::memory_order_release);
}

namespace {

std::atomic<TkvShowControllerCreateMethod>& ShowControllerCreator() {
  static std::atomic<TkvShowControllerCreateMethod> Method{nullptr};
  return Method;
}

}  // namespace

void TkvShowControllerBase::RegisterDefaultCreateMethod(TkvShowControllerCreateMethod Method) noexcept {
  ShowControllerCreator().store(Method, std::memory_order_release);
}

std::unique_ptr<TkvShowControllerBase> TkvShowControllerBase::CreateShowController() {
  // Loaded once into a local: a registration withdrawn between the test and the call cannot turn
  // the call into one through nil.
  const TkvShowControllerCreateMethod Method = ShowControllerCreator().load(std::memory_order_acquire);
  if (!Method) throw EInvalidOperation(u"No show controller class is registered");
  return Method();
}

Ref<IkvContextFilter> TkvShowControllerBase::GaussianBlur(IkvContext* Context) {
  // A create method that answers nil leaves the field nil, so the next call tries again. Once
  // made, the filter is returned whatever Context is passed, nil included.
  if (!FFilterGaussianBlur && Context != nullptr)
    if (const TkvGaussianBlurCreateMethod Create = GaussianBlurCreator().load(std::memory_order_acquire))
      FFilterGaussianBlur = Create(Context);
  return FFilterGaussianBlur;
}

float TkvShowControllerBase::AudioIconRatio() noexcept { return AudioIconRatioValue().load(); }

void TkvShowControllerBase::SetAudioIconRatio(float Value) noexcept { AudioIconRatioValue().store(Value); }

// ---------------------------------------------------------------------------
// Locking two objects together
// ---------------------------------------------------------------------------

void LockTwo(const std::function<bool()>& TryLock1, const std::function<void()>& UnLock1,
             const std::function<bool()>& TryLock2) {
  // If another thread holds the second lock, each round takes the first, misses the second and
  // gives the first back, so that holder can still obtain the first and finish. The inner block
  // ends before the yield, which keeps other pairs from waiting meanwhile. There is no limit on
  // the rounds: the call returns only with both locks.
  for (;;) {
    {
      std::lock_guard L(PairLock());
      if (TryLock1()) {
        if (TryLock2()) return;
        UnLock1();
      }
    }
    // The holder of the lock we missed needs the processor to give it back.
    std::this_thread::yield();
  }
}

TkvShowControllerPair LockShowControllers(TkvShowControllerBase* First, TkvShowControllerBase* Second) {
  if (First && Second) {
    // With the same controller twice, the second TryLock succeeds because the lock is re-entrant,
    // and the depth rises by 2. The returned pair must be unlocked once, on the same thread.
    LockTwo([First] { return First->TryLock(); }, [First] { First->UnLock(); }, [Second] { return Second->TryLock(); });
  } else if (First) {
    First->Lock();
  } else if (Second) {
    Second->Lock();
  }
  return {First, Second};
}

void UnLockShowControllers(const TkvShowControllerPair& Pair) {
  // Releasing never waits, so the order does not matter here, and the pair lock is not needed.
  if (Pair.First) Pair.First->UnLock();
  if (Pair.Second) Pair.Second->UnLock();
}
