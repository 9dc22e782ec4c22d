/*
 * Drives the context base through recording subclasses of the context, window handle, swap chain
 * and texture, which log each back-end call as text or count it. A typical test makes a context,
 * clears the log, acts, and then compares the log or the stage filter's values with what it
 * expects. Switches for failing creations, lost devices and raising draws are set on the recording
 * objects before the step under test, because that step reads them. Reset and present tests also
 * use worker threads, whose queued work runs only when the main thread pumps it. One case starts
 * the program again, since the shrink filter's flags last as long as the process.
 */
#include "KV.ContextBase.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "FMX.Graphics.h"
#include "KV.Bitmap.h"
#include "KV.ContextFilter.h"
#include "KV.ContextVertex.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "RecordingContext.h"
#include "TestPixels.h"
#include "TestProcess.h"
#include "TestWait.h"

using lmrtest::Call;
using lmrtest::TRecordingContext;
using lmrtest::TRecordingHandle;
using lmrtest::TRecordingSwapChain;
using lmrtest::TRecordingTexture;

namespace {

// Pass false when the output window, failure switches or device caps must be in place first,
// because InitContext already acts on them. A failed InitContext is reported here but the context
// is still returned, so the calling test goes on.
Ref<TRecordingContext> NewContext(bool Init = true) {
  Ref<TRecordingContext> C(new TRecordingContext);
  if (Init) {
    EXPECT_TRUE(C->InitContext(nullptr));
  }
  return C;
}

// The bounds are forced in at once, so a swap chain made for this window finds its size there. W
// and H are logical; Scale turns them into device pixels.
Ref<TRecordingHandle> NewHandle(float W, float H, float Scale = 1) {
  Ref<TRecordingHandle> H1(new TRecordingHandle);
  H1->UpdateNativeBounds(W, H, Scale, true);
  return H1;
}

// Matches whole log entries, arguments included: a CreateDevice logged with true is not counted
// when the text asks for false.
int32_t Count(const std::vector<std::string>& Calls, const std::string& What) {
  return int32_t(std::count(Calls.begin(), Calls.end(), What));
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" occurs 3
// times in "aaaa", at 0, 1 and 2. What must not be empty, since an empty text is found at every
// position.
int32_t Occurrences(const String& Text, const String& What) {
  int32_t N = 0;
  for (size_t P = Text.find(What); P != String::npos; P = Text.find(What, P + 1)) ++N;
  return N;
}

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

TEST(ContextBaseLifecycle, FailingBackEndMakesNothing) {
  Ref<TRecordingContext> C = NewContext(false);
  C->CreateAlwaysFails = true;
  // A window is given so that the missing main swap chain below can only come from the failed
  // device, not from having no output.
  C->GetInitParams()->SetOutputHandle(Ref<IkvContextHandle>(NewHandle(640, 480)));
  EXPECT_FALSE(C->InitContext(nullptr));
  EXPECT_FALSE(C->GetValid());
  EXPECT_EQ(C->GetMainSwapChain(), nullptr);
  EXPECT_EQ(C->GetSwapChain(), nullptr);
  EXPECT_FALSE(C->ShrinkFilter());
  EXPECT_FALSE(C->TextStageFilter());
  EXPECT_FALSE(C->BeginScene());
  // One entry means that first creation is not retried and that no default state is sent to a
  // device that was never made. The logged argument is true for first creation and false for the
  // creations of a reset.
  EXPECT_EQ(C->Calls(), std::vector<std::string>{Call("CreateDevice", true)});
}

TEST(ContextBaseLifecycle, InitMakesMainSwapChainOfTheOutputAndDefaultStates) {
  Ref<TRecordingContext> C = NewContext(false);
  Ref<TRecordingHandle> H = NewHandle(640, 480);
  C->GetInitParams()->SetOutputHandle(Ref<IkvContextHandle>(H));
  // Set on the init parameters before InitContext; the check on SC below shows that it is handed
  // on to the main swap chain.
  C->GetInitParams()->SetWantRetraceCheck(true);
  ASSERT_TRUE(C->InitContext(nullptr));
  Ref<IkvSwapChain> SC = C->GetMainSwapChain();
  ASSERT_TRUE(SC);
  EXPECT_EQ(C->GetSwapChain(), SC);
  // Window and swap chain must know each other: the window passes its size changes on to the
  // chain, and the chain reads its size from the window.
  EXPECT_EQ(H->GetSwapChain(), SC.get());
  EXPECT_EQ(SC->GetHandle().get(), static_cast<IkvContextHandle*>(H.get()));
  EXPECT_TRUE(SC->GetWantRetraceCheck());
  EXPECT_TRUE(SC->GetResourceTypes().Contains(rtSwapChain));
  // Activated with force: made for the window and the screen size set from it.
  EXPECT_TRUE(SC->GetValid());
  EXPECT_EQ(SC->GetWidth(), 640u);
  EXPECT_EQ(C->GetDims()->GetScreenWidth(), 640);
  EXPECT_EQ(C->GetDims()->GetScreenHeight(), 480);
  EXPECT_TRUE(C->TextStageFilter());
  // The default states, in their order, after the device's own.
  EXPECT_EQ(C->Calls({"ResetDeviceStates", "SetRenderStateLow", "SetSamplerStateLow"}),
            (std::vector<std::string>{
                "ResetDeviceStates()", Call("SetRenderStateLow", rsZEnable, rsvZFalse),
                Call("SetRenderStateLow", rsCullMode, rsvCullNone), Call("SetRenderStateLow", rsAlphaBlend, rsvTrue),
                Call("SetRenderStateLow", rsSeparateAlphaBlend, rsvFalse),
                Call("SetRenderStateLow", rsBlendOp, rsvBlendOpAdd), Call("SetRenderStateLow", rsSrcBlend, rsvBlendOne),
                Call("SetRenderStateLow", rsDstBlend, rsvBlendInvSrcAlpha),
                Call("SetSamplerStateLow", tsamp_AddressU, tsampv_Clamp),
                Call("SetSamplerStateLow", tsamp_AddressV, tsampv_Clamp),
                Call("SetSamplerStateLow", tsamp_MagFilter, tsampv_Linear),
                Call("SetSamplerStateLow", tsamp_MinFilter, tsampv_Linear),
                Call("SetSamplerStateLow", tsamp_MipFilter, tsampv_Linear)}));
  // With these four values a draw needs no filter pass; the stage path tests further down start
  // from them.
  const Ref<IkvContextFilter> Stage = C->TextStageFilter();
  EXPECT_EQ(Stage->GetFilterValuesAsInteger(u"ColorOp"), 1);
  EXPECT_EQ(Stage->GetFilterValuesAsInteger(u"ColorArg1"), 16);
  EXPECT_EQ(Stage->GetFilterValuesAsInteger(u"AlphaOp"), 0);
  EXPECT_EQ(Stage->GetFilterValuesAsInteger(u"AlphaArg1"), 16);
}

TEST(ContextBaseLifecycle, ResourcesOfADestroyedContextDropDeviceObjectsAndKeepTheirSize) {
  Ref<IkvTexture> Texture;
  Ref<IkvSwapChain> SC;
  {
    // C is the only reference the test holds to the context, so the context goes at the end of
    // this block while Texture and SC live on. The resources therefore must not own their context,
    // or GetContext below would still answer it.
    Ref<TRecordingContext> C = NewContext(false);
    C->GetInitParams()->SetOutputHandle(Ref<IkvContextHandle>(NewHandle(320, 200)));
    ASSERT_TRUE(C->InitContext(nullptr));
    Texture = C->CreateTexture2(100, 50, TPixelFormat::BGRA, {rtTexture}, nullptr);
    SC = C->GetMainSwapChain();
    ASSERT_TRUE(Texture && SC);
    EXPECT_TRUE(Texture->GetContext());
  }
  EXPECT_FALSE(Texture->GetContext());
  EXPECT_FALSE(Texture->GetValid());
  EXPECT_EQ(Texture->GetWidth(), 100u);
  EXPECT_EQ(Texture->GetHeight(), 50u);
  EXPECT_EQ(Texture->GetPixelFormat(), TPixelFormat::BGRA);
  // A single release and no recreation: the device object is dropped exactly once while the
  // context goes.
  EXPECT_EQ(dynamic_cast<TRecordingTexture*>(Texture.get())->Events(),
            std::vector<std::string>{"ReleaseDeviceObjects"});
  // Without a context a lock cannot be had, and nothing else is reached.
  EXPECT_FALSE(Texture->LockRect(nullptr, {}));
  EXPECT_FALSE(SC->GetContext());
  EXPECT_FALSE(SC->GetValid());
}

// The process-wide flags: each case runs in a fresh process of its own (this program
// started again for the one case below), whose first contexts these are.
const char* const kShrinkCaseVar = "LMR_CONTEXT_SHRINK_CASE";

TEST(ContextBaseLifecycle, ShrinkFilterIsLoggedOncePerProcessAndCapsFollowIt) {
  for (const char* Case : {"made", "unavailable"}) {
    SCOPED_TRACE(Case);
    // The variable is set inside the child, so this process keeps its environment and its own run
    // of the case stays skipped. execv then replaces the child's image, which gives the
    // process-wide flags their initial values again.
    const int Rc = lmrtest::RunChild([&] {
      setenv(kShrinkCaseVar, Case, 1);
      const char* Argv[] = {"/proc/self/exe", "--gtest_filter=ContextBaseFreshProcess.*", nullptr};
      execv(Argv[0], const_cast<char**>(Argv));
      // Reached only when execv fails, since it does not return otherwise; 99 then fails the check
      // for 0 below.
      return 99;
    });
    EXPECT_EQ(Rc, 0);
  }
}

TEST(ContextBaseFreshProcess, ShrinkFilterCase) {
  // Without the variable this is an ordinary run, in which earlier tests have already made
  // contexts and settled the process-wide flags, so the counts below would mean nothing.
  const char* Case = getenv(kShrinkCaseVar);
  if (!Case) GTEST_SKIP() << "runs in the child of ShrinkFilterIsLoggedOncePerProcessAndCapsFollowIt";
  const bool Unavailable = std::string(Case) == "unavailable";
  Ref<TRecordingContext> A = NewContext(false);
  A->ShadersFail = Unavailable;
  // The device claims the shrink filter in both cases. When the shaders fail, the context has to
  // take that one cap back and leave the shared-handle cap alone.
  A->FDeviceCaps = {ccShrinkFilter, ccSharedHandleSupport};
  ASSERT_TRUE(A->InitContext(nullptr));
  EXPECT_EQ(bool(A->ShrinkFilter()), !Unavailable);
  EXPECT_EQ(A->GetDeviceCaps().Contains(ccShrinkFilter), !Unavailable);
  EXPECT_TRUE(A->GetDeviceCaps().Contains(ccSharedHandleSupport));
  // A second context with working shaders does not try again once the filter was found
  // unavailable, whatever its device reports, and logs nothing more.
  Ref<TRecordingContext> B = NewContext(false);
  B->FDeviceCaps = {ccShrinkFilter};
  ASSERT_TRUE(B->InitContext(nullptr));
  // A reset builds the filters a second time, which gives B another chance to try the filter or
  // log it again; neither may happen.
  ASSERT_TRUE(B->ResetContext());
  EXPECT_EQ(bool(B->ShrinkFilter()), !Unavailable);
  EXPECT_EQ(B->GetDeviceCaps().Contains(ccShrinkFilter), !Unavailable);
  const String Log = TroubleshootingLog().GetText();
  // The first count proves that the right message came once. The second rules out the opposite
  // message as well, because it matches any line that names the filter.
  EXPECT_EQ(Occurrences(Log, Unavailable ? u"Shrink Filter - Disabled" : u"Shrink Filter - Enabled"), 1);
  EXPECT_EQ(Occurrences(Log, u"Shrink Filter"), 1);
}

// ---------------------------------------------------------------------------
// Resets
// ---------------------------------------------------------------------------

TEST(ContextBaseReset, WorkerResetsQueueOneResetAndAnswerFalse) {
  Ref<TRecordingContext> C = NewContext();
  C->ClearCalls();
  // Both start as true, so the false answers below must have come from the calls. The worker is
  // joined without pumping, which keeps the queued reset from running before the log is found
  // empty.
  bool R1 = true, R2 = true;
  std::thread([&] {
    R1 = C->Reset();
    R2 = C->Reset();
  }).join();
  EXPECT_FALSE(R1);
  EXPECT_FALSE(R2);
  EXPECT_TRUE(C->Calls().empty());
  lmrtest::PumpUntil([&] { return !C->Calls().empty(); });
  // Runs whatever is still queued, so that a second reset, had one been queued, would show in the
  // count.
  CheckSynchronize(0);
  EXPECT_EQ(Count(C->Calls(), Call("CreateDevice", false)), 1);

  // Many workers at once still queue a single reset until it has run.
  C->ClearCalls();
  // 8 workers with 50 calls each make 400 requests, which must end in one CreateDevice. The
  // counter is atomic because all the workers may add to it.
  std::atomic<int32_t> Trues{0};
  std::vector<std::thread> Workers;
  for (int32_t I = 0; I < 8; ++I)
    Workers.emplace_back([&] {
      for (int32_t N = 0; N < 50; ++N)
        if (C->Reset()) ++Trues;
    });
  // Joining before pumping works only because Reset does not wait for the main thread when a
  // worker calls it; ResetNow does wait, and would hang here.
  for (std::thread& W : Workers) W.join();
  EXPECT_EQ(Trues.load(), 0);
  lmrtest::PumpUntil([&] { return !C->Calls().empty(); });
  CheckSynchronize(0);
  EXPECT_EQ(Count(C->Calls(), Call("CreateDevice", false)), 1);
}

TEST(ContextBaseReset, WorkerResetNowAnswersTrueOnceTheMainThreadRanIt) {
  for (const bool Fails : {false, true}) {
    SCOPED_TRACE(Fails ? "failing reset" : "working reset");
    Ref<TRecordingContext> C = NewContext();
    C->ClearCalls();
    // Set after NewContext, so the first creation works and only those of the reset fail.
    C->CreateAlwaysFails = Fails;
    std::atomic<bool> Done{false};
    bool Result = false;
    std::thread Worker([&] {
      Result = C->ResetNow();
      Done = true;
    });
    // The worker is held inside ResetNow until the main thread has run the reset, so the main
    // thread must pump first and join afterwards. The other order would leave each waiting for the
    // other.
    EXPECT_TRUE(lmrtest::PumpUntil([&] { return Done.load(); }));
    Worker.join();
    // True says that the reset was run, not that it worked: the failing case answers true as well,
    // and only GetValid tells the two apart. Result is a plain bool, which may be read here
    // because the join comes first.
    EXPECT_TRUE(Result);
    // A reset gives up after 200 creations, so a device that never comes back does not hold the
    // main thread for good.
    EXPECT_EQ(Count(C->Calls(), Call("CreateDevice", false)), Fails ? 200 : 1);
    EXPECT_EQ(C->GetValid(), !Fails);
  }
}

TEST(ContextBaseReset, ResetLowRetriesThenChecksAndRestoresOnlyWhenTheDeviceIsBack) {
  // CreateFailures is how many creations fail before one works, and NeededChecks how many checks
  // still find the device in need of a reset. The two flags stand for no end to either. The last
  // three fields are the outcome.
  struct TCase {
    const char* Name;
    int32_t CreateFailures;
    bool AlwaysFails;
    int32_t NeededChecks;
    bool AlwaysNeeded;
    bool Result;
    int32_t Creates;
    int32_t Sleeps;
  };
  // The sleeps add up to one for each failed creation and one for each check, with at most 10
  // checks. "third attempt" has 2 failures and 1 check, so 3; "device back at the last check" has
  // 9 checks that still need a reset and a tenth that does not, so 10; "creation never works" has
  // 200 + 10 = 210.
  const TCase Cases[] = {
      {"at once", 0, false, 0, false, true, 1, 1},
      {"third attempt", 2, false, 0, false, true, 3, 3},
      {"device back at the last check", 0, false, 9, false, true, 1, 10},
      {"never back", 0, false, 10, false, false, 1, 10},
      {"creation never works", 0, true, 0, true, false, 200, 210},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    Ref<TRecordingContext> C = NewContext();
    int32_t Lost = 0, Restored = 0;
    C->SetOnDeviceLost([&](TObject*) { ++Lost; });
    C->SetOnDeviceChanged([&](TObject*) { ++Restored; });
    C->ClearCalls();
    // The switches are set only now, after the context was made, so they apply to the reset alone.
    C->CreateFailures = T.CreateFailures;
    C->CreateAlwaysFails = T.AlwaysFails;
    C->ResetNeededChecks = T.NeededChecks;
    C->ResetAlwaysNeeded = T.AlwaysNeeded;
    EXPECT_EQ(C->Reset(), T.Result);  // on the main thread: runs at once
    EXPECT_EQ(Count(C->Calls(), Call("CreateDevice", false)), T.Creates);
    EXPECT_EQ(C->Sleeps.load(), T.Sleeps);
    // Device lost is told once, however many attempts follow. Device changed is told only after a
    // reset that worked, so a listener must not expect the two to come in pairs.
    EXPECT_EQ(Lost, 1);
    EXPECT_EQ(Restored, T.Result ? 1 : 0);
  }
}

TEST(ContextBaseReset, OnlyVolatileResourcesLoseDeviceObjectsAndOnlyTheTexturePoolEmpties) {
  Ref<TRecordingContext> C = NewContext();
  // The flags apply to the textures made after this line, which is how one context gets a volatile
  // texture and then one without flags.
  C->TextureFlags = {rfVolatile};
  Ref<IkvTexture> Volatile = C->CreateTexture2(8, 8, TPixelFormat::BGRA, {rtTexture}, nullptr);
  C->TextureFlags = {};
  Ref<IkvTexture> Managed = C->CreateTexture2(8, 8, TPixelFormat::BGRA, {rtTexture}, nullptr);
  TkvContextClientList Clients;
  // Raw pointers, so that the test itself holds no reference to the pooled entries. They are only
  // compared as addresses later on and must not be followed after the reset.
  IkvTexture* Pooled = C->GetTextureFromBuffer(16, 16, {rtTexture}, &Clients).get();
  IkvTexture* PooledRT = C->GetRenderTargetFromBuffer(16, 16, &Clients).get();
  ASSERT_TRUE(C->ResetLow());
  // Release comes before recreation, and both happen within ResetLow. The texture without the flag
  // sees neither.
  EXPECT_EQ(dynamic_cast<TRecordingTexture*>(Volatile.get())->Events(),
            (std::vector<std::string>{"ReleaseDeviceObjects", "RecreateDeviceObjects"}));
  EXPECT_TRUE(dynamic_cast<TRecordingTexture*>(Managed.get())->Events().empty());
  // The client still holds both entries: the render target comes back, the texture pool
  // was emptied and makes a new one.
  EXPECT_EQ(C->GetRenderTargetFromBuffer(16, 16, &Clients).get(), PooledRT);
  TkvContextClientList Other;
  EXPECT_NE(C->GetTextureFromBuffer(16, 16, {rtTexture}, &Other).get(), Pooled);
}

// ---------------------------------------------------------------------------
// States
// ---------------------------------------------------------------------------

TEST(ContextBaseStates, EverySetIsForwardedAndFiltersFanOut) {
  // Equal render states are sent twice, so the context does not filter out repeats. The separate
  // sets of the min, mag and mip filters do not appear in the expected list; the three filter
  // calls there come after AddressU, from tsamp_Filter, which stands for all three.
  Ref<TRecordingContext> C = NewContext();
  C->ClearCalls();
  C->SetRenderState(rsCullMode, rsvCullCW);
  C->SetRenderState(rsCullMode, rsvCullCW);
  C->SetSamplerState(tsamp_MinFilter, tsampv_Point);
  C->SetSamplerState(tsamp_MagFilter, tsampv_Point);
  C->SetSamplerState(tsamp_MipFilter, tsampv_Point);
  C->SetSamplerState(tsamp_AddressU, tsampv_Wrap);
  C->SetSamplerState(tsamp_Filter, tsampv_Point);
  C->SetTextureStageState(tssColorArg2, 7);
  C->SetTFactorColor(0xFF102030);
  EXPECT_EQ(C->Calls(), (std::vector<std::string>{Call("SetRenderStateLow", rsCullMode, rsvCullCW),
                                                  Call("SetRenderStateLow", rsCullMode, rsvCullCW),
                                                  Call("SetSamplerStateLow", tsamp_AddressU, tsampv_Wrap),
                                                  Call("SetSamplerStateLow", tsamp_MagFilter, tsampv_Point),
                                                  Call("SetSamplerStateLow", tsamp_MinFilter, tsampv_Point),
                                                  Call("SetSamplerStateLow", tsamp_MipFilter, tsampv_Point)}));
  // The stage state and the factor colour are missing from the log above because they go to the
  // stage filter's values and not to the back end.
  EXPECT_EQ(C->TextStageFilter()->GetFilterValuesAsInteger(u"ColorArg2"), 7);
  EXPECT_EQ(C->TextStageFilter()->GetFilterValuesAsColor(u"TFactorColor"), 0xFF102030u);
  // SetFilterState answers the filter that was in force before: first the Point set above, then
  // the Linear set by the first call.
  EXPECT_EQ(C->SetFilterState(tsampv_Linear), tsampv_Point);
  EXPECT_EQ(C->SetFilterState(tsampv_Linear), tsampv_Linear);
}

TEST(ContextBaseStates, SaveStateEndsAPassAndRestoreStateResendsAndResumesIt) {
  Ref<TRecordingContext> C = NewContext();
  const Ref<IkvContextFilter> Filter = C->TextStageFilter();
  ASSERT_TRUE(Filter);
  C->SetRenderState(rsBlendOp, rsvBlendOpNone);
  C->SetSamplerState(tsamp_Filter, tsampv_Point);
  // A pass is begun by hand so that SaveState has one to end and RestoreState one to resume.
  ASSERT_TRUE(Filter->BeginPass(0));
  C->ClearCalls();
  TkvContextState* State = C->SaveState();
  EXPECT_EQ(C->Calls({"EndFilterPassLow"}).size(), 1u);
  EXPECT_FALSE(C->GetCurrentFilter());
  EXPECT_EQ(C->FilterPass(), -1);
  // Changes the saved states, so that the restore below has something to put back.
  C->SetRenderState(rsBlendOp, rsvBlendOpAdd);
  C->SetFilterState(tsampv_Linear);
  C->ClearCalls();
  C->RestoreState(State);
  // RestoreState takes the pointer by reference and clears it, so a state cannot be restored twice
  // through the same variable.
  EXPECT_EQ(State, nullptr);
  const std::vector<std::string> Calls = C->Calls();
  // All seven render states of ResetStates again, the saved blend operation among them.
  EXPECT_EQ(C->Calls({"SetRenderStateLow"}).size(), 7u);
  EXPECT_EQ(Count(Calls, Call("SetRenderStateLow", rsBlendOp, rsvBlendOpNone)), 1);
  EXPECT_EQ(Count(Calls, Call("SetSamplerStateLow", tsamp_MinFilter, tsampv_Point)), 1);
  EXPECT_EQ(C->Calls({"BeginFilterPassLow"}), std::vector<std::string>{Call("BeginFilterPassLow", 0)});
  EXPECT_EQ(C->GetCurrentFilter(), Filter);
  EXPECT_EQ(C->FilterPass(), 0);
  // The answer is the filter in force before this call, which shows that the restore brought Point
  // back over the Linear set after the save.
  EXPECT_EQ(C->SetFilterState(tsampv_Linear), tsampv_Point);
  Filter->EndPass();

  // Outside a pass: no pass ends, none resumes.
  C->ClearCalls();
  State = C->SaveState();
  C->RestoreState(State);
  EXPECT_TRUE(C->Calls({"EndFilterPassLow", "BeginFilterPassLow"}).empty());
  EXPECT_EQ(C->FilterPass(), -1);
}

// Saved states are used again once restored: a reused state must hold only what its own
// save recorded, not what an earlier, fuller one did.
TEST(ContextBaseStates, ARestoredStateUsedAgainHoldsOnlyItsOwnStates) {
  Ref<TRecordingContext> C = NewContext();
  // Taken before the extra states are set, so this state has no source alpha blend. Fuller, taken
  // below, does. The two are restored in the reverse order of their saving.
  TkvContextState* Plain = C->SaveState();  // the seven render states of ResetStates
  C->SetRenderState(rsSrcBlendAlpha, rsvBlendOne);
  C->SetTextureStageState(tssAlphaArg2, 4);
  TkvContextState* Fuller = C->SaveState();
  C->RestoreState(Fuller);
  C->RestoreState(Plain);
  // Each round takes two states at once, so both of the objects given back above are in use
  // whichever is handed out first. More rounds show that nothing gathers in them over time.
  for (int Round = 0; Round < 3; ++Round) {
    SCOPED_TRACE(Round);
    TkvContextState* A = C->SaveState();
    TkvContextState* B = C->SaveState();
    C->SetRenderState(rsCullMode, rsvCullCW);
    C->ClearCalls();
    C->RestoreState(B);
    const std::vector<std::string> Sent = C->Calls({"SetRenderStateLow"});
    // Seven and not eight: the source alpha blend that Fuller once held must not come back through
    // a reused object.
    EXPECT_EQ(Sent.size(), 7u);
    EXPECT_EQ(Count(Sent, Call("SetRenderStateLow", rsSrcBlendAlpha, rsvBlendOne)), 0);
    EXPECT_EQ(Count(Sent, Call("SetRenderStateLow", rsCullMode, rsvCullNone)), 1);
    C->RestoreState(A);
  }
}

// The texture-stage filter's values at the moment a draw goes through its pass are the
// last ones set, also after restores and when the filter already held others.
TEST(ContextBaseStates, TheStageFilterHoldsTheLastStatesWhenItsPassDraws) {
  class TSnapshotContext : public TRecordingContext {
   public:
    // Null until the test sets it after InitContext. Until then no draw is recorded.
    Ref<IkvContextFilter> Stage;
    std::vector<std::pair<int32_t, TAlphaColor>> Seen;  // ColorArg1 and the factor colour per draw
    void DrawPrimitiveLow(TPrimitivesKind Kind, TkvVertexBuffer* V) override {
      // Records only the draws made inside the stage filter's pass, and reads the values before
      // handing the draw on, so they are the ones in force at the moment of drawing.
      if (Stage && GetCurrentFilter() == Stage)
        Seen.emplace_back(Stage->GetFilterValuesAsInteger(u"ColorArg1"),
                          Stage->GetFilterValuesAsColor(u"TFactorColor"));
      TRecordingContext::DrawPrimitiveLow(Kind, V);
    }
  };
  Ref<TSnapshotContext> C(new TSnapshotContext);
  ASSERT_TRUE(C->InitContext(nullptr));
  C->Stage = C->TextStageFilter();
  ASSERT_TRUE(C->Stage);
  auto Quad = TkvVertexBuffer::Create3D(TkvVectorRectF(0, 0, 1, 1));
  auto Draw = [&] { C->DrawPrimitive(TPrimitivesKind::Triangles, Quad.get()); };
  C->SetTextureStageState(tssColorArg1, 4);
  C->SetTFactorColor(0xFF112233);
  Draw();
  // Holds colour argument 4 and factor 0xFF112233, which the last draw below must show again.
  TkvContextState* Saved = C->SaveState();
  C->SetTextureStageState(tssColorArg1, 8);
  C->SetTFactorColor(0xFF445566);
  Draw();
  C->SetTextureStageState(tssColorArg1, 4);  // back to what the filter held before
  C->SetTextureStageState(tssColorArg1, 40);
  Draw();
  C->RestoreState(Saved);
  Draw();
  // One entry per draw: 4, then 8, then 40, since the last set before a draw wins, then 4 again
  // from the restore. The third keeps the factor 0xFF445566 because nothing changed it. Every
  // colour argument used differs from the default 16, or the draw would skip the pass and leave no
  // entry.
  EXPECT_EQ(C->Seen, (std::vector<std::pair<int32_t, TAlphaColor>>{
                         {4, 0xFF112233u}, {8, 0xFF445566u}, {40, 0xFF445566u}, {4, 0xFF112233u}}));
  // Asked for, the filter holds what was set since, without a draw.
  C->SetTextureStageState(tssColorArg1, 48);
  EXPECT_EQ(C->TextStageFilter()->GetFilterValuesAsInteger(u"ColorArg1"), 48);
  // Set during a pass begun by hand, they reach it when its variables are committed.
  ASSERT_TRUE(C->Stage->BeginPass(0));
  C->SetTextureStageState(tssColorArg1, 16);
  C->CommitFilterVariables();
  // Read through the kept Stage and not through TextStageFilter(), because asking the context for
  // the filter would itself bring the values up to date and hide a commit that did nothing.
  EXPECT_EQ(C->Stage->GetFilterValuesAsInteger(u"ColorArg1"), 16);
  C->Stage->EndPass();
}

TEST(ContextBaseStates, SettingTheCurrentRenderTargetKeepsTheViewPorts) {
  Ref<TRecordingContext> C = NewContext();
  const Ref<IkvTexture> RT = C->CreateTexture2(64, 64, TPixelFormat::BGRA, {rtTexture, rtRenderTarget}, nullptr);
  // Two unlike rectangles, so that a mix-up of the view port and the post view port would show
  // after the restore.
  const TkvVectorRectF VP(1, 2, 30, 40), VPP(5, 6, 7, 8);
  C->SetViewPort(VP);
  C->SetViewPortPost(VPP);
  C->ClearCalls();
  // Unchanged: nothing happens, the values come back.
  TkvContextRenderTargetInfo Same = C->SetRenderTarget(nullptr);
  EXPECT_FALSE(Same.RenderTarget);
  EXPECT_EQ(Same.ViewPort.Width, VP.Width);
  EXPECT_EQ(C->GetViewPort().Width, VP.Width);
  EXPECT_TRUE(C->Calls().empty());
  // A new target: the view ports are cleared, the back end binds it.
  TkvContextRenderTargetInfo Info = C->SetRenderTarget(RT);
  // Info now holds the old target, which was none, together with both old view ports. It is what
  // the second restore below goes back to.
  EXPECT_EQ(C->GetRenderTarget(), RT);
  EXPECT_TRUE(C->GetViewPort().IsEmpty());
  EXPECT_TRUE(C->GetViewPortPost().IsEmpty());
  EXPECT_EQ(C->Calls(), (std::vector<std::string>{"RenderTargetChanging()", "RenderTargetChanged()"}));
  // Restoring the current target leaves the view ports; restoring the old one sets them.
  C->RestoreRenderTarget({RT, VP, VPP});
  EXPECT_TRUE(C->GetViewPort().IsEmpty());
  C->RestoreRenderTarget(Info);
  EXPECT_FALSE(C->GetRenderTarget());
  EXPECT_EQ(C->GetViewPort().Left, VP.Left);
  EXPECT_EQ(C->GetViewPortPost().Height, VPP.Height);
}

TEST(ContextBaseStates, BoostAndQueries) {
  Ref<TRecordingContext> C = NewContext();
  Ref<TRecordingContext> Shared(new TRecordingContext);
  // Shared is made from C and so shares its device; the question must be answered alike from
  // either side. A context made on its own has another device.
  ASSERT_TRUE(Shared->InitContext(Ref<IkvContext>(C)));
  EXPECT_TRUE(C->SameDevice(Ref<IkvContext>(C)));
  EXPECT_TRUE(C->SameDevice(Ref<IkvContext>(Shared)));
  EXPECT_TRUE(Shared->SameDevice(Ref<IkvContext>(C)));
  EXPECT_FALSE(C->SameDevice(Ref<IkvContext>(NewContext())));
  // The interval is in whole milliseconds, rounded down: 1000 / 60 gives 16 and 1000 / 50 gives
  // 20. A rate of 0 must not be divided by and yields the 16 of a 60 Hz screen.
  const struct { uint32_t Rate, Interval; } Rates[] = {{60, 16}, {50, 20}, {0, 16}};
  for (const auto& R : Rates) {
    C->Retrace = R.Rate;
    EXPECT_EQ(C->GetVertRetractInterval(), R.Interval) << R.Rate;
  }
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

// Records the rectangles PaintTexture receives.
class TPaintRecorder : public TRecordingContext {
 public:
  std::vector<TkvVectorRectF> Painted;
  void PaintTexture(const TkvVectorRectF& PaintRect, const Ref<IkvTexture>& Texture, TAlphaColor FillColor,
                    bool Filtered, int32_t Rotation, const TkvVectorRectF& RotationRect, bool aIsFlipped) override {
    // Recorded first and then passed to the base, so lines and frames are still drawn as usual.
    Painted.push_back(PaintRect);
    TRecordingContext::PaintTexture(PaintRect, Texture, FillColor, Filtered, Rotation, RotationRect, aIsFlipped);
  }
};

// Prints edges, not sizes: a rectangle at 10, 18 with width 100 and height 4 reads as 10, 18, 110,
// 22.
std::string Rect(const TkvVectorRectF& R) { return Call("R", R.Left, R.Top, R.GetRight(), R.Top + R.Height); }

TEST(ContextBaseDrawing, MasksAndAlphaOnlySetTheirStates) {
  struct TCase {
    int32_t Mask;
    bool AlphaOnly;
    std::vector<std::string> States;
  };
  // Mask 1 takes nothing from the source and multiplies the target by the texture's colour; mask 2
  // multiplies it by the inverse of that colour. Alpha only turns the blend operation off, and
  // mask 3 changes no render state.
  const TCase Cases[] = {
      {1,
       false,
       {Call("SetRenderStateLow", rsSrcBlend, rsvBlendZero), Call("SetRenderStateLow", rsDstBlend, rsvBlendSrcColor)}},
      {2,
       false,
       {Call("SetRenderStateLow", rsSrcBlend, rsvBlendZero),
        Call("SetRenderStateLow", rsDstBlend, rsvBlendInvSrcColor)}},
      {0, true, {Call("SetRenderStateLow", rsBlendOp, rsvBlendOpNone)}},
      {3, false, {}},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Mask);
    Ref<TRecordingContext> C = NewContext();
    const Ref<IkvTexture> Tex = C->CreateTexture2(32, 32, TPixelFormat::BGRA, {rtTexture}, nullptr);
    auto Quad = TkvVertexBuffer::Create3D(TkvVectorRectF(0, 0, 1, 1));
    C->ClearCalls();
    C->RenderTexture(Tex, Quad.get(), TkvVectorRectF(0, 0, 32, 32), false, T.AlphaOnly, T.Mask, 255);
    EXPECT_EQ(C->Calls({"SetRenderStateLow"}), T.States);
    const Ref<IkvContextFilter> Stage = C->TextStageFilter();
    // Read after the draw: RenderTexture leaves the colour argument it set in place, where
    // BlendRect puts the old one back. A caller who needs the former states has to save them.
    EXPECT_EQ(Stage->GetFilterValuesAsInteger(u"ColorArg1"), T.AlphaOnly ? 48 : 16);
    // Alpha-only drawing goes through the stage filter; the others straight to the back end.
    const std::vector<std::string> Expected =
        T.AlphaOnly
            ? std::vector<std::string>{Call("SetTextureLow", 0, Tex->GetUniqueID()), Call("BeginFilterPassLow", 0),
                                       Call("DrawPrimitiveLow", TPrimitivesKind::Triangles, 4), "EndFilterPassLow()",
                                       Call("SetTextureLow", 0, 0)}
            : std::vector<std::string>{Call("SetTextureLow", 0, Tex->GetUniqueID()),
                                       Call("DrawPrimitiveLow", TPrimitivesKind::Triangles, 4),
                                       Call("SetTextureLow", 0, 0)};
    // In both lists the texture is taken off stage 0 after the draw. With alpha only, the pass
    // encloses the draw alone: it begins after the texture is bound and ends before it is taken
    // off.
    EXPECT_EQ(C->Calls({"SetTextureLow", "BeginFilterPassLow", "DrawPrimitiveLow", "EndFilterPassLow"}), Expected);
  }
}

TEST(ContextBaseDrawing, StagePathOnlyForStatesTheBackEndCannotDraw) {
  Ref<TRecordingContext> C = NewContext();
  auto Quad = TkvVertexBuffer::Create3D(TkvVectorRectF(0, 0, 1, 1));
  C->ClearCalls();
  C->DrawPrimitive(TPrimitivesKind::Triangles, Quad.get());
  EXPECT_TRUE(C->Calls({"BeginFilterPassLow"}).empty());
  // Away from the default 16, so the next draw needs the stage filter's pass.
  C->SetTextureStageState(tssColorArg1, 4);
  C->ClearCalls();
  C->DrawPrimitive(TPrimitivesKind::Triangles, Quad.get());
  EXPECT_EQ(C->Calls({"BeginFilterPassLow", "DrawPrimitiveLow", "EndFilterPassLow"}),
            (std::vector<std::string>{Call("BeginFilterPassLow", 0),
                                      Call("DrawPrimitiveLow", TPrimitivesKind::Triangles, 4), "EndFilterPassLow()"}));
  // The draw ended the pass it had begun; -1 stands for no pass.
  EXPECT_EQ(C->FilterPass(), -1);
}

// Whether a draw takes the stage path is decided again after every kind of change of the
// stage states: a set, a restore, ResetStates and a reset that makes a new filter. Each
// step changes the states the previous draw went by, then draws.
TEST(ContextBaseDrawing, TheStagePathFollowsEveryChangeOfTheStageStates) {
  Ref<TRecordingContext> C = NewContext();
  auto Quad = TkvVertexBuffer::Create3D(TkvVectorRectF(0, 0, 1, 1));
  TkvContextState* Saved = nullptr;
  // Change is run before the draw, and Stage tells whether that draw has to go through the stage
  // filter's pass.
  struct TStep {
    const char* Name;
    std::function<void()> Change;
    bool Stage;
  };
  // S and V are captured by value because they are parameters of this lambda and are gone by the
  // time the returned one runs. C outlives the steps and is captured by reference.
  const auto Set = [&](TkvTextureStageState S, uint32_t V) { return [&C, S, V] { C->SetTextureStageState(S, V); }; };
  // The steps build on each other and must keep their order. "colour operation 2", for instance,
  // takes the stage path only because the step before left colour argument 4 behind, which
  // operation 0 had made of no effect. Likewise "restored" depends on the state saved one step
  // earlier.
  const TStep Steps[] = {
      {"defaults", [] {}, false},
      {"colour from the vertices", Set(tssColorArg1, 4), true},
      {"texture colour again", Set(tssColorArg1, 16), false},
      {"colour operation 0", [&] { C->SetTextureStageState(tssColorOp, 0), C->SetTextureStageState(tssColorArg1, 4); },
       false},
      {"colour operation 2", Set(tssColorOp, 2), true},
      {"ResetStates", [&] { C->ResetStates(); }, false},
      {"alpha operation 1 with argument 16", [&] { C->SetTextureStageState(tssAlphaOp, 1); }, false},
      {"alpha argument 4", Set(tssAlphaArg1, 4), true},
      {"saved with alpha argument 4", [&] { Saved = C->SaveState(), C->ResetStates(); }, false},
      {"restored", [&] { C->RestoreState(Saved); }, true},
      {"a reset makes a filter without states", [&] { EXPECT_TRUE(C->ResetContext()); }, false},
      {"alpha operation 2 after the reset", Set(tssAlphaOp, 2), true},
  };
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.Name);
    Step.Change();
    C->ClearCalls();
    C->DrawPrimitive(TPrimitivesKind::Triangles, Quad.get());
    EXPECT_EQ(C->Calls({"BeginFilterPassLow"}).size(), Step.Stage ? 1u : 0u);
    EXPECT_EQ(C->Calls({"DrawPrimitiveLow"}).size(), 1u);
  }
}

