/*
 * Evaluates the guide formulas of a DrawingML geometry against its EMU extent and reads the
 * reference attributes of adjustment handles. A token is looked up in the cache, then tried as a
 * number, a built-in name and a named node, whose formula arguments are evaluated the same way,
 * recursively. Each result is cached with the keys of its arguments, so an extent change removes
 * only the names it makes stale and what was computed from them. The name tables read from the
 * nodes are shared by these steps and are checked against the nodes before a name is evaluated
 * from outside.
 */
#include "KV.Shape.DrawingML.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "KV.Shape.DrawingML.AdjustHandles.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "System.SysUtils.h"
#include "System.Variants.h"

namespace {

// Tokens and divisors are written with "." whatever the user's locale.
bool TryParseNumber(const String& S, double& Value) {
  static const TFormatSettings FS = TFormatSettings::Invariant();
  return TryStrToFloat(S, Value, FS);
}

bool HasName(const IXMLNodeRef& Node, const String& Name) { return Node->Attributes(u"name") == Variant(Name); }

// A node without a name gives nullopt, not an empty string, so no lookup by name can match it.
std::optional<String> NameOf(const IXMLNodeRef& Node) {
  Variant V = Node->Attributes(u"name");
  if (VarIsNull(V)) return std::nullopt;
  return VarToStr(V);
}

bool Same(const IXMLNodeRef& A, const IXMLNodeRef& B) { return A && B && A->IsSameNode(B); }

// NaN and infinity would reach the renderer's integer casts: they are refused where made.
float Finite(float V, const String& Name) {
  if (!std::isfinite(V)) throw EkvDrawingMLValException(Format(u"Value of \"%s\" is not finite", {Name}));
  return V;
}

// Angle of the vector (x, y) in 60000ths of a degree; negative angles are not folded.
double At2(double X, double Y) {
  double A;
  // A zero X is handled apart: "at2 0 -5" gives 270 degrees, about 16200000, where atan2 would
  // give -90. With X not zero the sign stays, so "at2 1 -1" gives about -2700000.
  if (X == 0 && Y == 0)
    A = 0;
  else if (X != 0)
    A = std::atan2(Y, X);
  else
    A = Y < 0 ? static_cast<float>(3 * std::numbers::pi / 2) : static_cast<float>(std::numbers::pi / 2);
  return RadiansToMLAngle(A);
}

// Eval takes three arguments whatever the arity; those past Arity arrive as 0 and are ignored.
struct TOperator {
  const char16_t* Name;
  int32_t Arity;
  double (*Eval)(double X, double Y, double Z);
};

const TOperator Operators[] = {
    {u"*/", 3, [](double X, double Y, double Z) { return Z == 0 ? 0 : X * Y / Z; }},
    {u"+-", 3, [](double X, double Y, double Z) { return X + Y - Z; }},
    {u"+/", 3, [](double X, double Y, double Z) { return Z == 0 ? 0 : (X + Y) / Z; }},
    {u"?:", 3, [](double X, double Y, double Z) { return X > 0 ? Y : Z; }},
    {u"abs", 1, [](double X, double, double) { return X < 0 ? -X : X; }},
    {u"at2", 2, [](double X, double Y, double) { return At2(X, Y); }},
    {u"cat2", 3, [](double X, double Y, double Z) { return X * std::cos(std::atan2(Z, Y)); }},
    {u"cos", 2, [](double X, double Y, double) { return X * std::cos(MLAngleToRadians(Y)); }},
    {u"max", 2, [](double X, double Y, double) { return X > Y ? X : Y; }},
    {u"min", 2, [](double X, double Y, double) { return Y > X ? X : Y; }},
    {u"mod", 3, [](double X, double Y, double Z) { return std::sqrt(X * X + Y * Y + Z * Z); }},
    {u"pin", 3, [](double X, double Y, double Z) { return X > Y ? X : (Y > Z ? Z : Y); }},
    {u"sat2", 3, [](double X, double Y, double Z) { return X * std::sin(std::atan2(Z, Y)); }},
    {u"sin", 2, [](double X, double Y, double) { return X * std::sin(MLAngleToRadians(Y)); }},
    {u"sqrt", 1, [](double X, double, double) { return std::sqrt(X); }},
    {u"tan", 2, [](double X, double Y, double) { return X * std::tan(MLAngleToRadians(Y)); }},
    {u"val", 1, [](double X, double, double) { return X; }},
};

// The names whose values an extent change of each axis makes stale, besides the divisors.
const char16_t* const WidthNames[] = {u"hc", u"ls", u"r", u"ss", u"w"};
// "ss" and "ls" stand in both lists because the shorter and the longer side can change with either
// axis. "l" and "t" are in neither, being 0 at any extent.
const char16_t* const HeightNames[] = {u"b", u"h", u"ls", u"ss", u"vc"};

}  // namespace

