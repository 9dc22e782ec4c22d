#include "OS.Pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OS.KnownFolders.h"
#include "TestWait.h"

namespace {

using namespace std::chrono_literals;

// Collects what the pipes log while it lives.
class TLogCapture {
 public:
  TLogCapture() {
    FOld = OSSetPipeLogSink([this](const String& Line) {
      std::lock_guard<std::mutex> L(FLock);
      FLines.push_back(UTF16ToUTF8(Line));
    });
  }
  ~TLogCapture() { OSSetPipeLogSink(FOld); }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> L(FLock);
    return FLines;
  }
  bool Has(const std::string& Part) {
    for (const std::string& S : Lines())
      if (S.find(Part) != std::string::npos) return true;
    return false;
  }

 private:
  std::mutex FLock;
  std::vector<std::string> FLines;
  TOSPipeLogSink FOld;
};

// A server that answers Result = 1 and echoes "Text" and "N", counting its requests.
struct TEchoServer {
  std::atomic<int> Requests{0};
  TOSPipeServer Server;
  explicit TEchoServer(const String& Name)
      : Server(Name, [this](const TOSPipeRecord& Q, TOSPipeRecord& A) {
          ++Requests;
          A.SetInteger(u"Result", 1);
          A.SetString(u"Text", Q.Str(u"Text"));
          A.SetInt64(u"N", Q.Int64(u"N"));
          return true;
        }) {}
};

std::string Path8(const String& Name) { return UTF16ToUTF8(OSPipeSocketPath(Name)); }

