#include "OS.Pipe.h"
#include "OS.Fd.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "OS.KnownFolders.h"
#include "OS.LogSink.h"
#include "System.Clock.h"
#include "System.SysUtils.h"

namespace {

// ---------------------------------------------------------------------------
// Log
// ---------------------------------------------------------------------------

TOSLogSink& LogSink() {
  static TOSLogSink S;
  return S;
}

void Log(const String& Line) { LogSink().Write(Line); }

String ErrorText(int Err) {
  char Buf[128];
  return UTF8ToUTF16(::strerror_r(Err, Buf, sizeof Buf));
}

// ---------------------------------------------------------------------------
// Wire helpers
// ---------------------------------------------------------------------------

void PutLE(std::string& Out, uint64_t V, int Bytes) {
  for (int I = 0; I < Bytes; ++I) Out.push_back(char(uint8_t(V >> (8 * I))));
}

// Reads a packet front to back; every read checks the room left first.
class TReader {
 public:
  explicit TReader(std::string_view P) : FP(P) {}
  bool Left(size_t N) const { return FP.size() - FPos >= N; }
  bool AtEnd() const { return FPos == FP.size(); }
  uint64_t LE(int Bytes) {
    uint64_t V = 0;
    for (int I = 0; I < Bytes; ++I) V |= uint64_t(uint8_t(FP[FPos + size_t(I)])) << (8 * I);
    FPos += size_t(Bytes);
    return V;
  }
  std::string_view Bytes(size_t N) {
    const std::string_view V = FP.substr(FPos, N);
    FPos += N;
    return V;
  }

 private:
  std::string_view FP;
  size_t FPos = 0;
};

// The length of the longest prefix of S no longer than Max that ends at a code point.
size_t CutAtCodePoint(const std::string& S, size_t Max) {
  if (Max >= S.size()) return S.size();
  size_t N = Max;
  while (N > 0 && (uint8_t(S[N]) & 0xC0) == 0x80) --N;
  return N;
}

// The uid of the socket's peer; false when it cannot be read.
bool PeerUid(int Fd, uid_t& Uid) {
  ucred Cred{};
  socklen_t Len = sizeof Cred;
  if (::getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &Cred, &Len) != 0 || Len != sizeof Cred) return false;
  Uid = Cred.uid;
  return true;
}

// The process's effective user id: set once at start, never changed by the program.
uid_t OwnUid() {
  static const uid_t Uid = ::geteuid();
  return Uid;
}

bool SameUser(int Fd) {
  uid_t Uid;
  return PeerUid(Fd, Uid) && Uid == OwnUid();
}

bool FillAddress(const std::string& Path, sockaddr_un& A) {
  if (Path.empty() || Path.size() >= sizeof A.sun_path) return false;
  std::memset(&A, 0, sizeof A);
  A.sun_family = AF_UNIX;
  std::memcpy(A.sun_path, Path.data(), Path.size());
  return true;
}

// One connect to Path: the socket, or an invalid guard with errno set.
TOSFd ConnectOnce(const std::string& Path) {
  sockaddr_un A;
  if (!FillAddress(Path, A)) {
    errno = ENAMETOOLONG;
    return TOSFd();
  }
  TOSFd Fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!Fd) return Fd;
  while (::connect(Fd.Get(), reinterpret_cast<const sockaddr*>(&A), sizeof A) != 0) {
    if (errno != EINTR) return TOSFd();
  }
  return Fd;
}

