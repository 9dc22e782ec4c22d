// The presentation window on the Qt host over a real X server (Xvfb, xcb, in a child process;
// GL on llvmpipe): the layers it builds for each kind of window and how it locks them, a slide
// painted through its renderer into its native window and read back through Xlib, and the
// clicks and keys it turns into build steps and context menus.
#include "LMctrl.PresentationWin.FMX.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../common/TestWait.h"
#include "../../common/TestXvfb.h"
#include "../../platform/fmx/qt/QtHostFixture.h"
#include "../../platform/gpu/GpuTestSupport.h"
#include "FMX.DragDrop.h"
#include "FMX.Menus.h"
#include "FMX.Platform.h"
#include "KV.Bitmap.h"
#include "KV.Context.DX9.Host.h"
#include "KV.Context.DX9.h"
#include "KV.DragDrop.DataObject.Linux.h"
#include "KV.Forms.FMX.h"
#include "KV.SQLiteDB.h"
#include "KV.Shape.Container.h"
#include "LM.PresentationsThemes.h"
#include "LM.SlideElementText.h"
#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Utils.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsRenderer.h"
#include "LM.ShowController.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementShape.h"
#include "LM.SlideElementText.h"
#include "System.Clock.h"
#include "TestRoot.h"
// After Qt and the test framework: Xlib's macros (None, Status) clash with their names, and
// its Screen and Time types would hide the class library's Screen() and Time().
#define Screen XlibScreen
#define Time XlibTime
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Time
#undef Screen

using namespace lmrtest;

