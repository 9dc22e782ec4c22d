/*
 * Accepts loopback connections on a background thread and answers each request with a Reply built
 * by the handler registered for its path. A test registers handlers with On, points its client at
 * Url, and afterwards reads what arrived through Seen or Requests. The worker goes from Run
 * through Serve, which parses the request, records it, looks up the handler and sends the result.
 * The route table and the request log are shared between test and worker under one mutex. A stop
 * pipe, polled next to the sockets, lets the destructor interrupt waits for a connection or for
 * client data.
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 with scripted replies for the download tests.

#include "System.SysUtils.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lmrtest {

// A small HTTP/1.1 server on 127.0.0.1 with scripted replies, one connection at a time, each
// closed after its reply.
// ---------------------------------------------------------------------------

struct Request {
  std::string Method;
  std::string Path;
  // When a name is repeated, the last value replaces the earlier ones.
  std::map<std::string, std::string> Headers;  // lower-case names
  std::string Body;
};

struct Reply {
  int Status = 200;
  std::string Reason = "OK";
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  bool SendLength = true;                // false: the end of the body is the end of the connection
  size_t HoldAfter = std::string::npos;  // send this much of the body, then wait for the client to go
  bool CloseUnanswered = false;          // read the request, then close without a reply
};

class TestHttpServer {
 public:
  using Handler = std::function<Reply(const Request&)>;

  TestHttpServer() {
    FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the kernel pick a free port, so servers running side by side don't collide;
    // getsockname reads the choice back below.
    A.sin_port = 0;
    const int One = 1;
    setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
    if (bind(FListen, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 || listen(FListen, 16) != 0) std::abort();
    socklen_t Len = sizeof A;
    getsockname(FListen, reinterpret_cast<sockaddr*>(&A), &Len);
    FPort = ntohs(A.sin_port);
    if (pipe2(FStop, O_CLOEXEC) != 0) std::abort();
    // Started last, because Run uses the listening socket and the stop pipe without a lock.
    FThread = std::thread([this] { Run(); });
  }
  // The stop byte is never read, so the pipe stays readable: a wait inside Serve ends first, then
  // Run's poll sees it too. The descriptors are closed after the join because the worker still
  // uses them until then.
  ~TestHttpServer() {
    (void)!write(FStop[1], "x", 1);
    FThread.join();
    close(FListen);
    close(FStop[0]);
    close(FStop[1]);
  }

  String Url(const std::string& Path) const { return UTF8ToUTF16("http://127.0.0.1:" + std::to_string(FPort) + Path); }
  // The match is exact, any query string included. A second call for a path replaces its handler,
  // also while the server runs.
  void On(const std::string& Path, Handler H) {
    std::lock_guard<std::mutex> G(FLock);
    FRoutes[Path] = std::move(H);
  }
  // "HEAD /a", "GET /a", ... in arrival order.
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> G(FLock);
    std::vector<std::string> R;
    for (const auto& Q : FRequests) R.push_back(Q.Method + " " + Q.Path);
    return R;
  }
  std::vector<Request> Requests() {
    std::lock_guard<std::mutex> G(FLock);
    return FRequests;
  }

 private:
  void Run() {
    while (true) {
      pollfd P[2] = {{FListen, POLLIN, 0}, {FStop[0], POLLIN, 0}};
      if (poll(P, 2, -1) < 0) continue;
      if (P[1].revents) return;
      const int C = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (C < 0) continue;
      Serve(C);
      close(C);
    }
  }

  // Reads until the end of the headers (and a body of Content-Length); false when the client
  // went away or the stop pipe fired.
  bool ReadRequest(int C, Request& Q) {
    std::string Buf;
    char Tmp[4096];
    size_t End;
    // The whole buffer is searched after each read, so a blank line split between two reads is
    // still found.
    while ((End = Buf.find("\r\n\r\n")) == std::string::npos) {
      if (!WaitReadable(C, 5000)) return false;
      const ssize_t N = recv(C, Tmp, sizeof Tmp, 0);
      if (N <= 0) return false;
      Buf.append(Tmp, static_cast<size_t>(N));
    }
    const std::string Head = Buf.substr(0, End);
    size_t LineEnd = Head.find("\r\n");
    const std::string First = Head.substr(0, LineEnd);
    // For "GET /a HTTP/1.1", S1 is 3 and S2 is 6, so the path is the 2 characters from index 4.
    const size_t S1 = First.find(' '), S2 = First.find(' ', S1 + 1);
    Q.Method = First.substr(0, S1);
    Q.Path = First.substr(S1 + 1, S2 - S1 - 1);
    // LineEnd stands on the line break before the next header; after the last header Next is npos,
    // which ends the loop.
    while (LineEnd != std::string::npos && LineEnd < Head.size()) {
      const size_t Next = Head.find("\r\n", LineEnd + 2);
      const std::string Line =
          Head.substr(LineEnd + 2, Next == std::string::npos ? std::string::npos : Next - LineEnd - 2);
      const size_t Colon = Line.find(':');
      if (Colon != std::string::npos) {
        std::string Name = Line.substr(0, Colon);
        for (auto& Ch : Name) Ch = static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
        size_t V = Colon + 1;
        while (V < Line.size() && Line[V] == ' ') ++V;
        Q.Headers[Name] = Line.substr(V);
      }
      LineEnd = Next;
    }
    // The reads above may already have taken in part of the body. Without a Content-Length nothing
    // more is awaited.
    Q.Body = Buf.substr(End + 4);
    const size_t Want = Q.Headers.count("content-length") ? std::stoul(Q.Headers["content-length"]) : 0;
    while (Q.Body.size() < Want) {
      if (!WaitReadable(C, 5000)) return false;
      const ssize_t N = recv(C, Tmp, sizeof Tmp, 0);
      if (N <= 0) return false;
      Q.Body.append(Tmp, static_cast<size_t>(N));
    }
    return true;
  }

  // False on a timeout, a poll error or a stop. A hang-up counts as readable, and the recv that
  // follows then reports the end. The limit applies to each wait, not to the whole request.
  bool WaitReadable(int C, int Ms) {
    pollfd P[2] = {{C, POLLIN, 0}, {FStop[0], POLLIN, 0}};
    return poll(P, 2, Ms) > 0 && !P[1].revents;
  }

  static void SendAll(int C, const std::string& S) {
    size_t Done = 0;
    while (Done < S.size()) {
      // MSG_NOSIGNAL turns a write to a departed client into an error return instead of a SIGPIPE
      // that would end the test process.
      const ssize_t N = send(C, S.data() + Done, S.size() - Done, MSG_NOSIGNAL);
      if (N <= 0) return;
      Done += static_cast<size_t>(N);
    }
  }

  void Serve(int C) {
    Request Q;
    if (!ReadRequest(C, Q)) return;
    Handler H;
    {
      std::lock_guard<std::mutex> G(FLock);
      FRequests.push_back(Q);
      auto It = FRoutes.find(Q.Path);
      // The handler is copied out and called after the lock is released, so it may itself call On
      // or Seen without deadlocking.
      if (It != FRoutes.end()) H = It->second;
    }
    Reply R = H ? H(Q) : Reply{404, "Not Found", {}, "missing", true, std::string::npos, false};
    if (R.CloseUnanswered) return;
    std::string Out = "HTTP/1.1 " + std::to_string(R.Status) + " " + R.Reason + "\r\n";
    for (const auto& Hd : R.Headers) Out += Hd.first + ": " + Hd.second + "\r\n";
    // HEAD and 304 replies also announce the body's size, though the body is not sent.
    if (R.SendLength) Out += "Content-Length: " + std::to_string(R.Body.size()) + "\r\n";
    Out += "Connection: close\r\n\r\n";
    if (Q.Method != "HEAD" && R.Status != 304) {
      if (R.HoldAfter == std::string::npos) {
        Out += R.Body;
      } else {
        // The announced length is still that of the full body: with 100 bytes and HoldAfter 40,
        // the client is told 100 and receives 40.
        Out += R.Body.substr(0, R.HoldAfter);
        SendAll(C, Out);
        // Wait (bounded) until the client hangs up.
        char Tmp[256];
        while (WaitReadable(C, 10000) && recv(C, Tmp, sizeof Tmp, 0) > 0) {
        }
        return;
      }
    }
    SendAll(C, Out);
    // Closing just the sending side marks the end of the body, which a reply without a length
    // depends on, while the client's own close can still be awaited.
    shutdown(C, SHUT_WR);
    // Let the client read everything before the close.
    char Tmp[256];
    while (WaitReadable(C, 2000) && recv(C, Tmp, sizeof Tmp, 0) > 0) {
    }
  }

  int FListen = -1;
  int FStop[2] = {-1, -1};
  uint16_t FPort = 0;
  std::thread FThread;
  std::mutex FLock;
  std::map<std::string, Handler> FRoutes;
  std::vector<Request> FRequests;
};

inline Reply Ok(std::string Body, std::vector<std::pair<std::string, std::string>> Headers = {}) {
  Reply R;
  R.Body = std::move(Body);
  R.Headers = std::move(Headers);
  return R;
}

}  // namespace lmrtest
