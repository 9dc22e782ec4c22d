// What the show controller paints over the slides and the icons it makes, on a real output
// renderer (GL on llvmpipe, surfaceless EGL) with its real render thread: the caret and its
// blink on a driven clock, the drop caret, the rubber band, the close-live icon and its hit
// test, the tiles, the icon textures made from vector images (librsvg) at the window scale,
// typing into the slide, live-spelling reports and the thumbnail paint's display mode.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "FMX.Codecs.h"
#include "KV.SVGImage.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "RendererTestSupport.h"
#include "System.Clock.h"
#include "TestMediaKind.h"
#include "TestWait.h"

namespace {

using lmrtest::WaitUntil;

class TOverlayController : public lmrtest::TCollectorDrain, public TkvShowController {
 public:
  ~TOverlayController() override { SetRenderer(nullptr); }
  TkvPresentationList* List() const { return PresentationList(); }
  void SetMouseMovePos(const TPointF& Value) { FMouseMovePos = Value; }
  void SetMouseCanDrag(bool Value) { FMouseCanDrag = Value; }
  void SetDragCaretLow(TkvSlideElement* Value) { FDragCaretElement = Value; }
  // Run after each frame's paint, on the render thread under the lock.
  std::function<void()> AfterRender;
  void Render() override {
    TkvShowController::Render();
    if (AfterRender) AfterRender();
  }
};

template <typename F>
auto Under(TkvShowControllerBase& SC, F&& Fn) {
  TkvShowControllerLock L(&SC);
  return Fn();
}

// A document of W x H user units: a white square in a transparent field.
std::unique_ptr<TkvSVGImage> WhiteSquare(int32_t W, int32_t H) {
  auto Image = std::make_unique<TkvSVGImage>();
  TStringList Lines;
  Lines.Add(Format(u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\">", {W, H}));
  Lines.Add(u"<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/></svg>");
  Image->SetSVG(Lines);
  return Image;
}

std::unique_ptr<TkvSVGImage> Unparsable() {
  auto Image = std::make_unique<TkvSVGImage>();
  TStringList Lines;
  Lines.Add(u"<svg this is not a document");
  Image->SetSVG(Lines);
  return Image;
}

// The program's icon images are process-wide: each test sets the ones it needs and clears
// them all when it ends.
struct TIconImages {
  ~TIconImages() {
    TkvShowController::SetAudioIconImage(nullptr);
    TkvShowController::SetRotateIconImage(nullptr);
    TkvShowController::SetLockedSizerIconImage(nullptr);
    TkvShowController::SetCloseLiveIconImage(nullptr);
    TkvShowController::SetApplicationActive(false);
  }
};

std::filesystem::path OutputDir() {
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "showcontroller";
  std::filesystem::create_directories(Dir);
  return Dir;
}

// Straight colour Src (0xAARRGGBB) over an opaque 0xAARRGGBB pixel, channel by channel.
uint32_t Over(uint32_t Dst, uint32_t Src) {
  const double A = double(Src >> 24) / 255.0;
  uint32_t Out = 0xFF000000;
  for (int S = 0; S < 24; S += 8) {
    const double V = double((Src >> S) & 0xFF) * A + double((Dst >> S) & 0xFF) * (1 - A);
    Out |= uint32_t(std::lround(V)) << S;
  }
  return Out;
}

bool NearBy(uint32_t A, uint32_t B, int Tolerance) {
  for (int S = 0; S < 32; S += 8) {
    const int X = int((A >> S) & 0xFF), Y = int((B >> S) & 0xFF);
    if (std::abs(X - Y) > Tolerance) return false;
  }
  return true;
}

class ShowControllerOverlayTest : public rendertest::RendererTest {
 protected:
  void TearDown() override {
    // The controller leaves the renderer before it goes: a frame still running would call
    // AfterRender, whose steps reach the controller through SC, which reset has cleared.
    if (SC) SC->SetRenderer(nullptr);
    SC.reset();
    Renderer.reset();
  }
  // A controller of that mode painting through a renderer of W x H; its presentation P.
  void Make(TkvPresentationDisplayMode Mode, int32_t W, int32_t H) {
    SC = std::make_unique<TOverlayController>();
    SC->SetDisplayMode(Mode);
    Renderer = MakeRenderer(Mode, W, H);
    Presents = CountPresents(*Renderer);
    SC->SetRenderer(Renderer.get());
    P = Under(*SC, [&] { return SC->List()->CreatePresentation(ptPresentation); });
    Width = W;
  }
  // Every frame asked for so far has been painted: a frame asked for now has run.
  void Settle() {
    const int32_t Before = Presents->load();
    Renderer->Paint();
    ASSERT_TRUE(WaitUntil([&] { return Presents->load() > Before; }));
    Renderer->Lock();
    Renderer->UnLock();
  }
  std::vector<uint32_t> Frame() {
    Settle();
    return Picture(*Renderer);
  }
  uint32_t At(const std::vector<uint32_t>& Px, int32_t X, int32_t Y) const {
    return Px[size_t(Y) * size_t(Width) + size_t(X)];
  }
  // A slide of P (held by C) with one element whose foreground holds a text-type test content that
  // answers Caret (content units) for both carets.
  TkvSlideElement* CaretElement(TkvShowControllerBase& C, const TkvVectorRectF& Caret) {
    return Under(C, [&] {
      TkvSlide* S = lmrtest::AddSlide(P);
      TkvSlideElement* E = S->CreateElement(etImage, -1);
      E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
      TkvElementPainter* F = E->ForegroundPainter();
      auto* Content = new lmrtest::TTestMediaResource(rtText, u"caret");
      F->SetResource(Content);
      E->AddMasterOverride(mofForeground, false);
      // Text keeps its data itself, so the painter binds none on its own: bind the test's.
      F->SetResourceData(Content->CreateResourceData(Content->PainterDataHash(F)));
      auto* Data = dynamic_cast<lmrtest::TTestMediaData*>(F->ResourceData());
      EXPECT_NE(Data, nullptr);
      if (Data) Data->SetAnswers(true, 0, 0, 0, TPointF(), Caret);
      return E;
    });
  }

