#include "KV.PleaseWaitDlg.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "KV.Globals.h"
#include "KV.HighResTickCount.h"
#include "KV.LogList.h"

namespace {

const Char* const SPleaseWait = u"Please wait...";

// The create method slot, read under its lock and called outside it.
std::mutex& SlotLock() {
  static std::mutex M;
  return M;
}
TkvPleaseWaitDlgCreateMethod& Slot() {
  static TkvPleaseWaitDlgCreateMethod S;
  return S;
}

// The dialog of a program without a window: progress goes to the troubleshooting log,
// one entry each time the title or the status text changes (positions alone are not
// logged, so a long operation does not push everything else out of the log), and the
// user can never cancel.
class TkvPleaseWaitDlgLog : public TkvPleaseWaitDlg {
 public:
  explicit TkvPleaseWaitDlgLog(const String& Title) { SetTitle(Title); }

 protected:
  bool ProgressChanged() override {
    const String title = GetTitle();
    const String status = GetProgressStatus();
    if (!FLogged || title != FLoggedTitle || status != FLoggedStatus) {
      FLogged = true;
      FLoggedTitle = title;
      FLoggedStatus = status;
      TroubleshootingLog().AddListFromString(u"Please wait: " + title + u"\r\n" + status);
    }
    return false;
  }
  void AllowCancelChanged(bool) override {}

 private:
  bool FLogged = false;
  String FLoggedTitle;
  String FLoggedStatus;
};

}  // namespace

void TkvPleaseWaitDlg::RegisterDefaultCreateMethod(TkvPleaseWaitDlgCreateMethod CreateMethod) {
  std::lock_guard<std::mutex> g(SlotLock());
  Slot() = std::move(CreateMethod);
}

Ref<IkvPleaseWaitDlg> TkvPleaseWaitDlg::CreatePleaseWaitDlg(const String& Title) {
  TkvPleaseWaitDlgCreateMethod create;
  {
    std::lock_guard<std::mutex> g(SlotLock());
    create = Slot();
  }
  if (create) return create(Title);
  return Ref<IkvPleaseWaitDlg>(new TkvPleaseWaitDlgLog(Title));
}

uint32_t TkvPleaseWaitDlg::Now() { return HighResTickCount(); }

TkvPleaseWaitDlg::TkvPleaseWaitDlg() : FStartTime(Now()) {}

void TkvPleaseWaitDlg::SetAllowCancel(bool Value) {
  if (FAllowCancel == Value) return;
  FAllowCancel = Value;
  AllowCancelChanged(Value);
}

void TkvPleaseWaitDlg::SetProgress(int64_t Value) {
  if (FProgress == Value) return;
  FProgress = Value;
  ProgressChanged();
}

void TkvPleaseWaitDlg::SetProgressMax(int64_t Value) {
  if (FProgressMax == Value) return;
  FProgressMax = Value;
  ProgressChanged();
}

void TkvPleaseWaitDlg::SetProgressStatus(const String& Value) {
  if (FProgressStatus == Value) return;
  FProgressStatus = Value;
  ProgressChanged();
}

TkvPleaseWaitProgressEvent TkvPleaseWaitDlg::GetOnProgressEvent() {
  return [this](TObject* Sender, const String& Status, int64_t Max, int64_t Position) {
    return DoProgress(Sender, Status, Max, Position);
  };
}

bool TkvPleaseWaitDlg::DoProgress(TObject*, const String& Status, int64_t Max, int64_t Position) {
  FProgress = Position;
  FProgressMax = Max;
  FProgressStatus = Status;
  FCancelled = ProgressChanged();
  return FCancelled;
}

void TkvPleaseWaitDlg::Reset(const String& Title) {
  FTitle = Title;
  FProgress = 0;
  FProgressMax = 100;
  FProgressStatus = SPleaseWait;
  FStartTime = Now();
  ProgressChanged();
}

bool TkvPleaseWaitDlg::CheckForPopup() {
  const uint32_t elapsed = static_cast<uint32_t>(Now() - FStartTime);
  uint32_t remaining;
  if (FProgress == 0) {
    remaining = static_cast<uint32_t>(static_cast<uint64_t>(elapsed) * 100u);
  } else {
    // Progress read as a percentage of the whole: the time still to come, rounded
    // half to even; a negative estimate (progress above 100) read as unsigned is large.
    const double e = static_cast<double>(elapsed);
    const double estimate = std::nearbyint(e * (100.0 / static_cast<double>(FProgress)) - e);
    const double clamped = std::fmax(std::fmin(estimate, 9.0e18), -9.0e18);
    remaining = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(clamped)));
  }
  return FNoDelay || (elapsed > 2000 && remaining > 4000);
}

void TkvPleaseWaitDlg::OnUpdateEvent(TkvSQLBase*, int32_t, const String&, const String&, int64_t) {
  SetProgress(FProgress + 1);
}
