#include "KV.PropertySet.h"

#include <string>

#include "KV.Int32List.h"
#include "KV.Int64List.h"
#include "KV.MemIniFile.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"

namespace {

bool IsObjectType(TkvFieldType T) {
  switch (T) {
    case dtBlob:
    case dtInt32a:
    case dtInt64a:
    case dtJPEG:
    case dtBMP:
    case dtPNG:
    case dtIMG:
    case dtPropSet: return true;
    default: return false;
  }
}

bool IsTextType(TkvFieldType T) { return T == dtStr || T == dtRTF; }

// "." first, then the user's decimal separator, then ",".
bool TryReadFloat(const String& S, double& V) {
  TFormatSettings FS = TFormatSettings::Invariant();
  if (TryStrToFloat(S, V, FS)) return true;
  if (TryStrToFloat(S, V, FormatSettings())) return true;
  FS.DecimalSeparator = u',';
  return TryStrToFloat(S, V, FS);
}

// A "0x" text longer than two characters is hexadecimal (as "$"); other texts as they are.
String HexPrefixed(const String& S) {
  if (S.size() > 2 && S[0] == u'0' && (S[1] == u'x' || S[1] == u'X')) return u"$" + S.substr(2);
  return S;
}

int32_t ReadIntText(const String& S, int32_t Current) { return StrToIntDef(HexPrefixed(S), Current); }

// 64-bit reading of dtInt64 keys. A hexadecimal text of up to eight digits keeps its
// 32-bit reading ("0xFFFFFFFF" is -1), so files written with 32-bit values read as before.
int64_t ReadInt64Text(const String& S, int64_t Current) {
  const String H = HexPrefixed(S);
  if (!H.empty() && H[0] == u'$' && H.size() <= 9) {
    int32_t V32 = 0;
    return TryStrToInt(H, V32) ? V32 : Current;
  }
  return StrToInt64Def(H, Current);
}

String BytesToHex(const uint8_t* P, int64_t Count) {
  static const char16_t* const kHex = u"0123456789ABCDEF";
  String R;
  R.reserve(static_cast<size_t>(Count) * 2);
  for (int64_t I = 0; I < Count; ++I) {
    R += kHex[P[I] >> 4];
    R += kHex[P[I] & 15];
  }
  return R;
}

String StreamToHex(TMemoryStream& S) { return BytesToHex(static_cast<const uint8_t*>(S.Memory()), S.Size()); }

// Decodes pairs of hexadecimal digits up to the first pair that is not one.
void HexToStream(const String& S, TMemoryStream& Stream) {
  Stream.Clear();
  TBytes B;
  B.reserve(S.size() / 2);
  for (size_t I = 0; I + 1 < S.size(); I += 2) {
    const int H = HexDigitValue(S[I]), L = HexDigitValue(S[I + 1]);
    if (H < 0 || L < 0) break;
    B.push_back(static_cast<uint8_t>(H * 16 + L));
  }
  if (!B.empty()) Stream.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
  Stream.SetPosition(0);
}

// Reads Text into an existing value by its type; texts that do not fit leave it alone.
void ReadValueText(TkvPropertyValue& V, const String& Text) {
  switch (V.FieldType()) {
    case dtInt: V.SetAsInteger(ReadIntText(Text, V.AsInteger())); break;
    case dtInt64: V.SetAsInt64(ReadInt64Text(Text, V.AsInt64())); break;
    case dtByte: V.SetAsByte(static_cast<uint8_t>(ReadIntText(Text, V.AsByte()))); break;
    case dtNumeric: {
      double D = 0;
      if (TryReadFloat(Text, D)) V.SetAsDouble(D);
      break;
    }
    case dtStr: V.SetAsString(Text); break;
    case dtBoolean: V.SetAsBoolean(ReadIntText(Text, V.AsBoolean() ? 1 : 0) != 0); break;
    case dtDateTime: {
      TDateTime D = 0;
      if (TryStrToDateTime(Text, D, FormatSettings())) V.SetAsDateTime(D);
      break;
    }
    case dtBlob: {
      auto S = std::make_unique<TMemoryStream>();
      HexToStream(Text, *S);
      TMemoryStream* Raw = S.release();
      V.SetData(&Raw);
      V.SetModified(true);
      break;
    }
    case dtInt32a:
    case dtInt64a: {
      TMemoryStream S;
      HexToStream(Text, S);
      if (V.FieldType() == dtInt32a)
        V.GetInt32List()->LoadFromStream(S, false, slaCopy);
      else
        V.GetInt64List()->LoadFromStream(S, false, slaCopy);
      V.SetModified(true);
      break;
    }
    case dtJPEG:
    case dtBMP:
    case dtPNG:
    case dtIMG: {
      TMemoryStream S;
      HexToStream(Text, S);
      if (V.GetBitmap()->LoadFromStream(S)) V.SetModified(true);
      break;
    }
    default: break;
  }
}

// A key of a settings file read into its value. A text that does not fit the type, such
// as a picture whose header is known but whose body is damaged, keeps the value it had,
// so one bad key never costs the keys after it.
void ReadKeyText(TkvPropertyValue& V, const String& Text) {
  try {
    ReadValueText(V, Text);
  } catch (const Exception&) {
    // The value keeps its default; the picture loader changes no pixels before it fails.
  }
}

// The key text of a value in a settings file; false for types that are not written.
bool ValueText(TkvPropertyValue& V, String& Text) {
  const bool Present = V.GetData(nullptr);
  switch (V.FieldType()) {
    case dtInt:
    case dtByte: Text = IntToStr(V.AsInteger()); return true;
    // The full 64-bit number (the 32-bit form lost the high bits).
    case dtInt64: Text = IntToStr(V.AsInt64()); return true;
    case dtNumeric: Text = FloatToStr(V.AsDouble(), TFormatSettings::Invariant()); return true;
    case dtStr: Text = V.AsString(); return true;
    case dtBoolean: Text = V.AsBoolean() ? u"1" : u"0"; return true;
    case dtDateTime: Text = DateTimeToStr(V.AsDateTime(), FormatSettings()); return true;
    case dtBlob: Text = Present ? StreamToHex(*V.GetBlobStream()) : String(); return true;
    case dtInt32a:
    case dtInt64a: {
      Text.clear();
      if (!Present) return true;
      TMemoryStream S;
      if (V.FieldType() == dtInt32a)
        V.GetInt32List()->SaveToStream(S);
      else
        V.GetInt64List()->SaveToStream(S);
      Text = StreamToHex(S);
      return true;
    }
    case dtJPEG:
    case dtBMP:
    case dtPNG:
    case dtIMG: {
      Text.clear();
      if (!Present || V.GetBitmap()->Empty()) return true;
      TMemoryStream S;
      V.GetBitmap()->SaveToStream(S, V.ImageExtension());
      Text = StreamToHex(S);
      return true;
    }
    default: return false;
  }
}

void WriteSetToSection(TMemIniFile& Ini, const TkvPropertySet& Set, const String& Section) {
  for (const auto& [Name, Value] : Set.Dictionary()) {
    if (Value->FieldType() == dtPropSet) {
      Ini.EraseSection(Name);
      WriteSetToSection(Ini, *Value->GetPropSet(), Name);
      continue;
    }
    String Text;
    if (ValueText(*Value, Text)) Ini.WriteString(Section, Name, Text);
  }
}

// Section names of an INI through a memory INI file subclass that exposes its sections.
class TReadIni : public TkvMemIniFile {
 public:
  using TkvMemIniFile::TkvMemIniFile;
  using TMemIniFile::Sections;
};

}  // namespace

