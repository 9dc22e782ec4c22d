// Run-time library loading: a table of shared libraries loaded with dlopen and the
// routines that bind or clear their entry points. Runs on the dynamic loader (dlopen,
// dlsym); the system's own libraries are Debian's, found by their sonames.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "System.h"

// Raised by the dependency checks when a table could not be loaded.
LMR_DECLARE_EXCEPTION(LibraryLoadException, Exception);

// One library of a table.
struct TkvLibItem {
  // The library's file name without folder. A plain name ("NDI") is completed with
  // ".so"; a name that already holds ".so" ("libsqlite3.so.0") is a file name as it
  // stands and, with no folder given, is found by the system's loader by that soname.
  String Name;
  // Binds the library's entry points; empty for a library without entry points.
  std::function<bool(void* Handle)> Fixup;
  // Clears the entry-point variables; may be empty.
  std::function<void()> Unfix;
  // When present and false, the library is not loaded.
  std::function<bool(int32_t Index)> CanLoad;
  // When present and true, a library that cannot be loaded does not fail the table.
  std::function<bool(int32_t Index)> CanFail;
};

using TkvLibItems = std::vector<TkvLibItem>;
using TkvLibHandles = std::vector<void*>;  // parallel to the items; nullptr = not loaded

class TkvLibLoader {
 public:
  TkvLibLoader() = delete;

  // The path a library of the table is loaded from: the folder (empty = the program's
  // folder, relative = below the program's folder, absolute = as given), a separator
  // and the file name; a soname with no folder stays a bare soname.
  static String LibraryPath(const String& LibaryPath, const String& Name);

  // Loads every library of the table and binds its entry points. Errors receives
  // CR LF + the full path of every library that failed to load. False when the table
  // failed; the whole table is then unloaded again.
  static bool Load(const String& LibaryPath, TkvLibHandles& Handles, const TkvLibItems& ALibraries, String& Errors);
  // Clears every item's entry points, then frees every loaded library.
  static void Unload(TkvLibHandles& Handles, const TkvLibItems& ALibraries);

  // Looks AName up in the library; VStub receives its address (nullptr when absent).
  static bool FixupStub(void* AHandle, const String& AName, void*& VStub);
  template <typename F>
  static bool FixupStub(void* AHandle, const String& AName, F*& VStub) {
    void* p = nullptr;
    const bool found = FixupStub(AHandle, AName, p);
    VStub = reinterpret_cast<F*>(p);
    return found;
  }

  // Raises LibraryLoadException with CR LF + "Unable to load library(s). " + Errors.
  [[noreturn]] static void RaiseException(const String& Errors);
};
