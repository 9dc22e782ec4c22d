/*
 * Reads and writes drag data by clipboard format, converting between raw bytes and strings,
 * streams, string lists and file paths. The getters go through GetBytes and the setters through
 * SetBytes; only an object that made its own drop source accepts writes, and it reads from that
 * same source. The constructor fills the list of known formats that IsValidType searches, and
 * SetBytes extends it. An outgoing drag is therefore made without incoming data, filled by the
 * setters and then started with BeginDragDrop.
 */
#include "KV.DragDrop.DataObject.Linux.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "FMX.Platform.h"
#include "KV.Clipboard.Linux.h"
#include "KV.Globals.h"
#include "KV.Streams.h"
#include "OS.ClipboardFormats.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

enum class TTextEncoding : uint8_t { None, UTF8, UTF16 };

TTextEncoding EncodingOf(uint16_t DataType) {
  if (DataType == CF_TEXT || DataType == CF_UNICODETEXT || DataType == ClipboardFormatRTF()) return TTextEncoding::UTF8;
  if (DataType == ClipboardFormatSourceID()) return TTextEncoding::UTF16;
  return TTextEncoding::None;
}

bool IsFileList(uint16_t DataType) { return DataType == CF_HDROP || DataType == ClipboardFormatShellIDList(); }

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

}  // namespace

TkvDataObjectWin::TkvDataObjectWin(Ref<IFMXDragData> DataObject) : FDataObject(std::move(DataObject)) {
  if (!FDataObject) {
    FDropSource = new TkvDropSource();
    FDataObject = Ref<IFMXDragData>(FDropSource.get());
  }
  // The three predefined formats have fixed numbers and are matched by name here; other names get
  // their number by registration.
  for (const String& Name : FDataObject->FormatNames()) {
    uint16_t T = 0;
    if (SameText(Name, u"CF_TEXT"))
      T = CF_TEXT;
    else if (SameText(Name, u"CF_UNICODETEXT"))
      T = CF_UNICODETEXT;
    else if (SameText(Name, u"CF_HDROP"))
      T = CF_HDROP;
    else
      T = RegisterClipboardFormat(Name);
    // A zero number is dropped, and two names that map to one number are listed once.
    if (T && std::find(FDataTypes.begin(), FDataTypes.end(), T) == FDataTypes.end()) FDataTypes.push_back(T);
  }
}

// The pointer must have been an IFMXDragData* when it became void*; one converted from a derived
// class or another base may hold a different address.
Ref<IkvDataObject> TkvDataObjectWin::CreateDragObject(void* DataObject) {
  return new TkvDataObjectWin(Ref<IFMXDragData>(static_cast<IFMXDragData*>(DataObject)));
}

bool TkvDataObjectWin::GetBytes(uint16_t DataType, TBytes& Data) {
  try {
    if (FDataObject->GetFormat(TkvClipboardWin::FormatName(DataType), Data)) return true;
    // Both names of a file list stand for the host's uri list.
    if (IsFileList(DataType))
      return FDataObject->GetFormat(
          TkvClipboardWin::FormatName(DataType == CF_HDROP ? ClipboardFormatShellIDList() : CF_HDROP), Data);
  } catch (...) {
    // Data the platform cannot fetch reads as none.
  }
  return false;
}

void TkvDataObjectWin::SetBytes(uint16_t DataType, const TBytes& Data) {
  if (!FDropSource) return;  // an incoming drag's data is read only
  FDropSource->SetData(TkvFormatEtc{DataType, tymedHGlobal}, Data);
  // Keeps IsValidType in step with what the source now holds; a rewritten format is not listed
  // twice.
  if (std::find(FDataTypes.begin(), FDataTypes.end(), DataType) == FDataTypes.end()) FDataTypes.push_back(DataType);
}

String TkvDataObjectWin::GetAsString(uint16_t DataType) {
  const TTextEncoding E = EncodingOf(DataType);
  TBytes Data;
  if (E == TTextEncoding::None || !GetBytes(DataType, Data) || Data.empty()) return String();
  const std::string_view All(reinterpret_cast<const char*>(Data.data()), Data.size());
  if (E == TTextEncoding::UTF8) {
    const std::string_view Text = All.substr(0, All.find('\0'));
    // The bytes decide the encoding: E9 alone is no UTF-8 and is read as Windows-1252.
    return IsValidUTF8(Text) ? UTF8ToUTF16(Text) : Windows1252ToString(Text);
  }
  // An odd last byte is half a unit and is left out: of 7 bytes 6 are read.
  String S = UTF16BytesToString(All.substr(0, All.size() & ~size_t(1)), false);
  const size_t End = S.find(u'\0');
  if (End != String::npos) S.resize(End);
  return S;
}

void TkvDataObjectWin::SetAsString(uint16_t DataType, const String& Value) {
  const TTextEncoding E = EncodingOf(DataType);
  if (E == TTextEncoding::None) return;
  TBytes Data;
  if (E == TTextEncoding::UTF8) {
    const std::string U = UTF16ToUTF8(Value);
    Data.assign(U.begin(), U.end());
  } else {
    // Low byte first, whatever the machine's order: the digit 7 is stored as 37 00.
    for (char16_t C : Value) {
      Data.push_back(uint8_t(C & 0xFF));
      Data.push_back(uint8_t(C >> 8));
    }
    Data.push_back(0);
    Data.push_back(0);
  }
  SetBytes(DataType, Data);
}

