// What a live output keeps of the slides it has shown: a service of many distinct full-screen
// pictures (1920 x 1080) sent live one after another, on a real output renderer (GL on llvmpipe,
// surfaceless EGL) with the controller's real prepare and render threads. Once a slide has left
// the output, its picture's texture and decoded pixels are let go, so the textures of the
// context and the resident memory stay those of the few slides shown at once, however many
// distinct slides went live.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "KV.Bitmap.h"
#include "KV.ContextBase.h"
#include "LM.Presentations.h"
#include "LM.PresentationsTransition8.h"
#include "LM.ShowController.h"
#include "LM.SlideElementImage.h"
#include "RendererTestSupport.h"
#include "System.Classes.h"
#include "TestRoot.h"
#include "TestWait.h"

namespace {

using lmrtest::WaitUntil;

class TLiveController : public lmrtest::TCollectorDrain, public TkvShowController {
 public:
  ~TLiveController() override { SetRenderer(nullptr); }
  TkvPresentationList* List() const { return PresentationList(); }
};

template <typename F>
auto Under(TkvShowControllerBase& SC, F&& Fn) {
  TkvShowControllerLock L(&SC);
  return Fn();
}

// The process's resident memory in bytes, after malloc has given back what it keeps free.
int64_t ResidentBytes() {
  malloc_trim(0);
  std::ifstream Statm("/proc/self/statm");
  int64_t Size = 0, Resident = 0;
  Statm >> Size >> Resident;
  return Resident * int64_t(sysconf(_SC_PAGESIZE));
}

// A 1920 x 1080 picture file of one colour, and Count distinct names for it (hard links: each
// name is a picture of its own to the program).
std::vector<String> PictureFiles(int32_t Count) {
  const std::filesystem::path Dir = lmrtest::MakeTempDir("pictures");
  auto Bitmap = TkvBitmap::CreateBitmap(btSafe, 1920, 1080);
  Bitmap->Clear(TAlphaColor(0xFF3060C0));
  const std::filesystem::path First = Dir / "picture-0.jpg";
  {
    TMemoryStream Stream;
    Bitmap->SaveToStream(Stream, u".jpg");
    std::ofstream Out(First, std::ios::binary);
    Out.write(static_cast<const char*>(Stream.Memory()), std::streamsize(Stream.Size()));
  }
  std::vector<String> Files{UTF8ToUTF16(First.string())};
  for (int32_t I = 1; I < Count; ++I) {
    const std::filesystem::path Name = Dir / ("picture-" + std::to_string(I) + ".jpg");
    std::filesystem::create_hard_link(First, Name);
    Files.push_back(UTF8ToUTF16(Name.string()));
  }
  return Files;
}

class ShowControllerMemoryTest : public rendertest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    // The registry is made on the main thread, as the program makes it at start.
    GlobalPresentationsTransition();
    SC = std::make_unique<TLiveController>();
    SC->SetDisplayMode(dmLive);
    // A small output keeps the frames cheap; the pictures and their textures stay 1920 x 1080.
    Renderer = MakeRenderer(dmLive, 480, 270);
    SC->SetRenderer(Renderer.get());
    P = Under(*SC, [&] { return SC->List()->CreatePresentation(ptPresentation); });
  }
  void TearDown() override {
    SC.reset();
    Renderer.reset();
  }
  // A slide of P covered by the picture in FileName.
  TkvSlide* PictureSlide(const String& FileName) {
    return Under(*SC, [&] {
      TkvSlide* S = lmrtest::AddSlide(P);
      TkvSlideElement* E = S->CreateElement(etImage, -1);
      E->SetPositionLow(0, 0, 1, 1);
      auto* R = new TkvImageResource();
      R->SetFileName(FileName);
      E->BackgroundPainter()->SetResource(R);
      E->AddMasterOverride(mofBackground, false);
      // A short blend: the slide before stays on the output until it is over.
      S->SetStylePropertyValue(u"TransitionIn", u"UID", dtStr, Variant(u"kvDXBlend"));
      S->SetStylePropertyValue(u"TransitionIn", u"Duration", dtInt, Variant(40));
      return S;
    });
  }
  // Sends S live and waits until it is on the output alone: no change of slides runs and the
  // slide before has been let go.
  bool ShowAlone(TkvSlide* S, bool First) {
    SC->GoLive(First ? lsNextPresentation : lsSlide, S, false, true);
    // A frame asked for now and then lets the slide before go once the change is over.
    return WaitUntil(
        [&] {
          Renderer->Paint();
          return Under(*SC, [&] {
            return SC->ActiveSlide() == S && !SC->InTransition() && !SC->LastActiveSlide() && S->Ready();
          });
        },
        std::chrono::seconds(20), std::chrono::milliseconds(40));
  }
  // The textures (and swap chains) of the output's context.
  int32_t Textures() {
    auto* C = dynamic_cast<TkvContextBase*>(Renderer->Context().get());
    return C ? C->ResourceCount() : -1;
  }

  std::unique_ptr<TLiveController> SC;
  std::unique_ptr<TkvPresentationsRenderer> Renderer;
  TkvPresentation* P = nullptr;
};

// 200 distinct full-screen pictures sent live one after another: after the first 20 the
// output's textures and the resident memory no longer grow with the slides shown (each picture
// is a texture of about 8 MB at this size, and as much again while it is decoded).
TEST_F(ShowControllerMemoryTest, DistinctPicturesSentLiveKeepTheCountsFlat) {
  constexpr int32_t Count = 200, WarmUp = 20;
  const std::vector<String> Files = PictureFiles(Count);
  std::vector<TkvSlide*> Slides;
  for (const String& F : Files) Slides.push_back(PictureSlide(F));
  int32_t TexturesAfterWarmUp = 0;
  int64_t ResidentAfterWarmUp = 0;
  for (int32_t I = 0; I < Count; ++I) {
    ASSERT_TRUE(ShowAlone(Slides[size_t(I)], I == 0)) << "slide " << I;
    if (I == WarmUp - 1) {
      TexturesAfterWarmUp = Textures();
      ResidentAfterWarmUp = ResidentBytes();
    }
  }
  const int64_t Grown = ResidentBytes() - ResidentAfterWarmUp;
  std::printf("textures %d after %d slides, %d after %d; resident memory grew by %lld MB\n", TexturesAfterWarmUp, WarmUp,
              Textures(), Count, (long long)(Grown >> 20));
  EXPECT_LE(Textures(), TexturesAfterWarmUp);
  // 180 more pictures kept would be about 1.4 GB; a few pictures' worth of slack.
  EXPECT_LT(Grown, int64_t(64) << 20);
}

}  // namespace
