// The alert layers drawn on llvmpipe: a running message, scrolling and static, on its message
// element, and nursery ids on the nursery element of a real show controller. The pictures go
// into the build folder's test-output/alerts/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Platform.h"
#include "FMX.Surfaces.h"
#include "KV.AdvEditRTF.h"
#include "KV.WordWrapUtils.Linux.h"
#include "LM.MessageAlerts.h"
#include "LM.NurseryAlerts.h"
#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.ShowController.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"
#include "System.Clock.h"
#include "TestShowController.h"

namespace {

constexpr int32_t W = 960, H = 540;
// Opaque black. Comparisons mask with 0xFFFFFF, so alpha is ignored: 0x80000000 still counts as
// background, 0xFF010000 does not.
constexpr uint32_t Background = 0xFF000000;

// Saves the picture and answers how many of its pixels are not the background.
int32_t Save(const std::vector<uint32_t>& Px, const char* Name) {
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "alerts";
  std::filesystem::create_directories(Dir);
  TBitmapSurface Out(W, H);
  // Copied row by row, since Px is packed at W pixels a row while the surface hands out each of
  // its rows by its own pointer.
  for (int32_t Y = 0; Y < H; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * W], size_t(W) * 4);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / Name).string()), Out.Data()));
  int32_t Lit = 0;
  for (uint32_t P : Px) Lit += (P & 0xFFFFFF) != (Background & 0xFFFFFF);
  return Lit;
}

// White DejaVu text of the element's style, sized by its text.
void Styled(TkvSlideElement* E, int32_t StyleNo) {
  const String Style = TextStyleKey(StyleNo);
  E->SetStylePropertyValue(Style, u"Font_Name", dtStr, Variant(String(u"DejaVu Sans")));
  E->SetStylePropertyValue(Style, u"Font_Size", dtNumeric, Variant(0.05));
  // White on the black background, so that drawn text shows up in the count that Save returns.
  E->SetStylePropertyValue(Style, u"Font_Color", dtInt, Variant(0xFFFFFF));
  E->SetTextAutoSize(tasText);
}

// The element's text laid out as the prepare pass does, then the element painted.
std::vector<uint32_t> PaintElement(lmrtest::TTestRenderer& R, TkvSlideElement* E) {
  // The sizes are settled before the resource is set up, and the resource is prepared before Paint
  // uses it. A missing or foreign resource fails the expectation without being dereferenced.
  E->Slide()->AutoSizeTextElements();
  E->ForegroundPainter()->InitResourceData();
  TkvTextResource* T = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
  EXPECT_TRUE(T && T->ExistingResourceData()->Prepare(false, E, T));
  return R.Render(W, H, Background, [&] { E->Paint(); });
}

// A controller of the model's tests on the test renderer, W x H, live.
class TPaintController : public lmrtest::TTestShowController {
 public:
  explicit TPaintController(lmrtest::TTestRenderer* Renderer) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
    FTargetSize = TRect(0, 0, W, H);
    FActualTargetSize = FTargetSize;
    FDisplayMode = dmLive;
    if (RendererContext()) RendererContext()->Resize(float(W), float(H), 1);
    // Inside the constructor this call reaches the override below, which needs the renderer
    // context that the base constructor was given.
    SetOutputSize(FTargetSize);
  }
  // The list was made with new in the constructor and belongs to this class; it goes while the
  // base controller still exists.
  ~TPaintController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }
  void SetOutputSize(const TRect& Value) override {
    TTestShowController::SetOutputSize(Value);
    if (RendererContext())
      RendererContext()->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), Value.Width(), Value.Height()));
  }
};

// A real show controller for the nursery list, its slide painted on the test renderer.
class TNurseryController : public lmrtest::TCollectorDrain, public TkvShowController {
 public:
  explicit TNurseryController(lmrtest::TTestRenderer* R) {
    SetRendererLink(R);
    if (RendererContext()) RendererContext()->Resize(float(W), float(H), 1);
  }
  ~TNurseryController() override {
    // The renderer is let go in the body, while the controller base is still whole. The tests
    // declare the renderer before the controller, so it outlives it.
    SetRendererLink(nullptr);
    SetRenderer(nullptr);
  }
  TkvPresentationList* List() const { return PresentationList(); }
};

}  // namespace

