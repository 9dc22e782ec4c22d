// The host window of a rendering context on the fake platform's native surfaces: what it
// makes and follows (KV.Context.DX9.Host_window_test presents into a real X window).
#include "KV.Context.DX9.Host.h"

#include <gtest/gtest.h>

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Context.DX9.h"
#include "KV.DPIHelper.h"

namespace {

// Each test gets a fresh platform and a shown form with a panel on it. The platform is a member,
// so it exists before SetUp makes the form and is destroyed only after TearDown has deleted it.
class KvDirectXHandle : public ::testing::Test {
 protected:
  void SetUp() override {
    Form = TCommonCustomForm::CreateNew<TForm>(nullptr);
    Form->HandleNeeded();
    Form->SetBoundsF(100, 50, 400, 300);
    Panel = new TLayout(Form);
    Panel->SetBounds(20, 30, 160, 90);
    Panel->SetParent(Form);
  }
  // The form owns the panel, so deleting it frees both. Hosts are locals of the test bodies and
  // are released before this runs.
  void TearDown() override { delete Form; }
  TFakePlatform Platform;
  TForm* Form = nullptr;
  TLayout* Panel = nullptr;
};

TEST_F(KvDirectXHandle, AHostOverAControlFollowsItAndAnswersItsSize) {
  Ref<IkvContextHandle> H = TkvDirectXHandle::CreateFromParent(Form, Panel, false, false);
  auto* D = dynamic_cast<TkvDirectXHandle*>(H.get());
  ASSERT_NE(D, nullptr);
  EXPECT_TRUE(D->OwnsHandle());
  EXPECT_NE(H->GetHandle(), 0u) << "the surface's X11 id";
  EXPECT_FLOAT_EQ(H->GetWidth(), 160);
  EXPECT_FLOAT_EQ(H->GetHeight(), 90);
  EXPECT_FLOAT_EQ(H->GetScale(), 1);
  // 96 is also the answer for an unknown window, so this line alone does not show that the host's
  // window is known; the awareness check after it does, being false for unknown ids.
  EXPECT_EQ(GetWindowDPI(H->GetHandle()), 96u);
  EXPECT_TRUE(IsPerMonitorDpiAwareWindow(H->GetHandle()));
  H->SetVisible(true);
  EXPECT_TRUE(H->GetVisible());
  // The control moves and grows: the next size update places the surface again.
  Panel->SetBounds(40, 10, 200, 100);
  H->UpdateSize(false);
  EXPECT_FLOAT_EQ(H->GetWidth(), 200);
  EXPECT_FLOAT_EQ(H->GetHeight(), 100);
  // Painting through the class library's canvas instead: the window goes.
  const uint64_t Id = H->GetHandle();
  EXPECT_TRUE(H->SwitchToFMXNativePainting([] {}));
  EXPECT_TRUE(H->GetFMXNativePainting());
  EXPECT_EQ(H->GetHandle(), 0u);
  // The id was saved before the switch because the host reports 0 afterwards. The old id must now
  // be treated like one that never existed: not aware, and back to the default 96.
  EXPECT_FALSE(IsPerMonitorDpiAwareWindow(Id));
  EXPECT_EQ(GetWindowDPI(Id), 96u);
}

TEST_F(KvDirectXHandle, ATransparentOutputAndAHostWithoutAControlAreTopLevel) {
  // The last argument asks for transparency. The panel still sets the size, hence the width of
  // 160.
  Ref<IkvContextHandle> T = TkvDirectXHandle::CreateFromParent(Form, Panel, false, true);
  EXPECT_TRUE(T->GetTransparent());
  EXPECT_NE(T->GetHandle(), 0u);
  EXPECT_FLOAT_EQ(T->GetWidth(), 160);
  Ref<IkvContextHandle> Whole = TkvDirectXHandle::CreateFromParent(Form, nullptr, false, false);
  // Without a control the host takes the form's client area, which need not equal the 400 x 300
  // given to SetBoundsF.
  const TSizeF Client = Form->ClientSize();
  EXPECT_FLOAT_EQ(Whole->GetWidth(), Client.cx);
  EXPECT_FLOAT_EQ(Whole->GetHeight(), Client.cy);
  // With neither form nor control there is nothing to measure, and the size is 1 x 1.
  Ref<IkvContextHandle> Alone = TkvDirectXHandle::CreateFromParent(nullptr, nullptr, false, false);
  EXPECT_FLOAT_EQ(Alone->GetWidth(), 1);
  EXPECT_FLOAT_EQ(Alone->GetHeight(), 1);
}

TEST_F(KvDirectXHandle, UnknownWindowsAre96DpiAndAGoneWindowIsNotAdopted) {
  EXPECT_EQ(GetWindowDPI(0), 96u);
  EXPECT_FALSE(IsPerMonitorDpiAwareWindow(0));
  EXPECT_EQ(GetWindowDPI(0x7FFFFF), 96u);
  // No display here, or a window id nobody has: no window.
  Ref<IkvContextHandle> H = TkvDirectXHandle::CreateFromHandle(0x7FFFFF, false);
  // A host object still comes back for the missing window, so callers must test its handle, not
  // the reference.
  EXPECT_EQ(H->GetHandle(), 0u);
}

TEST(KvDirectXHandleStart, TheBackEndsStartRegistersTheFactoriesAndTheScreenDPI) {
  StartContextDX9();
  TFakePlatform Platform;
  Ref<IkvContextHandle> H = TkvContextHandle::Create(nullptr, nullptr, false, false);
  EXPECT_NE(dynamic_cast<TkvDirectXHandle*>(H.get()), nullptr);
  // Handle 0 names no window, yet the adopting factory still has to return this back end's class.
  Ref<IkvContextHandle> A = TkvContextHandle::Create(uint64_t(0), false);
  EXPECT_NE(dynamic_cast<TkvDirectXHandle*>(A.get()), nullptr);
  EXPECT_EQ(ScreenDPI(), 96);
}

}  // namespace