TEST(ContextBaseDrawing, ShrinkFilterOnlyWhenDrawnSmallerOnBothAxes) {
  struct TCase {
    const char* Name;
    TkvVectorRectF Dst;
    int32_t Mask;
    bool Shrinks;
  };
  // The texture is 1000 x 500. 400 x 400 is smaller on both axes. 400 x 500 keeps the full height
  // and so does not count. Width 0 must not reach the division of the sizes, and a mask needs the
  // ordinary drawing path.
  const TCase Cases[] = {
      {"400 x 400", TkvVectorRectF(0, 0, 400, 400), 0, true},
      {"400 x 500", TkvVectorRectF(0, 0, 400, 500), 0, false},
      {"width 0", TkvVectorRectF(0, 0, 0, 400), 0, false},
      {"mask 1", TkvVectorRectF(0, 0, 400, 400), 1, false},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    Ref<TRecordingContext> C = NewContext();
    const Ref<IkvContextFilter> Shrink = C->ShrinkFilter();
    ASSERT_TRUE(Shrink);
    const Ref<IkvTexture> Tex = C->CreateTexture2(1000, 500, TPixelFormat::BGRA, {rtTexture}, nullptr);
    auto Quad = TkvVertexBuffer::Create3D(TkvVectorRectF(0, 0, 1, 1));
    C->ClearCalls();
    C->RenderTexture(Tex, Quad.get(), T.Dst, true, false, T.Mask, 128);
    const std::vector<std::string> Calls = C->Calls({"SetTextureLow", "BeginFilterPassLow", "DrawPrimitiveLow"});
    if (T.Shrinks) {
      // Stage 0 stays empty: the filter samples the texture itself.
      EXPECT_EQ(Calls, (std::vector<std::string>{Call("BeginFilterPassLow", 0),
                                                 Call("DrawPrimitiveLow", TPrimitivesKind::Triangles, 4)}));
      // The distances are texture size over drawn size: 1000 / 400 = 2.5 across and 500 / 400 =
      // 1.25 down. The alpha of 128 goes to the filter as a value.
      EXPECT_FLOAT_EQ(Shrink->GetFilterValuesAsFloat(u"DistX"), 2.5f);
      EXPECT_FLOAT_EQ(Shrink->GetFilterValuesAsFloat(u"DistY"), 1.25f);
      EXPECT_EQ(Shrink->GetFilterValuesAsInteger(u"Alpha"), 128);
    } else {
      // The ordinary path begins by binding the texture to stage 0, which the shrink path leaves
      // out.
      EXPECT_EQ(Calls.front(), Call("SetTextureLow", 0, Tex->GetUniqueID()));
      EXPECT_TRUE(C->Calls({"BeginFilterPassLow"}).empty());
    }
    EXPECT_EQ(C->FilterPass(), -1);
  }
}

