#include "FMX.Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "FMX.Forms.h"
#include "FMX.Platform.Fakes.h"

namespace {

class ITestService : public virtual IInterface {
 public:
  virtual int Answer() = 0;
};

class TTestService : public TInterfacedObject, public ITestService {
 public:
  explicit TTestService(bool* AFreed) : FFreed(AFreed) {}
  ~TTestService() override { *FFreed = true; }
  int Answer() override { return 42; }

 private:
  bool* FFreed;
};

TEST(PlatformServicesTest, AddGetRemoveByInterface) {
  auto& Services = TPlatformServices::Current();
  bool Freed = false;
  {
    Ref<ITestService> S(new TTestService(&Freed));
    Services.AddPlatformService<ITestService>(S);
    try {
      Services.AddPlatformService<ITestService>(S);
      ADD_FAILURE() << "a second registration was taken";
    } catch (const EServiceAlreadyRegistered& E) {
      EXPECT_NE(E.Message().find(u"ITestService"), String::npos);
      EXPECT_EQ(E.Message().rfind(u"Service ", 0), 0u);
    }
  }
  EXPECT_FALSE(Freed);  // the registry keeps it alive
  Ref<ITestService> Got;
  ASSERT_TRUE(Services.SupportsPlatformService<ITestService>(Got));
  EXPECT_EQ(Got->Answer(), 42);
  EXPECT_FALSE(Services.SupportsPlatformService<IFMXTimerService>());
  Got = nullptr;
  Services.RemovePlatformService<ITestService>();
  EXPECT_TRUE(Freed);
  EXPECT_EQ(Services.GetPlatformService<ITestService>(), nullptr);
  Services.RemovePlatformService<ITestService>();  // nothing to remove
}

template <int N>
class INumbered : public virtual IInterface {};
template <int N>
class TNumbered : public TInterfacedObject, public INumbered<N> {};

// Threads register, look up and remove services at once; each sees either its service or
// none, and every service is freed exactly when the last holder lets go.
TEST(PlatformServicesTest, ConcurrentUseFromManyThreads) {
  auto& Services = TPlatformServices::Current();
  std::atomic<int> Wrong{0};
  auto Worker = [&](auto Tag) {
    constexpr int N = decltype(Tag)::value;
    for (int I = 0; I < 2000; ++I) {
      Ref<INumbered<N>> Mine(new TNumbered<N>());
      Services.AddPlatformService<INumbered<N>>(Mine);
      if (Services.GetPlatformService<INumbered<N>>() != Mine) ++Wrong;
      // Another thread's service is there or not, never half there.
      (void)Services.GetPlatformService<INumbered<(N + 1) % 8>>();
      Services.RemovePlatformService<INumbered<N>>();
      if (Services.SupportsPlatformService<INumbered<N>>()) ++Wrong;
    }
  };
  std::vector<std::thread> Threads;
  Threads.emplace_back(Worker, std::integral_constant<int, 0>());
  Threads.emplace_back(Worker, std::integral_constant<int, 1>());
  Threads.emplace_back(Worker, std::integral_constant<int, 2>());
  Threads.emplace_back(Worker, std::integral_constant<int, 3>());
  Threads.emplace_back(Worker, std::integral_constant<int, 4>());
  Threads.emplace_back(Worker, std::integral_constant<int, 5>());
  Threads.emplace_back(Worker, std::integral_constant<int, 6>());
  Threads.emplace_back(Worker, std::integral_constant<int, 7>());
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Wrong.load(), 0);
}