  std::unique_ptr<TOverlayController> SC;
  std::unique_ptr<TkvPresentationsRenderer> Renderer;
  TkvPresentation* P = nullptr;
  std::shared_ptr<std::atomic<int32_t>> Presents;
  int32_t Width = 0;
  // A test's icon images, kept until Icons has cleared them: a frame of the render thread may
  // still draw an icon after the test's last step.
  std::vector<std::unique_ptr<TkvSVGImage>> Images;
  TkvSVGImage* Keep(std::unique_ptr<TkvSVGImage> Image) { return Images.emplace_back(std::move(Image)).get(); }
  TIconImages Icons;
};

}  // namespace

// ---------------------------------------------------------------------------
// Carets
// ---------------------------------------------------------------------------

// The caret shows only once the application has been activated, then for 530 of every 1060 ms
// counted in unsigned 32-bit milliseconds from the last restart of the blink (across the tick
// count's wrap too). Painted as the render thread does, on a context of the GL back end with
// the clock standing still between the restart and the paint.
TEST_F(ShowControllerOverlayTest, CaretBlinksFromItsLastRestartOnceTheApplicationIsActive) {
  TTestClock Clock(5000);
  lmrtest::TTestRenderer Test;
  ASSERT_NE(Test.FContext, nullptr);
  TOverlayController C;
  P = Under(C, [&] { return C.List()->CreatePresentation(ptPresentation); });
  TkvSlideElement* E = CaretElement(C, TkvVectorRectF(TPointF(10, 8), 2, 30));
  C.FRenderer = &Test;
  C.FCaretElement = E;
  constexpr int32_t W = 160, H = 120;
  Width = W;
  // The element's screen place follows the context's size, so the caret is asked for there.
  TkvVectorRectF Caret;
  bool HasCaret = false;
  const std::vector<uint32_t> Plain =
      Test.Render(W, H, 0xFF808080, [&] { HasCaret = Under(C, [&] { return E->GetCaretDims(false, Caret, false); }); });
  ASSERT_TRUE(HasCaret);
  const int32_t CX = int32_t(Caret.Left + Caret.Width / 2), CY = int32_t(Caret.Top + Caret.Height / 2);
  ASSERT_TRUE(CX > 0 && CX < W && CY > 0 && CY < H) << CX << "," << CY;

  struct Case {
    const char* Name;
    bool Active;
    uint64_t Start;
    uint64_t Offset;
    bool Shown;
  };
  constexpr uint64_t Wrap = uint64_t(1) << 32;
  const Case Cases[] = {
      {"never activated", false, 5000, 0, false},
      {"at the restart", true, 5000, 0, true},
      {"late in the visible half", true, 5000, 529, true},
      {"hidden half", true, 5000, 530, false},
      {"end of the period", true, 5000, 1059, false},
      {"second period", true, 5000, 1060, true},
      {"across the wrap, hidden", true, Wrap - 100, 600, false},
      {"across the wrap, shown", true, Wrap - 100, 1100, true},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    TkvShowController::SetApplicationActive(K.Active);
    Clock.Set(K.Start);
    C.ResetCaretBlink();
    Clock.Set(K.Start + K.Offset);
    const std::vector<uint32_t> Px = Test.Render(W, H, 0xFF808080, [&] { Under(C, [&] { C.PaintCaret(); }); });
    ASSERT_EQ(Px.size(), Plain.size());
    EXPECT_EQ(!NearBy(At(Px, CX, CY), At(Plain, CX, CY), 8), K.Shown);
    // Away from the caret the picture stays.
    EXPECT_EQ(At(Px, 2, 2), At(Plain, 2, 2));
  }
  C.FCaretElement = nullptr;
  C.FRenderer = nullptr;
}

