// Rule-based collections of a library: the fields a library offers to collection rules with
// their conditions and the SQL of one rule (TkvCollectionRules), and the collections database
// of a profile (cCollectionsDBFileName in the data path) read into row ids on a list's
// refresh thread and changed by the lists' drops and removals (TkvCollectionLoader).
//
// A collection shows (the rows its rules select, when its rules are on) plus its inclusions,
// minus its exclusions; a folder shows the union of the collections below it, at any depth.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "KV.LibraryConsts.h"
#include "System.h"

class TStrings;
class TkvDataSet;
class TkvDataSourceDataBase;
class TkvInt64List;
class TkvThread;

// One entry of a list field's fixed values: the text shown and the number stored in the rule.
struct TkvCollectionValueItem {
  String Value;
  int32_t ValueType = 0;
};
using TkvCollectionValueItems = std::vector<TkvCollectionValueItem>;

// One field a library offers to rules.
struct TkvCollectionFieldItem {
  String FieldName;      // stored in the rule's field column
  String DisplayName;    // shown in the editor
  String DefaultValue1;  // put into the value boxes when the field is chosen
  String DefaultValue2;
  TkvCollectionFieldType FieldType = cftNone;
  TkvCollectionValueItems ListValues;  // the values of a cftList field
  int32_t DefaultListIdx = -1;         // the list entry chosen first; -1 for none
};

// The rule conditions as stored in the condition column.
enum TkvCollectionCondition : uint8_t {
  ccIs,
  ccIsNot,
  ccIsLessThan,
  ccIsGreaterThan,
  ccIsBetween,
  ccIsAfter,
  ccIsBefore,
  ccIsInTheLast,
  ccIsNotInTheLast,
  ccContains,
  ccDoesNotContain,
  ccStartsWith,
  ccEndsWith,
};

// The fields of one library's rules; each library's editor derives a class that adds them.
class TkvCollectionRules : public TObject {
 public:
  TkvCollectionRules() = default;
  ~TkvCollectionRules() override;

  int32_t FieldCount() const noexcept { return static_cast<int32_t>(FFieldItems.size()); }
  // A copy of the item, and its replacement; EListError "List index out of bounds (%d)" outside
  // 0..FieldCount-1.
  TkvCollectionFieldItem GetFieldItem(int32_t Index) const;
  void SetFieldItem(int32_t Index, const TkvCollectionFieldItem& Value);
  // The index of the item whose FieldName equals FieldName without regard to case; -1 when none.
  int32_t IndexOfField(const String& FieldName) const;

  // Replaces the strings of StringList (in one update) by the Value texts of List, in order.
  static void AssignListValues(TStrings& StringList, const TkvCollectionValueItems& List);
  // The captions of the conditions a field type offers, in the editors' order.
  static std::vector<String> FieldTypeConditions(TkvCollectionFieldType FieldType);
  // The caption of a condition number; empty for any other number.
  static String ConditionToString(int32_t Condition);
  // The condition number of a caption (exact comparison); 0 for a text that is no caption.
  static int32_t StringToCondition(const String& Value);
  // The index of the first item with that ValueType; -1 when none.
  static int32_t ValueTypeToIndex(const TkvCollectionValueItems& ListValues, int32_t ValueType);
  // The ValueType at Index; EListError "List index out of bounds (%d)" outside the items.
  static int32_t IndexToValueType(const TkvCollectionValueItems& ListValues, int32_t Index);
  // The SQL condition of one rule: the field as a quoted identifier (each part of a
  // "table.column" name quoted), the values as string literals; "%" and "_" in a value keep
  // their LIKE meaning. Empty for the conditions without SQL (5 to 8) and unknown numbers.
  static String ConditionToSQL(int32_t Condition, const String& FieldName, const String& Value1, const String& Value2);
  // Adds the rule's condition to the combined condition SQL, after " OR " (MatchType non-zero)
  // or " AND " (MatchType 0) when SQL already holds one.
  static void BuildSQL(String& SQL, int32_t Condition, const String& FieldName, const String& Value1,
                       const String& Value2, int32_t MatchType);

