// The machine's standard folders on Linux: the XDG base folders (or the four folders
// below LUMORASCENE_ROOT when it is set), the per-user runtime folder, and the
// running program's file.
#pragma once

#include "System.h"

// The folders that stand in for the shell's known folders.
enum class TOSKnownFolder : uint8_t {
  ComputerData,     // all-users application data: $XDG_DATA_HOME (root: computer/)
  UserData,         // roaming application data: $XDG_CONFIG_HOME (root: user/)
  SharedDocuments,  // public documents: the XDG documents folder (root: shared/)
  Temp,             // the user's temporary folder: $XDG_CACHE_HOME (root: temp/)
};

// The folder with a trailing '/'; the empty string when it cannot be named (no
// LUMORASCENE_ROOT, no usable XDG variable and no home folder). Nothing is created.
String OSKnownFolder(TOSKnownFolder Folder);

// The user's home folder with a trailing '/' ($HOME, else the password database);
// empty when unknown.
String OSHomeFolder();

// The per-user runtime folder for lock files, named mutexes and sockets, with a
// trailing '/': <LUMORASCENE_ROOT>/run/ when the root is set, else
// $XDG_RUNTIME_DIR/lumorascene/, else /tmp/lumorascene-<uid>/. It is created with
// mode 0700 when missing; an existing folder must be a real directory owned by this
// user (a group- or world-accessible one is narrowed to 0700). Empty on failure.
String OSRuntimeFolder();

// The full path of the running program file (/proc/self/exe); empty when unknown.
String OSProgramFileName();
