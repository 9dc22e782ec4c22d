// What a live output keeps of the slides it has shown: a service of many distinct full-screen
// pictures (1920 x 1080) sent live one after another, on a real output renderer (GL on llvmpipe,
// surfaceless EGL) with the controller's real prepare and render threads. Once a slide has left
// the output, its picture's texture and decoded pixels are let go, so the textures of the
// context, the pictures its run-time data holds, the thumbnails and the resident memory stay
// those of the few slides shown at once, however many distinct slides went live.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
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

// Count distinct 1920 x 1080 picture files, each of a colour of its own.
std::vector<String> PictureFiles(int32_t Count) {
  const std::filesystem::path Dir = lmrtest::MakeTempDir("pictures");
  auto Bitmap = TkvBitmap::CreateBitmap(btSafe, 1920, 1080);
  std::vector<String> Files;
  for (int32_t I = 0; I < Count; ++I) {
    Bitmap->Clear(TAlphaColor(0xFF000000u | uint32_t(I * 0x010305 + 0x203040)));
    TMemoryStream Stream;
    Bitmap->SaveToStream(Stream, u".jpg");
    const std::filesystem::path Name = Dir / ("picture-" + std::to_string(I) + ".jpg");
    std::ofstream Out(Name, std::ios::binary);
    Out.write(static_cast<const char*>(Stream.Memory()), std::streamsize(Stream.Size()));
    Files.push_back(UTF8ToUTF16(Name.string()));
  }
  return Files;
}

// How the slides go live: all in one presentation, one after another with a short blend; or each
// in a presentation of its own (as the items of a service), with a cut.
struct TLiveRoad {
  const char* Name;
  bool OwnPresentations;
  int32_t Count;
};

void PrintTo(const TLiveRoad& Road, std::ostream* Os) { *Os << Road.Name; }

// The slides sent on each road. The address sanitizer makes the picture work of a debug build
// several times slower (some 80 s for 200 blended slides on an idle machine): fewer slides keep
// the run inside its time on a loaded one, and 60 pictures kept past the first 20 would still be
// some 500 MB.
#if defined(__SANITIZE_ADDRESS__)
constexpr int32_t SlidesSent = 80;
#else
constexpr int32_t SlidesSent = 200;
#endif

