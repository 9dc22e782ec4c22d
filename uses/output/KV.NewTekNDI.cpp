/*
 * Loads the NDI libraries at run time, binds their functions and lets several threads send without
 * the runtime being unloaded under a call. InitNDIRuntime loads, binds and starts the runtime and
 * only then sets GLoaded, which opens the send functions. Their calls are counted in GUses, and
 * GInstances lists the living senders, both under GUseLock. UnloadNDIRuntime clears GLoaded, waits
 * for the count to reach 0, destroys the senders left over and then lets the libraries go.
 */
#include "KV.NewTekNDI.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "KV.LibLoader.h"

const char* const NDIEntryPointNames[NDIEntryPointCount] = {
#define LMR_NDI_NAME(N) #N,
    LMR_NDI_ENTRY_POINTS(LMR_NDI_NAME)
#undef LMR_NDI_NAME
};

void* NDIEntryPoints[NDIEntryPointCount] = {};

TNDIlib_initialize NDIlib_initialize = nullptr;
TNDIlib_send_create NDIlib_send_create = nullptr;
TNDIlib_send_destroy NDIlib_send_destroy = nullptr;
TNDIlib_send_send_video_v2 NDIlib_send_send_video_v2 = nullptr;
TNDIlib_send_send_video_async_v2 NDIlib_send_send_video_async_v2 = nullptr;
TNDIlib_send_send_audio_v2 NDIlib_send_send_audio_v2 = nullptr;
TNDIlib_send_add_connection_metadata NDIlib_send_add_connection_metadata = nullptr;

const char16_t* const NDILibraryNames[NDILibraryCount] = {u"avutil-ndi-56",
                                                          u"swresample-ndi-3",
                                                          u"avcodec-ndi-58",
                                                          u"avformat-ndi-58",
                                                          u"Processing.NDI.Plugins.IPCam.AnyCPU.x64",
                                                          u"Processing.NDI.Plugins.IPCam.x64",
                                                          u"Processing.NDI.Lib.x64"};

namespace {

// Positions in NDILibraryNames, used as indexes into GHandles too; reordering the names means
// changing these.
constexpr int32_t kPluginAnyCPU = 4;
constexpr int32_t kPluginX64 = 5;
constexpr int32_t kMainLibrary = 6;

// Written by the load and unload calls from main only.
TkvLibHandles GHandles;
String GErrors;
// Read by every thread; written under GUseLock by the init and the unload.
std::atomic<bool> GLoaded{false};

// GUseLock guards GUses (the calls into the runtime in progress) and GInstances (the sender
// instances the runtime gave and that were not destroyed yet); GUsesDone is signalled when the
// last use ends.
std::mutex GUseLock;
std::condition_variable GUsesDone;
int32_t GUses = 0;
std::vector<NDIlib_send_instance_t> GInstances;

// A use of the runtime for one call: taken only while it is loaded and (when Instance is not
// nil) Instance is alive; the unload waits for it to end.
class TNDIUse {
 public:
  // The lock covers only the check and the count, not the call that follows, so several threads
  // can be in the runtime at once. A nil Instance skips the lookup, which is why the send
  // functions test for it themselves.
  explicit TNDIUse(NDIlib_send_instance_t Instance) {
    std::lock_guard<std::mutex> L(GUseLock);
    if (!GLoaded.load()) return;
    if (Instance && std::find(GInstances.begin(), GInstances.end(), Instance) == GInstances.end()) return;
    ++GUses;
    FTaken = true;
  }
  ~TNDIUse() {
    // A refused use was not counted, so it must not lower GUses.
    if (!FTaken) return;
    std::lock_guard<std::mutex> L(GUseLock);
    if (--GUses == 0) GUsesDone.notify_all();
  }
  TNDIUse(const TNDIUse&) = delete;
  TNDIUse& operator=(const TNDIUse&) = delete;
  explicit operator bool() const noexcept { return FTaken; }

