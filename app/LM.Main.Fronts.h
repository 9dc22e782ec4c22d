// What the main window reaches of the program's later parts (remote control, MIDI, the
// cloud browser and its downloads, program updates, the web pane, the hook program's client,
// device players and the alert windows), each as a narrow front with the answer the window
// gets while that part is not in the program: no remote clients and an inactive delegate,
// no MIDI controls, downloads that end at once with nothing, no update check, no web browser,
// no device players, alert commands off. A part that arrives registers its own front
// (Register...Front), which replaces the default; nil gives the default back.
// Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "KV.MsgHandler.h"
#include "System.h"

class TComponent;
class IkvMain;

// The remote-control server and the main window's delegate on it.
class IlmRemoteControlFront {
 public:
  virtual ~IlmRemoteControlFront() = default;
  // Makes the delegate for Main; false when there is no server to delegate to.
  virtual bool CreateDelegate(IkvMain* Main) = 0;
  // Switches the delegate off and releases it.
  virtual void FreeDelegate() = 0;
  // The change handles the server posts its revisions to.
  virtual void AddChangeHandle(const Ref<IkvMsgHandle>& Handle) = 0;
  virtual void RemoveChangeHandle(const Ref<IkvMsgHandle>& Handle) = 0;
  // Settings applied from the remote-control settings.
  virtual void Apply(const String& DisplayName, bool Enabled, bool Active) = 0;
  virtual bool Active() = 0;
  virtual int32_t ClientCount() = 0;
};

// The MIDI controls of the window.
class IlmMidiFront {
 public:
  virtual ~IlmMidiFront() = default;
  // The number of controls loaded.
  virtual int32_t LoadMidiControls() = 0;
  virtual void FreeMidiControls() = 0;
};

// The cloud browser controller, the start-up downloads and the web pane.
class IlmCloudFront {
 public:
  virtual ~IlmCloudFront() = default;
  virtual void Init() = 0;
  // Starts the background file downloads; OnDone runs on the main thread when they end.
  virtual void StartFileDownloads(std::function<void()> OnDone) = 0;
  virtual void AbortTransfers() = 0;
  // The hook run after the cloud browser's popup closes.
  virtual void SetPopupClosedHook(std::function<void()> Hook) = 0;
  // The controller lets go of its database (before a profile change).
  virtual void CloseDB() = 0;
  // The web browser frame's background work.
  virtual void InitWebBrowser() = 0;
  virtual void StopWebBrowser() = 0;
  // The web base address updates and the online panes use; empty without one.
  virtual String WebBaseAddress() = 0;
};

// The program's update check.
class IlmUpdateFront {
 public:
  virtual ~IlmUpdateFront() = default;
  // Starts a version check that reports to Handle with message Msg; nil when none can run.
  virtual Ref<IInterface> CreateVersionInfoNoWait(const Ref<IkvMsgHandle>& Handle, uint32_t Msg) = 0;
  // Offers a downloaded version: 1 a new version is downloading, 2 the program must close.
  virtual int32_t CheckForUpdates(IInterface* Running, bool PartialSilence) = 0;
};

// The hook program's client and the device players.
class IlmDevicesFront {
 public:
  virtual ~IlmDevicesFront() = default;
  virtual void SetHookClientMutexName(const String& Name) = 0;
  virtual String HookClientMutexName() = 0;
  virtual void DisconnectAllDevicePlayers() = 0;
};

// The alert windows: the popup and the manager.
class IlmAlertsFront {
 public:
  virtual ~IlmAlertsFront() = default;
  // Whether the alert commands can run.
  virtual bool Available() = 0;
};

IlmRemoteControlFront& RemoteControlFront();
IlmMidiFront& MidiFront();
IlmCloudFront& CloudFront();
IlmUpdateFront& UpdateFront();
IlmDevicesFront& DevicesFront();
IlmAlertsFront& AlertsFront();

void RegisterRemoteControlFront(std::unique_ptr<IlmRemoteControlFront> Front);
void RegisterMidiFront(std::unique_ptr<IlmMidiFront> Front);
void RegisterCloudFront(std::unique_ptr<IlmCloudFront> Front);
void RegisterUpdateFront(std::unique_ptr<IlmUpdateFront> Front);
void RegisterDevicesFront(std::unique_ptr<IlmDevicesFront> Front);
void RegisterAlertsFront(std::unique_ptr<IlmAlertsFront> Front);
