// The render parser: walks one DrawingML geometry (custom, or the definition behind a
// preset) and reports every path and drawing command, with its coordinates evaluated, to a
// callback. Painting, measuring, hit-test recording and conversions are callbacks.
#pragma once
#include <cstdint>

#include "KV.Shape.Intf.h"

class TkvShapeDrawingMLParser : public TInterfacedObject, public IkvShapeDrawingMLParser {
 public:
  explicit TkvShapeDrawingMLParser(const Ref<IkvShapeDrawingMLParserCallback>& Callback);

  // A malformed command raises EkvDrawingMLException at once: the callbacks already made
  // stay made, and no path end or shape end follows.
  void ParseDrawingML(const Ref<IkvShapeDrawingML>& DrawingML) override;

 private:
  Ref<IkvShapeDrawingMLParserCallback> FCallback;
  Ref<IkvShapeDrawingML> FDrawingML;
  TSizeF FEmuExtents;
  int32_t FMoveToCount = 0;
  int32_t FCloseCount = 0;

  void VisitNode(const IXMLNodeRef& Node);
  void VisitChildren(const IXMLNodeRef& Node);
  void VisitPath(const IXMLNodeRef& Node);
  void VisitCommand(const IXMLNodeRef& Node, const String& Name);
  void VisitArc(const IXMLNodeRef& Node);
};

Ref<IkvShapeDrawingMLParser> NewShapeDrawingMLParser(const Ref<IkvShapeDrawingMLParserCallback>& Callback);
