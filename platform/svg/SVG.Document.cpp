#include "SVG.Document.h"

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <string_view>

#include "System.SysUtils.h"

struct TSVGDocument::THandle {
  RsvgHandle* Rsvg = nullptr;
};

namespace {

void ClearError(GError*& Error) {
  if (Error) g_error_free(Error);
  Error = nullptr;
}

RsvgRectangle ToRsvg(const TSVGRect& R) { return RsvgRectangle{R.X, R.Y, R.Width, R.Height}; }
TSVGRect FromRsvg(const RsvgRectangle& R) { return TSVGRect{R.x, R.y, R.width, R.height}; }

// A cairo context over the pixels with the matrix set (x' = x·m11 + y·m21 + m31, and so
// on: the row-vector matrix is cairo's transposed); the caller destroys both.
bool OpenContext(const TSVGPixels& P, const TMatrix& M, const TSVGRect& Viewport, cairo_surface_t*& Surface,
                 cairo_t*& Cr) {
  Surface = nullptr;
  Cr = nullptr;
  if (!P.Bits || P.Width <= 0 || P.Height <= 0 || P.Pitch < P.Width * 4) return false;
  // An empty or unmeasurable viewport shows nothing (librsvg would only complain).
  if (Viewport.IsEmpty() || !std::isfinite(Viewport.X) || !std::isfinite(Viewport.Y) ||
      !std::isfinite(Viewport.Width) || !std::isfinite(Viewport.Height))
    return false;
  Surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(P.Bits), CAIRO_FORMAT_ARGB32, P.Width,
                                                P.Height, P.Pitch);
  Cr = cairo_create(Surface);
  if (cairo_status(Cr) != CAIRO_STATUS_SUCCESS) return false;
  cairo_matrix_t CM;
  cairo_matrix_init(&CM, M.m11, M.m12, M.m21, M.m22, M.m31, M.m32);
  // A matrix that cannot be inverted (zoom 0) paints nothing; cairo would put the context
  // into an error state for good.
  cairo_matrix_t Check = CM;
  if (cairo_matrix_invert(&Check) != CAIRO_STATUS_SUCCESS) return false;
  cairo_set_matrix(Cr, &CM);
  return true;
}

void CloseContext(cairo_surface_t* Surface, cairo_t* Cr) {
  if (Cr) cairo_destroy(Cr);
  if (Surface) {
    cairo_surface_flush(Surface);
    cairo_surface_destroy(Surface);
  }
}

// ---------------------------------------------------------------------------
// Counting the dashes of dashed strokes without laying them out
// ---------------------------------------------------------------------------

bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\f'; }

bool ContainsNoCase(std::string_view Text, std::string_view Word) {
  return std::search(Text.begin(), Text.end(), Word.begin(), Word.end(), [](char A, char B) {
           return std::tolower(static_cast<unsigned char>(A)) == std::tolower(static_cast<unsigned char>(B));
         }) != Text.end();
}

// Reads a number (and skips white space and one comma after it); false when none starts at P.
bool ReadNumber(std::string_view S, size_t& P, double& Value) {
  while (P < S.size() && (IsSpace(S[P]) || S[P] == ',')) ++P;
  if (P >= S.size()) return false;
  const std::string Part(S.substr(P, std::min<size_t>(S.size() - P, 64)));
  char* End = nullptr;
  Value = std::strtod(Part.c_str(), &End);
  if (End == Part.c_str()) return false;
  // strtod reads "inf", "nan" and hexadecimal numbers, which no SVG number is.
  for (const char* C = Part.c_str(); C < End; ++C)
    if (std::isalpha(static_cast<unsigned char>(*C)) && *C != 'e' && *C != 'E') return false;
  P += size_t(End - Part.c_str());
  return std::isfinite(Value);
}

