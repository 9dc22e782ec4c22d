// The DrawingML geometry model: one shape's geometry as a prstGeom or custGeom fragment,
// validated and indexed, with the evaluation of its tokens (numbers, built-in guides,
// adjust values and guides with their formulas), cached by token text.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "KV.Shape.DrawingML.ValueCache.h"
#include "KV.Shape.Intf.h"
#include "System.Types.h"
#include "System.Variants.h"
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
  // The extent as a document gives it: like ChangeEmuExtent, but 0 is stored too.
  bool LoadEmuExtent(float cx, float cy);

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

  // The adjust value of that name, else the guide before StopAtNode (a name the guides
  // define more than once: its nearest definition before StopAtNode, or its last one).
  IXMLNodeRef FindGuideNode(const String& Name, const IXMLNodeRef& StopAtNode, bool AdjustValuesOnly);
  // The lists were filled anew: their names are read again.
  void ListsChanged();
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
  TMLValueCache* FCache;  // FCachedValues itself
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
  // Per guide, how many guides before it have its name; the names defined more than once,
  // with that count of their last definition.
  // A value of a later definition is cached under its name, U+0001 and that count, so that
  // each definition keeps its own value and dependants.
  std::vector<int32_t> FGuideOrdinals;
  std::unordered_map<String, int32_t> FRedefinedNames;

  // The nodes (kept alive, so that no other node takes their place) and their documents'
  // generations when the names were read: unchanged, the names need no reading.
  std::vector<IXMLNodeRef> FReadNodes;
  std::vector<uint64_t> FReadGenerations;

  void ReadNames();
  // Reads the names unless neither the lists nor their documents changed since.
  void RefreshNames();
  // -1: none; -2 - i: adjust value i; else guide i.
  int32_t FindGuideIndex(const String& Name, const IXMLNodeRef& StopAtNode, bool AdjustValuesOnly);
  String ValueKey(const String& Val, const IXMLNodeRef& CurrentNode);
  float CalcKeyedValue(const String& Val, const IXMLNodeRef& CurrentNode, String* KeyOut);
};

// The geometry of one vector shape. Elements are matched by local name (prefixes are
// ignored), attributes by plain name. Lengths are EMU.
class TkvShapeDrawingML : public TInterfacedObject, public IkvShapeDrawingML {
 public:
  // The default extent, 200 x 200 pixels.
  static constexpr float DefaultEmuExtent = 1905000;

  // Loads "<xml>" + XMLSnippet + "</xml>" (EDOMParseError when it does not parse), then
  // resets and validates.
  explicit TkvShapeDrawingML(const String& XMLSnippet);
  // Copies ParentNode, or with ChildrenOnly its children, into a new document's element
  // "xml", then resets and validates. Without ParentNode the object is empty.
  TkvShapeDrawingML(const IXMLNodeRef& ParentNode, bool ChildrenOnly);

  void Validate() override;
  IXMLNodeRef GetPresetGeomNode() override;
  TSizeF GetEmuExtent() override;
  void SetEmuExtent(float cx, float cy) override;
  bool DefinesTextRect() override;
  void GetEmuTextRect(float& l, float& t, float& r, float& b) override;
  IXMLNodeRef GetShapeNode() override;
  IXMLNodeRef GetCustGeomPathLstNode(bool CreateIfNotExists) override;
  std::vector<IXMLNodeRef>& GetAdjustHandleNodes() override;
  int32_t GetChildPosValues(const IXMLNodeRef& Node, TkvDrawingMLPoints& PointValueList) override;
  float CalcValue(const String& Val, const IXMLNodeRef& CurrentNode) override;
  // Absent limits count as 0; an axis whose reference names no adjust value, or whose
  // limits are equal, does not move. A preset's adjust value that moves is copied into the
  // shape's own avLst first.
  void AdjustHandle(const IXMLNodeRef& HandleNode, float TargetXEmus, float TargetYEmus, float ToleranceEmus) override;
  bool GetCanDeletePoint(const IXMLNodeRef& HandleNode) override;
  TkvShapeRenderHandleStyle GetHandleAdjustStyle(const IXMLNodeRef& HandleNode) override;
  bool ContainsVariableGeometry() override;
  bool GuideValueExists(const String& GuideName, float* Val) override;
  void SerializeTo(const IXMLNodeRef& ParentNode) override;
  bool IsPreset() override;
  bool IsCustomGeometry() override;
  bool IsEmptyGeometry() override;
  bool PreserveGeometryAfterHandleMovement() override;

  // Point editing. Each method first asks CanEditPoints (custom geometry, not a preset,
  // that has or can be given a path list) and does nothing, answering false or null, when
  // it cannot.
  bool CanEditPoints();
  // A new unfilled path of the geometry's extent starting at (X, Y).
  IXMLNodeRef AddPath(int32_t X, int32_t Y);
  IXMLNodeRef AddLineTo(const IXMLNodeRef& Path, int32_t X, int32_t Y);
  // The path's trailing close, added when the last command is none.
  IXMLNodeRef ClosePath(const IXMLNodeRef& Path);
  bool DeleteLastCommand(const IXMLNodeRef& Path);
  // Only a path of this geometry's path list goes.
  bool DeletePath(const IXMLNodeRef& Path);
  // Deletes the point a point handle stands for, and with it the handle; the value cache
  // is renewed. True also when the handle controls no point that can go (nothing changes);
  // false when the deletion is refused, and then nothing changes either.
  bool DeletePoint(const IXMLNodeRef& HandleNode);
  IXMLNodeRef FindPath(const String& AttrName, const Variant& Value);
  // Splits the line or curve Node at (X, Y), path coordinates rounded to whole numbers.
  bool InsertPoint(const IXMLNodeRef& Node, float X, float Y);

