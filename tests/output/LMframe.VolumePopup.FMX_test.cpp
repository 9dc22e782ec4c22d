// The transport bars' volume popup on the class library's fake platform: it runs modally at
// its target, reporting every value the slider is dragged to while it is open, until the
// slider is released (result 1); Escape closes it with the popup's Escape result and no
// volume of its own.
#include "LMframe.VolumePopup.FMX.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "FMX.Platform.Fakes.h"
#include "KV.Forms.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "System.Thread.h"

namespace {

void Pump() {
  for (int I = 0; I < 10 && CheckSynchronize(0); ++I) {
  }
}

class VolumePopupFake : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLMframeVolumePopupClasses();
    RegisterKVFormsClasses();
    Platform.Windows->FrameMargins = TWindowBorder();
    Kit.reset(CreateKitStyleBook(nullptr));
    Main.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Main->SetBoundsF(100, 100, 800, 600);
    Main->Show();
    Target = new TControl(Main.get());
    Target->SetBounds(20, 20, 34, 32);
    Target->SetParent(Main.get());
    Popup = TFrame::Create<TFrame_VolumePopup>(Main.get());
    Popup->SetOnVolumeChange([this](TObject*, int32_t V) {
      Seen.push_back(V);
      SeenWhileOpen.push_back(Open);
    });
  }
  void TearDown() override {
    Platform.Windows->OnModalStart = nullptr;
    Pump();
    Main.reset();
    Pump();
  }
  // Runs Action once the modal popup's window is up.
  void DuringPopup(std::function<void(TCommonCustomForm*)> Action) {
    Platform.Windows->OnModalStart = [this, Action](TCommonCustomForm* F, const std::vector<TCommonCustomForm*>&) {
      TThread::ForceQueue(nullptr, [this, Action, F] {
        Open = true;
        Action(F);
      });
    };
  }
  // The slider dragged to V: the track reports it as it moves.
  void Drag(float V) {
    Popup->VolumeBar->SetValueNoChange(V);
    ASSERT_TRUE(bool(Popup->VolumeBar->OnTracking));
    Popup->VolumeBar->OnTracking(Popup->VolumeBar);
  }
  TModalResult Run() {
    Open = false;
    const TModalResult R = Popup->Popup(Target, TPlacement::Bottom, false);
    Open = false;
    return R;
  }

  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TkvForm> Main;
  TControl* Target = nullptr;
  TFrame_VolumePopup* Popup = nullptr;
  bool Open = false;
  std::vector<int32_t> Seen;
  std::vector<bool> SeenWhileOpen;
};

TEST_F(VolumePopupFake, ItRunsModallyUntilTheSliderIsReleased) {
  Popup->SetVolume(40);
  EXPECT_EQ(Popup->Volume(), 40);
  EXPECT_TRUE(Seen.empty()) << "a volume written from code reports nothing";

  DuringPopup([this](TCommonCustomForm*) {
    Drag(55.4f);
    Drag(70.6f);
    Drag(90);
    ASSERT_NE(Popup->VolumeBar->OnMouseUp, nullptr);
    Popup->VolumeBar->OnMouseUp(Popup->VolumeBar, mbLeft, {}, 0, 0);
  });
  EXPECT_EQ(Run(), 1) << "the release closes the popup";
  EXPECT_EQ(Seen, (std::vector<int32_t>{55, 71, 90}));
  EXPECT_EQ(SeenWhileOpen, (std::vector<bool>{true, true, true})) << "each value while the popup runs";
  EXPECT_EQ(Popup->Volume(), 90);

  // Shown again: Escape closes it with its own result; the volume stays.
  Seen.clear();
  DuringPopup([](TCommonCustomForm* F) {
    uint16_t Key = vkEscape;
    char16_t Ch = 0;
    F->KeyDown(Key, Ch, {});
  });
  EXPECT_EQ(Run(), TFrame_BasePopup::mrEscape) << "the earlier release's result is not kept";
  EXPECT_TRUE(Seen.empty());
  EXPECT_EQ(Popup->Volume(), 90);
}

}  // namespace