// A length with an optional unit in user units (CSS's 96 pixels to the inch, 16 px to the em;
// a percentage counts as that many units).
bool ReadLength(std::string_view S, size_t& P, double& Value) {
  if (!ReadNumber(S, P, Value)) return false;
  size_t U = P;
  while (U < S.size() && (std::isalpha(static_cast<unsigned char>(S[U])) || S[U] == '%')) ++U;
  std::string Unit(S.substr(P, U - P));
  for (char& C : Unit) C = char(std::tolower(static_cast<unsigned char>(C)));
  static const std::map<std::string, double> Units = {{"", 1},    {"px", 1},  {"%", 1},          {"pt", 96.0 / 72},
                                                      {"pc", 16}, {"in", 96}, {"cm", 96 / 2.54}, {"mm", 9.6 / 2.54},
                                                      {"em", 16}, {"ex", 8},  {"q", 2.4 / 2.54}};
  const auto It = Units.find(Unit);
  if (It == Units.end()) return false;
  Value *= It->second;
  P = U;
  return true;
}

std::string Attribute(xmlNode* Node, const char* Name) {
  xmlChar* V = xmlGetProp(Node, reinterpret_cast<const xmlChar*>(Name));
  if (!V) return {};
  std::string R(reinterpret_cast<const char*>(V));
  xmlFree(V);
  return R;
}

double LengthAttribute(xmlNode* Node, const char* Name) {
  const std::string V = Attribute(Node, Name);
  size_t P = 0;
  double L = 0;
  return ReadLength(V, P, L) ? L : 0;
}

// The value of the property Name in a declaration list ("a: 1; b: 2"); false when absent.
bool DeclaredValue(std::string_view Declarations, std::string_view Name, std::string& Value) {
  bool Found = false;
  size_t P = 0;
  while (P < Declarations.size()) {
    size_t Semi = Declarations.find_first_of(";}", P);
    if (Semi == std::string_view::npos) Semi = Declarations.size();
    const std::string_view Item = Declarations.substr(P, Semi - P);
    const size_t Colon = Item.find(':');
    if (Colon != std::string_view::npos) {
      std::string_view Key = Item.substr(0, Colon);
      while (!Key.empty() && IsSpace(Key.front())) Key.remove_prefix(1);
      while (!Key.empty() && IsSpace(Key.back())) Key.remove_suffix(1);
      if (Key.size() == Name.size() && ContainsNoCase(Key, Name)) {
        Value = std::string(Item.substr(Colon + 1));
        Found = true;  // the last declaration wins
      }
    }
    P = Semi + 1;
  }
  return Found;
}

// The repeat length of a dash pattern (an odd list repeats twice); 0 when the pattern
// draws a solid line ("none", an error, a zero sum).
double DashPeriod(std::string_view Value) {
  double Sum = 0;
  size_t P = 0, Count = 0;
  double L;
  while (ReadLength(Value, P, L)) {
    if (L < 0) return 0;
    Sum += L;
    ++Count;
  }
  if (Count == 0 || !(Sum > 0)) return 0;
  return Count % 2 ? 2 * Sum : Sum;
}

