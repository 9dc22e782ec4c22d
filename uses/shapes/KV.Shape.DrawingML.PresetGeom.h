// The preset geometries: the definitions of every DrawingML preset, read from one XML file
// into a process-wide collection that geometry copies a preset's definition from.
#pragma once
#include <memory>
#include <string>

#include "KV.Shape.Intf.h"
#include "Xml.XMLDoc.h"

class TStream;

// The definitions: a document element named "presetShapeDefinitons" (so spelled) whose
// children are the presets, each named by its preset name.
class TkvShapeDrawingMLPresetGeoms : public TInterfacedObject, public IkvShapeDrawingMLPresetGeoms {
 public:
  // Each loads (the XML library's errors propagate), then locates the definitions, raising
  // EkvDrawingMLException when they are not there.
  static Ref<TkvShapeDrawingMLPresetGeoms> Create(const String& XMLFileName);
  static Ref<TkvShapeDrawingMLPresetGeoms> CreateFromString(const std::string& XML);
  static Ref<TkvShapeDrawingMLPresetGeoms> CreateFromStream(TStream& Stream);

  int32_t GetShapeCount() override;
  String GetShapeName(int32_t Index) override;
  String GetShapeXML(int32_t Index) override;
  String GetShapeXMLByName(const String& ShapeName) override;
  int32_t IndexOfShapeName(const String& ShapeName) override;

  // The first preset element of that name (exact), null when there is none.
  IXMLNodeRef FindPresetNode(const String& PresetName);

  TkvShapeDrawingMLPresetGeoms();

 private:
  void LocateDefinitions();

  std::unique_ptr<TXMLDocument> FXMLDocument;
  IXMLNodeRef FDefsNode;
};

// Loads the file and makes it the process-wide collection; when loading fails the previous
// one stays. Safe while other threads read the presets: each reader keeps the collection it
// got alive.
void InitPresetGeom(const String& XMLFileName);
// The process-wide collection; raises EkvDrawingMLException before InitPresetGeom.
Ref<IkvShapeDrawingMLPresetGeoms> PresetShapeDefinitions();
// Appends a copy of the preset element named PresetName (with its definition) to DestNode.
void CopyPresetGeometry(const IXMLNodeRef& DestNode, const String& PresetName);
// A document "xml" (prefixes p and a declared) holding p:spPr with either a:prstGeom
// prst=PresetName or, AsCustom, a:custGeom kvmlFromDMLPreset=PresetName with the preset's
// definition copied into it.
std::unique_ptr<TXMLDocument> PresetShapeXMLDocument(const String& PresetName, bool AsCustom);
// A new shape of the preset: a prstGeom reference, or AsCustom the definition copied as
// custom geometry that keeps its form after handle moves.
Ref<IkvShape> CreatePresetShape(const String& PresetName, bool AsCustom);
