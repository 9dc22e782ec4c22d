#include "LM.HelperConnection.h"

#include "KV.Globals.h"
#include "KV.LogList.h"
#include "KV.Mutex.h"
#include "OS.Pipe.h"
#include "OS.Process.h"
#include "System.Clock.h"
#include "System.SysUtils.h"
#include "System.Threading.h"

namespace {

// Logs a request that is refused for a missing key; false.
bool Refuse(const String& Key, int32_t RequestType) {
  OSPipeLog(String(u"Pipe ") + cMainPipeName + u": refused a request of type " + IntToStr(RequestType) +
            u" without \"" + Key + u"\"");
  return false;
}

}  // namespace

TkvHelperConnection::TkvHelperConnection()
    : FPipe(std::make_unique<TOSPipeServer>(cMainPipeName, [this](const TOSPipeRecord& Request, TOSPipeRecord& Answer) {
        return ExecuteRequest(Request, Answer);
      })) {
  // Without a server the helper's reports and a second instance's file are lost; the
  // program runs on (the failure is logged).
  FPipe->Start();
}

TkvHelperConnection::~TkvHelperConnection() {
  if (FRegistered) SetHelperControl(nullptr);
  FPipe->Stop();
}

bool TkvHelperConnection::Serving() const { return FPipe->Active(); }

Ref<IkvMsgHandle> TkvHelperConnection::TargetHandle() {
  std::lock_guard<std::mutex> L(FLock);
  return FTargetHandle;
}

void TkvHelperConnection::SetTargetHandle(const Ref<IkvMsgHandle>& Handle) {
  std::lock_guard<std::mutex> L(FLock);
  FTargetHandle = Handle;
}

bool TkvHelperConnection::HelperRunning() { return TkvMutex::Open(cHelperMutexName) != nullptr; }

bool TkvHelperConnection::HelperStarting() {
  std::lock_guard<std::mutex> L(FStartLock);
  return OSProgramRunning(FStartedPid);
}

bool TkvHelperConnection::CreateHelper() {
  if (HelperRunning()) return true;
  // A helper started before that has not taken its mutex yet counts as running: every
  // change reported while it comes up would otherwise start one more.
  std::lock_guard<std::mutex> L(FStartLock);
  if (OSProgramRunning(FStartedPid)) return true;
  const std::string Program = UTF16ToUTF8(OSProgramFolder() + cHelperProgramName);
  FStartedPid = OSStartProgram(Program, {UTF16ToUTF8(cHelperStartArgument)});
  return FStartedPid > 0;
}

void TkvHelperConnection::CloseHelper() {
  // Sent without the start step: a helper that ends between the check and the send is not
  // started again only to be told to exit. A helper still coming up is told once it serves.
  const bool Running = HelperRunning();
  if (!Running && !HelperStarting()) return;
  TOSPipeRecord Request;
  Request.SetInteger(u"RequestType", 2);
  Request.SetInteger(u"MessageID", 2);
  Request.SetInteger(u"MessageValue", 0);
  SendRequest(Request, Running ? 0 : cHelperStartRetries);
}

void TkvHelperConnection::ShowHelper() { SendPipeMessage(1, 0); }

void TkvHelperConnection::DataChanged(const String& ProfileName, TkvPresentationType RecType, int64_t RowID) {
  TOSPipeRecord Request;
  Request.SetInteger(u"RequestType", 1);
  Request.SetString(u"ProfileName", ProfileName);
  Request.SetInteger(u"RecType", int32_t(RecType));
  Request.SetInt64(u"RowID", RowID);
  SendInBackground(Request);
}

void TkvHelperConnection::SendPipeMessage(int32_t MessageID, int32_t MessageValue) {
  TOSPipeRecord Request;
  Request.SetInteger(u"RequestType", 2);
  Request.SetInteger(u"MessageID", MessageID);
  Request.SetInteger(u"MessageValue", MessageValue);
  SendInBackground(Request);
}

void TkvHelperConnection::SendInBackground(const TOSPipeRecord& Request) {
  int32_t Retries = 0;
  if (!HelperRunning()) {
    if (!CreateHelper()) return;
    Retries = cHelperStartRetries;
  }
  SendRequest(Request, Retries);
}

void TkvHelperConnection::SendRequest(const TOSPipeRecord& Request, int32_t Retries) {
  // The task owns its request and nothing of the connection: it may outlive it.
  TTask::Run([Request, Retries]() mutable {
    TOSPipeRecord Answer;
    while (Retries >= 0) {
      if (OSPipeSend(cHelperPipeName, Request, Answer, cHelperConnectTimeoutMs, cHelperAnswerTimeoutMs)) return;
      --Retries;
      ClockSleep(cHelperRetryPauseMs);
    }
  });
}

bool TkvHelperConnection::ExecuteRequest(const TOSPipeRecord& Request, TOSPipeRecord& Answer) {
  if (!Request.Has(u"RequestType", TOSPipeRecord::vtInteger)) return Refuse(u"RequestType", 0);
  const int32_t Type = Request.Integer(u"RequestType");
  switch (Type) {
    case 2: {
      if (!Request.Has(u"MessageID", TOSPipeRecord::vtInteger)) return Refuse(u"MessageID", Type);
      if (!Request.Has(u"MessageValue", TOSPipeRecord::vtInteger)) return Refuse(u"MessageValue", Type);
      TkvMsgHandler::PostMessage(TargetHandle(), kvMsgHelperMessage, Request.Integer(u"MessageID"),
                                 Request.Integer(u"MessageValue"));
      break;
    }
    case 3: {
      if (!Request.Has(u"CommandLineFile", TOSPipeRecord::vtString)) return Refuse(u"CommandLineFile", Type);
      if (const Ref<IkvMsgHandle> Target = TargetHandle()) {
        SetPendingOpenFile(Request.Str(u"CommandLineFile"));
        TkvMsgHandler::PostMessage(Target, kvMsgOpenPendingFile, 0, 0);
      }
      break;
    }
    case 4: {
      if (!Request.Has(u"PPTLog", TOSPipeRecord::vtString)) return Refuse(u"PPTLog", Type);
      const String Text = Request.Str(u"PPTLog");
      if (!Text.empty()) PowerPointLog().AddListFromString(Text);
      break;
    }
    case 5: {
      if (!Request.Has(u"HelperLog", TOSPipeRecord::vtString)) return Refuse(u"HelperLog", Type);
      const String Text = Request.Str(u"HelperLog");
      if (!Text.empty()) TroubleshootingLog().AddListFromString(u"Helper: " + Text);
      break;
    }
    default: break;
  }
  Answer.SetInteger(u"Result", 1);
  return true;
}

TkvHelperConnection& GetHelperConnection() {
  // The helper control's registry is made first, so that it outlives the connection.
  static TkvHelperConnection* Connection = [] {
    (void)MainWindowMsgHandle();
    static TkvHelperConnection C;
    return &C;
  }();
  return *Connection;
}

void InitHelperConnection() {
  TkvHelperConnection& C = GetHelperConnection();
  SetHelperControl(&C);
  C.FRegistered = true;
}
