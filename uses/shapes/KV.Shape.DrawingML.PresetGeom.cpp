/*
 * Loads the preset definitions from XML, publishes them for the whole process, and builds shapes
 * from them. InitPresetGeom must have succeeded before anything asks for the collection.
 * CreatePresetShape runs through PresetShapeXMLDocument, which either just names the preset or has
 * CopyPresetGeometry copy its definition in, and passes the document on to the shape code. A
 * published collection is replaced as a whole, so readers work on the one they hold.
 */
#include "KV.Shape.DrawingML.PresetGeom.h"

#include <mutex>

#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "System.Classes.h"
#include "System.Variants.h"

namespace {

// Must match the element name in the definitions file letter for letter; with the spelling
// corrected, LocateDefinitions would no longer find it.
const char16_t* const DefinitionsName = u"presetShapeDefinitons";

// The process-wide collection. Render threads read it while the plug-in check may load it
// again, so it is swapped and read under this lock; readers keep their own reference.
std::mutex& PresetLock() {
  static std::mutex M;
  return M;
}
Ref<TkvShapeDrawingMLPresetGeoms>& PresetCollection() {
  static Ref<TkvShapeDrawingMLPresetGeoms> C;
  return C;
}

// Only the reference is copied under the lock. The caller's copy keeps the XML document alive
// while it works, even if InitPresetGeom swaps in another collection meanwhile.
Ref<TkvShapeDrawingMLPresetGeoms> CurrentCollection() {
  Ref<TkvShapeDrawingMLPresetGeoms> C;
  {
    std::lock_guard<std::mutex> L(PresetLock());
    C = PresetCollection();
  }
  if (!C)
    throw EkvDrawingMLException(u"Call kvDrawingMLPresetGeom.InitPresetGeom before using PresetShapeDefinitions.");
  return C;
}

}  // namespace

// Leaves FDefsNode null, and the lookups use it without a test. An object is usable only after
// LocateDefinitions, which is why the three creating functions call it before returning.
TkvShapeDrawingMLPresetGeoms::TkvShapeDrawingMLPresetGeoms() : FXMLDocument(std::make_unique<TXMLDocument>()) {}

Ref<TkvShapeDrawingMLPresetGeoms> TkvShapeDrawingMLPresetGeoms::Create(const String& XMLFileName) {
  auto R = MakeRef<TkvShapeDrawingMLPresetGeoms>();
  R->FXMLDocument->LoadFromFile(XMLFileName);
  R->LocateDefinitions();
  return R;
}

Ref<TkvShapeDrawingMLPresetGeoms> TkvShapeDrawingMLPresetGeoms::CreateFromString(const std::string& XML) {
  auto R = MakeRef<TkvShapeDrawingMLPresetGeoms>();
  // The bytes go to the XML library unchanged, with no conversion to String on the way.
  TBytesStream S(TBytes(XML.begin(), XML.end()));
  R->FXMLDocument->LoadFromStream(S);
  R->LocateDefinitions();
  return R;
}

Ref<TkvShapeDrawingMLPresetGeoms> TkvShapeDrawingMLPresetGeoms::CreateFromStream(TStream& Stream) {
  auto R = MakeRef<TkvShapeDrawingMLPresetGeoms>();
  R->FXMLDocument->LoadFromStream(Stream);
  R->LocateDefinitions();
  return R;
}

// Establishes what the lookups depend on: FDefsNode is set and has children. A failure raises
// before the creating function returns, so no half-loaded collection gets out.
void TkvShapeDrawingMLPresetGeoms::LocateDefinitions() {
  IXMLNodeListRef Top = FXMLDocument->ChildNodes();
  if (Top->Count() == 0) throw EkvDrawingMLException(u"Invalid XML for preset geometry collection");
  FDefsNode = Top->FindNode(DefinitionsName);
  if (!FDefsNode)
    throw EkvDrawingMLException(u"Invalid XML for preset geometry collection: presetShapeDefinitons does not exist.");
  if (!FDefsNode->HasChildNodes())
    throw EkvDrawingMLException(u"Invalid XML for preset geometry collection: no shapes defined.");
}

