#include "KV.Globals.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>

#include "KV.LogList.h"
#include "OS.ClipboardFormats.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

struct TCursorState {
  // Lock guards every field.
  std::mutex Lock;
  std::function<TCursor()> Get;
  std::function<void(TCursor)> Set;
  TCursor Current = crDefault;
};

TCursorState& CursorState() {
  static TCursorState S;
  return S;
}

struct TParamState {
  // Lock guards Params.
  std::mutex Lock;
  std::optional<std::vector<String>> Params;
};

TParamState& ParamState() {
  static TParamState S;
  return S;
}

std::vector<String> ReadOwnCommandLine() {
  std::ifstream F("/proc/self/cmdline", std::ios::binary);
  std::string All((std::istreambuf_iterator<char>(F)), std::istreambuf_iterator<char>());
  std::vector<String> R;
  size_t Start = 0;
  bool First = true;
  while (Start < All.size()) {
    size_t End = All.find('\0', Start);
    if (End == std::string::npos) End = All.size();
    if (!First) R.push_back(BytesToStringAuto(std::string_view(All).substr(Start, End - Start)));
    First = false;
    Start = End + 1;
  }
  return R;
}

struct TPendingState {
  // Lock guards every field.
  std::mutex Lock;
  bool Set = false;
  String FileName;
};

TPendingState& PendingState() {
  static TPendingState S;
  return S;
}

String LowerExt(const String& FileName) { return AnsiLowerCase(ExtractFileExt(FileName)); }

}  // namespace

void RegisterCursorService(std::function<TCursor()> GetCursor, std::function<void(TCursor)> SetCursor) {
  TCursorState& S = CursorState();
  std::lock_guard<std::mutex> G(S.Lock);
  S.Get = std::move(GetCursor);
  S.Set = std::move(SetCursor);
}

TCursor SwapCursor(TCursor Cursor) {
  TCursorState& S = CursorState();
  std::lock_guard<std::mutex> G(S.Lock);
  if (S.Get && S.Set) {
    const TCursor Old = S.Get();
    S.Set(Cursor);
    return Old;
  }
  const TCursor Old = S.Current;
  S.Current = Cursor;
  return Old;
}

bool IsPowerPointXMLFile(const String& FileName) {
  const String E = LowerExt(FileName);
  return E == u".pptx" || E == u".pptm" || E == u".ppsx" || E == u".ppsm";
}

bool IsPowerPointFile(const String& FileName) {
  const String E = LowerExt(FileName);
  return E == u".ppt" || E == u".pps" || IsPowerPointXMLFile(FileName);
}

std::vector<String> CommandLineParams() {
  TParamState& S = ParamState();
  std::lock_guard<std::mutex> G(S.Lock);
  if (!S.Params) S.Params = ReadOwnCommandLine();
  return *S.Params;
}

void SetCommandLineParams(std::vector<String> Params) {
  TParamState& S = ParamState();
  std::lock_guard<std::mutex> G(S.Lock);
  S.Params = std::move(Params);
}

String FirstFileParam() {
  for (const String& P : CommandLineParams())
    if (!P.empty() && FileExists(P)) return P;
  return String();
}

String GetParamValue(const String& Name, const String& Separator) {
  if (Separator.empty()) return String();
  for (const String& P : CommandLineParams()) {
    const int32_t I = Pos(Separator, P);
    if (I == 0) continue;
    const String Key = Copy(P, 1, I - 1);
    if (AnsiSameText(Key, Copy(Name, 1, Length(Key)))) return Copy(P, I + Length(Separator));
  }
  return String();
}

bool HasParam(const String& Text) {
  for (const String& P : CommandLineParams())
    if (SameText(P, Text)) return true;
  return false;
}

bool FindCmdLineSwitch(const String& Switch) {
  for (const String& P : CommandLineParams())
    if (!Switch.empty() && P.size() == Switch.size() + 1 && (P[0] == u'-' || P[0] == u'/') &&
        AnsiSameText(P.substr(1), Switch))
      return true;
  return false;
}

String PendingOpenFile() {
  TPendingState& S = PendingState();
  {
    std::lock_guard<std::mutex> G(S.Lock);
    if (S.Set) return S.FileName;
  }
  const String First = FirstFileParam();
  std::lock_guard<std::mutex> G(S.Lock);
  if (!S.Set) {
    S.Set = true;
    S.FileName = First;
  }
  return S.FileName;
}

String TakePendingOpenFile() {
  // The first read takes the command line's file into the state; whatever a writer stored
  // since is the newer value.
  (void)PendingOpenFile();
  TPendingState& S = PendingState();
  std::lock_guard<std::mutex> G(S.Lock);
  String Result = std::move(S.FileName);
  S.FileName.clear();
  return Result;
}

void SetPendingOpenFile(const String& FileName) {
  TPendingState& S = PendingState();
  std::lock_guard<std::mutex> G(S.Lock);
  S.Set = true;
  S.FileName = FileName;
}

TkvLogList& PowerPointLog() {
  static TkvLogList L(1);
  return L;
}

TkvLogList& TroubleshootingLog() {
  static TkvLogList L(100);
  return L;
}

TkvLogList& VideoCodecLog() {
  static TkvLogList L(5);
  return L;
}

uint16_t ClipboardFormatRTF() {
  static const uint16_t F = RegisterClipboardFormat(u"Rich Text Format");
  return F;
}

uint16_t ClipboardFormatShellIDList() {
  static const uint16_t F = RegisterClipboardFormat(u"Shell IDList Array");
  return F;
}

uint16_t ClipboardFormatPresentationData() {
  static const uint16_t F = RegisterClipboardFormat(u"Lumorascene Presentation Data");
  return F;
}

uint16_t ClipboardFormatSourceID() {
  static const uint16_t F = RegisterClipboardFormat(u"Lumorascene Clipboard Source ID");
  return F;
}