// Showing a caret counts one animation (frames keep coming for the blink) until it goes; the
// drop caret does not blink and needs no activated application; setting it repaints unless it
// stays nil.
TEST_F(ShowControllerOverlayTest, CaretsCountAnAnimationAndTheDropCaretRepaintsWithoutBlink) {
  Make(dmEdit, 160, 120);
  TkvSlideElement* E = CaretElement(*SC, TkvVectorRectF(TPointF(10, 8), 2, 30));
  Under(*SC, [&] { SC->SetCaretElement(E); });
  EXPECT_EQ(SC->AnimationCounter(), 1);
  Under(*SC, [&] { SC->SetCaretElement(E); });
  EXPECT_EQ(SC->AnimationCounter(), 1);
  Under(*SC, [&] { SC->SetCaretElement(nullptr); });
  EXPECT_EQ(SC->AnimationCounter(), 0);

  struct Case {
    const char* Name;
    TkvSlideElement* From;
    TkvSlideElement* To;
    bool Repaints;
  };
  const Case Cases[] = {{"nil to nil", nullptr, nullptr, false},
                        {"nil to an element", nullptr, E, true},
                        {"the same element again", E, E, true},
                        {"an element to nil", E, nullptr, true}};
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    Under(*SC, [&] { SC->SetDragCaretElement(K.From); });
    // Inside a batch the repaint is only gathered, so it can be read.
    SC->BeginUpdate();
    SC->RemoveUpdateFlag(scuPaint);
    SC->SetDragCaretElement(K.To);
    EXPECT_EQ(SC->IsUpdateFlagSet(scuPaint), K.Repaints);
    SC->EndUpdate();
    EXPECT_EQ(SC->DragCaretElement(), K.To);
  }

  TTestClock Clock(5000);
  lmrtest::TTestRenderer Test;
  TOverlayController C;
  P = Under(C, [&] { return C.List()->CreatePresentation(ptPresentation); });
  TkvSlideElement* D = CaretElement(C, TkvVectorRectF(TPointF(10, 8), 2, 30));
  C.FRenderer = &Test;
  TkvVectorRectF Caret;
  bool HasCaret = false;
  const std::vector<uint32_t> Plain = Test.Render(
      160, 120, 0xFF808080, [&] { HasCaret = Under(C, [&] { return D->GetCaretDims(true, Caret, false); }); });
  ASSERT_TRUE(HasCaret);
  const int32_t CX = int32_t(Caret.Left + Caret.Width / 2), CY = int32_t(Caret.Top + Caret.Height / 2);
  Width = 160;
  TkvShowController::SetApplicationActive(false);
  for (bool Drop : {false, true}) {
    for (uint64_t Offset : {uint64_t(0), uint64_t(700)}) {
      SCOPED_TRACE(Offset);
      C.ResetCaretBlink();
      Clock.Advance(Offset);
      const std::vector<uint32_t> Px = Test.Render(160, 120, 0xFF808080, [&] {
        Under(C, [&] {
          C.FCaretElement = Drop ? nullptr : D;
          C.SetDragCaretLow(Drop ? D : nullptr);
          C.PaintCaret();
          C.PaintDragCaret();
        });
      });
      // Without activation only the drop caret shows, at any phase.
      EXPECT_EQ(!NearBy(At(Px, CX, CY), At(Plain, CX, CY), 8), Drop);
    }
  }
  C.FCaretElement = nullptr;
  C.SetDragCaretLow(nullptr);
  C.FRenderer = nullptr;
}