namespace {

// Records the context menus it is asked to show instead of showing them.
class TProbeWin : public TkvPresentationWin {
 public:
  using TkvPresentationWin::TkvPresentationWin;
  std::vector<TPointF> Menus;
  bool ShowContextMenu(const TPointF& ScreenPosition) override {
    Menus.push_back(ScreenPosition);
    return true;
  }
};

// A slide of P covered by one colour (0x00BBGGRR).
TkvSlide* ColourSlide(TkvPresentation* P, TColor Colour) {
  auto* S = new TkvSlide(P->SlideList());
  P->SlideList()->Add(S);
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetPositionLow(0, 0, 1, 1);
  auto* C = new TkvColorResource();
  C->SetColor(Colour);
  E->BackgroundPainter()->SetResource(C);
  E->AddMasterOverride(mofBackground, false);
  return S;
}

class PresentationWinXcb : public QtHostTest {
 protected:
  void SetUp() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "runs on the X server only";
    QtHostTest::SetUp();
    ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
    StartContextDX9();
    StartContextDX9Host();
    Dpy = XOpenDisplay(nullptr);
    ASSERT_NE(Dpy, nullptr);
  }
  void TearDown() override {
    if (!std::getenv("LMR_TEST_QT_PLATFORM")) return;
    QtHostTest::TearDown();
    if (Dpy) XCloseDisplay(Dpy);
  }
  // A window of 320 × 240 (output the same) in that mode on a shown form, initialised.
  TProbeWin* Shown(TkvPresentationDisplayMode Mode, TkvPresentationDisplayType Type = dtMain, int32_t Width = 320,
                   int32_t Height = 240) {
    return ShownOn(NewForm(), Mode, Type, Width, Height);
  }
  // The same on a form of the test's own.
  TProbeWin* ShownOn(TCommonCustomForm* F, TkvPresentationDisplayMode Mode, TkvPresentationDisplayType Type = dtMain,
                     int32_t Width = 320, int32_t Height = 240) {
    F->SetBoundsF(40, 40, float(Width + 80), float(Height + 60));
    auto* W = new TProbeWin(F);
    W->SetDisplayMode(Mode);
    W->SetOutputSize(TRect(0, 0, Width, Height));
    W->SetBounds(10, 20, float(Width), float(Height));
    W->SetParent(F);
    QtHostTest::Shown(F);
    EXPECT_TRUE(RunUntil([&] { return W->Inited() && W->Handle() && W->Handle()->GetHandle() != 0; }));
    W->Init(Type, nullptr);
    return W;
  }
  void Idle(int Ms) {
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  // The native window's pixel (0xFFRRGGBB).
  uint32_t Pixel(TkvPresentationWin* W, int X, int Y) {
    XSync(Dpy, False);
    XImage* I = XGetImage(Dpy, ::Window(W->Handle()->GetHandle()), X, Y, 1, 1, AllPlanes, ZPixmap);
    const uint32_t V = I ? uint32_t(XGetPixel(I, 0, 0)) | 0xFF000000u : 0;
    if (I) XDestroyImage(I);
    return V;
  }
  Display* Dpy = nullptr;
};

TEST_F(PresentationWinXcb, EachKindOfWindowGetsItsLayersAndLocksEachOnce) {
  struct TCase {
    const char* Name;
    TkvPresentationDisplayMode Mode;
    bool WantMessage, WantNursery;
    bool Message, Nursery;
    bool WantOptions = false;
  };
  const TCase Cases[] = {
      {"live", dmLive, false, false, true, true},
      {"fold-back", dmFoldBack, false, false, true, false},
      {"preview", dmPreview, false, false, false, false},
      {"preview asking for both", dmPreview, true, true, true, true},
      {"options preview", dmPreview, true, true, true, true, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLoggingForm* F = NewForm();
    auto* W = new TProbeWin(F);
    W->SetDisplayMode(C.Mode);
    W->SetWantMessageLayer(C.WantMessage);
    W->SetWantNurseryLayer(C.WantNursery);
    W->SetWantOptions(C.WantOptions);
    W->SetBounds(0, 0, 160, 120);
    W->SetParent(F);
    QtHostTest::Shown(F);
    ASSERT_TRUE(RunUntil([&] { return W->Inited() && W->Handle(); }));
    W->Init(dtMain, nullptr);
    TkvPresentationsRenderer* R = W->Renderer();
    ASSERT_NE(R, nullptr);
    W->Init(dtMain, nullptr);
    EXPECT_EQ(W->Renderer(), R) << "a second Init changes nothing";
    ASSERT_NE(W->ShowController(), nullptr);
    ASSERT_NE(W->ShowControllerFinal(), nullptr);
    EXPECT_EQ(W->ShowControllerMessage() != nullptr, C.Message);
    EXPECT_EQ(W->ShowControllerNursery() != nullptr, C.Nursery);
    EXPECT_EQ(R->ShowControllerCount(), 2 + int(C.Message) + int(C.Nursery)) << "each layer joined the renderer";
    // The alert layers show their display (or the options sample), the alert element with a
    // text of its own.
    struct TLayer {
      TkvShowController* SC;
      TkvThemeType Display, Options;
      const char16_t* UID;
    };
    for (const TLayer& L : {TLayer{W->ShowControllerMessage(), ttMessageDisplay, ttMessageOptions, u"MESSAGE_ALERT"},
                            TLayer{W->ShowControllerNursery(), ttNurseryDisplay, ttNurseryOptions, u"NURSERY_ALERT"}}) {
      if (!L.SC) continue;
      SCOPED_TRACE(UTF16ToUTF8(L.UID));
      ASSERT_GT(L.SC->PresentationList()->Count(), 0);
      auto* Theme = dynamic_cast<TlmThemeBase*>(L.SC->PresentationList()->Items(0));
      ASSERT_NE(Theme, nullptr);
      EXPECT_EQ(Theme->ThemeType(), C.WantOptions ? L.Options : L.Display);
      ASSERT_GT(Theme->SlideCount(), 0);
      TkvSlideElement* E = Theme->Slides(0)->FindElementByUID(L.UID);
      ASSERT_NE(E, nullptr);
      ASSERT_NE(E->ForegroundPainter(), nullptr);
      EXPECT_NE(dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource()), nullptr);
    }
    for (TkvShowController* L :
         {W->ShowController(), W->ShowControllerMessage(), W->ShowControllerNursery(), W->ShowControllerFinal()}) {
      if (L) {
        EXPECT_EQ(L->ParentWinResponder(), static_cast<IkvPresWinResponder*>(W));
      }
    }

    std::vector<TkvShowController*> Layers;
    for (TkvShowController* L :
         {W->ShowController(), W->ShowControllerMessage(), W->ShowControllerNursery(), W->ShowControllerFinal()})
      if (L) Layers.push_back(L);
    W->Lock();
    for (TkvShowController* L : Layers) EXPECT_EQ(L->LockDepth(), 1);
    EXPECT_FALSE(R->TryLock() && (R->UnLock(), false)) << "the renderer lock is held too";
    W->UnLock();
    for (TkvShowController* L : Layers) EXPECT_EQ(L->LockDepth(), 0);

    W->DeInit();
    EXPECT_EQ(W->Renderer(), nullptr);
    EXPECT_EQ(W->ShowController(), nullptr);
    EXPECT_EQ(W->DisplayMode(), C.Mode) << "the stored mode answers again";
  }
}

TEST_F(PresentationWinXcb, SizesAndModeLiveInTheWindowUntilInit) {
  TLoggingForm* F = NewForm();
  auto* W = new TProbeWin(F);
  EXPECT_EQ(W->OutputSize(), TRect(0, 0, 640, 480));
  EXPECT_EQ(W->DisplayMode(), dmEdit);
  W->SetOutputSize(TRect(0, 0, 800, 600));
  W->SetDisplayMode(dmPreview);
  W->SetBounds(0, 0, 200, 150);
  W->SetParent(F);
  QtHostTest::Shown(F);
  ASSERT_TRUE(RunUntil([&] { return W->Inited() && W->Handle(); }));
  W->Init(dtMain, nullptr);
  EXPECT_EQ(W->Renderer()->OutputSize(), TRect(0, 0, 800, 600)) << "the renderer starts with the stored size";
  EXPECT_EQ(W->ShowController()->DisplayMode(), dmPreview);
  W->SetDisplayMode(dmLive);
  EXPECT_EQ(W->ShowController()->DisplayMode(), dmLive) << "afterwards the main layer holds the mode";
  W->SetOutputSize(TRect(0, 0, 1024, 768));
  EXPECT_EQ(W->Renderer()->OutputSize(), TRect(0, 0, 1024, 768));
  TPointF P = W->ClientToScreen(TPointF(5, 7));
  EXPECT_EQ(W->ScreenToClient(P), TPointF(5, 7));
  EXPECT_EQ(P, W->LocalToScreen(TPointF(5, 7)));

  // The window answers for its own undo id, and for the one it is given.
  IkvUndoAwareObject* Found = nullptr;
  const TGUID Own = W->UndoObjectID();
  EXPECT_TRUE(W->FindUndoObject(Own, Found));
  EXPECT_EQ(Found, static_cast<IkvUndoAwareObject*>(W));
  const TGUID Given = TGUID::NewGuid();
  W->InitUndoStackInfo(nullptr, Given);
  Found = nullptr;
  EXPECT_FALSE(W->FindUndoObject(Own, Found));
  EXPECT_EQ(Found, nullptr) << "an unknown id leaves the answer alone";
  EXPECT_TRUE(W->FindUndoObject(Given, Found));
  EXPECT_EQ(Found, static_cast<IkvUndoAwareObject*>(W));
}

TEST_F(PresentationWinXcb, ASlideSentLiveShowsInTheNativeWindow) {
  TProbeWin* W = Shown(dmLive);
  ASSERT_NE(W->ShowControllerNursery(), nullptr);
  TkvShowController* SC = W->ShowController();
  TkvSlide* Slide = nullptr;
  {
    TkvShowControllerLock G(SC);
    TkvPresentation* P = SC->CreatePresentation(ptPresentation);
    Slide = ColourSlide(P, 0x00FF00);
  }
  SC->GoLive(lsNextPresentation, Slide, false, true);
  const uint32_t Green = 0xFF00FF00;
  ASSERT_TRUE(RunUntil([&] {
    W->Repaint();
    return gputest::PixelNear(Pixel(W, 160, 120), Green, 1);
  })) << std::hex
      << Pixel(W, 160, 120);

  XImage* Img = XGetImage(Dpy, ::Window(W->Handle()->GetHandle()), 0, 0, 320, 240, AllPlanes, ZPixmap);
  ASSERT_NE(Img, nullptr);
  const std::filesystem::path Dir = "test-output/output-windows";
  std::filesystem::create_directories(Dir);
  QImage(reinterpret_cast<const uchar*>(Img->data), 320, 240, Img->bytes_per_line, QImage::Format_RGB32)
      .save(QString::fromStdString((Dir / "presentation-window-live.png").string()));
  for (auto [X, Y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {319, 239}})
    EXPECT_TRUE(gputest::PixelNear(uint32_t(XGetPixel(Img, X, Y)) | 0xFF000000u, Green, 1))
        << "the slide fills the window, corner " << X << "," << Y;
  XDestroyImage(Img);

  // A resize reaches the context at the next paint; the slide fills the new size.
  W->SetBounds(10, 20, 200, 150);
  const Ref<IkvContext> Context = W->Renderer()->Context();
  ASSERT_TRUE(RunUntil([&] {
    W->Repaint();
    return Context->GetDims()->GetScreenWidth() == 200 && Context->GetDims()->GetScreenHeight() == 150 &&
           gputest::PixelNear(Pixel(W, 199, 149), Green, 1);
  })) << Context->GetDims()->GetScreenWidth()
      << " × " << Context->GetDims()->GetScreenHeight();
}

// Two slides, the first current and on the main layer: a build step moves to the second.
class PresentationWinClicks : public PresentationWinXcb {
 protected:
  void Make(TkvPresentationDisplayMode Mode) {
    W = Shown(Mode);
    TkvShowController* SC = W->ShowController();
    TkvSlide* First = nullptr;
    {
      TkvShowControllerLock G(SC);
      P = SC->CreatePresentation(ptPresentation);
      First = ColourSlide(P, 0x0000FF);
      ColourSlide(P, 0xFF0000);
    }
    SC->GoLive(lsNextPresentation, First, false, true);
    ASSERT_TRUE(RunUntil([&] { return SC->CurrentSlide() == First; }));
    ASSERT_EQ(P->CurrentSlideNum(), 1);
  }
  // A press and release Gap test-clock milliseconds apart (a second press marked double when
  // asked), the clock given back before the event loop runs again.
  void Click(TMouseButton Button, uint32_t Gap, bool ThenDouble = false) {
    TTestClock Clock;
    TCursor Cursor = crDefault;
    W->MouseDown(Button, {}, 50, 50, Cursor, true);
    Clock.Advance(Gap);
    W->MouseUp(Button, {}, 50, 50, Cursor, true);
    if (ThenDouble) {
      W->MouseDown(Button, {ssDouble}, 50, 50, Cursor, true);
      W->MouseUp(Button, {}, 50, 50, Cursor, true);
    }
  }
  int32_t SlideNum() {
    TkvShowControllerLock G(W->ShowController());
    return P->CurrentSlideNum();
  }
  TProbeWin* W = nullptr;
  TkvPresentation* P = nullptr;
};

TEST_F(PresentationWinClicks, AClickStepsTheBuildOnce480MsAfterThePress) {
  Make(dmLive);
  Click(mbLeft, 480);
  EXPECT_FALSE(W->ClickPending());
  EXPECT_EQ(SlideNum(), 2) << "a release 480 ms after the press steps at once";

  Click(mbRight, 100);
  EXPECT_TRUE(W->ClickPending()) << "an early release waits for the rest of the 480 ms";
  EXPECT_EQ(SlideNum(), 2);
  ASSERT_TRUE(RunUntil([&] { return !W->ClickPending(); }));
  EXPECT_EQ(SlideNum(), 1) << "the right button steps back";
}

TEST_F(PresentationWinClicks, NoBuildStepOnADoubleClickOrWhileEditing) {
  Make(dmLive);
  Click(mbLeft, 10, true);
  EXPECT_FALSE(W->ClickPending()) << "the double click stops the timer";
  Idle(600);
  EXPECT_EQ(SlideNum(), 1);

  W->SetDisplayMode(dmEdit);
  Click(mbLeft, 500);
  Click(mbLeft, 10);
  Idle(600);
  EXPECT_EQ(SlideNum(), 1) << "the editor's clicks never step builds";
}

TEST_F(PresentationWinClicks, TheMiddleButtonIsIgnored) {
  Make(dmLive);
  ASSERT_FALSE(W->IsFocused());
  {
    TTestClock Clock;
    W->MouseDown(mbMiddle, {}, 50, 50);
    Clock.Advance(500);
    W->MouseUp(mbMiddle, {}, 50, 50);
  }
  EXPECT_FALSE(W->IsFocused()) << "the press did not even take the focus";
  EXPECT_FALSE(W->ClickPending());
  EXPECT_EQ(SlideNum(), 1);
  {
    TTestClock Clock;
    W->MouseDown(mbLeft, {}, 50, 50);
    Clock.Advance(500);
    W->MouseUp(mbLeft, {}, 50, 50);
  }
  EXPECT_TRUE(W->IsFocused()) << "a left press does";
  EXPECT_EQ(SlideNum(), 2);
}

TEST_F(PresentationWinXcb, OutputWindowsAndTransitionPreviewsHideTheCursorUnlessShowMouse) {
  struct TCase {
    const char* Name;
    TkvPresentationDisplayMode Mode;
    bool ShowMouse;
    TCursor Cursor;
    bool CloseIcon = false;
  };
  const TCase Cases[] = {
      {"live", dmLive, false, crNone},
      {"fold-back", dmFoldBack, false, crNone},
      {"transition preview", dmPreviewTransition, false, crNone},
      {"live showing the mouse", dmLive, true, crDefault},
      {"live showing its close icon", dmLive, false, crDefault, true},
      {"fold-back showing its close icon", dmFoldBack, false, crDefault, true},
      {"preview", dmPreview, false, crDefault},
      {"editor", dmEdit, false, crDefault},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TProbeWin* W = Shown(C.Mode);
    W->SetShowMouse(C.ShowMouse);
    W->ShowControllerFinal()->SetIsCloseIconShowing(C.CloseIcon);
    W->SetCursor(crCross);
    W->MouseMove({}, 30, 40);
    EXPECT_EQ(W->Cursor(), C.Cursor);
  }
}

TEST_F(PresentationWinXcb, ShiftF10AndTheMenuKeyOpenTheMenuButNotWithAlt) {
  TProbeWin* W = Shown(dmPreview);
  W->SetFocus();
  ASSERT_TRUE(W->IsFocused());
  struct TCase {
    const char* Name;
    uint16_t Key;
    TShiftState Shift;
    bool Opens;
  };
  const TCase Cases[] = {
      {"Shift+F10", 121, {ssShift}, true},
      {"menu key", 93, {}, true},
      {"Shift+menu key", 93, {ssShift}, true},
      {"Alt+menu key", 93, {ssAlt}, false},
      {"F10", 121, {}, false},
      {"Ctrl+Shift+F10", 121, {ssShift, ssCtrl}, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    W->Menus.clear();
    uint16_t Key = C.Key;
    W->DialogKey(Key, C.Shift);
    EXPECT_EQ(W->Menus.size(), C.Opens ? 1u : 0u);
    EXPECT_EQ(Key, C.Opens ? 0 : C.Key) << "an opening key is used up";
  }
  Forms.back()->SetFocused(nullptr);
  ASSERT_FALSE(W->IsFocused());
  W->Menus.clear();
  uint16_t Key = 93;
  W->DialogKey(Key, {});
  EXPECT_TRUE(W->Menus.empty()) << "an unfocused window opens no menu";
}

// An editor window whose main layer shows a presentation of Count slides, the first current.
class PresentationWinEditing : public PresentationWinXcb {
 protected:
  void Make(int32_t Count) {
    W = Shown(dmEdit);
    TkvShowController* SC = W->ShowController();
    TkvSlide* First = nullptr;
    {
      TkvShowControllerLock G(SC);
      P = SC->CreatePresentation(ptPresentation);
      for (int32_t I = 0; I < Count; ++I) {
        TkvSlide* S = P->CreateSlide();
        if (!First) First = S;
      }
    }
    SC->GoLive(lsNextPresentation, First, false, true);
    ASSERT_TRUE(RunUntil([&] { return SC->CurrentSlide() == First; }));
  }
  std::vector<int64_t> RowIDs() {
    TkvShowControllerLock G(W->ShowController());
    std::vector<int64_t> Out;
    for (int32_t I = 0; I < P->SlideCount(); ++I) Out.push_back(P->Slides(I)->RowID());
    return Out;
  }
  TProbeWin* W = nullptr;
  TkvPresentation* P = nullptr;
};

TEST_F(PresentationWinEditing, DeletingTheOnlyVisibleSlideAddsOneFirst) {
  struct TCase {
    const char* Name;
    int32_t Slides;
    bool AllowEmpty;
    size_t Left;
    bool NewSlide;
  };
  const TCase Cases[] = {
      {"the only slide", 1, false, 1, true},
      {"the only slide, empty allowed", 1, true, 0, false},
      {"one of two", 2, false, 1, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Make(C.Slides);
    const std::vector<int64_t> Before = RowIDs();
    W->DeleteSlide(0, C.AllowEmpty);
    const std::vector<int64_t> After = RowIDs();
    ASSERT_EQ(After.size(), C.Left);
    for (int64_t ID : After) EXPECT_NE(ID, Before[0]) << "the slide asked for went";
    if (!After.empty()) {
      EXPECT_EQ(std::find(Before.begin(), Before.end(), After[0]) == Before.end(), C.NewSlide);
    }
  }
}

TEST_F(PresentationWinEditing, DeletingTheSelectedSlidesKeepsOneSlide) {
  Make(3);
  {
    TkvShowControllerLock G(W->ShowController());
    for (int32_t I = 0; I < 3; ++I) P->Slides(I)->SetSelected(I != 1);
  }
  const std::vector<int64_t> Before = RowIDs();
  W->DeleteSelectedSlides();
  EXPECT_EQ(RowIDs(), std::vector<int64_t>{Before[1]});
  {
    TkvShowControllerLock G(W->ShowController());
    P->Slides(0)->SetSelected(true);
  }
  W->DeleteSelectedSlides();
  const std::vector<int64_t> Last = RowIDs();
  ASSERT_EQ(Last.size(), 1u) << "the last slide gives way to a new one";
  EXPECT_NE(Last[0], Before[1]);
}

TEST_F(PresentationWinEditing, NewElementsAreCentredSelectedAndCommentsGetTheirNotes) {
  struct TCase {
    const char* Name;
    TkvSlideElementType Type;
    bool Text, Comment;
  };
  const TCase Cases[] = {
      {"text", etText, true, false},
      {"comment", etComment, true, true},
      {"image", etImage, false, false},
  };
  Make(1);
  TkvSlideElement* Previous = nullptr;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvSlideElement* E = W->AddElement(C.Type, 160, 120);
    ASSERT_NE(E, nullptr);
    TkvShowControllerLock G(W->ShowController());
    TkvSlide* S = W->ShowController()->CurrentSlide();
    const TPointF Size = S->ValToElement(TPointF(160, 120), false);
    ASSERT_TRUE(Size.X > 0 && Size.X < 1 && Size.Y > 0 && Size.Y < 1) << Size.X << " × " << Size.Y;
    const TkvVectorRectF D = E->Dims();
    EXPECT_NEAR(D.Left, 0.5f - Size.X / 2, 1e-4);
    EXPECT_NEAR(D.Top, 0.5f - Size.Y / 2, 1e-4);
    EXPECT_NEAR(D.Width, Size.X, 1e-4);
    EXPECT_TRUE(E->Selected());
    if (Previous) {
      EXPECT_FALSE(Previous->Selected()) << "the new element alone is selected";
    }
    Previous = E;
    auto* Text = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
    EXPECT_EQ(Text != nullptr, C.Text);
    EXPECT_EQ(E->MasterOverrides().Contains(mofText), C.Text);
    EXPECT_EQ(E->MasterOverrides().Contains(mofBackground), C.Comment);
    if (C.Comment) {
      ASSERT_NE(Text, nullptr);
      EXPECT_EQ(Text->PlainText(), u"Some Notes");
      EXPECT_EQ(E->BackgroundPainter()->Resource(), nullptr) << "no maker knows the comment background yet";
    }
  }
}

// Records the drags started instead of running the desktop's drag loop.
// The editor window asks before it ends the main layer's editing when the focus goes elsewhere;
// other windows never ask, and a window that keeps the focus does not either.
TEST_F(PresentationWinXcb, OnlyAnEditorThatLosesTheFocusAsksToEndItsEditing) {
  TProbeWin* W = Shown(dmEdit);
  auto* Other = new TProbeWin(W->Parent());
  Other->SetBounds(0, 0, 10, 10);
  Other->SetParent(W->Parent());
  int32_t Asked = 0;
  W->SetOnShowKillFocus([&](TObject* Sender, bool& Allow) {
    EXPECT_EQ(Sender, W);
    EXPECT_TRUE(Allow) << "editing ends unless the handler keeps it";
    ++Asked;
  });
  W->SetFocus();
  ASSERT_TRUE(W->IsFocused());
  EXPECT_EQ(Asked, 0) << "taking the focus asks nothing";
  W->CheckForKillFocus();
  EXPECT_EQ(Asked, 0) << "a focused window keeps its editing";
  Other->SetFocus();
  EXPECT_EQ(Asked, 1);
  W->CheckForKillFocus();
  EXPECT_EQ(Asked, 2) << "asked directly while the focus is elsewhere";

  // A window that is not the editor's no longer follows the focus, and asks nothing.
  W->SetFocus();
  W->SetDisplayMode(dmPreview);
  Other->SetFocus();
  W->CheckForKillFocus();
  EXPECT_EQ(Asked, 2);
  W->SetDisplayMode(dmEdit);
  W->SetFocus();
  Other->SetFocus();
  EXPECT_EQ(Asked, 3) << "back in the editor it follows the focus again";
}

// A resize reaches the main layer at the next paint, once for a burst, and only when the size
// or scale changed; zoom and scroll go through to the renderer only once it has a context.
TEST_F(PresentationWinXcb, AResizeLaysTheMainLayerOutOnceAtTheNextPaint) {
  auto* Bare = new TProbeWin(NewForm());
  EXPECT_FALSE(Bare->ZoomAuto());
  Bare->SetScrollPos(TPointF(3, 4));
  EXPECT_EQ(Bare->ScrollPos(), TPointF(0, 0)) << "without a context the scroll position is not kept";
  TProbeWin* W = Shown(dmPreview);
  EXPECT_TRUE(W->ZoomAuto());
  W->SetZoomAuto(false);
  EXPECT_FALSE(W->Renderer()->ZoomAuto());
  W->SetScrollPos(TPointF(3, 4));
  EXPECT_EQ(W->Renderer()->ScrollPos(), TPointF(3, 4));

  int32_t Resized = 0;
  W->SetOnPresentationResize([&](TObject* Sender) {
    EXPECT_EQ(Sender, W);
    ++Resized;
  });
  W->ResizeContext();
  const int32_t First = Resized;
  EXPECT_LE(First, 1);
  for (float Width : {200.f, 220.f, 240.f}) W->SetBounds(10, 20, Width, 180);
  EXPECT_EQ(Resized, First) << "a window with a size resizes at its next paint";
  ASSERT_TRUE(RunUntil([&] { return Resized == First + 1; }));
  Idle(100);
  W->ResizeContext();
  EXPECT_EQ(Resized, First + 1) << "the same size lays out nothing again";
}

// A window moved partly off its display is marked to be painted whole after every move, until
// a move brings it back inside.
TEST_F(PresentationWinXcb, AWindowMovedPartlyOffItsDisplayIsRepaintedWholeAfterMoves) {
  auto* F = TCommonCustomForm::CreateNew<TkvForm>(nullptr);
  Forms.push_back(F);
  TProbeWin* W = ShownOn(F, dmPreview);
  EXPECT_FALSE(W->WantMoveFix());
  F->SetBoundsF(-200, 40, 400, 300);
  EXPECT_TRUE(W->WantMoveFix());
  F->SetBoundsF(-100, 40, 400, 300);
  EXPECT_TRUE(W->WantMoveFix()) << "still partly off";
  F->SetBoundsF(60, 40, 400, 300);
  EXPECT_FALSE(W->WantMoveFix()) << "back inside";
}

// The selection of the main layer's current slide, as the inspectors read it.
TEST_F(PresentationWinXcb, TheSelectedResourceIsTheCurrentSlidesAndTheTextFormOnlyForText) {
  TProbeWin* W = Shown(dmEdit);
  EXPECT_EQ(W->SelectedResource(), nullptr);
  TkvShowController* SC = W->ShowController();
  TkvSlide* S;
  {
    TkvShowControllerLock G(SC);
    TkvPresentation* P = SC->CreatePresentation(ptPresentation);
    S = ColourSlide(P, 0x00FF00);
  }
  SC->GoLive(lsNextPresentation, S, false, true);
  ASSERT_TRUE(RunUntil([&] { return SC->CurrentSlide() == S; }));
  EXPECT_EQ(W->SelectedResource(), nullptr) << "nothing selected";
  TkvSlideElement* Text = W->AddElement(etText, 100, 50);
  ASSERT_NE(Text, nullptr);
  {
    TkvShowControllerLock G(SC);
    Text->ForegroundPainter()->InitResourceData();
  }
  ASSERT_NE(W->SelectedTextResource(), nullptr);
  EXPECT_EQ(static_cast<TkvShowResourceData*>(W->SelectedTextResource()), W->SelectedResource());
  {
    TkvShowControllerLock G(SC);
    Text->SetSelected(false);
    TkvSlideElement* Colour = S->CreateElement(etImage, -1);
    auto* C = new TkvColorResource();
    C->SetColor(0x0000FF);
    Colour->ForegroundPainter()->SetResource(C);
    Colour->AddMasterOverride(mofForeground, false);
    Colour->ForegroundPainter()->InitResourceData();
    Colour->SetSelected(true);
  }
  EXPECT_NE(W->SelectedResource(), nullptr);
  EXPECT_EQ(W->SelectedTextResource(), nullptr) << "a colour is no text";
}

class TRecordingDragService : public TInterfacedObject, public IFMXDragDropService {
 public:
  struct TDrag {
    int32_t Width, Height;
    size_t Formats;
    uint32_t Centre;
  };
  std::vector<TDrag> Drags;
  uint32_t BeginDragDrop(const Ref<IFMXDragData>& Data, uint32_t, const TBitmap* Image, const TPointF&) override {
    TDrag D{Image ? Image->Width() : 0, Image ? Image->Height() : 0, Data ? Data->FormatNames().size() : 0, 0};
    TBitmapData BD;
    if (Image && const_cast<TBitmap*>(Image)->Map(TMapAccess::Read, BD)) {
      D.Centre = BD.GetPixel(D.Width / 2, D.Height / 2);
      const_cast<TBitmap*>(Image)->Unmap(BD);
    }
    Drags.push_back(D);
    return DragEffectNone;
  }
};

TEST_F(PresentationWinXcb, TheSlideIsDraggedOutOnlyWithCanDragAndBeyondSixUnits) {
  TProbeWin* W = Shown(dmPreview, dtMain, 400, 300);
  TkvShowController* SC = W->ShowController();
  TkvSlide* Slide = nullptr;
  {
    TkvShowControllerLock G(SC);
    Slide = ColourSlide(SC->CreatePresentation(ptPresentation), 0x00FF00);
  }
  SC->GoLive(lsNextPresentation, Slide, false, true);
  ASSERT_TRUE(RunUntil([&] { return SC->CurrentSlide() == Slide; }));
  {
    // The slide's own thumbnail, should the main thread's paint of one not come through.
    TkvShowControllerLock G(SC);
    std::unique_ptr<TkvBitmap> Thumb = TkvBitmap::CreateBitmap(btGUI, 160, 120);
    Thumb->Clear(0xFF00FF00);
    Slide->SetThumbnail(std::move(Thumb));
  }
  Ref<TRecordingDragService> Service(new TRecordingDragService);
  // The service stands in for the platform's for this test only, whatever it asserts.
  struct TSwap {
    Ref<IFMXDragDropService> Platform = TPlatformServices::Current().GetPlatformService<IFMXDragDropService>();
    explicit TSwap(const Ref<IFMXDragDropService>& S) { Put(S); }
    ~TSwap() { Put(Platform); }
    static void Put(const Ref<IFMXDragDropService>& S) {
      TPlatformServices::Current().RemovePlatformService<IFMXDragDropService>();
      if (S) TPlatformServices::Current().AddPlatformService<IFMXDragDropService>(S);
    }
  } Swap(Ref<IFMXDragDropService>(Service.get()));

  struct TCase {
    const char* Name;
    bool CanDrag;
    TMouseButton Button;
    float Move;
    bool Drags;
  };
  const TCase Cases[] = {
      {"seven units", true, mbLeft, 7, true},
      {"six units", true, mbLeft, 6, false},
      {"without CanDrag", false, mbLeft, 50, false},
      {"the right button", true, mbRight, 50, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Service->Drags.clear();
    W->SetCanDrag(C.CanDrag);
    TCursor Cursor = crDefault;
    W->MouseDown(C.Button, {}, 100, 100, Cursor, true);
    W->MouseMove({}, 100 + C.Move, 100, Cursor, true);
    // Further away still: the press has had its drag, if any.
    if (C.Move > 6) W->MouseMove({}, 100 + C.Move + 20, 100, Cursor, true);
    W->MouseUp(C.Button, {}, 100, 100, Cursor, true);
    ASSERT_EQ(Service->Drags.size(), C.Drags ? 1u : 0u) << "one drag per press at most";
    if (C.Drags) {
      EXPECT_EQ(Service->Drags[0].Width, 80);
      EXPECT_EQ(Service->Drags[0].Height, 60) << "400 × 300 gives 80 × 60";
      EXPECT_EQ(Service->Drags[0].Formats, 0u);
      EXPECT_TRUE(gputest::PixelNear(Service->Drags[0].Centre, 0xFF00FF00, 2))
          << std::hex << Service->Drags[0].Centre << ": the slide's thumbnail";
    }
  }
}

// --- Input passed on to the main layer ------------------------------------------------------

// Desktop drag data of one format, as the Qt host hands it over.
class TDesktopDragData : public TInterfacedObject, public IFMXDragData {
 public:
  TDesktopDragData(String Name, std::string Bytes) : FName(std::move(Name)), FBytes(std::move(Bytes)) {}
  std::vector<String> FormatNames() override { return {FName}; }
  bool GetFormat(const String& Name, TBytes& Data) override {
    if (!SameText(Name, FName)) return false;
    Data.assign(FBytes.begin(), FBytes.end());
    return true;
  }

 private:
  String FName;
  std::string FBytes;
};

// An editor window of 320 × 240 (output the same) whose current slide holds an image element
// I at (40, 40, 60, 60) and a text element T at (160, 100, 120, 60), prepared.
class PresentationWinInput : public PresentationWinXcb {
 protected:
  void Make() {
    W = Shown(dmEdit);
    SC = W->ShowController();
    TkvSlide* S = nullptr;
    {
      TkvShowControllerLock G(SC);
      TkvPresentation* P = SC->CreatePresentation(ptPresentation);
      S = P->CreateSlide();
      I = S->CreateElement(etImage, -1);
      I->SetPositionLow(40 / 320.0f, 40 / 240.0f, 60 / 320.0f, 60 / 240.0f);
      T = S->CreateElement(etText, -1);
      T->SetPositionLow(160 / 320.0f, 100 / 240.0f, 120 / 320.0f, 60 / 240.0f);
      TkvTextResource* Text = TkvPresentation::CreateTextResource(T, NewGUIDString(), nullptr);
      Text->SetPlainText(u"Words");
      T->AddMasterOverride(mofText, false);
    }
    SC->GoLive(lsNextPresentation, S, false, true);
    ASSERT_TRUE(RunUntil([&] {
      TkvShowControllerLock G(SC);
      return SC->CurrentSlide() == S && S->Prepared();
    }));
  }
  float Left(TkvSlideElement* E) {
    TkvShowControllerLock G(SC);
    return E->ScreenDims().Left;
  }
  // The element's centre in local units (the editor shows the slide inside a border).
  TPointF Centre(TkvSlideElement* E) {
    TkvShowControllerLock G(SC);
    const TkvVectorRectF R = E->ScreenDims();
    return TPointF(R.Left + R.Width / 2, R.Top + R.Height / 2);
  }
  String TextOf(TkvSlideElement* E) {
    TkvShowControllerLock G(SC);
    auto* R = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
    return R ? R->PlainText() : u"";
  }
  TProbeWin* W = nullptr;
  TkvShowController* SC = nullptr;
  TkvSlideElement* I = nullptr;
  TkvSlideElement* T = nullptr;
};

// Presses, moves and releases reach the main layer in output pixels: a press selects, a drag
// past the threshold moves the selection by the distance. The layer answers the window as the
// start of drags out of it.
TEST_F(PresentationWinInput, TheMouseSelectsAndDragsElementsInOutputPixels) {
  Make();
  EXPECT_EQ(SC->GetDragStartControl(), W);
  const TPointF At = Centre(I);
  const float Start = Left(I);
  TCursor Cursor = crDefault;
  W->MouseDown(mbLeft, {}, At.X, At.Y, Cursor, true);
  W->MouseUp(mbLeft, {}, At.X, At.Y, Cursor, true);
  EXPECT_TRUE(I->Selected());
  // Ctrl: no snapping, so the element follows the mouse exactly.
  W->MouseDown(mbLeft, {}, At.X, At.Y, Cursor, true);
  W->MouseMove({ssCtrl}, At.X + 5, At.Y, Cursor, true);
  EXPECT_FALSE(SC->MouseDragging()) << "5 units is still a click";
  W->MouseMove({ssCtrl}, At.X + 30, At.Y, Cursor, true);
  EXPECT_TRUE(SC->MouseDragging());
  W->MouseUp(mbLeft, {ssCtrl}, At.X + 30, At.Y, Cursor, true);
  EXPECT_NEAR(Left(I), Start + 30, 0.6);
  EXPECT_FALSE(SC->MouseDragging());
}

// The keys go to the main layer: through the class library's key event and, with the focus,
// as dialog keys; the arrows nudge the selection, Escape clears it.
TEST_F(PresentationWinInput, KeysReachTheMainLayer) {
  Make();
  {
    TkvShowControllerLock G(SC);
    SC->CurrentSlide()->SelectSingleElement(I);
  }
  const float Start = Left(I);
  uint16_t Key = vkRight;
  char16_t Char = 0;
  W->KeyDown(Key, Char, {ssShift});
  EXPECT_NEAR(Left(I), Start + 10, 0.05) << "Shift+right moves 10";
  W->SetFocus();
  ASSERT_TRUE(RunUntil([&] { return W->IsFocused(); }));
  Key = vkLeft;
  W->DialogKey(Key, {});
  EXPECT_NEAR(Left(I), Start + 9, 0.05);
  Key = vkEscape;
  W->DialogKey(Key, {});
  EXPECT_EQ(Key, 0);
  EXPECT_FALSE(I->Selected());
}

// A desktop drag of text over the text element is the main layer's to drop and the text takes
// it; a drag of an image file is refused.
TEST_F(PresentationWinInput, TextDraggedInDropsIntoTheTextAndFilesAreRefused) {
  Make();
  InitDragDropLinux();
  struct TCase {
    const char* Name;
    String Format;
    std::string Bytes;
    bool Taken;
  };
  const TCase Cases[] = {
      {"an image file", u"text/uri-list", "file:///tmp/picture.png\r\n", false},
      {"text", u"CF_UNICODETEXT", "dropped ", true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDragObject Data;
    Data.PlatformData = Ref<IInterface>(static_cast<IFMXDragData*>(new TDesktopDragData(C.Format, C.Bytes)));
    const TPointF At = Centre(T);
    W->DragEnter(Data, At);
    // Xlib's None hides the enumerator's name here.
    const TDragOperation NoOperation{};
    TDragOperation Op = NoOperation;
    W->DragOver(Data, At, Op);
    EXPECT_EQ(Op != NoOperation, C.Taken);
    EXPECT_EQ(W->DropInShowController(), C.Taken);
    W->DragDrop(Data, At);
    EXPECT_EQ(Pos(u"dropped", TextOf(T)) > 0, C.Taken) << UTF16ToUTF8(TextOf(T));
  }
}

// Outside the editor the main layer leaves the menu to the window: each request builds a new
// popup of the window's own menu items (its pop-up handler run first) and shows it for the
// window.
TEST_F(PresentationWinInput, EachMenuRequestBuildsAPopupWithTheWindowsItems) {
  W = Shown(dmPreview);
  SC = W->ShowController();
  {
    TkvShowControllerLock G(SC);
    TkvSlide* S = SC->CreatePresentation(ptPresentation)->CreateSlide();
    SC->SetCurrentSlide(S);
  }
  ASSERT_TRUE(RunUntil([&] { return SC->CurrentSlide() != nullptr; }));
  // The menu items are copied by class, as the program registers them at start.
  RegisterFmxMenusClasses();
  auto* Own = new TPopupMenu(W);
  for (const char16_t* Text : {u"First", u"Second"}) {
    auto* Item = new TMenuItem(Own);
    Item->SetText(Text);
    Item->SetParent(Own);
  }
  int32_t OwnPopups = 0;
  Own->OnPopup = [&](TObject*) { ++OwnPopups; };
  W->SetPopupMenu(Own);
  for (int32_t Round = 1; Round <= 2; ++Round) {
    SCOPED_TRACE(Round);
    bool Open = false;
    QTimer::singleShot(0, [&] {
      if (TPopupMenu* M = W->ContextPopup()) {
        Open = M->IsOpen();
        M->CloseMenu();
      }
    });
    EXPECT_TRUE(W->TkvPresentationWin::ShowContextMenu(W->LocalToScreen(TPointF(50, 50))));
    QCoreApplication::processEvents();
    TPopupMenu* M = W->ContextPopup();
    ASSERT_NE(M, nullptr);
    EXPECT_TRUE(Open) << "the popup was shown";
    ASSERT_EQ(M->ItemsCount(), 2) << "the window's items, not gathered over requests";
    EXPECT_EQ(M->Items(0)->Text(), u"First");
    EXPECT_EQ(M->PopupComponent(), W);
    EXPECT_EQ(OwnPopups, Round);
  }
}

// A key pressed on the keyboard reaches the main layer once, though the class library offers
// a key the focused control left unconsumed again as a dialog key.
TEST_F(PresentationWinInput, AKeyPressOnTheKeyboardReachesTheMainLayerOnce) {
  Make();
  {
    TkvShowControllerLock G(SC);
    SC->CurrentSlide()->SelectSingleElement(I);
  }
  W->SetFocus();
  ASSERT_TRUE(RunUntil([&] { return W->IsFocused(); }));
  const float Start = Left(I);
  QWidget* Window = Widget(Forms.back());
  QTest::keyClick(Window, Qt::Key_Right);
  QCoreApplication::processEvents();
  EXPECT_NEAR(Left(I), Start + 1, 0.05);
  QTest::keyClick(Window, Qt::Key_Down, Qt::ShiftModifier);
  QCoreApplication::processEvents();
  EXPECT_NEAR(Left(I), Start + 1, 0.05);
  QTest::keyClick(Window, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_FALSE(I->Selected());
}

// Characters typed on the keyboard go into the focused text through the main layer, each
// once; without a focused text they type nothing, and a control character is no text.
TEST_F(PresentationWinInput, TypedCharactersGoIntoTheFocusedText) {
  Make();
  W->SetFocus();
  ASSERT_TRUE(RunUntil([&] { return W->IsFocused(); }));
  QWidget* Window = Widget(Forms.back());
  QTest::keyClicks(Window, "xy");
  QCoreApplication::processEvents();
  EXPECT_EQ(TextOf(T), u"Words") << "nothing is being edited";
  {
    TkvShowControllerLock G(SC);
    SC->CurrentSlide()->SelectSingleElement(T);
    T->SetFocused(true);
  }
  QTest::keyClicks(Window, "Hi 2");
  QCoreApplication::processEvents();
  const String Typed = TextOf(T);
  EXPECT_GT(Pos(u"Hi 2", Typed), 0) << UTF16ToUTF8(Typed);
  EXPECT_GT(Pos(u"Words", Typed), 0) << UTF16ToUTF8(Typed);
  EXPECT_EQ(Typed.size(), String(u"Words").size() + 4) << "each character once: " << UTF16ToUTF8(Typed);
  uint16_t Key = 0;
  char16_t Escape = 0x1B;
  W->KeyDown(Key, Escape, {});
  EXPECT_EQ(TextOf(T), Typed) << "a control character is no text";
  EXPECT_TRUE(T->Focused());
}

TEST(PresentationWinOnXvfb, ThePresentationWindowCasesOnAnXServer) {
  if (std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "already on the X server";
  TXvfb X;
  ASSERT_FALSE(X.Display().empty()) << "Xvfb did not start";
  const std::string Suppressions = MakeTempDir("lsan") + "/dbus.supp";
  WriteFileBytes(Suppressions, "leak:libdbus-1.so\n");
  EXPECT_EQ(
      RunTestInChild("PresentationWinXcb.*:PresentationWinClicks.*:PresentationWinEditing.*:PresentationWinInput.*",
                     {{"LMR_TEST_QT_PLATFORM", "xcb"},
                      {"DISPLAY", X.Display()},
                      {"WAYLAND_DISPLAY", ""},
                      {"LIBGL_ALWAYS_SOFTWARE", "1"},
                      {"LSAN_OPTIONS", "suppressions=" + Suppressions}}),
      0);
}

}  // namespace

// The shape elements the editor adds: an empty shape of the given size (drawing with the pen
// when the user made it), or one read from a shape container text; both with the shape
// override, centred and selected.
TEST_F(PresentationWinEditing, EmptyAndXMLShapesGetTheirOwnShapeResource) {
  Make(1);
  for (bool UserCreated : {false, true}) {
    SCOPED_TRACE(UserCreated);
    TkvSlideElement* E = W->AddEmptyShape(160, 120, UserCreated);
    ASSERT_NE(E, nullptr);
    TkvShowControllerLock G(W->ShowController());
    EXPECT_EQ(E->ElementType(), etShape);
    EXPECT_TRUE(E->MasterOverrides().Contains(mofShape));
    EXPECT_TRUE(E->Selected());
    auto* Shape = dynamic_cast<TkvShapeResource*>(E->ShapePainter()->Resource());
    ASSERT_NE(Shape, nullptr);
    EXPECT_TRUE(Shape->SessionUserCreated() == UserCreated);
    TkvShapeResourceData* D = Shape->ResourceData();
    ASSERT_NE(D, nullptr);
    EXPECT_TRUE(D->IsEmptyCustomShape());
    EXPECT_EQ(D->ShapeError(), u"");
    EXPECT_EQ(D->CanEditPoints(), UserCreated);
    EXPECT_EQ(D->PenAction(), UserCreated ? TkvShapeResourceData::paNewPath : TkvShapeResourceData::paNone);
  }
  const String XML = ShapeToXMLText(NewEmptyDrawingMLShape());
  TkvSlideElement* E = W->AddXMLShape(XML, 200, 100);
  ASSERT_NE(E, nullptr);
  TkvShowControllerLock G(W->ShowController());
  EXPECT_TRUE(E->MasterOverrides().Contains(mofShape));
  EXPECT_TRUE(E->Selected());
  auto* Shape = dynamic_cast<TkvShapeResource*>(E->ShapePainter()->Resource());
  ASSERT_NE(Shape, nullptr);
  EXPECT_EQ(Shape->ShapeData(), XML);
  EXPECT_FALSE(Shape->SessionUserCreated());
}

// --- Library items dropped onto the current slide -----------------------------------------------
// The loader's operations are the test's own: they record what the window passes and make real
// elements on the slide, as the loader does.

namespace {

// A flat list of row ids over a real media library file.
class TDropSource : public TkvDataSourceSelector {
 public:
  TDropSource(TkvSQLiteDB* DB, std::initializer_list<int64_t> RowIDs) : TkvDataSourceSelector(false), FDB(DB) {
    for (int64_t ID : RowIDs) Data()->VisibleIDs->Add(ID);
  }
  TkvSQLiteDB* GetDB() override { return FDB; }

 private:
  TkvSQLiteDB* FDB;
};

struct TMediaCall {
  TlmFileMgr* FileMgr;
  TkvShowControllerBase* ShowController;
  TkvSlide* Slide;
  TkvSQLiteDB* MediaDB;
  int64_t RowID;
  TPointF Pos;
  bool Select, Centered;
  TkvSlideElement* Made;
};
struct TScriptureCall {
  TkvSlide* Slide;
  TkvBaseSelector* Selector;
  TkvSlideElement* Element;
};
struct TThemeLoadCall {
  TlmFileMgr* FileMgr;
  TkvPresentationList* List;
  TkvSQLiteDB* DB;
  int64_t RowID;
  TkvPresentation *GlobalTheme, *DefaultTheme;
  bool MustBeReady, PreferDBGlobal, ReApply;
};
struct TThemeApplyCall {
  TkvPresentation *Presentation, *Theme;
  int64_t DstSlideRowID;
  int32_t DstRecType;
  String SlideUID;
  bool Reset;
  bool SlideInBatch;  // the slide it was applied to had its update batch open
};

class PresentationWinDrops : public PresentationWinEditing {
 protected:
  void SetUp() override {
    PresentationWinEditing::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    DB = std::make_unique<TkvSQLiteDB>(UTF8ToUTF16(MakeTempDir("drops") + "/media.db"), false, String());
    using Ops = TkvPresentationsLoaderOps;
    OldMedia = Ops::RegisterMediaToSlideLow([this](TlmFileMgr* FM, TkvShowControllerBase* SC, TkvSlide* S,
                                                   TkvSQLiteDB* MDB, int64_t RowID, const TPointF& Pos, bool Select,
                                                   bool Centered) -> TkvSlideElement* {
      if (RowID == FailRowID) throw EInvalidOperation(u"the media row is damaged");
      TkvSlideElement* E = S->CreateElement(etImage, -1);
      E->SetDims(TkvVectorRectF(Pos, 0.1f, 0.1f));
      E->SetSelected(Select);
      Media.push_back({FM, SC, S, MDB, RowID, Pos, Select, Centered, E});
      return E;
    });
    OldScripture = Ops::RegisterScriptureToElementLow(
        [this](TkvSlide* S, TkvBaseSelector* Sel, TkvSlideElement* E) -> TkvSlideElement* {
          Scripture.push_back({S, Sel, E});
          if (E) return E;
          TkvSlideElement* New = S->CreateElement(etText, -1);
          New->SetDims(TkvVectorRectF(TPointF(0, 0), 1, 1));
          return New;
        });
    OldLoad = Ops::RegisterPresentationSelectorToPresentationLow(
        [this](TlmFileMgr* FM, TkvPresentationList* List, TkvSQLiteDB* TDB, TkvPresentationType, int64_t RowID,
               TkvPresentation* Global, TkvPresentation* Default, bool MustBeReady, bool PreferDBGlobal,
               bool ReApply) -> TkvPresentation* {
          Loads.push_back({FM, List, TDB, RowID, Global, Default, MustBeReady, PreferDBGlobal, ReApply});
          if (!LoadGivesTheme) return nullptr;
          // A presentation theme whose title element gets its sample text once the theme's
          // context is made.
          TkvPresentation* T = List->CreatePresentation(ptPresentationTheme);
          TkvSlide* S = T->CreateSlide();
          S->CreateElement(etText, -1)->SetUID(u"TITLE");
          return T;
        });
    OldApply = Ops::RegisterThemeToPresentationLow(
        [this](TkvPresentation* P, TkvPresentation* T, int64_t RowID, int32_t RecType, const String& UID, bool Reset) {
          TkvSlide* S = nullptr;
          for (int32_t I = 0; I < P->SlideCount(); ++I)
            if (P->Slides(I)->RowID() == RowID) S = P->Slides(I);
          Applied.push_back({P, T, RowID, RecType, UID, Reset, S && S->IsUpdating()});
        });
    Saved = true;
  }
  void TearDown() override {
    if (Saved) {
      using Ops = TkvPresentationsLoaderOps;
      Ops::RegisterMediaToSlideLow(OldMedia);
      Ops::RegisterScriptureToElementLow(OldScripture);
      Ops::RegisterPresentationSelectorToPresentationLow(OldLoad);
      Ops::RegisterThemeToPresentationLow(OldApply);
    }
    PresentationWinEditing::TearDown();
  }
  // A list over the test's library with the rows 11, 22, ... (Count of them), those at the
  // given item indexes marked and the item Focused focused.
  std::unique_ptr<TkvBaseSelector> List(int32_t Count, std::initializer_list<int32_t> Marked, int32_t Focused = 0) {
    auto S = std::make_unique<TkvBaseSelector>(nullptr);
    auto* Source = new TDropSource(DB.get(), {});
    for (int32_t I = 1; I <= Count; ++I) Source->Data()->VisibleIDs->Add(int64_t(I) * 11);
    S->SetDataSource(Source);
    for (int32_t I : Marked) S->SetSelected(I, true);
    S->SetSelectedIndexLow(Focused);
    return S;
  }
  // An element already on the current slide, selected.
  TkvSlideElement* SelectedElement() {
    TkvShowControllerLock G(W->ShowController());
    TkvSlideElement* E = W->ShowController()->CurrentSlide()->CreateElement(etImage, -1);
    E->SetSelected(true);
    return E;
  }
  // Nothing of the window is left locked or batched: a worker takes the main layer's lock (the
  // render and prepare threads hold it now and then, so it tries until a limit) and, holding
  // it, finds neither the layer, the current slide nor its presentation in an update.
  void ExpectReleased() {
    TkvShowController* SC = W->ShowController();
    bool Locked = false, Updating = true;
    std::thread T([&] {
      Locked = WaitUntil([&] { return SC->TryLock(); }, std::chrono::seconds(10));
      if (!Locked) return;
      TkvSlide* S = SC->CurrentSlide();
      Updating = SC->IsUpdating() || (S && (S->IsUpdating() || S->Presentation()->IsUpdating()));
      SC->UnLock();
    });
    T.join();
    EXPECT_TRUE(Locked) << "the main layer's lock was given back";
    EXPECT_FALSE(Updating) << "every batch was closed";
  }

  std::unique_ptr<TkvSQLiteDB> DB;
  std::vector<TMediaCall> Media;
  std::vector<TScriptureCall> Scripture;
  std::vector<TThemeLoadCall> Loads;
  std::vector<TThemeApplyCall> Applied;
  int64_t FailRowID = -1;
  bool LoadGivesTheme = true;
  bool Saved = false;
  TkvPresentationsLoaderOps::TMediaToSlideLowMethod OldMedia;
  TkvPresentationsLoaderOps::TScriptureToElementLowMethod OldScripture;
  TkvPresentationsLoaderOps::TPresentationSelectorToPresentationLowMethod OldLoad;
  TkvPresentationsLoaderOps::TThemeToPresentationLowMethod OldApply;
};

}  // namespace

// Media rows dropped onto the slide: in list order, one step of 25 × 25 window pixels apart,
// starting at the drop point or, centred, spread around the middle of the slide; each new
// element selected and the ones before unselected.
TEST_F(PresentationWinDrops, MediaRowsComeInListOrderOneStepApart) {
  struct TCase {
    const char* Name;
    int32_t Rows;
    std::initializer_list<int32_t> Marked;  // in the order the user marked them
    bool Centered;
    std::vector<int64_t> RowIDs;
    float StartSteps;  // a centred start lies this many steps before the middle
  };
  const TCase Cases[] = {
      {"dropped", 5, {4, 1, 3}, false, {11, 33, 44}, 0},
      {"three centred", 5, {5, 2, 3}, true, {22, 33, 55}, 1},
      {"four centred", 4, {1, 2, 3, 4}, true, {11, 22, 33, 44}, 2},
      {"one centred", 2, {2}, true, {22}, 0},
  };
  const TPointF Drop(200, 60);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Make(1);
    Media.clear();
    TkvSlideElement* Before = SelectedElement();
    std::unique_ptr<TkvBaseSelector> L = List(C.Rows, C.Marked);
    W->AddMedia(L.get(), Drop, C.Centered);

    TkvShowController* SC = W->ShowController();
    TkvShowControllerLock G(SC);
    TkvSlide* S = SC->CurrentSlide();
    const TPointF Step = S->MouseValToElement(TPointF(25, 25), true);
    ASSERT_TRUE(Step.X > 0 && Step.X < 0.5f && Step.Y > 0 && Step.Y < 0.5f) << Step.X << ", " << Step.Y;
    const TPointF DropAt = S->MouseToElement(Drop);
    ASSERT_TRUE(DropAt.X > 0 && DropAt.X < 1 && DropAt.Y > 0 && DropAt.Y < 1) << DropAt.X << ", " << DropAt.Y;
    const TPointF Start = C.Centered ? TPointF(0.5f - C.StartSteps * Step.X, 0.5f - C.StartSteps * Step.Y) : DropAt;

    ASSERT_EQ(Media.size(), C.RowIDs.size());
    for (size_t I = 0; I < Media.size(); ++I) {
      SCOPED_TRACE(I);
      const TMediaCall& M = Media[I];
      EXPECT_EQ(M.RowID, C.RowIDs[I]);
      EXPECT_NEAR(M.Pos.X, Start.X + float(I) * Step.X, 1e-5);
      EXPECT_NEAR(M.Pos.Y, Start.Y + float(I) * Step.Y, 1e-5);
      EXPECT_TRUE(M.Select);
      EXPECT_EQ(M.Centered, C.Centered);
      EXPECT_EQ(M.FileMgr, GetFileMgr());
      EXPECT_EQ(M.ShowController, SC);
      EXPECT_EQ(M.Slide, S);
      EXPECT_EQ(M.MediaDB, DB.get());
      EXPECT_TRUE(M.Made->Selected());
    }
    EXPECT_FALSE(Before->Selected()) << "the elements before the drop are unselected";
  }
}

// What leaves the slide as it was: no current slide, no selected row; and a loader that fails
// (none registered, or a damaged row after the first) reaches the caller with everything
// released, so that the next drop works.
TEST_F(PresentationWinDrops, MediaDropsWithoutRowsOrSlideChangeNothingAndFailuresReleaseTheWindow) {
  W = Shown(dmEdit);
  std::unique_ptr<TkvBaseSelector> Two = List(3, {1, 3});
  W->AddMedia(Two.get(), TPointF(10, 10), false);
  EXPECT_TRUE(Media.empty()) << "no current slide";

  Make(1);
  TkvSlideElement* Before = SelectedElement();
  std::unique_ptr<TkvBaseSelector> Unmarked = List(3, {});
  W->AddMedia(Unmarked.get(), TPointF(10, 10), false);
  EXPECT_TRUE(Media.empty());
  EXPECT_TRUE(Before->Selected()) << "nothing dropped, nothing unselected";
  ExpectReleased();

  FailRowID = 33;
  EXPECT_THROW(W->AddMedia(Two.get(), TPointF(10, 10), false), EInvalidOperation);
  EXPECT_EQ(Media.size(), 1u) << "the first row went in before the second failed";
  ExpectReleased();

  const auto Registered = TkvPresentationsLoaderOps::RegisterMediaToSlideLow(nullptr);
  try {
    W->AddMedia(Two.get(), TPointF(10, 10), false);
    ADD_FAILURE() << "an empty slot answers";
  } catch (const EInvalidOperation& E) {
    EXPECT_EQ(E.Message(), u"The presentations loader has no MediaToSlideLow operation");
  }
  ExpectReleased();
  TkvPresentationsLoaderOps::RegisterMediaToSlideLow(Registered);

  FailRowID = -1;
  Media.clear();
  W->AddMedia(Two.get(), TPointF(10, 10), false);
  ASSERT_EQ(Media.size(), 2u) << "the window takes the next drop";
  EXPECT_EQ(Media[1].RowID, 33);
  ExpectReleased();
}

// A passage dropped onto the slide: a new element of the given size, centred or at the drop
// point; an element given is filled where it stands. The other elements are unselected.
TEST_F(PresentationWinDrops, AScripturePassageFillsANewElementWhereItWasDroppedOrTheOneGiven) {
  struct TCase {
    const char* Name;
    bool Centered, GivenElement;
  };
  const TCase Cases[] = {
      {"dropped", false, false},
      {"centred", true, false},
      {"into an element", false, true},
  };
  const TPointF Drop(80, 150);
  Make(1);
  std::unique_ptr<TkvBaseSelector> Passage = List(2, {1});
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Scripture.clear();
    TkvSlideElement* Other = SelectedElement();
    TkvSlideElement* Given = nullptr;
    const TkvVectorRectF GivenDims(TPointF(0.1f, 0.2f), 0.3f, 0.4f);
    if (C.GivenElement) {
      TkvShowControllerLock G(W->ShowController());
      Given = W->ShowController()->CurrentSlide()->CreateElement(etText, -1);
      Given->SetDims(GivenDims);
    }
    TkvSlideElement* E = W->AddScripture(Passage.get(), Drop, 160, 120, C.Centered, Given);
    ASSERT_NE(E, nullptr);

    TkvShowControllerLock G(W->ShowController());
    TkvSlide* S = W->ShowController()->CurrentSlide();
    ASSERT_EQ(Scripture.size(), 1u);
    EXPECT_EQ(Scripture[0].Slide, S);
    EXPECT_EQ(Scripture[0].Selector, Passage.get());
    EXPECT_EQ(Scripture[0].Element, Given);
    EXPECT_FALSE(Other->Selected());
    const TPointF Size = S->ValToElement(TPointF(160, 120), false);
    ASSERT_TRUE(Size.X > 0 && Size.X < 1 && Size.Y > 0 && Size.Y < 1) << Size.X << " × " << Size.Y;
    const TPointF At = C.Centered ? TPointF(0.5f - Size.X / 2, 0.5f - Size.Y / 2) : S->MouseToElement(Drop);
    const TkvVectorRectF Want = C.GivenElement ? GivenDims : TkvVectorRectF(At, Size.X, Size.Y);
    if (C.GivenElement) {
      EXPECT_EQ(E, Given);
    }
    const TkvVectorRectF D = E->Dims();
    EXPECT_NEAR(D.Left, Want.Left, 1e-4);
    EXPECT_NEAR(D.Top, Want.Top, 1e-4);
    EXPECT_NEAR(D.Width, Want.Width, 1e-4);
    EXPECT_NEAR(D.Height, Want.Height, 1e-4);
  }
  ExpectReleased();
  Scripture.clear();
  W = Shown(dmEdit);
  EXPECT_EQ(W->AddScripture(Passage.get(), Drop, 160, 120, false, nullptr), nullptr);
  EXPECT_TRUE(Scripture.empty()) << "no current slide";
}

// A theme row dropped onto the presentation: loaded into its themes from the list's library by
// the focused row, given its sample texts, and applied with reset to every slide or to the
// current one. Nothing without a focused row or a theme.
TEST_F(PresentationWinDrops, AThemeRowIsLoadedIntoThePresentationsThemesAndApplied) {
  Make(3);
  std::unique_ptr<TkvBaseSelector> Themes = List(3, {1}, 2);
  for (bool AllSlides : {true, false}) {
    SCOPED_TRACE(AllSlides);
    Loads.clear();
    Applied.clear();
    W->AddTheme(Themes.get(), AllSlides);
    TkvShowControllerLock G(W->ShowController());
    TkvSlide* Current = W->ShowController()->CurrentSlide();
    ASSERT_EQ(Loads.size(), 1u);
    const TThemeLoadCall& L = Loads[0];
    EXPECT_EQ(L.FileMgr, GetFileMgr());
    EXPECT_EQ(L.List, P->Themes());
    EXPECT_EQ(L.DB, DB.get());
    EXPECT_EQ(L.RowID, 22) << "the focused row, not the marked one";
    EXPECT_EQ(L.GlobalTheme, nullptr);
    EXPECT_EQ(L.DefaultTheme, nullptr);
    EXPECT_FALSE(L.MustBeReady);
    EXPECT_FALSE(L.PreferDBGlobal);
    EXPECT_TRUE(L.ReApply);
    ASSERT_EQ(Applied.size(), 1u);
    const TThemeApplyCall& A = Applied[0];
    EXPECT_EQ(A.Presentation, P);
    ASSERT_NE(A.Theme, nullptr);
    EXPECT_EQ(A.Theme->Owner(), P->Themes());
    EXPECT_EQ(A.DstRecType, AllSlides ? 0 : 1);
    EXPECT_EQ(A.DstSlideRowID, AllSlides ? 0 : Current->RowID());
    EXPECT_EQ(A.SlideUID, u"");
    EXPECT_TRUE(A.Reset);
    auto* Title =
        dynamic_cast<TkvTextResource*>(A.Theme->Slides(0)->FindElementByUID(u"TITLE")->ForegroundPainter()->Resource());
    ASSERT_NE(Title, nullptr) << "the theme's sample texts were made before it was applied";
    EXPECT_NE(Title->PlainText(), u"");
  }
  ExpectReleased();

  Loads.clear();
  Applied.clear();
  LoadGivesTheme = false;
  W->AddTheme(Themes.get(), true);
  EXPECT_EQ(Loads.size(), 1u);
  EXPECT_TRUE(Applied.empty()) << "no theme, nothing applied";
  std::unique_ptr<TkvBaseSelector> Unfocused = List(3, {1, 2});
  W->AddTheme(Unfocused.get(), true);
  EXPECT_EQ(Loads.size(), 1u) << "no focused row, nothing loaded";
  ExpectReleased();
}

// A theme slide dropped onto the presentation goes onto each selected slide in order (the
// current slide counts as selected), each inside its own batch, with the theme slide's uid
// and the reset asked for.
TEST_F(PresentationWinDrops, AThemeSlideGoesOntoEachSelectedSlideInOrder) {
  Make(4);
  TkvSlide* ThemeSlide = nullptr;
  std::vector<int64_t> Want;
  {
    TkvShowControllerLock G(W->ShowController());
    TkvPresentation* Theme = P->Themes()->CreatePresentation(ptPresentationTheme);
    ThemeSlide = Theme->CreateSlide();
    P->Slides(3)->SetSelected(true);
    P->Slides(2)->SetSelected(true);
    for (int32_t I = 0; I < P->SlideCount(); ++I)
      if (P->Slides(I)->Selected()) Want.push_back(P->Slides(I)->RowID());
    ASSERT_EQ(Want.size(), 3u) << "the current slide and the two marked";
  }
  for (bool Reset : {true, false}) {
    SCOPED_TRACE(Reset);
    Applied.clear();
    W->AddTheme(ThemeSlide, Reset);
    ASSERT_EQ(Applied.size(), Want.size());
    for (size_t I = 0; I < Want.size(); ++I) {
      SCOPED_TRACE(I);
      const TThemeApplyCall& A = Applied[I];
      EXPECT_EQ(A.Presentation, P);
      EXPECT_EQ(A.Theme, ThemeSlide->Presentation());
      EXPECT_EQ(A.DstSlideRowID, Want[I]);
      EXPECT_EQ(A.DstRecType, 1);
      EXPECT_EQ(A.SlideUID, ThemeSlide->UID());
      EXPECT_EQ(A.Reset, Reset);
      EXPECT_TRUE(A.SlideInBatch);
    }
    ExpectReleased();
  }
}

namespace {

TEST(PresentationWinDropsOnXvfb, TheLibraryDropCasesOnAnXServer) {
  if (std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "already on the X server";
  TXvfb X;
  ASSERT_FALSE(X.Display().empty()) << "Xvfb did not start";
  const std::string Suppressions = MakeTempDir("lsan") + "/dbus.supp";
  WriteFileBytes(Suppressions, "leak:libdbus-1.so\n");
  EXPECT_EQ(RunTestInChild("PresentationWinDrops.*", {{"LMR_TEST_QT_PLATFORM", "xcb"},
                                                      {"DISPLAY", X.Display()},
                                                      {"WAYLAND_DISPLAY", ""},
                                                      {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                                      {"LSAN_OPTIONS", "suppressions=" + Suppressions}}),
            0);
}

}  // namespace
