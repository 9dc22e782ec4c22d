// The fold-back target on a real GL context (llvmpipe): frames handed over as another output's
// renderer hands them (surfaces of its own context, drawn there) become the element's texture
// on the paint buffer's thread and are painted with their proportions kept.
#include "LM.SlideElementFoldBackTarget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "../uses/output/HeldPaintBufferFrame.h"
#include "../uses/render/ContextDX9TestSupport.h"
#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.Context.DX9.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"
#include "TestWait.h"

namespace fs = std::filesystem;

namespace {

using lmrtest::TTestRenderer;
using lmrtest::TTestShowController;

bool ChannelsNear(uint32_t A, uint32_t B, int32_t Tolerance) {
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const int32_t D = int32_t((A >> Shift) & 0xFF) - int32_t((B >> Shift) & 0xFF);
    if (D > Tolerance || D < -Tolerance) return false;
  }
  return true;
}

void SavePng(const std::vector<uint32_t>& Px, int32_t W, int32_t H, const char* Name) {
  const fs::path Dir = fs::path("test-output") / "renderer";
  fs::create_directories(Dir);
  TBitmapSurface Out(W, H);
  for (int32_t Y = 0; Y < H; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * W], size_t(W) * 4);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / Name).string()), Out.Data()));
}

// WaitForPaint gives up after 250 ms; on a loaded machine (a sanitizer build, a consumer
// thread making its first GL context) a paint may take longer, so a test waits several rounds.
template <class TBuffer>
bool PaintedSoon(TBuffer* B) {
  for (int Round = 0; Round < 80; ++Round)
    if (B->WaitForPaint()) return true;
  return false;
}

int32_t RefCountOf(const Ref<IkvPaintBufferData>& D) { return dynamic_cast<TkvPaintBufferData*>(D.get())->RefCount(); }

// A controller with a presentation list, its output and context W x H.
class TFoldBackController : public TTestShowController {
 public:
  explicit TFoldBackController(TTestRenderer* Renderer) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
  }
  ~TFoldBackController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }
  void SetSizes(int32_t Width, int32_t Height) {
    FTargetSize = TRect(0, 0, Width, Height);
    RendererContext()->Resize(float(Width), float(Height), 1);
    SetOutputSize(FTargetSize);
    RendererContext()->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), float(Width), float(Height)));
  }
};

class FoldBackTarget : public ::testing::Test {
 protected:
  static constexpr int32_t W = 320, H = 180;

  void SetUp() override {
    ASSERT_TRUE(Renderer.FContext);
    SC.SetSizes(W, H);
    P = SC.List()->CreatePresentation(ptSong);
    S = lmrtest::AddSlide(P);
    // The other output's renderer: a context of the same share group, made beside this one's.
    Producer = TkvContextDX9::CreateContext();
    ASSERT_TRUE(Producer->InitContext(Renderer.FContext));
    TGpuContext::ReleaseCurrent();
  }

  // A full-screen fold-back target element whose foreground shows the resource of Uid.
  TkvSlideElement* Target(const String& Uid) {
    TkvSlideElement* E = S->CreateElement(etFoldBackTarget, -1);
    E->SetPositionLow(0, 0, 1, 1);
    TkvShowResource* R = TkvPresentationsLoaderOps::CreateResource(rtFoldBackTarget, Uid);
    EXPECT_NE(dynamic_cast<TkvFoldBackTargetResource*>(R), nullptr);
    E->ForegroundPainter()->SetResource(R);
    E->AddMasterOverride(mofForeground, false);
    E->ForegroundPainter()->InitResourceData();
    return E;
  }
  static TkvFoldBackTargetResourceData* DataOf(TkvSlideElement* E) {
    return dynamic_cast<TkvFoldBackTargetResourceData*>(E->ForegroundPainter()->ResourceData());
  }