// A raw SOCK_SEQPACKET client: sends Packet, returns the answer's bytes ("" when none came
// within TimeoutMs).
std::string RawExchange(const std::string& Path, const std::string& Packet, int TimeoutMs = 2000) {
  TOSFd Fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  sockaddr_un A{};
  A.sun_family = AF_UNIX;
  std::strncpy(A.sun_path, Path.c_str(), sizeof A.sun_path - 1);
  if (::connect(Fd.Get(), reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) return "connect failed";
  if (!Packet.empty()) ::send(Fd.Get(), Packet.data(), Packet.size(), MSG_NOSIGNAL);
  pollfd P{Fd.Get(), POLLIN, 0};
  if (::poll(&P, 1, TimeoutMs) <= 0) return "";
  std::string Buf(TOSPipeRecord::MaxSize + 1, '\0');
  const ssize_t N = ::recv(Fd.Get(), Buf.data(), Buf.size(), 0);
  return N > 0 ? Buf.substr(0, size_t(N)) : "";
}

// The wire form, byte for byte: version, count, then name, type and value of each field,
// little-endian.
TEST(OSPipeRecord, WireFormIsLittleEndianFieldByField) {
  TOSPipeRecord R;
  R.SetInteger(u"A", -2);
  R.SetInt64(u"Bc", 0x0102030405060708LL);
  R.SetString(u"T", u"\u00e9x");
  const std::string Want = std::string("\x01\x03\x00", 3) +  // version, count 3
                           std::string(
                               "\x01\x00"
                               "A"
                               "\x01"
                               "\xfe\xff\xff\xff",
                               8) +  // int32 -2
                           std::string(
                               "\x02\x00"
                               "Bc"
                               "\x02"
                               "\x08\x07\x06\x05\x04\x03\x02\x01",
                               13) +
                           std::string(
                               "\x01\x00"
                               "T"
                               "\x03"
                               "\x03\x00\x00\x00"
                               "\xc3\xa9x",
                               11);  // text
  EXPECT_EQ(R.Encode(), Want);

  TOSPipeRecord Back;
  ASSERT_TRUE(Back.Decode(Want));
  EXPECT_EQ(Back.Count(), 3);
  EXPECT_EQ(Back.Integer(u"A"), -2);
  EXPECT_EQ(Back.Int64(u"Bc"), 0x0102030405060708LL);
  EXPECT_EQ(Back.Int64(u"A"), -2);  // an int32 reads as an int64
  EXPECT_EQ(Back.Str(u"T"), u"\u00e9x");
  // A value of another type or a missing name gives the default.
  EXPECT_EQ(Back.Integer(u"Bc", 7), 7);
  EXPECT_EQ(Back.Str(u"A", u"d"), u"d");
  EXPECT_EQ(Back.Integer(u"Missing", 9), 9);
  EXPECT_TRUE(Back.Has(u"T", TOSPipeRecord::vtString));
  EXPECT_FALSE(Back.Has(u"T", TOSPipeRecord::vtInteger));
  // Setting a name again replaces its value and type.
  Back.SetString(u"A", u"now text");
  EXPECT_EQ(Back.Count(), 3);
  EXPECT_EQ(Back.Str(u"A"), u"now text");
  EXPECT_FALSE(Back.Has(u"A", TOSPipeRecord::vtInteger));
}

// A text too long for one record is cut, the longest first, at a code point; the record then
// fits and its texts stay well-formed. A record whose names alone do not fit is not encoded.
TEST(OSPipeRecord, LongTextsAreCutAtACodePointToFit) {
  const struct {
    const char* Name;
    String Unit;  // repeated past the limit
  } Cases[] = {{"one byte", u"a"}, {"two bytes", u"\u00e9"}, {"three bytes", u"\u20ac"}, {"four bytes", u"\U0001F600"}};
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    String Long;
    const size_t Units = 70'000 / UTF16ToUTF8(K.Unit).size() + 1;
    for (size_t I = 0; I < Units; ++I) Long += K.Unit;
    TOSPipeRecord R;
    R.SetInteger(u"RequestType", 5);
    R.SetString(u"Short", u"kept whole");
    R.SetString(u"HelperLog", Long);
    const std::string P = R.Encode();
    ASSERT_FALSE(P.empty());
    EXPECT_LE(P.size(), TOSPipeRecord::MaxSize);
    EXPECT_GT(P.size(), TOSPipeRecord::MaxSize - 4);
    TOSPipeRecord Back;
    ASSERT_TRUE(Back.Decode(P));
    const String Cut = Back.Str(u"HelperLog");
    EXPECT_EQ(Long.compare(0, Cut.size(), Cut), 0);
    EXPECT_EQ(Cut.size() % K.Unit.size(), 0u);
    EXPECT_EQ(Back.Str(u"Short"), u"kept whole");
    EXPECT_EQ(Back.Integer(u"RequestType"), 5);
  }
  TOSPipeRecord Huge;
  Huge.SetInteger(String(70'000, u'n'), 1);
  EXPECT_EQ(Huge.Encode(), "");
}

// Packets that are not well-formed are refused with the reason, and the record is left empty.
TEST(OSPipeRecord, MalformedPacketsAreRefused) {
  TOSPipeRecord Good;
  Good.SetString(u"K", u"v");
  const std::string G = Good.Encode();  // 01 01 00 | 01 00 'K' 03 | 01 00 00 00 'v'
  const struct {
    const char* Name;
    std::string Packet;
    const char16_t* Why;
  } Cases[] = {
      {"empty", "", u"the record is too short"},
      {"short header", "\x01\x01", u"the record is too short"},
      {"other version", "\x02" + G.substr(1), u"the record is of another version"},
      {"count past the values", std::string("\x01\x02\x00", 3) + G.substr(3), u"the record ends inside a name"},
      {"name length past the end", std::string("\x01\x01\x00\x09\x00K", 6), u"a name's length goes past the end"},
      {"empty name", std::string("\x01\x01\x00\x00\x00\x01\x00\x00\x00\x00", 10), u"a name is empty"},
      {"unknown type", G.substr(0, 6) + "\x07" + G.substr(7), u"a value is of an unknown type"},
      {"text length past the end", G.substr(0, 7) + std::string("\x09\x00\x00\x00v", 5),
       u"a text's length goes past the end"},
      {"value cut", G.substr(0, 9), u"the record ends inside a value"},
      {"bad UTF-8 text", G.substr(0, 11) + "\xc3", u"a text is not UTF-8"},
      {"bad UTF-8 name", std::string("\x01\x01\x00\x01\x00\xff\x01\x00\x00\x00\x00", 11), u"a name is not UTF-8"},
      {"name twice", std::string("\x01\x02\x00", 3) + G.substr(3) + G.substr(3), u"a name comes twice"},
      {"trailing bytes", G + "x", u"bytes follow the last value"},
      {"too long", G + std::string(TOSPipeRecord::MaxSize, 'x'), u"the record is too long"},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    TOSPipeRecord R;
    R.SetInteger(u"Stale", 1);
    String Why;
    EXPECT_FALSE(R.Decode(K.Packet, &Why));
    EXPECT_EQ(Why, K.Why);
    EXPECT_EQ(R.Count(), 0);
  }
}

// Every prefix of a packet and every one-byte change of it is decoded or refused without
// reading past its end (the sanitizer build watches the reads); only the whole packet is
// taken as it was.
TEST(OSPipeRecord, TruncatedAndMutatedPacketsNeverReadPastTheirEnd) {
  TOSPipeRecord R;
  R.SetInteger(u"RequestType", 3);
  R.SetInt64(u"RowID", -77);
  R.SetString(u"CommandLineFile", u"/tmp/Psalm \u00e9 23.lmsx");
  R.SetString(u"Empty", u"");
  const std::string P = R.Encode();
  for (size_t N = 0; N < P.size(); ++N) {
    // A copy of exactly N bytes on the heap, so that a read past it is caught.
    std::unique_ptr<char[]> Buf(new char[N ? N : 1]);
    std::memcpy(Buf.get(), P.data(), N);
    TOSPipeRecord Back;
    EXPECT_FALSE(Back.Decode(std::string_view(Buf.get(), N))) << N;
  }
  int Taken = 0;
  for (size_t I = 0; I < P.size(); ++I) {
    for (int Delta : {1, 0x80, 0xff}) {
      std::unique_ptr<char[]> Buf(new char[P.size()]);
      std::memcpy(Buf.get(), P.data(), P.size());
      Buf[I] = char(uint8_t(Buf[I]) + Delta);
      TOSPipeRecord Back;
      if (Back.Decode(std::string_view(Buf.get(), P.size()))) {
        ++Taken;
        // What is taken is a record that encodes to a packet no longer than the one read.
        EXPECT_LE(Back.Encode().size(), P.size());
      }
    }
  }
  // Changes inside numbers and texts keep the packet well-formed; changes in its frame do not.
  EXPECT_GT(Taken, 0);
  EXPECT_LT(Taken, int(P.size()) * 3);
}

// A request goes over the socket and its answer comes back; the socket file is the user's
// alone; the probe sees the server while it runs; stopping removes the file.
TEST(OSPipe, RequestAndAnswerOverTheSocket) {
  EXPECT_FALSE(OSPipeServerPresent(u"TEST_PIPE"));
  TEchoServer E(u"TEST_PIPE");
  ASSERT_TRUE(E.Server.Start());
  struct stat St;
  ASSERT_EQ(::stat(Path8(u"TEST_PIPE").c_str(), &St), 0);
  EXPECT_TRUE(S_ISSOCK(St.st_mode));
  EXPECT_EQ(St.st_mode & 0777, 0600u);
  EXPECT_TRUE(OSPipeServerPresent(u"TEST_PIPE"));

  for (const String& Text : {String(u""), String(u"Amazing Grace \u00e9\U0001F600")}) {
    TOSPipeRecord Q, A;
    Q.SetString(u"Text", Text);
    Q.SetInt64(u"N", INT64_MIN);
    ASSERT_TRUE(OSPipeSend(u"TEST_PIPE", Q, A));
    EXPECT_EQ(A.Integer(u"Result"), 1);
    EXPECT_EQ(A.Str(u"Text"), Text);
    EXPECT_EQ(A.Int64(u"N"), INT64_MIN);
  }
  // The probe sent no request.
  EXPECT_EQ(E.Requests.load(), 2);

  E.Server.Stop();
  EXPECT_FALSE(E.Server.Active());
  EXPECT_NE(::access(Path8(u"TEST_PIPE").c_str(), F_OK), 0);
  EXPECT_FALSE(OSPipeServerPresent(u"TEST_PIPE"));
  TOSPipeRecord Q, A;
  EXPECT_FALSE(OSPipeSend(u"TEST_PIPE", Q, A, 50));
}

// A socket file that no server answers on is replaced; one whose server answers is not, and
// neither is a file that is not a socket.
TEST(OSPipe, StaleSocketIsReplacedALiveOneIsNot) {
  TLogCapture Log;
  {
    // A socket bound and closed without unlinking: what a killed server leaves.
    TOSFd Dead(::socket(AF_UNIX, SOCK_SEQPACKET, 0));
    sockaddr_un A{};
    A.sun_family = AF_UNIX;
    const std::string P = Path8(u"STALE_PIPE");
    std::strncpy(A.sun_path, P.c_str(), sizeof A.sun_path - 1);
    ASSERT_EQ(::bind(Dead.Get(), reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
  }
  TEchoServer First(u"STALE_PIPE");
  ASSERT_TRUE(First.Server.Start());
  TOSPipeRecord Q, A;
  EXPECT_TRUE(OSPipeSend(u"STALE_PIPE", Q, A));

  TEchoServer Second(u"STALE_PIPE");
  EXPECT_FALSE(Second.Server.Start());
  EXPECT_EQ(errno, EADDRINUSE);
  EXPECT_TRUE(Log.Has("another server answers"));
  // The first still serves, and the second's failure left its file alone.
  EXPECT_TRUE(OSPipeSend(u"STALE_PIPE", Q, A));
  Second.Server.Stop();
  EXPECT_TRUE(OSPipeServerPresent(u"STALE_PIPE"));

  const std::string Plain = Path8(u"PLAIN_FILE");
  { TOSFd F(::open(Plain.c_str(), O_CREAT | O_WRONLY, 0600)); }
  TEchoServer OnFile(u"PLAIN_FILE");
  EXPECT_FALSE(OnFile.Server.Start());
  EXPECT_EQ(::access(Plain.c_str(), F_OK), 0);
}

// The client retries its connection until the time-out (a server that comes up in time is
// reached) and waits for the answer only as long as it was told.
TEST(OSPipe, ConnectIsRetriedAndTheAnswerWaitIsBounded) {
  TEchoServer Late(u"LATE_PIPE");
  std::thread Starter([&] {
    std::this_thread::sleep_for(150ms);
    Late.Server.Start();
  });
  TOSPipeRecord Q, A;
  Q.SetString(u"Text", u"late");
  EXPECT_TRUE(OSPipeSend(u"LATE_PIPE", Q, A, 20'000));
  EXPECT_EQ(A.Str(u"Text"), u"late");
  Starter.join();

  std::atomic<bool> Release{false};
  TOSPipeServer Slow(u"SLOW_PIPE", [&](const TOSPipeRecord&, TOSPipeRecord& Answer) {
    lmrtest::WaitUntil([&] { return Release.load(); });
    Answer.SetInteger(u"Result", 1);
    return true;
  });
  ASSERT_TRUE(Slow.Start());
  const auto T0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(OSPipeSend(u"SLOW_PIPE", Q, A, 2500, 100));
  EXPECT_LT(std::chrono::steady_clock::now() - T0, 15s);
  Release = true;

  const auto T1 = std::chrono::steady_clock::now();
  EXPECT_FALSE(OSPipeSend(u"NO_SUCH_PIPE", Q, A, 100));
  const auto Took = std::chrono::steady_clock::now() - T1;
  EXPECT_GE(Took, 100ms);
  EXPECT_LT(Took, 15s);
}

// Packets that are not records, or too long, are refused and logged without an answer; the
// server goes on answering good requests. An answer that is not a record is refused by the
// client.
TEST(OSPipe, BadPacketsAreRefusedAndLogged) {
  TLogCapture Log;
  TEchoServer E(u"BAD_PIPE");
  ASSERT_TRUE(E.Server.Start());
  const std::string Path = Path8(u"BAD_PIPE");
  TOSPipeRecord Good;
  Good.SetString(u"Text", u"fine");
  const std::string G = Good.Encode();
  const struct {
    const char* Name;
    std::string Packet;
    const char* Logged;
  } Cases[] = {
      {"short", "\x01", "the record is too short"},
      {"other version", "\x09" + G.substr(1), "of another version"},
      {"cut", G.substr(0, G.size() - 1), "goes past the end"},
      {"too long", G + std::string(TOSPipeRecord::MaxSize, 'x'), "the record is too long"},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    EXPECT_EQ(RawExchange(Path, K.Packet, 500), "");
    EXPECT_TRUE(lmrtest::WaitUntil([&] { return Log.Has(K.Logged); }));
  }
  EXPECT_EQ(E.Requests.load(), 0);
  EXPECT_NE(RawExchange(Path, G), "");
  EXPECT_EQ(E.Requests.load(), 1);

  // A server that answers with bytes that are not a record.
  TOSFd L(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  sockaddr_un A{};
  A.sun_family = AF_UNIX;
  const std::string P = Path8(u"GARBLED_PIPE");
  std::strncpy(A.sun_path, P.c_str(), sizeof A.sun_path - 1);
  ASSERT_EQ(::bind(L.Get(), reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
  ASSERT_EQ(::listen(L.Get(), 4), 0);
  std::thread Garbler([&] {
    TOSFd C(::accept(L.Get(), nullptr, nullptr));
    char Buf[256];
    ::recv(C.Get(), Buf, sizeof Buf, 0);
    ::send(C.Get(), "\x01\x05\x00", 3, MSG_NOSIGNAL);
  });
  TOSPipeRecord Q, Answer;
  EXPECT_FALSE(OSPipeSend(u"GARBLED_PIPE", Q, Answer));
  Garbler.join();
  EXPECT_TRUE(Log.Has("refused an answer"));
}

// A client of another user is refused even when the file modes would let it in (the
// server checks the peer's credentials); needs root to make such a client.
TEST(OSPipe, ClientOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a client of another user (setuid)";
  TLogCapture Log;
  TEchoServer E(u"UID_PIPE");
  ASSERT_TRUE(E.Server.Start());
  const std::string Path = Path8(u"UID_PIPE");
  // Open the way for the other user (the runtime folder and the test root above it): only
  // the credentials check is left.
  const std::string Run = UTF16ToUTF8(OSRuntimeFolder());
  const std::string Root = std::filesystem::path(Run).parent_path().parent_path().string();
  struct stat RootSt;
  ASSERT_EQ(::stat(Root.c_str(), &RootSt), 0);
  ASSERT_EQ(::chmod(Run.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(Root.c_str(), (RootSt.st_mode & 07777) | 0011), 0);
  ASSERT_EQ(::chmod(Path.c_str(), 0666), 0);
  TOSPipeRecord Q;
  Q.SetString(u"Text", u"x");
  const std::string Packet = Q.Encode();
  sockaddr_un A{};
  A.sun_family = AF_UNIX;
  std::strncpy(A.sun_path, Path.c_str(), sizeof A.sun_path - 1);

  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    // Only async-signal-safe calls: the parent has threads.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    const int Fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) ::_exit(11);
    ::send(Fd, Packet.data(), Packet.size(), MSG_NOSIGNAL);
    pollfd P{Fd, POLLIN, 0};
    char Buf[64];
    const bool Answered = ::poll(&P, 1, 5000) > 0 && ::recv(Fd, Buf, sizeof Buf, 0) > 0;
    ::_exit(Answered ? 1 : 0);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ::chmod(Run.c_str(), 0700);
  ::chmod(Root.c_str(), RootSt.st_mode & 07777);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "10: setuid failed, 11: connect failed, 1: answered";
  EXPECT_TRUE(Log.Has("refused a client of user 65534"));
  EXPECT_EQ(E.Requests.load(), 0);
}

// Many clients at once: each gets its own answer (one request and one answer per
// connection), and stopping the server while clients send ends cleanly.
TEST(OSPipe, ManyClientsAtOnceGetTheirOwnAnswers) {
  TEchoServer E(u"BUSY_PIPE");
  ASSERT_TRUE(E.Server.Start());
  std::atomic<int> Wrong{0}, Ok{0};
  std::vector<std::thread> Clients;
  for (int T = 0; T < 8; ++T)
    Clients.emplace_back([&, T] {
      for (int I = 0; I < 40; ++I) {
        TOSPipeRecord Q, A;
        Q.SetInt64(u"N", T * 1000 + I);
        if (!OSPipeSend(u"BUSY_PIPE", Q, A))
          ++Wrong;
        else if (A.Int64(u"N") != T * 1000 + I)
          ++Wrong;
        else
          ++Ok;
      }
    });
  for (std::thread& C : Clients) C.join();
  EXPECT_EQ(Wrong.load(), 0);
  EXPECT_EQ(Ok.load(), 320);

  // Stop while clients keep sending: those after the stop get no answer, none hangs.
  std::atomic<bool> Done{false};
  std::vector<std::thread> Late;
  for (int T = 0; T < 4; ++T)
    Late.emplace_back([&] {
      while (!Done) {
        TOSPipeRecord Q, A;
        OSPipeSend(u"BUSY_PIPE", Q, A, 20, 2000);
      }
    });
  std::this_thread::sleep_for(20ms);
  E.Server.Stop();
  Done = true;
  for (std::thread& C : Late) C.join();
  EXPECT_FALSE(OSPipeServerPresent(u"BUSY_PIPE"));
}

}  // namespace
