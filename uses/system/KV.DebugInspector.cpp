#include "KV.DebugInspector.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "KV.Base.h"
#include "System.SysUtils.h"

namespace {

const char16_t* const kTypeKindNames[] = {u"tkUnknown",   u"tkInteger",  u"tkChar",     u"tkEnumeration", u"tkFloat",
                                          u"tkString",    u"tkSet",      u"tkClass",    u"tkMethod",      u"tkWChar",
                                          u"tkLString",   u"tkWString",  u"tkVariant",  u"tkArray",       u"tkRecord",
                                          u"tkInterface", u"tkInt64",    u"tkDynArray", u"tkUString",     u"tkClassRef",
                                          u"tkPointer",   u"tkProcedure"};

String TypeKindName(TTypeKind Kind) {
  return Kind < sizeof(kTypeKindNames) / sizeof(kTypeKindNames[0]) ? String(kTypeKindNames[Kind])
                                                                   : Format(u"%d", {static_cast<int32_t>(Kind)});
}

bool IsTextKind(TTypeKind Kind) {
  return Kind == tkChar || Kind == tkWChar || Kind == tkString || Kind == tkLString || Kind == tkWString ||
         Kind == tkUString;
}

// Text in double quotes with embedded double quotes doubled.
String Quoted(const String& S) {
  String R = u"\"";
  for (char16_t C : S) {
    if (C == u'"') R += u'"';
    R += C;
  }
  return R + u"\"";
}

String ReplaceAll(const String& S, const String& From, const String& To) {
  String R;
  size_t Start = 0;
  for (size_t P = S.find(From); P != String::npos; P = S.find(From, Start)) {
    R.append(S, Start, P - Start);
    R += To;
    Start = P + From.size();
  }
  R.append(S, Start, String::npos);
  return R;
}

TTypeInfo MakeInfo(TTypeKind Kind, const char16_t* Name) {
  TTypeInfo I;
  I.Kind = Kind;
  I.Name = Name;
  return I;
}

}  // namespace

String DebugClassName(const void*, const std::type_info& Type) {
  int Status = 0;
  char* Name = abi::__cxa_demangle(Type.name(), nullptr, nullptr, &Status);
  String R = UTF8ToUTF16(Status == 0 && Name ? Name : Type.name());
  std::free(Name);
  return R;
}

// ---------------------------------------------------------------------------
// Type information of the plain values
// ---------------------------------------------------------------------------

template <>
PTypeInfo DebugTypeInfo<String>() {
  static const TTypeInfo I = MakeInfo(tkUString, u"string");
  return &I;
}
template <>
PTypeInfo DebugTypeInfo<bool>() {
  static const TTypeInfo I = [] {
    TTypeInfo T = MakeInfo(tkEnumeration, u"Boolean");
    T.OrdType = otUByte;
    T.EnumNames = {u"False", u"True"};
    return T;
  }();
  return &I;
}
template <>
PTypeInfo DebugTypeInfo<int32_t>() {
  static const TTypeInfo I = MakeInfo(tkInteger, u"Integer");
  return &I;
}
template <>
PTypeInfo DebugTypeInfo<uint32_t>() {
  static const TTypeInfo I = [] {
    TTypeInfo T = MakeInfo(tkInteger, u"Cardinal");
    T.OrdType = otULong;
    return T;
  }();
  return &I;
}
template <>
PTypeInfo DebugTypeInfo<int64_t>() {
  static const TTypeInfo I = MakeInfo(tkInt64, u"Int64");
  return &I;
}
template <>
PTypeInfo DebugTypeInfo<uint64_t>() {
  static const TTypeInfo I = [] {
    TTypeInfo T = MakeInfo(tkInt64, u"UInt64");
    T.MinInt64Value = 0;
    T.MaxInt64Value = -1;
    return T;
  }();
  return &I;
}
template <>
PTypeInfo DebugTypeInfo<double>() {
  static const TTypeInfo I = MakeInfo(tkFloat, u"Double");
  return &I;
}
template <>
PTypeInfo DebugTypeInfo<float>() {
  static const TTypeInfo I = [] {
    TTypeInfo T = MakeInfo(tkFloat, u"Single");
    T.FloatType = ftSingle;
    return T;
  }();
  return &I;
}
template <>
PTypeInfo DebugTypeInfo<char16_t>() {
  static const TTypeInfo I = MakeInfo(tkWChar, u"Char");
  return &I;
}
template <>
PTypeInfo DebugTypeInfo<Variant>() {
  static const TTypeInfo I = MakeInfo(tkVariant, u"Variant");
  return &I;
}
template <>
PTypeInfo DebugTypeInfo<TObject*>() {
  static const TTypeInfo I = MakeInfo(tkClass, u"TObject");
  return &I;
}
template <>
PTypeInfo DebugTypeInfo<Ref<IInterface>>() {
  static const TTypeInfo I = MakeInfo(tkInterface, u"IInterface");
  return &I;
}

