// A developer aid: writes a readable, JSON-like dump of objects, lists and values into a text
// stream (UTF-8 without BOM, CR LF, flushed after every write). Objects take part by deriving
// from IDebugInspectable (they are given the writer) or IDebugInspectableStream (they are given
// the stream); object lists and string lists are written as lists. Each inspection keeps the
// objects it is inside of and a nesting limit, so a cycle or a very deep graph ends in an
// error mark instead of running forever.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <unordered_set>

#include "KV.Utils.h"
#include "System.Classes.h"
#include "System.Variants.h"
#include "System.h"

enum class TWriteJSONMode : uint8_t { Loose, Strict };
enum class TBeginNewLine : uint8_t { Normal, Indent, Outdent };

class IKVDebugWriter;

// An object that writes itself through the writer.
class IDebugInspectable {
 public:
  virtual void DebugInspect(const Ref<IKVDebugWriter>& Writer) = 0;

 protected:
  ~IDebugInspectable() = default;
};

// An object that writes itself straight into the target stream.
class IDebugInspectableStream {
 public:
  virtual void DebugInspect(TStream& Stream) = 0;

 protected:
  ~IDebugInspectableStream() = default;
};

// The type information of the values the generic Value passes on. Class types without a
// specialisation count as records.
template <typename T>
PTypeInfo DebugTypeInfo() {
  static const TTypeInfo Info = [] {
    TTypeInfo I;
    I.Kind = std::is_class_v<T> ? tkRecord : tkUnknown;
    return I;
  }();
  return &Info;
}
template <>
PTypeInfo DebugTypeInfo<String>();
template <>
PTypeInfo DebugTypeInfo<bool>();
template <>
PTypeInfo DebugTypeInfo<int32_t>();
template <>
PTypeInfo DebugTypeInfo<uint32_t>();
template <>
PTypeInfo DebugTypeInfo<int64_t>();
template <>
PTypeInfo DebugTypeInfo<uint64_t>();
template <>
PTypeInfo DebugTypeInfo<double>();
template <>
PTypeInfo DebugTypeInfo<float>();
template <>
PTypeInfo DebugTypeInfo<char16_t>();
template <>
PTypeInfo DebugTypeInfo<Variant>();
template <>
PTypeInfo DebugTypeInfo<TObject*>();
template <>
PTypeInfo DebugTypeInfo<Ref<IInterface>>();

// The result of the name-only Prop and of the argument-less Inspect: a value of any type follows.
struct TInspectAny {
  Ref<IKVDebugWriter> FWriter;

  Ref<IKVDebugWriter> Inspect(const Ref<IInterface>& Value);
  Ref<IKVDebugWriter> Inspect(TObject* Value);
  template <typename T>
  Ref<IKVDebugWriter> Value(const T& V, bool Last = false);
};

class IKVDebugWriter : public virtual IInterface {
 public:
  virtual TWriteJSONMode GetJSONMode() = 0;
  virtual TStream* GetAsStream() = 0;
  virtual int32_t GetDepth() = 0;
  virtual String GetIndentStr() = 0;
  virtual Ref<IKVDebugWriter> Write(const String& Value) = 0;
  virtual Ref<IKVDebugWriter> WriteLn(const String& Value, TBeginNewLine BeginLine = TBeginNewLine::Normal) = 0;
  virtual Ref<IKVDebugWriter> Wrt(const String& Value) = 0;
  virtual Ref<IKVDebugWriter> WLn(const String& Value, TBeginNewLine BeginLine = TBeginNewLine::Normal) = 0;
  virtual Ref<IKVDebugWriter> Error(const String& Msg) = 0;
  virtual Ref<IKVDebugWriter> Error(const String& Fmt, std::initializer_list<TVarRec> Args) = 0;
  virtual Ref<IKVDebugWriter> Indent() = 0;
  virtual Ref<IKVDebugWriter> Outdent() = 0;
  virtual Ref<IKVDebugWriter> BeginList(const String& Name) = 0;
  virtual Ref<IKVDebugWriter> EndList(bool Last) = 0;
  virtual Ref<IKVDebugWriter> BeginObject(const String& Name) = 0;
  virtual Ref<IKVDebugWriter> EndObject(bool Last) = 0;
  virtual TInspectAny Prop(const String& Name) = 0;
  virtual Ref<IKVDebugWriter> Prop(const String& Name, const String& Value, bool Last = false) = 0;
  virtual Ref<IKVDebugWriter> Prop(const String& Name, bool Value, bool Last = false) = 0;
  virtual Ref<IKVDebugWriter> Prop(const String& Name, int32_t Value, bool Last = false) = 0;
  virtual Ref<IKVDebugWriter> Prop(const String& Name, double Value, bool Last = false) = 0;
  virtual Ref<IKVDebugWriter> Prop(const String& Name, const Ref<IInterface>& Value, bool Last = false) = 0;
  virtual Ref<IKVDebugWriter> Prop(const String& Name, TObject* Value, bool Last = false) = 0;
  virtual Ref<IKVDebugWriter> Value(const String& Value, bool Last = false) = 0;
  virtual Ref<IKVDebugWriter> Value(bool Value, bool Last = false) = 0;
  virtual Ref<IKVDebugWriter> Value(int32_t Value, bool Last = false) = 0;
  virtual Ref<IKVDebugWriter> Value(double Value, bool Last = false) = 0;
  virtual Ref<IKVDebugWriter> Value(const Ref<IInterface>& Value, bool Last = false) = 0;
  virtual Ref<IKVDebugWriter> Value(TObject* Value, bool Last = false) = 0;
  virtual TInspectAny Inspect() = 0;
  virtual Ref<IKVDebugWriter> Inspect(const Ref<IInterface>& Value) = 0;
  virtual Ref<IKVDebugWriter> Inspect(TObject* Value) = 0;

