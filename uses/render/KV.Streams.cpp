#include "KV.Streams.h"

#include <exception>
#include <mutex>
#include <string_view>

#include "OS.AtomicFile.h"
#include "System.Clock.h"

namespace {

constexpr int MaxAttempts = 5;
constexpr uint32_t PauseLowMs = 10;
constexpr uint32_t PauseHighMs = 99;

std::mutex GHookLock;
TkvStreamAttemptHook GAttemptHook;  // guarded by GHookLock

void RunAttemptHook() {
  TkvStreamAttemptHook Hook;
  {
    std::lock_guard<std::mutex> G(GHookLock);
    Hook = GAttemptHook;
  }
  if (Hook) Hook();
}

// True on the first attempt that returns; false after MaxAttempts that raised.
template <class F>
bool Retry(F&& Attempt) {
  for (int I = 0; I < MaxAttempts; ++I) {
    try {
      RunAttemptHook();
      Attempt();
      return true;
    } catch (const std::exception&) {
      // The file may be held for a moment by another process (a virus scanner, the helper):
      // try again after a pause; the caller learns of a lasting failure from the false result.
    }
    ClockRandomPause(PauseLowMs, PauseHighMs);
  }
  return false;
}

}  // namespace

void SetStreamAttemptHookForTesting(TkvStreamAttemptHook Hook) {
  std::lock_guard<std::mutex> G(GHookLock);
  GAttemptHook = std::move(Hook);
}

bool TkvMemoryStream::LoadFromFileRetry(const String& FileName) {
  if (!FileExists(FileName)) return false;
  return Retry([&] { LoadFromFile(FileName); });
}

bool TkvMemoryStream::SaveToFileRetry(const String& FileName) {
  return Retry([&] {
    std::string_view Content(static_cast<const char*>(FMemory), static_cast<size_t>(FSize));
    OSWriteFileAtomic(FileName, Content);
  });
}

void TkvMemoryStream::WriteString(const String& AString) {
  TBytes B = TEncoding::UTF7()->GetBytes(AString);
  if (!B.empty()) WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
}

TBytes TkvMemoryStream::Bytes() {
  TBytes B(static_cast<size_t>(Size()));
  if (!B.empty()) Read(B.data(), static_cast<int64_t>(B.size()));
  return B;
}

String TkvMemoryStream::DataString() { return TEncoding::UTF7()->GetString(Bytes()); }

RawByteString TkvMemoryStream::ByteString() {
  TBytes B = Bytes();
  return RawByteString(B.begin(), B.end());
}

std::unique_ptr<TkvFileStream> TkvFileStream::CreateRetry(const String& AFileName, uint16_t Mode, uint32_t Rights) {
  std::unique_ptr<TkvFileStream> S(new TkvFileStream());
  if (Rights == 0) Rights = 0666;
  Retry([&] { S->Open(AFileName, Mode, Rights); });
  return S;
}