 protected:
  // Appends a field item; the list values are copied.
  void AddFieldItem(const String& FieldName, const String& DisplayName, const String& DefaultValue1,
                    const String& DefaultValue2, TkvCollectionFieldType FieldType, int32_t DefaultListIdx,
                    const TkvCollectionValueItems& ListValues);

  std::vector<TkvCollectionFieldItem> FFieldItems;
};

// A "media_types" value as the media collection editor writes it (the media list and the word-rule evaluator both
// read it so): "(", integers joined by
// ",", ")". Answers whether Value has that form; Types then holds the integers in order and
// Rebuilt the same text made from them (blanks around the numbers dropped).
bool ParseMediaTypesText(const String& Value, std::vector<int32_t>& Types, String& Rebuilt);

// A list's rule evaluator: fills Results (emptied before the call) with the rows of its library
// that satisfy one collection's rules. Details is positioned on the collection's row (rowid,
// parent_id, collection_type, detail_id, use_rules, match_type, condition_results,
// condition_results_ver), Rules holds its rule rows (field, condition, value1, value2).
using TkvCollectionLoadResultsProc = std::function<void(TkvThread* Thread, TkvDataSourceDataBase& Data,
                                                        TkvDataSet& Details, TkvDataSet& Rules, TkvInt64List& Results)>;

// Class operations only. The loader runs on a list's refresh thread with a connection of its
// own; the changing operations run on the main thread, each in one immediate transaction that
// is rolled back (and the error raised again) when anything fails. Writers in other processes
// are kept apart by the database layer's lock file.
class TkvCollectionLoader {
 public:
  TkvCollectionLoader() = delete;

  // Adds to Data.CollectionIDs (made when missing) the row ids of the node Data.CollectionID
  // in the data path's collections database: with clcInclusions the union of the inclusion
  // lists of every collection of the node, with clcExclusions that of the exclusion lists,
  // with clcAll (R or I) minus E, where R is the union of LoadConditionResults of every
  // collection with its rules on and at least one rule. Thread must be given; once its abort
  // flag is set the walk stops (checked per collection) and what was gathered is combined.
  static void LoadCollectionResults(TkvThread* Thread, const String& DataPath, TkvDataSourceDataBase& Data,
                                    const TkvCollectionLoadResultsProc& LoadConditionResults);

  // For every collection of the node CollectionId (a collection, or a folder and all below it):
  // IncludeIds join its inclusions and leave its exclusions; with AllIds (may be nullptr) both
  // lists then keep only ids of AllIds. Each collection's own detail row is written, and the
  // revision of "collection" under ResourceType is queued to increase at commit. Nothing
  // changes when the node does not exist.
  static void IncludeCollectionIds(int64_t CollectionId, const TkvInt64List& IncludeIds, const TkvInt64List* AllIds,
                                   const String& DataPath, TkvLibraryResourceType ResourceType);
  // The same with the lists' roles swapped: the ids join the exclusions and leave the inclusions.
  static void ExcludeCollectionIds(int64_t CollectionId, const TkvInt64List& ExcludeIds, const TkvInt64List* AllIds,
                                   const String& DataPath, TkvLibraryResourceType ResourceType);
  // The ids leave the inclusions only (then kept to AllIds when given).
  static void UnIncludeCollectionIds(int64_t CollectionId, const TkvInt64List& IncludeIds, const TkvInt64List* AllIds,
                                     const String& DataPath, TkvLibraryResourceType ResourceType);
  // The ids leave the exclusions only (then kept to AllIds when given).
  static void UnExcludeCollectionIds(int64_t CollectionId, const TkvInt64List& ExcludeIds, const TkvInt64List* AllIds,
                                     const String& DataPath, TkvLibraryResourceType ResourceType);
};