TEST(ContextBaseDrawing, FillRectNeedsARenderTargetBlendRectDoesNot) {
  Ref<TRecordingContext> C = NewContext();
  C->ClearCalls();
  // No render target is set, so this must return before it touches a state or draws, hence the
  // empty log.
  C->FillRect(0xFF00FF00, TkvVectorRectF(0, 0, 10, 10));
  EXPECT_TRUE(C->Calls().empty());
  C->BlendRect(0x80FF0000, TkvVectorRectF(0, 0, 10, 10));
  EXPECT_EQ(C->Calls({"DrawPrimitiveLow"}).size(), 1u);
  ASSERT_EQ(C->Drawn.size(), 1u);
  EXPECT_EQ(C->Drawn[0]->Color0(0), 0x80FF0000u);
  // The states it set are undone: the next draw sees the defaults.
  EXPECT_EQ(C->TextStageFilter()->GetFilterValuesAsInteger(u"ColorArg1"), 16);

  const Ref<IkvTexture> RT = C->CreateTexture2(20, 20, TPixelFormat::BGRA, {rtTexture, rtRenderTarget}, nullptr);
  C->SetRenderTarget(RT);
  // Cleared after the target is set, so that the calls for binding it do not count.
  C->ClearCalls();
  C->FillRect(0xFF00FF00, TkvVectorRectF(0, 0, 10, 10));
  // FillRect turns blending off, so the colour replaces what was in the target.
  EXPECT_EQ(Count(C->Calls(), Call("SetRenderStateLow", rsAlphaBlend, rsvFalse)), 1);
  EXPECT_EQ(C->Calls({"DrawPrimitiveLow"}).size(), 1u);
}