// ---------------------------------------------------------------------------
// Rubber band
// ---------------------------------------------------------------------------

// A band of zero width or height draws nothing; a real one is blended twice inside (0x2F000000,
// then 0x2FC8D1FF) and framed, whichever way the pointer went.
TEST_F(ShowControllerOverlayTest, RubberBandBlendsTwiceInsideAndDrawsNothingWhenFlat) {
  Make(dmEdit, 160, 120);
  const std::vector<uint32_t> Plain = Frame();
  struct Case {
    const char* Name;
    TPointF Down, Move;
    bool Drawn;
  };
  const Case Cases[] = {{"zero width", {40, 20}, {40, 90}, false},
                        {"zero height", {20, 50}, {140, 50}, false},
                        {"down to the right", {30, 20}, {130, 100}, true},
                        {"up to the left", {130, 100}, {30, 20}, true}};
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    Under(*SC, [&] {
      SC->FMouseHighlight = true;
      SC->FMouseDownPos = K.Down;
      SC->SetMouseMovePos(K.Move);
    });
    const std::vector<uint32_t> Px = Frame();
    if (!K.Drawn) {
      for (size_t I = 0; I < Px.size(); ++I) ASSERT_EQ(Px[I], Plain[I]) << I;
      continue;
    }
    // The swap chain keeps the blend's alpha: the colour channels are what shows.
    const uint32_t Inside = Over(At(Plain, 80, 60) | 0xFF000000, 0x2F000000);
    EXPECT_TRUE(NearBy(At(Px, 80, 60) | 0xFF000000, Over(Inside, 0x2FC8D1FF), 2))
        << std::hex << At(Px, 80, 60) << " on " << At(Plain, 80, 60);
    // The band's left edge on that row is its border, darker than the fill beside it, near
    // where the pointer went down; outside nothing changed.
    int32_t Edge = 0;
    while (Edge < 80 && At(Px, Edge, 60) == At(Plain, Edge, 60)) ++Edge;
    EXPECT_NEAR(Edge, 30, 8);
    EXPECT_FALSE(NearBy(At(Px, Edge + 1, 60) | 0xFF000000, At(Px, 80, 60) | 0xFF000000, 2));
    EXPECT_EQ(At(Px, 10, 60), At(Plain, 10, 60));
    EXPECT_EQ(At(Px, 80, 115), At(Plain, 80, 115));
  }
  // No band without a selection under way.
  Under(*SC, [&] { SC->FMouseHighlight = false; });
  EXPECT_EQ(At(Frame(), 80, 60), At(Plain, 80, 60));
}

