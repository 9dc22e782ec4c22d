// The helper program as the main program's tests see it: it holds the helper's mutex, serves
// "LMR_HELPER_PIPE_8" and appends a line for each request to "<LUMORASCENE_ROOT>/helper-record.txt":
//   started <pid> <arguments>      when it starts (or "second <pid>" when a helper runs already,
//                                  and it ends at once, as the real one does)
//   1 <profile> <rec type> <row id>   a data change
//   2 <message id> <message value>    a numbered message; message 2 makes it exit
//   dropped <n>                    request n (counted from 1) got no answer on purpose
//   ended <pid>                    when it ends after message 2, or
//   timed out <pid>                when it ends by itself
// "<root>/helper-config.txt", read for each request, may hold "drop <n> <n>..." (requests to
// leave unanswered) and "delay <ms>" (read at start: the pause between taking the mutex and
// serving). It ends by itself after 60 s.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "KV.Mutex.h"
#include "OS.Fd.h"
#include "OS.Pipe.h"

namespace {

std::string Root() {
  const char* R = std::getenv("LUMORASCENE_ROOT");
  return R ? std::string(R) + "/" : std::string("./");
}

void Record(const std::string& Line) {
  TOSFd F(::open((Root() + "helper-record.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  const std::string L = Line + "\n";
  OSWriteAll(F.Get(), L.data(), L.size());
}

// The config's "drop" numbers and "delay".
void ReadConfig(std::set<int>& Drop, int& DelayMs) {
  std::ifstream F(Root() + "helper-config.txt");
  std::string Line;
  while (std::getline(F, Line)) {
    std::istringstream S(Line);
    std::string Key;
    S >> Key;
    if (Key == "drop")
      for (int N; S >> N;) Drop.insert(N);
    else if (Key == "delay")
      S >> DelayMs;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string Pid = std::to_string(::getpid());
  Ref<TkvMutex> Mutex = TkvMutex::Create(u"LumorasceneHelperAppMutex8");
  if (!Mutex || Mutex->AlreadyExisted()) {
    Record("second " + Pid);
    return 0;
  }
  std::string Args;
  for (int I = 1; I < argc; ++I) Args += std::string(I > 1 ? " " : "") + argv[I];
  Record("started " + Pid + " " + Args);
  std::set<int> Drop;
  int DelayMs = 0;
  ReadConfig(Drop, DelayMs);
  if (DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs));

  std::atomic<bool> Exit{false};
  std::atomic<int> Count{0};
  TOSPipeServer Server(u"LMR_HELPER_PIPE_8", [&](const TOSPipeRecord& Q, TOSPipeRecord& A) {
    const int N = ++Count;
    std::set<int> DropNow;
    int Unused = 0;
    ReadConfig(DropNow, Unused);
    if (DropNow.count(N)) {
      Record("dropped " + std::to_string(N));
      return false;
    }
    switch (Q.Integer(u"RequestType")) {
      case 1:
        Record("1 " + UTF16ToUTF8(Q.Str(u"ProfileName")) + " " + std::to_string(Q.Integer(u"RecType")) + " " +
               std::to_string(Q.Int64(u"RowID")));
        break;
      case 2:
        Record("2 " + std::to_string(Q.Integer(u"MessageID")) + " " + std::to_string(Q.Integer(u"MessageValue")));
        if (Q.Integer(u"MessageID") == 2) Exit = true;
        break;
      default: Record("other " + std::to_string(Q.Integer(u"RequestType"))); break;
    }
    A.SetInteger(u"Result", 1);
    return true;
  });
  if (!Server.Start()) return 2;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!Exit && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Server.Stop();  // the exit request's answer is sent before this returns
  Record((Exit ? "ended " : "timed out ") + Pid);
  return 0;
}