// ---------------------------------------------------------------------------
// TkvPropertyValue
// ---------------------------------------------------------------------------

TkvPropertyValue::TkvPropertyValue() : TkvBaseField() { SetFreeData(true); }

TkvPropertyValue::TkvPropertyValue(TkvFieldType AFieldType) : TkvBaseField(AFieldType) { SetFreeData(true); }

TkvPropertyValue::~TkvPropertyValue() { Release(); }

void TkvPropertyValue::Release() {
  if (!FNull) {
    if (IsTextType(FFieldType)) {
      delete static_cast<std::string*>(FValue.FPtr);
    } else if (IsObjectType(FFieldType) && FreeData() && FValue.FPtr != nullptr) {
      switch (FFieldType) {
        case dtBlob: delete static_cast<TMemoryStream*>(FValue.FPtr); break;
        case dtInt32a: delete static_cast<TkvInt32List*>(FValue.FPtr); break;
        case dtInt64a: delete static_cast<TkvInt64List*>(FValue.FPtr); break;
        case dtPropSet: delete static_cast<TkvPropertySet*>(FValue.FPtr); break;
        default: delete static_cast<TkvFieldBitmap*>(FValue.FPtr); break;
      }
    }
  }
  FValue.FInt = 0;
  FNull = true;
}

