// A type-2 request to the main program's pipe, answered by the helper connection's server,
// beside the same bytes exchanged over a raw SOCK_SEQPACKET socket with a server that answers
// on its accept thread; the pipe should stay within 1.5 x of the raw exchange and under 1 ms.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "LM.HelperConnection.h"
#include "OS.Fd.h"
#include "OS.Pipe.h"

namespace {

TOSPipeRecord Request() {
  TOSPipeRecord Q;
  Q.SetInteger(u"RequestType", 2);
  Q.SetInteger(u"MessageID", 3);
  Q.SetInteger(u"MessageValue", 50);
  return Q;
}

sockaddr_un Address(const std::string& Path) {
  sockaddr_un A{};
  A.sun_family = AF_UNIX;
  std::strncpy(A.sun_path, Path.c_str(), sizeof A.sun_path - 1);
  return A;
}

void BM_HelperConnectionRequest(benchmark::State& State) {
  TkvHelperConnection Connection;
  if (!Connection.Serving()) {
    State.SkipWithError("the pipe could not be served");
    return;
  }
  const TOSPipeRecord Q = Request();
  for (auto _ : State) {
    TOSPipeRecord A;
    if (!OSPipeSend(cMainPipeName, Q, A) || A.Integer(u"Result") != 1) State.SkipWithError("no answer");
  }
}

void BM_RawSeqPacketExchange(benchmark::State& State) {
  const std::string Path = UTF16ToUTF8(OSPipeSocketPath(u"RAW_BENCH_PIPE"));
  ::unlink(Path.c_str());
  const sockaddr_un A = Address(Path);
  TOSFd L(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  ::bind(L.Get(), reinterpret_cast<const sockaddr*>(&A), sizeof A);
  ::listen(L.Get(), 64);
  TOSPipeRecord Answer;
  Answer.SetInteger(u"Result", 1);
  const std::string In = Request().Encode(), Out = Answer.Encode();
  std::atomic<bool> Stop{false};
  std::thread Server([&] {
    char Buf[65536];
    while (!Stop) {
      TOSFd C(::accept4(L.Get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!C) continue;
      if (::recv(C.Get(), Buf, sizeof Buf, 0) > 0) ::send(C.Get(), Out.data(), Out.size(), MSG_NOSIGNAL);
    }
  });
  char Buf[65536];
  for (auto _ : State) {
    TOSFd C(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    ::connect(C.Get(), reinterpret_cast<const sockaddr*>(&A), sizeof A);
    ::send(C.Get(), In.data(), In.size(), MSG_NOSIGNAL);
    pollfd P{C.Get(), POLLIN, 0};
    ::poll(&P, 1, 5000);
    benchmark::DoNotOptimize(::recv(C.Get(), Buf, sizeof Buf, 0));
  }
  Stop = true;
  // One more connection wakes the accept.
  TOSFd C(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  ::connect(C.Get(), reinterpret_cast<const sockaddr*>(&A), sizeof A);
  C.Reset();
  Server.join();
  ::unlink(Path.c_str());
}

}  // namespace

BENCHMARK(BM_HelperConnectionRequest)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_RawSeqPacketExchange)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK_MAIN();
