// A stand-in for the network video runtime, built by the tests: it exports the entry points
// the binding looks up and records what the sender asks of it. Audio blocks return at their
// real-time slot, as a clocked sender of the runtime does. Built once whole and once without
// its last entry point.
#define LMR_NDI_RECORDS_ONLY
#include "FakeNDIRuntime.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Created on first use and shared by all entry points of this loaded copy; FakeNDI_Record hands
// its address to the test.
FakeNDIRecord& Rec() {
  static FakeNDIRecord R;
  return R;
}

// The clock never runs backwards, but its origin is arbitrary, so only differences between two
// values mean anything.
int64_t NowUS() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Takes Lock itself, and the mutex is not recursive: code that already holds Lock must add to
// Calls directly, as the send functions do.
void Note(const char* Call) {
  std::lock_guard<std::mutex> L(Rec().Lock);
  Rec().Calls.push_back(Call);
}

// Only the address is used, as a non-null sender handle.
int GSender = 0;

// Counts a send inside the runtime for its scope.
class TInFlight {
 public:
  // Lock is held just for the change of the counter, so the test can read InFlight while the send
  // is still waiting or sleeping.
  TInFlight() {
    std::lock_guard<std::mutex> L(Rec().Lock);
    ++Rec().InFlight;
  }
  ~TInFlight() {
    std::lock_guard<std::mutex> L(Rec().Lock);
    --Rec().InFlight;
  }
};

// Waits inside the send while the test holds video sends.
void HoldIfAsked() {
  std::unique_lock<std::mutex> L(Rec().Lock);
  if (!Rec().HoldVideo) return;
  // Cleared at once, so a single request holds a single send and the next one passes.
  Rec().HoldVideo = false;
  Rec().VideoHeld = true;
  Rec().Changed.notify_all();
  // The wait gives up Lock, which lets the test see VideoHeld and set ReleaseVideo. The result is
  // ignored: after 20 seconds the send goes on anyway, so a test that stops early does not block
  // the sender for good. ReleaseVideo stays set, and a second hold would end at once unless the
  // test resets it.
  Rec().Changed.wait_for(L, std::chrono::seconds(20), [] { return Rec().ReleaseVideo; });
}

// Reads four bytes to a pixel and ignores the fourth, so opaque black (0, 0, 0, 255) is no
// picture. Comparing I + 3 with the size keeps an empty buffer or an incomplete last pixel from
// being read past its end.
bool HasPicture(const std::vector<uint8_t>& Pixels) {
  for (size_t I = 0; I + 3 < Pixels.size(); I += 4)
    if (Pixels[I] != 0 || Pixels[I + 1] != 0 || Pixels[I + 2] != 0) return true;
  return false;
}

void RecordVideo(const NDIlib_video_frame_v2_t* F, bool Async) {
  // Must be declared before the lock further down. Locals are destroyed in reverse order, so Lock
  // is free again when this destructor takes it; the other order would deadlock.
  const TInFlight Sending;
  HoldIfAsked();
  FakeNDIVideoCall C;
  C.Async = Async;
  // Taken after a possible hold, so a held frame carries the time at which it went on.
  C.TimeUS = NowUS();
  std::vector<uint8_t> Pixels;
  // A call without a frame is still recorded, with HasFrame false, and leaves LastPixels as it
  // was.
  if (F) {
    C.HasFrame = true;
    C.Frame = *F;
    if (F->p_data) {
      // The size includes any padding at the line ends: 1080 lines of 7680 bytes make 8294400. The
      // pixels are copied because the frame struct keeps only the caller's pointer.
      const size_t N = size_t(F->line_stride_in_bytes) * size_t(F->yres);
      Pixels.assign(F->p_data, F->p_data + N);
      for (uint8_t B : Pixels) C.Sum += B;
    }
  }
  // Locked only now, so copying and summing a large frame does not keep others from the record.
  std::lock_guard<std::mutex> L(Rec().Lock);
  Rec().Calls.push_back(Async ? "send_video_async_v2" : "send_video_v2");
  Rec().Video.push_back(C);
  // Has to come before the next line, which moves the pixels away.
  if (HasPicture(Pixels)) ++Rec().PictureFrames;
  if (!Pixels.empty()) Rec().LastPixels = std::move(Pixels);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) FakeNDIRecord* FakeNDI_Record() { return &Rec(); }