bool TkvPropertyValue::GetData(void* Buffer) {
  if (Buffer == nullptr) return !FNull;
  if (FNull) return false;
  switch (FFieldType) {
    case dtInt: *static_cast<int32_t*>(Buffer) = static_cast<int32_t>(FValue.FInt); break;
    case dtInt64:
    case dtDateTime: *static_cast<int64_t*>(Buffer) = FValue.FInt; break;
    case dtNumeric: *static_cast<double*>(Buffer) = FValue.FDouble; break;
    case dtBoolean: *static_cast<bool*>(Buffer) = (FValue.FInt & 0xFF) != 0; break;
    case dtByte: *static_cast<uint8_t*>(Buffer) = static_cast<uint8_t>(FValue.FInt); break;
    case dtStr:
    case dtRTF: {
      auto* P = static_cast<std::string*>(FValue.FPtr);
      *static_cast<std::string*>(Buffer) = P ? *P : std::string();
      break;
    }
    default:
      if (IsObjectType(FFieldType)) *static_cast<void**>(Buffer) = FValue.FPtr;
      break;
  }
  return true;
}

bool TkvPropertyValue::SetData(const void* Buffer) {
  // Counted once the value stands: a reader that sees the revision sees the value.
  struct TNote {
    TkvPropertyValue* V;
    ~TNote() {
      if (V->FOwner != nullptr) V->FOwner->NoteChange();
    }
  } Note{this};
  Release();
  if (Buffer == nullptr) return true;
  switch (FFieldType) {
    case dtInt: FValue.FInt = *static_cast<const int32_t*>(Buffer); break;
    case dtInt64:
    case dtDateTime: FValue.FInt = *static_cast<const int64_t*>(Buffer); break;
    case dtNumeric: FValue.FDouble = *static_cast<const double*>(Buffer); break;
    case dtBoolean: FValue.FInt = *static_cast<const bool*>(Buffer) ? 1 : 0; break;
    case dtByte: FValue.FInt = *static_cast<const uint8_t*>(Buffer); break;
    case dtStr:
    case dtRTF: {
      const auto& S = *static_cast<const std::string*>(Buffer);
      // The text up to its first NUL, as a zero-terminated copy would keep it.
      const std::string Kept = S.substr(0, S.find('\0'));
      FValue.FPtr = Kept.empty() ? nullptr : new std::string(Kept);
      break;
    }
    default:
      if (!IsObjectType(FFieldType)) return true;  // no value form: stays null
      FValue.FPtr = *static_cast<void* const*>(Buffer);
      if (FFieldType == dtPropSet && FValue.FPtr != nullptr) static_cast<TkvPropertySet*>(FValue.FPtr)->FHolder = this;
      break;
  }
  FNull = false;
  return true;
}