// An upper bound of the length of path data: straight segments as they are, curves by
// their control polygons, arcs by their ellipse's perimeter.
double PathLength(std::string_view D) {
  double Length = 0, X = 0, Y = 0, SX = 0, SY = 0;
  char Command = 0;
  size_t P = 0;
  auto Segment = [&](double NX, double NY) {
    Length += std::hypot(NX - X, NY - Y);
    X = NX;
    Y = NY;
  };
  while (P < D.size()) {
    while (P < D.size() && (IsSpace(D[P]) || D[P] == ',')) ++P;
    if (P >= D.size()) break;
    if (std::isalpha(static_cast<unsigned char>(D[P]))) Command = D[P++];
    const bool Rel = std::islower(static_cast<unsigned char>(Command));
    const double OX = Rel ? X : 0, OY = Rel ? Y : 0;
    double V[7];
    auto Read = [&](int N) {
      for (int I = 0; I < N; ++I)
        if (!ReadNumber(D, P, V[I])) return false;
      return true;
    };
    switch (std::toupper(static_cast<unsigned char>(Command))) {
      case 'M':
        if (!Read(2)) return Length;
        X = SX = OX + V[0];
        Y = SY = OY + V[1];
        Command = Rel ? 'l' : 'L';  // further pairs draw lines
        break;
      case 'L':
      case 'T':
        if (!Read(2)) return Length;
        Segment(OX + V[0], OY + V[1]);
        break;
      case 'H':
        if (!Read(1)) return Length;
        Segment(OX + V[0], Y);
        break;
      case 'V':
        if (!Read(1)) return Length;
        Segment(X, OY + V[0]);
        break;
      case 'C':
        if (!Read(6)) return Length;
        Segment(OX + V[0], OY + V[1]);
        Segment(OX + V[2], OY + V[3]);
        Segment(OX + V[4], OY + V[5]);
        break;
      case 'S':
      case 'Q':
        if (!Read(4)) return Length;
        Segment(OX + V[0], OY + V[1]);
        Segment(OX + V[2], OY + V[3]);
        break;
      case 'A': {
        // Radii, rotation, then flags that may run together with what follows ("a1 1 0 01.5.5").
        if (!Read(3)) return Length;
        int Flags = 0;
        while (Flags < 2) {
          while (P < D.size() && (IsSpace(D[P]) || D[P] == ',')) ++P;
          if (P >= D.size() || (D[P] != '0' && D[P] != '1')) return Length;
          ++P;
          ++Flags;
        }
        if (!ReadNumber(D, P, V[3]) || !ReadNumber(D, P, V[4])) return Length;
        const double NX = OX + V[3], NY = OY + V[4];
        const double Half = std::hypot(NX - X, NY - Y) / 2;
        const double R = std::max({std::fabs(V[0]), std::fabs(V[1]), Half});
        Length += 2 * std::numbers::pi * R;
        X = NX;
        Y = NY;
        break;
      }
      case 'Z':
        Segment(SX, SY);
        Command = 0;
        break;
      default: return Length;  // an error ends the path data
    }
  }
  return Length;
}

double PointsLength(std::string_view Points, bool Closed) {
  double Length = 0, X0 = 0, Y0 = 0, X = 0, Y = 0, NX, NY;
  size_t P = 0;
  bool First = true;
  while (ReadNumber(Points, P, NX) && ReadNumber(Points, P, NY)) {
    if (First) {
      X0 = NX;
      Y0 = NY;
    } else {
      Length += std::hypot(NX - X, NY - Y);
    }
    First = false;
    X = NX;
    Y = NY;
  }
  if (Closed && !First) Length += std::hypot(X0 - X, Y0 - Y);
  return Length;
}

// The length of a basic shape's outline (an upper bound for paths and ellipses); 0 for
// elements that draw no outline of their own.
double OutlineLength(xmlNode* Node) {
  const std::string_view Name = reinterpret_cast<const char*>(Node->name);
  if (Name == "path") return PathLength(Attribute(Node, "d"));
  if (Name == "polyline" || Name == "polygon") return PointsLength(Attribute(Node, "points"), Name == "polygon");
  if (Name == "line")
    return std::hypot(LengthAttribute(Node, "x2") - LengthAttribute(Node, "x1"),
                      LengthAttribute(Node, "y2") - LengthAttribute(Node, "y1"));
  if (Name == "rect")
    return 2 * (std::fabs(LengthAttribute(Node, "width")) + std::fabs(LengthAttribute(Node, "height")));
  if (Name == "circle") return 2 * std::numbers::pi * std::fabs(LengthAttribute(Node, "r"));
  if (Name == "ellipse") return 4 * (std::fabs(LengthAttribute(Node, "rx")) + std::fabs(LengthAttribute(Node, "ry")));
  return 0;
}