TEST(AlertPictures, AScrollingAndAStaticMessage) {
  InitWordWrapUtilsLinux();
  TTestClock Clock{5000};
  lmrtest::TTestRenderer Renderer;
  ASSERT_NE(Renderer.FContext, nullptr);
  TPaintController SC{&Renderer};
  for (TkvAlertDisplayType Display : {dtScrolling, dtStatic}) {
    // Names the display type in the output of a failure, as both rounds run the same checks.
    SCOPED_TRACE(int(Display));
    TkvPresentation* P = SC.List()->CreatePresentation(ptMessage);
    TkvPresentation* Global = P->Themes()->CreatePresentation(ptTheme);
    Global->SetUID(u"GLOBAL");
    TkvSlide* S = lmrtest::AddSlide(P);
    TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"MESSAGE_ALERT");
    Styled(E, 600);
    TkvMessageAlerts List;
    List.AddMessageAlert(u"car", PlainTextToRTF(u"The owner of the blue car, please"), -1, nullptr);
    List.ItemByID(u"car")->SetDisplayType(Display);
    P->SetOrUpdateMessageAlerts(&List);
    // This first pass prepares the text resource, and its picture is dropped. The frames that
    // follow only refresh the alerts and paint.
    PaintElement(Renderer, E);
    // Frames of four seconds: slid fully in, a scrolling text on its way.
    for (int32_t Frame = 0; Frame < 40; ++Frame) {
      // 40 steps of 100 add up to 4000 on the test clock, so the position of the text does not
      // depend on the speed of the machine.
      Clock.Advance(100);
      E->RefreshMessageAlerts();
      Renderer.Render(W, H, Background, [&] { E->Paint(); });
    }
    // If the message had already run out, the pictures below would show nothing about its
    // position.
    ASSERT_TRUE(E->MessageShowing());
    const std::vector<uint32_t> Px = Renderer.Render(W, H, Background, [&] { E->Paint(); });
    const int32_t Lit = Save(Px, Display == dtStatic ? "message-static.png" : "message-scrolling.png");
    EXPECT_GT(Lit, 200) << "the message's text is drawn";
    // Becomes the leftmost column with a lit pixel; I % W is the column, so index 1000 is column
    // 40 of row 1. A blank picture leaves it at 960, which would satisfy the scrolling check,
    // hence the separate check on Lit.
    int32_t Left = W;
    for (int32_t I = 0; I < W * H; ++I)
      if ((Px[size_t(I)] & 0xFFFFFF) != (Background & 0xFFFFFF)) Left = std::min(Left, I % W);
    // The limits are column 240 for the static text and column 480 for the scrolling one.
    if (Display == dtStatic)
      EXPECT_LT(Left, W / 4) << "a static text stands at its start";
    else
      EXPECT_GT(Left, W / 2) << "a scrolling text comes in from the right";
    // List ends with this round of the loop, so the presentation gives up its alerts first.
    P->SetOrUpdateMessageAlerts(nullptr);
  }
}

TEST(AlertPictures, NurseryIds) {
  InitWordWrapUtilsLinux();
  Ref<TFakeTimerService> Timers = MakeRef<TFakeTimerService>();
  // Registered before the controller and the nursery list exist, so that timers they ask the
  // platform for come from the fake. The registry is shared by the process, which is why the test
  // removes the service at its end.
  TPlatformServices::Current().AddPlatformService<IFMXTimerService>(Ref<IFMXTimerService>(Timers.get()));
  lmrtest::TTestRenderer Renderer;
  ASSERT_NE(Renderer.FContext, nullptr);
  TNurseryController SC(&Renderer);
  SC.SetOutputSize(TRect(0, 0, W, H));
  TkvPresentation* P = SC.List()->CreatePresentation(ptNursery);
  TkvPresentation* Global = P->Themes()->CreatePresentation(ptTheme);
  Global->SetUID(u"GLOBAL");
  TkvSlide* S = lmrtest::AddSlide(P);
  TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"NURSERY_ALERT");
  Styled(E, 500);
  SC.SetCurrentSlide(S);
  TkvNurseryAlerts List;
  List.SetShowController(&SC);
  for (const char16_t* ID : {u"12", u"7", u"305"}) List.AddNurseryAlert(ID);
  EXPECT_GT(Save(PaintElement(Renderer, E), "nursery.png"), 20) << "the ids are drawn";
  // Taking out the same three ids must leave exactly zero lit pixels. That ties the pixels of the
  // first picture to the ids and not to some other part of the element.
  for (const char16_t* ID : {u"12", u"7", u"305"}) List.RemoveNurseryAlert(ID);
  EXPECT_EQ(Save(PaintElement(Renderer, E), "nursery-empty.png"), 0) << "no ids, nothing drawn";
  // The list lets go of the controller while both still exist.
  List.SetShowController(nullptr);
  TPlatformServices::Current().RemovePlatformService<IFMXTimerService>();
}
