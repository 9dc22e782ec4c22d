// TkvDataObjectWin: the program's data object (IkvDataObject) over the class library's drag
// data (FMX.DragDrop), registered as TkvDataObject's create method by InitDragDropLinux (called
// from main). It wraps either the data of an incoming drag or, made without one, its own
// TkvDropSource that an outgoing drag offers.
//
// Encodings, by clipboard format, as on the clipboard (KV.Clipboard.Linux):
//   CF_TEXT, CF_UNICODETEXT, "Rich Text Format"  UTF-8 written; read as UTF-8, else as
//                                                Windows-1252 when the bytes are not UTF-8
//   "Lumorascene Clipboard Source ID"            the signed decimal id in UTF-16LE with a
//                                                two-byte terminator
// Reading stops at the first terminator. Strings of other formats read empty and are not
// written. "Shell IDList Array" and CF_HDROP read as the dropped files: the host gives them as
// a "text/uri-list"; entries that are not local files or are badly encoded are skipped.
// A source id that is not a number is no editor's (IsMyData false). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FMX.DragDrop.h"
#include "KV.DragDrop.DataObject.h"
#include "KV.DragDrop.Source.Linux.h"

class TkvDataObjectWin : public TInterfacedObject, public IkvDataObject {
 public:
  // DataObject: an IFMXDragData* of an incoming drag, or null for a new outgoing one.
  static Ref<IkvDataObject> CreateDragObject(void* DataObject);

  String GetAsString(uint16_t DataType) override;
  void SetAsString(uint16_t DataType, const String& Value) override;
  std::unique_ptr<TkvMemoryStream> GetAsStream(uint16_t DataType) override;
  void SetAsStream(uint16_t DataType, TkvMemoryStream& Value) override;
  std::unique_ptr<TStringList> GetAsStringList(uint16_t DataType) override;
  void SetAsStringList(uint16_t DataType, TStringList& Value) override;
  // The IFMXDragData* this object reads.
  void* GetDataObject() override { return FDataObject.get(); }
  bool IsValidType(uint16_t DataType) override;
  bool IsValidType(const std::vector<uint16_t>& DataTypes) override;
  bool IsMyData(int64_t SourceID) override;
  // Runs an outgoing drag of this object's own formats through the drag service (nothing for
  // a wrapped incoming drag or without a service); the effect taken.
  uint32_t BeginDragDrop(const TPointF& BitmapHotSpot, uint32_t DragEffect, const TBitmap* Bitmap);

  // "text/uri-list" text to local file paths.
  static std::vector<String> UriListToPaths(const TBytes& UriList);

 private:
  explicit TkvDataObjectWin(Ref<IFMXDragData> DataObject);
  bool GetBytes(uint16_t DataType, TBytes& Data);
  void SetBytes(uint16_t DataType, const TBytes& Data);

  Ref<IFMXDragData> FDataObject;
  Ref<TkvDropSource> FDropSource;  // own data of an outgoing drag; null for an incoming one
  std::vector<uint16_t> FDataTypes;
  bool FMyDataLoaded = false;
  int64_t FMyData = 0;
};

void InitDragDropLinux() noexcept;
