/*
 * Runs the texture pool, and the textures and locks it deals in, against a recording context that
 * logs calls and keeps pixels in memory, so no graphics device is needed. A request goes from a
 * context or a pool built directly on one, with a client list that records the entry. Two kinds of
 * hold are told apart: a live reference to a texture stops it being handed out again, while a
 * client's list keeps the entry in the pool through a clean-up. Failure switches on the recording
 * context drive the paths where no texture or lock can be had.
 */
#include "KV.ContextTextureBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.Bitmap.h"
#include "RecordingContext.h"
#include "System.Classes.h"

using lmrtest::Call;
using lmrtest::TRecordingContext;
using lmrtest::TRecordingTexture;

namespace {

// A failed initialisation marks the running test as failed but still returns the context, because
// the check is an EXPECT.
Ref<TRecordingContext> NewContext() {
  Ref<TRecordingContext> C(new TRecordingContext);
  EXPECT_TRUE(C->InitContext(nullptr));
  return C;
}

// Borrowed pointer: it lives as long as the reference it came from. The cast gives null for a
// texture of another class, and callers use the result unchecked, so pass textures of the
// recording context.
TRecordingTexture* Rec(const Ref<IkvTexture>& T) { return dynamic_cast<TRecordingTexture*>(T.get()); }

// Empties the list under its own lock, which gives up the client's hold on its pool entries. The
// list object stays usable, and the thread test fills it again on its next round.
void Release(TkvContextClientList& List) {
  std::lock_guard<std::mutex> G(List.Lock);
  List.Items.clear();
}

// ---------------------------------------------------------------------------
// Resources and textures
// ---------------------------------------------------------------------------

TEST(ContextResource, IdsCountUpAndSettingTheSameContextChangesNothing) {
  Ref<TRecordingContext> C = NewContext();
  const Ref<IkvTexture> A = C->CreateTexture2(2, 2, TPixelFormat::BGRA, {rtTexture}, nullptr);
  const Ref<IkvTexture> B = C->CreateTexture2(2, 2, TPixelFormat::BGRA, {rtTexture}, nullptr);
  EXPECT_GE(A->GetUniqueID(), 1);
  // Just the step between two ids is fixed; the first may be any positive number.
  EXPECT_EQ(B->GetUniqueID(), A->GetUniqueID() + 1);
  // Setting the current context again must not leave the list: the context's destruction
  // still reaches the texture (once).
  Rec(A)->SetContext(C.get());
  Rec(A)->SetContext(C.get());
  C->DoDeviceLost();  // not volatile: no reaction
  EXPECT_TRUE(Rec(A)->Events().empty());
  // C is the test's own reference to the context while A stays alive, so the context must end here
  // although its textures still exist.
  C = nullptr;
  EXPECT_EQ(Rec(A)->Events(), std::vector<std::string>{"ReleaseDeviceObjects"});
  // A texture that left its context is not reached by it any more.
  Ref<TRecordingContext> D = NewContext();
  const Ref<IkvTexture> E = D->CreateTexture2(2, 2, TPixelFormat::BGRA, {rtTexture}, nullptr);
  Rec(E)->SetContext(nullptr);
  D = nullptr;
  EXPECT_TRUE(Rec(E)->Events().empty());
}

TEST(ContextResource, TheLastLockReferenceUnlocks) {
  Ref<TRecordingContext> C = NewContext();
  const Ref<IkvTexture> T = C->CreateTexture2(2, 2, TPixelFormat::BGRA, {rtTexture}, nullptr);
  C->ClearCalls();
  Ref<IkvTextureLock> Lock = T->LockRect(nullptr, {tlfReadOnly});
  ASSERT_TRUE(Lock);
  EXPECT_EQ(Lock->GetTexture(), T);
  EXPECT_TRUE(Lock->GetFlags().Contains(tlfReadOnly));
  void* Data = nullptr;
  int32_t Pitch = 0, W = 0, H = 0;
  TPixelFormat PF = TPixelFormat::None;
  Lock->GetBitmapData(Data, Pitch, W, H, PF);
  EXPECT_EQ(Data, Rec(T)->Pixels.data());
  // Two pixels of four bytes make a row of 8 bytes.
  EXPECT_EQ(Pitch, 8);
  EXPECT_EQ(W, 2);
  EXPECT_EQ(PF, TPixelFormat::BGRA);
  // A second reference to the same lock. Dropping the first must not unlock yet; the unlock
  // belongs to the end of the last one.
  Ref<IkvTextureLock> Second = Lock;
  Lock = nullptr;
  EXPECT_TRUE(C->Calls({"UnlockTexture"}).empty());
  Second = nullptr;
  EXPECT_EQ(C->Calls({"UnlockTexture"}).size(), 1u);
}

TEST(ContextResource, CopiesLockForWritingWithDiscardAndForReadingReadOnly) {
  Ref<TRecordingContext> C = NewContext();
  const Ref<IkvTexture> Src = C->CreateTexture2(2, 2, TPixelFormat::BGRA, {rtTexture}, nullptr);
  const Ref<IkvTexture> Dst = C->CreateTexture2(2, 2, TPixelFormat::BGRA, {rtTexture}, nullptr);
  // The 16 bytes run 0, 9, 18 up to 135, all different, so a shifted or swapped copy would not
  // compare equal.
  for (size_t I = 0; I < Rec(Src)->Pixels.size(); ++I) Rec(Src)->Pixels[I] = uint8_t(I * 9);
  C->ClearCalls();
  Src->CopyTo(Dst);
  EXPECT_EQ(Rec(Dst)->Pixels, Rec(Src)->Pixels);
  const int32_t Read = TRecordingContext::FlagBits({tlfReadOnly, tlfNoSysLock});
  const int32_t Write = TRecordingContext::FlagBits({tlfDiscard});
  // The source is locked before the target, and both locks are held during the copy. The unlock
  // entries carry no id, so their order between the two textures is not checked.
  EXPECT_EQ(
      C->Calls({"LockTexture", "UnlockTexture"}),
      (std::vector<std::string>{Call("LockTexture", Src->GetUniqueID(), Read),
                                Call("LockTexture", Dst->GetUniqueID(), Write), "UnlockTexture()", "UnlockTexture()"}));
  // A failing lock copies nothing.
  C->LocksFail = true;
  // Dst still equals Src from the first copy. Without new source bytes the inequality below could
  // not tell a skipped copy from a finished one.
  Rec(Src)->Pixels.assign(Rec(Src)->Pixels.size(), 0xEE);
  Src->CopyTo(Dst);
  EXPECT_NE(Rec(Dst)->Pixels, Rec(Src)->Pixels);
}

TEST(ContextResource, TexturesFromBitmapsStreamsAndNothingElse) {
  Ref<TRecordingContext> C = NewContext();
  TBitmapSurface Surface(3, 2);
  Surface.Clear(0xFF336699);
  TMemoryStream Png;
  ASSERT_TRUE(TBitmapCodecManager::SaveToStream(Png, Surface.Data(), u".png"));
  // Saving leaves the stream at its end, so it is rewound before the picture is read.
  Png.SetPosition(0);
  const Ref<IkvTexture> FromPng = C->CreateTexture(Png, {rtTexture}, nullptr);
  ASSERT_TRUE(FromPng);
  EXPECT_EQ(FromPng->GetWidth(), 3u);
  EXPECT_EQ(FromPng->GetHeight(), 2u);
  uint32_t Pixel = 0;
  // Pixel 4 of a picture three wide is the second pixel of the second row, so a loader that fills
  // just the first row is caught.
  std::memcpy(&Pixel, Rec(FromPng)->Pixels.data() + 4 * 4, 4);
  EXPECT_EQ(Pixel, 0xFF336699u);

  TMemoryStream Junk;
  Junk.Write("not a picture", 13);
  Junk.SetPosition(0);
  EXPECT_FALSE(C->CreateTexture(Junk, {rtTexture}, nullptr));
  TStringList NotABitmap;
  // An object of an unsupported class yields an empty reference rather than an exception, both
  // here and through the pool below.
  EXPECT_FALSE(C->CreateTexture(&NotABitmap, {rtTexture}, nullptr));
  TkvContextClientList Clients;
  EXPECT_FALSE(C->GetTextureFromBuffer(&NotABitmap, {rtTexture}, &Clients));

  // Back into a bitmap.
  TkvBitmap Bitmap(3, 2);
  C->CopyTo(&Bitmap, FromPng);
  TBitmapData D;
  ASSERT_TRUE(Bitmap.Map(TMapAccess::Read, D));
  std::memcpy(&Pixel, D.Data, 4);
  Bitmap.Unmap(D);
  EXPECT_EQ(Pixel, 0xFF336699u);

  // Saved by extension, and read back.
  const String File = UTF8ToUTF16(std::string(getenv("LUMORASCENE_ROOT")) + "/texture.png");
  FromPng->SaveToFile(File);
  TBitmapSurface Loaded;
  ASSERT_TRUE(TBitmapCodecManager::LoadFromFile(File, Loaded));
  EXPECT_EQ(Loaded.Width(), 3);
  // The last pixel of the 3 by 2 picture.
  EXPECT_EQ(Loaded.Pixel(2, 1), 0xFF336699u);
}

// ---------------------------------------------------------------------------
// The pool
// ---------------------------------------------------------------------------

TEST(ContextTextureBuffer, RenderTargetsAreReusedOnceReleased) {
  Ref<TRecordingContext> C = NewContext();
  TkvContextClientList A, B;
  Ref<IkvTexture> First = C->GetRenderTargetFromBuffer(1920, 1080, &A);
  Ref<IkvTexture> Second = C->GetRenderTargetFromBuffer(1920, 1080, &B);
  ASSERT_TRUE(First && Second);
  EXPECT_NE(First, Second);
  EXPECT_TRUE(First->GetResourceTypes() == TkvResourceTypes({rtTexture, rtRenderTarget}));
  // Kept for comparing identity after the reference is gone; it is not dereferenced.
  IkvTexture* FirstPtr = First.get();
  First = nullptr;
  Release(A);
  TkvContextClientList Again;
  const Ref<IkvTexture> Reused = C->GetRenderTargetFromBuffer(1920, 1080, &Again);
  EXPECT_EQ(Reused.get(), FirstPtr);
  // Held on the device (bound somewhere) counts as held.
  Rec(Second)->OSRefs = 2;
  IkvTexture* SecondPtr = Second.get();
  Second = nullptr;
  TkvContextClientList Third;
  Ref<IkvTexture> T3 = C->GetRenderTargetFromBuffer(1920, 1080, &Third);
  EXPECT_NE(T3.get(), SecondPtr);
  // First, Second and T3 were made. Reused got First's texture back, and since Reused still holds
  // it, T3 could take neither that one nor Second's.
  EXPECT_EQ(C->TexturesMade.load(), 3);
}

TEST(ContextTextureBuffer, AClientHeldEntryOutlivesCleanUpUntilReleased) {
  Ref<TRecordingContext> C = NewContext();
  // Declared after C and before the client list, so destruction runs list, pool, context, and the
  // pool does not outlive the context it was given by raw pointer.
  TkvContextTextureBuffer Pool(C.get());
  TkvContextClientList Client;
  // The returned reference ends with this statement. From here the client's list is the one hold
  // outside the pool, which is what the clean-up has to respect.
  IkvTexture* Made = Pool.GetTexture(64, 64, TPixelFormat::None, {rtTexture}, &Client).get();
  Pool.CleanUpRenderTargetBuffer();
  EXPECT_EQ(Pool.Count(), 1);
  // The same client asks again: the entry is not added twice.
  EXPECT_EQ(Pool.GetTexture(64, 64, TPixelFormat::None, {rtTexture}, &Client).get(), Made);
  EXPECT_EQ(Client.Items.size(), 1u);
  Release(Client);
  Pool.CleanUpRenderTargetBuffer();
  EXPECT_EQ(Pool.Count(), 0);
}

TEST(ContextTextureBuffer, OnlyAnEqualFreeEntryIsTaken) {
  Ref<TRecordingContext> C = NewContext();
  TkvContextTextureBuffer Pool(C.get());
  TkvContextClientList Client;
  // Client goes on listing this entry, yet the equal case below expects another client to get it:
  // being listed does not reserve a texture, a live reference does.
  IkvTexture* Made = Pool.GetTexture(32, 16, TPixelFormat::BGRA, {rtTexture}, &Client).get();
  struct TCase {
    const char* Name;
    uint32_t W, H;
    TPixelFormat PF;
    TkvResourceTypes Types;
    bool Same;
  };
  // After the equal case, each row changes one property of the request, so a comparison that skips
  // that property fails under the row's name.
  const TCase Cases[] = {
      {"equal", 32, 16, TPixelFormat::BGRA, {rtTexture}, true},
      {"format", 32, 16, TPixelFormat::None, {rtTexture}, false},
      {"width", 16, 16, TPixelFormat::BGRA, {rtTexture}, false},
      {"height", 32, 32, TPixelFormat::BGRA, {rtTexture}, false},
      {"types", 32, 16, TPixelFormat::BGRA, {rtTexture, rtLockable}, false},
  };
  for (const TCase& T : Cases) {
    SCOPED_TRACE(T.Name);
    TkvContextClientList Other;
    EXPECT_EQ(Pool.GetTexture(T.W, T.H, T.PF, T.Types, &Other).get() == Made, T.Same);
  }
  // A back end that cannot make the texture: none, and nothing joins pool or client.
  C->TexturesFail = true;
  // No earlier request was 7 by 7, so the pool has to ask the context for a new texture and meets
  // the failure instead of finding a match.
  TkvContextClientList Empty;
  const int32_t Before = Pool.Count();
  EXPECT_FALSE(Pool.GetTexture(7, 7, TPixelFormat::BGRA, {rtTexture}, &Empty));
  EXPECT_EQ(Pool.Count(), Before);
  EXPECT_TRUE(Empty.Items.empty());
}

TEST(ContextTextureBuffer, ASteadyRendererMakesNoTexturesAfterItsFirstFrame) {
  Ref<TRecordingContext> C = NewContext();
  // Three layers, each keeping its client list and holding a render target and a texture
  // for the length of a frame.
  TkvContextClientList Layers[3];
  std::vector<Ref<IkvTexture>> Held;
  int32_t AfterFirst = 0;
  for (int32_t Frame = 0; Frame < 50; ++Frame) {
    // Drops all six references before the new frame asks for anything, while the layers' lists
    // stay filled. Clearing later would leave the old textures taken, and the frame would make new
    // ones.
    Held.clear();
    for (TkvContextClientList& L : Layers) {
      Held.push_back(C->GetRenderTargetFromBuffer(1280, 720, &L));
      Held.push_back(C->GetTextureFromBuffer(256, 256, {rtTexture}, &L));
    }
    for (const Ref<IkvTexture>& T : Held) ASSERT_TRUE(T);
    if (Frame == 0) AfterFirst = C->TexturesMade;
  }
  EXPECT_EQ(AfterFirst, 6);
  // Three layers with two textures each make 6 in the first frame, and the other 49 frames add
  // none.
  EXPECT_EQ(C->TexturesMade.load(), 6);
}

TEST(ContextTextureBuffer, TwoThreadsNeverShareAFreeTexture) {
  Ref<TRecordingContext> C = NewContext();
  // Keeps the 4000 requests of the eight threads out of the log.
  C->Recording = false;
  std::mutex Lock;
  std::map<IkvTexture*, int32_t> Holders;  // guarded by Lock
  std::atomic<int32_t> Shared{0};
  std::vector<std::thread> Threads;
  for (int32_t I = 0; I < 8; ++I)
    Threads.emplace_back([&] {
      TkvContextClientList Client;
      for (int32_t N = 0; N < 500; ++N) {
        Ref<IkvTexture> T = C->GetTextureFromBuffer(8, 8, {rtTexture}, &Client);
        {
          std::lock_guard<std::mutex> G(Lock);
          // The old count is tested: the first holder sees 0, and a second one arriving before the
          // first has left sees 1 and is counted as sharing.
          if (Holders[T.get()]++ != 0) ++Shared;
        }
        // Gives other threads a chance to ask while this texture is held, when a wrong hand-out
        // would show.
        std::this_thread::yield();
        {
          std::lock_guard<std::mutex> G(Lock);
          // Must come before T is dropped. Otherwise another thread could rightly get the texture
          // while the count is still 1 and report sharing that did not happen.
          --Holders[T.get()];
        }
        Release(Client);
        T = nullptr;
      }
    });
  // The threads use the locals above by reference, so they have to end before the results are read
  // and the locals go.
  for (std::thread& T : Threads) T.join();
  EXPECT_EQ(Shared.load(), 0);
  // How many textures are made depends on scheduling. One for each request is the upper bound.
  EXPECT_LE(C->TexturesMade.load(), 8 * 500);
  EXPECT_GE(C->TexturesMade.load(), 1);
}

}  // namespace