TkvPropertySet* TkvPropertyValue::GetPropSet() {
  if (FFieldType != dtPropSet) return nullptr;
  if (FNull || FValue.FPtr == nullptr) {
    auto* Set = new TkvPropertySet();
    SetData(&Set);
  }
  return static_cast<TkvPropertySet*>(FValue.FPtr);
}

void TkvPropertyValue::Assign(TkvPropertyValue& Source) {
  if (&Source == this) return;
  Release();
  if (FOwner != nullptr) FOwner->NoteChange();
  FFieldType = Source.FFieldType;
  if (Source.FNull) return;
  if (IsImageFieldType(FFieldType)) {
    GetBitmap()->Assign(*Source.GetBitmap());
  } else if (FFieldType == dtPropSet) {
    GetPropSet()->Assign(Source.GetPropSet());
  } else if (FFieldType == dtBlob) {
    GetBlobStream();  // no variant form: present and empty
  } else if (FFieldType == dtInt32a) {
    GetInt32List();
  } else if (FFieldType == dtInt64a) {
    GetInt64List();
  } else {
    SetAsVariant(Source.AsVariant());
  }
}

// ---------------------------------------------------------------------------
// TkvPropertySet
// ---------------------------------------------------------------------------

TkvPropertySet::TkvPropertySet() = default;

bool TkvPropertySet::Watched() const {
  const TkvPropertySet* S = this;
  while (S->FHolder != nullptr && S->FHolder->FOwner != nullptr) S = S->FHolder->FOwner;
  return S->FWatched;
}

void TkvPropertySet::NoteChange() const {
  if (Watched()) TkvWatchedRevision::Note();
}

TkvPropertySet::~TkvPropertySet() { Clear(); }

TkvPropertyValue* TkvPropertySet::Field(const String& FieldName) const {
  auto It = FDictionary.find(FieldName);
  return It == FDictionary.end() ? nullptr : It->second.get();
}

TkvPropertyValue* TkvPropertySet::Field(const String& FieldName, bool Create, TkvFieldType FieldType) {
  if (TkvPropertyValue* V = Field(FieldName)) return V;
  if (!Create) return nullptr;
  auto V = std::make_unique<TkvPropertyValue>(FieldType);
  TkvPropertyValue* Raw = V.get();
  SetField(FieldName, std::move(V));
  return Raw;
}

TkvPropertyValue* TkvPropertySet::Field(const String& Section, const String& FieldName) const {
  TkvPropertyValue* S = Field(Section);
  if (S == nullptr || S->FieldType() != dtPropSet) return nullptr;
  return S->GetPropSet()->Field(FieldName);
}

TkvPropertyValue* TkvPropertySet::Field(const String& Section, const String& FieldName, bool Create,
                                        TkvFieldType FieldType) {
  TkvPropertyValue* S = Field(Section, Create, dtPropSet);
  if (S == nullptr || S->FieldType() != dtPropSet) return nullptr;
  return S->GetPropSet()->Field(FieldName, Create, FieldType);
}

bool TkvPropertySet::Contains(const String& FieldName) const { return FDictionary.count(FieldName) != 0; }

bool TkvPropertySet::Contains(const String& Section, const String& FieldName) const {
  return Field(Section, FieldName) != nullptr;
}

void TkvPropertySet::SetField(const String& FieldName, std::unique_ptr<TkvPropertyValue> Value) {
  if (!Value) {
    Remove(FieldName);
    return;
  }
  Value->FOwner = this;
  FDictionary[FieldName] = std::move(Value);
  NoteChange();
}

void TkvPropertySet::Remove(const String& FieldName) {
  if (FDictionary.erase(FieldName) != 0) NoteChange();
}

void TkvPropertySet::Remove(const String& Section, const String& FieldName) {
  TkvPropertyValue* S = Field(Section);
  if (S != nullptr && S->FieldType() == dtPropSet) S->GetPropSet()->Remove(FieldName);
}

