#include "KV.NewTekNDI.h"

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

constexpr int32_t kPluginAnyCPU = 4;
constexpr int32_t kPluginX64 = 5;
constexpr int32_t kMainLibrary = 6;

// Written by the load and unload calls from main only.
TkvLibHandles GHandles;
bool GLoaded = false;
String GErrors;

int32_t IndexOf(const char* Name) {
  for (int32_t i = 0; i < NDIEntryPointCount; ++i)
    if (std::string_view(NDIEntryPointNames[i]) == Name) return i;
  return -1;
}

template <typename F>
F EntryPoint(const char* Name) {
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
    if (IsOptionalNDIPlugin(i)) Item.CanFail = IsOptionalNDIPlugin;
    Items.push_back(std::move(Item));
  }
  return Items;
}

}  // namespace

bool LoadNDIRuntime(const String& Folder) {
  const String Path = !Folder.empty() && Folder.back() != u'/' ? Folder + u"/" : Folder;
  if (!TkvLibLoader::Load(Path, GHandles, NDILibraries(), GErrors)) return false;
  if (GHandles[kPluginAnyCPU] == nullptr && GHandles[kPluginX64] == nullptr) {
    UnloadNDIRuntime();
    return false;
  }
  return true;
}

void UnloadNDIRuntime() {
  TkvLibLoader::Unload(GHandles, NDILibraries());
  GLoaded = false;
}

void InitNDIRuntime(const String& Folder) {
  if (!LoadNDIRuntime(Folder)) return;
  GLoaded = NDIlib_initialize();
  // A runtime that refuses to start is let go at once.
  if (!GLoaded) UnloadNDIRuntime();
}

void FinalizeNDIRuntime() {
  GErrors.clear();
  if (GLoaded) UnloadNDIRuntime();
}

bool NDIRuntimeLoaded() noexcept { return GLoaded; }

void TkvNewTekNDIDependecies::CheckForErrors() {
  if (!GLoaded) TkvLibLoader::RaiseException(GErrors);
}
