// Property sets: trees of named, typed values (settings, styles, undo snapshots) and
// their settings files, UTF-8 INI text with the top-level values in the section "[]" and
// each nested set in a section of its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "KV.Base.h"
#include "KV.DataSet.h"
#include "System.Classes.h"
#include "System.Variants.h"

class TkvPropertySet;

// A typed value cell of a property set; a dtPropSet value holds a nested set. A new value
// is null. The value owns what it holds (texts, streams, lists, pictures, nested sets).
class TkvPropertyValue : public TkvBaseField {
 public:
  TkvPropertyValue();
  explicit TkvPropertyValue(TkvFieldType AFieldType);
  ~TkvPropertyValue() override;

  // Null Buffer: whether a value is present. Otherwise copies a present value into Buffer
  // in the row form of TkvBaseField (dtPropSet: the TkvPropertySet* pointer) and answers
  // true; a null value leaves Buffer alone and answers false.
  bool GetData(void* Buffer) override;
  // Releases the held value; then stores Buffer's value (a null Buffer leaves the value
  // null). Object types take over the object. Always true. A change of the owning set.
  bool SetData(const void* Buffer) override;

  // The nested set of a dtPropSet value, created empty on first request; null for other types.
  TkvPropertySet* GetPropSet();
  // Takes Source's type and null state and a copy of its value: pictures and nested sets
  // deep, every other type through AsVariant (so blobs and id lists arrive empty).
  void Assign(TkvPropertyValue& Source);

  TkvPropertySet* Owner() const { return FOwner; }

 private:
  friend class TkvPropertySet;
  void Release();

  TkvPropertySet* FOwner = nullptr;
  // dtInt, dtInt64, dtDateTime, dtBoolean, dtByte in FInt; dtNumeric in FDouble; texts and
  // objects in FPtr (a std::string* for dtStr and dtRTF).
  union {
    int64_t FInt = 0;
    double FDouble;
    void* FPtr;
  } FValue;
  bool FNull = true;
};

// Names compare exactly (case and every character count); iteration is in ascending
// code-unit order of the names. No lock: one thread at a time.
//
// A watched set (and every set nested in it, however deep) counts each change of its values,
// names and nested sets, made through any member, also through a value that Field handed out,
// in one process-wide revision: a reader that keeps something derived from watched sets keeps
// it while WatchedRevision() reads the same.
class TkvPropertySet : public TkvObject {
 public:
  using TDictionary = std::map<String, std::unique_ptr<TkvPropertyValue>>;

  TkvPropertySet();
  ~TkvPropertySet() override;

  const TDictionary& Dictionary() const { return FDictionary; }

  // Watching is a property of the outermost set; a nested set follows the set that holds it.
  void SetWatched(bool Value) { FWatched = Value; }
  bool Watched() const;
  // The revision of all watched data (TkvWatchedRevision): it grows at every change of a
  // watched set. Any thread.
  static uint64_t WatchedRevision() noexcept { return TkvWatchedRevision::Get(); }

  TkvPropertyValue* Field(const String& FieldName) const;
  // With Create a missing name gets a new null value of FieldType.
  TkvPropertyValue* Field(const String& FieldName, bool Create, TkvFieldType FieldType);
  // The value in the nested set Section; null when Section is missing or not a nested set.
  TkvPropertyValue* Field(const String& Section, const String& FieldName) const;
  // With Create a missing Section becomes a nested set and a missing name a FieldType value.
  TkvPropertyValue* Field(const String& Section, const String& FieldName, bool Create, TkvFieldType FieldType);
  bool Contains(const String& FieldName) const;
  bool Contains(const String& Section, const String& FieldName) const;
  // Stores Value (taking ownership) under the name; a value stored there before is destroyed.
  void SetField(const String& FieldName, std::unique_ptr<TkvPropertyValue> Value);
  void Remove(const String& FieldName);
  void Remove(const String& Section, const String& FieldName);
  // Removes the name here and in every nested set, recursively.
  void RemoveRecursive(const String& FieldName);
  void Clear();

  // Deep copies; a null PropertySet leaves this set empty.
  void Assign(const TkvPropertySet* PropertySet);
  void AssignSection(const TkvPropertySet* PropertySet, const String& Section);
  void AssignPropertySetToSection(const TkvPropertySet* PropertySet, const String& DestSection);
  // Without CanOverride adds what is missing and merges nested sets; with it every value of
  // PropertySet replaces this set's value of the same name.
  void Merge(const TkvPropertySet* PropertySet, bool CanOverride);

  // DefaultValue when missing or null. A dtStr value asked with a numeric default reads as a
  // double ("." first, then the user's separator, then ","), else as its text.
  Variant GetPropertyValue(const String& FieldName, const Variant& DefaultValue) const;
  Variant GetPropertyValue(const String& Section, const String& FieldName, const Variant& DefaultValue) const;
  // Whether anything changed: an existing value (its type kept) takes Value unless equal;
  // a missing name gets a new FieldType value.
  bool SetPropertyValue(const String& FieldName, TkvFieldType FieldType, const Variant& Value);
  // Only a missing name gets a value.
  bool SetPropertyValueIfNeeded(const String& FieldName, TkvFieldType FieldType, const Variant& Value);
  // The value's text split at Delimiter alone (strict); empty when the name is missing.
  std::unique_ptr<TStringList> DelimitedFieldToStringList(const String& FieldName, Char Delimiter) const;

  // Reads the file over the present values: each key takes the type of the value of its
  // name; unknown keys arrive as dtStr values. Raises the file error of the last try when
  // the file cannot be read for 4 s (the set is then unchanged).
  void ReadFile(const String& AFileName);
  // Rewrites the whole file with this set.
  void WriteFile(const String& AFileName);
  // Replaces only Section (and the sections of the nested sets) in the file; an empty
  // Section is WriteFile.
  void WriteFileSection(const String& AFileName, const String& Section);

  // The listing of the object inspector: "%s%s (%s): %s" per value with 4 x Indent blanks.
  void WriteToStringList(TStrings& StringList, int32_t Indent) const;
  void DebugInspect(TStream& Stream) const;

 private:
  friend class TkvPropertyValue;
  // Counts a change when this set is, or sits in, a watched set.
  void NoteChange() const;

  TDictionary FDictionary;
  bool FWatched = false;
  // The dtPropSet value that holds this set; null for an outermost set.
  TkvPropertyValue* FHolder = nullptr;
};