std::unique_ptr<TkvMemoryStream> TkvDataObjectWin::GetAsStream(uint16_t DataType) {
  TBytes Data;
  // Either name of a file list is asked for as CF_HDROP; GetBytes then tries the other one.
  // Missing and empty data both give null.
  if (!GetBytes(IsFileList(DataType) ? CF_HDROP : DataType, Data) || Data.empty()) return nullptr;
  auto S = std::make_unique<TkvMemoryStream>();
  S->Write(Data.data(), int64_t(Data.size()));
  return S;
}

void TkvDataObjectWin::SetAsStream(uint16_t DataType, TkvMemoryStream& Value) {
  Value.SetPosition(0);
  SetBytes(DataType, Value.Bytes());
}

std::unique_ptr<TStringList> TkvDataObjectWin::GetAsStringList(uint16_t DataType) {
  std::unique_ptr<TkvMemoryStream> S = GetAsStream(DataType);
  if (!S) return nullptr;
  auto List = std::make_unique<TStringList>();
  // The stream is read from its start, whatever its position after it was filled.
  S->SetPosition(0);
  if (IsFileList(DataType)) {
    for (const String& P : UriListToPaths(S->Bytes())) List->Add(P);
  } else {
    List->LoadFromStream(*S);
  }
  return List;
}

void TkvDataObjectWin::SetAsStringList(uint16_t DataType, TStringList& Value) {
  TkvMemoryStream S;
  Value.SaveToStream(S);
  SetAsStream(DataType, S);
}

bool TkvDataObjectWin::IsValidType(uint16_t DataType) {
  return std::find(FDataTypes.begin(), FDataTypes.end(), DataType) != FDataTypes.end();
}

bool TkvDataObjectWin::IsValidType(const std::vector<uint16_t>& DataTypes) {
  return std::any_of(DataTypes.begin(), DataTypes.end(), [this](uint16_t T) { return IsValidType(T); });
}

bool TkvDataObjectWin::IsMyData(int64_t SourceID) {
  // The id is read once and kept, so one stored after the first call goes unnoticed. 0 stands for
  // no id, and a SourceID of 0 never matches.
  if (!FMyDataLoaded) {
    FMyDataLoaded = true;
    FMyData = 0;
    if (IsValidType(ClipboardFormatSourceID())) {
      int64_t V = 0;
      if (TryStrToInt64(GetAsString(ClipboardFormatSourceID()), V)) FMyData = V;
    }
  }
  return FMyData != 0 && FMyData == SourceID;
}

uint32_t TkvDataObjectWin::BeginDragDrop(const TPointF& BitmapHotSpot, uint32_t DragEffect, const TBitmap* Bitmap) {
  if (!FDropSource) return DragEffectNone;
  Ref<IFMXDragDropService> Service = TPlatformServices::Current().GetPlatformService<IFMXDragDropService>();
  if (!Service) return DragEffectNone;
  // The hot spot is passed on in whole numbers; halves go away from zero, so 2.5 becomes 3.
  const TPointF HotSpot(std::round(BitmapHotSpot.X), std::round(BitmapHotSpot.Y));
  return Service->BeginDragDrop(FDataObject, DragEffect, Bitmap, HotSpot);
}

// Unusable entries are skipped one by one, so the rest of the list still counts. An entry whose
// path part is /tmp/a%20b gives /tmp/a b.
std::vector<String> TkvDataObjectWin::UriListToPaths(const TBytes& UriList) {
  std::vector<String> Paths;
  const std::string Text(UriList.begin(), UriList.end());
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    std::string Line = Text.substr(Start, End - Start);
    Start = End + 1;
    while (!Line.empty() && (Line.back() == '\r' || Line.back() == ' ')) Line.pop_back();
    if (Line.empty() || Line[0] == '#') continue;
    // Local files only: "file:" with no host or "localhost".
    std::string Rest;
    // The cuts at 7 and 16 keep the slash that begins the path, which is the last character of
    // each prefix.
    if (Line.rfind("file:///", 0) == 0)
      Rest = Line.substr(7);
    else if (Line.rfind("file://localhost/", 0) == 0)
      Rest = Line.substr(16);
    else
      continue;
    std::string Path;
    bool Bad = false;
    for (size_t K = 0; K < Rest.size() && !Bad; ++K) {
      if (Rest[K] != '%') {
        Path.push_back(Rest[K]);
        continue;
      }
      // Two hexadecimal digits must follow.
      const int Hi = K + 2 < Rest.size() ? HexValue(Rest[K + 1]) : -1;
      const int Lo = K + 2 < Rest.size() ? HexValue(Rest[K + 2]) : -1;
      if (Hi < 0 || Lo < 0) {
        Bad = true;
        break;
      }
      // For %41 this is 4 * 16 + 1 = 65, the letter A. Two steps here and one in the loop header
      // pass the whole escape.
      Path.push_back(char(Hi * 16 + Lo));
      K += 2;
    }
    // Checked after decoding, since an escape may hold one byte of a longer character: C3 and A9
    // are valid only as a pair.
    if (Bad || Path.find('\0') != std::string::npos || !IsValidUTF8(Path)) continue;
    Paths.push_back(UTF8ToUTF16(Path));
  }
  return Paths;
}

void InitDragDropLinux() noexcept { TkvDataObject::RegisterDefaultCreateMethod(&TkvDataObjectWin::CreateDragObject); }
