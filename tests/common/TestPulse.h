// Test support: a private PulseAudio server with a null sink, and a recorder of that sink's
// monitor. The server runs in a folder of the test root (its socket, runtime and state
// folders, a home of its own), so no test reaches a user's server, and it is started, killed
// and restarted by its process id. It runs as root too (CI runs as root without a session
// bus): it then warns that it is not meant to, and works. The test main points PULSE_SERVER
// at a socket nobody listens on; the server sets it to its own socket while it runs.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Audio.Pulse.h"
#include "TestRoot.h"
#include "TestWait.h"

extern char** environ;

namespace lmrtest {

// The null sink plays 48 kHz stereo floats.
inline constexpr uint32_t kPulseTestRate = 48000;

class TTestPulseServer {
 public:
  TTestPulseServer() : TTestPulseServer(MakeTempDir("pulse")) {}
  // In a folder of the caller's (a program without the test main).
  explicit TTestPulseServer(std::string Dir) : FDir(std::move(Dir)) {
    const char* Old = std::getenv("PULSE_SERVER");
    FOldServer = Old ? Old : "";
  }
  ~TTestPulseServer() {
    Stop();
    setenv("PULSE_SERVER", FOldServer.c_str(), 1);
  }
  TTestPulseServer(const TTestPulseServer&) = delete;
  TTestPulseServer& operator=(const TTestPulseServer&) = delete;

  std::string Server() const { return "unix:" + FDir + "/native"; }
  const std::string& Why() const { return FWhy; }
  pid_t Pid() const { return FPid; }

