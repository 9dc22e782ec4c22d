#include "KV.LibLoader.h"

#include <dlfcn.h>

#include "KV.FileUtils.h"
#include "System.SysUtils.h"

namespace {

bool IsSoname(const String& Name) { return Name.find(u".so") != String::npos; }

String WithSeparator(const String& Folder) {
  if (!Folder.empty() && Folder.back() == u'/') return Folder;
  return Folder + u"/";
}

}  // namespace

String TkvLibLoader::LibraryPath(const String& LibaryPath, const String& Name) {
  const String file = IsSoname(Name) ? Name : Name + u".so";
  if (LibaryPath.empty()) {
    // A soname is left to the system's loader (its cache and search path); a library
    // of our own lies beside the program.
    if (IsSoname(Name)) return file;
    return WithSeparator(GetProgramDir()) + file;
  }
  if (LibaryPath.front() == u'/') return WithSeparator(LibaryPath) + file;
  return WithSeparator(GetProgramDir()) + WithSeparator(LibaryPath) + file;
}

bool TkvLibLoader::Load(const String& LibaryPath, TkvLibHandles& Handles, const TkvLibItems& ALibraries,
                        String& Errors) {
  Errors.clear();
  Handles.assign(ALibraries.size(), nullptr);
  bool failed = false;
  for (size_t i = 0; i < ALibraries.size(); ++i) {
    const TkvLibItem& item = ALibraries[i];
    const auto index = static_cast<int32_t>(i);
    if (item.CanLoad && !item.CanLoad(index)) continue;
    const String path = LibraryPath(LibaryPath, item.Name);
    void* handle = dlopen(UTF16ToUTF8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      if (!(item.CanFail && item.CanFail(index))) {
        failed = true;
        Errors += u"\r\n" + path;
      }
      continue;
    }
    Handles[i] = handle;
    if (!failed && item.Fixup && !item.Fixup(handle)) {
      Unload(Handles, ALibraries);
      return false;
    }
  }
  if (failed) {
    Unload(Handles, ALibraries);
    return false;
  }
  return true;
}

void TkvLibLoader::Unload(TkvLibHandles& Handles, const TkvLibItems& ALibraries) {
  for (const TkvLibItem& item : ALibraries)
    if (item.Unfix) item.Unfix();
  for (void*& handle : Handles) {
    if (handle) dlclose(handle);
    handle = nullptr;
  }
}

bool TkvLibLoader::FixupStub(void* AHandle, const String& AName, void*& VStub) {
  VStub = AHandle ? dlsym(AHandle, UTF16ToUTF8(AName).c_str()) : nullptr;
  return VStub != nullptr;
}

void TkvLibLoader::RaiseException(const String& Errors) {
  throw LibraryLoadException(Format(u"\r\nUnable to load library(s). %s", {Errors}));
}