// ---------------------------------------------------------------------------
// Close-live icon
// ---------------------------------------------------------------------------

// While showing, the icon is drawn at half strength in the top right of the output and the
// pointer over it hits; hidden, nothing is drawn and nothing hits, even over its place.
TEST_F(ShowControllerOverlayTest, CloseIconShowsAtHalfStrengthAndHitsOnlyWhileShown) {
  TkvShowController::SetCloseLiveIconImage(Keep(WhiteSquare(20, 20)));
  Make(dmLive, 64, 48);
  const std::vector<uint32_t> Plain = Frame();
  EXPECT_FALSE(SC->IsMouseOverLiveCloseIcon(TPointF(60, 4)));

  SC->SetIsCloseIconShowing(true);
  EXPECT_TRUE(SC->IsCloseIconShowing());
  ASSERT_TRUE(WaitUntil([&] { return SC->IsMouseOverLiveCloseIcon(TPointF(60, 4)); }));
  const std::vector<uint32_t> Px = Frame();
  // Half of the output's 64 pixels: a 32 x 32 icon from x 32.
  const TkvVectorRectF Place = Under(*SC, [&] { return SC->CloseLiveIconRect(); });
  EXPECT_EQ(Place.Left, 32);
  EXPECT_EQ(Place.Top, 0);
  EXPECT_EQ(Place.Width, 32);
  EXPECT_EQ(Place.Height, 32);
  EXPECT_TRUE(NearBy(At(Px, 48, 16), Over(At(Plain, 48, 16), 0x80FFFFFF), 3));
  EXPECT_EQ(At(Px, 16, 16), At(Plain, 16, 16));
  EXPECT_EQ(At(Px, 48, 40), At(Plain, 48, 40));
  struct Probe {
    TPointF Pt;
    bool Hit;
  };
  const Probe Probes[] = {{{32, 0}, true}, {{63, 31}, true}, {{31, 10}, false}, {{40, 32}, false}};
  for (const Probe& K : Probes) EXPECT_EQ(SC->IsMouseOverLiveCloseIcon(K.Pt), K.Hit) << K.Pt.X << "," << K.Pt.Y;

  SC->SetIsCloseIconShowing(false);
  EXPECT_FALSE(SC->IsMouseOverLiveCloseIcon(TPointF(48, 16)));
  EXPECT_EQ(At(Frame(), 48, 16), At(Plain, 48, 16));
}

// The picture a person looks at: a caret frame, both frame styles, a rubber band and the close
// icon on one live output.
TEST_F(ShowControllerOverlayTest, OverlaysPicture) {
  TkvShowController::SetCloseLiveIconImage(Keep(WhiteSquare(20, 20)));
  Make(dmLive, 320, 180);
  // Set under the lock: the render thread reads it in every frame.
  Under(*SC, [&] {
    SC->AfterRender = [&] {
      const Ref<IkvContext> C = Renderer->Context();
      C->ResetWorldMatrix();
      C->ResetStates();
      const TkvVectorRectF Caret(TPointF(30, 40), 2, 40), Plain(TPointF(60, 40), 60, 40),
          Framed(TPointF(140, 40), 60, 40);
      SC->PaintCaretFrame(Caret, 0, Caret, false);
      SC->PaintSelectionFrame(Plain, 2, 0, Plain, false, false);
      SC->PaintSelectionFrame(Framed, 2, 0, Framed, true, false);
      SC->FMouseDownPos = TPointF(40, 110);
      SC->SetMouseMovePos(TPointF(220, 160));
      SC->PaintRubberBand();
      SC->PaintCloseLiveIcon();
    };
  });
  SC->SetIsCloseIconShowing(true);
  const std::vector<uint32_t> Px = Frame();
  ASSERT_EQ(Px.size(), size_t(320 * 180));
  // Frames, band and icon each changed the black output where they lie.
  for (const TPoint& Pt : {TPoint(31, 60), TPoint(60, 60), TPoint(141, 60), TPoint(130, 135), TPoint(300, 20)})
    EXPECT_NE(At(Px, Pt.X, Pt.Y), 0xFF000000u) << Pt.X << "," << Pt.Y;
  TBitmapSurface Out(320, 180);
  for (int32_t Y = 0; Y < 180; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * 320], 320 * 4);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((OutputDir() / "overlays.png").string()), Out.Data()));
}

