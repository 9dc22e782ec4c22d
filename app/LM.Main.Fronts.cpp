#include "LM.Main.Fronts.h"

#include <utility>

#include "System.Thread.h"

namespace {

// No server: no delegate, no clients, never active.
class TNoRemoteControl : public IlmRemoteControlFront {
 public:
  // The remaining calls, such as Lock and SetActive, fall back on the do-nothing bodies of
  // IlmRemoteControlFront, so a TRemoteServerLock on this front is harmless.
  bool CreateDelegate(IkvMain*) override { return false; }
  void FreeDelegate() override {}
  void AddChangeHandle(const Ref<IkvMsgHandle>&) override {}
  void RemoveChangeHandle(const Ref<IkvMsgHandle>&) override {}
  bool Active() override { return false; }
  int32_t ClientCount() override { return 0; }
};

class TNoMidi : public IlmMidiFront {
 public:
  int32_t LoadMidiControls() override { return 0; }
  void FreeMidiControls() override {}
};

// Nothing to download: the downloads end at once, on the next turn of the main loop, as a
// finished download would report.
class TNoCloud : public IlmCloudFront {
 public:
  void Init() override {}
  void StartFileDownloads(std::function<void()> OnDone) override {
    // ForceQueue defers the call even when the caller is on the main thread, so OnDone never runs
    // inside StartFileDownloads and the caller can finish its own work first. An empty OnDone is
    // not queued.
    if (OnDone) TThread::ForceQueue(nullptr, std::move(OnDone));
  }
  void AbortTransfers() override {}
  // The hook is dropped, as no popup can close here.
  void SetPopupClosedHook(std::function<void()>) override {}
  // No controller, no database.
  void CloseDB() override {}
  void InitWebBrowser() override {}
  void StopWebBrowser() override {}
  String WebBaseAddress() override { return String(); }
};

class TNoUpdates : public IlmUpdateFront {
 public:
  // Null tells the caller that no check was started, so no message will reach its handle.
  Ref<IInterface> CreateVersionInfoNoWait(const Ref<IkvMsgHandle>&, uint32_t) override { return nullptr; }
  // 0 is neither of the codes 1 (downloading) and 2 (the program must close), so the caller
  // carries on.
  int32_t CheckForUpdates(IInterface*, bool) override { return 0; }
};

// The hook program's client keeps the name it is given; there are no device players.
class TNoDevices : public IlmDevicesFront {
 public:
  void SetHookClientMutexName(const String& Name) override { FName = Name; }
  String HookClientMutexName() override { return FName; }
  void DisconnectAllDevicePlayers() override {}

 private:
  // Lives in this object, so registering another devices front discards the name; it has to be set
  // again on the new one.
  String FName;
};

class TNoAlerts : public IlmAlertsFront {
 public:
  bool Available() override { return false; }
  bool ShowAlertManager(TComponent*, TkvAlertType) override { return false; }
};

template <typename I, typename D>
std::unique_ptr<I>& Slot() {
  static std::unique_ptr<I> Front = std::make_unique<D>();
  return Front;
}

template <typename I, typename D>
void Put(std::unique_ptr<I> Front) {
  // The old front is destroyed here, so a reference taken earlier from an accessor must not be
  // kept across a registration. For example, RegisterAlertsFront with a TlmAlertsFront makes
  // AlertsFront().Available() true, and registering null afterwards puts a new TNoAlerts there,
  // which answers false again.
  Slot<I, D>() = Front ? std::move(Front) : std::make_unique<D>();
}

}  // namespace

IlmRemoteControlFront& RemoteControlFront() { return *Slot<IlmRemoteControlFront, TNoRemoteControl>(); }
IlmMidiFront& MidiFront() { return *Slot<IlmMidiFront, TNoMidi>(); }
IlmCloudFront& CloudFront() { return *Slot<IlmCloudFront, TNoCloud>(); }
IlmUpdateFront& UpdateFront() { return *Slot<IlmUpdateFront, TNoUpdates>(); }
IlmDevicesFront& DevicesFront() { return *Slot<IlmDevicesFront, TNoDevices>(); }
IlmAlertsFront& AlertsFront() { return *Slot<IlmAlertsFront, TNoAlerts>(); }