  // A new empty cache, then Validate.
  void ResetAndValidate();
  // Replaces everything by the geometry of XMLSnippet, as the snippet constructor does.
  void LoadSnippet(const String& XMLSnippet);

  // The effective adjust values (preset defaults first, a shape's own value in place of the
  // preset's) and the guides, as validation listed them; the guide side of the geometry.
  const std::vector<IXMLNodeRef>& AdjustValues() { return FValues.AdjustValues(); }
  const std::vector<IXMLNodeRef>& Guides() { return FValues.Guides(); }
  TkvDrawingMLGuides& GuideValues() { return FValues; }
  IXMLNodeRef AdjustValuesParentNode() const { return FAdjustValuesParentNode; }
  IXMLNodeRef AdjustHandlesParentNode() const { return FAdjustHandlesParentNode; }
  IXMLNodeRef EmuExtNode() const { return FEmuExtNode; }
  IXMLNodeRef RootNode() const { return FRootNode; }

 private:
  std::unique_ptr<TXMLDocument> FPresetGeomDoc;
  std::unique_ptr<TXMLDocument> FSourceDocument;
  IXMLNodeRef FEmuExtNode;
  IXMLNodeRef FAdjustValuesParentNode;
  IXMLNodeRef FAdjustHandlesParentNode;
  IXMLNodeRef FTextRectNode;
  IXMLNodeRef FShapeGeomNode;
  String FPresetName;
  IXMLNodeRef FRootNode;
  std::vector<IXMLNodeRef> FAdjustHandleNodes;
  // The override, the cache, the extent, the adjust values and the guides.
  TkvDrawingMLGuides FValues;

  void WriteEmuExtent();
  void AdjustXYHandle(const IXMLNodeRef& HandleNode, float TargetX, float TargetY, float Tolerance);
  void AdjustPolarHandle(const IXMLNodeRef& HandleNode, float TargetX, float TargetY, float Tolerance);
  // The handle limit attribute's value; 0 when absent.
  float HandleLimit(const IXMLNodeRef& HandleNode, const char16_t* Name);
  // Sets the adjust value's formula to the value in [Min, Max] that brings the guide PosRef
  // nearest to Target (bisection, at most 1000 steps).
  void SolveAdjustValue(const IXMLNodeRef& AdjustNode, float Min, float Max, const String& PosRef, float Target,
                        float Tolerance);
  void EnsureAdjustValueInShape(IXMLNodeRef& AdjustNode);
};

Ref<IkvShapeDrawingML> NewShapeDrawingML(const String& XMLSnippet);
Ref<IkvShapeDrawingML> NewShapeDrawingMLFromNode(const IXMLNodeRef& Node, bool ChildrenOnly);
Ref<IkvShapeDrawingML> NewEmptyShapeDrawingML();
// Empty custom geometry: p:spPr (prefixes p and a declared) holding one empty a:custGeom.
Ref<IkvShapeDrawingML> NewEmptyValidShapeDrawingML();
// Copies the flat custom paths of Source (no guides, no adjust values, no preset) into Dest,
// which must have no path list and no handles, making them editable; nothing changes when
// Source has no path list.
void CopyCustomGeometry(const Ref<IkvShapeDrawingML>& Source, const Ref<IkvShapeDrawingML>& Dest);
// Removes the trailing moveTo commands of every path of custom geometry, and each path left
// without commands.
void RemoveTrailingMoveTo(const Ref<IkvShapeDrawingML>& DrawingML);
// Reloads the geometry as NewEmptyValidShapeDrawingML's (a new cache included).
void ResetToEmptyCustomGeometry(const Ref<IkvShapeDrawingML>& DrawingML);

// Handle elements (ahXY, ahPolar). Each pair routine is true when the element has both
// attributes; then X and Y receive their texts, else both are empty.
bool GetHandleLineToRefs(const IXMLNodeRef& Node, String& X, String& Y);  // kvmlCPLineToX/Y
bool GetHandleGuideRefs(const IXMLNodeRef& Node, String& X, String& Y);   // gdRefX/Y
bool HandleHasLineTo(const IXMLNodeRef& Node);
// Both handles move or mark the same point: their line-to references, else their guide
// references, equal as text.
bool HandlesReferToSamePoint(const IXMLNodeRef& A, const IXMLNodeRef& B);
// The x and y texts of the handle's pos child; raises EkvDrawingMLException without them.
void GetHandlePosRefs(const IXMLNodeRef& Node, String& X, String& Y);
// The handle's element when it is a DrawingML adjust handle, else null.
IXMLNodeRef AdjustHandleSourceDocument(const Ref<IkvShapeAdjustmentHandle>& Handle);