// FCache is a plain pointer to the object that FCachedValues owns. Members are initialised in the
// order of their declaration, so FCachedValues must be declared before FCache. The starting extent
// is 200 by 200 pixels, 1905000 EMU a side.
TkvDrawingMLGuides::TkvDrawingMLGuides()
    : FCachedValues(MakeRef<TMLValueCache>()),
      FCache(static_cast<TMLValueCache*>(FCachedValues.get())),
      FEmuExtent(PixelsToEmu(200), PixelsToEmu(200)) {}

// A zero means "keep this axis"; an extent that really is 0 can only be set through LoadEmuExtent.
bool TkvDrawingMLGuides::ChangeEmuExtent(float cx, float cy) {
  return LoadEmuExtent(cx != 0 ? cx : FEmuExtent.cx, cy != 0 ? cy : FEmuExtent.cy);
}

// Takes both values as they are and drops what the changed axes make stale. When only cx changes,
// "w", "hc", a used "wd2" and the guides computed from them go, while a guide built on "h" alone
// stays cached. The divisor names are kept afterwards, since removing a name that is not cached
// does nothing by itself.
bool TkvDrawingMLGuides::LoadEmuExtent(float cx, float cy) {
  std::vector<String> Stale;
  bool WidthChanged = cx != FEmuExtent.cx;
  bool HeightChanged = cy != FEmuExtent.cy;
  if (WidthChanged) {
    FEmuExtent.cx = cx;
    Stale.insert(Stale.end(), std::begin(WidthNames), std::end(WidthNames));
    Stale.insert(Stale.end(), FWidthDivisors.begin(), FWidthDivisors.end());
  }
  if (HeightChanged) {
    FEmuExtent.cy = cy;
    Stale.insert(Stale.end(), std::begin(HeightNames), std::end(HeightNames));
    Stale.insert(Stale.end(), FHeightDivisors.begin(), FHeightDivisors.end());
  }
  if (!Stale.empty()) FCachedValues->Remove(Stale);
  return WidthChanged || HeightChanged;
}

// The cache is not touched here: a value already cached for this node's name, and those computed
// from it, are still returned until they are removed.
void TkvDrawingMLGuides::SetOverrideAdjustHandle(const IXMLNodeRef& Node, float Value) {
  FOverrideAdjustHandle = Node;
  FOverrideAdjustHandleValue = Value;
}

// FCache and FCachedValues must be replaced together, or FCache would point into a cache that may
// be gone. The divisor sets can be emptied because they only list names whose cached values an
// extent change must remove.
void TkvDrawingMLGuides::ResetCache() {
  Ref<TMLValueCache> C = MakeRef<TMLValueCache>();
  FCache = C.get();
  FCachedValues = C;
  FWidthDivisors.clear();
  FHeightDivisors.clear();
}

float TkvDrawingMLGuides::CalcValue(const String& Val, const IXMLNodeRef& CurrentNode) {
  return CalcKeyedValue(Val, CurrentNode, nullptr);
}

// Gives each definition of a repeated guide name its own cache key, so that their values don't
// mix. If x1 is defined three times, the ordinals are 0, 1 and 2; a node between the second and
// third definitions gets x1, U+0001 and "1". The first definition keeps the plain name.
String TkvDrawingMLGuides::ValueKey(const String& Val, const IXMLNodeRef& CurrentNode) {
  if (FRedefinedNames.empty()) return Val;
  auto It = FRedefinedNames.find(Val);
  if (It == FRedefinedNames.end()) return Val;
  int32_t Ordinal = It->second;  // without a current node: the last definition
  if (CurrentNode) {
    // A negative index means no guide was found or an adjust value was; both use the plain name.
    int32_t Index = FindGuideIndex(Val, CurrentNode, false);
    Ordinal = Index < 0 ? 0 : FGuideOrdinals[static_cast<size_t>(Index)];
  }
  if (Ordinal == 0) return Val;
  // Not text of any attribute: XML has no U+0001.
  return Val + u'\x01' + IntToStr(Ordinal);
}