__attribute__((visibility("default"))) bool NDIlib_initialize() {
  Note("initialize");
  return Rec().InitializeResult;
}

__attribute__((visibility("default"))) void* NDIlib_send_create(const NDIlib_send_create_t* S) {
  std::lock_guard<std::mutex> L(Rec().Lock);
  Rec().Calls.push_back("send_create");
  Rec().Name = S && S->p_ndi_name ? S->p_ndi_name : "";
  // A null group list is noted as "(nil)" to tell it apart from an empty string.
  Rec().Groups = S && S->p_groups ? S->p_groups : "(nil)";
  Rec().ClockVideo = S && S->clock_video;
  Rec().ClockAudio = S && S->clock_audio;
  // A refused create has already recorded its call and settings, but does not count as live.
  if (Rec().FailCreate) return nullptr;
  ++Rec().Live;
  return &GSender;
}

__attribute__((visibility("default"))) void NDIlib_send_destroy(void*) {
  std::lock_guard<std::mutex> L(Rec().Lock);
  Rec().Calls.push_back("send_destroy");
  // Returns to 0 when each successful create has been matched by one destroy.
  --Rec().Live;
}

__attribute__((visibility("default"))) void NDIlib_send_add_connection_metadata(void*,
                                                                                const NDIlib_metadata_frame_t* M) {
  std::lock_guard<std::mutex> L(Rec().Lock);
  Rec().Calls.push_back("send_add_connection_metadata");
  // Copies exactly the stated length, so a terminator counted in it would show up in the recorded
  // text.
  Rec().Metadata.assign(M->p_data, size_t(M->length));
  Rec().MetadataLength = M->length;
  Rec().MetadataTimecode = M->timecode;
}

__attribute__((visibility("default"))) void NDIlib_send_send_video_v2(void*, const NDIlib_video_frame_v2_t* F) {
  RecordVideo(F, false);
}

__attribute__((visibility("default"))) void NDIlib_send_send_video_async_v2(void*, const NDIlib_video_frame_v2_t* F) {
  RecordVideo(F, true);
}

__attribute__((visibility("default"))) void NDIlib_send_send_audio_v2(void*, const NDIlib_audio_frame_v2_t* F) {
  const TInFlight Sending;
  FakeNDIAudioCall C;
  C.Frame = *F;
  // The stride is given in bytes and turned into floats for the pointer steps. Each channel starts
  // at its own multiple of it, and only no_samples are taken, which leaves out padding between the
  // planes.
  const size_t Stride = size_t(F->channel_stride_in_bytes) / sizeof(float);
  for (int32_t ch = 0; ch < F->no_channels; ++ch)
    C.Samples.insert(C.Samples.end(), F->p_data + ch * Stride, F->p_data + ch * Stride + F->no_samples);
  int64_t Slot = 0;
  {
    std::lock_guard<std::mutex> L(Rec().Lock);
    Rec().Calls.push_back("send_audio_v2");
    if (Rec().Audio.empty()) Rec().AudioStartUS = NowUS();
    // The block is due when it would have finished playing, counted from the first block. With
    // 1600 samples at 48000 Hz the first is due after 33333 microseconds and the third after
    // 100000. Counting from the start keeps rounding from adding up, but supposes blocks of equal
    // length. The size is read before this block is added, hence the 1.
    Slot = Rec().AudioStartUS + int64_t(Rec().Audio.size() + 1) * F->no_samples * 1000000 / F->sample_rate;
    C.TimeUS = NowUS();
    Rec().Audio.push_back(std::move(C));
  }
  // A clocked sender returns when the block is due.
  const int64_t Wait = Slot - NowUS();
  // Sleeps without Lock, so the record stays readable, while the send still counts as in flight. A
  // block that comes late returns at once, and the schedule is not shifted for it.
  if (Wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(Wait));
}