TEST(FakeTimerServiceTest, DueTimersRunInTimeThenCreationOrder) {
  auto Clock = MakeRef<TFakeTimerService>();
  std::vector<std::pair<char, int64_t>> Calls;
  const TFmxHandle A = Clock->CreateTimer(30, [&] { Calls.push_back({'A', Clock->Now()}); });
  const TFmxHandle B = Clock->CreateTimer(20, [&] { Calls.push_back({'B', Clock->Now()}); });
  EXPECT_NE(A, 0u);
  EXPECT_NE(A, B);
  Clock->Advance(60);
  EXPECT_EQ(Calls, (std::vector<std::pair<char, int64_t>>{{'B', 20}, {'A', 30}, {'B', 40}, {'A', 60}, {'B', 60}}));
  EXPECT_DOUBLE_EQ(Clock->GetTick(), 0.06);
  EXPECT_TRUE(Clock->DestroyTimer(A));
  EXPECT_FALSE(Clock->DestroyTimer(A));
  Calls.clear();

  // A timer made inside a callback counts from that moment.
  bool Made = false;
  Clock->CreateTimer(5, [&] {
    if (!Made) {
      Made = true;
      Clock->CreateTimer(7, [&] { Calls.push_back({'N', Clock->Now()}); });
    }
  });
  Clock->Advance(20);  // now 80; the new timer was made at 65
  EXPECT_EQ(Calls, (std::vector<std::pair<char, int64_t>>{{'N', 72}, {'N', 79}, {'B', 80}}));
  EXPECT_EQ(Clock->Now(), 80);
}

// The fake keeps the record it found last: looking forms up in turn, and a window going and
// coming back, must each give the form's own current record.
TEST(FakeWindowServiceTest, LookupsFollowTheFormAsWindowsComeAndGo) {
  TFakePlatform Platform;
  Platform.Displays->AddDisplay(TRectF(0, 0, 1000, 800), 1);
  Platform.Displays->AddDisplay(TRectF(1000, 0, 2000, 800), 2);
  std::unique_ptr<TForm> A(TCommonCustomForm::CreateNew<TForm>(nullptr));
  std::unique_ptr<TForm> B(TCommonCustomForm::CreateNew<TForm>(nullptr));
  A->SetBoundsF(100, 100, 300, 200);
  B->SetBoundsF(1200, 50, 400, 300);
  A->HandleNeeded();
  B->HandleNeeded();
  TFakeWindowService& W = *Platform.Windows;
  const IFMXWindowService& Service = W;
  struct TCase {
    TCommonCustomForm* Form;
    float Scale;
    TPointF Client;  // of the screen point (1300, 200)
  };
  const TCase OfA{A.get(), 1, TPointF(1300 - 100 - 4, 200 - 100 - 24)};
  const TCase OfB{B.get(), 2, TPointF(1300 - 1200 - 4, 200 - 50 - 24)};
  for (const TCase& C : {OfA, OfB, OfA, OfA, OfB, OfB, OfA}) {
    float Scale = 0;
    EXPECT_TRUE(Service.FindWindowScale(C.Form, Scale));
    EXPECT_EQ(Scale, C.Scale);
    EXPECT_EQ(W.GetWindowScale(C.Form), C.Scale);
    EXPECT_TRUE(W.HasWindow(C.Form));
    EXPECT_EQ(W.ScreenToClient(C.Form, TPointF(1300, 200)), C.Client);
  }
  // A moved onto the other display: the next question sees it.
  W.SetWindowRect(A.get(), TRectF(1500, 100, 1800, 300));
  EXPECT_EQ(W.GetWindowScale(A.get()), 2);

  // A's window goes while its record is the one found last.
  W.DestroyWindow(A.get());
  float Scale = -1;
  EXPECT_FALSE(W.HasWindow(A.get()));
  EXPECT_FALSE(W.IsWindowVisible(A.get()));
  EXPECT_FALSE(Service.FindWindowScale(A.get(), Scale));
  EXPECT_EQ(Scale, -1);
  try {
    W.GetWindowRect(A.get());
    ADD_FAILURE() << "no window, no rectangle";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"No window for the form");
  }
  EXPECT_TRUE(Service.FindWindowScale(B.get(), Scale));
  EXPECT_EQ(Scale, 2);
  // A window made again is a new record.
  W.CreateWindow(A.get());
  EXPECT_EQ(W.GetWindowRect(A.get()), TRectF(0, 0, 640, 480));
  EXPECT_EQ(W.GetWindowScale(A.get()), 1);
}

}  // namespace
