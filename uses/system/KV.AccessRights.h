// Access rights of shared files and folders, on POSIX modes.
//
// Files that several users of one computer share (the computer-wide settings and
// the shared documents folder) are made group-writable; folders also get the
// setgid bit so what is created inside keeps their group. Nothing is ever made
// world-writable.
#pragma once

#include "System.h"

// True when Path already grants, or now grants, its group read and write access
// (and search on folders). Paths outside the computer-wide data folder and the
// shared documents folder are left alone and give true. False when Path does not
// exist or its mode cannot be changed.
bool GrantFullAccess(const String& Path);

// True when the current user may read, write and delete Path: read and write on
// it (and search on a folder) plus write and search on its parent folder. A
// path that does not exist gives true.
bool CheckFileAccess(const String& Path);
