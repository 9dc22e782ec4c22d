#include "KV.HttpGetFile.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "KV.MsgHandler.h"
#include "OS.AtomicFile.h"
#include "System.DateUtils.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

struct TkvHttpGetFile::TTransfer {
  std::mutex Lock;  // guards Results and Aborted
  TkvHttpGetFileResults Results;
  bool Aborted = false;
  Ref<IkvMsgHandle> MsgHandle;      // progress messages go to the owner through it
  TkvHttpGetFile* Owner = nullptr;  // used only by messages delivered through MsgHandle
};

namespace {

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------

const char16_t* const kErrorTexts[] = {
    u"OK",
    u"Unable to connect to the Internet.",
    u"Unable to connect to server.",
    u"Page Redirected: Unable to locate file for download.",
    u"Unable to locate file for download.",
    u"Unable to create local file.",
    u"Error occurred while downloading file.",
    u"Server timed out.",
    u"Unable to connect to web page.",
};

void SetError(TkvHttpGetFileResults& R, TkvHttpGetFileErrorType No) {
  R.Error = true;
  R.ErrorNo = No;
  R.ErrorMsg = TkvHttpGetFile::ErorrNoToStr(No);
}

// ---------------------------------------------------------------------------
// Connection state
// ---------------------------------------------------------------------------

std::mutex& CheckLock() {
  static std::mutex M;
  return M;
}
TkvHttpGetFile::TConnectedCheck& ConnectedCheck() {
  static TkvHttpGetFile::TConnectedCheck Check;
  return Check;
}

bool AnyInterfaceUp() {
  ifaddrs* List = nullptr;
  if (getifaddrs(&List) != 0) return true;  // cannot tell: assume on line
  bool Up = false;
  for (ifaddrs* A = List; A && !Up; A = A->ifa_next)
    Up = A->ifa_addr && !(A->ifa_flags & IFF_LOOPBACK) && (A->ifa_flags & IFF_UP) && (A->ifa_flags & IFF_RUNNING);
  freeifaddrs(List);
  return Up;
}

void GlobalCurlInit() {
  static const bool Done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)Done;
}

// ---------------------------------------------------------------------------
// One libcurl transfer
// ---------------------------------------------------------------------------

String Lower(const std::string& S) {
  std::string R(S);
  for (auto& C : R)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return UTF8ToUTF16(R);
}

std::string TrimCRLF(std::string S) {
  while (!S.empty() && (S.back() == '\r' || S.back() == '\n' || S.back() == ' ' || S.back() == '\t')) S.pop_back();
  size_t P = 0;
  while (P < S.size() && (S[P] == ' ' || S[P] == '\t')) ++P;
  return S.substr(P);
}

// The status line and headers of the last response.
struct TResponse {
  int32_t Status = 0;
  std::string StatusText;
  std::vector<std::pair<String, std::string>> Headers;  // lower-case name, value

  const std::string* Header(const String& Name) const {
    for (const auto& H : Headers)
      if (H.first == Name) return &H.second;
    return nullptr;
  }
};

size_t HeaderCallback(char* Data, size_t Size, size_t Count, void* User) {
  auto* R = static_cast<TResponse*>(User);
  const std::string Line(Data, Size * Count);
  if (Line.compare(0, 5, "HTTP/") == 0) {
    // A new response (after a redirect or an interim one): only the last one counts.
    R->Headers.clear();
    R->StatusText.clear();
    R->Status = 0;
    const size_t S1 = Line.find(' ');
    if (S1 != std::string::npos) {
      R->Status = std::atoi(Line.c_str() + S1 + 1);
      const size_t S2 = Line.find(' ', S1 + 1);
      if (S2 != std::string::npos) R->StatusText = TrimCRLF(Line.substr(S2 + 1));
    }
  } else {
    const size_t Colon = Line.find(':');
    if (Colon != std::string::npos)
      R->Headers.emplace_back(Lower(TrimCRLF(Line.substr(0, Colon))), TrimCRLF(Line.substr(Colon + 1)));
  }
  return Size * Count;
}