struct TDashCount {
  // The shortest period any style sheet gives, and whether one strokes: either may apply to
  // every element.
  double SheetPeriod = 0;
  bool SheetStrokes = false;
  // The dashes of the elements with an id, their descendants included (what a use adds).
  std::map<std::string, double> ById;
  double Total = 0;
};

// The value of the presentation property Name on Node, from its style attribute or else
// its attribute, lower case; false when neither gives it or it says "inherit".
bool OwnProperty(xmlNode* Node, const char* Name, std::string& Value) {
  bool Given = DeclaredValue(Attribute(Node, "style"), Name, Value);
  if (!Given && xmlHasProp(Node, reinterpret_cast<const xmlChar*>(Name))) {
    Value = Attribute(Node, Name);
    Given = true;
  }
  for (char& C : Value) C = char(std::tolower(static_cast<unsigned char>(C)));
  return Given && Value.find("inherit") == std::string::npos;
}

// The dashes of Node and its descendants, which inherit the dash period Period (0: solid)
// and whether they are stroked. Depth is bounded by libxml2's nesting limit.
double CountDashes(xmlNode* Node, double Period, bool Stroked, TDashCount& Count) {
  double Dashes = 0;
  for (; Node; Node = Node->next) {
    if (Node->type != XML_ELEMENT_NODE) continue;
    double Own = Period;
    bool OwnStroked = Stroked;
    std::string Value;
    if (OwnProperty(Node, "stroke-dasharray", Value)) Own = DashPeriod(Value);
    if (OwnProperty(Node, "stroke", Value)) {
      const size_t B = Value.find_first_not_of(" \t\r\n"), E = Value.find_last_not_of(" \t\r\n");
      OwnStroked = B != std::string::npos && Value.substr(B, E - B + 1) != "none";
    }
    double Here = 0;
    // A style sheet may dash or stroke any element.
    const double Effective =
        Own > 0 ? (Count.SheetPeriod > 0 ? std::min(Own, Count.SheetPeriod) : Own) : Count.SheetPeriod;
    if (Effective > 0 && (OwnStroked || Count.SheetStrokes)) Here += OutlineLength(Node) / Effective;
    if (std::string_view(reinterpret_cast<const char*>(Node->name)) == "use") {
      std::string Ref = Attribute(Node, "href");
      if (Ref.empty()) {
        xmlChar* V = xmlGetNsProp(Node, reinterpret_cast<const xmlChar*>("href"),
                                  reinterpret_cast<const xmlChar*>("http://www.w3.org/1999/xlink"));
        if (V) {
          Ref = reinterpret_cast<const char*>(V);
          xmlFree(V);
        }
      }
      if (!Ref.empty() && Ref[0] == '#')
        if (const auto It = Count.ById.find(Ref.substr(1)); It != Count.ById.end()) Here += It->second;
    }
    Here += CountDashes(Node->children, Own, OwnStroked, Count);
    if (const std::string Id = Attribute(Node, "id"); !Id.empty()) Count.ById[Id] = Here;
    Dashes += Here;
    if (!(Dashes < 1e300)) return 1e300;
  }
  return Dashes;
}

// Style sheets: the shortest dash period any of their rules gives.
void ScanStyleSheets(xmlNode* Node, TDashCount& Count) {
  for (; Node; Node = Node->next) {
    if (Node->type != XML_ELEMENT_NODE) continue;
    if (std::string_view(reinterpret_cast<const char*>(Node->name)) == "style") {
      xmlChar* T = xmlNodeGetContent(Node);
      const std::string Sheet = T ? reinterpret_cast<const char*>(T) : "";
      if (T) xmlFree(T);
      size_t P = 0;
      const std::string_view S = Sheet;
      while (P < S.size()) {
        const size_t Open = S.find('{', P);
        if (Open == std::string_view::npos) break;
        size_t Close = S.find('}', Open);
        if (Close == std::string_view::npos) Close = S.size();
        std::string Value;
        if (DeclaredValue(S.substr(Open + 1, Close - Open - 1), "stroke", Value)) Count.SheetStrokes = true;
        if (DeclaredValue(S.substr(Open + 1, Close - Open - 1), "stroke-dasharray", Value)) {
          const double Period = DashPeriod(Value);
          if (Period > 0 && (Count.SheetPeriod == 0 || Period < Count.SheetPeriod)) Count.SheetPeriod = Period;
        }
        P = Close + 1;
      }
    }
    ScanStyleSheets(Node->children, Count);
  }
}

