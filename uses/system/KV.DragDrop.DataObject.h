// The program's front of the platform's drag-and-drop and clipboard data object: the
// interface the editors and lists use, and the factory that a platform module fills at
// start with the function that wraps a system data object.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "System.h"

class TkvMemoryStream;
class TStringList;

// One data object of a drag or of the clipboard, by 16-bit clipboard format
// (OS.ClipboardFormats). The drag itself (BeginDragDrop) joins this interface with the
// platform's drag source, which needs the class library's controls and bitmaps.
class IkvDataObject : public virtual IInterface {
 public:
  virtual String GetAsString(uint16_t DataType) = 0;
  virtual void SetAsString(uint16_t DataType, const String& Value) = 0;
  // A new stream, or null when the format is absent.
  virtual std::unique_ptr<TkvMemoryStream> GetAsStream(uint16_t DataType) = 0;
  virtual void SetAsStream(uint16_t DataType, TkvMemoryStream& Value) = 0;
  // A new list, or null when the format is absent.
  virtual std::unique_ptr<TStringList> GetAsStringList(uint16_t DataType) = 0;
  virtual void SetAsStringList(uint16_t DataType, TStringList& Value) = 0;
  // The system data object that this one wraps.
  virtual void* GetDataObject() = 0;
  virtual bool IsValidType(uint16_t DataType) = 0;
  virtual bool IsValidType(const std::vector<uint16_t>& DataTypes) = 0;
  // True when the data was put there by the instance with this source id.
  virtual bool IsMyData(int64_t SourceID) = 0;
};

using TkvDataObjectCreateMethod = Ref<IkvDataObject> (*)(void* DataObject);

class TkvDataObject {
 public:
  TkvDataObject() = delete;
  // The wrapper made by the registered function. Raises Exception "No default
  // DataObject loaded. ..." before a platform module registered one.
  static Ref<IkvDataObject> Create(void* DataObject);
  // The last registration wins; nullptr unregisters.
  static void RegisterDefaultCreateMethod(TkvDataObjectCreateMethod CreateMethod) noexcept;
};