// ---------------------------------------------------------------------------
// Tiles
// ---------------------------------------------------------------------------

// The checkerboard (16 x 16 in squares of 8) and selection (2 x 2 pixels) tiles are textures of
// the context, made once per controller; none without a renderer. (Textures are made here
// without the controller's lock: a frame takes the context before it waits for the controller.)
TEST_F(ShowControllerOverlayTest, TilesAreMadeOncePerController) {
  Make(dmEdit, 64, 48);
  struct Case {
    const char* Name;
    std::function<Ref<IkvTexture>()> Get;
    uint32_t Side;
    uint32_t First, Second;
  };
  const Case Cases[] = {
      {"checkerboard", [&] { return SC->GetCheckerBoardTexture(); }, 16, 0xFF141414, 0xFF000000},
      {"selection", [&] { return SC->GetSelectionTexture(); }, 2, 0x50FFFFFF, 0x50000000},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    const Ref<IkvTexture> T = K.Get();
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(K.Get(), T);
    ASSERT_EQ(T->GetWidth(), K.Side);
    ASSERT_EQ(T->GetHeight(), K.Side);
    const std::vector<uint32_t> Px = dx9test::ReadTexture(T);
    const uint32_t H = K.Side / 2, L = K.Side - 1;
    const struct {
      uint32_t X, Y, Want;
    } Probes[] = {{0, 0, K.First},      {H - 1, H - 1, K.First}, {L, L, K.First},      {H, 0, K.Second},
                  {L, H - 1, K.Second}, {0, H, K.Second},        {H - 1, L, K.Second}, {H, H, K.First}};
    for (const auto& Pr : Probes) {
      // The context keeps premultiplied pixels: compare the colour as it reads back.
      const uint32_t A = Pr.Want >> 24;
      const uint32_t Pre = A << 24 | (((Pr.Want >> 16 & 0xFF) * A + 127) / 255) << 16 |
                           (((Pr.Want >> 8 & 0xFF) * A + 127) / 255) << 8 | ((Pr.Want & 0xFF) * A + 127) / 255;
      EXPECT_TRUE(NearBy(Px[Pr.Y * K.Side + Pr.X], Pre, 1) || NearBy(Px[Pr.Y * K.Side + Pr.X], Pr.Want, 1))
          << Pr.X << "," << Pr.Y;
    }
  }
  TOverlayController Bare;
  EXPECT_EQ(Bare.GetCheckerBoardTexture(), nullptr);
  EXPECT_EQ(Bare.GetSelectionTexture(), nullptr);
}

// ---------------------------------------------------------------------------
// Icons
// ---------------------------------------------------------------------------

