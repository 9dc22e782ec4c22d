// The program's memory and file streams: loads, saves and opens that try again when the
// file is busy for a moment (another process writing or locking it), an outside buffer read
// in place, and byte and text views of a stream's content.
//
// The retry rule of LoadFromFileRetry, SaveToFileRetry and TkvFileStream::CreateRetry: up to
// 5 attempts; any exception of an attempt is swallowed and followed by a random pause of 10
// to 99 ms (ClockRandomPause, so a test clock takes the pauses), the fifth failure included.
// Failure is reported only by the result (false, or a stream without a file); the last
// error's text is not kept.
//
// Tests make attempts fail through the attempt hook: it is called before every attempt, and
// an exception it raises fails that attempt as the file system would.
#pragma once

#include <functional>
#include <memory>

#include "System.Classes.h"

// A memory stream of the program's own class over the run-time library's: SetPointer
// lends it an outside buffer that it reads in place and never frees (TMemoryStream).
class TkvMemoryStream : public TMemoryStream {
 public:
  TkvMemoryStream() = default;

  // False at once when FileName is no existing file; otherwise LoadFromFile with the
  // retry rule.
  bool LoadFromFileRetry(const String& FileName);
  // The whole content (whatever the position) replaces the file FileName, with the retry
  // rule; each attempt writes a temporary file beside it and renames it over the target,
  // so a failed attempt leaves the old file as it was.
  bool SaveToFileRetry(const String& FileName);
  // Appends AString in UTF-7 at the position (WriteBuffer: a lent buffer that is too short
  // raises "Stream write error").
  void WriteString(const String& AString);
  // Size() bytes read from the position, which advances; bytes past the end stay zero.
  TBytes Bytes();
  // Bytes() decoded as UTF-7.
  String DataString();
  void SetDataString(const String& Value) { WriteString(Value); }
  // Bytes() as an 8-bit string.
  RawByteString ByteString();
};

// A file stream whose opening follows the retry rule.
class TkvFileStream : public TFileStream {
 public:
  // Opens or creates the file as TFileStream does for Mode and Rights (0: the run time's
  // default, 0666 less the umask). When every attempt failed, the stream has no file and its
  // reads and writes fail ("Stream read error", "Stream write error").
  static std::unique_ptr<TkvFileStream> CreateRetry(const String& AFileName, uint16_t Mode, uint32_t Rights = 0);
  bool HasFile() const { return FHandle != INVALID_HANDLE_VALUE; }

 private:
  TkvFileStream() = default;
};

// Tests only: called before each attempt of the retry rule (null removes it); an exception
// fails the attempt. Called on the thread that retries.
using TkvStreamAttemptHook = std::function<void()>;
void SetStreamAttemptHookForTesting(TkvStreamAttemptHook Hook);
