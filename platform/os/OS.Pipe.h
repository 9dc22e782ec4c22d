// Request pipes between the programs of one user: a server by name listens on the socket
// "<runtime folder>/<name>.sock" (SOCK_SEQPACKET, mode 0600) and answers each request that
// a client sends it with one record. The server's small pool of threads takes turns at
// accepting: the thread that accepts a connection serves it, so a request is never handed
// from thread to thread, and up to that many requests are served at once. One request and one answer per connection;
// both ends accept only a peer of their own user id (SO_PEERCRED).
//
// A record holds named values, each a 32-bit integer, a 64-bit integer or a text. On the
// wire it is one packet, every number little-endian, field by field:
//   version (1 byte, 1), count (2 bytes), then per value: the name's length (2 bytes), the
//   name (UTF-8, not empty), the type (1 byte: 1 int32, 2 int64, 3 text) and the value
//   (4 or 8 bytes; a text: its length in 4 bytes, then UTF-8).
// A record is at most MaxSize bytes; a text that would not fit is cut at a code point. A
// packet that is short, too long, of another version, of an unknown type, with a length past
// its end, with bad UTF-8 or a name twice is refused and logged; nothing is read past it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "OS.Fd.h"
#include "System.h"

class TOSPipeRecord {
 public:
  static constexpr uint8_t Version = 1;
  static constexpr size_t MaxSize = 64 * 1024;
  enum TValueType : uint8_t { vtInteger = 1, vtInt64 = 2, vtString = 3 };

  // Each replaces a value of the same name.
  void SetInteger(const String& Name, int32_t Value);
  void SetInt64(const String& Name, int64_t Value);
  void SetString(const String& Name, const String& Value);

  int32_t Count() const { return static_cast<int32_t>(FFields.size()); }
  bool Has(const String& Name) const { return Find(Name) != nullptr; }
  // True when the record holds Name with that type.
  bool Has(const String& Name, TValueType Type) const;
  // The value, or Default when the record holds no such name of that type (an int32 reads
  // as an int64 too).
  int32_t Integer(const String& Name, int32_t Default = 0) const;
  int64_t Int64(const String& Name, int64_t Default = 0) const;
  String Str(const String& Name, const String& Default = String()) const;

  // The packet. Texts are cut (the longest first, at a code point) until it fits MaxSize;
  // empty when even the names and numbers do not fit.
  std::string Encode() const;
  // Replaces the record with the packet's values; false (the record empty, Why telling
  // what was wrong) for a packet that is not well-formed.
  bool Decode(std::string_view Packet, String* Why = nullptr);

 private:
  struct TField {
    std::string Name;  // UTF-8
    TValueType Type;
    int64_t Number;
    std::string Text;  // UTF-8
  };
  const TField* Find(const String& Name) const;
  TField& Put(const String& Name, TValueType Type);

  std::vector<TField> FFields;
};

// Where refused requests and failures of the pipes are written (the default: stderr). Any
// thread. Returns the sink it replaces.
using TOSPipeLogSink = std::function<void(const String& Line)>;
TOSPipeLogSink OSSetPipeLogSink(TOSPipeLogSink Sink);
// Writes Line to the sink.
void OSPipeLog(const String& Line);

// "<runtime folder>/<Name>.sock"; empty when there is no runtime folder.
String OSPipeSocketPath(const String& Name);

// Runs on a thread of the server's pool for each well-formed request: fills Answer and returns true, or
// returns false to refuse the request (it gets no answer; the event logs why). An
// exception leaving it is logged and the request gets no answer.
using TOSPipeRequestEvent = std::function<bool(const TOSPipeRecord& Request, TOSPipeRecord& Answer)>;

class TOSPipeServer {
 public:
  // Time a connected client has to send its request.
  static constexpr uint32_t RequestTimeoutMs = 5000;

  // Workers: the threads of the pool (at least 1).
  TOSPipeServer(const String& Name, TOSPipeRequestEvent OnRequest, int32_t Workers = 4);
  // Stop.
  ~TOSPipeServer();
  TOSPipeServer(const TOSPipeServer&) = delete;
  TOSPipeServer& operator=(const TOSPipeServer&) = delete;

  // Binds the socket and starts accepting. A socket file that no server answers on is
  // replaced; false (errno set, the failure logged) when another server answers there or
  // the socket cannot be made. True when already started.
  bool Start();
  // Stops accepting, waits for the requests in progress (a request still being read is
  // dropped) and removes the socket file when it is still this server's.
  void Stop();
  bool Active() const { return FActive; }
  const String& Name() const { return FName; }

 private:
  // One thread of the pool: accepts and serves until Stop.
  void AcceptLoop();
  void Serve(TOSFd Conn);

  String FName;
  TOSPipeRequestEvent FOnRequest;
  int32_t FWorkers;
  std::string FPath;  // the socket file
  ino_t FInode = 0;   // its inode once bound
  bool FActive = false;
  TOSFd FListen;
  TOSFd FStopEvent;  // readable once Stop began
  std::vector<std::thread> FThreads;
};

// Sends Request to the server Name and waits for its answer: connecting is retried until
// ConnectTimeoutMs has passed (a missing or refusing socket fails at once), the answer is
// awaited AnswerTimeoutMs. True only when a well-formed answer came from a peer of this
// user; Answer then holds it.
bool OSPipeSend(const String& Name, const TOSPipeRecord& Request, TOSPipeRecord& Answer,
                uint32_t ConnectTimeoutMs = 2500, uint32_t AnswerTimeoutMs = 5000);

// True when a server of this user accepts connections on Name now (one try, no request).
bool OSPipeServerPresent(const String& Name);
