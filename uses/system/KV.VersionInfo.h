// Version information of program files and dotted version strings that compare in
// version order ("8.0.7.0", with the stages "A" and "B" below every number).
#pragma once

#include "System.h"

struct TVersionInfo {
  String CompanyName;
  String FileVersion;
  String LegalCopyright;
  String ProductName;
  String ProductVersion;
  String ProductBuild;
};

// The version information of a program file. Linux executables carry no version
// resource: the running program's own file gives the compiled-in information, any
// other file six empty texts.
TVersionInfo ReadFileVersionInfo(const String& FileName);

// The running program's version information, made once on first use; its
// ProductBuild falls back to FileVersion, without a trailing ".0".
const TVersionInfo& AppVersionInfo();

// Up to four 16-bit fields, the first part in the high bits: "A" = 0, "B" = 1,
// a number n = n + 2 (clamped to 0..65535 so a huge part never spills into its
// neighbour). Raises EConvertError for a part that is not an integer.
uint64_t VersionStringToInt64(const String& S);

// 1, 0 or -1, over the parts both strings have.
int32_t CompareVersionStrings(const String& A, const String& B);

int32_t CountDots(const String& S);

// S cut before its (Count + 1)-th "."; S whole when it has no more points.
String TruncateVersionString(const String& S, int32_t Count);