  // Starts the server (again, on the same socket) and waits until it answers; false with Why
  // when it cannot run here.
  bool Start() {
    Stop();
    std::vector<std::string> Env;
    for (char** E = environ; *E; ++E) {
      const std::string V = *E;
      static const char* const Own[] = {
          "HOME=",         "XDG_RUNTIME_DIR=",         "XDG_CONFIG_HOME=", "PULSE_RUNTIME_PATH=", "PULSE_STATE_PATH=",
          "PULSE_SERVER=", "DBUS_SESSION_BUS_ADDRESS="};
      if (std::none_of(std::begin(Own), std::end(Own), [&](const char* P) { return V.rfind(P, 0) == 0; }))
        Env.push_back(V);
    }
    Env.push_back("HOME=" + FDir);
    Env.push_back("XDG_RUNTIME_DIR=" + FDir);
    Env.push_back("XDG_CONFIG_HOME=" + FDir + "/config");
    Env.push_back("PULSE_RUNTIME_PATH=" + FDir + "/runtime");
    Env.push_back("PULSE_STATE_PATH=" + FDir + "/state");
    const std::vector<std::string> Args = {
        "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
        // No shared memory (a fresh root may lack /dev/shm), no CPU limit (sanitised clients are
        // slow). Real-time scheduling and a raised priority, as a desktop's server gets them, so
        // that the sink keeps its pace on a loaded machine: root sets them itself; where they are
        // refused the server runs on without.
        "--disable-shm=yes", "--realtime=yes", "--high-priority=yes", "--no-cpu-limit=yes", "--log-target=stderr",
        "--log-level=error", "--load=module-null-sink sink_name=lmrtest rate=48000 channels=2 format=float32le",
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + FDir + "/native"};
    std::vector<char*> Argv, Envp;
    for (const auto& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    for (const auto& E : Env) Envp.push_back(const_cast<char*>(E.c_str()));
    Envp.push_back(nullptr);
    const std::string Log = FDir + "/server.log";
    FPid = fork();
    if (FPid == 0) {
      // The server ends with the test process, also when a sanitizer or a crash ends it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      FILE* F = std::freopen(Log.c_str(), "a", stderr);
      (void)F;
      execvpe("pulseaudio", Argv.data(), Envp.data());
      _exit(127);
    }
    if (FPid < 0) {
      FWhy = "fork failed";
      return false;
    }
    setenv("PULSE_SERVER", Server().c_str(), 1);
    // The client's cookie stays in the test's folder (the server takes anonymous clients).
    setenv("PULSE_COOKIE", (FDir + "/cookie").c_str(), 1);
    const bool Up = WaitUntil(
        [&] {
          int Status = 0;
          if (waitpid(FPid, &Status, WNOHANG) == FPid) {
            FPid = -1;
            return true;
          }
          TPulsePlayback Probe;
          return Probe.Connect("lmrtest-probe");
        },
        std::chrono::seconds(20), std::chrono::milliseconds(20));
    if (!Up || FPid < 0) {
      std::ifstream LogFile(Log);
      FWhy = "the PulseAudio server did not start: " +
             std::string(std::istreambuf_iterator<char>(LogFile), std::istreambuf_iterator<char>());
      Stop();
      return false;
    }
    if (!MakeSinkLive()) {
      FWhy = "the null sink could not be restarted";
      Stop();
      return false;
    }
    return true;
  }

  // Kills the server at once, as a crash would.
  void Kill() { End(SIGKILL); }
  // Stops and continues the server process, as a server that hangs.
  void Freeze() { kill(FPid, SIGSTOP); }
  void Thaw() { kill(FPid, SIGCONT); }
  void Stop() { End(SIGTERM); }

 private:
  void End(int Signal) {
    if (FPid <= 0) return;
    kill(FPid, Signal);
    kill(FPid, SIGCONT);
    waitpid(FPid, nullptr, 0);
    FPid = -1;
    if (FAnchor) pa_simple_free(FAnchor);
    FAnchor = nullptr;
  }

  // A null sink that no stream asks a latency of renders its longest block (2 s) ahead, and a
  // stream's latency asked later shortens only what comes after that block: it does so at its
  // start, so that whatever is played in the server's first two seconds is held until the block
  // has passed (a short last write heard 2 s late, the monitor silent meanwhile). A playback
  // stream that is never written keeps a short latency asked for the server's life, and a
  // suspend and resume of the sink starts its rendering again from now with it.
  bool MakeSinkLive() {
    const pa_sample_spec Spec{PA_SAMPLE_FLOAT32LE, kPulseTestRate, 2};
    pa_buffer_attr Attr;
    Attr.maxlength = uint32_t(-1);
    Attr.tlength = uint32_t(kPulseTestRate / 100 * 2 * sizeof(float));
    Attr.prebuf = uint32_t(-1);
    Attr.minreq = uint32_t(-1);
    Attr.fragsize = uint32_t(-1);
    int Err = 0;
    FAnchor = pa_simple_new(Server().c_str(), "lmrtest-anchor", PA_STREAM_PLAYBACK, "lmrtest", "latency anchor",
                            &Spec, nullptr, &Attr, &Err);
    return FAnchor && SuspendSink(true) && SuspendSink(false);
  }

  // Suspends or resumes the null sink, waiting for the server's answer.
  bool SuspendSink(bool Suspend) {
    pa_mainloop* Loop = pa_mainloop_new();
    if (!Loop) return false;
    pa_context* C = pa_context_new(pa_mainloop_get_api(Loop), "lmrtest-suspend");
    int Done = 0;  // 1 succeeded, -1 failed
    if (C && pa_context_connect(C, Server().c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
      pa_operation* Op = nullptr;
      const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (Done == 0 && std::chrono::steady_clock::now() < Deadline) {
        const pa_context_state_t S = pa_context_get_state(C);
        if (S == PA_CONTEXT_FAILED || S == PA_CONTEXT_TERMINATED) break;
        if (S == PA_CONTEXT_READY && !Op) {
          Op = pa_context_suspend_sink_by_name(
              C, "lmrtest", Suspend,
              [](pa_context*, int Ok, void* User) { *static_cast<int*>(User) = Ok ? 1 : -1; }, &Done);
          if (!Op) break;
        }
        if (pa_mainloop_iterate(Loop, 0, nullptr) < 0) break;
        if (Done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (Op) {
        if (Done == 0) pa_operation_cancel(Op);
        pa_operation_unref(Op);
      }
      pa_context_disconnect(C);
    }
    if (C) pa_context_unref(C);
    pa_mainloop_free(Loop);
    return Done == 1;
  }

  std::string FDir;
  std::string FOldServer;
  std::string FWhy;
  pid_t FPid = -1;
  pa_simple* FAnchor = nullptr;
};

// Records the null sink's monitor as 48 kHz mono floats on a thread of its own, until Stop or
// until the server goes away.
class TTestPulseRecorder {
 public:
  // Samples read at a time: 10 ms.
  static constexpr size_t kFragment = 480;

  explicit TTestPulseRecorder(const std::string& Server) : FServer(Server) {}
  ~TTestPulseRecorder() { Stop(); }

  bool Start() {
    const pa_sample_spec Spec{PA_SAMPLE_FLOAT32LE, kPulseTestRate, 1};
    pa_buffer_attr Attr;
    Attr.maxlength = uint32_t(-1);
    Attr.tlength = uint32_t(-1);
    Attr.prebuf = uint32_t(-1);
    Attr.minreq = uint32_t(-1);
    Attr.fragsize = kFragment * sizeof(float);
    int Err = 0;
    FSimple = pa_simple_new(FServer.c_str(), "lmrtest", PA_STREAM_RECORD, "lmrtest.monitor", "monitor", &Spec, nullptr,
                            &Attr, &Err);
    if (!FSimple) return false;
    FThread = std::thread([this] {
      std::vector<float> Part(kFragment);
      while (!FStop.load()) {
        int E = 0;
        if (pa_simple_read(FSimple, Part.data(), Part.size() * sizeof(float), &E) < 0) break;
        std::lock_guard<std::mutex> Lock(FLock);
        FSamples.insert(FSamples.end(), Part.begin(), Part.end());
        FArrivals.push_back(std::chrono::steady_clock::now());
      }
      FEnded.store(true);
    });
    return true;
  }

  void Stop() {
    FStop.store(true);
    if (FThread.joinable()) FThread.join();
    if (FSimple) pa_simple_free(FSimple);
    FSimple = nullptr;
  }

  size_t Count() {
    std::lock_guard<std::mutex> Lock(FLock);
    return FSamples.size();
  }
  bool Ended() const { return FEnded.load(); }
  // Waits until N samples are recorded; false when the recording ended first.
  bool WaitFor(size_t N) {
    return WaitUntil([&] { return Count() >= N || Ended(); }, std::chrono::seconds(30)) && Count() >= N;
  }
  std::vector<float> Samples() {
    std::lock_guard<std::mutex> Lock(FLock);
    return FSamples;
  }
  // When the fragment that holds sample Index was read.
  std::chrono::steady_clock::time_point ArrivalOf(size_t Index) {
    std::lock_guard<std::mutex> Lock(FLock);
    return FArrivals.at(Index / kFragment);
  }

 private:
  std::string FServer;
  pa_simple* FSimple = nullptr;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FEnded{false};
  std::mutex FLock;
  std::vector<float> FSamples;
  std::vector<std::chrono::steady_clock::time_point> FArrivals;
};

// S[From, To) without its runs of more than 32 exact zeros: the silence the server plays when
// a loaded machine's writer falls behind. The sound on either side of such a gap is one stream,
// so joining it back keeps a tone's phase.
inline std::vector<float> WithoutGaps(const std::vector<float>& S, size_t From, size_t To) {
  std::vector<float> Out;
  To = std::min(To, S.size());
  size_t Zeros = 0;
  for (size_t I = From; I < To; ++I) {
    if (S[I] == 0.0f) {
      ++Zeros;
      continue;
    }
    if (Zeros <= 32) Out.insert(Out.end(), Zeros, 0.0f);
    Zeros = 0;
    Out.push_back(S[I]);
  }
  if (Zeros <= 32) Out.insert(Out.end(), Zeros, 0.0f);
  return Out;
}

// The frequency between Lo and Hi (in Step Hz) where S[From, From + Len) is strongest, its
// gaps (as WithoutGaps) left out: a gap breaks a tone into pieces whose sum can cancel at the
// tone's own frequency.
inline double PeakFrequency(const std::vector<float>& Samples, size_t From, size_t Len, double Lo, double Hi,
                            double Step = 0.25) {
  const std::vector<float> S = WithoutGaps(Samples, From, From + Len);
  double Best = Lo, BestPower = -1;
  for (double F = Lo; F <= Hi; F += Step) {
    // Goertzel's recurrence for one frequency.
    const double W = 2 * M_PI * F / kPulseTestRate, C = 2 * std::cos(W);
    double S1 = 0, S2 = 0;
    for (const float X : S) {
      const double S0 = X + C * S1 - S2;
      S2 = S1;
      S1 = S0;
    }
    const double Power = S1 * S1 + S2 * S2 - C * S1 * S2;
    if (Power > BestPower) {
      BestPower = Power;
      Best = F;
    }
  }
  return Best;
}

// The median of PeakFrequency over the windows of Len samples in S[From, To) (one after another)
// that hold no gap (no run of more than 32 exact zeros): where a loaded machine's writer was
// late, the server played silence and the sound after it may have lost what came too late, so a
// window across it joins two pieces of a tone out of phase. NAN when no window is whole.
inline double MedianPeakFrequency(const std::vector<float>& S, size_t From, size_t To, size_t Len, double Lo,
                                  double Hi, double Step = 0.25) {
  std::vector<double> Found;
  To = std::min(To, S.size());
  for (size_t At = From; At + Len <= To; At += Len) {
    size_t Zeros = 0;
    bool Whole = true;
    for (size_t I = At; I < At + Len && Whole; ++I) {
      Zeros = S[I] == 0.0f ? Zeros + 1 : 0;
      Whole = Zeros <= 32;
    }
    if (Whole) Found.push_back(PeakFrequency(S, At, Len, Lo, Hi, Step));
  }
  if (Found.empty()) return NAN;
  std::sort(Found.begin(), Found.end());
  return Found[Found.size() / 2];
}

// The RMS level of S[From, From + Len) in dB full scale (-200 for silence).
inline double LevelDB(const std::vector<float>& S, size_t From, size_t Len) {
  double Sum = 0;
  size_t N = 0;
  for (size_t I = From; I < From + Len && I < S.size(); ++I, ++N) Sum += double(S[I]) * S[I];
  if (N == 0 || Sum == 0) return -200;
  return 10 * std::log10(Sum / N);
}

// As LevelDB, its gaps (as WithoutGaps) left out: the silence the server plays
// when a loaded machine's writer falls behind is not part of the signal measured.
inline double SoundLevelDB(const std::vector<float>& S, size_t From, size_t Len) {
  const std::vector<float> Kept = WithoutGaps(S, From, From + Len);
  return LevelDB(Kept, 0, Kept.size());
}

// The first index at or after From where |S| exceeds Threshold; S.size() when none does.
inline size_t FirstSound(const std::vector<float>& S, size_t From, float Threshold = 1e-3f) {
  for (size_t I = From; I < S.size(); ++I)
    if (std::fabs(S[I]) > Threshold) return I;
  return S.size();
}

}  // namespace lmrtest