const TTypeInfo& IKVDebugWriter::SetTypeInfo() {
  static const TTypeInfo I = MakeInfo(tkSet, u"set");
  return I;
}

// ---------------------------------------------------------------------------
// TInspectAny
// ---------------------------------------------------------------------------

Ref<IKVDebugWriter> TInspectAny::Inspect(const Ref<IInterface>& Value) { return FWriter->Inspect(Value); }
Ref<IKVDebugWriter> TInspectAny::Inspect(TObject* Value) { return FWriter->Inspect(Value); }

// ---------------------------------------------------------------------------
// TKVDebugWriter
// ---------------------------------------------------------------------------

TKVDebugWriter::TKVDebugWriter(TStream* Stream, TWriteJSONMode Mode, bool OwnsStream)
    : FMode(Mode),
      FStream(Stream),
      FWriter(std::make_unique<TStreamWriter>(*Stream, TEncoding::UTF8NoBOM(), OwnsStream)) {
  FWriter->SetNewLine(u"\r\n");
  FWriter->SetAutoFlush(true);
}

TKVDebugWriter::TKVDebugWriter(const String& FileName, TWriteJSONMode Mode)
    : TKVDebugWriter(new TFileStream(FileName, fmCreate), Mode, true) {}

TKVDebugWriter::~TKVDebugWriter() = default;

Ref<IKVDebugWriter> TKVDebugWriter::Write(const String& Value) {
  FWriter->Write(Value);
  return Self();
}

Ref<IKVDebugWriter> TKVDebugWriter::WriteLn(const String& Value, TBeginNewLine BeginLine) {
  FWriter->WriteLine(Value);
  if (BeginLine == TBeginNewLine::Indent) Indent();
  if (BeginLine == TBeginNewLine::Outdent) Outdent();
  FWriter->Write(FIndent);
  return Self();
}

Ref<IKVDebugWriter> TKVDebugWriter::Error(const String& Msg) { return Write(u"<ERROR: " + Msg + u">"); }

Ref<IKVDebugWriter> TKVDebugWriter::Error(const String& Fmt, std::initializer_list<TVarRec> Args) {
  return Error(Format(Fmt, Args));
}

Ref<IKVDebugWriter> TKVDebugWriter::Indent() {
  FIndent += u"  ";
  return Self();
}

Ref<IKVDebugWriter> TKVDebugWriter::Outdent() {
  FIndent.resize(FIndent.size() >= 2 ? FIndent.size() - 2 : 0);
  return Self();
}

void TKVDebugWriter::EndItem(bool Last) {
  if (Last || FDepth == 0)
    FWriter->WriteLine();
  else
    FWriter->WriteLine(u",");
  FWriter->Write(FIndent);
}

Ref<IKVDebugWriter> TKVDebugWriter::BeginList(const String&) {
  Indent();
  FWriter->WriteLine(u"[");
  FWriter->Write(FIndent);
  ++FDepth;
  return Self();
}

Ref<IKVDebugWriter> TKVDebugWriter::EndList(bool Last) {
  --FDepth;
  FWriter->Write(u"]");
  Outdent();
  EndItem(Last);
  return Self();
}

Ref<IKVDebugWriter> TKVDebugWriter::BeginObject(const String&) {
  Indent();
  FWriter->WriteLine(u"{");
  FWriter->Write(FIndent);
  ++FDepth;
  return Self();
}

Ref<IKVDebugWriter> TKVDebugWriter::EndObject(bool Last) {
  --FDepth;
  FWriter->Write(u"}");
  Outdent();
  EndItem(Last);
  return Self();
}

TInspectAny TKVDebugWriter::Prop(const String& Name) {
  if (FMode == TWriteJSONMode::Strict || Name.find(u':') != String::npos)
    FWriter->Write(Quoted(Name));
  else
    FWriter->Write(Name);
  FWriter->Write(u": ");
  return TInspectAny{Self()};
}