 private:
  bool FTaken = false;
};

int32_t IndexOf(const char* Name) {
  for (int32_t i = 0; i < NDIEntryPointCount; ++i)
    if (std::string_view(NDIEntryPointNames[i]) == Name) return i;
  return -1;
}

template <typename F>
F EntryPoint(const char* Name) {
  // Name has to be one of NDIEntryPointNames: for another IndexOf gives -1, which is no index into
  // the table.
  return reinterpret_cast<F>(NDIEntryPoints[IndexOf(Name)]);
}

void ClearNDIEntryPoints() {
  for (void*& P : NDIEntryPoints) P = nullptr;
  NDIlib_initialize = nullptr;
  NDIlib_send_create = nullptr;
  NDIlib_send_destroy = nullptr;
  NDIlib_send_send_video_v2 = nullptr;
  NDIlib_send_send_video_async_v2 = nullptr;
  NDIlib_send_send_audio_v2 = nullptr;
  NDIlib_send_add_connection_metadata = nullptr;
}

// Binds every entry point in the listed order; false at the first that is missing.
bool BindNDIEntryPoints(void* Handle) {
  // The typed pointers are filled only once the whole table is bound, so a missing entry leaves
  // them as they were.
  for (int32_t i = 0; i < NDIEntryPointCount; ++i)
    if (!TkvLibLoader::FixupStub(Handle, UTF8ToUTF16(NDIEntryPointNames[i]), NDIEntryPoints[i])) return false;
  NDIlib_initialize = EntryPoint<TNDIlib_initialize>("NDIlib_initialize");
  NDIlib_send_create = EntryPoint<TNDIlib_send_create>("NDIlib_send_create");
  NDIlib_send_destroy = EntryPoint<TNDIlib_send_destroy>("NDIlib_send_destroy");
  NDIlib_send_send_video_v2 = EntryPoint<TNDIlib_send_send_video_v2>("NDIlib_send_send_video_v2");
  NDIlib_send_send_video_async_v2 = EntryPoint<TNDIlib_send_send_video_async_v2>("NDIlib_send_send_video_async_v2");
  NDIlib_send_send_audio_v2 = EntryPoint<TNDIlib_send_send_audio_v2>("NDIlib_send_send_audio_v2");
  NDIlib_send_add_connection_metadata =
      EntryPoint<TNDIlib_send_add_connection_metadata>("NDIlib_send_add_connection_metadata");
  return true;
}

bool IsOptionalNDIPlugin(int32_t Index) { return Index == kPluginAnyCPU || Index == kPluginX64; }

TkvLibItems NDILibraries() {
  TkvLibItems Items;
  for (int32_t i = 0; i < NDILibraryCount; ++i) {
    TkvLibItem Item;
    Item.Name = NDILibraryNames[i];
    if (i == kMainLibrary) {
      Item.Fixup = BindNDIEntryPoints;
      Item.Unfix = ClearNDIEntryPoints;
    }
    // Either plugin may be absent, but not both: LoadNDIRuntime insists on one of the two.
    if (IsOptionalNDIPlugin(i)) Item.CanFail = IsOptionalNDIPlugin;
    Items.push_back(std::move(Item));
  }
  return Items;
}

}  // namespace

bool LoadNDIRuntime(const String& Folder) {
  // "/opt/ndi" becomes "/opt/ndi/"; an empty Folder stays empty instead of turning into the root.
  const String Path = !Folder.empty() && Folder.back() != u'/' ? Folder + u"/" : Folder;
  if (!TkvLibLoader::Load(Path, GHandles, NDILibraries(), GErrors)) return false;
  if (GHandles[kPluginAnyCPU] == nullptr && GHandles[kPluginX64] == nullptr) {
    UnloadNDIRuntime();
    return false;
  }
  return true;
}

