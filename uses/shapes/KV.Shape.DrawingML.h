// The DrawingML geometry model. So far: the evaluation of its tokens (numbers, built-in
// guides, adjust values and guides with their formulas), cached by token text.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "KV.Shape.DrawingML.ValueCache.h"
#include "System.Types.h"
#include "Xml.XMLDoc.h"

// The guide side of one geometry: its adjust values and guides (gd elements, in the order
// the geometry's validation lists them), its extent in EMU and its value cache. A guide's
// formula sees the built-in guides, the adjust values and the guides before it; an adjust
// value's formula sees the built-ins and the adjust values before it.
class TkvDrawingMLGuides {
 public:
  // Evaluation nests at most this deep (guides computed from guides...).
  static constexpr int32_t MaxNesting = 1024;

  TkvDrawingMLGuides();

  // The lists the geometry fills while validating.
  std::vector<IXMLNodeRef>& AdjustValues() { return FAdjustValues; }
  std::vector<IXMLNodeRef>& Guides() { return FGuides; }

  TSizeF EmuExtent() const { return FEmuExtent; }
  // Per axis, a value that is not 0 and differs from the current one is stored and every
  // cached value computed from that axis is removed. True when either axis changed.
  bool ChangeEmuExtent(float cx, float cy);

  // While Node is set, that adjust value's value is Value instead of its formula's (the
  // handle solver's trial values). A null Node ends the override.
  void SetOverrideAdjustHandle(const IXMLNodeRef& Node, float Value);

  Ref<IMLValueCache> CachedValues() const { return FCachedValues; }
  // A new empty cache, as when the geometry loads a document.
  void ResetCache();

  // The value of a token; CurrentNode is the gd whose formula is being evaluated (null
  // outside formulas). Raises EkvDrawingMLValException or EkvDrawingMLFmlaException.
  float CalcValue(const String& Val, const IXMLNodeRef& CurrentNode);
  // A built-in or named value, looked up with no stop node; writes it through Val when found.
  bool GuideValueExists(const String& GuideName, float* Val);

  IXMLNodeRef FindGuideNode(const String& Name, const IXMLNodeRef& StopAtNode, bool AdjustValuesOnly);
  // Built-ins first, then the adjust values and guides; Dependencies receives the formula's
  // argument tokens (empty for built-ins and the override).
  bool TryGetGuideValue(const String& Name, const IXMLNodeRef& StopAtNode, float& Value,
                        TCacheDependencyList& Dependencies);
  // TryGetGuideValue that raises "Guide "%s" not found".
  float GetGuideValue(const String& Name, const IXMLNodeRef& StopAtNode, TCacheDependencyList& Dependencies);
  bool TryGetBuiltInGuide(const String& Name, float& Value);
  float EvaluateGuide(const IXMLNodeRef& Node, TCacheDependencyList& Dependencies);

 private:
  IXMLNodeRef FOverrideAdjustHandle;
  float FOverrideAdjustHandleValue = 0;
  Ref<IMLValueCache> FCachedValues;
  TSizeF FEmuExtent;
  std::vector<IXMLNodeRef> FAdjustValues;
  std::vector<IXMLNodeRef> FGuides;
  // The divisor names (wdN, hdN, ssdN) evaluated since the cache was made, by the axis they
  // are computed from, so that an extent change removes each of them.
  std::set<String> FWidthDivisors;
  std::set<String> FHeightDivisors;
  int32_t FNesting = 0;
  // The name attributes of FAdjustValues and FGuides (none for a gd without one), read once
  // per outermost evaluation: a lookup nested a thousand deep in a long list then compares
  // text instead of reading every node again.
  std::vector<std::optional<String>> FAdjustValueNames;
  std::vector<std::optional<String>> FGuideNames;

  void ReadNames();
};