// Waits until Fd can be read or Stop (when valid) is signalled, up to TimeoutMs on the
// program's clock; true when Fd is readable.
bool WaitReadable(int Fd, int Stop, uint32_t TimeoutMs) {
  const uint64_t Deadline = ClockTicks64() + TimeoutMs;
  for (;;) {
    const uint64_t Now = ClockTicks64();
    if (Now >= Deadline) return false;
    pollfd P[2] = {{Fd, POLLIN, 0}, {Stop, POLLIN, 0}};
    const int N = OSPoll(P, Stop >= 0 ? 2 : 1, int(std::min<uint64_t>(Deadline - Now, 60'000)));
    if (N < 0) return false;
    if (N == 0) continue;
    if (Stop >= 0 && P[1].revents) return false;
    return P[0].revents != 0;
  }
}

// The socket path for a client: the runtime folder is looked up (and checked) once per value
// of the variables that name it, not for every request.
std::string ClientSocketPath(const String& Name) {
  static std::mutex Lock;  // guards Key and Folder
  static std::string Key;
  static String Folder;
  const char* Root = std::getenv("LUMORASCENE_ROOT");
  const char* Xdg = std::getenv("XDG_RUNTIME_DIR");
  const std::string Now = std::string(Root ? Root : "") + '\n' + (Xdg ? Xdg : "");
  String F;
  {
    std::lock_guard<std::mutex> L(Lock);
    if (Folder.empty() || Key != Now) {
      Folder = OSRuntimeFolder();
      Key = Now;
    }
    F = Folder;
  }
  return F.empty() ? std::string() : UTF16ToUTF8(F + Name + u".sock");
}

enum class TRecv : uint8_t { Ok, Closed, TooLong, Failed };

// One packet of at most MaxSize bytes, read into the thread's own buffer (so that no buffer
// of the largest size is made and cleared for every packet).
TRecv ReceivePacket(int Fd, std::string& Packet) {
  thread_local std::unique_ptr<char[]> Buf(new char[TOSPipeRecord::MaxSize + 1]);
  ssize_t N;
  do {
    N = ::recv(Fd, Buf.get(), TOSPipeRecord::MaxSize + 1, MSG_TRUNC | MSG_DONTWAIT);
  } while (N < 0 && errno == EINTR);
  if (N < 0) return TRecv::Failed;
  if (N == 0) return TRecv::Closed;
  if (size_t(N) > TOSPipeRecord::MaxSize) return TRecv::TooLong;
  Packet.assign(Buf.get(), size_t(N));
  return TRecv::Ok;
}

bool SendPacket(int Fd, const std::string& Packet) {
  ssize_t N;
  do {
    N = ::send(Fd, Packet.data(), Packet.size(), MSG_NOSIGNAL);
  } while (N < 0 && errno == EINTR);
  return N == ssize_t(Packet.size());
}

}  // namespace

// ---------------------------------------------------------------------------
// TOSPipeRecord
// ---------------------------------------------------------------------------

const TOSPipeRecord::TField* TOSPipeRecord::Find(const String& Name) const {
  const std::string N = UTF16ToUTF8(Name);
  for (const TField& F : FFields)
    if (F.Name == N) return &F;
  return nullptr;
}

TOSPipeRecord::TField& TOSPipeRecord::Put(const String& Name, TValueType Type) {
  const std::string N = UTF16ToUTF8(Name);
  for (TField& F : FFields)
    if (F.Name == N) {
      F.Type = Type;
      F.Number = 0;
      F.Text.clear();
      return F;
    }
  FFields.push_back({N, Type, 0, {}});
  return FFields.back();
}

void TOSPipeRecord::SetInteger(const String& Name, int32_t Value) { Put(Name, vtInteger).Number = Value; }
void TOSPipeRecord::SetInt64(const String& Name, int64_t Value) { Put(Name, vtInt64).Number = Value; }
void TOSPipeRecord::SetString(const String& Name, const String& Value) {
  Put(Name, vtString).Text = UTF16ToUTF8(Value);
}

bool TOSPipeRecord::Has(const String& Name, TValueType Type) const {
  const TField* F = Find(Name);
  return F && F->Type == Type;
}

int32_t TOSPipeRecord::Integer(const String& Name, int32_t Default) const {
  const TField* F = Find(Name);
  return F && F->Type == vtInteger ? int32_t(F->Number) : Default;
}

int64_t TOSPipeRecord::Int64(const String& Name, int64_t Default) const {
  const TField* F = Find(Name);
  return F && (F->Type == vtInt64 || F->Type == vtInteger) ? F->Number : Default;
}

String TOSPipeRecord::Str(const String& Name, const String& Default) const {
  const TField* F = Find(Name);
  return F && F->Type == vtString ? UTF8ToUTF16(F->Text) : Default;
}

std::string TOSPipeRecord::Encode() const {
  if (FFields.size() > 0xFFFF) return {};
  // What the record takes without its texts, and each text's length as it will be sent.
  size_t Fixed = 3;
  std::vector<size_t> TextLen(FFields.size(), 0);
  for (size_t I = 0; I < FFields.size(); ++I) {
    const TField& F = FFields[I];
    if (F.Name.empty() || F.Name.size() > 0xFFFF) return {};
    Fixed += 2 + F.Name.size() + 1 + (F.Type == vtInteger ? 4 : F.Type == vtInt64 ? 8 : 4);
    if (F.Type == vtString) TextLen[I] = F.Text.size();
  }
  if (Fixed > MaxSize) return {};
  // Cut the longest text until everything fits.
  for (;;) {
    size_t Total = Fixed;
    for (size_t L : TextLen) Total += L;
    if (Total <= MaxSize) break;
    const size_t Longest = size_t(std::max_element(TextLen.begin(), TextLen.end()) - TextLen.begin());
    const size_t Excess = Total - MaxSize;
    TextLen[Longest] = CutAtCodePoint(FFields[Longest].Text, TextLen[Longest] - std::min(Excess, TextLen[Longest]));
  }
  std::string Out;
  Out.reserve(MaxSize);
  Out.push_back(char(Version));
  PutLE(Out, FFields.size(), 2);
  for (size_t I = 0; I < FFields.size(); ++I) {
    const TField& F = FFields[I];
    PutLE(Out, F.Name.size(), 2);
    Out += F.Name;
    Out.push_back(char(F.Type));
    switch (F.Type) {
      case vtInteger: PutLE(Out, uint64_t(F.Number), 4); break;
      case vtInt64: PutLE(Out, uint64_t(F.Number), 8); break;
      case vtString:
        PutLE(Out, TextLen[I], 4);
        Out.append(F.Text, 0, TextLen[I]);
        break;
    }
  }
  return Out;
}

bool TOSPipeRecord::Decode(std::string_view Packet, String* Why) {
  FFields.clear();
  auto Fail = [&](const char16_t* Text) {
    FFields.clear();
    if (Why) *Why = Text;
    return false;
  };
  if (Packet.size() > MaxSize) return Fail(u"the record is too long");
  TReader R(Packet);
  if (!R.Left(3)) return Fail(u"the record is too short");
  if (R.LE(1) != Version) return Fail(u"the record is of another version");
  const size_t Count = size_t(R.LE(2));
  std::vector<TField> Fields;
  for (size_t I = 0; I < Count; ++I) {
    if (!R.Left(2)) return Fail(u"the record ends inside a name");
    const size_t NameLen = size_t(R.LE(2));
    if (NameLen == 0) return Fail(u"a name is empty");
    if (!R.Left(NameLen + 1)) return Fail(u"a name's length goes past the end");
    TField F{std::string(R.Bytes(NameLen)), vtInteger, 0, {}};
    if (!IsValidUTF8(F.Name)) return Fail(u"a name is not UTF-8");
    for (const TField& G : Fields)
      if (G.Name == F.Name) return Fail(u"a name comes twice");
    const uint64_t Type = R.LE(1);
    switch (Type) {
      case vtInteger:
        if (!R.Left(4)) return Fail(u"the record ends inside a value");
        F.Number = int32_t(uint32_t(R.LE(4)));
        break;
      case vtInt64:
        if (!R.Left(8)) return Fail(u"the record ends inside a value");
        F.Number = int64_t(R.LE(8));
        break;
      case vtString: {
        if (!R.Left(4)) return Fail(u"the record ends inside a value");
        const uint64_t Len = R.LE(4);
        if (!R.Left(size_t(Len))) return Fail(u"a text's length goes past the end");
        F.Text = std::string(R.Bytes(size_t(Len)));
        if (!IsValidUTF8(F.Text)) return Fail(u"a text is not UTF-8");
        break;
      }
      default: return Fail(u"a value is of an unknown type");
    }
    F.Type = TValueType(Type);
    Fields.push_back(std::move(F));
  }
  if (!R.AtEnd()) return Fail(u"bytes follow the last value");
  FFields = std::move(Fields);
  return true;
}

// ---------------------------------------------------------------------------
// Paths and log
// ---------------------------------------------------------------------------

TOSPipeLogSink OSSetPipeLogSink(TOSPipeLogSink Sink) { return LogSink().Set(std::move(Sink)); }

void OSPipeLog(const String& Line) { Log(Line); }

String OSPipeSocketPath(const String& Name) {
  const String Folder = OSRuntimeFolder();
  return Folder.empty() ? String() : Folder + Name + u".sock";
}

// ---------------------------------------------------------------------------
// TOSPipeServer
// ---------------------------------------------------------------------------

TOSPipeServer::TOSPipeServer(const String& Name, TOSPipeRequestEvent OnRequest, int32_t Workers)
    : FName(Name), FOnRequest(std::move(OnRequest)), FWorkers(std::max(1, Workers)) {}

TOSPipeServer::~TOSPipeServer() { Stop(); }

bool TOSPipeServer::Start() {
  if (FActive) return true;
  auto Refuse = [&](const String& Why, int Err) {
    Log(u"Pipe " + FName + u": cannot serve: " + Why + u": " + ErrorText(Err));
    FListen.Reset();
    errno = Err;
    return false;
  };
  FPath = UTF16ToUTF8(OSPipeSocketPath(FName));
  sockaddr_un A;
  if (!FillAddress(FPath, A)) return Refuse(u"no socket path", ENAMETOOLONG);
  FListen.Reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!FListen) return Refuse(u"socket", errno);
  for (int Attempt = 0;; ++Attempt) {
    if (::bind(FListen.Get(), reinterpret_cast<const sockaddr*>(&A), sizeof A) == 0) break;
    const int Err = errno;
    if (Err != EADDRINUSE || Attempt > 0) return Refuse(u"bind " + UTF8ToUTF16(FPath), Err);
    // A socket file is there: another server's (it answers) or a dead one's (refused).
    struct stat St;
    if (::lstat(FPath.c_str(), &St) != 0 || !S_ISSOCK(St.st_mode)) return Refuse(u"not a socket", Err);
    if (ConnectOnce(FPath)) return Refuse(u"another server answers", EADDRINUSE);
    if (errno != ECONNREFUSED) return Refuse(u"probe of the old socket", errno);
    ::unlink(FPath.c_str());
  }
  ::chmod(FPath.c_str(), 0600);
  struct stat St;
  FInode = ::stat(FPath.c_str(), &St) == 0 ? St.st_ino : 0;
  if (::listen(FListen.Get(), 64) != 0) {
    const int Err = errno;
    ::unlink(FPath.c_str());
    return Refuse(u"listen", Err);
  }
  FStopEvent.Reset(::eventfd(0, EFD_CLOEXEC));
  if (!FStopEvent) {
    const int Err = errno;
    ::unlink(FPath.c_str());
    return Refuse(u"eventfd", Err);
  }
  FActive = true;
  for (int32_t I = 0; I < FWorkers; ++I) FThreads.emplace_back([this] { AcceptLoop(); });
  return true;
}

void TOSPipeServer::Stop() {
  if (!FActive) return;
  const uint64_t One = 1;
  (void)!::write(FStopEvent.Get(), &One, sizeof One);
  for (std::thread& T : FThreads) T.join();
  FThreads.clear();
  // Only the file this server bound: a later server may have replaced it.
  struct stat St;
  if (::stat(FPath.c_str(), &St) == 0 && St.st_ino == FInode) ::unlink(FPath.c_str());
  FListen.Reset();
  FStopEvent.Reset();
  FActive = false;
}

void TOSPipeServer::AcceptLoop() {
  // Each thread waits in an epoll set of its own in which the listening socket is exclusive:
  // a new connection wakes one waiting thread, not the whole pool.
  TOSFd Ep(::epoll_create1(EPOLL_CLOEXEC));
  epoll_event L{}, S{};
  L.events = EPOLLIN | EPOLLEXCLUSIVE;
  L.data.fd = FListen.Get();
  S.events = EPOLLIN;
  S.data.fd = FStopEvent.Get();
  if (!Ep || ::epoll_ctl(Ep.Get(), EPOLL_CTL_ADD, FListen.Get(), &L) != 0 ||
      ::epoll_ctl(Ep.Get(), EPOLL_CTL_ADD, FStopEvent.Get(), &S) != 0) {
    Log(u"Pipe " + FName + u": a thread cannot wait: " + ErrorText(errno));
    return;
  }
  for (;;) {
    epoll_event E[2];
    const int N = ::epoll_wait(Ep.Get(), E, 2, -1);
    if (N < 0) {
      if (errno == EINTR) continue;
      Log(u"Pipe " + FName + u": accept stopped: " + ErrorText(errno));
      return;
    }
    for (int I = 0; I < N; ++I)
      if (E[I].data.fd == FStopEvent.Get()) return;
    // Another thread of the pool may have taken the connection first (the socket does not
    // block).
    TOSFd Conn(::accept4(FListen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!Conn) continue;
    uid_t Uid = 0;
    if (!PeerUid(Conn.Get(), Uid) || Uid != OwnUid()) {
      Log(u"Pipe " + FName + u": refused a client of user " + IntToStr(int64_t(Uid)));
      continue;
    }
    Serve(std::move(Conn));
  }
}

void TOSPipeServer::Serve(TOSFd Conn) {
  std::string Packet;
  TRecv Got = ReceivePacket(Conn.Get(), Packet);  // the request is mostly there already
  if (Got == TRecv::Failed && errno == EAGAIN) {
    if (!WaitReadable(Conn.Get(), FStopEvent.Get(), RequestTimeoutMs)) return;
    Got = ReceivePacket(Conn.Get(), Packet);
  }
  switch (Got) {
    case TRecv::Ok: break;
    case TRecv::Closed: return;  // a probe, or a client that gave up
    case TRecv::TooLong: Log(u"Pipe " + FName + u": refused a request: the record is too long"); return;
    case TRecv::Failed: return;
  }
  TOSPipeRecord Request, Answer;
  String Why;
  if (!Request.Decode(Packet, &Why)) {
    Log(u"Pipe " + FName + u": refused a request: " + Why);
    return;
  }
  try {
    if (!FOnRequest(Request, Answer)) return;
  } catch (const std::exception& E) {
    Log(u"Pipe " + FName + u": a request failed: " + UTF8ToUTF16(E.what()));
    return;
  } catch (...) {
    Log(u"Pipe " + FName + u": a request failed");
    return;
  }
  const std::string Out = Answer.Encode();
  if (Out.empty() || !SendPacket(Conn.Get(), Out)) Log(u"Pipe " + FName + u": the answer could not be sent");
}

// ---------------------------------------------------------------------------
// Client
// ---------------------------------------------------------------------------

bool OSPipeSend(const String& Name, const TOSPipeRecord& Request, TOSPipeRecord& Answer, uint32_t ConnectTimeoutMs,
                uint32_t AnswerTimeoutMs) {
  const std::string Out = Request.Encode();
  if (Out.empty()) return false;
  const std::string Path = ClientSocketPath(Name);
  const uint64_t Deadline = ClockTicks64() + ConnectTimeoutMs;
  TOSFd Fd;
  for (;;) {
    Fd = ConnectOnce(Path);
    if (Fd) break;
    // A missing or refusing socket (no server yet, or one just starting) fails at once.
    if (errno != ENOENT && errno != ECONNREFUSED && errno != EAGAIN) return false;
    // The clock counts whole milliseconds: the tick the deadline names may begin up to one
    // before the whole time-out has passed.
    if (ClockTicks64() > Deadline) return false;
    ClockRandomPause(5, 20);
  }
  if (!SameUser(Fd.Get())) {
    Log(u"Pipe " + Name + u": the server is of another user");
    return false;
  }
  if (!SendPacket(Fd.Get(), Out)) return false;
  if (!WaitReadable(Fd.Get(), -1, AnswerTimeoutMs)) return false;
  std::string Packet;
  if (ReceivePacket(Fd.Get(), Packet) != TRecv::Ok) return false;
  String Why;
  if (!Answer.Decode(Packet, &Why)) {
    Log(u"Pipe " + Name + u": refused an answer: " + Why);
    return false;
  }
  return true;
}

bool OSPipeServerPresent(const String& Name) {
  TOSFd Fd = ConnectOnce(ClientSocketPath(Name));
  return Fd && SameUser(Fd.Get());
}