// Handles are made in the editor at the image's own width times the window scale (24 at 1.5 is
// 36) and reused until the size changes; the audio icon is 512 wide and keeps the image's
// ratio, made only in the editor. An image that did not parse makes no texture.
TEST_F(ShowControllerOverlayTest, IconTexturesFollowTheWindowScaleAndAreReused) {
  TkvShowController::SetRotateIconImage(Keep(WhiteSquare(24, 24)));
  TkvShowController::SetLockedSizerIconImage(Keep(WhiteSquare(16, 32)));
  TkvShowController::SetAudioIconImage(Keep(WhiteSquare(40, 20)));
  EXPECT_FLOAT_EQ(TkvShowControllerBase::AudioIconRatio(), 2.0f);
  Make(dmEdit, 64, 48);
  Under(*SC, [&] { SC->SetWindowScale(1.5f); });

  const Ref<IkvTexture> R = SC->RotateIconTexture();
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->GetWidth(), 36u);
  EXPECT_EQ(R->GetHeight(), 36u);
  EXPECT_EQ(SC->RotateIconTexture(), R);
  const std::vector<uint32_t> Px = dx9test::ReadTexture(R);
  EXPECT_TRUE(NearBy(Px[18 * 36 + 18], 0xFFFFFFFF, 1));

  const Ref<IkvTexture> L = SC->LockedSizerIconTexture();
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->GetWidth(), 24u);
  EXPECT_EQ(L->GetHeight(), 48u);

  const Ref<IkvTexture> A = SC->AudioIconTexture();
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->GetWidth(), 768u);
  EXPECT_EQ(A->GetHeight(), 384u);

  // A new scale makes the handles again at the new size.
  Under(*SC, [&] { SC->SetWindowScale(2.0f); });
  const Ref<IkvTexture> R2 = SC->RotateIconTexture();
  ASSERT_NE(R2, nullptr);
  EXPECT_EQ(R2->GetWidth(), 48u);

  // Outside the editor the audio icon is what was made before, nothing new.
  Under(*SC, [&] { SC->SetDisplayMode(dmLive); });
  EXPECT_EQ(SC->AudioIconTexture(), A);
  TOverlayController Other;
  Other.SetDisplayMode(dmLive);
  EXPECT_EQ(Other.AudioIconTexture(), nullptr);

  // A document without a size: ratio 1 and no texture, where a division would have failed.
  TkvSVGImage* Broken = Keep(Unparsable());
  TkvShowController::SetAudioIconImage(Broken);
  EXPECT_FLOAT_EQ(TkvShowControllerBase::AudioIconRatio(), 1.0f);
  TkvShowController::SetRotateIconImage(Broken);
  Make(dmEdit, 64, 48);
  EXPECT_EQ(SC->RotateIconTexture(), nullptr);
  EXPECT_EQ(SC->AudioIconTexture(), nullptr);
  TkvShowController::SetAudioIconImage(nullptr);
  EXPECT_FLOAT_EQ(TkvShowControllerBase::AudioIconRatio(), 1.0f);
}

// The close icon is half the output's width at most 50 pixels (1920 gives 50, 60 gives 30), made
// on live and fold-back outputs only; a preview has none and its icon rectangle is empty.
TEST_F(ShowControllerOverlayTest, CloseIconSizeFollowsTheOutputWidth) {
  TkvShowController::SetCloseLiveIconImage(Keep(WhiteSquare(20, 20)));
  struct Case {
    TkvPresentationDisplayMode Mode;
    int32_t W, H;
    uint32_t Side;
  };
  const Case Cases[] = {
      {dmLive, 1920, 1080, 50}, {dmLive, 60, 40, 30}, {dmFoldBack, 60, 40, 30}, {dmPreview, 60, 40, 0}};
  for (const Case& K : Cases) {
    SCOPED_TRACE(std::to_string(K.W) + " mode " + std::to_string(int(K.Mode)));
    Make(K.Mode, K.W, K.H);
    const Ref<IkvTexture> T = SC->CloseLiveIconTexture();
    const TkvVectorRectF Place = Under(*SC, [&] { return SC->CloseLiveIconRect(); });
    if (K.Side == 0) {
      EXPECT_EQ(T, nullptr);
      EXPECT_EQ(Place.Left, 0);
      EXPECT_EQ(Place.Top, 0);
      EXPECT_EQ(Place.Width, 0);
      EXPECT_EQ(Place.Height, 0);
      continue;
    }
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(T->GetWidth(), K.Side);
    EXPECT_EQ(Place.Left, float(K.W) - float(K.Side));
    EXPECT_EQ(Place.Width, float(K.Side));
    SC.reset();
    Renderer.reset();
  }
}