Ref<IKVDebugWriter> TKVDebugWriter::Prop(const String& Name, const String& V, bool Last) {
  Prop(Name);
  return Value(V, Last);
}
Ref<IKVDebugWriter> TKVDebugWriter::Prop(const String& Name, bool V, bool Last) {
  Prop(Name);
  return Value(V, Last);
}
Ref<IKVDebugWriter> TKVDebugWriter::Prop(const String& Name, int32_t V, bool Last) {
  Prop(Name);
  return Value(V, Last);
}
Ref<IKVDebugWriter> TKVDebugWriter::Prop(const String& Name, double V, bool Last) {
  Prop(Name);
  return Value(V, Last);
}
Ref<IKVDebugWriter> TKVDebugWriter::Prop(const String& Name, const Ref<IInterface>& V, bool Last) {
  Prop(Name);
  return Value(V, Last);
}
Ref<IKVDebugWriter> TKVDebugWriter::Prop(const String& Name, TObject* V, bool Last) {
  Prop(Name);
  return Value(V, Last);
}

Ref<IKVDebugWriter> TKVDebugWriter::Value(const String& V, bool Last) {
  return DebugWriteValue(&V, DebugTypeInfo<String>(), Last);
}
Ref<IKVDebugWriter> TKVDebugWriter::Value(bool V, bool Last) {
  return DebugWriteValue(&V, DebugTypeInfo<bool>(), Last);
}
Ref<IKVDebugWriter> TKVDebugWriter::Value(int32_t V, bool Last) {
  return DebugWriteValue(&V, DebugTypeInfo<int32_t>(), Last);
}
Ref<IKVDebugWriter> TKVDebugWriter::Value(double V, bool Last) {
  return DebugWriteValue(&V, DebugTypeInfo<double>(), Last);
}
Ref<IKVDebugWriter> TKVDebugWriter::Value(const Ref<IInterface>& V, bool Last) {
  Inspect(V);
  EndItem(Last);
  return Self();
}
Ref<IKVDebugWriter> TKVDebugWriter::Value(TObject* V, bool Last) {
  Inspect(V);
  EndItem(Last);
  return Self();
}

Ref<IKVDebugWriter> TKVDebugWriter::DebugWriteValue(const void* V, PTypeInfo TypeInfo, bool Last,
                                                    PTypeInfo SetElementType) {
  if (!TypeInfo) {
    Error(u"missing type information");
    EndItem(Last);
    return Self();
  }
  String Text;
  const bool IsText = IsTextKind(TypeInfo->Kind) && RttiValueToString(V, TypeInfo, Text);
  const bool MultiLine =
      IsText && TypeInfo->Kind != tkChar && TypeInfo->Kind != tkWChar && Text.find(u'\n') != String::npos;
  if (MultiLine) {
    Indent();
    WriteLn(u"", TBeginNewLine::Normal);
  }
  switch (TypeInfo->Kind) {
    case tkSet: WriteSet(V, TypeInfo, SetElementType); break;
    case tkClass: Inspect(*static_cast<TObject* const*>(V)); break;
    case tkInterface: Inspect(*static_cast<const Ref<IInterface>*>(V)); break;
    default:
      if (IsText) {
        if (FMode == TWriteJSONMode::Loose)
          Text = ReplaceAll(Text, u"\r\n", u"\\n");
        else if (!FIndent.empty() || Text.find(u'\n') != String::npos)
          Text = ReplaceAll(Text, u"\n", u"\n" + FIndent);
        FWriter->Write(Quoted(Text));
      } else if (RttiValueToString(V, TypeInfo, Text)) {
        FWriter->Write(Text);
      } else {
        Error(u"unexpected type kind " + Quoted(TypeKindName(TypeInfo->Kind)));
      }
  }
  if (MultiLine) Outdent();
  EndItem(Last);
  return Self();
}