  // A value described by TypeInfo (what the generic Value passes on). A set's elements are
  // described by SetElementType; sets are stored as TSet (bit i = ordinal i).
  virtual Ref<IKVDebugWriter> DebugWriteValue(const void* Value, PTypeInfo TypeInfo, bool Last,
                                              PTypeInfo SetElementType = nullptr) = 0;

  // Text literals are strings, not Booleans.
  Ref<IKVDebugWriter> Prop(const String& Name, const char16_t* Value, bool Last = false) {
    return Prop(Name, String(Value), Last);
  }
  Ref<IKVDebugWriter> Value(const char16_t* V, bool Last = false) { return Value(String(V), Last); }
  template <typename E>
  Ref<IKVDebugWriter> SetValue(const TSet<E>& V, PTypeInfo ElementType, bool Last = false) {
    return DebugWriteValue(&V, &SetTypeInfo(), Last, ElementType);
  }
  static const TTypeInfo& SetTypeInfo();
};

class TKVDebugWriter : public TInterfacedObject, public IKVDebugWriter {
 public:
  // Nested inspections deeper than this write an error mark instead.
  static constexpr int32_t MaxInspectDepth = 64;

  TKVDebugWriter(TStream* Stream, TWriteJSONMode Mode, bool OwnsStream);
  // Creates or replaces the file.
  TKVDebugWriter(const String& FileName, TWriteJSONMode Mode);
  ~TKVDebugWriter() override;

  using IKVDebugWriter::Prop;
  using IKVDebugWriter::Value;

  TWriteJSONMode GetJSONMode() override { return FMode; }
  TStream* GetAsStream() override { return FStream; }
  int32_t GetDepth() override { return FDepth; }
  String GetIndentStr() override { return FIndent; }
  Ref<IKVDebugWriter> Write(const String& Value) override;
  Ref<IKVDebugWriter> WriteLn(const String& Value, TBeginNewLine BeginLine = TBeginNewLine::Normal) override;
  Ref<IKVDebugWriter> Wrt(const String& Value) override { return Write(Value); }
  Ref<IKVDebugWriter> WLn(const String& Value, TBeginNewLine BeginLine = TBeginNewLine::Normal) override {
    return WriteLn(Value, BeginLine);
  }
  Ref<IKVDebugWriter> Error(const String& Msg) override;
  Ref<IKVDebugWriter> Error(const String& Fmt, std::initializer_list<TVarRec> Args) override;
  Ref<IKVDebugWriter> Indent() override;
  Ref<IKVDebugWriter> Outdent() override;
  Ref<IKVDebugWriter> BeginList(const String& Name) override;
  Ref<IKVDebugWriter> EndList(bool Last) override;
  Ref<IKVDebugWriter> BeginObject(const String& Name) override;
  Ref<IKVDebugWriter> EndObject(bool Last) override;
  TInspectAny Prop(const String& Name) override;
  Ref<IKVDebugWriter> Prop(const String& Name, const String& Value, bool Last = false) override;
  Ref<IKVDebugWriter> Prop(const String& Name, bool Value, bool Last = false) override;
  Ref<IKVDebugWriter> Prop(const String& Name, int32_t Value, bool Last = false) override;
  Ref<IKVDebugWriter> Prop(const String& Name, double Value, bool Last = false) override;
  Ref<IKVDebugWriter> Prop(const String& Name, const Ref<IInterface>& Value, bool Last = false) override;
  Ref<IKVDebugWriter> Prop(const String& Name, TObject* Value, bool Last = false) override;
  Ref<IKVDebugWriter> Value(const String& Value, bool Last = false) override;
  Ref<IKVDebugWriter> Value(bool Value, bool Last = false) override;
  Ref<IKVDebugWriter> Value(int32_t Value, bool Last = false) override;
  Ref<IKVDebugWriter> Value(double Value, bool Last = false) override;
  Ref<IKVDebugWriter> Value(const Ref<IInterface>& Value, bool Last = false) override;
  Ref<IKVDebugWriter> Value(TObject* Value, bool Last = false) override;
  TInspectAny Inspect() override;
  Ref<IKVDebugWriter> Inspect(const Ref<IInterface>& Value) override;
  Ref<IKVDebugWriter> Inspect(TObject* Value) override;
  Ref<IKVDebugWriter> DebugWriteValue(const void* Value, PTypeInfo TypeInfo, bool Last,
                                      PTypeInfo SetElementType = nullptr) override;

 private:
  Ref<IKVDebugWriter> Self() { return Ref<IKVDebugWriter>(this); }
  void EndItem(bool Last);
  void WriteSet(const void* Value, PTypeInfo TypeInfo, PTypeInfo ElementType);
  // Rule "DebugInspect": true when Obj wrote itself.
  bool TryInspectSelf(TObject* Obj);
  // The cycle and depth guard around an inspection of Obj; false (with an error mark
  // written) when Obj is already being inspected or the nesting is too deep.
  bool EnterInspect(const void* Obj);
  void LeaveInspect(const void* Obj);

  TWriteJSONMode FMode;
  TStream* FStream;
  std::unique_ptr<TStreamWriter> FWriter;
  int32_t FDepth = 0;
  String FIndent;
  std::unordered_set<const void*> FInspecting;  // objects whose inspection is under way
  int32_t FInspectDepth = 0;
};

template <typename T>
Ref<IKVDebugWriter> TInspectAny::Value(const T& V, bool Last) {
  return FWriter->DebugWriteValue(&V, DebugTypeInfo<T>(), Last);
}

// The name of the class of Obj, for error marks.
String DebugClassName(const void* Obj, const std::type_info& Type);