// ---------------------------------------------------------------------------
// Typing, spelling, drags, thumbnails
// ---------------------------------------------------------------------------

// Without a slide nothing is inserted; in the editor two selected elements take no text.
TEST_F(ShowControllerOverlayTest, InsertTextNeedsASlideAndOneSelectedElement) {
  Make(dmEdit, 64, 48);
  EXPECT_FALSE(SC->InsertText(u"x"));
  TkvSlide* S = Under(*SC, [&] {
    TkvSlide* Slide = lmrtest::AddSlide(P);
    for (int I = 0; I < 2; ++I) {
      TkvSlideElement* E = Slide->CreateElement(etText, -1);
      E->SetSelected(true);
      E->SetFocused(true);
    }
    P->SetCurrentSlide(Slide);
    return Slide;
  });
  Under(*SC, [&] { SC->SetCurrentSlide(S); });
  ASSERT_EQ(SC->CurrentSlide(), S);
  ASSERT_EQ(Under(*SC, [&] { return S->ElementList()->SelectedCount(); }), 2);
  EXPECT_FALSE(SC->InsertText(u"x"));
}

// Outside a batch the report goes out at once for the focused element; inside one it is
// gathered and goes out once when the batch ends, with the last value.
TEST_F(ShowControllerOverlayTest, LiveSpellUpdateIsReportedOrGathered) {
  TOverlayController C;
  std::vector<std::pair<TkvLiveSpellUpdateState, bool>> Heard;
  C.OnLiveSpellUpdate = [&](TObject* Sender, TkvLiveSpellUpdateState State, bool TextChanged) {
    EXPECT_EQ(Sender, &C);
    Heard.emplace_back(State, TextChanged);
  };
  C.LiveSpellUpdate(true);
  ASSERT_EQ(Heard.size(), 1u);
  EXPECT_EQ(Heard[0].first, lsusFocusedElement);
  EXPECT_TRUE(Heard[0].second);
  C.BeginUpdate();
  C.LiveSpellUpdate(true);
  C.LiveSpellUpdate(false);
  EXPECT_EQ(Heard.size(), 1u);
  C.EndUpdate();
  ASSERT_EQ(Heard.size(), 2u);
  EXPECT_FALSE(Heard[1].second);

  // The drag's start control is the event's answer, nil without one.
  EXPECT_EQ(C.GetDragStartControl(), nullptr);
  TComponent Control(nullptr);
  C.OnGetDragStartControl = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &C);
    return &Control;
  };
  EXPECT_EQ(C.GetDragStartControl(), &Control);
}

// The thumbnail paint sets the display mode back, also when preparing the slide fails.
TEST_F(ShowControllerOverlayTest, PaintThumbnailRestoresTheDisplayModeWhenPrepareFails) {
  Make(dmEdit, 64, 48);
  auto* Medium = new lmrtest::TTestMediaResource(rtVideo, u"failing");
  Medium->Log()->OnPrepare = [] { throw std::runtime_error("cannot prepare"); };
  TkvSlide* S = Under(*SC, [&] {
    TkvSlide* Slide = lmrtest::AddSlide(P);
    TkvSlideElement* E = Slide->CreateElement(etImage, -1);
    E->SetPositionLow(0, 0, 1, 1);
    E->BackgroundPainter()->SetResource(Medium);
    E->AddMasterOverride(mofBackground, false);
    return Slide;
  });
  Under(*SC, [&] { SC->SetCurrentSlide(S); });
  EXPECT_ANY_THROW(SC->PaintThumbnail());
  EXPECT_EQ(SC->DisplayMode(), dmEdit);
  EXPECT_EQ(Under(*SC, [&] { return SC->LockDepth(); }), 1);
}