// Where the body goes: the replacement of the destination file, or memory.
struct TBody {
  TOSAtomicFile* File = nullptr;
  std::string Memory;
  bool WriteFailed = false;
  // What the file raised that is no file error: raised again once libcurl returned.
  std::exception_ptr Escaped;
};

size_t WriteCallback(char* Data, size_t Size, size_t Count, void* User) {
  auto* B = static_cast<TBody*>(User);
  const size_t N = Size * Count;
  if (!B->File) {
    B->Memory.append(Data, N);
    return N;
  }
  // Nothing may unwind through libcurl: a failure stops the transfer (returning less than N).
  try {
    B->File->Write(Data, N);
    return N;
  } catch (const Exception&) {
    B->WriteFailed = true;
  } catch (...) {
    B->Escaped = std::current_exception();
  }
  return 0;
}

int ProgressCallback(void* User, curl_off_t DlTotal, curl_off_t DlNow, curl_off_t, curl_off_t) {
  auto* T = static_cast<TkvHttpGetFile::TTransfer*>(User);
  if (!T) return 0;
  bool Notify = false;
  {
    std::lock_guard<std::mutex> Guard(T->Lock);
    if (T->Aborted) return 1;  // the client stops the transfer
    TkvHttpGetFileResults& R = T->Results;
    R.TotalBytes = DlTotal > 0 ? static_cast<uint32_t>(DlTotal) : 0;
    R.BytesComplete = static_cast<uint32_t>(DlNow);
    if (R.TotalBytes != 0) {
      const int32_t Percent =
          R.BytesComplete == 0 ? 0 : static_cast<int32_t>(static_cast<double>(R.BytesComplete) / R.TotalBytes * 100.0);
      if (Percent != R.Progress) {
        R.Progress = Percent;
        Notify = true;
      }
    }
  }
  if (Notify && T->MsgHandle) {
    TkvHttpGetFile* Owner = T->Owner;
    TkvMsgHandler::Queue(T->MsgHandle, [Owner] {
      if (Owner->FOnProgress) Owner->FOnProgress(Owner);
    });
  }
  return 0;
}

void Evaluate(TkvHttpGetFileResults& R, const TResponse& Resp) {
  R.Error = Resp.Status < 200 || Resp.Status > 299;
  R.ErrorNoEx = Resp.Status;
  R.ErrorMsgEx = UTF8ToUTF16(Resp.StatusText);
  const std::string* Location = Resp.Header(u"location");
  R.URL = Location ? UTF8ToUTF16(*Location) : String();
  if (TkvHttpGetFile::IsRedirect(Resp.Status))
    R.ErrorNo = hgfPageRedirected;
  else if (!R.Error)
    R.ErrorNo = hgfOK;
  else if (Resp.Status == 404)
    R.ErrorNo = hgfUnableToLocateFile;
  else if (Resp.Status == 408)
    R.ErrorNo = hgfTimeout;
  else
    R.ErrorNo = hgfError;
  R.ErrorMsg = TkvHttpGetFile::ErorrNoToStr(R.ErrorNo);
}

// The server's date of the resource in local time; 0 when it gave none.
TDateTime ModifiedDateOf(const TResponse& Resp) {
  if (const std::string* LastModified = Resp.Header(u"last-modified")) {
    const time_t T = curl_getdate(LastModified->c_str(), nullptr);
    if (T != -1) return TTimeZone::Local().ToLocalTime(UnixToDateTime(static_cast<int64_t>(T), true));
  }
  if (const std::string* Stamp = Resp.Header(u"x-bz-upload-timestamp")) {
    int64_t Ms = 0;
    if (TryStrToInt64(UTF8ToUTF16(*Stamp), Ms)) {
      const TDateTime Utc = UnixDateDelta + static_cast<double>(Ms) / MSecsPerDay;
      return TTimeZone::Local().ToLocalTime(Utc);
    }
  }
  return 0;
}