  // A frame as the producing renderer makes one: a surface of its context, cleared to Colour.
  Ref<IkvTexture> Frame(uint32_t FW, uint32_t FH, TAlphaColor Colour) {
    const Ref<IkvTexture> T =
        Producer->CreateTexture2(FW, FH, TPixelFormat::BGRA, {rtRenderTarget, rtLockable}, nullptr);
    EXPECT_NE(T, nullptr);
    if (!T) return T;
    Producer->LockPaint();
    Producer->SetRenderTarget(T);
    Producer->Clear(Colour);
    Producer->SetRenderTarget(nullptr);
    Producer->UnLockPaint();
    return T;
  }
  static Ref<IkvPaintBufferData> Wrap(const Ref<IkvTexture>& Surface) {
    return Ref<IkvPaintBufferData>(new TkvPaintBufferData(Surface, 0));
  }
  static Ref<IkvTexture> Shown(TkvShowResourceData* Data) {
    Data->Lock();
    const Ref<IkvTexture> T = Data->Texture();
    Data->UnLock();
    return T;
  }
  std::vector<uint32_t> PaintElement(TkvSlideElement* E) {
    return Renderer.Render(W, H, 0xFF000000, [E] { E->ForegroundPainter()->Paint(); });
  }

  TTestRenderer Renderer;
  TFoldBackController SC{&Renderer};
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
  Ref<IkvContext> Producer;
};

// Ten frames handed over while the paint thread is busy with one: the nine it replaced never
// reach it (never mapped, held by the producer alone), the last is painted next and shown.
TEST_F(FoldBackTarget, ABurstOfTenFramesWhileBusyGivesOneMorePaintWithTheLast) {
  TkvSlideElement* E = Target(u"FOLDBACK_TARGET");
  TkvFoldBackTargetResourceData* Data = DataOf(E);
  ASSERT_NE(Data, nullptr);
  EXPECT_FALSE(Data->SupportsResize());
  const Ref<IkvPaintBufferData> First = Wrap(Frame(32, 18, 0xFF102030));
  Data->AddFrame(First);
  ASSERT_TRUE(PaintedSoon(Data));
  EXPECT_EQ(Shown(Data), First->GetSurface());

  // Busy: the paint thread has taken Busy (mapped it) and waits for the data lock.
  Data->Lock();
  const Ref<IkvPaintBufferData> Busy = Wrap(Frame(32, 18, 0xFF203040));
  Data->AddFrame(Busy);
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Busy->GetBuffer() != nullptr; }));
  std::vector<Ref<IkvPaintBufferData>> Burst;
  for (uint32_t I = 0; I < 10; ++I) {
    Burst.push_back(Wrap(Frame(32, 18, 0xFF000000 | (I * 20u))));
    Data->AddFrame(Burst.back());
  }
  Data->UnLock();
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Shown(Data) == Burst.back()->GetSurface(); }));
  EXPECT_TRUE(PaintedSoon(Data));
  for (size_t I = 0; I + 1 < Burst.size(); ++I) {
    EXPECT_EQ(Burst[I]->GetBuffer(), nullptr) << I;
    EXPECT_EQ(RefCountOf(Burst[I]), 1) << I;
  }
  EXPECT_NE(Burst.back()->GetBuffer(), nullptr);
  EXPECT_EQ(Data->Width(), 32);
  EXPECT_EQ(Data->Height(), 18);
}

