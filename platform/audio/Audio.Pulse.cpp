/*
 * Plays and records through PulseAudio, each class running its own threaded main loop whose lock
 * guards the context and stream. Callbacks on the loop's thread mostly just signal; the waiting
 * caller then reads the state again and decides. For playback the order is Connect, CreateStream,
 * then rounds of WaitWritable, BeginWrite and Write, with the lock held across the last two.
 * Recording opens context and stream in one call and is then polled. Methods ending in Locked
 * expect the caller to hold the lock.
 */
#include "Audio.Pulse.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>

#include "System.Thread.h"

namespace {

// The formats are named as little endian, whatever the host. A value outside the enum gives
// PA_SAMPLE_INVALID, which pa_sample_spec_valid then refuses.
pa_sample_format_t ToPulse(TPulseSampleFormat F) {
  switch (F) {
    case TPulseSampleFormat::U8: return PA_SAMPLE_U8;
    case TPulseSampleFormat::S16: return PA_SAMPLE_S16LE;
    case TPulseSampleFormat::S32: return PA_SAMPLE_S32LE;
    case TPulseSampleFormat::Float32: return PA_SAMPLE_FLOAT32LE;
  }
  return PA_SAMPLE_INVALID;
}

// Both states are final: such a context or stream can only be dropped and made anew.
bool Gone(pa_context_state_t S) { return S == PA_CONTEXT_FAILED || S == PA_CONTEXT_TERMINATED; }
bool Gone(pa_stream_state_t S) { return S == PA_STREAM_FAILED || S == PA_STREAM_TERMINATED; }

// Holds the loop's lock for a scope.
class TLoopLock {
 public:
  // The loop's lock is recursive, so this scope may nest inside the hold that BeginWrite left open
  // on the same thread.
  explicit TLoopLock(pa_threaded_mainloop* L) : FLoop(L) { pa_threaded_mainloop_lock(FLoop); }
  ~TLoopLock() { pa_threaded_mainloop_unlock(FLoop); }
  TLoopLock(const TLoopLock&) = delete;
  TLoopLock& operator=(const TLoopLock&) = delete;

 private:
  pa_threaded_mainloop* FLoop;
};

}  // namespace

TPulsePlayback::~TPulsePlayback() {
  // Close ends an open write and drops the stream while the loop still runs. The lock must be free
  // before the stop below, which joins the loop's thread.
  Close();
  if (!FLoop) return;
  pa_threaded_mainloop_stop(FLoop);
  pa_threaded_mainloop_free(FLoop);
}

// Runs on the loop's thread with the lock held. It wakes the waits in Connect, CreateStream and
// WaitWritable, which look at the state themselves.
void TPulsePlayback::ContextStateCb(pa_context*, void* User) {
  pa_threaded_mainloop_signal(static_cast<TPulsePlayback*>(User)->FLoop, 0);
}
void TPulsePlayback::StreamStateCb(pa_stream*, void* User) {
  pa_threaded_mainloop_signal(static_cast<TPulsePlayback*>(User)->FLoop, 0);
}
void TPulsePlayback::StreamRequestCb(pa_stream*, size_t, void* User) {
  pa_threaded_mainloop_signal(static_cast<TPulsePlayback*>(User)->FLoop, 0);
}
// Only counts and does not signal, so a waiting writer sleeps on; the counter is atomic because
// Underflows reads it without the lock.
void TPulsePlayback::StreamUnderflowCb(pa_stream*, void* User) {
  static_cast<TPulsePlayback*>(User)->FUnderflows.fetch_add(1);
}