class ShowControllerMemoryTest : public rendertest::RendererTest, public ::testing::WithParamInterface<TLiveRoad> {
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
  // A slide covered by the picture in FileName, in P or in a presentation of its own.
  TkvSlide* PictureSlide(const String& FileName) {
    return Under(*SC, [&] {
      TkvPresentation* In = GetParam().OwnPresentations ? SC->List()->CreatePresentation(ptPresentation) : P;
      TkvSlide* S = lmrtest::AddSlide(In);
      TkvSlideElement* E = S->CreateElement(etImage, -1);
      E->SetPositionLow(0, 0, 1, 1);
      auto* R = new TkvImageResource();
      R->SetFileName(FileName);
      E->BackgroundPainter()->SetResource(R);
      E->AddMasterOverride(mofBackground, false);
      if (GetParam().OwnPresentations) {
        // A cut (without it the default blend of half a second runs).
        S->SetStylePropertyValue(u"TransitionIn", u"UID", dtStr, Variant(u""));
      } else {
        // A short blend: the slide before stays on the output until it is over.
        S->SetStylePropertyValue(u"TransitionIn", u"UID", dtStr, Variant(u"kvDXBlend"));
        S->SetStylePropertyValue(u"TransitionIn", u"Duration", dtInt, Variant(40));
      }
      return S;
    });
  }
  // Sends S live and waits until it is on the output alone: no change of slides runs and the
  // slide before has been let go.
  bool ShowAlone(TkvSlide* S, bool First) {
    SC->GoLive(First || GetParam().OwnPresentations ? lsNextPresentation : lsSlide, S, false, true);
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
  // What the slides of the controller's presentations hold: the run-time data of theirs that
  // keeps a picture (a texture), and the thumbnails of slides and presentations.
  struct THeld {
    int32_t Pictures = 0;
    int32_t Thumbnails = 0;
  };
  THeld Held() {
    return Under(*SC, [&] {
      std::set<TkvShowResourceData*> Pictures;
      THeld H;
      auto HasThumbnail = [](const TkvBitmap* B) { return B != nullptr && !B->IsEmpty(); };
      TkvPresentationList* L = SC->List();
      for (int32_t I = 0; I < L->Count(); ++I) {
        TkvPresentation* In = L->Items(I);
        H.Thumbnails += HasThumbnail(In->Thumbnail());
        for (int32_t J = 0; J < In->SlideCount(); ++J) {
          TkvSlide* S = In->Slides(J);
          H.Thumbnails += HasThumbnail(S->Thumbnail());
          TkvSlideElementList* Elements = S->ElementList();
          for (int32_t K = 0; K < Elements->Count(); ++K) {
            TkvSlideElement* E = Elements->Items(K);
            for (TkvElementPainter* Painter : {E->BackgroundPainter(), E->ForegroundPainter(), E->ShapePainter()})
              if (TkvShowResourceData* D = Painter ? Painter->ResourceData() : nullptr)
                if (D->Texture()) Pictures.insert(D);
          }
        }
      }
      H.Pictures = int32_t(Pictures.size());
      return H;
    });
  }

  std::unique_ptr<TLiveController> SC;
  std::unique_ptr<TkvPresentationsRenderer> Renderer;
  TkvPresentation* P = nullptr;
};

// Distinct full-screen pictures sent live one after another: after the first 20 the output's
// textures, the pictures and thumbnails held and the resident memory no longer grow with the
// slides shown (each picture is a texture of about 8 MB, and as much again while it is decoded).
TEST_P(ShowControllerMemoryTest, DistinctPicturesSentLiveKeepTheCountsFlat) {
  const int32_t Count = GetParam().Count, WarmUp = 20;
  const std::vector<String> Files = PictureFiles(Count);
  std::vector<TkvSlide*> Slides;
  for (const String& F : Files) Slides.push_back(PictureSlide(F));
  int32_t TexturesAfterWarmUp = 0, DataAfterWarmUp = 0;
  THeld HeldAfterWarmUp;
  int64_t ResidentAfterWarmUp = 0;
  for (int32_t I = 0; I < Count; ++I) {
    ASSERT_TRUE(ShowAlone(Slides[size_t(I)], I == 0)) << "slide " << I;
    if (I == WarmUp - 1) {
      TexturesAfterWarmUp = Textures();
      HeldAfterWarmUp = Held();
      DataAfterWarmUp = SC->ResourceDataList()->Count();
      ResidentAfterWarmUp = ResidentBytes();
    }
  }
  const int64_t Grown = ResidentBytes() - ResidentAfterWarmUp;
  const THeld HeldAtEnd = Held();
  const int32_t DataAtEnd = SC->ResourceDataList()->Count();
  std::printf(
      "%s, after %d slides and after %d: textures %d, %d; pictures %d, %d; thumbnails %d, %d; run-time data %d, %d; "
      "resident memory grew by %lld MB\n",
      GetParam().Name, WarmUp, Count, TexturesAfterWarmUp, Textures(), HeldAfterWarmUp.Pictures, HeldAtEnd.Pictures,
      HeldAfterWarmUp.Thumbnails, HeldAtEnd.Thumbnails, DataAfterWarmUp, DataAtEnd, (long long)(Grown >> 20));
  EXPECT_LE(Textures(), TexturesAfterWarmUp);
  // The slide on the output holds its picture; the slides it replaced hold none.
  EXPECT_LE(HeldAtEnd.Pictures, 1);
  EXPECT_LE(HeldAtEnd.Thumbnails, HeldAfterWarmUp.Thumbnails);
  // A presentation let go takes its slides' run-time data along; the slides of one presentation
  // keep theirs bound, without a picture.
  if (GetParam().OwnPresentations) {
    EXPECT_LE(DataAtEnd, DataAfterWarmUp);
  }
  // Each picture kept past the first 20 would be some 8 MB more; a few pictures' worth of slack.
  EXPECT_LT(Grown, int64_t(64) << 20);
}

INSTANTIATE_TEST_SUITE_P(Roads, ShowControllerMemoryTest,
                         ::testing::Values(TLiveRoad{"OnePresentationBlended", false, SlidesSent},
                                           TLiveRoad{"ServiceItemsCut", true, SlidesSent}),
                         [](const ::testing::TestParamInfo<TLiveRoad>& Info) { return std::string(Info.param.Name); });

}  // namespace