// About how many dashes librsvg would lay out for the document's dashed strokes: each
// dashed outline's length (measured as if it were solid) over its pattern's period. 0 for
// a document without dash patterns, without parsing it.
double DocumentDashes(const void* Data, size_t Size) {
  const std::string_view Text(static_cast<const char*>(Data), Size);
  if (!ContainsNoCase(Text, "dasharray")) return 0;
  xmlDoc* Doc = xmlReadMemory(static_cast<const char*>(Data), int(std::min<size_t>(Size, INT32_MAX)), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!Doc) return 0;  // librsvg will not parse it either
  TDashCount Count;
  xmlNode* Root = xmlDocGetRootElement(Doc);
  ScanStyleSheets(Root, Count);
  const double Dashes = CountDashes(Root, 0, false, Count);
  xmlFreeDoc(Doc);
  return Dashes;
}

}  // namespace

Ref<TSVGDocument> TSVGDocument::Parse(const void* Data, size_t Size) {
  if (!Data || Size == 0) throw ESVGError(u"empty SVG document");
  GError* Error = nullptr;
  // No base file: librsvg resolves no reference to another file or a URL.
  RsvgHandle* H = rsvg_handle_new_from_data(static_cast<const guint8*>(Data), gsize(Size), &Error);
  if (!H) {
    const String Message = UTF8ToUTF16(Error && Error->message ? Error->message : "invalid SVG document");
    ClearError(Error);
    throw ESVGError(Message);
  }
  ClearError(Error);
  // Absolute units at CSS's 96 pixels to the inch.
  rsvg_handle_set_dpi(H, 96);
  auto* Handle = new THandle{H};
  Ref<TSVGDocument> Doc(new TSVGDocument(Handle));
  // librsvg lays dashed strokes out dash by dash, for measuring as for drawing: a path of
  // a few bytes can make billions of dashes and hold the rendering thread for seconds.
  const double Dashes = DocumentDashes(Data, Size);
  if (Dashes > double(kSVGMaxDashes)) {
    Doc->FRefused = true;
    std::fprintf(stderr, "SVG document refused: its dashed strokes would make about %.3g dashes (at most %lld)\n",
                 Dashes, static_cast<long long>(kSVGMaxDashes));
  }
  return Doc;
}

TSVGDocument::TSVGDocument(THandle* Handle) : FHandle(Handle) {}

TSVGDocument::~TSVGDocument() {
  g_object_unref(FHandle->Rsvg);
  delete FHandle;
}

TSVGIntrinsicDimensions TSVGDocument::IntrinsicDimensions() const {
  gboolean HasW = false, HasH = false, HasVB = false;
  RsvgLength LW{0, RSVG_UNIT_PX}, LH{0, RSVG_UNIT_PX};
  RsvgRectangle VB{0, 0, 0, 0};
  rsvg_handle_get_intrinsic_dimensions(FHandle->Rsvg, &HasW, &LW, &HasH, &LH, &HasVB, &VB);
  TSVGIntrinsicDimensions D;
  D.HasWidth = HasW;
  D.Width = {LW.length, LW.unit == RSVG_UNIT_PERCENT};
  D.HasHeight = HasH;
  D.Height = {LH.length, LH.unit == RSVG_UNIT_PERCENT};
  D.HasViewBox = HasVB;
  D.ViewBox = FromRsvg(VB);
  return D;
}

