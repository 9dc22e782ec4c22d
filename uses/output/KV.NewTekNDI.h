// The binding of the network video runtime: its libraries are loaded with dlopen from the
// folder "NDI/" beside the program and its entry points bound with dlsym. Nothing of the
// runtime ships with the program; without it every sender runs without an instance.
//
// The runtime is loaded once, by an explicit call from main before other threads use it, and
// unloaded at the end. Senders on other threads call it through the NDISend... functions,
// each a counted use of the runtime: the unload waits for the uses in progress, refuses new
// ones and destroys every instance still alive before the libraries go.
#pragma once

#include <cstdint>

#include "System.h"

// The frame records the runtime's calls take.
enum NDIlib_frame_format_type_e : int32_t {
  NDIlib_frame_format_type_interleaved = 0,
  NDIlib_frame_format_type_progressive = 1,
  NDIlib_frame_format_type_field_0 = 2,
  NDIlib_frame_format_type_field_1 = 3
};

// Four bytes 'B', 'G', 'R', 'A' as a little-endian code.
inline constexpr uint32_t NDIlib_FourCC_type_BGRA = 0x41524742u;
// The time code that asks the runtime to make up time codes itself.
inline constexpr int64_t NDIlib_send_timecode_synthesize = INT64_C(0x7FFFFFFFFFFFFFFF);

struct NDIlib_send_create_t {
  const char* p_ndi_name = nullptr;
  const char* p_groups = nullptr;
  bool clock_video = false;
  bool clock_audio = false;
};

struct NDIlib_video_frame_v2_t {
  int32_t xres = 0;
  int32_t yres = 0;
  uint32_t FourCC = 0;
  int32_t frame_rate_N = 0;
  int32_t frame_rate_D = 0;
  float picture_aspect_ratio = 0;
  NDIlib_frame_format_type_e frame_format_type = NDIlib_frame_format_type_progressive;
  int64_t timecode = 0;
  uint8_t* p_data = nullptr;
  int32_t line_stride_in_bytes = 0;
  const char* p_metadata = nullptr;
  int64_t timestamp = 0;
};

struct NDIlib_audio_frame_v2_t {
  int32_t sample_rate = 0;
  int32_t no_channels = 0;
  int32_t no_samples = 0;
  int64_t timecode = 0;
  float* p_data = nullptr;
  int32_t channel_stride_in_bytes = 0;
  const char* p_metadata = nullptr;
  int64_t timestamp = 0;
};

struct NDIlib_metadata_frame_t {
  int32_t length = 0;
  int64_t timecode = 0;
  char* p_data = nullptr;
};

using NDIlib_send_instance_t = void*;

// The entry points the sender calls.
using TNDIlib_initialize = bool (*)();
using TNDIlib_send_create = NDIlib_send_instance_t (*)(const NDIlib_send_create_t* p_create_settings);
using TNDIlib_send_destroy = void (*)(NDIlib_send_instance_t p_instance);
using TNDIlib_send_send_video_v2 = void (*)(NDIlib_send_instance_t p_instance,
                                            const NDIlib_video_frame_v2_t* p_video_data);
using TNDIlib_send_send_video_async_v2 = void (*)(NDIlib_send_instance_t p_instance,
                                                  const NDIlib_video_frame_v2_t* p_video_data);
using TNDIlib_send_send_audio_v2 = void (*)(NDIlib_send_instance_t p_instance,
                                            const NDIlib_audio_frame_v2_t* p_audio_data);
using TNDIlib_send_add_connection_metadata = void (*)(NDIlib_send_instance_t p_instance,
                                                      const NDIlib_metadata_frame_t* p_metadata);