TEST(ContextBaseDrawing, LinesAndFramesBecomeBars) {
  Ref<TPaintRecorder> C(new TPaintRecorder);
  ASSERT_TRUE(C->InitContext(nullptr));
  // The width is added on each side of the line: 2 around y = 20 gives a bar from 18 to 22, which
  // is 4 high. The ends are not lengthened and stay at 10 and 110.
  C->PaintLine(10, 20, 110, 20, 0xFFFFFFFF, 2);
  ASSERT_EQ(C->Painted.size(), 1u);
  EXPECT_EQ(Rect(C->Painted[0]), Call("R", 10, 18, 110, 22));
  C->Painted.clear();
  C->PaintFrame(10, 10, 20, 20, 0xFFFFFFFF, 1);
  std::vector<std::string> Bars;
  for (const TkvVectorRectF& R : C->Painted) Bars.push_back(Rect(R));
  // The bars lie outside the frame's rectangle of 10 to 20, in the order top, bottom, left, right.
  // They all run the full 9 to 21, so they overlap at the corners: the square from 9 to 10 belongs
  // to both the top and the left bar.
  EXPECT_EQ(Bars, (std::vector<std::string>{Call("R", 9, 9, 21, 10), Call("R", 9, 20, 21, 21), Call("R", 9, 9, 10, 21),
                                            Call("R", 20, 9, 21, 21)}));
}

