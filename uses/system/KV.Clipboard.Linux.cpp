#include "KV.Clipboard.Linux.h"

#include <algorithm>
#include <string_view>

#include "KV.Globals.h"
#include "OS.ClipboardFormats.h"
#include "System.Clock.h"
#include "System.SysUtils.h"

namespace {

constexpr int32_t OpenAttempts = 11;
constexpr uint32_t OpenRetryMs = 10;

enum class TEncoding8or16 : uint8_t { None, Text8, UTF16 };

// How a data type's text is stored; None for the types that carry no text here.
TEncoding8or16 EncodingOf(uint16_t DataType) {
  if (DataType == CF_TEXT || DataType == CF_UNICODETEXT || DataType == ClipboardFormatRTF())
    return TEncoding8or16::Text8;
  if (DataType == ClipboardFormatPresentationData()) return TEncoding8or16::UTF16;
  return TEncoding8or16::None;
}

TBytes Encode(TEncoding8or16 E, const String& Value) {
  TBytes Out;
  if (E == TEncoding8or16::Text8) {
    const std::string U = UTF16ToUTF8(Value);
    Out.assign(U.begin(), U.end());
  } else {
    Out.reserve((Value.size() + 1) * 2);
    for (char16_t C : Value) {
      Out.push_back(uint8_t(C & 0xFF));
      Out.push_back(uint8_t(C >> 8));
    }
    Out.push_back(0);
    Out.push_back(0);
  }
  return Out;
}

String Decode(TEncoding8or16 E, const TBytes& Data) {
  const std::string_view All(reinterpret_cast<const char*>(Data.data()), Data.size());
  if (E == TEncoding8or16::Text8) {
    const std::string_view Text = All.substr(0, All.find('\0'));
    return IsValidUTF8(Text) ? UTF8ToUTF16(Text) : Windows1252ToString(Text);
  }
  String S = UTF16BytesToString(All, false);
  const size_t End = S.find(u'\0');
  if (End != String::npos) S.resize(End);
  return S;
}

}  // namespace

Ref<IkvClipboard> TkvClipboardWin::CreateClipBoard() {
  Ref<TkvClipboardWin> C(new TkvClipboardWin());
  if (!C->Open()) return nullptr;
  return Ref<IkvClipboard>(C.get());
}

bool TkvClipboardWin::Open() {
  for (int32_t Attempt = 1; Attempt <= OpenAttempts; ++Attempt) {
    FService = TPlatformServices::Current().GetPlatformService<IFMXClipboardService>();
    if (FService) {
      FOpened = true;
      return true;
    }
    if (Attempt < OpenAttempts) ClockSleep(OpenRetryMs);
  }
  return false;
}

TkvClipboardWin::~TkvClipboardWin() {
  if (!FOpened || !FEmptied) return;
  try {
    FService->SetFormats(FWritten);
  } catch (...) {
    // The clipboard keeps what it held; a destructor has no one to tell.
  }
}

String TkvClipboardWin::FormatName(uint16_t DataType) {
  switch (DataType) {
    case CF_TEXT: return u"CF_TEXT";
    case CF_UNICODETEXT: return u"CF_UNICODETEXT";
    case CF_HDROP: return u"CF_HDROP";
    default: return GetClipboardFormatName(DataType);
  }
}

String TkvClipboardWin::GetAsString(uint16_t DataType) {
  const TEncoding8or16 E = EncodingOf(DataType);
  if (E == TEncoding8or16::None || !FOpened) return String();
  TBytes Data;
  try {
    if (!FService->GetFormat(FormatName(DataType), Data)) return String();
  } catch (...) {
    return String();  // data the service cannot fetch reads as none
  }
  return Decode(E, Data);
}

void TkvClipboardWin::SetAsString(uint16_t DataType, const String& Value) {
  const TEncoding8or16 E = EncodingOf(DataType);
  if (E == TEncoding8or16::None || !FOpened) return;
  if (!FEmptied) {
    FWritten.clear();
    FEmptied = true;
  }
  const String Name = FormatName(DataType);
  auto It = std::find_if(FWritten.begin(), FWritten.end(), [&Name](const auto& P) { return P.first == Name; });
  if (It != FWritten.end())
    It->second = Encode(E, Value);
  else
    FWritten.emplace_back(Name, Encode(E, Value));
}

bool TkvClipboardWin::IsValidType(uint16_t DataType) {
  if (!FOpened) return false;
  const String Name = FormatName(DataType);
  return !Name.empty() && FService->HasFormat(Name);
}

bool TkvClipboardWin::IsValidType(const std::vector<uint16_t>& DataTypes) {
  for (uint16_t T : DataTypes)
    if (IsValidType(T)) return true;
  return false;
}

void InitClipboardLinux() noexcept { TkvClipboard::RegisterDefaultCreateMethod(&TkvClipboardWin::CreateClipBoard); }