// Every entry point the runtime's main library must export, in the order they are bound.
#define LMR_NDI_ENTRY_POINTS(X)                  \
  X(NDIlib_initialize)                           \
  X(NDIlib_destroy)                              \
  X(NDIlib_version)                              \
  X(NDIlib_find_create_v2)                       \
  X(NDIlib_find_destroy)                         \
  X(NDIlib_find_wait_for_sources)                \
  X(NDIlib_find_get_current_sources)             \
  X(NDIlib_recv_create_v3)                       \
  X(NDIlib_recv_destroy)                         \
  X(NDIlib_recv_connect)                         \
  X(NDIlib_recv_capture_v2)                      \
  X(NDIlib_recv_capture_v3)                      \
  X(NDIlib_recv_free_video_v2)                   \
  X(NDIlib_recv_free_audio_v2)                   \
  X(NDIlib_recv_free_audio_v3)                   \
  X(NDIlib_recv_free_metadata)                   \
  X(NDIlib_recv_send_metadata)                   \
  X(NDIlib_recv_set_tally)                       \
  X(NDIlib_recv_get_performance)                 \
  X(NDIlib_recv_get_queue)                       \
  X(NDIlib_recv_clear_connection_metadata)       \
  X(NDIlib_recv_add_connection_metadata)         \
  X(NDIlib_recv_get_no_connections)              \
  X(NDIlib_recv_get_web_control)                 \
  X(NDIlib_recv_ptz_is_supported)                \
  X(NDIlib_recv_recording_is_supported)          \
  X(NDIlib_recv_ptz_zoom)                        \
  X(NDIlib_recv_ptz_zoom_speed)                  \
  X(NDIlib_recv_ptz_pan_tilt)                    \
  X(NDIlib_recv_ptz_pan_tilt_speed)              \
  X(NDIlib_recv_ptz_store_preset)                \
  X(NDIlib_recv_ptz_recall_preset)               \
  X(NDIlib_recv_ptz_auto_focus)                  \
  X(NDIlib_recv_ptz_focus)                       \
  X(NDIlib_recv_ptz_focus_speed)                 \
  X(NDIlib_recv_ptz_white_balance_auto)          \
  X(NDIlib_recv_ptz_white_balance_indoor)        \
  X(NDIlib_recv_ptz_white_balance_outdoor)       \
  X(NDIlib_recv_ptz_white_balance_oneshot)       \
  X(NDIlib_recv_ptz_white_balance_manual)        \
  X(NDIlib_recv_ptz_exposure_auto)               \
  X(NDIlib_recv_ptz_exposure_manual)             \
  X(NDIlib_recv_recording_start)                 \
  X(NDIlib_recv_recording_stop)                  \
  X(NDIlib_recv_recording_set_audio_level)       \
  X(NDIlib_recv_recording_is_recording)          \
  X(NDIlib_recv_recording_get_filename)          \
  X(NDIlib_recv_recording_get_error)             \
  X(NDIlib_recv_recording_get_times)             \
  X(NDIlib_send_create)                          \
  X(NDIlib_send_destroy)                         \
  X(NDIlib_send_send_video_v2)                   \
  X(NDIlib_send_send_video_async_v2)             \
  X(NDIlib_send_send_audio_v2)                   \
  X(NDIlib_send_send_audio_v3)                   \
  X(NDIlib_send_send_metadata)                   \
  X(NDIlib_send_capture)                         \
  X(NDIlib_send_free_metadata)                   \
  X(NDIlib_send_get_tally)                       \
  X(NDIlib_send_get_no_connections)              \
  X(NDIlib_send_clear_connection_metadata)       \
  X(NDIlib_send_add_connection_metadata)         \
  X(NDIlib_send_set_failover)                    \
  X(NDIlib_send_get_source_name)                 \
  X(NDIlib_framesync_create)                     \
  X(NDIlib_framesync_destroy)                    \
  X(NDIlib_framesync_capture_audio)              \
  X(NDIlib_framesync_capture_audio_v2)           \
  X(NDIlib_framesync_free_audio)                 \
  X(NDIlib_framesync_free_audio_v2)              \
  X(NDIlib_framesync_audio_queue_depth)          \
  X(NDIlib_framesync_capture_video)              \
  X(NDIlib_framesync_free_video)                 \
  X(NDIlib_util_send_send_audio_interleaved_16s) \
  X(NDIlib_util_send_send_audio_interleaved_32s) \
  X(NDIlib_util_send_send_audio_interleaved_32f) \
  X(NDIlib_util_audio_to_interleaved_16s_v2)     \
  X(NDIlib_util_audio_from_interleaved_16s_v2)   \
  X(NDIlib_util_audio_to_interleaved_32s_v2)     \
  X(NDIlib_util_audio_from_interleaved_32s_v2)   \
  X(NDIlib_util_audio_to_interleaved_32f_v2)     \
  X(NDIlib_util_audio_from_interleaved_32f_v2)