bool TPulsePlayback::Connect(const char* AppName, const std::function<bool()>& Interrupted) {
  // One loop for the object's life: other threads may lock it (volume, flush, wake) while the
  // writer connects again.
  if (!FLoop) {
    FLoop = pa_threaded_mainloop_new();
    if (!FLoop) return false;
    if (pa_threaded_mainloop_start(FLoop) < 0) {
      pa_threaded_mainloop_free(FLoop);
      // Back to null, so that the next Connect tries again and the other methods still see that
      // there is no loop.
      FLoop = nullptr;
      return false;
    }
    // The loop's thread hands the server's requests for more to the writer: at the default
    // priority a busy machine held them back for up to 90 ms, past all the server holds, and the
    // sink ran dry. It gets the writer's priority (best effort, as the writer's own).
    TLoopLock Lock(FLoop);
    // Runs the lambda on the loop's own thread, so CurrentThread there is that thread and not the
    // caller. The loop is already running, hence the lock around the call.
    pa_mainloop_api_once(
        pa_threaded_mainloop_get_api(FLoop),
        [](pa_mainloop_api*, void*) {
          if (TThread* T = TThread::CurrentThread()) T->SetPriority(tpTimeCritical);
        },
        nullptr);
  }
  // A hold left by BeginWrite would add a second lock level, and the wait below could then not let
  // the loop's thread in.
  if (FWriteLocked) CancelWrite();
  TLoopLock Lock(FLoop);
  DropLocked();
  FContext = pa_context_new(pa_threaded_mainloop_get_api(FLoop), AppName);
  if (!FContext) return false;
  pa_context_set_state_callback(FContext, &ContextStateCb, this);
  if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    // The state is read under the lock before each wait, and the wait gives up the lock only while
    // it sleeps, so a change right after the connect call is not missed.
    for (;;) {
      const pa_context_state_t S = pa_context_get_state(FContext);
      if (S == PA_CONTEXT_READY) return true;
      if (Gone(S) || (Interrupted && Interrupted())) break;
      pa_threaded_mainloop_wait(FLoop);
    }
  }
  DropLocked();
  return false;
}

// Callbacks are removed first, because disconnecting changes the state and would call back into
// this object. A stream that has already ended is not disconnected again, but its reference is
// still released.
void TPulsePlayback::DropStreamLocked() {
  if (!FStream) return;
  pa_stream_set_state_callback(FStream, nullptr, nullptr);
  pa_stream_set_write_callback(FStream, nullptr, nullptr);
  pa_stream_set_underflow_callback(FStream, nullptr, nullptr);
  if (!Gone(pa_stream_get_state(FStream))) pa_stream_disconnect(FStream);
  pa_stream_unref(FStream);
  FStream = nullptr;
}

void TPulsePlayback::DropLocked() {
  // The stream goes first, since it lives on the context's connection.
  DropStreamLocked();
  if (!FContext) return;
  pa_context_set_state_callback(FContext, nullptr, nullptr);
  pa_context_disconnect(FContext);
  pa_context_unref(FContext);
  FContext = nullptr;
}

void TPulsePlayback::Close() {
  if (!FLoop) return;
  if (FWriteLocked) CancelWrite();
  TLoopLock Lock(FLoop);
  DropLocked();
}

bool TPulsePlayback::Connected() const {
  if (!FLoop) return false;
  TLoopLock Lock(FLoop);
  return FContext && pa_context_get_state(FContext) == PA_CONTEXT_READY;
}

bool TPulsePlayback::HasStream() const {
  if (!FLoop) return false;
  TLoopLock Lock(FLoop);
  return FStream && pa_stream_get_state(FStream) == PA_STREAM_READY;
}

// A missing context counts as lost, a missing stream does not: between Connect and CreateStream
// the object is not lost.
bool TPulsePlayback::LostLocked() const {
  return !FContext || Gone(pa_context_get_state(FContext)) || (FStream && Gone(pa_stream_get_state(FStream)));
}

bool TPulsePlayback::Lost() const {
  if (!FLoop) return true;
  TLoopLock Lock(FLoop);
  return LostLocked();
}