// A draw hands the back end the caller's vertices, or, with a view port or the pixel-centre
// offset, a copy the context keeps between draws: the caller's buffer never changes, and a
// copy made after draws of other lengths and formats equals one made first.
TEST(ContextBaseDrawing, ViewPortAndPixelCentreChangeACopyOfTheVertices) {
  class TCentredContext : public TRecordingContext {
   public:
    // The offset flag is set in the constructor, so it is in place before InitContext and the
    // first draw.
    explicit TCentredContext(bool Centred) { FIsPixelCenterAligned = Centred; }
  };
  const TVertexFormats Coloured{TVertexFormat::Vertex, TVertexFormat::Color0};
  // Two rectangles in one buffer of 8 vertices. The second is copied in at Q->Size(), which by
  // then is the size of the second one; that is also the end of the first, because both have the
  // same format and the same 4 vertices.
  auto Quads = [] {
    auto Q = TkvVertexBuffer::Create3D(TkvVectorRectF(TPointF(10, 10), 100, 50));
    auto Two = std::make_unique<TkvVertexBuffer>(Q->VertexFormat(), 8);
    std::memcpy(Two->Buffer(), Q->Buffer(), size_t(Q->Size()));
    Q = TkvVertexBuffer::Create3D(TkvVectorRectF(TPointF(40, 30), 80, 80));
    std::memcpy(Two->Buffer() + Q->Size(), Q->Buffer(), size_t(Q->Size()));
    return Two;
  };
  // Differs from the quads in both length and vertex format, so the context's kept copy has to
  // change its layout as well as its size.
  auto Triangle = [&] {
    auto T = std::make_unique<TkvVertexBuffer>(Coloured, 3);
    for (int32_t I = 0; I < 3; ++I) {
      T->SetVertices(I, TPoint3D(float(I * 30), float(20 + I * 10), 0));
      T->SetColor0(I, 0xFF000000u | uint32_t(I));
    }
    return T;
  };
  auto Bytes = [](const TkvVertexBuffer& B) { return std::vector<uint8_t>(B.Buffer(), B.Buffer() + B.Size()); };
  struct TCase {
    bool ViewPort, Centred;
  };
  for (const TCase T : {TCase{false, false}, TCase{true, false}, TCase{false, true}, TCase{true, true}}) {
    SCOPED_TRACE(testing::Message() << "view port " << T.ViewPort << " centred " << T.Centred);
    // The reference contexts and the one under test must be set up alike, with the same screen
    // size and view port, or their vertices could not be compared byte for byte.
    auto Make = [&] {
      Ref<TCentredContext> C(new TCentredContext(T.Centred));
      EXPECT_TRUE(C->InitContext(nullptr));
      C->GetDims()->SetScreenSize(200, 100, 1);
      if (T.ViewPort) C->SetViewPort(TkvVectorRectF(TPointF(20, 15), 60, 40));
      return C;
    };
    // Reference: each buffer drawn first by a context of its own.
    std::vector<std::vector<uint8_t>> Want;
    for (auto& B : {Quads(), Triangle()}) {
      Ref<TCentredContext> R = Make();
      R->DrawPrimitive(TPrimitivesKind::Triangles, B.get());
      ASSERT_EQ(R->Drawn.size(), 1u);
      Want.push_back(Bytes(*R->Drawn[0]));
    }
    Ref<TCentredContext> C = Make();
    auto Small = TkvVertexBuffer::Create3D(TkvVectorRectF(TPointF(30, 20), 10, 10));
    auto Two = Quads();
    auto Three = Triangle();
    const std::vector<uint8_t> TwoBefore = Bytes(*Two), ThreeBefore = Bytes(*Three);
    // The order makes the kept copy go from 4 vertices to 8, then to 3 of another format, back to
    // 4 and again to 8. Anything left over from an earlier draw would show in the bytes compared
    // below.
    C->DrawPrimitive(TPrimitivesKind::Triangles, Small.get());
    C->DrawPrimitive(TPrimitivesKind::Triangles, Two.get());
    C->DrawPrimitive(TPrimitivesKind::Triangles, Three.get());
    C->DrawPrimitive(TPrimitivesKind::Triangles, Small.get());
    C->DrawPrimitive(TPrimitivesKind::Triangles, Two.get());
    ASSERT_EQ(C->Drawn.size(), 5u);
    EXPECT_EQ(Bytes(*C->Drawn[1]), Want[0]);
    EXPECT_EQ(Bytes(*C->Drawn[2]), Want[1]);
    // The same buffer as the second draw, but after the copy had become smaller and changed its
    // format; the result must not depend on that.
    EXPECT_EQ(Bytes(*C->Drawn[4]), Want[0]);
    EXPECT_EQ(Bytes(*Two), TwoBefore);
    EXPECT_EQ(Bytes(*Three), ThreeBefore);
    // Only a view port or the offset changes what is drawn.
    EXPECT_EQ(Want[0] == TwoBefore, !T.ViewPort && !T.Centred);
  }
}