// The body as text in the response's charset (UTF-8 unless it names another).
String DecodeText(const std::string& Body, const char* ContentType) {
  std::string Charset;
  if (ContentType) {
    const String Ct = Lower(ContentType);
    const size_t P = Ct.find(u"charset=");
    if (P != String::npos) {
      String C = Ct.substr(P + 8);
      const size_t End = C.find_first_of(u"; ");
      if (End != String::npos) C.resize(End);
      if (!C.empty() && C.front() == u'"') C.erase(0, 1);
      if (!C.empty() && C.back() == u'"') C.pop_back();
      Charset = UTF16ToUTF8(C);
    }
  }
  const auto* Bytes = reinterpret_cast<const uint8_t*>(Body.data());
  if (Charset == "iso-8859-1" || Charset == "latin1" || Charset == "us-ascii") {
    String R;
    R.reserve(Body.size());
    for (unsigned char C : Body) R += static_cast<char16_t>(C);
    return R;
  }
  if (Charset == "windows-1252" || Charset == "cp1252") return TEncoding::Default()->GetString(Bytes, Body.size());
  if (Charset == "utf-16" || Charset == "utf-16le") return TEncoding::Unicode()->GetString(Bytes, Body.size());
  if (Charset == "utf-16be") return TEncoding::BigEndianUnicode()->GetString(Bytes, Body.size());
  // A UTF-8 byte-order mark is not part of the text.
  if (Body.compare(0, 3, "\xEF\xBB\xBF") == 0) return UTF8ToUTF16(std::string_view(Body).substr(3));
  return UTF8ToUTF16(Body);
}

String CurlMessage(CURLcode Code, const char* ErrorBuffer) {
  return UTF8ToUTF16(ErrorBuffer && *ErrorBuffer ? ErrorBuffer : curl_easy_strerror(Code));
}

struct TCurlCleanup {
  void operator()(CURL* C) const noexcept { curl_easy_cleanup(C); }
};
struct TSlistCleanup {
  void operator()(curl_slist* L) const noexcept { curl_slist_free_all(L); }
};

// One transfer's libcurl handle and what its callbacks fill; everything is released when it
// goes, also when something throws.
struct TCopyRun {
  const TkvHttpGetFileParams& Params;
  TkvHttpGetFileResults& R;
  std::unique_ptr<CURL, TCurlCleanup> Curl{curl_easy_init()};
  std::unique_ptr<curl_slist, TSlistCleanup> Headers;
  char ErrorBuffer[CURL_ERROR_SIZE] = {};
  TResponse Resp;
  TBody Body;
  std::unique_ptr<TOSAtomicFile> File;  // the destination's replacement (file copies)
  std::string Url8;

  TCopyRun(const TkvHttpGetFileParams& AParams, TkvHttpGetFileResults& AR)
      : Params(AParams), R(AR), Url8(UTF16ToUTF8(AParams.URL)) {}