bool TPulsePlayback::CreateStream(const TPulseStreamSpec& Spec, const std::function<bool()>& Interrupted) {
  if (!FLoop || Spec.ChunkBytes == 0 || Spec.Channels == 0 || Spec.Channels > PA_CHANNELS_MAX) return false;
  // Computed in 64 bits, because 8 chunks can exceed 32 bits: a chunk of 536870912 bytes gives
  // 4294967296 and is refused. The limit also keeps the doubled target length below from wrapping.
  const uint64_t MaxLength = uint64_t(Spec.ChunkBytes) * 8;
  if (MaxLength > UINT32_MAX) return false;
  pa_sample_spec SS{ToPulse(Spec.Format), Spec.Rate, uint8_t(Spec.Channels)};
  if (!pa_sample_spec_valid(&SS)) return false;
  pa_channel_map Map;
  if (!pa_channel_map_init_auto(&Map, Spec.Channels, PA_CHANNEL_MAP_WAVEEX)) return false;
  TLoopLock Lock(FLoop);
  DropStreamLocked();
  if (!FContext || pa_context_get_state(FContext) != PA_CONTEXT_READY) return false;
  FStream = pa_stream_new(FContext, "Playback", &SS, &Map);
  if (!FStream) return false;
  // WaitWritable takes the chunk size from here and ApplyVolumeLocked the channel count.
  FSpec = Spec;
  pa_stream_set_state_callback(FStream, &StreamStateCb, this);
  pa_stream_set_write_callback(FStream, &StreamRequestCb, this);
  pa_stream_set_underflow_callback(FStream, &StreamUnderflowCb, this);
  FUnderflows.store(0);
  pa_buffer_attr Attr;
  Attr.maxlength = uint32_t(MaxLength);
  // A chunk of 4096 bytes asks for a target of 8192, pre-buffer and minimum request of 4096 and a
  // maximum of 32768.
  Attr.tlength = Spec.ChunkBytes * 2;
  Attr.prebuf = Spec.ChunkBytes;
  Attr.minreq = Spec.ChunkBytes;
  Attr.fragsize = uint32_t(-1);
  pa_cvolume Vol;
  // The volume goes along with the connect request, so the first samples already play at it. A
  // value of -600 means -6 dB; -10000 and below mute.
  pa_cvolume_set(&Vol, Spec.Channels,
                 FVolume.load() <= -10000 ? PA_VOLUME_MUTED : pa_sw_volume_from_dB(FVolume / 100.0));
  const auto Flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
  if (pa_stream_connect_playback(FStream, nullptr, &Attr, Flags, &Vol, nullptr) < 0) {
    DropStreamLocked();
    return false;
  }
  for (;;) {
    const pa_stream_state_t S = pa_stream_get_state(FStream);
    if (S == PA_STREAM_READY) return true;
    // The context is checked as well, so a lost connection also ends the wait.
    if (Gone(S) || Gone(pa_context_get_state(FContext)) || (Interrupted && Interrupted())) break;
    pa_threaded_mainloop_wait(FLoop);
  }
  DropStreamLocked();
  return false;
}

TPulsePlayback::TWaitResult TPulsePlayback::WaitWritable(const std::function<bool()>& Interrupted) {
  if (!FLoop) return pwLost;
  TLoopLock Lock(FLoop);
  for (;;) {
    // Checked on each pass, since the wait releases the lock and the stream may be gone
    // afterwards. A loss takes precedence over an interruption.
    if (!FStream || LostLocked()) return pwLost;
    if (Interrupted && Interrupted()) return pwInterrupted;
    const size_t Room = pa_stream_writable_size(FStream);
    if (Room == size_t(-1)) return pwLost;
    // Only a whole chunk counts: with chunks of 4096 bytes, room for 3000 keeps waiting.
    if (Room >= FSpec.ChunkBytes) return pwWritable;
    pa_threaded_mainloop_wait(FLoop);
  }
}

void TPulsePlayback::Wake() {
  if (!FLoop) return;
  TLoopLock Lock(FLoop);
  pa_threaded_mainloop_signal(FLoop, 0);
}

bool TPulsePlayback::BeginWrite(size_t Bytes, void*& Data, size_t& Len) {
  Data = nullptr;
  Len = 0;
  if (!FLoop || FWriteLocked) return false;
  // Locked by hand and not by TLoopLock, because on success the hold must outlast this call.
  pa_threaded_mainloop_lock(FLoop);
  size_t N = Bytes;
  if (FStream && !LostLocked() && pa_stream_begin_write(FStream, &Data, &N) >= 0 && Data) {
    // The library may offer more or less than asked; the writer gets the smaller size.
    Len = std::min(N, Bytes);
    FWriteLocked = true;
    return true;
  }
  Data = nullptr;
  pa_threaded_mainloop_unlock(FLoop);
  return false;
}

// A length of 0 cancels the borrowed memory and returns false, as does a lost stream. In every
// case a hold from BeginWrite is released.
bool TPulsePlayback::Write(const void* Data, size_t Len) {
  if (!FLoop) return false;
  bool Ok = false;
  {
    TLoopLock Lock(FLoop);
    if (FStream && !LostLocked()) {
      if (Len == 0)
        pa_stream_cancel_write(FStream);
      else
        Ok = pa_stream_write(FStream, Data, Len, nullptr, 0, PA_SEEK_RELATIVE) >= 0;
    }
  }
  // The inner scope has given back its own lock level; this gives back the one BeginWrite took.
  if (FWriteLocked) {
    FWriteLocked = false;
    pa_threaded_mainloop_unlock(FLoop);
  }
  return Ok;
}

void TPulsePlayback::CancelWrite() {
  if (!FLoop || !FWriteLocked) return;
  if (FStream && !LostLocked()) pa_stream_cancel_write(FStream);
  FWriteLocked = false;
  pa_threaded_mainloop_unlock(FLoop);
}