// KeyOut receives the key under which the value is cached, which EvaluateGuide records as a
// dependency. That key can differ from Val when the name is defined more than once.
float TkvDrawingMLGuides::CalcKeyedValue(const String& Val, const IXMLNodeRef& CurrentNode, String* KeyOut) {
  if (Val.empty()) throw EkvDrawingMLValException(u"Value expected");
  // The key from the names as last read; a miss outside an evaluation reads them again, which
  // may show that the name is defined more than once.
  String Key = FRedefinedNames.empty() ? String() : ValueKey(Val, CurrentNode);
  float Value;
  // An empty Key stands for Val itself, which spares a string copy on a hit.
  if (FCache->TryGetFloat(Key.empty() ? Val : Key, Value)) {
    if (KeyOut) *KeyOut = Key.empty() ? Val : Key;
    return Value;
  }
  if (Key.empty()) Key = Val;
  // Without this test an adjust value that names itself would be found again on every level until
  // the nesting limit, because the search compares names there before it looks for the stop node.
  if (CurrentNode && HasName(CurrentNode, Val)) throw EkvDrawingMLValException(u"Node references self");
  TCacheDependencyList Dependencies;
  double Number;
  if (TryParseNumber(Val, Number)) {
    // A number is cached without dependencies, so no change of extent removes it.
    Value = static_cast<float>(Number);
  } else {
    // Only the outermost call reads the names again; the arguments below it use the same tables.
    // If the key changes, the cache must be asked again, since Add raises an error for a key that
    // is already present.
    if (FNesting == 0) {
      RefreshNames();
      String Current = ValueKey(Val, CurrentNode);
      if (Current != Key) {
        Key = Current;
        if (FCache->TryGetFloat(Key, Value)) {
          if (KeyOut) *KeyOut = Key;
          return Value;
        }
      }
    }
    // Bounds the recursion for long chains and for adjust values that refer to each other in a
    // circle.
    if (FNesting >= MaxNesting) throw EkvDrawingMLValException(Format(u"Guide \"%s\" nests too deeply", {Val}));
    ++FNesting;
    try {
      Value = GetGuideValue(Val, CurrentNode, Dependencies);
    } catch (...) {
      // The count must fall on failure too: left above 0, it would make later outside calls skip
      // RefreshNames.
      --FNesting;
      throw;
    }
    --FNesting;
  }
  if (KeyOut) *KeyOut = Key;
  FCache->Add(Key, Finite(Value, Val), Dependencies);
  return Value;
}

// Tells whether a built-in name, adjust value or guide exists, and evaluates it as if no node were
// current, so the last definition of a repeated guide counts. The result itself is neither read
// from nor added to the cache, though its arguments are. A guide that exists but cannot be
// evaluated raises an exception instead of giving false.
bool TkvDrawingMLGuides::GuideValueExists(const String& GuideName, float* Val) {
  float Value;
  TCacheDependencyList Dependencies;
  if (FNesting == 0) RefreshNames();
  // Raised so that the search and the arguments work on the names just refreshed.
  ++FNesting;
  bool Found;
  try {
    Found = TryGetGuideValue(GuideName, IXMLNodeRef(), Value, Dependencies);
  } catch (...) {
    --FNesting;
    throw;
  }
  --FNesting;
  if (!Found) return false;
  Finite(Value, GuideName);
  if (Val) *Val = Value;
  return true;
}

// Compares the nodes with those last read, adjust values first and then guides, the order in which
// ReadNames stores them. A replaced node shows by its pointer, a changed document by its
// generation.
void TkvDrawingMLGuides::RefreshNames() {
  bool Current = FReadNodes.size() == FAdjustValues.size() + FGuides.size();
  for (size_t I = 0; Current && I < FReadNodes.size(); ++I) {
    const IXMLNodeRef& N = I < FAdjustValues.size() ? FAdjustValues[I] : FGuides[I - FAdjustValues.size()];
    Current = N.get() == FReadNodes[I].get() && N->DocumentGeneration() == FReadGenerations[I];
  }
  if (!Current) ReadNames();
}

