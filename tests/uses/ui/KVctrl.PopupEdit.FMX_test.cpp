/*
 * Runs the kit's pop-up text editor modally on a fake platform and checks how each way of leaving
 * it ends. Run installs a modal-start hook, which queues the test's action so that it takes place
 * inside the modal loop, and returns the modal result. The fixture focuses a second edit
 * beforehand, so the tests can see the focus come back to it.
 */
#include "KVctrl.PopupEdit.FMX.h"

#include <functional>
#include <memory>

#include "FMX.Layouts.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Forms.FMX.h"
#include "System.Thread.h"
#include "System.UITypes.h"

#include <gtest/gtest.h>

namespace {

// Runs queued calls until none is left, for at most 10 rounds.
void Pump() {
  for (int I = 0; I < 10 && CheckSynchronize(0); ++I) {
  }
}

class KvPopupEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterKVPopupEditClasses();
    RegisterKVFormsClasses();
    Main.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Main->SetBoundsF(100, 100, 600, 400);
    Cell = new TLayout(Main.get());
    Cell->SetParent(Main.get());
    Cell->SetBounds(20, 20, 300, 200);
    Other = new TkvEdit(Main.get());
    Other->SetParent(Main.get());
    Other->SetBounds(20, 300, 200, 22);
    Main->Show();
    Other->SetFocus();
  }
  void TearDown() override {
    // Removed first, in case a test ended early and left a hook that refers to its own variables.
    Platform.Windows->OnModalStart = nullptr;
    TkvPopupForm::CloseActivePopups(nullptr, false, false);
    Pump();
    Main.reset();
    Pump();
  }
  // Shows P modally; once its window shows, Act runs from the call queue.
  TModalResult Run(TkvPopupEdit* P, std::function<void(TCommonCustomForm*)> Act) {
    // Act is copied into the hook and the queued call, but P is captured by reference, so the hook
    // must be gone before Run returns.
    Platform.Windows->OnModalStart = [&, Act](TCommonCustomForm* F, const std::vector<TCommonCustomForm*>&) {
      TThread::ForceQueue(nullptr, [&, F, Act] {
        EXPECT_TRUE(P->Showing());
        EXPECT_TRUE(P->Edit()->IsFocused());
        EXPECT_EQ(P->Edit()->SelLength(), int32_t(P->Edit()->Text().size())) << "all of the text selected";
        Act(F);
      });
    };
    const TModalResult R = P->ShowModal();
    Platform.Windows->OnModalStart = nullptr;
    Pump();
    return R;
  }
  static void Press(TCommonCustomForm* F, uint16_t K) {
    uint16_t Key = K;
    char16_t Ch = 0;
    F->KeyDown(Key, Ch, {});
  }

  TFakePlatform Platform;
  std::unique_ptr<TkvForm> Main;
  TLayout* Cell = nullptr;
  TkvEdit* Other = nullptr;
};

TEST_F(KvPopupEdit, EnterConfirmsEscapeCancelsAClickElsewhereConfirms) {
  // One popup serves all three runs: it can be shown again after it closes, whatever the last
  // result was.
  auto* P = new TkvPopupEdit(Cell, TRectF(10, 40, 210, 62));
  EXPECT_EQ(P->Parent(), Cell);
  EXPECT_EQ(P->StyleLookup(), u"kv.edit.popup.bk.style");
  EXPECT_EQ(P->Placement(), TPlacement::Absolute);
  EXPECT_EQ(P->Edit()->StyleLookup(), u"kv.edit.embedded.style");
  P->SetText(u"Amazing Grace");
  EXPECT_EQ(Run(P,
                [](TCommonCustomForm* F) {
                  // An ordinary character does not end the editing; the Enter after it does.
                  Press(F, u'X');
                  Press(F, vkReturn);
                }),
            TkvPopupEdit::ResultConfirm);
  EXPECT_FALSE(P->Showing());
  EXPECT_FALSE(P->IsOpen());
  EXPECT_EQ(Main->ActiveControl(), Other) << "the form's control is active again";

  EXPECT_EQ(Run(P, [](TCommonCustomForm* F) { Press(F, vkEscape); }), TkvPopupEdit::ResultCancel);
  EXPECT_FALSE(P->IsOpen());
  EXPECT_EQ(Main->ActiveControl(), Other);

  // A click elsewhere (on the main window) closes it.
  EXPECT_EQ(Run(P,
                [&](TCommonCustomForm*) {
                  THostEvent E;
                  E.Kind = THostEventKind::MouseDown;
                  E.Form = Main.get();
                  // The press goes through the event filters, the same route that closes other
                  // popups, and counts as a confirmation, unlike Escape.
                  Platform.EventFilter->Filters.Dispatch(E);
                }),
            TkvPopupEdit::ResultConfirm);
  EXPECT_FALSE(P->IsOpen());
}

TEST_F(KvPopupEdit, TextMarginsAreLeftXTopYAndOneElsewhere) {
  auto* P = new TkvPopupEdit(Cell, TRectF(0, 0, 100, 22));
  P->SetTextMargins(4, 2);
  // Only left and top follow the arguments; right and bottom stay 1, so (4, 2) gives (4, 2, 1, 1).
  EXPECT_EQ(P->Edit()->Margins()->Rect(), TRectF(4, 2, 1, 1));
}

}  // namespace
