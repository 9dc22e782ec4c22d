// The colour picker popup and the custom colour form on the class library's fake platform
// (its timer clock stands in for time) with a fake web page control.
#include "LMframe.ColorPicker.FMX.h"

#include <functional>
#include <memory>
#include <vector>

#include "FMX.Platform.Fakes.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.Forms.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Color.Box.FMX.h"
#include "KVctrl.Color.Grid.FMX.h"
#include "KVctrl.Color.HexEdit.FMX.h"
#include "KVctrl.Color.Quad.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "KVctrl.WebBrowserIntf.FMX.h"
#include "LMform.ColorPicker.Custom.FMX.h"
#include "System.Thread.h"
#include "System.UITypes.h"
#include "TestRoot.h"

#include <gtest/gtest.h>

namespace {

// Runs the calls queued for the main thread without waiting for more. It stops when a round finds
// nothing to do, or after ten rounds, so calls that keep queuing others cannot hang a test.
void Pump() {
  for (int I = 0; I < 10 && CheckSynchronize(0); ++I) {
  }
}

// One report from a picker, in a form that lets whole sequences be compared. In the expected lists
// Id 0 goes with a colour just previewed or selected, and -1 with a withdrawn preview, where Color
// is the one returned to.
struct Call {
  bool Select;
  int32_t Id;
  TAlphaColor Color;
  bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& S, const Call& C) {
  return S << (C.Select ? "select " : "preview ") << C.Id << " " << std::hex << C.Color << std::dec;
}

// Gives each test a styled main form with a target control to open the popup at. Tests queue their
// actions with DuringModal and then make the blocking modal call; the recorded Calls are compared
// afterwards.
class ColorPickerTest : public ::testing::Test {
 public:
  void SetUp() override {
    RegisterLMframeColorPickerClasses();
    RegisterKVFormsClasses();
    Platform.Windows->FrameMargins = TWindowBorder();
    Kit.reset(CreateKitStyleBook(nullptr));
    Controls.reset(CreateKitControlStyleBook(nullptr));
    Main.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Main->SetBoundsF(100, 100, 800, 700);
    Main->Show();
    Target = new TControl(Main.get());
    Target->SetBounds(20, 20, 100, 24);
    Target->SetParent(Main.get());
  }
  void TearDown() override {
    // The hooks go first, since they capture the fixture or a test's locals. The queue is run
    // before the main form is freed and again after it, while styles and platform still exist.
    Platform.Windows->OnModalStart = nullptr;
    RegisterWebBrowserCreateMethod(nullptr);
    RegisterColorPickerWebFolder(nullptr);
    Pump();
    Main.reset();
    Pump();
  }
  // Runs Action once the modal window is up.
  void DuringModal(std::function<void(TCommonCustomForm*)> Action) {
    Platform.Windows->OnModalStart = [Action](TCommonCustomForm* F, const std::vector<TCommonCustomForm*>&) {
      // Queued instead of called directly, so Action runs from the modal loop and can end it. The
      // hook stays set until it is replaced, and each later modal start queues Action again.
      TThread::ForceQueue(nullptr, [Action, F] { Action(F); });
    };
  }
  static void Escape(TCommonCustomForm* F) {
    uint16_t Key = vkEscape;
    char16_t Ch = 0;
    F->KeyDown(Key, Ch, {});
  }
  // Both events write to the same list, so the order between previews and selections is checked as
  // well.
  TkvColorPickerSelectEvent Recorder(bool Select) {
    return [this, Select](TObject*, int32_t Id, TAlphaColor C) { Calls.push_back({Select, Id, C}); };
  }
  std::unique_ptr<TFrame_ColorPicker> MakeFrame(TAlphaColor Color) {
    std::unique_ptr<TFrame_ColorPicker> F(TFrame::Create<TFrame_ColorPicker>(nullptr));
    TFrame_BasePopup::AdoptFrame(F.get(), Main.get());
    // The start colour is set before the handlers are attached, so setting it leaves nothing in
    // Calls.
    F->SetSelectedColor(Color);
    F->OnSelect = Recorder(true);
    F->OnPreview = Recorder(false);
    return F;
  }
  // The centre of a grid swatch in the grid's coordinates.
  static TPointF Swatch(TkvColorGrid* G, int Col, int Row) {
    // The half moves the point from the cell's corner to its middle: column 4 gives 4.5 cell
    // widths, well away from the neighbouring swatches.
    return TPointF((Col + 0.5f) * G->Width() / TkvColorGrid::ColCount,
                   (Row + 0.5f) * G->Height() / TkvColorGrid::RowCount);
  }
  static TAlphaColor SwatchColor(TkvColorGrid* G, int Col, int Row) {
    // Alpha is filled in because the picker reports swatches as opaque colours.
    return G->CellColor(Col, Row).ToAlphaColor() | 0xFF000000u;
  }