void RegisterRemoteControlFront(std::unique_ptr<IlmRemoteControlFront> Front) {
  Put<IlmRemoteControlFront, TNoRemoteControl>(std::move(Front));
}
void RegisterMidiFront(std::unique_ptr<IlmMidiFront> Front) { Put<IlmMidiFront, TNoMidi>(std::move(Front)); }
void RegisterCloudFront(std::unique_ptr<IlmCloudFront> Front) { Put<IlmCloudFront, TNoCloud>(std::move(Front)); }
void RegisterUpdateFront(std::unique_ptr<IlmUpdateFront> Front) { Put<IlmUpdateFront, TNoUpdates>(std::move(Front)); }
void RegisterDevicesFront(std::unique_ptr<IlmDevicesFront> Front) {
  Put<IlmDevicesFront, TNoDevices>(std::move(Front));
}
void RegisterAlertsFront(std::unique_ptr<IlmAlertsFront> Front) { Put<IlmAlertsFront, TNoAlerts>(std::move(Front)); }

// --- Editors -------------------------------------------------------------------------------

namespace {

// The presentation editor while it is not in the program: it loads nothing.
class TNoPresentationEditor : public IlmPresentationEditor {
 public:
  void SetCaption(const String&) override {}
  void SetUserID(int64_t) override {}
  void SetAfterSaveCallback(std::function<void()>) override {}
  // All three loads answer false, on which the caller frees the editor without showing it.
  bool LoadFromSong(TkvSongSelector*, TkvScheduleSelector*, TkvPresentationSelector*, TkvPresentation*,
                    TkvPresentation*, const TRect&, bool, TkvResourceContext) override {
    return false;
  }
  // Differs from 1 (OK), so even a shown editor would count as not confirmed.
  int32_t ShowModal() override { return 0; }
  bool LoadFromPresentation(TkvSongSelector*, TkvScheduleSelector*, TkvPresentationSelector*, TkvPresentation*,
                            TkvPresentation*, const TRect&, bool, bool, TkvResourceContext) override {
    return false;
  }
  bool LoadFromSchedule(TkvSongSelector*, TkvScheduleSelector*, TkvPresentationSelector*, TkvPresentation*,
                        TkvPresentation*, TkvPresentation*, TkvPresentation*, const TRect&, bool) override {
    return false;
  }
  TkvPresentation* Presentation() override { return nullptr; }
};

class TNoEditors : public IlmEditorsFront {
 public:
  std::unique_ptr<IlmPresentationEditor> CreatePresentationEditor(TComponent*) override {
    // An object rather than null, so the caller can set caption, user and callback before its load
    // fails.
    return std::make_unique<TNoPresentationEditor>();
  }
  std::unique_ptr<IlmFeedEditor> CreateFeedEditor(TComponent*, const TRect&, TkvBaseSelector*, bool) override {
    // Unlike the presentation editor this is null, so callers must test the result before using
    // it.
    return nullptr;
  }
};

// Not owned: whoever sets it has to set null again before the editor is freed, because
// OpenFeedEditor hands the pointer out unchecked.
IlmFeedEditor* GOpenFeedEditor = nullptr;

}  // namespace

IlmEditorsFront& EditorsFront() { return *Slot<IlmEditorsFront, TNoEditors>(); }
void RegisterEditorsFront(std::unique_ptr<IlmEditorsFront> Front) {
  Put<IlmEditorsFront, TNoEditors>(std::move(Front));
}
IlmFeedEditor* OpenFeedEditor() { return GOpenFeedEditor; }
void SetOpenFeedEditor(IlmFeedEditor* Editor) { GOpenFeedEditor = Editor; }
// Shell windows: none of them is in the program yet.
namespace {
class TNoShellForms : public IlmShellFormsFront {
 public:
  // False means that nothing was shown or changed, here and in the calls below.
  bool NavigateWebContext(TkvWebContext) override { return false; }
  bool WebGoLive() override { return false; }
  bool ShowOnboarding(TComponent*, bool) override { return false; }
  bool ShowTroubleshooting(TComponent*, TlmTroubleshootingWindow) override { return false; }
  bool ShowProfileManager(TComponent*) override { return false; }
};
}  // namespace
IlmShellFormsFront& ShellFormsFront() { return *Slot<IlmShellFormsFront, TNoShellForms>(); }
void RegisterShellFormsFront(std::unique_ptr<IlmShellFormsFront> Front) {
  Put<IlmShellFormsFront, TNoShellForms>(std::move(Front));
}