// The entry points only the video input calls: present, never called by the sender.
#define LMR_FAKE_NDI_OTHER(N) \
  __attribute__((visibility("default"))) void N() { Note(#N); }
// Expands to nothing, so the short build does not export that name and looking it up fails.
#define LMR_FAKE_NDI_SKIP(N)
// These stubs exist to be found by name and take no arguments. A call would be noted under the
// full name, such as "NDIlib_destroy", whereas the functions above note theirs without the prefix.
LMR_FAKE_NDI_OTHER(NDIlib_destroy)
LMR_FAKE_NDI_OTHER(NDIlib_version)
LMR_FAKE_NDI_OTHER(NDIlib_find_create_v2)
LMR_FAKE_NDI_OTHER(NDIlib_find_destroy)
LMR_FAKE_NDI_OTHER(NDIlib_find_wait_for_sources)
LMR_FAKE_NDI_OTHER(NDIlib_find_get_current_sources)
LMR_FAKE_NDI_OTHER(NDIlib_recv_create_v3)
LMR_FAKE_NDI_OTHER(NDIlib_recv_destroy)
LMR_FAKE_NDI_OTHER(NDIlib_recv_connect)
LMR_FAKE_NDI_OTHER(NDIlib_recv_capture_v2)
LMR_FAKE_NDI_OTHER(NDIlib_recv_capture_v3)
LMR_FAKE_NDI_OTHER(NDIlib_recv_free_video_v2)
LMR_FAKE_NDI_OTHER(NDIlib_recv_free_audio_v2)
LMR_FAKE_NDI_OTHER(NDIlib_recv_free_audio_v3)
LMR_FAKE_NDI_OTHER(NDIlib_recv_free_metadata)
LMR_FAKE_NDI_OTHER(NDIlib_recv_send_metadata)
LMR_FAKE_NDI_OTHER(NDIlib_recv_set_tally)
LMR_FAKE_NDI_OTHER(NDIlib_recv_get_performance)
LMR_FAKE_NDI_OTHER(NDIlib_recv_get_queue)
LMR_FAKE_NDI_OTHER(NDIlib_recv_clear_connection_metadata)
LMR_FAKE_NDI_OTHER(NDIlib_recv_add_connection_metadata)
LMR_FAKE_NDI_OTHER(NDIlib_recv_get_no_connections)
LMR_FAKE_NDI_OTHER(NDIlib_recv_get_web_control)
LMR_FAKE_NDI_OTHER(NDIlib_recv_ptz_is_supported)
LMR_FAKE_NDI_OTHER(NDIlib_recv_recording_is_supported)
LMR_FAKE_NDI_OTHER(NDIlib_recv_ptz_zoom)
LMR_FAKE_NDI_OTHER(NDIlib_recv_ptz_zoom_speed)
LMR_FAKE_NDI_OTHER(NDIlib_recv_ptz_pan_tilt)
LMR_FAKE_NDI_OTHER(NDIlib_recv_ptz_pan_tilt_speed)
LMR_FAKE_NDI_OTHER(NDIlib_recv_ptz_store_preset)
LMR_FAKE_NDI_OTHER(NDIlib_recv_ptz_recall_preset)
LMR_FAKE_NDI_OTHER(NDIlib_recv_ptz_auto_focus)
LMR_FAKE_NDI_OTHER(NDIlib_recv_ptz_focus)
LMR_FAKE_NDI_OTHER(NDIlib_recv_ptz_focus_speed)
LMR_FAKE_NDI_OTHER(NDIlib_recv_ptz_white_balance_auto)
LMR_FAKE_NDI_OTHER(NDIlib_recv_ptz_white_balance_indoor)
LMR_FAKE_NDI_OTHER(NDIlib_recv_ptz_white_balance_outdoor)
LMR_FAKE_NDI_OTHER(NDIlib_recv_ptz_white_balance_oneshot)
LMR_FAKE_NDI_OTHER(NDIlib_recv_ptz_white_balance_manual)
LMR_FAKE_NDI_OTHER(NDIlib_recv_ptz_exposure_auto)
LMR_FAKE_NDI_OTHER(NDIlib_recv_ptz_exposure_manual)
LMR_FAKE_NDI_OTHER(NDIlib_recv_recording_start)
LMR_FAKE_NDI_OTHER(NDIlib_recv_recording_stop)
LMR_FAKE_NDI_OTHER(NDIlib_recv_recording_set_audio_level)
LMR_FAKE_NDI_OTHER(NDIlib_recv_recording_is_recording)
LMR_FAKE_NDI_OTHER(NDIlib_recv_recording_get_filename)
LMR_FAKE_NDI_OTHER(NDIlib_recv_recording_get_error)
LMR_FAKE_NDI_OTHER(NDIlib_recv_recording_get_times)
LMR_FAKE_NDI_OTHER(NDIlib_send_send_audio_v3)
LMR_FAKE_NDI_OTHER(NDIlib_send_send_metadata)
LMR_FAKE_NDI_OTHER(NDIlib_send_capture)
LMR_FAKE_NDI_OTHER(NDIlib_send_free_metadata)
LMR_FAKE_NDI_OTHER(NDIlib_send_get_tally)
LMR_FAKE_NDI_OTHER(NDIlib_send_get_no_connections)
LMR_FAKE_NDI_OTHER(NDIlib_send_clear_connection_metadata)
LMR_FAKE_NDI_OTHER(NDIlib_send_set_failover)
LMR_FAKE_NDI_OTHER(NDIlib_send_get_source_name)
LMR_FAKE_NDI_OTHER(NDIlib_framesync_create)
LMR_FAKE_NDI_OTHER(NDIlib_framesync_destroy)
LMR_FAKE_NDI_OTHER(NDIlib_framesync_capture_audio)
LMR_FAKE_NDI_OTHER(NDIlib_framesync_capture_audio_v2)
LMR_FAKE_NDI_OTHER(NDIlib_framesync_free_audio)
LMR_FAKE_NDI_OTHER(NDIlib_framesync_free_audio_v2)
LMR_FAKE_NDI_OTHER(NDIlib_framesync_audio_queue_depth)
LMR_FAKE_NDI_OTHER(NDIlib_framesync_capture_video)
LMR_FAKE_NDI_OTHER(NDIlib_framesync_free_video)
LMR_FAKE_NDI_OTHER(NDIlib_util_send_send_audio_interleaved_16s)
LMR_FAKE_NDI_OTHER(NDIlib_util_send_send_audio_interleaved_32s)
LMR_FAKE_NDI_OTHER(NDIlib_util_send_send_audio_interleaved_32f)
LMR_FAKE_NDI_OTHER(NDIlib_util_audio_to_interleaved_16s_v2)
LMR_FAKE_NDI_OTHER(NDIlib_util_audio_from_interleaved_16s_v2)
LMR_FAKE_NDI_OTHER(NDIlib_util_audio_to_interleaved_32s_v2)
LMR_FAKE_NDI_OTHER(NDIlib_util_audio_from_interleaved_32s_v2)
LMR_FAKE_NDI_OTHER(NDIlib_util_audio_to_interleaved_32f_v2)
#ifdef LMR_FAKE_NDI_SHORT
LMR_FAKE_NDI_SKIP(NDIlib_util_audio_from_interleaved_32f_v2)
#else
LMR_FAKE_NDI_OTHER(NDIlib_util_audio_from_interleaved_32f_v2)
#endif
}