TEST(ContextBaseDrawing, RotationStaysInTheWorldMatrixUntilReset) {
  Ref<TRecordingContext> C = NewContext();
  C->GetDims()->SetScreenSize(200, 100, 1);
  const TMatrix3D Plain = C->GetDims()->GetWorldMatrix();
  const TkvVectorRectF R(10, 10, 50, 50);
  // Leaves the turned world matrix in place after drawing. A caller who draws something unturned
  // next has to call ResetWorldMatrix first.
  C->PaintTexture(R, nullptr, 0xFF0000FF, true, 90, R, false);
  const TMatrix3D Rotated = C->GetDims()->GetWorldMatrix();
  EXPECT_NE(std::memcmp(&Plain, &Rotated, sizeof(TMatrix3D)), 0);
  C->ResetWorldMatrix();
  const TMatrix3D After = C->GetDims()->GetWorldMatrix();
  // The matrix is back to the last bit, not just nearly, so resetting does not gather rounding
  // errors.
  EXPECT_EQ(std::memcmp(&Plain, &After, sizeof(TMatrix3D)), 0);
}

// The rotation turns about the centre of RotationRect in the world, whether that is the
// painted rectangle itself or another one, and a flip turns about the same centre.
TEST(ContextBaseDrawing, RotationTurnsAboutTheCentreOfTheRotationRect) {
  class TMatrixContext : public TRecordingContext {
   public:
    TMatrix3D AtDraw;
    void DrawPrimitiveLow(TPrimitivesKind Kind, TkvVertexBuffer* V) override {
      // The matrix is read at the moment of the draw, so the checks use what the back end would
      // have used and not what is left afterwards.
      AtDraw = GetDims()->GetWorldMatrix();
      TRecordingContext::DrawPrimitiveLow(Kind, V);
    }
  };
  Ref<TMatrixContext> C(new TMatrixContext);
  ASSERT_TRUE(C->InitContext(nullptr));
  C->GetDims()->SetScreenSize(400, 300, 1);
  const TkvVectorRectF Paint(20, 30, 120, 80);
  TkvVectorRectF NegativeZero(0, 0, 50, 40);
  // -0.0f equals 0 when compared as a number but has other bits. The rectangle must still count as
  // the same place and give the same turn.
  NegativeZero.Left = -0.0f;
  struct TCase {
    const char* Name;
    TkvVectorRectF PaintRect, RotationRect;
    int32_t Rotation;
    bool Flipped;
  };
  // All cases run on one context in this order, so a matrix taken over from the case before,
  // though the angle, flip or rectangle had changed, would put the corners in the wrong place.
  const TCase Cases[] = {
      {"about itself", Paint, Paint, 30, false},
      // Each of the next three differs from the one before in one thing only.
      {"the same again", Paint, Paint, 30, false},
      {"the same turn, flipped", Paint, Paint, 30, true},
      {"the same turn, flipped, about another rectangle", Paint, TkvVectorRectF(200, 100, 300, 250), 30, true},
      {"a turn of 31, flipped, about that rectangle", Paint, TkvVectorRectF(200, 100, 300, 250), 31, true},
      {"about itself, flipped", Paint, Paint, 45, true},
      {"about another rectangle", Paint, TkvVectorRectF(200, 100, 300, 250), 30, false},
      {"flipped about another rectangle", Paint, TkvVectorRectF(0, 0, 10, 10), 0, true},
      {"about an equal rectangle with a negative zero", TkvVectorRectF(0, 0, 50, 40), NegativeZero, 90, false},
      {"no rotation", Paint, Paint, 0, false},
  };
  // The world of a 400 × 300 screen: x / 400 - 0.5 to the right, 0.5 - y / 400 up.
  auto ToWorld = [](double X, double Y) { return TPoint3D(float(X / 400 - 0.5), float(0.5 - Y / 400), 0); };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    C->PaintTexture(T.PaintRect, nullptr, 0xFF00FF00, true, T.Rotation, T.RotationRect, T.Flipped);
    // Each corner, mirrored about the rotation rectangle's vertical centre line when flipped,
    // then turned clockwise on the screen about its centre.
    const double CX = T.RotationRect.Left + T.RotationRect.Width / 2.0;
    const double CY = T.RotationRect.Top + T.RotationRect.Height / 2.0;
    // For "about itself" the centre is 70, 55. The corner 20, 30 lies at -50, -25 from it, and a
    // turn of 30 degrees brings it to about 39.2, 8.35 on the screen, before ToWorld.
    const double A = T.Rotation * 3.14159265358979 / 180, Cos = std::cos(A), Sin = std::sin(A);
    const TkvVectorRectF& P = T.PaintRect;
    const double L = P.Left, Tp = P.Top, R = P.Left + P.Width, B = P.Top + P.Height;
    for (const auto& [X, Y] : {std::pair{L, Tp}, std::pair{R, Tp}, std::pair{R, B}, std::pair{L, B}}) {
      // A flip changes the sign of the horizontal distance before the turn. Mirroring after the
      // turn would give another result for any angle that is not a multiple of 180.
      const double DX = (T.Flipped ? CX - X : X - CX), DY = Y - CY;
      const TPoint3D Want = ToWorld(CX + DX * Cos - DY * Sin, CY + DX * Sin + DY * Cos);
      // The point stands on the left as a row vector, so the matrix is applied from the right.
      const TPoint3D Got = ToWorld(X, Y) * C->AtDraw;
      EXPECT_NEAR(Got.X, Want.X, 1e-5) << "corner " << X << "," << Y;
      EXPECT_NEAR(Got.Y, Want.Y, 1e-5) << "corner " << X << "," << Y;
      EXPECT_NEAR(Got.Z, 0, 1e-5) << "corner " << X << "," << Y;
    }
  }
}