void TkvPropertySet::RemoveRecursive(const String& FieldName) {
  Remove(FieldName);
  for (auto& [Name, Value] : FDictionary)
    if (Value->FieldType() == dtPropSet) Value->GetPropSet()->RemoveRecursive(FieldName);
}

void TkvPropertySet::Clear() {
  if (FDictionary.empty()) return;
  FDictionary.clear();
  NoteChange();
}

void TkvPropertySet::Assign(const TkvPropertySet* PropertySet) {
  if (PropertySet == this) return;
  Clear();
  if (PropertySet == nullptr) return;
  for (const auto& [Name, Value] : PropertySet->FDictionary) {
    auto Copy = std::make_unique<TkvPropertyValue>();
    Copy->Assign(*Value);
    SetField(Name, std::move(Copy));
  }
}

void TkvPropertySet::AssignSection(const TkvPropertySet* PropertySet, const String& Section) {
  // Copied first: PropertySet may be this set.
  TkvPropertySet Copy;
  TkvPropertyValue* Src = PropertySet ? PropertySet->Field(Section) : nullptr;
  const bool Has = Src != nullptr && Src->FieldType() == dtPropSet;
  if (Has) Copy.Assign(Src->GetPropSet());
  Remove(Section);
  if (Has) Field(Section, true, dtPropSet)->GetPropSet()->Assign(&Copy);
}

void TkvPropertySet::AssignPropertySetToSection(const TkvPropertySet* PropertySet, const String& DestSection) {
  TkvPropertySet Copy;
  Copy.Assign(PropertySet);
  Remove(DestSection);
  Field(DestSection, true, dtPropSet)->GetPropSet()->Assign(&Copy);
}

void TkvPropertySet::Merge(const TkvPropertySet* PropertySet, bool CanOverride) {
  if (PropertySet == nullptr || PropertySet == this) return;
  for (const auto& [Name, Value] : PropertySet->FDictionary) {
    if (CanOverride) Remove(Name);
    TkvPropertyValue* Mine = Field(Name);
    if (Mine == nullptr) {
      auto Copy = std::make_unique<TkvPropertyValue>();
      Copy->Assign(*Value);
      SetField(Name, std::move(Copy));
    } else if (Mine->FieldType() == dtPropSet && Value->FieldType() == dtPropSet) {
      Mine->GetPropSet()->Merge(Value->GetPropSet(), CanOverride);
    }
  }
}

Variant TkvPropertySet::GetPropertyValue(const String& FieldName, const Variant& DefaultValue) const {
  TkvPropertyValue* V = Field(FieldName);
  if (V == nullptr || V->IsNull()) return DefaultValue;
  if (V->FieldType() == dtStr && VarIsNumeric(DefaultValue)) {
    const String Text = V->AsString();
    double D = 0;
    if (TryReadFloat(Text, D)) return Variant(D);
    return Variant(Text);
  }
  return V->AsVariant();
}

Variant TkvPropertySet::GetPropertyValue(const String& Section, const String& FieldName,
                                         const Variant& DefaultValue) const {
  TkvPropertyValue* S = Field(Section);
  if (S == nullptr || S->FieldType() != dtPropSet || S->IsNull()) return DefaultValue;
  return S->GetPropSet()->GetPropertyValue(FieldName, DefaultValue);
}

bool TkvPropertySet::SetPropertyValue(const String& FieldName, TkvFieldType FieldType, const Variant& Value) {
  if (TkvPropertyValue* V = Field(FieldName)) {
    const Variant Old = V->AsVariant();
    bool Equal = false;
    try {
      Equal = Old == Value;
    } catch (const Exception&) {
      Equal = false;  // a text next to a number that is none: different
    }
    if (Equal) return false;
    V->SetAsVariant(Value);
    return true;
  }
  Field(FieldName, true, FieldType)->SetAsVariant(Value);
  return true;
}

