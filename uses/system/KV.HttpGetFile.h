// HTTP file transfer: fetches one resource over HTTP or HTTPS on a message thread of its own,
// into a file, text, bytes, an 8-bit string, a stream, or only the server's date of it, with
// progress reported on the main thread and abort. Runs on libcurl (TLS verification on).
// A GET is preceded by HEAD; a file is written beside its destination and renamed over it only
// when the transfer succeeded, so an error response never replaces a good file.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "KV.EventObj.h"
#include "KV.ThreadMsg.h"
#include "System.Classes.h"
#include "System.h"

class IkvMsgHandle;

enum TkvHttpGetFileErrorType : uint8_t {
  hgfOK,
  hgfUnableToConnect,
  hgfUnableToConnectTo,
  hgfPageRedirected,
  hgfUnableToLocateFile,
  hgfUnableToCreateFile,
  hgfError,
  hgfTimeout,
  hgfUnableToConnectToURL
};

enum TkvHttpGetFileVerb : uint8_t { hgfvGet, hgfvPost };

enum TkvHttpGetFileCopyType : uint8_t { hgfctFile, hgfctData, hgfctStream, hgfctDateOnly, hgfctBytes, hgfctByteString };

struct TkvHttpGetFileParams {
  String Agent;  // carried, not used
  String URL;
  String DstFile;  // the local file of hgfctFile
  TkvHttpGetFileCopyType CopyType = hgfctFile;
  String LoginName;            // carried, not used
  String LoginPassword;        // carried, not used
  bool UseCache = false;       // carried, not used
  bool AllowRedirect = false;  // the client follows redirects itself
  TkvHttpGetFileVerb Verb = hgfvGet;
};

struct TkvHttpGetFileResults {
  bool Error = false;
  TkvHttpGetFileErrorType ErrorNo = hgfOK;
  int32_t ErrorNoEx = 0;            // the status code of the last response
  String ErrorMsg;                  // the text of ErrorNo
  String ErrorMsgEx;                // the status text of the last response, or the failure's message
  TDateTime ModifiedDate = 0;       // local time; 0 when the server gave none
  String Data;                      // hgfctData
  TBytes Bytes;                     // hgfctBytes
  RawByteString ByteString;         // hgfctByteString
  std::shared_ptr<TStream> Stream;  // hgfctStream, at position 0
  int32_t Progress = 0;
  uint32_t TotalBytes = 0;  // content length of the body being received, 0 when unknown
  uint32_t BytesComplete = 0;
  // The requested URL, replaced by the "location" header of the last response once a response
  // arrives (empty when it has none).
  String URL;
};

class TkvHttpGetFile : public TObject {
 public:
  // Where the transfer thread keeps what it shares with its owner; kept alive by the thread,
  // so a transfer that outlives its owner writes into it harmlessly.
  struct TTransfer;

  TkvHttpGetFile();
  ~TkvHttpGetFile() override;

  // Filled by the caller before a copy operation (which sets URL, DstFile and CopyType).
  TkvHttpGetFileParams Params;
  // Called on the main thread when a transfer ends (on the caller's thread when off line).
  std::function<void()> FOnDone;
  // Called on the main thread when the percentage changes.
  TNotifyEvent FOnProgress;

  // Each starts a transfer and returns at once.
  void CopyFile(const String& URL, const String& DstFileName);
  void CopyData(const String& URL);
  void CopyStream(const String& URL);
  void CopyFileDate(const String& URL);
  void CopyBytes(const String& URL);
  void CopyByteString(const String& URL);

  // True when the transfer thread finished its pass within TimeToWait ms (0: no limit) and
  // before AbortHandle was set.
  bool WaitForCopy(int32_t TimeToWait, const Ref<IkvEventObj>& AbortHandle = nullptr);
  // A copy of the results; during a transfer the live progress counters.
  TkvHttpGetFileResults GetResults();
  // Aborts the current transfer; its FOnDone is not called.
  void AbortCopy();

  // 300, 301, 302, 303, 307 and 308 (not 304).
  static bool IsRedirect(int32_t AStatusCode);
  static String ErorrNoToStr(TkvHttpGetFileErrorType ErrorNo);
  static String ErorrNoToStr(int32_t ErrorNo);

  // The transfer itself, run on the transfer thread.
  static TkvHttpGetFileResults HTTPCopyFile(const TkvHttpGetFileParams& AParams, TTransfer* Transfer = nullptr);

  // Whether the machine is on line: an interface other than loopback is up and running. A test
  // replaces the check; null restores it. Returns the previous check.
  using TConnectedCheck = std::function<bool()>;
  static TConnectedCheck SetConnectedCheck(TConnectedCheck Check);
  static bool IsInternetConnected();

  // The thread of the current transfer, or null (tests read its name).
  TkvThreadMsg* CopyThread() const { return FCopyThread.get(); }

 private:
  void StartCopy(const String& URL, const String& DstFile, TkvHttpGetFileCopyType CopyType);

  TThreadPtr<TkvThreadMsg> FCopyThread;
  TkvHttpGetFileParams FThreadParams;
  // FTransfer's lock guards its results and abort flag (between the transfer thread and us).
  std::shared_ptr<TTransfer> FTransfer;
  Ref<IkvMsgHandle> FMsgHandle;
};