  // Declared first and so destroyed last: the styles and the form below go while the fake platform
  // is still there. Main comes after both style books for the same reason.
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  std::unique_ptr<TkvForm> Main;
  // Owned by Main and freed with it.
  TControl* Target = nullptr;
  std::vector<Call> Calls;
};

TEST_F(ColorPickerTest, HoverPreviewsAndLeavingWithdrawsThePreviewASecondLater) {
  auto F = MakeFrame(0xFF2060C0);
  const TAlphaColor Chosen = F->SelectedColor();
  TAlphaColor Hovered = 0;
  DuringModal([&](TCommonCustomForm* W) {
    W->PaintRects({TRectF(0, 0, 10, 10)});  // the initial state
    // The fake clock moves only by what the test adds, so the one-second reset can be placed
    // exactly. It has to be out of the way before the hover, or its report would mix with the
    // withdrawal's.
    Platform.Timers->Advance(1000);
    const std::vector<Call> Reset{{false, -1, Chosen}};
    EXPECT_EQ(Calls, Reset) << "the reset runs once a second after the frame was made, hover or not";
    Platform.Timers->Advance(3000);
    EXPECT_EQ(Calls.size(), 1u) << "and only once";
    Calls.clear();
    TkvColorGrid* G = F->ColorGrid;
    const TPointF P = Swatch(G, 4, 3);
    Hovered = SwatchColor(G, 4, 3);
    G->MouseMove({}, P.X, P.Y);
    EXPECT_EQ(F->SelectedColor(), Chosen) << "a hover does not choose";
    G->DoMouseLeave();
    // 999 ms and then 1 ms pin the delay to exactly one second: at 999 the hover's preview is
    // still the only call.
    Platform.Timers->Advance(999);
    EXPECT_EQ(Calls.size(), 1u) << "not yet withdrawn";
    Platform.Timers->Advance(1);
    // Ends the modal run; Popup below does not return before that.
    F->SetPopupResult(mrCancel);
  });
  F->Popup(Target, TPlacement::Bottom, false);
  const std::vector<Call> Expected{{false, 0, Hovered}, {false, -1, Chosen}};
  EXPECT_EQ(Calls, Expected);
}

TEST_F(ColorPickerTest, EachWayOfChoosingReportsAndClosesAsItShould) {
  // Act runs inside the modal loop and has to lead to the popup closing. Expected is a function
  // because the swatch colours can be read only from the frame made for that case.
  struct Case {
    const char* Name;
    std::function<void(TFrame_ColorPicker*, TCommonCustomForm*)> Act;
    TModalResult Result;
    std::function<std::vector<Call>(TFrame_ColorPicker*)> Expected;
  };
  const TAlphaColor Start = 0xFF2060C0;
  auto Click = [](TFrame_ColorPicker* F, TMouseButton B) {
    TkvColorGrid* G = F->ColorGrid;
    const TPointF P = Swatch(G, 2, 5);
    G->MouseDown(B, {}, P.X, P.Y);
    G->MouseUp(B, {}, P.X, P.Y);
    // Calling the handlers directly bypasses the platform's own click detection, so the click that
    // follows a left press and release is made by hand. A right press gets none, which is what
    // keeps that case's popup open.
    if (B == mbLeft) G->Click();
  };
  const Case Cases[] = {
      {"click on a swatch", [&](TFrame_ColorPicker* F, TCommonCustomForm*) { Click(F, mbLeft); }, mrOk,
       [](TFrame_ColorPicker* F) {
         const TAlphaColor C = SwatchColor(F->ColorGrid, 2, 5);
         return std::vector<Call>{{false, 0, C}, {true, 0, C}};
       }},
      {"right button selects and stays open",
       [&](TFrame_ColorPicker* F, TCommonCustomForm*) {
         Click(F, mbRight);
         EXPECT_TRUE(F->Popup_Main->IsOpen());
         F->SetPopupResult(mrCancel);
       },
       mrCancel,
       [](TFrame_ColorPicker* F) {
         // The press previews; closing without a click withdraws to the colour selected.
         const TAlphaColor C = SwatchColor(F->ColorGrid, 2, 5);
         return std::vector<Call>{{false, 0, C}, {true, 0, C}, {false, -1, C}};
       }},
      {"None", [](TFrame_ColorPicker* F, TCommonCustomForm*) { F->Button_NoColor->Click(); }, mrOk,
       [](TFrame_ColorPicker*) {
         // Choosing no colour reports 0, fully transparent, with no preview before it.
         return std::vector<Call>{{true, 0, 0}};
       }},
      {"Escape after a hover",
       [](TFrame_ColorPicker* F, TCommonCustomForm* W) {
         const TPointF P = Swatch(F->ColorGrid, 7, 2);
         F->ColorGrid->MouseMove({}, P.X, P.Y);
         Escape(W);
       },
       TFrame_BasePopup::mrEscape,
       [Start](TFrame_ColorPicker* F) {
         // The hover's preview is followed by a withdrawal to the start colour, as nothing was
         // selected in between.
         return std::vector<Call>{{false, 0, SwatchColor(F->ColorGrid, 7, 2)}, {false, -1, Start}};
       }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Calls.clear();
    auto F = MakeFrame(Start);
    TFrame_ColorPicker* Raw = F.get();
    DuringModal([&](TCommonCustomForm* W) {
      W->PaintRects({TRectF(0, 0, 10, 10)});
      Platform.Timers->Advance(1000);  // the reset from the frame's creation
      // Drops the reset's own report, so that the case's list starts with what Act causes.
      Calls.clear();
      C.Act(Raw, W);
    });
    EXPECT_EQ(F->Popup(Target, TPlacement::Bottom, false), C.Result);
    // Worked out before the frame is freed, because it reads the frame's grid through Raw.
    const std::vector<Call> Expected = C.Expected(Raw);
    F.reset();  // freeing withdraws a preview still showing
    EXPECT_EQ(Calls, Expected);
    Pump();
  }
}

TEST_F(ColorPickerTest, ValueRowsSelectAsTheyChangeAndTheOtherControlsFollow) {
  auto F = MakeFrame(0xFF3A7BD5);
  DuringModal([&](TCommonCustomForm* W) {
    W->PaintRects({TRectF(0, 0, 10, 10)});
    // The hexadecimal digits of 3A7BD5 are the three channels, so red is 0x3A and blue 0xD5.
    EXPECT_EQ(F->Rows.SpinEdit_R->Value(), 0x3A) << "the initial state reaches the value rows";
    EXPECT_EQ(F->Rows.SpinEdit_B->Value(), 0xD5);
    EXPECT_EQ(F->HexEdit->Text(), u"#3A7BD5");
    Calls.clear();
    // Each change builds on the one before: red 255 turns 3A7BD5 into FF7BD5, opacity 50 percent
    // makes alpha 0x80 (127.5 rounded up), and lightness 0 gives black with that alpha kept.
    F->Rows.SpinEdit_R->SetValue(255);
    F->Rows.SpinEdit_Opacity->SetValue(50);
    F->Rows.SpinEdit_L->SetValue(0);
    F->SetPopupResult(mrCancel);
  });
  F->Popup(Target, TPlacement::Bottom, false);
  const std::vector<Call> Expected{{true, 0, 0xFFFF7BD5}, {true, 0, 0x80FF7BD5}, {true, 0, 0x80000000}};
  // Needed before the first three calls are copied out. Whatever closing the popup adds after them
  // is left uncompared.
  ASSERT_GE(Calls.size(), 3u);
  EXPECT_EQ(std::vector<Call>(Calls.begin(), Calls.begin() + 3), Expected);
}

TEST_F(ColorPickerTest, ShowColorPickerHidesNoneAndOpacityUnlessOffered) {
  for (bool Offered : {false, true}) {
    DuringModal([&](TCommonCustomForm*) {
      TFrame_ColorPicker* F = nullptr;
      // ShowColorPicker makes its frame itself and hands back no pointer here, so the frame is
      // found by type among the main form's components.
      for (int32_t I = 0; I < Main->ComponentCount() && !F; ++I)
        F = dynamic_cast<TFrame_ColorPicker*>(Main->Components(I));
      ASSERT_NE(F, nullptr);
      EXPECT_EQ(F->Button_NoColor->Visible(), Offered);
      EXPECT_EQ(F->Rows.Layout_Opacity->Visible(), Offered);
      EXPECT_EQ(F->HexEdit->AllowOpacity(), Offered);
      EXPECT_EQ(F->SelectedColor(), 0xFF336699u);
      F->SetPopupResult(mrCancel);
    });
    ShowColorPicker(Main.get(), Target, 0xFF336699, Recorder(true), Recorder(false), nullptr, nullptr, Offered,
                    Offered);
    // Lets queued work finish first; the look-up by name then has to find nothing.
    Pump();
    EXPECT_EQ(Main->FindComponent(u"Frame_ColorPicker"), nullptr) << "freed";
  }
}

// A page control that reports what the test tells it to.
class TFakeWebBrowser : public TkvWebBrowser {
 public:
  using TkvWebBrowser::TkvWebBrowser;
  // Static, because the form creates the control through the registered method and the test has no
  // other way to it. It points at the newest control and does not own it.
  static inline TFakeWebBrowser* Last = nullptr;
  // Static too, so an answer can be set before any control exists; SetUp puts it back to "{}" for
  // each test.
  static inline String ScriptResult;
  std::vector<String> Scripts;
  void EvaluateJavaScriptWithCallback(const String& Script, TkvJavaScriptResultCallback Callback) override {
    Scripts.push_back(Script);
    // Answers before returning, so a test sees the effect of OnDOMLoaded as soon as that call
    // comes back.
    Callback(ScriptResult);
  }
};

class CustomColorPickerTest : public ColorPickerTest {
 public:
  void SetUp() override {
    // The base goes first, as it makes the main form that owns the pickers. The temporary folder
    // starts without a page, so a test that wants one writes the file before MakeForm: the address
    // is already set when the form is returned.
    ColorPickerTest::SetUp();
    TFakeWebBrowser::Last = nullptr;
    TFakeWebBrowser::ScriptResult = u"{}";
    RegisterWebBrowserCreateMethod([](TComponent* O) { return TFakeWebBrowser::Last = new TFakeWebBrowser(O); });
    Folder = lmrtest::MakeTempDir("web");
    RegisterColorPickerWebFolder([this] { return UTF8ToUTF16(Folder); });
  }
  std::unique_ptr<TForm_CustomColorPicker> MakeForm() {
    std::unique_ptr<TForm_CustomColorPicker> F(TForm_CustomColorPicker::CreatePicker(Main.get(), 0xFF336699));
    F->OnSelect = Recorder(true);
    F->OnPreview = Recorder(false);
    return F;
  }
  // Shows the form modally (the fake loop moves the clock on as it handles messages);
  // HeldMs is the time the form was held back before its window came up.
  TModalResult ShowTimed(TForm_CustomColorPicker* F, int64_t& HeldMs, std::function<void()> OnPoll = nullptr) {
    const int64_t Start = Platform.Timers->Now();
    HeldMs = -1;
    // The form's own callback still decides how long to wait; the wrapper only runs OnPoll ahead
    // of it. It is put back after the run, so showing the same form again does not stack wrappers.
    auto Wait = F->OnModalCallBack;
    F->OnModalCallBack = [OnPoll, Wait](TkvForm* Form, bool& W) {
      if (OnPoll) OnPoll();
      Wait(Form, W);
    };
    DuringModal([&](TCommonCustomForm* W) {
      // Taken in the queued action, so it measures the time up to the window's modal start. It
      // stays -1 if that never comes.
      HeldMs = Platform.Timers->Now() - Start;
      if (Then)
        Then(W);
      else
        F->SetModalResult(mrCancel);
    });
    const TModalResult R = F->ShowModal();
    F->OnModalCallBack = Wait;
    return R;
  }
  // What to do in the modal run in place of cancelling at once. It stays set for later runs until
  // replaced.
  std::function<void(TCommonCustomForm*)> Then;
  std::string Folder;
};

TEST_F(CustomColorPickerTest, ThePageIsWaitedForUpToASecond) {
  int64_t Held = 0;
  {  // No page: shown at once, no web button.
    auto F = MakeForm();
    ShowTimed(F.get(), Held);
    EXPECT_EQ(Held, 0);
    ASSERT_NE(TFakeWebBrowser::Last, nullptr);
    EXPECT_FALSE(TFakeWebBrowser::Last->Visible());
    EXPECT_EQ(TFakeWebBrowser::Last->URL(), u"");
  }
  Pump();
  lmrtest::WriteFileBytes(Folder + "/colorpicker.html", "<html></html>");
  {  // A page that never reports loaded: a second, then hidden.
    auto F = MakeForm();
    TFakeWebBrowser* B = TFakeWebBrowser::Last;
    EXPECT_NE(B->URL().find(u"colorpicker.html?buttonColor=%23"), String::npos) << UTF16ToUTF8(B->URL());
    EXPECT_FALSE(B->AllowJavaScriptAlert());
    // Each poll reports a loaded document, but the script answers "{}", so the page never counts
    // as loaded and the wait runs to its limit. The 200 ms of slack below leave room for the fake
    // loop's clock steps.
    ShowTimed(F.get(), Held, [B] { B->OnDOMLoaded(B); });
    EXPECT_GE(Held, 1000);
    EXPECT_LT(Held, 1200);
    EXPECT_FALSE(B->Visible());
    ASSERT_FALSE(B->Scripts.empty());
    EXPECT_EQ(B->Scripts[0], u"JSON.stringify({\"IsLoaded\": loaded,});");
  }
  Pump();
  {  // {"IsLoaded": true}: shown once the page says so, the button kept.
    auto F = MakeForm();
    TFakeWebBrowser* B = TFakeWebBrowser::Last;
    int Polls = 0;
    ShowTimed(F.get(), Held, [&] {
      // The page becomes ready at the third poll, so the hold has to end through the page's answer
      // and not through the one-second limit.
      if (++Polls == 3) {
        TFakeWebBrowser::ScriptResult = u"{\"IsLoaded\": true}";
        B->OnDOMLoaded(B);
      }
    });
    EXPECT_LT(Held, 1000);
    EXPECT_TRUE(B->Visible());
    EXPECT_TRUE(F->ColorPickerLoaded());
  }
}

TEST_F(CustomColorPickerTest, PageMessagesSetTheQuadAndClosingWithoutOKReturnsToTheCurrentColour) {
  lmrtest::WriteFileBytes(Folder + "/colorpicker.html", "<html></html>");
  // Set before OnDOMLoaded, since the fake answers within that call. The page is thus loaded
  // before the form is shown.
  TFakeWebBrowser::ScriptResult = u"{\"IsLoaded\": true}";
  auto F = MakeForm();
  TFakeWebBrowser* B = TFakeWebBrowser::Last;
  B->OnDOMLoaded(B);
  Then = [&](TCommonCustomForm* W) {
    W->PaintRects({TRectF(0, 0, 10, 10)});
    Calls.clear();
    B->OnWebMessageReceived(B, u"{\"type\":\"ColorPicker\",\"color\":\"#00FF00\"}");
    EXPECT_TRUE(Calls.empty()) << "the type's case matters";
    B->OnWebMessageReceived(B, u"{\"type\":\"colorpicker\",\"color\":\"#FF8000\"}");
    EXPECT_EQ(F->SelectedColor(), 0xFFFF8000u);
    EXPECT_EQ(F->ColorQuad->Color(), 0xFFFF8000u);
    EXPECT_EQ(F->Rows.SpinEdit_R->Value(), 255) << "the group follows the quad";
    EXPECT_EQ(F->CurrentColor(), 0xFF336699u);
    W->SetModalResult(mrCancel);
  };
  int64_t Held = 0;
  EXPECT_EQ(ShowTimed(F.get(), Held), mrCancel);
  // The accepted message is a preview only. Cancelling therefore withdraws it to 0xFF336699, the
  // colour the form was made with.
  const std::vector<Call> Expected{{false, 0, 0xFFFF8000}, {false, -1, 0xFF336699}};
  EXPECT_EQ(Calls, Expected);

  // OK selects the chosen colour and withdraws nothing.
  Calls.clear();
  Then = [&](TCommonCustomForm*) { F->Button_OK->Click(); };
  // The same form is shown again with no new message, so the colour selected in the first run is
  // still there for OK to report.
  EXPECT_EQ(ShowTimed(F.get(), Held), mrOk);
  const std::vector<Call> Ok{{true, 0, 0xFFFF8000}};
  EXPECT_EQ(Calls, Ok);
}

}  // namespace