void TkvDrawingMLGuides::ReadNames() {
  FReadNodes.clear();
  FReadGenerations.clear();
  for (const auto* List : {&FAdjustValues, &FGuides})
    for (const IXMLNodeRef& N : *List) {
      FReadNodes.push_back(N);
      FReadGenerations.push_back(N ? N->DocumentGeneration() : 0);
    }
  FAdjustValueNames.clear();
  FGuideNames.clear();
  FGuideOrdinals.clear();
  FRedefinedNames.clear();
  for (const IXMLNodeRef& N : FAdjustValues) FAdjustValueNames.push_back(NameOf(N));
  std::unordered_map<String, int32_t> Seen;
  for (const IXMLNodeRef& N : FGuides) {
    FGuideNames.push_back(NameOf(N));
    // Guides named a, b, a, a get the ordinals 0, 0, 1, 2, and FRedefinedNames ends with 2 for a,
    // its last definition. Unnamed guides get 0, and adjust values are not counted.
    int32_t Ordinal = FGuideNames.back() ? Seen[*FGuideNames.back()]++ : 0;
    FGuideOrdinals.push_back(Ordinal);
    if (Ordinal > 0) FRedefinedNames[*FGuideNames.back()] = Ordinal;
  }
}

void TkvDrawingMLGuides::ListsChanged() { ReadNames(); }

// One number tells both list and position: -1 is no match, 0 and above a guide, -2 and below an
// adjust value. Adjust value 0 gives -2 and adjust value 3 gives -5. Adjust values are searched
// first, so they win over a guide of the same name.
int32_t TkvDrawingMLGuides::FindGuideIndex(const String& Name, const IXMLNodeRef& StopAtNode, bool AdjustValuesOnly) {
  // Outside an evaluation the nodes are read as they are now.
  if (FNesting == 0 || FAdjustValueNames.size() != FAdjustValues.size() || FGuideNames.size() != FGuides.size())
    RefreshNames();
  // Only a node named like the stop node can be the stop node.
  const std::optional<String> StopName = StopAtNode ? NameOf(StopAtNode) : std::nullopt;
  auto IsStop = [&](const IXMLNodeRef& N, const std::optional<String>& NName) {
    return StopAtNode && NName == StopName && Same(N, StopAtNode);
  };
  for (size_t I = 0; I < FAdjustValues.size(); ++I) {
    if (FAdjustValueNames[I] == Name) return -2 - static_cast<int32_t>(I);
    // When the stop node is an adjust value the search ends here, so its formula sees no guides.
    if (IsStop(FAdjustValues[I], FAdjustValueNames[I])) return -1;
  }
  if (AdjustValuesOnly) return -1;
  // A name that the guides define again means the nearest definition before the stop node,
  // or the last one without a stop node.
  const bool Redefined = FRedefinedNames.count(Name) != 0;
  int32_t Found = -1;
  for (size_t I = 0; I < FGuides.size(); ++I) {
    // Breaks instead of returning -1, so that a definition found ahead of the stop node is kept.
    if (IsStop(FGuides[I], FGuideNames[I])) break;
    if (FGuideNames[I] == Name) {
      Found = static_cast<int32_t>(I);
      if (!Redefined) break;
    }
  }
  return Found;
}

IXMLNodeRef TkvDrawingMLGuides::FindGuideNode(const String& Name, const IXMLNodeRef& StopAtNode,
                                              bool AdjustValuesOnly) {
  int32_t I = FindGuideIndex(Name, StopAtNode, AdjustValuesOnly);
  if (I == -1) return IXMLNodeRef();
  // Undoes the coding of FindGuideIndex: -5 gives adjust value 3.
  if (I < -1) return FAdjustValues[static_cast<size_t>(-2 - I)];
  return FGuides[static_cast<size_t>(I)];
}