int32_t TkvShapeDrawingMLPresetGeoms::GetShapeCount() { return FDefsNode->ChildNodes()->Count(); }

// Index must lie between 0 and GetShapeCount() - 1; it goes to the node list as given.
String TkvShapeDrawingMLPresetGeoms::GetShapeName(int32_t Index) {
  return FDefsNode->ChildNodes()->Nodes(Index)->NodeName();
}

String TkvShapeDrawingMLPresetGeoms::GetShapeXML(int32_t Index) { return FDefsNode->ChildNodes()->Nodes(Index)->XML(); }

// An unknown name gives an empty string here, while CopyPresetGeometry raises for it.
String TkvShapeDrawingMLPresetGeoms::GetShapeXMLByName(const String& ShapeName) {
  IXMLNodeRef N = FindPresetNode(ShapeName);
  return N ? N->XML() : String();
}

int32_t TkvShapeDrawingMLPresetGeoms::IndexOfShapeName(const String& ShapeName) {
  return FDefsNode->ChildNodes()->IndexOf(ShapeName);
}

IXMLNodeRef TkvShapeDrawingMLPresetGeoms::FindPresetNode(const String& PresetName) {
  return FDefsNode->ChildNodes()->FindNode(PresetName);
}

void InitPresetGeom(const String& XMLFileName) {
  // Loading happens before the lock is taken, so readers don't wait for the file, and an exception
  // leaves the published collection untouched.
  Ref<TkvShapeDrawingMLPresetGeoms> C = TkvShapeDrawingMLPresetGeoms::Create(XMLFileName);
  std::lock_guard<std::mutex> L(PresetLock());
  // The previous collection is released outside the lock when its last reader lets go of
  // it; swapping keeps this thread's release out of the lock too.
  PresetCollection().swap(C);
}

Ref<IkvShapeDrawingMLPresetGeoms> PresetShapeDefinitions() { return CurrentCollection(); }

void CopyPresetGeometry(const IXMLNodeRef& DestNode, const String& PresetName) {
  // C has to live until the copy is done, because Preset is a node inside its document.
  Ref<TkvShapeDrawingMLPresetGeoms> C = CurrentCollection();
  IXMLNodeRef Preset = C->FindPresetNode(PresetName);
  if (!Preset)
    throw EkvDrawingMLException(Format(u"Preset geometry for shape named \"%s\" does not exist.", {PresetName}));
  CopyXMLNode(DestNode, Preset);
}

std::unique_ptr<TXMLDocument> PresetShapeXMLDocument(const String& PresetName, bool AsCustom) {
  auto D = std::make_unique<TXMLDocument>();
  D->SetActive(true);
  D->SetVersion(u"1.0");
  // The root's name matters: NewDrawingMLShapeFromDocument looks for an element called "xml". Both
  // prefixes are declared on it so that the p: and a: elements below can use them.
  IXMLNodeRef Root = D->AddChild(u"xml");
  Root->DeclareNamespace(u"p", PresentationMLNamespace);
  Root->DeclareNamespace(u"a", DrawingMLNamespace);
  IXMLNodeRef SpPr = Root->AddChild(u"p:spPr", PresentationMLNamespace);
  if (AsCustom) {
    IXMLNodeRef Geom = SpPr->AddChild(u"a:custGeom", DrawingMLNamespace);
    // Records which preset the custom geometry came from; this mark sets it apart from plain
    // custom geometry when a handle move ends.
    Geom->SetAttribute(u"kvmlFromDMLPreset", Variant(PresetName));
    CopyPresetGeometry(Geom, PresetName);
  } else {
    IXMLNodeRef Geom = SpPr->AddChild(u"a:prstGeom", DrawingMLNamespace);
    // Only the name is written, without looking it up, so this branch needs no loaded collection
    // and doesn't notice an unknown preset.
    Geom->SetAttribute(u"prst", Variant(PresetName));
  }
  return D;
}

Ref<IkvShape> CreatePresetShape(const String& PresetName, bool AsCustom) {
  std::unique_ptr<TXMLDocument> D = PresetShapeXMLDocument(PresetName, AsCustom);
  return NewDrawingMLShapeFromDocument(*D);
}
