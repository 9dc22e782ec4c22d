#include "FMX.Platform.Linux.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <atomic>
#include <mutex>

#include "System.Thread.h"

namespace fmx_qt_detail {

namespace {

// The event the wake-up posts; its receiver runs the main-thread call queue.
QEvent::Type WakeEventType() {
  static const QEvent::Type T = QEvent::Type(QEvent::registerEventType());
  return T;
}

class TWakeReceiver : public QObject {
 public:
  explicit TWakeReceiver(std::atomic<bool>* APosted) : FPosted(APosted) {}
  bool event(QEvent* E) override {
    if (E->type() != WakeEventType()) return QObject::event(E);
    // Clears FPosted (through the queue's reset hook) before it takes the calls, so a call
    // queued while they run posts a new event.
    CheckSynchronize(0);
    return true;
  }

 private:
  std::atomic<bool>* FPosted;
};

}  // namespace

// The wake-up's side that workers reach: they may still hold the hook (and so this) after
// the host is gone, so the receiver is dropped under FLock before it is deleted.
struct TWakeTarget {
  std::mutex FLock;
  // FLock guards FReceiver.
  QObject* FReceiver = nullptr;
  std::atomic<bool> FPosted{false};
  std::atomic<int64_t> FPostedCount{0};

  void Wake() {
    if (FPosted.exchange(true, std::memory_order_acq_rel)) return;
    std::lock_guard<std::mutex> G(FLock);
    if (!FReceiver) return;
    FPostedCount.fetch_add(1, std::memory_order_relaxed);
    QCoreApplication::postEvent(FReceiver, new QEvent(WakeEventType()));
  }
};

class TApplicationServiceQt : public TInterfacedObject, public IFMXApplicationService {
 public:
  void Run() override {
    FTerminated = false;
    while (!FTerminated) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
  }
  void Terminate() override {
    FTerminated = true;
    if (QAbstractEventDispatcher* D = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
      D->wakeUp();
  }
  bool Terminated() override { return FTerminated; }
  bool HandleMessage() override {
    const bool Ran = CheckSynchronize(0);
    // processEvents tells nothing of whether there was an event; a pending event or a queued
    // call counts as something handled.
    const bool Pending = QCoreApplication::instance()->thread()->eventDispatcher() &&
                         QCoreApplication::instance()->thread()->eventDispatcher()->processEvents(QEventLoop::AllEvents);
    return Ran || Pending;
  }
  void WaitMessage() override {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  String GetTitle() override { return QCoreApplication::applicationName().toStdU16String(); }
  void SetTitle(const String& Value) override { QCoreApplication::setApplicationName(QString::fromStdU16String(Value)); }

 private:
  bool FTerminated = false;
};

struct THostState {
  std::shared_ptr<TWakeTarget> Wake = std::make_shared<TWakeTarget>();
  std::unique_ptr<TWakeReceiver> WakeReceiver;
  TWakeMainThreadProc PreviousWake;
  TWakeMainThreadProc PreviousReset;
  Ref<TApplicationServiceQt> App;
};

}  // namespace fmx_qt_detail

using namespace fmx_qt_detail;

TPlatformLinux::TPlatformLinux() : FState(std::make_shared<THostState>()) {
  if (!QApplication::instance()) throw Exception(u"The Qt host needs a QApplication");
  THostState& S = *FState;
  S.WakeReceiver = std::make_unique<TWakeReceiver>(&S.Wake->FPosted);
  S.Wake->FReceiver = S.WakeReceiver.get();
  S.App = new TApplicationServiceQt();
  TPlatformServices::Current().AddPlatformService<IFMXApplicationService>(S.App);

  // Chains the hooks set before: taken out, then put back behind ours. A call queued in
  // between is served by the wake-up below.
  std::shared_ptr<TWakeTarget> Target = S.Wake;
  S.PreviousReset = SetSyncResetHook(nullptr);
  SetSyncResetHook([Target, Prev = S.PreviousReset]() {
    Target->FPosted.store(false, std::memory_order_release);
    if (Prev) Prev();
  });
  S.PreviousWake = SetWakeMainThread(nullptr);
  SetWakeMainThread([Target, Prev = S.PreviousWake]() {
    Target->Wake();
    if (Prev) Prev();
  });
  if (S.PreviousWake) S.PreviousWake();
  // Calls queued before the hook was there are served by the first turn of the loop.
  Target->Wake();
}

TPlatformLinux::~TPlatformLinux() {
  THostState& S = *FState;
  SetWakeMainThread(S.PreviousWake);
  SetSyncResetHook(S.PreviousReset);
  {
    std::lock_guard<std::mutex> G(S.Wake->FLock);
    S.Wake->FReceiver = nullptr;
  }
  S.WakeReceiver.reset();
  TPlatformServices::Current().RemovePlatformService<IFMXApplicationService>();
}

int64_t TPlatformLinux::WakeEventsPosted() const { return FState->Wake->FPostedCount.load(); }
