// What the shape tests share: the real preset definitions and a parser callback that
// writes down every call as a line of text.
#pragma once
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.Intf.h"
#include "LmrPresetShapes.h"
#include "System.SysUtils.h"

namespace shapetest {

// The flag is shared by all files that include this inline function, so the definitions load once
// per process however many tests call it. If loading throws, the flag stays unset and the next
// call tries again.
inline void LoadPresets() {
  static std::once_flag Once;
  std::call_once(Once, [] { InitPresetGeom(UTF8ToUTF16(LMR_PRESET_SHAPES_FILE)); });
}

// The message of the exception of class E that F raises; another class or none is named.
template <typename E>
std::string Raises(const std::function<void()>& F) {
  try {
    F();
  } catch (const E& Ex) {
    return UTF16ToUTF8(Ex.Message());
  } catch (const Exception& Ex) {
    // Reached only for an Exception that is neither E nor derived from E, since the handler above
    // is tried first. Anything not derived from Exception passes through to the caller.
    return "wrong class: " + UTF16ToUTF8(String(Ex.ClassName())) + ": " + UTF16ToUTF8(Ex.Message());
  }
  return "no exception";
}

// Keeps the calls in order, one line each, so a test can compare a whole parse with one string.
// The XML nodes passed in are not logged.
class TRecorder : public TInterfacedObject, public IkvShapeDrawingMLParserCallback {
 public:
  std::string Log;

  void Path_ShapeBegin(const TSizeF& E) override { Add("shape %g %g", E.cx, E.cy); }
  void Path_ShapeEnd() override { Add("end shape"); }
  void Path_PathBegin(const IXMLNodeRef&, const TSizeF& E) override { Add("path %g %g", E.cx, E.cy); }
  void Path_PathEnd(const IXMLNodeRef&, TkvShapePaintFillStyle Fill, bool Stroke, bool Closed) override {
    // The fill style is logged as its ordinal, so reordering that enum changes the expected texts.
    Add("end path fill %d stroke %d closed %d", int(Fill), int(Stroke), int(Closed));
  }
  void Path_ListNew(const IXMLNodeRef&) override { Add("list"); }
  void Path_Close(const IXMLNodeRef&) override { Add("close"); }
  void Path_MoveTo(const IXMLNodeRef&, float x, float y) override { Add("M %g %g", x, y); }
  void Path_LineTo(const IXMLNodeRef&, float x, float y) override { Add("L %g %g", x, y); }
  void Path_ArcTo(const IXMLNodeRef&, float W, float H, float St, float Sw) override {
    // Angles have five fixed decimals, so 1.5707964 becomes 1.57080; %g gives the lengths six
    // significant digits.
    Add("A %g %g %.5f %.5f", W, H, St, Sw);
  }
  void Path_CubicCurveTo(const IXMLNodeRef&, float x1, float y1, float x2, float y2, float x3, float y3) override {
    Add("C %g %g %g %g %g %g", x1, y1, x2, y2, x3, y3);
  }
  void Path_QuadCurveTo(const IXMLNodeRef&, float x1, float y1, float x2, float y2) override {
    Add("Q %g %g %g %g", x1, y1, x2, y2);
  }

 private:
  template <typename... A>
  void Add(const char* F, A... Args) {
    // A longer line would be cut at 255 characters; six %g numbers fit easily.
    char B[256];
    std::snprintf(B, sizeof B, F, Args...);
    Log += B;
    Log += '\n';
  }
};

}  // namespace shapetest