TEST(ContextBaseDrawing, ARaisingBackEndLeavesNothingBound) {
  struct TCase {
    const char* Name;
    bool Shrink;
    bool Stage;
  };
  for (const TCase& T : {TCase{"plain", false, false}, TCase{"shrink", true, false}, TCase{"stage", false, true}}) {
    SCOPED_TRACE(T.Name);
    Ref<TRecordingContext> C = NewContext();
    const Ref<IkvTexture> Tex = C->CreateTexture2(1000, 500, TPixelFormat::BGRA, {rtTexture}, nullptr);
    if (T.Stage) C->SetTextureStageState(tssColorArg1, 4);
    // Set after the texture and the stage state, so only the draws below raise.
    C->DrawRaises = true;
    auto Quad = TkvVertexBuffer::Create3D(TkvVectorRectF(0, 0, 1, 1));
    // 100 x 100 is smaller than the 1000 x 500 texture on both axes, so the "shrink" case does go
    // through the shrink filter's pass.
    EXPECT_THROW(C->RenderTexture(Tex, Quad.get(), TkvVectorRectF(0, 0, 100, 100), T.Shrink, false, 0, 255), Exception);
    EXPECT_FALSE(C->Stage0);
    EXPECT_EQ(C->FilterPass(), -1);
    // Each pass that was begun has been ended although the draw raised. In the plain case both
    // counts are 0.
    EXPECT_EQ(C->Calls({"BeginFilterPassLow"}).size(), C->Calls({"EndFilterPassLow"}).size());
    EXPECT_THROW(C->BlendRect(0xFFFFFFFF, TkvVectorRectF(0, 0, 5, 5)), Exception);
    // BlendRect sets stage states of its own before it draws. After the exception the caller's
    // value must be back: 4 where the test had set it, otherwise the default 16.
    EXPECT_EQ(C->TextStageFilter()->GetFilterValuesAsInteger(u"ColorArg1"), T.Stage ? 4 : 16);
  }
}

// ---------------------------------------------------------------------------
// Swap chains and host windows
// ---------------------------------------------------------------------------

TEST(ContextBaseSwapChain, SetSizeRoundsHalvesToEvenAndMakesSmallSidesOne) {
  struct TCase {
    float W, H;
    uint32_t EW, EH;
  };
  // 1.5 and 2.5 both round to 2, and 3.5 to 4, as halves go to the even neighbour. 0.4 rounds to 0
  // and is raised to 1, as is a side of 0, so a chain has no empty side.
  for (const TCase& T : {TCase{0.4f, 1.5f, 1, 2}, TCase{2.5f, 3.5f, 2, 4}, TCase{1919.6f, 0, 1920, 1}}) {
    Ref<TRecordingSwapChain> SC(new TRecordingSwapChain);
    SC->SetSize(T.W, T.H, 1);
    EXPECT_EQ(SC->GetWidth(), T.EW) << T.W;
    EXPECT_EQ(SC->GetHeight(), T.EH) << T.H;
  }
}

TEST(ContextBaseSwapChain, ActivateRemakesAnInvalidOrResizedChain) {
  Ref<TRecordingContext> C = NewContext(false);
  Ref<TRecordingHandle> H = NewHandle(640, 480);
  C->GetInitParams()->SetOutputHandle(Ref<IkvContextHandle>(H));
  ASSERT_TRUE(C->InitContext(nullptr));
  auto* SC = dynamic_cast<TRecordingSwapChain*>(C->GetMainSwapChain().Get().get());
  ASSERT_TRUE(SC);
  EXPECT_EQ(SC->Inits, 1);
  // InitContext has already activated the chain once, hence the count of 1. An activation without
  // force must not make a valid chain again.
  SC->Activate(false);  // valid, not resized: nothing
  EXPECT_EQ(SC->Inits, 1);
  // Equal resizes mark once; the next activation re-makes it and sets the screen size.
  H->UpdateNativeBounds(800, 600, 1, false);
  C->Resize(800, 600, 1);
  EXPECT_EQ(C->GetDims()->GetScreenWidth(), 800);
  SC->Activate(false);
  EXPECT_EQ(SC->Inits, 2);
  EXPECT_EQ(SC->GetWidth(), 800u);
  // The size is the one the chain already has, so nothing is marked and the next activation leaves
  // it alone.
  C->Resize(800, 600, 1);
  SC->Activate(false);
  EXPECT_EQ(SC->Inits, 2);
  // A lost device object is made again at the next activation.
  SC->DeviceObject = false;
  // A wrong screen size on purpose: BeginScene has to make the chain again and also put the size
  // back to 800.
  C->GetDims()->SetScreenSize(10, 10, 1);
  EXPECT_TRUE(C->BeginScene());
  EXPECT_EQ(SC->Inits, 3);
  EXPECT_EQ(C->GetDims()->GetScreenWidth(), 800);
  // Presenting goes to the current swap chain, else to the device.
  C->ClearCalls();
  EXPECT_TRUE(C->Present(false));
  EXPECT_TRUE(C->Calls({"PresentLow"}).empty());
  // With no current swap chain, Present falls back to the device and hands its argument on to
  // PresentLow.
  C->SetSwapChain(nullptr);
  EXPECT_TRUE(C->Present(true));
  EXPECT_EQ(C->Calls({"PresentLow"}), std::vector<std::string>{Call("PresentLow", true)});
}