// What keeps the last picture: an unprepare does; a flush and a lost device let it go (and the
// frame's surface with it) until the next frame arrives.
TEST_F(FoldBackTarget, FlushBuffersAndALostDeviceEmptyItAndUnPrepareKeepsThePicture) {
  TkvSlideElement* E = Target(u"FOLDBACK_TARGET");
  TkvFoldBackTargetResourceData* Data = DataOf(E);
  ASSERT_NE(Data, nullptr);
  struct TCase {
    const char* Name;
    void (*Act)(TkvFoldBackTargetResourceData*);
    bool Kept;
  };
  const TCase Cases[] = {
      {"UnPrepare", [](TkvFoldBackTargetResourceData* D) { D->UnPrepare(); }, true},
      {"FlushBuffers", [](TkvFoldBackTargetResourceData* D) { D->FlushBuffers(); }, false},
      {"DeviceLost", [](TkvFoldBackTargetResourceData* D) { D->DeviceLost(); }, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Ref<IkvTexture> Surface = Frame(W, H, 0xFF00C000);
    Data->AddFrame(Wrap(Surface));
    ASSERT_TRUE(PaintedSoon(Data));
    ASSERT_EQ(Shown(Data), Surface);
    EXPECT_TRUE(ChannelsNear(PaintElement(E)[size_t(H / 2) * W + W / 2], 0xFF00C000, 1));
    Case.Act(Data);
    EXPECT_EQ(Shown(Data) == Surface, Case.Kept);
    EXPECT_EQ(Surface->GetRefCount() > 1, Case.Kept) << "the surface is held only while shown";
    const uint32_t Centre = PaintElement(E)[size_t(H / 2) * W + W / 2];
    EXPECT_TRUE(ChannelsNear(Centre, Case.Kept ? 0xFF00C000 : 0xFF000000, 1)) << std::hex << Centre;
  }
  // After a flush the next frame shows again.
  const Ref<IkvTexture> Next = Frame(W, H, 0xFF0000C0);
  Data->AddFrame(Next);
  ASSERT_TRUE(PaintedSoon(Data));
  EXPECT_EQ(Shown(Data), Next);
}

// A flush or a lost device while the paint thread makes the texture of a frame it took before:
// the texture is dropped when done (the flush is not undone, no texture of a lost device is
// kept), and a frame queued after shows as before.
TEST_F(FoldBackTarget, AFrameBeingUploadedAtAFlushIsDropped) {
  TkvSlideElement* E = Target(u"FOLDBACK_TARGET");
  TkvFoldBackTargetResourceData* Data = DataOf(E);
  ASSERT_NE(Data, nullptr);
  struct TCase {
    const char* Name;
    void (*Act)(TkvFoldBackTargetResourceData*);
  };
  const TCase Cases[] = {
      {"FlushBuffers", [](TkvFoldBackTargetResourceData* D) { D->FlushBuffers(); }},
      {"DeviceLost", [](TkvFoldBackTargetResourceData* D) { D->DeviceLost(); }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Ref<lmrtest::THeldPaintBufferFrame> Held(new lmrtest::THeldPaintBufferFrame(32, 18, 0xFF00C000));
    Data->AddFrame(Ref<IkvPaintBufferData>(Held.get()));
    ASSERT_TRUE(Held->WaitStarted());
    Case.Act(Data);
    Held->Release();
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return Held->Made(); }));
    ASSERT_TRUE(PaintedSoon(Data));
    EXPECT_EQ(Shown(Data), nullptr);
    EXPECT_TRUE(ChannelsNear(PaintElement(E)[size_t(H / 2) * W + W / 2], 0xFF000000, 1));
    const Ref<IkvTexture> Next = Frame(W, H, 0xFF0000C0);
    Data->AddFrame(Next);
    ASSERT_TRUE(PaintedSoon(Data));
    EXPECT_EQ(Shown(Data), Next);
    Data->FlushBuffers();
  }
}

// Each fold-back target has data of its own by its uid; two painters of one uid share it.
TEST_F(FoldBackTarget, TwoUidsGetTwoDataObjectsAndOneUidSharesOne) {
  TkvSlideElement* A = Target(u"FOLDBACK_TARGET");
  TkvSlideElement* B = Target(u"ALT_TARGET");
  TkvSlideElement* A2 = Target(u"FOLDBACK_TARGET");
  ASSERT_NE(DataOf(A), nullptr);
  ASSERT_NE(DataOf(B), nullptr);
  EXPECT_NE(DataOf(A), DataOf(B));
  EXPECT_NE(A->ForegroundPainter()->Resource()->DataHash(), B->ForegroundPainter()->Resource()->DataHash());
  EXPECT_EQ(DataOf(A2), DataOf(A));
  // A frame for one reaches only that one.
  const Ref<IkvTexture> Surface = Frame(16, 16, 0xFFFFFFFF);
  DataOf(B)->AddFrame(Wrap(Surface));
  ASSERT_TRUE(PaintedSoon(DataOf(B)));
  EXPECT_EQ(Shown(DataOf(B)), Surface);
  EXPECT_EQ(Shown(DataOf(A)), nullptr);
}