bool TSVGDocument::IntrinsicSizeInPixels(double& Width, double& Height) const {
  Width = 0;
  Height = 0;
  return rsvg_handle_get_intrinsic_size_in_pixels(FHandle->Rsvg, &Width, &Height);
}

bool TSVGDocument::InkRectForViewport(const TSVGRect& Viewport, TSVGRect& Ink) const {
  Ink = TSVGRect{};
  if (FRefused) return false;
  GError* Error = nullptr;
  const RsvgRectangle Vp = ToRsvg(Viewport);
  RsvgRectangle InkR{0, 0, 0, 0};
  const bool Ok = rsvg_handle_get_geometry_for_layer(FHandle->Rsvg, nullptr, &Vp, &InkR, nullptr, &Error);
  ClearError(Error);
  Ink = Ok ? FromRsvg(InkR) : TSVGRect{};
  return Ok;
}

void TSVGDocument::Measure() const {
  if (FMeasured) return;
  FMeasured = true;
  double W = 0, H = 0;
  FHasPixelSize = IntrinsicSizeInPixels(W, H);
  FPixelSize = TSVGRect{0, 0, W, H};
  FInkValid = InkRectForViewport(TSVGRect{0, 0, 300, 300}, FInk);
}

TSVGRect TSVGDocument::IntrinsicBounds() const {
  Measure();
  return FHasPixelSize ? FPixelSize : FInk;
}

TSVGRect TSVGDocument::IntrinsicViewport() const {
  Measure();
  return FHasPixelSize ? FPixelSize : TSVGRect{0, 0, 300, 300};
}

bool TSVGDocument::IsEmpty() const {
  Measure();
  return !FInkValid || FInk.IsEmpty();
}

bool TSVGDocument::GeometryForElement(const std::string& Id, TSVGRect& Ink, TSVGRect& Logical) const {
  Ink = TSVGRect{};
  Logical = TSVGRect{};
  if (FRefused) return false;
  GError* Error = nullptr;
  RsvgRectangle InkR{0, 0, 0, 0}, LogR{0, 0, 0, 0};
  const bool Ok = rsvg_handle_get_geometry_for_element(FHandle->Rsvg, Id.c_str(), &InkR, &LogR, &Error);
  ClearError(Error);
  Ink = Ok ? FromRsvg(InkR) : TSVGRect{};
  Logical = Ok ? FromRsvg(LogR) : TSVGRect{};
  return Ok;
}

bool TSVGDocument::RenderDocument(const TSVGPixels& Pixels, const TMatrix& Matrix, const TSVGRect& Viewport) const {
  cairo_surface_t* Surface = nullptr;
  cairo_t* Cr = nullptr;
  bool Ok = false;
  if (!FRefused && OpenContext(Pixels, Matrix, Viewport, Surface, Cr)) {
    GError* Error = nullptr;
    const RsvgRectangle Vp = ToRsvg(Viewport);
    Ok = rsvg_handle_render_document(FHandle->Rsvg, Cr, &Vp, &Error);
    ClearError(Error);
  }
  CloseContext(Surface, Cr);
  return Ok;
}

bool TSVGDocument::RenderElement(const TSVGPixels& Pixels, const TMatrix& Matrix, const std::string& Id,
                                 const TSVGRect& Viewport) const {
  cairo_surface_t* Surface = nullptr;
  cairo_t* Cr = nullptr;
  bool Ok = false;
  if (!FRefused && OpenContext(Pixels, Matrix, Viewport, Surface, Cr)) {
    GError* Error = nullptr;
    const RsvgRectangle Vp = ToRsvg(Viewport);
    Ok = rsvg_handle_render_element(FHandle->Rsvg, Cr, Id.c_str(), &Vp, &Error);
    ClearError(Error);
  }
  CloseContext(Surface, Cr);
  return Ok;
}
