// Presents from render threads into GL host windows that paint through the class library's
// canvas (the copy path), while the main thread takes their notices, paints them and asks
// their sizes: every paint shows one whole frame of its own output, the last paint the last
// frame.
#include "KV.Context.DX9.Host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "ContextDX9TestSupport.h"
#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Platform.Fakes.h"
#include "System.Thread.h"
#include "TestPixels.h"

namespace {

constexpr int32_t Side = 16;

uint32_t Colour(int32_t Output, int32_t Frame) {
  return 0xFF000000u | uint32_t(Output * 40 + 20) << 16 | uint32_t(Frame + 1) << 8 | 0x80u;
}

struct TOutput {
  TLayout* Panel = nullptr;
  Ref<IkvContextHandle> Host;
  Ref<IkvContext> Context;
  std::atomic<int32_t> Notices{0};
  std::atomic<int32_t> Presented{0};
};

TEST(KvDirectXHandleThreads, RenderThreadsPresentWhileTheMainThreadPaints) {
  ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
  constexpr int32_t Outputs = 6, Frames = 60;
  TFakePlatform Platform;
  std::unique_ptr<TForm> Form(TCommonCustomForm::CreateNew<TForm>(nullptr));
  Form->HandleNeeded();
  Form->SetBoundsF(0, 0, 400, 100);
  std::vector<std::unique_ptr<TOutput>> Out;
  for (int32_t I = 0; I < Outputs; ++I) {
    auto O = std::make_unique<TOutput>();
    O->Panel = new TLayout(Form.get());
    O->Panel->SetBounds(float(I * 20), 10, Side, Side);
    O->Panel->SetParent(Form.get());
    O->Host = TkvDirectXHandle::CreateFromParent(Form.get(), O->Panel, false, false);
    TOutput* P = O.get();
    ASSERT_TRUE(O->Host->SwitchToFMXNativePainting([P] { ++P->Notices; }));
    Out.push_back(std::move(O));
  }

  // Each render thread makes its context (which stays current on it) and presents.
  std::atomic<int32_t> Running{Outputs};
  std::atomic<int32_t> Failed{0};
  // The contexts (and with them the frames not yet painted) go only after the last paint.
  std::latch Painted(1);
  std::vector<std::thread> Threads;
  for (int32_t I = 0; I < Outputs; ++I)
    Threads.emplace_back([&, I] {
      TOutput& O = *Out[size_t(I)];
      O.Context = TkvContextDX9::CreateContext();
      O.Context->GetInitParams()->SetOutputHandle(O.Host);
      if (!O.Context->InitContext(nullptr)) ++Failed;
      for (int32_t N = 0; N < Frames; ++N) {
        if (O.Context->BeginScene()) {
          O.Context->Clear(Colour(I, N), TkvVectorRectF(0, 0, Side, Side));
          O.Context->EndScene();
          O.Context->Present(true);
        }
        ++O.Presented;
      }
      --Running;
      Painted.wait();
      O.Context->GetInitParams()->SetOutputHandle(nullptr);
      O.Context = nullptr;
    });

  // Paints each output: one whole frame (all pixels alike), of that output, not older than
  // the frames presented before the last paint.
  TBitmap Target(Side, Side);
  std::vector<int32_t> Shown(Outputs, -1);
  int32_t Torn = 0, Foreign = 0, Older = 0;
  auto PaintAll = [&] {
    CheckSynchronize(0);
    for (int32_t I = 0; I < Outputs; ++I) {
      TOutput& O = *Out[size_t(I)];
      EXPECT_FLOAT_EQ(O.Host->GetWidth(), float(Side));
      Target.Clear(0);
      TCanvas* Canvas = Target.Canvas();
      if (!Canvas->BeginScene()) continue;
      O.Host->PaintToCanvas(Canvas);
      Canvas->EndScene();
      const uint32_t P = lmrtest::PixelAt(Target, 0, 0);
      if (P != lmrtest::PixelAt(Target, Side - 1, Side - 1) || P != lmrtest::PixelAt(Target, Side / 2, 3)) ++Torn;
      if (P == 0) continue;  // nothing converted yet
      const int32_t Frame = int32_t((P >> 8) & 0xFF) - 1;
      if (P != Colour(I, Frame)) {
        ++Foreign;
        continue;
      }
      if (Frame < Shown[size_t(I)]) ++Older;
      Shown[size_t(I)] = Frame;
    }
  };
  while (Running > 0) PaintAll();
  PaintAll();
  Painted.count_down();
  for (std::thread& T : Threads) T.join();
  EXPECT_EQ(Failed, 0);
  EXPECT_EQ(Torn, 0);
  EXPECT_EQ(Foreign, 0);
  EXPECT_EQ(Older, 0) << "a paint showed a frame older than the one before";
  for (int32_t I = 0; I < Outputs; ++I) {
    EXPECT_EQ(Shown[size_t(I)], Frames - 1) << "output " << I << " ends on its last frame";
    EXPECT_GT(Out[size_t(I)]->Notices.load(), 0);
  }
  for (auto& O : Out) O->Host = nullptr;
}

// A renderer holds the host while the user interface frees the panel it was made over
// (or the whole form): the main thread's next resize must not read the freed control,
// the host keeps its last surface, and the renderer's last release (on its own thread)
// leaves the form safe to free.
TEST(KvDirectXHandleThreads, AHostKeptByARendererPastItsControlKeepsItsLastSurface) {
  struct TCase {
    const char* Name;
    bool OverPanel;
    bool FreeForm;
  };
  const TCase Cases[] = {
      {"the control freed", true, false},
      {"the form freed with the control", true, true},
      {"the form of a host without a control freed", false, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFakePlatform Platform;
    std::unique_ptr<TForm> Form(TCommonCustomForm::CreateNew<TForm>(nullptr));
    Form->HandleNeeded();
    Form->SetBoundsF(0, 0, 400, 300);
    auto* Panel = new TLayout(Form.get());
    Panel->SetBounds(20, 30, 160, 90);
    Panel->SetParent(Form.get());
    Ref<IkvContextHandle> Host =
        TkvDirectXHandle::CreateFromParent(Form.get(), C.OverPanel ? Panel : nullptr, false, false);
    ASSERT_NE(Host->GetHandle(), 0u);
    const float Width = Host->GetWidth(), Height = Host->GetHeight();
    EXPECT_FLOAT_EQ(Width, C.OverPanel ? 160 : Form->ClientSize().cx);

    std::latch Gone(1);
    std::atomic<float> SeenWidth{0};
    std::thread Renderer([Kept = Host, &Gone, &SeenWidth]() mutable {
      Gone.wait();
      SeenWidth = Kept->GetWidth();
      Kept = nullptr;  // the last reference
    });

    if (C.FreeForm)
      Form.reset();
    else
      delete Panel;
    EXPECT_EQ(Host->GetControl(), nullptr);
    EXPECT_EQ(Host->GetParent() == nullptr, C.FreeForm);
    if (Form) Form->SetBoundsF(0, 0, 600, 500);  // what the panel would have followed
    Host->UpdateSize(true);
    EXPECT_FLOAT_EQ(Host->GetWidth(), Width) << "the last surface stays";
    EXPECT_FLOAT_EQ(Host->GetHeight(), Height);

    Host = nullptr;
    Gone.count_down();
    Renderer.join();
    EXPECT_FLOAT_EQ(SeenWidth.load(), Width);
    while (CheckSynchronize(0)) {
    }
    Form.reset();  // the watch has left it
  }
}

}  // namespace
