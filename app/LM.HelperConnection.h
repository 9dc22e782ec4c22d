// The main program's link to the helper program: it serves the pipe "LMR_PIPE_8" (the
// helper's reports and a second instance's file), starts the helper when it does not run,
// and sends it data changes and numbered messages over "LMR_HELPER_PIPE_8" in the
// background. Runs on the request pipes and programs of platform/os.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "KV.MsgHandler.h"
#include "LM.Database.Check.h"
#include "System.h"

class TOSPipeRecord;
class TOSPipeServer;

inline constexpr char16_t cMainPipeName[] = u"LMR_PIPE_8";
inline constexpr char16_t cHelperPipeName[] = u"LMR_HELPER_PIPE_8";
inline constexpr char16_t cHelperMutexName[] = u"LumorasceneHelperAppMutex8";
inline constexpr char16_t cHelperProgramName[] = u"LumorasceneHelper";
inline constexpr char16_t cHelperStartArgument[] = u"AUTO";
// Window classes of the two programs' main windows. Nothing looks windows of another
// process up by class here; the helper raises its own window when asked to show itself.
inline constexpr char16_t cHelperWindowClass[] = u"FMTForm_LumorasceneHelper8";
inline constexpr char16_t cMainWindowClass[] = u"FMTFormLumorasceneMain";

// Messages posted to the target handle: a numbered message of the helper (first parameter
// the message id, second its value), and "open the pending file" (both parameters 0).
inline constexpr int64_t kvMsgHelperMessage = 36901;
inline constexpr int64_t kvMsgOpenPendingFile = 36926;

// Pipe times: connecting, waiting for the answer, and the pause between attempts.
inline constexpr uint32_t cHelperConnectTimeoutMs = 2500;
inline constexpr uint32_t cHelperAnswerTimeoutMs = 5000;
inline constexpr uint32_t cHelperRetryPauseMs = 100;
// Further attempts after the first when the helper was just started.
inline constexpr int32_t cHelperStartRetries = 3;

class TkvHelperConnection : public IlmHelperControl {
 public:
  // Creates and starts the server of "LMR_PIPE_8".
  TkvHelperConnection();
  ~TkvHelperConnection() override;
  TkvHelperConnection(const TkvHelperConnection&) = delete;
  TkvHelperConnection& operator=(const TkvHelperConnection&) = delete;

  // True when the helper runs or was started now (the program does not wait for it).
  bool CreateHelper() override;
  void CheckHelperInstall() {}
  // Asks a running helper to exit.
  void CloseHelper() override;
  // Asks the helper to show its window.
  void ShowHelper();
  // Tells the helper in the background that library data changed; RecType ptNone with
  // RowID 0 asks it to look at the whole profile.
  void DataChanged(const String& ProfileName, TkvPresentationType RecType, int64_t RowID) override;
  // Sends the helper a numbered message in the background.
  void SendPipeMessage(int32_t MessageID, int32_t MessageValue);

  // Where requests of types 2 and 3 are posted; null (the start) drops them.
  Ref<IkvMsgHandle> TargetHandle();
  void SetTargetHandle(const Ref<IkvMsgHandle>& Handle);
  // True while the server of "LMR_PIPE_8" accepts requests.
  bool Serving() const;

  // The helper runs: its single-instance mutex is held open by another process.
  static bool HelperRunning();

 private:
  // The server's event for one request; false refuses it.
  bool ExecuteRequest(const TOSPipeRecord& Request, TOSPipeRecord& Answer);
  // Starts the helper when needed and hands Request to SendRequest.
  void SendInBackground(const TOSPipeRecord& Request);
  // Sends Request on the default thread pool, trying again Retries times.
  void SendRequest(const TOSPipeRecord& Request, int32_t Retries);
  // The helper this connection started last is still coming up or running.
  bool HelperStarting();

  std::unique_ptr<TOSPipeServer> FPipe;
  // FLock guards FTargetHandle.
  std::mutex FLock;
  Ref<IkvMsgHandle> FTargetHandle;
  // FStartLock guards FStartedPid, the helper process this connection started last.
  std::mutex FStartLock;
  pid_t FStartedPid = -1;
  bool FRegistered = false;

  friend void InitHelperConnection();
};

// The process's connection, created on first use (which starts its server); freed at exit.
TkvHelperConnection& GetHelperConnection();
// Start-up: creates the connection and registers it as the helper control of the database
// check and the library modules.
void InitHelperConnection();
