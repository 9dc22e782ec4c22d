// Keeping the display and the system awake, on sd-bus: while a keep-awake request stands the
// desktop's screen saver is inhibited (org.freedesktop.ScreenSaver's Inhibit on the session
// bus, its cookie given back with UnInhibit when the request ends; the session connection is
// kept open meanwhile, since screen savers drop the inhibitions of a connection that closes)
// and logind's "idle:sleep" inhibitor is taken on the system bus (its descriptor held until
// the request ends, when closing it lets go).
//
// A bus that cannot be reached, a call that fails (no such service, an error reply, no reply
// within the call time-out) or a reply of the wrong type inhibits nothing on that bus: one
// SetKeepAwake(true) writes one log line naming what failed, and never throws. The power
// service of the process is OSPower(); a test puts its own in place with OSSetPowerService.
//
// Main thread (the calls wait for the bus's reply, at most the call time-out).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "System.h"

class TOSPowerService {
 public:
  virtual ~TOSPowerService() = default;
  // Starts (true) or ends (false) the keep-awake request; the same value again does nothing.
  virtual void SetKeepAwake(bool Value) = 0;
  virtual bool KeepAwake() const = 0;
};

using TOSPowerLogSink = std::function<void(const String& Line)>;
// Where the log lines go (stderr without a sink); returns the sink it replaces.
TOSPowerLogSink OSSetPowerLogSink(TOSPowerLogSink Sink);

class TOSSdBusPower : public TOSPowerService {
 public:
  // The buses by address ("unix:path=..."); empty: the user's session bus and the system bus
  // as sd-bus finds them ($DBUS_SESSION_BUS_ADDRESS, $DBUS_SYSTEM_BUS_ADDRESS, the defaults).
  explicit TOSSdBusPower(std::string SessionAddress = {}, std::string SystemAddress = {},
                         uint64_t CallTimeoutUs = 2000000);
  ~TOSSdBusPower() override;
  TOSSdBusPower(const TOSSdBusPower&) = delete;
  TOSSdBusPower& operator=(const TOSSdBusPower&) = delete;

  void SetKeepAwake(bool Value) override;
  bool KeepAwake() const override { return FKeepAwake; }
  // What the request holds now: the screen saver's cookie, logind's inhibitor descriptor.
  bool ScreenSaverInhibited() const { return FSession != nullptr; }
  bool SleepInhibited() const { return FSleepFd >= 0; }

 private:
  void Acquire();
  void Release();

  std::string FSessionAddress;
  std::string FSystemAddress;
  uint64_t FCallTimeoutUs;
  bool FKeepAwake = false;
  // The session connection (sd_bus*) while the screen saver is inhibited, and its cookie.
  void* FSession = nullptr;
  uint32_t FCookie = 0;
  int FSleepFd = -1;
};

// The process's power service (a TOSSdBusPower on the default buses until one is set).
TOSPowerService& OSPower();
// Puts Service in place (nil: a new default one); returns the one it replaces.
std::unique_ptr<TOSPowerService> OSSetPowerService(std::unique_ptr<TOSPowerService> Service);
