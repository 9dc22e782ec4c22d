// The files of a DVD-Video VIDEO_TS folder, wherever it lives: a folder of the file system
// (names found whatever their case), or the VIDEO_TS folder inside an image file or an
// unmounted disc's block device, which libdvdread reads ("<image or device>/VIDEO_TS/<name>").
// Every byte the DVD readers take (IFO and BUP loads, VOB sectors) is read here.
//
// One libdvdread handle serves an image while anything holds it: the open files of the image
// and OSDVDHoldVolume's result share it, and its calls run under its own mutex, so files of
// one image may be read on several threads. Without a user-installed CSS library an
// encrypted disc's title sectors are read as they are on the disc (scrambled).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "System.h"

class TOSDVDFile {
 public:
  virtual ~TOSDVDFile() = default;
  // The path as found: a folder's spelling on disk; the upper-case name inside an image.
  const String& Path() const { return FPath; }
  int64_t Size() const { return FSize; }
  // Reads Len bytes from byte Offset. False when any of them cannot be read (past the end,
  // a read error, a read failed by the test hook); the buffer's content is then undefined.
  bool ReadAt(int64_t Offset, void* Buf, size_t Len);

 protected:
  virtual bool DoReadAt(int64_t Offset, void* Buf, size_t Len) = 0;

  String FPath;
  int64_t FSize = 0;
};

// Splits Path when the part before its last "/VIDEO_TS" (any case) names an image file or a
// block device: Image that part, Name what follows "/VIDEO_TS/" (empty for the folder
// itself). False for paths of the file system.
bool OSDVDSplitImagePath(const String& Path, String& Image, String& Name);

// The file's path as found (see TOSDVDFile::Path), or empty when there is no such file. Inside
// an image only the names of a DVD-Video volume exist (VIDEO_TS.IFO/.BUP/.VOB,
// VTS_nn_0.IFO/.BUP/.VOB, VTS_nn_k.VOB for each title part).
String OSDVDFindFile(const String& Path);
bool OSDVDFileExists(const String& Path);
// A folder of the file system, or the VIDEO_TS folder of something libdvdread opens.
bool OSDVDDirectoryExists(const String& Folder);

// Opens a file for reading (others may read it too). A missing or unopenable file raises
// EFOpenError "Cannot open file \"<path>\". <reason>".
std::unique_ptr<TOSDVDFile> OSDVDOpenFile(const String& Path);
// The whole file; raises as OSDVDOpenFile, or EReadError "Unexpected end of stream" when a
// read fails.
TBytes OSDVDReadFile(const String& Path);

// Keeps the libdvdread handle of the image behind Folder open while the result lives, so
// that the files of one volume opened one after another share it; nullptr for a folder of
// the file system or an image libdvdread cannot open.
std::shared_ptr<void> OSDVDHoldVolume(const String& Folder);

// Where libdvdread's messages go ("libdvdread: <message>"); standard error until set.
using TOSDVDLogSink = std::function<void(const String& Line)>;
void OSDVDSetLogSink(TOSDVDLogSink Sink);

// For tests only: called before every read with the file's found path and the byte range;
// true fails that read. Returns the previous hook; nullptr removes it.
using TOSDVDReadHook = std::function<bool(const String& Path, int64_t Offset, int64_t Len)>;
TOSDVDReadHook OSDVDSetReadHook(TOSDVDReadHook Hook);