// Releasing the reference does not cancel the request. Op is null when the request could not be
// made.
void TPulsePlayback::Send(pa_operation* Op) {
  if (Op) pa_operation_unref(Op);
}

void TPulsePlayback::ApplyVolumeLocked() {
  if (!FStream || LostLocked() || pa_stream_get_state(FStream) != PA_STREAM_READY) return;
  const int32_t V = FVolume.load();
  pa_cvolume Vol;
  pa_cvolume_set(&Vol, FSpec.Channels, V <= -10000 ? PA_VOLUME_MUTED : pa_sw_volume_from_dB(V / 100.0));
  // The volume is set on the sink input by its index, which the stream has only once it is ready.
  Send(pa_context_set_sink_input_volume(FContext, pa_stream_get_index(FStream), &Vol, nullptr, nullptr));
}

void TPulsePlayback::SetVolume(int32_t HundredthsOfDB) {
  // Stored before the loop is checked, so a volume set before the first Connect reaches the stream
  // created later.
  FVolume.store(HundredthsOfDB);
  if (!FLoop) return;
  TLoopLock Lock(FLoop);
  ApplyVolumeLocked();
}

void TPulsePlayback::Flush() {
  if (!FLoop) return;
  TLoopLock Lock(FLoop);
  if (!FStream || LostLocked() || pa_stream_get_state(FStream) != PA_STREAM_READY) return;
  Send(pa_stream_flush(FStream, nullptr, nullptr));
}

void TPulsePlayback::PlayHeld() {
  if (!FLoop) return;
  TLoopLock Lock(FLoop);
  if (!FStream || LostLocked() || pa_stream_get_state(FStream) != PA_STREAM_READY) return;
  Send(pa_stream_trigger(FStream, nullptr, nullptr));
}

bool TPulsePlayback::PlayedOut() const {
  if (!FLoop) return true;
  TLoopLock Lock(FLoop);
  if (!FStream || LostLocked() || pa_stream_get_state(FStream) != PA_STREAM_READY) return true;
  const pa_buffer_attr* A = pa_stream_get_buffer_attr(FStream);
  const size_t Room = pa_stream_writable_size(FStream);
  // Compares with the target length the server settled on, which may differ from the one asked.
  // With 8192, room for 6000 means 2192 bytes are still held, so the result is false.
  return !A || Room == size_t(-1) || Room >= A->tlength;
}

// ---------------------------------------------------------------------------
// TPulseRecord
// ---------------------------------------------------------------------------

TPulseRecord::~TPulseRecord() {
  Close();
  if (!FLoop) return;
  pa_threaded_mainloop_stop(FLoop);
  pa_threaded_mainloop_free(FLoop);
}

void TPulseRecord::StateCb(void* User) { pa_threaded_mainloop_signal(static_cast<TPulseRecord*>(User)->FLoop, 0); }

// Also empties the pending bytes, so a stream opened later does not begin with the old one's
// sound.
void TPulseRecord::DropLocked() {
  if (FStream) {
    pa_stream_set_state_callback(FStream, nullptr, nullptr);
    pa_stream_set_read_callback(FStream, nullptr, nullptr);
    if (!Gone(pa_stream_get_state(FStream))) pa_stream_disconnect(FStream);
    pa_stream_unref(FStream);
    FStream = nullptr;
  }
  if (FContext) {
    pa_context_set_state_callback(FContext, nullptr, nullptr);
    pa_context_disconnect(FContext);
    pa_context_unref(FContext);
    FContext = nullptr;
  }
  FPending.clear();
  FPendingPos = 0;
}

void TPulseRecord::Close() {
  if (!FLoop) return;
  TLoopLock Lock(FLoop);
  DropLocked();
}