inline constexpr int32_t NDIEntryPointCount = 82;
extern const char* const NDIEntryPointNames[NDIEntryPointCount];
// The bound addresses by position in NDIEntryPointNames; all nullptr while not loaded. The
// video input of the live devices casts the ones it calls.
extern void* NDIEntryPoints[NDIEntryPointCount];

// A runtime built for the tests includes the records alone: it defines these names itself.
#ifndef LMR_NDI_RECORDS_ONLY
extern TNDIlib_initialize NDIlib_initialize;
extern TNDIlib_send_create NDIlib_send_create;
extern TNDIlib_send_destroy NDIlib_send_destroy;
extern TNDIlib_send_send_video_v2 NDIlib_send_send_video_v2;
extern TNDIlib_send_send_video_async_v2 NDIlib_send_send_video_async_v2;
extern TNDIlib_send_send_audio_v2 NDIlib_send_send_audio_v2;
extern TNDIlib_send_add_connection_metadata NDIlib_send_add_connection_metadata;
#endif

// The runtime's libraries in load order (without ".so").
inline constexpr int32_t NDILibraryCount = 7;
extern const char16_t* const NDILibraryNames[NDILibraryCount];

// Loads the libraries from Folder (relative: below the program's folder) and binds the entry
// points. True only when every required library loaded, every entry point was found and at
// least one of the two plug-in libraries loaded; otherwise everything is unloaded again.
bool LoadNDIRuntime(const String& Folder = u"NDI/");
// Clears the entry points and frees the libraries.
void UnloadNDIRuntime();

// At start: loads the runtime from Folder and initialises it; the runtime counts as loaded
// only when both succeed. At the end: unloads it (the runtime's own destroy is not called).
// Once FinalizeNDIRuntime returns, no call into the runtime runs or is made later, and every
// sender instance it gave has been destroyed.
void InitNDIRuntime(const String& Folder = u"NDI/");
void FinalizeNDIRuntime();
bool NDIRuntimeLoaded() noexcept;

// The senders' calls, from any thread. Each runs only while the runtime is loaded and, but for
// the create, only for an instance it gave that was not destroyed yet; otherwise it does
// nothing (the create answers nil, the sends false).
NDIlib_send_instance_t NDISendCreate(const NDIlib_send_create_t* Settings);
void NDISendDestroy(NDIlib_send_instance_t Instance);
bool NDISendVideo(NDIlib_send_instance_t Instance, const NDIlib_video_frame_v2_t* Frame);
bool NDISendVideoAsync(NDIlib_send_instance_t Instance, const NDIlib_video_frame_v2_t* Frame);
bool NDISendAudio(NDIlib_send_instance_t Instance, const NDIlib_audio_frame_v2_t* Frame);
bool NDISendAddConnectionMetadata(NDIlib_send_instance_t Instance, const NDIlib_metadata_frame_t* Metadata);

class TkvNewTekNDIDependecies {
 public:
  TkvNewTekNDIDependecies() = delete;
  // Raises the loader's exception (the libraries that failed) when the runtime is not loaded.
  static void CheckForErrors();
};