// Built-in names come before nodes, so a guide named "w" is not reached from here. They leave
// Dependencies empty, because an extent change removes them by name. The override comes before the
// node's formula, which is then not read.
bool TkvDrawingMLGuides::TryGetGuideValue(const String& Name, const IXMLNodeRef& StopAtNode, float& Value,
                                          TCacheDependencyList& Dependencies) {
  Dependencies.clear();
  if (TryGetBuiltInGuide(Name, Value)) return true;
  IXMLNodeRef Node = FindGuideNode(Name, StopAtNode, false);
  if (!Node) return false;
  if (Same(Node, FOverrideAdjustHandle)) {
    Value = FOverrideAdjustHandleValue;
    return true;
  }
  Value = EvaluateGuide(Node, Dependencies);
  return true;
}

float TkvDrawingMLGuides::GetGuideValue(const String& Name, const IXMLNodeRef& StopAtNode,
                                        TCacheDependencyList& Dependencies) {
  float Value;
  if (!TryGetGuideValue(Name, StopAtNode, Value, Dependencies))
    throw EkvDrawingMLValException(Format(u"Guide \"%s\" not found", {Name}));
  return Value;
}

// Recognises a prefix followed by a number, then the fixed names. With a width of 1905000, "wd2"
// gives 952500. A divisor of 0 still counts as found; its non-finite result is refused by the
// callers that check with Finite.
bool TkvDrawingMLGuides::TryGetBuiltInGuide(const String& Name, float& Value) {
  const float W = FEmuExtent.cx, H = FEmuExtent.cy;
  const float SS = std::min(W, H), LS = std::max(W, H);
  struct TDivisor {
    const char16_t* Prefix;
    float Length;
    bool Width, Height;
  } const Divisors[] = {{u"hd", H, false, true}, {u"wd", W, true, false}, {u"ssd", SS, true, true}};
  for (const TDivisor& D : Divisors) {
    String Prefix = D.Prefix;
    if (Name.size() <= Prefix.size() || Name.compare(0, Prefix.size(), Prefix) != 0) continue;
    double N;
    // Text after the prefix that is no number, as in "hdx", is left to the fixed names and then to
    // the guides.
    if (!TryParseNumber(Name.substr(Prefix.size()), N)) continue;
    Value = static_cast<float>(D.Length / N);
    // Recorded so that LoadEmuExtent can remove these names, which no fixed list could hold. An
    // "ssd" name goes into both sets, since either axis may change the shorter side.
    if (D.Width) FWidthDivisors.insert(Name);
    if (D.Height) FHeightDivisors.insert(Name);
    return true;
  }
  struct TFixed {
    const char16_t* Name;
    float Value;
  } const Fixed[] = {{u"3cd4", 16200000}, {u"3cd8", 8100000}, {u"5cd8", 13500000}, {u"7cd8", 18900000}, {u"b", H},
                     {u"cd2", 10800000},  {u"cd4", 5400000},  {u"cd8", 2700000},   {u"h", H},           {u"hc", W / 2},
                     {u"l", 0},           {u"ls", LS},        {u"r", W},           {u"ss", SS},         {u"t", 0},
                     {u"vc", H / 2},      {u"w", W}};
  for (const TFixed& F : Fixed)
    if (Name == F.Name) {
      Value = F.Value;
      return true;
    }
  return false;
}