bool TPulseRecord::Open(const char* AppName, const char* Source, const TPulseStreamSpec& Spec) {
  if (Spec.ChunkBytes == 0 || Spec.Channels == 0 || Spec.Channels > PA_CHANNELS_MAX) return false;
  pa_sample_spec SS{ToPulse(Spec.Format), Spec.Rate, uint8_t(Spec.Channels)};
  if (!pa_sample_spec_valid(&SS)) return false;
  pa_channel_map Map;
  if (!pa_channel_map_init_auto(&Map, Spec.Channels, PA_CHANNEL_MAP_WAVEEX)) return false;
  if (!FLoop) {
    FLoop = pa_threaded_mainloop_new();
    if (!FLoop) return false;
    if (pa_threaded_mainloop_start(FLoop) < 0) {
      pa_threaded_mainloop_free(FLoop);
      FLoop = nullptr;
      return false;
    }
  }
  TLoopLock Lock(FLoop);
  DropLocked();
  FContext = pa_context_new(pa_threaded_mainloop_get_api(FLoop), AppName);
  if (!FContext) return false;
  pa_context_set_state_callback(
      FContext, [](pa_context*, void* User) { StateCb(User); }, this);
  if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    DropLocked();
    return false;
  }
  for (;;) {
    const pa_context_state_t S = pa_context_get_state(FContext);
    if (S == PA_CONTEXT_READY) break;
    if (Gone(S)) {
      DropLocked();
      return false;
    }
    pa_threaded_mainloop_wait(FLoop);
  }
  FStream = pa_stream_new(FContext, "Record", &SS, &Map);
  if (!FStream) {
    DropLocked();
    return false;
  }
  pa_stream_set_state_callback(
      FStream, [](pa_stream*, void* User) { StateCb(User); }, this);
  pa_buffer_attr Attr;
  // The value -1 leaves a size to the server; of these fields only maxlength and fragsize matter
  // to a recording.
  Attr.maxlength = uint32_t(-1);
  Attr.tlength = uint32_t(-1);
  Attr.prebuf = uint32_t(-1);
  Attr.minreq = uint32_t(-1);
  Attr.fragsize = Spec.ChunkBytes;
  if (pa_stream_connect_record(FStream, Source, &Attr, PA_STREAM_ADJUST_LATENCY) < 0) {
    DropLocked();
    return false;
  }
  for (;;) {
    const pa_stream_state_t S = pa_stream_get_state(FStream);
    if (S == PA_STREAM_READY) break;
    if (Gone(S) || Gone(pa_context_get_state(FContext))) {
      DropLocked();
      return false;
    }
    pa_threaded_mainloop_wait(FLoop);
  }
  // Read back after the stream is ready, as only then are the granted values known.
  const pa_sample_spec* G = pa_stream_get_sample_spec(FStream);
  const pa_buffer_attr* A = pa_stream_get_buffer_attr(FStream);
  FGranted = Spec;
  FGranted.Rate = G->rate;
  FGranted.Channels = G->channels;
  switch (G->format) {
    case PA_SAMPLE_U8: FGranted.Format = TPulseSampleFormat::U8; break;
    case PA_SAMPLE_S16LE: FGranted.Format = TPulseSampleFormat::S16; break;
    case PA_SAMPLE_S32LE: FGranted.Format = TPulseSampleFormat::S32; break;
    default: FGranted.Format = TPulseSampleFormat::Float32; break;
  }
  if (A && A->fragsize > 0) FGranted.ChunkBytes = A->fragsize;
  return true;
}

bool TPulseRecord::Lost() const {
  if (!FLoop) return true;
  TLoopLock Lock(FLoop);
  return !FContext || !FStream || Gone(pa_context_get_state(FContext)) || Gone(pa_stream_get_state(FStream));
}

// Holds the result of the last successful Open, also after Close; without a loop it is a default
// spec with rate 0.
TPulseStreamSpec TPulseRecord::Granted() const {
  if (!FLoop) return {};
  TLoopLock Lock(FLoop);
  return FGranted;
}

int64_t TPulseRecord::Read(void* Dest, size_t MaxBytes) {
  if (!FLoop) return -1;
  TLoopLock Lock(FLoop);
  // Checked before the pending bytes, so what was left unread is not delivered once the stream is
  // lost.
  if (!FContext || !FStream || Gone(pa_context_get_state(FContext)) || Gone(pa_stream_get_state(FStream))) return -1;
  if (FPendingPos >= FPending.size()) {
    FPending.clear();
    FPendingPos = 0;
    const void* Data = nullptr;
    size_t N = 0;
    if (pa_stream_peek(FStream, &Data, &N) < 0) return -1;
    // Nothing recorded yet: there is no fragment to drop.
    if (N == 0) return 0;
    // A null pointer with a size is a gap, filled with that many zero bytes.
    if (Data)
      FPending.assign(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + N);
    else
      FPending.assign(N, 0);
    // The fragment's memory is invalid after the drop, which is why it was copied first.
    pa_stream_drop(FStream);
  }
  // A fragment of 4096 bytes read with MaxBytes 1000 gives 1000 four times, then 96; the next call
  // peeks again.
  const size_t Len = std::min(MaxBytes, FPending.size() - FPendingPos);
  std::memcpy(Dest, FPending.data() + FPendingPos, Len);
  FPendingPos += Len;
  return int64_t(Len);
}