bool TkvPropertySet::SetPropertyValueIfNeeded(const String& FieldName, TkvFieldType FieldType, const Variant& Value) {
  if (Contains(FieldName)) return false;
  Field(FieldName, true, FieldType)->SetAsVariant(Value);
  return true;
}

std::unique_ptr<TStringList> TkvPropertySet::DelimitedFieldToStringList(const String& FieldName, Char Delimiter) const {
  auto L = std::make_unique<TStringList>();
  TkvPropertyValue* V = Field(FieldName);
  if (V == nullptr) return L;
  L->SetDelimiter(Delimiter);
  L->SetStrictDelimiter(true);
  L->SetDelimitedText(V->AsString());
  return L;
}

void TkvPropertySet::ReadFile(const String& AFileName) {
  TReadIni Ini(AFileName, TEncoding::UTF8());
  for (const auto& Section : Ini.Sections()) {
    TkvPropertySet* Target = this;
    if (!Section.Name.empty()) {
      TkvPropertyValue* S = Field(Section.Name);
      if (S != nullptr && S->FieldType() != dtPropSet) continue;  // names a plain value
      Target = S != nullptr ? S->GetPropSet() : nullptr;
    }
    for (const auto& Line : Section.Lines) {
      if (!Line.HasValue) continue;
      if (Target == nullptr) Target = Field(Section.Name, true, dtPropSet)->GetPropSet();
      // Looked up by name, as the file's reader does: a key repeated in another case
      // reads the value of its first occurrence.
      const String Text = Ini.ReadString(Section.Name, Line.Name, Line.Value);
      if (TkvPropertyValue* V = Target->Field(Line.Name))
        ReadKeyText(*V, Text);
      else
        Target->Field(Line.Name, true, dtStr)->SetAsString(Text);
    }
  }
}

void TkvPropertySet::WriteFile(const String& AFileName) { WriteFileSection(AFileName, String()); }

void TkvPropertySet::WriteFileSection(const String& AFileName, const String& Section) {
  // The lock is held from the read to the rewrite, so that a process rewriting another
  // section of the same file in between is not overwritten.
  TkvMemIniFile Ini(AFileName, TEncoding::UTF8(), true);
  if (Section.empty())
    Ini.Clear();
  else
    Ini.EraseSection(Section);
  WriteSetToSection(Ini, *this, Section);
  Ini.UpdateFile();
}

void TkvPropertySet::WriteToStringList(TStrings& StringList, int32_t Indent) const {
  const String Blanks(static_cast<size_t>(std::max(0, Indent) * 4), u' ');
  for (const auto& [Name, Value] : FDictionary) {
    TkvPropertyValue& V = *Value;
    String Text;
    if (V.IsNull() && V.FieldType() != dtPropSet) {
      Text = u"<null>";
    } else {
      switch (V.FieldType()) {
        case dtJPEG:
        case dtBMP:
        case dtPNG:
        case dtIMG:
        case dtInt32a:
        case dtInt64a: Text = u"<data>"; break;
        case dtBlob: Text = u"<blob>"; break;
        case dtInt:
        case dtInt64:
        case dtByte: Text = IntToStr(V.AsInteger()); break;
        case dtNumeric: Text = FloatToStr(V.AsDouble()); break;
        case dtStr: Text = V.AsString(); break;
        case dtBoolean: Text = V.AsBoolean() ? u"True" : u"False"; break;
        case dtDateTime: Text = DateTimeToStr(V.AsDateTime(), FormatSettings()); break;
        case dtPropSet: break;
        default: Text = u"<unhandled field type>"; break;
      }
    }
    StringList.Add(Format(u"%s%s (%s): %s", {Blanks, Name, FieldTypeName(V.FieldType()), Text}));
    if (V.FieldType() == dtPropSet) V.GetPropSet()->WriteToStringList(StringList, Indent + 1);
  }
}

void TkvPropertySet::DebugInspect(TStream& Stream) const {
  TStringList L;
  WriteToStringList(L, 0);
  L.SaveToStream(Stream);
}