float TkvDrawingMLGuides::EvaluateGuide(const IXMLNodeRef& Node, TCacheDependencyList& Dependencies) {
  Dependencies.clear();
  if (Same(Node, FOverrideAdjustHandle)) return FOverrideAdjustHandleValue;
  if (!Node->HasAttribute(u"fmla")) throw EkvDrawingMLFmlaException(u"Node does not have fmla attribute");
  // Runs of spaces would otherwise produce empty tokens. A trailing space still leaves one, so
  // "val 5 " is refused by the argument check below.
  String Formula = CollapseSpaces(VarToStr(Node->Attributes(u"fmla")));
  std::vector<String> Tokens;
  for (size_t Start = 0;;) {
    size_t Space = Formula.find(u' ', Start);
    Tokens.push_back(Formula.substr(Start, Space == String::npos ? String::npos : Space - Start));
    if (Space == String::npos) break;
    Start = Space + 1;
  }
  if (Tokens.size() < 2) throw EkvDrawingMLFmlaException(u"Invalid formula");
  const TOperator* Op = nullptr;
  for (const TOperator& O : Operators)
    if (Tokens[0] == O.Name) Op = &O;
  if (!Op) throw EkvDrawingMLFmlaException(Format(u"Unknown formula %s", {Tokens[0]}));
  // Arguments past the operator's count are not read when none is empty: the published
  // preset definitions have "+- xH 0 dxB 0" in three of their arrows.
  const size_t Count = static_cast<size_t>(Op->Arity) + 1;
  if (Tokens.size() < Count || std::any_of(Tokens.begin() + 1, Tokens.end(), [](const String& T) { return T.empty(); }))
    throw EkvDrawingMLFmlaException(u"Invalid argument count in formula " + Formula);
  double Args[3] = {0, 0, 0};
  TCacheDependencyList Keys(static_cast<size_t>(Op->Arity));
  // Passing Node as the current node limits each argument to guides defined before it. All the
  // operator's arguments are evaluated, so with "?:" an error in the branch not chosen is raised
  // too.
  for (size_t I = 0; I < Keys.size(); ++I) Args[I] = CalcKeyedValue(Tokens[I + 1], Node, &Keys[I]);
  Dependencies = std::move(Keys);
  return static_cast<float>(Op->Eval(Args[0], Args[1], Args[2]));
}

namespace {

// Succeeds only when both attributes are present; otherwise X and Y come back empty, also for a
// null node.
bool AttributePair(const IXMLNodeRef& Node, const char16_t* XName, const char16_t* YName, String& X, String& Y) {
  X.clear();
  Y.clear();
  if (!Node || !Node->HasAttribute(XName) || !Node->HasAttribute(YName)) return false;
  X = VarToStr(Node->Attributes(XName));
  Y = VarToStr(Node->Attributes(YName));
  return true;
}

}  // namespace

bool GetHandleLineToRefs(const IXMLNodeRef& Node, String& X, String& Y) {
  return AttributePair(Node, u"kvmlCPLineToX", u"kvmlCPLineToY", X, Y);
}

bool GetHandleGuideRefs(const IXMLNodeRef& Node, String& X, String& Y) {
  return AttributePair(Node, u"gdRefX", u"gdRefY", X, Y);
}

bool HandleHasLineTo(const IXMLNodeRef& Node) {
  return Node && Node->HasAttribute(u"kvmlCPLineToX") && Node->HasAttribute(u"kvmlCPLineToY");
}

// Compares the reference texts, not their values: two names that evaluate to the same position
// count as different points. The line-to pair is used before the guide pair, and a handle with
// neither matches only itself.
bool HandlesReferToSamePoint(const IXMLNodeRef& A, const IXMLNodeRef& B) {
  if (!A || !B) return false;
  if (A->IsSameNode(B)) return true;
  auto Refs = [](const IXMLNodeRef& N, String& X, String& Y) {
    return GetHandleLineToRefs(N, X, Y) || GetHandleGuideRefs(N, X, Y);
  };
  String AX, AY, BX, BY;
  if (!Refs(A, AX, AY) || !Refs(B, BX, BY)) return false;
  return AX == BX && AY == BY;
}

void GetHandlePosRefs(const IXMLNodeRef& Node, String& X, String& Y) {
  IXMLNodeRef Pos;
  // Stops at the first child element whose local name is "pos", whatever its prefix.
  for (IXMLNodeRef C = Node->ChildNodes()->First(); C && !Pos; C = C->NextSibling())
    if (C->NodeType() == ntElement && C->LocalName() == u"pos") Pos = C;
  if (!Pos) throw EkvDrawingMLException(u"Invalid adjustment handle node: no pos child node found");
  if (!Pos->HasAttribute(u"x") || !Pos->HasAttribute(u"y"))
    throw EkvDrawingMLException(u"Invalid adjustment handle node: pos element does not define x and y");
  X = VarToStr(Pos->Attributes(u"x"));
  Y = VarToStr(Pos->Attributes(u"y"));
}

IXMLNodeRef AdjustHandleSourceDocument(const Ref<IkvShapeAdjustmentHandle>& Handle) {
  // The cast gives null for a null handle or one of another class, and the result is then a null
  // node.
  if (auto* H = dynamic_cast<TkvDrawingMLAdjustHandle*>(Handle.get())) return H->Node();
  return nullptr;
}