void UnloadNDIRuntime() {
  std::vector<NDIlib_send_instance_t> Alive;
  {
    // No use starts from here on; the ones in progress end first.
    std::unique_lock<std::mutex> L(GUseLock);
    // Cleared under the lock, so a use is either counted already and waited for, or refused. The
    // wait gives up the lock, which lets the uses in progress end.
    GLoaded.store(false);
    GUsesDone.wait(L, [] { return GUses == 0; });
    Alive.swap(GInstances);
  }
  // Runs while the library is still loaded. Having left GInstances, these senders are unknown to a
  // later NDISendDestroy, so they are not destroyed twice.
  for (NDIlib_send_instance_t Instance : Alive)
    if (NDIlib_send_destroy) NDIlib_send_destroy(Instance);
  TkvLibLoader::Unload(GHandles, NDILibraries());
}

void InitNDIRuntime(const String& Folder) {
  if (!LoadNDIRuntime(Folder)) return;
  // GLoaded is still false here, so the send functions stay closed until the runtime has started.
  const bool Started = NDIlib_initialize();
  // A runtime that refuses to start is let go at once.
  if (!Started) {
    UnloadNDIRuntime();
    return;
  }
  std::lock_guard<std::mutex> L(GUseLock);
  GLoaded.store(true);
}

void FinalizeNDIRuntime() {
  GErrors.clear();
  if (GLoaded.load()) UnloadNDIRuntime();
}

bool NDIRuntimeLoaded() noexcept { return GLoaded.load(); }

NDIlib_send_instance_t NDISendCreate(const NDIlib_send_create_t* Settings) {
  const TNDIUse Use(nullptr);
  if (!Use) return nullptr;
  NDIlib_send_instance_t Instance = NDIlib_send_create(Settings);
  if (Instance) {
    // The sender is listed while Use still holds off the unload, so it cannot be missed there.
    // This lock has to end before Use does, because the destructor of Use takes the same mutex.
    std::lock_guard<std::mutex> L(GUseLock);
    GInstances.push_back(Instance);
  }
  return Instance;
}

void NDISendDestroy(NDIlib_send_instance_t Instance) {
  if (!Instance) return;
  {
    std::lock_guard<std::mutex> L(GUseLock);
    const auto It = std::find(GInstances.begin(), GInstances.end(), Instance);
    // Destroyed already (by the unload), or never the runtime's.
    if (!GLoaded.load() || It == GInstances.end()) return;
    // Erasing and counting in one locked step lets only one of two calls for the same sender
    // through, and makes the unload wait for it.
    GInstances.erase(It);
    ++GUses;
  }
  NDIlib_send_destroy(Instance);
  std::lock_guard<std::mutex> L(GUseLock);
  if (--GUses == 0) GUsesDone.notify_all();
}

bool NDISendVideo(NDIlib_send_instance_t Instance, const NDIlib_video_frame_v2_t* Frame) {
  const TNDIUse Use(Instance);
  if (!Use || !Instance) return false;
  NDIlib_send_send_video_v2(Instance, Frame);
  return true;
}

bool NDISendVideoAsync(NDIlib_send_instance_t Instance, const NDIlib_video_frame_v2_t* Frame) {
  const TNDIUse Use(Instance);
  if (!Use || !Instance) return false;
  // Returns before the runtime is done with the frame, so the caller has to keep the picture
  // memory valid and unchanged beyond this call.
  NDIlib_send_send_video_async_v2(Instance, Frame);
  return true;
}

bool NDISendAudio(NDIlib_send_instance_t Instance, const NDIlib_audio_frame_v2_t* Frame) {
  const TNDIUse Use(Instance);
  if (!Use || !Instance) return false;
  NDIlib_send_send_audio_v2(Instance, Frame);
  return true;
}

bool NDISendAddConnectionMetadata(NDIlib_send_instance_t Instance, const NDIlib_metadata_frame_t* Metadata) {
  const TNDIUse Use(Instance);
  if (!Use || !Instance) return false;
  NDIlib_send_add_connection_metadata(Instance, Metadata);
  return true;
}

void TkvNewTekNDIDependecies::CheckForErrors() {
  // Hands on the messages of the last load attempt; FinalizeNDIRuntime empties them.
  if (!GLoaded.load()) TkvLibLoader::RaiseException(GErrors);
}