// The picture keeps its proportions inside the element whatever the element asks for: a
// square frame on the 16:9 screen is pillar-boxed, also with the element set to stretch.
TEST_F(FoldBackTarget, ThePictureKeepsItsAspectWhateverTheElementAsks) {
  TkvSlideElement* E = Target(u"FOLDBACK_TARGET");
  TkvFoldBackTargetResourceData* Data = DataOf(E);
  ASSERT_NE(Data, nullptr);
  Data->AddFrame(Wrap(Frame(64, 64, 0xFF00FF00)));
  ASSERT_TRUE(PaintedSoon(Data));
  for (TAspectRatio Stored : {arStretch, arZoom, arMaintain}) {
    SCOPED_TRACE(int(Stored));
    E->ForegroundPainter()->SetAspectRatio(Stored);
    const std::vector<uint32_t> Px = PaintElement(E);
    ASSERT_EQ(Px.size(), size_t(W) * H);
    auto At = [&](int32_t X, int32_t Y) { return Px[size_t(Y) * W + size_t(X)]; };
    // 180 x 180 in the middle: x from 70 to 250.
    EXPECT_TRUE(ChannelsNear(At(160, 90), 0xFF00FF00, 1)) << std::hex << At(160, 90);
    EXPECT_TRUE(ChannelsNear(At(75, 5), 0xFF00FF00, 1)) << std::hex << At(75, 5);
    EXPECT_TRUE(ChannelsNear(At(245, 175), 0xFF00FF00, 1)) << std::hex << At(245, 175);
    EXPECT_TRUE(ChannelsNear(At(65, 90), 0xFF000000, 1)) << std::hex << At(65, 90);
    EXPECT_TRUE(ChannelsNear(At(255, 90), 0xFF000000, 1)) << std::hex << At(255, 90);
    if (Stored == arStretch) SavePng(Px, W, H, "foldback-target-aspect.png");
  }
}

// The picture is painted inside the element's margins: its side margins, and at the bottom as
// far as a copyright line pushes in, taken when the data is prepared.
TEST_F(FoldBackTarget, ThePictureIsInsetByTheMarginsAndThePush) {
  TkvSlideElement* E = Target(u"FOLDBACK_TARGET");
  E->SetUID(u"CONTENT");  // an element edge lines push
  E->SetStylePropertyValue(u"Text_Margins", u"Left", dtNumeric, Variant(0.1));
  E->SetStylePropertyValue(u"Text_Margins", u"Right", dtNumeric, Variant(0.05));
  TkvSlideElement* Copyright = TkvPresentationsLoaderOps::CreateTextElement(S, u"COPYRIGHT");
  Copyright->SetPositionLow(0, 0.9f, 1, 0.1f);
  dynamic_cast<TkvTextResource*>(Copyright->ForegroundPainter()->Resource())->SetPlainText(u"(c) 2026");
  TkvFoldBackTargetResourceData* Data = DataOf(E);
  ASSERT_NE(Data, nullptr);
  EXPECT_EQ(Data->GetPaintRect(E), E->ScreenDims()) << "no margins before it is prepared";
  ASSERT_TRUE(Data->Prepare(false, E, E->ForegroundPainter()->Resource()));
  // 32 px left, 16 px right, 18 px pushed up from the bottom: 272 x 162.
  const TkvVectorRectF R = Data->GetPaintRect(E);
  EXPECT_FLOAT_EQ(R.Left, 32);
  EXPECT_FLOAT_EQ(R.Top, 0);
  EXPECT_FLOAT_EQ(R.GetRight(), 304);
  EXPECT_FLOAT_EQ(R.GetBottom(), 162);
  Data->AddFrame(Wrap(Frame(272, 162, 0xFF00FF00)));
  ASSERT_TRUE(PaintedSoon(Data));
  const std::vector<uint32_t> Px = PaintElement(E);
  SavePng(Px, W, H, "foldback-target-inset.png");
  auto At = [&](int32_t X, int32_t Y) { return Px[size_t(Y) * W + size_t(X)]; };
  struct Probe {
    int32_t X, Y;
    uint32_t Colour;
  } Probes[] = {{34, 2, 0xFF00FF00},  {301, 159, 0xFF00FF00}, {160, 80, 0xFF00FF00},
                {29, 80, 0xFF000000}, {307, 80, 0xFF000000},  {160, 165, 0xFF000000}};
  for (const Probe& Pr : Probes)
    EXPECT_TRUE(ChannelsNear(At(Pr.X, Pr.Y), Pr.Colour, 1)) << Pr.X << "," << Pr.Y << " " << std::hex << At(Pr.X, Pr.Y);
}

