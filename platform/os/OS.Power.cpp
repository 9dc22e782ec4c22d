#include "OS.Power.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "OS.LogSink.h"

namespace {

constexpr const char* cAppName = "Lumorascene";
constexpr const char* cReason = "Live output is showing";

TOSLogSink& LogSink() {
  static TOSLogSink S;
  return S;
}

void Log(const String& Line) { LogSink().Write(Line); }

std::string ErrnoText(int Err) {
  char Buf[128];
  return ::strerror_r(Err, Buf, sizeof Buf);
}

// A connection to the bus at Address (empty: the session or system bus by sd-bus's rules);
// nil with Error set when it cannot be opened.
sd_bus* OpenBus(const std::string& Address, bool System, uint64_t TimeoutUs, std::string& Error) {
  sd_bus* Bus = nullptr;
  int R;
  if (Address.empty()) {
    R = System ? sd_bus_open_system(&Bus) : sd_bus_open_user(&Bus);
  } else {
    R = sd_bus_new(&Bus);
    if (R >= 0) R = sd_bus_set_address(Bus, Address.c_str());
    if (R >= 0) R = sd_bus_set_bus_client(Bus, 1);
    if (R >= 0) R = sd_bus_start(Bus);
  }
  if (R < 0) {
    Error = std::string(System ? "no system bus (" : "no session bus (") + ErrnoText(-R) + ")";
    sd_bus_unref(Bus);
    return nullptr;
  }
  sd_bus_set_method_call_timeout(Bus, TimeoutUs);
  return Bus;
}

// The error of a failed call: the bus's error name and message, else the errno text.
std::string CallError(const sd_bus_error& E, int R) {
  if (sd_bus_error_is_set(&E)) return std::string(E.name) + (E.message ? std::string(": ") + E.message : "");
  return ErrnoText(-R);
}

}  // namespace

TOSPowerLogSink OSSetPowerLogSink(TOSPowerLogSink Sink) { return LogSink().Set(std::move(Sink)); }

TOSSdBusPower::TOSSdBusPower(std::string SessionAddress, std::string SystemAddress, uint64_t CallTimeoutUs)
    : FSessionAddress(std::move(SessionAddress)),
      FSystemAddress(std::move(SystemAddress)),
      FCallTimeoutUs(CallTimeoutUs) {}

TOSSdBusPower::~TOSSdBusPower() { Release(); }

void TOSSdBusPower::SetKeepAwake(bool Value) {
  if (Value == FKeepAwake) return;
  FKeepAwake = Value;
  if (Value)
    Acquire();
  else
    Release();
}

void TOSSdBusPower::Acquire() {
  std::string Failures;
  auto Fail = [&Failures](const std::string& What) {
    if (!Failures.empty()) Failures += "; ";
    Failures += What;
  };

  // The screen saver: a cookie on the session connection, which stays open.
  std::string Error;
  if (sd_bus* Bus = OpenBus(FSessionAddress, false, FCallTimeoutUs, Error)) {
    sd_bus_error E = SD_BUS_ERROR_NULL;
    sd_bus_message* Reply = nullptr;
    int R = sd_bus_call_method(Bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                               "org.freedesktop.ScreenSaver", "Inhibit", &E, &Reply, "ss", cAppName, cReason);
    uint32_t Cookie = 0;
    if (R < 0)
      Fail("screen saver not inhibited (" + CallError(E, R) + ")");
    else if ((R = sd_bus_message_read(Reply, "u", &Cookie)) <= 0)
      Fail("screen saver not inhibited (unexpected reply " +
           std::string(sd_bus_message_get_signature(Reply, 1) ? sd_bus_message_get_signature(Reply, 1) : "") + ")");
    else {
      FSession = Bus;
      FCookie = Cookie;
    }
    sd_bus_message_unref(Reply);
    sd_bus_error_free(&E);
    if (!FSession) sd_bus_flush_close_unref(Bus);
  } else {
    Fail("screen saver not inhibited (" + Error + ")");
  }

  // Sleep: logind's inhibitor lasts as long as its descriptor is open.
  Error.clear();
  if (sd_bus* Bus = OpenBus(FSystemAddress, true, FCallTimeoutUs, Error)) {
    sd_bus_error E = SD_BUS_ERROR_NULL;
    sd_bus_message* Reply = nullptr;
    int R = sd_bus_call_method(Bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "Inhibit", &E, &Reply, "ssss", "idle:sleep",
                               cAppName, cReason, "block");
    int Fd = -1;
    if (R < 0)
      Fail("sleep not inhibited (" + CallError(E, R) + ")");
    else if ((R = sd_bus_message_read(Reply, "h", &Fd)) <= 0)
      Fail("sleep not inhibited (unexpected reply " +
           std::string(sd_bus_message_get_signature(Reply, 1) ? sd_bus_message_get_signature(Reply, 1) : "") + ")");
    else if ((FSleepFd = fcntl(Fd, F_DUPFD_CLOEXEC, 3)) < 0)
      Fail("sleep not inhibited (" + ErrnoText(errno) + ")");
    sd_bus_message_unref(Reply);
    sd_bus_error_free(&E);
    sd_bus_flush_close_unref(Bus);
  } else {
    Fail("sleep not inhibited (" + Error + ")");
  }

  if (!Failures.empty()) Log(u"Keep awake: " + UTF8ToUTF16(Failures));
}

void TOSSdBusPower::Release() {
  if (FSession) {
    auto* Bus = static_cast<sd_bus*>(FSession);
    FSession = nullptr;
    sd_bus_error E = SD_BUS_ERROR_NULL;
    const int R = sd_bus_call_method(Bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                     "org.freedesktop.ScreenSaver", "UnInhibit", &E, nullptr, "u", FCookie);
    // Closing the connection lets go of the inhibition as well.
    if (R < 0) Log(u"Keep awake: screen saver inhibition not ended (" + UTF8ToUTF16(CallError(E, R)) + u")");
    sd_bus_error_free(&E);
    sd_bus_flush_close_unref(Bus);
  }
  if (FSleepFd >= 0) {
    ::close(FSleepFd);
    FSleepFd = -1;
  }
}

namespace {

struct TPowerSlot {
  std::mutex Lock;  // guards Service
  std::unique_ptr<TOSPowerService> Service;
};

TPowerSlot& PowerSlot() {
  static TPowerSlot S;
  return S;
}

}  // namespace

TOSPowerService& OSPower() {
  TPowerSlot& S = PowerSlot();
  std::lock_guard<std::mutex> L(S.Lock);
  if (!S.Service) S.Service = std::make_unique<TOSSdBusPower>();
  return *S.Service;
}

std::unique_ptr<TOSPowerService> OSSetPowerService(std::unique_ptr<TOSPowerService> Service) {
  TPowerSlot& S = PowerSlot();
  std::lock_guard<std::mutex> L(S.Lock);
  if (!Service) Service = std::make_unique<TOSSdBusPower>();
  return std::exchange(S.Service, std::move(Service));
}
