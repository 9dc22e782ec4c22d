// PulseAudio playback: one connection to the sound server (a threaded main loop and a context)
// and one playback stream that a single writer thread fills chunk by chunk.
//
// The writer waits for room (WaitWritable), borrows the stream's own write memory (BeginWrite)
// and hands it back (Write or CancelWrite). Between BeginWrite and the end of the write the
// main loop stays locked, so that a server that goes away meanwhile cannot free the memory
// under the writer; a fill must therefore be short. Other threads may set the volume, flush
// and wake a waiting writer at any time.
//
// A connection or stream that failed or ended (the server was restarted or killed) is Lost;
// the owner closes it and connects again. No server is ever started by this class.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_operation;

enum class TPulseSampleFormat : uint8_t { U8, S16, S32, Float32 };

struct TPulseStreamSpec {
  TPulseSampleFormat Format = TPulseSampleFormat::S16;
  uint32_t Rate = 0;
  uint32_t Channels = 0;
  // Bytes of one chunk: the stream asks for 2 chunks of target length, 1 of minimum request
  // and pre-buffer, 8 of maximum length.
  uint32_t ChunkBytes = 0;
};

class TPulsePlayback {
 public:
  enum TWaitResult : uint8_t { pwWritable, pwInterrupted, pwLost };

  TPulsePlayback() = default;
  ~TPulsePlayback();
  TPulsePlayback(const TPulsePlayback&) = delete;
  TPulsePlayback& operator=(const TPulsePlayback&) = delete;

  // Connects to the default server (PULSE_SERVER or the client configuration) without
  // spawning one; false when none answers. A previous connection is closed first; the main
  // loop is made by the first call and kept until destruction. Interrupted ends the wait for
  // the server's answer as it ends WaitWritable's (a server that accepts and never answers).
  bool Connect(const char* AppName, const std::function<bool()>& Interrupted = nullptr);
  // Creates the playback stream (default sink, WAVEFORMATEX channel order) at the volume set
  // last; an older stream is dropped. False without a connection, when the server refuses or
  // when Interrupted ends the wait.
  bool CreateStream(const TPulseStreamSpec& Spec, const std::function<bool()>& Interrupted = nullptr);
  // Drops the stream and the connection (the main loop stays).
  void Close();

  bool Connected() const;
  bool HasStream() const;
  // The connection or the stream failed or ended.
  bool Lost() const;

  // Waits until a chunk may be written. Interrupted is asked under the loop's lock before
  // every wait; a thread that makes it true calls Wake afterwards, so no wake-up is lost.
  TWaitResult WaitWritable(const std::function<bool()>& Interrupted);
  // Makes a waiting WaitWritable ask Interrupted again.
  void Wake();

  // Borrows up to Bytes of the stream's write memory; on true the loop stays locked until
  // Write or CancelWrite. Len may be shorter than asked.
  bool BeginWrite(size_t Bytes, void*& Data, size_t& Len);
  // Writes Len bytes (the memory of BeginWrite or any other) and ends a BeginWrite.
  bool Write(const void* Data, size_t Len);
  // Ends a BeginWrite without writing.
  void CancelWrite();

  // The stream's own volume in hundredths of a decibel, -10000 muting it; applies to what the
  // server holds already and is kept for streams made later. Neither this nor Flush waits for
  // the server's answer (a server that hangs must not hang a pause): the server takes requests
  // and samples of one connection in the order they were sent.
  void SetVolume(int32_t HundredthsOfDB);
  int32_t Volume() const noexcept { return FVolume.load(); }
  // Drops what the server holds of the stream.
  void Flush();
  // The server has passed on to the sink all that was written (it asks for a whole target
  // length again); also true without a stream, or with one lost.
  bool PlayedOut() const;
  // Starts what the server holds even when it is less than the pre-buffer the stream waits for
  // (a play's last writes, or writes after the stream ran dry), without waiting for the answer.
  // Once the stream runs dry again the server waits for its pre-buffer as before.
  void PlayHeld();
  // Times the server ran out of the stream's samples while playing it (the sink went on with
  // silence), since the stream was made. A writer that stops at a play's end counts one too.
  uint32_t Underflows() const noexcept { return FUnderflows.load(); }

 private:
  static void ContextStateCb(pa_context* C, void* User);
  static void StreamStateCb(pa_stream* S, void* User);
  static void StreamRequestCb(pa_stream* S, size_t Bytes, void* User);
  static void StreamUnderflowCb(pa_stream* S, void* User);
  // Lets go of a request's operation without waiting for the answer.
  static void Send(pa_operation* Op);
  void DropStreamLocked();
  void DropLocked();
  void ApplyVolumeLocked();
  bool LostLocked() const;

  // FLoop is set by the first Connect (before other threads use the object) and kept; its
  // lock guards FContext, FStream and FSpec, and its own thread runs the callbacks.
  pa_threaded_mainloop* FLoop = nullptr;
  pa_context* FContext = nullptr;
  pa_stream* FStream = nullptr;
  TPulseStreamSpec FSpec;
  // Set by the writer between BeginWrite and the end of the write (the writer's own field).
  bool FWriteLocked = false;
  std::atomic<int32_t> FVolume{0};
  std::atomic<uint32_t> FUnderflows{0};
};

// PulseAudio recording: a connection of its own and one record stream (a source such as the
// default sink's monitor, "@DEFAULT_MONITOR@") that one reader thread polls without waiting.
// A connection or stream that failed or ended is Lost; no server is ever started.
class TPulseRecord {
 public:
  TPulseRecord() = default;
  ~TPulseRecord();
  TPulseRecord(const TPulseRecord&) = delete;
  TPulseRecord& operator=(const TPulseRecord&) = delete;

  // Connects to the default server and records Source (nullptr: the default source) in the
  // format asked, the server delivering fragments of Spec.ChunkBytes. False when no server
  // answers or it refuses the stream; an earlier stream is closed first.
  bool Open(const char* AppName, const char* Source, const TPulseStreamSpec& Spec);
  void Close();
  bool Lost() const;
  // The format the server granted, with its fragment size in ChunkBytes.
  TPulseStreamSpec Granted() const;

  // Copies up to MaxBytes of what was recorded into Dest without waiting: the byte count, 0
  // when nothing is there, -1 when the stream is lost. A gap in the recording reads as zeros.
  int64_t Read(void* Dest, size_t MaxBytes);

 private:
  static void StateCb(void* User);
  void DropLocked();

  // FLoop is made by the first Open and kept; its lock guards the fields below.
  pa_threaded_mainloop* FLoop = nullptr;
  pa_context* FContext = nullptr;
  pa_stream* FStream = nullptr;
  TPulseStreamSpec FGranted;
  // Recorded bytes not read yet (the reader's own, under the loop's lock).
  std::vector<uint8_t> FPending;
  size_t FPendingPos = 0;
};