// An opaque frame that lands on the target's pixels one to one is copied; anything else (a
// frame not known opaque, scaled, turned, mirrored, at part opacity) is drawn as a blended
// quad. Either way the picture is the one the quad draws: each case is painted with the copy
// allowed and with it switched off, and the two must agree within 1 per channel.
TEST_F(FoldBackTarget, AnOpaqueUnscaledFrameIsCopiedAndEveryOtherFrameIsDrawnAsBefore) {
  auto* Device = dynamic_cast<TkvContextDX9*>(Renderer.FContext.get());
  ASSERT_NE(Device, nullptr);
  struct TCase {
    const char* Name;
    uint32_t FW, FH;     // the frame's size
    bool Opaque;         // declared opaque by its maker
    int32_t Rotation;    // the element's
    bool Flip;           // the element's mirror
    double Opacity;      // the element's, in per cent
    double Left, Right;  // the side margins, as parts of the width
    bool Copied;
  };
  const TCase Cases[] = {
      {"unscaled", W, H, true, 0, false, 100, 0, 0, true},
      {"unscaled inside margins", 272, 154, true, 0, false, 100, 0.1, 0.05, true},
      {"inside the default margins", W, H, true, 0, false, 100, -1, -1, false},
      {"not declared opaque", W, H, false, 0, false, 100, 0, 0, false},
      {"scaled up", W / 2, H / 2, true, 0, false, 100, 0, 0, false},
      {"turned", W, H, true, 180, false, 100, 0, 0, false},
      {"mirrored", W, H, true, 0, true, 100, 0, 0, false},
      {"half opacity", W, H, true, 0, false, 50, 0, 0, false},
  };
  int32_t Index = 0;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TkvSlideElement* E = Target(u"FOLDBACK_" + IntToStr(++Index));
    E->SetRotation(Case.Rotation);
    E->SetIsFlipped(Case.Flip);
    E->SetOpacity(int32_t(Case.Opacity));
    // A negative margin: the style's own.
    if (Case.Left >= 0) E->SetStylePropertyValue(u"Text_Margins", u"Left", dtNumeric, Variant(Case.Left));
    if (Case.Right >= 0) E->SetStylePropertyValue(u"Text_Margins", u"Right", dtNumeric, Variant(Case.Right));
    TkvFoldBackTargetResourceData* Data = DataOf(E);
    ASSERT_NE(Data, nullptr);
    ASSERT_TRUE(Data->Prepare(false, E, E->ForegroundPainter()->Resource()));
    // Four quarters of their own colour over a grey, so that a picture turned, mirrored or
    // moved by a pixel shows.
    const Ref<IkvTexture> T = Frame(Case.FW, Case.FH, 0xFF808080);
    ASSERT_NE(T, nullptr);
    const float QW = float(Case.FW) / 2, QH = float(Case.FH) / 2;
    Producer->LockPaint();
    // The producer's output is the frame, so that its quads land in the frame's pixels.
    Producer->Resize(float(Case.FW), float(Case.FH), 1);
    Producer->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), float(Case.FW), float(Case.FH)));
    Producer->SetRenderTarget(T);
    const float FW = float(Case.FW), FH = float(Case.FH);
    Producer->BlendRect(0xFFE02020, TkvVectorRectF(1, 1, QW - 1, QH - 1));
    Producer->BlendRect(0xFF20E020, TkvVectorRectF(QW, 0, FW, QH));
    Producer->BlendRect(0xFF2020E0, TkvVectorRectF(0, QH, QW, FH));
    Producer->BlendRect(0xFFE0E020, TkvVectorRectF(QW + 3, QH + 2, FW, FH));
    Producer->SetRenderTarget(nullptr);
    Producer->UnLockPaint();
    {
      // The frame itself holds its quarters, top row first: else the comparisons below see
      // one flat colour, which no flip changes.
      const std::vector<uint32_t> F = dx9test::ReadTexture(T);
      ASSERT_EQ(F.size(), size_t(Case.FW) * Case.FH);
      const uint32_t X0 = Case.FW / 4, X1 = 3 * Case.FW / 4, Y0 = Case.FH / 4, Y1 = 3 * Case.FH / 4;
      const std::pair<size_t, uint32_t> Quarters[] = {{size_t(Y0) * Case.FW + X0, 0xFFE02020},
                                                      {size_t(Y0) * Case.FW + X1, 0xFF20E020},
                                                      {size_t(Y1) * Case.FW + X0, 0xFF2020E0},
                                                      {size_t(Y1) * Case.FW + X1, 0xFFE0E020}};
      for (const auto& [At, Colour] : Quarters)
        ASSERT_TRUE(ChannelsNear(F[At], Colour, 1)) << At % Case.FW << "," << At / Case.FW << " " << std::hex << F[At];
    }
    const Ref<IkvPaintBufferData> F = Wrap(T);
    dynamic_cast<TkvPaintBufferData*>(F.get())->SetOpaque(Case.Opaque);
    Data->AddFrame(F);
    ASSERT_TRUE(PaintedSoon(Data));
    EXPECT_EQ(Data->Transparent(), !Case.Opaque);

    const uint64_t Before = Device->BlitTextureCount();
    const std::vector<uint32_t> Blit = PaintElement(E);
    EXPECT_EQ(Device->BlitTextureCount() - Before, Case.Copied ? 1u : 0u);
    Device->SetBlitTextures(false);
    const std::vector<uint32_t> Quad = PaintElement(E);
    Device->SetBlitTextures(true);
    ASSERT_EQ(Blit.size(), size_t(W) * H);
    ASSERT_EQ(Quad.size(), Blit.size());
    std::vector<uint32_t> Difference(Blit.size());
    int32_t Worst = 0;
    size_t WorstAt = 0;
    for (size_t I = 0; I < Blit.size(); ++I) {
      uint32_t D = 0xFF000000;
      for (int Shift = 0; Shift < 32; Shift += 8) {
        const int32_t C = std::abs(int32_t((Blit[I] >> Shift) & 0xFF) - int32_t((Quad[I] >> Shift) & 0xFF));
        if (C > Worst) {
          Worst = C;
          WorstAt = I;
        }
        if (Shift < 24) D |= uint32_t(std::min(255, C * 64)) << Shift;
      }
      Difference[I] = D;
    }
    EXPECT_LE(Worst, 1) << "at " << WorstAt % W << "," << WorstAt / W << " " << std::hex << Blit[WorstAt] << " "
                        << Quad[WorstAt];
    const std::string Stem = std::string("foldback-blit-") + Case.Name;
    SavePng(Blit, W, H, (Stem + "-copy.png").c_str());
    SavePng(Quad, W, H, (Stem + "-quad.png").c_str());
    SavePng(Difference, W, H, (Stem + "-difference.png").c_str());
    Data->FlushBuffers();
  }
}

}  // namespace