void TKVDebugWriter::WriteSet(const void* V, PTypeInfo TypeInfo, PTypeInfo Element) {
  if (TypeInfo->Kind != tkSet) {
    Error(u"set type required");
    return;
  }
  if (!Element) {
    Error(u"missing type info for set element");
    return;
  }
  if (Element->Kind != tkInteger && Element->Kind != tkChar && Element->Kind != tkWChar &&
      Element->Kind != tkEnumeration) {
    Error(u"invalid data type for set element");
    return;
  }
  if (Element->Kind == tkEnumeration && Element->EnumNames.empty()) {
    Error(u"missing type data for set element");
    return;
  }
  // Sets are TSet: 256 bits, bit i for ordinal i.
  const auto* Bits = static_cast<const uint64_t*>(V);
  std::vector<int32_t> Members;
  for (int32_t I = 0; I < 256; ++I)
    if ((Bits[I >> 6] >> (I & 63)) & 1u) Members.push_back(I);
  if (Element->Kind == tkEnumeration && !Members.empty() &&
      static_cast<size_t>(Members.back()) >= Element->EnumNames.size()) {
    Error(u"could not convert set into set of byte");
    return;
  }
  BeginList(u"");
  for (size_t I = 0; I < Members.size(); ++I) {
    const int32_t M = Members[I];
    switch (Element->Kind) {
      case tkEnumeration: FWriter->Write(Element->EnumNames[static_cast<size_t>(M)]); break;
      case tkChar:
      case tkWChar: FWriter->Write(Quoted(String(1, static_cast<char16_t>(M)))); break;
      default: FWriter->Write(IntToStr(M));
    }
    EndItem(I + 1 == Members.size());
  }
  EndList(false);
}

TInspectAny TKVDebugWriter::Inspect() { return TInspectAny{Self()}; }

bool TKVDebugWriter::EnterInspect(const void* Obj) {
  if (FInspecting.count(Obj)) {
    Error(u"cycle");
    return false;
  }
  if (FInspectDepth >= MaxInspectDepth) {
    Error(u"too deep");
    return false;
  }
  FInspecting.insert(Obj);
  ++FInspectDepth;
  return true;
}

void TKVDebugWriter::LeaveInspect(const void* Obj) {
  FInspecting.erase(Obj);
  --FInspectDepth;
}

bool TKVDebugWriter::TryInspectSelf(TObject* Obj) {
  if (auto* W = dynamic_cast<IDebugInspectable*>(Obj)) {
    W->DebugInspect(Self());
    return true;
  }
  if (auto* S = dynamic_cast<IDebugInspectableStream*>(Obj)) {
    S->DebugInspect(*FStream);
    return true;
  }
  return false;
}

Ref<IKVDebugWriter> TKVDebugWriter::Inspect(TObject* Obj) {
  if (!Obj) return WriteLn(u"nil", TBeginNewLine::Normal);
  if (!EnterInspect(Obj)) return Self();
  // The mark is removed also when an object's own dump raises.
  struct TLeave {
    TKVDebugWriter* W;
    const void* O;
    ~TLeave() { W->LeaveInspect(O); }
  } Leave{this, Obj};
  if (TryInspectSelf(Obj)) return Self();
  if (auto* List = dynamic_cast<TkvObjectList*>(Obj)) {
    BeginList(u"");
    for (int32_t I = 0; I < List->Count(); ++I) Inspect(List->Items(I));
    EndList(false);
    return Self();
  }
  if (auto* Strings = dynamic_cast<TStrings*>(Obj)) {
    BeginList(u"");
    for (int32_t I = 0; I < Strings->Count(); ++I) Value(Strings->Get(I), false);
    EndList(false);
    return Self();
  }
  Write(u"<ERROR: " + DebugClassName(Obj, typeid(*Obj)) + u">");
  return Self();
}

Ref<IKVDebugWriter> TKVDebugWriter::Inspect(const Ref<IInterface>& Value) {
  if (!Value) return WriteLn(u"nil", TBeginNewLine::Normal);
  IInterface* Intf = Value.get();
  TObject* Obj = dynamic_cast<TObject*>(Intf);
  if (!EnterInspect(Obj ? static_cast<const void*>(Obj) : Intf)) return Self();
  struct TLeave {
    TKVDebugWriter* W;
    const void* O;
    ~TLeave() { W->LeaveInspect(O); }
  } Leave{this, Obj ? static_cast<const void*>(Obj) : Intf};
  if (Obj && TryInspectSelf(Obj)) return Self();
  if (auto* W = dynamic_cast<IDebugInspectable*>(Intf)) {
    W->DebugInspect(Self());
    return Self();
  }
  Write(u"<ERROR: interfaced " + DebugClassName(Intf, typeid(*Intf)) + u">");
  return Self();
}