// BeginScene goes back to the main swap chain whichever way the current or the main one
// was changed since the last frame.
TEST(ContextBaseSwapChain, BeginSceneGoesBackToTheMainSwapChain) {
  Ref<TRecordingContext> C = NewContext(false);
  Ref<TRecordingHandle> MainWindow = NewHandle(640, 480);
  Ref<TRecordingHandle> OtherWindow = NewHandle(320, 200);
  C->GetInitParams()->SetOutputHandle(Ref<IkvContextHandle>(MainWindow));
  ASSERT_TRUE(C->InitContext(nullptr));
  const Ref<IkvSwapChain> Main = C->GetMainSwapChain();
  const Ref<IkvSwapChain> Other = C->CreateSwapChain(Ref<IkvContextHandle>(OtherWindow), false, false);
  ASSERT_TRUE(Main && Other);
  const auto Current = [&] { return C->GetSwapChain().Get().get(); };
  const auto Frame = [&] {
    // BeginScene is where the return to the main swap chain takes place; EndScene only closes the
    // frame.
    EXPECT_TRUE(C->BeginScene());
    C->EndScene();
  };

  C->SetSwapChain(Other);
  EXPECT_EQ(Current(), Other.get());
  // Making a chain current also sets the screen size from its window, so the size and the current
  // chain change together.
  EXPECT_EQ(C->GetDims()->GetScreenWidth(), 320);
  Frame();
  EXPECT_EQ(Current(), Main.get());
  EXPECT_EQ(C->GetDims()->GetScreenWidth(), 640);

  // A new main swap chain replaces the current one that was the main one; a later switch
  // away from it is undone by the next frame.
  C->SetMainSwapChain(Other);
  EXPECT_EQ(Current(), Other.get());
  C->SetSwapChain(Main);
  Frame();
  EXPECT_EQ(Current(), Other.get());
  EXPECT_EQ(C->GetDims()->GetScreenWidth(), 320);

  // No main swap chain: the next frame leaves none current; then frames change nothing.
  C->SetMainSwapChain(nullptr);
  // Taking the main chain away does not touch the current one at once; the change waits for the
  // next BeginScene.
  EXPECT_EQ(Current(), Other.get());
  Frame();
  EXPECT_EQ(Current(), nullptr);
  Frame();
  EXPECT_EQ(Current(), nullptr);

  // A reset makes the main swap chain of the output again, and frames keep it.
  ASSERT_TRUE(C->ResetContext());
  const Ref<IkvSwapChain> Remade = C->GetMainSwapChain();
  ASSERT_TRUE(Remade);
  C->SetSwapChain(nullptr);
  Frame();
  EXPECT_EQ(Current(), Remade.get());
  Frame();
  EXPECT_EQ(Current(), Remade.get());
}

TEST(ContextBaseSwapChain, UpdateNativeBoundsWithEqualValuesActsOnlyWhenForced) {
  Ref<TRecordingContext> C = NewContext();
  Ref<TRecordingHandle> H = NewHandle(100, 100);
  const Ref<IkvSwapChain> SC = C->CreateSwapChain(Ref<IkvContextHandle>(H), false, false);
  TkvContextClientList* Clients = H->TextureList();
  // The texture in the window's client list serves as a marker: a bounds update that takes effect
  // empties the list, and one that is ignored leaves the entry.
  ASSERT_TRUE(C->GetTextureFromBuffer(4, 4, {rtTexture}, Clients));
  H->UpdateNativeBounds(100, 100, 1, false);
  EXPECT_EQ(Clients->Items.size(), 1u);
  H->UpdateNativeBounds(100, 100, 1, true);
  EXPECT_TRUE(Clients->Items.empty());
  // A new size reaches the swap chain, which sets the screen size (in device pixels).
  H->UpdateNativeBounds(300, 200, 2, false);
  EXPECT_EQ(H->GetWidth(), 300);
  // The window keeps its logical width of 300, while the screen height is 200 times the scale of
  // 2, so 400.
  EXPECT_EQ(C->GetDims()->GetScreenHeight(), 400);
  // The window forgets a swap chain that goes.
  EXPECT_EQ(H->GetSwapChain(), SC.get());
}

TEST(ContextBaseSwapChain, WindowForgetsAFreedSwapChain) {
  Ref<TRecordingContext> C = NewContext();
  Ref<TRecordingHandle> H = NewHandle(100, 100);
  Ref<IkvSwapChain> SC = C->CreateSwapChain(Ref<IkvContextHandle>(H), false, false);
  EXPECT_EQ(H->GetSwapChain(), SC.get());
  // This was the last reference, so neither the context nor the window owns the chain. The
  // window's pointer has to be cleared when the chain goes, or it would point to freed memory.
  SC = nullptr;
  EXPECT_EQ(H->GetSwapChain(), nullptr);
  EXPECT_EQ(H->GetBKPaintColor(), 0xFF000000u);
}

// Equal within 1 per channel (the canvas rounds when it blends).
bool SamePixel(uint32_t A, uint32_t B) {
  // Each channel is compared by itself: 0x22222222 and 0x23212222 are the same here, while a
  // difference of 2 in one channel is enough to fail.
  for (int32_t Shift = 0; Shift < 32; Shift += 8)
    if (std::abs(int32_t((A >> Shift) & 0xFF) - int32_t((B >> Shift) & 0xFF)) > 1) return false;
  return true;
}

// A frame of one colour in the swap chain's back buffer.
void FillBackBuffer(TRecordingSwapChain* SC, uint8_t Value) {
  auto* T = dynamic_cast<TRecordingTexture*>(SC->BackBuffer.get());
  // Sets every byte, alpha too, so 0x22 gives the pixel 0x22222222. Colour and alpha are equal,
  // which keeps the pixel valid as premultiplied colour.
  std::fill(T->Pixels.begin(), T->Pixels.end(), Value);
}

// A window of 4 x 2 already switched to native painting, with its swap chain and back buffer.
// Chain is the same object as SC, seen as its recording type and not owned. The notice callback
// holds this, so the struct must outlive any queued notice.
struct TNativePainting {
  Ref<TRecordingContext> C = NewContext();
  Ref<TRecordingHandle> H = NewHandle(4, 2);
  Ref<IkvSwapChain> SC;
  TRecordingSwapChain* Chain = nullptr;
  std::atomic<int32_t> Notices{0};

  TNativePainting() {
    SC = C->CreateSwapChain(Ref<IkvContextHandle>(H), false, false);
    Chain = dynamic_cast<TRecordingSwapChain*>(SC.get());
    // The recording chain gets its back buffer by hand, in the window's size, so that a test can
    // fill it and present it as a frame.
    Chain->BackBuffer = C->CreateTexture2(4, 2, TPixelFormat::BGRA, {rtTexture, rtRenderTarget}, nullptr);
    EXPECT_TRUE(H->SwitchToFMXNativePainting([this] { ++Notices; }));
  }
  // Lets the window paint on a cleared AGG canvas of its size; the pixel at (1, 1).
  uint32_t Painted() {
    TBitmap Target(4, 2);
    // Cleared to 0, so a result of 0 means that the window painted nothing.
    Target.Clear(0);
    TCanvas* Canvas = Target.Canvas();
    EXPECT_TRUE(Canvas->BeginScene());
    H->PaintToCanvas(Canvas);
    Canvas->EndScene();
    return lmrtest::PixelAt(Target, 1, 1);
  }
};

TEST(ContextBaseHost, ASecondSwitchSkipsTheBackEnd) {
  TNativePainting P;
  EXPECT_TRUE(P.H->GetFMXNativePainting());
  // The fixture's constructor has made the first switch, which accounts for the one question and
  // the one freeing of native resources.
  EXPECT_EQ(P.H->SwitchAsks.load(), 1);
  EXPECT_EQ(P.H->NativeFrees.load(), 1);
  EXPECT_TRUE(P.H->SwitchToFMXNativePainting(nullptr));
  EXPECT_EQ(P.H->SwitchAsks.load(), 1);
  EXPECT_EQ(P.SC->GetHandle().get(), static_cast<IkvContextHandle*>(P.H.get()));

  Ref<TRecordingHandle> Refusing = NewHandle(4, 4);
  // Here the back end says no: the switch fails, the window stays as it was and nothing of it is
  // freed.
  Refusing->CanSwitch = false;
  EXPECT_FALSE(Refusing->SwitchToFMXNativePainting(nullptr));
  EXPECT_FALSE(Refusing->GetFMXNativePainting());
  EXPECT_EQ(Refusing->NativeFrees.load(), 0);
}

TEST(ContextBaseHost, TwoPresentsBeforeTheMainThreadRunsPostOneNoticeAndPaintTheNewer) {
  TNativePainting P;
  EXPECT_EQ(P.Painted(), 0u);  // before a frame: nothing
  // Both frames are presented on a worker that is joined before the main thread pumps, so the
  // second present comes while the first one's notice is still waiting.
  std::thread([&] {
    FillBackBuffer(P.Chain, 0x11);
    P.SC->Present(false);
    FillBackBuffer(P.Chain, 0x22);
    P.SC->Present(false);
  }).join();
  EXPECT_EQ(P.Notices.load(), 0);
  lmrtest::PumpUntil([&] { return P.Notices.load() > 0; });
  // Gives a second notice, had one been posted, the chance to run before the count is checked.
  CheckSynchronize(0);
  EXPECT_EQ(P.Notices.load(), 1);
  EXPECT_TRUE(SamePixel(P.Painted(), 0x22222222u));
  // No new frame: the last one is painted again.
  EXPECT_TRUE(SamePixel(P.Painted(), 0x22222222u));
}

TEST(ContextBaseHost, APresentDuringNeedUpdatePostsNoNotice) {
  TNativePainting P;
  // This runs inside PaintToCanvas, so the frame presented here is painted by that same call. A
  // notice would ask for a repaint of what is already being shown.
  P.H->SetOnNeedUpdate([&](TObject*) {
    FillBackBuffer(P.Chain, 0x33);
    P.SC->Present(false);
  });
  EXPECT_TRUE(SamePixel(P.Painted(), 0x33333333u));
  // A notice would only be queued at this point, so the queue is run before the count is trusted
  // to be 0.
  CheckSynchronize(0);
  EXPECT_EQ(P.Notices.load(), 0);
}

}  // namespace