  void SetOptions(TkvHttpGetFile::TTransfer* Transfer) {
    CURL* C = Curl.get();
    curl_easy_setopt(C, CURLOPT_ERRORBUFFER, ErrorBuffer);
    curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    // The response time-out: less than a byte a second for 15 s ends the transfer.
    curl_easy_setopt(C, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(C, CURLOPT_LOW_SPEED_TIME, 15L);
    curl_easy_setopt(C, CURLOPT_FOLLOWLOCATION, Params.AllowRedirect ? 1L : 0L);
    curl_easy_setopt(C, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(C, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(C, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(C, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(C, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(C, CURLOPT_HEADERFUNCTION, HeaderCallback);
    curl_easy_setopt(C, CURLOPT_HEADERDATA, &Resp);
    curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, WriteCallback);
    curl_easy_setopt(C, CURLOPT_WRITEDATA, &Body);
    curl_easy_setopt(C, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(C, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    curl_easy_setopt(C, CURLOPT_XFERINFODATA, Transfer);
  }

  // A URL libcurl cannot parse never reaches the network.
  bool SetUrl() {
    CURLU* Parsed = curl_url();
    const CURLUcode Code = curl_url_set(Parsed, CURLUPART_URL, Url8.c_str(), 0);
    curl_url_cleanup(Parsed);
    if (Code == CURLUE_OK && curl_easy_setopt(Curl.get(), CURLOPT_URL, Url8.c_str()) == CURLE_OK) return true;
    R.ErrorMsgEx = UTF8ToUTF16(curl_url_strerror(Code));
    // A GET fails as its HEAD request would.
    SetError(R, Params.Verb == hgfvGet ? hgfUnableToConnectTo : hgfUnableToLocateFile);
    return false;
  }

  // A failed request: a redirect loop is no connection failure.
  void FailRequest(CURLcode Code, bool Head) {
    R.ErrorMsgEx = CurlMessage(Code, ErrorBuffer);
    switch (Code) {
      case CURLE_TOO_MANY_REDIRECTS: SetError(R, hgfError); break;
      case CURLE_OPERATION_TIMEDOUT: SetError(R, Head ? hgfUnableToConnectTo : hgfTimeout); break;
      case CURLE_COULDNT_CONNECT:
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY: SetError(R, hgfUnableToConnectTo); break;
      case CURLE_WRITE_ERROR: SetError(R, Body.WriteFailed ? hgfUnableToCreateFile : hgfError); break;
      default: SetError(R, Head ? hgfUnableToConnectTo : hgfError);
    }
  }

  CURLcode Perform() {
    ErrorBuffer[0] = 0;
    const CURLcode Code = curl_easy_perform(Curl.get());
    if (Body.Escaped) std::rethrow_exception(std::exchange(Body.Escaped, nullptr));
    return Code;
  }

  // The HEAD request: the status and the server's date. False when the transfer ends here.
  bool Head() {
    curl_easy_setopt(Curl.get(), CURLOPT_NOBODY, 1L);
    const CURLcode Code = Perform();
    if (Code != CURLE_OK) {
      FailRequest(Code, true);
      return false;
    }
    Evaluate(R, Resp);
    if (R.Error) return false;
    R.ModifiedDate = ModifiedDateOf(Resp);
    if (Params.CopyType == hgfctDateOnly) {
      if (R.ModifiedDate == 0) SetError(R, hgfUnableToLocateFile);
      return false;
    }
    return true;
  }

  // A file copy writes into a replacement of the destination, put in place only at the end.
  bool OpenFile() {
    if (Params.CopyType != hgfctFile || Params.DstFile.empty()) return true;
    try {
      File = std::make_unique<TOSAtomicFile>(Params.DstFile);
    } catch (const EFCreateError& E) {
      SetError(R, hgfUnableToCreateFile);
      R.ErrorMsgEx = E.Message();
      return false;
    }
    Body.File = File.get();
    return true;
  }

  // The GET or POST request with its body. False when it failed.
  bool Get() {
    CURL* C = Curl.get();
    curl_easy_setopt(C, CURLOPT_NOBODY, 0L);
    if (Params.Verb == hgfvPost) {
      Headers.reset(curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
      curl_easy_setopt(C, CURLOPT_HTTPHEADER, Headers.get());
      curl_easy_setopt(C, CURLOPT_POST, 1L);
      curl_easy_setopt(C, CURLOPT_POSTFIELDS, "");
      curl_easy_setopt(C, CURLOPT_POSTFIELDSIZE, 0L);
    } else {
      curl_easy_setopt(C, CURLOPT_HTTPGET, 1L);
    }
    const CURLcode Code = Perform();
    if (Code != CURLE_OK) {
      FailRequest(Code, false);
      return false;
    }
    Evaluate(R, Resp);
    return !R.Error;
  }

  // Hands the body over in the form asked for.
  void StoreBody() {
    switch (Params.CopyType) {
      case hgfctStream: {
        auto Stream = std::make_shared<TMemoryStream>();
        if (!Body.Memory.empty()) Stream->WriteBuffer(Body.Memory.data(), static_cast<int64_t>(Body.Memory.size()));
        Stream->SetPosition(0);
        R.Stream = Stream;
        break;
      }
      case hgfctBytes: R.Bytes.assign(Body.Memory.begin(), Body.Memory.end()); break;
      case hgfctByteString: R.ByteString = Body.Memory; break;
      case hgfctData: {
        char* ContentType = nullptr;
        curl_easy_getinfo(Curl.get(), CURLINFO_CONTENT_TYPE, &ContentType);
        R.Data = DecodeText(Body.Memory, ContentType);
        break;
      }
      case hgfctFile:
        if (File) {
          Body.File = nullptr;
          try {
            File->Commit();
          } catch (const Exception& E) {
            SetError(R, hgfUnableToCreateFile);
            R.ErrorMsgEx = E.Message();
          }
        }
        break;
      case hgfctDateOnly: break;
    }
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// TkvHttpGetFile
// ---------------------------------------------------------------------------

TkvHttpGetFile::TkvHttpGetFile() : FTransfer(std::make_shared<TTransfer>()) {
  GlobalCurlInit();
  FMsgHandle = TkvMsgHandler::CreateMethodHandle();
}

TkvHttpGetFile::~TkvHttpGetFile() {
  TkvMsgHandler::RemoveHandle(FMsgHandle);  // queued progress calls are dropped
  FOnDone = nullptr;
  FOnProgress = nullptr;
  AbortCopy();
}

bool TkvHttpGetFile::IsRedirect(int32_t AStatusCode) {
  switch (AStatusCode) {
    case 300:
    case 301:
    case 302:
    case 303:
    case 307:
    case 308: return true;
    default: return false;
  }
}

String TkvHttpGetFile::ErorrNoToStr(TkvHttpGetFileErrorType ErrorNo) {
  return ErorrNoToStr(static_cast<int32_t>(ErrorNo));
}

String TkvHttpGetFile::ErorrNoToStr(int32_t ErrorNo) {
  if (ErrorNo >= 0 && ErrorNo <= static_cast<int32_t>(hgfUnableToConnectToURL)) return kErrorTexts[ErrorNo];
  return Format(u"Web Error(%d)", {ErrorNo});
}

TkvHttpGetFile::TConnectedCheck TkvHttpGetFile::SetConnectedCheck(TConnectedCheck Check) {
  std::lock_guard<std::mutex> Guard(CheckLock());
  TConnectedCheck Old = std::move(ConnectedCheck());
  ConnectedCheck() = std::move(Check);
  return Old;
}

bool TkvHttpGetFile::IsInternetConnected() {
  TConnectedCheck Check;
  {
    std::lock_guard<std::mutex> Guard(CheckLock());
    Check = ConnectedCheck();
  }
  return Check ? Check() : AnyInterfaceUp();
}

void TkvHttpGetFile::CopyFile(const String& URL, const String& DstFileName) { StartCopy(URL, DstFileName, hgfctFile); }
void TkvHttpGetFile::CopyData(const String& URL) { StartCopy(URL, String(), hgfctData); }
void TkvHttpGetFile::CopyStream(const String& URL) { StartCopy(URL, String(), hgfctStream); }
void TkvHttpGetFile::CopyFileDate(const String& URL) { StartCopy(URL, String(), hgfctDateOnly); }
void TkvHttpGetFile::CopyBytes(const String& URL) { StartCopy(URL, String(), hgfctBytes); }
void TkvHttpGetFile::CopyByteString(const String& URL) { StartCopy(URL, String(), hgfctByteString); }

void TkvHttpGetFile::StartCopy(const String& URL, const String& DstFile, TkvHttpGetFileCopyType CopyType) {
  AbortCopy();
  // Every transfer has its own shared state, so a previous transfer that is still ending
  // cannot write into this one's results.
  auto Transfer = std::make_shared<TTransfer>();
  Transfer->MsgHandle = FMsgHandle;
  Transfer->Owner = this;
  FTransfer = Transfer;

  if (!IsInternetConnected()) {
    {
      std::lock_guard<std::mutex> Guard(Transfer->Lock);
      Transfer->Results.URL = URL;
      SetError(Transfer->Results, hgfUnableToConnect);
    }
    if (FOnDone) FOnDone();
    return;
  }

  FCopyThread = TThread::Create<TkvThreadMsg>();
  FCopyThread->SetName(u"httpGetFile:" + URL);
  FCopyThread->SetOnThreadDone(FOnDone);
  Params.CopyType = CopyType;
  Params.URL = URL;
  Params.DstFile = DstFile;
  FThreadParams = Params;
  {
    std::lock_guard<std::mutex> Guard(Transfer->Lock);
    Transfer->Results = TkvHttpGetFileResults();
    Transfer->Aborted = false;
  }
  const TkvHttpGetFileParams ThreadParams = FThreadParams;
  FCopyThread->RunNoWait([Transfer, ThreadParams] {
    {
      std::lock_guard<std::mutex> Guard(Transfer->Lock);
      if (Transfer->Aborted) return;
    }
    TkvHttpGetFileResults R = HTTPCopyFile(ThreadParams, Transfer.get());
    std::lock_guard<std::mutex> Guard(Transfer->Lock);
    // The counters the progress callback kept stay what the transfer reached.
    R.Progress = Transfer->Results.Progress;
    R.TotalBytes = Transfer->Results.TotalBytes;
    R.BytesComplete = Transfer->Results.BytesComplete;
    Transfer->Results = std::move(R);
  });
}

bool TkvHttpGetFile::WaitForCopy(int32_t TimeToWait, const Ref<IkvEventObj>& AbortHandle) {
  if (FCopyThread) {
    const uint32_t Wait = TimeToWait <= 0 ? 0u : static_cast<uint32_t>(TimeToWait);
    if (FCopyThread->WaitForPause(Wait, AbortHandle)) return true;
    std::lock_guard<std::mutex> Guard(FTransfer->Lock);
    SetError(FTransfer->Results, hgfTimeout);
    return false;
  }
  std::lock_guard<std::mutex> Guard(FTransfer->Lock);
  SetError(FTransfer->Results, hgfError);
  return false;
}

TkvHttpGetFileResults TkvHttpGetFile::GetResults() {
  std::lock_guard<std::mutex> Guard(FTransfer->Lock);
  return FTransfer->Results;
}

void TkvHttpGetFile::AbortCopy() {
  {
    std::lock_guard<std::mutex> Guard(FTransfer->Lock);
    FTransfer->Aborted = true;
  }
  // Taken out first: a call the wait runs on the main thread may start the next copy, which
  // aborts again and must not find this thread.
  TThreadPtr<TkvThreadMsg> Thread = std::move(FCopyThread);
  if (Thread) {
    Thread->SetAbortThread(true);
    TkvThread::DestroyNoWait(Thread, 2000);
  }
}

TkvHttpGetFileResults TkvHttpGetFile::HTTPCopyFile(const TkvHttpGetFileParams& AParams, TTransfer* Transfer) {
  TkvHttpGetFileResults R;
  R.URL = AParams.URL;
  R.Error = false;
  R.ErrorNo = hgfOK;
  if (AParams.CopyType == hgfctDateOnly && AParams.Verb == hgfvPost) {
    SetError(R, hgfError);
    return R;
  }
  GlobalCurlInit();
  TCopyRun Run(AParams, R);
  if (!Run.Curl) {
    SetError(R, hgfError);
    return R;
  }
  Run.SetOptions(Transfer);
  if (!Run.SetUrl()) return R;
  if (AParams.Verb == hgfvGet && !Run.Head()) return R;
  if (!Run.OpenFile() || !Run.Get()) return R;
  Run.StoreBody();
  return R;
}
