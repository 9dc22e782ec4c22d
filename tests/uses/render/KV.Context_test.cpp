/*
 * Pins the parts of the context interface that other code relies on by value: the ordinals and
 * bits of the sets, the interface identities, the create methods and the initial parameters. The
 * create methods are kept for the whole process, so their checks sit in a plain function that a
 * test runs in a child process. There they are cleared, called, registered and replaced in a fixed
 * order, and the child's outcome comes back as an exit code.
 */
#include "KV.Context.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "KV.ContextBase.h"
#include "TestProcess.h"

namespace {

// A host window that does nothing: only its identity matters here.
class THandleDouble : public TInterfacedObject, public IkvContextHandle {
 public:
  // Getters return fixed neutral values and setters drop theirs, so nothing set here can be read
  // back.
  bool GetInited() override { return false; }
  void SetInited(bool) override {}
  uint64_t GetHandle() override { return 0; }
  void SetHandle(uint64_t) override {}
  TCustomForm* GetParent() override { return nullptr; }
  TControl* GetControl() override { return nullptr; }
  IkvSwapChain* GetSwapChain() override { return nullptr; }
  void SetSwapChain(IkvSwapChain*) override {}
  bool GetEnabled() override { return true; }
  void SetEnabled(bool) override {}
  float GetWidth() override { return 0; }
  float GetHeight() override { return 0; }
  TSizeF GetSize() override { return {}; }
  float GetScale() override { return 1; }
  bool GetWantBKPainting() override { return false; }
  void SetWantBKPainting(bool) override {}
  TAlphaColor GetBKPaintColor() override { return 0; }
  void SetBKPaintColor(TAlphaColor) override {}
  bool GetTransparent() override { return false; }
  void SetTransparent(bool) override {}
  bool GetVisible() override { return true; }
  void SetVisible(bool) override {}
  bool GetWantSetRedrawMessage() override { return false; }
  void SetWantSetRedrawMessage(bool) override {}
  void UpdateSize(bool) override {}
  void LockOSPaint() override {}
  void UnLockOSPaint() override {}
  // Reports success although nothing is locked, and the matching unlock is empty too.
  bool TryLockRenderer() override { return true; }
  void LockRenderer() override {}
  void UnLockRenderer() override {}
  TkvTryLockRendererFunc GetOnTryLockRenderer() override { return {}; }
  void SetOnTryLockRenderer(TkvTryLockRendererFunc) override {}
  TNotifyEvent GetOnLockRenderer() override { return {}; }
  void SetOnLockRenderer(TNotifyEvent) override {}
  TNotifyEvent GetOnUnLockRenderer() override { return {}; }
  void SetOnUnLockRenderer(TNotifyEvent) override {}
  TNotifyEvent GetOnNeedUpdate() override { return {}; }
  void SetOnNeedUpdate(TNotifyEvent) override {}
  TNotifyEvent GetOnSafePaint() override { return {}; }
  void SetOnSafePaint(TNotifyEvent) override {}
  void Invalidate() override {}
  void SafePaint() override {}
  bool GetFMXNativePainting() override { return false; }
  bool SwitchToFMXNativePainting(std::function<void()>) override { return false; }
  void PaintToCanvas(TCanvas*) override {}
  void RetainHandle() override {}
  void ReleaseHandle() override {}
  void UpdateNativeBounds(float, float, float, bool) override {}
};

TEST(KVContext, SetsAreBitsOverTheOrdinals) {
  struct Case {
    uint64_t Bits;
    uint64_t Expected;
  };
  // A member with ordinal n is bit 1 << n, and a set is the sum of its bits: ordinals 0 and 1 give
  // 1 + 2 = 3, ordinals 1 and 4 give 2 + 16 = 18. An enumerator put in the middle would shift
  // those after it and change these numbers.
  const Case Cases[] = {
      {TkvResourceTypes{rtTexture, rtRenderTarget}.ToBits(), 3},    {TkvResourceTypes{rtSwapChain}.ToBits(), 8},
      {TkvResourceTypes{rtRenderTarget, rtShareable}.ToBits(), 18}, {TkvTextureLockFlags{tlfDiscard}.ToBits(), 2},
      {TkvTextureLockFlags{tlfReadOnly, tlfNoSysLock}.ToBits(), 5}, {TkvContextCaps{ccSharedHandleSupport}.ToBits(), 2},
      {TkvResourceFlags{rfLockable, rfShareable}.ToBits(), 5},
  };
  for (const Case& C : Cases) EXPECT_EQ(C.Bits, C.Expected);
  // Late members are checked because their ordinals move if anything before them is added or
  // removed.
  EXPECT_EQ(int(rsvBlendInvDstAlpha), 19);
  EXPECT_EQ(int(tsamp_MipFilter), 5);
  EXPECT_EQ(int(TContextShaderArch::DX9), 1);
}

TEST(KVContext, IdentitiesAreTheBracedTexts) {
  // The text form has braces and capital hex digits, so the expected strings must be written that
  // way.
  EXPECT_EQ(GUIDToString(IID_IkvContext), u"{EFE021CE-3CA3-4347-A175-6B4F78BC5243}");
  EXPECT_EQ(GUIDToString(IID_IkvContextHandle), u"{79DEB7B6-8885-4CD6-AC64-0175000F67EF}");
  EXPECT_EQ(GUIDToString(IID_IkvTextureLock), u"{594C2AA2-9170-4CC8-AFDC-7A988448E770}");
  EXPECT_EQ(GUIDToString(IID_IkvContextTBParent), u"{C28D5BAA-E133-4278-9A76-D1DD9F3140B8}");
}

// Call this in a process that ends soon afterwards. The creators registered below capture local
// variables by reference and stay registered when the function returns, so a later Create would
// reach variables that are gone.
void FactoriesRaiseUntilRegisteredAndTheLastRegistrationWins() {
  // None registered, whatever the process had.
  TkvContext::RegisterDefaultCreateMethod(nullptr);
  TkvContextHandle::RegisterDefaultCreateMethod(nullptr);
  TkvContextHandle::RegisterDefaultCreateMethodParent(nullptr);
  // Returns the exception's text, or a marker if none came, so a missing exception shows up as a
  // differing string. Exceptions of other types pass through.
  auto Message = [](auto&& Call) -> String {
    try {
      Call();
    } catch (const Exception& E) {
      return E.Message();
    }
    return u"(no exception)";
  };
  EXPECT_EQ(Message([] { TkvContext::Create(); }),
            u"No default context loaded. Include KV.ContextDX9 or KV.ContextMAC in your uses clause.");
  const String NoHandle =
      u"No default context handle loaded. Include KV.ContextDX9 or KV.ContextMAC in your uses clause.";
  // The cast selects the overload that takes a native handle; the two null pointers below select
  // the one that takes a form and a control. Both give the same message.
  EXPECT_EQ(Message([] { TkvContextHandle::Create(uint64_t(7), false); }), NoHandle);
  EXPECT_EQ(Message([] { TkvContextHandle::Create(nullptr, nullptr, false, true); }), NoHandle);

  int First = 0, Second = 0;
  TkvContext::RegisterDefaultCreateMethod([&] {
    ++First;
    return Ref<IkvContext>();
  });
  EXPECT_FALSE(TkvContext::Create());  // none is passed on
  TkvContext::RegisterDefaultCreateMethod([&] {
    ++Second;
    return Ref<IkvContext>();
  });
  TkvContext::Create();
  // The first creator ran once, before it was replaced, and the second Create went to the new one
  // alone.
  EXPECT_EQ(First, 1);
  EXPECT_EQ(Second, 1);

  // The two host-window creators are registered apart: one does not serve the other.
  Ref<IkvContextHandle> Made(new THandleDouble);
  uint64_t SeenHandle = 0;
  bool SeenTransparency = false;
  TkvContextHandle::RegisterDefaultCreateMethod([&](uint64_t H, bool T) {
    SeenHandle = H;
    SeenTransparency = T;
    return Made;
  });
  EXPECT_EQ(TkvContextHandle::Create(uint64_t(42), true), Made);
  EXPECT_EQ(SeenHandle, 42u);
  EXPECT_TRUE(SeenTransparency);
  // Still raises, although a creator for native handles is now registered.
  EXPECT_EQ(Message([] { TkvContextHandle::Create(nullptr, nullptr, false, false); }), NoHandle);
  // The answer depends on the third argument, so the two calls below show that it is passed
  // through, and that an empty result is returned without an exception.
  TkvContextHandle::RegisterDefaultCreateMethodParent(
      [&](TCustomForm*, TControl*, bool Native, bool) { return Native ? Made : Ref<IkvContextHandle>(); });
  EXPECT_EQ(TkvContextHandle::Create(nullptr, nullptr, true, false), Made);
  EXPECT_FALSE(TkvContextHandle::Create(nullptr, nullptr, false, false));
}

// The create methods are process-wide, and what another test registered (the back end
// registers its factories once per process) must stay: the case runs in a child process,
// which clears them first and takes its own registrations with it.
TEST(KVContext, FactoriesRaiseUntilRegisteredAndTheLastRegistrationWins) {
  // Failures recorded in the child do not reach this process's test state, so the child turns them
  // into exit code 1 and the parent checks for 0.
  const int Rc = lmrtest::RunChild([] {
    FactoriesRaiseUntilRegisteredAndTheLastRegistrationWins();
    std::fflush(stdout);  // the child's failure messages, before it ends with _exit
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(Rc, 0) << "the child's failures are above";
}

TEST(KVContext, InitParamsAssignCopiesAllFourAndClearsTheHandle) {
  Ref<IkvContextInitParams> A(new TkvContextInitParams);
  // The defaults are checked first, because the values set below must differ from them for a field
  // missed by Assign to be noticed.
  EXPECT_EQ(A->GetMarshMode(), dxmmAuto);
  EXPECT_FALSE(A->GetWantFlipMode());
  EXPECT_FALSE(A->GetWantRetraceCheck());
  EXPECT_FALSE(A->GetOutputHandle());

  Ref<IkvContextHandle> H(new THandleDouble);
  A->SetMarshMode(dxmmFixed);
  A->SetWantFlipMode(true);
  A->SetWantRetraceCheck(true);
  A->SetOutputHandle(H);

  Ref<IkvContextInitParams> B(new TkvContextInitParams);
  B->Assign(A);
  EXPECT_EQ(B->GetMarshMode(), dxmmFixed);
  EXPECT_TRUE(B->GetWantFlipMode());
  EXPECT_TRUE(B->GetWantRetraceCheck());
  // Both parameter objects now refer to the same handle object; it is shared, not duplicated.
  EXPECT_EQ(B->GetOutputHandle(), H);

  // An Assign that cleared its own handle before reading the source would lose it here.
  B->Assign(B);  // from itself: unchanged
  EXPECT_EQ(B->GetOutputHandle(), H);
  EXPECT_TRUE(B->GetWantFlipMode());

  // Default values are copied like any others, so A loses its handle and its flags and the mode
  // returns to automatic.
  A->Assign(Ref<IkvContextInitParams>(new TkvContextInitParams));  // no output handle clears it
  EXPECT_FALSE(A->GetOutputHandle());
  EXPECT_EQ(A->GetMarshMode(), dxmmAuto);
  EXPECT_FALSE(A->GetWantRetraceCheck());
}

}  // namespace
